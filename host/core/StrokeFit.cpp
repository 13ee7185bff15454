#include "StrokeFit.h"

#include <cmath>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/BSplineFitter.h"

namespace krHost {

namespace {

StrokeSegment segmentOf(const krNUX::nuxCompactSpline& s)
{
    StrokeSegment out;
    out.degree = s.degree;
    out.stride = s.dimh;
    // The full clamped vector starts `degree` places before the first knot.
    for (int i = 0; i < s.getNumKnots(); ++i)
        out.knots.push_back(s.knot(i - s.degree));
    for (int j = 0; j < s.getNumCVs(); ++j)
        for (int k = 0; k < s.dimh; ++k)
            out.controls.push_back(s.CV(j)[k]);
    return out;
}

// A stroke is closed when its ends meet within a few tolerances, relative
// to its extent as well, so that a quick circle with a small gap counts.
bool strokeIsClosed(const kr::vector<krLinear::Point2>& p, double tolerance)
{
    double x0 = p[0][0], x1 = x0, y0 = p[0][1], y1 = y0;
    for (const krLinear::Point2& q : p) {
        x0 = std::fmin(x0, q[0]);
        x1 = std::fmax(x1, q[0]);
        y0 = std::fmin(y0, q[1]);
        y1 = std::fmax(y1, q[1]);
    }
    const double extent = std::fmax(x1 - x0, y1 - y0);
    const double gap = std::hypot(p[p.size() - 1][0] - p[0][0], p[p.size() - 1][1] - p[0][1]);
    return extent > 8 * tolerance && gap <= std::fmax(4 * tolerance, 0.08 * extent);
}

} // namespace

bool fitStroke(const std::vector<double>& points, double tolerance, std::vector<StrokeSegment>& segments)
{
    segments.clear();
    kr::vector<krLinear::Point2> p;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        krLinear::Point2 q(points[i], points[i + 1]);
        // Repeated samples add nothing and upset the parameterisation.
        if (!p.empty() && std::hypot(q[0] - p[p.size() - 1][0], q[1] - p[p.size() - 1][1]) < 1e-9)
            continue;
        p.push_back(q);
    }
    if (p.size() < 2)
        return false;
    if (p.size() >= 8 && strokeIsClosed(p, tolerance)) {
        krLinear::Point2 centre;
        double radius = 0;
        // The circle test answers for its own tolerance: a few screen
        // pixels of wobble are what a hand draws.
        if (TolvaneCM::BSplineFitter::isCircle2D(p, 3 * tolerance, centre, radius, false)) {
            krNUX::nuxCompactSpline circle;
            // Turning as the stroke did: the sign of its area.
            double area = 0;
            for (int i = 0; i + 1 < p.size(); ++i)
                area += p[i][0] * p[i + 1][1] - p[i + 1][0] * p[i][1];
            const krLinear::Point2 start = p[0];
            if (TolvaneCM::BSplineFitter::createBsCircle(centre, radius, area < 0, circle, &start)) {
                segments.push_back(segmentOf(circle));
                return true;
            }
        }
    }
    kr::vector<krNUX::nuxCompactSpline> splines;
    kr::vector<double> lengths;
    if (!TolvaneCM::BSplineFitter::segmentedFitting(p, nullptr, false, tolerance, nullptr, nullptr, splines,
                                                    lengths) ||
        splines.empty())
        return false;
    for (const krNUX::nuxCompactSpline& s : splines)
        segments.push_back(segmentOf(s));
    return true;
}

namespace {

// De Boor on the stored numbers, so that drawing reads what is saved.
void evalSegment(const StrokeSegment& s, double u, double& x, double& y)
{
    const int p = s.degree, n = s.controlCount();
    int span = p;
    while (span + 1 < n && s.knots[span + 1] <= u)
        ++span;
    // Rational points are kept as coordinates and weight: weigh them first.
    double d[8][4] = {};
    for (int j = 0; j <= p; ++j) {
        const double* c = &s.controls[(span - p + j) * s.stride];
        const double w = s.stride == 4 ? c[3] : 1.0;
        for (int k = 0; k < 3 && k < s.stride; ++k)
            d[j][k] = c[k] * w;
        d[j][3] = w;
    }
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            const double lo = s.knots[span - p + j], hi = s.knots[span + 1 + j - r];
            const double a = hi > lo ? (u - lo) / (hi - lo) : 0.0;
            for (int k = 0; k < 4; ++k)
                d[j][k] = (1 - a) * d[j - 1][k] + a * d[j][k];
        }
    const double w = d[p][3];
    x = w != 0 ? d[p][0] / w : d[p][0];
    y = w != 0 ? d[p][1] / w : d[p][1];
}

} // namespace

void strokePolyline(const std::vector<StrokeSegment>& segments, int perSpan, std::vector<double>& out)
{
    out.clear();
    for (const StrokeSegment& s : segments) {
        const int n = s.controlCount();
        if (s.degree < 1 || s.degree > 7 || n <= s.degree ||
            static_cast<int>(s.knots.size()) != n + s.degree + 1 || s.stride < 2 || s.stride > 4)
            continue;
        for (int span = s.degree; span < n; ++span) {
            const double lo = s.knots[span], hi = s.knots[span + 1];
            if (!(hi > lo))
                continue;
            for (int i = 0; i < perSpan; ++i) {
                double x, y;
                evalSegment(s, lo + (hi - lo) * i / perSpan, x, y);
                out.push_back(x);
                out.push_back(y);
            }
        }
        double x, y;
        evalSegment(s, s.knots[n], x, y);
        out.push_back(x);
        out.push_back(y);
    }
}

} // namespace krHost
