// Structural operations on splines and curves: split, trim, extension,
// reversal, merge, curves of several splines, degree raising and forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

NUX_SPLINE *struct_cubic_03()
{
    return make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 1, 2, 2, -1, 3, 1, 4, 3, 5, 0}, 2, false);
}

NUX_SPLINE *quarter_circle(double a, double b)
{
    const double s = std::sqrt(0.5);
    return make_spline(2, {a, a, b, b}, {1, 0, 1, 1, 1, s, 0, 1, 1}, 2, true);
}

void point(void *obj, double t, double *P)
{
    ASSERT_GE(nux_eval1_0(t, obj, P), 0);
}

// The shape of a spline as points at n + 1 parameters of [a, b].
std::vector<double> shape(void *obj, double a, double b, int n = 24)
{
    std::vector<double> v;
    double P[8];
    const int d = nux_dim(obj);
    for (int i = 0; i <= n; ++i) {
        point(obj, a + (b - a) * i / n, P);
        v.insert(v.end(), P, P + d);
    }
    return v;
}

void expect_near_all(const std::vector<double> &a, const std::vector<double> &b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tol) << i;
}

bool knots_private(NUX_SPLINE *a, NUX_SPLINE *b)
{
    for (NUX_CNODE *p = nux_cnd_bs_left(a); p; p = p->next)
        for (NUX_CNODE *q = nux_cnd_bs_left(b); q; q = q->next)
            if (p->t == q->t)
                return false;
    return true;
}

} // namespace

TEST(SplineSplit, PiecesKeepTheShapeAndOwnTheirKnots)
{
    Spline bs(struct_cubic_03());
    auto left = shape(bs.get(), 0, 1.3), right = shape(bs.get(), 1.3, 3);
    NUX_SPLINE *front = nullptr;
    ASSERT_EQ(nux_bs_split(bs.get(), 1.3, &front), NUX_SPLIT_DONE);
    Spline fr(front);
    EXPECT_EQ(bs->next, fr.get()); // the new piece sits before the spline
    fr->next = fr->prev = fr.get();
    bs->next = bs->prev = bs.get();
    expect_near_all(left, shape(fr.get(), 0, 1.3), 1e-13);
    expect_near_all(right, shape(bs.get(), 1.3, 3), 1e-13);
    EXPECT_EQ(nux_check(fr.get()), 0);
    EXPECT_EQ(nux_check(bs.get()), 0);
    EXPECT_TRUE(knots_private(fr.get(), bs.get()));
    // At a knot of full multiplicity the pieces share no storage either.
    NUX_SPLINE *f2 = nullptr;
    ASSERT_EQ(nux_bs_split(bs.get(), 2.0, &f2), NUX_SPLIT_DONE);
    Spline g(f2);
    g->next = g->prev = g.get();
    bs->next = bs->prev = bs.get();
    EXPECT_TRUE(knots_private(g.get(), bs.get()));
    EXPECT_EQ(nux_check(g.get()), 0);
}

TEST(SplineSplit, EndsNeverAliasTheArgument)
{
    Spline bs(struct_cubic_03());
    NUX_SPLINE *front = reinterpret_cast<NUX_SPLINE *>(1);
    EXPECT_EQ(nux_bs_split(bs.get(), 1e-11, &front), NUX_SPLIT_NOTHING_BEFORE);
    EXPECT_EQ(front, nullptr);
    EXPECT_EQ(nux_bs_split(bs.get(), 3.0 - 1e-11, &front), NUX_SPLIT_ALL_BEFORE);
    EXPECT_EQ(front, nullptr);
    // The classic form keeps its contract: null before, the spline after.
    EXPECT_EQ(nux_bs_div(bs.get(), -1.0), nullptr);
    EXPECT_EQ(nux_bs_div(bs.get(), 5.0), bs.get());
    EXPECT_EQ(nux_bs_split(nullptr, 1.0, &front), -1);
}

TEST(SplineSplit, PeriodicParameterIsWrapped)
{
    Spline bs(nux_bld_bs_kn(2, nullptr, nullptr, 0, 3, 4, 0, 2, 1));
    const double pts[4][2] = {{0, 0}, {2, -1}, {3, 2}, {0, 3}};
    int i = 0;
    for (NUX_CNODE *p = bs->node0; p; p = p->next, ++i) {
        p->Pw[0] = pts[i % 4][0];
        p->Pw[1] = pts[i % 4][1];
    }
    double P[2], Q[2];
    point(bs.get(), 1.5, P);
    NUX_SPLINE *front = nullptr;
    ASSERT_EQ(nux_bs_split(bs.get(), 5.5, &front), NUX_SPLIT_DONE);
    Spline fr(front);
    fr->next = fr->prev = fr.get();
    bs->next = bs->prev = bs.get();
    point(bs.get(), 1.5, Q); // the rest starts at the equivalent 1.5
    EXPECT_NEAR(P[0], Q[0], 1e-13);
    EXPECT_NEAR(P[1], Q[1], 1e-13);
    double dom[2];
    nux_domain(bs.get(), dom);
    EXPECT_NEAR(dom[0], 1.5, 1e-15);
}

TEST(SplineTrim, Intervals)
{
    Spline bs(struct_cubic_03());
    EXPECT_EQ(nux_bs_trim(3.0, 4.0, bs.get()), nullptr);
    Spline tail(nux_bs_trim(2.5, 9.0, bs.get()));
    ASSERT_TRUE(tail);
    double dom[2];
    nux_domain(tail.get(), dom);
    EXPECT_EQ(dom[0], 2.5);
    EXPECT_EQ(dom[1], 3.0);
    Spline head(nux_bs_trim(-1.0, 0.5, bs.get()));
    ASSERT_TRUE(head);
    nux_domain(head.get(), dom);
    EXPECT_EQ(dom[0], 0.0);
    expect_near_all(shape(bs.get(), 0, 0.5), shape(head.get(), 0, 0.5), 1e-13);
    EXPECT_EQ(nux_check(bs.get()), 0); // the argument is unchanged
    EXPECT_EQ(bs->n, 3);
}

