/*
 * Converts colours between RGB and HSL, maps angles on an uneven colour wheel to hues and back,
 * names and recognises angle units, and searches nested argument groups for a value. The
 * RGB-to-HSL direction keeps state between calls: a grey has no hue of its own, so it reports the
 * last one computed for a colour. Both wheel functions first split off whole turns, then
 * interpolate linearly within one segment of a shared hue table, and finally add the turns back.
 */
#include "UICommands/UIFunctions.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "UICommands/Arguments.h"
#include "UICommands/Errors.h"

namespace krUI {

namespace {

// Hue of the last coloured RGB-to-HSL conversion; greys take it.
float g_lastHue = 0.0f;

const double kPi = 3.14159265358979323846;
const double kTwoPi = 2.0 * kPi;

// The colour wheel: point i at angle i * pi / 6 with these hues.
const int kWheelPoints = 13;
// The hues must keep rising strictly from 0 to 360: both directions search for the enclosing
// segment, and the way back divides by its width in hue.
const double kWheelHues[kWheelPoints] = {0, 23, 34, 47, 60, 78, 117, 191, 208, 235, 277, 323, 360};

double wheelAngle(int i)
{
    return static_cast<double>(i) * kPi / 6.0;
}

// Reduces x into [0, period] the way repeated whole turns would: below 0 it
// is raised into [0, period), above period lowered into (0, period]. Returns
// the number of turns taken off.
double reduceTurns(double& x, double period)
{
    // With a period of 360, -90 becomes 270 with -1 turn.
    if (x < 0.0) {
        double r = std::fmod(x, period);  // in (-period, 0]
        if (r < 0.0)
            r += period;
        // The quotient is whole except for rounding error, which nearbyint removes.
        const double turns = std::nearbyint((x - r) / period);
        x = r;
        return turns;
    }
    if (x > period) {
        double r = std::fmod(x, period);  // in [0, period)
        // An exact multiple above the period stays at the far end: 720 becomes 360 with 1 turn,
        // not 0 with 2.
        if (r == 0.0)
            r = period;
        const double turns = std::nearbyint((x - r) / period);
        x = r;
        return turns;
    }
    return 0.0;
}

}  // namespace

void getHSLFromRGB(float r, float g, float b, float& h, float& s, float& l)
{
    h = 0.0f;
    s = 0.0f;
    l = 0.0f;
    const float scale = 0.003921568859368563f;
    const float R = r * scale;
    const float G = g * scale;
    const float B = b * scale;
    float mx = R;
    if (G > mx)
        mx = G;
    if (B > mx)
        mx = B;
    float mn = R;
    if (G < mn)
        mn = G;
    if (B < mn)
        mn = B;
    const float L = 0.5f * (mx + mn);
    // Equal extremes would make d zero below, so greys leave before the divisions and without
    // touching g_lastHue.
    if (mx == mn) {
        s = 0.0f;
        h = g_lastHue;
        l = L * 100.0f;
        return;
    }
    const float d = mx - mn;
    const float S = (L <= 0.5f) ? d / (mx + mn) : d / (2.0f - mx - mn);
    float H;
    if (R == mx)
        H = (G - B) / d;
    else if (G == mx)
        H = (B - R) / d + 2.0f;
    else
        H = (R - G) / d + 4.0f;
    // H counts sixths of the circle, and red tones with more blue than green come out negative.
    // For (255, 0, 51) it is -0.2, then about -0.033, raised to 0.967, which gives a hue of 348.
    H = H * 0.1666666716337204f;
    if (H < 0.0f)
        H = H + 1.0f;
    H = H * 360.0f;
    g_lastHue = H;
    h = H;
    s = S * 100.0f;
    l = L * 100.0f;
}

void getRGBFromHSL(float h, float s, float l, float& r, float& g, float& b)
{
    r = 0.0f;
    g = 0.0f;
    b = 0.0f;
    if (!std::isfinite(h))
        throw ImplError();
    if (s == 0.0f) {
        r = g = b = (l / 100.0f) * 255.0f;
        return;
    }
    // Any hue names a point of the circle.
    float hue = std::fmod(h, 360.0f);
    if (hue < 0.0f)
        hue += 360.0f;
    // A tiny negative hue plus 360 can round to exactly 360, which is the same point as 0.
    if (hue >= 360.0f)
        hue = 0.0f;
    const float S = s / 100.0f;
    const float L = l / 100.0f;
    const float H = hue * 0.0027777778450399637f;
    const float mx = (L <= 0.5f) ? L * (1.0f + S) : L + S - L * S;
    // Black ends here with the zeros set above, which also protects the division by mx below. The
    // negated test catches NaN too.
    if (!(mx > 0.0f))
        return;
    const float mn = 2.0f * L - mx;
    const float x = H * 6.0f;
    int sector = static_cast<int>(x);
    if (sector > 5)
        sector = 5;  // a hue just below 360 that rounds up to a whole turn
    // When the sector was held at 5, f is 1 and down falls to mn, which is pure red, the same as
    // hue 0.
    const float f = x - static_cast<float>(sector);
    const float c = ((mx - mn) / mx) * mx;
    const float up = c * f + mn;
    const float down = mx - c * f;
    switch (sector) {
    case 0: r = mx; g = up; b = mn; break;
    case 1: r = down; g = mx; b = mn; break;
    case 2: r = mn; g = mx; b = up; break;
    case 3: r = mn; g = down; b = mx; break;
    case 4: r = up; g = mn; b = mx; break;
    default: r = mx; g = mn; b = down; break;
    }
    r *= 255.0f;
    g *= 255.0f;
    b *= 255.0f;
}

// An angle of pi/4 lies halfway between points 1 and 2, so it gives 28.5, midway between 23 and
// 34. For -pi/2 the reduced angle is 3*pi/2, hue 235, and the turn of -1 makes it -125.
double getHueFromAngle(double angle)
{
    if (!std::isfinite(angle))
        throw ImplError();
    const double turns = reduceTurns(angle, kTwoPi);
    for (int i = 0; i + 1 < kWheelPoints; ++i) {
        const double a0 = wheelAngle(i);
        const double a1 = wheelAngle(i + 1);
        if (a0 <= angle && angle < a1)
            return (angle - a0) * ((kWheelHues[i + 1] - kWheelHues[i]) / (kPi / 6.0)) + kWheelHues[i] +
                   360.0 * turns;
    }
    // A full turn: the end of the last segment.
    return 360.0 + 360.0 * turns;
}

double getAngleFromHue(double hue)
{
    if (!std::isfinite(hue))
        throw ImplError();
    const double turns = reduceTurns(hue, 360.0);
    for (int i = 0; i + 1 < kWheelPoints; ++i) {
        const double h0 = kWheelHues[i];
        const double h1 = kWheelHues[i + 1];
        if (h0 <= hue && hue < h1)
            return (hue - h0) * ((wheelAngle(i + 1) - wheelAngle(i)) / (h1 - h0)) + wheelAngle(i) +
                   kTwoPi * turns;
    }
    // No half-open segment contains exactly 360, so it ends here and maps to a full turn instead
    // of 0.
    return kTwoPi + kTwoPi * turns;
}

const char* enumName(AngleUnit unit, bool shortName)
{
    switch (unit) {
    case radian: return shortName ? "rad" : "radian";
    case degree: return shortName ? "deg" : "degree";
    }
    throw ImplError();
}

double angleUnitMagnitude(AngleUnit unit)
{
    return unit == radian ? 57.29577951308232 : 1.0;
}

// Any magnitude that is not within the tolerance of a radian counts as degree; nothing is
// rejected.
AngleUnit angleUnitFromMagnitude(double magnitude)
{
    return std::fabs(magnitude - 57.29577951308232) < krLinear::epsilonTol ? radian : degree;
}

// Searches depth first in list order and returns the first match. Null entries fail both tests and
// are skipped.
ArgumentItem* findArgumentOfValue(GroupOfArguments* group, Value* value)
{
    if (!group || !value)
        return nullptr;
    Arguments* list = group->getArguments();
    if (!list)
        return nullptr;
    for (int i = 0; i < list->getNumArguments(); ++i) {
        Argument* argument = list->getArgument(i);
        if (ArgumentItem* item = dynamic_cast<ArgumentItem*>(argument)) {
            if (item->getValue() == value)
                return item;
        } else if (GroupOfArguments* inner = argument ? argument->asGroupOfArguments() : nullptr) {
            if (ArgumentItem* found = findArgumentOfValue(inner, value))
                return found;
        }
    }
    return nullptr;
}

}  // namespace krUI
