/*
 * Checks the image filters on small images whose results can be worked out by hand: the suggested
 * blur diameter, the blur itself, filling unknown pixels from known ones, and tracing the outlines
 * of a mask. Two helpers turn vectors into images and back, so whole results can be compared at
 * once. Random images and masks then test two general rules: a wrapped blur keeps the total, and
 * the signed area of the outlines equals the number of inside pixels.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RasterImage/ImageFilters.h"

using namespace krImage;

namespace {

template <class T>
void filtersFill(TypedImage<T>& im, int w, int h, const std::vector<T>& px)
{
    im.resize(w, h);
    // Pixels are taken row by row, and px must hold at least w * h of them.
    for (int i = 0; i < w * h; ++i)
        im.pixels()[i] = px[size_t(i)];
}

template <class T>
std::vector<T> filtersRow(const TypedImage<T>& im)
{
    // Returns all pixels of the image, not just one row.
    return std::vector<T>(im.pixels(), im.pixels() + im.area());
}

}  // namespace

TEST(ImageFilters, SuggestedDiameter)
{
    TypedImage<float> im;
    im.resize(1000, 500);
    // Reducing 1000 to 100 is a ratio of 10 and gives 11; an unchanged size gives 2. A wider
    // target gives 0 even though the height shrinks, and so does a target width of zero.
    EXPECT_EQ(suggestFilterDiamater(im, 100, 100), 11);
    EXPECT_EQ(suggestFilterDiamater(im, 1000, 500), 2);
    EXPECT_EQ(suggestFilterDiamater(im, 2000, 100), 0);
    EXPECT_EQ(suggestFilterDiamater(im, 0, 100), 0);
}

TEST(ImageFilters, BlurRowsAndWrap)
{
    TypedImage<float> in, out;
    filtersFill(in, 5, 1, std::vector<float>{0, 0, 8, 0, 0});
    imageBlur(in, out, 1, false, false);
    // Diameter 1 spreads the 8 with weights 1/4, 1/2 and 1/4. It does not reach the ends, so
    // wrapping changes nothing in the next call.
    EXPECT_EQ(filtersRow(out), (std::vector<float>{0, 2, 4, 2, 0}));
    imageBlur(in, out, 1, true, false);
    EXPECT_EQ(filtersRow(out), (std::vector<float>{0, 2, 4, 2, 0}));
    imageBlur(in, out, 3, true, false);
    // The five results still add up to 8, although the centre pixel itself gets 0.
    EXPECT_EQ(filtersRow(out), (std::vector<float>{1, 3, 0, 3, 1}));
    imageBlur(in, out, 0, false, false);
    EXPECT_EQ(filtersRow(out), filtersRow(in));

    // Bytes truncate after each pass; equal inputs stay equal.
    TypedImage<unsigned char> b, bo;
    filtersFill(b, 3, 3, std::vector<unsigned char>(9, 77));
    imageBlur(b, bo, 4, false, false);
    EXPECT_EQ(filtersRow(bo), std::vector<unsigned char>(9, 77));
    // Types without a blur only resize the output.
    TypedImage<Float4> f4, f4o;
    f4.resize(4, 2);
    imageBlur(f4, f4o, 3, false, false);
    EXPECT_EQ(f4o.xSize(), 4);
    EXPECT_EQ(f4o.ySize(), 2);
    // Mismatched types do nothing.
    TypedImage<float> untouched;
    imageBlur(b, untouched, 3, false, false);
    // The size stays 0 because mismatched types are turned away before the output is resized.
    EXPECT_EQ(untouched.xSize(), 0);
}

TEST(ImageFilters, BlurKeepsTheMeanOfAWrappedImage)
{
    // A wrapped blur averages taps: the image's total is kept.
    std::mt19937 rng(2);
    TypedImage<float> in, out;
    std::vector<float> px(64 * 32);
    for (auto& v : px)
        v = float(rng() % 100);
    filtersFill(in, 64, 32, px);
    imageBlur(in, out, 9, true, true);
    double a = 0, b = 0;
    for (int i = 0; i < in.area(); ++i) {
        a += in.pixels()[i];
        b += out.pixels()[i];
    }
    // The total is around 100000, so the tolerance only allows for float rounding.
    EXPECT_NEAR(a, b, 1e-2);
    TypedImage<Half4> h, ho;
    h.resize(8, 8);
    // 1, 2 and 0.5 are exact as halves, so a blur of equal pixels can be compared without a
    // tolerance.
    for (int i = 0; i < 64; ++i)
        h.pixels()[i] = Half4(half(1.0f), half(2.0f), half(0.5f), half(1.0f));
    imageBlur(h, ho, 5, false, false);
    EXPECT_EQ(float(ho.at(3, 3).g), 2.0f);
}

TEST(ImageFilters, InterpolateFillsBetweenKnownPixels)
{
    TypedImage<unsigned char> flags, values;
    filtersFill(flags, 6, 1, std::vector<unsigned char>{0, 1, 0, 0, 1, 0});
    // The 99s mark unknown pixels and must all disappear. Between 10 and 40 the gap is filled
    // linearly with 20 and 30; outside the known pixels the nearest value is repeated.
    filtersFill(values, 6, 1, std::vector<unsigned char>{99, 10, 99, 99, 40, 99});
    imageInterpolate(flags, values);
    EXPECT_EQ(filtersRow(values), (std::vector<unsigned char>{10, 10, 20, 30, 40, 40}));

    // A pixel whose row and column hold nothing known is filled by the second step.
    filtersFill(flags, 3, 3, std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 0});
    filtersFill(values, 3, 3, std::vector<unsigned char>{50, 0, 0, 0, 0, 0, 0, 0, 0});
    imageInterpolate(flags, values);
    EXPECT_EQ(filtersRow(values), std::vector<unsigned char>(9, 50));

    // With no known pixel there is nothing to fill from, so the values stay as they are.
    TypedImage<unsigned char> none, kept;
    filtersFill(none, 2, 1, std::vector<unsigned char>{0, 0});
    filtersFill(kept, 2, 1, std::vector<unsigned char>{3, 4});
    imageInterpolate(none, kept);
    EXPECT_EQ(filtersRow(kept), (std::vector<unsigned char>{3, 4}));
}

TEST(ImageFilters, MaskOutlines)
{
    TypedImage<unsigned char> m;
    kr::list<Boundary3d> out;
    filtersFill(m, 1, 1, std::vector<unsigned char>{200});
    computeMaskBoundaries(m, out);
    ASSERT_EQ(out.size(), 1);
    const Boundary3d& b = out.front();
    // The points are x, y, z triples that walk round the pixel's square with z = 0, and the first
    // corner is repeated at the end to close the outline.
    EXPECT_EQ(std::vector<float>(b.points.begin(), b.points.end()),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}));
    // The parameters are pairs whose first number is the length walked so far, here 0 to 4.
    EXPECT_EQ(std::vector<float>(b.parameters.begin(), b.parameters.end()),
              (std::vector<float>{0, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
    filtersFill(m, 1, 1, std::vector<unsigned char>{100});
    computeMaskBoundaries(m, out);
    // The list still held an outline from the call before, so it must be emptied even when nothing
    // is found.
    EXPECT_EQ(out.size(), 0);
    filtersFill(m, 3, 3, std::vector<unsigned char>{255, 255, 255, 255, 0, 255, 255, 255, 255});
    computeMaskBoundaries(m, out);
    ASSERT_EQ(out.size(), 2);
    // The second to last parameter is the outline's total length: 12 round the 3 x 3 block and 4
    // round the hole in its middle.
    EXPECT_EQ(out.front().parameters[out.front().parameters.size() - 2], 12.0f);
    EXPECT_EQ(out.back().parameters[out.back().parameters.size() - 2], 4.0f);
}

// The outlines' signed area is the number of inside pixels, on random masks.
TEST(ImageFilters, OutlineAreaMatchesInsidePixels)
{
    std::mt19937 rng(4);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 1 + int(rng() % 30), h = 1 + int(rng() % 30);
        std::vector<unsigned char> px(size_t(w * h));
        int inside = 0;
        for (auto& v : px) {
            v = uint8_t(rng());
            // A pixel counts as inside from 128 upwards.
            inside += v >= 128;
        }
        TypedImage<unsigned char> m;
        filtersFill(m, w, h, px);
        kr::list<Boundary3d> out;
        computeMaskBoundaries(m, out);
        double area = 0;
        for (const Boundary3d& b : out) {
            const int n = b.points.size() / 3;
            // The shortest closed outline has four corners plus the repeated first one.
            ASSERT_GE(n, 5);
            EXPECT_EQ(b.points[0], b.points[(n - 1) * 3]);
            EXPECT_EQ(b.points[1], b.points[(n - 1) * 3 + 1]);
            // The shoelace formula sums twice the signed area. Holes run the other way and
            // subtract: a 3 x 3 ring gives 9 - 1 = 8, its number of inside pixels.
            for (int i = 0; i + 1 < n; ++i)
                area += double(b.points[i * 3]) * b.points[(i + 1) * 3 + 1] -
                        double(b.points[(i + 1) * 3]) * b.points[i * 3 + 1];
        }
        // The corners are small whole numbers, so the doubles are exact and need no tolerance.
        ASSERT_EQ(area / 2, double(inside)) << "trial " << trial;
    }
}
