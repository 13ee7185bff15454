// Procedural interface: face rings, their surfaces, seam and common edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxiface.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/topology/nux_bndray.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

class NuxiFace : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// A face on srf bounded by the axis-aligned rectangle [u0, u1] x [v0, v1],
// counter-clockwise.
NUX_FACE *nuxifaceT_rect(void *srf, double u0, double u1, double v0, double v1)
{
    NUX_BOUNDARY *b = nuxfacetest::polygon({u0, v0, u1, v0, u1, v1, u0, v1}, 0);
    return nux_bld_face(nullptr, nullptr, nullptr, srf, 0, 0, b);
}

// Links the faces into one ring, first to last.
NUX_FACE *nuxifaceT_ring(const std::vector<NUX_FACE *> &faces)
{
    const size_t n = faces.size();
    for (size_t i = 0; i < n; ++i) {
        faces[i]->next = faces[(i + 1) % n];
        faces[i]->prev = faces[(i + n - 1) % n];
    }
    return faces[0];
}

// Frees a ring whatever surfaces its faces hold.
struct NuxifaceHeldRing {
    NUX_FACE *f = nullptr;
    explicit NuxifaceHeldRing(NUX_FACE *p) : f(p) {}
    ~NuxifaceHeldRing()
    {
        if (f) {
            NUXI_shareSameSurface(f);
            NUXI_deleteFaceLoop(&f);
        }
    }
    NuxifaceHeldRing(const NuxifaceHeldRing &) = delete;
    NuxifaceHeldRing &operator=(const NuxifaceHeldRing &) = delete;
};

std::vector<double> nuxifaceT_at(void *srf, double u, double v)
{
    std::vector<double> P(3);
    nux_eval2_0(u, v, srf, P.data());
    return P;
}

// The first control point of a trimming edge's p-curve.
std::vector<double> nuxifaceT_pstart(NUX_TEDGE *te)
{
    NUX_SPLINE *s = static_cast<NUX_SPLINE *>(te->pedge);
    return {s->node0->Pw[0], s->node0->Pw[1]};
}

TEST_F(NuxiFace, SharingAndCopyingSurfacesOverARing)
{
    NUX_SURFACE *a = nuxfacetest::plane(0, 1, 0, 1);
    NUX_SURFACE *b = nuxfacetest::plane(0, 2, 0, 2);
    NUX_FACE *f1 = nuxifaceT_rect(a, 0, 0.5, 0, 1);
    NUX_FACE *f2 = nuxifaceT_rect(b, 0.5, 1, 0, 1);
    NuxifaceHeldRing ring(nuxifaceT_ring({f1, f2}));
    // The second face's own surface is freed (the leak checker sees it).
    ASSERT_EQ(0, NUXI_shareSameSurface(ring.f));
    EXPECT_EQ(a, f1->srf);
    EXPECT_EQ(a, f2->srf);

    NUX_FACE *r = ring.f;
    ASSERT_EQ(0, NUXI_copyEachSurface(&r));
    EXPECT_EQ(a, f1->srf);
    ASSERT_NE(a, f2->srf);
    EXPECT_EQ(nuxifaceT_at(a, 0.3, 0.7), nuxifaceT_at(f2->srf, 0.3, 0.7));
    // Copying again replaces the copies without leaking them.
    ASSERT_EQ(0, NUXI_copyEachSurface(&r));
    EXPECT_NE(a, f2->srf);

    // A ring of one keeps its surface either way.
    NUX_SURFACE *c = nuxfacetest::plane(0, 1, 0, 1);
    NuxifaceHeldRing one(nuxifaceT_rect(c, 0, 1, 0, 1));
    NUX_FACE *o = one.f;
    EXPECT_EQ(0, NUXI_shareSameSurface(o));
    EXPECT_EQ(0, NUXI_copyEachSurface(&o));
    EXPECT_EQ(c, one.f->srf);

    EXPECT_EQ(-1, NUXI_shareSameSurface(nullptr));
    EXPECT_EQ(-1, NUXI_copyEachSurface(nullptr));
    NUX_FACE *none = nullptr;
    EXPECT_EQ(-1, NUXI_copyEachSurface(&none));
}