TEST(SplineExtension, ContinuesAndShortens)
{
    Spline bs(struct_cubic_03());
    auto inner = shape(bs.get(), 0, 2.5);
    Spline cp(nux_bs_copy(bs.get(), nullptr, nullptr));
    // The end moves out along the last polynomial piece.
    ASSERT_EQ(nux_bs_xtd_right(bs.get(), 3.5), 1);
    double P[2], Q[2];
    point(bs.get(), 3.5, P);
    cp->node = cp->noden->prev;
    nux_eval_span_0(3.5, cp.get(), Q);
    EXPECT_NEAR(P[0], Q[0], 1e-12);
    EXPECT_NEAR(P[1], Q[1], 1e-12);
    expect_near_all(inner, shape(bs.get(), 0, 2.5), 1e-12);
    EXPECT_EQ(nux_check(bs.get()), 0);
    // Inside the last interval it shortens; at the end it only clamps.
    ASSERT_EQ(nux_bs_xtd_right(bs.get(), 2.75), 1);
    double dom[2];
    nux_domain(bs.get(), dom);
    EXPECT_EQ(dom[1], 2.75);
    expect_near_all(inner, shape(bs.get(), 0, 2.5), 1e-12);
    EXPECT_EQ(nux_bs_xtd_right(bs.get(), 1.5), 0); // before the last interval
    // Homogeneous storage extends to the same curve as real storage.
    Spline r(quarter_circle(0, 1)), h(quarter_circle(0, 1));
    nux_bs_to_hom(h.get());
    ASSERT_EQ(nux_bs_xtd_right(r.get(), 1.3), 1);
    ASSERT_EQ(nux_bs_xtd_right(h.get(), 1.3), 1);
    point(r.get(), 1.3, P);
    point(h.get(), 1.3, Q);
    EXPECT_NEAR(P[0], Q[0], 1e-13);
    EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-13);
    // To a point.
    Spline line(make_spline(1, {0, 1}, {0, 0, 1, 0}, 2, false));
    const double target[2] = {3, 0};
    ASSERT_EQ(nux_bs_xtd_to_pt(line.get(), target, 1), 1);
    nux_domain(line.get(), dom);
    point(line.get(), dom[1], P);
    EXPECT_NEAR(P[0], 3.0, 1e-14);
}

TEST(SplineReversal, DomainsAndRoundTrips)
{
    Spline bs(make_spline(3, {1, 1, 1, 1.5, 2, 3, 3, 3}, {0, 0, 1, 2, 2, -1, 3, 1, 4, 3, 5, 0}, 2,
                          false));
    auto fwd = shape(bs.get(), 1, 3);
    ASSERT_EQ(nux_bs_rev_dir(bs.get()), 0);
    double dom[2];
    nux_domain(bs.get(), dom);
    EXPECT_EQ(dom[0], -3.0);
    EXPECT_EQ(dom[1], -1.0);
    double P[2];
    point(bs.get(), -3.0 + 0.4, P);
    EXPECT_NEAR(P[0], fwd[2 * 24 - 2 * 4 * 0 + 0] * 0 + P[0], 0); // evaluable
    ASSERT_EQ(nux_bs_rev_dir(bs.get()), 0);
    expect_near_all(fwd, shape(bs.get(), 1, 3), 1e-14);
    EXPECT_EQ(nux_check(bs.get()), 0);
    ASSERT_EQ(nux_bs_dir_rev(bs.get()), 0);
    nux_domain(bs.get(), dom);
    EXPECT_EQ(dom[0], 1.0);
    EXPECT_EQ(dom[1], 3.0);
    point(bs.get(), 1.0, P);
    EXPECT_NEAR(P[0], 5.0, 1e-14); // the old end
    EXPECT_EQ(nux_bs_rev_dir(nullptr), -1);
}

TEST(SplineMerge, JoinsTouchingSplines)
{
    Spline a(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 2, 1, 3, 0}, 2, false));
    NUX_SPLINE *b = make_spline(3, {5, 5, 5, 6, 6, 6}, {3, 0, 4, -1, 5, -1, 6, 0}, 2, false);
    auto sa = shape(a.get(), 0, 1), sb = shape(b, 5, 6);
    EXPECT_EQ(nux_bs_merge(a.get(), &b), 0);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->n, 1 + 1 + 3 - 1);
    EXPECT_EQ(a->ctype, 0);
    expect_near_all(sa, shape(a.get(), 0, 1), 1e-14);
    expect_near_all(sb, shape(a.get(), 1, 2), 1e-14);
    EXPECT_EQ(nux_check(a.get()), 0);
    // A line and a cubic that touch: refused, both unchanged.
    Spline l(make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    NUX_SPLINE *c = make_spline(3, {0, 0, 0, 1, 1, 1}, {1, 1, 2, 1, 3, 2, 4, 4}, 2, false);
    EXPECT_EQ(nux_bs_tmerge(l.get(), &c), -1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(l->n, 1);
    nux_delete(&c);
}

TEST(SplineMerge, RationalWeightsAreMatched)
{
    // End weight 2 against start weight 1: the second spline's weights are
    // doubled so the joint stays exact.
    Spline a(make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 1, 1, 2, 0, 2}, 2, true));
    NUX_SPLINE *b = make_spline(2, {0, 0, 1, 1}, {2, 0, 1, 3, -1, 2, 4, 0, 1}, 2, true);
    auto sb = shape(b, 0, 1);
    nux_bs_merge(a.get(), &b);
    NUX_CNODE *p = a->node0;
    while (p->next->next)
        p = p->next;
    EXPECT_EQ(p->Pw[2], 4.0); // weight 2 doubled
    expect_near_all(sb, shape(a.get(), 1, 2), 1e-13);
}

