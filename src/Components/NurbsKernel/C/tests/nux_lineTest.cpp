// Straight lines and polylines, and the two parameter iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "nux_cvTestUtil.h"

using namespace nuxcvtest;

namespace {

// The dimension is taken from the first point, so pts must not be empty. The callers put the
// returned list in an Owned holder.
NUX_CP_LIST *plist(const std::vector<std::vector<double>> &pts)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, (int)pts[0].size());
    for (const auto &p : pts)
        nux_cpl_app_pt(l, p.data(), (int)p.size());
    return l;
}

struct Probe {
    std::vector<double> seen;
    double target = 0.0;
    // Number of evaluations that succeed before one reports failure; a negative value turns
    // failing off. With 2, the third call sets the flag.
    int fail_at = -1;
};

// Records every parameter it is asked about, so a test can check the path the iteration took as
// well as its result.
double err_to_target(NUX_SPLINE *, double t, void *d, int *fail)
{
    Probe *p = static_cast<Probe *>(d);
    p->seen.push_back(t);
    if (p->fail_at >= 0 && (int)p->seen.size() > p->fail_at)
        *fail = 1;
    return 2.0; // never converged
}

double step_up(NUX_SPLINE *bs, double t, void *, int *)
{
    // Moves forward by 5% of the whole domain, whatever the current parameter. On a line with
    // domain 0 to 10 that is 0.5 a step.
    return t + 0.05 * (*bs->noden->t - *bs->node0->t);
}

} // namespace

TEST(Line, TwoPointLines)
{
    // The difference is (0,3,4), of length 5. The line is parametrised by length, which gives the
    // domain 0 to 5 and the midpoint at 2.5.
    const double A[3] = {1, 2, 3}, B[3] = {1, 5, 7};
    Spline ln(nux_bs_line_2pt(A, B, 3));
    ASSERT_TRUE(ln);
    EXPECT_EQ(ln->ctype, 1);
    EXPECT_EQ(ln->m, 1);
    EXPECT_EQ(ln->n, 1);
    EXPECT_EQ(ln->rat, 0);
    EXPECT_EQ(ln->form, 0);
    EXPECT_EQ(t0(ln.get()), 0.0);
    EXPECT_EQ(t1(ln.get()), 5.0);
    EXPECT_EQ(ln->node, ln->node0);
    EXPECT_LT(dist(at(ln.get(), 2.5, 3), {1, 3.5, 5}), 1e-15);
    // C is half a tolerance away from A. The length-based line refuses such a pair, while the
    // spline with an explicit domain of 2 to 4 accepts it; the curve version with the same domain
    // refuses it again.
    const double C[3] = {1, 2, 3 + 0.5 * NUX_tol_dist};
    EXPECT_FALSE(Spline(nux_bs_line_2pt(A, C, 3)));
    Spline deg(nux_bs_line_t2pt(2.0, 4.0, A, C, 3));
    ASSERT_TRUE(deg);
    EXPECT_EQ(t0(deg.get()), 2.0);
    EXPECT_EQ(t1(deg.get()), 4.0);
    EXPECT_FALSE(Curve(nux_crv_line_t2pt(2.0, 4.0, A, C, 3)));
    Curve c(nux_crv_line_t2pt(2.0, 4.0, A, B, 3));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->nbs, 1);
    Curve c2(nux_crv_line_2pt(A, B, 3));
    ASSERT_TRUE(c2);
    EXPECT_FALSE(Curve(nux_crv_line_2pt(A, A, 3)));
}

