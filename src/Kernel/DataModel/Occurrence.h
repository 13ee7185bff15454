// Occurrences: one view's unfolded tree of instances. The occurrence root
// at its top owns what belongs to the view; here it holds the view's
// transaction manager and forwards transactions to it.
#pragma once

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Instance;
class Transaction;
class TransactionManager;
class TransactionManagerBase;

class DOCFRAME_API Occurrence : public epSupport::ReferenceCount {
public:
    Occurrence* getParent() const { return m_parent; }
    Instance* getInstance() const { return m_instance.get(); }
    // The stored root; without one, the top of the parent chain.
    class OccurrenceRoot* getOccurrenceRoot() const;

protected:
    Occurrence(Instance* instance, Occurrence* parent);
    ~Occurrence() override;

    class OccurrenceRoot* m_root;

private:
    kr::Reference<Instance> m_instance;
    Occurrence* m_parent;
};

class DOCFRAME_API OccurrenceRoot : public Occurrence {
public:
    // A view's root over the instance (null: no document shown yet). Its
    // manager starts in Opening with "Opening Doc" open, or NotReady when
    // transactions are off.
    static kr::Reference<OccurrenceRoot> create(Instance* instance);

    TransactionManager* getTransactionManager() const;
    Transaction* getActiveTransaction() const;
    Transaction* startTransaction(const krString::DynamicIString& name);
    Transaction* startTransaction(const krString::DynamicIString& name, bool interactive);
    void endTransaction(Transaction* t);
    void abortTransaction(Transaction* t);
    bool undoTransaction(Transaction* t);
    bool redoTransaction(Transaction* t);
    void resetTransactionMgr();
    void transactionStarted(int code);
    void transactionEnded(int code);

protected:
    explicit OccurrenceRoot(Instance* instance);
    ~OccurrenceRoot() override;
    void setTransactionManager(TransactionManagerBase* manager);

private:
    kr::Reference<TransactionManagerBase> m_manager;
};

// Makes the root (or none) the application's active occurrence root.
DOCFRAME_API void resetActiveOccurrenceRoot(OccurrenceRoot* root);

}  // namespace epKernel
