// Closest point of curves and Bezier spans from a start parameter: knots
// snapped, kinks and joints, the flat case of a circle's centre, refused
// dimensions and clamped starts; distances beside a dense sampling and
// beside OpenCASCADE's curve projector where it is linked.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/queries/nux_clspcrv.h"
#include "nux_splineTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

struct ClspCrv : ::testing::Test {
    void SetUp() override { nux_init(); }
};

double clsp_sample_min(NUX_SPLINE *bs, const double *q, double a, double b, int n)
{
    double best = HUGE_VAL, P[3] = {0, 0, 0};
    for (int i = 0; i <= n; ++i) {
        nux_eval1_0(a + (b - a) * i / n, bs, P);
        const double d = std::sqrt((P[0] - q[0]) * (P[0] - q[0]) + (P[1] - q[1]) * (P[1] - q[1]) +
                                   (P[2] - q[2]) * (P[2] - q[2]));
        if (d < best)
            best = d;
    }
    return best;
}

TEST_F(ClspCrv, KinkAndKnotSnap)
{
    // A polyline turning at t = 1 and t = 2; q outside the first corner.
    nuxtest::Curve crv(nux_crv_bs(nuxtest::make_spline(1, {0, 1, 2, 3}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0}, 3, false)));
    const double q[3] = {1.5, -0.5, 0.0};
    for (double start : {0.2, 1.0 + 1e-11, 1.0 - 1e-11, 1.7}) {
        double t = start, d = 0;
        EXPECT_EQ(as_clsp_crv_it(q, crv.get(), &t, &d), 1) << start;
        EXPECT_EQ(t, 1.0) << start; // the kink, exactly
        EXPECT_NEAR(d, std::sqrt(0.5), 1e-15);
    }
    // Starts outside the range are clamped into it; the walk still reaches
    // the nearest point of the last leg.
    const double q2[3] = {2.5, 1.2, 0.0};
    for (double start : {-5.0, 9.0}) {
        double t = start, d = 0;
        EXPECT_EQ(as_clsp_crv_it(q2, crv.get(), &t, &d), 1);
        EXPECT_NEAR(t, 3.0, 1e-12) << start;
        EXPECT_NEAR(d, std::hypot(0.5, 0.2), 1e-12);
    }
}

TEST_F(ClspCrv, CircleCentreAnswersTheLeftEnd)
{
    const double h = std::sqrt(0.5);
    nuxtest::Spline arc(nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 0, 1, 1, 1, h, 0, 1, 1}, 2, true));
    NUX_SPLINE *links[2] = {arc->next, arc->prev};
    const double c[2] = {0.0, 0.0};
    double t = -1, d = -1;
    EXPECT_EQ(as_clsp_Bez(c, arc.get(), &t, &d), 1);
    EXPECT_EQ(t, 0.0);
    EXPECT_NEAR(d, 1.0, 1e-15);
    // A point outside: the foot on the ray from the centre.
    const double q[2] = {2.0 * std::cos(0.3), 2.0 * std::sin(0.3)};
    EXPECT_EQ(as_clsp_Bez(q, arc.get(), &t, &d), 1);
    EXPECT_NEAR(d, 1.0, 1e-12);
    double P[2];
    nux_eval1_0(t, arc.get(), P);
    EXPECT_NEAR(std::atan2(P[1], P[0]), 0.3, 1e-8);
    // The caller's spline keeps its own links.
    EXPECT_EQ(arc->next, links[0]);
    EXPECT_EQ(arc->prev, links[1]);
}

TEST_F(ClspCrv, NearestSampleOfTheLastControlPoint)
{
    // A cubic whose nearest sample is the last one: the search starts at
    // the end and marches left to the interior foot.
    nuxtest::Spline bs(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 2, 0, 3, 0, 0}, 3, false));
    const double q[3] = {2.9, 0.9, 0.0};
    double t = 0, d = 0;
    EXPECT_EQ(as_clsp_Bez(q, bs.get(), &t, &d), 1);
    EXPECT_NEAR(d, clsp_sample_min(bs.get(), q, 0, 1, 20000), 1e-8);
    EXPECT_LT(t, 1.0);
}

TEST_F(ClspCrv, BrokenCurveStopsAtTheSplineEnd)
{
    // Two legs with a gap: the walk from the first does not cross.
    NUX_SPLINE *a = nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false);
    NUX_SPLINE *b = nuxtest::make_spline(1, {1, 2}, {1, 1, 0, 3, 1, 0}, 3, false);
    nuxtest::Curve crv(nux_crv_bs(a));
    nux_crv_app_bs(crv.get(), b);
    const double q[3] = {3.0, 1.0, 0.0};
    double t = 0.5, d = 0;
    EXPECT_EQ(as_clsp_crv_it(q, crv.get(), &t, &d), 1);
    EXPECT_EQ(t, 1.0);
    EXPECT_NEAR(d, std::hypot(2.0, 1.0), 1e-12);
    // Started on the second leg it finds q itself.
    t = 1.5;
    EXPECT_EQ(as_clsp_crv_it(q, crv.get(), &t, &d), 1);
    EXPECT_NEAR(t, 2.0, 1e-12);
    EXPECT_NEAR(d, 0.0, 1e-12);
}

