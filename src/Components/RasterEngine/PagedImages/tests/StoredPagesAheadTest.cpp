// Stored pages expanded ahead of a walk: on the thread that asks, with the
// expansion threads helping where there are enough of them, never waiting
// on a helper for pages it could expand itself; and only the pages of the
// area asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "PagedTestSupport.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

using pagedtest::PagedFixture;

uint32_t aheadNoise(uint32_t seed, uint32_t k)
{
    uint32_t v = seed * 0x9e3779b1u + k * 0x85ebca6bu + 1;
    v ^= v >> 15;
    v *= 0x2c1b3c6du;
    v ^= v >> 12;
    return v | 0xff000000u;
}

// The threads every form of a run expanded on.
struct ExpandingThreads {
    std::mutex mutex;
    std::set<std::thread::id> ids;
    std::atomic<int> expansions{0};
};

// A stored form of noise of its seed that notes the thread it expands on.
class NotingForm : public StoredPageForm {
public:
    NotingForm(uint32_t seed, ExpandingThreads& noted) : m_seed(seed), m_noted(noted) {}
    bool Expand(void* pixels, int64_t size) const override
    {
        {
            std::lock_guard<std::mutex> lock(m_noted.mutex);
            m_noted.ids.insert(std::this_thread::get_id());
        }
        ++m_noted.expansions;
        if (size != 65536)
            return false;
        auto* px = static_cast<uint32_t*>(pixels);
        for (uint32_t k = 0; k < 16384; ++k)
            px[k] = aheadNoise(m_seed, k);
        return true;
    }

private:
    uint32_t m_seed;
    ExpandingThreads& m_noted;
};

uint32_t seedAt(int image, int x, int y) { return uint32_t(image * 1000 + (y / 128) * 32 + x / 128); }

class StoredAhead : public PagedFixture {
protected:
    void TearDown() override
    {
        SmartImgPage::ExpandInTurn(false);
        PagedFixture::TearDown();
    }
};

}  // namespace

// The thread that asks expands pages itself: a few alone, more with
// helpers beside it, every page once. Only in turn (the allocation tests'
// order) do they all go to one helper.
TEST_F(StoredAhead, TheAskingThreadExpandsPagesItself)
{
    struct Case {
        const char* what;
        int pages, threads;
        bool inTurn;
        bool askerAlone;  // otherwise the asker among at most `threads`
    };
    const Case cases[] = {
        {"one page, eight threads", 1, 8, false, true},
        {"three pages, eight threads", 3, 8, false, true},
        {"a few pages, one thread", 5, 1, false, true},
        {"many pages, three threads", 200, 3, false, false},
        {"more threads than pages", 5, 16, false, false},
        {"in turn", 40, 4, true, false},
    };
    const std::thread::id asker = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartImgPage::ExpandInTurn(c.inTurn);
        ExpandingThreads noted;
        std::vector<SmartImgPage> pages(size_t(c.pages));
        std::vector<SmartImgPage*> set;
        for (int i = 0; i < c.pages; ++i) {
            pages[size_t(i)].MakeStored(std::make_shared<NotingForm>(uint32_t(i), noted), 4);
            set.push_back(&pages[size_t(i)]);
        }
        EXPECT_EQ(0, SmartImgPage::ExpandStored(set.data(), int(set.size()), c.threads, nullptr));
        EXPECT_EQ(c.pages, noted.expansions.load());
        if (c.inTurn) {
            EXPECT_EQ(1u, noted.ids.size());
            EXPECT_EQ(0u, noted.ids.count(asker));
        } else if (c.askerAlone) {
            EXPECT_EQ(std::set<std::thread::id>{asker}, noted.ids);
        } else {
            EXPECT_EQ(1u, noted.ids.count(asker));
            EXPECT_LE(noted.ids.size(), size_t(std::min(c.pages, c.threads)));
        }
        for (int i = 0; i < c.pages; ++i) {
            SmartImgPage& p = pages[size_t(i)];
            ASSERT_TRUE(p.IsInMemory()) << i;
            EXPECT_EQ(aheadNoise(uint32_t(i), 129), static_cast<const uint32_t*>(p.GetDataPtr())[129]) << i;
        }
        for (SmartImgPage& p : pages)
            p.UnRef(1);
        SmartImgPage::ExpandInTurn(false);
    }
}

