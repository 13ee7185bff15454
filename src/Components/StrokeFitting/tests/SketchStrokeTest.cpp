// Stroke geometry, parameterised polylines, strokes with their inference
// tables and saved states, the sketch context and the curve and view
// adapters.
#include <gtest/gtest.h>

#include <cmath>

#include "StrokeFitting/BSplineFitter.h"
#include "SketchView/HostSketchView.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/CurveSampleUtil.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/Stroke.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;
using stroketest::pts2;

namespace {

// ---- geometry ----

TEST(StrokeGeometry, ColinearNeedsEveryPointBetweenTheEnds)
{
    // The middle point lies 0.0005 off the chord, inside the tolerance of 0.001; in the next check
    // it lies 0.01 off and fails.
    EXPECT_TRUE(isColinear(pts2({{0, 0}, {1, 0.0005}, {2, 0}}), 0.001));
    EXPECT_FALSE(isColinear(pts2({{0, 0}, {1, 0.01}, {2, 0}}), 0.001));
    // A hook: every point on the chord's line, but the middle runs past the end.
    EXPECT_FALSE(isColinear(pts2({{0, 0}, {3, 0}, {2, 0}}), 0.001));
    // With equal ends the chord has no length, so there is no line to measure against and the
    // answer is false.
    EXPECT_FALSE(isColinear(pts2({{1, 1}, {2, 2}, {1, 1}}), 0.001)) << "closed";
    EXPECT_FALSE(isColinear(pts2({{1, 1}}), 0.001));
    // Two distinct points have no inner point that could fail, so they count as colinear, while
    // the single point above does not.
    EXPECT_TRUE(isColinear(pts2({{1, 1}, {5, 1}}), 0.001));
}

TEST(StrokeGeometry, AreaIsSignedByTurningDirection)
{
    // A unit square walked counter-clockwise from the origin. Reversing the same four points flips
    // only the sign of the area, which lets callers read the turning direction from it.
    const auto ccw = pts2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    auto cw = ccw;
    std::reverse(cw.begin(), cw.end());
    EXPECT_DOUBLE_EQ(strokeArea(ccw), 1.0);
    EXPECT_DOUBLE_EQ(strokeArea(cw), -1.0);
    // Fewer than three points enclose nothing, and the result must be exactly zero rather than
    // merely small.
    EXPECT_EQ(strokeArea(pts2({{0, 0}, {1, 0}})), 0.0);
}

TEST(StrokeGeometry, NearestAndFarthestVerticesBreakTiesOppositeWays)
{
    const auto s = pts2({{-1, 0}, {1, 0}, {0, 5}});
    // Vertices 0 and 1 are both at distance 1 from the origin. The nearest search keeps the first
    // of equals, so the answer is 0.
    EXPECT_EQ(closestVertex(Point2(0, 0), s), 0);
    // Both ends are 2.5 away. The farthest search lets a later equal replace the earlier one, so
    // the answer is 1.
    EXPECT_EQ(remotestVertex(Point2(0, 2.5), pts2({{0, 0}, {0, 5}})), 1);
    kr::vector<Point> empty;
    // An empty stroke gives -1, so the result has to be checked before it is used as an index.
    EXPECT_EQ(remotestVertex(Point(0, 0, 0), empty), -1);
    // A point exactly on an inner vertex is that vertex, not a segment end.
    bool on = true;
    Point2 foot;
    // The outputs start at values that differ from the first expected results, so the checks show
    // that the call wrote them.
    double d2 = 1, t = 1;
    EXPECT_EQ(closestPointOnStroke(Point2(1, 0), pts2({{0, 0}, {1, 0}, {2, 0}}), on, foot, d2, t), 1);
    EXPECT_FALSE(on);
    EXPECT_EQ(t, 0.0);
    // The foot falls halfway along segment 0, at (0.5, 0). The return value is then the segment's
    // start index, and t is the fraction within that segment, not along the whole stroke.
    EXPECT_EQ(closestPointOnStroke(Point2(0.5, 1), pts2({{0, 0}, {1, 0}, {2, 0}}), on, foot, d2, t), 0);
    EXPECT_TRUE(on);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(d2, 1.0);
}

TEST(StrokeGeometry, QuasiParamSampleKeepsEveryAnchor)
{
    kr::set<double> a;
    a.insert(0.0);
    a.insert(1.0);
    a.insert(10.0);
    kr::vector<double> out;
    // Twelve samples make eleven steps. An even step would be 10/11, about 0.91, so the gap from 0
    // to 1 gets one step and the gap from 1 to 10 gets the other ten, each 0.9 long.
    ASSERT_TRUE(quasiParamSample(a, 12, out));
    ASSERT_EQ(out.size(), 12);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0) << "one step between 0 and 1";
    EXPECT_EQ(out[11], 10.0);
    kr::set<int> ai;
    ai.insert(0);
    ai.insert(3);
    kr::vector<int> oi;
    // For integers the samples must be distinct, and 0 to 3 holds four of them. The call reports
    // the shortfall with false but still fills the output with the values it has.
    EXPECT_FALSE(quasiParamSample(ai, 10, oi)) << "only 4 integers to choose from";
    EXPECT_EQ(oi.size(), 4);
}

