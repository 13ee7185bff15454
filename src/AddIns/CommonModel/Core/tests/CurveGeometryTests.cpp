// Free geometry functions: a plane clipped to a box, plane tests, boxes,
// straight curves, curve intersections with the tolerant ends, and points
// and orientation of closed outlines of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Range.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "NurbsKernel/C/objects/nux_env.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

// A degree-1 spline through the points, parameter i at point i, or by
// chord length as the kernel's own lines run.
krNUX::nuxCompactSpline poly(const std::vector<Point>& pts, bool byLength = false)
{
    // The kernel's knots run from index -1 to n, two more than the points, with the first and last
    // values doubled. Three points with unit steps give 0, 0, 1, 2, 2. At least two points are
    // needed for one span.
    const int n = static_cast<int>(pts.size());
    krNUX::nuxCompactSpline s(n - 1, 1, 0, 3, false);
    s.knot(-1) = 0;
    double at = 0.0;
    for (int i = 0; i < n; ++i) {
        // By length, the parameter grows by the distance walked: (0, 0, 0) to (3, 4, 0) puts the
        // second knot at 5. Two equal neighbours would then share a knot value.
        if (i > 0)
            at += byLength ? krLinear::distance(pts[static_cast<size_t>(i - 1)], pts[static_cast<size_t>(i)]) : 1.0;
        s.knot(i) = at;
    }
    // The closing knot repeats the last value, as knot -1 repeats the first, so the curve starts
    // and ends exactly on its outer points.
    s.knot(n) = at;
    for (int j = 0; j < n; ++j)
        for (int q = 0; q < 3; ++q)
            s.CV(j)[q] = pts[static_cast<size_t>(j)][q];
    // Knots and control points were written in place, so this call comes after the last of those
    // writes.
    s.modified();
    return s;
}

// A square outline of four lines, counter-clockwise unless asked.
kr::vector<krNUX::nuxCompactSpline> square(double x0, double y0, double size, bool ccw = true)
{
    std::vector<Point> c = {Point(x0, y0, 0), Point(x0 + size, y0, 0), Point(x0 + size, y0 + size, 0),
                            Point(x0, y0 + size, 0)};
    // Reversing the corners starts the walk at the top left and goes right, down and left, which
    // is clockwise. The lines are built afterwards, so they still join end to start.
    if (!ccw)
        std::reverse(c.begin(), c.end());
    kr::vector<krNUX::nuxCompactSpline> loop;
    // The modulo joins the last corner back to the first. Without it the outline would be open on
    // one side.
    for (size_t i = 0; i < 4; ++i)
        loop.push_back(poly({c[i], c[(i + 1) % 4]}, true));
    return loop;
}

// Six planes with normals pointing out of the cube, in the order low x, high x, low y, high y, low
// z, high z. The hexagon test indexes this list with 0 to 5.
kr::vector<krLinear::Plane> unitBoxFaces()
{
    kr::vector<krLinear::Plane> f;
    f.push_back(krLinear::Plane(Point(0, 0, 0), krLinear::Normal(-1, 0, 0)));
    f.push_back(krLinear::Plane(Point(1, 0, 0), krLinear::Normal(1, 0, 0)));
    f.push_back(krLinear::Plane(Point(0, 0, 0), krLinear::Normal(0, -1, 0)));
    f.push_back(krLinear::Plane(Point(0, 1, 0), krLinear::Normal(0, 1, 0)));
    f.push_back(krLinear::Plane(Point(0, 0, 0), krLinear::Normal(0, 0, -1)));
    f.push_back(krLinear::Plane(Point(0, 0, 1), krLinear::Normal(0, 0, 1)));
    return f;
}

// The limit itself does not count as near. The default suits points that are computed directly;
// tests that read the kernel's intersections pass a wider one.
bool near(const Point& a, const Point& b, double tol = 1e-9)
{
    return krLinear::distance(a, b) < tol;
}

// Gives a test its own document and builds curves in that document's group. The document is a
// member, so keep the fixture in scope for as long as its curves are used.
struct CurveFixture {
    cmtest::CMDoc d;
    kr::Reference<NurbsCurve> make(const krNUX::nuxCompactSpline& s)
    {
        return NurbsCurve::create(s, d.group.get(), 0);
    }
};

}  // namespace

TEST(ClipPlaneToBox, MissEdgeAndCornerGiveNothingAPaddedPairAndATripledCorner)
{
    const krLinear::Range3d box(Point(0, 0, 0), Point(1, 1, 1));
    kr::vector<Point> out;
    // A leftover point shows that the call empties the list first. The later calls reuse the same
    // list for the same reason.
    out.push_back(Point(7, 7, 7));
    // The plane z = 2 lies wholly above the box, whose top is z = 1.
    clipPlaneToBox(krLinear::Plane(Point(0, 0, 2), krLinear::Normal(0, 0, 1)), box, unitBoxFaces(), out);
    EXPECT_TRUE(out.empty());

    // Through the edge x = y = 0 only.
    clipPlaneToBox(krLinear::Plane(Point(0, 0, 0), krLinear::Normal(1, 1, 0)), box, unitBoxFaces(), out);
    // An edge has only two ends, so the answer is padded to four points in the order first,
    // second, second, first. Callers that need distinct corners have to drop the repeats.
    ASSERT_EQ(out.size(), 4);
    EXPECT_TRUE(near(out[0], out[3]));
    EXPECT_TRUE(near(out[1], out[2]));
    EXPECT_FALSE(near(out[0], out[1]));
    for (const Point& p : out) {
        EXPECT_NEAR(p[0], 0.0, 1e-9);
        EXPECT_NEAR(p[1], 0.0, 1e-9);
    }

    // Through the corner at the origin only.
    clipPlaneToBox(krLinear::Plane(Point(0, 0, 0), krLinear::Normal(1, 1, 1)), box, unitBoxFaces(), out);
    // The single corner comes back three times, so even this touch yields as many points as a
    // triangle.
    ASSERT_EQ(out.size(), 3);
    for (const Point& p : out)
        EXPECT_TRUE(near(p, Point(0, 0, 0)));
}

