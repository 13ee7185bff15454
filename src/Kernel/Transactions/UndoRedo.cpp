// Undo and redo of a transaction manager: the running operation's steps on
// the active stack first, otherwise the committed ring.
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

// Raises the manager's signal without recording what listeners change.
struct SuppressRecording {
    // Tied to object lifetime, so recording resumes at the closing brace even when a listener
    // throws.
    SuppressRecording() { TxnHelper::instance().suppress(); }
    ~SuppressRecording() { TxnHelper::instance().unsuppress(); }
};

}  // namespace

// Walks down from the current index past entries that are inner or still active. Slot 0 never
// counts as a child, so reaching it means there is nothing to undo here. With an inner at 1 and a
// finished child at 2, index 2 gives true and index 1 gives false.
bool TransactionManager::hasUndoableChildTransaction() const
{
    if (m_activeTxns.empty())
        return false;
    int i = m_curActiveIndex;
    while (i > 0 && (m_activeTxns[i]->getType() == Transaction::eInner ||
                     m_activeTxns[i]->getStatus() == Transaction::eActive))
        --i;
    return i > 0;
}

bool TransactionManager::hasRedoableChildTransaction() const
{
    // Entries above the current index are the undone ones. The empty test comes first, so size - 1
    // is not evaluated for an empty stack.
    return !m_activeTxns.empty() && m_activeTxns.size() - 1 > m_curActiveIndex;
}

bool TransactionManager::hasTransaction(bool undo)
{
    // Runs the same precheck that replayPass makes, for a single step and without replaying
    // anything.
    return undo ? _preUndo(1) : _preRedo(1);
}

// Returns the transaction that the next redo step ends on, or null. The choice between stack and
// ring depends on m_status, so callers in a replay must have set Undoing or Redoing beforehand.
Transaction* TransactionManager::_getNextCommitedTransaction() const
{
    bool fromStack;
    if (m_status == Undoing)
        fromStack = hasUndoableChildTransaction();
    else if (m_status == Redoing)
        fromStack = hasRedoableChildTransaction();
    else
        fromStack = !m_activeTxns.empty();
    if (fromStack) {
        const int top = m_activeTxns.size() - 1;
        if (m_curActiveIndex >= top)
            return nullptr;
        if (m_curActiveIndex + 1 == top)
            return m_activeTxns[top].get();
        // An inner entry two above forms one step with the entry below it, so the upper of the
        // pair is returned. With index 0 and top 2, an inner at 2 is returned, otherwise the entry
        // at 1. The two returns above guarantee that this slot exists.
        Transaction* twoAbove = m_activeTxns[m_curActiveIndex + 2].get();
        return twoAbove->getType() == Transaction::eInner ? twoAbove : m_activeTxns[m_curActiveIndex + 1].get();
    }
    const int size = m_committedTxns.size();
    if (size == 0)
        return nullptr;
    // The next slot, wrapping at the end. In a ring of 4, index 3 leads to 0, and index -1, which
    // means nothing is done, also leads to 0.
    return m_committedTxns[(m_curActionIndex + 1 + size) % size].get();
}

void TransactionManager::_postUndoCommittedTxn()
{
    // Test for the oldest before testing for 0: when the oldest done step sits in slot 0, wrapping
    // would make the last slot look done. In a ring of 4 with the oldest at 2, successive undos
    // move the index 0, 3, 2, -1.
    if (m_curActionIndex == m_oldestDoneIndex)
        m_curActionIndex = -1;
    else if (m_curActionIndex == 0)
        m_curActionIndex = m_committedTxns.size() - 1;
    else
        --m_curActionIndex;
}

bool TransactionManager::_preUndo(int count)
{
    if (refused())
        return false;
    return _canUndoActiveTxns(count) || _canUndoCommittedTxns(count);
}

bool TransactionManager::_canUndoActiveTxns(int count)
{
    if (m_activeTxns.empty())
        return false;
    if (count >= 2) {
        if (m_activeTxns.size() < 2)
            return false;
        // An inner at slot 1 is no step of its own, so it is subtracted. Current index 3 gives 2
        // steps with an inner there and 3 without.
        const int steps = m_curActiveIndex - (m_activeTxns[1]->getType() == Transaction::eInner ? 1 : 0);
        return steps >= count;
    }
    if (hasUndoableChildTransaction())
        return true;
    return _canUndoCommittedTxns(count);
}

