// Nearest points with start guesses: cubic Bezier segments, guessed curve
// and trimming-edge searches with their fall-back, surfaces with seams and
// poles; parameters beside OpenCASCADE's projectors where it is linked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_cvTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include "nux_srfOcctUtil.h"
#endif

namespace {

struct NuxRma : ::testing::Test {
    void SetUp() override { nux_init(); }
};

double rma_test_d(const double *a, const double *b, int n) { return nuxtest::dist(a, b, n); }

// Clamped uniform cubic over [0, n] with the given control points.
NUX_SPLINE *rma_test_cubic(int n, const std::vector<double> &pts, int dim)
{
    // The end knots appear three times, once per degree, so there are two more knots than control
    // points. For n = 3 they are 0 0 0 1 2 3 3 3, eight knots for six points.
    std::vector<double> k = {0, 0};
    for (int i = 0; i <= n; ++i)
        k.push_back(i);
    k.push_back(n);
    k.push_back(n);
    return nuxtest::make_spline(3, k, pts, dim, false);
}

// Random wiggly 3D cubic of n spans.
NUX_SPLINE *rma_test_random_cubic(nuxtest::Rng &r, int n)
{
    std::vector<double> p;
    // A cubic of n spans needs n + 3 control points. The x jitter stays below half the unit step,
    // so x rises strictly from point to point and the curve cannot turn back on itself.
    for (int i = 0; i < n + 3; ++i) {
        p.push_back(i + r.uniform(-0.4, 0.4));
        p.push_back(r.uniform(-1.0, 1.0));
        p.push_back(r.uniform(-1.0, 1.0));
    }
    return rma_test_cubic(n, p, 3);
}

double rma_test_sample_min(void *c, const double *q, double a, double b, int dim)
{
    // A sampled minimum can only lie at or above the true one. Callers therefore require a search
    // result to be no farther than this value, with a little slack for rounding.
    double best = HUGE_VAL, P[4];
    for (int i = 0; i <= 4000; ++i) {
        nux_eval1_0(a + (b - a) * i / 4000.0, c, P);
        best = std::fmin(best, rma_test_d(P, q, dim));
    }
    return best;
}

// ---- Cubic Bezier ----

TEST_F(NuxRma, Bez3EvaluationMatchesBernsteinAndShortcutsAreExact)
{
    const double B0[2] = {0.1, 0.3}, B1[2] = {1.7, 2.9}, B2[2] = {3.3, -1.1}, B3[2] = {4.9, 0.7};
    for (double t : {0.0, 0.125, 0.5, 0.77, 1.0}) {
        double P[2], D[2];
        // One call asks for both outputs here; further down each is requested alone with null for
        // the other. The reference values below come from the Bernstein weights, for instance 1/8,
        // 3/8, 3/8, 1/8 at t = 0.5.
        rma_ev_bez3(2, B0, B1, B2, B3, t, P, D);
        const double s = 1 - t;
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(P[i], s * s * s * B0[i] + 3 * s * s * t * B1[i] + 3 * s * t * t * B2[i] + t * t * t * B3[i], 1e-14);
            EXPECT_NEAR(D[i], 3 * (s * s * (B1[i] - B0[i]) + 2 * s * t * (B2[i] - B1[i]) + t * t * (B3[i] - B2[i])), 1e-13);
        }
    }
    double P[2], D[2];
    rma_ev_bez3(2, B0, B1, B2, B3, 0.5, P, nullptr);
    rma_ev_bez3(2, B0, B1, B2, B3, 0.5, nullptr, D);
    for (int i = 0; i < 2; ++i) {
        // Equality is exact, so the expected sums follow a fixed order of operations; regrouping
        // them could change the last bit. For the first coordinate the position is (0.1 + 5.1 +
        // 9.9 + 4.9) / 8 = 2.5 and the derivative 0.75 * 6.4 = 4.8.
        EXPECT_EQ(P[i], (B0[i] + 3 * B1[i] + 3 * B2[i] + B3[i]) / 8);
        EXPECT_EQ(D[i], 0.75 * (B3[i] + B2[i] - B1[i] - B0[i]));
    }
    rma_ev_bez3(2, B0, B1, B2, B3, 1.0, P, D);
    EXPECT_EQ(P[0], B3[0]);
    EXPECT_EQ(D[1], 3 * (B3[1] - B2[1]));
}

