#include <gtest/gtest.h>

#include <cstring>

#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshSeam/CutSurface.h"
#include "GeometryAlgorithms/MeshSeam/tests/MeshSeamTestSupport.h"

using krGeom::itineraryItem;

namespace {

std::unique_ptr<krGeom::CompactMesh> tetrahedron()
{
    return krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2});
}

void expectDisk(const krGeom::CompactMesh& m)
{
    EXPECT_EQ(krSeamTest::eulerCharacteristic(m), 1);
    EXPECT_EQ(krSeamTest::Tables(m).boundaries.size(), 1);
}

}  // namespace

TEST(CutSurface, TetrahedronOpensIntoOneDisk)
{
    auto mesh = tetrahedron();
    krGeom::cutSurface cut;
    {
        krGeom::MeshAdjTris adj;
        krGeom::meshAdjTris(*mesh, adj);
        kr::list<itineraryItem> edges, walk;
        cut.findUnresolvedBoundary(edges, mesh->getTriangles(), mesh->getNumTriangles(), adj);
        ASSERT_EQ(edges.size(), 4);
        ASSERT_TRUE(cut.sequenceEdges(edges, walk, mesh->getTriangles(), adj));
        EXPECT_TRUE(edges.empty());
        ASSERT_EQ(walk.size(), 4);
        // Each cut edge in both directions, chained into a closed walk.
        const itineraryItem* prev = &walk.back();
        for (itineraryItem& e : walk) {
            EXPECT_EQ(prev->toVert, e.fromVert);
            EXPECT_TRUE(cut.listContainsEdge(e, walk));
            itineraryItem r = e;
            std::swap(r.fromVert, r.toVert);
            EXPECT_TRUE(cut.listContainsEdge(r, walk));
            EXPECT_NE(e.fromVert, 0);  // the start fan's edges are not cut
            prev = &e;
        }
    }
    ASSERT_TRUE(cut.makeDisk(*mesh));
    ASSERT_EQ(mesh->getNumVertices(), 5);
    expectDisk(*mesh);
    // The copy stands where its vertex stood; the others keep their place.
    const float* p = mesh->getVerticesRaw();
    bool matched = false;
    for (int v = 1; v < 4; ++v)
        matched = matched || (p[12] == p[3 * v] && p[13] == p[3 * v + 1] && p[14] == p[3 * v + 2]);
    EXPECT_TRUE(matched);
}

TEST(CutSurface, ClosedAndHigherGenusSurfacesBecomeDisks)
{
    krGeom::cutSurface cut;
    {
        auto closed = krGeomTest::makeGrid(5, 4, true);
        ASSERT_TRUE(cut.makeDisk(*closed));
        expectDisk(*closed);
    }
    {
        auto torus = krSeamTest::makeTorus(12, 8);
        ASSERT_EQ(krSeamTest::eulerCharacteristic(*torus), 0);
        ASSERT_TRUE(cut.makeDisk(*torus));
        expectDisk(*torus);
    }
    {
        // A torus with a hole: the cut graph need not close into one walk;
        // the cut ends either way, and a refusal leaves the mesh alone.
        auto holed = krSeamTest::makeTorus(12, 8);
        const int32_t* t = holed->getTrianglesRaw();
        std::vector<int32_t> kept(t + 6, t + 3 * holed->getNumTriangles());
        holed->copyTriangles(int32_t(kept.size() / 3), kept.data());
        const int vertices = holed->getNumVertices();
        if (cut.makeDisk(*holed)) {
            expectDisk(*holed);
        } else {
            EXPECT_EQ(holed->getNumVertices(), vertices);
            EXPECT_EQ(0, std::memcmp(holed->getTrianglesRaw(), kept.data(), kept.size() * sizeof(int32_t)));
        }
    }
}

TEST(CutSurface, BoundaryVerticesWithoutCutEdgesEnd)
{
    // An annulus: a cut edge joins its two borders, which the walk follows
    // round; border vertices without a cut edge of their own must end their
    // wedge search.
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n;
        pos.insert(pos.end(), {float(std::cos(a)), float(std::sin(a)), 0.0f, float(2 * std::cos(a)), float(2 * std::sin(a)), 0.0f});
    }
    for (int i = 0; i < n; ++i) {
        const int32_t a = 2 * i, b = 2 * i + 1, c = 2 * ((i + 1) % n), d = c + 1;
        tris.insert(tris.end(), {a, b, d, a, d, c});
    }
    auto mesh = krGeomTest::makeMesh(pos, tris);
    krGeom::cutSurface cut;
    ASSERT_TRUE(cut.makeDisk(*mesh));
    expectDisk(*mesh);
    EXPECT_EQ(mesh->getNumVertices(), 2 * n + 2);
}

