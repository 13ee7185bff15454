// Procedural interface: Bezier points of cubic spans and bi-spans, spline
// comparison, the periodicity diagnosis and surface copies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxibez.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

class NuxiBez : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Bernstein evaluation of four points at s in [0, 1].
void nuxibezT_bezier(const double P[4][3], double s, double *out)
{
    // The weights add up to 1; at s = 0 only the first is left and the result is P[0], at s = 0.5
    // they are 1/8, 3/8, 3/8 and 1/8.
    const double b[4] = {(1 - s) * (1 - s) * (1 - s), 3 * s * (1 - s) * (1 - s), 3 * s * s * (1 - s),
                         s * s * s};
    for (int d = 0; d < 3; ++d)
        out[d] = b[0] * P[0][d] + b[1] * P[1][d] + b[2] * P[2][d] + b[3] * P[3][d];
}

TEST_F(NuxiBez, ABezierSplineGivesItsOwnPoints)
{
    // Three equal knots at either end of a cubic with one span mean the control points already are
    // the Bezier points, so they must come back unchanged.
    const std::vector<double> P = {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 0};
    Spline s(make_spline(3, {0, 0, 0, 1, 1, 1}, P, 3, false));
    // The conversion takes no span argument: it works on the span that begins at s->node, so the
    // tests set that before the call.
    s->node = s->node0;
    double q[4][3];
    ASSERT_EQ(1, NUXI_cubicSpanToBezierPoints(s.get(), q[0], q[1], q[2], q[3]));
    for (int i = 0; i < 4; ++i)
        for (int d = 0; d < 3; ++d)
            EXPECT_DOUBLE_EQ(P[static_cast<size_t>(3 * i + d)], q[i][d]) << i;
}

TEST_F(NuxiBez, InteriorSpanOfAUniformCubicMatchesTheCurve)
{
    // Unclamped uniform knots: every span needs both insertions.
    std::vector<double> P;
    for (int i = 0; i < 7; ++i)
        P.insert(P.end(), {double(i), std::cos(double(i)), 0.5 * i * i});
    std::vector<double> k;
    for (int i = 0; i < 9; ++i)
        k.push_back(double(i));
    Spline s(make_spline(3, k, P, 3, false));
    // Nine knots and degree 3 give four spans and seven points. node0 sits on knot 2, the next
    // node on 3.
    NUX_CNODE *n = s->node0->next; // span [3, 4]
    s->node = n;
    const double a = *n->t, b = *n->next->t;
    double q[4][3];
    ASSERT_EQ(1, NUXI_cubicSpanToBezierPoints(s.get(), q[0], q[1], q[2], q[3]));
    // Two cubics that agree at four parameters are the same, so five samples settle the whole
    // span. The Bezier parameter i/4 corresponds to a + (b - a) i/4 on the curve.
    for (int i = 0; i <= 4; ++i) {
        double X[3], Y[3];
        nuxibezT_bezier(q, i / 4.0, X);
        nux_eval1_0(a + (b - a) * i / 4.0, s.get(), Y);
        EXPECT_NEAR(0.0, dist(X, Y, 3), 1e-12) << i;
    }
}

TEST_F(NuxiBez, NothingForEmptySpansAndOtherDegrees)
{
    Spline s(make_spline(3, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0, 5, 1, 0},
                         3, false));
    // The 9s mark the output: a refused span must leave the caller's points as they were.
    double q[4][3] = {{9, 9, 9}};
    // The next node also has knot 1, so the span from here has length zero and there is nothing to
    // convert.
    NUX_CNODE *n = s->node0->next; // first node of the double knot at 1
    s->node = n;
    EXPECT_EQ(0, NUXI_cubicSpanToBezierPoints(s.get(), q[0], q[1], q[2], q[3]));
    EXPECT_EQ(9.0, q[0][0]);
    s->node = nullptr;
    EXPECT_EQ(0, NUXI_cubicSpanToBezierPoints(s.get(), q[0], q[1], q[2], q[3]));
    Spline quad(make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 0, 0}, 3, false));
    quad->node = quad->node0;
    EXPECT_EQ(0, NUXI_cubicSpanToBezierPoints(quad.get(), q[0], q[1], q[2], q[3]));
}

