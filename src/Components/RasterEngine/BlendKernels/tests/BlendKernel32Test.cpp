#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BlendKernels/BlendState.h"

#if defined(KR_HAVE_PIXMAN)
#include <pixman.h>
#endif

using BS = BlendState;

namespace {

// Runs the kernel over one row of pixels with the given pair.
std::vector<uint32_t> kernelRow(BS& st, int sf, int df, std::vector<uint32_t> dst,
                                const std::vector<uint32_t>& src, uint32_t wm = 0xFFFFFFFFu,
                                const uint8_t* mask = nullptr, bool constant = false)
{
    st.blend_func(sf, df);
    const int n = static_cast<int>(dst.size());
    st.blend_it_(0, 0, n, 1, dst.data(), n, wm, src.data(), constant ? 0 : n, 0, 0, mask, n, 0, 0);
    return dst;
}

uint32_t kernelOne(int sf, int df, uint32_t dst, uint32_t src, uint32_t ditherCount = 0,
                   bool constant = false)
{
    BS st;
    st.dither_count_ = ditherCount;
    return kernelRow(st, sf, df, {dst}, {src}, 0xFFFFFFFFu, nullptr, constant)[0];
}

// Valid premultiplied pixels covering the corners of the range.
std::vector<uint32_t> kernelPixelSet()
{
    std::vector<uint32_t> px = {0,           0xFF000000u, 0xFFFFFFFFu, 0x01000000u, 0x01010101u, 0x80402010u,
                                0x80808080u, 0xFF804020u, 0xC0C00000u, 0x7F7F7F7Fu, 0xFE00FE01u, 0x40102030u};
    uint32_t seed = 12345;
    for (int i = 0; i < 52; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t a = (seed >> 16) & 0xFFu;
        uint32_t p = a << 24;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            p |= (a ? ((seed >> 16) % (a + 1)) : 0) << (8 * k);
        }
        px.push_back(p);
    }
    return px;
}

} // namespace

TEST(BlendKernel32, WeightedPairs)
{
    EXPECT_EQ(0xFFFFFFFFu, kernelOne(1, 1, 0xC8C8C8C8u, 0x64646464u)) << "saturating add";
    EXPECT_EQ(0xC7C7C7C7u, kernelOne(0, 6, 0xC8C8C8C8u, 0xFF000000u))
        << "per pixel alpha 255 scales by 255/256";
    EXPECT_EQ(0xC8C8C8C8u, kernelOne(0, 6, 0xC8C8C8C8u, 0xFF000000u, 0, true))
        << "constant alpha 255 returns";
    EXPECT_EQ(0xFF00407Fu, kernelOne(0, 3, 0xFFFFBF80u, 0)) << "inverted colour, alpha kept";
    EXPECT_EQ(0x00123456u, kernelOne(0, 3, 0x00123456u, 0)) << "alpha 0 untouched";
    EXPECT_EQ(0u, kernelOne(2, 0, 0xFFFFFFFFu, 0xFFFFFFFFu)) << "no terms store 0";
    EXPECT_EQ(0u, kernelOne(9, 6, 0xFFFFFFFFu, 0x00FFFFFFu)) << "source alpha 0 clears";
    EXPECT_EQ(0x80808080u, kernelOne(1, 7, 0x80808080u, 0x00000000u)) << "transparent source skipped";
    EXPECT_EQ(0u, kernelOne(0, 0, 0x01010101u, 0xFFFFFFFFu));
}

TEST(BlendKernel32, CoverageBlendOfEqualPixelsAndTheDitherFlag)
{
    BS st;
    st.dither_count_ = 5;
    const auto out = kernelRow(st, 6, 7, {0x80604020u}, {0x80604020u});
    EXPECT_EQ(0x80604020u, out[0]);
    EXPECT_TRUE(st.dither_used_);
    BS other;
    kernelRow(other, 1, 7, {0x80604020u}, {0x80604020u});
    EXPECT_FALSE(other.dither_used_);
}

