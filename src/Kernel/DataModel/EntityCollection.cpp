/*
 * Keeps a hash table of entities by identifier, holding one counted reference per live entry, and
 * makes changes to it undoable. A change first calls transact, then tells the open step's record
 * what it needs: a plain addition is listed in the record, anything else makes the record keep the
 * whole earlier table. Record tables hold bare pointers without references, so restore must settle
 * the counts whenever entries enter or leave the live table. When bulletins are combined, the
 * newer record is folded into the older one, so that one undo covers both steps.
 */
#include "Kernel/DataModel/EntityCollection.h"

#include <vector>

#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

// Null until registerType fills it; getType falls back to the base type while it is null.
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
    // Takes over references already counted and adds none, so a caller must not release the same
    // entities itself.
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

// The table is emptied before the first unref, so code reached from a dying entity finds no
// half-released entries.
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
    // When the type was not newly registered and one is already held, the held one stays and the
    // schema is not registered a second time.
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
    // Runs after the refusals, so a null or duplicate entity opens no step, and before the table
    // changes, so that the record starts from the old state.
    transact(1);
    EntityCollectionTxnState* added = nullptr;
    if (EntityCollectionTxnState* record = openAddRecord()) {
        // An addition that rehashes reorders the whole table.
        const double fits = static_cast<double>(m_entities.bucket_count()) * m_entities.max_load_factor();
        // With 8 buckets and a load factor of 1, a table of 6 may list its next entry (7 is below
        // 8), while a table of 7 goes whole (8 reaches 8). The test has to precede the insertion,
        // because afterwards the old order is lost.
        if (static_cast<double>(m_entities.size() + 1) >= fits) {
            record->makeWhole(m_entities);
        } else {
            record->m_added.emplace_back(entity->getId(), entity.get());
            added = record;
        }
    }
    // The table holds its reference only once the entry is in: an entry
    // that cannot be made leaves the entity to its other holders.
    try {
        m_entities.emplace(entity->getId(), entity.get());
    } catch (...) {
        // The record listed the entry before the table took it; left there, it would make redo
        // insert an entity that never was a member.
        if (added)
            added->m_added.pop_back();
        throw;
    }
    entity->ref();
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
    // Must come before the erase, since the record derives the old table from the current one.
    keepTableForUndo();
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

// Moves each entity from its old key to the rewritten one: with 3 and 5 visited and 3 rewritten to
// 11, the entity found under 3 is filed under 11 and 5 stays. The pointers carry their references
// along, so no count changes. The undo record is made whole first, while the old keys are still in
// the table.
void EntityCollection::reconstructEntities()
{
    keepTableForUndo();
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
    // A separate loop, because the visitor receives addresses of elements and a vector that is
    // still growing may move them.
    for (int i = 0; i < m_visitedIds.size(); ++i)
        visitor.apply(static_cast<const void*>(&m_visitedIds[i]));
}

void EntityCollection::txnDestroy()
{
    // Leaves the table empty, so the destructor has nothing to release twice.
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
    // The untyped pointer is read as a TransactedObject first and cast down from there, as a class
    // with several bases may need its address adjusted.
    EntityCollection* c = static_cast<EntityCollection*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    m_added.clear();
    m_applied = true;
    m_whole = type != eModification;
    if (m_whole)
        m_entities = c->m_entities;
    else
        m_entities.clear();
    return result;
}

// Suppose the step began with 1 and 3 and added 5, then 7: the copy loses 7, then 5, and 1 and 3
// remain. After an undo the additions are already out of the table, so nothing is erased.
void EntityCollection::EntityCollectionTxnState::makeWhole(const Table& now)
{
    if (m_whole)
        return;
    // A copy keeps the order; taking the additions out newest first gives
    // back the order before them.
    Table before = now;
    if (m_applied)
        for (auto it = m_added.rbegin(); it != m_added.rend(); ++it)
            before.erase(it->first);
    m_entities.swap(before);
    m_added.clear();
    m_whole = true;
}

