// Point-on-curve tests and the Bezier-form root finder.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "nux_splineTestUtil.h"

namespace {

struct PtOn : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(PtOn, BezierFormRoots)
{
    // x^2 - x + 0.21 = (x - 0.3)(x - 0.7) on [0, 1].
    const double c[3] = {0.21, -0.29, 0.21};
    double r[4];
    ASSERT_EQ(nux_Bez_zero(c, 2, 0, 1, 1, 1, r), 2);
    EXPECT_NEAR(r[0], 0.3, 1e-12);
    EXPECT_NEAR(r[1], 0.7, 1e-12);
    // The same on [2, 4]: the roots move with the interval.
    ASSERT_EQ(nux_Bez_zero(c, 2, 2, 0, 4, 0, r), 2);
    EXPECT_NEAR(r[0], 2.6, 1e-12);
    // Ends reported only when asked for and vanishing there.
    const double e[2] = {0.0, 1.0};
    EXPECT_EQ(nux_Bez_zero(e, 1, 0, 0, 1, 0, r), 0);
    ASSERT_EQ(nux_Bez_zero(e, 1, 0, 1, 1, 1, r), 1);
    EXPECT_EQ(r[0], 0.0);
    const double z[3] = {0, 0, 0};
    EXPECT_EQ(nux_Bez_zero(z, 2, 0, 0, 1, 0, r), 0);
    // (x - 0.2)(x - 0.5)(x - 0.9) = x^3 - 1.6 x^2 + 0.73 x - 0.09 in
    // Bernstein form.
    const double q[4] = {-0.09, -0.09 + 0.73 / 3, -0.09 + 2 * 0.73 / 3 - 1.6 / 3, 0.04};
    ASSERT_EQ(nux_Bez_zero(q, 3, 0, 0, 1, 0, r), 3);
    EXPECT_NEAR(r[0], 0.2, 1e-12);
    EXPECT_NEAR(r[1], 0.5, 1e-12);
    EXPECT_NEAR(r[2], 0.9, 1e-12);
}

TEST_F(PtOn, SplinesAndSpans)
{
    // Two cubic spans over [0, 1, 2].
    nuxtest::Spline s(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 2, 3, 3, 2, 4, 0}, 2, false));
    double t = -1, P[2];
    int err = -1;
    const double start[2] = {0, 0};
    EXPECT_EQ(nux_pt_on_bs(s.get(), start, &t, 1e-6, &err), 1);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(err, 0);
    nux_eval_bs_0(1.0, s.get(), P);
    EXPECT_EQ(nux_pt_on_bs(s.get(), P, &t, 1e-6, &err), 1);
    EXPECT_EQ(t, 1.0); // the end of the first span
    nux_eval_bs_0(1.37, s.get(), P);
    EXPECT_EQ(nux_pt_on_bs(s.get(), P, &t, 1e-6, &err), 1);
    EXPECT_NEAR(t, 1.37, 1e-9);
    // 2 tol off the curve along its normal: rejected.
    double D[2];
    nux_eval_bs_1(1.37, s.get(), P, D);
    const double l = std::hypot(D[0], D[1]);
    const double off[2] = {P[0] - 2e-6 * D[1] / l, P[1] + 2e-6 * D[0] / l};
    EXPECT_EQ(nux_pt_on_bs(s.get(), off, &t, 1e-6, &err), 0);
    nuxtest::Curve crv(nux_crv_bs(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 2, 3, 3, 2, 4, 0}, 2, false)));
    EXPECT_EQ(nux_pt_on_crv(crv.get(), P, &t, 1e-6, &err), 1);
    EXPECT_NEAR(t, 1.37, 1e-9);
    EXPECT_EQ(nux_q_pt_on_crv(P, crv.get(), 1e-6, &t, &err), 1);
    EXPECT_NEAR(t, 1.37, 1e-9);
    EXPECT_EQ(nux_q_pt_on_crv(off, crv.get(), 1e-6, &t, &err), 0);
}

TEST_F(PtOn, RationalLineMatchesByWeights)
{
    nuxtest::Spline l(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 4, 0, 3}, 2, true));
    const double mid[2] = {2, 0};
    double t = -1;
    EXPECT_EQ(nux_pt_on_line(l.get(), mid, &t, 1e-9), 1);
    EXPECT_DOUBLE_EQ(t, 0.25);
}

TEST_F(PtOn, ClosedSpanAndEndReports)
{
    // A span starting and ending at one point has no chord.
    nuxtest::Spline loop(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 2, 1, -2, 1, 0, 0}, 2, false));
    double P[2], t = -1;
    nux_eval_bs_0(0.5, loop.get(), P);
    EXPECT_EQ(nux_pt_on_Bez(loop.get(), P, &t, 1e-12), 0);
    // The _eps record: nearest end over the spans, nearest interior point.
    nuxtest::Spline s(nuxtest::make_spline(1, {0, 1, 2}, {0, 0, 1, 0, 1, 1}, 2, false));
    const double X[2] = {0.9, 0.05};
    NUX_PT_ON_BS_DATA rec;
    EXPECT_EQ(nux_pt_on_bs_eps(X, s.get(), 0.2, &rec), 1);
    EXPECT_EQ(rec.end_hit, 1);
    EXPECT_EQ(rec.end_t, 1.0);
    EXPECT_EQ(rec.in_flag, 1);
    EXPECT_NEAR(rec.in_d, 0.05, 1e-12);
    // A closed curve: a point at its junction reports the start.
    nuxtest::Curve c(nux_crv_bs(nuxtest::make_spline(1, {0, 1, 2, 3}, {0, 0, 1, 0, 1, 1, 0, 0}, 2, false)));
    const double O[2] = {0, 0};
    EXPECT_EQ(nux_q_pt_on_crv_soe(O, c.get(), 1e-9, &t), -1);
    EXPECT_EQ(t, 0.0);
    double E[2];
    nux_q_crv_soe(c.get(), 1, E);
    EXPECT_EQ(E[0], 0.0);
    EXPECT_EQ(E[1], 0.0);
}

} // namespace
