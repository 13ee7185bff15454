// Common-normal seeds: ray iterations onto surfaces and span patches, the
// start guesses over a plane and the slab test for parallel normals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/ssx/nux_ssxcnorm.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

struct SsxCnorm : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// z = 0 over [0, 1]^2 with (u, v) = (x, y), typed as a plane.
NUX_SURFACE *ssxcnorm_test_plane(double z = 0.0)
{
    NUX_SURFACE *s = grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [z](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = z;
    });
    s->stype = 1;
    return s;
}

// A bicubic patch over [0, 1]^2 with x = u, y = v and the four interior
// control points raised to h (and one of them to h + top).
NUX_SURFACE *ssxcnorm_test_bump(double h, double top = 0.0)
{
    return grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [h, top](int i, int j, double *P) {
        P[0] = i / 3.0, P[1] = j / 3.0;
        const bool in = i >= 1 && i <= 2 && j >= 1 && j <= 2;
        P[2] = in ? h + (i == 2 && j == 1 ? top : 0.0) : 0.0;
    });
}

TEST_F(SsxCnorm, SurfaceRayStepsCountAndFailures)
{
    HeldSrf pl(ssxcnorm_test_plane());
    HeldSrf bump(ssxcnorm_test_bump(0.6));
    const double tol = 1e-9;
    struct Case {
        const char *what;
        NUX_SURFACE *s;
        double uv0[2], O[3], D[3];
        int expect; // -3: converges, any step count
        double uv[2];
    } cases[] = {
        // Already on the ray: one more step is still taken.
        {"on the ray", pl.s, {0.3, 0.4}, {0.3, 0.4, 5}, {0, 0, -1}, 2, {0.3, 0.4}},
        // The plane is reached by the first step, confirmed by the next two evaluations.
        {"plane", pl.s, {0.9, 0.9}, {0.3, 0.4, 5}, {0, 0, -1}, 3, {0.3, 0.4}},
        {"oblique", pl.s, {0.5, 0.5}, {0.0, 0.0, 1}, {0.25, 0.5, -1}, 3, {0.25, 0.5}},
        {"parallel", pl.s, {0.5, 0.5}, {0, 0, 1}, {1, 0, 0}, -1, {0.5, 0.5}},
        {"bump", bump.s, {0.5, 0.5}, {0.2, 0.7, 3}, {0, 0, -1}, -3, {0.2, 0.7}},
    };
    for (const Case &c : cases) {
        double uv[2] = {c.uv0[0], c.uv0[1]}, S[3];
        NUX_SRFDAT sd{};
        sd.srf = c.s;
        sd.uv = uv;
        sd.P = S;
        const int r = nux_x_srf_ray_it(&sd, c.O, c.D, tol);
        if (c.expect == -3)
            EXPECT_GT(r, 0) << c.what;
        else
            EXPECT_EQ(r, c.expect) << c.what;
        if (r > 0) {
            EXPECT_NEAR(uv[0], c.uv[0], 1e-8) << c.what;
            EXPECT_NEAR(uv[1], c.uv[1], 1e-8) << c.what;
        }
    }
}

TEST_F(SsxCnorm, RayIsClampedToTheRecordBox)
{
    HeldSrf pl(ssxcnorm_test_plane());
    double uv[2] = {0.2, 0.2};
    nux_mmbox *box = nux_bld_mmbox(2);
    box->min[0] = box->min[1] = 0.0;
    box->max[0] = box->max[1] = 0.5;
    NUX_SRFDAT sd{};
    sd.srf = pl.s;
    sd.uv = uv;
    sd.box = box;
    const double O[3] = {0.8, 0.3, 1}, D[3] = {0, 0, -1};
    // The hit lies outside the box: the iteration stays at its edge and gives up.
    EXPECT_EQ(nux_x_srf_ray_it(&sd, O, D, 1e-9), 0);
    EXPECT_DOUBLE_EQ(uv[0], 0.5);
    EXPECT_NEAR(uv[1], 0.3, 1e-12);
    nux_db_mmbox(&box, 2);
}

TEST_F(SsxCnorm, SpanPatchRayCountsEveryEvaluation)
{
    HeldSrf bump(ssxcnorm_test_bump(0.6));
    double uv[2] = {0.5, 0.5};
    NUX_SRFDAT sd{};
    sd.srf = bump.s;
    sd.uv = uv;
    const double O[3] = {0.35, 0.6, 2}, D[3] = {0, 0, -1};
    const int r = nux_x_spsp_ray_it(&sd, O, D, 1e-9);
    EXPECT_GE(r, 2);
    EXPECT_NEAR(uv[0], 0.35, 1e-8);
    EXPECT_NEAR(uv[1], 0.6, 1e-8);
    const double side[3] = {1, 0, 0};
    EXPECT_EQ(nux_x_spsp_ray_it(&sd, O, side, 1e-9), 0); // parallel
    HeldSrf pl(ssxcnorm_test_plane());
    double on[2] = {0.3, 0.4};
    sd.srf = pl.s;
    sd.uv = on;
    const double O2[3] = {0.3, 0.4, 1};
    EXPECT_EQ(nux_x_spsp_ray_it(&sd, O2, D, 1e-9), 2); // two evaluations on the ray
}

