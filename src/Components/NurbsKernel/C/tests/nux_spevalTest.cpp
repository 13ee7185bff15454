// Span evaluation entry points, power forms, Taylor polynomials, curve
// evaluation helpers, Frenet frames and point-derivative records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

TEST(SpanEvaluation, BothLoadingDirectionsAgree)
{
    // The knot list leaves out the outermost repeat at each end: 6 points of degree 3 take 6 + 3 -
    // 1 = 8 knots. The other splines in these tests follow the same count.
    Spline bs(make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 1, 2, 2, -1, 3, 1, 4, 3, 5, 0}, 2, false));
    // The span evaluators work on the span cached in bs->node, so it is placed on [1, 2] first;
    // 1.5 is the middle of that span.
    nux_find_cnode(1.5, bs.get());
    double a[3][2], b[3][2];
    double *oa[3] = {a[0], a[1], a[2]}, *ob[3] = {b[0], b[1], b[2]};
    // Just left of the middle loads left to right, just right mirrored.
    ASSERT_EQ(nux_eval_span_n(1.5, 2, bs.get(), oa), 0);
    // The next double above 1.5 is about 2e-16 away, so the two results may differ only by
    // rounding although the parameter falls in the other half.
    ASSERT_EQ(nux_eval_span_n(std::nextafter(1.5, 2.0), 2, bs.get(), ob), 0);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(a[k][j], b[k][j], 1e-12);
}

TEST(SpanEvaluation, OrdersAboveTheDegree)
{
    double out[6][2];
    double *o[6];
    for (int k = 0; k < 6; ++k) {
        o[k] = out[k];
        // The 99 marks each slot as unwritten, so a derivative above the degree must be stored as
        // zero, not merely left alone.
        out[k][0] = out[k][1] = 99.0;
    }
    Spline q(make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 2, 2, 0}, 2, false));
    ASSERT_EQ(nux_eval_span_n(0.3, 5, q.get(), o), 0);
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(out[k][0], 0.0);
    // A quotient does not run out of derivatives at its degree: with weights 1, 0.5, 1 the x
    // coordinate stays nonzero in all orders 0 to 5.
    Spline r(make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 2, 0.5, 2, 0, 1}, 2, true));
    ASSERT_EQ(nux_eval_span_n(0.3, 5, r.get(), o), 0);
    int nonzero = 0;
    for (int k = 0; k < 6; ++k)
        nonzero += out[k][0] != 0.0;
    EXPECT_EQ(nonzero, 6);
    // A null output is skipped.
    out[1][0] = 77.0;
    double *skip[3] = {out[0], nullptr, out[2]};
    ASSERT_EQ(nux_eval_span_n(0.3, 2, q.get(), skip), 0);
    EXPECT_EQ(out[1][0], 77.0);
}

// Orders beyond the rows of the binomial table: 1 / (1 + t) as a rational
// line, whose k-th derivative is (-1)^k k! / (1 + t)^(k + 1).
TEST(SpanEvaluation, RationalOrdersPastTheBinomialTable)
{
    const int K = NUX_BINOM_ROWS + 4;
    // Points are given as coordinate then weight. The numerator runs from 1 * 1 to 0.5 * 2 and so
    // stays 1, while the weight runs from 1 to 2, which gives 1 / (1 + t).
    Spline f(make_spline(1, {0, 1}, {1, 1, 0.5, 2}, 1, true));
    std::vector<double> out((size_t)K + 1, 99.0);
    std::vector<double *> o((size_t)K + 1);
    for (int k = 0; k <= K; ++k)
        o[(size_t)k] = &out[(size_t)k];
    const double t = 0.25;
    ASSERT_EQ(nux_eval_span_n(t, K, f.get(), o.data()), 0);
    double expect = 1.0 / (1.0 + t);
    for (int k = 0; k <= K; ++k) {
        // The tolerance is relative because the factorial makes the high orders very large.
        EXPECT_NEAR(out[(size_t)k], expect, 1e-12 * std::fabs(expect)) << k;
        // Steps from order k to k + 1; at t = 0.25 the values go 0.8, -0.64, 1.024.
        expect *= -(k + 1) / (1.0 + t);
    }
}

