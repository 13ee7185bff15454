/*
 * Checks hue shifts and colour replacement on images of a single pixel. The run helper stores one
 * word, applies the parameters and returns the resulting word; red is the lowest byte, so
 * 0xff0000ff is opaque red. Expected hues are worked out in degrees, while the range arrays hold
 * fractions of the full circle.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RasterEngine/ImageGraph/ColorAdjust.h"

namespace {

uint32_t run(uint32_t pixel, ColorAdjustParm& p)
{
    kr::TempReference<ilColorAdjustImg> im(new ilColorAdjustImg(ilSize(1, 1, 1, 4), ilTypeUChar, ilOrderInterleaved));
    *static_cast<uint32_t*>(im->getDataPtr()) = pixel;
    im->ColorAdjust(&p, nullptr);
    return *static_cast<const uint32_t*>(im->getDataPtr());
}

// Compares byte by byte, alpha included, because a difference of one in a high byte would look
// huge if whole words were compared.
void near(uint32_t want, uint32_t got, int tol = 1)
{
    for (int s = 0; s < 32; s += 8)
        EXPECT_NEAR(int((want >> s) & 0xff), int((got >> s) & 0xff), tol) << std::hex << want << " " << got;
}

}  // namespace

TEST(HSLAdjust, HueShiftAndSectors)
{
    ColorAdjustParm p;
    p.SetAdjustType(ColorAdjustParm::Group);
    const float h[2] = {0, 180}, s[2] = {0, 0}, l[2] = {0, 0};
    p.AccumulateAllColorParm(true, h, s, l);
    p.m_groupList.append(ColorAdjustParm::GroupHSLAllColor);
    near(0xffffff00u, run(0xff0000ffu, p));  // red -> cyan

    ColorAdjustParm q;
    q.SetAdjustType(ColorAdjustParm::HSLByColor);
    // The entry at index 0 belongs to the sector around red, so pure red takes the full 120
    // degrees.
    float hh[8] = {120, 0, 0, 0, 0, 0, 0, 0}, ss[8] = {}, ll[8] = {};
    q.AccumulateByColorParm(true, hh, ss, ll);
    near(0xff00ff00u, run(0xff0000ffu, q));  // red -> green
    // Hue 20: half in sector 0, half in sector 1 -> shifted by 60 to 80.
    RGB c;
    HSV in{20, 1, 255};
    HSVtoRGB(&in, &c);
    // The casts drop the fractions of the channels, which moves the hue a little; the 1.5 degree
    // tolerance below leaves room for that.
    const uint32_t px20 = 0xff000000u | (uint32_t(c.blue) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.red);
    const uint32_t out = run(px20, q);
    RGB o{float(out & 0xff), float((out >> 8) & 0xff), float((out >> 16) & 0xff)};
    HSV back;
    RGBtoHSV(&o, &back);
    EXPECT_NEAR(80, back.hue, 1.5);

    ColorAdjustParm none;
    none.SetAdjustType(ColorAdjustParm::HSLByColor);
    EXPECT_EQ(0xff123456u, run(0xff123456u, none));
}

TEST(ColorReplace, DisabledChannelsAndPreview)
{
    const float r4[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    ColorAdjustParm p;
    // The first flag asks for a crisp selection and the second for the preview. Hue, saturation
    // and the third channel then follow, with an enable flag, a source range and a target range
    // for each.
    p.SetColorReplaceParm(true, true, false, r4, r4, false, r4, r4, false, r4, r4);
    EXPECT_EQ(0u, run(0xff0000ffu, p));  // preview of nothing: transparent
    p.SetColorReplaceParm(true, false, false, r4, r4, false, r4, r4, false, r4, r4);
    EXPECT_EQ(0xff0000ffu, run(0xff0000ffu, p));

    // A hue range across 0: 342 .. 378 degrees; hue 5 is read as 365.
    const float wrapFrom[4] = {0.95f, 0.97f, 0.03f, 0.05f};
    const float to[4] = {0.45f, 0.47f, 0.53f, 0.55f};  // onto cyan
    const float all[4] = {0, 0, 1, 1};
    ColorAdjustParm w;
    w.SetColorReplaceParm(true, false, true, wrapFrom, to, false, all, all, false, all, all);
    RGB c;
    HSV in{5, 1, 255};
    HSVtoRGB(&in, &c);
    const uint32_t px5 = 0xff000000u | (uint32_t(c.blue) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.red);
    const uint32_t got = run(px5, w);
    EXPECT_NE(px5, got);
    RGB o{float(got & 0xff), float((got >> 8) & 0xff), float((got >> 16) & 0xff)};
    HSV back;
    RGBtoHSV(&o, &back);
    // Both plateaus are 0.06 x 360 = 21.6 degrees wide, so the offset carries over unchanged: the
    // target plateau starts at 0.47 x 360 = 169.2, and 169.2 + 15 = 184.2.
    EXPECT_NEAR(184.2, back.hue, 1.5);  // analysed hue 4.2 -> 364.2, 15 into the plateau
    // Outside the range: untouched; in preview: the unselected mark.
    EXPECT_EQ(0xff00ff00u, run(0xff00ff00u, w));
    w.SetColorReplaceParm(true, true, true, wrapFrom, to, false, all, all, false, all, all);
    EXPECT_EQ(0xff7d7dffu, run(0xff00ff00u, w));
    EXPECT_EQ(0xffffffffu, run(px5, w));  // selected with weight 1: (255, 255, 255)
}

TEST(ColorReplace, FuzzyLightnessSelectsGreysOnly)
{
    const float any[4] = {0, 0, 1, 1};
    // Grey 0x80 has a lightness of about 0.5, inside the plateau from 0.4 to 0.6, and is moved
    // towards the dark range. Pure red also has an HSL lightness of 0.5, so lightness by itself
    // would not tell the two apart.
    const float light[4] = {0.3f, 0.4f, 0.6f, 0.7f};
    const float dark[4] = {0.0f, 0.05f, 0.1f, 0.15f};
    ColorAdjustParm p;
    p.SetColorReplaceParm(false, false, false, any, any, false, any, any, true, light, dark);
    const uint32_t grey = run(0xff808080u, p);
    EXPECT_LT(grey & 0xff, 0x80u);  // selected, darkened
    EXPECT_EQ(0xff0000ffu, run(0xff0000ffu, p));  // saturated red: not selected
}

TEST(ColorReplace, ShiftTowardTheRangeCentreChangesNothing)
{
    const float hue[4] = {0.9f, 0.95f, 0.05f, 0.1f};  // centre 360 -> 0
    const float sat[4] = {0.5f, 0.9f, 1.1f, 1.2f};    // centre 1
    const float val[4] = {0.5f, 0.9f, 1.1f, 1.2f};    // centre 255
    ColorAdjustParm p;
    p.SetColorReplaceParm(true, false, true, hue, hue, true, sat, sat, true, val, val);
    // SetColorReplaceParm picks an adjust type itself, so the shift type must be set after it.
    p.SetAdjustType(ColorAdjustParm::ColorReplaceShift);
    const float red[3] = {1, 0, 0};
    p.SetFromToColor(red, red);
    EXPECT_EQ(0xff0000ffu, run(0xff0000ffu, p));
    // Red to blue is a hue shift from 0 to 240 degrees; saturation and value are equal for both
    // colours and add no shift.
    const float blue[3] = {0, 0, 1};
    p.SetFromToColor(red, blue);
    near(0xffff0000u, run(0xff0000ffu, p));  // red moved by the hue shift onto blue
}
