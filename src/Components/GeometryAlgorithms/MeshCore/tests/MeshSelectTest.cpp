/*
 * Runs the selection operations on small meshes and compares the set bits with indices worked out
 * by hand. Each test that uses MeshSelect builds the adjacency first, constructs the selector on
 * it, marks some vertices or triangles, runs an operation and reads the result back through
 * setBitsOf. Built from mesh and adjacency alone, the selector works on the mesh's own selection
 * sets; given two more bit vectors, it works on those and leaves the mesh's sets alone. The last
 * test goes from the mesh's sets to a subset object instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;
using krGeomTest::makeMesh;
using krGeomTest::makeTopology;

namespace {

// Walks the bits from 0 upward, so expected lists must be ascending.
std::vector<int32_t> setBitsOf(const BitVector& b)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < b.size(); ++i)
        if (b.isBitSet(i))
            out.push_back(i);
    return out;
}

}  // namespace

TEST(MeshSelect, TrianglesFromVerticesByCornerCount)
{
    auto mesh = makeTopology(5, {0, 1, 2, 0, 1, 3, 3, 4, 3});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    MeshSelect select(*mesh, adj);
    for (int32_t v : {0, 1, 2})
        select.getSelectedVertices().setBit(v);
    // The number is the least count of selected corners. With vertices 0, 1 and 2 selected,
    // triangle 0 has three, triangle 1 has two and triangle 2 has none.
    select.selectTrianglesFromVertices(3);
    EXPECT_EQ(setBitsOf(mesh->getSelectedTriangles()), (std::vector<int32_t>{0}));
    // A least count of 0 takes every triangle, even the one with no selected corner.
    select.selectTrianglesFromVertices(0);
    EXPECT_EQ(setBitsOf(mesh->getSelectedTriangles()), (std::vector<int32_t>{0, 1, 2}));
    // One selected corner is enough here, so triangle 1 joins triangle 0 and triangle 2 stays out.
    select.selectAllTrianglesFromVertices();
    EXPECT_EQ(setBitsOf(mesh->getSelectedTriangles()), (std::vector<int32_t>{0, 1}));

    // Corners of the selected triangles only; the old vertex set is cleared.
    select.getSelectedTriangles().clearBits();
    select.getSelectedTriangles().setBit(2);
    // Triangle 2 is (3 4 3): its repeated corner sets the same bit twice, and vertices 0 to 2 from
    // before are dropped.
    select.selectVerticesFromTriangles();
    EXPECT_EQ(setBitsOf(mesh->getSelectedVertices()), (std::vector<int32_t>{3, 4}));

    select.invertTriangleSelection();
    EXPECT_EQ(setBitsOf(mesh->getSelectedTriangles()), (std::vector<int32_t>{0, 1}));
    select.invertTriangleSelection();
    EXPECT_EQ(setBitsOf(mesh->getSelectedTriangles()), (std::vector<int32_t>{2}));
}

TEST(MeshSelect, GrowingByRingOrPiece)
{
    // A strip 0-1-2-3 of triangles sharing edges, triangle 4 touching the
    // strip's end at vertex 5 only, and a separate triangle 5.
    auto mesh = makeTopology(10, {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4, 5, 6, 7, 8, 9, 8});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    BitVector tris, verts;
    MeshSelect select(*mesh, adj, tris, verts);
    select.getSelectedTriangles().setBit(0);
    // True grows by one ring, and a shared vertex is enough: triangle 2 meets triangle 0 at vertex
    // 2 only and is taken, while triangle 3 has corners 3, 5 and 4 and is not.
    select.selectTrianglesRecursive(true);
    EXPECT_EQ(setBitsOf(tris), (std::vector<int32_t>{0, 1, 2}));
    select.getSelectedTriangles().clearBits();
    select.getSelectedTriangles().setBit(0);
    // False goes on until nothing new is reached. Triangle 4 comes in through vertex 5; triangle 5
    // shares no vertex with the rest.
    select.selectTrianglesRecursive(false);
    EXPECT_EQ(setBitsOf(tris), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(setBitsOf(mesh->getSelectedTriangles()).empty());  // the caller's sets only
}

TEST(MeshSelect, VerticesInsideAScreenPolygon)
{
    auto mesh = makeMesh({0.5f, 0.5f, 3, 2, 0.5f, 0, 0.9f, 0.1f, -1, 5, 5, 5}, {});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    MeshSelect select(*mesh, adj);
    select.getSelectedVertices().setBit(3);  // kept
    kr::vector<krLinear::Point> square;
    for (const auto& p : {krLinear::Point(0, 0, 0), krLinear::Point(1, 0, 0), krLinear::Point(1, 1, 0),
                          krLinear::Point(0, 1, 0)})
        square.push_back(p);
    // Only x and y decide: vertices 0 and 2 are inside in spite of z = 3 and z = -1, and vertex 1
    // is outside with x = 2. The polygon adds to the selection, so vertex 3 stays though it lies
    // outside.
    select.selectVertices(krLinear::ProjMatrix(1.0), square);
    EXPECT_EQ(setBitsOf(mesh->getSelectedVertices()), (std::vector<int32_t>{0, 2, 3}));
}

TEST(MeshSelect, AffectedTrianglesAroundPlaces)
{
    // A fan of four triangles about vertex 0, in the plane z = 0.
    auto mesh = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0, 5, 5, 0, 6, 5, 0, 5, 6, 0},
                         {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 6, 7});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    // A place is a triangle and one weight for each of its corners. Corners with a weight count,
    // and the triangles around them are taken: weights on vertices 1 and 2 give triangles 0, 1 and
    // 3, while triangle 2 (0 3 4) has neither. Weights that are all zero give nothing.
    struct Case {
        const char* what;
        MeshCoord place;
        std::vector<int32_t> tris;
    } const cases[] = {
        {"on corner 0", MeshCoord(0, 1, 0, 0), {0, 1, 2, 3}},
        {"on edge 1-2", MeshCoord(0, 0, 0.5, 0.5), {0, 1, 3}},
        {"inside", MeshCoord(0, 0.4, 0.3, 0.3), {0, 1, 2, 3}},
        {"not set", MeshCoord(0, 0, 0, 0), {}},
    };
    for (const Case& c : cases) {
        // New sets for each case, so that no result carries over to the next.
        BitVector tris, verts;
        MeshSelect select(*mesh, adj, tris, verts);
        select.selectAffectedTriangles(std::deque<MeshCoord>{c.place}, 1e-6);
        EXPECT_EQ(setBitsOf(select.getSelectedTriangles()), c.tris) << c.what;
    }
}

TEST(MeshSelect, SubsetsListSetBitsAscending)
{
    auto mesh = makeTopology(4, {0, 1, 2, 1, 2, 3});
    mesh->getSelectedVertices().resize(4);
    mesh->getSelectedTriangles().resize(2);
    // Bit 3 is set before bit 1, so the ascending list cannot come from the order of the calls.
    mesh->getSelectedVertices().setBit(3);
    mesh->getSelectedVertices().setBit(1);
    mesh->getSelectedTriangles().setBit(1);
    const kr::Reference<MeshSubset> s = selectionSubset(*mesh);
    ASSERT_EQ(s->getNumVertices(), 2);
    EXPECT_EQ(s->getVertexRefs()[0], 1);
    EXPECT_EQ(s->getVertexRefs()[1], 3);
    ASSERT_EQ(s->getNumTriangles(), 1);
    EXPECT_EQ(s->getTriangleRefs()[0], 1);
}
