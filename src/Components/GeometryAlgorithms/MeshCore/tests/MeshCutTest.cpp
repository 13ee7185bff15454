// Cutting half-edge grids along curves: refusals that leave the mesh as it
// was, cuts that split the mesh apart or open a slit, and the clean-up of
// needles along the new boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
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

namespace {

// The place at (x, y) on a compact grid in z = 0.
MeshCoord compactCutPlace(const CompactMesh& mesh, double x, double y)
{
    const krLinear::Point p(x, y, 0);
    const float* v = mesh.getVerticesRaw();
    const int32_t* t = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < mesh.getNumTriangles(); ++i) {
        krLinear::Point c[3];
        for (int k = 0; k < 3; ++k) {
            const float* q = v + 3 * t[3 * i + k];
            c[k] = krLinear::Point(q[0], q[1], q[2]);
        }
        MeshCoord m(i, 0, 0, 0);
        m.setFromPointBase(c[0], c[1], c[2], p);
        if (m.w0 > -1e-12 && m.w1 > -1e-12 && m.w2 > -1e-12)
            return m;
    }
    return MeshCoord();
}

struct CompactCutCase {
    const char* name;
    std::vector<std::vector<std::pair<double, double>>> curves;
    MeshCutStatus status;
    int components;
};

}  // namespace

TEST(MeshCut, CompactMeshIsCutOnlyWhenTheCutSucceeds)
{
    const CompactCutCase cases[] = {
        {"no curves", {}, CutNoIntersections, 1},
        {"all inside, trimmed away", {{{1.2, 0.3}, {1.6, 0.4}}, {{3.2, 0.6}, {3.4, 0.8}}}, CutNoIntersections, 1},
        {"across the strip", {{{2.5, 0}, {2.5, 0.5}, {2.5, 1}}}, CutSucceeded, 2},
        // Stops just short of the top border and is extended to it.
        {"stops short of the border", {{{2.5, 0}, {2.5, 0.5}, {2.5, 0.9}}}, CutSucceeded, 2},
        // Stops inside a triangle away from the border: trimmed back to
        // nothing, as nothing else meets it.
        {"stops inside", {{{1.5, 0}, {1.5, 0.3}}, {{3.5, 0}, {3.5, 0.5}, {3.5, 1}}}, CutSucceeded, 2},
        // Two ends at one place inside a triangle are joined, not extended,
        // and the cut passes through them.
        {"ends meet inside a triangle", {{{2.3, 0}, {2.3, 0.3}, {2.3, 0.6}}, {{2.3, 0.6}, {2.3, 1}}}, CutSucceeded, 2},
    };
    for (const CompactCutCase& c : cases) {
        auto mesh = krGeomTest::makeGrid(4, 1);
        mesh->getSelectedTriangles().resize(mesh->getNumTriangles());
        mesh->getSelectedTriangles().setAllBits();
        mesh->getSelectedVertices().resize(mesh->getNumVertices());
        mesh->getSelectedVertices().setAllBits();
        const int32_t vertices = mesh->getNumVertices();
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        std::deque<std::deque<MeshCoord>> curves;
        for (const auto& xy : c.curves) {
            curves.emplace_back();
            for (auto [x, y] : xy)
                curves.back().push_back(compactCutPlace(*mesh, x, y));
        }
        const CompactMeshCutResult r = meshCut(*mesh, adj, curves, 1e-6);
        EXPECT_EQ(r.getStatus(), c.status) << c.name;
        MeshAdjTris after;
        meshAdjTris(*mesh, after);
        EXPECT_EQ(meshComponents(*mesh, after, nullptr), c.components) << c.name;
        if (c.status != CutSucceeded)
            EXPECT_EQ(mesh->getNumVertices(), vertices) << c.name;
    }
}

TEST(MeshCut, PlacesOutsideTheSelectionAreBadCurves)
{
    auto mesh = krGeomTest::makeGrid(4, 1);
    const auto before = std::vector<int32_t>(mesh->getTrianglesRaw(), mesh->getTrianglesRaw() + 3 * 8);
    // Only the left half is selected; the curve runs in the right half.
    mesh->getSelectedTriangles().resize(mesh->getNumTriangles());
    mesh->getSelectedVertices().resize(mesh->getNumVertices());
    for (int32_t t = 0; t < 4; ++t)
        mesh->getSelectedTriangles().setBit(t);
    for (int32_t v : {0, 1, 2, 5, 6, 7})
        mesh->getSelectedVertices().setBit(v);
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    std::deque<std::deque<MeshCoord>> curves(1);
    for (auto [x, y] : {std::pair{3.5, 0.0}, std::pair{3.5, 0.5}, std::pair{3.5, 1.0}})
        curves.back().push_back(compactCutPlace(*mesh, x, y));
    const CompactMeshCutResult r = meshCut(*mesh, adj, curves, 1e-6);
    EXPECT_EQ(r.getStatus(), CutBadCurves);
    EXPECT_EQ(std::vector<int32_t>(mesh->getTrianglesRaw(), mesh->getTrianglesRaw() + 3 * 8), before);
}

