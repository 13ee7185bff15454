// Sample points that crowd where a curve bends: the curvature is tabulated
// over the parameter range, turned into a distribution that grows faster
// where it is high, and equal steps of that distribution are sampled. The
// curve is one ICurve or a chain of segments mapping ranges of the
// sampler's parameter onto ranges of some curve's parameter.
#pragma once

#include "Base/Linear/Range.h"
#include "StrokeFitting/SketchInterfaces.h"

namespace TolvaneCM {

class TOLVANECM_API ICurveSeg {
public:
    ICurveSeg(const ICurve* curve, double min, double max, double u, double v, bool forward)
        : m_curve(curve), m_min(min), m_max(max), m_u(u), m_v(v), m_forward(forward)
    {
    }
    ICurveSeg(const ICurveSeg&) = default;
    ICurveSeg& operator=(const ICurveSeg&) = default;

    double min() const { return m_min; }
    double max() const { return m_max; }
    double u() const { return m_u; }
    double v() const { return m_v; }
    bool forward() const { return m_forward; }
    // s between min and max inclusive, in either order.
    bool contain(double s) const;
    // The curve's own derivatives at u s + v (not multiplied by u).
    void eval(double s, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const;
    krLinear::Point evalPosition(double s) const;

private:
    const ICurve* m_curve;
    double m_min, m_max, m_u, m_v;
    bool m_forward;
};

class TOLVANECM_API CurveSampleUtil {
public:
    CurveSampleUtil() = default;
    CurveSampleUtil(const CurveSampleUtil&) = default;
    CurveSampleUtil& operator=(const CurveSampleUtil&) = default;

    // The whole parameter range when range is null.
    void init(const ICurve* curve, const krLinear::Range1d* range);
    void init(const kr::vector<ICurveSeg*>& segments);
    // Two or more hints also become the range.
    void setParametricSampleHints(const kr::vector<double>& hints);
    const kr::map<double, double>& getDistribuation() const { return m_distribution; }
    const kr::map<double, double>& getCurvatureMap() const { return m_curvature; }

    void eval(double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const;
    krLinear::Point evalPosition(double t) const;
    void getSamplePoints(int n, kr::vector<krLinear::Point>& out) const;
    void getMiddlePoint(double t0, double t1, double& t, krLinear::Point& p) const;

private:
    double computeCurvature(double t) const;
    bool computeSampleDistribution(double (*transform)(double), kr::map<double, double>& curvature,
                                   kr::map<double, double>& distribution);
    void integrateCurvature(const kr::map<double, double>& in, kr::map<double, double>& out) const;
    void getParametricSamples(kr::vector<double>& out) const;
    double getDistCuvature(double t) const;
    double getParameter(double d) const;
    bool isPeriodic() const;
    void rebuild();

    const ICurve* m_curve = nullptr;
    kr::vector<ICurveSeg*> m_segments;
    kr::map<double, double> m_curvature;
    kr::map<double, double> m_distribution;
    kr::map<double, double> m_inverse;
    kr::vector<double> m_hints;
    double m_lo = 0.0;
    double m_hi = 0.0;
};

} // namespace TolvaneCM