TEST(CutSurface, WalksThatCannotCloseReportFailure)
{
    auto mesh = tetrahedron();
    krGeom::MeshAdjTris adj;
    krGeom::meshAdjTris(*mesh, adj);
    krGeom::cutSurface cut;
    // Two edges that do not chain.
    kr::list<itineraryItem> edges{{-1, 0, 0, 1, 0, 1}, {-1, 3, 3, 2, 3, 2}}, walk;
    EXPECT_FALSE(cut.sequenceEdges(edges, walk, mesh->getTriangles(), adj));
    // A mesh whose vertex 0 has no triangle is left alone.
    auto lonely = krGeomTest::makeMesh({5, 5, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 2, 3});
    EXPECT_FALSE(cut.makeDisk(*lonely));
    EXPECT_EQ(lonely->getNumVertices(), 4);
}

TEST(CutSurface, SmallHelpers)
{
    krGeom::cutSurface cut;
    const int t[3] = {4, 5, 6};
    int o[3];
    cut.orientVertices(5, t, o);
    EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{5, 6, 4}));
    cut.orientVertices(6, t, o);
    EXPECT_EQ((std::vector<int>{o[0], o[1], o[2]}), (std::vector<int>{6, 4, 5}));
    EXPECT_TRUE(cut.sameTriangle(t, t));
    EXPECT_FALSE(cut.sameTriangle(t, o));
    // A fan round the middle of a 2 x 2 grid comes out in order, each
    // triangle followed by the one across its edge to v's preceding corner.
    auto grid = krGeomTest::makeGrid(2, 2);
    krGeom::MeshAdjTris adj;
    krGeom::meshAdjTris(*grid, adj);
    const int v = 4, count = adj.numTris(v);
    std::vector<int> fan(adj.triIndices(v), adj.triIndices(v) + count);
    std::reverse(fan.begin(), fan.end());
    cut.sortFanTriangles(v, count, fan.data(), grid->getTriangles());
    for (int k = 0; k < count; ++k) {
        int a[3], b[3];
        cut.orientVertices(v, grid->getTriangles()[fan[k]].v, a);
        cut.orientVertices(v, grid->getTriangles()[fan[(k + 1) % count]].v, b);
        EXPECT_EQ(b[1], a[2]);
    }
    // On the border the fan runs from one boundary edge to the other.
    const int w = 1, wc = adj.numTris(w);
    std::vector<int> open(adj.triIndices(w), adj.triIndices(w) + wc);
    cut.sortFanTriangles(w, wc, open.data(), grid->getTriangles());
    for (int k = 0; k + 1 < wc; ++k) {
        int a[3], b[3];
        cut.orientVertices(w, grid->getTriangles()[open[k]].v, a);
        cut.orientVertices(w, grid->getTriangles()[open[k + 1]].v, b);
        EXPECT_EQ(b[1], a[2]);
    }
}

TEST(CutSurface, SingleCurveCutSplitsAlongAPath)
{
    // A path across the middle row of a 4 x 2 grid, border to border.
    auto grid = krGeomTest::makeGrid(4, 2);
    krGeom::SimpleMeshCache cache;
    krGeom::MeshAdjTris adj;
    krGeom::meshAdjTris(*grid, adj);
    kr::list<itineraryItem> path;
    for (int x = 0; x < 4; ++x)
        path.push_back({0, 0, 5 + x, 6 + x, 5 + x, 6 + x});
    krGeom::cutSurface cut;
    cut.processSingleCurveCut(path, grid->getTriangles(), adj, *grid, cache);
    // Five path vertices, each copied: the grid falls into two strips.
    EXPECT_EQ(grid->getNumVertices(), 15 + 5);
    EXPECT_EQ(krSeamTest::Tables(*grid).boundaries.size(), 2);

    krGeom::MeshBoundaries b = krSeamTest::Tables(*krGeomTest::makeGrid(2, 2)).boundaries;
    EXPECT_TRUE(cut.boundaryVertex(b, 0));
    EXPECT_FALSE(cut.boundaryVertex(b, 4));

    auto g2 = krGeomTest::makeGrid(2, 2);
    kr::list<itineraryItem> four;
    cut.makeSingleCurveCut(four, *g2, cache);
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(four.front().fromVert, 0);
    int prev = 0;
    for (const itineraryItem& e : four) {
        EXPECT_EQ(e.fromVert, prev);
        prev = e.toVert;
    }
}
