// Manifold check and repair, orientation and dihedral angles on small
// meshes whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshDihedral.h"
#include "GeometryAlgorithms/MeshCore/MeshManifold.h"
#include "GeometryAlgorithms/MeshCore/MeshOrient.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/tests/TimeLimit.h"
#include "GeometryDefinitions/Entity.h"
#include "GeometryDefinitions/MeshModification.h"

using namespace krGeom;

namespace {

std::vector<int32_t> repairTrianglesOf(const CompactMesh& mesh)
{
    return std::vector<int32_t>(mesh.getTrianglesRaw(), mesh.getTrianglesRaw() + 3 * mesh.getNumTriangles());
}

struct NoticeCounter : krRTB::SignalClient {
    void onModified(EntityModification&) { ++count; }
    int count = 0;
};

MeshManifoldResult manifoldOf(const CompactMesh& mesh)
{
    MeshAdjTris adj;
    meshAdjTris(mesh, adj);
    MeshManifoldResult r;
    meshManifold(mesh, adj, r);
    return r;
}

}  // namespace

TEST(MeshManifold, SoundMeshesListNothingAndRepairChangesNothing)
{
    std::vector<std::unique_ptr<CompactMesh>> meshes;
    meshes.push_back(krGeomTest::makeGrid(4, 3));
    meshes.push_back(krGeomTest::makeGrid(3, 3, true));
    for (auto& mesh : meshes) {
        const MeshManifoldResult r = manifoldOf(*mesh);
        EXPECT_EQ(r.badEdgeAdj.size(), 0);
        EXPECT_EQ(r.badVertexAdj.numSet(), 0);
        const auto before = repairTrianglesOf(*mesh);
        NoticeCounter notices;
        mesh->messageSignal.connect(&notices, &NoticeCounter::onModified);
        meshMakeManifold(*mesh);
        EXPECT_EQ(repairTrianglesOf(*mesh), before);
        EXPECT_EQ(notices.count, 0);
    }
}

TEST(MeshManifold, OverUsedEdgeLosesTheTriangleWithTheLeastUsedThirdCorner)
{
    // Edge 0-1 carries triangles to 2, 3 and 4; 3 and 4 have further
    // triangles, 2 none.
    auto mesh = krGeomTest::makeTopology(7, {0, 1, 2, 1, 0, 3, 0, 1, 4, 3, 5, 1, 4, 6, 0, 4, 1, 6});
    const MeshManifoldResult r = manifoldOf(*mesh);
    ASSERT_EQ(r.badEdgeAdj.size(), 1);
    EXPECT_EQ(r.badEdgeAdj[0].first, 0);
    EXPECT_EQ(r.badEdgeAdj[0].second, 1);
    EXPECT_EQ(r.badVertexAdj.numSet(), 0);
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    meshMakeManifold(*mesh, adj, r);
    // Triangle 0 and vertex 2, used by it alone, are gone.
    EXPECT_EQ(mesh->getNumVertices(), 6);
    EXPECT_EQ(repairTrianglesOf(*mesh), (std::vector<int32_t>{1, 0, 2, 0, 1, 3, 2, 4, 1, 3, 5, 0, 3, 1, 5}));

    // On a tie the earliest in the smaller vertex's list goes.
    auto tie = krGeomTest::makeTopology(5, {0, 1, 2, 0, 1, 3, 0, 1, 4});
    meshMakeManifold(*tie);
    EXPECT_EQ(repairTrianglesOf(*tie), (std::vector<int32_t>{0, 1, 2, 0, 1, 3}));
}

