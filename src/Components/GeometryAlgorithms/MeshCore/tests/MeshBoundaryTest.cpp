/*
 * Compares the boundary loops of small meshes with vertex lists written by hand, and checks the
 * helpers that find and follow single edges. Loops are compared as plain index lists, so the tests
 * also fix the vertex a loop starts from and the direction it runs. Both adjacency tables must be
 * built before the boundary, which reads them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;
using krGeomTest::makeGrid;
using krGeomTest::makeTopology;

namespace {

using BoundaryLoopList = std::vector<std::vector<int32_t>>;

BoundaryLoopList boundaryLoops(const CompactMesh& mesh)
{
    MeshAdjTris tris;
    MeshAdjVertices verts;
    meshAdjTris(mesh, tris);
    meshAdjVertices(mesh, tris, verts);
    MeshBoundaries b;
    meshComputeBoundary(mesh, tris, verts, b);
    // The loops are copied out because b, which the pointers are read from, ends with this call.
    BoundaryLoopList loops;
    for (int32_t i = 0; i < b.size(); ++i)
        loops.emplace_back(b.getStart(i), b.getEnd(i));
    return loops;
}

}  // namespace

TEST(MeshBoundary, LoopsOfSmallMeshes)
{
    // An edge run in both directions by its two triangles is no boundary, which leaves the
    // tetrahedron without loops. In the case touching at a vertex, vertex 0 is taken by the first
    // loop, so the second lists only 3 and 4.
    struct Case {
        const char* what;
        int32_t numVertices;
        std::vector<int32_t> tris;
        BoundaryLoopList loops;
    } const cases[] = {
        {"one triangle", 3, {0, 1, 2}, {{0, 1, 2}}},
        {"shared edge skipped", 4, {0, 1, 2, 0, 2, 3}, {{0, 1, 2, 3}}},
        {"touching at a vertex", 5, {0, 1, 2, 0, 3, 4}, {{0, 1, 2}, {3, 4}}},
        {"unused vertex first", 4, {1, 2, 3}, {{1, 2, 3}}},
        {"no triangles", 3, {}, {}},
        {"closed tetrahedron", 4, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boundaryLoops(*makeTopology(c.numVertices, c.tris)), c.loops) << c.what;
}

TEST(MeshBoundary, GridBorderRunsCounterClockwiseFromVertexZero)
{
    // Three vertices make a row, 0 to 2 and then 3 to 5, so the border follows the first row
    // forwards and the second backwards.
    EXPECT_EQ(boundaryLoops(*makeGrid(2, 1)), (BoundaryLoopList{{0, 1, 2, 5, 4, 3}}));
    EXPECT_TRUE(boundaryLoops(*makeGrid(4, 3, true)).empty());
}

TEST(MeshBoundary, EdgeHelpers)
{
    const int tri[3] = {4, 7, 9};
    // The result is the corner that follows the given vertex, wrapping from the last corner to the
    // first, or -1 if the vertex is no corner.
    EXPECT_EQ(Boundary::findEdge(4, tri), 7);
    EXPECT_EQ(Boundary::findEdge(9, tri), 4);
    EXPECT_EQ(Boundary::findEdge(5, tri), -1);

    auto mesh = makeTopology(4, {0, 1, 2, 0, 2, 3});
    MeshAdjTris tris;
    MeshAdjVertices verts;
    meshAdjTris(*mesh, tris);
    meshAdjVertices(*mesh, tris, verts);
    // Direction counts: triangle 0 runs 2 -> 0, but the edge between 0 and 1 is run only as 0 ->
    // 1.
    EXPECT_TRUE(Boundary::hasEdge(*mesh, tris, 2, 0));
    EXPECT_FALSE(Boundary::hasEdge(*mesh, tris, 1, 0));
    int next = -7;
    EXPECT_TRUE(Boundary::walkBoundary(0, next, *mesh, tris, verts));
    EXPECT_EQ(next, 1);
    // The edge 0 -> 2 of the first triangle is run back by the second.
    EXPECT_TRUE(Boundary::walkBoundary(2, next, *mesh, tris, verts));
    EXPECT_EQ(next, 3);
}
