/*
 * Checks the conversions between tessellation results and compact meshes, and who owns the strips
 * held in the result containers. Curve data goes to a mesh and back, face data is flattened into a
 * compact form, and a mesh is turned into face data, with null, empty and undersized input tried
 * along the way. Two helpers make vertices whose coordinates follow from their parameter or index,
 * so a misplaced vertex shows up as a wrong number. Conversion results arrive as raw pointers and
 * are put into unique_ptr at once.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GeometryDefinitions/CompactMesh.h"
#include "Tessellation/TessResults.h"

using namespace krTess;
using krLinear::Point2;
using krLinear::PointFlt;
using krLinear::VectorFlt;

namespace {

// Each parameter t gives the point (t, 2t, 1). The strip is allocated with new and passes to the
// CurveData it is appended to, which deletes it, so a test must not delete it as well.
CurveLineStrip* resultsStrip(std::initializer_list<double> params)
{
    CurveLineStrip* s = new CurveLineStrip();
    for (double t : params)
        s->vertices.append(CurveVertex(PointFlt(float(t), float(2 * t), 1.0f), t));
    return s;
}

// The index is encoded twice, as x = i and u = i / 2, so a vertex can be recognised after
// reordering: index 8 gives x = 8 and u = 4.
SurfaceVertex resultsVertex(int i)
{
    return SurfaceVertex(PointFlt(float(i), 0.0f, 0.0f), VectorFlt(0.0f, 0.0f, 1.0f), Point2(i * 0.5, 1.0));
}

}  // namespace

TEST(TessResultsCurveMesh, fewerThanTwoVerticesGiveNoMesh)
{
    EXPECT_EQ(createMesh(nullptr), nullptr);
    CurveData one;
    one.lineStrips.append(resultsStrip({0.5}));
    // The limit is on the total number of vertices and not on each strip, as the next case shows.
    EXPECT_EQ(createMesh(&one), nullptr);

    // Two strips of one vertex each still make a mesh.
    CurveData two;
    two.lineStrips.append(resultsStrip({0.25}));
    two.lineStrips.append(resultsStrip({0.75}));
    std::unique_ptr<krGeom::CompactMesh> mesh(createMesh(&two));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->refs(), 0);
    ASSERT_EQ(mesh->getNumLineStrips(), 2);
    EXPECT_EQ(mesh->getLineStripLengths()[0], 1);
    EXPECT_EQ(mesh->getLineStripLengths()[1], 1);
    // Strip points are indices into the shared vertex array, laid end to end. The first strip uses
    // one entry, so the second strip starts at entry 1 and refers to vertex 1.
    EXPECT_EQ(mesh->getLineStripPoints()[1], 1);
    // A curve has one parameter, so it travels in u and v stays zero.
    EXPECT_FLOAT_EQ(mesh->getUVs()[1].u, 0.75f);
    EXPECT_FLOAT_EQ(mesh->getUVs()[1].v, 0.0f);
}

TEST(TessResultsCurveMesh, curveDataRoundTripsThroughTheMesh)
{
    CurveData data;
    data.lineStrips.append(resultsStrip({0.0, 0.1, 0.2}));
    data.lineStrips.append(new CurveLineStrip());  // an empty strip keeps its place
    data.lineStrips.append(resultsStrip({1.0, 2.0}));
    std::unique_ptr<krGeom::CompactMesh> mesh(createMesh(&data));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getNumVertices(), 5);
    std::unique_ptr<CurveData> back(createCurveData(mesh.get()));
    ASSERT_EQ(back->lineStrips.size(), 3);
    EXPECT_EQ(back->lineStrips[1]->vertices.size(), 0);
    // Strip 1 is the empty one, which leaves strips 0 and 2 to compare.
    for (int s : {0, 2})
        for (int k = 0; k < data.lineStrips[s]->vertices.size(); ++k) {
            const CurveVertex& a = data.lineStrips[s]->vertices[k];
            const CurveVertex& b = back->lineStrips[s]->vertices[k];
            EXPECT_EQ(a.point, b.point);
            // The parameter is a double here but passes through the mesh as a float. A value such
            // as 0.1 comes back rounded, so both sides are rounded before comparing.
            EXPECT_EQ(float(a.param), float(b.param));
        }
    // Rounding happens on the first conversion. Converting the result again must therefore give
    // exactly the same numbers.
    std::unique_ptr<krGeom::CompactMesh> again(createMesh(back.get()));
    ASSERT_TRUE(again);
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(again->getVertices()[v].x, mesh->getVertices()[v].x);
        EXPECT_EQ(again->getUVs()[v].u, mesh->getUVs()[v].u);
    }
    EXPECT_EQ(createCurveData(nullptr), nullptr);
}

TEST(TessResultsCopies, curveAndFaceDataCopiesOwnTheirStrips)
{
    CurveData data;
    data.lineStrips.append(resultsStrip({0.0, 1.0}));
    data.lineStrips.append(nullptr);  // destruction skips null entries
    {
        CurveData copy(data);
        ASSERT_EQ(copy.lineStrips.size(), 2);
        // Different addresses show that the strip was copied deeply. Sharing it would delete it
        // twice when the copy leaves this scope.
        EXPECT_NE(copy.lineStrips[0], data.lineStrips[0]);
        EXPECT_EQ(copy.lineStrips[1], nullptr);
        CurveData assigned;
        assigned = data;
        EXPECT_NE(assigned.lineStrips[0], data.lineStrips[0]);
        std::unique_ptr<CurveData> clone(data.clone());
        EXPECT_EQ(clone->lineStrips[0]->vertices.size(), 2);
    }
    // The source is intact after the copies are gone (ASan checks the rest).
    EXPECT_EQ(data.lineStrips[0]->vertices[1].param, 1.0);

    FaceData face;
    face.triStrips.append(new SurfaceTriStrip());
    face.triStrips[0]->vertices.append(resultsVertex(1));
    face.triFans.append(new SurfaceTriFan());
    face.quadStrips.append(new SurfaceQuadStrip());
    {
        FaceData copy(face);
        EXPECT_NE(copy.triStrips[0], face.triStrips[0]);
        EXPECT_NE(copy.triFans[0], face.triFans[0]);
        EXPECT_NE(copy.quadStrips[0], face.quadStrips[0]);
        // Here the target already owns strips, so the assignment has to replace them and not add
        // to them.
        copy = face;
        EXPECT_EQ(copy.triStrips[0]->vertices.size(), 1);
    }
    EXPECT_EQ(face.triStrips[0]->vertices.size(), 1);
}

TEST(TessResultsFaceData, compactFaceDataFlattensTrianglesThenStrips)
{
    // The input holds two triangles (vertices 0 to 5), a strip of five (6 to 10) and a fan of
    // three (20 to 22), 14 vertices in all.
    FaceData face;
    for (int t = 0; t < 2; ++t) {
        SurfaceTriangle tri;
        for (int c = 0; c < 3; ++c)
            tri.vertices[c] = resultsVertex(3 * t + c);
        face.triangles.append(tri);
    }
    SurfaceTriStrip* strip = new SurfaceTriStrip();
    for (int i = 0; i < 5; ++i)
        strip->vertices.append(resultsVertex(6 + i));
    face.triStrips.append(strip);
    SurfaceTriFan* fan = new SurfaceTriFan();
    for (int i = 0; i < 3; ++i)
        fan->vertices.append(resultsVertex(20 + i));
    face.triFans.append(fan);

    std::unique_ptr<CompactFaceData> compact(createCompactFaceData(&face));
    ASSERT_TRUE(compact);
    ASSERT_EQ(compact->primitives.size(), 4);
    // Each row is type, first point and count. Both triangles have type 0 and get their own
    // record; the strip has type 1 and starts at 6, after 2 * 3 points; the fan has type 2 and
    // starts at 6 + 5 = 11.
    const int expected[4][3] = {{0, 0, 3}, {0, 3, 3}, {1, 6, 5}, {2, 11, 3}};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(compact->primitives[p].type, expected[p][0]);
        EXPECT_EQ(compact->primitives[p].first, expected[p][1]);
        EXPECT_EQ(compact->primitives[p].count, expected[p][2]);
    }
    EXPECT_EQ(compact->points.size(), 14);
    SurfaceVertex v;
    // Point 8 is the third vertex of the strip, made from index 6 + 2.
    compact->get(8, v);
    EXPECT_EQ(v.point[0], 8.0f);
    EXPECT_EQ(v.uv, Point2(4.0, 1.0));
    EXPECT_EQ(createCompactFaceData(nullptr), nullptr);
}

TEST(TessResultsFaceData, meshWithStripsGivesOnlyStrips)
{
    krGeom::CompactMesh mesh;
    mesh.resizeVertexArray(4);
    for (int i = 0; i < 4; ++i)
        mesh.getVertices()[i].set(float(i), float(i * i), 0.0f);
    mesh.resizeTriangleArray(1);
    mesh.getTriangles()[0].v[0] = 0;
    mesh.getTriangles()[0].v[1] = 1;
    mesh.getTriangles()[0].v[2] = 2;
    // Triangles alone: one record each, zero normals and uvs without arrays.
    std::unique_ptr<FaceData> triangles(createFaceData(&mesh));
    ASSERT_EQ(triangles->triangles.size(), 1);
    EXPECT_EQ(triangles->triStrips.size(), 0);
    EXPECT_EQ(triangles->triangles[0].vertices[2].point[1], 4.0f);
    EXPECT_EQ(triangles->triangles[0].vertices[2].normal[2], 0.0f);
    EXPECT_EQ(triangles->triangles[0].vertices[2].uv, Point2(0.0, 0.0));

    mesh.resizeTriStripArrays(4, 1);
    // The strip runs through the vertices backwards, so the x = 3 expected first below proves that
    // the indices are followed.
    for (int i = 0; i < 4; ++i)
        mesh.getTriStripPoints()[i] = 3 - i;
    mesh.getTriStripLengths()[0] = 4;
    std::unique_ptr<FaceData> strips(createFaceData(&mesh));
    // The mesh still has its triangle, but strips take precedence, which keeps the same area from
    // being listed twice.
    EXPECT_EQ(strips->triangles.size(), 0);
    ASSERT_EQ(strips->triStrips.size(), 1);
    EXPECT_EQ(strips->triStrips[0]->vertices.size(), 4);
    EXPECT_EQ(strips->triStrips[0]->vertices[0].point[0], 3.0f);
    EXPECT_EQ(strips->quadStrips.size(), 0);
}
