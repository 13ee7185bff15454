// Casts a drop shadow: the layer's shape, blurred, tinted, faded and moved
// along the light direction, painted behind the layer.
#pragma once

#include "AddIns/Illustration/EffectFilters/EffectFilter.h"

namespace epIllustration {

class DRAWDECK_API ShadowEffectFilter : public EffectFilter {
public:
    using ShadowEFTxnState = EffectFilterTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static void registerSchemas(epKernel::AddIn* addIn, epKernel::EntityType* type);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static ShadowEffectFilter* getAsShadowEffectFilter(epKernel::Entity* entity);
    static kr::Reference<ShadowEffectFilter> create(epKernel::Group* group, int flags);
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

    ShadowEffectFilter();
    explicit ShadowEffectFilter(epKernel::IPFContext& context);

protected:
    ~ShadowEffectFilter() override;
};

} // namespace epIllustration