bool TransactionManager::_canUndoCommittedTxns(int count) const
{
    // Children on the active stack are newer than the ring's steps, so the ring has to wait until
    // they are undone.
    if (hasUndoableChildTransaction())
        return false;
    const int c = m_curActionIndex;
    const int o = m_oldestDoneIndex;
    if (c == -1 || o == -1 || m_youngestUnDoneIndex == -1)
        return false;
    int done;
    if (o < c)
        done = c - o + 1;
    else if (o > c)
        done = m_committedTxns.size() - o + c + 1;
    else
        done = 1;
    return done >= count;
}

bool TransactionManager::_preRedo(int count)
{
    if (refused())
        return false;
    // A stack holding just one active entry has no child to redo, so the question goes to the
    // ring.
    const bool single = m_activeTxns.size() == 1 && m_curActiveIndex == 0 &&
                        m_activeTxns[0]->getStatus() == Transaction::eActive;
    if (!m_activeTxns.empty() && !single) {
        // With more on the stack, the stack answers if there is no active operation or the
        // operation reports an effective one. Otherwise the ring is asked.
        OperationContext* op = m_operationManager.getActiveOperation();
        if (!op || op->doesHaveEffectiveOperation())
            return _canRedoActiveTxns(count);
    }
    return _canRedoCommittedTxns(count);
}

bool TransactionManager::_canRedoActiveTxns(int count) const
{
    return !m_activeTxns.empty() && m_activeTxns.size() - 1 - m_curActiveIndex >= count;
}

bool TransactionManager::_canRedoCommittedTxns(int count) const
{
    if (hasRedoableChildTransaction())
        return false;
    const int size = m_committedTxns.size();
    const int c = m_curActionIndex;
    const int y = m_youngestUnDoneIndex;
    int undone;
    // Index -1 means no step is done. If the oldest index lies above the youngest undone one, the
    // range wraps and the whole ring counts as undone. Otherwise slots 0 to y count, which is y +
    // 1.
    if (c == -1) {
        if (size == 0)
            undone = 0;
        else if (m_oldestDoneIndex > y)
            undone = size;
        else
            undone = y + 1;
    } else if (y > c) {
        undone = y - c;
    } else if (y < c) {
        // The undone range wraps: size 8, current 6 and youngest 1 leave slots 7, 0 and 1, and 8 -
        // 6 - 1 + 1 + 1 = 3.
        undone = size - c - 1 + y + 1;
    } else {
        undone = 0;
    }
    // The test against 0 matters for a count of 0 or less, which the comparison alone would accept
    // with nothing to redo.
    return undone != 0 && undone >= count;
}

// Undoes count steps, where one step may span several stack entries. Returning false does not roll
// back: steps finished before the failure stay undone.
bool TransactionManager::_undoActiveTxns(int count)
{
    Transaction* a = getActiveTransaction();
    if (!a)
        return false;
    Transaction* next = _getNextCommitedTransaction();
    if (next && next->getLevel() == a->getLevel() + 1 && a->getStatus() == Transaction::eActive) {
        // Undone steps of a's own children lie above: a goes first.
        abortTransaction(a);
        bool ignored = false;
        // Starts over through _undo, which decides afresh whether stack or ring supplies the
        // steps. The throwaway flag keeps the caller's innerWasInner as the first pass set it.
        return _undo(count, ignored);
    }
    bool result = true;
    for (int n = 0; n < count; ++n) {
        Transaction* t = getActiveTransaction();
        // Level 0 is the outermost transaction, which is not undone as a step here.
        if (!t || t->getLevel() == 0)
            return false;
        // Undoes from the current entry down to and including t, so entries lying above t go back
        // with it, newest first.
        while (m_curActiveIndex >= 0) {
            kr::Reference<Transaction> e = m_activeTxns[m_curActiveIndex];
            m_helper->suppressNotification(true);
            try {
                if (!e->undo())
                    result = false;
            } catch (...) {
                // The exception stops here, so notifications are switched on again and the walk
                // goes on with the next entry. m_status is set back to Undoing because
                // _getNextCommitedTransaction branches on it.
                abortTransaction(e.get());
                m_status = Undoing;
                result = false;
            }
            m_helper->suppressNotification(false);
            --m_curActiveIndex;
            if (e.get() == t)
                break;
        }
        m_helper->pushUndoRedoTxn(t);
    }
    return result;
}