TEST_F(NuxiFace, ReplacingTheSurfaceReturnsOrDeletesTheOldOne)
{
    NUX_SURFACE *a = nuxfacetest::plane(0, 1, 0, 1);
    NUX_FACE *f1 = nuxifaceT_rect(a, 0, 0.5, 0, 1);
    NUX_FACE *f2 = nuxifaceT_rect(a, 0.5, 1, 0, 1);
    NuxifaceHeldRing ring(nuxifaceT_ring({f1, f2}));
    NUX_SURFACE *b = nuxfacetest::plane(0, 2, 0, 2);
    void *old = NUXI_replaceSurface(ring.f, b, 0);
    EXPECT_EQ(a, old);
    EXPECT_EQ(b, f1->srf);
    EXPECT_EQ(b, f2->srf);
    nux_delete(&old);
    NUX_SURFACE *c = nuxfacetest::plane(0, 3, 0, 3);
    EXPECT_EQ(nullptr, NUXI_replaceSurface(ring.f, c, 1));
    EXPECT_EQ(c, f1->srf);
    EXPECT_EQ(c, f2->srf);
    EXPECT_EQ(nullptr, NUXI_replaceSurface(nullptr, c, 0));
}

TEST_F(NuxiFace, RebuildingOnANewSurfaceMapsThePCurvesOntoItsDomain)
{
    NUX_SURFACE *a = nuxfacetest::plane(0, 1, 0, 1);
    NuxifaceHeldRing ring(nuxifaceT_rect(a, 0.25, 0.75, 0.5, 1.0));
    // New domain [0, 2] x [10, 11].
    NUX_SURFACE *b = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {10, 11}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 1.0;
    });
    NUX_FACE *raw = nullptr;
    ASSERT_EQ(0, NUXI_rebuildTrimmedSurface(ring.f, b, &raw));
    NuxifaceHeldRing out(raw);
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(b, raw->srf);
    EXPECT_EQ(a, ring.f->srf);
    // The loop's corners in order: u scaled by 2, v moved by 10.
    const double want[4][2] = {{0.5, 10.5}, {1.5, 10.5}, {1.5, 11.0}, {0.5, 11.0}};
    const double was[4][2] = {{0.25, 0.5}, {0.75, 0.5}, {0.75, 1.0}, {0.25, 1.0}};
    NUX_TEDGE *te = raw->ob->te0;
    NUX_TEDGE *old = ring.f->ob->te0;
    for (int k = 0; k < 4; ++k, te = te->next, old = old->next) {
        const std::vector<double> p = nuxifaceT_pstart(te);
        EXPECT_NEAR(want[k][0], p[0], 1e-12);
        EXPECT_NEAR(want[k][1], p[1], 1e-12);
        // The input ring is untouched.
        const std::vector<double> q = nuxifaceT_pstart(old);
        EXPECT_EQ(was[k][0], q[0]);
        EXPECT_EQ(was[k][1], q[1]);
    }
    EXPECT_EQ(-1, NUXI_rebuildTrimmedSurface(nullptr, b, &raw));
    EXPECT_EQ(nullptr, raw);
    NUX_FACE *again = nullptr;
    EXPECT_EQ(-1, NUXI_rebuildTrimmedSurface(ring.f, nullptr, &again));
}

TEST_F(NuxiFace, ShrinkingTrimsTheSurfaceToTheOuterLoops)
{
    NUX_SURFACE *a = nuxtest::grid_surface(1, 1, 4, 4, 3, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, 0,
                                           [](int i, int j, double *P) {
                                               P[0] = i;
                                               P[1] = j;
                                               P[2] = 0.0;
                                           });
    NUX_FACE *f1 = nuxifaceT_rect(a, 1, 2, 1, 2);
    NUX_FACE *f2 = nuxifaceT_rect(a, 2, 3, 1.5, 3);
    NuxifaceHeldRing ring(nuxifaceT_ring({f1, f2}));
    ASSERT_EQ(0, NUXI_shrinkFaces(ring.f));
    double d[4];
    nuxtest::srf_domain(static_cast<NUX_SURFACE *>(ring.f->srf), d);
    EXPECT_DOUBLE_EQ(1.0, d[0]);
    EXPECT_DOUBLE_EQ(1.0, d[1]);
    EXPECT_DOUBLE_EQ(3.0, d[2]);
    EXPECT_DOUBLE_EQ(3.0, d[3]);
    // The geometry stays where it was.
    EXPECT_EQ((std::vector<double>{2.5, 2.5, 0.0}), nuxifaceT_at(ring.f->srf, 2.5, 2.5));
    EXPECT_EQ(-1, NUXI_shrinkFaces(nullptr));
}

