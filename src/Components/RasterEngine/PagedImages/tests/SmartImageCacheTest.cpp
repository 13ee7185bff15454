#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/tests/PagedTestSupport.h"

using pagedtest::Captured;
using pagedtest::HostAvailableKB;
using pagedtest::HostTotalKB;
using pagedtest::PagedFixture;

namespace {

uint32_t cacheTestNoise(uint32_t page, uint32_t i)
{
    uint32_t v = page * 0x9e3779b9u ^ (i * 0x85ebca6bu + 0x1234567u);
    v ^= v >> 13;
    v *= 0xc2b2ae35u;
    return v ^ (v >> 16);
}

void cacheTestFillNoise(SmartImgPage& p, uint32_t page)
{
    p.Realize(RealizeWrite);
    uint32_t* px = static_cast<uint32_t*>(p.GetDataPtr());
    ASSERT_NE(nullptr, px);
    for (uint32_t i = 0; i < 16384; ++i)
        px[i] = cacheTestNoise(page, i);
}

// Empties the cache's resident pages of earlier tests and sets a budget.
class CacheBudget : public PagedFixture {
protected:
    void SetBudget(int64_t hostTotalKB)
    {
        HostTotalKB() = hostTotalKB;
        SmartImageCache::GetInstance()->ResetBudgetFromHost();
    }
    void TearDown() override
    {
        HostTotalKB() = 16 * 1024 * 1024;
        SmartImageCache::GetInstance()->ResetBudgetFromHost();
        PagedFixture::TearDown();
    }
};

}  // namespace

TEST_F(CacheBudget, CeilingAndMaximumFromTheHostTotal)
{
    struct Case {
        int64_t totalKB, ceiling, maximum;
    } cases[] = {{16LL * 1024 * 1024, 943718400, 471859200},
                 {20 * 1024, 16777216, 8388608},
                 {64 * 1024, 33554432, 16777216}};
    for (const Case& c : cases) {
        SetBudget(c.totalKB);
        SmartImageCache* cache = SmartImageCache::GetInstance();
        EXPECT_EQ(c.ceiling, cache->Ceiling()) << c.totalKB;
        EXPECT_EQ(c.maximum, cache->MaxBytes()) << c.totalKB;
    }
    // The available figure comes from the host slot, in kilobytes.
    HostAvailableKB() = 2048;
    EXPECT_EQ(2097152, SmartImageCache::GetInstance()->AvailableBytes());
}

TEST(ImageCoreCallbacksDefaults, EmptySlotsFallBackToTheMachine)
{
    ImageCoreCallbacks saved = ImageCoreCB();
    ImageCoreCB() = ImageCoreCallbacks();
    EXPECT_GT(ImageCoreTotalMemoryKB(), 0);
    EXPECT_GE(ImageCoreAvailableMemoryKB(), 0);
    EXPECT_LE(ImageCoreAvailableMemoryKB(), ImageCoreTotalMemoryKB());
    EXPECT_FALSE(ImageCoreForceFullOpacity());
    EXPECT_EQ(0, ImageCoreStartTimer(10, nullptr, nullptr));
    ImageCoreStopTimer(0);
    ImageCoreCB() = saved;
}

TEST_F(CacheBudget, SmallPageTakesOverABigBuffer)
{
    SetBudget(20 * 1024);  // maximum 8 MiB
    SmartImageCache* cache = SmartImageCache::GetInstance();
    std::vector<SmartImgPage> pages(8388608 / 65536 + 1 - cache->UsedBytes() / 65536);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].MakeFilled(0, 4);
        cacheTestFillNoise(pages[i], uint32_t(i));
    }
    ASSERT_GT(cache->UsedBytes(), cache->MaxBytes());
    const int32_t smallBefore = cache->SmallCount();
    const int64_t used = cache->UsedBytes();
    SmartImgPage small(0, 1);
    small.Realize(RealizeWrite);
    ASSERT_TRUE(small.IsInMemory());
    EXPECT_EQ(used - 49152, cache->UsedBytes());
    EXPECT_EQ(smallBefore + 1, cache->SmallCount());
    EXPECT_TRUE(pages[0].IsSwapped());  // the least recently used
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(0u, small.GetPixel(i, 127 - i));
    EXPECT_EQ(cacheTestNoise(0, 777), pages[0].GetPixel(777 % 128, 777 / 128));
    small.UnRef(1);
    for (SmartImgPage& p : pages)
        p.UnRef(1);
}

