// What the data model asks of the transaction machinery: whether an undo or
// redo is running, and where an object's bulletin is filed.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Group;
class Transaction;

class DOCFRAME_API Bulletin : public epSupport::ReferenceCount {
public:
    Transaction* getTransaction() const;
};

class DOCFRAME_API Transaction : public epSupport::ReferenceCount {
public:
    // 0 while open (from construction until committed, aborted or undone).
    int getStatus() const;
    void removeBulletin(Group* group, kr::Reference<Bulletin> bulletin);
    void addBulletin(Group* group, kr::Reference<Bulletin> bulletin);
};

class TransactionManager;

class DOCFRAME_API TxnHelper {
public:
    static TxnHelper& instance();
    bool isUndoingRedoing() const;
    bool isSuppressed() const;
};

}  // namespace epKernel
