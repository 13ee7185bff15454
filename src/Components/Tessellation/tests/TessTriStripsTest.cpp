/*
 * Builds small triangle and quad meshes by hand, turns them into a CompactMesh and checks how the
 * result is cut into strips. Each test creates vertices and (u, v) vertices in a region, links
 * them into faces, runs a converter, and reads back strip lengths, counts or points. A strip of k
 * points stands for k - 2 triangles, which ties the expected lengths to the triangle counts. Faces
 * are unlinked while the region reference is still held.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GeometryDefinitions/CompactMesh.h"
#include "Tessellation/TessMeshRegion.h"
#include "Tessellation/TessTriStrips.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

namespace {

// A band of 2 n triangles over the unit cells [i, i + 1] x [0, 1]; with
// seamAt >= 0 the column u = seamAt gets a second (u, v) vertex on its
// right side, as across a seam.
struct StripBand {
    kr::Reference<tessMeshRegion> region{new tessMeshRegion};
    StripBand(int n, int seamAt = -1)
    {
        std::vector<tessMeshVertex*> bottom, top;
        std::vector<tessMeshVertexUV*> uvB, uvT, uvB2, uvT2;
        // n cells need n + 1 columns. uvB and uvT serve the triangles that end at a column, uvB2
        // and uvT2 those that start there; the two differ only at the seam. For seamAt = 3, cell 2
        // ends on uvB[3] and cell 3 starts on uvB2[3], with equal (u, v) and the same mesh vertex.
        // The default -1 matches no column.
        for (int i = 0; i <= n; ++i) {
            bottom.push_back(region->createVertex(Point(i, 0, 0), tessMeshVertexInterior));
            top.push_back(region->createVertex(Point(i, 1, 0), tessMeshVertexInterior));
            uvB.push_back(region->createUVVertex(Point2(i, 0)));
            uvT.push_back(region->createUVVertex(Point2(i, 1)));
            uvB2.push_back(i == seamAt ? region->createUVVertex(Point2(i, 0)) : uvB.back());
            uvT2.push_back(i == seamAt ? region->createUVVertex(Point2(i, 1)) : uvT.back());
        }
        for (int i = 0; i < n; ++i) {
            // Left corners use the right-side (u, v) vertex of their column.
            region->createTriangle(bottom[i], uvB2[i], bottom[i + 1], uvB[i + 1], top[i + 1], uvT[i + 1]);
            // Both triangles of a cell run counter-clockwise and share the diagonal bottom[i] to
            // top[i + 1], with the same (u, v) vertices at its ends.
            region->createTriangle(bottom[i], uvB2[i], top[i + 1], uvT[i + 1], top[i], uvT2[i]);
        }
    }
    ~StripBand()
    {
        for (auto& f : region->getFaces())
            f->unlink();
    }
};

std::vector<int> stripLengths(const krGeom::CompactMesh& m)
{
    std::vector<int> out;
    for (int i = 0; i < m.getNumTriStrips(); ++i)
        out.push_back(m.getTriStripLengths()[i]);
    return out;
}

}  // namespace

TEST(TessTriStrips, twoTrianglesMakeOneStripUnlessASeamParts)
{
    {
        StripBand band(1);
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh);
        tessTriStripBuilder builder;
        builder.build(band.region, mesh);
        EXPECT_EQ(stripLengths(*mesh), std::vector<int>({4}));
        EXPECT_EQ(mesh->getNumVertices(), 4);
        EXPECT_EQ(mesh->getNumTriangles(), 2);
    }
    {
        // The diagonal's two sides carry different (u, v) vertices.
        kr::Reference<tessMeshRegion> region(new tessMeshRegion);
        tessMeshVertex* a = region->createVertex(Point(0, 0, 0), tessMeshVertexInterior);
        tessMeshVertex* b = region->createVertex(Point(1, 0, 0), tessMeshVertexInterior);
        tessMeshVertex* c = region->createVertex(Point(1, 1, 0), tessMeshVertexInterior);
        tessMeshVertex* d = region->createVertex(Point(0, 1, 0), tessMeshVertexInterior);
        tessMeshVertexUV* ua = region->createUVVertex(Point2(0, 0));
        tessMeshVertexUV* ua2 = region->createUVVertex(Point2(0, 0));
        tessMeshVertexUV* ub = region->createUVVertex(Point2(1, 0));
        tessMeshVertexUV* uc = region->createUVVertex(Point2(1, 1));
        tessMeshVertexUV* uc2 = region->createUVVertex(Point2(1, 1));
        tessMeshVertexUV* ud = region->createUVVertex(Point2(0, 1));
        // The triangles share mesh vertices a and c but no (u, v) vertex, so no strip may run over
        // the diagonal. That gives two strips of 3 points and 6 output vertices, one per (u, v)
        // vertex, for only 4 positions.
        region->createTriangle(a, ua, b, ub, c, uc);
        region->createTriangle(a, ua2, c, uc2, d, ud);
        kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh);
        tessTriStripBuilder builder;
        builder.build(region, mesh);
        EXPECT_EQ(stripLengths(*mesh), std::vector<int>({3, 3}));
        EXPECT_EQ(mesh->getNumVertices(), 6);
        for (auto& f : region->getFaces())
            f->unlink();
    }
}

TEST(TessTriStrips, longBandsAreCutIntoShortStrips)
{
    StripBand band(20);
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh);
    tessTriStripBuilder builder;
    builder.build(band.region, mesh);
    int triangles = 0;
    for (int len : stripLengths(*mesh)) {
        EXPECT_LE(len, 16);
        EXPECT_GE(len, 3);
        triangles += len - 2;
    }
    EXPECT_EQ(triangles, 40);
    EXPECT_EQ(mesh->getNumTriangles(), 40);
    // Two strips of 16 points hold 14 triangles each, 28 in all, so 40 triangles need at least
    // three strips.
    EXPECT_GT(mesh->getNumTriStrips(), 2);
}

TEST(TessTriStrips, quadrilateralsAsStripsWithoutNormals)
{
    kr::Reference<tessMeshRegion> region(new tessMeshRegion);
    tessMeshVertex* v[4];
    tessMeshVertexUV* w[4];
    const Point2 c[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i] = region->createVertex(Point(c[i][0], c[i][1], 5), tessMeshVertexInterior);
        w[i] = region->createUVVertex(c[i]);
    }
    region->createQuad(v[0], w[0], v[1], w[1], v[2], w[2], v[3], w[3]);
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh);
    tessRegionUVRectanglesToData(region, mesh, true);
    // ASSERT leaves the test on failure, so the indexing below stays within the four points.
    ASSERT_EQ(stripLengths(*mesh), std::vector<int>({4}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mesh->getTriStripPoints()[i], i);
    ASSERT_EQ(mesh->getNumVertices(), 4);
    // The corners lie at z = 5, so 0 shows that the 3D position was not the one written.
    EXPECT_EQ(mesh->getVertices()[0].z, 0.0f);  // (u, v) positions
    EXPECT_EQ(mesh->getNormals()[0].x, 0.0f);
    EXPECT_EQ(mesh->getNormals()[0].z, 0.0f);
    for (auto& f : region->getFaces())
        f->unlink();
}
