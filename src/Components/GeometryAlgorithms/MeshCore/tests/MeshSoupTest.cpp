// Random triangle soups, seeded, through the operations users call on
// broken meshes: each must end (a hang fails the program through the time
// limit) and leave a mesh whose indices are sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/Utility/Progress.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/MeshManifold.h"
#include "GeometryAlgorithms/MeshCore/MeshReduce.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/tests/TimeLimit.h"

using namespace krGeom;

namespace {

// A small generator of its own, so that every library draws the same soups.
struct SoupRandom {
    explicit SoupRandom(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int32_t below(int32_t n) { return int32_t(next() % uint32_t(n)); }
    uint32_t state;
};

// Vertices on a coarse grid (so that some share a position) and triangles
// of random corners; without repeats every triangle has three distinct
// corners.
std::unique_ptr<CompactMesh> soup(uint32_t seed, bool repeatedCorners)
{
    SoupRandom r(seed);
    const int32_t numVerts = 5 + r.below(8);
    const int32_t numTris = 4 + r.below(16);
    std::vector<float> pos;
    for (int32_t i = 0; i < 3 * numVerts; ++i)
        pos.push_back(float(r.below(3)));
    std::vector<int32_t> tris;
    for (int32_t t = 0; t < numTris; ++t) {
        int32_t c[3];
        for (;;) {
            for (int32_t& k : c)
                k = r.below(numVerts);
            if (repeatedCorners || (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]))
                break;
        }
        tris.insert(tris.end(), c, c + 3);
    }
    return krGeomTest::makeMesh(pos, tris);
}

bool indicesInRange(const CompactMesh& mesh)
{
    const int32_t* t = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < 3 * mesh.getNumTriangles(); ++i)
        if (t[i] < 0 || t[i] >= mesh.getNumVertices())
            return false;
    return true;
}

bool anyRepeatedCorner(const CompactMesh& mesh)
{
    const int32_t* t = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < mesh.getNumTriangles(); ++i, t += 3)
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            return true;
    return false;
}

struct SoupCase {
    uint32_t seed;
    bool repeatedCorners;
    std::string name() const { return std::to_string(seed) + (repeatedCorners ? " with repeats" : ""); }
};

std::vector<SoupCase> soupCases()
{
    std::vector<SoupCase> out;
    for (uint32_t seed = 1; seed <= 25; ++seed)
        for (bool repeats : {false, true})
            out.push_back({seed, repeats});
    return out;
}

}  // namespace

TEST(MeshSoup, ConversionToHalfEdgesEndsWithASoundMesh)
{
    for (const SoupCase& c : soupCases()) {
        auto mesh = soup(c.seed, c.repeatedCorners);
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        BitVector tris(mesh->getNumTriangles()), verts(mesh->getNumVertices());
        tris.setAllBits();
        verts.setAllBits();
        MeshModifyRep rep(*mesh, tris, verts, adj);
        const char* fault = nullptr;
        krGeomTest::finishWithin("converting a soup to half-edges", [&] {
            fault = rep.extract().validate();
            rep.merge();
        });
        EXPECT_EQ(fault, nullptr) << c.name();
        EXPECT_TRUE(indicesInRange(*mesh)) << c.name();
        EXPECT_FALSE(anyRepeatedCorner(*mesh)) << c.name();
    }
}

TEST(MeshSoup, MakeManifoldEndsWithNothingLeftToRepair)
{
    for (const SoupCase& c : soupCases()) {
        auto mesh = soup(c.seed, c.repeatedCorners);
        krGeomTest::finishWithin("making a soup manifold", [&] { meshMakeManifold(*mesh); });
        ASSERT_TRUE(indicesInRange(*mesh)) << c.name();
        EXPECT_FALSE(anyRepeatedCorner(*mesh)) << c.name();
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        MeshManifoldResult after;
        meshManifold(*mesh, adj, after);
        EXPECT_EQ(after.badEdgeAdj.size(), 0) << c.name();
        EXPECT_EQ(after.badVertexAdj.numSet(), 0) << c.name();
    }
}

TEST(MeshSoup, ReductionEndsWithIndicesInRange)
{
    for (const SoupCase& c : soupCases()) {
        auto mesh = soup(c.seed, c.repeatedCorners);
        const int32_t before = mesh->getNumVertices();
        krUtil::Progress progress;
        kr::vector<krLinear::Point> removed;
        krGeomTest::finishWithin("reducing a soup", [&] { meshReduceToFraction(*mesh, 0.5, progress, removed); });
        EXPECT_TRUE(indicesInRange(*mesh)) << c.name();
        EXPECT_LE(mesh->getNumVertices(), before) << c.name();
    }
}
