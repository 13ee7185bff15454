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
