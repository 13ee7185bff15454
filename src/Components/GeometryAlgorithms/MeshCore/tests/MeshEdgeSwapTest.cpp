// Edge flips on small half-edge meshes: which criterion refuses which
// flip, how passes visit edges, and that repeated Delaunay passes end in a
// locally Delaunay mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshEdgeSwap.h"
#include "GeometryAlgorithms/MeshCore/MeshTwin.h"
#include "GeometryDefinitions/TopoMesh.h"

using namespace krGeom;

namespace {

// Half-edge mesh whose vertices are reached through the numbers the test gave them. v[i] is the
// handle of point i, so an edge can be looked up by its ends before and after a flip.
struct SwapFixtureMesh {
    // corners: three vertex numbers a triangle.
    SwapFixtureMesh(const std::vector<krLinear::Point>& points, const std::vector<int>& corners)
    {
        for (const krLinear::Point& p : points)
            v.push_back(mesh.allocVertex(p));
        // A trailing group of fewer than three numbers is ignored. Vertices must all exist by now,
        // because the corners index into v.
        for (size_t i = 0; i + 2 < corners.size(); i += 3)
            mesh.allocTriangle(v[corners[i]], v[corners[i + 1]], v[corners[i + 2]]);
        // Pairing comes after the last triangle, since the tests take a half-edge without a twin
        // to be on the boundary.
        meshTwin(mesh);
    }
    // The half-edge from a to b.
    TopoMeshEdge edge(int a, int b) const { return TopoMesh::findEdge(v[a], v[b]); }
    // Both directions are tried because a boundary edge has a half-edge in one direction only: in
    // swapQuad, 0-1 exists from 0 to 1 but not from 1 to 0.
    bool joined(int a, int b) const { return edge(a, b) || edge(b, a); }

