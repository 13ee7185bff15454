/*
 * Checks the blend_it_ overload that reaches source pixels through column and row tables. It walks
 * the destination from (col, row) to an inclusive last column and row, ends at the first table
 * entry outside the source, and writes the stopping position back through col and row. Callers
 * therefore have to reset both before an unrelated call. The tests cover where the walk stops, how
 * coverage and write masks apply during it, and whether identity tables reproduce the direct
 * overload, which takes a width and height instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "RasterEngine/BlendKernels/BlendState.h"

using BS = BlendState;

TEST(BlendScaled, WalkStopsAtTheSourceEdgeAndResumes)
{
    BS st;
    st.blend_func(1, 0);
    const uint32_t src[2 * 2] = {10, 11, 20, 21};
    uint32_t dst[3 * 6] = {};
    const int cols[7] = {0, 0, 1, 1, 2, 2, 2};
    const int rows[3] = {0, 1, 5};
    int col = 0, row = 0;
    // A partial write mask keeps the switch off its copy loop.
    st.blend_it_(col, row, 5, 2, dst, 6, 0x00FFFFFFu, src, 2, 2, cols, rows, nullptr, 0, 0, 0);
    EXPECT_EQ(4, col);
    EXPECT_EQ(2, row);
    const uint32_t want0[6] = {10, 10, 11, 11, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(want0[i], dst[i]) << i;
    // Row 1, column 3 maps to source (1, 1), which is 21. The second row starts again at the first
    // column even though the reported col is 4.
    EXPECT_EQ(21u, dst[6 + 3]);

    // Nothing to walk: positions come back unchanged.
    int c2 = 1, r2 = 3;
    st.blend_it_(c2, r2, 5, 2, dst, 6, 0xFFFFFFFFu, src, 2, 2, cols, rows, nullptr, 0, 0, 0);
    EXPECT_EQ(1, c2);
    EXPECT_EQ(3, r2);
    c2 = 0;
    r2 = 2;
    st.blend_it_(c2, r2, 5, 2, dst, 6, 0xFFFFFFFFu, src, 2, 2, cols, rows, nullptr, 0, 0, 0);
    EXPECT_EQ(2, r2) << "row 2 maps past the source rows";

    // A first column already past the edge: the row counts, nothing changes.
    const int past[2] = {7, 7};
    c2 = 0;
    r2 = 0;
    uint32_t one[2] = {5, 5};
    // Both columns map to 7, outside the width of 2, so col stays where it began, yet row still
    // moves on to 1.
    st.blend_it_(c2, r2, 1, 0, one, 2, 0xFFFFFFFFu, src, 2, 2, past, rows, nullptr, 0, 0, 0);
    EXPECT_EQ(0, c2);
    EXPECT_EQ(1, r2);
    EXPECT_EQ(5u, one[0]);
}

TEST(BlendScaled, CoverageComesFromTheSourcePosition)
{
    BS st;
    st.blend_func(1, 7);
    // The source is transparent black, so any change to the destination comes from coverage alone.
    const uint32_t src[2] = {0, 0};
    const uint8_t mask[1 + 2] = {99, 255, 0}; // offset 1: the block starts at mask[1]
    uint32_t dst[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const int cols[5] = {0, 0, 1, 1, 9};
    const int rows[1] = {0};
    int col = 0, row = 0;
    // Columns 0 and 1 map to source column 0 and read mask[1 + 0] = 255, which clears them;
    // columns 2 and 3 read mask[1 + 1] = 0 and stay. Indexing the mask by destination column would
    // give a different pattern.
    st.blend_it_(col, row, 3, 0, dst, 4, 0xFFFFFFFFu, src, 2, 1, cols, rows, mask, 3, 1, 0);
    EXPECT_EQ(0u, dst[0]);
    EXPECT_EQ(0u, dst[1]);
    EXPECT_EQ(0xFFFFFFFFu, dst[2]);
    EXPECT_EQ(0xFFFFFFFFu, dst[3]);
}

TEST(BlendScaled, ByteDestinationNeedsItsWriteMaskByte)
{
    BS st;
    st.blend_func(1, 0);
    const uint8_t src[2] = {7, 8};
    uint8_t dst[2] = {1, 2};
    const int cols[3] = {0, 1, 5};
    const int rows[1] = {0};
    int col = 0, row = 0;
    // A byte destination is governed by the top byte of the write mask. With that byte clear the
    // walk does not run at all, so row stays 0 and the next call can reuse both positions.
    st.blend_it_(col, row, 1, 0, dst, 2, 0x00FFFFFFu, src, 2, 1, cols, rows, nullptr, 0, 0, 0);
    EXPECT_EQ(1, dst[0]);
    EXPECT_EQ(0, row);
    st.blend_it_(col, row, 1, 0, dst, 2, 0xFF000000u, src, 2, 1, cols, rows, nullptr, 0, 0, 0);
    EXPECT_EQ(7, dst[0]);
    EXPECT_EQ(8, dst[1]);
    EXPECT_EQ(1, row);
}

// With identity tables the scaled kernels store what the direct ones do,
// for every pair, every width combination and both write-mask kinds.
TEST(BlendScaled, IdentityTablesMatchTheDirectKernels)
{
    const int n = 48;
    std::vector<uint32_t> d32(n), s32(n);
    std::vector<uint8_t> d8(n), s8(n), mask(n);
    uint32_t seed = 99;
    // A fixed seed makes a failing pair reproducible. Colour channels are multiplied by alpha /
    // 255 so they never exceed alpha, and each fifth mask byte is 0 to exercise uncovered pixels.
    for (int i = 0; i < n; ++i) {
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 24;
        };
        const uint32_t a = next(), b = next();
        d32[i] = a << 24 | (next() * a / 255) | (next() * a / 255) << 8 | (next() * a / 255) << 16;
        s32[i] = b << 24 | (next() * b / 255) | (next() * b / 255) << 8 | (next() * b / 255) << 16;
        d8[i] = static_cast<uint8_t>(next());
        s8[i] = static_cast<uint8_t>(next());
        mask[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : next());
    }
    std::vector<int> idx(n + 1);
    std::iota(idx.begin(), idx.end(), 0);
    const int rows[1] = {0};
    // 33 * 33 factor pairs with two mask choices and two write masks make 4356 rounds of four
    // width combinations. Both write masks have the top byte set, so byte destinations are written
    // under either one.
    for (int sf = 0; sf <= 32; ++sf)
        for (int df = 0; df <= 32; ++df)
            for (const uint8_t* m :
                 {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(mask.data())})
                for (uint32_t wm : {0xFFFFFFFFu, 0xFF00FF00u}) {
                    BS a, b;
                    // a and b start from the same dither count and go through the same sequence of
                    // draws, so dithering cannot make them disagree.
                    a.dither_count_ = b.dither_count_ = 5;
                    a.blend_func(sf, df);
                    b.blend_func(sf, df);
                    int col = 0, row = 0;
                    auto x = d32, y = d32;
                    a.blend_it_(0, 0, n, 1, x.data(), n, wm, s32.data(), n, 0, 0, m, n, 0, 0);
                    // The direct call takes the size n by 1; here the same area is given by its
                    // last indices, n - 1 and 0.
                    b.blend_it_(col, row, n - 1, 0, y.data(), n, wm, s32.data(), n, 1, idx.data(), rows, m, n,
                                0, 0);
                    ASSERT_EQ(x, y) << "32/32 " << sf << "," << df;
                    EXPECT_EQ(a.dither_used_, b.dither_used_) << sf << "," << df;
                    x = d32;
                    y = d32;
                    // The previous walk left its end position here; without the reset the next one
                    // would begin past its range and draw nothing.
                    col = row = 0;
                    a.blend_it_(0, 0, n, 1, x.data(), n, wm, s8.data(), n, 0, 0, m, n, 0, 0);
                    b.blend_it_(col, row, n - 1, 0, y.data(), n, wm, s8.data(), n, 1, idx.data(), rows, m, n,
                                0, 0);
                    ASSERT_EQ(x, y) << "32/8 " << sf << "," << df;
                    auto p = d8, q = d8;
                    col = row = 0;
                    a.blend_it_(0, 0, n, 1, p.data(), n, wm, s32.data(), n, 0, 0, m, n, 0, 0);
                    b.blend_it_(col, row, n - 1, 0, q.data(), n, wm, s32.data(), n, 1, idx.data(), rows, m, n,
                                0, 0);
                    ASSERT_EQ(p, q) << "8/32 " << sf << "," << df;
                    p = d8;
                    q = d8;
                    col = row = 0;
                    a.blend_it_(0, 0, n, 1, p.data(), n, wm, s8.data(), n, 0, 0, m, n, 0, 0);
                    b.blend_it_(col, row, n - 1, 0, q.data(), n, wm, s8.data(), n, 1, idx.data(), rows, m, n,
                                0, 0);
                    ASSERT_EQ(p, q) << "8/8 " << sf << "," << df;
                }
}

TEST(BlendScaled, SourceOverStopsWhereTheWalkStops)
{
    BS st;
    st.blend_func(1, 7);
    const uint32_t src[2 * 2] = {0xFF000000u, 0x80404040u, 0x00000000u, 0xFFFFFFFFu};
    uint32_t dst[2 * 6];
    for (uint32_t& d : dst)
        d = 0xFF808080u;
    const int cols[7] = {0, 0, 1, 1, 2, 2, 2};
    const int rows[2] = {0, 1};
    int col = 0, row = 0;
    // Here the two limits differ: columns stop at 4 because that entry maps outside the source,
    // while rows run through the last index 1 and end at 2.
    st.blend_it_(col, row, 5, 1, dst, 6, 0xFFFFFFFFu, src, 2, 2, cols, rows, nullptr, 0, 0, 0);
    EXPECT_EQ(4, col);
    EXPECT_EQ(2, row);
    EXPECT_EQ(0xFF000000u, dst[0]);
    EXPECT_EQ(0xFF808080u, dst[2]); // 0x40 + 0x40 per channel, alpha saturated
    EXPECT_EQ(0xFF808080u, dst[4]);
    EXPECT_EQ(0xFF808080u, dst[6]) << "transparent source: untouched";
    // Row 1, column 2 maps to the opaque white source pixel, which replaces the destination.
    EXPECT_EQ(0xFFFFFFFFu, dst[8]);
}

TEST(BlendScaled, NarrowPairsThatDrawNothingStillWalk)
{
    const uint8_t src[2] = {7, 8};
    const int cols[3] = {0, 1, 5};
    const int rows[2] = {0, 4};
    // With source factor 0 these destination factors leave a byte destination unchanged, but the
    // position must still advance as if it had been drawn, so a caller that continues from it
    // makes progress.
    for (int df : {3, 10, 30, 31}) {
        BS st;
        st.blend_func(0, df);
        uint8_t dst[2] = {1, 2};
        int col = 0, row = 0;
        st.blend_it_(col, row, 2, 1, dst, 2, 0xFFFFFFFFu, src, 2, 1, cols, rows, nullptr, 0, 0, 0);
        EXPECT_EQ(1, dst[0]) << df;
        EXPECT_EQ(2, dst[1]) << df;
        // rows[1] is 4 and the source has one row, so the walk ends at row 1; cols[2] is 5 against
        // a width of 2, so it ends at column 2.
        EXPECT_EQ(1, row) << df;
        EXPECT_EQ(2, col) << df;
        // Factor 3 is the one in this list that does not mark the dither as used.
        EXPECT_EQ(df != 3, st.dither_used_) << df;
    }
}
