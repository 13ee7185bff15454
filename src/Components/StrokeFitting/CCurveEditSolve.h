// The edit solve of a constrained curve: before a curve is re-solved with
// changed constraints, the constraints that were not changed follow the
// changed ones. A smooth displacement curve takes the requested points,
// tangents and curvatures from their current values to the requested ones
// and carries every constraint without a request along with it; a single
// dragged point moves the whole set rigidly.
#pragma once

#include "Base/Utility/Vector.h"
#include "StrokeFitting/CCurveBasis.h"
#include "StrokeFitting/CurveConstraints.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

// pending: the requests (changes and deletion keys) plus the constraints
// that must stay where they are; constraints: the current values, updated
// in place and marked where a deletion is requested; u: the current
// parameters of the through points (closing copy included when closed),
// computed when empty.
TOLVANECM_API CCurveStatus editSolveConstraints(const ConstraintSet& pending, ConstraintSet& constraints,
                                                const kr::vector<double>& u, bool closed, double pointTolerance,
                                                double vectorTolerance);

} // namespace TolvaneCM
