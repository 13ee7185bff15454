// A group's part in undo, and how its changes are recorded and announced
// to the groups that show it.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "Base/Utility/HashTable.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

// ---- snapshot ------------------------------------------------------------------------------

kr::Reference<ITxnState> Group::GroupTxnState::create()
{
    // The new record is empty and belongs to no group until cache() attaches it.
    return kr::Reference<ITxnState>(new GroupTxnState());
}

Group::GroupTxnState::GroupTxnState() = default;

Group::GroupTxnState::~GroupTxnState()
{
    // Takes the record out of its group's m_snapshots, which holds bare pointers and would
    // otherwise keep one to a destroyed record.
    attach(nullptr);
}

// Keeps both directions in step: m_group names the group, and that group's m_snapshots lists this
// record once. The old group's list is left before the new one is joined, and null only detaches.
void Group::GroupTxnState::attach(Group* group)
{
    if (m_group == group)
        return;
    if (m_group) {
        auto& list = m_group->m_snapshots;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end())
            list.erase(it);
    }
    m_group = group;
    if (group)
        group->m_snapshots.push_back(this);
}

// Drops every mention of an entity so that no later undo or redo can put it back. Member entries
// are matched by pointer rather than key, since one entity may be filed under several keys.
void Group::GroupTxnState::forget(Entity* entity)
{
    for (auto it = m_entities.begin(); it != m_entities.end();)
        it = it->second == entity ? m_entities.erase(it) : std::next(it);
    for (auto it = m_added.begin(); it != m_added.end();)
        it = it->second == entity ? m_added.erase(it) : std::next(it);
    m_names.eraseEntity(entity);
    for (KeptChain& c : m_chains)
        c.entries.erase(std::remove_if(c.entries.begin(), c.entries.end(),
                                       [entity](const auto& e) { return e.second == entity; }),
                        c.entries.end());
    // The kept name itself stays, now with no bearer. An undo then frees the name instead of
    // giving it to the forgotten entity.
    for (KeptName& n : m_keptNames)
        if (n.bearer == entity)
            n.bearer = nullptr;
}

int Group::GroupTxnState::keptMemberEntries() const
{
    // The sum works for both forms of the record: with whole maps the chains are empty, and with
    // kept chains m_entities is empty.
    int n = m_entities.size();
    for (const KeptChain& c : m_chains)
        n += static_cast<int>(c.entries.size());
    return n;
}

int Group::GroupTxnState::keptNameEntries() const
{
    return m_names.size() + static_cast<int>(m_keptNames.size());
}

namespace {

// The snapshot keeps three of the group's flag bits in its own order.
const uint32_t kSnapDirty = 1u << 0;
const uint32_t kSnapLocked = 1u << 1;
const uint32_t kSnapComponent = 1u << 2;

// True only if the key leads to this very entity. A key that now leads to another entity counts as
// not held, so a replaced member shows up both as gone and as added.
bool heldAs(const Group::EntityMap& map, const EntityKey& key, Entity* entity)
{
    auto it = map.find(key);
    return it != map.end() && it->second == entity;
}

// A copy with the source's buckets and each chain in the source's order
// (a plain copy reverses the chains): an undo then puts back the very
// table, and with it the order the members are saved in.
void groupUndoCopyInOrder(Group::EntityMap& to, const Group::EntityMap& from)
{
    Group::EntityMap fresh;
    kr::HashTableImpl& table = fresh.impl();
    const int buckets = from.impl().bucket_count();
    // Set before any rehash, because the load factor decides how many buckets a request for a
    // given number of entries yields.
    table.max_load_factor(from.impl().max_load_factor());
    // The smallest count that asks for the source's buckets.
    int wanted = static_cast<int>(static_cast<double>(buckets) * static_cast<double>(table.max_load_factor()));
    // The product above is rounded down, so the first request may yield too few buckets; it is
    // raised by one until the count is reached. A source without buckets gives 0 and skips the
    // loop.
    while (wanted > 0 && table.bucket_count() < buckets) {
        table.rehash(wanted);
        ++wanted;
    }
    // If the table cannot be brought to exactly the source's size, a plain copy is taken: the
    // entries are right, but their order is not kept.
    if (table.bucket_count() != buckets) {
        to = from;
        return;
    }
    // Chain by chain, each copied from its end: an insertion goes to the
    // head of its chain. The keys are distinct and the buckets there.
    const kr::HashTableImpl& source = from.impl();
    std::vector<kr::HashTableImpl::HashNodeImpl*> chain;
    for (int b = 0; b < buckets; ++b) {
        chain.clear();
        for (kr::HashTableImpl::HashNodeImpl* p = source.bucketData()[b]; p; p = p->next)
            chain.push_back(p);
        // A chain A, B, C is inserted as C, B, A, so A ends at the head again.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Group::EntityMap::value_type& entry = *Group::EntityMap::const_iterator(&source, *it);
            table.insert_non_unique_noresize((*it)->hash, &entry.first, &entry.second);
        }
    }
    // The result is built aside and swapped in whole, so `to` never holds a half-filled table.
    to.swap(fresh);
}