// x + y + z = 1.5 cuts the unit cube in the regular hexagon whose corners
// are the permutations of (0, 0.5, 1).
TEST(ClipPlaneToBox, AHexagonComesInConvexOrderWhateverTheFaceOrder)
{
    const krLinear::Range3d box(Point(0, 0, 0), Point(1, 1, 1));
    // The point (0.5, 0.5, 0.5) sums to 1.5, which puts the plane through the middle of the cube.
    const krLinear::Plane cut(Point(0.5, 0.5, 0.5), krLinear::Normal(1, 1, 1));
    std::vector<Point> expected;
    // These must start in rising order, since next_permutation stops after the last ordering. From
    // here it yields six corners, (0, 0.5, 1) up to (1, 0.5, 0).
    std::array<double, 3> c = {0.0, 0.5, 1.0};
    do
        expected.push_back(Point(c[0], c[1], c[2]));
    while (std::next_permutation(c.begin(), c.end()));
    kr::vector<krLinear::Plane> faces = unitBoxFaces();
    // Rising order again, so that the loop below visits the 720 orderings of six faces.
    std::array<int, 6> order = {0, 1, 2, 3, 4, 5};
    int orders = 0;
    do {
        kr::vector<krLinear::Plane> shuffled;
        for (int i : order)
            shuffled.push_back(faces[i]);
        kr::vector<Point> out;
        clipPlaneToBox(cut, box, shuffled, out);
        ASSERT_EQ(out.size(), 6);
        // Six points in the result and exactly one match for each of six distinct corners leave no
        // room for a repeat or a stray point.
        for (const Point& e : expected)
            EXPECT_EQ(std::count_if(out.begin(), out.end(), [&](const Point& p) { return near(p, e); }), 1);
        // Every turn goes the same way round the normal.
        const krLinear::Vector n = krLinear::cross(out[1] - out[0], out[2] - out[0]);
        // The reference normal comes from the result's own first three points, so either direction
        // round the plane passes. In this regular hexagon each product is 0.1875; a repeated or
        // collinear point would give 0, and a turn back a negative value.
        for (int i = 0; i < 6; ++i) {
            const krLinear::Vector turn = krLinear::cross(out[(i + 1) % 6] - out[i], out[(i + 2) % 6] - out[(i + 1) % 6]);
            EXPECT_GT(krLinear::dot(turn, n), 1e-9) << i;
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()) && orders < 720);
}

TEST(CurveGeometry, PlaneTestsHoldAtExactlyTheToleranceAndFitCollinearPoints)
{
    // The points lie 0, 0.25 and 0.25 from z = 0, on both sides of it. The value 0.25 is exact in
    // binary, so the test at the tolerance itself is not blurred by rounding.
    const krNUX::nuxCompactSpline s = poly({Point(0, 0, 0), Point(1, 0, 0.25), Point(2, 0, -0.25)});
    const krLinear::Plane z0(Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    EXPECT_TRUE(isOnPlane(s, z0, 0.25));
    EXPECT_FALSE(isOnPlane(s, z0, 0.2499));
    // The distance is the mean of the unsigned offsets, (0 + 0.25 + 0.25) / 3. Signed offsets
    // would cancel to 0.
    EXPECT_DOUBLE_EQ(distanceFromPlane(s, z0), 0.5 / 3.0);
    // This curve is created without a spline. It counts as off the plane even with a wide
    // tolerance, yet its distance is 0, so a zero distance alone does not prove that a curve lies
    // on the plane.
    kr::Reference<NurbsCurve> empty = NurbsCurve::create(nullptr, 0);
    EXPECT_FALSE(isOnPlane(*empty, z0, 1.0));
    EXPECT_EQ(distanceFromPlane(*empty, z0), 0.0);
    krLinear::Plane fitted;
    EXPECT_FALSE(bestFitPlane(*empty, fitted));
    // Points on one line fit infinitely many planes. Only success is required here, not a
    // particular plane.
    EXPECT_TRUE(bestFitPlane(poly({Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2)}), fitted));
}

