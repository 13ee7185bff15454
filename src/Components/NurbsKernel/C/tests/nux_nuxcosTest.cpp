// Curves on a surface: a curve lying on the surface comes back through its
// own points, an offset curve is pulled onto the surface, a constraint at
// the start replaces the projected start, tiny tolerances work as 1e-3,
// and point lists are interpolated first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxcos.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct NuxcosTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// z = 0.1 (x^2 - y^2) as a biquadratic over [0, 2]^2, exactly.
NUX_SURFACE *nuxcostest_saddle()
{
    return nuxtest::grid_surface(2, 2, 1, 1, 3, {0, 0, 2, 2}, {0, 0, 2, 2}, 0, [](int i, int j, double *P) {
        // x = u, y = v; z = 0.1 (u^2 - v^2) has Bezier ordinates 0, 0, 0.4
        // in each direction.
        const double c[3] = {0.0, 0.0, 0.4};
        P[0] = i;
        P[1] = j;
        P[2] = c[i] - c[j];
    });
}

// A cubic through points of the surface's plane section y = 0.5.
NUX_CURVE *nuxcostest_curve(double lift)
{
    const double z = 0.0;
    NUX_SPLINE *bs = nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2},
                                          {0.2, 0.5, z + lift, 0.6, 0.7, z + lift, 1.0, 0.6, z + lift, 1.4, 0.8,
                                           z + lift, 1.8, 0.5, z + lift},
                                          3, false);
    return nux_crv_bs(bs);
}

double nuxcostest_srf_gap(NUX_SURFACE *srf, NUX_CURVE *c)
{
    double d[2];
    if (nux_domain(c, d) != 0)
        return 1e9;
    double worst = 0.0;
    for (int k = 0; k <= 20; ++k) {
        double P[3], S[3];
        if (nux_eval1_0(d[0] + (d[1] - d[0]) * k / 20.0, c, P) < 0)
            return 1e9;
        // The surface is a graph over (x, y) = (u, v).
        if (nux_eval2_0(P[0], P[1], srf, S) < 0)
            return 1e9;
        worst = std::fmax(worst, std::fabs(P[2] - S[2]));
    }
    return worst;
}

TEST_F(NuxcosTest, CurvesAreFittedOntoTheSurface)
{
    nuxtest::Owned<NUX_SURFACE> srf(nuxcostest_saddle());
    for (double lift : {0.0, 0.3}) {
        nuxtest::Owned<NUX_CURVE> c(nuxcostest_curve(lift));
        // Lift the curve onto the surface for the on-surface case.
        NUX_CURVE *out = nullptr;
        ASSERT_EQ(crv_on_srf_from_crv(srf.get(), c.get(), 0, nullptr, nullptr, nullptr, nullptr, 1e-3, 0.0, &out),
                  0)
            << lift;
        nuxtest::Owned<NUX_CURVE> res(out);
        EXPECT_EQ(res->bs0->m, 3);
        EXPECT_LT(nuxcostest_srf_gap(srf.get(), res.get()), 2e-3) << lift;
    }
}

TEST_F(NuxcosTest, FlatCurveOnAPlaneComesBackThroughItsPoints)
{
    nuxtest::Owned<NUX_SURFACE> plane(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {0, 2}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = 0.0;
    }));
    nuxtest::Owned<NUX_CURVE> c(nuxcostest_curve(0.0));
    NUX_CURVE *out = nullptr;
    ASSERT_EQ(crv_on_srf_from_crv(plane.get(), c.get(), 0, nullptr, nullptr, nullptr, nullptr, 1e-4, 0.0, &out), 0);
    nuxtest::Owned<NUX_CURVE> res(out);
    double d[2], e[2];
    ASSERT_EQ(nux_domain(c.get(), d), 0);
    ASSERT_EQ(nux_domain(res.get(), e), 0);
    for (int k = 0; k <= 10; ++k) {
        double P[3], Q[3];
        ASSERT_GE(nux_eval1_0(d[0] + (d[1] - d[0]) * k / 10.0, c.get(), P), 0);
        // The nearest sample of the result.
        double best = 1e9;
        for (int j = 0; j <= 8000; ++j) {
            ASSERT_GE(nux_eval1_0(e[0] + (e[1] - e[0]) * j / 8000.0, res.get(), Q), 0);
            best = std::fmin(best, std::hypot(P[0] - Q[0], P[1] - Q[1]));
        }
        EXPECT_LT(best, 1e-3) << k;
    }
}