using GroupUndoEntry = std::pair<EntityKey, Entity*>;

// A step keeping more entries than this one by one keeps whole maps: each
// kept entry is looked for among the others.
constexpr size_t kGroupUndoMostKept = 256;

size_t groupUndoHash(const EntityKey& key)
{
    return Group::EntityMap::hashOf(key);
}

// The entries of one chain of the table, head first, as they would lie in
// a table of `buckets` chains.
std::vector<GroupUndoEntry> groupUndoChainOf(const Group::EntityMap& map, int32_t bucket, int32_t buckets)
{
    // The result holds copies of the entries, not nodes, so it stays valid when the chain is then
    // erased and refilled. A bucket outside the table gives an empty list.
    std::vector<GroupUndoEntry> out;
    const kr::HashTableImpl& table = map.impl();
    if (table.bucket_count() == buckets) {
        if (bucket >= 0 && bucket < buckets)
            for (kr::HashTableImpl::HashNodeImpl* p = table.bucketData()[bucket]; p; p = p->next) {
                const auto& entry = *Group::EntityMap::const_iterator(&table, p);
                out.emplace_back(entry.first, entry.second);
            }
        return out;
    }
    // A table of another size (a change no step recorded): the chain's
    // entries by their hash, in the table's order.
    for (const auto& entry : map)
        if (buckets > 0 && kr::HashTableImpl::bucketNum(groupUndoHash(entry.first), size_t(buckets)) == size_t(bucket))
            out.emplace_back(entry.first, entry.second);
    return out;
}

// Puts the chain back as `entries` lists it; the table stays at its size,
// since no more entries go in than it held before.
void groupUndoSetChain(Group::EntityMap& map, const std::vector<GroupUndoEntry>& now,
                       const std::vector<GroupUndoEntry>& entries)
{
    // `now` must be what the chain holds at this moment. Entries found in both lists are erased as
    // well and put back below, so that the order follows `entries` and not what happened to stay.
    for (const GroupUndoEntry& e : now)
        map.erase(e.first);
    // An insertion goes to the head of its chain.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        map.insert(it->first, it->second);
}

bool groupUndoHolds(const std::vector<GroupUndoEntry>& entries, const GroupUndoEntry& e)
{
    // Compares key and entity together: the same key with another entity is a different entry.
    return std::find(entries.begin(), entries.end(), e) != entries.end();
}

// Whether one more entry makes the table take more buckets (the test of
// kr::HashTableImpl::rehash).
bool groupUndoInsertGrows(const Group::EntityMap& map)
{
    const kr::HashTableImpl& table = map.impl();
    const int buckets = table.bucket_count();
    if (buckets <= 0)
        return true;
    // With 53 buckets and a load factor of 1, a 53rd entry asks for 53 and fits, while a 54th asks
    // for 54 and grows the table. A quotient that is not a positive number, or is too large for an
    // int, counts as growth, which leads to the whole copy.
    const float wanted = static_cast<float>(map.size() + 1) / table.max_load_factor();
    return !(wanted > 0.0f) || wanted >= 2147483647.0f || static_cast<int64_t>(wanted) > buckets;
}

}  // namespace

