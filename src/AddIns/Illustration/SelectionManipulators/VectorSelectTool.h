// What the selection handles ask of the vector selection tool: its
// operation (occurrence root, manipulators, named apply steps), its layer,
// and the curve edits only the tool may make. The tool implements it; the
// handles hold no other view of it.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

namespace epKernel {
class OccurrenceRoot;
class SelectionItem;
}  // namespace epKernel
namespace epDC {
class DCGroup;
}
namespace epCommonModel {
class CurveSegmentData;
class CurveSegmentManager;
class CurveSegmentSelectionSubItem;
class KCurveOperator;
}  // namespace epCommonModel

namespace epIllustration {

class DRAWDECK_API VectorSelectTool {
public:
    VectorSelectTool() = default;
    VectorSelectTool(const VectorSelectTool&) = delete;
    VectorSelectTool& operator=(const VectorSelectTool&) = delete;
    virtual ~VectorSelectTool();

    // The operation the handles register with and its occurrence root.
    virtual epKernel::OperationContext* getOperation() = 0;
    virtual epKernel::OccurrenceRoot* getOccurrenceRoot() = 0;
    // Commits the open sub-transaction under the step name.
    virtual epKernel::OperationContext::EApplyResult apply(const char* name) = 0;
    virtual bool isDeleting() const = 0;
    // The selected segments whose base curve is the operator's, in the
    // order of the tool's set of selected segment sub-items.
    virtual int getSegments(epCommonModel::KCurveOperator* op, kr::vector<epCommonModel::CurveSegmentData*>& out) = 0;
    virtual void updateCurve(epCommonModel::KCurveOperator* op, const kr::vector<krLinear::Point2>& points) = 0;
    // The pieces that are not kept in `op` are listed in `out`.
    virtual void breakCurve(epCommonModel::KCurveOperator* op, int i0, double t0, int i1, double t1,
                            kr::vector<epCommonModel::KCurveOperator*>& out) = 0;
    virtual epCommonModel::KCurveOperator* getOper(epKernel::SelectionItem* item) = 0;
    virtual epCommonModel::CurveSegmentSelectionSubItem* getCurveSegment(epKernel::SelectionItem* item) = 0;
    // The tool's owner group, and the page's active layer when that is a
    // vector layer (null for a paint layer).
    virtual epDC::DCGroup* getVectorLayer() = 0;
    virtual epDC::DCGroup* getActiveVectorLayer() = 0;
    virtual void setOwnerGroup(epDC::DCGroup* layer) = 0;
    virtual epCommonModel::CurveSegmentManager* getCurveSegmentManager() = 0;
    // The illustration's drag mode; nothing without a document.
    virtual void setDragMode(bool on) = 0;

    // After each undo and redo of the tool.
    krRTB::SignalVoid undoRedoSignal;
    // When the page makes another layer active.
    krRTB::SignalVoid activeLayerSignal;
};

}  // namespace epIllustration
