// Editing constrained curves (inserting, replacing, reversing points),
// tying mirror images with mirror operators, forcing curves symmetric and
// repairing T-junctions.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/ForcedSymmetry.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"
#include "AddIns/CommonModel/Constraints/TJunctionRepair.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "Kernel/DataModel/EntityKey.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Vector;

namespace {

// The document of the editing tests, with short ways to make curves and directions and to count
// what is left. Tests check relations by the number of operators of a type in the group, so a
// duplicate or a leftover shows up.
struct EditDoc : cmtest::CMDoc {
    EditDoc()
    {
        cmtest::registerConstraints(false);
    }
    // The plane x = 0.
    WorkPlane* plane()
    {
        // Made on first use and then kept, so that all relations of a test name the same plane
        // entity. Lookups such as getMirroredEnt() are given that pointer, and a second plane at x
        // = 0 would be a different entity.
        if (!m_plane)
            m_plane = cmtest::xPlane(group.get());
        return m_plane;
    }
    ConstrainedCurveOperator* curve(const std::vector<Point>& points, bool periodic = false)
    {
        return cmtest::evaluatedCurve(group.get(), points, periodic);
    }
    // Puts a direction at point i by storing it as the operator's output under the given role and
    // index. The raw pointer returned outlives the local reference, so it counts on the group or
    // operator to hold the direction.
    Direction3d* direction(ConstrainedCurveOperator* op, const krString::ConstantCString& role, int i, const Vector& v)
    {
        kr::Reference<Direction3d> d = Direction3d::create(v, group.get(), 6);
        op->setOutput(epDC::Role(role, i, true), d.get());
        return d.get();
    }
    int count(const epKernel::EntityType& type)
    {
        kr::vector<epKernel::Entity*> all;
        group->getAllMembersOfType(type, all);
        return static_cast<int>(all.size());
    }
    // Looks up by id, so it can be asked about a deleted entity. The id must be read before the
    // edit that deletes it.
    bool has(uint64_t id) const { return group->getEntity(epKernel::EntityKey(id)) != nullptr; }
    WorkPlane* m_plane = nullptr;
};

// Makes findInsertIndex() callable from a test, which can then check the index without inserting
// anything.
class EditProbe : public ConstrainedCurveOperator {
public:
    using ConstrainedCurveOperator::findInsertIndex;
};

class RelationProbe : public FindMirroredEntities {
public:
    // The relation finder is made through this subclass, and the reference returned owns it.
    static kr::Reference<RelationProbe> make()
    {
        return kr::Reference<RelationProbe>(new RelationProbe());
    }
};

// Mirrors in the plane x = 0 by negating x: (2.5, 2, 0) gives (-2.5, 2, 0). The order is kept, so
// point i of the result is the image of point i.
std::vector<Point> editImage(const std::vector<Point>& in)
{
    std::vector<Point> out;
    for (const Point& p : in)
        out.push_back(Point(-p[0], p[1], p[2]));
    return out;
}

// n points counter-clockwise on a circle of radius 3 around (cx, 0, 0), from angle a0, without
// repeating the first at the end. n = 4, cx = 4, a0 = 0 gives (7, 0), (4, 3), (1, 0), (4, -3).
std::vector<Point> editRing(int n, double cx, double a0)
{
    std::vector<Point> out;
    for (int i = 0; i < n; ++i) {
        const double a = a0 + 6.283185307179586 * i / n;
        out.push_back(Point(cx + 3 * std::cos(a), 3 * std::sin(a), 0));
    }
    return out;
}

// Lies wholly at x > 0, so it shares no point with its image and can form a pair of two separate
// curves.
const std::vector<Point> kEditArc = {Point(1, 0, 0), Point(2, 1, 0), Point(2.5, 2, 0), Point(2, 3, 0)};

// Asks from both sides, since one operator must answer for either of its entities.
bool mirroredPoints(WorkPlane* plane, Point3d* a, Point3d* b)
{
    return MirrorOperator::getMirroredEnt(a, plane) == b && MirrorOperator::getMirroredEnt(b, plane) == a;
}

}  // namespace

// ---- editing ----

