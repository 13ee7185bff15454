#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "StrokeFitting/CubicPointEval.h"

using krNUX::nuxCompactSpline;
using TolvaneCM::CubicPointEval;

namespace {

// A cubic of `spans` spans with random control points and knots; every
// `repeatEvery`-th inner knot is doubled, and form 2 wraps parameters.
nuxCompactSpline randomCubic(int spans, int form, int repeatEvery, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-50.0, 50.0), step(0.2, 1.3);
    nuxCompactSpline s(spans, 3, form, 3, false);
    double t = 0.0;
    s.knot(-3) = s.knot(-2) = s.knot(-1) = s.knot(0) = 0.0;
    for (int i = 1; i <= spans; ++i) {
        if (!(repeatEvery > 0 && i % repeatEvery == 0 && i < spans))
            t += step(rng);
        s.knot(i) = t;
    }
    for (int i = spans + 1; i <= spans + 3; ++i)
        s.knot(i) = t;
    if (form > 0)
        for (int j = 1; j <= 3; ++j) {
            s.knot(-j) = s.knot(0) - (s.knot(spans) - s.knot(spans - j));
            s.knot(spans + j) = s.knot(spans) + (s.knot(j) - s.knot(0));
        }
    for (int j = 0; j < spans + 3; ++j)
        for (int c = 0; c < 3; ++c)
            s.CV(j)[c] = u(rng);
    s.modified();
    return s;
}

// Every knot, its neighbours one rounding step away, the middle of each
// span, random parameters and, for wrapped forms, parameters off the domain.
std::vector<double> probes(const nuxCompactSpline& s, unsigned seed)
{
    std::vector<double> v;
    const double lo = s.knot(0), hi = s.knot(s.numSpans);
    for (int i = 0; i <= s.numSpans; ++i) {
        const double k = s.knot(i);
        v.push_back(k);
        v.push_back(std::nextafter(k, -1e300));
        v.push_back(std::nextafter(k, 1e300));
        if (i < s.numSpans)
            v.push_back(0.5 * (k + s.knot(i + 1)));
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    for (int i = 0; i < 200; ++i)
        v.push_back(u(rng));
    // sorted as the fitters ask, then shuffled to move the span hint about
    std::vector<double> shuffled = v;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::sort(v.begin(), v.end());
    v.insert(v.end(), shuffled.begin(), shuffled.end());
    if (s.form > 0)
        for (double d : {-0.3, 1.7})
            v.push_back(lo + d * (hi - lo));
    return v;
}

TEST(CubicPointEval, PointsAreTheKernelEvaluationsBitForBit)
{
    struct Case {
        int spans, form, repeatEvery;
    };
    for (const Case c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{7, 0, 0}, Case{40, 0, 3}, Case{9, 2, 0}, Case{12, 2, 4}}) {
        const nuxCompactSpline s = randomCubic(c.spans, c.form, c.repeatEvery, 5u + c.spans);
        ASSERT_TRUE(CubicPointEval::applies(s));
        const CubicPointEval ev(s);
        for (double t : probes(s, 9u + c.spans)) {
            double P[3] = {0, 0, 0};
            s.eval(t, P);
            const krLinear::Point q = ev(t);
            // Exact: the fitters' refinement decisions rest on these values.
            EXPECT_EQ(q[0], P[0]) << c.spans << " form " << c.form << " t " << t;
            EXPECT_EQ(q[1], P[1]) << c.spans << " form " << c.form << " t " << t;
            EXPECT_EQ(q[2], P[2]) << c.spans << " form " << c.form << " t " << t;
        }
    }
}

TEST(CubicPointEval, TakesOnlyPolynomialCubicsInThreeCoordinates)
{
    EXPECT_TRUE(CubicPointEval::applies(nuxCompactSpline(3, 3, 0, 3, false)));
    EXPECT_FALSE(CubicPointEval::applies(nuxCompactSpline(3, 2, 0, 3, false)));
    EXPECT_FALSE(CubicPointEval::applies(nuxCompactSpline(3, 3, 0, 2, false)));
    EXPECT_FALSE(CubicPointEval::applies(nuxCompactSpline(3, 3, 0, 3, true)));
    EXPECT_FALSE(CubicPointEval::applies(nuxCompactSpline()));
}

} // namespace
