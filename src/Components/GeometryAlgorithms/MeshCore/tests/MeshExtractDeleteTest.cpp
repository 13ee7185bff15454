/*
 * Checks copying part of a mesh into another one and deleting the selected part of a mesh in
 * place. Extraction is driven by explicit vertex and triangle lists or by the source's own
 * selection; deletion by the selection or by a triangle list with an adjacency. Both renumber the
 * vertices, so the tests compare the triangles, positions and vertex channels that result. A mesh
 * subclass counts the change notices, which shows when an operation touched the mesh and when it
 * left it alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshDeleteSelected.h"
#include "GeometryAlgorithms/MeshCore/MeshExtract.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshModification.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

// Counts the calls of modified() and passes them on, so the mesh behaves as usual while a test
// reads how often it was told of a change.
class EditWatchedMesh : public CompactMesh {
public:
    void modified(MeshModification& m) override
    {
        ++notices;
        CompactMesh::modified(m);
    }
    int notices = 0;
};

// Fills a mesh in place, which lets the counting subclass be used. Vertex k gets the UV pair (10 +
// 2k, 11 + 2k), so a moved vertex can be recognised by its UVs. No notice is sent here, and the
// later counts rely on that.
void fillQuad(CompactMesh& mesh)
{
    const float pos[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh.resizeVertexArray(4);
    std::copy(pos, pos + 12, mesh.getVerticesRaw());
    const int32_t tris[6] = {0, 1, 2, 0, 2, 3};
    mesh.copyTriangles(2, tris);
    mesh.allocUVArray();
    for (int i = 0; i < 8; ++i)
        mesh.getUVsRaw()[i] = float(10 + i);
}

std::vector<int32_t> trianglesIn(const CompactMesh& m)
{
    return std::vector<int32_t>(m.getTrianglesRaw(), m.getTrianglesRaw() + 3 * m.getNumTriangles());
}

std::vector<float> positionsIn(const CompactMesh& m)
{
    return std::vector<float>(m.getVerticesRaw(), m.getVerticesRaw() + 3 * m.getNumVertices());
}

}  // namespace

TEST(MeshExtract, ReversedSubsetWithEveryChannel)
{
    auto source = makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
    source->allocNormalArray();
    source->allocUVArray();
    for (int i = 0; i < 12; ++i)
        source->getNormalsRaw()[i] = float(i);
    for (int i = 0; i < 8; ++i)
        source->getUVsRaw()[i] = float(100 + i);
    EditWatchedMesh dest;
    dest.resizeVertexArray(2);
    dest.allocColourArray();  // the source has none: dropped
    // Position in the list is the new number: source vertex 3 becomes 0, 2 becomes 1, 1 becomes 2
    // and 0 becomes 3. Source triangle 1, (0, 2, 3), is listed first and turns into (3, 1, 0).
    const int32_t verts[4] = {3, 2, 1, 0}, tris[2] = {1, 0};
    const MeshSubset subset(4, verts, 2, tris);
    meshExtract(dest, *source, subset);
    EXPECT_EQ(positionsIn(dest), (std::vector<float>{0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(trianglesIn(dest), (std::vector<int32_t>{3, 1, 0, 3, 2, 1}));
    // New vertex 0 is source vertex 3, whose normal starts at 3 * 3 = 9 and whose second UV value
    // is 100 + 7.
    EXPECT_EQ(dest.getNormalsRaw()[0], 9.0f);
    EXPECT_EQ(dest.getUVsRaw()[1], 107.0f);
    EXPECT_EQ(dest.getColoursRaw(), nullptr);
    EXPECT_EQ(dest.getNumAttributes(), 3);
    EXPECT_EQ(dest.notices, 1);

    // Triangles using an unlisted vertex get -1 there.
    const int32_t some[2] = {0, 2};
    const MeshSubset partial(2, some, 1, tris);
    // Only tris[0] is used, which names source triangle (0, 2, 3). Vertices 0 and 2 become 0 and
    // 1, and 3 is not listed.
    meshExtract(dest, *source, partial);
    EXPECT_EQ(trianglesIn(dest), (std::vector<int32_t>{0, 1, -1}));

    // Empty: everything goes, and the notice is still sent.
    const MeshSubset none(0, nullptr, 0, nullptr);
    meshExtract(dest, *source, none);
    EXPECT_EQ(dest.getNumVertices(), 0);
    EXPECT_EQ(dest.getNumTriangles(), 0);
    EXPECT_EQ(dest.notices, 3);

    // A subset beyond the source changes nothing.
    const int32_t beyond[1] = {4};
    // The source has vertices 0 to 3, so index 4 is just past the end. The call must refuse before
    // it changes the destination, and the notice count stays at 3.
    meshExtract(dest, *source, MeshSubset(1, beyond, 0, nullptr));
    EXPECT_EQ(dest.notices, 3);
}

TEST(MeshExtract, SelectionForm)
{
    auto source = makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
    source->getSelectedVertices().resize(4);
    source->getSelectedTriangles().resize(2);
    CompactMesh dest;
    // The selections have the right size but no bit set, which counts as an empty subset and not
    // as the whole mesh.
    meshExtract(dest, *source);
    EXPECT_EQ(dest.getNumVertices(), 0);
    source->getSelectedVertices().setAllBits();
    source->getSelectedTriangles().setAllBits();
    meshExtract(dest, *source);
    EXPECT_EQ(positionsIn(dest), positionsIn(*source));
    EXPECT_EQ(trianglesIn(dest), trianglesIn(*source));
}

TEST(MeshDeleteSelected, PartialDeletionKeepsOrderAndSharedVertices)
{
    EditWatchedMesh mesh;
    fillQuad(mesh);
    mesh.getSelectedVertices().resize(4);
    mesh.getSelectedTriangles().resize(2);
    // All four vertices are selected, but 0, 2 and 3 are still used by the remaining triangle (0,
    // 2, 3) and must stay. Only vertex 1 goes, so the map is 0, -1, 1, 2.
    mesh.getSelectedVertices().setAllBits();
    mesh.getSelectedTriangles().setBit(0);
    MeshDeleteSelected del(mesh);
    EXPECT_EQ(del.getVertexMap().get(), nullptr);
    del();
    EXPECT_EQ(trianglesIn(mesh), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(positionsIn(mesh), (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 0}));
    ASSERT_NE(mesh.getUVsRaw(), nullptr);  // UVs follow and stay
    // New vertex 1 was vertex 2, whose first UV value is 10 + 4 = 14.
    EXPECT_EQ(mesh.getUVsRaw()[2], 14.0f);
    const kr::Reference<Remap> map = del.getVertexMap();
    EXPECT_EQ(std::vector<int32_t>(map->get(), map->get() + 4), (std::vector<int32_t>{0, -1, 1, 2}));
    // A finished deletion leaves the selection empty, since its bits belonged to the old
    // numbering. The second call therefore finds nothing selected.
    EXPECT_EQ(mesh.getSelectedVertices().size(), 0);
    EXPECT_EQ(mesh.notices, 1);

    // Nothing selected: untouched, no notice, the map stays.
    del();
    EXPECT_EQ(mesh.notices, 1);
    EXPECT_EQ(del.getVertexMap().get(), map.get());
}

TEST(MeshDeleteSelected, UnusedUnselectedVertexSurvives)
{
    auto mesh = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9, 1, 1, 0}, {0, 1, 2, 1, 4, 2});
    mesh->getSelectedVertices().resize(5);
    mesh->getSelectedTriangles().resize(2);
    mesh->getSelectedTriangles().setBit(1);
    mesh->getSelectedVertices().setBit(4);
    MeshDeleteSelected del(*mesh);
    del();
    // Vertex 4 goes with its only triangle. Vertex 3 belongs to no triangle but is not selected,
    // so being unused does not remove it, and it is still the fourth vertex, with x at float 9.
    EXPECT_EQ(mesh->getNumVertices(), 4);
    EXPECT_EQ(mesh->getVerticesRaw()[9], 9.0f);
}

TEST(MeshDeleteSelected, EverythingAndTheListForm)
{
    EditWatchedMesh mesh;
    fillQuad(mesh);
    MeshAdjTris adj;
    meshAdjTris(mesh, adj);
    MeshDeleteSelected del(mesh);
    // An empty list: selections sized and cleared, nothing else.
    mesh.getSelectedVertices().resize(4);
    // A bit left over from before shows that the list form replaces the selection and does not add
    // to it.
    mesh.getSelectedVertices().setBit(2);
    del(adj, kr::vector<int>());
    EXPECT_EQ(mesh.getSelectedVertices().size(), 4);
    EXPECT_EQ(mesh.getSelectedVertices().numSet(), 0);
    EXPECT_EQ(mesh.getSelectedTriangles().size(), 2);
    EXPECT_EQ(mesh.getNumTriangles(), 2);
    EXPECT_EQ(mesh.notices, 0);

    // The list is unsorted and names triangle 1 twice; neither may matter, and the whole deletion
    // sends one notice.
    kr::vector<int> both;
    both.push_back(1);
    both.push_back(0);
    both.push_back(1);
    del(adj, both);
    EXPECT_EQ(mesh.getNumVertices(), 0);
    EXPECT_EQ(mesh.getNumTriangles(), 0);
    EXPECT_EQ(mesh.notices, 1);
    // The map says every vertex went.
    const kr::Reference<Remap> map = del.getVertexMap();
    ASSERT_NE(map.get(), nullptr);
    EXPECT_EQ(std::vector<int32_t>(map->get(), map->get() + map->getDomainSize()),
              (std::vector<int32_t>{-1, -1, -1, -1}));
}
