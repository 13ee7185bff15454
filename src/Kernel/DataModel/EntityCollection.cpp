#include "Kernel/DataModel/EntityCollection.h"

#include <vector>

#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

kr::Reference<EntityType>& collectionType()
{
    static kr::Reference<EntityType> t;
    return t;
}

}  // namespace

IOwner::~IOwner() = default;

EntityCollection::EntityCollection()
{
    defineTxnStateCreator(&EntityCollectionTxnState::create);
}

EntityCollection::EntityCollection(IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&EntityCollectionTxnState::create);
}

namespace {

// Releases the references of a table that left a collection during a
// replay, once the replay ends.
class ReleasedEntities : public epSupport::ReferenceCount {
public:
    explicit ReleasedEntities(std::vector<Entity*>&& entities) : m_entities(std::move(entities)) {}

protected:
    ~ReleasedEntities() override
    {
        for (Entity* e : m_entities)
            e->unref();
    }

private:
    std::vector<Entity*> m_entities;
};

void releaseTable(EntityCollection::Table& table)
{
    EntityCollection::Table held;
    held.swap(table);
    for (auto& e : held)
        e.second->unref();
}

}  // namespace

EntityCollection::~EntityCollection()
{
    releaseTable(m_entities);
}

kr::Reference<EntityCollection> EntityCollection::create(Group* group, int flags)
{
    if (group && !group->isAllowed(*type()))
        return kr::Reference<EntityCollection>();
    kr::Reference<EntityCollection> c(new EntityCollection());
    if (group)
        group->addEntity(kr::Reference<Entity>(c.get()), true);
    c->setTransactable(((flags >> 1) & 1) != 0);
    c->notifyEntityCreated();
    return c;
}

kr::Reference<Entity> EntityCollection::createEntity(Group* group, int flags)
{
    return kr::Reference<Entity>(create(group, flags).get());
}

EntityType* EntityCollection::type()
{
    return collectionType().get();
}

const EntityType& EntityCollection::getType() const
{
    return collectionType().isNull() ? Entity::getType() : *collectionType();
}

bool EntityCollection::registerType(AddIn* addIn)
{
    // Lives until the program ends, like every type's creator.
    static Creator<EntityCollection>* creator = new Creator<EntityCollection>();
    bool registered = false;
    kr::Reference<EntityType> t = EntityType::create(krString::intern("EntityCollection"), addIn,
                                                     krString::intern("Entity"), registered, creator);
    if (!registered && !collectionType().isNull())
        return false;
    collectionType() = t;
    MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
    return registered;
}

bool EntityCollection::addEntity(kr::Reference<Entity> entity)
{
    if (entity.isNull() || m_entities.count(entity->getId()))
        return false;
    transact(1);
    entity->ref();
    m_entities.emplace(entity->getId(), entity.get());
    return true;
}

bool EntityCollection::removeEntity(Entity* entity)
{
    if (!entity)
        return false;
    auto it = m_entities.find(entity->getId());
    if (it == m_entities.end())
        return false;
    transact(1);
    // Release after the entry is gone.
    Entity* held = it->second;
    m_entities.erase(it);
    held->unref();
    return true;
}

Entity* EntityCollection::getEntity(const uint64_t& id) const
{
    auto it = m_entities.find(id);
    return it == m_entities.end() ? nullptr : it->second;
}

int EntityCollection::getAllEntities(kr::vector<Entity*>& entities) const
{
    entities.clear();
    entities.reserve(static_cast<int>(m_entities.size()));
    for (const auto& e : m_entities)
        entities.push_back(e.second);
    return entities.size();
}

void EntityCollection::reconstructEntities()
{
    Table rebuilt;
    for (int i = 0; i < m_visitedFrom.size(); ++i) {
        auto it = m_entities.find(m_visitedFrom[i]);
        if (it != m_entities.end())
            rebuilt.emplace(m_visitedIds[i], it->second);
    }
    // Entries no visitor saw keep their keys.
    for (auto& e : m_entities) {
        bool seen = false;
        for (int i = 0; i < m_visitedFrom.size() && !seen; ++i)
            seen = m_visitedFrom[i] == e.first;
        if (!seen)
            rebuilt.emplace(e.first, e.second);
    }
    m_entities.swap(rebuilt);
    m_visitedIds.clear();
    m_visitedFrom.clear();
}

void EntityCollection::handleEntityId(TransactedObjectVisitor& visitor)
{
    visitor.getSignal().connect(this, &EntityCollection::onIdentifiersRewritten);
    m_visitedIds.clear();
    m_visitedFrom.clear();
    for (auto& e : m_entities) {
        m_visitedFrom.push_back(e.first);
        m_visitedIds.push_back(e.first);
    }
    for (int i = 0; i < m_visitedIds.size(); ++i)
        visitor.apply(static_cast<const void*>(&m_visitedIds[i]));
}

void EntityCollection::txnDestroy()
{
    releaseTable(m_entities);
    Entity::txnDestroy();
}

// ---- snapshot -----------------------------------------------------------------------

kr::Reference<ITxnState> EntityCollection::EntityCollectionTxnState::create()
{
    return kr::Reference<ITxnState>(new EntityCollectionTxnState());
}

bool EntityCollection::EntityCollectionTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = EntityTxnState::cache(object, type);
    EntityCollection* c = static_cast<EntityCollection*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    m_entities = c->m_entities;
    return result;
}

bool EntityCollection::EntityCollectionTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!needRestoreTxnState(status, type))
        return true;
    const bool result = EntityTxnState::restore(object, status, type);
    EntityCollection* c = static_cast<EntityCollection*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    // The tables change places; the live one takes its references and the
    // entities that left keep theirs until the replay ends.
    m_entities.swap(c->m_entities);
    for (auto& e : c->m_entities)
        e.second->ref();
    std::vector<Entity*> left;
    left.reserve(m_entities.size());
    for (auto& e : m_entities)
        left.push_back(e.second);
    kr::Reference<ReleasedEntities> holder(new ReleasedEntities(std::move(left)));
    TransactionManager* m = TransactedObject::getActiveTxnMgr();
    if (TxnManagerHelper* h = m ? m->getHelper() : nullptr)
        h->pushRefholder(holder.get());
    return result;
}

}  // namespace epKernel
