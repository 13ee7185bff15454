// Curve records and reactors: when a constrained curve recomputes during a
// solve, and what its reactors write.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AddIns/CommonModel/KzrBridge/KzrCurveData.h"
#include "KzrBridgeFixture.h"

using namespace epCommonModel;
using namespace epKzr;
using kzrtest::BridgeDoc;
using krLinear::Point;

namespace {

// A constrained curve's record with one reactor per point, driven by hand.
struct ReactorRig {
    BridgeDoc& d;
    ConstrainedCurveOperator* op;
    KZRConstrainedCurveData* data = nullptr;
    // The rig owns the reactors and hands the record raw pointers, so the rig has to stay alive as
    // long as the record may use them.
    std::vector<std::unique_ptr<ConstrainedCurveReactor>> reactors;

    // The curve body is made first, then the record is looked up by the same system and result
    // curve. Failures are reported with EXPECT because gtest's fatal asserts cannot be used in a
    // constructor.
    ReactorRig(BridgeDoc& doc, const std::vector<Point>& points) : d(doc), op(doc.curve(points))
    {
        KZRRigidBody* curveBody = nullptr;
        EXPECT_TRUE(makeCurveBody(d.system.get(), op->getResultCurve(), d.context.get(), curveBody));
        data = constrainedCurveDataOf(d.system.get(), op->getResultCurve());
        for (int i = 0; i < op->numPoints(); ++i) {
            KZRRigidBody* body = nullptr;
            Point at;
            EXPECT_TRUE(makePointBody(d.system.get(), op->getPoint(i), body, at));
            auto r = std::make_unique<ConstrainedCurveReactor>(data);
            r->set(op->getPointIndex(op->getPoint(i)), ConstrainedCurveReactor::ePoint);
            r->setBody(body);
            data->registerReactor(r.get());
            reactors.push_back(std::move(r));
        }
        // Nothing left dirty: only what the reactors report counts.
        d.group->evaluate(d.context.get());
        op->setGraphChanged(false);
    }
    // Starts another solve by hand. The reactors are reset along with the system because the
    // record waits for a report from each of them before it counts the curve as computed.
    void newSolve()
    {
        d.system->reset(false);
        for (auto& r : reactors)
            r->reset();
    }
};

}  // namespace

TEST(KzrCurveData, ACurveWithThreeReactorsComputesOnTheThirdNotificationOncePerSolve)
{
    BridgeDoc d;
    ReactorRig rig(d, {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
    ASSERT_NE(rig.data, nullptr);
    // Only the third body moves, yet all three report a change: the computation waits for the last
    // report and does not start at the first.
    moveBodyToPoint(rig.reactors[2]->getBody(), Point(2, 1, 0));
    rig.reactors[0]->notify(kzrBodyChanged);
    rig.reactors[1]->notify(kzrBodyChanged);
    EXPECT_FALSE(rig.data->computed());
    EXPECT_EQ(rig.data->computeCount(), 0);
    rig.reactors[2]->notify(kzrBodyChanged);
    EXPECT_TRUE(rig.data->computed());
    EXPECT_EQ(rig.data->computeCount(), 1);
    EXPECT_NEAR(krLinear::distance(rig.op->getPoint(2)->evalPoint(), Point(2, 1, 0)), 0.0, 1e-12);
    double q[3];
    double lo = 0.0;
    double hi = 0.0;
    rig.op->getResultCurve()->getSpline().getDomain(lo, hi);
    rig.op->getResultCurve()->getSpline().eval(hi, q);
    EXPECT_NEAR(krLinear::distance(Point(q[0], q[1], q[2]), Point(2, 1, 0)), 0.0, 1e-9);
    // A further pass of the same solve does not compute again.
    rig.reactors[0]->notify(kzrBodyChanged);
    EXPECT_EQ(rig.data->computeCount(), 1);
}

TEST(KzrCurveData, NothingChangedKeepsTheShapeAndAPointWithinATenThousandthForcesNoRecomputation)
{
    BridgeDoc d;
    ReactorRig rig(d, {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
    rig.newSolve();
    // Three unchanged reports complete the solve without a computation, so computed() can be true
    // while computeCount() is still 0.
    for (auto& r : rig.reactors)
        r->notify(kzrBodyUnchanged);
    EXPECT_TRUE(rig.data->computed());
    EXPECT_EQ(rig.data->computeCount(), 0);

    // Already written back: a body 0.00005 off its point is not a move ...
    KZRRigidBody* body = rig.reactors[2]->getBody();
    // This is half the limit of 0.0001, so the point is not written at all and can be compared
    // exactly with (2, 0, 0) below.
    moveBodyToPoint(body, Point(2, 0.00005, 0));
    rig.reactors[2]->notify(kzrBodyChanged);
    EXPECT_TRUE(rig.data->computed());
    EXPECT_EQ(rig.data->computeCount(), 0);
    EXPECT_EQ(rig.op->getPoint(2)->evalPoint(), Point(2, 0, 0));
    // ... 0.001 off is, and the curve recomputes through the new place.
    moveBodyToPoint(body, Point(2, 0.001, 0));
    // No new solve is started in between: one report of a real move is enough here, and the other
    // two reactors are not awaited again.
    rig.reactors[2]->notify(kzrBodyChanged);
    EXPECT_EQ(rig.data->computeCount(), 1);
    EXPECT_NEAR(krLinear::distance(rig.op->getPoint(2)->evalPoint(), Point(2, 0.001, 0)), 0.0, 1e-12);
}

TEST(KzrCurveData, TheExternalCurveClampsItsParameterAndFollowsTheCurrentSpline)
{
    BridgeDoc d;
    ConstrainedCurveOperator* op = d.curve({Point(0, 0, 0), Point(4, 0, 0)});
    NURBSExtCurve ext(op->getResultCurve());
    double lo = 0.0;
    double hi = 0.0;
    ext.getDomain(lo, hi);
    ASSERT_LT(lo, hi);
    // hi + 5 is cut back to hi itself, so the parameter can be compared exactly, and the point is
    // the curve's end at (4, 0, 0).
    ext.setCurrentParameter(hi + 5.0);
    ext.update(true);
    EXPECT_EQ(ext.currentParameter(), hi);
    EXPECT_NEAR(ext.currentPoint().distanceTo(KZRMPoint3d(4, 0, 0)), 0.0, 1e-9);
    ext.setCurrentParameter(lo - 1.0);
    ext.update(true);
    EXPECT_EQ(ext.currentParameter(), lo);

    // The curve runs straight from (0, 0, 0) to (4, 0, 0), so the point on it nearest to (1, 3, 0)
    // is (1, 0, 0).
    ext.setCurrentPoint(KZRMPoint3d(1, 3, 0));
    ext.project();
    EXPECT_NEAR(ext.currentPoint().distanceTo(KZRMPoint3d(1, 0, 0)), 0.0, 1e-6);
    // A moved end point is seen by the next evaluation.
    op->getPoint(1)->setPoint(Point(0, 4, 0));
    op->clearCache();
    // The operator's own spline is first shown to have moved; then the same ext, neither rebuilt
    // nor updated, must report the new end.
    ASSERT_TRUE(op->evaluate(nullptr));
    double q[3];
    op->getResultCurve()->getSpline().eval(hi, q);
    ASSERT_NEAR(krLinear::distance(Point(q[0], q[1], q[2]), Point(0, 4, 0)), 0.0, 1e-9);
    ext.getDomain(lo, hi);
    EXPECT_NEAR(ext.evalPointAt(hi).distanceTo(KZRMPoint3d(0, 4, 0)), 0.0, 1e-9);
}
