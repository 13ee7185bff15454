// Selected parts of compact meshes in half-edge form and merged back, and
// the sorted tables that keep the correspondence.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GeometryAlgorithms/MeshCore/ArrayMap.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/tests/TimeLimit.h"

using namespace krGeom;

namespace {

BitVector bitsOf(int32_t n, const std::vector<int32_t>& set)
{
    BitVector b(n);
    for (int32_t i : set)
        b.setBit(i);
    return b;
}

std::vector<float> positionOf(const CompactMesh& mesh, int32_t v)
{
    const float* p = mesh.getVerticesRaw() + 3 * v;
    return {p[0], p[1], p[2]};
}

int32_t pairedHalfEdges(const TopoMesh& topo)
{
    int32_t n = 0;
    for (TopoMeshEdge e = topo.firstEdge(); e; e = e.nextInMesh())
        n += e.twin() ? 1 : 0;
    return n;
}

// The whole mesh in half-edge form, built under the time limit.
void extractAll(const CompactMesh& mesh, const char* what, const std::function<void(MeshConvertRep&, TopoMesh&)>& check)
{
    MeshAdjTris adj;
    meshAdjTris(mesh, adj);
    BitVector tris(mesh.getNumTriangles()), verts(mesh.getNumVertices());
    tris.setAllBits();
    verts.setAllBits();
    MeshConvertRep rep(mesh, tris, verts, adj);
    TopoMesh* topo = nullptr;
    krGeomTest::finishWithin(what, [&] { topo = &rep.extract(); });
    check(rep, *topo);
}

}  // namespace

TEST(ArrayMap, AppendGrowsSortFindEraseCompact)
{
    ArrayMap<int32_t, int32_t> map(-1);
    for (int32_t i = 0; i < 100; ++i)
        map.append((i * 37) % 100, i);
    EXPECT_FALSE(map.isSorted());
    map.sort();
    ASSERT_EQ(map.size(), 100);
    EXPECT_EQ(map.find(37)->value, 1);
    EXPECT_EQ(map.find(100), map.end());
    map.erase(37);
    EXPECT_EQ(map.find(37), map.end());
    EXPECT_EQ(map.size(), 100);
    map.compact();
    EXPECT_EQ(map.size(), 99);
    EXPECT_EQ(map.find(38)->value, (38 * 73) % 100);
    map.reserve(10);
    EXPECT_EQ(map.size(), 10);
    EXPECT_EQ(map.capacity(), 10);
    map.reserve(0);
    EXPECT_EQ(map.size(), 0);
}

TEST(MeshConvertRep, SelectedTrianglesBecomeFacesWithTwins)
{
    // (0 1 2) and (0 2 3) share edge 0-2; triangle 2 (2 1 4) is not selected.
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0}, {0, 1, 2, 0, 2, 3, 2, 1, 4});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    MeshConvertRep rep(*mesh, bitsOf(3, {0, 1}), bitsOf(5, {0, 1, 2, 3}), adj);
    TopoMesh& topo = rep.extract();
    EXPECT_EQ(topo.numVertices(), 4);
    EXPECT_EQ(topo.numFaces(), 2);
    EXPECT_EQ(topo.validate(), nullptr);
    const TopoMeshEdge e = TopoMesh::findEdge(rep.getTopoMeshVertex(2), rep.getTopoMeshVertex(0));
    ASSERT_TRUE(e.data());
    ASSERT_TRUE(e.twin().data());
    EXPECT_EQ(e.twin().firstVertex(), rep.getTopoMeshVertex(0));
    // Edge 1-2 is shared with the unselected triangle only: no twin.
    EXPECT_FALSE(TopoMesh::findEdge(rep.getTopoMeshVertex(1), rep.getTopoMeshVertex(2)).twin().data());
    EXPECT_FALSE(rep.getTopoMeshVertex(4).data());

    const TopoMeshCoord c = rep.copy(MeshCoord(1, 0.2, 0.3, 0.5));
    EXPECT_EQ(c.w0, 0.2);
    EXPECT_EQ(c.w2, 0.5);
    ASSERT_TRUE(c.face.data());
    EXPECT_NEAR(krLinear::distance(c.evaluate(), krLinear::Point(0.3, 0.8, 0.0)), 0.0, 1e-12);
    EXPECT_FALSE(rep.copy(MeshCoord(2, 0.2, 0.3, 0.5)).face.data());

    // Back to a compact mesh, renumbered in list order.
    std::unique_ptr<CompactMesh> back(meshConvertRep(topo));
    EXPECT_EQ(back->getNumVertices(), 4);
    EXPECT_EQ(std::vector<int32_t>(back->getTrianglesRaw(), back->getTrianglesRaw() + 6),
              (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));

    // A selected triangle with an unselected corner stays out.
    MeshConvertRep partial(*mesh, bitsOf(3, {0, 2}), bitsOf(5, {0, 1, 2}), adj);
    EXPECT_EQ(partial.extract().numFaces(), 1);
    MeshConvertRep none(*mesh, BitVector(3), BitVector(5), adj);
    EXPECT_EQ(none.extract().numVertices(), 0);
    std::unique_ptr<CompactMesh> emptyBack(meshConvertRep(none.extract()));
    EXPECT_EQ(emptyBack->getNumVertices(), 0);
    EXPECT_EQ(emptyBack->getNumTriangles(), 0);
}

