// Geometry flags and shaders, and the stored point: what its setters
// record, report and fire, and what undo sends.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;

namespace {

// Tests pass the address of a local PointSignalCount to the point signal, so they disconnect
// before the counter goes out of scope, while the point is still alive.
struct PointSignalCount {
    int fired = 0;
    void onPoint() { ++fired; }
};

}  // namespace

TEST(Point3d, AnEqualPointRecordsFiresAndReportsNothing)
{
    CMDoc d;
    kr::Reference<Point3d> p = Point3d::create(krLinear::Point(1, 2, 3), d.group.get(), 6);
    PointSignalCount signal;
    krRTB::Connection* c = p->getPointSignal().connect(&signal, &PointSignalCount::onPoint);
    ModLog log(p.get());
    epKernel::Transaction* t = d.start();
    // The coordinates equal those given to create(), so the setter has nothing to change. Three
    // separate channels are then checked: the transaction's record, the modification log and the
    // point signal.
    p->setPoint(krLinear::Point(1, 2, 3));
    EXPECT_FALSE(recorded(t, p.get()));
    EXPECT_TRUE(log.kinds.empty());
    EXPECT_EQ(signal.fired, 0);
    // The real change runs in the same transaction as the equal one, so exactly one eValue and one
    // signal also show that the first call left nothing pending.
    p->setPoint(krLinear::Point(4, 5, 6));
    EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eValue});
    EXPECT_EQ(signal.fired, 1);
    d.end(t);

    // Undo restores the point and reports a value, without the signal.
    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(p->evalPoint(), krLinear::Point(1, 2, 3));
    // Undo must report the value at least once; the exact number of reports is left open here,
    // unlike for the setter.
    EXPECT_GE(log.count(Entity::eValue), 1);
    EXPECT_EQ(signal.fired, 1);
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(p->evalPoint(), krLinear::Point(4, 5, 6));
    EXPECT_EQ(signal.fired, 1);
    p->getPointSignal().disconnect(c);
}

TEST(Geometry, FlagSettersRecordOnceAndOnlyPierceReports)
{
    CMDoc d;
    kr::Reference<Point3d> p = Point3d::create(d.group.get(), 6);
    // All three flags must start false, or setting them to true below would be no change and the
    // test would prove nothing.
    EXPECT_FALSE(p->isPierce());
    EXPECT_FALSE(p->isCoincidentWithActivePlane());
    EXPECT_FALSE(p->isBoundingBoxExcluded());
    ModLog log(p.get());
    epKernel::Transaction* t = d.start();
    p->setPierce(true);
    // The second call passes the value already held, so the log must still show a single
    // eAppearance.
    p->setPierce(true);
    EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eAppearance});
    log.kinds.clear();
    // These two setters leave the log empty, yet they do record: the undo below brings both flags
    // back to false.
    p->setCoincidentWithActivePlane(true);
    p->setBoundingBoxExcluded(true);
    EXPECT_TRUE(log.kinds.empty());
    d.end(t);
    // The three flags were set in one transaction, so a single undo reverts them together.
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(p->isPierce());
    EXPECT_FALSE(p->isCoincidentWithActivePlane());
    EXPECT_FALSE(p->isBoundingBoxExcluded());
}

TEST(Geometry, AShaderChangeReportsAnAppearanceFullyOrOnlyOnTheSignal)
{
    CMDoc d;
    kr::Reference<Point3d> p = Point3d::create(d.group.get(), 6);
    Shader* s = p->getShader();
    ASSERT_NE(s, nullptr);
    // The colour starts grey so that reading black afterwards proves getColor() wrote into it.
    krUtil::Color c(0.5f, 0.5f, 0.5f, 1.0f);
    s->getColor(c);
    EXPECT_EQ(c, krUtil::Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(s->isOpaque());

    ModLog log(p.get());
    const uint64_t revision = p->getRevisionIndex();
    // A setter on the shader only marks it as changed; the entity hears of it when update() is
    // called.
    s->setColor(krUtil::Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(log.kinds.empty());
    // With false the change goes out on the signal and the revision index stays. With true, as
    // further down, the index advances as well.
    s->update(false);
    EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eAppearance});
    EXPECT_EQ(p->getRevisionIndex(), revision);
    // Nothing changed since: no second report.
    s->update(true);
    EXPECT_EQ(log.kinds.size(), 1u);
    // A new state gives update() something to report again, so the log grows from one entry to
    // two.
    s->setState(DrawItem::eActive);
    s->update(true);
    EXPECT_EQ(log.kinds.size(), 2u);
    EXPECT_GT(p->getRevisionIndex(), revision);
}