TEST(MeshManifold, TrianglesRepeatingACornerAreRemoved)
{
    // (0 2 2) makes edge 0-2 look used three times, and deleting nothing
    // would never make it sound.
    auto mesh = krGeomTest::makeTopology(3, {0, 2, 2, 0, 2, 1});
    krGeomTest::finishWithin("repairing a triangle that repeats a corner", [&] { meshMakeManifold(*mesh); });
    EXPECT_EQ(mesh->getNumVertices(), 3);
    EXPECT_EQ(repairTrianglesOf(*mesh), (std::vector<int32_t>{0, 2, 1}));

    // One repair step on the edge the check lists takes it out as well.
    auto step = krGeomTest::makeTopology(3, {0, 2, 2, 0, 2, 1});
    const MeshManifoldResult r = manifoldOf(*step);
    ASSERT_EQ(r.badEdgeAdj.size(), 1);
    MeshAdjTris adj;
    meshAdjTris(*step, adj);
    meshMakeManifold(*step, adj, r);
    EXPECT_EQ(repairTrianglesOf(*step), (std::vector<int32_t>{0, 2, 1}));

    // A vertex used only by a degenerate triangle goes with it.
    auto alone = krGeomTest::makeTopology(5, {0, 1, 2, 3, 4, 3, 1, 1, 1});
    krGeomTest::finishWithin("repairing degenerate triangles", [&] { meshMakeManifold(*alone); });
    EXPECT_EQ(alone->getNumVertices(), 3);
    EXPECT_EQ(repairTrianglesOf(*alone), (std::vector<int32_t>{0, 1, 2}));
}

TEST(MeshManifold, BowTiesSplitIntoOneVertexAFanAfterEdgesAreRepaired)
{
    auto bow = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, -1, -1, 0}, {0, 1, 2, 0, 3, 4});
    bow->allocNormalArray();
    const MeshManifoldResult r = manifoldOf(*bow);
    EXPECT_TRUE(r.badVertexAdj.isBitSet(0));
    EXPECT_EQ(r.badVertexAdj.numSet(), 1);
    meshMakeManifold(*bow);
    ASSERT_EQ(bow->getNumVertices(), 6);
    EXPECT_EQ(repairTrianglesOf(*bow), (std::vector<int32_t>{0, 1, 2, 5, 3, 4}));
    EXPECT_EQ(bow->getVerticesRaw()[15], 0.0f);
    EXPECT_EQ(bow->getNormalsRaw(), nullptr);

    // Three fans at one vertex: two new vertices in the order of the fans'
    // first triangles.
    auto three = krGeomTest::makeTopology(7, {0, 1, 2, 0, 3, 4, 0, 5, 6});
    meshMakeManifold(*three);
    EXPECT_EQ(repairTrianglesOf(*three), (std::vector<int32_t>{0, 1, 2, 7, 3, 4, 8, 5, 6}));

    // An over-used edge and a bow tie elsewhere: the first check lists the
    // edge only; the whole repair deletes, then splits.
    auto both = krGeomTest::makeTopology(10, {0, 1, 2, 0, 1, 3, 0, 1, 4, 5, 6, 7, 5, 8, 9});
    const MeshManifoldResult first = manifoldOf(*both);
    EXPECT_EQ(first.badEdgeAdj.size(), 1);
    EXPECT_EQ(first.badVertexAdj.numSet(), 0);
    meshMakeManifold(*both);
    const MeshManifoldResult after = manifoldOf(*both);
    EXPECT_EQ(after.badEdgeAdj.size(), 0);
    EXPECT_EQ(after.badVertexAdj.numSet(), 0);
    EXPECT_EQ(both->getNumTriangles(), 4);
    EXPECT_EQ(both->getNumVertices(), 10);
}

