// The base of the curve tools that edit curves of a vector layer: it binds
// the curve model's editing context to the layer, maps selection items to
// the KCurve operator or curve segment they name, and re-reads the tool's
// derived state after an undo or redo.
#pragma once

#include "AddIns/CommonModel/Contexts/KCurveContext.h"
#include "drawdeck_export.h"

namespace epKernel {
class SelectionItem;
}
namespace epCommonModel {
class CurveSegmentData;
class CurveSegmentSelectionSubItem;
class KCurveOperator;
}  // namespace epCommonModel

namespace epIllustration {

class VectorLayer;

class DRAWDECK_API KCurveILContext : public epCommonModel::KCurveContext {
public:
    // The curve context's snapshot; a restore re-runs the modification hook.
    class DRAWDECK_API KCurveILContextTxnState : public KCurveContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
    };

    // Null without an owner group or when it is no vector layer.
    virtual VectorLayer* getVectorLayer() const;

    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;

    // The operator that makes the item's curve; null for other entities
    // and for curves no operator makes.
    static epCommonModel::KCurveOperator* getOper(epKernel::SelectionItem* item);
    epCommonModel::CurveSegmentSelectionSubItem* getCurveSegment(epKernel::SelectionItem* item) const;
    epCommonModel::CurveSegmentData* getCurveSegmentData(epKernel::SelectionItem* item) const;

protected:
    explicit KCurveILContext(VectorLayer* layer);
    // For tools built on any design-capture group (the layer lookup then
    // answers null).
    KCurveILContext(epKernel::OperationContext* parent, epDC::DCGroup* group);
    ~KCurveILContext() override;
};

}  // namespace epIllustration
