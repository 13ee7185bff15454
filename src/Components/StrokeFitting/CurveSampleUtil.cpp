/*
 * Spreads sample points along a curve, or a chain of curve segments, so that they lie closer
 * together where it bends more. Each init, and each change of hints, measures the curvature at a
 * list of parameters, turns it into a weight and integrates the weight into a running distance,
 * kept as a map from parameter to distance and as its inverse. Sampling then takes equal steps in
 * that distance and looks the parameters up in the inverse.
 */
#include "StrokeFitting/CurveSampleUtil.h"

#include <algorithm>
#include <cmath>

using krLinear::Point;
using krLinear::Vector;

namespace TolvaneCM {

namespace {

constexpr double kSampleMaxCurvature = 10000.0;
constexpr int kSampleGrid = 201;

// The fourth root tames sharp bends, and the 1 keeps straight parts sampled: curvature 0 weighs 1,
// 16 weighs 3 and the cap of 10000 weighs 11. As the weight is never below 1, the integral keeps
// rising and can be inverted.
double sampleTransform(double k) { return std::sqrt(std::sqrt(k)) + 1.0; }

// Linear interpolation in an ordered map, clamped to its first and last entries.
double sampleLookup(const kr::map<double, double>& m, double key)
{
    // An empty map returns the key itself.
    if (m.empty())
        return key;
    auto hi = m.lower_bound(key);
    if (hi == m.begin())
        return hi->second;
    if (hi == m.end()) {
        --hi;
        return hi->second;
    }
    if (hi->first == key)
        return hi->second;
    auto lo = hi;
    --lo;
    const double f = (key - lo->first) / (hi->first - lo->first);
    return lo->second + f * (hi->second - lo->second);
}

} // namespace

bool ICurveSeg::contain(double s) const { return s >= std::min(m_min, m_max) && s <= std::max(m_min, m_max); }

// The segment parameter s maps linearly to the curve's, but d1 and d2 are passed on without
// scaling by m_u. Curvature does not depend on that scale.
void ICurveSeg::eval(double s, Point& p, Vector& d1, Vector& d2) const { m_curve->eval(m_u * s + m_v, p, d1, d2); }

Point ICurveSeg::evalPosition(double s) const
{
    Point p;
    Vector d1, d2;
    eval(s, p, d1, d2);
    return p;
}

void CurveSampleUtil::init(const ICurve* curve, const krLinear::Range1d* range)
{
    m_curve = curve;
    m_segments.clear();
    double a = 0.0, b = 0.0;
    if (range) {
        a = range->min();
        b = range->max();
    } else if (curve) {
        curve->paramRange(a, b);
    }
    m_lo = std::min(a, b);
    m_hi = std::max(a, b);
    rebuild();
}

// The segments are held by pointer and must stay alive while this samples them. The range runs
// from the first one's min to the last one's max, so they are expected in order.
void CurveSampleUtil::init(const kr::vector<ICurveSeg*>& segments)
{
    m_curve = nullptr;
    m_segments = segments;
    if (!segments.empty()) {
        const double a = segments[0]->min(), b = segments.back()->max();
        m_lo = std::min(a, b);
        m_hi = std::max(a, b);
    }
    rebuild();
}

void CurveSampleUtil::setParametricSampleHints(const kr::vector<double>& hints)
{
    // With two or more hints their extremes become the range and they replace the uniform grid.
    // They need not be sorted, since the curvature map orders them and merges duplicates.
    m_hints = hints;
    if (hints.size() >= 2) {
        m_lo = *std::min_element(hints.begin(), hints.end());
        m_hi = *std::max_element(hints.begin(), hints.end());
    }
    rebuild();
}

void CurveSampleUtil::rebuild()
{
    m_inverse.clear();
    if (!m_curve && m_segments.empty())
        return;
    computeSampleDistribution(&sampleTransform, m_curvature, m_distribution);
    for (const auto& e : m_distribution)
        m_inverse[e.second] = e.first;
}

void CurveSampleUtil::getParametricSamples(kr::vector<double>& out) const
{
    out.clear();
    if (m_hints.size() >= 2) {
        out = m_hints;
        return;
    }
    out.reserve(kSampleGrid);
    for (int i = 0; i < kSampleGrid; ++i)
        out.append(m_lo + i * (m_hi - m_lo) / (kSampleGrid - 1));
}

double CurveSampleUtil::computeCurvature(double t) const
{
    Point p;
    Vector d1, d2;
    eval(t, p, d1, d2);
    const double l2 = d1.length2();
    // A vanishing first derivative gives no direction to divide by, so the point counts as the
    // sharpest bend.
    if (!(l2 > 0.0))
        return kSampleMaxCurvature;
    // |d1 x d2| / |d1|^3. On a circle of radius 2 run at unit angular speed both derivatives have
    // length 2, giving 4 / 8 = 0.5.
    const double k = cross(d1, d2).length() / (std::sqrt(l2) * l2);
    return std::min(k, kSampleMaxCurvature);
}

bool CurveSampleUtil::computeSampleDistribution(double (*transform)(double), kr::map<double, double>& curvature,
                                                kr::map<double, double>& distribution)
{
    kr::vector<double> ts;
    getParametricSamples(ts);
    curvature.clear();
    for (double t : ts)
        curvature[t] = std::fabs(computeCurvature(t));
    // From here the map holds weights, no longer curvatures; m_curvature keeps them in that form.
    for (auto& e : curvature)
        e.second = transform(e.second);
    integrateCurvature(curvature, distribution);
    return false;
}

void CurveSampleUtil::integrateCurvature(const kr::map<double, double>& in, kr::map<double, double>& out) const
{
    kr::map<double, double> dense;
    bool first = true;
    double t0 = 0.0, f0 = 0.0;
    for (const auto& e : in) {
        if (!first) {
            // The weight is linear between samples, so its integral is quadratic; the quarter
            // points let linear lookup follow it. For weights 1 to 3 over 0 ... 1 the integral at
            // 0.5 is 0.75, where the ends alone (0 and 2) would suggest 1.
            for (double a : {0.0, 0.25, 0.5, 0.75, 1.0})
                dense[t0 + a * (e.first - t0)] = f0 + a * (e.second - f0);
        } else if (in.size() == 1) {
            // A single sample spans no interval; it is kept so that the result has one entry, with
            // integral 0.
            dense[e.first] = e.second;
        }
        first = false;
        t0 = e.first;
        f0 = e.second;
    }
    out.clear();
    double integral = 0.0, pt = 0.0, pf = 0.0;
    first = true;
    for (const auto& e : dense) {
        if (!first)
            integral += (e.first - pt) * (pf + e.second) / 2.0;
        out[e.first] = integral;
        first = false;
        pt = e.first;
        pf = e.second;
    }
}

double CurveSampleUtil::getDistCuvature(double t) const { return sampleLookup(m_distribution, t); }
double CurveSampleUtil::getParameter(double d) const { return sampleLookup(m_inverse, d); }

bool CurveSampleUtil::isPeriodic() const
{
    if (!m_curve || !m_curve->isPeriodic())
        return false;
    double a = 0.0, b = 0.0;
    m_curve->paramRange(a, b);
    // A periodic curve counts as closed only when the range covers its whole period, since a part
    // of it has two separate ends.
    return m_hi - m_lo >= std::fabs(b - a) - 1e-6;
}

void CurveSampleUtil::eval(double t, Point& p, Vector& d1, Vector& d2) const
{
    if (m_curve) {
        m_curve->eval(t, p, d1, d2);
        return;
    }
    if (m_segments.empty()) {
        p = Point(0, 0, 0);
        d1 = d2 = Vector(0, 0, 0);
        return;
    }
    // At a joint shared by two segments the earlier one wins.
    for (const ICurveSeg* s : m_segments)
        if (s->contain(t)) {
            s->eval(t, p, d1, d2);
            return;
        }
    // In a gap or beyond the chain the nearest segment end is used. With segments 0 ... 1 and 2
    // ... 3, t = 1.4 is 0.4 from the first and 0.6 from the second, so the first is evaluated at
    // 1.
    const ICurveSeg* best = m_segments[0];
    double bestD = -1.0, at = 0.0;
    for (const ICurveSeg* s : m_segments) {
        const double dMin = std::fabs(t - s->min()), dMax = std::fabs(t - s->max());
        const double d = std::min(dMin, dMax);
        if (bestD < 0.0 || d < bestD) {
            bestD = d;
            best = s;
            at = dMax <= dMin ? s->max() : s->min();
        }
    }
    best->eval(at, p, d1, d2);
}

Point CurveSampleUtil::evalPosition(double t) const
{
    Point p;
    Vector d1, d2;
    eval(t, p, d1, d2);
    return p;
}

void CurveSampleUtil::getSamplePoints(int n, kr::vector<Point>& out) const
{
    out.clear();
    if (n < 1 || m_distribution.empty())
        return;
    const double d0 = m_distribution.begin()->second;
    auto last = m_distribution.end();
    --last;
    const double d1 = last->second;
    // A closed curve has n gaps for n points, so the start is not repeated at the end; an open one
    // has n - 1 and includes both ends. A single point on an open curve gets step 0 and lies at
    // the start.
    const int div = isPeriodic() ? n : n - 1;
    const double step = div > 0 ? (d1 - d0) / div : 0.0;
    out.reserve(n);
    double d = d0;
    for (int i = 0; i < n; ++i, d += step)
        out.append(evalPosition(getParameter(d)));
}

void CurveSampleUtil::getMiddlePoint(double t0, double t1, double& t, Point& p) const
{
    const double d0 = getDistCuvature(t0), d1 = getDistCuvature(t1);
    // Halves the distance, not the parameter: for weights 1 to 3 over 0 ... 1 the middle distance
    // 1 lies at about t = 0.61. When the distances nearly coincide or run backwards, the plain
    // mean of t0 and t1 is taken.
    t = d1 <= d0 + 0.0001 ? (t0 + t1) / 2.0 : getParameter((d0 + d1) / 2.0);
    p = evalPosition(t);
}

} // namespace TolvaneCM
