/*
 * Checks the polyline decimation, overlap, projection, intersection, transform and segment box
 * queries on small shapes whose results can be worked out by hand. The tests build their polylines
 * through make, which spaces the vertex parameters evenly, so an expected parameter follows from
 * the segment's index and the fraction along it. No fixture or state is shared between tests.
 * Within a test the output variables are often reused from call to call, so the order of calls
 * matters where an output is expected to stay untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/Polyline/PolylineQueries.h"

using namespace krGeom;
using krLinear::Point;
using krLinear::Range1d;

namespace {

// Vertex i gets the parameter t0 + dt * i: with t0 = 10 and dt = 0.5, five points run from 10 to
// 12.
Polyline make(std::vector<Point> pts, double t0 = 0.0, double dt = 1.0)
{
    kr::vector<Point> p;
    kr::vector<double> t;
    for (size_t i = 0; i < pts.size(); ++i) {
        p.push_back(pts[i]);
        t.push_back(t0 + dt * double(i));
    }
    return Polyline(p, t);
}

}  // namespace

TEST(PolylineDecimate, KeepsWhatDeviatesAtLeastTheTolerance)
{
    struct Case {
        double tol;
        int kept;
    };
    // The middle vertex lies exactly 0.5 off the chord between the ends. The tolerance is a strict
    // limit, so 0.5 itself still keeps the vertex and only 0.75 drops it.
    for (const Case c : {Case{0.5, 3}, Case{0.75, 2}, Case{0.25, 3}}) {
        Polyline p = make({{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0}});
        decimate(p, c.tol);
        EXPECT_EQ(p.getNumVertices(), c.kept) << c.tol;
        EXPECT_EQ(p.getVertex(0).t, 0.0);
        EXPECT_EQ(p.getVertex(p.getNumVertices() - 1).t, 2.0);
    }
}

TEST(PolylineDecimate, StraightLineKeepsItsEndsAndShortOnesStay)
{
    Polyline p = make({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, 10.0, 0.5);
    decimate(p, 1e-9);
    ASSERT_EQ(p.getNumVertices(), 2);
    EXPECT_EQ(p.getVertex(1).point, Point(4, 4, 4));
    // Kept vertices are not renumbered: the fifth one still has its input parameter 10 + 4 * 0.5 =
    // 12.
    EXPECT_EQ(p.getVertex(1).t, 12.0);

    Polyline two = make({{0, 0, 0}, {5, 5, 0}});
    // The tolerance is far larger than the segment's length of about 7.07, yet both ends must
    // survive.
    decimate(two, 100.0);
    EXPECT_EQ(two.getNumVertices(), 2);
}

TEST(PolylineDecimate, RemovedVerticesStillCountForTheirNeighbours)
{
    // A zig-zag of amplitude 1: each bump alone costs 1 against its
    // neighbours, but after one removal the next chord must still respect
    // the removed bump, so a tolerance of 1.5 cannot flatten everything.
    Polyline p = make({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}});
    decimate(p, 1.5);
    // Every input vertex lies within the tolerance of the kept shape.
    Polyline ref = make({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}});
    // decimate edits its argument in place, so the input is built a second time as ref and its
    // vertices are projected onto the reduced shape.
    PolylineProjectPt proj(p);
    for (int i = 0; i < ref.getNumVertices(); ++i) {
        Point c;
        double d;
        proj.project(ref.getVertex(i).point, c, d);
        EXPECT_LT(d, 1.5) << i;
    }
    EXPECT_LT(p.getNumVertices(), 7);
}

TEST(PolylineOverlap, ACopyOverlapsWhollyWithoutDistance)
{
    Polyline a = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}});
    Polyline b = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}});
    Range1d ra, rb;
    // The presets differ from the expected results, so an overlap that returned true without
    // writing its outputs would fail below.
    double area = -1, maxD = -1, len = -1;
    bool opposite = true;
    ASSERT_TRUE(overlap(a, b, 0.1, 0.01, true, ra, rb, area, maxD, len, opposite));
    EXPECT_EQ(ra.min(), 0.0);
    EXPECT_EQ(ra.max(), 3.0);
    EXPECT_EQ(rb.min(), 0.0);
    EXPECT_EQ(rb.max(), 3.0);
    EXPECT_FALSE(opposite);
    EXPECT_NEAR(area, 0.0, 1e-12);
    EXPECT_NEAR(maxD, 0.0, 1e-12);
    // The length adds up the three segments: 1 + 1 + sqrt(2).
    EXPECT_NEAR(len, 2.0 + std::sqrt(2.0), 1e-9);
}

TEST(PolylineOverlap, AReversedCopyRunsOpposite)
{
    Polyline a = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    Polyline b = make({{2, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    Range1d ra, rb;
    double area, maxD, len;
    bool opposite = false;
    // The reversal is reported even when no consistent direction is asked for. Both ranges come
    // back in ascending order, although the start of a lies at parameter 2 of b.
    ASSERT_TRUE(overlap(a, b, 0.1, 0.01, false, ra, rb, area, maxD, len, opposite));
    EXPECT_TRUE(opposite);
    EXPECT_EQ(ra.min(), 0.0);
    EXPECT_EQ(ra.max(), 2.0);
    EXPECT_EQ(rb.min(), 0.0);
    EXPECT_EQ(rb.max(), 2.0);
}

TEST(PolylineOverlap, ParallelPolylinesOverlapOnlyWithinTheTolerance)
{
    Polyline a = make({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    Polyline b = make({{2, 0.5, 0}, {8, 0.5, 0}});
    Range1d ra, rb;
    double area, maxD, len;
    bool opposite;
    ASSERT_TRUE(overlap(a, b, 1.0, 0.01, true, ra, rb, area, maxD, len, opposite));
    EXPECT_NEAR(maxD, 0.5, 1e-12);
    // b spans x = 2 to 8. On a, x = 2 is 2/5 along the first segment, giving 0.4, and x = 8 is 3/5
    // along the second, giving 1.6.
    EXPECT_NEAR(ra.min(), 0.4, 1e-9);
    EXPECT_NEAR(ra.max(), 1.6, 1e-9);
    EXPECT_EQ(rb.min(), 0.0);
    EXPECT_EQ(rb.max(), 1.0);
    EXPECT_NEAR(len, 6.0, 1e-9);
    // With a constant gap the area between the two is overlap length times distance: 6 * 0.5 = 3.
    EXPECT_NEAR(area, 6.0 * 0.5, 1e-9);
    EXPECT_FALSE(overlap(a, b, 0.4, 0.01, true, ra, rb, area, maxD, len, opposite));

    // Far apart boxes: nothing, and the outputs stay.
    Polyline far = make({{0, 10, 0}, {5, 10, 0}});
    // A marker value that no overlap of these polylines could produce, to show that a failed call
    // leaves the range alone.
    ra.set(-7, -7);
    EXPECT_FALSE(overlap(a, far, 1.0, 0.01, true, ra, rb, area, maxD, len, opposite));
    EXPECT_EQ(ra.min(), -7.0);
}

TEST(PolylineOverlap, DirectionChangesEndARunWhenConsistencyIsAsked)
{
    // The second polyline doubles back: with consistent direction only one
    // leg can match.
    Polyline a = make({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}});
    Polyline b = make({{0, 0.1, 0}, {4, 0.1, 0}, {0, 0.2, 0}});
    Range1d ra, rb;
    double area, maxD, len;
    bool opposite;
    ASSERT_TRUE(overlap(a, b, 0.5, 0.01, true, ra, rb, area, maxD, len, opposite));
    // One leg only: the longer, returning one (sqrt(16.01)).
    EXPECT_NEAR(len, std::sqrt(16.01), 1e-9);
    // The returning leg is the second segment of b and runs against a, hence opposite and the
    // parameter range 1 to 2.
    EXPECT_TRUE(opposite);
    EXPECT_NEAR(rb.min(), 1.0, 1e-9);
    EXPECT_NEAR(rb.max(), 2.0, 1e-9);
    // Without the demand both legs join into one run.
    ASSERT_TRUE(overlap(a, b, 0.5, 0.01, false, ra, rb, area, maxD, len, opposite));
    // The joined run counts both legs of b, about 4 + 4.00125, though they cover the same half of
    // a.
    EXPECT_NEAR(len, 4.0 + std::sqrt(16.01), 1e-6);
}

TEST(PolylineProjectPt, NearestPointAndParameter)
{
    Polyline p = make({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, 0.0, 5.0);
    PolylineProjectPt proj(p);
    Point c;
    double d;
    // The point is 1 away from both segments, at (1, 0, 0) and at (2, 1, 0). The earlier segment
    // wins the tie, and half of its parameter span of 5 is 2.5.
    EXPECT_DOUBLE_EQ(proj.project(Point(1, 1, 0), c, d), 2.5);
    EXPECT_EQ(c, Point(1, 0, 0));
    EXPECT_DOUBLE_EQ(d, 1.0);
    // Beyond the last vertex: its parameter and the distance to it.
    EXPECT_DOUBLE_EQ(proj.project(Point(2, 5, 0), c, d), 10.0);
    EXPECT_DOUBLE_EQ(d, 3.0);

    Polyline one = make({{1, 1, 1}});
    PolylineProjectPt none(one);
    c = Point(9, 9, 9);
    EXPECT_EQ(none.project(Point(0, 0, 0), c, d), -1.0);
    EXPECT_EQ(c, Point(9, 9, 9));
    EXPECT_DOUBLE_EQ(d, 1e150);
}

TEST(PolylineProjectPt, SeamAdjustmentOnClosedPolylines)
{
    Polyline closed = make({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, 0.0, 2.5);
    PolylineProjectPt proj(closed);
    struct Case {
        double a, b;
        bool changed;
        double ea, eb;
    };
    // The parameters run from 0 to 10 and both ends are the same point. For (10, 2) the seam value
    // 10 is 8 away from 2 but 0 is only 2 away, so it becomes 0. With both values on the seam, or
    // neither, nothing moves.
    const Case cases[] = {
        {10, 2, true, 0, 2}, {2, 10, true, 2, 0}, {0, 9, true, 10, 9}, {0, 10, false, 0, 10}, {3, 4, false, 3, 4},
    };
    for (const Case& c : cases) {
        double a = c.a, b = c.b;
        EXPECT_EQ(proj.adjust(a, b), c.changed);
        EXPECT_EQ(a, c.ea);
        EXPECT_EQ(b, c.eb);
    }
    Polyline open = make({{0, 0, 0}, {4, 0, 0}});
    PolylineProjectPt po(open);
    // 0 is an end parameter here too, but the two ends do not meet, so there is no seam to move
    // across.
    double a = 0, b = 0.5;
    EXPECT_FALSE(po.adjust(a, b));
}

TEST(PolylineIntersectPt, NearestToARayWithFilters)
{
    Polyline p = make({{0, 0, 0}, {10, 0, 0}}, 0.0, 10.0);
    PolylineIntersectPt isect(p);
    double rayT = 0, plT = 0;
    // A ray crossing above the polyline at x = 3.
    const krLinear::ParamLine down(Point(3, 5, 1), Point(3, 5, 0));
    ASSERT_TRUE(isect.intersect(down, rayT, plT));
    EXPECT_NEAR(plT, 3.0, 1e-12);
    // The ray's parameter counts in steps of its two defining points, z = 1 to z = 0, so the foot
    // level with the polyline is at 1.
    EXPECT_NEAR(rayT, 1.0, 1e-12);
    // Pointing away: refused in front only.
    const krLinear::ParamLine up(Point(3, 5, 1), Point(3, 5, 2));
    EXPECT_FALSE(isect.intersect(up, true, rayT, plT));
    EXPECT_TRUE(isect.intersect(up, false, rayT, plT));
    // The same foot seen from the reversed ray lies one step behind the origin, hence -1 and the
    // refusal above.
    EXPECT_NEAR(rayT, -1.0, 1e-12);
    // Past the end the nearest point is the end vertex.
    const krLinear::ParamLine beyond(Point(15, 0, 1), Point(15, 0, 0));
    ASSERT_TRUE(isect.intersect(beyond, rayT, plT));
    EXPECT_EQ(plT, 10.0);
}

TEST(PolylineIntersectPt, ViewFilterKeepsOnlyFeetInsideTheVolume)
{
    Polyline p = make({{-5, 0, 0.5}, {-5, 0, 3}, {5, 0, 3}, {5, 0, 0.2}});
    PolylineIntersectPt isect(p);
    const krLinear::ParamLine ray(Point(-20, 0, 0), krLinear::Vector(1, 0, 0));
    double rayT = 0, plT = 0;
    ASSERT_TRUE(isect.intersect(ray, rayT, plT));
    // Unfiltered, the last vertex wins with its distance of 0.2; its foot at x = 5 is 25 from the
    // ray's origin at x = -20.
    EXPECT_NEAR(plT, 3.0, 1e-12);
    EXPECT_NEAR(rayT, 25.0, 1e-12);
    // x' = (x + 5) / 4: the clip volume holds -9 <= x <= -1 only.
    const double m[16] = {0.25, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.25, 0, 0, 1};
    // The foot at x = 5 now maps to 2.5 and is refused, while x = -5 maps to 0 and is accepted.
    // The first vertex therefore wins although it is farther from the ray, 0.5 against 0.2.
    ASSERT_TRUE(isect.intersect(ray, krLinear::ProjMatrix(m), rayT, plT));
    EXPECT_NEAR(plT, 0.0, 1e-12);
    EXPECT_NEAR(rayT, 15.0, 1e-12);
}

TEST(PolylineIntersectPt, PlaneCrossingNearestToTheLine)
{
    Polyline p = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    PolylineIntersectPt isect(p);
    const krLinear::Plane plane(Point(5, 0, 0), krLinear::Normal(1, 0, 0));
    double t = -1;
    Point x;
    // The plane x = 5 cuts the polyline at (5, 0, 0) and (5, 10, 0). Without a line the plane's
    // own point (5, 0, 0) decides, so the first crossing is chosen.
    ASSERT_TRUE(isect.intersect(plane, t, x, nullptr));
    EXPECT_NEAR(t, 0.5, 1e-12);
    const krLinear::Line nearTop(Point(0, 9, 0), krLinear::Normal(1, 0, 0));
    // The line y = 9 is 1 from the upper crossing and 9 from the lower one. The upper lies halfway
    // along the third segment, hence 2.5.
    ASSERT_TRUE(isect.intersect(plane, t, x, &nearTop));
    EXPECT_NEAR(t, 2.5, 1e-12);
    EXPECT_NEAR(x[1], 10.0, 1e-12);
    const krLinear::Plane missing(Point(50, 0, 0), krLinear::Normal(1, 0, 0));
    EXPECT_FALSE(isect.intersect(missing, t, x, nullptr));
}

TEST(PolylineTransform, MovesPointsAndKeepsParameters)
{
    Polyline p = make({{1, 0, 0}, {2, 0, 0}}, 3.0, 1.0);
    krLinear::AffineMatrix m(1.0);
    m.translate(0, 0, 5);
    polylineTransform(p, m);
    EXPECT_EQ(p.getVertex(1).point, Point(2, 0, 5));
    EXPECT_EQ(p.getVertex(1).t, 4.0);
    // The bounding box has to follow the moved points and not keep its extent from before the
    // transform.
    EXPECT_EQ(p.getBoundingBox().max()[2], 5.0);
}

TEST(PolylineBBoxCache, OneBoxPerSegment)
{
    Polyline p = make({{0, 0, 0}, {2, -1, 0}, {3, 4, 1}});
    PolylineBBoxCache cache(p);
    // Segment 1 joins vertices 1 and 2, so the lowest y comes from vertex 1 and the highest y and
    // z from vertex 2.
    const krLinear::Range3d& b = cache.getSegmentBBox(1);
    EXPECT_EQ(b.min()[1], -1.0);
    EXPECT_EQ(b.max()[1], 4.0);
    EXPECT_EQ(b.max()[2], 1.0);
}
