// Bicubic blends between two surfaces along rails on them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfblend.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;
using nuxtest::Spline;

namespace {

// Plane patch origin + u U + v V on [a, b]^2.
NUX_SURFACE *srfblend_plane(const double *O, const double *U, const double *V, double a, double b)
{
    // Degree 1 with one span each way gives just four corner points, and the knots a and b are the
    // same numbers as the plane coordinates. So parameter (s, t) evaluates to O + s U + t V, and a
    // rail's parameter image can be written down straight from its 3D points.
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {a, b}, {a, b}, 0, [&](int i, int j, double *P) {
        const double s = i ? b : a, t = j ? b : a;
        for (int k = 0; k < 3; ++k)
            P[k] = O[k] + s * U[k] + t * V[k];
    });
}

// Degree-1 spline with n spans on [0, 1] from f(t) (dim values).
NUX_SPLINE *srfblend_poly(int n, int dim, const std::function<void(double, double *)> &f)
{
    // The callback is asked for one coordinate at a time, so f fills a whole point and one value
    // of it is returned. P holds three values, which limits dim to 3. With n = 4, f is sampled at
    // 0, 0.25, 0.5, 0.75 and 1.
    return nuxtest::clamped(1, n, dim, 0.0, 1.0, [&](int i, int c) {
        double P[3];
        f((double)i / n, P);
        return P[c];
    });
}

} // namespace

class NuxSrfBlend : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfBlend, PlanesAtARightAngleAreLeftTangentially)
{
    // The floor maps (u, v) to (u, v, 0) and the wall maps (u, v) to (1, v, u); they meet in the
    // line x = 1, z = 0.
    const double O1[3] = {0, 0, 0}, U1[3] = {1, 0, 0}, V1[3] = {0, 1, 0};
    const double O2[3] = {1, 0, 0}, U2[3] = {0, 0, 1}, V2[3] = {0, 1, 0};
    HeldSrf floor(srfblend_plane(O1, U1, V1, 0, 1)), wall(srfblend_plane(O2, U2, V2, 0, 1));
    for (int spans : {1, 2, 3}) {
        // P and Q are the rails in space, R and S the same rails in the parameters of floor and
        // wall, and the pairs must agree. R gives (0.5, t), which the floor maps to (0.5, t, 0) =
        // P; S gives (0.5, t), which the wall maps to (1, t, 0.5) = Q.
        Spline P(srfblend_poly(spans, 3, [](double t, double *X) { X[0] = 0.5, X[1] = t, X[2] = 0; }));
        Spline Q(srfblend_poly(spans, 3, [](double t, double *X) { X[0] = 1, X[1] = t, X[2] = 0.5; }));
        Spline R(srfblend_poly(spans, 2, [](double t, double *X) { X[0] = 0.5, X[1] = t; }));
        Spline S(srfblend_poly(spans, 2, [](double t, double *X) { X[0] = 0.5, X[1] = t; }));
        HeldSrf b(nux_srf_blend(floor.s, wall.s, P.get(), Q.get(), R.get(), S.get()));
        ASSERT_NE(b.s, nullptr) << spans;
        // The blend is expected bicubic with two spans across, however many spans the rails have.
        EXPECT_EQ(b->mu, 3);
        EXPECT_EQ(b->mv, 3);
        EXPECT_EQ(b->nu, 2);
        double d[4];
        nuxtest::srf_domain(b.s, d);
        EXPECT_EQ(d[0], 0.0);
        EXPECT_GT(d[2], 0.5);
        for (double v : {0.0, 0.3, 1.0}) {
            double A[3], Au[3], Av[3], B[3], Bu[3], Bv[3];
            ASSERT_GE(nux_eval2_1(d[0], v, b.s, A, Au, Av), 0);
            ASSERT_GE(nux_eval2_1(d[2], v, b.s, B, Bu, Bv), 0);
            EXPECT_NEAR(A[0], 0.5, 1e-12);
            EXPECT_NEAR(A[1], v, 1e-12);
            EXPECT_NEAR(A[2], 0, 1e-12);
            EXPECT_NEAR(B[0], 1, 1e-12);
            EXPECT_NEAR(B[2], 0.5, 1e-12);
            // At the first rail the u partial must lie in the floor, so without z, and head for
            // the wall. At the second it must lie in the wall, so without x, and point upwards.
            EXPECT_GT(Au[0], 0);
            EXPECT_NEAR(Au[2], 0, 1e-12);
            EXPECT_NEAR(Bu[0], 0, 1e-12);
            EXPECT_GT(Bu[2], 0);
        }
    }
}

