// Frusta against points and segments, circles against planes, the mesh
// place nearest a picking ray and inverse remaps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/Spatial/FrustumCircleQueries.h"
#include "GeometryDefinitions/Remap.h"

using namespace krGeom;
using krLinear::Normal;
using krLinear::Plane;
using krLinear::Point;

TEST(CirclePlaneIntersect, CrossingTangentAndParallel)
{
    // A circle is passed as a plane plus a radius: the plane's point is the centre and its normal
    // the axis, so this one lies in z = 3 around (1, 2, 3).
    const Plane circle(Point(1, 2, 3), Normal(0, 0, 1));
    Point pts[2];
    // The plane x = 1 goes through the centre, so the chord is a full diameter with ends (1, 0, 3)
    // and (1, 4, 3). The count is asserted first because the loop reads both entries.
    ASSERT_EQ(circlePlaneIntersect(circle, 2.0, Plane(Point(1, 2, 3), Normal(1, 0, 0)), pts), 2);
    for (const Point& p : pts) {
        EXPECT_NEAR(krLinear::distance(p, circle.point), 2.0, 1e-12);
        EXPECT_NEAR(p[0], 1.0, 1e-12);
        EXPECT_NEAR(p[2], 3.0, 1e-12);
    }
    // The absolute value leaves the order of the two points open.
    EXPECT_NEAR(std::fabs(pts[0][1] - pts[1][1]), 4.0, 1e-12);
    // x = 3 is exactly one radius from the centre at x = 1, so the two crossings merge into (3, 2,
    // 3). At x = 3.5 the distance 2.5 exceeds the radius and nothing is left.
    ASSERT_EQ(circlePlaneIntersect(circle, 2.0, Plane(Point(3, 0, 0), Normal(1, 0, 0)), pts), 1);
    EXPECT_NEAR(krLinear::distance(pts[0], Point(3, 2, 3)), 0.0, 1e-12);
    EXPECT_EQ(circlePlaneIntersect(circle, 2.0, Plane(Point(3.5, 0, 0), Normal(1, 0, 0)), pts), 0);
    EXPECT_EQ(circlePlaneIntersect(circle, 2.0, Plane(Point(0, 0, 9), Normal(0, 0, 1)), pts), 0);
}

TEST(InvertRemap, SetsOfOldIndicesPerNewIndex)
{
    Remap remap(5, 3);
    // Old indices 0 and 3 share new index 2, old 2 goes to 0, and -1 drops old 1 and 4. The
    // inverse is therefore {2}, {}, {0, 3}: an unused new index keeps an empty set, and members
    // are expected in ascending order.
    const int32_t map[5] = {2, -1, 0, 2, -1};
    for (int i = 0; i < 5; ++i)
        remap.set(i, map[i]);
    ArrayOfSets inverse;
    ASSERT_TRUE(invertRemap(remap, inverse));
    ASSERT_EQ(inverse.getNumSets(), 3);
    EXPECT_EQ(inverse.getSetSize(0), 1);
    EXPECT_EQ(inverse.getSet(0)[0], 2);
    EXPECT_EQ(inverse.getSetSize(1), 0);
    ASSERT_EQ(inverse.getSetSize(2), 2);
    EXPECT_EQ(inverse.getSet(2)[0], 0);
    EXPECT_EQ(inverse.getSet(2)[1], 3);

    Remap dropAll(4, 0);
    dropAll.set(-1);
    EXPECT_FALSE(invertRemap(dropAll, inverse));
    // The three sets are still those of the first call: a false return must leave the output as it
    // was. This check depends on that earlier call.
    EXPECT_EQ(inverse.getNumSets(), 3);
    // An empty remap, unlike one that drops everything, succeeds and replaces the output with zero
    // sets.
    EXPECT_TRUE(invertRemap(Remap(), inverse));
    EXPECT_EQ(inverse.getNumSets(), 0);
}

