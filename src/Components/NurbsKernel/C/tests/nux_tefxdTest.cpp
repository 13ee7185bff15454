// Meeting points of trimming edges with faces collected per shell: merging
// rings into entries, the lookups, vertex ids round a vertex, consistency at
// shared vertices; trimming-edge lists and segment rings.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "nux_errTestUtil.h"
#include "nux_faceTestUtil.h"
#include "nux_topoShellTestUtil.h"

namespace {

// Builds small rings of points on trimming edges, files them in a head with nux_tefxd_add, and
// checks both the stored structure and the lookups on it. A head holds a ring of entries, one per
// trimming edge; an entry holds a ring of points ordered by their parameter a, and a point holds a
// ring of data that can name a face, another edge and the parameter d on that edge. The add takes
// the caller's ring over and nulls the pointer, so tests that need a point later keep a second
// pointer to it. The closing tests cover edge lists and segment chains, where the call used
// decides whether the edges are freed too.
struct NuxTefxd : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A loose trimming edge with a straight 3D edge over [0, 1] (or none).
NUX_TEDGE *tefxd_test_edge(bool with3d = true)
{
    // The ends of the straight parameter curve, which each of these edges gets even when it has no
    // 3D curve.
    const double a[2] = {0, 0}, b[2] = {1, 0};
    NUX_CURVE *pe = nux_crv_bs(nuxfacetest::segment(a, b));
    NUX_CURVE *e = with3d ? nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false)) : nullptr;
    return nux_bld_te(nullptr, nullptr, nullptr, e, 0.0, 0, -1, 1, pe, 0.0, nullptr);
}

// A ring of points at the given t, each with one datum (face, ote, ot).
NUX_TEFXDP *tefxd_test_ring(const std::vector<double> &ts, void *face = nullptr, NUX_TEDGE *ote = nullptr,
                            double ot = 0.0)
{
    // The first build gets null and so starts the ring; later ones pass that first point and are
    // linked in behind it. The result therefore points at the first t given, and an empty list
    // gives null.
    NUX_TEFXDP *ring = nullptr;
    for (double t : ts) {
        // The position lies on the 3D line of tefxd_test_edge, which runs from (0, 0, 0) to (1, 0,
        // 0) over [0, 1], so parameter t and x agree.
        const double P[3] = {t, 0, 0};
        NUX_TEFXD *d = nux_bld_tefxd(nullptr, face, nullptr, nullptr, nullptr, ote, ot);
        NUX_TEFXDP *p = nux_bld_tefxdp(ring, 0, P, nullptr, t, t, t, 0, d);
        if (!ring)
            ring = p;
    }
    return ring;
}

// Parameters of an entry's points in ring order, starting at tefxdp0. A null entry gives an empty
// list, so a failed lookup shows up as a mismatch and not as a crash.
std::vector<double> tefxd_ts(NUX_TEFXDE *e)
{
    std::vector<double> out;
    for (NUX_TEFXDP *p = e ? e->tefxdp0 : nullptr; p;) {
        out.push_back(p->a);
        p = p->next;
        // The points form a closed ring, so coming back to the first one ends the walk, not a null
        // link.
        if (p == e->tefxdp0)
            break;
    }
    return out;
}

// Counts the data on a point, which tells whether a merge kept the data of both points.
int tefxd_ndata(NUX_TEFXDP *p)
{
    int n = 0;
    for (NUX_TEFXD *d = p->tefxd0; d;) {
        ++n;
        d = d->next;
        if (d == p->tefxd0)
            break;
    }
    return n;
}

// Owns a head for one scope. Declare it after the edges it refers to: locals are destroyed in
// reverse order, so the entries pointing at the edges go before the edges do.
struct TefxdHead {
    NUX_TEFXDH *h = nux_bld_tefxdh(nullptr);
    ~TefxdHead() { nux_db_tefxdh(&h); }
};

// Owns loose trimming edges that belong to no face. It frees them one by one, so an edge that
// another call already frees must not be added here.
struct TefxdEdges {
    std::vector<NUX_TEDGE *> v;
    NUX_TEDGE *add(NUX_TEDGE *te)
    {
        v.push_back(te);
        return te;
    }
    ~TefxdEdges()
    {
        for (NUX_TEDGE *te : v)
            nux_db_te(&te);
    }
};

