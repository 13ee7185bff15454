/*
 * Turns the 2D points of a stroke into one spline, reusing the curve that is already there where
 * it still fits. fitSpline drives the work and goes from the cheapest answer to the most general:
 * a point, a line, the current curve unchanged, the current curve with only its deviating runs
 * refitted, a circle or ellipse, a segmented fit, and at last a polyline through every point.
 * curveDistances supplies the foot parameters and squared distances that both the keep test and
 * partialRefit depend on. Results made of several pieces are scaled by stroke length and joined by
 * mergeSplines over the domain 0 to 1.
 */
#include "AddIns/CommonModel/Constraints/KCurveFit.h"

#include <algorithm>
#include <cmath>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "Base/Utility/Map.h"
#include "NurbsKernel/C/interface/nux_nuxijoin.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epCommonModel {

using krLinear::Point2;
using krNUX::nuxCompactSpline;
using TolvaneCM::BSplineFitter;

namespace {

// Serves as a distance between points and also as a tolerance on curve parameters, so changing it
// affects both.
constexpr double kSamePoint = 1e-6;
// A run of stroke points this close to the current curve lies on it.
constexpr double kOnCurve = 1e-4;
// A circle or ellipse is kept only when every hinge lies this close to it.
constexpr double kHingeOnPrimitive = 1e-5;
// A hinge of a kept curve must lie on it.
constexpr double kHingeOnKept2 = 1e-12;

double dist(const Point2& a, const Point2& b)
{
    return (a - b).length();
}

bool within(const nuxCompactSpline& s, double t, const Point2& p, double tol)
{
    double P[4] = {0, 0, 0, 0};
    s.eval(t, P);
    return std::hypot(P[0] - p[0], P[1] - p[1], P[2]) <= tol;
}

bool tangentAt(const nuxCompactSpline& s, double t, krLinear::Vector& out)
{
    double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
    s.eval(t, P, D);
    const double len = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(len > 0.0))
        return false;
    out = krLinear::Vector(D[0] / len, D[1] / len, D[2] / len);
    return true;
}

// Newton's search for the foot of q from a guess, within the domain.
double kcfitLocalFoot(const nuxCompactSpline& s, krNUX::nuxCompactSplineEval* ctx, const Point2& q, double guess,
                      double lo, double hi)
{
    // Minimises the squared distance: g is the offset from q dotted with the first derivative, h
    // the derivative of g. Where h is not positive, the squared speed replaces it, so the step
    // still goes downhill. For the line (10t, 0), q = (3, 1) and a guess of 0, g is -30 and h is
    // 100, which gives t = 0.3 at once. The foot is only a local one, so the guess decides which
    // branch of a curve is found.
    double t = std::clamp(guess, lo, hi);
    for (int it = 0; it < 30; ++it) {
        double P[4] = {0, 0, 0, 0}, D1[4] = {0, 0, 0, 0}, D2[4] = {0, 0, 0, 0};
        s.eval(ctx, t, P, D1, D2);
        const double rx = P[0] - q[0], ry = P[1] - q[1], rz = P[2];
        const double g = rx * D1[0] + ry * D1[1] + rz * D1[2];
        const double d1 = D1[0] * D1[0] + D1[1] * D1[1] + D1[2] * D1[2];
        double h = d1 + rx * D2[0] + ry * D2[1] + rz * D2[2];
        if (!(h > 0.0))
            h = d1;
        if (!(h > 0.0))
            break;
        const double next = std::clamp(t - g / h, lo, hi);
        const bool settled = std::fabs(next - t) <= 1e-14 * (hi - lo + 1.0);
        t = next;
        if (settled)
            break;
    }
    return t;
}

template <class Inside>
bool everyHinge(const kr::set<int>* hinges, int n, Inside inside)
{
    // No hinges means nothing to violate, and hinge indices outside the points are ignored rather
    // than failing the test.
    if (!hinges)
        return true;
    for (int h : *hinges)
        if (h >= 0 && h < n && !inside(h))
            return false;
    return true;
}

}  // namespace

KCurveFit::~KCurveFit() = default;