TEST_F(NuxSrfBlend, ParallelFacingPlanesGiveStraightSections)
{
    const double O1[3] = {0, 0, 0}, O2[3] = {0, 0, 1}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    // The patches reach from -2 to 2 because the rails run through negative parameters; cos and
    // sin keep them within -1 and 1.
    HeldSrf lo(srfblend_plane(O1, U, V, -2, 2)), hi(srfblend_plane(O2, U, V, -2, 2));
    // Both planes have unit axes through x = y = 0, so x, y equal u, v. One path can therefore
    // serve as parameter rail and as the first two coordinates of the 3D rails, which add their
    // own z.
    auto path = [](double t, double *X) { X[0] = std::cos(3 * t), X[1] = std::sin(2 * t); };
    Spline R(srfblend_poly(4, 2, path)), S(srfblend_poly(4, 2, path));
    Spline P(srfblend_poly(4, 3, [&](double t, double *X) { path(t, X), X[2] = 0; }));
    Spline Q(srfblend_poly(4, 3, [&](double t, double *X) { path(t, X), X[2] = 1; }));
    HeldSrf b(nux_srf_blend(lo.s, hi.s, P.get(), Q.get(), R.get(), S.get()));
    ASSERT_NE(b.s, nullptr);
    double d[4];
    nuxtest::srf_domain(b.s, d);
    for (double v : {0.0, 0.25, 0.6, 1.0}) {
        double B[3];
        nux_eval2_0(d[0], v, b.s, B);
        // Q lies straight above P and both tangent planes are horizontal, so a section has no
        // reason to leave the vertical: x and y must stay at their start values at each sampled
        // fraction.
        for (double f : {0.2, 0.5, 0.9}) {
            double X[3];
            nux_eval2_0(d[0] + f * (d[2] - d[0]), v, b.s, X);
            EXPECT_NEAR(X[0], B[0], 1e-12);
            EXPECT_NEAR(X[1], B[1], 1e-12);
        }
    }
}

TEST_F(NuxSrfBlend, ClosedRailsGiveAPeriodicBlend)
{
    const double O1[3] = {0, 0, 0}, O2[3] = {0, 0, 1}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    HeldSrf lo(srfblend_plane(O1, U, V, -2, 2)), hi(srfblend_plane(O2, U, V, -2, 2));
    double N[3] = {0, 0, 1};
    const double C2[2] = {0, 0}, C0[3] = {0, 0, 0}, C1[3] = {0, 0, 1};
    int e = 0;
    // Each plane maps (u, v) to (u, v, z), so the unit circle about the origin in 2D is the
    // parameter image of both 3D circles, at z = 0 and z = 1.
    Spline R(nux_bs_cir_CrN(C2, 1.0, N, 2, &e)), S(nux_bs_cir_CrN(C2, 1.0, N, 2, &e));
    Spline P(nux_bs_cir_CrN(C0, 1.0, N, 3, &e)), Q(nux_bs_cir_CrN(C1, 1.0, N, 3, &e));
    HeldSrf b(nux_srf_blend(lo.s, hi.s, P.get(), Q.get(), R.get(), S.get()));
    ASSERT_NE(b.s, nullptr);
    EXPECT_EQ(b->formv, 2);
    double d[4];
    nuxtest::srf_domain(b.s, d);
    // The two v ends must agree in position and in v partial, which is what makes the seam smooth.
    // Height must also grow evenly with u, z = 0.5 at the middle, while the radius stays 1.
    for (double f : {0.0, 0.5, 1.0}) {
        const double u = d[0] + f * (d[2] - d[0]);
        double A[3], Au[3], Av[3], B[3], Bu[3], Bv[3];
        nux_eval2_1(u, d[1], b.s, A, Au, Av);
        nux_eval2_1(u, d[3], b.s, B, Bu, Bv);
        EXPECT_LT(nux_v_dist(A, B, 3), 1e-12);
        EXPECT_LT(nux_v_dist(Av, Bv, 3), 1e-9);
        EXPECT_NEAR(A[2], f, 1e-12);
        EXPECT_NEAR(std::hypot(A[0], A[1]), 1.0, 1e-12);
    }
}

TEST_F(NuxSrfBlend, MissingOrMismatchedRailsGiveNull)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    HeldSrf pl(srfblend_plane(O, U, V, 0, 1));
    Spline P(srfblend_poly(2, 3, [](double t, double *X) { X[0] = 0.5, X[1] = t, X[2] = 0; }));
    Spline R(srfblend_poly(2, 2, [](double t, double *X) { X[0] = 0.5, X[1] = t; }));
    Spline R3(srfblend_poly(2, 3, [](double t, double *X) { X[0] = 0.5, X[1] = t, X[2] = 0; }));
    // Rlong runs through the same points as R, (0.5, 0), (0.5, 0.5) and (0.5, 1), but over [0, 2]
    // instead of [0, 1]; the differing domain alone must be refused.
    Spline Rlong(nuxtest::clamped(1, 2, 2, 0.0, 2.0, [](int i, int c) { return c ? i * 0.5 : 0.5; }));
    // Each call spoils one argument: a missing 3D rail, a missing second surface, a parameter rail
    // of dimension 3, and a parameter rail over another domain.
    EXPECT_EQ(nux_srf_blend(pl.s, pl.s, P.get(), nullptr, R.get(), R.get()), nullptr);
    EXPECT_EQ(nux_srf_blend(pl.s, nullptr, P.get(), P.get(), R.get(), R.get()), nullptr);
    EXPECT_EQ(nux_srf_blend(pl.s, pl.s, P.get(), P.get(), R3.get(), R.get()), nullptr);
    EXPECT_EQ(nux_srf_blend(pl.s, pl.s, P.get(), P.get(), R.get(), Rlong.get()), nullptr);
}
