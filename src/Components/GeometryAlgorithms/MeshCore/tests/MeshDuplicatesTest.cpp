/*
 * Checks how the triangles of a mesh are sorted into duplicates, index-degenerate ones and
 * position-degenerate ones, and how the listed triangles are then removed. Small meshes are built
 * from literal corner lists, meshDuplicateTris fills a result object, and the lists in it are
 * copied to std::vector so that gtest can compare and print them. Removal also takes a triangle
 * adjacency, built from the mesh beforehand, and a result can be handed in or left out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshDuplicates.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

std::vector<int32_t> listOf(const kr::vector<int32_t>& v)
{
    std::vector<int32_t> out;
    for (int i = 0; i < v.size(); ++i)
        out.push_back(v[i]);
    return out;
}

// Nine distinct points; 5 and 6 coincide, 7 differs from 8 in the last bit.
std::vector<float> duplicatePositions()
{
    std::vector<float> p;
    for (int i = 0; i < 9; ++i)
        p.insert(p.end(), {float(i), float(i * i), 0});
    // Point 6 becomes (5, 25, 0) like point 5 under another index, while x of point 8 is the next
    // float above 7. Triangle (5, 6, 0) is thus degenerate by position and (7, 8, 0) is not, which
    // holds only if positions are compared exactly, without a tolerance.
    p[3 * 6] = p[3 * 5];
    p[3 * 6 + 1] = p[3 * 5 + 1];
    p[3 * 8] = std::nextafterf(p[3 * 7], 100.0f);
    p[3 * 8 + 1] = p[3 * 7 + 1];
    return p;
}

}  // namespace

TEST(MeshDuplicates, TheThreeLists)
{
    struct Case {
        const char* what;
        std::vector<int32_t> tris;
        std::vector<int32_t> dup, byIndex, byPosition, bad;
    } const cases[] = {
        {"reversed winding", {0, 1, 2, 2, 1, 0}, {1}, {}, {}, {1}},
        {"three rotations", {0, 1, 2, 1, 2, 0, 2, 0, 1}, {1, 2}, {}, {}, {1, 2}},
        {"index degenerate", {3, 3, 4}, {}, {0}, {}, {0}},
        {"coincident corners", {5, 6, 0, 7, 8, 0}, {}, {}, {0}, {0}},
        {"twice (7,7,8)", {7, 7, 8, 7, 7, 8}, {1}, {0, 1}, {}, {0, 1}},
        {"clean", {0, 1, 2, 1, 3, 2}, {}, {}, {}, {}},
    };
    const std::vector<float> pos = duplicatePositions();
    for (const Case& c : cases) {
        auto mesh = makeMesh(pos, c.tris);
        MeshDuplicateTrisResult r;
        // The return value tells whether anything bad was found. A triangle may stand in two
        // lists, as the second (7, 7, 8) does, yet getBadTriangles names it once.
        EXPECT_EQ(meshDuplicateTris(*mesh, r), !c.bad.empty()) << c.what;
        EXPECT_EQ(listOf(r.duplicates), c.dup) << c.what;
        EXPECT_EQ(listOf(r.degenerateByIndex), c.byIndex) << c.what;
        EXPECT_EQ(listOf(r.degenerateByPosition), c.byPosition) << c.what;
        kr::vector<int32_t> bad;
        bad.push_back(99);  // cleared first
        r.getBadTriangles(*mesh, bad);
        EXPECT_EQ(listOf(bad), c.bad) << c.what;
    }
}

TEST(MeshDuplicates, LowestOfAGroupIsKeptOnAnyThreadCount)
{
    // Many copies of a few vertex sets in shuffled windings.
    std::vector<int32_t> tris;
    for (int32_t i = 0; i < 40000; ++i) {
        const int32_t a = i % 97, b = a + 1 + i % 3, c = b + 1;
        if (i % 2)
            tris.insert(tris.end(), {a, b, c});
        else
            tris.insert(tris.end(), {c, a, b});
    }
    // All positions are equal, so only the duplicate list, which goes by vertex numbers, tells the
    // triangles apart.
    auto mesh = makeMesh(std::vector<float>(3 * 200, 0.0f), tris);
    MeshDuplicateTrisResult one;
    meshDuplicateTris(*mesh, one);
    krThread::Pool pool(8);
    pool.release();
    MeshDuplicateTrisResult eight;
    meshDuplicateTris(*mesh, eight);
    std::vector<int32_t> a = listOf(one.duplicates), b = listOf(eight.duplicates);
    EXPECT_EQ(a, b);
    // 97 x 3 distinct sets, each kept at its first triangle.
    EXPECT_EQ(a.size(), 40000u - 97 * 3);
    // 97 and 3 have no common factor, so i % 97 and i % 3 repeat together after 291 steps.
    // Triangles 0 to 290 are therefore the first of their sets and must be missing from the list,
    // which leaves 40000 - 291 = 39709 duplicates.
    for (int32_t t = 0; t < 97 * 3; ++t)
        EXPECT_EQ(std::count(a.begin(), a.end(), t), 0) << t;
}

TEST(MeshDuplicates, RemovalDeletesTheListedTrianglesAndTheirOwnVertices)
{
    // A clean triangle, its reversed copy and a degenerate one on its own
    // vertices 3 and 4.
    auto mesh = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 6, 6, 6}, {0, 1, 2, 2, 1, 0, 3, 3, 4});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    meshRemoveDuplicateTris(*mesh, adj);
    ASSERT_EQ(mesh->getNumTriangles(), 1);
    EXPECT_EQ(mesh->getNumVertices(), 3);
    EXPECT_EQ(mesh->getTrianglesRaw()[1], 1);

    // Nothing to remove: nothing changes.
    MeshDuplicateTrisResult none;
    meshRemoveDuplicateTris(*mesh, adj, none);
    EXPECT_EQ(mesh->getNumTriangles(), 1);
}
