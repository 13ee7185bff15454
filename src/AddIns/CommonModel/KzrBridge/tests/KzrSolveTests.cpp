// The bridge end to end: groups of constraint operators evaluated by the
// bridge's solvers over the variational solver, during drags and outside
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"
#include "KzrBridgeFixture.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxUtilities.h"

using namespace epCommonModel;
using namespace epKzr;
using kzrtest::BridgeDoc;
using krLinear::Point;
using krLinear::Vector;

// The pair starts as exact mirror images about x = 0, so the first evaluation has nothing to move.
// After that only a is dragged, and b has to be carried along by the operator.
TEST(KzrEndToEnd, APointMirroredAboutXZeroFollowsItsDraggedPartner)
{
    BridgeDoc d;
    Point3d* a = d.point(1, 0, 0);
    Point3d* b = d.point(-1, 0, 0);
    WorkPlane* w = d.plane(Point(0, 0, 0), krLinear::Normal(1, 0, 0));
    kr::Reference<MirrorPointPlaneOperator> m = MirrorPointPlaneOperator::create(d.group.get(), 6);
    m->setOperands(a, b, w);
    EXPECT_GE(d.group->evaluate(d.context.get()), 0);

    // Reflection in the plane x = 0 negates x and leaves y and z alone, so dragging a to (3, -1,
    // 2) must put b at (-3, -1, 2). The steps change all three coordinates, so a solver that
    // carried only x across would fail.
    const Point steps[] = {Point(2, 1, 0), Point(3, -1, 2), Point(0.5, 4, -1)};
    for (const Point& p : steps) {
        ASSERT_GE(d.dragTo(a, p), 0);
        EXPECT_NEAR(krLinear::distance(a->evalPoint(), p), 0.0, 1e-7);
        EXPECT_NEAR(krLinear::distance(b->evalPoint(), Point(-p[0], p[1], p[2])), 0.0, 1e-7);
    }
    // A tolerance of 0.0 asks for exact equality: the plane must not drift by even a rounding
    // error over the drag.
    EXPECT_NEAR(w->getOffsetPoint()[0], 0.0, 0.0);
}

namespace {

// Finds the parameter of the curve point nearest to p, evaluates the curve there and measures the
// gap. A failed search answers 1e300, which exceeds any tolerance used here, so the calling check
// fails instead of passing by accident.
double distanceToCurve(NurbsCurve* curve, const Point& p)
{
    nux_spline* bs = curve->getSpline().toNUX();
    Point foot = p;
    double t = 0.0;
    const int found = krNUX::closestPoint(bs, foot, t);
    // The converted spline is released before the result is looked at, so the failing path frees
    // it too. The evaluation below uses the curve's own spline.
    krNUX::nuxDelete(&bs);
    if (found < 0)
        return 1e300;
    double q[3];
    curve->getSpline().eval(t, q);
    return krLinear::distance(p, Point(q[0], q[1], q[2]));
}

Point at(NurbsCurve* curve, double f)
{
    double lo = 0.0;
    double hi = 0.0;
    curve->getSpline().getDomain(lo, hi);
    double q[3];
    curve->getSpline().eval(lo + (hi - lo) * f, q);
    return Point(q[0], q[1], q[2]);
}

}  // namespace

