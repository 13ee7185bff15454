// The mirror behaviour of a group: what a new entity gets on the other side
// of the plane, and dependency edits repeated between mirror images once.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/MirrorBehavior.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

// The plane z = 0 is created before the behaviour is set on the group, so the behaviour does not
// see it as a new entity. Counts taken right after construction therefore already include the
// plane.
struct MirrorDoc : cmtest::CMDoc {
    WorkPlane* plane = nullptr;
    kr::Reference<MirrorBehavior> behavior;
    explicit MirrorDoc(bool active)
    {
        // The static makes the registration run once per process, however many documents the tests
        // build.
        static const bool registered = (registerConstraintTypes(cmtest::cmAddIn()), true);
        (void)registered;
        // create returns a reference that ends with this statement, so the raw pointer relies on
        // the group to keep the plane alive.
        plane = WorkPlane::create(Point(0, 0, 0), krLinear::Normal(0, 0, 1), group.get(), 6).get();
        behavior = MirrorBehavior::create(plane);
        behavior->setActive(active);
        group->setBehavior(behavior.get());
    }
    int count() const { return group->getNumEntities(); }
};

}  // namespace

TEST(MirrorBehavior, InactiveOrWithoutPlaneItDoesNothing)
{
    MirrorDoc d(false);
    const int before = d.count();
    Point3d* p = Point3d::create(Point(1, 2, 3), d.group.get(), 6).get();
    // Only the point itself was added, with no twin and no operator.
    EXPECT_EQ(d.count(), before + 1);
    EXPECT_EQ(MirrorOperator::getMirroredEnt(p, nullptr), nullptr);

    kr::Reference<MirrorBehavior> planeless = MirrorBehavior::create();
    planeless->setActive(true);
    d.group->setBehavior(planeless.get());
    Point3d::create(Point(1, 2, 3), d.group.get(), 6);
    // Active, but with no plane to mirror about: the second point is again added alone, which
    // makes two since the start.
    EXPECT_EQ(d.count(), before + 2);
}

// For z = 2 the new point is the operator's first side and its twin lands at z = -2. For z = -2
// the twin lies above the plane, at z = 2, and becomes the first side instead. A point on the
// plane, z = 0, counts as upper.
TEST(MirrorBehavior, ANewPointGetsAMirroredTwinAndTheUpperOneIsTheSource)
{
    struct Case {
        double z;
        bool newIsSource;
    } cases[] = {{2.0, true}, {0.0, true}, {-2.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        MirrorDoc d(true);
        const int before = d.count();
        Point3d* p = Point3d::create(Point(1, 2, c.z), d.group.get(), 6).get();
        // Three entities: the point, its twin and the operator that ties them.
        EXPECT_EQ(d.count(), before + 3);
        auto* twin = dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(p, d.plane));
        ASSERT_NE(twin, nullptr);
        // At z = 0 both lie at the same place, so this shows that the twin is still an entity of
        // its own.
        EXPECT_NE(twin, p);
        EXPECT_EQ(twin->evalPoint(), Point(1, 2, -c.z));
        auto* op = dynamic_cast<MirrorPointPlaneOperator*>(MirrorOperator::getMirroredOp(p, d.plane));
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getFirstSide(), c.newIsSource ? static_cast<epKernel::Entity*>(p) : twin);
        EXPECT_EQ(op->getPlane(), d.plane);
    }
}

TEST(MirrorBehavior, AnEmptyCurveGetsAnEmptyTwinAndOtherKindsNothing)
{
    MirrorDoc d(true);
    int before = d.count();
    NurbsCurve* c = NurbsCurve::create(d.group.get(), 6).get();
    // As for a point: the curve, its twin and the mirror operator.
    EXPECT_EQ(d.count(), before + 3);
    auto* twin = dynamic_cast<NurbsCurve*>(MirrorOperator::getMirroredEnt(c, d.plane));
    ASSERT_NE(twin, nullptr);
    // The curve was created without geometry, so the twin has none to copy and is not valid
    // either.
    EXPECT_FALSE(twin->isValid());
    EXPECT_NE(dynamic_cast<MirrorNurbsCurvePlaneOperator*>(MirrorOperator::getMirroredOp(c, d.plane)), nullptr);

    before = d.count();
    GroundOperator::create(d.group.get(), 6);
    WorkPlane::create(Point(0, 0, 1), krLinear::Normal(0, 0, 1), d.group.get(), 6);
    // One ground operator and one work plane, each without a twin or a mirror operator.
    EXPECT_EQ(d.count(), before + 2);
}

