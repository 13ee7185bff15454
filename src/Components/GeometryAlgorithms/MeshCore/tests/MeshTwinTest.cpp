/*
 * Checks half-edge pairing and the mesh verifier on small hand-built meshes. The tests build a
 * TopoMesh from points and vertex numbers, and those that pair edges first clear every twin, so
 * that what they find afterwards comes from meshTwin alone. The verifier is then run with a single
 * check switched on, so a failure can come from that check only.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshTwin.h"

using namespace krGeom;

namespace {

// Vertices at the given points, then triangles by vertex number.
std::vector<TopoMeshVertex> buildTopo(TopoMesh& mesh, std::initializer_list<krLinear::Point> points,
                                      std::initializer_list<std::array<int, 3>> tris)
{
    std::vector<TopoMeshVertex> vs;
    for (const krLinear::Point& p : points)
        vs.push_back(mesh.allocVertex(p));
    for (const auto& t : tris)
        mesh.allocTriangle(vs[size_t(t[0])], vs[size_t(t[1])], vs[size_t(t[2])]);
    return vs;
}

// Leaves every half-edge unpaired, whatever building the mesh did, so the later count measures
// meshTwin.
void dropTwins(TopoMesh& mesh)
{
    for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.nextInMesh())
        e.data()->twin = nullptr;
}

int countTwinned(TopoMesh& mesh)
{
    int n = 0;
    for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.nextInMesh())
        n += e.twin() ? 1 : 0;
    return n;
}

// The index follows the order of the flags array: 0 is degenerate corners, 1 duplicate edges, 3
// vertex faces. A value outside 0 to 4, such as -1, matches no entry and turns all five checks
// off.
MeshVerify::Info onlyCheck(int which)
{
    MeshVerify::Info info;
    bool* flags[5] = {&info.checkDegenerateCorners, &info.checkDuplicateEdges, &info.checkFaceLoops,
                      &info.checkVertexFaces, &info.checkVertexEdges};
    for (int i = 0; i < 5; ++i)
        *flags[i] = i == which;
    return info;
}

}  // namespace

TEST(MeshTwin, PairsOppositeHalfEdgesOnly)
{
    TopoMesh mesh;
    // The first triangle runs 1 to 2 and the second 2 to 1, so exactly this side can be paired.
    const auto v = buildTopo(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    dropTwins(mesh);
    meshTwin(mesh);
    const TopoMeshEdge bc = TopoMesh::findEdge(v[1], v[2]);
    const TopoMeshEdge cb = TopoMesh::findEdge(v[2], v[1]);
    ASSERT_TRUE(bc && cb);
    EXPECT_EQ(bc.twin(), cb);
    EXPECT_EQ(cb.twin(), bc);
    EXPECT_EQ(countTwinned(mesh), 2);  // the four outer half-edges stay alone

    // Twins already set are kept, even when they are not the opposite edge.
    TopoMesh kept;
    const auto w = buildTopo(kept, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    dropTwins(kept);
    const TopoMeshEdge ab = kept.firstFace().firstEdge();
    const TopoMeshEdge bd = kept.firstFace().nextInMesh().firstEdge().next();
    // The handles were picked by list order. These asserts stop the test if that order gives other
    // edges than 0-1 and 1-3.
    ASSERT_EQ(ab.secondVertex(), w[1]);
    ASSERT_EQ(bd.secondVertex(), w[3]);
    // 0-1 and 1-3 are not opposite, so meshTwin would not pair them itself. It must leave them
    // alone and still join the free pair 1-2 and 2-1.
    TopoMesh::setTwins(ab, bd);
    meshTwin(kept);
    EXPECT_EQ(ab.twin(), bd);
    EXPECT_EQ(TopoMesh::findEdge(w[1], w[2]).twin(), TopoMesh::findEdge(w[2], w[1]));
}

TEST(MeshTwin, SameDirectionIsNoPairAndADuplicateEdge)
{
    TopoMesh mesh;
    // Both triangles run from 1 to 2, so there is no opposite half-edge, and the same directed
    // edge occurs twice.
    buildTopo(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 2, 3}});
    dropTwins(mesh);
    meshTwin(mesh);
    EXPECT_EQ(countTwinned(mesh), 0);
    EXPECT_FALSE(MeshVerify()(mesh, onlyCheck(1)));
}

TEST(MeshVerify, TetrahedronPassesAndFaultsAreFound)
{
    TopoMesh tet;
    buildTopo(tet, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
    dropTwins(tet);
    meshTwin(tet);
    // Four faces with three half-edges each, and no boundary, so all 12 have a twin.
    EXPECT_EQ(countTwinned(tet), 12);
    EXPECT_TRUE(MeshVerify()(tet, MeshVerify::Info()));
    for (int check = 0; check < 5; ++check)
        EXPECT_TRUE(MeshVerify()(tet, onlyCheck(check))) << check;

    // Two corners at one place: the third corner's sides point alike.
    TopoMesh flat;
    buildTopo(flat, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
    EXPECT_FALSE(MeshVerify()(flat, onlyCheck(0)));
    EXPECT_TRUE(MeshVerify()(flat, onlyCheck(-1)));  // nothing checked

    // Two closed fans touching at vertex 0 only: walking around it meets
    // one fan.
    TopoMesh bowtie;
    buildTopo(bowtie,
              {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
              {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}, {0, 5, 4}, {0, 4, 6}, {4, 5, 6}, {0, 6, 5}});
    EXPECT_FALSE(MeshVerify()(bowtie, onlyCheck(3)));
}
