/*
 * Reads an entity's stored identifier, name and number through a persistence context and puts them
 * on the entity. The context keeps the identifier and name once read, so getEntity, setEntity and
 * _initEntity can ask again; an identifier of zero stands for not read yet. _createEntity has the
 * creator make an entity for a group, and _initEntity completes it and adds it to the group.
 */
#include "Kernel/DataModel/Creator.h"

#include "Kernel/DataModel/Group.h"

namespace epKernel {

IPFContext::IPFContext() : m_type(nullptr), m_entity(nullptr), m_reader(nullptr), m_id(0) {}

IPFContext::IPFContext(const EntityType* type, IPFReadInterface* reader)
    : m_type(type), m_entity(nullptr), m_reader(reader), m_id(0)
{
    // The reader gets the address of this very object; a copy of the context does not register
    // itself.
    if (m_reader)
        m_reader->setIPFContext(this);
}

IPFContext::~IPFContext() = default;

bool IPFContext::getEntityIdAndName(uint64_t& id, krString::DynamicIString& name, int& unique)
{
    if (m_id == 0 && m_reader) {
        int number = -1;
        m_reader->readEntityIdAndName(m_id, m_name, number);
        unique = number;
    }
    id = m_id;
    name = m_name;
    return true;
}

const uint64_t& IPFContext::getEntityId()
{
    if (m_id == 0 && m_reader)
        m_reader->readUInt64(m_id);
    return m_id;
}

Entity* IPFContext::getEntity()
{
    if (m_entity)
        return m_entity;
    uint64_t id = 0;
    krString::DynamicIString name;
    int unique = -1;
    getEntityIdAndName(id, name, unique);
    if (!m_reader)
        return nullptr;
    IPFReaderContext* ctx = m_reader->getReaderContext();
    Entity* e = m_reader->getEntity(ctx ? ctx->getGroup() : nullptr, id);
    if (!e)
        return nullptr;
    m_entity = e;
    e->setUnique(unique, false);
    return e;
}

void IPFContext::setEntity(Entity* entity)
{
    uint64_t id = 0;
    krString::DynamicIString name;
    int unique = -1;
    getEntityIdAndName(id, name, unique);
    // The stored values are read above even for a null entity, which only clears the remembered
    // one.
    if (entity) {
        entity->setId(id);
        entity->setUnique(unique, false);
        if (!name.isNull() && !name.str().isEmpty())
            entity->_io_setName(name);
    }
    m_entity = entity;
}

ICreator::~ICreator() = default;

kr::Reference<Entity> ICreator::_createEntity(IPFContext& context, Group* group, int flags)
{
    kr::Reference<Entity> e;
    createEntity(e, group, flags);
    if (!e.isNull())
        _initEntity(context, e, group);
    return e;
}

void ICreator::_initEntity(IPFContext& context, kr::Reference<Entity> entity, Group* group)
{
    if (entity.isNull())
        return;
    uint64_t id = 0;
    krString::DynamicIString name;
    int unique = -1;
    context.getEntityIdAndName(id, name, unique);
    if (!name.isNull() && !name.str().isEmpty())
        entity->_io_setName(name);
    // An identifier the entity already has wins over the stored one.
    if (entity->getId() == 0)
        entity->setId(id);
    entity->setUnique(unique, false);
    if (!group) {
        IPFReadInterface* reader = context.getIPFReadInterface();
        IPFReaderContext* ctx = reader ? reader->getReaderContext() : nullptr;
        group = ctx ? ctx->getGroup() : nullptr;
    }
    // Without a group given and none being read, the entity is completed but joins no group.
    if (group) {
        ioState::lock(entity.get());
        group->addEntity(entity, false);
        ioState::unlock();
    }
    entity.release();
}

}  // namespace epKernel