// The entry must hold the very points passed in, not copies: its first point is compared by
// address with the old ring pointer.
TEST_F(NuxTefxd, AddToEmptyHeadTakesTheRing)
{
    TefxdEdges E;
    NUX_TEDGE *te = E.add(tefxd_test_edge());
    TefxdHead H;
    NUX_TEFXDP *ring = tefxd_test_ring({0.1, 0.4});
    NUX_TEFXDP *first = ring;
    int err = 0;
    nux_tefxd_add(te, &ring, H.h, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ring, nullptr);
    ASSERT_NE(H.h->tefxde0, nullptr);
    // A single entry is a ring of one and links to itself.
    EXPECT_EQ(H.h->tefxde0->next, H.h->tefxde0);
    EXPECT_EQ(H.h->tefxde0->tefxdp0, first);
    EXPECT_EQ(tefxd_ts(H.h->tefxde0), (std::vector<double>{0.1, 0.4}));
}

TEST_F(NuxTefxd, MergeOrdersByParameterAndJoinsNearPoints)
{
    // The width within which two points count as one. The cases sit on both sides of it: half a
    // width away merges and keeps the existing 0.5, two widths away stays a point of its own.
    const double w = 1000.0 * NUX_tol_knot;
    struct Case {
        std::vector<double> have, add, want;
    } cases[] = {
        {{0.5}, {0.2, 0.7}, {0.2, 0.5, 0.7}},
        {{0.5}, {0.5 + 0.5 * w}, {0.5}},
        {{0.5}, {0.5 - 0.5 * w}, {0.5}},
        {{0.5}, {0.5 + 2 * w}, {0.5, 0.5 + 2 * w}},
        {{0.2, 0.5, 0.7}, {0.1, 0.3, 0.5, 0.9}, {0.1, 0.2, 0.3, 0.5, 0.7, 0.9}},
        {{0.2, 0.5}, {0.6, 0.8, 0.9}, {0.2, 0.5, 0.6, 0.8, 0.9}},
        {{0.6, 0.8}, {0.1, 0.2}, {0.1, 0.2, 0.6, 0.8}},
    };
    // A fresh edge and head for each case, so no points carry over from the one before.
    for (const Case &c : cases) {
        TefxdEdges E;
        NUX_TEDGE *te = E.add(tefxd_test_edge());
        TefxdHead H;
        NUX_TEFXDP *r = tefxd_test_ring(c.have);
        int err = 0;
        nux_tefxd_add(te, &r, H.h, &err);
        r = tefxd_test_ring(c.add);
        nux_tefxd_add(te, &r, H.h, &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(r, nullptr);
        NUX_TEFXDE *e = nux_tefxde_find(te, H.h);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->next, e) << "one entry";
        // Exact comparison works because the parameters are carried over unchanged, never
        // averaged.
        EXPECT_EQ(tefxd_ts(e), c.want) << c.have.size() << " + " << c.add.size();
        // every datum survives: merged points carry both
        int data = 0;
        // In the fifth case 3 + 4 points become 6, since 0.5 occurs in both rings, yet the data
        // must still add up to 7.
        for (NUX_TEFXDP *p = e->tefxdp0;;) {
            data += tefxd_ndata(p);
            EXPECT_EQ(p->next->prev, p);
            p = p->next;
            if (p == e->tefxdp0)
                break;
        }
        EXPECT_EQ(data, static_cast<int>(c.have.size() + c.add.size()));
    }
}

TEST_F(NuxTefxd, PointAtAVertexOfTheOtherEdgeTakesOver)
{
    TefxdEdges E;
    NUX_TEDGE *te = E.add(tefxd_test_edge());
    NUX_TEDGE *ote = E.add(tefxd_test_edge()); // 3D domain [0, 1]
    TefxdHead H;
    // existing point: t 0.5, its other-edge parameter slightly off the end
    NUX_TEFXDP *r = tefxd_test_ring({0.5}, nullptr, ote, 1.0 - 1e-7);
    // The y values 7, 3 and 9 only mark the three points, so that the checks can tell whose
    // position survived.
    r->P[1] = 7.0;
    int err = 0;
    nux_tefxd_add(te, &r, H.h, &err);
    // new point at the other edge's end, within the merge width
    const double t = 0.5 + 100 * NUX_tol_knot;
    r = tefxd_test_ring({t}, nullptr, ote, 1.0);
    r->P[1] = 3.0;
    r->z3[2] = 4.0;
    nux_tefxd_add(te, &r, H.h, &err);
    // Fetched only after the second add, because that merge may keep either of the two point
    // objects.
    NUX_TEFXDP *p = H.h->tefxde0->tefxdp0;
    EXPECT_EQ(p->next, p);
    EXPECT_EQ(p->a, t);
    EXPECT_EQ(p->P[1], 3.0);
    EXPECT_EQ(p->z3[2], 4.0);
    EXPECT_EQ(p->tefxd0->d, 1.0) << "snapped to the edge's end";
    // Taking over the position does not replace the data: the old and the new datum are both
    // there.
    EXPECT_EQ(tefxd_ndata(p), 2);

    // a new point inside its other edge hands over its data only
    r = tefxd_test_ring({t}, nullptr, ote, 0.3);
    r->P[1] = 9.0;
    nux_tefxd_add(te, &r, H.h, &err);
    EXPECT_EQ(p->P[1], 3.0);
    EXPECT_EQ(tefxd_ndata(p), 3);
}

