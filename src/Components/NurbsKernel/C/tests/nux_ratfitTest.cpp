// Rational fits of curves given by points and unit tangents: segment
// planes and straightness tests, the rational cubic fit and the rational
// quadratic fit of a callback.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "nux_polylineTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

struct RatFit : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Circle of radius r about the origin in z = 0 (3 doubles), by angle.
struct RfCircle {
    double r = 1.0;
};
int rf_circle(double t, void *d, double *P, double *T)
{
    const double r = static_cast<RfCircle *>(d)->r;
    P[0] = r * std::cos(t);
    P[1] = r * std::sin(t);
    P[2] = 0.0;
    if (T) {
        T[0] = -std::sin(t);
        T[1] = std::cos(t);
        T[2] = 0.0;
    }
    return 0;
}
int rf_line(double t, void *, double *P, double *T)
{
    P[0] = 1.0 + 2.0 * t;
    P[1] = -1.0 + t;
    P[2] = 2.0 * t;
    if (T) {
        T[0] = 2.0 / 3.0;
        T[1] = 1.0 / 3.0;
        T[2] = 2.0 / 3.0;
    }
    return 0;
}
// y = x^3 on the plane z = 0: no conic fits it exactly.
int rf_line2(double t, void *, double *P, double *T)
{
    P[0] = 1.0 + 3.0 * t;
    P[1] = -1.0 + 4.0 * t;
    P[2] = 0.0;
    if (T) {
        T[0] = 0.6;
        T[1] = 0.8;
        T[2] = 0.0;
    }
    return 0;
}
int rf_cubic(double t, void *, double *P, double *T)
{
    P[0] = t;
    P[1] = t * t * t;
    P[2] = 0.0;
    if (T) {
        const double l = std::sqrt(1.0 + 9.0 * t * t * t * t);
        T[0] = 1.0 / l;
        T[1] = 3.0 * t * t / l;
        T[2] = 0.0;
    }
    return 0;
}
int rf_point(double, void *, double *P, double *T)
{
    P[0] = 1.0;
    P[1] = 2.0;
    P[2] = 3.0;
    if (T) {
        T[0] = 1.0;
        T[1] = T[2] = 0.0;
    }
    return 0;
}

double rf_t0(NUX_SPLINE *bs)
{
    return *bs->node0->t;
}
double rf_t1(NUX_SPLINE *bs)
{
    return *bs->noden->t;
}

// Largest distance of the fit's points from the source curve (dense
// polyline of the source over [a, b]).
double rf_deviation(NUX_SPLINE *bs, nux_pcrv_fn f, void *data, double a, double b)
{
    nuxtest::Polyline src(4001);
    for (size_t i = 0; i < src.size(); ++i) {
        double T[3];
        f(a + (b - a) * (double)i / (double)(src.size() - 1), data, src[i].data(), T);
    }
    const nuxtest::PolylineNearest nearest(src, 3);
    double worst = 0.0;
    for (int k = 0; k <= 400; ++k) {
        double P[3] = {0, 0, 0};
        nux_eval_bs_0(rf_t0(bs) + (rf_t1(bs) - rf_t0(bs)) * k / 400.0, bs, P);
        worst = std::fmax(worst, nearest(P));
    }
    return worst;
}

TEST_F(RatFit, BisectingPlaneByRayKind)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {2, 0, 0};
    double M[3], N[3];
    // One shoulder above the chord: the plane holds M and the shoulder and
    // stands perpendicular to the control triangle.
    const double S[3] = {1, 1, 0};
    ASSERT_EQ(nux_pln_quad_midchd(P0, S, S, P1, 1, M, N), 1);
    EXPECT_DOUBLE_EQ(M[0], 1.0);
    EXPECT_NEAR(std::fabs(N[0]), 1.0, 1e-15);
    // An off-centre shoulder tilts the plane.
    const double S2[3] = {1.5, 1, 0};
    ASSERT_EQ(nux_pln_quad_midchd(P0, S2, S2, P1, 1, M, N), 1);
    EXPECT_NEAR(N[0] * 0.5 + N[1] * 1.0, 0.0, 1e-15);
    EXPECT_GT(std::fabs(N[1]), 0.1);
    // Kind 0 (parallel tangents) and a plane nearly holding the chord both
    // fall back to the perpendicular bisector.
    ASSERT_EQ(nux_pln_quad_midchd(P0, M, M, P1, 0, M, N), 1);
    EXPECT_EQ(N[0], 1.0);
    const double S3[3] = {100, 0.1, 0};
    ASSERT_EQ(nux_pln_quad_midchd(P0, S3, S3, P1, 1, M, N), 1);
    EXPECT_EQ(N[0], 1.0);
    EXPECT_EQ(nux_pln_quad_midchd(P0, S, S, P0, 1, M, N), 0);
}