void KCurveFit::curveDistances(const kr::vector<Point2>& points, const kr::set<int>* hinges,
                               const nuxCompactSpline& spline, double tolerance, kr::vector<double>& params,
                               kr::vector<double>& dist2, double& maxDist2)
{
    const int n = points.size();
    params.resize(n);
    dist2.resize(n);
    maxDist2 = 0.0;
    // On this early return maxDist2 is 0 although nothing was measured, so callers must check
    // numSpans before trusting it.
    if (spline.numSpans < 1 || n == 0)
        return;
    double lo = 0.0, hi = 1.0;
    spline.getDomain(lo, hi);
    krNUX::nuxCompactSplineEval* ctx = krNUX::getSplineEvalCtx(&spline);
    nux_spline* kernel = nullptr;
    NUX_CLS_BS_CTX* whole = nullptr;
    auto squared = [&](const Point2& q, double t) {
        double P[4] = {0, 0, 0, 0};
        spline.eval(ctx, t, P);
        return (P[0] - q[0]) * (P[0] - q[0]) + (P[1] - q[1]) * (P[1] - q[1]);
    };
    auto wholeSearch = [&](const Point2& q) {
        // The kernel copy and its search context are built on first need, then shared by the
        // remaining points. A search that fails yields the start of the domain.
        if (!whole) {
            kernel = spline.toNUX();
            whole = kernel ? nux_cls_bs_ctx_make(kernel) : nullptr;
        }
        double P[3] = {q[0], q[1], 0.0};
        int err = 0;
        double x = lo;
        return whole && nux_cls_pt_bs_at(whole, P, &x, &err) == 1 && err == 0 ? x : lo;
    };
    // As the point-by-point search: from the last foot while the last point
    // lay on the curve (within 1e-6), else over the whole spline, and once
    // more from half a step on when the foot did not move. Where the whole
    // search would be asked, a foot found from the last one within the
    // tolerance but off the curve is taken instead: the whole search's is
    // as near or nearer, so the keep test comes out the same, and only a
    // curve passing the point twice within the on-curve distance could put
    // it on the curve. Feet on the curve, whose parameters the partial
    // refit cuts at, are always the whole search's.
    const double onCurve2 = kOnCurve * kOnCurve;
    const double near2 = std::max(onCurve2, tolerance * tolerance);
    double prevT = 0.0, prevStep = 0.0;
    // Starting with prevWithin set makes the first point search locally from parameter 0, clamped
    // into the domain.
    bool prevWithin = true, prevNear = false;
    for (int i = 0; i < n; ++i) {
        const Point2& q = points[i];
        double t = lo;
        if (prevWithin) {
            t = kcfitLocalFoot(spline, ctx, q, prevT, lo, hi);
        } else {
            bool found = false;
            // Hinges always go to the whole search here, because the keep test holds them to a far
            // tighter limit than the tolerance. With a tolerance of 0.01, a local foot 0.005 away
            // is accepted, while one 0.00005 away is searched again. At a tolerance of 1e-4 or
            // less the accepted range is empty.
            if (prevNear && !(hinges && hinges->contains(i))) {
                t = kcfitLocalFoot(spline, ctx, q, prevT + prevStep, lo, hi);
                const double d = squared(q, t);
                found = d > onCurve2 && d <= near2;
            }
            if (!found)
                t = wholeSearch(q);
        }
        if (i > 0 && std::fabs(t - prevT) < 1e-6)
            t = kcfitLocalFoot(spline, ctx, q, prevT + prevStep / 2, lo, hi);
        const double d = squared(q, t);
        params[i] = t;
        dist2[i] = d;
        maxDist2 = std::max(maxDist2, d);
        prevWithin = d <= kSamePoint * kSamePoint;
        prevNear = d <= near2;
        if (i > 0)
            prevStep = t - prevT;
        prevT = t;
    }
    // The context was made from the kernel spline, so it is released first.
    if (whole)
        nux_cls_bs_ctx_free(&whole);
    if (kernel)
        nux_delete(&kernel);
    krNUX::returnSplineEvalCtx(ctx);
}

