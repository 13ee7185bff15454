// Colour adjustment parameters and the colour-space conversions of the
// adjustments, the blend kernels and the illustration: HSV, two float HSL
// conventions, a fixed-point HSL, CIE L*a*b* and luminance.
//
// The hues remembered for grey colours are per thread; each colour
// adjustment band starts them afresh, so results never depend on how work
// is split between threads.
#pragma once

#include <cstdint>

#include "Base/Utility/Vector.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

// The scale depends on the function: RGBtoHSL and RGBtoCIELAB expect 0 to 1, while
// ColorAdjustParm::GetRGB fills in 0 to 255.
struct RGB {
    float red, green, blue;
};
// Hue is in degrees and saturation is a ratio. Value is the largest channel, so it keeps the scale
// of the RGB it came from.
struct HSV {
    float hue, saturation, value;
};
// Shared by two conventions that must not be mixed. RGBtoHSL takes lightness midway between the
// largest and smallest channels and scales saturation by it. RGBtoHSL_forLumbrin takes a weighted
// sum as lightness and the plain channel spread as saturation. Both use degrees for hue and -1 for
// a grey.
struct HSL {
    float hue, saturation, lightness;
};
struct CIELAB {
    float L, a, b;
};

// Holds the settings for all kinds of adjustment side by side, with m_adjustType telling which
// kind is selected. Changing the type does not clear the settings of the others; Reset does.
class PIXELFORGE_API ColorAdjustParm {
public:
    enum AdjustType {
        BrightnessContrast = 0,
        SaturationValue = 1,
        Dodge = 2,
        Burn = 3,
        ColorBalance = 4,
        ColorReplace = 5,
        ColorReplacePreview = 6,
        ColorReplaceShift = 7,
        Unassigned = 8,
        HSLByColor = 9,
        Group = 10,
        NoAdjustment = 11,
    };
    enum AdjustHueType { Colorize = 0, ColorizeVivid = 1, HueShift = 2 };
    // The first three values index the per-tone arrays and the rows of m_colorBalance, so AllTones
    // has to stay outside 0 to 2.
    enum SelectionType { Highlights = 0, Midtones = 1, Shadows = 2, AllTones = 3 };
    // Also the column in m_colorBalance and the row in the table of GetRGB; reordering the names
    // would change both meanings.
    enum ColorIndex : int { Red = 0, Yellow = 1, Green = 2, Cyan = 3, Blue = 4, Magenta = 5 };
    enum GroupID { GroupHSLAllColor = 0, GroupBrightnessContrast = 1, GroupHighlightMidtoneShadow = 2 };

    ColorAdjustParm();
    ColorAdjustParm(const ColorAdjustParm&) = default;
    ColorAdjustParm& operator=(const ColorAdjustParm&) = default;
    virtual ~ColorAdjustParm();

    AdjustType GetAdjustType() const { return m_adjustType; }
    // Changes the type alone. The brightness, saturation, dodge, burn, balance and replace calls
    // set it themselves, so a type set before one of them is lost.
    void SetAdjustType(AdjustType t) { m_adjustType = t; }
    AdjustHueType GetAdjustHueType() const { return m_adjustHueType; }
    void SetAdjustHueType(AdjustHueType t) { m_adjustHueType = t; }
    float GetHueStrenght() const { return m_hueStrength; }
    void SetHueStrenght(float v) { m_hueStrength = v; }
    float GetDropOff() const { return m_dropOff; }
    void SetDropOff(float v) { m_dropOff = v; }
    void SetFromToColor(const float from[3], const float to[3]);
    void AccumulateByColorParm(bool crisp, const float h[8], const float s[8], const float l[8]);
    void AccumulateAllColorParm(bool crisp, const float h[2], const float s[2], const float l[2]);
    void AccumulateHighligtMidtoneShadow(SelectionType, const float v[4]);
    void AccumulateBrightnessAndContrastParm(SelectionType t, float b, float c);
    void SetBrightnessContrastParm(float b, float c);
    void AccumulateSaturationAndValueParm(SelectionType t, float s, float v);
    void SetDodgeParm(SelectionType t, float strength, PaintColor color);
    void SetBurnParm(SelectionType t, float strength, PaintColor color);
    void AccumulateColorBalanceParm(SelectionType t, ColorIndex i, float x);
    void SetColorBalanceAddHueToGray(bool on) { m_addHueToGray = on; }
    // The preview flag is not stored by itself; it selects ColorReplacePreview instead of
    // ColorReplace as the type.
    void SetColorReplaceParm(bool crisp, bool preview, bool useHue, const float hueFrom[4], const float hueTo[4],
                             bool useSat, const float satFrom[4], const float satTo[4], bool useLight,
                             const float lightFrom[4], const float lightTo[4]);
    void Reset(AdjustType t);
    static void GetRGB(ColorIndex i, RGB* out);