TEST_F(RatFit, StraightAndFlatSegments)
{
    double P0[3] = {0, 0, 0}, Pm[3] = {1, 0, 0}, P1[3] = {2, 0, 0};
    double T[3] = {1, 0, 0}, t0 = 0, tm = 0, t1 = 0;
    NUX_QD_SPSP r{};
    r.P0 = P0, r.P1 = P1, r.T0 = T, r.T1 = T;
    nux_qd_spsp_init(Pm, T, nullptr, nullptr, nullptr, nullptr, &t0, &tm, &t1, &r);
    nux_qd_plxsp_t(&r);
    EXPECT_EQ(t1, 2.0);
    EXPECT_EQ(tm, 1.0);
    EXPECT_EQ(nux_q_line_qd(&r, 1e-9), 1);
    EXPECT_EQ(nux_q_qd_flat(&r, 1e-9), 1);
    EXPECT_EQ(nux_qd_qtype_set(1, 1, &r, 1e-9), 1);
    EXPECT_EQ(nux_qd_spsp_qtype_set(0, 0, &r, 1e-9), 1);
    // An interior point off the line: a conic when the shape was found,
    // general otherwise.
    Pm[1] = 0.3;
    EXPECT_EQ(nux_q_line_qd(&r, 1e-3), 0);
    EXPECT_EQ(nux_q_qd_flat(&r, 1e-3), 0);
    EXPECT_EQ(nux_qd_spsp_qtype_set(2, 1, &r, 1e-3), 3);
    EXPECT_EQ(nux_qd_qtype_set(1, 0, &r, 1e-3), 0);
    // Behind the start along its tangent: not flat.
    Pm[0] = -0.5;
    Pm[1] = 0.0;
    EXPECT_EQ(nux_q_qd_flat(&r, 1.0), 0);
}

TEST_F(RatFit, ParameterPlaneGuess)
{
    const double a[2] = {0, 0}, b[2] = {3, 0}, da[2] = {0, 1}, db[2] = {0, -1};
    double out[2];
    nux_qm_init_uv(0.5, a, da, b, db, out);
    // Control points (0,0) (0,1) (3,1) (3,0).
    EXPECT_NEAR(out[0], 1.5, 1e-15);
    EXPECT_NEAR(out[1], 0.75, 1e-15);
    nux_qm_init_uv(0.25, a, da, b, db, out);
    EXPECT_NEAR(out[1], 3 * 0.75 * 0.75 * 0.25 + 3 * 0.75 * 0.25 * 0.25, 1e-15);
    const double c[2] = {1e-7, 0};
    nux_qm_init_uv(0.25, a, da, c, db, out);
    EXPECT_NEAR(out[0], 0.25e-7, 1e-22);
    EXPECT_EQ(out[1], 0.0);
}

TEST_F(RatFit, SpanPairFitsFailWithoutInteriorPoint)
{
    // The surface/surface point iteration is not there yet: no interior
    // point is found and the fit fails cleanly.
    double P0[3] = {0, 0, 0}, P1[3] = {1, 0, 0}, T[3] = {1, 0, 0};
    double Pm[3], Tm[3], t0 = 0, tm = 0, t1 = 0;
    double uv[2][2] = {{0, 0}, {1, 0}}, duv[2] = {1, 0}, uvm[2][2], duvm[2][2];
    NUX_QD_SPSP r{};
    r.P0 = P0, r.P1 = P1, r.T0 = T, r.T1 = T;
    for (int k = 0; k < 2; ++k) {
        r.uv0[k] = uv[0], r.uv1[k] = uv[1], r.duv0[k] = duv, r.duv1[k] = duv;
    }
    nux_qd_spsp_init(Pm, Tm, uvm[0], duvm[0], uvm[1], duvm[1], &t0, &tm, &t1, &r);
    double uva[2], uvb[2];
    NUX_SRFDAT a{}, b{};
    a.uv = uva;
    b.uv = uvb;
    int st = 0;
    EXPECT_EQ(nux_bs_spsp_init(&a, &b, &r, 1e-3, &st), nullptr);
    nuxtest::Spline seg(nux_bs_cub_rB(P0, P0, P1, P1, 1, 1, 0, 1, 3));
    EXPECT_EQ(nux_bs_spsp_ext(seg.get(), &a, &b, &r, 1e-3, &st), 0);
    EXPECT_EQ(seg->n, 1);
    // Beyond depth 16 nothing is tried.
    EXPECT_EQ(nux_bs_spsp_fit(17, seg.get(), &a, &b, 1e-3, &r, &st), 0);
}

