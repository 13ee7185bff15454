// Operation contexts: activation on a view and over another operation,
// the top transaction and the steps of a tool, ending with or without the
// apply step, undo and redo inside a running tool, and transactions that go
// while the tool still names them.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Kernel/Transactions/Manipulator.h"
#include "Kernel/Transactions/OperationContext.h"
#include "Kernel/Transactions/tests/TxnTestUtil.h"

using namespace epKernel;
using txntest::ValueEntity;
using txntest::View;

namespace optest {

// An operation whose answers are set by the test. The hooks run inside the callbacks, and the
// lists record with what option or outcome each callback was reached.
class Tool : public OperationContext {
public:
    explicit Tool(const char* name = "Tool", OperationContext* parent = nullptr) : OperationContext(parent), name(name) {}
    krString::DynamicIString getOperationName() const override { return txntest::txnName(name.c_str()); }
    // The hook runs before the answer is given, so a start that is going to fail can still have
    // changed something first.
    bool doStart() override
    {
        if (onStart)
            onStart();
        return startResult;
    }
    EApplyResult doApply(EApplyOption option) override
    {
        applies.push_back(option);
        if (onApply)
            onApply();
        return applyResult;
    }
    void doEnd(bool aborted) override { ends.push_back(aborted); }

    using OperationContext::getCurrentTransaction;
    using OperationContext::getTopTransaction;
    using OperationContext::setCommitTopTxnOnUndo;

    std::string name;
    bool startResult = true;
    // By the way the tests use it, 0 rolls the step back, 1 commits it and 2 leaves it open for
    // further changes.
    EApplyResult applyResult = 1;
    std::function<void()> onStart, onApply;
    std::vector<int> applies;
    std::vector<bool> ends;
};

class OpHandle : public ManipulatorBase {};

struct OpHeard : krRTB::SignalClient {
    void onApplied(int r) { applied.push_back(r); }
    void onStarted() { ++started; }
    void onEnded() { ++ended; }
    std::vector<int> applied;
    int started = 0, ended = 0;
};

// Lists the ring by slot and marks undone entries, because an undone transaction keeps its slot
// until a later commit drops it.
std::string opRingNames(TransactionManager* m)
{
    std::string s;
    for (int i = 0; i < m->getNumCommittedTxn(); ++i) {
        Transaction* t = m->getCommittedTxnAt(i);
        s += std::string(t->getName().str().asUTF8()) + (t->getStatus() == Transaction::eUndone ? "(undone)" : "");
        s += i + 1 < m->getNumCommittedTxn() ? " " : "";
    }
    return s;
}

krString::DynamicIString opName(const char* text) { return txntest::txnName(text); }

}  // namespace optest

using namespace optest;

// A view has one active operation. A second start is refused unless the newcomer is a child of the
// active one or is allowed to override it.
TEST(OperationContexts, OneActiveOperationPerViewUnlessChildOrOverriding)
{
    View v;
    kr::Reference<Tool> first(new Tool("First"));
    kr::Reference<Tool> second(new Tool("Second"));
    ASSERT_TRUE(first->start(v.root.get()));
    EXPECT_EQ(v.manager->getOperationManager().getActiveOperation(), first.get());
    EXPECT_FALSE(second->start(v.root.get()));
    EXPECT_FALSE(second->isActive());

    // A child runs through its active parent.
    kr::Reference<Tool> child(new Tool("Child", first.get()));
    ASSERT_TRUE(child->start(v.root.get()));
    EXPECT_EQ(first->getActiveChild(), child.get());
    // The manager goes on naming the parent; the running child is reachable through the parent
    // alone.
    EXPECT_EQ(v.manager->getOperationManager().getActiveOperation(), first.get());
    // The first argument of end gives the operation up, the second skips the apply step.
    EXPECT_TRUE(child->end(false, true, false));
    EXPECT_EQ(first->getActiveChild(), nullptr);
    EXPECT_TRUE(first->isActive());

    // An overriding operation hides the active one's handles until it ends.
    kr::Reference<OpHandle> handle(new OpHandle());
    first->addManipulator(kr::Reference<ManipulatorBase>(handle.get()));
    ASSERT_TRUE(handle->isVisible());
    // The overriding operation runs beside the active one and does not replace it in the manager.
    // It hides the other's manipulators and shows them again when it ends.
    kr::Reference<Tool> over(new Tool("Over"));
    over->setOverrideAllowed(true);
    ASSERT_TRUE(over->start(v.root.get()));
    EXPECT_TRUE(over->isActive());
    EXPECT_FALSE(handle->isVisible());
    EXPECT_EQ(v.manager->getOperationManager().getActiveOperation(), first.get());
    EXPECT_TRUE(over->end(false, true, false));
    EXPECT_TRUE(handle->isVisible());
    EXPECT_FALSE(over->isActive());
    EXPECT_TRUE(first->end(true, false, false));
    EXPECT_EQ(v.manager->getOperationManager().getActiveOperation(), nullptr);
}

