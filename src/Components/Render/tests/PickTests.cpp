/*
 * Draws lines, filled and unfilled meshes and points through a PickContext and checks which of
 * them register as hits at a pick point or in a pick box. The fixture's camera maps one world unit
 * to one pixel, so coordinates in the tests can be read as pixels. A typical test sets the pick
 * region and an id, then draws, then reads hit(), hits() or getHits(). A region needs a pushed
 * camera, and drawing without an id records nothing.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Base/Linear/Point.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"
#include "Render/Pick.h"

using namespace krRen;

namespace {

class PickTestId : public OutputId {};

// Orthographic view of 100 x 100 world units onto 100 x 100 pixels, so a
// world point (x, y, -10) lies at pixel (x, y); no minimum pick radius.
class PickFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        krGeom::EyeSpaceFrustum frustum;
        frustum.setOrthographic(true);
        frustum.setFrame(krLinear::Tuple2(0.0, 0.0), krLinear::Tuple2(100.0, 100.0));
        camera.setFrustum(frustum);
        krGeom::Viewport vp;
        vp.setSize(100, 100);
        camera.setViewport(vp);
        camera.setMinimumPickRadius(0.0);
        // Pushed last, once frustum, viewport and pick radius are all set, so the context gets the
        // finished camera.
        ctx.pushCamera(&camera);
        id = new PickTestId;
        other = new PickTestId;
    }
    void TearDown() override { ctx.popCamera(); }

    krGeom::Camera camera;
    PickContext ctx;
    kr::Reference<PickTestId> id;
    kr::Reference<PickTestId> other;
};

krLinear::Point2 pickAt(double x, double y) { return krLinear::Point2(x, y); }

// One triangle over the lower-left half of the view.
void pickFillTriangle(krGeom::CompactMesh& mesh)
{
    const int32_t tri[3] = {0, 1, 2};
    mesh.copyTriangles(1, tri);
}

}  // namespace

TEST_F(PickFixture, CameraProjectsWorldOntoPixels)
{
    krLinear::Point out;
    ASSERT_TRUE(camera.project(krLinear::Point(30.0, 40.0, -10.0), out));
    EXPECT_NEAR(out[0], 30.0, 1e-9);
    EXPECT_NEAR(out[1], 40.0, 1e-9);
}

TEST_F(PickFixture, NothingIsPickedWithoutAnId)
{
    ctx.setPickPoint(pickAt(50, 50));
    const float strip[6] = {0, 50, -10, 100, 50, -10};
    const float point[3] = {50, 50, -10};
    ctx.lineOutput().lineStrip(2, strip);
    ctx.pointOutput().points(1, point);
    EXPECT_FALSE(ctx.hit());

    ctx.id(id.get());
    // A null id after a valid one turns picking off again, as if none had been set.
    ctx.id(nullptr);
    ctx.lineOutput().lineStrip(2, strip);
    ctx.pointOutput().points(1, point);
    EXPECT_FALSE(ctx.hit());

    ctx.id(id.get());
    ctx.lineOutput().lineStrip(2, strip);
    EXPECT_TRUE(ctx.hit());
}

TEST_F(PickFixture, OneHitPerStripWhateverItsSegments)
{
    ctx.setPickPoint(pickAt(50, 50));
    ctx.id(id.get());
    // Many short segments inside the pick square.
    float strip[3 * 8];
    // Points run from x = 48 to 51.5 at y = 50, so all seven segments pass within reach of (50,
    // 50), yet the strip counts once.
    for (int i = 0; i < 8; ++i) {
        strip[3 * i] = 48.0f + 0.5f * i;
        strip[3 * i + 1] = 50.0f;
        strip[3 * i + 2] = -10.0f;
    }
    ctx.lineOutput().lineStrip(8, strip);
    EXPECT_EQ(ctx.lineOutput().hits().size(), 1);
    ctx.lineOutput().lineStrip(8, strip);
    EXPECT_EQ(ctx.lineOutput().hits().size(), 2);

    const float away[6] = {0, 90, -10, 100, 90, -10};
    ctx.lineOutput().lineStrip(2, away);
    EXPECT_EQ(ctx.lineOutput().hits().size(), 2);

    // Point by point, with a transform moving the far strip under the pick point.
    krLinear::AffineMatrix down(1.0);
    // Element 10 shifts y: the strip at 90 lands at 90 - 40 = 50, through the pick point.
    static_cast<double*>(down)[10] = -40.0;
    ctx.lineOutput().setTransform(down);
    ctx.lineOutput().beginLineStrip(2);
    ctx.lineOutput().vertex3fv(away);
    ctx.lineOutput().vertex3fv(away + 3);
    ctx.lineOutput().endLineStrip();
    EXPECT_EQ(ctx.lineOutput().hits().size(), 3);
    EXPECT_EQ(ctx.lineOutput().hits()[2]->getId(), id.get());
}

TEST_F(PickFixture, HitsListLinesThenMeshesThenPoints)
{
    const krGeom::MeshVertex v[3] = {{0, 0, -10}, {100, 0, -10}, {0, 100, -10}};
    krGeom::CompactMesh mesh(3, v);
    pickFillTriangle(mesh);
    ctx.setPickPoint(pickAt(20, 20));

    // Drawn as point, mesh, line, the reverse of the order getHits returns. The point keeps the id
    // that was current when it was drawn, which is why hits[2] later gives other.
    ctx.id(other.get());
    const float point[3] = {20, 20, -10};
    ctx.pointOutput().points(1, point);
    ctx.id(id.get());
    ctx.meshOutput().setMesh(&mesh);
    ctx.meshOutput().setFilled(true);
    ctx.meshOutput().outputAll();
    const float strip[6] = {0, 20, -10, 100, 20, -10};
    ctx.lineOutput().lineStrip(2, strip);

    IntersectionRecs hits;
    // A leftover record, to show that getHits replaces the contents: 3 entries follow, not 4.
    hits.push_back(kr::Reference<IntersectionRec>(new IntersectionRec(nullptr)));
    ctx.getHits(hits);
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0]->getId(), id.get());
    EXPECT_EQ(hits[0]->getMesh(), nullptr);
    EXPECT_EQ(hits[1]->getMesh(), &mesh);
    EXPECT_EQ(hits[2]->getId(), other.get());
}

TEST_F(PickFixture, FilledMeshHitsInsideUnfilledOnlyNearEdges)
{
    const krGeom::MeshVertex v[3] = {{0, 0, -10}, {100, 0, -10}, {0, 100, -10}};
    krGeom::CompactMesh mesh(3, v);
    pickFillTriangle(mesh);
    ctx.id(id.get());
    ctx.meshOutput().setMesh(&mesh);

    struct Case {
        double x, y;
        bool filled;
        bool hit;
    };
    // (30, 30) is 30 from the bottom and left edges and about 28 from the long one; (80, 80) lies
    // beyond it, since 80 + 80 > 100.
    const Case cases[] = {
        {30, 30, true, true},    // inside
        {30, 30, false, false},  // inside, far from every edge
        {30, 2, false, true},    // within the pick square of the bottom edge
        {80, 80, true, false},   // outside
    };
    for (const Case& c : cases) {
        // Drops the hit, mesh, id and filled flag of the previous case, so they are all set again
        // below.
        ctx.meshOutput().reset();
        ctx.meshOutput().setMesh(&mesh);
        ctx.meshOutput().id(id.get());
        ctx.setPickPoint(pickAt(c.x, c.y));
        ctx.meshOutput().setFilled(c.filled);
        ctx.meshOutput().outputAll();
        EXPECT_EQ(ctx.meshOutput().hit(), c.hit) << c.x << "," << c.y << " filled " << c.filled;
    }
}

TEST_F(PickFixture, PointReachGrowsWithItsSize)
{
    struct Case {
        float size;
        float offset;
        bool hit;
    };
    // Reach is half the point size plus that of the pick square. Size 0 hits at 3.5 and misses at
    // 4.5; size 10 adds 5, giving 8.5 and 9.5.
    const Case cases[] = {
        {10.0f, 8.5f, true}, {10.0f, 9.5f, false}, {0.0f, 3.5f, true}, {0.0f, 4.5f, false},
    };
    for (const Case& c : cases) {
        ctx.pointOutput().reset();
        ctx.pointOutput().id(id.get());
        ctx.setPickPoint(pickAt(50, 50));
        ctx.pointOutput().setPointSize(c.size);
        // Offset on both axes: at 8.5 the straight distance is about 12, so the test is per axis,
        // a square rather than a circle.
        const float p[3] = {50.0f + c.offset, 50.0f - c.offset, -10.0f};
        ctx.pointOutput().points(1, p);
        EXPECT_EQ(ctx.pointOutput().hit(), c.hit) << "size " << c.size << " offset " << c.offset;
    }

    // A pick box takes the box itself, whatever the point size.
    ctx.pointOutput().reset();
    ctx.pointOutput().id(id.get());
    ctx.setPickBox(krLinear::Range2d(pickAt(10, 10), pickAt(30, 30)));
    ctx.pointOutput().setPointSize(40.0f);
    const double inside[3] = {25, 25, -10};
    // 5 outside the box edge at 30. Half of size 40 would cover that gap if the size counted.
    const double outside[3] = {35, 25, -10};
    ctx.pointOutput().point(outside);
    EXPECT_FALSE(ctx.pointOutput().hit());
    ctx.pointOutput().point(inside);
    EXPECT_TRUE(ctx.pointOutput().hit());
}

TEST_F(PickFixture, StripBufferGrowsAndDropsExcessPoints)
{
    LinePickOutput& line = ctx.lineOutput();
    line.beginLineStrip(10);
    EXPECT_EQ(line.bufferCapacity(), 10);
    line.beginLineStrip(100);
    EXPECT_EQ(line.bufferCapacity(), 100);
    // A smaller request keeps the larger buffer; the capacity does not shrink.
    line.beginLineStrip(5);
    EXPECT_EQ(line.bufferCapacity(), 100);
    line.endLineStrip();

    // Points beyond the announced count are dropped, not written past the buffer.
    ctx.setPickPoint(pickAt(50, 50));
    ctx.id(id.get());
    const float far[6] = {0, 90, -10, 100, 90, -10};
    const float under[3] = {50, 50, -10};
    line.beginLineStrip(2);
    line.vertex3fv(far);
    line.vertex3fv(far + 3);
    // 500 points would overrun the capacity of 100, and one of them kept would show up as a hit.
    for (int i = 0; i < 500; ++i)
        line.vertex3fv(under);
    line.endLineStrip();
    EXPECT_FALSE(line.hit());

    PointPickOutput& points = ctx.pointOutput();
    points.beginPoints(1);
    points.vertex3fv(far);
    for (int i = 0; i < 500; ++i)
        points.vertex3fv(under);
    points.endPoints();
    EXPECT_FALSE(points.hit());

    // A vertex outside any begin/end pair is ignored.
    line.vertex3fv(under);
    line.endLineStrip();
    EXPECT_FALSE(line.hit());
}

TEST_F(PickFixture, ResetDropsHitsIdAndOpenStrip)
{
    ctx.setPickPoint(pickAt(50, 50));
    ctx.id(id.get());
    // Taken before the strip is drawn, so it counts the outputs' three references but not the hit
    // record's. Ending at held - 3 therefore proves the record is gone too.
    const int held = id->refs();
    const float under[6] = {40, 50, -10, 60, 50, -10};
    ctx.lineOutput().lineStrip(2, under);
    ASSERT_TRUE(ctx.hit());

    ctx.lineOutput().beginLineStrip(2);
    ctx.lineOutput().vertex3fv(under);
    ctx.lineOutput().reset();
    ctx.meshOutput().reset();
    ctx.pointOutput().reset();
    EXPECT_FALSE(ctx.hit());
    EXPECT_EQ(ctx.pointOutput().getPointSize(), 1.0f);
    // The three outputs let go, and the dropped hit record with them.
    EXPECT_EQ(id->refs(), held - 3);

    ctx.lineOutput().id(id.get());
    // If the strip opened before reset() had survived, this second point would complete a segment
    // from 40 to 60 through the pick point.
    ctx.lineOutput().vertex3fv(under + 3);
    ctx.lineOutput().endLineStrip();
    EXPECT_FALSE(ctx.hit());
}

TEST_F(PickFixture, RecordForgetsItsMeshWhenTheMeshGoes)
{
    const krGeom::MeshVertex v[3] = {{0, 0, -10}, {100, 0, -10}, {0, 100, -10}};
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh(3, v));
    kr::Reference<IntersectionRec> rec(new IntersectionRec(id.get()));
    rec->setMesh(mesh.get());
    EXPECT_EQ(rec->getMesh(), mesh.get());
    // Drops the last reference: the record does not keep its mesh alive, and getMesh() turns null
    // instead of dangling.
    mesh = nullptr;
    EXPECT_EQ(rec->getMesh(), nullptr);

    // Moving to another mesh leaves the first one's destruction unheard.
    kr::Reference<krGeom::CompactMesh> a(new krGeom::CompactMesh(3, v));
    kr::Reference<krGeom::CompactMesh> b(new krGeom::CompactMesh(3, v));
    rec->setMesh(a.get());
    rec->setMesh(b.get());
    a = nullptr;
    EXPECT_EQ(rec->getMesh(), b.get());
    // The record goes first here, so destroying b must not reach back to it.
    rec = nullptr;
    b = nullptr;
}

TEST(PickContext, PickRegionNeedsACamera)
{
    PickContext ctx;
    EXPECT_EQ(ctx.mode(), ePickMode);
    // Both setters throw without a camera, so pushCamera has to come before them.
    EXPECT_THROW(ctx.setPickPoint(krLinear::Point2(1, 1)), std::logic_error);
    EXPECT_THROW(ctx.setPickBox(krLinear::Range2d(krLinear::Point2(0, 0), krLinear::Point2(1, 1))), std::logic_error);
    // The point size alone needs no camera yet.
    ctx.pointOutput().setPointSize(3.0f);
    EXPECT_EQ(ctx.pointOutput().getPointSize(), 3.0f);
}
