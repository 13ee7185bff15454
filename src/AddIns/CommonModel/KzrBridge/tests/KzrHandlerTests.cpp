// The operator handlers: what each operator adds to a bridge system, the
// errors they leave on the context, the mirrored directions' lengths and
// what a ground operator grounds.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/KzrBridge/KzrCurveData.h"
#include "AddIns/CommonModel/KzrBridge/KzrHandlers.h"
#include "KzrBridgeFixture.h"

using namespace epCommonModel;
using namespace epKzr;
using kzrtest::BridgeDoc;
using krLinear::Point;
using krLinear::Vector;

namespace {

// setPoints takes two points, so the third is appended under the coincident role. The local
// reference ends on return, and callers rely on the group to keep the operator alive.
CoincidentPointPointOperator* threeWay(BridgeDoc& d, Point3d* a, Point3d* b, Point3d* c)
{
    kr::Reference<CoincidentPointPointOperator> op = CoincidentPointPointOperator::create(d.group.get(), 6);
    op->setPoints(a, b);
    op->pushBackOutput(CoincidentPointPointOperator::s_roleCoincidentConstraint, c);
    return op.get();
}

}  // namespace

TEST(KzrHandlers, ThreeCoincidentPointsChainTwoCoincidencesUnlessJunctionsBreakOrAPointFloats)
{
    // The class settings must stay last and in this order: the code below tests for them with >=
    // eClass0 and gets the classification value by subtraction, so eClass2 becomes 2.
    enum Setting { ePlain, eBrokenJunction, eClass0, eClass1, eClass2 };
    const struct {
        Setting setting;
        int constraints;
    } cases[] = {{ePlain, 2}, {eBrokenJunction, 0}, {eClass0, 0}, {eClass1, 0}, {eClass2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.setting));
        // Each setting gets its own document, so the constraint and pair counts start from
        // nothing.
        BridgeDoc d;
        Point3d* a = d.point(0, 0, 0);
        Point3d* b = d.point(0, 0, 0);
        Point3d* e = d.point(0, 0, 0);
        CoincidentPointPointOperator* op = threeWay(d, a, b, e);
        if (c.setting == eBrokenJunction) {
            Junction j;
            // Only the third point is in the junction, yet the whole operator is skipped: the
            // expected count is 0, not the one coincidence left between a and b.
            j.points.insert(e);
            d.context->setSimJunctions({j});
            d.context->setBreakJunctions(true);
        }
        if (c.setting >= eClass0)
            d.context->getPointClassification()[b] =
                static_cast<CMEvaluationContext::EPointClassification>(c.setting - eClass0);
        CoincidentPointPointHandler h;
        // A skipped operator is still a success: the return value is true in every row, and only
        // the counts tell the cases apart.
        EXPECT_TRUE(h.setupConstraint(op, d.context.get(), d.system.get()));
        EXPECT_EQ(d.system->getKzr()->constraintCount(), c.constraints);
        // Three points in a chain need 3 - 1 = 2 coincidences but make three pairs; a skipped
        // operator leaves no pair behind.
        EXPECT_EQ(d.system->getPairCount(), c.constraints ? 3 : 0);
    }
}

TEST(KzrHandlers, AMirrorWithoutPlaneSetsErrorZeroAndOneWithoutItsSecondSiblingErrorOne)
{
    BridgeDoc d;
    Point3d* a = d.point(1, 0, 0);
    Point3d* b = d.point(-1, 0, 0);
    kr::Reference<MirrorPointPlaneOperator> planeless = MirrorPointPlaneOperator::create(d.group.get(), 6);
    planeless->pushBackOutput(SymmetricOperator::s_roleSymmetricSibling, a);
    planeless->pushBackOutput(SymmetricOperator::s_roleSymmetricSibling, b);
    MirrorPointPlaneHandler h;
    // An error is put on the context beforehand, so that the value read after the call is what the
    // handler left there.
    d.context->setError(epDC::DCEvaluationContext::eSolveError);
    EXPECT_FALSE(h.setupConstraint(planeless.get(), d.context.get(), d.system.get()));
    EXPECT_EQ(int(d.context->getError()), 0);

    kr::Reference<MirrorPointPlaneOperator> lone = MirrorPointPlaneOperator::create(d.group.get(), 6);
    // With a plane set and a single sibling, the handler gets past the plane check and fails on
    // the missing second point, which turns the 0 left by the first call into 1.
    lone->pushBackOutput(SymmetricOperator::s_roleSymmetricSibling, a);
    lone->setPlane(d.plane(Point(0, 0, 0), krLinear::Normal(1, 0, 0)));
    EXPECT_FALSE(h.setupConstraint(lone.get(), d.context.get(), d.system.get()));
    EXPECT_EQ(int(d.context->getError()), 1);
}

