// Keeping a constrained curve's shape and ties across an edit: inserting a
// point with the shape kept, re-tying interior partners after the points
// are replaced, sliding points at their fraction of the domain, the order
// of tied points, plane crossings and removing the shape points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/CurveShapeRepair.h"
#include "AddIns/CommonModel/Constraints/ShapeControlManager.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

// Holds the entities of one test. The helpers return raw pointers after the temporary reference
// that made the entity is gone, so they rely on the group to keep it; use them only while the
// RepairDoc lives.
struct RepairDoc : cmtest::CMDoc {
    RepairDoc() { cmtest::registerConstraints(true); }
    ConstrainedCurveOperator* curve(const std::vector<Point>& points)
    {
        return cmtest::evaluatedCurve(group.get(), points, false);
    }
    Point3d* point(const Point& p) { return Point3d::create(p, group.get(), 6).get(); }
    void tie(Point3d* a, Point3d* b) { CoincidentPointPointOperator::create(group.get(), 6)->setPoints(a, b); }
    // Unlike tie, this binds the point to the curve as a whole, so it can slide along it and has
    // no partner among the curve's points.
    void hold(Point3d* p, NurbsCurve* c) { CoincidentCurvePointOperator::create(group.get(), 6)->setPointCurve(p, c); }
    int count(const epKernel::EntityType& type)
    {
        kr::vector<epKernel::Entity*> all;
        group->getAllMembersOfType(type, all);
        return static_cast<int>(all.size());
    }
};

// Points 0, 2 and 4 lie on the x axis, point 1 above it and point 3 below. The tests name the
// inner points by index, 1 to 3, so changing the order or the count breaks them.
const std::vector<Point> kWave = {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(3, -1, 0), Point(4, 0, 0)};

// A failed evaluation is only recorded, since an ASSERT cannot stand in a function that returns a
// value; the caller then goes on with a default point.
Point at(NurbsCurve* c, double t)
{
    Point p;
    EXPECT_TRUE(c->evalPoint(t, p));
    return p;
}

// Call it again after each edit of the points: the bounds are copied out, and a curve through
// other points can have another domain.
void domainOf(NurbsCurve* c, double& lo, double& hi) { c->getSpline().getDomain(lo, hi); }

// The farthest the curve strays from the samples.
double farthest(NurbsCurve* c, const std::vector<Point>& samples)
{
    double worst = 0.0;
    // Each sample is projected to a parameter, evaluated there and measured against itself. The
    // measure runs from the samples to the curve only, so a stretch of curve that no sample lies
    // near adds nothing, and an empty list gives 0.
    for (const Point& s : samples)
        worst = std::max(worst, (at(c, c->project(s)) - s).length());
    return worst;
}

// Gives n + 1 points, both ends of the domain included: n = 40 gives 41. The steps are equal in
// parameter, not in length along the curve.
std::vector<Point> samplesOf(NurbsCurve* c, int n)
{
    double lo = 0, hi = 0;
    domainOf(c, lo, hi);
    std::vector<Point> out;
    for (int i = 0; i <= n; ++i)
        out.push_back(at(c, lo + (hi - lo) * i / n));
    return out;
}

bool tiedToAnInnerPoint(ConstrainedCurveOperator* op, Point3d* q)
{
    // Runs over indices 1 to numPoints() - 2, so the end points do not count and a curve of two
    // points gives false.
    for (int i = 1; i + 1 < op->numPoints(); ++i)
        if (CoincidentPointPointOperator::gotTheseConstrained(q, op->getPoint(i)))
            return true;
    return false;
}

}  // namespace

