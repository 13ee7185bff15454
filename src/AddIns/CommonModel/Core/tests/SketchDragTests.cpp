// Dragging model points and constrained curves by translation: set-up and
// its messages, free, line, spline and plane moves, abort, and picking
// points under the pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/SketchDrag.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/SketchInterfaces.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Vector;

namespace {

// A document with the constraint types registered before any curve or point is made. Each DragDoc
// has its own group, which matters where a point of a second document is offered to a drag.
struct DragDoc : cmtest::CMDoc {
    DragDoc() { cmtest::registerConstraints(true); }
    Point3d* point(const Point& p) { return Point3d::create(p, group.get(), 6).get(); }
};

// A view along -z: the screen point (x, y) is the ray through (x, y, 10).
class TopView : public TolvaneCM::IViewProjector {
public:
    // The ray starts at z = 10, so test points should stay below that height to lie in front of
    // the eye.
    void screenToModel(const krLinear::Point2& s, krLinear::Line& ray) const override
    {
        ray = krLinear::Line(Point(s[0], s[1], 10), Vector(0, 0, -1));
    }
    // Height is dropped, so points above one another land on the same screen spot and only their
    // depth tells them apart.
    bool modelToScreen(const Point& p, krLinear::Point2& s) const override
    {
        s = krLinear::Point2(p[0], p[1]);
        return true;
    }
    bool modelToScreenPnts(const kr::vector<Point>& ps, kr::vector<krLinear::Point2>& ss) const override
    {
        // The output is emptied first so that entry i of the result belongs to entry i of the
        // input.
        ss.clear();
        for (const Point& p : ps)
            ss.append(krLinear::Point2(p[0], p[1]));
        return true;
    }
    krLinear::Normal lookAtDirection() override { return krLinear::Normal(0, 0, -1); }
    // Smaller means nearer the eye: a point at z = 3 has depth 7, one at z = 0 has depth 10.
    double screenDepthAtPoint(const Point& p) const override { return 10 - p[2]; }
};

// Degree 1 through the points on [0, 1].
krNUX::nuxCompactSpline polyline(const std::vector<Point>& cvs)
{
    // Needs at least two points, since the span count divides the knot values below. Three points
    // give two spans.
    const int spans = static_cast<int>(cvs.size()) - 1;
    krNUX::nuxCompactSpline s(spans, 1, 0, 3, false);
    // The knot index runs from -1 to spans + 1, with each end value stored twice. Three points
    // give 0, 0, 0.5, 1, 1.
    s.knot(-1) = 0;
    for (int k = 0; k <= spans; ++k)
        s.knot(k) = double(k) / spans;
    s.knot(spans + 1) = 1;
    for (int j = 0; j <= spans; ++j)
        for (int c = 0; c < 3; ++c)
            s.CV(j)[c] = cvs[j][c];
    // Knots and control points are written in place, so the spline is told of the change once both
    // are complete.
    s.modified();
    return s;
}

}  // namespace

TEST(SketchDrag, PickingAConstrainedCurvesPointPrintsItsEnds)
{
    DragDoc d;
    ConstrainedCurveOperator* op = cmtest::evaluatedCurve(d.group.get(), {Point(0, 0, 0), Point(2, 1, 0), Point(4, 0, 0)}, false);
    // The text is compared exactly, so the spelling, the six decimals and the id cut to 32 bits
    // must all match what the drag prints.
    const std::string ends = "NurbsCurve " + std::to_string(static_cast<uint32_t>(op->getResultCurve()->getId())) +
                             " end poitns are: [0.000000 0.000000 0.000000] [4.000000 0.000000 0.000000]\n";
    struct Case {
        Point3d* point;
        std::string said;
    };
    // A point of the curve prints the line with the ends, and an end point adds a second line
    // saying which end it is. A point on no curve prints nothing.
    const Case cases[] = {
        {op->getPoint(2), ends + "ent for drag is last point\n"},
        {op->getPoint(0), ends + "ent for drag is first point\n"},
        {op->getPoint(1), ends},
        {d.point(Point(7, 7, 0)), ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new drag and ends it with accept. Only the call that sets the point
        // runs under capture, so no other output can mix in.
        kr::Reference<epSketchDrag> drag = epSketchDrag::create();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(drag->setEntOfIntrest(c.point), epSketchDrag::eDragOK);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.said);
        EXPECT_EQ(drag->accept(), epSketchDrag::eDragOK);
    }
    kr::Reference<epSketchDrag> drag = epSketchDrag::create();
    EXPECT_EQ(drag->setEntOfIntrest(nullptr), epSketchDrag::eDragBadEntity);
    // A curve is refused just like null. Neither call starts the drag, which is why the move and
    // the abort that follow report that it is not active.
    EXPECT_EQ(drag->setEntOfIntrest(op->getResultCurve()), epSketchDrag::eDragBadEntity);
    EXPECT_EQ(drag->newPosition(Point(1, 1, 0)), epSketchDrag::eDragNotActive);
    EXPECT_EQ(drag->abort(), epSketchDrag::eDragNotActive);
}

