// Recycling stores used from several threads at once with the default
// (no-op) lock hooks: every object handed out belongs to one caller until
// it comes back.
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> storethr_clashes{0};

// Marks the objects with the thread's tag, lets the others run, and counts
// the marks someone else overwrote (an object handed out twice).
void storethr_worker(double tag, int rounds)
{
    for (int r = 0; r < rounds; ++r) {
        NUX_SPLINE *bs[3];
        nux_mmbox *box[2];
        for (NUX_SPLINE *&b : bs) {
            b = nux_Bez_get(3, 0, 0, 3);
            b->node0->Pw[0] = tag;
        }
        for (nux_mmbox *&b : box) {
            b = nux_get_box(3);
            b->max[1] = tag;
        }
        NUX_SURFACE *s = nux_get_bi_Bez(2, 2, 0, 0, 3);
        s->node0->Pw[0] = tag;
        std::this_thread::yield();
        for (NUX_SPLINE *b : bs)
            storethr_clashes += b->node0->Pw[0] != tag;
        for (nux_mmbox *b : box)
            storethr_clashes += b->max[1] != tag;
        storethr_clashes += s->node0->Pw[0] != tag;
        for (NUX_SPLINE *&b : bs)
            nux_Bez_ret(&b);
        for (nux_mmbox *&b : box)
            nux_ret_box(&b, 3);
        nux_ret_bi_Bez(&s);
    }
}

TEST(NuxStoreThreads, EachObjectGoesToOneThreadAtATime)
{
    nux_init();
    nux_lock_init_func(nux_lock_noop, nux_lock_noop);
    storethr_clashes = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(storethr_worker, 1.0 + t, 1000);
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(storethr_clashes.load(), 0);
    nux_Bez_free();
    nux_bi_Bez_free();
    nux_free_box_store();
}

} // namespace
