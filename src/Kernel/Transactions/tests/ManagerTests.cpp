// The transaction manager: the committed ring, the depth and level limits,
// switching transactions off, undo and redo on the ring and inside a
// running tool, identities and names, and a random history walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "Kernel/Transactions/tests/TxnTestUtil.h"

using namespace epKernel;
using txntest::ValueEntity;
using txntest::View;

namespace {

// Restores the process-wide undo depth when a test changed it.
struct DepthGuard {
    // The depth is read at the moment the guard is constructed, so the guard must be declared
    // before the test's first call that changes it. The destructor then puts the value back even
    // when a failed ASSERT returns from the test early.
    int saved = getTransactionMaxNum();
    ~DepthGuard() { setTransactionMaxNum(saved); }
};

// Lists names by slot, not by age, with single spaces between them and an empty string for an
// empty ring. After a wrap the newest name can therefore stand first, as in "D B C".
std::string ringNames(TransactionManager* m)
{
    std::string s;
    for (int i = 0; i < m->getNumCommittedTxn(); ++i)
        s += std::string(m->getCommittedTxnAt(i)->getName().str().asUTF8()) + (i + 1 < m->getNumCommittedTxn() ? " " : "");
    return s;
}

// The three numbers are slots in the ring, not counts or ages, and all of them are -1 when the
// ring is empty. Tests call it right after a step, because a wrap moves the indices independently
// of the ring's size.
void expectRing(TransactionManager* m, int current, int youngest, int oldest)
{
    EXPECT_EQ(m->getCurActionIndex(), current);
    EXPECT_EQ(m->getYoungestUnDoneIndex(), youngest);
    EXPECT_EQ(m->getOldestDoneIndex(), oldest);
}

// Keeps the raised pairs in the order they came. It hears nothing from before it is connected, so
// a test can connect late or clear the list to isolate one call.
struct StateLog : krRTB::SignalClient {
    std::vector<std::pair<int, int>> raised;
    void onState(int phase, int state) { raised.push_back({phase, state}); }
};

}  // namespace

// Each commit stores the character code of its own name as the value, so a value of 'D' means the
// state right after commit D. The fourth commit finds slots 0 to 2 taken and overwrites slot 0;
// the oldest entry is then in slot 1.
TEST(TxnRing, DepthThreeReplacesTheOldestInPlace)
{
    DepthGuard depth;
    setTransactionMaxNum(3);
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    for (const char* name : {"A", "B", "C"})
        v.commitValue(*e, name[0], name);
    EXPECT_EQ(ringNames(v.manager), "A B C");
    expectRing(v.manager, 2, 2, 0);
    v.commitValue(*e, 'D', "D");
    EXPECT_EQ(ringNames(v.manager), "D B C");
    expectRing(v.manager, 0, 0, 1);
    v.commitValue(*e, 'E', "E");
    EXPECT_EQ(ringNames(v.manager), "D E C");
    expectRing(v.manager, 1, 1, 2);

    // Undo walks E, D, C; redo then runs C, D, E.
    const struct {
        // Starting from E in slot 1, undoing E makes slot 0 (D) current, undoing D steps back
        // across the end of the ring to slot 2 (C), and undoing C leaves no current slot, hence
        // -1.
        int current;
        int value;
    } undos[] = {{0, 'D'}, {2, 'C'}, {-1, 'B'}};
    for (const auto& u : undos) {
        ASSERT_TRUE(v.undo());
        EXPECT_EQ(v.manager->getCurActionIndex(), u.current);
        EXPECT_EQ(e->value(), u.value);
    }
    // The value still reads 'B', but commit E took B's slot, so nothing is left that could undo B.
    EXPECT_FALSE(v.undo());
    kr::vector<kr::Reference<Transaction>> undone;
    // The undone list starts with the transaction that redo would take next, which is C, the last
    // one undone.
    EXPECT_EQ(v.manager->getUnDoneTransactions(undone), 3);
    EXPECT_STREQ(undone[0]->getName().str().asUTF8(), "C");
    for (int value : {'C', 'D', 'E'}) {
        ASSERT_TRUE(v.redo());
        EXPECT_EQ(e->value(), value);
    }
    EXPECT_FALSE(v.redo());
}

