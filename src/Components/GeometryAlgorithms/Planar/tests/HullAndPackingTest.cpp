/*
 * Checks convex hulls, minimum-area bounding rectangles and rectangle packing on small hand-worked
 * inputs and on seeded random ones. The hull tests compare exact indices or coordinates, with
 * SciPy as reference for the random clouds. The rectangle tests build their polylines with loop
 * and rotatedRect, then measure the result through its corners p0 to p3 with side and inRect. The
 * packing tests rely on pack rewriting the ranges in place, so the original sizes are kept aside
 * where they are needed afterwards.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "GeometryAlgorithms/Planar/HullAndPacking.h"
#include "GeometryAlgorithms/TestSupport/PyOracle.h"

using namespace krGeom;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Range2d;

TEST(ConvexHull, SmallAndDegenerateInputs)
{
    // The expected hull is a list of indices into pts, so it also fixes which of several equal
    // points is reported and where the cycle starts.
    struct Case {
        kr::vector<Point2> pts;
        std::vector<int> hull;
        bool ok;
    };
    // In the last case (1, 0) lies on the bottom edge and is dropped, and of the two copies of (2,
    // 0) the first, index 1, is reported. The cycle therefore reads 1, 3, 0.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 2, 3, 0}, true},  // from the lowest, rightmost corner
        {{{0, 0}, {1, 1}, {2, 2}}, {0, 2}, true},                 // collinear: the extremes
        {{{1, 1}, {1, 1}, {1, 1}}, {0, 2}, true},                 // coincident
        {{{3, 3}, {3, 3}}, {0, 1}, true},
        {{{0, 0}, {2, 0}, {1, 0}, {1, 1}, {2, 0}}, {1, 3, 0}, true},
    };
    for (const Case& c : cases) {
        kr::vector<int> hull;
        EXPECT_EQ(convexHull2d(c.pts, hull), c.ok);
        // The size has to match before the loop below may index hull.
        ASSERT_EQ(size_t(hull.size()), c.hull.size());
        for (size_t k = 0; k < c.hull.size(); ++k)
            EXPECT_EQ(hull[int(k)], c.hull[k]) << k;
    }
    // Fewer than three points come back as they are.
    kr::vector<Point2> one = {{5, 5}}, out = {{9, 9}};
    kr::vector<int> idx;
    EXPECT_TRUE(convexHull2d(one, idx));
    EXPECT_EQ(idx.size(), 1);
    kr::vector<Point2> nothing;
    // The output starts with one point, so a size of 0 shows that an empty input clears it and
    // still counts as success. The polyline form below does the opposite: it returns false and
    // keeps what was there.
    EXPECT_TRUE(convexHull2d(nothing, out));
    EXPECT_EQ(out.size(), 0);
    // Polylines without vertices have no hull; the output stays.
    Polyline2d empty;
    kr::vector<const Polyline2d*> lines = {&empty};
    kr::vector<Point> kept = {Point(1, 2, 3)};
    EXPECT_FALSE(convexHull2d(lines, kept));
    EXPECT_EQ(kept.size(), 1);
}

TEST(ConvexHull, PolylineFormsGatherEveryVertex)
{
    Polyline2d a, b;
    for (const Point2& p : {Point2(0, 0), Point2(1, 0)})
        a.appendVertex(p);
    for (const Point2& p : {Point2(1, 1), Point2(0, 1), Point2(0.5, 0.5)})
        b.appendVertex(p);
    // The first polyline alone has two points and could not give four corners. The point (0.5,
    // 0.5) of the second is interior and must vanish.
    kr::vector<const Polyline2d*> lines = {&a, &b};
    kr::vector<Point> hull;
    ASSERT_TRUE(convexHull2d(lines, hull));
    ASSERT_EQ(hull.size(), 4);
    // The cycle starts at the lowest, rightmost corner and runs counter-clockwise: (1, 0), (1, 1),
    // (0, 1), (0, 0). The planar input comes back as 3D points with z = 0.
    EXPECT_EQ(hull[0], Point(1, 0, 0));
    EXPECT_EQ(hull[2], Point(0, 1, 0));
}

TEST(ConvexHull, AgreesWithScipy)
{
    if (!meshtest::havePythonModules("scipy.spatial, numpy"))
        GTEST_SKIP() << "SciPy is not installed";
    std::mt19937 rng(3);
    std::normal_distribution<double> g(0.0, 10.0);
    for (int round = 0; round < 5; ++round) {
        // Cloud sizes of 10, 50, 90, 130 and 170 points.
        const int n = 10 + 40 * round;
        kr::vector<Point2> pts;
        std::vector<double> xs, ys;
        for (int i = 0; i < n; ++i) {
            // A grid-snapped cloud has collinear and repeated points.
            const double x = std::round(g(rng)), y = std::round(g(rng));
            pts.push_back(Point2(x, y));
            xs.push_back(x);
            ys.push_back(y);
        }
        // Seventeen significant digits carry a double through text without loss, which is why the
        // coordinates can be compared with EXPECT_EQ below. The script prints x and y for each
        // hull vertex, so ref holds two numbers per vertex.
        const std::vector<double> ref = meshtest::runPython(
            "import numpy as np\nfrom scipy.spatial import ConvexHull\n"
            "p=np.column_stack((" + meshtest::pyList(xs) + "," + meshtest::pyList(ys) + "))\n"
            "h=ConvexHull(p)\nprint(' '.join('%.17g %.17g'%tuple(p[i]) for i in h.vertices))\n");
        ASSERT_FALSE(ref.empty());
        kr::vector<Point2> hull;
        ASSERT_TRUE(convexHull2d(pts, hull));
        ASSERT_EQ(size_t(hull.size()) * 2, ref.size()) << "n=" << n;
        // Same cycle, both counter-clockwise: find our start in SciPy's list.
        const size_t m = ref.size() / 2;
        // m is one past the last vertex and means not found; the assertion after the search turns
        // that into a failure instead of comparing from a wrong start.
        size_t start = m;
        for (size_t k = 0; k < m; ++k)
            if (ref[2 * k] == hull[0][0] && ref[2 * k + 1] == hull[0][1])
                start = k;
        ASSERT_LT(start, m);
        for (size_t k = 0; k < m; ++k) {
            const size_t r = (start + k) % m;
            EXPECT_EQ(hull[int(k)][0], ref[2 * r]);
            EXPECT_EQ(hull[int(k)][1], ref[2 * r + 1]);
        }
    }
}

namespace {

// Stores the points as given, without repeating the first one at the end.
Polyline2d loop(const std::vector<Point2>& pts)
{
    Polyline2d p;
    for (const Point2& q : pts)
        p.appendVertex(q);
    return p;
}

double side(const Point2& a, const Point2& b) { return krLinear::distance(a, b); }

// Whether p lies in the rectangle (boundary order p0, p1, p3, p2).
bool inRect(const Point2& p, const Rect2& r, double tol)
{
    // p3 is the corner opposite p0, so walking p0, p1, p2, p3 would cross the rectangle's
    // diagonal.
    const Point2 ring[4] = {r.p0, r.p1, r.p3, r.p2};
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const krLinear::Vector2 e = ring[(i + 1) % 4] - ring[i], w = p - ring[i];
        // Cross product over edge length: the signed distance of p from the line through this
        // edge.
        const double c = (e[0] * w[1] - e[1] * w[0]) / e.length();
        if (std::fabs(c) <= tol)
            continue;
        // The first edge that p is clearly off fixes the expected side, and the others must agree.
        // The test thus works for rectangles of either orientation.
        if (sign == 0)
            sign = c > 0 ? 1 : -1;
        else if ((c > 0 ? 1 : -1) != sign)
            return false;
    }
    return true;
}

// Corners of a w by h rectangle turned by angle about its centre (cx, cy), counter-clockwise from
// the one that was lower left before turning.
std::vector<Point2> rotatedRect(double cx, double cy, double w, double h, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<Point2> pts;
    for (const Point2& q : {Point2(-w / 2, -h / 2), Point2(w / 2, -h / 2), Point2(w / 2, h / 2), Point2(-w / 2, h / 2)})
        pts.emplace_back(cx + c * q[0] - s * q[1], cy + s * q[0] + c * q[1]);
    return pts;
}

}  // namespace

TEST(MinAreaBound, RotatedRectangleComesBackGrownByTheMargin)
{
    const std::vector<Point2> pts = rotatedRect(3, -2, 4, 2, 0.5);
    Polyline2d p = loop(pts);
    kr::vector<const Polyline2d*> lines = {&p};
    Rect2 r;
    float ratio = -1;
    minAreaBound(lines, 0.5, r, ratio);
    // The ratio is 1 although the margin enlarges the rectangle from area 8 to 15, so it compares
    // the areas before the margin is added.
    EXPECT_NEAR(ratio, 1.0f, 1e-6f);
    const double s1 = side(r.p0, r.p1), s2 = side(r.p0, r.p2);
    // Which of the two directions becomes p0 to p1 is left open here, so the sides are compared by
    // size: 4 + 2 * 0.5 = 5 and 2 + 2 * 0.5 = 3.
    EXPECT_NEAR(std::max(s1, s2), 5.0, 1e-9);
    EXPECT_NEAR(std::min(s1, s2), 3.0, 1e-9);
    EXPECT_NEAR(side(r.p3, r.p1), s2, 1e-9);
    for (const Point2& q : pts)
        EXPECT_TRUE(inRect(q, r, -0.5 + 1e-9));  // half a unit inside every side

    // Cutting a corner keeps the rectangle and raises the ratio.
    std::vector<Point2> cut = pts;
    // The corner is saved because the next line overwrites it, and the second cut point is
    // measured from it too. The cut removes a triangle with legs 0.8 and 0.4, area 0.16, so the
    // ratio becomes 8 / 7.84, about 1.02.
    const Point2 c0 = cut[0];
    cut[0] = krLinear::combine(0.8, c0, 0.2, cut[1]);
    cut.insert(cut.begin(), krLinear::combine(0.8, c0, 0.2, cut[3]));
    Polyline2d pc = loop(cut);
    kr::vector<const Polyline2d*> cutLines = {&pc};
    minAreaBound(cutLines, 0.0, r, ratio);
    EXPECT_GT(ratio, 1.0f);
    EXPECT_NEAR(side(r.p0, r.p1) * side(r.p0, r.p2), 8.0, 1e-9);
}

TEST(MinAreaBound, SquaresPointsAndSegments)
{
    // An axis-aligned square stays itself.
    Polyline2d sq = loop({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    kr::vector<const Polyline2d*> lines = {&sq};
    Rect2 r;
    float ratio;
    minAreaBound(lines, 0.0, r, ratio);
    EXPECT_NEAR(ratio, 1.0f, 1e-6f);
    // With no margin p0 is the corner with the smallest coordinates and p3 the one with the
    // largest.
    EXPECT_NEAR(r.p0[0], 0.0, 1e-12);
    EXPECT_NEAR(r.p0[1], 0.0, 1e-12);
    EXPECT_NEAR(r.p3[0], 2.0, 1e-12);
    EXPECT_NEAR(r.p3[1], 2.0, 1e-12);

    // One point: a square of side twice the margin around it.
    Polyline2d dot = loop({{1, 1}});
    kr::vector<const Polyline2d*> one = {&dot};
    minAreaBound(one, 0.25, r, ratio);
    EXPECT_EQ(ratio, 1.0f);
    EXPECT_NEAR(side(r.p0, r.p1), 0.5, 1e-12);
    EXPECT_NEAR(side(r.p0, r.p2), 0.5, 1e-12);
    // The point's coordinate less the margin: 1 - 0.25.
    EXPECT_NEAR(r.p0[0], 0.75, 1e-12);

    // Two points: the segment grown by the margin.
    Polyline2d seg = loop({{0, 0}, {3, 4}});
    kr::vector<const Polyline2d*> two = {&seg};
    minAreaBound(two, 1.0, r, ratio);
    // A segment has no area to divide by, and the ratio is reported as FLT_MAX. The sides are 5 +
    // 2 * 1 along the segment, which is p0 to p1, and 0 + 2 * 1 across it.
    EXPECT_EQ(ratio, FLT_MAX);
    EXPECT_NEAR(side(r.p0, r.p1), 7.0, 1e-9);
    EXPECT_NEAR(side(r.p0, r.p2), 2.0, 1e-9);

    // Nothing: untouched, ratio 0.
    Polyline2d empty;
    kr::vector<const Polyline2d*> none = {&empty};
    // A marker value, to show that the rectangle is not written when there are no vertices; the
    // ratio still is.
    r.p0 = Point2(42, 42);
    minAreaBound(none, 1.0, r, ratio);
    EXPECT_EQ(ratio, 0.0f);
    EXPECT_EQ(r.p0, Point2(42, 42));
}

TEST(MinAreaBound, TurnedSquareIsNotSnappedOutOfItsInput)
{
    // A square turned by 45 degrees: the axis-aligned square of the same
    // side would leave its corners outside.
    const std::vector<Point2> pts = rotatedRect(0, 0, 2, 2, M_PI / 4);
    Polyline2d p = loop(pts);
    kr::vector<const Polyline2d*> lines = {&p};
    Rect2 r;
    float ratio;
    minAreaBound(lines, 0.01, r, ratio);
    // The corners lie about 1.414 from the centre, while an axis-aligned square of side 2.02
    // reaches only 1.01 along each axis.
    for (const Point2& q : pts)
        EXPECT_TRUE(inRect(q, r, 1e-9)) << q[0] << "," << q[1];
    EXPECT_NEAR(side(r.p0, r.p1), 2.02, 1e-9);
}

TEST(Pack, PlacesInOrderAndSplitsLeaves)
{
    // Only the size of a range matters to pack: this unit square is moved from (3, 3) to the
    // origin.
    kr::vector<Range2d> one = {Range2d(Point2(3, 3), Point2(4, 4))};
    ASSERT_TRUE(pack(one));
    EXPECT_EQ(one[0].min(), Point2(0, 0));
    EXPECT_EQ(one[0].max(), Point2(1, 1));

    // The first rectangle fills the left half at full height, which leaves exactly the right half,
    // from x = 0.5, for the second.
    kr::vector<Range2d> halves = {Range2d(Point2(0, 0), Point2(0.5, 1)), Range2d(Point2(5, 5), Point2(5.5, 6))};
    ASSERT_TRUE(pack(halves));
    EXPECT_EQ(halves[0].min(), Point2(0, 0));
    EXPECT_EQ(halves[1].min(), Point2(0.5, 0));
    EXPECT_EQ(halves[1].max(), Point2(1, 1));

    // Two squares of side 0.7 need 1.4 along one axis, so they cannot both go into the unit
    // square.
    kr::vector<Range2d> tooBig = {Range2d(Point2(0, 0), Point2(0.7, 0.7)), Range2d(Point2(0, 0), Point2(0.7, 0.7))};
    EXPECT_FALSE(pack(tooBig));
}

TEST(Pack, ShrinksUntilEverythingFitsThenScalesUp)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> size(0.1, 0.6);
    kr::vector<Range2d> rects;
    std::vector<Point2> sizes;
    for (int i = 0; i < 12; ++i) {
        const double w = size(rng), h = size(rng);
        rects.push_back(Range2d(Point2(i, i), Point2(i + w, i + h)));
        // pack overwrites the ranges, so the sizes are stored here to recover the scale factor
        // later.
        sizes.emplace_back(w, h);
    }
    pack(rects, 4);
    Range2d all = rects[0];
    // Negative means not yet set. The first rectangle's width supplies the factor, and the other
    // widths and all heights are held to it.
    double scale = -1.0;
    for (int i = 0; i < rects.size(); ++i) {
        all.include(rects[i]);
        const Point2 s = rects[i].size();
        const double f = s[0] / sizes[size_t(i)][0];
        if (scale < 0)
            scale = f;
        EXPECT_NEAR(f, scale, 1e-6) << i;  // one factor for everything
        EXPECT_NEAR(s[1] / sizes[size_t(i)][1], scale, 1e-6) << i;
        for (int j = 0; j < i; ++j) {
            // Two rectangles do not overlap when they are separated along at least one axis; the
            // slack lets shared edges pass.
            const bool apart = rects[i].min()[0] >= rects[j].max()[0] - 1e-9 ||
                               rects[j].min()[0] >= rects[i].max()[0] - 1e-9 ||
                               rects[i].min()[1] >= rects[j].max()[1] - 1e-9 ||
                               rects[j].min()[1] >= rects[i].max()[1] - 1e-9;
            EXPECT_TRUE(apart) << i << " overlaps " << j;
        }
    }
    EXPECT_GE(all.min()[0], -1e-9);
    EXPECT_GE(all.min()[1], -1e-9);
    // The longer side of the common bound must reach 1, which shows that the layout was scaled up
    // to fill the unit square after shrinking.
    EXPECT_NEAR(std::max(all.max()[0], all.max()[1]), 1.0, 1e-9);
}
