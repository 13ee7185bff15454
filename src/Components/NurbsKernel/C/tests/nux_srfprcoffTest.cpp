// Procedural offset surfaces: skeleton, evaluation with derivatives and at
// collapsed edges, boxes, exact dispatch and ownership of the base.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// A bicubic with a 5 by 4 net: u runs over [0, 2] with an interior knot at 1, v over [0, 1]. The
// skeleton and box tests rely on these two u spans, so changing the knots changes their expected
// counts and limits.
NUX_SURFACE *srfprcoff_wavy()
{
    return nuxtest::grid_surface(3, 3, 2, 1, 3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}, 0,
                                 [](int i, int j, double *P) {
                                     P[0] = i;
                                     P[1] = j;
                                     P[2] = 0.3 * std::sin(1.0 + i + 0.5 * j);
                                 });
}

// A dome whose v = 0 edge collapses into its top, with a level tangent
// plane there.
NUX_SURFACE *srfprcoff_dome()
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                                 [](int i, int j, double *P) {
                                     const double a = 0.5 * i;
                                     P[0] = j * std::cos(a);
                                     P[1] = j * std::sin(a);
                                     // Rows j = 0 and j = 1 both give z = 1, which levels the
                                     // tangent plane at the top; j = 2 gives 0.4 and j = 3 gives
                                     // -0.8. The factor j also sends x and y to 0 in row 0, so
                                     // that whole row is the point (0, 0, 1).
                                     P[2] = 1.0 - 0.3 * j * (j - 1);
                                 });
}

// All partials up to (p, q) in the kernel's order, 3 doubles each.
std::vector<double> srfprcoff_eval(NUX_SURFACE *s, double u, double v, int p, int q, int *r)
{
    // Sixteen slots leave room for orders 0 to 3 in both directions. The zero fill lets a caller
    // see that a refused request wrote nothing.
    std::vector<double> buf(3 * 16, 0.0);
    double *out[16];
    for (int k = 0; k < 16; ++k)
        out[k] = &buf[3 * (size_t)k];
    *r = nux_eval_srf_off(u, v, p, q, s, out);
    return buf;
}

} // namespace

class NuxSrfPrcOff : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfPrcOff, ZeroDistanceEvaluatesLikeTheBase)
{
    HeldSrf b(srfprcoff_wavy());
    // The last argument 0 asks for a procedural surface; 1 would let an analytic base take the
    // exact route.
    HeldSrf o(nux_srf_prc_off(b.s, 0.0, 0));
    ASSERT_NE(o.s, nullptr);
    EXPECT_EQ(o->stype, 0);
    EXPECT_EQ(nux_q_srf_prc(o.s), 1);
    // 0, 1 and 2 are knots of the base, so the comparison covers both domain ends and the joint
    // between the spans.
    for (double u : {0.0, 0.4, 1.0, 1.7, 2.0})
        for (double v : {0.0, 0.3, 1.0}) {
            double P[3], Pu[3], Pv[3], Q[3], Qu[3], Qv[3];
            ASSERT_GE(nux_eval2_1(u, v, b.s, P, Pu, Pv), 0);
            ASSERT_GE(nux_eval2_1(u, v, o.s, Q, Qu, Qv), 0);
            EXPECT_LT(nux_v_dist(P, Q, 3), 1e-12);
            EXPECT_LT(nux_v_dist(Pu, Qu, 3), 1e-12);
            EXPECT_LT(nux_v_dist(Pv, Qv, 3), 1e-12);
        }
    // outside the domain: the nearest edge point
    int r = 0;
    const auto a = srfprcoff_eval(o.s, -1.0, 0.5, 0, 0, &r), c = srfprcoff_eval(o.s, 0.0, 0.5, 0, 0, &r);
    EXPECT_EQ(r, 1);
    EXPECT_LT(nux_v_dist(a.data(), c.data(), 3), 1e-15);
    // orders above 3 write nothing
    EXPECT_EQ(srfprcoff_eval(o.s, 0.5, 0.5, 4, 0, &r)[0], 0.0);
    EXPECT_EQ(r, 0);
    srfprcoff_eval(o.s, 0.5, 0.5, 0, 4, &r);
    EXPECT_EQ(r, 0);
}

