/*
 * Checks minifySmartImage by reducing small paged images with known pixels and comparing the
 * stored result with averages worked out by hand. Each case fills a source, calls the function
 * with a factor, a start point in the source and an empty destination, then reads the destination
 * back. The cases cover solid pages, rounding, partly covered cells and four-byte pixels.
 */
#include <gtest/gtest.h>

#include "Base/Linear/Point.h"
#include "RasterEngine/PagedImages/ImageScaling.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::PagedFixture;

using MinifySmartImage = PagedFixture;

TEST_F(MinifySmartImage, UniformSourceGivesSolidPages)
{
    kr::TempReference<ilSmartImage> src = new ilSmartImage(NullPixel);
    const uint32_t v = 0xff336699u;
    src->fillTile3D(0, 0, 0, 512, 512, 1, &v);
    kr::TempReference<ilSmartImage> dst = new ilSmartImage(NullPixel);
    // Read after the source is filled, so the comparison below counts only what the reduction
    // itself adds to the cache.
    const int64_t before = SmartImageCache::GetInstance()->UsedBytes();
    minifySmartImage(*src->GetSmartImage(), 0.5, *dst->GetSmartImage(), krLinear::Point2(0, 0), nullptr, nullptr);
    EXPECT_EQ(before, SmartImageCache::GetInstance()->UsedBytes());
    EXPECT_TRUE(dst->FindPageFromOrigin(0, 0, 0)->IsSolidFilled(v));
    EXPECT_TRUE(dst->FindPageFromOrigin(128, 128, 0)->IsSolidFilled(v));
    EXPECT_EQ(v, dst->GetPixel(255, 255));
    // 512 * 0.5 = 256 a side, with no extra row or column at the far edges.
    EXPECT_EQ(ilTile(0, 0, 0, 256, 256, 1), dst->getBounds());
}

TEST_F(MinifySmartImage, AreasAverageWithHalvesAwayFromZero)
{
    const uint8_t zero = 0;
    kr::TempReference<ilSmartImage> src = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    // Columns alternate 0, 0, 255, 255: each 2 x 2 block whose columns are
    // one of each averages 127.5.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            src->SetPixelExp(x, y, (x % 4) >= 2 ? 255 : 0);
    kr::TempReference<ilSmartImage> dst = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    minifySmartImage(*src->GetSmartImage(), 0.5, *dst->GetSmartImage(), krLinear::Point2(1, 0), nullptr, nullptr);
    EXPECT_EQ(128u, dst->GetPixel(0, 0));  // source columns 1 and 2
    EXPECT_EQ(128u, dst->GetPixel(1, 3));  // columns 3 and 4
    // The 16 source columns reduce to about 8, so this pixel lies far past them and keeps the zero
    // fill.
    EXPECT_EQ(0u, dst->GetPixel(100, 100));

    // Fractional footprints weigh the cells they cover in part: factor 0.4
    // (d = 2.5) from x = 0.5 covers 0.5 of column 0, columns 1 and 2, and 0
    // of column 3.
    kr::TempReference<ilSmartImage> ramp = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ramp->SetPixelExp(x, y, unsigned(x * 20));
    kr::TempReference<ilSmartImage> small = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    const ilTile want(0, 0, 0, 2, 2, 1);
    minifySmartImage(*ramp->GetSmartImage(), 0.4, *small->GetSmartImage(), krLinear::Point2(0.5, 0), nullptr, &want);
    // (0.5·0 + 20 + 40 + 0·60) / 2.5 per row = 24
    EXPECT_EQ(24u, small->GetPixel(0, 0));

    // Four-byte pixels average each byte on its own.
    kr::TempReference<ilSmartImage> rgba = new ilSmartImage(NullPixel);
    rgba->SetPixelExp(0, 0, 0xff000000u);
    rgba->SetPixelExp(1, 0, 0xff0000ffu);
    rgba->SetPixelExp(0, 1, 0x01ff0000u);
    rgba->SetPixelExp(1, 1, 0x0100ff00u);
    kr::TempReference<ilSmartImage> half = new ilSmartImage(NullPixel);
    minifySmartImage(*rgba->GetSmartImage(), 0.5, *half->GetSmartImage(), krLinear::Point2(0, 0), nullptr, nullptr);
    // The top byte is (255 + 255 + 1 + 1) / 4 = 128, and each other byte is 255 in one pixel of
    // four, 63.75, rounded to 64. Weighting by the top byte would give other values.
    EXPECT_EQ(0x80404040u, half->GetPixel(0, 0));
}
