// Transform instances and ordered groups: placements by a matrix and by
// two axes with a mirror, what they record and announce, the target axis
// found by identifier and kind, and the member order with undo.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/Instances.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Line.h"
#include "Kernel/DataModel/Transformation.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;

namespace {

// Changes an instance, an axis or a group inside a transaction and then looks at the outcome from
// three sides: the resulting placement or order, whether the transaction recorded the entity, and
// which modifications reached a ModLog. Every test registers the types first and then makes a
// document of its own. Placements are compared by where they send points. A log counts from the
// moment it is made, so where it is created among the setters decides what it sees.
void registerInstanceTypes()
{
    epKernel::AddIn* a = cmAddIn();
    AffineTransformInstance::registerType(a);
    Axis3dTransformInstance::registerType(a);
    OrderedGroup::registerType(a);
}

// An axis at o with directions x and y.
kr::Reference<Axis3d> axisAt(epKernel::Group* g, const krLinear::Point& o, const krLinear::Vector& x,
                             const krLinear::Vector& y, kr::Reference<Point3d>* originOut = nullptr)
{
    kr::Reference<Point3d> p = Point3d::create(o, g, 2);
    kr::Reference<Vector3d> vx = Vector3d::create(x, g, 2);
    kr::Reference<Vector3d> vy = Vector3d::create(y, g, 2);
    // Handing out the origin point lets a test move it later and watch the change travel through
    // the axis to the instance.
    if (originOut)
        *originOut = p;
    return Axis3d::create(p.get(), vx.get(), vy.get(), g, 2);
}

// Without a parent the result is the instance's own placement. For an axis instance this call also
// brings a stale placement up to date, so a test has to look at isStale before it calls this.
krLinear::AffineMatrix placed(const epKernel::Instance& i, const epKernel::Transformation* parent = nullptr)
{
    epKernel::Transformation out;
    i.applyTransform(parent, &out);
    return out.getTransform();
}

// Compares what the matrices do to points instead of their entries. The origin shows the
// translation alone, the other two bring in the linear part. Points multiply from the left, so in
// a product the left matrix acts first.
bool sameMatrix(const krLinear::AffineMatrix& a, const krLinear::AffineMatrix& b)
{
    const krLinear::Point probes[] = {krLinear::Point(0, 0, 0), krLinear::Point(1, 2, 3), krLinear::Point(-4, 0.5, 2)};
    for (const krLinear::Point& p : probes)
        if (krLinear::distance(p * a, p * b) > 1e-12)
            return false;
    return true;
}

// An axis that reports a shape change of its own.
class ShapeAxis : public Axis3d {
public:
    // Lets a test send a shape report directly, without editing a point or vector of the axis.
    void reportShape() { modified(eShape); }
};

}  // namespace

TEST(AffineTransformInstance, SetMatrixRecordsOnlyAChangeButAlwaysAnnouncesThePlacement)
{
    registerInstanceTypes();
    CMDoc d;
    kr::Reference<AffineTransformInstance> inst = AffineTransformInstance::create(d.group.get(), 2);
    EXPECT_TRUE(inst->isTransformed());
    EXPECT_TRUE(sameMatrix(placed(*inst), krLinear::AffineMatrix(1.0)));
    ModLog log(inst.get());
    epKernel::Transaction* t = d.start();
    // The matrix is already the identity, so nothing goes into the transaction, yet listeners
    // still hear one eTransform. This check has to come before the real move, which records the
    // instance in the same transaction.
    inst->setMatrix(krLinear::AffineMatrix(1.0));
    EXPECT_FALSE(recorded(t, inst.get()));
    EXPECT_EQ(log.count(Entity::eTransform), 1);
    krLinear::AffineMatrix move(1.0);
    move.translate(krLinear::Vector(1, 2, 3));
    inst->setMatrix(move);
    EXPECT_TRUE(recorded(t, inst.get()));
    d.end(t);
    EXPECT_TRUE(sameMatrix(placed(*inst), move));
    // Under a parent: the matrix first, then the parent's placement.
    epKernel::Transformation parent;
    // The order shows in the numbers: the origin moves to (1, 2, 3) and is then doubled to (2, 4,
    // 6). With the parent first it would end at (1, 2, 3).
    krLinear::AffineMatrix scale(2.0);
    parent.setTransform(scale);
    EXPECT_TRUE(sameMatrix(placed(*inst, &parent), move * scale));
    // Both setMatrix calls lie in one transaction, so a single undo leads back to the identity.
    ASSERT_TRUE(d.undo());
    EXPECT_TRUE(sameMatrix(inst->getMatrix(), krLinear::AffineMatrix(1.0)));
}