// Additions of 3, then of 5 and 7, become the list 3, 5, 7, which undo walks backwards. If the
// newer record is whole with 1 and 3, taking out this record's 3 leaves 1, the state before both
// steps.
void EntityCollection::EntityCollectionTxnState::absorbNewer(const EntityCollectionTxnState& newer)
{
    if (m_whole)
        return;
    // A whole table of the newer step is the state between the two.
    if (newer.m_whole) {
        makeWhole(newer.m_entities);
        return;
    }
    m_added.insert(m_added.end(), newer.m_added.begin(), newer.m_added.end());
}

namespace {

// The collection's bulletin: folding the next bulletin into this one must
// take the newer record's additions into this record.
class CollectionFoldingBulletin : public EntityBulletin {
public:
    static kr::Reference<Bulletin> create(EntityCollection* collection, int kind)
    {
        return kr::Reference<Bulletin>(new CollectionFoldingBulletin(collection, kind));
    }

    bool onCombine(Bulletin* newer) override
    {
        if (newer && getType() != eCreation)
            if (auto* collection = dynamic_cast<EntityCollection*>(getObject()))
                collection->foldTxnRecords(getTxnState(), newer->getTxnState());
        return EntityBulletin::onCombine(newer);
    }

private:
    CollectionFoldingBulletin(EntityCollection* collection, int kind) : EntityBulletin(collection, kind) {}
};

}  // namespace

kr::Reference<Bulletin> EntityCollection::createBulletin(int kind)
{
    return CollectionFoldingBulletin::create(this, kind);
}

void EntityCollection::foldTxnRecords(ITxnState* older, ITxnState* newer)
{
    auto* mine = dynamic_cast<EntityCollectionTxnState*>(older);
    auto* theirs = dynamic_cast<EntityCollectionTxnState*>(newer);
    // A record folded into itself would append its own list while reading it, hence the identity
    // test.
    if (mine && theirs && mine != theirs)
        mine->absorbNewer(*theirs);
}

// Null means there is nothing to note: a replay is running, no record of this kind is open, or the
// record already holds the whole table.
EntityCollection::EntityCollectionTxnState* EntityCollection::openAddRecord() const
{
    if (TxnHelper::instance().isUndoingRedoing())
        return nullptr;
    auto* record = dynamic_cast<EntityCollectionTxnState*>(getTxnState());
    return record && !record->m_whole ? record : nullptr;
}

void EntityCollection::keepTableForUndo()
{
    if (EntityCollectionTxnState* record = openAddRecord())
        record->makeWhole(m_entities);
}

// Each call flips the record between undo and redo: a whole table is exchanged with the live one,
// and a list of additions is taken out or put back according to m_applied.
bool EntityCollection::EntityCollectionTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!needRestoreTxnState(status, type))
        return true;
    const bool result = EntityTxnState::restore(object, status, type);
    EntityCollection* c = static_cast<EntityCollection*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    std::vector<Entity*> left;
    if (m_whole) {
        // The tables change places; the live one takes its references and
        // the entities that left keep theirs until the replay ends.
        m_entities.swap(c->m_entities);
        // Counting the incoming entries before the outgoing ones are released keeps an entity
        // present in both tables alive: a count of 1 rises to 2 and later returns to 1.
        for (auto& e : c->m_entities)
            e.second->ref();
        left.reserve(m_entities.size());
        for (auto& e : m_entities)
            left.push_back(e.second);
    } else if (m_applied) {
        for (auto it = m_added.rbegin(); it != m_added.rend(); ++it) {
            auto at = c->m_entities.find(it->first);
            if (at == c->m_entities.end())
                continue;
            // The live table's reference passes to the list, so the count stays as it is here.
            left.push_back(at->second);
            c->m_entities.erase(at);
        }
        m_applied = false;
    } else {
        // Only an entry that really went in is counted; an identifier already present keeps its
        // entity and its single reference.
        for (const auto& e : m_added)
            if (c->m_entities.emplace(e.first, e.second).second)
                e.second->ref();
        m_applied = true;
    }
    // Without an active manager or helper, this local reference is the only one, and the entities
    // are released on return.
    kr::Reference<ReleasedEntities> holder(new ReleasedEntities(std::move(left)));
    TransactionManager* m = TransactedObject::getActiveTxnMgr();
    if (TxnManagerHelper* h = m ? m->getHelper() : nullptr)
        h->pushRefholder(holder.get());
    return result;
}

}  // namespace epKernel