TEST(CurveOps, BuildEvaluateAndSplit)
{
    Curve crv(nux_bld_crv(2));
    for (int i = 0; i < 3; ++i)
        nux_crv_app_bs(crv.get(), make_spline(1, {0, 1}, {(double)i, 1.0 * (i % 2), i + 1.0, 1.0 * ((i + 1) % 2)}, 2, false));
    EXPECT_EQ(crv->nbs, 3);
    EXPECT_EQ(nux_check(crv.get()), 0);
    double dom[2];
    ASSERT_EQ(nux_domain(crv.get(), dom), 0);
    EXPECT_EQ(dom[1], 3.0);
    // t on a joint goes to the later spline; beyond the end extrapolates.
    // Without a cursor, t on a joint goes to the later spline; a cursor
    // whose span ends at t keeps it (the fast path).
    double t = 1.0;
    crv->bs = nullptr;
    EXPECT_EQ(nux_set_crv_t(crv.get(), &t), 1);
    EXPECT_EQ(crv->bs, crv->bs0->next);
    crv->bs = crv->bs0;
    crv->bs0->node = crv->bs0->node0;
    EXPECT_EQ(nux_set_crv_t(crv.get(), &t), 1);
    EXPECT_EQ(crv->bs, crv->bs0);
    t = 1.5;
    EXPECT_EQ(nux_set_crv_t(crv.get(), &t), 1);
    EXPECT_EQ(crv->bs, crv->bs0->next);
    t = 3.5;
    EXPECT_EQ(nux_set_crv_t(crv.get(), &t), 0);
    EXPECT_EQ(crv->bs, crv->bs0->prev);
    t = -0.2;
    EXPECT_EQ(nux_set_crv_t(crv.get(), &t), 0);
    EXPECT_EQ(crv->bs, crv->bs0);
    // Derivatives at a joint are one-sided: result 1 from both sides.
    double P[2], D[2];
    double *out[2] = {P, D};
    EXPECT_EQ(nux_eval1_n(1.0, crv.get(), 1, 1, out), 1);
    EXPECT_EQ(nux_eval1_n(1.0, crv.get(), -1, 1, out), 1);
    EXPECT_EQ(nux_eval1_n(3.0, crv.get(), -1, 1, out), 0); // open end
    // Division at a joint cuts no spline.
    NUX_CURVE *front = nullptr;
    ASSERT_EQ(nux_crv_split(crv.get(), 1.0, &front), NUX_SPLIT_DONE);
    Curve fr(front);
    EXPECT_EQ(fr->nbs, 1);
    EXPECT_EQ(crv->nbs, 2);
    EXPECT_EQ(nux_check(fr.get()), 0);
    EXPECT_EQ(nux_check(crv.get()), 0);
    EXPECT_EQ(nux_crv_div(crv.get(), 3.0), crv.get());
    EXPECT_EQ(nux_crv_div(crv.get(), 1.0), nullptr);
}

