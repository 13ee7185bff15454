// Recycling stores of boxes, Bezier splines and bi-Bezier patches.
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/objects/nux_store.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The tests judge the stores from outside, by comparing the pointers handed out and by counting
// the blocks that pass through the allocation hooks. A return that adds nothing to frees means the
// object was kept for reuse, and one that adds to it means the object was deleted. The counters
// are globals because the hooks are plain functions, so a test zeroes them just before the step it
// measures.
int frees = 0;
int allocs = 0;
void *store_counting_alloc(int bytes) {
    ++allocs;
    return nux_al_mem_default(bytes);
}
// Only a non-null block counts, so releasing an empty pointer does not pass for a deletion.
void store_counting_free(void **block, int bytes) {
    if (block && *block)
        ++frees;
    nux_dal_mem_default(block, bytes);
}

int locks = 0, unlocks = 0;
void count_lock(void *) { ++locks; }
void count_unlock(void *) { ++unlocks; }

// The stores outlive a single test, so they are drained on both sides of one. SetUp drains before
// the counting hooks go in, which keeps leftovers out of the counts. TearDown puts back the no-op
// lock hooks as well, since one test clears them and that turns pooling off for whatever runs
// next.
class NuxStore : public ::testing::Test {
protected:
    void SetUp() override {
        nux_init();
        empty_stores();
        nux_mem_init_func(store_counting_alloc, store_counting_free);
        frees = allocs = 0;
    }
    void TearDown() override {
        nux_mem_init_func(nullptr, nullptr);
        nux_lock_init_func(nux_lock_noop, nux_lock_noop);
        empty_stores();
    }
    static void empty_stores() {
        nux_Bez_free();
        nux_bi_Bez_free();
        nux_free_box_store();
    }
};

TEST_F(NuxStore, BezierShapeKeepsTenAndFreesTheRest) {
    std::vector<NUX_SPLINE *> made;
    for (int i = 0; i < 11; ++i)
        made.push_back(nux_Bez_get(3, 0, 0, 3));
    // The addresses are copied now because each return nulls the pointer in made.
    const std::set<NUX_SPLINE *> kept(made.begin(), made.begin() + 10);
    for (int i = 0; i < 10; ++i) {
        frees = 0;
        nux_Bez_ret(&made[static_cast<size_t>(i)]);
        EXPECT_EQ(made[static_cast<size_t>(i)], nullptr);
        EXPECT_EQ(frees, 0) << i;
    }
    frees = 0;
    nux_Bez_ret(&made[10]);
    EXPECT_GT(frees, 0); // the eleventh is deleted
    // A set, so that handing out one spline twice would show up as fewer than ten entries.
    std::set<NUX_SPLINE *> got;
    for (int i = 0; i < 10; ++i) {
        NUX_SPLINE *bs = nux_Bez_get(3, 0, 0, 3);
        EXPECT_EQ(kept.count(bs), 1u);
        EXPECT_EQ(bs->next, bs);
        EXPECT_EQ(bs->prev, bs);
        EXPECT_EQ(*bs->node0->t, 0.0);
        EXPECT_EQ(*bs->noden->t, 1.0);
        EXPECT_EQ(bs->node, bs->node0);
        got.insert(bs);
    }
    EXPECT_EQ(got.size(), 10u);
    // The ten kept splines are all still held here, so a new one cannot share an address with any
    // of them.
    NUX_SPLINE *fresh = nux_Bez_get(3, 0, 0, 3);
    EXPECT_EQ(kept.count(fresh), 0u);
    got.insert(fresh);
    for (NUX_SPLINE *bs : got)
        nux_db_bs(&bs);
}

// Splines are matched by degree and doubles per point, dimension plus one if rational. Rational 2D
// and plain 3D both need 3, so the same record comes back with rat, dim and ctype set afresh.
TEST_F(NuxStore, PointSizeIsTheKey) {
    NUX_SPLINE *rat2 = nux_Bez_get(2, 1, 0, 2);
    ASSERT_NE(rat2, nullptr);
    EXPECT_EQ(rat2->rat, 1);
    // A non-zero type is planted so that the later check for 0 proves a reset.
    rat2->ctype = NUX_BEZIER;
    NUX_SPLINE *keep = rat2;
    nux_Bez_ret(&rat2);
    NUX_SPLINE *plain3 = nux_Bez_get(2, 0, 0, 3);
    EXPECT_EQ(plain3, keep);
    EXPECT_EQ(plain3->rat, 0);
    EXPECT_EQ(plain3->dim, 3);
    EXPECT_EQ(plain3->ctype, 0);
    ASSERT_NE(plain3->box, nullptr);
    EXPECT_FALSE(nux_q_box_valid(plain3->box));
    nux_db_bs(&plain3);
}

