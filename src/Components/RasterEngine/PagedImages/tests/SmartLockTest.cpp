// Page locks over solid, stored and in-memory pages: what a reader sees,
// which pages get memory, and the pixels a locked stroke leaves in a layer
// whose records are shared with an undo snapshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::PagedFixture;

namespace {

// Eight by eight pages of 128 pixels.
constexpr int kSide = 1024;
constexpr uint32_t kFill = 0xff2040c0u;
constexpr uint32_t kInk = 0xff10e010u;

// Adds up the two queues and the retained pages. Locking moves a page out of its queue into the
// retained ones, so a count without those would change with each lock.
int residentPages()
{
    SmartImageCache* c = SmartImageCache::GetInstance();
    return c->BigCount() + c->SmallCount() + c->RetainedCount();
}

kr::TempReference<ilSmartImage> solidImage(int chans, uint32_t fill, int side)
{
    uint8_t none[4] = {0, 0, 0, 0};
    kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, chans, none));
    // Lowest byte first, as a little-endian pixel word lies in memory: kFill becomes c0, 40, 20,
    // ff. A one-channel image needs just the first byte.
    uint8_t bytes[4] = {uint8_t(fill), uint8_t(fill >> 8), uint8_t(fill >> 16), uint8_t(fill >> 24)};
    // Whole pages are filled with one value, so they stay solid and take no pixel buffers.
    img->fillTile3D(0, 0, 0, side, side, 1, bytes, nullptr, nullptr);
    return img;
}

uint64_t digest(ilSmartImage* img)
{
    std::vector<uint32_t> px(size_t(kSide) * kSide);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(ilStatusOk, img->getSubTile3D(0, 0, 0, kSide, kSide, 1, px.data(), 0, 0, 0, kSide, kSide, 1));
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : px) {
        // Each step depends on the result so far, so pixels that trade places change the hash as
        // well as pixels that change value.
        h ^= v;
        h *= 1099511628211ull;
    }
    return h;
}

// The stroke: pages (384..511, 384..511) and its right and lower
// neighbours painted, the ring of pages around them read.
constexpr int kStrokeX = 384, kStrokeY = 384, kStrokePages = 2;
// The ring starts one page up and left, at 256, and spans 4 by 4 pages. The stroke's pages are
// those with i and j of 1 or 2.
constexpr int kRingX = kStrokeX - 128, kRingY = kStrokeY - 128, kRingPages = kStrokePages + 2;

std::vector<uint32_t> pagePixels(int i, int j)
{
    std::vector<uint32_t> px(size_t(128) * 128);
    // i + 16 * j differs for each page of the ring, so the pages get different pixels. The shifts
    // below need a state other than 0, which would stay 0 for good.
    uint32_t s = 0x9e3779b9u + 977u * uint32_t(i + 16 * j);
    for (uint32_t& p : px) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        p = s | 0xff000000u;
    }
    return px;
}

// Stored and InMemory layers are built alike; the test itself pushes the ring of a Stored layer
// out to the swap file.
enum LayerKind { Solid, Stored, InMemory };

// A saved layer: solid, with the stroke's ring holding pixels of its own
// unless the kind is solid.
kr::TempReference<ilSmartImage> savedLayer(LayerKind kind)
{
    kr::TempReference<ilSmartImage> img = solidImage(4, kFill, kSide);
    if (kind == Solid)
        return img;
    for (int j = 0; j < kRingPages; ++j)
        for (int i = 0; i < kRingPages; ++i) {
            std::vector<uint32_t> px = pagePixels(i, j);
            const int x = kRingX + 128 * i, y = kRingY + 128 * j;
            img->setSubTile3D(x, y, 0, 128, 128, 1, px.data(), x, y, 0, 128, 128, 1);
        }
    return img;
}