TEST(MeshCut, InnerNeedleVertexGoesAfterTwoSwapsOrStaysWhole)
{
    // A fan of five triangles around v, which sits next to ring corner 0.
    const double pi = 3.14159265358979323846;
    for (bool allowed : {true, false}) {
        TopoMesh mesh;
        std::vector<TopoMeshVertex> ring;
        for (int k = 0; k < 5; ++k)
            ring.push_back(mesh.allocVertex(krLinear::Point(std::cos(2 * pi * k / 5), std::sin(2 * pi * k / 5), 0)));
        const TopoMeshVertex v = mesh.allocVertex(krLinear::Point(0.9, 0, 0));
        for (int k = 0; k < 5; ++k)
            mesh.allocTriangle(v, ring[size_t(k)], ring[size_t((k + 1) % 5)]);
        meshTwin(mesh);
        std::unordered_set<TopoMeshVertexData*> set{v.data()};
        if (allowed)
            for (TopoMeshVertex r : ring)
                set.insert(r.data());
        ConditionMesh condition(mesh, set);
        CutRemovals heard;
        condition.removalSignal().connect(&heard, &CutRemovals::onRemoved);
        EXPECT_TRUE(condition.isCandidate(v, 0.01));
        condition.run(0.01);
        EXPECT_EQ(mesh.validate(), nullptr);
        if (allowed) {
            EXPECT_EQ(mesh.numVertices(), 5);
            EXPECT_EQ(mesh.numFaces(), 3);
            ASSERT_EQ(heard.positions.size(), 1u);
            EXPECT_EQ(heard.positions[0], krLinear::Point(0.9, 0, 0));
        } else {
            // No flip may leave the set: the fan stays as it was.
            EXPECT_EQ(mesh.numVertices(), 6);
            EXPECT_EQ(mesh.numFaces(), 5);
            EXPECT_EQ(v.valence(), 5);
            EXPECT_TRUE(heard.positions.empty());
            EXPECT_EQ(set.size(), 1u);
        }
    }
}

namespace {

// The place at (x, y) on a makeGrid grid of width n, found from the square
// it lies in: the lower triangle (0,0), (1,0), (1,1) when u >= w.
MeshCoord gridCutPlace(int n, double x, double y)
{
    const int sx = std::min(int(std::floor(x)), n - 1), sy = std::min(int(std::floor(y)), n - 1);
    const double u = x - sx, w = y - sy;
    const int32_t square = sy * n + sx;
    if (u >= w)
        return MeshCoord(2 * square, 1.0 - u, u - w, w);
    return MeshCoord(2 * square + 1, 1.0 - w, u, w - u);
}

// The places of an axis-parallel segment on a makeGrid grid: its ends and
// every edge it crosses, so consecutive places share a triangle.
template <class Place>
void compactCutSegment(const Place& place, double x0, double y0, double x1, double y1, std::deque<MeshCoord>& out)
{
    const bool vertical = x0 == x1;
    const double from = vertical ? y0 : x0, to = vertical ? y1 : x1, fixed = vertical ? x0 : y0;
    const double lo = std::min(from, to), hi = std::max(from, to);
    std::vector<double> at{from, to};
    for (int k = int(std::floor(lo)); k <= int(std::ceil(hi)); ++k)
        for (double s : {double(k), k + (fixed - std::floor(fixed))})
            if (s > lo && s < hi)
                at.push_back(s);
    std::sort(at.begin(), at.end());
    if (to < from)
        std::reverse(at.begin(), at.end());
    for (double s : at) {
        if (!out.empty() && s == from)
            continue;
        out.push_back(vertical ? place(fixed, s) : place(s, fixed));
    }
}

// An n x n makeGrid grid with every triangle and vertex selected.
std::unique_ptr<CompactMesh> selectedGrid(int n)
{
    auto mesh = krGeomTest::makeGrid(n, n);
    mesh->getSelectedTriangles().resize(mesh->getNumTriangles());
    mesh->getSelectedTriangles().setAllBits();
    mesh->getSelectedVertices().resize(mesh->getNumVertices());
    mesh->getSelectedVertices().setAllBits();
    return mesh;
}

// Order-sensitive digest of the corners and of the positions to 1e-4, so
// that compilers rounding the cut points apart in the last bits agree.
uint64_t compactCutDigest(const CompactMesh& mesh)
{
    uint64_t h = 1469598103934665603ull;
    const auto add = [&h](int64_t value) {
        for (int i = 0; i < 8; ++i)
            h = (h ^ uint64_t((value >> (8 * i)) & 0xff)) * 1099511628211ull;
    };
    const float* v = mesh.getVerticesRaw();
    for (int32_t i = 0; i < 3 * mesh.getNumVertices(); ++i)
        add(int64_t(std::llround(double(v[i]) * 1e4)));
    const int32_t* t = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < 3 * mesh.getNumTriangles(); ++i)
        add(t[i]);
    return h;
}

}  // namespace

