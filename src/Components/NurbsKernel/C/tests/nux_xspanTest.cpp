// Closed-form span pair solvers within a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/intersect/nux_xspan.h"
#include "nux_ccxTestUtil.h"

namespace {

struct XSpan : ::testing::Test {
    void SetUp() override { nux_init(); }
};

using XsPair = nuxtest::XccPair;

TEST_F(XSpan, CrossingSegments)
{
    // A has the point (s, s) and B the point (2t, 2 - 2t), so they meet at (1, 1), where s = 1 and
    // t = 0.5.
    XsPair X(nuxtest::make_spline(1, {0, 2}, {0, 0, 2, 2}, 2, false),
             nuxtest::make_spline(1, {0, 1}, {0, 2, 2, 0}, 2, false), 0.1);
    int st = -1;
    nux_x_seg_seg_eps(X.P(), X.Q(), X.h, 0, &st);
    EXPECT_EQ(st, 0);
    auto r = X.recs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0]->s, 1.0, 1e-12);
    EXPECT_NEAR(r[0]->t, 0.5, 1e-12);
    EXPECT_EQ(r[0]->dist, 0.0);
    EXPECT_EQ(r[0]->from, 1);
    EXPECT_EQ(r[0]->to, 1);
    // Swapped: s stays on crvA.
    XsPair Y(nuxtest::make_spline(1, {0, 2}, {0, 0, 2, 2}, 2, false),
             nuxtest::make_spline(1, {0, 1}, {0, 2, 2, 0}, 2, false), 0.1);
    // The spans go in as B, then A, with the fourth argument 1 instead of 0. The record must still
    // hold A's 1.0 in s, not B's 0.5.
    nux_x_seg_seg_eps(Y.Q(), Y.P(), Y.h, 1, &st);
    ASSERT_EQ(Y.recs().size(), 1u);
    EXPECT_NEAR(Y.recs()[0]->s, 1.0, 1e-12);
}

TEST_F(XSpan, CollinearOverlapGivesItsEnds)
{
    // A is x = s on [0, 2] and B is x = 1 + t on [1, 3]. They share x from 1 to 2, so (s, t) runs
    // from (1, 0) to (2, 1).
    XsPair X(nuxtest::make_spline(1, {0, 2}, {0, 0, 2, 0}, 2, false),
             nuxtest::make_spline(1, {0, 2}, {1, 0, 3, 0}, 2, false), 0.1);
    int st = -1;
    nux_x_seg_seg_eps(X.P(), X.Q(), X.h, 0, &st);
    auto r = X.recs();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->s, 1.0);
    EXPECT_EQ(r[0]->t, 0.0);
    EXPECT_EQ(r[1]->s, 2.0);
    EXPECT_EQ(r[1]->t, 1.0);
    // The sides of the two records that face the shared stretch hold 0, while the side before it
    // holds 1 as at a plain crossing.
    EXPECT_EQ(r[0]->to, 0);
    EXPECT_EQ(r[1]->from, 0);
    EXPECT_EQ(r[0]->from, 1);
}

TEST_F(XSpan, BezierAgainstSegmentAndArc)
{
    // A cubic crossing the segment y = 0 twice.
    XsPair X(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, -1, 1, 2, 3, 2, 4, -1}, 2, false),
             nuxtest::make_spline(1, {0, 4}, {0, 0, 4, 0}, 2, false), 0.01);
    // The cubic's height is 9u(1 - u) - 1, which is zero at u of about 0.127 and 0.873, hence two
    // records.
    int st = -1;
    nux_x_Bez_seg_eps(0, X.P(), X.Q(), X.h, &st);
    EXPECT_EQ(st, 0);
    auto r = X.recs();
    ASSERT_EQ(r.size(), 2u);
    for (auto *x : r) {
        EXPECT_LT(x->dist, 1e-9);
        EXPECT_NEAR(x->A[1], 0.0, 1e-9);
        EXPECT_NEAR(x->t, x->A[0], 1e-9);
    }
    // An arc span against a segment passing outside its parallelogram.
    const double h = std::sqrt(0.5);
    NUX_SPLINE *arc = nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 0, 1, 1, 1, h, 0, 1, 1}, 2, true);
    arc->ctype = 3;
    XsPair Y(arc, nuxtest::make_spline(1, {0, 1}, {1.5, -1, 1.5, 3}, 2, false), 0.1);
    nux_x_Bez_seg_eps(0, Y.P(), Y.Q(), Y.h, &st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(Y.recs().empty());
    // A cubic against the quarter arc: one crossing at x = sqrt(3) / 2.
    NUX_SPLINE *arc2 = nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 0, 1, 1, 1, h, 0, 1, 1}, 2, true);
    arc2->ctype = 3;
    // The cubic is the straight stroke y = 0.5 from x = -2 to 2. It meets the unit circle at x =
    // -sqrt(3) / 2 as well, but the quarter arc only has x >= 0.
    XsPair Z(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {-2, 0.5, -0.5, 0.5, 0.5, 0.5, 2, 0.5}, 2, false),
             arc2, 1e-3);
    nux_x_Bez_arc_eps(Z.P(), Z.Q(), Z.h, 0, &st);
    EXPECT_EQ(st, 0);
    auto z = Z.recs();
    ASSERT_EQ(z.size(), 1u);
    EXPECT_NEAR(z[0]->A[0], std::sqrt(3.0) / 2, 1e-8);
    EXPECT_LT(z[0]->dist, 1e-9);
}

} // namespace
