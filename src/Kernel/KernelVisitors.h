// The identifier visitors of cloning and pasting: they are handed the
// address of each stored identifier and may rewrite it.
#pragma once

#include "Base/Utility/Signal.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class Group;
class Instance;
class IOwner;
class TransactedObject;

class DOCFRAME_API TransactedObjectVisitor {
public:
    virtual ~TransactedObjectVisitor();
    virtual void apply(const void* id) {}
    virtual void apply(Instance* instance) = 0;
    virtual void apply(Group* group) = 0;
    virtual void apply(Entity* entity) = 0;
    virtual void apply(IOwner* owner) = 0;
    virtual void apply(TransactedObject* object) = 0;
    virtual bool skipMe(Entity* entity) = 0;

    // Emitted when an identifier reset ends, after every use was rewritten.
    krRTB::SignalVoid& getSignal() { return m_signal; }

private:
    krRTB::SignalVoid m_signal;
};

}  // namespace epKernel