namespace {

// Holds every expansion on a thread other than the asker's until the asker
// has expanded all the pages no helper took: as a helper the scheduler
// does not run would, seen from the asker. The guard only ends a wait that would
// never end; the test fails then.
struct HeldHelpers {
    std::thread::id asker;
    int pages = 0;
    std::mutex mutex;
    std::condition_variable changed;
    int byAsker = 0, byHelpers = 0;
    bool stuck = false;
};

class HeldHelperForm : public StoredPageForm {
public:
    HeldHelperForm(uint32_t seed, HeldHelpers& held) : m_seed(seed), m_held(held) {}
    bool Expand(void* pixels, int64_t size) const override
    {
        std::unique_lock<std::mutex> lock(m_held.mutex);
        if (std::this_thread::get_id() == m_held.asker) {
            ++m_held.byAsker;
            m_held.changed.notify_all();
        } else {
            ++m_held.byHelpers;
            m_held.changed.notify_all();
            // Held until the asker has taken every page no helper holds.
            if (!m_held.stuck && !m_held.changed.wait_for(lock, std::chrono::seconds(20), [&] {
                    return m_held.byAsker + m_held.byHelpers >= m_held.pages;
                }))
                m_held.stuck = true;
        }
        lock.unlock();
        if (size != 65536)
            return false;
        auto* px = static_cast<uint32_t*>(pixels);
        for (uint32_t k = 0; k < 16384; ++k)
            px[k] = aheadNoise(m_seed, k);
        return true;
    }

private:
    uint32_t m_seed;
    HeldHelpers& m_held;
};

}  // namespace

// A helper that does not run holds up only the page it took: the asker
// expands every other page of the set meanwhile, and the set is done as
// soon as the helpers' pages are.
TEST_F(StoredAhead, AHelperThatDoesNotRunHoldsUpNoOtherPage)
{
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        HeldHelpers held;
        held.asker = std::this_thread::get_id();
        held.pages = 32;
        std::vector<SmartImgPage> pages(size_t(held.pages));
        std::vector<SmartImgPage*> set;
        for (int i = 0; i < held.pages; ++i) {
            pages[size_t(i)].MakeStored(std::make_shared<HeldHelperForm>(uint32_t(i), held), 4);
            set.push_back(&pages[size_t(i)]);
        }
        EXPECT_EQ(0, SmartImgPage::ExpandStored(set.data(), int(set.size()), threads, nullptr));
        EXPECT_FALSE(held.stuck) << "the asker waited on a held helper with pages left to expand";
        EXPECT_EQ(held.pages, held.byAsker + held.byHelpers);
        EXPECT_GE(held.byAsker, held.pages - (threads - 1));
        for (int i = 0; i < held.pages; ++i) {
            ASSERT_TRUE(pages[size_t(i)].IsInMemory()) << i;
            EXPECT_EQ(aheadNoise(uint32_t(i), 7), static_cast<const uint32_t*>(pages[size_t(i)].GetDataPtr())[7]) << i;
        }
        for (SmartImgPage& p : pages)
            p.UnRef(1);
    }
}

