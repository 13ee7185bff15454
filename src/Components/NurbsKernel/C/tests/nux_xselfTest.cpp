// Curve self-intersection: looping and folding spans, curves of several
// spans and splines, closed curves and the count service.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/intersect/nux_xself.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_ccxTestUtil.h"
#include "nux_pieceTestUtil.h"

namespace {

struct XSelf : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Loop of the cubic (0,0) (3,2) (-1,2) (2,0): it crosses itself at (1, 6/7)
// for u = 0.17267316 and 0.82732684.
const double xself_u1 = 0.17267316, xself_u2 = 0.82732684;

std::vector<double> xself_loop(int dim)
{
    const double p[4][2] = {{0, 0}, {3, 2}, {-1, 2}, {2, 0}};
    std::vector<double> v;
    for (auto &q : p) {
        v.push_back(q[0]);
        v.push_back(q[1]);
        if (dim == 3)
            v.push_back(0.0);
    }
    return v;
}

struct XselfRun {
    nuxtest::Curve c;
    NUX_CCXH *h;
    int status = -1;
    explicit XselfRun(NUX_SPLINE *bs) : c(nux_crv_bs(bs))
    {
        h = nux_bld_ccxh(c.get(), 0, nullptr);
        nux_x_crv_self(h, &status);
    }
    ~XselfRun()
    {
        h->crvA = h->crvB = nullptr;
        nux_db_ccxh(&h);
    }
    XselfRun(const XselfRun &) = delete;
    XselfRun &operator=(const XselfRun &) = delete;
    std::vector<NUX_CCXD *> recs() const { return nuxtest::ring_vec(h->ccxd0); }
};

TEST_F(XSelf, LoopingCubicSpanIn2DAnd3D)
{
    for (int dim : {2, 3}) {
        XselfRun X(nuxtest::make_spline(3, {2, 2, 2, 4, 4, 4}, xself_loop(dim), dim, false));
        EXPECT_EQ(X.status, 0);
        const auto v = X.recs();
        ASSERT_EQ(v.size(), 1u) << dim;
        EXPECT_LT(v[0]->s, v[0]->t);
        EXPECT_NEAR(v[0]->s, 2 + 2 * xself_u1, 1e-6);
        EXPECT_NEAR(v[0]->t, 2 + 2 * xself_u2, 1e-6);
        EXPECT_EQ(v[0]->ovl, 0);
        double P[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
        nux_eval_bs_0(v[0]->s, X.c->bs0, P);
        nux_eval_bs_0(v[0]->t, X.c->bs0, Q);
        EXPECT_LT(nuxtest::dist(P, Q, 3), 1e-6);
        NUX_CURVE *c = nux_crv_bs(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, xself_loop(dim), dim, false));
        int st = -1;
        EXPECT_EQ(nux_q_x_crv_self(&c, 0, &st), 1);
        EXPECT_EQ(st, 0);
        nux_delete(&c);
    }
}

TEST_F(XSelf, SpanKernels)
{
    struct Case {
        int m;
        std::vector<double> pts;
        int n;
        double a, b;
    } cases[] = {
        // The middle control point on the chord's line beyond the end: the
        // span overshoots and comes back over [1/3, 1].
        {2, {0, 0, 2, 0, 1, 0}, -1, 1.0 / 3, 1},
        // ... before the start: it starts backwards over [0, 2/3].
        {2, {1, 0, -1, 0, 2, 0}, -1, 0, 0.8},
        {2, {0, 0, 1, 1, 2, 0}, 0, 0, 0},     // a convex arc
        {3, {0, 0, 1, 0, 2, 0, 3, 0}, 0, 0, 0}, // a line
        // A cubic folding back along a line: out to 2 and back to 1.
        {3, {0, 0, 3, 0, 1.5, 0, 1, 0}, -1, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<double> k(2 * c.m, 0.0);
        for (int i = c.m; i < 2 * c.m; ++i)
            k[i] = 1.0;
        nuxtest::HeldPiece p(nuxtest::make_spline(c.m, k, c.pts, 2, false));
        int n = 7;
        double out[4] = {-1, -1, -1, -1};
        nux_x_self_Bez(p.p, &n, out);
        EXPECT_EQ(n, c.n) << c.m << " " << c.pts[2];
        if (c.n == -1 && c.m == 2) {
            // The stretch's two ends are one point of the span.
            double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
            nux_eval_bs_0(out[0], p.bs.get(), A);
            nux_eval_bs_0(out[1], p.bs.get(), B);
            EXPECT_NEAR(A[0], B[0], 1e-12);
            if (c.a > 0) {
                EXPECT_NEAR(out[0], c.a, 1e-12);
            }
        }
        if (c.n == -1 && c.m == 3) {
            double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
            nux_eval_bs_0(out[0], p.bs.get(), A);
            nux_eval_bs_0(out[1], p.bs.get(), B);
            EXPECT_NEAR(A[0], B[0], 1e-9);
            EXPECT_LT(out[0], out[1]);
        }
    }
}

TEST_F(XSelf, FoldingQuadraticGivesAnOverlapPiece)
{
    XselfRun X(nuxtest::make_spline(2, {0, 0, 3, 3}, {0, 0, 2, 0, 1, 0}, 2, false));
    const auto v = X.recs();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0]->s, 1.0, 1e-12);
    EXPECT_EQ(v[0]->s, v[0]->t);
    EXPECT_EQ(v[0]->ovl, 1);
    EXPECT_EQ(v[1]->s, 3.0);
    EXPECT_EQ(v[1]->t, 3.0);
    EXPECT_EQ(v[1]->ovl, 0);
}

