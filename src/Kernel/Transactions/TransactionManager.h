// The transaction manager of a view: the stack of the running operation's
// transactions, the bounded ring of committed ones, undo and redo, and the
// free functions through which the system starts and ends transactions.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Transactions/OperationContext.h"
#include "Kernel/Transactions/Transactions.h"
#include "docframe_export.h"

namespace epKernel {

// Records work on an occurrence root as transactions that can later be undone, redone or aborted.
// Callers enter by root through the free functions or call the manager itself, whose vectors hold
// counted references to active and committed transactions while index fields mark positions in
// them. What the manager is doing is one shared value, m_status, which the predicates read,
// setOpState writes and raise sends to listeners. A candidate manager can take the place of a real
// one during a split and passes the real one on through getReal.
class DumpFile;
class OccurrenceRoot;
class TransactionManager;
class TxnManagerHelper;

// What both kinds of manager share: the set of occurrence roots. Code holding this type must ask
// isCandidate before treating it as a TransactionManager, because a candidate has no stacks, state
// or undo of its own.
class DOCFRAME_API TransactionManagerBase : public epSupport::ReferenceCount {
public:
    virtual bool isCandidate() const = 0;
    // The result goes into the caller's own set, so a walk over it is not disturbed when
    // removeOccurrenceRoot changes m_rootSet.
    int getOccurrenceRoots(std::set<OccurrenceRoot*>& roots) const;
    OccurrenceRoot* getOwnerOccurrenceRoot() const;
    bool addOccurrenceRoot(OccurrenceRoot* root);
    bool removeOccurrenceRoot(OccurrenceRoot* root);

protected:
    TransactionManagerBase() = default;
    ~TransactionManagerBase() override = default;
    // Plain pointers: membership does not keep a root alive, so a root that goes away while still
    // listed leaves a dangling entry. Being a set, it holds a root once however often it is added.
    std::set<OccurrenceRoot*> m_rootSet;
};

// Constructor and destructor are protected, so instances come from create() and live by their
// reference count, not on the stack. Transactions point back to their owner with a plain pointer;
// holding a transaction therefore does not keep its manager alive.
class DOCFRAME_API TransactionManager : public TransactionManagerBase {
public:
    // These numbers differ from Transaction::ETxnStatus: undone is 6 here and 0 there. Don't
    // compare the int carried by stateSignal with Transaction::getStatus.
    enum ETxnMgrState : int32_t {
        Inactive = 0,
        Transacting = 1,
        Committing = 2,
        Committed = 3,
        Aborting = 4,
        Undoing = 5,
        Undone = 6,
        Redoing = 7,
        Redone = 8,
        Opening = 9,
        Closing = 10,
        Loading = 11,
        NotReady = 12,
    };
    enum ETxnDumpType : int32_t { eActiveTxns = 0, eCommittedTxns = 1, eUndoneTxns = 2, eRedoneTxns = 3 };

    static kr::Reference<TransactionManager> create();
    bool isCandidate() const override { return false; }
    bool isActive() const;
    // Related views share one history: split divides it again when a
    // relation ends, merge makes two histories one.
    void split();
    void merge(TransactionManager* other);

    // Each predicate tests m_status for equality, so at most one of them is true at a time.
    // Inactive and Committed have no predicate; for those, compare getTransactionManagerOpState.
    bool isTransacting() const { return m_status == Transacting; }
    bool isCommitting() const { return m_status == Committing; }
    bool isAborting() const { return m_status == Aborting; }
    bool isUndoing() const { return m_status == Undoing; }
    bool isUndone() const { return m_status == Undone; }
    bool isRedoing() const { return m_status == Redoing; }
    bool isRedone() const { return m_status == Redone; }
    bool isOpening() const { return m_status == Opening; }
    bool isClosing() const { return m_status == Closing; }
    bool isLoading() const { return m_status == Loading; }
    bool isNotReady() const { return m_status == NotReady; }
    ETxnMgrState getTransactionManagerOpState() const { return m_status; }
    // Assigns only and tells no listener; the signal goes out through raise.
    void setOpState(ETxnMgrState state) { m_status = state; }
    bool doesFailToStartTxn() const { return m_failToStartTxn; }
    // A flag of its own beside m_status, so it can differ from isAborting, for instance once the
    // state has been set to something else.
    bool isDuringAborting() const { return m_duringAborting; }
    int getCurrentTxnLevel() const { return m_curTxnLevel; }
    TxnManagerHelper* getHelper() const { return m_helper; }
    OperationManager& getOperationManager() { return m_operationManager; }
    bool coalesce(Transaction*, Transaction*) { return false; }
    // (phase 0 begins / 1 ended, state)
    krRTB::Signal2Args<int, int>& stateSignal() { return m_stateSignal; }

    Transaction* startTransaction(const krString::DynamicIString& name);
    void endTransaction(Transaction* t);
    bool commit(Transaction* t);
    bool abortTransaction(Transaction* t);
    void commitTopLevelTransaction();