TEST(BlendKernel32, ConstantSourceWithMaskReadsOnlyTheFirstByte)
{
    BS st;
    const uint8_t mask[3] = {255, 0, 0};
    auto out = kernelRow(st, 1, 7, {0xFFFFFFFFu, 0x80808080u, 0x10101010u}, {0}, 0xFFFFFFFFu, mask, true);
    for (uint32_t v : out)
        EXPECT_EQ(0u, v);
    const uint8_t none[3] = {0, 255, 255};
    out = kernelRow(st, 1, 7, {0xFFFFFFFFu, 0x80808080u, 0x10101010u}, {0}, 0xFFFFFFFFu, none, true);
    EXPECT_EQ(0xFFFFFFFFu, out[0]);
    EXPECT_EQ(0x10101010u, out[2]);
}

TEST(BlendKernel32, CompositeModeExamples)
{
    const uint32_t r32 = 1; // dither value 128, blend lane 32
    EXPECT_EQ(0xFFA0A0A0u, kernelOne(0, BS::BlendScreen, 0xFF404040u, 0xFF808080u, r32));
    EXPECT_EQ(0xFF20A020u, kernelOne(0, BS::BlendOverlay, 0xFF40C040u, 0xFF404040u, r32));
    EXPECT_EQ(0xFF808080u, kernelOne(0, BS::BlendLighten, 0xFF204060u, 0xFF808080u, r32));
    EXPECT_EQ(0xFE7F7F7Fu, kernelOne(0, BS::BlendLighten, 0xFF204060u, 0xFF808080u, 0));
    EXPECT_EQ(0xFF204060u, kernelOne(0, BS::BlendDarken, 0xFF204060u, 0xFF808080u, r32));
    EXPECT_EQ(0xFFFEFEFEu, kernelOne(0, BS::BlendExclusion, 0xFF000000u, 0xFFFFFFFFu, r32));
    EXPECT_EQ(0u, kernelOne(0, BS::BlendLighten, 0x01010101u, 0x01000000u, 0));
    EXPECT_EQ(0x01010101u, kernelOne(0, BS::BlendLighten, 0x01010101u, 0x01000000u, r32));
    // Destination alpha 255 under source alpha 1: 254 only at lane 0.
    EXPECT_EQ(0xFEu, kernelOne(0, BS::BlendMultiply, 0xFF808080u, 0x01010101u, 0) >> 24);
    EXPECT_EQ(0xFFu, kernelOne(0, BS::BlendMultiply, 0xFF808080u, 0x01010101u, 1) >> 24);
    // Hard mix: a colour above one minus the destination goes to full, below
    // to none (the remaining step is the destination's 1/256 share).
    EXPECT_EQ(0xFFFFFFFFu, kernelOne(0, BS::BlendHardMix, 0xFF808080u, 0xFF909090u, r32));
    EXPECT_EQ(0xFF010101u, kernelOne(0, BS::BlendHardMix, 0xFF808080u, 0xFF606060u, r32));
    // Colour dodge of d = 0 stays 0.
    EXPECT_EQ(0xFF000000u, kernelOne(0, BS::BlendColorDodge, 0xFF000000u, 0xFFFFFFFFu, r32));
    // Luminosity of a grey over a colour keeps the destination's hue ordering.
    const uint32_t lum = kernelOne(0, BS::BlendLuminosity, 0xFF2040C0u, 0xFF808080u, r32);
    EXPECT_GT(lum & 0xFFu, (lum >> 8) & 0xFFu);
    EXPECT_GT((lum >> 8) & 0xFFu, (lum >> 16) & 0xFFu);
}

