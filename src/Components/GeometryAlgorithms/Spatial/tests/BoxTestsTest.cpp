#include <gtest/gtest.h>

#include <random>

#include "GeometryAlgorithms/Spatial/BoxTests.h"

#ifdef KR_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>
#endif

using namespace krGeom;
using krLinear::Point;
using krLinear::PointFlt;

namespace {
BoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    return BoundingBox(lo, hi);
}
}  // namespace

TEST(BoxTests, ProjectionAndContainment)
{
    const BoundingBox b = box(-1, 0, 2, 1, 3, 4);
    float lo, hi;
    project(b, krLinear::VectorFlt(1.0f, -1.0f, 0.5f), lo, hi);
    EXPECT_EQ(lo, -1.0f - 3.0f + 1.0f);
    EXPECT_EQ(hi, 1.0f - 0.0f + 2.0f);
    EXPECT_TRUE(contains(b, PointFlt(1.0f, 3.0f, 4.0f)));  // a corner, inclusive
    EXPECT_FALSE(contains(b, PointFlt(1.01f, 1.0f, 3.0f)));
}

TEST(BoxTests, Planes)
{
    const BoundingBox b = box(-1, -1, -1, 1, 1, 1);
    EXPECT_EQ(intersects(b, krLinear::Plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1))), 0);
    // One unit beyond the box on the normal's side: the box lies behind.
    EXPECT_EQ(intersects(b, krLinear::Plane(Point(0, 0, 2), krLinear::Normal(0, 0, 1))), -1);
    EXPECT_EQ(intersects(b, krLinear::Plane(Point(0, 0, -2), krLinear::Normal(0, 0, 1))), 1);
    EXPECT_EQ(intersects(b, krLinear::Plane(Point(0, 0, 1), krLinear::Normal(0, 0, 1))), 0);  // touching
}

TEST(BoxTests, SpheresTrianglesAndSegments)
{
    const BoundingBox b = box(0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(intersects(b, Sphere(Point(2, 0.5, 0.5), 1.0)));
    EXPECT_FALSE(intersects(b, Sphere(Point(2, 2, 0.5), 1.0)));
    // A triangle lying in the plane of a face touches the box.
    const float a[3] = {0.2f, 0.2f, 1.0f}, bb[3] = {0.8f, 0.2f, 1.0f}, c[3] = {0.2f, 0.8f, 1.0f};
    EXPECT_TRUE(intersects(b, a, bb, c));
    const float a2[3] = {0.2f, 0.2f, 1.5f}, b2[3] = {0.8f, 0.2f, 1.5f}, c2[3] = {0.2f, 0.8f, 1.5f};
    EXPECT_FALSE(intersects(b, a2, b2, c2));
    // A big triangle whose box covers the cube but whose plane x + y = 2.5
    // passes beyond the edge x = y = 1; moved to x + y = 1.5 it cuts it.
    const float s0[3] = {2.5f, 0.0f, -5}, s1[3] = {0.0f, 2.5f, -5}, s2[3] = {0.0f, 2.5f, 5};
    EXPECT_FALSE(intersects(b, s0, s1, s2));
    const float t0[3] = {1.5f, 0.0f, -5}, t1[3] = {0.0f, 1.5f, -5}, t2[3] = {0.0f, 1.5f, 5};
    EXPECT_TRUE(intersects(b, t0, t1, t2));
    // A segment ending exactly on the surface.
    const float p[3] = {0.5f, 0.5f, 3.0f}, q[3] = {0.5f, 0.5f, 1.0f};
    EXPECT_TRUE(intersects(b, p, q));
    const float p2[3] = {2.0f, -1.0f, 0.5f}, q2[3] = {-1.0f, 2.0f, 0.5f};  // passes the corner (0, 0) side
    EXPECT_TRUE(intersects(b, p2, q2));
    const float p3[3] = {3.0f, -1.0f, 0.5f}, q3[3] = {-1.0f, 3.0f, 0.5f};
    EXPECT_TRUE(intersects(b, p3, q3));
    const float p4[3] = {3.5f, 0.0f, 0.5f}, q4[3] = {0.0f, 3.5f, 0.5f};  // misses the corner (1, 1)
    EXPECT_FALSE(intersects(b, p4, q4));
}

TEST(BoxTests, Frusta)
{
    // Eye at the origin looking down -z, near 1, far 10, 90 degrees wide.
    const Frustum f(-1, 1, -1, 1, 1, 10, true);
    EXPECT_TRUE(intersects(box(-0.5f, -0.5f, -5, 0.5f, 0.5f, -4), f));
    EXPECT_TRUE(contains(f, Point(0, 0, -5)));
    EXPECT_FALSE(contains(f, Point(0, 0, -11)));
    EXPECT_TRUE(contains(f, Point(0, 0, -1)));  // on the near plane
    // Behind the far plane.
    EXPECT_FALSE(intersects(box(-0.5f, -0.5f, -13, 0.5f, 0.5f, -11), f));
    // Touching the far face.
    EXPECT_TRUE(intersects(box(-0.5f, -0.5f, -12, 0.5f, 0.5f, -10), f));
    // Behind the eye.
    EXPECT_FALSE(intersects(box(-0.5f, -0.5f, 1, 0.5f, 0.5f, 2), f));
    // A box enclosing the whole frustum.
    EXPECT_TRUE(intersects(box(-100, -100, -100, 100, 100, 100), f));
}

#ifdef KR_HAVE_CGAL
TEST(BoxTests, AgreesWithCgalOnRandomTrianglesAndSegments)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const BoundingBox b = box(-0.5f, -0.25f, -1.0f, 0.75f, 0.5f, 0.25f);
    auto cuboid = [](float grow) {
        return K::Iso_cuboid_3(K::Point_3(-0.5 - grow, -0.25 - grow, -1.0 - grow),
                               K::Point_3(0.75 + grow, 0.5 + grow, 0.25 + grow));
    };
    int compared = 0, hits = 0;
    for (int k = 0; k < 3000; ++k) {
        float v[3][3];
        for (auto& p : v)
            for (float& x : p)
                x = u(rng);
        const K::Point_3 a(v[0][0], v[0][1], v[0][2]), bb(v[1][0], v[1][1], v[1][2]), c(v[2][0], v[2][1], v[2][2]);
        const K::Triangle_3 tri(a, bb, c);
        const K::Segment_3 seg(a, bb);
        // Single-precision arithmetic may differ from exact predicates only
        // for inputs within a hair of touching: compare the robust ones.
        const bool triIn = CGAL::do_intersect(cuboid(-1e-4f), tri), triOut = CGAL::do_intersect(cuboid(1e-4f), tri);
        if (triIn == triOut) {
            EXPECT_EQ(intersects(b, v[0], v[1], v[2]), triIn) << k;
            ++compared;
            hits += triIn;
        }
        const bool segIn = CGAL::do_intersect(cuboid(-1e-4f), seg), segOut = CGAL::do_intersect(cuboid(1e-4f), seg);
        if (segIn == segOut) {
            EXPECT_EQ(intersects(b, v[0], v[1]), segIn) << k;
            ++compared;
        }
    }
    EXPECT_GT(compared, 5500);
    EXPECT_GT(hits, 300);
}
#endif