TEST_F(NuxSrfPrcOff, PointsAndDerivativesOfTheOffset)
{
    HeldSrf b(srfprcoff_wavy());
    const double d = 0.25;
    HeldSrf o(nux_srf_prc_off(b.s, d, 0));
    ASSERT_NE(o.s, nullptr);
    // The point and its neighbours at distance h stay inside the first u span, so no difference
    // straddles the knot at 1. Dividing by h * h enlarges rounding error far more than dividing by
    // h, hence the looser 1e-3 for second partials.
    const double u = 0.7, v = 0.4, h = 1e-5;
    int r = 0;
    const auto D = srfprcoff_eval(o.s, u, v, 2, 2, &r);
    ASSERT_EQ(r, 1);
    double S[3], N[3];
    nux_eval2_0normal(u, v, b.s, 1, S, N);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(D[(size_t)c], S[c] + d * N[c], 1e-12);
    // order (2, 2): S, Su, Suu, Sv, Suv, Svv
    auto at = [&](double uu, double vv) {
        int rr = 0;
        return srfprcoff_eval(o.s, uu, vv, 0, 0, &rr);
    };
    const auto up = at(u + h, v), um = at(u - h, v), vp = at(u, v + h), vm = at(u, v - h);
    const auto pp = at(u + h, v + h), pm = at(u + h, v - h), mp = at(u - h, v + h), mm = at(u - h, v - h);
    for (int c = 0; c < 3; ++c) {
        // Each partial takes three doubles, so Su starts at 3, Suu at 6, Sv at 9 and Suv at 12.
        EXPECT_NEAR(D[3 + (size_t)c], (up[(size_t)c] - um[(size_t)c]) / (2 * h), 1e-6);
        EXPECT_NEAR(D[9 + (size_t)c], (vp[(size_t)c] - vm[(size_t)c]) / (2 * h), 1e-6);
        EXPECT_NEAR(D[6 + (size_t)c], (up[(size_t)c] - 2 * D[(size_t)c] + um[(size_t)c]) / (h * h), 1e-3);
        EXPECT_NEAR(D[12 + (size_t)c],
                    (pp[(size_t)c] - pm[(size_t)c] - mp[(size_t)c] + mm[(size_t)c]) / (4 * h * h), 1e-3);
    }
    // the skeleton's control points lie on the offset at their knots
    EXPECT_EQ(o->mu, 1);
    // Degree 1 with two u intervals gives three control points along u, one at each of the knots
    // 0, 1 and 2.
    EXPECT_EQ(o->nu, 2);
    const auto P0 = at(0.0, 0.0);
    EXPECT_LT(nux_v_dist(o->node0->Pw, P0.data(), 3), 1e-12);
}

TEST_F(NuxSrfPrcOff, ACollapsedEdgeOffsetsToOnePointAtTheDistance)
{
    HeldSrf b(srfprcoff_dome());
    const double d = 0.2;
    HeldSrf o(nux_srf_prc_off(b.s, d, 0));
    ASSERT_NE(o.s, nullptr);
    EXPECT_TRUE(o->polev == 1 || o->polev == 3);
    const double top[3] = {0, 0, 1};
    for (double u : {0.0, 0.35, 1.0}) {
        int r0 = 0, r1 = 0;
        // Su vanishes along the collapsed edge, so the cross product of Su and Sv yields no normal
        // there. The point-only request and the one with derivatives must still settle on the same
        // point.
        const auto P = srfprcoff_eval(o.s, u, 0.0, 0, 0, &r0);
        const auto D = srfprcoff_eval(o.s, u, 0.0, 1, 1, &r1);
        ASSERT_EQ(r0, 1);
        ASSERT_EQ(r1, 1);
        EXPECT_NEAR(nux_v_dist(P.data(), top, 3), d, 1e-9);
        EXPECT_LT(nux_v_dist(P.data(), D.data(), 3), 1e-9);
        // on the side of its neighbours
        int r2 = 0;
        // Sv is at most 3 long at the edge, so the base moves by about 0.03 or less up to v =
        // 0.01. A normal flipped at the pole would put the two points about 2 * 0.2 = 0.4 apart,
        // far over the limit.
        const auto Q = srfprcoff_eval(o.s, u, 0.01, 0, 0, &r2);
        EXPECT_LT(nux_v_dist(P.data(), Q.data(), 3), 0.05);
    }
}

