/*
 * Applies exposure, gamma and then saturation to float pixels, using factors that calculate
 * derives beforehand from the controls.
 */
#include "RasterImage/ToneMap.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"

namespace krImage {

void ToneMap::calculate(const ToneControls& c)
{
    // gamma must not be 0. Gamma 2 and exposure 1 give a power of 0.5 and a scale of 2.
    gammaPower = 1.0f / c.gamma;
    exposureScale = powf(2.0f, c.exposure);
    saturationPower = c.saturation;
}

namespace {

float toneChannel(float c, float scale, float power)
{
    c *= scale;
    // powf of a negative base with a fractional power is NaN, so negatives are cut first.
    if (c < 0)
        c = 0;
    return powf(c, power);
}

}  // namespace

// Alpha, where there is one, is mapped like a colour channel but stays out
// of the luminance.
template <class P>
static void toneApply(const ToneMap& m, P& p, float* alpha)
{
    p.r = toneChannel(p.r, m.exposureScale, m.gammaPower);
    p.g = toneChannel(p.g, m.exposureScale, m.gammaPower);
    p.b = toneChannel(p.b, m.exposureScale, m.gammaPower);
    if (alpha)
        *alpha = toneChannel(*alpha, m.exposureScale, m.gammaPower);
    const float y = 0.2125f * p.r + 0.7154f * p.g + 0.0721f * p.b;
    // Keeps the divisions below away from a zero luminance; written negated so that a NaN
    // luminance returns too.
    if (!(y > krLinear::epsilonTolFlt))
        return;
    // Saturation 1 changes nothing and 0 gives grey. With y = 0.4, r = 0.8 and saturation 2, r
    // becomes 0.4 * 2^2 = 1.6; nothing is clamped to 1.
    p.r = y * powf(p.r / y, m.saturationPower);
    p.g = y * powf(p.g / y, m.saturationPower);
    p.b = y * powf(p.b / y, m.saturationPower);
    if (alpha)
        *alpha = y * powf(*alpha / y, m.saturationPower);
}

void ToneMap::apply(Float3& p) const { toneApply(*this, p, nullptr); }
void ToneMap::apply(Float4& p) const { toneApply(*this, p, &p.a); }

void ToneMap::apply(Image& image) const
{
    if (!image.data())
        return;
    if (image.pixelTypeId() == PixelFloat3) {
        Float3* p = static_cast<Float3*>(image.data());
        for (int i = 0; i < image.area(); ++i)
            apply(p[i]);
    } else if (image.pixelTypeId() == PixelFloat4) {
        Float4* p = static_cast<Float4*>(image.data());
        for (int i = 0; i < image.area(); ++i)
            apply(p[i]);
    }
}

}  // namespace krImage