TEST_F(NuxiFace, EdgesAlongASeamAreListedOncePerSide)
{
    // A square tube closed in u over [0, 4]: columns at the four sides and
    // the first again.
    NUX_SURFACE *tube = nuxtest::grid_surface(1, 1, 4, 1, 3, {0, 1, 2, 3, 4}, {0, 1}, 0, [](int i, int j, double *P) {
        static const double xy[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        P[0] = xy[i][0];
        P[1] = xy[i][1];
        P[2] = j;
    });
    nux_set_formuv(tube);
    ASSERT_GT(tube->formu, 0);
    ASSERT_EQ(0, tube->formv);
    NuxifaceHeldRing f(nuxifaceT_rect(tube, 0, 4, 0, 1));
    nuxtest::Owned<NUX_LIST> l(static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)));
    ASSERT_EQ(2, NUXI_findEdgeAlongSeam(f.f, l.get()));
    // The sides u = 4 (second edge) and u = 0 (fourth), not owned.
    NUX_TEDGE *te = f.f->ob->te0;
    EXPECT_EQ(te->next, l->link0->ob);
    EXPECT_EQ(te->prev, l->link0->next->ob);
    EXPECT_EQ(0, l->link0->owned);

    // Nothing on an open surface; the count is the list's.
    NuxifaceHeldRing flat(nuxifaceT_rect(nuxfacetest::plane(0, 1, 0, 1), 0, 1, 0, 1));
    EXPECT_EQ(2, NUXI_findEdgeAlongSeam(flat.f, l.get()));
    EXPECT_EQ(-1, NUXI_findEdgeAlongSeam(nullptr, l.get()));
}

TEST_F(NuxiFace, CommonEdgesLeaveBothListsEitherWayRound)
{
    struct Case {
        const char *what;
        double u1, u2; // second face's u range
        bool common;
    };
    const Case cases[] = {
        {"neighbours share x = 0.5 run opposite ways", 0.5, 1.0, true},
        {"apart", 0.6, 1.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NUX_SURFACE *a = nuxfacetest::plane(0, 1, 0, 1);
        NUX_FACE *f1 = nuxifaceT_rect(a, 0, 0.5, 0, 1);
        NUX_FACE *f2 = nuxifaceT_rect(a, c.u1, c.u2, 0, 1);
        NuxifaceHeldRing ring(nuxifaceT_ring({f1, f2}));
        nuxtest::Owned<NUX_LIST> la(static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)));
        nuxtest::Owned<NUX_LIST> lb(static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)));
        NUX_TEDGE *e = f1->ob->te0;
        for (int k = 0; k < 4; ++k, e = e->next)
            nux_add_link(la.get(), e, 0);
        e = f2->ob->te0;
        for (int k = 0; k < 4; ++k, e = e->next)
            nux_add_link(lb.get(), e, 0);
        // f1's second edge runs (0.5, 0) -> (0.5, 1), f2's fourth back down.
        NUX_TEDGE *right = f1->ob->te0->next, *left = f2->ob->te0->prev;
        EXPECT_EQ(c.common ? 1 : 0, NUXI_findCommonEdges(a, la.get(), lb.get()));
        EXPECT_EQ(c.common ? 3 : 4, la->length);
        EXPECT_EQ(c.common ? 3 : 4, lb->length);
        bool rightListed = false, leftListed = false;
        NUX_LINK *k = la->link0;
        for (int i = 0; i < la->length; ++i, k = k->next)
            rightListed = rightListed || k->ob == right;
        k = lb->link0;
        for (int i = 0; i < lb->length; ++i, k = k->next)
            leftListed = leftListed || k->ob == left;
        EXPECT_EQ(!c.common, rightListed);
        EXPECT_EQ(!c.common, leftListed);
        EXPECT_EQ(0, NUXI_findCommonEdges(a, la.get(), lb.get()));
    }
    EXPECT_EQ(0, NUXI_findCommonEdges(nullptr, nullptr, nullptr));
}

