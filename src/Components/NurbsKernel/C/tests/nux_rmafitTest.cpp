// The curve fitter: single segments, halving until every sample is within
// tolerance, coordinate bounds on inner control points, evaluator failures,
// abort polling and the three-component intersection mode.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmafit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_splineTestUtil.h"

namespace {

struct NuxRmafit : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A curve given by a function of t: point and derivative, dim 2 or 3.
struct RmafitCurve {
    int dim;
    void (*f)(double t, double *P, double *D);
    int fail_after = -1; // evaluator calls before it fails (-1 never)
    int calls = 0;
};

void rmafit_test_unit(double *T, int d)
{
    double l = 0.0;
    for (int i = 0; i < d; ++i)
        l += T[i] * T[i];
    l = std::sqrt(l);
    for (int i = 0; i < d; ++i)
        T[i] /= l;
}

int rmafit_test_eval(int, int, void *data, int, const int *, const double *, const double *, const double *,
                     const double *, const double *, const double *, double *ts, double *Ps, double *Ts)
{
    RmafitCurve *c = static_cast<RmafitCurve *>(data);
    if (c->fail_after >= 0 && c->calls >= c->fail_after)
        return -1;
    ++c->calls;
    c->f(ts[0], Ps, Ts);
    rmafit_test_unit(Ts, c->dim);
    return 0;
}

double rmafit_test_tol = 1e-5;

int rmafit_test_within(int, int, void *, int n, const int *dims, const double *Ps, const double *Pb)
{
    int D = 0;
    for (int c = 0; c < n; ++c)
        D += dims[c];
    double s = 0.0;
    for (int i = 0; i < D; ++i)
        s += (Ps[i] - Pb[i]) * (Ps[i] - Pb[i]);
    return s > rmafit_test_tol * rmafit_test_tol;
}

// The cubic Bezier (0,0) (1,2) (3,2) (4,0) over [0, 1].
void rmafit_test_bez(double t, double *P, double *D)
{
    const double B[4][2] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    rma_ev_bez3(2, B[0], B[1], B[2], B[3], t, P, D);
}

// Unit circle in the plane z = 0.5, angle t.
void rmafit_test_circle(double t, double *P, double *D)
{
    P[0] = std::cos(t);
    P[1] = std::sin(t);
    P[2] = 0.5;
    D[0] = -std::sin(t);
    D[1] = std::cos(t);
    D[2] = 0.0;
}

struct RmafitRun {
    int r;
    NUX_SPLINE *out[3] = {nullptr, nullptr, nullptr};
    ~RmafitRun()
    {
        for (NUX_SPLINE *&s : out)
            if (s)
                nux_delete(reinterpret_cast<void **>(&s));
    }
};

void rmafit_test_fit(RmafitRun &run, RmafitCurve &c, double a, double b, int max_depth)
{
    const int dims[1] = {c.dim};
    double P[3][3], T[3][3];
    const double t[3] = {a, 0.5 * (a + b), b};
    for (int i = 0; i < 3; ++i) {
        c.f(t[i], P[i], T[i]);
        rmafit_test_unit(T[i], c.dim);
    }
    run.r = rma_fitter(rmafit_test_within, rmafit_test_eval, &c, 1, dims, nullptr, nullptr, &t[0], P[0], T[0],
                       &t[1], P[1], T[1], &t[2], P[2], T[2], max_depth, 0, run.out);
}

// Largest distance from dense samples of the true curve to the spline.
double rmafit_test_dev(NUX_SPLINE *bs, RmafitCurve &c, double a, double b)
{
    double worst = 0.0;
    for (int i = 0; i <= 200; ++i) {
        double P[3], D[3], t = 0.0, Q[3];
        c.f(a + (b - a) * i / 200.0, P, D);
        EXPECT_EQ(rma_clspt_crv(bs, P, 0, &t), 0);
        nux_eval1_0(t, bs, Q);
        worst = std::fmax(worst, nuxtest::dist(P, Q, c.dim));
    }
    return worst;
}

TEST_F(NuxRmafit, OneCubicFitsAtDepthZero)
{
    RmafitCurve c{2, rmafit_test_bez};
    RmafitRun run;
    rmafit_test_fit(run, c, 0.0, 1.0, 0);
    ASSERT_EQ(run.r, 0);
    ASSERT_NE(run.out[0], nullptr);
    EXPECT_EQ(run.out[0]->m, 3);
    EXPECT_EQ(run.out[0]->n, 1);
    EXPECT_EQ(run.out[0]->form, -2);
    EXPECT_EQ(run.out[0]->box, nullptr);
    double d[2];
    ASSERT_EQ(nux_domain(run.out[0], d), 0);
    EXPECT_DOUBLE_EQ(d[0], 0.0);
    EXPECT_DOUBLE_EQ(d[1], 1.0);
    // The segment is the curve itself.
    EXPECT_NEAR(run.out[0]->node0->next->Pw[0], 1.0, 1e-9);
    EXPECT_NEAR(run.out[0]->node0->next->Pw[1], 2.0, 1e-9);
    // Only the six samples after the middle were evaluated.
    EXPECT_EQ(c.calls, 6);
}

TEST_F(NuxRmafit, HalvesUntilWithinToleranceAndJoinsC1)
{
    RmafitCurve c{3, rmafit_test_circle};
    RmafitRun run;
    rmafit_test_fit(run, c, 0.3, 5.0, 8);
    ASSERT_EQ(run.r, 0);
    NUX_SPLINE *bs = run.out[0];
    ASSERT_NE(bs, nullptr);
    EXPECT_GT(bs->n, 1);
    double d[2];
    ASSERT_EQ(nux_domain(bs, d), 0);
    EXPECT_DOUBLE_EQ(d[0], 0.3);
    EXPECT_DOUBLE_EQ(d[1], 5.0);
    EXPECT_LT(rmafit_test_dev(bs, c, 0.3, 5.0), 2.0 * rmafit_test_tol);
    // Tangents agree from both sides at every interior knot.
    for (NUX_CNODE *nd = bs->node0; nd != bs->noden; nd = nd->next) {
        const double t = *nd->t;
        if (t <= d[0] || t >= d[1])
            continue;
        double P[3], L[3], R[3];
        double *outl[2] = {P, L}, *outr[2] = {P, R};
        ASSERT_GE(nux_eval1_n(t, bs, -1, 1, outl), 0);
        ASSERT_GE(nux_eval1_n(t, bs, 1, 1, outr), 0);
        EXPECT_LT(nuxtest::dist(L, R, 3), 1e-6 * (1.0 + std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2])))
            << t;
    }
}

