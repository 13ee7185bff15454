// Planes and work planes: setters that record and report only changes,
// undo, the direction edges, older schemas and the stored form.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Matrix.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/Transactions/LineDrawData.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;

namespace {

// The smallest concrete plane: an unbounded one.
class OpenPlane : public Plane {
public:
    void getUDomain(ParametricDomain& d) const override { d.setUnbounded(); }
    void getVDomain(ParametricDomain& d) const override { d.setUnbounded(); }
    // Evaluation goes straight to the stored plane, so tests of this class exercise the base
    // class's plane and nothing added here.
    void evalPoint(double u, double v, krLinear::Point& p) const override { p = getPlane().eval(u, v); }
    bool isBounded() const override { return false; }
    krLinear::Point evalCentroid() override { return getPlane().origin; }
    const krGeom::CompactMesh* getTessellation() override { return nullptr; }
    const kr::vector<epKernel::LineDrawData>& getEdges() override { return m_edges; }

private:
    // Stays empty. It exists because getEdges returns a reference, which needs an object that
    // lives as long as the plane.
    kr::vector<epKernel::LineDrawData> m_edges;
};

// A receiver for the offset plane signal that counts how often it fires. It must be disconnected
// before it is destroyed.
struct OffsetSignalCount {
    int fired = 0;
    void on() { ++fired; }
};

// The horizontal plane at height z with its normal along +z.
krLinear::Plane zPlane(double z)
{
    return krLinear::Plane(krLinear::Point(0, 0, z), krLinear::Normal(0, 0, 1));
}

}  // namespace

TEST(Plane, SetPlaneReportsTheShapeOnlyForAChangeAndUndoReportsItAgain)
{
    CMDoc d;
    kr::Reference<OpenPlane> p(new OpenPlane());
    // The entity is built with new, so the test does the setup itself: it marks the plane as owned
    // by the group, adds it, and then makes it transactable so that the edits below can be
    // recorded and undone.
    p->setGroupOwns(true);
    d.group->addEntity(kr::Reference<Entity>(p.get()), true);
    p->setTransactable(true);
    // A new plane starts as the xy plane with u along x, which the projection further down depends
    // on.
    EXPECT_EQ(p->getPlane().normal, krLinear::Normal(0, 0, 1));
    EXPECT_EQ(p->getPlane().u, krLinear::Vector(1, 0, 0));
    ModLog log(p.get());
    epKernel::Transaction* t = d.start();
    // An equal plane must leave no record. This is checked before the mirror, which records into
    // the same transaction.
    p->setPlane(p->getPlane());
    EXPECT_FALSE(recorded(t, p.get()));
    // Mirroring in z = 2 takes the origin from height 0 to 2 * 2 - 0 = 4.
    p->mirror(zPlane(2.0));
    d.end(t);
    // Comparing the whole list shows that the unchanged set reported nothing and that the mirror
    // reported the shape once and no other kind.
    EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eShape});
    EXPECT_EQ(p->getPlane().origin, krLinear::Point(0, 0, 4));
    double u = 0, v = 0;
    // The projection drops the point along z onto height 4. The origin sits at x = y = 0 and the
    // axes still follow x and y, so the parameters equal the coordinates 2 and 3.
    EXPECT_EQ(p->project(krLinear::Point(2, 3, 9), u, v), krLinear::Point(2, 3, 4));
    EXPECT_EQ(u, 2.0);
    EXPECT_EQ(v, 3.0);
    // Emptied so that the count after the undo cannot be met by the mirror's own report.
    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(p->getPlane().origin, krLinear::Point(0, 0, 0));
    EXPECT_GE(log.count(Entity::eShape), 1);
    EXPECT_TRUE(p->getType().isA(Surface::type()));
    EXPECT_TRUE(BoundedSurface::type().isA(Surface::type()));
    // Planes and bounded surfaces are separate branches under Surface in the type registry, so a
    // plane must not pass a check for a bounded surface.
    EXPECT_FALSE(Plane::type().isA(BoundedSurface::type()));
    epKernel::CloneContext context(p.get());
    // OpenPlane does not override clone, so the null comes from the inherited version. Callers
    // that clone a surface have to handle it.
    EXPECT_TRUE(p->clone(context).isNull());
}

TEST(WorkPlane, PlaneSettersRecordFireAndReportOnlyChanges)
{
    CMDoc d;
    kr::Reference<WorkPlane> w =
        WorkPlane::create(krLinear::Point(1, 2, 3), krLinear::Normal(0, 1, 0), d.group.get(), 6);
    EXPECT_TRUE(w->isWork());
    // Creation puts the given point and normal into both planes, and they differ once either one
    // is set.
    EXPECT_EQ(w->getBasePlane(), w->getOffsetPlane());
    EXPECT_EQ(w->getOffsetPoint(), krLinear::Point(1, 2, 3));
    OffsetSignalCount signal;
    // The connection is kept so that it can be cut at the end, while both the counter and the work
    // plane still exist.
    krRTB::Connection* c = w->getOffsetPlaneSignal().connect(&signal, &OffsetSignalCount::on);
    ModLog log(w.get());
    epKernel::Transaction* t = d.start();
    // Each setter gets the value it already holds. None of the three channels, record, report and
    // signal, may react.
    w->setOffsetPlane(w->getOffsetPlane());
    w->setBasePlane(w->getBasePlane());
    EXPECT_FALSE(recorded(t, w.get()));
    EXPECT_TRUE(log.kinds.empty());
    EXPECT_EQ(signal.fired, 0);
    w->setOffsetPlane(zPlane(5));
    EXPECT_EQ(signal.fired, 1);
    // A work plane reports a change of its plane as a value change, where the plain plane above
    // reports a shape change.
    EXPECT_EQ(log.kinds, std::vector<Entity::EModificationType>{Entity::eValue});
    d.end(t);
    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(w->getOffsetPoint(), krLinear::Point(1, 2, 3));
    EXPECT_EQ(w->getNormal(), krLinear::Normal(0, 1, 0));
    EXPECT_GE(log.count(Entity::eValue), 1);
    // Undo reports the value change but does not fire the signal, so a listener that has to follow
    // undo needs the modification reports as well.
    EXPECT_EQ(signal.fired, 1);
    w->getOffsetPlaneSignal().disconnect(c);
}