TEST(OperationContexts, StartOpensTheTopTransactionAndEndCommitsItUnderTheOperationsName)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    kr::Reference<Tool> tool(new Tool("Draw"));
    OpHeard heard;
    tool->m_startedSignal.connect(&heard, &OpHeard::onStarted);
    tool->m_endedSignal.connect(&heard, &OpHeard::onEnded);
    ASSERT_TRUE(tool->start(v.root.get()));
    EXPECT_EQ(heard.started, 1);
    ASSERT_TRUE(tool->getTopTransaction());
    // Without sub-transactions there is just one transaction, so the current one and the top one
    // are the same.
    EXPECT_EQ(tool->getCurrentTransaction(), tool->getTopTransaction());
    e->setValue(5);
    EXPECT_TRUE(tool->end(false, false, false));
    EXPECT_EQ(heard.ended, 1);
    // Ending without skipping runs the apply step once, with option 1, before the commit.
    EXPECT_EQ(tool->applies, std::vector<int>{1});
    EXPECT_EQ(tool->ends, std::vector<bool>{false});
    EXPECT_EQ(opRingNames(v.manager), "Draw");
    ASSERT_TRUE(tool->getLastTransaction());
    EXPECT_EQ(e->value(), 5);
    EXPECT_FALSE(tool->isActive());
    EXPECT_EQ(v.manager->getOperationManager().getActiveOperation(), nullptr);
    // Ending again only tells.
    EXPECT_FALSE(tool->end(false, false, false));
    EXPECT_EQ(heard.ended, 2);
}

// Two things decide the outcome: whether the operation had an effect, and what the apply step
// answers if it is run. A skipped apply commits even though it would have answered 0.
TEST(OperationContexts, EndingWithoutEffectOrWithARefusedApplyAborts)
{
    struct Case {
        const char* what;
        bool effect;
        bool skipApply;
        int applyResult;
        std::vector<int> applies;
        bool committed;
    };
    const Case cases[] = {
        {"no effect: abort without the apply step", false, false, 1, {}, false},
        {"skipped apply commits", true, true, 0, {}, true},
        {"apply at end answers 0", true, false, 0, {1}, false},
        {"apply at end answers 1", true, false, 1, {1}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        View v;
        kr::Reference<ValueEntity> e(new ValueEntity(1));
        kr::Reference<Tool> tool(new Tool("Edit"));
        tool->applyResult = k.applyResult;
        ASSERT_TRUE(tool->start(v.root.get()));
        e->setValue(9);
        tool->setHasEffectiveOperation(k.effect, false);
        EXPECT_TRUE(tool->end(false, k.skipApply, false));
        EXPECT_EQ(tool->applies, k.applies);
        // Checked with ASSERT because the next line reads the first element, which would not exist
        // if doEnd had not been reached.
        ASSERT_EQ(tool->ends.size(), 1u);
        EXPECT_EQ(tool->ends[0], !k.committed);
        // The entity starts at 1 and is set to 9 inside the tool, so 1 here means the change was
        // rolled back.
        EXPECT_EQ(e->value(), k.committed ? 9 : 1);
        EXPECT_EQ(opRingNames(v.manager), k.committed ? "Edit" : "");
    }
}

TEST(OperationContexts, ApplyCommitsAbortsOrKeepsTheStepByItsResult)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    kr::Reference<Tool> tool(new Tool("Strokes"));
    // Has to be set before start, which then opens a sub-transaction inside the top one. Without
    // it, current and top would be the same transaction.
    tool->setStartSubTransaction(true);
    OpHeard heard;
    tool->m_appliedSignal.connect(&heard, &OpHeard::onApplied);
    // Inactive: nothing, not even the signal.
    EXPECT_EQ(tool->apply(opName("x")), 0);
    EXPECT_TRUE(heard.applied.empty());

    ASSERT_TRUE(tool->start(v.root.get()));
    Transaction* top = tool->getTopTransaction();
    ASSERT_TRUE(top && tool->getCurrentTransaction() && tool->getCurrentTransaction() != top);
    EXPECT_TRUE(tool->getCurrentTransaction()->getName() == OperationContext::getDefaultSubTxnName());

    e->setValue(1);
    // Commits the step under the given name and opens a new one under the default name, so
    // recording goes on without a gap.
    EXPECT_EQ(tool->apply(opName("one")), 1);
    Transaction* step = tool->getLastTransaction();
    ASSERT_TRUE(step);
    EXPECT_EQ(std::string(step->getName().str().asUTF8()), "one");
    EXPECT_NE(tool->getCurrentTransaction(), step);
    EXPECT_TRUE(tool->getCurrentTransaction()->getName() == OperationContext::getDefaultSubTxnName());

    e->setValue(2);
    // The refusal rolls back just the open step, 2 to 1; the step committed before it stays.
    tool->applyResult = 0;
    EXPECT_EQ(tool->apply(opName("two")), 0);
    EXPECT_EQ(e->value(), 1);

    e->setValue(3);
    Transaction* open = tool->getCurrentTransaction();
    // Answer 2 keeps the same transaction open, so the value 3 stays and can still be extended or
    // rolled back.
    tool->applyResult = 2;
    EXPECT_EQ(tool->apply(opName("three")), 2);
    EXPECT_EQ(tool->getCurrentTransaction(), open);
    EXPECT_EQ(e->value(), 3);
    EXPECT_EQ(heard.applied, (std::vector<int>{1, 0, 2}));

    tool->applyResult = 1;
    EXPECT_TRUE(tool->end(false, true, false));
    // The inner steps go into the top transaction, so the history shows one entry under the tool's
    // name. The step left open by answer 2 goes in with it, hence the 3.
    EXPECT_EQ(opRingNames(v.manager), "Strokes");
    EXPECT_EQ(e->value(), 3);
}

