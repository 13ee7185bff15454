/*
 * Checks the static row loops of BlendState on short arrays, then blend_it_switch_, which chooses
 * between copying, filling, mask blending and the general kernels. The row loops get their inputs
 * as arguments, while the dispatch cases also depend on members set beforehand, such as the factor
 * pair, packed_scale_, mask_blending_ and dither_count_. Expected values are exact, because many
 * of these loops divide by 256 and need special handling to keep a full channel at 255.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RasterEngine/BlendKernels/BlendState.h"

using BS = BlendState;

// Each channel is a 16-bit value with its high byte in d and its low byte in low. The first dab
// gives 0xFD and 2, so 0xFD02, and the second gives 0xFE and 250, so 0xFEFA: closer to white but
// not there yet.
TEST(BlendRows, SixteenBitCoverageApproachesTheColour)
{
    uint32_t d = 0;
    uint8_t low[4] = {0, 0, 0, 0};
    const uint8_t m = 255;
    BS::over_masked_const_row_16(&d, low, 0xFFFFFFFFu, &m, 1, 1.0f, 0);
    EXPECT_EQ(0xFDFDFDFDu, d);
    EXPECT_EQ(2, low[0]);
    BS::over_masked_const_row_16(&d, low, 0xFFFFFFFFu, &m, 1, 1.0f, 0);
    EXPECT_EQ(0xFEFEFEFEu, d);
    EXPECT_EQ(250, low[3]);
}

TEST(BlendRows, SixteenBitCoverageLeavesUncoveredPixels)
{
    // Each dab used to take one 16-bit step off every pixel outside it.
    uint32_t d[3] = {0x80808080u, 0x80808080u, 0x80808080u};
    // Low bytes of 0 make the check sharp: a single step down would borrow from the high byte,
    // turning 0x8000 into 0x7FFF and showing in d at once.
    uint8_t low[12] = {};
    const uint8_t m[3] = {0, 0, 0};
    for (int i = 0; i < 50; ++i)
        BS::over_masked_const_row_16(d, low, 0xFF0000FFu, m, 3, 0.5f, 17);
    for (uint32_t v : d)
        EXPECT_EQ(0x80808080u, v);
    for (uint8_t v : low)
        EXPECT_EQ(0, v);
}

TEST(BlendRows, ScaleAndOffsetKeepsChannelsAtOne)
{
    BS st;
    uint32_t row[2] = {0x80FF4001u, 0xFFFFFFFFu};
    st.apply_scale_offset_row(row, 2);
    EXPECT_EQ(0x80FF4001u, row[0]) << "scale one, offset zero: untouched";

    // A scale byte of 0xFF has to leave its channel alone, since 255 * 255 / 256 would already
    // lose one. The alpha byte 0xFE does scale: 255 * 254 / 256 = 253, or 0xFD.
    st.packed_scale_ = 0xFEFFFFFFu;
    st.apply_scale_offset_row(row, 2);
    EXPECT_EQ(0x7FFF4001u, row[0]) << "only alpha is scaled, by 254/256";
    EXPECT_EQ(0xFDFFFFFFu, row[1]);

    st.packed_scale_ = 0x80808080u;
    st.packed_offset_ = 0x00000010u;
    uint32_t p = 0xFFFFFFFFu;
    st.apply_scale_offset_row(&p, 1);
    // Scaling comes before the offset: 255 * 128 / 256 = 0x7F in each channel, then 0x10 is added
    // to the lowest one.
    EXPECT_EQ(0x7F7F7F8Fu, p);
    st.packed_scale_ = 0xFFFFFFFFu;
    st.packed_offset_ = 0x000000FFu;
    p = 0x80808080u;
    st.apply_scale_offset_row(&p, 1);
    // 0x80 + 0xFF must not carry into the neighbouring channel, which stays 0x80.
    EXPECT_EQ(0x808080FFu, p) << "clamped at 255";
}

TEST(BlendRows, DestinationAlphaKeepsLeadingOpaquePixelsExact)
{
    // The transparent pixel in front does not end the exact run; the 0x80 alpha at index 3 does.
    // From there the colour is scaled by alpha / 256, so 0xFF804020 becomes 0x7F402010 at alpha
    // 0x80.
    uint32_t row[6] = {0, 0xFF000000u, 0xFF102030u, 0x80000000u, 0xFF000000u, 0};
    BS::dst_alpha_const_row_32(row, 0xFF804020u, 6);
    EXPECT_EQ(0u, row[0]);
    EXPECT_EQ(0xFF804020u, row[1]);
    EXPECT_EQ(0xFF804020u, row[2]);
    EXPECT_EQ(0x7F402010u, row[3]);
    EXPECT_EQ(0xFE7F3F1Fu, row[4]) << "after the first translucent pixel, opaque ones scale by 255/256";
    EXPECT_EQ(0u, row[5]);
}

TEST(BlendRows, ByteLoops)
{
    struct Case {
        const char* name;
        void (*fn)(uint8_t*, const uint8_t*, int);
        uint8_t d, s, want;
    };
    // Worked values: "over" is 128 + 100 * (256 - 128) / 256 = 178, "outside" is 200 * (256 - 56)
    // / 256 = 156, and "erase" is 200 * (256 - 128) / 256 = 100. "scale keep" guards the source
    // value 255, where a plain 100 * 255 / 256 would give 99.
    const Case cases[] = {
        {"over 255", BS::over_row_8, 17, 255, 255},
        {"over onto 0", BS::over_row_8, 0, 40, 40},
        {"over", BS::over_row_8, 100, 128, 178},
        {"scale keep", BS::scale_row_8, 100, 255, 100},
        {"scale", BS::scale_row_8, 200, 128, 100},
        {"outside opaque", BS::src_outside_row_8, 255, 200, 0},
        {"outside", BS::src_outside_row_8, 56, 200, 156},
        {"erase all", BS::erase_row_8, 90, 255, 0},
        {"erase", BS::erase_row_8, 200, 128, 100},
    };
    for (const Case& c : cases) {
        uint8_t d = c.d;
        c.fn(&d, &c.s, 1);
        EXPECT_EQ(c.want, d) << c.name;
    }
    uint8_t d = 0;
    BS::src_outside_const_row_8(&d, 0, 1);
    EXPECT_EQ(0, d);
    uint8_t m[2] = {128, 0};
    uint8_t d8[2] = {100, 100};
    // With colour 255 the coverage byte acts like the source byte of the "over" case, hence 178
    // again; coverage 0 leaves the pixel alone.
    BS::over_masked_const_row_8(d8, 255, m, 2);
    EXPECT_EQ(178, d8[0]);
    EXPECT_EQ(100, d8[1]);
}

TEST(BlendRows, LuminanceMasks)
{
    // Opaque white and transparent let the destination through whole.
    uint32_t d[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t s[3] = {0xFF000000u, 0x00000000u, 0xFFFFFFFFu};
    BS::luminance_mask_row_32(d, s, 3);
    EXPECT_EQ(0u, d[0]) << "opaque black masks everything";
    EXPECT_EQ(0xFFFFFFFFu, d[1]);
    EXPECT_EQ(0xFFFFFFFFu, d[2]);
    uint32_t e[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    BS::inverse_luminance_mask_row_32(e, s, 3);
    EXPECT_EQ(0xFFFFFFFFu, e[0]);
    // A transparent source counts like white, so the inverse mask removes what the plain mask lets
    // through.
    EXPECT_EQ(0u, e[1]);
    uint32_t f = 0xFFFFFFFFu;
    BS::luminance_mask_const_row_32(&f, 0xFF000000u, 1);
    EXPECT_EQ(0u, f);
}

TEST(BlendRows, MappedCopyStopsAtTheSourceEdge)
{
    const uint32_t src[3] = {1, 2, 3};
    uint32_t dst[6] = {};
    const int map[6] = {0, 0, 1, 2, 3, 0};
    // The walk covers columns 1 to 5 inclusive and returns the first one whose map entry is not
    // below the source width 3. That is column 4; column 5 maps back inside but is not reached.
    EXPECT_EQ(4, BS::copy_mapped_row_32(dst, src, map, 1, 5, 3));
    EXPECT_EQ(0u, dst[0]);
    EXPECT_EQ(1u, dst[1]);
    EXPECT_EQ(3u, dst[3]);
    EXPECT_EQ(0u, dst[4]);
}

TEST(BlendDispatch, MappedCopyResumesWhereItStopped)
{
    BS st;
    const uint32_t src[2 * 3] = {1, 2, 3, 4, 5, 6};
    uint32_t dst[4 * 6] = {};
    const int cols[6] = {0, 0, 1, 1, 2, 2};
    const int rows[4] = {0, 1, 2, 0};
    int col = 0, row = 0;
    // The source is declared 2 by 2 although the array holds six values, so map entry 2 is already
    // outside. col and row are passed by reference and come back as the stopping position.
    st.blend_it_switch_(col, row, 5, 3, dst, 6, 4, 0xFFFFFFFFu, src, 2, 2, 4, cols, rows, nullptr, 0, 0, 0,
                        nullptr, nullptr);
    EXPECT_EQ(2, row) << "row 2 maps past the source's rows";
    EXPECT_EQ(4, col) << "column 4 maps past the source's width";
    const uint32_t want[] = {1, 1, 2, 2, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(want[i], dst[i]) << i;
    // Destination row 1 maps to source row 1, whose first pixel is src[1 * 2 + 0] = 3.
    EXPECT_EQ(3u, dst[6]);
}

TEST(BlendDispatch, TransparentConstantOverLeavesTheDestination)
{
    BS st;
    st.blend_func(BS::BlendOne, BS::BlendOneMinusSrcAlpha);
    st.packed_scale_ = 0x80808080u;
    std::vector<uint32_t> dst(16, 0x80402010u);
    const uint32_t colour = 0;
    // Colour 0 draws nothing under this pair, so the scale must be skipped too; otherwise the
    // pixels would be halved.
    st.blend_it_switch_(0, 0, 4, 4, dst.data(), 4, 4, 0xFFFFFFFFu, &colour, 0, 4, 0, 0, nullptr, 0, 0, 0,
                        nullptr, nullptr);
    for (uint32_t v : dst)
        EXPECT_EQ(0x80402010u, v);
    // An opaque colour fills and then goes through the scale.
    const uint32_t opaque = 0xFFFFFFFFu;
    st.blend_it_switch_(1, 1, 2, 1, dst.data(), 4, 4, 0xFFFFFFFFu, &opaque, 0, 4, 0, 0, nullptr, 0, 0, 0,
                        nullptr, nullptr);
    // Index 5 is column 1 of row 1 at stride 4, and 255 * 128 / 256 = 0x7F. Index 4 lies just left
    // of the filled rectangle.
    EXPECT_EQ(0x7F7F7F7Fu, dst[5]);
    EXPECT_EQ(0x80402010u, dst[4]);
}

TEST(BlendDispatch, MaskBlendWithoutCopyFallsThroughToTheKernel)
{
    BS st;
    st.mask_blending_ = true;
    st.blend_func(BS::BlendOne, BS::BlendZero);
    uint32_t dst[2] = {5, 6};
    const uint8_t cov[2] = {7, 8};
    // Capture has to start before the call that prints, and the text must match exactly, newline
    // included.
    testing::internal::CaptureStdout();
    st.blend_it_switch_(0, 0, 2, 1, dst, 2, 4, 0xFFFFFFFFu, cov, 2, 1, 0, 0, nullptr, 0, 0, 0, nullptr,
                        nullptr);
    EXPECT_EQ("WQM:Invalid parms for mask blend\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0x07000000u, dst[0]) << "the kernel copies the coverage as an alpha-only pixel";

    // With the copy, coverage restores it.
    const uint32_t copy[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint8_t cov2[2] = {255, 128};
    uint32_t d2[2] = {0, 0};
    st.blend_it_switch_(0, 0, 2, 1, d2, 2, 4, 0xFFFFFFFFu, cov2, 2, 1, 0, 0, nullptr, 0, 0, 0, nullptr, copy);
    EXPECT_EQ(0xFFFFFFFFu, d2[0]);
    // Coverage 128 brings back 255 * 128 / 256 = 0x7F of the copy over an empty destination.
    EXPECT_EQ(0x7F7F7F7Fu, d2[1]);
}

TEST(BlendDispatch, CoverageBlendOfAConstantDithers)
{
    BS st;
    st.blend_func(BS::BlendSrcAlpha, BS::BlendOneMinusSrcAlpha);
    st.dither_count_ = 1; // dither value 128
    uint32_t dst[2] = {0, 0x40404040u};
    const uint8_t m[2] = {128, 0};
    const uint32_t colour = 0xFFFFFFFFu;
    st.blend_it_switch_(0, 0, 2, 1, dst, 2, 4, 0xFFFFFFFFu, &colour, 0, 4, 0, 0, m, 2, 0, 0, nullptr,
                        nullptr);
    // 255 * 128 / 256 is 127.5, and the dither value 128 supplies the missing half, giving 0x80
    // instead of 0x7F.
    EXPECT_EQ(0x80808080u, dst[0]);
    EXPECT_EQ(0x40404040u, dst[1]);
    EXPECT_TRUE(st.dither_used_);
}

TEST(BlendRows, MarkerDarkensTowardItsColourAndSkipsUncoveredPixels)
{
    uint32_t d[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t low[8] = {};
    const uint32_t marker = 0xFF000080u;  // red 0x80, no green or blue
    const uint8_t m[2] = {255, 0};
    uint32_t prev = d[0];
    // d and low carry over from pass to pass, so steps smaller than one 8-bit level still add up.
    for (int pass = 0; pass < 40; ++pass) {
        BS::marker_row_32(d, low, &marker, m, 2, 1.0f, 0);
        EXPECT_LE((d[0] >> 8) & 0xFFu, (prev >> 8) & 0xFFu) << "green only falls";
        prev = d[0];
    }
    EXPECT_LT((d[0] >> 8) & 0xFFu, 8u) << "green approaches the marker's 0";
    EXPECT_NEAR(0x80, static_cast<int>(d[0] & 0xFFu), 8) << "red approaches the marker's 0x80";
    EXPECT_EQ(0xFFu, d[0] >> 24) << "an opaque pixel stays opaque";
    EXPECT_EQ(0xFFFFFFFFu, d[1]);
    EXPECT_EQ(0, low[4]);
}
