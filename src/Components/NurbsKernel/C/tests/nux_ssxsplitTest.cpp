// Support of the surface/surface resolver: counts inside a patch pair, the
// clearance of split parameters, and ring utilities of points and point
// segments.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/ssx/nux_ssxsplit.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;
using nuxtest::ring_vec;

// SetUp runs before the body of each test, so nux_init has already been called when a test builds
// its first surface or record.
struct SsxSplit : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// z = 0 over [0, 1] x [0, 2] (u = x, v = y), one bispan.
NUX_SURFACE *ssxsplit_test_patch()
{
    // The poles are the four corners (i, 2j, 0) and the knots run over [0, 1] and [0, 2], so the
    // bilinear patch gives back its own parameters: u = 0.5, v = 1 lies at (0.5, 1, 0). Tests can
    // therefore read parameters as positions.
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 2}, 0,
                                 [](int i, int j, double *P) { P[0] = i, P[1] = 2.0 * j, P[2] = 0; });
}

// The first call makes the new point the ring's head; later ones join the same ring at its tail.
// The one u value goes to both surface sides. Without an owner the point has no span pair, which
// makes it an orphan for the ring utilities.
NUX_XSSD *ssxsplit_test_pt(NUX_XSSD **ring, int id, double u, NUX_XSS_SPASPB *owner = nullptr)
{
    NUX_XSSD *x = nux_bld_xssd(*ring);
    if (!*ring)
        *ring = x;
    x->V_id = id;
    x->A.pV[0] = x->B.pV[0] = u;
    x->spsp = owner;
    return x;
}

// Ids come out in ring order starting at the head, so comparing with a vector pins the order and
// the head, not just which points are present.
std::vector<int> ssxsplit_test_ids(NUX_XSSD *ring)
{
    std::vector<int> v;
    for (NUX_XSSD *x : ring_vec(ring))
        v.push_back(x->V_id);
    return v;
}

TEST_F(SsxSplit, SplitParametersKeepClearOfPoints)
{
    HeldSrf P(ssxsplit_test_patch());
    NUX_XSS_SPASPB sp{};
    NUX_XSSD *ring = nullptr;
    ssxsplit_test_pt(&ring, 1, 0.5);
    NUX_CNORMD *c = nux_add_cnormd_refd(&sp.cnormd0);
    // A zero distance marks the two surfaces as touching here, so u = 0.3 becomes a parameter that
    // a split has to avoid.
    c->dist = 0.0;
    c->pVa[0] = 0.3;
    NUX_CNORMD *far = nux_add_cnormd_refd(&sp.cnormd0);
    far->dist = 1.0; // not touching: no clearance
    far->pVa[0] = 0.7;
    NUX_XSS_INACT *q = nux_bld_xss_inact(&sp.inact0);
    q->pVa[0] = 0.9;
    q->pVa[1] = 1.9;
    // Each case is judged by its distance from the nearest blocker: 0.50005 is 0.00005 from the
    // point at 0.5, under the 0.0001 clearance, and is refused, while 0.50011 is accepted. In v,
    // 1.90015 lies within 0.0002 of 1.9 and 1.90025 does not.
    struct Case {
        int dir;
        double w;
        int ok;
    };
    // Clearance in u is 0.0001 (the patch is 1 long), in v 0.0002.
    const Case cases[] = {{0, 0.5 + 0.00005, 0}, {0, 0.5 + 0.00011, 1}, {0, 0.3, 0}, {0, 0.7, 1},
                          {0, 0.9 - 0.00009, 0}, {1, 1.9 + 0.00015, 0}, {1, 1.9 + 0.00025, 1}};
    for (const Case &k : cases)
        EXPECT_EQ(nux_q_uv_split_ok(0, k.dir, k.w, &sp, ring, P.s, P.s), k.ok) << k.dir << " " << k.w;
    // The pair record lives on the stack, but the lists hanging from it were built by the library,
    // so each one is released by hand.
    nux_db_xssdl(&ring);
    nux_db_cnorml(&sp.cnormd0);
    nux_db_xss_inactl(&sp.inact0);
}

