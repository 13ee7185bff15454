// Darkens the inside of a layer's shape along its edges: the blurred
// surroundings, tinted, faded and moved along the light, multiplied in.
#pragma once

#include "AddIns/Illustration/EffectFilters/EffectFilter.h"

namespace epIllustration {

class DRAWDECK_API InnerShadowEffectFilter : public EffectFilter {
public:
    using InnerShadowEFTxnState = EffectFilterTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static InnerShadowEffectFilter* getAsInnerShadowEffectFilter(epKernel::Entity* entity);
    static kr::Reference<InnerShadowEffectFilter> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    // The shadow's displacement: distance along the light direction, x by
    // its sine and y by its cosine, truncated.
    int getOffsetX() const;
    int getOffsetY() const;

    void txnDestroy() override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded) override;
    bool workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads) override;
    void evaluateFilter(Image* image) override;
    // Its blur and offset scale to the level.
    bool runsAtLevel() override { return true; }

    InnerShadowEffectFilter();
    explicit InnerShadowEffectFilter(epKernel::IPFContext& context);

protected:
    ~InnerShadowEffectFilter() override;
};

} // namespace epIllustration
