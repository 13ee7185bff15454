// Face-face intersection pieces: two planes give three lines, a plane
// across a sphere a fitted circle arc on both surfaces, tangent surfaces
// straight lines with the failure deviations.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/nearest/nux_rmaxff.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Checks rma_xff_fit_piece, which fits one piece of the intersection of two surfaces and hands
// back a 3D curve, a pcurve on each surface, a deviation for each of the three and a return code.
// Each test builds two surfaces, gives end points, tangents and matching parameters and directions
// on both, and collects the outputs in a run object that owns them. Return code 0 goes with fitted
// curves and 2 with the straight fallback. Index 0 is the 3D curve, 1 the pcurve on A and 2 the
// pcurve on B.
struct NuxRmaxff : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Owns the three curves of one call and deletes them on scope exit, also when an ASSERT leaves the
// test early. The starting values -9 and -1 are not results the tests accept as a return code or
// an exact deviation, so an output left unwritten can be told apart.
struct RmaxffRun {
    NUX_CURVE *c[3] = {nullptr, nullptr, nullptr};
    double dev[3] = {-1, -1, -1};
    int r = -9;
    ~RmaxffRun()
    {
        for (NUX_CURVE *&x : c)
            if (x)
                nux_delete(reinterpret_cast<void **>(&x));
    }
    // Gives null both for a missing curve and for a curve without a spline, so one null check
    // covers both. The spline still belongs to the run.
    NUX_SPLINE *bs(int k) const { return c[k] ? c[k]->bs0 : nullptr; }
};

// A plane z = h over [-2, 2]^2 with (x, y) = (u, v).
NUX_SURFACE *rmaxff_test_plane(double h)
{
    // Degree 1 with corner points equal to the corner parameters makes S(u, v) = (u, v, h), so a
    // point's x and y can be used directly as its parameters.
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {-2, 2}, {-2, 2}, 0, [h](int i, int j, double *P) {
        P[0] = i ? 2.0 : -2.0;
        P[1] = j ? 2.0 : -2.0;
        P[2] = h;
    });
}

TEST_F(NuxRmaxff, TwoPlanesGiveThreeLines)
{
    nuxtest::HeldSrf A(rmaxff_test_plane(0.0));
    // x = 0 with (y, z) = (v, u): its normal crossed with A's runs along +y.
    nuxtest::HeldSrf B(nuxtest::grid_surface(1, 1, 1, 1, 3, {-2, 2}, {-2, 2}, 0, [](int i, int j, double *P) {
        P[0] = 0.0;
        P[1] = j ? 2.0 : -2.0;
        P[2] = i ? 2.0 : -2.0;
    }));
    // Order is umin, vmin, umax, vmax, the same as srf_domain fills in for the sphere below.
    const double box[4] = {-2, -2, 2, 2};
    const double P0[3] = {0, -1, 0}, P1[3] = {0, 1.5, 0}, T[3] = {0, 1, 0};
    const double uvA0[2] = {0, -1}, uvA1[2] = {0, 1.5}, dA[2] = {0, 1};
    // B has u = z and v = y, so the point (0, 1.5, 0) has parameters (0, 1.5) there, the same
    // numbers as on A.
    const double uvB0[2] = {0, -1}, uvB1[2] = {0, 1.5}, dB[2] = {0, 1};
    RmaxffRun run;
    run.r = rma_xff_fit_piece(P0, T, P1, T, uvA0, dA, uvA1, dA, uvB0, dB, uvB1, dB, A.s, B.s, box, box, 1e-3,
                              &run.c[0], &run.c[1], &run.c[2], &run.dev[0], &run.dev[1], &run.dev[2]);
    ASSERT_EQ(run.r, 0);
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(run.bs(k), nullptr) << k;
        EXPECT_EQ(run.bs(k)->m, 1) << k;
        EXPECT_LE(run.dev[k], 1e-3) << k;
        // A nonzero deviation has to exceed the distance tolerance. This also rejects the initial
        // -1, which the upper bound alone would let through.
        EXPECT_TRUE(run.dev[k] == 0.0 || run.dev[k] >= 1.01 * NUX_tol_dist) << k << " " << run.dev[k];
    }
    // All three run between the ends; the middles agree.
    double d[2], Q[3], a[2], b[2], S[3];
    nux_domain(run.bs(0), d);
    nux_eval1_0(0.5 * (d[0] + d[1]), run.bs(0), Q);
    // Halfway between y = -1 and y = 1.5.
    EXPECT_NEAR(Q[1], 0.25, 1e-9);
    EXPECT_NEAR(Q[0], 0.0, 1e-9);
    nux_domain(run.bs(1), d);
    nux_eval1_0(d[1], run.bs(1), a);
    EXPECT_NEAR(a[1], 1.5, 1e-9);
    nux_domain(run.bs(2), d);
    nux_eval1_0(0.5 * (d[0] + d[1]), run.bs(2), b);
    // B's pcurve holds (z, y), so it is mapped through the surface before its y is compared.
    nux_eval2_0(b[0], b[1], B.s, S);
    EXPECT_NEAR(S[1], 0.25, 1e-9);
}