TEST_F(ClspCrv, RefusesWhatItCannotHold)
{
    std::vector<double> pts(2 * 25, 0.0);
    pts[25] = 1.0;
    nuxtest::Curve wide(nux_crv_bs(nuxtest::make_spline(1, {0, 1}, pts, 25, false)));
    std::vector<double> q(25, 0.0);
    double t = 0.5, d = 7;
    EXPECT_EQ(as_clsp_crv_it(q.data(), wide.get(), &t, &d), -2);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(as_clsp_crv_it(q.data(), nullptr, &t, &d), -2);
}

TEST_F(ClspCrv, RandomCurvesMatchDenseSampling)
{
    nuxtest::Rng r(5);
    for (int k = 0; k < 20; ++k) {
        const int n = 6;
        std::vector<double> kn = nuxtest::random_knots(r, 3, n, true), pts;
        for (int i = 0; i < n + 3; ++i)
            for (int c = 0; c < 3; ++c)
                pts.push_back(r.uniform(-2, 2));
        NUX_SPLINE *bs = nuxtest::make_spline(3, kn, pts, 3, false);
        nuxtest::Curve crv(nux_crv_bs(bs));
        const double a = *bs->node0->t, b = *bs->noden->t;
        for (int j = 0; j < 10; ++j) {
            const double q[3] = {r.uniform(-3, 3), r.uniform(-3, 3), r.uniform(-3, 3)};
            double best_t = a, best = HUGE_VAL, P[3];
            for (int i = 0; i <= 4000; ++i) {
                const double s = a + (b - a) * i / 4000;
                nux_eval1_0(s, bs, P);
                const double dd = nuxtest::dist(P, q, 3);
                if (dd < best) {
                    best = dd;
                    best_t = s;
                }
            }
            // Started near the global foot, the walk settles on it.
            double t = best_t, d = 0;
            ASSERT_EQ(as_clsp_crv_it(q, crv.get(), &t, &d), 1) << k << " " << j;
            EXPECT_LE(d, best + 1e-12) << k << " " << j;
            nux_eval1_0(t, bs, P);
            EXPECT_NEAR(nuxtest::dist(P, q, 3), d, 1e-12);
            // From anywhere it ends on a local minimum no farther than the start.
            double t2 = a + (b - a) * r.uniform(0, 1), d2 = 0;
            nux_eval1_0(t2, bs, P);
            const double d_start = nuxtest::dist(P, q, 3);
            ASSERT_EQ(as_clsp_crv_it(q, crv.get(), &t2, &d2), 1);
            EXPECT_LE(d2, d_start + 1e-12);
        }
    }
}

#ifdef KR_HAVE_OCCT_ALGO
TEST_F(ClspCrv, DistancesAgreeWithOpenCascade)
{
    nuxtest::Rng r(9);
    for (bool rational : {false, true}) {
        const int n = 5, m = 3;
        std::vector<double> pts;
        for (int i = 0; i < n + m; ++i) {
            for (int c = 0; c < 3; ++c)
                pts.push_back(r.uniform(-2, 2));
            if (rational)
                pts.push_back(r.uniform(0.5, 2.0));
        }
        std::vector<double> kn;
        for (int i = 1 - m; i <= n + m - 1; ++i)
            kn.push_back(i < 0 ? 0.0 : (i > n ? n : i));
        NUX_SPLINE *bs = nuxtest::make_spline(m, kn, pts, 3, rational);
        nuxtest::Curve crv(nux_crv_bs(bs));
        const int stride = rational ? 4 : 3;
        TColgp_Array1OfPnt poles(1, n + m);
        TColStd_Array1OfReal w(1, n + m);
        for (int i = 0; i < n + m; ++i) {
            poles.SetValue(i + 1, gp_Pnt(pts[i * stride], pts[i * stride + 1], pts[i * stride + 2]));
            w.SetValue(i + 1, rational ? pts[i * stride + 3] : 1.0);
        }
        TColStd_Array1OfReal k(1, n + 1);
        TColStd_Array1OfInteger mult(1, n + 1);
        for (int i = 0; i <= n; ++i) {
            k.SetValue(i + 1, i);
            mult.SetValue(i + 1, (i == 0 || i == n) ? m + 1 : 1);
        }
        Handle(Geom_BSplineCurve) occ = rational ? new Geom_BSplineCurve(poles, w, k, mult, m)
                                                 : new Geom_BSplineCurve(poles, k, mult, m);
        GeomAPI_ProjectPointOnCurve proj;
        for (int j = 0; j < 100; ++j) {
            const double q[3] = {r.uniform(-3, 3), r.uniform(-3, 3), r.uniform(-3, 3)};
            proj.Init(gp_Pnt(q[0], q[1], q[2]), occ);
            if (proj.NbPoints() == 0)
                continue;
            // Started at the peer's nearest foot, both agree.
            double t = proj.LowerDistanceParameter(), d = 0;
            ASSERT_EQ(as_clsp_crv_it(q, crv.get(), &t, &d), 1);
            EXPECT_NEAR(d, proj.LowerDistance(), 1e-9) << j;
        }
    }
}
#endif

} // namespace