TEST_F(NuxTefxd, EntriesFollowTheOrderTheyWereMade)
{
    TefxdEdges E;
    NUX_TEDGE *a = E.add(tefxd_test_edge()), *b = E.add(tefxd_test_edge()), *c = E.add(tefxd_test_edge());
    // Three rotations of the same edges: an order taken from the edges' addresses could match one
    // of them at most.
    for (const std::vector<NUX_TEDGE *> &order :
         {std::vector<NUX_TEDGE *>{a, b, c}, std::vector<NUX_TEDGE *>{c, a, b}, std::vector<NUX_TEDGE *>{b, c, a}}) {
        // The head lives for one round only, while the edges are shared by all three.
        TefxdHead H;
        int err = 0;
        for (NUX_TEDGE *te : order) {
            NUX_TEFXDP *r = tefxd_test_ring({0.5});
            nux_tefxd_add(te, &r, H.h, &err);
        }
        NUX_TEFXDP *r = tefxd_test_ring({0.7});
        nux_tefxd_add(order[1], &r, H.h, &err); // an existing entry stays in place
        std::vector<NUX_TEDGE *> got;
        NUX_TEFXDE *e = H.h->tefxde0;
        do {
            got.push_back(e->te);
            EXPECT_EQ(e->next->prev, e);
            e = e->next;
        } while (e != H.h->tefxde0);
        EXPECT_EQ(got, order);
        EXPECT_EQ(tefxd_ts(nux_tefxde_find(order[1], H.h)), (std::vector<double>{0.5, 0.7}));
    }
}

// Without a head there is nowhere to file the points, so exactly one error is reported and the
// ring stays with the caller.
TEST_F(NuxTefxd, AddWithoutHeadReportsAndKeepsTheRing)
{
    TefxdEdges E;
    NUX_TEDGE *te = E.add(tefxd_test_edge());
    nuxtest::ErrorCapture cap;
    NUX_TEFXDP *r = tefxd_test_ring({0.5});
    NUX_TEFXDP *keep = r;
    int err = 0;
    nux_tefxd_add(te, &r, nullptr, &err);
    EXPECT_EQ(cap.calls, 1);
    EXPECT_EQ(cap.args[0], 6896);
    EXPECT_EQ(cap.args[1], 1);
    EXPECT_EQ(cap.args[2], 904);
    EXPECT_EQ(cap.args[3], 2);
    EXPECT_EQ(r, keep);
    // The add did not take the ring, so it has to be freed here.
    nux_db_tefxdpl(&r);
}

TEST_F(NuxTefxd, EntryOfAnEdgeWithoutCurveIsItsTwins)
{
    TefxdEdges E;
    NUX_TEDGE *own = E.add(tefxd_test_edge());
    // This edge has no 3D curve, so its lookup has to go through the twin link set below.
    NUX_TEDGE *tw = E.add(tefxd_test_edge(false));
    own->twin = tw;
    tw->twin = own;
    TefxdHead H;
    NUX_TEFXDP *r = tefxd_test_ring({0.5});
    int err = 0;
    nux_tefxd_add(own, &r, H.h, &err);
    EXPECT_EQ(nux_tefxde_find(tw, H.h), H.h->tefxde0);
    // With the link cut, the edge without a curve has no way left to the entry, although the entry
    // itself is still there.
    own->twin = tw->twin = nullptr;
    EXPECT_EQ(nux_tefxde_find(tw, H.h), nullptr) << "no twin, no entry";
    EXPECT_EQ(nux_tefxde_find(own, nullptr), nullptr);
}

