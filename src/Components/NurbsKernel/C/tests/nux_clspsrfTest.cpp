// Closest point of a surface in a parameter box (the sample, the ray
// search, the iteration and its grid start), the subdivision tree and the
// tree search; distances beside OpenCASCADE's projector where it is linked.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_clspsrf.h"
#include "NurbsKernel/C/queries/nux_stree.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

struct ClspSrf : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// z = 0 plane over [0, nu] x [0, nv], degree 1.
NUX_SURFACE *plane(int nu, int nv)
{
    return nuxtest::grid_surface(1, 1, nu, nv, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    });
}

// A bicubic dome over [0, n]^2 with random heights.
NUX_SURFACE *bumpy(int n, uint64_t seed, bool rational)
{
    nuxtest::Rng r(seed);
    return nuxtest::grid_surface(3, 3, n, n, 3, {}, {}, rational ? 1 : 0, [&](int i, int j, double *P) {
        P[0] = i + r.uniform(-0.2, 0.2);
        P[1] = j + r.uniform(-0.2, 0.2);
        P[2] = r.uniform(-1.0, 1.0);
        if (rational)
            P[3] = r.uniform(0.5, 2.0);
    });
}

double dist_at(NUX_SURFACE *s, const double *uv, const double *Q)
{
    double P[3];
    nux_eval2_0(uv[0], uv[1], s, P);
    return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) +
                     (P[2] - Q[2]) * (P[2] - Q[2]));
}

TEST_F(ClspSrf, RayResults)
{
    nuxtest::HeldSrf s(plane(2, 2));
    const double box[4] = {0, 0, 2, 2};
    as_clsp_srf_pt S;
    struct Case {
        double u, v, du, dv;
        double Q[3];
        int result;
        double u_end, v_end;
    } cases[] = {
        {0.5, 0.5, 1, 0, {0.5, 0.5, 0.0}, 3, 0.5, 0.5},    // starts on Q
        {0.5, 0.5, 1, 0, {1.25, 0.5, 1.0}, 1, 1.25, 0.5},  // interior minimum
        {0.5, 0.5, 1, 0, {5.0, 0.5, 1.0}, 2, 2.0, 0.5},    // falls to the side
        {2.0, 0.5, 1, 0, {5.0, 0.5, 1.0}, 2, 2.0, 0.5},    // starts on that side
        {0.5, 0.5, -1, 0, {1.25, 0.5, 1.0}, -1, 0.5, 0.5}, // ascends
        {0.5, 0.5, 1, 1, {1.5, 1.5, 0.0}, 3, 1.5, 1.5},    // oblique, hits Q
    };
    for (const Case &c : cases) {
        double u = c.u, v = c.v, dir[2] = {c.du, c.dv};
        ASSERT_GE(as_clsp_eval_1(u, v, c.Q, s.s, &S), 0);
        EXPECT_EQ(as_clsp_pspace_ray(&u, &v, dir, c.Q, s.s, box, 0.3, &S), c.result) << c.Q[0];
        EXPECT_NEAR(u, c.u_end, 1e-7) << c.Q[0];
        EXPECT_NEAR(v, c.v_end, 1e-7) << c.Q[0];
        // The sample describes (u, v).
        as_clsp_srf_pt T;
        as_clsp_eval_1(u, v, c.Q, s.s, &T);
        EXPECT_NEAR(T.d2, S.d2, 1e-12);
    }
    // A component below machsqrt becomes an exact zero in the caller's array.
    const double Q[3] = {1.25, 0.5, 1.0};
    double u = 0.5, v = 0.5, dir[2] = {1.0, 1e-12};
    as_clsp_eval_1(u, v, Q, s.s, &S);
    EXPECT_EQ(as_clsp_pspace_ray(&u, &v, dir, Q, s.s, box, 0.3, &S), 1);
    EXPECT_EQ(dir[1], 0.0);
    EXPECT_EQ(v, 0.5);
}

