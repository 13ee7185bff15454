/*
 * Keeps one process-wide manager that owns the registered solvers and records, for each operator
 * type, the positions of the solvers that can handle it. Evaluating a run of operators intersects
 * those position sets over the types in the run, picks the accepting solver of highest precedence
 * and hands the whole run to it. The manager exists only between startup and shutdown. The rest
 * keeps a nestable text naming who started an evaluation, and prints trace lines for queued,
 * evaluated and newly dirtied objects.
 */
#include "AddIns/DesignCapture/Graph/SolverManager.h"

#include <cstdio>
#include <typeinfo>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Base/OS/ByteOrder.h"
#include "Base/Utility/UnorderedSet.h"

namespace epDC {

namespace {

SolverManager*& solverManagerInstance()
{
    static SolverManager* manager = nullptr;
    return manager;
}

const char*& solverManagerOrigin()
{
    static const char* origin = nullptr;
    return origin;
}

}  // namespace

DCSolver::~DCSolver() = default;

SolverManager::~SolverManager() = default;

void SolverManager::startup()
{
    if (!solverManagerInstance())
        solverManagerInstance() = new SolverManager();
}

// Does nothing when no manager exists, so a repeated call is harmless; a later startup makes a
// new, empty manager.
void SolverManager::shutdown()
{
    SolverManager* m = solverManagerInstance();
    if (!m)
        return;
    for (DCSolver* s : m->m_solvers)
        delete s;
    m->m_solvers.clear();
    m->m_operators.clear();
    solverManagerInstance() = nullptr;
    delete m;
}

SolverManager* SolverManager::getSolverManager()
{
    return solverManagerInstance();
}

void SolverManager::registerSolver(DCSolver* solver)
{
    if (!solver)
        return;
    // The solver must be in the list before it registers its operators: registerOperator looks up
    // its position there and silently ignores a solver it cannot find.
    m_solvers.push_back(solver);
    solver->registerOperators(this, solver);
}

void SolverManager::registerOperator(const epKernel::EntityType* type, DCSolver* solver)
{
    if (!type || !solver)
        return;
    for (int i = 0; i < m_solvers.size(); ++i)
        if (m_solvers[i] == solver) {
            // The position is the solver's identity in the sets, so registering the same pair
            // twice changes nothing.
            m_operators[type].insert(i);
            return;
        }
}

DCSolver* SolverManager::solver(epKernel::EvaluationContext* context, DCOperator** first, DCOperator** last)
{
    if (!first || first == last)
        return nullptr;
    auto found = m_operators.find(&(*first)->getType());
    if (found == m_operators.end() || found->second.empty())
        return nullptr;
    // A copy, because the narrowing below swaps its contents and must not alter the registered
    // set.
    SolverSet candidates = found->second;
    SolverSet merged;
    kr::unordered_set<const epKernel::EntityType*> seen;
    seen.insert(&(*first)->getType());
    for (DCOperator** op = first + 1; op != last; ++op) {
        const epKernel::EntityType* t = &(*op)->getType();
        // A type already intersected cannot narrow the candidates further, so a long run of few
        // types costs few merges.
        if (!seen.insert(t).second)
            continue;
        auto set = m_operators.find(t);
        merged.clear();
        // A type without registered solvers leaves the merged set empty, which ends the search
        // with null. Otherwise, with {0, 2} for the first type and {1, 2} for the second, only 2
        // remains.
        if (set != m_operators.end()) {
            // A linear merge of the two ordered sets.
            auto a = candidates.begin();
            auto b = set->second.begin();
            while (a != candidates.end() && b != set->second.end()) {
                if (*a < *b) {
                    ++a;
                } else if (*b < *a) {
                    ++b;
                } else {
                    merged.insert(merged.end(), *a);
                    ++a;
                    ++b;
                }
            }
        }
        candidates.swap(merged);
        if (candidates.empty())
            return nullptr;
    }
    DCSolver* choice = nullptr;
    int best = INT32_MIN;
    for (int32_t index : candidates) {
        DCSolver* s = m_solvers[index];
        // Positions come in ascending order and the comparison is strict, so a tie keeps the
        // earlier solver and the later one is not even asked to accept. With precedences 100, 100
        // and 120, the third wins if it accepts; if it refuses, the first accepted one stays.
        if (s->precedence() > best && s->accept(context, first, last)) {
            choice = s;
            best = s->precedence();
        }
    }
    return choice;
}

bool SolverManager::evaluate(epKernel::EvaluationContext* context, DCOperator** first, DCOperator** last)
{
    DCSolver* s = solver(context, first, last);
    if (!s) {
        std::printf("\n SolverManager::evaluate: cannot find the solver !!! \n");
        std::fflush(stdout);
        // False stands both for no solver found and for a solver that reports failure; only the
        // first prints this message.
        return false;
    }
    return s->evaluate(context, first, last);
}

// ---- origin of evaluations -------------------------------------------------------------

EvalFrom::EvalFrom(const char* origin) : m_previous(solverManagerOrigin())
{
    // Only the pointer is kept, so the text must outlive this object and any use of getEvalFrom's
    // result.
    solverManagerOrigin() = origin;
}

EvalFrom::~EvalFrom()
{
    // Putting back the saved text makes nesting work, provided objects end in reverse order of
    // creation: after an inner "B" ends, the outer "A" is current again.
    solverManagerOrigin() = m_previous;
}

const char* getEvalFrom()
{
    return solverManagerOrigin();
}

// ---- debug channels ---------------------------------------------------------------------

const char* DebugChannel::className(const epSupport::ReferenceCount* object)
{
    // Checked first because typeid on a dereferenced null pointer throws.
    if (!object)
        return "(NULL)";
    return krOS::cleanupTypeIdName(typeid(*object).name());
}

void DebugChannel::outputAddToEvalQueue(const DCNodeInfo* node)
{
    // A node that is not dirty is left out of the trace.
    if (!enabled() || !node || !node->isDirty())
        return;
    epKernel::Entity* e = node->getEntityOfInterest();
    if (e && node->isOperator())
        print("+ adding operator: %s (%p)\n", className(e), static_cast<const void*>(e));
    else if (e)
        print("+ adding entity: %s (%p)\n", className(e), static_cast<const void*>(e));
    else
        print("? adding node info: %p\n", static_cast<const void*>(node));
}

void DebugChannel::outputEval(const DCOperator* op)
{
    if (enabled())
        print("-> evaluating operator: %s (%p)\n", className(op), static_cast<const void*>(op));
}

void DebugChannel::outputSetDirty(const char* caller, const epSupport::ReferenceCount* object)
{
    if (!enabled())
        return;
    auto* g = dynamic_cast<const DCGroup*>(object);
    // Reports only the change from clean to dirty, so the call has to come before the group's flag
    // is set. Objects that are not groups, and null, are printed on every call.
    if (g && g->isDirty())
        return;
    print("! %s() called. dirty %s (%p)\n", caller, className(object), static_cast<const void*>(object));
}

void DebugChannel::outputSetDirty(const char* caller, const DCNodeInfo& node)
{
    // As for groups, a node already dirty prints nothing, so this too must run before the flag is
    // set.
    if (!enabled() || node.isDirty())
        return;
    epKernel::Entity* e = node.getEntityOfInterest();
    print("! %s() called. dirty %s (%p)\n", caller, className(e), static_cast<const void*>(e));
}

DebugChannel& debugDCEval()
{
    static DebugChannel channel;
    return channel;
}

DebugChannel& debugDCDirty()
{
    static DebugChannel channel;
    return channel;
}

}  // namespace epDC