// Runs the same insertion with and without the shape kept. The run without it is the control: it
// shows that this point really does bend the curve when nothing holds it, so the small deviation
// in the other run means something.
TEST(CurveShapeRepair, InsertingAPointWithTheShapeKeptLeavesTheCurveWhereItWas)
{
    for (bool keep : {false, true}) {
        RepairDoc d;
        ConstrainedCurveOperator* op = d.curve(kWave);
        d.group->evaluate(nullptr);
        // Taken before the insertion and stored as plain points, since the same operator's curve
        // changes afterwards.
        const std::vector<Point> before = samplesOf(op->getResultCurve(), 40);
        // Off the curve, between points 1 and 2.
        const Point off(1.5, 1.2, 0);
        kr::Reference<Point3d> twin;
        // Index 2 puts the new point between the old points 1 and 2, so with the shape not kept it
        // is found at getPoint(2) and the five points become six.
        Point3d* p = op->insertPoint(off, twin, 2, keep);
        ASSERT_NE(p, nullptr) << keep;
        // Kept, the refit hands out points of its own; the new one is
        // among them.
        EXPECT_GE(op->getPointIndex(p), 1);
        // The insertion changes only the operator's input; the result curve must be evaluated
        // again before it is measured.
        d.group->evaluate(nullptr);
        NurbsCurve* c = op->getResultCurve();
        if (keep) {
            // The point moved onto the old shape and the curve still runs
            // along it, within the refit's tolerance.
            EXPECT_LT(farthest(c, before), 0.011);
            EXPECT_GT((p->evalPoint() - off).length(), 0.1);
            // The ends are compared exactly, not within a tolerance: a refit may replace the inner
            // points but must leave the ends where they were.
            EXPECT_EQ(op->getFirstPoint()->evalPoint(), kWave.front());
            EXPECT_EQ(op->getLastPoint()->evalPoint(), kWave.back());
        } else {
            EXPECT_EQ(op->numPoints(), 6);
            EXPECT_EQ(op->getPoint(2), p);
            EXPECT_EQ(p->evalPoint(), off);
            // The old curve falls from (1, 1) to (2, 0) here, so passing through (1.5, 1.2) pulls
            // it well away from the old samples.
            EXPECT_GT(farthest(c, before), 0.1);
        }
    }
}

TEST(CurveConstraintRepair, PartnersOfInnerPointsAreTiedAgainAfterThePointsAreReplaced)
{
    RepairDoc d;
    ConstrainedCurveOperator* op = d.curve(kWave);
    d.group->evaluate(nullptr);
    NurbsCurve* c = op->getResultCurve();
    double lo = 0, hi = 0;
    domainOf(c, lo, hi);
    // A fifth of the domain, the unit of the distances below. The offset of 0.02 s is 0.4 percent
    // of the domain and the limit of 0.1 s is 2 percent, so the point near q1 counts as close.
    const double s = (hi - lo) / 5;
    // q1 at point 1, q2 at point 3 (the replacement keeps a point near
    // both), q3 at point 2 (the replacement has none there).
    Point3d* q1 = d.point(kWave[1]);
    Point3d* q2 = d.point(kWave[3]);
    Point3d* q3 = d.point(kWave[2]);
    d.tie(q1, op->getPoint(1));
    d.tie(q2, op->getPoint(3));
    d.tie(q3, op->getPoint(2));
    // Must be built while the ties still exist: it records the partners of the inner points now,
    // and repair() works from that record once the points are gone.
    epCurveConstraintRepair repair(op, true, epCurveConstraintRepair::ePntPntConstraints);

    // The same shape through fewer, new inner points: the old inner points
    // and their ties go.
    kr::vector<Point> replaced;
    replaced.append(kWave[0]);
    // Moved slightly off the foot of the old point 1, so the match is tested as near and not only
    // as equal.
    replaced.append(at(c, c->project(kWave[1]) + 0.02 * s));
    replaced.append(at(c, c->project(kWave[3])));
    replaced.append(kWave[4]);
    op->setPtsAndTans(replaced, kr::vector<krLinear::Vector>(), false);
    d.group->evaluate(nullptr);
    ASSERT_EQ(op->numPoints(), 4);
    // Shows that the replacement really dropped the ties. If one had survived, the checks after
    // repair() would pass without the repair doing anything.
    for (Point3d* q : {q1, q2, q3})
        EXPECT_FALSE(tiedToAnInnerPoint(op, q));
    // Fetched before the repair, because the point it inserts shifts the indices behind it.
    Point3d* near1 = op->getPoint(1);
    Point3d* near3 = op->getPoint(2);

    kr::unordered_set<epKernel::Entity*> changed;
    EXPECT_TRUE(repair.repair(changed));
    EXPECT_TRUE(repair.isRepaired());
    // Within 0.1 s: the existing point; farther: a new point at the foot.
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(q1, near1));
    EXPECT_TRUE(CoincidentPointPointOperator::gotTheseConstrained(q2, near3));
    // Four points plus the one made for q3; q1 and q2 took points that were already there.
    ASSERT_EQ(op->numPoints(), 5);
    Point3d* inserted = nullptr;
    for (int i = 1; i + 1 < op->numPoints(); ++i)
        if (CoincidentPointPointOperator::gotTheseConstrained(q3, op->getPoint(i)))
            inserted = op->getPoint(i);
    ASSERT_NE(inserted, nullptr);
    EXPECT_NE(inserted, near1);
    EXPECT_NE(inserted, near3);
    // Each partner sits on the curve now and is reported changed.
    for (Point3d* q : {q1, q2, q3}) {
        // Projecting the partner and evaluating at that parameter gives its foot on the curve, so
        // this is the partner's distance from the curve.
        EXPECT_LT((at(op->getResultCurve(), op->getResultCurve()->project(q->evalPoint())) - q->evalPoint()).length(),
                  1e-6);
        EXPECT_TRUE(changed.contains(q));
    }

    // A second repair finds every partner joined and adds nothing.
    const int ties = d.count(CoincidentPointPointOperator::type());
    // Counting ties as well as points matters here: a second tie between the same two points would
    // leave the number of points at 5 and go unseen.
    EXPECT_TRUE(repair.repair(changed));
    EXPECT_EQ(d.count(CoincidentPointPointOperator::type()), ties);
    EXPECT_EQ(op->numPoints(), 5);
}