// Values trace the path: 10 before the tool, then 11 and 12 from its two steps. Undo inside the
// tool walks back to 10 while it keeps running, and one more undo leaves the tool and the history
// entry, ending at 0.
TEST(OperationContexts, UndoInsideAToolStepsBackAndThenEndsItAndUndoesTheHistory)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    v.commitValue(*e, 10, "Before");
    kr::Reference<Tool> tool(new Tool("Strokes"));
    tool->setStartSubTransaction(true);
    ASSERT_TRUE(tool->start(v.root.get()));
    e->setValue(11);
    tool->apply(opName("a"));
    e->setValue(12);
    tool->apply(opName("b"));

    // The free undo goes to the running tool.
    EXPECT_TRUE(undoTransaction(v.root.get(), nullptr));
    EXPECT_EQ(e->value(), 11);
    EXPECT_TRUE(tool->isActive());
    // The free redo reaches the running tool as well and brings back its second step.
    EXPECT_TRUE(redoTransaction(v.root.get(), nullptr));
    EXPECT_EQ(e->value(), 12);
    EXPECT_TRUE(tool->undo());
    EXPECT_TRUE(tool->undo());
    EXPECT_EQ(e->value(), 10);
    EXPECT_TRUE(tool->isActive());
    // No step left: the tool ends aborted and the history's last entry goes.
    EXPECT_TRUE(tool->undo());
    EXPECT_FALSE(tool->isActive());
    EXPECT_EQ(tool->ends, std::vector<bool>{true});
    EXPECT_EQ(e->value(), 0);
    EXPECT_EQ(opRingNames(v.manager), "Before(undone)");
}

