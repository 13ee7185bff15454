// Moves, adds and reorders constrained points so that curves are exact
// mirror images about a work plane before mirror operators tie them.
#pragma once

#include "curvewright_export.h"

namespace epCommonModel {

class ConstrainedCurveOperator;
class WorkPlane;

// Makes q the mirror copy of p (reversing q first when it runs the other
// way), or p symmetric in itself when q is p.
CURVEWRIGHT_API bool forceMirrorCurves(const WorkPlane* plane, const ConstrainedCurveOperator* p,
                                       ConstrainedCurveOperator* q, bool& reversed);
// Makes a closed curve symmetric in itself: a point on each crossing of the
// plane, one half rebuilt as the image of the other.
CURVEWRIGHT_API bool forceMirrorPeriodic(const WorkPlane* plane, ConstrainedCurveOperator* a);

}  // namespace epCommonModel
