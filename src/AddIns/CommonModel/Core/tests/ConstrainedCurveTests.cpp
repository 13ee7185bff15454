// The constrained-curve operator: what its evaluation builds and keeps,
// what it writes back, how its roles follow points that come and go, its
// undo and stored form, and the curve-model code that reads its points
// (shape control, network queries, mirror and on-plane operators).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/MirrorBehavior.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/ShapeControlManager.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Vector;

namespace {

struct CCDoc : cmtest::CMDoc {
    // Only the test that saves and reopens passes true; the others work in a document that is
    // never written.
    explicit CCDoc(bool forFile = false) : CMDoc(forFile)
    {
        cmtest::registerConstraints(true);
    }
    Point3d* point(const Point& p) { return Point3d::create(p, group.get(), 6).get(); }
    // The normal is z, so mirroring in this plane changes only heights: z becomes 2 * plane z - z.
    WorkPlane* plane(double z = 0.0)
    {
        return WorkPlane::create(Point(0, 0, z), krLinear::Normal(0, 0, 1), group.get(), 6).get();
    }
    // Points are outputs of the operator, in the order given. The curve is created but not
    // evaluated, so a test that needs a valid spline must evaluate the operator or the group
    // itself.
    ConstrainedCurveOperator* curve(const std::vector<Point>& points, bool periodic = false)
    {
        kr::Reference<ConstrainedCurveOperator> op = ConstrainedCurveOperator::create(group.get(), 6);
        for (const Point& p : points)
            op->pushBackOutput(PointSequenceOperator::s_rolePoint, point(p));
        op->createResultCurve();
        op->setPeriodic(periodic);
        return op.get();
    }
    Direction3d* tangent(ConstrainedCurveOperator* op, int i, const Vector& v)
    {
        kr::Reference<Direction3d> d = Direction3d::create(v, group.get(), 6);
        // The index in the role ties the direction to point i. When points come and go, these
        // indices must be renumbered along with the points.
        op->setOutput(epDC::Role(PointSequenceOperator::s_roleTangent, i, true), d.get());
        return d.get();
    }
    Direction3d* curvature(ConstrainedCurveOperator* op, int i, const Vector& v)
    {
        kr::Reference<Direction3d> d = Direction3d::create(v, group.get(), 6);
        op->setOutput(epDC::Role(PointSequenceOperator::s_roleCurvature, i, true), d.get());
        return d.get();
    }
    bool has(uint64_t id) const { return group->getEntity(epKernel::EntityKey(id)) != nullptr; }
};

// Exposes the float control the evaluation computes.
class ProbeCurve : public ConstrainedCurveOperator {
public:
    using ConstrainedCurveOperator::getFloatControl;
};

// Point i does not depend on n, so wave(3) is the start of wave(5), and a test can call wave again
// to get the expected position.
std::vector<Point> wave(int n)
{
    std::vector<Point> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Point(i, std::sin(0.7 * i), 0.1 * i));
    return out;
}

// The start is not repeated at the end, as a periodic curve expects. In ring(8), point 0 is (3, 0,
// 0) and point 4 is opposite it at (-3, 0, 0).
std::vector<Point> ring(int n)
{
    std::vector<Point> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Point(3 * std::cos(6.283185307179586 * i / n), 3 * std::sin(6.283185307179586 * i / n), 0));
    return out;
}

::testing::AssertionResult sameSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b,
                                      double tol)
{
    // The counts are compared first, which keeps the indices below within range for both splines.
    if (a.getNumCVs() != b.getNumCVs() || a.getNumKnots() != b.getNumKnots())
        return ::testing::AssertionFailure() << a.getNumCVs() << " against " << b.getNumCVs() << " control points";
    for (int j = 0; j < a.getNumCVs(); ++j)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(a.CV(j)[c] - b.CV(j)[c]) > tol)
                return ::testing::AssertionFailure() << "control point " << j << " differs";
    // The last two knots are left out of the comparison: with 10 knots, indices 0 to 7 are
    // checked.
    for (int k = 0; k < a.getNumKnots() - 2; ++k)
        if (std::fabs(a.knot(k) - b.knot(k)) > tol)
            return ::testing::AssertionFailure() << "knot " << k << " differs";
    return ::testing::AssertionSuccess();
}

int countOf(epDC::DCGroup* g, const epKernel::EntityType& type)
{
    kr::vector<epKernel::Entity*> all;
    g->getAllMembersOfType(type, all);
    return static_cast<int>(all.size());
}

}  // namespace

// ---- computation and snapshot ----