    Transaction* getCurrentUncommittedTxn() const;
    Transaction* getActiveTransaction() const;
    Transaction* getCurrentTxnFromActiveStack() const;
    Transaction* getPrevTxnFromActiveStack(Transaction* t) const;
    Transaction* getCurTransaction() const;
    // Borrowed from m_innerTxn. Take a kr::Reference if the transaction has to outlive the
    // manager's hold on it.
    Transaction* getInnerTransaction() const { return m_innerTxn.get(); }
    bool hasTransaction(Transaction* t, bool active) const;
    Transaction* findTransaction(uint64_t id) const;
    int getNumActiveTxn() const { return m_activeTxns.size(); }
    // The size of the whole vector, not the number of transactions that can still be undone.
    int getNumCommittedTxn() const { return m_committedTxns.size(); }
    // Ring and stack positions, for tools and dumps.
    Transaction* getCommittedTxnAt(int i) const { return m_committedTxns[i].get(); }
    Transaction* getActiveTxnAt(int i) const { return m_activeTxns[i].get(); }
    // Since committed transactions sit in a ring, a lower slot need not be older: in a ring of 4
    // whose oldest entry is in slot 2, age runs 2, 3, 0, 1.
    int getCurActionIndex() const { return m_curActionIndex; }
    int getOldestDoneIndex() const { return m_oldestDoneIndex; }
    int getYoungestUnDoneIndex() const { return m_youngestUnDoneIndex; }
    int getCurActiveIndex() const { return m_curActiveIndex; }
    bool isActiveRootTxnDummy() const;
    void pop();
    bool truncateTransaction(uint64_t id);
    bool needTrimTransactionsByMaxnum(int n) const;
    void trimTransactionsByMaxnum(int n);
    void reset();
    void onDocClose(OccurrenceRoot* root);
    bool dump(DumpFile& file, int indent, const char* tag, ETxnDumpType type);

    // Undo and redo.
    bool undo(int count);
    bool redo(int count);
    // Overload choice matters here: undo(0) takes the count version, while undo(nullptr) takes
    // this one.
    bool undo(Transaction* t);
    bool redo(Transaction* t);
    // A pointer converts silently to bool, so hasTransaction(t) without the second argument
    // compiles and lands here, asking about undo instead of about t.
    bool hasTransaction(bool undo);
    bool hasUndoableChildTransaction() const;
    bool hasRedoableChildTransaction() const;
    // The list receives counted references, so its transactions stay alive even if the manager
    // drops them meanwhile.
    int getDoneTransactions(kr::vector<kr::Reference<Transaction>>& list) const;
    int getUnDoneTransactions(kr::vector<kr::Reference<Transaction>>& list) const;

    // Hooks around the free functions.
    void onPreTransacting(OccurrenceRoot* root);
    void onPreUndo(OccurrenceRoot* root);
    void onPreRedo(OccurrenceRoot* root);
    void onPreAbort(OccurrenceRoot* root);
    OccurrenceRoot* onPreDoEnd(OccurrenceRoot* root);
    void onDoEnded(OccurrenceRoot* root);
    // The four completion hooks run the same check, so the active transactions are looked at alike
    // whichever operation has finished.
    void onCommitted() { _onCheckActiveTxns(); }
    void onUndone() { _onCheckActiveTxns(); }
    void onRedone() { _onCheckActiveTxns(); }
    void onAborted() { _onCheckActiveTxns(); }

protected:
    TransactionManager();
    ~TransactionManager() override;

private:
    Transaction* _startInnerTransaction(const krString::DynamicIString& name, bool inner);
    void _endInnerTransaction(Transaction* t);
    bool _abortInnerTransaction(Transaction* t);
    void _pushActiveStack(Transaction* t);
    void _pushCommittedStack(Transaction* t);
    void _onCheckSameLevelTxnNum(int level);
    void removeCurrentTxnFromActiveStack();
    // The dropped transactions go into dropped when given, else at once.
    void removeUndoneTxnFromActiveStack(kr::vector<kr::Reference<Transaction>>* dropped = nullptr);
    void _clear();
    void _sendStartTxnNotify();
    void _sendEndTxnNotify();
    void _onCheckActiveTxns();
    void countLevel(int level, int delta);
    int activeIndexOf(const Transaction* t) const;
    bool refused() const;
    // Sends the state as it stands at the call, so m_status must be set before phase 0 and left
    // alone until phase 1 is out. An undo with m_status at Undoing gives (0, 5) and then (1, 5).
    void raise(int phase) { m_stateSignal.emit(phase, static_cast<int>(m_status)); }