TEST(MeshModifyRep, MergeWithoutEditKeepsGeometryAndSeamIndices)
{
    // A 3 x 1 strip of squares; the middle square's triangles (2, 3) are
    // edited. All their corners are seam vertices; vertex 8, loose and
    // selected, is interior.
    auto mesh = krGeomTest::makeGrid(3, 1);
    mesh->resizeVertexArray(9);
    float* p = mesh->getVerticesRaw();
    p[24] = 5, p[25] = 5, p[26] = 5;
    mesh->allocUVArray();
    for (int i = 0; i < 9; ++i)
        mesh->getUVsRaw()[2 * i] = float(i), mesh->getUVsRaw()[2 * i + 1] = 0.5f;
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    const auto before = std::vector<float>(p, p + 27);
    MeshModifyRep rep(*mesh, bitsOf(6, {2, 3}), bitsOf(9, {1, 2, 5, 6, 8}), adj);
    rep.extract();
    Array<int32_t> map;
    TopoVertexIndexTable indices(-1);
    rep.merge(map, &indices);
    ASSERT_EQ(map.size(), 10);
    // Seam vertices keep their places; 8 was re-created as 9 and its old
    // copy went, so it ends as 8 again.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(map[i], i);
    EXPECT_EQ(map[8], 8);
    EXPECT_EQ(map[9], 8);
    ASSERT_EQ(mesh->getNumVertices(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(positionOf(*mesh, i), std::vector<float>(before.begin() + 3 * i, before.begin() + 3 * i + 3)) << i;
    // Unselected triangles first, then one a face.
    EXPECT_EQ(std::vector<int32_t>(mesh->getTrianglesRaw(), mesh->getTrianglesRaw() + 18),
              (std::vector<int32_t>{0, 1, 5, 0, 5, 4, 2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5}));
    // The re-created vertex kept its texture coordinates.
    EXPECT_EQ(mesh->getUVsRaw()[16], 8.0f);
    EXPECT_EQ(mesh->getSelectedTriangles().numSet(), 0);
    EXPECT_EQ(mesh->getSelectedVertices().numSet(), 0);
    for (const auto& e : indices)
        EXPECT_EQ(positionOf(*mesh, e.value)[0], float(e.key.point()[0]));
}

TEST(MeshModifyRep, InteriorVerticesMoveToTheEndAndRemovedOnesGo)
{
    auto mesh = krGeomTest::makeGrid(2, 2);
    mesh->allocUVArray();
    for (int i = 0; i < 9; ++i)
        mesh->getUVsRaw()[2 * i] = float(i), mesh->getUVsRaw()[2 * i + 1] = 1.0f;
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    // Select squares 2 and 3 (triangles 4..7): vertices 3..8; 6, 7 and 8 are
    // used by nothing else and are interior.
    MeshModifyRep rep(*mesh, bitsOf(8, {4, 5, 6, 7}), bitsOf(9, {3, 4, 5, 6, 7, 8}), adj);
    TopoMesh& topo = rep.extract();
    // Cut a new vertex into one face and drop nothing.
    TopoMeshFace f = topo.firstFace();
    topo.subdivideFace(f, f.centroid());
    Array<int32_t> map;
    rep.merge(map, nullptr);
    ASSERT_EQ(map.size(), 9 + 4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(map[i], i);
    // 6, 7, 8 re-created at 9, 10, 11 and compacted down to 6, 7, 8; the
    // new vertex follows.
    EXPECT_EQ(map[6], 6);
    EXPECT_EQ(map[7], 7);
    EXPECT_EQ(map[8], 8);
    EXPECT_EQ(map[12], 9);
    EXPECT_EQ(mesh->getNumVertices(), 10);
    EXPECT_EQ(mesh->getNumTriangles(), 4 + 6);
    EXPECT_EQ(mesh->getUVsRaw()[2 * 7], 7.0f);
    EXPECT_EQ(mesh->getUVsRaw()[2 * 9], 0.0f);
    EXPECT_EQ(mesh->getUVsRaw()[2 * 9 + 1], 0.0f);

    // removeVertex of an interior vertex: its old index maps to -1.
    auto again = krGeomTest::makeGrid(2, 2);
    MeshAdjTris adj2;
    meshAdjTris(*again, adj2);
    MeshModifyRep rep2(*again, bitsOf(8, {4, 5, 6, 7}), bitsOf(9, {3, 4, 5, 6, 7, 8}), adj2);
    TopoMesh& topo2 = rep2.extract();
    const TopoMeshVertex corner = rep2.getTopoMeshVertex(8);
    rep2.removeVertex(corner);
    EXPECT_FALSE(rep2.getTopoMeshVertex(8).data());
    topo2.deleteVertex(corner);
    Array<int32_t> map2;
    rep2.merge(map2, nullptr);
    EXPECT_EQ(map2[8], -1);
    EXPECT_EQ(map2[7], 7);
}

TEST(MeshConvertRep, TrianglesRepeatingACornerAreLeftOut)
{
    // Each degenerate triangle sits beside the sound triangle (0 1 2).
    const std::vector<std::vector<int32_t>> cases = {
        {0, 1, 0}, {1, 1, 2}, {2, 0, 2}, {3, 3, 3}, {0, 0, 1},
    };
    for (const auto& bad : cases) {
        std::vector<int32_t> tris = {0, 1, 2};
        tris.insert(tris.end(), bad.begin(), bad.end());
        tris.insert(tris.end(), {2, 1, 3});
        auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, tris);
        extractAll(*mesh, "converting a triangle that repeats a corner", [&](MeshConvertRep& rep, TopoMesh& topo) {
            EXPECT_EQ(topo.validate(), nullptr);
            EXPECT_EQ(topo.numFaces(), 2) << bad[0] << bad[1] << bad[2];
            EXPECT_EQ(pairedHalfEdges(topo), 2);
            EXPECT_FALSE(rep.copy(MeshCoord(1, 0.2, 0.3, 0.5)).face.data());
            EXPECT_TRUE(rep.copy(MeshCoord(2, 0.2, 0.3, 0.5)).face.data());
        });
    }
}

TEST(MeshConvertRep, EdgeOfMoreThanTwoFacesIsSplit)
{
    // Two closed tetrahedra sharing edge 0-1: four faces on that edge.
    const std::vector<int32_t> tet = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    std::vector<int32_t> tris = tet;
    for (int32_t i : tet)
        tris.push_back(i < 2 ? i : i + 2);
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1}, tris);
    extractAll(*mesh, "converting two tetrahedra sharing an edge", [&](MeshConvertRep& rep, TopoMesh& topo) {
        EXPECT_EQ(topo.validate(), nullptr);
        EXPECT_EQ(topo.numFaces(), 8);
        // Every edge but the shared one keeps its pair of half-edges.
        EXPECT_EQ(pairedHalfEdges(topo), 24 - 4);
        for (TopoMeshEdge e = topo.firstEdge(); e; e = e.nextInMesh()) {
            if (e.twin()) {
                EXPECT_FALSE(e.adjacent(rep.getTopoMeshVertex(0)) && e.adjacent(rep.getTopoMeshVertex(1)));
            }
        }
    });

    // Three faces on one edge, two of them running it the same way.
    auto three = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}, {0, 1, 2, 1, 0, 3, 0, 1, 4});
    extractAll(*three, "converting an edge of three faces", [&](MeshConvertRep&, TopoMesh& topo) {
        EXPECT_EQ(topo.validate(), nullptr);
        EXPECT_EQ(topo.numFaces(), 3);
        EXPECT_EQ(pairedHalfEdges(topo), 0);
    });
}

