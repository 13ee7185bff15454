// How a group holds its members: by identifier, by name and as root
// entities; how they join, leave, are renamed, re-identified and found.
#include <algorithm>
#include <vector>

#include "Base/Utility/HashTable.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

void Group::MemberWatch::onDeleted(const epSupport::ReferenceCount* object)
{
    group->onEntityDeleted(object);
}

void Group::watch(Entity* entity)
{
    // One connection per member, however often it is entered.
    entity->destructionSignal.disconnect(&m_watch);
    // Connects only after the disconnect above, so entering a member again, as addEntitySilent
    // does after addMember, still gives a single callback when it dies.
    entity->destructionSignal.connect(&m_watch, &MemberWatch::onDeleted);
}

void Group::unwatch(Entity* entity)
{
    entity->destructionSignal.disconnect(&m_watch);
}

void Group::onEntityDeleted(const epSupport::ReferenceCount* object)
{
    // The signal hands over just the counted base, so the object is checked to be an entity before
    // the downcast. The removal goes through removeMember and therefore does nothing while undo or
    // redo replays.
    const TransactedObject* o = dynamic_cast<const TransactedObject*>(object);
    if (o && o->isEntity())
        removeMember(const_cast<Entity*>(static_cast<const Entity*>(o)));
}

void Group::memberDeleted(Entity* entity)
{
    if (!entity)
        return;
    // Iterates over a copy, so the loop stays valid even if forgetting an entity changes
    // m_snapshots.
    std::vector<GroupTxnState*> snapshots = m_snapshots;
    for (GroupTxnState* snapshot : snapshots)
        snapshot->forget(entity);
    // While undo or redo replays, removeMember leaves the tables to the
    // exchange; a member deleted for good must leave them all the same.
    detachMember(entity, false);
}

bool Group::isAllowed(const EntityType& t) const
{
    // Refuses an entity whose type is, or derives from, the type that getAllDescendantsOfType uses
    // to find member groups. If no such type is available, every entity type is accepted.
    EntityType* g = type();
    return !(g && t.isA(*g));
}

bool Group::shouldAddToRootEntities(Entity* entity) const
{
    // A document lists only root groups among its root entities; any other group lists the
    // entities it owns.
    if (isDocument())
        return entity->isGroup() && static_cast<Group*>(entity)->isRootGroup();
    return entity->isOwnedByGroup();
}

// ---- joining and leaving ---------------------------------------------------------------

bool Group::addMember(kr::Reference<Entity> entity, bool notify)
{
    if (entity.isNull())
        return false;
    // Identifier 0 means not numbered yet. The number must be drawn before the first key is built,
    // because the member table is keyed by it.
    if (entity->getId() == 0)
        if (Document* d = getGroupDocument())
            entity->setId(d->getNewEntityId());
    // An identifier already in the table refuses the newcomer, whichever entity holds it. Adding
    // the same member twice therefore returns false and does not count it again.
    if (getEntity(EntityKey(entity->getId())))
        return false;
    entity->setMembership(this);
    transact(1);
    // Runs before the insertion, while the table is still in its earlier state. True marks a key
    // the table did not hold; detachMember passes false for one it did.
    keepMemberForUndo(EntityKey(entity->getId()), true);
    m_entities.insert(EntityKey(entity->getId()), entity.get());
    memberJoined(EntityKey(entity->getId()), entity.get());
    if (isDocument() && entity->isGroup()) {
        Group* g = static_cast<Group*>(entity.get());
        // Gallery groups join the member table like other groups but are kept out of the
        // document's list of roots.
        if (g->isRootGroup() && !g->isGalleryGroup())
            static_cast<Document*>(this)->addRoot(g);
    }
    ++m_numMembers;
    watch(entity.get());
    if (notify) {
        broadcastModification(eNotification4);
        modified(eMembership, nullptr);
    }
    return true;
}

bool Group::addEntity(kr::Reference<Entity> entity, bool addToRoots)
{
    if (entity.isNull())
        return false;
    // An entity that is a member already skips the join and may still be added to the root
    // entities. Joining passes notify as false because the announcements follow below.
    if (entity->getMembership() != this && !addMember(entity, false))
        return false;
    if (addToRoots && shouldAddToRootEntities(entity.get()))
        if (m_rootEntities.isNull() || !m_rootEntities->addEntity(entity))
            return false;
    // Cleared before the hook runs, so that a set flag afterwards shows that this very addition
    // was announced.
    setFlag(kMemberAnnounced, false);
    if (entity->isInstance())
        onInstanceAdded(entity.get());
    else
        onEntityAdded(entity.get());
    // A cumulative stamp drawn twice in a row keeps only the second: one is
    // enough when the hook announced the member already.
    if (!(m_flags & kMemberAnnounced))
        broadcastModification(eNotification4);
    setFlag(kMemberAnnounced, false);
    modified(eMembership, entity.get());
    addingEntity(entity.get());
    return true;
}

