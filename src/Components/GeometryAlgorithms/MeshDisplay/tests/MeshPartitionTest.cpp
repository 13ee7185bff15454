/*
 * Checks how a mesh is cut into subsets under a vertex budget. The tests build a small mesh and
 * its adjacency, then take subsets one at a time or all at once and compare their triangle and
 * vertex lists. Both ways of taking them draw on the same progress, so what one call hands out is
 * gone for the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPartition.h"
#include "GeometryDefinitions/MeshAdjacency.h"

using namespace krGeom;
using krGeomTest::makeGrid;
using krGeomTest::makeTopology;

namespace {

std::vector<int32_t> partitionVerts(const MeshSubset& s)
{
    return std::vector<int32_t>(s.getVertexRefs(), s.getVertexRefs() + s.getNumVertices());
}

std::vector<int32_t> partitionTris(const MeshSubset& s)
{
    return std::vector<int32_t>(s.getTriangleRefs(), s.getTriangleRefs() + s.getNumTriangles());
}

}  // namespace

TEST(MeshPartition, EveryTriangleOnceEveryCornerListedWithinTheBudget)
{
    auto grid = makeGrid(30, 20);
    // Triangle (2, 1, 4) ties the first two together, while (6, 7, 8) shares no vertex with the
    // rest.
    auto pieces = makeTopology(9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 1, 4});
    for (CompactMesh* mesh : {grid.get(), pieces.get()}) {
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        for (int32_t size : {4, 5, 7, 50, 100000}) {
            MeshPartition part(*mesh, adj, size);
            std::vector<int32_t> seen(size_t(mesh->getNumTriangles()), 0);
            int32_t count = 0;
            for (const auto& s : part.partition()) {
                ++count;
                const auto verts = partitionVerts(*s);
                // A size of n allows n - 1 vertices in a subset.
                EXPECT_LE(s->getNumVertices(), size - 1);
                // A sorted copy lets duplicates show up as neighbours and allows the binary search
                // for corners below.
                auto sorted = verts;
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());  // each once
                for (int32_t t : partitionTris(*s)) {
                    ++seen[size_t(t)];
                    for (int32_t c = 0; c < 3; ++c)
                        EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), mesh->getTrianglesRaw()[3 * t + c]));
                }
                // Three vertices are allowed, which is room for exactly one triangle.
                if (size == 4) {
                    EXPECT_EQ(s->getNumTriangles(), 1);
                }
            }
            // Counting the ones catches a triangle that was left out as well as one that was
            // handed out twice.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), mesh->getNumTriangles()) << "size " << size;
            // With room for everything there is a single subset, even though the second mesh is
            // not connected.
            if (size == 100000) {
                EXPECT_EQ(count, 1);
            }
        }
    }
}

TEST(MeshPartition, ExhaustedPatchContinuesFromTheNextSeed)
{
    auto mesh = makeTopology(6, {0, 1, 2, 3, 4, 5});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    // Size 7 allows six vertices, just enough for both separate triangles to share one subset.
    MeshPartition part(*mesh, adj, 7);
    auto s = part.nextSubMesh();
    ASSERT_TRUE(s);
    EXPECT_EQ(partitionVerts(*s), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(partitionTris(*s), (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(part.nextSubMesh());
}

TEST(MeshPartition, BreadthFirstOrderFromTheSeed)
{
    // A fan around vertex 0 numbered out of order, plus a triangle off vertex 3.
    auto mesh = makeTopology(7, {0, 3, 4, 5, 6, 3, 0, 1, 2, 0, 2, 3});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    MeshPartition part(*mesh, adj, 100);
    auto s = part.nextSubMesh();
    ASSERT_TRUE(s);
    // Triangle 0 brings in vertices 0, 3, 4. Vertex 0 then adds triangles 2 and 3 with vertices 1
    // and 2, and only after that does vertex 3 add triangle 1 with vertices 5 and 6.
    EXPECT_EQ(partitionTris(*s), (std::vector<int32_t>{0, 2, 3, 1}));
    EXPECT_EQ(partitionVerts(*s), (std::vector<int32_t>{0, 3, 4, 1, 2, 5, 6}));
}

TEST(MeshPartition, NothingToGiveOrNoRoom)
{
    auto empty = makeTopology(3, {});
    auto tri = makeTopology(3, {0, 1, 2});
    MeshAdjTris adjEmpty, adjTri;
    meshAdjTris(*empty, adjEmpty);
    meshAdjTris(*tri, adjTri);
    MeshPartition none(*empty, adjEmpty, 100);
    EXPECT_FALSE(none.nextSubMesh());
    EXPECT_EQ(none.partition().size(), 0);
    // Size 3 leaves two vertices, too few for a triangle; zero and negative sizes must also end
    // with nothing and not loop.
    for (int32_t size : {3, 0, -4}) {
        MeshPartition tight(*tri, adjTri, size);
        EXPECT_FALSE(tight.nextSubMesh());
        EXPECT_EQ(tight.partition().size(), 0);
    }
}

TEST(MeshPartition, CopiesAdvanceTheSameState)
{
    auto mesh = makeGrid(3, 1);  // six triangles
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    // Size 4 gives one triangle per subset, so the six triangles make six subsets.
    MeshPartition part(*mesh, adj, 4);
    {
        MeshPartition copy(part);
        auto first = copy.nextSubMesh();
        ASSERT_TRUE(first);
        EXPECT_EQ(partitionTris(*first), std::vector<int32_t>{0});
    }  // the copy leaves the state to its owner
    auto rest = part.partition();
    // The copy took the first of the six, so the owner has five left.
    EXPECT_EQ(rest.size(), 5);
    EXPECT_FALSE(part.nextSubMesh());
}