TEST_F(NuxiFace, DeletingRingsAndLists)
{
    NUX_SURFACE *a = nuxfacetest::plane(0, 1, 0, 1);
    NUX_FACE *ring = nuxifaceT_ring({nuxifaceT_rect(a, 0, 0.5, 0, 1), nuxifaceT_rect(a, 0.5, 1, 0, 1)});
    NUX_SURFACE *kept = NUXI_deleteFaceLoopKeepSurface(&ring);
    EXPECT_EQ(nullptr, ring);
    ASSERT_EQ(a, kept);
    EXPECT_EQ((std::vector<double>{0.5, 0.25, 0.0}), nuxifaceT_at(kept, 0.5, 0.25));
    // The surface outlives its faces; a face ring on it goes as a whole.
    NUX_FACE *again = nuxifaceT_ring({nuxifaceT_rect(kept, 0, 1, 0, 1), nuxifaceT_rect(kept, 0, 0.5, 0, 0.5)});
    EXPECT_EQ(0, NUXI_deleteFaceLoop(&again));
    EXPECT_EQ(nullptr, again);
    EXPECT_EQ(nullptr, NUXI_deleteFaceLoopKeepSurface(nullptr));

    // Owned and unowned members alike go with the list.
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(l, nuxfacetest::plane(0, 1, 0, 1), 1);
    nux_add_link(l, nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false), 0);
    EXPECT_EQ(0, NUXI_deleteListAndObjects(&l));
    EXPECT_EQ(nullptr, l);
    EXPECT_EQ(-1, NUXI_deleteListAndObjects(&l));
    EXPECT_EQ(-1, NUXI_deleteListAndObjects(nullptr));
}

// A keyhole: the square [0, 3]^2 run round with a slit from (0, 1.5) in to
// the clockwise hole [1, 2] x [1, 2] and back; the slit's two edges are
// twins in one loop (a slot). firstOnHole starts the loop on the hole.
NUX_FACE *nuxifaceT_keyhole(void *srf, bool firstOnHole, NUX_TEDGE **slit)
{
    const double pts[][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 1.5}, {1, 1.5}, {1, 2},
                             {2, 2}, {2, 1}, {1, 1}, {1, 1.5}, {0, 1.5}, {0, 0}};
    std::vector<void *> pe;
    for (int i = 0; i + 1 < 13; ++i)
        pe.push_back(nuxfacetest::segment(pts[i], pts[i + 1]));
    NUX_BOUNDARY *b = nuxfacetest::loop(pe, 0);
    NUX_TEDGE *e = b->te0;
    std::vector<NUX_TEDGE *> edges;
    for (int i = 0; i < 12; ++i, e = e->next)
        edges.push_back(e);
    NUX_TEDGE *in = edges[4], *out = edges[10];
    in->twin = out;
    out->twin = in;
    in->gcon = out->gcon = -2;
    if (firstOnHole)
        b->te0 = edges[6];
    *slit = in;
    return nux_bld_face(nullptr, nullptr, nullptr, srf, 0, 0, b);
}

int nuxifaceT_count_edges(NUX_BOUNDARY *b)
{
    int n = 0;
    NUX_TEDGE *e = b->te0;
    do {
        ++n;
        e = e->next;
    } while (e && e != b->te0 && n < 100);
    return n;
}

