/*
 * Checks that reversing triangle winding keeps everything drawn from a mesh consistent: triangle
 * list, strips, fans and normals. Expected values are literal for small meshes; for grids the
 * triangles drawn by the strips are compared with the triangle list after both are brought into a
 * canonical rotation. The tests cover the reversal of a whole mesh, of the selected triangles, and
 * of the connected piece around one triangle, and they check that colours and line strips come
 * through unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/MeshDisplay/MeshTriStrip.h"
#include "GeometryAlgorithms/MeshDisplay/MeshWinding.h"
#include "GeometryAlgorithms/MeshDisplay/tests/MeshDisplayTestRuns.h"
#include "GeometryDefinitions/MeshAdjacency.h"

using namespace krGeom;
using krGeomTest::makeGrid;
using krGeomTest::makeTopology;

namespace {

using WindingRuns = krGeomTest::Runs;

std::array<int32_t, 3> windingCanonical(int32_t a, int32_t b, int32_t c)
{
    // Moves the smallest index to the front without turning the triangle: (2, 1, 0) becomes (0, 2,
    // 1) and so still differs from (0, 1, 2).
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// Triangles of the strips by the alternating rule, and of the fans.
std::vector<std::array<int32_t, 3>> windingDrawnTris(const CompactMesh& mesh)
{
    std::vector<std::array<int32_t, 3>> out;
    for (const auto& q : krGeomTest::runsOf(mesh.getTriStrips()))
        for (size_t i = 0; i + 2 < q.size(); ++i)
            out.push_back(i % 2 == 0 ? windingCanonical(q[i], q[i + 1], q[i + 2])
                                     : windingCanonical(q[i + 1], q[i], q[i + 2]));
    // A fan draws its first point with each following pair: 0, 3, 2, 1 gives (0, 3, 2) and (0, 2,
    // 1).
    for (const auto& f : krGeomTest::runsOf(mesh.getTriFans()))
        for (size_t i = 1; i + 1 < f.size(); ++i)
            out.push_back(windingCanonical(f[0], f[i], f[i + 1]));
    std::sort(out.begin(), out.end());
    return out;
}

// With reversed set, the list is read as if each triangle had its first two corners swapped, which
// gives the expected result without calling the code under test.
std::vector<std::array<int32_t, 3>> windingListTris(const CompactMesh& mesh, bool reversed)
{
    std::vector<std::array<int32_t, 3>> out;
    const int32_t* t = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < mesh.getNumTriangles(); ++i)
        out.push_back(reversed ? windingCanonical(t[3 * i + 1], t[3 * i], t[3 * i + 2])
                               : windingCanonical(t[3 * i], t[3 * i + 1], t[3 * i + 2]));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(MeshWinding, StripsAndFansTurnWithTheirTriangles)
{
    struct Case {
        WindingRuns strips;
        WindingRuns fans;
        WindingRuns expectStrips;
        WindingRuns expectFans;
    };
    // An odd strip turns when read backwards. An even one does not: 3, 2, 1, 0 starts with (3, 2,
    // 1), the same winding as the old (2, 1, 3). Four points therefore swap the middle pair, and
    // six are split into the first triangle reversed and the rest from point 1 on, whose
    // alternation is shifted by one. The number of strips can thus grow. A fan keeps its centre
    // and reverses the other points.
    const Case cases[] = {
        {{{0, 1, 2, 3, 4}}, {}, {{4, 3, 2, 1, 0}}, {}},
        {{{0, 1, 2, 3}}, {}, {{0, 2, 1, 3}}, {}},
        {{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}}, {}, {{2, 1, 0}, {1, 2, 3, 4, 5}, {0, 2, 1, 3}}, {}},
        // A strip too short to hold a triangle stays as it is.
        {{{0, 1}, {0, 1, 2}}, {}, {{0, 1}, {2, 1, 0}}, {}},
        {{}, {{0, 1, 2, 3}, {4, 5}}, {}, {{0, 3, 2, 1}, {4, 5}}},
    };
    for (const Case& c : cases) {
        // The mesh has no triangles, so the outcome depends on the runs alone.
        auto mesh = makeTopology(6, {});
        krGeomTest::setRuns(mesh->getTriStrips(), c.strips);
        krGeomTest::setRuns(mesh->getTriFans(), c.fans);
        meshReverseWinding(*mesh, false);
        EXPECT_EQ(krGeomTest::runsOf(mesh->getTriStrips()), c.expectStrips);
        EXPECT_EQ(krGeomTest::runsOf(mesh->getTriFans()), c.expectFans);
    }
}

TEST(MeshWinding, WholeMeshKeepsStripsAgreeingWithTheTriangles)
{
    // The limits produce odd and even strips of various lengths, so the different ways of turning
    // a strip all get used.
    for (int32_t maxLength : {4, 5, 6, 16}) {
        auto mesh = makeGrid(7, 5);
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        MeshTriStrip(*mesh, adj).computeStrips(maxLength);
        const auto before = windingListTris(*mesh, false);
        meshReverseWinding(*mesh, false);
        EXPECT_EQ(windingListTris(*mesh, true), before);  // each triangle swapped
        EXPECT_EQ(windingDrawnTris(*mesh), windingListTris(*mesh, false)) << "maxLength " << maxLength;
    }
}

TEST(MeshWinding, NormalsFlipOnlyOnRequestTriangleNormalsAlways)
{
    for (bool flip : {false, true}) {
        auto mesh = makeTopology(4, {0, 1, 2, 2, 1, 3});
        mesh->allocNormalArray();
        mesh->allocTriangleNormalArray();
        // The values start at 1 because a sign change on 0 would not show in the comparison.
        for (int32_t i = 0; i < 12; ++i)
            mesh->getNormalsRaw()[i] = float(i + 1);
        for (int32_t i = 0; i < 6; ++i)
            mesh->getTriangleNormalsRaw()[i] = float(i + 1);
        meshReverseWinding(*mesh, flip);
        for (int32_t i = 0; i < 12; ++i)
            EXPECT_EQ(mesh->getNormalsRaw()[i], flip ? -float(i + 1) : float(i + 1));
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(mesh->getTriangleNormalsRaw()[i], -float(i + 1));
        // (0, 1, 2) and (2, 1, 3) have become (0, 2, 1) and (1, 2, 3), whatever the flag says.
        EXPECT_EQ(windingListTris(*mesh, false), (std::vector<std::array<int32_t, 3>>{{0, 2, 1}, {1, 2, 3}}));
    }
}

TEST(MeshWinding, SelectedTrianglesTurnAndSharedNormalsFlipOnce)
{
    // Triangles 0 and 1 are selected and share vertices 1 and 2; triangle 2 is not.
    auto mesh = makeTopology(5, {0, 1, 2, 2, 1, 3, 2, 3, 4});
    mesh->allocNormalArray();
    mesh->allocTriangleNormalArray();
    std::fill(mesh->getNormalsRaw(), mesh->getNormalsRaw() + 15, 1.0f);
    std::fill(mesh->getTriangleNormalsRaw(), mesh->getTriangleNormalsRaw() + 9, 1.0f);
    krGeomTest::setRuns(mesh->getTriStrips(), {{0, 1, 2, 3}});
    mesh->getSelectedTriangles().resize(3);
    mesh->getSelectedTriangles().setBit(0);
    mesh->getSelectedTriangles().setBit(1);
    meshReverseSelectedWinding(*mesh);

    const int32_t* t = mesh->getTrianglesRaw();
    EXPECT_EQ(std::vector<int32_t>(t, t + 9), (std::vector<int32_t>{1, 0, 2, 1, 2, 3, 2, 3, 4}));
    // Vertices 1 and 2 belong to both selected triangles; flipping once per triangle would bring
    // them back to 1. Vertices 2 and 3 also touch the unselected triangle and flip all the same,
    // while vertex 4 belongs to that one alone and keeps its normal.
    const float expectNormal[5] = {-1, -1, -1, -1, 1};
    for (int32_t v = 0; v < 5; ++v)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(mesh->getNormalsRaw()[3 * v + k], expectNormal[v]) << "vertex " << v;
    const float expectTri[3] = {-1, -1, 1};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(mesh->getTriangleNormalsRaw()[3 * i], expectTri[i]);
    // The strips would draw the old winding of triangles 0 and 1: the mesh drops them.
    EXPECT_EQ(mesh->getNumTriStrips(), 0);
}

TEST(MeshWinding, ShortSelectionLeavesTheRestAlone)
{
    auto mesh = makeTopology(5, {0, 1, 2, 2, 1, 3, 2, 3, 4});
    // The selection has one bit for three triangles; those beyond its end count as unselected.
    mesh->getSelectedTriangles().resize(1);
    mesh->getSelectedTriangles().setBit(0);
    meshReverseSelectedWinding(*mesh);
    const int32_t* t = mesh->getTrianglesRaw();
    EXPECT_EQ(std::vector<int32_t>(t, t + 9), (std::vector<int32_t>{1, 0, 2, 2, 1, 3, 2, 3, 4}));
}

TEST(MeshWinding, PieceOfATriangleAndEarlierSelectionTurn)
{
    // Pieces: {0, 1} over vertices 0-3, {2} over 4-6, {3} over 7-9.
    auto mesh = makeTopology(10, {0, 1, 2, 2, 1, 3, 4, 5, 6, 7, 8, 9});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    mesh->getSelectedTriangles().resize(4);
    mesh->getSelectedTriangles().setBit(3);
    // Triangle 1 brings in its whole piece, {0, 1}, and triangle 3 turns because it was selected
    // before. The piece {2} has neither reason and stays.
    meshReverseWinding(*mesh, adj, 1);
    const int32_t* t = mesh->getTrianglesRaw();
    EXPECT_EQ(std::vector<int32_t>(t, t + 12), (std::vector<int32_t>{1, 0, 2, 1, 2, 3, 4, 5, 6, 8, 7, 9}));
    // The piece has been added to the selection, so a caller finds it selected afterwards.
    EXPECT_TRUE(mesh->getSelectedTriangles().isBitSet(0));
    EXPECT_FALSE(mesh->getSelectedTriangles().isBitSet(2));

    // A triangle the mesh lacks changes nothing.
    for (int32_t bad : {-1, 4}) {
        // The adjacency still fits after the first reversal, since swapping corners does not
        // change which triangles touch a vertex. Triangles 0, 1 and 3 are still selected, yet an
        // invalid index does not turn them either.
        meshReverseWinding(*mesh, adj, bad);
        EXPECT_EQ(std::vector<int32_t>(t, t + 12), (std::vector<int32_t>{1, 0, 2, 1, 2, 3, 4, 5, 6, 8, 7, 9}));
    }
}

TEST(MeshWinding, ColoursAndLineStripsSurviveBothReversals)
{
    for (bool selectedOnly : {false, true}) {
        auto mesh = makeTopology(4, {0, 1, 2, 2, 1, 3});
        mesh->allocColourArray();
        // The width comes from the attribute itself, so the test holds for any number of colour
        // components.
        const int32_t width = mesh->getAttributes("colours")->getDimension();
        for (int32_t i = 0; i < 4 * width; ++i)
            mesh->getColoursRaw()[i] = 0.25f;
        krGeomTest::setRuns(mesh->getLineStrips(), {{0, 1, 3}});
        if (selectedOnly) {
            mesh->getSelectedTriangles().resize(2);
            mesh->getSelectedTriangles().setBit(1);
            meshReverseSelectedWinding(*mesh);
        } else {
            meshReverseWinding(*mesh, true);
        }
        ASSERT_NE(mesh->getColoursRaw(), nullptr);
        EXPECT_EQ(mesh->getColoursRaw()[4 * width - 1], 0.25f);
        EXPECT_EQ(krGeomTest::runsOf(mesh->getLineStrips()), (WindingRuns{{0, 1, 3}}));
    }
}
