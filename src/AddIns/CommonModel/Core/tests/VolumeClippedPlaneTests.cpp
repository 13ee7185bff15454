// Volume-clipped planes: the fan and the closed outline of the polygon,
// the centroid, what setting and moving record, undo and the stored form.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFWriteInterface.h"

using namespace epCommonModel;
using namespace cmtest;
using krLinear::Point;

namespace {

// Checks what a VolumeClippedPlane derives from its vertex list, and how that list survives
// transactions, undo and saving. Most tests start from this square of side 2 in the plane z = 0
// and compare triangles, outline edges, centroid or plane origin. The saving tests note the ids,
// let the document go out of scope, reopen the file and find the entity again by id. The last test
// saves through a subclass that reports a hand-built entity type, so that the file holds the older
// form, and expects the ordinary class on reading.
kr::vector<Point> square()
{
    kr::vector<Point> v;
    v.push_back(Point(0, 0, 0));
    v.push_back(Point(2, 0, 0));
    v.push_back(Point(2, 2, 0));
    v.push_back(Point(0, 2, 0));
    return v;
}

// Registers the type before creating the entity in the document's group. Each test in the file
// registers it again, so repeated registration in one process has to work.
kr::Reference<VolumeClippedPlane> made(CMDoc& d)
{
    VolumeClippedPlane::registerType(cmAddIn());
    return VolumeClippedPlane::create(d.group.get(), 2);
}

}  // namespace

TEST(VolumeClippedPlane, ASquareGivesAFanOfTwoAndAClosedOutline)
{
    CMDoc d;
    kr::Reference<VolumeClippedPlane> p = made(d);
    EXPECT_FALSE(p->isBounded());
    // Two vertices are enough to count as bounded but not to form a triangle: the tessellation is
    // null rather than an empty mesh, and there is no outline.
    kr::vector<Point> two;
    two.push_back(Point(0, 0, 0));
    two.push_back(Point(1, 0, 0));
    p->setClipVertices(two);
    EXPECT_TRUE(p->isBounded());
    EXPECT_EQ(p->getTessellation(), nullptr);
    EXPECT_TRUE(p->getEdges().empty());

    p->setClipVertices(square());
    const krGeom::CompactMesh* mesh = p->getTessellation();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumTriangles(), 2);
    // Both triangles of the fan start at vertex 0: first 0, 1, 2 and then 0, 2, 3.
    const krGeom::MeshTriangle* t = mesh->getTriangles();
    EXPECT_EQ(t[0][0], 0);
    EXPECT_EQ(t[0][1], 1);
    EXPECT_EQ(t[0][2], 2);
    EXPECT_EQ(t[1][0], 0);
    EXPECT_EQ(t[1][1], 2);
    EXPECT_EQ(t[1][2], 3);
    // Four vertices give four edges, because the last one runs from (0, 2, 0) back to the first
    // vertex.
    ASSERT_EQ(p->getEdges().size(), 4);
    EXPECT_EQ(p->getEdges()[3].end, krLinear::PointFlt(0, 0, 0));
    EXPECT_EQ(p->evalCentroid(), Point(1, 1, 0));
}

TEST(VolumeClippedPlane, CentroidOfFlatAndEmptyPolygons)
{
    CMDoc d;
    kr::Reference<VolumeClippedPlane> p = made(d);
    // Without vertices: the plane's own origin, not a division by zero.
    krLinear::ParamPlane moved = p->getPlane();
    moved.origin = Point(3, 4, 5);
    p->setPlane(moved);
    const Point none = p->evalCentroid();
    EXPECT_EQ(none, Point(3, 4, 5));
    kr::vector<Point> line;
    line.push_back(Point(0, 0, 0));
    line.push_back(Point(1, 0, 0));
    line.push_back(Point(5, 0, 0));
    p->setClipVertices(line);
    // The three points lie on one line, so there is no area to weigh by. The result is the mean of
    // the vertices, (0 + 1 + 5) / 3 = 2, not the middle of the extent, which would be 2.5.
    EXPECT_EQ(p->evalCentroid(), Point(2, 0, 0));
}