TEST(Line, Polylines)
{
    // Knots follow the accumulated chord length: both legs measure 5, giving 0, 5, 10. The points
    // are collinear, yet ctype stays 0; the two-point list below gets 1.
    Owned<NUX_CP_LIST> three(plist({{0, 0}, {3, 4}, {6, 8}}));
    Spline p(nux_bs_linear(three.get()));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m, 1);
    EXPECT_EQ(p->n, 2);
    EXPECT_EQ(p->ctype, 0);
    auto kn = knots(p.get());
    ASSERT_EQ(kn.size(), 3u);
    EXPECT_EQ(kn[0], 0.0);
    EXPECT_EQ(kn[1], 5.0);
    EXPECT_EQ(kn[2], 10.0);
    EXPECT_LT(dist(cpoint(p.get(), 1), {3, 4}), 1e-15);
    Owned<NUX_CP_LIST> two(plist({{0, 0}, {1, 1}}));
    Spline q(nux_bs_linear(two.get()));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->ctype, 1);
    // The repeated point would make a leg of zero length and so two equal knots, and the whole
    // list is refused.
    Owned<NUX_CP_LIST> rep(plist({{0, 0}, {1, 1}, {1, 1}, {2, 0}}));
    EXPECT_FALSE(Spline(nux_bs_linear(rep.get())));
    Owned<NUX_CP_LIST> one(plist({{0, 0}}));
    EXPECT_FALSE(Spline(nux_bs_linear(one.get())));
    EXPECT_FALSE(Spline(nux_bs_linear(nullptr)));
    // A polyline back at its start is closed, and passes the structural check.
    Owned<NUX_CP_LIST> sq(plist({{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    Spline s(nux_bs_linear(sq.get()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->form, 2); // degree 1: closed is periodic
    EXPECT_EQ(nux_check(s.get()), 0);
    Curve cl(nux_crv_linear(sq.get()));
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->form, 2);
    EXPECT_EQ(nux_check(cl.get()), 0);
    EXPECT_FALSE(Curve(nux_crv_linear(nullptr)));
}

TEST(LineIteration, OpenSplineStopsAtTheEnd)
{
    const double A[2] = {0, 0}, B[2] = {10, 0};
    Spline ln(nux_bs_line_2pt(A, B, 2));
    Probe pr;
    // The start is clamped from -5 to 0, and steps of 0.5 then need 20 moves to reach 10, well
    // inside the budget of 100. The error never converges, so the run ends at the domain end with
    // result 1.
    double t = -5.0;
    // Started before the domain: clamped to the start before any call.
    EXPECT_EQ(nux_bs_it(ln.get(), &t, step_up, err_to_target, &pr, 100, 2), 1);
    ASSERT_FALSE(pr.seen.empty());
    EXPECT_EQ(pr.seen.front(), 0.0);
    EXPECT_EQ(t, 10.0);
    for (double s : pr.seen) {
        EXPECT_GE(s, 0.0);
        EXPECT_LE(s, 10.0);
    }
}

TEST(LineIteration, ClosedSplineWraps)
{
    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    Spline cir(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    const double L = t1(cir.get());
    Probe pr;
    // Starting at 0.9 of the domain with steps of 0.05, the seam is reached after about two steps,
    // so 40 iterations are ample to see a wrap.
    double t = 0.9 * L;
    nux_bs_it(cir.get(), &t, step_up, err_to_target, &pr, 40, 1);
    bool wrapped = false;
    // The step function only ever increases the parameter, so a drop between two successive
    // evaluations can come only from wrapping.
    for (size_t i = 1; i < pr.seen.size(); ++i)
        wrapped = wrapped || pr.seen[i] < pr.seen[i - 1];
    EXPECT_TRUE(wrapped);
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, L);
}

TEST(LineIteration, GrowingErrorAfterConvergenceFallsBack)
{
    const double A[2] = {0, 0}, B[2] = {10, 0};
    Spline ln(nux_bs_line_2pt(A, B, 2));
    // From 1 the step goes to 5, where the error is 0.5, and then to 7, where it is 2. The extra
    // iterations made after convergence get worse, so the result must return to 5.
    auto step = [](NUX_SPLINE *, double t, void *, int *) { return t < 5.0 ? 5.0 : 7.0; };
    auto error = [](NUX_SPLINE *, double t, void *, int *) { return t == 5.0 ? 0.5 : 2.0; };
    double t = 1.0;
    EXPECT_EQ(nux_bs_it(ln.get(), &t, step, error, nullptr, 20, 3), 0);
    EXPECT_EQ(t, 5.0);
    // A failing callback leaves the parameter as it was.
    Probe pr;
    // Two evaluations succeed and the third fails. The caller's t must still be 3.0, although the
    // iteration had already moved on internally.
    pr.fail_at = 2;
    t = 3.0;
    EXPECT_EQ(nux_bs_it(ln.get(), &t, step_up, err_to_target, &pr, 20, 1), -1);
    EXPECT_EQ(t, 3.0);
}

namespace {

// Passed through user_data to both callbacks: goal is the parameter to reach, evals counts the
// evaluations made.
struct Target {
    double goal;
    int evals = 0;
};

int eval_goal(nux_gen_iter_data *r)
{
    Target *g = static_cast<Target *>(r->user_data);
    ++g->evals;
    r->error = std::fabs(r->bs_t[0] - g->goal);
    return 0;
}

int step_goal(nux_gen_iter_data *r)
{
    // Proposes the goal outright, so any stop on the way there is the work of the iteration's own
    // damping and not of this callback.
    r->bs_t_new[0] = static_cast<Target *>(r->user_data)->goal;
    return 0;
}

nux_gen_iter_data record(NUX_SPLINE *bs, double t, Target *g, int max_iter, int extra)
{
    // Zero initialisation leaves the curve count at 0, so only the single spline entry takes part.
    nux_gen_iter_data r = {};
    r.n_bs = 1;
    r.bs_list[0] = bs;
    r.bs_t[0] = t;
    r.step_fn = step_goal;
    r.eval_fn = eval_goal;
    r.user_data = g;
    r.max_iter = max_iter;
    r.extra_iter = extra;
    return r;
}

} // namespace

TEST(LineIteration, SimultaneousIterationDampsAtSpanEnds)
{
    // Points one unit apart give knots 0, 1, 2, 3. Going from 0.5 to the goal 2.8 therefore
    // crosses two span ends.
    Owned<NUX_CP_LIST> pts(plist({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    Spline poly(nux_bs_linear(pts.get()));
    ASSERT_TRUE(poly);
    Target g{2.8};
    // No budget: one evaluation and success.
    auto r0 = record(poly.get(), 0.5, &g, 0, 3);
    EXPECT_EQ(nux_gen_iter_crv(&r0), 0);
    EXPECT_EQ(g.evals, 1);
    // One pass: the step is damped to a thousandth past the span end and
    // clamped onto it.
    auto r1 = record(poly.get(), 0.5, &g, 1, 3);
    nux_gen_iter_crv(&r1);
    EXPECT_EQ(r1.bs_t[0], 1.0);
    // The next pass moves into the following span.
    auto r2 = record(poly.get(), 0.5, &g, 2, 3);
    nux_gen_iter_crv(&r2);
    EXPECT_EQ(r2.bs_t[0], 1.0);
    // The parameter is still 1.0, so the second pass shows only in the spline's current node,
    // which now starts the span from 1 to 2.
    EXPECT_EQ(*poly->node->t, 1.0);
    // Enough passes reach the goal.
    auto r3 = record(poly.get(), 0.5, &g, 20, 2);
    EXPECT_EQ(nux_gen_iter_crv(&r3), 0);
    EXPECT_NEAR(r3.bs_t[0], 2.8, 1e-15);
    // An abort from a callback ends it at once.
    auto abort_eval = [](nux_gen_iter_data *r) {
        // The callback still returns 0, so the -1 below is caused by the abort flag alone.
        r->abort = 1;
        return 0;
    };
    auto ra = record(poly.get(), 0.5, &g, 5, 3);
    ra.eval_fn = abort_eval;
    EXPECT_EQ(nux_gen_iter_crv(&ra), -1);
    // Too many entries are refused.
    auto rb = record(poly.get(), 0.5, &g, 5, 3);
    // One more than the limit, with only the first entry filled in: the count has to be refused
    // before the entries are used.
    rb.n_bs = NUX_GEN_ITER_MAX + 1;
    EXPECT_EQ(nux_gen_iter_crv(&rb), -1);
}

TEST(LineIteration, CurveEntriesMoveAcrossSplines)
{
    // Two unit lines joined end to end give the curve a parameter range of 0 to 2, with the join
    // at 1.
    const double A[2] = {0, 0}, B[2] = {1, 0}, D[2] = {2, 0};
    Curve crv(nux_crv_line_2pt(A, B, 2));
    nux_crv_app_bs(crv.get(), nux_bs_line_2pt(B, D, 2));
    Target g{1.6};
    nux_gen_iter_data r = {};
    r.n_crv = 1;
    r.crv_list[0] = crv.get();
    r.crv_form[0] = 1;
    r.crv_t[0] = 0.2;
    // For curve entries the callbacks read crv_t and write crv_t_new, in place of the bs_t fields
    // used for splines.
    r.step_fn = [](nux_gen_iter_data *q) {
        q->crv_t_new[0] = static_cast<Target *>(q->user_data)->goal;
        return 0;
    };
    r.eval_fn = [](nux_gen_iter_data *q) {
        q->error = std::fabs(q->crv_t[0] - static_cast<Target *>(q->user_data)->goal);
        return 0;
    };
    r.user_data = &g;
    r.max_iter = 20;
    r.extra_iter = 2;
    EXPECT_EQ(nux_gen_iter_crv(&r), 0);
    EXPECT_NEAR(r.crv_t[0], 1.6, 1e-15);
    // The goal 1.6 lies beyond the join, so the curve's current spline must have moved from the
    // first to the second.
    EXPECT_EQ(crv->bs, crv->bs0->next);
}
