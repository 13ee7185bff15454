// Operation contexts: the base of every interactive tool. A tool starts on a
// view, records into its own top transaction (and, if it asks, one
// sub-transaction per step), applies, and ends by committing or rolling
// back; the operation manager of each view's transaction manager knows the
// one operation that is active there.
#pragma once

#include <cstdint>
#include <map>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Kernel/DataModel/TransactedObject.h"
#include "docframe_export.h"

namespace epKernel {

class ManipulatorBase;
class ManipulatorStateCache;
class OccurrenceRoot;
class OperationManager;
class Transaction;
class TransactionManager;

class DOCFRAME_API OperationContext : public TransactedObject {
public:
    // Who asks for the apply step: apply() (0) or end() (1).
    enum EApplyOption : int32_t { eApplyFromApply = 0, eApplyFromEnd = 1 };
    // 1 commits the current transaction, 0 aborts it, anything else leaves it.
    using EApplyResult = int32_t;

    Group* getTxnGroup() const override { return nullptr; }

    virtual bool undo();
    virtual bool redo();
    virtual krString::DynamicIString getOperationName() const = 0;
    virtual bool doStart() { return true; }
    virtual EApplyResult doApply(EApplyOption) { return 1; }
    virtual void doEnd(bool /*aborted*/) {}
    // Transactable exactly when transacting; records the creation.
    virtual void notifyContextCreated();

    bool start(OccurrenceRoot* root);
    EApplyResult apply(krString::DynamicIString name);
    bool end(bool abort, bool skipApply, bool keepActive);
    bool abort();

    OperationContext* getParent() const { return m_parent; }
    // The child last activated through this one while it stays active.
    OperationContext* getActiveChild() const;
    bool isActive() const { return m_active; }
    bool doesSwitchToolNeeded() const { return m_switchTool; }
    bool doesCommitTopTxnOnUndo() const { return m_commitTopTxnOnUndo; }
    bool doesHaveEffectiveOperation() const { return m_hasEffectiveOperation; }
    // Set with propagate, every ancestor has had an effect too.
    void setHasEffectiveOperation(bool value, bool propagate);
    void setOverrideAllowed(bool on) { m_overrideAllowed = on; }
    bool isOverrideAllowed() const { return m_overrideAllowed; }
    void setAutoActivateManip(bool on) { m_autoActivateManip = on; }
    void setTransacting(bool on) { m_transacting = on; }
    // False while transactions are off.
    bool isTransacting() const;
    // No effect while the operation does not transact.
    void setStartSubTransaction(bool on);
    bool isStartingSubTransactions() const { return m_startSubTransaction; }
    void setTransactingApply(bool on) { m_transactingApply = on; }
    bool isTransactingApply() const;
    void setTranscriptApply(bool on) { m_transcriptApply = on; }
    bool isTranscriptingApply() const { return m_transcriptApply; }
    void setIsReplayingTranscript(bool on) { m_isReplayingTranscript = on; }
    bool isReplayingTranscript() const { return m_isReplayingTranscript; }
    OccurrenceRoot* getOccurrenceRoot() const { return m_occurrenceRoot; }
    // The transaction committed last, while it is done.
    Transaction* getLastTransaction() const;
    static krString::DynamicIString getDefaultSubTxnName();

    void addManipulator(kr::Reference<ManipulatorBase> manipulator);
    void removeManipulator(kr::Reference<ManipulatorBase> manipulator);
    int getNumManipulators() const { return static_cast<int>(m_manipulators.size()); }

    krRTB::SignalVoid m_startedSignal;
    krRTB::SignalArg<EApplyResult> m_appliedSignal;
    krRTB::SignalVoid m_endedSignal;

protected:
    explicit OperationContext(OperationContext* parent = nullptr);
    ~OperationContext() override;

