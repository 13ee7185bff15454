#pragma once

#include "Kernel/Transactions/Transactions.h"

namespace epDC {

// The bulletin of an object whose modification records keep only what
// their transaction changed: when the kernel folds the object's next
// bulletin into this one (nested or inner transactions made one step), the
// entries only the newer record holds must join this record, or the undo
// of the step would not give them back.
template <class Object>
class DCFoldingBulletin : public epKernel::EntityBulletin {
public:
    static kr::Reference<epKernel::Bulletin> create(Object* object, int kind)
    {
        return kr::Reference<epKernel::Bulletin>(new DCFoldingBulletin(object, kind));
    }

    bool onCombine(epKernel::Bulletin* newer) override
    {
        // A creation's record is taken afresh when it is undone.
        if (newer && getType() != eCreation)
            if (auto* object = dynamic_cast<Object*>(getObject()))
                object->foldTxnRecords(getTxnState(), newer->getTxnState());
        return EntityBulletin::onCombine(newer);
    }

private:
    DCFoldingBulletin(Object* object, int kind) : EntityBulletin(object, kind) {}
};

}  // namespace epDC
