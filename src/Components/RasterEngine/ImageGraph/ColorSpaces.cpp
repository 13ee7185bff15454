/*
 * Stores the settings of a colour adjustment and converts colours between RGB and HSV, HSL, L*a*b*
 * and luminance. Reset puts the settings at their resting values; later calls add to or replace
 * parts of them, and several also select the adjustment type. The conversions come in forward and
 * inverse pairs that differ in scale and in how they mark grey, so a result should go back through
 * its own partner. RGBtoHSV and RGBtoHSL255 give a grey the last hue computed on the same thread,
 * which makes their results depend on call order; ResetRememberedHues clears that state.
 */
#include "RasterEngine/ImageGraph/ColorSpaces.h"

#include "RasterEngine/ImageGraph/ColorSpacesLumbrin.h"

#include <cmath>
#include <cstring>

#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace {

// Hues remembered for grey colours, one pair per thread.
thread_local float t_hsvHue = 0;
// Belongs to RGBtoHSL255 alone. RGBtoHSL keeps no memory and marks a grey with hue -1 instead.
thread_local float t_hslHue = 0;

// N is deduced from the destination array, so src must point to at least that many floats.
template <int N>
void copyN(float (&dst)[N], const float* src)
{
    for (int i = 0; i < N; ++i)
        dst[i] = src[i];
}

template <int N>
void fillN(float (&dst)[N], float v)
{
    for (int i = 0; i < N; ++i)
        dst[i] = v;
}

// The four values rise and lie evenly around 0.5. Reset gives them to all six from and to ranges.
void setRange(float (&r)[4])
{
    r[0] = 0.4f;
    r[1] = 0.45f;
    r[2] = 0.55f;
    r[3] = 0.6f;
}

}  // namespace

// Acts on the calling thread only. Without it, the first greys of a band would take a hue left by
// whatever that thread converted before.
void ResetRememberedHues()
{
    t_hsvHue = 0;
    t_hslHue = 0;
}

// ---------------------------------------------------------------- parameters

ColorAdjustParm::ColorAdjustParm() : m_color(0.f, 0.f, 0.f, 0.f) { Reset(NoAdjustment); }

ColorAdjustParm::~ColorAdjustParm() = default;

// The constructor relies on this to initialise the fields, which have no initialisers of their
// own, so a new field needs its resting value here too.
void ColorAdjustParm::Reset(AdjustType t)
{
    m_adjustType = t;
    m_adjustHueType = HueShift;
    m_hueStrength = 0.5f;
    m_dropOff = 0.5f;
    m_fromColor[0] = m_toColor[0] = 0.25f;
    m_fromColor[1] = m_toColor[1] = 0.5f;
    m_fromColor[2] = m_toColor[2] = 0.5f;
    m_groupList.clear();
    fillN(m_allColorHue, 180);
    fillN(m_allColorSaturation, 0);
    fillN(m_allColorLightness, 0);
    fillN(m_byColorHue, 0);
    fillN(m_byColorSaturation, 0);
    fillN(m_byColorLightness, 0);
    fillN(m_toneShift, 0);
    m_brightnessArg = 0;
    m_contrastArg = 0;
    // These four rest at 1 rather than 0 because the Accumulate calls add to them: brightness
    // amounts 0.2 and then 0.1 leave 1.3.
    fillN(m_brightness, 1);
    fillN(m_contrast, 1);
    fillN(m_saturation, 1);
    fillN(m_value, 1);
    fillN(m_dodge, 0);
    fillN(m_burn, 0);
    m_color = PaintColor(0.f, 0.f, 0.f, 0.f);
    m_color.Clamp();
    for (auto& row : m_colorBalance)
        fillN(row, 0);
    m_addHueToGray = false;
    setRange(m_hueFromRange);
    setRange(m_hueToRange);
    setRange(m_satFromRange);
    setRange(m_satToRange);
    setRange(m_lightFromRange);
    setRange(m_lightToRange);
    m_useHue = m_useSaturation = m_useLightness = true;
    m_crispSelection = true;
}

void ColorAdjustParm::SetFromToColor(const float from[3], const float to[3])
{
    copyN(m_fromColor, from);
    copyN(m_toColor, to);
}