TEST_F(NuxcosTest, StartConstraintAndTinyTolerance)
{
    nuxtest::Owned<NUX_SURFACE> srf(nuxcostest_saddle());
    nuxtest::Owned<NUX_CURVE> c(nuxcostest_curve(0.3));
    double start[3] = {0.2, 0.5, 0.0};
    nux_eval2_0(0.2, 0.5, srf.get(), start);
    start[1] += 0.01;
    double *pts[1] = {start};
    const double par[1] = {0.0};
    const int kinds[1] = {0};
    NUX_CURVE *out = nullptr;
    ASSERT_EQ(crv_on_srf_from_crv(srf.get(), c.get(), 1, pts, nullptr, kinds, par, 1e-3, 0.0, &out), 0);
    nuxtest::Owned<NUX_CURVE> res(out);
    double d[2], P[3];
    ASSERT_EQ(nux_domain(res.get(), d), 0);
    ASSERT_GE(nux_eval1_0(d[0], res.get(), P), 0);
    EXPECT_NEAR(P[1], start[1], 1e-9);
    // A working tolerance of 1e-7 acts as 1e-3: the same fit.
    NUX_CURVE *a = nullptr, *b = nullptr;
    ASSERT_EQ(crv_on_srf_from_crv(srf.get(), c.get(), 0, nullptr, nullptr, nullptr, nullptr, 1e-7, 0.0, &a), 0);
    ASSERT_EQ(crv_on_srf_from_crv(srf.get(), c.get(), 0, nullptr, nullptr, nullptr, nullptr, 1e-3, 0.0, &b), 0);
    nuxtest::Owned<NUX_CURVE> ra(a), rb(b);
    ASSERT_EQ(ra->bs0->n, rb->bs0->n);
    for (NUX_CNODE *x = ra->bs0->node0, *y = rb->bs0->node0; x && y; x = x->next, y = y->next)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(x->Pw[k], y->Pw[k]);
}

TEST_F(NuxcosTest, BadArguments)
{
    nuxtest::Owned<NUX_SURFACE> srf(nuxcostest_saddle());
    nuxtest::Owned<NUX_CURVE> c(nuxcostest_curve(0.0));
    NUX_CURVE *out = nullptr;
    double *none[1] = {nullptr};
    const double par[1] = {0.5};
    EXPECT_EQ(crv_on_srf_from_crv(nullptr, c.get(), 0, nullptr, nullptr, nullptr, nullptr, 1e-3, 0, &out), 1);
    EXPECT_EQ(crv_on_srf_from_crv(srf.get(), c.get(), 1, nullptr, nullptr, nullptr, par, 1e-3, 0, &out), 1);
    EXPECT_EQ(crv_on_srf_from_crv(srf.get(), c.get(), 1, none, nullptr, nullptr, par, 1e-3, 0, &out), 2);
    EXPECT_EQ(crv_on_srf_from_crv(srf.get(), c.get(), 0, nullptr, nullptr, nullptr, nullptr, 1e-3, 0, nullptr), 1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(NuxcosTest, PointListsAreInterpolatedFirst)
{
    nuxtest::Owned<NUX_SURFACE> srf(nuxcostest_saddle());
    NUX_CP_LIST *cpl = nux_bld_cpl(nullptr, nullptr, 0, 3);
    std::vector<std::vector<double>> P;
    for (int i = 0; i < 5; ++i) {
        double x = 0.2 + 0.4 * i, y = 0.5 + 0.1 * std::sin(i), S[3];
        nux_eval2_0(x, y, srf.get(), S);
        P.push_back({S[0], S[1], S[2]});
        nux_cpl_app_pt(cpl, S, 3);
    }
    double *cons[1] = {P[2].data()};
    const int kinds[1] = {0};
    NUX_CURVE *out = nullptr;
    ASSERT_EQ(crv_on_srf_from_pts(srf.get(), cpl, 0, 1, cons, nullptr, kinds, 1e-3, 0.0, &out), 0);
    nuxtest::Owned<NUX_CURVE> res(out);
    EXPECT_LT(nuxcostest_srf_gap(srf.get(), res.get()), 2e-3);
    // A constraint that is none of the list's points is refused.
    double other[3] = {9, 9, 9};
    double *bad[1] = {other};
    EXPECT_EQ(crv_on_srf_from_pts(srf.get(), cpl, 0, 1, bad, nullptr, kinds, 1e-3, 0.0, &out), 1);
    EXPECT_EQ(out, nullptr);
    nux_delete(&cpl);
}

// ---- B-spline projected and fitted over its own parameters ----

// The cubic of nuxcostest_curve as a bare spline, lifted to z = lift.
NUX_SPLINE *nuxcostest_bs(double lift)
{
    return nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2},
                                {0.2, 0.5, lift, 0.6, 0.7, lift, 1.0, 0.6, lift, 1.4, 0.8, lift, 1.8, 0.5, lift}, 3,
                                false);
}

