// Packing planes into pixels and compositing layers; pixman's separable
// blend operators are the oracle of the blend modes on opaque pixels.
#include <gtest/gtest.h>
#include <pixman.h>

#include <array>
#include <random>

#include "AddIns/Illustration/LibPSD/LibPSD.h"

namespace lp = qdrx::libPSD;

namespace {

// Pins down how separate colour and transparency planes become packed pixels and how a layer is
// blended into an image. compositePixel shrinks a blend to a 1 x 1 layer on a 1 x 1 image, so most
// blend tests can state single colours, while the pixman comparison and the clipping test call
// compositeLayer directly on larger planes. compositeLayer changes the out planes in place, and
// the tests read their results from there. Tolerances of one or two levels leave room for
// different rounding.
struct CompositeOne {
    uint8_t r, g, b, a;
};

// Composites one layer pixel over one out pixel.
CompositeOne compositePixel(int32_t mode, CompositeOne layer, CompositeOne out, float opacity = 1.0f)
{
    uint8_t t = layer.a;
    // This vector carries the image's transparency in and the resulting one back. The out pixel is
    // a by-value copy, so the caller's pixel stays unchanged and can be reused.
    std::vector<uint8_t> outA = {out.a};
    lp::PSDRect rect{0, 0, 1, 1};
    EXPECT_TRUE(lp::compositeLayer(&layer.r, &layer.g, &layer.b, &t, opacity, rect, mode, 1, 1, &out.r,
                                   &out.g, &out.b, outA));
    out.a = outA[0];
    return out;
}

}   // namespace

TEST(PsdMerge, PremultiplyKeepsOpaqueColoursAndRounds)
{
    // The expected values are colour * transparency / 255, rounded: 128 * 128 / 255 is 64.25 and
    // gives 64, while 1 * 254 / 255 is 0.996 and must give 1, which truncation would turn into 0.
    const std::vector<std::array<uint8_t, 3>> cases = {
        // colour, transparency, premultiplied colour
        {255, 255, 255}, {128, 128, 64}, {100, 255, 100}, {255, 128, 128}, {1, 254, 1}, {200, 0, 0},
    };
    for (const auto& c : cases) {
        const uint8_t v = c[0], a = c[1];
        uint32_t px = 0;
        lp::mergeChannels(1, &v, &v, &v, &a, &px, true);
        // Multiplying by 0x010101 repeats a grey value in all three colour bytes, so 64 with
        // transparency 128 is expected as 0x80404040.
        EXPECT_EQ(px, uint32_t(a) << 24 | uint32_t(c[2]) * 0x010101u) << int(v) << "/" << int(a);
        lp::mergeChannels(1, &v, &v, &v, &a, &px, false);
        EXPECT_EQ(px, uint32_t(a) << 24 | uint32_t(v) * 0x010101u);
        // The low bytes are filled to show that they do not alter the result: 128 becomes 0x807F
        // and must still pack like the 8-bit value 128.
        const uint16_t v16 = uint16_t(v << 8 | 0x7F), a16 = uint16_t(a << 8 | 0x80);
        lp::mergeChannels16(1, &v16, &v16, &v16, &a16, &px, true);
        EXPECT_EQ(px, uint32_t(a) << 24 | uint32_t(c[2]) * 0x010101u);
    }
    // Three different values reveal the channel order: blue is the first argument and lands in the
    // lowest byte. A null transparency plane must give an opaque pixel.
    const uint8_t r = 1, g = 2, b = 3;
    uint32_t px = 0;
    lp::mergeChannels(1, &b, &g, &r, nullptr, &px, true);
    EXPECT_EQ(px, 0xFF010203u);
}

TEST(PsdComposite, NormalModeReplacesOrLeavesAlone)
{
    const CompositeOne out = {10, 20, 30, 255};
    const CompositeOne replaced = compositePixel(0, {200, 100, 50, 255}, out);
    EXPECT_EQ(replaced.r, 200);
    EXPECT_EQ(replaced.g, 100);
    EXPECT_EQ(replaced.b, 50);
    EXPECT_EQ(replaced.a, 255);
    const CompositeOne left = compositePixel(0, {200, 100, 50, 0}, out);
    EXPECT_EQ(left.r, 10);
    EXPECT_EQ(left.b, 30);
    // Over a fully transparent pixel the layer is copied.
    const CompositeOne copied = compositePixel(lp::PSDBlendMultiply, {200, 100, 50, 77}, {1, 2, 3, 0});
    // Multiplying by the hidden colour 1 would leave about 1, so 200 shows that the colour under a
    // fully transparent pixel takes no part.
    EXPECT_EQ(copied.r, 200);
    EXPECT_EQ(copied.a, 77);
    // Half opacity over opaque: half way.
    const CompositeOne half = compositePixel(0, {200, 200, 200, 255}, {0, 0, 0, 255}, 0.5f);
    EXPECT_NEAR(half.r, 100, 1);
}

