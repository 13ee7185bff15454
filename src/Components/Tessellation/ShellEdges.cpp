/*
 * Evaluates the trimming edges of shell faces and turns kernel curves into compact splines. A face
 * side takes an edge parameter to (u, v) on its curve, clamps it to the surface domain and
 * evaluates the surface there; the 3D curve only supplies domain, degree, form and knots. A pole
 * edge answers from values fixed at construction, and an external edge asks its one side. An
 * internal edge goes through an implementation holding both sides, which maps the parameter for
 * side B, and returns the midpoint of the two surface points. External and internal samples are
 * cached by exact parameter, so later queries at that parameter reuse them.
 */
#include "Tessellation/ShellEdges.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Base/OS/AppOutput.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

namespace krTess {

using krLinear::Normal;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;
using krLinear::Vector2;

namespace {

Point shellEdgesMid(const Point& a, const Point& b)
{
    return Point((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5);
}

double shellEdgesDist(const Point& a, const Point& b)
{
    return (a - b).length();
}

// An invalid normal comes back unchanged, so a caller can still recognise it with isValid().
Normal shellEdgesNegated(const Normal& n)
{
    if (!n.isValid())
        return n;
    return Normal(krLinear::Promise(), -n[0], -n[1], -n[2]);
}

// The tolerance is absolute, in surface parameter units, and each coordinate must meet it: (0, 0)
// and (1e-7, 0.5) differ because of v alone.
bool shellEdgesSameUV(const Point2& a, const Point2& b)
{
    return std::fabs(a[0] - b[0]) <= 1e-6 && std::fabs(a[1] - b[1]) <= 1e-6;
}

}  // namespace

ShellEdgeVisitor::~ShellEdgeVisitor() = default;

std::size_t ShellEdgeParamHash::operator()(double t) const
{
    // The map compares keys with ==, for which -0.0 and 0.0 are equal, and equal keys must hash
    // alike although their bit patterns differ.
    if (t == 0.0)
        t = 0.0;  // one key for both zeros
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    // Round parameters differ only in their high bits: 0.5 and 1.0 both have 32 zero low bits.
    // Folding the high half down before and after the multiplication lets those bits reach the low
    // end, which a bucket index or a 32-bit size_t may depend on.
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    return std::size_t(bits);
}

// ---- face side ----

void ShellEdgeFaceSide::set(krNUX::nuxCompactSpline* uvCurve, const krNUX::nuxCompactSurface* srf,
                            krNUX::nuxCompactSurfaceEval* srfCtx, bool rev, bool flip)
{
    // Drops what an earlier call left here, so a side can be set again without leaking. The curve
    // passed in must therefore not be the one already held, since it would be deleted first.
    release();
    curve = uvCurve;
    curveCtx = curve ? krNUX::getSplineEvalCtx(curve) : nullptr;
    // Surface and surface context are borrowed: release() leaves them alone, so they have to
    // outlive this side.
    surface = srf;
    surfaceCtx = srfCtx;
    reversed = rev;
    flipNormal = flip;
}

void ShellEdgeFaceSide::release()
{
    // The context was obtained for this curve, so it goes back before the curve is deleted. Both
    // pointers are then nulled, which makes a second call, such as the one from the destructor, do
    // nothing.
    if (curveCtx)
        krNUX::returnSplineEvalCtx(curveCtx);
    curveCtx = nullptr;
    delete curve;
    curve = nullptr;
}

// The two directions are clamped independently: on a domain of [0, 1] by [0, 2], (1.2, -0.1)
// becomes (1, 0). Values already inside are unchanged.
void clampUVToSurface(const krNUX::nuxCompactSurface& surface, Point2& uv)
{
    double u = uv[0], v = uv[1], lo, hi;
    surface.getUDomain(lo, hi);
    u = u < lo ? lo : (u > hi ? hi : u);
    surface.getVDomain(lo, hi);
    v = v < lo ? lo : (v > hi ? hi : v);
    uv.set(u, v);
}

void ShellEdgeFaceSide::clampUV(Point2& uv) const { clampUVToSurface(*surface, uv); }

// duv is the derivative in the curve's own parameter s, not in t. Callers that want d/dt apply the
// sign for a reversed side themselves. Clamping moves only uv and leaves duv as the curve gave it.
void ShellEdgeFaceSide::evaluateUV(double t, Point2& uv, Vector2* duv) const
{
    double p[3] = {0, 0, 0}, d[3] = {0, 0, 0};
    // A reversed side's curve runs over the negated domain: for an edge over [2, 5] it is read
    // from -2 down to -5, so t = 2 is found at s = -2.
    const double s = reversed ? -t : t;
    if (duv) {
        curve->eval(curveCtx, s, p, d);
        duv->set(d[0], d[1]);
    } else {
        curve->eval(curveCtx, s, p);
    }
    uv.set(p[0], p[1]);
    clampUV(uv);
}

void ShellEdgeFaceSide::evaluatePoint(double t, Point& point) const
{
    Point2 uv;
    evaluateUV(t, uv);
    double s[3];
    surface->eval(surfaceCtx, uv[0], uv[1], s);
    point.set(s);
}

void ShellEdgeFaceSide::evaluate(double t, Point& point, Point2& uv, Normal& normal) const
{
    evaluateUV(t, uv);
    double s[3], n[3];
    surface->evalNormal(surfaceCtx, uv[0], uv[1], s, n);
    point.set(s);
    normal = Normal(krLinear::Promise(), n);
    if (flipNormal)
        normal = shellEdgesNegated(normal);
}

// Chain rule through the surface: dS/dt = du/dt * Su + dv/dt * Sv, with uv first computed by
// evaluateUV().
void ShellEdgeFaceSide::evaluateDerivative(double t, Point& point, Vector& derivative) const
{
    Point2 uv;
    Vector2 duv;
    evaluateUV(t, uv, &duv);
    double s[3], su[3], sv[3];
    surface->eval(surfaceCtx, uv[0], uv[1], s, su, sv);
    point.set(s);
    // With s = -t, ds/dt is -1, so the derivative by s has to change sign to point along
    // increasing t.
    const double sign = reversed ? -1.0 : 1.0;
    derivative.set(sign * (duv[0] * su[0] + duv[1] * sv[0]), sign * (duv[0] * su[1] + duv[1] * sv[1]),
                   sign * (duv[0] * su[2] + duv[1] * sv[2]));
}

// Gives in one surface evaluation what evaluate() and evaluateDerivative() give separately.
// flipNormal affects only the normal, while reversed affects only the derivative; the two flags
// are independent.
void ShellEdgeFaceSide::evaluateAll(double t, Point& point, Vector& derivative, Point2& uv, Normal& normal) const
{
    Vector2 duv;
    evaluateUV(t, uv, &duv);
    double s[3], su[3], sv[3], n[3];
    surface->evalNormal(surfaceCtx, uv[0], uv[1], s, su, sv, n);
    point.set(s);
    normal = Normal(krLinear::Promise(), n);
    if (flipNormal)
        normal = shellEdgesNegated(normal);
    const double sign = reversed ? -1.0 : 1.0;
    derivative.set(sign * (duv[0] * su[0] + duv[1] * sv[0]), sign * (duv[0] * su[1] + duv[1] * sv[1]),
                   sign * (duv[0] * su[2] + duv[1] * sv[2]));
}

// This is the box of the (u, v) curve itself. It is not clamped, so it may reach beyond the
// surface domain where the curve does.
void ShellEdgeFaceSide::getUVBox(double min[2], double max[2]) const
{
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    curve->getBoundingBox(lo, hi);
    min[0] = lo[0];
    min[1] = lo[1];
    max[0] = hi[0];
    max[1] = hi[1];
}

double ShellEdgeFaceSide::deviation(const Point2& uv0, const Point2& uv1, const Point& p0, const Point& p1) const
{
    // The quarter points too: points imprinted later lie anywhere on the
    // chord, and the chord can stray further off its middle.
    double worst = 0.0;
    for (double f : {0.25, 0.5, 0.75}) {
        double s[3];
        surface->eval(surfaceCtx, (1.0 - f) * uv0[0] + f * uv1[0], (1.0 - f) * uv0[1] + f * uv1[1], s);
        // The chord point at the same fraction as the surface point: from (0, 0, 0) to (4, 0, 0),
        // f = 0.25 gives (1, 0, 0). Comparing equal fractions also counts sliding along the chord,
        // not just the distance away from it.
        const Point on((1.0 - f) * p0[0] + f * p1[0], (1.0 - f) * p0[1] + f * p1[1], (1.0 - f) * p0[2] + f * p1[2]);
        worst = std::max(worst, shellEdgesDist(on, Point(s)));
    }
    return worst;
}

// ---- pole edge ----

ShellEdgePoleEdge::ShellEdgePoleEdge(void* uvCurve, const krNUX::nuxCompactSurface& surface,
                                     krNUX::nuxCompactSurfaceEval* ctx, bool flipNormal)
{
    // The kernel curve is read only here. Its domain, its two end points in (u, v) and its box are
    // copied, so the edge does not depend on it afterwards.
    double dom[2] = {0.0, 0.0};
    nux_domain(uvCurve, dom);
    m_domain.set(dom[0], dom[1]);
    double p0[3] = {0, 0, 0}, p1[3] = {0, 0, 0};
    nux_eval1_0(dom[0], uvCurve, p0);
    nux_eval1_0(dom[1], uvCurve, p1);
    m_uv0.set(p0[0], p0[1]);
    m_uv1.set(p1[0], p1[1]);
    double s[3], n[3];
    // The surface is evaluated once, at the start of the curve. The whole edge lies on one 3D
    // point, so that position serves for each parameter.
    const int status = surface.evalNormal(ctx, m_uv0[0], m_uv0[1], s, n);
    m_pole.set(s);
    if (status == -1) {
        m_normal.set(n);
    } else {
        m_normal = Normal(krLinear::Promise(), n);
        if (flipNormal)
            m_normal = shellEdgesNegated(m_normal);
    }
    // When the kernel has no box for the curve, the two end points stand in for it. They can come
    // in descending order, for instance u from 1 to 0, hence the unordered setter.
    nux_mmbox* box = nux_box(uvCurve);
    if (box)
        m_box.set(box->min, box->max);
    else
        m_box.setUnordered(m_uv0, m_uv1);
}

ShellEdgePoleEdge::~ShellEdgePoleEdge() = default;

void ShellEdgePoleEdge::getDomain(double& t0, double& t1) const { m_domain.get(t0, t1); }

void ShellEdgePoleEdge::getUVBox(double min[2], double max[2]) const { m_box.get(min, max); }

// The parameter is ignored because the edge has no extent in 3D; only its (u, v) changes from
// start to end.
void ShellEdgePoleEdge::evaluate(double, double point[3]) const { m_pole.get(point); }

void ShellEdgePoleEdge::accept(ShellEdgeVisitor& visitor) const { visitor.visitPoleEdge(*this); }

// ---- external edge ----

ShellEdgeExternalEdge::ShellEdgeExternalEdge(krNUX::nuxCompactSpline* curve3d, krNUX::nuxCompactSpline* uvCurve,
                                             const krNUX::nuxCompactSurface& surface,
                                             krNUX::nuxCompactSurfaceEval* ctx, bool reversed, bool flipNormal)
    : m_curve(curve3d)
{
    m_side.set(uvCurve, &surface, ctx, reversed, flipNormal);
}

ShellEdgeExternalEdge::~ShellEdgeExternalEdge() { delete m_curve; }

void ShellEdgeExternalEdge::getDomain(double& t0, double& t1) const { m_curve->getDomain(t0, t1); }

void ShellEdgeExternalEdge::getUVBox(double min[2], double max[2]) const { m_side.getUVBox(min, max); }

// The point comes from the face's surface, not from the 3D curve. The sample also keeps uv and
// normal, which fillSamples() and the deviation tests fetch later by the same t. If t is already
// cached, emplace keeps the old entry.
void ShellEdgeExternalEdge::evaluate(double t, double point[3]) const
{
    ShellEdgeExternalSample s;
    m_side.evaluate(t, s.point, s.uv, s.normal);
    s.point.get(point);
    m_cache.emplace(t, s);
}

void ShellEdgeExternalEdge::accept(ShellEdgeVisitor& visitor) const { visitor.visitExternalEdge(*this); }

// The reference stays valid while more samples are added, because unordered_map does not move its
// elements when it rehashes. Callers rely on this when they hold two samples at once.
const ShellEdgeExternalSample& ShellEdgeExternalEdge::cached(double t) const
{
    auto it = m_cache.find(t);
    if (it == m_cache.end()) {
        // The samplers evaluate first; answer sensibly all the same.
        ShellEdgeExternalSample s;
        m_side.evaluate(t, s.point, s.uv, s.normal);
        it = m_cache.emplace(t, s).first;
    }
    return it->second;
}

// Appends one uv and one normal for each parameter, in order, so the arrays match params index by
// index if they were empty on entry.
void ShellEdgeExternalEdge::fillSamples(ShellEdgeSampleRecord& samples) const
{
    for (double t : samples.params) {
        const ShellEdgeExternalSample& s = cached(t);
        samples.uvs.push_back(s.uv);
        samples.normals.push_back(s.normal);
    }
}

int ShellEdgeExternalEdge::getDegree() const { return m_curve->degree; }
int ShellEdgeExternalEdge::getForm() const { return m_curve->form; }

void ShellEdgeExternalEdge::evaluateDerivative(double t, void*, double point[3], double derivative[3]) const
{
    ShellEdgeExternalSample s;
    Vector d;
    m_side.evaluateAll(t, s.point, d, s.uv, s.normal);
    s.point.get(point);
    derivative[0] = d[0];
    derivative[1] = d[1];
    derivative[2] = d[2];
    m_cache.emplace(t, s);
}

void ShellEdgeExternalEdge::getKnotMults(kr::vector<double>& knots, kr::vector<int>& mults) const
{
    krNUX::getKnotMults(*m_curve, knots, mults);
}

// The middle parameter is not used: the side tests its own fractions of the (u, v) segment between
// the two end samples.
bool ShellEdgeExternalEdge::exceedsDeviation(double deviation, double t0, double, double t1) const
{
    const ShellEdgeExternalSample& a = cached(t0);
    const ShellEdgeExternalSample& b = cached(t1);
    return m_side.deviation(a.uv, b.uv, a.point, b.point) > deviation;
}

bool ShellEdgeExternalEdge::isDegenerateUV(double t0, double t1) const
{
    return shellEdgesSameUV(cached(t0).uv, cached(t1).uv);
}

void ShellEdgeExternalEdge::evaluateOnFace(double t, Point& point, Point2& uv, Normal& normal) const
{
    m_side.evaluate(t, point, uv, normal);
}

// ---- internal edge ----

double DerivativeFunction::evaluate(double t)
{
    Point p;
    Vector d;
    m_side->evaluateDerivative(t, p, d);
    return evaluate(p, d);
}

// Derivative of |target - p|^2. With the target at (1, 0, 0) and d = (1, 0, 0), p at the origin
// gives -2 (still approaching) and p at (2, 0, 0) gives 2 (moving away), so a change from negative
// to positive marks a nearest point. Taking a ready point and derivative spares the bracket search
// a surface evaluation.
double DerivativeFunction::evaluate(const Point& p, const Vector& d) const
{
    const Vector diff = *m_target - p;
    return -2.0 * (diff[0] * d[0] + diff[1] * d[1] + diff[2] * d[2]);
}

ShellEdgeInternalEdgeImpl::ShellEdgeInternalEdgeImpl(
    krNUX::nuxCompactSpline* curve3d, krNUX::nuxCompactSpline* uvCurveA, krNUX::nuxCompactSpline* uvCurveB,
    const krNUX::nuxCompactSurface& surfaceA, const krNUX::nuxCompactSurface& surfaceB,
    krNUX::nuxCompactSurfaceEval* ctxA, krNUX::nuxCompactSurfaceEval* ctxB, bool reversedA, bool reversedB,
    bool flipA, bool flipB)
    : m_curve(curve3d), m_precise(false)
{
    m_sideA.set(uvCurveA, &surfaceA, ctxA, reversedA, flipA);
    m_sideB.set(uvCurveB, &surfaceB, ctxB, reversedB, flipB);

    kr::vector<double> knots;
    kr::vector<int> mults;
    krNUX::getKnotMults(*m_curve, knots, mults);
    // Each knot span is cut into m equal steps, more for higher degrees. Degree 3 gives m = 2, so
    // knots 0, 1, 2 yield the samples 0, 0.5, 1, 1.5, 2; degree 1 gives m = 1 and the knots alone.
    const int m = m_curve->degree / 2 + 1;
    kr::vector<double> samples;
    for (int i = 0; i < knots.size(); ++i) {
        if (i > 0) {
            const double step = (knots[i] - knots[i - 1]) / m;
            double t = knots[i - 1];
            for (int k = 1; k < m; ++k) {
                t += step;
                samples.push_back(t);
            }
        }
        samples.push_back(knots[i]);
    }
    // The map stays empty here, and mapTwinParameter() then returns its argument unchanged.
    if (samples.size() < 2)
        return;  // no domain to match over
    m_precise = buildPreciseMap(samples);
    if (!m_precise) {
        // A failed attempt may have left some closest-point entries behind; they must not mix with
        // the arc length ones.
        m_twinMap.clear();
        krOS::AppOutput::getInstance().info(
            2, "Failing to find a precise matching for twinned shell edge parameters. A loose approximation will be "
               "used.\n");
        buildLooseMap(samples);
    }
}

ShellEdgeInternalEdgeImpl::~ShellEdgeInternalEdgeImpl() { delete m_curve; }

// For each inner sample of side A, finds the parameter of the nearest point on side B. It succeeds
// only if the results increase strictly from one end of the domain to the other, so the map never
// folds back. Needs at least two samples, which the constructor ensures.
bool ShellEdgeInternalEdgeImpl::buildPreciseMap(const kr::vector<double>& t)
{
    const int n = t.size();
    kr::vector<Point> pa(n), pb(n);
    kr::vector<Vector> db(n);
    for (int i = 0; i < n; ++i) {
        m_sideA.evaluatePoint(t[i], pa[i]);
        m_sideB.evaluateDerivative(t[i], pb[i], db[i]);
    }
    // The ends are matched to each other without a search, so both sides start and finish at the
    // same parameters.
    m_twinMap[t[0]] = t[0];
    m_twinMap[t[n - 1]] = t[n - 1];
    double prev = t[0];
    int j = 0, k = 1;
    for (int i = 1; i < n - 1; ++i) {
        DerivativeFunction g(&m_sideB, &pa[i]);
        // Seeks the interval [t[j], t[k]] where the distance stops falling and starts rising. The
        // bracket is not reset for the next sample, since matches have to move forward; several
        // samples may share one bracket. Running out of intervals means no ordered match exists.
        while (!(g.evaluate(pb[j], db[j]) <= 0.0 && g.evaluate(pb[k], db[k]) >= 0.0)) {
            j = k;
            ++k;
            if (k >= n)
                return false;
        }
        int status = 0;
        const double s = krLinear::brentsIteration(g, t[j], t[k], 1e-16, status);
        // A match equal to or behind the previous one would map a stretch of A to nothing or
        // backwards on B, so the whole precise map is given up.
        if (status == 1 || !(s > prev))
            return false;
        m_twinMap[t[i]] = s;
        prev = s;
    }
    return prev < t[n - 1];
}

// Matches points at equal fractions of arc length. Lengths are trapezoid sums of the derivative's
// length over the samples, so they are approximate, but they never decrease and the map keeps its
// order.
void ShellEdgeInternalEdgeImpl::buildLooseMap(const kr::vector<double>& t)
{
    const int n = t.size();
    const int last = n - 1;
    auto arcLengths = [&](const ShellEdgeFaceSide& side, kr::vector<double>& len) {
        len.resize(n);
        kr::vector<double> speed(n);
        for (int i = 0; i < n; ++i) {
            Point p;
            Vector d;
            side.evaluateDerivative(t[i], p, d);
            speed[i] = d.length();
        }
        len[0] = 0.0;
        for (int i = 1; i < n; ++i)
            len[i] = len[i - 1] + (t[i] - t[i - 1]) * 0.5 * (speed[i - 1] + speed[i]);
        // The total is read before the loop overwrites the array with fractions. A zero or
        // non-finite total falls back to even spacing by index, and the last fraction is set to
        // exactly 1 so that rounding cannot separate the two sides' ends.
        const double total = len[last];
        for (int i = 1; i < n; ++i)
            len[i] = (total > 0.0 && total < DBL_MAX) ? len[i] / total : double(i) / last;
        len[last] = 1.0;
    };
    kr::vector<double> la, lb;
    arcLengths(m_sideA, la);
    arcLengths(m_sideB, lb);
    int j = 0;
    for (int i = 0; i < n; ++i) {
        double s = t[last];
        // Moves j to the interval of B that holds A's fraction. With t = 0, 1, 2, la = 0, 0.5, 1
        // and lb = 0, 0.25, 1, sample 1 skips to j = 1 and gets 1 + 0.25 / 0.75 * 1 = 1.333. j
        // carries over between samples because la does not decrease.
        while (j < last) {
            if (la[i] == lb[j]) {
                s = t[j];
                break;
            }
            // j advances only while lb[j + 1] <= la[i], so here lb[j] < la[i] < lb[j + 1] and the
            // divisor is positive, even after stretches of zero length.
            if (lb[j + 1] > la[i]) {
                s = t[j] + (la[i] - lb[j]) / (lb[j + 1] - lb[j]) * (t[j + 1] - t[j]);
                break;
            }
            ++j;
        }
        if (j == last && la[i] == lb[last])
            s = t[last];
        m_twinMap[t[i]] = s;
    }
}

double ShellEdgeInternalEdgeImpl::mapTwinParameter(double t) const
{
    if (m_twinMap.empty())
        return t;
    // A parameter a rounding step beyond the keys takes the nearest end.
    if (t < m_twinMap.begin()->first)
        t = m_twinMap.begin()->first;
    else if (t > m_twinMap.rbegin()->first)
        t = m_twinMap.rbegin()->first;
    // After the clamp a key at or above t exists. If it is the first key it equals t and returns
    // at once, so the step back below always has a predecessor.
    auto hi = m_twinMap.lower_bound(t);
    if (hi->first == t)
        return hi->second;
    auto lo = std::prev(hi);
    if (lo->second == hi->second)
        return lo->second;
    return lo->second + (t - lo->first) / (hi->first - lo->first) * (hi->second - lo->second);
}

// t is the parameter of the 3D curve and of side A; side B is evaluated at the mapped one. Both
// results share one entry under t, so either face asking for t gets the same pair.
const ShellEdgeInternalSample& ShellEdgeInternalEdgeImpl::evaluate(double t) const
{
    auto it = m_cache.find(t);
    if (it != m_cache.end())
        return it->second;
    ShellEdgeInternalSample s;
    m_sideA.evaluate(t, s.pointA, s.uvA, s.normalA);
    m_sideB.evaluate(mapTwinParameter(t), s.pointB, s.uvB, s.normalB);
    return m_cache.emplace(t, s).first->second;
}

// The derivative is the mean of the two sides' and is not cached, so both surfaces are evaluated
// on each call. The sample is stored as a by-product unless t already has one.
const ShellEdgeInternalSample& ShellEdgeInternalEdgeImpl::evaluateDerivative(double t, Vector& derivative) const
{
    ShellEdgeInternalSample s;
    Vector da, dbv;
    m_sideA.evaluateAll(t, s.pointA, da, s.uvA, s.normalA);
    m_sideB.evaluateAll(mapTwinParameter(t), s.pointB, dbv, s.uvB, s.normalB);
    derivative.set((da[0] + dbv[0]) * 0.5, (da[1] + dbv[1]) * 0.5, (da[2] + dbv[2]) * 0.5);
    return m_cache.emplace(t, s).first->second;
}

const ShellEdgeInternalSample& ShellEdgeInternalEdgeImpl::cached(double t) const { return evaluate(t); }

// Bypasses the cache both ways, so parameters tried once do not make it grow.
void ShellEdgeInternalEdgeImpl::evaluateOnFaces(double t, ShellEdgeInternalSample& s) const
{
    m_sideA.evaluate(t, s.pointA, s.uvA, s.normalA);
    m_sideB.evaluate(mapTwinParameter(t), s.pointB, s.uvB, s.normalB);
}

ShellEdgeInternalEdge::ShellEdgeInternalEdge(ShellEdgeInternalEdgeImpl* impl, int side) : m_impl(impl), m_side(side)
{
}

ShellEdgeInternalEdge::~ShellEdgeInternalEdge() = default;

void ShellEdgeInternalEdge::getDomain(double& t0, double& t1) const { m_impl->getCurve().getDomain(t0, t1); }

void ShellEdgeInternalEdge::getUVBox(double min[2], double max[2]) const
{
    (m_side == 0 ? m_impl->sideA() : m_impl->sideB()).getUVBox(min, max);
}

// Both faces get the midpoint of the two surface points, whichever side asks. This keeps their
// boundaries together in 3D even where the surfaces leave a small gap.
void ShellEdgeInternalEdge::evaluate(double t, double point[3]) const
{
    const ShellEdgeInternalSample& s = m_impl->evaluate(t);
    shellEdgesMid(s.pointA, s.pointB).get(point);
}

void ShellEdgeInternalEdge::accept(ShellEdgeVisitor& visitor) const { visitor.visitInternalEdge(*this); }

// Own and twin data swap with the side: for side 1, uvs come from B and twinUVs from A. The
// parameters stay those of the shared 3D curve in both cases.
void ShellEdgeInternalEdge::fillSamples(ShellEdgeSampleRecord& samples) const
{
    for (double t : samples.params) {
        const ShellEdgeInternalSample& s = m_impl->cached(t);
        samples.uvs.push_back(m_side == 0 ? s.uvA : s.uvB);
        samples.normals.push_back(m_side == 0 ? s.normalA : s.normalB);
        samples.twinUVs.push_back(m_side == 0 ? s.uvB : s.uvA);
        samples.twinNormals.push_back(m_side == 0 ? s.normalB : s.normalA);
    }
}

int ShellEdgeInternalEdge::getDegree() const { return m_impl->getCurve().degree; }
int ShellEdgeInternalEdge::getForm() const { return m_impl->getCurve().form; }

void ShellEdgeInternalEdge::evaluateDerivative(double t, void*, double point[3], double derivative[3]) const
{
    Vector d;
    const ShellEdgeInternalSample& s = m_impl->evaluateDerivative(t, d);
    shellEdgesMid(s.pointA, s.pointB).get(point);
    derivative[0] = d[0];
    derivative[1] = d[1];
    derivative[2] = d[2];
}

void ShellEdgeInternalEdge::getKnotMults(kr::vector<double>& knots, kr::vector<int>& mults) const
{
    krNUX::getKnotMults(m_impl->getCurve(), knots, mults);
}

// Each face is measured against its own surface points rather than the midpoints, so a gap between
// the faces does not count as deviation. One face over the limit is enough.
bool ShellEdgeInternalEdge::exceedsDeviation(double deviation, double t0, double, double t1) const
{
    const ShellEdgeInternalSample& a = m_impl->cached(t0);
    const ShellEdgeInternalSample& b = m_impl->cached(t1);
    if (m_impl->sideA().deviation(a.uvA, b.uvA, a.pointA, b.pointA) > deviation)
        return true;
    return m_impl->sideB().deviation(a.uvB, b.uvB, a.pointB, b.pointB) > deviation;
}

// A step that collapses in (u, v) on either face counts, even if it has length on the other, since
// both faces receive the same samples.
bool ShellEdgeInternalEdge::isDegenerateUV(double t0, double t1) const
{
    const ShellEdgeInternalSample& a = m_impl->cached(t0);
    const ShellEdgeInternalSample& b = m_impl->cached(t1);
    return shellEdgesSameUV(a.uvA, b.uvA) || shellEdgesSameUV(a.uvB, b.uvB);
}

void ShellEdgeInternalEdge::evaluateOnFaces(double t, Point& point, Point2& uvOwn, Point2& uvTwin, Normal& normalOwn,
                                            Normal& normalTwin) const
{
    ShellEdgeInternalSample s;
    m_impl->evaluateOnFaces(t, s);
    point = shellEdgesMid(s.pointA, s.pointB);
    uvOwn = m_side == 0 ? s.uvA : s.uvB;
    uvTwin = m_side == 0 ? s.uvB : s.uvA;
    normalOwn = m_side == 0 ? s.normalA : s.normalB;
    normalTwin = m_side == 0 ? s.normalB : s.normalA;
}

// ---- kernel curves ----

bool convertCurve(void* kernelCurve, krNUX::nuxCompactSpline& out)
{
    // On each false return out is still untouched; it is written only after all pieces have been
    // joined.
    if (!kernelCurve)
        return false;
    NUX_SPLINE* ring = nullptr;
    const int id = *static_cast<int*>(kernelCurve);
    if (id == NUX_CURVE_ID) {
        NUX_CURVE* crv = static_cast<NUX_CURVE*>(kernelCurve);
        if (crv->form < 0 || !crv->bs0)
            return false;
        // Works on a copy, because the steps below raise degrees, relink and reparametrise the
        // pieces, and the kernel curve must keep its own.
        ring = nux_bsl_copy(crv->bs0);
    } else if (id == NUX_SPLINE_ID) {
        NUX_SPLINE* bs = static_cast<NUX_SPLINE*>(kernelCurve);
        if (bs->form < 0 && bs->form != -2)
            return false;
        ring = nux_bsl_copy(bs);
    } else {
        return false;
    }
    if (!ring)
        return false;
    // The pieces can become one spline only with a common degree and a common rational form, so
    // the highest degree and any rational piece decide for all. The loop ends at a null next as
    // well as on returning to the first piece.
    int maxDegree = 0;
    bool anyRational = false, mixed = false;
    NUX_SPLINE* bs = ring;
    do {
        if (bs != ring && bs->m != ring->m)
            mixed = true;
        maxDegree = bs->m > maxDegree ? bs->m : maxDegree;
        anyRational = anyRational || bs->rat != 0;
        bs = bs->next;
    } while (bs && bs != ring);
    if (mixed || anyRational) {
        bs = ring;
        do {
            // Repeats until the piece reaches the common degree. If a raise fails, the piece keeps
            // its degree and the merge below has to accept or reject it.
            while (bs->m < maxDegree) {
                NUX_SPLINE* raised = nux_bs_deg_up(bs);
                if (!raised)
                    break;
                nux_bs_transfer(bs, &raised);
            }
            if (anyRational)
                nux_bs_make_rat(bs);
            bs = bs->next;
        } while (bs && bs != ring);
    }
    // Joins the pieces onto the first one by one. With two pieces in the ring, unlinking the
    // second makes the first its own neighbour, which ends the loop after the merge.
    while (ring->next && ring->next != ring) {
        NUX_SPLINE* nextPiece = ring->next;
        // Unlink the piece from the ring before it is joined on.
        ring->next = nextPiece->next;
        if (nextPiece->next)
            nextPiece->next->prev = ring;
        nextPiece->next = nextPiece->prev = nullptr;
        nux_bs_merge_no_form(ring, &nextPiece);
        // A piece still set after the merge was not absorbed. It is already out of the ring, so it
        // needs its own delete besides the ring's.
        if (nextPiece) {  // pieces that would not join
            nux_delete(&nextPiece);
            nux_delete(&ring);
            return false;
        }
    }
    ring->next = ring->prev = nullptr;
    // The merge leaves the form unset for the joined curve, so it is determined once, when all
    // pieces are in.
    ring->form = nux_get_form_bs(ring);
    double dom[4] = {0, 0, 0, 0};
    nux_domain(kernelCurve, dom);
    // Maps the joined spline linearly onto the source curve's domain, so that a parameter of the
    // kernel curve means the same on the compact spline.
    nux_bs_chv_ln(ring, dom[0], dom[1]);
    out.fromNUX(ring);
    nux_delete(&ring);
    return true;
}

}  // namespace krTess
