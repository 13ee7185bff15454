// Entries for parts of the curve model that are built elsewhere; each
// answers failure until its real function is connected.
#pragma once

#include "Base/Utility/Vector.h"

#include "Base/Utility/ReferenceCount.h"

namespace epDC {
class Behavior;
class DCSolver;
}  // namespace epDC

namespace epCommonModel {

class KCurveOperator;
class NurbsCurve;
class WorkPlane;

namespace pending {

// The solvers of constrained curves, KCurves and regions: null.
epDC::DCSolver* makeConstrainedCurveSolver();
epDC::DCSolver* makeKCurveSolver();
epDC::DCSolver* makeRegionSolver();
// The mirror behaviour about the plane: until it exists, a behaviour
// whose hooks do nothing.
kr::Reference<epDC::Behavior> makeMirrorBehavior(WorkPlane* plane);
// KCurveOperator::getNurbsCurves: false, nothing written.
bool kCurveNurbsCurves(KCurveOperator* op, kr::vector<NurbsCurve*>& out);

}  // namespace pending

}  // namespace epCommonModel