TEST_F(NuxRma, Bez3SearchFindsTheSampledMinimumInItsInterval)
{
    nuxtest::Rng r(11);
    for (int k = 0; k < 200; ++k) {
        double B[4][3];
        for (auto &b : B)
            for (double &x : b)
                x = r.uniform(-2, 2);
        const double q[3] = {r.uniform(-2, 2), r.uniform(-2, 2), r.uniform(-2, 2)};
        // The interval is at least 0.2 wide and the guess is drawn inside it, so none of the range
        // rejections tested further down can occur here.
        const double t0 = r.uniform(0, 0.4), t1 = r.uniform(0.6, 1.0);
        double t = r.uniform(t0, t1);
        // No distance can be within a tolerance of -1.0, so the early stop near an end, which also
        // answers 1, is out of play. That leaves status 1 with the single meaning used below.
        const int st = rma_clspt_bez3_it(3, B[0], B[1], B[2], B[3], t0, t1, q, -1.0, 1e-12, 40, &t);
        ASSERT_GE(st, -2) << k;
        // Status 1 is the outer loop running out: no claim on the point.
        if (st == -2 || st == 1)
            continue;
        ASSERT_GE(t, t0);
        ASSERT_LE(t, t1);
        double P[3], Sl[3], Sr[3];
        // The two probes are clamped to the interval. When t is an end, the probe on that side is
        // t itself and its comparison holds trivially, so only the inward probe tests the answer.
        rma_ev_bez3(3, B[0], B[1], B[2], B[3], t, P, nullptr);
        const double d = rma_test_d(P, q, 3);
        // A local minimum of the interval, never an end the distance still
        // falls away from.
        rma_ev_bez3(3, B[0], B[1], B[2], B[3], std::fmax(t0, t - 1e-4), Sl, nullptr);
        rma_ev_bez3(3, B[0], B[1], B[2], B[3], std::fmin(t1, t + 1e-4), Sr, nullptr);
        EXPECT_LE(d, rma_test_d(Sl, q, 3) + 1e-9) << k;
        EXPECT_LE(d, rma_test_d(Sr, q, 3) + 1e-9) << k;
    }
}

TEST_F(NuxRma, Bez3SearchEndsAndRejections)
{
    // A straight segment along x from 0 to 3.
    const double B0[1] = {0}, B1[1] = {1}, B2[1] = {2}, B3[1] = {3};
    // The evenly spaced control points make the position 3t. The distance to left is then 3t + 1,
    // least at t = 0, and mid lies at t = 1.5 / 3 = 0.5.
    const double left[1] = {-1}, mid[1] = {1.5};
    double t = 0.0;
    // The distance grows into the interval from t0: t0 at once.
    EXPECT_EQ(rma_clspt_bez3_it(1, B0, B1, B2, B3, 0.0, 1.0, left, -1.0, 1e-12, 5, &t), 0);
    EXPECT_EQ(t, 0.0);
    t = 0.9;
    // The position is linear in t, so an iteration limit of 1 is enough to get from 0.9 to 0.5.
    EXPECT_EQ(rma_clspt_bez3_it(1, B0, B1, B2, B3, 0.0, 1.0, mid, -1.0, 1e-12, 1, &t), 0);
    EXPECT_NEAR(t, 0.5, 1e-9);
    // Within the distance tolerance at an end: status 1 there.
    t = 0.5;
    // The query is the start point itself. Its distance 0 is within 0.1, so the search answers at
    // t0 although the guess lies 1.5 away along the segment.
    EXPECT_EQ(rma_clspt_bez3_it(1, B0, B1, B2, B3, 0.0, 1.0, B0, 0.1, 1e-12, 5, &t), 1);
    EXPECT_EQ(t, 0.0);
    // Each row breaks one precondition: t0 below 0, t1 above 1, t0 beyond t1, dimension 0, and a
    // guess outside [t0, t1]. A rejected call must leave the guess exactly as it was.
    struct Bad {
        int n;
        double t0, t1, guess;
    } bad[] = {{1, -0.1, 1.0, 0.5}, {1, 0.0, 1.1, 0.5}, {1, 0.6, 0.4, 0.5}, {0, 0.0, 1.0, 0.5}, {1, 0.2, 0.4, 0.5}};
    for (const Bad &b : bad) {
        double g = b.guess;
        EXPECT_EQ(rma_clspt_bez3_it(b.n, B0, B1, B2, B3, b.t0, b.t1, mid, -1.0, 1e-12, 5, &g), -1);
        EXPECT_EQ(g, b.guess);
    }
}

