/*
 * Drives a pen sketch of a constrained curve and brings the result back into the model.
 * StrokeCurveImpl feeds screen points and snaps to the sketch solver, and on settling rebuilds the
 * curve's operator from the solved points; epStrokeCurve wraps it, adds an evaluation context of
 * its own on the group and evaluates the group after settling. The usual order is choosing the
 * curve, begin, addPoint for the stroke, end, then settle. The view projector, the helpers and the
 * active plane sit in one shared ContextManager, so begin saves the active surface and end puts it
 * back.
 */
#include "AddIns/CommonModel/Constraints/StrokeCurve.h"

#include <cstdio>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Contexts/PointInference.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/EntityKey.h"
#include "StrokeFitting/ConstrainedCurveFitter.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/SketchSolver.h"
#include "StrokeFitting/Stroke.h"
#include "StrokeFitting/StrokeComposer.h"
#include "StrokeFitting/StrokeInputManager.h"

namespace epCommonModel {

namespace {

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
}

}  // namespace

// ---- StrokeCurveImpl ----

StrokeCurveImpl::StrokeCurveImpl()
    : m_solver(new TolvaneCM::ConstrainedCurveSketchSolver()), m_inferenceHelper(new InferenceHelper())
{
    // Settling is left to settle(), which follows it with the rebuild of the curve's operator; a
    // solver that settled by itself would skip that second half.
    m_solver->setAutoSettling(false);
    // The context manager is one shared instance, so the two helpers set here serve everyone who
    // uses it, not just this object.
    TolvaneCM::ContextManager& ctx = TolvaneCM::ContextManager::instance();
    ctx.setInferenceHelper(kr::Reference<TolvaneCM::IInferenceHelper>(m_inferenceHelper.get()));
    ctx.setStateHelper(kr::Reference<TolvaneCM::IStateHelper>(new StateHelper()));
}

StrokeCurveImpl::~StrokeCurveImpl()
{
    m_inferenceHelper = kr::Reference<InferenceHelper>();
    m_solver = kr::Reference<TolvaneCM::ConstrainedCurveSketchSolver>();
    m_referenceCurves.clear();
}

kr::Reference<StrokeCurveImpl> StrokeCurveImpl::create() { return kr::Reference<StrokeCurveImpl>(new StrokeCurveImpl()); }

// The curve, its reference curves and its planes are remembered as identifiers and looked up here
// at each use, so an entity that has been removed shows up as null instead of a dangling pointer.
// Identifier 0 stands for none and is not looked up.
epKernel::Entity* StrokeCurveImpl::entityById(uint64_t id) const
{
    epDC::DCGroup* group = m_group.get();
    return group && id ? group->getEntity(epKernel::EntityKey(id)) : nullptr;
}

NurbsCurve* StrokeCurveImpl::getActiveCurve() const { return dynamic_cast<NurbsCurve*>(entityById(m_activeCurveId)); }

kr::vector<NurbsCurve*> StrokeCurveImpl::getReferenceCurves() const
{
    // Identifiers that no longer lead to a curve are dropped, so the result can be shorter than
    // m_referenceCurves.
    kr::vector<NurbsCurve*> out;
    for (uint64_t id : m_referenceCurves)
        if (auto* c = dynamic_cast<NurbsCurve*>(entityById(id)))
            out.append(c);
    return out;
}

// A null group is refused and leaves the current one in place. Moving to another group drops the
// active curve, because its identifier is looked up in m_group and would be meaningless, or name
// another entity, in the new one.
int StrokeCurveImpl::setGroup(epDC::DCGroup* group)
{
    if (!group)
        return eBadArgument;
    if (group != m_group.get())
        updateActiveCurve(nullptr);
    m_group = group;
    return eDone;
}

void StrokeCurveImpl::updateActiveCurve(NurbsCurve* curve) { m_activeCurveId = curve ? curve->getId() : 0; }

