/*
 * Checks points, segments and whole polygons against a polygon. The point and segment tests are
 * tables of hand-worked cases, each run through one call and compared with an expected kind. The
 * overlap tests call intersectPolygons, often with the arguments in both orders, and check the
 * relation it reports together with the area or vertex count of the outline. Random concave pairs
 * are judged by shapely in a Python process, and that test is skipped when the module is not
 * installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "GeometryAlgorithms/TestSupport/PyOracle.h"
#include "PlanarTestUtil.h"

using namespace krGeom;
using krLinear::Point2;
using planartest::box;
using planartest::ring;
using planartest::signedArea;

TEST(PolygonPointTests, PointOnEdge)
{
    struct Case {
        Point2 a, b, p;
        double tol;
        bool on;
    };
    // For the zero-length edge, (1.05, 0.95) is about 0.071 from (1, 1), below the tolerance of
    // 0.1, while (1.2, 1) is 0.2 away.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, 0.05}, 0.1, true},
        {{0, 0}, {2, 0}, {1, 0.1}, 0.1, false},      // the distance must be strictly below tol
        {{0, 0}, {2, 0}, {2.1, 0}, 0.1, true},       // along the edge the ends are inclusive
        {{0, 0}, {2, 0}, {2.2, 0}, 0.1, false},
        {{1, 1}, {1, 1}, {1.05, 0.95}, 0.1, true},   // zero length: point equivalence
        {{1, 1}, {1, 1}, {1.2, 1}, 0.1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPointOnEdge(c.a, c.b, c.p, c.tol), c.on) << c.p[0] << "," << c.p[1];
}

TEST(PolygonPointTests, RingClassificationWithTheHalfOpenRule)
{
    // A diamond: a horizontal ray through the left and right corners.
    kr::vector<Point2> diamond = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // A V whose bottom corner turns back at y = 0.
    kr::vector<Point2> vee = {{-2, 2}, {0, 0}, {2, 2}, {2, 3}, {-2, 3}, {-2, 2}};
    // The rings repeat their first point at the end. A pointer lets several cases share one ring.
    struct Case {
        const kr::vector<Point2>* ring;
        Point2 p;
        pointPolygonRelation expected;
    };
    // Under the half-open rule a corner where the boundary passes through the ray counts once, and
    // one where it turns back counts twice or not at all. From (0, 0) the diamond's ray meets one
    // corner, which is odd, so inside; from (-2, 0) it meets two, so outside. The point at 0.5 +
    // 1e-4 is about 7e-5 from the slanted edge, well within the tolerance of 1e-3.
    const Case cases[] = {
        {&diamond, {0, 0}, kPointInsidePolygon},
        {&diamond, {-2, 0}, kPointOutsidePolygon},  // ray passes both side corners
        {&diamond, {0.5, 0.5}, kPointOnPolygon},
        {&diamond, {0.5, 0.5 + 1e-4}, kPointOnPolygon},
        {&diamond, {0.5, 0.6}, kPointOutsidePolygon},
        {&vee, {-3, 0}, kPointOutsidePolygon},      // the boundary turns back at the vertex
        {&vee, {0, 2.5}, kPointInsidePolygon},
        {&vee, {0, 1}, kPointInsidePolygon},
        {&vee, {1.5, 1}, kPointOutsidePolygon},
    };
    for (const Case& c : cases) {
        pointPolygonRelation r;
        isPointInPolygon(c.p, *c.ring, r, 1e-3);
        EXPECT_EQ(r, c.expected) << c.p[0] << "," << c.p[1];
    }
}

TEST(PolygonPointTests, PolylineFormClosesOpenRingsAndSkipsFarPoints)
{
    // Four corners without the repeated first point, so the left edge from (0, 4) to (0, 0) exists
    // only if the function closes the ring itself.
    Polyline2d open;
    for (const Point2& p : {Point2(0, 0), Point2(4, 0), Point2(4, 4), Point2(0, 4)})
        open.appendVertex(p);
    pointPolygonRelation r;
    intersectPointWithPolygon(Point2(2, 2), open, r, 1e-6);
    EXPECT_EQ(r, kPointInsidePolygon);
    intersectPointWithPolygon(Point2(0, 2), open, r, 1e-6);  // on the implied closing edge
    EXPECT_EQ(r, kPointOnPolygon);
    // This point is outside the square's bounding box but only 0.05 from its right edge. An early
    // rejection by bounds therefore has to allow for the tolerance.
    intersectPointWithPolygon(Point2(4.05, 2), open, r, 0.1);
    EXPECT_EQ(r, kPointOnPolygon);
    intersectPointWithPolygon(Point2(9, 9), open, r, 0.1);
    EXPECT_EQ(r, kPointOutsidePolygon);
}

TEST(PolygonPointTests, SinglePrecisionInsideTest)
{
    // The arrays repeat the first corner, but the count passed with them leaves the repeat out: 4
    // for five stored rows, 3 for four.
    const float square[5][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    const float tri[4][2] = {{0, 0}, {4, 0}, {0, 4}, {0, 0}};
    struct Case {
        // A pointer to rows of two floats, so arrays of different length fit in one table.
        const float (*corners)[2];
        int count;
        float x, y;
        bool inside;
    };
    // In the last case (1, 1) is inside the square, but a count of 2 describes no area and the
    // answer must be false.
    const Case cases[] = {
        {square, 4, 2, 2, true},  {square, 4, 5, 2, false}, {square, 4, 2, 0, true},  // on a horizontal edge
        {square, 4, 2, 4, true},  {tri, 3, 2, 2, true},      // on the slanted edge: a crossing
        {tri, 3, 3, 3, false},    {square, 2, 1, 1, false},  // fewer than three corners
    };
    for (const Case& c : cases) {
        const float p[2] = {c.x, c.y};
        EXPECT_EQ(pointPolygonIntersect2D(p, c.corners, c.count), c.inside) << c.x << "," << c.y;
    }
}

TEST(PolygonSegmentTests, ContactsAndKinds)
{
    Polyline2d sq = box(0, 0, 4, 4);
    struct Case {
        Point2 p0, p1;
        ELineSegmentPolygonIntersection kind;
        int points;
    };
    // The touching segment passes through (0, 4), where two edges meet, and the contact is
    // reported once, not once per edge. A segment along an edge gives no points, and one of zero
    // length has no kind even though it lies on the boundary.
    const Case cases[] = {
        {{-1, 2}, {5, 2}, kSegmentPolygonCrossing, 2},
        {{2, 2}, {5, 2}, kSegmentPolygonCrossing, 1},
        {{1, 1}, {3, 3}, kSegmentPolygonInside, 0},
        {{5, 5}, {6, 7}, kSegmentPolygonOutside, 0},
        {{-1, 3}, {1, 5}, kSegmentPolygonTouching, 1},   // through the corner (0, 4)
        {{1, 0}, {3, 0}, kSegmentPolygonAlongEdge, 0},
        {{2, 0}, {2, 0}, kSegmentPolygonUndetermined, 0},
    };
    for (const Case& c : cases) {
        ELineSegmentPolygonIntersection kind;
        kr::vector<Point2> pts;
        kr::vector<double> params;
        intersectLineSegmentWithPolygon(c.p0, c.p1, sq, kind, pts, params, 1e-6);
        EXPECT_EQ(kind, c.kind) << c.p0[0] << "," << c.p0[1] << " " << c.p1[0] << "," << c.p1[1];
        EXPECT_EQ(pts.size(), c.points);
        // No point is reported for this kind, but one parameter is: the segment starts at x = 1 on
        // edge 0, which is 4 long, so 0 + 1/4 = 0.25.
        if (kind == kSegmentPolygonAlongEdge) {
            ASSERT_EQ(params.size(), 1);
            EXPECT_NEAR(params[0], 0.25, 1e-12);
        }
    }
    // Polygon parameters: edge index plus the fraction along it.
    ELineSegmentPolygonIntersection kind;
    kr::vector<Point2> pts;
    kr::vector<double> params;
    // The segment goes up along x = 3. It meets edge 0, from (0, 0) to (4, 0), at 3/4 of its
    // length, giving 0.75. It then meets edge 2, which runs back from (4, 4) to (0, 4), at 1/4,
    // giving 2.25.
    intersectLineSegmentWithPolygon(Point2(3, -1), Point2(3, 5), sq, kind, pts, params, 1e-6);
    ASSERT_EQ(params.size(), 2);
    EXPECT_NEAR(params[0], 0.75, 1e-12);
    EXPECT_NEAR(params[1], 2.25, 1e-12);
}

TEST(PolygonSegmentTests, ManyContactsAreUndeterminedAndKeptOffStandardOutput)
{
    // A comb: the segment along y = 2 meets its teeth eight times.
    Polyline2d comb = ring({{0, 0}, {6, 0}, {6, 3}, {5, 3}, {5, 1}, {4, 1}, {4, 3}, {3, 3}, {3, 1}, {2, 1}, {2, 3}, {0, 3}});
    ELineSegmentPolygonIntersection kind;
    kr::vector<Point2> pts;
    kr::vector<double> params;
    // Capturing has to start before the call and end before the expectations, so that their own
    // failure messages still reach the real output.
    testing::internal::CaptureStdout();
    intersectLineSegmentWithPolygon(Point2(-1, 2), Point2(7, 2), comb, kind, pts, params, 1e-6);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The kind is undetermined, yet the contacts found are still handed back.
    EXPECT_EQ(kind, kSegmentPolygonUndetermined);
    EXPECT_EQ(pts.size(), 6);
    EXPECT_EQ(params.size(), 6);
    EXPECT_EQ(printed, "");
}

TEST(PolygonOverlap, RelationsOfSquares)
{
    Polyline2d big = box(0, 0, 4, 4), small = box(1, 1, 2, 2), corner = box(3, 3, 5, 5), far = box(10, 10, 11, 11);
    EPolygonsIntersection kind;
    Polyline2d out;

    intersectPolygons(big, box(0, 0, 4, 4), kind, out, 1e-6);
    EXPECT_EQ(kind, kPolygonsCoincident);
    EXPECT_EQ(out.getNumVertices(), big.getNumVertices());

    // Whichever argument is the inner polygon, the outline returned is the inner one, here with
    // area 1.
    intersectPolygons(big, small, kind, out, 1e-6);
    EXPECT_EQ(kind, kPolygonsSecondInsideFirst);
    EXPECT_NEAR(signedArea(out), 1.0, 1e-12);
    intersectPolygons(small, big, kind, out, 1e-6);
    EXPECT_EQ(kind, kPolygonsFirstInsideSecond);
    EXPECT_NEAR(signedArea(out), 1.0, 1e-12);

    // The squares share the region from (3, 3) to (4, 4), of area 1. The positive sign of the area
    // also requires a counter-clockwise outline.
    intersectPolygons(big, corner, kind, out, 1e-6);
    EXPECT_EQ(kind, kPolygonsOverlapping);
    EXPECT_TRUE(out.getClosed());
    EXPECT_NEAR(signedArea(out), 1.0, 1e-12);
    for (int i = 0; i < out.getNumVertices(); ++i) {
        const Point2& p = out.getVertex(i).point;
        EXPECT_TRUE(p[0] >= 3 - 1e-12 && p[0] <= 4 + 1e-12 && p[1] >= 3 - 1e-12 && p[1] <= 4 + 1e-12);
    }

    // out still holds the previous overlap, so zero vertices shows that a disjoint result clears
    // it.
    intersectPolygons(big, far, kind, out, 1e-6);
    EXPECT_EQ(kind, kPolygonsDisjoint);
    EXPECT_EQ(out.getNumVertices(), 0);
}

// Polygons that only touch share no area: they are disjoint, whatever
// outline the walk along the shared boundary collects.
TEST(PolygonOverlap, TouchingPolygonsAreDisjoint)
{
    const Polyline2d left = box(0, 0, 2, 2);
    const Polyline2d touching[] = {
        box(2, 0, 4, 2),   // the whole edge shared
        box(2, 1, 4, 3),   // part of an edge
        box(2, -1, 4, 3),  // an edge within a longer one
        box(2, 2, 4, 4),   // a corner
        ring({{2, 0}, {3, 1}, {2, 2}, {2, 0}}),
    };
    for (const Polyline2d& other : touching) {
        for (bool swapped : {false, true}) {
            EPolygonsIntersection kind;
            // Filled beforehand, so that the check for zero vertices proves the output is emptied
            // and not merely left unused.
            Polyline2d out = box(7, 7, 8, 8);
            intersectPolygons(swapped ? other : left, swapped ? left : other, kind, out, 1e-6);
            EXPECT_EQ(kind, kPolygonsDisjoint) << other.getVertex(0).point[1] << " " << swapped;
            EXPECT_EQ(out.getNumVertices(), 0);
        }
    }
}

TEST(PolygonOverlap, InvalidInputLeavesTheOutputAlone)
{
    // The last vertex differs from the first. The overlap test refuses such a ring, whereas the
    // point test closes it.
    Polyline2d open;
    for (const Point2& p : {Point2(0, 0), Point2(4, 0), Point2(4, 4), Point2(0, 4)})
        open.appendVertex(p);
    Polyline2d triangle = ring({{0, 0}, {1, 0}, {0, 1}});
    Polyline2d line = ring({{0, 0}, {1, 0}, {2, 0}});  // no area
    Polyline2d keep = box(7, 7, 8, 8);
    for (const Polyline2d* bad : {&open, &line}) {
        // Starts as a different kind, so the expected value must have been written by the call.
        EPolygonsIntersection kind = kPolygonsDisjoint;
        Polyline2d out = keep;
        intersectPolygons(*bad, box(0, 0, 1, 1), kind, out, 1e-6);
        EXPECT_EQ(kind, kPolygonsInvalid);
        // Invalid input does not clear the outline, unlike a disjoint pair; the vertex count is
        // compared with that of the box put there before.
        EXPECT_EQ(out.getNumVertices(), keep.getNumVertices());
        intersectPolygons(box(0, 0, 1, 1), *bad, kind, out, 1e-6);
        EXPECT_EQ(kind, kPolygonsInvalid);
    }
    // A triangle is the smallest valid polygon: four stored vertices.
    EPolygonsIntersection kind;
    Polyline2d out;
    intersectPolygons(triangle, box(-1, -1, 2, 2), kind, out, 1e-6);
    EXPECT_EQ(kind, kPolygonsFirstInsideSecond);
}

TEST(PolygonOverlap, AnEdgeCuttingBetweenCornersIsNotContainment)
{
    // Every corner of the square lies inside the U, but the U's notch cuts
    // into the square from above: the overlap is the square less the notch.
    Polyline2d square = box(0, 0, 4, 4);
    // The notch spans x from 1 to 3 and is open above y = 2. Within the square it takes away 2 * 2
    // = 4, so the overlap is 16 - 4 = 12. A containment test that looked only at the square's
    // corners would report 16.
    Polyline2d u = ring({{-1, -1}, {5, -1}, {5, 5}, {3, 5}, {3, 2}, {1, 2}, {1, 5}, {-1, 5}});
    for (bool squareFirst : {true, false}) {
        EPolygonsIntersection kind;
        Polyline2d out;
        if (squareFirst)
            intersectPolygons(square, u, kind, out, 1e-6);
        else
            intersectPolygons(u, square, kind, out, 1e-6);
        EXPECT_EQ(kind, kPolygonsOverlapping) << squareFirst;
        EXPECT_TRUE(out.getClosed());
        EXPECT_NEAR(signedArea(out), 12.0, 1e-9) << squareFirst;
    }
}

namespace {

// A star-shaped, generally concave polygon, counter-clockwise.
std::vector<Point2> star(std::mt19937& rng, double cx, double cy, int n)
{
    // The jitter keeps each corner between 0.2 and 0.8 of its own angular slot, so the angles
    // strictly increase. Neighbours are at most 1.6 slots apart, which is 144 degrees for n = 4,
    // so the outline goes once round the centre without crossing itself.
    std::uniform_real_distribution<double> radius(0.6, 2.0), jitter(-0.3, 0.3);
    std::vector<Point2> pts;
    for (int i = 0; i < n; ++i) {
        // Angle and radius are drawn in separate statements, which fixes the order in which the
        // generator is used.
        const double a = 2.0 * M_PI * (i + 0.5 + jitter(rng)) / n;
        const double r = radius(rng);
        pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return pts;
}

// Writes the points as a Python list of pairs. Seventeen digits bring the doubles through text
// unchanged, and Python accepts the trailing comma. The first point is not repeated, since shapely
// closes the ring itself.
std::string wkt(const std::vector<Point2>& pts)
{
    std::ostringstream s;
    s.precision(17);
    s << "[";
    for (const Point2& p : pts)
        s << "(" << p[0] << "," << p[1] << "),";
    s << "]";
    return s.str();
}

}  // namespace

TEST(PolygonOverlap, AgreesWithShapelyOnRandomConcavePolygons)
{
    if (!meshtest::havePythonModules("shapely.geometry"))
        GTEST_SKIP() << "shapely is not installed";
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> offset(-3.0, 3.0), scale(0.2, 1.0);
    struct Pair {
        std::vector<Point2> a, b;
    };
    std::vector<Pair> pairs;
    for (int k = 0; k < 200; ++k) {
        Pair p;
        // The first polygon has 5 to 10 corners and the second 4 to 8; the different cycles of 6
        // and 5 mix the counts.
        p.a = star(rng, 0.0, 0.0, 5 + k % 6);
        // Drawn one by one: the order of evaluation of arguments differs
        // between compilers.
        const double cy = offset(rng);
        const double cx = offset(rng);
        p.b = star(rng, cx, cy, 4 + k % 5);
        // Scaling about the origin shrinks the offset along with the polygon: the centre ends
        // within 0.45 of the origin on each axis and the corners within 0.3 of that centre. This
        // makes containment in the first polygon likely but does not force it.
        if (k % 7 == 0)  // some nested pairs
            for (Point2& q : p.b)
                q = Point2(0.15 * q[0], 0.15 * q[1]);
        pairs.push_back(p);
    }
    std::string script = "from shapely.geometry import Polygon\npairs=[\n";
    for (const Pair& p : pairs)
        script += "(" + wkt(p.a) + "," + wkt(p.b) + "),\n";
    // The relation numbers must equal the values of EPolygonsIntersection, since they are compared
    // with int(kind) below. The order of the tests matters: zero area comes first, so touching
    // counts as disjoint, and equality comes before containment, because equal polygons also
    // contain each other. Each pair prints three numbers: relation, area and number of pieces.
    script +=
        "]\nfor a,b in pairs:\n"
        "  A=Polygon(a); B=Polygon(b); I=A.intersection(B)\n"
        "  rel = 1 if I.area==0 else (4 if A.equals(B) else (2 if A.contains(B) else (3 if B.contains(A) else 5)))\n"
        "  parts = len(I.geoms) if hasattr(I,'geoms') else 1\n"
        "  print(rel, repr(I.area), parts)\n";
    const std::vector<double> ref = meshtest::runPython(script);
    // Guards the indexing by 3 * k below, for instance when the script fails and prints nothing.
    ASSERT_EQ(ref.size(), 3 * pairs.size());
    int singlePieceOverlaps = 0;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const int rel = int(ref[3 * k]);
        const double area = ref[3 * k + 1];
        const int parts = int(ref[3 * k + 2]);
        Polyline2d a = ring(pairs[k].a), b = ring(pairs[k].b), out;
        EPolygonsIntersection kind;
        intersectPolygons(a, b, kind, out, 1e-9);
        EXPECT_EQ(int(kind), rel) << "pair " << k;
        // The area is compared only when the overlap is a single piece. shapely sums all pieces,
        // while intersectPolygons returns one outline, so the two would differ for a split
        // overlap.
        if (rel == kPolygonsOverlapping && parts == 1 && kind == kPolygonsOverlapping) {
            ++singlePieceOverlaps;
            EXPECT_NEAR(signedArea(out), area, 1e-7 * (1.0 + area)) << "pair " << k;
        }
        if (rel == kPolygonsSecondInsideFirst || rel == kPolygonsFirstInsideSecond)
            EXPECT_NEAR(signedArea(out), area, 1e-9 * (1.0 + area)) << "pair " << k;
    }
    // Makes sure the area comparison ran on a fair number of pairs and was not skipped by its
    // condition nearly every time.
    EXPECT_GT(singlePieceOverlaps, 30);
}

// An edge of the first polygon crosses the second's boundary four times: the
// overlap has two pieces, and the walk follows the one it reaches first.
TEST(PolygonOverlap, EdgeCrossingFourTimesGivesTheFirstPiece)
{
    // Both polygons are listed without the closing point; ring adds it at the call.
    const std::vector<Point2> a = {{0.86711117624048728, 1.1182530291921606},
                                   {-0.20932155416417181, 1.8877780442390988},
                                   {-1.7904182122653669, -0.19395032695908568},
                                   {-0.016265162383747499, -0.96570428319564727},
                                   {0.85861278169408994, -0.55302305745008384}};
    const std::vector<Point2> b = {{-0.049177684067620575, 1.7598604719662443},
                                   {-1.481480873547689, 2.4169067310573871},
                                   {-2.4069469205371528, 2.1433561415867319},
                                   {-3.6427670493084774, 1.015509437411636},
                                   {-2.7829014702413275, -0.10316038617344381},
                                   {-0.93871832164757607, -0.22253978280743802},
                                   {-0.97589862531366189, 1.0533478240831804}};
    // The two pieces' areas (shapely).
    const double pieceNearTop = 0.07120864805620358, pieceBelow = 0.46010896260475587;
    for (bool swapped : {false, true}) {
        Polyline2d out;
        EPolygonsIntersection kind;
        intersectPolygons(ring(swapped ? b : a), ring(swapped ? a : b), kind, out, 1e-9);
        EXPECT_EQ(kind, kPolygonsOverlapping) << swapped;
        // The absolute value leaves the outline's orientation out of this check.
        const double area = std::fabs(signedArea(out));
        // Either piece is accepted, because the one reached first may depend on which polygon is
        // passed first. The sum of both, about 0.531, would fail.
        EXPECT_TRUE(std::fabs(area - pieceNearTop) < 1e-9 || std::fabs(area - pieceBelow) < 1e-9)
            << swapped << ": " << area;
    }
}