TEST_F(RatFit, CircularArcIsOneSegment)
{
    RfCircle c{2.0};
    int st = -1;
    nuxtest::Spline bs(nux_bs_fit_pcrv(0.2, 1.7, rf_circle, &c, 1e-4, &st));
    ASSERT_TRUE(bs);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(bs->n, 1);
    EXPECT_EQ(bs->m, 3);
    EXPECT_EQ(bs->rat, 1);
    for (int k = 0; k <= 20; ++k) {
        double P[3];
        nux_eval_bs_0(rf_t1(bs.get()) * k / 20.0, bs.get(), P);
        EXPECT_NEAR(std::hypot(P[0], P[1]), 2.0, 1e-9);
    }
}

TEST_F(RatFit, StraightLineGetsInnerPointsAtThirds)
{
    int st = -1;
    nuxtest::Spline bs(nux_bs_fit_pcrv(0.0, 3.0, rf_line, nullptr, 1e-4, &st));
    ASSERT_TRUE(bs);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(bs->n, 1);
    const NUX_CNODE *n0 = bs->node0, *n1 = n0->next, *n2 = n1->next, *n3 = n2->next;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(n1->Pw[i], n0->Pw[i] + (n3->Pw[i] - n0->Pw[i]) / 3.0, 1e-9);
        EXPECT_NEAR(n2->Pw[i], n0->Pw[i] + 2.0 * (n3->Pw[i] - n0->Pw[i]) / 3.0, 1e-9);
    }
    EXPECT_EQ(n1->Pw[3], 1.0);
    EXPECT_EQ(n2->Pw[3], 1.0);
    EXPECT_NEAR(rf_t1(bs.get()), 9.0, 1e-9);
}

TEST_F(RatFit, ClosedAndDegenerateCurves)
{
    RfCircle c{1.0};
    int st = -1;
    nuxtest::Spline full(nux_bs_fit_pcrv(0.0, 2.0 * M_PI, rf_circle, &c, 1e-5, &st));
    ASSERT_TRUE(full);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(full->form, 1);
    double A[3], B[3];
    nux_eval_bs_0(rf_t0(full.get()), full.get(), A);
    nux_eval_bs_0(rf_t1(full.get()), full.get(), B);
    EXPECT_NEAR(A[0], 1.0, 1e-12);
    EXPECT_NEAR(B[0], 1.0, 1e-12);
    EXPECT_LT(rf_deviation(full.get(), rf_circle, &c, 0.0, 2.0 * M_PI), 1e-5);
    st = -1;
    EXPECT_EQ(nux_bs_fit_pcrv(0.0, 1.0, rf_point, nullptr, 1e-3, &st), nullptr);
    EXPECT_EQ(st, 8);
}

TEST_F(RatFit, ReversedRunStartsAtTheHigherParameter)
{
    int st = -1;
    nuxtest::Spline bs(nux_bs_fit_pcrv(1.0, 0.0, rf_cubic, nullptr, 1e-4, &st));
    ASSERT_TRUE(bs);
    EXPECT_EQ(st, 0);
    double A[3], B[3], D[3];
    nux_eval_bs_1(rf_t0(bs.get()), bs.get(), A, D);
    nux_eval_bs_0(rf_t1(bs.get()), bs.get(), B);
    EXPECT_NEAR(A[0], 1.0, 1e-12);
    EXPECT_NEAR(A[1], 1.0, 1e-12);
    EXPECT_NEAR(B[0], 0.0, 1e-12);
    // The fit leaves (1, 1) towards smaller x: the source tangent negated.
    EXPECT_LT(D[0], 0.0);
    EXPECT_LT(rf_deviation(bs.get(), rf_cubic, nullptr, 0.0, 1.0), 1e-4);
    EXPECT_EQ(nux_crv_rev(0), 0);
}