// Null means that a new curve will be drawn and succeeds at once. For an existing curve the group
// is taken from its membership, and its shape and ties are read into the solver; eBadArgument
// means it is in no design-capture group, eReadFailed that no operator builds it.
int StrokeCurveImpl::setActiveCurve(NurbsCurve* curve)
{
    // Has to come first: extractOldCurveInfo below sets new end modifiers for ends that lie on
    // other curves, and a later clean would wipe them.
    m_solver->cleanInputModifiers();
    updateActiveCurve(curve);
    // Snaps near another curve's end are turned into point ties for new curves only, unless
    // setEnableCstrConversion changes this afterwards; convertConstraint reads the flag.
    m_enableCstrConversion = curve == nullptr;
    if (!curve)
        return eDone;
    epKernel::Group* owner = curve->getMembership();
    if (!epDC::DCGroup::isDCGroup(owner)) {
        updateActiveCurve(nullptr);
        return eBadArgument;
    }
    // The isDCGroup test above makes this cast valid. The member is set directly because setGroup
    // would clear the active curve just stored if the group differs.
    m_group = static_cast<epDC::DCGroup*>(owner);
    return extractOldCurveInfo(curve) ? eDone : eReadFailed;
}

bool StrokeCurveImpl::setupIsOk() const
{
    // The inference helper was put there by the constructor; the view projector has to be supplied
    // from elsewhere before a sketch can begin.
    const TolvaneCM::ContextManager& ctx = TolvaneCM::ContextManager::instance();
    return ctx.getViewProjector() && ctx.getInferenceHelper();
}

int StrokeCurveImpl::begin()
{
    if (!setupIsOk())
        return eNotSetUp;
    NurbsCurve* curve = getActiveCurve();
    ConstrainedCurveOperator* op = curve ? ConstrainedCurveOperator::getOperatorForEntity(curve) : nullptr;
    TolvaneCM::ContextManager& ctx = TolvaneCM::ContextManager::instance();
    // The surface state is saved before a plane is made active below, or restoreActiveSurface
    // would bring back the sketch's own plane.
    m_savedActiveSurfaceEnabled = ctx.isActiveSurfaceEnabled();
    m_savedHasActivePlane = ctx.getActivePlane(m_savedActivePlane);
    m_surfaceSaved = true;
    // A new curve has no operator and so no plane; it is drawn on whatever surface is already
    // active.
    if (WorkPlane* plane = op ? getCurveOnPlane(op) : nullptr) {
        const krLinear::Plane base = plane->getBasePlane();
        // The base plane gives a point and a normal, but the active plane also needs two axes in
        // it. With a normal of (0,0,2) and u = (1,0,0), the cross product is (0,2,0) and v becomes
        // (0,1,0); normalizing keeps the length of the normal out of the axes.
        const krLinear::Vector n(base.normal);
        const krLinear::Vector u(n.orthogonalVector().normalized());
        const krLinear::Vector v(cross(n, u).normalized());
        const krLinear::ParamPlane active(base.point, base.normal, u, v, false);
        ctx.setActiveSurfaceEnabled(true);
        ctx.setActivePlane(&active);
    }
    // Chosen before the sketch starts, from the ties the curve has now; a null curve leaves both
    // ends free to be trimmed.
    setTrimEndModifier(curve);
    return m_solver->beginSketch() ? eDone : eRefused;
}

void StrokeCurveImpl::restoreActiveSurface()
{
    // The flag makes a second call do nothing, so state changed since the last restore is not
    // overwritten with old values.
    if (!m_surfaceSaved)
        return;
    TolvaneCM::ContextManager& ctx = TolvaneCM::ContextManager::instance();
    ctx.setActiveSurfaceEnabled(m_savedActiveSurfaceEnabled);
    // When no plane was active at begin, m_savedActivePlane does not hold one, so null is passed
    // in its place.
    if (m_savedHasActivePlane)
        ctx.setActivePlane(&m_savedActivePlane);
    else
        ctx.setActivePlane(nullptr);
    m_surfaceSaved = false;
}

int StrokeCurveImpl::end()
{
    // The plane begin made active is the sketch's only: whatever happens
    // here, the sketch context gets its own surface back.
    if (!setupIsOk()) {
        restoreActiveSurface();
        return eNotSetUp;
    }
    // The final solve runs only for a sketch that ended, and before the surface is restored, so it
    // still sees the plane the stroke was drawn on. Its answer does not change the return value.
    const bool ended = m_solver->endSketch();
    if (ended)
        m_solver->solve();
    restoreActiveSurface();
    return ended ? eDone : eRefused;
}

