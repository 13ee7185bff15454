/*
 * Answers small geometric questions with plane tests and direct constructions, and hands only the
 * nearest mesh place to the closest-point search. Both segment overloads go through
 * frustumSegmentHit, which settles what it can from the six planes and casts the segment at the
 * corner-triple triangles only when both ends lie outside. The plane tests treat above as outside,
 * so they rely on frustum normals that point outward. Nothing is kept between calls.
 */
#include "GeometryAlgorithms/Spatial/FrustumCircleQueries.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"

namespace krGeom {

namespace {

// The faces of a frustum as corner triples.
const int kFrustumFaceCorners[12][3] = {{0, 1, 2}, {0, 2, 3}, {0, 4, 5}, {0, 5, 1}, {3, 7, 4}, {3, 4, 0},
                                        {2, 1, 5}, {2, 5, 6}, {3, 7, 6}, {3, 6, 2}, {6, 7, 4}, {6, 4, 5}};

bool frustumSegmentHit(const krLinear::PointFlt& p0, const krLinear::PointFlt& p1, const Frustum& f,
                       krLinear::PointFlt& hit)
{
    const krLinear::Plane* planes = f.getPlanes();
    const krLinear::Point a(p0[0], p0[1], p0[2]), b(p1[0], p1[1], p1[2]);
    bool aOutside = false, bOutside = false;
    for (int k = 0; k < 6; ++k) {
        const bool aa = krLinear::isAbove(a, planes[k], krLinear::epsilonTol);
        const bool bb = krLinear::isAbove(b, planes[k], krLinear::epsilonTol);
        // One plane with both ends above it separates the segment from the frustum. Ends above
        // different planes prove nothing, as the segment may cross the interior or slip past an
        // edge, so such segments go on to the face triangles.
        if (aa && bb)
            return false;
        aOutside = aOutside || aa;
        bOutside = bOutside || bb;
    }
    if (!aOutside) {
        hit = p0;
        return true;
    }
    if (!bOutside)
        return true;
    const krLinear::Vector d = b - a;
    const double length = d.length();
    // Both ends are outside here, so a segment without length has no crossing to find, and leaving
    // now avoids a division by zero below.
    if (!(length > 0.0))
        return false;
    // With a unit direction t is a distance from p0, so the test t <= length keeps the hit on the
    // segment: for ends 10 apart, a face met at t = 12 lies beyond p1 and is ignored.
    const double dir[3] = {d[0] / length, d[1] / length, d[2] / length};
    const float origin[3] = {p0[0], p0[1], p0[2]};
    const double* corners = f.getPoints();
    for (const auto& face : kFrustumFaceCorners) {
        float c[3][3];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                c[i][k] = float(corners[3 * face[i] + k]);
        double t = 0.0, u = 0.0, v = 0.0;
        if (intersectRayTriangle(dir, origin, c[0], c[1], c[2], t, u, v) && t >= 0.0 && t <= length) {
            hit.set(a[0] + t * dir[0], a[1] + t * dir[1], a[2] + t * dir[2]);
            return true;
        }
    }
    return false;
}

}  // namespace

bool lineFrustumIntersect(const krLinear::PointFlt& p0, const krLinear::PointFlt& p1, const Frustum& f,
                          krLinear::PointFlt& hit)
{
    return frustumSegmentHit(p0, p1, f, hit);
}

bool lineFrustumIntersect(const krLinear::PointFlt& p0, const krLinear::PointFlt& p1, const Frustum& f)
{
    krLinear::PointFlt hit;
    return frustumSegmentHit(p0, p1, f, hit);
}

bool pointFrustumIntersect(const krLinear::Point& p, const Frustum& f)
{
    const krLinear::Plane* planes = f.getPlanes();
    for (int k = 0; k < 6; ++k)
        if (krLinear::isAbove(p, planes[k], krLinear::epsilonTol))
            return false;
    return true;
}

int circlePlaneIntersect(const krLinear::Plane& circle, double radius, const krLinear::Plane& plane,
                         krLinear::Point points[2])
{
    bool ok = false;
    const krLinear::Line line = krLinear::intersect(circle, plane, ok);
    if (!ok)
        return 0;
    // q is the point of the common line nearest the centre, and half the chord follows by
    // Pythagoras. With radius 5 and q at distance 3, h2 is 25 - 9 = 16 and h is 4, so the points
    // lie 8 apart and the result is 2.
    const krLinear::Point q = krLinear::project(circle.point, line);
    const double h2 = radius * radius - krLinear::distance2(circle.point, q);
    // The line misses the circle; the square root below needs this exit first.
    if (h2 < 0.0)
        return 0;
    const double h = std::sqrt(h2);
    const krLinear::Vector d(line.direction);
    points[0] = q + h * d;
    points[1] = q - h * d;
    // Tangency is judged by the gap between the two points, so a chord shorter than the tolerance
    // counts as one point.
    return krLinear::distance(points[0], points[1]) < krLinear::epsilonTol ? 1 : 2;
}

MeshCoord meshRayClosestPt(const CompactMesh& mesh, double tol, const Octree& octree, const MeshAdjTris& adjacency,
                           const krLinear::Line& ray, const krLinear::Point& near)
{
    MeshCoord result;
    bool ok = false;
    const krLinear::Plane across(near, ray.direction);
    const krLinear::Point cut = krLinear::intersect(ray, across, ok, krLinear::perpendicularTol);
    if (!ok)
        return result;
    // Passing only the tolerance as the reach would skip a large triangle
    // whose corners all lie in far leaves.
    const double reach = std::fmax(tol, meshLongestEdge(mesh));
    meshClosestPoint(mesh, octree, adjacency, cut, reach, DBL_MAX, nullptr, &result);
    return result;
}

bool invertRemap(const Remap& remap, ArrayOfSets& inverse)
{
    const int32_t n = remap.getDomainSize();
    if (n <= 0) {
        ArrayOfSets empty;
        inverse.swap(empty);
        return true;
    }
    std::vector<int32_t> pairs;
    pairs.reserve(2 * size_t(n));
    int32_t largest = -1;
    for (int32_t j = 0; j < n; ++j) {
        // Pairs are stored as new index, then old index. A remap of 0 to 2, 1 dropped, 2 to 2 and
        // 3 to 0 gives (2,0), (2,2), (0,3) and largest 2, hence three sets: {3}, an empty one and
        // {0, 2}.
        const int32_t k = remap(j);
        if (k < 0)
            continue;
        pairs.push_back(k);
        pairs.push_back(j);
        largest = k > largest ? k : largest;
    }
    if (largest < 0)
        return false;
    inverse.assignFromPairs(largest + 1, int32_t(pairs.size() / 2), pairs.data());
    return true;
}

}  // namespace krGeom