bool TransactionManager::_undoCommittedTxns(int count)
{
    bool result = true;
    for (int n = 0; n < count; ++n) {
        // Holds a reference across undo() and the index change, since t is still needed for the
        // list of replayed transactions.
        kr::Reference<Transaction> t(getCurTransaction());
        if (t.isNull())
            return false;
        m_helper->suppressNotification(true);
        try {
            if (!t->undo())
                result = false;
        } catch (...) {
            // A throwing step counts as failed but not as pending: the index still moves past it
            // and the remaining steps still run.
            result = false;
        }
        m_helper->suppressNotification(false);
        _postUndoCommittedTxn();
        m_helper->pushUndoRedoTxn(t.get());
    }
    return result;
}

bool TransactionManager::_redoActiveTxns(int count)
{
    bool result = true;
    for (int n = 0; n < count; ++n) {
        Transaction* t = _getNextCommitedTransaction();
        if (!t || t->getStatus() != Transaction::eUndone)
            return false;
        // Redoes upwards until t is reached. The index rises before the redo, while undo lowers it
        // afterwards, so in both directions it names the entry being replayed. With index 0 and an
        // inner at 2, entries 1 and 2 are redone as one step.
        while (m_curActiveIndex < m_activeTxns.size() - 1) {
            m_helper->suppressNotification(true);
            ++m_curActiveIndex;
            kr::Reference<Transaction> e = m_activeTxns[m_curActiveIndex];
            try {
                if (!e->redo())
                    result = false;
            } catch (...) {
                abortTransaction(e.get());
                m_status = Redoing;
                result = false;
            }
            m_helper->suppressNotification(false);
            if (e.get() == t)
                break;
        }
        m_helper->pushUndoRedoTxn(t);
    }
    return result;
}

bool TransactionManager::_redoCommittedTxns(int count)
{
    bool result = true;
    for (int n = 0; n < count; ++n) {
        kr::Reference<Transaction> t(_getNextCommitedTransaction());
        // Once everything is redone, the slot after the current one can wrap round to a step that
        // is already done. The status test stops the loop there.
        if (t.isNull() || t->getStatus() != Transaction::eUndone)
            return false;
        m_helper->suppressNotification(true);
        try {
            if (!t->redo())
                result = false;
        } catch (...) {
            result = false;
        }
        m_helper->suppressNotification(false);
        // Moves to the slot _getNextCommitedTransaction just chose, also after a failed redo. From
        // -1 this gives 0.
        m_curActionIndex = (m_curActionIndex + 1) % m_committedTxns.size();
        m_helper->pushUndoRedoTxn(t.get());
    }
    return result;
}

// Does the replay for replayPass. An uncommitted transaction is aborted first, because its
// unfinished changes lie on top of the steps to undo. innerWasInner reports what kind it was, so
// that the caller can start a matching one.
bool TransactionManager::_undo(int count, bool& innerWasInner)
{
    m_status = Undoing;
    m_helper->clearUndoRedoTxns();
    innerWasInner = false;
    if (Transaction* u = getCurrentUncommittedTxn()) {
        // Has to be read before the abort, while u is still the uncommitted transaction.
        innerWasInner = u == m_innerTxn.get() && u->getType() == Transaction::eInner;
        abortTransaction(u);
    }
    // Set again so that the checks and walks below run as Undoing whatever status the abort left
    // behind.
    m_status = Undoing;
    if (_canUndoActiveTxns(count))
        return _undoActiveTxns(count);
    if (_canUndoCommittedTxns(count))
        return _undoCommittedTxns(count);
    return false;
}

bool TransactionManager::_redo(int count, bool& innerWasInner)
{
    m_status = Redoing;
    m_helper->clearUndoRedoTxns();
    innerWasInner = false;
    if (Transaction* u = getCurrentUncommittedTxn()) {
        innerWasInner = u == m_innerTxn.get() && u->getType() == Transaction::eInner;
        abortTransaction(u);
    }
    m_status = Redoing;
    if (_canRedoActiveTxns(count))
        return _redoActiveTxns(count);
    if (_canRedoCommittedTxns(count)) {
        // With nothing done, the index is placed just before the oldest step, so the next slot is
        // that step: oldest 3 gives index 2 and redo starts at 3. Oldest 0 gives -1, which also
        // leads to slot 0.
        if (m_curActionIndex == -1 && m_oldestDoneIndex != m_youngestUnDoneIndex)
            m_curActionIndex = m_oldestDoneIndex - 1;
        return _redoCommittedTxns(count);
    }
    return false;
}

