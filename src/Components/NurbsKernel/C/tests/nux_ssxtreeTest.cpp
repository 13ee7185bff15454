// Bispan trees of surface pairs: tree shapes, leaf pairs on both trees,
// shared edge polylines, lookups, the pair prefilter and near points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

struct SsxTree2 : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A degree-2 surface through P(x, y) over the given knots (or nu x nv
// uniform spans on [0, nu] x [0, nv]), control point (i, j) at the
// Greville-like abscissae scaled by sx, sy.
NUX_SURFACE *ssxtree_test_srf(int nu, int nv, const std::function<void(double, double, double*)>& P,
                              std::vector<double> uk = {}, std::vector<double> vk = {})
{
    const int m = 2;
    return grid_surface(m, m, nu, nv, 3, uk, vk, 0, [&](int i, int j, double *out) {
        P(static_cast<double>(i), static_cast<double>(j), out);
    });
}

std::string ssxtree_test_shape(const NUX_XSS_TNODE *t)
{
    if (!t)
        return "-";
    std::string s = std::to_string(t->nu) + "x" + std::to_string(t->nv) + "@" + std::to_string(t->iu) + "," +
                    std::to_string(t->iv);
    if (t->child[0]) {
        s += '[';
        s += ssxtree_test_shape(t->child[0]);
        s += ' ';
        s += ssxtree_test_shape(t->child[1]);
        s += ']';
    }
    return s;
}

struct SsxTreeHeld {
    NUX_XSS_TNODE *t;
    explicit SsxTreeHeld(NUX_XSS_TNODE *p) : t(p) {}
    ~SsxTreeHeld() { nux_xss_db_tree(&t); }
};

std::vector<NUX_XSS_TNODE*> ssxtree_test_leaves(NUX_XSS_TNODE *root)
{
    std::vector<NUX_XSS_TNODE*> v;
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(root); l; l = nux_xss_tree_next_leaf(l))
        v.push_back(l);
    return v;
}

void ssxtree_test_flat(double x, double y, double *P)
{
    P[0] = x, P[1] = y, P[2] = 0.0;
}

TEST_F(SsxTree2, LongerDirectionIsSplitLargerHalfFirst)
{
    struct Case {
        int nu, nv;
        const char *shape;
    } cases[] = {
        {1, 1, "1x1@0,0"},
        {2, 3,
         "2x3@0,0[2x2@0,0[1x2@0,0[1x1@0,0 1x1@0,1] 1x2@1,0[1x1@1,0 1x1@1,1]] 2x1@0,2[1x1@0,2 1x1@1,2]]"},
        {5, 1, "5x1@0,0[3x1@0,0[2x1@0,0[1x1@0,0 1x1@1,0] 1x1@2,0] 2x1@3,0[1x1@3,0 1x1@4,0]]"},
    };
    for (const Case &c : cases) {
        HeldSrf s(ssxtree_test_srf(c.nu, c.nv, ssxtree_test_flat));
        SsxTreeHeld t(nux_xss_tree_srf(s.s));
        EXPECT_EQ(ssxtree_test_shape(t.t), c.shape);
        // Numbers in creation order, leaves on their own spans.
        std::vector<NUX_XSS_TNODE*> leaves = ssxtree_test_leaves(t.t);
        EXPECT_EQ(static_cast<int>(leaves.size()), c.nu * c.nv);
        EXPECT_EQ(t.t->num, 1);
        std::set<NUX_SNODE*> spans;
        for (NUX_XSS_TNODE *l : leaves) {
            spans.insert(l->node);
            EXPECT_DOUBLE_EQ(*l->node->u, l->iu);
            EXPECT_DOUBLE_EQ(*l->node->v, l->iv);
            NUX_XSS_TNODE *found = nullptr;
            EXPECT_EQ(nux_xss_tree_find_Anode(t.t, l->node, &found), l);
            EXPECT_EQ(found, l);
            // The box is that of the bispan's control points.
            EXPECT_LE(l->box->min[0], l->iu + 0.0);
            EXPECT_GE(l->box->max[0], l->iu + 1.0);
        }
        EXPECT_EQ(spans.size(), leaves.size());
    }
}