TEST(ConstrainedCurveState, ASnapshotMatchesUntilAPositionOrATangentChanges)
{
    // The change is a plain function pointer. Lambdas without captures convert to it, and it can
    // be compared, which the loop uses to pick out the first case.
    struct Case {
        const char* what;
        void (*change)(ConstrainedCurveCompute&);
        bool matches;
    };
    const Case cases[] = {
        {"nothing", [](ConstrainedCurveCompute&) {}, true},
        {"a move within epsilon", [](ConstrainedCurveCompute& c) { c.modifyPosition(1, Point(1, 1 + 1e-14, 0)); }, true},
        {"a move past epsilon", [](ConstrainedCurveCompute& c) { c.modifyPosition(1, Point(1, 1.001, 0)); }, false},
        {"a new tangent", [](ConstrainedCurveCompute& c) { c.addTangentConstraint(2, Vector(1, 0, 0), true); }, false},
        {"closing", [](ConstrainedCurveCompute& c) { c.setClosed(true); }, false},
    };
    for (const Case& k : cases) {
        kr::Reference<ConstrainedCurveCompute> c(new ConstrainedCurveCompute());
        for (const Point& p : {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(3, 1, 0)})
            c->addThroughPnt(p);
        krNUX::nuxCompactSpline s;
        ASSERT_TRUE(c->solve(s));
        // Taken after the solve and before the change, so it holds the solved state that every
        // case is measured against.
        kr::Reference<ConstrainedCurveStateCache> before = ConstrainedCurveStateCache::create(c.get());
        EXPECT_TRUE(ConstrainedCurveStateCache::create(c.get())->match(c.get()));
        k.change(*c);
        // The unchanged case is matched without a second solve. The others are solved again first,
        // so that the snapshot is held against a finished result, as in an evaluation.
        if (k.change != cases[0].change) {
            ASSERT_TRUE(c->solve(s)) << k.what;
        }
        // A move of 1e-14 still matches and one of 1e-3 does not. A match thus tolerates rounding
        // noise but not an edit.
        EXPECT_EQ(before->match(c.get()), k.matches) << k.what;
    }
    // A snapshot of nothing matches nothing, not even another null, and has no position to give.
    kr::Reference<ConstrainedCurveStateCache> none = ConstrainedCurveStateCache::create(nullptr);
    EXPECT_FALSE(none->match(nullptr));
    Point p;
    EXPECT_FALSE(none->getPosition(0, p));
}

TEST(ConstrainedCurveState, MissingRecordsAnswerFalseAndLeaveTheOutput)
{
    kr::Reference<ConstrainedCurveCompute> c(new ConstrainedCurveCompute());
    c->addThroughPnt(Point(0, 0, 0));
    c->addThroughPnt(Point(1, 0, 0));
    // The value 7 marks the vector as untouched: a getter that cleared or filled it before
    // returning false would change it.
    Vector v(7, 7, 7);
    EXPECT_FALSE(c->getTangent(0, v));
    EXPECT_FALSE(c->getCurvature(1, v));
    // With two points there is no index 5, so setting it is refused instead of creating a record.
    EXPECT_FALSE(c->setFloating(5, 0, true));
    EXPECT_FALSE(c->isFloating(5, 0));
    EXPECT_EQ(v[0], 7);
    EXPECT_TRUE(c->setFloating(1, 0, true));
    EXPECT_TRUE(c->isFloating(1, 0));
    // This is the last index, not the number of points, which is 2.
    EXPECT_EQ(c->maxIndex(), 1);
}

// ---- evaluation ----

TEST(ConstrainedCurveOperator, CurvesAgreeWithTheProblemSolvedDirectly)
{
    // Two points are the smallest case that can be solved; 50 shows that the agreement does not
    // depend on a short curve.
    for (int n : {2, 3, 5, 10, 50}) {
        CCDoc d;
        const std::vector<Point> pts = wave(n);
        ConstrainedCurveOperator* op = d.curve(pts);
        ASSERT_TRUE(op->evaluate(nullptr)) << n;
        // The same points go straight to the solver, without operator, graph or constraints, and
        // give the reference spline.
        TolvaneCM::ConstrainedCurveAPI direct;
        for (const Point& p : pts)
            direct.addThroughPnt(p);
        krNUX::nuxCompactSpline expected;
        ASSERT_TRUE(direct.solve(expected, false));
        ASSERT_TRUE(op->getResultCurve()->isValid()) << n;
        EXPECT_TRUE(sameSpline(op->getResultCurve()->getSpline(), expected, 1e-9)) << n;
        // A second evaluation takes the update path and changes nothing.
        ASSERT_TRUE(op->evaluate(nullptr)) << n;
        // The tolerance is wider than for the first evaluation, 1e-6 against 1e-9, because the
        // update path starts from the earlier result.
        EXPECT_TRUE(sameSpline(op->getResultCurve()->getSpline(), expected, 1e-6)) << n;
        // Evaluation writes positions back to the points. With nothing constraining them they must
        // stay where they were drawn.
        for (int i = 0; i < n; ++i)
            EXPECT_LT(krLinear::distance(op->getPoint(i)->evalPoint(), pts[i]), 1e-9) << n << " " << i;
    }
}

TEST(ConstrainedCurveOperator, FewerThanTwoPointsOrNoGraphEvaluateToFalse)
{
    CCDoc d;
    ConstrainedCurveOperator* one = d.curve({Point(0, 0, 0)});
    EXPECT_FALSE(one->evaluate(nullptr));
    EXPECT_FALSE(one->fitForCBSEval());
    // Created without a group, so the operator has no graph to evaluate in.
    kr::Reference<ConstrainedCurveOperator> loose = ConstrainedCurveOperator::create(nullptr, 0);
    EXPECT_FALSE(loose->evaluate(nullptr));
}

