// Lights up the inner side of a layer's edges: where the blurred alpha
// falls below the pixel's own, the glow colour is screened over it.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterFields.h"

namespace epIllustration {

// A filter with three settings of its own: radius, strength and a packed colour. The setters
// defined in the source file hand their values to changeSetting, and the single-channel setters go
// through setColor, so there is one path by which the colour changes. The getters return the raw
// values; bounding happens during evaluation.
class DRAWDECK_API InnerGlowEffectFilter : public EffectFilter {
public:
    using InnerGlowEFTxnState = effectpattern::FieldsTxnState<InnerGlowEffectFilter>;
    // The stored settings, in their stored order.
    static const std::vector<effectpattern::Field<InnerGlowEffectFilter>>& storedFields();

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static InnerGlowEffectFilter* getAsInnerGlowEffectFilter(epKernel::Entity* entity);
    static kr::Reference<InnerGlowEffectFilter> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    float getRadius() const { return m_radius; }
    void setRadius(float v);
    float getIntensity() const { return m_intensity; }
    void setIntensity(float v);
    int getPackedColor() const { return m_glowColor; }
    using EffectFilter::setColor;
    // Declaring this overload alone would hide the base class's setColor, hence the using line
    // above it.
    void setColor(int v);
    // Red sits in the lowest byte, green and blue above it. The default 3997518 splits into red
    // 78, green 255 and blue 60.
    int getRed() const { return m_glowColor & 0xff; }
    int getGreen() const { return (m_glowColor >> 8) & 0xff; }
    int getBlue() const { return (m_glowColor >> 16) & 0xff; }
    void setRed(int v) { setColor(effectpattern::withComponent(m_glowColor, 0, v)); }
    void setGreen(int v) { setColor(effectpattern::withComponent(m_glowColor, 8, v)); }
    void setBlue(int v) { setColor(effectpattern::withComponent(m_glowColor, 16, v)); }

    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded) override;
    bool workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads) override;
    void evaluateFilter(Image* image) override;

    InnerGlowEffectFilter();
    explicit InnerGlowEffectFilter(epKernel::IPFContext& context);

protected:
    ~InnerGlowEffectFilter() override;

private:
    // In pixels. Evaluation limits it to 0 up to effectlimits::kMaxSize and cuts the tile margins
    // to whole pixels.
    float m_radius = 5.0f;
    // Held to -8 up to 8 during evaluation, where NaN counts as 0.
    float m_intensity = 1.0f;
    int32_t m_glowColor = 3997518;
};

} // namespace epIllustration