TEST_F(SsxTree2, ZeroLengthSpanIsNoLeaf)
{
    // u knots 0 0 1 1 2 3 3: four knot intervals, one of zero length.
    HeldSrf s(ssxtree_test_srf(4, 1, ssxtree_test_flat, {0, 0, 1, 1, 2, 3, 3}));
    SsxTreeHeld t(nux_xss_tree_srf(s.s));
    EXPECT_EQ(ssxtree_test_shape(t.t), "3x1@0,0[2x1@0,0[1x1@0,0 1x1@1,0] 1x1@2,0]");
    std::vector<double> starts;
    for (NUX_XSS_TNODE *l : ssxtree_test_leaves(t.t)) {
        starts.push_back(*l->node->u);
        EXPECT_NE(*l->node->unext->u, *l->node->u);
    }
    EXPECT_EQ(starts, (std::vector<double>{0, 1, 2}));
    // A node that starts no bispan is not found.
    NUX_XSS_TNODE *leaf = t.t;
    EXPECT_EQ(nux_xss_tree_find_Anode(t.t, s->node0->uprev, &leaf), nullptr);
    EXPECT_EQ(leaf, nullptr);
}

TEST_F(SsxTree2, SpanOrderIsVFirst)
{
    HeldSrf s(ssxtree_test_srf(2, 2, ssxtree_test_flat));
    SsxTreeHeld t(nux_xss_tree_srf(s.s));
    std::vector<NUX_XSS_TNODE*> l = ssxtree_test_leaves(t.t);
    // Leaves: (0,0) (0,1) (1,0) (1,1) by u then v.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(nux_bsp_order_cmp(l[1]->node, l[2]->node), 1); // v 1 after v 0
    EXPECT_EQ(nux_bsp_order_cmp(l[0]->node, l[2]->node), -1);
    EXPECT_EQ(nux_bsp_order_cmp(l[3]->node, l[3]->node), 0);
}

TEST_F(SsxTree2, EdgeOwnershipOnOpenClosedAndPoleSurfaces)
{
    HeldSrf s(ssxtree_test_srf(3, 2, ssxtree_test_flat));
    SsxTreeHeld t(nux_xss_tree_srf(s.s));
    std::vector<NUX_XSS_TNODE*> l = ssxtree_test_leaves(t.t);
    auto owns = [&](int iu, int iv) {
        for (NUX_XSS_TNODE *x : l)
            if (x->iu == iu && x->iv == iv) {
                std::string r;
                for (int e = 0; e < 4; ++e)
                    r += nux_to_add_e(s.s, x->node, e) ? '1' : '0';
                return r;
            }
        return std::string("?");
    };
    struct Case {
        int formu, poleu, polev, iu, iv;
        const char *own;
    } cases[] = {
        {0, 0, 0, 0, 0, "1111"}, {0, 0, 0, 1, 0, "1110"}, {0, 0, 0, 1, 1, "0110"},
        {0, 0, 0, 2, 1, "0110"}, {1, 0, 0, 2, 1, "0010"}, // the seam is the first span's u-min edge
        {1, 0, 0, 0, 1, "0111"}, {0, 2, 0, 2, 0, "1010"}, {0, 1, 0, 0, 0, "1110"},
        {0, 0, 3, 1, 0, "0110"}, {0, 0, 3, 1, 1, "0100"},
    };
    for (const Case &c : cases) {
        s->formu = c.formu;
        s->poleu = c.poleu;
        s->polev = c.polev;
        EXPECT_EQ(owns(c.iu, c.iv), c.own) << c.formu << c.poleu << c.polev << " " << c.iu << "," << c.iv;
    }
    s->formu = s->poleu = s->polev = 0;
}

struct SsxPrepRun {
    NUX_XSS_TNODE *a = nullptr, *b = nullptr;
    int status = -7;
    SsxPrepRun(NUX_SURFACE *A, NUX_SURFACE *B, double eps)
    {
        nux_xss_tree_prep(A, B, 0, eps, &a, &b, &status);
    }
    ~SsxPrepRun()
    {
        nux_xss_db_tree(&a);
        nux_xss_db_tree(&b);
    }
};

