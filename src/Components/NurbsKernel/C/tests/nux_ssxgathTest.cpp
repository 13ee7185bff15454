// Edge/patch gathering: when the analytic method serves an edge against a
// patch, the curve type an edge takes, the vertex/edge cache and its keys,
// the gathering passes and, from there, the run through distribution and
// resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxGath : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(SsxGath, AnalyticMethodByPatchTypeAndEdgeDegree)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, box[4] = {0, 0, 1, 1};
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 1};
    int st = 0;
    HeldSrf pln(nux_pln_from_axes_and_box(O, U, V, box)), cyl(nux_srf_cyl(P0, P1, 1, &st));
    HeldSrf free_(nuxtest::grid_surface(2, 2, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0.1 * i * j;
    }));
    struct Case {
        NUX_SURFACE *patch;
        int degree, want;
    };
    const Case cases[] = {{pln.s, 5, 1}, {cyl.s, 2, 1}, {cyl.s, 3, 0}, {free_.s, 1, 0}};
    for (const Case &k : cases) {
        NUX_SPLINE *e = nux_Bez_get(k.degree, 0, 0, 3);
        EXPECT_EQ(nux_q_Bez_biBez_spec(e, k.patch), k.want) << k.degree;
        nux_Bez_ret(&e);
    }
    EXPECT_EQ(nux_q_Bez_biBez_spec(nullptr, pln.s), 0);
}

TEST_F(SsxGath, EdgeCurveTypes)
{
    struct Case {
        int degree, rat, along_u, stype, want;
    };
    const Case cases[] = {
        {1, 0, 1, 0, 1},  // a straight edge stays a line
        {1, 1, 1, 2, 3},  // rational of degree 1 on a cylinder: its type
        {2, 1, 0, 4, 3},  // sphere
        {2, 1, 0, 6, 3},  // revolution, quadratic across u
        {2, 1, 1, 6, 0},  // revolution, along u
        {3, 0, 0, 6, 0},  // revolution, not a conic
        {2, 0, 1, 1, 0},  // plane
    };
    for (const Case &k : cases) {
        NUX_SPLINE *e = nux_Bez_get(k.degree, k.rat, 7, 3);
        nux_Bez_from_biBez_set_type(e, k.along_u, k.stype);
        EXPECT_EQ(e->ctype, k.want) << k.degree << k.rat << k.along_u << k.stype;
        nux_Bez_ret(&e);
    }
}

// ---- Vertex/edge cache ----

TEST_F(SsxGath, KeysFoldSeamsAndPoles)
{
    // 3 x 2 spans over [0, 3] x [0, 2].
    HeldSrf s(nuxtest::grid_surface(1, 1, 3, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0;
    }));
    auto node = [&](int i, int j) { return nuxtest::snode_at(s.s, i, j); };
    double k[2], q[2];
    // Open: corner 1 of span (2, 0) is the vertex (3, 0).
    nux_xss_ve_vtx_key(s.s, node(2, 0), 1, k);
    EXPECT_EQ(k[0], 3.0);
    EXPECT_EQ(k[1], 0.0);
    // Closed in u: the last u knot line is the first.
    s.s->formu = 1;
    nux_xss_ve_vtx_key(s.s, node(2, 1), 2, k);
    nux_xss_ve_vtx_key(s.s, node(0, 1), 3, q);
    EXPECT_EQ(k[0], q[0]);
    EXPECT_EQ(k[1], q[1]);
    EXPECT_EQ(k[0], 0.0);
    double e[2];
    EXPECT_EQ(nux_xss_ve_edge_key(s.s, node(2, 0), 1, e), 1);
    EXPECT_EQ(e[0], 0.0);
    s.s->formu = 0;
    // A collapsed v-max side: every corner on it is one vertex, every
    // degenerate edge on it one edge.
    s.s->polev = 2;
    std::vector<std::pair<double, double>> keys;
    for (int i = 0; i < 3; ++i) {
        nux_xss_ve_vtx_key(s.s, node(i, 1), 3, k);
        keys.emplace_back(k[0], k[1]);
        nux_xss_ve_vtx_key(s.s, node(i, 1), 2, k);
        keys.emplace_back(k[0], k[1]);
    }
    for (const auto &p : keys)
        EXPECT_EQ(p, keys[0]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nux_xss_ve_edge_key(s.s, node(i, 1), 2, e), 0);
        EXPECT_EQ(e[0], 0.0);
        EXPECT_EQ(e[1], 2.0);
    }
    // A collapsed u-min side folds onto the first corner.
    s.s->polev = 0;
    s.s->poleu = 1;
    nux_xss_ve_vtx_key(s.s, node(0, 1), 3, k);
    EXPECT_EQ(k[0], 0.0);
    EXPECT_EQ(k[1], 0.0);
}

