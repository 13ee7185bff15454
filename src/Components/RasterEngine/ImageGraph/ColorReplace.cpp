// The selection-based kernels of the colour-adjustment image: colour
// replace (crisp or fuzzy selection), colour shift, and the
// hue/saturation/lightness adjustments for all colours or by hue sector.
#include "RasterEngine/ImageGraph/ColorAdjust.h"

namespace {

// A source range and its target as four ascending knots: a ramp from 0 to 1, a plateau from 1 to 2
// and a ramp from 2 to 3. The i fields hold the inverse widths of the source segments and the d
// fields the widths of the target segments, so that no division is needed per pixel.
struct Ranges {
    float from[4], to[4];
    float i1, i2, i3;
    float d1, d2, d3;
};

// Scales the knots to the units of the pixel values: 360 for hue, 1 for saturation, 255 for
// lightness.
Ranges prepare(const float* from, const float* to, float scale, bool wrapHue)
{
    Ranges r;
    for (int i = 0; i < 4; ++i) {
        r.from[i] = from[i] * scale;
        r.to[i] = to[i] * scale;
    }
    // A hue range may run through 0 degrees. Knots below the first one are lifted by a full turn
    // to restore ascending order: 350, 355, 5, 10 becomes 350, 355, 365, 370. Hues compared with
    // such a range may need the same lift.
    if (wrapHue)
        for (int i = 1; i < 4; ++i) {
            if (r.from[i] < r.from[0])
                r.from[i] += 360;
            if (r.to[i] < r.to[0])
                r.to[i] += 360;
        }
    // An empty segment gets 0 instead of an infinite inverse, so a value falling on it maps to the
    // start of the target segment.
    auto inv = [](float d) { return d > 0 ? 1 / d : 0.f; };
    r.i1 = inv(r.from[1] - r.from[0]);
    r.i2 = inv(r.from[2] - r.from[1]);
    r.i3 = inv(r.from[3] - r.from[2]);
    r.d1 = r.to[1] - r.to[0];
    r.d2 = r.to[2] - r.to[1];
    r.d3 = r.to[3] - r.to[2];
    return r;
}

// Maps x piecewise linearly from the source knots to the target knots. With source 0, 10, 20, 30
// and target 100, 120, 140, 160, x = 15 gives 5 * 0.1 * 20 + 120 = 130. Values outside the source
// range come back unchanged with weight 0.
float ScaleValue(float x, const Ranges& r, float& weight)
{
    const float* f = r.from;
    if (x < f[0] || x > f[3]) {
        weight = 0;
        return x;
    }
    if (x < f[1]) {
        const float t = (x - f[0]) * r.i1;
        weight = t;
        return t * r.d1 + r.to[0];
    }
    if (x < f[2]) {
        weight = 1;
        return (x - f[1]) * r.i2 * r.d2 + r.to[1];
    }
    const float t = (x - f[2]) * r.i3;
    weight = t;
    return t * r.d3 + r.to[2];
}

bool inRange(float x, const float* f) { return x >= f[0] && x <= f[3]; }

// A pixel must pass every criterion in use; with none in use, nothing is selected.
bool isSelectedColorReplacePixel(bool useH, bool useS, bool useL, float H, float S, float V, const Ranges& h,
                                 const Ranges& s, const Ranges& l)
{
    if (!useH && !useS && !useL)
        return false;
    // Hue is also tried one turn higher because prepare may have lifted the knots: 5 degrees
    // belongs to 350..370 as 365.
    if (useH && !inRange(H, h.from) && !inRange(H + 360, h.from))
        return false;
    if (useS && !inRange(S, s.from))
        return false;
    if (useL && !inRange(V, l.from))
        return false;
    return true;
}

// Membership of one value: 0 outside the range, 1 on the plateau, linear on the ramps. For knots
// 0.2, 0.4, 0.6, 0.8, both 0.3 and 0.7 give 0.5.
float edgeTerm(float x, const float* f, float up, float down)
{
    if (x < f[0] || x > f[3])
        return 0;
    // A range that begins at zero has no lower ramp; otherwise a value of exactly 0 would get
    // weight 0 although the range includes it.
    if (x < f[1])
        return f[0] < 0.01f ? 1.f : (x - f[0]) * up;
    if (x < f[2])
        return 1;
    return f[3] > 0.99f ? 1.f : (f[3] - x) * down;
}

// Grades the selection from 0 to 1 instead of deciding yes or no. The terms are multiplied, so a
// saturation or lightness outside its range rules the pixel out whatever its hue.
bool isSelectedHSLPixel_FuzzyLogic(bool useH, bool useS, bool useL, float H, float S, float L, const Ranges& h,
                                   const Ranges& s, const Ranges& l, float& membership)
{
    membership = 0;
    if (!useH && !useS && !useL)
        return false;
    float mH = 0;
    if (useH) {
        float x = H;
        // Tries the hue one turn higher when it misses the range, for ranges lifted past 360.
        if (!inRange(x, h.from))
            x = H + 360;
        const float* f = h.from;
        if (!inRange(x, f))
            mH = 0;
        else if (x < f[1])
            mH = (x - f[0]) * h.i1;
        else if (x < f[2])
            mH = 1;
        else
            mH = (f[3] - x) * h.i3;
    }
    const float mS = useS ? edgeTerm(S, s.from, s.i1, s.i3) : 1.f;
    const float mL = useL ? edgeTerm(L, l.from, l.i1, l.i3) : 1.f;
    float G = 0;
    // Hue says little about nearly grey colours, so below a saturation of 0.2 they are let in
    // increasingly regardless of it. At S = 0.1, G is 0.25, and a hue membership of 0.5 rises to
    // 0.25 + 0.75 * 0.5 = 0.625.
    if (S < 0.2f) {
        const float g = (0.2f - S) / 0.2f;
        G = g * g;
    }
    membership = (G + (1 - G) * mH) * mS * mL;
    return membership > 0;
}

inline float clampRange(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline uint32_t toByte(float v)
{
    // The negated comparison sends NaN to 0 before the integer conversion, which would be
    // undefined for it.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255u : static_cast<uint32_t>(v);
}

inline uint32_t packWord(float r, float g, float b, float a)
{
    return (toByte(a) << 24) | (toByte(b) << 16) | (toByte(g) << 8) | toByte(r);
}

// Corrects by one turn only, so the input must lie from -360 up to but not including 720: 370
// becomes 10 and -30 becomes 330.
float wrapHue(float h)
{
    if (h >= 360)
        h -= 360;
    else if (h < 0)
        h += 360;
    return h;
}

}  // namespace

// Replaces the selected colours, or with preview paints the selection itself over the pixels. A
// crisp selection reads the analysed colours and mixes by the mean of the weights from ScaleValue;
// a fuzzy one converts the pixel and mixes by its membership. Both need an analysis to get past
// the check below.
void ilColorAdjustImg::ColorReplace(uint32_t* px, int width, int rows, const ColorAdjustParm& p,
                                    const uint32_t* an, bool preview)
{
    const int64_t count = int64_t(width) * rows;
    const bool uH = p.m_useHue, uS = p.m_useSaturation, uL = p.m_useLightness;
    // With no criterion in use, a preview is cleared to transparent, while a real run leaves the
    // image alone.
    if (!uH && !uS && !uL) {
        if (preview)
            for (int64_t i = 0; i < count; ++i)
                px[i] = 0;
        return;
    }
    if (!an)
        return;  // selection reads the analysed colours
    const Ranges h = prepare(p.m_hueFromRange, p.m_hueToRange, 360, true);
    const Ranges s = prepare(p.m_satFromRange, p.m_satToRange, 1, false);
    const Ranges l = prepare(p.m_lightFromRange, p.m_lightToRange, 255, false);
    // Turns the sum of the weights into a mean over the criteria in use. The early return above
    // guarantees that the divisor isn't zero.
    const float k = 1.0f / float(int(uH) + int(uS) + int(uL));
    // The same word that a selected pixel with amount 0 would get in the preview, so the display
    // runs on without a step at the edge of the selection.
    const uint32_t unselected = 0xff7d7dffu;  // red 255, green 125, blue 125
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t w = px[i];
        const float R = float(w & 0xff), G = float((w >> 8) & 0xff), B = float((w >> 16) & 0xff), A = float(w >> 24);
        const float aH = float(an[i] & 0xff) * 1.4117647f;
        const float aS = float((an[i] >> 8) & 0xff) * 0.003921569f;
        const float aV = float((an[i] >> 16) & 0xff);
        // Transparent pixels have no colour to select, and skipping them keeps the later division
        // by alpha valid.
        if (A <= 0) {
            if (preview)
                px[i] = 0;
            continue;
        }
        float amount = 0, nr = 0, ng = 0, nb = 0;
        bool selected;
        if (p.m_crispSelection) {
            selected = isSelectedColorReplacePixel(uH, uS, uL, aH, aS, aV, h, s, l);
            if (selected) {
                float H = aH, S = aS, V = aV, wH = 0, wS = 0, wV = 0;
                if (uH) {
                    // Repeats the lift that let the hue pass the selection test, because
                    // ScaleValue compares it with the lifted knots. The result is brought back
                    // below a full turn afterwards.
                    if (H < h.from[0])
                        H += 360;
                    H = ScaleValue(H, h, wH);
                    if (H > 360)
                        H -= 360;
                }
                if (uS)
                    S = ScaleValue(S, s, wS);
                if (uL)
                    V = ScaleValue(V, l, wV);
                HSV hsv{clampRange(H, 0, 360), clampRange(S, 0, 1), clampRange(V, 0, 255)};
                RGB rgb{0, 0, 0};
                HSVtoRGB(&hsv, &rgb);
                nr = clampRange(rgb.red, 0, 255);
                ng = clampRange(rgb.green, 0, 255);
                nb = clampRange(rgb.blue, 0, 255);
                amount = (wH + wS + wV) * k;
            }
        } else {
            float H, S, L;
            RGBtoHSL255(R, G, B, H, S, L);
            selected = isSelectedHSLPixel_FuzzyLogic(uH, uS, uL, H, S, L, h, s, l, amount);
            // The preview shows only the amount, so the colour conversion is left out for it.
            if (selected && !preview) {
                // ScaleValue demands a weight argument, but these three are discarded: the
                // membership already in amount decides the mix.
                float wH, wS, wL;
                if (uH) {
                    if (H < h.from[0])
                        H += 360;
                    H = ScaleValue(H, h, wH);
                    if (H >= 360)
                        H -= 360;
                }
                if (uS)
                    S = ScaleValue(S, s, wS);
                if (uL)
                    L = ScaleValue(L, l, wL);
                HSL255toRGB(clampRange(H, 0, 360), clampRange(S, 0, 1), clampRange(L, 0, 255), nr, ng, nb);
                nr = clampRange(nr, 0, 255);
                ng = clampRange(ng, 0, 255);
                nb = clampRange(nb, 0, 255);
            }
        }
        if (!selected) {
            if (preview)
                px[i] = unselected;
            continue;
        }
        if (preview) {
            // The preview fades from light red to white as the amount grows: 0 gives 125, 0.5
            // gives 190 and 1 gives 255 for green and blue.
            const float c = 125 + 130 * amount;
            px[i] = packWord(255, c, c, 255);
            continue;
        }
        const float f = 255 / A;
        const float r = R * f, g = G * f, b = B * f;
        const float a = A * 0.003921569f;
        // Mixes in colours divided by alpha, then multiplies by alpha again and keeps alpha. At
        // amount 0.25, a channel of 100 with a new colour of 200 becomes 125.
        px[i] = packWord((r + (nr - r) * amount) * a, (g + (ng - g) * amount) * a, (b + (nb - b) * amount) * a, A);
    }
}