// The want column follows one rule: the last point, 0.8, when revedge, flipnorm and a hold an even
// number of ones, otherwise the first, 0.2. For example 1, 0, 0 gives 0.2 and 1, 1, 0 gives 0.8.
// The middle point 0.5 is never an answer.
TEST_F(NuxTefxd, FindEndFollowsRevedgeAndFlipnorm)
{
    NUX_SURFACE *S = nuxfacetest::plane(0, 1, 0, 1);
    nuxfacetest::HeldFace F(nuxfacetest::face(S, nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), {}));
    NUX_TEDGE *te = F->ob->te0;
    // The edge has to sit in a face here, because the lookup depends on that face's flipnorm.
    te->edge = nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false));
    TefxdHead H;
    NUX_TEFXDP *r = tefxd_test_ring({0.2, 0.5, 0.8});
    int err = 0;
    nux_tefxd_add(te, &r, H.h, &err);
    struct Case {
        int revedge, flipnorm, a;
        double want;
    } cases[] = {
        {0, 0, 0, 0.8}, {0, 0, 1, 0.2}, {0, 1, 0, 0.2}, {0, 1, 1, 0.8},
        {1, 0, 0, 0.2}, {1, 0, 1, 0.8}, {1, 1, 0, 0.8}, {1, 1, 1, 0.2},
    };
    for (const Case &c : cases) {
        // Only the flags change between cases; the stored points stay as they are, so the sense is
        // applied at lookup and not when points are added.
        te->revedge = c.revedge;
        F->flipnorm = c.flipnorm;
        NUX_TEFXDP *p = nux_tefxdp_find_end(c.a, te, H.h);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->a, c.want) << c.revedge << c.flipnorm << c.a;
    }
    EXPECT_EQ(nux_tefxdp_find_end(0, te->next, H.h), nullptr) << "no entry";
    EXPECT_EQ(nux_tefxdp_find_end(0, te, nullptr), nullptr);
}

TEST_F(NuxTefxd, DatumOfAFaceChecksUvOnClosedSurfaces)
{
    NUX_SURFACE *S = nuxfacetest::plane(0, 1, 0, 1);
    nuxfacetest::HeldFace F(nuxfacetest::face(S, nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), {}));
    const double uv0[2] = {0.0, 0.5}, uv1[2] = {1.0, 0.5};
    // This datum has no face but the same uv as d0 and comes first in the ring, so a search that
    // compared uv alone would return it.
    NUX_TEFXD *d = nux_bld_tefxd(nullptr, nullptr, uv0, nullptr, nullptr, nullptr, 0.0);
    NUX_TEFXD *d0 = nux_bld_tefxd(d, F.f, uv0, nullptr, nullptr, nullptr, 0.0);
    NUX_TEFXD *d1 = nux_bld_tefxd(d, F.f, uv1, nullptr, nullptr, nullptr, 0.0);
    NUX_TEFXDP *p = nux_bld_tefxdp(nullptr, 0, nullptr, nullptr, 0.5, 0.5, 0.5, 0, d);
    EXPECT_EQ(nux_tefxd_find(F.f, uv1, p), d0) << "open surface: the first on the face";
    // Closed in u, the sides u = 0 and u = 1 are the same place in space, so one face can have a
    // datum on each side and only uv tells them apart.
    S->formu = 1;
    EXPECT_EQ(nux_tefxd_find(F.f, uv1, p), d1) << "closed: the one at the seam side asked";
    EXPECT_EQ(nux_tefxd_find(F.f, uv0, p), d0);
    const double far[2] = {0.5, 0.5};
    // On the closed surface the face alone is not enough: no datum lies at (0.5, 0.5), so nothing
    // is found.
    EXPECT_EQ(nux_tefxd_find(F.f, far, p), nullptr);
    S->formu = 0;
    // The point was never filed in a head, so the test frees it itself.
    nux_db_tefxdp(&p);
}