TEST(CurveGeometry, BoxesOfSplinesListsAndEntities)
{
    CurveFixture f;
    krGeom::BoundingBox box;
    ASSERT_TRUE(getBBox(poly({Point(1, 2, 3), Point(-1, 5, 0)}), box));
    // The box is compared with float literals; the whole numbers used here convert without
    // rounding.
    EXPECT_EQ(box.min()[0], -1.0f);
    EXPECT_EQ(box.max()[1], 5.0f);
    kr::vector<krNUX::nuxCompactSpline> list;
    // The copy already holds a box, and an empty list must leave it as it was.
    krGeom::BoundingBox kept(box);
    getBBox(list, kept);
    EXPECT_EQ(kept.min()[0], -1.0f);
    list.push_back(poly({Point(0, 0, 0), Point(1, 1, 1)}));
    list.push_back(poly({Point(4, -2, 0), Point(5, 0, 0)}));
    // The box still holds the first spline, whose top is z = 3. Afterwards the top is 1, so a list
    // with entries replaces the box instead of growing it.
    getBBox(list, box);
    EXPECT_EQ(box.min()[1], -2.0f);
    EXPECT_EQ(box.max()[0], 5.0f);
    EXPECT_EQ(box.max()[2], 1.0f);

    kr::Reference<NurbsCurve> c = f.make(poly({Point(0, 0, 0), Point(3, 4, 0)}));
    krGeom::BoundingBox fromEntity;
    ASSERT_TRUE(getBBox(f.d.view->getEntity(c.get()), fromEntity));
    EXPECT_EQ(fromEntity.max()[1], 4.0f);
    // Something that is neither curve nor point leaves the box alone.
    kr::Reference<epKernel::Group> other = epKernel::Group::create(f.d.doc.get(), 0);
    EXPECT_FALSE(getBBox(f.d.view->getEntity(other.get()), fromEntity));
    EXPECT_EQ(fromEntity.max()[1], 4.0f);
    // A selection with nothing in it also answers false and leaves the box from the curve in
    // place.
    kr::Reference<epKernel::SelectionSet> none(new epKernel::SelectionSet());
    EXPECT_FALSE(getBBox(none.get(), fromEntity));
    EXPECT_EQ(fromEntity.max()[1], 4.0f);
}

TEST(CurveGeometry, CurvesBecomeLinesAndAxesUnlessThePointsCoincide)
{
    CurveFixture f;
    // The curve starts with three points so that the change to a line shows in the count of
    // control points.
    kr::Reference<NurbsCurve> c = f.make(poly({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)}));
    setCurveToLine(c.get(), Point(1, 0, 0), Point(4, 4, 0));
    ASSERT_EQ(c->getSpline().degree, 1);
    ASSERT_EQ(c->getSpline().getNumCVs(), 2);
    ParametricDomain d;
    c->getDomain(d);
    // The line is parameterised by length: from (1, 0, 0) to (4, 4, 0) is 3 across and 4 up, so
    // the domain spans 5.
    EXPECT_NEAR(d.max() - d.min(), 5.0, 1e-12);
    Point end;
    c->evalPoint(d.max(), end);
    EXPECT_TRUE(near(end, Point(4, 4, 0)));
    // Coinciding points give no direction, so the call leaves the earlier line alone. The end is
    // read at the old domain limit and is still (4, 4, 0).
    setCurveToLine(c.get(), Point(2, 2, 2), Point(2, 2, 2));
    c->evalPoint(d.max(), end);
    EXPECT_TRUE(near(end, Point(4, 4, 0)));
    setAxisCurve(c.get(), Point(1, 1, 1), krLinear::Vector(0, 0, 1));
    // The domain has to be read again, because the curve has been replaced and the old limits no
    // longer apply.
    c->getDomain(d);
    Point start;
    c->evalPoint(d.min(), start);
    c->evalPoint(d.max(), end);
    // With a unit direction the axis reaches 100 to either side of its point: z runs from 1 - 100
    // = -99 to 1 + 100 = 101.
    EXPECT_TRUE(near(start, Point(1, 1, -99)));
    EXPECT_TRUE(near(end, Point(1, 1, 101)));
}

TEST(CurveGeometry, APlaneMeetsACurveWhereItCrosses)
{
    CurveFixture f;
    // The first leg climbs through z = 0 at the origin. The second falls from (0, 0, 1) to (2, 0,
    // -1) and passes z = 0 halfway, at (1, 0, 0).
    kr::Reference<NurbsCurve> c = f.make(poly({Point(0, 0, -1), Point(0, 0, 1), Point(2, 0, -1)}));
    kr::vector<Point> hits = planeCurveIntersections(krLinear::Plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1)), c.get());
    ASSERT_EQ(hits.size(), 2);
    // The hits may come in either order. With exactly two of them, both places found means neither
    // is reported twice.
    EXPECT_TRUE(near(hits[0], Point(0, 0, 0), 1e-3) || near(hits[1], Point(0, 0, 0), 1e-3));
    EXPECT_TRUE(near(hits[0], Point(1, 0, 0), 1e-3) || near(hits[1], Point(1, 0, 0), 1e-3));
    EXPECT_TRUE(planeCurveIntersections(krLinear::Plane(Point(0, 0, 5), krLinear::Normal(0, 0, 1)), c.get()).empty());
}

