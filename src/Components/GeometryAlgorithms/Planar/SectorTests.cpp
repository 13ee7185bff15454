/*
 * Classifies a point against the sector swept counterclockwise from one direction to another, and
 * clips a polygon to such a sector. The clip follows the polygon's edges in order, gathering
 * corners that the point test accepts and places where the two bounding rays cross, and inserts
 * the apex where the outline must turn back through it. The number of distinct points gathered
 * decides between no contact, touching and a region.
 */
#include "GeometryAlgorithms/Planar/SectorTests.h"

#include <cmath>

#include "Base/Linear/Intersect.h"
#include "GeometryAlgorithms/Planar/PolygonTests.h"

using krLinear::Point2;
using krLinear::Vector2;

namespace krGeom {

namespace {
double cross(const Vector2& a, const Vector2& b) { return a[0] * b[1] - a[1] * b[0]; }
}  // namespace

// The signs of the cross products with both directions place p. They are compared with a fixed
// epsilon and the directions are not normalised, so longer directions narrow the boundary band;
// tol only governs the match with the apex.
void isPointInsideSector(const Point2& p, const Point2& apex, const Vector2& d1, const Vector2& d2,
                         EPointSectorIntersection& out, double tol)
{
    const double eps = krLinear::epsilonTol;
    if (d1.length() < eps || d2.length() < eps) {
        out = kPointSectorDegenerate;
        return;
    }
    if (krLinear::equivalent(p, apex, tol)) {
        out = kPointSectorOnBoundary;
        return;
    }
    const Vector2 w = p - apex;
    const double c1 = cross(d1, w), c2 = cross(w, d2), c12 = cross(d1, d2);
    const double dot1 = krLinear::dot(d1, w), dot2 = krLinear::dot(d2, w), dot12 = krLinear::dot(d1, d2);
    // Parallel directions bound either a single ray or, when opposite, a half plane whose whole
    // border line counts as boundary.
    if (std::fabs(c12) < eps) {
        if (dot12 > 0.0) {
            // A sector of no width: the ray itself.
            out = (std::fabs(c1) < eps && dot1 > 0.0) ? kPointSectorOnBoundary : kPointSectorOutside;
        } else if (std::fabs(c1) < eps || std::fabs(c2) < eps) {
            out = kPointSectorOnBoundary;
        } else {
            out = (c1 > 0.0 && c2 > 0.0) ? kPointSectorInside : kPointSectorOutside;
        }
        return;
    }
    // The dot products keep points behind the apex, on a ray's backward extension, from counting
    // as boundary.
    if ((std::fabs(c1) < eps && dot1 > 0.0) || (std::fabs(c2) < eps && dot2 > 0.0)) {
        out = kPointSectorOnBoundary;
        return;
    }
    // Below a half turn, p must be left of d1 and right of d2. Beyond it, only the gap between d2
    // and d1 is outside: for d1 = (1, 0) and d2 = (0, -1), the offset (1, -1) gives c1 = c2 = -1
    // and is outside, while (-1, -1) gives c2 = 1 and is inside.
    if (c12 > 0.0)
        out = (c1 > 0.0 && c2 > 0.0) ? kPointSectorInside : kPointSectorOutside;
    else
        out = (c1 < 0.0 && c2 < 0.0) ? kPointSectorOutside : kPointSectorInside;
}

void isSectorPolygonIntersect(const Point2& apex, const Vector2& d1, const Vector2& d2, const Polyline2d& polygon,
                              ESectorPolygonIntersection& out, Polyline2d& region, double)
{
    const double eps = krLinear::epsilonTol;
    if (d1.length() < eps || d2.length() < eps) {
        out = kSectorPolygonDegenerateSector;
        return;
    }
    const int n = polygon.getNumVertices();
    if (n < 3) {
        out = kSectorPolygonInvalidPolygon;
        return;
    }
    krLinear::Range2d box;
    box.set(static_cast<const double*>(polygon.getVertex(0).point));
    for (int i = 1; i < n; ++i)
        box.include(static_cast<const double*>(polygon.getVertex(i).point));
    if (!(box.area() > 0.0)) {
        out = kSectorPolygonInvalidPolygon;
        return;
    }

    kr::vector<Point2> collected;
    // Neighbouring edges offer their common corner twice; only the first is kept, so the points
    // stay in boundary order.
    auto collect = [&collected, eps](const Point2& p) {
        for (int k = 0; k < collected.size(); ++k)
            if (krLinear::equivalent(collected[k], p, eps))
                return;
        collected.push_back(p);
    };
    auto inOrOn = [&](const Point2& p) {
        EPointSectorIntersection r;
        isPointInsideSector(p, apex, d1, d2, r, 1e-6);
        return r;
    };

    pointPolygonRelation apexRelation;
    intersectPointWithPolygon(apex, polygon, apexRelation, 1e-6);
    const bool apexInside = apexRelation != kPointOutsidePolygon;
    bool apexAdded = false;

    for (int i = 0; i + 1 < n; ++i) {
        const Point2& a = polygon.getVertex(i).point;
        const Point2& b = polygon.getVertex(i + 1).point;
        const EPointSectorIntersection ra = inOrOn(a);
        if (ra == kPointSectorInside || ra == kPointSectorOnBoundary)
            collect(a);

        double ray1 = 0, seg1 = 0, ray2 = 0, seg2 = 0;
        bool single1 = false, single2 = false;
        const bool hit1 = krLinear::doesRayIntersectLineSegment(apex, d1, a, b, ray1, seg1, single1, eps);
        const bool hit2 = krLinear::doesRayIntersectLineSegment(apex, d2, a, b, ray2, seg2, single2, eps);
        const bool point1 = hit1 && single1, point2 = hit2 && single2;
        auto at = [&](double t) { return krLinear::combine(1.0 - t, a, t, b); };
        if (point1 && point2) {
            // When both rays cross one edge, the crossings go in along the edge, or the outline
            // would cross itself.
            if (seg2 < seg1) {
                collect(at(seg2));
                collect(at(seg1));
            } else {
                collect(at(seg1));
                collect(at(seg2));
            }
        } else if (point1) {
            collect(at(seg1));
        } else if (point2) {
            collect(at(seg2));
        }

        const EPointSectorIntersection rb = inOrOn(b);
        if (rb == kPointSectorInside || rb == kPointSectorOnBoundary)
            collect(b);
        // The apex belongs right after the edge on which the boundary leaves the sector. For the
        // square (-2, -2)-(2, 2) with its apex at the origin and directions (1, 0) and (0, 1), the
        // points are (2, 0), (2, 2), (0, 2), then (0, 0).
        if (apexInside && !apexAdded && rb != kPointSectorInside && (hit1 || hit2)) {
            collect(apex);
            apexAdded = true;
        }
    }

    const int m = collected.size();
    if (m == 0) {
        out = kSectorPolygonNone;
    } else if (m < 3) {
        out = kSectorPolygonTouching;
    } else {
        out = kSectorPolygonRegion;
        kr::vector<Point2> points(collected);
        // Repeats the first point to close the ring; four points become five, with parameters 1 to
        // 5. The region is written only in this case.
        points.push_back(collected[0]);
        kr::vector<double> params;
        for (int k = 0; k < points.size(); ++k)
            params.push_back(double(k + 1));
        Polyline2d result(points, params);
        region.swap(result);
    }
}

}  // namespace krGeom
