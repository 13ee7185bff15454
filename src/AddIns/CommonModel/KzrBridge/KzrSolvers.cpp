/*
 * Solves a run of constraint operators by handing each one to the handler registered for its exact
 * type. An evaluation builds a bridge system or takes up the one kept for the drag, resets it,
 * holds what the user drags, solves with at most one retry, and writes results back only if the
 * solve did not fail. Setting up a ground operator walks back through the graph and asks the same
 * handlers what else is held. Two derived solvers accept only runs with a prioritised curve and
 * wrap that evaluation: one runs it twice around simulated junctions, the other first ranks the
 * operators by their distance from the drag. Start-up creates one shared manager and registers
 * solvers, and shutdown releases that manager.
 */
#include "AddIns/CommonModel/KzrBridge/KzrSolvers.h"

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/ModelCaches.h"
#include "AddIns/CommonModel/Core/PlaneOnCurveOperator.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/CommonModel/Core/CMNames.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/DataModel/Type.h"

namespace epKzr {

using namespace epCommonModel;

namespace {

epDC::DCGroup* groupOf(epDC::DCOperator* op)
{
    return op ? epDC::DCGroup::getAsDCGroup(op->getMembership()) : nullptr;
}

// An id without node info counts as not dirty. The group is dereferenced, so callers must rule out
// null first.
bool dirtyIn(epDC::DCGroup* group, uint64_t id)
{
    const epDC::DCNodeInfo* info = group->getInfoById(id);
    return info && info->isDirty();
}

// Looks one edge downstream and no further: a clean operator with a dirty direct successor answers
// true, but one whose only dirty node lies two edges away answers false. Without a group the
// answer is false.
bool isDirtyOrFeedsDirty(epDC::DCGroup* group, epDC::DCOperator* op)
{
    if (!group)
        return false;
    if (dirtyIn(group, op->getId()))
        return true;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getSuccessorIterators(op, begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        if (dirtyIn(group, e->second))
            return true;
    return false;
}

}  // namespace

// ---- the bridge solver ----

KZRSolver::~KZRSolver()
{
    // The table owns its handlers. Each instance must sit under one type only, or it would be
    // deleted twice here.
    for (auto& [type, handler] : m_handlers)
        delete handler;
}

namespace {

// The registered type of the stored name; null before it is registered
// (an unregistered class answers its base's type, which must not take the
// handler).
const epKernel::EntityType* registeredType(CMType type)
{
    return dynamic_cast<const epKernel::EntityType*>(
        epKernel::TypeRegistry::get()->getType(names::typeName(type).asChar()));
}

}  // namespace

// Can be called again: handlers from an earlier call are replaced, not doubled. With a null
// manager only the handler table is filled, and no operator type is announced.
void KZRSolver::registerOperators(epDC::SolverManager* manager, epDC::DCSolver* solver)
{
    const struct {
        CMType type;
        KZROperatorHandler* handler;
    } table[] = {
        {CMType::CoincidentPointPointOperator, new CoincidentPointPointHandler()},
        {CMType::CoincidentCurvePointOperator, new CoincidentCurvePointHandler()},
        {CMType::ConstrainedCurveOperator, new ConstrainedCurveHandler()},
        {CMType::PlaneOnCurveOperator, new NormalPlaneCurveHandler()},
        {CMType::MirrorPointPlaneOperator, new MirrorPointPlaneHandler()},
        {CMType::MirrorDirectionPlaneOperator, new MirrorDirectionPlaneHandler()},
        {CMType::MirrorConstrainedCurvePlaneOperator, new PassiveHandler(0)},
        {CMType::MirrorNurbsCurvePlaneOperator, new PassiveHandler(0)},
        {CMType::MirrorCoincidentCurvePointOperator, new PassiveHandler(0)},
        {CMType::PointOnPlaneOperator, new PointOnPlaneHandler()},
        {CMType::VectorOnPlaneOperator, new VectorOnPlaneHandler()},
        {CMType::NurbsCurveOnPlaneOperator, new PassiveHandler(0)},
        {CMType::ConstrainedCurveOnPlaneOperator, new PassiveHandler(0)},
        {CMType::GroundOperator, new GroundHandler()},
        {CMType::KCurveOperator, new KCurveHandler()},
    };
    for (const auto& row : table) {
        const epKernel::EntityType* type = registeredType(row.type);
        // The handlers are created before it is known which types exist, so one without a type has
        // to be deleted here or it would leak.
        if (!type) {
            delete row.handler;
            continue;
        }
        auto it = m_handlers.find(type);
        // The old handler dies here, so a pointer obtained from getHandler must not be held across
        // a second registration.
        if (it != m_handlers.end()) {
            delete it->second;
            it->second = row.handler;
        } else {
            m_handlers[type] = row.handler;
        }
    }
    if (!manager)
        return;
    const CMType order[] = {
        CMType::CoincidentPointPointOperator,        CMType::CoincidentCurvePointOperator,
        CMType::ConstrainedCurveOperator,            CMType::PlaneOnCurveOperator,
        CMType::MirrorPointPlaneOperator,            CMType::MirrorDirectionPlaneOperator,
        CMType::PointOnPlaneOperator,                CMType::VectorOnPlaneOperator,
        CMType::NurbsCurveOnPlaneOperator,           CMType::ConstrainedCurveOnPlaneOperator,
        CMType::GroundOperator,                      CMType::KCurveOperator,
        CMType::MirrorConstrainedCurvePlaneOperator, CMType::MirrorNurbsCurvePlaneOperator,
        CMType::MirrorCoincidentCurvePointOperator,
    };
    for (CMType t : order)
        if (const epKernel::EntityType* type = registeredType(t))
            manager->registerOperator(type, solver);
}

// Matches the exact type and does not climb to a base type. An operator whose type has no entry
// gets null, and set-up, write-back and grounding then pass over it.
KZROperatorHandler* KZRSolver::getHandler(const epKernel::EntityType* type) const
{
    auto it = m_handlers.find(type);
    return it == m_handlers.end() ? nullptr : it->second;
}

// Statuses not listed count as success, so a new failing status must be added here or its results
// would be written back. kzrNotRun is listed because a system that never ran has no placements to
// read.
bool KZRSolver::isFailure(KZRStatus status)
{
    switch (status) {
    case kzrNotRun:
    case kzrInconsistent:
    case kzrNotConverged:
    case kzrOverDetermined:
    case kzrPassesExhausted:
    case kzrNeverRigid:
        return true;
    default:
        return false;
    }
}

// Every return after onEvaluateBegin must be paired with onEvaluateEnd, the early ones included.
// An empty run counts as solved, while a context that is not a DCEvaluationContext is a failure.
bool KZRSolver::evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last)
{
    onEvaluateBegin(context);
    if (!first || first == last) {
        onEvaluateEnd();
        return true;
    }
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    if (!dc) {
        onEvaluateEnd();
        return false;
    }
    dc->incrementSolvesCount();
    epDC::DCGroup* group = groupOf(*first);
    const bool drag = dc->isDrag();
    // Outside a drag, curves that are dirty or feed something dirty are evaluated before the
    // handlers set up the system. During a drag this pass is skipped.
    if (!drag) {
        for (epDC::DCOperator** op = first; op != last; ++op)
            if (auto* cc = dynamic_cast<ConstrainedCurveOperator*>(*op); cc && isDirtyOrFeedsDirty(group, cc))
                cc->evaluate(context);
    }
    kr::Reference<KzrSystem> system = getKzr(context, first, last);
    if (system.isNull()) {
        onEvaluateEnd();
        return false;
    }
    // The system may come from an earlier drag step, so it is reset first. The temporary grounds
    // must follow, since the reset releases them; the mirror lengths are adjusted in between,
    // before anything is solved.
    system->reset(drag);
    adjustByDragCtxt(context, first, last);
    system->setTemporaryGrounds(dc);
    // After a failed solve the error goes into the context and no handler is asked to write, so
    // the operators' outputs are not touched by the write-back.
    if (isFailure(solve(system.get(), drag))) {
        dc->setError(epDC::DCEvaluationContext::eSolveError);
        onEvaluateEnd();
        return false;
    }
    const bool ok = pushBackData(context, first, last, system.get());
    onEvaluateEnd();
    return ok;
}

// The run must hold at least one entry, since the group is taken from the first. Null is returned
// when the context has the wrong type or a handler refuses its set-up.
kr::Reference<KzrSystem> KZRSolver::getKzr(epKernel::EvaluationContext* context, epDC::DCOperator** first,
                                           epDC::DCOperator** last)
{
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    if (!dc)
        return kr::Reference<KzrSystem>();
    // The key lists operator ids in run order, with 0 for a null entry: operators 4, null, 9 give
    // {4, 0, 9}. Comparing it stops a system built for one run from answering for another whose
    // constraints it lacks.
    kr::vector<uint64_t> key;
    for (epDC::DCOperator** op = first; op != last; ++op)
        key.append(*op ? (*op)->getId() : 0);
    // A drag may evaluate several runs: each keeps the system made for it.
    if (auto* kept = dynamic_cast<KzrSystem*>(dc->getSolverState()); kept && kept->getRunKey() == key)
        return kr::Reference<KzrSystem>(kept);
    kr::Reference<KzrSystem> system = KzrSystem::create(groupOf(*first), dc);
    system->setRunKey(key);
    if (!setupHandlers(context, first, last, system.get()))
        return kr::Reference<KzrSystem>();
    // Kept for the rest of the drag only once it is set up: a system whose
    // set-up failed would answer every later step without its constraints.
    if (dc->isDrag())
        dc->setSolverState(system.get());
    return system;
}

// Stops at the first refusal and leaves the system half filled, so the caller must drop it. Null
// entries and types without a handler are skipped and do not fail the run.
bool KZRSolver::setupHandlers(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last,
                              KzrSystem* system)
{
    for (epDC::DCOperator** op = first; op != last; ++op) {
        KZROperatorHandler* handler = *op ? getHandler(&(*op)->getType()) : nullptr;
        if (handler && !handler->setupConstraint(*op, context, system))
            return false;
    }
    return true;
}

bool KZRSolver::pushBackData(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last,
                             KzrSystem* system)
{
    for (epDC::DCOperator** op = first; op != last; ++op) {
        KZROperatorHandler* handler = *op ? getHandler(&(*op)->getType()) : nullptr;
        if (handler && !handler->interpretConstraint(*op, context, system))
            return false;
    }
    return true;
}

bool KZRSolver::adjustByDragCtxt(epKernel::EvaluationContext* context, epDC::DCOperator** first,
                                 epDC::DCOperator** last)
{
    for (epDC::DCOperator** op = first; op != last; ++op) {
        // A null entry fails this cast as well, so the type lookup below is reached only with a
        // real operator.
        if (!dynamic_cast<MirrorDirectionPlaneOperator*>(*op))
            continue;
        if (auto* handler = dynamic_cast<MirrorDirectionPlaneHandler*>(getHandler(&(*op)->getType())))
            handler->adjustByDragCtxt(*op, context);
    }
    return true;
}

// Tries once more after a failure, from a reset system and with kRetrySolve in place of
// kFirstSolve. The second status is returned as it is, so the caller still has to test it.
KZRStatus KZRSolver::solve(KzrSystem* system, bool drag)
{
    const KZRStatus status = system->getKzr()->solve(kFirstSolve, true);
    if (!isFailure(status))
        return status;
    // Counts second attempts, whether or not they succeed.
    ++m_retries;
    system->reset(drag);
    // The reset released what the user drags: hold it again for the retry.
    system->setTemporaryGrounds(system->getContext());
    return system->getKzr()->solve(kRetrySolve, true);
}

// One dragged entity is enough for false: its constrained curve operator must have a drag cache
// with the flag set. A missing system, context, operator or cache does not count against the drag.
bool KZRSolver::solveDragSafe(KzrSystem* system) const
{
    epDC::DCEvaluationContext* dc = system ? system->getContext() : nullptr;
    if (!dc)
        return true;
    kr::vector<epKernel::Entity*> dragged;
    dc->getDraggedEntities(dragged);
    for (epKernel::Entity* e : dragged) {
        ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(e);
        ConstrainedCurveCache* cache = op ? op->getDragCache() : nullptr;
        if (cache && cache->flag)
            return false;
    }
    return true;
}

// ---- grounding ----

bool GroundHandler::setupConstraint(epDC::DCOperator* op, epKernel::EvaluationContext* context, KzrSystem* system)
{
    auto* ground = dynamic_cast<GroundOperator*>(op);
    epKernel::Entity* object = ground ? ground->getObject() : nullptr;
    epDC::SolverManager* manager = epDC::SolverManager::getSolverManager();
    // The manager is asked for the solver of a run holding just this operator, because the
    // handlers live in that solver's table. If it is not a KZRSolver the set-up fails.
    epDC::DCOperator* run[1] = {op};
    auto* solver = manager ? dynamic_cast<KZRSolver*>(manager->solver(context, run, run + 1)) : nullptr;
    if (!solver)
        return false;
    EntitySet pending;
    // Lives for the whole walk and is handed to each handler, so that an entity reached by two
    // paths can be recognised the second time.
    EntitySet visited;
    if (object)
        pending.insert(object);
    // In the loop the call stands before "&& ok", so handlers still run after one has failed. The
    // other way round, the first failure would silently skip the rest of the walk.
    bool ok = true;
    while (!pending.empty()) {
        epKernel::Entity* e = *pending.begin();
        // The entity leaves the set before its handlers run, because they may insert into pending
        // and the old iterator could not be relied on afterwards.
        pending.erase(pending.begin());
        kr::unordered_set<epDC::DCOperator*> preds;
        getPredOperators(e, preds);
        for (epDC::DCOperator* p : preds)
            if (KZROperatorHandler* h = solver->getHandler(&p->getType()))
                ok = h->propagateGroundedState(op, context, system, e, visited, pending) && ok;
    }
    if (!ok)
        if (auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context))
            dc->setError(epDC::DCEvaluationContext::eSetupError);
    return ok;
}

