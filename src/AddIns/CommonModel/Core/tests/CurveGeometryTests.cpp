// Free geometry functions: a plane clipped to a box, plane tests, boxes,
// straight curves, curve intersections with the tolerant ends, and points
// and orientation of closed outlines of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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
    const int n = static_cast<int>(pts.size());
    krNUX::nuxCompactSpline s(n - 1, 1, 0, 3, false);
    s.knot(-1) = 0;
    double at = 0.0;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            at += byLength ? krLinear::distance(pts[static_cast<size_t>(i - 1)], pts[static_cast<size_t>(i)]) : 1.0;
        s.knot(i) = at;
    }
    s.knot(n) = at;
    for (int j = 0; j < n; ++j)
        for (int q = 0; q < 3; ++q)
            s.CV(j)[q] = pts[static_cast<size_t>(j)][q];
    s.modified();
    return s;
}

// A square outline of four lines, counter-clockwise unless asked.
kr::vector<krNUX::nuxCompactSpline> square(double x0, double y0, double size, bool ccw = true)
{
    std::vector<Point> c = {Point(x0, y0, 0), Point(x0 + size, y0, 0), Point(x0 + size, y0 + size, 0),
                            Point(x0, y0 + size, 0)};
    if (!ccw)
        std::reverse(c.begin(), c.end());
    kr::vector<krNUX::nuxCompactSpline> loop;
    for (size_t i = 0; i < 4; ++i)
        loop.push_back(poly({c[i], c[(i + 1) % 4]}, true));
    return loop;
}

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

bool near(const Point& a, const Point& b, double tol = 1e-9)
{
    return krLinear::distance(a, b) < tol;
}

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
    out.push_back(Point(7, 7, 7));
    clipPlaneToBox(krLinear::Plane(Point(0, 0, 2), krLinear::Normal(0, 0, 1)), box, unitBoxFaces(), out);
    EXPECT_TRUE(out.empty());

    // Through the edge x = y = 0 only.
    clipPlaneToBox(krLinear::Plane(Point(0, 0, 0), krLinear::Normal(1, 1, 0)), box, unitBoxFaces(), out);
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
    ASSERT_EQ(out.size(), 3);
    for (const Point& p : out)
        EXPECT_TRUE(near(p, Point(0, 0, 0)));
}

// x + y + z = 1.5 cuts the unit cube in the regular hexagon whose corners
// are the permutations of (0, 0.5, 1).
TEST(ClipPlaneToBox, AHexagonComesInConvexOrderWhateverTheFaceOrder)
{
    const krLinear::Range3d box(Point(0, 0, 0), Point(1, 1, 1));
    const krLinear::Plane cut(Point(0.5, 0.5, 0.5), krLinear::Normal(1, 1, 1));
    std::vector<Point> expected;
    std::array<double, 3> c = {0.0, 0.5, 1.0};
    do
        expected.push_back(Point(c[0], c[1], c[2]));
    while (std::next_permutation(c.begin(), c.end()));
    kr::vector<krLinear::Plane> faces = unitBoxFaces();
    std::array<int, 6> order = {0, 1, 2, 3, 4, 5};
    int orders = 0;
    do {
        kr::vector<krLinear::Plane> shuffled;
        for (int i : order)
            shuffled.push_back(faces[i]);
        kr::vector<Point> out;
        clipPlaneToBox(cut, box, shuffled, out);
        ASSERT_EQ(out.size(), 6);
        for (const Point& e : expected)
            EXPECT_EQ(std::count_if(out.begin(), out.end(), [&](const Point& p) { return near(p, e); }), 1);
        // Every turn goes the same way round the normal.
        const krLinear::Vector n = krLinear::cross(out[1] - out[0], out[2] - out[0]);
        for (int i = 0; i < 6; ++i) {
            const krLinear::Vector turn = krLinear::cross(out[(i + 1) % 6] - out[i], out[(i + 2) % 6] - out[(i + 1) % 6]);
            EXPECT_GT(krLinear::dot(turn, n), 1e-9) << i;
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()) && orders < 720);
}

