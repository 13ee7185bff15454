// The work flag of every model entity, the vector, double and axis-system
// entities: what their setters record and report, and what undo sends.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Matrix.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;

TEST(ModelEntity, SetWorkRecordsOnlyAChangeAndUndoRestoresIt)
{
    CMDoc d;
    kr::Reference<Real> r = Real::create(d.group.get(), 6);
    epKernel::Transaction* t = d.start();
    // The flag is already false on a new entity, so this call changes nothing and must leave the
    // entity out of the transaction.
    r->setWork(false);
    EXPECT_FALSE(recorded(t, r.get()));
    r->setWork(true);
    EXPECT_TRUE(recorded(t, r.get()));
    d.end(t);
    EXPECT_TRUE(r->isWork());
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(r->isWork());
    ASSERT_TRUE(d.redo());
    EXPECT_TRUE(r->isWork());
}

TEST(Real, AnEqualValueRecordsNothingAndTinyChangesUndoSilently)
{
    CMDoc d;
    kr::Reference<Real> r = Real::create(2.5, d.group.get(), 6);
    ModLog log(r.get());
    epKernel::Transaction* t = d.start();
    r->set(2.5);
    EXPECT_FALSE(recorded(t, r.get()));
    EXPECT_TRUE(log.kinds.empty());
    // The setter compares exactly, so even a change of 1e-7 is recorded and reported; only its
    // undo is silent.
    r->set(2.5 + 1e-7);
    EXPECT_EQ(log.count(Entity::eValue), 1);
    d.end(t);

    // Undo of a change below a millionth restores the value without a
    // modification; a larger change reports one.
    log.kinds.clear();
    // The log was cleared after the transaction ended, so it can hold only what the undo itself
    // sends. The value must still come back exactly, although no listener is told.
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(r->get(), 2.5);
    EXPECT_EQ(log.count(Entity::eValue), 0);

    t = d.start();
    r->set(3.5);
    d.end(t);
    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(r->get(), 2.5);
    EXPECT_GE(log.count(Entity::eValue), 1);
}

TEST(Vector3d, SetVectorReportsAValueAndUndoReportsItAgain)
{
    CMDoc d;
    kr::Reference<Vector3d> v = Vector3d::create(krLinear::Vector(1, 0, 0), d.group.get(), 6);
    ModLog log(v.get());
    epKernel::Transaction* t = d.start();
    // Equal components count as no change, so no listener is notified.
    v->setVector(krLinear::Vector(1, 0, 0));
    EXPECT_TRUE(log.kinds.empty());
    v->setVector(krLinear::Vector(0, 0, 1));
    EXPECT_EQ(log.count(Entity::eValue), 1);
    d.end(t);
    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(v->evalVector(), krLinear::Vector(1, 0, 0));
    EXPECT_GE(log.count(Entity::eValue), 1);
}

TEST(ValueEntities, FactoriesHonourAGroupThatRefusesTheType)
{
    struct Refusing : epDC::DCGroup {
        // Refuses every type, so each factory must give a null reference instead of an entity
        // outside the group it was asked to join.
        bool isAllowed(const epKernel::EntityType&) const override { return false; }
    };
    // No document is made in this test, so the add-in is set up directly.
    cmAddIn();
    kr::Reference<epDC::DCGroup> refusing(new Refusing());
    EXPECT_TRUE(Real::create(refusing.get(), 6).isNull());
    EXPECT_TRUE(Vector3d::create(refusing.get(), 6).isNull());
    EXPECT_TRUE(Axis3d::createDefault(refusing.get(), 6).isNull());
    EXPECT_TRUE(Point3d::create(refusing.get(), 6).isNull());
    // Without a group the entity is made unowned; bit 1 makes it transactable.
    kr::Reference<Real> loose = Real::create(nullptr, 2);
    ASSERT_FALSE(loose.isNull());
    EXPECT_TRUE(loose->getIsTransactable());
    // Bits count from 0: 4 is binary 100, with bit 1 clear, while 2 is 010 and the 6 used
    // elsewhere is 110, both with it set.
    EXPECT_FALSE(Real::create(nullptr, 4)->getIsTransactable());
}