TEST(BlendKernel32, CompositeModesSkipTransparentPixelsAndIgnoreTheMask)
{
    const auto px = kernelPixelSet();
    const std::vector<uint8_t> mask(px.size(), 37);
    for (int mode = BS::BlendMultiply; mode <= BS::BlendHardMix; ++mode) {
        BS a, b;
        a.dither_count_ = b.dither_count_ = 9;
        std::vector<uint32_t> src(px.rbegin(), px.rend());
        const auto plain = kernelRow(a, 0, mode, px, src);
        const auto masked = kernelRow(b, 0, mode, px, src, 0xFFFFFFFFu, mask.data());
        EXPECT_EQ(plain, masked) << mode;
        for (size_t i = 0; i < px.size(); ++i) {
            if ((px[i] >> 24) == 0 || (src[i] >> 24) == 0) {
                EXPECT_EQ(px[i], plain[i]) << mode << " at " << i;
            }
            // Colour never above the alpha, alpha A or A - 1.
            const uint32_t A = plain[i] >> 24;
            for (int k = 0; k < 3; ++k)
                EXPECT_LE((plain[i] >> (8 * k)) & 0xFFu, A) << mode << " at " << i;
            EXPECT_LE((px[i] >> 24) - A, 1u) << mode << " at " << i;
        }
    }
}

TEST(BlendKernel32, LuminanceMaskPairsMatchTheRowLoopsThroughAWriteMask)
{
    const auto px = kernelPixelSet();
    std::vector<uint32_t> src(px.rbegin(), px.rend());
    for (int df : {BS::BlendLuminanceMask, BS::BlendInverseLuminanceMask}) {
        std::vector<uint32_t> rows = px;
        if (df == BS::BlendLuminanceMask)
            BS::luminance_mask_row_32(rows.data(), src.data(), static_cast<int>(rows.size()));
        else
            BS::inverse_luminance_mask_row_32(rows.data(), src.data(), static_cast<int>(rows.size()));
        BS st;
        const auto out = kernelRow(st, 0, df, px, src, 0x00FFFFFFu);
        for (size_t i = 0; i < px.size(); ++i)
            EXPECT_EQ((rows[i] & 0x00FFFFFFu) | (px[i] & 0xFF000000u), out[i]) << df << " at " << i;
    }
}

// A mask pixel that lets everything through (transparent, or opaque white;
// opaque black under the inverse mask) leaves every destination exactly as
// it was on each road a mask takes: the per-pixel and constant row loops,
// the dispatch and the kernel through a write mask. Partial masks keep
// their weight out of 256.
TEST(BlendKernel32, ClearMaskPixelsLeaveTheDestinationWhole)
{
    const uint32_t dsts[] = {0xFFFFFFFFu, 0xF42CC8FFu, 0xFFC82CF4u, 0x80402010u, 0x01010101u, 0u};
    struct Case {
        int df;
        uint32_t mask;
        int weight;  // out of 256; 256 leaves the destination as it is
    };
    const Case cases[] = {
        {BS::BlendLuminanceMask, 0x00000000u, 256},        {BS::BlendLuminanceMask, 0xFFFFFFFFu, 256},
        {BS::BlendLuminanceMask, 0xFF000000u, 0},          {BS::BlendLuminanceMask, 0xFF808080u, 127},
        {BS::BlendInverseLuminanceMask, 0xFF000000u, 256}, {BS::BlendInverseLuminanceMask, 0x00000000u, 0},
        {BS::BlendInverseLuminanceMask, 0xFFFFFFFFu, 0},   {BS::BlendInverseLuminanceMask, 0xFF808080u, 128},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> dst(std::begin(dsts), std::end(dsts));
        const std::vector<uint32_t> src(dst.size(), c.mask);
        std::vector<uint32_t> want;
        for (uint32_t d : dst) {
            uint32_t w = 0;
            for (int k = 0; k < 32; k += 8)
                w |= (c.weight == 256 ? (d >> k) & 0xFFu : (((d >> k) & 0xFFu) * uint32_t(c.weight)) >> 8) << k;
            want.push_back(w);
        }
        const int n = static_cast<int>(dst.size());
        const bool inverse = c.df == BS::BlendInverseLuminanceMask;
        std::vector<uint32_t> perPixel = dst, constant = dst, viaSwitch = dst;
        (inverse ? BS::inverse_luminance_mask_row_32 : BS::luminance_mask_row_32)(perPixel.data(), src.data(), n);
        (inverse ? BS::inverse_luminance_mask_const_row_32 : BS::luminance_mask_const_row_32)(constant.data(),
                                                                                               c.mask, n);
        BS sw;
        sw.blend_func(BS::BlendZero, c.df);
        sw.blend_it_switch_(0, 0, n, 1, viaSwitch.data(), n, 4, 0xFFFFFFFFu, src.data(), n, 4, 0, 0, nullptr, 0,
                            0, 0, nullptr, nullptr);
        BS st;
        const auto kernel = kernelRow(st, BS::BlendZero, c.df, dst, src, 0x00FFFFFFu);
        for (size_t i = 0; i < dst.size(); ++i) {
            SCOPED_TRACE(testing::Message() << c.df << " mask " << std::hex << c.mask << " over " << dst[i]);
            EXPECT_EQ(want[i], perPixel[i]) << "per pixel";
            EXPECT_EQ(want[i], constant[i]) << "constant";
            EXPECT_EQ(want[i], viaSwitch[i]) << "dispatch";
            EXPECT_EQ((want[i] & 0x00FFFFFFu) | (dst[i] & 0xFF000000u), kernel[i]) << "kernel";
        }
    }
}

