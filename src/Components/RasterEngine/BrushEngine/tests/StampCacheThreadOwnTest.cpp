// The dab cache a thread is given: the thread's own while a ThreadOwn
// stands on it, the same one each time on that thread, and the
// process-wide one otherwise, whatever stands on other threads.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "RasterEngine/BrushEngine/StampCache.h"

namespace {

StampImplCache* givenElsewhere()
{
    StampImplCache* got = nullptr;
    std::thread t([&] { got = StampImplCache::instance(); });
    t.join();
    return got;
}

}  // namespace

TEST(StampCacheThreadOwn, EachThreadIsGivenItsOwnOnlyWhileOneStandsOnIt)
{
    StampImplCache* const shared = StampImplCache::instance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, givenElsewhere());
    StampImplCache* own = nullptr;
    {
        StampImplCache::ThreadOwn standing;
        own = StampImplCache::instance();
        EXPECT_NE(own, shared);
        EXPECT_EQ(shared, givenElsewhere());
        {
            // Nested, the thread keeps its one cache.
            StampImplCache::ThreadOwn again;
            EXPECT_EQ(own, StampImplCache::instance());
        }
        EXPECT_EQ(own, StampImplCache::instance());
    }
    EXPECT_EQ(shared, StampImplCache::instance());
    {
        // Kept while the thread lives: the next one gives it again.
        StampImplCache::ThreadOwn later;
        EXPECT_EQ(own, StampImplCache::instance());
    }
    EXPECT_EQ(shared, StampImplCache::instance());
}

TEST(StampCacheThreadOwn, OneStandingOnAnotherThreadLeavesThisOneTheShared)
{
    StampImplCache* const shared = StampImplCache::instance();
    std::promise<StampImplCache*> standing;
    std::promise<void> done;
    std::shared_future<void> over = done.get_future().share();
    std::thread t([&] {
        StampImplCache::ThreadOwn own;
        standing.set_value(StampImplCache::instance());
        over.wait();
    });
    StampImplCache* const theirs = standing.get_future().get();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, shared);
    EXPECT_EQ(shared, StampImplCache::instance());
    EXPECT_EQ(shared, givenElsewhere());
    done.set_value();
    t.join();
}