// A step undone inside a running tool stays redoable while the tool records
// again: the object's next change must not lose it, or the object can go
// while that step still names it.
TEST(OperationContexts, AnUndoneInnerStepStaysOnItsObjectsChainThroughLaterChanges)
{
    // An entity, and a plain transacted object whose bulletins go without
    // an entity's care.
    struct Plain : TransactedObject {
        // Sets up what the object needs in order to be recorded. The counter is raised by the
        // destructor, so the test can tell a missing deletion from a double one.
        explicit Plain(int* deletions) : deletions(deletions)
        {
            defineTxnStateCreator(&TransactedObjectTxnState::create);
            setTransactable(true);
        }
        ~Plain() override { ++*deletions; }
        int* deletions;
    };
    // Runs all four combinations of object kind and sub-steps, each with its own view, so one
    // combination leaves no history for the next.
    for (const bool entity : {false, true})
        for (const bool subSteps : {false, true}) {
            SCOPED_TRACE(std::string(entity ? "entity" : "plain") + (subSteps ? ", sub-steps" : ""));
            View v;
            int deletions = 0;
            ValueEntity* value = entity ? new ValueEntity(1, &deletions) : nullptr;
            kr::Reference<TransactedObject> o(value ? static_cast<TransactedObject*>(value) : new Plain(&deletions));
            // For the plain object the argument is ignored: it has no value to set, and the call
            // just records a change.
            const auto change = [&](int32_t to) { value ? value->setValue(to) : o->transact(1); };
            kr::Reference<Tool> tool(new Tool("Transform"));
            tool->setStartSubTransaction(subSteps);
            ASSERT_TRUE(tool->start(v.root.get()));
            // A reference is held so that the undone step can still be inspected after the object
            // has gone.
            kr::Reference<Transaction> page(v.start("Page"));
            change(2);
            v.end(page.get());

            // Undoes the page while the tool stays open. The page must now count as undone, and
            // the entity is back at 1.
            ASSERT_TRUE(tool->undo());
            EXPECT_EQ(page->getStatus(), Transaction::eUndone);
            if (value) {
                EXPECT_EQ(value->value(), 1);
            }
            // A change recorded after the undo, then the tool given up.
            change(3);
            tool->end(true, false, false);
            if (value) {
                EXPECT_EQ(value->value(), 1);
            }

            // The test's last reference goes while the undone page still exists. A count of
            // exactly 1 shows that the page neither keeps the object alive nor leads to a second
            // deletion.
            o = nullptr;
            EXPECT_EQ(deletions, 1);
            // The undone step outlives the object and no longer names it.
            for (const kr::Reference<GroupBulletin>& g : page->getGroupBulletins()) {
                // The bulletins outlive the object, so each of them has to answer null for it
                // instead of a pointer to freed memory.
                kr::vector<kr::Reference<Bulletin>> list;
                g->getBullletins(list);
                for (const kr::Reference<Bulletin>& b : list)
                    EXPECT_EQ(b->getObject(), nullptr);
            }
            // The history and then the page are dropped after the object, so their teardown has to
            // manage without it.
            v.manager->reset();
            page = nullptr;
        }
}

