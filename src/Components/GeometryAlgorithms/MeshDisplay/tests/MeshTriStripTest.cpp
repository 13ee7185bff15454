/*
 * Checks that triangle strips draw the same triangles as the mesh's triangle list, with the same
 * winding, and that they keep to the length limit. The main tool is a comparison of two sorted
 * lists: the triangles read from the strips by the alternating rule, and those of the list, each
 * rotated into one canonical form. Small hand-made meshes pin down which strip is built first,
 * while grids with even, mixed and closed connectivity test the general rule. The last tests order
 * strips for a vertex cache and measure its misses through the remap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/MeshDisplay/MeshRemap.h"
#include "GeometryAlgorithms/MeshDisplay/MeshTriStrip.h"
#include "GeometryAlgorithms/MeshDisplay/tests/MeshDisplayTestRuns.h"
#include "GeometryDefinitions/MeshAdjacency.h"

using namespace krGeom;
using krGeomTest::makeGrid;
using krGeomTest::makeTopology;

namespace {

void stripMeshForTest(CompactMesh& mesh, int32_t maxLength)
{
    // The builder works on this adjacency, so both live until the strips have been written into
    // the mesh.
    MeshAdjTris adj;
    meshAdjTris(mesh, adj);
    MeshTriStrip strips(mesh, adj);
    strips.computeStrips(maxLength);
}

krGeomTest::Runs stripsOf(const CompactMesh& mesh)
{
    return krGeomTest::runsOf(mesh.getTriStrips());
}

// A triangle rotated so its smallest index leads: equal windings compare equal.
std::array<int32_t, 3> canonicalTri(int32_t a, int32_t b, int32_t c)
{
    // Rotation keeps the winding: (2, 0, 1) becomes (0, 1, 2), while (1, 0, 2) becomes (0, 2, 1)
    // and stays different. The corners should be distinct; if the smallest index occurs twice, no
    // rotation takes place.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<std::array<int32_t, 3>> meshTrisSorted(const CompactMesh& mesh)
{
    std::vector<std::array<int32_t, 3>> out;
    const int32_t* t = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < mesh.getNumTriangles(); ++i)
        out.push_back(canonicalTri(t[3 * i], t[3 * i + 1], t[3 * i + 2]));
    // Sorting removes the order but keeps duplicates, so a triangle drawn twice makes the
    // comparison fail just as a lost one does.
    std::sort(out.begin(), out.end());
    return out;
}

// The strips read with the alternating rule.
std::vector<std::array<int32_t, 3>> stripTrisSorted(const CompactMesh& mesh)
{
    // Strip 0, 1, 2, 3 gives (0, 1, 2) and then (2, 1, 3): every second triangle has its first two
    // corners swapped to undo the strip's alternating turn. Writing the bound as i + 2 < size
    // avoids an unsigned wrap for strips shorter than two.
    std::vector<std::array<int32_t, 3>> out;
    for (const auto& q : stripsOf(mesh))
        for (size_t i = 0; i + 2 < q.size(); ++i)
            out.push_back(i % 2 == 0 ? canonicalTri(q[i], q[i + 1], q[i + 2]) : canonicalTri(q[i + 1], q[i], q[i + 2]));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(MeshTriStrip, OneTriangleStartsAtItsThirdVertex)
{
    auto mesh = makeTopology(3, {0, 1, 2});
    stripMeshForTest(*mesh, 16);
    // With no neighbour to grow into, the strip starts from edge 0-1, which puts the opposite
    // vertex 2 first.
    ASSERT_EQ(stripsOf(*mesh), (std::vector<std::vector<int32_t>>{{2, 0, 1}}));
    // compactness 2 x vertices / strip indices
    EXPECT_DOUBLE_EQ(2.0 * mesh->getNumVertices() / mesh->getNumTriStripPoints(), 2.0);
    EXPECT_EQ(mesh->getNumTriangles(), 1);  // the triangle list stays
}

TEST(MeshTriStrip, TwoTrianglesJoinOnlyWhenWoundAlike)
{
    struct Case {
        std::vector<int32_t> tris;
        std::vector<std::vector<int32_t>> strips;
    };
    const Case cases[] = {
        // Edge 1-2 run both ways: one strip of four, from start edge 1.
        {{0, 1, 2, 2, 1, 3}, {{0, 1, 2, 3}}},
        // Edge 1-2 run the same way by both: two strips of three.
        {{0, 1, 2, 1, 2, 3}, {{2, 0, 1}, {3, 1, 2}}},
    };
    for (const Case& c : cases) {
        auto mesh = makeTopology(4, c.tris);
        stripMeshForTest(*mesh, 16);
        EXPECT_EQ(stripsOf(*mesh), c.strips);
        // The winding is compared too, so joining the second pair into one strip would fail here.
        EXPECT_EQ(stripTrisSorted(*mesh), meshTrisSorted(*mesh));
    }
}

TEST(MeshTriStrip, TheLongestStartEdgeWins)
{
    // Triangle 0 = (0, 1, 2); the others lie across its edges 0 (1, 0, 3),
    // 1 (2, 1, 4) and 2 (0, 2, 5) as listed.
    struct Case {
        std::vector<int32_t> tris;
        // Counts strip indices, not triangles: 4 allows two triangles.
        int32_t maxLength;
        std::vector<int32_t> first;
    };
    // The start edge is the one the strip leaves the triangle through, so it stands at places two
    // and three: 2, 0, 1 for edge 0, then 0, 1, 2 for edge 1 and 1, 2, 0 for edge 2. On equal
    // lengths edge 2 goes before edge 0, and edge 0 before edge 1.
    const Case cases[] = {
        {{0, 1, 2, 2, 1, 4}, 16, {0, 1, 2, 4}},           // only edge 1 grows
        {{0, 1, 2, 0, 2, 5}, 16, {1, 2, 0, 5}},           // only edge 2 grows
        {{0, 1, 2, 1, 0, 3, 0, 2, 5}, 16, {1, 2, 0, 5}},  // edges 0 and 2 tie: edge 2
        {{0, 1, 2, 1, 0, 3, 2, 1, 4}, 16, {2, 0, 1, 3}},  // edges 0 and 1 tie: edge 0
        // Edge 0 reaches the limit, so edge 2 is never tried.
        {{0, 1, 2, 1, 0, 3, 0, 2, 5}, 4, {2, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        auto mesh = makeTopology(6, c.tris);
        stripMeshForTest(*mesh, c.maxLength);
        auto strips = stripsOf(*mesh);
        ASSERT_FALSE(strips.empty());
        // The first strip shows the choice of edge; the remaining triangles are covered by the
        // comparison after it.
        EXPECT_EQ(strips[0], c.first);
        EXPECT_EQ(stripTrisSorted(*mesh), meshTrisSorted(*mesh));
    }
}

TEST(MeshTriStrip, StripsCoverEveryTriangleOnceWithItsWindingWithinTheLimit)
{
    auto consistent = makeGrid(23, 17);
    auto mixed = makeGrid(23, 17);
    // The fixed seed makes the same triangles turn in each run. Swapping two corners reverses
    // about a third of them, so many neighbours no longer run their shared edge in opposite
    // directions and strips have to end there.
    std::mt19937 rng(7);
    int32_t* t = mixed->getTrianglesRaw();
    for (int32_t i = 0; i < mixed->getNumTriangles(); ++i)
        if (rng() % 3 == 0)
            std::swap(t[3 * i + 1], t[3 * i + 2]);
    auto closed = makeGrid(9, 9, true);

    for (CompactMesh* mesh : {consistent.get(), mixed.get(), closed.get()}) {
        for (int32_t maxLength : {3, 4, 5, 16, 128}) {
            // Each limit starts from a fresh copy, since the strips are written into the mesh.
            CompactMesh copy;
            copy = *mesh;
            stripMeshForTest(copy, maxLength);
            int32_t total = 0;
            for (const auto& q : stripsOf(copy)) {
                EXPECT_GE(q.size(), 3u);
                EXPECT_LE(q.size(), size_t(maxLength));
                total += int32_t(q.size());
            }
            // The strip lengths must account for the whole point array, with nothing left over.
            EXPECT_EQ(total, copy.getNumTriStripPoints());
            EXPECT_EQ(stripTrisSorted(copy), meshTrisSorted(copy)) << "maxLength " << maxLength;
        }
    }

    // Long strips do form on a consistent grid: far fewer indices than three a triangle.
    CompactMesh copy;
    copy = *consistent;
    stripMeshForTest(copy, 128);
    // A strip of n indices draws n - 2 triangles, so staying below two indices a triangle means
    // more than two triangles a strip on average.
    EXPECT_LT(copy.getNumTriStripPoints(), 2 * copy.getNumTriangles());
}

TEST(MeshTriStrip, LimitsBelowThreeGiveOneTriangleAStrip)
{
    for (int32_t maxLength : {-5, 0, 2}) {
        auto mesh = makeGrid(3, 2);
        stripMeshForTest(*mesh, maxLength);
        // A limit below 3 acts as 3, so no triangle is lost and none is joined to another.
        EXPECT_EQ(mesh->getNumTriStrips(), mesh->getNumTriangles());
        EXPECT_EQ(stripTrisSorted(*mesh), meshTrisSorted(*mesh));
    }
}

TEST(MeshTriStrip, FansAreDroppedAndEmptyMeshesGetNoStrips)
{
    auto withFan = makeTopology(4, {0, 1, 2, 2, 1, 3});
    auto empty = makeTopology(3, {});
    for (CompactMesh* mesh : {withFan.get(), empty.get()}) {
        mesh->resizeTriFanArrays(3, 1);
        mesh->getTriFanPoints()[0] = 0;
        mesh->getTriFanPoints()[1] = 1;
        mesh->getTriFanPoints()[2] = 2;
        mesh->getTriFanLengths()[0] = 3;
        // Old strips are replaced as a whole.
        mesh->resizeTriStripArrays(5, 1);
        std::fill(mesh->getTriStripPoints(), mesh->getTriStripPoints() + 5, 0);
        mesh->getTriStripLengths()[0] = 5;
        // The fan repeats triangle (0, 1, 2) and the old strip consists of zeros; if either
        // stayed, the mesh would draw triangles twice or draw ones it does not have.
        stripMeshForTest(*mesh, 16);
        EXPECT_EQ(mesh->getNumTriFans(), 0);
        EXPECT_EQ(mesh->getNumTriFanPoints(), 0);
        EXPECT_EQ(stripTrisSorted(*mesh), meshTrisSorted(*mesh));
    }
    EXPECT_EQ(empty->getNumTriStrips(), 0);
    EXPECT_EQ(empty->getNumTriStripPoints(), 0);
}

TEST(MeshTriStrip, CopiesShareTheBuilderAndASecondCallFindsEverythingPlaced)
{
    auto mesh = makeGrid(4, 4);
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    MeshTriStrip owner(*mesh, adj);
    {
        MeshTriStrip handle(owner);
        handle.computeStrips(16);
    }  // the handle does not delete the shared builder
    EXPECT_GT(mesh->getNumTriStrips(), 0);
    EXPECT_EQ(stripTrisSorted(*mesh), meshTrisSorted(*mesh));
    // The builder remembers which triangles it has placed, also those placed through the handle. A
    // further call finds none left and replaces the strips with nothing, so building strips again
    // takes a new builder.
    owner.computeStrips(16);
    EXPECT_EQ(mesh->getNumTriStrips(), 0);
    EXPECT_EQ(mesh->getNumTriStripPoints(), 0);
}

namespace {

std::unique_ptr<CompactMesh> stripTestGrid(int side, bool mixed)
{
    auto mesh = makeGrid(side, side);
    std::mt19937 rng(11);
    int32_t* t = mesh->getTrianglesRaw();
    // The flag sits in the loop condition, so an unmixed grid is left exactly as it was made.
    for (int32_t i = 0; mixed && i < mesh->getNumTriangles(); ++i)
        if (rng() & 1)
            std::swap(t[3 * i + 1], t[3 * i + 2]);
    return mesh;
}

// Misses of the remap's FIFO cache of 24 per triangle: the remap makes one
// vertex per miss.
double stripMissesPerTriangle(const CompactMesh& mesh, int32_t cacheSize)
{
    // Stripping and remapping both rewrite the mesh, so the work is done on a copy. The strips are
    // ordered for cacheSize, but the misses are counted with 24 entries for any cacheSize, which
    // keeps the results comparable.
    CompactMesh copy;
    copy = mesh;
    MeshAdjTris adj;
    meshAdjTris(copy, adj);
    MeshTriStrip(copy, adj).computeStrips(128, cacheSize);
    meshRemapStripsAndFans(copy, 24);
    return double(copy.getNumVertices()) / double(copy.getNumTriangles());
}

}  // namespace

TEST(MeshTriStripCacheOrder, EveryTriangleOnceWithItsWindingWithinTheShorterLimit)
{
    auto closed = makeGrid(9, 9, true);
    auto consistent = stripTestGrid(23, false);
    auto mixed = stripTestGrid(23, true);
    for (CompactMesh* mesh : {consistent.get(), mixed.get(), closed.get()}) {
        for (int32_t cacheSize : {1, 8, 24}) {
            for (int32_t maxLength : {5, 128}) {
                CompactMesh copy;
                copy = *mesh;
                MeshAdjTris adj;
                meshAdjTris(copy, adj);
                MeshTriStrip(copy, adj).computeStrips(maxLength, cacheSize);
                // A strip must also fit into the cache, but can hold at least one triangle: cache
                // 8 with maxLength 128 gives 8, cache 1 gives 3, and cache 24 with maxLength 5
                // gives 5.
                const size_t limit = size_t(std::min(maxLength, std::max(cacheSize, 3)));
                for (const auto& q : stripsOf(copy)) {
                    EXPECT_GE(q.size(), 3u);
                    EXPECT_LE(q.size(), limit);
                }
                EXPECT_EQ(stripTrisSorted(copy), meshTrisSorted(copy)) << cacheSize << " " << maxLength;
            }
        }
    }
    // No cache is the plain order.
    CompactMesh a, b;
    a = *mixed;
    b = *mixed;
    MeshAdjTris adjA, adjB;
    meshAdjTris(a, adjA);
    meshAdjTris(b, adjB);
    MeshTriStrip(a, adjA).computeStrips(16, 0);
    MeshTriStrip(b, adjB).computeStrips(16);
    EXPECT_EQ(stripsOf(a), stripsOf(b));
}

TEST(MeshTriStripCacheOrder, StripsReuseTheCacheOnConsistentAndMixedWindings)
{
    // A vertex cache order (the strips' peer) reaches about 0.63 misses a
    // triangle on such grids; triangle order misses one or more.
    for (bool mixed : {false, true}) {
        SCOPED_TRACE(mixed);
        // A row of 61 vertices is much longer than the cache of 24, so an order that simply
        // follows the rows has lost the previous row by the time it needs it again.
        auto mesh = stripTestGrid(60, mixed);
        const double plain = stripMissesPerTriangle(*mesh, 0);
        const double ordered = stripMissesPerTriangle(*mesh, 24);
        EXPECT_GT(plain, 0.9);
        // Mixed windings cut strips short, so they get the looser bound.
        EXPECT_LT(ordered, mixed ? 0.72 : 0.65);
    }
}