TEST_F(SsxSplit, CountsInsideAPatchPair)
{
    HeldSrf P(ssxsplit_test_patch());
    NUX_XSS_SPA spa{};
    NUX_XSS_SPASPB sp{};
    // One patch plays both surfaces, so the same parameter ranges, [0, 1] in u and [0, 2] in v,
    // apply on either side.
    sp.spA = &spa;
    spa.nodeA = P.s->node0;
    sp.nodeB = P.s->node0;
    NUX_XSS_PATCH A, B;
    nux_xss_patch_init(&A, P.s, P.s->node0);
    nux_xss_patch_init(&B, P.s, P.s->node0);
    EXPECT_EQ(A.lastdir, -1);
    A.bez = B.bez = P.s;
    NUX_XSSD *ring = nullptr;
    ssxsplit_test_pt(&ring, 1, 0.2);
    ssxsplit_test_pt(&ring, 2, 0.4);
    NUX_CNORMD *c = nux_add_cnormd_refd(&sp.cnormd0);
    c->dist = 0.0;
    c->pVa[0] = c->pVb[0] = 0.5, c->pVa[1] = c->pVb[1] = 1.0;
    NUX_CNORMD *out = nux_add_cnormd_refd(&sp.cnormd0);
    out->dist = 0.0;
    // This record touches as well, but u = 3 is beyond the patch, so position alone keeps it out
    // and the count stays at 1.
    out->pVa[0] = out->pVb[0] = 3.0;
    struct Q {
        double a[2];
        int singA, edgeA;
    };
    // Inside; outside; on a pole outside the point's place but along the
    // bispan's edge 2 (v = 2), which meets the patch.
    const Q qs[] = {{{0.5, 0.5}, 0, -1}, {{1.5, 0.5}, 0, -1}, {{5.0, 2.0}, 1, 2}};
    // The B parameters are inside for every entry, which leaves the A side to decide. The first
    // counts; the second fails on u = 1.5; the third has u = 5 but counts through its pole flag
    // and edge 2, giving 2.
    for (const Q &k : qs) {
        NUX_XSS_INACT *q = nux_bld_xss_inact(&sp.inact0);
        q->pVa[0] = k.a[0], q->pVa[1] = k.a[1];
        q->pVb[0] = 0.5, q->pVb[1] = 0.5;
        q->singA = k.singA, q->edgeA = k.edgeA;
    }
    int np = 0, nc = 0, ni = 0;
    nux_num_xssd_cnorm_inact(&A, &B, ring, &sp, &np, &nc, &ni);
    EXPECT_EQ(np, 2);
    EXPECT_EQ(nc, 1);
    EXPECT_EQ(ni, 2);
    double hi = 0, lo = 0;
    const double a[3] = {2, -1, 5};
    // The maximum is written through the first argument and the minimum through the second, so
    // swapping them would exchange the results.
    nux_d_minmax(&hi, &lo, 3, a);
    EXPECT_EQ(hi, 5);
    EXPECT_EQ(lo, -1);
    // The record only borrowed the patches.
    A.bez = B.bez = nullptr;
    // The surface is still held by P, so bez has to be null by now; otherwise the patch record
    // would go into its free still pointing at a surface that belongs to someone else.
    nux_xss_patch_free(&A);
    nux_xss_patch_free(&B);
    nux_db_xssdl(&ring);
    nux_db_cnorml(&sp.cnormd0);
    nux_db_xss_inactl(&sp.inact0);
}