TEST_F(NuxStore, ShapesOutsideTheBoundsAreDeleted) {
    struct Case {
        // The first case is over the limit by degree, the other two by point size: 4 + 1 = 5 and 5
        // + 0 = 5.
        int degree, rat, dim;
    } cases[] = {{33, 0, 2}, {3, 1, 4}, {1, 0, 5}};
    for (const Case &c : cases) {
        NUX_SPLINE *bs = nux_Bez_get(c.degree, c.rat, 0, c.dim);
        ASSERT_NE(bs, nullptr);
        frees = 0;
        nux_Bez_ret(&bs);
        EXPECT_EQ(bs, nullptr);
        EXPECT_GT(frees, 0) << c.degree << " " << c.dim;
    }
    // A spline of several spans would come back as a one-span Bezier.
    NUX_SPLINE *multi = nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 2, 0, 0, 1);
    frees = 0;
    nux_Bez_ret(&multi);
    EXPECT_GT(frees, 0);
}

// With one knot there is no end node, so reuse has to cope with a null noden when it resets the
// knots.
TEST_F(NuxStore, DegreeZeroHasOneKnot) {
    NUX_SPLINE *bs = nux_Bez_get(0, 0, 0, 2);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->m, 0);
    ASSERT_NE(bs->node0, nullptr);
    EXPECT_EQ(*bs->node0->t, 0.0);
    EXPECT_EQ(bs->noden, nullptr);
    NUX_SPLINE *keep = bs;
    nux_Bez_ret(&bs);
    bs = nux_Bez_get(0, 0, 0, 2);
    EXPECT_EQ(bs, keep);
    nux_db_bs(&bs);
}

// The spline has point size 4 but its box has 3 coordinates. Filing the box under 4 would later
// hand out arrays one double too short.
TEST_F(NuxStore, RationalSplineBoxIsFiledUnderItsDimension) {
    NUX_SPLINE *bs = nux_Bez_get(3, 1, 0, 3);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    ASSERT_EQ(nux_box_set(bs, lo, hi), 0);
    nux_mmbox *box = bs->box;
    ASSERT_NE(box, nullptr);
    nux_Bez_ret(&bs);
    nux_mmbox *other = nux_get_box(4);
    EXPECT_NE(other, box);
    nux_ret_box(&other, 4);
    nux_mmbox *again = nux_get_box(3);
    EXPECT_EQ(again, box);
    // Min above max marks the box as empty, so the old extents do not survive reuse.
    EXPECT_EQ(again->min[0], 1.0);
    EXPECT_EQ(again->max[0], -1.0);
    nux_ret_box(&again, 3);
}

TEST_F(NuxStore, BoxStoreLimitsAndDimensions) {
    std::vector<nux_mmbox *> boxes;
    for (int i = 0; i < 661; ++i)
        boxes.push_back(nux_get_box(2));
    frees = 0;
    for (nux_mmbox *&b : boxes)
        nux_ret_box(&b, 2);
    EXPECT_EQ(frees, 3); // only the 661st: record and two arrays
    frees = 0;
    nux_mmbox *b5 = nux_get_box(5);
    nux_ret_box(&b5, 5);
    EXPECT_EQ(frees, 3);
    EXPECT_EQ(nux_get_box(0), nullptr);
    nux_ret_box(nullptr, 2);
}

// Without lock hooks a return frees the box's three blocks and the next get allocates three again,
// so nothing passes through the store.
TEST_F(NuxStore, ClearedLockHooksMeanNoPooling) {
    nux_lock_init_func(nullptr, nullptr);
    nux_mmbox *a = nux_get_box(3);
    frees = 0;
    nux_ret_box(&a, 3);
    EXPECT_EQ(frees, 3);
    allocs = 0;
    nux_mmbox *b = nux_get_box(3);
    EXPECT_EQ(allocs, 3);
    nux_ret_box(&b, 3);
    NUX_SPLINE *bs = nux_Bez_get(2, 0, 0, 2);
    frees = 0;
    nux_Bez_ret(&bs);
    EXPECT_GT(frees, 0);
}

TEST_F(NuxStore, StoresRunBetweenTheLockHooks) {
    nux_lock_init_func(count_lock, count_unlock);
    // Both the filing and the reuse path run below; equal counts show that no path leaves the lock
    // held.
    locks = unlocks = 0;
    nux_mmbox *b = nux_get_box(3);
    nux_ret_box(&b, 3);
    NUX_SPLINE *bs = nux_Bez_get(3, 0, 0, 3);
    nux_Bez_ret(&bs);
    bs = nux_Bez_get(3, 0, 0, 3);
    nux_db_bs(&bs);
    EXPECT_GT(locks, 0);
    EXPECT_EQ(locks, unlocks);
}

