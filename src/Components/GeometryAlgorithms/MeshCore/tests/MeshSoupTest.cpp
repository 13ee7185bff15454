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
#include "GeometryAlgorithms/MeshCore/tests/MeshSoup.h"
#include "GeometryDefinitions/tests/TimeLimit.h"

using namespace krGeom;

namespace {

// Checks all three corners of each triangle against the current vertex count. A mesh without
// triangles passes.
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

}  // namespace

TEST(MeshSoup, ConversionToHalfEdgesEndsWithASoundMesh)
{
    for (const krGeomTest::SoupCase& c : krGeomTest::soupCases()) {
        auto mesh = krGeomTest::soup(c.seed, c.repeatedCorners);
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        // The sets are sized to the mesh and filled, so the whole soup is converted rather than a
        // part of it.
        BitVector tris(mesh->getNumTriangles()), verts(mesh->getNumVertices());
        tris.setAllBits();
        verts.setAllBits();
        MeshModifyRep rep(*mesh, tris, verts, adj);
        // Lives outside the lambda so that it can be checked after the time limit. A null pointer
        // from validate means that no fault was found.
        const char* fault = nullptr;
        krGeomTest::finishWithin("converting a soup to half-edges", [&] {
            // The half-edge mesh is checked between extract and merge, before its content goes
            // back into the compact mesh.
            fault = rep.extract().validate();
            rep.merge();
        });
        EXPECT_EQ(fault, nullptr) << c.name();
        EXPECT_TRUE(indicesInRange(*mesh)) << c.name();
        // Holds for the soups drawn with repeated corners too, so such triangles must not survive
        // the round trip.
        EXPECT_FALSE(anyRepeatedCorner(*mesh)) << c.name();
    }
}

TEST(MeshSoup, MakeManifoldEndsWithNothingLeftToRepair)
{
    for (const krGeomTest::SoupCase& c : krGeomTest::soupCases()) {
        auto mesh = krGeomTest::soup(c.seed, c.repeatedCorners);
        krGeomTest::finishWithin("making a soup manifold", [&] { meshMakeManifold(*mesh); });
        // Stops the test on a bad index, because the adjacency built below relies on the indices
        // being in range.
        ASSERT_TRUE(indicesInRange(*mesh)) << c.name();
        EXPECT_FALSE(anyRepeatedCorner(*mesh)) << c.name();
        // Built anew from the repaired mesh, since an adjacency describes the triangles as they
        // were when it was made.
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
    for (const krGeomTest::SoupCase& c : krGeomTest::soupCases()) {
        auto mesh = krGeomTest::soup(c.seed, c.repeatedCorners);
        // Taken first because the reduction works on the mesh in place.
        const int32_t before = mesh->getNumVertices();
        krUtil::Progress progress;
        kr::vector<krLinear::Point> removed;
        // Asks for half, but the checks do not demand that half is reached: a soup may stop
        // earlier, as long as the call ends and the vertex count does not grow.
        krGeomTest::finishWithin("reducing a soup", [&] { meshReduceToFraction(*mesh, 0.5, progress, removed); });
        EXPECT_TRUE(indicesInRange(*mesh)) << c.name();
        EXPECT_LE(mesh->getNumVertices(), before) << c.name();
    }
}
