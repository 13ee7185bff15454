/*
 * Checks walkers that place points at a fixed distance along a polyline, a filter that smooths
 * incoming points, the two combined, and curves evaluated through samples. The walkers and
 * smoothers are fed with add_point and then emptied by calling interpolate until it returns false,
 * so most tests alternate the two and look at what carries over between inputs. The curve tests
 * set samples and a hint on one object, then evaluate it at chosen places. Expected values come
 * from hand-worked geometry, from closed forms, from a second smoother given the same input or, in
 * the last test, from SciPy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "GeometryAlgorithms/Interpolate/Interpolate2D.h"
#include "GeometryAlgorithms/TestSupport/PyOracle.h"

using namespace krGeom;
using krLinear::Point2Flt;
using krLinear::Vector2Flt;

namespace {

struct Out {
    float x, y, param;
};

// Pulls outputs until the walker has no full step left. What remains of the segment stays in the
// walker, so a later add_point continues from there.
std::vector<Out> drain(Interpolate2D& w, float step)
{
    std::vector<Out> out;
    Point2Flt p;
    float param = -1.0f;
    while (w.interpolate(step, p, &param))
        out.push_back({p[0], p[1], param});
    return out;
}

}  // namespace

TEST(FltInterpolate2D, ContinuousWalkSpacesOutputsAlongThePath)
{
    FltInterpolate2D w(true);
    w.add_point(Point2Flt(0.0f, 0.0f));
    w.add_point(Point2Flt(10.0f, 0.0f));
    const std::vector<Out> out = drain(w, 2.0f);
    // A length of 10 at step 2 gives five steps, plus the starting point, which is reported as the
    // first output.
    ASSERT_EQ(out.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(out[size_t(i)].x, 2.0f * float(i));
        EXPECT_EQ(out[size_t(i)].y, 0.0f);
        EXPECT_FLOAT_EQ(out[size_t(i)].param, 0.2f * float(i));
    }
    EXPECT_EQ(out[0].param, 0.0f);
}

TEST(FltInterpolate2D, ContinuousWalkCarriesTheRestAcrossACorner)
{
    FltInterpolate2D w(true);
    w.add_point(Point2Flt(0.0f, 0.0f));
    w.add_point(Point2Flt(3.0f, 0.0f));
    const std::vector<Out> first = drain(w, 2.0f);
    // Outputs fall at x = 0 and x = 2. The last unit up to x = 3 is too short for a step and is
    // kept for the next segment.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].x, 2.0f);
    w.add_point(Point2Flt(3.0f, 10.0f));
    Point2Flt p;
    float param = 0.0f;
    // The step of 2 spends 1 on the rest of the old segment and 1 on the new one, which ends at
    // (3, 1). The parameter refers to the new segment alone: 1 / 10 = 0.1.
    ASSERT_TRUE(w.interpolate(2.0f, p, &param));
    EXPECT_FLOAT_EQ(p[0], 3.0f);
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    EXPECT_NEAR(param, 0.1f, 1e-6f);
    Vector2Flt d;
    // After the corner the direction is that of the new segment, at unit length.
    ASSERT_TRUE(w.dir(d));
    EXPECT_FLOAT_EQ(d[0], 0.0f);
    EXPECT_FLOAT_EQ(d[1], 1.0f);
}

TEST(FltInterpolate2D, ChordModeCutsTheCorner)
{
    // With false the walk heads straight from the last output to the new input instead of
    // following the corner.
    FltInterpolate2D w(false);
    w.add_point(Point2Flt(0.0f, 0.0f));
    w.add_point(Point2Flt(3.0f, 0.0f));
    drain(w, 2.0f);
    w.add_point(Point2Flt(3.0f, 10.0f));
    Point2Flt p;
    ASSERT_TRUE(w.interpolate(2.0f, p, nullptr));
    // The last output was (2, 0), so the chord to (3, 10) is (1, 10) with length sqrt(101), about
    // 10.05. A step of 2 along it lands near (2.199, 1.990), not at (3, 1) as in the continuous
    // walk.
    const float len = std::sqrt(1.0f + 100.0f);
    EXPECT_NEAR(p[0], 2.0f + 2.0f / len, 1e-6);
    EXPECT_NEAR(p[1], 20.0f / len, 1e-6);
}

TEST(FltInterpolate2D, NothingBeforeTwoPointsAndNothingAlongARepeatedPoint)
{
    FltInterpolate2D w;
    // Starting values that no output would produce show whether a failed call wrote to the point.
    Point2Flt p(7.0f, 7.0f);
    Vector2Flt d;
    float param = 5.0f;
    w.add_point(Point2Flt(1.0f, 1.0f));
    EXPECT_FALSE(w.interpolate(1.0f, p, &param));
    EXPECT_FALSE(w.interpolate(p, &param));
    EXPECT_FALSE(w.dir(d));
    EXPECT_EQ(p, Point2Flt(7.0f, 7.0f));

    w.add_point(Point2Flt(1.0f, 1.0f));
    EXPECT_FALSE(w.dir(d));
    ASSERT_TRUE(w.interpolate(1.0f, p, &param));  // the first output reports without moving
    EXPECT_EQ(param, 0.0f);
    // Both inputs coincide, so after the first output there is no length to step along. A walker
    // that still returned true here would keep a drain loop running forever.
    EXPECT_FALSE(w.interpolate(1.0f, p, &param));
}

TEST(FltInterpolate2D, UndrainedRestLandsOnThePreviousInputFirst)
{
    // Points added without draining: the first step after the new point
    // finishes the old segment exactly at its end.
    FltInterpolate2D w(true);
    w.add_point(Point2Flt(0.0f, 0.0f));
    w.add_point(Point2Flt(10.0f, 0.0f));
    Point2Flt p;
    ASSERT_TRUE(w.interpolate(2.0f, p, nullptr));  // (0, 0)
    ASSERT_TRUE(w.interpolate(2.0f, p, nullptr));  // (2, 0): 8 left undrained
    w.add_point(Point2Flt(10.0f, 5.0f));
    // A full step from (2, 0) would reach (4, 0), but the new input has already replaced the
    // segment being walked. The walker closes the old one at (10, 0), and the next full step
    // starts from there.
    ASSERT_TRUE(w.interpolate(2.0f, p, nullptr));
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    ASSERT_TRUE(w.interpolate(2.0f, p, nullptr));
    EXPECT_FLOAT_EQ(p[1], 2.0f);
}

TEST(FltInterpolate2D, SteplessWalkVisitsSegmentEnds)
{
    FltInterpolate2D w;
    w.add_point(Point2Flt(0.0f, 0.0f));
    w.add_point(Point2Flt(4.0f, 3.0f));
    Point2Flt p;
    // Starts at -1 so that the 0 expected from the first output must have been written by the
    // call.
    float param = -1.0f;
    ASSERT_TRUE(w.interpolate(p, &param));
    EXPECT_EQ(p, Point2Flt(0.0f, 0.0f));
    EXPECT_EQ(param, 0.0f);
    ASSERT_TRUE(w.interpolate(p, &param));
    EXPECT_EQ(p, Point2Flt(4.0f, 3.0f));
    EXPECT_EQ(param, 1.0f);
    EXPECT_FALSE(w.interpolate(p, &param));
}

TEST(SmoothFilter, SubSamplesReachTheTargetVelocityInEqualAccelerationSteps)
{
    const float a = 1.5f, b = 0.921f;
    SmoothFilter f(a, b);
    float out[6];
    int n = 6;
    // The first value only sets the filter's starting position, so the count comes back as 0.
    f.step(0.0f, n, out);
    EXPECT_EQ(n, 0);
    // The count is both input and output. The call above set it to 0, so it has to be filled in
    // again.
    n = 6;
    f.step(10.0f, n, out);
    // A is the velocity after the step, about 0.527 for a jump of 10. The velocity grows by D, 2D,
    // up to 6D over the six sub-samples, and 1 + 2 + ... + 6 = 21, hence D = A / 21.
    const float A = (1.0f - b) * (10.0f * (1.0f / a));
    const float D = A / 21.0f;
    // Positions in units of D: the velocities are 1, 3, 6, 10, 15, 21, and their running sums are
    // 1, 4, 10, 20, 35, 56.
    const float k[6] = {1, 4, 10, 20, 35, 56};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], D * k[i], 1e-6f * 56.0f * std::fabs(D)) << i;
    EXPECT_NEAR(f.velocity, A, 1e-6f * std::fabs(A));
}

TEST(Smooth2D, FirstPointPrimesAndLaterOnesGiveNSubSamples)
{
    Smooth2D s(1.0f, 0.5f, 4);
    Point2Flt p;
    s.add_point(Point2Flt(0.0f, 0.0f));
    EXPECT_FALSE(s.interpolate(p));
    s.add_point(Point2Flt(4.0f, -4.0f));
    int count = 0;
    float last = 0.0f;
    // Both axes go through the same filter and the input has y = -x, so each sub-sample must keep
    // that relation while x rises strictly from the first point's 0.
    while (s.interpolate(p)) {
        ++count;
        EXPECT_GT(p[0], last);
        EXPECT_FLOAT_EQ(p[1], -p[0]);
        last = p[0];
    }
    EXPECT_EQ(count, 4);
}

TEST(SmoothInterpolate2D, CurrentIsTheFirstPointUntilTheFirstOutput)
{
    SmoothInterpolate2D s(6, 1.5f, 0.921f);
    Point2Flt p, c;
    s.add_point(Point2Flt(3.0f, 4.0f));
    EXPECT_FALSE(s.interpolate(2.0f, p, nullptr));
    s.current(c);
    EXPECT_EQ(c, Point2Flt(3.0f, 4.0f));

    // The second point makes six sub-samples; the first output is the first
    // of them, reported as the inner walker's first point.
    s.add_point(Point2Flt(30.0f, 4.0f));
    // Same filter settings as the object under test, though the sub-sample count comes last here
    // and first there.
    Smooth2D reference(1.5f, 0.921f, 6);
    reference.add_point(Point2Flt(3.0f, 4.0f));
    reference.add_point(Point2Flt(30.0f, 4.0f));
    Point2Flt firstSub;
    ASSERT_TRUE(reference.interpolate(firstSub));
    float param = -1.0f;
    // The tiny step has no influence on this result, because a walker's first output is its
    // starting point.
    ASSERT_TRUE(s.interpolate(0.01f, p, &param));
    EXPECT_EQ(p, firstSub);
    // Two sub-samples were handed over before the inner walker could start.
    EXPECT_FLOAT_EQ(param, 1.0f / 6.0f);
    s.current(c);
    EXPECT_EQ(c, p);
}

TEST(SmoothInterpolate2D, ZeroSubSamplesNeverOutput)
{
    SmoothInterpolate2D s(0, 1.5f, 0.921f);
    Point2Flt p;
    // Inputs 10 apart leave plenty of room for a step of 0.5, so only the missing sub-samples can
    // explain the lack of output.
    for (int i = 0; i < 5; ++i) {
        s.add_point(Point2Flt(float(i * 10), 0.0f));
        EXPECT_FALSE(s.interpolate(0.5f, p, nullptr));
    }
}

TEST(SmoothInterpolate2D, OutputsAreEvenlySpacedAlongTheSmoothedPath)
{
    SmoothInterpolate2D s(6, 1.5f, 0.921f);
    std::vector<Point2Flt> outs;
    for (int i = 0; i < 200; ++i) {
        const float t = float(i) * 0.05f;
        // Neighbouring inputs are 40 * 0.05 = 2 apart along the circle, the same length as the
        // output step.
        s.add_point(Point2Flt(40.0f * std::cos(t), 40.0f * std::sin(t)));
        Point2Flt p;
        float param;
        while (s.interpolate(2.0f, p, &param)) {
            EXPECT_GE(param, 0.0f);
            EXPECT_LE(param, 1.0f + 1e-6f);
            outs.push_back(p);
        }
    }
    // Without enough outputs the distance check below would pass while comparing little or
    // nothing. That check begins with the second and third outputs.
    ASSERT_GT(outs.size(), 50u);
    // Chords never exceed the step measured along the path.
    for (size_t i = 2; i < outs.size(); ++i)
        EXPECT_LE(krLinear::distance(outs[i - 1], outs[i]), 2.0f + 1e-3f);
}

// ---------------------------------------------------------------------------
// InterpolateAlg

namespace {
kr::vector<Point2Flt> samples(std::initializer_list<std::pair<float, float>> xy)
{
    kr::vector<Point2Flt> s;
    for (const auto& p : xy)
        s.push_back(Point2Flt(p.first, p.second));
    return s;
}
}  // namespace

TEST(InterpolateAlg, LinearInterpolatesAndExtrapolatesFromTheEndIntervals)
{
    InterpolateAlg alg;
    alg.setInput(samples({{0, 0}, {1, 10}, {2, 0}}));
    alg.setInterpolationHint(InterpolateAlg::kLinear);
    // Halfway up the first interval gives 5. Past the right end the slope -10 of the last interval
    // continues from (2, 0) to -10 at x = 3, and past the left end the slope 10 of the first gives
    // -10 at x = -1.
    EXPECT_DOUBLE_EQ(alg.evaluate(0.5), 5.0);
    EXPECT_DOUBLE_EQ(alg.evaluate(3.0), -10.0);
    EXPECT_DOUBLE_EQ(alg.evaluate(-1.0), -10.0);
}

TEST(InterpolateAlg, EveryMethodReproducesACubic)
{
    // Six samples fix a single polynomial of degree five or less, which is this cubic, so Neville
    // and Newton must return it. A not-a-knot spline reproduces cubics as well.
    auto f = [](double x) { return 2.0 * x * x * x - 3.0 * x * x + 0.5 * x - 1.0; };
    kr::vector<Point2Flt> s;
    const float xs[] = {-2.0f, -1.25f, 0.0f, 0.5f, 1.75f, 3.0f};
    for (float x : xs)
        s.push_back(Point2Flt(x, float(f(x))));
    InterpolateAlg alg;
    alg.setInput(s);
    for (auto hint : {InterpolateAlg::kCubicSpline, InterpolateAlg::kNeville, InterpolateAlg::kNewton}) {
        alg.setInterpolationHint(hint);
        // The range reaches beyond the samples on both sides, so extrapolation is covered too.
        for (double x = -2.5; x <= 3.5; x += 0.37) {
            // Samples were rounded to floats: compare with the polynomial
            // through the rounded values' scale.
            EXPECT_NEAR(alg.evaluate(x), f(x), 2e-4 * (1.0 + std::fabs(f(x)))) << hint << " at " << x;
        }
    }
}

TEST(InterpolateAlg, ClampedSplineMatchesTheGivenEndSlopes)
{
    double xs[] = {0.0, 1.0, 2.5, 4.0};
    double ys[4], b[4], c[4], d[4];
    auto f = [](double x) { return x * x * x - x; };
    for (int i = 0; i < 4; ++i)
        ys[i] = f(xs[i]);
    // The end slopes are those of the derivative 3x² - 1: -1 at x = 0 and 47 at x = 4. With them
    // the clamped spline of a cubic is the cubic itself. This call fills b, c and d, which
    // spline_eval then reads.
    InterpolateAlg::cubic_clamped(4, xs, ys, b, c, d, -1.0, 3.0 * 16.0 - 1.0);
    for (double x = 0.0; x <= 4.0; x += 0.25)
        EXPECT_NEAR(InterpolateAlg::spline_eval(4, xs, ys, b, c, d, x), f(x), 1e-9);
}

TEST(InterpolateAlg, NewInputDiscardsCachedCoefficientsAndHintsKeepThem)
{
    InterpolateAlg alg;
    alg.setInput(samples({{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}}));
    EXPECT_NEAR(alg.evaluate(2.5), 6.25, 1e-12);
    alg.setInterpolationHint(InterpolateAlg::kLinear);
    // Linear gives the midpoint of 4 and 9, while the spline reproduces x² and gives 6.25, so the
    // two results show which method ran.
    EXPECT_NEAR(alg.evaluate(2.5), 6.5, 1e-12);
    alg.setInterpolationHint(InterpolateAlg::kCubicSpline);
    EXPECT_NEAR(alg.evaluate(2.5), 6.25, 1e-12);
    alg.setInput(samples({{0, 0}, {1, -1}, {2, -4}, {3, -9}, {4, -16}}));
    // Coefficients left from the first input would give +6.25 here.
    EXPECT_NEAR(alg.evaluate(2.5), -6.25, 1e-12);
}

TEST(InterpolateAlg, InputAMethodCannotUseFallsBackToLinear)
{
    struct Case {
        InterpolateAlg::EInterpolationHint hint;
        kr::vector<Point2Flt> s;
        double x, expected;
    };
    // Expected values follow from straight lines. In the first case a parabola through the samples
    // would give 3 at x = 1, whereas linear gives 2. In the second, slope 2 carries (2, 5) on to 7
    // at x = 3. With x repeated, the interval to the right starts from the later sample: (1, 5) to
    // (2, 6) gives 5.5 at 1.5.
    const Case cases[] = {
        // Too few samples for the spline.
        {InterpolateAlg::kCubicSpline, samples({{0, 0}, {2, 4}, {4, 0}}), 1.0, 2.0},
        {InterpolateAlg::kCubicSpline, samples({{0, 1}, {2, 5}}), 3.0, 7.0},
        // One sample: its value everywhere.
        {InterpolateAlg::kCubicSpline, samples({{1, 3}}), -5.0, 3.0},
        {InterpolateAlg::kNewton, samples({{1, 3}}), 9.0, 3.0},
        // Repeated x: a step, never a division by zero.
        {InterpolateAlg::kCubicSpline, samples({{0, 0}, {1, 1}, {1, 5}, {2, 6}, {3, 7}}), 0.5, 0.5},
        {InterpolateAlg::kNeville, samples({{0, 0}, {1, 1}, {1, 5}, {2, 6}}), 1.5, 5.5},
        {InterpolateAlg::kNewton, samples({{0, 0}, {0, 2}, {1, 3}}), 0.5, 2.5},
        {InterpolateAlg::kLinear, samples({{0, 0}, {1, 1}, {1, 1}}), 4.0, 1.0},
        {InterpolateAlg::kLinear, samples({{2, 3}, {2, 3}}), 0.0, 3.0},
    };
    for (const Case& c : cases) {
        InterpolateAlg alg;
        alg.setInput(c.s);
        alg.setInterpolationHint(c.hint);
        const double v = alg.evaluate(c.x);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(v, c.expected, 1e-12) << "hint " << c.hint << " x " << c.x;
    }
    // An evaluator that never received samples answers 0.
    InterpolateAlg empty;
    EXPECT_EQ(empty.evaluate(1.0), 0.0);
}

TEST(InterpolateAlg, AgreesWithScipyNotAKnotSplineAndLinearExtrapolation)
{
    if (!meshtest::havePythonModules("scipy.interpolate, numpy"))
        GTEST_SKIP() << "SciPy is not installed";
    std::mt19937 rng(7);
    // Gaps of at least 0.05 keep x strictly increasing, so no round falls into the repeated-x
    // handling.
    std::uniform_real_distribution<float> gap(0.05f, 2.0f), val(-5.0f, 5.0f);
    for (int round = 0; round < 4; ++round) {
        // Rounds use 4, 7, 10 and 13 samples. Three would be too few for the spline and would fall
        // back to linear.
        const int n = 4 + round * 3;
        kr::vector<Point2Flt> s;
        std::vector<double> xs, ys, at;
        float x = val(rng);
        for (int i = 0; i < n; ++i) {
            const float y = val(rng);
            s.push_back(Point2Flt(x, y));
            xs.push_back(x);
            ys.push_back(y);
            x += gap(rng);
        }
        // 41 places from 1 before the first sample to 1 after the last, so both ends are
        // extrapolated.
        for (int k = 0; k <= 40; ++k)
            at.push_back(xs.front() - 1.0 + (xs.back() - xs.front() + 2.0) * k / 40.0);
        const std::string script =
            "import numpy as np\nfrom scipy.interpolate import CubicSpline, interp1d\n"
            "xs=np.array(" + meshtest::pyList(xs) + ")\nys=np.array(" + meshtest::pyList(ys) + ")\n"
            "at=np.array(" + meshtest::pyList(at) + ")\n"
            "s=CubicSpline(xs,ys,bc_type='not-a-knot',extrapolate=True)(at)\n"
            "l=interp1d(xs,ys,kind='linear',fill_value='extrapolate')(at)\n"
            "print(' '.join('%.17g'%v for v in list(s)+list(l)))\n";
        const std::vector<double> ref = meshtest::runPython(script);
        // The script prints all spline values first and then all linear ones, so the linear value
        // for place k is at at.size() + k.
        ASSERT_EQ(ref.size(), 2 * at.size());
        InterpolateAlg alg;
        alg.setInput(s);
        for (size_t k = 0; k < at.size(); ++k) {
            alg.setInterpolationHint(InterpolateAlg::kCubicSpline);
            EXPECT_NEAR(alg.evaluate(at[k]), ref[k], 1e-9 * (1.0 + std::fabs(ref[k]))) << "spline n=" << n;
            alg.setInterpolationHint(InterpolateAlg::kLinear);
            EXPECT_NEAR(alg.evaluate(at[k]), ref[at.size() + k], 1e-12 * (1.0 + std::fabs(ref[k]))) << "linear";
        }
    }
}
