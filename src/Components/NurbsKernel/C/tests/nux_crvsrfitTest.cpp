// Curve subdivision trees, start values of a segment against a surface box,
// and the closest approach of a curve span to a surface patch.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_crvsrfit.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "nux_srfTestUtil.h"

namespace {

// Degree-2 spline of n spans along x, from x0, one unit a span.
NUX_SPLINE *crvsrfit_strip(int n, double x0, bool double_knot = false)
{
    std::vector<double> knots = {0, 0};
    for (int i = 1; i < n; ++i) {
        knots.push_back(i);
        if (double_knot && i == 1)
            knots.push_back(i);
    }
    knots.push_back(n);
    knots.push_back(n);
    const int spans = static_cast<int>(knots.size()) - 3;
    std::vector<double> pts;
    for (int i = 0; i < spans + 2; ++i) {
        pts.push_back(x0 + n * static_cast<double>(i) / (spans + 1));
        pts.push_back(i == 1 ? 5.0 : 0.0); // one raised point
        pts.push_back(0.0);
    }
    int err = 0;
    return nux_bs_array(2, spans, knots.data(), 3, pts.data(), 3, 0, &err);
}

// Power-form Bezier span of a parabola and patch of a plane, both on [0, 1].
NUX_SPLINE *crvsrfit_parabola(double c, double h)
{
    // (t, 0.3, (t - c)^2 + h) as a quadratic Bezier over [0, 1].
    const double p0z = c * c + h, p1z = c * c - c + h, p2z = (1 - c) * (1 - c) + h;
    const double pts[9] = {0, 0.3, p0z, 0.5, 0.3, p1z, 1, 0.3, p2z};
    const double kn[4] = {0, 0, 1, 1};
    int err = 0;
    NUX_SPLINE *b = nux_bs_array(2, 1, kn, 3, pts, 3, 0, &err);
    b->ctype = NUX_BEZIER;
    return nux_bs_Bez_to_pow(b);
}

} // namespace

class NuxCrvSrfIt : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxCrvSrfIt, CurveTreeSplitsBySplinesThenSpans)
{
    NUX_CURVE *crv = nux_bld_crv(3);
    for (int i = 0; i < 5; ++i)
        nux_crv_app_bs(crv, crvsrfit_strip(2, 2.0 * i));
    NUX_SCV_TR *root = nux_scv_tr_init(crv);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->rng->node, nullptr);
    EXPECT_EQ(root->rng->count, 5);
    NUX_SCV_TR *pair[2];
    int n = 0;
    ASSERT_EQ(nux_scv_tr_spl(root, &n, pair, 3), 2);
    EXPECT_EQ(pair[0]->rng->count, 3);
    EXPECT_EQ(pair[1]->rng->count, 2);
    EXPECT_EQ(pair[1]->rng->index, 4);
    EXPECT_EQ(pair[1]->box->min[0], 6.0); // the join of the last two splines' boxes
    EXPECT_EQ(pair[1]->box->max[0], 10.0);
    // The same children on a second call.
    NUX_SCV_TR *again[2];
    nux_scv_tr_spl(root, &n, again, 3);
    EXPECT_EQ(again[0], pair[0]);
    // Two splines: single splines in span mode.
    NUX_SCV_TR *last[2];
    ASSERT_EQ(nux_scv_tr_spl(pair[1], &n, last, 3), 2);
    EXPECT_NE(last[0]->rng->node, nullptr);
    EXPECT_EQ(last[0]->rng->count, 2);
    EXPECT_EQ(last[1]->rng->index, 5);
    // Spans: the first span's box holds the raised point, the second's not.
    NUX_SCV_TR *spans[2];
    ASSERT_EQ(nux_scv_tr_spl(last[0], &n, spans, 3), 2);
    EXPECT_EQ(spans[0]->box->max[1], 5.0);
    EXPECT_EQ(spans[1]->box->max[1], 5.0); // three points act on each span of degree 2
    NUX_SCV_TR *one[2];
    EXPECT_EQ(nux_scv_tr_spl(spans[1], &n, one, 3), 1);
    EXPECT_EQ(one[0], spans[1]);
    EXPECT_EQ(n, 1);
    // Only a root goes; the whole tree with it.
    nux_scv_tr_del(pair[0], 3);
    EXPECT_EQ(root->child1, pair[0]);
    root->keep = 1;
    nux_scv_tr_del(root, 3);
    root->keep = 0;
    nux_scv_tr_del(root, 3);
    nux_delete(&crv);
}

