/*
 * Checks single rays and packets of four against boxes and triangles. The single ray is pinned
 * first with hand-computed cases, then serves as the reference for the packet on random triangles.
 * A ray carries state between triangle calls, namely its nearest hit so far, and a packet also
 * remembers which of its rays have hit, so the order of calls within a test matters. The back-face
 * cull distance is shared by the whole process, so the test that changes it restores it through a
 * guard object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "GeometryAlgorithms/Spatial/Rays.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"

using namespace krGeom;
using krLinear::PointFlt;
using krLinear::Vector;
using krLinear::VectorFlt;

namespace {
BoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    return BoundingBox(lo, hi);
}
struct CullDistanceGuard {
    // Read at construction, so the guard has to be declared before the distance is changed. The
    // destructor also runs when a test returns early.
    double saved = getBackfaceCullDistance();
    ~CullDistanceGuard() { setBackfaceCullDistance(saved); }
};
}  // namespace

TEST(Ray, SlabTest)
{
    const PointFlt o(0.0f, 0.0f, 0.0f);
    const Vector d(1, 0.5, 0.25);
    const Ray r(o, d);
    // The x slab gives t in 1..2, y gives 0..2 and z gives 0..4. They share 1..2, so the box is
    // hit.
    EXPECT_TRUE(r.intersects(box(1, 0, 0, 2, 1, 1), 0.0f, 1e30f));
    // Here y needs t in 4..6 while x allows only 1..2, so the intervals are disjoint.
    EXPECT_FALSE(r.intersects(box(1, 2, 0, 2, 3, 1), 0.0f, 1e30f));
    EXPECT_FALSE(r.intersects(box(1, 0, 0, 2, 1, 1), 0.0f, 0.5f));    // beyond tmax
    EXPECT_FALSE(r.intersects(box(-2, -2, -2, -1, -1, -1), 0.0f, 1e30f));  // behind
    // Parallel to an axis: infinite reciprocal, decided by the signs.
    const Vector ax(1, 0, 0);
    const Ray along(o, ax);
    EXPECT_TRUE(along.intersects(box(2, -1, -1, 3, 1, 1), 0.0f, 1e30f));
    // The ray stays at y = 0 for every t and the y slab starts at 0.5, so no t can help.
    EXPECT_FALSE(along.intersects(box(2, 0.5f, -1, 3, 1, 1), 0.0f, 1e30f));
    const Vector back(-1, -1, -1);
    const PointFlt start(5.0f, 5.0f, 5.0f);  // the ray keeps a reference
    const Ray negative(start, back);
    // With negative directions the far face is met first: x = 1 at t = 4 and x = 0 at t = 5.
    EXPECT_TRUE(negative.intersects(box(0, 0, 0, 1, 1, 1), 0.0f, 1e30f));
}

TEST(Ray, TrianglesKeepTheNearestHit)
{
    MeshVertex v[6];
    const float pos[6][3] = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    for (int i = 0; i < 6; ++i)
        v[i].set(pos[i][0], pos[i][1], pos[i][2]);
    // The indices pick corners from the shared array, so far lies in z = 5 and near in z = 2.
    const MeshTriangle far{{3, 4, 5}}, near{{0, 1, 2}};
    const PointFlt o(0.2f, 0.2f, 0.0f);
    const Vector d(0, 0, 1);
    Ray r(o, d);
    EXPECT_TRUE(r.intersects(far, v));
    EXPECT_DOUBLE_EQ(r.triIntersectionRayParam(), 5.0);
    EXPECT_TRUE(r.intersects(near, v));
    EXPECT_DOUBLE_EQ(r.triIntersectionRayParam(), 2.0);
    // The return value tells that the triangle was hit, not that the stored hit changed. Code that
    // wants the nearest triangle has to compare the parameter before and after.
    EXPECT_TRUE(r.intersects(far, v));  // a hit, but not nearer
    EXPECT_DOUBLE_EQ(r.triIntersectionRayParam(), 2.0);
    EXPECT_NEAR(r.triIntersectionBaryU(), 0.2, 1e-7);
    // Starting in the triangle's plane: t <= eps is no hit.
    const PointFlt inPlane(0.2f, 0.2f, 2.0f);
    Ray s(inPlane, d);
    EXPECT_FALSE(s.intersects(near, v));
}

TEST(QuadRay, AgreesWithSingleRaysAwayFromGrazing)
{
    CullDistanceGuard guard;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int hits = 0;
    for (int k = 0; k < 300; ++k) {
        MeshVertex v[3];
        // Corners have z in 2..4 and the origin lies at z = 0, so the triangles are in front of
        // the rays.
        for (MeshVertex& c : v)
            c.set(u(rng), u(rng), u(rng) + 3.0f);
        const MeshTriangle tri{{0, 1, 2}};
        const PointFlt o(0.1f * u(rng), 0.1f * u(rng), 0.0f);
        VectorFlt d[4];
        for (VectorFlt& x : d)
            x = VectorFlt(0.4f * u(rng), 0.4f * u(rng), 1.0f);
        QuadRay q(o, d[0], d[1], d[2], d[3], true);
        q.intersect(tri, v);
        for (int i = 0; i < 4; ++i) {
            const Vector dd(d[i][0], d[i][1], d[i][2]);
            Ray r(o, dd);
            const bool single = r.intersects(tri, v);
            // Skip rays that graze an edge.
            if (single) {
                // The three barycentric weights sum to 1, and the smallest one tells how near the
                // hit is to an edge. With 0.4 and 0.5995 the third is 0.0005, and the ray is
                // skipped.
                const double bu = r.triIntersectionBaryU(), bv = r.triIntersectionBaryV();
                if (std::fmin(std::fmin(bu, bv), 1.0 - bu - bv) < 1e-3)
                    continue;
            }
            EXPECT_EQ(q.triHit(i), single) << k << " ray " << i;
            if (single) {
                ++hits;
                EXPECT_NEAR(q.triIntersectionRayParam(i), r.triIntersectionRayParam(), 1e-4);
            }
        }
    }
    // Keeps the comparison from passing on misses alone.
    EXPECT_GT(hits, 40);
}

TEST(QuadRay, BoxesMasksAndTermination)
{
    const PointFlt o(0.0f, 0.0f, 0.0f);
    const VectorFlt right(1.0f, 0.01f, 0.02f), up(0.01f, 1.0f, 0.02f), back(-1.0f, 0.01f, 0.02f), fwd(0.01f, 0.02f, 1.0f);
    QuadRay q(o, right, up, back, fwd, false);
    // An arbitrary start value, so that the checks below show the mask being overwritten.
    uint32_t mask = 99;
    EXPECT_TRUE(q.intersect(box(2, -1, -1, 3, 1, 1), mask));
    // Bit i stands for ray i. Only the first ray reaches x = 2 near the axis; the second gets
    // there at t = 200, where y is 200.
    EXPECT_EQ(mask, 1u);
    EXPECT_FALSE(q.intersect(box(2, 5, 5, 3, 6, 6), mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_NEAR(q.meanDirection()[2], (0.02f * 3 + 1) / 4, 1e-7f);

    // Rays that have hit drop out of later box masks unless the nearest is
    // wanted.
    MeshVertex v[3];
    v[0].set(2.0f, -1.0f, -1.0f);
    v[1].set(2.0f, 1.0f, -1.0f);
    v[2].set(2.0f, 0.0f, 1.0f);
    const MeshTriangle wall{{0, 1, 2}};
    // The first ray meets the wall at (2, 0.02, 0.04), and the other three miss it.
    EXPECT_TRUE(q.intersect(wall, v));
    EXPECT_TRUE(q.triHit(0));
    EXPECT_FALSE(q.triHit(1));
    // The same box gave mask 1 before. Its only ray has now hit something, so the mask is empty
    // and the call returns false.
    EXPECT_FALSE(q.intersect(box(2, -1, -1, 3, 1, 1), mask));
    EXPECT_FALSE(q.allRaysTerminated());
}

TEST(QuadRay, BackFacesFromTheSharedCullDistance)
{
    CullDistanceGuard guard;
    MeshVertex v[3];
    // Seen from the origin along +z this triangle shows its back.
    v[0].set(-1.0f, -1.0f, 1e-5f);
    v[1].set(1.0f, -1.0f, 1e-5f);
    v[2].set(0.0f, 1.0f, 1e-5f);
    const MeshTriangle tri{{0, 1, 2}};
    const VectorFlt z(0.0f, 0.0f, 1.0f);
    QuadRay::setBackfaceCullDistance(1e-3f);
    // The packet's setter and the free getter work on one shared value. The float is widened to
    // double, hence the cast in the comparison.
    EXPECT_EQ(getBackfaceCullDistance(), double(1e-3f));
    QuadRay near(PointFlt(0.0f, 0.0f, 0.0f), z, z, z, z, true);
    // The back face is 1e-5 away, nearer than the cull distance of 1e-3, so it is ignored. With
    // the distance at 0 the same face counts.
    EXPECT_FALSE(near.intersect(tri, v));
    QuadRay::setBackfaceCullDistance(0.0f);
    QuadRay now(PointFlt(0.0f, 0.0f, 0.0f), z, z, z, z, true);
    EXPECT_TRUE(now.intersect(tri, v));
    EXPECT_FALSE(now.allRaysTerminated());  // finding the nearest never ends early
}
