// 3D images of parameter-space curves: exact iso pieces, fitted pieces
// within tolerance, closed inputs closed again, missing arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/topomap/nux_uvxyz.h"
#include "nux_polylineTestUtil.h"
#include "nux_rmaTestUtil.h"

namespace {

// Checks how nux_crv_srf_xyz_uv turns a curve in a surface's (u, v) plane into a 3D curve. The
// expected points come from evaluating the surface at the (u, v) curve's own points, either at
// equal parameters or through a dense polyline that the result is measured against. The flag
// starts at -1 before a call, so a flag left unwritten cannot pass. The tests expect 0 for an
// image that closes, 2 for an open one and 1 for arguments that cannot be used.
struct NuxUvXyz : ::testing::Test {
    // The framework builds a new fixture for each test, so nux_init runs many times in one process
    // and has to bear repeated calls.
    void SetUp() override { nux_init(); }
};

// The head's prev link leads to the last spline; where it is null, the head is taken as the last.
// The curve must hold at least one spline, since bs0 is read without a check.
NUX_SPLINE *uvxyz_test_last(NUX_CURVE *c)
{
    return c->bs0->prev ? c->bs0->prev : c->bs0;
}

// Dense image S(uv(t)) of the (u, v) curve.
nuxtest::Polyline uvxyz_test_image(NUX_CURVE *uv, NUX_SURFACE *s)
{
    nuxtest::Polyline img;
    // The walk goes by nbs and not by a null next, so it also ends on a list whose last spline
    // links back to the first.
    NUX_SPLINE *bs = uv->bs0;
    for (int i = 0; i < uv->nbs; ++i, bs = bs->next) {
        double d[2];
        nux_domain(bs, d);
        // Both ends of a spline are sampled, so a joint between two splines enters the polyline
        // twice. In return img.front() and img.back() are exactly the images of the curve's start
        // and end, which the fitting test relies on.
        for (int k = 0; k <= 1500; ++k) {
            double p[2];
            std::array<double, 3> P{};
            nux_eval1_0(d[0] + (d[1] - d[0]) * k / 1500.0, bs, p);
            nux_eval2_0(p[0], p[1], s, P.data());
            img.push_back(P);
        }
    }
    return img;
}

// Largest distance of the result's points from that image.
double uvxyz_test_dev(NUX_CURVE *c, const nuxtest::Polyline &img)
{
    // The search runs one way, from the result to the image. A result that covers just part of the
    // image would still score well, so coverage has to be tested separately. The image is a
    // sampled polyline, and its sampling error is part of the measured distance.
    const nuxtest::PolylineNearest nearest(img, 3);
    double worst = 0.0;
    NUX_SPLINE *bs = c->bs0;
    for (int i = 0; i < c->nbs; ++i, bs = bs->next) {
        double d[2];
        nux_domain(bs, d);
        for (int k = 0; k <= 200; ++k) {
            double P[3];
            nux_eval1_0(d[0] + (d[1] - d[0]) * k / 200.0, bs, P);
            worst = std::fmax(worst, nearest(P));
        }
    }
    return worst;
}

double uvxyz_test_gap(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(NuxUvXyz, IsoLinesAreTheSurfacesOwnCurvesInTheSpansParameters)
{
    nuxrmatest::FourSurfaces fs;
    struct Case {
        int srf;           // index into fs.all
        double a[2], b[2]; // ends as fractions of the domain
        double t0, t1;
    } cases[] = {
        {3, {0.3, 0.1}, {0.3, 0.9}, 2.0, 5.0},   // constant u, v rising
        {3, {0.55, 0.8}, {0.55, 0.2}, 0.0, 1.0}, // constant u, v falling
        {3, {0.9, 0.4}, {0.1, 0.4}, -1.0, 1.5},  // constant v, u falling
        {1, {0.0, 0.3}, {1.0, 0.3}, 0.0, 1.0},   // a whole cylinder row or column
        {1, {0.4, 0.0}, {0.4, 1.0}, 0.0, 1.0},
        {2, {0.0, 0.6}, {1.0, 0.6}, 0.0, 2.0},   // a whole torus circle
    };
    for (const Case &c : cases) {
        NUX_SURFACE *s = fs.all[c.srf].s;
        double d[4];
        nuxtest::srf_domain(s, d);
        // The domain array is ordered u start, v start, u end, v end, so u pairs entries 0 and 2,
        // and v pairs 1 and 3. Equal first fractions in a and b give a line of constant u, equal
        // second fractions one of constant v.
        const double P[2] = {d[0] + (d[2] - d[0]) * c.a[0], d[1] + (d[3] - d[1]) * c.a[1]};
        const double Q[2] = {d[0] + (d[2] - d[0]) * c.b[0], d[1] + (d[3] - d[1]) * c.b[1]};
        // In this knot form an end knot is repeated as often as the degree, not once more. A
        // degree 1 line with two points therefore has just the two knots t0 and t1.
        nuxtest::Curve uv(nux_crv_bs(nuxtest::make_spline(1, {c.t0, c.t1}, {P[0], P[1], Q[0], Q[1]}, 2, false)));
        int flag = -1;
        // A coarse tolerance: a fit would show here, the copy is exact.
        nuxtest::Curve xyz(nux_crv_srf_xyz_uv(s, uv.get(), 0.05, &flag));
        ASSERT_TRUE(xyz);
        ASSERT_EQ(xyz->nbs, 1) << fs.all[c.srf].name;
        double dom[2];
        nux_domain(xyz->bs0, dom);
        // The image must keep the parameter range of the (u, v) line and not take over the
        // surface's knot range, or the two curves could no longer be paired by parameter.
        EXPECT_NEAR(dom[0], c.t0, 1e-12);
        EXPECT_NEAR(dom[1], c.t1, 1e-12);
        for (int k = 0; k <= 20; ++k) {
            // The (u, v) line is linear in t, so its point at t is P + f (Q - P). In the first
            // case k = 10 gives t = 3.5 and f = 0.5. Comparing at equal t also catches an image
            // that runs backwards, which a plain nearest distance would miss.
            const double t = c.t0 + (c.t1 - c.t0) * k / 20.0, f = k / 20.0;
            double A[3], B[3];
            nux_eval1_0(t, xyz->bs0, A);
            nux_eval2_0(P[0] + f * (Q[0] - P[0]), P[1] + f * (Q[1] - P[1]), s, B);
            EXPECT_LT(uvxyz_test_gap(A, B), 1e-9) << fs.all[c.srf].name << " t " << t;
        }
        // Whether the image closes is read off the surface itself, by comparing the images of the
        // two ends, so the table needs no column for the expected flag.
        double S0[3], S1[3];
        nux_eval2_0(P[0], P[1], s, S0);
        nux_eval2_0(Q[0], Q[1], s, S1);
        // Open images are reported; an iso line round a closed direction is not.
        EXPECT_EQ(flag, uvxyz_test_gap(S0, S1) < 1e-9 ? 0 : 2) << fs.all[c.srf].name;
    }
}

TEST_F(NuxUvXyz, OtherCurvesAreFittedWithinTolerance)
{
    nuxrmatest::FourSurfaces fs;
    // The fixed seed makes the random cubics the same in each run, so a failure can be repeated.
    nuxtest::Rng rng(51);
    for (const auto &named : fs.all) {
        for (int rep = 0; rep < 3; ++rep) {
            nuxtest::Curve uv(nux_crv_bs(nuxrmatest::random_uv_cubic(named.s, rng)));
            int flag = -1;
            nuxtest::Curve xyz(nux_crv_srf_xyz_uv(named.s, uv.get(), 1e-4, &flag));
            ASSERT_TRUE(xyz);
            ASSERT_GT(xyz->nbs, 0) << named.name;
            EXPECT_EQ(flag, 2) << named.name; // open
            const nuxtest::Polyline img = uvxyz_test_image(uv.get(), named.s);
            EXPECT_LT(uvxyz_test_dev(xyz.get(), img), 1.5e-4) << named.name;
            // The whole curve is covered, not a piece of it.
            double d0[2], d1[2], A[3], B[3];
            // With the one-way distance above, matching both ends of the image shows that the
            // result does not stop short.
            nux_domain(xyz->bs0, d0);
            nux_domain(uvxyz_test_last(xyz.get()), d1);
            nux_eval1_0(d0[0], xyz->bs0, A);
            nux_eval1_0(d1[1], uvxyz_test_last(xyz.get()), B);
            EXPECT_LT(uvxyz_test_gap(A, img.front().data()), 1e-4) << named.name;
            EXPECT_LT(uvxyz_test_gap(B, img.back().data()), 1e-4) << named.name;
            // Trimming edges pair the two curves at equal parameters.
            double ud[2];
            nux_domain(uv.get(), ud);
            double worst = 0.0;
            // This is stricter than the nearest distance: a fit with the right shape but a
            // different speed along it passes the check above and fails here.
            for (int k = 0; k <= 400; ++k) {
                const double t = ud[0] + (ud[1] - ud[0]) * k / 400.0;
                double p[2], S[3], C[3];
                nux_eval1_0(t, uv.get(), p);
                nux_eval2_0(p[0], p[1], named.s, S);
                nux_eval1_0(t, xyz.get(), C);
                worst = std::fmax(worst, uvxyz_test_gap(S, C));
            }
            EXPECT_LT(worst, 1.5e-4) << named.name;
        }
    }
}

TEST_F(NuxUvXyz, MixedCurveKeepsItsIsoPieceExactAndFitsTheRest)
{
    nuxrmatest::FourSurfaces fs;
    NUX_SURFACE *s = fs.wav.s;
    // Up the line u = 1 over [0, 1], then diagonally back over [1, 2].
    nuxtest::Curve uv(nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {1.0, 0.5, 1.0, 2.5}, 2, false)));
    nux_crv_app_bs(uv.get(), nuxtest::make_spline(3, {1, 1, 1, 2, 2, 2}, {1.0, 2.5, 1.5, 2.0, 2.0, 1.0, 2.5, 0.5},
                                                  2, false));
    int flag = -1;
    nuxtest::Curve xyz(nux_crv_srf_xyz_uv(s, uv.get(), 1e-5, &flag));
    ASSERT_TRUE(xyz);
    // One spline is the copied iso line; the cubic may need one or more fitted splines, so only a
    // lower bound holds.
    ASSERT_GE(xyz->nbs, 2);
    EXPECT_EQ(flag, 2);
    // At t = k / 10 the line has v = 0.5 + 0.2 k, so k = 5 compares t = 0.5 with S(1, 1.5). The
    // bound of 1e-12 lies far below the tolerance of 1e-5 passed in, which tells a copy from a
    // fit.
    for (int k = 0; k <= 10; ++k) {
        double A[3], B[3];
        nux_eval1_0(k / 10.0, xyz->bs0, A);
        nux_eval2_0(1.0, 0.5 + 0.2 * k, s, B);
        EXPECT_LT(uvxyz_test_gap(A, B), 1e-12);
    }
    EXPECT_LT(uvxyz_test_dev(xyz.get(), uvxyz_test_image(uv.get(), s)), 1.5e-5);
    // The input is left as it was.
    EXPECT_EQ(uv->nbs, 2);
    EXPECT_EQ(uv->bs0->next->n, 1);
}

