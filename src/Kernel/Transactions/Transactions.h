// Bulletins, group bulletins and transactions: what a transaction recorded,
// filed by group, and how it is undone, redone, committed and merged.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/TransactedObject.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class DumpFile;
class Entity;
class Group;
class GroupBulletin;
class ITransactableObjectProxy;
class OccurrenceRoot;
class OperationContext;
class Transaction;
class TransactionManager;

// What one object went through in one transaction, with the snapshot that
// undo and redo exchange with the object's live state.
class DOCFRAME_API Bulletin : public epSupport::ReferenceCount {
public:
    enum EBulletinType : int32_t { eCreation = 0, eModification = 1, eDeletion = 2 };
    enum EBulletinStatus : int32_t { eUndone = 0, eDone = 1, eCommitting = 2, eMade = 4 };

    virtual bool undo();
    virtual bool redo();
    virtual bool commit();
    virtual bool abort() { return true; }
    virtual bool isEntityBulletin() const { return false; }
    virtual bool isProxyBulletin() const { return false; }
    virtual bool dump(DumpFile& file, int indent, const char* tag);
    virtual void destroyObject() {}
    // Absorbs the object's next bulletin; false when the object was made
    // and removed within the merged span.
    virtual bool combineWith(Bulletin* newer);
    virtual bool onUndo() { return true; }
    virtual bool onRedo() { return true; }
    virtual bool onCommit() { return true; }
    virtual bool onCombine(Bulletin*) { return true; }
    virtual bool onDump(DumpFile& file, int indent, const char* tag);

    int getType() const { return m_kind; }
    void setType(int kind) { m_kind = kind; }
    ITxnState::ETxnStateType getTxnStateType() const { return static_cast<ITxnState::ETxnStateType>(m_kind); }
    int getStatus() const { return m_status; }
    void setStatus(int status) { m_status = status; }
    ITxnState::ETxnStateStatus getTxnStateStatus() const
    {
        return m_status == eUndone ? ITxnState::eUndone : ITxnState::eDone;
    }
    Transaction* getTransaction() const;
    Bulletin* getPrevBulletin() const { return m_prev; }
    void setPrevBulletin(Bulletin* b) { m_prev = b; }
    Bulletin* getNextBulletin() const { return m_next; }
    void setNextBulletin(Bulletin* b) { m_next = b; }
    TransactedObject* getObject() const { return m_object; }
    // Forgets the object here and in every earlier bulletin of its chain.
    void clearObject();
    // Forgets the object here only (the object is going).
    void forgetObject();
    // Its object is transient, or it has none.
    bool isTransientBulletin() const;
    void setOwner(GroupBulletin* owner) { m_owner = owner; }
    GroupBulletin* getOwner() const { return m_owner; }
    bool IsDefunct() const { return m_defunct; }
    void setDefunct(bool on) { m_defunct = on; }
    // The bulletin belongs to the transaction that receives bulletins now.
    bool inCurrentTxn() const;
    ITxnState* getTxnState() const { return m_state.get(); }
    void setTxnState(kr::Reference<ITxnState> state) { m_state = state; }

protected:
    Bulletin(int kind, TransactedObject* object);
    ~Bulletin() override;
    // Deletes a kept object (count zero) when nothing holds it any more.
    static void deleteKeptObject(TransactedObject* object);
    // Moves the object's hold on its chain off this bulletin.
    void releaseChainHold();

private:
    GroupBulletin* m_owner;
    int32_t m_kind;
    int32_t m_status;
    TransactedObject* m_object;
    Bulletin* m_prev;
    Bulletin* m_next;
    kr::Reference<ITxnState> m_state;
    bool m_defunct;
};

class DOCFRAME_API EntityBulletin : public Bulletin {
public:
    static kr::Reference<Bulletin> create(Entity* entity, int kind);
    bool isEntityBulletin() const override { return true; }
    void destroyObject() override;

protected:
    EntityBulletin(Entity* entity, int kind);
    ~EntityBulletin() override;
};

class DOCFRAME_API TransactedObjectBulletin : public Bulletin {
public:
    static kr::Reference<Bulletin> create(TransactedObject* object, int kind);
    void destroyObject() override;

protected:
    TransactedObjectBulletin(TransactedObject* object, int kind);
    ~TransactedObjectBulletin() override;
};

// A proxy's bulletin never deletes the proxy.
class DOCFRAME_API TransactableProxyBulletin : public Bulletin {
public:
    static kr::Reference<Bulletin> create(ITransactableObjectProxy* proxy, int kind);
    bool isProxyBulletin() const override { return true; }

protected:
    TransactableProxyBulletin(ITransactableObjectProxy* proxy, int kind);
};

// The bulletins of one transaction filed under one group and collection.
class DOCFRAME_API GroupBulletin : public epSupport::ReferenceCount {
public:
    enum ECollectionType : int32_t { eEntities = 0, eOthers = 1 };

    static kr::Reference<GroupBulletin> create(Group* group, Transaction* transaction, int collectionType);
    static int getCollectionType(const Bulletin* bulletin) { return bulletin->isEntityBulletin() ? 0 : 1; }

    virtual bool dump(DumpFile& file, int indent, const char* tag);