// Joins like addEntity but calls no hook and no modified; a single broadcast is all that this
// method itself announces.
bool Group::addEntitySilent(kr::Reference<Entity> entity, bool addToRoots)
{
    if (entity.isNull())
        return false;
    if (entity->getMembership() != this && !addMember(entity, false))
        return false;
    watch(entity.get());
    if (addToRoots && shouldAddToRootEntities(entity.get()))
        if (m_rootEntities.isNull() || !m_rootEntities->addEntity(entity))
            return false;
    broadcastModification(eNotification4);
    return true;
}

bool Group::removeEntity(Entity* entity)
{
    if (!entity || m_rootEntities.isNull())
        return false;
    // The root entities may hold the last reference: the announcements
    // below still need the entity.
    kr::Reference<Entity> hold(entity);
    // removingEntity runs while the entity is still listed, and only if the root entities hold
    // this very object under its identifier, not another one with the same number.
    if (m_rootEntities->getEntity(entity->getId()) == entity)
        removingEntity(entity);
    // Only the root entities let go here. The member table still lists the entity until
    // removeMember takes it out, or until its destruction signal does so if the local hold was the
    // last reference.
    if (!m_rootEntities->removeEntity(entity))
        return false;
    if (entity->isInstance())
        onInstanceRemoved(entity);
    else
        onEntityRemoved(entity);
    broadcastModification(eNotification4);
    modified(eMembership, entity);
    return true;
}

bool Group::removeEntitySilent(Entity* entity)
{
    if (!entity || m_rootEntities.isNull())
        return false;
    kr::Reference<Entity> hold(entity);
    // Unlike removeEntity, this sends neither removingEntity nor modified, but the removal hooks
    // below still run.
    if (!m_rootEntities->removeEntity(entity))
        return false;
    if (entity->isInstance())
        onInstanceRemoved(entity);
    else
        onEntityRemoved(entity);
    broadcastModification(eNotification4);
    return true;
}

Group* Group::nameScopeOf(Entity* entity)
{
    // Names in an ordinary group are scoped to that group. In a document, root groups and entities
    // that are no groups are scoped to the document, while non-root groups are scoped to its
    // default group. Name entries are stored under this scope, so a key built with another one
    // would miss them.
    if (!isDocument())
        return this;
    if (!entity->isGroup() || static_cast<Group*>(entity)->isRootGroup())
        return this;
    return static_cast<Document*>(this)->getDefaultGroup();
}

bool Group::removeMember(Entity* entity)
{
    if (!entity || TxnHelper::instance().isUndoingRedoing())
        return false;
    return detachMember(entity, true);
}

