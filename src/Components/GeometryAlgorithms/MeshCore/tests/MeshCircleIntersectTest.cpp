// Circle crossings of meshes: small fixtures and every triangle checked
// one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshCircleIntersect.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/Spatial/FrustumCircleQueries.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/MeshCoord.h"

using namespace krGeom;
using krLinear::Normal;
using krLinear::Plane;
using krLinear::Point;

namespace {

// Owns a mesh with the tables a circle query needs. The octree is requested first, so the triangle
// table fetched afterwards belongs to that same octree, as the cache keeps one per mesh. The query
// works on references to these members, so the fixture must outlive it.
struct CircleFixture {
    explicit CircleFixture(std::unique_ptr<CompactMesh> m) : mesh(std::move(m))
    {
        octree = cache.getOctree(*mesh, -1);
        tris = cache.getOctreeTris(*mesh);
    }
    std::vector<Point> cross(const Plane& plane, double radius)
    {
        MeshCircleIntersect query(*mesh, *octree, *tris, 1e-6);
        kr::vector<Point> out;
        query(plane, radius, out);
        return std::vector<Point>(out.begin(), out.end());
    }
    std::unique_ptr<CompactMesh> mesh;
    SimpleMeshCache cache;
    kr::Reference<Octree> octree;
    kr::Reference<OctreeTris> tris;
};

// An array compares element by element, which lets points be sorted by x, then y, then z.
std::array<double, 3> circleKey(const Point& p) { return {p[0], p[1], p[2]}; }

}  // namespace

TEST(MeshCircleIntersect, CrossingsThroughOneTriangle)
{
    CircleFixture f(krGeomTest::makeMesh({0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}));
    // Twice through the interior.
    const std::vector<Point> two = f.cross(Plane(Point(0.5, 0.3, 0), Normal(1, 0, 0)), 0.2);
    // The circle lies in the plane x = 0.5 and meets z = 0 at y = 0.3 - 0.2 = 0.1 and y = 0.3 +
    // 0.2 = 0.5. Both places have x + y below 2, so they are inside the triangle.
    ASSERT_EQ(two.size(), 2u);
    for (const Point& p : two) {
        EXPECT_NEAR(p[0], 0.5, 1e-12);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
    }
    // The order of the two points is not relied on, hence the absolute difference.
    EXPECT_NEAR(std::fabs(two[0][1] - two[1][1]), 0.4, 1e-12);
    // Touching the plane inside the triangle.
    const std::vector<Point> one = f.cross(Plane(Point(0.5, 0.3, 0.25), Normal(1, 0, 0)), 0.25);
    // The centre is 0.25 above the triangle and the radius is 0.25, so the circle touches at its
    // lowest point. This must count as one crossing, not two equal ones.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(krLinear::distance(one[0], Point(0.5, 0.3, 0)), 0.0, 1e-9);
    // In a parallel plane, and beside the mesh: nothing, and what the list
    // held stays.
    EXPECT_TRUE(f.cross(Plane(Point(0.5, 0.3, 0.1), Normal(0, 0, 1)), 0.2).empty());
    MeshCircleIntersect query(*f.mesh, *f.octree, *f.tris, 1e-6);
    kr::vector<Point> kept = {Point(9, 9, 9)};
    query(Plane(Point(5, 5, 0), Normal(1, 0, 0)), 0.5, kept);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0], Point(9, 9, 9));
}

TEST(MeshCircleIntersect, ACrossingOnASharedEdgeComesFromBothTriangles)
{
    CircleFixture f(krGeomTest::makeGrid(1, 1));  // diagonal (0, 0)-(1, 1)
    const std::vector<Point> pts = f.cross(Plane(Point(0.5, 0.5, 0), Normal(1, -1, 0)), 0.3);
    // The plane x = y holds the diagonal, so the circle meets the mesh at 0.5 - 0.212 and 0.5 +
    // 0.212 in both x and y. Each place lies on the shared edge and is reported by both triangles:
    // two places, four points.
    ASSERT_EQ(pts.size(), 4u);
    std::vector<std::array<double, 3>> keys;
    for (const Point& p : pts)
        keys.push_back(circleKey(p));
    // Sorting brings the two reports of a place together, as entries 0 and 1 and entries 2 and 3.
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < 4; i += 2)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(keys[i][size_t(k)], keys[i + 1][size_t(k)], 1e-12);
}

TEST(MeshCircleIntersect, FindsWhatEveryTriangleGives)
{
    auto mesh = krGeomTest::makeGrid(10, 10, true);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> bump(-0.4f, 0.4f);
    float* v = mesh->getVerticesRaw();
    // The heights must change before the fixture is made, because its octree is built from the
    // positions. Without them the triangles of the flat grid would share one plane.
    for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
        v[3 * i + 2] += bump(rng);
    CircleFixture f(std::move(mesh));
    const float* vertices = f.mesh->getVerticesRaw();
    const int32_t* corners = f.mesh->getTrianglesRaw();
    std::uniform_real_distribution<double> c(0.0, 10.0), n(-1.0, 1.0), r(0.2, 4.0);
    MeshCircleIntersect query(*f.mesh, *f.octree, *f.tris, 1e-6);
    size_t total = 0;
    for (int i = 0; i < 40; ++i) {
        const Plane plane(Point(c(rng), c(rng), n(rng)), Normal(n(rng), n(rng), n(rng)));
        const double radius = r(rng);
        kr::vector<Point> got;
        query(plane, radius, got);
        std::vector<std::array<double, 3>> expected, actual;
        for (const Point& p : got)
            actual.push_back(circleKey(p));
        for (int32_t t = 0; t < f.mesh->getNumTriangles(); ++t) {
            Point q[3];
            for (int j = 0; j < 3; ++j)
                q[j] = f.mesh->getVertices()[corners[3 * t + j]].asPoint();
            Point x[2];
            const int k = circlePlaneIntersect(plane, radius, Plane(q[0], triNormal(q[0], q[1], q[2])), x);
            for (int j = 0; j < k; ++j) {
                // The circle was cut with the triangle's whole plane, so a point may lie outside
                // the triangle. It is kept only if its projected coordinate evaluates back to
                // within 1e-6 of it.
                MeshCoord on;
                if (on.project(t, vertices, corners, x[j]) &&
                    krLinear::equivalent(on.evaluate(vertices, corners), x[j], 1e-6))
                    expected.push_back(circleKey(x[j]));
            }
        }
        // The query may meet triangles in another order than this loop, so both lists are sorted.
        // The comparison is then exact and keeps duplicates: a crossing on a shared edge must
        // appear as often in both.
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected) << i;
        total += actual.size();
        for (const Point& p : got)
            EXPECT_NEAR(krLinear::distance(p, plane.point), radius, 1e-9);
    }
    // Guards against a run in which both lists stay empty: the 40 circles must give more than one
    // crossing each on average.
    EXPECT_GT(total, 40u);
}