TEST(Axis3d, CreateDefaultMakesTheNamedOperandsAndAFrameThatFollowsThem)
{
    CMDoc d;
    kr::Reference<Axis3d> axis = Axis3d::createDefault(d.group.get(), 6);
    ASSERT_FALSE(axis.isNull());
    Point3d* origin = axis->getOrigin();
    Vector3d* x = axis->getX();
    Vector3d* y = axis->getY();
    // Stops here if any operand is missing, since the lines below dereference all three.
    ASSERT_TRUE(origin && x && y);
    EXPECT_EQ(origin->getName().str(), krString::IString(u"AxisOrigin"));
    EXPECT_EQ(x->getName().str(), krString::IString(u"X axis"));
    EXPECT_EQ(y->getName().str(), krString::IString(u"Y axis"));
    EXPECT_FALSE(origin->isVisible());
    EXPECT_EQ(x->evalVector(), krLinear::Vector(1, 0, 0));
    EXPECT_EQ(y->evalVector(), krLinear::Vector(0, 1, 0));
    for (Entity* e : {static_cast<Entity*>(origin), static_cast<Entity*>(x), static_cast<Entity*>(y),
                      static_cast<Entity*>(axis.get())})
        EXPECT_EQ(e->getMembership(), d.group.get());

    krLinear::Point o;
    krLinear::Normal fx, fy, fz;
    axis->getFrame(o, fx, fy, fz);
    EXPECT_EQ(fz, krLinear::Normal(0, 0, 1));

    // A changed operand makes the next frame new and reaches the axis's
    // listeners.
    ModLog log(axis.get());
    x->setVector(krLinear::Vector(0, 1, 0));
    // Not perpendicular to the new x on purpose. The frame keeps x and drops the part of y that
    // lies along it, so (-1, 0.5, 0) becomes (-1, 0, 0), and z is their cross product (0, 0, 1).
    y->setVector(krLinear::Vector(-1, 0.5, 0));
    origin->setPoint(krLinear::Point(1, 2, 3));
    // One report for each operand changed: the axis passes on its operands' changes although no
    // setter of its own was called.
    EXPECT_EQ(log.kinds.size(), 3u);
    axis->getFrame(o, fx, fy, fz);
    EXPECT_EQ(o, krLinear::Point(1, 2, 3));
    EXPECT_EQ(fx, krLinear::Normal(0, 1, 0));
    EXPECT_EQ(fy, krLinear::Normal(-1, 0, 0));
    EXPECT_EQ(fz, krLinear::Normal(0, 0, 1));
    krLinear::AffineMatrix m;
    axis->getFrame(m);
    // The matrix form agrees with the separate vectors: one unit along the frame's x, which is
    // world y, from the origin (1, 2, 3) gives (1, 3, 3).
    EXPECT_EQ(krLinear::Point(1, 0, 0) * m, krLinear::Point(1, 3, 3));
}

TEST(Axis3d, WithoutOperandsTheFrameIsTheWorld)
{
    cmAddIn();
    // Unlike createDefault, this makes no origin or direction operands.
    kr::Reference<Axis3d> axis = Axis3d::create(nullptr, 0);
    // Starts away from zero, so the check below fails if getFrame leaves its output untouched when
    // operands are absent.
    krLinear::Point o(5, 5, 5);
    krLinear::Normal fx, fy, fz;
    axis->getFrame(o, fx, fy, fz);
    EXPECT_EQ(o, krLinear::Point(0, 0, 0));
    EXPECT_EQ(fx, krLinear::Normal(1, 0, 0));
    EXPECT_EQ(fy, krLinear::Normal(0, 1, 0));
    EXPECT_EQ(fz, krLinear::Normal(0, 0, 1));
}
