#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "GeometryAlgorithms/Spatial/BoxTests.h"
#include "GeometryAlgorithms/Spatial/RayTracers.h"

using namespace krGeom;
using krLinear::PointFlt;
using krLinear::Vector;
using krLinear::VectorFlt;

namespace {

// A bumpy height field of triangles over [-1, 1]^2, its octree and leaf lists.
struct Scene {
    std::unique_ptr<CompactMesh> mesh;
    std::unique_ptr<Octree> octree;
    std::unique_ptr<OctreeTris> leafTris;

    explicit Scene(int n)
    {
        const int verts = (n + 1) * (n + 1);
        mesh = std::make_unique<CompactMesh>(verts, nullptr);
        float* v = mesh->getVerticesRaw();
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float x = -1.0f + 2.0f * i / n, y = -1.0f + 2.0f * j / n;
                float* p = v + 3 * (j * (n + 1) + i);
                p[0] = x;
                p[1] = y;
                p[2] = 0.2f * std::sin(3.0f * x) * std::cos(2.0f * y);
            }
        std::vector<int32_t> tris;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                tris.insert(tris.end(), {a, b, d, a, d, c});
            }
        mesh->copyTriangles(int32_t(tris.size() / 3), tris.data());
        const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
        octree = std::make_unique<Octree>(verts, v, BoundingBox(lo, hi), false, 8);
        // Leaf lists: every triangle touching the leaf's box.
        std::vector<int32_t> pairs;
        for (OctreeLeafIterator it(*octree); it.valid(); it.next()) {
            const int leaf = it.get().getLeafNum();
            for (size_t t = 0; t < tris.size() / 3; ++t)
                if (intersects(it.get().getBox(), v + 3 * tris[3 * t], v + 3 * tris[3 * t + 1], v + 3 * tris[3 * t + 2])) {
                    pairs.push_back(leaf);
                    pairs.push_back(int32_t(t));
                }
        }
        ArrayOfSets sets;
        sets.assignFromPairs(octree->numLeafNodes(), int32_t(pairs.size() / 2), pairs.data());
        leafTris = std::make_unique<OctreeTris>(sets);
    }

    // The nearest hit over every triangle, or FLT_MAX; edge tells how close
    // to an edge of its triangle that hit lies (barycentric).
    double bruteNearest(const PointFlt& o, const Vector& d, double* edge = nullptr) const
    {
        Ray r(o, d);
        for (int t = 0; t < mesh->getNumTriangles(); ++t)
            r.intersects(mesh->getTriangles()[t], mesh->getVertices());
        if (edge) {
            const double bu = r.triIntersectionBaryU(), bv = r.triIntersectionBaryV();
            *edge = std::fmin(std::fmin(bu, bv), 1.0 - bu - bv);
        }
        return r.triIntersectionRayParam();
    }
};

}  // namespace

TEST(RayTracer, NearestHitAgreesWithEveryTriangle)
{
    Scene s(24);
    RayTracer tracer(*s.octree, *s.leafTris, s.mesh.get());
    tracer.setFindNearestHit(true);
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> u(-0.9f, 0.9f);
    int hits = 0;
    for (int k = 0; k < 200; ++k) {
        const PointFlt o(u(rng), u(rng), 2.0f);
        const Vector d(0.3 * u(rng), 0.3 * u(rng), -1.0);
        const double brute = s.bruteNearest(o, d);
        const bool hit = tracer.intersect(o, d);
        EXPECT_EQ(hit, brute < FLT_MAX) << k;
        if (hit) {
            ++hits;
            EXPECT_DOUBLE_EQ(tracer.intersectionDist(), brute) << k;
        }
    }
    EXPECT_GT(hits, 150);
    // Away from the surface: nothing.
    const PointFlt away(5.0f, 5.0f, 5.0f);
    EXPECT_FALSE(tracer.intersect(away, Vector(1, 0, 0)));
}

TEST(RayTracer, FirstHitWithoutNearestAndStampWrap)
{
    Scene s(16);
    RayTracer tracer(*s.octree, *s.leafTris, s.mesh.get());
    const PointFlt o(0.1f, 0.2f, 2.0f);
    const Vector d(0, 0, -1);
    EXPECT_TRUE(tracer.intersect(o, d));
    EXPECT_EQ(tracer.intersectionDist(), double(FLT_MAX));  // not tracked
    // The stamp runs to its last value, then the marks are cleared.
    tracer.stamps().setStampForTest(UINT32_MAX - 2);
    tracer.setFindNearestHit(true);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(tracer.intersect(o, d)) << k;
        EXPECT_DOUBLE_EQ(tracer.intersectionDist(), s.bruteNearest(o, d));
    }
    EXPECT_EQ(tracer.stamps().stamp(), 3u);
}

TEST(QuadRayTracer, PacketHitsEqualSingleRays)
{
    Scene s(24);
    QuadRayTracer tracer(*s.octree, *s.leafTris, s.mesh.get());
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> u(-0.8f, 0.8f);
    int compared = 0, dropped = 0;
    for (int k = 0; k < 100; ++k) {
        const PointFlt o(u(rng), u(rng), 2.0f);
        VectorFlt d[4];
        for (VectorFlt& x : d)
            x = VectorFlt(0.2f * u(rng), 0.2f * u(rng), -1.0f);
        QuadRay packet(o, d[0], d[1], d[2], d[3], true);
        tracer.intersect(packet);
        for (int i = 0; i < 4; ++i) {
            double edge = 1.0;
            const double brute = s.bruteNearest(o, Vector(d[i][0], d[i][1], d[i][2]), &edge);
            if (brute < FLT_MAX && edge < 1e-3)
                continue;  // grazing an edge: single precision may fall either side
            // Leaf lists come from a single-precision box test above, which
            // can leave out a leaf that a triangle only grazes, and packet box
            // tests use approximate reciprocals: allow a few dropped rays.
            if (packet.triHit(i) != (brute < FLT_MAX)) {
                ++dropped;
                continue;
            }
            if (brute < FLT_MAX) {
                EXPECT_NEAR(packet.triIntersectionRayParam(i), brute, 1e-4) << k << " ray " << i;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 300);
    EXPECT_LE(dropped, 4);

    // Not looking for the nearest: the walk ends once every ray has hit.
    const VectorFlt down(0.0f, 0.0f, -1.0f);
    const PointFlt o(0.013f, 0.021f, 2.0f);  // off the octree's split planes
    QuadRay first(o, down, down, down, down, false);
    EXPECT_TRUE(tracer.intersect(first));
    EXPECT_TRUE(first.allRaysTerminated());
}