// Fills a ring of 30 past its end, then commits after an undo. The first part shows the wrapped
// layout, the second shows that the ring is laid out afresh from slot 0, oldest first, once a redo
// branch has been dropped.
TEST(TxnRing, ThirtyFirstCommitWrapsAndACommitAfterUndoDropsTheRedoBranch)
{
    DepthGuard depth;
    setTransactionMaxNum(30);
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    // Slot 0 of this vector stays unused, so that t[i] is the transaction that set the value i.
    std::vector<Transaction*> t(33, nullptr);
    for (int i = 1; i <= 31; ++i)
        t[i] = v.commitValue(*e, i);
    ASSERT_EQ(v.manager->getNumCommittedTxn(), 30);
    // Transaction 31 replaces transaction 1 in slot 0, while slots 1 to 29 still hold transactions
    // 2 to 30.
    EXPECT_EQ(v.manager->getCommittedTxnAt(0), t[31]);
    for (int i = 1; i < 30; ++i)
        EXPECT_EQ(v.manager->getCommittedTxnAt(i), t[i + 1]);
    expectRing(v.manager, 0, 0, 1);

    ASSERT_TRUE(v.undo());
    t[32] = v.commitValue(*e, 32);
    // Undoing 31 and committing 32 removes 31. Slots 0 to 28 now hold transactions 2 to 30 and
    // slot 29 holds 32, so the oldest index is back at 0.
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(v.manager->getCommittedTxnAt(i), t[i + 2]);
    EXPECT_EQ(v.manager->getCommittedTxnAt(29), t[32]);
    expectRing(v.manager, 29, 29, 0);
    kr::vector<kr::Reference<Transaction>> done;
    // The done list runs from newest to oldest: 32, 30, 29 and so on. Its third entry is
    // transaction 29, and undoing down to and including it brings back the value 28.
    EXPECT_EQ(v.manager->getDoneTransactions(done), 30);
    EXPECT_EQ(done[0].get(), t[32]);
    // undo(t) of the third-newest undoes three steps.
    ASSERT_TRUE(v.manager->undo(done[2].get()));
    EXPECT_EQ(e->value(), 28);
    EXPECT_FALSE(v.manager->undo(t[31]));
}

// With both steps undone there is nothing to keep in front of the new commit, so it lands in slot
// 0 and all three indices become 0.
TEST(TxnRing, CommittingWithEverythingUndoneEmptiesTheRing)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    v.commitValue(*e, 1, "one");
    v.commitValue(*e, 2, "two");
    ASSERT_TRUE(v.undo());
    ASSERT_TRUE(v.undo());
    v.commitValue(*e, 3, "three");
    EXPECT_EQ(ringNames(v.manager), "three");
    expectRing(v.manager, 0, 0, 0);
}

// Lowering the limit does not shorten a ring that is too long, it empties it: 25 entries survive a
// depth of 26, but a depth of 20 leaves none rather than the newest 20.
TEST(TxnRing, LoweringTheDepthBelowTheRingEmptiesIt)
{
    DepthGuard depth;
    setTransactionMaxNum(30);
    View v;
    Application::instance().addOccurrenceRoot(v.root.get());
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    for (int i = 0; i < 25; ++i)
        v.commitValue(*e, i);
    std::vector<OccurrenceRoot*> roots;
    // Asks beforehand whether a depth would cost history. For 26 the answer is no because 25
    // entries fit, yet the list still receives one root.
    EXPECT_FALSE(canClearTransactions(26, roots));
    EXPECT_EQ(roots.size(), 1u);
    setTransactionMaxNum(26);
    EXPECT_EQ(v.manager->getNumCommittedTxn(), 25);
    EXPECT_TRUE(canClearTransactions(20, roots));
    setTransactionMaxNum(20);
    EXPECT_EQ(v.manager->getNumCommittedTxn(), 0);
    expectRing(v.manager, -1, -1, -1);

    // A depth of zero switches transactions off altogether: start answers null and the manager
    // remembers the failure. Raising the depth again is enough to make it ready.
    setTransactionMaxNum(0);
    EXPECT_TRUE(transactionDisabled());
    EXPECT_EQ(v.start(), nullptr);
    EXPECT_TRUE(v.manager->doesFailToStartTxn());
    setTransactionMaxNum(10);
    EXPECT_FALSE(v.manager->isNotReady());
    Transaction* t = v.start();
    EXPECT_NE(t, nullptr);
    v.end(t);
}