TEST_F(ClspSrf, BoxIterationAndGrid)
{
    nuxtest::HeldSrf s(bumpy(3, 11, false));
    const double box[4] = {0, 0, 3, 3};
    // A point on the surface: found with distance about 0.
    double P[3];
    nux_eval2_0(1.3, 2.2, s.s, P);
    double u = 0, v = 0, d = -1;
    EXPECT_EQ(as_clsp_bisp(s.s, box, P, 3, 3, &u, &v, &d), 1);
    EXPECT_LT(d, 1e-7);
    const double uv[2] = {u, v};
    EXPECT_LT(dist_at(s.s, uv, P), 1e-7);

    // The nearest point outside a smaller box: the search ends on its side
    // and still converges.
    const double small[4] = {0, 0, 1, 1};
    u = 0.5;
    v = 0.5;
    EXPECT_EQ(as_clsp_bisp_it(s.s, small, P, &u, &v, -1, &d), 1);
    EXPECT_TRUE(std::fabs(u - 1.0) < 1e-7 || std::fabs(v - 1.0) < 1e-7) << u << " " << v;
    // No sample of the small box is nearer than its answer.
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double w[2] = {i / 20.0, j / 20.0};
            EXPECT_GE(dist_at(s.s, w, P), d - 1e-9);
        }

    // A corner whose gradient points out on both sides: converged at once.
    const double Qc[3] = {-5.0, -5.0, 0.0};
    nuxtest::HeldSrf pl(plane(2, 2));
    u = 0.0;
    v = 0.0;
    EXPECT_EQ(as_clsp_bisp_it(pl.s, box, Qc, &u, &v, 2, &d), 1);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_NEAR(d, std::sqrt(50.0), 1e-12);
}

TEST_F(ClspSrf, TreeSplitsOneByThreeIntoTwoChildren)
{
    nuxtest::HeldSrf s(nuxtest::grid_surface(2, 2, 1, 3, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.1 * i * j;
    }));
    as_st *tree = nullptr;
    const double Q[3] = {0.5, 1.0, 0.3};
    double bound = 0.0;
    as_st_init(&tree, s.s, Q, &bound, 0, 0);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nu, 1);
    EXPECT_EQ(tree->nv, 3);
    ASSERT_NE(tree->child[0], nullptr);
    ASSERT_NE(tree->child[3], nullptr);
    EXPECT_EQ(tree->child[1], nullptr);
    EXPECT_EQ(tree->child[2], nullptr);
    EXPECT_EQ(tree->child[0]->nu, 1);
    EXPECT_EQ(tree->child[0]->nv, 2);
    EXPECT_EQ(tree->child[3]->nv, 1);
    EXPECT_EQ(tree->child[3]->kind, AS_ST_LEAF);
    // The leaf's parameter box is its bispan.
    EXPECT_EQ(tree->child[3]->pbox[1], 2.0);
    EXPECT_EQ(tree->child[3]->pbox[3], 3.0);
    EXPECT_EQ(as_db_st(&tree), 0);
    EXPECT_EQ(tree, nullptr);
}

TEST_F(ClspSrf, TreeLeavesAndBounds)
{
    // One bispan: the root is a leaf, marked unless the given bound prunes it.
    nuxtest::HeldSrf one(plane(1, 1));
    const double Q[3] = {0.5, 0.5, 2.0};
    as_st *tree = nullptr;
    double bound = 0.0;
    as_st_init(&tree, one.s, Q, &bound, 0, 0);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->kind, AS_ST_LEAF);
    EXPECT_EQ(tree->mark, 2);
    EXPECT_EQ(tree->lower, 2.0);
    bound = 1.9;
    as_st_init(&tree, one.s, Q, &bound, 1, 1);
    EXPECT_EQ(tree->mark, -1);
    as_db_st(&tree);

    // A full-multiplicity interior knot counts as one span boundary.
    nuxtest::HeldSrf rep(nuxtest::grid_surface(2, 1, 3, 1, 3, {0, 0, 1, 1, 2, 2}, {}, 0, [](int i, int j, double *P) {
        P[0] = 0.5 * i;
        P[1] = j;
        P[2] = 0.0;
    }));
    bound = 0.0;
    as_st_init(&tree, rep.s, Q, &bound, 0, 0);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nu, 2);
    EXPECT_EQ(tree->nv, 1);
    as_db_st(&tree);
}

