// Creators make the entities of a class: from a persistence context while a
// document is read or an entity cloned, or fresh for an owning group.
#pragma once

#include <cstdint>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

class EntityType;
class Group;

// The object being read: its type, the reader, and the stored identifier
// and name, read once.
class DOCFRAME_API IPFContext {
public:
    IPFContext();
    IPFContext(const EntityType* type, IPFReadInterface* reader);
    IPFContext(const IPFContext& other) = default;
    IPFContext& operator=(const IPFContext& other) = default;
    virtual ~IPFContext();

    IPFReadInterface* getIPFReadInterface() const { return m_reader; }
    const EntityType* getType() const { return m_type; }
    // Reads identifier, name and number on the first call only; the number
    // is written only then.
    bool getEntityIdAndName(uint64_t& id, krString::DynamicIString& name, int& unique);
    virtual const uint64_t& getEntityId();
    void setId(uint64_t id) { m_id = id; }
    void setName(const krString::DynamicIString& name) { m_name = name; }
    virtual Entity* getEntity();
    virtual void setEntity(Entity* entity);
    virtual bool isCloneContext() const { return false; }

    bool isDocumentSummary() const { return m_reader && m_reader->isReadingDocumentSummary(); }
    bool isGroupSummary() const { return m_reader && m_reader->isReadingGroupSummary(); }
    bool isGroupDetail() const { return m_reader && m_reader->isReadingGroupDetail(); }
    bool isSummary() const { return isDocumentSummary() || isGroupSummary(); }

private:
    const EntityType* m_type;
    Entity* m_entity;
    IPFReadInterface* m_reader;
    uint64_t m_id;
    krString::DynamicIString m_name;
};

class DOCFRAME_API ICreator {
public:
    virtual void create(kr::Reference<Entity>& out, IPFContext& context) = 0;
    virtual void createEntity(kr::Reference<Entity>& out, Group* group, int flags) = 0;

protected:
    virtual ~ICreator();
    kr::Reference<Entity> _createEntity(IPFContext& context, Group* group, int flags);
    // Gives the entity its stored name, identifier and number and adds it
    // to the group (the one being read when none is given).
    void _initEntity(IPFContext& context, kr::Reference<Entity> entity, Group* group);
};

// For plain entities.
template <class T>
class Creator : public ICreator {
public:
    void create(kr::Reference<Entity>& out, IPFContext& context) override
    {
        kr::Reference<Entity> e(new T(context));
        e->setTransactable(true);
        e->notifyEntityCreated();
        if (!context.isCloneContext())
            _initEntity(context, e, nullptr);
        out = e;
    }
    void createEntity(kr::Reference<Entity>& out, Group* group, int flags) override
    {
        out = T::createEntity(group, flags);
    }
};

// For the objects a document's summaries list: in the detail pass the
// object the summary pass made is found again by identifier.
template <class T>
class SummaryCreator : public ICreator {
public:
    void create(kr::Reference<Entity>& out, IPFContext& context) override
    {
        if (!context.isCloneContext() && !context.isSummary()) {
            out = context.getEntity();
            return;
        }
        kr::Reference<Entity> e(new T(context));
        e->setTransactable(true);
        e->notifyEntityCreated();
        if (!context.isCloneContext() && context.isSummary())
            context.setEntity(e.get());
        out = e;
    }
    void createEntity(kr::Reference<Entity>& out, Group* group, int flags) override
    {
        out = T::createEntity(group, flags);
    }
};

}  // namespace epKernel