// Trims the manager directly instead of changing the process-wide depth, so no DepthGuard is
// needed here.
TEST(TxnRing, ZeroDepthMakesABusyManagerNotReady)
{
    View v;
    Transaction* t = v.start();
    EXPECT_TRUE(v.manager->needTrimTransactionsByMaxnum(0));
    // Trimming to zero also drops the transaction that is still open, which is why t is not ended
    // afterwards. The manager then refuses to start until it is trimmed to a positive depth.
    v.manager->trimTransactionsByMaxnum(0);
    EXPECT_TRUE(v.manager->isNotReady());
    EXPECT_EQ(v.manager->getNumActiveTxn(), 0);
    EXPECT_EQ(v.start(), nullptr);
    (void)t;
    v.manager->trimTransactionsByMaxnum(5);
    EXPECT_EQ(v.manager->getTransactionManagerOpState(), TransactionManager::Inactive);
}

// Truncation removes the named transaction together with those older than it. With values 4 5 3 in
// the slots, naming 4 drops 3 and 4, and 5 moves to slot 0.
TEST(TxnRing, TruncationKeepsTheRingConsistent)
{
    DepthGuard depth;
    setTransactionMaxNum(3);
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    std::vector<uint64_t> ids;
    for (int i = 1; i <= 5; ++i)
        ids.push_back(v.commitValue(*e, i)->getId());  // ring: 4 5 3
    // The first transaction was already overwritten by the fourth commit, so its number is unknown
    // to the ring and the call changes nothing.
    EXPECT_FALSE(v.manager->truncateTransaction(ids[0]));
    ASSERT_TRUE(v.manager->truncateTransaction(ids[3]));
    ASSERT_EQ(v.manager->getNumCommittedTxn(), 1);
    EXPECT_EQ(v.manager->getCommittedTxnAt(0)->getId(), ids[4]);
    expectRing(v.manager, 0, 0, 0);
    // The one remaining transaction still restores the value from before it, 4, even though the
    // transaction that set 4 is gone.
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(e->value(), 4);
    EXPECT_FALSE(v.undo());
}

// The limit is the deepest level and not a count: levels 0 to 5 make six nested transactions, and
// the seventh start answers null.
TEST(TxnLimits, LevelFiveIsTheDeepest)
{
    View v;
    std::vector<Transaction*> open;
    for (int level = 0; level <= 5; ++level) {
        Transaction* t = v.start();
        ASSERT_NE(t, nullptr) << level;
        EXPECT_EQ(t->getLevel(), level);
        open.push_back(t);
    }
    EXPECT_EQ(v.start(), nullptr);
    EXPECT_EQ(getTransactionDepthMaxNum(), 5);
    // Closes from the innermost outwards, since each transaction was started inside the one before
    // it.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        v.end(*it);
    EXPECT_EQ(v.manager->getNumActiveTxn(), 0);
}

TEST(TxnLimits, TheTwentiethStepOfALevelMergesTheTwoOldest)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    Transaction* outer = v.start("tool");
    for (int i = 1; i <= 19; ++i)
        v.commitValue(*e, i);
    // 19 steps above the outer transaction, plus the open continuation.
    EXPECT_EQ(v.manager->getNumActiveTxn(), 20);
    // The next step does not raise the count above 20, because two older steps become one to make
    // room for it.
    v.commitValue(*e, 20);
    EXPECT_EQ(v.manager->getNumActiveTxn(), 20);
    v.end(outer);
    // Ending the outer transaction turns all its steps into one history entry, so a single undo
    // goes from 20 to 0. The merged steps must still carry the first old value for this to come
    // out at 0.
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(e->value(), 0);
}

