// The constrained-curve tool's context: the curve it builds and removes,
// curves it edits in place, inserting and removing points with their
// signals and undo, the drags and the parameters it caches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

// The document of the tool tests. The base class sets up the group and view first, then the
// constraint types are registered, so a test declares it ahead of its contexts and operators. What
// the tool keeps or removes is judged by membership in the inherited group.
struct ToolDoc : cmtest::CMDoc {
    ToolDoc() { cmtest::registerConstraints(true); }
    // Compares addresses and never looks into e, so it can be asked about an entity that has
    // already left the group.
    bool holds(const epKernel::Entity* e) const
    {
        kr::vector<epKernel::Entity*> all;
        group->getAllMembers(all);
        for (epKernel::Entity* m : all)
            if (m == e)
                return true;
        return false;
    }
    // A curve through x = 0, 2, 4, ... along a gentle wave, evaluated.
    ConstrainedCurveOperator* curve(int n)
    {
        std::vector<Point> points;
        // Odd points are raised by half a unit: n = 4 gives (0, 0, 0), (2, 0.5, 0), (4, 0, 0), (6,
        // 0.5, 0).
        for (int i = 0; i < n; ++i)
            points.push_back(Point(2.0 * i, i % 2 ? 0.5 : 0.0, 0));
        return cmtest::evaluatedCurve(group.get(), points, false);
    }
};

// Which points the signals named, in order.
struct SignalLog {
    std::vector<epKernel::Entity*> added, removed;
    std::vector<int> modes;
    // Keeps a reference to the context, so the log must end first. Declared after the tool's
    // reference in a test, it is destroyed before it.
    explicit SignalLog(ConstrainedCurveContext& c) : m_context(c)
    {
        m_a = c.m_pointAdded.connect(this, &SignalLog::onAdded);
        m_r = c.m_pointRemoved.connect(this, &SignalLog::onRemoved);
        m_m = c.m_solveModeChanged.connect(this, &SignalLog::onMode);
    }
    // The connections carry this log's address. Left in place, the next signal would call into a
    // destroyed object.
    ~SignalLog()
    {
        m_context.m_pointAdded.disconnect(m_a);
        m_context.m_pointRemoved.disconnect(m_r);
        m_context.m_solveModeChanged.disconnect(m_m);
    }
    void onAdded(epKernel::Entity* e) { added.push_back(e); }
    void onRemoved(epKernel::Entity* e) { removed.push_back(e); }
    void onMode(int m) { modes.push_back(m); }

private:
    ConstrainedCurveContext& m_context;
    krRTB::Connection* m_a;
    krRTB::Connection* m_r;
    krRTB::Connection* m_m;
};

}  // namespace

TEST(ConstrainedCurveContext, AFreshContextBuildsATransientCurveAndRemovesItAtTheEnd)
{
    ToolDoc d;
    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(nullptr);
    // Without a curve to take the group from, the context must be told where to build before it is
    // started.
    tool->setOwnerGroup(d.group.get());
    EXPECT_EQ(std::string(tool->getOperationName().str().asUTF8()), "Constrained Curve Operation");
    ASSERT_TRUE(tool->start(d.view.get()));
    ConstrainedCurveOperator* op = tool->getCurveOperator();
    ASSERT_NE(op, nullptr);
    NurbsCurve* curve = tool->getResultCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(op->getResultCurve(), curve);
    ASSERT_EQ(tool->getNumPoints(), 2);
    ASSERT_EQ(op->numPoints(), 2);
    // Collected before end(), because afterwards the tool gives out neither operator nor points.
    // The pointers are then compared as addresses only.
    std::vector<epKernel::Entity*> made = {op, curve};
    for (int i = 0; i < 2; ++i) {
        Point3d* p = tool->getPoints()[i].get();
        EXPECT_EQ(op->getPoint(i), p);
        EXPECT_EQ(p->evalPoint(), Point(0, 0, 0));
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test: "Point1" gives 0, "MyPoint" gives npos.
        EXPECT_EQ(std::string(p->getName().str().asUTF8()).rfind("Point", 0), 0u);
        made.push_back(p);
    }
    for (epKernel::Entity* e : made) {
        EXPECT_TRUE(e->isTransient());
        EXPECT_TRUE(d.holds(e));
    }
    tool->end(false, false, false);
    EXPECT_EQ(tool->getCurveOperator(), nullptr);
    EXPECT_EQ(tool->getNumPoints(), 0);
    for (epKernel::Entity* e : made)
        EXPECT_FALSE(d.holds(e));
}

