// The HSL pair of the blend modes in a form the kernels inline; the
// exported RGBtoHSL_forLumbrin and HSLtoRGB_forLumbrin call these.
#pragma once

#include <cmath>

#include "RasterEngine/ImageGraph/ColorSpaces.h"

#if defined(__GNUC__) || defined(__clang__)
// Asks for inlining even where the compiler would decide against it; the plain form below still
// lets several sources include the definitions.
#define LUMBRIN_INLINE inline __attribute__((always_inline))
#else
#define LUMBRIN_INLINE inline
#endif

LUMBRIN_INLINE void lumbrinRGBtoHSL(const RGB* in, HSL* out)
{
    const float r = in->red, g = in->green, b = in->blue;
    // Products and sum in double, green first, rounded once.
    out->lightness = static_cast<float>(double(g) * double(0.587f) + double(r) * double(0.299f) +
                                        double(b) * double(0.114f));
    const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    // Also keeps d from being zero in the divisions below.
    if (mx == mn) {
        out->saturation = 0;
        out->hue = -1;
        return;
    }
    const float d = mx - mn;
    out->saturation = d;
    float h;
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h = h / 6;
    // Red as the largest channel with more blue than green gives a negative h; a full turn is
    // added.
    if (h < 0)
        h = h + 1;
    out->hue = h * 360;
}

LUMBRIN_INLINE void lumbrinHSLtoRGB(const HSL* in, RGB* out)
{
    const float L = in->lightness;
    float S = in->saturation;
    if (std::fabs(S) <= 1e-6f || in->hue == -1) {
        out->red = out->green = out->blue = L;
        return;
    }
    const float c = (in->hue / 360) * 6;
    const int i = static_cast<int>(c);
    // Hue 360 gives sector 6 and returns with out unchanged. The test of c is needed because a
    // value between -1 and 0 truncates to sector 0.
    if (i < 0 || i > 5 || c < 0)
        return;
    const float f = c - float(i);
    const float g = f - 1;
    float m;
    // m is the weighted lightness of the fully saturated colour of this hue. At 30 degrees, f =
    // 0.5 and m = 0.5 * 0.587 + 0.299 = 0.5925.
    switch (i) {
    case 0: m = f * 0.587f + 0.299f; break;
    case 1: m = 0.587f - g * 0.299f; break;
    case 2: m = f * 0.114f + 0.587f; break;
    case 3: m = 0.114f - g * 0.587f; break;
    case 4: m = f * 0.299f + 0.114f; break;
    default: m = 0.299f - g * 0.114f; break;
    }
    // The largest saturation that keeps the channels within 0 to 1 at this lightness. For L = 0.2
    // and hue 0, 0.2 / 0.299 limits S to about 0.669, giving (0.669, 0, 0).
    const float o = L < m ? L / m : (1 - L) / (1 - m);
    if (o < S)
        S = o;
    // Subtracting m * S makes the weighted sum of the result come back to L.
    const float lo = L - m * S;
    switch (i) {
    case 0: *out = {lo + S, lo + f * S, lo}; break;
    case 1: *out = {lo - g * S, lo + S, lo}; break;
    case 2: *out = {lo, lo + S, lo + f * S}; break;
    case 3: *out = {lo, lo - g * S, lo + S}; break;
    case 4: *out = {lo + f * S, lo, lo + S}; break;
    default: *out = {lo + S, lo, lo - g * S}; break;
    }
}