double KCurveFit::getFitTolerance(const kr::vector<Point2>& points)
{
    if (points.size() < 2)
        return 2.0;
    double lo[2] = {points[0][0], points[0][1]}, hi[2] = {lo[0], lo[1]};
    for (const Point2& p : points)
        for (int c = 0; c < 2; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    // One hundredth of the bounding box diagonal, kept between 0.001 and 2. A 30 by 40 box gives
    // 0.5, while a 300 by 400 box would give 5 and is capped at 2.
    const double d = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
    return std::clamp(d / 100.0, 0.001, 2.0);
}

// Builds a straight span whose two control points coincide, so a stroke without extent still gets
// a spline with the ordinary domain 0 to 1.
nuxCompactSpline KCurveFit::degenerate(const Point2& p)
{
    nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = s.knot(0) = 0.0;
    s.knot(1) = s.knot(2) = 1.0;
    for (int j = 0; j < 2; ++j) {
        s.CV(j)[0] = p[0];
        s.CV(j)[1] = p[1];
        s.CV(j)[2] = 0.0;
    }
    s.modified();
    return s;
}

nuxCompactSpline KCurveFit::throughAll(const kr::vector<Point2>& points)
{
    const int n = points.size();
    if (n < 2)
        return degenerate(n ? points[0] : Point2(0, 0));
    // Uniform knots: repeated points still give increasing knots.
    const int spans = n - 1;
    nuxCompactSpline s(spans, 1, 0, 3, false);
    s.knot(-1) = 0.0;
    // The curve has degree 1, so each point is a control point and is passed exactly. Five points
    // give four spans, and point j lies at parameter j / 4.
    for (int i = 0; i < spans; ++i)
        s.knot(i) = static_cast<double>(i) / spans;
    s.knot(spans) = s.knot(spans + 1) = 1.0;
    for (int j = 0; j < n; ++j) {
        s.CV(j)[0] = points[j][0];
        s.CV(j)[1] = points[j][1];
        s.CV(j)[2] = 0.0;
    }
    s.modified();
    return s;
}

bool KCurveFit::segmentedFitting(const kr::vector<Point2>& points, const kr::set<int>* hinges, bool lengthsWanted,
                                 double tolerance, const krLinear::Vector* startTangent,
                                 const krLinear::Vector* endTangent, kr::vector<nuxCompactSpline>& pieces,
                                 kr::vector<double>& lengths) const
{
    return BSplineFitter::segmentedFitting(points, hinges, lengthsWanted, tolerance, startTangent, endTangent,
                                           pieces, lengths);
}

void KCurveFit::mergeSplines(nuxCompactSpline& first, const kr::vector<nuxCompactSpline>& pieces)
{
    for (const nuxCompactSpline& piece : pieces) {
        nux_spline* a = first.toNUX();
        nux_spline* b = piece.toNUX();
        if (a && b) {
            // Pieces can differ in degree, for instance a line next to a curved fit, so the two
            // are matched before they are joined.
            NUXI_makeDegreeCompatible(a, b);
            nux_bs_merge(a, &b);
            first.fromNUX(a);
        }
        // The merge consumes b; one it refused is still ours.
        if (a)
            nux_delete(&a);
        if (b)
            nux_delete(&b);
    }
    krNUX::reparameterise(first, 0.0, 1.0);
}

// Splits the stroke into runs on and off the current curve, trims the curve for the first kind and
// refits the second. On false, pieces and lengths may hold runs already handled, and the caller
// has to clear them. A stroke with no run on the curve returns false with tried unset.
bool KCurveFit::partialRefit(const kr::vector<Point2>& points, const kr::set<int>* hinges, double tolerance,
                             const nuxCompactSpline& current, const kr::vector<double>& params,
                             const kr::vector<double>& dist2, kr::vector<nuxCompactSpline>& pieces,
                             kr::vector<double>& lengths, bool& tried) const
{
    tried = false;
    const int n = points.size();
    kr::map<int, bool> runs;
    BSplineFitter::distSegment(dist2, runs, kOnCurve);
    kr::vector<int> firsts;
    kr::vector<bool> onCurve;
    bool anyOn = false;
    for (const auto& r : runs) {
        firsts.append(r.first);
        onCurve.append(r.second);
        anyOn = anyOn || r.second;
    }
    if (!anyOn)
        return false;
    tried = true;
    const bool closed = dist(points[0], points[n - 1]) <= kSamePoint;
    for (int k = 0; k < firsts.size(); ++k) {
        const bool last = k + 1 == firsts.size();
        const int i0 = firsts[k];
        const int i1 = last ? n : firsts[k + 1];
        if (onCurve[k]) {
            double t0 = params[i0], t1 = params[i1 - 1];
            // On a closed stroke the seam has two parameters, 0 and 1, and the search may return
            // the wrong one for a run that touches it. A run from 0.7 to 0.0 is read as 0.7 to
            // 1.0, and one from 1.0 to 0.3 as 0.0 to 0.3.
            if (t1 <= t0 && closed) {
                if (std::fabs(t1) <= kSamePoint)
                    t1 = 1.0;
                else if (std::fabs(t0 - 1.0) <= kSamePoint)
                    t0 = 0.0;
            }
            // A run whose parameters do not advance leaves nothing to trim, and giving up here
            // sends the whole stroke to a full fit.
            if (t1 <= t0)
                return false;
            nuxCompactSpline kept(current);
            bool changed = false;
            if (!krNUX::trim(kept, t0, t1, changed))
                return false;
            pieces.append(kept);
            lengths.append(TolvaneCM::strokeLength(points, i0, i1));
            continue;
        }
        // Refitted with the neighbouring runs' end points shared.
        const int lo = std::max(i0 - 1, 0);
        const int hi = last ? n - 1 : firsts[k + 1];
        kr::vector<Point2> sub;
        sub.reserve(hi - lo + 1);
        for (int i = lo; i <= hi; ++i)
            sub.append(points[i]);
        kr::set<int> subHinges;
        if (hinges)
            for (int h : *hinges)
                if (h >= lo && h <= hi)
                    subHinges.insert(h - lo);
        krLinear::Vector startTangent, endTangent;
        // Tangents are taken from the current curve at the shared points, so that the refitted
        // part leaves and meets the kept ones in the same direction. The stroke's own two ends
        // stay free.
        const bool hasStart = !pieces.empty() && tangentAt(current, params[lo], startTangent);
        const bool hasEnd = !last && tangentAt(current, params[hi], endTangent);
        kr::vector<nuxCompactSpline> fitted;
        kr::vector<double> fittedLengths;
        if (!segmentedFitting(sub, subHinges.empty() ? nullptr : &subHinges, true, tolerance,
                              hasStart ? &startTangent : nullptr, hasEnd ? &endTangent : nullptr, fitted,
                              fittedLengths))
            return false;
        for (int j = 0; j < fitted.size(); ++j) {
            pieces.append(fitted[j]);
            lengths.append(j < fittedLengths.size() ? fittedLengths[j] : TolvaneCM::strokeLength(sub, 0, sub.size()));
        }
    }
    return true;
}

// Tries a circle first, then an ellipse. The candidate is written to out before the last checks,
// so out means nothing when the result is false.
bool KCurveFit::recognisePrimitive(const kr::vector<Point2>& points, const kr::set<int>* hinges, double tolerance,
                                   nuxCompactSpline& out)
{
    const int n = points.size();
    const double strokeLength = TolvaneCM::strokeLength(points, 0, n);
    Point2 centre;
    double radius = 0.0;
    if (BSplineFitter::isCircle2D(points, tolerance, centre, radius, false)) {
        // The turn between the chords over the first and second third of the stroke gives the
        // direction. Points at 0, 120 and 240 degrees on a unit circle give a cross product of
        // about 2.6, so counterclockwise.
        const krLinear::Vector2 u = points[n / 3] - points[0], v = points[2 * n / 3] - points[n / 3];
        const bool counterClockwise = u[0] * v[1] - u[1] * v[0] >= 0.0;
        // Hinges are pins the curve must pass.
        const bool hingesOn = everyHinge(hinges, n, [&](int h) {
            return std::fabs(dist(points[h], centre) - radius) < kHingeOnPrimitive;
        });
        // A stroke must be longer than the radius: one of length 20 on a radius of 100 stays an
        // ordinary curve. The ellipse below has the same rule with axisA.
        if (hingesOn && BSplineFitter::createBsCircle(centre, radius, counterClockwise, out, &points[0]) &&
            strokeLength > radius)
            return true;
    }
    krLinear::Vector2 axisA, axisB;
    if (BSplineFitter::isEllipse2D(points, tolerance, centre, axisA, axisB, true, false) &&
        BSplineFitter::createBsEllipse(centre, axisA, axisB, out) && axisA.length() < strokeLength) {
        kr::vector<Point2> at;
        if (hinges)
            for (int h : *hinges)
                if (h >= 0 && h < n)
                    at.append(points[h]);
        if (at.empty())
            return true;
        kr::vector<double> params, dist2;
        double maxDist2 = 0.0;
        // The ellipse has no simple distance formula like the circle's, so the hinges are measured
        // against the finished spline.
        BSplineFitter::pntsCurveDist2(at, out, params, dist2, maxDist2, kSamePoint);
        if (out.numSpans >= 1 && maxDist2 < kHingeOnPrimitive * kHingeOnPrimitive)
            return true;
    }
    return false;
}

bool KCurveFit::fitSpline(const kr::vector<Point2>& points, const kr::set<int>* hinges, double tolerance,
                          NurbsCurve* curve, nuxCompactSpline& out, bool allowPartial, bool keepIfFits,
                          bool recognise) const
{
    const int n = points.size();
    if (n < 1)
        return false;
    auto finish = [&]() {
        if (curve)
            curve->replaceSpline(out);
        return true;
    };
    bool extent = false;
    // Every point is compared with the first, not just the last, so a closed stroke still counts
    // as having extent.
    for (const Point2& p : points)
        extent = extent || dist(p, points[0]) > kSamePoint;
    if (!extent) {
        out = degenerate(points[0]);
        return finish();
    }

    kr::vector<nuxCompactSpline> pieces;
    kr::vector<double> lengths;
    bool assemble = false;
    if (TolvaneCM::isColinear(points, 0.001)) {
        nuxCompactSpline line;
        // If no line can be made, pieces stays empty while assemble is set, and the stroke ends as
        // a point curve further down.
        if (BSplineFitter::createBsLine(points[0], points[n - 1], line, 1.0))
            pieces.append(line);
        assemble = true;
    } else if (curve && curve->isValid() && !(curve->getSpline().rational && curve->getSpline().form != 0)) {
        const nuxCompactSpline& current = curve->getSpline();
        kr::vector<double> params, dist2;
        double maxDist2 = 0.0;
        curveDistances(points, hinges, current, tolerance, params, dist2, maxDist2);
        // A spline without spans reports a distance of 0 and would pass the keep test below.
        if (current.numSpans >= 1 && params.size() == n) {
            if (keepIfFits && tolerance * tolerance >= maxDist2 &&
                everyHinge(hinges, n, [&](int h) { return dist2[h] <= kHingeOnKept2; })) {
                double lo = 0.0, hi = 0.0;
                current.getDomain(lo, hi);
                // The distances only show that the stroke lies on the curve. A stroke covering
                // half of a longer curve passes them too, so the ends must agree as well before
                // the curve is kept.
                if (within(current, lo, points[0], kSamePoint) && within(current, hi, points[n - 1], kSamePoint)) {
                    out = current;
                    // The curve already holds this spline, so finish and its replaceSpline are
                    // skipped.
                    return true;
                }
            }
            bool tried = false;
            if (allowPartial) {
                assemble = partialRefit(points, hinges, tolerance, current, params, dist2, pieces, lengths, tried);
                // A run that could not be refitted leaves the whole stroke
                // to the fits below.
                if (!assemble) {
                    pieces.clear();
                    lengths.clear();
                }
            }
        }
    }

    if (!assemble) {
        if (recognise && recognisePrimitive(points, hinges, tolerance, out))
            return finish();
        if (!segmentedFitting(points, hinges, false, tolerance, nullptr, nullptr, pieces, lengths)) {
            // Never pieces of a failed fit: a line through every point
            // still passes each hinge.
            out = throughAll(points);
            return finish();
        }
    }

    if (pieces.empty()) {
        out = degenerate(points[0]);
        return finish();
    }
    out = pieces[0];
    krNUX::reparameterise(out, 0.0, 1.0);
    if (pieces.size() > 1) {
        kr::vector<nuxCompactSpline> rest;
        const double firstLength = lengths.empty() ? 0.0 : lengths[0];
        for (int j = 1; j < pieces.size(); ++j) {
            nuxCompactSpline piece = pieces[j];
            const double len = j < lengths.size() ? lengths[j] : 0.0;
            // A piece without length keeps a unit domain rather than an
            // empty or infinite one.
            const double end = firstLength > 0.0 && len > 0.0 ? len / firstLength : 1.0;
            krNUX::reparameterise(piece, 0.0, end);
            rest.append(piece);
        }
        mergeSplines(out, rest);
    }
    return finish();
}

}  // namespace epCommonModel