// Replaces all eight entries of each array rather than adding to them, and leaves the adjustment
// type alone, so the caller selects that separately.
void ColorAdjustParm::AccumulateByColorParm(bool crisp, const float h[8], const float s[8], const float l[8])
{
    m_crispSelection = crisp;
    copyN(m_byColorHue, h);
    copyN(m_byColorSaturation, s);
    copyN(m_byColorLightness, l);
}

void ColorAdjustParm::AccumulateAllColorParm(bool crisp, const float h[2], const float s[2], const float l[2])
{
    // This flag is shared with the by-colour and colour replace settings; the last of these calls
    // decides it.
    m_crispSelection = crisp;
    copyN(m_allColorHue, h);
    copyN(m_allColorSaturation, s);
    copyN(m_allColorLightness, l);
}

void ColorAdjustParm::AccumulateHighligtMidtoneShadow(SelectionType, const float v[4]) { copyN(m_toneShift, v); }

namespace {

// Runs f on the index of one tone, or on 0, 1 and 2 for AllTones. Any other value runs nothing, so
// f can index the three-element arrays without a check.
template <class F>
void forTones(ColorAdjustParm::SelectionType t, F f)
{
    if (t == ColorAdjustParm::AllTones) {
        for (int i = 0; i < 3; ++i)
            f(i);
    } else if (t >= 0 && t < 3) {
        f(static_cast<int>(t));
    }
}

}  // namespace

void ColorAdjustParm::AccumulateBrightnessAndContrastParm(SelectionType t, float b, float c)
{
    // The type changes even if t selects no tone.
    m_adjustType = BrightnessContrast;
    forTones(t, [&](int i) {
        m_brightness[i] += b;
        m_contrast[i] += c;
    });
}

void ColorAdjustParm::SetBrightnessContrastParm(float b, float c)
{
    // The plain arguments are kept here only. AccumulateBrightnessAndContrastParm changes the
    // per-tone values and leaves these two as they were.
    m_brightnessArg = b;
    m_contrastArg = c;
    // Back to 1 first, so that repeated calls replace each other instead of adding up: b = 0.2
    // gives 1.2 for each tone however often it is set.
    fillN(m_brightness, 1);
    fillN(m_contrast, 1);
    AccumulateBrightnessAndContrastParm(AllTones, b, c);
}

void ColorAdjustParm::AccumulateSaturationAndValueParm(SelectionType t, float s, float v)
{
    m_adjustType = SaturationValue;
    forTones(t, [&](int i) {
        m_saturation[i] += s;
        m_value[i] += v;
    });
}

// Strength is assigned, not added, and tones outside the selection keep theirs, so the tones can
// be set one call at a time. The colour is a single field shared with SetBurnParm, and the last
// call wins.
void ColorAdjustParm::SetDodgeParm(SelectionType t, float strength, PaintColor color)
{
    m_adjustType = Dodge;
    m_color = color;
    forTones(t, [&](int i) { m_dodge[i] = strength; });
}

void ColorAdjustParm::SetBurnParm(SelectionType t, float strength, PaintColor color)
{
    m_adjustType = Burn;
    m_color = color;
    forTones(t, [&](int i) { m_burn[i] = strength; });
}

void ColorAdjustParm::AccumulateColorBalanceParm(SelectionType t, ColorIndex idx, float x)
{
    m_adjustType = ColorBalance;
    // The index must be checked before it is used as a column of the six-wide rows. The type has
    // already been changed by then.
    if (idx < 0 || idx > 5)
        return;
    forTones(t, [&](int row) {
        // Fading the whole row before adding x makes this a blend towards one colour. For x from 0
        // to 1 a row that sums to at most 1 stays so. From zeros, Red 0.5 and then Blue 0.5 give
        // Red 0.25 and Blue 0.5, so the order of calls matters.
        for (float& w : m_colorBalance[row])
            w *= (1 - x);
        m_colorBalance[row][idx] += x;
    });
}