TEST(TxnLimits, EnvironmentSwitchesTransactionsOffAndEmptyCommitsLeaveNoTrace)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    v.commitValue(*e, 1);
    ASSERT_EQ(v.manager->getNumCommittedTxn(), 1);
    // A transaction that recorded no change is not added to the ring when it ends, so the count
    // stays at 1 and undo gets no step without effect.
    Transaction* empty = v.start();
    v.end(empty);
    EXPECT_EQ(v.manager->getNumCommittedTxn(), 1);
    EXPECT_EQ(v.manager->getTransactionManagerOpState(), TransactionManager::Inactive);

    // The variable is set to an empty string on purpose: its presence alone switches transactions
    // off, whatever its value.
    setenv("TOLVANE_NO_TRANSACTION", "", 1);
    EXPECT_TRUE(transactionDisabled());
    StateLog log;
    v.manager->stateSignal().connect(&log, &StateLog::onState);
    EXPECT_EQ(v.start(), nullptr);
    EXPECT_FALSE(v.undo());
    // Unset before the next ASSERT, which could return from the test and leave transactions off
    // for the rest of the process.
    unsetenv("TOLVANE_NO_TRANSACTION");
    EXPECT_FALSE(transactionDisabled());
    ASSERT_EQ(log.raised.size(), 2u);
    EXPECT_EQ(log.raised[0].first, 0);
    EXPECT_EQ(log.raised[1].first, 1);
}

// A new view already has one active transaction. The first start replaces it instead of nesting in
// it, so the count stays at 1 and the new transaction has level 0, not 1.
TEST(TxnLimits, OpeningTransactionIsDiscardedByTheFirstStart)
{
    View v;
    EXPECT_TRUE(v.manager->isOpening());
    ASSERT_EQ(v.manager->getNumActiveTxn(), 1);
    EXPECT_STREQ(v.manager->getActiveTxnAt(0)->getName().str().asUTF8(), "Opening Doc");
    Transaction* t = v.start();
    EXPECT_EQ(v.manager->getNumActiveTxn(), 1);
    EXPECT_EQ(t->getLevel(), 0);
    v.end(t);
    EXPECT_EQ(v.manager->getNumCommittedTxn(), 0);
}

// Steps committed while an outer transaction is open can be undone singly, 3 to 2 to 1 to 0,
// without closing the outer one. When no step is left, undo answers false and the outer
// transaction stays active.
TEST(TxnUndo, AToolsStepsUndoOneByOne)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    Transaction* outer = v.start("tool");
    for (int i = 1; i <= 3; ++i)
        v.commitValue(*e, i);
    for (int expected : {2, 1, 0}) {
        ASSERT_TRUE(v.undo());
        EXPECT_EQ(e->value(), expected);
        // The tool goes on recording into a fresh inner transaction.
        Transaction* inner = v.manager->getInnerTransaction();
        ASSERT_NE(inner, nullptr);
        EXPECT_STREQ(inner->getName().str().asUTF8(), "startFromInner");
        EXPECT_EQ(v.manager->getCurrentUncommittedTxn(), inner);
    }
    EXPECT_FALSE(v.undo());
    EXPECT_EQ(outer->getStatus(), Transaction::eActive);
    // Redo walks the tool's steps forward again.
    ASSERT_TRUE(v.redo());
    EXPECT_EQ(e->value(), 1);
    v.end(outer);
}

// One undo does two things here: it aborts the open transaction, taking 2 back to 1, and then
// undoes the committed one, taking 1 back to 0. The current index of -1 shows that no done entry
// remains.
TEST(TxnUndo, UndoWhileRecordingAbortsAndUndoesOneMore)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    v.commitValue(*e, 1);
    Transaction* t = v.start();
    e->setValue(2);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(e->value(), 0);
    (void)t;
    EXPECT_EQ(v.manager->getNumActiveTxn(), 0);
    EXPECT_EQ(v.manager->getCurActionIndex(), -1);
}

TEST(TxnUndo, AbortRollsBackAndForeignTransactionsAreLeftAlone)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    Transaction* outer = v.start();
    e->setValue(1);
    Transaction* inner = v.start();
    e->setValue(2);
    View other;
    Transaction* foreign = other.start();
    // Another manager's transaction is answered with true but not touched; its own view can still
    // end it on the next line.
    EXPECT_TRUE(v.manager->abortTransaction(foreign));
    other.end(foreign);
    v.manager->onPreAbort(v.root.get());
    // Null stands for everything that is open: both nested transactions are rolled back, through 1
    // to the initial 0.
    EXPECT_TRUE(v.manager->abortTransaction(nullptr));
    EXPECT_EQ(e->value(), 0);
    EXPECT_EQ(v.manager->getNumActiveTxn(), 0);
    EXPECT_EQ(v.manager->getTransactionManagerOpState(), TransactionManager::Inactive);
    (void)outer;
    (void)inner;
    // Ending what is already gone only reports (1, 0).
    StateLog log;
    v.manager->stateSignal().connect(&log, &StateLog::onState);
    Transaction* done = v.commitValue(*e, 5);
    // The commit above raised states of its own, so the log is emptied to leave just what ending a
    // finished transaction raises.
    log.raised.clear();
    v.manager->endTransaction(done);
    ASSERT_EQ(log.raised.size(), 1u);
    EXPECT_EQ(log.raised[0], std::make_pair(1, 0));
}