TEST(CurveIntersection, ListFormCountsEveryPairOnceAndLeavesTheCallersMap)
{
    CurveFixture f;
    kr::Reference<NurbsCurve> a = f.make(poly({Point(0, 0, 0), Point(4, 0, 0)}));
    kr::Reference<NurbsCurve> b = f.make(poly({Point(1, -1, 0), Point(1, 1, 0)}));
    kr::Reference<NurbsCurve> c = f.make(poly({Point(3, -1, 0), Point(3, 1, 0)}));
    kr::Reference<NurbsCurve> d = f.make(poly({Point(0, 2, 0), Point(4, 2.5, 0)}));
    kr::unordered_map<NurbsCurve*, NurbsInterSects> map;
    NurbsInterSects kept;
    // The entry gets recognisable contents, so that a call that cleared or refilled the map would
    // be noticed.
    kept.field = 7;
    kept.infos.push_back(NurbsInterSectInfo());
    map[d.get()] = kept;
    // a crosses b and c; b, c and d cross nothing else.
    EXPECT_EQ(simpleCurveCurveISector(kr::vector<NurbsCurve*>{a.get(), b.get(), c.get(), d.get()}, map), 2);
    // b against c is counted as well once they meet.
    kr::Reference<NurbsCurve> e = f.make(poly({Point(0, -0.5, 0), Point(4, 0.5, 0)}));
    // The new curve follows y = -0.5 + x / 4 and meets b at x = 1, a at x = 2 and c at x = 3.
    // Those three and the two crossings of a with b and c make five.
    EXPECT_EQ(simpleCurveCurveISector(kr::vector<NurbsCurve*>{a.get(), b.get(), c.get(), e.get()}, map), 5);
    // The size is checked before the lookups below, since operator[] would quietly add a missing
    // entry.
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map[d.get()].field, 7);
    EXPECT_EQ(map[d.get()].infos.size(), 1);
    // A lone curve is not paired with itself, and an empty list gives zero as well.
    EXPECT_EQ(simpleCurveCurveISector(kr::vector<NurbsCurve*>{a.get()}, map), 0);
    EXPECT_EQ(simpleCurveCurveISector(kr::vector<NurbsCurve*>{}, map), 0);
}

TEST(CurveIntersection, CrossingCurvesGiveTheirPointAndTheListsAreCleared)
{
    CurveFixture f;
    kr::Reference<NurbsCurve> a = f.make(poly({Point(0, 0, 0), Point(2, 0, 0)}));
    kr::Reference<NurbsCurve> b = f.make(poly({Point(1, -1, 0), Point(1, 1, 0)}));
    // Three stale entries in each list show that the call replaces the contents and does not
    // append to them.
    kr::vector<Point> P(3, Point(9, 9, 9));
    kr::vector<double> s(3, 9.0), t(3, 9.0);
    ASSERT_EQ(simpleCurveCurveISector(a.get(), b.get(), P, s, t), 1);
    ASSERT_EQ(P.size(), 1);
    EXPECT_TRUE(near(P[0], Point(1, 0, 0), 1e-6));
    // The crossing lies halfway along both curves, whose parameters run from 0 to 1.
    EXPECT_NEAR(s[0], 0.5, 1e-6);
    EXPECT_NEAR(t[0], 0.5, 1e-6);
    kr::Reference<NurbsCurve> far = f.make(poly({Point(5, 5, 0), Point(6, 5, 0)}));
    EXPECT_EQ(simpleCurveCurveISector(a.get(), far.get(), P, s, t), 0);
    // The lists still held the crossing from the first call, so they are emptied even when nothing
    // is found.
    EXPECT_TRUE(P.empty() && s.empty() && t.empty());
}

// An end 0.05 from the other curve, inside the tolerance, no crossing.
TEST(CurveIntersection, ATouchingEndGivesOneHitAtItsOwnDomainLimit)
{
    CurveFixture f;
    kr::Reference<NurbsCurve> a = f.make(poly({Point(0, 0, 0), Point(1, 0, 0)}));
    kr::Reference<NurbsCurve> b = f.make(poly({Point(1.05, -1, 0), Point(1.05, 1, 0)}));
    kr::vector<Point> P;
    kr::vector<double> s, t;
    ASSERT_EQ(betterCurveCurveISector(a.get(), b.get(), 0.1, P, s, t), 1);
    // The end snaps to the domain limit itself, hence the exact comparison. The other parameter is
    // computed and gets a tolerance. The reported point lies on b, at x = 1.05, not at a's end.
    EXPECT_EQ(s[0], 1.0);
    EXPECT_NEAR(t[0], 0.5, 1e-6);
    EXPECT_TRUE(near(P[0], Point(1.05, 0, 0), 1e-6));
    // The other way round the end is b's start.
    kr::Reference<NurbsCurve> c = f.make(poly({Point(1.05, 0.05, 0), Point(1.05, 1, 0)}));
    // The ends (1, 0, 0) and (1.05, 0.05, 0) are about 0.071 apart, inside 0.1. Both curves touch
    // with an end here, yet the pair is reported once.
    ASSERT_EQ(betterCurveCurveISector(a.get(), c.get(), 0.1, P, s, t), 1);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(s[0], 1.0);
    // The same gap of 0.071 is outside a tolerance of 0.01, and the curves do not cross, so
    // nothing remains.
    EXPECT_EQ(betterCurveCurveISector(a.get(), c.get(), 0.01, P, s, t), 0);
}