TEST_F(SsxSplit, PointRingUtilities)
{
    nuxtest::MemCount mem;
    NUX_XSS_SPASPB sp{};
    NUX_XSSD *ring = nullptr, *out = nullptr;
    // Only id 3 is given an owner; the three points with id 1 and the one with id 2 remain
    // orphans.
    for (int id : {1, 2, 1, 3, 1})
        ssxsplit_test_pt(&ring, id, 0.0, id == 3 ? &sp : nullptr);
    // Without the all flag exactly one moves.
    EXPECT_EQ(nux_extract_xssds_Vid(1, 0, &ring, &out), 1);
    // The point removed was the head, so the head has moved on to id 2 and the rest keep their
    // order.
    EXPECT_EQ(ssxsplit_test_ids(ring), (std::vector<int>{2, 1, 3, 1}));
    EXPECT_EQ(ssxsplit_test_ids(out), (std::vector<int>{1}));
    // Freeing also resets the head to null, which lets the next extraction start a fresh ring in
    // the same variable.
    nux_db_xssdl(&out);
    EXPECT_EQ(nux_extract_xssds_Vid(1, 1, &ring, &out), 2);
    EXPECT_EQ(ssxsplit_test_ids(out), (std::vector<int>{1, 1}));
    nux_db_xssdl(&out);
    // Orphans go, owned points stay.
    nux_transfer_orphan_xssds(&ring, &out);
    EXPECT_EQ(ssxsplit_test_ids(ring), (std::vector<int>{3}));
    EXPECT_EQ(ssxsplit_test_ids(out), (std::vector<int>{2}));
    // Each ring holds a single point at this stage, so joining the two empties both heads, and the
    // new ring is the only way left to reach and free them.
    NUX_XSSD *pair = nux_xssd_pair_ring(&ring, out, ring, &out);
    EXPECT_EQ(ssxsplit_test_ids(pair), (std::vector<int>{2, 3}));
    EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(out, nullptr);
    NUX_XSSD *c = nux_bld_xssd(nullptr);
    pair->A.pV[1] = 7;
    nux_xssd_copy_fields(c, pair);
    EXPECT_EQ(c->A.pV[1], 7);
    // Field copying must leave the links alone. If c had taken over pair's next pointer, freeing c
    // would walk into points that belong to the other ring.
    EXPECT_EQ(c->next, c);
    nux_db_xssdl(&c);
    nux_db_xssdl(&pair);
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxSplit, PointSegmentRingsAndJoins)
{
    nuxtest::MemCount mem;
    // Builds a two-point ring, start flagged -1 and end flagged 1, and wraps it in a segment. The
    // segment takes the points with it when freed, which is why no test line releases them
    // separately.
    auto seg = [](int id0, int id1) {
        NUX_XSSD *a = nux_bld_xssd(nullptr), *b = nux_bld_xssd(a);
        a->V_id = id0, b->V_id = id1;
        a->s_e_i = -1, b->s_e_i = 1;
        return nux_bld_xss_ptseg(nullptr, a, b, 0, 0, 0, 0);
    };
    NUX_XSS_PSEG *p = seg(1, 2), *q = seg(2, 3), *loop = seg(4, 4);
    // The result tells which ends meet: 1 when the first segment's end meets the second's start
    // (id 2 here), 2 for the reverse, 0 for no join.
    EXPECT_EQ(nux_pseg_q_join(p, q), 1);
    EXPECT_EQ(nux_pseg_q_join(q, p), 2);
    EXPECT_EQ(nux_pseg_q_join(loop, loop), 1); // a closed loop
    EXPECT_EQ(nux_pseg_q_join(p, loop), 0);
    // Matching ids are not enough. A different tangency flag at the shared end blocks the join,
    // and so does a position gap of twice the tolerance. The flag is reset before the gap is set
    // so that each condition is seen alone.
    q->ssxd0->ss_tan = 1;
    EXPECT_EQ(nux_pseg_q_join(p, q), 0);
    q->ssxd0->ss_tan = 0;
    q->ssxd0->V[0] = 2 * NUX_tol_dist;
    EXPECT_EQ(nux_pseg_q_join(p, q), 0);
    NUX_XSS_PSEG *ring = nullptr;
    EXPECT_EQ(nux_pseg_insert(p, &ring), nullptr);
    EXPECT_EQ(nux_pseg_insert(q, &ring), p);
    nux_pseg_insert(loop, &ring);
    EXPECT_EQ(nux_pseg_extract(p, &ring), p);
    // Taking out the head passes it to the next segment, q. The extracted p is linked to itself
    // again, so it can be freed without touching the two left in the ring.
    EXPECT_EQ(ring, q);
    EXPECT_EQ(ring_vec(ring).size(), 2u);
    EXPECT_EQ(p->next, p);
    nux_db_xss_ptseg(&p);
    nux_db_xss_ptsegl(&ring);
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxSplit, SegmentsAlongADomainEdge)
{
    // A: z = 0 over [0, 2]^2 in 2 x 2 spans (u = x, v = y); B: z = y over
    // x in [0, 2], y in [-1, 1] (u = x / 2, v = (y + 1) / 2). They cross
    // along A's edge y = 0, running towards -x (N_B x N_A).
    HeldSrf A(nuxtest::grid_surface(1, 1, 2, 2, 3, {}, {}, 0, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0; }));
    HeldSrf B(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i, P[1] = -1.0 + 2.0 * j, P[2] = -1.0 + 2.0 * j;
    }));
    NUX_XSS_HSPSP hs{};
    hs.srfA = A.s;
    hs.srfB = B.s;
    nux_find_snode(0.5, 1.5, A.s);
    // The lookup leaves its result in the surface's node field, and a later lookup overwrites it,
    // so the upper-row span is kept in a pointer of its own.
    NUX_SNODE *upper = A.s->node;
    // All three points are first filed under the second row, v in [1, 2], although they lie at v =
    // 0. The later move to the first row is therefore a real change of owner.
    NUX_XSS_SPASPB *high = nux_xss_find_AB(&hs, upper, B.s->node0, nullptr);
    NUX_XSSD *ring = nullptr;
    const double xs[3] = {1.7, 1.0, 0.3};
    const int sei[3] = {-1, 0, 1};
    for (int k = 0; k < 3; ++k) {
        NUX_XSSD *x = nux_bld_xssd(ring);
        if (!ring)
            ring = x;
        x->V_id = k + 1;
        x->s_e_i = sei[k];
        x->V[0] = xs[k];
        x->dV[0] = -1;
        // The middle point sits 1e-9 off the edge. That is close enough for the segment to count
        // as on it, and the snap must then bring it to exactly 0.
        x->A.pV[0] = xs[k], x->A.pV[1] = k == 1 ? 1e-9 : 0.0;
        x->B.pV[0] = xs[k] / 2, x->B.pV[1] = 0.5;
        x->A.dpV[0] = -1, x->B.dpV[0] = -1; // unit parameter directions
        x->spsp = high;
    }
    NUX_XSS_PSEG *seg = nux_bld_xss_ptseg(nullptr, ring, ring->prev, 0, 0, 0, 0);
    // The starting values are ones the call should not return here, so a result that was never
    // written would show up.
    int eA = 9, eB = 9, st = -1;
    nux_ptseg_on_edge(A.s, B.s, seg, &eA, &eB, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(eA, 0);
    // On B the segment runs along v = 0.5, through the interior, so no edge is reported for it.
    EXPECT_EQ(eB, -1);
    EXPECT_EQ(ring->A.pc_on_s, -1);
    // Snapped onto the edge, the owners move to the first row.
    nux_pseg_to_e_no(&hs, seg, 0, 0);
    nux_find_snode(0.5, 0.5, A.s);
    NUX_SNODE *lower = A.s->node;
    for (NUX_XSSD *x : ring_vec(ring)) {
        EXPECT_EQ(x->A.pV[1], 0.0);
        ASSERT_NE(x->spsp, nullptr);
        // The v knot is compared rather than the node, because the points span two columns: x =
        // 1.7 lies in the second u span while lower was found in the first.
        EXPECT_EQ(x->spsp->spA->nodeA->v, lower->v);
        EXPECT_EQ(x->spsp->nodeB, B.s->node0);
    }
    // Off the edge: nothing.
    for (NUX_XSSD *x : ring_vec(ring))
        x->A.pV[1] = 0.5;
    nux_ptseg_on_edge(A.s, B.s, seg, &eA, &eB, &st);
    EXPECT_EQ(eA, -1);
    EXPECT_EQ(eB, -1);
    nux_db_xss_ptseg(&seg);
    // The span pairs go after the segment, whose points refer to them.
    nux_db_Hspsp_contents(&hs);
}

