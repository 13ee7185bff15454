// The default memory hooks: small blocks from the shared pool, larger ones
// from the heap, every block released through the same hook whatever byte
// count the caller passes and whichever thread releases it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"

namespace {

struct EnvPoolBlock {
    void *p;
    int bytes;
};

// Fills a block with a pattern of its index so overlaps show as changed bytes.
void envpool_fill(const EnvPoolBlock &b, int index)
{
    std::memset(b.p, index & 0xff, static_cast<size_t>(b.bytes));
}

bool envpool_intact(const EnvPoolBlock &b, int index)
{
    const unsigned char *c = static_cast<const unsigned char *>(b.p);
    for (int i = 0; i < b.bytes; ++i)
        if (c[i] != static_cast<unsigned char>(index & 0xff))
            return false;
    return true;
}

} // namespace

TEST(NuxEnvPool, BlocksOfEverySizeAreDistinctAlignedAndWhole)
{
    const int sizes[] = {0, 1, 8, 15, 16, 17, 24, 32, 33, 48, 56, 63, 64, 65, 200, 4096};
    std::vector<EnvPoolBlock> blocks;
    // Several slabs' worth, so blocks come from fresh slabs and reused ones.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const int bytes = sizes[i % (sizeof sizes / sizeof sizes[0])];
            blocks.push_back({nux_al_mem_default(bytes), bytes});
        }
        std::set<void *> seen;
        for (size_t i = 0; i < blocks.size(); ++i) {
            ASSERT_NE(blocks[i].p, nullptr);
            EXPECT_TRUE(seen.insert(blocks[i].p).second) << "block handed out twice";
            EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i].p) % 16u, 0u) << blocks[i].bytes;
            envpool_fill(blocks[i], static_cast<int>(i));
        }
        for (size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE(envpool_intact(blocks[i], static_cast<int>(i))) << "block " << i << " overwritten";
        // Release every other block, then the rest: the next round reuses them.
        for (size_t i = 0; i < blocks.size(); i += 2)
            nux_dal_mem_default(&blocks[i].p, blocks[i].bytes);
        for (size_t i = 1; i < blocks.size(); i += 2) {
            nux_dal_mem_default(&blocks[i].p, blocks[i].bytes);
            EXPECT_EQ(blocks[i].p, nullptr);
        }
        blocks.clear();
    }
}

TEST(NuxEnvPool, ReleaseIgnoresTheByteCountAndTakesHeapBlocks)
{
    // A small block released with a wrong count still goes back whole: the
    // next blocks of its size do not overlap what is live.
    void *a = nux_al_mem_default(16);
    nux_dal_mem_default(&a, 56); // a count that is too large
    EXPECT_EQ(a, nullptr);
    void *b = nux_al_mem_default(56);
    nux_dal_mem_default(&b, 0); // one that is too small
    std::vector<EnvPoolBlock> live;
    for (int i = 0; i < 128; ++i) {
        const int bytes = i % 2 ? 16 : 56;
        live.push_back({nux_al_mem_default(bytes), bytes});
        envpool_fill(live.back(), i);
    }
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE(envpool_intact(live[static_cast<size_t>(i)], i)) << i;
    for (EnvPoolBlock &blk : live)
        nux_dal_mem_default(&blk.p, 4096);
    // A block the heap handed out is given back to the heap.
    void *h = std::malloc(24);
    nux_dal_mem_default(&h, 24);
    EXPECT_EQ(h, nullptr);
}