// Ahead of a walk over an area, the stored pages of each image that the
// area meets within the image's bounds expand to their forms' pixels; the others stay stored, and pages not stored are
// left as they are.
TEST_F(StoredAhead, OnlyTheStoredPagesOfTheAreaExpand)
{
    constexpr int kSide = 8 * 128;
    ExpandingThreads noted;
    kr::TempReference<ilSmartImage> images[2] = {kr::TempReference<ilSmartImage>(new ilSmartImage()),
                                                 kr::TempReference<ilSmartImage>(new ilSmartImage())};
    // The second image's bounds stop short of the area's right part.
    const ilTile bounds[2] = {ilTile(0, 0, kSide, kSide), ilTile(0, 0, 3 * 128, kSide)};
    for (int i = 0; i < 2; ++i) {
        for (int y = 0; y < kSide; y += 128)
            for (int x = 0; x < bounds[i].nx; x += 128)
                images[i]->FindPageFromOrigin(x, y, 1)->MakeStored(
                    std::make_shared<NotingForm>(seedAt(i, x, y), noted), 4);
        images[i]->SetBounds_(bounds[i], 1);
    }
    // One page of the area is solid in the first image.
    images[0]->FindPageFromOrigin(2 * 128, 3 * 128, 1)->MakeFilled(0xff00ff00u, 4);
    // Pages 1..4 across, rows 2..3 down: corners off the page grid.
    const ilTile area(128 + 5, 2 * 128 + 7, 4 * 128 - 10, 2 * 128 - 9);
    ilSmartImage* both[2] = {images[0].get(), images[1].get()};
    const int expanded = ilSmartImage::ExpandStoredAhead(both, 2, area);
    // Four columns by two rows in the first image less its solid page; two
    // columns by two rows in the second.
    EXPECT_EQ(7 + 4, expanded);
    EXPECT_EQ(7 + 4, noted.expansions.load());
    EXPECT_EQ(1u, noted.ids.count(std::this_thread::get_id()));
    for (int i = 0; i < 2; ++i)
        for (int y = 0; y < kSide; y += 128)
            for (int x = 0; x < bounds[i].nx; x += 128) {
                SCOPED_TRACE(testing::Message() << "image " << i << " page " << x << ", " << y);
                SmartImgPage* p = images[i]->FindPageFromOrigin(x, y, 0);
                ASSERT_NE(p, nullptr);
                if (i == 0 && x == 2 * 128 && y == 3 * 128) {
                    EXPECT_TRUE(p->IsSolidFilled(0xff00ff00u));
                    continue;
                }
                const bool inArea = x >= 128 && x < 5 * 128 && y >= 2 * 128 && y < 4 * 128;
                EXPECT_EQ(!inArea, p->IsStored());
                if (inArea) {
                    ASSERT_TRUE(p->IsInMemory());
                    EXPECT_EQ(aheadNoise(seedAt(i, x, y), 16383),
                              static_cast<const uint32_t*>(p->GetDataPtr())[16383]);
                }
            }
    // Nothing left to expand there: a second call does nothing.
    EXPECT_EQ(0, ilSmartImage::ExpandStoredAhead(both, 2, area));
    EXPECT_EQ(11, noted.expansions.load());
    // Pixels read through the image are the forms' everywhere.
    EXPECT_EQ(aheadNoise(seedAt(0, 7 * 128, 7 * 128), 5 + 6 * 128), images[0]->GetPixel(7 * 128 + 5, 7 * 128 + 6));
    EXPECT_EQ(aheadNoise(seedAt(1, 128, 2 * 128), 3), images[1]->GetPixel(128 + 3, 2 * 128));
}

namespace {

// A stored form whose bytes never expand, counting its tries.
class DamagedForm : public StoredPageForm {
public:
    explicit DamagedForm(std::atomic<int>& tries) : m_tries(tries) {}
    bool Expand(void*, int64_t) const override
    {
        ++m_tries;
        return false;
    }

private:
    std::atomic<int>& m_tries;
};

// The pages' budget held at its least and kept from growing while the
// test lives (the fixture's host has no free memory to give).
class SmallBudget : public StoredAhead {
protected:
    void SetUp() override
    {
        StoredAhead::SetUp();
        m_before = SmartImageCache::GetInstance()->MaxBytes();
        SmartImageCache::GetInstance()->SetMaxBytes(SmartImageCache::kMinBytes);
    }
    void TearDown() override
    {
        SmartImageCache::GetInstance()->SetMaxBytes(m_before);
        StoredAhead::TearDown();
    }
    static int roomInPages()
    {
        SmartImageCache* cache = SmartImageCache::GetInstance();
        return int(std::max<int64_t>(0, cache->MaxBytes() - cache->UsedBytes()) / 65536);
    }
    int64_t m_before = 0;
};

// A row of `count` stored pages of noise in `image`, read in as an open
// reads its layers: each expanded ahead of its first draw.
std::vector<SmartImgPage*> readRowAhead(ilSmartImage& image, int count, ExpandingThreads& noted)
{
    std::vector<SmartImgPage*> pages;
    for (int i = 0; i < count; ++i) {
        SmartImgPage* p = image.FindPageFromOrigin(i * 128, 0, 1);
        p->MakeStored(std::make_shared<NotingForm>(seedAt(0, i * 128, 0), noted), 4);
        pages.push_back(p);
    }
    image.SetBounds_(ilTile(0, 0, count * 128, 128), 1);
    EXPECT_EQ(0, SmartImgPage::ExpandStoredInRoom(pages.data(), count, 3, nullptr));
    return pages;
}

}  // namespace