TEST(ConstrainedCurveOperator, TheEndsOfAnOpenCurveAreFixedAndAPeriodicOneKeepsItsComputation)
{
    CCDoc d;
    kr::Reference<ProbeCurve> probe = cmCreate<ProbeCurve>(d.group.get(), 6);
    for (const Point& p : {Point(0, 0, 0), Point(4, 0, 0)})
        probe->pushBackOutput(PointSequenceOperator::s_rolePoint, d.point(p));
    probe->createResultCurve();
    ASSERT_TRUE(probe->evaluate(nullptr));
    EXPECT_TRUE(probe->getResultCurve()->isValid());
    kr::vector<ConstrainedCurveOperator::FloatControl> control;
    // Asks for two points and gets one entry for each. Kind 0 on both means that neither end of
    // the open curve may float.
    probe->getFloatControl(2, control);
    ASSERT_EQ(control.size(), 2u);
    EXPECT_EQ(control[0].kind, 0);
    EXPECT_EQ(control[1].kind, 0);

    ConstrainedCurveOperator* closed = d.curve(ring(6), true);
    ASSERT_TRUE(closed->evaluate(nullptr));
    const ConstrainedCurveCompute* built = closed->getComputation();
    ASSERT_NE(built, nullptr);
    kr::vector<double> parameters;
    built->getParameters(parameters);
    // Six points give seven parameters: the extra one is where the closed curve comes back to its
    // start.
    EXPECT_EQ(parameters.size(), 7u);
    ASSERT_TRUE(closed->evaluate(nullptr));
    // The same object is still in place, so the second evaluation updated the computation instead
    // of building a new one.
    EXPECT_EQ(closed->getComputation(), built);
}

TEST(ConstrainedCurveOperator, ATangentWithoutInformationGetsOneOfKindOne)
{
    CCDoc d;
    ConstrainedCurveOperator* op = d.curve(wave(4));
    d.tangent(op, 1, Vector(1, 0, 0));
    ASSERT_TRUE(op->evaluate(nullptr));
    // The first evaluation creates no information for the tangent; it only appears after the
    // second one.
    EXPECT_EQ(op->getGeoInfoForPoint(1), nullptr);
    ASSERT_TRUE(op->evaluate(nullptr));
    ConstrainedCurvePointInfo* info = op->getGeoInfoForPoint(1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getTangentConstraint(), 1);
    // Point 2 has no tangent, so no information is made for it.
    EXPECT_EQ(op->getGeoInfoForPoint(2), nullptr);
}

TEST(ConstrainedCurveOperator, AClosedCurveDraggedByOnePointHoldsItsFarthestPoint)
{
    // The points and the drag are the same in both passes; only the periodic flag differs, so it
    // alone decides whether the far point is held.
    for (bool periodic : {true, false}) {
        CCDoc d;
        const std::vector<Point> pts = ring(8);
        kr::Reference<ProbeCurve> op = cmCreate<ProbeCurve>(d.group.get(), 6);
        for (const Point& p : pts)
            op->pushBackOutput(PointSequenceOperator::s_rolePoint, d.point(p));
        op->createResultCurve();
        op->setPeriodic(periodic);
        ASSERT_TRUE(op->evaluate(nullptr));
        kr::Reference<epDC::DCEvaluationContext> drag = epDC::DCEvaluationContext::create(nullptr, nullptr);
        drag->setDrag(true);
        // The context names the dragged point, and the evaluation works out the opposite one from
        // it. The move itself is done by hand, from (3, 0, 0) to (4, 0.5, 0).
        drag->setDraggedEnt(op->getPoint(0));
        op->getPoint(0)->setPoint(Point(4, 0.5, 0));
        ASSERT_TRUE(op->evaluate(drag.get()));
        // Point 4 is opposite point 0; only a closed curve fixes it.
        EXPECT_EQ(op->getComputation()->isFloating(4, 0), !periodic) << periodic;
    }
}

TEST(ConstrainedCurveOperator, RemovingAPointRenumbersItsTangentsCurvaturesAndInformation)
{
    CCDoc d;
    ConstrainedCurveOperator* op = d.curve(wave(4));
    Direction3d* t1 = d.tangent(op, 1, Vector(1, 0, 0));
    Direction3d* t2 = d.tangent(op, 2, Vector(0, 1, 0));
    Direction3d* k2 = d.curvature(op, 2, Vector(0, 0, 1));
    Direction3d* k3 = d.curvature(op, 3, Vector(0, 1, 1));
    ConstrainedCurvePointInfo* i1 = op->createGeoInfoForPoint(1);
    ConstrainedCurvePointInfo* i3 = op->createGeoInfoForPoint(3);
    // Point 1 goes and takes t1 and i1 with it. What belonged to point 2 moves to index 1 (t2,
    // k2), and what belonged to point 3 moves to index 2 (k3, i3).
    op->removeOutput(epDC::Role(PointSequenceOperator::s_rolePoint, 1, true));
    EXPECT_EQ(op->getTangentForPointIndex(1), t2);
    EXPECT_EQ(op->getCurvatureForPointIndex(1), k2);
    EXPECT_EQ(op->getCurvatureForPointIndex(2), k3);
    // Old index 3 must be empty after the shift; a curvature left there would belong to no point.
    EXPECT_EQ(op->getCurvatureForPointIndex(3), nullptr);
    EXPECT_EQ(op->getGeoInfoForPoint(2), i3);
    // i3 was moved, not copied, and point 2 had no information, so index 1 has none now.
    EXPECT_EQ(op->getGeoInfoForPoint(1), nullptr);
    EXPECT_EQ(op->getPointForDirection(t1), nullptr);
    (void)i1;
}

