// The third link of every layer item's chain: runs the layer's enabled
// effects, in a fixed order, over the damaged parts of its image.
#pragma once

#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "Base/Utility/Vector.h"

namespace epIllustration {

class EffectFilter;

class DRAWDECK_API EffectOperator : public LayerProcessingOperator {
public:
    class DRAWDECK_API EffectOperatorTxnState : public LayerProcessingOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        EffectOperatorTxnState() = default;
        ~EffectOperatorTxnState() override;
    };

    // The application order of the filters: their role index.
    enum EFilterIndex : int32_t {
        kColorReplace = 0,
        kColorCorrection = 1,
        kDodgeBurn = 2,
        kSharpenBlur = 3,
        kSymmetry = 4,
        kInnerGlow = 5,
        kEmboss = 6,
        kInnerShadow = 7,
        kShadow = 8,
        kFilterCount = 9
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static EffectOperator* getAsEffectOperator(epKernel::Entity* entity);
    // The group holds the operator; with a group the filters are made too.
    static EffectOperator* create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // Every filter input, in role-index order; the enabled ones.
    kr::vector<EffectFilter*> getFilters() const;
    kr::vector<EffectFilter*> getEnabledFilters() const;
    // Switches every filter off; their settings stay.
    void resetAllFilters();
    // Recomputes the input rectangle from the current output rectangle.
    void onInputRectUpdateNeeded();
    void resetDamageTile() {}

    void computeInputImageRectAndZoomFactor(const IntRect& outRect, const double& outZoom, IntRect& inRect,
                                            double& inZoom) const override;
    void onOutputImageRectChanged() override {}
    void computeTile(Image* input, Image* output) override;
    void compute(Image* input, Image* output) override;
    using LayerProcessingOperator::compute;
    using LayerProcessingOperator::computeTile;

    EffectOperator();
    explicit EffectOperator(epKernel::IPFContext& context);

protected:
    ~EffectOperator() override;
    static void setupEntities(EffectOperator* op, epKernel::Group* group);

private:
    // How far the filters reached, in canvas space, when the damage was
    // last passed on: from one pixel (which only their settings change)
    // and from the whole input. Once their settings change, what they drew
    // before is damaged too.
    ilTile m_pixelReach{0, 0, 0, 0, 0, 1};
    ilTile m_wholeReach{0, 0, 0, 0, 0, 1};
    bool m_reached = false;
};

}  // namespace epIllustration
