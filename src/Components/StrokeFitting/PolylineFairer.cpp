/*
 * Fits a cubic spline once, or twice when end directions are hinted, because a hint gives only a
 * direction while the fit wants a tangent with a length. The first fit supplies the speed at a
 * hinted end, the second runs with tangents scaled by half that speed, and its samples are blended
 * with the points. On failure the unchanged points go to the output before false is returned.
 */
#include "StrokeFitting/PolylineFairer.h"

#include <algorithm>

#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/ConstrainedCurveFitter.h"
#include "StrokeFitting/PolylineSmoother.h"

using krLinear::Point;
using krLinear::Vector;

namespace TolvaneCM {

namespace {

Vector plfDerivative(const krNUX::nuxCompactSpline& s, double t)
{
    double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
    s.eval(t, P, D);
    return Vector(D[0], D[1], D[2]);
}

bool plfHintTangent(const PolylineSmoothHints* hints, int index, Vector& t)
{
    if (!hints)
        return false;
    auto it = hints->tangents.find(index);
    if (it == hints->tangents.end())
        return false;
    t = it->second;
    return t.normalize();
}

} // namespace

PolylineFairer::PolylineFairer(const kr::vector<Point>& points, int first, int end, double factor) : m_factor(factor)
{
    // The range is cut to the existing points: with ten points, -2 and 20 become 0 and 10.
    first = std::max(first, 0);
    end = std::min(end, points.size());
    for (int i = first; i < end; ++i)
        m_points.append(points[i]);
}

bool PolylineFairer::fair(kr::vector<Point>& out, const PolylineSmoothHints* hints) const
{
    const kr::vector<Point>& p = m_points;
    const int n = p.size();
    if (m_factor <= 0.0) {
        out = p;
        return true;
    }
    Vector ts(0, 0, 0), te(0, 0, 0);
    const bool hasStart = n > 0 && plfHintTangent(hints, 0, ts);
    const bool hasEnd = n > 0 && plfHintTangent(hints, n - 1, te);
    const int spans = hasStart || hasEnd ? 2 : 1;
    krNUX::nuxCompactSpline spline;
    const Vector zero(0, 0, 0);
    if (!BSplineFitter::fitIndexParameterised(p, spans, zero, zero, spline)) {
        out = p;
        return false;
    }
    if (hasStart || hasEnd) {
        if (hasStart)
            ts = ts * (0.5 * plfDerivative(spline, 0.0).length());
        if (hasEnd)
            te = te * (0.5 * plfDerivative(spline, n - 1.0).length());
        krNUX::nuxCompactSpline second;
        if (!BSplineFitter::fitIndexParameterised(p, spans, ts, te, second)) {
            out = p;
            return false;
        }
        spline = second;
    }
    kr::vector<Point> q;
    ConstrainedCurveFitter::tesselateSpline(spline, n, q, true);
    // Samples and points are paired by index below, so another count cannot be used.
    if (q.size() != n) {
        out = p;
        return false;
    }
    out.resize(n);
    // With factor 0.25, a point at x = 0 whose sample lies at x = 4 moves to x = 1.
    for (int i = 0; i < n; ++i)
        out[i] = p[i] + (q[i] - p[i]) * m_factor;
    return true;
}

} // namespace TolvaneCM
