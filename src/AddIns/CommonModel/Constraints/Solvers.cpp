/*
 * Runs a batch of design-capture operators between a begin and an end call, and ties each solver
 * to the operator type it serves. The three evaluate overrides hand their range to the shared
 * evaluateRun, so failure handling lives in one place: the failed operator is kept dirty and the
 * context gets the error code. Registration goes from a stored type name through the type registry
 * to the solver manager, so the types have to be in the registry first.
 */
#include "AddIns/CommonModel/Constraints/Solvers.h"

#include <cstdio>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Type.h"

namespace epCommonModel {

void CMSolver::onEvaluateBegin(epKernel::EvaluationContext* context)
{
    DCSolver::onEvaluateBegin(context);
}

void CMSolver::onEvaluateEnd()
{
    DCSolver::onEvaluateEnd();
}

bool CMSolver::evaluateRun(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last)
{
    onEvaluateBegin(context);
    // The cast gives null for a context of another kind; the run then goes on without an error
    // code, and only the dirty mark records a failure.
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    // A null first pointer skips the loop, yet the begin and end calls still come in a pair. Null
    // slots inside the range are passed over.
    for (epDC::DCOperator** op = first; op && op != last; ++op) {
        if (!*op || (*op)->evaluate(context))
            continue;
        // The run still succeeds for the others; this one runs again next
        // time.
        (*op)->keepDirtyAfterRun();
        if (dc)
            dc->setError(static_cast<epDC::DCEvaluationContext::DCEvalError>(kOperatorFailed));
    }
    onEvaluateEnd();
    return true;
}

void CMSolver::registerFor(epDC::SolverManager* manager, epDC::DCSolver* self, const char* typeName)
{
    if (!manager)
        return;
    const epKernel::Type* type = epKernel::TypeRegistry::get()->getType(typeName);
    // A failed look-up and a type that is no entity type both end up null here, so neither reaches
    // the manager.
    if (const auto* entityType = dynamic_cast<const epKernel::EntityType*>(type))
        manager->registerOperator(entityType, self);
}

void ConstrainedCurveSolver::registerOperators(epDC::SolverManager* manager, epDC::DCSolver* self)
{
    registerFor(manager, self, names::typeName(CMType::ConstrainedCurveOperator).asChar());
}

bool ConstrainedCurveSolver::evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first,
                                      epDC::DCOperator** last)
{
    return evaluateRun(context, first, last);
}

void KCurveSolver::registerOperators(epDC::SolverManager* manager, epDC::DCSolver* self)
{
    registerFor(manager, self, names::typeName(CMType::KCurveOperator).asChar());
}

bool KCurveSolver::evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last)
{
    return evaluateRun(context, first, last);
}

void RegionSolver::registerOperators(epDC::SolverManager* manager, epDC::DCSolver* self)
{
    registerFor(manager, self, names::typeName(CMType::RegionOperator).asChar());
}

bool RegionSolver::evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last)
{
    std::printf("RegionSolver::evaluate (numOperators == %d)\n", static_cast<int>(last - first));
    std::fflush(stdout);
    return evaluateRun(context, first, last);
}

bool registerCurveModelSolvers()
{
    epDC::SolverManager* manager = epDC::SolverManager::getSolverManager();
    // Tested before the solvers are allocated, so nothing is created when there is no manager to
    // take them.
    if (!manager)
        return false;
    registerCurveModelSolvers(manager, new ConstrainedCurveSolver(), new KCurveSolver(), new RegionSolver());
    return true;
}

}  // namespace epCommonModel
