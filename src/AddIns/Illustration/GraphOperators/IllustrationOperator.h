// The base of every image-graph operator of the illustration: a
// design-capture operator whose undo and redo refresh the layer tree and
// invalidate the layer item that owns it.
#pragma once

#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
class CloneContext;
class EvaluationContext;
class IPFContext;
}  // namespace epKernel

namespace epIllustration {

class DRAWDECK_API IllustrationOperator : public epDC::DCOperator {
public:
    class DRAWDECK_API IllustrationOperatorTxnState : public DCOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        IllustrationOperatorTxnState() = default;
        ~IllustrationOperatorTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;

    bool evaluate(epKernel::EvaluationContext* context) override = 0;
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

protected:
    IllustrationOperator();
    explicit IllustrationOperator(epKernel::IPFContext& context);
    ~IllustrationOperator() override;
};

}  // namespace epIllustration