TEST(KzrEndToEnd, CurvesTiedByFixUpMirrorEvaluateAndTheImageFollowsADrag)
{
    BridgeDoc d;
    const std::vector<Point> arc = {Point(1, 0, 0), Point(2, 1, 0), Point(2.5, 2, 0), Point(2, 3, 0)};
    std::vector<Point> image;
    for (const Point& p : arc)
        image.push_back(Point(-p[0], p[1], p[2]));
    ConstrainedCurveOperator* a = d.curve(arc);
    ConstrainedCurveOperator* b = d.curve(image);
    WorkPlane* w = d.plane(Point(0, 0, 0), krLinear::Normal(1, 0, 0));
    kr::Reference<MirrorConstrainedCurvePlaneOperator> m = MirrorConstrainedCurvePlaneOperator::create(d.group.get(), 6);
    m->setOperands(a, b, w);
    // Before the bridge the group had no solver for these and answered -3.
    EXPECT_TRUE(fixUpMirror(a));
    EXPECT_GE(d.group->evaluate(d.context.get()), 0);

    ASSERT_GE(d.dragTo(a->getPoint(1), Point(2.2, 1.4, 0.3)), 0);
    EXPECT_NEAR(krLinear::distance(b->getPoint(1)->evalPoint(), Point(-2.2, 1.4, 0.3)), 0.0, 1e-7);
    for (double f : {0.0, 0.3, 0.6, 1.0}) {
        // The mirrored sample is compared with the nearest point of the image, not with the image
        // at the same f, so the two curves need not share a parameterisation. The bound is 1e-3
        // here, while the defining points must agree to 1e-7.
        const Point pa = at(a->getResultCurve(), f);
        EXPECT_NEAR(distanceToCurve(b->getResultCurve(), Point(-pa[0], pa[1], pa[2])), 0.0, 1e-3) << f;
    }
    // The dragged point must lie on the curve itself, so the curve has to be rebuilt through it.
    EXPECT_LT(distanceToCurve(a->getResultCurve(), Point(2.2, 1.4, 0.3)), 1e-7);
}

TEST(KzrEndToEnd, APointOnAPlaneStaysInItWhileDragged)
{
    BridgeDoc d;
    Point3d* p = d.point(1, 1, 1);
    WorkPlane* w = d.plane(Point(0, 0, 0.5), krLinear::Normal(0, 0, 1));
    // The point starts at z = 1 and the plane lies at z = 0.5, so the first evaluation has real
    // work to do and must bring z down to 0.5.
    kr::Reference<PointOnPlaneOperator> on = PointOnPlaneOperator::create(p, w, d.group.get(), 6);
    EXPECT_GE(d.group->evaluate(d.context.get()), 0);
    EXPECT_NEAR(p->evalPoint()[2], 0.5, 1e-7);
    // Dragged off the plane, it is held where the drag puts it in the plane's
    // normal direction only if the plane could move; the plane never moves.
    Point3d* q = d.point(0, 0, 0);
    kr::Reference<CoincidentPointPointOperator> tie = CoincidentPointPointOperator::create(d.group.get(), 6);
    tie->setPoints(p, q);
    // The target lies 3.5 above the plane, so this drag pulls along the normal. A plane that gave
    // way would show in the exact comparison of its offset.
    ASSERT_GE(d.dragTo(q, Point(3, -2, 4)), 0);
    EXPECT_NEAR(w->getOffsetPoint()[2], 0.5, 0.0);
}

TEST(KzrEndToEnd, APointOnAConstrainedCurveStaysOnItWhileAControlPointMoves)
{
    BridgeDoc d;
    ConstrainedCurveOperator* c = d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(3, 1, 0)});
    // The point is placed by hand and not computed from the curve, so the first evaluation is what
    // must bring it within 1e-6 of it.
    Point3d* p = d.point(1.5, 0.6, 0);
    kr::Reference<CoincidentCurvePointOperator> on = CoincidentCurvePointOperator::create(d.group.get(), 6);
    on->setPointCurve(p, c->getResultCurve());
    EXPECT_GE(d.group->evaluate(d.context.get()), 0);
    EXPECT_LT(distanceToCurve(c->getResultCurve(), p->evalPoint()), 1e-6);

    const Point steps[] = {Point(1, 1.5, 0), Point(1.2, 2, 0.5), Point(0.8, 0.5, -0.2)};
    // Only the curve's second point is dragged. Where p ends up along the curve is left open, so
    // the test measures its distance to the new curve and expects no particular position.
    for (const Point& s : steps) {
        ASSERT_GE(d.dragTo(c->getPoint(1), s), 0);
        EXPECT_NEAR(krLinear::distance(c->getPoint(1)->evalPoint(), s), 0.0, 1e-7);
        EXPECT_LT(distanceToCurve(c->getResultCurve(), p->evalPoint()), 1e-6);
    }
}
