// Symmetry-plane queries, restoring mirror operators after an edit, and
// finding which points and constrained curves are mirror images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "GeometryDefinitions/Polyline.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Vector;

namespace {

const double kSymTwoPi = 6.283185307179586;

// A document with the constraints registered and helpers for curves about one symmetry plane. The
// plane lies across x, so mirroring a point only changes the sign of its x.
struct SymDoc : cmtest::CMDoc {
    SymDoc()
    {
        cmtest::registerConstraints(true);
    }
    // The plane x = 0.
    WorkPlane* plane()
    {
        // Made on first use and then kept. Mirror operators are looked up by their plane, so the
        // calls within one document must give the same entity, not an equal one.
        if (!m_plane)
            m_plane = cmtest::xPlane(group.get());
        return m_plane;
    }
    // The same plane in the form FindMirroredEntities takes: an origin, a normal and two axes, not
    // an entity.
    krLinear::ParamPlane paramPlane()
    {
        krLinear::ParamPlane pp;
        getParamPlaneFromWorkPlane(plane(), pp);
        return pp;
    }
    ConstrainedCurveOperator* curve(const std::vector<Point>& points, bool periodic = false)
    {
        return cmtest::evaluatedCurve(group.get(), points, periodic);
    }
    // Counts the members of the group of the given type. Tests use it to see how many mirror
    // operators a call has added.
    int count(const epKernel::EntityType& type)
    {
        kr::vector<epKernel::Entity*> all;
        group->getAllMembersOfType(type, all);
        return static_cast<int>(all.size());
    }
    WorkPlane* m_plane = nullptr;
};

// Mirrors about x = 0 and keeps the order: (2, 1, 0) becomes (-2, 1, 0) at the same index.
std::vector<Point> imageOf(const std::vector<Point>& in)
{
    std::vector<Point> out;
    for (const Point& p : in)
        out.push_back(Point(-p[0], p[1], p[2]));
    return out;
}

// Applied to the result of imageOf, this gives the mirror image run through from its other end.
std::vector<Point> reversedList(std::vector<Point> in) { return std::vector<Point>(in.rbegin(), in.rend()); }

// n points on a circle of radius 3 about (cx, 0, 0), starting at angle a0.
std::vector<Point> symRing(int n, double cx, double a0 = 0.0)
{
    std::vector<Point> out;
    // The last point stops one step short of the first: with n = 6 the steps are 60 degrees and
    // the last is at 300. The caller closes the ring with the periodic flag, so the start must not
    // be repeated here.
    for (int i = 0; i < n; ++i) {
        const double a = a0 + kSymTwoPi * i / n;
        out.push_back(Point(cx + 3 * std::cos(a), 3 * std::sin(a), 0));
    }
    return out;
}

// Its x runs between 1 and 2.5, so the arc does not reach the plane x = 0 and is not symmetric
// about it. Its image is therefore a separate curve.
const std::vector<Point> kSymArc = {Point(1, 0, 0), Point(2, 1, 0), Point(2.5, 2, 0), Point(2, 3, 0)};

// Makes the single comparison steps public, so that tests can check them on one pair without going
// through a mirror list.
class ProbeFinder : public FindMirroredEntities {
public:
    using FindMirroredEntities::curvesAreMirrored;
    using FindMirroredEntities::endpointsAreMirrored;
    using FindMirroredEntities::pointsAreMirrored;
    static kr::Reference<ProbeFinder> make(const krLinear::ParamPlane& plane)
    {
        kr::Reference<ProbeFinder> f(new ProbeFinder());
        f->setPlane(plane);
        return f;
    }
};

// Sets the kill switch for one scope.
struct NoMarching {
    // The environment belongs to the whole process, so the destructor has to clear the variable
    // even when a failed assertion leaves the test early; otherwise later tests would run without
    // marching.
    NoMarching() { setenv("NO_CURVE_MARCHING_VORNE", "1", 1); }
    ~NoMarching() { unsetenv("NO_CURVE_MARCHING_VORNE"); }
};

}  // namespace

// ---- symmetry-plane queries ----