TEST(CurveGeometry, PlaneTestsHoldAtExactlyTheToleranceAndFitCollinearPoints)
{
    const krNUX::nuxCompactSpline s = poly({Point(0, 0, 0), Point(1, 0, 0.25), Point(2, 0, -0.25)});
    const krLinear::Plane z0(Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    EXPECT_TRUE(isOnPlane(s, z0, 0.25));
    EXPECT_FALSE(isOnPlane(s, z0, 0.2499));
    EXPECT_DOUBLE_EQ(distanceFromPlane(s, z0), 0.5 / 3.0);
    kr::Reference<NurbsCurve> empty = NurbsCurve::create(nullptr, 0);
    EXPECT_FALSE(isOnPlane(*empty, z0, 1.0));
    EXPECT_EQ(distanceFromPlane(*empty, z0), 0.0);
    krLinear::Plane fitted;
    EXPECT_FALSE(bestFitPlane(*empty, fitted));
    EXPECT_TRUE(bestFitPlane(poly({Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2)}), fitted));
}

TEST(CurveGeometry, BoxesOfSplinesListsAndEntities)
{
    CurveFixture f;
    krGeom::BoundingBox box;
    ASSERT_TRUE(getBBox(poly({Point(1, 2, 3), Point(-1, 5, 0)}), box));
    EXPECT_EQ(box.min()[0], -1.0f);
    EXPECT_EQ(box.max()[1], 5.0f);
    kr::vector<krNUX::nuxCompactSpline> list;
    krGeom::BoundingBox kept(box);
    getBBox(list, kept);
    EXPECT_EQ(kept.min()[0], -1.0f);
    list.push_back(poly({Point(0, 0, 0), Point(1, 1, 1)}));
    list.push_back(poly({Point(4, -2, 0), Point(5, 0, 0)}));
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
    kr::Reference<epKernel::SelectionSet> none(new epKernel::SelectionSet());
    EXPECT_FALSE(getBBox(none.get(), fromEntity));
    EXPECT_EQ(fromEntity.max()[1], 4.0f);
}

TEST(CurveGeometry, CurvesBecomeLinesAndAxesUnlessThePointsCoincide)
{
    CurveFixture f;
    kr::Reference<NurbsCurve> c = f.make(poly({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)}));
    setCurveToLine(c.get(), Point(1, 0, 0), Point(4, 4, 0));
    ASSERT_EQ(c->getSpline().degree, 1);
    ASSERT_EQ(c->getSpline().getNumCVs(), 2);
    ParametricDomain d;
    c->getDomain(d);
    EXPECT_NEAR(d.max() - d.min(), 5.0, 1e-12);
    Point end;
    c->evalPoint(d.max(), end);
    EXPECT_TRUE(near(end, Point(4, 4, 0)));
    setCurveToLine(c.get(), Point(2, 2, 2), Point(2, 2, 2));
    c->evalPoint(d.max(), end);
    EXPECT_TRUE(near(end, Point(4, 4, 0)));
    setAxisCurve(c.get(), Point(1, 1, 1), krLinear::Vector(0, 0, 1));
    c->getDomain(d);
    Point start;
    c->evalPoint(d.min(), start);
    c->evalPoint(d.max(), end);
    EXPECT_TRUE(near(start, Point(1, 1, -99)));
    EXPECT_TRUE(near(end, Point(1, 1, 101)));
}

TEST(CurveGeometry, APlaneMeetsACurveWhereItCrosses)
{
    CurveFixture f;
    kr::Reference<NurbsCurve> c = f.make(poly({Point(0, 0, -1), Point(0, 0, 1), Point(2, 0, -1)}));
    kr::vector<Point> hits = planeCurveIntersections(krLinear::Plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1)), c.get());
    ASSERT_EQ(hits.size(), 2);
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
    kept.field = 7;
    kept.infos.push_back(NurbsInterSectInfo());
    map[d.get()] = kept;
    // a crosses b and c; b, c and d cross nothing else.
    EXPECT_EQ(simpleCurveCurveISector(kr::vector<NurbsCurve*>{a.get(), b.get(), c.get(), d.get()}, map), 2);
    // b against c is counted as well once they meet.
    kr::Reference<NurbsCurve> e = f.make(poly({Point(0, -0.5, 0), Point(4, 0.5, 0)}));
    EXPECT_EQ(simpleCurveCurveISector(kr::vector<NurbsCurve*>{a.get(), b.get(), c.get(), e.get()}, map), 5);
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map[d.get()].field, 7);
    EXPECT_EQ(map[d.get()].infos.size(), 1);
    EXPECT_EQ(simpleCurveCurveISector(kr::vector<NurbsCurve*>{a.get()}, map), 0);
    EXPECT_EQ(simpleCurveCurveISector(kr::vector<NurbsCurve*>{}, map), 0);
}

