// The base of everything undo tracks: its undo bookkeeping flags, the
// factory of its state snapshot, its last bulletin and its owner.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class AddIn;
class Bulletin;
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
    enum ETxnStateStatus { eUndone = 0, eDone = 1 };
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

    virtual Group* getTxnGroup() const { return getMembership(); }
    virtual bool isTransactableProxy() const { return false; }
    virtual bool isEntity() const { return false; }
    virtual bool isGroup() const { return false; }
    virtual bool isDocument() const { return false; }
    virtual bool isProperty() const { return false; }
    virtual void setTransactable(bool on);
    virtual void setTransient(bool on);
    virtual kr::Reference<ITxnState> createTxnState(Bulletin* bulletin);
    // Records a change of the kind (0 creation, 1 modification, 2
    // deletion) in the current transaction.
    virtual void transact(int kind);
    virtual void setOwner(Entity* owner);
    // The nearest group among the owner, the owner's owner, ...
    virtual Group* getMembership() const;
    virtual void txnDestroy() {}
    virtual void txnModify() {}
    virtual bool hasTxnBulletins() const { return m_lastBulletin != nullptr; }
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
    static TransactionManager* getActiveTxnMgr();

protected:
    TransactedObject();
    explicit TransactedObject(IPFContext& context);
    ~TransactedObject() override;

private:
    enum : uint32_t {
        kTransactable = 1u,
        kNeedsBulletin = 2u,
        kRestored = 4u,
        kTransient = 8u,
        kShouldDelete = 16u,
    };
    void setFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

    uint32_t m_flags;
    TxnStateFactory m_factory;
    Bulletin* m_lastBulletin;
    Entity* m_owner;
};

}  // namespace epKernel