// Every pair of factors 0..32: the row loops and the kernel agree where
// they share a rule, and a partial write mask stores exactly the masked
// full result.
TEST(BlendKernel32, EveryPairAgreesAcrossPathsAndWriteMasks)
{
    const auto px = kernelPixelSet();
    std::vector<uint32_t> src(px.rbegin(), px.rend());
    const int n = static_cast<int>(px.size());
    const auto shared = [](int sf, int df) {
        return (sf == 1 && df == 7) || (sf == 1 && df == 0) || (sf == 9 && df == 1) || (sf == 0 && df >= 31);
    };
    for (int sf = 0; sf <= 32; ++sf) {
        for (int df = 0; df <= 32; ++df) {
            BS k1, k2, sw;
            k1.dither_count_ = k2.dither_count_ = sw.dither_count_ = 77;
            const auto full = kernelRow(k1, sf, df, px, src);
            for (uint32_t wm : {0x00FFFFFFu, 0xFF00FF00u}) {
                const auto part = kernelRow(k2, sf, df, px, src, wm);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ((full[i] & wm) | (px[i] & ~wm), part[i]) << sf << "," << df << " at " << i;
            }
            if (!shared(sf, df))
                continue;
            sw.blend_func(sf, df);
            std::vector<uint32_t> viaSwitch = px;
            sw.blend_it_switch_(0, 0, n, 1, viaSwitch.data(), n, 4, 0xFFFFFFFFu, src.data(), n, 4, 0, 0,
                                nullptr, 0, 0, 0, nullptr, nullptr);
            EXPECT_EQ(full, viaSwitch) << sf << "," << df;
        }
    }
}

#if defined(KR_HAVE_PIXMAN)
namespace {

// pixman composites with a rounded division by 255, the kernels truncate a
// division by 256: results may differ by a step or two.
std::vector<uint32_t> pixmanRow(pixman_op_t op, std::vector<uint32_t> dst, std::vector<uint32_t> src)
{
    const int n = static_cast<int>(dst.size());
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8b8g8r8, n, 1, src.data(), n * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8b8g8r8, n, 1, dst.data(), n * 4);
    pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, n, 1);
    pixman_image_unref(s);
    pixman_image_unref(d);
    return dst;
}

void expectNear(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got, uint32_t tol, int what)
{
    for (size_t i = 0; i < want.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            const int a = static_cast<int>((want[i] >> (8 * k)) & 0xFFu);
            const int b = static_cast<int>((got[i] >> (8 * k)) & 0xFFu);
            EXPECT_LE(static_cast<uint32_t>(std::abs(a - b)), tol)
                << what << " pixel " << i << " channel " << k << std::hex << " want " << want[i] << " got "
                << got[i];
        }
}

} // namespace

TEST(BlendKernel32Oracle, OverMatchesPixman)
{
    const auto px = kernelPixelSet();
    std::vector<uint32_t> src(px.rbegin(), px.rend());
    BS st;
    expectNear(pixmanRow(PIXMAN_OP_OVER, px, src), kernelRow(st, 1, 7, px, src), 1, 7);
}

