/*
 * Exercises a cache of locked 128 x 128 pages laid over a paged image: a lookup by pixel
 * coordinate hands out a raw address, and the tests check which page and slot that address belongs
 * to. A lookup also selects the current slot, and the stepping calls go on from the pixel last
 * looked up, so the order of calls within a test matters. Writes made through an address are read
 * back from the image itself. Pages start at multiples of 128 counted from the cache's offset,
 * below zero as well as above.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::PagedFixture;

namespace {

// With the default fill of 0 the pages start out solid, so one differing pixel is enough to make a
// page mixed.
kr::TempReference<ilSmartImage> cachedTestMask(uint8_t fill = 0)
{
    return new ilSmartImage(ilPixel(ilTypeUChar, 1, &fill));
}

kr::TempReference<ilSmartImage> cachedTestRgba()
{
    const uint8_t px[4] = {0, 0, 0, 0};
    return new ilSmartImage(ilPixel(ilTypeUChar, 4, px));
}

}  // namespace

using CachedAccess = PagedFixture;

TEST_F(CachedAccess, RingFillsBackwardsAndReusesOldestSlot)
{
    kr::TempReference<ilSmartImage> img = cachedTestMask();
    CachedSmartImage c(img, 0, 0);
    ASSERT_NE(c.GetPixel(5, 5), nullptr);
    // Slots are taken from 31 downwards: the page at x = 0 gets slot 31, and the one at 128, which
    // holds x = 130, gets slot 30.
    EXPECT_EQ(c.currentSlot(), 31);
    c.GetPixel(130, 5);
    EXPECT_EQ(c.currentSlot(), 30);
    // Back to the first page: found in its slot, nothing reloaded.
    c.GetPixel(1, 1);
    EXPECT_EQ(c.currentSlot(), 31);
    EXPECT_EQ(c.slot(31).x0, 0);

    CachedSmartImage w(img, 0, 0);
    // One pixel from each of 32 pages fills slots 31 down to 0. The 33rd page, starting at 32 *
    // 128 = 4096, then has to replace the oldest entry, which sits in slot 31.
    for (int i = 0; i < 32; ++i)
        w.GetPixel(i * 128, 0);
    const int firstSlot = 31;
    EXPECT_EQ(w.slot(firstSlot).x0, 0);
    w.GetPixel(32 * 128, 0);
    EXPECT_EQ(w.currentSlot(), firstSlot);
    EXPECT_EQ(w.slot(firstSlot).x0, 32 * 128);
}

TEST_F(CachedAccess, WritesLandInTheImageAndNegativeOrigins)
{
    kr::TempReference<ilSmartImage> img = cachedTestRgba();
    {
        CachedSmartImage c(img, 0, 0);
        const uint32_t v = 0x80402010u;
        // The address is a byte pointer, so the four-byte pixel is put in with memcpy instead of
        // through a cast pointer.
        std::memcpy(c.GetPixel(-1, -1), &v, 4);
        // Origins round down, not towards zero: -1 lies in the page covering -128 to -1.
        EXPECT_EQ(c.slot(c.currentSlot()).x0, -128);
        EXPECT_EQ(c.slot(c.currentSlot()).y0, -128);
        std::memcpy(c.GetPixel(300, 7), &v, 4);
    }
    // Read from the image once the cache is out of scope, so the values must have reached the
    // image's own pages.
    EXPECT_EQ(img->GetPixel(-1, -1), 0x80402010u);
    EXPECT_EQ(img->GetPixel(300, 7), 0x80402010u);
}

TEST_F(CachedAccess, StepsCrossPageEdges)
{
    kr::TempReference<ilSmartImage> img = cachedTestMask();
    img->SetPixel(128, 3, 9);
    img->SetPixel(127, 3, 8);
    CachedSmartImage c(img, 0, 0);
    c.GetPixel(127, 3);
    // The step starts at column 127, the last of its page, so it must move to the page at 128
    // rather than run past the end of the row. The step back crosses the same edge the other way.
    unsigned char* n = c.GetNextPixel();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(*n, 9);
    unsigned char* p = c.GetPrevPixel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 8);
    int end = 0, start = 0;
    // The end is exclusive, the first column of the next page: from x = 10 it is 128. The start is
    // inclusive, so 200 gives 128 and -5 gives -128.
    c.GetNextPagePixel(10, 3, end);
    EXPECT_EQ(end, 128);
    c.GetPrevPagePixel(200, 3, start);
    EXPECT_EQ(start, 128);
    c.GetPrevPagePixel(-5, 3, start);
    EXPECT_EQ(start, -128);
    // The same edges without locking, also for a cache at an offset.
    const int slot = c.currentSlot();
    c.PageColumns(-5, 3, start, end);
    EXPECT_EQ(-128, start);
    EXPECT_EQ(0, end);
    EXPECT_EQ(slot, c.currentSlot());
    CachedSmartImage shifted(img, 10, 0);
    // With an offset of 10 the pages start at 10, 138 and so on: 137 - 10 = 127 is still in the
    // first page, while 138 - 10 = 128 opens the second.
    shifted.PageColumns(137, 3, start, end);
    EXPECT_EQ(10, start);
    EXPECT_EQ(138, end);
    shifted.PageColumns(138, 3, start, end);
    EXPECT_EQ(138, start);
}

// A page first read and then written must not write into the seed's page.
TEST_F(CachedAccess, ReadThenWriteCopiesASharedPage)
{
    kr::TempReference<ilSmartImage> seed = cachedTestMask();
    const uint8_t fifty = 50;
    seed->fillTile3D(0, 0, 0, 128, 1, 1, &fifty);
    kr::TempReference<ilSmartImage> child = new ilSmartImage(seed.get(), 0, 0, 0, -1);
    {
        CachedSmartImage c(child, 0, 0);
        // The read comes first on purpose: the page is then already in a slot when the write asks
        // for it, and that slot must not be reused as it stands, since it may still point at the
        // seed's page.
        EXPECT_EQ(*c.GetReadOnlyPixel(3, 0), 50);
        unsigned char* w = c.GetPixel(3, 0);
        ASSERT_NE(w, nullptr);
        *w = 200;
    }
    EXPECT_EQ(seed->GetPixel(3, 0), 50u);
    EXPECT_EQ(child->GetPixel(3, 0), 200u);
}

// Page views and cursors give the addresses GetPixel gives, across page
// edges, negative coordinates and cache offsets, for one- and four-byte
// pixels; a lock that moves a page sends the cursor to the new page.
TEST_F(CachedAccess, ViewsAndCursorsAddressLikeGetPixel)
{
    const int offsets[][2] = {{0, 0}, {5, -3}, {-130, 200}};
    // Points on both sides of page edges, such as 127 and 128 or -128 and -129, where a rounding
    // slip would pick the wrong page.
    const int points[][2] = {{0, 0}, {127, 0}, {128, 0}, {-1, -1}, {-128, 5}, {-129, 127},
                             {255, 128}, {256, 255}, {1000, -1000}, {3, 4}};
    for (const int pixelSize : {1, 4}) {
        for (const auto& off : offsets) {
            kr::TempReference<ilSmartImage> img = pixelSize == 1 ? cachedTestMask() : cachedTestRgba();
            CachedSmartImage c(img, off[0], off[1]);
            CachedPixelCursor cursor(&c, CachedSmartImage::kWrite);
            for (const auto& pt : points) {
                const int x = pt[0], y = pt[1];
                const CachedSmartImage::PageView v = c.GetPageView(x, y, CachedSmartImage::kWrite);
                ASSERT_TRUE(v.contains(x, y));
                EXPECT_EQ(v.x1 - v.x0, 128);
                EXPECT_EQ(v.y1 - v.y0, 128);
                // Holds for negative differences too, as the remainder of an exact multiple is 0.
                // Offset -130 with x = 0 gives a page starting at -2, and -2 + 130 = 128.
                EXPECT_EQ((v.x0 - off[0]) % 128, 0);
                EXPECT_EQ(v.step, pixelSize);
                unsigned char* want = c.GetPixel(x, y, CachedSmartImage::kWrite);
                ASSERT_NE(want, nullptr);
                EXPECT_EQ(v.at(x, y), want) << pixelSize << " at " << x << "," << y;
                EXPECT_EQ(cursor.at(x, y), want) << pixelSize << " at " << x << "," << y;
                // The neighbours take the cursor out of its page at some points, for example from
                // 127 to 128, or up from row 0 to -1.
                EXPECT_EQ(cursor.at(x + 1, y), c.GetPixel(x + 1, y, CachedSmartImage::kWrite));
                EXPECT_EQ(cursor.at(x, y - 1), c.GetPixel(x, y - 1, CachedSmartImage::kWrite));
            }
        }
    }

    kr::TempReference<ilSmartImage> seed = cachedTestMask();
    const uint8_t fifty = 50;
    seed->fillTile3D(0, 0, 0, 128, 1, 1, &fifty);
    kr::TempReference<ilSmartImage> child = new ilSmartImage(seed.get(), 0, 0, 0, -1);
    CachedSmartImage c(child, 0, 0);
    CachedPixelCursor reader(&c, CachedSmartImage::kRead);
    EXPECT_EQ(*reader.at(3, 0), 50);
    // The generation tells a cursor that a page address it keeps may be out of date; without that
    // check the reader below would still see 50 in the seed's page.
    const uint32_t before = c.lockGeneration();
    *c.GetPixel(3, 0) = 200;  // locks the page again for writing: a copy
    EXPECT_NE(c.lockGeneration(), before);
    EXPECT_EQ(*reader.at(3, 0), 200);
    EXPECT_EQ(seed->GetPixel(3, 0), 50u);
}

TEST_F(CachedAccess, SolidPagesKeyedByOrigin)
{
    kr::TempReference<ilSmartImage> img = cachedTestMask();
    const uint8_t one = 1;
    img->fillTile3D(-200, 5, 0, 1, 1, 1, &one);        // page (-256, 0), mixed
    img->fillTile3D(20000, 20000, 0, 1, 1, 1, &one);   // far page, mixed
    img->fillTile3D(130, 130, 0, 1, 1, 1, &one);       // page (128, 128), mixed
    CachedSmartImage c(img, 0, 0);
    // Only the three pages written above are mixed. Column -129 falls in the page at -256 but -1
    // in the one at -128, and 20001 shares the page at 156 * 128 = 19968 with the far pixel, while
    // 19000 lies in the one at 18944.
    EXPECT_TRUE(c.IsInSolidPage(5, 5));
    EXPECT_FALSE(c.IsInSolidPage(130, 129));
    EXPECT_FALSE(c.IsInSolidPage(-129, 0));
    EXPECT_TRUE(c.IsInSolidPage(-1, 0));
    EXPECT_FALSE(c.IsInSolidPage(20001, 20001));
    EXPECT_TRUE(c.IsInSolidPage(19000, 20001));
}

TEST_F(CachedAccess, AntiAliasRampsUnderAStep)
{
    kr::TempReference<ilSmartImage> img = cachedTestMask();
    for (int x = 0; x <= 9; ++x)
        img->SetPixel(x, 0, 255);
    for (int x = 5; x <= 9; ++x)
        img->SetPixel(x, 1, 255);
    {
        CachedSmartImage c(img, 0, 0);
        c.AntiAliasEdges(1, ilTile(0, 0, 0, 12, 2, 1));
    }
    // Row 1 starts five pixels later than row 0, and the ramp fills that step with 255 * (x + 1) /
    // 6, cut to a whole number: 42 at x = 0, 212 at x = 4.
    const unsigned want[5] = {42, 85, 127, 170, 212};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(img->GetPixel(x, 1), want[x]) << x;
    // Outside the ramp nothing may change: neither the full row above, nor the part of row 1 that
    // was already set, nor the empty columns 10 and 11.
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(img->GetPixel(x, 0), x <= 9 ? 255u : 0u) << x;
        if (x >= 5) {
            EXPECT_EQ(img->GetPixel(x, 1), x <= 9 ? 255u : 0u) << x;
        }
    }
}