TEST(ConstrainedCurveEditing, InsertIndexFollowsTheCurveAndIsMinusOneAtTheDomainEnds)
{
    EditDoc d;
    // Built by hand because d.curve() returns the plain operator. The points, the result curve and
    // the evaluation must come in this order: the index search takes a parameter of the evaluated
    // curve.
    kr::Reference<EditProbe> op = cmCreate<EditProbe>(d.group.get(), 6);
    for (const Point& p : {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(3, 1, 0)})
        op->pushBackOutput(PointSequenceOperator::s_rolePoint, Point3d::create(p, d.group.get(), 6).get());
    op->createResultCurve();
    ASSERT_TRUE(op->evaluate(nullptr));
    ParametricDomain domain;
    op->getResultCurve()->getDomain(domain);
    EXPECT_EQ(op->findInsertIndex(domain.min()), -1);
    EXPECT_EQ(op->findInsertIndex(domain.max()), -1);
    NurbsCurve* c = op->getResultCurve();
    const double t1 = c->project(Point(1, 1, 0)), t2 = c->project(Point(2, 0, 0));
    // The result is the index the new point would take. Halfway between points 1 and 2 it becomes
    // the new 2, and the old 2 moves up to 3.
    EXPECT_EQ(op->findInsertIndex(0.5 * (t1 + t2)), 2);
    EXPECT_EQ(op->findInsertIndex(0.5 * t1), 1);
    EXPECT_EQ(op->findInsertIndex(0.5 * (t2 + domain.max())), 3);

    kr::Reference<Point3d> twin;
    // An explicit index 0 would push the first point off its place and is refused, whereas -1
    // below leaves the choice to the operator. (1.5, 0.6) falls between (1, 1) and (2, 0), hence
    // 2.
    EXPECT_EQ(op->insertPoint(Point(5, 5, 0), twin, 0, false), nullptr);
    Point3d* added = op->insertPoint(Point(1.5, 0.6, 0), twin, -1, false);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(op->getIndex(added), 2);
    EXPECT_EQ(op->numPoints(), 5);
    // Without a mirror relation on the curve there is no partner point to hand back.
    EXPECT_TRUE(twin.isNull());
}

TEST(ConstrainedCurveEditing, InsertingOnASelfSymmetricCurveAddsATwinOrHoldsThePointOnThePlane)
{
    EditDoc d;
    ConstrainedCurveOperator* op =
        d.curve({Point(-2, 0, 0), Point(-1, 1, 0), Point(0, 1.5, 0), Point(1, 1, 0), Point(2, 0, 0)});
    // The same operator on both sides makes the curve its own mirror image: with five points, i
    // pairs with 4 - i.
    MirrorConstrainedCurvePlaneOperator::create(d.group.get(), 6)->setOperands(op, op, d.plane());
    kr::Reference<Point3d> twin;
    // At x = 0.05 the point is so near the plane that it is held on it. A twin at -0.05 would
    // almost coincide with it, so the count rises by one only.
    Point3d* onPlane = op->insertPoint(Point(0.05, 1.5, 0), twin, -1, false);
    ASSERT_NE(onPlane, nullptr);
    EXPECT_TRUE(twin.isNull());
    EXPECT_NE(PointOnPlaneOperator::getOperatorForEntity(onPlane, d.plane()), nullptr);
    EXPECT_EQ(op->numPoints(), 6);

    // Index 5 is the place just before the last of the six points. The added point and its twin
    // make eight.
    Point3d* added = op->insertPoint(Point(1.5, 0.6, 0), twin, 5, false);
    ASSERT_NE(added, nullptr);
    ASSERT_FALSE(twin.isNull());
    EXPECT_EQ(op->numPoints(), 8);
    EXPECT_NEAR(twin->evalPoint()[0], -1.5, 1e-12);
    EXPECT_NEAR(twin->evalPoint()[1], 0.6, 1e-12);
    // n = 7 after the insertion: the twin goes to 7 - 5 - 1 = 1.
    EXPECT_EQ(op->getIndex(twin.get()), 1);
    EXPECT_TRUE(mirroredPoints(d.plane(), added, twin.get()));
}

TEST(ConstrainedCurveEditing, ReverseKeepsTangentsAndCurvaturesNegatedAtTheMirroredIndex)
{
    EditDoc d;
    ConstrainedCurveOperator* op = d.curve(kEditArc);
    Point3d* first = op->getPoint(0);
    // With four points, index i becomes 3 - i: this tangent goes from 1 to 2, the curvature below
    // from 0 to 3.
    Direction3d* t1 = d.direction(op, PointSequenceOperator::s_roleTangent, 1, Vector(1, 2, 0));
    Direction3d* k0 = d.direction(op, PointSequenceOperator::s_roleCurvature, 0, Vector(0, 0.5, 0));
    ConstrainedCurvePointInfo* info = op->createGeoInfoForPoint(1);
    ASSERT_TRUE(op->reverse());
    EXPECT_EQ(op->getPoint(3), first);
    EXPECT_EQ(op->getTangentForPointIndex(2), t1);
    // Nothing stood at 2 before the reversal, so nothing may be found at 1 after it. A tangent
    // left behind would now steer another point.
    EXPECT_EQ(op->getTangentForPointIndex(1), nullptr);
    EXPECT_EQ(op->getCurvatureForPointIndex(3), k0);
    EXPECT_EQ(op->getTangentForPointIndex(3), nullptr);
    // The direction is changed in place: it is the same entity as before, with its sign turned to
    // suit the new running sense.
    EXPECT_EQ(t1->evalVector(), Vector(-1, -2, 0));
    EXPECT_EQ(k0->evalVector(), Vector(0, -0.5, 0));
    // The point's info moves with its point, from 1 to 2, just like the tangent.
    EXPECT_EQ(op->getGeoInfoForPoint(2), info);
}

