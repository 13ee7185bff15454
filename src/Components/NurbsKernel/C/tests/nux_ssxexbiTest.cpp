// Edge crossings of a surface/surface run distributed into span pairs:
// crossing types, transversal crossings on shared and boundary edges,
// tangential ones turned into inactive points, the distance gates and the
// abort hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxExbi : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Bilinear surface with nu x nv spans on [0, nu] x [0, nv] through P(i, j).
NUX_SURFACE *ssxexbi_test_srf(int nu, int nv, const std::function<void(int, int, double *)> &P)
{
    return nuxtest::grid_surface(1, 1, nu, nv, 3, {}, {}, 0, P);
}

// A: z = 0 over [0, 2] x [0, 1] in two spans (u = x, v = y).
NUX_SURFACE *ssxexbi_test_base()
{
    return ssxexbi_test_srf(2, 1, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0; });
}

struct SsxExbiRun {
    NUX_XSS_HSPSP hs{};
    int counter = 0, status = -1;
    SsxExbiRun(NUX_SURFACE *A, NUX_SURFACE *B)
    {
        NUX_XSS_3D_HEADER x3{};
        x3.srfA = A;
        x3.srfB = B;
        nux_init_Hspsp_Hsegs(&x3, 1e-3, &hs, nullptr);
        int st = 0;
        nux_xss_tree_prep(A, B, 0, 1e-3, &hs.treeA, &hs.treeB, &st);
        EXPECT_EQ(st, 0);
    }
    ~SsxExbiRun() { nux_db_Hspsp_contents(&hs); }
    // The pair record of A's leaf whose bispan starts at u with B's only leaf.
    NUX_XSS_TPAIR *pair(double u)
    {
        for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(hs.treeA); l; l = nux_xss_tree_next_leaf(l))
            if (*l->node->u == u)
                return l->pairs;
        return nullptr;
    }
    NUX_XSS_TNODE *leaf(double u)
    {
        for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(hs.treeA); l; l = nux_xss_tree_next_leaf(l))
            if (*l->node->u == u)
                return l;
        return nullptr;
    }
    // A crossing at X on edge e of A's leaf at u, (bu, bv) on B.
    NUX_CSXD_EPS *add(double u, int e, double t, double bu, double bv, const double *X, double dist = 0.0)
    {
        NUX_XSS_TPAIR *p = pair(u);
        EXPECT_NE(p, nullptr);
        auto *c = static_cast<NUX_CSXD_EPS *>(nux_al_mem(static_cast<int>(sizeof(NUX_CSXD_EPS))));
        std::memset(c, 0, sizeof *c);
        c->t = t;
        c->uv[0] = bu;
        c->uv[1] = bv;
        std::memcpy(c->C, X, sizeof c->C);
        std::memcpy(c->S, X, sizeof c->S);
        c->S[2] += dist;
        c->dist = dist;
        c->md_C_to_su = c->md_C_to_sv = c->md_S_to_C = 1;
        if (!p->csx[e]) {
            c->next = c->prev = c;
            p->csx[e] = c;
        } else {
            c->next = p->csx[e];
            c->prev = p->csx[e]->prev;
            c->prev->next = c;
            p->csx[e]->prev = c;
        }
        return c;
    }
    void run() { nux_xss_dstrb_exbi(&hs, &counter, &status); }
    std::vector<NUX_XSSD *> points()
    {
        std::vector<NUX_XSSD *> v;
        for (NUX_XSS_SPA *s : nuxtest::ring_vec(hs.spa0))
            for (NUX_XSS_SPASPB *p : nuxtest::ring_vec(s->spspb0))
                for (NUX_XSSD *x : nuxtest::ring_vec(p->xssd0)) {
                    EXPECT_EQ(x->spsp, p);
                    EXPECT_EQ(x->A.node, s->nodeA);
                    v.push_back(x);
                }
        return v;
    }
    std::vector<NUX_XSS_INACT *> inactive()
    {
        std::vector<NUX_XSS_INACT *> v;
        for (NUX_XSS_SPA *s : nuxtest::ring_vec(hs.spa0))
            for (NUX_XSS_SPASPB *p : nuxtest::ring_vec(s->spspb0))
                for (NUX_XSS_INACT *q : nuxtest::ring_vec(p->inact0))
                    v.push_back(q);
        return v;
    }
};

TEST_F(SsxExbi, CrossingTypesFromKnotFlags)
{
    struct Case {
        int t, u, v, parallel, want;
    };
    const Case cases[] = {{1, 1, 1, 0, 1}, {1, 1, 0, 0, 2}, {1, 0, 1, 0, 2}, {1, 0, 0, 0, 3}, {0, 1, 1, 0, 2},
                          {0, 0, 1, 0, 4}, {0, 1, 0, 0, 4}, {0, 0, 0, 1, 5}, {0, 0, 0, 0, 0}};
    for (const Case &k : cases) {
        NUX_CSXD_EPS c{};
        c.at_t_knot = k.t, c.at_u_knot = k.u, c.at_v_knot = k.v, c.parallel = k.parallel;
        EXPECT_EQ(nux_xss_get_exbi_type(&c, nullptr, nullptr), k.want) << k.t << k.u << k.v << k.parallel;
    }
}