TEST_F(RatFit, NonConicCurveFitsWithinTolerance)
{
    for (double tol : {1e-2, 1e-4, 1e-6}) {
        int st = -1;
        nuxtest::Spline bs(nux_bs_fit_pcrv(-1.0, 1.0, rf_cubic, nullptr, tol, &st));
        ASSERT_TRUE(bs) << tol;
        EXPECT_EQ(st, 0) << tol;
        EXPECT_GT(bs->n, 1) << tol;
        EXPECT_LT(rf_deviation(bs.get(), rf_cubic, nullptr, -1.0, 1.0), tol) << tol;
    }
}

TEST_F(RatFit, EndlessSplittingFailsAtTheDepthBound)
{
    // A zero tolerance never accepts a conic for y = x^3: the halving stops
    // at its depth bound with a refinement failure instead of running on.
    int st = -1;
    nuxtest::Spline bs(nux_bs_fit_pcrv(0.1, 1.0, rf_cubic, nullptr, 0.0, &st));
    ASSERT_TRUE(bs);
    EXPECT_EQ(st, 6);
    st = -1;
    nuxtest::Spline q(nux_bs_fit_conic_pcrv(0.1, 1.0, rf_cubic, nullptr, nullptr, 0.0, &st));
    ASSERT_TRUE(q);
    EXPECT_EQ(st, 4);
}

TEST_F(RatFit, ConicFitOfArcsAndLines)
{
    // Quarter circle in 2D: one rational quadratic accepted at once.
    RfCircle c{3.0};
    int st = -1;
    nuxtest::Spline arc(nux_bs_fit_conic_pcrv(0.0, M_PI / 2, rf_circle, &c, nullptr, 1e-6, &st));
    ASSERT_TRUE(arc);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(arc->dim, 2);
    EXPECT_EQ(arc->m, 2);
    EXPECT_EQ(arc->n, 1);
    for (int k = 0; k <= 10; ++k) {
        double P[2];
        nux_eval_bs_0(rf_t1(arc.get()) * k / 10.0, arc.get(), P);
        EXPECT_NEAR(std::hypot(P[0], P[1]), 3.0, 1e-9);
    }
    // The same arc in 3D with the plane's normal, and a full circle.
    const double N[3] = {0, 0, 1};
    nuxtest::Spline arc3(nux_bs_fit_conic_pcrv(0.0, M_PI / 2, rf_circle, &c, N, 1e-6, &st));
    ASSERT_TRUE(arc3);
    EXPECT_EQ(arc3->dim, 3);
    EXPECT_EQ(arc3->n, 1);
    nuxtest::Spline full(nux_bs_fit_conic_pcrv(0.0, 2 * M_PI, rf_circle, &c, nullptr, 1e-6, &st));
    ASSERT_TRUE(full);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(full->form, 1);
    EXPECT_LT(rf_deviation(full.get(), rf_circle, &c, 0.0, 2 * M_PI), 1e-6);
    // A line: the straight step turns the quadratic into two spans along
    // the chord that meet with one tangent.
    nuxtest::Spline line(nux_bs_fit_conic_pcrv(0.0, 1.0, rf_line2, nullptr, nullptr, 1e-6, &st));
    ASSERT_TRUE(line);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(line->n, 2);
    EXPECT_LT(rf_deviation(line.get(), rf_line2, nullptr, 0.0, 1.0), 1e-9);
    // A cubic needs several segments, all within the tolerance.
    nuxtest::Spline cub(nux_bs_fit_conic_pcrv(0.0, 1.0, rf_cubic, nullptr, nullptr, 1e-5, &st));
    ASSERT_TRUE(cub);
    EXPECT_EQ(st, 0);
    EXPECT_GT(cub->n, 1);
    EXPECT_LT(rf_deviation(cub.get(), rf_cubic, nullptr, 0.0, 1.0), 1e-5);
    EXPECT_EQ(nux_bs_fit_conic_pcrv(0.0, 1.0, rf_point, nullptr, nullptr, 1e-5, &st), nullptr);
}

} // namespace