TEST(BlendKernel32Oracle, SeparableModesMatchPixmanOnOpaqueDestinations)
{
    // Over an opaque destination the kernels' mix by source alpha is the
    // separable compositing formula.
    auto px = kernelPixelSet();
    std::vector<uint32_t> dst;
    for (uint32_t p : px)
        dst.push_back(p | 0xFF000000u);
    std::vector<uint32_t> src(px.rbegin(), px.rend());
    struct Mode {
        int mode;
        pixman_op_t op;
        uint32_t tol;
    };
    const Mode modes[] = {
        {BS::BlendMultiply, PIXMAN_OP_MULTIPLY, 2},   {BS::BlendScreen, PIXMAN_OP_SCREEN, 2},
        {BS::BlendOverlay, PIXMAN_OP_OVERLAY, 3},     {BS::BlendDarken, PIXMAN_OP_DARKEN, 2},
        {BS::BlendLighten, PIXMAN_OP_LIGHTEN, 2},     {BS::BlendDifference, PIXMAN_OP_DIFFERENCE, 2},
        {BS::BlendExclusion, PIXMAN_OP_EXCLUSION, 3}, {BS::BlendHardLight, PIXMAN_OP_HARD_LIGHT, 3},
    };
    for (const Mode& m : modes) {
        BS st;
        st.dither_count_ = 1;
        expectNear(pixmanRow(m.op, dst, src), kernelRow(st, 0, m.mode, dst, src), m.tol, m.mode);
    }
}

TEST(BlendKernel32Oracle, HslModesMatchPixmanOnGreys)
{
    std::vector<uint32_t> dst, src;
    for (uint32_t g = 0; g < 256; g += 15) {
        dst.push_back(0xFF000000u | g * 0x010101u);
        const uint32_t a = 255 - g / 2, v = (g * a) / 255;
        src.push_back(a << 24 | v * 0x010101u);
    }
    struct Mode {
        int mode;
        pixman_op_t op;
    };
    const Mode modes[] = {{BS::BlendColor, PIXMAN_OP_HSL_COLOR},
                          {BS::BlendHue, PIXMAN_OP_HSL_HUE},
                          {BS::BlendSaturation, PIXMAN_OP_HSL_SATURATION},
                          {BS::BlendLuminosity, PIXMAN_OP_HSL_LUMINOSITY}};
    for (const Mode& m : modes) {
        BS st;
        st.dither_count_ = 1;
        expectNear(pixmanRow(m.op, dst, src), kernelRow(st, 0, m.mode, dst, src), 3, m.mode);
    }
}
#endif

