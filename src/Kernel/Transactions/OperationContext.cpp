#include "Kernel/Transactions/OperationContext.h"

#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/Manipulator.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

// ---- operation manager ------------------------------------------------------------

OperationManager::~OperationManager() = default;

bool OperationManager::activate(kr::Reference<OperationContext> ctx)
{
    if (ctx.isNull() || !m_activeOperation.isNull())
        return false;
    m_activeOperation = ctx;
    ctx->setActive(true);
    ctx->setIsReplayingTranscript(m_replayingTranscript);
    return true;
}

void OperationManager::deactivate(OperationContext* ctx)
{
    if (!ctx || ctx != m_activeOperation.get())
        return;
    // The manager may hold the last reference: release after clearing.
    kr::Reference<OperationContext> held = m_activeOperation;
    m_activeOperation = nullptr;
    held->setActive(false);
}

void OperationManager::enableTransactions(bool transacting, bool apply)
{
    m_transacting = transacting;
    m_transactingApply = transacting && apply;
}

bool OperationManager::needRestartTransaction() const
{
    OperationContext* op = m_activeOperation.get();
    if (!op || !op->isTransacting())
        return false;
    Transaction* t = op->getCurrentTransaction();
    return !t || t->getStatus() != Transaction::eActive;
}

// ---- operation context ------------------------------------------------------------

OperationContext::OperationContext(OperationContext* parent) : m_parent(parent)
{
    m_signalClient.owner = this;
    setTransient(true);
}

OperationContext::~OperationContext()
{
    m_manipulators.clear();
    m_manipStateCache = nullptr;
}

krString::DynamicIString OperationContext::getDefaultSubTxnName()
{
    static const krString::DynamicIString name =
        krString::intern_dynamic(krString::IString("Default Sub Transaction", krString::UTF8Encoding));
    return name;
}

void OperationContext::notifyContextCreated()
{
    setTransactable(isTransacting());
    transact(0);
}

OperationContext* OperationContext::getActiveChild() const
{
    return m_activeChild && m_activeChild->isActive() ? m_activeChild : nullptr;
}

bool OperationContext::setActiveChild(OperationContext* child)
{
    if (!child || !child->isActive())
        return false;
    m_activeChild = child;
    return true;
}

bool OperationContext::parentalActivation()
{
    if (!m_parent || !m_parent->isActive())
        return false;
    setActive(true);
    m_parent->setActiveChild(this);
    return isActive();
}

void OperationContext::setHasEffectiveOperation(bool value, bool propagate)
{
    m_hasEffectiveOperation = value;
    if (value && propagate)
        for (OperationContext* p = m_parent; p; p = p->m_parent)
            p->m_hasEffectiveOperation = true;
}

bool OperationContext::isTransacting() const
{
    return m_transacting && !transactionDisabled();
}

void OperationContext::setStartSubTransaction(bool on)
{
    if (m_transacting)
        m_startSubTransaction = on;
}

bool OperationContext::isTransactingApply() const
{
    return m_transactingApply && !transactionDisabled();
}

Transaction* OperationContext::getLastTransaction() const
{
    return m_lastTxn && m_lastTxn->getStatus() == Transaction::eDone ? m_lastTxn : nullptr;
}

// ---- manipulators ------------------------------------------------------------------

void OperationContext::addManipulator(kr::Reference<ManipulatorBase> manipulator)
{
    if (!manipulator.isNull())
        m_manipulators.emplace(manipulator.get(), manipulator);
}

void OperationContext::removeManipulator(kr::Reference<ManipulatorBase> manipulator)
{
    m_manipulators.erase(manipulator.get());
}

void OperationContext::activateManipulators()
{
    if (!m_occurrenceRoot)
        return;
    for (auto& [address, manipulator] : m_manipulators)
        manipulator->start(m_occurrenceRoot);
}

void OperationContext::deactivateManipulators()
{
    if (!m_occurrenceRoot)
        return;
    for (auto& [address, manipulator] : m_manipulators)
        manipulator->end(m_occurrenceRoot);
}

void OperationContext::showManipulators(bool visible)
{
    if (!m_occurrenceRoot)
        return;
    for (auto& [address, manipulator] : m_manipulators)
        if (!manipulator->isSuspended())
            manipulator->setVisible(visible);
}

void OperationContext::cacheManipVisibility()
{
    m_manipStateCache = new ManipulatorStateCache();
    for (auto& [address, manipulator] : m_manipulators)
        m_manipStateCache->cache(manipulator.get());
}

void OperationContext::restoreManipVisibility()
{
    if (m_manipStateCache.isNull())
        return;
    for (auto& [address, manipulator] : m_manipulators)
        m_manipStateCache->restoreVisiblity(manipulator.get());
    m_manipStateCache = nullptr;
}

// ---- activation --------------------------------------------------------------------