TEST(Axis3dTransformInstance, EqualFramesWithASymmetryAxisAlongXMirrorX)
{
    registerInstanceTypes();
    CMDoc d;
    kr::Reference<Axis3d> origin = axisAt(d.group.get(), krLinear::Point(1, 2, 3), krLinear::Vector(1, 0, 0),
                                          krLinear::Vector(0, 1, 0));
    kr::Reference<Axis3d> target = axisAt(d.group.get(), krLinear::Point(1, 2, 3), krLinear::Vector(1, 0, 0),
                                          krLinear::Vector(0, 1, 0));
    // Third direction x = (0, 1, 0) x (0, 0, 1).
    kr::Reference<Axis3d> sym = axisAt(d.group.get(), krLinear::Point(0, 0, 0), krLinear::Vector(0, 1, 0),
                                       krLinear::Vector(0, 0, 1));
    kr::Reference<Axis3dTransformInstance> inst = Axis3dTransformInstance::create(d.group.get(), 2);
    inst->setOriginAxis(origin.get());
    inst->setTargetAxis(target.get());
    EXPECT_EQ(inst->getTargetId(), target->getId());
    EXPECT_FALSE(inst->isSymmetryTransform());
    // Without a later change the placement stays the identity.
    EXPECT_TRUE(sameMatrix(placed(*inst), krLinear::AffineMatrix(1.0)));

    // Made after the origin and target axes are set, so the log counts only what the symmetry axis
    // causes.
    ModLog log(inst.get());
    inst->setSymmetryAxis(sym.get());
    EXPECT_EQ(log.count(Entity::eTransform), 1);
    EXPECT_TRUE(inst->isSymmetryTransform());
    // The equal origin and target frames cancel out, which leaves the mirror alone. It flips along
    // the symmetry axis's third direction through that axis's origin, so x = 3 becomes -3 while y
    // and z stay.
    const krLinear::Point p = krLinear::Point(3, 4, 5) * placed(*inst);
    EXPECT_NEAR(p[0], -3, 1e-12);
    EXPECT_NEAR(p[1], 4, 1e-12);
    EXPECT_NEAR(p[2], 5, 1e-12);

    // The same axis again records and announces nothing.
    epKernel::Transaction* t = d.start();
    inst->setSymmetryAxis(sym.get());
    EXPECT_FALSE(recorded(t, inst.get()));
    d.end(t);
    EXPECT_EQ(log.count(Entity::eTransform), 1);
}

TEST(Axis3dTransformInstance, AxisChangesMakeThePlacementStaleAndShapeIsResentAsShape)
{
    registerInstanceTypes();
    CMDoc d;
    // Kept so that the test can move the origin of an axis that is already in use.
    kr::Reference<Point3d> originPoint;
    kr::Reference<Axis3d> origin = axisAt(d.group.get(), krLinear::Point(0, 0, 0), krLinear::Vector(1, 0, 0),
                                          krLinear::Vector(0, 1, 0), &originPoint);
    kr::Reference<Axis3d> target = axisAt(d.group.get(), krLinear::Point(0, 0, 0), krLinear::Vector(1, 0, 0),
                                          krLinear::Vector(0, 1, 0));
    kr::Reference<ShapeAxis> shaped(new ShapeAxis());
    kr::Reference<Axis3dTransformInstance> inst = Axis3dTransformInstance::create(d.group.get(), 2);
    inst->setOriginAxis(origin.get());
    inst->setTargetAxis(target.get());
    ModLog axisLog(origin.get());
    ModLog log(inst.get());
    epKernel::Transaction* t = d.start();
    // The change goes from the point to the axis and on to the instance. The instance only marks
    // itself stale here; the new placement is worked out when it is next asked for.
    originPoint->setPoint(krLinear::Point(5, 0, 0));
    d.end(t);
    // Shows that the axis itself reported the change, so that a failure of the next check points
    // at the instance.
    ASSERT_FALSE(axisLog.kinds.empty());
    EXPECT_TRUE(inst->isStale());
    // The origin frame now sits at x = 5 and the target frame still at 0, so the placement shifts
    // by +5 and x = 1 becomes 6.
    const krLinear::Point p = krLinear::Point(1, 1, 1) * placed(*inst);
    EXPECT_NEAR(p[0], 6, 1e-12);
    EXPECT_FALSE(inst->isStale());

    // A shape report of an axis comes out as a shape report.
    inst->setTargetAxis(shaped.get());
    // Drops whatever changing the target axis has logged, so that the comparison below sees only
    // the shape report.
    log.kinds.clear();
    shaped->reportShape();
    // Compares the whole list: exactly one report, and no eTransform beside it.
    EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eShape});
    EXPECT_TRUE(inst->isStale());
}

