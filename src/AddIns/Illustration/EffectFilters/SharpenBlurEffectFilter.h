// Sharpens or blurs a layer's content with a square convolution kernel.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterFields.h"

namespace epIllustration {

class DRAWDECK_API SharpenBlurEffectFilter : public EffectFilter {
public:
    using SharpenBlurEFTxnState = effectpattern::FieldsTxnState<SharpenBlurEffectFilter>;
    // The stored settings, in their stored order.
    static const std::vector<effectpattern::Field<SharpenBlurEffectFilter>>& storedFields();

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static SharpenBlurEffectFilter* getAsSharpenBlurEffectFilter(epKernel::Entity* entity);
    static kr::Reference<SharpenBlurEffectFilter> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    enum : int32_t { kNone = 0, kSharpen = 1, kBlur = 2 };
    int getEffectType() const { return m_effectType; }
    void setEffectType(int v);
    float getSharpness() const { return m_sharpness; }
    void setSharpness(float v);
    // The kernel radius, in pixels, of each kind.
    float getSharpenStrength() const { return m_sharpenStrength; }
    void setSharpenStrength(float v);
    float getBlurStrength() const { return m_blurStrength; }
    void setBlurStrength(float v);
    // The strength of the current kind, bounded, in pixels of the level it
    // runs at; 0 for none.
    float strength() const;
    // A blur's radius scales to the level; a sharpening of a level would
    // sharpen what the full resolution does not show.
    bool runsAtLevel() override { return m_effectType != kSharpen; }

    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void evaluateTileSize(ilTileManager& viewable, ilTileManager& expanded) override;
    bool workRegion(const ilTileManager& need, ilTileManager& work, ilTileManager& reads) override;
    void evaluateFilter(Image* image) override;
    // Kind none, a strength under 1 (a kernel of one pixel) or a sharpening
    // of sharpness 0.
    bool changesNothing() const override;

    SharpenBlurEffectFilter();
    explicit SharpenBlurEffectFilter(epKernel::IPFContext& context);

protected:
    ~SharpenBlurEffectFilter() override;

private:
    int32_t m_effectType = 0;
    float m_sharpness = 5.0f;
    float m_sharpenStrength = 1.5f;
    float m_blurStrength = 3.0f;
};

} // namespace epIllustration