// The plane z = 0.3 cuts the unit sphere in a circle of radius sqrt(1 - 0.09), about 0.954, which
// gives an exact shape to measure all three curves against.
TEST_F(NuxRmaxff, PlaneAcrossASphereFitsTheArcOnBothSurfaces)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    const double h = 0.3, R = std::sqrt(1.0 - h * h);
    nuxtest::HeldSrf A(rmaxff_test_plane(h));
    nuxtest::HeldSrf B(nux_srf_sph(C, 1.0, &st));
    ASSERT_NE(B.s, nullptr);
    double boxB[4];
    nuxtest::srf_domain(B.s, boxB);
    const double boxA[4] = {-2, -2, 2, 2};
    // The circle's direction is the one the normals give (nB x nA).
    auto at = [&](double a, double *P, double *T, double *uvA, double *dA, double *uvB, double *dB) {
        P[0] = R * std::cos(a);
        P[1] = R * std::sin(a);
        P[2] = h;
        T[0] = -std::sin(a);
        T[1] = std::cos(a);
        T[2] = 0.0;
        uvA[0] = P[0];
        uvA[1] = P[1];
        // The sphere's parameters have to be found first, because the normal is evaluated at them.
        ASSERT_EQ(rma_clspt_srf(B.s, P, 0, uvB), 0);
        double NB[3], NA[3] = {0, 0, 1}, X[3];
        nux_eval2_normal(uvB[0], uvB[1], B.s, 1, NB);
        X[0] = NB[1] * NA[2] - NB[2] * NA[1];
        X[1] = NB[2] * NA[0] - NB[0] * NA[2];
        X[2] = NB[0] * NA[1] - NB[1] * NA[0];
        if (X[0] * T[0] + X[1] * T[1] + X[2] * T[2] < 0)
            for (int i = 0; i < 3; ++i)
                T[i] = -T[i];
        // The parameter directions are derived from T, so this must come after T has been given
        // its final sign.
        ASSERT_GE(rma_pullback_P_and_T(P, T, A.s, -1, uvA, dA), 0);
        ASSERT_GE(rma_pullback_P_and_T(P, T, B.s, -1, uvB, dB), 0);
    };
    double P0[3], T0[3], uA0[2], dA0[2], uB0[2], dB0[2], P1[3], T1[3], uA1[2], dA1[2], uB1[2], dB1[2];
    // An arc on the side y < 0, away from the sphere's seam.
    at(3.8, P0, T0, uA0, dA0, uB0, dB0);
    // The end lies ahead along the start's tangent.
    const double sgn = T0[1] > 0 ? 1.0 : -1.0;
    at(3.8 + sgn * 1.0, P1, T1, uA1, dA1, uB1, dB1);
    for (double tol : {1e-4, 1e-9}) {
        RmaxffRun run;
        run.r = rma_xff_fit_piece(P0, T0, P1, T1, uA0, dA0, uA1, dA1, uB0, dB0, uB1, dB1, A.s, B.s, boxA, boxB, tol,
                                  &run.c[0], &run.c[1], &run.c[2], &run.dev[0], &run.dev[1], &run.dev[2]);
        // A tolerance below 50 NUX_tol_dist is raised to it.
        const double used = std::fmax(tol, 50.0 * NUX_tol_dist);
        ASSERT_EQ(run.r, 0) << tol;
        for (int k = 0; k < 3; ++k) {
            ASSERT_NE(run.bs(k), nullptr);
            EXPECT_LE(run.dev[k], used) << k;
        }
        // Dense samples: the 3D curve on the circle, each pcurve mapped onto
        // its surface lies on the circle too.
        for (int k = 0; k < 3; ++k) {
            double d[2];
            nux_domain(run.bs(k), d);
            for (int i = 0; i <= 40; ++i) {
                double X[3], uv[2];
                if (k == 0) {
                    nux_eval1_0(d[0] + (d[1] - d[0]) * i / 40.0, run.bs(k), X);
                } else {
                    nux_eval1_0(d[0] + (d[1] - d[0]) * i / 40.0, run.bs(k), uv);
                    nux_eval2_0(uv[0], uv[1], k == 1 ? A.s : B.s, X);
                }
                // Height h and distance R from the axis together fix the circle. Twice the
                // tolerance is allowed.
                EXPECT_NEAR(X[2], h, 2 * used) << k << " " << i;
                EXPECT_NEAR(std::hypot(X[0], X[1]), R, 2 * used) << k << " " << i;
            }
        }
    }
}

