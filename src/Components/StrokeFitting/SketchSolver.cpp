/*
 * Adds a settling step on top of the basic solver: solve() runs the base solve and, once the
 * composer reports the stroke ended, may call settle() to pass the active stroke to the fitter.
 * The constrained-curve solver then reads the fitter's result points back to report constraints
 * and the snaps nearest to them.
 */
#include "StrokeFitting/SketchSolver.h"

#include "StrokeFitting/ConstrainedCurveFitter.h"
#include "StrokeFitting/StrokeGeometry.h"

using krLinear::Point;

namespace TolvaneCM {

SketchSolver::~SketchSolver() = default;

bool SketchSolver::solve()
{
    if (!BasicSketchSolver::solve())
        return false;
    // A successful base solve may have changed the stroke, so an earlier settling no longer
    // counts.
    m_settled = false;
    if (m_composer->isStrokeEnded() && m_autoSettling)
        return settle();
    return true;
}

bool SketchSolver::settle()
{
    // Set before the attempt, so the flag stays true whatever the fit returns.
    m_settled = true;
    if (!m_activeStroke)
        return true;
    if (!m_fitter)
        return false;
    kr::Reference<FittingContext> context = new FittingContext();
    context->setMirror(getMirror());
    // Only an explicit Periodic counts here; AutoPeriodic is passed on as false, while
    // isPeriodic() below decides it from the points.
    context->setPeriodic(m_activeStroke->getPeriodic() == Periodic);
    return m_fitter->fit(m_activeStroke, context.get());
}

bool SketchSolver::clear()
{
    BasicSketchSolver::clear();
    if (m_fitter)
        m_fitter->clear();
    m_settled = true;
    return true;
}

void SketchSolver::getState(SketchSolverState& state) const
{
    state.m_settled = m_settled;
    state.m_autoSettling = m_autoSettling;
    state.m_settleTime = m_settleTime;
    state.m_absoluteFitTolerance = m_absoluteFitTolerance;
    state.m_fitTolerance = m_fitTolerance;
    // The cast selects the base overload; without it this method would call itself without end.
    getState(static_cast<BasicSketchSolverState&>(state));
}

bool SketchSolver::restoreState(const SketchSolverState& state)
{
    // Through the virtual slot, so that a solver's own base restore counts.
    if (!restoreState(static_cast<const BasicSketchSolverState&>(state)))
        return false;
    m_settled = state.m_settled;
    m_autoSettling = state.m_autoSettling;
    m_settleTime = state.m_settleTime;
    m_absoluteFitTolerance = state.m_absoluteFitTolerance;
    m_fitTolerance = state.m_fitTolerance;
    return true;
}

ConstrainedCurveSketchSolver::ConstrainedCurveSketchSolver() { m_fitter = new ConstrainedCurveFitter(); }

ConstrainedCurveSketchSolver::~ConstrainedCurveSketchSolver() = default;

// Null when setFitter() has installed another kind of strategy; getPositionConstraints() then
// returns an empty list.
kr::Reference<ConstrainedCurveFitter> ConstrainedCurveSketchSolver::getCCFitter() const
{
    return dynamic_cast<ConstrainedCurveFitter*>(m_fitter.get());
}

void ConstrainedCurveSketchSolver::getPositionConstraints(kr::vector<Point>& out) const
{
    out.clear();
    kr::Reference<ConstrainedCurveFitter> f = getCCFitter();
    kr::vector<int> ids;
    if (f)
        f->getFitResults(ids, out);
}

bool ConstrainedCurveSketchSolver::isPeriodic() const
{
    if (!m_activeStroke)
        return false;
    if (m_activeStroke->getPeriodic() == Periodic)
        return true;
    if (m_activeStroke->getPeriodic() == AutoPeriodic)
        return ConstrainedCurveFitter::isPolylinePeriodic(m_activeStroke->getStroke3D());
    return false;
}

// Keys are indices into the fitter's result points, not raw stroke indices. If two snaps are both
// nearest to point 3, out[3] keeps the one visited last. Without a stroke or helper the map comes
// back empty.
void ConstrainedCurveSketchSolver::getConstrainedInferences(RawInferenceMap& out) const
{
    out.clear();
    if (!m_activeStroke)
        return;
    kr::vector<Point> pts;
    getPositionConstraints(pts);
    const IInferenceHelper* helper = ContextManager::instance().getInferenceHelper();
    if (!helper)
        return;
    for (const auto& e : m_activeStroke->getInferenceInfo()->getInferences()) {
        if (!e.second || !helper->constrainable(e.second))
            continue;
        const int id = closestVertex(e.second->getPoint(), pts, 0, pts.size());
        // A negative index means no vertex was found, so the snap is left out.
        if (id >= 0)
            out[id] = e.second;
    }
}

} // namespace TolvaneCM