// Takes the group's state at the start of a step. Plain fields are copied at once; for a
// modification the member and name tables are not, and keepChain and keepName fill in the parts
// about to change. This keeps a small edit of a large group cheap.
bool Group::GroupTxnState::cache(void* object, ETxnStateType type)
{
    if (!EntityTxnState::cache(object, type))
        return false;
    Group* g = static_cast<Group*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    // openEntryRecord accepts a record only if it is attached to the asking group, so without this
    // no entry would be kept.
    attach(g);
    m_roots = g->m_rootEntities;
    m_chains.clear();
    m_keptNames.clear();
    m_added.clear();
    // Kept chains are known by their bucket number, which means something only for a table of this
    // size.
    m_buckets = g->m_entities.impl().bucket_count();
    // Steps other than modifications copy both tables now, since nothing is added to a record once
    // it is whole.
    m_wholeMaps = type != eModification;
    if (m_wholeMaps) {
        groupUndoCopyInOrder(m_entities, g->m_entities);
        m_names = g->m_names;
    } else {
        m_entities.clear();
        m_names.clear();
    }
    m_flags = (g->getDirtyPersistence() ? kSnapDirty : 0) | (g->isLocked() ? kSnapLocked : 0) |
              (g->isComponent() ? kSnapComponent : 0);
    m_loadStatus = g->m_loadStatus;
    m_revision = g->m_revisionId;
    m_instanceLevel = g->m_instanceLevel;
    m_owningVariation = g->m_owningVariation;
    return true;
}

// Exchanges the record with the live group instead of copying it back. Afterwards the record holds
// the state just replaced, so the next call on it, a redo after an undo, works the same way in
// reverse.
bool Group::GroupTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!needRestoreTxnState(status, type))
        return true;
    if (!EntityTxnState::restore(object, status, type))
        return false;
    Group* g = static_cast<Group*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    std::swap(m_roots, g->m_rootEntities);
    std::swap(m_owningVariation, g->m_owningVariation);
    // The live bits are read before the setFlag calls overwrite them, then stored as the record's
    // own: a swap by hand, as these flags share a word with others that must stay.
    const uint32_t live = (g->getDirtyPersistence() ? kSnapDirty : 0) | (g->isLocked() ? kSnapLocked : 0) |
                          (g->isComponent() ? kSnapComponent : 0);
    g->setFlag(kDirty, m_flags & kSnapDirty);
    g->setFlag(kLocked, m_flags & kSnapLocked);
    g->setFlag(kComponent, m_flags & kSnapComponent);
    m_flags = live;
    std::swap(m_loadStatus, g->m_loadStatus);
    std::swap(m_revision, g->m_revisionId);
    std::swap(m_instanceLevel, g->m_instanceLevel);
    kr::vector<Entity*> gone;
    m_added.clear();
    if (m_wholeMaps) {
        // After the swap m_entities holds the replaced table, so what only the group has was
        // brought back, and what only the record has was taken away.
        m_entities.swap(g->m_entities);
        m_names.swap(g->m_names);
        // Which members the exchange brought and which it took away.
        for (const auto& entry : g->m_entities)
            if (!heldAs(m_entities, entry.first, entry.second))
                m_added.insert(entry.first, entry.second);
        // Entries under a name key are passed over, so a member filed under its id and a name is
        // not announced as removed twice.
        for (const auto& entry : m_entities)
            if (!entry.first.isName() && entry.second && !heldAs(g->m_entities, entry.first, entry.second))
                gone.push_back(entry.second);
    } else {
        // Say the step added B to a chain that held only A. Undo finds A, B, puts back A, lists B
        // as gone and keeps A, B in the record; redo then finds A, puts back A, B and lists B as
        // added.
        for (KeptChain& c : m_chains) {
            std::vector<GroupUndoEntry> now = groupUndoChainOf(g->m_entities, c.bucket, m_buckets);
            groupUndoSetChain(g->m_entities, now, c.entries);
            for (const GroupUndoEntry& e : c.entries)
                if (!groupUndoHolds(now, e))
                    m_added.insert(e.first, e.second);
            for (const GroupUndoEntry& e : now)
                if (!e.first.isName() && e.second && !groupUndoHolds(c.entries, e))
                    gone.push_back(e.second);
            c.entries.swap(now);
        }
        for (KeptName& n : m_keptNames) {
            // The present bearer is erased before the kept one goes in, and then takes its place
            // in the record. Null on either side means the name was free, so only the other half
            // runs.
            Entity* now = g->m_names.find(n.key);
            if (now != n.bearer) {
                if (now)
                    g->m_names.erase(n.key);
                if (n.bearer)
                    g->m_names.insert(n.key, n.bearer);
            }
            n.bearer = now;
        }
    }
    g->m_unnamedNext.clear();

    // The stored member count belongs to the table just replaced, so it is marked as not known.
    g->m_numMembersKnown = false;

    for (const auto& entry : m_added)
        g->memberJoined(entry.first, entry.second);
    // Removals are announced only after tables, names and flags are all exchanged, so listeners
    // see the restored group. The separate list means they do not run inside a loop over those
    // tables.
    for (Entity* e : gone)
        g->txnRemoveEntity(e);
    // Members that came back are not announced here: txnNotify does that later from m_added, once
    // the bulletin is undone or done.
    if (!m_added.empty())
        if (TransactionManager* m = getActiveTxnMgr())
            if (TxnManagerHelper* h = m->getHelper())
                h->pushNotificationGroup(g);
    // Has to follow the flag exchange, which may have put back a clear dirty bit although the
    // members have just changed.
    g->setDirtyPersistence(true, true);
    return true;
}