// Leaving the scope without calling end rolls the change back, 4 to 0. After an explicit end the
// destructor leaves the committed result alone, so 6 stays and the ring has one entry.
TEST(TxnUndo, ScopedTransactionAbortsUnlessEnded)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    {
        TransactionObject scoped(v.root.get(), txntest::txnName("scoped"), false);
        ASSERT_NE(scoped.getTransaction(), nullptr);
        e->setValue(4);
    }
    EXPECT_EQ(e->value(), 0);
    {
        TransactionObject scoped(v.root.get(), txntest::txnName("kept"), false);
        e->setValue(6);
        scoped.end(false);
    }
    EXPECT_EQ(e->value(), 6);
    EXPECT_EQ(v.manager->getNumCommittedTxn(), 1);
}

// The view has used up numbers already, so the test compares relative to the first one instead of
// expecting fixed values. A copy keeps the number of its source and does not draw a new one.
TEST(TxnIdentity, NumbersCountUpAndNameTheDefault)
{
    View v;
    kr::Reference<Transaction> a(new Transaction(v.manager));
    kr::Reference<Transaction> b(new Transaction(v.manager));
    kr::Reference<Transaction> c(new Transaction(v.manager));
    EXPECT_EQ(b->getId(), a->getId() + 1);
    EXPECT_EQ(c->getId(), a->getId() + 2);
    const std::string expected = "Transaction: " + std::to_string(c->getId());
    EXPECT_EQ(std::string(c->getName().str().asUTF8()), expected);
    EXPECT_EQ(std::string(getTransactionName(c.get()).str().asUTF8()), expected);
    kr::Reference<Transaction> copy(new Transaction(*c));
    EXPECT_EQ(copy->getId(), c->getId());
    EXPECT_EQ(c->getGroupBulletins().size(), 2);
    EXPECT_FALSE(c->hasBulletins());
    EXPECT_TRUE(c->combineWith(c.get(), false));
    EXPECT_EQ(v.manager->findTransaction(v.manager->getActiveTxnAt(0)->getId()), v.manager->getActiveTxnAt(0));
}

// The helper is one instance for the whole process, so whatever a test switches here it must
// switch back before it returns.
TEST(TxnHelpers, CountersNestAndNeverGoBelowZero)
{
    TxnHelper& h = TxnHelper::instance();
    h.suppress();
    h.suppress();
    h.unsuppress();
    EXPECT_TRUE(h.isSuppressed());
    h.unsuppress();
    EXPECT_FALSE(h.isSuppressed());
    // One release too many does not leave recording off.
    h.unsuppress();
    h.suppress();
    h.unsuppress();
    EXPECT_FALSE(h.isSuppressed());
    // A release without a matching suppress has to stop at zero. If the counter went to -1, the
    // single suppress that follows would only bring it to 0 and the key would not count as
    // suppressed.
    h.unsuppressEntityTxn(4);
    EXPECT_FALSE(h.isEntityTxnSuppressed(4));
    h.suppressEntityTxn(4);
    EXPECT_TRUE(h.isEntityTxnSuppressed(4));
    h.setLoading(true);
    h.setDisableUndoRedo(true);
    // The reset clears the loading flag, but neither the undo and redo switch nor the suppressed
    // keys; those are released by hand at the end.
    h.reset();
    EXPECT_FALSE(h.isLoading());
    EXPECT_FALSE(h.canUndoRedo());
    EXPECT_TRUE(h.isEntityTxnSuppressed(4));
    h.setDisableUndoRedo(false);
    h.unsuppressEntityTxn(4);
}