// A random walk of tool starts, steps, undos, redos, aborts and ends, with
// inner pages and free undo and redo, while loose entities and plain objects
// are made, changed and let go. Whatever path the history took, once the
// history is dropped every object is deleted exactly once.
namespace optest {

struct WalkObject {
    kr::Reference<TransactedObject> held;
    // Set for entities and null for plain objects. It is a bare pointer that is not cleared when
    // the object is released, so it may be used just while held is set.
    ValueEntity* value = nullptr;
    int deletions = 0;
};

struct WalkPlain : TransactedObject {
    explicit WalkPlain(int* deletions) : deletions(deletions)
    {
        defineTxnStateCreator(&TransactedObjectTxnState::create);
        setTransactable(true);
    }
    ~WalkPlain() override { ++*deletions; }
    int* deletions;
};

// Runs one walk; answers the first fault seen, empty when none.
std::string lifetimeWalk(uint32_t seed, int steps)
{
    // The whole walk depends on the seed, so the same seed and step count give the same choices
    // again.
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    View v;
    // Declared before the objects so that it outlives them, since some of them are given this
    // group as owner.
    kr::Reference<txntest::PlainGroup> group(new txntest::PlainGroup());
    std::deque<WalkObject> objects;  // stable addresses: counters are pointed at
    kr::Reference<Tool> tool;
    // Makes, changes or releases one object with equal odds; with no objects yet it always makes
    // one. Called inside a page it adds to that page, and called on its own it acts without one.
    const auto touch = [&] {
        const int what = pick(3);
        if (what == 0 || objects.empty()) {
            objects.emplace_back();
            WalkObject& o = objects.back();
            // Two of three new objects are entities and the rest plain. One in four entities also
            // gets an owner, so that path is walked too.
            if (pick(3)) {
                o.value = new ValueEntity(1, &o.deletions);
                o.held = kr::Reference<TransactedObject>(o.value);
                o.value->created();
                if (pick(4) == 0)
                    o.value->setOwner(group.get());
            } else {
                o.held = kr::Reference<TransactedObject>(new WalkPlain(&o.deletions));
                o.held->transact(0);
            }
            return;
        }
        WalkObject& o = objects[static_cast<size_t>(pick(static_cast<int>(objects.size())))];
        // Released objects stay in the list because their counters are still needed at the end.
        // Picking one of them does nothing.
        if (o.held.isNull())
            return;
        if (what == 1)
            o.value ? o.value->setValue(pick(100)) : o.held->transact(1);
        else
            o.held = nullptr;
    };
    for (int step = 0; step < steps; ++step) {
        // Worked out anew at each step, because an undo can end the tool, not just an explicit
        // end.
        const bool running = !tool.isNull() && tool->isActive();
        switch (pick(9)) {
        case 0:
            if (!running) {
                tool = kr::Reference<Tool>(new Tool("Walk"));
                tool->setStartSubTransaction(pick(2) == 0);
                tool->start(v.root.get());
            }
            break;
        case 1:
            if (running)
                tool->apply(opName("step"));
            break;
        case 2:
            if (running)
                tool->undo();
            break;
        case 3:
            if (running)
                tool->redo();
            break;
        case 4:
            // Giving up and skipping the apply step are drawn separately, so all four ways of
            // ending occur.
            if (running)
                tool->end(pick(2) == 0, pick(2) == 0, false);
            break;
        case 5: {
            kr::Reference<Transaction> page(v.start("Page"));
            for (int n = pick(3) + 1; n > 0; --n)
                touch();
            v.end(page.get());
            break;
        }
        case 6:
            // This undo goes through the view and is not held back while a tool is running, so
            // both routes mix within one history.
            v.undo();
            break;
        case 7:
            v.redo();
            break;
        default:
            touch();
            break;
        }
        // During the walk just a second deletion is a fault. A count of 0 is still allowed, as the
        // history may be holding a released object.
        for (const WalkObject& o : objects)
            if (o.deletions > 1)
                return "deleted twice at step " + std::to_string(step);
    }
    // The tool, the held references and then the history are given up in this order. Afterwards
    // nothing may keep an object alive, so each count must be exactly 1.
    if (!tool.isNull() && tool->isActive())
        tool->end(true, false, false);
    tool = nullptr;
    for (WalkObject& o : objects)
        o.held = nullptr;
    v.manager->reset();
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].deletions != 1)
            return "object " + std::to_string(i) + " deleted " + std::to_string(objects[i].deletions) + " times";
    return {};
}

}  // namespace optest

TEST(OperationContexts, EveryObjectGoesOnceWhateverPathTheHistoryTook)
{
    // Fixed seeds keep the runs repeatable, and the trace names the seed that failed.
    const uint32_t seeds[] = {1, 2, 3, 7, 11, 42, 99, 256, 1000, 4242, 20261231, 31337};
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EXPECT_EQ(lifetimeWalk(seed, 400), "");
    }
}

// An operation that is not active has no steps of its own. It passes the call to its parent, or
// answers false if it has none.
TEST(OperationContexts, UndoAndRedoOfAnInactiveOperationGoToItsParent)
{
    View v;
    kr::Reference<Tool> lone(new Tool("Lone"));
    EXPECT_FALSE(lone->undo());
    EXPECT_FALSE(lone->redo());

    kr::Reference<ValueEntity> e(new ValueEntity(0));
    kr::Reference<Tool> parent(new Tool("Parent"));
    parent->setStartSubTransaction(true);
    ASSERT_TRUE(parent->start(v.root.get()));
    e->setValue(1);
    parent->apply(opName("step"));
    // The child is never started; its parent link alone carries the undo and the redo to the
    // running parent.
    kr::Reference<Tool> child(new Tool("Child", parent.get()));
    EXPECT_TRUE(child->undo());
    EXPECT_EQ(e->value(), 0);
    EXPECT_TRUE(child->redo());
    EXPECT_EQ(e->value(), 1);
    parent->end(true, false, false);
    EXPECT_EQ(e->value(), 0);
}

