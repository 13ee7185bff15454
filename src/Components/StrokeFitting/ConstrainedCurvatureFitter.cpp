/*
 * Samples a curve, solves a constrained curve through a few of its points and adds points where
 * the two differ too much. The setters fill the sample parameters, pins and tolerance, and fit()
 * turns them into a map from parameter to through point that fitCC() solves. After each solve the
 * samples are projected onto the new curve, and each span with a stray sample gets one more point
 * before the next round. With a fixed number of constraints there is a single solve and no
 * refinement.
 */
#include "StrokeFitting/ConstrainedCurvatureFitter.h"

#include <algorithm>
#include <cmath>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"
#include "StrokeFitting/CurveAdapters.h"

namespace TolvaneCM {

using krLinear::Point;

ConstrainedCurvatureFitter::ConstrainedCurvatureFitter(const ICurve* curve)
{
    if (curve)
        setCurve(curve);
}

ConstrainedCurvatureFitter::~ConstrainedCurvatureFitter() = default;

// Keeps the raw pointer, which fit() and periodicFromSpan() use later, so the curve must outlive
// its use here.
void ConstrainedCurvatureFitter::setCurve(const ICurve* curve)
{
    m_curve = curve;
    m_sampler.init(curve, nullptr);
    m_periodic = curve && curve->isPeriodic();
}

// With segments alone m_curve is null: the periodic flag given here then stands, and fit() needs
// at least two sample parameters set beforehand.
void ConstrainedCurvatureFitter::setCurves(const kr::vector<ICurveSeg*>& segments, bool periodic)
{
    m_sampler.init(segments);
    m_periodic = periodic;
}

void ConstrainedCurvatureFitter::updateHints()
{
    kr::vector<double> hints;
    for (double t : m_samples)
        hints.append(t);
    m_sampler.setParametricSampleHints(hints);
}

// A periodic curve counts as closed only if the samples span its whole range. For a range of 0 to
// 1, samples from 0 to 0.5 make the fit open.
void ConstrainedCurvatureFitter::periodicFromSpan(double span)
{
    if (!m_curve || !m_curve->isPeriodic())
        return;
    double lo = 0.0, hi = 0.0;
    m_curve->paramRange(lo, hi);
    m_periodic = std::fabs(hi - lo) - 1e-6 <= span;
}

// Replaces earlier samples and mirrors each one: 0, 0.2 and 1 give 0, 0.2, 0.8 and 1. An empty set
// clears the samples, and fit() then falls back to its uniform default if it has a curve.
void ConstrainedCurvatureFitter::setInitSampleParameters(const kr::set<double>& params)
{
    m_samples.clear();
    if (params.empty()) {
        updateHints();
        return;
    }
    const double first = *params.begin(), last = *--params.end();
    for (double p : params) {
        m_samples.insert(p);
        m_samples.insert(first + last - p); // symmetric about the middle
    }
    updateHints();
    if (m_samples.size() >= 2)
        periodicFromSpan(std::fabs(last - first));
}

// Adds to the samples already there. 0 to 1 with a count of 5 gives steps of 0.25; a count of 1
// inserts just the first value, which avoids dividing by zero.
void ConstrainedCurvatureFitter::setInitUniformParameters(double first, double last, int count)
{
    for (int k = 0; k < count; ++k)
        m_samples.insert(count > 1 ? first + k * (last - first) / (count - 1) : first);
    updateHints();
    periodicFromSpan(std::fabs(last - first));
}

// Returns the smallest element within the tolerance, which need not be the nearest.
kr::set<double>::const_iterator ConstrainedCurvatureFitter::toleratedFind(const kr::set<double>& set, double x,
                                                                          double tol)
{
    for (auto it = set.begin(); it != set.end(); ++it)
        if (std::fabs(*it - x) <= tol)
            return it;
    return set.end();
}

// A relative tolerance scales with the mean side of the samples' bounding box: sides 10, 5 and 0
// with 0.03 give 0.15. The floor of 0.001 keeps tiny or empty sample sets from asking for an exact
// fit; an absolute tolerance has no floor.
double ConstrainedCurvatureFitter::getRealTolerance(const kr::map<double, Point>& samples) const
{
    if (m_absolute)
        return m_tolerance;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (auto it = samples.begin(); it != samples.end(); ++it)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], it->second[a]);
            hi[a] = std::max(hi[a], it->second[a]);
        }
    double extent = 0.0;
    if (!samples.empty())
        extent = (std::fabs(hi[0] - lo[0]) + std::fabs(hi[1] - lo[1]) + std::fabs(hi[2] - lo[2])) / 3.0;
    return std::max(m_tolerance * extent, 0.001);
}