TEST_F(SsxTree2, CrossingPlanesPairOnlyTheLeavesThatMeet)
{
    {
        // A: z = 0 over [0,5] x [0,3]; B: the wall x = 2.5 over y in [0, 3], z in [-1, 1].
        HeldSrf A(ssxtree_test_srf(5, 3, [](double x, double y, double *P) {
            P[0] = x < 1 ? 0 : (x > 5 ? 5 : x - 0.5), P[1] = y < 1 ? 0 : (y > 3 ? 3 : y - 0.5), P[2] = 0;
        }));
        HeldSrf B(ssxtree_test_srf(1, 2, [](double x, double y, double *P) {
            P[0] = 2.5, P[1] = y < 1 ? 0 : (y > 2 ? 3 : 1.5 * y - 0.75), P[2] = x - 1.0;
        }));
        {
            SsxPrepRun r(A.s, B.s, 1e-3);
            ASSERT_EQ(r.status, 0);
            ASSERT_NE(r.a, nullptr);
            ASSERT_NE(r.b, nullptr);
            std::vector<NUX_XSS_TNODE*> la = ssxtree_test_leaves(r.a), lb = ssxtree_test_leaves(r.b);
            int pairs_a = 0, pairs_b = 0;
            for (NUX_XSS_TNODE *l : la) {
                const bool meets = l->iu == 2;
                // Control boxes of the neighbouring spans reach the wall; the patch boxes do not.
                EXPECT_EQ(l->patch != nullptr, l->iu >= 1 && l->iu <= 3) << l->iu << "," << l->iv;
                EXPECT_EQ(l->pairs != nullptr, meets) << l->iu << "," << l->iv;
                EXPECT_EQ(l->mark, 0);
                for (NUX_XSS_TPAIR *p = l->pairs; p; p = p->next) {
                    ++pairs_a;
                    EXPECT_EQ(p->prev ? p->prev->next : l->pairs, p);
                    if (p->next) {
                        EXPECT_LT(nux_bsp_order_cmp(p->leaf->node, p->next->leaf->node), 0);
                    }
                    // The mirror is on B's leaf.
                    bool mirrored = false;
                    for (NUX_XSS_TPAIR *q = p->leaf->pairs; q; q = q->next)
                        mirrored = mirrored || q->leaf == l;
                    EXPECT_TRUE(mirrored);
                }
                if (meets) {
                    // Corners of the patch of the span [2, 3] x [iv, iv + 1] of the flat sheet.
                    EXPECT_NEAR(l->corner[2][0] - l->corner[0][0], l->corner[1][0] - l->corner[3][0], 1e-12);
                    EXPECT_NEAR(l->box->max[2], 0.0, 1e-12);
                }
            }
            for (NUX_XSS_TNODE *l : lb) {
                for (NUX_XSS_TPAIR *p = l->pairs; p; p = p->next) {
                    ++pairs_b;
                    if (p->next) {
                        EXPECT_LT(nux_bsp_order_cmp(p->leaf->node, p->next->leaf->node), 0);
                    }
                }
            }
            EXPECT_GT(pairs_a, 0);
            EXPECT_EQ(pairs_a, pairs_b);
            // Interior boxes hold their children's patch boxes.
            EXPECT_LE(r.a->box->min[0], r.a->child[0]->box->min[0]);
            // A shared edge is one polyline, owned by exactly one of its leaves.
            for (NUX_XSS_TNODE *l : la)
                for (NUX_XSS_TNODE *m : la)
                    if (l->patch && m->patch && l->iu == m->iu && m->iv == l->iv + 1) {
                        ASSERT_NE(l->edge[2], nullptr);
                        EXPECT_EQ(l->edge[2], m->edge[0]);
                        EXPECT_EQ(l->own[2] + m->own[0], 1);
                    }
            // Unpatched leaves next to patched ones got no polylines.
            for (NUX_XSS_TNODE *l : la)
                if (!l->patch) {
                    for (int e = 0; e < 4; ++e)
                        EXPECT_FALSE(l->own[e]);
                }
        }
    }
}

