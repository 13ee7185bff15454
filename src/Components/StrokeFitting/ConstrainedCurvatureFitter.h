// Refits an existing curve as a constrained curve: through points at the
// pins and the ends, more wherever the refit strays from the curve.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/CurveSampleUtil.h"
#include "tolvanecm_export.h"

namespace krNUX {
// A forward declaration is enough, as the spline appears only by pointer and reference here.
class nuxCompactSpline;
}

namespace TolvaneCM {

// Set the curve first, then samples, pins and tolerance, then call fit(). Setting the curve resets
// the periodic flag, which the sample setters may narrow afterwards. Copies share the same curve
// pointer.
class TOLVANECM_API ConstrainedCurvatureFitter : public kr::ReferenceCount {
public:
    explicit ConstrainedCurvatureFitter(const ICurve* curve = nullptr);
    ConstrainedCurvatureFitter(const ConstrainedCurvatureFitter&) = default;
    ConstrainedCurvatureFitter& operator=(const ConstrainedCurvatureFitter&) = default;
    ~ConstrainedCurvatureFitter() override;

    void setCurve(const ICurve* curve);
    void setCurves(const kr::vector<ICurveSeg*>& segments, bool periodic);
    // An absolute tolerance is a plain distance; otherwise it is a fraction of the samples' mean
    // extent, resolved by getRealTolerance().
    void setTolerance(double tolerance, bool absolute)
    {
        m_tolerance = tolerance;
        m_absolute = absolute;
    }
    double getTolerance() const { return m_tolerance; }
    void setNumPositionConstraints(int n) { m_positionConstraints = n; }
    int getNumPositionConstraints() const { return m_positionConstraints; }
    void clearNumPositionConstraints() { m_positionConstraints = 0; }
    // Curve parameters at which the refit must have a through point.
    void setPins(const kr::set<double>& pins) { m_pins = pins; }
    void setInitSampleParameters(const kr::set<double>& params);
    void setInitUniformParameters(double first, double last, int count);
    bool isPeriodic() const { return m_periodic; }

    // False when a constrained-curve solve fails (outputs untouched).
    bool fit(kr::vector<krLinear::Point>& points, bool& converged, krNUX::nuxCompactSpline* spline);

    static kr::set<double>::const_iterator toleratedFind(const kr::set<double>& set, double x, double tol);
    double getRealTolerance(const kr::map<double, krLinear::Point>& samples) const;
    bool fitCC(const kr::map<double, krLinear::Point>& through, krNUX::nuxCompactSpline& out) const;
    // A count of 0 or 1 selects the adaptive fit.
    bool useGivenNumCstrs() const { return m_positionConstraints > 1; }

private:
    void updateHints();
    void periodicFromSpan(double span);

    // Not owned; null when only segments were given.
    const ICurve* m_curve = nullptr;
    // Relative by default, so 3% of the mean extent.
    double m_tolerance = 0.03;
    bool m_absolute = false;
    int m_positionConstraints = 0;
    // Sorted, so the first and last elements bound the fitted range; also passed to the sampler as
    // hints.
    kr::set<double> m_samples;
    kr::set<double> m_pins;
    bool m_periodic = false;
    CurveSampleUtil m_sampler;
};

} // namespace TolvaneCM