TEST(ConstrainedCurveOperator, DeletingAPointTakesItsDirectionsAndTheCurveTakesTheOperator)
{
    CCDoc d;
    ConstrainedCurveOperator* op = d.curve(wave(3));
    // Ids are taken at once because the kill list is a set of ids, not of pointers.
    const uint64_t t = d.tangent(op, 1, Vector(1, 0, 0))->getId();
    const uint64_t k = d.curvature(op, 1, Vector(0, 1, 0))->getId();
    const uint64_t info = op->createGeoInfoForPoint(1)->getId();
    kr::set<uint64_t> ids;
    op->getKillListForEntity(op->getPoint(1), ids);
    EXPECT_TRUE(ids.contains(t));
    EXPECT_TRUE(ids.contains(k));
    EXPECT_TRUE(ids.contains(info));
    // Asking for the kill list already takes the point off the operator: three points become two
    // during the call.
    EXPECT_EQ(op->numPoints(), 2);
    kr::set<uint64_t> withCurve;
    op->getKillListForEntity(op->getResultCurve(), withCurve);
    // Without its curve the operator has nothing to produce, so its own id joins the list.
    EXPECT_TRUE(withCurve.contains(op->getId()));
}

TEST(ConstrainedCurveOperator, PointQueriesFollowTheRoles)
{
    CCDoc d;
    ConstrainedCurveOperator* op = d.curve(wave(3));
    EXPECT_EQ(op->getFirstPoint(), op->getPoint(0));
    EXPECT_EQ(op->getLastPoint(), op->getPoint(2));
    EXPECT_EQ(op->getPoint(wave(3)[1], 1e-6), op->getPoint(1));
    EXPECT_EQ(op->getPoint(Point(9, 9, 9), 1e-6), nullptr);
    EXPECT_EQ(op->getIndex(op->getPoint(2)), 2);
    // The new point lies exactly where point 0 is, yet it is not found: this lookup goes by
    // entity, while getPoint with a tolerance goes by position.
    EXPECT_EQ(op->getPointIndex(d.point(Point(0, 0, 0))), -1);
    EXPECT_EQ(ConstrainedCurveOperator::getOperatorForEntity(op->getPoint(1)), op);
    EXPECT_EQ(ConstrainedCurveOperator::getOperatorForEntity(op->getResultCurve()), op);
    Vector t;
    // The curve has not been evaluated by the test, and a tangent is still available. Asking for
    // it does not make the operator fit for fitForCBSEval.
    EXPECT_TRUE(op->evalTangent(1, t));
    EXPECT_FALSE(op->fitForCBSEval());
    EXPECT_GT(t.length(), 0.0);
}

TEST(ConstrainedCurveOperator, TheDragCacheFreezesPositionsUntilDropped)
{
    CCDoc d;
    ConstrainedCurveOperator* op = d.curve(wave(4));
    ASSERT_TRUE(op->evaluate(nullptr));
    op->setupDragCache();
    ASSERT_TRUE(op->hasDragCache());
    // One frozen position for each point of the curve.
    EXPECT_EQ(op->getDragCache()->points.size(), 4u);
    op->dropDragCache();
    EXPECT_FALSE(op->hasDragCache());
}

// ---- undo and the stored form ----

TEST(ConstrainedCurveOperator, AfterUndoAndRedoTheGroupComputesTheCurveAgain)
{
    CCDoc d;
    epKernel::Transaction* t = d.start("draw");
    ConstrainedCurveOperator* op = d.curve(wave(4));
    d.group->evaluate(nullptr);
    d.end(t);
    // Kept as an object of its own, since the operator's curve is computed anew by the drag and
    // after each undo.
    const krNUX::nuxCompactSpline drawn = op->getResultCurve()->getSpline();

    t = d.start("drag");
    op->getPoint(2)->setPoint(Point(2, 3, 0));
    d.group->evaluate(nullptr);
    d.end(t);
    const krNUX::nuxCompactSpline dragged = op->getResultCurve()->getSpline();
    // Makes sure the drag changed the curve visibly; otherwise the comparisons after undo and redo
    // would prove nothing.
    ASSERT_FALSE(sameSpline(drawn, dragged, 1e-6));

    ASSERT_TRUE(d.undo());
    // Undo brings back the points, and the evaluation then computes the spline from them.
    d.group->evaluate(nullptr);
    EXPECT_TRUE(sameSpline(op->getResultCurve()->getSpline(), drawn, 1e-9));
    ASSERT_TRUE(d.redo());
    d.group->evaluate(nullptr);
    EXPECT_TRUE(sameSpline(op->getResultCurve()->getSpline(), dragged, 1e-9));

    // Undoing the drawing and redoing it brings back a curve that was never
    // recorded with its spline.
    ASSERT_TRUE(d.undo());
    // The first undo takes back the drag, this one the drawing. The single redo repeats only the
    // drawing, so the expected curve is the one before the drag.
    ASSERT_TRUE(d.undo());
    ASSERT_TRUE(d.redo());
    d.group->evaluate(nullptr);
    ASSERT_TRUE(op->getResultCurve()->isValid());
    EXPECT_TRUE(sameSpline(op->getResultCurve()->getSpline(), drawn, 1e-9));
}

TEST(ConstrainedCurveOperator, ClosingIsUndoneAndDropsTheComputation)
{
    CCDoc d;
    epKernel::Transaction* t = d.start("draw");
    ConstrainedCurveOperator* op = d.curve(ring(5));
    ASSERT_TRUE(op->evaluate(nullptr));
    d.end(t);
    t = d.start("close");
    op->setPeriodic(true);
    d.end(t);
    // Changing the periodic flag drops the computation, so the operator must be evaluated before
    // it is fit again. The undo below has the same effect.
    EXPECT_FALSE(op->fitForCBSEval());
    ASSERT_TRUE(op->evaluate(nullptr));
    // Starts listening only after the close and its evaluation, so the changes it counts come from
    // the undo.
    cmtest::ModLog log(op);
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(op->getPeriodic());
    EXPECT_FALSE(op->fitForCBSEval());
    EXPECT_GE(log.count(epKernel::Entity::eValue), 1);
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(op->getPeriodic());
}