TEST(ConstrainedCurveEditing, ReplacingEveryPointKeepsTheEndEntitiesAndDropsStaleCurvatures)
{
    EditDoc d;
    ConstrainedCurveOperator* op = d.curve(kEditArc);
    // Ids are read up front, because the inner point and the curvature will not outlive the
    // replacement.
    const uint64_t first = op->getPoint(0)->getId(), last = op->getPoint(3)->getId();
    const uint64_t inner = op->getPoint(1)->getId();
    Direction3d* t0 = d.direction(op, PointSequenceOperator::s_roleTangent, 0, Vector(1, 0, 0));
    Direction3d* t3 = d.direction(op, PointSequenceOperator::s_roleTangent, 3, Vector(0, 1, 0));
    Direction3d* k2 = d.direction(op, PointSequenceOperator::s_roleCurvature, 2, Vector(0, 1, 0));
    const uint64_t k2id = k2->getId();
    kr::vector<Point> points;
    for (const Point& p : {Point(0, 0, 0), Point(1, 2, 0), Point(2, 2.5, 0), Point(3, 0, 0)})
        points.append(p);
    // Both end tangents get values that differ from those set above, so it shows that the existing
    // directions took the new vectors: t0 goes from (1, 0, 0) to (0, 1, 0).
    kr::vector<IndexedVector> tangents;
    tangents.append(IndexedVector(0, Vector(0, 1, 0)));
    tangents.append(IndexedVector(3, Vector(1, 0, 0)));
    op->setPtsAndTans(points, tangents, false);
    ASSERT_EQ(op->numPoints(), 4);
    EXPECT_EQ(op->getPoint(0)->getId(), first);
    EXPECT_EQ(op->getPoint(3)->getId(), last);
    // The inner point is a new entity even though the number of points stays four. Anything tied
    // to the old one does not carry over by itself.
    EXPECT_NE(op->getPoint(1)->getId(), inner);
    EXPECT_FALSE(d.has(inner));
    EXPECT_EQ(op->getPoint(1)->evalPoint(), Point(1, 2, 0));
    EXPECT_EQ(op->getTangentForPointIndex(0), t0);
    EXPECT_EQ(op->getTangentForPointIndex(3), t3);
    EXPECT_EQ(t0->evalVector(), Vector(0, 1, 0));
    // A curvature set at an old point does not sit on a new one.
    EXPECT_EQ(op->getCurvatureForPointIndex(2), nullptr);
    EXPECT_FALSE(d.has(k2id));
    EXPECT_TRUE(op->evaluate(nullptr));
}

TEST(ConstrainedCurveEditing, ReplacingThePointsOfAMirroredCurveRebuildsThePartnerInStep)
{
    EditDoc d;
    ConstrainedCurveOperator* a = d.curve(kEditArc);
    ConstrainedCurveOperator* b = d.curve(editImage(kEditArc));
    kr::Reference<RelationProbe> f = RelationProbe::make();
    // Pairs the curves and their points first. Only through this relation can an edit of a reach
    // b.
    ASSERT_TRUE(f->mirrorTheseTwo(d.plane(), a, b));
    const uint64_t oldPartner = b->getPoint(1)->getId();
    const uint64_t bFirst = b->getPoint(0)->getId(), bLast = b->getPoint(3)->getId();
    kr::vector<Point> points;
    for (const Point& p : {Point(1, 0, 0), Point(2, 1.2, 0), Point(2.4, 2, 0), Point(2, 3, 0)})
        points.append(p);
    // Only a is edited here. Whatever changes on b comes from the relation.
    a->setPtsAndTans(points, kr::vector<IndexedVector>(), false);
    // The mirror behaviour gives the partner new inner points tied to the
    // new ones; its old inner points go, its ends stay.
    ASSERT_EQ(b->numPoints(), 4);
    EXPECT_EQ(b->getPoint(0)->getId(), bFirst);
    EXPECT_EQ(b->getPoint(3)->getId(), bLast);
    EXPECT_FALSE(d.has(oldPartner));
    // The ends are checked as well as the inner points, so the kept relations and the newly made
    // ones must agree on the index.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MirrorOperator::getMirroredEnt(a->getPoint(i), d.plane()), b->getPoint(i)) << i;
    EXPECT_EQ(d.group->getBehavior().get(), nullptr);  // the edit's behaviour is gone again
}

TEST(ConstrainedCurveEditing, DebugDumpPrintsAHeaderAndOneLinePerPoint)
{
    EditDoc d;
    // Whole-number coordinates keep the expected text free of rounding.
    ConstrainedCurveOperator* op = d.curve({Point(0, 0, 0), Point(1, 2, 3)});
    ::testing::internal::CaptureStdout();
    op->debugDump();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string id0 = std::to_string(op->getPoint(0)->getId());
    // The whole text is compared, including spaces and the final line break, so a change of the
    // dump's format has to be made here too.
    EXPECT_EQ(out, "ConstrainedCurveOperator (eid = " + std::to_string(op->getId()) + ") periodic = 0 numPoints 2\n" +
                       "  point 0  id " + id0 + " [ 0 0 0 ]\n" + "  point 1  id " +
                       std::to_string(op->getPoint(1)->getId()) + " [ 1 2 3 ]\n");
}

