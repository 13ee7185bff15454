// Signed deviation between placed meshes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "Base/Utility/Progress.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshDeviation.h"
#include "GeometryAlgorithms/MeshCore/MeshNormals.h"
#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/TestSupport/PyOracle.h"

using namespace krGeom;
using krLinear::AffineMatrix;

namespace {

// Builds grid surfaces, measures the signed distance from the vertices of one to another, and
// checks the values against known offsets, a search over every triangle and Open3D. Seed 0 gives a
// flat grid at height lift; another seed adds bumps of up to 0.3 in z. The same arguments give the
// same surface, so tests build a reference twice: once for the fixture, which takes ownership, and
// once to compare with. Normals are computed after the vertices have moved, because the sign of a
// deviation depends on them.
std::unique_ptr<CompactMesh> deviationSurface(int side, float lift, unsigned seed)
{
    auto m = krGeomTest::makeGrid(side, side);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
    float* p = m->getVerticesRaw();
    for (int32_t i = 0; i < m->getNumVertices(); ++i)
        p[3 * i + 2] += lift + (seed ? bump(rng) : 0.0f);
    meshComputeNormals(*m);
    return m;
}

// Owns a reference mesh along with the search data and the MeshDeviation built from it. Members
// are destroyed in reverse order, so the deviation goes first and the mesh it was built on goes
// last; keep this order when adding fields.
struct DeviationFixture {
    explicit DeviationFixture(std::unique_ptr<CompactMesh> ref, const AffineMatrix& placement = AffineMatrix(1.0),
                              krUtil::Progress* progress = nullptr)
        : reference(std::move(ref))
    {
        octree = cache.getOctree(*reference, -1);
        tris = cache.getOctreeTris(*reference);
        deviation = std::make_unique<MeshDeviation>(*reference, placement, *octree, *tris, progress);
    }
    std::vector<float> measure(const CompactMesh& m, AffineMatrix placement, bool selectedOnly = false,
                               bool flip = false)
    {
        // The fill value is one that no test here expects as a distance, so an entry still at -5
        // was never written. The cancellation test counts on this.
        std::vector<float> out(size_t(m.getNumVertices()), -5.0f);
        deviation->calculate(&m, placement, out.data(), selectedOnly, flip);
        return out;
    }
    std::unique_ptr<CompactMesh> reference;
    SimpleMeshCache cache;
    kr::Reference<Octree> octree;
    kr::Reference<OctreeTris> tris;
    std::unique_ptr<MeshDeviation> deviation;
};

}  // namespace

TEST(MeshDeviation, SignFollowsTheVertexNormal)
{
    DeviationFixture f(deviationSurface(10, 0.0f, 0));
    for (float value : f.measure(*deviationSurface(10, 0.0f, 0), AffineMatrix(1.0)))
        EXPECT_NEAR(value, 0.0f, 1e-6);
    for (float value : f.measure(*deviationSurface(10, 1.0f, 0), AffineMatrix(1.0)))
        EXPECT_NEAR(value, 1.0f, 1e-6);
    // The same lifted surface as above with flip set: the size stays 1 and only the sign turns.
    for (float value : f.measure(*deviationSurface(10, 1.0f, 0), AffineMatrix(1.0), false, true))
        EXPECT_NEAR(value, -1.0f, 1e-6);
    // Below the surface, and lifted by the placement instead of the mesh.
    for (float value : f.measure(*deviationSurface(10, -0.5f, 0), AffineMatrix(1.0)))
        EXPECT_NEAR(value, -0.5f, 1e-6);
    for (float value : f.measure(*deviationSurface(10, 0.0f, 0), AffineMatrix(1.0).translate(0, 0, 2)))
        EXPECT_NEAR(value, 2.0f, 1e-6);
}

TEST(MeshDeviation, WorldDistancesUnderPlacementsMatchBruteForce)
{
    auto reference = deviationSurface(12, 0.0f, 3);
    auto measured = deviationSurface(12, 0.4f, 5);
    // One rigid motion for both leaves every value as it was.
    AffineMatrix motion(1.0);
    // Rotation and translation keep lengths, so moving both meshes this way may change the values
    // only by rounding.
    motion.rotate(0.7, krLinear::Normal(1, 2, 3)).translate(5, -2, 1);
    DeviationFixture plain(deviationSurface(12, 0.0f, 3));
    DeviationFixture moved(deviationSurface(12, 0.0f, 3), motion);
    const std::vector<float> a = plain.measure(*measured, AffineMatrix(1.0));
    const std::vector<float> b = moved.measure(*measured, motion);
    ASSERT_EQ(a.size(), b.size());
    for (size_t v = 0; v < a.size(); ++v) {
        EXPECT_NEAR(a[v], b[v], 1e-4) << v;
        double best = DBL_MAX;
        const krLinear::Point p = measured->getVertices()[v].asPoint();
        for (int32_t t = 0; t < reference->getNumTriangles(); ++t) {
            // The closest point on each triangle comes back as weights on its corners, and
            // evaluate turns them into a position. Both meshes are read in their own coordinates,
            // which match the run with identity placements.
            const MeshCoord c = meshTriClosestPt(reference->getVerticesRaw(), reference->getTrianglesRaw(), t, p);
            best = std::min(best, krLinear::distance(p, c.evaluate(reference->getVerticesRaw(), reference->getTrianglesRaw())));
        }
        // The search yields a plain distance without a side, so only magnitudes are compared.
        EXPECT_NEAR(std::fabs(a[v]), best, 1e-5) << v;
    }
    // A scaled reference placement measures in the world.
    DeviationFixture scaled(deviationSurface(12, 0.0f, 0), AffineMatrix(1.0).scale(1, 1, 2));
    // The flat reference stays at z = 0 when z is doubled, so the measured grid is 3 away in the
    // world. Measured in the reference's own unscaled space, the result would be 3 / 2 = 1.5.
    for (float value : scaled.measure(*deviationSurface(12, 0.0f, 0), AffineMatrix(1.0).translate(0, 0, 3)))
        EXPECT_NEAR(value, 3.0f, 1e-5);
}