TEST(ConstrainedCurveOperator, TheReadingConstructorStartsOpen)
{
    // The sanitizer's allocator fills a fresh block with garbage; the
    // context is only passed along, never read.
    alignas(16) unsigned char context[16] = {};
    kr::Reference<ConstrainedCurveOperator> read(
        new ConstrainedCurveOperator(*reinterpret_cast<epKernel::IPFContext*>(context)));
    EXPECT_FALSE(read->getPeriodic());
}

TEST(ConstrainedCurveOperator, OpenAndClosedCurvesReadBackAsSaved)
{
    CCDoc file(true);
    cmtest::TempFolder folder;
    const std::string path = folder.path + "/cc.qxd";
    uint64_t openId = 0, closedId = 0, groupId = 0;
    {
        // The ids are what survives into the file; the pointers belong to this document and cannot
        // be used on the reopened one.
        groupId = file.group->getId();
        openId = file.curve(wave(3), false)->getId();
        closedId = file.curve(ring(4), true)->getId();
        ASSERT_TRUE(cmtest::saveAs(file, path));
    }
    cmtest::Opened o = cmtest::open(path);
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* g = cmtest::loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(g, nullptr);
    // The cast gives null both for a missing entity and for one of another type, so the assertions
    // below cover either.
    auto* open = dynamic_cast<ConstrainedCurveOperator*>(g->getEntity(epKernel::EntityKey(openId)));
    auto* closed = dynamic_cast<ConstrainedCurveOperator*>(g->getEntity(epKernel::EntityKey(closedId)));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(open->getPeriodic());
    EXPECT_TRUE(closed->getPeriodic());
    EXPECT_EQ(open->numPoints(), 3);
    EXPECT_NE(open->getResultCurve(), nullptr);
}

// ---- mirror and on-plane operators of constrained curves ----

TEST(ConstrainedCurveMirror, ReflectsAboutItsPlaneAndHoldsItsOperandsWithoutComputing)
{
    CCDoc d;
    WorkPlane* w = d.plane(1.0);
    ConstrainedCurveOperator* a = d.curve(wave(3));
    ConstrainedCurveOperator* b = d.curve(wave(3));
    kr::Reference<MirrorConstrainedCurvePlaneOperator> m = MirrorConstrainedCurvePlaneOperator::create(d.group.get(), 6);
    m->setOperands(a, b, w);
    EXPECT_EQ(m->getFirstSide(), a);
    EXPECT_EQ(m->getOtherSide(), b);
    EXPECT_EQ(m->getPlane(), w);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(a, w), b);
    Point p(1, 2, 3);
    // With the plane at z = 1, height 3 becomes 2 * 1 - 3 = -1, while x and y stay.
    m->mirrorTransform(p);
    EXPECT_LT(krLinear::distance(p, Point(1, 2, -1)), 1e-12);
    // The plane and the curves take no part in computing the mirror.
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    // Visits the mirror's edges one by one. An edge marked for computing would make the mirror
    // depend on its operands during evaluation, instead of only holding them.
    d.group->getSuccessorIterators(m.get(), begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        EXPECT_FALSE(e->first.getCompute());
}

TEST(ConstrainedCurveOnPlane, ConstrainCoversCurvePointsAndDirectionsOnceAndDropTakesOnlyThatPlane)
{
    CCDoc d;
    WorkPlane* w = d.plane(0.0);
    WorkPlane* other = d.plane(2.0);
    ConstrainedCurveOperator* op = d.curve(wave(3));
    d.tangent(op, 1, Vector(1, 0, 0));
    d.curvature(op, 1, Vector(0, 1, 0));
    NurbsCurve* curve = op->getResultCurve();
    NurbsCurveOnPlaneOperator::constrain(curve, w);
    NurbsCurveOnPlaneOperator::constrain(curve, other);
    // Three points on two planes make 6 operators. The tangent and the curvature on two planes
    // make 4.
    EXPECT_EQ(countOf(d.group.get(), PointOnPlaneOperator::type()), 6);
    EXPECT_EQ(countOf(d.group.get(), VectorOnPlaneOperator::type()), 4);
    EXPECT_NE(NurbsCurveOnPlaneOperator::getOperatorForEntity(curve, w), nullptr);
    EXPECT_NE(ConstrainedCurveOnPlaneOperator::getOperatorForEntity(op, w), nullptr);
    EXPECT_EQ(ConstrainedCurveOnPlaneOperator::getOperatorForEntity(op, w)->getConstrainedCurve(), op);

    // Repeating the call for the same plane must find the existing operators: a duplicate would
    // raise the point count from 6 to 9.
    NurbsCurveOnPlaneOperator::constrain(curve, w);
    EXPECT_EQ(countOf(d.group.get(), PointOnPlaneOperator::type()), 6);
    EXPECT_EQ(countOf(d.group.get(), NurbsCurveOnPlaneOperator::type()), 2);
    EXPECT_EQ(countOf(d.group.get(), ConstrainedCurveOnPlaneOperator::type()), 2);

    // Dropping by curve also removes the operators of the constrained curve, its points and its
    // directions, but only those bound to w. Of the 6 point operators, the 3 for the other plane
    // remain.
    NurbsCurveOnPlaneOperator::dropConstraint(curve, w);
    EXPECT_EQ(NurbsCurveOnPlaneOperator::getOperatorForEntity(curve, w), nullptr);
    EXPECT_EQ(ConstrainedCurveOnPlaneOperator::getOperatorForEntity(op, w), nullptr);
    EXPECT_EQ(PointOnPlaneOperator::getOperatorForEntity(op->getPoint(0), w), nullptr);
    EXPECT_EQ(VectorOnPlaneOperator::getOperatorForEntity(op->getTangentForPointIndex(1), w), nullptr);
    EXPECT_NE(PointOnPlaneOperator::getOperatorForEntity(op->getPoint(0), other), nullptr);
    EXPECT_EQ(countOf(d.group.get(), PointOnPlaneOperator::type()), 3);
    EXPECT_EQ(op->numPoints(), 3);

    // A curve that no constrained-curve operator makes is left alone.
    NurbsCurve* plain = NurbsCurve::create(d.group.get(), 6).get();
    NurbsCurveOnPlaneOperator::constrain(plain, w);
    EXPECT_EQ(NurbsCurveOnPlaneOperator::getOperatorForEntity(plain, w), nullptr);
}