// ---- mirror relations ----

TEST(MirrorRelations, AMirroredPairCreatesNothingAgainAndPointListsCountTwice)
{
    EditDoc d;
    Point3d* p = Point3d::create(Point(1, 5, 0), d.group.get(), 6).get();
    Point3d* q = Point3d::create(Point(-1, 5, 0), d.group.get(), 6).get();
    kr::Reference<RelationProbe> f = RelationProbe::make();
    krLinear::ParamPlane pp;
    getParamPlaneFromWorkPlane(d.plane(), pp);
    f->setPlane(pp);
    const epKernel::Entity* list[] = {p, q};
    f->setMirrorList(list, list + 2);
    FindMirroredEntities::MirrorList::const_iterator b, e;
    f->getMirrorList(b, e);
    // The list names both halves of one pair. Each entry finds its partner and counts, which gives
    // 2, yet a single operator ties them.
    EXPECT_EQ(f->mirrorTheseEnts(d.plane(), b, e), 2);
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 1);
    EXPECT_TRUE(f->mirrorTheseTwo(d.plane(), p, q));
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 1);
    // A missing plane is refused, even for two points that are already mirrored.
    EXPECT_FALSE(f->mirrorTheseTwo(nullptr, p, q));
    Direction3d* dir = Direction3d::create(Vector(1, 0, 0), d.group.get(), 6).get();
    EXPECT_FALSE(f->mirrorTheseTwo(d.plane(), dir, p));  // neither point nor curve
    // Each entry drops both of its entities: four drops, two pairs.
    EXPECT_EQ(f->dropMirrorOnThese(d.plane(), b, e), 2);
    // The one operator is gone after the first entry. The second finds nothing left to drop.
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 0);
}

TEST(MirrorRelations, AnOppositeCurveIsReversedBeforeItsPointsArePaired)
{
    EditDoc d;
    ConstrainedCurveOperator* a = d.curve(kEditArc);
    std::vector<Point> back = editImage(kEditArc);
    // Built from the images in reverse, so b runs against a: the image of a's first point is b's
    // point 3.
    ConstrainedCurveOperator* b = d.curve(std::vector<Point>(back.rbegin(), back.rend()));
    Point3d* bLast = b->getPoint(3);
    kr::Reference<RelationProbe> f = RelationProbe::make();
    ASSERT_TRUE(f->mirrorTheseTwo(d.plane(), a->getResultCurve(), b->getResultCurve()));
    // The former last point now has index 0. The curve was renumbered and its points were kept as
    // entities.
    EXPECT_EQ(b->getPoint(0), bLast);
    kr::vector<NurbsCurve*>::const_iterator rb, re;
    // The count and the range tell the caller which curves were turned round, as anything it
    // stored by point index no longer fits them.
    EXPECT_EQ(f->getReversedCurves(rb, re), 1);
    EXPECT_EQ(*rb, b->getResultCurve());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(mirroredPoints(d.plane(), a->getPoint(i), b->getPoint(i))) << i;
    // The relation can be asked for at three levels: the points, the operators and the result
    // curves, while one curve operator serves the last two.
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a, d.plane()), b);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a->getResultCurve(), d.plane()), b->getResultCurve());
    EXPECT_EQ(d.count(MirrorConstrainedCurvePlaneOperator::type()), 1);
}

