// Plane tests of splines by their control points.
#pragma once

#include "Base/Linear/LinearFwd.h"
#include "curvewright_export.h"

namespace krNUX {
class nuxCompactSpline;
}

namespace epCommonModel {

// Every control point at most `tol` from the plane.
CURVEWRIGHT_API bool isOnPlane(const krNUX::nuxCompactSpline& spline, const krLinear::Plane& plane, double tol);
// The least-squares plane of the control points; true whatever the fit
// found (collinear points give a plane through their line).
CURVEWRIGHT_API bool bestFitPlane(const krNUX::nuxCompactSpline& spline, krLinear::Plane& plane);

}  // namespace epCommonModel
