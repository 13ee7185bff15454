// Evaluating a group: which operators run, in which order, what the result
// counts, and what failures leave behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AddIns/DesignCapture/Graph/tests/DCTestUtil.h"
#include "Base/OS/AppOutput.h"

using namespace epDC;
using namespace dctest;

namespace {

// data -> A -> data -> B, all computing.
struct EvalChain {
    DCDoc d;
    TestData* first;
    TestOp* a;
    TestData* middle;
    TestOp* b;
    EvalChain()
    {
        // The chain is first -> a -> middle -> b. The two pushBackInput calls and the one
        // pushBackOutput call make computing edges, so a change anywhere travels only towards b.
        first = d.data();
        a = d.op();
        middle = d.data();
        b = d.op();
        a->pushBackInput(dcName("In"), first);
        a->pushBackOutput(dcName("Out"), middle);
        b->pushBackInput(dcName("In"), middle);
        // Building the graph leaves its nodes dirty. This run cleans them, and the log and both
        // run counters are then reset, so a test sees nothing but the runs it causes itself.
        d.group->evaluate(nullptr);
        runLog().clear();
        a->runs = 0;
        b->runs = 0;
    }
};

// Collects what the eval channel prints while it lives.
struct EvalChannelCapture {
    std::string path;
    EvalChannelCapture()
    {
        // mkstemp writes the chosen name over the Xs, so the template has to be a writable array
        // and not a pointer to a literal. The descriptor is closed at once because the output
        // stream opens the file again by name.
        char name[] = "/tmp/dcevalXXXXXX";
        int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        path = name;
        krOS::AppOutput::getInstance().out.open(krString::IString(path.c_str(), krString::UTF8Encoding), false);
        debugDCEval().enable(true);
    }
    // Ends the capture and returns what was printed. The stream is closed before the file is read
    // so that buffered output has reached it, and the channel goes off, so anything printed after
    // this call is not in the text.
    std::string text()
    {
        krOS::AppOutput::getInstance().out.close();
        debugDCEval().enable(false);
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Repeats the closing and switching off for a test that leaves before it calls text(). Without
    // this the channel would stay on for the tests that follow in the same process.
    ~EvalChannelCapture()
    {
        krOS::AppOutput::getInstance().out.close();
        debugDCEval().enable(false);
        ::unlink(path.c_str());
    }
};

// A solver that reports success for whatever pool it gets and only counts. It never runs the
// operators, so their own run counters stay at zero when a pool went through here.
struct EvalTestSolver : DCSolver {
    int runs = 0;
    int operators = 0;
    void registerOperators(SolverManager* manager, DCSolver* self) override
    {
        manager->registerOperator(TestOp::type(), self);
    }
    bool evaluate(epKernel::EvaluationContext*, DCOperator** first, DCOperator** last) override
    {
        ++runs;
        // The operators come as a half-open range, so the difference of the pointers is their
        // number: a pool of two adds 2.
        operators += static_cast<int>(last - first);
        return true;
    }
};

// Which operators each solve was given.
struct PoolRecordSolver : DCSolver {
    // One entry for each solve, in the order of the solves. Each entry is a set, so comparisons do
    // not depend on the order of the operators inside a pool.
    std::vector<std::set<uint64_t>> solves;
    void registerOperators(SolverManager* manager, DCSolver* self) override
    {
        manager->registerOperator(TestOp::type(), self);
    }
    bool evaluate(epKernel::EvaluationContext*, DCOperator** first, DCOperator** last) override
    {
        std::set<uint64_t>& ids = solves.emplace_back();
        for (DCOperator** op = first; op != last; ++op)
            ids.insert((*op)->getId());
        return true;
    }
};

// An input, three simultaneous operators that share an output, and that
// output.
struct PoolNetwork {
    TestData* in;
    TestData* shared;
    std::vector<TestOp*> members;
    int nextRole = 0;
    PoolNetwork(DCDoc& d) : in(d.data()), shared(nullptr)
    {
        for (int k = 0; k < 3; ++k)
            members.push_back(d.op(true));
        shared = d.data();
        // Only the first member reads the input. The other two can become part of a solve only
        // through the output they share, which is what makes a solve of all three members
        // meaningful.
        DCGroup::createDependency(Role("In", 0, true), members[0], Role("In", 0, true), in);
        for (TestOp* m : members)
            link(m);
    }
    // Makes the shared data depend on the operator. The role index grows with each call and is
    // never reused, so linking a member again after its edge was removed gives it a new role:
    // after 0, 1 and 2 comes 3.
    void link(TestOp* m)
    {
        const Role role("Out", nextRole++, true);
        DCGroup::createDependency(role, shared, role, m);
    }
    // Built from the members at the time of the call, so an operator pushed onto the list later is
    // expected in the next solve too.
    std::set<uint64_t> ids() const
    {
        std::set<uint64_t> out;
        for (TestOp* m : members)
            out.insert(m->getId());
        return out;
    }
};

}  // namespace

TEST(DCGroupEvaluation, AChangeRunsWhatDependsOnItInOrder)
{
    EvalChain c;
    EXPECT_FALSE(c.d.group->isDirty());
    c.first->touch(epKernel::Entity::eShape);
    EXPECT_TRUE(c.d.group->isDirty());
    // The four are first, A, middle and B: data nodes count in the result as operators do, while
    // the run log holds the two operators alone.
    EXPECT_EQ(c.d.group->evaluate(nullptr), 4);
    EXPECT_EQ(runLog(), (std::vector<uint64_t>{c.a->getId(), c.b->getId()}));
    EXPECT_FALSE(c.d.group->isDirty());
    EXPECT_TRUE(c.d.group->getModEvalList()->contains(c.first->getId()));

    runLog().clear();
    // A change in the middle does not travel upwards. Middle and B make the count of 2, and A is
    // not run again.
    c.middle->touch(epKernel::Entity::eShape);
    EXPECT_EQ(c.d.group->evaluate(nullptr), 2);
    EXPECT_EQ(runLog(), (std::vector<uint64_t>{c.b->getId()}));
}

TEST(DCGroupEvaluation, VisibilityLeavesTheGroupCleanAndThereIsNothingToDo)
{
    EvalChain c;
    // Neither kind of change makes the group dirty, so the evaluation below has no work and
    // returns 0.
    c.first->touch(epKernel::Entity::eVisibility);
    c.first->touch(epKernel::Entity::eSuppression);
    EXPECT_FALSE(c.d.group->isDirty());
    EvalChannelCapture capture;
    {
        // The name given here is printed on the channel as the origin of the evaluation. The
        // object lives just around the call, inside the capture, so that its text lands in the
        // file.
        EvalFrom from("a test");
        EXPECT_EQ(c.d.group->evaluate(nullptr), 0);
    }
    const std::string text = capture.text();
    EXPECT_NE(text.find("from: a test\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Nothing to do\n"), std::string::npos) << text;
    EXPECT_TRUE(runLog().empty());
}

TEST(DCGroupEvaluation, AComputeCycleBlocksAndANonComputingOneDoesNot)
{
    DCDoc d;
    TestOp* a = d.op();
    TestOp* b = d.op();
    // The first role and entity are the dependent end, the second the source, so b depends on a
    // here. The next call closes the loop with a role whose last argument is false, which makes
    // that edge non-computing and leaves the order solvable.
    DCGroup::createDependency(Role("N", 0, true), b, Role("N", 0, true), a);
    DCGroup::createDependency(Role("M", 0, false), a, Role("M", 0, false), b);
    EXPECT_EQ(d.group->evaluate(nullptr), 2);
    // A computing edge from b back to a now closes a real cycle. The evaluation returns -1 and
    // leaves the group dirty, so asking again gives -1 again and not a false 0.
    DCGroup::createDependency(Role("K", 0, true), a, Role("K", 0, true), b);
    EXPECT_EQ(d.group->evaluate(nullptr), -1);
    EXPECT_TRUE(d.group->isDirty());
    EXPECT_EQ(d.group->evaluate(nullptr), -1);
    // An edge is removed by the same roles and ends it was made with. Both nodes were left dirty
    // by the blocked runs, so the next evaluation handles two.
    DCGroup::removeDependency(Role("K", 0, true), a, Role("K", 0, true), b);
    EXPECT_EQ(d.group->evaluate(nullptr), 2);
}

TEST(DCGroupEvaluation, AFailedOperatorStopsTheRunAndRunsAgainNextTime)
{
    EvalChain c;
    c.a->fail = true;
    c.first->touch(epKernel::Entity::eShape);
    // A failing operator gives -2 and ends the run before B. A's node stays dirty, which is what
    // brings it back in the next evaluation.
    EXPECT_EQ(c.d.group->evaluate(nullptr), -2);
    EXPECT_TRUE(c.d.group->isDirty());
    EXPECT_EQ(c.b->runs, 0);
    EXPECT_TRUE(c.d.node(c.a)->isDirty());
    c.a->fail = false;
    EXPECT_GT(c.d.group->evaluate(nullptr), 0);
    // The failed run counts as well, so A stands at 2 while B, reached only by the second
    // evaluation, stands at 1.
    EXPECT_EQ(c.a->runs, 2);
    EXPECT_EQ(c.b->runs, 1);
}

TEST(DCGroupEvaluation, APoolNeedsASolverAndIsSolvedOnce)
{
    DCDoc d;
    // The restart leaves the manager with no solver for these operators. The -3 below depends on
    // it, since a solver registered earlier would take the pool.
    SolverManager::shutdown();
    SolverManager::startup();
    TestData* in = d.data();
    TestOp* s1 = d.op(true);
    TestOp* s2 = d.op(true);
    TestData* shared = d.data();
    // Only s1 reads the input. The two operators form one pool because both are simultaneous and
    // both produce the shared data.
    s1->pushBackInput(dcName("In"), in);
    s1->pushBackOutput(dcName("Out"), shared);
    s2->pushBackOutput(dcName("Out"), shared);
    testing::internal::CaptureStdout();
    EXPECT_EQ(d.group->evaluate(nullptr), -3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n SolverManager::evaluate: cannot find the solver !!! \n");
    EXPECT_TRUE(d.group->isDirty());

    auto* solver = new EvalTestSolver();
    SolverManager::getSolverManager()->registerSolver(solver);
    // The pool of two and the shared data; the failed run did `in`.
    EXPECT_EQ(d.group->evaluate(nullptr), 3);
    EXPECT_EQ(solver->runs, 1);
    EXPECT_EQ(solver->operators, 2);
    EXPECT_FALSE(d.node(s1)->isDirty());
    EXPECT_FALSE(d.node(s2)->isDirty());
    // The solver took the place of the operators' own runs, yet both nodes were cleaned.
    EXPECT_EQ(s1->runs + s2->runs, 0);

    kr::vector<epKernel::Entity*> pool;
    // Asking with the shared output finds both of its producers. The input is produced by no
    // operator, so it belongs to no pool and gives 0.
    EXPECT_EQ(d.group->getSimPool(shared, pool), 2);
    EXPECT_EQ(d.group->getSimPool(in, pool), 0);
    SolverManager::shutdown();
}

TEST(DCGroupEvaluation, NodesFreedTogetherRunDataFirstThenByPriorityThenIdentifier)
{
    DCDoc d;
    TestData* source = d.data();
    TestOp* low = d.op();
    TestOp* high = d.op();
    TestOp* tieA = d.op();
    TestOp* tieB = d.op();
    TestData* data = d.data();
    high->setPriority(5);
    // The operators are connected in an order that differs from both their priorities and their
    // identifiers, so the order of connection cannot produce the expected result by chance.
    for (TestOp* op : {tieB, low, tieA, high})
        op->pushBackInput(dcName("In"), source);
    low->setPriority(-1);
    DCGroup::createDependency(Role("N", 0, true), data, Role("N", 0, true), source);
    // A data successor that logs its evaluation through a reading operator.
    TestOp* afterData = d.op();
    // The highest priority of all does not bring this operator forward, because it is freed only
    // once its data has been evaluated. Priorities order the nodes of one batch, not the whole
    // run: high (5), tieA, tieB, low (-1), then this one.
    afterData->setPriority(10);
    afterData->pushBackInput(dcName("In"), data);
    EXPECT_EQ(d.group->evaluate(nullptr), 7);
    const std::vector<uint64_t> expected = {high->getId(), tieA->getId(), tieB->getId(), low->getId(),
                                            afterData->getId()};
    EXPECT_EQ(runLog(), expected);
}

namespace {

// The successors whose priorities the source changes as it runs.
TestOp* g_raised = nullptr;
TestOp* g_lowered = nullptr;
int g_raiseTo = 0;

// Runs inside the source's own evaluation, just before its successors are ordered. The targets and
// the value come from the globals above, which must be set before the group is evaluated.
void changeSuccessorPriorities(TestOp*)
{
    g_raised->setPriority(g_raiseTo);
    g_lowered->setPriority(-g_raiseTo);
}

}  // namespace

// A batch is ordered by the priorities its operators have once the node
// that frees it ran, also when that node changed them, in batches large and
// small.
TEST(DCGroupEvaluation, ABatchFollowsPrioritiesChangedByTheNodeThatFreedIt)
{
    for (const int width : {3, 100}) {
        DCDoc d;
        TestOp* source = d.op();
        std::vector<TestOp*> next;
        for (int i = 0; i < width; ++i) {
            next.push_back(d.op());
            next.back()->pushBackInput(dcName("In"), source);
        }
        d.group->evaluate(nullptr);
        g_raised = next.back();
        g_lowered = next.front();
        source->onRun = changeSuccessorPriorities;
        // The first 7 changes the priorities during the run, the second sets the same values
        // again, and 0 makes all successors equal once more, so the order falls back to the
        // identifiers.
        for (const int raise : {7, 7, 0}) {
            g_raiseTo = raise;
            source->forceModification();
            runLog().clear();
            EXPECT_EQ(d.group->evaluate(nullptr), width + 1) << width << " " << raise;
            std::vector<uint64_t> want = {source->getId()};
            if (raise) {
                want.push_back(g_raised->getId());
                // The loop covers the successors between the first and the last. For a width of 3
                // the expected order is source, next[2] with 7, next[1] with its unchanged
                // priority, next[0] with -7.
                for (int i = 1; i + 1 < width; ++i)
                    want.push_back(next[static_cast<size_t>(i)]->getId());
                want.push_back(g_lowered->getId());
            } else {
                for (TestOp* op : next)
                    want.push_back(op->getId());
            }
            EXPECT_EQ(runLog(), want) << width << " " << raise;
        }
    }
}

// A successor whose node was handed to another group makes that group
// dirty when it is marked, as the node's own marking would.
TEST(DCGroupEvaluation, MarkingASuccessorOfAnotherGroupMakesThatGroupDirty)
{
    DCDoc d;
    TestOp* source = d.op();
    std::vector<TestOp*> next;
    for (int i = 0; i < 3; ++i) {
        next.push_back(d.op());
        next.back()->pushBackInput(dcName("In"), source);
    }
    d.group->evaluate(nullptr);
    kr::Reference<DCGroup> other = DCGroup::create(d.doc.get(), false, 0);
    // The new group is evaluated first so that it is clean, otherwise the dirtiness checked at the
    // end could be left from its creation.
    other->evaluate(nullptr);
    ASSERT_FALSE(other->isDirty());
    // Only the node changes its group. The operator and its edge to the source stay, so marking
    // the source's successors still reaches this node.
    d.node(next[1])->setGroup(other.get());
    source->forceModification();
    // The moved node's operator no longer resolves through its group, so
    // it is cleaned without a run.
    EXPECT_EQ(d.group->evaluate(nullptr), 3);
    EXPECT_TRUE(other->isDirty());
    // The node is handed back before the groups are torn down, so each ends with its own nodes.
    d.node(next[1])->setGroup(d.group.get());
}

TEST(DCGroupEvaluation, ForceEvaluateRunsEveryOperator)
{
    EvalChain c;
    EXPECT_EQ(c.d.group->evaluate(nullptr), 0);
    // The chain's four nodes and the default frame's.
    EXPECT_EQ(c.d.group->forceEvaluate(nullptr), 5);
    EXPECT_EQ(runLog().size(), 2u);
}

TEST(DCGroupEvaluation, ADirtyGroupWithoutNodesBecomesClean)
{
    DCDoc d;
    // The group is marked dirty with no node behind the mark, so the evaluation has nothing to
    // count but still has to clear the mark.
    d.group->setDirty();
    EXPECT_EQ(d.group->evaluate(nullptr), 0);
    EXPECT_FALSE(d.group->isDirty());
}

namespace {

DCDoc* evalGrowingDoc = nullptr;
TestData* evalDoomed = nullptr;

void evalAddsAMember(TestOp*)
{
    evalGrowingDoc->data();
}

void evalRemovesAMember(TestOp*)
{
    // Called while A runs, so the member disappears from the group in the middle of an evaluation
    // that has already planned to visit it.
    evalGrowingDoc->group->removeEntity(evalDoomed);
}

}  // namespace

TEST(DCGroupEvaluation, MembersMadeOrRemovedDuringARunAreNoFalseCycle)
{
    EvalChain c;
    evalGrowingDoc = &c.d;
    c.a->onRun = &evalAddsAMember;
    c.first->touch(epKernel::Entity::eShape);
    // The member added during the run is not counted among the four, and it must not be taken for
    // a node that could not be ordered, which would give -1.
    EXPECT_EQ(c.d.group->evaluate(nullptr), 4);
    EXPECT_FALSE(c.d.group->isDirty());

    // The middle data goes while A runs: B still runs, the node goes after.
    evalDoomed = c.middle;
    // The identifier is read beforehand because the entity may be gone after the run. The lookup
    // below goes by identifier and never touches the old pointer.
    const uint64_t doomedId = c.middle->getId();
    c.a->onRun = &evalRemovesAMember;
    c.first->touch(epKernel::Entity::eShape);
    const int result = c.d.group->evaluate(nullptr);
    EXPECT_GE(result, 2);
    // B ran once in each of the two evaluations, although its input was removed just before its
    // turn in the second.
    EXPECT_EQ(c.b->runs, 2);
    EXPECT_EQ(c.d.group->getInfoById(doomedId), nullptr);
    EXPECT_TRUE(c.d.group->checkNodeIntegrity());
    evalGrowingDoc = nullptr;
    evalDoomed = nullptr;
}

TEST(DCGroupEvaluation, TrackingContextsCollectChangesOfTheRun)
{
    EvalChain c;
    kr::Reference<DCEvaluationContext> ctx = DCEvaluationContext::create(nullptr, nullptr);
    c.d.group->setEvaluationContext(ctx.get());
    ctx->trackingOn();
    // An error is planted so that the check for eNoError after the run shows that the evaluation
    // resets it, and not merely that it was never set.
    ctx->setError(DCEvaluationContext::eSolveError);
    c.first->touch(epKernel::Entity::eShape);
    EXPECT_EQ(c.d.group->evaluate(ctx.get()), 4);
    EXPECT_TRUE(ctx->isInEvalChangeSet(c.first));
    EXPECT_EQ(ctx->getError(), DCEvaluationContext::eNoError);
    // Tracking is still on after the run, so a member made now is entered among the new ones. The
    // range is checked for being empty before its first element is read.
    TestData* made = c.d.data();
    DCEvaluationContext::EntitySet::const_iterator b, e;
    ctx->getNewlyCreated(b, e);
    ASSERT_NE(b, e);
    EXPECT_EQ(*b, made);
}

namespace {

void evalSwitchesTheChannelOn(TestOp*)
{
    debugDCEval().enable(true);
}

// Counts occurrences that do not overlap, since the search goes on behind each match. The searched
// text must not be empty, because the position would then never advance.
int evalCount(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

}  // namespace

// The channel is asked at each operator's turn, so one an operator turns
// on reports the operators that run after it.
TEST(DCGroupEvaluation, TheEvalChannelTurnedOnByAnOperatorReportsTheOperatorsAfterIt)
{
    EvalChain c;
    EvalChannelCapture capture;
    // The capture has just switched the channel on. It is switched off again while its file stays
    // open, so that A starts with a silent channel and B's line still has somewhere to go.
    debugDCEval().enable(false);
    c.a->onRun = &evalSwitchesTheChannelOn;
    c.first->touch(epKernel::Entity::eShape);
    EXPECT_EQ(c.d.group->evaluate(nullptr), 4);
    const std::string text = capture.text();
    // B only: A ran before the channel was on.
    EXPECT_EQ(evalCount(text, "-> evaluating operator: "), 1) << text;
    EXPECT_FALSE(c.d.group->isDirty());
}

// The pools are gathered once per shape of the graph: each run still solves
// the whole pool of what changed, and only it, and a member joining is
// solved with the others.
TEST(DCGroupEvaluation, KeptPoolsSolveTheChangedNetworkWholeAcrossRuns)
{
    DCDoc d;
    SolverManager::shutdown();
    SolverManager::startup();
    auto* solver = new PoolRecordSolver();
    SolverManager::getSolverManager()->registerSolver(solver);
    // Two networks with no edge between them live in one group, so a solve that also took in
    // unchanged operators would show up as a larger set or a second entry.
    PoolNetwork a(d), b(d);
    EXPECT_GT(d.group->evaluate(nullptr), 0);
    // The number of plans built so far is the baseline. It must still hold after the touch and
    // after the change of role below.
    const uint64_t built = d.group->evalPlansBuilt();

    solver->solves.clear();
    a.in->touch(epKernel::Entity::eShape);
    EXPECT_GT(d.group->evaluate(nullptr), 0);
    EXPECT_EQ(solver->solves, std::vector<std::set<uint64_t>>{a.ids()});

    // The last member's output moved to another role: the same ends.
    solver->solves.clear();
    // The next free index minus one is the role the last member was linked with, here 2. Linking
    // again uses 3, so the edge has a new role but joins the same two nodes.
    const Role last("Out", a.nextRole - 1, true);
    DCGroup::removeDependency(last, a.shared, last, a.members.back());
    a.link(a.members.back());
    a.in->touch(epKernel::Entity::eShape);
    EXPECT_GT(d.group->evaluate(nullptr), 0);
    EXPECT_EQ(solver->solves, std::vector<std::set<uint64_t>>{a.ids()});
    EXPECT_EQ(d.group->evalPlansBuilt(), built);

    // A changed output makes its producers' pool dirty.
    solver->solves.clear();
    b.shared->touch(epKernel::Entity::eShape);
    EXPECT_GT(d.group->evaluate(nullptr), 0);
    EXPECT_EQ(solver->solves, std::vector<std::set<uint64_t>>{b.ids()});

    solver->solves.clear();
    // A fourth operator joins through the shared output alone. The touched input reaches it only
    // if the pool is gathered afresh, which the expected set of four identifiers checks.
    b.members.push_back(d.op(true));
    b.link(b.members.back());
    b.in->touch(epKernel::Entity::eShape);
    EXPECT_GT(d.group->evaluate(nullptr), 0);
    EXPECT_EQ(solver->solves, std::vector<std::set<uint64_t>>{b.ids()});
    EXPECT_FALSE(d.group->isDirty());
    SolverManager::shutdown();
}