TEST_F(NuxCrvSrfIt, SpanModeAndMultipleKnots)
{
    // Four spans with a double knot: halves of 2 + 2 spans, then 1 + 1,
    // never an empty half.
    NUX_CURVE *crv = nux_bld_crv(3);
    nux_crv_app_bs(crv, crvsrfit_strip(4, 0.0, true));
    NUX_SCV_TR *root = nux_scv_tr_init(crv);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->rng->count, 4);
    NUX_SCV_TR *h[2], *q[2];
    int n;
    ASSERT_EQ(nux_scv_tr_spl(root, &n, h, 3), 2);
    EXPECT_EQ(h[0]->rng->count, 2);
    EXPECT_EQ(h[1]->rng->count, 2);
    EXPECT_EQ(*h[1]->rng->node->t, 2.0);
    EXPECT_NE(*h[1]->rng->node->next->t, 2.0);
    ASSERT_EQ(nux_scv_tr_spl(h[0], &n, q, 3), 2);
    EXPECT_EQ(*q[1]->rng->node->t, 1.0);
    EXPECT_NE(*q[1]->rng->node->next->t, 1.0); // the last node of the double knot
    nux_scv_tr_del(root, 3);
    nux_delete(&crv);
}

TEST_F(NuxCrvSrfIt, StartValuesOfASegmentAndABox)
{
    // The box: the unit square of z = 0 over [0, 2] x [10, 11].
    NUX_SBOX_LEAF box{0, 2, 10, 11, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1, 1};
    // A segment from (0.5, 0.5, 1) down through the plane at 3/4 of its length.
    NUX_SEG_LEAF seg{0, 4, {0.5, 0.5, 1}, {0, 0, -1}, 4.0 / 3.0};
    double t, u, v;
    nux_sbx_tuv(&seg, &box, -1.0, &t, &u, &v);
    EXPECT_NEAR(t, 3.0, 1e-14);
    EXPECT_NEAR(u, 1.0, 1e-14);
    EXPECT_NEAR(v, 10.5, 1e-14);
    // Starting in the plane: the middle.
    NUX_SEG_LEAF flat{0, 4, {0.25, 0.5, 0}, {1, 0, 0}, 0.5};
    nux_sbx_tuv(&flat, &box, -1.0, &t, &u, &v);
    EXPECT_NEAR(t, 2.0, 1e-14);
    EXPECT_NEAR(u, 1.0, 1e-14);
    // Beyond the box: clamped onto it, the segment ratio moved back.
    NUX_SEG_LEAF out{0, 1, {0.5, 0.5, 0}, {1, 0, 0}, 2.0};
    nux_sbx_tuv(&out, &box, 1.0, &t, &u, &v);
    EXPECT_NEAR(u, 2.0, 1e-14);
    EXPECT_NEAR(t, 0.25, 1e-14);
}

TEST_F(NuxCrvSrfIt, ClosestApproachOfASpanToAPatch)
{
    // The plane z = 0 as a power-form patch over [0, 1]^2.
    nuxtest::HeldSrf plane(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    }));
    plane->stype = NUX_BEZIER;
    nux_srf_Bez_to_pow(plane.s);
    const double tr[2] = {0, 1}, ur[2] = {0, 1}, vr[2] = {0, 1};
    struct Case {
        double c, h;
        int result;
    } cases[] = {{0.4, 0.0, 1}, {0.4, 0.1, 0}, {1.5, 0.0, -1}};
    for (const Case &k : cases) {
        NUX_SPLINE *C = crvsrfit_parabola(k.c, k.h);
        double t = 0.1, u = 0.5, v = 0.5, S[3];
        const int r = nux_ext_crv_srf_it(C, plane.s, 1e-6, 50, tr, ur, vr, &t, &u, &v, S);
        EXPECT_EQ(r, k.result) << k.c << " " << k.h;
        if (r >= 0) {
            EXPECT_NEAR(t, k.c, 1e-6);
            EXPECT_NEAR(u, k.c, 1e-6);
            EXPECT_NEAR(v, 0.3, 1e-6);
            EXPECT_NEAR(S[2], 0.0, 1e-12);
        } else {
            EXPECT_EQ(u, 1.0);
        }
        nux_delete(&C);
    }
}
