/*
 * Reduces a stroke to a few through points, paired with vertex indices, so that the constrained
 * curve solved through them stays within a tolerance of the stroke. fit() takes the mirrored path
 * when its context holds a mirror plane and the plain path otherwise. Both run
 * constraintsByAnalyzer() to pick the points, the mirrored path on one half whose result it
 * reflects, and store them in m_resultIds and m_resultPnts. adjustFitByTolerance() then solves a
 * trial curve, measures it against the stroke and adds points where it strays. Hints and old-curve
 * data are kept between fits until clear(), so the tolerance and any old data must be set before
 * fit().
 */
#include "StrokeFitting/ConstrainedCurveFitter.h"

#include <algorithm>
#include <cmath>

#include "Base/Linear/Intersect.h"
#include "Base/Utility/Map.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"
#include "StrokeFitting/Resampling.h"
#include "StrokeFitting/Stroke.h"
#include "StrokeFitting/StrokeAnalyzer.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeFitting/StrokeMessages.h"

using krLinear::Plane;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;

namespace TolvaneCM {

namespace {

// The constrained curve the fitter checks its points with.
class MyConstrainedCurve : public kr::ReferenceCount {
public:
    // The API object is held by raw pointer and deleted in the destructor. That is why copying is
    // disabled: two copies would delete the same object twice.
    MyConstrainedCurve() : m_api(new ConstrainedCurveAPI()) {}
    MyConstrainedCurve(const MyConstrainedCurve&) = delete;
    MyConstrainedCurve& operator=(const MyConstrainedCurve&) = delete;
    ~MyConstrainedCurve() override { delete m_api; }