// The lookup crosses from one shell to the other: pa's first datum names ote at 0.6, so ote's
// entry in B is searched for a point at 0.6, and that point must in turn refer back to te.
TEST_F(NuxTefxd, MatchingPointOnTheOtherShell)
{
    TefxdEdges E;
    NUX_TEDGE *te = E.add(tefxd_test_edge()), *ote = E.add(tefxd_test_edge()), *third = E.add(tefxd_test_edge());
    TefxdHead A, B;
    int err = 0;
    // A: te meets B's face at t 0.25 on B's edge ote at 0.6
    NUX_TEFXDP *r = tefxd_test_ring({0.25}, nullptr, ote, 0.6);
    NUX_TEFXDP *pa = r;
    nux_tefxd_add(te, &r, A.h, &err);
    // B: ote meets A's face at 0.6, its data naming third first, then te at 0.25
    r = tefxd_test_ring({0.6}, nullptr, third, 0.9);
    NUX_TEFXDP *pb = r;
    nux_bld_tefxd(pb->tefxd0, nullptr, nullptr, nullptr, nullptr, te, 0.25);
    nux_tefxd_add(ote, &r, B.h, &err);
    // the first datum's ot (0.9) is far from pa's t: no match
    EXPECT_EQ(nux_tefxdp_find(te, pa, B.h), nullptr);
    // The first datum still names third, but its parameter now equals pa's 0.25, and the match
    // succeeds.
    pb->tefxd0->d = 0.25;
    EXPECT_EQ(nux_tefxdp_find(te, pa, B.h), pb);
    // The lookup changes B: it moves the datum naming te to the front of the point's ring, so
    // callers can read it from tefxd0.
    EXPECT_EQ(pb->tefxd0->te, te) << "the datum naming te comes first";
    EXPECT_EQ(nux_tefxdp_find(ote, pa, B.h), nullptr) << "no datum names the edge";
    // ote's entry in B has its only point at 0.6, so asking at 0.7 finds none.
    pa->tefxd0->d = 0.7;
    EXPECT_EQ(nux_tefxdp_find(te, pa, B.h), nullptr) << "no point at that parameter";
    // Without another edge in the datum there is no entry to look up in B.
    pa->tefxd0->te = nullptr;
    EXPECT_EQ(nux_tefxdp_find(te, pa, B.h), nullptr) << "a point inside the face";
}

// Box corner (0, 0, 0): the three faces round it and their edges there.
struct TefxdCorner {
    // Owns the box; f, p and q point into it and are valid only as long as this struct lives.
    nuxshelltest::HeldShells sh;
    NUX_FACE *f = nullptr;
    NUX_TEDGE *p = nullptr, *q = nullptr;
    TefxdCorner() : sh(nuxshelltest::box_shell(lo, hi))
    {
        const double O[3] = {0, 0, 0};
        NUX_FACE *f0 = sh.s->face0;
        // Goes round the ring of faces until an edge fits or the first face comes up again. If
        // none fits, p stays null, which the test asserts against before using it.
        for (NUX_FACE *x = f0; x && !p;) {
            NUX_TEDGE *te = x->ob->te0;
            do {
                double a[3], b[3];
                // in the forward sense an edge ends where its 3D curve ends
                // (revedge 0, flipnorm 0)
                if (nuxshelltest::edge_ends(te, a, b) && nuxshelltest::same_point(b, O) && te->revedge == 0 &&
                    te->next->revedge == 0) {
                    // p ends at the corner and q, the next edge in the same loop, starts there, so
                    // the two share that vertex.
                    f = x, p = te, q = te->next;
                    break;
                }
                te = te->next;
            } while (te != x->ob->te0);
            x = x->next;
            if (x == f0)
                break;
        }
    }
    static constexpr double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
};

// Files one point with vertex id i0 at t on te and returns it. The returned pointer is good only
// if the point is not merged into one already near t.
NUX_TEFXDP *tefxd_put(NUX_TEDGE *te, NUX_TEFXDH *h, double t, int id)
{
    NUX_TEFXDP *r = tefxd_test_ring({t});
    r->i0 = id;
    // Saved before the add, which nulls r.
    NUX_TEFXDP *keep = r;
    int err = 0;
    nux_tefxd_add(te, &r, h, &err);
    return keep;
}