TEST_F(NuxRma, Bez3FromEndConditions)
{
    const double P0[2] = {0, 0}, P3[2] = {3, 0};
    const double th = 0.4;
    const double T0[2] = {std::cos(th), std::sin(th)}, T3[2] = {std::cos(th), -std::sin(th)};
    double B1[2], B2[2];
    ASSERT_EQ(rma_cr_bez3_from_end_cond(2, P0, T0, P3, T3, B1, B2), 0);
    // Each handle is a third of the chord, 3 / 3 = 1, lengthened by the squared sine of the
    // tangent's angle to the chord. At 0.4 radians that gives about 1.1516, which puts B1 near
    // (1.061, 0.448).
    const double a = 1.0 * (1 + std::sin(th) * std::sin(th));
    EXPECT_NEAR(B1[0], a * T0[0], 1e-14);
    EXPECT_NEAR(B1[1], a * T0[1], 1e-14);
    EXPECT_NEAR(B2[0], 3 - a * T3[0], 1e-14);
    // A tangent pointing back along the chord: two thirds of it.
    const double back[2] = {-1, 0};
    // The sine of this angle is zero, so the rule above would give a handle of length 1. The
    // expected length 2 shows that a tangent against the chord is a case of its own.
    ASSERT_EQ(rma_cr_bez3_from_end_cond(2, P0, back, P3, T3, B1, B2), 0);
    EXPECT_NEAR(B1[0], -2.0, 1e-14);
    // Coinciding ends leave no chord to measure by. The call answers 1 and still fills both inner
    // points with the common end, so the caller gets a degenerate but defined segment.
    EXPECT_EQ(rma_cr_bez3_from_end_cond(2, P0, T0, P0, T3, B1, B2), 1);
    EXPECT_EQ(B1[0], P0[0]);
    EXPECT_EQ(B2[1], P0[1]);
    EXPECT_EQ(rma_cr_bez3_from_end_cond(0, P0, T0, P3, T3, B1, B2), -1);
}

TEST_F(NuxRma, Bez3FitPullsTowardTheMiddlePoint)
{
    const double P0[2] = {0, 0}, P3[2] = {4, 0}, T0[2] = {0.6, 0.8}, T3[2] = {0.6, -0.8};
    double E1[2], E2[2], B1[2], B2[2];
    ASSERT_EQ(rma_cr_bez3_from_end_cond(2, P0, T0, P3, T3, E1, E2), 0);
    double mid[2];
    rma_ev_bez3(2, P0, E1, E2, P3, 0.5, mid, nullptr);
    // A middle point a little higher than the plain segment's.
    const double M[2] = {2.0, mid[1] * 1.2};
    ASSERT_EQ(rma_cr_bez3_fit(2, P0, T0, P3, T3, M, B1, B2), 0);
    // The fit does not promise to pass M at t = 0.5, so the miss is measured at the nearest point
    // of the segment, not at the middle parameter.
    double t = 0.5, S[2];
    ASSERT_GE(rma_clspt_bez3_it(2, P0, B1, B2, P3, 0, 1, M, -1, 1e-12, 20, &t), 0);
    rma_ev_bez3(2, P0, B1, B2, P3, t, S, nullptr);
    // M lies 0.2 * mid[1] above the plain segment's middle. The fitted segment may miss it by a
    // fifth of that gap at most, 0.04 * mid[1], so the fit has to close four fifths of it.
    EXPECT_LT(rma_test_d(S, M, 2), 0.2 * std::fabs(M[1] - mid[1]));
    // Inner points stay on their tangents.
    EXPECT_NEAR(B1[0] * T0[1] - B1[1] * T0[0], 0.0, 1e-12);
    // A middle point far away asks for a factor out of range: unchanged.
    const double far[2] = {2.0, 50.0};
    // The status is 0 here too, so it does not tell a caller that the middle point was ignored.
    // Only the inner points show it: they equal the unfitted ones to the bit.
    ASSERT_EQ(rma_cr_bez3_fit(2, P0, T0, P3, T3, far, B1, B2), 0);
    EXPECT_EQ(B1[0], E1[0]);
    EXPECT_EQ(B2[1], E2[1]);
    // The codes differ from those of rma_cr_bez3_from_end_cond: coinciding ends give -1 instead of
    // 1, and dimension 0 gives -2 instead of -1.
    EXPECT_EQ(rma_cr_bez3_fit(2, P0, T0, P0, T3, M, B1, B2), -1);
    EXPECT_EQ(rma_cr_bez3_fit(0, P0, T0, P3, T3, M, B1, B2), -2);
}

// ---- Curves ----

TEST_F(NuxRma, CurvePointOnTheCurveConvergesAtItsGuess)
{
    nuxtest::Rng r(3);
    nuxtest::Spline bs(rma_test_random_cubic(r, 6));
    for (double g : {0.3, 2.5, 5.99}) {
        double P[3];
        nux_eval1_0(g, bs.get(), P);
        // P was evaluated at g, so the distance is already zero there. The search must return the
        // guess to the bit and not drift from it by rounding.
        double t = g;
        ASSERT_EQ(rma_clspt_crv(bs.get(), P, 40, &t), 0);
        EXPECT_EQ(t, g);
    }
}