TEST(SpanEvaluation, RefusesEmptySpansAndNulls)
{
    Spline bs(make_spline(2, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 0, 3, 1, 4, 0}, 2, false));
    bs->node = bs->node0->next; // the empty span at 1
    double P[2];
    EXPECT_EQ(nux_eval_span_0(1.0, bs.get(), P), -1);
    EXPECT_EQ(nux_eval_span_0(1.0, nullptr, P), -4);
    // The curve evaluation never picks the empty span.
    NUX_CPOINT c = {nullptr, nullptr, P};
    EXPECT_EQ(nux_eval_bs(1.0, 0, bs.get(), &c), 1);
    EXPECT_NE(bs->node->t, bs->node->next->t);
    // The knot 1 is double, and the node chosen is the second of the pair, whose span is [1, 2].
    EXPECT_EQ(*bs->node->t, 1.0);
}

TEST(SpanEvaluation, Bezier01AndHomogeneous)
{
    Spline b(make_spline(3, {2, 2, 2, 5, 5, 5}, {0, 0, 1, 2, 3, 2, 4, 0}, 2, false));
    // With this type the parameter is a fraction of the knot range: 0.5 on [2, 5] means 2 + 0.5 *
    // 3 = 3.5, the value used below for the plain span evaluation.
    b->ctype = NUX_BEZIER01;
    double P[2], Q[2];
    NUX_CPOINT c = {nullptr, nullptr, P};
    EXPECT_EQ(nux_eval_Bez(0.5, 0, b.get(), &c), 1);
    // The evaluation must leave the real knots 2 and 5 in place.
    EXPECT_EQ(*b->node0->t, 2.0);
    EXPECT_EQ(*b->noden->t, 5.0);
    b->ctype = 0;
    nux_eval_span_0(3.5, b.get(), Q);
    EXPECT_NEAR(P[0], Q[0], 1e-14);
    b->ctype = NUX_BEZIER01;
    // 1.5 lies outside [0, 1] and returns 0, even though it might be taken for a knot value.
    EXPECT_EQ(nux_eval_Bez(1.5, 0, b.get(), &c), 0);
    // The weight function in the last coordinate of the homogeneous form.
    Spline r(make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 1, 0.5, 2, 0, 2}, 2, true));
    // Two coordinates plus the weight, so the buffer needs dim + 1 = 3 doubles.
    double H[3];
    NUX_CPOINT h = {nullptr, nullptr, H};
    ASSERT_EQ(nux_eval_hspan(0.5, 0, r.get(), &h), 0);
    EXPECT_NEAR(H[2], 0.25 * 1 + 0.5 * 0.5 + 0.25 * 2, 1e-15);
    // The homogeneous evaluation must leave the spline marked as rational and two-dimensional.
    EXPECT_EQ(r->rat, 1);
    EXPECT_EQ(r->dim, 2);
}