TEST_F(SsxCnorm, StartGuessesOverAPlaneSitUnderExtremeControlPoints)
{
    HeldSrf pl(ssxcnorm_test_plane(-1.0));
    HeldSrf bump(ssxcnorm_test_bump(1.0, 0.5));
    HeldSrf flat(ssxcnorm_test_bump(0.0));
    const int cap = nux_cnor_start_max(pl.s, bump.s);
    EXPECT_EQ(cap, 5);
    std::vector<double> uA(cap), vA(cap), uB(cap), vB(cap);
    int st = -1;
    // Heights over the plane: 1 on the border, 2 inside, 2.5 at (2, 1).
    // Extremes: (2, 1), and (1, 2), whose neighbours are none higher; (1, 1)
    // and (2, 2) lie between the border and the top.
    const int n = nux_cnor_start_uv(pl.s, bump.s, uA.data(), vA.data(), uB.data(), vB.data(), &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(n, 3);
    EXPECT_DOUBLE_EQ(uA[0], 0.5);
    EXPECT_DOUBLE_EQ(vB[0], 0.5);
    bool top = false;
    for (int k = 1; k < n; ++k) {
        // Each guess on the bump lies under its control point, and the plane's below it.
        EXPECT_NEAR(uA[k], uB[k], 1e-8);
        EXPECT_NEAR(vA[k], vB[k], 1e-8);
        top = top || (std::fabs(uB[k] - 2.0 / 3) < 1e-8 && std::fabs(vB[k] - 1.0 / 3) < 1e-8);
    }
    EXPECT_TRUE(top);
    // Roles swapped: the plane's guesses go to B.
    const int m = nux_cnor_start_uv(bump.s, pl.s, uA.data(), vA.data(), uB.data(), vB.data(), &st);
    EXPECT_EQ(m, 3);
    EXPECT_NEAR(uA[1], uB[1], 1e-8);
    // Two free-form patches: the middles only.
    EXPECT_EQ(nux_cnor_start_uv(bump.s, flat.s, uA.data(), vA.data(), uB.data(), vB.data(), &st), 1);
    // A bilinear patch over the plane has no interior control points.
    HeldSrf pl2(ssxcnorm_test_plane(2.0));
    pl2->stype = 0;
    EXPECT_EQ(nux_cnor_start_uv(pl.s, pl2.s, uA.data(), vA.data(), uB.data(), vB.data(), &st), 1);
    EXPECT_EQ(nux_cnor_start_uv(nullptr, pl2.s, uA.data(), vA.data(), uB.data(), vB.data(), &st), 0);
    EXPECT_EQ(st, 1);
}

TEST_F(SsxCnorm, HighDegreePatchGuessesFitTheirArrays)
{
    // Degree 40 by 40: more interior control points than the old fixed arrays held.
    HeldSrf pl(ssxcnorm_test_plane(-1.0));
    const int deg = 40;
    HeldSrf wavy(grid_surface(deg, deg, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i / 40.0, P[1] = j / 40.0, P[2] = ((i + j) % 2) ? 0.01 : 0.0;
    }));
    const int cap = nux_cnor_start_max(pl.s, wavy.s);
    EXPECT_EQ(cap, 39 * 39 + 1);
    std::vector<double> uA(cap), vA(cap), uB(cap), vB(cap);
    int st = 0;
    const int n = nux_cnor_start_uv(pl.s, wavy.s, uA.data(), vA.data(), uB.data(), vB.data(), &st);
    EXPECT_GT(n, 1024);
    EXPECT_LE(n, cap);
}

TEST_F(SsxCnorm, SlabsDecideWhetherNormalsCanBeParallel)
{
    HeldSrf a(ssxcnorm_test_plane(0.0)), b(ssxcnorm_test_plane(1.0));
    HeldSrf wall(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 0.5, P[1] = j, P[2] = i;
    }));
    struct Case {
        NUX_SURFACE *x, *y;
        int expect;
    } cases[] = {{a.s, b.s, 1}, {a.s, wall.s, 0}, {wall.s, wall.s, 1}};
    for (const Case &c : cases) {
        NUX_BIPLY *pa = nullptr, *pb = nullptr;
        int e = 0;
        c.x->node = c.x->node0;
        nux_pdat_srf(c.x, &pa, &e);
        c.y->node = c.y->node0;
        nux_pdat_srf(c.y, &pb, &e);
        int st = -1;
        EXPECT_EQ(nux_xss_q_cnorm(pa, pb, &st), c.expect);
        EXPECT_EQ(st, 0);
        nux_db_biply(&pa);
        nux_db_biply(&pb);
    }
    int st = 0;
    EXPECT_EQ(nux_xss_q_cnorm(nullptr, nullptr, &st), -1);
    EXPECT_NE(st, 0);
}