TEST_F(CacheBudget, NoiseReadsBackThroughTheSwapFile)
{
    // A 4096 x 4096 four-byte image (64 MiB) under a 16 MiB budget.
    SetBudget(32 * 1024);
    SmartImageCache* cache = SmartImageCache::GetInstance();
    cache->SetMaxBytes(16777216);
    ASSERT_EQ(16777216, cache->MaxBytes());
    const int64_t written = cache->BigSwap().BytesWritten();
    std::vector<SmartImgPage> pages(32 * 32);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].MakeFilled(0, 4);
        cacheTestFillNoise(pages[i], uint32_t(i) + 100);
        ASSERT_LE(cache->UsedBytes(), cache->MaxBytes() + 65536);
    }
    EXPECT_GT(cache->SwappedCount(), 0);
    EXPECT_GT(cache->BigSwap().BytesWritten(), written);
    EXPECT_GT(pages[0].GetFileOffset() + 1, 0);
    const int32_t misses = cache->Misses();
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].Realize(RealizeRead);
        const uint32_t* px = static_cast<const uint32_t*>(pages[i].GetDataPtr());
        ASSERT_NE(nullptr, px) << i;
        bool same = true;
        for (uint32_t k = 0; k < 16384 && same; ++k)
            same = px[k] == cacheTestNoise(uint32_t(i) + 100, k);
        ASSERT_TRUE(same) << "page " << i;
    }
    EXPECT_GT(cache->Misses(), misses);
    for (SmartImgPage& p : pages)
        p.UnRef(1);
    // Freed slots are reused rather than the file growing.
    EXPECT_EQ(0, cache->BigSwap().UsedCount());
}

TEST_F(CacheBudget, UniformPagesNeverReachTheDisk)
{
    SetBudget(20 * 1024);
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const int64_t written = cache->BigSwap().BytesWritten() + cache->SmallSwap().BytesWritten();
    std::vector<SmartImgPage> pages(300);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].MakeFilled(0, 4);
        pages[i].Realize(RealizeReplace);
        uint32_t* px = static_cast<uint32_t*>(pages[i].GetDataPtr());
        ASSERT_NE(nullptr, px);
        for (int k = 0; k < 16384; ++k)
            px[k] = 0x80000000u + uint32_t(i);
    }
    EXPECT_EQ(written, cache->BigSwap().BytesWritten() + cache->SmallSwap().BytesWritten());
    EXPECT_LE(cache->UsedBytes(), cache->MaxBytes() + 65536);
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(0x80000000u + uint32_t(i), pages[i].GetPixel(3, 3)) << i;
    for (SmartImgPage& p : pages)
        p.UnRef(1);
}

TEST_F(CacheBudget, PageThatCannotBeWrittenStaysResident)
{
    SetBudget(20 * 1024);
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const int64_t limit = cache->MaxSwapBytes();
    // One-byte pages: their swap file has no free slot and may not grow.
    ASSERT_EQ(0, cache->SmallSwap().FreeCount());
    cache->SetMaxSwapBytes(cache->BigSwap().FileBytes() + cache->SmallSwap().FileBytes());
    std::vector<SmartImgPage> pages(8388608 / 16384 + 4);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].MakeFilled(0, 1);
        pages[i].Realize(RealizeWrite);
        uint8_t* px = static_cast<uint8_t*>(pages[i].GetDataPtr());
        ASSERT_NE(nullptr, px);
        for (uint32_t k = 0; k < 16384; ++k)
            px[k] = uint8_t(cacheTestNoise(uint32_t(i) + 5000, k));
    }
    EXPECT_TRUE(cache->PagingOutStopped());
    EXPECT_NE(std::string::npos, Captured().find("WQM: Error: the swap files have reached their size limit"));
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].IsInMemory()) << i;
        EXPECT_EQ(uint8_t(cacheTestNoise(uint32_t(i) + 5000, 200)), pages[i].GetPixel(200 % 128, 200 / 128)) << i;
    }
    cache->SetMaxSwapBytes(limit);
    cache->ResumePagingOut();
    for (SmartImgPage& p : pages)
        p.UnRef(1);
}

