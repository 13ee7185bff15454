// Damped parameter iteration over splines and surfaces, and the Newton
// callbacks of the two-spline iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_iter.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

// Drives the damped iteration with small artificial callbacks, so that the error and each proposed
// step are known in advance, then runs the real two-spline callbacks on simple curves. The
// fixtures for one spline and one surface fill the same data record and point it at their own
// arrays; the evaluation callback sets the error and the step callback writes the proposed
// parameters. The tests look at the final parameters, the number of evaluations and the spline's
// or surface's current node. The two-spline tests use a separate record, calling its callbacks
// directly or through the curve iteration.
struct One {
    nux_gen_iter_srf_data r{};
    NUX_SPLINE *list[1];
    int form[1] = {0};
    double t[1], tn[1];
    int evals = 0;
    double target = 0.0;
    double push = 0.0; // step: t + push, or target when push is 0
    One(NUX_SPLINE *bs, double t0, int max_iter, int extra)
    {
        // The record points into this object's arrays and back to the object itself, so a copied
        // or moved fixture would still refer to the old one. The spline is only borrowed and must
        // outlive it.
        list[0] = bs;
        t[0] = t0;
        r.n_bs = 1;
        r.bs_list = list;
        r.bs_form = form;
        r.bs_t = t;
        r.bs_t_new = tn;
        r.user_data = this;
        r.max_iter = max_iter;
        r.extra_iter = extra;
        r.eval_fn = [](nux_gen_iter_srf_data *q) {
            One *o = static_cast<One *>(q->user_data);
            o->evals++;
            // The error is a scaled distance to the target: being 0.5 away gives 500000, and
            // reaching the target gives exactly 0.
            q->error = std::fabs(q->bs_t[0] - o->target) * 1e6;
            return 0;
        };
        r.step_fn = [](nux_gen_iter_srf_data *q) {
            One *o = static_cast<One *>(q->user_data);
            q->bs_t_new[0] = o->push != 0.0 ? q->bs_t[0] + o->push : o->target;
            return 0;
        };
    }
};

TEST(NuxGenIter, ZeroBudgetEvaluatesOnce)
{
    Spline a(clamped(3, 4, 1, 0, 4, [](int, int) { return 0.0; }));
    // The start lies 1.5 from the target, yet a zero iteration budget returns 0 after the single
    // initial evaluation. The second run gets the same result from a zero extra budget with five
    // iterations allowed.
    One o(a.get(), 1.5, 0, 2);
    o.target = 3.0;
    EXPECT_EQ(nux_gen_iter(&o.r), 0);
    EXPECT_EQ(o.evals, 1);
    One p(a.get(), 1.5, 5, 0);
    EXPECT_EQ(nux_gen_iter(&p.r), 0);
    EXPECT_EQ(p.evals, 1);
}

TEST(NuxGenIter, FarProposalsStopAtTheSpanEndThenCross)
{
    // The control points are all zero because the callbacks never evaluate the spline; only its
    // knots matter here.
    Spline a(clamped(3, 4, 1, 0, 4, [](int, int) { return 0.0; }));
    One o(a.get(), 0.5, 1, 5);
    o.target = 3.5;
    o.push = 10.0;
    // The proposal 0.5 + 10 is cut back to the span end at 1. That still lowers the error from 3e6
    // to 2.5e6, so the step is kept, but the cursor remains on the first span.
    EXPECT_EQ(nux_gen_iter(&o.r), 1);
    EXPECT_EQ(o.t[0], 1.0);
    EXPECT_EQ(*a->node->t, 0.0);
    One p(a.get(), 0.5, 2, 5);
    p.target = 3.5;
    p.push = 10.0;
    nux_gen_iter(&p.r);
    EXPECT_EQ(*a->node->t, 1.0) << "the cursor moved into the next span";
    // converges when the proposal is the target
    One q(a.get(), 0.5, 20, 2);
    // With no push the step proposes 3.5 directly. The target lies three spans further on, hence
    // the larger budget.
    q.target = 3.5;
    EXPECT_EQ(nux_gen_iter(&q.r), 0);
    EXPECT_NEAR(q.t[0], 3.5, 1e-12);
}

TEST(NuxGenIter, StepsThatDoNotImproveAreHalved)
{
    Spline a(clamped(3, 1, 1, 0, 1, [](int, int) { return 0.0; }));
    One o(a.get(), 0.25, 1, 5);
    o.target = 0.5;
    o.push = 0.5; // to 0.75: no better than where it started
    // From 0.25 the full step reaches 0.75, which is as far from 0.5 as the start. Halving it
    // lands on 0.5 exactly, so the three evaluations are the start, the full step and the halved
    // step.
    nux_gen_iter(&o.r);
    EXPECT_EQ(o.t[0], 0.5);
    EXPECT_EQ(o.evals, 3);
}

// One-surface counterpart of the spline fixture, with the same rule against copying. The
// constructor leaves u and v unset, so a test must assign both before iterating.
struct Srf {
    nux_gen_iter_srf_data r{};
    NUX_SURFACE *list[1];
    int uf[1], vf[1];
    double u[1], v[1], un[1], vn[1];
    Srf(NUX_SURFACE *S, int closed)
    {
        list[0] = S;
        uf[0] = vf[0] = closed;
        r.n_srf = 1;
        r.srf_list = list;
        r.srf_uform = uf;
        r.srf_vform = vf;
        r.srf_u = u;
        r.srf_v = v;
        r.srf_u_new = un;
        r.srf_v_new = vn;
        r.max_iter = 3;
        r.extra_iter = 5;
        r.eval_fn = [](nux_gen_iter_srf_data *q) {
            // The value stays close to 1e6, so the run cannot end by the error getting small.
            q->error = 1e6 - q->srf_u[0]; // always improving while u grows
            return 0;
        };
        r.step_fn = [](nux_gen_iter_srf_data *q) {
            q->srf_u_new[0] = q->srf_u[0] + 0.5;
            q->srf_v_new[0] = q->srf_v[0];
            return 0;
        };
    }
};

