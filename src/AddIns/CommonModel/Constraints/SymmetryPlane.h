// Where a constrained curve lies relative to a symmetry plane, where curves
// cross it, and restoring the mirror operators of a curve and its partner
// after an edit replaced some.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
}

namespace epCommonModel {

class ConstrainedCurveOperator;
class NurbsCurve;
class WorkPlane;

CURVEWRIGHT_API void getParamPlaneFromWorkPlane(const WorkPlane* plane, krLinear::ParamPlane& out);

// Signed distance of x from the plane, along its normal.
inline double signedDistance(const krLinear::ParamPlane& plane, const krLinear::Point& x)
{
    return krLinear::dot(x - plane.origin, krLinear::Vector(plane.normal[0], plane.normal[1], plane.normal[2]));
}
// The mirror image of x about the plane.
CURVEWRIGHT_API krLinear::Point mirrorAbout(const krLinear::ParamPlane& plane, const krLinear::Point& x);

// The first point closer to the plane than the tolerance; -1 for none.
CURVEWRIGHT_API int getOnPlanePointIndex(const ConstrainedCurveOperator* op, const krLinear::ParamPlane& plane,
                                         double tolerance);
CURVEWRIGHT_API int getOnPlanePointIndex(const ConstrainedCurveOperator* op, const WorkPlane* plane, double tolerance);
// The first point past the first place where the points reach or cross the
// plane; the pair (last, first) is not looked at.
CURVEWRIGHT_API int getPointIdxClose2Workplane(const ConstrainedCurveOperator* op, const krLinear::ParamPlane& plane,
                                               double tolerance);
CURVEWRIGHT_API int getPointIdxClose2Workplane(const ConstrainedCurveOperator* op, const WorkPlane* plane,
                                               double tolerance);
// Adds the points on either side (points within 1e-6 count for neither).
CURVEWRIGHT_API bool figureOutPointCount(const krLinear::ParamPlane& plane, const ConstrainedCurveOperator* op,
                                         int& positive, int& negative);
CURVEWRIGHT_API bool figureOutPointCount(const WorkPlane* plane, const ConstrainedCurveOperator* op, int& positive,
                                         int& negative);
// Where the curve's tessellation crosses or touches the plane.
CURVEWRIGHT_API int getIntersectPoints(const NurbsCurve* curve, const WorkPlane* plane,
                                       kr::vector<krLinear::Point>& out);
CURVEWRIGHT_API bool tValueAtSymPlane(const NurbsCurve* curve, const WorkPlane* plane, double& t);

// Gives the curve, its result curve and its points the mirror operators
// that tie them to the partner about the plane, then evaluates the group.
CURVEWRIGHT_API bool fixUpMirror(WorkPlane* plane, ConstrainedCurveOperator* op);
// The same for every symmetry plane the curve (or the entity's curve) is
// mirrored about.
CURVEWRIGHT_API bool fixUpMirror(epKernel::Entity* entity);

}  // namespace epCommonModel