TEST_F(NuxiFace, MergingCutsAKeyholeSlotIntoAnOuterLoopAndAHole)
{
    for (bool firstOnHole : {false, true}) {
        SCOPED_TRACE(firstOnHole ? "loop starts on the hole" : "loop starts outside");
        NUX_SURFACE *a = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 3}, {0, 3}, 0, [](int i, int j, double *P) {
            P[0] = 3.0 * i;
            P[1] = 3.0 * j;
            P[2] = 0.0;
        });
        NUX_TEDGE *slit = nullptr;
        NuxifaceHeldRing f(nuxifaceT_keyhole(a, firstOnHole, &slit));
        ASSERT_EQ(1, nux_q_te_slot(slit));
        ASSERT_EQ(0, NUXI_mergeFacesOnSurface(f.f));
        NUX_BOUNDARY *outer = f.f->ob;
        ASSERT_NE(nullptr, outer);
        ASSERT_NE(outer, outer->next);
        NUX_BOUNDARY *hole = outer->next;
        EXPECT_EQ(outer, hole->next);
        EXPECT_EQ(0, outer->btype);
        EXPECT_EQ(1, hole->btype);
        EXPECT_EQ(5, nuxifaceT_count_edges(outer));
        EXPECT_EQ(4 + 1, nuxifaceT_count_edges(hole));
        EXPECT_EQ(0, nux_q_bnd_type(outer));
        EXPECT_EQ(1, nux_q_bnd_type(hole));
        EXPECT_EQ(f.f, hole->owner);
        NUX_TEDGE *e = hole->te0;
        for (int i = 0; i < 5; ++i, e = e->next) {
            EXPECT_EQ(hole, e->owner);
            EXPECT_EQ(nullptr, e->twin);
        }
    }
}

TEST_F(NuxiFace, MergingDropsSlotOnlyLoopsAndFacesAndJoinsNeighbouringSlots)
{
    NUX_SURFACE *a = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 3}, {0, 3}, 0, [](int i, int j, double *P) {
        P[0] = 3.0 * i;
        P[1] = 3.0 * j;
        P[2] = 0.0;
    });
    // The given face: the rectangle [0, 2] x [0, 1] still holding the edge
    // x = 1 both ways (neighbours in the loop), and an inner loop that is
    // a slot only.
    const double pts[][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    std::vector<void *> pe;
    for (int i = 0; i + 1 < 9; ++i)
        pe.push_back(nuxfacetest::segment(pts[i], pts[i + 1]));
    NUX_BOUNDARY *outer = nuxfacetest::loop(pe, 0);
    NUX_TEDGE *down = outer->te0->next->next->next->next, *up = down->next;
    down->twin = up;
    up->twin = down;
    down->gcon = up->gcon = -2;
    const double p0[2] = {0.5, 0.5}, p1[2] = {0.5, 0.8};
    NUX_BOUNDARY *inner = nuxfacetest::loop({nuxfacetest::segment(p0, p1), nuxfacetest::segment(p1, p0)}, 1);
    inner->te0->twin = inner->te0->next;
    inner->te0->next->twin = inner->te0;
    inner->te0->gcon = inner->te0->next->gcon = -2;
    NUX_FACE *given = nuxfacetest::face(a, outer, {inner});
    // A second face on the same surface whose outer loop is a slot only.
    const double q0[2] = {2.5, 2.5}, q1[2] = {2.8, 2.5};
    NUX_BOUNDARY *thin = nuxfacetest::loop({nuxfacetest::segment(q0, q1), nuxfacetest::segment(q1, q0)}, 0);
    thin->te0->twin = thin->te0->next;
    thin->te0->next->twin = thin->te0;
    thin->te0->gcon = thin->te0->next->gcon = -2;
    NUX_FACE *sliver = nux_bld_face(nullptr, nullptr, nullptr, a, 0, 0, thin);
    NuxifaceHeldRing ring(nuxifaceT_ring({given, sliver}));

    ASSERT_EQ(0, NUXI_mergeFacesOnSurface(ring.f));
    // The sliver went without the shared surface; the given face is the
    // rectangle alone.
    EXPECT_EQ(given, given->next);
    EXPECT_EQ(a, given->srf);
    EXPECT_EQ(given->ob, given->ob->next);
    EXPECT_EQ(6, nuxifaceT_count_edges(given->ob));
    EXPECT_EQ(0, nux_q_bnd_type(given->ob));
    EXPECT_EQ(-1, NUXI_mergeFacesOnSurface(nullptr));
}

