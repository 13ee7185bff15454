/*
 * Checks vertex and triangle normals on small hand-built meshes whose results can be worked out by
 * hand. One group of checks compares computed values, including the fallback (0, 0, 1) where no
 * direction can be found. The other passes a mesh that records its change notices through both
 * functions, first without triangles and then with one. The notices pile up in one list, so the
 * order of calls in that test decides which index belongs to which call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshNormals.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshModification.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

// Keeps what each notice marked.
class NormalsWatchedMesh : public CompactMesh {
public:
    explicit NormalsWatchedMesh(int32_t n) : CompactMesh(n, nullptr) {}
    void modified(MeshModification& m) override
    {
        // The flags are copied out because m is only borrowed for the call, while the tests read
        // the notices later.
        notices.push_back({m.attributesModified(), m.areNormalsModified(), m.areTriangleNormalsModified()});
        CompactMesh::modified(m);
    }
    struct Notice {
        bool attributes, normals, triangleNormals;
    };
    std::vector<Notice> notices;
};

std::vector<float> vertexNormal(const CompactMesh& mesh, int32_t v)
{
    const float* n = mesh.getNormalsRaw() + 3 * v;
    return {n[0], n[1], n[2]};
}

const std::vector<float> kNormalUp = {0, 0, 1};

}  // namespace

TEST(MeshNormals, EveryTriangleCountsAlikeWhateverItsArea)
{
    // A unit triangle facing +z and a large one facing +x share vertex 0;
    // vertex 5 is used by no triangle.
    auto mesh = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10, 0, 0, 0, 10, 7, 7, 7}, {0, 1, 2, 0, 3, 4});
    meshComputeNormals(*mesh);
    // The unit normals add up to (0, 0, 1) + (1, 0, 0) = (1, 0, 1), which normalises to 0.7071 in
    // x and z. Weighting by area, 0.5 against 50, would push x close to 1 instead.
    const float h = float(1 / std::sqrt(2.0));
    const std::vector<float> n0 = vertexNormal(*mesh, 0);
    EXPECT_FLOAT_EQ(n0[0], h);
    EXPECT_FLOAT_EQ(n0[1], 0.0f);
    EXPECT_FLOAT_EQ(n0[2], h);
    EXPECT_EQ(vertexNormal(*mesh, 1), kNormalUp);
    EXPECT_EQ(vertexNormal(*mesh, 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(vertexNormal(*mesh, 5), kNormalUp);
    EXPECT_TRUE(mesh->getNormalsComputed());

    meshComputeTriangleNormals(*mesh);
    const float* tn = mesh->getTriangleNormalsRaw();
    EXPECT_EQ(std::vector<float>(tn, tn + 6), (std::vector<float>{0, 0, 1, 1, 0, 0}));
}

TEST(MeshNormals, CancellingAndDegenerateTrianglesGiveUp)
{
    // Opposite windings sum to (0, 0, 1) + (0, 0, -1) = 0, and three points on one line have a
    // zero cross product. Each case has exactly three vertices, as the loop below expects.
    struct Case {
        const char* what;
        std::vector<float> pos;
        std::vector<int32_t> tris;
    } const cases[] = {
        {"opposite windings", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 1}},
        {"degenerate only", {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2}},
        {"no triangles", {5, 5, 5, 1, 2, 3, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        auto mesh = makeMesh(c.pos, c.tris);
        meshComputeNormals(*mesh);
        for (int32_t v = 0; v < 3; ++v)
            EXPECT_EQ(vertexNormal(*mesh, v), kNormalUp) << c.what << " " << v;
    }
    auto flat = makeMesh({0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 1, 2});
    meshComputeTriangleNormals(*flat);
    EXPECT_EQ(std::vector<float>(flat->getTriangleNormalsRaw(), flat->getTriangleNormalsRaw() + 3), kNormalUp);
}

TEST(MeshNormals, NoticesAndEmptyMeshes)
{
    NormalsWatchedMesh mesh(3);
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::copy(pos, pos + 9, mesh.getVerticesRaw());
    // No triangles: triangle normals change nothing and send nothing, vertex
    // normals become (0, 0, 1) and are announced.
    meshComputeTriangleNormals(mesh);
    EXPECT_TRUE(mesh.notices.empty());
    EXPECT_EQ(mesh.getTriangleNormalsRaw(), nullptr);
    meshComputeNormals(mesh);
    ASSERT_EQ(mesh.notices.size(), 1u);
    EXPECT_TRUE(mesh.notices[0].attributes);
    EXPECT_TRUE(mesh.notices[0].normals);
    EXPECT_FALSE(mesh.notices[0].triangleNormals);
    EXPECT_EQ(vertexNormal(mesh, 2), kNormalUp);

    const int32_t tri[3] = {0, 1, 2};
    // The next size check allows one more notice in total, so it also fails if copyTriangles sends
    // one through modified().
    mesh.copyTriangles(1, tri);
    meshComputeTriangleNormals(mesh);
    ASSERT_EQ(mesh.notices.size(), 2u);
    EXPECT_TRUE(mesh.notices[1].triangleNormals);
    EXPECT_FALSE(mesh.notices[1].normals);

    // Without vertices there is nothing to announce, unlike the mesh above that had vertices but
    // no triangles.
    NormalsWatchedMesh none(0);
    meshComputeNormals(none);
    meshComputeTriangleNormals(none);
    EXPECT_TRUE(none.notices.empty());
}