// Must run before the table is changed, since it copies the chain as it lies now. The whole chain
// is kept, not the one entry, because the order within it is part of what undo restores.
void Group::GroupTxnState::keepChain(const Group& group, const EntityKey& key)
{
    if (m_wholeMaps)
        return;
    const kr::HashTableImpl& table = group.m_entities.impl();
    // Once the table has another size, the bucket numbers of chains kept so far no longer match
    // it, so the record turns whole.
    if (table.bucket_count() != m_buckets || m_chains.size() >= kGroupUndoMostKept) {
        makeWhole(group.m_entities, group.m_names);
        return;
    }
    const int32_t bucket = static_cast<int32_t>(table.bucketNum(groupUndoHash(key)));
    // The first copy wins: a chain changed twice in a step must go back to its state before the
    // first change.
    for (const KeptChain& c : m_chains)
        if (c.bucket == bucket)
            return;
    m_chains.push_back(KeptChain{bucket, groupUndoChainOf(group.m_entities, bucket, m_buckets)});
}

void Group::GroupTxnState::keepName(const Group& group, const EntityKeyName& key)
{
    if (m_wholeMaps)
        return;
    // A probe by name alone stands for several entries.
    if (GroupNameTable::isNameOnly(key) || m_keptNames.size() >= kGroupUndoMostKept) {
        makeWhole(group.m_entities, group.m_names);
        return;
    }
    for (const KeptName& n : m_keptNames)
        if (n.key == key)
            return;
    // A name nobody bears is kept with a null bearer, which tells restore to free it again.
    m_keptNames.push_back(KeptName{key, group.m_names.find(key)});
}

// Turns a record of kept parts into whole maps of the step's start: copy the tables as they are
// now, then put every kept chain and name back in the copies. This is right only if each change
// made so far was kept first.
void Group::GroupTxnState::makeWhole(const EntityMap& entitiesNow, const NameMap& namesNow)
{
    if (m_wholeMaps)
        return;
    EntityMap entities;
    groupUndoCopyInOrder(entities, entitiesNow);
    // Each chain is read from the copy by m_buckets, the size at the step's start, so kept chains
    // still find their entries when the table has since changed size.
    for (const KeptChain& c : m_chains)
        groupUndoSetChain(entities, groupUndoChainOf(entities, c.bucket, m_buckets), c.entries);
    NameMap names = namesNow;
    for (const KeptName& n : m_keptNames) {
        if (names.find(n.key))
            names.erase(n.key);
        if (n.bearer)
            names.insert(n.key, n.bearer);
    }
    m_entities.swap(entities);
    m_names.swap(names);
    m_chains.clear();
    m_keptNames.clear();
    // From here on keepChain and keepName return at once, and openEntryRecord no longer offers
    // this record.
    m_wholeMaps = true;
}

