// Circles and circular arcs: the full-circle builders, arcs by angles, by
// three points and by radius, the arc-length circle, closed arc outlines
// and the shared three-point circle and line intersection.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_cvTestUtil.h"

using namespace nuxcvtest;

namespace {

// Distance of P from the circle (C, r, N): radial error and out-of-plane
// error together.
double off_circle(const std::vector<double> &P, const double *C, double r, const double *N, int dim)
{
    // The third component stays zero for 2D points, so with N = (0, 0, 1) the out-of-plane part
    // vanishes and one formula serves both dimensions.
    double v[3] = {0, 0, 0};
    for (int i = 0; i < dim; ++i)
        v[i] = P[(size_t)i] - C[i];
    // This is the height above the plane only when N has unit length, so callers must pass a
    // normalised normal.
    double vn = v[0] * N[0] + v[1] * N[1] + v[2] * N[2];
    // Rounding can push the difference slightly below zero when P lies almost on the axis; the
    // clamp keeps the square root from returning NaN.
    double inplane = std::sqrt(std::fmax(0.0, v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - vn * vn));
    return std::fabs(inplane - r) + std::fabs(vn);
}

// Signed turn of the arc about +z between two parameters (2D).
double turn(void *obj, double a, double b)
{
    // The cross product of two position vectors equals r^2 sin(angle). Its sign gives the sense
    // only for a centre at the origin and less than half a turn between a and b.
    auto P = at(obj, a, 2), Q = at(obj, b, 2);
    return P[0] * Q[1] - P[1] * Q[0];
}

} // namespace