TEST(BlendKernel32, ScreenOfATranslucentBlackSourceKeepsTheDestination)
{
    // Black at half alpha screened over grey: the mode colour is the grey
    // itself, so the pixel stays within one step.
    const uint32_t out = kernelOne(0, BS::BlendScreen, 0xFF808080u, 0x80000000u, 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(0x80, static_cast<int>((out >> (8 * k)) & 0xFFu), 1) << k;
    // Equal alphas keep the integer rule cs + cd - cs * cd / a exactly.
    EXPECT_EQ(0xFFA0A0A0u, kernelOne(0, BS::BlendScreen, 0xFF404040u, 0xFF808080u, 1));
}

TEST(BlendKernel32, HardMixWorkedCases)
{
    struct Case {
        uint32_t dst, src, at0, at32;
    };
    // Ties (source = 1 - destination exactly) keep the destination's
    // colour; the dither decides the last step of the mix.
    const Case cases[] = {
        {0xFF406080u, 0xFF80A0C0u, 0xFE00FEFEu, 0xFF00FEFFu},
        {0x80204060u, 0xC0806040u, 0x80084078u, 0x80084078u},
        {0xFF000000u, 0xFFFFFFFFu, 0xFE000000u, 0xFF000000u},
        {0xFFFFFFFFu, 0xFF000000u, 0xFEFEFEFEu, 0xFFFFFFFFu},
        {0xFF202020u, 0x80404040u, 0xFF101010u, 0xFF101010u},
        {0x29292929u, 0xFF000000u, 0x28282828u, 0x29292929u},
        {0x80808080u, 0xFF000000u, 0x80808080u, 0x80808080u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.at0, kernelOne(0, BS::BlendHardMix, c.dst, c.src, 0))
            << std::hex << c.dst << " " << c.src;
        EXPECT_EQ(c.at32, kernelOne(0, BS::BlendHardMix, c.dst, c.src, 1))
            << std::hex << c.dst << " " << c.src;
    }
}

// Hard mix decides s + d against 1 on the stored values: every exact tie
// (cs / a + cd / A = 1) keeps the destination's colour, whatever single
// precision makes of the quotients.
TEST(BlendKernel32, HardMixTiesKeepTheDestination)
{
    std::vector<uint32_t> dst, src;
    for (uint32_t A = 1; A < 256; ++A)
        for (uint32_t a = 1; a < 256; a += 2)
            for (uint32_t cd = 0; cd <= A; ++cd) {
                // cs * A = (A - cd) * a; the green and blue channels, 0 over
                // A and a, are ties of their own only when A = 0, so stay 0.
                if (((A - cd) * a) % A != 0)
                    continue;
                dst.push_back(A << 24 | cd);
                src.push_back(a << 24 | (A - cd) * a / A);
            }
    ASSERT_GT(dst.size(), 10000u);
    BS st;
    st.dither_count_ = 1;
    const auto out = kernelRow(st, 0, BS::BlendHardMix, dst, src);
    int wrong = 0;
    for (size_t i = 0; i < dst.size(); ++i)
        if (out[i] != dst[i] && ++wrong <= 5)
            ADD_FAILURE() << std::hex << src[i] << " over " << dst[i] << " stored " << out[i];
    EXPECT_EQ(wrong, 0) << "of " << dst.size();
    // Both opaque, 191 over 64: the tie that came out 254.
    EXPECT_EQ(0xFF404040u, kernelOne(0, BS::BlendHardMix, 0xFF404040u, 0xFFBFBFBFu, 1));
}

TEST(BlendKernel32, ModeWorkedTable)
{
    // Destination alpha 128 with colour 16, 32, 64 under a source of alpha
    // 192 with colour 64, 96, 128, blend word 0.
    struct Case {
        int mode;
        uint32_t stored;
    };
    const Case cases[] = {
        {16, 0x803A210Du}, {17, 0x803B210Bu}, {18, 0x803D1F10u}, {19, 0x80553525u}, {20, 0x801F2017u},
        {21, 0x80280804u}, {22, 0x801F0804u}, {23, 0x80703816u}, {24, 0x8070502Fu}, {25, 0x804F200Bu},
        {26, 0x8046200Cu}, {27, 0x80582004u}, {28, 0x805F2004u}, {29, 0x80402010u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stored, kernelOne(0, c.mode, 0x80402010u, 0xC0806040u, 0)) << c.mode;
}

TEST(BlendKernel32, ModeEdgeCases)
{
    // Colour of pure red over white is white; of blue over grey, chroma lowered until blue fits.
    EXPECT_EQ(0xFEFEFEFEu, kernelOne(0, BS::BlendColor, 0xFFFFFFFFu, 0xFF0000FFu, 0));
    EXPECT_EQ(0xFFFFFFFFu, kernelOne(0, BS::BlendColor, 0xFFFFFFFFu, 0xFF0000FFu, 1));
    // Difference under a source of alpha 1: one step lost at blend word 0, none at 60.
    EXPECT_EQ(0xFE2F1F0Fu, kernelOne(0, BS::BlendDifference, 0xFF302010u, 0x01000000u, 0));
    EXPECT_EQ(0xFF302010u, kernelOne(0, BS::BlendDifference, 0xFF302010u, 0x01000000u, BS::mybitrev_(240)));
    // Colour burn with colour above alpha: capped first channel, zeroed third.
    EXPECT_EQ(0x64000A79u, kernelOne(0, BS::BlendColorBurn, 0x640032C8u, 0xC8646464u, 0));
}

// Screen divides by the destination alpha through multipliers; every pair
// of alphas, with channels below and above them, against plain division.
TEST(BlendKernel32, ScreenDividesExactlyForEveryAlphaPair)
{
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (uint32_t a = 1; a < 256; ++a)
        for (uint32_t A = 1; A < 256; ++A)
            for (int rep = 0; rep < 2; ++rep) {
                const uint32_t src = a << 24 | (next() & 0xFFFFFFu), dst = A << 24 | (next() & 0xFFFFFFu);
                const double ratio = static_cast<float>(double(A) / double(a));
                uint32_t c = dst & 0xFF000000u;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t cs = (src >> (8 * k)) & 0xFFu, cd = (dst >> (8 * k)) & 0xFFu;
                    uint32_t v = (cs + (cd * a) / A - (cs * cd) / A) & 0xFFFFu;
                    if (v > a)
                        v = a;
                    c |= static_cast<uint32_t>(static_cast<int32_t>(ratio * v)) << (8 * k);
                }
                const uint32_t r = rep ? 0x001F001Fu : 0u;
                ASSERT_EQ(BS::blend_u_long_(c, a, dst, 256u - a, r), BS::composite_pixel_(BS::BlendScreen, src, dst, r))
                    << std::hex << src << " over " << dst;
            }
}

// The composite modes run in vector lanes when the processor has them
// (overlay and soft light wholly, the others' coverage mix); every level
// stores what the per-pixel rule stores. The rows cover every alpha pair,
// colours above their alpha, zero alphas and both halves of each mode's
// split, through full and partial write masks and both dither phases, and
// end in a tail shorter than a vector step.
namespace {

// Pixels of every (source alpha, destination alpha) pair, colours at random
// (most above their alpha) or from a set of greys and extremes.
void vectorModePixels(std::vector<uint32_t>& src, std::vector<uint32_t>& dst)
{
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const uint32_t extremes[] = {0x000000u, 0xFFFFFFu, 0x808080u, 0x7F7F7Fu, 0x010203u, 0xFE80FFu};
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t A = 0; A < 256; ++A) {
            const uint32_t cs = (a + A) % 3 == 0 ? extremes[next() % 6] : next() & 0xFFFFFFu;
            const uint32_t cd = (a * 7 + A) % 5 == 0 ? extremes[next() % 6] : next() & 0xFFFFFFu;
            src.push_back(a << 24 | cs);
            dst.push_back(A << 24 | cd);
        }
    src.resize(src.size() - 3);
    dst.resize(dst.size() - 3);
}

// The kernel at a forced level against the scalar level, mode by mode, on
// rows of n pixels cut from the pixel set (the whole set where n exceeds
// it, else up to 512 rows spread over it); the pixels after each row must
// stay as they were.
void expectModesMatchScalar(int level, const std::vector<int>& modes, int n)
{
    std::vector<uint32_t> src, dst;
    vectorModePixels(src, dst);
    const size_t fit = n >= int(src.size()) ? 1 : src.size() / size_t(n);
    const size_t rows = std::min<size_t>(fit, 512), step = fit / rows;
    for (const int mode : modes)
        for (const uint32_t wm : {0xFFFFFFFFu, 0x0000FFFFu})
            for (const uint32_t count : {0u, 77u})
                for (size_t row = 0; row < rows; ++row) {
                    const size_t at = row * step * size_t(n);
                    const int len = std::min(n, int(src.size() - at));
                    const size_t end = std::min(src.size(), at + size_t(len) + 16);
                    std::vector<uint32_t> out[2];
                    for (int pass = 0; pass < 2; ++pass) {
                        blendSimdForceLevel(pass == 0 ? 0 : level);
                        BS st;
                        st.dither_count_ = count;
                        st.blend_func(BS::BlendZero, mode);
                        out[pass].assign(dst.begin() + std::ptrdiff_t(at), dst.begin() + std::ptrdiff_t(end));
                        st.blend_it_(0, 0, len, 1, out[pass].data(), len, wm, src.data() + at, len, 0, 0,
                                     nullptr, 0, 0, 0);
                    }
                    for (size_t i = 0; i < out[0].size(); ++i)
                        ASSERT_EQ(out[0][i], out[1][i])
                            << "mode " << mode << " level " << level << " n " << n << " wm " << std::hex << wm
                            << " src " << src[at + i] << " dst " << dst[at + i] << (int(i) >= len ? " (past the row)" : "");
                }
}

std::vector<int> allCompositeModes()
{
    std::vector<int> modes;
    for (int mode = BS::BlendMultiply; mode <= BS::BlendHardMix; ++mode)
        modes.push_back(mode);
    return modes;
}

struct KernelLevelGuard {
    int saved = blendSimdLevel();
    ~KernelLevelGuard() { blendSimdForceLevel(saved); }
};

} // namespace