TEST_F(ClspSrf, TiesGoToTheLowerChildSlot)
{
    // Q above the common edge of two mirror-image patches.
    nuxtest::HeldSrf s(plane(2, 1));
    const double Q[3] = {1.0, 0.5, 1.0};
    as_st *tree = nullptr;
    double best = 0.0, uv[2] = {-1, -1};
    EXPECT_EQ(as_clsp_srf_tree(s.s, Q, &best, &tree, 0, 0, uv), 1);
    EXPECT_EQ(best, 1.0);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->child[1]->upper, std::sqrt(2.25)); // as child 0 had before its search
    EXPECT_EQ(tree->child[0]->mark, 3);
    EXPECT_EQ(tree->child[1]->mark, -1);
    EXPECT_EQ(uv[0], 1.0);
    as_db_st(&tree);
}

TEST_F(ClspSrf, ReusedTreeAnswersAsAFreshOne)
{
    nuxtest::HeldSrf s(bumpy(6, 5, true));
    as_st *kept = nullptr;
    nuxtest::Rng r(3);
    for (int k = 0; k < 1000; ++k) {
        const double Q[3] = {r.uniform(-1, 7), r.uniform(-1, 7), r.uniform(-2, 2)};
        double d1 = 0, d2 = 0, uv1[2] = {0, 0}, uv2[2] = {0, 0};
        const int r1 = as_clsp_srf(s.s, Q, 0, uv1, 0, &d1);
        const int r2 = as_clsp_srf_tree(s.s, Q, &d2, &kept, 0, 1, uv2);
        ASSERT_EQ(r1, r2) << k;
        ASSERT_EQ(d1, d2) << k;
        ASSERT_EQ(uv1[0], uv2[0]) << k;
        ASSERT_EQ(uv1[1], uv2[1]) << k;
    }
    as_db_st(&kept);
}

TEST_F(ClspSrf, WholeSurfaceSearchFindsTheNearestSample)
{
    nuxtest::HeldSrf s(bumpy(4, 9, false));
    nuxtest::Rng r(21);
    for (int k = 0; k < 40; ++k) {
        const double Q[3] = {r.uniform(-1, 5), r.uniform(-1, 5), r.uniform(-3, 3)};
        double d = 0, uv[2];
        ASSERT_EQ(as_clsp_srf(s.s, Q, 0, uv, 0, &d), 1) << k;
        EXPECT_NEAR(dist_at(s.s, uv, Q), d, 1e-12);
        // No point of a dense sampling lies nearer.
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 40; ++j) {
                const double w[2] = {i / 10.0, j / 10.0};
                ASSERT_GE(dist_at(s.s, w, Q), d - 1e-9) << k;
            }
        // From a start point: the iteration alone, uv written back.
        double uvs[2] = {uv[0], uv[1]}, ds = 0;
        EXPECT_EQ(as_clsp_srf(s.s, Q, 1, uvs, 0, &ds), 1);
        EXPECT_NEAR(ds, d, 1e-9);
    }
    // A caller's bound below every patch: nothing found, uv untouched.
    const double Q[3] = {2, 2, 10};
    double d = 1e-3, uv[2] = {-7, -7};
    EXPECT_EQ(as_clsp_srf(s.s, Q, 0, uv, 1, &d), 0);
    EXPECT_EQ(uv[0], -7.0);
}

