/*
 * Checks resize on small images whose results can be worked out by hand. An image is filled,
 * passed to resize with a new width and height, and the returned image is read back after a cast
 * to the source's pixel type. The last argument picks bilinear filtering (true) or nearest
 * (false), and the wrap flags of the source decide what a sample past the edge reads. The caller
 * owns the returned image, hence the unique_ptr around each result.
 */
#include <gtest/gtest.h>

#include <memory>

#include "RasterImage/ImageResize.h"

using namespace krImage;

TEST(ImageResize, BilinearClampsOrWraps)
{
    TypedImage<float> row;
    row.resize(2, 1);
    row.at(0, 0) = 0;
    row.at(1, 0) = 1;
    // Output pixel i samples at (i + 0.5) * 2 / 4, that is 0.25, 0.75, 1.25 and 1.75, and blends
    // the pixels at floor and floor + 1. For the last two the right neighbour is past the edge, so
    // it clamps to pixel 1 and gives 1.
    std::unique_ptr<Image> r(resize(row, 4, 1, true));
    ASSERT_TRUE(r);
    const TypedImage<float>& out = static_cast<const TypedImage<float>&>(*r);
    const float clamped[4] = {0.25f, 0.75f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out.at(i, 0), clamped[i], 1e-5) << i;
    // Wrapping in x makes the neighbour past the edge pixel 0: at 1.25 the blend is 0.75 * 1 +
    // 0.25 * 0 = 0.75.
    row.setWrap(true, false);
    std::unique_ptr<Image> w(resize(row, 4, 1, true));
    const TypedImage<float>& wout = static_cast<const TypedImage<float>&>(*w);
    const float wrapped[4] = {0.25f, 0.75f, 0.75f, 0.25f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(wout.at(i, 0), wrapped[i], 1e-5) << i;
}

TEST(ImageResize, NearestSameSizeAndBytes)
{
    TypedImage<Byte4> im;
    im.resize(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            im.at(x, y) = Byte4{uint8_t(x * 40), uint8_t(y * 80), 7, 255};
    std::unique_ptr<Image> same(resize(im, 5, 3, false));
    const TypedImage<Byte4>& s = static_cast<const TypedImage<Byte4>&>(*same);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(s.at(x, y).r, im.at(x, y).r);
    // Two neighbours of 255 half way in x and y: each product truncates,
    // 127 + 127 across, then 127 + 126 down (the sample sits just short of
    // the middle), where exact arithmetic gives 255.
    TypedImage<Byte4> two;
    two.resize(2, 1);
    two.at(0, 0) = two.at(1, 0) = Byte4{255, 255, 255, 255};
    std::unique_ptr<Image> b(resize(two, 2, 1, true));  // pixel 0 samples at x = 0.5
    EXPECT_EQ(static_cast<const TypedImage<Byte4>&>(*b).at(0, 0).r, 253);
    // Unhandled types give nothing; a zero size an empty image.
    TypedImage<Int4> i4;
    i4.resize(2, 2);
    EXPECT_EQ(resize(i4, 4, 4, true), nullptr);
    TypedImage<Double3> d3;
    EXPECT_EQ(resize(d3, 4, 4, false), nullptr);
    // A zero width still returns an object, unlike the null result for an unhandled type.
    std::unique_ptr<Image> empty(resize(im, 0, 3, true));
    EXPECT_EQ(empty->xSize(), 0);
}

TEST(ImageResize, HalfPixelsRoundEachStep)
{
    TypedImage<Half4> h;
    h.resize(2, 1);
    h.at(0, 0) = Half4(half(0.0f), half(1.0f), half(2.0f), half(1.0f));
    h.at(1, 0) = Half4(half(1.0f), half(1.0f), half(4.0f), half(1.0f));
    std::unique_ptr<Image> r(resize(h, 4, 1, true));
    const TypedImage<Half4>& out = static_cast<const TypedImage<Half4>&>(*r);
    // A quarter of the way from 0 to 1; blue below is 2 + 0.75 * 2 = 3.5.
    EXPECT_EQ(float(out.at(0, 0).r), 0.25f);
    EXPECT_EQ(float(out.at(1, 0).b), 3.5f);
    EXPECT_EQ(float(out.at(3, 0).g), 1.0f);
}