TEST(SymmetryPlane, AWorkPlaneWithoutAxesGetsAnOrthonormalFrame)
{
    SymDoc d;
    const krLinear::ParamPlane pp = d.paramPlane();
    EXPECT_EQ(pp.origin, Point(0, 0, 0));
    const Vector n(pp.normal[0], pp.normal[1], pp.normal[2]);
    // The direction of u is left open. What is required is that u has unit length and is
    // perpendicular to the normal, and that v is the normal crossed with u, which makes the frame
    // right-handed.
    EXPECT_NEAR(pp.u.length(), 1.0, 1e-12);
    EXPECT_NEAR(krLinear::dot(pp.u, n), 0.0, 1e-12);
    EXPECT_NEAR((pp.v - krLinear::cross(n, pp.u)).length(), 0.0, 1e-12);
}

TEST(SymmetryPlane, PointIndicesAndSideCountsFollowTheSignedDistances)
{
    struct Case {
        // The x of each point, which is its signed distance from the plane. The y is the index, so
        // points of equal height still lie apart.
        std::vector<double> heights;
        int onPlane;   // first within 0.001
        int crossing;  // first point past the first reach or crossing
        int positive, negative;
    };
    // Two tolerances are at work. In {1, 0.0002, -1} the middle point is within 0.001, so it is
    // the point on the plane and the reach, and the answer for the crossing is the next index, 2.
    // It is still outside 1e-6, so it also counts as positive: two positive, one negative.
    const Case cases[] = {
        {{-1, 1}, -1, 1, 1, 1},
        {{0, 1, 2}, 0, 1, 2, 0},
        {{1, 0.0002, -1}, 1, 2, 2, 1},        // reached at 1: the point after it
        {{2, 1, 0}, 2, 0, 2, 0},              // reached at the last point: wraps to 0
        {{1, 2, 3}, -1, -1, 3, 0},            // never reached
        {{1, 5e-7, -2, 3}, 1, 2, 2, 1},       // within 1e-6: neither side
        {{1, 2, 3, -1, -2}, -1, 3, 3, 2},     // the pair (last, first) is not looked at
    };
    for (const Case& c : cases) {
        // A new document for each case, so the curves of earlier cases are not in the group.
        SymDoc d;
        std::vector<Point> pts;
        for (size_t i = 0; i < c.heights.size(); ++i)
            pts.push_back(Point(c.heights[i], double(i), 0));
        ConstrainedCurveOperator* op = d.curve(pts);
        EXPECT_EQ(getOnPlanePointIndex(op, d.plane(), 0.001), c.onPlane) << c.heights[1];
        EXPECT_EQ(getPointIdxClose2Workplane(op, d.plane(), 0.001), c.crossing) << c.heights[1];
        int pos = 1, neg = 1;  // counts are added to
        EXPECT_TRUE(figureOutPointCount(d.plane(), op, pos, neg));
        EXPECT_EQ(pos, c.positive + 1);
        EXPECT_EQ(neg, c.negative + 1);
    }
    SymDoc d;
    int pos = 0, neg = 0;
    // Null operators give false or -1. The counts are passed in as valid variables even here,
    // because they are references.
    EXPECT_FALSE(figureOutPointCount(d.plane(), nullptr, pos, neg));
    EXPECT_EQ(getPointIdxClose2Workplane(nullptr, d.plane(), 0.001), -1);
    // The cast gives the null pointer the type of a work plane. The first point has x = 0, so the
    // -1 comes from the missing plane and not from the curve.
    EXPECT_EQ(getOnPlanePointIndex(d.curve({Point(0, 0, 0), Point(1, 1, 0)}), static_cast<const WorkPlane*>(nullptr), 0.001), -1);
}