// Settles the solver and then writes its points into the model. The return value tells which step
// stopped: eNotSetUp for the context, eRefused for the solver, eReadFailed for the rebuild. The
// group is not evaluated here; evaluate() does that.
int StrokeCurveImpl::settle()
{
    say("StrokeCurveImpl::settle 1");
    if (!setupIsOk()) {
        say("StrokeCurveImpl::settle fail 1  ===============");
        return eNotSetUp;
    }
    say("StrokeCurveImpl::settle 2");
    if (!m_solver->settle()) {
        say("StrokeCurveImpl::settle fail 2  ===============");
        return eRefused;
    }
    say("StrokeCurveImpl::settle 3");
    say("StrokeCurveImpl::settle 4");
    // Reads the solver's position constraints, so it may run only after the solver has settled.
    if (!reconstructCurve()) {
        say("StrokeCurveImpl::settle fail 3  ===============");
        return eReadFailed;
    }
    say("StrokeCurveImpl::settle 5");
    return eDone;
}

void StrokeCurveImpl::evaluate()
{
    epDC::DCGroup* group = m_group.get();
    if (!group)
        return;
    epDC::DCEvaluationContext* context = group->getDCEvaluationContext(nullptr, nullptr);
    // When the group gives no design-capture context, its present one is cleared and the group is
    // asked once more; evaluation goes ahead even if the second try gives null.
    if (!context) {
        group->setEvaluationContext(nullptr);
        context = group->getDCEvaluationContext(nullptr, nullptr);
    }
    // Solver state left on the context is dropped before the group is evaluated with the rebuilt
    // curve.
    if (context)
        context->setSolverState(nullptr);
    say("StrokeCurveImpl::evaluate 1");
    group->evaluate(group->getEvaluationContext(nullptr, nullptr));
    say("StrokeCurveImpl::evaluate 2");
}

int StrokeCurveImpl::addPoint(const krLinear::Point2Flt& p, bool& solved)
{
    return addPoint(p, kr::Reference<PointInference>(), solved);
}

// Adds one screen point, optionally with the snap found for it, and solves. eDone with solved
// false means the point was taken but the solve did not succeed. On eNotSetUp solved is not
// written, so read it only after another answer.
int StrokeCurveImpl::addPoint(const krLinear::Point2Flt& p, const kr::Reference<PointInference>& inference,
                              bool& solved)
{
    if (!setupIsOk())
        return eNotSetUp;
    solved = false;
    if (!m_solver->addPoint(krLinear::Point2(p[0], p[1])))
        return eRefused;
    // The snap follows its point and precedes the solve, so this solve can already use it. One
    // that isValidInference turns down, such as a snap onto the sketched curve itself, is left out
    // and the point still counts.
    if (!inference.isNull() && isValidInference(inference))
        m_solver->addInference(kr::Reference<TolvaneCM::IPointInference>(inference.get()));
    solved = m_solver->solve();
    return eDone;
}

bool StrokeCurveImpl::setEndFixed(TolvaneCM::WhichEndPntType which)
{
    // Needs an existing curve whose end can be held; setEndAlongSpline has no such condition and
    // works for a new curve too.
    return getActiveCurve() && m_solver->setEndFixed(which);
}

bool StrokeCurveImpl::setEndAlongSpline(TolvaneCM::WhichEndPntType which, const kr::Reference<TolvaneCM::ICurve>& curve)
{
    return m_solver->setEndAlongSpline(which, curve);
}

bool StrokeCurveImpl::cleanInputModifiers() { return m_solver->cleanInputModifiers(); }

void StrokeCurveImpl::clear()
{
    updateActiveCurve(nullptr);
    m_solver->clear();
}

bool StrokeCurveImpl::isSettled() const { return m_solver->isSettled(); }

// Gives the solver's points, which can differ from the model curve until settle() has rebuilt it;
// the overload without arguments finds the model entity instead.
void StrokeCurveImpl::getActiveCurve(kr::vector<krLinear::Point>& out) const { m_solver->getActiveCurve(out); }

kr::Reference<TolvaneCM::Stroke> StrokeCurveImpl::getActiveStroke() { return m_solver->getActiveStroke(); }

kr::Reference<TolvaneCM::ConstrainedCurveSketchSolver> StrokeCurveImpl::getSolver() const { return m_solver; }

