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

class CloneContext;

// Gives cloned or pasted entities fresh identifiers: every stored use of
// an identifier is recorded, then all receive the replacement at once.
class DOCFRAME_API EntityIdResetter : public TransactedObjectVisitor {
public:
    explicit EntityIdResetter(CloneContext& context) : m_context(&context) {}
    void apply(const void* id) override;
    void apply(Instance* instance) override;
    void apply(Group* group) override;
    void apply(Entity* entity) override;
    void apply(IOwner* owner) override;
    void apply(TransactedObject*) override {}
    bool skipMe(Entity* entity) override;
    virtual void preVisit() {}
    virtual void postVisit();

protected:
    CloneContext* m_context;
};

// Moves every use of the context's source identifier to its destination.
class DOCFRAME_API EntityIdChanger : public EntityIdResetter {
public:
    explicit EntityIdChanger(CloneContext& context) : EntityIdResetter(context) {}
    void apply(const void* id) override;
    void apply(Entity* entity) override;
    using EntityIdResetter::apply;
    bool skipMe(Entity*) override { return false; }
    void postVisit() override;
};

}  // namespace epKernel