TEST(MeshDeviation, SelectionAndCancellation)
{
    DeviationFixture f(deviationSurface(6, 0.0f, 0));
    auto measured = deviationSurface(6, 1.0f, 0);
    measured->getSelectedVertices().resize(measured->getNumVertices());
    measured->getSelectedVertices().setBit(3);
    const std::vector<float> some = f.measure(*measured, AffineMatrix(1.0), true);
    // Vertices left out of the selection are still written: they get FLT_MAX and don't keep the
    // fill value.
    for (size_t v = 0; v < some.size(); ++v)
        EXPECT_EQ(some[v], v == 3 ? 1.0f : FLT_MAX) << v;
    // With an empty selection, asking for selected vertices only measures all of them.
    measured->getSelectedVertices().resize(0);
    for (float value : f.measure(*measured, AffineMatrix(1.0), true))
        EXPECT_NEAR(value, 1.0f, 1e-6);

    // Cancelled before it starts: thread 0 stops at once, the others at
    // their next check at the latest.
    krUtil::Progress progress;
    progress.cancel();
    DeviationFixture cancelled(deviationSurface(60, 0.0f, 0), AffineMatrix(1.0), &progress);
    const std::vector<float> out = cancelled.measure(*deviationSurface(60, 1.0f, 0), AffineMatrix(1.0));
    EXPECT_EQ(out[0], -5.0f);
    size_t written = 0;
    for (float value : out)
        written += value != -5.0f;
    // Thread 0 writes nothing, and each other thread may write up to 200 values before it notices.
    // With 8 threads that allows 7 * 200 = 1400 of the 61 * 61 = 3721 vertices; with one thread it
    // allows none.
    EXPECT_LE(written, size_t(krUtil::ThreadPool::get().numThreads() - 1) * 200);
}

TEST(MeshDeviation, AReferenceWithoutTrianglesIsInfinitelyFar)
{
    // Two vertices and an empty triangle list: the result is a real infinity, unlike the FLT_MAX
    // given to unselected vertices.
    DeviationFixture f(krGeomTest::makeMesh({0, 0, 0, 1, 0, 0}, {}));
    for (float value : f.measure(*deviationSurface(2, 0.0f, 0), AffineMatrix(1.0)))
        EXPECT_TRUE(std::isinf(value));
}

TEST(MeshDeviation, EightThreadsShareOneSearchTree)
{
    DeviationFixture f(deviationSurface(40, 0.0f, 3));
    auto measured = deviationSurface(40, 0.2f, 5);
    const std::vector<float> one = f.measure(*measured, AffineMatrix(1.0));
    krThread::Pool pool(8);
    pool.release();
    // Compared without a tolerance: both runs use the same MeshDeviation and octree, and the way
    // the work is shared out must not change any value.
    EXPECT_EQ(f.measure(*measured, AffineMatrix(1.0)), one);
}

TEST(MeshDeviation, MagnitudesAgreeWithOpen3D)
{
    if (!meshtest::havePythonModules("open3d"))
        GTEST_SKIP() << "Open3D is not installed";
    auto reference = deviationSurface(15, 0.0f, 7);
    auto measured = deviationSurface(15, 0.3f, 9);
    float* p = measured->getVerticesRaw();
    // A shift along x leaves the normals valid, so they need no recomputing. Vertices pushed past
    // the right border are measured to the edge of the reference.
    for (int32_t i = 0; i < measured->getNumVertices(); ++i)
        p[3 * i] += 0.37f;  // off the reference's vertices
    DeviationFixture f(deviationSurface(15, 0.0f, 7));
    const std::vector<float> out = f.measure(*measured, AffineMatrix(1.0));
    const std::vector<double> refPos(reference->getVerticesRaw(),
                                     reference->getVerticesRaw() + 3 * reference->getNumVertices());
    const std::vector<double> refTri(reference->getTrianglesRaw(),
                                     reference->getTrianglesRaw() + 3 * reference->getNumTriangles());
    const std::vector<double> query(p, p + 3 * measured->getNumVertices());
    // Prints one distance per query point, in vertex order, so the lines pair up with out by
    // index. Nine significant digits are enough to carry a 32-bit float through text unchanged.
    const std::string script = "import numpy as np, open3d as o3d\n"
                               "V=np.array(" + meshtest::pyList(refPos) + ",dtype=np.float32).reshape(-1,3)\n"
                               "T=np.array(" + meshtest::pyList(refTri) + ",dtype=np.uint32).reshape(-1,3)\n"
                               "Q=np.array(" + meshtest::pyList(query) + ",dtype=np.float32).reshape(-1,3)\n"
                               "s=o3d.t.geometry.RaycastingScene()\n"
                               "s.add_triangles(o3d.core.Tensor(V),o3d.core.Tensor(T))\n"
                               "for d in s.compute_distance(o3d.core.Tensor(Q)).numpy(): print('%.9g'%d)\n";
    const std::vector<double> ref = meshtest::runPython(script);
    ASSERT_EQ(ref.size(), out.size());
    for (size_t v = 0; v < out.size(); ++v)
        EXPECT_NEAR(std::fabs(out[v]), ref[v], 1e-4) << v;
}