// Takes the end from the solver's 3D stroke, not from the model curve, though an active model
// curve is still required. On false, out is left as it was.
bool StrokeCurveImpl::getCurveEnd(bool last, krLinear::Point& out) const
{
    kr::Reference<TolvaneCM::Stroke> stroke = m_solver->getActiveStroke();
    if (!getActiveCurve() || stroke.isNull() || stroke->getStroke3D().empty())
        return false;
    out = last ? stroke->getStroke3D().back() : stroke->getStroke3D().front();
    return true;
}

bool StrokeCurveImpl::getCurveFirstPnt(krLinear::Point& out) const { return getCurveEnd(false, out); }

bool StrokeCurveImpl::getCurveLastPnt(krLinear::Point& out) const { return getCurveEnd(true, out); }

// Stored in the shared context manager, so the value reaches other sketches as well and outlives
// this object.
void StrokeCurveImpl::setStrokeDist(double d) { TolvaneCM::ContextManager::instance().setSausageSize(d); }

double StrokeCurveImpl::getStrokeDist() const { return TolvaneCM::ContextManager::instance().getSausageSize(); }

void StrokeCurveImpl::setMaxChordDeviation(double d)
{
    // Without a fitter the setting is dropped silently.
    if (kr::Reference<TolvaneCM::ConstrainedCurveFitter> f = m_solver->getCCFitter())
        f->setFitTolerance(d, false);
}

void StrokeCurveImpl::setOsilationFilterRatio(double r)
{
    if (kr::Reference<TolvaneCM::ConstrainedCurveFitter> f = m_solver->getCCFitter())
        f->setOsilationFilterRatio(r);
}

void StrokeCurveImpl::setInfluenceLengthExtRatio(double r) { m_solver->getBlender()->setInfluenceLengthExtRatio(r); }

void StrokeCurveImpl::setMergeNewStrokeLeastSqWeight(double w) { m_solver->getBlender()->setNewStrokeLeastSqWeight(w); }

void StrokeCurveImpl::setMergeNewStrokeStiffnessWeight(double w)
{
    m_solver->getBlender()->setNewStrokeStiffnessWeight(w);
}

void StrokeCurveImpl::setMergeStiffness(double s) { m_solver->getBlender()->setStiffness(s); }

void StrokeCurveImpl::setFairnessType(TolvaneCM::FairnessType f) { m_solver->getBlender()->setFairnessType(f); }

void StrokeCurveImpl::setFairness(double f) { m_solver->setFairness(f); }

const kr::vector<krLinear::Point>& StrokeCurveImpl::debugCurveBeforeFitting()
{
    static const kr::vector<krLinear::Point> none;
    return none;
}

// ---- epStrokeCurve ----

epStrokeCurve::epStrokeCurve() : m_impl(StrokeCurveImpl::create()) {}

epStrokeCurve::~epStrokeCurve()
{
    // Ends the tracking that setEntOfInterest began, while the context is still held here.
    if (!m_context.isNull())
        m_context->trackingOff();
    m_impl = kr::Reference<StrokeCurveImpl>();
    m_context = kr::Reference<epDC::DCEvaluationContext>();
}

kr::Reference<epStrokeCurve> epStrokeCurve::create() { return kr::Reference<epStrokeCurve>(new epStrokeCurve()); }

TolvaneCM::ContextManager& epStrokeCurve::getContextManager() { return TolvaneCM::ContextManager::instance(); }

bool epStrokeCurve::setupIsOk() const
{
    epDC::DCGroup* group = m_impl->getGroup();
    if (!m_impl->getActiveCurve() || !group || m_context.isNull())
        return false;
    // The group has to be using this object's own context. Once another tool has put a different
    // one on the group, begin, addPoint, end and settle answer eNotSetUp.
    if (group->getEvaluationContext(nullptr, nullptr) != m_context.get())
        return false;
    const TolvaneCM::ContextManager& ctx = TolvaneCM::ContextManager::instance();
    return ctx.getViewProjector() && ctx.getInferenceHelper();
}

int epStrokeCurve::setEntOfInterest(epKernel::Entity* entity)
{
    auto* curve = dynamic_cast<NurbsCurve*>(entity);
    if (!curve)
        return StrokeCurveImpl::eBadArgument;
    // The answer is not looked at here: a curve outside a design-capture group ends up inactive,
    // and setupIsOk below turns that into eNotSetUp.
    m_impl->setActiveCurve(curve);
    m_context = epDC::DCEvaluationContext::create(nullptr, nullptr);
    // The group gets the new context before tracking starts, and setupIsOk compares the two, so
    // without this step the set-up could not pass.
    if (epDC::DCGroup* group = m_impl->getGroup())
        group->setEvaluationContext(m_context.get());
    m_context->trackingOn();
    return setupIsOk() ? StrokeCurveImpl::eDone : StrokeCurveImpl::eNotSetUp;
}

