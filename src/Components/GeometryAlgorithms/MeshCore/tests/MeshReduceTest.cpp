// Mesh reduction: which vertices go, what stays, that rejected removals
// are undone, and that the result does not depend on the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Base/OS/Pool.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/MeshCore/MeshReduce.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/tests/TimeLimit.h"

using namespace krGeom;

namespace {

std::vector<float> reducedPositions(const CompactMesh& m)
{
    return std::vector<float>(m.getVerticesRaw(), m.getVerticesRaw() + 3 * m.getNumVertices());
}

std::vector<int32_t> reducedTriangles(const CompactMesh& m)
{
    return std::vector<int32_t>(m.getTrianglesRaw(), m.getTrianglesRaw() + 3 * m.getNumTriangles());
}

bool reducedHasVertexAt(const CompactMesh& m, float x, float y, float z)
{
    const float* p = m.getVerticesRaw();
    for (int32_t i = 0; i < m.getNumVertices(); ++i)
        if (p[3 * i] == x && p[3 * i + 1] == y && p[3 * i + 2] == z)
            return true;
    return false;
}

// Area of the triangles projected on z = 0, signed by winding.
double reducedSignedAreaXY(const CompactMesh& m)
{
    const float* p = m.getVerticesRaw();
    const int32_t* t = m.getTrianglesRaw();
    double area = 0.0;
    for (int32_t i = 0; i < m.getNumTriangles(); ++i) {
        const float* a = p + 3 * t[3 * i];
        const float* b = p + 3 * t[3 * i + 1];
        const float* c = p + 3 * t[3 * i + 2];
        area += 0.5 * ((b[0] - a[0]) * double(c[1] - a[1]) - (c[0] - a[0]) * double(b[1] - a[1]));
    }
    return area;
}

// Every edge used at most twice, and twice only in opposite directions.
bool reducedIsManifoldAndConsistent(const CompactMesh& m)
{
    std::map<std::pair<int32_t, int32_t>, int> directed;
    const int32_t* t = m.getTrianglesRaw();
    for (int32_t i = 0; i < m.getNumTriangles(); ++i)
        for (int k = 0; k < 3; ++k)
            if (++directed[{t[3 * i + k], t[3 * i + (k + 1) % 3]}] > 1)
                return false;
    return true;
}

// A gently waved grid: no two vertices equally flat.
std::unique_ptr<CompactMesh> reducedWavedGrid(int n)
{
    auto mesh = krGeomTest::makeGrid(n, n);
    float* p = mesh->getVerticesRaw();
    for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
        p[3 * i + 2] = 0.05f * std::sin(0.7f * p[3 * i]) * std::cos(0.45f * p[3 * i + 1]);
    return mesh;
}

}  // namespace

TEST(MeshReduce, ThreeNeighbourVertexJoinsItsTrianglesIntoOne)
{
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 3, 0, 0, 0, 3, 0, 1, 1, 0}, {0, 1, 3, 1, 2, 3, 2, 0, 3});
    krUtil::Progress progress;
    kr::vector<krLinear::Point> removed;
    removed.push_back(krLinear::Point(9, 9, 9));
    meshReduceToFraction(*mesh, 0.0, progress, removed);
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed[0], krLinear::Point(9, 9, 9));
    EXPECT_EQ(removed[1], krLinear::Point(1, 1, 0));
    EXPECT_EQ(mesh->getNumVertices(), 3);
    ASSERT_EQ(mesh->getNumTriangles(), 1);
    EXPECT_NEAR(reducedSignedAreaXY(*mesh), 4.5, 1e-9);
}