TEST(SymmetryPlane, CrossingsOfTheTessellationAndATouchCountsOnce)
{
    SymDoc d;
    // Runs from x = -2 to x = 2, so it passes through the plane once.
    ConstrainedCurveOperator* across = d.curve({Point(-2, 0, 0), Point(2, 1, 0)});
    kr::vector<Point> points;
    ASSERT_EQ(getIntersectPoints(across->getResultCurve(), d.plane(), points), 1);
    EXPECT_NEAR(points[0][0], 0.0, 1e-9);
    // Starts at a value the call has to overwrite. The parameter is then checked by evaluating the
    // curve there, not against a fixed number.
    double t = -1;
    ASSERT_TRUE(tValueAtSymPlane(across->getResultCurve(), d.plane(), t));
    krLinear::Point at;
    ASSERT_TRUE(across->getResultCurve()->evalPoint(t, at));
    EXPECT_NEAR(at[0], 0.0, 1e-6);

    // A plane through the tessellation's farthest vertex: the two segments
    // that meet there give the same point.
    ConstrainedCurveOperator* bump = d.curve({Point(-2, 0, 0), Point(0, 0, 2), Point(2, 0, 0)});
    const krGeom::Polyline* line = TessellationManager::getInstance().getCurveTessPolyline(bump->getResultCurve());
    ASSERT_NE(line, nullptr);
    // Finds the highest vertex. The strict comparison keeps the first one if several are equally
    // high.
    int top = 0;
    for (int i = 1; i < line->getNumVertices(); ++i)
        if (line->getVertex(i).point[2] > line->getVertex(top).point[2])
            top = i;
    // The vertex must not be an end of the polyline: only an inner one has two segments meeting at
    // it, which is the case under test.
    ASSERT_GT(top, 0);
    ASSERT_LT(top, line->getNumVertices() - 1);
    WorkPlane* roof = WorkPlane::create(line->getVertex(top).point, krLinear::Normal(0, 0, 1), d.group.get(), 6).get();
    // The vector still holds the crossing found above. A count of 1 with the vertex at index 0
    // shows that the call starts the list over and reports the shared point once.
    ASSERT_EQ(getIntersectPoints(bump->getResultCurve(), roof, points), 1);
    EXPECT_NEAR((points[0] - line->getVertex(top).point).length(), 0.0, 1e-9);

    // Stays between x = 1 and x = 2, so there is no crossing, and the parameter query reports
    // failure through its return value.
    ConstrainedCurveOperator* beside = d.curve({Point(1, 0, 0), Point(2, 1, 0)});
    EXPECT_EQ(getIntersectPoints(beside->getResultCurve(), d.plane(), points), 0);
    EXPECT_FALSE(tValueAtSymPlane(beside->getResultCurve(), d.plane(), t));
    EXPECT_EQ(getIntersectPoints(nullptr, d.plane(), points), 0);
}

TEST(SymmetryPlane, FixUpMirrorTiesPartnersPointByPointOnce)
{
    SymDoc d;
    ConstrainedCurveOperator* a = d.curve(kSymArc);
    ConstrainedCurveOperator* b = d.curve(imageOf(kSymArc));
    kr::Reference<MirrorConstrainedCurvePlaneOperator> m = MirrorConstrainedCurvePlaneOperator::create(d.group.get(), 6);
    // Ties only the two curve operators. Their points and result curves have no mirror operators
    // yet, and those are what fixUpMirror has to add.
    m->setOperands(a, b, d.plane());
    // Its answer is the group's evaluation, which needs a solver that takes
    // mirror operators; these tests register none.
    fixUpMirror(a);
    // No second operator for the pair itself. What is new is one for the result curves and four
    // for the points, one for each index.
    EXPECT_EQ(d.count(MirrorConstrainedCurvePlaneOperator::type()), 1);
    EXPECT_EQ(d.count(MirrorNurbsCurvePlaneOperator::type()), 1);
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 4);
    // Partners are matched by index: point i of a with point i of b, which works because imageOf
    // keeps the order.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MirrorOperator::getMirroredEnt(a->getPoint(i), d.plane()), b->getPoint(i)) << i;
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a->getResultCurve(), d.plane()), b->getResultCurve());
    // A second run finds everything in place.
    fixUpMirror(b->getResultCurve());
    // This run started from the partner's result curve, so the pair is found from either side and
    // nothing is made twice.
    EXPECT_EQ(d.count(MirrorNurbsCurvePlaneOperator::type()), 1);
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 4);
}

