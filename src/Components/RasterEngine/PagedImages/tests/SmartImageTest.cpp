/*
 * Checks a table of 128-pixel-square pages through its public calls: page lists, pixel reads and
 * writes, scans, bounds changes and range clipping. A table is given its fill first and its bounds
 * second, and places never written share one default record until a write gives the page pixels of
 * its own. The tests therefore compare record pointers as well as pixel values. The last test
 * drives three tables with a fixed pseudo-random sequence and compares them with maps of what was
 * written.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::Captured;
using pagedtest::PagedFixture;

TEST(SmartImagePageLists, SizesAndSnapping)
{
    // One pixel meets a single page, yet five slots are asked for: the size is an upper bound that
    // also leaves room for the null entry after the last page.
    EXPECT_EQ(5, SmartImage::GetPageListSize(ilTile(0, 0, 1, 1)));
    EXPECT_EQ(10, SmartImage::GetPageListSize(ilTile(0, 0, 128, 128)));
    struct Case {
        ilTile in, out;
    } cases[] = {// Columns -5..4 meet two pages.
                 {ilTile(-5, 3, 10, 10), ilTile(-128, 0, 256, 128)},
                 {ilTile(-5, 3, 5, 10), ilTile(-128, 0, 128, 128)},
                 {ilTile(0, 0, 128, 128), ilTile(0, 0, 128, 128)},
                 {ilTile(100, 200, 60, 1), ilTile(0, 128, 256, 128)}};
    for (Case& c : cases) {
        // Snaps the tile in place. In the last case columns 100..159 meet pages 0 and 128, so nx
        // becomes 256, while row 200 lies in page 128..255, so ny becomes 128.
        SnapOutTile(c.in);
        EXPECT_EQ(c.out.x, c.in.x);
        EXPECT_EQ(c.out.y, c.in.y);
        EXPECT_EQ(c.out.nx, c.in.nx);
        EXPECT_EQ(c.out.ny, c.in.ny);
    }
}

TEST_F(PagedFixture, PagesOutsideTheBoundsAreTheDefaultPage)
{
    SmartImage table;
    table.SetFill(0x11223344u);
    table.SetBounds(0, 0, 1000, 1000, 0);
    SmartImgPage* def = table.GetDefaultPage();
    EXPECT_EQ(def, table.FindPageFromOrigin(2048, 0, 0));
    // A last argument of 1 asks for a page handle of its own at that origin, where 0 above handed
    // back the default page itself.
    SmartImgPage* made = table.FindPageFromOrigin(2048, 0, 1);
    ASSERT_NE(def, made);
    EXPECT_EQ(def->GetData(), made->GetData());  // shares the default record
    EXPECT_EQ(0x11223344u, table.GetPixel(2100, 5));
    EXPECT_EQ(0x11223344u, table.GetPixel(-500, -500));

    // 102528 is 102400 + 128, one page past the coordinate limit. The call warns but must still
    // return a page that reads as the fill.
    SmartImgPage* far1 = table.FindPageFromOrigin(102528, 0, 1);
    EXPECT_NE(std::string::npos, Captured().find("WQM: Warning: Exceeding Max coord range of -102400 to 102400"));
    EXPECT_TRUE(far1->IsSolidFilled(0x11223344u));
    SmartImgPage* far2 = table.FindPageFromOrigin(102528, 0, 1);
    EXPECT_TRUE(far2->IsSolidFilled(0x11223344u));
}

TEST_F(PagedFixture, PixelsWriteOnlyTheirPage)
{
    SmartImage table;
    table.SetFill(0);
    table.SetBounds(-256, -256, 1024, 1024, 0);
    // Negative coordinates floor, so (-1, -1) is the last pixel of page (-128, -128) and leaves
    // page (0, 0) untouched.
    table.SetPixel(-1, -1, 0xff0000ffu);
    table.SetPixel(300, 10, 0x80000080u);
    EXPECT_EQ(0xff0000ffu, table.GetPixel(-1, -1));
    EXPECT_EQ(0x80000080u, table.GetPixel(300, 10));
    EXPECT_EQ(0u, table.GetPixel(0, 0));
    EXPECT_EQ(0xff0000ffu, table.GetAdjacentPixel(-1, -1, 0));  // last pixel was (0, 0)
    // Other pages still share the default record.
    EXPECT_EQ(table.GetDefaultPage()->GetData(), table.FindPageFromOrigin(0, 0, 0)->GetData());
    // Starts at 1 so that the 0 checked afterwards can only have come from IsFilled.
    unsigned v = 1;
    EXPECT_TRUE(table.IsFilled(ilTile(0, 0, 128, 128), v));
    EXPECT_EQ(0u, v);
    // Columns and rows -5..4 take in the pixel written at (-1, -1), so the tile is not uniform.
    EXPECT_FALSE(table.IsFilled(ilTile(-5, -5, 10, 10), v));
    EXPECT_EQ(300, table.PixelScan(-256, 10, 1, 0x80000080u, 0xffffffffu));
    // Row 11 holds no such pixel, so the scan runs to the end of the bounds: -256 + 1024 = 768,
    // the first column past them.
    EXPECT_EQ(768, table.PixelScan(-256, 11, 1, 0x80000080u, 0xffffffffu));
    // A scan that starts outside the bounds gives its start back.
    EXPECT_EQ(-300, table.PixelScan(-300, 11, 1, 0x80000080u, 0xffffffffu));
}

TEST_F(PagedFixture, PageListsWalkRowsAndOrderForSwapping)
{
    SmartImage table;
    table.SetFill(0);
    table.SetBounds(0, 0, 4096, 4096, 0);
    std::vector<PageListItem> items(size_t(SmartImage::GetPageListSize(ilTile(100, 0, 300, 10))));
    int count = 0;
    // Columns 100..399 meet the pages at 0, 128, 256 and 384, hence four entries although 300
    // pixels would fit in three pages.
    table.GetPageList(ilTile(100, 0, 300, 10), items.data(), count, 0, 0);
    ASSERT_EQ(4, count);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(128 * i, items[size_t(i)].x);
        EXPECT_EQ(0, items[size_t(i)].y);
    }
    // The entry after the last page has a null page, so a list can be walked without its count.
    EXPECT_EQ(nullptr, items[4].page);

    // Sorted: resident pages first, most recent first.
    for (int x = 0; x < 6 * 128; x += 128)
        table.SetPixel(x, 0, 5);
    table.SetPixel(128, 0, 6);
    // Eight pages wide, of which the six written above are in memory. The last argument of 1 asks
    // for the sorted order.
    PageIterator it(&table, 0, 0, 8 * 128, 1, 0, 1);
    EXPECT_EQ(8, it.Count());
    int x = -1, y = -1;
    SmartImgPage* p = it.GetNext(x, y);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->IsInMemory());
    EXPECT_LT(x, 6 * 128);
    int n = 1;
    // Set at the first page that is not in memory; a resident page seen after that breaks the
    // order.
    bool residentDone = false;
    while ((p = it.GetNext()) != nullptr) {
        ++n;
        if (!p->IsInMemory())
            residentDone = true;
        else
            EXPECT_FALSE(residentDone);
    }
    EXPECT_EQ(8, n);
    // A width of zero meets no page: the first GetNext returns null and x reads 0.
    PageIterator none(&table, 0, 0, 0, 5, 0, 0);
    EXPECT_EQ(nullptr, none.GetNext(x, y));
    EXPECT_EQ(0, x);
}

TEST_F(PagedFixture, ShrinkingBoundsPrunesPagesOrCutsThem)
{
    SmartImage table;
    table.SetFill(7);
    table.SetBounds(-4096, -4096, 8192, 8192, 0);
    table.SetPixel(10, 10, 1);
    table.SetPixel(200, 10, 2);
    table.SetPixel(3000, 3000, 3);
    table.SetPixel(-3000, 10, 4);
    // The last argument decides what happens to pages outside the new bounds: 1 keeps their pixels
    // for when the bounds grow again, 0 further down drops them.
    table.SetBounds(0, 0, 150, 150, 1);  // pages kept
    table.ExpandBounds(-4096, -4096, 8192, 8192);
    EXPECT_EQ(3u, table.GetPixel(3000, 3000));
    EXPECT_EQ(2u, table.GetPixel(200, 10));
    table.SetBounds(0, 0, 150, 150, 0);
    EXPECT_EQ(1u, table.GetPixel(10, 10));
    table.ExpandBounds(-4096, -4096, 8192, 8192);
    EXPECT_EQ(7u, table.GetPixel(200, 10));   // cut page: outside part refilled
    EXPECT_EQ(7u, table.GetPixel(3000, 3000));  // whole page released
    EXPECT_EQ(7u, table.GetPixel(-3000, 10));
    // 2944 is 23 * 128, the origin of the page that held (3000, 3000). It is back on the default
    // record, not on a refilled copy.
    EXPECT_EQ(table.GetDefaultPage()->GetData(), table.FindPageFromOrigin(2944, 2944, 0)->GetData());
}

TEST_F(PagedFixture, RangeClipReportsChanges)
{
    int x = -200000, y = 0, w = 10, h = 300000;
    EXPECT_TRUE(SmartImage::RangeClip(x, y, w, h));
    EXPECT_EQ(-102400, x);
    EXPECT_EQ(102400, h);
    EXPECT_NE(std::string::npos, Captured().find("WQM: SmartImage had to clip an image op to fit +- 102400\n"));
    x = 0, y = 0, w = -5, h = 5;
    // The result reports clipping to the coordinate range only: the negative width is set to 0 and
    // the call still returns false.
    EXPECT_FALSE(SmartImage::RangeClip(x, y, w, h));
    EXPECT_EQ(0, w);
}

// Pages found again by their origin are the pages a walk of the clusters
// finds: several tables written in turn over many clusters, pages made,
// dropped with their clusters by shrinking bounds and made again, every
// pixel checked against a plain record of what was written.
TEST_F(PagedFixture, PagesFoundAgainAreThoseTheWalkFinds)
{
    constexpr int kTables = 3;
    // Written values have 0x01 as their top byte, so none can be mistaken for this fill.
    constexpr uint32_t kFill = 0x5a5a5a5au;
    SmartImage tables[kTables];
    std::map<std::pair<int, int>, uint32_t> written[kTables];
    for (SmartImage& t : tables) {
        t.SetFill(kFill);
        t.SetBounds(-6000, -6000, 12000, 12000, 0);
    }
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A fixed seed makes each run the same. The product wraps in 32 bits, and the low eight
        // bits are dropped because they repeat after short cycles.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffffu;
    };
    // An ASSERT inside the lambda leaves the lambda only, so the rounds go on after a mismatch.
    auto check = [&](int round) {
        for (int k = 0; k < kTables; ++k)
            for (const auto& [at, value] : written[k])
                ASSERT_EQ(value, tables[k].GetPixel(at.first, at.second))
                    << "table " << k << " at " << at.first << "," << at.second << ", round " << round;
    };
    for (int round = 0; round < 4; ++round) {
        // Runs along a path, as dabs come, each table in turn, with jumps
        // across clusters between runs.
        for (int run = 0; run < 60; ++run) {
            const int k = run % kTables;
            int x = int(next() % 11000) - 5500, y = int(next() % 11000) - 5500;
            for (int step = 0; step < 40; ++step) {
                // x moves by -2..4 and y by -3..3. After 40 steps a run starting within
                // -5500..5499 is at most 160 further out, still inside the 6000 bounds.
                x += int(next() % 7) - 2;
                y += int(next() % 7) - 3;
                const uint32_t value = next() | 0x1000000u;
                tables[k].SetPixel(x, y, value);
                written[k][{x, y}] = value;
            }
        }
        check(round);
        // Shrink one table: the clusters outside go with their pages, a
        // cluster across the edge keeps its slots; then the bounds grow
        // back and the dropped places read as the fill.
        SmartImage& shrunk = tables[round % kTables];
        shrunk.SetBounds(-1000, -1000, 2000, 2000, 0);
        shrunk.ExpandBounds(-6000, -6000, 12000, 12000);
        auto& record = written[round % kTables];
        for (auto it = record.begin(); it != record.end();) {
            const auto [x, y] = it->first;
            // The same half-open square as the SetBounds call above: -1000 is kept, 1000 is not.
            const bool kept = x >= -1000 && x < 1000 && y >= -1000 && y < 1000;
            if (!kept) {
                EXPECT_EQ(kFill, shrunk.GetPixel(x, y)) << x << "," << y;
                // Dropped pixels leave the record too, or the next check would expect their old
                // values. erase returns the following entry, which keeps the loop valid.
                it = record.erase(it);
            } else {
                ++it;
            }
        }
        check(round);
    }
    // Where a cluster went, the page found again is a fresh one of the
    // fill, not the slot it had.
    SmartImage& last = tables[3 % kTables];
    // Both numbers are multiples of 128 (-46 * 128 and 11 * 128), so ox is a page origin at each
    // step. Row 3072 lies below the shrunk bounds.
    for (int ox = -5888; ox < 5888; ox += 1408) {
        if (ox >= -1024 && ox < 1024)
            continue;
        SmartImgPage* p = last.FindPageFromOrigin(ox, 3072, 0);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(p->IsSolidFilled(kFill)) << ox;
    }
}
