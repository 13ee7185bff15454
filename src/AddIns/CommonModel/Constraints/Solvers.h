// The curve model's solvers of design-capture runs: one for constrained
// curves, one for KCurves and one for fill regions. Each evaluates the
// operators of its run in order; an operator that fails stays dirty for
// the next evaluation and leaves its own error code on the context.
#pragma once

#include <cstdint>

#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API CMSolver : public epDC::DCSolver {
public:
    // Set on the design-capture context when an operator of a run fails;
    // the constraint bridge uses 0 to 2.
    static constexpr int32_t kOperatorFailed = 3;

    void onEvaluateBegin(epKernel::EvaluationContext* context) override;
    void onEvaluateEnd() override;

protected:
    CMSolver() = default;
    // Evaluates every operator of the run whatever the others answer; true.
    bool evaluateRun(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last);
    // Registers for the stored type name; a type not registered yet gets
    // no solver.
    void registerFor(epDC::SolverManager* manager, epDC::DCSolver* self, const char* typeName);
};

class CURVEWRIGHT_API ConstrainedCurveSolver : public CMSolver {
public:
    int precedence() override { return 99; }
    void registerOperators(epDC::SolverManager* manager, epDC::DCSolver* self) override;
    bool evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last) override;
};

class CURVEWRIGHT_API KCurveSolver : public CMSolver {
public:
    int precedence() override { return 100; }
    void registerOperators(epDC::SolverManager* manager, epDC::DCSolver* self) override;
    bool evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last) override;
};

class CURVEWRIGHT_API RegionSolver : public CMSolver {
public:
    int precedence() override { return 99; }
    void registerOperators(epDC::SolverManager* manager, epDC::DCSolver* self) override;
    bool evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last) override;
};

// Creates and registers the three solvers with the process's solver
// manager, when there is one; the add-in's start-up calls it once all
// types are registered. False without a manager.
CURVEWRIGHT_API bool registerCurveModelSolvers();

}  // namespace epCommonModel