TEST(KzrHandlers, MirroredDirectionsTakeTheDraggedOnesLengthOrTheirMeanLength)
{
    // The directions start with lengths 2 and 4. A dragged one imposes its own length on both;
    // with neither dragged both get (2 + 4) / 2 = 3.
    const struct {
        int dragged;  // -1 neither
        double length0, length1;
    } cases[] = {{0, 2.0, 2.0}, {1, 4.0, 4.0}, {-1, 3.0, 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragged);
        BridgeDoc d;
        Direction3d* a = d.direction(2, 0, 0);
        Direction3d* b = d.direction(0, 4, 0);
        kr::Reference<MirrorDirectionPlaneOperator> m = MirrorDirectionPlaneOperator::create(d.group.get(), 6);
        // The two are not mirror images to begin with: the image of (2, 0, 0) in x = 0 points
        // along negative x, while b points along y. The adjustment may therefore change lengths
        // only, which the sign checks at the end confirm.
        m->setOperands(a, b, d.plane(Point(0, 0, 0), krLinear::Normal(1, 0, 0)));
        if (c.dragged >= 0)
            d.context->setDraggedEnt(c.dragged == 0 ? a : b);
        MirrorDirectionPlaneHandler h;
        EXPECT_TRUE(h.adjustByDragCtxt(m.get(), d.context.get()));
        EXPECT_NEAR(a->evalVector().length(), c.length0, 1e-12);
        EXPECT_NEAR(b->evalVector().length(), c.length1, 1e-12);
        // Directions keep their way.
        EXPECT_GT(a->evalVector()[0], 0.0);
        EXPECT_GT(b->evalVector()[1], 0.0);
    }
}

TEST(KzrHandlers, AllShapeControlPointsStillGiveTheCurveOneReactorOnItsFirstPoint)
{
    BridgeDoc d;
    ConstrainedCurveOperator* c = d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
    ConstrainedCurveHandler h;
    ASSERT_TRUE(h.setupConstraint(c, d.context.get(), d.system.get()));
    KZRConstrainedCurveData* data = constrainedCurveDataOf(d.system.get(), c->getResultCurve());
    ASSERT_NE(data, nullptr);
    // The curve's own body is held fast; its shape changes through the points' bodies and their
    // reactors.
    EXPECT_TRUE(d.system->isGrounded(d.system->getBody(c->getResultCurve())));
    // Points that control no shape each get a body and a reactor.
    int withBody = 0;
    // The count is only bounded from below, while the body of the first point is required by
    // itself.
    for (int i = 0; i < c->numPoints(); ++i)
        withBody += d.system->getBody(c->getPoint(i)) ? 1 : 0;
    EXPECT_GE(withBody, 1);
    EXPECT_NE(d.system->getBody(c->getPoint(0)), nullptr);
}

TEST(KzrHandlers, WriteBackSkipsAPointAlreadyMovedBackAndWritesTheRest)
{
    BridgeDoc d;
    ConstrainedCurveOperator* c = d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(3, 1, 0)});
    ConstrainedCurveHandler h;
    ASSERT_TRUE(h.setupConstraint(c, d.context.get(), d.system.get()));
    // The ends control the shape: each has a body with a reactor.
    KZRRigidBody* first = d.system->getBody(c->getPoint(0));
    KZRRigidBody* last = d.system->getBody(c->getPoint(3));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    moveBodyToPoint(first, Point(0, 5, 0));
    moveBodyToPoint(last, Point(3, 5, 0));
    // The first point was written already in this solve.
    d.system->setBodyBack(first);
    // Both end bodies are away from their points by now. The marked one is passed over, so its
    // point stays exactly at (0, 0, 0) although its body is at (0, 5, 0); the other is written to
    // (3, 5, 0).
    EXPECT_TRUE(h.interpretConstraint(c, d.context.get(), d.system.get()));
    EXPECT_EQ(c->getPoint(0)->evalPoint(), Point(0, 0, 0));
    EXPECT_NEAR(krLinear::distance(c->getPoint(3)->evalPoint(), Point(3, 5, 0)), 0.0, 1e-12);
}

TEST(KzrHandlers, GroundingAResultCurveGroundsItsPointsAndTangentsAndAPointOnlyItself)
{
    BridgeDoc d;
    ConstrainedCurveOperator* c = d.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
    Direction3d* tangent = d.direction(1, 0, 0);
    // The tangent is attached under its own role after the curve was evaluated; grounding the
    // curve has to reach it as well as the points.
    c->pushBackOutput(PointSequenceOperator::s_roleTangent, tangent);
    kr::Reference<GroundOperator> g = GroundOperator::create(d.group.get(), 6);
    g->setObject(c->getResultCurve());
    GroundHandler h;
    ASSERT_TRUE(h.setupConstraint(g.get(), d.context.get(), d.system.get()));
    EXPECT_TRUE(d.system->isGrounded(d.system->getBody(c->getResultCurve())));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(d.system->isGrounded(d.system->getBody(c->getPoint(i)))) << i;
    EXPECT_TRUE(d.system->isGrounded(d.system->getBody(tangent)));

    // A second document keeps the bodies grounded above out of the next checks. The handler is
    // used again, so it must not carry anything over from the first system.
    BridgeDoc e;
    ConstrainedCurveOperator* other = e.curve({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0)});
    kr::Reference<GroundOperator> gp = GroundOperator::create(e.group.get(), 6);
    gp->setObject(other->getPoint(1));
    ASSERT_TRUE(h.setupConstraint(gp.get(), e.context.get(), e.system.get()));
    EXPECT_TRUE(e.system->isGrounded(e.system->getBody(other->getPoint(1))));
    // The neighbouring point and the curve are not merely free: they have no body in the system at
    // all.
    EXPECT_EQ(e.system->getBody(other->getPoint(0)), nullptr);
    EXPECT_EQ(e.system->getBody(other->getResultCurve()), nullptr);
}