TEST_F(NuxUvXyz, ClosedInputGivesAClosedImage)
{
    nuxrmatest::FourSurfaces fs;
    // A rational circle of three arcs inside the bicubic's domain.
    std::vector<double> pts;
    for (int k = 0; k <= 6; ++k) {
        // Even k lie on the circle of radius 0.8, odd k are the corners where the end tangents of
        // an arc meet, at 0.8 / cos 60 = 1.6 with weight 0.5. The circle covers 0.7 to 2.3 in both
        // u and v, and k = 6 comes back to the point of k = 0.
        const double a = k * M_PI / 3.0, r = (k % 2) ? 0.8 / std::cos(M_PI / 3.0) : 0.8;
        pts.push_back(1.5 + r * std::cos(a));
        pts.push_back(1.5 + r * std::sin(a));
        pts.push_back((k % 2) ? std::cos(M_PI / 3.0) : 1.0);
    }
    nuxtest::Curve uv(nux_crv_bs(nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2, 3, 3}, pts, 2, true)));
    nux_set_form_crv_value(uv.get(), 1);
    int flag = -1;
    nuxtest::Curve xyz(nux_crv_srf_xyz_uv(fs.wav.s, uv.get(), 1e-4, &flag));
    ASSERT_TRUE(xyz);
    EXPECT_EQ(flag, 0);
    EXPECT_GE(nux_get_form_crv(xyz.get()), 1);
    double d0[2], d1[2], A[3], B[3];
    nux_domain(xyz->bs0, d0);
    nux_domain(uvxyz_test_last(xyz.get()), d1);
    nux_eval1_0(d0[0], xyz->bs0, A);
    nux_eval1_0(d1[1], uvxyz_test_last(xyz.get()), B);
    // The ends must meet to 1e-9 although the fit may be off by 1e-4. Two ends that are each
    // merely within tolerance of the image would not be enough.
    EXPECT_LT(uvxyz_test_gap(A, B), 1e-9);
    EXPECT_LT(uvxyz_test_dev(xyz.get(), uvxyz_test_image(uv.get(), fs.wav.s)), 1.5e-4);
}

TEST_F(NuxUvXyz, MissingArgumentsGiveAnEmptyCurveAndAProblem)
{
    nuxrmatest::FourSurfaces fs;
    nuxtest::Curve uv(nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0.5, 0.5, 1.0, 1.0}, 2, false)));
    nuxtest::Curve space(nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 1, 1}, 3, false)));
    // The three cases are no surface, no curve, and a curve whose points have three coordinates
    // and so do not lie in the (u, v) plane. Each must still return a curve object, one with no
    // splines in it.
    struct {
        NUX_SURFACE *s;
        NUX_CURVE *c;
    } cases[] = {{nullptr, uv.get()}, {fs.wav.s, nullptr}, {fs.wav.s, space.get()}};
    for (const auto &c : cases) {
        int flag = -1;
        nuxtest::Curve xyz(nux_crv_srf_xyz_uv(c.s, c.c, 1e-4, &flag));
        ASSERT_TRUE(xyz);
        EXPECT_EQ(xyz->nbs, 0);
        EXPECT_EQ(flag, 1);
    }
    // The rejected calls must leave the caller's curve with its one spline.
    EXPECT_EQ(uv->nbs, 1);
}

} // namespace