// Shared by both ways of leaving. With record true the change goes into the transaction and is
// announced; with record false, for an entity deleted for good, the tables are cleaned without
// transaction, undo record or hooks.
bool Group::detachMember(Entity* entity, bool record)
{
    if (!entity)
        return false;
    bool result = false;
    // A read group the document held goes once it has left every table.
    kr::Reference<Group> released;
    auto it = m_entities.find(EntityKey(entity->getId()));
    if (it == m_entities.end() || it->second != entity) {
        // A member renumbered on its own by an identifier visitor (a copy
        // taken out of its document's numbering) keeps its old key here.
        it = std::find_if(m_entities.begin(), m_entities.end(),
                          [entity](const auto& entry) { return entry.second == entity; });
    }
    if (it != m_entities.end()) {
        // The key is copied because the entity's present identifier may differ from it, and
        // because the hooks below run before the entry is erased by it.
        const EntityKey key = it->first;
        if (record)
            transact(1);
        // Entities owned by the group are announced by removeEntity when they leave the root
        // entities. The others have no such step, so their departure is announced here.
        if (record && !entity->isOwnedByGroup()) {
            removingEntity(entity);
            if (entity->isInstance())
                onInstanceRemoved(entity);
            else
                onEntityRemoved(entity);
            broadcastModification(eNotification4);
            modified(eMembership, entity);
        }
        if (!record && entity->isInstance()) {
            // A dying instance leaves the member instances as well.
            auto listed = std::find(m_instances.begin(), m_instances.end(), entity);
            if (listed != m_instances.end())
                m_instances.erase(listed);
        }
        if (isDocument() && entity->isGroup()) {
            // The document does not hold its non-root groups: one that goes
            // must not stay behind as its default, gallery or pending group.
            Document* doc = static_cast<Document*>(this);
            Group* g = static_cast<Group*>(entity);
            if (doc->m_roots.lists(g))
                doc->removeRoot(g);
            if (doc->m_defaultGroup == g)
                doc->m_defaultGroup = nullptr;
            if (doc->m_galleryGroup == g)
                doc->m_galleryGroup = nullptr;
            doc->m_toResolve.erase(g);
            auto held = doc->m_readGroups.find(g);
            if (held != doc->m_readGroups.end()) {
                // Moving the reference out allows the map entry to be erased while the group stays
                // alive for the name clean-up below, which still reads the entity.
                released = std::move(held->second);
                doc->m_readGroups.erase(held);
            }
        }
        entity->setMembership(nullptr);
        if (record)
            keepMemberForUndo(key, false);
        m_entities.erase(key);
        --m_numMembers;
        result = true;
    }
    // A negative number means there is no name entry to look for. This step runs even if the
    // entity was not found in the member table.
    if (entity->m_unique >= 0) {
        const EntityKeyName keyName(entity->getName(), nameScopeOf(entity), &entity->getType(), entity->m_unique);
        // The entry is erased only if it points to this entity; another entity found under an
        // equal key keeps its name.
        if (m_names.find(keyName) == entity) {
            if (record)
                transact(1);
            eraseNameEntry(keyName, record);
        }
    }
    unwatch(entity);
    return result;
}

bool Group::transferEntity(Entity* entity, Group* target)
{
    // Both groups must belong to the same document, so the entity can keep its identifier, and the
    // target must accept the entity's type.
    if (!target || target == this || !entity || entity->getMembership() != this ||
        entity->getDocument() != target->getGroupDocument() || !target->isAllowed(entity->getType()))
        return false;
    UpdateLock lock;
    // Leaving the old group's root entities may drop the last reference, so this one carries the
    // entity across to the target.
    kr::Reference<Entity> hold(entity);
    removeEntity(entity);
    if (!removeMember(entity))
        return false;
    const bool result = target->addEntity(hold, true);
    // detachMember has dropped the old name entry and addEntity makes none, so a named entity is
    // entered again. The key name is created after the move, when the entity already belongs to
    // the target.
    if (entity->getKey().isName()) {
        EntityKeyName keyName = entity->createKeyName();
        target->addMemberByNameKey(keyName, entity);
    }
    return result;
}

bool Group::remap(Entity* from, Entity* to, bool removeFromRoots)
{
    if (!from || !to)
        return false;
    transact(1);
    // The entry keeps the identifier of from and only changes what it points to. If from has 7 and
    // to has 9, key 7 leads to to afterwards, and an existing entry under 9 stays as it is.
    const EntityKey key(from->getId());
    auto it = m_entities.find(key);
    if (it == m_entities.end() || it->second != to) {
        keepMemberForUndo(key, it == m_entities.end());
        m_entities.erase(key);
        m_entities.insert(key, to);
        memberJoined(key, to);
    }
    // The new name entry is made only if an old one was really erased, and its key name comes from
    // to, not from from.
    if (from->m_unique >= 0) {
        const EntityKeyName old(from->getName(), nameScopeOf(from), &from->getType(), from->m_unique);
        if (eraseNameEntry(old)) {
            EntityKeyName renamed = to->createKeyName();
            addMemberByNameKey(renamed, to);
        }
    }
    if (removeFromRoots && !m_rootEntities.isNull())
        m_rootEntities->removeEntity(from);
    return true;
}

void Group::entityIdChanged(const uint64_t& oldId, const uint64_t& newId)
{
    auto it = m_entities.find(EntityKey(oldId));
    if (it == m_entities.end())
        return;
    Entity* entity = it->second;
    transact(1);
    // Both keys are recorded, each before its own change. Going from 5 to 9, key 5 is noted as
    // held and key 9 as new, so undo can bring back the one and drop the other.
    keepMemberForUndo(EntityKey(oldId), false);
    m_entities.erase(EntityKey(oldId));
    if (entity) {
        entity->setId(newId);
        keepMemberForUndo(EntityKey(newId), true);
        m_entities.insert(EntityKey(newId), entity);
        memberJoined(EntityKey(newId), entity);
    }
}

