// Packing planes into pixels and blending layers with the Photoshop modes.
#include <algorithm>
#include <cmath>

#include "AddIns/Illustration/LibPSD/LibPSD.h"

namespace qdrx::libPSD {

namespace {

// Rounded v * a / 255: opaque values stay as they are.
inline uint32_t psdPremultiply(uint32_t v, uint32_t a) { return (v * a + 127) / 255; }

// Written as a negated test so that NaN also gives 0; converting NaN or an out-of-range value to a
// byte would be undefined. Values in between are truncated, 109.96 to 109.
inline uint8_t psdClampByte(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return uint8_t(v);
}

inline uint8_t psdClampInt(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// Rounds halves away from zero before clamping, so 127.5 becomes 128 where psdClampByte alone
// gives 127.
inline uint8_t psdRound(double v) { return psdClampByte(std::round(v)); }

// Blends one separable mode for one channel value; a is the layer's
// coverage, d the share the out pixel keeps.
uint8_t psdBlendChannel(int32_t mode, uint8_t sByte, uint8_t tByte, double a, double d)
{
    const double s = sByte, t = tByte;
    // The layer value already weighted by its coverage. The divisions by a + d below need a sum
    // above zero, which compositeLayer ensures by skipping pixels with a == 0.
    const double p = s * a / 255.0;
    // Modes that blend the unscaled layer value apply opacity afterwards.
    const auto withOpacity = [&](double blended) {
        return psdClampByte((blended * a + t * d) / (a + d));
    };
    switch (mode) {
    case PSDBlendMultiply: {
        // The product is cut to an integer and divided by 256 through the shift. With s = 200, t =
        // 100 and full coverage, 20000 >> 8 gives 78.
        const int64_t prod = int64_t(s * t * a / 255.0);
        return psdClampByte(double(prod >> 8) + t * d / (a + d));
    }
    case PSDBlendDarken: {
        // The normal mix is computed first and used if it is darker than the out value. For s =
        // 100, t = 120, a = 128, d = 127 it is 50.2 + 59.8, truncated to 109, which replaces 120.
        const double v = p + t * d / (a + d);
        return v < t ? psdClampByte(v) : tByte;
    }
    case PSDBlendDifference:
        return psdClampByte(std::fabs(t - p));
    case PSDBlendExclusion: {
        // 2pt/255 rather than a shift by 7, which strays three levels off.
        return psdClampByte(std::round(p + t - 2.0 * p * t / 255.0));
    }
    case PSDBlendHardLight:
        // The weighted layer value picks the branch: p = 64 over t = 100 multiplies to 6400 >> 7 =
        // 50, while p = 192 screens to 255 - (63 * 155 >> 7) = 179.
        if (p < 128)
            return psdClampInt(int64_t(p * t) >> 7);
        return psdClampInt(255 - (int64_t((255 - p) * (255 - t)) >> 7));
    case PSDBlendColorDodge: {
        // Black is tested first, so it stays black even under a full white layer. The second test
        // keeps the divisor above zero. For t = 60 and p = 102 the result is 15300 / 153 = 100.
        if (tByte == 0)
            return 0;
        if (p >= 255.0)
            return 255;
        return psdClampByte(t * 255.0 / (255.0 - p));
    }
    case PSDBlendLighten:
        return p > t ? psdClampByte(p) : tByte;
    case PSDBlendScreen:
        return psdClampInt(255 - (int64_t((255 - p) * (255 - t)) >> 8));
    case PSDBlendColorBurn: {
        // White stays white: nothing darkens it.
        int64_t v;
        // The order of the tests decides white under a black layer, which stays 255, and the sByte
        // test prevents a division by zero. For t = 200 and s = 128: 255 - 55 * 256 / 128 = 145.
        if (tByte == 255)
            v = 255;
        else if (sByte == 0)
            v = 0;
        else
            v = std::max<int64_t>(0, 255 - ((255 - int64_t(tByte)) * 256) / sByte);
        return withOpacity(double(v));
    }
    case PSDBlendOverlay: {
        int64_t v;
        // Here the out value picks the branch, the reverse of hard light: t = 100 with s = 64
        // gives 6400 >> 7 = 50, and t = 200 with s = 100 gives 255 - (155 * 55 >> 7) = 189.
        if (tByte < 128)
            v = (int64_t(sByte) * tByte) >> 7;
        else
            v = 255 - (((255 - int64_t(sByte)) * (255 - int64_t(tByte))) >> 7);
        return withOpacity(double(std::clamp<int64_t>(v, 0, 255)));
    }
    default:
        // Average weighted by coverage: s = 200 over t = 100 with a = 128 and d = 127 is 38300 /
        // 255, rounded to 150.
        return psdRound((s * a + t * d) / (a + d));
    }
}

}   // namespace

void mergeChannels(size_t count, const uint8_t* blue, const uint8_t* green, const uint8_t* red,
                   const uint8_t* transparency, uint32_t* destination, bool premultiply)
{
    // A missing colour plane leaves the destination untouched. A missing transparency plane is
    // allowed and gives opaque pixels, for which premultiply makes no difference.
    if (!destination || !blue || !green || !red)
        return;
    for (size_t i = 0; i < count; ++i) {
        uint32_t a = 255, r = red[i], g = green[i], b = blue[i];
        if (transparency) {
            a = transparency[i];
            if (premultiply) {
                r = psdPremultiply(r, a);
                g = psdPremultiply(g, a);
                b = psdPremultiply(b, a);
            }
        }
        destination[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

void mergeChannels16(size_t count, const uint16_t* blue, const uint16_t* green,
                     const uint16_t* red, const uint16_t* transparency, uint32_t* destination,
                     bool premultiply)
{
    if (!destination || !blue || !green || !red)
        return;
    for (size_t i = 0; i < count; ++i) {
        // The high byte of each sample is kept, so 0x80FF becomes 0x80. Premultiplying happens
        // after this reduction, on 8-bit values.
        uint32_t a = 255, r = red[i] >> 8, g = green[i] >> 8, b = blue[i] >> 8;
        if (transparency) {
            a = transparency[i] >> 8;
            if (premultiply) {
                r = psdPremultiply(r, a);
                g = psdPremultiply(g, a);
                b = psdPremultiply(b, a);
            }
        }
        destination[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

void rgbToHsl(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& saturation,
              double& lightness)
{
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    lightness = (mx + mn) / 2.0;
    // Greys have no hue, and leaving here keeps delta above zero for the divisions below.
    if (mx == mn) {
        hue = 0.0;
        saturation = 0.0;
        return;
    }
    const double delta = mx - mn;
    saturation = lightness <= 0.5 ? delta / (mx + mn) : delta / (2.0 - mx - mn);
    const double rc = (mx - r) / delta, gc = (mx - g) / delta, bc = (mx - b) / delta;
    double h;
    // Hue runs in sixths of a turn and is scaled to 0 to 1, not degrees. Pure green gives 1 + 1 =
    // 2, so 2/6; pure red gives 5 + 1 = 6, so 1.0 rather than 0, which hslToRgb wraps round. Exact
    // comparison works because mx and mn are copies of the channel values.
    if (r == mx)
        h = g == mn ? 5.0 + bc : 1.0 - gc;
    else if (g == mx)
        h = b == mn ? 1.0 + rc : 3.0 - bc;
    else
        h = r == mn ? 3.0 + gc : 5.0 - rc;
    hue = h / 6.0;
}

void hslToRgb(double hue, double saturation, double lightness, uint8_t& red, uint8_t& green,
              uint8_t& blue)
{
    const auto out = [](double v) { return psdClampByte(v * 255.0 + 0.5); };
    if (saturation == 0.0) {
        red = green = blue = out(lightness);
        return;
    }
    // v is the largest channel of the result and m the smallest; the remaining channel lies
    // between them.
    const double v = lightness <= 0.5 ? lightness * (1.0 + saturation)
                                      : lightness + saturation - lightness * saturation;
    const double m = 2.0 * lightness - v;
    const double h6 = 6.0 * hue;
    const double fl = std::floor(h6);
    // Brings any finite hue into one turn: floor -1 becomes sextant 5, and floor -6 gives 6, which
    // the default case treats like 0. Non-finite values are caught first because converting them
    // to int is undefined.
    const int sextant = std::isfinite(fl) ? int(std::fmod(fl, 6.0) + (fl < 0 ? 6 : 0)) : 0;
    const double f = h6 - fl;
    const double up = m + (v - m) * f, down = v - (v - m) * f;
    double r, g, b;
    switch (sextant) {
    case 1: r = down; g = v; b = m; break;
    case 2: r = m; g = v; b = up; break;
    case 3: r = m; g = down; b = v; break;
    case 4: r = up; g = m; b = v; break;
    case 5: r = v; g = m; b = down; break;
    default: r = v; g = up; b = m; break;
    }
    red = out(r);
    green = out(g);
    blue = out(b);
}

bool compositeLayer(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                    uint8_t* transparency, float opacity, const PSDRect& rect, int32_t mode,
                    int32_t width, int32_t height, uint8_t* outRed, uint8_t* outGreen,
                    uint8_t* outBlue, std::vector<uint8_t>& outTransparency)
{
    if (!red || !green || !blue || !outRed || !outGreen || !outBlue || width < 0 || height < 0)
        return false;
    const int64_t total = int64_t(width) * height;
    if (outTransparency.empty())
        outTransparency.assign(size_t(total), 255);
    // A plane that does not match the image is refused before anything is blended, since it is
    // indexed with the same offsets as the out planes.
    if (int64_t(outTransparency.size()) != total)
        return false;
    // Widened before subtracting, so that extreme rectangle edges cannot overflow 32 bits. An
    // empty or inverted rectangle then counts as success with nothing to blend.
    const int64_t lw = int64_t(rect.right) - rect.left, lh = int64_t(rect.bottom) - rect.top;
    if (lw <= 0 || lh <= 0)
        return true;
    const float op = std::clamp(opacity, 0.0f, 1.0f);
    // Clips the layer to the image. A layer with left = -10 starts at x = 0, and li below still
    // counts from the unclipped edge, so reading begins at its column 10.
    const int64_t y0 = std::max<int64_t>(rect.top, 0), y1 = std::min<int64_t>(rect.bottom, height);
    const int64_t x0 = std::max<int64_t>(rect.left, 0), x1 = std::min<int64_t>(rect.right, width);
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t li = (y - rect.top) * lw + (x - rect.left);
            const int64_t oi = y * width + x;
            const uint8_t layerA = transparency ? transparency[li] : 255;
            const uint8_t a = uint8_t(float(layerA) * op);
            // The caller's plane is changed: it holds the coverage with opacity applied
            // afterwards, for pixels inside the image. A value of 255 at opacity 0.5 becomes 127.
            if (transparency)
                transparency[li] = a;
            if (a == 0)
                continue;
            uint8_t& o = outTransparency[size_t(oi)];
            // Nothing lies underneath, so the layer's colour is copied whatever the mode; blending
            // would mix in the colour of an invisible pixel.
            if (o == 0) {
                outRed[oi] = red[li];
                outGreen[oi] = green[li];
                outBlue[oi] = blue[li];
                o = a;
                continue;
            }
            // What shows through of the image: a = 128 over o = 255 leaves d = 127. The sum a + d
            // is the combined coverage and stays within 255.
            const double ad = a, d = (255.0 - ad) * o / 255.0;
            // The range test relies on hue, saturation, luminosity and color being consecutive in
            // PSDBlendMode. These modes need the three channels together, so they cannot go
            // through psdBlendChannel.
            if (mode >= PSDBlendHue && mode <= PSDBlendColor) {
                double th, ts, tl, sh, ss, sl;
                rgbToHsl(outRed[oi], outGreen[oi], outBlue[oi], th, ts, tl);
                rgbToHsl(red[li], green[li], blue[li], sh, ss, sl);
                if (mode == PSDBlendHue)
                    th = sh;
                else if (mode == PSDBlendSaturation)
                    ts = ss;
                else if (mode == PSDBlendLuminosity)
                    tl = sl;
                else {
                    th = sh;
                    ts = ss;
                }
                hslToRgb(th, ts, tl, outRed[oi], outGreen[oi], outBlue[oi]);
                o = std::min(o, a);
                continue;
            }
            // Modes outside multiply to overlay, such as soft light or an unknown number, are
            // blended as normal.
            const bool known = mode >= PSDBlendMultiply && mode <= PSDBlendOverlay;
            const int32_t m = known ? mode : PSDBlendNormal;
            outRed[oi] = psdBlendChannel(m, red[li], outRed[oi], ad, d);
            outGreen[oi] = psdBlendChannel(m, green[li], outGreen[oi], ad, d);
            outBlue[oi] = psdBlendChannel(m, blue[li], outBlue[oi], ad, d);
            if (!known)
                o = psdRound(ad + d);
            else if (m == PSDBlendColorBurn || m == PSDBlendOverlay)
                o = psdClampByte(ad + d);
        }
    }
    return true;
}

}   // namespace qdrx::libPSD