// Moves the selected colours by one common change, the one that would carry the middle of the
// source plateau onto the target colour. Differences between the selected colours thus survive.
// Selection uses the pixel's own colour, so no analysis is needed.
void ilColorAdjustImg::ColorReplace_Shift(uint32_t* px, int width, int rows, const ColorAdjustParm& p,
                                          const uint32_t*, bool)
{
    const bool uH = p.m_useHue, uS = p.m_useSaturation, uL = p.m_useLightness;
    if (!uH && !uS && !uL)
        return;
    if (!p.m_crispSelection)
        return;
    const Ranges h = prepare(p.m_hueFromRange, p.m_hueToRange, 360, true);
    const Ranges s = prepare(p.m_satFromRange, p.m_satToRange, 1, false);
    const Ranges l = prepare(p.m_lightFromRange, p.m_lightToRange, 255, false);
    RGB to{p.m_toColor[0] * 255, p.m_toColor[1] * 255, p.m_toColor[2] * 255};
    HSV target;
    RGBtoHSV(&to, &target);
    // Lifted knots can put the middle past a full turn: 358 and 368 give 363, which is brought
    // back to 3.
    float cH = (h.from[1] + h.from[2]) / 2;
    if (cH > 360)
        cH -= 360;
    const float cS = (s.from[1] + s.from[2]) / 2;
    const float cV = (l.from[1] + l.from[2]) / 2;
    const float dH = target.hue - cH;
    // Saturation and value change by a ratio, not an offset. A plateau centre of 0.5 and a target
    // of 0.75 give 0.5, so a saturation of 0.4 becomes 0.6. A centre of zero has no ratio and
    // leaves the component as it is.
    const float gS = cS > 0 ? (target.saturation - cS) / cS : 0;
    const float gV = cV > 0 ? (target.value - cV) / cV : 0;
    const int64_t count = int64_t(width) * rows;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t w = px[i];
        const float A = float(w >> 24);
        if (A <= 0)
            continue;
        const float f = 255 / A;
        RGB c{float(w & 0xff) * f, float((w >> 8) & 0xff) * f, float((w >> 16) & 0xff) * f};
        HSV hsv;
        RGBtoHSV(&c, &hsv);
        if (!isSelectedColorReplacePixel(uH, uS, uL, hsv.hue, hsv.saturation, hsv.value, h, s, l))
            continue;
        float H = hsv.hue, S = hsv.saturation, V = hsv.value;
        if (uH && dH != 0) {
            // One correction is enough for a shift of less than a full turn: 350 + 30 = 380
            // becomes 20.
            H += dH;
            if (H > 360)
                H -= 360;
            else if (H < 0)
                H += 360;
        }
        if (uL && gV != 0)
            V = (gV + 1) * V;
        if (uS && gS != 0)
            S = (gS + 1) * S;
        HSV out{clampRange(H, 0, 360), clampRange(S, 0, 1), clampRange(V, 0, 255)};
        RGB rgb{0, 0, 0};
        HSVtoRGB(&out, &rgb);
        const float a = A * 0.003921569f;
        px[i] = packWord(clampRange(rgb.red, 0, 255) * a, clampRange(rgb.green, 0, 255) * a, clampRange(rgb.blue, 0, 255) * a, A);
    }
}