// The first push ties the object to its bulletin of that moment, b1. Pushing it again after
// another commit must not move the entry on to the newer bulletin.
TEST(TxnHelpers, QueuedObjectKeepsItsFirstBulletinUntilThatGoes)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    Transaction* first = v.commitValue(*e, 1);
    Bulletin* b1 = e->getLastBulletin();
    TxnManagerHelper* h = v.manager->getHelper();
    h->suppressNotification(true);
    h->pushNotificationObject(e.get(), true);
    v.commitValue(*e, 2);
    h->pushNotificationObject(e.get(), true);
    EXPECT_EQ(h->getBulletinInTxn(e.get()), b1);
    // Dropping the history destroys the tracked bulletin: the entry goes.
    v.manager->reset();
    EXPECT_EQ(h->getBulletinInTxn(e.get()), nullptr);
    h->suppressNotification(false);
    (void)first;
    EXPECT_EQ(h->popInteractTxn(), nullptr);
}

// Transactions are looked up by name, so an end reaches the right one even if it is not the
// innermost. An empty name is refused with null.
TEST(TxnHelpers, NamedTransactionsEndTheOneNamed)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    kr::Reference<TransactingHelper> named = TransactingHelper::create();
    const krString::IString outer(u"outer");
    const krString::IString inner(u"inner");
    Transaction* to = named->startTransaction(v.root.get(), outer, false);
    e->setValue(1);
    Transaction* ti = named->startTransaction(v.root.get(), inner, false);
    e->setValue(2);
    EXPECT_EQ(named->startTransaction(v.root.get(), krString::IString(), false), nullptr);
    EXPECT_TRUE(named->hasTransaction(inner));
    // Ended out of order: each name ends its own transaction.
    named->endTransaction(v.root.get(), outer);
    EXPECT_FALSE(named->hasTransaction(outer));
    EXPECT_TRUE(named->hasTransaction(inner));
    EXPECT_NE(to->getStatus(), Transaction::eActive);
    named->endTransaction(v.root.get(), inner);
    EXPECT_FALSE(named->hasTransaction(inner));
    (void)ti;
    EXPECT_EQ(v.manager->getNumActiveTxn(), 0);
}

namespace {

// The destructor is protected, so a proxy cannot be deleted directly or live on the stack; it goes
// through its references. The counter it raises belongs to the test and must outlive it.
class KeyProxy : public ITransactableObjectProxy {
public:
    explicit KeyProxy(int* deletions) : m_deletions(deletions) {}
    void* getProxiedObject() const override { return nullptr; }

protected:
    ~KeyProxy() override { ++*m_deletions; }

private:
    int* m_deletions;
};

}  // namespace

TEST(TxnHelpers, ProxiesAreFoundByAddressAndKeyedOnce)
{
    TxnHelper& h = TxnHelper::instance();
    int deletions = 0;
    int key = 0;
    KeyProxy* first = new KeyProxy(&deletions);
    // The helper takes over the object's lifetime here, as the test holds no reference to the
    // first proxy. The key is just an address, and the integer behind it is not read.
    EXPECT_TRUE(h.pushTransactableProxy(&key, first, true));
    EXPECT_TRUE(first->isTransient());
    KeyProxy* second = new KeyProxy(&deletions);
    // Keeps the refused second proxy alive, so that the deletion counts below speak of the first
    // one alone. The counter is declared earlier and so still exists when this reference goes.
    kr::Reference<KeyProxy> holdSecond(second);
    EXPECT_FALSE(h.pushTransactableProxy(&key, second, false));
    EXPECT_EQ(h.getTransactableProxy(&key), first);
    first->uninitialize(nullptr);
    // An address that was never registered as a key: nothing is removed and the count stays at 0.
    h.removeTransactableProxy(&deletions);
    EXPECT_EQ(deletions, 0);
    h.removeTransactableProxy(&key);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(h.getTransactableProxy(&key), nullptr);
}

