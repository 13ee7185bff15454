/*
 * Checks the triangle predicates: rays, points, spheres, planes and other triangles against a
 * triangle. Most cases are small enough to work out by hand and sit just inside or just outside a
 * limit. Where CGAL is available, random triangles and rays are also compared with its answers.
 * The ray tests depend on a process-wide cull distance for back faces, so the tests that change it
 * hold a guard that puts the old value back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "GeometryAlgorithms/Spatial/TriangleTests.h"

#ifdef KR_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>
#endif

using namespace krGeom;
using krLinear::Point;
using krLinear::Point2Flt;
using krLinear::PointFlt;
using krLinear::Vector;

namespace {

// Restores the process-wide cull distance after a test changes it.
struct CullDistanceGuard {
    // Saved at construction, so declare the guard before the first change. The destructor restores
    // the value even when an ASSERT leaves the test early.
    double saved = getBackfaceCullDistance();
    ~CullDistanceGuard() { setBackfaceCullDistance(saved); }
};

// A right triangle in z = 0, counter-clockwise seen from +z, used by the fixed ray cases.
const float kC0[3] = {0, 0, 0}, kC1[3] = {1, 0, 0}, kC2[3] = {0, 1, 0};

}  // namespace

TEST(RayTriangle, FrontBackAndParallel)
{
    CullDistanceGuard guard;
    double t, u, v;
    // Front face (counter-clockwise seen from +z) hit from above: t = 2.
    const double down[3] = {0, 0, -1};
    const float above[3] = {0.25f, 0.25f, 2.0f};
    // An ASSERT, because the lines below read t, u and v, which are of use only after a hit.
    ASSERT_TRUE(intersectRayTriangle(down, above, kC0, kC1, kC2, t, u, v));
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_DOUBLE_EQ(u, 0.25);
    EXPECT_DOUBLE_EQ(v, 0.25);
    EXPECT_TRUE(intersectRayTriangleCull(down, above, kC0, kC1, kC2, t, u, v));

    // The same face behind the origin: reported with t < 0 by the array
    // forms, refused by the vector form.
    const double up[3] = {0, 0, 1};
    // The plane is one unit behind the origin, so t = -1. Callers of this form have to check the
    // sign themselves.
    ASSERT_TRUE(intersectRayTriangle(down, PointFlt(0.25f, 0.25f, -1.0f), kC0, kC1, kC2, t, u, v));
    EXPECT_DOUBLE_EQ(t, -1.0);
    EXPECT_FALSE(intersectRayTriangle(Vector(0, 0, -1), PointFlt(0.25f, 0.25f, -1.0f), PointFlt(0, 0, 0),
                                      PointFlt(1, 0, 0), PointFlt(0, 1, 0)));
    EXPECT_TRUE(intersectRayTriangle(Vector(0, 0, -1), PointFlt(0.25f, 0.25f, 1.0f), PointFlt(0, 0, 0),
                                     PointFlt(1, 0, 0), PointFlt(0, 1, 0)));

    // A back face at t = 0.5e-6: refused at the default cull distance,
    // accepted at 0; the cull form never takes back faces.
    const float below[3] = {0.25f, 0.25f, -0.5e-6f};
    EXPECT_FALSE(intersectRayTriangle(up, below, kC0, kC1, kC2, t, u, v));
    setBackfaceCullDistance(0.0);
    ASSERT_TRUE(intersectRayTriangle(up, below, kC0, kC1, kC2, t, u, v));
    // The origin is 0.5e-6 below the plane and the direction has unit length, so t equals that
    // distance up to float rounding.
    EXPECT_NEAR(t, 0.5e-6, 1e-12);
    EXPECT_FALSE(intersectRayTriangleCull(up, below, kC0, kC1, kC2, t, u, v));

    // Parallel: no hit.
    const double along[3] = {1, 0, 0};
    // This ray lies in the triangle's own plane and runs right across it at y = 0.25. Being
    // coplanar still counts as a miss.
    const float side[3] = {-1.0f, 0.25f, 0.0f};
    EXPECT_FALSE(intersectRayTriangle(along, side, kC0, kC1, kC2, t, u, v));
    // Outside the edges.
    const float off[3] = {0.75f, 0.75f, 1.0f};
    // u + v would be 0.75 + 0.75 = 1.5, beyond the long edge where the sum is 1.
    EXPECT_FALSE(intersectRayTriangle(down, off, kC0, kC1, kC2, t, u, v));
}

TEST(TriangleNormal, RightHandedAndFallback)
{
    const krLinear::Normal n = triNormal(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0));
    // c - b = (-1, 1, 0) and a - b = (-1, 0, 0), so z is (-1)(0) - (1)(-1) = 1.
    EXPECT_EQ(n[2], 1.0);  // (c - b) x (a - b): counter-clockwise faces +z
    // The corners are collinear and their cross product is zero, which can't be normalized. The
    // result falls back to +z, so callers still get a unit vector.
    const krLinear::Normal degenerate = triNormal(Point(0, 0, 0), Point(1, 1, 1), Point(2, 2, 2));
    EXPECT_TRUE(degenerate.isValid());
    EXPECT_EQ(degenerate[2], 1.0);
}

TEST(PointInTriangle2D, InclusiveAndDefinitive)
{
    const Point2Flt a(0, 0), b(4, 0), c(0, 4);
    float s = -1, t = -1;
    EXPECT_TRUE(isPointInTriangleInclusive(Point2Flt(1, 1), a, b, c, s, t));
    // The legs are 4 long, so the point (1, 1) has weights 1/4 and 1/4.
    EXPECT_FLOAT_EQ(s, 0.25f);
    EXPECT_FLOAT_EQ(t, 0.25f);
    EXPECT_TRUE(isPointInTriangleInclusive(Point2Flt(2, 0), a, b, c, s, t));  // on an edge
    // Weights 0.5 and 0.5 sum to exactly 1, which is still inside. The next point gives 0.75 +
    // 0.75 = 1.5 and is out.
    EXPECT_TRUE(isPointInTriangleInclusive(Point2Flt(2, 2), a, b, c, s, t));
    EXPECT_FALSE(isPointInTriangleInclusive(Point2Flt(3, 3), a, b, c, s, t));
    // e.x = 0: the other branch.
    EXPECT_TRUE(isPointInTriangleInclusive(Point2Flt(1, 1), a, Point2Flt(0, 4), Point2Flt(4, 0), s, t));
    EXPECT_FLOAT_EQ(s, 0.25f);

    EXPECT_TRUE(isPointInTriangleDefinitive(Point2Flt(1, 1), a, b, c, s, t));
    const Point2Flt flat[3] = {{0, 0}, {1, 1}, {2, 2}};
    // The point lies on the collapsed triangle, yet the answer is false because there is no area.
    // s and t are set to one third, the weights of the centroid, so they remain usable for
    // interpolation.
    EXPECT_FALSE(isPointInTriangleDefinitive(Point2Flt(1, 1), flat[0], flat[1], flat[2], s, t));
    EXPECT_EQ(s, 0.33333334f);
    EXPECT_EQ(t, 0.33333334f);
    EXPECT_FALSE(isPointInTriangleInclusive(Point2Flt(1, 1), flat[0], flat[1], flat[2], s, t));
}

TEST(PointInTriangle3D, RelativeAreaTolerance)
{
    const Point a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    EXPECT_TRUE(isPointInTriangleInclusive(Point(0.5, 0.5, 0), a, b, c));
    EXPECT_TRUE(isPointInTriangleInclusive(Point(1, 1, 0), a, b, c));           // on the long edge
    // x + y exceeds the edge's value of 2 by only 1e-7, which the tolerance absorbs. The next
    // point exceeds it by 0.2 and is refused.
    EXPECT_TRUE(isPointInTriangleInclusive(Point(1 + 1e-7, 1, 0), a, b, c));    // a hair outside
    EXPECT_FALSE(isPointInTriangleInclusive(Point(1.1, 1.1, 0), a, b, c));
    EXPECT_FALSE(isPointInTriangleInclusive(Point(-0.1, 0.5, 0), a, b, c));
    // Off the plane but over the triangle: the sub-triangles still agree.
    EXPECT_TRUE(isPointInTriangleInclusive(Point(0.5, 0.5, 3), a, b, c));
}

TEST(SphereTriangle, DecidedByTheNearestPoint)
{
    struct Case {
        Point c;
        double r;
        bool hit;
    };
    // An equilateral triangle around (0, 0, 1.5), with corners 1 from that centre and one side
    // along x = -0.5.
    const Point p0(1, 0, 1.5), p1(-0.5, std::sqrt(0.75), 1.5), p2(-0.5, -std::sqrt(0.75), 1.5);
    // The radii bracket the true distance. The face is 1.5 from the origin, so 1.45 misses and 1.7
    // hits. From (2, 0, 1.5) the nearest corner is 1 away, and from (-1, 0, 1.5) the nearest side
    // is 0.5 away.
    const Case cases[] = {
        // Corners (1.80 away) and edges outside, the face 1.5 away: inside.
        {{0, 0, 0}, 1.7, true},
        {{0, 0, 0}, 1.45, false},
        {{0, 0, 1.5}, 0.1, true},              // in the face
        {{2, 0, 1.5}, 0.99, false},            // beyond the corner (1, 0)
        {{2, 0, 1.5}, 1.01, true},
        {{-1.0, 0, 1.5}, 0.49, false},         // beyond the edge x = -0.5
        {{-1.0, 0, 1.5}, 0.51, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sphereTriIntersect(Sphere(c.c, c.r), p0, p1, p2), c.hit) << c.r;
    // Degenerate triangles: a segment and a point.
    EXPECT_TRUE(sphereTriIntersect(Sphere(Point(0.5, 0.2, 0), 0.3), Point(0, 0, 0), Point(0, 0, 0), Point(1, 0, 0)));
    // The centre is 0.4 from the segment, more than the radius of 0.3; the case above was only 0.2
    // away.
    EXPECT_FALSE(sphereTriIntersect(Sphere(Point(0.5, 0.4, 0), 0.3), Point(0, 0, 0), Point(0, 0, 0), Point(1, 0, 0)));
    EXPECT_TRUE(sphereTriIntersect(Sphere(Point(0, 0, 0.1), 0.3), Point(0, 0, 0), Point(0, 0, 0), Point(0, 0, 0)));
}

TEST(TriangleTriangle, CrossingSharedCornerAndParallel)
{
    Point from, to;
    // An X: the second triangle stands through the first along y = 0.
    ASSERT_TRUE(intersect(Point(-1, -1, 0), Point(1, -1, 0), Point(0, 1, 0), Point(-2, 0, -1), Point(2, 0, -1),
                          Point(0, 0, 1), from, to));
    EXPECT_NEAR(from[1], 0.0, 1e-12);
    EXPECT_NEAR(to[1], 0.0, 1e-12);
    // At y = 0 the first triangle covers x from -0.5 to 0.5 and the second, at z = 0, from -1 to
    // 1. The result is the overlap of the two.
    EXPECT_NEAR(std::fabs(to[0] - from[0]), 1.0, 1e-12);  // x from -0.5 to 0.5
    // Together with the length this fixes the ends at -0.5 and 0.5 but leaves open which comes
    // first.
    EXPECT_NEAR(from[0] + to[0], 0.0, 1e-12);
    // Sharing only a corner.
    EXPECT_FALSE(intersect(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 0), Point(-1, 0, 1),
                           Point(0, -1, 1), from, to));
    // Parallel planes, same orientation.
    EXPECT_FALSE(intersect(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Point(1, 0, 1),
                           Point(0, 1, 1), from, to));
    // Apart.
    EXPECT_FALSE(intersect(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(5, 5, -1), Point(6, 5, 1),
                           Point(5, 6, 1), from, to));
}

TEST(PlaneTriangle, CodesEndsAndPairs)
{
    // The first three values are the plane's normal and the fourth its offset.
    const double z0[4] = {0, 0, 1, 0};  // z = 0
    Point a, b;
    double ta, tb;
    // Each pair names the two corners of the edge on which an end lies. The return code is 0 for
    // apart, 1 for a single corner, 2 for a segment and 3 for a triangle in the plane.
    int ea[2], eb[2];
    // One corner on the plane, the rest above.
    EXPECT_EQ(intersect(z0, Point(0, 0, 1), Point(1, 0, 0), Point(0, 1, 2), 1e-9, a, ta, ea, b, tb, eb), 1);
    EXPECT_EQ(a, Point(1, 0, 0));
    // An end at a corner is given as that corner twice, with a parameter of 1.
    EXPECT_EQ(ea[0], 1);
    EXPECT_EQ(ea[1], 1);
    EXPECT_EQ(ta, 1.0);
    // In the plane.
    EXPECT_EQ(intersect(z0, Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), 1e-9, a, b), 3);
    // Apart.
    EXPECT_EQ(intersect(z0, Point(0, 0, 1), Point(1, 0, 1), Point(0, 1, 1), 1e-9, a, b), 0);
    // Two corners on the plane.
    EXPECT_EQ(intersect(z0, Point(0, 0, 0), Point(1, 0, 1), Point(0, 1, 0), 1e-9, a, ta, ea, b, tb, eb), 2);
    // Corners on the plane come back exactly and in index order, 0 before 2.
    EXPECT_EQ(a, Point(0, 0, 0));
    EXPECT_EQ(b, Point(0, 1, 0));
    // Corner 1 on the plane, the others on opposite sides: the opposite edge (0, 2).
    EXPECT_EQ(intersect(z0, Point(0, 0, -1), Point(1, 0, 0), Point(0, 2, 1), 1e-9, a, ta, ea, b, tb, eb), 2);
    EXPECT_EQ(a, Point(1, 0, 0));
    // The corner on the plane comes first and the crossing of the opposite edge second.
    EXPECT_EQ(eb[0], 0);
    EXPECT_EQ(eb[1], 2);
    EXPECT_NEAR(b[1], 1.0, 1e-12);
    // The parameter is the weight of the pair's first corner. Corner 0 has z = -1 and corner 2 has
    // z = 1, so tb = 0.5 and b is the midpoint (0, 1, 0).
    EXPECT_NEAR(tb * -1.0 + (1 - tb) * 1.0, 0.0, 1e-12);
    // Corner 0 alone below: crossings (0, 2) then (1, 0).
    EXPECT_EQ(intersect(z0, Point(0, 0, -1), Point(2, 0, 1), Point(0, 2, 1), 1e-9, a, ta, ea, b, tb, eb), 2);
    EXPECT_EQ(ea[0], 0);
    EXPECT_EQ(ea[1], 2);
    // The order inside a pair matters, since the parameter belongs to its first corner. This one
    // runs from 1 to 0.
    EXPECT_EQ(eb[0], 1);
    EXPECT_EQ(eb[1], 0);
    EXPECT_NEAR(a[1], 1.0, 1e-12);
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(a[2], 0.0, 1e-12);
}

#ifdef KR_HAVE_CGAL
// CGAL also counts triangles that merely touch, which the fixed cases above show to be refused
// here. Random corners make such contacts practically impossible, so the two answers can be
// compared directly.
TEST(TriangleTriangle, AgreesWithCgalOnRandomPairs)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int hits = 0;
    for (int k = 0; k < 2000; ++k) {
        Point p[3], q[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = Point(u(rng), u(rng), u(rng));
            q[i] = Point(u(rng), u(rng), u(rng));
        }
        auto cg = [](const Point& x) { return K::Point_3(x[0], x[1], x[2]); };
        const K::Triangle_3 tp(cg(p[0]), cg(p[1]), cg(p[2])), tq(cg(q[0]), cg(q[1]), cg(q[2]));
        Point from, to;
        const bool ours = intersect(p[0], p[1], p[2], q[0], q[1], q[2], from, to);
        ASSERT_EQ(ours, CGAL::do_intersect(tp, tq)) << k;
        if (!ours)
            continue;
        ++hits;
        const auto result = CGAL::intersection(tp, tq);
        ASSERT_TRUE(result);
        // Null if the intersection is a point or an area instead of a segment.
        const K::Segment_3* s = boost::get<K::Segment_3>(&*result);
        ASSERT_NE(s, nullptr);
        const Point s0(s->source().x(), s->source().y(), s->source().z());
        const Point s1(s->target().x(), s->target().y(), s->target().z());
        // The ends may come in either order. The tolerance is needed because this CGAL kernel
        // decides exactly but computes new points with rounding.
        const bool same = krLinear::distance(from, s0) < 1e-9 && krLinear::distance(to, s1) < 1e-9;
        const bool swapped = krLinear::distance(from, s1) < 1e-9 && krLinear::distance(to, s0) < 1e-9;
        EXPECT_TRUE(same || swapped) << k;
    }
    // Makes sure that enough pairs crossed for the segment comparison to mean something.
    EXPECT_GT(hits, 100);
}

TEST(RayTriangle, AgreesWithCgalOnRandomRays)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    CullDistanceGuard guard;
    // Random triangles show their backs about as often as their fronts, and CGAL doesn't tell them
    // apart, so back faces have to count at any distance.
    setBackfaceCullDistance(0.0);
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int hits = 0;
    for (int k = 0; k < 2000; ++k) {
        float c[3][3], o[3];
        double d[3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                c[i][j] = u(rng);
            o[i] = 3.0f * u(rng);
        }
        // Aimed near the centroid, so that about half of the rays hit.
        for (int i = 0; i < 3; ++i)
            d[i] = (c[0][i] + c[1][i] + c[2][i]) / 3.0 + 0.5 * u(rng) - o[i];
        double t, uu, vv;
        // The array form also reports hits behind the origin, while a CGAL ray begins at its
        // source; t >= 0 brings the two into line. The direction isn't normalized, so only the
        // sign of t is used.
        const bool ours = intersectRayTriangle(d, o, c[0], c[1], c[2], t, uu, vv) && t >= 0.0;
        // Widening float to double is exact, so both sides work on the same coordinates.
        const K::Ray_3 ray(K::Point_3(o[0], o[1], o[2]), K::Vector_3(d[0], d[1], d[2]));
        const K::Triangle_3 tri(K::Point_3(c[0][0], c[0][1], c[0][2]), K::Point_3(c[1][0], c[1][1], c[1][2]),
                                K::Point_3(c[2][0], c[2][1], c[2][2]));
        EXPECT_EQ(ours, CGAL::do_intersect(ray, tri)) << k;
        hits += ours;
    }
    EXPECT_GT(hits, 50);
}
#endif
