// Newton polish of intersections of two polynomial pieces.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_plyit.h"
#include "nux_pieceTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

struct PlyIt : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(PlyIt, TransversalCrossing)
{
    // A cubic arch over [0, 1] and a steep line over [2, 3] crossing it.
    nuxtest::Spline a(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 2, 2, 3, 0}, 2, false));
    nuxtest::Spline b(nuxtest::make_spline(1, {2, 3}, {1.2, -1, 1.4, 3}, 2, false));
    nuxtest::HeldPiece A(a.get(), false), B(b.get(), false);
    double y = 0, x = 0;
    ASSERT_EQ(nux_x_ply_it(A.p, B.p, 10, 0, 1, 2, 3, 0.5, 2.5, &y, &x), 1);
    double P[2], Q[2];
    nux_eval_bs_0(y, a.get(), P);
    nux_eval_bs_0(x, b.get(), Q);
    EXPECT_LT(std::hypot(P[0] - Q[0], P[1] - Q[1]), 1e-6);
    // A box that holds no crossing: the parameters stop at its bounds.
    EXPECT_EQ(nux_x_ply_it(A.p, B.p, 10, 0.0, 0.1, 2, 3, 0.05, 2.5, &y, &x), 0);
    EXPECT_EQ(y, 0.1);
}

TEST_F(PlyIt, TouchingPieces)
{
    // The parabola y = x^2 over [-1, 1] (as a quadratic) and the line y = 0.
    nuxtest::Spline a(nuxtest::make_spline(2, {0, 0, 1, 1}, {-1, 1, 0, -1, 1, 1}, 2, false));
    nuxtest::Spline b(nuxtest::make_spline(1, {0, 1}, {-1, 0, 1, 0}, 2, false));
    nuxtest::HeldPiece A(a.get(), false), B(b.get(), false);
    double y = 0, x = 0;
    // The closest-pair system is singular at a touch.
    EXPECT_EQ(nux_x_ply_it(A.p, B.p, 10, 0, 1, 0, 1, 0.5, 0.5, &y, &x), 0);
    EXPECT_EQ(y, 0.5);
    ASSERT_EQ(nux_ext_ply_it(A.p, B.p, 10, 0, 1, 0, 1, 0.4, 0.6, &y, &x), 1);
    EXPECT_NEAR(y, 0.5, 1e-4);
    EXPECT_NEAR(x, 0.5, 1e-4);
    // Disjoint pieces (the line lifted by 1).
    nuxtest::Spline c(nuxtest::make_spline(1, {0, 1}, {-1, -1, 1, -1}, 2, false));
    nuxtest::HeldPiece C(c.get(), false);
    EXPECT_EQ(nux_x_ply_it(A.p, C.p, 10, 0, 1, 0, 1, 0.3, 0.6, &y, &x), 0);
    EXPECT_EQ(nux_ext_ply_it(A.p, C.p, 10, 0, 1, 0, 1, 0.3, 0.6, &y, &x), 0);
}

} // namespace