TEST(SymmetryPlane, FixUpMirrorOfDifferentCountsCreatesNothingAndOfOneCurveTiesItsHalves)
{
    SymDoc d;
    std::vector<Point> longer = imageOf(kSymArc);
    // Five points against four. Matching by index would leave one over, so the pair is not tied at
    // all, not even its first four points.
    longer.push_back(Point(-1, 4, 0));
    ConstrainedCurveOperator* a = d.curve(kSymArc);
    ConstrainedCurveOperator* b = d.curve(longer);
    MirrorConstrainedCurvePlaneOperator::create(d.group.get(), 6)->setOperands(a, b, d.plane());
    fixUpMirror(d.plane(), a);
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 0);
    EXPECT_EQ(d.count(MirrorNurbsCurvePlaneOperator::type()), 0);

    // An open curve mirrored onto itself: 0/4 and 1/3 mirrored, 2 held on
    // the plane.
    SymDoc e;
    ConstrainedCurveOperator* self =
        e.curve({Point(-2, 0, 0), Point(-1, 1, 0), Point(0, 1.5, 0), Point(1, 1, 0), Point(2, 0, 0)});
    // The same curve is passed for both sides, which is how a curve mirrored onto itself is
    // described.
    MirrorConstrainedCurvePlaneOperator::create(e.group.get(), 6)->setOperands(self, self, e.plane());
    fixUpMirror(e.plane(), self);
    // Five points give two operators: index i goes with 4 - i, so the ends pair up and then their
    // neighbours.
    EXPECT_EQ(e.count(MirrorPointPlaneOperator::type()), 2);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(self->getPoint(0), e.plane()), self->getPoint(4));
    EXPECT_EQ(MirrorOperator::getMirroredEnt(self->getPoint(1), e.plane()), self->getPoint(3));
    // The middle point is its own partner, so it is tied to the plane instead of being mirrored
    // onto itself.
    EXPECT_NE(PointOnPlaneOperator::getOperatorForEntity(self->getPoint(2), e.plane()), nullptr);
    // Without a partner there is nothing to restore.
    ConstrainedCurveOperator* lone = e.curve(kSymArc);
    // The two forms differ for a curve without mirror operators: with a plane given the answer is
    // false, without one it is true.
    EXPECT_FALSE(fixUpMirror(e.plane(), lone));
    EXPECT_TRUE(fixUpMirror(lone));  // mirrored about no plane
}

// ---- mirrored entities ----

TEST(MirroredEntities, PointPairs)
{
    SymDoc d;
    kr::Reference<ProbeFinder> f = ProbeFinder::make(d.paramPlane());
    struct Case {
        Point a, b;
        bool mirrored;
    };
    // Two conditions have to hold: the feet of the points on the plane coincide, and the points
    // lie at equal distances on opposite sides. The third case shares the foot (0, 1, 2) but has
    // both points on one side. In the last, the distances 1 and 1.0005 differ by 0.0005, which is
    // accepted.
    const Case cases[] = {
        {Point(0, 1, 2), Point(0, 1, 2), true},         // identical, on the plane
        {Point(1, 1, 2), Point(-1, 1, 2), true},
        {Point(1, 1, 2), Point(2, 1, 2), false},        // one foot, same side
        {Point(1, 1, 2), Point(-1, 1.01, 2), false},    // feet apart
        {Point(1, 1, 2), Point(-1.0005, 1, 2), true},   // within the tolerance
    };
    for (const Case& c : cases)
        EXPECT_EQ(f->pointsAreMirrored(c.a, c.b), c.mirrored) << c.a[0] << " " << c.b[0] << " " << c.b[1];
    // A tolerance of zero is not taken over as it is, because the value read back must still be
    // positive.
    f->setTol(0.0);
    EXPECT_GT(f->getTol(), 0.0);
}

TEST(MirroredEntities, OppositeCurvesAreReportedReversed)
{
    SymDoc d;
    ConstrainedCurveOperator* a = d.curve(kSymArc);
    ConstrainedCurveOperator* same = d.curve(imageOf(kSymArc));
    // Starts at (-2, 3, 0), the image of the arc's last point, and ends at (-1, 0, 0), the image
    // of its first.
    ConstrainedCurveOperator* opposite = d.curve(reversedList(imageOf(kSymArc)));
    kr::Reference<ProbeFinder> f = ProbeFinder::make(d.paramPlane());
    // Starts as true, so the first check also shows that the call writes false for curves running
    // the same way.
    bool reversed = true;
    EXPECT_TRUE(f->endpointsAreMirrored(a, same, reversed));
    EXPECT_FALSE(reversed);
    EXPECT_TRUE(f->endpointsAreMirrored(a, opposite, reversed));
    EXPECT_TRUE(reversed);
    // The direction must fit the pair: with the flag set the two curves compare as mirrored,
    // without it they do not.
    EXPECT_TRUE(f->curvesAreMirrored(a, opposite, true));
    EXPECT_FALSE(f->curvesAreMirrored(a, opposite, false));
    EXPECT_FALSE(f->endpointsAreMirrored(a, nullptr, reversed));

    // The list holds the result curves, while the answers are asked for by operator and come back
    // as the partner operator's id.
    const epKernel::Entity* list[] = {a->getResultCurve(), opposite->getResultCurve()};
    f->setMirrorList(list, list + 2);
    EXPECT_EQ(f->getMirroredEnt(a), opposite->getId());
    EXPECT_EQ(f->getMirroredEnt(opposite), a->getId());
    // The count is of entities and not of pairs, so one pair gives 2.
    EXPECT_EQ(f->getNumMirrored(), 2);
}