// Many curves across a grid leave needles all along the new boundaries; the
// clean-up must give exactly the mesh it always gave, vertex for vertex.
TEST(MeshCut, GridCutByManyCurvesGivesThePinnedMesh)
{
    struct {
        const char* name;
        bool closed;
        int32_t vertices, triangles, components;
        uint64_t digest;
    } const cases[] = {
        {"straight", false, 1364, 2195, 5, 0x20bb4e36c305dc29ull},
        {"closed", true, 1197, 2022, 5, 0xffa48fed20a925abull},
    };
    const int n = 30;
    for (const auto& c : cases) {
        auto mesh = selectedGrid(n);
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        std::deque<std::deque<MeshCoord>> curves;
        const auto place = [&mesh](double x, double y) { return compactCutPlace(*mesh, x, y); };
        for (int i = 0; i < 4; ++i) {
            curves.emplace_back();
            const double x = 3.137 + 7.3 * i;
            if (!c.closed) {
                compactCutSegment(place, x, 0.0, x, double(n), curves.back());
                continue;
            }
            const double y = 2.311 + 6.9 * i, s = 4.55;
            compactCutSegment(place, x, y, x + s, y, curves.back());
            compactCutSegment(place, x + s, y, x + s, y + s, curves.back());
            compactCutSegment(place, x + s, y + s, x, y + s, curves.back());
            compactCutSegment(place, x, y + s, x, y, curves.back());
        }
        const CompactMeshCutResult r = meshCut(*mesh, adj, curves, 1e-6);
        EXPECT_EQ(r.getStatus(), CutSucceeded) << c.name;
        MeshAdjTris after;
        meshAdjTris(*mesh, after);
        EXPECT_EQ(mesh->getNumVertices(), c.vertices) << c.name;
        EXPECT_EQ(mesh->getNumTriangles(), c.triangles) << c.name;
        EXPECT_EQ(meshComponents(*mesh, after, nullptr), c.components) << c.name;
        EXPECT_EQ(compactCutDigest(*mesh), c.digest) << c.name;
    }
}

// Dozens of curves leave needles that take every sweep of the clean-up, so
// answers kept from one sweep to the next are read after many removals and
// flips around them; curves along grid lines run through vertices that were
// inner ones and end on the new boundary. The mesh must be the one a fresh
// look at every vertex gives, vertex for vertex.
TEST(MeshCut, DenseGridCutsGiveThePinnedMesh)
{
    struct {
        const char* name;
        int n;
        bool closed, onLines;
        int curves;
        int32_t vertices, triangles;
        uint64_t digest;
    } const cases[] = {
        {"straight 10", 70, false, false, 10, 7861, 12600, 0xabead30645273340ull},
        {"straight 40", 70, false, false, 40, 12867, 16235, 0xe38381479aaba010ull},
        {"closed 25", 70, true, false, 25, 8041, 12800, 0x7679ca0d8db60518ull},
        {"straight along lines 10", 70, false, true, 10, 5751, 9800, 0x3f14706c373b9c64ull},
        {"closed along lines 9", 70, true, true, 9, 5437, 9800, 0x16571b2eaeb72694ull},
    };
    for (const auto& c : cases) {
        auto mesh = selectedGrid(c.n);
        MeshAdjTris adj;
        meshAdjTris(*mesh, adj);
        const int n = c.n;
        const auto place = [n](double x, double y) { return gridCutPlace(n, x, y); };
        std::deque<std::deque<MeshCoord>> curves;
        const int side = int(std::ceil(std::sqrt(double(c.curves))));
        const double cell = double(n) / side;
        for (int i = 0; i < c.curves; ++i) {
            curves.emplace_back();
            const auto at = [&c](double v, double offset) { return c.onLines ? std::floor(v) : v + offset; };
            if (!c.closed) {
                const double x = at((i + 0.5) * n / c.curves, 0.137);
                compactCutSegment(place, x, 0.0, x, double(n), curves.back());
                continue;
            }
            const double x0 = at((i % side) * cell + 0.25 * cell, 0.137), y0 = at((i / side) * cell + 0.25 * cell, 0.311);
            const double x1 = at(x0 + 0.5 * cell, 0.0), y1 = at(y0 + 0.5 * cell, 0.0);
            compactCutSegment(place, x0, y0, x1, y0, curves.back());
            compactCutSegment(place, x1, y0, x1, y1, curves.back());
            compactCutSegment(place, x1, y1, x0, y1, curves.back());
            compactCutSegment(place, x0, y1, x0, y0, curves.back());
        }
        const CompactMeshCutResult r = meshCut(*mesh, adj, curves, 1e-6);
        EXPECT_EQ(r.getStatus(), CutSucceeded) << c.name;
        EXPECT_EQ(mesh->getNumVertices(), c.vertices) << c.name;
        EXPECT_EQ(mesh->getNumTriangles(), c.triangles) << c.name;
        EXPECT_EQ(compactCutDigest(*mesh), c.digest) << c.name;
    }
}
