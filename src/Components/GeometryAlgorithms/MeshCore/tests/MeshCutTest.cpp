// Cutting half-edge grids along curves: refusals that leave the mesh as it
// was, cuts that split the mesh apart or open a slit, and the clean-up of
// needles along the new boundary.
#include <gtest/gtest.h>

#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshComponents.h"
#include "GeometryAlgorithms/MeshCore/MeshCut.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

using CutGrid = krGeomTest::TopoGrid;

TopoMeshCutResult cutAlong(CutGrid& g, const std::vector<std::vector<std::pair<double, double>>>& xy)
{
    TopoCurveList curves;
    for (const auto& c : xy)
        curves.push_back(g.curve(c));
    MeshCurveTopology topo(g.mesh, curves, CutGrid::kTol);
    return meshCut(g.mesh, topo, nullptr);
}

struct CutRemovals : krRTB::SignalClient {
    void onRemoved(TopoMeshVertex v) { positions.push_back(v.point()); }
    std::vector<krLinear::Point> positions;
};

}  // namespace

TEST(MeshCut, RefusalsLeaveTheMeshAsItWas)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<double, double>>> curves;
        MeshCutStatus status;
        krLinear::Point problem;
    };
    const Case cases[] = {
        {"no curves", {}, CutBadCurves, {}},
        {"one point", {{{1.5, 1.2}}}, CutBadCurves, {}},
        {"stops inside a face", {{{0, 1.5}, {0.2, 1.7}}}, CutDanglingEnd, {0.2, 1.7, 0}},
        // A straight run and a V that crosses it twice, all in the triangle
        // (0,0), (1,0), (1,1).
        {"crossing twice in one face",
         {{{0.2, 0}, {1, 0.4}}, {{0.4, 0}, {0.6, 0.35}, {0.9, 0}}},
         CutPieceInsideFace,
         {2.0 / 3.0, 1.0 / 3.0, 0}},
    };
    for (const Case& c : cases) {
        CutGrid g;
        const int faces = g.mesh.numFaces(), vertices = g.mesh.numVertices();
        const TopoMeshCutResult r = cutAlong(g, c.curves);
        EXPECT_FALSE(bool(r)) << c.name;
        EXPECT_EQ(r.getStatus(), c.status) << c.name;
        EXPECT_EQ(g.mesh.numFaces(), faces) << c.name;
        EXPECT_EQ(g.mesh.numVertices(), vertices) << c.name;
        if (c.status != CutBadCurves) {
            ASSERT_TRUE(r.getProblemPoint().face) << c.name;
            EXPECT_TRUE(krLinear::equivalent(r.getProblemPoint().evaluate(), c.problem, 1e-9)) << c.name;
        }
    }
}

TEST(MeshCut, StraightCurveAcrossAStripSplitsItInTwo)
{
    CutGrid g(4, 1);
    const TopoMeshCutResult r = cutAlong(g, {{{2.5, 0}, {2.5, 0.5}, {2.5, 1}}});
    EXPECT_TRUE(bool(r)) << r.getStatus();
    EXPECT_EQ(g.mesh.validate(), nullptr);
    EXPECT_EQ(meshComponents(g.mesh), 2);
    for (TopoMeshFace f = g.mesh.firstFace(); f; f = f.nextInMesh())
        EXPECT_EQ(f.numVertices(), 3);
}

TEST(MeshCut, CurveFromTheBoundaryToAnInnerVertexOpensASlit)
{
    CutGrid g;
    const int vertices = g.mesh.numVertices();
    const TopoMeshCutResult r = cutAlong(g, {{{0, 2}, {1, 2}, {2, 2}}});
    EXPECT_TRUE(bool(r)) << r.getStatus();
    EXPECT_EQ(g.mesh.validate(), nullptr);
    EXPECT_EQ(meshComponents(g.mesh), 1);
    // The boundary vertex and the middle one are doubled; the end stays one.
    EXPECT_EQ(g.mesh.numVertices(), vertices + 2);
    int atEnd = 0;
    for (TopoMeshVertex v = g.mesh.firstVertex(); v; v = v.nextInMesh())
        atEnd += v.point() == krLinear::Point(2, 2, 0) ? 1 : 0;
    EXPECT_EQ(atEnd, 1);
}

