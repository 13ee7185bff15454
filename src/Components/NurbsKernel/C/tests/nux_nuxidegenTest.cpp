// Procedural interface: degenerate splines, curves and spans, and knot
// removal at nodes and multiple knots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxidegen.h"
#include "NurbsKernel/C/interface/nux_nuxifile.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

// Each test builds a small spline, curve or curve list with a known degenerate piece or knot, runs
// one NUXI removal entry on it in place, and checks the result. The checks cover returned counts,
// list links, the parameter domain and points evaluated on the curve. Geometry is compared before
// and after at matching ends, since a removal may shorten the parameter range but must not move
// the curve. The fixture calls nux_init before each test.
class NuxiDegen : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// A degree-1 spline from x0 to x1 on [0, 1] (a point when they are equal).
NUX_SPLINE *nuxidegenT_line(double x0, double x1)
{
    // Two knots and two control points suffice at degree 1: knot lists here hold each end knot
    // degree times, so there are knots - degree + 1 control points.
    return make_spline(1, {0, 1}, {x0, 0, 0, x1, 0, 0}, 3, false);
}

std::vector<double> nuxidegenT_domain(NUX_SPLINE *bs)
{
    double d[2] = {0, 0};
    nux_domain(bs, d);
    return {d[0], d[1]};
}

TEST_F(NuxiDegen, PointSplinesLeaveACurveButNeverEmptyIt)
{
    Curve c(nux_crv_bs(nuxidegenT_line(0, 1)));
    nux_crv_app_bs(c.get(), nuxidegenT_line(1, 1));
    nux_crv_app_bs(c.get(), nuxidegenT_line(1, 2));
    ASSERT_EQ(3, c->nbs);
    EXPECT_EQ(1, NUXI_removeDegenerateSplines(c.get()));
    EXPECT_EQ(2, c->nbs);
    // Splines in a curve form a ring, so with two left, two steps from bs0 lead back to it.
    EXPECT_EQ(c->bs0, c->bs0->next->next);

    // The point spline first: the curve's first spline moves on.
    Curve p(nux_crv_bs(nuxidegenT_line(5, 5)));
    nux_crv_app_bs(p.get(), nuxidegenT_line(5, 6));
    EXPECT_EQ(1, NUXI_removeDegenerateSplines(p.get()));
    EXPECT_EQ(1, p->nbs);
    // An end at x = 6 shows that the spline from 5 to 6 survived, not the point at 5.
    EXPECT_DOUBLE_EQ(6.0, p->bs0->noden->Pw[0]);

    Curve one(nux_crv_bs(nuxidegenT_line(3, 3)));
    // A curve keeps its sole spline even when that is a point, so nothing is counted as removed.
    EXPECT_EQ(0, NUXI_removeDegenerateSplines(one.get()));
    EXPECT_EQ(1, one->nbs);
}

TEST_F(NuxiDegen, PointCurvesLeaveAListButNeverTheLast)
{
    // Points stand at both ends of the list, around the one real line, so head and tail each have
    // to be relinked.
    NUX_CRVS_LIST *l = nux_bld_crvl(nux_crv_bs(nuxidegenT_line(2, 2)));
    nux_crvl_app_crv(l, nux_crv_bs(nuxidegenT_line(0, 1)));
    nux_crvl_app_crv(l, nux_crv_bs(nuxidegenT_line(4, 4)));
    Owned<NUX_CRVS_LIST> list(l);
    EXPECT_EQ(2, NUXI_removeDegenerateCurves(l));
    ASSERT_EQ(1, l->n);
    EXPECT_EQ(nullptr, l->crvs0->prev);
    EXPECT_EQ(nullptr, l->crvs0->next);

    NUX_CRVS_LIST *m = nux_bld_crvl(nux_crv_bs(nuxidegenT_line(2, 2)));
    Owned<NUX_CRVS_LIST> single(m);
    EXPECT_EQ(0, NUXI_removeDegenerateCurves(m));
    EXPECT_EQ(1, m->n);
}

TEST_F(NuxiDegen, ACollapsedInteriorSpanGoesAndTheDomainShrinksByItsLength)
{
    // Piecewise Bezier cubic on [0, 3] whose middle piece [1, 2] has its
    // four control points at one place.
    std::vector<double> P = {0, 0, 0, 1, 1, 0, 2, 1, 0, 2, 0, 0, 2, 0, 0,
                             2, 0, 0, 2, 0, 0, 3, 1, 0, 4, 1, 0, 5, 0, 0};
    Spline s(make_spline(3, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, P, 3, false));
    ASSERT_TRUE(s);
    const int n0 = s->n;
    double A[3], B[3];
    nux_eval1_0(0.0, s.get(), A);
    nux_eval1_0(3.0, s.get(), B);
    ASSERT_EQ(0, NUXI_removeDegenerateSpans(s.get()));
    // The list of 12 knots gives 10 control points and n = 7. Dropping the span takes three knots
    // with it, leaving n = 4.
    EXPECT_EQ(n0 - 3, s->n);
    const std::vector<double> d = nuxidegenT_domain(s.get());
    EXPECT_DOUBLE_EQ(0.0, d[0]);
    EXPECT_DOUBLE_EQ(2.0, d[1]);
    double A2[3], B2[3];
    // Parameter 3 lies outside the shortened domain [0, 2], so the new ends are evaluated and
    // compared with the old end points.
    nux_eval1_0(d[0], s.get(), A2);
    nux_eval1_0(d[1], s.get(), B2);
    EXPECT_NEAR(0.0, dist(A, A2, 3), 1e-12);
    EXPECT_NEAR(0.0, dist(B, B2, 3), 1e-12);
}