TEST_F(PagedFixture, SwapWritesAreBoundedAndReadsReportShortCounts)
{
    // A file-size limit stands in for a full disk.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    auto file = std::make_unique<SwapFile>(16384);
    std::vector<uint8_t> data(16384, 0x5a), back(16384, 0);
    SwapSlot* first = file->AllocSlot();
    SwapSlot* second = file->AllocSlot();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0, first->offset);
    EXPECT_EQ(16384, second->offset);
    EXPECT_EQ(16384, file->WriteSlot(first, data.data()));

    // The second slot lies beyond the end of the file: a short read.
    EXPECT_EQ(0, file->ReadSlot(second, back.data()));
    EXPECT_NE(std::string::npos, Captured().find("reading from\nan Image Swap File"));

    struct rlimit small = saved;
    small.rlim_cur = 16384;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    Captured().clear();
    EXPECT_LT(file->WriteSlot(second, data.data()), 16384);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    size_t n = 0;
    for (size_t at = Captured().find("writing to"); at != std::string::npos; at = Captured().find("writing to", at + 1))
        ++n;
    EXPECT_EQ(size_t(SwapFile::kWriteAttempts), n);

    EXPECT_EQ(16384, file->ReadSlot(first, back.data()));
    EXPECT_EQ(data, back);
    // A freed slot is the next one handed out.
    file->FreeSlot(first);
    EXPECT_EQ(first, file->AllocSlot());
    EXPECT_TRUE(file->Delete());
}

TEST_F(PagedFixture, RetainedListWarnsOnCrossingAndEvery258th)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    std::vector<SmartImgPage> pages(513 + 258);
    for (SmartImgPage& p : pages) {
        p.MakeFilled(1, 1);
        p.Realize(RealizeWrite);
    }
    Captured().clear();
    const int32_t base = cache->RetainedCount();
    ASSERT_EQ(0, base);
    for (size_t i = 0; i < 512; ++i)
        pages[i].ForceRetain();
    EXPECT_EQ("", Captured());
    pages[512].ForceRetain();
    EXPECT_EQ("WQM: WARNING -- SmartImage Locked list count =  513,   0\n", Captured());
    Captured().clear();
    for (size_t i = 513; i < 513 + 257; ++i)
        pages[i].ForceRetain();
    EXPECT_EQ("", Captured());
    pages[513 + 257].ForceRetain();
    EXPECT_NE("", Captured());
    for (SmartImgPage& p : pages) {
        p.DontRetain();
        p.UnRef(1);
    }
    EXPECT_EQ(0, cache->RetainedCount());
}

TEST_F(PagedFixture, SwapFilesLiveUnlinkedInTheConfiguredFolder)
{
    const char* dir = std::getenv("WQM_TEMP_DIR");
    ASSERT_NE(nullptr, dir);
    SwapFile file(16384);
    ASSERT_GE(file.Open(), 0);
    // Nothing predictable is left in the folder: the name is gone at once.
    const std::string prefix = std::string(dir) + "/WQM";
    bool found = false;
    for (int fd = 0; fd < 1024 && !found; ++fd) {
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        const std::string t(target);
        if (t.compare(0, prefix.size(), prefix) == 0) {
            found = true;
            EXPECT_NE(std::string::npos, t.find("(deleted)")) << t;
        }
    }
    if (!found)
        GTEST_SKIP() << "descriptor paths are not visible here";
    EXPECT_TRUE(file.Delete());
}

// Freed page buffers are kept for the next pages only while they fit in
// the budget beside the resident pages, and a lower budget gives them back.
TEST_F(CacheBudget, FreedBuffersAreReusedWithinTheBudget)
{
    SetBudget(64 * 1024);  // maximum 16 MiB
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const int64_t used0 = cache->UsedBytes();
    {
        std::vector<SmartImgPage> pages(32);
        for (size_t i = 0; i < pages.size(); ++i) {
            pages[i].MakeFilled(0, i % 4 == 3 ? 1 : 4);
            pages[i].Realize(RealizeWrite);
        }
        EXPECT_EQ(used0 + 24 * 65536 + 8 * 16384, cache->UsedBytes());
        for (SmartImgPage& p : pages)
            p.UnRef(1);
    }
    EXPECT_EQ(used0, cache->UsedBytes());
    const int64_t pooled = cache->PooledBytes();
    EXPECT_GE(pooled, 24 * 65536 + 8 * 16384);
    EXPECT_LE(cache->UsedBytes() + pooled, cache->MaxBytes());
    // New pages take pooled buffers and are what they are made.
    SmartImgPage again;
    again.MakeFilled(0, 4);
    cacheTestFillNoise(again, 5);
    EXPECT_EQ(pooled - 65536, cache->PooledBytes());
    EXPECT_EQ(cacheTestNoise(5, 300), again.GetPixel(300 % 128, 300 / 128));
    again.UnRef(1);
    // A budget the pool no longer fits in frees buffers until it does.
    SetBudget(20 * 1024);  // maximum 8 MiB
    EXPECT_LE(cache->UsedBytes() + cache->PooledBytes(), cache->MaxBytes());
}