TEST(MirrorBehavior, ADependencyBetweenMirroredEntitiesIsRepeatedOnce)
{
    MirrorDoc d(true);
    Point3d* p = Point3d::create(Point(1, 0, 1), d.group.get(), 6).get();
    NurbsCurve* c = NurbsCurve::create(d.group.get(), 6).get();
    auto* k = CoincidentCurvePointOperator::create(d.group.get(), 6).get();
    // The coincidence operator was created while the behaviour was active, so it has an image too,
    // still without operands.
    auto* k2 = dynamic_cast<CoincidentCurvePointOperator*>(MirrorOperator::getMirroredEnt(k, d.plane));
    ASSERT_NE(k2, nullptr);
    // Only k is edited. The behaviour makes the same edit on k2 with the images of the point and
    // the curve.
    k->setPointCurve(p, c);
    EXPECT_EQ(k->getPoint(), p);
    EXPECT_EQ(k2->getPoint(), MirrorOperator::getMirroredEnt(p, d.plane));
    EXPECT_EQ(k2->getCurve(), MirrorOperator::getMirroredEnt(c, d.plane));
    // One output on each side: if the edit on k2 were mirrored back to k, the outputs could grow
    // beyond one.
    EXPECT_EQ(k->getNumOutputs(CoincidentCurvePointOperator::s_roleCoincidentCurvePoint), 1);
    EXPECT_EQ(k2->getNumOutputs(CoincidentCurvePointOperator::s_roleCoincidentCurvePoint), 1);

    // An entity without an image changes nothing on the other side.
    d.behavior->setActive(false);
    // Created while the behaviour is off, so neither the point nor the operator below has an
    // image. Switching it on again before setPoints makes sure that the edit itself is watched.
    Point3d* lone = Point3d::create(Point(3, 3, 3), d.group.get(), 6).get();
    auto* tie = CoincidentPointPointOperator::create(d.group.get(), 6).get();
    d.behavior->setActive(true);
    const int before = d.count();
    tie->setPoints(lone, p);
    // The edit goes through on its own side, with both points as outputs, while no entity is
    // added.
    EXPECT_EQ(tie->getNumOutputs(CoincidentPointPointOperator::s_roleCoincidentConstraint), 2);
    EXPECT_EQ(d.count(), before);
    kr::vector<CoincidentPointPointOperator*> ops;
    CoincidentPointPointOperator::getConstraintsForEnt(MirrorOperator::getMirroredEnt(p, d.plane), ops);
    // The image of p exists, yet it gets no constraint, since the other half of the pair has no
    // image to tie it to.
    EXPECT_TRUE(ops.empty());
}

TEST(MirrorBehavior, ACopySharesThePlaneAndTheSwitch)
{
    MirrorDoc d(true);
    kr::Reference<MirrorBehavior> copy(new MirrorBehavior(*d.behavior));
    // The copy refers to the same plane entity; it does not get a plane of its own.
    EXPECT_EQ(copy->getPlane(), d.plane);
    EXPECT_TRUE(copy->isActive());
    kr::Reference<MirrorBehavior> other = MirrorBehavior::create();
    *other = *d.behavior;
    EXPECT_EQ(other->getPlane(), d.plane);
    d.behavior->setActive(false);
    *other = *d.behavior;
    // Assigning again carries over a switch that was changed since the last assignment.
    EXPECT_FALSE(other->isActive());
}