// A read expands its pages as far as the budget has room, in order; the
// rest stay in their stored form, and none resident goes out for them.
// A form left so whose bytes turn out damaged when first drawn reads
// clear but stays the page's, as the file holds it, for a save.
TEST_F(SmallBudget, AReadExpandsWhatTheBudgetHoldsAndLeavesTheRest)
{
    const int room = roomInPages();
    ASSERT_GT(room, 8);
    ExpandingThreads noted;
    std::atomic<int> damagedTries{0};
    const int count = room + 6;
    std::vector<SmartImgPage> pages(static_cast<size_t>(count));
    std::vector<SmartImgPage*> set;
    for (int i = 0; i < count; ++i) {
        if (i == count - 1)
            pages[size_t(i)].MakeStored(std::make_shared<DamagedForm>(damagedTries), 4);
        else
            pages[size_t(i)].MakeStored(std::make_shared<NotingForm>(uint32_t(i), noted), 4);
        set.push_back(&pages[size_t(i)]);
    }
    const int64_t used = SmartImageCache::GetInstance()->UsedBytes();
    std::vector<unsigned char> damaged(size_t(count), 0);
    EXPECT_EQ(0, SmartImgPage::ExpandStoredInRoom(set.data(), count, 3, damaged.data()));
    EXPECT_EQ(room, noted.expansions.load());
    EXPECT_EQ(0, damagedTries.load());
    EXPECT_EQ(used + int64_t(room) * 65536, SmartImageCache::GetInstance()->UsedBytes());
    EXPECT_LE(SmartImageCache::GetInstance()->UsedBytes(), SmartImageCache::GetInstance()->MaxBytes());
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, damaged[size_t(i)]);
        EXPECT_EQ(i < room, pages[size_t(i)].IsInMemory());
        EXPECT_EQ(i >= room, pages[size_t(i)].IsStored());
    }
    // A page left stored expands when it is drawn.
    SmartImgPage& left = pages[size_t(room)];
    left.Realize(RealizeRead);
    ASSERT_TRUE(left.IsInMemory());
    EXPECT_EQ(aheadNoise(uint32_t(room), 42), static_cast<const uint32_t*>(left.GetDataPtr())[42]);
    // The damaged one reads clear and keeps its form.
    const int64_t foundBefore = StoredPagesFoundDamaged();
    SmartImgPage& bad = pages[size_t(count - 1)];
    bad.Realize(RealizeRead);
    EXPECT_EQ(1, damagedTries.load());
    EXPECT_EQ(foundBefore + 1, StoredPagesFoundDamaged());
    ASSERT_TRUE(bad.IsInMemory());
    EXPECT_EQ(0u, static_cast<const uint32_t*>(bad.GetDataPtr())[100]);
    EXPECT_NE(nullptr, bad.GetStoredForm());
    for (SmartImgPage& p : pages)
        p.UnRef(1);
}

