// The page cache a thread is given: its own while a ThreadOwn stands on
// it (innermost first), the process-wide one otherwise, whatever stands on
// other threads meanwhile; pages of images made under one go to it alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <thread>

#include "PagedTestSupport.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

using pagedtest::PagedFixture;

class ThreadOwnCache : public PagedFixture {};

// The cache GetInstance and Existing give on a thread of its own.
SmartImageCache* givenElsewhere()
{
    SmartImageCache* got = nullptr;
    SmartImageCache* existing = nullptr;
    std::thread t([&] {
        got = SmartImageCache::GetInstance();
        existing = SmartImageCache::Existing();
    });
    t.join();
    EXPECT_EQ(got, existing);
    return got;
}

}  // namespace

TEST_F(ThreadOwnCache, EachThreadIsGivenItsOwnOnlyWhileOneStandsOnIt)
{
    SmartImageCache* const shared = SmartImageCache::GetInstance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, SmartImageCache::Existing());
    EXPECT_EQ(shared, givenElsewhere());
    {
        SmartImageCache::ThreadOwn outer;
        SmartImageCache* const own = SmartImageCache::GetInstance();
        EXPECT_NE(own, shared);
        EXPECT_EQ(own, SmartImageCache::Existing());
        // Another thread meanwhile has the shared one.
        EXPECT_EQ(shared, givenElsewhere());
        {
            SmartImageCache::ThreadOwn inner;
            EXPECT_NE(SmartImageCache::GetInstance(), own);
            EXPECT_NE(SmartImageCache::GetInstance(), shared);
        }
        EXPECT_EQ(own, SmartImageCache::GetInstance());
    }
    EXPECT_EQ(shared, SmartImageCache::GetInstance());
    EXPECT_EQ(shared, SmartImageCache::Existing());
}

// One standing on another thread gives this one nothing of it.
TEST_F(ThreadOwnCache, OneStandingOnAnotherThreadLeavesThisOneTheShared)
{
    SmartImageCache* const shared = SmartImageCache::GetInstance();
    std::promise<SmartImageCache*> standing;
    std::promise<void> done;
    std::shared_future<void> over = done.get_future().share();
    std::thread t([&] {
        SmartImageCache::ThreadOwn own;
        standing.set_value(SmartImageCache::GetInstance());
        over.wait();
    });
    SmartImageCache* const theirs = standing.get_future().get();
    EXPECT_NE(theirs, shared);
    EXPECT_EQ(shared, SmartImageCache::GetInstance());
    EXPECT_EQ(shared, SmartImageCache::Existing());
    EXPECT_EQ(shared, givenElsewhere());
    done.set_value();
    t.join();
}

// Pages an image made under one takes are that cache's: the shared one's
// use does not move, and the own cache's does by the pages written.
TEST_F(ThreadOwnCache, PagesWrittenUnderOneAreItsOwn)
{
    SmartImageCache* const shared = SmartImageCache::GetInstance();
    const int64_t sharedUsed = shared->UsedBytes();
    {
        SmartImageCache::ThreadOwn own;
        SmartImageCache* const cache = SmartImageCache::GetInstance();
        const int64_t before = cache->UsedBytes();
        {
            kr::TempReference<ilSmartImage> image(new ilSmartImage());
            // Two pages, each written with varied pixels.
            for (int x = 0; x < 256; x += 3)
                image->SetPixelExp(x, 5, 0xff000000u | uint32_t(x));
            EXPECT_EQ(before + 2 * 65536, cache->UsedBytes());
            EXPECT_EQ(0xff000000u | 129u, image->GetPixel(129, 5));
        }
        EXPECT_EQ(sharedUsed, shared->UsedBytes());
    }
    EXPECT_EQ(sharedUsed, shared->UsedBytes());
}
