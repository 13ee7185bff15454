/*
 * Corrects the damaged pixels of an image in place, working on colours with their alpha divided
 * out. evaluateFilter walks the damaged tiles, splits each into parts and looks every pixel up in
 * the part's cache, which calls correct for a word it has not met. The settings are described once
 * in storedFields by name, type, offset and setter, and registration, copying and transaction
 * state go through the shared effectpattern templates. The setters store what they are given, so
 * correct does the limiting.
 */
#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "AddIns/Illustration/EffectFilters/EffectFilterPattern.h"
#include "AddIns/Illustration/EffectFilters/FilterPixels.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"

namespace epIllustration {

const std::vector<effectpattern::Field<ColorCorrectionEffectFilter>>&
ColorCorrectionEffectFilter::storedFields()
{
    using F = ColorCorrectionEffectFilter;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Names and types describe the stored form, and the offsets tie each entry to its member, so a
    // member that changes its type needs its entry changed with it. The warning is switched off
    // because offsetof is applied to a class with virtual functions.
    static const std::vector<effectpattern::Field<F>> fields = {
        effectpattern::field<int32_t>("m_brightness", "Int", int64_t(offsetof(F, m_brightness)),
                                      &F::setBrightness),
        effectpattern::field<int32_t>("m_contrast", "Int", int64_t(offsetof(F, m_contrast)), &F::setContrast),
        effectpattern::field<int32_t>("m_shiftHue", "Int", int64_t(offsetof(F, m_shiftHue)), &F::setShiftHue),
        effectpattern::field<int32_t>("m_shiftSaturation", "Int", int64_t(offsetof(F, m_shiftSaturation)),
                                      &F::setShiftSaturation),
        effectpattern::field<int32_t>("m_shiftLuminance", "Int", int64_t(offsetof(F, m_shiftLuminance)),
                                      &F::setShiftLuminance),
    };
#pragma GCC diagnostic pop
    return fields;
}

bool ColorCorrectionEffectFilter::registerType(epKernel::AddIn* addIn)
{
    return effectpattern::registerFilter<ColorCorrectionEffectFilter>(addIn, "ColorCorrectionEffectFilter");
}

KR_EFFECT_FILTER_COMMON(ColorCorrectionEffectFilter, "ColorCorrectionEffectFilter")

KR_EFFECT_FILTER_CONSTRUCTORS(ColorCorrectionEffectFilter, ColorCorrectionEFTxnState)

ColorCorrectionEffectFilter*
ColorCorrectionEffectFilter::getAsColorCorrectionEffectFilter(epKernel::Entity* entity)
{
    return dynamic_cast<ColorCorrectionEffectFilter*>(entity);
}

void ColorCorrectionEffectFilter::setBrightness(int v)
{
    changeSetting(m_brightness, int32_t(v));
}
void ColorCorrectionEffectFilter::setContrast(int v)
{
    changeSetting(m_contrast, int32_t(v));
}
void ColorCorrectionEffectFilter::setShiftHue(int v)
{
    changeSetting(m_shiftHue, int32_t(v));
}
void ColorCorrectionEffectFilter::setShiftSaturation(int v)
{
    changeSetting(m_shiftSaturation, int32_t(v));
}
void ColorCorrectionEffectFilter::setShiftLuminance(int v)
{
    changeSetting(m_shiftLuminance, int32_t(v));
}

void ColorCorrectionEffectFilter::deepCopy(epKernel::CloneContext& context)
{
    EffectFilter::deepCopy(context);
    // A source of another type leaves these settings alone; the base class part is copied by then.
    if (auto* source = dynamic_cast<ColorCorrectionEffectFilter*>(context.getSource()))
        effectpattern::copyFields(*this, *source);
}

// Lists the members by hand, apart from storedFields. A setting added there but not here would be
// ignored whenever the others are 0, since evaluation stops early on this answer.
bool ColorCorrectionEffectFilter::changesNothing() const
{
    return m_brightness == 0 && m_contrast == 0 && m_shiftHue == 0 && m_shiftSaturation == 0 &&
           m_shiftLuminance == 0;
}

void ColorCorrectionEffectFilter::correct(uint8_t* p) const
{
    const int a = p[3];
    // A transparent pixel has no colour to correct; at no shift the colour
    // stays exact (the way through HSL and the truncated bytes loses a level).
    if (a == 0 || changesNothing())
        return;
    const float H = static_cast<float>(m_shiftHue);
    const float S = static_cast<float>(m_shiftSaturation) / 100.0f;
    const float L = static_cast<float>(m_shiftLuminance) / 100.0f;
    const float B = static_cast<float>(m_brightness) / 100.0f;
    const float C = 1.0f + static_cast<float>(m_contrast) / 100.0f;
    // The colour itself, not its product with alpha, is what the shifts mean.
    RGB rgb;
    float* c[3] = {&rgb.red, &rgb.green, &rgb.blue};
    // Divides the alpha out: byte 64 at alpha 128 gives 64 * 255 / 128 = 127, so about 0.498. The
    // limit of 255 covers a byte larger than its alpha.
    for (int i = 0; i < 3; ++i)
        *c[i] = static_cast<float>(std::min(255, p[i] * 255 / a)) / 255.0f;
    HSL hsl;
    RGBtoHSL(&rgb, &hsl);
    // A grey has no hue to shift: it stays grey whatever the saturation.
    if (hsl.hue != -1.0f) {
        // One correction by a full turn is enough for shifts from -360 to 360: hue 350 shifted by
        // 20 is 370 and becomes 10.
        hsl.hue += H;
        if (hsl.hue < 0)
            hsl.hue += 360;
        if (hsl.hue > 360)
            hsl.hue -= 360;
    }
    hsl.saturation = std::clamp(hsl.saturation + S, 0.0f, 1.0f);
    hsl.lightness = std::clamp(hsl.lightness + L, 0.0f, 1.0f);
    HSLtoRGB(&hsl, &rgb);
    for (int i = 0; i < 3; ++i) {
        // Contrast scales the distance from one half and brightness is added after it, so
        // brightness is not scaled. At contrast -100 the factor is 0 and each channel ends at one
        // half plus brightness.
        const float v = (*c[i] - 0.5f) * C + 0.5f + B;
        const int byte = static_cast<int>(v * static_cast<float>(a));
        // Multiplying by alpha went back to the premultiplied form, where no channel may exceed
        // alpha: 0.75 at alpha 200 gives 150, and 1.3 is held at 200.
        p[i] = static_cast<uint8_t>(byte < 0 ? 0 : std::min(byte, a));
    }
}

void ColorCorrectionEffectFilter::evaluateFilter(Image* image)
{
    if (changesNothing())
        return;
    // A pixel's correction depends on the pixel alone: parts of the pixels
    // are corrected at once, each with a cache of its own.
    std::vector<filterpixels::WordCache> caches;
    filterpixels::forEachDamageTile(image, [this, &caches](uint8_t* pixels, size_t count) {
        const size_t parts = filterpixels::pixelParts(count);
        // The caches grow before the parts start, because resizing moves them and each part holds
        // a reference to its own. They outlive a tile, so later tiles profit, but not the call, so
        // changed settings never meet old results.
        if (caches.size() < parts)
            caches.resize(parts);
        filterpixels::forParts(pixels, count, parts, [this, &caches](size_t part, uint8_t* p, size_t n) {
            filterpixels::WordCache& cache = caches[part];
            for (size_t i = 0; i < n; ++i, p += 4) {
                const uint32_t word = filterpixels::loadWord(p);
                // The key is the whole pixel with its alpha, since the result depends on alpha
                // too. The correction runs on a local copy and is packed back into a word for the
                // cache.
                filterpixels::storeWord(p, cache.get(word, [this, word] {
                    uint8_t q[4];
                    filterpixels::storeWord(q, word);
                    correct(q);
                    return filterpixels::loadWord(q);
                }));
            }
        });
    });
}

} // namespace epIllustration
