/*
 * Checks the vertex-to-triangle and vertex-to-vertex tables against lists written by hand and
 * against a direct scan of the corner array, then the ordering of a triangle fan and the lookup
 * across a shared edge. The triangle table has to be filled first, because both the vertex table
 * and the edge lookup take it as input. Two small helpers copy the entries of one vertex into a
 * std::vector, so that a whole list, order included, is compared at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;
using krGeomTest::makeGrid;
using krGeomTest::makeTopology;

namespace {

std::vector<int32_t> adjTrisOf(const MeshAdjTris& adj, int32_t v)
{
    return std::vector<int32_t>(adj.triIndices(v), adj.triIndices(v) + adj.numTris(v));
}

std::vector<int32_t> adjVertsOf(const MeshAdjVertices& adj, int32_t v)
{
    return std::vector<int32_t>(adj.vertexIndices(v), adj.vertexIndices(v) + adj.numVertices(v));
}

}  // namespace

TEST(MeshAdjacencyBuild, TrianglesAndNeighboursInFirstMetOrder)
{
    // Vertex 4 is used by no triangle; triangle 2 names vertex 3 twice.
    auto mesh = makeTopology(5, {0, 1, 2, 0, 2, 3, 3, 1, 3});
    MeshAdjTris tris;
    meshAdjTris(*mesh, tris);
    EXPECT_EQ(adjTrisOf(tris, 0), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(adjTrisOf(tris, 3), (std::vector<int32_t>{1, 2, 2}));  // once per corner
    EXPECT_EQ(adjTrisOf(tris, 4), std::vector<int32_t>{});
    // The maximum counts entries, not distinct triangles: vertex 3 reaches 3 only because triangle
    // 2 is listed twice for it.
    EXPECT_EQ(tris.maxTris(), 3);

    MeshAdjVertices verts;
    meshAdjVertices(*mesh, tris, verts);
    // Triangle 0 gives 1 and 2; triangle 1 gives 2 again, which is skipped, and then 3.
    EXPECT_EQ(adjVertsOf(verts, 0), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(adjVertsOf(verts, 2), (std::vector<int32_t>{0, 1, 3}));
    // Triangle 1 gives 0 and 2, triangle 2 adds 1; the second corner 3 of triangle 2 is the vertex
    // asked about and is left out.
    EXPECT_EQ(adjVertsOf(verts, 3), (std::vector<int32_t>{0, 2, 1}));  // never itself
    EXPECT_EQ(adjVertsOf(verts, 4), std::vector<int32_t>{});
    EXPECT_EQ(verts.maxVerts(), 3);
    // One entry per vertex, so the unused vertex 4 counts too.
    EXPECT_EQ(verts.numEntries(), 5);
}

TEST(MeshAdjacencyBuild, NoTrianglesAndRebuildingReplacesTheTable)
{
    auto empty = makeTopology(3, {});
    MeshAdjTris tris;
    MeshAdjVertices verts;
    // This first fill gives vertices 1 and 2 two triangles each. Counts left over from it would
    // show as non-zero values in the loop below.
    meshAdjTris(*makeTopology(4, {0, 1, 2, 1, 2, 3}), tris);  // replaced below
    meshAdjTris(*empty, tris);
    meshAdjVertices(*empty, tris, verts);
    for (int32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(tris.numTris(v), 0);
        EXPECT_EQ(verts.numVertices(v), 0);
    }
    EXPECT_EQ(tris.maxTris(), 0);
    EXPECT_EQ(verts.maxVerts(), 0);
}

TEST(MeshAdjacencyBuild, TablesAgreeWithABruteForceScanOnAGrid)
{
    auto mesh = makeGrid(7, 5, true);
    MeshAdjTris tris;
    MeshAdjVertices verts;
    meshAdjTris(*mesh, tris);
    meshAdjVertices(*mesh, tris, verts);
    const int32_t* t = mesh->getTrianglesRaw();
    for (int32_t v = 0; v < mesh->getNumVertices(); ++v) {
        // Triangles are scanned in index order, so this list is ascending and the comparison below
        // also fixes the order inside the table. The neighbours go into a set and are compared
        // without regard to order.
        std::vector<int32_t> expectTris;
        std::set<int32_t> expectVerts;
        for (int32_t i = 0; i < mesh->getNumTriangles(); ++i) {
            for (int c = 0; c < 3; ++c) {
                if (t[3 * i + c] == v) {
                    expectTris.push_back(i);
                    for (int d = 0; d < 3; ++d)
                        if (t[3 * i + d] != v)
                            expectVerts.insert(t[3 * i + d]);
                }
            }
        }
        EXPECT_EQ(adjTrisOf(tris, v), expectTris) << v;
        const std::vector<int32_t> got = adjVertsOf(verts, v);
        EXPECT_EQ(std::set<int32_t>(got.begin(), got.end()), expectVerts) << v;
        EXPECT_EQ(got.size(), expectVerts.size()) << v;  // each once
    }
}

TEST(MeshAdjacencyBuild, SortAdjTrisChainsAFan)
{
    const std::vector<int32_t> raw = {0, 1, 2, 0, 3, 1, 0, 2, 3};
    auto mesh = makeTopology(4, raw);
    const int tris[3] = {0, 1, 2};
    kr::vector<int> out;
    out.setSize(7);  // resized to exactly the count
    // All three triangles surround vertex 0. Triangle 0 is (0, 1, 2) and ends at vertex 2, so the
    // one that starts its outer edge at 2 comes next, then the one that starts at 3.
    sortAdjTris(0, 3, tris, mesh->getTriangles(), out);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);  // (0, 2, 3)
    EXPECT_EQ(out[2], 1);  // (0, 3, 1)

    // An open fan whose first triangle lies inside: the chain runs to the
    // boundary, then goes on from the one triangle left.
    auto open = makeTopology(5, {0, 2, 3, 0, 1, 2, 0, 3, 4});
    const int fan[3] = {0, 1, 2};
    sortAdjTris(0, 3, fan, open->getTriangles(), out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);  // (0, 3, 4) follows (0, 2, 3)
    // Triangle 1 is (0, 1, 2), which lies before the starting triangle, so the forward chain
    // cannot reach it.
    EXPECT_EQ(out[2], 1);
}

TEST(MeshAdjacencyBuild, SharedEdgeNeighbour)
{
    // Edge 0-2 of triangle 0 (corners 2 and 0: edge 2) is shared with
    // triangles 1 and 2; edge 0 (0 -> 1) is a boundary.
    auto mesh = makeTopology(5, {0, 1, 2, 2, 0, 3, 0, 4, 2});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    // The value 99 shows which outputs a failed lookup writes: the triangle keeps it, while the
    // edge is set to -1.
    int other = 99, edge = 99;
    EXPECT_FALSE(getSharedEdgeAdjacentTriangle(0, 0, mesh->getTriangles(), adj, other, edge));
    EXPECT_EQ(other, 99);
    EXPECT_EQ(edge, -1);
    ASSERT_TRUE(getSharedEdgeAdjacentTriangle(0, 2, mesh->getTriangles(), adj, other, edge));
    EXPECT_EQ(other, 1);  // the lowest-numbered of the two
    EXPECT_EQ(edge, 1);   // corner of vertex 0 in (2, 0, 3)
}
