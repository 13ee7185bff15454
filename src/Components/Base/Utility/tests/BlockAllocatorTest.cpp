#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/Utility/BlockAllocator.h"

namespace {

char* at(void* p)
{
    return static_cast<char*>(p);
}

TEST(BlockAllocator, TenElementsPerBlockThenANewBlock)
{
    kr::BlockAllocator pool(24, 10);
    std::vector<void*> p;
    for (int i = 0; i < 11; ++i)
        p.push_back(pool.alloc());
    // The first ten lie side by side in one block.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(at(p[i]) - at(p[0]), 24 * i);
    // The eleventh comes from a second block, outside the first one.
    EXPECT_TRUE(at(p[10]) < at(p[0]) || at(p[10]) >= at(p[0]) + 240);
    EXPECT_EQ(pool.numAllocated(), 11);
    EXPECT_EQ(pool.numFreed(), 0);
    // Elements are aligned for any type.
    for (void* q : p)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 8, 0u);
}

TEST(BlockAllocator, FreedElementsAreReusedFirst)
{
    kr::BlockAllocator pool(16, 10);
    std::vector<void*> p;
    for (int i = 0; i < 8; ++i)
        p.push_back(pool.alloc());
    pool.free(p[5]);
    pool.free(nullptr);
    EXPECT_EQ(pool.numAllocated(), 7);
    EXPECT_EQ(pool.numFreed(), 1);
    EXPECT_EQ(pool.alloc(), p[5]);
    // Last freed, first reused.
    pool.free(p[1]);
    pool.free(p[2]);
    EXPECT_EQ(pool.alloc(), p[2]);
    EXPECT_EQ(pool.alloc(), p[1]);
    EXPECT_EQ(pool.alloc(), at(p[7]) + 16);
}

TEST(BlockAllocator, SmallElementsBecomeEightBytes)
{
    kr::BlockAllocator pool(4, 10);
    EXPECT_EQ(pool.elementSize(), 8u);
    void* a = pool.alloc();
    void* b = pool.alloc();
    EXPECT_EQ(at(b) - at(a), 8);
}

TEST(BlockAllocator, BlockSizeChangesOnlyBeforeTheFirstAllocation)
{
    kr::BlockAllocator pool(8, 10);
    pool.setNumElementsInBlock(3);
    EXPECT_EQ(pool.elementsPerBlock(), 3);
    void* a = pool.alloc();
    pool.setNumElementsInBlock(50);
    EXPECT_EQ(pool.elementsPerBlock(), 3);
    pool.free(a);
    pool.setNumElementsInBlock(50);  // an element sits on the free list
    EXPECT_EQ(pool.elementsPerBlock(), 3);
    pool.freeEverything();
    EXPECT_EQ(pool.numAllocated(), 0);
    EXPECT_EQ(pool.numFreed(), 0);
    pool.setNumElementsInBlock(50);
    EXPECT_EQ(pool.elementsPerBlock(), 50);
}

// Lengths of the runs of elements handed out side by side: one run per
// block while nothing was freed.
std::vector<int> runsOf(const std::vector<char*>& p, uint64_t size)
{
    std::vector<int> out{1};
    for (size_t i = 1; i < p.size(); ++i) {
        if (static_cast<uint64_t>(p[i] - p[i - 1]) == size)
            ++out.back();
        else
            out.push_back(1);
    }
    return out;
}

TEST(BlockAllocator, GrowingBlocksDoubleTheRoomUpToACap)
{
    kr::BlockAllocator pool(24, 10);
    pool.setGrowing();
    std::vector<char*> p;
    for (int i = 0; i < 20000; ++i) {
        p.push_back(at(pool.alloc()));
        std::memset(p.back(), i & 0xff, 24);  // every element is usable room
    }
    // Side by side within a block: 10, then 10, 20, 40, ... elements.
    const std::vector<int> runs = runsOf(p, 24);
    ASSERT_GE(runs.size(), 6u);
    EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + 6), (std::vector<int>{10, 10, 20, 40, 80, 160}));
    // No block beyond 64 KiB.
    for (int r : runs)
        EXPECT_LE(r * 24, 65536);
    EXPECT_EQ(pool.elementsPerBlock(), 10);
    EXPECT_EQ(pool.numAllocated(), 20000);
    pool.free(p[7]);
    EXPECT_EQ(at(pool.alloc()), p[7]);
    pool.freeEverything();
    EXPECT_EQ(pool.numAllocated(), 0);
    // After a full release the first block is small again.
    char* a = at(pool.alloc());
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(at(pool.alloc()) - a, 24 * i);
    char* eleventh = at(pool.alloc());
    EXPECT_TRUE(eleventh < a || eleventh >= a + 240);
}