TEST_F(ClspSrf, ZigZagStopsAfterFortySteps)
{
    // A narrow curved valley where Newton fails over to descent steps that
    // zig-zag: 40 steps are not enough, dist stays unwritten, and a second
    // call from where it stopped goes on to converge.
    nuxtest::Rng r(44);
    nuxtest::HeldSrf s(nuxtest::grid_surface(3, 3, 3, 3, 3, {}, {}, 0, [&](int i, int j, double *P) {
        P[0] = i + r.uniform(-2, 2);
        P[1] = j + r.uniform(-2, 2);
        P[2] = r.uniform(-3.0, 3.0);
    }));
    const double box[4] = {0, 0, 3, 3};
    double Q[3], u = 0, v = 0;
    for (int k = 0; k <= 128; ++k) {
        for (double &q : Q)
            q = 0.0;
        Q[0] = r.uniform(-3, 6);
        Q[1] = r.uniform(-3, 6);
        Q[2] = r.uniform(-5, 5);
        u = r.uniform(0, 3);
        v = r.uniform(0, 3);
    }
    const double start[2] = {u, v};
    const double d_start = dist_at(s.s, start, Q);
    double d = -7.0;
    ASSERT_EQ(as_clsp_bisp_it(s.s, box, Q, &u, &v, -1, &d), 0);
    EXPECT_EQ(d, -7.0);
    const double stop[2] = {u, v};
    EXPECT_LT(dist_at(s.s, stop, Q), d_start);
    EXPECT_EQ(as_clsp_bisp_it(s.s, box, Q, &u, &v, -1, &d), 1);
    EXPECT_LT(d, dist_at(s.s, stop, Q));
}

#ifdef KR_HAVE_OCCT_ALGO
Handle(Geom_BSplineSurface) to_occt(NUX_SURFACE *s, int deg, int n, bool rational)
{
    const int c = n + deg;
    TColgp_Array2OfPnt poles(1, c, 1, c);
    TColStd_Array2OfReal weights(1, c, 1, c);
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < c; ++i) {
            const double *p = nuxtest::snode_at(s, i, j)->Pw;
            poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
            weights.SetValue(i + 1, j + 1, rational ? p[3] : 1.0);
        }
    TColStd_Array1OfReal k(1, n + 1);
    TColStd_Array1OfInteger m(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        k.SetValue(i + 1, i);
        m.SetValue(i + 1, (i == 0 || i == n) ? deg + 1 : 1);
    }
    if (rational)
        return new Geom_BSplineSurface(poles, weights, k, k, m, m, deg, deg);
    return new Geom_BSplineSurface(poles, k, k, m, m, deg, deg);
}

TEST_F(ClspSrf, DistancesAgreeWithOpenCascade)
{
    for (bool rational : {false, true}) {
        const int n = 4;
        nuxtest::HeldSrf s(bumpy(n, rational ? 17 : 13, rational));
        Handle(Geom_BSplineSurface) occ = to_occt(s.s, 3, n, rational);
        // The same surface: points agree before distances are compared.
        for (double t : {0.3, 1.7, 3.9}) {
            double P[3];
            nux_eval2_0(t, 4.0 - t, s.s, P);
            const gp_Pnt O = occ->Value(t, 4.0 - t);
            ASSERT_NEAR(P[0], O.X(), 1e-12);
            ASSERT_NEAR(P[2], O.Z(), 1e-12);
        }
        GeomAPI_ProjectPointOnSurf proj;
        nuxtest::Rng r(rational ? 77 : 78);
        as_st *tree = nullptr;
        for (int k = 0; k < 300; ++k) {
            const double Q[3] = {r.uniform(-1, 5), r.uniform(-1, 5), r.uniform(-2, 2)};
            proj.Init(gp_Pnt(Q[0], Q[1], Q[2]), occ);
            ASSERT_GT(proj.NbPoints(), 0);
            double d = 0, uv[2];
            ASSERT_EQ(as_clsp_srf_tree(s.s, Q, &d, &tree, 0, 1, uv), 1);
            // The projector reports only interior feet; ours may lie on the
            // boundary, so it can only be nearer.
            EXPECT_LE(d, proj.LowerDistance() + 1e-9) << k;
            const bool inside = uv[0] > 1e-6 && uv[0] < n - 1e-6 && uv[1] > 1e-6 && uv[1] < n - 1e-6;
            if (inside) {
                EXPECT_NEAR(d, proj.LowerDistance(), 1e-9) << k;
            }
        }
        as_db_st(&tree);
    }
}
#endif

} // namespace