namespace {

// -1 darkens to black, +1 lightens to white.
void applyLightness(float l, float& r, float& g, float& b)
{
    // Scales towards the end point, so nothing overshoots for l within -1..1: a channel of 200
    // becomes 100 at -0.5 and 227.5 at 0.5.
    if (l < 0) {
        r *= 1 + l;
        g *= 1 + l;
        b *= 1 + l;
    } else if (l > 0) {
        r += (255 - r) * l;
        g += (255 - g) * l;
        b += (255 - b) * l;
    }
}

// Adjusts one colour, already divided by alpha, in place. The two colorize types read slot 0 of
// each settings array and the hue shift reads slot 1; for any other type the colour stays as it
// is.
void AdjustHSLAllColor(const ColorAdjustParm& p, float& r, float& g, float& b, const float* hue, const float* sat,
                       const float* light)
{
    float H, S, L;
    RGBtoHSL255(r, g, b, H, S, L);
    H = clampRange(H, 0, 360);
    S = clampRange(S, 0, 1);
    L = clampRange(L, 0, 255);
    const int type = p.GetAdjustHueType();
    if (type == ColorAdjustParm::Colorize || type == ColorAdjustParm::ColorizeVivid) {
        // The saturation gain comes first, because the changed S is also used for the tint below.
        // A setting of -1 removes all saturation, and 1 doubles it up to the limit.
        if (sat[0] != 0) {
            S = clampRange(S * (sat[0] + 1), 0, 1);
            HSL255toRGB(H, S, L, r, g, b);
        }
        const float e = p.GetHueStrenght();
        if (e > 0) {
            const float hc = wrapHue(hue[0]);
            // The vivid type raises low saturation, so that greys take on the hue too.
            if (type == ColorAdjustParm::ColorizeVivid && S < 0.5f)
                S = 0.5f;
            float cr, cg, cb;
            HSL255toRGB(hc, S, L, cr, cg, cb);
            r = clampRange(r, 0, 255);
            g = clampRange(g, 0, 255);
            b = clampRange(b, 0, 255);
            // The tint has the pixel's own lightness, so e moves the colour towards the new hue
            // without aiming at another brightness.
            r = r + e * (cr - r);
            g = g + e * (cg - g);
            b = b + e * (cb - b);
        }
        applyLightness(light[0], r, g, b);
    } else if (type == ColorAdjustParm::HueShift) {
        // With neither hue nor saturation changed, the round trip through HSL is skipped and only
        // lightness is applied.
        if (hue[1] != 0 || sat[1] != 0) {
            const float h2 = wrapHue(H + hue[1]);
            const float s2 = clampRange(S * (sat[1] + 1), 0, 1);
            HSL255toRGB(h2, s2, L, r, g, b);
            r = clampRange(r, 0, 255);
            g = clampRange(g, 0, 255);
            b = clampRange(b, 0, 255);
        }
        applyLightness(light[1], r, g, b);
    }
}

// Weight of a hue in one of eight sectors: 1 on its plateau, falling linearly on both sides.
// Neighbours share their ramps, so the weights of a hue in 0..360 sum to 1: at 20 degrees, sectors
// 0 and 1 both give 0.5. Keep the shared limits equal when changing the table, or some hues will
// be adjusted too much or too little.
float sectorMembership(int i, float H)
{
    static const float t[8][4] = {{315, 345, 15, 25},   {15, 25, 35, 45},    {35, 45, 75, 105},   {75, 105, 135, 165},
                                  {135, 165, 195, 225}, {195, 225, 255, 265}, {255, 265, 275, 285}, {275, 285, 315, 345}};
    // Sector 0 runs through 0 degrees, so its limits aren't ascending and the comparisons below
    // can't handle it.
    if (i == 0) {
        if ((H >= 0 && H <= 15) || (H >= 345 && H <= 360))
            return 1;
        if (H > 15 && H <= 25)
            return (25 - H) / 10;
        if (H > 315 && H < 345)
            return (H - 315) / 30;
        return 0;
    }
    const float a = t[i][0], b = t[i][1], c = t[i][2], d = t[i][3];
    if (H < a || H > d)
        return 0;
    if (H < b)
        return (H - a) / (b - a);
    if (H <= c)
        return 1;
    return (d - H) / (d - c);
}

// Blends the settings of the sectors around the pixel's hue and applies them together. The
// original hue picks the weights, so a shift into another sector doesn't bring in that sector's
// settings.
void AdjustHSLByColor(float& r, float& g, float& b, const float* hue, const float* sat, const float* light)
{
    // Extremes of the original colour, which serve below as the end points for lightness.
    const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    float H, S, L;
    RGBtoHSL255(r, g, b, H, S, L);
    float dh = 0, ds = 0, P = 0, N = 0;
    for (int i = 0; i < 8; ++i) {
        const float m = sectorMembership(i, H);
        dh += m * hue[i];
        ds += m * sat[i];
        const float ml = m * light[i];
        // Brightening and darkening parts are summed separately, so that opposite settings of two
        // neighbouring sectors don't cancel out before they are applied.
        if (ml > 0)
            P += ml;
        else
            N += ml;
    }
    const float h2 = wrapHue(H + dh);
    const float s2 = clampRange((ds + 1) * S, 0, 1);
    float cr, cg, cb;
    HSL255toRGB(h2, s2, L, cr, cg, cb);
    if (P != 0 || N != 0) {
        // Darkening pulls the channels towards the original minimum, not black: 200 with a minimum
        // of 50 at N = -0.5 becomes 125. Brightening then works on that result and pulls towards
        // the original maximum. A grey pixel has equal extremes and so barely changes.
        if (N < 0) {
            cr = cr + (cr - mn) * N;
            cg = cg + (cg - mn) * N;
            cb = cb + (cb - mn) * N;
        }
        if (P > 0) {
            cr = cr + P * (mx - cr);
            cg = cg + P * (mx - cg);
            cb = cb + P * (mx - cb);
        }
    }
    r = cr;
    g = cg;
    b = cb;
}

}  // namespace