TEST(CurveIntersection, AClosedCurveAgainstItselfGivesItsStartFirstAndItsEndLast)
{
    CurveFixture f;
    // Five points give parameters 0 to 4. The last point stops 0.01 short of the first, so the
    // loop is closed only within the tolerance of 0.1.
    kr::Reference<NurbsCurve> loop =
        f.make(poly({Point(0, 0, 0), Point(4, 0, 0), Point(4, 4, 0), Point(0, 4, 0), Point(0, 0.01, 0)}));
    kr::vector<Point> P;
    kr::vector<double> s, t;
    const int n = betterCurveCurveISector(loop.get(), loop.get(), 0.1, P, s, t);
    // Further hits may lie between the two, so only the first and last entries are pinned down.
    // They are the same contact seen from either end, with the parameters swapped.
    ASSERT_GE(n, 2);
    EXPECT_EQ(s.front(), 0.0);
    EXPECT_EQ(t.front(), 4.0);
    EXPECT_EQ(s.back(), 4.0);
    EXPECT_EQ(t.back(), 0.0);
    EXPECT_TRUE(near(P.front(), Point(0, 0, 0)));
    EXPECT_TRUE(near(P.back(), Point(0, 0.01, 0)));
}

// A curve whose start comes back near its middle: the start touches the
// curve itself.
TEST(CurveIntersection, AnOpenCurveWhoseStartTouchesItselfGivesBothPlaces)
{
    CurveFixture f;
    // The last leg runs from (0, 0, 0) at parameter 3 to (4, 0, 0) at 4. The start at (2, 0.05, 0)
    // hangs 0.05 above its middle, which is parameter 3.5.
    kr::Reference<NurbsCurve> hook =
        f.make(poly({Point(2, 0.05, 0), Point(2, 2, 0), Point(0, 2, 0), Point(0, 0, 0), Point(4, 0, 0)}));
    kr::vector<Point> P;
    kr::vector<double> s, t;
    betterCurveCurveISector(hook.get(), hook.get(), 0.1, P, s, t);
    ASSERT_GE(P.size(), 2);
    EXPECT_EQ(s.front(), 0.0);
    EXPECT_NEAR(t.front(), 3.5, 1e-6);
    // The touched place comes in by its parameter.
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    // The contact must also be listed from the other side, 3.5 against 0, at its place in the
    // rising order and not simply next to its twin.
    const auto at = std::find_if(s.begin(), s.end(), [](double v) { return std::fabs(v - 3.5) < 1e-6; });
    ASSERT_NE(at, s.end());
    EXPECT_EQ(t[static_cast<int>(at - s.begin())], 0.0);
}

TEST(Loops, PointInLoopIgnoresACrossingAtThePointAndReachesPastAnyHeight)
{
    const kr::vector<krNUX::nuxCompactSpline> small = square(0, 0, 10);
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{5, 5, true}, {15, 5, false}, {5, -1, false}, {5, 11, false}, {1, 9, true}};
    // Going up from the point, an odd number of edges means inside: (5, 5) meets only the top, (5,
    // -1) meets bottom and top, and (5, 11) meets none.
    for (const Case& k : cases)
        EXPECT_EQ(isPointInLoop(krLinear::Point2Flt(k.x, k.y), small), k.inside) << k.x << "," << k.y;
    // On the bottom edge: only the top edge counts.
    EXPECT_TRUE(isPointInLoop(krLinear::Point2Flt(5, 0), small));

    // A 300-dpi A0 page is 14,000 units high; outlines and points above
    // y = 10000 are ordinary.
    const kr::vector<krNUX::nuxCompactSpline> page = square(0, 0, 14000);
    EXPECT_TRUE(isPointInLoop(krLinear::Point2Flt(7000, 12000), page));
    EXPECT_TRUE(isPointInLoop(krLinear::Point2Flt(7000, 9000), page));
    EXPECT_FALSE(isPointInLoop(krLinear::Point2Flt(7000, 15000), page));
    // This outline lies wholly above y = 10000, from 12000 to 12500. From (300, 11000) both its
    // bottom and top edges are overhead, which makes an even count.
    const kr::vector<krNUX::nuxCompactSpline> high = square(100, 12000, 500);
    EXPECT_TRUE(isPointInLoop(krLinear::Point2Flt(300, 12200), high));
    EXPECT_FALSE(isPointInLoop(krLinear::Point2Flt(300, 11000), high));
}

