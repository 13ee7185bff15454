// Planar polygon predicates: a point on a segment, a point against a
// polygon, a segment against a polygon, and the overlap of two polygons.
//
// A polygon is a closed ring whose last stored vertex repeats the first.
// Every test is plain double arithmetic with the tolerance it is given,
// except where a fixed one is named.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/Polyline.h"
#include "meshsmith_export.h"

namespace krGeom {

enum pointPolygonRelation : int32_t {
    kPointInsidePolygon = 0,
    kPointOnPolygon = 1,
    kPointOutsidePolygon = 2,
};

enum ELineSegmentPolygonIntersection : int32_t {
    kSegmentPolygonUndetermined = 0,
    kSegmentPolygonOutside = 1,
    kSegmentPolygonInside = 2,
    kSegmentPolygonCrossing = 3,
    kSegmentPolygonTouching = 4,
    kSegmentPolygonAlongEdge = 5,
};

enum EPolygonsIntersection : int32_t {
    kPolygonsInvalid = 0,
    kPolygonsDisjoint = 1,
    kPolygonsSecondInsideFirst = 2,
    kPolygonsFirstInsideSecond = 3,
    kPolygonsCoincident = 4,
    kPolygonsOverlapping = 5,
};

MESHSMITH_API bool isPointOnEdge(const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& p,
                                 double tol);

// The ring's last point repeats its first; it holds at least one point.
MESHSMITH_API void isPointInPolygon(const krLinear::Point2& p, const kr::vector<krLinear::Point2>& ring,
                                    pointPolygonRelation& out, double tol);

MESHSMITH_API void intersectPointWithPolygon(const krLinear::Point2& p, const Polyline2d& polygon,
                                             pointPolygonRelation& out, double tol);

// Single precision, no tolerance; corners holds count + 1 corners, the last
// repeating the first. Points on horizontal edges count as inside.
MESHSMITH_API bool pointPolygonIntersect2D(const float p[2], const float corners[][2], int count);

// points and params receive the distinct contacts and their polygon
// parameters (edge index plus the fraction along the edge).
MESHSMITH_API void intersectLineSegmentWithPolygon(const krLinear::Point2& p0, const krLinear::Point2& p1,
                                                   const Polyline2d& polygon, ELineSegmentPolygonIntersection& kind,
                                                   kr::vector<krLinear::Point2>& points, kr::vector<double>& params,
                                                   double tol);

// The relation of a and b and, where they overlap, the overlap outline
// (closed). Both polygons are taken with the same turning sense.
MESHSMITH_API void intersectPolygons(const Polyline2d& a, const Polyline2d& b, EPolygonsIntersection& kind,
                                     Polyline2d& overlap, double tol);

}  // namespace krGeom
