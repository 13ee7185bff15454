// Extremes of a spline in a direction: bulges, monotone pieces, flat
// stretches, a closed circle and an extreme on a knot.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/queries/nux_extdir.h"
#include "nux_splineTestUtil.h"

namespace {

struct ExtDir : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<double> ext_params(NUX_SPLINE *bs, const double *D, int *err = nullptr)
{
    NUX_BS_PT *ring = nullptr;
    int e = -1;
    nux_ext_dir_bs(D, bs, &ring, &e);
    if (err)
        *err = e;
    std::vector<double> t;
    if (!ring)
        return t;
    NUX_BS_PT *r = ring;
    do {
        EXPECT_EQ(r->bs, bs);
        EXPECT_LE(*r->node->t, r->t);
        t.push_back(r->t);
        r = r->next;
    } while (r != ring);
    nux_db_bs_pt(&ring);
    return t;
}

TEST_F(ExtDir, OpenSplines)
{
    const double Dy[2] = {0.0, 1.0};
    struct Case {
        const char *what;
        int m;
        std::vector<double> knots, pts;
        std::vector<double> expect;
    } cases[] = {
        // A cubic arch: start, its top at t = 0.5 by symmetry, end.
        {"bulge", 3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 2, 2, 3, 0}, {0.0, 0.5, 1.0}},
        {"monotone", 3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 2, 3, 3, 4}, {0.0, 1.0}},
        // Up, flat from t = 1 to 2, down.
        {"flat stretch", 1, {0, 1, 2, 3}, {0, 0, 1, 1, 2, 1, 3, 0}, {0.0, 1.0, 2.0, 3.0}},
        // Quadratic whose top is exactly the knot at 1 (C1 there).
        {"top on a knot", 2, {0, 0, 1, 2, 2}, {0, 0, 1, 1, 2, 1, 3, 0}, {0.0, 1.0, 2.0}},
        // A polyline that turns at a knot.
        {"corner", 1, {0, 1, 2}, {0, 0, 1, 1, 2, 0}, {0.0, 1.0, 2.0}},
    };
    for (const Case &c : cases) {
        nuxtest::Spline bs(nuxtest::make_spline(c.m, c.knots, c.pts, 2, false));
        NUX_CNODE *cursor = bs->node;
        int err = -1;
        const std::vector<double> t = ext_params(bs.get(), Dy, &err);
        EXPECT_EQ(err, 0) << c.what;
        ASSERT_EQ(t.size(), c.expect.size()) << c.what;
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.expect[i], 1e-9) << c.what << " " << i;
        EXPECT_EQ(bs->node, cursor) << c.what;
    }
}

TEST_F(ExtDir, ClosedCircleGivesItsLeftAndRightmostPoints)
{
    const double C[2] = {1.0, 2.0};
    int err = 0;
    nuxtest::Spline cir(nux_bs_cir_CrN(C, 3.0, nullptr, 2, &err));
    ASSERT_TRUE(cir.get());
    const double Dx[2] = {1.0, 0.0};
    const std::vector<double> t = ext_params(cir.get(), Dx);
    ASSERT_EQ(t.size(), 2u);
    double xs[2];
    for (int i = 0; i < 2; ++i) {
        double P[2];
        nux_eval1_0(t[static_cast<size_t>(i)], cir.get(), P);
        xs[i] = P[0];
        EXPECT_NEAR(P[1], 2.0, 1e-9);
    }
    EXPECT_NEAR(std::min(xs[0], xs[1]), -2.0, 1e-12);
    EXPECT_NEAR(std::max(xs[0], xs[1]), 4.0, 1e-12);
    EXPECT_LT(t[0], t[1]);
}

TEST_F(ExtDir, BezierSpanCodes)
{
    // One-dimensional quadratic 0, 1, 0 on [2, 4]: up, a top at 3, down.
    nuxtest::Spline b(nuxtest::make_spline(2, {2, 2, 4, 4}, {0, 1, 0}, 1, false));
    double v[5];
    int bf[5], af[5], n = 0;
    nux_ext_Bez(b.get(), v, bf, af, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(v[0], 2.0);
    EXPECT_NEAR(v[1], 3.0, 1e-12);
    EXPECT_EQ(v[2], 4.0);
    EXPECT_EQ(bf[0], -4);
    EXPECT_EQ(af[0], 1);
    EXPECT_EQ(bf[1], 2);
    EXPECT_EQ(af[1], -2);
    EXPECT_EQ(bf[2], -1);
    EXPECT_EQ(af[2], -4);
    // Flat.
    nuxtest::Spline f(nuxtest::make_spline(2, {0, 0, 1, 1}, {5, 5, 5}, 1, false));
    nux_ext_Bez(f.get(), v, bf, af, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(af[0], 0);
    EXPECT_EQ(bf[1], 0);
    // Power coefficients of one coordinate.
    double c[3];
    int deg = 7;
    nux_pow_select_coeff(b.get(), 0, c, &deg);
    EXPECT_EQ(deg, 2);
    EXPECT_EQ(c[1], 1.0);
    nux_pow_select_coeff(nullptr, 0, c, &deg);
    EXPECT_EQ(deg, -1);
}

} // namespace