void Group::reconstructEntities()
{
    keepAllMembersForUndo();
    // The cached kind lists are ordered by the old identifiers, so they are dropped;
    // getMembersOfKind builds them again on demand.
    forgetMemberKinds();
    // Keys left by handleEntityId replace the table, each paired by position with its entity.
    // Without them, the present entries are only inserted afresh, which places them by their
    // current keys.
    if (!m_visitKeys.empty()) {
        m_entities.clear();
        for (size_t i = 0; i < m_visitKeys.size(); ++i)
            m_entities.insert(m_visitKeys[i], m_visitValues[i]);
        m_visitKeys.clear();
        m_visitValues.clear();
        return;
    }
    EntityMap moved;
    moved.swap(m_entities);
    for (auto& entry : moved)
        m_entities.insert(entry.first, entry.second);
}

// ---- names ------------------------------------------------------------------------------

bool Group::addMemberByNameKey(const EntityKeyName& keyName, Entity* entity)
{
    // An existing entry is never replaced.
    if (getEntity(keyName))
        return false;
    transact(1);
    // The state under this key is recorded before the insertion, so that undo sees the table as it
    // was.
    keepNameForUndo(keyName);
    m_names.insert(keyName, entity);
    if (keyName.getName().isNull() && keyName.getUnique() >= 0) {
        // Extend the run of taken numbers from 0 when it reaches this one.
        int& next = m_unnamedNext[{keyName.getGroup(), keyName.getType()}];
        // With 0, 1 and 3 taken, next is 2. Adding 2 moves it to 3, the table already contains 3,
        // and it stops at 4. Adding 5 instead would leave it at 2, since the run from 0 does not
        // reach that far.
        while (next == keyName.getUnique() ||
               m_names.contains(EntityKeyName(krString::DynamicIString(), keyName.getGroup(), keyName.getType(), next)))
            ++next;
    }
    return true;
}

Entity* Group::eraseNameEntry(const EntityKeyName& k, bool keep)
{
    if (keep)
        keepNameForUndo(k);
    Entity* held = m_names.erase(k);
    // Freeing a number below the hint lowers the hint to it. With the hint at 4, erasing 1 makes
    // it 1, while erasing 6 leaves 4, so the hint stays the lowest free number.
    if (held && k.getName().isNull()) {
        auto hint = m_unnamedNext.find({k.getGroup(), k.getType()});
        if (hint != m_unnamedNext.end() && k.getUnique() < hint->second)
            hint->second = k.getUnique() < 0 ? 0 : k.getUnique();
    }
    return held;
}

int Group::getNumMembers() const
{
    // Counted on first use by distinct entity and not by key, since remap can leave two keys
    // leading to one entity. Until then the steps up and down made by joining and leaving do not
    // matter, as the full count overwrites them.
    if (!m_numMembersKnown) {
        kr::unordered_set<Entity*> distinct;
        for (const auto& entry : m_entities)
            distinct.insert(entry.second);
        m_numMembers = static_cast<int32_t>(distinct.size());
        m_numMembersKnown = true;
    }
    return m_numMembers;
}

int Group::getUnnamedHint(const Group* scope, const EntityType* type) const
{
    auto hint = m_unnamedNext.find({scope, type});
    return hint == m_unnamedNext.end() ? 0 : hint->second;
}

bool Group::nameEntity(Entity* entity, EntityKey& key, const krString::DynamicIString& name)
{
    if (entity->m_unique >= 0) {
        // The old key name is built before key is assigned and the new one after it. Swapping
        // these steps would look for the old entry under the new name.
        const EntityKeyName old = entity->getKeyName(nullptr);
        if (m_names.contains(old)) {
            transact(1);
            eraseNameEntry(old);
            entity->setUnique(0, false);
        }
    }
    key = EntityKey(name);
    transact(1);
    EntityKeyName fresh = entity->createKeyName();
    addMemberByNameKey(fresh, entity);
    modified(eMemberName, nullptr);
    return true;
}