TEST_F(XSelf, CurvesWithoutSelfIntersection)
{
    // A line, a convex arc, a wavy stroke of several spans whose spans
    // meet at knots, and a closed curve of two splines.
    std::vector<NUX_SPLINE *> cases = {
        nuxtest::make_spline(1, {0, 1}, {0, 0, 3, 1}, 2, false),
        nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 2, 0}, 2, false),
        nuxtest::make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 1, 1, 2, -1, 3, 1, 4, -1, 5, 0}, 2, false),
    };
    for (NUX_SPLINE *bs : cases) {
        XselfRun X(bs);
        EXPECT_EQ(X.status, 0);
        EXPECT_EQ(X.h->ccxd0, nullptr);
    }
    NUX_CURVE *c = nux_crv_bs(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 3, 2, 4, 0}, 2, false));
    nux_crv_app_bs(c, nuxtest::make_spline(3, {1, 1, 1, 2, 2, 2}, {4, 0, 3, -2, 1, -2, 0, 0}, 2, false));
    int st = -1;
    EXPECT_EQ(nux_q_x_crv_self(&c, 0, &st), 0);
    EXPECT_EQ(st, 0);
    nux_delete(&c);
}

TEST_F(XSelf, CrossingBetweenSplinesAndTrim)
{
    // Two splines: the second returns across the first.
    NUX_CURVE *c = nux_crv_bs(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 0, 2, 0, 3, 0}, 2, false));
    nux_crv_app_bs(c, nuxtest::make_spline(3, {1, 1, 1, 2, 2, 2}, {3, 0, 4, 2, 1, 2, 1.5, -1}, 2, false));
    NUX_CCXH *h = nux_bld_ccxh(c, 0, nullptr);
    int st = -1;
    nux_x_crv_self(h, &st);
    EXPECT_EQ(st, 0);
    const auto v = nuxtest::ring_vec(h->ccxd0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_LT(v[0]->s, 1.0);
    EXPECT_GT(v[0]->t, 1.0);
    EXPECT_NEAR(v[0]->P[1], 0.0, 1e-7);
    h->crvA = h->crvB = nullptr;
    nux_db_ccxh(&h);
    // Cutting the loop out leaves the curve before s and after t.
    st = -1;
    NUX_CURVE *orig = c;
    EXPECT_EQ(nux_q_x_crv_self(&c, 1, &st), 1);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, orig);
    NUX_CURVE *again = c;
    EXPECT_EQ(nux_q_x_crv_self(&again, 0, &st), 0);
    nux_delete(&c);
}

TEST_F(XSelf, MemoryReturns)
{
    nuxtest::Curve c(nux_crv_bs(nuxtest::make_spline(3, {2, 2, 2, 4, 4, 4}, xself_loop(2), 2, false)));
    nux_box(c.get());
    nuxtest::MemCount mc;
    NUX_CCXH *h = nux_bld_ccxh(c.get(), 0, nullptr);
    int st = 0;
    nux_x_crv_self(h, &st);
    EXPECT_NE(h->ccxd0, nullptr);
    h->crvA = h->crvB = nullptr;
    nux_db_ccxh(&h);
    EXPECT_EQ(mc.blocks(), 0);
}

} // namespace