TEST_F(SsxTree2, DisjointSurfacesGetNoPatchesAndNoPairs)
{
    HeldSrf A(ssxtree_test_srf(2, 2, ssxtree_test_flat));
    HeldSrf B(ssxtree_test_srf(2, 2, [](double x, double y, double *P) { P[0] = x, P[1] = y, P[2] = 5.0; }));
    SsxPrepRun r(A.s, B.s, 1e-3);
    EXPECT_EQ(r.status, 0);
    for (NUX_XSS_TNODE *root : {r.a, r.b})
        for (NUX_XSS_TNODE *l : ssxtree_test_leaves(root)) {
            EXPECT_EQ(l->patch, nullptr);
            EXPECT_EQ(l->pairs, nullptr);
            for (int e = 0; e < 4; ++e)
                EXPECT_EQ(l->edge[e], nullptr);
        }
    EXPECT_EQ(nux_xss_q_srf2_ov(A.s, B.s, 1e-3), 0);
    EXPECT_EQ(nux_xss_q_srf2_ov(A.s, B.s, 6.0), 1);
}

TEST_F(SsxTree2, OverlappingBoxesWithApartSlabsGetNoPair)
{
    // A: the slope z = x; B: a sheet at z = 0.1 over x in [0.8, 1], inside
    // A's box but well below the slope.
    HeldSrf A(ssxtree_test_srf(
        1, 1, [](double x, double y, double *P) { P[0] = x / 2, P[1] = y / 2, P[2] = x / 2; }));
    HeldSrf B(ssxtree_test_srf(
        1, 1, [](double x, double y, double *P) { P[0] = 0.8 + 0.1 * x, P[1] = 0.1 * y, P[2] = 0.1; }));
    SsxPrepRun r(A.s, B.s, 1e-3);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.a->patch, nullptr); // the boxes met
    EXPECT_NE(r.b->patch, nullptr);
    EXPECT_EQ(r.a->pairs, nullptr);
    EXPECT_EQ(r.b->pairs, nullptr);
    // Lifted onto the slope the sheet is paired.
    HeldSrf C(ssxtree_test_srf(1, 1, [](double x, double y, double *P) {
        P[0] = 0.8 + 0.1 * x, P[1] = 0.1 * y, P[2] = 0.8 + 0.1 * x;
    }));
    SsxPrepRun q(A.s, C.s, 1e-3);
    ASSERT_NE(q.a->pairs, nullptr);
    EXPECT_EQ(q.a->pairs->leaf, q.b);
    ASSERT_NE(q.b->pairs, nullptr);
    EXPECT_EQ(q.b->pairs->leaf, q.a);
}

TEST_F(SsxTree2, PlanarSurfaceMissingTheOtherBoxIsNoCandidate)
{
    // A: the slope z = x over [0, 2] x [0, 2]; B: a small sheet near (1.9, 0.1) just above z = 0.
    HeldSrf A(ssxtree_test_srf(1, 1, [](double x, double y, double *P) {
        P[0] = x < 1 ? 0 : 2, P[1] = y < 1 ? 0 : 2, P[2] = P[0];
    }));
    HeldSrf B(ssxtree_test_srf(1, 1, [](double x, double y, double *P) {
        P[0] = x < 1 ? 1.8 : 2, P[1] = y < 1 ? 0 : 0.2, P[2] = 0.05 * (x + y) / 2;
    }));
    EXPECT_EQ(nux_xss_q_srf2_ov(A.s, B.s, 1e-3), 0);
    EXPECT_EQ(nux_xss_q_srf2_ov(B.s, A.s, 1e-3), 0);
    // Lifted onto the slope it is one.
    HeldSrf C(ssxtree_test_srf(1, 1, [](double x, double y, double *P) {
        P[0] = x < 1 ? 1.8 : 2, P[1] = y < 1 ? 0 : 0.2, P[2] = 1.9;
    }));
    EXPECT_EQ(nux_xss_q_srf2_ov(A.s, C.s, 1e-3), 1);
}