// Distinct pages written past a small budget until every page of the ring
// has gone to the swap file, as the pages of a saved layer do.
void pushRingToSwap(ilSmartImage* img)
{
    // The new size counts only once ResetBudgetFromHost has read it.
    pagedtest::HostTotalKB() = 20 * 1024;  // an 8 MiB budget
    SmartImageCache::GetInstance()->ResetBudgetFromHost();
    auto ringStored = [img] {
        for (int j = 0; j < kRingPages; ++j)
            for (int i = 0; i < kRingPages; ++i)
                if (!img->FindPageFromOrigin(kRingX + 128 * i, kRingY + 128 * j, 0)->IsSwapped())
                    return false;
        return true;
    };
    kr::TempReference<ilSmartImage> filler = new ilSmartImage(NullPixel);
    std::vector<uint32_t> tile(size_t(128) * 128);
    // 512 pages of 64 KiB are 32 MiB, four times the budget. The loop stops as soon as the whole
    // ring is stored.
    for (int p = 0; p < 512 && !ringStored(); ++p) {
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = uint32_t(p * 16384 + int(i)) | 0xff000000u;
        const int x = 128 * (p % 32), y = 128 * (p / 32);
        filler->setSubTile3D(x, y, 0, 128, 128, 1, tile.data(), x, y, 0, 128, 128, 1);
    }
    EXPECT_TRUE(ringStored());
}

kr::TempReference<ilSmartImage> sharedCopy(ilSmartImage* from)
{
    // Takes over the source's fill, so that places without pages of their own read the same in
    // both images.
    kr::TempReference<ilSmartImage> copy = new ilSmartImage(from->getFill());
    copy->copyTileCfg(0, 0, 0, kSide, kSide, 1, from, 0, 0, 0, nullptr, 1);
    return copy;
}

// Write-locks the stroke's pages and inks a square in each, read-locks the
// ring and checks each page reads what the layer held; unlocks all.
void lockedStroke(ilSmartImage* layer, const std::vector<uint32_t>& before)
{
    // Requests are kept to the end, so the written pages are still locked while the ring is read.
    std::vector<ilLockRequest> locks;
    for (int j = 0; j < kStrokePages; ++j)
        for (int i = 0; i < kStrokePages; ++i) {
            ilLockRequest r;
            r.init(kStrokeX + 128 * i, kStrokeY + 128 * j, 0, 0);
            // Mode 512 locks for writing; the ring below uses 256, which locks for reading.
            ASSERT_EQ(ilStatusOk, layer->lockPageSet(&r, 512, 1));
            ASSERT_EQ(ilStatusOk, r.status);
            ASSERT_NE(nullptr, r.page->getData());
            auto* px = static_cast<uint32_t*>(r.page->getData());
            // Offsets are page coordinates: a square of 32 by 32 pixels near the middle of each
            // page.
            for (int y = 40; y < 72; ++y)
                for (int x = 40; x < 72; ++x)
                    px[y * 128 + x] = kInk;
            locks.push_back(r);
        }
    for (int j = 0; j < kRingPages; ++j)
        for (int i = 0; i < kRingPages; ++i) {
            // The ring includes the four painted pages, which are thus locked for reading on top
            // of their write lock and must show the ink at once.
            ilLockRequest r;
            const int x0 = kRingX + 128 * i, y0 = kRingY + 128 * j;
            r.init(x0, y0, 0, 0);
            ASSERT_EQ(ilStatusOk, layer->lockPageSet(&r, 256, 1));
            ASSERT_EQ(ilStatusOk, r.status);
            ASSERT_NE(nullptr, r.page->getData());
            const auto* px = static_cast<const uint32_t*>(r.page->getData());
            const bool inked = i >= 1 && i <= kStrokePages && j >= 1 && j <= kStrokePages;
            // Samples the page instead of reading it whole; the digest in the test compares all
            // pixels later.
            for (int y = 0; y < 128; y += 9)
                for (int x = 0; x < 128; x += 7) {
                    const bool dab = inked && x >= 40 && x < 72 && y >= 40 && y < 72;
                    // The saved layer is indexed over the whole image, so the page origin is added
                    // and rows are kSide long.
                    const uint32_t want = dab ? kInk : before[size_t(y0 + y) * kSide + size_t(x0 + x)];
                    ASSERT_EQ(want, px[y * 128 + x]) << "page " << x0 << "," << y0 << " pixel " << x << "," << y;
                }
            locks.push_back(r);
        }
    for (ilLockRequest& r : locks)
        layer->unlockPageSet(&r, 1);
}

}  // namespace