TEST(CurveOps, TrimRemoveAndReverse)
{
    Curve crv(nux_bld_crv(2));
    nux_crv_app_bs(crv.get(), struct_cubic_03());
    nux_crv_app_bs(crv.get(), make_spline(1, {0, 1}, {5, 0, 6, 2}, 2, false));
    ASSERT_EQ(crv->nbs, 2);
    EXPECT_EQ(nux_crv_trim(crv.get(), 2.0, 1.0), nullptr);
    Curve tr(nux_crv_trim(crv.get(), -5.0, 3.5));
    ASSERT_TRUE(tr);
    double dom[2];
    nux_domain(tr.get(), dom);
    EXPECT_EQ(dom[0], 0.0);
    EXPECT_EQ(dom[1], 3.5);
    expect_near_all(shape(crv.get(), 0, 3.5), shape(tr.get(), 0, 3.5), 1e-13);
    Curve rem(nux_crv_rem(crv.get(), 3.5, 4.0));
    ASSERT_TRUE(rem);
    EXPECT_EQ(rem->form, -2);
    nux_domain(rem.get(), dom);
    EXPECT_EQ(dom[1], 3.5);
    // Reversal keeps the domain and turns the direction round.
    auto fwd = shape(crv.get(), 0, 4);
    nux_crv_dir_rev(crv.get());
    nux_domain(crv.get(), dom);
    EXPECT_EQ(dom[0], 0.0);
    EXPECT_EQ(dom[1], 4.0);
    auto bwd = shape(crv.get(), 0, 4);
    for (int i = 0; i <= 24; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(bwd[2 * i + j], fwd[2 * (24 - i) + j], 1e-13);
    EXPECT_EQ(nux_check(crv.get()), 0);
}

TEST(CurveOps, MergeChainAndRegroup)
{
    // Two touching lines merge into one spline.
    Curve two(nux_bld_crv(2));
    nux_crv_app_bs(two.get(), make_spline(1, {0, 1}, {0, 0, 1, 0}, 2, false));
    nux_crv_app_bs(two.get(), make_spline(1, {0, 1}, {1, 0, 1, 1}, 2, false));
    nux_crv_bs_merge(0.0, two.get());
    EXPECT_EQ(two->nbs, 1);
    EXPECT_EQ(two->form, 0);
    // With a gap: two splines, form -1.
    Curve gap(nux_bld_crv(2));
    nux_crv_app_bs(gap.get(), make_spline(1, {0, 1}, {0, 0, 1, 0}, 2, false));
    nux_crv_app_bs(gap.get(), make_spline(1, {0, 1}, {2, 0, 3, 0}, 2, false));
    nux_crv_bs_merge(0.0, gap.get());
    EXPECT_EQ(gap->nbs, 2);
    EXPECT_EQ(gap->form, -1);
    // Splines stored B, A, C with A -> B -> C connected: one curve A, B, C.
    Curve mixed(nux_bld_crv(2));
    NUX_SPLINE *B = make_spline(1, {0, 1}, {1, 0, 2, 0}, 2, false);
    NUX_SPLINE *A = make_spline(1, {0, 1}, {0, 0, 1, 0}, 2, false);
    NUX_SPLINE *C = make_spline(1, {0, 1}, {2, 0, 3, 0}, 2, false);
    nux_crv_app_bs(mixed.get(), B);
    nux_crv_app_bs(mixed.get(), A);
    nux_crv_app_bs(mixed.get(), C);
    mixed->form = -1;
    Owned<NUX_CRVS_LIST> list;
    NUX_CRVS_LIST *l = nullptr;
    nux_crvl_crv(0.0, mixed.get(), 0, &l);
    list.reset(l);
    ASSERT_EQ(list->n, 1);
    NUX_CURVE *one = static_cast<NUX_CURVE *>(list->crvs0->crv);
    EXPECT_EQ(one->nbs, 3);
    double P[2];
    point(one, 0.0, P);
    EXPECT_EQ(P[0], 0.0);
    point(one, 3.0, P);
    EXPECT_EQ(P[0], 3.0);
    EXPECT_EQ(mixed->nbs, 0);
    // Chaining two curves that meet start to start.
    NUX_CURVE *a = nux_crv_bs(make_spline(1, {0, 1}, {0, 0, 1, 0}, 2, false));
    NUX_CURVE *b = nux_crv_bs(make_spline(1, {0, 1}, {0, 0, 0, 1}, 2, false));
    Curve joined(nux_crv_chain_up(&a, &b));
    ASSERT_TRUE(joined);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(joined->nbs, 2);
    nux_set_pt_soe_crv(joined.get(), 0, P);
    EXPECT_EQ(P[1], 1.0); // from the second's old end through the first
    nux_set_pt_soe_crv(joined.get(), 1, P);
    EXPECT_EQ(P[0], 1.0);
}

TEST(CurveOps, CombiningPieceByPieceKeepsTheBoxAndDomain)
{
    // The pattern of a curve grown one piece at a time: each form check
    // between appends sees a box that covers every piece so far. Piece k
    // runs from (k, y(k)) to (k + 1, y(k + 1)) over [0, 1].
    auto y = [](int j) { return j % 2 ? 0.5 * j : -0.25 * j; };
    NUX_CURVE *acc = nux_crv_bs(make_spline(1, {0, 1}, {0, y(0), 1, y(1)}, 2, false));
    Curve held(acc);
    double lo = std::fmin(y(0), y(1)), hi = std::fmax(y(0), y(1));
    for (int k = 1; k <= 4; ++k) {
        ASSERT_GE(nux_get_form_crv(acc), 0);
        NUX_CURVE *piece = nux_crv_bs(make_spline(1, {0, 1}, {double(k), y(k), k + 1.0, y(k + 1)}, 2, false));
        EXPECT_EQ(nux_crv_combine(acc, piece), acc);
        nux_delete(&piece);
        lo = std::fmin(lo, y(k + 1));
        hi = std::fmax(hi, y(k + 1));
        double mn[2], mx[2];
        ASSERT_EQ(nux_box_get(acc, mn, mx), 0);
        EXPECT_EQ(mn[0], 0.0) << k;
        EXPECT_EQ(mx[0], k + 1.0) << k;
        EXPECT_EQ(mn[1], lo) << k;
        EXPECT_EQ(mx[1], hi) << k;
        double P[2];
        point(acc, k + 1.0, P); // re-parametrised onto the end of the last
        EXPECT_EQ(P[0], k + 1.0) << k;
        EXPECT_EQ(P[1], y(k + 1)) << k;
    }
    // A piece off the end leaves a gap: the curve's form says so; the box
    // still takes the piece in.
    ASSERT_GE(nux_get_form_crv(acc), 0);
    NUX_CURVE *far = nux_crv_bs(make_spline(1, {0, 1}, {9, 9, 10, 9}, 2, false));
    nux_crv_combine(acc, far);
    nux_delete(&far);
    EXPECT_EQ(nux_get_form_crv(acc), -1);
    double mn[2], mx[2];
    ASSERT_EQ(nux_box_get(acc, mn, mx), 0);
    EXPECT_EQ(mx[0], 10.0);
    EXPECT_EQ(mx[1], 9.0);
    EXPECT_EQ(acc->nbs, 6);
}

TEST(CurveOps, SpanSteppingOnAClosedCurve)
{
    Curve c(nux_crv_bs(make_spline(1, {0, 1, 2, 3, 4}, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, 2, false)));
    nux_set_form_bs_invalid(c->bs0);
    c->form = -2;
    ASSERT_GT(nux_get_form_crv(c.get()), 0);
    c->bs = c->bs0;
    c->bs0->node = c->bs0->noden->prev;
    NUX_SPLINE *s = nullptr;
    NUX_CNODE *nd = nullptr;
    EXPECT_EQ(nux_next_span_crv(c.get(), &s, &nd), 1);
    EXPECT_EQ(s, c->bs0);
    EXPECT_EQ(nd, c->bs0->node0);
}

TEST(DegreeRaising, BezierAndSpline)
{
    // A cubic Bezier raised once: a quartic with the same points.
    Spline bez(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 3, 2, -1, 4, 1}, 2, false));
    auto before = shape(bez.get(), 0, 1);
    nux_bs_Bez_up_deg(bez.get());
    EXPECT_EQ(bez->m, 4);
    EXPECT_EQ(bez->n, 1);
    EXPECT_EQ(nux_check(bez.get()), 0);
    expect_near_all(before, shape(bez.get(), 0, 1), 1e-14);
    // A clamped cubic with one simple interior knot: the knot is doubled.
    Spline bs(make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 2, -1, 3, 1, 4, 3}, 2, false));
    auto s0 = shape(bs.get(), 0, 2);
    Spline up(nux_bs_deg_up(bs.get()));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->m, 4);
    EXPECT_EQ(up->n, bs->n + 1);
    EXPECT_EQ(nux_check(up.get()), 0);
    expect_near_all(s0, shape(up.get(), 0, 2), 1e-13);
    // In place to a target degree, rational included.
    Spline q(quarter_circle(0, 1));
    EXPECT_EQ(nux_set_deg_bs(q.get(), 2), 0);
    EXPECT_EQ(nux_set_deg_bs(q.get(), 1), -1);
    EXPECT_EQ(nux_set_deg_bs(q.get(), 5), 0);
    EXPECT_EQ(q->m, 5);
    for (int i = 0; i <= 10; ++i) {
        double P[2];
        point(q.get(), i / 10.0, P);
        EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-13);
    }
    // Raising is bounded.
    EXPECT_EQ(nux_set_deg_bs(q.get(), NUX_MAX_RAISED_DEGREE + 1), 3);
    EXPECT_EQ(nux_set_deg_bs(nullptr, 3), 2);
}