// An open of more pages than the budget holds, read image after image
// and drawn band after band in rising rows across all the images (as the
// page's composition draws them): each page is expanded once but for the
// first band's room, whatever the read left resident, and every pixel is
// its form's.
TEST_F(SmallBudget, AReadThenADrawingBandAfterBandExpandEachPageOnce)
{
    constexpr int kImages = 5, kSide = 8 * 128;
    ASSERT_LT(roomInPages(), kImages * 64);
    ExpandingThreads noted;
    const int64_t expandedBefore = StoredPagesExpanded();
    std::vector<kr::TempReference<ilSmartImage>> images;
    std::vector<ilSmartImage*> all;
    for (int i = 0; i < kImages; ++i) {
        images.emplace_back(new ilSmartImage());
        std::vector<SmartImgPage*> read;
        for (int y = 0; y < kSide; y += 128)
            for (int x = 0; x < kSide; x += 128) {
                SmartImgPage* p = images.back()->FindPageFromOrigin(x, y, 1);
                p->MakeStored(std::make_shared<NotingForm>(seedAt(i, x, y), noted), 4);
                read.push_back(p);
            }
        images.back()->SetBounds_(ilTile(0, 0, kSide, kSide), 1);
        SmartImgPage::ExpandStoredInRoom(read.data(), int(read.size()), 3, nullptr);
        all.push_back(images.back().get());
    }
    std::vector<uint32_t> band(size_t(kSide) * 128);
    for (int y = 0; y < kSide; y += 128) {
        ilSmartImage::ExpandStoredAhead(all.data(), kImages, ilTile(0, y, kSide, 128));
        for (int i = 0; i < kImages; ++i) {
            SCOPED_TRACE(testing::Message() << "image " << i << " band " << y);
            ASSERT_EQ(ilStatusOk, all[size_t(i)]->getTile(0, y, kSide, 128, band.data()));
            for (int x = 0; x < kSide; x += 128)
                ASSERT_EQ(aheadNoise(seedAt(i, x, y), 7 * 128 + 3), band[size_t(7) * kSide + size_t(x + 3)]) << x;
        }
    }
    // The first band finds the budget full of pages the bands read, and
    // nothing drawn yet to give back: the room for its pages the budget
    // lacks (the last image's row) comes from the next rows', expanded
    // again there; no more than two bands' worth.
    EXPECT_LE(noted.expansions.load(), kImages * 64 + 2 * 8);
    EXPECT_EQ(noted.expansions.load(), StoredPagesExpanded() - expandedBefore);
}

namespace {

// Noise of its seed, expanded only once the gate opens: the batch is seen
// to be under way behind the thread that began it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting{0};
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

class GatedForm : public NotingForm {
public:
    GatedForm(uint32_t seed, ExpandingThreads& noted, Gate& gate) : NotingForm(seed, noted), m_gate(gate) {}
    bool Expand(void* pixels, int64_t size) const override
    {
        ++m_gate.waiting;
        {
            std::unique_lock<std::mutex> lock(m_gate.mutex);
            m_gate.opened.wait(lock, [this] { return m_gate.open; });
        }
        return NotingForm::Expand(pixels, size);
    }

private:
    Gate& m_gate;
};

// A form that finds no memory to expand in.
class NoMemoryForm : public StoredPageForm {
public:
    bool Expand(void*, int64_t) const override { throw std::bad_alloc(); }
};

}  // namespace

// A read's batch expands on the helpers while the thread that began it goes
// on: it makes more pages stored and expands others of its own (alone, on
// itself, while the helpers are taken), and Finish settles the batch, each
// page its form's pixels and class, none queued for a scan.
TEST_F(StoredAhead, ABatchExpandsBehindTheThreadThatBeganIt)
{
    constexpr int kPages = 40;
    const std::thread::id asker = std::this_thread::get_id();
    ExpandingThreads noted, own;
    Gate gate;
    std::vector<SmartImgPage> pages(kPages), later(8);
    std::vector<SmartImgPage*> set, laterSet;
    for (int i = 0; i < kPages; ++i) {
        pages[size_t(i)].MakeStored(std::make_shared<GatedForm>(uint32_t(i), noted, gate), 4);
        set.push_back(&pages[size_t(i)]);
    }
    const int32_t queued = SmartImageCache::GetInstance()->ScanCount();
    StoredExpansion behind;
    ASSERT_TRUE(behind.Begin(set.data(), kPages, 3));
    EXPECT_TRUE(behind.Pending());
    EXPECT_FALSE(behind.Begin(set.data(), kPages, 3));
    // The helpers hold pages of the batch, none of them expanded yet.
    while (gate.waiting.load() < 1)
        std::this_thread::yield();
    EXPECT_EQ(0, noted.expansions.load());
    for (int i = 0; i < 8; ++i) {
        later[size_t(i)].MakeStored(std::make_shared<NotingForm>(uint32_t(100 + i), own), 4);
        laterSet.push_back(&later[size_t(i)]);
    }
    EXPECT_EQ(0, SmartImgPage::ExpandStored(laterSet.data(), 8, 3, nullptr));
    EXPECT_EQ(std::set<std::thread::id>{asker}, own.ids);
    gate.release();
    std::vector<unsigned char> damaged(kPages, 9);
    EXPECT_EQ(0, behind.Finish(damaged.data()));
    EXPECT_FALSE(behind.Pending());
    EXPECT_EQ(kPages, noted.expansions.load());
    EXPECT_NE(0u, noted.ids.size() - noted.ids.count(asker));
    EXPECT_EQ(queued, SmartImageCache::GetInstance()->ScanCount());
    for (int i = 0; i < kPages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, damaged[size_t(i)]);
        ASSERT_TRUE(pages[size_t(i)].IsInMemory());
        EXPECT_EQ(SmartImgTransOpaque, pages[size_t(i)].GetTransparency());
        EXPECT_EQ(aheadNoise(uint32_t(i), 4321), static_cast<const uint32_t*>(pages[size_t(i)].GetDataPtr())[4321]);
    }
    EXPECT_EQ(0, behind.Finish(nullptr));
    for (SmartImgPage& p : pages)
        p.UnRef(1);
    for (SmartImgPage& p : later)
        p.UnRef(1);
}

