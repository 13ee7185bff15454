// Procedural interface: spline breaks at parameters, at self-intersections
// and where parameter-space curves cross the seam of a closed surface.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxisplit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

class NuxiSplit : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

NUX_CURVE *nuxisplitT_curve()
{
    return nux_crv_bs(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, 3, false));
}

TEST_F(NuxiSplit, SplitAtAParameterKeepsShapeAndParameters)
{
    NUX_CURVE *c = nuxisplitT_curve();
    double before[3], after[3];
    nux_eval1_0(0.3, c, before);
    ASSERT_EQ(0, NUXI_splitCurve(&c, 0.5));
    Curve held(c);
    EXPECT_EQ(2, c->nbs);
    double d[2];
    nux_domain(c, d);
    EXPECT_EQ(0.0, d[0]);
    EXPECT_EQ(1.0, d[1]);
    nux_eval1_0(0.3, c, after);
    EXPECT_NEAR(0.0, dist(before, after, 3), 1e-12);
    EXPECT_EQ(-3, NUXI_splitCurve(&c, 0.5)); // a spline starts there now
    struct {
        double t;
        int result;
    } cases[] = {{0.0005, -2}, {0.9995, -2}, {0.001, -2}, {0.7, 0}};
    for (const auto &k : cases)
        EXPECT_EQ(k.result, NUXI_splitCurve(&c, k.t)) << k.t;
    NUX_CURVE *none = nullptr;
    EXPECT_EQ(-1, NUXI_splitCurve(&none, 0.5));
}

TEST_F(NuxiSplit, AFigureEightSplitsAtBothParametersOfItsCrossing)
{
    // A closed polygon whose first and third sides cross at the origin, at
    // t = 0.5 and t = 2.5.
    const double P[][2] = {{-2, -1}, {2, 1}, {2, -1}, {-2, 1}, {-2, -1}};
    std::vector<double> pts;
    for (const auto &p : P)
        pts.insert(pts.end(), {p[0], p[1], 0.0});
    Spline s(make_spline(1, {0, 1, 2, 3, 4}, pts, 3, false));
    s->form = 1;
    NUX_CURVE *c = nux_crv_bs(s.release());
    ASSERT_EQ(1, NUXI_splitSelfIntersectingCurve(&c));
    Curve held(c);
    EXPECT_EQ(3, c->nbs);
    EXPECT_EQ(-1, c->form);
    std::vector<double> starts;
    NUX_SPLINE *b = c->bs0;
    for (int i = 0; i < c->nbs; ++i, b = b->next)
        starts.push_back(*b->node0->t);
    EXPECT_NEAR(0.0, starts[0], 1e-12);
    EXPECT_NEAR(0.5, starts[1], 1e-9);
    EXPECT_NEAR(2.5, starts[2], 1e-9);
    // A curve without crossings is left alone.
    NUX_CURVE *plain = nuxisplitT_curve();
    EXPECT_EQ(0, NUXI_splitSelfIntersectingCurve(&plain));
    EXPECT_EQ(1, plain->nbs);
    nux_delete(&plain);
}

TEST_F(NuxiSplit, PCurveAcrossTheSeamMovesIntoTheDomain)
{
    // A surface closed in u on [0, 1] x [0, 1].
    HeldSrf srf(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    }));
    srf->formu = 2;
    Spline p(make_spline(1, {0, 1}, {0.9, 0.5, 1.3, 0.6}, 2, false));
    NUX_CURVE *out = nullptr;
    ASSERT_EQ(1, NUXI_adjustPCurveToSeam(srf.s, p.get(), &out));
    Curve c(out);
    ASSERT_EQ(2, c->nbs);
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    NUX_SPLINE *second = c->bs0->next;
    for (NUX_CNODE *n = second->node0; n && n->Pw; n = n->next) {
        lo[0] = std::fmin(lo[0], n->Pw[0]);
        hi[0] = std::fmax(hi[0], n->Pw[0]);
    }
    EXPECT_NEAR(0.0, lo[0], 1e-9);
    EXPECT_NEAR(0.3, hi[0], 1e-9);
    // Inside the domain: nothing to do.
    Spline inside(make_spline(1, {0, 1}, {0.2, 0.5, 0.8, 0.6}, 2, false));
    EXPECT_EQ(0, NUXI_adjustPCurveToSeam(srf.s, inside.get(), &out));
    EXPECT_EQ(nullptr, out);
    Spline flat3(make_spline(1, {0, 1}, {0.9, 0.5, 0, 1.3, 0.6, 0}, 3, false));
    EXPECT_EQ(-2, NUXI_adjustPCurveToSeam(srf.s, flat3.get(), &out));

    // In place, the same split and shift.
    Curve q(nux_crv_bs(make_spline(1, {0, 1}, {0.9, 0.5, 1.3, 0.6}, 2, false)));
    ASSERT_EQ(1, NUXI_splitPCurveAcrossSeam(srf.s, q.get()));
    EXPECT_EQ(2, q->nbs);
    EXPECT_NEAR(0.0, q->bs0->next->node0->Pw[0], 1e-9);
}

TEST_F(NuxiSplit, TouchingTheSeamIsNoCrossing)
{
    HeldSrf srf(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    }));
    srf->formu = 2;
    // Out to u = 1.2 and back: touches nothing at u = 1 but crosses twice.
    Spline vee(make_spline(1, {0, 1, 2}, {0.8, 0.2, 1.2, 0.5, 0.8, 0.8}, 2, false));
    NUX_CURVE *out = nullptr;
    EXPECT_EQ(2, NUXI_adjustPCurveToSeam(srf.s, vee.get(), &out));
    Curve c(out);
    // Reaching the seam and turning back there: no split.
    Spline touch(make_spline(1, {0, 1, 2}, {0.8, 0.2, 1.0, 0.5, 0.8, 0.8}, 2, false));
    Curve t(nux_crv_bs(nux_bs_copy(touch.get(), nullptr, nullptr)));
    EXPECT_EQ(0, NUXI_splitPCurveAcrossSeam(srf.s, t.get()));
}

} // namespace