TEST_F(SsxCnorm, EdgeRingsComeFromTheLeafThatOwnsTheEdge)
{
    // A: z = 0 over [0, 1] x [0, 2] in two v spans; B: the wall x = 0.5 across it.
    HeldSrf A(grid_surface(1, 1, 1, 2, 3, {}, {}, 0, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0; }));
    HeldSrf B(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 0.5, P[1] = 2.0 * j, P[2] = 2.0 * i - 1.0;
    }));
    NUX_XSS_HSPSP hs{};
    hs.srfA = A.s;
    hs.srfB = B.s;
    int st = -1;
    nux_xss_tree_prep(A.s, B.s, 0, 1e-3, &hs.treeA, &hs.treeB, &st);
    ASSERT_EQ(st, 0);
    NUX_XSS_TNODE *a0 = nux_xss_tree_init_leaf(hs.treeA), *a1 = nux_xss_tree_next_leaf(a0);
    NUX_XSS_TNODE *b0 = hs.treeB;
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(a0->pairs, nullptr);
    ASSERT_NE(b0->pairs, nullptr);
    // The edge between the two leaves of A is the first leaf's v-max edge.
    EXPECT_TRUE(a0->own[2]);
    EXPECT_FALSE(a1->own[0]);
    EXPECT_EQ(a1->edge[0], a0->edge[2]);
    auto *ring = static_cast<NUX_CSXD_EPS *>(nux_al_mem(static_cast<int>(sizeof(NUX_CSXD_EPS))));
    std::memset(ring, 0, sizeof *ring);
    ring->next = ring->prev = ring;
    a0->pairs->csx[2] = ring;
    NUX_XSS_SPA spa{};
    NUX_XSS_SPASPB sp{};
    sp.spA = &spa;
    spa.nodeA = a1->node;
    sp.nodeB = b0->node;
    EXPECT_EQ(nux_xss_f_edge_csxdl(&sp, A.s, &hs, 0, a1), ring); // through the neighbour
    EXPECT_EQ(nux_xss_f_edge_csxdl(&sp, A.s, &hs, 2, a0), ring); // its own
    EXPECT_EQ(nux_xss_f_edge_csxdl(&sp, A.s, &hs, 1, a0), nullptr);
    // On B the ring is taken from B's pair with the span of A of the span pair.
    NUX_XSS_TPAIR *with_a1 = nullptr;
    for (NUX_XSS_TPAIR *p = b0->pairs; p; p = p->next)
        if (p->leaf == a1)
            with_a1 = p;
    ASSERT_NE(with_a1, nullptr);
    auto *ringB = static_cast<NUX_CSXD_EPS *>(nux_al_mem(static_cast<int>(sizeof(NUX_CSXD_EPS))));
    std::memset(ringB, 0, sizeof *ringB);
    ringB->next = ringB->prev = ringB;
    with_a1->csx[3] = ringB;
    EXPECT_EQ(nux_xss_f_edge_csxdl(&sp, B.s, &hs, 3, b0), ringB);
    // A span pair whose other span has no pair with the owner: none.
    NUX_XSS_SPASPB lost{};
    lost.spA = &spa;
    lost.nodeB = a0->node; // not a span of B
    EXPECT_EQ(nux_xss_f_edge_csxdl(&lost, A.s, &hs, 2, a0), nullptr);
    // A surface of neither side: none.
    EXPECT_EQ(nux_xss_f_edge_csxdl(&sp, nullptr, &hs, 2, a0), nullptr);
    nux_db_Hspsp_contents(&hs);
}


// A run's trees over a plane and a bump, with the span pair of their leaves.
struct SsxCnormRun {
    NUX_XSS_HSPSP hs{};
    NUX_XSS_SPA spa{};
    NUX_XSS_SPASPB sp{};
    int status = -1;
    SsxCnormRun(NUX_SURFACE *A, NUX_SURFACE *B)
    {
        hs.srfA = A;
        hs.srfB = B;
        nux_xss_tree_prep(A, B, 0, 1e-3, &hs.treeA, &hs.treeB, &status);
        sp.spA = &spa;
        if (!status) {
            spa.nodeA = hs.treeA->node;
            sp.nodeB = hs.treeB->node;
        }
    }
    ~SsxCnormRun() { nux_db_Hspsp_contents(&hs); }
};