TEST(MirroredEntities, MarchingPairsCurvesWhosePointsDoNotMatchUp)
{
    // The mirror image of a circle, its points starting elsewhere: the same
    // closed curve, found only by marching.
    SymDoc d;
    // Radius 3 about x = 5 keeps the ring between x = 2 and x = 8, clear of the plane.
    ConstrainedCurveOperator* a = d.curve(symRing(6, 5), true);
    std::vector<Point> image = imageOf(symRing(6, 5));
    // Moves the start on by two: point 0 is now the image of a's point 2. The set of points is
    // unchanged, but a comparison index by index fails.
    std::vector<Point> shifted(image.begin() + 2, image.end());
    shifted.insert(shifted.end(), image.begin(), image.begin() + 2);
    ConstrainedCurveOperator* b = d.curve(shifted, true);
    // An open straight curve and its image with more points.
    ConstrainedCurveOperator* c = d.curve({Point(1, 0, 0), Point(2, 2, 0), Point(3, 4, 0)});
    // Both curves follow a straight line, y = 2x - 2 on the right: the image point with x = -1.5
    // has y = 1, and the one with x = -2.5 has y = 3. The ends are mirrored, but there are four
    // points against three.
    ConstrainedCurveOperator* e = d.curve({Point(-1, 0, 0), Point(-1.5, 1, 0), Point(-2.5, 3, 0), Point(-3, 4, 0)});
    // Partners are not next to each other in the list, so the search must look beyond the
    // following entry.
    const epKernel::Entity* list[] = {a->getResultCurve(), c->getResultCurve(), b->getResultCurve(),
                                      e->getResultCurve()};
    kr::Reference<ProbeFinder> f = ProbeFinder::make(d.paramPlane());
    f->setMirrorList(list, list + 4);
    EXPECT_EQ(f->getMirroredEnt(a), b->getId());
    EXPECT_EQ(f->getMirroredEnt(c), e->getId());
    EXPECT_EQ(f->getNumMirrored(), 4);

    // Stays in force to the end of the test and is set before the second finder is made, so the
    // whole search runs without marching.
    NoMarching off;
    ::testing::internal::CaptureStdout();
    kr::Reference<ProbeFinder> g = ProbeFinder::make(d.paramPlane());
    g->setMirrorList(list, list + 4);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(g->getMirroredEnt(c), 0u);  // different counts never pair
    EXPECT_EQ(g->getMirroredEnt(a), 0u);  // point by point the rings differ
    EXPECT_EQ(said, "");  // rejected before any curve comparison
    ::testing::internal::CaptureStdout();
    // Called directly, the comparison does get as far as the marching step, which reports that it
    // is switched off and leaves the pair unmatched.
    EXPECT_FALSE(g->curvesAreMirrored(a, b, false));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Curve Marching Disabled...\n");
}

TEST(MirroredEntities, ACurveInThePlaneIsNeverMirroredByMarching)
{
    SymDoc d;
    // Both curves lie in x = 0 and run from y = 0 to y = 2 along the same line, with three and
    // four points. Each coincides with its own image, yet marching must not make them a pair.
    ConstrainedCurveOperator* a = d.curve({Point(0, 0, 0), Point(0, 1, 0), Point(0, 2, 0)});
    ConstrainedCurveOperator* b = d.curve({Point(0, 0, 0), Point(0, 0.5, 0), Point(0, 1.5, 0), Point(0, 2, 0)});
    kr::Reference<ProbeFinder> f = ProbeFinder::make(d.paramPlane());
    EXPECT_FALSE(f->curvesAreMirrored(a, b, false));
    // The same pair lifted off the plane is mirrored.
    ConstrainedCurveOperator* c = d.curve({Point(1, 0, 0), Point(1, 1, 0), Point(1, 2, 0)});
    // The y values are those of the pair above, now at x = 1 and x = -1. Only the distance from
    // the plane has changed, so that is what decides the result.
    ConstrainedCurveOperator* e = d.curve({Point(-1, 0, 0), Point(-1, 0.5, 0), Point(-1, 1.5, 0), Point(-1, 2, 0)});
    EXPECT_TRUE(f->curvesAreMirrored(c, e, false));
}

