// Solvers of simultaneous pools and the process-wide manager that picks
// one for a run of operators; the origin marker of evaluations and the
// "eval" and "dirty" debug channels.
#pragma once

#include <cstdint>

#include "Base/OS/DebugChannel.h"
#include "Base/Utility/List.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "intentgraph_export.h"

namespace epKernel {
class EntityType;
class EvaluationContext;
}  // namespace epKernel
namespace epSupport {
class ReferenceCount;
}

namespace epDC {

class DCNodeInfo;
class DCOperator;
class SolverManager;

class INTENTGRAPH_API DCSolver {
public:
    virtual ~DCSolver();
    virtual int precedence() { return 100; }
    virtual void registerOperators(SolverManager* manager, DCSolver* solver) = 0;
    virtual bool accept(epKernel::EvaluationContext*, DCOperator**, DCOperator**) { return true; }
    virtual bool evaluate(epKernel::EvaluationContext* context, DCOperator** first, DCOperator** last) = 0;
    virtual void onEvaluateBegin(epKernel::EvaluationContext*) {}
    virtual void onEvaluateEnd() {}

protected:
    DCSolver() = default;
};

class INTENTGRAPH_API SolverManager {
public:
    static void startup();
    // Deletes every solver in registration order, then the manager.
    static void shutdown();
    static SolverManager* getSolverManager();

    // Takes ownership; the solver then registers its operator types.
    void registerSolver(DCSolver* solver);
    void registerOperator(const epKernel::EntityType* type, DCSolver* solver);
    // The solver for the run, or null.
    DCSolver* solver(epKernel::EvaluationContext* context, DCOperator** first, DCOperator** last);
    bool evaluate(epKernel::EvaluationContext* context, DCOperator** first, DCOperator** last);
    int numSolvers() const { return m_solvers.size(); }

private:
    SolverManager() = default;
    ~SolverManager();
    // Sets hold registration numbers, so that among solvers of equal
    // precedence the one registered first wins in every run.
    using SolverSet = kr::set<int32_t>;

    kr::vector<DCSolver*> m_solvers;
    kr::unordered_map<const epKernel::EntityType*, SolverSet> m_operators;
};

// Names who started an evaluation while it lives; objects nest.
class INTENTGRAPH_API EvalFrom {
public:
    explicit EvalFrom(const char* origin);
    ~EvalFrom();
    EvalFrom(const EvalFrom&) = delete;
    EvalFrom& operator=(const EvalFrom&) = delete;

private:
    const char* m_previous;
};

// The current origin text, or null.
INTENTGRAPH_API const char* getEvalFrom();

class INTENTGRAPH_API DebugChannel : public krOS::DebugChannel {
public:
    // "(NULL)" for null, else the object's cleaned-up class name.
    static const char* className(const epSupport::ReferenceCount* object);
    void outputAddToEvalQueue(const DCNodeInfo* node);
    void outputEval(const DCOperator* op);
    void outputSetDirty(const char* caller, const epSupport::ReferenceCount* object);
    void outputSetDirty(const char* caller, const DCNodeInfo& node);
};

INTENTGRAPH_API DebugChannel& debugDCEval();
INTENTGRAPH_API DebugChannel& debugDCDirty();

}  // namespace epDC
