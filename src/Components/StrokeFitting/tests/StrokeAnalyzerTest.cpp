// Constraint points of a stroke: curvature, chord segmentation, inflections,
// sub-regions over an old curve, old constraint points and fairing.
#include <gtest/gtest.h>

#include <cmath>

#include "StrokeFitting/StrokeAnalyzer.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeTestUtil.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Vector;

namespace {

// Lets a test choose the constraint indices directly, so the inflection search can run without a
// solve() first.
class OpenAnalyzer : public StrokeAnalyzer {
public:
    using StrokeAnalyzer::StrokeAnalyzer;
    void setPIDs(std::initializer_list<int> ids) { m_pids = kr::vector<int>(ids); }
};

// Spaces n points evenly along x and needs n of at least 2, because it divides by n - 1. With the
// default length, 41 points lie one unit apart, so index and x agree; later tests count on that.
kr::vector<Point> analyzerLine(int n, double len = 40.0)
{
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i)
        v.append(Point(len * i / (n - 1), 0.0, 0.0));
    return v;
}

// A straight stroke with a bump of height h over its middle third.
kr::vector<Point> analyzerBump(int n, double h)
{
    kr::vector<Point> v = analyzerLine(n);
    // Replaces the middle third with half a sine wave. For 61 points the peak is at i = 30, where
    // t = 0.5 and the sine is 1, so y is exactly about h there.
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        if (t > 1.0 / 3 && t < 2.0 / 3)
            v[i] = Point(v[i][0], h * std::sin((t - 1.0 / 3) * 3 * M_PI), 0.0);
    }
    return v;
}

TEST(StrokeAnalysisGeometry, SignedMengerCurvature)
{
    const StrokeAnalyzer a(analyzerLine(3));
    const double r = 2.5;
    // The three points lie on a circle of radius 2.5, so the size of the curvature is 1 / 2.5 =
    // 0.4. Reversing their order flips the turn and with it the sign.
    const Point p0(r, 0, 0), p1(0, r, 0), p2(-r, 0, 0);
    EXPECT_NEAR(a.discreteCurvature(p0, p1, p2, 1e10), 1.0 / r, 1e-12) << "counter-clockwise about +z";
    EXPECT_NEAR(a.discreteCurvature(p2, p1, p0, 1e10), -1.0 / r, 1e-12);
    EXPECT_EQ(a.discreteCurvature(p0, p0, p1, 1e10), 0.0) << "two coincide: no bend to measure";
    EXPECT_EQ(a.discreteCurvature(p0, p0, p0, 1e10), 0.0);
    EXPECT_EQ(a.discreteCurvature(Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), 1e10), 0.0);
    EXPECT_NEAR(a.angle(Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0)), M_PI / 2, 1e-12);
    EXPECT_NEAR(a.angle(Point(0, 0, 0), Point(1, 0, 0), Point(1, -1, 0)), -M_PI / 2, 1e-12);

    kr::vector<Point> circle;
    for (int i = 0; i < 12; ++i)
        circle.append(Point(r * std::cos(0.2 * i), r * std::sin(0.2 * i), 0.0));
    const StrokeAnalyzer c(circle);
    kr::vector<double> k;
    c.strokeCurvatures(k);
    ASSERT_EQ(k.size(), 12);
    EXPECT_EQ(k[0], 0.0);
    EXPECT_EQ(k[11], 0.0);
    // Starts at 2 because index 1 is smoothed with the zero stored at the end: (0 + 0.4) / 2 =
    // 0.2, as checked after the loop.
    for (int i = 2; i < 10; ++i)
        EXPECT_NEAR(k[i], 1.0 / r, 1e-9) << i;
    EXPECT_NEAR(k[1], 0.5 / r, 1e-9) << "the mean of its neighbours";

    double lo = 0, hi = 0;
    // An empty vector has no minimum or maximum, which the return value reports.
    EXPECT_FALSE(StrokeAnalyzer::minMaxVect({}, lo, hi));
    EXPECT_TRUE(StrokeAnalyzer::minMaxVect({3, -1, 2}, lo, hi));
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, 3.0);
    // With true the absolute values are summed: 1, 1 + 2, 3 + 3. With false the signs count: 1, 1
    // - 2, -1 + 3.
    EXPECT_EQ(StrokeAnalyzer::accumulateVect({1, -2, 3}, true), (kr::vector<double>{1, 3, 6}));
    EXPECT_EQ(StrokeAnalyzer::accumulateVect({1, -2, 3}, false), (kr::vector<double>{1, -1, 2}));
}