// A start can fail after the tool has already changed something. The change is rolled back, 8 to
// 4, the tool lets go of the view, and the ring stays empty. The started signal is raised even so.
TEST(OperationContexts, AFailedStartLeavesNothingInTheHistory)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(4));
    kr::Reference<Tool> tool(new Tool("Broken"));
    tool->startResult = false;
    tool->onStart = [&] { e->setValue(8); };
    OpHeard heard;
    tool->m_startedSignal.connect(&heard, &OpHeard::onStarted);
    EXPECT_FALSE(tool->start(v.root.get()));
    EXPECT_EQ(heard.started, 1);
    EXPECT_FALSE(tool->isActive());
    EXPECT_EQ(tool->getOccurrenceRoot(), nullptr);
    EXPECT_EQ(tool->getTopTransaction(), nullptr);
    EXPECT_EQ(e->value(), 4);
    EXPECT_EQ(opRingNames(v.manager), "");
    EXPECT_EQ(v.manager->getOperationManager().getActiveOperation(), nullptr);
    // The view takes the next tool.
    kr::Reference<Tool> next(new Tool("Next"));
    EXPECT_TRUE(next->start(v.root.get()));
    next->end(true, false, false);
}

TEST(OperationContexts, ADestroyedTransactionLeavesNoPointerBehind)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    kr::Reference<Tool> tool(new Tool("Gone"));
    ASSERT_TRUE(tool->start(v.root.get()));
    e->setValue(1);
    Transaction* top = tool->getTopTransaction();
    ASSERT_TRUE(top);
    // Aborted behind the tool's back.
    v.manager->abortTransaction(top);
    EXPECT_EQ(tool->getCurrentTransaction(), nullptr);
    EXPECT_EQ(tool->getTopTransaction(), nullptr);
    EXPECT_TRUE(v.manager->getOperationManager().needRestartTransaction());
    // Ending must still work with no transaction left to abort.
    tool->end(true, false, false);

    // The last transaction trimmed out of a ring of one.
    const int depth = getTransactionMaxNum();
    // With room for one entry, the commit named "Later" pushes "Kept" out of the ring, and the
    // tool's pointer to it has to become null.
    setTransactionMaxNum(1);
    kr::Reference<Tool> committed(new Tool("Kept"));
    ASSERT_TRUE(committed->start(v.root.get()));
    e->setValue(2);
    committed->end(false, true, false);
    ASSERT_TRUE(committed->getLastTransaction());
    v.commitValue(*e, 3, "Later");
    EXPECT_EQ(committed->getLastTransaction(), nullptr);
    setTransactionMaxNum(depth);
}

// Sub-transactions can be switched on just while transactions are on. Once on, the setting
// survives switching transactions off.
TEST(OperationContexts, TransactionFlagsFollowTheSwitches)
{
    kr::Reference<Tool> tool(new Tool());
    tool->setTransacting(false);
    tool->setStartSubTransaction(true);
    EXPECT_FALSE(tool->isStartingSubTransactions());
    tool->setTransacting(true);
    tool->setStartSubTransaction(true);
    tool->setTransacting(false);
    EXPECT_TRUE(tool->isStartingSubTransactions());
    EXPECT_FALSE(tool->isTransacting());

    OperationManager manager;
    manager.enableTransactions(false, true);
    EXPECT_FALSE(manager.isTransactingApply());
    // Set before activation, because the operation receives the replaying state when it is
    // activated.
    manager.setReplayingTranscript(true);
    EXPECT_TRUE(manager.activate(kr::Reference<OperationContext>(tool.get())));
    EXPECT_TRUE(tool->isReplayingTranscript());
    // The slot is taken by the first tool, so the second is refused until deactivate frees it.
    EXPECT_FALSE(manager.activate(kr::Reference<OperationContext>(new Tool())));
    manager.deactivate(tool.get());
    EXPECT_FALSE(tool->isActive());

    // Effects climb to every ancestor.
    kr::Reference<Tool> a(new Tool("a")), b(new Tool("b", a.get())), c(new Tool("c", b.get()));
    // The ancestors are set to false first, so the true they show later can come from nowhere but
    // the grandchild.
    a->setHasEffectiveOperation(false, false);
    b->setHasEffectiveOperation(false, false);
    c->setHasEffectiveOperation(true, true);
    EXPECT_TRUE(a->doesHaveEffectiveOperation());
    EXPECT_TRUE(b->doesHaveEffectiveOperation());
}