TEST_F(NuxSrfPrcOff, BoxesHoldTheOffset)
{
    HeldSrf b(srfprcoff_wavy());
    HeldSrf o(nux_srf_prc_off(b.s, -0.4, 0));
    ASSERT_NE(o.s, nullptr);
    double mn[3], mx[3], bn[3], bx[3];
    nux_mmbox box{mn, mx}, span{bn, bx};
    ASSERT_EQ(nux_srf_box_off(o.s, 0, &box), 0);
    // Mode 1 boxes the surface's current span, so the span has to be located first: (1.5, 0.5)
    // selects u in [1, 2], the range checked against this box in the loop.
    nux_find_snode(1.5, 0.5, o.s);
    ASSERT_EQ(nux_srf_box_off(o.s, 1, &span), 0);
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 10; ++j) {
            const double u = 2.0 * i / 20, v = 1.0 * j / 10;
            double P[3];
            ASSERT_GE(nux_eval2_0(u, v, o.s, P), 0);
            EXPECT_EQ(nux_box_Vin(P, &box, 3), 1);
            if (u >= 1.0) {
                EXPECT_EQ(nux_box_Vin(P, &span, 3), 1);
            }
        }
    double pn[3], px[3];
    nux_mmbox plain{pn, px};
    // A surface that is not a procedural offset is refused with status 1.
    EXPECT_EQ(nux_srf_box_off(b.s, 0, &plain), 1);
}

TEST_F(NuxSrfPrcOff, ExactRouteForAnalyticBases)
{
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 2};
    int st = 0;
    HeldSrf cyl(nux_srf_cyl(A, B, 1.0, &st));
    ASSERT_NE(cyl.s, nullptr);
    // The record supplies the side the normal faces, so that -2.0 * orient points inward. With
    // radius 1 that would leave 1 - 2 = -1, which no cylinder can have.
    auto *rec = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(cyl.s, &st));
    ASSERT_NE(rec, nullptr);
    HeldSrf ex(nux_srf_prc_off(cyl.s, 0.5, 1));
    ASSERT_NE(ex.s, nullptr);
    EXPECT_EQ(nux_q_srf_prc(ex.s), 0);
    EXPECT_EQ(nux_get_srf_type(ex.s), 2);
    HeldSrf pr(nux_srf_prc_off(cyl.s, 0.5, 0));
    ASSERT_NE(pr.s, nullptr);
    EXPECT_EQ(nux_q_srf_prc(pr.s), 1);
    // inward past the axis: no analytic offset, a procedural one instead
    HeldSrf in(nux_srf_prc_off(cyl.s, -2.0 * rec->orient, 1));
    ASSERT_NE(in.s, nullptr);
    EXPECT_EQ(nux_q_srf_prc(in.s), 1);

    const double P0[3] = {0, 0, 0}, P1[3] = {1, 0, 0}, P2[3] = {0, 1, 0};
    HeldSrf pl(nux_srf_pln(P0, P1, P2));
    HeldSrf po(nux_srf_prc_off(pl.s, 1.0, 0));
    ASSERT_NE(po.s, nullptr);
    // The base is a typed plane and its offset is flat too, yet the procedural surface must not
    // inherit the plane type.
    EXPECT_EQ(po->stype, 0);
    EXPECT_EQ(nux_get_srf_type(po.s), 0);
}

TEST_F(NuxSrfPrcOff, TheOffsetAndItsCopiesOutliveTheCallersBase)
{
    // Held by a raw pointer because the test deletes the base itself while the offset is still in
    // use.
    NUX_SURFACE *b = srfprcoff_wavy();
    double before[3];
    HeldSrf o(nux_srf_prc_off(b, 0.3, 0));
    ASSERT_NE(o.s, nullptr);
    ASSERT_GE(nux_eval2_0(0.9, 0.6, o.s, before), 0);
    // The copy is made after this, so it can draw only on what the offset itself keeps of the
    // base.
    nux_delete(&b);
    HeldSrf c(nux_srf_copy(o.s, nullptr));
    ASSERT_NE(c.s, nullptr);
    double after[3], copy[3];
    ASSERT_GE(nux_eval2_0(0.9, 0.6, o.s, after), 0);
    EXPECT_LT(nux_v_dist(before, after, 3), 1e-15);
    // With the source offset gone as well, the copy must have its own hold on the base to
    // evaluate.
    nux_delete(&o.s);
    ASSERT_GE(nux_eval2_0(0.9, 0.6, c.s, copy), 0);
    EXPECT_LT(nux_v_dist(before, copy, 3), 1e-15);
}

TEST_F(NuxSrfPrcOff, ParameterRecordsTakeNinePointers)
{
    int x[9];
    NUX_PQD rec{};
    // A marker value: setting the nine pointers must leave this member alone.
    rec.word = 42;
    EXPECT_EQ(nux_pqd_set(&x[0], &x[1], &x[2], &x[3], &x[4], &x[5], &x[6], &x[7], &x[8], &rec), &rec);
    EXPECT_EQ(rec.word, 42);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(rec.p[k], &x[k]);
}