bool OperationContext::activate(OperationManager& manager)
{
    if (parentalActivation())
        return true;
    if (manager.activate(kr::Reference<OperationContext>(this)))
        return true;
    if (!m_overrideAllowed)
        return false;
    // Runs over the active operation, whose handles hide meanwhile.
    if (OperationContext* active = manager.getActiveOperation()) {
        active->cacheManipVisibility();
        active->showManipulators(false);
    }
    setActive(true);
    return true;
}

void OperationContext::deactivate(OperationManager& manager)
{
    OperationContext* active = manager.getActiveOperation();
    if (m_overrideAllowed && active && active != this)
        active->restoreManipVisibility();
    manager.deactivate(this);
    setActive(false);
}

// ---- life --------------------------------------------------------------------------

bool OperationContext::start(OccurrenceRoot* root)
{
    kr::Reference<OperationContext> self(this);
    bool result = false;
    TransactionManager* m = root ? root->getTransactionManager() : nullptr;
    if (!isActive() && m && activate(m->getOperationManager())) {
        m_occurrenceRoot = root;
        if (isTransacting())
            startTopTransaction();
        {
            UpdateLock lock;
            result = doStart();
            if (result && m_autoActivateManip)
                activateManipulators();
        }
        if (!result) {
            // Nothing of a failed start stays in the history.
            abortInManager(m_topTxn ? m_topTxn : m_currentTxn);
            setCurrentTransaction(nullptr);
            setTopTransaction(nullptr);
            deactivate(m->getOperationManager());
            m_occurrenceRoot = nullptr;
        } else if (isTransacting() && m_startSubTransaction) {
            startSubTransaction();
        }
    }
    m_startedSignal.emit();
    return result;
}

OperationContext::EApplyResult OperationContext::apply(krString::DynamicIString name)
{
    if (!isActive())
        return 0;
    kr::Reference<OperationContext> self(this);
    const EApplyResult r = doApply(eApplyFromApply);
    m_appliedSignal.emit(r);
    if (r == 1)
        transactApply(name);
    else if (r == 0)
        transactAbort();
    return r;
}

bool OperationContext::end(bool abort, bool skipApply, bool keepActive)
{
    if (!isActive()) {
        m_endedSignal.emit();
        return false;
    }
    kr::Reference<OperationContext> self(this);
    OccurrenceRoot* root = m_occurrenceRoot;
    TransactionManager* m = root ? root->getTransactionManager() : nullptr;
    bool aborted = abort;
    if (!abort) {
        if (!m_parent && !m_hasEffectiveOperation)
            aborted = true;
        else if (!skipApply && doApply(eApplyFromEnd) == 0)
            aborted = true;
    }
    {
        UpdateLock lock;
        deactivateManipulators();
    }
    OccurrenceRoot* previous = m ? m->onPreDoEnd(root) : nullptr;
    doEnd(aborted);
    if (m)
        m->onDoEnded(previous);
    m_manipulators.clear();

    if (isTransacting() && root) {
        if (!m_currentTxn && !m_topTxn) {
            if (!aborted)
                endTransaction(root, nullptr);
        } else {
            Transaction* target = m_topTxn ? m_topTxn : m_currentTxn;
            if (aborted) {
                abortInManager(target);
            } else {
                // Held so that it can be named as the last one; an ended
                // transaction the manager dropped goes with the hold.
                kr::Reference<Transaction> held(target);
                Transaction* current = m_currentTxn;
                Transaction* top = m_topTxn;
                if (current)
                    endTransaction(root, current);
                if (top && top != current)
                    endTransaction(root, top);
                setLastTransaction(target);
            }
        }
    }
    if (!keepActive) {
        if (m)
            deactivate(m->getOperationManager());
        else
            setActive(false);
        setCurrentTransaction(nullptr);
        setTopTransaction(nullptr);
    }
    m_endedSignal.emit();
    return true;
}

bool OperationContext::abort()
{
    if (!isActive())
        return false;
    kr::Reference<OperationContext> self(this);
    transactAbort();
    if (isTransacting() && m_occurrenceRoot) {
        if (m_startSubTransaction) {
            setCurrentTransaction(startTransaction(m_occurrenceRoot, getDefaultSubTxnName()));
        } else {
            Transaction* t = startTransaction(m_occurrenceRoot, getOperationName());
            setCurrentTransaction(t);
            setTopTransaction(t);
        }
    }
    return true;
}

bool OperationContext::undo()
{
    if (!isActive() || !m_occurrenceRoot || !isTransacting())
        return m_parent ? m_parent->undo() : false;
    kr::Reference<OperationContext> self(this);
    OccurrenceRoot* root = m_occurrenceRoot;
    TransactionManager* m = root->getTransactionManager();
    if (!m)
        return false;
    if (m_startSubTransaction && !m->hasUndoableChildTransaction()) {
        if (m_commitTopTxnOnUndo) {
            m->commitTopLevelTransaction();
            // Folded into one undone entry: nothing of ours is open now.
            setCurrentTransaction(nullptr);
            setTopTransaction(nullptr);
        }
        end(true, false, false);
    }
    m->onPreUndo(root);
    const bool result = m->undo(1);
    m->onUndone();
    refreshCurrentTransaction();
    return result;
}

