// Root finding for projections onto compact splines: the caller supplies
// the scalar function of the curve parameter whose zero is the foot point.
#pragma once

#include "nuxkernel_export.h"

namespace krNUX {

class NUXKERNEL_API nuxCompactSplineProjectEvaluator {
public:
    nuxCompactSplineProjectEvaluator() = default;
    nuxCompactSplineProjectEvaluator(const nuxCompactSplineProjectEvaluator&) = default;
    nuxCompactSplineProjectEvaluator& operator=(const nuxCompactSplineProjectEvaluator&) = default;
    virtual ~nuxCompactSplineProjectEvaluator();
    virtual double evaluate(double t) const = 0;
};

// Widens [a, b] until f changes sign over it: status 0 bracketed, 1 not
// after 50 widenings.
NUXKERNEL_API void evalSplineProjectionDomain(const nuxCompactSplineProjectEvaluator& f, double& a, double& b,
                                              int& status);
// Brent's method on a bracket: status 0 found, 1 no sign change (b is
// returned), 2 not converged in 100 iterations (the last iterate).
NUXKERNEL_API double evalSplineProjectionBrents(const nuxCompactSplineProjectEvaluator& f, double a, double b,
                                                double tol, int& status);

} // namespace krNUX