TEST_F(NuxRma, CurveGuessedSearchAgreesWithDenseSamplingAndMaxitRule)
{
    nuxtest::Rng r(5);
    for (int n : {1, 3, 20, 70}) {
        nuxtest::Spline bs(rma_test_random_cubic(r, n));
        // The generator has moved on since bs was built, so this curve holds a different random
        // spline, not a copy of bs.
        nuxtest::Curve crv(nux_crv_bs(rma_test_random_cubic(r, n)));
        for (void *obj : {static_cast<void *>(bs.get()), static_cast<void *>(crv.get())}) {
            double dom[2];
            ASSERT_EQ(nux_domain(obj, dom), 0);
            for (int k = 0; k < 20; ++k) {
                const double g = r.uniform(dom[0], dom[1]);
                double C[3];
                nux_eval1_0(g, obj, C);
                const double q[3] = {C[0] + r.uniform(-0.05, 0.05), C[1] + r.uniform(-0.05, 0.05),
                                     C[2] + r.uniform(-0.05, 0.05)};
                double t = g;
                ASSERT_EQ(rma_clspt_crv(obj, q, 40, &t), 0);
                double S[3];
                nux_eval1_0(t, obj, S);
                const double d = rma_test_d(S, q, 3);
                // Near the guess the answer is the local minimum there.
                const double lo = std::fmax(dom[0], std::fmin(t, g) - 0.2), hi = std::fmin(dom[1], std::fmax(t, g) + 0.2);
                // The window runs from 0.2 before the smaller of t and g to 0.2 past the larger.
                // An answer that strayed from its guess is thus measured against the whole stretch
                // between them, while a nearer point elsewhere on the curve does not count.
                EXPECT_LE(d, rma_test_sample_min(obj, q, lo, hi, 3) + 1e-9) << n << " " << k;
                // maxit 1 to 4 act as 5.
                double t1 = g, t5 = g;
                // A limit of 0 is not part of this rule: it asks for the search without a guess,
                // as in the test that passes a NaN.
                EXPECT_EQ(rma_clspt_crv(obj, q, 1, &t1), rma_clspt_crv(obj, q, 5, &t5));
                EXPECT_EQ(t1, t5);
            }
        }
    }
}

// Splines walk their knot chain from the evaluation cursor; curves read
// the whole span vector. A one-spline curve over a copy of the same spline
// must give the same status and parameter to the bit, wherever the cursor
// was left, at repeated knots, knot guesses and guesses off the domain.
TEST_F(NuxRma, SplineKnotWalkMatchesTheSpanVectorSearch)
{
    // The triple knot at 1 leaves a cubic merely continuous there, and the double knot at 3.5
    // leaves its first derivative continuous. With 15 knots there are 13 control points.
    const std::vector<double> k = {0, 0, 0, 0.5, 1, 1, 1, 2, 3, 3.5, 3.5, 4, 5, 5, 5};
    const int ncp = static_cast<int>(k.size()) - 2;
    nuxtest::Rng r(11);
    for (int dim : {2, 3}) {
        for (bool closed : {false, true}) {
            std::vector<double> p;
            for (int i = 0; i < ncp; ++i) {
                // In the closed case the last point takes angle 0 instead of 2 pi, so its x and y
                // equal the first point's to the bit; sin(2 pi) in floating point is not exactly
                // zero.
                const double a = 2.0 * M_PI * (closed && i == ncp - 1 ? 0 : i) / (ncp - 1);
                p.push_back(closed ? 3 * std::cos(a) : i + r.uniform(-0.3, 0.3));
                p.push_back(closed ? 3 * std::sin(a) : r.uniform(-1.0, 1.0));
                if (dim == 3)
                    p.push_back(r.uniform(-0.5, 0.5));
            }
            nuxtest::Spline bs(nuxtest::make_spline(3, k, p, dim, false));
            // The curve gets its own spline built from the same arrays instead of bs. Evaluating
            // bs then moves one cursor only and cannot influence the search it is compared with.
            nuxtest::Curve crv(nux_crv_bs(nuxtest::make_spline(3, k, p, dim, false)));
            nux_set_form_bs(nux_set_form_bs_invalid(bs.get()));
            nux_set_form_bs(nux_set_form_bs_invalid(crv->bs0));
            const double guesses[] = {-3.0, 0.0, 0.5, 1.0, 2.0, 3.5, 4.9999, 5.0, 9.0};
            for (int q = 0; q < 400; ++q) {
                // The first 72 queries use each of the nine fixed guesses eight times, each time
                // with a new point. The rest are drawn from -0.2 to 5.2, slightly past both ends
                // of the domain [0, 5].
                const double g = q < 9 * 8 ? guesses[q % 9] : r.uniform(-0.2, 5.2);
                double C[3] = {0, 0, 0};
                nux_eval1_0(r.uniform(0.0, 5.0), bs.get(), C);
                double Q[3];
                for (int i = 0; i < dim; ++i)
                    Q[i] = C[i] + r.uniform(-0.4, 0.4);
                // Leave the spline's cursor anywhere along the chain.
                double X[3];
                nux_eval1_0(r.uniform(0.0, 5.0), bs.get(), X);
                // Every seventh query runs with a low limit, so the two paths are also compared
                // where the iterations may run out.
                const int maxit = q % 7 == 0 ? 6 : 40;
                double ts = g, tc = g;
                const int rs = rma_clspt_crv(bs.get(), Q, maxit, &ts);
                const int rc = rma_clspt_crv(crv.get(), Q, maxit, &tc);
                ASSERT_EQ(rs, rc) << dim << " " << closed << " " << q;
                ASSERT_EQ(ts, tc) << dim << " " << closed << " " << q;
            }
        }
    }
}

