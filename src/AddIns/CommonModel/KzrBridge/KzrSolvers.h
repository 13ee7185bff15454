// The bridge's design-capture solvers: they build a bridge system for a
// run of constraint operators through the operator handlers, solve it
// with the variational solver (with one retry on a larger budget) and
// write the results back. The scaffold solver solves twice when
// simultaneous junctions are present: without their coincidences first.
#pragma once

#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/KzrBridge/KzrHandlers.h"
#include "AddIns/CommonModel/KzrBridge/KzrSystem.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/UnorderedMap.h"
#include "curvewright_export.h"

namespace epKernel {
class AddIn;
class EntityType;
}  // namespace epKernel
namespace epCommonModel {
class KCurveOperator;
}

namespace epKzr {

class CURVEWRIGHT_API KZRSolver : public epCommonModel::CMSolver {
public:
    // Solve flags: the first try, and the retry with a larger budget.
    static constexpr unsigned kFirstSolve = 0x2002;
    static constexpr unsigned kRetrySolve = 0x42006;

    KZRSolver() = default;
    ~KZRSolver() override;
    KZRSolver(const KZRSolver&) = delete;
    KZRSolver& operator=(const KZRSolver&) = delete;

    int precedence() override { return 99; }
    void registerOperators(epDC::SolverManager* manager, epDC::DCSolver* solver) override;
    bool evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last) override;
    KZROperatorHandler* getHandler(const epKernel::EntityType* type) const;

    bool solveDragSafe(KzrSystem* system) const;
    KZRStatus solveDrag(KzrSystem*) { return kzrDone; }

    static bool isFailure(KZRStatus status);
    // Solves that failed once and were tried again, over the solver's life.
    int retryCount() const { return m_retries; }

protected:
    kr::Reference<KzrSystem> getKzr(epKernel::EvaluationContext* context, epDC::DCOperator** first,
                                    epDC::DCOperator** last);
    bool setupHandlers(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last,
                       KzrSystem* system);
    bool pushBackData(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last,
                      KzrSystem* system);
    bool adjustByDragCtxt(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last);
    KZRStatus solve(KzrSystem* system, bool drag);

private:
    kr::unordered_map<const epKernel::EntityType*, KZROperatorHandler*> m_handlers;
    int m_retries = 0;
};

class CURVEWRIGHT_API ScaffoldSolver : public KZRSolver {
public:
    int precedence() override { return 100; }
    bool accept(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last) override;
    bool evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last) override;
};

class CURVEWRIGHT_API KCurvePoolSolver : public KZRSolver {
public:
    using Levels = kr::map<int, kr::set<epCommonModel::KCurveOperator*>>;
    using LevelOf = kr::map<epCommonModel::KCurveOperator*, int>;

    int precedence() override { return 100; }
    bool accept(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last) override;
    bool evaluate(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last) override;
    // Ranks the run's KCurve operators into levels (0 alone, 1 dragged,
    // then outwards from what is ranked).
    void calPriority(epKernel::EvaluationContext* context, epDC::DCOperator** first, epDC::DCOperator** last,
                     Levels& levels, LevelOf& levelOf);

    // The levels of the last evaluation.
    const Levels& lastLevels() const { return m_levels; }

private:
    Levels m_levels;
    LevelOf m_levelOf;
};

// The add-in's callbacks and its manager.
class CURVEWRIGHT_API Manager : public epSupport::ReferenceCount {
public:
    static kr::Reference<Manager> create(epKernel::AddIn* addIn);
    epKernel::AddIn* getAddIn() const { return m_addIn; }
    void onStartup() {}
    void onShutdown() {}
    void registerTypes() {}

protected:
    explicit Manager(epKernel::AddIn* addIn) : m_addIn(addIn) {}
    ~Manager() override;

private:
    epKernel::AddIn* m_addIn;
};

// Null before start-up and after shut-down.
CURVEWRIGHT_API Manager* getManager();
CURVEWRIGHT_API void onStartup(epKernel::AddIn* addIn);
CURVEWRIGHT_API void onShutdown();

}  // namespace epKzr