TEST_F(NuxRmafit, DegenerateChordIsSplitOnceAtDepthZero)
{
    // A loop whose ends coincide exactly: no single cubic exists.
    auto loop = [](double t, double *P, double *D) {
        P[0] = t * (1.0 - t);
        P[1] = t * (1.0 - t) * (t - 0.25);
        P[2] = 0.0;
        D[0] = 1.0 - 2.0 * t;
        D[1] = (1.0 - 2.0 * t) * (t - 0.25) + t * (1.0 - t);
        D[2] = 0.0;
    };
    RmafitCurve c{3, loop};
    RmafitRun run;
    rmafit_test_fit(run, c, 0.0, 1.0, 0);
    ASSERT_GE(run.r, 0);
    ASSERT_NE(run.out[0], nullptr);
    // Two segments: a double knot in the middle.
    EXPECT_EQ(run.out[0]->n, 3);
}

TEST_F(NuxRmafit, OutOfToleranceAtMaxDepthStillBuildsTheSpline)
{
    RmafitCurve c{3, rmafit_test_circle};
    RmafitRun run;
    rmafit_test_tol = 1e-12;
    rmafit_test_fit(run, c, 0.0, 3.0, 1);
    rmafit_test_tol = 1e-5;
    EXPECT_EQ(run.r, 1);
    ASSERT_NE(run.out[0], nullptr);
    EXPECT_EQ(run.out[0]->n, 3);
}

TEST_F(NuxRmafit, EvaluatorFailingAtFirstSampleStoresTheSegment)
{
    RmafitCurve c{2, rmafit_test_bez};
    c.fail_after = 0;
    RmafitRun run;
    rmafit_test_fit(run, c, 0.0, 1.0, 4);
    EXPECT_EQ(run.r, 10);
    ASSERT_NE(run.out[0], nullptr);
    EXPECT_EQ(run.out[0]->n, 1);
}

int rmafit_test_abort() { return 1; }

TEST_F(NuxRmafit, AbortHookEndsTheFitWithNothingBuilt)
{
    RmafitCurve c{3, rmafit_test_circle};
    RmafitRun run;
    nux_check_abort_fn saved = nux_check_abort_func;
    nux_check_abort_func = rmafit_test_abort;
    rmafit_test_tol = 0.0;
    rmafit_test_fit(run, c, 0.0, 3.0, 12);
    rmafit_test_tol = 1e-5;
    nux_check_abort_func = saved;
    EXPECT_EQ(run.r, -1);
    EXPECT_EQ(run.out[0], nullptr);
}

TEST_F(NuxRmafit, InnerControlPointsArePulledOntoBoundsUnlessTooFarOut)
{
    // An exact cubic whose first handle dips to y = -1 from a start at 0.5.
    struct Case {
        double lo_y;
        double want_y; // y of the first inner control point
    };
    const Case cases[] = {
        {-0.5, -0.5}, // r = 2/3: pulled onto the bound
        {0.4, 0.4},   // r = 1/15 > 1/16: still pulled
        {0.45, -1.0}, // r = 1/30: left where it is
        {-2.0, -1.0}, // inside the bound
    };
    for (const Case &k : cases) {
        auto f = [](double t, double *P, double *D) {
            const double B[4][2] = {{0, 0.5}, {1, -1}, {2, -1}, {3, 0.5}};
            rma_ev_bez3(2, B[0], B[1], B[2], B[3], t, P, D);
        };
        RmafitCurve c{2, f};
        const int dims[1] = {2};
        const double lo[2] = {-10.0, k.lo_y};
        double P[3][2], T[3][2];
        const double t[3] = {0.0, 0.5, 1.0};
        for (int i = 0; i < 3; ++i) {
            f(t[i], P[i], T[i]);
            rmafit_test_unit(T[i], 2);
        }
        RmafitRun run;
        run.r = rma_fitter(rmafit_test_within, rmafit_test_eval, &c, 1, dims, lo, nullptr, &t[0], P[0], T[0],
                           &t[1], P[1], T[1], &t[2], P[2], T[2], 0, 0, run.out);
        ASSERT_NE(run.out[0], nullptr) << k.lo_y;
        const double *B1 = run.out[0]->node0->next->Pw;
        EXPECT_NEAR(B1[1], k.want_y, 1e-9) << k.lo_y;
        // A pulled point moves along its handle: x scales with y.
        if (k.want_y != -1.0) {
            EXPECT_NEAR(B1[0], (0.5 - k.want_y) / 1.5, 1e-9) << k.lo_y;
        }
    }
}