// ---- the scaffold solver ----

namespace {

bool hasPrioritisedCurve(CMEvaluationContext* cm, epDC::DCOperator** first, epDC::DCOperator** last)
{
    for (epDC::DCOperator** op = first; op != last; ++op)
        if (auto* cc = dynamic_cast<ConstrainedCurveOperator*>(*op))
            if (cm->getCurvePriority().find(cc->getResultCurve()) != cm->getCurvePriority().end())
                return true;
    return false;
}

}  // namespace

// Takes the whole run as soon as one constrained curve in it has a priority. The null tests must
// come before hasPrioritisedCurve, which dereferences the context and walks the range.
bool ScaffoldSolver::accept(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last)
{
    auto* cm = dynamic_cast<CMEvaluationContext*>(context);
    if (!DCSolver::accept(context, first, last) || !cm || !first || first == last)
        return false;
    return hasPrioritisedCurve(cm, first, last);
}

bool ScaffoldSolver::evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first,
                              epDC::DCOperator** last)
{
    auto* cm = dynamic_cast<CMEvaluationContext*>(context);
    if (!cm)
        return false;
    if (cm->getSimJunctions().empty())
        return KZRSolver::evaluate(context, first, last);
    // A copy, not a reference, because the loop below overwrites entries in the live map.
    const CMEvaluationContext::PointClassMap kept = cm->getPointClassification();
    // The first pass runs with the junctions broken and its result is ignored; only the second
    // pass decides the return value. The flag has to be cleared in between, or the second pass
    // would see broken junctions too.
    cm->setBreakJunctions(true);
    KZRSolver::evaluate(context, first, last);
    cm->setBreakJunctions(false);
    // For the second pass every point of a simulated junction is classed eNotControl, whatever it
    // was before. The saved classification is put back afterwards, even if that pass fails, so the
    // change does not reach later evaluations.
    for (const Junction& j : cm->getSimJunctions())
        for (Point3d* p : j.points)
            cm->getPointClassification()[p] = CMEvaluationContext::eNotControl;
    const bool ok = KZRSolver::evaluate(context, first, last);
    cm->setPointClassification(kept);
    return ok;
}