    AdjustType m_adjustType;
    AdjustHueType m_adjustHueType;
    float m_hueStrength;
    float m_dropOff;
    float m_fromColor[3];
    float m_toColor[3];
    kr::vector<GroupID> m_groupList;
    float m_allColorHue[2];
    float m_allColorSaturation[2];
    float m_allColorLightness[2];
    float m_byColorHue[8];
    float m_byColorSaturation[8];
    float m_byColorLightness[8];
    float m_toneShift[4];
    // The arguments of the last SetBrightnessContrastParm call, before the resting 1 is added to
    // form the per-tone values.
    float m_brightnessArg;
    float m_contrastArg;
    float m_brightness[3];
    float m_contrast[3];
    float m_saturation[3];
    float m_value[3];
    float m_dodge[3];
    float m_burn[3];
    PaintColor m_color;
    // One row for each tone and one column for each ColorIndex.
    float m_colorBalance[3][6];
    bool m_addHueToGray;
    float m_hueFromRange[4], m_hueToRange[4];
    float m_satFromRange[4], m_satToRange[4];
    float m_lightFromRange[4], m_lightToRange[4];
    bool m_useHue, m_useSaturation, m_useLightness;
    // One flag for the by-colour, all-colour and colour replace settings.
    bool m_crispSelection;
};

// Needs no fixed channel range, but the hue given for a grey depends on earlier calls on the
// thread.
PIXELFORGE_API void RGBtoHSV(RGB* in, HSV* out);
// May change its input: hue 360 becomes 0 and a saturation above 1 becomes 1.
PIXELFORGE_API void HSVtoRGB(HSV* in, RGB* out);
PIXELFORGE_API void RGBtoHSL(RGB* in, HSL* out);
PIXELFORGE_API void HSLtoRGB(HSL* in, RGB* out);
PIXELFORGE_API void RGBtoHSL_forLumbrin(const RGB* in, HSL* out);
PIXELFORGE_API void HSLtoRGB_forLumbrin(const HSL* in, RGB* out);
// Integer version: h has 23040 units to the circle, s is 16384 at full saturation, and l is 0 to
// 510. A grey has s = 0 and the lowest int as h.
PIXELFORGE_API void RGBtoHSL_fix(int r, int g, int b, int& h, int& s, int& l);
PIXELFORGE_API void HSLtoRGB_fix(int h, int s, int l, int& r, int& g, int& b);
PIXELFORGE_API void RGBtoCIELAB(RGB* in, CIELAB* out);
PIXELFORGE_API void CIELABtoRGB(CIELAB* in, RGB* out);
// Reads count packed pixels with red in the lowest byte and writes one byte for each.
PIXELFORGE_API void ConvertRGBAtoLuminance(const unsigned* pixels, unsigned char* out, int count);
class ilZTMemoryImg;
// A one-channel luminance image of a four-channel 8-bit paint image (a
// one-channel 8-bit image is copied); empty for other layouts.
PIXELFORGE_API kr::TempReference<ilZTMemoryImg> ConvertImagetoLuminance(kr::TempReference<ilZTMemoryImg> src);
// The 0..255 HSL of the adjustment kernels.
PIXELFORGE_API void RGBtoHSL255(float r, float g, float b, float& h, float& s, float& l);
// Takes H in degrees, S from 0 to 1 and L from 0 to 255. With S = 0 all channels equal L and H is
// ignored.
PIXELFORGE_API void HSL255toRGB(float h, float s, float l, float& r, float& g, float& b);
// Both remembered hues of the calling thread back to 0 (a band's start).
PIXELFORGE_API void ResetRememberedHues();