    void setParent(OperationContext* parent) { m_parent = parent; }
    bool setActiveChild(OperationContext* child);
    bool parentalActivation();
    void setActive(bool on) { m_active = on; }
    void setSwitchTool(bool on) { m_switchTool = on; }
    void setCommitTopTxnOnUndo(bool on) { m_commitTopTxnOnUndo = on; }
    Transaction* getCurrentTransaction() const { return m_currentTxn; }
    Transaction* getTopTransaction() const { return m_topTxn; }

    void activateManipulators();
    void deactivateManipulators();
    void showManipulators(bool visible);
    void cacheManipVisibility();
    void restoreManipVisibility();
    bool activate(OperationManager& manager);
    void deactivate(OperationManager& manager);

    void setCurrentTransaction(Transaction* t);
    void refreshCurrentTransaction();
    void startTopTransaction();
    void startSubTransaction();
    void transactApply(krString::DynamicIString name);
    void transactAbort();
    void transactionDestroyed(const epSupport::ReferenceCount* object);

private:
    friend class OperationManager;
    struct TxnWatch : krRTB::SignalClient {
        OperationContext* owner = nullptr;
        void onDestroyed(const epSupport::ReferenceCount* o) { owner->transactionDestroyed(o); }
    };
    // The top and last transactions are watched as well as the current
    // one: a trimmed history may free them while the operation still
    // points at them.
    void setTopTransaction(Transaction* t);
    void setLastTransaction(Transaction* t);
    void swapWatched(Transaction*& slot, Transaction* t);
    void abortInManager(Transaction* t);
    // The view's manager while it transacts and this operation's applies
    // do; else null.
    TransactionManager* applyingManager() const;

    TxnWatch m_signalClient;
    OperationContext* m_parent;
    OperationContext* m_activeChild = nullptr;
    std::map<ManipulatorBase*, kr::Reference<ManipulatorBase>> m_manipulators;
    Transaction* m_currentTxn = nullptr;
    Transaction* m_topTxn = nullptr;
    OccurrenceRoot* m_occurrenceRoot = nullptr;
    Transaction* m_lastTxn = nullptr;
    bool m_transacting = true;
    bool m_startSubTransaction = false;
    bool m_transactingApply = true;
    bool m_isReplayingTranscript = false;
    bool m_transcriptApply = true;
    bool m_active = false;
    bool m_switchTool = true;
    bool m_commitTopTxnOnUndo = false;
    bool m_hasEffectiveOperation = true;
    bool m_autoActivateManip = true;
    bool m_overrideAllowed = false;
    kr::Reference<ManipulatorStateCache> m_manipStateCache;
};

// The operation that is active in one transaction manager's views.
class DOCFRAME_API OperationManager {
public:
    explicit OperationManager(TransactionManager* manager = nullptr) : m_transactionManager(manager) {}
    OperationManager(const OperationManager& other) = default;
    OperationManager& operator=(const OperationManager& other) = default;
    virtual ~OperationManager();

    // Refused when another operation is active or ctx is null.
    bool activate(kr::Reference<OperationContext> ctx);
    void deactivate(OperationContext* ctx);
    OperationContext* getActiveOperation() const { return m_activeOperation.get(); }
    TransactionManager* getTransactionManager() const { return m_transactionManager; }
    void setTransactionManager(TransactionManager* m) { m_transactionManager = m; }

    void enableTransactions(bool transacting, bool apply);
    bool isTransacting() const { return m_transacting; }
    bool isTransactingApply() const { return m_transactingApply; }
    bool isTranscriptingApply() const { return m_transcriptingApply; }
    void setTranscriptingApply(bool on) { m_transcriptingApply = on; }
    bool isReplayingTranscript() const { return m_replayingTranscript; }
    void setReplayingTranscript(bool on) { m_replayingTranscript = on; }
    // An active transacting operation lost its open transaction.
    bool needRestartTransaction() const;

private:
    kr::Reference<OperationContext> m_activeOperation;
    TransactionManager* m_transactionManager;
    bool m_transacting = true;
    bool m_transactingApply = true;
    bool m_transcriptingApply = true;
    bool m_replayingTranscript = false;
};

}  // namespace epKernel
