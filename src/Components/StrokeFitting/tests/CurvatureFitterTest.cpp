// The constrained curvature fitter: its first through points (pins, ends,
// the middle of a closed curve), refinement until the refit lies within
// tolerance, and a fixed number of through points.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurvatureFitter.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"
#include "StrokeFitting/CurveAdapters.h"

using namespace TolvaneCM;
using krLinear::Point;

namespace {

// Builds the input curve for the fits: a spline through pts, wrapped in the curve adapter. The
// closed flag is needed twice, once for computing the spline and once on the adapter. The check is
// an EXPECT because an ASSERT cannot be used in a function that returns a value, so a failed
// spline is reported and the curve is still returned.
NUXSplineCurve cfitCurve(const kr::vector<Point>& pts, bool closed)
{
    krNUX::nuxCompactSpline s;
    EXPECT_TRUE(computeConstrainedCurveSpline(pts, closed, s));
    NUXSplineCurve c(s);
    c.setPeriodic(closed);
    return c;
}

// Seven samples of a sine with x equal to the index. The steadily growing x is what lets the
// refinement test check the order of the through points by comparing x.
kr::vector<Point> cfitWave()
{
    kr::vector<Point> p;
    for (int i = 0; i < 7; ++i)
        p.append(Point(i, 1.5 * std::sin(0.9 * i), 0));
    return p;
}

// Measures how far p lies from the spline: project gives the parameter of p on the curve,
// evalPosition turns it back into a point.
double cfitDistance(krNUX::nuxCompactSpline& s, const Point& p)
{
    NUXSplineCurve c(s);
    return (c.evalPosition(c.project(p)) - p).length();
}

} // namespace

TEST(CurvatureFitter, FirstThroughPointsArePinsEndsOrTheMiddle)
{
    NUXSplineCurve open = cfitCurve(cfitWave(), false);
    double t0 = 0, t1 = 0;
    open.paramRange(t0, t1);
    {
        ConstrainedCurvatureFitter f(&open);
        // 100 is far more than the extent of the wave, about 6 by 3, so the first through points
        // already pass.
        f.setTolerance(100.0, true); // no refinement
        kr::vector<Point> pts;
        bool converged = false;
        ASSERT_TRUE(f.fit(pts, converged, nullptr));
        EXPECT_TRUE(converged);
        ASSERT_EQ(pts.size(), 2);
        EXPECT_LT((pts[0] - open.evalPosition(t0)).length(), 1e-12);
        EXPECT_LT((pts[1] - open.evalPosition(t1)).length(), 1e-12);
    }
    {
        // A pin close to the start takes its place.
        ConstrainedCurvatureFitter f(&open);
        f.setTolerance(100.0, true);
        kr::set<double> pins;
        // The pin lies 0.0005 after the start. Two points must come back, not three, and the first
        // must be the curve at the pin rather than at t0.
        pins.insert(t0 + 0.0005);
        f.setPins(pins);
        kr::vector<Point> pts;
        bool converged = false;
        ASSERT_TRUE(f.fit(pts, converged, nullptr));
        ASSERT_EQ(pts.size(), 2);
        EXPECT_LT((pts[0] - open.evalPosition(t0 + 0.0005)).length(), 1e-12);
    }
    {
        kr::vector<Point> ring;
        for (int i = 0; i < 6; ++i)
            ring.append(Point(3 * std::cos(i * M_PI / 3), 2 * std::sin(i * M_PI / 3), 0));
        // Six points of an ellipse with half-axes 3 and 2.
        NUXSplineCurve closed = cfitCurve(ring, true);
        ConstrainedCurvatureFitter f(&closed);
        EXPECT_TRUE(f.isPeriodic());
        f.setTolerance(100.0, true);
        kr::vector<Point> pts;
        bool converged = false;
        krNUX::nuxCompactSpline out;
        ASSERT_TRUE(f.fit(pts, converged, &out));
        ASSERT_EQ(pts.size(), 3);
        EXPECT_LT((pts[0] - pts[2]).length(), 1e-9); // the end repeats the start
        // The first ring point (3, 0) and the opposite one (-3, 0) are 6 apart, so 4 is a loose
        // lower bound.
        EXPECT_GT((pts[1] - pts[0]).length(), 4.0);  // the middle lies across the ring
        EXPECT_LT(cfitDistance(out, pts[1]), 1e-6);
    }
}

TEST(CurvatureFitter, AStraightCurveNeedsItsTwoEnds)
{
    NUXSplineCurve line = cfitCurve(kr::vector<Point>{Point(0, 0, 0), Point(4, 2, 1)}, false);
    ConstrainedCurvatureFitter f(&line);
    // Even this small tolerance must add no points, since the chord between the two ends is the
    // curve itself.
    f.setTolerance(0.0001, true);
    kr::vector<Point> pts;
    bool converged = false;
    ASSERT_TRUE(f.fit(pts, converged, nullptr));
    EXPECT_TRUE(converged);
    EXPECT_EQ(pts.size(), 2);
}

TEST(CurvatureFitter, RefinementBringsTheRefitWithinTolerance)
{
    NUXSplineCurve wave = cfitCurve(cfitWave(), false);
    ConstrainedCurvatureFitter f(&wave);
    f.setTolerance(0.01, true);
    kr::vector<Point> pts;
    bool converged = false;
    krNUX::nuxCompactSpline out;
    ASSERT_TRUE(f.fit(pts, converged, &out));
    EXPECT_TRUE(converged);
    EXPECT_GT(pts.size(), 2);
    double t0 = 0, t1 = 0;
    wave.paramRange(t0, t1);
    // Takes 101 samples of the original, both ends included, and measures each against the refit.
    for (int i = 0; i <= 100; ++i)
        EXPECT_LT(cfitDistance(out, wave.evalPosition(t0 + (t1 - t0) * i / 100.0)), 0.01) << i;
    for (int i = 1; i < pts.size(); ++i)
        EXPECT_GT(pts[i][0], pts[i - 1][0]); // in parameter order

    // A tolerance nothing reaches in five refinements is no failure.
    ConstrainedCurvatureFitter tight(&wave);
    tight.setTolerance(1e-12, true);
    // Set to true beforehand so that the false expected below can only come from fit.
    converged = true;
    // The return value and the flag are separate answers: points were produced, yet they miss the
    // tolerance.
    EXPECT_TRUE(tight.fit(pts, converged, nullptr));
    EXPECT_FALSE(converged);
}

TEST(CurvatureFitter, AGivenCountSamplesThatManyPoints)
{
    NUXSplineCurve wave = cfitCurve(cfitWave(), false);
    ConstrainedCurvatureFitter f(&wave);
    // No tolerance is set here, the count alone decides the number of through points.
    f.setNumPositionConstraints(6);
    kr::vector<Point> pts;
    bool converged = false;
    krNUX::nuxCompactSpline out;
    ASSERT_TRUE(f.fit(pts, converged, &out));
    EXPECT_TRUE(converged);
    EXPECT_EQ(pts.size(), 6);
    for (const Point& p : pts)
        EXPECT_LT(cfitDistance(out, p), 1e-6);

    // Without a curve and without samples there is nothing to fit.
    ConstrainedCurvatureFitter none;
    EXPECT_FALSE(none.fit(pts, converged, nullptr));
}