// Covers the two ways a partner is passed over: it was tied to an end point from the start, or its
// nearest place on the new curve is an end. In both cases repair() still returns true.
TEST(CurveConstraintRepair, ShortCurvesAndPartnersAtTheEndsGetNoTie)
{
    RepairDoc d;
    // Two points: no inner point, nothing recorded.
    ConstrainedCurveOperator* line = d.curve({Point(0, 0, 0), Point(4, 0, 0)});
    Point3d* loose = d.point(Point(0, 0, 0));
    d.tie(loose, line->getPoint(0));
    epCurveConstraintRepair none(line, true, epCurveConstraintRepair::ePntPntConstraints);
    const int ties = d.count(CoincidentPointPointOperator::type());
    kr::unordered_set<epKernel::Entity*> changed;
    EXPECT_TRUE(none.repair(changed));
    EXPECT_EQ(d.count(CoincidentPointPointOperator::type()), ties);
    EXPECT_EQ(line->numPoints(), 2);

    // An inner partner whose foot is now the curve's end stays untied.
    ConstrainedCurveOperator* op = d.curve(kWave);
    Point3d* q = d.point(kWave[1]);
    d.tie(q, op->getPoint(1));
    epCurveConstraintRepair repair(op, true, epCurveConstraintRepair::ePntPntConstraints);
    // Moved only after the repair has recorded it. From (-2, 0, 0) the nearest place on the new
    // curve is its start at (0, 0, 0), which is no inner position.
    q->setPoint(Point(-2, 0, 0));
    kr::vector<Point> replaced;
    replaced.append(kWave[0]);
    replaced.append(kWave[2]);
    replaced.append(kWave[4]);
    op->setPtsAndTans(replaced, kr::vector<krLinear::Vector>(), false);
    d.group->evaluate(nullptr);
    EXPECT_TRUE(repair.repair(changed));
    EXPECT_FALSE(tiedToAnInnerPoint(op, q));
    // The three replaced points are all there is, so no point was inserted for q, and q itself was
    // not pulled onto the curve.
    EXPECT_EQ(op->numPoints(), 3);
    EXPECT_EQ(q->evalPoint(), Point(-2, 0, 0));
}

