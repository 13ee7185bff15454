// The plane-on-curve operator: the parameter of the plane on the curve,
// what setting it records, and finding a work plane's operator.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/PlaneOnCurveOperator.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Line.h"

using namespace epCommonModel;
using namespace cmtest;

namespace {

// The line from (0, 0, 0) to (4, 0, 0) on [0, 1].
krNUX::nuxCompactSpline fourUnitLine()
{
    // The curve is the point (4t, 0, 0) at parameter t, so a parameter is a quarter of the x
    // coordinate.
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = 0;
    s.knot(0) = 0;
    s.knot(1) = 1;
    s.knot(2) = 1;
    s.CV(0)[0] = s.CV(0)[1] = s.CV(0)[2] = 0;
    s.CV(1)[0] = 4;
    s.CV(1)[1] = s.CV(1)[2] = 0;
    s.modified();
    return s;
}

}  // namespace

TEST(PlaneOnCurveOperator, SitsAtTheNearestParameterAndTheLastOperatorIsFound)
{
    PlaneOnCurveOperator::registerType(cmAddIn());
    CMDoc d;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(fourUnitLine(), d.group.get(), 2);
    kr::Reference<WorkPlane> plane =
        WorkPlane::create(krLinear::Point(1, 2, 0), krLinear::Normal(1, 0, 0), d.group.get(), 2);
    // Before any operator uses the plane the lookup gives null.
    EXPECT_EQ(PlaneOnCurveOperator::findPlanesOp(plane.get()), nullptr);
    kr::Reference<PlaneOnCurveOperator> first = PlaneOnCurveOperator::create(curve.get(), plane.get(), 2);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->getCurve(), curve.get());
    EXPECT_EQ(first->getPlane(), plane.get());
    // The plane's origin (1, 2, 0) is nearest to the line at (1, 0, 0), and 4t = 1 gives t = 0.25.
    // The origin lies off the curve on purpose, so the parameter has to come from a projection.
    EXPECT_NEAR(first->getParam(), 0.25, 1e-9);
    EXPECT_TRUE(first->evaluate(nullptr));
    EXPECT_EQ(PlaneOnCurveOperator::findPlanesOp(plane.get()), first.get());

    kr::Reference<PlaneOnCurveOperator> second = PlaneOnCurveOperator::create(curve.get(), plane.get(), 2);
    // Both operators now refer to the same plane, and the lookup returns the one created last.
    EXPECT_EQ(PlaneOnCurveOperator::findPlanesOp(plane.get()), second.get());

    epKernel::Transaction* t = d.start();
    // Setting the present value must come before the real change, because both checks look at the
    // same transaction and a record made by the second call would hide one made by the first.
    second->setParam(second->getParam());
    EXPECT_FALSE(recorded(t, second.get()));
    second->setParam(0.75);
    EXPECT_TRUE(recorded(t, second.get()));
    d.end(t);
    ASSERT_TRUE(d.undo());
    // Undo brings back the parameter found at creation, not merely some earlier value set by hand.
    EXPECT_NEAR(second->getParam(), 0.25, 1e-9);
}