// Widens this record to cover a following step too, so that one undo takes back both. A record
// that is already whole needs nothing, as it holds everything from before the first step.
void Group::GroupTxnState::absorbNewer(const GroupTxnState& newer)
{
    if (m_wholeMaps)
        return;
    // Whole maps of the newer step are the state between the two.
    if (newer.m_wholeMaps) {
        makeWhole(newer.m_entities, newer.m_names);
        return;
    }
    // What the newer step changed first keeps its state from before it.
    for (const KeptChain& theirs : newer.m_chains) {
        bool kept = false;
        for (const KeptChain& c : m_chains)
            kept = kept || c.bucket == theirs.bucket;
        // If this record keeps chain 3 and the newer one chains 3 and 7, only 7 is taken. The
        // older step never touched 7, so the newer copy also shows it as it was before both.
        if (!kept)
            m_chains.push_back(theirs);
    }
    for (const KeptName& theirs : newer.m_keptNames) {
        bool kept = false;
        for (const KeptName& n : m_keptNames)
            kept = kept || n.key == theirs.key;
        if (!kept)
            m_keptNames.push_back(theirs);
    }
}

namespace {

// A group's bulletin: when the kernel folds the group's next bulletin into
// this one, the entries only the newer record holds join this record, or
// the undo of the step would not give them back.
class GroupFoldingBulletin : public EntityBulletin {
public:
    static kr::Reference<Bulletin> create(Group* group, int kind)
    {
        return kr::Reference<Bulletin>(new GroupFoldingBulletin(group, kind));
    }

    bool onCombine(Bulletin* newer) override
    {
        // The records are folded before the base class combines the bulletins. Creations are left
        // out.
        if (newer && getType() != eCreation)
            if (auto* group = dynamic_cast<Group*>(getObject()))
                group->foldGroupTxnRecords(getTxnState(), newer->getTxnState());
        return EntityBulletin::onCombine(newer);
    }

private:
    GroupFoldingBulletin(Group* group, int kind) : EntityBulletin(group, kind) {}
};

}  // namespace

kr::Reference<Bulletin> Group::createBulletin(int kind)
{
    return GroupFoldingBulletin::create(this, kind);
}

void Group::foldGroupTxnRecords(ITxnState* older, ITxnState* newer)
{
    auto* mine = dynamic_cast<GroupTxnState*>(older);
    auto* theirs = dynamic_cast<GroupTxnState*>(newer);
    // Either cast gives null for a missing record or one of another kind, and then nothing is
    // folded.
    if (mine && theirs && mine != theirs)
        mine->absorbNewer(*theirs);
}

// Finds the record that still wants single entries, or null when there is nothing to keep: outside
// a recorded step, when the record is whole already, or during undo and redo, where restore itself
// changes the tables.
Group::GroupTxnState* Group::openEntryRecord() const
{
    if (TxnHelper::instance().isUndoingRedoing())
        return nullptr;
    auto* record = dynamic_cast<GroupTxnState*>(getTxnState());
    return record && record->m_group == this && !record->m_wholeMaps ? record : nullptr;
}

// To be called before a member entry is inserted or erased, with the key concerned.
void Group::keepMemberForUndo(const EntityKey& key, bool inserting)
{
    GroupTxnState* record = openEntryRecord();
    if (!record)
        return;
    // Growth spreads the entries over new buckets and touches every chain, so one kept chain could
    // not bring the old table back.
    if (inserting && groupUndoInsertGrows(m_entities))
        record->makeWhole(m_entities, m_names);
    else
        record->keepChain(*this, key);
}

void Group::keepNameForUndo(const EntityKeyName& key)
{
    if (GroupTxnState* record = openEntryRecord())
        record->keepName(*this, key);
}

// For changes that touch the tables as a whole: both are copied before the first of them.
void Group::keepAllMembersForUndo()
{
    if (GroupTxnState* record = openEntryRecord())
        record->makeWhole(m_entities, m_names);
}

void Group::txnNotify(Bulletin* bulletin)
{
    if (!bulletin || bulletin->getObject() != static_cast<TransactedObject*>(this))
        return;
    // Other states of the bulletin say nothing about members coming back.
    if (bulletin->getStatus() != Bulletin::eUndone && bulletin->getStatus() != Bulletin::eDone)
        return;
    const GroupTxnState* s = dynamic_cast<const GroupTxnState*>(bulletin->getTxnState());
    if (!s)
        return;
    // Collected first, because announcing a member calls listeners, and these may change the
    // record's map while it is being walked.
    kr::vector<Entity*> added;
    for (const auto& entry : s->getAddedEntities())
        if (!entry.first.isName() && entry.second)
            added.push_back(entry.second);
    for (Entity* e : added)
        txnAddEntity(e);
}

