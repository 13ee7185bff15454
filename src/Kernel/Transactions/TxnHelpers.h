// Shared state around transacted objects: the process-wide switches and
// counters, the per-manager notification queues, transient-object tracking,
// named transactions and transactable proxies.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/TransactedObject.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Bulletin;
class DumpFile;
class Group;
class GroupBulletin;
class Instance;
class OccurrenceRoot;
class Transaction;
class TransactionManager;

// A transacted object standing in for an object known only by its address.
class DOCFRAME_API ITransactableObjectProxy : public TransactedObject {
public:
    // A proxy belongs to no group, so code asking for the transaction group has to accept null.
    Group* getTxnGroup() const override { return nullptr; }
    bool isTransactableProxy() const override { return true; }
    kr::Reference<Bulletin> createBulletin(int kind) override;
    bool hasTxnBulletins() const override;

    // The address the proxy stands for.
    virtual void* getProxiedObject() const = 0;
    // Does nothing by default. A subclass that overrides uninitialize should call the base
    // version, which removes the proxy's bulletins.
    virtual void initialize(OccurrenceRoot*) {}
    virtual void uninitialize(OccurrenceRoot* root);

protected:
    ITransactableObjectProxy() = default;
    ITransactableObjectProxy(const ITransactableObjectProxy& other) : TransactedObject(other) {}
    // Protected, so a proxy cannot be deleted directly from outside; its life is governed by its
    // references.
    ~ITransactableObjectProxy() override = default;
    void removeTxnBulletins(OccurrenceRoot* root);
};

// Table from address to proxy, holding one reference per entry. The address serves only as a key
// and is never dereferenced here.
class DOCFRAME_API TransactableProxyManager {
public:
    TransactableProxyManager() = default;
    // A copy gets its own table but shares the proxies, each kept alive by both tables.
    TransactableProxyManager(const TransactableProxyManager& other) = default;
    TransactableProxyManager& operator=(const TransactableProxyManager& other) = default;
    virtual ~TransactableProxyManager();

protected:
    // The table is changed and read through TxnHelper, which is why these methods are not public.
    friend class TxnHelper;
    bool addTransactableProxy(void* key, ITransactableObjectProxy* proxy);
    void removeTransactableProxy(void* key);
    ITransactableObjectProxy* getTransactableProxy(void* key) const;

private:
    std::unordered_map<void*, kr::Reference<ITransactableObjectProxy>> m_proxies;
};

// Process-wide switches, most of them counters so that nested callers can each switch on and off
// without knowing of one another. The single instance is created on first use and lives until
// destruct().
class DOCFRAME_API TxnHelper {
public:
    using EType = int32_t;

    static TxnHelper& instance();
    static void destruct();

    // Calls must be paired: after suppress, suppress, unsuppress the count is 1 and isSuppressed
    // is still true.
    void suppress() { ++m_suppress; }
    void unsuppress() { drop(m_suppress); }
    bool isSuppressed() const { return m_suppress != 0; }
    // Despite the bool this counts. Two calls with true need two with false before isLoading turns
    // false. The void cast gives both branches of the conditional the same type as drop.
    void setLoading(bool on) { on ? void(++m_loading) : drop(m_loading); }
    bool isLoading() const { return m_loading != 0; }
    void setResolveName(bool on) { on ? void(++m_resolveName) : drop(m_resolveName); }
    bool isResolveName() const { return m_resolveName != 0; }
    void simulateDelete(bool on) { on ? void(++m_simulateDelete) : drop(m_simulateDelete); }
    bool isSimulateDelete() const { return m_simulateDelete != 0; }
    // A plain flag, unlike the counters: one call with false enables undo again however many came
    // with true.
    void setDisableUndoRedo(bool on) { m_undoRedoDisabled = on; }
    bool canUndoRedo() const { return !m_undoRedoDisabled; }
    // Clears the four counters only. The undo flag, the category counts and the proxies stay as
    // they are.
    void reset() { m_suppress = m_loading = m_resolveName = m_simulateDelete = 0; }