TEST(MeshModifyRep, MergeDropsFacesLeftOnADeletedVertex)
{
    // Two closed tetrahedra sharing vertex 0. Deleting it through one fan
    // leaves the other fan's faces on a vertex that is gone.
    const std::vector<int32_t> tet = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    std::vector<int32_t> tris = tet;
    for (int32_t i : tet)
        tris.push_back(i == 0 ? 0 : i + 3);
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0, 0, -1}, tris);
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    MeshModifyRep rep(*mesh, bitsOf(8, {0, 1, 2, 3, 4, 5, 6, 7}), bitsOf(7, {0, 1, 2, 3, 4, 5, 6}), adj);
    TopoMesh& topo = rep.extract();
    const TopoMeshVertex apex = rep.getTopoMeshVertex(0);
    EXPECT_EQ(apex.valence(), 3);
    rep.removeVertex(apex);
    topo.deleteVertex(apex);
    rep.merge();
    const int32_t* t = mesh->getTrianglesRaw();
    for (int32_t i = 0; i < 3 * mesh->getNumTriangles(); ++i)
        EXPECT_TRUE(t[i] >= 0 && t[i] < mesh->getNumVertices()) << i;
    // The far faces of both tetrahedra and the face that closed the fan.
    EXPECT_EQ(mesh->getNumTriangles(), 3);
}