TEST(MirrorRelations, ClosedCurvesNumberedFromDifferentStartsAreRepaired)
{
    EditDoc d;
    ConstrainedCurveOperator* a = d.curve(editRing(6, 5, 0.2), true);
    std::vector<Point> image = editImage(editRing(6, 5, 0.2));
    // The image started two points later: its points come in the order 2, 3, 4, 5, 0, 1, so the
    // partner of a's point 0 sits at index 4.
    std::vector<Point> shifted(image.begin() + 2, image.end());
    shifted.insert(shifted.end(), image.begin(), image.begin() + 2);
    ConstrainedCurveOperator* b = d.curve(shifted, true);
    Point3d* image0 = b->getPoint(4);
    kr::Reference<RelationProbe> f = RelationProbe::make();
    ASSERT_TRUE(f->mirrorTheseTwo(d.plane(), a, b));
    // The numbering of b is rotated until the partner comes first. The entity is the same, only
    // its index changed from 4 to 0.
    EXPECT_EQ(b->getPoint(0), image0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(mirroredPoints(d.plane(), a->getPoint(i), b->getPoint(i))) << i;
}

TEST(MirrorRelations, ASelfSymmetricClosedCurveHoldsItsPlanePointsAndPairsTheRest)
{
    EditDoc d;
    // Point 0 at angle pi/2 lies on x = 0, point 3 opposite.
    ConstrainedCurveOperator* op = d.curve(editRing(6, 0, 1.5707963267948966), true);
    kr::Reference<RelationProbe> f = RelationProbe::make();
    ASSERT_TRUE(f->mirrorTheseTwo(d.plane(), op, op));
    // Two points already lie on the plane, so none has to be added where the curve crosses it.
    EXPECT_EQ(op->numPoints(), 6);
    EXPECT_NE(PointOnPlaneOperator::getOperatorForEntity(op->getPoint(0), d.plane()), nullptr);
    EXPECT_NE(PointOnPlaneOperator::getOperatorForEntity(op->getPoint(3), d.plane()), nullptr);
    EXPECT_TRUE(mirroredPoints(d.plane(), op->getPoint(1), op->getPoint(5)));
    EXPECT_TRUE(mirroredPoints(d.plane(), op->getPoint(2), op->getPoint(4)));
    // A curve symmetric in itself is its own partner.
    EXPECT_EQ(MirrorOperator::getMirroredEnt(op, d.plane()), op);

    // Dropping takes the curve's relation, its points' and their plane holds.
    EXPECT_TRUE(FindMirroredEntities::dropMirrorOnThis(d.plane(), op));
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 0);
    EXPECT_EQ(d.count(MirrorConstrainedCurvePlaneOperator::type()), 0);
    EXPECT_EQ(d.count(PointOnPlaneOperator::type()), 0);
}

TEST(MirrorRelations, DroppingAnUnmirroredPointTakesOnlyItsPlaneHold)
{
    EditDoc d;
    Point3d* p = Point3d::create(Point(0, 1, 0), d.group.get(), 6).get();
    // The point has a plane hold but no partner. The pair of q and r on the same plane is there to
    // show that dropping p leaves other relations alone.
    PointOnPlaneOperator::create(p, d.plane(), d.group.get(), 6);
    Point3d* q = Point3d::create(Point(3, 1, 0), d.group.get(), 6).get();
    Point3d* r = Point3d::create(Point(-3, 1, 0), d.group.get(), 6).get();
    MirrorPointPlaneOperator::create(d.group.get(), 6)->setOperands(q, r, d.plane());
    EXPECT_TRUE(FindMirroredEntities::dropMirrorOnThis(d.plane(), p));
    EXPECT_EQ(d.count(PointOnPlaneOperator::type()), 0);
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 1);
    // Breaking a mirror through the operator's own entry point.
    MirrorOperator::breakMirroring(q, d.plane());
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 0);
}

// ---- forcing ----

TEST(ForcedSymmetry, AnOpenCurveMeetsItsMirrorHalfWay)
{
    EditDoc d;
    // Uneven on purpose: no point is the exact image of its opposite, and the middle one lies at x
    // = 0.3.
    const std::vector<Point> X = {Point(-2, 0, 0), Point(-1, 1.2, 0), Point(0.3, 1.5, 0), Point(0.8, 1, 0),
                                  Point(2.2, 0.1, 0)};
    ConstrainedCurveOperator* op = d.curve(X);
    // Starts as true, so the false expected below must have been written by the call.
    bool reversed = true;
    ASSERT_TRUE(forceMirrorCurves(d.plane(), op, op, reversed));
    EXPECT_FALSE(reversed);
    ASSERT_EQ(op->numPoints(), 5);
    for (int i = 0; i < 5; ++i) {
        const Point& a = X[i];
        const Point& b = X[4 - i];
        // The mean of a point and the image of its opposite. For i = 0, (-2, 0) and (2.2, 0.1)
        // give (-2.1, 0.05), and i = 4 gives (2.1, 0.05).
        const Point expect(0.5 * (a[0] - b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]));
        EXPECT_NEAR((op->getPoint(i)->evalPoint() - expect).length(), 0.0, 1e-12) << i;
    }
    // The middle point is its own opposite: 0.5 * (0.3 - 0.3) = 0 puts it on the plane.
    EXPECT_NEAR(op->getPoint(2)->evalPoint()[0], 0.0, 1e-12);
}

TEST(ForcedSymmetry, ASecondCurveBecomesTheMirrorCopyReversedWhenItRunsBack)
{
    EditDoc d;
    ConstrainedCurveOperator* p = d.curve(kEditArc);
    // Starts near the image of p's last point and ends near that of its first, and has one point
    // fewer. It must therefore be both reversed and given a new number of points.
    ConstrainedCurveOperator* q = d.curve({Point(-2, 3.1, 0), Point(-2.4, 1, 0), Point(-0.9, 0.1, 0)});
    d.direction(p, PointSequenceOperator::s_roleTangent, 0, Vector(1, 1, 0));
    bool reversed = false;
    ASSERT_TRUE(forceMirrorCurves(d.plane(), p, q, reversed));
    EXPECT_TRUE(reversed);
    ASSERT_EQ(q->numPoints(), 4);
    for (int i = 0; i < 4; ++i) {
        const Point& a = kEditArc[i];
        // Here p is the pattern and q follows it exactly. The two do not meet half way as the two
        // sides of a single curve do.
        EXPECT_EQ(q->getPoint(i)->evalPoint(), Point(-a[0], a[1], a[2])) << i;
    }
    // q had no tangent of its own. The one at p's start is carried over with its x negated.
    ASSERT_NE(q->getTangentForPointIndex(0), nullptr);
    EXPECT_NEAR((q->getTangentForPointIndex(0)->evalVector() - Vector(-1, 1, 0)).length(), 0.0, 1e-12);
}