    static TransactionManager* getActiveTxnMgr(OccurrenceRoot* root);
    static Transaction* getActiveTxn(OccurrenceRoot* root);
    bool isUndoingRedoing() const;
    bool isUndoneRedone() const;

    // Counted for each category separately, and independent of suppress().
    void suppressEntityTxn(EType category) { ++m_categories[category]; }
    void unsuppressEntityTxn(EType category);
    bool isEntityTxnSuppressed(EType category) const;

    bool pushTransactableProxy(void* key, ITransactableObjectProxy* proxy, bool transient);
    void removeTransactableProxy(void* key);
    ITransactableObjectProxy* getTransactableProxy(void* key) const;

    TxnHelper(const TxnHelper&) = delete;
    TxnHelper& operator=(const TxnHelper&) = delete;

private:
    TxnHelper();
    // Private, so the instance can be deleted only through destruct().
    ~TxnHelper();
    // A counter never goes below zero: one release too many must not leave
    // the switch on for good.
    static void drop(int32_t& count)
    {
        if (count > 0)
            --count;
    }

    int32_t m_suppress;
    int32_t m_loading;
    int32_t m_resolveName;
    int32_t m_simulateDelete;
    bool m_undoRedoDisabled;
    // Owned: created in the constructor and deleted in the destructor. Copying the helper is
    // disabled, so there is no second owner.
    TransactableProxyManager* m_proxies;
    // Suppression depth by category. A missing entry and a 0 mean the same.
    std::map<EType, int32_t> m_categories;
};

// Tracks the bulletins of transient objects, which have no chain of their own.
class DOCFRAME_API TransientObjectTxnHelper : public epSupport::ReferenceCount, public krRTB::SignalClient {
public:
    static kr::Reference<TransientObjectTxnHelper> create();

    virtual void removeTxnBulletins(TransactedObject* object);
    virtual void onBulletinAdded(Bulletin* bulletin);
    virtual void onBulletinDeleted(Bulletin* bulletin);
    virtual void onGroupBulletinDeleted(GroupBulletin* groupBulletin);
    bool hasBulletins(const TransactedObject* object) const;

    // The three signal handlers receive a const base pointer and recover the real type with
    // dynamic_cast; an object of another type is ignored.
    void onTransientObjectDeletedSignal(const epSupport::ReferenceCount* object);
    void onBulletinDeletedSignal(const epSupport::ReferenceCount* object);
    void onGroupBulletinDeletedSignal(const epSupport::ReferenceCount* object);

protected:
    TransientObjectTxnHelper() = default;
    ~TransientObjectTxnHelper() override;

private:
    // The keys and the bulletins are not counted references. An entry is valid only because the
    // destruction signals of both sides remove it.
    std::unordered_map<const TransactedObject*, std::unordered_set<Bulletin*>> m_bulletins;
    // Objects that have a tracked bulletin in the group bulletin used as key. The sets may become
    // empty; the entry goes when the group bulletin does.
    std::unordered_map<GroupBulletin*, std::unordered_set<TransactedObject*>> m_objects;
};

// State belonging to one transaction manager: the notification queues, the lists of interactive
// and undo or redo transactions, the objects held during undo and redo, and the transient
// tracking.
class DOCFRAME_API TxnManagerHelper : public krRTB::SignalClient {
public:
    // Keeps pushed objects alive until clear() or its own destruction, so that what is released
    // during an undo or redo is not destroyed halfway through.
    class DOCFRAME_API RefHolder : public epSupport::ReferenceCount {
    public:
        static kr::Reference<RefHolder> create();
        void push(epSupport::ReferenceCount* object);
        void clear();
        int size() const { return static_cast<int>(m_held.size()); }

    protected:
        RefHolder() = default;
        ~RefHolder() override;

    private:
        // Addresses already held. Each stays valid, and cannot be reused by a new object, because
        // m_held owns a reference to it; the two must be cleared together.
        std::unordered_set<const epSupport::ReferenceCount*> m_seen;
        std::vector<kr::Reference<epSupport::ReferenceCount>> m_held;
    };

    TxnManagerHelper();
    ~TxnManagerHelper();
    static TxnManagerHelper* get(TransactionManager* manager);

