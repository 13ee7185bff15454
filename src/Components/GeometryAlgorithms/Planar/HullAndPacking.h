// Convex hulls of 2D points, the minimum-area oriented rectangle around
// polylines, and packing of rectangles into the unit square.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/Polyline.h"
#include "meshsmith_export.h"

namespace krGeom {

// Four corners in grid layout: going round the rectangle the order is p0,
// p1, p3, p2 (p0 and p3 diagonal).
struct MESHSMITH_API Rect2 {
    krLinear::Point2 p0, p1, p2, p3;
};

// Counter-clockwise from the point of smallest y (largest x among equals),
// without collinear or repeated points. Fewer than three points come back as
// they are. True when the hull has more than one point.
MESHSMITH_API bool convexHull2d(const kr::vector<krLinear::Point2>& points, kr::vector<int>& hull);
// On failure the output is left as it was.
MESHSMITH_API bool convexHull2d(const kr::vector<krLinear::Point2>& points, kr::vector<krLinear::Point2>& hull);
// Of every vertex (x and y) of every polyline; z of the output is 0.
MESHSMITH_API bool convexHull2d(const kr::vector<const Polyline*>& polylines, kr::vector<krLinear::Point>& hull);
MESHSMITH_API bool convexHull2d(const kr::vector<const Polyline2d*>& polylines, kr::vector<krLinear::Point>& hull);

// The smallest-area rectangle around the polylines' vertices, grown by
// margin on every side; ratio is the largest over the smallest area met
// while turning round the hull (0, rect untouched, without vertices).
MESHSMITH_API void minAreaBound(const kr::vector<const Polyline*>& polylines, double margin, Rect2& rect,
                                float& ratio);
MESHSMITH_API void minAreaBound(const kr::vector<const Polyline2d*>& polylines, double margin, Rect2& rect,
                                float& ratio);

// Places the rectangles, in order, into the unit square; false when one
// does not fit (those placed before keep their new places).
MESHSMITH_API bool pack(kr::vector<krLinear::Range2d>& rects);
// Shrinks until everything fits, then scales the result up to fill the
// square. Needs at least one rectangle and steps >= 1.
MESHSMITH_API void pack(kr::vector<krLinear::Range2d>& rects, int steps);

}  // namespace krGeom