TEST_F(SsxSplit, BridgedPointsGoToTheSpanPairBetweenThem)
{
    // A: z = 0 over [0, 2] x [0, 1] in two spans; B: the wall y = 0.5.
    HeldSrf A(nuxtest::grid_surface(1, 1, 2, 1, 3, {}, {}, 0, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0; }));
    HeldSrf B(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i, P[1] = 0.5, P[2] = -1.0 + 2.0 * j;
    }));
    NUX_XSS_HSPSP hs{};
    hs.srfA = A.s;
    hs.srfB = B.s;
    int st = -1;
    nux_xss_tree_prep(A.s, B.s, 0, 1e-3, &hs.treeA, &hs.treeB, &st);
    ASSERT_EQ(st, 0);
    // Both points in the first span's range on the line; their tangents
    // point along it, so the guess stays between them.
    NUX_XSSD *a = nux_bld_xssd(nullptr), *b = nux_bld_xssd(nullptr);
    // Both values fall in A's first u span, [0, 1]. On B, u is half of x, so they become 0.1 and
    // 0.35.
    const double xa = 0.2, xb = 0.7;
    for (NUX_XSSD *x : {a, b}) {
        const double X = x == a ? xa : xb;
        x->V[0] = X, x->V[1] = 0.5;
        x->dV[0] = 1;
        x->A.pV[0] = X, x->A.pV[1] = 0.5;
        x->B.pV[0] = X / 2, x->B.pV[1] = 0.5;
        x->s_e_i = x == a ? -1 : 1;
    }
    EXPECT_EQ(nux_xssd_bridge(&hs, a, b, &st), 1);
    EXPECT_EQ(st, 0);
    ASSERT_NE(a->spsp, nullptr);
    EXPECT_EQ(a->spsp, b->spsp);
    // This is the start knot of the chosen span; 1.0 would mean the second span had been picked.
    EXPECT_EQ(*a->spsp->spA->nodeA->u, 0.0);
    // The absolute value accepts a tangent along either direction of the line.
    EXPECT_NEAR(std::fabs(a->dV[0]), 1.0, 1e-12);
    nux_db_xssdl(&a);
    nux_db_xssdl(&b);
    nux_db_Hspsp_contents(&hs);
}