    bool _undo(int count, bool& innerWasInner);
    bool _redo(int count, bool& innerWasInner);
    bool _preUndo(int count);
    bool _preRedo(int count);
    // The one check of these four that is not const: it may change the manager, so don't treat it
    // as a pure query.
    bool _canUndoActiveTxns(int count);
    bool _canRedoActiveTxns(int count) const;
    bool _canUndoCommittedTxns(int count) const;
    bool _canRedoCommittedTxns(int count) const;
    bool _undoActiveTxns(int count);
    bool _redoActiveTxns(int count);
    bool _undoCommittedTxns(int count);
    bool _redoCommittedTxns(int count);
    Transaction* _getNextCommitedTransaction() const;
    void _postUndoCommittedTxn();
    bool replayPass(bool undo, int count);
    // Around an undo, redo or abort: propagation off, notifications held
    // back, the helper told; the end puts both back as they were.
    struct ReplayScope {
        bool propagation;
        bool suppressed;
    };
    // Returns the previous settings for the caller to keep. ReplayScope has no destructor, so
    // every way out, failures included, must reach endReplay. Nested scopes must end in reverse
    // order: an inner one begun with suppressed already true saves true and puts true back.
    ReplayScope beginReplay();
    void endReplay(const ReplayScope& scope);

    // Declared before the transaction containers and so destroyed after them; it still exists
    // while the last references are released.
    krRTB::Signal2Args<int, int> m_stateSignal;
    kr::vector<kr::Reference<Transaction>> m_committedTxns;
    kr::vector<kr::Reference<Transaction>> m_activeTxns;
    int32_t m_curActionIndex;
    int32_t m_oldestDoneIndex;
    int32_t m_youngestUnDoneIndex;
    int32_t m_curActiveIndex;
    ETxnMgrState m_status;
    int32_t m_curTxnLevel;
    bool m_failToStartTxn;
    bool m_duringAborting;
    TxnManagerHelper* m_helper;
    kr::Reference<Transaction> m_innerTxn;
    std::map<int, int> m_levelTxnCounts;
    OperationManager m_operationManager;
};

// What a view holds while a split decides which real manager it gets.
class DOCFRAME_API CandidateTransactionManager : public TransactionManagerBase {
public:
    static kr::Reference<CandidateTransactionManager> create();
    CandidateTransactionManager(const CandidateTransactionManager& other);
    bool isCandidate() const override { return true; }
    kr::Reference<TransactionManager> getReal() const { return m_real; }
    // Keeps a counted reference, so the chosen manager lives at least as long as this candidate
    // holds it. The type rules out chains: a real manager is never itself a candidate.
    void setReal(kr::Reference<TransactionManager> real) { m_real = real; }

protected:
    CandidateTransactionManager() = default;
    ~CandidateTransactionManager() override = default;

private:
    kr::Reference<TransactionManager> m_real;
};

// Free entry points by occurrence root.
DOCFRAME_API bool transactionDisabled();
DOCFRAME_API int getTransactionMaxNum();
DOCFRAME_API void setTransactionMaxNum(int n);
DOCFRAME_API bool canClearTransactions(int n, std::vector<OccurrenceRoot*>& roots);
DOCFRAME_API int getSubTransactionMaxNum();
DOCFRAME_API void setSubTransactionMaxNum(int n);
DOCFRAME_API int getTransactionDepthMaxNum();

// The caller has to finish what it starts, with endTransaction or abortTransaction on the returned
// transaction. TransactionObject does this for a scope and aborts if end was not called.
DOCFRAME_API Transaction* startTransaction(OccurrenceRoot* root, const krString::DynamicIString& name);
DOCFRAME_API Transaction* startTransaction(OccurrenceRoot* root, const krString::DynamicIString& name,
                                           bool interactive);
DOCFRAME_API void endTransaction(OccurrenceRoot* root, Transaction* t);
DOCFRAME_API void abortTransaction(OccurrenceRoot* root, Transaction* t, bool force);
DOCFRAME_API bool undoTransaction(OccurrenceRoot* root, Transaction* t);
DOCFRAME_API bool redoTransaction(OccurrenceRoot* root, Transaction* t);
DOCFRAME_API TransactionManager* getActiveTransactionManager(OccurrenceRoot* root);
DOCFRAME_API int getTransactionManagerState(OccurrenceRoot* root);
DOCFRAME_API Transaction* getActiveTransaction(OccurrenceRoot* root);
DOCFRAME_API Transaction* findTransaction(OccurrenceRoot* root, uint64_t id);
DOCFRAME_API int getDoneTransactions(OccurrenceRoot* root, kr::vector<kr::Reference<Transaction>>& list);
DOCFRAME_API int getUnDoneTransactions(OccurrenceRoot* root, kr::vector<kr::Reference<Transaction>>& list);
DOCFRAME_API Transaction* getTransaction(OccurrenceRoot* root, int index, bool done);
DOCFRAME_API void resetTransactionMgr(OccurrenceRoot* root);
DOCFRAME_API bool needStartTransaction();
DOCFRAME_API void startInteraction();
DOCFRAME_API void stopInteraction();
DOCFRAME_API void destructTransactionHelpers();

}  // namespace epKernel