// Compares the manager with a plain list of expected states after each step. The seed is fixed, so
// a failing step number can be reached again.
TEST(TxnHistory, RandomEditsUndosAndRedosMatchTheirHistory)
{
    View v;
    std::mt19937 random(20261217);
    std::vector<kr::Reference<ValueEntity>> entities;
    for (int i = 0; i < 4; ++i)
        entities.push_back(kr::Reference<ValueEntity>(new ValueEntity(0)));
    // states[k]: every member after edit k; done: how many are in effect.
    std::vector<std::vector<int32_t>> states{std::vector<int32_t>(4, 0)};
    int done = 0;
    for (int step = 0; step < 300; ++step) {
        // Actions 2 and 3 both edit, so about half the steps extend the history. An undo or redo
        // that answers false leaves the model as it was.
        const int action = static_cast<int>(random() % 4);
        if (action == 0 && v.undo()) {
            --done;
        } else if (action == 1 && v.redo()) {
            ++done;
        } else if (action >= 2) {
            const int which = static_cast<int>(random() % 4);
            const int32_t value = static_cast<int32_t>(random() % 1000) + 1;
            Transaction* t = v.start();
            entities[which]->setValue(value);
            if (random() % 2)
                entities[(which + 1) % 4]->setValue(value + 1);
            v.end(t);
            // An edit after undos drops the redo branch. With 2 of 4 edits in effect the list
            // shrinks from 5 states to 3 before the new one is added.
            states.resize(static_cast<size_t>(done) + 1);
            std::vector<int32_t> next = states.back();
            for (int i = 0; i < 4; ++i)
                next[i] = entities[i]->value();
            states.push_back(next);
            ++done;
            // The ring keeps the newest depth-many edits.
            if (done > getTransactionMaxNum()) {
                // Once the oldest edit has left the ring its starting state cannot be reached, so
                // the first state goes and the count shifts with it.
                states.erase(states.begin());
                --done;
            }
        }
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(entities[i]->value(), states[static_cast<size_t>(done)][i]) << "step " << step;
    }
}

TEST(TxnIdentity, ActiveRootIsForgottenWhenItGoes)
{
    txntest::kernelAddIn();
    kr::Reference<OccurrenceRoot> root = OccurrenceRoot::create(nullptr);
    // The opening transaction made the new root the active one.
    EXPECT_EQ(Application::instance().getActiveOccurrenceRoot(), root.get());
    EXPECT_EQ(TxnHelper::getActiveTxnMgr(nullptr), root->getTransactionManager());
    // Gives up the last reference, after which the application must answer null and not the old
    // pointer.
    root = kr::Reference<OccurrenceRoot>();
    EXPECT_EQ(Application::instance().getActiveOccurrenceRoot(), nullptr);
}

namespace {

const char* const kFreshChildVariable = "KR_TXN_FRESH_PROCESS_CHILD";

}  // namespace

// Runs only in the child process that the next test starts.
TEST(TxnIdentity, FreshProcessChild)
{
    // In an ordinary run other tests may already have drawn numbers, so the check holds just in a
    // process started for it.
    if (!std::getenv(kFreshChildVariable))
        GTEST_SKIP() << "runs in a fresh process only";
    // These transactions have no manager, and no view has opened one of its own, so they are the
    // first in the process and receive 0, 1 and 2.
    kr::Reference<Transaction> first(new Transaction(nullptr));
    kr::Reference<Transaction> second(new Transaction(nullptr));
    kr::Reference<Transaction> third(new Transaction(nullptr));
    EXPECT_EQ(third->getId(), 2u);
    EXPECT_STREQ(third->getName().str().asUTF8(), "Transaction: 2");
}

TEST(TxnIdentity, ThirdTransactionOfAFreshProcessIsNumberTwo)
{
    char self[4096];
    // The call does not terminate the string, so one byte is held back for the zero written below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const char* emulator = std::getenv("KR_TEST_EMULATOR");
    // The assignment in front of the command sets the variable for the child alone. Without it the
    // child would skip its test and still exit with 0.
    std::string command = std::string(kFreshChildVariable) + "=1 ";
    if (emulator && *emulator)
        command += std::string(emulator) + " ";
    // The filter keeps the child to one test, so this test does not start itself again. The output
    // is discarded, which leaves the exit status as the result.
    command += std::string("'") + self + "' --gtest_filter=TxnIdentity.FreshProcessChild >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Ending an empty inner transaction must not stop the outer one: a later change still gets a
// bulletin, and undoing the outer transaction brings back 0.
TEST(TxnLimits, AnEmptyNestedTransactionLeavesTheOuterRecording)
{
    View v;
    kr::Reference<ValueEntity> e(new ValueEntity(0));
    Transaction* outer = v.start("outer");
    Transaction* nested = v.start("nested");
    v.end(nested);
    EXPECT_TRUE(v.manager->isTransacting());
    e->setValue(4);
    EXPECT_NE(e->getLastBulletin(), nullptr);
    v.end(outer);
    ASSERT_EQ(v.manager->getNumCommittedTxn(), 1);
    ASSERT_TRUE(v.undo());
    EXPECT_EQ(e->value(), 0);
}