// B: the wall y = 0.5 across both spans of A (u = x / 2, v = (z + 1) / 2).
NUX_SURFACE *ssxexbi_test_wall_y()
{
    return ssxexbi_test_srf(1, 1, [](int i, int j, double *P) { P[0] = 2.0 * i, P[1] = 0.5, P[2] = -1.0 + 2.0 * j; });
}

TEST_F(SsxExbi, CrossingThroughASharedSpanEdgeGoesToBothSpanPairs)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        HeldSrf A(ssxexbi_test_base()), B(ssxexbi_test_wall_y());
        SsxExbiRun r(A.s, B.s);
        const double X[3] = {1, 0.5, 0};
        r.add(0.0, 1, 0.5, 0.5, 0.5, X); // edge u = 1 of the first span
        r.run();
        EXPECT_EQ(r.status, 0);
        const auto pts = r.points();
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[0]->V_id, pts[1]->V_id);
        EXPECT_NE(pts[0]->A.node, pts[1]->A.node);
        // Leaves one bispan, enters the other; an interior edge keeps +-1.
        EXPECT_EQ(pts[0]->s_e_i + pts[1]->s_e_i, 0);
        EXPECT_EQ(std::abs(pts[0]->s_e_i), 1);
        for (const NUX_XSSD *x : pts) {
            EXPECT_NEAR(x->V[0], 1.0, 1e-12);
            EXPECT_NEAR(std::fabs(x->dV[0]), 1.0, 1e-12); // along the line y = 0.5, z = 0
            EXPECT_NEAR(x->A.pV[0], 1.0, 0.0);
            EXPECT_NEAR(x->A.pV[1], 0.5, 0.0);
            EXPECT_NEAR(x->B.pV[0], 0.5, 0.0);
        }
        EXPECT_TRUE(r.inactive().empty());
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxExbi, BoundaryCrossingsAndTheDistanceGate)
{
    // B: the wall x = 0.5 (u = (y + 1) / 2, v = (z + 1) / 2) across A's
    // boundary row y = 0. Crossings 0.2 tol apart are ignored, 0.1 and
    // 0.05 tol apart are taken.
    struct Case {
        double dist;
        size_t points;
    };
    const Case cases[] = {{0.0, 1}, {0.05 * NUX_tol_dist, 1}, {0.1 * NUX_tol_dist, 1}, {0.2 * NUX_tol_dist, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.dist);
        HeldSrf A(ssxexbi_test_base()), B(ssxexbi_test_srf(1, 1, [](int i, int j, double *P) {
            P[0] = 0.5, P[1] = -1.0 + 2.0 * i, P[2] = -1.0 + 2.0 * j;
        }));
        SsxExbiRun r(A.s, B.s);
        const double X[3] = {0.5, 0, 0};
        r.add(0.0, 0, 0.5, 0.5, 0.5, X, k.dist);
        r.run();
        EXPECT_EQ(r.status, 0);
        const auto pts = r.points();
        ASSERT_EQ(pts.size(), k.points);
        if (!pts.empty()) {
            EXPECT_EQ(std::abs(pts[0]->s_e_i), 2);
        }
    }
}

TEST_F(SsxExbi, EdgeInTheOtherTangentPlaneBecomesAnInactivePoint)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        // B: the plane z = y holds A's boundary row y = 0 (u = x / 2, v = (y + 1) / 2).
        HeldSrf A(ssxexbi_test_base()), B(ssxexbi_test_srf(1, 1, [](int i, int j, double *P) {
            P[0] = 2.0 * i, P[1] = -1.0 + 2.0 * j, P[2] = -1.0 + 2.0 * j;
        }));
        SsxExbiRun r(A.s, B.s);
        const double X[3] = {0.5, 0, 0};
        r.add(0.0, 0, 0.5, 0.25, 0.5, X);
        // The same point again, as from another leaf pair: no second set.
        r.add(0.0, 0, 0.5, 0.25, 0.5, X);
        r.run();
        EXPECT_EQ(r.status, 0);
        const auto in = r.inactive();
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0]->type, 5);
        EXPECT_EQ(in[0]->edgeA, 0);
        EXPECT_EQ(in[0]->cornerA, -1);
        EXPECT_EQ(in[0]->singA, 0);
        // The regular pass finds it at the inactive point: no span-pair
        // points, a start/end pair on the undistributed ring instead, on
        // the boundary.
        EXPECT_TRUE(r.points().empty());
        const auto und = nuxtest::ring_vec(r.hs.undist0);
        ASSERT_EQ(und.size(), 2u);
        EXPECT_EQ(und[0]->V_id, in[0]->V_id);
        EXPECT_EQ(und[1]->V_id, in[0]->V_id);
        EXPECT_EQ(und[0]->s_e_i, -2);
        EXPECT_EQ(und[1]->s_e_i, 2);
        EXPECT_EQ(und[0]->spsp, nullptr);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

int ssxexbi_test_abort() { return 1; }

TEST_F(SsxExbi, AbortStopsBeforeAnything)
{
    HeldSrf A(ssxexbi_test_base()), B(ssxexbi_test_wall_y());
    SsxExbiRun r(A.s, B.s);
    const double X[3] = {1, 0.5, 0};
    r.add(0.0, 1, 0.5, 0.5, 0.5, X);
    nux_check_abort_fn keep = nux_check_abort_func;
    nux_check_abort_func = ssxexbi_test_abort;
    r.run();
    nux_check_abort_func = keep;
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.hs.spa0, nullptr);
    EXPECT_EQ(r.counter, 0);
}

} // namespace