TEST(MeshOrient, ConsistencyFlipsAndOneSidedBands)
{
    struct Case {
        std::vector<int32_t> tris;
        bool oriented;
        std::vector<int32_t> after;
        int notices;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2}, true, {0, 1, 2}, 0},
        {{}, true, {}, 0},
        {{0, 1, 2, 1, 3, 2}, true, {0, 1, 2, 1, 3, 2}, 0},
        {{0, 1, 2, 1, 2, 3}, false, {0, 1, 2, 1, 3, 2}, 1},
        // Two separate parts, each agreeing with its lowest triangle.
        {{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}, false, {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}, 1},
        {{2, 1, 0, 1, 2, 3}, true, {2, 1, 0, 1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        auto mesh = krGeomTest::makeTopology(8, c.tris);
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        EXPECT_EQ(meshOriented(*mesh, adj), c.oriented);
        NoticeCounter notices;
        mesh->messageSignal.connect(&notices, &NoticeCounter::onModified);
        MeshOrient orient(*mesh, adj);
        EXPECT_EQ(orient.isOrientable(), c.oriented);
        orient.orient();
        EXPECT_TRUE(orient.isOriented());
        EXPECT_TRUE(orient.isOrientable());
        orient.orient();
        EXPECT_EQ(repairTrianglesOf(*mesh), c.after);
        EXPECT_EQ(notices.count, c.notices);
        EXPECT_EQ(orient.getAffectedTriangles().numSet(), c.oriented ? 0 : mesh->getNumTriangles());
    }

    auto band = krGeomTest::makeMoebius(12);
    MeshAdjTris adj;
    meshAdjTris(*band, adj);
    EXPECT_FALSE(meshOriented(*band, adj));
    NoticeCounter notices;
    band->messageSignal.connect(&notices, &NoticeCounter::onModified);
    MeshOrient orient(*band, adj);
    orient.orient();
    EXPECT_FALSE(orient.isOriented());
    EXPECT_FALSE(orient.isOrientable());
    EXPECT_GT(orient.getAffectedTriangles().numSet(), 0);
    EXPECT_LE(notices.count, 1);
}

// The angle search runs on the thread pool.
TEST(MeshDihedral, FoldsFlatQuadsAndSharpEdges)
{
    const double pi = 3.14159265358979323846;
    auto flat = krGeomTest::makeGrid(1, 1);
    // The same quad folded along its diagonal (0-2) to a right angle.
    auto folded = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0.5f, 0.5f, 0.70710678f},
                                       {0, 1, 2, 0, 2, 3});
    auto empty = krGeomTest::makeMesh({}, {});
    struct Case {
        CompactMesh* mesh;
        double max;
        double degrees;
        size_t edges;
        int32_t from, to;  // the diagonal in the winding of triangle 0
    };
    for (const Case& c : std::vector<Case>{{flat.get(), 0.0, 179.0, 0, 0, 0},
                                           {flat.get(), 0.0, 180.0, 1, 3, 0},
                                           {folded.get(), pi / 2, 89.0, 0, 0, 0},
                                           {folded.get(), pi / 2, 90.0, 1, 2, 0},
                                           {folded.get(), pi / 2, 120.0, 1, 2, 0},
                                           {empty.get(), 0.0, 180.0, 0, 0, 0}}) {
        MeshAdjTris adj;
        meshAdjTris(*c.mesh, adj);
        EXPECT_NEAR(meshMaxDihedralAngle(*c.mesh, adj), c.max, 1e-6);
        MeshDihedralAnglesResult r;
        meshFindAnglesLessThan(*c.mesh, adj, c.degrees, r);
        ASSERT_EQ(size_t(r.edges.size()), c.edges) << c.degrees;
        if (c.edges) {
            EXPECT_EQ(r.edges[0].first, c.from);
            EXPECT_EQ(r.edges[0].second, c.to);
        }
    }

    // Both run the shared edge the same way, so their normals are nearly
    // opposite: measured, never listed.
    auto inconsistent = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0.1f, 0.9f, 0.05f}, {0, 1, 2, 0, 3, 2});
    MeshAdjTris adj;
    meshAdjTris(*inconsistent, adj);
    EXPECT_GT(meshMaxDihedralAngle(*inconsistent, adj), 2.5);
    MeshDihedralAnglesResult r;
    meshFindAnglesLessThan(*inconsistent, adj, 180.0, r);
    EXPECT_EQ(r.edges.size(), 0);

    // A fan of three triangles on edge 0-1 gives all three.
    auto fan = krGeomTest::makeTopology(5, {0, 1, 2, 0, 1, 3, 0, 1, 4, 2, 3, 4});
    MeshAdjTris fanAdj;
    meshAdjTris(*fan, fanAdj);
    MeshDihedralAnglesResult list;
    list.edges.push_back({0, 1});
    kr::vector<int> out;
    list.getAdjacentTriangles(*fan, fanAdj, out);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), (std::vector<int>{0, 1, 2}));
    list.edges.clear();
    list.getAdjacentTriangles(*fan, fanAdj, out);
    EXPECT_EQ(out.size(), 0);
}