TEST(CircleFull, UnitCircleAboutZHasTheDocumentedControlNet)
{
    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = -1;
    Spline bs(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(bs->ctype, 3);
    EXPECT_EQ(bs->m, 2);
    // Four quarter spans give n = 2 * 4 - 1 = 7. The control points number n + m = 9 and the knots
    // n + 2m - 1 = 10, the sizes checked below.
    EXPECT_EQ(bs->n, 7);
    EXPECT_EQ(bs->rat, 1);
    EXPECT_EQ(bs->form, -2);
    ASSERT_EQ(ncp(bs.get()), 9);
    // Even entries lie on the circle and odd ones are corners of the enclosing square. For N = +z
    // the net starts at +y and runs clockwise seen from above.
    const double ex[9][3] = {{0, 1, 0},  {1, 1, 0},   {1, 0, 0},  {1, -1, 0}, {0, -1, 0},
                             {-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 9; ++i) {
        auto P = cpoint(bs.get(), i);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(P[(size_t)k], ex[i][k], 1e-14) << i;
        // A quarter arc written as a rational quadratic needs the cosine of half its angle,
        // cos(pi/4), as the weight of its corner point; the shared end points keep weight 1.
        EXPECT_NEAR(weight(bs.get(), i), i % 2 ? std::cos(kPi / 4) : 1.0, 1e-15) << i;
    }
    EXPECT_DOUBLE_EQ(t0(bs.get()), 0.0);
    EXPECT_NEAR(t1(bs.get()), 16.0 * std::sin(kPi / 8), 1e-13);
    auto kn = knots(bs.get());
    // The parameter length of a quarter is two chords of 45 degrees, 2 * 2 sin(pi/8) = 1.5307 for
    // radius 1. The whole domain is therefore about 6.123, a little under the circumference 6.283.
    const double L = 4.0 * std::sin(kPi / 8);
    // Each knot appears twice, the ends included: end multiplicity is the degree m, not m + 1.
    const double exk[] = {0, 0, L, L, 2 * L, 2 * L, 3 * L, 3 * L, 4 * L, 4 * L};
    ASSERT_EQ(kn.size(), 10u);
    for (size_t i = 0; i < kn.size(); ++i)
        EXPECT_NEAR(kn[i], exk[i], 1e-13);
}

TEST(CircleFull, RandomCirclesEvaluateOnTheExactCircle)
{
    Rng rng(11);
    for (int trial = 0; trial < 40; ++trial) {
        const int dim = trial % 2 ? 3 : 2;
        double C[3] = {rng.uniform(-50, 50), rng.uniform(-50, 50), dim == 3 ? rng.uniform(-50, 50) : 0};
        // Planar trials keep this +z normal for off_circle; the odd, 3D trials replace it with a
        // random one of arbitrary length.
        double N[3] = {0, 0, 1};
        if (dim == 3) {
            N[0] = rng.uniform(-1, 1);
            N[1] = rng.uniform(-1, 1);
            N[2] = rng.uniform(-1, 1);
        }
        const double r = rng.uniform(0.01, 30.0);
        int err = 0;
        Spline bs(nux_bs_cir_CrN(C, r, N, dim, &err));
        ASSERT_TRUE(bs);
        ASSERT_EQ(err, 0);
        // N was normalised in place for dim 3.
        for (int k = 0; k < 25; ++k) {
            const double t = rng.uniform(t0(bs.get()), t1(bs.get()));
            // The bound grows with r because the rounding error of the evaluated point does too.
            EXPECT_LT(off_circle(at(bs.get(), t, dim), C, r, N, dim), 1e-12 * (1.0 + r)) << trial;
        }
        EXPECT_LT(dist(at(bs.get(), t0(bs.get()), dim), at(bs.get(), t1(bs.get()), dim)), 1e-12);
    }
}

TEST(CircleFull, RefusalsCarryTheirCodes)
{
    const double C[3] = {1, 2, 3};
    double N[3] = {0, 0, 1}, Z[3] = {0, 0, 0};
    // Each case breaks one argument: code 1 is a radius not above NUX_tol_dist, 2 a zero normal in
    // 3D, 4 a dimension other than 2 or 3. The first case pins the border: a radius of exactly the
    // tolerance is refused.
    struct Case {
        double r;
        double *N;
        int dim;
        int err;
    } cases[] = {{NUX_tol_dist, N, 3, 1}, {0.5 * NUX_tol_dist, N, 2, 1}, {-1.0, N, 3, 1},
                 {1.0, Z, 3, 2},          {1.0, N, 4, 4},               {1.0, N, 1, 4}};
    for (const Case &c : cases) {
        int err = 0;
        Spline bs(nux_bs_cir_CrN(C, c.r, c.N, c.dim, &err));
        EXPECT_FALSE(bs);
        EXPECT_EQ(err, c.err);
    }
    // dim 2 does not read N at all.
    int err = -1;
    Spline bs(nux_bs_cir_CrN(C, 2.0, nullptr, 2, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(bs->dim, 2);
    // The net starts at C + r * (0, 1), here (1, 2 + 2 * 1) = (1, 4), the same +y start as the 3D
    // circle about +z.
    auto P = cpoint(bs.get(), 0);
    EXPECT_NEAR(P[0], 1.0, 1e-14);
    EXPECT_NEAR(P[1], 4.0, 1e-14);
}

TEST(CircleFull, ThreePointCirclePassesThePointsInOrder)
{
    const double P0[2] = {3, 0}, P1[2] = {0, 3}, P2[2] = {-3, 0};
    int err = -1;
    Spline bs(nux_bs_cir_3pt(P0, P1, P2, 2, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(bs->form, -2);
    const double L = t1(bs.get());
    // The points lie at 0, 90 and 180 degrees on a circle of radius 3. The loose 1e-2 only
    // confirms that the right points were found; a < b then proves the direction, since the
    // opposite sense would reach (-3, 0) first.
    const double a = nearest_t(bs.get(), {0, 3}, 0, L, 4000);
    const double b = nearest_t(bs.get(), {-3, 0}, 0, L, 4000);
    EXPECT_LT(dist(at(bs.get(), a, 2), {0, 3}), 1e-2);
    EXPECT_LT(a, b);
    EXPECT_LT(dist(at(bs.get(), 0, 2), {3, 0}), 1e-14);
    EXPECT_LT(dist(at(bs.get(), L, 2), {3, 0}), 1e-14);
    // Collinear points give no circle.
    const double Q[2] = {6, 0};
    // All three points lie on the x axis, so no centre exists and the builder reports 2.
    Spline none(nux_bs_cir_3pt(P0, P2, Q, 2, &err));
    EXPECT_FALSE(none);
    EXPECT_EQ(err, 2);
}

TEST(CircleArcAngles, SpanCountFollowsTheSweep)
{
    // Pref lies along +x from the centre, so angles are measured from +x. delta is the angle whose
    // arc on this radius is as long as NUX_tol_dist.
    const double C[3] = {0, 0, 0}, N[3] = {0, 0, 1}, Pref[3] = {2, 0, 0};
    const double r = 2.0, delta = NUX_tol_dist / r;
    // One span is used per started quarter turn: 2.0 needs two, 4.0 three, 5.0 four. Exceeding
    // pi/2 by half of delta must not open a sliver span, and a sweep of 3 pi is cut to one full
    // turn.
    struct Case {
        double a0, a1;
        int spans;
    } cases[] = {{0, kPi / 2, 1},         {0, kPi / 2 + 0.5 * delta, 1}, {0, 2.0, 2},
                 {0, kPi, 2},             {0, 4.0, 3},                   {0, 5.0, 4},
                 {0.3, 0.3 + 2 * kPi, 4}, {1.0, 1.0 + 3 * kPi, 4}};
    for (const Case &c : cases) {
        Spline bs(nux_bs_carc_ang(C, N, r, Pref, c.a0, c.a1, 3));
        ASSERT_TRUE(bs) << c.a1;
        EXPECT_EQ(bs->n, 2 * c.spans - 1) << c.a1;
        EXPECT_EQ(bs->form, -2);
        EXPECT_EQ(bs->ctype, 3);
        // The expected end follows the same cut: from 1.0 to 1.0 + 3 pi the arc stops after 2 pi,
        // back at angle 1.0.
        const double sweep = std::fmin(c.a1 - c.a0, 2 * kPi);
        auto E = at(bs.get(), t1(bs.get()), 3);
        EXPECT_NEAR(E[0], r * std::cos(c.a0 + sweep), 1e-12);
        EXPECT_NEAR(E[1], r * std::sin(c.a0 + sweep), 1e-12);
        for (int k = 0; k <= 20; ++k) {
            const double t = t1(bs.get()) * k / 20.0;
            EXPECT_LT(off_circle(at(bs.get(), t, 3), C, r, N, 3), 1e-12);
        }
    }
}

TEST(CircleArcAngles, FullSweepClosesBitForBit)
{
    // N is not of unit length and Pref lies outside the plane of the circle, so normalising and
    // projecting both add rounding that could spoil the closure.
    const double C[3] = {0.1, -7.3, 2.2}, N[3] = {0.3, -0.2, 0.9}, Pref[3] = {5, 1, 1};
    Spline bs(nux_bs_carc_ang(C, N, 3.7, Pref, 0.4, 0.4 + 2 * kPi, 3));
    ASSERT_TRUE(bs);
    auto cps = cnodes(bs.get());
    ASSERT_EQ(cps.size(), 9u);
    // The comparison is exact and covers the weight too. An end point computed afresh from cos(0.4
    // + 2 pi) could differ from cos(0.4) in its last bits.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(cps.front()->Pw[k], cps.back()->Pw[k]);
}

TEST(CircleArcAngles, DirectionAndRefusals)
{
    const double C[2] = {0, 0}, Pref[2] = {1, 0};
    const double N[3] = {0, 0, 1};
    // 3D arcs need a positive sweep.
    Spline neg3(nux_bs_carc_ang(C, N, 1.0, Pref, 1.0, 0.5, 3));
    EXPECT_FALSE(neg3);
    // 2D arcs with a negative sweep turn clockwise.
    Spline neg2(nux_bs_carc_ang_2d(C, 1.0, Pref, 0.0, -1.0));
    ASSERT_TRUE(neg2);
    // Half the parameter of this one-span arc is half its sweep, so the cross product is
    // sin(-0.5), well inside the range where turn gives a reliable sign.
    EXPECT_LT(turn(neg2.get(), 0.0, 0.5 * t1(neg2.get())), 0.0);
    auto E = at(neg2.get(), t1(neg2.get()), 2);
    EXPECT_NEAR(E[0], std::cos(-1.0), 1e-14);
    EXPECT_NEAR(E[1], std::sin(-1.0), 1e-14);
    // Positive sweeps turn counter-clockwise.
    Spline pos2(nux_bs_carc_ang_2d(C, 1.0, Pref, 0.0, 1.0));
    ASSERT_TRUE(pos2);
    EXPECT_GT(turn(pos2.get(), 0.0, 0.5 * t1(pos2.get())), 0.0);
    // Too small a radius, too small a sweep, a reference at the centre.
    EXPECT_FALSE(Spline(nux_bs_carc_ang_2d(C, 0.5 * NUX_tol_dist, Pref, 0, 1)));
    // On radius 1 this sweep is an arc of a tenth of the distance tolerance. In the next case Pref
    // equals C, so there is no direction from which to measure the angles.
    EXPECT_FALSE(Spline(nux_bs_carc_ang_2d(C, 1.0, Pref, 0, 0.1 * NUX_tol_dist)));
    EXPECT_FALSE(Spline(nux_bs_carc_ang_2d(C, 1.0, C, 0, 1)));
}

TEST(CircleArcThreePoints, SpansAndPassage)
{
    struct Case {
        double deg;
        int spans;
    } cases[] = {{60, 1}, {100, 2}, {200, 3}, {300, 4}};
    for (const Case &c : cases) {
        const double a = c.deg * kPi / 180.0;
        // P1 sits at 37 percent of the sweep, away from the middle, so an arc that merely has the
        // right ends and symmetry would not pass for it. For 300 degrees it lies at 111.
        const double P0[3] = {4, 0, 1}, P1[3] = {4 * std::cos(0.37 * a), 4 * std::sin(0.37 * a), 1},
                     P2[3] = {4 * std::cos(a), 4 * std::sin(a), 1};
        int err = -1;
        Spline bs(nux_bs_carc_3pt(P0, P1, P2, 3, &err));
        ASSERT_TRUE(bs) << c.deg;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(bs->n, 2 * c.spans - 1) << c.deg;
        // Arcs through three points carry form 0, unlike those built from angles, which carry -2.
        EXPECT_EQ(bs->form, 0);
        const double L = t1(bs.get());
        const std::vector<double> Q1 = {P1[0], P1[1], P1[2]};
        // The sampled parameter is only the starting value; the refinement brings it close enough
        // for the 1e-10 bound.
        const double tm = refine_t(bs.get(), Q1, nearest_t(bs.get(), Q1, 0, L, 2000), L / 1000.0);
        EXPECT_LT(dist(at(bs.get(), tm, 3), Q1), 1e-10);
        EXPECT_LT(dist(at(bs.get(), L, 3), {P2[0], P2[1], P2[2]}), 1e-13);
        const double Cc[3] = {0, 0, 1}, N[3] = {0, 0, 1};
        for (int k = 0; k <= 40; ++k)
            EXPECT_LT(off_circle(at(bs.get(), L * k / 40, 3), Cc, 4.0, N, 3), 1e-12);
    }
    const double A[2] = {0, 0}, B[2] = {1, 1}, D[2] = {2, 2};
    int err = 0;
    EXPECT_FALSE(Spline(nux_bs_carc_3pt(A, B, D, 2, &err)));
    EXPECT_EQ(err, 2);
    // The same collinear points now give 1, not 2, so the dimension is tested before the geometry.
    // Codes belong to each builder: nux_bs_cir_CrN reports a bad dimension as 4.
    EXPECT_FALSE(Spline(nux_bs_carc_3pt(A, B, D, 5, &err)));
    EXPECT_EQ(err, 1);
}

TEST(CircleArcLength, TwelveQuarticSpansNearArcLength)
{
    for (int dim = 2; dim <= 3; ++dim) {
        const double P0[3] = {2, 1, 0}, P1[3] = {1, 2, 0.0}, P2[3] = {0, 1, 0};
        int err = -1;
        Spline bs(nux_bs_arclen_cir_3pt(P0, P1, P2, dim, &err));
        ASSERT_TRUE(bs);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(bs->m, 4);
        // Twelve quartic spans sharing their joint points need 12 * 4 + 1 = 49 control points,
        // hence n = 49 - 4 = 45.
        EXPECT_EQ(bs->n, 45);
        EXPECT_EQ(ncp(bs.get()), 49);
        EXPECT_EQ(t0(bs.get()), 0.0);
        EXPECT_EQ(t1(bs.get()), 1.0);
        for (double k : knots(bs.get())) {
            // Each knot must be a multiple of 1/12, so the spans are equally long in the
            // parameter.
            const double m = k * 12.0;
            EXPECT_NEAR(m, std::round(m), 1e-12);
        }
        // On the circle of centre (1, 1) and radius 1, in the order of the
        // given points.
        const double C[3] = {1, 1, 0}, N[3] = {0, 0, 1};
        double smin = 1e300, smax = 0;
        for (int k = 0; k <= 240; ++k) {
            const double t = k / 240.0;
            EXPECT_LT(off_circle(at(bs.get(), t, dim), C, 1.0, N, dim), 1e-12);
            // Over a domain of length 1, a circle of radius 1 run at constant speed has a
            // derivative of length 2 pi. The ratio below limits the variation, and the mean fixes
            // the level.
            const double s = norm(der(bs.get(), t, dim));
            smin = std::fmin(smin, s);
            smax = std::fmax(smax, s);
        }
        EXPECT_LT(smax / smin, 1.001);
        EXPECT_NEAR(0.5 * (smin + smax), 2 * kPi, 0.01);
        const double a = nearest_t(bs.get(), {1, 2, 0.0}, 0, 1, 4000);
        const double b = nearest_t(bs.get(), {0, 1, 0.0}, 0, 1, 4000);
        // With near arc length the parameter is the fraction of the circumference: P1 is a quarter
        // turn from P0 and P2 half a turn.
        EXPECT_NEAR(a, 0.25, 0.002);
        EXPECT_NEAR(b, 0.5, 0.002);
    }
}

TEST(CircleArcOutline, SegmentsAndSectors)
{
    const double P0[2] = {1, 0}, P1[2] = {0.6, 0.8}, P2[2] = {0, 1};
    int err = -1;
    // The fourth argument chooses the outline: 0 gives the arc alone, 1 adds the chord, 2 adds two
    // lines through the centre, hence 1, 2 or 3 member splines.
    Curve seg(nux_crv_carc_3pt_cls(P0, P1, P2, 1, 2, &err));
    ASSERT_TRUE(seg);
    EXPECT_EQ(seg->nbs, 2);
    EXPECT_EQ(seg->form, -2);
    Curve sec(nux_crv_carc_3pt_cls(P0, P1, P2, 2, 2, &err));
    ASSERT_TRUE(sec);
    EXPECT_EQ(sec->nbs, 3);
    // The second line ends at P0 and the lines pass the centre.
    NUX_SPLINE *l1 = sec->bs0->next, *l2 = l1->next;
    // The arc is the first member, so l1 runs from the arc's end to the centre and l2 from there
    // back to P0.
    EXPECT_LT(dist(cpoint(l1, 1), {0, 0}), 1e-12);
    EXPECT_LT(dist(cpoint(l2, 1), {1, 0}), 1e-12);
    Curve plain(nux_crv_carc_3pt_cls(P0, P1, P2, 0, 2, &err));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->nbs, 1);
    // Collinear points: no arc, no curve.
    const double A[2] = {0, 0}, B[2] = {1, 0}, D[2] = {2, 0};
    EXPECT_FALSE(Curve(nux_crv_carc_3pt_cls(A, B, D, 2, 2, &err)));
    EXPECT_EQ(err, 2);
    EXPECT_FALSE(Curve(nux_crv_carc_3pt(A, B, D, 2, &err)));
}

TEST(CircleHelpers, ThreePointCircleCodes)
{
    double C[3], r, N[3];
    const double P0[3] = {1, 0, 5}, P1[3] = {0, 1, 5}, P2[3] = {-1, 0, 5};
    // The points run counter-clockwise seen from +z, yet (1, -1, 0) x (-1, -1, 0) = (0, 0, -2)
    // gives the normal -z. They therefore run clockwise about N, as the full circle's net does.
    EXPECT_EQ(nux_cir_CrN_3pt(P0, P1, P2, 3, C, &r, N), 0);
    EXPECT_NEAR(C[0], 0, 1e-15);
    EXPECT_NEAR(C[1], 0, 1e-15);
    EXPECT_NEAR(C[2], 5, 1e-15);
    EXPECT_NEAR(r, 1, 1e-15);
    // unit((P0 - P1) x (P2 - P1))
    EXPECT_NEAR(N[2], -1, 1e-15);
    // Q lies on the line through P0 and P2. Code 3 comes with radius 0 and a normal that is still
    // perpendicular to that line, which the dot product with (1, 0, 0) checks.
    const double Q[3] = {2, 0, 5};
    EXPECT_EQ(nux_cir_CrN_3pt(P0, Q, P2, 3, C, &r, N), 3);
    EXPECT_EQ(r, 0.0);
    EXPECT_NEAR(N[0] * 1 + N[1] * 0 + N[2] * 0, 0.0, 1e-15);
    EXPECT_EQ(nux_cir_CrN_3pt(P0, P0, P0, 2, C, &r, N), 3);
}

TEST(CircleHelpers, LineIntersectionAndSpanLength)
{
    double X[3];
    const double P[3] = {0, 0, 0}, U[3] = {1, 0, 0}, Q[3] = {2, -1, 0}, V[3] = {0, 1, 0};
    EXPECT_EQ(nux_x_ray_ray(P, U, Q, V, X, 3), 1);
    EXPECT_NEAR(X[0], 2, 1e-15);
    EXPECT_NEAR(X[1], 0, 1e-15);
    // Skew lines: midpoint of the closest points, no intersection.
    const double S[3] = {2, -1, 1};
    // The closest points are (2, 0, 0) and (2, 0, 1), so X is filled with z = 0.5 although the
    // result is 0. Callers must test the return value, not X.
    EXPECT_EQ(nux_x_ray_ray(P, U, S, V, X, 3), 0);
    EXPECT_NEAR(X[2], 0.5, 1e-15);
    // Parallel lines.
    const double R[3] = {0, 1, 0};
    EXPECT_EQ(nux_x_ray_ray(P, U, R, U, X, 3), 0);
    // A quarter circle of radius 2: 4 r sin(pi / 8).
    const double A[2] = {2, 0}, B[2] = {2, 2}, D[2] = {0, 2};
    EXPECT_NEAR(nux_fn_conic_dt(A, B, D, std::cos(kPi / 4), 2), 8 * std::sin(kPi / 8), 1e-14);
    // A straight span: the chord.
    const double M[2] = {1, 1};
    // The middle control point lies on the chord and has weight 1, so the length is simply that
    // from (2, 0) to (0, 2).
    EXPECT_NEAR(nux_fn_conic_dt(A, M, D, 1.0, 2), std::sqrt(8.0), 1e-14);
}

TEST(CircleArcRadius, QuadrantsOfTheSweep)
{
    // Negative sense about +z: from (1, 0) clockwise to (0, 1) is 270 degrees.
    const double C[2] = {0, 0}, N[3] = {0, 0, 1};
    // The clockwise sweep is -ang, plus 2 pi when ang is positive. So pi/2 leaves exactly three
    // quarters and three spans, while 1.2 leaves 5.08 and needs a fourth.
    struct Case {
        double ang; // end point angle, counter-clockwise
        int spans;
    } cases[] = {{-0.5, 1}, {-2.0, 2}, {-4.0, 3}, {kPi / 2, 3}, {1.2, 4}};
    for (const Case &c : cases) {
        const double P0[2] = {1, 0}, P2[2] = {std::cos(c.ang), std::sin(c.ang)};
        int err = -1;
        Spline bs(nux_bs_carc_radius(P0, P2, C, N, 1.0, 2, &err));
        ASSERT_TRUE(bs);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(bs->n, 2 * c.spans - 1) << c.ang;
        // A tiny step is taken because several of these arcs sweep more than half a turn, where
        // the cross product of distant points would change sign.
        EXPECT_LT(turn(bs.get(), 0.0, 1e-3), 0.0);
        const double Nn[3] = {0, 0, 1};
        for (int k = 0; k <= 16; ++k)
            EXPECT_LT(off_circle(at(bs.get(), t1(bs.get()) * k / 16, 2), C, 1.0, Nn, 2), 1e-12);
    }
    int err = 0;
    const double P0[2] = {1, 0};
    // Equal end points are refused with code 2 and not read as a full circle.
    EXPECT_FALSE(Spline(nux_bs_carc_radius(P0, P0, C, N, 1.0, 2, &err)));
    EXPECT_EQ(err, 2);
}

TEST(CircleArcAngles, TiltedNormalIn3D)
{
    // The reference direction is projected into the plane of N; angles turn
    // positively about N, and the curve wrapper holds the same arc.
    const double C[3] = {1, 2, 3}, N[3] = {0, 1, 1}, Pref[3] = {3, 2.5, 3.5};
    // Pref - C is (2, 0.5, 0.5). Removing its part along n, (0, 0.5, 0.5), leaves (2, 0, 0), which
    // gives the zero-angle direction u.
    const double s = std::sqrt(0.5), n[3] = {0, s, s};
    const double u[3] = {1, 0, 0}, v[3] = {0, s, -s}; // v = n x u
    const double r = 2.0, a0 = 0.3, a1 = 2.5;
    Spline bs(nux_bs_carc_ang_3d(C, N, r, Pref, a0, a1));
    ASSERT_TRUE(bs);
    EXPECT_EQ(bs->n, 3); // two spans for a sweep of 2.2
    EXPECT_EQ(bs->form, -2);
    for (int i = 0; i <= 8; ++i) {
        const double f = i / 8.0;
        const auto P = at(bs.get(), t1(bs.get()) * f, 3);
        // The unit vector n is passed here because N has length sqrt(2) and would falsify the
        // measured height.
        EXPECT_LT(off_circle(P, C, r, n, 3), 1e-12);
    }
    for (double a : {a0, a1}) {
        const auto P = at(bs.get(), a == a0 ? 0.0 : t1(bs.get()), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(P[(size_t)i], C[i] + r * (std::cos(a) * u[i] + std::sin(a) * v[i]), 1e-14);
    }
    Curve crv(nux_crv_carc_ang(C, N, r, Pref, a0, a1, 3));
    ASSERT_TRUE(crv);
    EXPECT_EQ(crv->nbs, 1);
    // The end points are compared exactly, so the wrapper has to hold the very arc the spline
    // builder makes, not one equal within a tolerance.
    const auto E = at(crv.get(), t1(crv->bs0), 3), F = at(bs.get(), t1(bs.get()), 3);
    EXPECT_EQ(E, F);
    // A normal along the reference direction leaves no plane for it.
    const double Nbad[3] = {2, 0.5, 0.5};
    EXPECT_FALSE(Spline(nux_bs_carc_ang_3d(C, Nbad, r, Pref, a0, a1)));
    EXPECT_FALSE(Curve(nux_crv_carc_ang(C, Nbad, r, Pref, a0, a1, 3)));
}