// Announces a member that undo or redo brought back; the tables already hold it.
void Group::txnAddEntity(Entity* entity)
{
    watch(entity);
    // An entity that is no longer filed under its id is watched but not announced.
    if (!heldAs(m_entities, EntityKey(entity->getId()), entity))
        return;
    if (entity->isInstance())
        onInstanceAdded(entity);
    else
        onEntityAdded(entity);
    broadcastModification(eNotification4);
    modified(eMembership, entity);
}

void Group::txnRemoveEntity(Entity* entity)
{
    if (entity->isInstance())
        onInstanceRemoved(entity);
    else
        onEntityRemoved(entity);
    broadcastModification(eNotification4);
    modified(eMembership, entity);
    // Groups and instances stop here: they stay watched, and no destruction is played out for
    // them.
    if (entity->isGroup() || entity->isInstance())
        return;
    // Its listeners hear the destruction; the object itself stays for redo.
    const int32_t n = entity->refs();
    // With simulateDelete on, dropping the last reference tells the listeners without freeing the
    // object. An entity with 3 references loses them one by one and then gets 3 back below, so the
    // undo record can still return it.
    while (entity->refs() > 0) {
        TxnHelper::instance().simulateDelete(true);
        entity->unref();
        TxnHelper::instance().simulateDelete(false);
    }
    for (int32_t i = 0; i < n; ++i)
        entity->ref();
    unwatch(entity);
}

void Group::txnDestroy()
{
    m_entities.clear();
    m_names.clear();
    m_unnamedNext.clear();
    m_instances.clear();
    // An emptied group has a known count of 0, unlike after restore, where the count is open.
    m_numMembers = 0;
    m_numMembersKnown = true;
    m_rootEntities = kr::Reference<EntityCollection>();
    Entity::txnDestroy();
}

void Group::setTransactable(bool on)
{
    TransactedObject::setTransactable(on);
    // The root collection records its own changes, so it must switch together with the group, or
    // one would be undone without the other.
    if (!m_rootEntities.isNull())
        m_rootEntities->setTransactable(on);
}

void Group::updateBulletinType(int from, int to)
{
    TransactedObject::updateBulletinType(from, to);
    if (!m_rootEntities.isNull())
        m_rootEntities->updateBulletinType(from, to);
    // The members are listed first, so the calls below cannot disturb a walk over the table.
    kr::vector<Entity*> members;
    for (const auto& entry : m_entities)
        if (entry.second)
            members.push_back(entry.second);
    for (Entity* e : members) {
        e->updateBulletinType(from, to);
        // The change reaches through an instance into the group it shows, and from there to that
        // group's members. Instances that are not bound yet are skipped.
        if (e->isInstance())
            if (Group* bound = static_cast<Instance*>(e)->getGroupIfBound())
                bound->updateBulletinType(from, to);
    }
}

// ---- recording and broadcasting ---------------------------------------------------------

void Group::recordModification(int type)
{
    if (isCumulative(type)) {
        // One change of the sum: the groups showing this one then compare
        // only this type.
        NotificationField& sum = m_state[type];
        // The sum contains this group's own part, so that part is taken out, renewed and added
        // again. With a sum of 12 and an own part going from 5 to 6, the sum becomes 13 and the
        // other parts stay as they were.
        sum -= m_record.get(type);
        m_record.touch(type);
        sum += m_record.get(type);
    } else {
        m_state.touch(type);
    }
    // The flag lets m_needsUpdate rise once per changed group, however many changes follow.
    if (!(m_flags & kChanged)) {
        ++m_needsUpdate;
        setFlag(kChanged, true);
    }
}

void Group::broadcastModification(int type)
{
    // The change is recorded even while the group is updating; only the announcement is held back.
    recordModification(type);
    if (!isUpdating())
        doBroadcast();
}

void Group::doBroadcast()
{
    // An index of 0 or more means a change is already pending, so the tracker is not told a second
    // time.
    if (m_pendingChangeIndex < 0)
        if (ImodificationTracker* t = getModificationTracker())
            t->groupModified(this);
}

void Group::onEntityAdded(Entity* entity)
{
    // Works on a copy, since an instance's handler may change the list of instances showing this
    // group.
    kr::vector<Instance*> showing = m_instancedBy;
    for (Instance* s : showing)
        s->onEntityAdded(entity);
    broadcastModification(eNotification4);
    setFlag(kMemberAnnounced, true);
}