TEST(StrokeAnalysisSegments, ChordWithinToleranceIsOneSegment)
{
    struct Case {
        double bump;
        bool whole;
        bool rest;
    };
    // tol 1: a bump of 0.9 fits, 1.1 fits within 1.125 tol, 3 does not.
    const Case cases[] = {{0.9, true, true}, {1.1, true, false}, {3.0, false, false}};
    for (const Case& c : cases) {
        const kr::vector<Point> p = analyzerBump(61, c.bump);
        const StrokeAnalyzer a(p);
        int maxId = 0;
        const int last = a.chordErrorByBisection(p, 0, 1.0, maxId);
        if (c.whole) {
            EXPECT_EQ(last, 60) << c.bump;
            // The sign of maxId carries a second answer. For the bump of 0.9 it comes back as -30,
            // for 1.1 as 30, so a caller must take the absolute value before using it as an index.
            EXPECT_EQ(maxId > 0, !c.rest) << c.bump << ": negated when the rest fits";
            // Index 30 is the peak of the bump, the point farthest from the chord.
            EXPECT_EQ(std::abs(maxId), 30) << c.bump;
        } else {
            EXPECT_LT(last, 60);
            int k = 0;
            EXPECT_LE(maxChordError2(p, 0, last + 1, k), 1.0) << "the chord found fits";
            // Reaching two points further must break the tolerance, which leaves the bisection a
            // little slack while still rejecting a chord that stops far too early.
            EXPECT_GT(maxChordError2(p, 0, last + 3, k), 1.0) << "and is about the longest";
        }
    }
    const StrokeAnalyzer s(analyzerLine(30));
    kr::vector<int> maxIds, ends;
    // A segment that fits adds no farthest point, so a straight stroke leaves maxIds empty and
    // yields just its last index as an end.
    s.segmentationByChordError(analyzerLine(30), 0.01, maxIds, ends);
    EXPECT_TRUE(maxIds.empty());
    EXPECT_EQ(ends, (kr::vector<int>{29}));
    s.segmentationByChordError(analyzerBump(61, 3.0), 1.0, maxIds, ends);
    EXPECT_GE(ends.size(), 2);
    EXPECT_EQ(ends[ends.size() - 1], 60);
}

TEST(StrokeAnalysisInflections, OneInflectionBetweenOppositeBends)
{
    kr::vector<Point> s;
    for (int i = 0; i <= 40; ++i)
        s.append(Point(i * 2 * M_PI / 40, std::sin(i * 2 * M_PI / 40), 0.0));
    OpenAnalyzer a(s);
    kr::vector<double> k;
    a.strokeCurvatures(k);
    // Indices 10 and 30 are the crest and the trough of the sine. The curvature changes sign
    // between them, near index 20 where x is π, so one inflection is expected there.
    a.setPIDs({0, 10, 30, 40});
    kr::vector<int> out;
    a.computeInflectionPnts(k, out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_GE(out[0], 19);
    EXPECT_LE(out[0], 20);
    a.setPIDs({0, 10, 20});
    out.clear();
    a.computeInflectionPnts(k, out);
    EXPECT_TRUE(out.empty()) << "fewer than four constraint points";

    struct Case {
        kr::vector<double> curv;
        int s, e, want;
    };
    // The result is the index just before a sign change, or -1 when there is none. In the second
    // row the changes follow indices 1, 3 and 5, so 3 is the middle one. In the last they follow 1
    // and 2, both 0.5 from the centre 1.5.
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1}, 0, 5, -1},
        {{1, 1, -1, -1, 1, 1, -1, -1, -1}, 0, 8, 3},      // three changes: the middle one
        {{1, -1, -1, -1, -1, -1, -1, 1, -1, 1}, 0, 9, 6}, // four: of 6 and 7 the one nearer 4.5
        {{1, 1, -1, 1}, 0, 3, 1},                         // 1 and 2 equally far: the earlier
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.inflectionInSegment(c.curv, c.s, c.e), c.want);
}

TEST(StrokeAnalysisSolve, StraightStrokeKeepsItsEnds)
{
    StrokeAnalyzer a(analyzerLine(50));
    ASSERT_TRUE(a.solve(0.01, nullptr));
    kr::vector<int> ids;
    kr::vector<Point> pts;
    a.getResults(ids, pts);
    // No point between the ends may be left as a constraint, since the whole stroke already lies
    // on one chord.
    EXPECT_EQ(ids, (kr::vector<int>{0, 49}));
    EXPECT_EQ(pts[1], Point(40, 0, 0));
    // Two points are the smallest stroke that can be solved.
    StrokeAnalyzer one(analyzerLine(2));
    EXPECT_TRUE(one.solve(0.01, nullptr));
    StrokeAnalyzer none(kr::vector<Point>{Point(1, 2, 3)});
    EXPECT_FALSE(none.solve(0.01, nullptr)) << "fewer than two points";
}