// The guessed search alone: where it finds a foot it is the guessed
// search's answer; where it finds none it says so and leaves t, where the
// guessed search would fall back to the whole curve.
TEST_F(NuxRma, LocalSearchAloneIsTheGuessedSearchWithoutItsFallBack)
{
    nuxtest::Rng r(23);
    nuxtest::Spline bs(rma_test_random_cubic(r, 40));
    nuxtest::Curve crv(nux_crv_bs(rma_test_random_cubic(r, 40)));
    int found = 0, none = 0;
    for (void *obj : {static_cast<void *>(bs.get()), static_cast<void *>(crv.get())}) {
        for (int q = 0; q < 300; ++q) {
            double C[3] = {0, 0, 0};
            nux_eval1_0(r.uniform(0.0, 40.0), obj, C);
            const double Q[3] = {C[0] + r.uniform(-0.3, 0.3), C[1] + r.uniform(-0.3, 0.3), C[2]};
            // Guesses near the foot and far along the curve.
            const double g = q % 3 == 0 ? r.uniform(0.0, 40.0) : C[0] + r.uniform(-1.0, 1.0);
            // In two of three queries the guess was the point's x coordinate give or take 1.
            // Control point x values run from about 0 to 42 over the domain [0, 40], so x is a
            // rough parameter, and such a guess can even lie past the end.
            double tl = g, tg = g;
            const int rl = rma_clspt_crv_local(obj, Q, 6, &tl);
            const int rg = rma_clspt_crv(obj, Q, 6, &tg);
            ASSERT_GE(rg, 0);
            if (rl == 0) {
                ++found;
                EXPECT_EQ(tl, tg) << q;
            } else {
                ++none;
                // The parameter must be untouched when no foot is found, so a caller can still use
                // its guess for another search.
                EXPECT_EQ(tl, g) << q;
            }
        }
    }
    // The counts over 600 queries make sure both branches were taken. Without them, a search that
    // found nothing at all would pass.
    EXPECT_GT(found, 100);
    EXPECT_GT(none, 10);
    const double q[3] = {0, 0, 0};
    double t = 0.5;
    EXPECT_EQ(rma_clspt_crv_local(nullptr, q, 6, &t), -1);
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0;
    }));
    // A surface gives -1 here, just as null does, while rma_clspt_crv answers it with -4 or -6.
    EXPECT_EQ(rma_clspt_crv_local(s.s, q, 6, &t), -1);
    EXPECT_EQ(t, 0.5);
}

TEST_F(NuxRma, CurveWithoutGuessDoesNotReadTAndClampsOutsideGuesses)
{
    nuxtest::Spline bs(rma_test_cubic(3, {0, 0, 0, 1, 1, 0, 2, -1, 0, 3, 1, 0, 4, 0, 0, 5, 0, 0}, 3));
    const double q[3] = {2.5, 0.4, 0.3};
    // If the search used t as a start, the NaN would spread to the distance, and both comparisons
    // below would fail because comparisons with NaN are false.
    double t = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(rma_clspt_crv(bs.get(), q, 0, &t), 0);
    double S[3];
    nux_eval1_0(t, bs.get(), S);
    const double dmin = rma_test_sample_min(bs.get(), q, 0, 3, 3);
    EXPECT_LE(rma_test_d(S, q, 3), dmin + 1e-12);
    // The samples are 3 / 4000 apart and can miss the true minimum slightly, so the answer may be
    // a little nearer than dmin. The looser 1e-6 allows for that.
    EXPECT_GE(rma_test_d(S, q, 3), dmin - 1e-6);
    // A guess far outside the domain starts at the nearer end.
    const double qe[3] = {-1.0, 0.2, 0.0};
    double te = -50.0;
    // The curve leaves (0, 0, 0) in direction (1, 1, 0), and the offset to qe has the product -1 +
    // 0.2 = -0.8 with it. The distance therefore grows into the curve, and the end itself is the
    // answer, exactly 0.
    ASSERT_EQ(rma_clspt_crv(bs.get(), qe, 40, &te), 0);
    EXPECT_EQ(te, 0.0);
    te = 1e6;
    const double qe2[3] = {6.0, 0.0, 0.0};
    ASSERT_EQ(rma_clspt_crv(bs.get(), qe2, 40, &te), 0);
    EXPECT_EQ(te, 3.0);
    double tn = 0.0;
    EXPECT_EQ(rma_clspt_crv(nullptr, q, 40, &tn), -1);
}