std::vector<double> nuxcostest_knots(NUX_SPLINE *bs)
{
    std::vector<double> k;
    NUX_CNODE *nd = bs->node0;
    for (int i = 1; i < bs->m; ++i)
        nd = nd->prev;
    for (int i = 0; i < bs->n + 2 * bs->m - 1 && nd; ++i, nd = nd->next)
        k.push_back(*nd->t);
    return k;
}

void nuxcostest_free_bs(NUX_SPLINE *bs)
{
    if (bs)
        nux_delete(&bs);
}

// Over a plane the projection of a polynomial curve is that curve, so
// matching the knots fits it exactly and needs no refinement.
TEST_F(NuxcosTest, MatchedKnotsFitThePlaneProjectionExactly)
{
    nuxtest::HeldSrf plane(nuxtest::grid_surface(1, 1, 1, 1, 3, {-1, 3}, {-1, 3}, 0, [](int i, int j, double *P) {
        P[0] = -1 + 4 * i;
        P[1] = -1 + 4 * j;
        P[2] = 0;
    }));
    NUX_SPLINE *bs = nuxcostest_bs(1.0);
    const double down[3] = {0, 0, -7};
    for (int kind : {1, 0}) {
        NUX_SPLINE *fit = nullptr;
        double dev = -1;
        int st = -1;
        nux_bs_project_srf_match_par(plane.s, bs, kind, down, 0.5, 5, &fit, 1, 1, &dev, &st);
        ASSERT_EQ(st, 0) << kind;
        ASSERT_NE(fit, nullptr);
        EXPECT_EQ(fit->n, bs->n);
        EXPECT_EQ(fit->m, bs->m);
        EXPECT_EQ(nuxcostest_knots(fit), nuxcostest_knots(bs));
        EXPECT_LT(dev, 1e-9);
        for (int k = 0; k <= 10; ++k) {
            double P[3], F[3];
            ASSERT_GE(nux_eval1_0(0.2 * k, bs, P), 0);
            ASSERT_GE(nux_eval1_0(0.2 * k, fit, F), 0);
            EXPECT_NEAR(F[0], P[0], 1e-9);
            EXPECT_NEAR(F[1], P[1], 1e-9);
            EXPECT_NEAR(F[2], 0.0, 1e-9);
        }
        nuxcostest_free_bs(fit);
    }
    // A budget below the spline's spans starts from one span of its degree.
    NUX_SPLINE *fit = nullptr;
    double dev = -1;
    int st = -1;
    nux_bs_project_srf_match_par(plane.s, bs, 1, nullptr, 0.0, 1, &fit, 1, 1, &dev, &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->n, 1);
    EXPECT_EQ(fit->m, 3);
    EXPECT_GT(dev, 1e-6); // one cubic cannot follow two cubic spans
    nuxcostest_free_bs(fit);
    nuxcostest_free_bs(bs);
}

