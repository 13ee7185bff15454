// Shape control: which points a solver may move freely, cached per
// evaluation and shared by symmetric siblings.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/ShapeControlManager.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

// A document with a plane at z = 0 and one sibling cache, which every manager built in a test
// shares. The helpers hand out raw pointers and keep no reference of their own, so they rely on
// the group to hold what they create.
struct ShapeDoc : kctest::KDoc {
    WorkPlane* plane = nullptr;
    SymmetricSiblingCache siblings;
    // The base class is built first, so the group already exists when the cache takes it.
    ShapeDoc() : siblings(group.get())
    {
        // The static makes the registration run once per process, at the first ShapeDoc, and
        // before the constructor creates its plane.
        static const bool registered = (registerConstraintTypes(cmtest::cmAddIn()), true);
        (void)registered;
        plane = WorkPlane::create(Point(0, 0, 0), krLinear::Normal(0, 0, 1), group.get(), 6).get();
    }
    Point3d* point(double x, double z = 0) { return Point3d::create(Point(x, 0, z), group.get(), 6).get(); }
    void weld(Point3d* a, Point3d* b) { CoincidentPointPointOperator::create(group.get(), 6)->setPoints(a, b); }
    Point3d* pinOfNewKCurve(double y)
    {
        kr::vector<krLinear::Point2> pts;
        // Eleven points in a row from x = 0 to x = 10. Callers pass a different y to keep two
        // curves apart.
        for (int i = 0; i < 11; ++i)
            pts.append(krLinear::Point2(i, y));
        KCurveOperator* op = KCurveOperator::create(pts, group.get(), 6).get();
        return kctest::pinsOf(*op).begin()->second;
    }
    ShapeControlManager manager(epKernel::EvaluationContext* ctx = nullptr)
    {
        return ShapeControlManager(group.get(), ctx, &siblings, ShapeControlManager::eCurveCheck);
    }
};

}  // namespace

TEST(ShapeControlManager, FreeMirroredAndPlaneBoundPointsControlTheShapeProducedOnesDoNot)
{
    ShapeDoc d;
    Point3d* free = d.point(0);
    Point3d* above = d.point(1, 1);
    Point3d* below = d.point(1, -1);
    // The pair starts at (1, 0, 1) and (1, 0, -1), already mirror images in the plane z = 0.
    MirrorPointPlaneOperator::create(d.group.get(), 6)->setOperands(above, below, d.plane);
    Point3d* onPlane = d.point(2);
    PointOnPlaneOperator::create(onPlane, d.plane, d.group.get(), 6);
    Point3d* pin = d.pinOfNewKCurve(5);
    ShapeControlManager m(d.group.get(), nullptr, &d.siblings, ShapeControlManager::eCurveCheck);
    EXPECT_TRUE(m.isShapeControl(free));
    EXPECT_TRUE(m.isShapeControl(above));
    EXPECT_TRUE(m.isShapeControl(below));
    EXPECT_TRUE(m.isShapeControl(onPlane));
    EXPECT_FALSE(m.isShapeControl(pin));
    // Welded to a produced point, a free point is held too.
    Point3d* welded = d.point(7);
    d.weld(welded, pin);
    // The manager has answered for pin and the weld changes the graph after that, so the cached
    // answers must go before the next question.
    m.reset();
    EXPECT_FALSE(m.isShapeControl(welded));
}

TEST(ShapeControlManager, ADraggedPointHoldsItsSiblingsAndTheAnswerIsCached)
{
    ShapeDoc d;
    Point3d* a = d.point(1, 1);
    Point3d* b = d.point(1, -1);
    MirrorPointPlaneOperator::create(d.group.get(), 6)->setOperands(a, b, d.plane);
    d.context->setDraggedEnt(a);
    ShapeControlManager m(d.group.get(), d.context.get(), &d.siblings, ShapeControlManager::eCurveCheck);
    // Only b is asked while a is dragged. This one question also settles the answer for a, which
    // the next check depends on.
    EXPECT_FALSE(m.isShapeControl(b));
    // The drag ends: a keeps the answer its family got.
    d.context->setDraggedEnt(nullptr);
    EXPECT_FALSE(m.isShapeControl(a));
    m.reset();
    EXPECT_TRUE(m.isShapeControl(a));
    // Without the drag both are free again.
    ShapeControlManager undragged(d.group.get(), nullptr, &d.siblings, ShapeControlManager::eCurveCheck);
    EXPECT_TRUE(undragged.isShapeControl(a));
    EXPECT_TRUE(undragged.isShapeControl(b));
}

TEST(ShapeControlManager, WeldedPointsEndAndTheContextClassificationWins)
{
    ShapeDoc d;
    Point3d* a = d.point(0);
    Point3d* b = d.point(1);
    Point3d* c = d.point(2);
    d.weld(a, b);
    d.weld(b, c);
    // The third weld closes the ring a-b-c-a. A walk over welded points that did not remember
    // where it had been would never end here.
    d.weld(c, a);
    ShapeControlManager m(d.group.get(), d.context.get(), &d.siblings, ShapeControlManager::eCurveCheck);
    EXPECT_TRUE(m.isShapeControl(a));
    EXPECT_TRUE(m.isShapeControl(c));

    // Two pins of two curves welded together: the bundle has two curve operators.
    Point3d* p = d.pinOfNewKCurve(5);
    Point3d* q = d.pinOfNewKCurve(9);
    d.weld(p, q);
    Point3d* free = d.point(8);
    CMEvaluationContext::PointClassMap classes;
    classes[p] = CMEvaluationContext::eFloatingControl;
    classes[free] = CMEvaluationContext::eNotControl;
    d.context->setPointClassification(classes);
    // The manager already holds answers given before the classification was set.
    m.reset();
    EXPECT_TRUE(m.isShapeControl(p));
    // q is not in the map, and its weld to p does not pass on the class of p, so q is still held
    // as a produced point.
    EXPECT_FALSE(m.isShapeControl(q));
    EXPECT_FALSE(m.isShapeControl(free));
    // Without the context the graph decides.
    ShapeControlManager plain(d.group.get(), nullptr, &d.siblings, ShapeControlManager::eCurveCheck);
    // Both answers are the reverse of those given with the classification: p is a produced pin and
    // free has nothing holding it.
    EXPECT_FALSE(plain.isShapeControl(p));
    EXPECT_TRUE(plain.isShapeControl(free));
}