TEST_F(NuxRma, ClosedCurveReportsTheSeamOnTheGuessSide)
{
    // A closed cubic loop (first and last control points equal) whose
    // seam at (2, 0) is the point nearest q.
    nuxtest::Spline bs(rma_test_cubic(4, {2, 0, 0, 2, 2, 0, -2, 2, 0, -2, -2, 0, 2, -2, 0, 2, 0, 0, 2, 0, 0}, 3));
    nux_set_form_bs(nux_set_form_bs_invalid(bs.get()));
    // The rest of the test presumes a spline marked as closed. Without that mark the two ends
    // would be unrelated parameters and the guess could not choose between them.
    ASSERT_GT(nux_get_form_bs(bs.get()), 0);
    const double q[3] = {3.0, 0.0, 0.0};
    double t = 3.9;
    // No control point has x above 2, so the curve stays at x <= 2 and the seam is nearest at
    // distance 1. Parameters 0 and 4 both give that point; the guess alone decides, which keeps a
    // caller following the curve from jumping a full period.
    ASSERT_EQ(rma_clspt_crv(bs.get(), q, 40, &t), 0);
    EXPECT_EQ(t, 4.0);
    t = 0.1;
    ASSERT_EQ(rma_clspt_crv(bs.get(), q, 40, &t), 0);
    EXPECT_EQ(t, 0.0);
}

TEST_F(NuxRma, TrimmingEdgeSearchesAndReversedEdges)
{
    // A plane face's natural boundary with 3D edges; the bottom edge runs
    // along x from (0,0,0) to (2,0,0).
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {0, 2}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = 0.0;
    }));
    NUX_BOUNDARY *b = nux_bld_srf_bnd(s.s, 1);
    ASSERT_NE(b, nullptr);
    NUX_TEDGE *te = b->te0;
    ASSERT_NE(te->edge, nullptr);
    // The edge runs along x, so the offsets in y and z do not move the foot: it is (0.5, 0, 0) at
    // distance sqrt(10).
    const double q[3] = {0.5, -1.0, 3.0};
    double t = 1.0;
    ASSERT_EQ(rma_clspt_crv(te, q, 40, &t), 0);
    double P[3];
    nux_eval1_0(t, te->edge, P);
    EXPECT_NEAR(P[0], 0.5, 1e-9);
    // With revedge the global answer is the negated 3D parameter.
    double t3 = 0.0;
    // The edge is searched directly first to get the reference parameter. Turning on revedge
    // afterwards changes neither the curve nor the foot, only the sign of what the trimming edge
    // reports.
    ASSERT_EQ(rma_clspt_crv(te->edge, q, 0, &t3), 0);
    te->revedge = 1;
    double tr = 0.0;
    ASSERT_EQ(rma_clspt_crv(te, q, 0, &tr), 0);
    EXPECT_NEAR(tr, -t3, 1e-12);
    te->revedge = 0;
    // Without any 3D curve: -1.
    void *edge = te->edge;
    te->edge = nullptr;
    NUX_TEDGE *twin = te->twin;
    te->twin = nullptr;
    EXPECT_EQ(rma_clspt_crv(te, q, 40, &t), -1);
    // The twin was detached as well so that no 3D curve could be reached through it. Both pointers
    // go back before nux_delete, so the boundary is deleted with its links whole.
    te->edge = edge;
    te->twin = twin;
    void *bp = b;
    nux_delete(&bp);
}

TEST_F(NuxRma, OtherClassesHaveNoGlobalSearch)
{
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0;
    }));
    const double q[3] = {0.5, 0.5, 1.0};
    double t = 0.0;
    // The two codes tell the paths apart: -6 comes from the search without a guess, -4 from the
    // guessed one.
    EXPECT_EQ(rma_clspt_crv(s.s, q, 0, &t), -6);
    EXPECT_EQ(rma_clspt_crv(s.s, q, 40, &t), -4);
}

