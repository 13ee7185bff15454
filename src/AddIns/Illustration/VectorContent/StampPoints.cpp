/*
 * Keeps the samples that vary a stroke's character along its length and answers for any parameter
 * between them. Points arrive one by one in order, or as a ready taper or flat profile; quantize
 * then replaces them with evenly spaced samples computed per channel. Lookups use a small match
 * tolerance before that and the whole step afterwards, so the quantized flag, the step and the
 * points have to stay together. The legacy list shares this storage but resamples pressure alone.
 */
#include "AddIns/Illustration/VectorContent/StampPoints.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/Interpolate/Interpolate2D.h"

namespace epIllustration {

// Lookup matches strictly below this distance; addStampPoint merges up to and including it.
double StampPoints::s_paramEpsilon = 0.01;

namespace {

// The default taper: 30 % at both ends, full over the middle half.
constexpr double kTaper[12][2] = {{0.0, 0.3},  {0.05, 0.6}, {0.1, 0.75}, {0.15, 0.85}, {0.2, 0.95}, {0.25, 1.0},
                                  {0.75, 1.0}, {0.8, 0.95}, {0.85, 0.85}, {0.9, 0.75},  {0.95, 0.6}, {1.0, 0.3}};

// 21 samples give 20 intervals, a step of 0.05, which is also the initial m_deltaT.
constexpr int kMinQuantizeCount = 21;

enum class Channel { pressure, size, intensity };

double valueOf(const StampPoint& p, Channel c)
{
    switch (c) {
    case Channel::pressure: return p.getPressure();
    case Channel::size: return p.getSizeFactor();
    case Channel::intensity: return p.getIntensityFactor();
    }
    return 1.0;
}

// One channel as single-precision (param, value) samples, sorted by param,
// a repeated param kept once (the later point): the interpolators need
// increasing x, and a points list set directly may hold neither order nor
// distinct params.
kr::vector<krLinear::Point2Flt> series(const std::vector<StampPoint>& points, Channel c)
{
    std::vector<StampPoint> sorted(points);
    // The sort has to be stable: among equal params the list order survives, so the later point is
    // the one that overwrites below.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StampPoint& a, const StampPoint& b) { return a.getParam() < b.getParam(); });
    kr::vector<krLinear::Point2Flt> out;
    for (const StampPoint& p : sorted) {
        krLinear::Point2Flt s(static_cast<float>(p.getParam()), static_cast<float>(valueOf(p, c)));
        // Compared after narrowing to float, so params that differ only beyond single precision
        // also merge and the x values stay strictly increasing.
        if (!out.empty() && out.back()[0] == s[0])
            out.back() = s;
        else
            out.push_back(s);
    }
    return out;
}

// Linear for generated profiles and short series, else the not-a-knot spline.
std::vector<float> resample(const kr::vector<krLinear::Point2Flt>& samples, bool linear, int n)
{
    krGeom::InterpolateAlg alg;
    alg.setInput(samples);
    // The size counts merged samples: five points with two on one param leave four and are
    // interpolated linearly.
    alg.setInterpolationHint(linear || samples.size() <= 4 ? krGeom::InterpolateAlg::kLinear
                                                           : krGeom::InterpolateAlg::kCubicSpline);
    std::vector<float> out(static_cast<size_t>(n));
    // n is at least 21 here, because startQuantize raises it, so the division is never by zero.
    const float step = 1.0f / static_cast<float>(n - 1);
    for (int k = 0; k < n; ++k)
        out[static_cast<size_t>(k)] = static_cast<float>(alg.evaluate(static_cast<float>(k) * step));
    return out;
}

// A value that is not a number never reaches the rasteriser.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// The step stays as it was; lookups ignore it until the list is quantized again, but snapping
// still uses it.
void StampPoints::clear()
{
    m_points.clear();
    m_useDefault = false;
    m_quantized = false;
}

// Once quantized, the first point less than a step away is usually the one just below t: with step
// 0.05, t = 0.12 skips 0.05 and answers the point at 0.10 without interpolating.
int StampPoints::getStampPointIndex(double t) const
{
    const double tolerance = m_quantized ? m_deltaT : s_paramEpsilon;
    for (size_t i = 0; i < m_points.size(); ++i)
        if (std::fabs(m_points[i].getParam() - t) < tolerance)
            return static_cast<int>(i);
    return -1;
}

void StampPoints::getCharacter(int i, double& pressure, double& sizeFactor, double& intensityFactor) const
{
    const StampPoint& p = m_points[static_cast<size_t>(i)];
    pressure = p.getPressure();
    sizeFactor = p.getSizeFactor();
    intensityFactor = p.getIntensityFactor();
}

// Tries a match first, then interpolates. An empty list answers 1.0 for all three values, a single
// point its own values everywhere.
void StampPoints::getCharacter(double t, double& pressure, double& sizeFactor, double& intensityFactor) const
{
    const int match = getStampPointIndex(t);
    if (match >= 0) {
        getCharacter(match, pressure, sizeFactor, intensityFactor);
        return;
    }
    const int n = getNumOfSPs();
    if (n == 0) {
        pressure = sizeFactor = intensityFactor = 1.0;
        return;
    }
    if (n == 1) {
        getCharacter(0, pressure, sizeFactor, intensityFactor);
        return;
    }
    // Finds the first point past t, which needs ascending params. In the default taper t = 0.775
    // falls between 0.75 and 0.8 and gives pressure 0.975. The limit n - 1 makes a t beyond the
    // end use the last pair.
    int i = 1;
    while (i < n - 1 && !(m_points[static_cast<size_t>(i)].getParam() > t))
        ++i;
    // Points set directly onto one param: simpleLinear takes the side t
    // lies on instead of dividing by zero.
    const StampPoint& a = m_points[static_cast<size_t>(i - 1)];
    const StampPoint& b = m_points[static_cast<size_t>(i)];
    auto lerp = [&](double va, double vb) {
        return krGeom::InterpolateAlg::simpleLinear(a.getParam(), va, b.getParam(), vb, t);
    };
    pressure = lerp(a.getPressure(), b.getPressure());
    sizeFactor = lerp(a.getSizeFactor(), b.getSizeFactor());
    intensityFactor = lerp(a.getIntensityFactor(), b.getIntensityFactor());
}

void StampPoints::addStampPoint(StampPoint point, bool snap)
{
    // Snaps towards zero: with step 0.05, 0.12 becomes 0.10. The step must not be zero.
    if (snap)
        point.setParam(std::trunc(point.getParam() / m_deltaT) * m_deltaT);
    for (auto it = m_points.begin(); it != m_points.end(); ++it) {
        // Only the first point at or after the new one is a merge candidate: 0.495 replaces a
        // point at 0.500, and the list keeps the new param. Order holds, since the point before is
        // smaller.
        if (it->getParam() >= point.getParam()) {
            if (it->getParam() - point.getParam() <= s_paramEpsilon)
                *it = point;
            else
                m_points.insert(it, point);
            return;
        }
    }
    m_points.push_back(point);
}

void StampPoints::useDefaultStampPoints()
{
    m_points.clear();
    // The flag makes quantize interpolate linearly, which keeps the flat middle of the taper free
    // of spline overshoot.
    m_useDefault = true;
    for (const auto& p : kTaper)
        addStampPoint(StampPoint(p[0], p[1], 1.0, 1.0), false);
}

// Params, sizes and intensities stay; only the pressure variation goes.
void StampPoints::setFlatStampPoints()
{
    for (StampPoint& p : m_points)
        p.setPressure(1.0);
    m_useDefault = true;
}

// Two points are the fewest that quantize will resample.
void StampPoints::resetFlatStampPoints()
{
    m_points.clear();
    m_points.emplace_back(0.0, 1.0);
    m_points.emplace_back(1.0, 1.0);
    m_useDefault = true;
}

// A count of 10 becomes 21 with step 0.05; 41 gives 0.025. Flag and step are set even when 0 is
// returned and the points stay untouched.
int StampPoints::startQuantize(int count)
{
    const int n = std::max(count, kMinQuantizeCount);
    m_quantized = true;
    m_deltaT = 1.0 / (n - 1);
    return m_points.size() < 2 ? 0 : n;
}

void StampPoints::quantize(int count)
{
    const int n = startQuantize(count);
    if (n == 0)
        return;
    // All three channels are resampled before the list is cleared, because each reads m_points.
    const std::vector<float> pressures = resample(series(m_points, Channel::pressure), m_useDefault, n);
    const std::vector<float> sizes = resample(series(m_points, Channel::size), m_useDefault, n);
    const std::vector<float> intensities = resample(series(m_points, Channel::intensity), m_useDefault, n);
    double maxPressure = 0.0;
    for (const StampPoint& p : m_points)
        maxPressure = std::max(maxPressure, p.getPressure());
    // Limits how far the spline may overshoot the drawn pressures: a maximum of 0.6 allows 0.75, a
    // maximum of 0.9 allows 1.0.
    const double ceiling = std::min(1.25 * maxPressure, 1.0);
    const float step = 1.0f / static_cast<float>(n - 1);
    m_points.clear();
    m_points.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const size_t j = static_cast<size_t>(k);
        // The floor comes before the ceiling, so a list whose pressures are all 0 has ceiling 0
        // and stays at 0.
        double pressure = std::max(finiteOr(pressures[j], ceiling), 0.001);
        if (pressure > ceiling)
            pressure = ceiling;
        m_points.emplace_back(static_cast<float>(k) * step, pressure, finiteOr(sizes[j], 1.0),
                              finiteOr(intensities[j], 1.0));
    }
}

// The quantized flag and the step travel with the points: a restored list
// of 21 points must not match parameters with another list's step.
void StampPoints::cache(StampPoints* snapshot) const
{
    snapshot->m_points = m_points;
    snapshot->m_quantized = m_quantized;
    snapshot->m_deltaT = m_deltaT;
}

// Swaps instead of copying: the snapshot then holds the replaced state, and a second restore
// brings it back. The default flag is not exchanged.
void StampPoints::restore(StampPoints* snapshot)
{
    m_points.swap(snapshot->m_points);
    std::swap(m_quantized, snapshot->m_quantized);
    std::swap(m_deltaT, snapshot->m_deltaT);
}

void StampPoints::resetDirty()
{
    for (StampPoint& p : m_points) {
        p.setDirty(false);
        p.setPreSizeFactor(p.getSizeFactor());
    }
}

void LegacyStampPoints::quantize(int count)
{
    const int n = startQuantize(count);
    if (n == 0)
        return;
    const std::vector<float> pressures = resample(series(m_points, Channel::pressure), m_useDefault, n);
    const float step = 1.0f / static_cast<float>(n - 1);
    m_points.clear();
    m_points.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The upper limit is a fixed 1, not one derived from the drawn maximum, and a value that
        // is not a number becomes 1. The two-argument constructor below resets both factors to 1.
        const float pressure = std::clamp(static_cast<float>(finiteOr(pressures[static_cast<size_t>(k)], 1.0)),
                                          0.001f, 1.0f);
        m_points.emplace_back(static_cast<float>(k) * step, pressure);
    }
}

LegacyStampPoints LegacyStampPoints::fromCurrent(const StampPoints& points)
{
    LegacyStampPoints out;
    // The cast picks the base part for assignment; the inheritance is private, so this works only
    // inside the class.
    static_cast<StampPoints&>(out) = points;
    return out;
}

}  // namespace epIllustration