// The position is stored as a fraction of the domain and not as a parameter. If a domain grew from
// 0..4 to 0..6, a point at 0.25 would go from parameter 1 to 1.5.
TEST(CurveConstraintRepair, ASlidingPointKeepsItsFractionOfTheDomain)
{
    RepairDoc d;
    ConstrainedCurveOperator* op = d.curve(kWave);
    d.group->evaluate(nullptr);
    NurbsCurve* c = op->getResultCurve();
    double lo = 0, hi = 0;
    domainOf(c, lo, hi);
    Point3d* slider = d.point(at(c, lo + 0.25 * (hi - lo)));
    d.hold(slider, c);
    ::testing::internal::CaptureStdout();
    epCurveConstraintRepair repair(op, true, epCurveConstraintRepair::eSlidePointPosition);
    const std::string cached = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 can only match at the very start, so this tests for a prefix.
    EXPECT_EQ(cached.rfind("cache: t=", 0), 0u) << cached;
    ASSERT_EQ(repair.getSlidePoints().size(), 1);
    EXPECT_NEAR(repair.getSlidePoints().begin()->first, 0.25, 1e-6);

    // A longer curve: the same fraction lies elsewhere.
    std::vector<Point> longer = kWave;
    longer.push_back(Point(6, 2, 0));
    kr::vector<Point> replaced;
    for (const Point& p : longer)
        replaced.append(p);
    op->setPtsAndTans(replaced, kr::vector<krLinear::Vector>(), false);
    d.group->evaluate(nullptr);
    // The bounds of the new curve replace the old ones here; with the old ones the expected
    // position in the last check would be computed for the wrong domain.
    domainOf(op->getResultCurve(), lo, hi);
    ::testing::internal::CaptureStdout();
    kr::unordered_set<epKernel::Entity*> changed;
    EXPECT_TRUE(repair.repair(changed));
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("pre-repair: t="), std::string::npos);
    // The newline is needed: without it the search would also be satisfied by the tail of the
    // "pre-repair: t=" line.
    EXPECT_NE(said.find("\nrepair: t="), std::string::npos);
    EXPECT_LT((slider->evalPoint() - at(op->getResultCurve(), lo + 0.25 * (hi - lo))).length(), 1e-9);
}

// The curve is a straight line with four points held on it. One is pushed past its neighbour, and
// the repair must bring the neighbour along while the moved point and the other two stay put.
TEST(CurveConstraintRepair, AnOvertakenPointIsLinedUpOneStepBesideTheMovedOne)
{
    RepairDoc d;
    ConstrainedCurveOperator* op = d.curve({Point(0, 0, 0), Point(2, 0, 0), Point(4, 0, 0), Point(6, 0, 0),
                                            Point(8, 0, 0)});
    d.group->evaluate(nullptr);
    NurbsCurve* c = op->getResultCurve();
    double lo = 0, hi = 0;
    domainOf(c, lo, hi);
    // Turns a fraction of the domain into a parameter. The curve is not edited in this test, so
    // the bounds captured by reference hold to the end.
    auto param = [&](double f) { return lo + f * (hi - lo); };
    std::vector<Point3d*> held;
    for (double f : {0.2, 0.4, 0.6, 0.8}) {
        held.push_back(d.point(at(c, param(f))));
        d.hold(held.back(), c);
    }
    ::testing::internal::CaptureStdout();
    // Records the order of the held points as they are now, so it must come before the move that
    // disturbs it.
    epCurveConstraintRepair repair(op, true, epCurveConstraintRepair::ePointsOrder);
    const std::string dumped = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(dumped.rfind("Initial order for this op:\n", 0), 0u) << dumped;

    // The second point slides past the third.
    held[1]->setPoint(at(c, param(0.7)));
    ::testing::internal::CaptureStdout();
    kr::unordered_set<epKernel::Entity*> changed;
    EXPECT_TRUE(repair.repair(changed));
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Current order for this op:\n"), std::string::npos);
    EXPECT_NE(said.find("ordered points ref to initial\n"), std::string::npos);
    // One step is a hundredth of a fifth of the domain, or 0.002 of it. The overtaken point goes
    // from 0.6 to 0.702, which is still short of the last point at 0.8, so that one need not move.
    const double s = (hi - lo) / 5 * 0.01;
    EXPECT_NEAR(c->project(held[1]->evalPoint()), param(0.7), 1e-6);
    EXPECT_NEAR(c->project(held[2]->evalPoint()), param(0.7) + s, 1e-6);
    EXPECT_NEAR(c->project(held[0]->evalPoint()), param(0.2), 1e-6);
    EXPECT_NEAR(c->project(held[3]->evalPoint()), param(0.8), 1e-6);

    // In order (or all reversed) nothing moves.
    const Point before = held[2]->evalPoint();
    // A new repair takes the present order as its initial one, so the earlier move no longer
    // counts as overtaking.
    epCurveConstraintRepair again(op, true, epCurveConstraintRepair::ePointsOrder);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(again.repair(changed));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(held[2]->evalPoint(), before);
}