bool Group::renameEntity(Entity* entity, EntityKey& key, const krString::DynamicIString& name, int oldUnique)
{
    const int32_t current = entity->m_unique;
    // The former number is put back while the old key name is built, so whatever is read from the
    // entity matches the state in which it was entered. The current number returns before any
    // table changes.
    entity->m_unique = oldUnique;
    const EntityKeyName old(entity->getName(), nameScopeOf(entity), &entity->getType(), oldUnique);
    entity->m_unique = current;
    if (m_names.find(old) == entity) {
        transact(1);
        eraseNameEntry(old);
    }
    key = EntityKey(name);
    // A null or empty name gets no entry here; the entity then only loses its old one.
    if (!name.isNull() && name.str().length() != 0) {
        EntityKeyName fresh = entity->createKeyName();
        addMemberByNameKey(fresh, entity);
    }
    modified(eMemberName, nullptr);
    return true;
}

void Group::resolveNameMap(bool skip)
{
    TxnHelper::instance().setResolveName(true);
    if (!skip) {
        // Members are collected first, so resolving a name may change the member table without
        // disturbing the loop over it.
        kr::vector<Entity*> named;
        for (const auto& entry : m_entities)
            if (!entry.first.isName() && entry.second && entry.second->getKey().isName())
                named.push_back(entry.second);
        for (Entity* e : named)
            if (!e->resolveName()) {
                // An entity that resolveName did not settle is entered under the key name it
                // already has. If that name is taken, addMemberByNameKey leaves the present entry
                // alone.
                EntityKeyName keyName = e->getKeyName(nullptr);
                addMemberByNameKey(keyName, e);
            }
    }
    TxnHelper::instance().setResolveName(false);
}

void Group::postRestore()
{
    if (!isDocument())
        resolveNameMap(false);
}

// ---- lookup ---------------------------------------------------------------------------------

Entity* Group::getEntity(const EntityKey& key) const
{
    if (key.isName())
        return getEntity(key.getName());
    auto it = m_entities.find(key);
    return it == m_entities.end() ? nullptr : it->second;
}

Entity* Group::getEntity(const EntityKeyName& keyName) const
{
    return m_names.find(keyName);
}

Entity* Group::getEntity(const krString::DynamicIString& name) const
{
    kr::vector<Entity*> found;
    getEntities(name, found);
    // A name shared by several entities gives null, just like an unknown one. Callers that need to
    // tell the two apart must use getEntities.
    return found.size() == 1 ? found[0] : nullptr;
}

int Group::getEntities(const krString::DynamicIString& name, kr::vector<Entity*>& entities) const
{
    Group* self = const_cast<Group*>(this);
    findEntitiesByNameKey(EntityKeyName(name, self, nullptr, -1), entities);
    // A document's names lie under two scopes, as nameScopeOf assigns them, so its default group's
    // scope is searched as well. One match in each makes two, and getEntity by name then returns
    // null.
    if (isDocument()) {
        Group* byDefault = static_cast<const Document*>(this)->getDefaultGroup();
        if (byDefault && byDefault != this)
            findEntitiesByNameKey(EntityKeyName(name, byDefault, nullptr, -1), entities);
    }
    return entities.size();
}

int Group::findEntitiesByNameKey(const EntityKeyName& query, kr::vector<Entity*>& entities) const
{
    m_names.findAll(query, entities);
    return entities.size();
}

Entity* Group::getRootEntity(const uint64_t& id) const
{
    return m_rootEntities.isNull() ? nullptr : m_rootEntities->getEntity(id);
}

Instance* Group::getInstance(const EntityKey& key) const
{
    // The cast is unchecked: the key must lead to an instance or to nothing, and null passes
    // through unchanged.
    return static_cast<Instance*>(getEntity(key));
}

int Group::getAllMembers(kr::vector<Entity*>& entities) const
{
    entities.clear();
    entities.reserve(m_entities.size());
    for (const auto& entry : m_entities)
        if (!entry.first.isName())
            entities.push_back(entry.second);
    return entities.size();
}

int Group::getMembersOfKind(MemberKindTest test, kr::vector<Entity*>& entities) const
{
    entities.clear();
    // Lists are cached per test function and filled by a full scan on the first request only.
    // Later a member is tested just when it joins, so a test must rely on something that does not
    // change while the entity is a member.
    auto kind = std::find_if(m_memberKinds.begin(), m_memberKinds.end(),
                             [test](const MemberKind& k) { return k.test == test; });
    if (kind == m_memberKinds.end()) {
        m_memberKinds.push_back(MemberKind{test, {}});
        kind = m_memberKinds.end() - 1;
        for (const auto& entry : m_entities)
            if (!entry.first.isName() && entry.second && test(entry.second))
                kind->members.emplace(entry.first.getId(), entry.second);
    }
    // Leaving members are not taken out of the cached lists at once. Stale entries are dropped
    // here, at the next reading, by comparing them with the member table.
    for (auto it = kind->members.begin(); it != kind->members.end();) {
        // Compared, never read through: a member that left may be gone.
        auto held = m_entities.find(EntityKey(it->first));
        if (held == m_entities.end() || held->second != it->second) {
            it = kind->members.erase(it);
            continue;
        }
        entities.push_back(it->second);
        ++it;
    }
    return entities.size();
}