bool ConstrainedCurvatureFitter::fitCC(const kr::map<double, Point>& through, krNUX::nuxCompactSpline& out) const
{
    kr::vector<Point> pts;
    int k = 0;
    for (auto it = through.begin(); it != through.end(); ++it, ++k)
        if (!(m_periodic && k == through.size() - 1)) // the end repeats the start
            pts.append(it->second);
    return computeConstrainedCurveSpline(pts, m_periodic, out);
}

bool ConstrainedCurvatureFitter::fit(kr::vector<Point>& points, bool& converged, krNUX::nuxCompactSpline* spline)
{
    converged = false;
    if (m_samples.size() < 2) {
        if (!m_curve)
            return false;
        double t0 = 0.0, t1 = 0.0;
        m_curve->paramRange(t0, t1);
        setInitUniformParameters(t0, t1, 101);
    }
    kr::map<double, Point> samples;
    for (double t : m_samples)
        samples[t] = m_sampler.evalPosition(t);

    krNUX::nuxCompactSpline solved;
    // The fixed count skips pins and tolerance, and counts as converged once the solve succeeds.
    if (useGivenNumCstrs()) {
        kr::vector<Point> pts;
        m_sampler.getSamplePoints(m_positionConstraints, pts);
        if (!computeConstrainedCurveSpline(pts, m_periodic, solved))
            return false;
        if (m_periodic && !pts.empty())
            pts.append(pts[0]);
        points = pts;
        if (spline)
            *spline = solved;
        converged = true;
        return true;
    }

    const double first = *m_samples.begin(), last = *--m_samples.end();
    kr::map<double, Point> through;
    for (double t : m_pins)
        through[t] = m_sampler.evalPosition(t);
    // A pin within 0.001 of an end stands in for it, so that two nearly coincident through points
    // don't meet in the solve.
    if (toleratedFind(m_pins, first, 0.001) == m_pins.end())
        through[first] = samples[first];
    if (toleratedFind(m_pins, last, 0.001) == m_pins.end())
        through[last] = samples[last];
    auto addMiddle = [&](double a, double b) {
        double t = 0.0;
        Point p;
        m_sampler.getMiddlePoint(a, b, t, p);
        through[t] = p;
    };
    // fitCC() drops the last point of a closed curve, so two points would leave just one to solve
    // with.
    if (m_periodic && through.size() <= 2)
        addMiddle(first, last);
    if (!fitCC(through, solved))
        return false;

    const double tol = getRealTolerance(samples);
    // Up to five refinements follow the first solve. If samples still stray after the fifth, the
    // last curve is returned with converged left false.
    for (int round = 0;; ++round) {
        NUXSplineCurve fitted(solved);
        kr::set<double> marked;
        for (auto it = samples.begin(); it != samples.end(); ++it) {
            const Point q = fitted.evalPosition(fitted.project(it->second));
            const double d2 = (q - it->second).length2();
            if (d2 <= tol * tol)
                continue;
            // Finds the through point that starts the sample's span. With points at 0, 0.5 and 1,
            // a stray sample at 0.3 marks 0, and a point between 0 and 0.5 is added. The set keeps
            // one mark per span however many samples stray in it.
            auto above = through.upper_bound(it->first);
            if (above == through.begin())
                marked.insert(through.begin()->first);
            else
                marked.insert((--above)->first);
        }
        if (marked.empty()) {
            converged = true;
            break;
        }
        if (round == 5)
            break;
        for (double a : marked) {
            auto next = through.upper_bound(a);
            addMiddle(a, next == through.end() ? last : next->first);
        }
        if (!fitCC(through, solved))
            return false;
    }
    points.clear();
    for (auto it = through.begin(); it != through.end(); ++it)
        points.append(it->second);
    if (spline)
        *spline = solved;
    return true;
}

} // namespace TolvaneCM