    bool isNotificationSuppressed() const { return m_notificationSuppressed; }
    // A call with false is also the delivery step, and it delivers even if suppression was never
    // on.
    void suppressNotification(bool on);
    // The queue takes no reference to the object. The push methods do not look at the suppression
    // flag; callers who care can test isNotificationSuppressed.
    void pushNotificationObject(TransactedObject* object, bool trackBulletin);
    void pushNotificationGroup(Group* group);
    void pushNotificationInstance(Instance* instance);
    Bulletin* getBulletinInTxn(const TransactedObject* object) const;
    // Handler for the destruction signal of a watched bulletin; the argument is the bulletin, not
    // the queued object.
    void clearTxnObject(const epSupport::ReferenceCount* released);
    void setClearedTxnGroup(Group* group) { m_clearedGroup = group; }
    Group* getClearedTxnGroup() const { return m_clearedGroup; }
    void suppressDumpTransactedObject(bool on) { m_dumpSuppressed = on; }
    bool isDumpTransactedObjectSuppressed() const { return m_dumpSuppressed; }
    void pushInteractTxn(Transaction* t) { m_interactTxns.push_back(t); }
    Transaction* popInteractTxn();
    void pushUndoRedoTxn(Transaction* t) { m_undoRedoTxns.push_back(t); }
    // The list is emptied only by this call; starting or ending an undo or redo leaves it alone.
    void clearUndoRedoTxns() { m_undoRedoTxns.clear(); }
    int getUndoRedoTxns(kr::vector<Transaction*>& out) const;
    void onUndoRedoStarted();
    void onUndoRedoEnded();
    void pushRefholder(epSupport::ReferenceCount* object);
    // Null until the first undo or redo starts or the first object is pushed.
    RefHolder* getRefHolder() const { return m_refHolder.get(); }
    void onBulletinAdded(Bulletin* bulletin);
    void onRemoveBulletins(TransactedObject* object);
    bool hasBulletins(const TransactedObject* object) const;
    TransientObjectTxnHelper* getTransientHelper() const { return m_transient.get(); }
    bool dumpTransactions(kr::vector<Transaction*>& list, DumpFile& file, int indent, const char* tag);

    TxnManagerHelper(const TxnManagerHelper&) = delete;
    TxnManagerHelper& operator=(const TxnManagerHelper&) = delete;

private:
    bool m_notificationSuppressed;
    bool m_dumpSuppressed;
    // Only stored and handed back; no reference is taken, so whoever sets it must reset it before
    // the group goes away.
    Group* m_clearedGroup;
    std::unordered_map<Group*, Bulletin*> m_groups;
    std::unordered_map<Instance*, Bulletin*> m_instances;
    // Queued objects with their watched bulletin, or null if none is watched.
    std::unordered_map<const TransactedObject*, Bulletin*> m_objects;
    // The same objects in order of arrival, since the map has no order. An object is added to or
    // removed from both together.
    std::vector<const TransactedObject*> m_objectOrder;
    kr::vector<Transaction*> m_interactTxns;
    kr::vector<Transaction*> m_undoRedoTxns;
    // Set in the constructor and never replaced, so it is used without a null test, unlike
    // m_refHolder.
    kr::Reference<TransientObjectTxnHelper> m_transient;
    kr::Reference<RefHolder> m_refHolder;
};

// Transactions started and ended by name.
class DOCFRAME_API TransactingHelper : public epSupport::ReferenceCount {
public:
    static kr::Reference<TransactingHelper> create();
    Transaction* startTransaction(OccurrenceRoot* root, const krString::IString& name, bool interactive);
    void endTransaction(OccurrenceRoot* root, const krString::IString& name);
    bool hasTransaction(const krString::IString& name) const;
    void clear();

protected:
    TransactingHelper() = default;
    ~TransactingHelper() override = default;

private:
    // Index into m_transactions by name. The indexes run from 0 without gaps, so removing a
    // transaction must lower every higher one.
    std::map<std::u16string, int32_t> m_names;
    // Transactions not yet ended by name, in order of their start. The pointers are not owned.
    std::vector<Transaction*> m_transactions;
};

}  // namespace epKernel