TEST(SketchDrag, MovesTranslateByTheStepAndANullStepChangesNothing)
{
    DragDoc d;
    Point3d* p = d.point(Point(1, 1, 0));
    kr::Reference<epSketchDrag> drag = epSketchDrag::create();
    // The start is given explicitly here, before the point is added. The first move is measured
    // from it.
    ASSERT_EQ(drag->initialPosition(Point(1, 1, 0)), epSketchDrag::eDragOK);
    ASSERT_EQ(drag->addEntityOfIntrest(p), epSketchDrag::eDragOK);
    EXPECT_EQ(drag->newPosition(Point(1, 1, 0)), epSketchDrag::eDragOK);
    EXPECT_EQ(p->evalPoint(), Point(1, 1, 0));
    // The step from (1, 1, 0) to (2, 3, 0) is (1, 2, 0), and the point moves by just that.
    EXPECT_EQ(drag->newPosition(Point(2, 3, 0)), epSketchDrag::eDragOK);
    EXPECT_EQ(p->evalPoint(), Point(2, 3, 0));
    // A point of another group is refused and the drag goes on.
    DragDoc other;
    EXPECT_EQ(drag->addEntityOfIntrest(other.point(Point(0, 0, 0))), epSketchDrag::eDragBadEntity);
    EXPECT_EQ(drag->newPosition(Point(3, 3, 0)), epSketchDrag::eDragOK);
    EXPECT_EQ(p->evalPoint(), Point(3, 3, 0));
    EXPECT_EQ(drag->accept(), epSketchDrag::eDragOK);
    EXPECT_EQ(drag->newPosition(Point(4, 4, 0)), epSketchDrag::eDragNotActive);
}

TEST(SketchDrag, CollinearControlPointsDragOnTheWholeLineAndASplineRunsOnAlongItsEndTangent)
{
    DragDoc d;
    Point3d* p = d.point(Point(1, 0, 0));
    kr::Reference<epSketchDrag> drag = epSketchDrag::create();
    ASSERT_EQ(drag->setEntOfIntrest(p), epSketchDrag::eDragOK);
    ASSERT_EQ(drag->dragAlongSpline(polyline({Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0)})), epSketchDrag::eDragOK);
    EXPECT_EQ(drag->getMode(), epSketchDrag::eDragOnLine);
    // The target drops straight onto the x axis at (5, 0, 0). That lies beyond the last control
    // point at x = 2, so the line is not cut off at the ends of the polyline.
    EXPECT_EQ(drag->newPosition(Point(5, 2, 0)), epSketchDrag::eDragOK);
    EXPECT_NEAR((p->evalPoint() - Point(5, 0, 0)).length(), 0.0, 1e-12);
    ASSERT_EQ(drag->accept(), epSketchDrag::eDragOK);

    Point3d* q = d.point(Point(1, 0, 0));
    drag = epSketchDrag::create();
    ASSERT_EQ(drag->setEntOfIntrest(q), epSketchDrag::eDragOK);
    // An L: along x, then up y.
    ASSERT_EQ(drag->dragAlongSpline(polyline({Point(0, 0, 0), Point(2, 0, 0), Point(2, 2, 0)})), epSketchDrag::eDragOK);
    EXPECT_EQ(drag->getMode(), epSketchDrag::eDragOnSpline);
    // The target is 0.3 from the first leg and 0.5 from the upright one, so the nearest place is
    // (1.5, 0, 0) on the first leg.
    EXPECT_EQ(drag->newPosition(Point(1.5, 0.3, 0)), epSketchDrag::eDragOK);
    EXPECT_NEAR((q->evalPoint() - Point(1.5, 0, 0)).length(), 0.0, 1e-9);
    // Past the end (2, 2) the point runs on up the last leg's line.
    EXPECT_EQ(drag->newPosition(Point(2.1, 4, 0)), epSketchDrag::eDragOK);
    // The end tangent points up y, so the run-on is the line x = 2 and the target (2.1, 4, 0)
    // falls on (2, 4, 0).
    EXPECT_NEAR((q->evalPoint() - Point(2, 4, 0)).length(), 0.0, 1e-6);
    // A spline the drag does not start on is refused, and the mode is free.
    EXPECT_EQ(drag->dragAlongSpline(polyline({Point(0, 5, 0), Point(1, 5, 0)})), epSketchDrag::eDragNotActive);
    // The point is at (2, 4, 0), off the line y = 5. The refusal also drops the earlier spline
    // mode instead of keeping it.
    EXPECT_EQ(drag->getMode(), epSketchDrag::eDragFree);
}

