/*
 * Tests the conversions between RGB and HSV, HSL, a luma-based HSL, CIELAB and luminance, then the
 * setters of ColorAdjustParm. Known colours pin down the edge cases, and random colours from fixed
 * seeds go forth and back within a tolerance. Some conversions give grey the last hue seen on the
 * same thread, so tests that rely on this reset that state first and the order of their calls
 * matters. The plain HSV and HSL pairs are also compared with Python's colorsys module.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "RasterEngine/ImageGraph/ColorSpaces.h"

TEST(ColorSpaces, HsvEdgesAndRememberedHue)
{
    // Hues left by tests that ran earlier on this thread would otherwise be able to reach the
    // results below.
    ResetRememberedHues();
    RGB red{255, 0, 0};
    HSV h;
    RGBtoHSV(&red, &h);
    EXPECT_EQ(0, h.hue);
    EXPECT_EQ(1, h.saturation);
    EXPECT_EQ(255, h.value);
    RGB blue{0, 0, 1};
    RGBtoHSV(&blue, &h);
    EXPECT_EQ(240, h.hue);
    RGB black{0, 0, 0};
    RGBtoHSV(&black, &h);
    EXPECT_EQ(240, h.hue);  // the last non-grey hue of this thread
    EXPECT_EQ(0, h.saturation);
    float other = -1;
    // The new thread starts with hue 0 although this one remembers 240. The join completes before
    // other is read, so the variable needs no lock.
    std::thread([&] {
        HSV t;
        RGB k{0, 0, 0};
        RGBtoHSV(&k, &t);
        other = t.hue;
    }).join();
    EXPECT_EQ(0, other);  // another thread has its own

    // HSVtoRGB also corrects its input through the pointer: hue 360 becomes 0 and saturation 1.5
    // becomes 1. Callers that need the original values must keep a copy.
    HSV in{360, 1.5f, 1};
    RGB out{9, 9, 9};
    HSVtoRGB(&in, &out);
    EXPECT_EQ(0, in.hue);
    EXPECT_EQ(1, in.saturation);
    EXPECT_EQ(1, out.red);
    EXPECT_EQ(0, out.green);
    // A hue beyond 360 is not wrapped round. The output is left unwritten, so it keeps whatever
    // the caller had put there.
    HSV far{400, 1, 1};
    RGB untouched{9, 9, 9};
    HSVtoRGB(&far, &untouched);
    EXPECT_EQ(9, untouched.red);
}

TEST(ColorSpaces, HslPairsAndFixedPoint)
{
    RGB grey{0.5f, 0.5f, 0.5f};
    HSL h;
    RGBtoHSL(&grey, &h);
    // This pair marks grey with hue -1 instead of using a remembered hue, and HSLtoRGB has to
    // accept that mark.
    EXPECT_EQ(-1, h.hue);
    EXPECT_EQ(0, h.saturation);
    EXPECT_EQ(0.5f, h.lightness);
    RGB back;
    HSLtoRGB(&h, &back);
    EXPECT_EQ(0.5f, back.red);

    int hh, s, l;
    RGBtoHSL_fix(255, 0, 0, hh, s, l);
    EXPECT_EQ(0, hh);
    // Full saturation is 16384 in the fixed-point form. Lightness is the sum of the largest and
    // smallest channel, here 255 + 0, which is twice the usual HSL lightness.
    EXPECT_EQ(16384, s);
    EXPECT_EQ(255, l);
    int r, g, b;
    // With saturation 0 the channels are half the lightness, so 200 gives 100.
    HSLtoRGB_fix(hh, 0, 200, r, g, b);
    EXPECT_EQ(100, r);
    EXPECT_EQ(100, b);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> c(0, 255);
    for (int i = 0; i < 500; ++i) {
        const int R = c(rng), G = c(rng), B = c(rng);
        RGBtoHSL_fix(R, G, B, hh, s, l);
        HSLtoRGB_fix(hh, s, l, r, g, b);
        EXPECT_NEAR(R, r, 2);
        EXPECT_NEAR(G, g, 2);
        EXPECT_NEAR(B, b, 2);
    }
}

TEST(ColorSpaces, LumaPairKeepsLumaAndClipsChroma)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < 500; ++i) {
        RGB c{u(rng), u(rng), u(rng)};
        HSL h;
        RGBtoHSL_forLumbrin(&c, &h);
        h.saturation *= 3;  // beyond what the luma allows
        RGB o;
        HSLtoRGB_forLumbrin(&h, &o);
        // In this pair the lightness is the luma itself. Excess saturation must be cut back
        // without disturbing it, so clamping the channels one by one would not pass.
        const float luma = 0.299f * o.red + 0.587f * o.green + 0.114f * o.blue;
        EXPECT_NEAR(h.lightness, luma, 2e-6);
        for (float v : {o.red, o.green, o.blue}) {
            EXPECT_GE(v, -1e-6f);
            EXPECT_LE(v, 1 + 1e-6f);
        }
    }
    RGB red{1, 0, 0};
    HSL h;
    RGBtoHSL_forLumbrin(&red, &h);
    // Pure red has a luma of 0.299 x 1, and its saturation is already the full 1 for that luma.
    EXPECT_EQ(0.299f, h.lightness);
    EXPECT_EQ(1, h.saturation);
    EXPECT_EQ(0, h.hue);
    RGB o;
    HSLtoRGB_forLumbrin(&h, &o);
    EXPECT_FLOAT_EQ(1, o.red);
    EXPECT_FLOAT_EQ(0, o.green);
}

TEST(ColorSpaces, LabRoundTripAndLuminance)
{
    RGB c{0.2f, 0.6f, 0.9f}, back;
    CIELAB lab;
    RGBtoCIELAB(&c, &lab);
    CIELABtoRGB(&lab, &back);
    EXPECT_NEAR(c.red, back.red, 1e-3);
    EXPECT_NEAR(c.green, back.green, 1e-3);
    EXPECT_NEAR(c.blue, back.blue, 1e-3);
    RGB white{1, 1, 1};
    RGBtoCIELAB(&white, &lab);
    EXPECT_NEAR(100, lab.L, 0.01);

    // Red is the lowest byte of these words. Alpha takes part in the result: white gives 255 when
    // opaque but 253 when alpha is 0.
    const unsigned px[5] = {0xffffffffu, 0x00ffffffu, 0xff0000ffu, 0xff00ff00u, 0xffff0000u};
    unsigned char out[5];
    ConvertRGBAtoLuminance(px, out, 5);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(253, out[1]);
    EXPECT_EQ(76, out[2]);
    EXPECT_EQ(149, out[3]);
    EXPECT_EQ(28, out[4]);
    unsigned char keep = 7;
    // A count of zero must not write to the output.
    ConvertRGBAtoLuminance(px, &keep, 0);
    EXPECT_EQ(7, keep);
}

TEST(ColorSpaces, KernelHslRoundTrip)
{
    ResetRememberedHues();
    float h, s, l, r, g, b;
    RGBtoHSL255(0, 0, 255, h, s, l);
    EXPECT_EQ(240, h);
    HSL255toRGB(h, s, l, r, g, b);
    EXPECT_NEAR(255, b, 1e-3);
    RGBtoHSL255(80, 80, 80, h, s, l);
    // Unlike RGBtoHSL, which returns -1 for grey, this conversion repeats the 240 left by the blue
    // pixel above.
    EXPECT_EQ(240, h);  // remembered
    EXPECT_EQ(0, s);
}

TEST(ColorSpaces, PlainPairsMatchColorsys)
{
    if (std::system("/usr/bin/python3 -c 'import colorsys' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is missing";
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<RGB> colours;
    std::ostringstream arg;
    while (colours.size() < 200) {
        RGB c{u(rng), u(rng), u(rng)};
        const float mx = std::max(c.red, std::max(c.green, c.blue));
        const float mn = std::min(c.red, std::min(c.green, c.blue));
        if (mx - mn < 0.01f)
            continue;  // grey colours have no hue to compare
        colours.push_back(c);
        char buf[64];
        // Nine significant digits are enough to restore a float exactly, so Python starts from the
        // same colour.
        std::snprintf(buf, sizeof buf, "%.9g,%.9g,%.9g;", c.red, c.green, c.blue);
        arg << buf;
    }
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/colorsysXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // colorsys returns hues from 0 to 1, hence the factor 360. Its HLS order has lightness before
    // saturation, and the print swaps them to suit the reads below.
    const char* script =
        "import sys,colorsys\n"
        "for t in sys.argv[1].strip(';').split(';'):\n"
        "  r,g,b=[float(x) for x in t.split(',')]\n"
        "  h,s,v=colorsys.rgb_to_hsv(r,g,b); H,L,S=colorsys.rgb_to_hls(r,g,b)\n"
        "  print('%.9g %.9g %.9g %.9g %.9g %.9g'%(h*360,s,v,H*360,S,L))\n";
    // The stream takes over the descriptor. Closing it flushes the script to disk, which has to
    // happen before Python opens the file.
    FILE* f = fdopen(fd, "w");
    std::fputs(script, f);
    std::fclose(f);
    // The quotes keep the shell from treating the semicolons between colours as command
    // separators.
    FILE* p = popen(("/usr/bin/python3 " + std::string(path) + " '" + arg.str() + "'").c_str(), "r");
    ASSERT_NE(nullptr, p);
    for (RGB c : colours) {
        double hv, sv, vv, hl, sl, ll;
        // Python prints one line per colour in the order given, so reading in step with the loop
        // keeps the pairs matched.
        ASSERT_EQ(6, std::fscanf(p, "%lf %lf %lf %lf %lf %lf", &hv, &sv, &vv, &hl, &sl, &ll));
        HSV a;
        RGB c1 = c;
        RGBtoHSV(&c1, &a);
        EXPECT_NEAR(hv, a.hue, 1e-3);
        EXPECT_NEAR(sv, a.saturation, 1e-5);
        EXPECT_NEAR(vv, a.value, 1e-6);
        HSL b;
        RGB c2 = c;
        RGBtoHSL(&c2, &b);
        EXPECT_NEAR(hl, b.hue, 1e-3);
        EXPECT_NEAR(sl, b.saturation, 1e-5);
        EXPECT_NEAR(ll, b.lightness, 1e-6);
        RGB back;
        HSLtoRGB(&b, &back);
        EXPECT_NEAR(c.red, back.red, 1e-5);
        EXPECT_NEAR(c.blue, back.blue, 1e-5);
    }
    pclose(p);
    std::remove(path);
}

TEST(ColorAdjustParm, SettersAccumulateOrOverwrite)
{
    ColorAdjustParm p;
    EXPECT_EQ(ColorAdjustParm::NoAdjustment, p.GetAdjustType());
    EXPECT_EQ(ColorAdjustParm::HueShift, p.GetAdjustHueType());
    EXPECT_EQ(0.4f, p.m_hueFromRange[0]);
    p.AccumulateColorBalanceParm(ColorAdjustParm::AllTones, ColorAdjustParm::Red, 1);
    // AllTones writes to all three tone rows, and the other five colours of a row stay 0.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(i == 0 ? 1.f : 0.f, p.m_colorBalance[row][i]);
    ColorAdjustParm q;
    q.AccumulateColorBalanceParm(ColorAdjustParm::Midtones, ColorAdjustParm::Green, 0.5f);
    q.AccumulateColorBalanceParm(ColorAdjustParm::Midtones, ColorAdjustParm::Blue, 0.5f);
    // Adding Blue with 0.5 also shrinks the earlier entry of that row: Green drops from 0.5 to
    // 0.25. The order of accumulating calls therefore matters.
    EXPECT_EQ(0.25f, q.m_colorBalance[1][ColorAdjustParm::Green]);
    EXPECT_EQ(0.5f, q.m_colorBalance[1][ColorAdjustParm::Blue]);
    EXPECT_EQ(0.f, q.m_colorBalance[0][ColorAdjustParm::Blue]);
    EXPECT_EQ(ColorAdjustParm::ColorBalance, q.GetAdjustType());

    q.AccumulateBrightnessAndContrastParm(ColorAdjustParm::Shadows, 3, 3);
    // The setter replaces the accumulated shadow values in all three rows. It stores factors
    // around 1: 1 + 0.2 = 1.2 and 1 - 0.1 = 0.9.
    q.SetBrightnessContrastParm(0.2f, -0.1f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(1.2f, q.m_brightness[i]);
        EXPECT_FLOAT_EQ(0.9f, q.m_contrast[i]);
    }
    q.SetDodgeParm(ColorAdjustParm::Highlights, 0.3f, PaintColor(1.f, 0.f, 0.f, 1.f));
    EXPECT_EQ(ColorAdjustParm::Dodge, q.GetAdjustType());
    EXPECT_EQ(0.3f, q.m_dodge[0]);
    EXPECT_EQ(0.f, q.m_dodge[1]);
    ColorAdjustParm copy(q);
    EXPECT_TRUE(copy.m_color == PaintColor(1.f, 0.f, 0.f, 1.f));
    RGB rgb{1, 2, 3};
    ColorAdjustParm::GetRGB(ColorAdjustParm::Cyan, &rgb);
    EXPECT_EQ(0, rgb.red);
    EXPECT_EQ(255, rgb.blue);
    ColorAdjustParm::GetRGB(static_cast<ColorAdjustParm::ColorIndex>(9), &rgb);
    EXPECT_EQ(255, rgb.blue);
    const float r4[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    q.SetColorReplaceParm(false, true, true, r4, r4, false, r4, r4, true, r4, r4);
    // The preview flag decides the type here even though the crisp flag is false.
    EXPECT_EQ(ColorAdjustParm::ColorReplacePreview, q.GetAdjustType());
    EXPECT_FALSE(q.m_useSaturation);
    EXPECT_FALSE(q.m_crispSelection);
}
