// A tone curve for floating-point colour: gamma, exposure in stops and
// saturation, turned once into the numbers the curve uses.
#pragma once

#include "RasterImage/Image.h"

namespace krImage {

struct PIXELIO_API ToneControls {
    float gamma = 1.0f;
    float exposure = 0.0f;
    float saturation = 1.0f;
};

struct PIXELIO_API ToneMap {
    float gammaPower = 1.0f;
    // 0 until calculate: an uncalculated map turns every pixel black.
    float exposureScale = 0.0f;
    float saturationPower = 1.0f;

    void calculate(const ToneControls& c);
    void apply(Float3& p) const;
    void apply(Float4& p) const;
    // Every pixel of a FloatPixel3<float> or FloatPixel4<float> image;
    // other pixel types are left as they are.
    void apply(Image& image) const;
};

}  // namespace krImage