TEST(ForcedSymmetry, ABalancedClosedCurveMovesOneHalfWithoutAddingPoints)
{
    EditDoc d;
    // Six points, none on the plane, three on each side.
    std::vector<Point> pts = editRing(6, 0, 0.3);
    // Moves point 1 from about x = 0.67 to 0.87, a change that must turn up on the other side.
    pts[1] = Point(pts[1][0] + 0.2, pts[1][1], 0);
    ConstrainedCurveOperator* op = d.curve(pts, true);
    ASSERT_TRUE(forceMirrorPeriodic(d.plane(), op));
    ASSERT_EQ(op->numPoints(), 6);
    // Points 2, 3, 4 (the negative side, first past the crossing) become
    // the images of 1, 0, 5.
    for (const auto& pair : {std::pair<int, int>(2, 1), {3, 0}, {4, 5}}) {
        // Point 2 has to take up the shift of point 1 and ends near (-0.87, 2.92).
        const Point a = op->getPoint(pair.first)->evalPoint(), b = op->getPoint(pair.second)->evalPoint();
        EXPECT_NEAR((a - Point(-b[0], b[1], b[2])).length(), 0.0, 1e-12) << pair.first;
    }
    // The points at positive x are the pattern and stay put, the shifted one included.
    EXPECT_NEAR((op->getPoint(1)->evalPoint() - Point(pts[1][0], pts[1][1], 0)).length(), 0.0, 1e-9);
    // Too few points to hold two crossings; an open curve is refused.
    EXPECT_FALSE(forceMirrorPeriodic(d.plane(), d.curve(editRing(3, 0, 0.3), true)));
    EXPECT_FALSE(forceMirrorPeriodic(d.plane(), d.curve(kEditArc)));
}

TEST(ForcedSymmetry, AnUnbalancedClosedCurveStartsAtACrossing)
{
    EditDoc d;
    // Off centre by 0.4, points 0, 1 and 4 lie at x > 0 but only 2 and 3 at x < 0, so the halves
    // cannot be paired one to one.
    ConstrainedCurveOperator* op = d.curve(editRing(5, 0.4, 0.3), true);
    ASSERT_TRUE(forceMirrorPeriodic(d.plane(), op));
    // The numbering now begins on the plane, which lets the points on either side be paired
    // counting away from point 0.
    EXPECT_NEAR(op->getPoint(0)->evalPoint()[0], 0.0, 1e-6);
    int onPlane = 0;
    for (int i = 0; i < op->numPoints(); ++i)
        if (std::fabs(op->getPoint(i)->evalPoint()[0]) < 1e-6)
            ++onPlane;
    // The closed curve crosses the plane twice, and each crossing must have become a point of its
    // own.
    EXPECT_EQ(onPlane, 2);
    kr::Reference<RelationProbe> f = RelationProbe::make();
    krLinear::ParamPlane pp;
    getParamPlaneFromWorkPlane(d.plane(), pp);
    // The forced curve must satisfy the check that decides whether forcing is needed. Otherwise it
    // would be forced again.
    EXPECT_FALSE(f->selfSymPeriodicNeedsForcing(pp, op));
}

// ---- T-junctions ----

TEST(TJunctions, EndsOnRailInteriorsAreJunctionsAndRailEndsOrLoopsAreNot)
{
    EditDoc d;
    ConstrainedCurveOperator* rail = d.curve({Point(0, 0, 0), Point(2, 0.5, 0), Point(4, 0, 0), Point(6, 0.5, 0)});
    ConstrainedCurveOperator* leg = d.curve({Point(2, 0.5, 0), Point(2, 3, 0)});
    kr::Reference<CoincidentPointPointOperator> tie = CoincidentPointPointOperator::create(d.group.get(), 6);
    // Ties the start of the leg to point 1 of the rail, which is an inner one. That makes the leg
    // end there without joining the rail's end.
    tie->setPoints(leg->getPoint(0), rail->getPoint(1));
    kr::vector<tJunction> found;
    ASSERT_TRUE(tJunction::getTJunctions(rail, leg, found));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], tJunction(rail, leg, leg->getPoint(0)));
    // The curves are passed the other way round: which one is the rail is worked out from the tie,
    // not from the order of the arguments.
    EXPECT_TRUE(tJunction::isTJunction(leg, rail));

    // Tied to the rail's end point: no junction.
    ConstrainedCurveOperator* atEnd = d.curve({Point(6, 0.5, 0), Point(7, 3, 0)});
    CoincidentPointPointOperator::create(d.group.get(), 6)->setPoints(atEnd->getPoint(0), rail->getPoint(3));
    EXPECT_FALSE(tJunction::isTJunction(rail, atEnd));
    // A closed curve has no ends: never a leg.
    ConstrainedCurveOperator* loop = d.curve(editRing(4, 4, 0), true);
    CoincidentPointPointOperator::create(d.group.get(), 6)->setPoints(loop->getPoint(2), rail->getPoint(2));
    kr::vector<tJunction> none;
    tJunction::getTJunctions(rail, loop, none);
    // The call may try either curve as the leg, so the result is searched for the loop in that
    // role and is not required to be empty.
    for (const tJunction& j : none)
        EXPECT_NE(j.getLeg(), loop);
    EXPECT_FALSE(tJunction::getTJunctions(nullptr, leg, found));
    // The list still held the junction found at the start. A refused call must empty it too, so
    // that no old result is taken for a new one.
    EXPECT_TRUE(found.empty());
}