TEST(Loops, OrientationOfOutlinesOfAnySize)
{
    // The third check moves the square to negative x and high y, since the orientation must not
    // depend on where the outline lies.
    for (double size : {10.0, 14000.0, 30000.0}) {
        EXPECT_TRUE(isLoopCCW(square(0, 0, size, true))) << size;
        EXPECT_FALSE(isLoopCCW(square(0, 0, size, false))) << size;
        EXPECT_TRUE(isLoopCCW(square(-size, 20000, size, true))) << size;
    }
}
// The kernel reports a curve meeting itself at its knots too (both
// parameters equal); the filter keeps the crossings of two places.
TEST(CurveIntersection, TheSelfFilterKeepsCrossingsAndCopesWithOneHit)
{
    kr::vector<Point> P = {Point(0, 0, 0), Point(1, 1, 0), Point(2, 2, 0), Point(1, 1, 0)};
    // Hits 0 and 2 pair a parameter with itself and are dropped. Hits 1 and 3 are one crossing
    // seen from both sides, 0.5 with 2.5 and 2.5 with 0.5, and both stay in their order.
    kr::vector<double> s = {0, 0.5, 1, 2.5}, t = {0, 2.5, 1, 0.5};
    kr::vector<Point> outP;
    kr::vector<double> outS, outT;
    ASSERT_EQ(keepSelfCrossings(P, s, t, outP, outS, outT), 2);
    EXPECT_EQ(outS, (kr::vector<double>{0.5, 2.5}));
    EXPECT_EQ(outT, (kr::vector<double>{2.5, 0.5}));
    // One hit has no spacing to compare with: kept only when it joins two
    // places.
    kr::vector<Point> oneP(1, Point(1, 1, 0));
    kr::vector<double> oneS(1, 0.5), oneT(1, 2.5);
    EXPECT_EQ(keepSelfCrossings(oneP, oneS, oneT, outP, outS, outT), 1);
    // With both parameters at 0.5 the hit joins a place to itself, so it goes even though it is
    // the only one.
    oneT[0] = 0.5;
    EXPECT_EQ(keepSelfCrossings(oneP, oneS, oneT, outP, outS, outT), 0);
}

// Curve i of the first list and j of the second: parameters in [i, i + 1]
// and [j, j + 1]; what the lists held stays in front.
TEST(CurveIntersection, OperatorCurvesCarryTheirIndexInTheParameter)
{
    CurveFixture f;
    kr::Reference<NurbsCurve> a0 = f.make(poly({Point(0, 0, 0), Point(2, 0, 0)}));
    kr::Reference<NurbsCurve> a1 = f.make(poly({Point(0, 1, 0), Point(2, 1, 0)}));
    kr::Reference<NurbsCurve> b0 = f.make(poly({Point(1.5, -1, 0), Point(1.5, 3, 0)}));
    kr::Reference<NurbsCurve> b1 = f.make(poly({Point(0.5, -1, 0), Point(0.5, 3, 0)}));
    // One marker entry in each list lets the test see that new hits are appended.
    kr::vector<double> tA(1, -7.0), tB(1, -7.0);
    kr::vector<Point> P(1, Point(9, 9, 9));
    const kr::vector<NurbsCurve*> as = {a0.get(), a1.get()}, bs = {b0.get(), b1.get()};
    // The result counts the marker too: one old entry and four crossings, two curves against two.
    ASSERT_EQ(kCurveISector(as, bs, tA, tB, P), 5);
    EXPECT_EQ(tA[0], -7.0);
    for (int k = 1; k < 5; ++k) {
        // The curve indices are read back from the position: a1 lies at y = 1 and b1 at x = 0.5. A
        // hit at (0.5, 1) therefore needs both parameters in [1, 2].
        const int i = P[k][1] > 0.5 ? 1 : 0;
        const int j = P[k][0] < 1.0 ? 1 : 0;
        EXPECT_GE(tA[k], i);
        EXPECT_LE(tA[k], i + 1);
        EXPECT_GE(tB[k], j);
        EXPECT_LE(tB[k], j + 1);
    }
}

// ---- Outside oracles: numpy clips the box by half-spaces, shapely answers
// for tessellated outlines.