void Group::memberJoined(const EntityKey& key, Entity* entity)
{
    if (key.isName() || !entity)
        return;
    // New members come with identifiers above the others: placed at the end.
    for (MemberKind& kind : m_memberKinds)
        if (kind.test(entity))
            kind.members.insert_or_assign(kind.members.end(), key.getId(), entity);
}

int Group::getAllMembersOfType(const EntityType& t, kr::vector<Entity*>& entities) const
{
    // Appends without clearing, unlike getAllMembers, and returns the size of the whole vector.
    // getAllDescendantsOfType depends on this to gather the results of several groups in one
    // vector.
    for (const auto& entry : m_entities)
        if (entry.second && entry.second->getType().isA(t))
            entities.push_back(entry.second);
    return entities.size();
}

bool Group::hasMemberOfType(const EntityType& t) const
{
    for (const auto& entry : m_entities)
        if (!entry.first.isName() && entry.second && entry.second->getType().isA(t))
            return true;
    return false;
}

int Group::getAllDescendantsOfType(const EntityType& t, kr::vector<Entity*>& entities) const
{
    getAllMembersOfType(t, entities);
    if (EntityType* g = type()) {
        // Groups are gathered in a vector of their own, since entities must receive only matches
        // of the requested type. The group skips itself below so as not to recurse into itself.
        kr::vector<Entity*> groups;
        getAllMembersOfType(*g, groups);
        for (Entity* e : groups)
            if (e != this)
                static_cast<Group*>(e)->getAllDescendantsOfType(t, entities);
    }
    return entities.size();
}

std::vector<EntityKey> Group::getAllEntityKeys() const
{
    std::vector<EntityKey> keys;
    kr::vector<Entity*> roots;
    getAllEntities(roots);
    for (Entity* e : roots)
        keys.push_back(e->getKey());
    return keys;
}

// ---- visitors ---------------------------------------------------------------------------------

bool Group::connectionCheck(Group* other)
{
    if (!other)
        return true;
    kr::Reference<GraphCycleVisitor> v = GraphCycleVisitor::create();
    return v->doConnectionCheck(this, other);
}

void Group::handleEntities(TransactedObjectVisitor& visitor)
{
    // The visitor runs over a copy, because it may change the member table while it works.
    kr::vector<Entity*> members;
    for (const auto& entry : m_entities)
        if (entry.second)
            members.push_back(entry.second);
    for (Entity* e : members) {
        if (e->isInstance())
            visitor.apply(static_cast<Instance*>(e));
        else
            visitor.apply(e);
    }
}

void Group::handleEntityId(TransactedObjectVisitor& visitor)
{
    // The table is hashed again once every identifier has been rewritten.
    visitor.getSignal().disconnect(&m_idsVisited);
    visitor.getSignal().connect(&m_idsVisited, &IdsVisited::onEnd);
    // Keys are rewritten on copies, filled before any address is handed
    // out; the table is rebuilt from them at the end signal.
    m_visitKeys.clear();
    m_visitValues.clear();
    m_visitKeys.reserve(static_cast<size_t>(m_entities.size()));
    for (const auto& entry : m_entities) {
        m_visitKeys.push_back(entry.first);
        m_visitValues.push_back(entry.second);
    }
    // Each key hands out its own address, so the vector must not grow until the end signal. If a
    // visitor turns 5 into 105, only the copy changes; the table still answers to 5 until
    // reconstructEntities runs.
    for (EntityKey& k : m_visitKeys)
        k.handleEntityId(visitor);
    if (!m_rootEntities.isNull())
        m_rootEntities->handleEntityId(visitor);
    visitor.apply(static_cast<const void*>(&m_owningVariation));
    // A visitor that skips this group leaves out only the base class part; the member keys, the
    // root entities and the owning variation have been offered to it by then.
    if (!visitor.skipMe(this))
        Entity::handleEntityId(visitor);
}

}  // namespace epKernel