// The curve runs from x = -2 to x = 2 and so passes x = 0, while the plane at x = 5 lies beyond
// its end. A return of -1.0 stands for no crossing and for a null curve or plane.
TEST(CurveConstraintRepair, ThePlaneCrossingIsFoundOnTheTessellation)
{
    RepairDoc d;
    ConstrainedCurveOperator* op = d.curve({Point(-2, 0, 0), Point(0.5, 1, 0), Point(2, 0, 0)});
    NurbsCurve* c = op->getResultCurve();
    WorkPlane* x0 = cmtest::xPlane(d.group.get());
    const double t = epCurveConstraintRepair::tValueAtIntersection(c, x0);
    // Stops the test here, since evaluating the curve at the no-crossing value would say nothing
    // about the crossing.
    ASSERT_NE(t, -1.0);
    // The tolerance is wide because the parameter comes from the chords of the tessellation and
    // not from the exact curve.
    EXPECT_NEAR(at(c, t)[0], 0.0, 1e-3);
    kr::Reference<WorkPlane> far =
        WorkPlane::create(Point(5, 0, 0), krLinear::Normal(1, 0, 0), d.group.get(), 6);
    EXPECT_EQ(epCurveConstraintRepair::tValueAtIntersection(c, far.get()), -1.0);
    EXPECT_EQ(epCurveConstraintRepair::tValueAtIntersection(nullptr, x0), -1.0);
    EXPECT_EQ(epCurveConstraintRepair::tValueAtIntersection(c, nullptr), -1.0);
}

TEST(RemoveShapePoints, RemovesTheShapeControlPointsAndCountsThem)
{
    RepairDoc d;
    // A null curve and a curve that no operator made both count as zero removed points.
    EXPECT_EQ(epRemoveShapePoints(nullptr), 0);
    kr::Reference<NurbsCurve> bare = NurbsCurve::create(d.group.get(), 6);
    EXPECT_EQ(epRemoveShapePoints(bare.get()), 0);

    ConstrainedCurveOperator* op = d.curve(kWave);
    d.group->evaluate(nullptr);
    // Point 2 is shared with a point of another curve: it shapes neither.
    ConstrainedCurveOperator* other = d.curve({Point(2, 0, 0), Point(2, 3, 0)});
    d.tie(op->getPoint(2), other->getPoint(0));
    // The expected number is asked of the manager, not written down, so the test follows its rule
    // of what a shape point is. The block ends before the removal, so neither cache nor manager
    // outlives the points it looked at.
    int expected = 0;
    std::vector<uint64_t> ids;
    {
        SymmetricSiblingCache siblings(d.group.get());
        ShapeControlManager manager(d.group.get(), nullptr, &siblings, ShapeControlManager::eCurveCheck);
        for (int i = 0; i < op->numPoints(); ++i) {
            // Ids are kept in place of pointers, because some of these points are gone when they
            // are looked up again.
            ids.push_back(op->getPoint(i)->getId());
            if (manager.isShapeControl(op->getPoint(i)))
                ++expected;
        }
    }
    // With nothing expected, a function that removes nothing would pass.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(epRemoveShapePoints(op->getResultCurve()), expected);
    int left = 0;
    for (uint64_t id : ids)
        if (d.group->getEntity(epKernel::EntityKey(id)))
            ++left;
    // Of the five points exactly the shape points are gone. This catches removals that the
    // returned count does not report.
    EXPECT_EQ(left, static_cast<int>(ids.size()) - expected);
}

TEST(CurveShapeRepair, APointInsertedOnALineThatKeepsItsShapeNeedsNoRefit)
{
    RepairDoc d;
    ConstrainedCurveOperator* op = d.curve({Point(0, 0, 0), Point(2, 0, 0), Point(4, 0, 0)});
    d.group->evaluate(nullptr);
    kr::Reference<Point3d> twin;
    // Index -1 leaves the place to the insertion. The point at x = 3 falls between the points at x
    // = 2 and x = 4 and so becomes point 2.
    Point3d* p = op->insertPoint(Point(3, 0.5, 0), twin, -1, true);
    ASSERT_NE(p, nullptr);
    // The line through the new point is the old line: the points stay
    // those of the insertion, the new one at its foot.
    EXPECT_EQ(op->numPoints(), 4);
    EXPECT_EQ(op->getPoint(2), p);
    // The foot of (3, 0.5, 0) on the x axis is (3, 0, 0); the point lost only its offset from the
    // line.
    EXPECT_LT((p->evalPoint() - Point(3, 0, 0)).length(), 1e-6);
}