// A copy holds the target by identifier only and finds the axis in the
// group it shows.
TEST(Axis3dTransformInstance, ACopyFindsItsTargetAxisByIdentifier)
{
    registerInstanceTypes();
    CMDoc d;
    kr::Reference<Axis3d> target = axisAt(d.group.get(), krLinear::Point(0, 0, 0), krLinear::Vector(1, 0, 0),
                                          krLinear::Vector(0, 1, 0));
    // Made without a group, so there is nowhere yet to look up a target and the getter answers
    // null.
    kr::Reference<Axis3dTransformInstance> inst = Axis3dTransformInstance::create(nullptr, 2);
    EXPECT_EQ(inst->getTargetAxis(), nullptr);
    ASSERT_TRUE(inst->setGroup(d.group.get()));
    inst->setTargetAxis(target.get());
    EXPECT_EQ(inst->getTargetAxis(), target.get());

    epKernel::CloneContext context(inst.get());
    kr::Reference<Entity> copy = inst->clone(context);
    auto* copied = dynamic_cast<Axis3dTransformInstance*>(copy.get());
    ASSERT_NE(copied, nullptr);
    // Checked before the copy joins the group: the identifier comes over with the clone, while the
    // axis is found only once there is a group to search.
    EXPECT_EQ(copied->getTargetId(), target->getId());
    ASSERT_TRUE(copied->setGroup(d.group.get()));
    EXPECT_EQ(copied->getTargetAxis(), target.get());
}

TEST(OrderedGroup, KeepsTheOrderOfAdditionAndUndoRestoresIt)
{
    registerInstanceTypes();
    CMDoc d;
    kr::Reference<OrderedGroup> g = OrderedGroup::create(d.doc.get(), 2);
    ASSERT_FALSE(g.isNull());
    EXPECT_EQ(g->getNumEntities(), 0);
    // Null is accepted and answered like an entity that is not listed.
    EXPECT_EQ(g->findEntity(nullptr), -1);
    kr::vector<Entity*> out;
    EXPECT_EQ(g->getAllEntities(out), 0);
    EXPECT_TRUE(out.empty());

    // The first two members share one transaction and the third gets its own, so that one undo
    // takes out only the third.
    epKernel::Transaction* t = d.start();
    kr::Reference<Real> a = Real::create(1.0, g.get(), 2);
    kr::Reference<Real> b = Real::create(2.0, g.get(), 2);
    d.end(t);
    t = d.start();
    kr::Reference<Real> c = Real::create(3.0, g.get(), 2);
    d.end(t);
    EXPECT_EQ(g->getEntity(0), a.get());
    EXPECT_EQ(g->getEntity(2), c.get());
    // The index one past the end gives null instead of failing.
    EXPECT_EQ(g->getEntity(3), nullptr);
    EXPECT_EQ(g->findEntity(b.get()), 1);

    ASSERT_TRUE(d.undo());
    EXPECT_EQ(g->getNumEntities(), 2);
    EXPECT_EQ(g->findEntity(c.get()), -1);
    ASSERT_TRUE(d.redo());
    ASSERT_EQ(g->getAllEntities(out), 3);
    EXPECT_EQ(out[2], c.get());

    t = d.start();
    // Removal closes the gap: c moves from index 2 to 1. Undo has to put b back at index 1, not at
    // the end, which moves c to 2 again.
    g->removeEntity(b.get());
    d.end(t);
    EXPECT_EQ(g->getNumEntities(), 2);
    EXPECT_EQ(g->findEntity(c.get()), 1);
    EXPECT_EQ(g->findEntity(b.get()), -1);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(g->findEntity(b.get()), 1);
    EXPECT_EQ(g->findEntity(c.get()), 2);

    // Taking out an entity that is not listed records nothing.
    kr::Reference<Real> stranger = Real::create(4.0, nullptr, 2);
    t = d.start();
    g->removeEntity(stranger.get());
    EXPECT_FALSE(recorded(t, g.get()));
    d.end(t);
}