TEST_F(NuxiBez, SameSplinesInEitherDirection)
{
    const std::vector<double> P = {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 0, 5, 1, 0};
    // The knots are symmetric about 0.5, so reversal leaves their spacing alone and only the order
    // of the points tells a from b. With 1 as last argument the direction must match; with 0
    // either will do.
    Spline a(make_spline(3, {0, 0, 0, 0.5, 1, 1, 1}, P, 3, false));
    Spline b(nux_bs_copy(a.get(), nullptr, nullptr));
    nux_bs_dir_rev(b.get());
    EXPECT_EQ(1, NUXI_areSplinesTheSame(a.get(), a.get(), 1));
    EXPECT_EQ(0, NUXI_areSplinesTheSame(a.get(), b.get(), 1));
    EXPECT_EQ(1, NUXI_areSplinesTheSame(a.get(), b.get(), 0));
    // The same curve with one more span is not the same spline.
    Spline c(nux_bs_copy(a.get(), nullptr, nullptr));
    nux_bs_add_kn(0.25, 1, c.get());
    EXPECT_EQ(0, NUXI_areSplinesTheSame(a.get(), c.get(), 1));
    EXPECT_EQ(0, NUXI_areSplinesTheSame(a.get(), nullptr, 1));
}

TEST_F(NuxiBez, PeriodicityDiagnosis)
{
    // The start value -1 is none of the expected answers, so an output that is not written shows
    // up.
    int p = -1, k = -1, na = -1;
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0};
    Spline line(nux_bs_line_2pt(A, B, 3));
    NUXI_canBePeriodic(line.get(), &p, &k, &na);
    EXPECT_EQ(1, p);
    EXPECT_EQ(0, na);
    // A line of length 1e-7 is reported through na, with p at 0, whereas the line of length 1 sets
    // p and leaves na at 0.
    const double C[3] = {1e-7, 0, 0};
    Spline tiny(nux_bs_line_2pt(A, C, 3));
    NUXI_canBePeriodic(tiny.get(), &p, &k, &na);
    EXPECT_EQ(1, na);
    EXPECT_EQ(0, p);
    // A closed uniform cubic whose wrapped points repeat the first ones.
    std::vector<double> P;
    const double ring[6][2] = {{1, 0}, {0.5, 0.8}, {-0.5, 0.8}, {-1, 0}, {-0.5, -0.8}, {0.5, -0.8}};
    // A periodic cubic repeats its first three points at the end: six ring points plus three make
    // nine, matching the six spans that the eleven uniform knots give.
    for (int i = 0; i < 9; ++i)
        P.insert(P.end(), {ring[i % 6][0], ring[i % 6][1], 0.0});
    std::vector<double> kn;
    for (int i = 0; i < 11; ++i)
        kn.push_back(double(i));
    Spline closed(make_spline(3, kn, P, 3, false));
    NUXI_canBePeriodic(closed.get(), &p, &k, &na);
    EXPECT_EQ(0, p);
    EXPECT_EQ(0, k);
    EXPECT_EQ(0, na);
    NUXI_canBePeriodic(nullptr, &p, &k, &na);
    EXPECT_EQ(1, na);
}

TEST_F(NuxiBez, SurfaceCopiesAndBispans)
{
    HeldSrf s(grid_surface(2, 2, 2, 1, 3, {0, 0, 0.5, 1, 1}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.1 * i * j;
    }));
    void *cp = nullptr;
    ASSERT_EQ(0, NUXI_copySurface(s.s, &cp));
    ASSERT_NE(nullptr, cp);
    EXPECT_NE(static_cast<void *>(s.s), cp);
    nux_delete(&cp);
    // A spline handed in as a surface is recognised and refused, with null as output.
    Spline line(make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    EXPECT_EQ(-1, NUXI_copySurface(line.get(), &cp));
    EXPECT_EQ(nullptr, cp);
    EXPECT_EQ(0, NUXI_getNumberFacesinList(nullptr));

    void *bez = nullptr;
    EXPECT_EQ(-1, NUXI_bSplineSurfaceBispanAsBezier(nullptr, 0, 0, &bez));
    // The surface has two spans in u and one in v, so index 40 is out of range while index 1 is
    // the last valid one in u.
    EXPECT_EQ(-2, NUXI_bSplineSurfaceBispanAsBezier(s.s, 40, 0, &bez));
    ASSERT_EQ(0, NUXI_bSplineSurfaceBispanAsBezier(s.s, 1, 0, &bez));
    ASSERT_NE(nullptr, bez);
    // The second bi-span starts at u = 0.5.
    double X[3], Y[3];
    nux_eval2_0(0.5, 0.5, s.s, X);
    NUX_SURFACE *b = static_cast<NUX_SURFACE *>(bez);
    double d[4];
    nux_domain(b, d);
    // The domain is ordered u start, v start, u end, v end. The patch has a domain of its own, so
    // its u start and v middle are read from it rather than assumed to be 0.5 and 0.5.
    nux_eval2_0(d[0], 0.5 * (d[1] + d[3]), b, Y);
    EXPECT_NEAR(0.0, dist(X, Y, 3), 1e-12);
    // The patch is given back through nux_ret_bi_Bez, whereas the surface copy above goes through
    // nux_delete.
    nux_ret_bi_Bez(&b);
}

} // namespace
