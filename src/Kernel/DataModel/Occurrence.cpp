#include "Kernel/DataModel/Occurrence.h"

#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace epKernel {

Occurrence::Occurrence(Instance* instance, Occurrence* parent)
    : m_root(parent ? parent->m_root : nullptr), m_instance(instance), m_parent(parent)
{
}

Occurrence::~Occurrence() = default;

OccurrenceRoot* Occurrence::getOccurrenceRoot() const
{
    if (m_root)
        return m_root;
    const Occurrence* o = this;
    while (o->m_parent)
        o = o->m_parent;
    return o->m_root;
}

OccurrenceRoot::OccurrenceRoot(Instance* instance) : Occurrence(instance, nullptr)
{
    m_root = this;
    kr::Reference<TransactionManager> manager = TransactionManager::create();
    manager->setOpState(TransactionManager::Opening);
    setTransactionManager(manager.get());
    if (transactionDisabled()) {
        manager->setOpState(TransactionManager::NotReady);
    } else {
        epKernel::startTransaction(this, krString::intern_dynamic(krString::IString("Opening Doc", krString::UTF8Encoding)));
        manager->setOpState(TransactionManager::Opening);
    }
}

OccurrenceRoot::~OccurrenceRoot()
{
    if (!m_manager.isNull())
        m_manager->removeOccurrenceRoot(this);
    Application* app = Application::getApp();
    if (app && app->getActiveOccurrenceRoot() == this)
        resetActiveOccurrenceRoot(nullptr);
    if (app)
        app->removeOccurrenceRoot(this);
    m_manager = kr::Reference<TransactionManagerBase>();
}

kr::Reference<OccurrenceRoot> OccurrenceRoot::create(Instance* instance)
{
    return kr::Reference<OccurrenceRoot>(new OccurrenceRoot(instance));
}

void OccurrenceRoot::setTransactionManager(TransactionManagerBase* manager)
{
    if (!m_manager.isNull())
        m_manager->removeOccurrenceRoot(this);
    m_manager = kr::Reference<TransactionManagerBase>(manager);
    if (manager)
        manager->addOccurrenceRoot(this);
}

TransactionManager* OccurrenceRoot::getTransactionManager() const
{
    TransactionManagerBase* m = m_manager.get();
    return m && !m->isCandidate() ? static_cast<TransactionManager*>(m) : nullptr;
}

Transaction* OccurrenceRoot::getActiveTransaction() const
{
    TransactionManager* m = getTransactionManager();
    return m ? m->getActiveTransaction() : nullptr;
}

Transaction* OccurrenceRoot::startTransaction(const krString::DynamicIString& name)
{
    TransactionManager* m = getTransactionManager();
    if (!m)
        return nullptr;
    m->onPreTransacting(this);
    return m->startTransaction(name);
}

Transaction* OccurrenceRoot::startTransaction(const krString::DynamicIString& name, bool interactive)
{
    return epKernel::startTransaction(this, name, interactive);
}

void OccurrenceRoot::endTransaction(Transaction* t)
{
    TransactionManager* m = getTransactionManager();
    if (!m || m->isUndoing() || m->isRedoing() || m->isAborting())
        return;
    m->endTransaction(t);
    m->onCommitted();
}

void OccurrenceRoot::abortTransaction(Transaction* t)
{
    TransactionManager* m = getTransactionManager();
    if (!m)
        return;
    m->onPreAbort(this);
    if (OperationContext* op = m->getOperationManager().getActiveOperation()) {
        op->end(true, false, false);
        return;
    }
    m->abortTransaction(t);
    m->onAborted();
    if (Application* app = Application::getApp())
        app->updateOccurrence(this);
}

bool OccurrenceRoot::undoTransaction(Transaction* t)
{
    TransactionManager* m = getTransactionManager();
    if (!m)
        return false;
    if (!t)
        if (OperationContext* op = m->getOperationManager().getActiveOperation())
            return op->undo();
    m->onPreUndo(this);
    const bool result = m->undo(t);
    m->onUndone();
    return result;
}

bool OccurrenceRoot::redoTransaction(Transaction* t)
{
    TransactionManager* m = getTransactionManager();
    if (!m)
        return false;
    if (!t)
        if (OperationContext* op = m->getOperationManager().getActiveOperation())
            return op->redo();
    m->onPreRedo(this);
    const bool result = m->redo(t);
    m->onRedone();
    return result;
}

void OccurrenceRoot::resetTransactionMgr()
{
    if (TransactionManager* m = getTransactionManager())
        m->reset();
}

void OccurrenceRoot::transactionStarted(int)
{
    // Scene views join the root with their own part.
}

void OccurrenceRoot::transactionEnded(int)
{
    TransactionManager* m = getTransactionManager();
    if (!m || !(m->isUndone() || m->isRedone()))
        return;
    Instance* instance = getInstance();
    if (Document* d = instance ? instance->getDocument() : nullptr)
        d->setNeedSave(true);
}

void resetActiveOccurrenceRoot(OccurrenceRoot* root)
{
    Application::instance().setActiveOccurrenceRoot(root);
}

}  // namespace epKernel
