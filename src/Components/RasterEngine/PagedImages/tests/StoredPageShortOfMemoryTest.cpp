// Stored pages expanded when memory runs out or no thread can be started:
// the expansion ends on the calling thread, the pages that found no memory
// stay in their stored form (never called damaged), and expand whole once
// memory is there again.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "PagedTestSupport.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"

namespace {

std::atomic<bool> g_shortOfThreads{false};

using ShortCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

ShortCreateFn shortRealCreate()
{
    // Under a sanitizer its own wrapper is the one to reach, or it would
    // never learn of the thread.
    static const ShortCreateFn fn = [] {
        if (void* wrapped = dlsym(RTLD_DEFAULT, "__interceptor_pthread_create"))
            return reinterpret_cast<ShortCreateFn>(wrapped);
        return reinterpret_cast<ShortCreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    }();
    return fn;
}

}  // namespace

// Every thread start of this program goes through here, so that a test can
// make them all fail as under a tight limit on the address space.
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                                   void* (*start)(void*), void* arg)
{
    if (g_shortOfThreads.load())
        return EAGAIN;
    return shortRealCreate()(thread, attr, start, arg);
}

namespace {

uint32_t shortNoise(uint32_t seed, uint32_t k)
{
    uint32_t v = seed * 0x9e3779b1u + k * 0x85ebca6bu + 1;
    v ^= v >> 15;
    v *= 0x2c1b3c6du;
    v ^= v >> 12;
    return v;
}

// A form whose pixels are noise of its seed; while `starved` it finds no
// memory to expand in, as a decoder whose buffer cannot be had.
class StarvedForm : public StoredPageForm {
public:
    StarvedForm(uint32_t seed, const std::atomic<bool>& starved) : m_seed(seed), m_starved(starved) {}
    bool Expand(void* pixels, int64_t size) const override
    {
        if (m_starved.load())
            throw std::bad_alloc();
        if (size != 65536)
            return false;
        auto* px = static_cast<uint32_t*>(pixels);
        for (uint32_t k = 0; k < 16384; ++k)
            px[k] = shortNoise(m_seed, k);
        return true;
    }

private:
    uint32_t m_seed;
    const std::atomic<bool>& m_starved;
};

bool shortHoldsNoise(SmartImgPage& page, uint32_t seed)
{
    page.Realize(RealizeRead);
    const auto* px = static_cast<const uint32_t*>(page.GetDataPtr());
    if (!page.IsInMemory() || !px)
        return false;
    for (uint32_t k = 0; k < 16384; ++k)
        if (px[k] != shortNoise(seed, k))
            return false;
    return true;
}

class StoredShortOfMemory : public pagedtest::PagedFixture {
protected:
    void TearDown() override
    {
        g_shortOfThreads = false;
        pagedtest::PagedFixture::TearDown();
    }
};

// Every form of a set, or every other one, finds no memory, on the workers
// and on the caller alike: each is marked as short of memory, stays stored
// with its form, the others expand; with memory back all read whole.
TEST_F(StoredShortOfMemory, PagesThatFindNoMemoryStayStoredAndAreNotCalledDamaged)
{
    struct Case {
        const char* what;
        int threads;
        bool everyOther;
    };
    const Case cases[] = {
        {"all starved, on four threads", 4, false},
        {"every other starved, on four threads", 4, true},
        {"every other starved, on this thread alone", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int kCount = 40;
        std::atomic<bool> starved{true}, fed{false};
        std::vector<SmartImgPage> pages(kCount);
        std::vector<SmartImgPage*> set;
        for (int i = 0; i < kCount; ++i) {
            const bool starves = !c.everyOther || i % 2 == 0;
            pages[size_t(i)].MakeStored(std::make_shared<StarvedForm>(uint32_t(i), starves ? starved : fed), 4);
            set.push_back(&pages[size_t(i)]);
        }
        std::vector<unsigned char> marks(set.size(), 0);
        const int starving = c.everyOther ? kCount / 2 : kCount;
        EXPECT_EQ(starving, SmartImgPage::ExpandStored(set.data(), kCount, c.threads, marks.data()));
        for (int i = 0; i < kCount; ++i) {
            SCOPED_TRACE(i);
            const bool starves = !c.everyOther || i % 2 == 0;
            EXPECT_EQ(marks[size_t(i)], starves ? SmartImgPage::kExpandNoMemory : 0);
            EXPECT_EQ(pages[size_t(i)].IsStored(), starves);
            EXPECT_NE(pages[size_t(i)].GetStoredForm(), nullptr);
        }
        starved = false;
        std::vector<unsigned char> again(set.size(), 0);
        EXPECT_EQ(0, SmartImgPage::ExpandStored(set.data(), kCount, c.threads, again.data()));
        for (int i = 0; i < kCount; ++i)
            EXPECT_TRUE(shortHoldsNoise(pages[size_t(i)], uint32_t(i))) << i;
        SmartImageCache::GetInstance()->VerifyLists();
    }
}

// No thread can be started (more are asked for than any test started
// before): the expansion is done by the threads there are, this one among
// them, and never waits for one that did not start.
TEST_F(StoredShortOfMemory, NoThreadToStartLeavesTheWorkToTheCaller)
{
    constexpr int kCount = 70;
    std::atomic<bool> fed{false};
    std::vector<SmartImgPage> pages(kCount);
    std::vector<SmartImgPage*> set;
    for (int i = 0; i < kCount; ++i) {
        pages[size_t(i)].MakeStored(std::make_shared<StarvedForm>(uint32_t(i) + 1000u, fed), 4);
        set.push_back(&pages[size_t(i)]);
    }
    g_shortOfThreads = true;
    std::vector<unsigned char> marks(set.size(), 0);
    int bad = -1;
    EXPECT_NO_THROW(bad = SmartImgPage::ExpandStored(set.data(), kCount, 64, marks.data()));
    g_shortOfThreads = false;
    EXPECT_EQ(bad, 0);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(marks[size_t(i)], 0) << i;
        EXPECT_TRUE(shortHoldsNoise(pages[size_t(i)], uint32_t(i) + 1000u)) << i;
    }
}

}  // namespace