// A: z = 0 on [0,1]^2; B: the wall x = 1 + d, so its normal is across A's.
struct SsxNear {
    HeldSrf A{
        ssxtree_test_srf(1, 1, [](double x, double y, double *P) { P[0] = x / 2, P[1] = y / 2, P[2] = 0; })};
    HeldSrf B{ssxtree_test_srf(
        1, 1, [](double x, double y, double *P) { P[0] = 1.0005, P[1] = y / 2, P[2] = x / 2; })};
    NUX_XSS_HSPSP hs{};
    NUX_XSS_HEADER hseg{};
    NUX_XSS_SPASPB *sp = nullptr;
    int status = -1;
    explicit SsxNear(double eps)
    {
        NUX_XSS_3D_HEADER x3{};
        x3.srfA = A.s;
        x3.srfB = B.s;
        nux_init_Hspsp_Hsegs(&x3, eps, &hs, &hseg);
        nux_xss_tree_prep(A.s, B.s, 0, eps, &hs.treeA, &hs.treeB, &status);
        // The span pair whose inactive ring distribution would fill.
        sp = nux_xss_find_AB(&hs, hs.treeA->node, hs.treeB->node, nullptr);
    }
    NUX_XSS_INACT *add(double dist, double y, int cornerA)
    {
        NUX_XSS_INACT *p = nux_bld_xss_inact(&sp->inact0);
        const double Va[3] = {1, y, 0}, Vb[3] = {1 + dist, y, 0}, pa[2] = {1, y}, pb[2] = {0, y};
        std::memcpy(p->Va, Va, sizeof Va);
        std::memcpy(p->Vb, Vb, sizeof Vb);
        std::memcpy(p->pVa, pa, sizeof pa);
        std::memcpy(p->pVb, pb, sizeof pb);
        p->dist = dist;
        p->cornerA = cornerA;
        p->edgeA = cornerA == -1 ? 1 : -1;
        p->V_id = static_cast<int>(dist * 1e6);
        return p;
    }
    ~SsxNear()
    {
        nux_db_Hspsp_contents(&hs);
        nux_db_Hsegs_contents(&hseg);
    }
};

TEST_F(SsxTree2, NearPointsAtOpenBoundariesBecomeReferencePoints)
{
    auto run = [] {
        SsxNear n(1e-3);
        ASSERT_EQ(n.status, 0);
        ASSERT_NE(n.hs.treeA->pairs, nullptr);
        n.add(1e-3, 0.0, 1);    // exactly eps: not near
        n.add(5e-4, 0.5, -1);   // no corner on either surface: no candidate
        n.add(6e-4, 1.0, 2);    // a candidate
        n.add(4e-4, 1.0002, 2); // the same place, closer: replaces it
        n.add(9e-4, 0.9999, 2); // the same place, farther: dropped
        nux_xss_near_pts(&n.hseg, &n.hs);
        ASSERT_NE(n.hseg.refpt0, nullptr);
        EXPECT_EQ(n.hseg.refpt0->next, n.hseg.refpt0);
        EXPECT_DOUBLE_EQ(n.hseg.refpt0->dist, 4e-4);
        EXPECT_DOUBLE_EQ(n.hseg.refpt0->Va[1], 1.0002);
        EXPECT_EQ(n.hseg.refpt0->ptype, 0);
    };
    run();
}

TEST_F(SsxTree2, NearPointsLookUpTheSpanPairOfEveryBoundaryLeafPair)
{
    nuxtest::MemCount mem;
    {
        SsxNear n(1e-3);
        ASSERT_EQ(n.status, 0);
        // Drop the fixture's pair: the stage must find its pair by itself.
        nux_db_xss_spal(&n.hs.spa0);
        nux_xss_near_pts(&n.hseg, &n.hs);
        ASSERT_NE(n.hs.spa0, nullptr);
        EXPECT_EQ(n.hs.spa0->nodeA, n.hs.treeA->node);
        ASSERT_NE(n.hs.spa0->spspb0, nullptr);
        EXPECT_EQ(n.hs.spa0->spspb0->nodeB, n.hs.treeB->node);
        EXPECT_EQ(n.hseg.refpt0, nullptr);
        // A candidate put on that pair is seen by the next run of the stage.
        n.sp = n.hs.spa0->spspb0;
        n.add(6e-4, 1.0, 2);
        nux_xss_near_pts(&n.hseg, &n.hs);
        ASSERT_NE(n.hseg.refpt0, nullptr);
        EXPECT_EQ(n.hs.spa0->next, n.hs.spa0);
        EXPECT_EQ(n.hs.spa0->spspb0->next, n.hs.spa0->spspb0);
    }
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxTree2, NearPointsSkipTangentContactsAndPointsOnSegments)
{
    SsxNear n(1e-3);
    ASSERT_EQ(n.status, 0);
    // A point of a point segment lies at the candidate's midpoint.
    NUX_XSSD *x = nux_bld_xssd(nullptr);
    x->V[0] = 1.0003, x->V[1] = 0.25;
    n.hseg.pseg0 = reinterpret_cast<NUX_PSEG*>(nux_bld_xss_ptseg(nullptr, x, x, 0, 0, 0, 0));
    n.add(6e-4, 0.25, 1);
    nux_xss_near_pts(&n.hseg, &n.hs);
    EXPECT_EQ(n.hseg.refpt0, nullptr);
    // Parallel normals: the candidate is a tangent contact.
    NUX_XSS_INACT q{};
    q.dist = 1e-4;
    q.pVa[0] = q.pVa[1] = q.pVb[0] = q.pVb[1] = 0.5;
    q.Va[0] = 5;
    NUX_XSS_HEADER same{};
    same.srfA = same.srfB = n.A.s;
    same.eps = 1e-3;
    nux_xss_near_pt_add(&q, &same);
    EXPECT_EQ(same.refpt0, nullptr);
}