// Finish marks what ExpandStored marks: a damaged form reads clear, one
// that found no memory stays stored; in turn (the allocation tests'
// order) nothing runs behind, the whole batch runs in Finish.
TEST_F(StoredAhead, ABatchBehindMarksItsPagesAsExpandStoredDoes)
{
    struct Case {
        const char* what;
        bool inTurn;
    };
    for (const Case& c : {Case{"behind", false}, Case{"in turn", true}}) {
        SCOPED_TRACE(c.what);
        SmartImgPage::ExpandInTurn(c.inTurn);
        ExpandingThreads noted;
        std::atomic<int> tries{0};
        constexpr int kPages = 12;
        std::vector<SmartImgPage> pages(kPages);
        std::vector<SmartImgPage*> set;
        for (int i = 0; i < kPages; ++i) {
            if (i == 4)
                pages[size_t(i)].MakeStored(std::make_shared<DamagedForm>(tries), 4);
            else if (i == 7)
                pages[size_t(i)].MakeStored(std::make_shared<NoMemoryForm>(), 4);
            else
                pages[size_t(i)].MakeStored(std::make_shared<NotingForm>(uint32_t(i), noted), 4);
            set.push_back(&pages[size_t(i)]);
        }
        const int64_t foundBefore = StoredPagesFoundDamaged();
        StoredExpansion behind;
        ASSERT_TRUE(behind.Begin(set.data(), kPages, 3));
        if (c.inTurn)
            EXPECT_EQ(0, noted.expansions.load());
        std::vector<unsigned char> damaged(kPages, 0);
        EXPECT_EQ(2, behind.Finish(damaged.data()));
        EXPECT_EQ(kPages - 2, noted.expansions.load());
        EXPECT_EQ(foundBefore + 1, StoredPagesFoundDamaged());
        for (int i = 0; i < kPages; ++i) {
            SCOPED_TRACE(i);
            const unsigned char want =
                i == 4 ? SmartImgPage::kExpandDamaged : i == 7 ? SmartImgPage::kExpandNoMemory : 0;
            EXPECT_EQ(want, damaged[size_t(i)]);
            EXPECT_EQ(i == 7, pages[size_t(i)].IsStored());
        }
        EXPECT_EQ(0u, static_cast<const uint32_t*>(pages[4].GetDataPtr())[100]);
        EXPECT_EQ(aheadNoise(11, 100), static_cast<const uint32_t*>(pages[11].GetDataPtr())[100]);
        for (SmartImgPage& p : pages)
            p.UnRef(1);
    }
}