TEST(BlockAllocator, LargeGrowingPoolsTakeWholeLargePages)
{
    struct Case {
        uint64_t size;
        int perBlock;
    };
    // Odd sizes too: elements need not tile the page.
    for (const Case c : {Case{24, 10}, Case{312, 10}, Case{40000, 2}}) {
        SCOPED_TRACE(c.size);
        kr::BlockAllocator pool(c.size, c.perBlock);
        pool.setGrowing();
        const uint64_t total = 5u * 1024u * 1024u;
        std::vector<char*> p;
        for (uint64_t bytes = 0; bytes < total; bytes += c.size) {
            p.push_back(at(pool.alloc()));
            std::memset(p.back(), static_cast<int>(p.size() & 0xff), static_cast<size_t>(c.size));
        }
        const std::vector<int> runs = runsOf(p, c.size);
        // Small blocks until they hold 2 MiB, then blocks of 2 MiB with
        // their head on 64-bit Linux; elsewhere small blocks throughout.
        const uint64_t large = 2u * 1024u * 1024u;
        const int fits = static_cast<int>((large - 16) / c.size);
        [[maybe_unused]] uint64_t before = 0;  // read by the 64-bit checks only
        size_t r = 0;
        while (r < runs.size() && static_cast<uint64_t>(runs[r]) * c.size <= 65536 + c.size) {
            before += static_cast<uint64_t>(runs[r]) * c.size;
            ++r;
        }
#if defined(__linux__) && UINTPTR_MAX > 0xffffffffu
        EXPECT_GE(before, large);
        EXPECT_LT(before, large + 65536 + c.size * static_cast<uint64_t>(c.perBlock));
        ASSERT_LT(r, runs.size());
        for (size_t i = r; i + 1 < runs.size(); ++i)
            EXPECT_EQ(runs[i], fits);
        EXPECT_LE(runs.back(), fits);
#else
        EXPECT_EQ(r, runs.size());
        (void)fits;
#endif
        // Nothing moved or overlapped: every element still holds its own
        // pattern.
        for (size_t i = 0; i < p.size(); ++i) {
            const auto want = static_cast<unsigned char>((i + 1) & 0xff);
            ASSERT_EQ(static_cast<unsigned char>(p[i][0]), want) << i;
            ASSERT_EQ(static_cast<unsigned char>(p[i][c.size - 1]), want) << i;
        }
        // Freed elements of a large block come back first, last first.
        const size_t last = p.size() - 1;
        pool.free(p[last - 3]);
        pool.free(p[last]);
        EXPECT_EQ(at(pool.alloc()), p[last]);
        EXPECT_EQ(at(pool.alloc()), p[last - 3]);
        EXPECT_EQ(pool.numAllocated(), static_cast<int>(p.size()));
        // A pool emptied at once starts small again.
        pool.freeEverything();
        char* a = at(pool.alloc());
        for (int i = 1; i < c.perBlock; ++i)
            EXPECT_EQ(at(pool.alloc()) - a, static_cast<ptrdiff_t>(c.size) * i);
    }
}

TEST(BlockAllocator, SmallOrFixedPoolsNeverTakeLargeBlocks)
{
    // Below 2 MiB in all, a growing pool keeps blocks of at most 64 KiB.
    {
        kr::BlockAllocator pool(64, 10);
        pool.setGrowing();
        std::vector<char*> p;
        for (int i = 0; i < 30000; ++i)
            p.push_back(at(pool.alloc()));
        for (int r : runsOf(p, 64))
            EXPECT_LE(r * 64, 65536);
    }
    // A pool that does not grow keeps its block size however large it gets.
    {
        kr::BlockAllocator pool(64, 100);
        std::vector<char*> p;
        for (int i = 0; i < 50000; ++i)
            p.push_back(at(pool.alloc()));
        for (int r : runsOf(p, 64))
            EXPECT_EQ(r, 100);
    }
    // An element larger than a large block gets blocks as before.
    {
        const uint64_t size = 3u * 1024u * 1024u;
        kr::BlockAllocator pool(size, 1);
        pool.setGrowing();
        std::vector<char*> p;
        for (int i = 0; i < 4; ++i) {
            p.push_back(at(pool.alloc()));
            std::memset(p.back(), i, static_cast<size_t>(size));
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p[i][size - 1], static_cast<char>(i));
    }
}

TEST(BlockAllocator, SwapHandsOverLargeBlocks)
{
    kr::BlockAllocator a(128, 10);
    a.setGrowing();
    std::vector<char*> p;
    for (int i = 0; i < 40000; ++i) {
        p.push_back(at(a.alloc()));
        std::memset(p.back(), i & 0x7f, 128);
    }
    kr::BlockAllocator b(8, 10);
    b.swap(a);
    EXPECT_EQ(b.numAllocated(), 40000);
    for (int i = 0; i < 40000; i += 997)
        EXPECT_EQ(p[i][127], static_cast<char>(i & 0x7f));
    b.free(p[39999]);
    EXPECT_EQ(at(b.alloc()), p[39999]);
    // Each pool gives back its own blocks at the end.
}

TEST(BlockAllocator, GrowingKeepsElementsLargerThanTheCap)
{
    kr::BlockAllocator pool(40000, 2);
    pool.setGrowing();
    std::vector<void*> p;
    for (int i = 0; i < 6; ++i) {
        p.push_back(pool.alloc());
        std::memset(p.back(), 1, 40000);
    }
    EXPECT_EQ(at(p[1]) - at(p[0]), 40000);
    EXPECT_EQ(pool.numAllocated(), 6);
}

TEST(BlockAllocator, SwapExchangesEverything)
{
    kr::BlockAllocator a(8, 10), b(32, 4);
    void* pa = a.alloc();
    a.setLazy();
    a.setGrowing();
    a.swap(b);
    EXPECT_EQ(a.elementSize(), 32u);
    EXPECT_EQ(a.numAllocated(), 0);
    EXPECT_FALSE(a.isLazy());
    EXPECT_EQ(b.numAllocated(), 1);
    EXPECT_TRUE(b.isLazy());
    EXPECT_TRUE(b.isGrowing());
    EXPECT_FALSE(a.isGrowing());
    b.free(pa);
    EXPECT_EQ(b.alloc(), pa);
}

}  // namespace
