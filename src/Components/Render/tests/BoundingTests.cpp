/*
 * Checks that geometry sent through a BoundingContext's line, point and mesh outputs grows one
 * shared bounding box, and that intersectBoxFrustum tests a moved mesh's box against a view
 * volume. Each test sends strips, points or a mesh with known corners and compares the box read
 * back from the context. A context starts with an invalid box and keeps accumulating, so tests
 * that need a fresh box build a new context. The two helpers at the top compare boxes and build
 * translations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Frustum.h"
#include "GeometryDefinitions/MeshElements.h"
#include "Render/Bounding.h"

using namespace krRen;

namespace {

// The default tolerance of zero demands exact equality, which suits whole-number corners; rotated
// boxes must pass a tolerance. The ASSERT returns from this helper only, so the calling test
// carries on after an invalid box.
void expectBoundingBox(const krGeom::BoundingBox& box, float x0, float y0, float z0, float x1, float y1, float z1,
                       float tol = 0.0f)
{
    ASSERT_TRUE(box.isValid());
    EXPECT_NEAR(box.min()[0], x0, tol);
    EXPECT_NEAR(box.min()[1], y0, tol);
    EXPECT_NEAR(box.min()[2], z0, tol);
    EXPECT_NEAR(box.max()[0], x1, tol);
    EXPECT_NEAR(box.max()[1], y1, tol);
    EXPECT_NEAR(box.max()[2], z1, tol);
}

krLinear::AffineMatrix boundingTranslation(double x, double y, double z)
{
    krLinear::AffineMatrix m(1.0);
    double* e = m;
    // The twelve doubles are four rows of three, and row 3 is the translation added to a row
    // vector, so elements 9 to 11 are x, y and z.
    e[9] = x;
    e[10] = y;
    e[11] = z;
    return m;
}

}  // namespace

TEST(BoundingContext, StripGivesItsBoxWhicheverWayItCame)
{
    const float strip[6] = {0, 0, 0, 1, 2, 3};
    {
        BoundingContext ctx;
        EXPECT_EQ(ctx.mode(), eBoundingMode);
        EXPECT_FALSE(ctx.getBoundingBox().isValid());
        ctx.lineOutput().lineStrip(2, strip);
        expectBoundingBox(ctx.getBoundingBox(), 0, 0, 0, 1, 2, 3);
    }
    {
        BoundingContext ctx;
        LineOutput& line = ctx.lineOutput();
        line.beginLineStrip(2);
        line.vertex3fv(strip);
        line.vertex3fv(strip + 3);
        line.endLineStrip();
        expectBoundingBox(ctx.getBoundingBox(), 0, 0, 0, 1, 2, 3);
    }
    {
        BoundingContext ctx;
        PointOutput& pts = ctx.pointOutput();
        pts.points(2, strip);
        expectBoundingBox(ctx.getBoundingBox(), 0, 0, 0, 1, 2, 3);
        // Only x lies outside the present box; 0.5 is inside the y and z ranges. The minimum x
        // must therefore move to -4 while the other five limits stay.
        const double far[3] = {-4.0, 0.5, 0.5};
        pts.point(far);
        expectBoundingBox(ctx.getBoundingBox(), -4, 0, 0, 1, 2, 3);
    }
}

TEST(BoundingContext, EmptyStripsAddNothingAndBoxesAccumulate)
{
    BoundingContext ctx;
    ctx.lineOutput().beginLineStrip(0);
    ctx.lineOutput().endLineStrip();
    ctx.pointOutput().beginPoints(0);
    ctx.pointOutput().endPoints();
    // A count of zero comes with a null pointer here, so the call must add nothing without reading
    // any vertex.
    ctx.lineOutput().lineStrip(0, nullptr);
    EXPECT_FALSE(ctx.getBoundingBox().isValid());

    const float strip[6] = {0, 0, 0, 1, 2, 3};
    ctx.lineOutput().lineStrip(2, strip);
    // The transform affects only what is sent afterwards. The second strip covers x from 10 to 11,
    // and its union with the earlier 0 to 1 gives 0 to 11.
    ctx.lineOutput().setTransform(boundingTranslation(10, 0, 0));
    ctx.lineOutput().lineStrip(2, strip);
    expectBoundingBox(ctx.getBoundingBox(), 0, 0, 0, 11, 2, 3);

    // An end without a fresh begin adds the last strip's box again, not more.
    ctx.lineOutput().endLineStrip();
    expectBoundingBox(ctx.getBoundingBox(), 0, 0, 0, 11, 2, 3);

    // reset() drops the transform and the current strip.
    ctx.lineOutput().reset();
    // After the reset there is no current strip to add, yet the box gathered so far must survive
    // unchanged.
    ctx.lineOutput().endLineStrip();
    expectBoundingBox(ctx.getBoundingBox(), 0, 0, 0, 11, 2, 3);
}

TEST(BoundingContext, RotatedStripAddsTheBoxOfItsRotatedLocalBox)
{
    BoundingContext ctx;
    const double c = std::sqrt(0.5);
    krLinear::AffineMatrix rot(1.0);
    double* e = rot;
    // Row vectors: p * M, so row 0 is the image of x.
    e[0] = c;
    e[1] = c;
    e[3] = -c;
    e[4] = c;
    ctx.lineOutput().setTransform(rot);
    // Both end points turn onto x = 0, so a box of the points alone would have no width. The
    // expected width comes from turning the corners of the local box: (1,0) goes to (0.7071,
    // 0.7071), (0,1) to (-0.7071, 0.7071) and (1,1) to (0, 1.4142).
    const float strip[6] = {0, 0, 0, 1, 1, 0};
    ctx.lineOutput().lineStrip(2, strip);
    expectBoundingBox(ctx.getBoundingBox(), -0.7071f, 0, 0, 0.7071f, 1.4142f, 0, 1e-4f);
}

TEST(BoundingContext, MeshAddsItsVertexBoxWhateverTheFlags)
{
    const krGeom::MeshVertex v[3] = {{0, 0, 0}, {2, 0, 1}, {0, 3, 0}};
    krGeom::CompactMesh mesh(3, v);

    BoundingContext filled;
    filled.meshOutput().setMesh(&mesh);
    filled.meshOutput().setFilled(true);
    filled.meshOutput().outputAll();
    expectBoundingBox(filled.getBoundingBox(), 0, 0, 0, 2, 3, 1);

    BoundingContext edges;
    edges.meshOutput().setMesh(&mesh);
    // The mesh's z range of 0 to 1 moves to -5 to -4. This context never calls setFilled, and the
    // box must come out the same way regardless.
    edges.meshOutput().setTransform(boundingTranslation(0, 0, -5));
    edges.meshOutput().outputActive();
    expectBoundingBox(edges.getBoundingBox(), 0, 0, -5, 2, 3, -4);
    edges.meshOutput().outputInactive();
    expectBoundingBox(edges.getBoundingBox(), 0, 0, -5, 2, 3, -4);

    BoundingContext none;
    EXPECT_THROW(none.meshOutput().outputAll(), std::logic_error);
}

TEST(IntersectBoxFrustum, MovedMeshBoxAgainstViewVolume)
{
    // The triangle is flat at z = 0, so the z of each translation below is its exact position
    // along the view: -0.5 falls short of the near distance 1, and -200 passes the far distance
    // 100.
    const krGeom::MeshVertex v[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    krGeom::CompactMesh mesh(3, v);
    // Eye at the origin looking along -z, depth 1..100.
    const krGeom::Frustum frustum(-1, 1, -1, 1, 1, 100, true);

    struct Case {
        double x, y, z;
        bool meets;
    };
    const Case cases[] = {
        {0, 0, -10, true},     // straight ahead
        {0, 0, 10, false},     // behind the eye
        {0, 0, -200, false},   // beyond the far plane
        {50, 0, -10, false},   // far off to the side
        {0, 0, -0.5, false},   // before the near plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(intersectBoxFrustum(boundingTranslation(c.x, c.y, c.z), mesh, frustum), c.meets)
            << c.x << " " << c.y << " " << c.z;

    // A mesh without vertices has no box to test, so the answer must be false even at (0, 0, -10),
    // where the triangle above does meet the frustum.
    krGeom::CompactMesh empty;
    EXPECT_FALSE(intersectBoxFrustum(boundingTranslation(0, 0, -10), empty, frustum));
}