// ---- the KCurve pool solver ----

bool KCurvePoolSolver::accept(epKernel::EvaluationContext* context, epDC::DCOperator** first,
                              epDC::DCOperator** last)
{
    auto* cm = dynamic_cast<CMEvaluationContext*>(context);
    if (!DCSolver::accept(context, first, last) || !cm || !first || first == last)
        return false;
    // Here the priority is looked up by each operator's first NURBS curve, and one match accepts
    // the run.
    for (epDC::DCOperator** op = first; op != last; ++op)
        if (auto* k = dynamic_cast<KCurveOperator*>(*op))
            if (cm->getCurvePriority().find(k->getFirstNurbs()) != cm->getCurvePriority().end())
                return true;
    return false;
}

bool KCurvePoolSolver::evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first,
                                epDC::DCOperator** last)
{
    if (!dynamic_cast<CMEvaluationContext*>(context))
        return false;
    // The stand-in solver has no ordering between bodies to hand the
    // levels to; they are kept for the caller.
    calPriority(context, first, last, m_levels, m_levelOf);
    return KZRSolver::evaluate(context, first, last);
}

// Gives each KCurve operator one level: 0 if it is connected to no other, 1 if one of its pins is
// dragged, and from 2 upward by steps away from those already ranked. For neighbours A, B, C in a
// row with a pin of A dragged, A gets 1, B gets 2 and C gets 3. Both outputs are cleared first, so
// a run without KCurve operators leaves them empty.
void KCurvePoolSolver::calPriority(epKernel::EvaluationContext* context, epDC::DCOperator** first,
                                   epDC::DCOperator** last, Levels& levels, LevelOf& levelOf)
{
    levels.clear();
    levelOf.clear();
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    kr::set<KCurveOperator*> remaining;
    // If two operators list the same pin, the later one in the run owns it.
    kr::map<Point3d*, KCurveOperator*> pinOwner;
    for (epDC::DCOperator** op = first; op && op != last; ++op) {
        auto* k = dynamic_cast<KCurveOperator*>(*op);
        if (!k)
            continue;
        remaining.insert(k);
        kr::map<int, Point3d*> pins;
        k->getPins(pins);
        for (auto& [index, pin] : pins)
            pinOwner[pin] = k;
    }
    // Keeps the two outputs and remaining in step. It must be called only for an operator still in
    // remaining, or that operator would end up in two levels.
    auto put = [&](KCurveOperator* k, int level) {
        levels[level].insert(k);
        levelOf[k] = level;
        remaining.erase(k);
    };
    if (remaining.empty())
        return;
    // Walks a copy because put erases from remaining. The operator is removed from its own result,
    // since counting itself as a neighbour would hide that it stands alone.
    for (KCurveOperator* k : kr::set<KCurveOperator*>(remaining)) {
        kr::set<KCurveOperator*> connected;
        Alg::findImmediatelyConnectedKOpers(k, 2, connected);
        connected.erase(k);
        if (connected.empty())
            put(k, 0);
    }
    if (dc) {
        kr::vector<epKernel::Entity*> dragged;
        dc->getDraggedEntities(dragged);
        for (epKernel::Entity* e : dragged) {
            // Dragged entities that are no operator's pin are passed over. The test on remaining
            // keeps an operator with two dragged pins from being ranked twice, and leaves level 0
            // operators where they are.
            auto owner = pinOwner.find(Point3d::getAsPoint3d(e));
            if (owner != pinOwner.end() && remaining.contains(owner->second))
                put(owner->second, 1);
        }
    }
    // Each round ranks at least one operator, which is what ends the loop. Levels start at 2 even
    // when nothing is dragged: two operators joined only to each other then both get 2 through the
    // last branch.
    for (int level = 2; !remaining.empty(); ++level) {
        enum Mark { eNone, eTouching, eBetween };
        // Candidates are collected first and ranked after the scan, because put erases from the
        // set being walked. It also means that all of them are judged against the same ranked set.
        kr::vector<KCurveOperator*> touching;
        kr::vector<KCurveOperator*> between;
        for (KCurveOperator* k : remaining) {
            kr::set<KCurveOperator*> connected;
            Alg::findImmediatelyConnectedKOpers(k, 1, connected);
            connected.erase(k);
            if (connected.empty())
                continue;
            Mark mark = eNone;
            for (KCurveOperator* n : connected) {
                if (!remaining.contains(n)) {
                    if (mark == eNone)
                        mark = eTouching;
                } else if (mark == eTouching) {
                    mark = eBetween;
                }
            }
            if (mark == eTouching)
                touching.append(k);
            else if (mark == eBetween)
                between.append(k);
        }
        if (!touching.empty()) {
            for (KCurveOperator* k : touching)
                put(k, level);
        } else if (!between.empty()) {
            // Only one is ranked per round. Ranking it changes what its neighbours touch, so the
            // others are judged afresh at the next level.
            put(between[0], level);
        } else {
            // Nothing joins the rest to what is ranked: they are ranked
            // together, so that the walk ends.
            for (KCurveOperator* k : kr::set<KCurveOperator*>(remaining))
                put(k, level);
        }
    }
}