TEST_F(SsxGath, CacheRingsAscendAndFindOnlyCreatesNothing)
{
    nuxtest::MemCount mem;
    {
        NUX_XSS_VE ve{};
        const double keys[] = {2.0, 0.5, 3.0, 1.0, 2.5, 0.5};
        for (double k : keys) {
            const double kA[2] = {k, 0}, kB[2] = {0, 0};
            ASSERT_NE(nux_xss_ve_find(&ve, kA, kB, 0), nullptr);
        }
        std::vector<double> got;
        for (NUX_XSS_VE_LVL *r : nuxtest::ring_vec(ve.ua0))
            got.push_back(r->key);
        EXPECT_EQ(got, (std::vector<double>{0.5, 1.0, 2.0, 2.5, 3.0}));
        // The current record and its path are reused; a different B key
        // below the same A keys lands in the same UA/VA.
        const double kA[2] = {2.5, 0}, kB[2] = {1, 7};
        NUX_XSS_VE_VB *vb = nux_xss_ve_find(&ve, kA, kB, 0);
        ASSERT_NE(vb, nullptr);
        EXPECT_EQ(ve.leaf, vb);
        EXPECT_EQ(nux_xss_ve_find(&ve, kA, kB, 1), vb);
        const long before = mem.blocks();
        const double kmiss[2] = {9, 9};
        EXPECT_EQ(nux_xss_ve_find(&ve, kmiss, kB, 1), nullptr);
        EXPECT_EQ(ve.leaf, nullptr);
        EXPECT_EQ(mem.blocks(), before);
        NUX_XSS_VE *p = static_cast<NUX_XSS_VE *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_VE))));
        *p = ve;
        nux_xss_db_ve(&p);
    }
    EXPECT_EQ(mem.blocks(), 0);
}

// A: z = 0 over [0, 2] x [0, 1] in two u spans (u = x, v = y); B: the wall
// y = 0.5 over x in [0, 2], z = 1 - 2v (B's normal crossed with A's runs
// along +x).
struct SsxGathRun {
    HeldSrf A, B;
    NUX_XSS_HSPSP hs{};
    NUX_XSS_HEADER hseg{};
    explicit SsxGathRun(double wall_y = 0.5, double wall_z0 = 1.0)
        : SsxGathRun([=](int i, int j, double *P) { P[0] = 2.0 * i, P[1] = wall_y, P[2] = wall_z0 - 2.0 * j; })
    {
    }
    explicit SsxGathRun(const nuxtest::SrfFill &wall)
    {
        A.s = nuxtest::grid_surface(1, 1, 2, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
            P[0] = i, P[1] = j, P[2] = 0;
        });
        B.s = nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, wall);
        NUX_XSS_3D_HEADER x3{};
        x3.srfA = A.s;
        x3.srfB = B.s;
        x3.ftol = 1e-4;
        nux_init_Hspsp_Hsegs(&x3, 1e-3, &hs, &hseg);
        int st = -1;
        nux_xss_tree_prep(A.s, B.s, 0, 1e-3, &hs.treeA, &hs.treeB, &st);
        EXPECT_EQ(st, 0);
    }
    ~SsxGathRun()
    {
        nux_xss_db_ve(&hs.ve);
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
    }
    // Records of every pair's edge ring of tree side (0 A, 1 B).
    std::vector<NUX_CSXD_EPS *> recs(int side)
    {
        std::vector<NUX_CSXD_EPS *> v;
        for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(side ? hs.treeB : hs.treeA); l; l = nux_xss_tree_next_leaf(l))
            for (NUX_XSS_TPAIR *p = l->pairs; p; p = p->next)
                for (NUX_CSXD_EPS *r : p->csx)
                    for (NUX_CSXD_EPS *x : nuxtest::ring_vec(r))
                        v.push_back(x);
        return v;
    }
};

