// Blends of two mesh places.
#include <gtest/gtest.h>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshCoordInterpolate.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;
using krLinear::Point;

namespace {

// A 3 x 3 grid of squares with 18 triangles. The adjacency is built in the constructor body
// because it reads the finished mesh.
struct BlendFixture {
    BlendFixture() : mesh(krGeomTest::makeGrid(3, 3)) { meshAdjTris(*mesh, adj); }
    Point at(const MeshCoord& c) const { return c.evaluate(mesh->getVerticesRaw(), mesh->getTrianglesRaw()); }
    std::unique_ptr<CompactMesh> mesh;  // square (x, y) holds triangles 2 (3y + x) and 2 (3y + x) + 1
    MeshAdjTris adj;
};

}  // namespace

TEST(MeshCoordInterpolate, OnOneTriangleTheWeightsAverage)
{
    BlendFixture f;
    const MeshCoord p(4, 0.6, 0.3, 0.1), q(4, 0.2, 0.2, 0.6);
    // Each weight is the mean of the two, for example 0.5 * 0.6 + 0.5 * 0.2 = 0.4 for w0.
    const MeshCoord r = meshCoordInterpolate(*f.mesh, f.adj, 0.5, p, 0.5, q, 1e-6);
    EXPECT_EQ(r.triangle, 4);
    EXPECT_NEAR(r.w0, 0.4, 1e-9);
    EXPECT_NEAR(r.w1, 0.25, 1e-9);
    EXPECT_NEAR(r.w2, 0.35, 1e-9);
}

TEST(MeshCoordInterpolate, PlacesOnASharedEdgeMeetOnATriangleHoldingBoth)
{
    BlendFixture f;
    // Triangle 0 is (0, 1, 5), triangle 1 (0, 5, 4): the diagonal 0-5 is
    // shared. p lies on it, q inside triangle 1.
    const MeshCoord p(0, 0.5, 0.0, 0.5), q(1, 0.2, 0.3, 0.5);
    // With weights 1 and 0 the blend is p itself, yet the result must still be given on triangle
    // 1, the one that holds both places. The point is checked in space because p's weights refer
    // to triangle 0.
    for (const auto& w : {std::pair<double, double>{0.5, 0.5}, std::pair<double, double>{1.0, 0.0}}) {
        const MeshCoord r = meshCoordInterpolate(*f.mesh, f.adj, w.first, p, w.second, q, 1e-6);
        EXPECT_EQ(r.triangle, 1);
        const Point expected = krLinear::combine(w.first, f.at(p), w.second, f.at(q));
        EXPECT_NEAR(krLinear::distance(f.at(r), expected), 0.0, 1e-9);
    }
}

TEST(MeshCoordInterpolate, PlacesNoTriangleHoldsGiveNoPlace)
{
    BlendFixture f;
    // Triangle 17 belongs to square (2, 2), diagonally opposite triangle 0, and both places are
    // interior, so no triangle contains both.
    const MeshCoord p(0, 0.2, 0.3, 0.5), far(17, 0.2, 0.3, 0.5);
    EXPECT_EQ(meshCoordInterpolate(*f.mesh, f.adj, 0.5, p, 0.5, far, 1e-6).triangle, -1);
    EXPECT_EQ(meshCoordInterpolate(*f.mesh, f.adj, 0.5, p, 0.5, MeshCoord(), 1e-6).triangle, -1);
}