// ---- the add-in ----

namespace {

// Created on first use, so it does not depend on the order in which static objects are
// initialised. Returned by reference because start-up and shutdown assign to it.
kr::Reference<Manager>& managerHandle()
{
    static kr::Reference<Manager> handle;
    return handle;
}

}  // namespace

Manager::~Manager() = default;

kr::Reference<Manager> Manager::create(epKernel::AddIn* addIn) { return kr::Reference<Manager>(new Manager(addIn)); }

// Null before onStartup and again after onShutdown.
Manager* getManager() { return managerHandle().get(); }

// A repeated call returns at the handle test, so the solvers are not registered twice. If there is
// no solver manager, the add-in still starts, but without solvers.
void onStartup(epKernel::AddIn* addIn)
{
    epKernel::debugAddIns().print("epKzr::onStartup()\n");
    if (!managerHandle().isNull())
        return;
    // The handle is filled before the manager's own onStartup runs, so getManager already answers
    // during that call.
    managerHandle() = Manager::create(addIn);
    managerHandle()->onStartup();
    if (epDC::SolverManager* manager = epDC::SolverManager::getSolverManager()) {
        manager->registerSolver(new KZRSolver());
        manager->registerSolver(new ScaffoldSolver());
    }
}

void onShutdown()
{
    epKernel::debugAddIns().print("epKzr::onShutdown()\n");
    if (managerHandle().isNull())
        return;
    // The manager shuts down while getManager can still find it; only then is the reference
    // dropped. The empty handle lets a later onStartup create a new manager.
    managerHandle()->onShutdown();
    managerHandle() = kr::Reference<Manager>();
}

}  // namespace epKzr