TEST(SpanEvaluation, PowerFormsAndTaylor)
{
    // p(s) = 1 + 2 s + 3 s^2 on [0, 4] (POWER) and on [0, 1] (POWER01).
    Spline pw(nux_bld_bs_kn(1, nullptr, nullptr, NUX_POWER, 2, 1, 0, 0, 0));
    double v = 1.0;
    // Stores the coefficients 1, 2, 3 in node order, constant term first.
    for (NUX_CNODE *p = pw->node0; p; p = p->next, v += 1)
        p->Pw[0] = v;
    for (NUX_CNODE *p = nux_cnd_bs_left(pw.get()); p; p = p->next)
        p->t = nullptr;
    // The knots are borrowed from statics instead of being owned by the spline; they are detached
    // again before it is released.
    static double k0 = 0.0, k4 = 4.0;
    pw->node0->prev->t = pw->node0->t = &k0;
    pw->noden->t = pw->noden->next->t = &k4;
    double A[3], B[3];
    // The records are declared from the highest order down because each needs the address of its
    // successor; the evaluator is handed order 0.
    NUX_CPOINT a2 = {nullptr, nullptr, &A[2]}, a1 = {&a2, nullptr, &A[1]}, a0 = {&a1, nullptr, &A[0]};
    NUX_CPOINT b2 = {nullptr, nullptr, &B[2]}, b1 = {&b2, nullptr, &B[1]}, b0 = {&b1, nullptr, &B[0]};
    // The POWER form maps t to s = (1 - 0) / 4 = 0.25, so both forms are evaluated at the same s
    // and give 1.6875.
    ASSERT_EQ(nux_eval_pow(1.0, 2, pw.get(), &a0), 0);
    pw->ctype = NUX_POWER01;
    ASSERT_EQ(nux_eval_pow(0.25, 2, pw.get(), &b0), 0);
    EXPECT_NEAR(A[0], 1 + 2 * 0.25 + 3 * 0.0625, 1e-15);
    EXPECT_NEAR(A[0], B[0], 1e-15);
    // Chain rule: dp/ds = 2 + 6 * 0.25 = 3.5, and ds/dt = 1/4 makes the derivative in t 0.875.
    EXPECT_NEAR(A[1], B[1] / 4, 1e-15);
    double D;
    ASSERT_EQ(nux_eval_pow_dP(0.25, pw.get(), &D), 0);
    EXPECT_NEAR(D, B[1], 1e-15);
    // Clears the pointers to the statics so that releasing the spline cannot try to free them.
    pw->node0->prev->t = pw->node0->t = pw->noden->t = pw->noden->next->t = nullptr;
    const double e[7] = {1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(nux_eval_taylor_fn_0(1.0, e, 0), 1.0);
    // With all derivatives equal to 1, the sum at 1 is the series of 1 / k! up to k = 6, about
    // 2.718056.
    EXPECT_NEAR(nux_eval_taylor_fn_0(1.0, e, 6), 1 + 1 + 0.5 + 1.0 / 6 + 1.0 / 24 + 1.0 / 120 + 1.0 / 720,
                1e-15);
}

TEST(CurveEvaluation, ClosedWrapsAndCursorsStay)
{
    // First and last points coincide, so the curve is closed with period 2, and 2.5 wraps to 0.5.
    Spline bs(make_spline(1, {0, 1, 2}, {0, 0, 1, 0, 0, 0}, 2, false));
    nux_set_form_bs_invalid(bs.get());
    Curve c(nux_crv_bs(bs.release()));
    double t = 2.5;
    EXPECT_EQ(nux_set_crv_t(c.get(), &t), 1);
    EXPECT_EQ(t, 0.5);
    t = 2.0;
    nux_set_crv_t(c.get(), &t);
    // The end parameter is kept as it is, not wrapped round to 0.
    EXPECT_EQ(t, 2.0);
    // Inside the cached span neither cursor moves; beyond it, node moves on.
    t = 0.25;
    nux_set_crv_t(c.get(), &t);
    NUX_CNODE *node = c->bs->node;
    t = 0.75;
    nux_set_crv_t(c.get(), &t);
    EXPECT_EQ(c->bs->node, node);
    t = 1.25;
    nux_set_crv_t(c.get(), &t);
    EXPECT_EQ(c->bs->node, node->next);
    EXPECT_EQ(nux_set_crv_t(nullptr, &t), -1);
}

TEST(CurveEvaluation, FrenetAndSignedCurvature)
{
    // A helix (x, y, z) = (cos u, sin u, u / 2) through a fine rational-free
    // interpolation is heavy; a circle of radius 2 in 3D has kappa 1/2,
    // tau 0.
    const double s = std::sqrt(0.5);
    // A quarter circle from (2, 0) to (0, 2): the middle weight is cos 45 degrees. It runs
    // counterclockwise in the plane z = 0, hence a binormal of +z.
    Spline arc(make_spline(2, {0, 0, 1, 1}, {2, 0, 0, 1, 2, 2, 0, s, 0, 2, 0, 1}, 3, true));
    double T[3], N[3], B[3], k, tau;
    EXPECT_EQ(nux_eval_bs_frenet(0.3, arc.get(), T, &k, N, B, &tau), 0);
    EXPECT_NEAR(k, 0.5, 1e-12);
    EXPECT_NEAR(tau, 0.0, 1e-12);
    EXPECT_NEAR(B[2], 1.0, 1e-12);
    Spline line(make_spline(1, {0, 1}, {0, 0, 0, 1, 2, 3}, 3, false));
    // A straight line has a tangent but no principal normal: the result is 1, with curvature and
    // binormal set to zero.
    EXPECT_EQ(nux_eval_bs_frenet(0.3, line.get(), T, &k, N, B, &tau), 1);
    EXPECT_EQ(k, 0.0);
    EXPECT_EQ(B[0] * B[0] + B[1] * B[1] + B[2] * B[2], 0.0);
    Spline flat(make_spline(1, {0, 1}, {0, 0, 1, 2}, 2, false));
    EXPECT_EQ(nux_eval_bs_frenet(0.3, flat.get(), T, &k, N, B, &tau), -1);
    const double d1[2] = {0, 1}, d2[2] = {-1, 0};
    // The cross product 0 * 0 - 1 * (-1) = 1 over |d1|^3 = 1 gives +1; a last argument of 1 flips
    // the sign.
    EXPECT_EQ(nux_curva_sgn(d1, d2, nullptr, 0), 1.0);
    EXPECT_EQ(nux_curva_sgn(d1, d2, nullptr, 1), -1.0);
    const double z[2] = {0, 0};
    // A zero first derivative leaves the curvature undefined, and -1e10 is returned in its place.
    EXPECT_EQ(nux_curva_sgn(z, d2, nullptr, 0), -1e10);
}

TEST(PointDerivativeRecords, ChainsAndGrids)
{
    NUX_CPOINT nodes[6];
    double storage[18];
    NUX_CPOINT *np = nodes;
    double *sp = storage;
    // Each call links a chain for orders 0 to 2, three records of three doubles, and moves both
    // cursors past what it used, so the second call continues at nodes[3].
    nux_set_cpn_inc(&np, &sp, 2, 3);
    nux_set_cpn_inc(&np, &sp, 2, 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(nodes[i].P, storage + 3 * i);
    EXPECT_EQ(nodes[2].next, nullptr);
    EXPECT_EQ(nodes[3].prev, nullptr);
    EXPECT_EQ(np, nodes + 6);
    NUX_SPTS2 r;
    NUX_SNODE *S = nux_init_spts2(&r);
    NUX_SNODE *Su = S->unext, *Sv = S->vnext;
    // Mixed derivatives are one shared node, reached by u then v or by v then u.
    EXPECT_EQ(Su->vnext, Sv->unext); // Suv
    EXPECT_EQ(Su->unext->vnext, nullptr); // Suu has no v successor
    NUX_SPTS5 r5;
    NUX_SNODE *s5 = nux_init_spts5(&r5);
    // The table has 6 entries per u order, so two u steps and one v step land on 6 * 2 + 1 = 13.
    EXPECT_EQ(s5->unext->unext->vnext->Pw, r5.P[6 * 2 + 1]);
    // A closed point list reversed stays a ring with its ends swapped.
    Owned<NUX_CP_LIST> l(nux_bld_cpl(nullptr, nullptr, 3, 1));
    NUX_CPOINT *a = l->cp1, *c = l->cpn;
    c->next = a;
    a->prev = c;
    nux_cpl_rev(l.get());
    EXPECT_EQ(l->cp1, c);
    EXPECT_EQ(l->cpn, a);
    EXPECT_EQ(c->next, a->next->next == c ? a->next : c->next);
    EXPECT_EQ(l->cp1->next->next, a);
    // Cuts the ring open at both ends before the owner releases the list, leaving a chain that
    // ends in null.
    l->cp1->prev = nullptr;
    l->cpn->next = nullptr;
}