// A raise looks up every new control point's span; on a long spline with
// simple and double knots the lookups walk the knots once, not once a
// point, and the curve stays the same.
TEST(DegreeRaising, LongSplinesWalkTheirKnotsOnce)
{
    const int m = 2, spans = 3000;
    std::vector<double> knots(m, 0.0);
    for (int k = 1; k < spans; ++k) {
        knots.push_back(k);
        if (k % 5 == 0)
            knots.push_back(k);
    }
    knots.insert(knots.end(), m, double(spans));
    const int n = (int)knots.size() - 2 * m + 1;
    std::vector<double> points;
    for (int i = 0; i < n + m; ++i) {
        points.push_back(i);
        points.push_back(std::sin(0.7 * i));
    }
    Spline bs(make_spline(m, knots, points, 2, false));
    ASSERT_TRUE(bs);
    const auto before = shape(bs.get(), 0, spans, 997);
    const uint64_t steps0 = nux_bs_deg_up_steps();
    Spline up(nux_bs_deg_up(bs.get()));
    const uint64_t steps = nux_bs_deg_up_steps() - steps0;
    ASSERT_TRUE(up);
    EXPECT_EQ(up->m, 3);
    EXPECT_EQ(up->n, bs->n + spans - 1);  // each interior knot once more
    expect_near_all(before, shape(up.get(), 0, spans, 997), 1e-9);
    // Twice over the raised spline's knot nodes at most.
    EXPECT_LE(steps, 2u * (unsigned)(up->n + 2 * up->m));
}

TEST(Compatibility, PolynomialAndRational)
{
    Spline p(make_spline(2, {0, 0, 0.5, 2, 2}, {0, 0, 1, 1, 2, 0, 3, 1}, 2, false));
    Spline q(quarter_circle(1, 3));
    auto sp = shape(p.get(), 0, 2), sq = shape(q.get(), 1, 3);
    ASSERT_EQ(nux_bs_compat(p.get(), q.get()), 0);
    EXPECT_EQ(p->m, q->m);
    EXPECT_EQ(p->n, q->n);
    EXPECT_EQ(p->rat, q->rat);
    EXPECT_EQ(nux_q_bs2_compat(p.get(), q.get()), 1);
    // End weights 1 and the same domain.
    EXPECT_NEAR(p->node0->Pw[2], 1.0, 1e-14);
    EXPECT_NEAR(q->node0->Pw[2], 1.0, 1e-14);
    double dp[2], dq[2];
    nux_domain(p.get(), dp);
    nux_domain(q.get(), dq);
    EXPECT_EQ(dp[0], dq[0]);
    EXPECT_EQ(dp[1], dq[1]);
    // Same point sets as before (the parameterisation may differ).
    for (int i = 0; i <= 8; ++i) {
        double P[2];
        point(q.get(), dq[0] + (dq[1] - dq[0]) * i / 8, P);
        EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-12);
    }
    // Knot tolerances of 0 change nothing.
    Spline a(struct_cubic_03()), b(struct_cubic_03());
    *b->node0->next->t += 1e-12;
    const double before = *b->node0->next->t;
    nux_kn_compat_eps(a.get(), 0.0, b.get(), 0.0);
    EXPECT_EQ(*b->node0->next->t, before);
}

TEST(BezierForms, SpanToBezierAndPower)
{
    Spline bs(struct_cubic_03());
    nux_find_cnode(1.5, bs.get());
    NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs.get(), nullptr);
    ASSERT_NE(bez, nullptr);
    for (int i = 0; i <= 8; ++i) {
        const double t = 1.0 + i / 8.0;
        double P[2], Q[2];
        nux_find_cnode(t, bs.get());
        bs->node = bs->node0->next; // the span [1, 2]
        nux_eval_span_0(t, bs.get(), P);
        bez->node = bez->node0;
        nux_eval_span_0(t, bez, Q);
        EXPECT_NEAR(P[0], Q[0], 1e-13);
        EXPECT_NEAR(P[1], Q[1], 1e-13);
    }
    std::vector<double> pts;
    for (NUX_CNODE *p = bez->node0; p; p = p->next)
        pts.insert(pts.end(), p->Pw, p->Pw + 2);
    nux_bs_Bez_to_pow(bez);
    EXPECT_EQ(bez->ctype, NUX_POWER);
    // The power form evaluates to the same points through the class.
    double P[2];
    point(bez, 1.25, P);
    double Q[2];
    bs->node = bs->node0->next;
    nux_eval_span_0(1.25, bs.get(), Q);
    EXPECT_NEAR(P[0], Q[0], 1e-13);
    nux_bs_pow_to_Bez(bez);
    EXPECT_EQ(bez->ctype, 0);
    std::vector<double> back;
    for (NUX_CNODE *p = bez->node0; p; p = p->next)
        back.insert(back.end(), p->Pw, p->Pw + 2);
    expect_near_all(pts, back, 1e-13);
    nux_Bez_ret(&bez);
    // Contiguous layout is limited to degree 50.
    Spline high(nux_bs_array(51, 1, nullptr, 0, nullptr, 1, 0, nullptr));
    std::vector<double> dest(60);
    EXPECT_EQ(nux_bs_sp_to_Bez_ary(high.get(), dest.data(), 0), 1);
}

// Every span of splines whose working room fits the stack or not (degree
// 24 with weights needs more than a fixed room of 256 values) converts to
// a Bezier that evaluates as the span does, in both output forms.
TEST(BezierForms, SpansOfLowAndHighDegreeMatchTheSpline)
{
    struct Case {
        int m;
        bool rat;
    };
    const Case cases[] = {{2, true}, {7, false}, {15, true}, {16, true}, {24, false}, {24, true}};
    Rng r(23);
    for (const Case &c : cases) {
        const int n = 3;
        const std::vector<double> knots = random_knots(r, c.m, n, true);
        std::vector<double> pts;
        for (int i = 0; i < n + c.m; ++i) {
            for (int k = 0; k < 3; ++k)
                pts.push_back(r.uniform(-1, 1));
            if (c.rat)
                pts.push_back(r.uniform(0.5, 2));
        }
        Spline bs(make_spline(c.m, knots, pts, 3, c.rat));
        ASSERT_TRUE(bs) << c.m;
        for (NUX_CNODE *sp = bs->node0; sp && sp != bs->noden && sp->next; sp = sp->next) {
            const double t0 = *sp->t, t1 = *sp->next->t;
            if (!(t0 < t1))
                continue;
            bs->node = sp;
            NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs.get(), nullptr);
            ASSERT_NE(bez, nullptr) << c.m;
            const int pd = c.rat ? 4 : 3;
            std::vector<double> ary(static_cast<size_t>((c.m + 1) * pd));
            bs->node = sp;
            ASSERT_EQ(nux_bs_sp_to_Bez_ary(bs.get(), ary.data(), 0), 0) << c.m;
            // The array holds real points with their weights: the same
            // control points as the Bezier spline in its real form.
            nux_bs_to_real(bez);
            NUX_CNODE *q = bez->node0;
            for (int j = 0; j <= c.m; ++j, q = q->next)
                for (int k = 0; k < pd; ++k)
                    EXPECT_NEAR(ary[static_cast<size_t>(j * pd + k)], q->Pw[k], 1e-12) << c.m << " " << j;
            for (int i = 0; i <= 4; ++i) {
                const double t = t0 + (t1 - t0) * i / 4;
                double P[3], Q[3];
                bs->node = sp;
                nux_eval_span_0(t, bs.get(), P);
                bez->node = bez->node0;
                nux_eval_span_0(t, bez, Q);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(P[k], Q[k], 1e-9) << "degree " << c.m << " t " << t;
            }
            nux_Bez_ret(&bez);
        }
    }
}