TEST(VolumeClippedPlane, TheSameListRecordsNothingAndTransformIsUndone)
{
    CMDoc d;
    kr::Reference<VolumeClippedPlane> p = made(d);
    p->setClipVertices(square());
    // Kept to show that setting an equal list does not replace the mesh either.
    const krGeom::CompactMesh* mesh = p->getTessellation();
    epKernel::Transaction* t = d.start();
    p->setClipVertices(square());
    EXPECT_FALSE(recorded(t, p.get()));
    d.end(t);
    EXPECT_EQ(p->getTessellation(), mesh);

    t = d.start();
    krLinear::AffineMatrix up(1.0);
    up.translate(krLinear::Vector(0, 0, 4));
    // The vertices and the plane's origin move in one transaction, so the single undo below has to
    // bring both back.
    p->transform(up);
    d.end(t);
    EXPECT_EQ(p->getClipVertices()[2], Point(2, 2, 4));
    EXPECT_EQ(p->getPlane().origin, Point(0, 0, 4));
    // The drawing follows the moved polygon.
    EXPECT_FLOAT_EQ(p->getTessellation()->getVertices()[0].z, 4.0f);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(p->getClipVertices()[2], Point(2, 2, 0));
    EXPECT_EQ(p->getPlane().origin, Point(0, 0, 0));
    // The mesh is asked for again after the undo, since the drawn height must return to 0 along
    // with the vertices.
    EXPECT_FLOAT_EQ(p->getTessellation()->getVertices()[0].z, 0.0f);
}

TEST(VolumeClippedPlane, SavedAndReopenedItHoldsItsPolygon)
{
    VolumeClippedPlane::registerType(cmAddIn());
    TempFolder dir;
    // The ids are declared outside the block because they must outlive the first document; they
    // are the only link to the reopened entity.
    uint64_t id = 0, groupId = 0;
    {
        CMDoc d(true);
        kr::Reference<VolumeClippedPlane> p = VolumeClippedPlane::create(d.group.get(), 0);
        p->setClipVertices(square());
        id = p->getId();
        groupId = d.group->getId();
        ASSERT_TRUE(saveAs(d, dir.path + "/volume.ils"));
    }
    Opened o = open(dir.path + "/volume.ils");
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* group = loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(group, nullptr);
    VolumeClippedPlane* p = VolumeClippedPlane::getAsVolumeClippedPlane(group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->getClipVertices().size(), 4);
    EXPECT_EQ(p->getClipVertices()[1], Point(2, 0, 0));
}

namespace {

// Writes the polygon as older releases did: a packet of the point-list
// property type, then its index in the member.
class OlderVerticesMember : public epKernel::MemberDescBase {
public:
    explicit OlderVerticesMember(const epKernel::PropertyType* type)
        : MemberDescBase(krString::CString("m_clipVertices"), type, 0, epKernel::kMemberPersistent)
    {
    }
    // Wraps a copy of the polygon in a property value, writes that as its own packet and leaves
    // only the packet's index in the member.
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        // The packet call that takes a property type is made on the binary writer; with any other
        // writer the assertion fails and nothing is written.
        auto* binary = dynamic_cast<epKernel::PFBinWriteInterface*>(writer);
        ASSERT_NE(binary, nullptr);
        const auto* type = static_cast<const epKernel::PropertyType*>(m_type);
        // This reference must stay alive until the end of the method, because the index is looked
        // up by the address of this very object after its packet is closed.
        kr::Reference<epKernel::PropertyValue<kr::vector<Point>>> value(new epKernel::PropertyValue<kr::vector<Point>>(
            type, static_cast<VolumeClippedPlane*>(entity)->getClipVertices()));
        binary->startPacket(value.get(), *type);
        type->writeData(binary, value.get());
        binary->endPacket();
        epKernel::IPFWriterContext* context = writer->getWriterContext();
        writer->writeInt(context->getPropertyObjectIndex(context->getGroup(), value.get()));
    }
    // Left empty because this member only serves for writing; the reopened file is read through
    // the registered type.
    void readData(epKernel::IPFReadInterface*, epKernel::Entity*) override {}
    using MemberDescBase::readData;
};

