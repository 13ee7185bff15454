// Overlap tests of single-precision boxes with frusta, spheres, triangles,
// segments and planes, point containment, and a box's extent along a
// direction. Used to prune tree nodes and to cull against the view.
#pragma once

#include "Base/Linear/Line.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/Frustum.h"
#include "GeometryDefinitions/OrientedBox.h"
#include "meshsmith_export.h"

namespace krGeom {

// The interval of p . dir over the box.
MESHSMITH_API void project(const BoundingBox& box, const krLinear::VectorFlt& dir, float& min, float& max);
// Never false for a box that meets the frustum; may be true for some boxes
// that miss it near its edges.
MESHSMITH_API bool intersects(const BoundingBox& box, const Frustum& frustum);
MESHSMITH_API bool intersects(const BoundingBox& box, const Sphere& sphere);
// Touching counts.
MESHSMITH_API bool intersects(const BoundingBox& box, const float* a, const float* b, const float* c);
MESHSMITH_API bool intersects(const BoundingBox& box, const float* p, const float* q);
// 1 wholly on the normal's side, -1 wholly behind, 0 cut or touched.
MESHSMITH_API int intersects(const BoundingBox& box, const krLinear::Plane& plane);
// Points on a plane are inside.
MESHSMITH_API bool contains(const Frustum& frustum, const krLinear::Point& p);
// Inclusive.
MESHSMITH_API bool contains(const BoundingBox& box, const krLinear::PointFlt& p);

}  // namespace krGeom
