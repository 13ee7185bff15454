// The base of everything undo tracks: its undo bookkeeping flags, the
// factory of its state snapshot, its last bulletin and its owner.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class AddIn;
class Bulletin;
class DumpFile;
class Transaction;
class CloneContext;
class Entity;
class Group;
class IPFContext;
class ITxnState;
class TransactedObjectType;
class TransactionManager;

class DOCFRAME_API ITxnState : public epSupport::ReferenceCount {
public:
    enum ETxnStateType { eCreation = 0, eModification = 1, eDeletion = 2 };
    enum ETxnStateStatus : int { eUndone = 0, eDone = 1 };
    virtual bool cache(void* object, ETxnStateType type) = 0;
    virtual bool restore(void* object, ETxnStateStatus status, ETxnStateType type) = 0;
};

DOCFRAME_API bool needSaveTxnState(ITxnState::ETxnStateType type);
DOCFRAME_API bool needRestoreTxnState(ITxnState::ETxnStateStatus status, ITxnState::ETxnStateType type);

class DOCFRAME_API TransactedObject : public epSupport::ReferenceCount {
public:
    using TxnStateFactory = kr::Reference<ITxnState> (*)();

    class DOCFRAME_API TransactedObjectTxnState : public ITxnState {
    public:
        static kr::Reference<ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        Entity* m_owner = nullptr;
    };

    static bool registerType(AddIn* addIn);
    static TransactedObjectType* type();

    void unref() const override;
    virtual Group* getTxnGroup() const { return getMembership(); }
    virtual bool isTransactableProxy() const { return false; }
    virtual bool isEntity() const { return false; }
    virtual bool isGroup() const { return false; }
    virtual bool isDocument() const { return false; }
    virtual bool isProperty() const { return false; }
    virtual void setTransactable(bool on);
    virtual void setTransient(bool on);
    virtual kr::Reference<Bulletin> createBulletin(int kind);
    virtual kr::Reference<ITxnState> createTxnState(Bulletin* bulletin);
    // The last bulletin is a modification of a transaction no longer open.
    virtual bool shouldDoXOR() const;
    virtual bool dump(DumpFile&, int, const char*) { return true; }
    // Records a change of the kind (0 creation, 1 modification, 2
    // deletion) in the current transaction.
    virtual void transact(int kind);
    virtual void setOwner(Entity* owner);
    // The nearest group among the owner, the owner's owner, ...
    virtual Group* getMembership() const;
    // Raised whenever any object's owner changes, so that tables built
    // from memberships can tell they are stale.
    static uint64_t getOwnershipEpoch() { return s_ownershipEpoch; }
    virtual void txnDestroy() {}
    virtual void txnModify() {}
    virtual void txnNotify(Bulletin*) {}
    virtual bool hasTxnBulletins() const { return m_lastBulletin != nullptr; }
    virtual void updateBulletinType(int from, int to);
    virtual void deepCopy(CloneContext& context);

    bool getIsTransactable() const { return m_flags & kTransactable; }
    bool getNeedsBulletin() const { return m_flags & kNeedsBulletin; }
    void setNeedsBulletin(bool on) { setFlag(kNeedsBulletin, on); }
    bool getRestored() const { return m_flags & kRestored; }
    void setRestored(bool on) { setFlag(kRestored, on); }
    bool isTransient() const { return m_flags & kTransient; }
    bool isShouldDelete() const { return m_flags & kShouldDelete; }
    void setShouldDelete(bool on) { setFlag(kShouldDelete, on); }
    Entity* getOwner() const { return m_owner; }
    Bulletin* getLastBulletin() const { return m_lastBulletin; }
    void setLastBulletin(Bulletin* b) { m_lastBulletin = b; }
    // Installs the snapshot factory and asks for a bulletin at the next change.
    void defineTxnStateCreator(TxnStateFactory factory);
    // The snapshot of the last bulletin when it belongs to the open transaction.
    ITxnState* getTxnState() const;
    static TransactionManager* getActiveTxnMgr();
    static Transaction* getActiveTxn();
    // Refreshes the snapshot of a kept object during a replay.
    void handleCreationOrDeletionState();
    // Whether a modification may be announced now; queues the object while
    // a replay holds notifications back.
    bool canDoModification(bool replayOnly);
    Bulletin* getBulletinInCurrentTxn() const;
    ITxnState* getTxnStateInCurrentTxn() const;
    bool _isCreatedOutofTxn() const;
    bool _canCreateBulletin() const;
    void _setDocumentDirty();
    void _createBulletinToTxn(int kind);
    void _removeBulletinFromTxn(Bulletin* bulletin);
    bool _shouldDelete();

protected:
    TransactedObject();
    explicit TransactedObject(IPFContext& context);
    TransactedObject(const TransactedObject& other);
    // Assigned, an object would take another's place in its owner's list
    // of the objects naming it.
    TransactedObject& operator=(const TransactedObject&) = delete;
    ~TransactedObject() override;
    // Sets the owner without recording (snapshot restores).
    void setOwnerSilently(Entity* owner)
    {
        nameOwner(owner);
        ownershipChanged();
    }
    static void ownershipChanged() { ++s_ownershipEpoch; }

private:
    friend class Bulletin;
    enum : uint32_t {
        kTransactable = 1u,
        kNeedsBulletin = 2u,
        kRestored = 4u,
        kTransient = 8u,
        kShouldDelete = 16u,
        // It has been transactable once: its history has started.
        kEverTracked = 32u,
        // Some object has named it its owner once.
        kEverNamed = 64u,
    };
    void setFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    // Every change of the owner goes through here, so that the owner knows
    // who names it.
    void nameOwner(Entity* owner);

    static uint64_t s_ownershipEpoch;
    uint32_t m_flags;
    TxnStateFactory m_factory;
    Bulletin* m_lastBulletin;
    Entity* m_owner;
    // The objects that name this one as their owner. An owner may go while
    // an object naming it lives on (a member an undo took out of a folder
    // both live in the history only, freed oldest step first): they name
    // it no more then. Kept as a list through the objects themselves: a
    // layer owns every stroke of a drawing, and a set of them would cost a
    // hashed insert and a node per stroke.
    TransactedObject* m_namedFirst = nullptr;
    TransactedObject* m_namedPrev = nullptr;
    TransactedObject* m_namedNext = nullptr;
    // Some bulletin of the object's chain, also when an undo left no last
    // bulletin: the object's destruction must reach every one of them.
    Bulletin* m_chain = nullptr;
    // Its last holder let it go and it was kept for undo: once no bulletin
    // is left to decide its fate and nothing took it back, it goes.
    bool m_kept = false;
};

}  // namespace epKernel