// ---- Surfaces ----

TEST_F(NuxRma, SurfaceAtAPoleReportsTheSingularEdge)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    ASSERT_NE(sph.s, nullptr);
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    for (double x : {-2.0, 2.0}) {
        // The poles lie on the x axis.
        const double q[3] = {x, 0, 0};
        double uv[2] = {0, 0};
        // Any of the four edge numbers is accepted. Along a collapsed edge many parameter pairs
        // give the same point, so the check below evaluates the surface at uv and compares the
        // point, not uv itself.
        const int r = rma_clspt_srf(sph.s, q, 0, uv);
        EXPECT_GE(r, 1) << x;
        EXPECT_LE(r, 4) << x;
        double S[3];
        nux_eval2_0(uv[0], uv[1], sph.s, S);
        EXPECT_NEAR(S[0], x / 2, 1e-9);
    }
    // Away from the poles: 0.
    const double q[3] = {0.1, 2.0, 0.3};
    double uv[2];
    EXPECT_EQ(rma_clspt_srf(sph.s, q, 0, uv), 0);
    EXPECT_EQ(rma_clspt_srf(nullptr, q, 0, uv), -1);
}

TEST_F(NuxRma, SurfaceSeamAnswerLandsOnTheGuessSideAndTheSurfaceIsOnlyRead)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    ASSERT_NE(sph.s, nullptr);
    // The test needs a surface closed in u, otherwise there would be no seam to choose a side of.
    ASSERT_NE(sph->formu, 0);
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    double Pseam[3];
    const double vm = 0.5 * (d[1] + d[3]);
    nux_eval2_0(d[0], vm, sph.s, Pseam);
    // Scaling the seam point by 1.5 moves it outwards along the sphere's normal, so the seam point
    // stays the foot, at distance 0.5.
    const double q[3] = {1.5 * Pseam[0], 1.5 * Pseam[1], 1.5 * Pseam[2]};
    const int formu = sph->formu, formv = sph->formv;
    for (double gu : {d[0] + 0.05 * (d[2] - d[0]), d[2] - 0.05 * (d[2] - d[0])}) {
        double uv[2] = {gu, vm};
        ASSERT_EQ(rma_clspt_srf(sph.s, q, 40, uv), 0);
        // Both u ends give the same point, so only the guess separates them. One that starts 5%
        // inside the upper end must come back as exactly d[2], not d[0].
        EXPECT_EQ(uv[0], gu < 0.5 * (d[0] + d[2]) ? d[0] : d[2]);
        EXPECT_NEAR(uv[1], vm, 1e-7);
        EXPECT_EQ(sph->formu, formu);
        EXPECT_EQ(sph->formv, formv);
    }
    // The local search sees the forms as they are: the surface is not
    // written during the search either.
    struct Seen {
        // This must stay the first member: the callback receives a pointer to ctx and casts it
        // back to Seen. The lambdas capture nothing so that they convert to plain function
        // pointers, which is why their result travels in the struct.
        rma_clspt_srf_ctx ctx;
        int formu;
    } seen{{[](rma_clspt_srf_ctx *c, const double *, double *, int nowrap) {
               reinterpret_cast<Seen *>(c)->formu = c->srf->formu;
               EXPECT_EQ(nowrap, 1);
               return 0;
           },
            [](rma_clspt_srf_ctx *, const double *, double *uv) {
                uv[0] = uv[1] = 0.0;
                return 1;
            },
            sph.s},
           -1};
    double uv[2] = {0.1, 0.1};
    // The recorded form starts at -1, so the comparison after this call also shows that the local
    // callback really ran.
    EXPECT_GE(rma_clspt_srf_guts(&seen.ctx, q, 1, uv), 0);
    EXPECT_EQ(seen.formu, formu);
}

#ifdef KR_HAVE_OCCT_ALGO
Handle(Geom_BSplineCurve) rma_test_occt_cubic(NUX_SPLINE *bs, int n)
{
    TColgp_Array1OfPnt poles(1, n + 3);
    for (int i = 0; i < n + 3; ++i) {
        const std::vector<double> p = nuxcvtest::cpoint(bs, i);
        poles.SetValue(i + 1, gp_Pnt(p[0], p[1], p[2]));
    }
    // OpenCASCADE wants each distinct knot once with its multiplicity, and 4 at the ends where the
    // kernel stores 3. For n = 4 the multiplicities add up to 11, which is 7 poles + degree 3 + 1.
    TColStd_Array1OfReal k(1, n + 1);
    TColStd_Array1OfInteger mult(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        k.SetValue(i + 1, i);
        mult.SetValue(i + 1, (i == 0 || i == n) ? 4 : 1);
    }
    return new Geom_BSplineCurve(poles, k, mult, 3);
}