TEST(PsdComposite, SeparableModesAgreeWithPixmanOnOpaquePixels)
{
    const std::vector<std::pair<int32_t, pixman_op_t>> modes = {
        {lp::PSDBlendMultiply, PIXMAN_OP_MULTIPLY},     {lp::PSDBlendDarken, PIXMAN_OP_DARKEN},
        {lp::PSDBlendDifference, PIXMAN_OP_DIFFERENCE}, {lp::PSDBlendExclusion, PIXMAN_OP_EXCLUSION},
        {lp::PSDBlendHardLight, PIXMAN_OP_HARD_LIGHT},  {lp::PSDBlendColorDodge, PIXMAN_OP_COLOR_DODGE},
        {lp::PSDBlendLighten, PIXMAN_OP_LIGHTEN},       {lp::PSDBlendScreen, PIXMAN_OP_SCREEN},
        {lp::PSDBlendColorBurn, PIXMAN_OP_COLOR_BURN},  {lp::PSDBlendOverlay, PIXMAN_OP_OVERLAY},
    };
    const int n = 4096;
    std::mt19937 rng(52);
    // Each vector holds three planes of n bytes one after another, so colour c of pixel i is at c
    // * n + i.
    std::vector<uint8_t> s(static_cast<size_t>(n) * 3), t(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n * 3; ++i) {
        // Extremes are where the formulas break.
        const int pick = int(rng() % 8);
        // Picks 0 and 1 force the layer value to an extreme, 2 and 3 the out value, and 4 to 7
        // leave both random. An extreme thus meets varied values on the other side.
        s[size_t(i)] = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(rng());
        t[size_t(i)] = pick == 2 ? 0 : pick == 3 ? 255 : uint8_t(rng());
    }
    for (const auto& [mode, op] : modes) {
        // Both images are rebuilt for each mode because pixman writes its result into dst.
        std::vector<uint32_t> src(static_cast<size_t>(n)), dst(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            src[size_t(i)] = 0xFF000000u | uint32_t(s[size_t(i)]) << 16 | uint32_t(s[size_t(n + i)]) << 8 | s[size_t(2 * n + i)];
            dst[size_t(i)] = 0xFF000000u | uint32_t(t[size_t(i)]) << 16 | uint32_t(t[size_t(n + i)]) << 8 | t[size_t(2 * n + i)];
        }
        pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, src.data(), n * 4);
        pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, 1, dst.data(), n * 4);
        pixman_image_composite32(op, si, nullptr, di, 0, 0, 0, 0, 0, 0, n, 1);
        // The pixman images only wrap the vectors' memory, so releasing them leaves the result in
        // dst readable.
        pixman_image_unref(si);
        pixman_image_unref(di);

        // A fresh copy per mode keeps t as the untouched backdrop for the next mode and for the
        // failure message.
        std::vector<uint8_t> out = t;
        std::vector<uint8_t> alpha(static_cast<size_t>(n), 255), outA;
        // The rectangle is given as top, left, bottom, right: one row high and n pixels wide. outA
        // is passed empty, and the comparison with opaque pixman pixels requires that to count as
        // an opaque image.
        lp::PSDRect rect{0, 0, 1, n};
        ASSERT_TRUE(lp::compositeLayer(s.data(), s.data() + n, s.data() + 2 * n, alpha.data(), 1.0f, rect, mode,
                                       n, 1, out.data(), out.data() + n, out.data() + 2 * n, outA));
        // Only the largest difference and its position are kept, giving one message per mode. The
        // position indexes s and t alike, so the message can show the input pair behind it.
        int worst = 0, at = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t p = dst[size_t(i)];
            const int ref[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(out[size_t(c * n + i)]) - ref[c]);
                if (d > worst) {
                    worst = d;
                    at = c * n + i;
                }
            }
        }
        EXPECT_LE(worst, 2) << "mode " << mode << " layer " << int(s[size_t(at)]) << " out "
                            << int(t[size_t(at)]);
    }
}