// A straight curve along x at unit speed over the parameter range [2, 4]. The position's x equals
// the parameter, so expected values can be read off directly, and a range that does not start at 0
// exposes code that assumes it does.
struct SketchLineCurve : ICurve {
    void paramRange(double& a, double& b) const override
    {
        a = 2;
        b = 4;
    }
    Point evalPosition(double t) override { return Point(t, 0, 0); }
    krLinear::Vector evalDirection(double) override { return krLinear::Vector(1, 0, 0); }
    void eval(double t, Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const override
    {
        p = Point(t, 0, 0);
        d1 = krLinear::Vector(1, 0, 0);
        d2 = krLinear::Vector(0, 0, 0);
    }
    // The projection is the point's x and is not clamped, so it can lie outside [2, 4].
    double project(const Point& q) const override { return q[0]; }
    bool isPeriodic() const override { return false; }
    // The flag is ignored: this curve stays open whatever it is told.
    void setPeriodic(bool) override {}
};

TEST(StrokeGeometry, TessCurveOfOnePointIsTheStart)
{
    kr::Reference<SketchLineCurve> c(new SketchLineCurve());
    kr::vector<Point> out;
    // A single sample leaves no step to divide the range by, so this count needs its own answer,
    // the point at parameter 2.
    tessCurve(c.get(), 1, out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], Point(2, 0, 0));
    tessCurve(c.get(), 3, out);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[1], Point(3, 0, 0));
    // The output still holds three points from the call before, so an empty result shows that a
    // count of zero clears it.
    tessCurve(c.get(), 0, out);
    EXPECT_TRUE(out.empty());
}

TEST(StrokeGeometry, BezierThroughPointsAtChordParameters)
{
    const Point p[4] = {Point(0, 0, 0), Point(1, 1, 0), Point(2, 1, 0), Point(3, 0, 0)};
    Point c[4];
    // A null parameter array leaves the fit to choose the parameters from the points themselves.
    // The first control point must be the first input point exactly, the last one only to within
    // rounding.
    ASSERT_TRUE(fitCubicBezier(p, nullptr, c));
    EXPECT_EQ(c[0], p[0]);
    EXPECT_NEAR(c[3][0], 3.0, 1e-12);
    const Point same[3] = {Point(1, 1, 1), Point(1, 1, 1), Point(1, 1, 1)};
    Point q[3];
    // Three coincident points have a total chord length of zero, from which no parameters can be
    // formed, so the fit must report failure.
    EXPECT_FALSE(fitQuadraticBezier(same, nullptr, q));
}

TEST(StrokeGeometry, ChordErrorsAndDeviationPoints)
{
    // Both ends of this S lie on the x axis up to rounding, so a point's chord error is simply its
    // y. The first bump peaks at about 1.90 at indices 2 and 3, the second at about -2.85 at
    // indices 7 and 8.
    kr::vector<Point> s;
    for (int i = 0; i <= 10; ++i)
        s.append(Point(i, std::sin(i * 0.6283185307179586) * (i > 5 ? 3 : 2), 0)); // an S, deeper second bump
    int id = -1;
    // The range is half open, so passing the size includes the last point. The result is the
    // squared distance, about 8.14 here.
    const double e = maxChordError2(s, 0, s.size(), id);
    // Indices 7 and 8 are equally deep by symmetry and rounding decides between them, so either is
    // accepted.
    EXPECT_TRUE(id == 7 || id == 8);
    EXPECT_NEAR(e, s[id][1] * s[id][1], 1e-12);
    // The range 4 to 5 holds one point only: the error is zero and the index falls back to the
    // start of the range.
    EXPECT_EQ(maxChordError2(s, 4, 5, id), 0.0);
    EXPECT_EQ(id, 4);
    int a = -1, b = -1;
    // The two indices come back in stroke order, not by size: the smaller bump is first here
    // although the second one is deeper.
    ASSERT_TRUE(minMaxChordErrorIDs(s, 0, s.size(), a, b)) << "an S has two extremes";
    EXPECT_TRUE(a == 2 || a == 3) << a;
    EXPECT_TRUE(b == 7 || b == 8) << b;
    // A single bump has no opposite extreme before its largest one.
    kr::vector<Point> bump;
    for (int i = 0; i <= 10; ++i)
        bump.append(Point(i, std::sin(i * 0.3141592653589793), 0));
    EXPECT_FALSE(minMaxChordErrorIDs(bump, 0, bump.size(), a, b));
    // Even when the call returns false, the first index is set to the largest deviation, here the
    // peak of the half sine at index 5.
    EXPECT_EQ(a, 5);

    // Stroke points 1 and 3 lie 0.5 off a straight curve between the
    // constraint points 0, 2 and 4; only the one beyond 0.4 counts per gap.
    kr::vector<Point> curve;
    for (int i = 0; i <= 40; ++i)
        curve.append(Point(i * 0.1, 0, 0));
    kr::vector<Point> stroke;
    stroke.append(Point(0, 0, 0));
    stroke.append(Point(1, 0.5, 0));
    stroke.append(Point(2, 0, 0));
    // At 0.3 this point stays under the limit of 0.4, so the gap between constraint points 2 and 4
    // adds nothing. Point 1, at 0.5, is the one reported for the gap between 0 and 2.
    stroke.append(Point(3, 0.3, 0));
    stroke.append(Point(4, 0, 0));
    kr::vector<int> ids;
    ids.append(0);
    ids.append(2);
    ids.append(4);
    kr::vector<int> out;
    // A leftover entry, to show that the function replaces the output instead of appending to it.
    out.append(99);
    computeStrokeDeviationPnts(curve, stroke, ids, 0.4, out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], 1);

    kr::vector<int> seq;
    // Curve vertices are 0.1 apart, so the stroke point at x = 2 matches curve index 20 and the
    // one at x = 4 matches index 40.
    EXPECT_TRUE(sequenceClosestVertices(stroke, curve, seq));
    EXPECT_EQ(seq[2], 20);
    EXPECT_EQ(seq[4], 40);
}

TEST(StrokeGeometry, SplineTessellationTreatsRepeatedKnotsOnce)
{
    krNUX::nuxCompactSpline line;
    ASSERT_TRUE(BSplineFitter::createBsLine(Point2(0, 0), Point2(4, 0), line, 1.0));
    kr::vector<Point2> out;
    // Five samples of the line are 1 apart, so the middle one sits at x = 2.
    tesselateSpline(line, 5, out);
    ASSERT_EQ(out.size(), 5);
    EXPECT_NEAR(out[2][0], 2.0, 1e-12);
    krNUX::nuxCompactSpline circle;
    ASSERT_TRUE(BSplineFitter::createBsCircle(Point2(0, 0), 1.0, false, circle, nullptr));
    kr::vector<Point> pts;
    tesselateSpline(circle, 40, pts);
    EXPECT_GE(pts.size(), 39) << "knots of multiplicity 2 are single anchors";
    // Every sample must lie on the unit circle itself, so points interpolated along chords between
    // samples would fail here.
    for (const Point& p : pts)
        EXPECT_NEAR((p - Point(0, 0, 0)).length(), 1.0, 1e-9);
}

