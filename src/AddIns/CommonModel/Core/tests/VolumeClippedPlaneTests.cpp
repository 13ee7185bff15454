// Volume-clipped planes: the fan and the closed outline of the polygon,
// the centroid, what setting and moving record, undo and the stored form.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"

using namespace epCommonModel;
using namespace cmtest;
using krLinear::Point;

namespace {

kr::vector<Point> square()
{
    kr::vector<Point> v;
    v.push_back(Point(0, 0, 0));
    v.push_back(Point(2, 0, 0));
    v.push_back(Point(2, 2, 0));
    v.push_back(Point(0, 2, 0));
    return v;
}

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
    const krGeom::MeshTriangle* t = mesh->getTriangles();
    EXPECT_EQ(t[0][0], 0);
    EXPECT_EQ(t[0][1], 1);
    EXPECT_EQ(t[0][2], 2);
    EXPECT_EQ(t[1][0], 0);
    EXPECT_EQ(t[1][1], 2);
    EXPECT_EQ(t[1][2], 3);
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
    EXPECT_EQ(p->evalCentroid(), Point(2, 0, 0));
}

TEST(VolumeClippedPlane, TheSameListRecordsNothingAndTransformIsUndone)
{
    CMDoc d;
    kr::Reference<VolumeClippedPlane> p = made(d);
    p->setClipVertices(square());
    const krGeom::CompactMesh* mesh = p->getTessellation();
    epKernel::Transaction* t = d.start();
    p->setClipVertices(square());
    EXPECT_FALSE(recorded(t, p.get()));
    d.end(t);
    EXPECT_EQ(p->getTessellation(), mesh);

    t = d.start();
    krLinear::AffineMatrix up(1.0);
    up.translate(krLinear::Vector(0, 0, 4));
    p->transform(up);
    d.end(t);
    EXPECT_EQ(p->getClipVertices()[2], Point(2, 2, 4));
    EXPECT_EQ(p->getPlane().origin, Point(0, 0, 4));
    // The drawing follows the moved polygon.
    EXPECT_FLOAT_EQ(p->getTessellation()->getVertices()[0].z, 4.0f);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(p->getClipVertices()[2], Point(2, 2, 0));
    EXPECT_EQ(p->getPlane().origin, Point(0, 0, 0));
    EXPECT_FLOAT_EQ(p->getTessellation()->getVertices()[0].z, 0.0f);
}

TEST(VolumeClippedPlane, SavedAndReopenedItHoldsItsPolygon)
{
    VolumeClippedPlane::registerType(cmAddIn());
    TempFolder dir;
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