// A helix-like 3D curve on z = 0 lifted, with its images (x, y) and
// (2x, y - 1) as the two parameter-space components.
void rmafit_test_ix(double t, double *P, double *D)
{
    const double x = std::cos(t), y = std::sin(t), dx = -std::sin(t), dy = std::cos(t);
    const double v[7] = {x, y, 0.2 * t, x, y, 2.0 * x, y - 1.0};
    const double w[7] = {dx, dy, 0.2, dx, dy, 2.0 * dx, dy};
    for (int i = 0; i < 7; ++i) {
        P[i] = v[i];
        D[i] = w[i];
    }
}

int rmafit_test_ix_eval(int, int, void *, int, const int *, const double *, const double *, const double *,
                        const double *, const double *, const double *, double *ts, double *Ps, double *Ts)
{
    rmafit_test_ix(ts[0], Ps, Ts);
    rmafit_test_unit(Ts, 3);
    rmafit_test_unit(Ts + 3, 2);
    rmafit_test_unit(Ts + 5, 2);
    return 0;
}

TEST_F(NuxRmafit, IntersectionModeBuildsThreeCurvesOverThe3DPolygonLength)
{
    const int dims[3] = {3, 2, 2};
    double P[3][7], T[3][7];
    const double t[3][3] = {{0.0, 0.0, 0.0}, {1.5, 1.5, 1.5}, {3.0, 3.0, 3.0}};
    for (int i = 0; i < 3; ++i) {
        rmafit_test_ix(t[i][0], P[i], T[i]);
        rmafit_test_unit(T[i], 3);
        rmafit_test_unit(T[i] + 3, 2);
        rmafit_test_unit(T[i] + 5, 2);
    }
    RmafitRun run;
    run.r = rma_fitter(rmafit_test_within, rmafit_test_ix_eval, nullptr, 3, dims, nullptr, nullptr, t[0], P[0],
                       T[0], t[1], P[1], T[1], t[2], P[2], T[2], 8, -3, run.out);
    ASSERT_GE(run.r, 0);
    ASSERT_EQ(run.r, 0);
    for (int c = 0; c < 3; ++c)
        ASSERT_NE(run.out[c], nullptr) << c;
    EXPECT_EQ(run.out[0]->dim, 3);
    EXPECT_EQ(run.out[1]->dim, 2);
    EXPECT_EQ(run.out[2]->dim, 2);
    // Every spline ends at the 3D control polygon's length.
    double poly = 0.0;
    NUX_CNODE *nd = run.out[0]->node0;
    for (int i = 1; i < run.out[0]->n + run.out[0]->m; ++i, nd = nd->next)
        poly += nuxtest::dist(nd->Pw, nd->next->Pw, 3);
    double last[3];
    for (int c = 0; c < 3; ++c) {
        double d[2];
        ASSERT_EQ(nux_domain(run.out[c], d), 0);
        EXPECT_DOUBLE_EQ(d[0], 0.0);
        last[c] = d[1];
    }
    // The C1 form's polygon drops the joints, so it is no longer than the
    // Bezier chain's that sets the last knot.
    EXPECT_GE(last[0], poly * (1.0 - 1e-12));
    EXPECT_NEAR(last[1], last[0], 1e-12 * last[0]);
    EXPECT_NEAR(last[2], last[0], 1e-12 * last[0]);
    // Each component stays on its own curve.
    for (int c = 0; c < 3; ++c) {
        double d[2];
        nux_domain(run.out[c], d);
        for (int i = 0; i <= 50; ++i) {
            double Q[3], best = HUGE_VAL;
            nux_eval1_0(d[0] + (d[1] - d[0]) * i / 50.0, run.out[c], Q);
            for (int j = 0; j <= 3000; ++j) {
                double Pt[7], D[7];
                rmafit_test_ix(3.0 * j / 3000.0, Pt, D);
                const int off = c == 0 ? 0 : c == 1 ? 3 : 5;
                best = std::fmin(best, nuxtest::dist(Q, Pt + off, dims[c]));
            }
            EXPECT_LT(best, 1e-3) << c << " " << i;
        }
    }
}

} // namespace
