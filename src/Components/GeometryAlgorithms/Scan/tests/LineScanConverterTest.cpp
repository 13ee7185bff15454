/*
 * Scans single lines on tiny rasters and compares the pixels reported through the callback with
 * positions worked out by hand. The callback appends to a vector that belongs to the test, so a
 * test that scans again clears it first. The value returned by scanLine is checked as the number
 * of pixels reported.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GeometryAlgorithms/Scan/LineScanConverter.h"

using krGeom::LineScanConverter;

namespace {

// param is the position along the line as given, 0 at its start and 1 at its end, whatever order
// the pixels arrive in.
struct Pixel {
    int col, row;
    double param;
    bool reversed;
};

void collect(void* data, int col, int row, double param, bool reversed)
{
    static_cast<std::vector<Pixel>*>(data)->push_back({col, row, param, reversed});
}

}  // namespace

TEST(LineScanConverter, HorizontalLineBothWays)
{
    std::vector<Pixel> px;
    LineScanConverter s(5, 5, 0.0f, collect, &px);
    // With margin 0 the outer samples lie at 0 and 1, so five columns are 0.25 apart and y = 0.5
    // is row 0.5 * 4 = 2.
    EXPECT_EQ(s.scanLine(0.0f, 0.5f, 1.0f, 0.5f), 5);
    ASSERT_EQ(px.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(px[size_t(i)].col, i);
        EXPECT_EQ(px[size_t(i)].row, 2);
        EXPECT_DOUBLE_EQ(px[size_t(i)].param, 0.25 * i);
        EXPECT_FALSE(px[size_t(i)].reversed);
    }
    px.clear();
    // The columns still arrive from left to right; param falls from 1 instead, and reversed tells
    // the callback so.
    EXPECT_EQ(s.scanLine(1.0f, 0.5f, 0.0f, 0.5f), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(px[size_t(i)].col, i);
        EXPECT_DOUBLE_EQ(px[size_t(i)].param, 1.0 - 0.25 * i);
        EXPECT_TRUE(px[size_t(i)].reversed);
    }
}

TEST(LineScanConverter, SteepDiagonalClampedAndSinglePixel)
{
    std::vector<Pixel> px;
    LineScanConverter s(9, 5, 0.0f, collect, &px);
    // |drow| = |dcol| = 4: not steep, one pixel per column.
    EXPECT_EQ(s.scanLine(0.0f, 0.0f, 0.5f, 1.0f), 5);
    for (size_t i = 0; i < px.size(); ++i) {
        EXPECT_EQ(px[i].col, int(i));
        EXPECT_EQ(px[i].row, int(i));
    }
    px.clear();
    // Steep: along rows.
    LineScanConverter tall(5, 9, 0.0f, collect, &px);
    // Columns run from 0.5 * 4 = 2 to 0.75 * 4 = 3 over nine rows, so the rows lead.
    EXPECT_EQ(tall.scanLine(0.5f, 0.0f, 0.75f, 1.0f), 9);
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(px[i].row, int(i));
    px.clear();
    // Ends beyond the raster land on the border pixels.
    EXPECT_EQ(s.scanLine(-3.0f, 0.5f, 7.0f, 0.5f), 9);
    EXPECT_EQ(px.front().col, 0);
    EXPECT_EQ(px.back().col, 8);
    px.clear();
    // Inside one pixel, and of no length.
    EXPECT_EQ(s.scanLine(0.25f, 0.5f, 0.25f, 0.5f), 1);
    // An exact 0.0 also rules out a NaN from dividing by the zero length.
    EXPECT_EQ(px[0].param, 0.0);
}

TEST(LineScanConverter, HalfSlopeRoundsTowardsTheEnd)
{
    std::vector<Pixel> px;
    LineScanConverter s(5, 3, 0.0f, collect, &px);
    // Columns 0..4, rows 0..2: 2 |dminor| = 4 >= dmajor = 4 on the first step.
    EXPECT_EQ(s.scanLine(0.0f, 0.0f, 1.0f, 1.0f), 5);
    // The exact rows are 0, 0.5, 1, 1.5 and 2; both halves go up.
    const int rows[5] = {0, 1, 1, 2, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(px[size_t(i)].row, rows[i]) << i;
}

TEST(LineScanConverter, MarginMovesTheSamplePoints)
{
    std::vector<Pixel> px;
    // Margin 0.5 on 4 pixels: samples at 1/8, 3/8, 5/8, 7/8.
    LineScanConverter s(4, 1, 0.5f, collect, &px);
    s.scanLine(0.0f, 0.0f, 1.0f, 0.0f);
    ASSERT_EQ(px.size(), 4u);
    // param belongs to the sample point, so it starts at 0.125 although the line starts at 0.
    EXPECT_DOUBLE_EQ(px[0].param, 0.125);
    EXPECT_DOUBLE_EQ(px[3].param, 0.875);
}