TEST(NuxEnvPool, BlocksMoveBetweenThreads)
{
    // Blocks made in one thread are released in another, and the threads
    // end holding free blocks; later allocations stay distinct and whole.
    constexpr int kCount = 5000;
    std::vector<EnvPoolBlock> made(kCount);
    std::thread maker([&] {
        for (int i = 0; i < kCount; ++i) {
            made[static_cast<size_t>(i)] = {nux_al_mem_default(24 + i % 40), 24 + i % 40};
            envpool_fill(made[static_cast<size_t>(i)], i);
        }
    });
    maker.join();
    std::thread releaser([&] {
        for (int i = 0; i < kCount; ++i) {
            ASSERT_TRUE(envpool_intact(made[static_cast<size_t>(i)], i)) << i;
            nux_dal_mem_default(&made[static_cast<size_t>(i)].p, made[static_cast<size_t>(i)].bytes);
        }
    });
    releaser.join();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t] {
            std::vector<EnvPoolBlock> own;
            for (int i = 0; i < 2000; ++i) {
                own.push_back({nux_al_mem_default(8 + (i + t) % 56), 8 + (i + t) % 56});
                envpool_fill(own.back(), i + t);
            }
            for (size_t i = 0; i < own.size(); ++i) {
                EXPECT_TRUE(envpool_intact(own[i], static_cast<int>(i) + t));
                nux_dal_mem_default(&own[i].p, own[i].bytes);
            }
        });
    for (std::thread &w : workers)
        w.join();
    std::set<void *> seen;
    std::vector<void *> after;
    for (int i = 0; i < kCount; ++i) {
        after.push_back(nux_al_mem_default(40));
        EXPECT_TRUE(seen.insert(after.back()).second);
    }
    for (void *&p : after)
        nux_dal_mem_default(&p, 40);
}

#if defined(__SANITIZE_ADDRESS__)
#define ENVPOOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENVPOOL_ASAN 1
#endif
#endif
#ifndef ENVPOOL_ASAN
#define ENVPOOL_ASAN 0
#endif

namespace {
int envpool_taken = 0, envpool_given = 0;
void *envpool_count_al(int bytes)
{
    ++envpool_taken;
    return nux_al_mem_default(bytes);
}
void envpool_count_dal(void **block, int bytes)
{
    ++envpool_given;
    nux_dal_mem_default(block, bytes);
}
} // namespace

TEST(NuxEnvPool, BatchesAreWholeDistinctBlocksAndGoBackInOrder)
{
    // More than a slab holds, so a batch runs off the free list into fresh
    // blocks; singles in between.
    constexpr int kCount = 3000;
    std::vector<void *> batch(kCount);
    void *single = nux_al_mem_default(48);
    nux_al_mem_n(48, kCount, batch.data());
    std::set<void *> seen{single};
    std::vector<EnvPoolBlock> live;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_NE(batch[static_cast<size_t>(i)], nullptr);
        EXPECT_TRUE(seen.insert(batch[static_cast<size_t>(i)]).second) << i;
        live.push_back({batch[static_cast<size_t>(i)], 48});
        envpool_fill(live.back(), i);
    }
    for (int i = 0; i < kCount; ++i)
        EXPECT_TRUE(envpool_intact(live[static_cast<size_t>(i)], i)) << i;
    nux_dal_mem_default(&single, 48);

    // Given back last first, the blocks come out in the order they were
    // taken; a null entry is passed over and a heap block goes to the heap.
    std::vector<void *> back(batch.rbegin(), batch.rend());
    back.insert(back.begin() + 10, nullptr);
    back.insert(back.begin() + 20, std::malloc(48));
    nux_dal_mem_n(back.data(), static_cast<int>(back.size()), 48);
    for (void *p : back)
        EXPECT_EQ(p, nullptr);
    std::vector<void *> again(kCount);
    nux_al_mem_n(48, kCount, again.data());
#if !ENVPOOL_ASAN
    EXPECT_EQ(again, batch); // the pool's lists; the sanitizer's heap has no order
#endif
    nux_dal_mem_n(again.data(), kCount, 48);
}

TEST(NuxEnvPool, BatchesGoThroughReplacedHooks)
{
    nux_mem_init_func(envpool_count_al, envpool_count_dal);
    envpool_taken = envpool_given = 0;
    void *b[5];
    nux_al_mem_n(24, 5, b);
    EXPECT_EQ(envpool_taken, 5);
    nux_dal_mem_default(&b[2], 24); // given back already: a null entry
    nux_dal_mem_n(b, 5, 24);
    EXPECT_EQ(envpool_given, 5); // the hook sees every entry, as one by one
    for (void *p : b)
        EXPECT_EQ(p, nullptr);
    nux_mem_init_func(nullptr, nullptr);
}