void ColorAdjustParm::SetColorReplaceParm(bool crisp, bool preview, bool useHue, const float hueFrom[4],
                                          const float hueTo[4], bool useSat, const float satFrom[4],
                                          const float satTo[4], bool useLight, const float lightFrom[4],
                                          const float lightTo[4])
{
    m_adjustType = preview ? ColorReplacePreview : ColorReplace;
    m_useHue = useHue;
    m_useSaturation = useSat;
    m_useLightness = useLight;
    m_crispSelection = crisp;
    // The ranges are copied whatever the use flags say, so all six pointers must lead to four
    // floats even for a component that is switched off.
    copyN(m_hueFromRange, hueFrom);
    copyN(m_hueToRange, hueTo);
    copyN(m_satFromRange, satFrom);
    copyN(m_satToRange, satTo);
    copyN(m_lightFromRange, lightFrom);
    copyN(m_lightToRange, lightTo);
}

void ColorAdjustParm::GetRGB(ColorIndex i, RGB* out)
{
    // Rows follow the order of ColorIndex, and the values run to 255, not to 1 as RGBtoHSL and
    // RGBtoCIELAB expect.
    static const float table[6][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
    // A bad index or a null out returns with nothing written.
    if (i < 0 || i > 5 || !out)
        return;
    out->red = table[i][0];
    out->green = table[i][1];
    out->blue = table[i][2];
}

// ---------------------------------------------------------------- HSV

void RGBtoHSV(RGB* in, HSV* out)
{
    const float r = in->red, g = in->green, b = in->blue;
    const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    out->value = mx;
    // Black would divide by zero, so its saturation is set to 0.
    out->saturation = mx > 0 ? (mx - mn) / mx : 0;
    // A grey has no hue of its own and takes the last one computed on this thread. Leaving here
    // also keeps the spread c below from being zero.
    if (mx - mn == 0) {
        out->hue = t_hsvHue;
        return;
    }
    const float c = mx - mn;
    const float rc = (mx - r) / c, gc = (mx - g) / c, bc = (mx - b) / c;
    float h;
    // The largest and smallest channels pick the sixth of the circle, and the middle one gives the
    // position in it. For (1, 0.5, 0) red is largest and blue smallest, so h = 1 - 0.5 = 0.5,
    // which is 30 degrees.
    if (mx == r)
        h = mn == g ? 5 + bc : 1 - gc;
    else if (mx == g)
        h = mn == b ? 1 + rc : 3 - bc;
    else
        h = mn == r ? 3 + gc : 5 - rc;
    // Pure red takes the first branch with bc = 1 and reaches 6, the same angle as 0.
    if (h == 6)
        h = 0;
    h = h * 60;
    out->hue = h;
    t_hsvHue = h;
}

void HSVtoRGB(HSV* in, RGB* out)
{
    // Tested before the hue is used, so a grey may carry any hue.
    if (in->saturation == 0) {
        out->red = out->green = out->blue = in->value;
        return;
    }
    // Written back to the caller's struct, as is the saturation limit below. Without it 360 would
    // fall in sector 6, which has no case.
    if (in->hue == 360)
        in->hue = 0;
    const float h = in->hue * 0.016666668f;
    const int i = static_cast<int>(std::floor(h));
    const float f = h - float(i);
    if (in->saturation > 1)
        in->saturation = 1;
    const float V = in->value, S = in->saturation;
    // p is the smallest channel, q a falling one and t a rising one. Hue 30 with V = S = 1 gives f
    // = 0.5 and t = 0.5, hence (1, 0.5, 0).
    const float p = V * (1 - S), q = V * (1 - f * S), t = V * (1 - (1 - f) * S);
    switch (i) {
    case 0: *out = {V, t, p}; break;
    case 1: *out = {q, V, p}; break;
    case 2: *out = {p, V, t}; break;
    case 3: *out = {p, q, V}; break;
    case 4: *out = {t, p, V}; break;
    case 5: *out = {V, p, q}; break;
    // A hue below 0 or above 360 leaves out unchanged.
    default: break;
    }
}

// ---------------------------------------------------------------- HSL

void RGBtoHSL(RGB* in, HSL* out)
{
    const float r = in->red, g = in->green, b = in->blue;
    const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const float L = (mx + mn) * 0.5f;
    out->lightness = L;
    const float d = mx - mn;
    if (std::fabs(d) <= 1e-6f) {
        // HSLtoRGB recognises -1 as having no hue.
        out->hue = -1;
        out->saturation = 0;
        return;
    }
    // The 2 in the second form assumes channels from 0 to 1. Splitting at half lightness keeps
    // saturation within 0 to 1 for both dark and light colours.
    out->saturation = L < 0.500001f ? d / (mx + mn) : d / (2 - mx - mn);
    // The d / 2 parts cancel when two of these are subtracted, leaving a sixth of the channel
    // difference over d. For (1, 0.5, 0), db - dg = 0.6667 - 0.5833 = 0.0833, or 30 degrees.
    const float dr = ((mx - r) / 6 + d / 2) / d;
    const float dg = ((mx - g) / 6 + d / 2) / d;
    const float db = ((mx - b) / 6 + d / 2) / d;
    float H;
    if (std::fabs(r - mx) <= 1e-6f)
        H = db - dg;
    else if (std::fabs(g - mx) <= 1e-6f)
        H = 0.33333334f + dr - db;
    else
        H = 0.6666667f + dg - dr;
    if (H < 1e-6f)
        H += 1;
    // Must follow the step above: pure red has H = 0, is raised to 1 there and comes back to 0
    // here.
    if (H > 0.999999f)
        H -= 1;
    out->hue = H * 360;
}

namespace {

// Gives one channel at position t on the hue circle: it climbs from p to q over the first sixth,
// holds q until one half, falls back by two thirds and then stays at p. HSLtoRGB calls it a third
// of a turn apart for red, green and blue.
float hslChannel(float p, float q, float t)
{
    if (t < 1e-6f)
        t += 1;
    else if (t > 0.999999f)
        t -= 1;
    if (6 * t < 1.000001f)
        return p + (q - p) * 6 * t;
    if (2 * t < 1.000001f)
        return q;
    if (3 * t < 2.000001f)
        return p + (q - p) * (0.6666667f - t) * 6;
    return p;
}

}  // namespace

void HSLtoRGB(HSL* in, RGB* out)
{
    const float S = in->saturation, L = in->lightness;
    if (std::fabs(S) <= 1e-6f || std::fabs(in->hue + 1) <= 1e-6f) {
        out->red = out->green = out->blue = L;
        return;
    }
    const float q = L < 0.500001f ? L * (1 + S) : L + S - L * S;
    const float p = 2 * L - q;
    const float h = in->hue / 360;
    out->red = hslChannel(p, q, h + 0.33333334f);
    out->green = hslChannel(p, q, h);
    out->blue = hslChannel(p, q, h - 0.33333334f);
}

void RGBtoHSL_forLumbrin(const RGB* in, HSL* out)
{
    lumbrinRGBtoHSL(in, out);
}

void HSLtoRGB_forLumbrin(const HSL* in, RGB* out)
{
    lumbrinHSLtoRGB(in, out);
}

// ---------------------------------------------------------------- fixed point

void RGBtoHSL_fix(int r, int g, int b, int& h, int& s, int& l)
{
    // Channels are 0 to 255. The hue circle is 23040 units, 3840 for each 60 degrees; a saturation
    // of 16384 means 1; l is the sum of two channels, so it runs to 510.
    const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    l = mx + mn;
    if (mx == mn) {
        // The lowest int marks a grey, as no real hue can equal it.
        h = static_cast<int>(0x80000000u);
        s = 0;
        return;
    }
    const int C = mx - mn;
    // Adding 6 * C keeps the value positive when blue exceeds green, and the remainder removes the
    // extra turn. For (255, 128, 0), 1658 * 3840 / 255 = 24967, which leaves 1927.
    if (mx == r)
        h = ((6 * C + g - b) * 3840 / C) % 23040;
    else if (mx == g)
        h = (2 * C + b - r) * 3840 / C;
    else
        h = (4 * C + r - g) * 3840 / C;
    s = l <= 255 ? C * 16384 / l : C * 16384 / (510 - mx - mn);
}

namespace {

int fixChannel(int x, int m1, int m2)
{
    if (x < 0)
        x += 23040;
    else if (x > 23040)
        x -= 23040;
    // 120 is 3840 / 32, so x * d over one sixth of the circle adds up to 32 * (m2 - m1), matching
    // the 32 * m1 term. The shift by 20 then removes both the 32 and the 32768 scale.
    const int d = (m2 - m1) / 120;
    int v;
    if (x < 3840)
        v = static_cast<int>((int64_t(x) * d + int64_t(32) * m1) >> 20);
    else if (x < 11520)
        v = m2 >> 15;
    else if (x >= 15360)
        v = m1 >> 15;
    else
        v = static_cast<int>((int64_t(32) * m1 + int64_t(d) * (15360 - x)) >> 20);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

void HSLtoRGB_fix(int h, int s, int l, int& r, int& g, int& b)
{
    if (s == 0 || h == static_cast<int>(0x80000000u)) {
        // l is twice the channel value for a grey, so halving restores it exactly.
        r = g = b = l >> 1;
        return;
    }
    // m2 and m1 are the largest and smallest channels times 32768. With h = 1927, s = 16384 and l
    // = 255 they are 8355840 and 0, and the result is (255, 127, 0): the shifts drop fractions, so
    // a round trip can lose one.
    const int m2 = l <= 255 ? l * (s + 16384) : 16384 * l + 510 * s - s * l;
    const int m1 = 32768 * l - m2;
    r = fixChannel(h + 7680, m1, m2);
    g = fixChannel(h, m1, m2);
    b = fixChannel(h - 7680, m1, m2);
}

// ---------------------------------------------------------------- L*a*b*

void RGBtoCIELAB(RGB* in, CIELAB* out)
{
    // Channels are expected from 0 to 1 and are made linear with a plain 2.2 power.
    const float R = std::pow(in->red, 2.2f), G = std::pow(in->green, 2.2f), B = std::pow(in->blue, 2.2f);
    // Each row sums to 1, so white gives X = Y = Z = 1 and therefore L = 100 with a and b about 0.
    const float X = 0.4339499f * R + 0.3762098f * G + 0.1898403f * B;
    const float Y = 0.2126729f * R + 0.7151521f * G + 0.072175f * B;
    const float Z = 0.0177566f * R + 0.109468f * G + 0.8727754f * B;
    auto f = [](float t) { return t >= 0.008855f ? std::pow(t, 0.33333334f) : 7.787f * t + 0.13793103f; };
    out->L = 116 * f(Y) - 16;
    out->a = 500 * (f(X) - f(Y));
    out->b = 200 * (f(Y) - f(Z));
}

void CIELABtoRGB(CIELAB* in, RGB* out)
{
    const float fy = (in->L + 16) / 116;
    const float fx = fy + in->a / 500;
    const float fz = fy - in->b / 200;
    // The limit is the cube root of the one in RGBtoCIELAB, so both directions change formula at
    // the same point.
    auto inv = [](float t) { return t >= 0.20689199702644348f ? t * t * t : (t - 0.13793103f) / 7.787f; };
    const float X = inv(fx), Y = inv(fy), Z = inv(fz);
    const float e = 0.45454543828964233f;
    out->red = std::pow(3.0799544f * X - 1.5371385f * Y - 0.542816f * Z, e);
    out->green = std::pow(-0.9212582f * X + 1.8760108f * Y + 0.0452474f * Z, e);
    out->blue = std::pow(0.0528874f * X - 0.204026f * Y + 1.1511385f * Z, e);
}

// ---------------------------------------------------------------- kernels' HSL

void RGBtoHSL255(float r255, float g255, float b255, float& H, float& S, float& L)
{
    const float k = 0.003921569f;
    const float r = r255 * k, g = g255 * k, b = b255 * k;
    const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    float l = (mx + mn) * 0.5f;
    if (mx == mn) {
        S = 0;
        // Greys take this thread's last hue, which keeps neighbouring hues steady; only coloured
        // input updates it.
        H = t_hslHue;
    } else {
        const float c = mx - mn;
        S = l <= 0.5f ? c / (mx + mn) : c / (2 - mx - mn);
        float h;
        if (mx == r)
            h = (g - b) / c;
        else if (mx == g)
            h = (b - r) / c + 2;
        else
            h = (r - g) / c + 4;
        h = h * 0.16666667f;
        if (h < 0)
            h += 1;
        H = h * 360;
        t_hslHue = H;
    }
    // Only L goes back to the 255 scale. S stays within 0 to 1 and H is in degrees.
    L = l * 255;
}

void HSL255toRGB(float H, float S, float L, float& r, float& g, float& b)
{
    if (S == 0) {
        r = g = b = L;
        return;
    }
    const float l = L * 0.003921569f;
    const float q = l <= 0.5f ? l * (1 + S) : S + l - S * l;
    // Black stops here, before the division by q below.
    if (q <= 0) {
        r = g = b = 0;
        return;
    }
    const float p = 2 * l - q;
    const float h = (H * 0.0027777778f) * 6;
    const int i = static_cast<int>(h);
    const float f = h - float(i);
    // Works out to q - p, the spread between largest and smallest channel. For H = 30, S = 1, L =
    // 127.5, q is about 1, p about 0 and f about 0.5, giving roughly (255, 127.5, 0).
    const float k = q * ((q - p) / q);
    float R, G, B;
    switch (i) {
    case 0: R = q, G = p + k * f, B = p; break;
    case 1: R = q - k * f, G = q, B = p; break;
    case 2: R = p, G = q, B = p + k * f; break;
    case 3: R = p, G = q - k * f, B = q; break;
    case 4: R = p + k * f, G = p, B = q; break;
    case 5: R = q, G = p, B = q - k * f; break;
    // A sector outside 0 to 5 returns with r, g and b untouched.
    default: return;
    }
    r = R * 255;
    g = G * 255;
    b = B * 255;
}

// ---------------------------------------------------------------- luminance

void ConvertRGBAtoLuminance(const unsigned* pixels, unsigned char* out, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        // Opaque white needs its own case, because the sum below reaches only 76 + 149 + 28 = 253
        // for it.
        if (p == 0xffffffffu) {
            out[i] = 255;
            continue;
        }
        const uint32_t r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
        // The weights add up to 256, but each product is cut to a whole number before the sum. Red
        // is the lowest byte, and alpha has no effect here.
        out[i] = static_cast<unsigned char>(((r * 77) >> 8) + ((g * 150) >> 8) + ((b * 29) >> 8));
    }
}

kr::TempReference<ilZTMemoryImg> ConvertImagetoLuminance(kr::TempReference<ilZTMemoryImg> src)
{
    if (!src)
        return nullptr;
    // Checked before size, type and order are read. Every early return comes before the data
    // access begins, so no access is left open.
    if (src->resetCheck() != ilStatusOk)
        return nullptr;
    const int32_t chans = src->getCsize();
    // Only 8-bit pixels of one or four channels are read directly.
    if (src->getDataType() != ilTypeUChar || (chans != 4 && chans != 1) ||
        (chans == 4 && src->getOrder() != ilOrderInterleaved))
        return nullptr;
    const ilPixel& fill = src->getFill();
    uint8_t lum = 0;
    // The fill goes through the same conversion as a pixel, so both agree. Any other fill layout
    // gives a fill of 0.
    if (fill.nc() == 4 && fill.type() == ilTypeUChar) {
        uint32_t word;
        std::memcpy(&word, fill.elems(), 4);
        ConvertRGBAtoLuminance(&word, &lum, 1);
    }
    const ilTile b = src->getBounds();
    kr::TempReference<ilZTMemoryImg> out(
        new ilZTMemoryImg(ilSize(b.nx, b.ny, b.nz, 1), ilTypeUChar, ilOrderInterleaved, true));
    out->setFill(ilPixel(ilTypeUChar, 1, &lum));
    // Both images are held open while their raw pointers are in use and are released in reverse
    // order.
    out->accessDataPtrBegin();
    src->accessDataPtrBegin();
    const void* in = src->getDataPtr();
    uint8_t* dst = static_cast<uint8_t*>(out->getDataPtr());
    // Multiplied in 64 bits so that large sides cannot overflow; the limit below then makes the
    // cast to int valid.
    const int64_t n = int64_t(b.nx) * b.ny;
    if (in && dst && n > 0 && n <= 0x7fffffff) {
        if (chans == 4)
            ConvertRGBAtoLuminance(static_cast<const unsigned*>(in), dst, static_cast<int>(n));
        else
            std::memcpy(dst, in, static_cast<size_t>(n));
    }
    src->accessDataPtrEnd();
    out->accessDataPtrEnd();
    out->setTimeStamp();
    return out;
}