// ---- polylines ----

TEST(ParamPolylines, ClosedSquareParametersAndEvaluation)
{
    // For a closed polyline the segment from the last vertex back to the first counts towards the
    // length. The total is 4, not 3, and vertex i is at parameter i / 4.
    ParamPolyline2D sq(pts2({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), true);
    EXPECT_DOUBLE_EQ(sq.totalLength(), 4.0);
    const double want[4] = {0, 0.25, 0.5, 0.75};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(sq.getParam(i), want[i]);
    Point2 p;
    // Vertex 3 is at 0.75 and the loop closes at 1, so 0.875 is halfway down the closing segment
    // from (0, 1) to (0, 0).
    EXPECT_TRUE(sq.getPoint(0.875, p));
    EXPECT_NEAR(p[0], 0.0, 1e-15);
    EXPECT_NEAR(p[1], 0.5, 1e-15);
    Point2 a, b;
    // Parameters of a closed polyline wrap by whole turns. 1.25 and 0.25 are exact in binary, so
    // the two points can be compared without a tolerance.
    sq.getPoint(1.25, a);
    sq.getPoint(0.25, b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(sq.closestID(0.95), 0) << "the closing segment ends at vertex 0";
    EXPECT_NEAR(sq.project(Point2(-0.2, 0.5)), 0.875, 1e-15);
    kr::vector<Point2> sub;
    // A start greater than the end means the range runs through the seam. The result is (0, 0.4)
    // on the closing segment, then vertex 0, then (0.4, 0) on the first segment.
    sq.subCurve(0.9, 0.1, sub);
    ASSERT_EQ(sub.size(), 3);
    EXPECT_EQ(sub[1], Point2(0, 0)) << "through vertex 0";
}

TEST(ParamPolylines, OpenEvaluationOutsideAndTies)
{
    // The total length is 3, so the vertices are at parameters 0, 1/3 and 1.
    ParamPolyline2D pl(pts2({{0, 0}, {1, 0}, {3, 0}}), false);
    Point2 p;
    int seg = -1;
    // Outside an open polyline the call returns false but still writes the nearer end point, so a
    // caller that ignores the result gets a clamped position.
    EXPECT_FALSE(pl.getPoint(-0.1, p, seg));
    EXPECT_EQ(p, Point2(0, 0));
    EXPECT_EQ(seg, 0);
    EXPECT_FALSE(pl.getPoint(1.1, p, seg));
    EXPECT_EQ(p, Point2(3, 0));
    // Past the end the segment index is the number of points, 3, and not the last segment's index,
    // 1. It must not be used to index the points.
    EXPECT_EQ(seg, 3);
    // 1/6 is midway between vertex 0 at parameter 0 and vertex 1 at 1/3.
    EXPECT_EQ(pl.closestID(1.0 / 6.0), 1) << "a tie goes to the later vertex";
    // This projection extends the end segments instead of clamping: x = -1.5 over a length of 3
    // gives -0.5, and x = 4.5 gives 1.5.
    EXPECT_NEAR(pl.projectExt(Point2(-1.5, 2)), -0.5, 1e-15);
    EXPECT_NEAR(pl.projectExt(Point2(4.5, -1)), 1.5, 1e-15);
    // With zero total length there is nothing to divide by. The last parameter is still 1 and the
    // inner one 0, so the range stays [0, 1].
    ParamPolyline2D same(pts2({{2, 2}, {2, 2}, {2, 2}}), false);
    EXPECT_EQ(same.getParam(1), 0.0);
    EXPECT_EQ(same.getParam(2), 1.0);
}

TEST(ParamPolylines, QuasilizeResamplesOnlyWhenTheCountChanges)
{
    // The spacing grows with i, so these points are far from evenly spread and resampling has to
    // move them.
    kr::vector<Point2> pts;
    for (int i = 0; i < 30; ++i)
        pts.append(Point2(i * i * 0.1, std::sin(i * 0.3)));
    ParamPolyline2D pl(pts, false);
    pl.quasilize(64);
    ASSERT_EQ(pl.getPnts().size(), 64);
    EXPECT_TRUE(pl.quasilized());
    EXPECT_EQ(pl.getPnts()[0], pts[0]);
    EXPECT_NEAR((pl.getPnts()[63] - pts[29]).length(), 0.0, 1e-9);
    // The points are kept so that the second call with the same count can be compared exactly.
    // Resampling a resampled curve again would drift away from the drawn one.
    const kr::vector<Point2> once = pl.getPnts();
    pl.quasilize(64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(pl.getPnts()[i], once[i]) << "no-op";
    pl.quasilize(65);
    EXPECT_EQ(pl.getPnts().size(), 65);
    kr::vector<Point2> out;
    // One sample cannot cover both ends, so the output is empty. A count of 0, below, instead
    // yields the current 65 points.
    pl.quasi(out, 1);
    EXPECT_TRUE(out.empty());
    pl.quasi(out, 0);
    EXPECT_EQ(out.size(), 65);
}

// Resampling walks the segments once instead of bisecting for each sample;
// every sample must still be the point getPoint gives at its parameter, to
// the bit, with repeated points (zero-length segments), a closed polyline
// and more samples than points.
TEST(ParamPolylines, ResampledPointsAreThePointsAtTheirParameters)
{
    kr::vector<Point2> pts;
    for (int i = 0; i < 60; ++i) {
        pts.append(Point2(std::cos(0.11 * i) * (10 + i), std::sin(0.13 * i) * 7));
        // This repeats seven of the sixty points, giving 67 in all, so of the counts below 7 and
        // 64 thin the polyline out and 200 exceeds it.
        if (i % 9 == 4)
            pts.append(pts[pts.size() - 1]);
    }
    for (const bool closed : {false, true})
        for (const int n : {7, 64, 200}) {
            const ParamPolyline2D pl(pts, closed);
            kr::vector<Point2> out;
            pl.quasi(out, n);
            ASSERT_EQ(out.size(), n);
            // A closed curve leaves out the sample at 1, which would repeat the start, so n
            // samples make n steps. An open curve includes both ends and has n - 1 steps.
            const double step = closed ? 1.0 / n : 1.0 / (n - 1);
            double x = step;
            // The parameter is a running sum rather than k * step: the two round differently, and
            // the comparisons below are exact.
            for (int k = 1; k < n; ++k, x += step) {
                Point2 p;
                // The result is ignored on purpose. Rounding can carry the last parameter of an
                // open curve slightly past 1, where getPoint returns false yet still gives the end
                // point.
                pl.getPoint(x, p);
                EXPECT_EQ(out[k][0], p[0]) << closed << " " << n << " " << k;
                EXPECT_EQ(out[k][1], p[1]) << closed << " " << n << " " << k;
            }
        }
}

// A stroke handed a measured curve keeps its parameters instead of measuring
// again: they must be the numbers setStroke3D would give, to the bit, with
// the curve not marked resampled; a closed curve is measured afresh as open.
// An open curve's total length is the stroke-length sum of its points.
TEST(ParamPolylines, AdoptedCurvesHaveTheParametersOfTheirPoints)
{
    kr::vector<Point> pts;
    for (int i = 0; i < 45; ++i)
        pts.append(Point(std::cos(0.17 * i) * (3 + i), std::sin(0.09 * i) * 5, 0.01 * i * i));
    struct Case {
        const char* name;
        bool closed;
        int resample; // 0: as drawn
    };
    const Case cases[] = {{"open", false, 0}, {"open, resampled", false, 60}, {"closed", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamPolyline curve(pts, c.closed);
        if (c.resample > 0)
            curve.quasilize(c.resample);
        // The points are copied before the curve is handed over, because setCurve3D empties it.
        const kr::vector<Point> points = curve.getPnts();
        Stroke measured, adopted;
        measured.setStroke3D(points);
        adopted.setCurve3D(curve);
        EXPECT_TRUE(curve.empty());
        const ParamPolyline& a = adopted.getCurve3D();
        const ParamPolyline& m = measured.getCurve3D();
        ASSERT_EQ(a.getPnts().size(), points.size());
        // The adopted curve drops both the resampled mark and the closed state. For the closed
        // case its length therefore excludes the closing segment, and its parameters differ from
        // those the curve had before.
        EXPECT_FALSE(a.quasilized());
        EXPECT_FALSE(a.getPeriodic());
        EXPECT_EQ(a.totalLength(), m.totalLength());
        // Equality is exact, so both sums have to add the same segment lengths in the same order.
        EXPECT_EQ(a.totalLength(), strokeLength(points, 0, points.size()));
        for (int i = 0; i < points.size(); ++i) {
            EXPECT_EQ(a.getPnts()[i], points[i]) << i;
            EXPECT_EQ(a.getParam(i), m.getParam(i)) << i;
        }
    }
    kr::vector<Point2> raw;
    for (const Point& p : pts)
        raw.append(Point2(p[0], p[1]));
    ParamPolyline2D curve2(raw, false);
    curve2.quasilize(50);
    Stroke s;
    // The raw curve is resampled before it is handed over. Since the flag is set, the 2D curve is
    // checked below to have the same 50 points and parameters as the raw one.
    s.setRawCurve(curve2, true);
    // The reference is a polyline measured from scratch from the stroke's own raw points.
    const ParamPolyline2D fresh(s.getRawStroke(), false);
    EXPECT_FALSE(s.getRawCurve2D().quasilized());
    ASSERT_EQ(s.getStroke2D().size(), 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(s.getRawCurve2D().getParam(i), fresh.getParam(i)) << i;
        EXPECT_EQ(s.getCurve2D().getParam(i), fresh.getParam(i)) << i;
    }
}

TEST(ParamPolylines, ProjectInARangeOfA3DPolyline)
{
    kr::vector<Point> v;
    for (int i = 0; i <= 10; ++i)
        v.append(Point(i, 0, 0));
    ParamPolyline pl(v, false);
    Point foot;
    // The free projection would be at 0.8, outside the range, so the result is clamped to the
    // range end 0.5 with its foot at x = 5. The last check lands inside the range and is left as
    // it is.
    EXPECT_NEAR(pl.project(Point(8, 1, 0), 0.1, 0.5, foot), 0.5, 1e-12);
    EXPECT_NEAR(foot[0], 5.0, 1e-12);
    EXPECT_NEAR(pl.project(Point(3.3, 1, 0), 0.1, 0.5, foot), 0.33, 1e-12);
}

TEST(ParamPolylines, ARangeThroughVertexZeroOfALoopTakesItsClosingSegment)
{
    // The unit square as a loop: vertex i at parameter i / 4.
    ParamPolyline sq(kr::vector<Point>{Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0)}, true);
    // Each case holds the range, the query point, and the expected parameter and foot. If a is
    // greater than b, the range runs up to 1 and on from 0. For example, 0.8 to 0.3 includes the
    // foot (1, 0.1): it is 1.1 along a perimeter of 4, so its parameter is 0.275.
    const struct {
        double a, b;
        Point q;
        double t;
        Point foot;
    } cases[] = {
        {0.5, 0.0, Point(-0.2, 0.5, 0), 0.875, Point(0, 0.5, 0)},
        {0.5, 1.0, Point(-0.2, 0.5, 0), 0.875, Point(0, 0.5, 0)},
        {0.5, 0.0, Point(0.5, 1.3, 0), 0.625, Point(0.5, 1, 0)},
        {0.6, 0.1, Point(0.2, -0.3, 0), 0.05, Point(0.2, 0, 0)},
        {0.8, 1.0, Point(-0.2, 0.5, 0), 0.875, Point(0, 0.5, 0)},
        {0.8, 0.9, Point(-0.2, 0.5, 0), 0.875, Point(0, 0.5, 0)},
        {0.8, 0.3, Point(1.2, 0.1, 0), 0.275, Point(1, 0.1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b << " from " << c.q[0] << ", " << c.q[1]);
        Point foot;
        EXPECT_NEAR(sq.project(c.q, c.a, c.b, foot), c.t, 1e-12);
        EXPECT_NEAR((foot - c.foot).length(), 0.0, 1e-12);
    }
}

// ---- strokes and the sketch context ----

struct SketchInference : IPointInference {
    // An inference that is nothing but a fixed point, enough to follow it through tables, trims
    // and saved states.
    explicit SketchInference(Point p) : m_p(p) {}
    Point getPoint() override { return m_p; }
    Point m_p;
};

struct SketchInferenceState : IPointInferenceState {
    Point m_p;
};

// Saves and restores point inferences by copying their point into a new object each way. Curves
// and view projectors are not supported and give null.
struct SketchStateHelper : IStateHelper {
    IPointInferenceState* saveIPointInference(const IPointInference* inf) const override
    {
        // The cast yields null for a null pointer as well as for another inference type, so both
        // are answered with a null state.
        auto* t = dynamic_cast<const SketchInference*>(inf);
        if (!t)
            return nullptr;
        auto* s = new SketchInferenceState();
        s->m_p = t->m_p;
        return s;
    }
    IPointInference* restoreIPointInference(const IPointInferenceState* st) const override
    {
        auto* s = dynamic_cast<const SketchInferenceState*>(st);
        return s ? new SketchInference(s->m_p) : nullptr;
    }
    ICurveState* saveICurve(const ICurve*) const override { return nullptr; }
    ICurve* restoreICurve(const ICurveState*) const override { return nullptr; }
    IViewProjectorState* saveIViewProjector(const IViewProjector*) const override { return nullptr; }
    IViewProjector* restoreIViewProjector(const IViewProjectorState*) const override { return nullptr; }
};

// Accepts at most `limit` inferences per table.
struct SketchLimitHelper : IInferenceHelper {
    explicit SketchLimitHelper(int limit) : m_limit(limit) {}
    bool repositionInference(kr::Reference<IPointInference>& inf, const IViewProjector*,
                             const kr::Reference<Stroke>& stroke, int& index, Point& point) const override
    {
        // The inference snaps to the nearest vertex of the 3D stroke. The reported point is the
        // inference's own, so it is the vertex that moves and not the inference.
        index = closestVertex(inf->getPoint(), stroke->getStroke3D());
        point = inf->getPoint();
        return index >= 0;
    }
    bool isInferenceValid(const kr::Reference<IPointInference>&,
                          const kr::vector<kr::Reference<IPointInference>>& others) const override
    {
        // The other inferences already in the table are counted. With a limit of 1 the first one
        // sees none and is accepted, the second sees one and is refused.
        return others.size() < m_limit;
    }
    bool constrainable(const kr::Reference<IPointInference>&) const override { return true; }
    int m_limit;
};

class Strokes : public ::testing::Test {
protected:
    // The context is shared by the whole process. Freeing it after each test keeps helpers and
    // projectors set in one test from reaching the next.
    void TearDown() override { ContextManager::FreeInstance(); }

    // Builds a stroke of n points at x = 0 to n - 1 with matching 3D, raw and 2D curves. Vertex i
    // has the parameter i / (n - 1), which the inference keys in the tests rely on.
    static kr::Reference<Stroke> line3D(int n)
    {
        kr::Reference<Stroke> s(new Stroke());
        kr::vector<Point> v;
        kr::vector<Point2> v2;
        for (int i = 0; i < n; ++i) {
            v.append(Point(i, 0, 0));
            v2.append(Point2(i, 0));
        }
        s->setStroke3D(v);
        s->setRawStroke(v2, true);
        return s;
    }
    static kr::Reference<IPointInference> inf(double x) { return new SketchInference(Point(x, 0, 0)); }
};

TEST_F(Strokes, CopySharesTheInferenceTableNotThePoints)
{
    kr::Reference<Stroke> a = line3D(5);
    kr::Reference<Stroke> b(new Stroke(*a));
    InferenceMap m;
    m[0.5] = inf(2);
    // The table is changed in place, so the original sees the entry set through the copy.
    // Replacing the points, further down, affects only the copy.
    b->setInferences(m);
    EXPECT_EQ(a->getInferenceInfo()->numInferences(), 1);
    EXPECT_EQ(a->getInferenceInfo().get(), b->getInferenceInfo().get());
    kr::vector<Point> other;
    other.append(Point(9, 9, 9));
    b->setStroke3D(other);
    EXPECT_EQ(a->getStroke3D().size(), 5);
}

TEST_F(Strokes, TrimKeepsARangeAndReKeysInferences)
{
    kr::Reference<Stroke> s = line3D(11); // parameters i / 10
    s->setPeriodic(Periodic);
    InferenceMap m;
    m[0.0] = inf(0);   // far before: dropped
    m[0.15] = inf(1);  // in the cut gap before the first kept point: 0
    m[0.2] = inf(2);   // at the first kept point: 0 (replaces the one before)
    m[0.5] = inf(5);   // inside: 0.5
    m[0.8] = inf(8);   // at the last kept point: 1
    m[0.85] = inf(9);  // between the last kept and the next: 1 (replaces)
    m[1.0] = inf(10);  // far after: dropped
    s->setInferences(m);
    const kr::vector<Point2> rawBefore = s->getRawStroke();

    // A trim to the full range must return before it touches anything. Otherwise the stroke would
    // lose its periodic state and its keys would be recomputed.
    s->trim(0, 11);
    EXPECT_EQ(s->getPeriodic(), Periodic) << "the whole range changes nothing";
    EXPECT_EQ(s->getInferenceInfo()->numInferences(), 7);

    // The range is half open and keeps points 2 to 8, at the old parameters 0.2 to 0.8. An inner
    // key t becomes (t - 0.2) / 0.6, so 0.5 stays 0.5.
    s->trim(2, 9);
    EXPECT_EQ(s->getPeriodic(), NonPeriodic);
    EXPECT_EQ(s->getStroke3D().size(), 7);
    EXPECT_EQ(s->getStroke2D().size(), 7);
    EXPECT_EQ(s->getRawStroke().size(), rawBefore.size()) << "a 3D stroke keeps its raw curve";
    const InferenceMap& got = s->getInferenceInfo()->getInferences();
    ASSERT_EQ(got.size(), 3);
    auto it = got.begin();
    EXPECT_EQ(it->first, 0.0);
    // Keys 0.15 and 0.2 both map to 0. They are taken in ascending order, so the later one, at x =
    // 2, wins; likewise 0.85 beats 0.8 at the other end.
    EXPECT_EQ(it->second->getPoint()[0], 2.0);
    ++it;
    EXPECT_NEAR(it->first, 0.5, 1e-12);
    ++it;
    EXPECT_EQ(it->first, 1.0);
    EXPECT_EQ(it->second->getPoint()[0], 9.0);

    kr::Reference<Stroke> flat(new Stroke());
    flat->setRawStroke(pts2({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), true);
    // Points 1 and 2 remain.
    flat->trim(1, 3);
    EXPECT_EQ(flat->getRawStroke().size(), 2) << "without a 3D curve the raw curve is cut too";
}

TEST_F(Strokes, ReverseTwiceRestoresEveryKey)
{
    kr::Reference<Stroke> s = line3D(4);
    InferenceMap m;
    // Reversing maps a key t to 1 - t, here 0.25 to 0.75 and 1 to 0. These values are exact in
    // binary, so the lookups by key work and a second reversal brings back the same keys.
    m[0.25] = inf(1);
    m[1.0] = inf(3);
    s->setInferences(m);
    s->reverseStroke();
    EXPECT_TRUE(s->getInferenceInfo()->getInferences().contains(0.75));
    EXPECT_EQ(s->getStroke3D()[0], Point(3, 0, 0));
    s->reverseStroke();
    EXPECT_TRUE(s->getInferenceInfo()->getInferences().contains(0.25));
    EXPECT_TRUE(s->getInferenceInfo()->getInferences().contains(1.0));
}

TEST_F(Strokes, SavedStateRoundTripsThroughTheStateHelper)
{
    kr::Reference<Stroke> s = line3D(3);
    InferenceMap m;
    m[0.5] = inf(1);
    s->setInferences(m);
    Stroke::StrokeState none;
    EXPECT_EQ(none.m_periodic, AutoPeriodic);
    s->getState(none);
    // An inference that cannot be saved keeps its key with a null state, so whoever reads the
    // saved table has to expect null entries.
    ASSERT_EQ(none.m_inferenceStates.size(), 1);
    EXPECT_TRUE(none.m_inferenceStates.begin()->second.isNull()) << "no helper: null states";

    ContextManager::instance().setStateHelper(new SketchStateHelper());
    Stroke::StrokeState st;
    s->getState(st);
    // The stroke is emptied first, so whatever it holds after the restore must come from the saved
    // state.
    s->clear();
    EXPECT_TRUE(s->restoreState(st));
    EXPECT_EQ(s->getStroke3D().size(), 3);
    ASSERT_EQ(s->getInferenceInfo()->numInferences(), 1);
    EXPECT_EQ(s->getInferenceInfo()->getInferences().begin()->second->getPoint(), Point(1, 0, 0));
}

TEST_F(Strokes, InferenceHelperJudgesAndRepositions)
{
    ContextManager::instance().setInferenceHelper(new SketchLimitHelper(1));
    kr::Reference<Stroke> s = line3D(5);
    s->getInferenceInfo()->addInference(0.1, inf(0.4));
    s->getInferenceInfo()->addInference(0.2, inf(3.2));
    EXPECT_EQ(s->getInferenceInfo()->numInferences(), 1) << "the helper refused the second";
    // The inference at x = 0.4 pulls vertex 0 onto itself.
    EXPECT_TRUE(s->repositionInferenceInfo());
    // Vertex 0 is the nearest to x = 0.4 and moves there. The inference's key changes from 0.1 to
    // that vertex's parameter, 0.
    EXPECT_EQ(s->getStroke3D()[0], Point(0.4, 0, 0));
    EXPECT_TRUE(s->getInferenceInfo()->getInferences().contains(0.0));

    // In a raw stroke the inferences are keyed by point index and not by parameter, as the calls
    // below show.
    kr::Reference<RawStrokeInfo> raw(new RawStrokeInfo());
    for (int i = 0; i < 6; ++i)
        raw->getRawStroke().append(Point2(i, 0));
    // The limit of one inference per table would refuse the second and third additions, so the
    // helper is removed first.
    ContextManager::instance().setInferenceHelper(nullptr);
    raw->getInferenceInfo()->addInference(1, inf(1));
    raw->getInferenceInfo()->addInference(3, inf(3));
    raw->getInferenceInfo()->addInference(5, inf(5));
    // The range is half open and takes raw points 1 to 4. The inference at index 1 becomes
    // parameter 0, the one at index 3 belongs to the sub-stroke's vertex 2, and the one at index 5
    // falls outside.
    kr::Reference<SubStroke> sub(new SubStroke(raw, 1, 5));
    EXPECT_EQ(sub->getRawStroke().size(), 4);
    const InferenceMap& got = sub->getInferenceInfo()->getInferences();
    ASSERT_EQ(got.size(), 2) << "indices 1 .. 4 only";
    EXPECT_TRUE(got.contains(0.0));
    EXPECT_TRUE(got.contains(sub->getRawCurve2D().getParam(2)));
}

TEST_F(Strokes, ContextStartsFromDefaultsAfterFree)
{
    ContextManager& c = ContextManager::instance();
    // Everything set here differs from the defaults, so the checks after the free can tell a new
    // context from a kept one.
    c.setSausageSize(20);
    c.setTrimLengths(20, 50);
    double a = 0, b = 0;
    c.getTrimLengths(a, b);
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 50);
    const krLinear::ParamPlane plane(Point(0, 0, 5), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0), false);
    c.setActivePlane(&plane);
    krLinear::ParamPlane got;
    EXPECT_TRUE(c.getActivePlane(got));
    // A null plane clears the active plane, and the getter then returns false.
    c.setActivePlane(nullptr);
    EXPECT_FALSE(c.getActivePlane(got));
    c.setViewProjector(new ViewProjector());
    ContextManager::FreeInstance();
    // The instance is fetched again because the earlier reference belongs to the context that was
    // just freed.
    ContextManager& d = ContextManager::instance();
    EXPECT_EQ(d.getSausageSize(), 150.0);
    d.getTrimLengths(a, b);
    EXPECT_EQ(a, 300.0);
    EXPECT_EQ(b, 300.0);
    EXPECT_EQ(d.getViewProjector(), nullptr);
    EXPECT_EQ(d.getGroundPlane().origin, Point(0, 0, 0));
    EXPECT_FALSE(d.getActivePlane(got));
}

// ---- adapters ----

TEST(CurveAdapters, SplineCurveDerivativeIsNotNormalised)
{
    krNUX::nuxCompactSpline line;
    ASSERT_TRUE(BSplineFitter::createBsLine(Point2(0, 0), Point2(3, 0), line, 1.0));
    kr::Reference<NUXSplineCurve> c(new NUXSplineCurve(line));
    double t0 = -1, t1 = -1;
    c->paramRange(t0, t1);
    EXPECT_EQ(t0, 0.0);
    EXPECT_EQ(t1, 1.0);
    // The line covers a length of 3 over a parameter range of 1, so the derivative has length 3.
    // Callers that need a unit direction have to normalise it themselves.
    EXPECT_NEAR(c->evalDirection(0.3).length(), 3.0, 1e-12);
    EXPECT_NEAR(c->project(Point(2.25, 1, 0)), 0.75, 1e-9);
    EXPECT_FALSE(c->isPeriodic());

    krNUX::nuxCompactSpline circle;
    ASSERT_TRUE(BSplineFitter::createBsCircle(Point2(0, 0), 1.0, false, circle, nullptr));
    kr::Reference<NUXSplineCurve> cc(new NUXSplineCurve(circle));
    // Nothing was set here: the adapter finds out from the spline itself that the circle is
    // closed.
    EXPECT_TRUE(cc->isPeriodic());
    NUXSplineCurve::NUXSplineCurveState st;
    cc->getState(st);
    cc->setPeriodic(false);
    EXPECT_FALSE(cc->isPeriodic());
    // The periodic flag is part of the saved state, so restoring undoes the change made after
    // saving.
    EXPECT_TRUE(cc->restoreState(st));
    EXPECT_TRUE(cc->isPeriodic());
}

TEST(CurveAdapters, ViewProjectorMapsAndSkipsPointsAtZeroWeight)
{
    kr::Reference<ViewProjector> vp(new ViewProjector());
    Point2 s;
    ASSERT_TRUE(vp->modelToScreen(Point(0.25, -0.5, 3), s));
    // Looking along +z with y up, screen x runs along model -x.
    EXPECT_NEAR(s[0], -0.25, 1e-12);
    EXPECT_NEAR(s[1], -0.5, 1e-12);

    // A perspective camera at the origin: a point in the eye plane has w = 0.
    krGeom::Camera persp;
    vp->setCamera(persp);
    kr::vector<Point> pts;
    pts.append(Point(0, 0, -5));
    pts.append(Point(1, 0, 0));
    pts.append(Point(1, 1, -2));
    kr::vector<Point2> out;
    // A leftover entry, which must be gone after the call.
    out.append(Point2(7, 7));
    // One point that cannot be mapped makes the result false, but the other two are still written.
    // The output is then shorter than the input, and its indices no longer match those of the
    // model points.
    EXPECT_FALSE(vp->modelToScreenPnts(pts, out));
    EXPECT_EQ(out.size(), 2);
    // The single-point call leaves its output alone on failure, so the caller's old value
    // survives.
    Point2 untouched(9, 9);
    EXPECT_FALSE(vp->modelToScreen(Point(1, 0, 0), untouched));
    EXPECT_EQ(untouched, Point2(9, 9));

    ViewProjector::ViewProjectorState st;
    vp->getState(st);
    // The default camera goes in between saving and restoring, so the perspective one can only
    // return through the state.
    vp->setCamera(ViewProjector().getCamera());
    EXPECT_TRUE(vp->restoreState(st));
    EXPECT_TRUE(vp->getCamera().equivalent(persp));
}

TEST_F(Strokes, HostViewInstallsItsProjectorForStrokes)
{
    SketchHost::HostSketchView view;
    // Creating the view does not touch the context; only activating it installs the projector.
    EXPECT_EQ(ContextManager::instance().getViewProjector(), nullptr);
    view.activate();
    ASSERT_EQ(ContextManager::instance().getViewProjector(), view.projector());
    kr::Reference<Stroke> s = line3D(3);
    s->viewProjection(ContextManager::instance().getViewProjector(), true);
    ASSERT_EQ(s->getStroke2D().size(), 3);
    // The last point, at model x = 2, lands at screen x = -2 because the default view mirrors x.
    EXPECT_NEAR(s->getStroke2D()[2][0], -2.0, 1e-12);
    EXPECT_EQ(s->getRawStroke().size(), 3);
    // The view is destroyed when the test body ends, before the context is freed, so the context
    // has to let go of the view's projector here.
    view.deactivate();
    EXPECT_EQ(ContextManager::instance().getViewProjector(), nullptr);
}

// ---- curve sampling ----

// A polyline-like curve: straight from (0, 0) to (1, 0), then a tight
// quarter turn of radius 0.05, over the parameter [0, 2].
struct SketchBentCurve : ICurve {
    void paramRange(double& a, double& b) const override
    {
        a = 0;
        b = 2;
    }
    Point evalPosition(double t) override
    {
        Point p;
        krLinear::Vector d1, d2;
        eval(t, p, d1, d2);
        return p;
    }
    krLinear::Vector evalDirection(double t) override
    {
        Point p;
        krLinear::Vector d1, d2;
        eval(t, p, d1, d2);
        return d1;
    }
    void eval(double t, Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const override
    {
        // The two pieces meet at (1, 0) with the same direction, but the speed drops from 1 to
        // about 0.079 and the curvature jumps from 0 to 20. The parameter 1 itself belongs to the
        // straight piece.
        if (t <= 1.0) {
            p = Point(t, 0, 0);
            d1 = krLinear::Vector(1, 0, 0);
            d2 = krLinear::Vector(0, 0, 0);
            return;
        }
        // The angle a runs from 0 to a quarter turn as t goes from 1 to 2, about the centre (1,
        // 0.05). w is its rate of change, so each derivative gains one factor w by the chain rule.
        const double a = (t - 1.0) * 1.5707963267948966, r = 0.05, w = 1.5707963267948966;
        p = Point(1 + r * std::sin(a), r - r * std::cos(a), 0);
        d1 = krLinear::Vector(r * w * std::cos(a), r * w * std::sin(a), 0);
        d2 = krLinear::Vector(-r * w * w * std::sin(a), r * w * w * std::cos(a), 0);
    }
    // The projection is a constant placeholder, so this curve suits sampling tests only.
    double project(const Point&) const override { return 0; }
    bool isPeriodic() const override { return m_periodic; }
    void setPeriodic(bool p) override { m_periodic = p; }
    // Only a flag: setting it does not join the ends, which stay at (0, 0) and (1.05, 0.05).
    bool m_periodic = false;
};

TEST(CurveSampling, StraightPartsSampleEvenlyBendsCrowd)
{
    kr::Reference<SketchLineCurve> line(new SketchLineCurve());
    CurveSampleUtil u;
    u.init(line.get(), nullptr);
    // Zero curvature: transformed 1, so the distribution is the distance from the start.
    EXPECT_NEAR(u.getDistribuation().begin()->second, 0.0, 1e-15);
    auto last = u.getDistribuation().end();
    --last;
    EXPECT_NEAR(last->second, 2.0, 1e-12);
    kr::vector<Point> pts;
    // The length of 2 is shared out in four equal steps of 0.5, from x = 2 to x = 4.
    u.getSamplePoints(5, pts);
    ASSERT_EQ(pts.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(pts[i][0], 2.0 + 0.5 * i, 1e-12);
    double t = 0;
    Point mid;
    // Without curvature the middle is the plain mean of the two parameters, (2.2 + 3.0) / 2 = 2.6.
    u.getMiddlePoint(2.2, 3.0, t, mid);
    EXPECT_NEAR(t, 2.6, 1e-12);

    kr::Reference<SketchBentCurve> bent(new SketchBentCurve());
    CurveSampleUtil b;
    b.init(bent.get(), nullptr);
    b.getSamplePoints(40, pts);
    // Counts the samples past the join. The bend is only about 0.079 long against 1 for the
    // straight part, so sampling by length alone would put about three of the 40 there.
    int inBend = 0;
    for (const Point& p : pts)
        inBend += p[0] > 1.0 - 1e-12 && p[1] > 1e-12;
    EXPECT_GT(inBend, 25) << "the bend is half the parameter range but takes most samples";

    bent->setPeriodic(true);
    // A new sampler is set up after the flag changes, since the one above was initialised while
    // the curve was open.
    CurveSampleUtil c;
    c.init(bent.get(), nullptr);
    c.getSamplePoints(10, pts);
    EXPECT_GT((pts.back() - pts.front()).length(), 1e-3) << "a closed curve does not repeat its start";
}

TEST(CurveSampling, SegmentChainsEvaluateTheNearestEndOutside)
{
    kr::Reference<SketchLineCurve> line(new SketchLineCurve());
    ICurveSeg a(line.get(), 0.0, 1.0, 1.0, 2.0, true);  // s in [0, 1] -> t = s + 2
    // Both segments give t = 3 at s = 1, so the chain is continuous. This one runs on to t = 5,
    // past the line's own range, which works because the line evaluates any parameter.
    ICurveSeg b(line.get(), 1.0, 2.0, 2.0, 1.0, true);  // s in [1, 2] -> t = 2 s + 1
    // The chain holds plain pointers to the two local segments, so they have to outlive the
    // sampler that uses them.
    kr::vector<ICurveSeg*> chain;
    chain.append(&a);
    chain.append(&b);
    CurveSampleUtil u;
    u.init(chain);
    EXPECT_NEAR(u.evalPosition(0.5)[0], 2.5, 1e-12);
    EXPECT_NEAR(u.evalPosition(1.5)[0], 4.0, 1e-12);
    // s = 7 is taken as the chain's end s = 2, where t = 2 * 2 + 1 = 5. In the same way s = -1
    // becomes s = 0 and gives t = 2.
    EXPECT_NEAR(u.evalPosition(7.0)[0], 5.0, 1e-12) << "beyond the last segment: its end";
    EXPECT_NEAR(u.evalPosition(-1.0)[0], 2.0, 1e-12);
    EXPECT_TRUE(b.contain(1.5));
    EXPECT_FALSE(b.contain(2.5));
}

} // namespace