TEST(PsdComposite, ModesSaturateInsteadOfWrapping)
{
    // The raw formulas leave the byte range or come close to its ends here. Colour burn of 60 over
    // 10 gives 255 - 245 * 255 / 60, about -786, and has to stop at 0. Colour dodge of 128 over
    // 100 gives 100 * 255 / 127, about 200, where lightening would give 128.
    const CompositeOne white = {255, 255, 255, 255};
    EXPECT_GE(compositePixel(lp::PSDBlendMultiply, white, white).r, 254);
    // Exclusion of white over white is black, never a wrapped value.
    EXPECT_LE(compositePixel(lp::PSDBlendExclusion, white, white).r, 2);
    // Colour burn of a light layer over a dark pixel: 0, not below.
    EXPECT_EQ(compositePixel(lp::PSDBlendColorBurn, {60, 60, 60, 255}, {10, 10, 10, 255}).r, 0);
    // Colour dodge brightens by the dodge formula, not by lightening.
    EXPECT_NEAR(compositePixel(lp::PSDBlendColorDodge, {128, 128, 128, 255}, {100, 100, 100, 255}).r, 200, 1);
    // Overlay honours opacity: at 0.5 it is half way between out and blend.
    const CompositeOne full = compositePixel(lp::PSDBlendOverlay, {255, 255, 255, 255}, {200, 200, 200, 255});
    const CompositeOne half =
        compositePixel(lp::PSDBlendOverlay, {255, 255, 255, 255}, {200, 200, 200, 255}, 0.5f);
    // White overlaid on 200 gives 255 at full opacity, so half opacity should land near 227. The
    // second check fails if opacity is ignored.
    EXPECT_NEAR(half.r, (full.r + 200) / 2, 2);
    EXPECT_LT(half.r, full.r);
}

TEST(PsdComposite, HslConversionsAndHslModes)
{
    // The steps 15, 17 and 51 all divide 255, so each channel reaches both 0 and 255. That covers
    // black, white and the pure colours among 18 * 16 * 6 = 1728 round trips.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 51) {
                double h, s, l;
                lp::rgbToHsl(uint8_t(r), uint8_t(g), uint8_t(b), h, s, l);
                uint8_t r2, g2, b2;
                lp::hslToRgb(h, s, l, r2, g2, b2);
                EXPECT_NEAR(r2, r, 1);
                EXPECT_NEAR(g2, g, 1);
                EXPECT_NEAR(b2, b, 1);
            }
    double h, s, l;
    lp::rgbToHsl(0, 0, 255, h, s, l);
    // Hue is a fraction of a full turn, so blue at 240 degrees is 2/3.
    EXPECT_NEAR(h, 2.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_DOUBLE_EQ(l, 0.5);
    // Luminosity of a grey layer over red keeps the hue and takes the lightness.
    const CompositeOne lum = compositePixel(lp::PSDBlendLuminosity, {255, 255, 255, 255}, {255, 0, 0, 255});
    // Full lightness is white whatever the hue, so green has to rise from 0 to 255.
    EXPECT_EQ(lum.r, 255);
    EXPECT_EQ(lum.g, 255);
    const CompositeOne hue = compositePixel(lp::PSDBlendHue, {0, 0, 255, 255}, {255, 0, 0, 255});
    // The layer gives only its hue; saturation and lightness come from the red below, and together
    // they make pure blue.
    EXPECT_EQ(hue.b, 255);
    EXPECT_EQ(hue.r, 0);
}

TEST(PsdComposite, LayerOutsideTheImageIsClipped)
{
    // The layer is 4 x 4 and starts two pixels above and left of a 2 x 2 image, so only its lower
    // right quarter lands inside.
    std::vector<uint8_t> plane(16, 200), alpha(16, 255);
    std::vector<uint8_t> r(4, 1), g(4, 1), b(4, 1), outA;
    lp::PSDRect rect{-2, -2, 2, 2};
    ASSERT_TRUE(lp::compositeLayer(plane.data(), plane.data(), plane.data(), alpha.data(), 1.0f, rect, 0, 2, 2,
                                   r.data(), g.data(), b.data(), outA));
    // The empty transparency vector must come back with one entry per image pixel.
    EXPECT_EQ(outA.size(), 4u);
    EXPECT_EQ(r, (std::vector<uint8_t>{200, 200, 200, 200}));
    // Three entries are neither empty nor the four the image needs, so the call must be refused.
    std::vector<uint8_t> wrongSize(3, 255);
    EXPECT_FALSE(lp::compositeLayer(plane.data(), plane.data(), plane.data(), alpha.data(), 1.0f, rect, 0, 2, 2,
                                    r.data(), g.data(), b.data(), wrongSize));
}