TEST_F(SsxTree2, BoundaryRulesOfInactivePoints)
{
    HeldSrf s(ssxtree_test_srf(2, 2, ssxtree_test_flat));
    SsxTreeHeld t(nux_xss_tree_srf(s.s));
    std::vector<NUX_XSS_TNODE*> l = ssxtree_test_leaves(t.t); // (0,0) (0,1) (1,0) (1,1)
    struct Case {
        int formu, leaf, corner, edge, sing, expect;
    } cases[] = {
        {0, 0, 0, -1, 0, 1}, // corner on the u-min and v-min sides
        {0, 0, 2, -1, 0, 0}, // the inner corner
        {0, 0, -1, 1, 0, 0}, // an inner edge
        {0, 3, -1, 1, 0, 1}, // the u-max side
        {1, 3, -1, 1, 0, 0}, // closed across it
        {1, 3, 1, -1, 0, 0}, // corner: u-max closed, v-min not the side of this span
        {1, 1, 3, -1, 0, 1}, // corner on v-max, which stays open
        {0, 0, -1, 0, 1, 1}, // on a pole edge: its neighbours count
        {1, 0, -1, 0, 1, 0}, {0, 0, -1, -1, 1, 0},
    };
    for (const Case &c : cases) {
        s->formu = c.formu;
        EXPECT_EQ(nux_xss_q_inact_on_bnd(s.s, l[c.leaf]->node, c.corner, c.edge, c.sing, 1), c.expect)
            << c.formu << " " << c.leaf << " " << c.corner << " " << c.edge << " " << c.sing;
        EXPECT_EQ(nux_xss_q_inact_on_bnd(s.s, l[c.leaf]->node, c.corner, c.edge, c.sing, 0), 0);
    }
    s->formu = 0;
    for (NUX_XSS_TNODE *x : l)
        EXPECT_EQ(nux_xss_q_span_on_bnd(s.s, x->node), 1); // every span of 2 x 2 touches a side
    s->formu = s->formv = 1;
    EXPECT_EQ(nux_xss_q_span_on_bnd(s.s, l[0]->node), 0);
    s->formu = s->formv = 0;
}

TEST_F(SsxTree2, FirstMinimumDistanceRecord)
{
    NUX_CSXD_EPS r[3]{};
    for (int k = 0; k < 3; ++k) {
        r[k].next = &r[(k + 1) % 3];
        r[k].prev = &r[(k + 2) % 3];
        r[k].md_C_to_su = r[k].md_C_to_sv = r[k].md_S_to_C = 1;
        r[k].dist = 0.1 * (k + 1);
    }
    r[0].md_C_to_sv = 0;
    r[1].parallel = 1;
    EXPECT_EQ(nux_csxdl_f_md(r, 1.0), &r[2]);
    EXPECT_EQ(nux_csxdl_f_md(r, 0.3), nullptr); // not below
    EXPECT_EQ(nux_csxdl_f_md(nullptr, 1.0), nullptr);
}

} // namespace