TEST(FrustumQueries, PointsAndSegments)
{
    // Eye space: near face at z = -1 spanning -1..1, far at z = -10.
    const Frustum f(-1, 1, -1, 1, 1, 10, false);
    EXPECT_TRUE(pointFrustumIntersect(Point(0, 0, -5), f));
    EXPECT_FALSE(pointFrustumIntersect(Point(0, 0, 5), f));
    // With the last constructor argument false the sides are parallel, so x = 2 is outside at
    // every depth. Sides spreading from the eye would reach x = 5 at z = -5 and take this point
    // in.
    EXPECT_FALSE(pointFrustumIntersect(Point(2, 0, -5), f));

    krLinear::PointFlt hit(9.0f, 9.0f, 9.0f);
    // Both ends beyond the right side.
    EXPECT_FALSE(lineFrustumIntersect(krLinear::PointFlt(2.0f, 0.0f, -2.0f), krLinear::PointFlt(3.0f, 0.0f, -8.0f), f, hit));
    // The first end is already inside, so the hit is that end itself, unchanged, and not the place
    // where the segment leaves at x = 1.
    EXPECT_TRUE(lineFrustumIntersect(krLinear::PointFlt(0.0f, 0.0f, -5.0f), krLinear::PointFlt(5.0f, 0.0f, -5.0f), f, hit));
    EXPECT_EQ(hit[0], 0.0f);
    EXPECT_EQ(hit[2], -5.0f);
    // Both ends outside, crossing the box along x: a face crossing is hit.
    ASSERT_TRUE(lineFrustumIntersect(krLinear::PointFlt(-5.0f, 0.0f, -5.0f), krLinear::PointFlt(5.0f, 0.0f, -5.0f), f, hit));
    // Either side face, x = -1 or x = 1, is accepted as the hit.
    EXPECT_NEAR(std::fabs(hit[0]), 1.0f, 1e-6f);
    EXPECT_TRUE(lineFrustumIntersect(krLinear::PointFlt(-5.0f, 0.0f, -5.0f), krLinear::PointFlt(5.0f, 0.0f, -5.0f), f));
    // Outside different planes at each end, passing beside the corner.
    EXPECT_FALSE(lineFrustumIntersect(krLinear::PointFlt(-3.0f, 0.0f, -5.0f), krLinear::PointFlt(0.0f, 3.0f, -5.0f), f));
}

TEST(MeshRayClosestPt, NearestPlaceToWhereTheRayPassesAPoint)
{
    // One large triangle with its corners far from the picked place.
    CompactMesh mesh(3, nullptr);
    const float pos[9] = {-100, -100, 0, 100, -100, 0, 0, 100, 0};
    std::copy(pos, pos + 9, mesh.getVerticesRaw());
    const int32_t tri[3] = {0, 1, 2};
    mesh.copyTriangles(1, tri);
    SimpleMeshCache cache;
    // The ray runs parallel to the triangle, 50 above it, and never cuts it. Its nearest point to
    // (2, 4, 9) is (0, 4, 50), and the mesh place closest to that is (0, 4, 0).
    const krLinear::Line ray(Point(0, -3, 50), Normal(0, 1, 0));
    const MeshCoord c = meshRayClosestPt(mesh, 0.001, *cache.getOctree(mesh, -1), *cache.getAdjTris(mesh), ray,
                                         Point(2, 4, 9));
    // Must hold before evaluate, which looks up the corners through this triangle index.
    ASSERT_EQ(c.triangle, 0);
    const Point at = c.evaluate(mesh.getVerticesRaw(), mesh.getTrianglesRaw());
    EXPECT_NEAR(krLinear::distance(at, Point(0, 4, 0)), 0.0, 1e-9);
    // A ray through the point itself cuts there.
    EXPECT_EQ(meshRayClosestPt(mesh, 0.001, *cache.getOctree(mesh, -1), *cache.getAdjTris(mesh),
                               krLinear::Line(Point(0, 0, 5), Normal(1, 0, 0)), Point(0, 0, 5))
                  .triangle,
              0);
}