TEST(TJunctions, APlaneHeldLegOnAFreeRailIsTiedToARailPointAndAFreeLegSlides)
{
    EditDoc d;
    ConstrainedCurveOperator* rail = d.curve({Point(0, 0, 0), Point(2, 0.5, 0), Point(4, 0, 0), Point(6, 0.5, 0)});
    ConstrainedCurveOperator* leg = d.curve({Point(3, 0.3, 0), Point(3, 3, 0)});
    // The leg starts out tied to the rail's curve and not to one of its points, so its end can
    // slide along the rail.
    CoincidentCurvePointOperator::create(d.group.get(), 6)->setPointCurve(leg->getPoint(0), rail->getResultCurve());
    ConstrainedCurveOnPlaneOperator::create(leg, d.plane(), d.group.get(), 6);
    const int before = rail->numPoints();
    // The repair is given the entities that were touched. Naming the leg is enough for its
    // junction with the rail to be found.
    kr::unordered_set<epKernel::Entity*> touched;
    touched.insert(leg);
    {
        // Repairs are off for as long as this object lives. The call still reports success but
        // leaves the sliding tie, and the same call after the block changes it.
        tJunctionRepairDisabler off;
        EXPECT_TRUE(tJunctionRepair(d.plane(), 0.2).repairJunctions(touched));
        EXPECT_EQ(d.count(CoincidentCurvePointOperator::type()), 1);
    }
    EXPECT_TRUE(tJunctionRepair(d.plane(), 0.2).repairJunctions(touched));
    EXPECT_EQ(d.count(CoincidentCurvePointOperator::type()), 0);
    EXPECT_EQ(d.count(CoincidentPointPointOperator::type()), 1);
    // No rail point lies within 0.2 of the spacing: one was inserted there.
    EXPECT_EQ(rail->numPoints(), before + 1);
    kr::vector<CoincidentPointPointOperator*> ties;
    CoincidentPointPointOperator::getConstraintsForEnt(leg->getPoint(0), ties);
    ASSERT_EQ(ties.size(), 1);
    // Follows the new tie from the leg's end to the point at its other side, which must belong to
    // the rail.
    EXPECT_EQ(ConstrainedCurveOperator::getOperatorForEntity(ties[0]->getOtherPoint(leg->getPoint(0))), rail);

    // Without the plane hold the leg may slide again.
    ConstrainedCurveOnPlaneOperator* hold = ConstrainedCurveOnPlaneOperator::getOperatorForEntity(leg, d.plane());
    ASSERT_NE(hold, nullptr);
    // Deletes the hold alone. The next repair then changes the tie back, so the kind of tie
    // depends on the holds of the moment.
    epDC::DCGroup::deepEntityDelete(hold);
    EXPECT_TRUE(tJunctionRepair(d.plane(), 0.2).repairJunctions(touched));
    EXPECT_EQ(d.count(CoincidentPointPointOperator::type()), 0);
    EXPECT_EQ(d.count(CoincidentCurvePointOperator::type()), 1);
}

TEST(TJunctions, ANearbyRailPointIsReused)
{
    EditDoc d;
    ConstrainedCurveOperator* rail = d.curve({Point(0, 0, 0), Point(2, 0.5, 0), Point(4, 0, 0), Point(6, 0.5, 0)});
    NurbsCurve* c = rail->getResultCurve();
    ParametricDomain domain;
    c->getDomain(domain);
    Point3d* found = nullptr;
    Point on;
    // One hundredth of the domain past point 1, which is close enough along the curve for that
    // point to be taken.
    c->evalPoint(c->project(Point(2, 0.5, 0)) + 0.01 * (domain.max() - domain.min()), on);
    EXPECT_TRUE(findNearestPoint(on, rail, 0.2, found));
    EXPECT_EQ(found, rail->getPoint(1));
    Point between;
    // Half way in parameter between points 1 and 2, where neither is within the 0.2 allowed.
    c->evalPoint(0.5 * (c->project(Point(2, 0.5, 0)) + c->project(Point(4, 0, 0))), between);
    EXPECT_FALSE(findNearestPoint(between, rail, 0.2, found));
    // The earlier success left a point in found. A miss must clear it.
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(findNearestPoint(on, nullptr, 0.2, found));
}