TEST(StrokeAnalysisSolve, CornersAndInferencesBecomeConstraints)
{
    // An L: 0..20 along x, then 20 up along y.
    kr::vector<Point> l;
    for (int i = 0; i <= 20; ++i)
        l.append(Point(i, 0, 0));
    // Starts at 1 so the corner is not stored twice. That keeps the corner at index 20 and the
    // last point at 40.
    for (int i = 1; i <= 20; ++i)
        l.append(Point(20, i, 0));
    StrokeAnalyzer a(l);
    const double ext = 20.0;
    ASSERT_TRUE(a.solve(0.005, &ext));
    kr::vector<int> ids;
    a.getPIDs(ids);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 20), ids.end()) << "the corner";
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[ids.size() - 1], 40);

    StrokeAnalyzer b(analyzerLine(41));
    // Points lie one unit apart, so the hint at x = 13.2 belongs to index 13 and the one at 0.1 to
    // the first point.
    b.setInferencePnts({FitPositionHint(Point(13.2, 0.4, 0)), FitPositionHint(Point(0.1, 0, 0))});
    EXPECT_EQ(b.getInference().size(), 2);
    ASSERT_TRUE(b.solve(0.01, nullptr));
    kr::vector<Point> pts;
    b.getResults(ids, pts);
    const auto at = std::find(ids.begin(), ids.end(), 13);
    // Must come before the lookup below: ids and pts run in parallel, and the place found in ids
    // is used to index pts.
    ASSERT_NE(at, ids.end()) << "an interior inference survives fairing";
    EXPECT_EQ(pts[static_cast<int>(at - ids.begin())], Point(13.2, 0.4, 0)) << "at the hint's position";
    EXPECT_EQ(pts[0], Point(0.1, 0, 0)) << "an end inference moves the end";
}

TEST(StrokeAnalysisSolve, OldConstraintsNearTheStrokeKeepTheirPlace)
{
    // The two offsets fall on either side of the 0.1 limit but both within 0.2, so the constraint
    // survives in both runs and just its position differs.
    for (const double off : {0.05, 0.15}) {
        StrokeAnalyzer a(analyzerLine(41));
        a.setSubRegions(0, 41, 0); // the whole stroke redraws the old curve
        a.setOldCstrPnts({Point(10, off, 0), Point(30, 0.5, 0)});
        // Takes a squared displacement. Since 1.0 is its own square root, the limits of 0.1 and
        // 0.2 can be read directly as distances here.
        a.setMaxDisp2(1.0);
        ASSERT_TRUE(a.solve(0.01, nullptr));
        kr::vector<int> ids;
        kr::vector<Point> pts;
        a.getResults(ids, pts);
        const auto at = std::find(ids.begin(), ids.end(), 10);
        ASSERT_NE(at, ids.end()) << "undeletable: within 0.2 of the largest displacement";
        const Point p = pts[static_cast<int>(at - ids.begin())];
        if (off < 0.1)
            EXPECT_EQ(p, Point(10, off, 0)) << "within 0.1: the old position";
        else
            EXPECT_EQ(p, Point(10, 0, 0)) << "farther: the stroke point";
    }
}

TEST(StrokeAnalysisSolve, HeadAndTailRegionsAreAnalysedInPlace)
{
    // Corners at 8 (in the head) and 52 (in the tail); old curve under 20..40.
    kr::vector<Point> s;
    for (int i = 0; i <= 60; ++i) {
        // Falls from 8 to 0 at index 8, stays flat, then rises from index 52. As x equals i, the
        // expected corner indices can be read off the formula.
        const double y = i <= 8 ? 8.0 - i : (i >= 52 ? i - 52.0 : 0.0);
        s.append(Point(i, y, 0));
    }
    StrokeAnalyzer a(s);
    a.setSubRegions(20, 40, 3);
    // The region includes its start and excludes its end: 20 is inside, 40 is not.
    EXPECT_TRUE(a.isInOverlapRegion(20));
    EXPECT_FALSE(a.isInOverlapRegion(40));
    const double ext = 30.0;
    ASSERT_TRUE(a.solve(0.002, &ext));
    kr::vector<int> ids;
    a.getPIDs(ids);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 8), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 52), ids.end()) << "tail indices shifted back";
    // Strictly rising indices also rule out a duplicate where the results of head and tail are
    // joined.
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]);

    StrokeAnalyzer headOnly(s);
    // Starting the region at 0 leaves the head a single point, too few to analyse, so the whole
    // solve fails.
    headOnly.setSubRegions(0, 40, 1);
    EXPECT_FALSE(headOnly.solve(0.002, &ext)) << "a head of one point";
}

} // namespace