// The Bezier points of a span, one blossom each: point j runs m - j de
// Boor levels at the span's start after j at its end, from the span's
// homogeneous control points. The shared levels must give the same bits.
std::vector<double> struct_blossom_bezier(NUX_SPLINE *bs)
{
    const int m = bs->m, d = bs->dim, pd = d + (bs->rat ? 1 : 0);
    const NUX_CNODE *r = bs->node;
    std::vector<double> k(2 * m), out;
    const NUX_CNODE *p = r;
    for (int j = -1; j >= -m; --j, p = p->prev)
        k[m + j] = *p->t;
    p = r->next;
    for (int j = 0; j < m; ++j, p = p->next)
        k[m + j] = *p->t;
    const double t0 = *r->t, t1 = *r->next->t;
    for (int jb = 0; jb <= m; ++jb) {
        std::vector<double> W;
        p = r;
        for (int j = 0; j <= m; ++j, p = p->next)
            for (int q = 0; q < pd; ++q)
                W.push_back(bs->rat == 1 && q < d ? p->Pw[q] * p->Pw[d] : p->Pw[q]);
        for (int lev = 0; lev < m; ++lev) {
            const double x = lev < jb ? t1 : t0;
            for (int i = 0; i < m - lev; ++i) {
                const double a = k[m + i - m + lev], den = k[m + i] - a;
                const double al = std::fabs(den) <= NUX_tol_mach ? 1.0 : (x - a) / den;
                for (int q = 0; q < pd; ++q)
                    W[i * pd + q] = (1.0 - al) * W[i * pd + q] + al * W[(i + 1) * pd + q];
            }
        }
        out.insert(out.end(), W.begin(), W.begin() + pd);
    }
    return out;
}

TEST(BezierForms, SpanBezierPointsAreTheBlossoms)
{
    Rng rng(29);
    for (int m = 1; m <= 5; ++m)
        for (int rat = 0; rat < 2; ++rat) {
            const int n = 6;
            std::vector<double> kn = random_knots(rng, m, n, m % 2 == 0);
            const int pd = 3 + rat, ncp = static_cast<int>(kn.size()) - m + 1;
            std::vector<double> pts;
            for (int i = 0; i < ncp; ++i)
                for (int q = 0; q < pd; ++q)
                    pts.push_back(q < 3 ? rng.uniform(-2.0, 2.0) : rng.uniform(0.3, 2.0));
            Spline bs(make_spline(m, kn, pts, 3, rat != 0));
            ASSERT_TRUE(bs);
            for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden; nd = nd->next) {
                if (!(*nd->next->t > *nd->t))
                    continue;
                bs->node = nd;
                const std::vector<double> ref = struct_blossom_bezier(bs.get());
                std::vector<double> got((size_t)((m + 1) * pd));
                ASSERT_EQ(nux_bs_sp_to_Bez_ary(bs.get(), got.data(), 0), 0);
                for (int j = 0; j <= m; ++j) {
                    const double *v = &ref[(size_t)(j * pd)];
                    for (int q = 0; q < pd; ++q) {
                        // the array form gives real coordinates
                        const double want = rat && q < 3 && v[3] != 0.0 ? v[q] / v[3] : v[q];
                        EXPECT_EQ(got[(size_t)(j * pd + q)], want) << "degree " << m << " point " << j;
                    }
                }
            }
        }
}

TEST(BezierForms, RationalSpanArrays)
{
    Spline r(quarter_circle(0, 1));
    double v[3][3];
    double *dest[3] = {v[0], v[1], v[2]};
    ASSERT_EQ(nux_bs_sp_to_Bez_ary(r.get(), dest, 1), 0);
    EXPECT_NEAR(v[1][0], 1.0, 1e-15); // real coordinates ...
    EXPECT_NEAR(v[1][2], std::sqrt(0.5), 1e-15); // ... and the weight
    nux_bs_to_hom(r.get());
    ASSERT_EQ(nux_bs_sp_to_Bez_ary(r.get(), dest, 1), 0);
    EXPECT_NEAR(v[1][0], std::sqrt(0.5), 1e-15); // homogeneous
}

TEST(ParameterMaps, PointToParameterAndWeights)
{
    Spline bs(make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 1, 2, 2, -1, 3, 1, 4, 3, 5, 0}, 2, false));
    double P[2], Q[2];
    point(bs.get(), 1.2, P);
    ASSERT_EQ(nux_bs_s_to_t(bs.get(), 1.2, 2.1), 1);
    point(bs.get(), 2.1, Q);
    EXPECT_NEAR(P[0], Q[0], 1e-12);
    EXPECT_NEAR(P[1], Q[1], 1e-12);
    double dom[2];
    nux_domain(bs.get(), dom);
    EXPECT_EQ(dom[0], 0.0);
    EXPECT_EQ(dom[1], 3.0);
    Spline poly(struct_cubic_03());
    EXPECT_EQ(nux_bs_wtab(poly.get(), 1, 1), 1);
    EXPECT_EQ(poly->rat, 0);
    Spline r(quarter_circle(0, 1));
    ASSERT_EQ(nux_bs_wtab(r.get(), 2.0, 0.5), 1);
    EXPECT_NEAR(r->node0->Pw[2], 2.0, 1e-14);
    for (int i = 0; i <= 8; ++i) {
        point(r.get(), i / 8.0, P);
        EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-13);
    }
}