// Buffers given back dirty come out of the pool as pages of exactly their
// fill, clear or not, four-byte or one-byte, the first touch filling none
// of the clear ones.
TEST_F(CacheBudget, PooledBuffersGiveNewPagesTheirFillEverywhere)
{
    SetBudget(64 * 1024);
    SmartImageCache* cache = SmartImageCache::GetInstance();
    {
        std::vector<SmartImgPage> dirty(16);
        for (size_t i = 0; i < dirty.size(); ++i) {
            dirty[i].MakeFilled(0, i % 2 ? 1 : 4);
            dirty[i].Realize(RealizeWrite);
            std::memset(dirty[i].GetDataPtr(), 0xa7, size_t(dirty[i].GetDataSize()));
        }
        for (SmartImgPage& p : dirty)
            p.UnRef(1);
    }
    ASSERT_GE(cache->PooledBytes(), 8 * 65536 + 8 * 16384);
    struct Case {
        uint32_t fill;
        int pixelSize;
    };
    const Case cases[] = {{0, 4}, {0, 1}, {0xff2040c0u, 4}, {0x80u, 1}, {0x00ffffffu, 4}, {0x100u, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fill << " size " << c.pixelSize);
        SmartImgPage page;
        page.MakeFilled(c.fill, c.pixelSize);
        page.Realize(RealizeWrite);
        ASSERT_TRUE(page.IsInMemory());
        const uint32_t want = c.pixelSize == 1 ? (c.fill & 0xffu) : c.fill;
        int wrong = 0;
        for (int i = 0; i < SmartImgPage::kNumPixels; ++i) {
            const uint32_t got = c.pixelSize == 1 ? static_cast<const uint8_t*>(page.GetDataPtr())[i]
                                                  : static_cast<const uint32_t*>(page.GetDataPtr())[i];
            wrong += got != want;
        }
        EXPECT_EQ(wrong, 0);
        page.UnRef(1);
    }
}

// The pages a destroyed image gives back are the buffers the next image's
// first touches take, none freshly allocated, and each new page holds only
// what was painted on it.
TEST_F(CacheBudget, PagesOfADestroyedImageServeTheNextImagesFirstTouches)
{
    SetBudget(64 * 1024);
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const int kSide = 6;  // pages per side
    auto paint = [&](SmartImage& image, uint32_t colour, std::vector<void*>& buffers) {
        image.SetFill(0);
        image.SetBounds(0, 0, kSide * 128, kSide * 128, 0);
        for (int py = 0; py < kSide; ++py)
            for (int px = 0; px < kSide; ++px) {
                image.SetPixel(px * 128 + px, py * 128 + py, colour);
                SmartImgPage* page = image.FindPageFromOrigin(px * 128, py * 128, 0);
                ASSERT_TRUE(page && page->IsInMemory());
                buffers.push_back(page->GetDataPtr());
            }
    };
    std::vector<void*> first, second;
    {
        SmartImage image;
        paint(image, 0xff3060a0u, first);
    }
    const int64_t pooled = cache->PooledBytes();
    ASSERT_GE(pooled, int64_t(kSide * kSide) * 65536);
    SmartImage again;
    paint(again, 0x80102030u, second);
    EXPECT_EQ(pooled - int64_t(kSide * kSide) * 65536, cache->PooledBytes());
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    std::vector<void*> shared;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(shared));
    EXPECT_EQ(first.size(), shared.size());
    for (int py = 0; py < kSide; ++py)
        for (int px = 0; px < kSide; ++px) {
            SCOPED_TRACE(testing::Message() << "page " << px << "," << py);
            EXPECT_EQ(0x80102030u, again.GetPixel(px * 128 + px, py * 128 + py));
            EXPECT_EQ(0u, again.GetPixel(px * 128 + (px + 1) % 128, py * 128 + py));
            EXPECT_EQ(0u, again.GetPixel(px * 128 + 127 - px, py * 128 + 127));
        }
}

