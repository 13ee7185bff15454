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
    auto runs = [&] {
        std::vector<int> out{1};
        for (size_t i = 1; i < p.size(); ++i) {
            if (p[i] - p[i - 1] == 24)
                ++out.back();
            else
                out.push_back(1);
        }
        return out;
    }();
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