TEST_F(NuxTefxd, VertexIdsAroundAVertex)
{
    TefxdCorner C;
    ASSERT_NE(C.p, nullptr);
    ASSERT_NE(C.p->twin, nullptr);
    TefxdHead H;
    double dp[2], dq[2];
    ASSERT_EQ(nux_domain(nux_edge_of_te(C.p), dp), 0);
    ASSERT_EQ(nux_domain(nux_edge_of_te(C.q), dq), 0);
    // Both edges have revedge 0, so p reaches the corner at the upper end of its domain and q
    // leaves it at the lower end. Id 0 means that no id is set yet.
    NUX_TEFXDP *obj = tefxd_put(C.p, H.h, dp[1], 0);
    NUX_TEFXDP *other = tefxd_put(C.q, H.h, dq[0], 0);
    EXPECT_EQ(nux_find_V_id(C.p, obj, C.q, other, H.h), 0) << "no id anywhere round the vertex";
    // an id on the edge of the second face that ends at the vertex
    NUX_TEDGE *a = nux_te_prev_true(C.p->twin);
    ASSERT_NE(a, nullptr);
    double da[2];
    ASSERT_EQ(nux_domain(nux_edge_of_te(a), da), 0);
    // a's end in its face's forward sense carries 17, its start 99
    const bool a_with = a->revedge == a->owner->owner->flipnorm;
    tefxd_put(a, H.h, a_with ? da[1] : da[0], 17);
    // A decoy at the far end: returning 99 would mean that the wrong end of the edge was read.
    tefxd_put(a, H.h, a_with ? da[0] : da[1], 99);
    EXPECT_EQ(nux_find_V_id(C.p, obj, C.q, other, H.h), 17);
    other->i0 = 5;
    EXPECT_EQ(nux_find_V_id(C.p, obj, C.q, other, H.h), 5) << "a point's own id first";
    // Ids are taken in a fixed order: first obj's, then other's, and only then those on edges
    // round the vertex.
    obj->i0 = 4;
    EXPECT_EQ(nux_find_V_id(C.p, obj, C.q, other, H.h), 4);
    // Both own ids are cleared, so the next lookups depend on the turn alone.
    obj->i0 = other->i0 = 0;
    EXPECT_EQ(nux_find_V_id(C.p, obj, C.p, obj, H.h), 0) << "the same edge";
    // the turn going forwards from q when a free edge stops the backward one
    NUX_TEDGE *ptw = C.p->twin;
    C.p->twin = nullptr;
    // q starts at the corner, so its twin ends there and the edge after the twin starts there.
    NUX_TEDGE *b = nux_te_next_true(C.q->twin);
    ASSERT_NE(b, nullptr);
    // 17 is still stored on a, but with the backward turn stopped it is not reached; an id has to
    // be on b.
    EXPECT_EQ(nux_find_V_id(C.p, obj, C.q, other, H.h), 0);
    double db[2];
    ASSERT_EQ(nux_domain(nux_edge_of_te(b), db), 0);
    // b starts at the corner, so the choice of end is the reverse of the one made for a.
    const double bt = (b->revedge == b->owner->owner->flipnorm) ? db[0] : db[1];
    tefxd_put(b, H.h, bt, 23);
    EXPECT_EQ(nux_find_V_id(C.p, obj, C.q, other, H.h), 23);
    // The shell gets its twin link back before it is destroyed.
    C.p->twin = ptw;
}

TEST_F(NuxTefxd, ConsistencySnapsSharedVertexParameters)
{
    TefxdEdges E;
    NUX_SURFACE *S = nuxfacetest::plane(0, 1, 0, 1);
    nuxfacetest::HeldFace F(nuxfacetest::face(S, nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), {}));
    NUX_TEDGE *ta = F->ob->te0; // A's edge, ends of its 3D edge at 0 and 1
    // The 3D curve gives ta the domain [0, 1], which makes A's point at 0.0 a point at a vertex.
    ta->edge = nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false));
    NUX_TEDGE *ote = E.add(tefxd_test_edge()); // B's edge through that vertex
    NUX_TEDGE *tb = E.add(tefxd_test_edge());
    TefxdHead A, B;
    int err = 0;
    // A's point at its edge's start, on B's ote near its end
    NUX_TEFXDP *r = tefxd_test_ring({0.0}, nullptr, ote, 1.0 - 1e-9);
    nux_tefxd_add(ta, &r, A.h, &err);
    // B's point at the same place, t and the datum on A's face slightly off
    r = tefxd_test_ring({1.0 - 1e-8}, F.f, ta, 2e-8);
    NUX_TEFXDP *pb = r;
    // The helper put the point at x = t, close to 1. Setting x to 0 moves it onto A's point, so
    // the two describe the same place.
    pb->P[0] = 0.0;
    // A second datum on the same point, with the same edge ta but no face, shows that the snap is
    // limited to data on A's face.
    NUX_TEFXD *off = nux_bld_tefxd(pb->tefxd0, nullptr, nullptr, nullptr, nullptr, ta, 3e-8);
    nux_tefxd_add(tb, &r, B.h, &err);
    // a point of B elsewhere stays
    r = tefxd_test_ring({0.4});
    NUX_TEFXDP *far = r;
    nux_tefxd_add(tb, &r, B.h, &err);
    EXPECT_EQ(nux_tefxhs_consistent(A.h, B.h), 0);
    // The parameter 1 - 1e-8 becomes exactly 1.0, the end of tb's domain, and the datum's 2e-8
    // becomes exactly 0.0, A's own parameter.
    EXPECT_EQ(pb->a, 1.0);
    EXPECT_EQ(pb->tefxd0->d, 0.0) << "the datum on A's face snaps";
    EXPECT_EQ(off->d, 3e-8) << "a datum on another face stays";
    EXPECT_EQ(far->a, 0.4);
    // Missing heads leave nothing to compare and count as success.
    EXPECT_EQ(nux_tefxhs_consistent(nullptr, nullptr), 0);
}

