// Plane crossings of curves given in a surface's parameters: Newton steps
// to the crossing, a start already on the plane, a curve parallel to the
// plane, a crossing beyond an open curve's end and the B-spline's jump to
// its other end.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/intersect/nux_csxpln.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct CsxPln : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// S(u, v) = (10 u, 10 v, u v) over [0, 1]^2: a twisted bilinear patch.
NUX_SURFACE *csxpln_patch()
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 10.0 * i;
        P[1] = 10.0 * j;
        P[2] = i * j;
    });
}

// The parameter-space quadratic from (0.1, 0.2) through (0.5, 0.9) to
// (0.9, 0.6).
NUX_SPLINE *csxpln_pcurve() { return nuxtest::make_spline(2, {0, 0, 1, 1}, {0.1, 0.2, 0.5, 0.9, 0.9, 0.6}, 2, false); }

TEST_F(CsxPln, NewtonReachesTheCrossing)
{
    nuxtest::HeldSrf s(csxpln_patch());
    nuxtest::Curve c(nux_crv_bs(csxpln_pcurve()));
    // The plane x = 5: u(t) = 0.1 + 0.8 t reaches 0.5 at t = 0.5.
    const double P[3] = {5, 0, 0}, N[3] = {1, 0, 0};
    struct Case {
        double t0;
        int max_it;
    } cases[] = {{0.0, 4}, {1.0, 4}, {0.5, 1}};
    for (const Case &k : cases) {
        double t = k.t0, uv[2], pt[3];
        const int it = nux_x_pecrv_pln_it(s.s, c.get(), &t, P, N, uv, pt, NUX_tol_dist);
        EXPECT_GE(it, 1) << k.t0;
        EXPECT_LE(it, k.max_it) << k.t0;
        EXPECT_NEAR(t, 0.5, 1e-6) << k.t0;
        EXPECT_NEAR(uv[0], 0.5, 1e-7);
        EXPECT_NEAR(pt[0], 5.0, NUX_tol_dist);
        // The same through the B-spline.
        double t2 = k.t0, uv2[2], pt2[3];
        EXPECT_GE(nux_x_pebs_pln_it(s.s, c->bs0, &t2, P, N, uv2, pt2, NUX_tol_dist), 1);
        EXPECT_NEAR(t2, 0.5, 1e-6);
    }
    // A slanted plane through the twisted patch: the crossing satisfies the
    // plane at the surface point reached.
    const double P2[3] = {4, 4, 0}, N2[3] = {1, 1, 3};
    double t = 0.2, uv[2], pt[3];
    ASSERT_GT(nux_x_pecrv_pln_it(s.s, c.get(), &t, P2, N2, uv, pt, NUX_tol_dist), 0);
    EXPECT_LT(std::fabs((P2[0] - pt[0]) * N2[0] + (P2[1] - pt[1]) * N2[1] + (P2[2] - pt[2]) * N2[2]),
              NUX_tol_dist);
}

// Newton on g(t) = t^3 - 2t + 2 from t = 0 cycles 0, 1, 0, ... without a
// sign change; the restarts at the 15th (t_hi = 2) and 16th (t_lo = -2)
// iterations bring residuals of both signs, and the bracketed root is the
// real one, t = -1.76929...
TEST_F(CsxPln, CyclingNewtonRestartsAndBrackets)
{
    nuxtest::HeldSrf s(csxpln_patch());
    // u(t) = 0.5 + g(t) / 20 on [-2, 2] as a cubic Bezier, v = 0.5.
    nuxtest::Curve c(nux_crv_bs(nuxtest::make_spline(
        3, {-2, -2, -2, 2, 2, 2}, {0.4, 0.5, 0.4 + 2.0 / 3.0, 0.5, 0.4 + 4.0 / 3.0 - 1.6, 0.5, 0.8, 0.5}, 2, false)));
    const double P[3] = {5, 0, 0}, N[3] = {1, 0, 0};
    double t = 0.0, uv[2], pt[3];
    const int it = nux_x_pecrv_pln_it(s.s, c.get(), &t, P, N, uv, pt, NUX_tol_dist);
    EXPECT_EQ(it, 16);
    EXPECT_NEAR(t, -1.7692923542386314, 1e-6);
    EXPECT_NEAR(pt[0], 5.0, 1e-5);
}

TEST_F(CsxPln, FailuresAndDomainEnds)
{
    nuxtest::HeldSrf s(csxpln_patch());
    nuxtest::Curve c(nux_crv_bs(csxpln_pcurve()));
    // A curve running parallel to the plane x = 3 (u fixed at 0.5): the
    // residual never changes along it, so the iteration fails at once.
    nuxtest::Curve along(nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0.5, 0.1, 0.5, 0.9}, 2, false)));
    const double Px[3] = {3, 0, 0}, Nx[3] = {1, 0, 0};
    double t = 0.3, uv[2] = {-1, -1}, pt[3];
    EXPECT_EQ(nux_x_pecrv_pln_it(s.s, along.get(), &t, Px, Nx, uv, pt, NUX_tol_dist), 0);
    EXPECT_EQ(t, 0.3);
    // The plane x = 9.5 lies beyond the curve's end (u ends at 0.9): the
    // iteration reaches the end, steps out again and gives up there.
    const double P[3] = {9.5, 0, 0}, N[3] = {1, 0, 0};
    t = 0.2;
    EXPECT_EQ(nux_x_pecrv_pln_it(s.s, c.get(), &t, P, N, uv, pt, NUX_tol_dist), 0);
    EXPECT_EQ(t, 1.0);
    EXPECT_NEAR(uv[0], 0.9, 1e-12); // outputs written at the last t
    // The B-spline writes nothing on failure.
    double t2 = 0.2, uv2[2] = {-1, -1}, pt2[3];
    EXPECT_EQ(nux_x_pebs_pln_it(s.s, c->bs0, &t2, P, N, uv2, pt2, NUX_tol_dist), 0);
    EXPECT_EQ(t2, 0.2);
    EXPECT_EQ(uv2[0], -1.0);
}

} // namespace