    TopoMesh mesh;
    std::vector<TopoMeshVertex> v;
};

// Two counter-clockwise triangles sharing the edge 0-2; 1 and 3 are the far
// corners.
SwapFixtureMesh swapQuad(const krLinear::Point& p0, const krLinear::Point& p1, const krLinear::Point& p2,
                         const krLinear::Point& p3)
{
    return SwapFixtureMesh({p0, p1, p2, p3}, {0, 1, 2, 0, 2, 3});
}

SwapFixtureMesh thinRhombus()
{
    // The shared edge is 10 long and the far corners are 2 apart. The angles opposite the edge are
    // about 157 degrees each, a sum near 315; after a flip the opposite angles are about 23
    // degrees each, so the angle criterion clearly favours 1-3.
    return swapQuad({-5, 0, 0}, {0, -1, 0}, {5, 0, 0}, {0, 1, 0});
}

// The recorder below is a plain function without state of its own, so what it sees goes into these
// globals. swapResetAsked must run before a pass whose record is checked, or earlier entries would
// be counted too.
int swapAskedCount = 0;
bool swapAskedBoundary = false;
std::vector<TopoMeshEdgeData*> swapAskedOrder;

void swapRecordAsked(TopoMeshEdge e, bool& veto)
{
    ++swapAskedCount;
    swapAskedBoundary = swapAskedBoundary || !e.twin();
    swapAskedOrder.push_back(e.data());
    // Refusing keeps the mesh unchanged, so the recorded order can be compared with a walk over
    // the same edges.
    veto = true;
}

void swapResetAsked()
{
    swapAskedCount = 0;
    swapAskedBoundary = false;
    swapAskedOrder.clear();
}

// A (w + 1) x (h + 1) grid in z = 0 with jittered inner points.
SwapFixtureMesh swapJitteredGrid(int w, int h)
{
    std::vector<krLinear::Point> pts;
    std::vector<int> tris;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) {
            // Border points stay put, which keeps the outline a rectangle. The shift is at most
            // 0.35 along an axis, so neighbours in a row keep at least 0.3 between their x values,
            // and it depends on x and y alone, so two grids of one size are identical.
            const bool inner = x > 0 && y > 0 && x < w && y < h;
            const double jx = inner ? 0.35 * std::sin(1.7 * x + 2.3 * y) : 0.0;
            const double jy = inner ? 0.35 * std::cos(2.9 * x - 1.1 * y) : 0.0;
            pts.push_back(krLinear::Point(x + jx, y + jy, 0.0));
        }
    // Points are numbered row by row: with w = 4, at(1, 2) is 2 * 5 + 1 = 11.
    auto at = [&](int x, int y) { return y * (w + 1) + x; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            tris.insert(tris.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            tris.insert(tris.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    return SwapFixtureMesh(pts, tris);
}

}  // namespace

TEST(MeshEdgeSwap, NoCriterionNeverSwaps)
{
    SwapFixtureMesh quad = thinRhombus();
    MeshEdgeSwapper swapper;
    // An empty signal raises no veto, yet the answer has to be no; otherwise a swapper without
    // criteria would flip freely.
    EXPECT_FALSE(swapper.shouldSwap(quad.edge(0, 2)));
    EXPECT_EQ(meshSwapEdgesRepeatedly(quad.mesh, swapper), 0);
    // A signal that lost its criteria is as good as none.
    swapper.getVetoSignal().connect(&MeshEdgeSwapper::minimizeOppositeAngleSum);
    swapper.clearVetoSignal();
    EXPECT_EQ(meshSwapEdgesRepeatedly(quad.mesh, swapper), 0);
    EXPECT_TRUE(quad.joined(0, 2));
}

TEST(MeshEdgeSwap, AngleSumFlipsAThinQuadOnceAndLeavesCocircularPoints)
{
    SwapFixtureMesh quad = thinRhombus();
    MeshEdgeSwapper swapper;
    swapper.getVetoSignal().connect(&MeshEdgeSwapper::minimizeOppositeAngleSum);
    EXPECT_EQ(meshSwapEdgesRepeatedly(quad.mesh, swapper), 1);
    EXPECT_TRUE(quad.joined(1, 3));
    EXPECT_FALSE(quad.joined(0, 2));
    EXPECT_EQ(quad.mesh.validate(), nullptr);
    // After the flip the angle sum is at its better value, so a further pass finds nothing to do.
    EXPECT_EQ(meshSwapEdgesOnce(quad.mesh, swapper), 0);

    // The corners of a square lie on one circle and the opposite angles add up to 180 degrees with
    // either diagonal. Such a tie must keep the edge, or repeated passes could flip it back and
    // forth.
    SwapFixtureMesh square = swapQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    EXPECT_EQ(meshSwapEdgesRepeatedly(square.mesh, swapper), 0);
    EXPECT_TRUE(square.joined(0, 2));
}

TEST(MeshEdgeSwap, FoldoverPreventionRefusesTurnedAndFlatResults)
{
    // In the convex case the new edge crosses the shared one at (2,0,0). In the dart it runs along
    // x = -1, outside the span from 0 to 4, so one new triangle would face the other way. In the
    // last case it passes through (0,0,0), which gives a triangle without area.
    struct Case {
        const char* name;
        krLinear::Point p1, p3;
        bool swaps;
    };
    // The shared edge runs from (0,0,0) to (4,0,0).
    const Case cases[] = {
        {"convex", {2, -1, 0}, {2, 1, 0}, true},
        {"dart turns a triangle over", {-1, -1, 0}, {-1, 1, 0}, false},
        {"far corners in line with an end", {-1, -1, 0}, {1, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SwapFixtureMesh quad = swapQuad({0, 0, 0}, c.p1, {4, 0, 0}, c.p3);
        MeshEdgeSwapper swapper;
        swapper.getVetoSignal().connect(&MeshEdgeSwapper::preventFoldover);
        EXPECT_EQ(meshSwapEdgesOnce(quad.mesh, swapper), c.swaps ? 1 : 0) << c.name;
        EXPECT_EQ(quad.joined(1, 3), c.swaps) << c.name;
    }
}

TEST(MeshEdgeSwap, BoundaryAndFeaturePreservation)
{
    // Every corner of a lone quad lies on the boundary.
    SwapFixtureMesh quad = thinRhombus();
    // The angle criterion alone would flip this rhombus, as an earlier test shows, so the zero
    // count comes from the boundary criterion: one veto is enough.
    MeshEdgeSwapper keepBoundary;
    keepBoundary.getVetoSignal().connect(&MeshEdgeSwapper::minimizeOppositeAngleSum);
    keepBoundary.getVetoSignal().connect(&MeshEdgeSwapper::preserveBoundary);
    EXPECT_EQ(meshSwapEdgesRepeatedly(quad.mesh, keepBoundary), 0);

    MeshEdgeSwapper features;
    features.getVetoSignal().connect(&MeshEdgeSwapper::preserveFeatures);
    // A flat pair may flip (features alone allow it every pass).
    EXPECT_EQ(meshSwapEdgesOnce(quad.mesh, features), 1);
    // A right-angled crease along the shared edge never does.
    SwapFixtureMesh crease = swapQuad({0, 0, 0}, {2, -1, 0}, {4, 0, 0}, {2, 0, 1});
    // Triangle 0, 1, 2 lies in z = 0 and triangle 0, 2, 3 in y = 0, so their planes meet at 90
    // degrees.
    EXPECT_EQ(meshSwapEdgesRepeatedly(crease.mesh, features), 0);
    EXPECT_TRUE(crease.joined(0, 2));
}

TEST(MeshEdgeSwap, PassesAskEveryInnerPairOnceAndNeverABoundaryHalf)
{
    SwapFixtureMesh grid = swapJitteredGrid(4, 3);
    int inner = 0;
    // This counts both halves of an inner edge, hence the division by two below. The 4 x 3 grid
    // has 43 edges, 14 of them on the boundary, so 29 questions are expected.
    for (TopoMeshEdge e = grid.mesh.firstEdge(); e; e = e.nextInMesh())
        inner += e.twin() ? 1 : 0;
    MeshEdgeSwapper swapper;
    swapper.getVetoSignal().connect(&swapRecordAsked);
    swapResetAsked();
    EXPECT_EQ(meshSwapEdgesOnce(grid.mesh, swapper), 0);
    EXPECT_EQ(swapAskedCount, inner / 2);
    EXPECT_FALSE(swapAskedBoundary);

    // Listed halves are asked in the mesh's edge order, both halves of a
    // pair when both are listed, boundary halves never.
    kr::set<TopoMeshEdge> listed;
    std::vector<TopoMeshEdgeData*> expected;
    int k = 0;
    for (TopoMeshEdge e = grid.mesh.firstEdge(); e; e = e.nextInMesh(), ++k) {
        // Dropping every third half-edge leaves a list that differs from the whole mesh. Boundary
        // halves still go into the list but not into the expected order, which is taken from the
        // mesh walk and not from the set.
        if (k % 3 == 0)
            continue;
        listed.insert(e);
        if (e.twin())
            expected.push_back(e.data());
    }
    swapResetAsked();
    EXPECT_EQ(meshSwapEdgesOnce(grid.mesh, listed, swapper), 0);
    EXPECT_EQ(swapAskedOrder, expected);
    EXPECT_FALSE(swapAskedBoundary);
}

TEST(MeshEdgeSwap, RepeatedAngleSumPassesEndLocallyDelaunay)
{
    SwapFixtureMesh grid = swapJitteredGrid(6, 5);
    MeshEdgeSwapper swapper;
    swapper.getVetoSignal().connect(&MeshEdgeSwapper::minimizeOppositeAngleSum);
    swapper.getVetoSignal().connect(&MeshEdgeSwapper::preventFoldover);
    const int swaps = meshSwapEdgesRepeatedly(grid.mesh, swapper);
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(grid.mesh.validate(), nullptr);
    for (TopoMeshEdge e = grid.mesh.firstEdge(); e; e = e.nextInMesh()) {
        if (!e.twin())
            continue;
        bool veto = false;
        // The criterion is asked directly, without the foldover check. A veto on each inner half
        // means no edge is left that a flip would improve.
        MeshEdgeSwapper::minimizeOppositeAngleSum(e, veto);
        EXPECT_TRUE(veto);
    }
    // The same over a listed set of every edge.
    SwapFixtureMesh again = swapJitteredGrid(6, 5);
    kr::set<TopoMeshEdge> all;
    for (TopoMeshEdge e = again.mesh.firstEdge(); e; e = e.nextInMesh())
        all.insert(e);
    // The set is filled once and used for all passes, so its handles must still name the mesh's
    // edges after flips.
    EXPECT_GT(meshSwapEdgesRepeatedly(again.mesh, all, swapper), 0);
    EXPECT_EQ(meshSwapEdgesOnce(again.mesh, all, swapper), 0);
}

TEST(MeshEdgeSwap, SubclassReplacesTheDecision)
{
    struct Always : MeshEdgeSwapper {
        // No criterion is connected and the square is a tie, so the flip can come only from this
        // override. The twin test stays because a flip needs two triangles. A single pass is run,
        // as this rule would allow the same edge again in the next one.
        bool shouldSwap(TopoMeshEdge e) override { return bool(e.twin()); }
    };
    SwapFixtureMesh square = swapQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    Always swapper;
    EXPECT_EQ(meshSwapEdgesOnce(square.mesh, swapper), 1);
    EXPECT_TRUE(square.joined(1, 3));
}