namespace {
int cacheTestAsks = 0;
int cacheTestCountedAvailableKB()
{
    ++cacheTestAsks;
    return 1024 * 1024;  // a gigabyte free
}
}  // namespace

// Over budget, the host's free memory is asked once for as many pages as
// one answer may add room for, not for every page, and never at the
// ceiling: the answer reads a file of the system's. The budget still grows
// by the same steps.
TEST_F(CacheBudget, FreeMemoryIsAskedOncePerBudgetStep)
{
    SetBudget(20 * 1024 * 1024);  // maximum 900 MiB / 2
    SmartImageCache* cache = SmartImageCache::GetInstance();
    ImageCoreCB().availableMemoryKB = cacheTestCountedAvailableKB;
    cacheTestAsks = 0;
    const int64_t before = cache->MaxBytes();
    const int steps = 3;
    for (int i = 0; i < steps * 256; ++i)
        cache->AdaptToFreeMemory();
    EXPECT_EQ(steps, cacheTestAsks);
    EXPECT_EQ(before + steps * 16777216, cache->MaxBytes());
    // At the ceiling the budget cannot grow: the host is not asked.
    cache->SetMaxBytes(cache->Ceiling());
    cacheTestAsks = 0;
    for (int i = 0; i < 1000; ++i)
        cache->AdaptToFreeMemory();
    EXPECT_EQ(0, cacheTestAsks);
    EXPECT_EQ(cache->Ceiling(), cache->MaxBytes());
    // A budget read afresh from the host asks at the next page again.
    SetBudget(20 * 1024 * 1024);
    cacheTestAsks = 0;
    cache->AdaptToFreeMemory();
    EXPECT_EQ(1, cacheTestAsks);
    ImageCoreCB().availableMemoryKB = pagedtest::AvailableKB;
}

namespace {
// A page's stored form: a fill of its seed.
class SeedForm : public StoredPageForm {
public:
    explicit SeedForm(uint32_t seed) : m_seed(seed) {}
    bool Expand(void* pixels, int64_t size) const override
    {
        std::fill_n(static_cast<uint32_t*>(pixels), size / 4, m_seed);
        return true;
    }

private:
    uint32_t m_seed;
};
}  // namespace

// A touch brings its page to the front of the order pages go out in,
// whatever the page clock reads and whatever time the page holds: a
// page expanded and never touched (time 0, the clock's start), a record
// used again, a clock come round to a page's time. Else the first touches
// of a program move nothing, nor does the clock, and the least recently
// used page is the one first made.
TEST_F(PagedFixture, ATouchBringsItsPageToTheFrontWhateverTheClockReads)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const uint32_t before = SmartImgPage::AccessTimer_.load();
    for (const uint32_t clock : {0u, 0xfffffffeu, 12345u}) {
        SCOPED_TRACE(clock);
        SmartImgPage::AccessTimer_.store(clock);
        std::vector<SmartImgPage> pages(6);
        std::vector<SmartImgPage*> set;
        for (size_t i = 0; i < pages.size(); ++i) {
            pages[i].MakeStored(std::make_shared<SeedForm>(uint32_t(0xff000000u + i)), 4);
            set.push_back(&pages[i]);
        }
        ASSERT_EQ(0, SmartImgPage::ExpandStored(set.data(), int(set.size()), 1, nullptr));
        for (const size_t k : {size_t(0), size_t(2), size_t(4), size_t(1), size_t(3), size_t(5), size_t(0)}) {
            pages[k].Touch();
            EXPECT_EQ(pages[k].GetData(), cache->BigHead()) << "page " << k;
        }
        // The clock back at the time page 2 was touched at.
        SmartImgPage::AccessTimer_.store(pages[2].GetLastAccessTime());
        pages[2].Touch();
        EXPECT_EQ(pages[2].GetData(), cache->BigHead());
        EXPECT_EQ(0xff000003u, pages[3].GetPixel(5, 9));
        for (SmartImgPage& p : pages)
            p.UnRef(1);
    }
    SmartImgPage::AccessTimer_.store(before);
}