TEST(MeshReduce, FractionOneChangesNothingAndSmallerFractionsStopAtTheTarget)
{
    auto mesh = reducedWavedGrid(12);
    const auto pos = reducedPositions(*mesh);
    const auto tris = reducedTriangles(*mesh);
    krUtil::Progress progress;
    kr::vector<krLinear::Point> removed;
    meshReduceToFraction(*mesh, 1.0, progress, removed);
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(reducedPositions(*mesh), pos);
    EXPECT_EQ(reducedTriangles(*mesh), tris);

    const int32_t before = mesh->getNumVertices();
    meshReduceToFraction(*mesh, 0.8, progress, removed);
    const int32_t target = int32_t(before * 0.8);
    EXPECT_EQ(mesh->getNumVertices(), target);
    EXPECT_EQ(removed.size(), before - target);
    EXPECT_TRUE(reducedIsManifoldAndConsistent(*mesh));
    EXPECT_NEAR(reducedSignedAreaXY(*mesh), 144.0, 1e-6);
    EXPECT_GE(progress.get(), 0.0);
}

TEST(MeshReduce, FlatGridLosesInnerVerticesAndKeepsItsBorder)
{
    auto mesh = krGeomTest::makeGrid(10, 10);
    const int32_t n = mesh->getNumVertices();
    krUtil::Progress progress;
    kr::vector<krLinear::Point> removed;
    const double error = meshReduceWithTolerance(*mesh, 1e-3, progress, removed);
    EXPECT_LE(error, 1e-3);
    // Every inner vertex lies in the plane, but one at the crossing of its
    // four neighbours' diagonals has no flip that keeps its triangles
    // apart: the passes go on while they remove one percent, and at least
    // half the inner vertices go.
    EXPECT_EQ(mesh->getNumVertices() + removed.size(), n);
    EXPECT_LT(mesh->getNumVertices(), 121 - 40);
    for (int i = 0; i <= 10; ++i)
        for (auto [x, y] : {std::pair{i, 0}, std::pair{i, 10}, std::pair{0, i}, std::pair{10, i}})
            EXPECT_TRUE(reducedHasVertexAt(*mesh, float(x), float(y), 0.0f)) << x << ' ' << y;
    for (const krLinear::Point& p : removed) {
        EXPECT_GT(p[0], 0.0);
        EXPECT_LT(p[0], 10.0);
        EXPECT_GT(p[1], 0.0);
        EXPECT_LT(p[1], 10.0);
    }
    EXPECT_TRUE(reducedIsManifoldAndConsistent(*mesh));
    EXPECT_NEAR(reducedSignedAreaXY(*mesh), 100.0, 1e-6);
}

TEST(MeshReduce, RemovalFartherThanTheToleranceIsUndone)
{
    // The peak's flatness (6/7 of its height over its six neighbours' plane)
    // is below 0.09, so it is tried, but the flat triangle replacing it
    // would leave it 0.1 away.
    auto peaked = [] {
        auto mesh = krGeomTest::makeGrid(6, 6);
        float* p = mesh->getVerticesRaw();
        p[3 * (3 * 7 + 3) + 2] = 0.1f;
        return mesh;
    };
    auto mesh = peaked();
    krUtil::Progress progress;
    kr::vector<krLinear::Point> removed;
    const double error = meshReduceWithTolerance(*mesh, 0.09, progress, removed);
    EXPECT_LE(error, 0.09);
    EXPECT_TRUE(reducedHasVertexAt(*mesh, 3.0f, 3.0f, 0.1f));
    EXPECT_GT(removed.size(), 0);
    EXPECT_TRUE(reducedIsManifoldAndConsistent(*mesh));
    for (const krLinear::Point& p : removed)
        EXPECT_FALSE(p[0] == 3.0 && p[1] == 3.0);

    auto loose = peaked();
    kr::vector<krLinear::Point> removedLoose;
    EXPECT_LE(meshReduceWithTolerance(*loose, 0.2, progress, removedLoose), 0.2);
    EXPECT_FALSE(reducedHasVertexAt(*loose, 3.0f, 3.0f, 0.1f));
}

