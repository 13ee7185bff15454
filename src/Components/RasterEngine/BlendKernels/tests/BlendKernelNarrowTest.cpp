/*
 * Checks the BlendState kernels in which the source, the destination or both hold one byte per
 * pixel, against exact results. A case picks a factor pair with blend_func and then calls
 * blend_it_, which changes the destination in place. A lone byte acts as alpha: it enters a 32-bit
 * destination as s << 24, and a byte destination reads the alpha byte of a 32-bit source. The last
 * test relies on that to compare byte sources with the 32-bit kernel.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RasterEngine/BlendKernels/BlendState.h"

using BS = BlendState;

namespace {

// Blends one source byte into one destination byte. Since d is a by-value copy, blend_it_ can
// write to it without touching the caller's operand, and a new BS per call keeps dither and factor
// state from carrying over between expectations.
uint8_t narrow88(int sf, int df, uint8_t d, uint8_t s, const uint8_t* mask = nullptr,
                 uint32_t ditherCount = 0, uint32_t wm = 0xFFFFFFFFu)
{
    BS st;
    st.dither_count_ = ditherCount;
    st.blend_func(sf, df);
    st.blend_it_(0, 0, 1, 1, &d, 1, wm, &s, 1, 0, 0, mask, 1, 0, 0);
    return d;
}

} // namespace

TEST(BlendKernelNarrow, ByteRules)
{
    const uint8_t m80 = 0x80, mFF = 0xFF, m0 = 0;
    // With a mask, factor 7 weighs the destination by the coverage byte and the source goes in
    // whole: 0x40 + 0x80 * (256 - 128) / 256 = 0x80.
    EXPECT_EQ(0x80, narrow88(1, 7, 0x80, 0x40, &m80));
    // Only the dither value differs in these three calls; 128 is enough to carry the dropped
    // fraction up to 192, 64 is not.
    EXPECT_EQ(191, narrow88(6, 7, 255, 128, nullptr, 0));
    EXPECT_EQ(191, narrow88(6, 7, 255, 128, nullptr, 2)); // t = 64
    EXPECT_EQ(192, narrow88(6, 7, 255, 128, nullptr, 1)); // t = 128
    // The source term is 0x80 * (256 - 0x40) / 256 = 96 and the destination term is 0x40 * 255 /
    // 256 = 63.
    EXPECT_EQ(159, narrow88(9, 6, 0x40, 0x80, &mFF));
    // Coverage 0 does not preserve the destination for this pair: the result is 0, source term
    // included.
    EXPECT_EQ(0, narrow88(9, 6, 0x40, 0x80, &m0));
    // 200 + 128 * 128 / 256 is 264, which saturates instead of wrapping to 8.
    EXPECT_EQ(255, narrow88(6, 1, 200, 128));
    EXPECT_EQ(191, narrow88(8, 9, 128, 255));
    EXPECT_EQ(254, narrow88(0, 6, 255, 255)) << "per pixel coverage 255 scales by 255/256";
    EXPECT_EQ(0x33, narrow88(0, 3, 0x33, 0x80)) << "no inversion of a single channel";
    EXPECT_EQ(0x33, narrow88(1, 0, 0x33, 0x80, nullptr, 0, 0x00FFFFFFu)) << "write mask without the top byte";
    EXPECT_EQ(0x80, narrow88(1, 0, 0x33, 0x80, nullptr, 0, 0xFF000000u));
    for (int mode = BS::BlendMultiply; mode <= BS::BlendInverseLuminanceMask; ++mode)
        EXPECT_EQ(0x33, narrow88(0, mode, 0x33, 0x80)) << mode;
}

TEST(BlendKernelNarrow, ByteDestinationUnderAPixelSource)
{
    BS st;
    st.blend_func(1, 7);
    uint8_t d = 0x40;
    const uint32_t p = 0x80000000u;
    st.blend_it_(0, 0, 1, 1, &d, 1, 0xFFFFFFFFu, &p, 1, 0, 0, nullptr, 0, 0, 0);
    // 0x80 + 0x40 * (256 - 0x80) / 256 = 0xA0.
    EXPECT_EQ(0xA0, d) << "value and coverage are both the alpha byte";
    const uint32_t clear = 0x000000FFu;
    st.blend_it_(0, 0, 1, 1, &d, 1, 0xFFFFFFFFu, &clear, 1, 0, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(0xA0, d) << "alpha 0: untouched";
}

TEST(BlendKernelNarrow, PixelDestinationUnderAByteSource)
{
    BS st;
    st.blend_func(1, 0);
    uint32_t d = 0x11223344u;
    const uint8_t s = 0x80;
    st.blend_it_(0, 0, 1, 1, &d, 1, 0xFFFFFFFFu, &s, 1, 0, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(0x80000000u, d);
    d = 0x11223344u;
    st.blend_it_(0, 0, 1, 1, &d, 1, 0x00FFFFFFu, &s, 1, 0, 0, nullptr, 0, 0, 0);
    // The write mask keeps the old alpha 0x11, while the colour bytes drop to 0 because a byte
    // source carries no colour.
    EXPECT_EQ(0x11000000u, d);

    st.blend_func(1, 7);
    d = 0xFF808080u;
    const uint8_t opaque = 255, none = 0;
    st.blend_it_(0, 0, 1, 1, &d, 1, 0xFFFFFFFFu, &none, 1, 0, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(0xFF808080u, d);
    st.blend_it_(0, 0, 1, 1, &d, 1, 0xFFFFFFFFu, &opaque, 1, 0, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(0xFF000000u, d);

    st.blend_func(6, 1);
    d = 0x10203040u;
    st.blend_it_(0, 0, 1, 1, &d, 1, 0xFFFFFFFFu, &s, 1, 0, 0, nullptr, 0, 0, 0);
    // Alpha gains 0x80 * 0x80 / 256 = 0x40 on top of 0x10.
    EXPECT_EQ(0x50203040u, d) << "only alpha grows";

    // (1,9) under a write mask that protects alpha.
    st.blend_func(1, 9);
    d = 0x80404040u;
    st.blend_it_(0, 0, 1, 1, &d, 1, 0x00FFFFFFu, &s, 1, 0, 0, nullptr, 0, 0, 0);
    // Factor 9 uses the destination's own alpha: 0x40 * (256 - 0x80) / 256 = 0x20, and the source
    // adds no colour.
    EXPECT_EQ(0x80202020u, d);
}

TEST(BlendKernelNarrow, ConstantSourceAndCoverageZero)
{
    // Constant with first mask byte 0 under destination factor 7 does nothing;
    // the per-pixel loop adds the source term to a pixel of coverage 0.
    const uint8_t mask[2] = {0, 0};
    BS st;
    st.blend_func(8, 7);
    uint8_t d[2] = {0x80, 0x80};
    const uint8_t s[2] = {0x40, 0x40};
    st.blend_it_(0, 0, 2, 1, d, 2, 0xFFFFFFFFu, s, 0, 0, 0, mask, 2, 0, 0);
    EXPECT_EQ(0x80, d[0]);
    // A source stride of 2 instead of 0 selects the per-pixel loop, which adds 0x40 * 0x80 / 256 =
    // 0x20.
    st.blend_it_(0, 0, 2, 1, d, 2, 0xFFFFFFFFu, s, 2, 0, 0, mask, 2, 0, 0);
    EXPECT_EQ(0x80 + 0x20, d[0]);
    // (0,31) in a narrow kernel leaves pixels alone and marks the dither.
    BS lm;
    lm.blend_func(0, BS::BlendLuminanceMask);
    uint32_t p = 0x80808080u;
    lm.blend_it_(0, 0, 1, 1, &p, 1, 0x00FFFFFFu, s, 1, 0, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(0x80808080u, p);
    EXPECT_TRUE(lm.dither_used_);
}

// A byte source entering a pixel destination follows the 32-bit kernel's
// rule on the pixel s << 24, for every pair the narrow kernel draws.
TEST(BlendKernelNarrow, ByteSourceMatchesThe32BitKernelOnAlphaOnlyPixels)
{
    std::vector<uint32_t> dst;
    std::vector<uint8_t> s8;
    std::vector<uint32_t> s32;
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t a = (i * 37) & 0xFFu;
        // Colour stays at three quarters of alpha, so the pixels are validly premultiplied; i = 1
        // gives alpha 37 and channels 27, or 0x251B1B1B.
        dst.push_back(a << 24 | ((a * 3 / 4) * 0x010101u));
        s8.push_back(static_cast<uint8_t>((i * 91 + 5) & 0xFFu));
        s32.push_back(uint32_t(s8.back()) << 24);
    }
    const int n = static_cast<int>(dst.size());
    for (int sf = 0; sf <= 9; ++sf)
        for (int df = 0; df <= 9; ++df) {
            if (sf == 0 && df == 3)
                continue; // inverts colour in both, covered by the 32-bit tests
            BS a, b;
            // Both states need the same dither count, or rounding alone could make the rows
            // differ.
            a.dither_count_ = b.dither_count_ = 3;
            a.blend_func(sf, df);
            b.blend_func(sf, df);
            auto x = dst, y = dst;
            a.blend_it_(0, 0, n, 1, x.data(), n, 0xFFFFFFFFu, s8.data(), n, 0, 0, nullptr, 0, 0, 0);
            b.blend_it_(0, 0, n, 1, y.data(), n, 0xFFFFFFFFu, s32.data(), n, 0, 0, nullptr, 0, 0, 0);
            EXPECT_EQ(y, x) << sf << "," << df;
        }
}
