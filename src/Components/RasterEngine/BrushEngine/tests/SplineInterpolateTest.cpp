/*
 * Checks how the brush engine turns a spline into arc-length positions, on curves whose answers
 * can be worked out by hand. Small builders make polylines. The tests then sample them into a
 * table of arc length against parameter, look up points by arc length, and walk in fixed steps
 * between points handed over one by one. A walk keeps its position between calls, so the order of
 * add_point, interpolate and dir matters in these tests. The last test runs the same walk on a
 * copied and on a borrowed spline and compares the results bit for bit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"

namespace {

// A degree-1 spline through the points with the given knots (one per
// point; the end knots are repeated).
krNUX::nuxCompactSpline splinePolyline(const std::vector<std::array<double, 2>>& pts, std::vector<double> knots,
                                       int form = 0)
{
    const int spans = int(pts.size()) - 1;
    krNUX::nuxCompactSpline s(spans, 1, form, 3, false);
    std::vector<double> all;
    // A degree-1 spline of n points takes n + 2 knots here, so the first and last are doubled: {0,
    // 1} becomes {0, 0, 1, 1}.
    all.push_back(knots.front());
    for (double k : knots)
        all.push_back(k);
    all.push_back(knots.back());
    // Stopping at the shorter of the two counts keeps a mismatched knot list from being read past
    // its end.
    for (int j = 0; j < s.getNumKnots() && j < int(all.size()); ++j)
        s.knot(s.firstKnotIndex + j) = all[size_t(j)];
    for (int j = 0; j < s.getNumCVs(); ++j) {
        double* cv = s.CV(j);
        cv[0] = pts[size_t(j)][0];
        cv[1] = pts[size_t(j)][1];
        cv[2] = 0;
        // With a fourth coordinate present, a weight of 1 on every point keeps the curve the plain
        // polyline.
        if (s.dimh > 3)
            cv[3] = 1;
    }
    s.modified();
    return s;
}

// Needs n of at least 2, since the step divides by n - 1. For n = 5 the defaults give 0, 0.25,
// 0.5, 0.75, 1.
std::vector<double> uniformKnots(size_t n, double lo = 0, double hi = 1)
{
    std::vector<double> k;
    for (size_t i = 0; i < n; ++i)
        k.push_back(lo + (hi - lo) * double(i) / double(n - 1));
    return k;
}

}  // namespace

TEST(SplineSampler, KnotSpansAndTargetLength)
{
    const krNUX::nuxCompactSpline line = splinePolyline({{{0, 0}}, {{10, 0}}}, {0, 1});
    const int five = 5;
    kr::Reference<SplineSampler> s = new SplineSampler(line, nullptr, &five);
    // Each sample is a pair of arc length first and parameter second, in rising order of length.
    std::vector<std::pair<double, double>> got(s->samples().begin(), s->samples().end());
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(got[size_t(i)].second, 0.25 * i, 1e-12);
        EXPECT_NEAR(got[size_t(i)].first, 2.5 * i, 1e-9);
    }
    // Lengths before the start or past the end clamp to the ends of the domain, compared exactly
    // because no interpolation should touch them.
    EXPECT_EQ(s->getParameter(-3), 0.0);
    EXPECT_EQ(s->getParameter(50), 1.0);
    // 3.75 lies halfway between the samples at 2.5 and 5, so the parameter is halfway between 0.25
    // and 0.5.
    EXPECT_NEAR(s->getParameter(3.75), 0.375, 1e-12);
    double t = 0;
    const krLinear::Point p = s->getPoint(5.0, t);
    EXPECT_NEAR(p[0], 5.0, 1e-9);
    // A target length rescales the table: the line is 10 long, so a target of 20 doubles every
    // length and the second sample moves from 2.5 to 5.
    const double twice = 20;
    kr::Reference<SplineSampler> d = new SplineSampler(line, &twice, &five);
    EXPECT_NEAR(std::prev(d->samples().end())->first, 20.0, 1e-12);
    EXPECT_NEAR(std::next(d->samples().begin())->first, 5.0, 1e-9);
}

TEST(SplineSampler, DomainEndsNearKnotsAndCoincidentPoints)
{
    // The ends answer the domain, not 0 and 1.
    const krNUX::nuxCompactSpline line = splinePolyline({{{0, 0}}, {{10, 0}}}, {2, 5});
    kr::Reference<SplineSampler> s = new SplineSampler(line, nullptr, nullptr);
    EXPECT_EQ(s->getParameter(-1), 2.0);
    EXPECT_EQ(s->getParameter(11), 5.0);
    // With no count passed, the table gets 128 samples.
    EXPECT_EQ(s->samples().size(), 128u);
    // Knots within 1e-6 of each other count once: five samples, not six.
    const krNUX::nuxCompactSpline near =
        splinePolyline({{{0, 0}}, {{5, 0}}, {{5, 0}}, {{10, 0}}}, {0, 0.5, 0.5 + 1e-7, 1});
    const int five = 5;
    kr::Reference<SplineSampler> n = new SplineSampler(near, nullptr, &five);
    // 0.5 is already one of the five even steps, so a sixth sample could only come from the knot
    // 1e-7 beyond it.
    EXPECT_EQ(n->samples().size(), 5u);
    // All points in one place: no division by zero, finite answers.
    const krNUX::nuxCompactSpline dot = splinePolyline({{{3, 3}}, {{3, 3}}}, {0, 1});
    const double target = 10;
    kr::Reference<SplineSampler> z = new SplineSampler(dot, &target, &five);
    EXPECT_TRUE(std::isfinite(z->getParameter(4)));
    // Even with no real length to scale, the full target length still answers the end of the
    // domain.
    EXPECT_NEAR(z->getParameter(10), 1.0, 1e-12);
}

TEST(SplineInterpolation, OpenSplineClampsAndClosedSplineWraps)
{
    const krNUX::nuxCompactSpline line = splinePolyline({{{0, 0}}, {{40, 0}}}, {0, 1});
    kr::Reference<InterpolationSpline> open = new InterpolationSpline(line);
    EXPECT_FALSE(open->isClosed());
    EXPECT_NEAR(open->getArcLength(), 40.0, 1e-6);
    ilXYobj p;
    open->getCurrentPoint(-5, p);
    EXPECT_NEAR(p.x, 0.0f, 1e-4);
    open->getCurrentPoint(45, p);
    EXPECT_NEAR(p.x, 40.0f, 1e-4);
    open->getCurrentPoint(10, p);
    EXPECT_NEAR(p.x, 10.0f, 1e-3);
    float dx, dy;
    // dir takes no position: it answers for the spline's current one, here left by the look-up at
    // 10.
    EXPECT_TRUE(open->dir(dx, dy));
    EXPECT_NEAR(dx, 1.0f, 1e-6);
    // The point is 3 off the line, and its nearest point on the line lies at 12.
    EXPECT_NEAR(open->pointToArcLength(ilXYobj{12.0f, 3.0f}), 12.0, 1e-3);

    // A closed square of side 25: length 100.
    const krNUX::nuxCompactSpline square =
        splinePolyline({{{0, 0}}, {{25, 0}}, {{25, 25}}, {{0, 25}}, {{0, 0}}}, uniformKnots(5), 1);
    kr::Reference<InterpolationSpline> closed = new InterpolationSpline(square);
    ASSERT_TRUE(closed->isClosed());
    ASSERT_NEAR(closed->getArcLength(), 100.0, 1e-6);
    // 105 wraps to 5, on the bottom side.
    closed->getCurrentPoint(105, p);
    EXPECT_NEAR(p.x, 5.0f, 1e-3);
    EXPECT_NEAR(p.y, 0.0f, 1e-3);
    // -10 wraps to 90. The last side runs down from (0, 25) at 75, so 15 along it is (0, 10).
    closed->getCurrentPoint(-10, p);
    EXPECT_NEAR(p.x, 0.0f, 1e-3);
    EXPECT_NEAR(p.y, 10.0f, 1e-3);

    // A spline of no length answers its one point instead of looping.
    const krNUX::nuxCompactSpline dot = splinePolyline({{{3, 3}}, {{3, 3}}}, {0, 1});
    kr::Reference<InterpolationSpline> z = new InterpolationSpline(dot);
    z->getCurrentPoint(1e9, p);
    EXPECT_NEAR(p.x, 3.0f, 1e-6);
}

TEST(SplineInterpolation, WalkContinuesOverTheSeam)
{
    const krNUX::nuxCompactSpline square =
        splinePolyline({{{0, 0}}, {{25, 0}}, {{25, 25}}, {{0, 25}}, {{0, 0}}}, uniformKnots(5), 1);
    kr::Reference<InterpolationSpline> s = new InterpolationSpline(square);
    kr::Reference<SplineInterpolate2D> walk = new SplineInterpolate2D(s);
    walk->add_point(ilXYobj{0.0f, 5.0f});  // arc length 95
    EXPECT_NEAR(walk->currentArc(), 95.0, 1e-3);
    ilXYobj out;
    float t = -1;
    ASSERT_TRUE(walk->interpolate(2.0f, out, &t));  // the first call stays put
    EXPECT_EQ(t, 0.0f);
    walk->add_point(ilXYobj{3.0f, 0.0f});  // arc length 3: across the seam
    // Length 3 lies behind 95, so the end is carried one full turn on, to 103, and the walk goes 8
    // forwards rather than 92 back.
    EXPECT_NEAR(walk->endArc(), 103.0, 1e-3);
    std::vector<float> xs, ys;
    while (walk->interpolate(2.0f, out, &t)) {
        xs.push_back(out.x);
        ys.push_back(out.y);
    }
    // 97 and 99 fall on the left side at y = 3 and 1, 101 and 103 on the bottom at x = 1 and 3.
    // The next step would pass 103 and ends the loop.
    ASSERT_EQ(xs.size(), 4u);  // 97, 99, 101, 103
    EXPECT_NEAR(ys[0], 3.0f, 1e-3);
    EXPECT_NEAR(xs[2], 1.0f, 1e-3);
    EXPECT_NEAR(ys[2], 0.0f, 1e-3);
    EXPECT_NEAR(xs[3], 3.0f, 1e-3);
    EXPECT_NEAR(t, 1.0f, 1e-5);
    float dx, dy;
    EXPECT_TRUE(walk->dir(dx, dy));
    EXPECT_NEAR(dx, 1.0f, 1e-5);

    // An open line walked backwards: dir points back, normal keeps its side.
    const krNUX::nuxCompactSpline line = splinePolyline({{{0, 0}}, {{40, 0}}}, {0, 1});
    kr::Reference<SplineInterpolate2D> back = new SplineInterpolate2D(new InterpolationSpline(line));
    back->add_point(ilXYobj{30.0f, 0.0f});
    // Uses up the first call, which stays at 30, so that the next one really moves.
    back->interpolate(1.0f, out, nullptr);
    back->add_point(ilXYobj{10.0f, 0.0f});
    ASSERT_TRUE(back->interpolate(5.0f, out, &t));
    EXPECT_NEAR(out.x, 25.0f, 1e-3);
    // 5 of the 20 units from 30 back to 10 are covered.
    EXPECT_NEAR(t, 0.25f, 1e-5);
    EXPECT_TRUE(back->dir(dx, dy));
    EXPECT_NEAR(dx, -1.0f, 1e-5);
    float nx, ny;
    EXPECT_TRUE(back->normal(nx, ny));
    EXPECT_NEAR(ny, 1.0f, 1e-5);
    // From 25 only 15 units remain before the end at 10, so a step of 25 fails.
    EXPECT_FALSE(back->interpolate(25.0f, out, &t));
}

TEST(SplineInterpolation, OffsetFollowsTheLeftSide)
{
    const krNUX::nuxCompactSpline line = splinePolyline({{{0, 0}}, {{40, 0}}}, {0, 1});
    kr::Reference<InterpolationSplineOffset> left = new InterpolationSplineOffset(line, 2.0, true);
    kr::Reference<InterpolationSplineOffset> right = new InterpolationSplineOffset(line, 2.0, false);
    ilXYobj p;
    left->getCurrentPoint(10, p);
    EXPECT_NEAR(p.y, 2.0f, 1e-5);
    right->getCurrentPoint(10, p);
    EXPECT_NEAR(p.y, -2.0f, 1e-5);
}

namespace {

// Every point, tangent and arc length a stroke's walk answers, in order: the
// walk sent through the given points, stepping by step between them.
std::vector<float> walked(kr::Reference<InterpolationSpline> s, const std::vector<ilXYobj>& through, float step)
{
    s->setParamIncremental(true);
    kr::Reference<SplineInterpolate2D> walk = new SplineInterpolate2D(s);
    std::vector<float> got;
    // Length and closedness go in first, so that a difference in the spline itself shows as well
    // as one in the walk.
    got.push_back(float(s->getArcLength()));
    got.push_back(s->isClosed() ? 1.0f : 0.0f);
    ilXYobj out;
    float t = 0, dx = 0, dy = 0;
    for (const ilXYobj& p : through) {
        walk->add_point(p);
        got.push_back(float(walk->endArc()));
        while (walk->interpolate(step, out, &t)) {
            walk->dir(dx, dy);
            got.insert(got.end(), {out.x, out.y, t, dx, dy});
        }
    }
    // After the last point, the overload without a step is asked once, and its answer joins the
    // record if it gives one.
    if (walk->interpolate(out, &t))
        got.insert(got.end(), {out.x, out.y, t});
    return got;
}

}  // namespace

// A walk on the caller's spline itself answers the very bits a walk on its
// copy does: open and closed, straight and cubic, forwards, backwards and
// across the seam.
TEST(SplineInterpolation, AWalkOnTheCallersOwnSplineAnswersWhatAWalkOnItsCopyDoes)
{
    krNUX::nuxCompactSpline wavy = splinePolyline(
        [] {
            std::vector<std::array<double, 2>> pts;
            for (int i = 0; i <= 64; ++i) {
                // Taking i modulo 64 makes the last point equal the first to the bit, so the
                // outline closes exactly.
                const double a = 6.283185307179586 * (i % 64) / 64;
                const double r = 40 + 3 * std::sin(7 * a);
                pts.push_back({{50 + r * std::cos(a), 50 + r * std::sin(a)}});
            }
            return pts;
        }(),
        uniformKnots(65), 1);
    krNUX::raiseDegree(wavy, 3);
    struct Case {
        const char* name;
        krNUX::nuxCompactSpline spline;
        std::vector<ilXYobj> through;
    };
    // The points make the walks turn back on the open line and cross the seam on the square, from
    // length 95 to 3.
    const Case cases[] = {
        {"open line", splinePolyline({{{0, 0}}, {{40, 0}}, {{40, 30}}}, uniformKnots(3)),
         {{2, 0}, {39, 1}, {40, 25}, {20, 0}}},
        {"closed square", splinePolyline({{{0, 0}}, {{25, 0}}, {{25, 25}}, {{0, 25}}, {{0, 0}}}, uniformKnots(5), 1),
         {{0, 5}, {3, 0}, {25, 20}, {0, 20}}},
        {"closed cubic", wavy, {{90, 50}, {50, 90}, {10, 50}, {50, 10}, {89, 48}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> copied = walked(new InterpolationSpline(c.spline), c.through, 1.5f);
        // The borrowed spline must outlive its walk; the cases array holds it for the whole loop.
        const std::vector<float> borrowed =
            walked(new InterpolationSpline(c.spline, InterpolationSpline::Borrowed()), c.through, 1.5f);
        // Without a minimum size, two walks that stopped at once would agree and prove nothing.
        ASSERT_GT(copied.size(), 20u);
        // Must hold before memcmp, which reads copied.size() floats from both buffers.
        ASSERT_EQ(borrowed.size(), copied.size());
        // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(borrowed.data(), copied.data(), copied.size() * sizeof(float)), 0);
    }
}