namespace {

const char* const kPython = "/usr/bin/python3";

// Tries the import in a separate interpreter and looks at its exit status. A missing interpreter
// fails the same way as a missing module, so the callers skip in both cases. The name is pasted
// between quotes and must be a plain module name.
bool pythonHas(const char* module)
{
    const std::string probe = std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// Runs the script on the input text; its standard output, split into numbers.
std::vector<double> runOracle(const std::string& script, const std::string& input)
{
    // This has to be a writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/cmoracleXXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string py = std::string(dir) + "/oracle.py", in = std::string(dir) + "/input.txt";
    std::FILE* f = std::fopen(py.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    f = std::fopen(in.c_str(), "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    std::vector<double> out;
    std::FILE* p = popen((std::string(kPython) + " '" + py + "' '" + in + "'").c_str(), "r");
    double v = 0.0;
    // The scan treats line ends like spaces and stops at the first text that is not a number.
    // Callers get one flat list and must find the records by their counts.
    while (p && std::fscanf(p, "%lf", &v) == 1)
        out.push_back(v);
    // Closing waits for the script and returns its status. If the pipe never opened, -1 stands in
    // for a failure.
    const int rc = p ? pclose(p) : -1;
    // The files go first, since rmdir removes only an empty directory.
    std::remove(py.c_str());
    std::remove(in.c_str());
    rmdir(dir);
    // Numbers printed before a failure are dropped, so callers can take an empty list as the one
    // sign that the run failed.
    if (rc != 0)
        out.clear();
    return out;
}

// Seventeen significant digits bring a double back unchanged, so the script works on the same
// values as the code under test. The trailing space separates the numbers.
std::string num(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g ", v);
    return b;
}

// Outward faces of a box in the same order as unitBoxFaces. The low corner lies on the three low
// faces and the high corner on the three high ones, so two points serve six planes.
kr::vector<krLinear::Plane> boxFaces(const krLinear::Range3d& box)
{
    kr::vector<krLinear::Plane> f;
    for (int axis = 0; axis < 3; ++axis) {
        double n[3] = {0, 0, 0};
        n[axis] = -1;
        f.push_back(krLinear::Plane(box.min(), krLinear::Normal(n[0], n[1], n[2])));
        n[axis] = 1;
        f.push_back(krLinear::Plane(box.max(), krLinear::Normal(n[0], n[1], n[2])));
    }
    return f;
}

// Each case: normal, point, box corners; answers the polygon's corner count
// and corners.
const char* const kClipOracle = R"(
import sys
import numpy as np
for line in open(sys.argv[1]):
    v = np.array([float(x) for x in line.split()])
    n, p, lo, hi = v[0:3] / np.linalg.norm(v[0:3]), v[3:6], v[6:9], v[9:12]
    a = np.array([1.0, 0, 0]) if abs(n[0]) < 0.9 else np.array([0, 1.0, 0])
    u = np.cross(n, a); u /= np.linalg.norm(u); w = np.cross(n, u)
    r = 10 * (np.linalg.norm(hi - lo) + np.linalg.norm(p))
    poly = [p + r * (s * u + t * w) for s, t in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
    for axis in range(3):
        for sign, bound in ((1.0, hi[axis]), (-1.0, lo[axis])):
            out = []
            for i in range(len(poly)):
                A, B = poly[i], poly[(i + 1) % len(poly)]
                da, db = sign * (A[axis] - bound), sign * (B[axis] - bound)
                if da <= 0:
                    out.append(A)
                if (da <= 0) != (db <= 0):
                    out.append(A + (B - A) * (da / (da - db)))
            poly = out
    corners = []
    for q in poly:
        if all(np.linalg.norm(q - c) > 1e-9 for c in corners):
            corners.append(q)
    print(len(corners), " ".join("%.17g" % x for c in corners for x in c))
)";

// A loop: "L n x0 y0 ..." then its points "P x y"; answers the loop's
// orientation (1 counter-clockwise), then 1 or 0 for each point inside.
const char* const kLoopOracle = R"(
import sys
from shapely.geometry import Point, Polygon
ring = None
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == "L":
        xy = [float(x) for x in f[2:]]
        ring = Polygon(list(zip(xy[0::2], xy[1::2])))
        print(1 if ring.exterior.is_ccw else 0)
    else:
        print(1 if ring.contains(Point(float(f[1]), float(f[2]))) else 0)
)";

}  // namespace

TEST(ClipPlaneToBox, AgreesWithHalfSpaceClippingOfTheBox)
{
    if (!pythonHas("numpy"))
        GTEST_SKIP() << kPython << " with numpy is missing";
    // A fixed seed repeats the same cases from run to run, so a reported case number can be looked
    // up again.
    std::mt19937 rng(128);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    struct Case {
        krLinear::Plane plane;
        krLinear::Range3d box;
    };
    std::vector<Case> cases;
    std::string input;
    for (int i = 0; i < 200; ++i) {
        const Point lo(5 * unit(rng), 5 * unit(rng), 5 * unit(rng));
        // The sides are between 0.1 and 3.1 long, so no box is flat.
        const Point hi(lo[0] + 0.1 + 3 * std::fabs(unit(rng)), lo[1] + 0.1 + 3 * std::fabs(unit(rng)),
                       lo[2] + 0.1 + 3 * std::fabs(unit(rng)));
        // Through the box or somewhat beside it, so that some planes miss.
        const Point p(lo[0] + (hi[0] - lo[0]) * (0.5 + 0.9 * unit(rng)), lo[1] + (hi[1] - lo[1]) * (0.5 + 0.9 * unit(rng)),
                      lo[2] + (hi[2] - lo[2]) * (0.5 + 0.9 * unit(rng)));
        const krLinear::Vector n(unit(rng), unit(rng), unit(rng));
        // Normals shorter than 0.1 are left out, as their direction is poorly defined. Skipping
        // before both the case and its input line are stored keeps the two in step.
        if (krLinear::dot(n, n) < 0.01)
            continue;
        cases.push_back({krLinear::Plane(p, krLinear::Normal(n[0], n[1], n[2])), krLinear::Range3d(lo, hi)});
        // The normal is read back from the stored plane, so the script gets the one that
        // clipPlaneToBox will use. The reference holds only until the next push_back.
        const krLinear::Normal& un = cases.back().plane.normal;
        input += num(un[0]) + num(un[1]) + num(un[2]) + num(p[0]) + num(p[1]) + num(p[2]) + num(lo[0]) + num(lo[1]) +
                 num(lo[2]) + num(hi[0]) + num(hi[1]) + num(hi[2]) + "\n";
    }
    const std::vector<double> oracle = runOracle(kClipOracle, input);
    ASSERT_FALSE(oracle.empty());
    size_t at = 0;
    int misses = 0;
    for (size_t c = 0; c < cases.size(); ++c) {
        ASSERT_LT(at, oracle.size());
        // A record is a corner count followed by three numbers for each corner: a quadrilateral
        // takes 13 numbers, a miss just the 0.
        const int count = static_cast<int>(oracle[at++]);
        kr::vector<Point> out;
        clipPlaneToBox(cases[c].plane, cases[c].box, boxFaces(cases[c].box), out);
        // The script merges corners closer than 1e-9, so its count is of distinct ones. The match
        // is needed before the corners are compared, hence the assertion.
        ASSERT_EQ(out.size(), count) << "case " << c;
        misses += count == 0;
        for (int k = 0; k < count; ++k, at += 3) {
            const Point q(oracle[at], oracle[at + 1], oracle[at + 2]);
            // The two sides compute the corners by different routes, so the tolerance is wider
            // than the default of near.
            EXPECT_EQ(std::count_if(out.begin(), out.end(), [&](const Point& p) { return near(p, q, 1e-7); }), 1)
                << "case " << c << " corner " << k;
        }
        // Fewer than three corners have no turning direction to check.
        if (count < 3)
            continue;
        // Convex order: every turn goes the same way round the plane's normal.
        const krLinear::Vector n = krLinear::cross(out[1] - out[0], out[2] - out[0]);
        for (int i = 0; i < count; ++i) {
            const krLinear::Vector turn = krLinear::cross(out[(i + 1) % count] - out[i],
                                                          out[(i + 2) % count] - out[(i + 1) % count]);
            // Small polygons have tiny turns, so here it is enough that the product is positive.
            EXPECT_GT(krLinear::dot(turn, n), 0.0) << "case " << c << " turn " << i;
        }
    }
    // Leftover numbers would mean that the records and the cases had drifted apart.
    EXPECT_EQ(at, oracle.size());
    // The draw holds both kinds.
    EXPECT_GT(misses, 0);
    EXPECT_LT(misses, static_cast<int>(cases.size()));
}

TEST(Loops, AgreeWithShapelyOnTessellatedOutlinesHighUpThePage)
{
    if (!pythonHas("shapely"))
        GTEST_SKIP() << kPython << " with shapely is missing";
    std::mt19937 rng(10000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = std::acos(-1.0);
    struct Loop {
        kr::vector<krNUX::nuxCompactSpline> outline;
        std::vector<krLinear::Point2Flt> points;
    };
    std::vector<Loop> loops;
    std::string input;
    // Small outlines near the origin, page-sized ones and ones above y = 10000.
    const double centres[][3] = {{0, 0, 20}, {7000, 7000, 7000}, {3000, 12000, 1500}, {-5000, 20000, 4000}};
    for (const auto& c : centres) {
        for (int rep = 0; rep < 6; ++rep) {
            // A star-shaped outline: corners at rising angles, radii drawn at random.
            const int n = 5 + static_cast<int>(unit(rng) * 10);
            std::vector<Point> corners;
            for (int i = 0; i < n; ++i) {
                // The random part stays below 0.8 of a step, so the angles keep rising and the
                // outline cannot cross itself. Even with five corners the widest gap is below 1.8
                // * 72 = 129.6 degrees, which keeps the centre inside.
                const double angle = 2 * pi * (i + 0.8 * unit(rng)) / n;
                const double r = c[2] * (0.3 + 0.7 * unit(rng));
                corners.push_back(Point(c[0] + r * std::cos(angle), c[1] + r * std::sin(angle), 0));
            }
            // Odd repeats run clockwise, so both answers of isLoopCCW are tested around every
            // centre.
            if (rep % 2)
                std::reverse(corners.begin(), corners.end());
            Loop loop;
            input += "L " + std::to_string(n) + " ";
            for (int i = 0; i < n; ++i) {
                loop.outline.push_back(poly({corners[i], corners[(i + 1) % n]}, true));
                input += num(corners[i][0]) + num(corners[i][1]);
            }
            input += "\n";
            for (int k = 0; k < 40; ++k) {
                // The point is rounded to float first and written out from there. Shapely then
                // judges the same position as isPointInLoop, which matters near an edge at large
                // coordinates.
                const krLinear::Point2Flt p(c[0] + c[2] * (2 * unit(rng) - 1), c[1] + c[2] * (2 * unit(rng) - 1));
                loop.points.push_back(p);
                input += "P " + num(p[0]) + num(p[1]) + "\n";
            }
            loops.push_back(std::move(loop));
        }
    }
    const std::vector<double> oracle = runOracle(kLoopOracle, input);
    ASSERT_FALSE(oracle.empty());
    size_t at = 0;
    int inside = 0, total = 0;
    for (size_t l = 0; l < loops.size(); ++l) {
        ASSERT_LT(at, oracle.size());
        // The answers come in input order: one for the outline, then one for each of its 40
        // points, so a loop takes 41 numbers.
        EXPECT_EQ(isLoopCCW(loops[l].outline), oracle[at++] == 1) << "loop " << l;
        for (size_t k = 0; k < loops[l].points.size(); ++k, ++total) {
            ASSERT_LT(at, oracle.size());
            const bool expected = oracle[at++] == 1;
            inside += expected;
            EXPECT_EQ(isPointInLoop(loops[l].points[k], loops[l].outline), expected)
                << "loop " << l << " point " << loops[l].points[k][0] << "," << loops[l].points[k][1];
        }
    }
    EXPECT_EQ(at, oracle.size());
    // A draw with only inside or only outside points would let a constant answer pass.
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, total);
}
