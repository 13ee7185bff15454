/*
 * Takes pen input through to a merged curve in two stages. The composer hands points and
 * inferences to its input manager, then pops pieces that it resamples, fairs and passes to the
 * projector together with the active stroke. The projector call takes the OverlapInfo, whose type
 * and vertex ranges the blender later uses to join the new curve to the old one. The blender picks
 * its solver from the mirror and the two periodicities, so these must be set before blend runs.
 */
#include "StrokeFitting/StrokeComposer.h"

#include <algorithm>

#include "StrokeFitting/PolylineBlender.h"
#include "StrokeFitting/PolylineSmoother.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeFitting/StrokeInputManager.h"
#include "StrokeFitting/StrokeProjector.h"

using krLinear::Point;
using krLinear::Point2;

namespace TolvaneCM {

// ------------------------------------------------------------- composer

StrokeComposer::StrokeComposer()
    : m_inputManager(new StrokeInputManager(150.0, 16.0, true)), m_projector(new StrokeProjector())
{
}

// Defined here because the header only forward-declares StrokeInputManager, while its full type is
// included in this file.
StrokeComposer::~StrokeComposer() = default;

bool StrokeComposer::addPoint(const Point2& p)
{
    m_inputManager->addPoint(p);
    return true;
}

bool StrokeComposer::addInference(const kr::Reference<IPointInference>& inf)
{
    m_inputManager->addInference(inf);
    return true;
}

// Resets the input manager alone; the active stroke and the projector stay as they are, unlike in
// clear().
void StrokeComposer::beginStroke() { m_inputManager->clear(); }

void StrokeComposer::endStroke() { m_inputManager->finish(); }

bool StrokeComposer::isStrokeEnded() const { return m_inputManager->finished(); }

void StrokeComposer::getUnformedRawPoints(kr::vector<Point2>& out) const { m_inputManager->getUnformedRawPoints(out); }

bool StrokeComposer::hasInputPoint() const { return m_inputManager->hasInputPoint(); }

const kr::vector<Point2>& StrokeComposer::getRawStroke() const { return m_inputManager->getStroke(); }

const RawStrokeInferenceInfo* StrokeComposer::getRawInferences() const { return m_inputManager->getInferences(); }

// The projector object and the smoothing permission survive; only the projector's state, the
// collected input and the reference to the active stroke go.
bool StrokeComposer::clear()
{
    m_inputManager->clear();
    if (m_projector)
        m_projector->clear();
    m_activeStroke = nullptr;
    return true;
}

void StrokeComposer::modifyRawSubStroke(kr::Reference<Stroke>& stroke, bool smooth) const
{
    const int n = stroke->getRawStroke().size();
    if (n < 3)
        return;
    // The raw curve carries the parameters of its points already; the
    // resampled points are measured once, after smoothing.
    const ParamPolyline2D& raw = stroke->getRawCurve2D();
    kr::vector<Point2> q;
    // An open curve not yet resampled can be used directly; otherwise an open polyline is rebuilt
    // from its points first. The requested count never falls below 8: 5 points ask for 8, 20 ask
    // for 20.
    if (!raw.getPeriodic() && !raw.quasilized())
        raw.quasi(q, std::max(n, 8));
    else
        ParamPolyline2D(raw.getPnts(), false).quasi(q, std::max(n, 8));
    const int m = q.size();
    bool smoothedOk = false;
    ParamPolyline2D poly;
    if (smooth) {
        Dme3rdDSmoother smoother;
        smoother.setStiffness(0.4);
        PolylineSmoothHints hints;
        // The middle point is pinned so that fairing cannot pull the piece away from it; with 8
        // points that is index 4. The hint is a 3D point, hence the zero z.
        if (m > 2) {
            const Point2& mid = q[m / 2];
            hints.fixedPnts[m / 2] = Point(mid[0], mid[1], 0.0);
        }
        kr::vector<Point2> smoothed;
        if (smoother.solve(q, smoothed, &hints)) {
            poly = ParamPolyline2D(smoothed, false);
            smoothedOk = true;
        }
    }
    // Reached both when smoothing is off and when the smoother fails, so the piece still gets its
    // resampled points.
    if (!smoothedOk)
        poly = ParamPolyline2D(q, false);
    stroke->setRawCurve(poly, true);
}

kr::Reference<Stroke> StrokeComposer::popNewSubStroke(OverlapInfo& overlap)
{
    kr::Reference<Stroke> part = m_inputManager->popNewSubStroke().get();
    if (!part)
        return nullptr;
    // Only the single part of a finished stroke may stay unsmoothed.
    const bool smooth =
        !m_inputManager->finished() || m_inputManager->getSubStrokes().size() > 1 || m_rawSmoothAllowed;
    const double s = ContextManager::instance().getSausageSize();
    modifyRawSubStroke(part, smooth);
    kr::Reference<StrokeProjectionContext> ctx = new StrokeProjectionContext(s, s, m_activeStroke);
    // Inferences are keyed by curve parameter, and resampling has changed the vertex indices. The
    // lookup therefore has to follow modifyRawSubStroke, and the context must be filled before
    // projection.
    for (const auto& e : part->getInferenceInfo()->getInferences())
        if (e.second)
            ctx->addInferencePoint(part->getRawCurve2D().closestID(e.first), e.second->getPoint());
    if (!m_projector || !m_projector->screenToModel(part, ctx, overlap))
        return nullptr;
    return part;
}

// -------------------------------------------------------------- blender

StrokeBlender::~StrokeBlender() = default;

// Higher types weaken the new stroke's two weights, stiffen the result and widen the influence
// region. Type 1 equals the member defaults; a value outside 0 to 3 changes nothing.
void StrokeBlender::setFairnessType(FairnessType f)
{
    static const double kBlenderFairness[4][4] = {
        {0.7, 0.7, 0.1, 0.5}, {0.58, 0.58, 0.3, 1.25}, {0.42, 0.42, 0.6, 2.25}, {0.3, 0.3, 0.9, 2.75}};
    if (f < 0 || f > 3)
        return;
    m_leastSqWeight = kBlenderFairness[f][0];
    m_stiffnessWeight = kBlenderFairness[f][1];
    m_stiffness = kBlenderFairness[f][2];
    m_extRatio = kBlenderFairness[f][3];
}

void StrokeBlender::setPeriodic(PeriodicType oldStroke, PeriodicType newStroke)
{
    m_oldPeriodic = oldStroke;
    m_newPeriodic = newStroke;
}

void StrokeBlender::getPeriodic(PeriodicType& oldStroke, PeriodicType& newStroke) const
{
    oldStroke = m_oldPeriodic;
    newStroke = m_newPeriodic;
}

void StrokeBlender::setMirror(const krLinear::Plane* mirror)
{
    // A null mirror only lowers the flag; the stored plane remains but getMirror no longer returns
    // it.
    m_hasMirror = mirror != nullptr;
    if (mirror)
        m_mirror = *mirror;
}

void StrokeBlender::computeInfluenceRegion(const kr::vector<Point>& oldPts, const kr::vector<Point>& newPts,
                                           const OverlapInfo& o, double ratio, int& start, int& end)
{
    const int count = oldPts.size();
    // The whole old curve is the answer unless a walk below shortens it, so the early returns for
    // an unusable overlap also leave it whole.
    start = 0;
    end = count;
    if (o.type < 0 || o.oldStartID >= o.oldEndID + 1 || o.newStartID >= o.newEndID + 1)
        return;
    if (o.oldStartID < 0 || o.oldEndID >= count || o.newStartID < 0 || o.newEndID >= newPts.size())
        return;
    const double total = strokeLength(oldPts, 0, count);
    const double lenOld = strokeLength(oldPts, o.oldStartID, o.oldEndID + 1);
    const double lenNew = strokeLength(newPts, o.newStartID, o.newEndID + 1);
    const double dStart = (oldPts[o.oldStartID] - newPts[o.newStartID]).length();
    const double dEnd = (oldPts[o.oldEndID] - newPts[o.newEndID]).length();
    // The reach is the mean overlap length times the ratio, capped by the old curve's length.
    // Lengths 10 and 14 with ratio 1.25 give 15; a gap of 2 between the end points raises that
    // side to 17.
    const double ext = std::min(total, (lenNew + lenOld) * 0.5 * ratio);
    const double after = dEnd + ext, before = dStart + ext;
    if (o.type == 2 || o.type == 3) {
        double sum = 0.0;
        for (int k = o.oldEndID + 1; k < count - 1; ++k) {
            sum += (oldPts[k + 1] - oldPts[k]).length();
            if (sum >= after) {
                // The last segment counted ends at vertex k + 1, and end is exclusive: stopping at
                // k = 6 gives 8, which keeps vertex 7. If the curve runs out first, end stays at
                // count.
                end = k + 2;
                break;
            }
        }
    }
    if (o.type == 1 || o.type == 3) {
        double sum = 0.0;
        for (int k = o.oldStartID; k > 0; --k) {
            sum += (oldPts[k] - oldPts[k - 1]).length();
            if (sum >= before) {
                start = k - 1;
                break;
            }
        }
    }
}

bool StrokeBlender::blend(const ParamPolyline& oldCurve, const ParamPolyline& newCurve, const OverlapInfo& o,
                          kr::vector<Point>& out, BlendRangeInfo& range)
{
    out.clear();
    const int nNew = newCurve.getPnts().size(), nOld = oldCurve.getPnts().size();
    if (nNew <= 1 || nOld < 1)
        return false;
    // Overlap indices can lie outside the curves, so they are clamped before any parameter is
    // looked up.
    const auto clampOld = [nOld](int i) { return std::min(std::max(i, 0), nOld - 1); };
    const auto clampNew = [nNew](int i) { return std::min(std::max(i, 0), nNew - 1); };
    const double t0 = oldCurve.getParam(clampOld(o.oldStartID)), t1 = oldCurve.getParam(clampOld(o.oldEndID));
    const double s0 = newCurve.getParam(clampNew(o.newStartID)), s1 = newCurve.getParam(clampNew(o.newEndID));
    // An overlap crossing the seam of a closed curve has t1 at or below t0, so one period of 1 is
    // added: from 0.8 to 0.1 the span is 0.3. Equal parameters mean a full turn.
    const double span = (t1 <= t0 ? t1 + 1.0 : t1) - t0;
    PolylineBlender blender(m_stiffness, m_leastSqWeight, m_stiffnessWeight);
    bool ok = false;
    // A mirror takes precedence over the plain solvers, and the reported range then covers the
    // entire output.
    if (m_hasMirror) {
        blender.setWeightAdjustmentType(BlendWeightsRamped);
        if (m_newPeriodic == Periodic)
            ok = blender.solveClosedClosedSymmetric(oldCurve, t0, newCurve, m_mirror, out);
        else if (m_oldPeriodic == Periodic)
            ok = blender.solveClosedOpenSymmetric(oldCurve, t0, span, newCurve, m_mirror, out);
        else
            ok = blender.solveSymmetric(oldCurve, t0, t1, newCurve, s0, s1, m_mirror, out);
        range.oldStartID = range.blendStartID = 0;
        range.oldEndID = range.blendEndID = out.size();
        return ok;
    }
    // Only an explicit NonPeriodic gets the open treatment; AutoPeriodic, the initial value, falls
    // through to the closed solvers, which leave range untouched.
    if (m_oldPeriodic == NonPeriodic) {
        // Type 5 discards the old curve and takes the new points unchanged.
        if (o.type == 5) {
            out = newCurve.getPnts();
            range.oldStartID = range.blendStartID = 0;
            range.oldEndID = range.blendEndID = out.size();
            return true;
        }
        int start = 0, end = nOld;
        // The region is not passed to the solver; it only tells the caller which vertices to
        // regard as affected.
        computeInfluenceRegion(oldCurve.getPnts(), newCurve.getPnts(), o, m_extRatio, start, end);
        range.oldStartID = start;
        range.oldEndID = end;
        blender.setWeightAdjustmentType(BlendWeightsRamped);
        ok = blender.solve(oldCurve, t0, t1, newCurve, s0, s1, out);
        range.blendStartID = start;
        // The old range indexes the old curve, the blend range the output. Any change in point
        // count is taken to lie inside the region: 100 old points, 110 output points and an end of
        // 60 give 70.
        range.blendEndID = end + (out.size() - nOld);
        return ok;
    }
    if (m_newPeriodic == Periodic)
        return blender.solveClosedClosed(oldCurve, t0, newCurve, out);
    return blender.solveClosedOpen(oldCurve, t0, span, newCurve, out);
}

} // namespace TolvaneCM
