// Evaluation of random splines (degrees 1 to 7, polynomial, rational in
// real and in homogeneous form, clamped or not) against SciPy's B-spline
// evaluator run by the system Python.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "nux_pyrefTestUtil.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

// One random spline together with everything SciPy needs to rebuild it and the values to compare.
// Coordinates and weights are kept apart and in real form whatever rat is, so one reference
// formula serves both rational forms.
struct Case {
    int m = 0, dim = 0, rat = 0;
    // With n spans of degree m there are n + m control points. For m = 3 and n = 4 that is 9
    // stored knots and 7 points, and the domain runs from knots[2] to knots[6].
    std::vector<double> knots;  // n + 2m - 1 stored knots
    std::vector<double> points; // real coordinates
    std::vector<double> weights;
    std::vector<double> params;
    // Flat, in parameter order; the script must print its numbers in exactly this order, because
    // they are matched by position alone.
    std::vector<double> ours; // per param: P, D1, D2 (dim each)
};

} // namespace

// Builds 7 * 3 * 2 * 2 = 84 splines, cross-checks the evaluation entries on each, and then sends
// all of them to Python in a single script, so the interpreter starts once.
TEST(SplineEvaluation, AgreesWithScipyOnRandomSplines)
{
    if (!have_scipy())
        GTEST_SKIP() << "/usr/bin/python3 with scipy is not available";
    // The fixed seed makes every run draw the same splines. An extra draw anywhere in the loops
    // changes all cases after it.
    Rng rng(20240611);
    std::vector<Case> cases;
    for (int m = 1; m <= 7; ++m)
        for (int rat : {0, 1, -1})
            for (int clamped : {1, 0})
                for (int rep = 0; rep < 2; ++rep) {
                    Case c;
                    c.m = m;
                    c.rat = rat;
                    c.dim = 1 + rng.below(3);
                    const int n = 1 + rng.below(7);
                    c.knots = random_knots(rng, m, n, clamped != 0);
                    const int ncp = n + m;
                    std::vector<double> packed;
                    for (int i = 0; i < ncp; ++i) {
                        for (int j = 0; j < c.dim; ++j) {
                            double x = rng.uniform(-3.0, 3.0);
                            c.points.push_back(x);
                            packed.push_back(x);
                        }
                        // The packed stride becomes dim + 1, weight last. Weights of at least 0.5
                        // keep the denominator at 0.5 or more inside the domain, since it is a
                        // weighted mean of them.
                        if (rat) {
                            double w = rng.uniform(0.5, 2.0);
                            c.weights.push_back(w);
                            packed.push_back(w);
                        }
                    }
                    Spline bs(make_spline(m, c.knots, packed, c.dim, rat != 0));
                    ASSERT_TRUE(bs);
                    // Only the spline changes form here; c.points and c.weights stay real and
                    // still describe the same curve.
                    if (rat == -1)
                        nux_bs_to_hom(bs.get());
                    const double t0 = c.knots[m - 1], t1 = c.knots[n + m - 1];
                    for (int i = 0; i < 12; ++i)
                        c.params.push_back(rng.uniform(t0, t1));
                    // Interior knots from the right, and the domain ends.
                    for (int i = m; i < n + m - 1; ++i)
                        c.params.push_back(c.knots[i]);
                    c.params.push_back(t0);
                    // Evaluate through the class slot (side +1) and through
                    // the curve view of the spline; both must agree.
                    std::vector<double> P(c.dim), D1(c.dim), D2(c.dim);
                    std::vector<double> Q(c.dim * 3);
                    for (double t : c.params) {
                        double *out[3] = {P.data(), D1.data(), D2.data()};
                        ASSERT_GE(nux_eval1_n(t, bs.get(), 1, 2, out), 0);
                        // The outputs form a chain from value to first to second derivative, so it
                        // is built from the tail, each link pointing into its own third of Q.
                        NUX_CPOINT c2 = {nullptr, nullptr, &Q[2 * c.dim]};
                        NUX_CPOINT c1 = {&c2, nullptr, &Q[c.dim]};
                        NUX_CPOINT c0 = {&c1, nullptr, &Q[0]};
                        ASSERT_GE(nux_eval_bs(t, 2, bs.get(), &c0), 0);
                        // Lower orders give the same leading values.
                        std::vector<double> P0(c.dim), P1(c.dim), E1(c.dim);
                        double *o0[1] = {P0.data()}, *o1[2] = {P1.data(), E1.data()};
                        ASSERT_GE(nux_eval1_n(t, bs.get(), 1, 0, o0), 0);
                        ASSERT_GE(nux_eval1_n(t, bs.get(), 1, 1, o1), 0);
                        for (int j = 0; j < c.dim; ++j) {
                            EXPECT_NEAR(P0[j], P[j], 1e-13 * std::max(1.0, std::fabs(P[j])));
                            EXPECT_NEAR(P1[j], P[j], 1e-13 * std::max(1.0, std::fabs(P[j])));
                            EXPECT_NEAR(E1[j], D1[j], 1e-13 * std::max(1.0, std::fabs(D1[j])));
                        }
                        for (int j = 0; j < c.dim; ++j) {
                            EXPECT_NEAR(P[j], Q[j], 1e-12 * std::max(1.0, std::fabs(P[j])));
                            EXPECT_NEAR(D1[j], Q[c.dim + j], 1e-12 * std::max(1.0, std::fabs(D1[j])));
                        }
                        c.ours.insert(c.ours.end(), P.begin(), P.end());
                        c.ours.insert(c.ours.end(), D1.begin(), D1.end());
                        c.ours.insert(c.ours.end(), D2.begin(), D2.end());
                    }
                    // c must not be read after this move; the next repetition declares a new one.
                    cases.push_back(std::move(c));
                }

    // SciPy wants n + 2m + 1 knots, two more than are stored, so the end knots are repeated once
    // each; these outermost knots do not affect values inside the domain. Rational derivatives
    // come from differentiating n = r * d: with n = 6, 5, 4 and d = 2, 1, 0 for orders 0 to 2, r
    // is 3, then (5 - 3) / 2 = 1, then (4 - 2) / 2 = 1. Printing with repr keeps every bit of a
    // double.
    std::string script =
        "import numpy as np\n"
        "from scipy.interpolate import BSpline\n"
        "def run(m, dim, knots, pts, w, params):\n"
        "    t = np.array([knots[0]] + knots + [knots[-1]])\n"
        "    P = np.array(pts).reshape(-1, dim)\n"
        "    if w:\n"
        "        W = np.array(w)\n"
        "        N = BSpline(t, P * W[:, None], m)\n"
        "        D = BSpline(t, W, m)\n"
        "    else:\n"
        "        N = BSpline(t, P, m)\n"
        "    for x in params:\n"
        "        n0, n1, n2 = N(x), N(x, 1), N(x, 2)\n"
        "        if w:\n"
        "            d0, d1, d2 = D(x), D(x, 1), D(x, 2)\n"
        "            r0 = n0 / d0\n"
        "            r1 = (n1 - d1 * r0) / d0\n"
        "            r2 = (n2 - 2 * d1 * r1 - d2 * r0) / d0\n"
        "        else:\n"
        "            r0, r1, r2 = n0, n1, n2\n"
        "        print(' '.join(repr(float(v)) for v in list(r0) + list(r1) + list(r2)))\n";
    // Weights are empty when rat is 0, and the script's test on w then takes the polynomial
    // branch.
    for (const Case &c : cases)
        script += "run(" + std::to_string(c.m) + "," + std::to_string(c.dim) + "," + list(c.knots) +
                  "," + list(c.points) + "," + list(c.weights) + "," + list(c.params) + ")\n";
    std::vector<double> ref = run_python(script);
    size_t expected = 0;
    for (const Case &c : cases)
        expected += c.ours.size();
    // A count mismatch must stop the test here, since the loop below indexes ref without a bound
    // of its own.
    ASSERT_EQ(ref.size(), expected) << "SciPy did not answer every evaluation";
    // Runs on across cases and is never reset, as ref is one flat list.
    size_t k = 0;
    for (const Case &c : cases) {
        for (size_t i = 0; i < c.ours.size(); ++i, ++k) {
            // Relative for large values and absolute below 1: a reference of 250 allows 2.5e-10,
            // one of 0.01 allows 1e-12.
            const double tol = 1e-12 * std::max(1.0, std::fabs(ref[k]));
            ASSERT_NEAR(c.ours[i], ref[k], tol)
                << "degree " << c.m << " rat " << c.rat << " dim " << c.dim << " value " << i;
        }
    }
}