// ---- undo and redo ----

TEST(ConstrainedCurveEditing, InsertionReplacementReversalAndMirroringAreUndoneAndRedone)
{
    EditDoc d;
    // Each edit is a transaction of its own, so each undo or redo below moves exactly one step.
    epKernel::Transaction* t = d.start("draw");
    ConstrainedCurveOperator* a = d.curve(kEditArc);
    ConstrainedCurveOperator* b = d.curve(editImage(kEditArc));
    d.end(t);
    // Compares the points by id and order, so a step that restored the positions with other
    // entities would fail.
    auto ids = cmtest::pointIds;
    const std::vector<uint64_t> drawn = ids(a);

    t = d.start("insert");
    kr::Reference<Point3d> twin;
    ASSERT_NE(a->insertPoint(Point(1.5, 0.4, 0), twin, -1, false), nullptr);
    d.end(t);
    const std::vector<uint64_t> inserted = ids(a);
    ASSERT_EQ(inserted.size(), 5u);

    t = d.start("reverse");
    a->reverse();
    d.end(t);
    const std::vector<uint64_t> reversed = ids(a);
    EXPECT_EQ(reversed, std::vector<uint64_t>(inserted.rbegin(), inserted.rend()));

    t = d.start("mirror");
    kr::Reference<RelationProbe> f = RelationProbe::make();
    // b is passed first and is the pattern, so the edited and reversed a is the curve that gets
    // changed.
    ASSERT_TRUE(f->mirrorTheseTwo(d.plane(), b, a));
    d.end(t);
    const int mirrors = d.count(MirrorPointPlaneOperator::type());
    ASSERT_GT(mirrors, 0);
    // a took b's mirror copy: four points again.
    const std::vector<uint64_t> mirrored = ids(a);
    EXPECT_EQ(mirrored.size(), 4u);

    t = d.start("replace");
    kr::vector<Point> points;
    for (const Point& p : {Point(1, 0, 0), Point(2, 2, 0), Point(2, 3, 0)})
        points.append(p);
    a->setPtsAndTans(points, kr::vector<IndexedVector>(), false);
    d.end(t);
    ASSERT_EQ(a->numPoints(), 3);

    // Undoes the replacement, the mirroring, the reversal and the insertion in turn. The drawing
    // itself is not undone, so a and b remain for the redo steps.
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(ids(a), mirrored);
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), mirrors);
    ASSERT_TRUE(d.undo());
    // The point relations go together with the points a took from b, and below a has its five
    // reversed points again.
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), 0);
    EXPECT_EQ(ids(a), reversed);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(ids(a), inserted);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(ids(a), drawn);

    ASSERT_TRUE(d.redo());
    EXPECT_EQ(ids(a), inserted);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(ids(a), reversed);
    ASSERT_TRUE(d.redo());
    // Redo must bring back as many point relations as before, neither losing some nor tying pairs
    // twice.
    EXPECT_EQ(d.count(MirrorPointPlaneOperator::type()), mirrors);
    EXPECT_EQ(ids(a), mirrored);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(a->numPoints(), 3);
    // After the whole round trip the operator still has to make its curve from the three points.
    EXPECT_TRUE(a->evaluate(nullptr));
}

TEST(MirrorRelations, AFailedSelfMirrorLeavesNoOperatorAndKeepsTheRelationsItFound)
{
    EditDoc d;
    // Three points cannot be forced symmetric.
    ConstrainedCurveOperator* tri = d.curve(editRing(3, 0.5, 0.3), true);
    // A partner for one of the triangle's points, tied before the self-mirroring is tried. This is
    // the relation a failed attempt could easily destroy.
    Point3d* free = Point3d::create(Point(-5, 1, 0), d.group.get(), 6).get();
    Point3d* held = tri->getPoint(1);
    kr::Reference<RelationProbe> f = RelationProbe::make();
    ASSERT_TRUE(f->mirrorTheseTwo(d.plane(), held, free));
    EXPECT_FALSE(f->mirrorTheseTwo(d.plane(), tri, tri));
    // Neither the operator between the constrained curves nor one between the result curves may
    // stay behind, or the curve would be taken for symmetric.
    EXPECT_EQ(d.count(MirrorConstrainedCurvePlaneOperator::type()), 0);
    EXPECT_EQ(d.count(MirrorNurbsCurvePlaneOperator::type()), 0);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(held, d.plane()), free);
    // No point was added at a crossing either: the failed call leaves the curve's count at three.
    EXPECT_EQ(tri->numPoints(), 3);
}
