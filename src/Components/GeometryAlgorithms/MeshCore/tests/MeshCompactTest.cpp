#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/MeshCompact.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshModification.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

// Counts notices and keeps the vertex remap each carried.
class CompactWatchedMesh : public CompactMesh {
public:
    void modified(MeshModification& m) override
    {
        ++notices;
        topology = m.topologyModified();
        hadRemap = m.getMeshRemap() && m.getMeshRemap()->getVertices();
        CompactMesh::modified(m);
    }
    int notices = 0;
    bool topology = false, hadRemap = false;
};

void fillCompactMesh(CompactMesh& mesh, const std::vector<float>& pos, const std::vector<int32_t>& tris)
{
    mesh.resizeVertexArray(int32_t(pos.size() / 3));
    std::copy(pos.begin(), pos.end(), mesh.getVerticesRaw());
    mesh.copyTriangles(int32_t(tris.size() / 3), tris.data());
}

std::vector<float> positionsOf(const CompactMesh& m)
{
    return std::vector<float>(m.getVerticesRaw(), m.getVerticesRaw() + 3 * m.getNumVertices());
}

std::vector<int32_t> trianglesOf(const CompactMesh& m)
{
    return std::vector<int32_t>(m.getTrianglesRaw(), m.getTrianglesRaw() + 3 * m.getNumTriangles());
}

std::vector<int32_t> remapOf(const Remap& r)
{
    return std::vector<int32_t>(r.get(), r.get() + r.getDomainSize());
}

}  // namespace

TEST(MeshCompact, SharedCornersMergeInAscendingOrder)
{
    // Two triangles with their own copies of the shared corners (1,0,0) and
    // (0,1,0); one line segment follows the vertices.
    CompactWatchedMesh mesh;
    fillCompactMesh(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, 4, 5});
    mesh.resizeLineArray(1);
    mesh.getLines()[0] = MeshLine{{5, 4}};
    krUtil::Progress progress;
    Remap remap;
    meshCompact(mesh, progress, remap);
    // Ascending (x, y, z): (0,0,0) (0,1,0) (1,0,0) (1,1,0).
    EXPECT_EQ(positionsOf(mesh), (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(remapOf(remap), (std::vector<int32_t>{0, 2, 1, 2, 3, 1}));
    EXPECT_EQ(remap.getRangeSize(), 4);
    EXPECT_EQ(trianglesOf(mesh), (std::vector<int32_t>{0, 2, 1, 2, 3, 1}));
    EXPECT_EQ(mesh.getLines()[0][0], 1);
    EXPECT_EQ(mesh.getLines()[0][1], 3);
    EXPECT_EQ(mesh.notices, 1);
    EXPECT_TRUE(mesh.topology);
    EXPECT_TRUE(mesh.hadRemap);
}

TEST(MeshCompact, NothingToMergeKeepsOrderAndSendsNothing)
{
    CompactWatchedMesh mesh;
    fillCompactMesh(mesh, {5, 0, 0, 1, 0, 0, 3, 0, 0}, {0, 1, 2});
    krUtil::Progress progress;
    Remap remap;
    meshCompact(mesh, progress, remap);
    EXPECT_EQ(positionsOf(mesh), (std::vector<float>{5, 0, 0, 1, 0, 0, 3, 0, 0}));
    EXPECT_EQ(remapOf(remap), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.notices, 0);

    CompactWatchedMesh empty;
    meshCompact(empty, progress, remap);
    EXPECT_EQ(remap.getDomainSize(), 0);
    EXPECT_EQ(empty.notices, 0);
}

TEST(MeshCompact, WhichAttributesKeepVerticesApart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> pos;
        std::vector<float> normals;  // empty: none
        bool computedNormals;
        std::vector<float> uvs;  // empty: none
        int32_t count;
    } const cases[] = {
        {"signed zeros", {0, -0.0f, 0, 0, 0, -0.0f}, {}, false, {}, 1},
        {"own normals differ", {1, 1, 1, 1, 1, 1}, {0, 0, 1, 0, 1, 0}, false, {}, 2},
        {"computed normals differ", {1, 1, 1, 1, 1, 1}, {0, 0, 1, 0, 1, 0}, true, {}, 1},
        {"UVs differ, no normals", {1, 1, 1, 1, 1, 1}, {}, false, {0, 0, 1, 0}, 2},
        {"UVs differ, own normals", {1, 1, 1, 1, 1, 1}, {0, 0, 1, 0, 0, 1}, false, {0, 0, 1, 0}, 2},
        {"UVs equal", {1, 1, 1, 1, 1, 1}, {}, false, {0.5f, 0, 0.5f, 0}, 1},
        {"NaN never merges, the rest does", {nan, 0, 0, 2, 0, 0, nan, 0, 0, 2, 0, 0, 1, nan, 0}, {}, false, {}, 4},
    };
    for (const Case& c : cases) {
        CompactMesh mesh;
        fillCompactMesh(mesh, c.pos, {});
        if (!c.normals.empty()) {
            mesh.allocNormalArray();
            std::copy(c.normals.begin(), c.normals.end(), mesh.getNormalsRaw());
            mesh.setNormalsComputed(c.computedNormals);
        }
        if (!c.uvs.empty()) {
            mesh.allocUVArray();
            std::copy(c.uvs.begin(), c.uvs.end(), mesh.getUVsRaw());
        }
        krUtil::Progress progress;
        meshCompact(mesh, progress);
        EXPECT_EQ(mesh.getNumVertices(), c.count) << c.what;
    }
}

TEST(MeshCompact, SameResultOnOneAndEightThreads)
{
    // A soup of triangles over a coarse lattice: many exact duplicates.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cell(0, 40);
    std::vector<float> pos;
    std::vector<int32_t> tris;
    for (int32_t i = 0; i < 60000; ++i) {
        pos.insert(pos.end(), {float(cell(rng)), float(cell(rng)), float(cell(rng) % 3)});
        tris.push_back(i);
    }
    auto run = [&]() {
        auto mesh = makeMesh(pos, tris);
        mesh->allocUVArray();
        for (int32_t i = 0; i < mesh->getNumVertices(); ++i) {
            mesh->getUVsRaw()[2 * i] = float(i % 2);
            mesh->getUVsRaw()[2 * i + 1] = 0;
        }
        krUtil::Progress progress;
        Remap remap;
        meshCompact(*mesh, progress, remap);
        return std::make_pair(remapOf(remap), positionsOf(*mesh));
    };
    const auto one = run();
    krThread::Pool pool(8);
    pool.release();
    const auto eight = run();
    EXPECT_EQ(one, eight);
    EXPECT_LT(one.second.size(), pos.size());
}