int epStrokeCurve::begin()
{
    if (!setupIsOk())
        return StrokeCurveImpl::eNotSetUp;
    // Whatever stopped the inner call, the caller sees eRefused; end, settle and addPoint fold
    // their codes in the same way.
    return m_impl->begin() == StrokeCurveImpl::eDone ? StrokeCurveImpl::eDone : StrokeCurveImpl::eRefused;
}

int epStrokeCurve::end()
{
    if (!setupIsOk())
        return StrokeCurveImpl::eNotSetUp;
    return m_impl->end() == StrokeCurveImpl::eDone ? StrokeCurveImpl::eDone : StrokeCurveImpl::eRefused;
}

int epStrokeCurve::settle()
{
    if (!setupIsOk()) {
        say("epStrokeCurve::settle fail 1  ===============");
        return StrokeCurveImpl::eNotSetUp;
    }
    say("to call settle ..");
    if (m_impl->settle() != StrokeCurveImpl::eDone) {
        say("epStrokeCurve::settle fail 2  ===============");
        return StrokeCurveImpl::eRefused;
    }
    say("to m_solver->evaluate ..");
    // The rebuild changes the operator and its ties; evaluating the group carries that on to what
    // depends on the curve. A failed settle returns before this point.
    m_impl->evaluate();
    say("m_solver->evaluate done");
    return StrokeCurveImpl::eDone;
}

int epStrokeCurve::addPoint(const krLinear::Point2Flt& p, bool& solved)
{
    if (!setupIsOk())
        return StrokeCurveImpl::eNotSetUp;
    return m_impl->addPoint(p, solved) == StrokeCurveImpl::eDone ? StrokeCurveImpl::eDone : StrokeCurveImpl::eRefused;
}

bool epStrokeCurve::setEndFixed(TolvaneCM::WhichEndPntType which) { return m_impl->setEndFixed(which); }

bool epStrokeCurve::setEndAlongSpline(TolvaneCM::WhichEndPntType which, const krNUX::nuxCompactSpline& spline)
{
    return m_impl->setEndAlongSpline(which, kr::Reference<TolvaneCM::ICurve>(new TolvaneCM::NUXSplineCurve(spline)));
}

void epStrokeCurve::setFairnessType(TolvaneCM::FairnessType f) { m_impl->setFairnessType(f); }

void epStrokeCurve::getActiveCurve(kr::vector<krLinear::Point>& out) const { m_impl->getSolver()->getActiveCurve(out); }

int epStrokeCurve::getCurveFirstPnt(krLinear::Point& out) const
{
    // eNotSetUp covers a missing curve as well as a stroke that has no 3D points yet.
    return m_impl->getCurveFirstPnt(out) ? StrokeCurveImpl::eDone : StrokeCurveImpl::eNotSetUp;
}

int epStrokeCurve::getCurveLastPnt(krLinear::Point& out) const
{
    return m_impl->getCurveLastPnt(out) ? StrokeCurveImpl::eDone : StrokeCurveImpl::eNotSetUp;
}

epDC::DCEvaluationContext* epStrokeCurve::getContext() const { return m_context.get(); }

void epStrokeCurve::getUnformedRawPoints(kr::vector<krLinear::Point2>& out) const
{
    out.clear();
    // The composer is reached through its interface; one of another type, or without an input
    // manager, leaves the list empty.
    auto* composer = dynamic_cast<TolvaneCM::StrokeComposer*>(m_impl->getSolver()->getComposer().get());
    if (composer && !composer->getInputManager().isNull())
        composer->getInputManager()->getUnformedRawPoints(out);
}

void epStrokeCurve::getSubStrokes(kr::vector<kr::Reference<TolvaneCM::SubStroke>>& out) const
{
    out.clear();
    auto* composer = dynamic_cast<TolvaneCM::StrokeComposer*>(m_impl->getSolver()->getComposer().get());
    if (composer && !composer->getInputManager().isNull())
        out = composer->getInputManager()->getSubStrokes();
}

}  // namespace epCommonModel
