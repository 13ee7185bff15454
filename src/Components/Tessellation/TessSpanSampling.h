// Small helpers of the fixed-count samplers: parameters spread over
// intervals with a smallest step, the least sample count of a curve, and
// the line strip that a curve tessellation appends to its mesh.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krGeom {
class CompactMesh;
}

namespace krTess {

// The smallest parameter step of the fixed samplers.
constexpr double kTessMinParameterStep = 3e-6;

// cos(1 degree), computed once: the tangent-continuity threshold.
FACETOR_API double tessCosOneDegree();
// The step of count - 1 equal steps over [start, end]; a step below the
// smallest one is widened and the count lowered to match. False (nothing
// written) for an interval shorter than the smallest step.
FACETOR_API bool tessIntervalStep(double start, double end, double& step, int& count);
// Raises count to 4 for a single interval of a closed curve or of degree
// above 1, otherwise to at least 2.
FACETOR_API void tessMinimumSampleCount(int degree, int form, const kr::vector<double>& boundaries, int& count);
// Each interval's start and count - 2 interior values, then the last
// boundary.
FACETOR_API void tessIntervalParameters(const kr::vector<double>& boundaries, int count, kr::vector<double>& out);
// Appends the points as one line strip; u of each vertex is its parameter.
FACETOR_API bool tessAppendLineStrip(krGeom::CompactMesh& mesh, const kr::vector<krLinear::Point>& points,
                                     const kr::vector<double>& params);

}  // namespace krTess
