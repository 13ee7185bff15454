// Unbounded sectors swept counter-clockwise about an apex from a first
// direction to a second: a point against a sector, and the part of a
// polygon that lies in one.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "GeometryDefinitions/Polyline.h"
#include "meshsmith_export.h"

namespace krGeom {

enum EPointSectorIntersection : int32_t {
    kPointSectorDegenerate = 0,
    kPointSectorOutside = 1,
    kPointSectorInside = 2,
    kPointSectorOnBoundary = 3,
};

enum ESectorPolygonIntersection : int32_t {
    kSectorPolygonDegenerateSector = 1,
    kSectorPolygonInvalidPolygon = 2,
    kSectorPolygonNone = 3,
    kSectorPolygonRegion = 4,
    kSectorPolygonTouching = 5,
};

MESHSMITH_API void isPointInsideSector(const krLinear::Point2& p, const krLinear::Point2& apex,
                                       const krLinear::Vector2& d1, const krLinear::Vector2& d2,
                                       EPointSectorIntersection& out, double tol);

// region receives the collected outline (closed) when it has three or more
// points; otherwise it is left as it was. tol plays no part.
MESHSMITH_API void isSectorPolygonIntersect(const krLinear::Point2& apex, const krLinear::Vector2& d1,
                                            const krLinear::Vector2& d2, const Polyline2d& polygon,
                                            ESectorPolygonIntersection& out, Polyline2d& region, double tol);

}  // namespace krGeom