TEST(MirroredEntities, SelfSymmetricCurvesAndPeriodicForcing)
{
    SymDoc d;
    kr::Reference<ProbeFinder> f = ProbeFinder::make(d.paramPlane());
    // Cut by the plane through points 0 and 3 (angle pi/2 starts on x = 0).
    ConstrainedCurveOperator* six = d.curve(symRing(6, 0, kSymTwoPi / 4), true);
    EXPECT_FALSE(f->selfSymPeriodicNeedsForcing(d.plane(), six));
    // Five evenly spaced points have no two opposite each other, so a plane through the centre
    // cannot pass through two of them.
    ConstrainedCurveOperator* five = d.curve(symRing(5, 0, 0.3), true);
    EXPECT_TRUE(f->selfSymPeriodicNeedsForcing(d.plane(), five));
    // The same six angles about x = 0.5: the points that were on the plane are now half a unit
    // beside it, so the ring is no longer symmetric.
    ConstrainedCurveOperator* lopsided = d.curve(symRing(6, 0.5, kSymTwoPi / 4), true);
    EXPECT_TRUE(f->selfSymPeriodicNeedsForcing(d.plane(), lopsided));
    // An open curve does not need forcing, whatever its shape.
    EXPECT_FALSE(f->selfSymPeriodicNeedsForcing(d.plane(), d.curve(kSymArc)));

    ConstrainedCurveOperator* arch = d.curve({Point(-2, 0, 0), Point(-1, 1, 0), Point(0, 1.5, 0), Point(1, 1, 0),
                                              Point(2, 0, 0)});
    ConstrainedCurveOperator* plain = d.curve(kSymArc);
    const epKernel::Entity* list[] = {six->getResultCurve(), arch->getResultCurve(), plain->getResultCurve()};
    f->setMirrorList(list, list + 3);
    // A curve that is symmetric about the plane is its own partner, so its own id comes back, for
    // the closed ring as well as for the open arch. An id of 0 means that no partner was found.
    EXPECT_EQ(f->getMirroredEnt(six), six->getId());
    EXPECT_EQ(f->getMirroredEnt(arch), arch->getId());
    EXPECT_EQ(f->getMirroredEnt(plain), 0u);
}

TEST(MirroredEntities, TheListSkipsCurvePointsAndBareCurvesAndPairsFreePoints)
{
    SymDoc d;
    ConstrainedCurveOperator* a = d.curve(kSymArc);
    Point3d* p = Point3d::create(Point(1, 5, 0), d.group.get(), 6).get();
    Point3d* q = Point3d::create(Point(-1, 5, 0), d.group.get(), 6).get();
    Point3d* r = Point3d::create(Point(-1, 9, 0), d.group.get(), 6).get();
    // This is the point (2, 1, 0), and the free point below is its exact image. The pair is still
    // left out, because one of the two belongs to a constrained curve.
    Point3d* onCurve = a->getPoint(1);
    Point3d* onCurveImage = Point3d::create(Point(-2, 1, 0), d.group.get(), 6).get();
    // A curve made directly from points, without a constrained curve operator behind it, so the
    // search has no operator to compare.
    NurbsCurve* bare = NurbsCurve::create(cmtest::xLine(), d.group.get(), 6).get();
    // The order mixes the kinds and puts three entries between p and q, so the free points must be
    // paired across the ones that are skipped.
    const epKernel::Entity* list[] = {p, onCurveImage, r, bare, q, onCurve};
    kr::Reference<ProbeFinder> f = ProbeFinder::make(d.paramPlane());
    f->setMirrorList(list, list + 6);
    EXPECT_EQ(f->getMirroredEnt(p), q->getId());
    EXPECT_EQ(f->getMirroredEnt(q), p->getId());
    EXPECT_EQ(f->getMirroredEnt(onCurve), 0u);
    EXPECT_EQ(f->getMirroredEnt(onCurveImage), 0u);
    // Point r is on the right side of the plane for p, but at y = 9 instead of 5, so their feet do
    // not meet.
    EXPECT_EQ(f->getMirroredEnt(r), 0u);
    EXPECT_EQ(f->getMirroredEnt(bare), 0u);
    EXPECT_EQ(f->getMirroredEnt(nullptr), 0u);
    // Just p and q: entries that are skipped or left without a partner do not add to the count.
    EXPECT_EQ(f->getNumMirrored(), 2);
}