// ---- Trimming-edge lists ----

std::vector<NUX_TEDGE *> tefxd_tel_edges(NUX_TEL *list)
{
    std::vector<NUX_TEDGE *> out;
    for (NUX_TEL *n = list; n;) {
        out.push_back(n->te);
        EXPECT_EQ(n->next->prev, n);
        n = n->next;
        if (n == list)
            break;
    }
    return out;
}

// A chain (or ring) of n loose edges linked through next / prev.
NUX_TEDGE *tefxd_chain_of(int n, bool ring)
{
    std::vector<NUX_TEDGE *> v;
    for (int i = 0; i < n; ++i)
        v.push_back(tefxd_test_edge());
    for (int i = 0; i < n; ++i) {
        v[i]->next = (i + 1 < n) ? v[i + 1] : (ring ? v[0] : nullptr);
        v[i]->prev = (i > 0) ? v[i - 1] : (ring ? v[n - 1] : nullptr);
    }
    return v[0];
}

TEST_F(NuxTefxd, TrimmingEdgeListAddAndDelete)
{
    TefxdEdges E;
    NUX_TEDGE *a = E.add(tefxd_test_edge()), *b = E.add(tefxd_test_edge()), *c = E.add(tefxd_test_edge());
    NUX_TEL *list = nullptr;
    // The first add sets the list pointer; later ones go in at the end and leave the start alone.
    NUX_TEL *na = nux_tel_add(a, &list);
    EXPECT_EQ(list, na);
    EXPECT_EQ(na->next, na);
    nux_tel_add(b, &list);
    nux_tel_add(c, &list);
    EXPECT_EQ(tefxd_tel_edges(list), (std::vector<NUX_TEDGE *>{a, b, c}));
    nux_tel_delete(E.add(tefxd_test_edge()), &list);
    EXPECT_EQ(tefxd_tel_edges(list), (std::vector<NUX_TEDGE *>{a, b, c})) << "absent edge";
    // Deleting removes the node only. The edge lives on and is freed by E, so the same edge can be
    // asked for again below.
    nux_tel_delete(b, &list);
    EXPECT_EQ(tefxd_tel_edges(list), (std::vector<NUX_TEDGE *>{a, c}));
    nux_tel_delete(a, &list);
    EXPECT_EQ(tefxd_tel_edges(list), (std::vector<NUX_TEDGE *>{c})) << "the list starts at the next";
    nux_tel_delete(c, &list);
    EXPECT_EQ(list, nullptr);
    // An empty list and a null list pointer are both accepted without effect.
    nux_tel_delete(c, &list);
    nux_tel_delete(c, nullptr);
}

TEST_F(NuxTefxd, CleanDropsChainsListedTwiceAndDelFreesThem)
{
    NUX_TEDGE *ring = tefxd_chain_of(3, true), *chain = tefxd_chain_of(2, false);
    NUX_TEDGE *lone = tefxd_chain_of(1, true);
    NUX_TEL *list = nullptr;
    nux_tel_add(ring, &list);
    nux_tel_add(ring->next->next, &list); // same ring again
    nux_tel_add(chain, &list);
    nux_tel_add(chain->next, &list); // on the chain
    nux_tel_add(lone, &list);
    EXPECT_EQ(nux_tes_clean(&list), list);
    // Five nodes become three: the first node of each chain stays, and later nodes whose edge is
    // reached by following next from it go.
    EXPECT_EQ(tefxd_tel_edges(list), (std::vector<NUX_TEDGE *>{ring, chain, lone}));
    // a later chain's tail is no duplicate of an earlier edge
    NUX_TEL *l2 = nullptr;
    NUX_TEDGE *c2 = tefxd_chain_of(2, false);
    // The tail is listed before the head. Following next from the tail does not lead to c2, so
    // both nodes stay.
    nux_tel_add(c2->next, &l2);
    nux_tel_add(c2, &l2);
    nux_tes_clean(&l2);
    EXPECT_EQ(tefxd_tel_edges(l2), (std::vector<NUX_TEDGE *>{c2->next, c2}));
    // Leaves c2 as the only node of its chain. The call below follows the chain and frees the tail
    // as well, so the tail must not be listed separately.
    nux_tel_delete(c2->next, &l2);
    // every edge of every chain goes (the leak checker sees any left)
    nux_tedl_del(&list);
    EXPECT_EQ(list, nullptr);
    nux_tedl_del(&l2);
    EXPECT_EQ(l2, nullptr);
}

