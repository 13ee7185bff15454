// Thickened meshes: the shell's parts, where the offset copies sit, and
// removal of offset copies that come too close to the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshOffset.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

// Owns a mesh together with the structures MeshOffset needs besides it. The mesh is declared first
// and therefore destroyed last, after the references and the cache built from it. Tests keep this
// object alive for as long as they use an offset made from it.
struct OffsetInput {
    explicit OffsetInput(std::unique_ptr<CompactMesh> m) : mesh(std::move(m))
    {
        adjacency = cache.getAdjTris(*mesh);
        octree = cache.getOctree(*mesh, 16);
        boundaries = cache.getBoundaries(*mesh);
    }
    MeshOffset offset(double distance) const { return MeshOffset(*mesh, *octree, *boundaries, *adjacency, distance); }

    std::unique_ptr<CompactMesh> mesh;
    SimpleMeshCache cache;
    kr::Reference<MeshAdjTris> adjacency;
    kr::Reference<Octree> octree;
    kr::Reference<MeshBoundaries> boundaries;
};

krLinear::Point offsetVertexAt(const CompactMesh& m, int32_t i)
{
    // Multiplying in size_t keeps the float index from overflowing int32_t on large meshes.
    const float* p = m.getVerticesRaw() + 3 * size_t(i);
    return krLinear::Point(p[0], p[1], p[2]);
}

