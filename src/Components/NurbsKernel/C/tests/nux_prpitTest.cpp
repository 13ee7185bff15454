// Perpendicular feet on power-form spans and the two-spline iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/queries/nux_prpit.h"
#include "nux_splineTestUtil.h"

namespace {

struct PrpIt : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(PrpIt, FeetOnAPowerFormLine)
{
    // The line (t, 0) over [2, 4] as a span in power form of its fraction.
    nuxtest::Spline line(nuxtest::make_spline(1, {2, 4}, {2, 0, 4, 0}, 2, false));
    ASSERT_EQ(nux_bs_Bez_to_pow(line.get()), line.get());
    ASSERT_EQ(line->ctype, NUX_POWER);
    const double P[2] = {3.0, 1.0};
    double out[8];
    const double whole[2] = {2, 4}, late[2] = {3.5, 4}, end[2] = {2, 3};
    ASSERT_EQ(nux_prp_pow(P, line.get(), whole, out), 1);
    EXPECT_NEAR(out[0], 3.0, 1e-14);
    EXPECT_EQ(nux_prp_pow(P, line.get(), late, out), 0);
    ASSERT_EQ(nux_prp_pow(P, line.get(), end, out), 1); // the end is included
    EXPECT_NEAR(out[0], 3.0, 1e-14);
    // A rational quarter circle about its centre: every parameter is a foot.
    const double h = std::sqrt(0.5);
    nuxtest::Spline arc(nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 0, 1, 1, 1, h, 0, 1, 1}, 2, true));
    ASSERT_TRUE(nux_bs_Bez_to_pow(arc.get()));
    const double O[2] = {0, 0}, unit[2] = {0, 1};
    EXPECT_EQ(nux_prp_pow(O, arc.get(), unit, out), -1);
    // From outside the arc: the foot on the ray through P.
    const double Q[2] = {2 * std::cos(0.5), 2 * std::sin(0.5)};
    ASSERT_EQ(nux_prp_pow(Q, arc.get(), unit, out), 1);
    double X[2];
    nux_eval1_0(out[0], arc.get(), X);
    EXPECT_NEAR(std::atan2(X[1], X[0]), 0.5, 1e-12);
}

// A span in powers of [0, 1]: x = t + c t^m, y = 0, with unit weights when
// rational (every weight coefficient but the first zero).
NUX_SPLINE *prpit_power_span(int m, bool rat, double c)
{
    std::vector<double> knots(static_cast<size_t>(2 * m));
    for (int i = 0; i < m; ++i)
        knots[static_cast<size_t>(m + i)] = 1.0;
    std::vector<double> pts;
    for (int i = 0; i <= m; ++i) {
        pts.push_back(i == 1 ? 1.0 : i == m ? c : 0.0);
        pts.push_back(0.0);
        if (rat)
            pts.push_back(i == 0 ? 1.0 : 0.0);
    }
    NUX_SPLINE *s = nuxtest::make_spline(m, knots, pts, 2, rat);
    if (s) {
        s->ctype = NUX_POWER01;
        if (rat)
            s->rat = -1;
    }
    return s;
}

// The feet polynomial of the highest degrees accepted (3m coefficients
// with weights, 2m without) and the refusals just beyond them.
TEST_F(PrpIt, FeetOnSpansOfTheHighestDegrees)
{
    struct Case {
        int m;
        bool rat;
        int want;
    };
    const Case cases[] = {{32, true, 1}, {49, false, 1}, {33, true, -2}, {50, false, -2}};
    for (const Case &c : cases) {
        nuxtest::Spline s(prpit_power_span(c.m, c.rat, 1e-3));
        ASSERT_TRUE(s) << c.m;
        const double P[2] = {0.5, 1.0}, iv[2] = {0.0, 1.0};
        double out[160];
        const int n = nux_prp_pow(P, s.get(), iv, out);
        ASSERT_EQ(n, c.want) << c.m;
        if (n == 1) {
            EXPECT_NEAR(out[0] + 1e-3 * std::pow(out[0], c.m), 0.5, 1e-13) << c.m;
        }
    }
}

TEST_F(PrpIt, ExtremalChordOfSkewAndParallelLines)
{
    nuxtest::Spline a(nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false));
    nuxtest::Spline b(nuxtest::make_spline(1, {0, 1}, {0.3, -1, 1, 0.3, 1, 1}, 3, false));
    double s = 0.9, t = 0.1, A[3], B[3];
    EXPECT_EQ(nux_extr_bs_bs_it(a.get(), b.get(), &s, &t, A, B), 0);
    EXPECT_NEAR(s, 0.3, 1e-9);
    EXPECT_NEAR(t, 0.5, 1e-9);
    EXPECT_NEAR(A[0], 0.3, 1e-9);
    EXPECT_NEAR(B[2], 1.0, 1e-9);
    // Parallel lines: every chord across is extremal; the half steps reach one.
    nuxtest::Spline c(nuxtest::make_spline(1, {0, 1}, {0, 1, 0, 1, 1, 0}, 3, false));
    s = 0.2;
    t = 0.8;
    EXPECT_EQ(nux_extr_bs_bs_it(a.get(), c.get(), &s, &t, A, B), 0);
    EXPECT_NEAR(s, t, 1e-6);
}

TEST_F(PrpIt, CommonTangentOfTwoCircles)
{
    const double h = std::sqrt(0.5);
    // Upper halves of two unit circles centred at (0, 0) and (3, 0), each
    // as two rational quadratic quarters.
    auto half = [h](double cx) {
        return nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2},
                                    {cx + 1, 0, 1, cx + 1, 1, h, cx, 1, 1, cx - 1, 1, h, cx - 1, 0, 1},
                                    2, true);
    };
    nuxtest::Spline a(half(0.0)), b(half(3.0));
    double s = 0.8, t = 1.2, A[2], B[2];
    EXPECT_EQ(nux_tan_bs2_it(a.get(), &s, b.get(), &t, nullptr, A, B), 0);
    EXPECT_NEAR(A[0], 0.0, 1e-6);
    EXPECT_NEAR(A[1], 1.0, 1e-9);
    EXPECT_NEAR(B[0], 3.0, 1e-6);
    EXPECT_NEAR(B[1], 1.0, 1e-9);
    // Touching curves started where they meet: degenerate.
    nuxtest::Spline c(half(2.0));
    s = 0.0;
    t = 2.0;
    EXPECT_EQ(nux_tan_bs2_it(a.get(), &s, c.get(), &t, nullptr, A, B), -1);
}

} // namespace
