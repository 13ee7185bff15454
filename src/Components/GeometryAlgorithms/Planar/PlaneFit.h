// Planes fitted to point sets.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/PointMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// Centroid plus a null direction of the scatter matrix. Returns how many
// directions the points determine: 2 for points spread over a plane (then the
// plane is their least-squares plane), 1 for points on a line (a plane
// containing it), 0 for coincident points (normal (0, 0, 1)).
MESHSMITH_API int fit(int count, const krLinear::Point* points, krLinear::Plane& plane);
MESHSMITH_API int fit(const PointMesh& mesh, krLinear::Plane& plane);

// At least three points, a valid fit, and every point from the fourth on
// within tol of it; the plane is written only on success.
MESHSMITH_API bool recognizePlane(const kr::vector<krLinear::Point>& points, krLinear::Plane& plane, double tol);
MESHSMITH_API bool recognizePlane(const PointMesh& mesh, krLinear::Plane& plane, double tol);

// The plane through the first and last point that best follows the inner
// points; an invalid plane at the origin for fewer than three points or a
// zero chord.
MESHSMITH_API void fitWithEndsOnPlane(int count, const krLinear::Point* points, krLinear::Plane& plane);

}  // namespace krGeom
