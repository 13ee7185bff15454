/*
 * Checks the planar predicates on small cases worked out by hand and on random input compared with
 * shapely. The hand cases pin down the classification, the sign conventions and which outputs stay
 * untouched when there is no result. The random tests use fixed seeds, put all their input into
 * one Python script and read the answers back as a flat list of numbers, so the script has to
 * print in the order in which the checking loop reads. They are skipped when shapely is not
 * available.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "GeometryAlgorithms/TestSupport/PyOracle.h"
#include "Tessellation/TessPredicates.h"

using namespace krTess;
using krLinear::Point2;

TEST(TessSegmentIntersection, classifiesTheKindsOfContact)
{
    struct Case {
        Point2 c, d;
        segmentIntersectionType type;
        // Expected contact points. They are compared for crossing, overlapping and touching
        // segments; in the other rows the zeros are not looked at.
        Point2 p;
        Point2 q;
    } cases[] = {
        {{1, -1}, {1, 1}, segmentsCross, {1, 0}, {0, 0}},
        {{1, 0}, {3, 0}, segmentsOverlap, {1, 0}, {2, 0}},
        {{2, 0}, {3, 0}, segmentsTouch, {2, 0}, {2, 0}},
        {{3, 0}, {4, 0}, segmentsDisjoint, {0, 0}, {0, 0}},
        {{3, -1}, {3, 1}, segmentsDisjoint, {0, 0}, {0, 0}},
        {{0, 1}, {2, 1}, segmentsDisjoint, {0, 0}, {0, 0}},
        {{1, 0.5}, {1, 3}, segmentsDisjoint, {0, 0}, {0, 0}},
        {{0, 0}, {0, 0}, segmentsDegenerate, {0, 0}, {0, 0}},
    };
    // Each case is set against this one segment. The line through (3, -1) and (3, 1) would meet
    // its extension at (3, 0), but the bounding boxes are apart, so the pair counts as disjoint
    // and not as segmentsLinesCross.
    const Point2 a(0, 0), b(2, 0);
    for (const Case& c : cases) {
        // No case yields -7, so the value shows which outputs the call left alone.
        Point2 p(-7, -7), q(-7, -7);
        double s[2] = {-1, -1}, u[2] = {-1, -1};
        segmentIntersectionType type;
        lineSegmentIntersection(a, b, c.c, c.d, p, q, s, u, type, 1e-6);
        EXPECT_EQ(type, c.type) << c.c[0] << "," << c.c[1];
        if (type == segmentsCross) {
            EXPECT_EQ(p, c.p);
            EXPECT_DOUBLE_EQ(s[0], 0.5);
            EXPECT_DOUBLE_EQ(u[0], 0.5);
            EXPECT_EQ(q, Point2(-7, -7));  // only P is written
        }
        if (type == segmentsOverlap || type == segmentsTouch) {
            EXPECT_EQ(p, c.p);
            EXPECT_EQ(q, c.q);
        }
        if (type == segmentsDegenerate)
            EXPECT_EQ(p, Point2(-7, -7));
    }
    // Boxes overlap, lines cross outside both segments.
    Point2 p, q;
    double s[2], u[2];
    segmentIntersectionType type;
    // The second line is y = 1 + 2x and meets y = x at x = -1, so P is written although the point
    // lies on neither segment.
    lineSegmentIntersection(Point2(0, 0), Point2(2, 2), Point2(0, 1), Point2(0.4, 1.8), p, q, s, u, type, 1e-6);
    EXPECT_EQ(type, segmentsLinesCross);
    EXPECT_EQ(p, Point2(-1, -1));
}

TEST(TessPlanarMeasures, areasAndCoordinates)
{
    const kr::vector<Point2> ccw{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const kr::vector<Point2> cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The area is signed, positive for counterclockwise, and fewer than three points give 0.
    EXPECT_DOUBLE_EQ(polygonArea(ccw), 1.0);
    EXPECT_DOUBLE_EQ(polygonArea(cw), -1.0);
    EXPECT_EQ(polygonArea(kr::vector<Point2>{{0, 0}, {1, 1}}), 0.0);
    EXPECT_DOUBLE_EQ(area2d(Point2(0, 0), Point2(1, 0), Point2(0, 1)), 0.5);

    double wa = -1, wb = -1, wc = -1;
    // These three corners lie on one line, so no weights exist: the call returns false and wa
    // keeps its old value.
    EXPECT_FALSE(barycentric2d(Point2(0, 0), Point2(1, 1), Point2(2, 2), Point2(0, 1), wa, wb, wc));
    EXPECT_EQ(wa, -1.0);
    ASSERT_TRUE(barycentric2d(Point2(0, 0), Point2(2, 0), Point2(0, 2), Point2(0.5, 0.5), wa, wb, wc));
    // Weights follow the order of the corners: 0.25 * (2, 0) + 0.25 * (0, 2) gives (0.5, 0.5), and
    // the corner at the origin takes the remaining 0.5.
    EXPECT_DOUBLE_EQ(wa, 0.5);
    EXPECT_DOUBLE_EQ(wb, 0.25);
    EXPECT_DOUBLE_EQ(wc, 0.25);

    // The path turns left at (0, 0). The last argument chooses which turning direction counts as
    // reflexive, so the same corner gives both answers.
    EXPECT_TRUE(isReflexive(Point2(0, 1), Point2(0, 0), Point2(1, 0), true));
    EXPECT_FALSE(isReflexive(Point2(0, 1), Point2(0, 0), Point2(1, 0), false));
    EXPECT_DOUBLE_EQ(reparametrize(0.25, 0, 1, 10, 20), 12.5);
}

TEST(TessPlanarMeasures, toleranceTests)
{
    EXPECT_TRUE(isCollinear(Point2(0, 0), Point2(2, 0), Point2(5, 1e-7), 1e-6));
    EXPECT_FALSE(isCollinear(Point2(0, 0), Point2(2, 0), Point2(5, 1e-5), 1e-6));
    EXPECT_TRUE(pointOnLineSegment(Point2(1, 1e-7), Point2(0, 0), Point2(2, 0), 1e-6));
    EXPECT_FALSE(pointOnLineSegment(Point2(3, 0), Point2(0, 0), Point2(2, 0), 1e-6));
    // Within t of an end is not inside.
    EXPECT_FALSE(pointOnLineSegment(Point2(2 - 1e-7, 0), Point2(0, 0), Point2(2, 0), 1e-6));
    // A vertical segment running downwards: the test can rely neither on u nor on ascending ends.
    EXPECT_TRUE(pointInsideCollinearSegment(Point2(0, 1), Point2(0, 2), Point2(0, 0), 1e-6));

    Point2 s;
    // The point projects to (1e-4, 0), but an end within the tolerance wins over the projection,
    // so the result is (0, 0).
    EXPECT_TRUE(snapPointOntoEdge(Point2(1e-4, 1e-4), Point2(0, 0), Point2(1, 0), s, 1e-3));
    EXPECT_EQ(s, Point2(0, 0));
    EXPECT_TRUE(snapPointOntoEdge(Point2(0.5, 1e-4), Point2(0, 0), Point2(1, 0), s, 1e-3));
    EXPECT_EQ(s, Point2(0.5, 0));
    EXPECT_FALSE(snapPointOntoEdge(Point2(0.5, 0.1), Point2(0, 0), Point2(1, 0), s, 1e-3));

    const krLinear::Range2d box(Point2(0, 0), Point2(1, 1));
    EXPECT_TRUE(isIntersection(box, Point2(-1, 0.5), Point2(2, 0.5), 1e-6));
    EXPECT_FALSE(isIntersection(box, Point2(-1, 2), Point2(2, 2), 1e-6));
    // This segment passes exactly through the corner (0, 0), which counts as contact. The next one
    // lies on x + y = -0.1 and misses the box, although its own bounding box overlaps it.
    EXPECT_TRUE(isIntersection(box, Point2(-0.5, 0.5), Point2(0.5, -0.5), 1e-6));
    EXPECT_FALSE(isIntersection(box, Point2(-0.5, 0.4), Point2(0.4, -0.5), 1e-6));
}

TEST(TessParameterThinning, dropsCloseParameters)
{
    kr::vector<double> p{0, 0.05, 0.5, 0.55, 1};
    // Both ends stay. 0.05 is too close to 0 and goes; of 0.5 and 0.55 the later one survives.
    thinParameters(p, 0.1);
    EXPECT_EQ(p, (kr::vector<double>{0, 0.55, 1}));

    kr::vector<double> close{0, 0.01, 0.02};
    thinParameters(close, 0.5);
    // The two ends are kept even though they are only 0.02 apart with a spacing of 0.5.
    EXPECT_EQ(close, (kr::vector<double>{0, 0.02}));

    kr::vector<double> q{0, 0.05, 0.5, 0.55, 1};
    kr::vector<int> idx{10, 11, 12, 13, 14};
    EXPECT_EQ(thinParametersWithIndices(q, idx, 0.1), 2);
    // The indices are thinned in step with the parameters: 13 came in with 0.55.
    EXPECT_EQ(idx, (kr::vector<int>{10, 13, 14}));
}

TEST(TessSweepIntersection, findsCrossingSegments)
{
    int first = -1, second = -1;
    // Starts as true so that the first check shows the call resetting it.
    bool degenerate = true;
    const kr::vector<Point2> simple{{0, 0}, {3, 1}, {1, 2}, {-1, 0.5}, {0, 0}};
    EXPECT_FALSE(isIntersection(simple, true, first, second, degenerate));
    EXPECT_FALSE(degenerate);

    // Segment 0 from (0, 0) to (3, 1) and segment 2 from (1, 2) to (2, -1) cross at (1.5, 0.5).
    // The checks below accept the pair in either order.
    const kr::vector<Point2> bow{{0, 0}, {3, 1}, {1, 2}, {2, -1}, {0, 0}};
    ASSERT_TRUE(isIntersection(bow, true, first, second, degenerate));
    EXPECT_EQ(std::min(first, second), 0);
    EXPECT_EQ(std::max(first, second), 2);

    // Vertical sides are ordered by their start.
    const kr::vector<Point2> box{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_FALSE(isIntersection(box, true, first, second, degenerate));
    const kr::vector<Point2> pairs{{0, 0}, {0, 2}, {-1, 1}, {1, 1}};
    EXPECT_TRUE(isIntersection(pairs, false, first, second, degenerate));

    const kr::vector<Point2> repeated{{0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 0}};
    // The zero-length segment at (1, 0) is reported through the flag and does not count as an
    // intersection.
    EXPECT_FALSE(isIntersection(repeated, true, first, second, degenerate));
    EXPECT_TRUE(degenerate);
}

// shapely decides simplicity of random polygons; the sweep must agree, and
// a reported pair must really intersect.
TEST(TessSweepIntersection, agreesWithShapelyOnRandomPolygons)
{
    if (!meshtest::havePythonModules("shapely"))
        GTEST_SKIP() << "shapely not available";
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-10.0, 10.0);
    const int numPolys = 150;
    std::string script = "from shapely.geometry import LineString, Polygon\npolys = [\n";
    kr::vector<kr::vector<Point2>> polys;
    for (int k = 0; k < numPolys; ++k) {
        const int n = 4 + k % 6;
        kr::vector<Point2> ring;
        std::vector<double> flat;
        for (int i = 0; i < n; ++i) {
            ring.append(Point2(coord(rng), coord(rng)));
            flat.push_back(ring.back()[0]);
            flat.push_back(ring.back()[1]);
        }
        // The ring is closed after flat is filled, because the script closes its own copy. The
        // repeated point also makes first + 1 and second + 1 valid indices below.
        ring.append(ring[0]);
        polys.append(ring);
        script += meshtest::pyList(flat) + ",\n";
    }
    script += "]\nfor f in polys:\n    pts = list(zip(f[0::2], f[1::2]))\n"
              "    print(1 if LineString(pts + [pts[0]]).is_simple else 0)\n";
    const std::vector<double> simple = meshtest::runPython(script);
    ASSERT_EQ(int(simple.size()), numPolys);
    int crossing = 0;
    for (int k = 0; k < numPolys; ++k) {
        int first = -1, second = -1;
        bool degenerate = false;
        const bool hit = isIntersection(polys[k], true, first, second, degenerate);
        EXPECT_EQ(hit, simple[k] == 0.0) << "polygon " << k;
        if (hit) {
            ++crossing;
            Point2 p, q;
            double s[2], u[2];
            segmentIntersectionType type;
            lineSegmentIntersection(polys[k][first], polys[k][first + 1], polys[k][second], polys[k][second + 1], p,
                                    q, s, u, type, 1e-6);
            EXPECT_TRUE(type == segmentsCross || type == segmentsOverlap || type == segmentsTouch);
        }
    }
    // Guards against a run in which hardly any polygon crosses itself and the pair check above is
    // barely used.
    EXPECT_GT(crossing, 20);
}

// Crossing points against shapely's intersection on random segment pairs.
TEST(TessSegmentIntersection, crossingPointsAgreeWithShapely)
{
    if (!meshtest::havePythonModules("shapely"))
        GTEST_SKIP() << "shapely not available";
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-5.0, 5.0);
    const int n = 300;
    std::vector<double> flat;
    for (int i = 0; i < 8 * n; ++i)
        flat.push_back(coord(rng));
    // Every pair prints three numbers, zeros when there is no single meeting point, so the answer
    // for pair i starts at ref[3 * i].
    const std::string script = "from shapely.geometry import LineString\nf = " + meshtest::pyList(flat) +
                               "\nfor i in range(0, len(f), 8):\n"
                               "    a = LineString([(f[i], f[i+1]), (f[i+2], f[i+3])])\n"
                               "    b = LineString([(f[i+4], f[i+5]), (f[i+6], f[i+7])])\n"
                               "    x = a.intersection(b)\n"
                               "    if x.is_empty or x.geom_type != 'Point':\n        print(0, 0, 0)\n"
                               "    else:\n        print(1, x.x, x.y)\n";
    const std::vector<double> ref = meshtest::runPython(script);
    ASSERT_EQ(int(ref.size()), 3 * n);
    int hits = 0;
    for (int i = 0; i < n; ++i) {
        const double* f = &flat[8 * i];
        Point2 p, q;
        double s[2], u[2];
        segmentIntersectionType type;
        lineSegmentIntersection(Point2(f[0], f[1]), Point2(f[2], f[3]), Point2(f[4], f[5]), Point2(f[6], f[7]), p, q,
                                s, u, type, 1e-6);
        EXPECT_EQ(type == segmentsCross, ref[3 * i] == 1.0) << i;
        // Coordinates are compared when both sides found a crossing; otherwise the reference holds
        // zeros and no point.
        if (type == segmentsCross && ref[3 * i] == 1.0) {
            ++hits;
            EXPECT_NEAR(p[0], ref[3 * i + 1], 1e-9);
            EXPECT_NEAR(p[1], ref[3 * i + 2], 1e-9);
        }
    }
    EXPECT_GT(hits, 30);
}