TEST(ConstrainedCurveOnPlane, EvaluationPutsPlaneBoundPointsBackIntoThePlane)
{
    CCDoc d;
    WorkPlane* w = d.plane(0.0);
    ConstrainedCurveOperator* op = d.curve({Point(0, 0, 0), Point(1, 1, 0.5), Point(2, 0, 0)});
    PointOnPlaneOperator::create(op->getPoint(1), w, d.group.get(), 6);
    ASSERT_TRUE(op->evaluate(nullptr));
    // The point is moved along the normal only: height 0.5 becomes 0 and x stays 1.
    EXPECT_NEAR(op->getPoint(1)->evalPoint()[2], 0.0, 1e-12);
    EXPECT_NEAR(op->getPoint(1)->evalPoint()[0], 1.0, 1e-12);
}

TEST(ConstrainedCurveMirror, EvaluationMakesMirroredShapePointsExactlySymmetric)
{
    CCDoc d;
    WorkPlane* w = d.plane(0.0);
    ConstrainedCurveOperator* op = d.curve({Point(0, 0, 2), Point(1, 0.2, 1), Point(1, 0, -3), Point(0, 0, -2)});
    kr::Reference<MirrorPointPlaneOperator> m = MirrorPointPlaneOperator::create(d.group.get(), 6);
    // Only the two inner points are related. They start slightly off, at heights 1 and -3 and with
    // y of 0.2 and 0.
    m->setOperands(op->getPoint(1), op->getPoint(2), w);
    ASSERT_TRUE(op->evaluate(nullptr));
    // The common height is half the distance, (1 + 3) / 2 = 2, with opposite signs, and y becomes
    // (0.2 + 0) / 2 = 0.1. Neither point is simply copied to the other side.
    const Point a = op->getPoint(1)->evalPoint();
    const Point b = op->getPoint(2)->evalPoint();
    // Feet meet at their midpoint, heights become +-2.
    EXPECT_LT(krLinear::distance(a, Point(1, 0.1, 2)), 1e-12);
    EXPECT_LT(krLinear::distance(b, Point(1, 0.1, -2)), 1e-12);
}

// ---- shape control ----

TEST(ConstrainedCurveShapeControl, EndsOfOpenCurvesAndFixedPointsControlNoShape)
{
    CCDoc d;
    ConstrainedCurveOperator* open = d.curve(wave(4));
    ConstrainedCurveOperator* closed = d.curve(ring(4), true);
    ConstrainedCurvePointInfo* info = open->createGeoInfoForPoint(2);
    // Constraint type 2 takes point 2 out of shape control, whereas type 1, set on a point of the
    // closed curve, does not.
    info->setTangentConstraint(static_cast<ConstrainedCurvePointInfo::EConstraintType>(2));
    ConstrainedCurvePointInfo* soft = closed->createGeoInfoForPoint(1);
    soft->setTangentConstraint(static_cast<ConstrainedCurvePointInfo::EConstraintType>(1));
    SymmetricSiblingCache siblings(d.group.get());
    ShapeControlManager shape(d.group.get(), nullptr, &siblings, ShapeControlManager::eCurveCheck);
    EXPECT_FALSE(shape.isShapeControl(open->getPoint(0)));
    EXPECT_FALSE(shape.isShapeControl(open->getPoint(3)));
    EXPECT_TRUE(shape.isShapeControl(open->getPoint(1)));
    EXPECT_FALSE(shape.isShapeControl(open->getPoint(2)));
    // A periodic curve has no ends, so points 0 and 3 control shape here although they did not on
    // the open curve.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(shape.isShapeControl(closed->getPoint(i))) << i;
}

TEST(ConstrainedCurveShapeControl, CoincidentPointsOfTwoCurvesControlNoShape)
{
    CCDoc d;
    ConstrainedCurveOperator* a = d.curve(wave(3));
    ConstrainedCurveOperator* b = d.curve(wave(3));
    kr::Reference<CoincidentPointPointOperator> tie = CoincidentPointPointOperator::create(d.group.get(), 6);
    tie->setPoints(a->getPoint(1), b->getPoint(1));
    SymmetricSiblingCache siblings(d.group.get());
    ShapeControlManager curveCheck(d.group.get(), nullptr, &siblings, ShapeControlManager::eCurveCheck);
    EXPECT_FALSE(curveCheck.isShapeControl(a->getPoint(1)));
    EXPECT_FALSE(curveCheck.isShapeControl(b->getPoint(1)));
    // The same point with the same tie counts as a shape control once the curve check is off, so
    // it is that check that rules out points shared by two curves.
    ShapeControlManager plain(d.group.get(), nullptr, &siblings, ShapeControlManager::eNoCurveCheck);
    EXPECT_TRUE(plain.isShapeControl(a->getPoint(1)));
}