TEST_F(NuxTefxd, DelTakesEdgesOutOfTheirLoop)
{
    NUX_BOUNDARY *b = nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0);
    NUX_TEL *list = nullptr;
    // One listed edge is enough: the whole loop of three goes and the boundary is left with no
    // first edge, but the boundary itself remains to be freed.
    nux_tel_add(b->te0->next, &list);
    nux_tedl_del(&list);
    EXPECT_EQ(b->te0, nullptr);
    nux_db_bnd(&b);
}

// ---- Segment rings ----

NUX_TESEGL *tefxd_segl(int n, NUX_TESEGL *after)
{
    NUX_TESEGL *c = static_cast<NUX_TESEGL *>(nux_al_mem(static_cast<int>(sizeof(NUX_TESEGL))));
    c->next = c->prev = nullptr;
    NUX_TEDL *prev = nullptr;
    for (int i = 0; i < n; ++i) {
        NUX_TEDL *r = nux_bld_tedl_data(nullptr, nullptr, i + 1, i + 2, tefxd_test_edge(), 0, 0, 1, -1);
        r->next = r->prev = nullptr;
        if (prev) {
            prev->next = r;
            r->prev = prev;
        } else {
            c->first = r;
        }
        prev = r;
    }
    c->last = prev;
    if (after) {
        // The old successor is linked to the new node before after->next is overwritten, since
        // that is the only pointer to it.
        c->next = after->next;
        if (after->next)
            after->next->prev = c;
        after->next = c;
        c->prev = after;
    }
    return c;
}

TEST_F(NuxTefxd, SegmentChainsAndRingsAreFreed)
{
    NUX_TESEGL *a = tefxd_segl(2, nullptr);
    NUX_TESEGL *b = tefxd_segl(3, a);
    NUX_TESEGL *c = tefxd_segl(1, b);
    // Freeing the middle of a, b, c joins its neighbours to each other; flag 1 frees b's edges
    // with it.
    nux_db_tesegl(&b, 1);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    // flag 0 keeps the edges for their new owner
    std::vector<NUX_TEDGE *> kept;
    // The edge pointers are collected first, because the items that hold them go with c.
    for (NUX_TEDL *r = c->first; r; r = r->next)
        kept.push_back(r->te);
    nux_db_tesegl(&c, 0);
    EXPECT_EQ(a->next, nullptr);
    for (NUX_TEDGE *te : kept)
        nux_db_te(&te);

    NUX_FTES *f1 = static_cast<NUX_FTES *>(nux_al_mem(static_cast<int>(sizeof(NUX_FTES))));
    NUX_FTES *f2 = static_cast<NUX_FTES *>(nux_al_mem(static_cast<int>(sizeof(NUX_FTES))));
    // A ring of two, each being both next and prev of the other.
    f1->next = f1->prev = f2;
    f2->next = f2->prev = f1;
    f1->face = f2->face = nullptr;
    // By now a is alone, as b and c have been freed, so it can be handed to f1.
    f1->segl = a;
    f2->segl = tefxd_segl(2, nullptr);
    // The result is not kept: the new node hangs behind f2's first one and is freed through it.
    tefxd_segl(1, f2->segl);
    NUX_FTES *ring = f1;
    nux_db_ftes(&ring, 1);
    EXPECT_EQ(ring, nullptr);
    // The pointer is null after the first call, so freeing again does nothing; a null address and
    // an empty segment pointer are accepted as well.
    nux_db_ftes(&ring, 1);
    nux_db_ftes(nullptr, 1);
    NUX_TESEGL *none = nullptr;
    nux_db_tesegl(&none, 1);
}

} // namespace
