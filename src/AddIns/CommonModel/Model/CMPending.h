// Entries for parts of the curve model that are built elsewhere; each
// answers failure until its real function is connected.
#pragma once

#include "Base/Utility/Vector.h"

namespace epDC {
class DCSolver;
}

namespace epCommonModel {

class KCurveOperator;
class NurbsCurve;

namespace pending {

// The solvers of constrained curves, KCurves and regions: null.
epDC::DCSolver* makeConstrainedCurveSolver();
epDC::DCSolver* makeKCurveSolver();
epDC::DCSolver* makeRegionSolver();
// KCurveOperator::getNurbsCurves: false, nothing written.
bool kCurveNurbsCurves(KCurveOperator* op, kr::vector<NurbsCurve*>& out);

}  // namespace pending

}  // namespace epCommonModel
