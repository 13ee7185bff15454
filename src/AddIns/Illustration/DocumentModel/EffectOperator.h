// The effect stage of a layer item's chain. Its filters are not in the
// library yet: until they are, the stage passes its input through, so a
// chain built now and one read later agree on names, roles and schema.
#pragma once

#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"

namespace epIllustration {

class DRAWDECK_API EffectOperator : public LayerProcessingOperator {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static EffectOperator* getAsEffectOperator(epKernel::Entity* entity);
    static kr::Reference<EffectOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    // Disables every filter input; false while there are no filters.
    bool resetAllFilters();

    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void computeTile(Image* input, Image* output) override;
    void compute(Image* input, Image* output) override;
    using LayerProcessingOperator::compute;
    using LayerProcessingOperator::computeTile;

    EffectOperator();
    explicit EffectOperator(epKernel::IPFContext& context);

protected:
    ~EffectOperator() override;
};

}  // namespace epIllustration