TEST_F(SsxGath, EdgesOfBothTreesAgainstThePatches)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        SsxGathRun r;
        EXPECT_EQ(nux_xss_tree_n_leaves(r.hs.treeA), 2);
        EXPECT_EQ(nux_xss_tree_n_leaves(r.hs.treeB), 1);
        int st = -1;
        nux_xss_g_exbi_all(&r.hs, 1e-3, &st);
        ASSERT_EQ(st, 0);
        // A's u = 0, 1, 2 edges each cross the wall once (the shared one
        // only from its owner); B's x = 0 and x = 2 edges cross A once.
        std::vector<double> xa, xb;
        for (NUX_CSXD_EPS *x : r.recs(0)) {
            EXPECT_NEAR(x->dist, 0.0, 1e-9);
            EXPECT_NEAR(x->C[1], 0.5, 1e-9);
            xa.push_back(x->C[0]);
        }
        for (NUX_CSXD_EPS *x : r.recs(1)) {
            EXPECT_NEAR(x->C[1], 0.5, 1e-9);
            EXPECT_NEAR(x->C[2], 0.0, 1e-9);
            xb.push_back(x->C[0]);
        }
        std::sort(xa.begin(), xa.end());
        std::sort(xb.begin(), xb.end());
        ASSERT_EQ(xa.size(), 3u);
        EXPECT_NEAR(xa[0], 0.0, 1e-9);
        EXPECT_NEAR(xa[1], 1.0, 1e-9);
        EXPECT_NEAR(xa[2], 2.0, 1e-9);
        ASSERT_EQ(xb.size(), 2u);
        EXPECT_NEAR(xb[0], 0.0, 1e-9);
        EXPECT_NEAR(xb[1], 2.0, 1e-9);
        // From there through distribution and resolution: one segment from
        // x = 0 to x = 2.
        int counter = 0;
        nux_xss_dstrb_exbi(&r.hs, &counter, &st);
        ASSERT_EQ(st, 0);
        nux_xss_db_ve(&r.hs.ve);
        nux_xss_resolve(&r.hs, &r.hseg, 1e-3, &counter, &st);
        ASSERT_EQ(st, 0);
        const auto segs = nuxtest::ring_vec(reinterpret_cast<NUX_XSS_PSEG *>(r.hseg.pseg0));
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_TRUE(nux_q_xss_ptseg_fin(segs[0]));
        EXPECT_NEAR(segs[0]->ssxd0->V[0], 0.0, 1e-9);
        EXPECT_NEAR(segs[0]->ssxd1->V[0], 2.0, 1e-9);
        EXPECT_EQ(segs[0]->ssxd0->s_e_i, -2);
        EXPECT_EQ(segs[0]->ssxd1->s_e_i, 2);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxGath, FirstHitAndAbort)
{
    {
        SsxGathRun r;
        r.hs.ve = static_cast<NUX_XSS_VE *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_VE))));
        *r.hs.ve = NUX_XSS_VE{};
        int found = -1, st = -1;
        double uvA[2] = {-1, -1}, uvB[2] = {-1, -1};
        nux_xss_g_exbi_eA(&r.hs, 1e-3, 1, &found, uvA, uvB, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(found, 1);
        // Where the wall crosses one of A's u edges.
        EXPECT_NEAR(uvA[1], 0.5, 1e-9);
        EXPECT_NEAR(std::fabs(uvA[0] - std::round(uvA[0])), 0.0, 1e-12);
        double P[3], Q[3];
        ASSERT_NE(nux_eval_srf_0(uvA[0], uvA[1], r.A.s, P), 0);
        ASSERT_NE(nux_eval_srf_0(uvB[0], uvB[1], r.B.s, Q), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(P[k], Q[k], 1e-9);
    }
    {
        // The wall stands clear above A: found stays 0 after the pass.
        SsxGathRun r(0.5, 2.5);
        r.hs.ve = static_cast<NUX_XSS_VE *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_VE))));
        *r.hs.ve = NUX_XSS_VE{};
        int found = -1, st = -1;
        double uvA[2], uvB[2];
        nux_xss_g_exbi_eA(&r.hs, 1e-3, 1, &found, uvA, uvB, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(found, 0);
    }
    {
        SsxGathRun r;
        nux_check_abort_fn keep = nux_check_abort_func;
        nux_check_abort_func = [] { return 1; };
        int st = 0;
        nux_xss_g_exbi_all(&r.hs, 1e-3, &st);
        nux_check_abort_func = keep;
        EXPECT_EQ(st, -1);
        EXPECT_TRUE(r.recs(0).empty());
        EXPECT_TRUE(r.recs(1).empty());
    }
}