// Pages a read expanded ahead and nothing has read since are what the
// drawing after it is about to read: when the budget runs short, the
// pages already read go back to their form first, and the rest are read
// with no second expansion. A page read with its place kept (a level made
// from it) is still to be read.
TEST_F(SmallBudget, PagesExpandedAheadOutlastThoseReadSince)
{
    for (const bool levelRead : {false, true}) {
        SCOPED_TRACE(levelRead ? "the first half read for a level" : "the first half read");
        const int room = roomInPages();
        ASSERT_GE(room, 64);
        const int count = room / 2, over = count / 4;
        ExpandingThreads noted;
        kr::TempReference<ilSmartImage> read(new ilSmartImage());
        const std::vector<SmartImgPage*> pages = readRowAhead(*read, count, noted);
        ASSERT_EQ(count, noted.expansions.load());
        std::vector<uint32_t> pixels(size_t(count) * 128 * 128);
        {
            std::unique_ptr<SmartImgPage::PlaceKept> kept;
            if (levelRead)
                kept = std::make_unique<SmartImgPage::PlaceKept>();
            ASSERT_EQ(ilStatusOk, read->getTile(0, 0, (count / 2) * 128, 128, pixels.data()));
        }
        // Pages of another image, each of its own pixels, more than the
        // budget has left.
        kr::TempReference<ilSmartImage> drawn(new ilSmartImage());
        std::vector<uint32_t> page(size_t(128) * 128);
        for (int i = 0; i < room - count + over; ++i) {
            for (uint32_t k = 0; k < page.size(); ++k)
                page[k] = aheadNoise(uint32_t(5000 + i), k);
            ASSERT_EQ(ilStatusOk, drawn->setTile(i * 128, 128, 128, 128, page.data()));
        }
        int storedRead = 0, storedUnread = 0;
        for (int i = 0; i < count; ++i)
            (i < count / 2 ? storedRead : storedUnread) += pages[size_t(i)]->IsStored() ? 1 : 0;
        // Read for a level only, every page is still to be drawn: older
        // pages and the other image's go out instead.
        if (levelRead)
            EXPECT_EQ(0, storedRead);
        EXPECT_EQ(0, storedUnread);
        const int expanded = noted.expansions.load();
        ASSERT_EQ(ilStatusOk, read->getTile((count / 2) * 128, 0, (count - count / 2) * 128, 128, pixels.data()));
        EXPECT_EQ(expanded, noted.expansions.load());
        const size_t width = size_t(count - count / 2) * 128, last = width - 128;
        for (uint32_t k : {0u, 4097u, 16383u})
            EXPECT_EQ(aheadNoise(seedAt(0, (count - 1) * 128, 0), k), pixels[size_t(k / 128) * width + last + k % 128]);
    }
}

// A mark of an expansion ahead is kept while less than twice the budget
// has come in since, and then ends: pages expanded for a drawing that
// never came go back to their form as any other page would.
TEST_F(SmallBudget, PagesExpandedAheadAndNeverReadGoOnceTwiceTheBudgetCameInSince)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const int room = roomInPages(), budget = int(cache->MaxBytes() / 65536);
    ASSERT_GE(room, 64);
    const int count = room / 4;
    const int64_t aheadBefore = cache->AheadBytes();
    ExpandingThreads noted;
    kr::TempReference<ilSmartImage> ahead(new ilSmartImage());
    const std::vector<SmartImgPage*> pages = readRowAhead(*ahead, count, noted);
    ASSERT_EQ(count, noted.expansions.load());
    auto resident = [&] {
        int n = 0;
        for (SmartImgPage* p : pages)
            n += p->IsInMemory() ? 1 : 0;
        return n;
    };
    ASSERT_EQ(count, resident());
    // Pages of another image, each of its own pixels: the budget's worth
    // and some, then as much again and more.
    kr::TempReference<ilSmartImage> drawn(new ilSmartImage());
    std::vector<uint32_t> page(size_t(128) * 128);
    int made = 0;
    auto draw = [&](int n) {
        for (int end = made + n; made < end; ++made) {
            for (uint32_t k = 0; k < page.size(); k += 97)
                page[k] = aheadNoise(uint32_t(7000 + made), k);
            ASSERT_EQ(ilStatusOk, drawn->setTile(made * 128, 128, 128, 128, page.data()));
        }
    };
    draw(budget + budget / 2);
    EXPECT_EQ(count, resident());
    draw(budget + budget / 2);
    EXPECT_EQ(0, resident());
    EXPECT_EQ(count, noted.expansions.load());
    EXPECT_LE(cache->AheadBytes(), aheadBefore);
}