TEST_F(NuxiFace, FacesAcrossAnEdgeWaitForTheMergeAndKeepTheirSharedSurface)
{
    NUX_SURFACE *a = nuxfacetest::plane(0, 1, 0, 1);
    NUX_FACE *f1 = nuxifaceT_rect(a, 0, 0.5, 0, 1);
    NUX_FACE *f2 = nuxifaceT_rect(a, 0.5, 1, 0, 1);
    NUX_TEDGE *r = f1->ob->te0->next, *l = f2->ob->te0->prev;
    r->twin = l;
    l->twin = r;
    NuxifaceHeldRing ring(nuxifaceT_ring({f1, f2}));
    // The face merge is not there yet: nothing merges, and the copies made
    // for it are gone again (the leak checker sees them).
    EXPECT_EQ(0, NUXI_mergeFacesOnSurface(ring.f));
    EXPECT_EQ(f2, f1->next);
    EXPECT_EQ(a, f1->srf);
    EXPECT_EQ(a, f2->srf);
    EXPECT_EQ(4, nuxifaceT_count_edges(f1->ob));
}

TEST_F(NuxiFace, SplittingAndTrimmingCutTheFacesAndKeepTheRing)
{
    NUX_SURFACE *a = nuxfacetest::plane(0, 1, 0, 1);
    NUX_FACE *f1 = nuxifaceT_rect(a, 0, 0.5, 0, 1);
    NUX_FACE *f2 = nuxifaceT_rect(a, 0.5, 1, 0, 1);
    NuxifaceHeldRing ring(nuxifaceT_ring({f1, f2}));
    nuxtest::Owned<NUX_LIST> cuts(static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)));
    const double c0[2] = {0.25, 0.0}, c1[2] = {0.25, 1.0};
    nux_add_link(cuts.get(), nux_crv_bs(nuxfacetest::segment(c0, c1)), 1);
    NUX_FACE *r = ring.f;
    // A list with something other than a curve cannot be paired: nothing
    // is touched.
    nuxtest::Owned<NUX_LIST> mixed(static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)));
    nux_add_link(mixed.get(), nux_crv_bs(nuxfacetest::segment(c0, c1)), 1);
    nux_add_link(mixed.get(), nuxfacetest::segment(c0, c1), 1);
    EXPECT_EQ(-1, NUXI_splitSurface(&r, mixed.get()));
    EXPECT_EQ(a, f2->srf);
    nuxtest::Owned<NUX_LIST> none(static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)));
    EXPECT_EQ(-1, NUXI_splitSurface(&r, none.get()));
    EXPECT_EQ(a, f2->srf);
    // The curves pair, each face gets its own surface, and the face split
    // cuts f1 at u = 0.25: f1, its piece, then f2; the caller's list kept.
    EXPECT_EQ(0, NUXI_splitSurface(&r, cuts.get()));
    EXPECT_EQ(f1, r);
    EXPECT_EQ(f2, r->next->next);
    EXPECT_EQ(f1, r->next->next->next);
    EXPECT_NE(f1->srf, f2->srf);
    EXPECT_NE(a, f2->srf);
    EXPECT_EQ(1, cuts->length);
    EXPECT_EQ(-1, NUXI_splitSurface(nullptr, cuts.get()));
    EXPECT_EQ(-1, NUXI_splitSurface(&r, nullptr));

    // A cut along the edge already made splits nothing: -1, the ring whole.
    nuxtest::Curve cut(nux_crv_bs(nuxfacetest::segment(c0, c1)));
    EXPECT_EQ(-1, NUXI_trimSurface(&r, cut.get(), nullptr));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(f1, r);
    EXPECT_EQ(f1, r->next->next->next);
    // Across f2: one face more.
    const double d0[2] = {0.75, 0.0}, d1[2] = {0.75, 1.0};
    nuxtest::Curve across(nux_crv_bs(nuxfacetest::segment(d0, d1)));
    EXPECT_EQ(0, NUXI_trimSurface(&r, across.get(), nullptr));
    EXPECT_EQ(f1, r->next->next->next->next);
    EXPECT_EQ(-1, NUXI_trimSurface(&r, nullptr, nullptr));
    EXPECT_EQ(-1, NUXI_trimSurface(nullptr, cut.get(), nullptr));
}

} // namespace