void Group::onEntityRemoved(Entity* entity)
{
    kr::vector<Instance*> showing = m_instancedBy;
    for (Instance* s : showing)
        s->onEntityRemoved(entity);
    broadcastModification(eNotification4);
}

void Group::onEntityModified(const Entity* entity, EntityModification& modification)
{
    // Stays -1 for modification types the switch does not list: these broadcast nothing, but still
    // mark the group as needing a save.
    int broadcast = -1;
    switch (modification.getType()) {
    case eIdentity:
        broadcast = 4;
        break;
    case eShape:
        broadcast = 0;
        break;
    case eTransform:
        broadcast = 5;
        break;
    case eAppearance:
    case eVisibility:
    case eVisibilityOfGroupMember:
        broadcast = 2;
        break;
    case eValue:
    case eChildValue:
    case eReference:
    case eSuppression:
    case eSuppressionOfGroupMember:
        broadcast = 6;
        break;
    default:
        break;
    }
    if (broadcast >= 0)
        broadcastModification(broadcast);
    // A changed member that is itself a group is marked for saving as well as this one.
    if (entity && entity->isGroup())
        const_cast<Group*>(static_cast<const Group*>(entity))->setDirtyPersistence(true, false);
    setDirtyPersistence(true, false);
}

void Group::onEntityCloned(CloneContext&, Entity*) {}

// ---- post-restore updates -------------------------------------------------------------------

void Group::addEntityToUpdate(Entity* entity)
{
    if (!entity)
        return;
    for (Entity* e : m_toUpdate)
        if (e == entity) {
            // An entity is listed once. If its mark was cleared in the meantime it is raised
            // again, without a second entry.
            if (!entity->needPostRestoreUpdate())
                entity->setNeedPostRestoreUpdate(true);
            return;
        }
    m_toUpdate.push_back(entity);
    entity->setNeedPostRestoreUpdate(true);
}

void Group::removeEntityFromUpdatelist(Entity* entity)
{
    for (int i = 0; i < m_toUpdate.size(); ++i)
        if (m_toUpdate[i] == entity) {
            // Removing the first match is enough, as addEntityToUpdate lets no entity in twice.
            // The entity's mark is left as it is.
            m_toUpdate.erase(m_toUpdate.begin() + i);
            return;
        }
}

void Group::postRestoreUpdate()
{
    // Entries may add to the list while it runs.
    for (int i = 0; i < m_toUpdate.size(); ++i) {
        Entity* e = m_toUpdate[i];
        // A group in the list works through its own list first, so updates run from the inside
        // out.
        if (e->isGroup())
            static_cast<Group*>(e)->postRestoreUpdate();
        else
            e->doPostRestoreUpdate();
        e->setNeedPostRestoreUpdate(false);
    }
    m_toUpdate.clear();
    // The group's own update comes last, when everything it listed is up to date.
    doPostRestoreUpdate();
}

namespace {

bool& variationsEnabled()
{
    static bool on = true;
    return on;
}

}  // namespace

bool Group::enableVariations(bool on)
{
    // The former value is returned so a caller can put it back, which keeps nested switches right.
    // The setting is shared by all groups.
    const bool was = variationsEnabled();
    variationsEnabled() = on;
    return was;
}

bool Group::isVariationsEnabled()
{
    return variationsEnabled();
}

void Group::addAllDerivedGroupToUpdate(Group* target)
{
    kr::vector<Instance*> instances;
    getAllInstances(instances);
    for (Instance* i : instances)
        if (Group* bound = i ? i->getGroupIfBound() : nullptr) {
            // Goes down before adding, so the deepest groups come first: if this group shows B and
            // B shows C, the target lists C, then B.
            bound->addAllDerivedGroupToUpdate(target);
            target->addEntityToUpdate(bound);
        }
    if (Document* d = getGroupDocument())
        d->addGroupToResolveName(this);
}

void Group::postRestoreUpdateAllDerivedGroup()
{
    const bool was = enableVariations(false);
    // Entries left from earlier are dropped, so the run covers just the groups reached through
    // instances, and then this group itself.
    m_toUpdate.clear();
    addAllDerivedGroupToUpdate(this);
    postRestoreUpdate();
    // Puts back the former setting instead of turning variations on, as the caller may have had
    // them off.
    enableVariations(was);
}

}  // namespace epKernel