TEST_F(NuxiDegen, CoincidingEndPointsBecomeARegularLastSpan)
{
    // The last four control points coincide: the last span is a point.
    std::vector<double> P = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0};
    Spline s(make_spline(3, {0, 0, 0, 1, 2, 3, 4, 4, 4}, P, 3, false));
    ASSERT_TRUE(s);
    ASSERT_EQ(0, NUXI_removeDegenerateSpans(s.get()));
    const std::vector<double> d = nuxidegenT_domain(s.get());
    double E[3];
    nux_eval1_0(d[1], s.get(), E);
    EXPECT_NEAR(3.0, E[0], 1e-9);
    EXPECT_NEAR(0.0, E[1], 1e-9);
    // The last span is regular: its derivative at the end does not vanish.
    double Q[3], D[3];
    nux_eval1_1(d[1], s.get(), Q, D);
    // Coinciding control points at the end would make this derivative zero.
    EXPECT_GT(std::sqrt(D[0] * D[0] + D[1] * D[1]), 1e-3);
}

TEST_F(NuxiDegen, SofteningATripleKnot)
{
    // Cubic with a triple knot at 1 on [0, 2].
    std::vector<double> P;
    for (int i = 0; i < 7; ++i)
        P.insert(P.end(), {double(i), std::sin(double(i)), 0.0});
    Spline s(make_spline(3, {0, 0, 0, 1, 1, 1, 2, 2, 2}, P, 3, false));
    ASSERT_TRUE(s);
    // Cleared first so that the assertion after the loop catches a failed search. The removal
    // entry gets no node argument, only the spline with this current node set.
    s->node = nullptr;
    for (NUX_CNODE *n = s->node0; n; n = n->next)
        if (*n->t == 1.0) {
            s->node = n;
            break;
        }
    ASSERT_NE(nullptr, s->node);
    // Asking for 3 at a triple knot is refused, and the same spline is then used for the valid
    // call.
    EXPECT_EQ(-1, NUXI_removeMultCnode(s.get(), 3));
    ASSERT_EQ(0, NUXI_removeMultCnode(s.get(), 1));
    EXPECT_EQ(1, NUXI_knotMultiplicity(s.get(), 1.0, 0));
    EXPECT_EQ(1, NUXI_knotMultiplicity(s.get(), 0.9, 0));
    EXPECT_EQ(1, NUXI_knotMultiplicity(s.get(), 1.1, 0));
    // Single knots at 0.9, 1 and 1.1 split [0, 2] into four spans.
    EXPECT_EQ(4, NUXI_numNonZeroSpans(s.get(), 0));
}

TEST_F(NuxiDegen, KnotRemovalOnlyInsideTheDomain)
{
    // A Bezier cubic with a knot inserted at 0.5: removable exactly.
    const std::vector<double> P = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0};
    Spline s(make_spline(3, {0, 0, 0, 1, 1, 1}, P, 3, false));
    Spline other(make_spline(3, {0, 0, 0, 1, 1, 1}, P, 3, false));
    nux_bs_add_kn(0.5, 1, s.get());
    nux_bs_add_kn(0.5, 1, other.get());
    ASSERT_EQ(2, s->n);
    NUX_CNODE *half = s->node0->next;
    ASSERT_EQ(0.5, *half->t);
    // The node has the same knot value but belongs to another spline, so nothing is removed and n
    // stays 2.
    EXPECT_EQ(0, NUXI_removeKnot(s.get(), other->node0->next, 1));
    EXPECT_EQ(2, s->n);
    NUXI_removeKnot(s.get(), half, 1);
    EXPECT_EQ(1, s->n);
    double Q[3];
    nux_eval1_0(0.5, s.get(), Q);
    // The original Bezier at 0.5 gives x = (0 + 3 + 6 + 3) / 8 = 1.5 and y = (0 + 3 + 3 + 0) / 8 =
    // 0.75, so removing the inserted knot left the shape alone.
    EXPECT_NEAR(1.5, Q[0], 1e-12);
    EXPECT_NEAR(0.75, Q[1], 1e-12);
}

} // namespace