TEST(ConstrainedCurveContext, AnExistingCurveIsEditedInPlaceAndStaysAtTheEnd)
{
    ToolDoc d;
    ConstrainedCurveOperator* op = d.curve(4);
    // The cast picks the overload: a plain nullptr would fit the curve and the operator version
    // equally well.
    EXPECT_TRUE(ConstrainedCurveContext::create(static_cast<NurbsCurve*>(nullptr), nullptr).isNull());
    // A curve that no constrained-curve operator makes has nothing to edit, and below, an operator
    // that has no result curve yet is turned down in the same way.
    kr::Reference<NurbsCurve> bare = NurbsCurve::create(d.group.get(), 6);
    EXPECT_TRUE(ConstrainedCurveContext::create(bare.get(), nullptr).isNull());
    kr::Reference<ConstrainedCurveOperator> noResult = ConstrainedCurveOperator::create(d.group.get(), 6);
    EXPECT_TRUE(ConstrainedCurveContext::create(noResult.get(), nullptr).isNull());

    // Entering by the curve or by its operator must reach the same operator and points. The second
    // pass also needs the first end() to have left the curve whole.
    for (bool fromCurve : {true, false}) {
        kr::Reference<ConstrainedCurveContext> tool =
            fromCurve ? ConstrainedCurveContext::create(op->getResultCurve(), nullptr)
                      : ConstrainedCurveContext::create(op, nullptr);
        ASSERT_FALSE(tool.isNull());
        EXPECT_FALSE(tool->getTransientEntities());
        EXPECT_EQ(tool->getOwnerGroup(), d.group.get());
        ASSERT_EQ(tool->getNumPoints(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(tool->getPoints()[i].get(), op->getPoint(i));
        ASSERT_TRUE(tool->start(d.view.get()));
        EXPECT_EQ(tool->getCurveOperator(), op);
        tool->end(false, false, false);
        EXPECT_TRUE(d.holds(op));
        EXPECT_TRUE(d.holds(op->getResultCurve()));
        EXPECT_EQ(op->numPoints(), 4);
    }
}

TEST(ConstrainedCurveContext, OnlyInnerPointsAreRemovedAndInsertionsStayBetweenTheEnds)
{
    ToolDoc d;
    ConstrainedCurveOperator* op = d.curve(4);
    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(op, nullptr);
    SignalLog log(*tool);
    Point3d* first = op->getPoint(0);
    Point3d* last = op->getPoint(3);
    EXPECT_FALSE(tool->removePoint(0));
    EXPECT_FALSE(tool->removePoint(3));
    EXPECT_FALSE(tool->removePoint(-1));
    EXPECT_EQ(tool->getNumPoints(), 4);
    EXPECT_TRUE(log.removed.empty());
    // With four points, index 0 would make a new first point and 4 a new last one. Only 1 to 3
    // keep both ends where they are.
    EXPECT_EQ(tool->insertPoint(0, Point(-1, 0, 0)), nullptr);
    EXPECT_EQ(tool->insertPoint(4, Point(9, 0, 0)), nullptr);
    EXPECT_EQ(op->numPoints(), 4);

    // Held to be compared after the removal, when it serves as an address only.
    Point3d* second = op->getPoint(1);
    ASSERT_TRUE(tool->removePoint(1));
    EXPECT_EQ(log.removed, std::vector<epKernel::Entity*>{second});
    EXPECT_FALSE(d.holds(second));
    ASSERT_EQ(op->numPoints(), 3);
    EXPECT_EQ(op->getPoint(1), tool->getPoints()[1].get());

    // Where the position falls along the curve.
    struct Case {
        Point position;
        int index;
    };
    // The cases build on each other. Starting from x = 0, 4, 6 the points become 0, 1, 4, 6, then
    // 0, 1, 4, 5, 6, then 0, 1, 4, 5, 20, 6, and finally 0, -5, 1, 4, 5, 20, 6.
    const Case cases[] = {
        {Point(1.0, 0.1, 0), 1},   // between the first and the (now) second point
        {Point(5.0, 0.3, 0), 3},   // between the last two
        {Point(20.0, 0.0, 0), -1}, // past every point: before the last
        {Point(-5.0, 0.0, 0), 1},  // before the first: right after it
    };
    for (const Case& c : cases) {
        // The tool finds the index by where the position falls along the curve, so the curve must
        // first take in the point added by the previous case.
        op->evaluate(nullptr);
        const int n = tool->getNumPoints();
        Point3d* p = tool->insertPoint(c.position);
        ASSERT_NE(p, nullptr);
        // n is the count before the insertion. For x = 20 it is 5, so the point lands at 4 and the
        // old last point moves to 5.
        const int at = c.index < 0 ? n - 1 : c.index;
        EXPECT_EQ(tool->getPoints()[at].get(), p) << c.position[0];
        EXPECT_EQ(op->getPoint(at), p) << c.position[0];
        EXPECT_EQ(p->evalPoint(), c.position);
        EXPECT_EQ(log.added.back(), p);
    }
    // Four insertions later, two of them beyond the ends of the curve, the end points are still
    // the same entities.
    EXPECT_EQ(op->getFirstPoint(), first);
    EXPECT_EQ(op->getLastPoint(), last);
}

TEST(ConstrainedCurveContext, UndoAndRedoOfAnInsertionAnnounceThePoint)
{
    ToolDoc d;
    ConstrainedCurveOperator* op = d.curve(3);
    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(op, nullptr);
    SignalLog log(*tool);
    // The insertion is one transaction, so a single undo has to take back both the operator's
    // point and the tool's own list.
    epKernel::Transaction* t = d.start("insert");
    Point3d* p = tool->insertPoint(1, Point(1, 0.2, 0));
    ASSERT_NE(p, nullptr);
    d.end(t);
    ASSERT_EQ(log.added, std::vector<epKernel::Entity*>{p});
    ASSERT_TRUE(d.undo());
    // No call on the tool led to this: the signal comes from the undo itself, which is how a
    // listener learns that the point is gone.
    EXPECT_EQ(log.removed, std::vector<epKernel::Entity*>{p});
    EXPECT_EQ(tool->getNumPoints(), 3);
    EXPECT_EQ(op->numPoints(), 3);
    ASSERT_TRUE(d.redo());
    // The log is never cleared, so the same pointer twice means one signal from the insertion and
    // one from the redo, which brings back the same entity.
    EXPECT_EQ(log.added, (std::vector<epKernel::Entity*>{p, p}));
    ASSERT_EQ(tool->getNumPoints(), 4);
    EXPECT_EQ(tool->getPoints()[1].get(), p);
    EXPECT_EQ(op->getPoint(1), p);
    EXPECT_EQ(log.removed.size(), 1u);
}

TEST(ConstrainedCurveContext, SolveModeOneTurnsAllFitOnForThePointDragOnly)
{
    ToolDoc d;
    // With no curve, starting or ending a drag reports that there is none, while setting a
    // position reports a bad position. Callers must tell the two codes apart.
    kr::Reference<ConstrainedCurveContext> idle = ConstrainedCurveContext::create(nullptr);
    EXPECT_EQ(idle->startDragPoint(nullptr), ConstrainedCurveContext::eConCrvNoDrag);
    EXPECT_EQ(idle->startDragCurve(Point(0, 0, 0)), ConstrainedCurveContext::eConCrvNoDrag);
    EXPECT_EQ(idle->setPosition(Point(1, 0, 0)), ConstrainedCurveContext::eConCrvBadPosition);
    EXPECT_EQ(idle->endDrag(), ConstrainedCurveContext::eConCrvNoDrag);

    ConstrainedCurveOperator* op = d.curve(3);
    d.group->evaluate(nullptr);
    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(op, nullptr);
    SignalLog log(*tool);
    tool->setSolveMode(1);
    // Setting the mode it already has must not signal again, hence a single entry in the log.
    tool->setSolveMode(1);
    EXPECT_EQ(log.modes, std::vector<int>{1});
    epDC::DCEvaluationContext* context = d.group->getDCEvaluationContext(nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    // Starts from a known false, so a true seen during the drag can only have been set by the
    // drag.
    context->setAllFit(false);
    Point3d* middle = op->getPoint(1);
    ::testing::internal::CaptureStdout();
    // Whatever is printed while the drag starts is captured and dropped. Only the result code
    // matters here.
    ASSERT_EQ(tool->startDragPoint(middle), ConstrainedCurveContext::eConCrvOK);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(d.group->getDCEvaluationContext(nullptr, nullptr)->getAllFit());
    EXPECT_EQ(tool->setPosition(Point(2, 2, 0)), ConstrainedCurveContext::eConCrvOK);
    EXPECT_EQ(middle->evalPoint(), Point(2, 2, 0));
    // Evaluated with the group's own context, since that is the one carrying the all-fit setting
    // the drag turned on.
    d.group->evaluate(d.group->getDCEvaluationContext(nullptr, nullptr));
    NurbsCurve* c = op->getResultCurve();
    Point on;
    // Projecting gives the parameter nearest to the dragged position and evaluating it gives the
    // curve's point there. A distance under 1e-6 means the curve passes through the position.
    ASSERT_TRUE(c->evalPoint(c->project(Point(2, 2, 0)), on));
    EXPECT_LT((on - Point(2, 2, 0)).length(), 1e-6);
    EXPECT_EQ(tool->endDrag(), ConstrainedCurveContext::eConCrvOK);
    // Ending the drag puts back the false set above. A second end finds no drag left.
    EXPECT_FALSE(d.group->getDCEvaluationContext(nullptr, nullptr)->getAllFit());
    EXPECT_EQ(tool->endDrag(), ConstrainedCurveContext::eConCrvNoDrag);

    // A curve drag keeps the setting as it is.
    tool->setSolveMode(1);
    ASSERT_EQ(tool->startDragCurve(Point(0, 0, 0)), ConstrainedCurveContext::eConCrvOK);
    EXPECT_FALSE(d.group->getDCEvaluationContext(nullptr, nullptr)->getAllFit());
    EXPECT_EQ(tool->setPosition(Point(0, 1, 0)), ConstrainedCurveContext::eConCrvOK);
    // The drag began at (0, 0, 0), where the first point lies, so moving to (0, 1, 0) carries that
    // point along.
    EXPECT_EQ(op->getFirstPoint()->evalPoint(), Point(0, 1, 0));
    EXPECT_EQ(tool->endDrag(), ConstrainedCurveContext::eConCrvOK);
}

TEST(ConstrainedCurveContext, CachedParametersFollowPointMovesAndCurveChanges)
{
    ToolDoc d;
    ConstrainedCurveOperator* op = d.curve(3);
    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(op, nullptr);
    ASSERT_TRUE(tool->start(d.view.get()));
    // Start values outside what is expected, so that a parameter left unwritten would fail the
    // comparisons below.
    double t = -1, u = -1;
    // 3 and -1 are the first indices outside 0 to 2 on either side.
    EXPECT_FALSE(tool->getParam(3, t));
    EXPECT_FALSE(tool->getParam(-1, t));
    ASSERT_TRUE(tool->getParam(1, t));
    double lo = 0, hi = 0;
    op->getResultCurve()->getSpline().getDomain(lo, hi);
    // The bounds are strict because point 1 is an inner point: a parameter at either end would
    // belong to another point.
    EXPECT_GT(t, lo);
    EXPECT_LT(t, hi);

    // A point moved along the same curve projects afresh.
    tool->movePoint(1, Point(0.5, 0.1, 0));
    ASSERT_TRUE(tool->getParam(1, u));
    EXPECT_LT(u, t);

    // The curve reshaped under the points: the tool hears of it, its cache
    // goes and its tangents and polyline are those of the new shape.
    {
        // Listens within this block only, to show that the evaluation really reported a change of
        // the result curve.
        cmtest::ModLog mods(op->getResultCurve());
        EXPECT_GE(d.group->evaluate(nullptr), 0);
        EXPECT_FALSE(mods.kinds.empty());
    }
    double v = -1;
    ASSERT_TRUE(tool->getParam(1, v));
    // A fresh projection on the new shape is the reference. A parameter kept from before the
    // evaluation would belong to the old shape.
    EXPECT_NEAR(v, op->getResultCurve()->project(Point(0.5, 0.1, 0)), 1e-6);
    EXPECT_EQ(static_cast<int>(tool->getTangents().size()), 3);
    EXPECT_NE(tool->getPolyline(), nullptr);
    tool->end(false, false, false);
}

TEST(ConstrainedCurveContext, SwitchingCurvesIsRefusedWhileActiveAndEndPointsReplaceTheInnerOnes)
{
    ToolDoc d;
    ConstrainedCurveOperator* op = d.curve(4);
    kr::Reference<NurbsCurve> bare = NurbsCurve::create(d.group.get(), 6);
    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(nullptr);
    tool->setOwnerGroup(d.group.get());
    ASSERT_TRUE(tool->start(d.view.get()));
    ConstrainedCurveOperator* made = tool->getCurveOperator();
    // Both setters are refused between start() and end(), when the tool still has a transient
    // curve of its own to remove.
    EXPECT_FALSE(tool->setResultCurve(op->getResultCurve()));
    EXPECT_FALSE(tool->setCurveOperator(op));
    EXPECT_EQ(tool->getCurveOperator(), made);

    // End points: the inner points leave the group and the operator.
    Point3d* first = tool->getPoints()[0].get();
    Point3d* inner = tool->insertPoint(1, Point(1, 1, 0));
    ASSERT_NE(inner, nullptr);
    // With the inner point at 1, the former last point has moved from 1 to 2.
    Point3d* last = tool->getPoints()[2].get();
    tool->setEndPoints(*first, *last);
    EXPECT_EQ(tool->getNumPoints(), 2);
    EXPECT_FALSE(d.holds(inner));
    ASSERT_EQ(made->numPoints(), 2);
    EXPECT_EQ(made->getPoint(0), first);
    EXPECT_EQ(made->getPoint(1), last);
    tool->end(false, false, false);

    // Idle, the context takes another curve; the transient one it built
    // is gone by then, a curve no constrained curve makes is refused.
    EXPECT_FALSE(tool->setResultCurve(bare.get()));
    ASSERT_TRUE(tool->setResultCurve(op->getResultCurve()));
    EXPECT_EQ(tool->getCurveOperator(), op);
    EXPECT_EQ(tool->getNumPoints(), 4);
    // The group is taken over with the curve, as when a context is created on one.
    EXPECT_EQ(tool->getOwnerGroup(), d.group.get());
    kr::Reference<ConstrainedCurveOperator> noResult = ConstrainedCurveOperator::create(d.group.get(), 6);
    EXPECT_FALSE(tool->setCurveOperator(noResult.get()));
    tool->setVisible(false);
    EXPECT_FALSE(op->getResultCurve()->isVisible());
    // Point 2 is an inner point, so hiding must reach the whole curve and not just its ends.
    EXPECT_FALSE(op->getPoint(2)->isVisible());
}