TEST(CurveIntersection, CrossingCurvesGiveTheirPointAndTheListsAreCleared)
{
    CurveFixture f;
    kr::Reference<NurbsCurve> a = f.make(poly({Point(0, 0, 0), Point(2, 0, 0)}));
    kr::Reference<NurbsCurve> b = f.make(poly({Point(1, -1, 0), Point(1, 1, 0)}));
    kr::vector<Point> P(3, Point(9, 9, 9));
    kr::vector<double> s(3, 9.0), t(3, 9.0);
    ASSERT_EQ(simpleCurveCurveISector(a.get(), b.get(), P, s, t), 1);
    ASSERT_EQ(P.size(), 1);
    EXPECT_TRUE(near(P[0], Point(1, 0, 0), 1e-6));
    EXPECT_NEAR(s[0], 0.5, 1e-6);
    EXPECT_NEAR(t[0], 0.5, 1e-6);
    kr::Reference<NurbsCurve> far = f.make(poly({Point(5, 5, 0), Point(6, 5, 0)}));
    EXPECT_EQ(simpleCurveCurveISector(a.get(), far.get(), P, s, t), 0);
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
    EXPECT_EQ(s[0], 1.0);
    EXPECT_NEAR(t[0], 0.5, 1e-6);
    EXPECT_TRUE(near(P[0], Point(1.05, 0, 0), 1e-6));
    // The other way round the end is b's start.
    kr::Reference<NurbsCurve> c = f.make(poly({Point(1.05, 0.05, 0), Point(1.05, 1, 0)}));
    ASSERT_EQ(betterCurveCurveISector(a.get(), c.get(), 0.1, P, s, t), 1);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(betterCurveCurveISector(a.get(), c.get(), 0.01, P, s, t), 0);
}

TEST(CurveIntersection, AClosedCurveAgainstItselfGivesItsStartFirstAndItsEndLast)
{
    CurveFixture f;
    kr::Reference<NurbsCurve> loop =
        f.make(poly({Point(0, 0, 0), Point(4, 0, 0), Point(4, 4, 0), Point(0, 4, 0), Point(0, 0.01, 0)}));
    kr::vector<Point> P;
    kr::vector<double> s, t;
    const int n = betterCurveCurveISector(loop.get(), loop.get(), 0.1, P, s, t);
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
    const kr::vector<krNUX::nuxCompactSpline> high = square(100, 12000, 500);
    EXPECT_TRUE(isPointInLoop(krLinear::Point2Flt(300, 12200), high));
    EXPECT_FALSE(isPointInLoop(krLinear::Point2Flt(300, 11000), high));
}

TEST(Loops, OrientationOfOutlinesOfAnySize)
{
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
    kr::vector<double> tA(1, -7.0), tB(1, -7.0);
    kr::vector<Point> P(1, Point(9, 9, 9));
    const kr::vector<NurbsCurve*> as = {a0.get(), a1.get()}, bs = {b0.get(), b1.get()};
    ASSERT_EQ(kCurveISector(as, bs, tA, tB, P), 5);
    EXPECT_EQ(tA[0], -7.0);
    for (int k = 1; k < 5; ++k) {
        const int i = P[k][1] > 0.5 ? 1 : 0;
        const int j = P[k][0] < 1.0 ? 1 : 0;
        EXPECT_GE(tA[k], i);
        EXPECT_LE(tA[k], i + 1);
        EXPECT_GE(tB[k], j);
        EXPECT_LE(tB[k], j + 1);
    }
}
