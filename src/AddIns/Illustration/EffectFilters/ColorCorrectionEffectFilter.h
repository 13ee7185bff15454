// Shifts hue, saturation and lightness of a layer's colours, then applies
// brightness and contrast.
#pragma once

#include <cstdint>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterFields.h"

namespace epIllustration {

class DRAWDECK_API ColorCorrectionEffectFilter : public EffectFilter {
public:
    using ColorCorrectionEFTxnState = effectpattern::FieldsTxnState<ColorCorrectionEffectFilter>;
    // The stored settings, in their stored order.
    static const std::vector<effectpattern::Field<ColorCorrectionEffectFilter>>& storedFields();

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static ColorCorrectionEffectFilter* getAsColorCorrectionEffectFilter(epKernel::Entity* entity);
    static kr::Reference<ColorCorrectionEffectFilter> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    // Percent, added to every channel as v / 100.
    int getBrightness() const { return m_brightness; }
    void setBrightness(int v);
    // Percent: channels scale about one half by 1 + v / 100.
    int getContrast() const { return m_contrast; }
    void setContrast(int v);
    int getShiftHue() const { return m_shiftHue; }
    void setShiftHue(int v);
    int getShiftSaturation() const { return m_shiftSaturation; }
    void setShiftSaturation(int v);
    int getShiftLuminance() const { return m_shiftLuminance; }
    void setShiftLuminance(int v);

    void txnDestroy() override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void evaluateFilter(Image* image) override;
    // Every setting at 0.
    bool changesNothing() const override;

    // The corrected pixel, premultiplied bytes in and out; unchanged when
    // the filter changes nothing.
    void correct(uint8_t* rgba) const;

    ColorCorrectionEffectFilter();
    explicit ColorCorrectionEffectFilter(epKernel::IPFContext& context);

protected:
    ~ColorCorrectionEffectFilter() override;

private:
    int32_t m_brightness = 0;
    int32_t m_contrast = 0;
    int32_t m_shiftHue = 0;
    int32_t m_shiftSaturation = 0;
    int32_t m_shiftLuminance = 0;
};

} // namespace epIllustration