TEST_F(SsxGath, SubResultsAreComputedOnce)
{
    nuxtest::MemCount mem;
    {
        SsxGathRun r;
        r.hs.ve = static_cast<NUX_XSS_VE *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_VE))));
        *r.hs.ve = NUX_XSS_VE{};
        NUX_XSS_TNODE *a0 = nux_xss_tree_init_leaf(r.hs.treeA), *a1 = nux_xss_tree_next_leaf(a0);
        NUX_XSS_TNODE *b = nux_xss_tree_init_leaf(r.hs.treeB);
        ASSERT_TRUE(a0 && a1 && b);
        int st = 0;
        // A's corner 0 (0, 0, 0) is off the wall: a negative answer makes
        // no record.
        EXPECT_EQ(nux_xss_ve_vaonsb(&r.hs, a0, 0, b, 1e-3, &st), nullptr);
        EXPECT_EQ(r.hs.ve->ua0, nullptr);
        // The wall's bottom edge at z = 1 and A's edge 0 (y = 0) cross
        // nowhere: not cached, asked again it is computed again.
        EXPECT_EQ(nux_xss_ve_eaxeb(&r.hs, a0, 0, b, 0, 1e-3, &st), nullptr);
        EXPECT_EQ(r.hs.ve->ua0, nullptr);
        // A's u = 0 edge (edge 3 of a0) and B's u = 0 edge (edge 3): one
        // crossing at (0, 0.5, 0), cached and handed out again.
        NUX_CCXD_EPS *x = nux_xss_ve_eaxeb(&r.hs, a0, 3, b, 3, 1e-3, &st);
        ASSERT_EQ(st, 0);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(nux_xss_ve_eaxeb(&r.hs, a0, 3, b, 3, 1e-3, &st), x);
        const double s = x->s, t = x->t;
        // The B pass takes it over, B first.
        NUX_CCXD_EPS *y = nux_xss_ve_ebxea(&r.hs, b, 3, a0, 3);
        ASSERT_EQ(y, x);
        EXPECT_EQ(y->s, t);
        EXPECT_EQ(y->t, s);
        EXPECT_EQ(nux_xss_ve_ebxea(&r.hs, b, 3, a0, 3), y);
        nux_xss_db_ve(&r.hs.ve);
    }
    {
        // A diagonal wall through A's corner (1, 0, 0), shared by both of
        // A's leaves: one record, handed to both.
        SsxGathRun r([](int i, int j, double *P) { P[0] = 0.5 + i, P[1] = -0.5 + i, P[2] = 1.0 - 2.0 * j; });
        r.hs.ve = static_cast<NUX_XSS_VE *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_VE))));
        *r.hs.ve = NUX_XSS_VE{};
        NUX_XSS_TNODE *a0 = nux_xss_tree_init_leaf(r.hs.treeA), *a1 = nux_xss_tree_next_leaf(a0);
        NUX_XSS_TNODE *b = nux_xss_tree_init_leaf(r.hs.treeB);
        int st = 0;
        NUX_XSS_PONSRF *c0 = nux_xss_ve_vaonsb(&r.hs, a0, 1, b, 1e-3, &st);
        ASSERT_NE(c0, nullptr);
        EXPECT_EQ(nux_xss_ve_vaonsb(&r.hs, a1, 0, b, 1e-3, &st), c0);
        EXPECT_NEAR(c0->P[0], 1.0, 1e-9);
        EXPECT_NEAR(c0->P[1], 0.0, 1e-9);
        nux_xss_db_ve(&r.hs.ve);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

} // namespace