TEST(ConstrainedCurveShapeControl, AFrozenDragCacheHoldsEveryPoint)
{
    CCDoc d;
    ConstrainedCurveOperator* op = d.curve(ring(4), true);
    op->setupDragCache();
    // The cache alone is not enough for this test; clearing the flag is what makes it hold the
    // points.
    op->getDragCache()->flag = false;
    SymmetricSiblingCache siblings(d.group.get());
    ShapeControlManager shape(d.group.get(), nullptr, &siblings, ShapeControlManager::eCurveCheck);
    EXPECT_FALSE(shape.isShapeControl(op->getPoint(1)));
}

// ---- network queries ----

TEST(ConstrainedCurveQueries, PointsAndCurvesFindTheirOperator)
{
    CCDoc d;
    ConstrainedCurveOperator* op = d.curve(wave(3));
    NurbsCurve* curve = op->getResultCurve();
    EXPECT_EQ(FindEntities::findConstrainedCurveOp(d.group, curve), op);
    EXPECT_EQ(FindEntities::findPredecessor(op->getPoint(1)).get(), op);
    EXPECT_EQ(FindEntities::findPredecessor(curve).get(), op);
    EXPECT_EQ(FindEntities::findConstrainedCurve(op->getPoint(2)), curve);
    EXPECT_EQ(FindEntities::findConstrainedCurve(d.point(Point(0, 0, 0))), nullptr);
    kr::vector<Point3d*> points;
    // The null entry shows that findPoints appends and does not clear the list: 1 + 3 = 4, with
    // the curve's points starting at index 1.
    points.push_back(nullptr);
    FindEntities::findPoints(d.group, curve, points);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[1], op->getPoint(0));
    EXPECT_EQ(points[3], op->getPoint(2));
    // This curve has no operator, so nothing is added and the earlier entries stay.
    FindEntities::findPoints(d.group, NurbsCurve::create(d.group.get(), 6).get(), points);
    EXPECT_EQ(points.size(), 4u);
}

TEST(ConstrainedCurveQueries, ConnectedCurvesFollowSharedPointsAndHeldPoints)
{
    CCDoc d;
    ConstrainedCurveOperator* a = d.curve(wave(3));
    ConstrainedCurveOperator* b = d.curve(wave(3));
    ConstrainedCurveOperator* c = d.curve(wave(3));
    // Drawn through the same positions as the others but without any constraint to them. It must
    // not be found, since connection follows operators and not geometry.
    ConstrainedCurveOperator* alone = d.curve(wave(3));
    kr::Reference<CoincidentPointPointOperator> tie = CoincidentPointPointOperator::create(d.group.get(), 6);
    tie->setPoints(a->getPoint(2), b->getPoint(0));
    kr::Reference<CoincidentCurvePointOperator> on = CoincidentCurvePointOperator::create(d.group.get(), 6);
    on->setPointCurve(c->getPoint(0), b->getResultCurve());
    // Starting from a, the curve c is reached only through b, and from c the way leads back over
    // the held point. Each start must give the same three curves, itself included.
    for (ConstrainedCurveOperator* start : {a, b, c}) {
        kr::set<kr::Reference<NurbsCurve>> found;
        Alg::findConnectedCurves(kr::Reference<NurbsCurve>(start->getResultCurve()), found);
        EXPECT_EQ(found.size(), 3u);
        EXPECT_FALSE(found.contains(kr::Reference<NurbsCurve>(alone->getResultCurve())));
    }
    kr::set<kr::Reference<NurbsCurve>> single;
    Alg::findConnectedCurves(kr::Reference<NurbsCurve>(alone->getResultCurve()), single);
    // A curve without neighbours still finds itself.
    EXPECT_EQ(single.size(), 1u);
    NurbsCurve* slid = nullptr;
    EXPECT_TRUE(Alg::slidesOnCurve(c->getPoint(0), slid));
    EXPECT_EQ(slid, b->getResultCurve());
}

TEST(ConstrainedCurveQueries, OutOfBoundCurvesMissTheRectangle)
{
    struct Case {
        const char* what;
        // The numbers are left, bottom, width and height: (-4, 0, 6, 10) reaches to x = 2 and just
        // touches the box, while a width of 5 stops at x = 1 and misses it. A negative height
        // counts as unset.
        IntRect rect;
        bool reported;
    };
    // The curve's control box is [2, 6] x [1, 3] once truncated.
    const Case cases[] = {
        {"unset", IntRect(), true},
        {"around it", IntRect(0, 0, 10, 10), false},
        {"touching its left edge", IntRect(-4, 0, 6, 10), false},
        {"left of it", IntRect(-4, 0, 5, 10), true},
        {"above it", IntRect(0, 4, 10, 2), true},
        {"unset height", IntRect(0, 0, 10, -1), true},
    };
    for (const Case& k : cases) {
        CCDoc d;
        ConstrainedCurveOperator* op = d.curve({Point(2.2, 1.5, 0), Point(4, 3.7, 0), Point(6.9, 1.2, 0)});
        ASSERT_TRUE(op->evaluate(nullptr));
        double lo[3], hi[3];
        op->getResultCurve()->getSpline().getBoundingBox(lo, hi);
        // The edge cases depend on the box starting at x = 2 after truncation, so that is checked
        // before they are used.
        ASSERT_EQ(static_cast<int>(lo[0]), 2);
        ASSERT_EQ(static_cast<int>(hi[0]), 6);
        // The null entry shows that the result is the length of the list, not the number of curves
        // added: 2 when the curve is reported, 1 when it is not.
        kr::vector<epKernel::Entity*> out;
        out.push_back(nullptr);
        const int n = FindEntities::findOutOfBoundCurves(d.group.get(), k.rect, out);
        EXPECT_EQ(n, k.reported ? 2 : 1) << k.what;
        // The same list is passed on, so a reported curve is appended a second time and the length
        // becomes 3.
        EXPECT_EQ(FindEntities::findOutOfBoundCurvesRecursive(d.group.get(), k.rect, out), k.reported ? 3 : 1)
            << k.what;
    }
}

