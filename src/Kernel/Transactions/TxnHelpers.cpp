/*
 * Implements the bookkeeping that surrounds transacted objects. TxnHelper holds process-wide
 * switches and the proxy table, and finds the active manager through an occurrence root; the
 * manager then hands out its TxnManagerHelper. That helper queues notifications until suppression
 * is lifted, and passes bulletins of transient objects on to TransientObjectTxnHelper. Most tables
 * hold plain pointers and rely on destruction signals to drop entries in time, so connecting and
 * disconnecting must stay in step with the maps. TransactingHelper stands apart and keeps its own
 * list of transactions by name.
 */
#include "Kernel/Transactions/TxnHelpers.h"

#include <algorithm>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnDump.h"

namespace epKernel {

// ---- proxies -------------------------------------------------------------------------

kr::Reference<Bulletin> ITransactableObjectProxy::createBulletin(int kind)
{
    return TransactedObjectBulletin::create(this, kind);
}

bool ITransactableObjectProxy::hasTxnBulletins() const
{
    // Asks the manager of the active occurrence root, which also knows the bulletins of transient
    // proxies. With no active manager the base class answers alone.
    if (TransactionManager* m = TxnHelper::getActiveTxnMgr(nullptr))
        return m->getHelper()->hasBulletins(this);
    return TransactedObject::hasTxnBulletins();
}

void ITransactableObjectProxy::uninitialize(OccurrenceRoot* root)
{
    if (root)
        removeTxnBulletins(root);
}

void ITransactableObjectProxy::removeTxnBulletins(OccurrenceRoot* root)
{
    // Only transient proxies are affected, because the tracking behind the helper ignores other
    // objects. A null root does nothing.
    if (TransactionManager* m = root ? root->getTransactionManager() : nullptr)
        m->getHelper()->onRemoveBulletins(this);
}

TransactableProxyManager::~TransactableProxyManager() = default;

bool TransactableProxyManager::addTransactableProxy(void* key, ITransactableObjectProxy* proxy)
{
    // The first proxy under a key stays; a second one is refused, not swapped in. To replace a
    // proxy, remove the key first.
    if (m_proxies.count(key))
        return false;
    m_proxies.emplace(key, kr::Reference<ITransactableObjectProxy>(proxy));
    return true;
}

void TransactableProxyManager::removeTransactableProxy(void* key)
{
    auto it = m_proxies.find(key);
    if (it == m_proxies.end())
        return;
    // Release after the entry is gone: the proxy's destructor may look here.
    kr::Reference<ITransactableObjectProxy> proxy = it->second;
    m_proxies.erase(it);
}

ITransactableObjectProxy* TransactableProxyManager::getTransactableProxy(void* key) const
{
    auto it = m_proxies.find(key);
    // The table keeps its reference, so the plain pointer returned is good only while the entry or
    // another reference lives.
    return it == m_proxies.end() ? nullptr : it->second.get();
}

// ---- process-wide helper -------------------------------------------------------------------

namespace {

// Returns a reference to the pointer itself, so that instance() can fill it and destruct() can
// reset it.
TxnHelper*& txnHelperPointer()
{
    static TxnHelper* helper = nullptr;
    return helper;
}

}  // namespace

TxnHelper::TxnHelper()
    : m_suppress(0), m_loading(0), m_resolveName(0), m_simulateDelete(0), m_undoRedoDisabled(false),
      m_proxies(new TransactableProxyManager())
{
}

TxnHelper::~TxnHelper()
{
    delete m_proxies;
}

TxnHelper& TxnHelper::instance()
{
    TxnHelper*& helper = txnHelperPointer();
    if (!helper)
        helper = new TxnHelper();
    return *helper;
}

// Setting the pointer back to null lets a later instance() build a fresh helper, with its counters
// at zero and no proxies. References obtained earlier are dangling by then.
void TxnHelper::destruct()
{
    TxnHelper*& helper = txnHelperPointer();
    delete helper;
    helper = nullptr;
}

TransactionManager* TxnHelper::getActiveTxnMgr(OccurrenceRoot* root)
{
    // A null root means the active root of the application. With no application or no active root
    // the result is null, so callers have to test it.
    if (!root) {
        Application* app = Application::getApp();
        root = app ? app->getActiveOccurrenceRoot() : nullptr;
    }
    return root ? root->getTransactionManager() : nullptr;
}

Transaction* TxnHelper::getActiveTxn(OccurrenceRoot* root)
{
    TransactionManager* m = getActiveTxnMgr(root);
    return m ? m->getCurrentUncommittedTxn() : nullptr;
}

bool TxnHelper::isUndoingRedoing() const
{
    // Looks at the active root only; an undo running in the manager of another root is not seen
    // here.
    TransactionManager* m = getActiveTxnMgr(nullptr);
    return m && (m->isUndoing() || m->isRedoing());
}

bool TxnHelper::isUndoneRedone() const
{
    TransactionManager* m = getActiveTxnMgr(nullptr);
    return m && (m->isUndone() || m->isRedone());
}

void TxnHelper::unsuppressEntityTxn(EType category)
{
    // The lookup creates an entry at 0 for a category never suppressed, and the count stops at 0,
    // so an extra release does not cancel a later suppression.
    int32_t& n = m_categories[category];
    if (n > 0)
        --n;
}

bool TxnHelper::isEntityTxnSuppressed(EType category) const
{
    auto it = m_categories.find(category);
    // The count is what matters, not the presence of the entry: released categories stay in the
    // map with 0.
    return it != m_categories.end() && it->second != 0;
}

bool TxnHelper::pushTransactableProxy(void* key, ITransactableObjectProxy* proxy, bool transient)
{
    // The result tells whether the key was free. The transient flag is set on the given proxy in
    // either case.
    const bool added = m_proxies->addTransactableProxy(key, proxy);
    if (proxy)
        proxy->setTransient(transient);
    return added;
}

void TxnHelper::removeTransactableProxy(void* key)
{
    m_proxies->removeTransactableProxy(key);
}

ITransactableObjectProxy* TxnHelper::getTransactableProxy(void* key) const
{
    return m_proxies->getTransactableProxy(key);
}

// ---- transient objects ------------------------------------------------------------------------

kr::Reference<TransientObjectTxnHelper> TransientObjectTxnHelper::create()
{
    return kr::Reference<TransientObjectTxnHelper>(new TransientObjectTxnHelper());
}

TransientObjectTxnHelper::~TransientObjectTxnHelper() = default;

// Records the bulletin under its object, and the object under the group bulletin that owns it. The
// second map lets the end of a group bulletin find its objects without a search through all of
// them. Objects that are not transient are ignored.
void TransientObjectTxnHelper::onBulletinAdded(Bulletin* bulletin)
{
    TransactedObject* object = bulletin ? bulletin->getObject() : nullptr;
    if (!object || !object->isTransient())
        return;
    auto entry = m_bulletins.find(object);
    // The signal is connected only when the object gets its entry, so several bulletins of one
    // object share a single connection.
    if (entry == m_bulletins.end()) {
        object->destructionSignal.connect(this, &TransientObjectTxnHelper::onTransientObjectDeletedSignal);
        entry = m_bulletins.emplace(object, std::unordered_set<Bulletin*>()).first;
    }
    // A bulletin already in the set has been connected before; going on would connect its signal
    // twice.
    if (!entry->second.insert(bulletin).second)
        return;
    bulletin->destructionSignal.connect(this, &TransientObjectTxnHelper::onBulletinDeletedSignal);
    GroupBulletin* owner = bulletin->getOwner();
    // A bulletin without an owner is still tracked by object; it just has no place in the group
    // map.
    if (!owner)
        return;
    auto group = m_objects.find(owner);
    if (group == m_objects.end()) {
        owner->destructionSignal.connect(this, &TransientObjectTxnHelper::onGroupBulletinDeletedSignal);
        group = m_objects.emplace(owner, std::unordered_set<TransactedObject*>()).first;
    }
    group->second.insert(object);
}

void TransientObjectTxnHelper::onBulletinDeleted(Bulletin* bulletin)
{
    TransactedObject* object = bulletin ? bulletin->getObject() : nullptr;
    if (!object || !object->isTransient())
        return;
    auto entry = m_bulletins.find(object);
    // Only a bulletin that was really recorded is disconnected, which makes a repeated call
    // harmless. The entry of the object stays even when its set becomes empty, because the
    // connection to the object's own signal lives as long as the entry.
    if (entry == m_bulletins.end() || !entry->second.erase(bulletin))
        return;
    bulletin->destructionSignal.disconnect(this);
    if (GroupBulletin* owner = bulletin->getOwner()) {
        auto group = m_objects.find(owner);
        if (group != m_objects.end())
            group->second.erase(object);
    }
}

void TransientObjectTxnHelper::onGroupBulletinDeleted(GroupBulletin* groupBulletin)
{
    auto group = m_objects.find(groupBulletin);
    if (group == m_objects.end())
        return;
    // Collect first: onBulletinDeleted erases from the very set this loop walks, which would
    // invalidate the iterator.
    std::vector<Bulletin*> bulletins;
    for (TransactedObject* object : group->second)
        if (Bulletin* b = groupBulletin->getBulletin(object))
            bulletins.push_back(b);
    for (Bulletin* b : bulletins)
        onBulletinDeleted(b);
    m_objects.erase(groupBulletin);
    groupBulletin->destructionSignal.disconnect(this);
}

void TransientObjectTxnHelper::onTransientObjectDeletedSignal(const epSupport::ReferenceCount* released)
{
    const TransactedObject* object = dynamic_cast<const TransactedObject*>(released);
    auto entry = object ? m_bulletins.find(object) : m_bulletins.end();
    if (entry == m_bulletins.end())
        return;
    // The bulletins can outlive the object. Their connections are cut while the set still lists
    // them, since after the erase nothing here would know which ones to disconnect.
    for (Bulletin* b : entry->second)
        b->destructionSignal.disconnect(this);
    m_bulletins.erase(entry);
    // There is no map from an object to its groups, so every group set is visited. A pointer left
    // behind would later be passed to getBulletin.
    for (auto& group : m_objects)
        group.second.erase(const_cast<TransactedObject*>(object));
    released->destructionSignal.disconnect(this);
}

void TransientObjectTxnHelper::onBulletinDeletedSignal(const epSupport::ReferenceCount* released)
{
    if (const Bulletin* b = dynamic_cast<const Bulletin*>(released))
        onBulletinDeleted(const_cast<Bulletin*>(b));
}

void TransientObjectTxnHelper::onGroupBulletinDeletedSignal(const epSupport::ReferenceCount* released)
{
    if (const GroupBulletin* g = dynamic_cast<const GroupBulletin*>(released))
        onGroupBulletinDeleted(const_cast<GroupBulletin*>(g));
}

void TransientObjectTxnHelper::removeTxnBulletins(TransactedObject* object)
{
    if (!object || !object->isTransient())
        return;
    auto entry = m_bulletins.find(object);
    if (entry == m_bulletins.end())
        return;
    // References keep the bulletins alive through the loop, and the copy is needed because a
    // removal may destroy a bulletin and so change the tracked set through its signal.
    std::vector<kr::Reference<Bulletin>> bulletins;
    for (Bulletin* b : entry->second)
        bulletins.push_back(kr::Reference<Bulletin>(b));
    for (kr::Reference<Bulletin>& b : bulletins) {
        GroupBulletin* owner = b->getOwner();
        // Bulletins without an owner, or whose owner has no transaction, are left as they are. The
        // maps are not touched directly here; entries leave them through the deletion handlers.
        if (Transaction* t = owner ? owner->getTransaction() : nullptr)
            t->removeBulletin(owner->getGroup(), b);
    }
}

bool TransientObjectTxnHelper::hasBulletins(const TransactedObject* object) const
{
    auto entry = m_bulletins.find(object);
    // An entry may remain with an empty set after its last bulletin went, so finding the object is
    // not enough.
    return entry != m_bulletins.end() && !entry->second.empty();
}

// ---- per-manager helper --------------------------------------------------------------------------

kr::Reference<TxnManagerHelper::RefHolder> TxnManagerHelper::RefHolder::create()
{
    return kr::Reference<RefHolder>(new RefHolder());
}

TxnManagerHelper::RefHolder::~RefHolder()
{
    clear();
}

void TxnManagerHelper::RefHolder::push(epSupport::ReferenceCount* object)
{
    // Each object is held once however often it is pushed: A, B, A leaves two references. Null is
    // ignored.
    if (object && m_seen.insert(object).second)
        m_held.push_back(kr::Reference<epSupport::ReferenceCount>(object));
}

void TxnManagerHelper::RefHolder::clear()
{
    // Releasing may release others held here: take the set first.
    std::vector<kr::Reference<epSupport::ReferenceCount>> held;
    // The local vector releases its references on return, when both members are already empty. A
    // destructor that pushes or clears again therefore meets a consistent holder.
    held.swap(m_held);
    m_seen.clear();
}

TxnManagerHelper::TxnManagerHelper()
    : m_notificationSuppressed(false), m_dumpSuppressed(false), m_clearedGroup(nullptr),
      m_transient(TransientObjectTxnHelper::create())
{
}

TxnManagerHelper::~TxnManagerHelper() = default;

TxnManagerHelper* TxnManagerHelper::get(TransactionManager* manager)
{
    return manager ? manager->getHelper() : nullptr;
}

// Queues an object once, in order of first arrival. With trackBulletin the object's last bulletin
// at that moment is remembered and watched, so that clearTxnObject can drop the object if the
// bulletin dies before delivery. A later push changes neither the place nor the bulletin.
void TxnManagerHelper::pushNotificationObject(TransactedObject* object, bool trackBulletin)
{
    if (!object || m_objects.count(object))
        return;
    Bulletin* b = nullptr;
    if (trackBulletin && object->getLastBulletin()) {
        b = object->getLastBulletin();
        b->destructionSignal.connect(this, &TxnManagerHelper::clearTxnObject);
    }
    // A null bulletin marks an object that is queued but not watched. Map and order list are
    // filled together and must keep the same objects.
    m_objects.emplace(object, b);
    m_objectOrder.push_back(object);
}

void TxnManagerHelper::pushNotificationGroup(Group* group)
{
    if (!group || !group->getLastBulletin() || m_groups.count(group))
        return;
    // The bulletin of the first push is kept. If the group is pushed with B1 as its last bulletin
    // and again with B2, it is notified with B1.
    m_groups.emplace(group, group->getLastBulletin());
}

void TxnManagerHelper::pushNotificationInstance(Instance* instance)
{
    if (!instance || !instance->getLastBulletin() || m_instances.count(instance))
        return;
    m_instances.emplace(instance, instance->getLastBulletin());
}

Bulletin* TxnManagerHelper::getBulletinInTxn(const TransactedObject* object) const
{
    auto it = m_objects.find(object);
    // Null can mean either that the object is not queued or that it was queued without a bulletin.
    return it == m_objects.end() ? nullptr : it->second;
}

void TxnManagerHelper::clearTxnObject(const epSupport::ReferenceCount* released)
{
    if (!released)
        return;
    // The map is keyed by object, so finding the one that belongs to a bulletin takes a walk over
    // the queue. Unwatched objects hold null and cannot match.
    for (auto it = m_objectOrder.begin(); it != m_objectOrder.end(); ++it) {
        auto entry = m_objects.find(*it);
        if (entry != m_objects.end() && entry->second == released) {
            released->destructionSignal.disconnect(this);
            m_objects.erase(entry);
            m_objectOrder.erase(it);
            // The erase has invalidated the iterator, so the loop must not go on.
            return;
        }
    }
}

// Turning suppression on only sets the flag. Turning it off delivers everything queued: groups
// first, then instances, then objects in the order they were pushed. The flag is already false
// during delivery, so code called from here sees notifications as active.
void TxnManagerHelper::suppressNotification(bool on)
{
    m_notificationSuppressed = on;
    if (on)
        return;
    // Delivery may queue again (nothing while not suppressed) or drop
    // entries: work from copies.
    std::unordered_map<Group*, Bulletin*> groups;
    // The swap leaves the member empty before the first call, so a push made by txnNotify cannot
    // disturb this loop.
    groups.swap(m_groups);
    for (auto& g : groups)
        g.first->txnNotify(g.second);
    std::unordered_map<Instance*, Bulletin*> instances;
    instances.swap(m_instances);
    for (auto& i : instances)
        i.first->txnNotify(nullptr);
    const std::vector<const TransactedObject*> order(m_objectOrder);
    for (const TransactedObject* object : order) {
        // An earlier txnModify may have destroyed a tracked bulletin, and clearTxnObject then took
        // its object out of the queue. The copied order still lists it, so membership is checked
        // again before the pointer is used.
        if (!m_objects.count(object))
            continue;
        // isGroup must come first, because the static_casts check nothing themselves.
        if (object->isGroup() && static_cast<const Group*>(static_cast<const Entity*>(object))->getLoadStatus() == 1)
            continue;
        if (object->refs() < 1)
            continue;
        const_cast<TransactedObject*>(object)->txnModify();
    }
    // Connections to bulletins still watched are cut before the map that names them is cleared.
    // Anything queued during the object loop is discarded here as well.
    for (auto& entry : m_objects)
        if (entry.second)
            entry.second->destructionSignal.disconnect(this);
    m_objects.clear();
    m_objectOrder.clear();
}

Transaction* TxnManagerHelper::popInteractTxn()
{
    // Last in, first out; null when nothing is left.
    if (m_interactTxns.empty())
        return nullptr;
    Transaction* t = m_interactTxns.back();
    m_interactTxns.eraseBack();
    return t;
}

int TxnManagerHelper::getUndoRedoTxns(kr::vector<Transaction*>& out) const
{
    // Replaces the contents of out with a copy, so later changes to the list do not reach the
    // caller.
    out = m_undoRedoTxns;
    return out.size();
}

void TxnManagerHelper::onUndoRedoStarted()
{
    // Objects still held from an earlier run, or pushed outside one, are released before the new
    // run starts.
    if (m_refHolder.isNull())
        m_refHolder = RefHolder::create();
    else
        m_refHolder->clear();
}

void TxnManagerHelper::onUndoRedoEnded()
{
    // The holder itself is kept for the next run; only the references in it are given up.
    if (!m_refHolder.isNull())
        m_refHolder->clear();
}

void TxnManagerHelper::pushRefholder(epSupport::ReferenceCount* object)
{
    if (m_refHolder.isNull())
        m_refHolder = RefHolder::create();
    m_refHolder->push(object);
}

void TxnManagerHelper::onBulletinAdded(Bulletin* bulletin)
{
    if (bulletin)
        m_transient->onBulletinAdded(bulletin);
}

void TxnManagerHelper::onRemoveBulletins(TransactedObject* object)
{
    if (object)
        m_transient->removeTxnBulletins(object);
}

bool TxnManagerHelper::hasBulletins(const TransactedObject* object) const
{
    if (!object)
        return false;
    if (object->isTransient())
        return m_transient->hasBulletins(object);
    // The qualified name bypasses virtual dispatch. A proxy's own hasTxnBulletins calls this
    // method, so a virtual call would recurse without end.
    return object->TransactedObject::hasTxnBulletins();
}

bool TxnManagerHelper::dumpTransactions(kr::vector<Transaction*>& list, DumpFile& file, int indent, const char* tag)
{
    file.printf(indent, "<%s size=\"%d\">\n", tag, static_cast<int>(list.size()));
    // A level is two columns wide, so the children sit four columns deeper than the tag. A null
    // entry is still written, as an element with an empty class name.
    for (Transaction* t : list)
        file.summary(indent + 2, "Transaction", t);
    file.printf(indent, "</%s>\n", tag);
    return true;
}

// ---- named transactions -----------------------------------------------------------------------------

namespace {

std::u16string transactionNameKey(const krString::IString& name)
{
    // Takes pointer and length, so the key does not depend on a terminator and stays valid after
    // the name is gone.
    return std::u16string(name.asWChar(), name.length());
}

}  // namespace

kr::Reference<TransactingHelper> TransactingHelper::create()
{
    return kr::Reference<TransactingHelper>(new TransactingHelper());
}

Transaction* TransactingHelper::startTransaction(OccurrenceRoot* root, const krString::IString& name, bool interactive)
{
    // Null is returned for a missing root, an empty name, or an interactive start when
    // needStartTransaction says none is needed.
    if (!root || name.length() == 0 || (interactive && !needStartTransaction()))
        return nullptr;
    // The namespace must be spelled out: the member of the same name hides the free function.
    Transaction* t = epKernel::startTransaction(root, krString::intern_dynamic(name), interactive);
    const std::u16string key = transactionNameKey(name);
    if (t && !m_names.count(key)) {
        m_transactions.push_back(t);
        // The map stores the place in the list, here the one just appended. A name stays with the
        // transaction first recorded under it.
        m_names.emplace(key, static_cast<int32_t>(m_transactions.size() - 1));
    }
    return t;
}

void TransactingHelper::endTransaction(OccurrenceRoot* root, const krString::IString& name)
{
    if (!root || name.length() == 0)
        return;
    // Names that were not recorded are ignored, so a caller whose start returned null may still
    // call this.
    auto it = m_names.find(transactionNameKey(name));
    if (it == m_names.end() || m_transactions.empty())
        return;
    const int32_t index = it->second;
    if (index < 0 || index >= static_cast<int32_t>(m_transactions.size()))
        return;
    epKernel::endTransaction(root, m_transactions[static_cast<size_t>(index)]);
    // Remove the ended entry itself; the names after it move down one place.
    m_transactions.erase(m_transactions.begin() + index);
    m_names.erase(it);
    // With a:0, b:1, c:2, ending b leaves a at 0 and moves c to 1. Without this step c would point
    // past the end of the list.
    for (auto& n : m_names)
        if (n.second > index)
            --n.second;
}

bool TransactingHelper::hasTransaction(const krString::IString& name) const
{
    return m_names.count(transactionNameKey(name)) != 0;
}

void TransactingHelper::clear()
{
    // Only forgets the names and pointers; the transactions are not ended.
    m_names.clear();
    m_transactions.clear();
}

}  // namespace epKernel
