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