// ---- mirror behaviour ----

TEST(ConstrainedCurveMirrorBehavior, ANewOperatorGetsAnEmptyTwinAndACurveMirror)
{
    CCDoc d;
    WorkPlane* w = d.plane(0.0);
    kr::Reference<MirrorBehavior> behavior = MirrorBehavior::create(w);
    behavior->setActive(true);
    // The behavior acts when an entity is created, so it has to be set on the group before the
    // operator is made. It is taken off again afterwards so that nothing later is mirrored.
    d.group->setBehavior(behavior.get());
    kr::Reference<ConstrainedCurveOperator> op = ConstrainedCurveOperator::create(d.group.get(), 6);
    d.group->setBehavior(nullptr);
    // The operator and its twin. The twin is created without points, and the original is the first
    // side of the mirror.
    EXPECT_EQ(countOf(d.group.get(), ConstrainedCurveOperator::type()), 2);
    EXPECT_EQ(countOf(d.group.get(), MirrorConstrainedCurvePlaneOperator::type()), 1);
    auto* twin = dynamic_cast<ConstrainedCurveOperator*>(MirrorOperator::getMirroredEnt(op.get(), w));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->numPoints(), 0);
    EXPECT_EQ(MirrorOperator::getMirroredOp(op.get(), w)->getFirstSide(), op.get());
}


// An edited, undone curve saved and opened again holds the curve through
// the points it had before the edit.
TEST(ConstrainedCurveOperator, UndoneThenSavedTheCurveReopensThroughTheRestoredPoints)
{
    CCDoc probe;  // registers the types and the solver
    kr::Reference<epKernel::OccurrenceRoot> view = epKernel::OccurrenceRoot::create(nullptr);
    kr::Reference<epKernel::Document> doc = epKernel::Document::create(2);
    kr::Reference<epDC::DCGroup> group = epDC::DCGroup::create(doc.get(), true, 2);
    kr::Reference<epKernel::Group> main = epKernel::Group::create(doc.get(), 2);
    doc->setDefaultGroup(main->getId());
    // Transactions are started on this test's own view, so the undo below must be given the same
    // one.
    auto start = [&] {
        return epKernel::startTransaction(view.get(), krString::intern_dynamic(krString::IString("edit", krString::UTF8Encoding)));
    };
    epKernel::Transaction* t = start();
    kr::Reference<ConstrainedCurveOperator> op = ConstrainedCurveOperator::create(group.get(), 6);
    for (const Point& p : wave(5))
        op->pushBackOutput(PointSequenceOperator::s_rolePoint, Point3d::create(p, group.get(), 6).get());
    op->createResultCurve();
    group->evaluate(nullptr);
    epKernel::endTransaction(view.get(), t);
    const krNUX::nuxCompactSpline drawn = op->getResultCurve()->getSpline();
    const uint64_t opId = op->getId();
    const uint64_t groupId = group->getId();

    t = start();
    op->getPoint(2)->setPoint(Point(2, 4, 0));
    group->evaluate(nullptr);
    epKernel::endTransaction(view.get(), t);
    // The edit must really change the curve; otherwise a file saved with the edited curve would
    // pass the last comparison too.
    ASSERT_FALSE(sameSpline(drawn, op->getResultCurve()->getSpline(), 1e-6));

    ASSERT_TRUE(epKernel::undoTransaction(view.get(), nullptr));
    // Undo restores the points and leaves the group dirty. The evaluation that follows must run
    // before saving, so that the stored curve fits the restored points.
    EXPECT_TRUE(group->isDirty());
    group->evaluate(nullptr);
    cmtest::TempFolder folder;
    const std::string path = folder.path + "/undone.qxd";
    doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
    doc->setNeedSave(true);
    ASSERT_TRUE(doc->save(false, false));
    // Clears the active view before the file is opened again as a separate document.
    epKernel::resetActiveOccurrenceRoot(nullptr);

    cmtest::Opened o = cmtest::open(path);
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* g = cmtest::loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(g, nullptr);
    auto* reopened = dynamic_cast<ConstrainedCurveOperator*>(g->getEntity(epKernel::EntityKey(opId)));
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened->getResultCurve(), nullptr);
    // Point 2 must be back at its drawn position, not at the edited (2, 4, 0), and the curve is
    // compared with the one drawn before the edit.
    EXPECT_LT(krLinear::distance(reopened->getPoint(2)->evalPoint(), wave(5)[2]), 1e-12);
    EXPECT_TRUE(sameSpline(reopened->getResultCurve()->getSpline(), drawn, 1e-9));
}