bool OperationContext::redo()
{
    if (!isActive() || !m_occurrenceRoot || !isTransacting())
        return m_parent ? m_parent->redo() : false;
    kr::Reference<OperationContext> self(this);
    OccurrenceRoot* root = m_occurrenceRoot;
    TransactionManager* m = root->getTransactionManager();
    if (!m)
        return false;
    if (m_startSubTransaction && !m->hasRedoableChildTransaction())
        end(true, false, false);
    m->onPreRedo(root);
    const bool result = m->redo(1);
    m->onRedone();
    refreshCurrentTransaction();
    return result;
}

// ---- transactions ------------------------------------------------------------------

void OperationContext::swapWatched(Transaction*& slot, Transaction* t)
{
    Transaction* old = slot;
    if (old == t)
        return;
    slot = t;
    // One connection per watched transaction, whichever slots name it.
    const auto named = [this](Transaction* x) { return x == m_currentTxn || x == m_topTxn || x == m_lastTxn; };
    if (old && !named(old))
        old->destructionSignal.disconnect(&m_signalClient);
    if (t) {
        int count = 0;
        count += t == m_currentTxn;
        count += t == m_topTxn;
        count += t == m_lastTxn;
        if (count == 1)
            t->destructionSignal.connect(&m_signalClient, &TxnWatch::onDestroyed);
    }
}

void OperationContext::setCurrentTransaction(Transaction* t) { swapWatched(m_currentTxn, t); }
void OperationContext::setTopTransaction(Transaction* t) { swapWatched(m_topTxn, t); }
void OperationContext::setLastTransaction(Transaction* t) { swapWatched(m_lastTxn, t); }

void OperationContext::transactionDestroyed(const epSupport::ReferenceCount* object)
{
    if (m_currentTxn == object)
        m_currentTxn = nullptr;
    if (m_topTxn == object)
        m_topTxn = nullptr;
    if (m_lastTxn == object)
        m_lastTxn = nullptr;
}

void OperationContext::abortInManager(Transaction* t)
{
    TransactionManager* m = m_occurrenceRoot ? m_occurrenceRoot->getTransactionManager() : nullptr;
    if (!m || !t)
        return;
    m->onPreAbort(m_occurrenceRoot);
    m->abortTransaction(t);
    m->onAborted();
}

void OperationContext::startTopTransaction()
{
    Transaction* t = startTransaction(m_occurrenceRoot, getOperationName());
    if (t)
        t->setTransactSeparately(isOverrideAllowed());
    setCurrentTransaction(t);
    setTopTransaction(t);
    setLastTransaction(nullptr);
}

void OperationContext::startSubTransaction()
{
    setCurrentTransaction(startTransaction(m_occurrenceRoot, getDefaultSubTxnName()));
}

void OperationContext::refreshCurrentTransaction()
{
    if (m_currentTxn && m_currentTxn->getStatus() == Transaction::eActive)
        return;
    if (!isActive() || !isTransacting())
        return;
    const bool same = m_topTxn == m_currentTxn;
    Transaction* t = TxnHelper::getActiveTxn(m_occurrenceRoot);
    setCurrentTransaction(t);
    if (same)
        setTopTransaction(t);
}

TransactionManager* OperationContext::applyingManager() const
{
    TransactionManager* m = TxnHelper::getActiveTxnMgr(m_occurrenceRoot);
    return m && m->isTransacting() && isTransactingApply() ? m : nullptr;
}

void OperationContext::transactApply(krString::DynamicIString name)
{
    if (!applyingManager())
        return;
    if (!m_currentTxn) {
        if (m_parent)
            m_parent->transactApply(name);
        return;
    }
    Transaction* current = m_currentTxn;
    const bool wasTop = current == m_topTxn;
    kr::Reference<Transaction> held(current);
    current->setName(name);
    endTransaction(m_occurrenceRoot, current);
    setLastTransaction(current);
    held = nullptr;
    if (wasTop) {
        Transaction* t = startTransaction(m_occurrenceRoot, getOperationName());
        setCurrentTransaction(t);
        setTopTransaction(t);
    } else {
        setCurrentTransaction(startTransaction(m_occurrenceRoot, getDefaultSubTxnName()));
    }
}

void OperationContext::transactAbort()
{
    if (!applyingManager())
        return;
    if (!m_currentTxn) {
        if (m_parent)
            m_parent->abort();
        return;
    }
    Transaction* current = m_currentTxn;
    kr::Reference<Transaction> held(current);
    const bool wasTop = current == m_topTxn;
    setCurrentTransaction(nullptr);
    if (wasTop)
        setTopTransaction(nullptr);
    abortInManager(current);
}

}  // namespace epKernel
