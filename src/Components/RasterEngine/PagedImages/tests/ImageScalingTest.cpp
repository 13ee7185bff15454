/*
 * Runs the scaling functions on small generated grids whose pixel values tell where each pixel
 * came from, so that a wrong offset shows up as a wrong number. Some tests check values, others
 * only the size of the result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RasterEngine/PagedImages/ImageScaling.h"

namespace {

// A one-channel W x H image whose pixel (x, y) is 10 y + x.
kr::Reference<ilImage> scalingTestGrid(int w, int h)
{
    kr::Reference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(w, h, 1), ilTypeUChar, ilOrderInterleaved));
    uint8_t* d = static_cast<uint8_t*>(m->getDataPtr());
    // Values are unique up to 10 x 10, where the largest is 99. Larger grids wrap at 256, so the
    // tests using them compare sizes only.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d[y * w + x] = uint8_t(10 * y + x);
    return kr::Reference<ilImage>(m.get());
}

uint8_t scalingTestAt(ilZTMemoryImg* m, int x, int y) { return static_cast<uint8_t*>(m->getDataPtr())[y * m->getXsize() + x]; }

}  // namespace

TEST(ImageScaling, PointSamplingReadsEveryOtherPixel)
{
    auto out = ScaleImage_PointSampling(scalingTestGrid(4, 4), 0, 0, 2, 2);
    ASSERT_NE(nullptr, out.get());
    ASSERT_EQ(2, out->getXsize());
    // The results are source pixels (0, 0), (2, 0), (0, 2) and (2, 2) untouched; averaging the
    // first block of 0, 1, 10 and 11 would not give 0.
    EXPECT_EQ(0, scalingTestAt(out.get(), 0, 0));
    EXPECT_EQ(2, scalingTestAt(out.get(), 1, 0));
    EXPECT_EQ(20, scalingTestAt(out.get(), 0, 1));
    EXPECT_EQ(22, scalingTestAt(out.get(), 1, 1));
}

TEST(ImageScaling, FactorsGiveTheirSizes)
{
    struct Case {
        float factor;
        int size;
    } cases[] = {{0.5f, 50}, {0.2f, 20}, {1.0f, 100}};
    for (const Case& c : cases) {
        auto out = ScaleImage(scalingTestGrid(100, 100), c.factor);
        ASSERT_NE(nullptr, out.get()) << c.factor;
        EXPECT_EQ(c.size, out->getXsize()) << c.factor;
        EXPECT_EQ(c.size, out->getYsize()) << c.factor;
    }
    auto squeezed = ScaleImageBilinear(scalingTestGrid(64, 64), 1.0f, 0.5f);
    ASSERT_NE(nullptr, squeezed.get());
    EXPECT_EQ(64, squeezed->getXsize());
    EXPECT_EQ(32, squeezed->getYsize());
}

TEST(ImageScaling, RectanglesAreShiftedIntoTheSource)
{
    // A rectangle starting at -5 with width 8 keeps its width and moves to 0, where cropping would
    // leave 3 columns. One of 20 x 20 is cut to the 10 x 10 source.
    struct Case {
        int x, y, w, h, outW, outH;
    } cases[] = {{-5, 0, 8, 10, 8, 10}, {-5, -5, 20, 20, 10, 10}, {2, 3, 4, 2, 4, 2}};
    for (const Case& c : cases) {
        auto out = ScaleImageBilinear(scalingTestGrid(10, 10), 1.0f, 1.0f, c.x, c.y, c.w, c.h, FilterBilinear,
                                      FilterBilinear);
        ASSERT_NE(nullptr, out.get());
        EXPECT_EQ(c.outW, out->getXsize()) << c.x;
        EXPECT_EQ(c.outH, out->getYsize()) << c.x;
        const int x0 = c.x < 0 ? 0 : c.x, y0 = c.y < 0 ? 0 : c.y;
        // At a factor of 1 the filter must reproduce the source, so output (1, 1) is one pixel in
        // from the shifted corner: for the corner (2, 3) that is 10 * 4 + 3 = 43.
        EXPECT_EQ(10 * (y0 + 1) + x0 + 1, scalingTestAt(out.get(), 1, 1)) << c.x;
    }
}