TEST_F(SsxSplit, SplitLineCrossingsGoToBothHalves)
{
    // Stored blocks are drained before counting starts and again before the count is read, so
    // records kept for reuse do not appear as leaks. The inner block makes the held surfaces end
    // before that second drain.
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        // A: z = 0 over [0, 2] x [0, 1], split at u = 1 into its halves;
        // B: the wall y = 0.5. The line x = 1 meets B at (1, 0.5, 0).
        auto half = [](double u0) {
            // The halves keep the parameters of the whole: half(0) covers u in [0, 1] and half(1)
            // covers [1, 2], so the split value 1 ends one and begins the other.
            return nuxtest::grid_surface(1, 1, 1, 1, 3, {u0, u0 + 1}, {0, 1}, 0,
                                         [u0](int i, int j, double *P) { P[0] = u0 + i, P[1] = j, P[2] = 0; });
        };
        HeldSrf A(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {0, 1}, 0,
                                        [](int i, int j, double *P) { P[0] = 2.0 * i, P[1] = j, P[2] = 0; }));
        HeldSrf B(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
            P[0] = 2.0 * i, P[1] = 0.5, P[2] = -1.0 + 2.0 * j;
        }));
        HeldSrf lo(half(0)), hi(half(1));
        NUX_XSS_HSPSP hs{};
        hs.srfA = A.s;
        hs.srfB = B.s;
        NUX_XSS_HEADER hseg{};
        NUX_XSS_SPASPB *sp = nux_xss_find_AB(&hs, A.s->node0, B.s->node0, nullptr);
        NUX_XSS_PATCH ra, rb;
        nux_xss_patch_init(&ra, A.s, A.s->node0);
        nux_xss_patch_init(&rb, B.s, B.s->node0);
        ra.bez = A.s;
        rb.bez = B.s;
        NUX_XSSD *rl = nullptr, *rh = nullptr;
        // The counter holds the last id used, so the crossing gets 5. Both halves receive a copy
        // with that same id, which marks them as one point of the curve.
        int counter = 4, st = -1;
        nux_xss_split_line_x(&hs, &hseg, 0, 0, 1.0, &ra, &rb, lo.s, hi.s, &rl, &rh, nullptr, sp, &counter, NUX_tol_dist,
                             &st);
        EXPECT_EQ(st, 0);
        ASSERT_EQ(ring_vec(rl).size(), 1u);
        ASSERT_EQ(ring_vec(rh).size(), 1u);
        EXPECT_EQ(rl->V_id, 5);
        EXPECT_EQ(rh->V_id, 5);
        EXPECT_GE(counter, 5);
        EXPECT_NEAR(rl->V[0], 1.0, 1e-9);
        EXPECT_NEAR(rl->V[1], 0.5, 1e-9);
        // The split parameter is compared exactly, unlike the position, which comes from a solve
        // and is only near its target.
        EXPECT_EQ(rl->A.pV[0], 1.0);
        // The point refers to the span of the unsplit surface, not to one of the temporary halves.
        EXPECT_EQ(rl->A.node, A.s->node0);
        EXPECT_EQ(rl->spsp, sp);
        // The curve leaves one half where it enters the other.
        EXPECT_EQ(rl->s_e_i, -rh->s_e_i);
        // Asked again with the points in place: no second pair.
        nux_xss_split_line_x(&hs, &hseg, 0, 0, 1.0, &ra, &rb, lo.s, hi.s, &rl, &rh, nullptr, sp, &counter, NUX_tol_dist,
                             &st);
        EXPECT_EQ(ring_vec(rl).size(), 1u);
        ra.bez = rb.bez = nullptr;
        nux_xss_patch_free(&ra);
        nux_xss_patch_free(&rb);
        nux_db_xssdl(&rl);
        nux_db_xssdl(&rh);
        nux_db_Hspsp_contents(&hs);
        nux_db_Hsegs_contents(&hseg);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

} // namespace