TEST(WorkPlane, ADirectionSetTwiceLeavesOneEdge)
{
    CMDoc d;
    kr::Reference<WorkPlane> w = WorkPlane::create(d.group.get(), 6);
    EXPECT_EQ(w->getUDirection(), nullptr);
    kr::Reference<Direction3d> a = Direction3d::create(krLinear::Vector(1, 0, 0), d.group.get(), 6);
    kr::Reference<Direction3d> b = Direction3d::create(krLinear::Vector(0, 1, 0), d.group.get(), 6);
    // U is set to a and then to b, after which a serves as V. The first direction must have left
    // the U role without blocking its use in the other.
    EXPECT_TRUE(w->setUDirection(a.get()));
    EXPECT_TRUE(w->setUDirection(b.get()));
    EXPECT_TRUE(w->setVDirection(a.get()));
    EXPECT_EQ(w->getUDirection(), b.get());
    EXPECT_EQ(w->getVDirection(), a.get());
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    // Directions are wired as incoming edges of the work plane in the group's graph. Counting the
    // edges by role name finds a leftover from the first setUDirection, which getUDirection alone
    // would not show.
    d.group->getPredecessorIterators(w.get(), begin, end);
    int u = 0;
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        u += e->first.getName() == WorkPlane::s_roleUDir;
    EXPECT_EQ(u, 1);
    // Pins the text of the role name, so that renaming it is noticed here.
    EXPECT_EQ(std::string(WorkPlane::s_roleUDir.asChar()), "u_direction");
    // Outside a design-capture group there is nothing to wire.
    EXPECT_FALSE(WorkPlane::create(nullptr, 0)->setUDirection(a.get()));
}

TEST(WorkPlane, OlderReleasesReadBothPlanesThroughTheSetters)
{
    cmAddIn();
    const auto& schemas = WorkPlane::type().getSchemas();
    // Schemas are ordered from oldest to newest. The two read-only ones have revisions 0 and 1
    // with versions 1 and 2, and the last, writable one has version 4, so an index must not be
    // taken for a version.
    ASSERT_EQ(schemas.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(schemas[i]->getRevID(), i);
        EXPECT_EQ(schemas[i]->getSchemaVersion(), i + 1);
        EXPECT_TRUE(schemas[i]->isReadOnly());
        const auto& members = schemas[i]->getMembers();
        ASSERT_EQ(members.size(), 3u);  // the base class's data first
        for (size_t m = 1; m < 3; ++m) {
            // In the older schemas the two planes are obsolete members with a setter: the stored
            // value is handed to a function on reading instead of being placed in a member.
            EXPECT_TRUE(members[m]->isObsolete());
            EXPECT_TRUE(members[m]->hasSet());
            EXPECT_EQ(std::string(members[m]->getType()->getName().asChar()), "Property<LPlane>");
        }
        EXPECT_EQ(std::string(members[1]->getName().asChar()), "m_offsetPlane");
    }
    // Only the newest schema can be written, and its plane member is a live one.
    EXPECT_FALSE(schemas[2]->isReadOnly());
    EXPECT_EQ(schemas[2]->getSchemaVersion(), 4);
    EXPECT_FALSE(schemas[2]->getMembers()[1]->isObsolete());
}

TEST(WorkPlane, PlanesAndDirectionsComeBackFromANativeDocument)
{
    TempFolder dir;
    const std::string path = dir.path + "/planes.ils";
    uint64_t groupId = 0, planeId = 0, uId = 0;
    {
        CMDoc d(true);
        groupId = d.group->getId();
        kr::Reference<WorkPlane> w =
            WorkPlane::create(krLinear::Point(0, 0, 1), krLinear::Normal(1, 0, 0), d.group.get(), 6);
        // The offset plane differs from the base plane in both origin and normal, so swapping the
        // two or loading one into both would fail the checks below.
        w->setOffsetPlane(zPlane(-2.5));
        kr::Reference<Direction3d> u = Direction3d::create(krLinear::Vector(0, 1, 0), d.group.get(), 6);
        // Only U is wired, so the loaded plane must have a U direction and a null V direction.
        ASSERT_TRUE(w->setUDirection(u.get()));
        planeId = w->getId();
        uId = u->getId();
        ASSERT_TRUE(saveAs(d, path));
    }
    Opened o = open(path);
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* g = loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(g, nullptr);
    auto* w = dynamic_cast<WorkPlane*>(g->getEntity(epKernel::EntityKey(planeId)));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getBasePlane(), krLinear::Plane(krLinear::Point(0, 0, 1), krLinear::Normal(1, 0, 0)));
    EXPECT_EQ(w->getOffsetPlane(), zPlane(-2.5));
    EXPECT_TRUE(w->isWork());
    ASSERT_NE(w->getUDirection(), nullptr);
    // Loading creates new objects, so the direction is recognised by its id and not by its
    // address.
    EXPECT_EQ(w->getUDirection()->getId(), uId);
    EXPECT_EQ(w->getVDirection(), nullptr);
}
