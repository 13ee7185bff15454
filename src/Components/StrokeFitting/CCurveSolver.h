// The constrained-curve solve: a set of through, tangent and curvature
// constraints becomes one 3D B-spline through the through points in index
// order. The default method minimises a fairing energy on a uniform quintic
// with the constraints as hard conditions; the others interpolate with the
// lowest sufficient degree or with a cubic and end conditions.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/CCurveBasis.h"
#include "StrokeFitting/CCurveEstimates.h"
#include "StrokeFitting/CurveConstraints.h"
#include "tolvanecm_export.h"

namespace krNUX {
class nuxCompactSpline;
}

namespace TolvaneCM {

enum CCurveFitMethod : int32_t {
    CCurveFitEnergy = 0,
    CCurveFitChordInterpolation = 1,
    CCurveFitCentripetalInterpolation = 2,
    CCurveFitCubicInterpolation = 3
};

// The constraints (owned) and the settings of one constrained curve.
class TOLVANECM_API CCurveProblem {
public:
    CCurveProblem();
    CCurveProblem(const CCurveProblem&) = delete;
    CCurveProblem& operator=(const CCurveProblem&) = delete;
    ~CCurveProblem();

    // Takes ownership; false (and deleted) when the key is taken.
    bool add(Constraint* c);
    void clear();

    kr::vector<double> interpolation;
    ConstraintSet constraints;
    ConstraintSet pending;
    kr::vector<double> energy;
    double pointTolerance = 1e-6;
    double vectorTolerance = 1e-6;
};

class TOLVANECM_API CCurveSolver {
public:
    CCurveSolver();
    CCurveSolver(const CCurveSolver&) = delete;
    CCurveSolver& operator=(const CCurveSolver&) = delete;
    ~CCurveSolver();

    // Leaves the curve in result() unless the status is an error; an
    // empty constraint set succeeds with nothing to do.
    CCurveStatus solve();
    const krNUX::nuxCompactSpline* result() const { return m_result.get(); }

    static ThroughMap gatherThroughPoints(const ConstraintSet& constraints);
    CCurveStatus computeParameters(const ThroughMap& through, CCurveFitMethod method);
    // The parameters of the points of a through map (in map order) by a fit
    // method's rule, into out.
    static CCurveStatus parameterise(const ThroughMap& through, CCurveFitMethod method, kr::vector<double>& out);

    CCurveProblem problem;
    bool closed = false;
    CCurveFitMethod fitMethod = CCurveFitEnergy;
    bool interpolationVectorLocked = false;
    krLinear::Vector gravity = krLinear::Vector(0.0, 0.0, 0.0);
    bool tangentScalarUse = true;

private:
    std::unique_ptr<krNUX::nuxCompactSpline> m_result;
};

} // namespace TolvaneCM
