/*
 * Builds one curve step by step: each solve takes a sub-stroke from the composer and works it into
 * m_activeStroke, the state shared by nearly every method here. The first part becomes the active
 * stroke and is faired whole; later parts are blended in and faired only around the blend. Snaps
 * and then input modifiers reshape the result, with the view projection renewed after each change.
 * Modifiers are kept by the projector inside a StrokeComposer, so the methods that set them return
 * false when another kind of composer is installed. Saving and restoring also cover the settings
 * held by the ContextManager singleton, not just the solver's own.
 */
#include "StrokeFitting/BasicSketchSolver.h"

#include <algorithm>

#include "StrokeFitting/DmeDeformer.h"
#include "StrokeFitting/InputModifiers.h"
#include "StrokeFitting/PolylineFairer.h"
#include "StrokeFitting/PolylineSmoother.h"
#include "StrokeFitting/StrokeComposer.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeFitting/StrokeProjector.h"

using krLinear::Point;
using krLinear::Vector;

namespace TolvaneCM {

namespace {

// Without an inference helper nothing counts as constrainable, so snaps neither pull the curve nor
// show up in getConstrainedInferences.
bool bssConstrainable(const kr::Reference<IPointInference>& inf)
{
    const IInferenceHelper* helper = ContextManager::instance().getInferenceHelper();
    return helper && inf && helper->constrainable(inf);
}

} // namespace

BasicSketchSolver::BasicSketchSolverState::BasicSketchSolverState() = default;
BasicSketchSolver::BasicSketchSolverState::BasicSketchSolverState(const BasicSketchSolverState&) = default;
BasicSketchSolver::BasicSketchSolverState& BasicSketchSolver::BasicSketchSolverState::operator=(
    const BasicSketchSolverState&) = default;
BasicSketchSolver::BasicSketchSolverState::~BasicSketchSolverState() = default;

BasicSketchSolver::BasicSketchSolver() : m_composer(new StrokeComposer()), m_blender(new StrokeBlender()) {}

BasicSketchSolver::~BasicSketchSolver() = default;

// Null has two causes: setComposer installed something other than a StrokeComposer, or that
// composer's projector is missing or not a StrokeProjector. Callers have to test the result.
StrokeProjector* BasicSketchSolver::strokeProjector() const
{
    const auto* composer = dynamic_cast<const StrokeComposer*>(m_composer.get());
    return composer ? dynamic_cast<StrokeProjector*>(composer->getStrokeProjector().get()) : nullptr;
}

void BasicSketchSolver::setFairness(double fairness)
{
    m_fairness = fairness;
    m_composer->setRawSmoothAllowed(fairness >= 0.02);
}

bool BasicSketchSolver::beginSketch()
{
    m_composer->beginStroke();
    return true;
}

bool BasicSketchSolver::endSketch()
{
    m_composer->endStroke();
    return true;
}

bool BasicSketchSolver::clear()
{
    // Drops the reference instead of emptying the stroke, so the next solve takes the path for a
    // first part. m_activeCurve and the input modifiers are not touched here.
    m_activeStroke = nullptr;
    m_blender->clear();
    m_composer->clear();
    return true;
}

void BasicSketchSolver::getActiveCurve(kr::vector<Point>& out) const
{
    out.clear();
    if (m_activeStroke)
        out = m_activeStroke->getStroke3D();
}

// False means there was no new sub-stroke, the blend failed or the composer is not a
// StrokeComposer. In that last case the active stroke has already taken in the new part.
bool BasicSketchSolver::solve()
{
    m_composer->setActiveStroke(m_activeStroke);
    OverlapInfo overlap;
    kr::Reference<Stroke> part = m_composer->popNewSubStroke(overlap);
    if (!part)
        return false;
    IViewProjector* vp = ContextManager::instance().getViewProjector();
    // An active stroke without points counts as none. restoreState can leave one like that, and
    // the part then simply replaces it.
    if (m_activeStroke && !m_activeStroke->getStroke3D().empty()) {
        combineInferences(part);
        m_blender->setPeriodic(m_activeStroke->getPeriodic(), part->getPeriodic());
        kr::vector<Point> out;
        BlendRangeInfo range;
        // A stroke's curve is parameterised by length already; only a
        // closed or resampled one is made afresh as an open polyline.
        auto open = [](const Stroke& s, ParamPolyline& made) -> const ParamPolyline& {
            const ParamPolyline& c = s.getCurve3D();
            if (!c.getPeriodic() && !c.quasilized())
                return c;
            made = ParamPolyline(s.getStroke3D(), false);
            return made;
        };
        // These must outlive the blend call, because open may return a reference to one of them
        // instead of to the stroke's own curve.
        ParamPolyline madeOld, madeNew;
        if (!m_blender->blend(open(*m_activeStroke, madeOld), open(*part, madeNew), overlap, out, range))
            return false;
        if (m_activeStroke->getPeriodic() != Periodic) {
            ParamPolyline P(out, false);
            const int n = out.size();
            if (n > 0) {
                // Resampling renumbers the vertices, so the blend range is carried across as curve
                // parameters, read before quasilize. The end index is exclusive, hence the - 1
                // here and the + 1 below. With range 10 to 20 the parameters of vertices 10 and 19
                // are kept; if their closest vertices afterwards are 14 and 27, the range becomes
                // 14 to 28.
                const double t0 = P.getParam(std::min(std::max(range.blendStartID, 0), n - 1));
                const double t1 = P.getParam(std::min(std::max(range.blendEndID - 1, 0), n - 1));
                P.quasilize(0);
                range.blendStartID = P.closestID(t0);
                range.blendEndID = P.closestID(t1) + 1;
            }
            m_activeStroke->setCurve3D(P);
        } else {
            // A closed stroke ends on a copy of its first point, so a gap left by the blend is
            // closed by moving the last vertex.
            if (!out.empty() && out.front() != out.back())
                out.back() = out.front();
            m_activeStroke->setStroke3D(out);
        }
        // The ends of the new part mark where fresh input meets the old curve, which is where
        // fairExt looks for the stretch to smooth.
        if (m_activeStroke->getPeriodic() == NonPeriodic && !part->getStroke3D().empty())
            fairExt(m_activeStroke, range, part->getStroke3D().front(), part->getStroke3D().back());
    } else {
        m_activeStroke = part;
        fair(m_activeStroke, 0, m_activeStroke->getStroke3D().size());
    }
    m_activeStroke->viewProjection(vp, false);
    // Pulling to the snaps moves vertices, so the projection made just above is stale and has to
    // be made again.
    if (repostionInferencePoints())
        m_activeStroke->viewProjection(vp, false);
    if (!dynamic_cast<StrokeComposer*>(m_composer.get()))
        return false;
    if (StrokeProjector* projector = strokeProjector()) {
        for (const kr::Reference<IInputModifier>& m : projector->getModifiers()) {
            m->postprocess(m_activeStroke);
            // Renewed inside the loop so that each modifier starts from a projection that matches
            // what the one before it left.
            m_activeStroke->viewProjection(vp, false);
        }
    }
    return true;
}

// Smooths vertices first to end - 1 and leaves the others in place. The range is clamped to the
// stroke; when it is empty or the fairer fails, the stroke is unchanged and the result is false.
bool BasicSketchSolver::fair(kr::Reference<Stroke>& stroke, int first, int end) const
{
    const kr::vector<Point>& pts = stroke->getStroke3D();
    const int n = pts.size();
    first = std::max(first, 0);
    end = std::min(end, n);
    if (end <= first)
        return false;
    // Hints are keyed by position within the range, not within the stroke. For range 10 to 20 of
    // 30 points, key 0 holds the direction from vertex 9 to 10 and key 9 that from 19 to 20, so
    // the smoothed piece joins its fixed neighbours without a kink. A side that reaches the
    // stroke's end, or whose two points coincide, gets no hint.
    PolylineSmoothHints hints;
    if (first > 0) {
        Vector t = pts[first] - pts[first - 1];
        if (t.normalize())
            hints.tangents[0] = t;
    }
    if (end < n) {
        Vector t = pts[end] - pts[end - 1];
        if (t.normalize())
            hints.tangents[end - 1 - first] = t;
    }
    kr::vector<Point> faired;
    if (!PolylineFairer(pts, first, end, m_fairness).fair(faired, &hints) || faired.size() != end - first)
        return false;
    // Works on a copy, since pts refers to the stroke's own points and setStroke3D replaces them.
    kr::vector<Point> all = pts;
    for (int i = first; i < end; ++i)
        all[i] = faired[i - first];
    stroke->setStroke3D(all);
    return true;
}

int BasicSketchSolver::computeTangentID(const kr::vector<Point>& v, int id, int dir, const Point& p)
{
    const int c = v.size();
    if (c == 0)
        return -1;
    // At an end and facing outwards there is nothing to walk over, so that end is the answer.
    if (id <= 0 && dir <= 0)
        return 0;
    if (id >= c - 1 && dir >= 0)
        return c - 1;
    id = std::min(std::max(id, 0), c - 1);
    if (c < 2)
        return id;
    Vector d;
    if (id <= 0)
        d = v[1] - v[0];
    else if (id >= c - 1)
        d = v[c - 1] - v[c - 2];
    else
        d = v[id + dir] - v[id];
    // Reflects p across the line through v[id] along d. If p lies on that line, or d has no
    // length, the mirror image equals p and id is returned without a walk.
    const double l2 = d.length2();
    Point mirrored = p;
    if (l2 > 0.0) {
        const Point F = v[id] + d * (dot(p - v[id], d) / l2);
        mirrored = F + (F - p);
    }
    if (mirrored == p)
        return id;
    // Walks once as seen from p and once from its mirror image, then keeps the stop nearer to id,
    // so the result does not depend on which side p lies. Take (0,0), (1,0), (2,0), (3,3), (3,6)
    // with id 0, dir 1 and p (1,-1): the mirror is (1,1), the walk from p stops at vertex 2, the
    // one from the mirror reaches 4, and 2 is returned.
    int lasts[2] = {id, id};
    const Point xs[2] = {p, mirrored};
    for (int k = 0; k < 2; ++k) {
        const Point& x = xs[k];
        int g = id + dir;
        if (g < 0 || g >= c)
            continue;
        // The first triangle sets the reference turn and its far vertex is accepted untested.
        // Later triangles are compared with this one, not with their neighbour, and a zero product
        // does not end the walk.
        const Vector R = cross(v[id] - x, v[g] - x);
        int last = g;
        for (g += dir; g >= 0 && g < c; g += dir) {
            const Vector T = cross(v[g - dir] - x, v[g] - x);
            if (dot(T, R) < 0.0)
                break;
            last = g;
        }
        lasts[k] = last;
    }
    return dir > 0 ? std::min(lasts[0], lasts[1]) : std::max(lasts[0], lasts[1]);
}

// Finds the vertices nearest to the new part's ends within the blend range, then widens the
// stretch outwards from them with computeTangentID before fairing it.
bool BasicSketchSolver::fairExt(kr::Reference<Stroke>& stroke, const BlendRangeInfo& range, const Point& newFirst,
                                const Point& newLast) const
{
    const kr::vector<Point>& pts = stroke->getStroke3D();
    const int a = closestVertex(newFirst, pts, range.blendStartID, range.blendEndID + 1);
    const int b = closestVertex(newLast, pts, range.blendStartID, range.blendEndID + 1);
    // At least one vertex must lie strictly between the two, otherwise there is nothing to smooth.
    if (a < 0 || b < 0 || a >= b - 1)
        return false;
    const int ta = computeTangentID(pts, a + 1, -1, newFirst);
    const int tb = computeTangentID(pts, b - 1, 1, newLast);
    if (ta < 0 || tb < 0)
        return false;
    // The end is exclusive, so vertex tb keeps its place and only gives the closing tangent, while
    // ta itself may move.
    return fair(stroke, ta, tb);
}

// Numbers the entries 0, 1, 2 and so on, the part's first: two from the part and three from the
// active stroke get keys 0 to 1 and 2 to 4. Keeping the old keys could let entries overwrite each
// other. The new keys are ordinals, not curve parameters.
void BasicSketchSolver::combineInferences(const kr::Reference<Stroke>& part)
{
    InferenceMap table;
    double key = 0.0;
    for (const auto& e : part->getInferenceInfo()->getInferences())
        table[key++] = e.second;
    for (const auto& e : m_activeStroke->getInferenceInfo()->getInferences())
        table[key++] = e.second;
    m_activeStroke->setInferences(table);
}

bool BasicSketchSolver::repostionInferencePoints()
{
    if (!m_activeStroke || m_activeStroke->getInferenceInfo()->getInferences().empty())
        return false;
    // Has to come before the loop below, which reads the keys as curve parameters, while
    // combineInferences leaves plain ordinals there.
    m_activeStroke->repositionInferenceInfo();
    PolylineSmoothHints hints;
    const ParamPolyline& c3 = m_activeStroke->getCurve3D();
    // When two snaps fall on the same vertex, the later one wins.
    for (const auto& e : m_activeStroke->getInferenceInfo()->getInferences())
        if (bssConstrainable(e.second))
            hints.fixedPnts[c3.closestID(e.first)] = e.second->getPoint();
    if (hints.fixedPnts.empty())
        return false;
    const kr::vector<Point>& pts = m_activeStroke->getStroke3D();
    const int n = pts.size();
    const bool periodic = m_activeStroke->getPeriodic() == Periodic;
    // Pins an open curve's end if the nearest snap is at least a fifth of the length away. On a
    // curve of length 100, a first snap at 25 pins vertex 0, while one at 10 leaves the start free
    // to follow. The contains tests keep a snap on the end itself from being overwritten.
    if (!periodic && n > 0) {
        const double total = strokeLength(pts, 0, n);
        const int first = hints.fixedPnts.begin()->first;
        int last = first;
        for (const auto& e : hints.fixedPnts)
            last = e.first;
        // Snaps well inside the curve leave its ends where they are.
        if (strokeLength(pts, 0, first + 1) >= 0.2 * total && !hints.fixedPnts.contains(0))
            hints.fixedPnts[0] = pts[0];
        if (strokeLength(pts, last, n) >= 0.2 * total && !hints.fixedPnts.contains(n - 1))
            hints.fixedPnts[n - 1] = pts[n - 1];
    }
    DmeDeformer deformer;
    deformer.setPeriodic(periodic);
    kr::vector<Point> result;
    if (!deformer.deform(pts, result, &hints))
        return false;
    m_activeStroke->setStroke3D(result);
    return true;
}

// Keys are the indices of the vertices nearest to the snap points, so of several snaps sharing a
// vertex only the last is reported.
void BasicSketchSolver::getConstrainedInferences(RawInferenceMap& out) const
{
    out.clear();
    if (!m_activeStroke)
        return;
    const kr::vector<Point>& pts = m_activeStroke->getStroke3D();
    for (const auto& e : m_activeStroke->getInferenceInfo()->getInferences()) {
        if (!bssConstrainable(e.second))
            continue;
        const int id = closestVertex(e.second->getPoint(), pts);
        if (id >= 0)
            out[id] = e.second;
    }
}

bool BasicSketchSolver::setActiveCurve(const kr::Reference<ICurve>& curve)
{
    m_activeCurve = curve;
    if (curve) {
        // Refills an existing stroke in place, so whoever holds it through getActiveStroke sees
        // the new curve.
        if (m_activeStroke)
            m_activeStroke->clear();
        else
            m_activeStroke = new Stroke();
        kr::vector<Point> pts;
        tessCurve(curve.get(), 200, pts);
        kr::vector<Point> even;
        // The polyline is treated as open even for a periodic curve; periodicity is set on the
        // stroke separately below.
        ParamPolyline(pts, false).quasi(even, 0);
        m_activeStroke->setStroke3D(even);
        m_activeStroke->viewProjection(ContextManager::instance().getViewProjector(), true);
        m_activeStroke->setPeriodic(curve->isPeriodic() ? Periodic : NonPeriodic);
    } else {
        m_activeStroke = nullptr;
    }
    if (const auto* composer = dynamic_cast<const StrokeComposer*>(m_composer.get()))
        if (composer->getStrokeProjector())
            composer->getStrokeProjector()->setMajorStrokeRatio(m_activeStroke ? 1.25 : 5.0);
    return false;
}

// The modifier is given the active curve's points as they are now, and none if there is no active
// stroke. Set the curve first; later solves do not refresh the points.
bool BasicSketchSolver::setEndFixed(WhichEndPntType which)
{
    StrokeProjector* projector = strokeProjector();
    if (!projector)
        return false;
    kr::vector<Point> pts;
    getActiveCurve(pts);
    projector->addInputModifier(new FixEndInputModifier(pts, which));
    return true;
}

bool BasicSketchSolver::setEndAlongSpline(WhichEndPntType which, const kr::Reference<ICurve>& curve)
{
    StrokeProjector* projector = strokeProjector();
    if (!projector)
        return false;
    kr::vector<Point> pts;
    getActiveCurve(pts);
    projector->addInputModifier(new AlongCurveInputModifier(pts, which, curve));
    return true;
}

// Redirects any trim modifier already present instead of adding another, so repeated calls do not
// pile up.
bool BasicSketchSolver::setTrimModifier(WhichEndPntType which)
{
    StrokeProjector* projector = strokeProjector();
    if (!projector)
        return false;
    bool found = false;
    for (const kr::Reference<IInputModifier>& m : projector->getModifiers())
        if (auto* t = dynamic_cast<TrimEndModifier*>(m.get())) {
            t->setWhichEndPnt(which);
            found = true;
        }
    if (!found)
        projector->addInputModifier(new TrimEndModifier(which));
    return true;
}

bool BasicSketchSolver::cleanInputModifiers()
{
    StrokeProjector* projector = strokeProjector();
    if (!projector)
        return false;
    projector->cleanInputModifiers();
    return true;
}

// Some fields are written only under a condition: the stroke state needs an active stroke, and the
// curve and projector states need a state helper. Otherwise they keep what the caller passed in,
// so start from a fresh state.
void BasicSketchSolver::getState(BasicSketchSolverState& state) const
{
    const ContextManager& ctx = ContextManager::instance();
    const IStateHelper* helper = ctx.getStateHelper();
    if (m_activeStroke)
        m_activeStroke->getState(state.m_strokeState);
    state.m_rawStroke = m_composer->getRawStroke();
    state.m_rawInferenceStates.clear();
    if (helper) {
        if (const RawStrokeInferenceInfo* raw = m_composer->getRawInferences())
            for (const auto& e : raw->getInferences())
                if (IPointInferenceState* s = helper->saveIPointInference(e.second.get()))
                    state.m_rawInferenceStates[e.first] = s;
        state.m_curveState = m_activeCurve ? helper->saveICurve(m_activeCurve.get()) : nullptr;
        state.m_viewProjectorState = helper->saveIViewProjector(ctx.getViewProjector());
    }
    state.m_sausageSize = ctx.getSausageSize();
    state.m_activeSurfaceEnabled = ctx.isActiveSurfaceEnabled();
    // All four planes and lengths are saved whatever the switch says:
    // restoring installs them all.
    ctx.getActivePlane(state.m_activePlane);
    state.m_groundPlane = ctx.getGroundPlane();
    ctx.getTrimLengths(state.m_trimLengthFirst, state.m_trimLengthLast);
    state.m_stiffness = m_blender->getStiffness();
    state.m_newStrokeStiffnessWeight = m_blender->getNewStrokeStiffnessWeight();
    state.m_newStrokeLeastSqWeight = m_blender->getNewStrokeLeastSqWeight();
    const krLinear::Plane* mirror = m_blender->getMirror();
    // The flag tells restoreState whether m_mirror holds a plane or is to be ignored.
    state.m_hasMirror = mirror != nullptr;
    if (mirror)
        state.m_mirror = *mirror;
}

bool BasicSketchSolver::restoreState(const BasicSketchSolverState& state)
{
    ContextManager& ctx = ContextManager::instance();
    ctx.setSausageSize(state.m_sausageSize);
    // With the switch off null is passed, and the saved active plane is not used.
    ctx.setActivePlane(state.m_activeSurfaceEnabled ? &state.m_activePlane : nullptr);
    ctx.setGroundPlane(state.m_groundPlane);
    ctx.setTrimLengths(state.m_trimLengthFirst, state.m_trimLengthLast);
    m_blender->setStiffness(state.m_stiffness);
    m_blender->setNewStrokeLeastSqWeight(state.m_newStrokeLeastSqWeight);
    m_blender->setNewStrokeStiffnessWeight(state.m_newStrokeStiffnessWeight);
    m_blender->setMirror(state.m_hasMirror ? &state.m_mirror : nullptr);
    m_composer->clear();
    const IStateHelper* helper = ctx.getStateHelper();
    m_activeCurve = helper && state.m_curveState ? helper->restoreICurve(state.m_curveState.get()) : nullptr;
    // A stroke exists after every restore, possibly without points, which solve treats like having
    // none.
    if (!m_activeStroke)
        m_activeStroke = new Stroke();
    m_activeStroke->restoreState(state.m_strokeState);
    if (helper)
        ctx.setViewProjector(helper->restoreIViewProjector(state.m_viewProjectorState.get()));
    return true;
}

} // namespace TolvaneCM