// Frames one undo or redo: precheck, start notice, replay, end notice, then a new inner
// transaction if one is needed. A refusal still raises signal 1, whereas a failed precheck returns
// without any signal.
bool TransactionManager::replayPass(bool undo, int count)
{
    if (refused()) {
        raise(1);
        return false;
    }
    if (!(undo ? _preUndo(count) : _preRedo(count)))
        return false;
    m_status = undo ? Undoing : Redoing;
    _sendStartTxnNotify();
    {
        // The block ends the suppression before the replay begins; the end signal gets its own.
        SuppressRecording quiet;
        raise(0);
    }
    const ReplayScope scope = beginReplay();
    bool innerWasInner = false;
    const bool result = undo ? _undo(count, innerWasInner) : _redo(count, innerWasInner);
    endReplay(scope);

    // Set even if the replay failed, so listeners to the end notice see a finished pass. Success
    // is told by the return value alone.
    m_status = undo ? Undone : Redone;
    _sendEndTxnNotify();
    {
        SuppressRecording quiet;
        raise(1);
    }
    const bool restart = m_operationManager.needRestartTransaction();
    if (!m_activeTxns.empty() || restart) {
        // After an undo, a requested restart overrides innerWasInner and passes false. After a
        // redo the flag is passed on as it is.
        const bool inner = undo ? (!restart && innerWasInner) : innerWasInner;
        _startInnerTransaction(krString::intern_dynamic(krString::IString("startFromInner", krString::UTF8Encoding)), inner);
    }
    return result;
}

bool TransactionManager::undo(int count)
{
    return replayPass(true, count);
}

bool TransactionManager::redo(int count)
{
    return replayPass(false, count);
}

// Lists the done steps newest first, the order in which undo takes them. The list stays empty
// while any transaction is on the active stack.
int TransactionManager::getDoneTransactions(kr::vector<kr::Reference<Transaction>>& list) const
{
    list.clear();
    if (!m_activeTxns.empty() || m_curActionIndex < 0 || m_oldestDoneIndex < 0)
        return list.size();
    const int size = m_committedTxns.size();
    // Size 4, current 1 and oldest 3 give slots 1, 0, 3. The size test ends the walk after one lap
    // at the latest.
    for (int i = m_curActionIndex;; i = (i - 1 + size) % size) {
        list.push_back(m_committedTxns[i]);
        if (i == m_oldestDoneIndex || list.size() >= size)
            break;
    }
    return list.size();
}

int TransactionManager::getUnDoneTransactions(kr::vector<kr::Reference<Transaction>>& list) const
{
    list.clear();
    const int size = m_committedTxns.size();
    if (!m_activeTxns.empty() || size == 0 || m_youngestUnDoneIndex < 0)
        return list.size();
    if (m_curActionIndex == m_youngestUnDoneIndex)
        return 0;
    // Starts at the step redo would take first, so a position in the list plus one is the redo
    // count needed to reach it.
    int i = m_curActionIndex < 0 ? m_oldestDoneIndex : (m_curActionIndex + 1) % size;
    for (;; i = (i + 1) % size) {
        list.push_back(m_committedTxns[i]);
        if (i == m_youngestUnDoneIndex || list.size() >= size)
            break;
    }
    return list.size();
}

// Undoes everything back to and including t, since newer steps must go first: t at position 2
// takes 3 steps. Null means one step, and a transaction that is not in the done list gives false.
bool TransactionManager::undo(Transaction* t)
{
    if (!t)
        return undo(1);
    kr::vector<kr::Reference<Transaction>> done;
    getDoneTransactions(done);
    for (int i = 0; i < done.size(); ++i)
        if (done[i].get() == t)
            return undo(i + 1);
    return false;
}

bool TransactionManager::redo(Transaction* t)
{
    if (!t)
        return redo(1);
    kr::vector<kr::Reference<Transaction>> undone;
    getUnDoneTransactions(undone);
    for (int i = 0; i < undone.size(); ++i)
        if (undone[i].get() == t)
            return redo(i + 1);
    return false;
}

}  // namespace epKernel