TEST(MeshCut, ClosedInnerCurveCutsOutItsInside)
{
    CutGrid g;
    const TopoMeshCutResult r =
        cutAlong(g, {{{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}}});
    EXPECT_TRUE(bool(r)) << r.getStatus();
    EXPECT_EQ(g.mesh.validate(), nullptr);
    EXPECT_EQ(meshComponents(g.mesh), 2);
    EXPECT_EQ(g.mesh.numFaces(), 32);
}

TEST(MeshCut, NeedleOnAStraightBoundaryIsRemovedAndCornersStay)
{
    for (double lift : {0.0, 0.3}) {
        TopoMesh mesh;
        const krLinear::Point pts[] = {{0, 0, 0}, {1, 0, 0}, {1.05, lift, 0}, {2, 0, 0},
                                       {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
        std::vector<TopoMeshVertex> v;
        for (const krLinear::Point& p : pts)
            v.push_back(mesh.allocVertex(p));
        const int tris[][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 5}, {2, 3, 6}, {2, 6, 5}};
        for (const auto& t : tris)
            mesh.allocTriangle(v[size_t(t[0])], v[size_t(t[1])], v[size_t(t[2])]);
        meshTwin(mesh);
        std::unordered_set<TopoMeshVertexData*> set;
        for (TopoMeshVertex x : v)
            set.insert(x.data());
        ConditionMesh condition(mesh, set);
        EXPECT_EQ(condition.hasPoorTriangle(v[2]), lift == 0.0);
        CutRemovals heard;
        condition.removalSignal().connect(&heard, &CutRemovals::onRemoved);
        EXPECT_EQ(condition.isBoundaryStraight(v[2], 0.01), lift == 0.0);
        EXPECT_TRUE(condition.isBoundaryStraight(v[5], 0.01));
        condition.run(0.01);
        EXPECT_EQ(mesh.validate(), nullptr);
        if (lift == 0.0) {
            // One end of the short side goes; the other is its boundary
            // neighbour and stays for the rest of the sweep, after which
            // nothing is poor any more.
            EXPECT_EQ(mesh.numVertices(), 6);
            ASSERT_EQ(heard.positions.size(), 1u);
            EXPECT_TRUE(heard.positions[0] == pts[1] || heard.positions[0] == pts[2]);
            EXPECT_EQ(set.size(), 6u);
            EXPECT_EQ(mesh.numFaces(), 4);
        } else {
            EXPECT_EQ(mesh.numVertices(), 7);
            EXPECT_TRUE(heard.positions.empty());
        }
    }
}

TEST(MeshCut, TwoCurvesOverOneEdgeGiveTwoVerticesInOrder)
{
    // Both cross the diagonal of the square (2,0)-(3,1).
    CutGrid g(4, 1);
    const int vertices = g.mesh.numVertices();
    const TopoMeshCutResult r =
        cutAlong(g, {{{2.3, 0}, {2.3, 0.3}, {2.3, 1}}, {{2.7, 0}, {2.7, 0.7}, {2.7, 1}}});
    EXPECT_TRUE(bool(r)) << r.getStatus();
    EXPECT_EQ(g.mesh.validate(), nullptr);
    EXPECT_EQ(meshComponents(g.mesh), 3);
    // Six curve places, each opened into two vertices.
    EXPECT_EQ(g.mesh.numVertices(), vertices + 12);
}

TEST(MeshCut, RunWithoutAFaceIsReportedIncomplete)
{
    // Consecutive places that share no face: the run has nowhere to go.
    CutGrid g;
    const TopoMeshCutResult r = cutAlong(g, {{{0, 0}, {2, 2}}});
    EXPECT_EQ(r.getStatus(), CutIncomplete);
    ASSERT_TRUE(r.getProblemPoint().face);
    EXPECT_TRUE(krLinear::equivalent(r.getProblemPoint().evaluate(), krLinear::Point(0, 0, 0), 1e-9));
    EXPECT_EQ(g.mesh.validate(), nullptr);
}