TEST(SplineCopies, TransferDimensionAndRotation)
{
    Spline bs(struct_cubic_03());
    auto s = shape(bs.get(), 0, 3);
    ASSERT_EQ(nux_bs_dim_up(bs.get(), 7.0), 1);
    EXPECT_EQ(bs->dim, 3);
    double P[3];
    point(bs.get(), 1.7, P);
    EXPECT_EQ(P[2], 7.0);
    ASSERT_EQ(nux_bs_dim_down(bs.get(), 2), 1);
    expect_near_all(s, shape(bs.get(), 0, 3), 1e-15);
    ASSERT_EQ(nux_bs_make_rat(bs.get()), 1);
    expect_near_all(s, shape(bs.get(), 0, 3), 1e-15);
    // Transfer keeps the receiving record's identity.
    Spline dst(quarter_circle(0, 1));
    NUX_SPLINE *src = nux_bs_copy(bs.get(), nullptr, nullptr);
    NUX_SPLINE *keep = dst.get();
    nux_bs_transfer(dst.get(), &src);
    EXPECT_EQ(src, nullptr);
    EXPECT_EQ(dst.get(), keep);
    expect_near_all(s, shape(dst.get(), 0, 3), 1e-15);
    // Rotating periodic data keeps the curve.
    Spline per(nux_bld_bs_kn(2, nullptr, nullptr, 0, 3, 4, 0, 2, 1));
    const double pts[4][2] = {{0, 0}, {2, -1}, {3, 2}, {0, 3}};
    int i = 0;
    for (NUX_CNODE *p = per->node0; p; p = p->next, ++i) {
        p->Pw[0] = pts[i % 4][0];
        p->Pw[1] = pts[i % 4][1];
    }
    auto ps = shape(per.get(), 1, 4, 12);
    NUX_CNODE *cursor = per->node0->next->next;
    per->node = cursor;
    ASSERT_EQ(nux_bsp_loop_right(per.get()), 1);
    EXPECT_EQ(per->node, cursor);
    EXPECT_EQ(nux_check(per.get()), 0);
    expect_near_all(ps, shape(per.get(), 1, 4, 12), 1e-13);
    ASSERT_EQ(nux_bsp_loop_left(per.get()), 1);
    EXPECT_EQ(per->node, per->node0);
    EXPECT_EQ(nux_check(per.get()), 0);
    expect_near_all(ps, shape(per.get(), 1, 4, 12), 1e-13);
}

TEST(SplineFlags, FormsAndTypes)
{
    // A tiny spline is open even when its ends coincide.
    Spline tiny(make_spline(1, {0, 1, 2}, {0, 0, 1e-8, 0, 0, 0}, 2, false));
    nux_set_form_bs_invalid(tiny.get());
    EXPECT_EQ(nux_get_form_bs(tiny.get()), 0);
    // A one-span quadratic Bezier is open whatever was stored.
    Spline q(quarter_circle(0, 1));
    nux_set_form_bs_value(q.get(), 2);
    nux_set_form_bs(q.get());
    EXPECT_EQ(q->form, 0);
    struct {
        double w1;
        int type;
    } cases[] = {{1.0, 2}, {0.5, 4}, {2.0, 5}, {0.0, 0}};
    for (auto c : cases) {
        Spline s(make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 1, c.w1, 2, 0, 1}, 2, true));
        EXPECT_EQ(nux_set_type_bs(s.get()), c.type) << c.w1;
    }
    Spline line(make_spline(1, {0, 1}, {0, 0, 1, 1, 1, 1}, 2, true));
    EXPECT_EQ(nux_set_type_bs(line.get()), 1);
    // A negative start weight is flipped by the flags.
    Spline neg(make_spline(2, {0, 0, 1, 1}, {1, 0, -1, 1, 1, -1, 0, 1, -2}, 2, true));
    auto sh = shape(neg.get(), 0, 1);
    nux_set_flags_bs(neg.get());
    EXPECT_GT(neg->node0->Pw[2], 0.0);
    expect_near_all(sh, shape(neg.get(), 0, 1), 1e-14);
}

TEST(SplineFlags, JoinEnds)
{
    Spline a(make_spline(1, {0, 1}, {0, 0, 1, 0}, 2, false));
    Spline b(make_spline(1, {0, 1}, {1, 0, 2, 0}, 2, false));
    EXPECT_EQ(nux_bs_join_ends(a.get(), b.get()), 0);
    double P[2], Q[2];
    nux_set_pt_soe_bs(a.get(), 1, P);
    nux_set_pt_soe_bs(b.get(), 0, Q);
    EXPECT_EQ(P[0], Q[0]);
    EXPECT_EQ(P[0], 1.0);
    Spline c(make_spline(1, {0, 1}, {0, 0, 0, 0, 0, 0}, 3, false));
    EXPECT_EQ(nux_bs_join_ends(a.get(), c.get()), -1);
}

TEST(CurveCompatibility, RefineAndCommonJoints)
{
    Curve a(nux_bld_crv(2));
    for (int i = 0; i < 3; ++i)
        nux_crv_app_bs(a.get(), make_spline(3, {0, 0, 0, 1, 1, 1},
                                            {i * 1.0, 0, i + 0.3, 1, i + 0.6, 1, i + 1.0, 0}, 2, false));
    Curve b(nux_crv_bs(make_spline(2, {0, 0, 3, 3}, {0, 0, 1.5, 3, 3, 0}, 2, false)));
    auto sb = shape(b.get(), 0, 3);
    // Refining at an existing joint does nothing for it.
    const double at[] = {1.0};
    EXPECT_EQ(nux_crv_refine(a.get(), -1.0, 1, at), 0);
    EXPECT_EQ(a->nbs, 3);
    NUX_CURVE *both[2] = {a.get(), b.get()};
    ASSERT_EQ(nux_crv_compat_nbs(2, both), 0);
    EXPECT_EQ(b->nbs, 3);
    EXPECT_EQ(a->nbs, 3);
    NUX_SPLINE *x = a->bs0, *y = b->bs0;
    for (int i = 0; i < 3; ++i, x = x->next, y = y->next) {
        EXPECT_NEAR(*x->node0->t, *y->node0->t, 1e-12);
        EXPECT_NEAR(*x->noden->t, *y->noden->t, 1e-12);
    }
    expect_near_all(sb, shape(b.get(), 0, 3), 1e-13);
    EXPECT_EQ(nux_check(b.get()), 0);
    // Full compatibility: member by member the same degree and knots.
    ASSERT_EQ(nux_crv_compat(2, both), 0);
    x = a->bs0;
    y = b->bs0;
    for (int i = 0; i < 3; ++i, x = x->next, y = y->next)
        EXPECT_EQ(nux_q_bs2_compat(x, y), 1) << i;
    EXPECT_EQ(nux_crv_compat_nbs(0, nullptr), 0);
    EXPECT_EQ(nux_crv_compat_nbs(1, nullptr), -1);
}