using SmartLocks = PagedFixture;

TEST_F(SmartLocks, ReadLocksOfSolidPagesReadTheValueAndMakeNoMemoryPage)
{
    struct Case {
        int chans;
        uint32_t fill;
    };
    for (const Case c : {Case{4, kFill}, Case{4, 0u}, Case{1, 0x7fu}}) {
        SCOPED_TRACE(c.chans);
        kr::TempReference<ilSmartImage> img = solidImage(c.chans, c.fill, 256);
        // Counted after the image is built, so that differences come from the locks alone.
        const int resident = residentPages();
        const int64_t used = SmartImageCache::GetInstance()->UsedBytes();
        ilLockRequest req[4];
        // The four requests cover the 2 by 2 pages of the image.
        for (int i = 0; i < 4; ++i)
            req[i].init(128 * (i % 2), 128 * (i / 2), 0, 0);
        ASSERT_EQ(ilStatusOk, img->lockPageSet(req, 256, 4));
        for (const ilLockRequest& r : req) {
            ASSERT_EQ(ilStatusOk, r.status);
            ASSERT_NE(nullptr, r.page);
            ASSERT_NE(nullptr, r.page->getData());
            EXPECT_EQ(r.x, r.page->pos.x);
            EXPECT_EQ(r.y, r.page->pos.y);
            // The first pixel, the end of the first row, one in the middle and the last, so a
            // buffer filled only in part would show.
            for (const int at : {0, 127, 128 * 64 + 3, SmartImgPage::kNumPixels - 1}) {
                const uint32_t v = c.chans == 1 ? static_cast<const uint8_t*>(r.page->getData())[at]
                                                : static_cast<const uint32_t*>(r.page->getData())[at];
                EXPECT_EQ(c.fill, v);
            }
            // Still solid while the lock is held: the reader gets pixels to read, but the page in
            // the image has not been given memory.
            EXPECT_TRUE(img->FindPageFromOrigin(r.x, r.y, 0)->IsSolidFilled());
        }
        EXPECT_EQ(resident, residentPages());
        EXPECT_EQ(used, SmartImageCache::GetInstance()->UsedBytes());
        img->unlockPageSet(req, 4);
        // Unlocking clears the page pointer in the request.
        for (const ilLockRequest& r : req)
            EXPECT_EQ(nullptr, r.page);
        EXPECT_EQ(resident, residentPages());
        EXPECT_TRUE(img->FindPageFromOrigin(0, 0, 0)->IsSolidFilled());
    }
}

TEST_F(SmartLocks, ReadAndWriteLocksOfOneSolidPageEndInEitherOrder)
{
    for (const bool writerFirst : {false, true}) {
        SCOPED_TRACE(writerFirst);
        kr::TempReference<ilSmartImage> img = solidImage(4, kFill, 128);
        const int retained = SmartImageCache::GetInstance()->RetainedCount();
        ilLockRequest reader, writer;
        reader.init(0, 0, 0, 0);
        writer.init(0, 0, 0, 0);
        ASSERT_EQ(ilStatusOk, img->lockPageSet(&reader, 256, 1));
        ASSERT_EQ(ilStatusOk, img->lockPageSet(&writer, 512, 1));
        // Read before the writer changes the pixel; what the reader sees afterwards is left open.
        EXPECT_EQ(kFill, static_cast<const uint32_t*>(reader.page->getData())[5]);
        static_cast<uint32_t*>(writer.page->getData())[5] = kInk;
        SmartImgPage* page = img->FindPageFromOrigin(0, 0, 0);
        EXPECT_TRUE(page->IsInMemory());
        // The page stays put while either lock is held.
        img->unlockPageSet(writerFirst ? &writer : &reader, 1);
        // 255 marks a retained page. The first unlock, whichever side it comes from, must not end
        // retention while the other lock is held.
        EXPECT_EQ(255, page->GetPriority());
        img->unlockPageSet(writerFirst ? &reader : &writer, 1);
        EXPECT_NE(255, page->GetPriority());
        EXPECT_EQ(retained, SmartImageCache::GetInstance()->RetainedCount());
        EXPECT_EQ(kInk, img->GetPixel(5, 0));
        // The neighbour still has the fill, so the buffer made for the writer started from the
        // solid value.
        EXPECT_EQ(kFill, img->GetPixel(6, 0));
    }
}

