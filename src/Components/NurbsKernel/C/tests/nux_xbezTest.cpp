// Candidates of Bezier spans against lines, circles and points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "nux_splineTestUtil.h"

namespace {

struct XBez : ::testing::Test {
    void SetUp() override { nux_init(); }
};

bool xb_has(const std::vector<double> &v, int n, double x, double tol)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(v[(size_t)i] - x) < tol)
            return true;
    return false;
}

TEST_F(XBez, LineCandidatesHoldTheCrossings)
{
    // A cubic over [2, 4] in the plane crossing the x axis twice.
    nuxtest::Spline c(nuxtest::make_spline(3, {2, 2, 2, 4, 4, 4}, {0, -1, 1, 2, 2, 2, 3, -1}, 2, false));
    const double O[2] = {-5, 0}, V[2] = {1, 0};
    std::vector<double> r((size_t)nux_xbez_roots_cap(3));
    const int n = nux_x_Bez_line_eps1(c.get(), O, V, r.data());
    ASSERT_GT(n, 0);
    // The crossings by bisection on y(t).
    auto y = [&](double t) {
        double P[2];
        nux_eval_bs_0(t, c.get(), P);
        return P[1];
    };
    int found = 0;
    for (int k = 0; k < 200; ++k) {
        double a = 2 + k * 0.01, b = a + 0.01;
        if (y(a) * y(b) < 0) {
            for (int i = 0; i < 60; ++i) {
                const double m = 0.5 * (a + b);
                (y(a) * y(m) <= 0 ? b : a) = m;
            }
            EXPECT_TRUE(xb_has(r, n, 0.5 * (a + b), 1e-6)) << a;
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(r[(size_t)i], 2.0);
        EXPECT_LE(r[(size_t)i], 4.0);
    }
    // A segment along the line: -1.
    nuxtest::Spline s(nuxtest::make_spline(1, {0, 1}, {1, 0, 3, 0}, 2, false));
    EXPECT_EQ(nux_x_Bez_line_eps1(s.get(), O, V, r.data()), -1);
}

TEST_F(XBez, CircleCandidatesAndPolish)
{
    // A segment through the unit circle (3D) meets it at x = +-0.6 (y 0.8).
    nuxtest::Spline s(nuxtest::make_spline(1, {0, 2}, {-2, 0.8, 0, 2, 0.8, 0}, 3, false));
    const double C[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    std::vector<double> r((size_t)nux_xbez_roots_cap(1));
    const int n = nux_x_Bez_carc_eps1(s.get(), C, N, 1.0, r.data());
    ASSERT_GT(n, 0);
    EXPECT_TRUE(xb_has(r, n, 0.7, 1e-6));
    EXPECT_TRUE(xb_has(r, n, 1.3, 1e-6));
    // A rational quarter circle lies on the circle.
    const double h = std::sqrt(0.5);
    nuxtest::Spline arc(nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 0, 0, 1, 1, 1, 0, h, 0, 1, 0, 1}, 3, true));
    EXPECT_EQ(nux_x_Bez_carc_eps1(arc.get(), C, N, 1.0, r.data()), -1);
    // The polish moves a rough start onto the crossing.
    double u = 0.72;
    nux_x_Bez_carc_corr(&u, s.get(), C, 1.0, N, NUX_tol_machsqrt, 6);
    EXPECT_NEAR(u, 0.7, 1e-9);
}

// The circle equation of a degree-m span has degree 4m, its derivative's
// numerator 8m - 1 for a rational span: high degrees need room for both.
TEST_F(XBez, CircleCandidatesOfHighDegreeSpans)
{
    const double C[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    for (int m : {5, 9, 12})
        for (bool rational : {false, true}) {
            SCOPED_TRACE(testing::Message() << "degree " << m << (rational ? " rational" : ""));
            // The segment of CircleCandidatesAndPolish, its points evenly
            // spread, so the parameter still runs linearly over [0, 2].
            std::vector<double> knots, pts;
            for (int i = 0; i < m; ++i)
                knots.push_back(0.0);
            for (int i = 0; i < m; ++i)
                knots.push_back(2.0);
            for (int i = 0; i <= m; ++i) {
                pts.insert(pts.end(), {-2.0 + 4.0 * i / m, 0.8, 0.0});
                if (rational)
                    pts.push_back(1.0);
            }
            nuxtest::Spline s(nuxtest::make_spline(m, knots, pts, 3, rational));
            ASSERT_NE(s.get(), nullptr);
            std::vector<double> r((size_t)nux_xbez_roots_cap(m));
            const int n = nux_x_Bez_carc_eps1(s.get(), C, N, 1.0, r.data());
            ASSERT_GT(n, 0);
            EXPECT_TRUE(xb_has(r, n, 0.7, 1e-6));
            EXPECT_TRUE(xb_has(r, n, 1.3, 1e-6));
        }
}

TEST_F(XBez, ClosestPointCandidates)
{
    nuxtest::Spline c(nuxtest::make_spline(3, {2, 2, 2, 4, 4, 4}, {0, -1, 1, 2, 2, 2, 3, -1}, 2, false));
    NUX_CLS_BEZ res;
    // A point on the span: its own parameter, distance 0.
    double P[2];
    nux_eval_bs_0(2.7, c.get(), P);
    nux_cls_pt_on_Bez_eps(P, c.get(), &res);
    ASSERT_EQ(res.found, 1);
    EXPECT_NEAR(res.t, 2.7, 1e-9);
    EXPECT_LT(res.d, 1e-9);
    // A point off the span: the nearest stationary point wins.
    const double X[2] = {1.5, 3.0};
    nux_cls_pt_on_Bez_eps(X, c.get(), &res);
    ASSERT_EQ(res.found, 1);
    double best = 1e300;
    for (int k = 0; k <= 20000; ++k) {
        double Q[2];
        nux_eval_bs_0(2 + k * 1e-4, c.get(), Q);
        best = std::fmin(best, std::hypot(Q[0] - X[0], Q[1] - X[1]));
    }
    EXPECT_NEAR(res.d, best, 1e-7);
    EXPECT_EQ(res.end_t, 2.0); // the start is nearer than the end
}

} // namespace
