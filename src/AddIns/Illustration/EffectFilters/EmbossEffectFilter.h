// Gives a layer a raised, lit look: the blurred alpha is a height map whose
// slope along the light direction shades the colours.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterFields.h"

namespace epIllustration {

class DRAWDECK_API EmbossEffectFilter : public EffectFilter {
public:
    using EmbossEFTxnState = effectpattern::FieldsTxnState<EmbossEffectFilter>;
    // The stored settings, in their stored order.
    static const std::vector<effectpattern::Field<EmbossEffectFilter>>& storedFields();

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static EmbossEffectFilter* getAsEmbossEffectFilter(epKernel::Entity* entity);
    static kr::Reference<EmbossEffectFilter> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    float getRadius() const { return m_radius; }
    void setRadius(float v);
    float getAngle() const { return m_angle; }
    void setAngle(float v);
    float getIntensity() const { return m_intensity; }
    void setIntensity(float v);
    // The light offset, whole pixels.
    void lightOffset(int& dx, int& dy) const;

    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded) override;
    bool workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads) override;
    void evaluateFilter(Image* image) override;

    EmbossEffectFilter();
    explicit EmbossEffectFilter(epKernel::IPFContext& context);

protected:
    ~EmbossEffectFilter() override;

private:
    float m_radius = 5.0f;
    float m_angle = 135.0f;
    float m_intensity = 1.0f;
};

} // namespace epIllustration