TEST(SketchDrag, APlaneHoldsTheMoveAndAbortBringsThePointBack)
{
    DragDoc d;
    Point3d* p = d.point(Point(1, 1, 0));
    kr::Reference<epSketchDrag> drag = epSketchDrag::create();
    ASSERT_EQ(drag->setEntOfIntrest(p), epSketchDrag::eDragOK);
    const krLinear::ParamPlane ground(Point(0, 0, 0), krLinear::Normal(0, 0, 1), Vector(1, 0, 0), Vector(0, 1, 0),
                                      false);
    ASSERT_EQ(drag->dragAlongPlane(ground), epSketchDrag::eDragOK);
    // The plane takes away the height: (3, 2, 5) becomes (3, 2, 0).
    EXPECT_EQ(drag->newPosition(Point(3, 2, 5)), epSketchDrag::eDragOK);
    EXPECT_EQ(p->evalPoint(), Point(3, 2, 0));
    EXPECT_EQ(drag->abort(), epSketchDrag::eDragOK);
    // The way back is checked to 0.001 only, not for exact equality as the moves are.
    EXPECT_LT((p->evalPoint() - Point(1, 1, 0)).length(), 0.001);
    EXPECT_EQ(drag->abort(), epSketchDrag::eDragNotActive);

    kr::Reference<epSketchDrag> above = epSketchDrag::create();
    // This point starts one unit above the plane. As with a spline, the drag must start on the
    // plane to be held by it.
    ASSERT_EQ(above->setEntOfIntrest(d.point(Point(0, 0, 1))), epSketchDrag::eDragOK);
    EXPECT_EQ(above->dragAlongPlane(ground), epSketchDrag::eDragNotActive);
}

TEST(SketchDrag, AbortWithoutADraggedPointIsRefused)
{
    DragDoc d;
    ConstrainedCurveOperator* op = cmtest::evaluatedCurve(d.group.get(), {Point(0, 0, 0), Point(2, 1, 0), Point(4, 0, 0)}, false);
    kr::Reference<epSketchDrag> drag = epSketchDrag::create();
    // The whole curve operator is dragged through the list call, so no single point is named as
    // the dragged one.
    kr::vector<epKernel::Entity*> list;
    list.append(op);
    ASSERT_EQ(drag->setEntitiesOfIntrest(list), epSketchDrag::eDragOK);
    // No start was given. The first point goes from (0, 0, 0) to (1, 1, 0) and the last from (4,
    // 0, 0) to (5, 1, 0), so the step is (1, 1, 0).
    EXPECT_EQ(drag->newPosition(Point(1, 1, 0)), epSketchDrag::eDragOK);
    EXPECT_EQ(op->getPoint(0)->evalPoint(), Point(1, 1, 0));
    EXPECT_EQ(op->getPoint(2)->evalPoint(), Point(5, 1, 0));
    // The refused abort leaves the drag active, as the accept after it still succeeds.
    EXPECT_EQ(drag->abort(), epSketchDrag::eDragNotActive);
    EXPECT_EQ(drag->accept(), epSketchDrag::eDragOK);
}

TEST(SketchDrag, GetNearListsPointsUnderThePointerNearestTheEyeFirst)
{
    DragDoc d;
    Point3d* low = d.point(Point(1, 1, 0));
    // It is 0.05 off the pointer, inside the radius of 0.1, while low is exactly under it. Listing
    // high first shows that depth decides the order, not screen distance.
    Point3d* high = d.point(Point(1.05, 1, 3));
    d.point(Point(4, 4, 0));
    TopView view;
    kr::vector<const epKernel::Entity*> out;
    EXPECT_EQ(epSketchDrag::getNear(d.group.get(), view, krLinear::Point2(1, 1), 0.1, out), epSketchDrag::eDragOK);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], high);
    EXPECT_EQ(out[1], low);
    // With a radius of zero even the point exactly under the pointer is not listed, and the two
    // entries of the earlier call are cleared from out.
    epSketchDrag::getNear(d.group.get(), view, krLinear::Point2(1, 1), 0.0, out);
    EXPECT_TRUE(out.empty());
}

TEST(SketchDrag, TheCurveFollowsADraggedPointWhenTheGroupEvaluates)
{
    DragDoc d;
    ConstrainedCurveOperator* op =
        cmtest::evaluatedCurve(d.group.get(), {Point(0, 0, 0), Point(2, 1, 0), Point(4, 0, 0)}, false);
    d.group->evaluate(nullptr);
    Point3d* middle = op->getPoint(1);
    kr::Reference<epSketchDrag> drag = epSketchDrag::create();
    ::testing::internal::CaptureStdout();
    // Setting a point of a curve prints the curve's ends. The text is captured and dropped here,
    // as another test checks it.
    ASSERT_EQ(drag->setEntOfIntrest(middle), epSketchDrag::eDragOK);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(drag->newPosition(Point(2, 3, 0)), epSketchDrag::eDragOK);
    // The move changes the point, and the curve is brought up to date by evaluating the group with
    // the drag's own context. A result of zero or more counts as success.
    EXPECT_GE(d.group->evaluate(drag->getContext()), 0);
    NurbsCurve* c = op->getResultCurve();
    Point on;
    // Projecting the target gives a parameter, and evaluating there gives the curve's own point.
    // If that lies within 1e-6 of the target, the curve passes through the dragged point.
    ASSERT_TRUE(c->evalPoint(c->project(Point(2, 3, 0)), on));
    EXPECT_LT((on - Point(2, 3, 0)).length(), 1e-6);
    EXPECT_EQ(drag->accept(), epSketchDrag::eDragOK);
}