TEST(MeshReduce, SameResultOnAnyNumberOfThreads)
{
    std::vector<float> pos;
    std::vector<int32_t> tris;
    for (int threads : {1, 4}) {
        krThread::Pool pool(threads);
        krUtil::ThreadPool::install(&pool);
        // A flat grid: every inner vertex equally flat, so ties decide.
        auto flat = krGeomTest::makeGrid(24, 24);
        krUtil::Progress progress;
        kr::vector<krLinear::Point> removed;
        meshReduceToFraction(*flat, 0.5, progress, removed);
        auto waved = reducedWavedGrid(24);
        meshReduceWithTolerance(*waved, 0.01, progress, removed);
        krUtil::ThreadPool::install(nullptr);
        std::vector<float> p = reducedPositions(*flat);
        std::vector<int32_t> t = reducedTriangles(*flat);
        const auto wp = reducedPositions(*waved);
        const auto wt = reducedTriangles(*waved);
        p.insert(p.end(), wp.begin(), wp.end());
        t.insert(t.end(), wt.begin(), wt.end());
        if (threads == 1) {
            pos = p;
            tris = t;
        } else {
            EXPECT_EQ(p, pos);
            EXPECT_EQ(t, tris);
        }
    }
}

TEST(MeshReduce, CancelledProgressKeepsWhatWasMerged)
{
    auto mesh = krGeomTest::makeGrid(40, 40);
    const int32_t n = mesh->getNumVertices();
    krUtil::Progress progress;
    progress.cancel();
    kr::vector<krLinear::Point> removed;
    meshReduceToFraction(*mesh, 0.1, progress, removed);
    // The first hundred removals are merged, then the reduction ends.
    EXPECT_EQ(removed.size(), 100);
    EXPECT_EQ(mesh->getNumVertices(), n - 100);
    EXPECT_TRUE(reducedIsManifoldAndConsistent(*mesh));
    EXPECT_NEAR(reducedSignedAreaXY(*mesh), 1600.0, 1e-6);
}

TEST(MeshReduce, EdgeOfThreeTrianglesAndCoincidentVerticesLeaveSoundIndices)
{
    // Edge 1-3 carries three triangles; vertices 1 and 4 share a position.
    for (int32_t twin : {0, 2, 4}) {
        std::vector<float> pos = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0.5f, 0.5f, 0.2f, 0, 1, 0};
        for (int k = 0; k < 3; ++k)
            pos[3 * size_t(twin) + k] = pos[3 + k];
        auto mesh = krGeomTest::makeMesh(pos, {3, 2, 1, 3, 4, 2, 3, 0, 1, 3, 1, 4});
        krUtil::Progress progress;
        kr::vector<krLinear::Point> removed;
        krGeomTest::finishWithin("reducing a mesh with an over-used edge",
                                 [&] { meshReduceToFraction(*mesh, 0.5, progress, removed); });
        const auto tris = reducedTriangles(*mesh);
        for (int32_t i : tris)
            EXPECT_TRUE(i >= 0 && i < mesh->getNumVertices()) << twin;
        EXPECT_LE(mesh->getNumVertices(), 5);
    }
}

TEST(MeshReduce, VertexWhereTwoClosedFansMeetStays)
{
    // Two closed tetrahedra sharing vertex 0: its six triangles form two
    // fans, and removing it from one of them would leave the other pointing
    // at a vertex that is gone.
    const std::vector<int32_t> tet = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    std::vector<int32_t> tris = tet;
    for (int32_t i : tet)
        tris.push_back(i == 0 ? 0 : i + 3);
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0.3f, 0.3f, 1, -1, 0, 0, 0, -1, 0, -0.3f, -0.3f, 1},
                                     tris);
    krUtil::Progress progress;
    kr::vector<krLinear::Point> removed;
    krGeomTest::finishWithin("reducing two tetrahedra sharing a vertex",
                             [&] { meshReduceToFraction(*mesh, 0.5, progress, removed); });
    for (int32_t i : reducedTriangles(*mesh))
        EXPECT_TRUE(i >= 0 && i < mesh->getNumVertices());
    EXPECT_TRUE(reducedHasVertexAt(*mesh, 0, 0, 0));
}
