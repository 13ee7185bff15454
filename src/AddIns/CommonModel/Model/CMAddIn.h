// The curve model's add-in callbacks: start-up registers every value type,
// stored class and solver of the curve model; shut-down detaches it from
// the sketch context.
#pragma once

#include "curvewright_export.h"

namespace epKernel {
class AddIn;
}
namespace epDC {
class DCSolver;
class SolverManager;
}  // namespace epDC

namespace epCommonModel {

// Null before start-up and after shut-down.
CURVEWRIGHT_API epKernel::AddIn* getAddIn();
CURVEWRIGHT_API void onStartup(epKernel::AddIn* addIn);
CURVEWRIGHT_API void onShutdown();

// The value types and stored classes in their registration order.
CURVEWRIGHT_API void registerCurveModelTypes(epKernel::AddIn* addIn);
// The three solvers in order, announcing the first; the manager takes
// each; a null solver is skipped. Nothing without a manager.
CURVEWRIGHT_API void registerCurveModelSolvers(epDC::SolverManager* manager, epDC::DCSolver* constrainedCurve,
                                               epDC::DCSolver* kCurve, epDC::DCSolver* region);

}  // namespace epCommonModel