void ilColorAdjustImg::HSLAllColor(uint32_t* px, int width, int rows, const ColorAdjustParm& p, const uint32_t*)
{
    const int type = p.GetAdjustHueType();
    // Neutral settings return before the loop, so the pixels aren't rounded for nothing. Each type
    // is tested on the slot that it reads.
    if ((type == ColorAdjustParm::Colorize || type == ColorAdjustParm::ColorizeVivid) && p.GetHueStrenght() == 0 &&
        p.m_allColorSaturation[0] == 0 && p.m_allColorLightness[0] == 0)
        return;
    if (type == ColorAdjustParm::HueShift && p.m_allColorHue[1] == 0 && p.m_allColorSaturation[1] == 0 &&
        p.m_allColorLightness[1] == 0)
        return;
    const int64_t count = int64_t(width) * rows;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t w = px[i];
        const float A = float(w >> 24);
        if (A <= 0)
            continue;
        // The settings apply to the colour without its alpha; alpha is multiplied back in below
        // and stored unchanged.
        const float f = 255 / A;
        float r = float(w & 0xff) * f, g = float((w >> 8) & 0xff) * f, b = float((w >> 16) & 0xff) * f;
        AdjustHSLAllColor(p, r, g, b, p.m_allColorHue, p.m_allColorSaturation, p.m_allColorLightness);
        const float a = A * 0.003921569f;
        px[i] = packWord(clampRange(r * a, 0, 255), clampRange(g * a, 0, 255), clampRange(b * a, 0, 255), A);
    }
}

void ilColorAdjustImg::HSLByColor(uint32_t* px, int width, int rows, const ColorAdjustParm& p, const uint32_t*)
{
    bool any = false;
    // One nonzero setting in any of the eight sectors is enough to run the loop, even if no pixel
    // falls in that sector.
    for (int i = 0; i < 8; ++i)
        any |= p.m_byColorHue[i] != 0 || p.m_byColorSaturation[i] != 0 || p.m_byColorLightness[i] != 0;
    if (!any)
        return;
    const int64_t count = int64_t(width) * rows;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t w = px[i];
        const float A = float(w >> 24);
        if (A <= 0)
            continue;
        const float f = 255 / A;
        float r = float(w & 0xff) * f, g = float((w >> 8) & 0xff) * f, b = float((w >> 16) & 0xff) * f;
        AdjustHSLByColor(r, g, b, p.m_byColorHue, p.m_byColorSaturation, p.m_byColorLightness);
        const float a = A * 0.003921569f;
        // No clamp is needed here, since packWord limits each channel to a byte.
        px[i] = packWord(r * a, g * a, b * a, A);
    }
}
