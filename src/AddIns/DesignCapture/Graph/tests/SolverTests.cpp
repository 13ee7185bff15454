// Choosing a solver for a run of operators, the manager's life, the origin
// marker of evaluations and the debug channels' class names.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"

using namespace epDC;
using namespace dctest;

namespace {

struct SolverTestSolver : DCSolver {
    int prec;
    // Tests change this after registration to make a solver decline.
    bool accepts;
    std::vector<const epKernel::EntityType*> types;
    // Optional counter owned by the test. It must outlive the solver, since the destructor writes
    // to it.
    int* deletions;
    int evaluations = 0;
    SolverTestSolver(int p, bool a, std::vector<const epKernel::EntityType*> t, int* del = nullptr)
        : prec(p), accepts(a), types(std::move(t)), deletions(del)
    {
    }
    ~SolverTestSolver() override
    {
        if (deletions)
            ++*deletions;
    }
    int precedence() override { return prec; }
    void registerOperators(SolverManager* manager, DCSolver* self) override
    {
        // An empty type list registers the solver for no operator at all.
        for (const epKernel::EntityType* t : types)
            manager->registerOperator(t, self);
    }
    bool accept(epKernel::EvaluationContext*, DCOperator**, DCOperator**) override { return accepts; }
    bool evaluate(epKernel::EvaluationContext*, DCOperator**, DCOperator**) override
    {
        ++evaluations;
        return true;
    }
};

// A fresh manager for each test.
struct SolverTestManager {
    SolverTestManager()
    {
        dcAddIn();
        // Drops any manager already there, along with its solvers, so that the choice is made
        // among this test's solvers only.
        SolverManager::shutdown();
        SolverManager::startup();
    }
    ~SolverTestManager() { SolverManager::shutdown(); }
    // Fetches the current manager at each use instead of keeping a pointer that a shutdown would
    // leave dangling.
    SolverManager* operator->() const { return SolverManager::getSolverManager(); }
    SolverTestSolver* add(int p, bool a, std::vector<const epKernel::EntityType*> t, int* del = nullptr)
    {
        auto* s = new SolverTestSolver(p, a, std::move(t), del);
        // From here on the manager owns the solver and deletes it at shutdown; the returned
        // pointer is good only until then.
        SolverManager::getSolverManager()->registerSolver(s);
        return s;
    }
};

}  // namespace

TEST(SolverManager, TheHighestPrecedenceThatAcceptsWins)
{
    DCDoc d;
    SolverTestManager m;
    const epKernel::EntityType* a = TestOp::type();
    TestOp* op = d.op(true);
    // Runs are passed as begin and end pointers with the end excluded, so run + 1 is one operator
    // and run + 2 is the same one twice.
    DCOperator* run[] = {op, op};
    SolverTestSolver* low = m.add(99, true, {a});
    SolverTestSolver* high = m.add(100, true, {a});
    // 100 beats 99 although 99 was registered first. Once high declines, the choice falls to low.
    EXPECT_EQ(m->solver(nullptr, run, run + 1), high);
    // A repeated type chooses as the type once does.
    EXPECT_EQ(m->solver(nullptr, run, run + 2), high);
    high->accepts = false;
    EXPECT_EQ(m->solver(nullptr, run, run + 1), low);
    // An empty run has no type to look up and gets no solver.
    EXPECT_EQ(m->solver(nullptr, run, run), nullptr);
}

TEST(SolverManager, EqualPrecedenceGoesToTheFirstRegistered)
{
    DCDoc d;
    TestOp* op = d.op(true);
    DCOperator* run[] = {op};
    // Several managers in turn, so that the solvers' addresses fall in
    // different orders: the choice must not follow them.
    for (int round = 0; round < 8; ++round) {
        SolverTestManager m;
        std::vector<SolverTestSolver*> keep;
        for (int k = 0; k < round; ++k)
            keep.push_back(new SolverTestSolver(0, true, {}));
        SolverTestSolver* first = m.add(100, true, {TestOp::type()});
        m.add(100, true, {TestOp::type()});
        EXPECT_EQ(m->solver(nullptr, run, run + 1), first) << round;
        for (SolverTestSolver* s : keep)
            delete s;
    }
}

TEST(SolverManager, AMixedRunNeedsASolverOfEveryType)
{
    DCDoc d;
    SolverTestManager m;
    TestOp* a = d.op(true);
    TestOp* b = d.add(kr::Reference<TestOpB>(new TestOpB(true)));
    TestOp* derived = d.add(kr::Reference<TestOpDerived>(new TestOpDerived(true)));
    // The highest precedence does not help here for a mixed run, because this solver knows nothing
    // of TestOpB. It wins only when every operator is a TestOp.
    SolverTestSolver* onlyA = m.add(200, true, {TestOp::type()});
    SolverTestSolver* both = m.add(100, true, {TestOp::type(), TestOpB::type()});
    m.add(100, true, {TestOp::type(), TestOpB::type()});
    m->registerOperator(TestOp::type(), both);  // again: no second entry
    DCOperator* mixed[] = {a, b, a};
    // Two solvers cover both types at 100, and the earlier one is chosen.
    EXPECT_EQ(m->solver(nullptr, mixed, mixed + 3), both);
    DCOperator* onlyFirst[] = {a};
    EXPECT_EQ(m->solver(nullptr, onlyFirst, onlyFirst + 1), onlyA);
    // A derived type is not its base type.
    DCOperator* sub[] = {derived};
    EXPECT_EQ(m->solver(nullptr, sub, sub + 1), nullptr);
    // The first operator has solvers but the second has none, so the whole run fails: evaluate
    // answers false and prints its message.
    DCOperator* unknownLater[] = {a, derived};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m->evaluate(nullptr, unknownLater, unknownLater + 2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n SolverManager::evaluate: cannot find the solver !!! \n");
}

TEST(SolverManager, ShutdownDeletesEverySolverOnceAndLeavesNoManager)
{
    dcAddIn();
    SolverManager::startup();
    int deletions = 0;
    SolverManager::getSolverManager()->registerSolver(new SolverTestSolver(1, true, {}, &deletions));
    SolverManager::getSolverManager()->registerSolver(new SolverTestSolver(2, true, {}, &deletions));
    // A null solver is ignored, so the count stays at 2.
    SolverManager::getSolverManager()->registerSolver(nullptr);
    EXPECT_EQ(SolverManager::getSolverManager()->numSolvers(), 2);
    SolverManager::shutdown();
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(SolverManager::getSolverManager(), nullptr);
    // Shutting down with no manager left does nothing, and the counter shows that no solver is
    // deleted twice.
    SolverManager::shutdown();
    EXPECT_EQ(deletions, 2);
}

TEST(EvalFrom, OriginsNestAndUnwind)
{
    EXPECT_EQ(getEvalFrom(), nullptr);
    {
        // The marker lasts as long as the object: the constructor sets the origin and the
        // destructor puts back the one before, so the scopes must close in reverse order.
        EvalFrom outer("outer");
        {
            EvalFrom inner("inner");
            EXPECT_STREQ(getEvalFrom(), "inner");
        }
        EXPECT_STREQ(getEvalFrom(), "outer");
    }
    EXPECT_EQ(getEvalFrom(), nullptr);
    // Null yields a fixed text, so a debug message can name an absent entity.
    EXPECT_STREQ(DebugChannel::className(nullptr), "(NULL)");
    DCDoc d;
    EXPECT_STREQ(DebugChannel::className(d.group.get()), "epDC::DCGroup");
}