TEST(BlendKernel32, VectorModesStoreWhatThePixelRuleStores)
{
    KernelLevelGuard guard;
    for (int level = 1; level <= 2; ++level) {
        blendSimdForceLevel(level);
        if (blendSimdLevel() != level)
            break;
        expectModesMatchScalar(level, allCompositeModes(), 1 << 20);
    }
}

// The AVX-512 rows (overlay, soft light and the HSL modes; the others fall
// back to AVX2 there) on the whole pixel set and on short rows, so every
// tail length of an eight- and sixteen-pixel step ends a row.
TEST(BlendKernel32, Avx512ModesStoreWhatThePixelRuleStores)
{
    KernelLevelGuard guard;
    blendSimdForceLevel(3);
    if (blendSimdLevel() != 3)
        GTEST_SKIP() << "the processor or system lacks AVX-512 F/BW/DQ/VL";
    expectModesMatchScalar(3, allCompositeModes(), 1 << 20);
    const std::vector<int> touched = {BS::BlendOverlay, BS::BlendSoftLight, BS::BlendColor, BS::BlendHue,
                                      BS::BlendSaturation, BS::BlendLuminosity};
    for (const int n : {1, 2, 7, 9, 15, 17, 31})
        expectModesMatchScalar(3, touched, n);
}