TEST(NuxGenIter, SurfaceDirectionsWrapWhenClosed)
{
    Grid g(3, 3, 2, 2, 3);
    Srf open(&g.S, 0);
    open.u[0] = 1.9;
    open.v[0] = 0.5;
    // The first proposal is 1.9 + 0.5 = 2.4, beyond the domain end at 2.
    nux_gen_iter(&open.r);
    EXPECT_EQ(open.u[0], 2.0) << "an open direction stays at the end";
    Srf closed(&g.S, 1);
    closed.u[0] = 1.9;
    closed.v[0] = 0.5;
    nux_gen_iter(&closed.r);
    EXPECT_LT(closed.u[0], 1.0) << "a closed direction continues from the start";
    EXPECT_EQ(*g.S.node->u, 0.0);
}

NUX_SPLINE *line(double x0, double y0, double x1, double y1)
{
    return clamped(1, 1, 2, 0, 1, [&](int i, int c) {
        return i == 0 ? (c ? y0 : x0) : (c ? y1 : x1);
    });
}

nux_gen_iter_data two(NUX_SPLINE *a, NUX_SPLINE *b, double s, double t, void *data)
{
    // Value initialisation leaves both callbacks null, so a test must set them before running the
    // iteration; calling an evaluation or step function directly does not need them.
    nux_gen_iter_data r{};
    r.n_bs = 2;
    r.bs_list[0] = a;
    r.bs_list[1] = b;
    r.bs_t[0] = s;
    r.bs_t[1] = t;
    r.user_data = data;
    r.max_iter = 20;
    r.extra_iter = 2;
    return r;
}

TEST(NuxTwoSplineSteps, ParallelLinesFallBackToGradientSteps)
{
    Spline a(line(0, 0, 1, 0)), b(line(0, 1, 1, 1));
    double P1[2], P2[2];
    NUX_EXTR_DATA d{0, 0, 0, 0, 0, P1, P2};
    nux_gen_iter_data r = two(a.get(), b.get(), 0.2, 0.7, &d);
    // Parallel tangents make the Newton system singular. The points start 0.5 apart in x, and the
    // fallback moves each parameter by half of that, from 0.2 and 0.7 to 0.45.
    nux_extr_eval(&r);
    EXPECT_EQ(r.abort, 0);
    EXPECT_NEAR(d.s_new, 0.45, 1e-15);
    EXPECT_NEAR(d.t_new, 0.45, 1e-15);
    EXPECT_EQ(P2[1], 1.0);
    // The step hands on the values stored by the evaluation, so the evaluation has to run first.
    nux_extr_step(&r);
    EXPECT_EQ(r.bs_t_new[0], d.s_new);
}

TEST(NuxTwoSplineSteps, ClosestPointsOfTwoCurves)
{
    // parabola y = 1 - x^2 on [-1, 1] and the line y = 3 - 0.5 x
    Spline a(clamped(2, 1, 2, 0, 1, [](int i, int c) {
        const double P[3][2] = {{-1, 0}, {0, 2}, {1, 0}};
        return P[i][c];
    }));
    Spline b(line(-2, 4, 2, 2));
    double P1[2], P2[2];
    NUX_EXTR_DATA d{0, 0, 0, 0, 0, P1, P2};
    // The parabola has x = 2s - 1, so s = 0.6 starts at x = 0.2, near the expected foot.
    nux_gen_iter_data r = two(a.get(), b.get(), 0.6, 0.4, &d);
    r.eval_fn = nux_extr_eval;
    r.step_fn = nux_extr_step;
    EXPECT_EQ(nux_gen_iter_crv(&r), 0);
    // at the foot the difference is normal to both tangents: the parabola's
    // slope there is -0.5, so x = 0.25
    EXPECT_NEAR(P1[0], 0.25, 1e-6);
}

TEST(NuxTwoSplineSteps, CommonTangentOfTwoArcs)
{
    auto arc = [](double cx) {
        return clamped(2, 1, 2, 0, 1, [=](int i, int c) {
            const double P[3][2] = {{-1, 0}, {0, 2}, {1, 0}};
            return c ? P[i][1] : P[i][0] + cx;
        });
    };
    // The arcs are equal and 3 apart in x, so the line touching both tops, at parameter 0.5 and
    // height 1, is a common tangent.
    Spline a(arc(0.0)), b(arc(3.0));
    double P1[2], P2[2];
    NUX_TAN2_DATA d{2, nullptr, 0, 0, 1.0 / NUX_tol_machsqrt, P1, P2};
    nux_gen_iter_data r = two(a.get(), b.get(), 0.4, 0.6, &d);
    r.eval_fn = nux_tan2_eval;
    r.step_fn = nux_tan2_step;
    EXPECT_EQ(nux_gen_iter_crv(&r), 0);
    EXPECT_NEAR(r.bs_t[0], 0.5, 1e-6);
    EXPECT_NEAR(r.bs_t[1], 0.5, 1e-6);
    EXPECT_NEAR(P1[1], 1.0, 1e-9);

    // Both segments lie on the x axis, as does the line joining any two of their points, so no
    // single pair of parameters is singled out and the evaluation must raise abort.
    Spline c(line(0, 0, 1, 0)), e(line(2, 0, 3, 0));
    nux_gen_iter_data q = two(c.get(), e.get(), 0.5, 0.5, &d);
    nux_tan2_eval(&q);
    EXPECT_EQ(q.abort, 1) << "tangents parallel to the joining line";
}

} // namespace