TEST_F(SsxCnorm, BumpOverAPlaneHasOneCommonNormalAtItsTop)
{
    HeldSrf pl(ssxcnorm_test_plane(0.3));
    HeldSrf bump(ssxcnorm_test_bump(1.0));
    SsxCnormRun r(pl.s, bump.s);
    ASSERT_EQ(r.status, 0);
    NUX_CNORMD *ring = nullptr;
    int counter = 7, st = -1;
    // Every guess (the middles, and under the equal interior maxima) reaches the top.
    EXPECT_EQ(nux_find_cnorm(&r.hs, &r.sp, &ring, &counter, &st), 1);
    EXPECT_EQ(st, 0);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->next, ring);
    EXPECT_EQ(ring->V_id, 8);
    EXPECT_EQ(counter, 8);
    EXPECT_NEAR(ring->pVb[0], 0.5, 1e-7);
    EXPECT_NEAR(ring->pVb[1], 0.5, 1e-7);
    EXPECT_NEAR(ring->Vb[2], 0.5625, 1e-9); // the bump's top
    EXPECT_NEAR(ring->Va[2], 0.3, 1e-12);
    EXPECT_NEAR(ring->dist, 0.2625, 1e-9);
    EXPECT_EQ(ring->samedir, 1);
    // The same guess again is a duplicate.
    const double mid[2] = {0.5, 0.5};
    NUX_SURFACE *A = nux_Bez_biply(r.hs.treeA->patch), *B = nux_Bez_biply(r.hs.treeB->patch);
    EXPECT_EQ(nux_find_cnorm_guess(A, B, mid, mid, &ring, &counter), 0);
    EXPECT_EQ(counter, 8);
    nux_db_cnorml(&ring);
}

TEST_F(SsxCnorm, CommonNormalRejections)
{
    HeldSrf pl(ssxcnorm_test_plane(0.3));
    HeldSrf wall(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 0.5, P[1] = j, P[2] = i;
    }));
    NUX_CNORMD *ring = nullptr;
    int counter = 0;
    const double mid[2] = {0.5, 0.5};
    // Perpendicular sheets have no common normal.
    EXPECT_EQ(nux_find_cnorm_guess(pl.s, wall.s, mid, mid, &ring, &counter), 0);
    EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(counter, 0);
    // A span pair whose leaves have no patches is refused with a status.
    HeldSrf far(ssxcnorm_test_plane(9.0));
    SsxCnormRun r(pl.s, far.s);
    ASSERT_EQ(r.status, 0);
    int st = 0;
    EXPECT_EQ(nux_find_cnorm(&r.hs, &r.sp, &ring, &counter, &st), 0);
    EXPECT_NE(st, 0);
    EXPECT_EQ(ring, nullptr);
}

TEST_F(SsxCnorm, DuplicatesByParameterBoxesOrBothPoints)
{
    const double P[3] = {0, 0, 0}, Q[3] = {0, 0, 1}, N[3] = {0, 0, 1};
    const double a[2] = {0.2, 0.2}, b[2] = {0.7, 0.7}, c[2] = {0.9, 0.1};
    NUX_CNORMD *ring = nux_bld_cnorm_data_rec(nullptr, 0, 1, P, Q, N, N, a, b, a, b);
    struct Case {
        const char *what;
        double pa[2], pb[2], Va[3], Vb[3];
        int dup;
    } cases[] = {
        {"same A parameters", {0.2, 0.2}, {0.1, 0.9}, {5, 5, 5}, {6, 6, 6}, 1},
        {"same B parameters", {0.9, 0.9}, {0.7, 0.7}, {5, 5, 5}, {6, 6, 6}, 1},
        {"both points close", {0.9, 0.9}, {0.1, 0.9}, {0, 0, 1e-7}, {0, 0, 1}, 1},
        {"one point close", {0.9, 0.9}, {0.1, 0.9}, {0, 0, 0}, {0, 1, 1}, 0},
        {"elsewhere", {0.9, 0.9}, {0.1, 0.9}, {5, 5, 5}, {6, 6, 6}, 0},
    };
    for (const Case &k : cases) {
        NUX_CNORMD *x = nux_bld_cnorm_data_rec(nullptr, 0, 2, k.Va, k.Vb, N, N, k.pa, k.pb, c, c);
        EXPECT_EQ(nux_q_cnorm_dup(x, ring, 1e-6), k.dup) << k.what;
        nux_db_cnorml(&x);
    }
    EXPECT_EQ(nux_q_cnorm_dup(ring, nullptr, 1e-6), 0);
    nux_db_cnorml(&ring);
}

} // namespace