// Soft light packs the channels that take a root, a chunk of rows at a
// time: rows where every channel takes one (the packing full), none does,
// and where they alternate by pixel and by channel store what the pixel rule
// stores at every level.
TEST(BlendKernel32, SoftLightRootsOfFullAndEmptyChunks)
{
    KernelLevelGuard guard;
    const int n = 300;
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // pick(i, k): whether channel k of pixel i lies above half its alpha.
    auto row = [&](auto pick) {
        std::vector<uint32_t> src(n), dst(n);
        for (int i = 0; i < n; ++i) {
            const uint32_t a = 2 + next() % 254, A = 1 + next() % 255;
            uint32_t s = a << 24, d = A << 24 | (next() & 0xFFFFFFu);
            for (int k = 0; k < 3; ++k) {
                const uint32_t c = pick(i, k) ? a / 2 + 1 + next() % (a - a / 2) : next() % (a / 2 + 1);
                s |= c << (8 * k);
            }
            src[i] = s;
            dst[i] = d;
        }
        return std::make_pair(src, dst);
    };
    const std::vector<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> rows = {
        row([](int, int) { return true; }), row([](int, int) { return false; }),
        row([](int i, int k) { return (i + k) % 2 == 0; }), row([](int i, int) { return i % 17 < 3; })};
    for (const auto& [src, dst] : rows) {
        std::vector<uint32_t> want;
        for (int level = 0; level <= 3; ++level) {
            blendSimdForceLevel(level);
            if (blendSimdLevel() != level)
                break;
            BS st;
            const std::vector<uint32_t> got = kernelRow(st, BS::BlendZero, BS::BlendSoftLight, dst, src);
            if (level == 0)
                want = got;
            else
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(want[i], got[i]) << "level " << level << " pixel " << i << std::hex << " src "
                                                << src[i] << " dst " << dst[i];
        }
        // The rows are not left as they were, or the comparison shows nothing.
        EXPECT_NE(want, dst);
    }
}
