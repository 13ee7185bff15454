/*
 * Checks splitting a mesh into pieces below a vertex limit, and the Laplacian and bilateral
 * smoothing of selected vertices. The split is compared with the partition computed separately for
 * the same limit. The smoothing tests share one pattern: build a mesh, select vertices, build the
 * adjacency, copy the positions, smooth in place and compare with the copy. A progress object is
 * passed to each smoothing call and can cancel it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Base/Utility/Progress.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPartition.h"
#include "GeometryAlgorithms/MeshDisplay/MeshSplitSmooth.h"
#include "GeometryDefinitions/MeshAdjacency.h"

using namespace krGeom;
using krGeomTest::makeGrid;
using krGeomTest::makeTopology;

namespace {

std::vector<float> smoothPositions(const CompactMesh& mesh)
{
    return std::vector<float>(mesh.getVerticesRaw(), mesh.getVerticesRaw() + 3 * mesh.getNumVertices());
}

void smoothSelectAll(CompactMesh& mesh)
{
    // The bits are sized to the vertex count first, because setting all bits can reach no further
    // than the size of the set.
    mesh.getSelectedVertices().resize(mesh.getNumVertices());
    mesh.getSelectedVertices().setAllBits();
}

struct SmoothAdjacency {
    explicit SmoothAdjacency(const CompactMesh& mesh)
    {
        // The order matters: the vertex neighbours are derived from the triangle lists, so those
        // must be filled first.
        meshAdjTris(mesh, tris);
        meshAdjVertices(mesh, tris, verts);
    }
    MeshAdjTris tris;
    MeshAdjVertices verts;
};

}  // namespace

TEST(MeshSplit, PiecesFollowThePartition)
{
    auto grid = makeGrid(12, 12);  // 169 vertices
    kr::vector<CompactMesh*> pieces;
    // A mesh that fits the limit gives an empty list, not a list with one copy, so a caller has to
    // go on using the original in that case.
    meshSplit(*grid, 1000, pieces);
    EXPECT_EQ(pieces.size(), 0);  // fits into one

    meshSplit(*grid, 70, pieces);
    MeshAdjTris adj;
    meshAdjTris(*grid, adj);
    const auto subsets = MeshPartition(*grid, adj, 70).partition();
    ASSERT_EQ(pieces.size(), subsets.size());
    // The exact count keeps the loop below from passing on an empty list.
    ASSERT_EQ(pieces.size(), 3);
    int32_t tris = 0;
    int32_t i = 0;
    for (const auto& s : subsets) {
        kr::Reference<CompactMesh> piece(pieces[i++]);  // the caller's to keep
        EXPECT_EQ(piece->getNumVertices(), s->getNumVertices());
        EXPECT_EQ(piece->getNumTriangles(), s->getNumTriangles());
        EXPECT_LT(piece->getNumVertices(), 70);
        // Triangle corners must be renumbered to the piece's own vertices; indices kept from the
        // grid could run up to 168 in a piece of fewer than 70 vertices.
        for (int32_t c = 0; c < 3 * piece->getNumTriangles(); ++c) {
            EXPECT_GE(piece->getTrianglesRaw()[c], 0);
            EXPECT_LT(piece->getTrianglesRaw()[c], piece->getNumVertices());
        }
        tris += piece->getNumTriangles();
    }
    // Vertices on a seam may occur in several pieces, so the triangles are what has to add up to
    // the whole.
    EXPECT_EQ(tris, grid->getNumTriangles());

    pieces.push_back(nullptr);  // emptied, not deleted
    // Five vertices exceed the limit of 4, but without triangles there is nothing to put into a
    // piece. The list still holds the pointers handed to references in the loop, so deleting its
    // entries here would release those pieces a second time.
    meshSplit(*makeTopology(5, {}), 4, pieces);
    EXPECT_EQ(pieces.size(), 0);
}

TEST(MeshSmooth, LaplacianKeepsTheGridInteriorAndPullsTheBorderIn)
{
    auto grid = makeGrid(4, 4);
    const auto before = smoothPositions(*grid);
    smoothSelectAll(*grid);
    SmoothAdjacency adj(*grid);
    krUtil::Progress progress;
    meshSmoothLaplacian(*grid, adj.verts, progress);
    const auto after = smoothPositions(*grid);
    for (int32_t y = 0; y <= 4; ++y) {
        for (int32_t x = 0; x <= 4; ++x) {
            // Four cells a side make rows of five vertices.
            const size_t v = size_t(y * 5 + x);
            const bool border = x == 0 || y == 0 || x == 4 || y == 4;
            if (!border) {
                // The neighbours of an interior vertex average to its own place; the comparison
                // allows for rounding in that mean.
                EXPECT_FLOAT_EQ(after[3 * v], before[3 * v]);
                EXPECT_FLOAT_EQ(after[3 * v + 1], before[3 * v + 1]);
            } else {
                // Inwards: strictly closer to the centre (2, 2).
                const float d0 = std::abs(before[3 * v] - 2) + std::abs(before[3 * v + 1] - 2);
                const float d1 = std::abs(after[3 * v] - 2) + std::abs(after[3 * v + 1] - 2);
                EXPECT_LT(d1, d0) << x << "," << y;
            }
        }
    }
}

TEST(MeshSmooth, LaplacianReadsOldPositionsAndMovesOnlyTheSelection)
{
    // A path 0-1-2-3 made of triangles; vertex 4 stands alone.
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 9, 9, 9, 1, 1, 0},
                                     {0, 1, 5, 1, 2, 5, 2, 3, 5});
    // Vertex 4 is selected but belongs to no triangle, so it has no neighbours to average and must
    // stay at (9, 9, 9) rather than suffer a division by zero.
    mesh->getSelectedVertices().resize(6);
    for (int32_t v : {1, 2, 4})
        mesh->getSelectedVertices().setBit(v);
    const auto before = smoothPositions(*mesh);
    SmoothAdjacency adj(*mesh);
    krUtil::Progress progress;
    meshSmoothLaplacian(*mesh, adj.verts, progress);
    const auto after = smoothPositions(*mesh);
    // Vertex 1: mean of 0, 2, 5 at their old places; vertex 2: of 1, 3, 5.
    EXPECT_FLOAT_EQ(after[3], (0.0f + 2.0f + 1.0f) / 3.0f);
    // Entries 3 and 6 are the x of vertices 1 and 2: (0 + 2 + 1) / 3 = 1 and (1 + 3 + 1) / 3 =
    // 5/3.
    EXPECT_FLOAT_EQ(after[6], (1.0f + 3.0f + 1.0f) / 3.0f);
    for (size_t i : {0u, 1u, 2u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u})
        EXPECT_EQ(after[i], before[i]) << i;  // unselected, or without neighbours
}

TEST(MeshSmooth, BilateralKeepsPlanesAndLoneVerticesAndSmoothsASpike)
{
    // Grid neighbours are at least 1 apart, so 1.5 reaches some of them and 0.5 reaches none.
    for (double sigma : {1.5, 0.5}) {
        auto grid = makeGrid(4, 4);
        grid->allocNormalArray();
        for (int32_t v = 0; v < grid->getNumVertices(); ++v) {
            grid->getNormalsRaw()[3 * v] = 0;
            grid->getNormalsRaw()[3 * v + 1] = 0;
            grid->getNormalsRaw()[3 * v + 2] = 1;
        }
        smoothSelectAll(*grid);
        SmoothAdjacency adj(*grid);
        krUtil::Progress progress;
        const auto flat = smoothPositions(*grid);
        meshSmoothBilateral(*grid, adj.verts, sigma, progress);  // plane, or no neighbour within 0.5
        EXPECT_EQ(smoothPositions(*grid), flat);

        // A spike at (2, 2) beside a lower bump at (1, 2): the spike comes down.
        grid->getVerticesRaw()[3 * 12 + 2] = 0.3f;
        grid->getVerticesRaw()[3 * 11 + 2] = 0.1f;
        // Just the spike, vertex 2 * 5 + 2 = 12, stays selected, so the bump at 11 acts as a fixed
        // neighbour.
        grid->getSelectedVertices().clearBits();
        grid->getSelectedVertices().setBit(12);
        const auto bumpy = smoothPositions(*grid);
        meshSmoothBilateral(*grid, adj.verts, sigma, progress);
        const auto after = smoothPositions(*grid);
        if (sigma < 1.0) {
            EXPECT_EQ(after, bumpy);
        } else {
            EXPECT_LT(after[3 * 12 + 2], 0.3f);
            EXPECT_GT(after[3 * 12 + 2], 0.0f);
            // Vertices move along their normal, here z, so x and y must stay exactly equal.
            EXPECT_EQ(after[3 * 12], bumpy[3 * 12]);
            EXPECT_EQ(after[3 * 12 + 1], bumpy[3 * 12 + 1]);
        }
    }
}

TEST(MeshSmooth, CancelledOnTheFirstPollChangesNothing)
{
    auto grid = makeGrid(3, 3);
    grid->allocNormalArray();
    // Vertices 5 and 6 are raised so that an uncancelled run would have something to smooth.
    grid->getVerticesRaw()[3 * 5 + 2] = 0.5f;
    grid->getVerticesRaw()[3 * 6 + 2] = 0.2f;
    for (int32_t v = 0; v < grid->getNumVertices(); ++v)
        grid->getNormalsRaw()[3 * v + 2] = 1;
    smoothSelectAll(*grid);
    SmoothAdjacency adj(*grid);
    const auto before = smoothPositions(*grid);
    krUtil::Progress progress;
    progress.cancel();
    meshSmoothLaplacian(*grid, adj.verts, progress);
    EXPECT_EQ(smoothPositions(*grid), before);
    meshSmoothBilateral(*grid, adj.verts, 2.0, progress);
    EXPECT_EQ(smoothPositions(*grid), before);

    auto bare = makeGrid(2, 2);
    smoothSelectAll(*bare);
    const auto bareBefore = smoothPositions(*bare);
    SmoothAdjacency bareAdj(*bare);
    // This progress is not cancelled, so the call has to cope with the missing normals itself.
    krUtil::Progress live;
    meshSmoothBilateral(*bare, bareAdj.verts, 2.0, live);  // no normals
    EXPECT_EQ(smoothPositions(*bare), bareBefore);
}