// Over the saddle the projection is of higher degree: spans are split
// until the samples lie within the tolerance, or the budget is spent.
TEST_F(NuxcosTest, ProjectionIsRefinedToTheToleranceOrTheBudget)
{
    nuxtest::HeldSrf saddle(nuxcostest_saddle());
    NUX_SPLINE *bs = nuxcostest_bs(1.0);
    const double down[3] = {0, 0, -1};
    struct Case {
        int kind;
        double tol;
        int budget;
    } cases[] = {{0, 1e-6, 40}, {0, 1e-12, 3}};
    for (const Case &c : cases) {
        NUX_SPLINE *fit = nullptr;
        double dev = -1;
        int st = -1;
        nux_bs_project_srf_match_par(saddle.s, bs, c.kind, down, c.tol, c.budget, &fit, 3, 0, &dev, &st);
        ASSERT_EQ(st, 0) << c.kind << " " << c.tol;
        ASSERT_NE(fit, nullptr);
        EXPECT_LE(fit->n, c.budget);
        EXPECT_GT(fit->n, 1);
        if (c.budget == 3) {
            EXPECT_EQ(fit->n, 3);
            EXPECT_GT(dev, c.tol);
        } else {
            EXPECT_LE(dev, c.tol);
        }
        // Between the samples too the fit stays on the surface (a graph
        // over (x, y)) and, along the vertical, over the spline.
        double worst = 0.0;
        for (int k = 0; k <= 64; ++k) {
            const double t = 2.0 * k / 64;
            double P[3], F[3], S[3];
            ASSERT_GE(nux_eval1_0(t, bs, P), 0);
            ASSERT_GE(nux_eval1_0(t, fit, F), 0);
            ASSERT_GE(nux_eval2_0(F[0], F[1], saddle.s, S), 0);
            worst = std::max(worst, std::fabs(S[2] - F[2]));
            if (c.kind == 0 && c.budget > 3) {
                EXPECT_NEAR(F[0], P[0], 1e-4);
                EXPECT_NEAR(F[1], P[1], 1e-4);
            }
        }
        EXPECT_LT(worst, c.budget > 3 ? 1e-4 : 1e-2);
        nuxcostest_free_bs(fit);
    }
    nuxcostest_free_bs(bs);
}

TEST_F(NuxcosTest, ProjectionFailures)
{
    nuxtest::HeldSrf saddle(nuxcostest_saddle());
    NUX_SPLINE *bs = nuxcostest_bs(1.0);
    // A given start reaching beyond the spline's domain.
    NUX_SPLINE *wide = nuxtest::make_spline(1, {-1, 3}, {0, 0, 0, 1, 1, 1}, 3, false);
    const double down[3] = {0, 0, -1}, up[3] = {0, 0, 1};
    struct Case {
        const char *what;
        int kind;
        const double *dir;
        int budget;
        NUX_SPLINE *start;
        int status;
    } cases[] = {
        {"no budget", 1, nullptr, 0, nullptr, 1},
        {"direction missing", 0, nullptr, 4, nullptr, 1},
        {"start beyond the domain", 1, nullptr, 4, wide, 1},
        {"rays miss the surface", 0, up, 4, nullptr, 2},
    };
    for (const Case &c : cases) {
        NUX_SPLINE *fit = c.start;
        double dev = -1;
        int st = -1;
        nux_bs_project_srf_match_par(saddle.s, bs, c.kind, c.dir, 1e-3, c.budget, &fit, 3, 0, &dev, &st);
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(fit, c.start) << c.what; // a start made here is not handed out
        EXPECT_EQ(dev, -1) << c.what;
    }
    // A given start that fits is refined in place.
    NUX_SPLINE *start = nuxtest::make_spline(3, {0, 0, 0, 2, 2, 2}, std::vector<double>(12, 0.0), 3, false);
    NUX_SPLINE *fit = start;
    double dev = -1;
    int st = -1;
    nux_bs_project_srf_match_par(saddle.s, bs, 0, down, 1e-4, 30, &fit, 3, 0, &dev, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(fit, start);
    EXPECT_LE(dev, 1e-4);
    EXPECT_GT(fit->n, 1);
    nuxcostest_free_bs(start);
    nuxcostest_free_bs(wide);
    nuxcostest_free_bs(bs);
}

} // namespace