TEST(Point3d, MirrorAndTransformGoThroughSetPoint)
{
    CMDoc d;
    kr::Reference<Point3d> p = Point3d::create(krLinear::Point(1, 2, 3), d.group.get(), 6);
    PointSignalCount signal;
    krRTB::Connection* c = p->getPointSignal().connect(&signal, &PointSignalCount::onPoint);
    // The plane lies at z = 1 and the point at z = 3, two above it, so the mirror puts it two
    // below: 1 - 2 = -1.
    p->mirror(krLinear::Plane(krLinear::Point(0, 0, 1), krLinear::Normal(0, 0, 1)));
    EXPECT_EQ(p->evalPoint(), krLinear::Point(1, 2, -1));
    krLinear::AffineMatrix m(1.0);
    // The matrix holds three values per row, so row 3 begins at index 9. Its first value moves x
    // from 1 to 11 and leaves y and z alone.
    m[3 * 3 + 0] = 10.0;  // translation row
    p->transform(m);
    EXPECT_EQ(p->evalPoint(), krLinear::Point(11, 2, -1));
    // One signal came from mirror() and one from transform().
    EXPECT_EQ(signal.fired, 2);
    EXPECT_EQ(p->getDim(), 3);
    EXPECT_TRUE(p->supportsMirror());
    p->getPointSignal().disconnect(c);
}

TEST(Point3d, CloneCopiesThePointFlagsAndShaderButAbstractBasesGiveNone)
{
    CMDoc d;
    kr::Reference<Point3d> p = Point3d::create(krLinear::Point(7, 8, 9), d.group.get(), 6);
    // The values set here differ from those of a new point, so a clone that merely kept its
    // defaults would fail the checks.
    p->setPierce(true);
    p->setWork(true);
    p->getShader()->setColorScheme(krString::CString("scheme"));
    epKernel::CloneContext context(p.get());
    kr::Reference<Entity> copy = p->clone(context);
    auto* q = Point3d::getAsPoint3d(copy.get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->evalPoint(), krLinear::Point(7, 8, 9));
    EXPECT_TRUE(q->isPierce());
    EXPECT_TRUE(q->isWork());
    ASSERT_NE(q->getShader(), nullptr);
    // The clone must have a shader of its own with the same scheme; a shared one would let a style
    // change on one point show on the other.
    EXPECT_NE(q->getShader(), p->getShader());
    EXPECT_EQ(q->getShader()->getColorScheme(), krString::CString("scheme"));
    // The cast helper checks the type: an entity that is not a Point3d, here the group, gives
    // null.
    EXPECT_EQ(Point3d::getAsPoint3d(d.group.get()), nullptr);
    // The abstract bases make no copy.
    EXPECT_TRUE(static_cast<Geometry*>(p.get())->Geometry::clone(context).isNull());
}

TEST(Point3d, OlderFilesReadThePointThroughItsSetter)
{
    // No CMDoc is made in this test, so it calls cmAddIn() itself before it reads the schemas of
    // the type.
    cmAddIn();
    const auto& schemas = Point3d::type().getSchemas();
    ASSERT_EQ(schemas.size(), 2u);
    // Schemas are listed oldest first: index 0 is revision 1, kept for reading, and index 1 is
    // revision 2, the one that can be written.
    const epKernel::EntitySchema& older = *schemas[0];
    EXPECT_EQ(older.getRevID(), 1);
    EXPECT_TRUE(older.isReadOnly());
    // The old point member is the last of its schema. It is marked obsolete but has a set
    // function, which is how a value from an older file reaches the point.
    const epKernel::MemberDescBase* pt = older.getMembers().back().get();
    EXPECT_EQ(std::string(pt->getName().asChar()), "m_pt");
    EXPECT_TRUE(pt->isObsolete());
    EXPECT_TRUE(pt->hasSet());
    ASSERT_NE(pt->getType(), nullptr);
    EXPECT_EQ(std::string(pt->getType()->getName().asChar()), "Property<LPoint>");
    const epKernel::EntitySchema& current = *schemas[1];
    EXPECT_EQ(current.getRevID(), 2);
    EXPECT_EQ(current.getSchemaVersion(), 4);
    EXPECT_FALSE(current.isReadOnly());
}
