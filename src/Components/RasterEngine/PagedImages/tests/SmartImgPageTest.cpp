/*
 * Checks a single page handle and the record behind it: solid fills, memory buffers, sharing,
 * retention, alpha repair and the scan for uniform content. Copying a handle shares the record,
 * and the first write through one handle moves it to a record of its own. Pixels written straight
 * through GetDataPtr go unnoticed by the page, so a test that wants them scanned calls MarkForScan
 * afterwards. Pages are given back with UnRef, and several tests compare the cache's counters
 * before and after.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RasterEngine/PagedImages/ForceAlphaValid.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::Captured;
using pagedtest::PagedFixture;

namespace {

// A four-byte page in memory with distinct pixels, owned by its handle.
void pageTestMakeNoisy(SmartImgPage& p, uint32_t seed)
{
    // MakeFilled gives the handle a solid record without pixels; realizing it for writing then
    // provides the buffer that GetDataPtr returns.
    p.MakeFilled(0, 4);
    p.Realize(RealizeWrite);
    uint32_t* px = static_cast<uint32_t*>(p.GetDataPtr());
    ASSERT_NE(nullptr, px);
    // 40503 is odd, so the products stay distinct in the low 24 bits for all 16384 pixels. The top
    // byte is forced to 0xff, which makes the page opaque.
    for (int i = 0; i < SmartImgPage::kNumPixels; ++i)
        px[i] = 0xff000000u | (seed * 2654435761u + uint32_t(i) * 40503u);
}

}  // namespace

TEST(SmartImgPageGeometry, OriginsFloorToPages)
{
    // Origins round towards minus infinity: -1 belongs to page -128, where a plain division would
    // give 0, and -129 belongs to page -256.
    struct Case {
        int x, y, ox, oy;
    } cases[] = {{-1, -1, -128, -128}, {127, 128, 0, 128}, {-128, -129, -128, -256}, {0, 0, 0, 0}, {255, -1, 128, -128}};
    for (const Case& c : cases) {
        int ox = 1, oy = 1, ux = 0, uy = 0;
        SmartImgPage::FindOrigin(c.x, c.y, ox, oy, ux, uy);
        EXPECT_EQ(c.ox, ox) << c.x;
        EXPECT_EQ(c.oy, oy) << c.y;
        // The upper edges are exclusive, one page past the origin.
        EXPECT_EQ(ox + 128, ux);
        EXPECT_EQ(oy + 128, uy);
    }
    int x = -5, y = 120, w = 20, h = 20;
    // Works in page coordinates. Columns -5..14 are cut to 0..14, which is 15 wide; rows 120..139
    // are cut to 120..127, which is 8 high.
    SmartImgPage::ClipToPage(x, y, w, h);
    EXPECT_EQ(0, x);
    EXPECT_EQ(15, w);
    EXPECT_EQ(120, y);
    EXPECT_EQ(8, h);
}

TEST_F(PagedFixture, NullHandleAnswersClearAndZero)
{
    SmartImgPage p;
    EXPECT_TRUE(p.IsSolidFilled(0u));
    EXPECT_FALSE(p.IsSolidFilled(5u));
    EXPECT_EQ(SmartImgTransClear, p.GetTransparency());
    EXPECT_EQ(SmartImgTransClear, p.TestTransparency(nullptr));
    EXPECT_EQ(AlphaValid, p.CheckAlpha());
    p.DrawHorizLine(0, 5, 0, 7);  // no record to draw into
    EXPECT_TRUE(p.IsNull());
}

TEST_F(PagedFixture, SolidPagesRealiseForReadingWithoutMemory)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    SmartImgPage p(0x80402010u, 4);
    const int64_t before = cache->UsedBytes();
    // Realizing a solid page for reading leaves it solid: there is no buffer, and GetPixel answers
    // from the fill value.
    p.Realize(RealizeRead);
    EXPECT_TRUE(p.IsSolidFilled(0x80402010u));
    EXPECT_EQ(nullptr, p.GetDataPtr());
    EXPECT_EQ(before, cache->UsedBytes());
    EXPECT_EQ(0x80402010u, p.GetPixel(5, 9));

    p.Realize(RealizeWrite);
    ASSERT_TRUE(p.IsInMemory());
    // 128 * 128 pixels of four bytes are 65536 bytes, charged when the buffer is made and taken
    // off again by UnRef.
    EXPECT_EQ(before + 65536, cache->UsedBytes());
    const uint32_t* px = static_cast<const uint32_t*>(p.GetDataPtr());
    EXPECT_EQ(0x80402010u, px[0]);
    EXPECT_EQ(0x80402010u, px[16383]);
    EXPECT_EQ(0x80402010u, px[8000]);
    p.UnRef(1);
    EXPECT_EQ(before, cache->UsedBytes());
}

TEST_F(PagedFixture, SharedRecordIsCopiedOnFirstWrite)
{
    SmartImgPage a;
    pageTestMakeNoisy(a, 3);
    SmartImgPage b(a);
    ASSERT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(2, a.GetRefCnt());
    // A bare pointer kept for comparison; it does not count as a reference.
    PageData* shared = b.GetData();
    const uint32_t was = b.GetPixel(7, 7);

    // The writing handle is the one that moves. b stays on the old record as its sole holder, and
    // the new record points back to the old one as its duplicate.
    a.Realize(RealizeWrite);
    EXPECT_NE(shared, a.GetData());
    EXPECT_EQ(shared, a.GetData()->duplicate);
    EXPECT_EQ(1, b.GetRefCnt());
    EXPECT_EQ(1, a.GetRefCnt());
    EXPECT_EQ(0, std::memcmp(a.GetDataPtr(), b.GetDataPtr(), 65536));
    EXPECT_TRUE(a.InMemDuplicate());
    // Merging must clear the duplicate link, and releasing a afterwards must leave b's pixels
    // readable.
    a.MergeWithPotentialDuplicate();
    EXPECT_EQ(nullptr, a.GetData()->duplicate);
    a.UnRef(1);
    EXPECT_EQ(was, b.GetPixel(7, 7));
    b.UnRef(1);
}

TEST_F(PagedFixture, WritesToSharedRecordsNeverReachTheOtherHandle)
{
    // Every writing path of a page: each must copy a shared record first.
    struct Case {
        const char* name;
        void (*write)(SmartImgPage&);
    } cases[] = {
        {"SetPixel", [](SmartImgPage& p) { p.SetPixel(0x01020304u, 4, 4); }},
        {"DrawHorizLine", [](SmartImgPage& p) { p.DrawHorizLine(0, 127, 4, 0x05060708u); }},
        {"ForceAlphaValid", [](SmartImgPage& p) { p.ForceAlphaValid(1); }},
    };
    for (const Case& c : cases) {
        SmartImgPage a;
        pageTestMakeNoisy(a, 9);
        // Colour above alpha so that the repair has something to change.
        static_cast<uint32_t*>(a.GetDataPtr())[4 + 128 * 4] = 0x00ffffffu;
        // Copied after the pixel was poked in, so both handles start from 0x00ffffff at (4, 4), a
        // value each of the three writes changes.
        SmartImgPage b(a);
        const uint32_t before = b.GetPixel(4, 4);
        c.write(a);
        EXPECT_NE(a.GetData(), b.GetData()) << c.name;
        EXPECT_EQ(before, b.GetPixel(4, 4)) << c.name;
        EXPECT_NE(before, a.GetPixel(4, 4)) << c.name;
        a.UnRef(1);
        b.UnRef(1);
    }
    // A shared solid page keeps its fill while the copy is repaired.
    SmartImgPage s(0x00101010u, 4);
    SmartImgPage t(s);
    // Colour over zero alpha is repaired to full alpha. On a solid page that changes the fill
    // value, so a shared solid record has to be split as well.
    s.ForceAlphaValid(1);
    EXPECT_EQ(0xff101010u, s.GetFillValue());
    EXPECT_EQ(0x00101010u, t.GetFillValue());
    s.UnRef(1);
    t.UnRef(1);
}

TEST_F(PagedFixture, ReplaceAndDiscardDropContent)
{
    SmartImgPage a;
    pageTestMakeNoisy(a, 4);
    SmartImgPage b(a);
    // Discarding leaves the shared record to b and turns a into a solid page of 0, with nothing
    // copied.
    a.Realize(RealizeDiscard);
    EXPECT_TRUE(a.IsSolidFilled(0u));
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_EQ(1, b.GetRefCnt());
    a.Realize(RealizeReplace);  // unshared solid: a private buffer
    EXPECT_TRUE(a.IsInMemory());
    a.UnRef(1);
    b.UnRef(1);
}

TEST_F(PagedFixture, RetainingTwiceEndsWithOneRelease)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    SmartImgPage p;
    pageTestMakeNoisy(p, 5);
    const int32_t retained = cache->RetainedCount();
    p.ForceRetain();
    // The second call must not count again: retention is a state of the page, shown by priority
    // 255, and a single DontRetain ends it.
    p.ForceRetain();
    EXPECT_EQ(255, p.GetPriority());
    EXPECT_EQ(retained + 1, cache->RetainedCount());
    p.DontRetain();
    EXPECT_EQ(0, p.GetPriority());
    EXPECT_EQ(retained, cache->RetainedCount());
    // A page no longer retained goes back to the head of the big queue.
    EXPECT_EQ(p.GetData(), cache->BigHead());
    p.UnRef(1);
}

TEST_F(PagedFixture, AlphaClassesAndRepairs)
{
    SmartImgPage p(0, 4);
    p.Realize(RealizeWrite);
    uint32_t* px = static_cast<uint32_t*>(p.GetDataPtr());
    std::memset(px, 0, 65536);
    px[100] = 0x0000000au;  // colour 10 over alpha 0 everywhere
    EXPECT_EQ(AlphaForceOpaque, p.CheckAlpha());

    for (int i = 0; i < SmartImgPage::kNumPixels; ++i)
        px[i] = 0x20101010u;
    px[50] = 0x10120000u;  // worst: 0x12 over 0x10
    px[51] = 0x10001100u;
    // The worst excess is 2 (0x12 over 0x10), small enough to be mended by raising alpha to the
    // largest colour channel: px[50] gets 0x12, px[51] gets 0x11, and valid pixels keep theirs.
    EXPECT_EQ(AlphaBump, p.CheckAlpha());
    p.ForceAlphaValid(2);
    EXPECT_EQ(0x12120000u, px[50]);
    EXPECT_EQ(0x11001100u, px[51]);
    EXPECT_EQ(0x20101010u, px[52]);
    EXPECT_EQ(AlphaValid, p.CheckAlpha());

    // Colour 0xff over alpha 0x80 exceeds it by 127, too much for a bump, so the page is classed
    // as not premultiplied and colour is scaled instead: 255 * 128 / 255 = 128, or 0x80.
    px[7] = 0x80ff0000u;
    EXPECT_EQ(AlphaPremultiply, p.CheckAlpha());
    p.ForceAlphaValid(3);
    EXPECT_EQ(0x80800000u, px[7]);  // 255 at half alpha
    p.UnRef(1);

    // The free form prints its warning through the sink.
    uint32_t loose[2] = {0x00000020u, 0x00000000u};
    ForceAlphaValidPixels(loose, 2);
    EXPECT_EQ(0xff000020u, loose[0]);
    EXPECT_NE(std::string::npos, Captured().find("WQM: Warning: Forcing image Alpha to be opaque.\n"));
}

TEST_F(PagedFixture, HorizontalLinesWithinTheRow)
{
    SmartImgPage p(0, 1);
    // The ends may come in either order and both are included: 10 and 5 paint columns 5..10. This
    // first real change gives the solid page its buffer.
    p.DrawHorizLine(10, 5, 3, 9);
    ASSERT_TRUE(p.IsInMemory());
    for (int x = 0; x < 128; ++x)
        EXPECT_EQ((x >= 5 && x <= 10) ? 9u : 0u, p.GetPixel(x, 3)) << x;
    EXPECT_EQ(0u, p.GetPixel(7, 2));
    EXPECT_EQ(0u, p.GetPixel(7, 4));
    // Lines with an end or a row outside 0..127 are dropped whole, not clipped: the two calls
    // aimed at row 2 leave it at 0.
    p.DrawHorizLine(0, 10, 128, 9);
    p.DrawHorizLine(0, 128, 2, 9);
    p.DrawHorizLine(-1, 3, 2, 9);
    for (int x = 0; x < 128; ++x)
        EXPECT_EQ(0u, p.GetPixel(x, 2));
    // Nothing to do on a page already of that value: it stays solid.
    SmartImgPage q(4, 1);
    q.DrawHorizLine(0, 127, 0, 4);
    EXPECT_TRUE(q.IsSolidFilled());
    p.UnRef(1);
    q.UnRef(1);
}

TEST_F(PagedFixture, UniformQueuedPageTurnsSolidOnScan)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    SmartImgPage p;
    pageTestMakeNoisy(p, 6);
    uint32_t* px = static_cast<uint32_t*>(p.GetDataPtr());
    for (int i = 0; i < SmartImgPage::kNumPixels; ++i)
        px[i] = 0x7f102030u;
    p.MarkForScan();
    const int64_t used = cache->UsedBytes();
    // A null tile means the whole page. Finding one value throughout turns the page solid and
    // gives its 65536 bytes back.
    EXPECT_TRUE(p.CheckForSolid(nullptr));
    EXPECT_TRUE(p.IsSolidFilled(0x7f102030u));
    EXPECT_EQ(nullptr, p.GetDataPtr());
    EXPECT_EQ(used - 65536, cache->UsedBytes());

    // One differing pixel: not solid, and its class is worked out.
    pageTestMakeNoisy(p, 7);
    // The pointer has to be fetched again, because the earlier buffer went away when the page
    // turned solid.
    px = static_cast<uint32_t*>(p.GetDataPtr());
    for (int i = 0; i < SmartImgPage::kNumPixels; ++i)
        px[i] = 0xff000000u;
    // Index 9000 is column 40 of row 70, outside the 64 by 64 corner tested below. That corner is
    // uniform although the page is not.
    px[9000] = 0xff000001u;
    p.MarkForScan();
    EXPECT_FALSE(p.CheckForSolid(nullptr));
    EXPECT_TRUE(p.IsInMemory());
    EXPECT_EQ(SmartImgTransOpaque, p.TestTransparency(nullptr));
    ilTile part(0, 0, 64, 64);
    EXPECT_TRUE(p.CheckForSolid(&part));
    p.UnRef(1);
}

TEST_F(PagedFixture, SolidTransparencyFollowsTheFill)
{
    // A one-byte page is judged by its value, a four-byte page by its alpha byte alone: 0x00ffffff
    // is clear in spite of its colour.
    struct Case {
        unsigned fill;
        int size;
        SmartImgTrans want;
    } cases[] = {{0, 1, SmartImgTransClear},           {255, 1, SmartImgTransOpaque},
                 {7, 1, SmartImgTransMixed},           {0x00ffffffu, 4, SmartImgTransClear},
                 {0xff000000u, 4, SmartImgTransOpaque}, {0x80000000u, 4, SmartImgTransMixed}};
    for (const Case& c : cases) {
        SmartImgPage p(c.fill, c.size);
        EXPECT_EQ(c.want, p.TestTransparency(nullptr)) << c.fill;
        EXPECT_EQ(c.want, p.IsTransparent(nullptr, 0)) << c.fill;
        p.UnRef(1);
    }
}

TEST_F(PagedFixture, InvalidStateRaisesTheStickyFlag)
{
    SmartImgPage p(0, 4);
    p.GetData()->state = PageInvalid;
    p.Realize(RealizeRead);
    EXPECT_TRUE(PagedImageConsistencyFailed());
    EXPECT_NE(std::string::npos, Captured().find("WQM: Error: Invalid page"));
    // The state is put back before the release so that UnRef meets a valid solid page again.
    p.GetData()->state = PageSolid;
    p.UnRef(1);
    // The flag stays up until reset, and would otherwise carry over into later tests.
    PagedImageResetConsistencyFlagForTesting();
}

// Each copy on write scans its source once: the source keeps its class and
// is not queued again, so copying the next handle of the same record does
// not classify its sixteen thousand pixels again.
TEST_F(PagedFixture, CopyOnWriteLeavesAScannedSourceScanned)
{
    SmartImgPage a;
    pageTestMakeNoisy(a, 4);
    PageData* shared = a.GetData();
    for (int round = 0; round < 3; ++round) {
        SmartImgPage b(a);
        b.Realize(RealizeWrite);
        ASSERT_NE(shared, b.GetData());
        EXPECT_EQ(shared, a.GetData());
        // 1 marks a scanned record and 0 one that waits for its scan; the null links checked below
        // show that the source sits in no scan queue.
        EXPECT_EQ(1, shared->scanFlag) << round;
        EXPECT_EQ(int32_t(SmartImgTransOpaque), shared->transparency) << round;
        EXPECT_TRUE(a.IsInMemory());
        EXPECT_EQ(0, b.GetData()->scanFlag) << "the written copy is queued";
        // Leaves a as the sole holder again, so that the next round, and the write after the loop,
        // start from an unshared record.
        b.UnRef(1);
        EXPECT_EQ(nullptr, shared->scanNext);
        EXPECT_EQ(nullptr, shared->scanPrev);
    }
    // A write to the source itself still queues it.
    a.Realize(RealizeWrite);
    a.SetPixel(0x80000000u, 1, 1);
    EXPECT_EQ(0, a.GetData()->scanFlag);
    a.UnRef(1);
}