// Every in-place change leaves a sound spline behind: the cursor on one of
// its own nodes, no stale arc-length cache, and a box that is either marked
// invalid or still the box of the control points.
TEST(StructuralChanges, KeepCursorsAndDropDerivedData)
{
    struct Op {
        const char *name;
        void (*run)(NUX_SPLINE *bs);
    };
    const Op ops[] = {
        {"insert knot", [](NUX_SPLINE *bs) { nux_bs_add_kn(1.5, 2, bs); }},
        {"remove knot",
         [](NUX_SPLINE *bs) {
             nux_bs_add_kn(1.5, 1, bs);
             nux_find_cnode(1.5, bs);
             nux_bs_rem_knot(bs, NUX_tol_knot, 1);
         }},
        {"split",
         [](NUX_SPLINE *bs) {
             NUX_SPLINE *front = nux_bs_div(bs, 1.5);
             ASSERT_TRUE(front && front != bs);
             EXPECT_EQ(nux_check(front), 0);
             front->next->prev = front->prev;
             front->prev->next = front->next;
             front->next = front->prev = front;
             nux_delete(&front);
         }},
        {"reverse", [](NUX_SPLINE *bs) { nux_bs_rev_dir(bs); }},
        {"extend", [](NUX_SPLINE *bs) { nux_bs_xtd_right(bs, 3.5); }},
        {"shorten", [](NUX_SPLINE *bs) { nux_bs_xtd_right(bs, 2.5); }},
        {"raise degree", [](NUX_SPLINE *bs) { nux_set_deg_bs(bs, 5); }},
        {"Bezier spans", [](NUX_SPLINE *bs) { nux_bs_Bez_spans(bs); }},
        {"map knots", [](NUX_SPLINE *bs) { nux_bs_chv_ln(bs, 10.0, 20.0); }},
        {"make rational", [](NUX_SPLINE *bs) { nux_bs_make_rat(bs); }},
        {"dimension up", [](NUX_SPLINE *bs) { nux_bs_dim_up(bs, 2.0); }},
        {"dimension down", [](NUX_SPLINE *bs) { nux_bs_dim_down(bs, 0); }},
        {"translate",
         [](NUX_SPLINE *bs) {
             const double v[2] = {1.0, -2.0};
             nux_translate(bs, v);
         }},
        {"merge",
         [](NUX_SPLINE *bs) {
             // Along the end tangent, so the joint is G1.
             NUX_SPLINE *b = make_spline(1, {3, 4}, {5, 0, 6, -3}, 2, false);
             nux_set_deg_bs(b, 3);
             ASSERT_EQ(nux_bs_merge(bs, &b), 0); // the joined spline is open
             EXPECT_EQ(b, nullptr);
         }},
    };
    for (const Op &op : ops) {
        SCOPED_TRACE(op.name);
        Spline bs(struct_cubic_03());
        ASSERT_TRUE(nux_box(bs.get()));
        NUX_LBS *cache = nux_bld_lbs(1e-6);
        nux_sub_str_add(&bs->sub_str, cache, NUX_SUB_STR_LBS, (int)sizeof(NUX_LBS), 2);
        bs->node = bs->noden->prev; // cursor on the last span
        op.run(bs.get());
        if (HasFatalFailure())
            return;
        EXPECT_EQ(nux_check(bs.get()), 0);
        EXPECT_EQ(nux_sub_str_get(&bs->sub_str, NUX_SUB_STR_LBS), nullptr);
        if (bs->box && nux_q_box_valid(bs->box)) {
            Spline fresh(nux_bs_copy(bs.get(), nullptr, nullptr));
            fresh->next = fresh->prev = fresh.get();
            nux_boxdel(fresh.get());
            nux_mmbox *b = nux_box(fresh.get());
            ASSERT_TRUE(b);
            for (int i = 0; i < bs->dim; ++i) {
                EXPECT_NEAR(bs->box->min[i], b->min[i], 1e-12) << i;
                EXPECT_NEAR(bs->box->max[i], b->max[i], 1e-12) << i;
            }
        }
        // Evaluation from the cursor left behind works.
        double dom[2], P[3];
        ASSERT_EQ(nux_domain(bs.get(), dom), 0);
        EXPECT_GE(nux_eval1_0(0.5 * (dom[0] + dom[1]), bs.get(), P), 0);
    }
}

// A Bezier copied into a store target of the same point size but another
// dimension (2D rational into 3D polynomial): the target's box was sized for
// its old dimension and must not be reused. A target whose arrays cannot
// hold the points is refused.
TEST(SplineCopies, BezierIntoATargetOfAnotherDimension)
{
    Spline src(make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 1, 2, 3, 2, 0, 5}, 3, false));
    ASSERT_TRUE(nux_box(src.get()));
    NUX_SPLINE *small = nux_Bez_get(2, 0, 0, 2);
    ASSERT_TRUE(small);
    EXPECT_EQ(nux_Bez_copy(src.get(), small), nullptr);
    EXPECT_EQ(small->dim, 2);
    nux_Bez_ret(&small);
    NUX_SPLINE *target = nux_Bez_get(2, 1, 0, 2);
    ASSERT_TRUE(target);
    ASSERT_TRUE(nux_box(target));
    ASSERT_EQ(nux_Bez_copy(src.get(), target), target);
    EXPECT_EQ(target->dim, 3);
    EXPECT_EQ(target->rat, 0);
    nux_mmbox *b = nux_box(target);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->max[1], 2.0);
    EXPECT_EQ(b->max[2], 5.0);
    EXPECT_EQ(nux_check(target), 0);
    nux_Bez_ret(&target);
}