TEST_F(NuxStore, CleanupEmptiesAndStoresStartOver) {
    // Runs any release registered by an earlier test, so that the registration counted below
    // happens within this one.
    nux_cleanup();
    nux_mmbox *b = nux_get_box(2);
    nux_mmbox *keep = b;
    nux_ret_box(&b, 2);
    frees = 0;
    nux_cleanup(); // the first return registered the release
    EXPECT_EQ(frees, 3 + 1); // the box and the clean-up record
    b = nux_get_box(2);
    keep = b;
    nux_ret_box(&b, 2); // initialises and registers again
    EXPECT_EQ(nux_get_box(2), keep);
    // Puts the box back so the second clean-up again has one box and one record to free.
    nux_ret_box(&keep, 2);
    frees = 0;
    nux_cleanup();
    EXPECT_EQ(frees, 3 + 1);
}

// The block a drained store leaves live is its record on the clean-up list
// (two pointers), owned there until nux_cleanup: one per store, however
// often the store is drained by hand and used again.
TEST_F(NuxStore, ADrainedStoreKeepsOneCleanupRecord) {
    nux_cleanup();
    frees = allocs = 0;
    // The first pass allocates three box blocks and the record, later passes only the box: 16
    // allocations against 15 frees.
    for (int i = 0; i < 5; ++i) {
        nux_mmbox *b = nux_get_box(2);
        nux_ret_box(&b, 2);
        nux_free_box_store();
    }
    EXPECT_EQ(allocs - frees, 1);
    frees = 0;
    nux_cleanup();
    EXPECT_EQ(frees, 1);
}

// A one-patch surface record made by hand: the surface builder belongs to
// the surface records.
NUX_SURFACE *patch(int mu, int mv, int ratu, int dim) {
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(nux_al_mem(static_cast<int>(sizeof(NUX_SURFACE))));
    *s = NUX_SURFACE{};
    s->id = NUX_SURFACE_ID;
    s->dim = dim;
    s->mu = mu;
    s->mv = mv;
    s->nu = s->nv = 1;
    s->ratu = ratu;
    // Form, type and ratu are non-zero here so that a missed reset shows after reuse.
    s->formu = 1;
    s->stype = 4;
    NUX_SNODE *a = static_cast<NUX_SNODE *>(nux_al_mem(static_cast<int>(sizeof(NUX_SNODE))));
    NUX_SNODE *b = static_cast<NUX_SNODE *>(nux_al_mem(static_cast<int>(sizeof(NUX_SNODE))));
    *a = NUX_SNODE{};
    *b = NUX_SNODE{};
    // The knots get values off the unit square, 5 and 7, so the later 0 and 1 can only come from
    // the store.
    a->u = nux_al_dbl(1);
    a->v = nux_al_dbl(1);
    b->u = nux_al_dbl(1);
    b->v = nux_al_dbl(1);
    *a->u = *a->v = 5;
    *b->u = *b->v = 7;
    s->node0 = a;
    s->noden = b;
    s->box = nux_bld_mmbox(dim);
    return s;
}

// Mirrors patch() block by block, with the same sizes. The box is released under the current dim,
// which reuse may have changed along with the box itself.
void free_patch(NUX_SURFACE *s) {
    for (NUX_SNODE *n : {s->node0, s->noden}) {
        nux_dal_dbl(&n->u, 1);
        nux_dal_dbl(&n->v, 1);
        void *p = n;
        nux_dal_mem(&p, static_cast<int>(sizeof(NUX_SNODE)));
    }
    if (s->box)
        nux_db_mmbox(&s->box, s->dim);
    void *p = s;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_SURFACE)));
}

TEST_F(NuxStore, BiBezierPatchesAreResetOnTheWayOut) {
    // An empty store builds a new patch on the unit square.
    NUX_SURFACE *fresh = nux_get_bi_Bez(2, 2, 0, 0, 3);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->mu, 2);
    EXPECT_EQ(fresh->nu, 1);
    EXPECT_EQ(*fresh->noden->u, 1.0);
    nux_db_srf(&fresh);
    // Rational in u with dimension 3 gives point size 4, the same as the plain 4D patch requested
    // below.
    NUX_SURFACE *s = patch(2, 3, 1, 3);
    NUX_SURFACE *keep = s;
    nux_mmbox *box = s->box;
    nux_ret_bi_Bez(&s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(nux_get_box(3), box); // filed under the real dimension
    NUX_SURFACE *got = nux_get_bi_Bez(2, 3, 0, 0, 4); // same point size, 4
    ASSERT_EQ(got, keep);
    EXPECT_EQ(got->dim, 4);
    EXPECT_EQ(got->ratu, 0);
    EXPECT_EQ(got->formu, 0);
    EXPECT_EQ(got->stype, 0);
    EXPECT_EQ(*got->node0->u, 0.0);
    EXPECT_EQ(*got->node0->v, 0.0);
    EXPECT_EQ(*got->noden->u, 1.0);
    EXPECT_EQ(*got->noden->v, 1.0);
    // The 3D box was taken out above, so this one was attached for dimension 4 and must start out
    // empty.
    ASSERT_NE(got->box, nullptr);
    EXPECT_FALSE(nux_q_box_valid(got->box));
    free_patch(got);
    nux_db_mmbox(&box, 3);
}

} // namespace