epKernel::EntityType* olderVolumeType()
{
    // Built once, on first use, and then shared by all objects of the older class.
    static epKernel::EntityType* t = [] {
        static epKernel::Creator<VolumeClippedPlane> creator;
        // Not registered: the file names the registered type.
        kr::Reference<epKernel::EntityType> made = epKernel::EntityType::create(
            "epCommonModel::VolumeClippedPlane", cmAddIn(), "epCommonModel::Plane", &creator);
        // The extra reference keeps the type alive once the local one is released, since only the
        // raw pointer is returned and stored.
        made->ref();
        kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
            1, static_cast<epKernel::ESchemaVersion>(2), epKernel::eSchemaWritten, made.get(), true);
        // The cast below relies on this name being a property type; the test asserts that before
        // it creates the first object of the older class.
        const epKernel::Type* prop = epKernel::TypeRegistry::get()->getType("Property<Vector<LPoint>>");
        r1->addMember(new OlderVerticesMember(static_cast<const epKernel::PropertyType*>(prop)));
        return made.get();
    }();
    return t;
}

class OlderVolumeClippedPlane : public VolumeClippedPlane {
public:
    // This override is the whole difference from the base class: saving asks the object for its
    // type and so meets the older member.
    const epKernel::EntityType& getType() const override { return *olderVolumeType(); }
};

}  // namespace

TEST(VolumeClippedPlane, TheOlderPropertyFormOfThePolygonReadsBackEqual)
{
    VolumeClippedPlane::registerType(cmAddIn());
    const epKernel::Type* prop = epKernel::TypeRegistry::get()->getType("Property<Vector<LPoint>>");
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(prop->isPropertyType());
    TempFolder dir;
    kr::vector<Point> polygon = square();
    // A fifth vertex adds a negative, a large and a fractional coordinate. All three are exact in
    // a double, so the comparison after reading can be exact too.
    polygon.push_back(Point(-1.5, 1e6, 3.25));
    uint64_t id = 0, emptyId = 0, groupId = 0;
    {
        CMDoc d(true);
        // Created with new and added to the group by hand, because create() returns the ordinary
        // class.
        kr::Reference<OlderVolumeClippedPlane> p(new OlderVolumeClippedPlane());
        d.group->addEntity(kr::Reference<epKernel::Entity>(p.get()), true);
        p->setClipVertices(polygon);
        // A second entity without vertices covers the empty list in the older form.
        kr::Reference<OlderVolumeClippedPlane> none(new OlderVolumeClippedPlane());
        d.group->addEntity(kr::Reference<epKernel::Entity>(none.get()), true);
        id = p->getId();
        emptyId = none->getId();
        groupId = d.group->getId();
        ASSERT_TRUE(saveAs(d, dir.path + "/older.ils"));
    }
    Opened o = open(dir.path + "/older.ils");
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* group = loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(group, nullptr);
    VolumeClippedPlane* p = VolumeClippedPlane::getAsVolumeClippedPlane(group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(p, nullptr);
    // The object comes back with the registered type, not the hand-built one it was saved with.
    EXPECT_EQ(&p->getType(), &VolumeClippedPlane::type());
    ASSERT_EQ(p->getClipVertices().size(), polygon.size());
    for (int i = 0; i < polygon.size(); ++i)
        EXPECT_EQ(p->getClipVertices()[i], polygon[i]) << i;
    EXPECT_TRUE(p->isBounded());
    VolumeClippedPlane* empty =
        VolumeClippedPlane::getAsVolumeClippedPlane(group->getEntity(epKernel::EntityKey(emptyId)));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getClipVertices().empty());
}