// Both surfaces are the same plane, so their normals are parallel and the cross product gives no
// direction for an intersection curve.
TEST_F(NuxRmaxff, TangentSurfacesGiveStraightLinesAndFailureDeviations)
{
    nuxtest::HeldSrf A(rmaxff_test_plane(0.0));
    nuxtest::HeldSrf B(rmaxff_test_plane(0.0));
    const double box[4] = {-2, -2, 2, 2};
    // Guesses run outside the boxes: they are clamped in.
    const double tight[4] = {-1, -1, 1, 1};
    // The ends sit at u = -1 and u = 1, on the sides of the tight box, so they are inside both
    // boxes. The directions du run along v, at right angles to the chord.
    const double P0[3] = {-1, 0, 0}, P1[3] = {1, 0, 0}, T[3] = {1, 0, 0};
    const double uv0[2] = {-1, 0}, uv1[2] = {1, 0}, du[2] = {0, 1};
    const double *boxes[2] = {box, tight};
    for (const double *bx : boxes) {
        RmaxffRun run;
        run.r = rma_xff_fit_piece(P0, T, P1, T, uv0, du, uv1, du, uv0, du, uv1, du, A.s, B.s, bx, bx, 1e-3, &run.c[0],
                                  &run.c[1], &run.c[2], &run.dev[0], &run.dev[1], &run.dev[2]);
        EXPECT_EQ(run.r, 2);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NE(run.bs(k), nullptr);
            EXPECT_EQ(run.bs(k)->m, 1);
            // About 2e101, far above any usable tolerance, so a caller comparing deviations will
            // not take the straight line for a good fit.
            EXPECT_DOUBLE_EQ(run.dev[k], (1e-3 + 2e100) * 10.0);
            double d[2];
            nux_domain(run.bs(k), d);
            EXPECT_DOUBLE_EQ(d[0], 0.0);
            // The chord from x = -1 to x = 1 has length 2, and the 3D line and both pcurves share
            // that range.
            EXPECT_DOUBLE_EQ(d[1], 2.0);
        }
    }
    // Coincident ends: the line runs over [0, 1].
    RmaxffRun run;
    run.r = rma_xff_fit_piece(P0, T, P0, T, uv0, du, uv0, du, uv0, du, uv0, du, A.s, B.s, box, box, 1e-3, &run.c[0],
                              &run.c[1], &run.c[2], &run.dev[0], &run.dev[1], &run.dev[2]);
    EXPECT_EQ(run.r, 2);
    double d[2];
    nux_domain(run.bs(0), d);
    // A chord of length 0 would leave an empty domain, so the range falls back to unit length.
    EXPECT_DOUBLE_EQ(d[1], 1.0);
}

} // namespace
