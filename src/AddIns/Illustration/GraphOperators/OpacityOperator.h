// The last operator of a layer item's chain: holds the item's visibility
// and opacity, and passes the damaged pixels on unchanged, scaled by the
// opacity, or cleared.
#pragma once

#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"

namespace epIllustration {

class DRAWDECK_API OpacityOperator : public LayerProcessingOperator {
public:
    class DRAWDECK_API OpacityOperatorTxnState : public IllustrationOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        OpacityOperatorTxnState() = default;
        ~OpacityOperatorTxnState() override;

    private:
        bool m_enabled = true;
        double m_opacity = 1.0;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static OpacityOperator* getAsOpacityOperator(epKernel::Entity* entity);
    static kr::Reference<OpacityOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    bool isEnabled() const { return m_enabled; }
    void setEnable(bool enable);
    double getOpacity() const { return m_opacity; }
    void setOpacity(double opacity);

    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void computeTile(Image* input, Image* output) override;
    void compute(Image* input, Image* output) override;
    using LayerProcessingOperator::compute;
    using LayerProcessingOperator::computeTile;

    // The byte an opacity scales by: the nearest of o * 255, halves up.
    static uint8_t fillValue(double opacity);

    OpacityOperator();
    explicit OpacityOperator(epKernel::IPFContext& context);

protected:
    ~OpacityOperator() override;

private:
    friend class OpacityOperatorTxnState;
    friend struct OpacityOperatorSchema;
    bool m_enabled = true;
    double m_opacity = 1.0;
};

}  // namespace epIllustration