// Every directed edge once and its reverse once: a closed, consistently
// wound surface.
bool offsetShellIsClosed(const CompactMesh& m)
{
    // Triangle (0, 1, 2) contributes 0-1, 1-2 and 2-0, the modulo closing the loop. A border edge
    // lacks its reverse. Two neighbours wound the same way, or a third triangle on an edge, raise
    // a count to 2. A mesh without triangles passes, so the tests check sizes as well.
    std::map<std::pair<int32_t, int32_t>, int> directed;
    const int32_t* t = m.getTrianglesRaw();
    for (int32_t i = 0; i < m.getNumTriangles(); ++i)
        for (int k = 0; k < 3; ++k)
            ++directed[{t[3 * i + k], t[3 * i + (k + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1)
            return false;
    }
    return true;
}

}  // namespace

TEST(MeshOffset, FlatSquareGivesAClosedShellOneUnitBelow)
{
    OffsetInput in(krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}));
    MeshOffset offset = in.offset(1.0);
    Array<int32_t> vertexMap, offsetMap;
    std::unique_ptr<CompactMesh> shell(offset.calculate(vertexMap, offsetMap));
    // Two input triangles, two offset triangles and two wall triangles for each of the four border
    // edges give 12. The walls reuse the 4 + 4 existing vertices and add none.
    EXPECT_EQ(shell->getNumTriangles(), 12);
    EXPECT_EQ(shell->getNumVertices(), 8);
    EXPECT_TRUE(offsetShellIsClosed(*shell));
    ASSERT_EQ(offsetMap.size(), 4);
    ASSERT_GE(vertexMap.size(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const krLinear::Point base = offsetVertexAt(*in.mesh, i);
        ASSERT_GE(vertexMap[i], 0);
        ASSERT_GE(offsetMap[i], 0);
        EXPECT_EQ(offsetVertexAt(*shell, vertexMap[i]), base);
        const krLinear::Point off = offsetVertexAt(*shell, offsetMap[i]);
        EXPECT_NEAR(off[0], base[0], 1e-6);
        EXPECT_NEAR(off[1], base[1], 1e-6);
        // The square's winding gives it a +z normal, so a positive distance moves the copy against
        // the normal, from z = 0 to z = -1.
        EXPECT_NEAR(off[2], -1.0, 1e-6);
    }
    EXPECT_NE(shell->getNormalsRaw(), nullptr);

    // With false only the offset surface is returned, without input triangles or walls. The same
    // MeshOffset is used again, so the first calculate must leave it fit for another call.
    std::unique_ptr<CompactMesh> surface(offset.calculate(false));
    EXPECT_EQ(surface->getNumTriangles(), 2);
    EXPECT_EQ(surface->getNumVertices(), 4);
    // Reversed: the offset square faces down.
    const int32_t* t = surface->getTrianglesRaw();
    // The cross product of two edges gives the facing from the winding alone, independent of any
    // stored normals.
    const krLinear::Vector n = krLinear::cross(offsetVertexAt(*surface, t[1]) - offsetVertexAt(*surface, t[0]),
                                               offsetVertexAt(*surface, t[2]) - offsetVertexAt(*surface, t[0]));
    EXPECT_LT(n[2], 0.0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(offsetVertexAt(*surface, i)[2], -1.0, 1e-6);
}

TEST(MeshOffset, ClosedMeshGivesTwoSurfacesAndNoWalls)
{
    OffsetInput in(krGeomTest::makeGrid(3, 3, true));
    const int32_t v = in.mesh->getNumVertices();
    const int32_t tris = in.mesh->getNumTriangles();
    MeshOffset offset = in.offset(0.1);
    Array<int32_t> vertexMap, offsetMap;
    std::unique_ptr<CompactMesh> shell(offset.calculate(vertexMap, offsetMap));
    // Without border edges there are no walls, so the triangle count is exactly doubled.
    EXPECT_EQ(shell->getNumTriangles(), 2 * tris);
    EXPECT_EQ(shell->getNumVertices(), 2 * v);
    // Every input triangle comes back, and its offset copy reversed.
    std::map<std::vector<int32_t>, int> result;
    const int32_t* st = shell->getTrianglesRaw();
    for (int32_t i = 0; i < shell->getNumTriangles(); ++i) {
        std::vector<int32_t> c{st[3 * i], st[3 * i + 1], st[3 * i + 2]};
        // Rotating the smallest index to the front gives each triangle one key without changing
        // its winding: (5, 2, 7) becomes (2, 7, 5), while the reversed (7, 2, 5) becomes (2, 5,
        // 7). A copy with the wrong facing is therefore not found.
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        ++result[c];
    }
    const int32_t* it = in.mesh->getTrianglesRaw();
    for (int32_t i = 0; i < tris; ++i) {
        std::vector<int32_t> a{vertexMap[it[3 * i]], vertexMap[it[3 * i + 1]], vertexMap[it[3 * i + 2]]};
        std::vector<int32_t> b{offsetMap[it[3 * i + 2]], offsetMap[it[3 * i + 1]], offsetMap[it[3 * i]]};
        for (auto* c : {&a, &b}) {
            std::rotate(c->begin(), std::min_element(c->begin(), c->end()), c->end());
            // Looking up a missing triangle inserts a zero count, so it fails here just as a
            // duplicate does.
            EXPECT_EQ(result[*c], 1);
        }
    }
    std::unique_ptr<CompactMesh> surface(offset.calculate(false));
    EXPECT_EQ(surface->getNumTriangles(), tris);
    EXPECT_EQ(surface->getNumVertices(), v);
}

TEST(MeshOffset, CopiesTooCloseToTheInputAreRemovedAndTheShellStaysClosed)
{
    // A steep tent along y: the ridge's offset falls between the two foot
    // lines, half a unit from each.
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const int n = 6;
    for (int y = 0; y <= n; ++y)
        pos.insert(pos.end(), {-0.5f, float(y), 0.0f, 0.0f, float(y), 1.0f, 0.5f, float(y), 0.0f});
    for (int y = 0; y < n; ++y) {
        // Each row holds left foot, ridge and right foot, so a and b are the left feet of
        // neighbouring rows and s picks the slope. Six strips of two quads make 24 triangles on 21
        // vertices. The winding faces outwards, so the offset goes into the tent.
        const int32_t a = 3 * y, b = 3 * (y + 1);
        for (int s = 0; s < 2; ++s)
            tris.insert(tris.end(), {a + s, a + s + 1, b + s + 1, a + s, b + s + 1, b + s});
    }
    OffsetInput in(krGeomTest::makeMesh(pos, tris));
    MeshOffset offset = in.offset(1.0);
    Array<int32_t> vertexMap, offsetMap;
    std::unique_ptr<CompactMesh> shell(offset.calculate(vertexMap, offsetMap));
    int removed = 0;
    for (int32_t i = 0; i < offsetMap.size(); ++i) {
        // A negative entry marks an input vertex whose offset copy was removed. The remaining
        // entries must be valid shell indices.
        if (offsetMap[i] < 0) {
            ++removed;
            continue;
        }
        ASSERT_LT(offsetMap[i], shell->getNumVertices());
    }
    // The vertex checked next is 3 * 3 + 1 = 10, the ridge point at y = 3, far from both open
    // ends. Its copy lands at (0, 3, 0), only 0.5 from the feet with a distance of 1.
    EXPECT_GT(removed, 0);
    // Inner ridge copies are among them.
    EXPECT_EQ(offsetMap[3 * (n / 2) + 1], -1);
    // All 21 input vertices stay, so the shell has 42 minus the removed copies. Closing the gaps
    // must not add vertices.
    EXPECT_EQ(shell->getNumVertices(), 2 * in.mesh->getNumVertices() - removed);
    // Dropping copies also drops the triangles that used them, so this fails if the hole left in
    // the offset surface is not closed again.
    EXPECT_TRUE(offsetShellIsClosed(*shell));
}