    int getCollectionType() const { return m_collectionType; }
    Group* getGroup() const { return m_group; }
    Transaction* getTransaction() const { return m_transaction; }
    void setTransaction(Transaction* t) { m_transaction = t; }
    bool undo();
    bool redo();
    bool commit();
    bool abort();
    void addBulletin(kr::Reference<Bulletin> bulletin) { m_bulletins.push_back(bulletin); }
    void removeBulletin(kr::Reference<Bulletin> bulletin);
    Bulletin* getBulletin(const TransactedObject* object) const;
    int getBullletins(kr::vector<kr::Reference<Bulletin>>& out) const;
    bool hasBulletins() const { return !m_bulletins.empty(); }
    // Absorbs the newer group bulletin of the same group; with dropTransient
    // the bulletins of transient objects and of no object are left out.
    bool combineWith(GroupBulletin* newer, bool dropTransient);
    bool _dumpBulletinStack(DumpFile& file, int indent, const char* tag);

protected:
    GroupBulletin(Group* group, Transaction* transaction, int collectionType);
    ~GroupBulletin() override;

private:
    Group* m_group;
    Transaction* m_transaction;
    int32_t m_collectionType;
    kr::vector<kr::Reference<Bulletin>> m_bulletins;
};

// One unit of undo: the bulletins recorded while it was open.
class DOCFRAME_API Transaction : public epSupport::ReferenceCount {
public:
    enum ETxnStatus : int32_t { eUndone = 0, eDone = 1, eNestedCommit = 2, eRootCommit = 3, eAbort = 4, eActive = 5 };
    enum ETxnType : int32_t { eOrdinary = 0, eInner = 1 };

    explicit Transaction(TransactionManager* owner);
    Transaction(const krString::DynamicIString& name, TransactionManager* owner);
    Transaction(const Transaction& other);
    Transaction& operator=(const Transaction& other);

    virtual bool dump(DumpFile& file, int indent, const char* tag);
    virtual bool undo();
    virtual bool redo();
    virtual bool commit();
    virtual bool abort();

    bool hasName() const { return !m_name.isNull(); }
    const krString::DynamicIString& getName() const { return m_name; }
    void setName(const krString::DynamicIString& name) { m_name = name; }
    uint64_t getId() const { return m_id; }
    TransactionManager* getOwner() const { return m_owner; }
    void setLevel(int level) { m_level = level; }
    int getLevel() const { return m_level; }
    bool isRoot() const { return m_level == 0; }
    const kr::vector<kr::Reference<GroupBulletin>>& getGroupBulletins() const { return m_groupBulletins; }
    void setStatus(int status) { m_status = status; }
    int getStatus() const { return m_status; }
    void setDummy(bool on) { m_dummy = on; }
    bool isDummy() const { return m_dummy; }
    void setTransactSeparately(bool on) { m_transactSeparately = on; }
    bool isTransactedSeparately() const { return m_transactSeparately; }
    void setType(int type) { m_type = type; }
    int getType() const { return m_type; }
    bool hasRelatedManagers() const { return !m_relatedManagers.empty(); }
    void addTransactionManager(TransactionManager* manager, int value);

    bool combineWith(Transaction* other, bool dropTransient);
    void addBulletin(Group* group, kr::Reference<Bulletin> bulletin);
    void removeBulletin(Group* group, kr::Reference<Bulletin> bulletin);
    kr::Reference<GroupBulletin> getGroupBulletin(Group* group, int collectionType) const;
    void setGroupBulletins(const kr::vector<kr::Reference<GroupBulletin>>& list);
    // Hands the group bulletins over to another transaction; this one keeps
    // its two default group bulletins, empty, so that it can still record.
    void clearGroupBulletins();
    bool hasBulletins() const;
    bool _dumpGroupBulletins(DumpFile& file, int indent, const char* tag);

protected:
    ~Transaction() override;

private:
    struct RelatedManager {
        kr::Reference<TransactionManager> manager;
        int32_t value;
    };
    void makeDefaultGroupBulletins();

    uint64_t m_id;
    krString::DynamicIString m_name;
    int32_t m_level;
    TransactionManager* m_owner;
    int32_t m_status;
    int32_t m_type;
    bool m_dummy;
    bool m_transactSeparately;
    kr::vector<kr::Reference<GroupBulletin>> m_groupBulletins;
    std::vector<RelatedManager> m_relatedManagers;
};

DOCFRAME_API uint64_t getTransactionId(Transaction* t);
DOCFRAME_API krString::DynamicIString getTransactionName(Transaction* t);

// One transaction around a piece of work: started when made, aborted when
// destroyed unless ended first.
class DOCFRAME_API TransactionObject {
public:
    TransactionObject(OperationContext& context, krString::DynamicIString name, bool interactive);
    TransactionObject(OccurrenceRoot* root, krString::DynamicIString name, bool interactive);
    TransactionObject(const TransactionObject& other) = default;
    TransactionObject& operator=(const TransactionObject& other) = default;
    virtual ~TransactionObject();

    void end(bool abort);
    Transaction* getTransaction() const { return m_transaction; }

private:
    bool m_interactive;
    OccurrenceRoot* m_occurrenceRoot;
    Transaction* m_transaction;
    OperationContext* m_context;
};

}  // namespace epKernel