TEST_F(SmartLocks, LockedStrokeAfterUndoLeavesExactPixelsAndMemoryOnlyWhereItWrote)
{
    for (const LayerKind kind : {Solid, Stored, InMemory}) {
        SCOPED_TRACE(int(kind));
        kr::TempReference<ilSmartImage> snapshot = savedLayer(kind);
        std::vector<uint32_t> before(size_t(kSide) * kSide);
        ASSERT_EQ(ilStatusOk,
                  snapshot->getSubTile3D(0, 0, 0, kSide, kSide, 1, before.data(), 0, 0, 0, kSide, kSide, 1));
        // Pixels and hash are taken before the ring goes to swap, so no full read of the snapshot
        // comes between that push and the stroke.
        const uint64_t saved = digest(snapshot.get());
        if (kind == Stored)
            pushRingToSwap(snapshot.get());
        // The expected layer: the saved pixels with a square of ink on each
        // painted page.
        std::vector<uint32_t> want = before;
        for (int j = 0; j < kStrokePages; ++j)
            for (int i = 0; i < kStrokePages; ++i)
                for (int y = 40; y < 72; ++y)
                    for (int x = 40; x < 72; ++x)
                        want[size_t(kStrokeY + 128 * j + y) * kSide + size_t(kStrokeX + 128 * i + x)] = kInk;
        // Builds the expected picture through setSubTile3D, a route independent of the locks.
        kr::TempReference<ilSmartImage> expected = new ilSmartImage(snapshot->getFill());
        expected->setSubTile3D(0, 0, 0, kSide, kSide, 1, want.data(), 0, 0, 0, kSide, kSide, 1);
        const uint64_t painted = digest(expected.get());
        // Released before the resident pages are counted, so that its own pages do not enter the
        // count.
        expected.release();
        // If the ink changed nothing, the digest comparisons below would prove nothing.
        ASSERT_NE(saved, painted);

        kr::TempReference<ilSmartImage> layer = sharedCopy(snapshot.get());
        const int resident = residentPages();
        lockedStroke(layer.get(), before);
        // A solid layer may gain memory for its 2 * 2 painted pages alone; the other twelve pages
        // of the ring were merely read. The count is not compared for the other kinds.
        if (kind == Solid)
            EXPECT_EQ(resident + kStrokePages * kStrokePages, residentPages());
        EXPECT_EQ(painted, digest(layer.get()));
        // Undo gives the snapshot back untouched; redo the painted records.
        EXPECT_EQ(saved, digest(snapshot.get()));
        // Copied while the layer still holds its records; after the release the copy alone must
        // keep the painted pixels alive.
        kr::TempReference<ilSmartImage> redone = sharedCopy(layer.get());
        layer.release();
        EXPECT_EQ(painted, digest(redone.get()));
        // Solid pages around the stroke stay solid in both.
        EXPECT_TRUE(snapshot->FindPageFromOrigin(kRingX, kRingY, 0)->IsSolidFilled() || kind != Solid);
        EXPECT_TRUE(redone->FindPageFromOrigin(kRingX, kRingY, 0)->IsSolidFilled() || kind != Solid);
    }
    // Ends the small budget set for the Stored round, which would otherwise last into later tests;
    // the reset must follow for the value to take effect.
    pagedtest::HostTotalKB() = 16 * 1024 * 1024;
    SmartImageCache::GetInstance()->ResetBudgetFromHost();
}