TEST_F(NuxRma, CurveParametersAgreeWithOpenCascadeProjection)
{
    nuxtest::Rng r(17);
    for (int n : {1, 4, 30, 100}) {
        nuxtest::Spline bs(rma_test_random_cubic(r, n));
        Handle(Geom_BSplineCurve) occ = rma_test_occt_cubic(bs.get(), n);
        GeomAPI_ProjectPointOnCurve proj;
        for (int k = 0; k < 60; ++k) {
            const double g = r.uniform(0, n);
            double C[3];
            nux_eval1_0(g, bs.get(), C);
            const double q[3] = {C[0] + r.uniform(-0.3, 0.3), C[1] + r.uniform(-0.3, 0.3), C[2] + r.uniform(-0.3, 0.3)};
            proj.Init(gp_Pnt(q[0], q[1], q[2]), occ);
            // The projector lists perpendicular feet only; an end may be nearer.
            if (proj.NbPoints() == 0)
                continue;
            double t = 0.0;
            ASSERT_EQ(rma_clspt_crv(bs.get(), q, 0, &t), 0);
            double S[3];
            nux_eval1_0(t, bs.get(), S);
            const double d = rma_test_d(S, q, 3);
            EXPECT_LE(d, proj.LowerDistance() + 1e-9) << n << " " << k;
            // A clearly smaller distance means the answer is an end of the curve, which the
            // projector does not list, so there is no parameter to compare.
            if (d < proj.LowerDistance() - 1e-9)
                continue;
            EXPECT_NEAR(t, proj.LowerDistanceParameter(), 1e-6) << n << " " << k;
            // Guessed near the peer's parameter: the same foot.
            double tg = proj.LowerDistanceParameter() + r.uniform(-0.05, 0.05);
            // The offset of up to 0.05 can push the guess past an end of [0, n], so it is brought
            // back into the domain first.
            tg = std::fmin(std::fmax(tg, 0.0), (double)n);
            ASSERT_EQ(rma_clspt_crv(bs.get(), q, 40, &tg), 0);
            EXPECT_NEAR(tg, proj.LowerDistanceParameter(), 1e-6) << n << " " << k;
        }
    }
}

TEST_F(NuxRma, SurfaceParametersAgreeWithOpenCascadeProjection)
{
    nuxtest::Rng r(23);
    nuxtest::HeldSrf s(nuxtest::grid_surface(3, 3, 4, 4, 3, {}, {}, 0, [&](int i, int j, double *P) {
        P[0] = i + r.uniform(-0.2, 0.2);
        P[1] = j + r.uniform(-0.2, 0.2);
        P[2] = r.uniform(-0.6, 0.6);
    }));
    Handle(Geom_BSplineSurface) occ = nuxtest::occt_bspline_surface(s.s);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    GeomAPI_ProjectPointOnSurf proj;
    for (int k = 0; k < 80; ++k) {
        const double u = r.uniform(d[0], d[2]), v = r.uniform(d[1], d[3]);
        double S[3], N[3];
        nux_eval2_0normal(u, v, s.s, 1, S, N);
        const double h = r.uniform(-0.2, 0.2);
        // Moving off along the normal makes the surface point a perpendicular foot of q. Another
        // part of the surface may still be nearer, so the results are compared with the
        // projector's nearest foot and not with u and v.
        const double q[3] = {S[0] + h * N[0], S[1] + h * N[1], S[2] + h * N[2]};
        proj.Init(gp_Pnt(q[0], q[1], q[2]), occ);
        ASSERT_GT(proj.NbPoints(), 0);
        double pu, pv;
        proj.LowerDistanceParameters(pu, pv);
        double uv[2] = {0, 0};
        ASSERT_EQ(rma_clspt_srf(s.s, q, 0, uv), 0);
        double F[3];
        nux_eval2_0(uv[0], uv[1], s.s, F);
        // Without a guess only the distance is compared. The parameters are checked in the guessed
        // search below, which starts within 0.05 of the projector's foot in each direction.
        EXPECT_NEAR(rma_test_d(F, q, 3), proj.LowerDistance(), 1e-8) << k;
        double ug[2] = {pu + r.uniform(-0.05, 0.05), pv + r.uniform(-0.05, 0.05)};
        ug[0] = std::fmin(std::fmax(ug[0], d[0]), d[2]);
        ug[1] = std::fmin(std::fmax(ug[1], d[1]), d[3]);
        ASSERT_EQ(rma_clspt_srf(s.s, q, 40, ug), 0);
        EXPECT_NEAR(ug[0], pu, 1e-6) << k;
        EXPECT_NEAR(ug[1], pv, 1e-6) << k;
    }
}
#endif

} // namespace