    bool addThroughPnt(const Point& p) { return m_api->addThroughPnt(p); }
    void setClosed(bool closed) { m_api->setClosed(closed); }
    bool solve(krNUX::nuxCompactSpline& out) { return m_api->solve(out, false); }

private:
    ConstrainedCurveAPI* m_api;
};

// Steps from p to its foot on the plane and the same distance beyond. With the plane z = 0, a
// point at z = 3 has its foot at z = 0 and lands at z = -3; a point on the plane stays put.
Point ccfMirrorPnt(const Point& p, const Plane& plane)
{
    const Point q = krLinear::project(p, plane);
    return q + (q - p);
}

// Without an inference helper the answer is false for every inference, so the fit then runs
// without inference hints.
bool ccfConstrainable(const kr::Reference<IPointInference>& inf)
{
    const IInferenceHelper* helper = ContextManager::instance().getInferenceHelper();
    return helper && inf && helper->constrainable(inf);
}

// The vector runs from the nearest point of the polyline to q. An empty polyline or a failed
// search gives the zero vector, which callers can't tell from a point lying exactly on the
// polyline.
Vector ccfDisplacementFrom(const Point& q, const kr::vector<Point>& polyline)
{
    bool onSeg = false;
    Point foot;
    double d2 = 0.0, t = 0.0;
    if (polyline.empty() || closestPointOnStroke(q, polyline, onSeg, foot, d2, t) < 0)
        return Vector(0, 0, 0);
    return q - foot;
}

// Parameter of the closing end of edge d on a closed polyline.
double ccfEdgeEndParam(const ParamPolyline& p, int d)
{
    const int n = p.getPnts().size();
    return d + 1 >= n ? 1.0 : p.getParam(d + 1);
}

// Brings a parameter back into 0 to 1 by whole laps: -0.3 becomes 0.7 and 1.25 becomes 0.25. Both
// 0 and 1 are left as they are, although they name the same point of a loop.
double ccfWrapParam(double t)
{
    while (t < 0.0)
        t += 1.0;
    while (t > 1.0)
        t -= 1.0;
    return t;
}

// The format must take an int followed by three doubles, in that order, since the arguments are
// passed on unchecked.
void ccfTracePoints(const char* format, const kr::vector<Point>& pts)
{
    for (int i = 0; i < pts.size(); ++i)
        strokeMessagef(format, i, pts[i][0], pts[i][1], pts[i][2]);
}

} // namespace

ConstrainedCurveFitter::ConstrainedCurveFitter() = default;

ConstrainedCurveFitter::~ConstrainedCurveFitter() = default;

// A non-absolute tolerance is a percentage, turned into a distance for each stroke by
// adjustFitByTolerance(). An absolute one is used directly as the distance.
void ConstrainedCurveFitter::setFitTolerance(double tolerance, bool absolute)
{
    m_fitTolerance = tolerance;
    m_absolute = absolute;
}

// The two lists run in parallel. After a closed mirrored fit the indices refer to the stroke as
// rotated by regularizePeriodicSymmetryStroke(), which may start at another vertex than the stroke
// passed in. A failed fit doesn't empty the lists, so check the result of fit() first.
void ConstrainedCurveFitter::getFitResults(kr::vector<int>& ids, kr::vector<Point>& pts) const
{
    ids = m_resultIds;
    pts = m_resultPnts;
}

// Forgets what carries over from one fit to the next. The last results, the tolerance and the
// periodic setting stay.
bool ConstrainedCurveFitter::clear()
{
    m_oldInfo = nullptr;
    m_fitHints.clear();
    return true;
}

bool ConstrainedCurveFitter::fit(const kr::Reference<Stroke>& stroke, const FittingContext* context)
{
    // The context is borrowed for the length of this call. It is reset on the way out so that no
    // later call reads a pointer the caller may have released.
    m_context = context;
    bool ok = false;
    if (stroke)
        ok = context && context->getMirror() ? fitSymmetric(stroke) : fitNonSymmetric(stroke);
    m_context = nullptr;
    return ok;
}

bool ConstrainedCurveFitter::isPolylinePeriodic(const kr::vector<Point>& p)
{
    const int n = p.size();
    if (n <= 2)
        return false;
    // The ends must meet within 1e-5, compared here as a squared length.
    if ((p[n - 1] - p[0]).length2() > 1e-10)
        return false;
    // Meeting ends are not enough: the first and last edges must also run within 30 degrees of
    // each other, so a loop that closes in a sharp corner counts as open. The sign of the dot
    // product is tested separately because squaring would let opposite directions pass.
    const Vector u = p[1] - p[0];
    const Vector w = p[n - 1] - p[n - 2];
    const double uw = dot(u, w);
    // cos²(30°) = 0.75
    return uw >= 0.0 && uw * uw >= 0.75 * u.length2() * w.length2();
}

void ConstrainedCurveFitter::tesselateSpline(const krNUX::nuxCompactSpline& spline, int n, kr::vector<Point>& out,
                                             bool quasi)
{
    TolvaneCM::tesselateSpline(spline, n, out);
    if (quasi && out.size() > 1)
        QuasiEquidistantPts(out, n).getStream(out);
}

// An explicit setting wins over the geometry; the points are examined only when the setting is
// neither Periodic nor NonPeriodic.
bool ConstrainedCurveFitter::isPeriodic(const kr::vector<Point>& pts) const
{
    if (m_periodic == Periodic)
        return true;
    if (m_periodic == NonPeriodic)
        return false;
    return isPolylinePeriodic(pts);
}

bool ConstrainedCurveFitter::fitNonSymmetric(const kr::Reference<Stroke>& stroke)
{
    const InferenceMap& infs = stroke->getInferenceInfo()->getInferences();
    // Hints are replaced only when the stroke has inferences of its own. A stroke without any is
    // fitted with the hints of an earlier one until clear() is called.
    if (!infs.empty()) {
        m_fitHints.clear();
        for (const auto& e : infs)
            if (ccfConstrainable(e.second))
                m_fitHints.append(e.second->getPoint());
    }
    setPeriodic(stroke->getPeriodic());
    kr::vector<int> ids;
    kr::vector<Point> pts;
    if (!constraintsByAnalyzer(stroke->getStroke3D(), m_oldInfo, m_fitHints, m_oscillationRatio, ids, pts,
                               m_periodic)) {
        strokeMessage("ConstrainedCurveFitter::fitSymmetric  failure 2\n");
        return false;
    }
    // Results are stored after the analysis has succeeded, so a failure above leaves the previous
    // ones in place. The tolerance step then refines them in place.
    m_resultIds = ids;
    m_resultPnts = pts;
    return adjustFitByTolerance(stroke->getStroke3D());
}

bool ConstrainedCurveFitter::constraintsByAnalyzer(const kr::vector<Point>& points,
                                                   const kr::Reference<ConstrainedCurveInfo>& oldInfo,
                                                   const kr::vector<Point>& hints, double ratio,
                                                   kr::vector<int>& ids, kr::vector<Point>& out,
                                                   PeriodicType periodic)
{
    ids.clear();
    out.clear();
    const double avgExt = computeAverageExt(points);
    const ContextManager& ctx = ContextManager::instance();
    IViewProjector* vp = ctx.getViewProjector();
    StrokeAnalyzer analyzer(points);
    analyzer.setPeriodic(periodic);
    if (vp) {
        const krLinear::Normal look = vp->lookAtDirection();
        // The look direction is negated so that the reference normal points back towards the
        // viewer.
        analyzer.setReferenceNormal(Vector(-look[0], -look[1], -look[2]));
    }
    if (oldInfo) {
        const kr::vector<Point>& oldPts = oldInfo->m_curvePnts;
        kr::vector<Vector> disp;
        disp.reserve(points.size());
        for (const Point& p : points)
            disp.append(ccfDisplacementFrom(p, oldPts));
        analyzer.setDisplacements(disp);
        analyzer.setOldCstrPnts(oldInfo->m_cstrPnts);
        if (!oldPts.empty()) {
            // The displacements above measure from new points to the old curve. This measures the
            // other way, which also catches stretches of the old curve that no new point comes
            // near.
            double maxD2 = 0.0;
            for (const Point& q : oldPts)
                maxD2 = std::max(maxD2, ccfDisplacementFrom(q, points).length2());
            analyzer.setMaxDisp2(maxD2);
        }
        // The region is half open, start to end, and covers the whole stroke by default. A
        // periodic stroke has no ends to match and keeps that default. Otherwise matchStrokes()
        // narrows it, and its failure, which an empty old curve also causes, fails the analysis.
        int start = 0, end = points.size(), kind = 0;
        if (periodic != Periodic && !matchStrokes(oldPts, points, vp, ctx.getSausageSize(), start, end, kind)) {
            strokeMessage("ConstrainedCurveFitter::fitSymmetric failure 3\n");
            return false;
        }
        analyzer.setSubRegions(start, end, kind);
    }
    if (!hints.empty()) {
        kr::vector<FitPositionHint> h;
        for (const Point& p : hints)
            h.append(FitPositionHint(p));
        analyzer.setInferencePnts(h);
    }
    if (analyzer.solve(ratio, &avgExt))
        analyzer.getResults(ids, out);
    // Makes the closing point exactly equal to the first, which tessFitResults() relies on when it
    // drops the last point of a closed result.
    if (periodic == Periodic && !out.empty())
        out.back() = out.front();
    // A failed analysis leaves nothing to build a curve through.
    return out.size() >= 2;
}

// Finds which part of the new stroke replaces the old one, by locating the new vertices nearest to
// the old ends and testing whether the new stroke runs on beyond them. Nearness is judged on
// screen, so tol is a screen distance and a projector is required. On failure start, end and kind
// are left at -1.
bool ConstrainedCurveFitter::matchStrokes(const kr::vector<Point>& oldPts, const kr::vector<Point>& newPts,
                                          const IViewProjector* vp, double tol, int& start, int& end, int& kind)
{
    start = end = kind = -1;
    if (oldPts.empty() || newPts.empty())
        return false;
    const int n = newPts.size();
    const int b = closestVertex(oldPts.front(), newPts);
    const int c = closestVertex(oldPts.back(), newPts);
    if (b < 0 || c < 0) {
        strokeMessagef("numOld=%d, numNew = %d\n", oldPts.size(), n);
        strokeMessagef("oldStroke.front()=[%lf, %lf, %lf]\n", oldPts.front()[0], oldPts.front()[1],
                       oldPts.front()[2]);
        strokeMessagef("oldStroke.back()=[%lf, %lf, %lf]\n", oldPts.back()[0], oldPts.back()[1], oldPts.back()[2]);
        strokeMessage("ConstrainedCurveFitter::matchStrokes fail 1\n");
        return false;
    }
    Point2 F, L, B, C;
    if (!vp || !vp->modelToScreen(oldPts.front(), F) || !vp->modelToScreen(oldPts.back(), L) ||
        !vp->modelToScreen(newPts[b], B) || !vp->modelToScreen(newPts[c], C)) {
        strokeMessage("ConstrainedCurveFitter::matchStrokes fail 2\n");
        return false;
    }
    const double tol2 = tol * tol;
    const bool frontNear = (F - B).length2() <= tol2;
    const bool backNear = (L - C).length2() <= tol2;
    // The old end serves as the centre of the tolerance circle when it lies close to its matched
    // vertex; otherwise the matched vertex does, so a stroke drawn far from the old end isn't
    // counted as overrunning merely for being far away.
    const Point2 frontRef = frontNear ? F : B;
    const Point2 backRef = backNear ? L : C;
    bool frontOut = false, backOut = false;
    for (int i = 0; i < b && !frontOut; ++i) {
        Point2 s;
        if (!vp->modelToScreen(newPts[i], s)) {
            strokeMessage("ConstrainedCurveFitter::matchStrokes fail 3\n");
            return false;
        }
        frontOut = (s - frontRef).length2() > tol2;
    }
    for (int i = c; i < n && !backOut; ++i) {
        Point2 s;
        if (!vp->modelToScreen(newPts[i], s)) {
            strokeMessage("ConstrainedCurveFitter::matchStrokes fail 4\n");
            return false;
        }
        backOut = (s - backRef).length2() > tol2;
    }
    // An end is cut off only if some point beyond the match leaves the circle; small overshoots
    // stay in the region. Bit 1 of kind marks a cut front and bit 2 a cut back. With 50 points, b
    // = 10 and c = 39, both overrunning, the result is start 10, end 40, kind 3.
    start = frontOut ? b : 0;
    end = backOut ? c + 1 : n;
    kind = (start > 0 ? 1 : 0) | (end < n ? 2 : 0);
    return true;
}

// Finds the two parameters where a loop crosses the mirror plane. When nothing crosses, it returns
// false and leaves t0 and t1 untouched, so callers can preset defaults. The result may have t1
// below t0, meaning that the half runs through the seam.
bool ConstrainedCurveFitter::findPeriodicSymmetryParam(const ParamPolyline& poly, const Plane& plane, double& t0,
                                                       double& t1)
{
    const kr::vector<Point>& p = poly.getPnts();
    const int n = p.size();
    kr::vector<double> xs;
    for (int d = 0; d < n; ++d) {
        const int e = (d + 1) % n;
        const double h = plane.eval(p[d]), g = plane.eval(p[e]);
        // Keeps edges whose ends lie on opposite sides or touch the plane. Equal values, as on an
        // edge lying in the plane, are skipped because the interpolation below divides by h - g.
        if (!(h * g <= 0.0) || h == g)
            continue;
        const double ta = poly.getParam(d), tb = ccfEdgeEndParam(poly, d);
        // Interpolates by signed distance: with h = 3 and g = -1 the crossing lies 3/4 of the way
        // along the edge. The clamp absorbs rounding at the ends of the loop.
        const double t = std::min(1.0, std::max(0.0, ta + (tb - ta) * std::fabs(h / (h - g))));
        // Parameters 0 and 1 are one point of the loop.
        bool seen = false;
        // A vertex lying on the plane is found by both edges that meet there, so near-equal
        // parameters are merged.
        for (double x : xs)
            seen = seen || std::fabs(x - t) < 1e-5 || std::fabs(x - t) > 1.0 - 1e-5;
        if (!seen)
            xs.append(t);
    }
    if (xs.empty())
        return false;
    // A single crossing is paired with the point half a lap away: 0.7 gives t1 = 0.2.
    if (xs.size() == 1) {
        t0 = xs[0];
        t1 = t0 + 0.5;
        if (t1 > 1.0)
            t1 -= 1.0;
        return true;
    }
    if (xs.size() == 2) {
        t0 = std::min(xs[0], xs[1]);
        t1 = std::max(xs[0], xs[1]);
        return true;
    }
    int best = 0;
    double bestErr = 0.0;
    for (int k = 0; k < xs.size(); ++k) {
        double err = 0.0;
        for (int j = 0; j < n; ++j) {
            Point q;
            poly.getPoint(ccfWrapParam(2.0 * xs[k] - poly.getParam(j)), q);
            err += (p[j] - q).length2();
        }
        if (k == 0 || err < bestErr) {
            bestErr = err;
            best = k;
        }
    }
    t0 = xs[best];
    t1 = t0;
    double bestGap = 2.0;
    for (int k = 0; k < xs.size(); ++k) {
        if (k == best)
            continue;
        // Among the other crossings, the one nearest to half a lap from t0 becomes its partner.
        // With t0 = 0.1, candidates 0.35 and 0.62 have gaps 0.25 and 0.02, so 0.62 is taken.
        const double gap = std::fabs(std::fabs(xs[k] - t0) - 0.5);
        if (gap <= 1.0 && gap < bestGap) {
            bestGap = gap;
            t1 = xs[k];
        }
    }
    return true;
}

// Returns a stroke that starts at the vertex nearest to the crossing t0, so that the half to be
// fitted begins at parameter 0. The given stroke itself comes back when there is no crossing or it
// already starts there. t0 and t1 are still parameters of the given stroke, so callers should use
// their difference.
kr::Reference<Stroke> ConstrainedCurveFitter::regularizePeriodicSymmetryStroke(const kr::Reference<Stroke>& stroke,
                                                                             const Plane& plane, double& t0,
                                                                             double& t1) const
{
    const kr::vector<Point>& pts = stroke->getStroke3D();
    const ParamPolyline loop(pts, true);
    if (!findPeriodicSymmetryParam(loop, plane, t0, t1))
        return stroke;
    const int n = pts.size();
    const int k = loop.closestID(t0);
    if (k <= 0 || k >= n - 1)
        return stroke;
    // A loop stored with its closing copy of the first point is rotated
    // without it and closed again at its new start.
    const bool closedCopy = n > 1 && (pts[n - 1] - pts[0]).length2() <= 1e-10;
    // For A B C D A with k = 2, four points are rotated to C D A B and C is added again. Rotating
    // all five would put A in the middle twice.
    const int m = closedCopy ? n - 1 : n;
    kr::vector<Point> rotated;
    rotated.reserve(n);
    for (int i = 0; i < m; ++i)
        rotated.append(pts[(k + i) % m]);
    if (closedCopy)
        rotated.append(rotated.front());
    kr::Reference<Stroke> copy = new Stroke(*stroke);
    copy->setStroke3D(rotated);
    // Inference keys are curve parameters, so they move with the start: with t0 = 0.4, key 0.6
    // becomes 0.2 and key 0.1 becomes 0.7.
    InferenceMap rekeyed;
    for (const auto& e : stroke->getInferenceInfo()->getInferences()) {
        double t = e.first - t0;
        if (t < 0.0)
            t += 1.0;
        rekeyed[t] = e.second;
    }
    // The copy gets a table of its own: the original keeps its keys.
    copy->getInferenceInfo() = new StrokeInferenceInfo();
    copy->setInferences(rekeyed);
    if (IViewProjector* vp = ContextManager::instance().getViewProjector())
        copy->viewProjection(vp, true);
    return copy;
}

bool ConstrainedCurveFitter::fitSymmetric(const kr::Reference<Stroke>& given)
{
    const Plane mirror = *m_context->getMirror();
    const bool closed = m_context->getPeriodic();
    setPeriodic(closed ? Periodic : NonPeriodic);
    double t0 = 0.0, t1 = 0.5;
    kr::Reference<Stroke> stroke = closed ? regularizePeriodicSymmetryStroke(given, mirror, t0, t1) : given;
    // The length of the half in parameter space. A half through the seam, such as 0.7 to 0.2,
    // gives -0.5 and is corrected to 0.5. An open stroke keeps the defaults, so its first half is
    // fitted.
    double delta = t1 - t0;
    if (delta < 0.0)
        delta += 1.0;
    // This refers to points owned by stroke, which for a rotated loop is a temporary copy, so
    // stroke must outlive it.
    const kr::vector<Point>& full = stroke->getStroke3D();
    kr::vector<Point> half;
    stroke->getCurve3D().subCurve(0.0, delta, half);

    kr::vector<Point> hints;
    for (const auto& e : stroke->getInferenceInfo()->getInferences())
        if (e.first >= 0.0 && e.first <= delta && ccfConstrainable(e.second))
            hints.append(e.second->getPoint());

    double o0 = 0.0, o1 = 0.5;
    // Stays null when there is no old curve, and the half is then analysed as a new stroke.
    kr::Reference<ConstrainedCurveInfo> halfInfo;
    if (m_oldInfo && !m_oldInfo->m_curvePnts.empty()) {
        const ParamPolyline oldPoly(m_oldInfo->m_curvePnts, false);
        if (closed) {
            double a = 0.0, b = 0.5;
            if (findPeriodicSymmetryParam(oldPoly, mirror, a, b)) {
                o0 = a;
                o1 = b;
            }
        }
        const double mo = 0.5 * (o0 + o1), mn = 0.5 * (t0 + t1);
        const double shifted = std::min(std::fabs(mo + 0.5 - mn), std::fabs(mo - 0.5 - mn));
        if (shifted < std::fabs(mo - mn)) {
            const double a = 1.0 - o1, b = 1.0 - o0;
            o0 = a;
            o1 = b;
        }
        // A half through the seam runs on past 1.
        if (o1 < o0)
            o1 += 1.0;
        halfInfo = new ConstrainedCurveInfo();
        // The half is cut in two at the seam: 0.7 to 1.2 becomes 0.7 to 1.0 followed by 0.0 to
        // 0.2. The second piece skips its first point, which repeats the end of the first piece.
        if (o1 > 1.0) {
            kr::vector<Point> tail;
            oldPoly.subCurve(o0, 1.0, halfInfo->m_curvePnts);
            oldPoly.subCurve(0.0, o1 - 1.0, tail);
            for (int i = 1; i < tail.size(); ++i)
                halfInfo->m_curvePnts.append(tail[i]);
        } else {
            oldPoly.subCurve(o0, o1, halfInfo->m_curvePnts);
        }
        for (const Point& c : m_oldInfo->m_cstrPnts) {
            // Old constraint points are passed on only if they project into the chosen half, with
            // the same two-part test for a range through the seam.
            const double t = oldPoly.project(c);
            const bool inside = o1 > 1.0 ? (t >= o0 && t <= 1.0) || (t >= 0.0 && t <= o1 - 1.0)
                                         : t >= o0 && t <= o1;
            if (inside)
                halfInfo->m_cstrPnts.append(c);
        }
    }

    const double halfExt = computeAverageExt(half);
    // Rescales the ratio so that ratio times extent is the same for the half as for the full
    // stroke. With extents 10 and 4, a ratio of 0.02 becomes 0.05, and both products are 0.2.
    const double ratio = halfExt > 0.0 ? m_oscillationRatio * (computeAverageExt(full) / halfExt)
                                       : m_oscillationRatio;
    kr::vector<int> ids;
    kr::vector<Point> pts;
    if (!constraintsByAnalyzer(half, halfInfo, hints, ratio, ids, pts, NonPeriodic)) {
        strokeMessage("ConstrainedCurveFitter::fitSymmetric  failure 1\n");
        strokeMessage("============== failure information =================\n");
        strokeMessage("\nold geometry info: \n");
        strokeMessagef("old sym parametric range [%lf, %lf]\n", o0, o1);
        strokeMessage("=======old full tess:\n");
        if (m_oldInfo)
            ccfTracePoints("oldGeom[%d], [%lf, %lf, %lf]\n", m_oldInfo->m_curvePnts);
        strokeMessagef("\n======= new stroke: deltaParam = %lf\n", delta);
        ccfTracePoints("_stroke[%d] = [%lf, %lf, %lf]\n", given->getStroke3D());
        ccfTracePoints("fullCurve[%d] = [%lf, %lf, %lf]\n", full);
        return false;
    }
    kr::vector<int> rIds;
    kr::vector<Point> rPts = pts;
    // Indices from the analysis count vertices of the half, whose cut ends need not be vertices of
    // the stroke, so each is translated to the nearest vertex of the full stroke.
    for (int id : ids)
        rIds.append(closestVertex(half[std::min(std::max(id, 0), half.size() - 1)], full));
    // The mirrored points are appended in reverse so that the path continues from the plane. The
    // last point of the half is its own counterpart and is skipped, as is the first when closed.
    // Four points give P0 P1 P2 P3 P2' P1' and then P0 again if closed, or P0' if open.
    const int last = closed ? 1 : 0;
    for (int i = pts.size() - 2; i >= last; --i) {
        const Point& h = half[std::min(std::max(ids[i], 0), half.size() - 1)];
        rIds.append(closestVertex(ccfMirrorPnt(h, mirror), full));
        rPts.append(ccfMirrorPnt(pts[i], mirror));
    }
    // Closed results end on their first point, as the periodic analysis
    // leaves them.
    if (closed && !rPts.empty()) {
        rIds.append(full.size() - 1);
        rPts.append(rPts.front());
    }
    m_resultIds = rIds;
    m_resultPnts = rPts;
    return adjustFitByTolerance(full);
}

bool ConstrainedCurveFitter::tessFitResults(kr::vector<Point>& tess, bool closed) const
{
    // A closed result ends with a copy of its first point. The solver closes the curve itself, so
    // the copy is left out, and two distinct entries must remain.
    const int m = m_resultPnts.size() - (closed ? 1 : 0);
    if (m_resultPnts.size() < 2 || m < 2)
        return false;
    kr::Reference<MyConstrainedCurve> curve = new MyConstrainedCurve();
    for (int i = 0; i < m; ++i)
        if (!curve->addThroughPnt(m_resultPnts[i]))
            return false;
    curve->setClosed(closed);
    krNUX::nuxCompactSpline spline;
    if (!curve->solve(spline))
        return false;
    tesselateSpline(spline, 200, tess, true);
    return tess.size() >= 2;
}

// Runs up to three rounds of solving, measuring and adding points, and returns true as soon as no
// point strays. After the third round it returns false, with the results already holding points
// that no trial curve has tested.
bool ConstrainedCurveFitter::adjustFitByTolerance(const kr::vector<Point>& p)
{
    double crit = m_fitTolerance;
    if (!m_absolute) {
        // The percentage becomes a fraction capped at 1 and never zero or below: 5 gives 0.05, 250
        // gives 1 and 0 gives 1e-6.
        double r = m_fitTolerance >= 100.0 ? 1.0 : m_fitTolerance / 100.0;
        if (r <= 0.0)
            r = 1e-6;
        crit = computeDeviationCrit(p, p, r);
    }
    const Plane* mirror = m_context ? m_context->getMirror() : nullptr;
    kr::vector<Point> prev;
    for (int pass = 0; pass < 3; ++pass) {
        kr::vector<Point> tess;
        // When the periodic setting is undecided, the shape of the previous round's curve decides.
        // The first round has none, and an empty polyline counts as open.
        if (!tessFitResults(tess, isPeriodic(prev)))
            return false;
        kr::vector<int> devs;
        if (m_periodic == Periodic)
            computePeriodicStrokeDeviationPnts(tess, m_resultPnts, ParamPolyline(p, true), crit, devs);
        else
            computeStrokeDeviationPnts(tess, p, m_resultIds, crit, devs);
        if (devs.empty())
            return true;
        // To keep the constraints symmetric, strays on the positive side of the plane are kept and
        // each is paired with the stroke vertex nearest to its mirror image. k is fixed beforehand
        // because the loop appends to the list it reads.
        if (mirror) {
            kr::vector<int> kept;
            for (int d : devs)
                if (d >= 0 && d < p.size() && mirror->eval(p[d]) > 0.0)
                    kept.append(d);
            const int k = kept.size();
            for (int i = 0; i < k; ++i)
                kept.append(closestVertex(ccfMirrorPnt(p[kept[i]], *mirror), p));
            devs = kept;
        }
        // Keying by vertex index puts added points in their place along the stroke and removes
        // duplicates. A stray at an index that is already constrained is ignored, so existing
        // constraint points keep their position.
        kr::map<int, Point> merged;
        for (int i = 0; i < m_resultIds.size(); ++i)
            merged[m_resultIds[i]] = m_resultPnts[i];
        for (int d : devs)
            if (d >= 0 && d < p.size() && !merged.contains(d))
                merged[d] = p[d];
        m_resultIds.clear();
        m_resultPnts.clear();
        for (const auto& e : merged) {
            m_resultIds.append(e.first);
            m_resultPnts.append(e.second);
        }
        prev = tess;
    }
    return false;
}

// Assigns each polygon vertex a curve parameter while keeping the vertices in order round the
// loop. It fixes two far-apart vertices first and then places the others between neighbours
// already placed, because projecting each vertex alone could jump to another branch where the
// curve passes close to itself.
void ConstrainedCurveFitter::mapPolygonOnPeriodicCurve(const kr::vector<Point>& pts, const ParamPolyline& curve,
                                                       kr::vector<double>& params)
{
    const int n = pts.size();
    params.clear();
    // With two or more vertices, vertex 0 keeps this zero, so the polygon is expected to start
    // where the curve starts.
    params.resize(n, 0.0);
    if (n == 0)
        return;
    if (n == 1) {
        params[0] = curve.project(pts[0]);
        return;
    }
    const int v = remotestVertex(pts[0], pts);
    if (v <= 0)
        return;
    Point foot;
    params[v] = curve.project(pts[v]);
    // Counts the vertices strictly between b and c going forward round the loop. With n = 6, going
    // from 4 to 1 passes 5 and 0, which gives 2. Adding n before the second remainder handles
    // negative differences.
    const auto interior = [n](int b, int c) { return ((c - b - 1) % n + n) % n; };
    kr::vector<kr::pair<int, int>> work;
    work.append(kr::pair<int, int>(0, v));
    work.append(kr::pair<int, int>(v, 0));
    // The list grows while it is walked, so it is read by index and b and c are copied out. Each
    // split leaves fewer interior vertices in both parts, so the work ends.
    for (int w = 0; w < work.size(); ++w) {
        const int b = work[w].first, c = work[w].second;
        if (interior(b, c) <= 0)
            continue;
        int d = b;
        // A span through the seam isn't one contiguous index range, so its farthest vertex from
        // the chord is searched here with wrapping indices.
        if (b > c) {
            double best = -1.0;
            for (int j = (b + 1) % n; j != c; j = (j + 1) % n) {
                const double e = pntLineSegmentMinDist2(pts[b], pts[c], pts[j], nullptr);
                if (e > best) {
                    best = e;
                    d = j;
                }
            }
        } else {
            maxChordError2(pts, b, c + 1, d);
        }
        // No interior vertex could be chosen to split the span, so its vertices all take the
        // parameter of the end that was returned.
        if (d == b || d == c) {
            const double t = params[d];
            for (int j = (b + 1) % n; j != c; j = (j + 1) % n)
                params[j] = t;
            continue;
        }
        // Both ends of the span already have parameters, which confine the projection to the
        // stretch of curve between them.
        params[d] = curve.projectPeriodic(pts[d], params[b], params[c], foot);
        if (interior(b, d) > 0)
            work.append(kr::pair<int, int>(b, d));
        if (interior(d, c) > 0)
            work.append(kr::pair<int, int>(d, c));
    }
}

// Reports at most one stroke vertex for each span between neighbouring constraint points: the one
// farthest from the curve, if it is farther than crit. One point per span keeps the constraint
// list small, since the next round measures again.
void ConstrainedCurveFitter::computePeriodicStrokeDeviationPnts(const kr::vector<Point>& tess,
                                                                const kr::vector<Point>& cpts,
                                                                const ParamPolyline& stroke, double crit,
                                                                kr::vector<int>& out)
{
    out.clear();
    const int m = cpts.size();
    const kr::vector<Point>& sp = stroke.getPnts();
    const int ns = sp.size();
    if (m < 1 || ns < 1 || tess.size() < 2)
        return;
    const ParamPolyline tessPoly(tess, false);
    kr::vector<double> tp, spar;
    // The same constraint points are mapped onto both the trial curve and the stroke, so span k
    // covers matching stretches of the two.
    mapPolygonOnPeriodicCurve(cpts, tessPoly, tp);
    mapPolygonOnPeriodicCurve(cpts, stroke, spar);
    const double crit2 = crit * crit;
    for (int k = 0; k < m; ++k) {
        // Span 0 is the closing one, from the last constraint point round to the first.
        const int a = k == 0 ? m - 1 : k - 1, b = k == 0 ? 0 : k;
        // The remainder turns an index one past the last vertex into vertex 0. A span whose two
        // bounds fall on the same vertex is empty and reports nothing.
        int i = stroke.findCapBound(spar[a]) % ns;
        const int e = stroke.findCapBound(spar[b]) % ns;
        int worst = -1;
        double worstD2 = 0.0;
        // At most one lap round the stroke.
        for (int steps = 0; i != e && steps < ns; ++steps, i = (i + 1) % ns) {
            Point foot;
            tessPoly.projectPeriodic(sp[i], tp[a], tp[b], foot);
            const double d2 = (foot - sp[i]).length2();
            if (d2 > worstD2) {
                worstD2 = d2;
                worst = i;
            }
        }
        if (worst >= 0 && worstD2 > crit2)
            out.append(worst);
    }
}

} // namespace TolvaneCM
