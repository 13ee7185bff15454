/*
 * Holds the settings and the bookkeeping of one copy of groups or entities. A factory such as
 * cloneGroup makes a context for its kind of copy, which may sit inside an enclosing one and
 * inherit its settings. During the copy, callers record new ids, finished copies and the addresses
 * of places that refer to entities; resolveEntries and resolveAllEntities then write the final
 * values through those addresses, which must stay valid until then. These records are not shared
 * with an enclosing context.
 */
#include "Kernel/DataModel/CloneContext.h"

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Group.h"

namespace epKernel {

CloneContext::ResolveIdEntry::~ResolveIdEntry() = default;

CloneContext::CloneContext() = default;

CloneContext::CloneContext(TransactedObject* source) : m_source(source)
{
    // A null source, or one that is no entity, leaves just m_source set; so does an entity that
    // belongs to no group.
    Entity* entity = dynamic_cast<Entity*>(source);
    if (!entity)
        return;
    m_group = entity->getMembership();
    if (!m_group)
        return;
    m_owner = m_group;
    if (Document* document = m_group->getGroupDocument()) {
        m_document = document;
        m_targetOwner = document;
    }
}

CloneContext::CloneContext(CloneContext* previous, TransactedObject* source) : m_source(source)
{
    if (!previous)
        return;
    // The link is kept because shouldCloneNonGroupEntityKey walks the chain. Settings are copied
    // once, so later changes to the enclosing context do not reach this one.
    m_previous = previous;
    m_document = previous->m_document;
    m_targetOwner = previous->m_targetOwner;
    m_tempDocument = previous->m_tempDocument;
    m_group = previous->m_group;
    m_owner = previous->m_owner;
    m_rootEntity = previous->m_rootEntity;
    m_cloneGroupKey = previous->m_cloneGroupKey;
    m_cloneNonGroupEntityKey = previous->m_cloneNonGroupEntityKey;
    m_cloneTarget = previous->m_cloneTarget;
    m_cloneVariant = previous->m_cloneVariant;
    m_cloneGroup = previous->m_cloneGroup;
    m_cloneEntity = previous->m_cloneEntity;
    m_cloneInstance = previous->m_cloneInstance;
    m_duplicateGroup = previous->m_duplicateGroup;
    m_cloneReferedGroup = previous->m_cloneReferedGroup;
    m_allowChangeDisplayName = previous->m_allowChangeDisplayName;
}

CloneContext::~CloneContext() = default;

// The common start of the kinds of copy: every kind flag cleared, the
// source as the root of the copy unless an enclosing copy has one.
CloneContext CloneContext::makeKind(TransactedObject* source, CloneContext* previous)
{
    CloneContext c(previous, source);
    // Clears what the constructor took over from the enclosing copy, or two kinds could be set at
    // once. m_cloneNonGroupEntityKey is left for finishKind to work out.
    c.m_cloneGroupKey = c.m_cloneTarget = c.m_cloneVariant = c.m_cloneGroup = false;
    c.m_cloneEntity = c.m_cloneInstance = c.m_duplicateGroup = c.m_cloneReferedGroup = false;
    if (!previous)
        c.m_rootEntity = dynamic_cast<Entity*>(source);
    return c;
}

// Call this after the kind flags are set, since the answer is worked out from them. A factory that
// builds on another and changes the flags calls it again.
void CloneContext::finishKind(CloneContext*)
{
    m_cloneNonGroupEntityKey = shouldCloneNonGroupEntityKey();
}

namespace {

Document* cloneDocumentOf(Entity* entity)
{
    return entity ? entity->getDocument() : nullptr;
}

}  // namespace

CloneContext CloneContext::cloneVariant(Group* source, CloneContext* previous)
{
    CloneContext c = makeKind(source, previous);
    Document* document = cloneDocumentOf(source);
    c.m_document = document;
    c.m_targetOwner = document;
    c.m_group = document;
    c.m_owner = document;
    c.m_cloneVariant = true;
    c.m_cloneGroupKey = true;
    c.finishKind(previous);
    return c;
}

// A whole group copied for a target group: into the target's document.
CloneContext CloneContext::cloneGroup(Group* source, Group* target, CloneContext* previous)
{
    CloneContext c = makeKind(source, previous);
    Document* targetDocument = cloneDocumentOf(target);
    // The source's document, while the target owner is the target: a group from document A copied
    // for a target in B makes cloneCrossDocument answer true.
    c.m_document = cloneDocumentOf(source);
    c.m_targetOwner = target;
    c.m_group = targetDocument;
    c.m_owner = targetDocument;
    c.m_cloneGroup = true;
    c.m_cloneTarget = true;
    c.finishKind(previous);
    return c;
}

// A duplicate goes where a whole-group copy goes, as a variant keeping the
// groups' identifiers.
CloneContext CloneContext::duplicateGroup(Group* source, Group* target, CloneContext* previous)
{
    CloneContext c = cloneGroup(source, target, previous);
    // Undoes the kind that cloneGroup set; m_cloneTarget stays on.
    c.m_cloneGroup = false;
    c.m_duplicateGroup = true;
    c.m_cloneVariant = true;
    c.m_cloneGroupKey = true;
    c.finishKind(previous);
    return c;
}

CloneContext CloneContext::cloneEntity(Entity* source, Group* group, CloneContext* previous)
{
    CloneContext c = makeKind(source, previous);
    // Taken from the target group, not the source, so cloneCrossDocument answers false for this
    // context even when the source lives in another document.
    c.m_document = cloneDocumentOf(group);
    c.m_targetOwner = c.m_group = group;
    c.m_owner = group;
    c.m_cloneEntity = true;
    c.finishKind(previous);
    return c;
}

// An instance copied into a group, from the instance's own document; the
// root of the copy is the group it shows.
CloneContext CloneContext::cloneInstance(Instance* source, Group* group, CloneContext* previous)
{
    CloneContext c = cloneEntity(source, group, previous);
    // Replaces the target's document set by cloneEntity, so that a copy between documents is seen
    // as one.
    c.m_document = cloneDocumentOf(source);
    c.m_cloneEntity = false;
    c.m_cloneInstance = true;
    c.m_cloneTarget = true;
    if (!previous)
        c.m_rootEntity = source ? source->getGroupIfBound() : nullptr;
    c.finishKind(previous);
    return c;
}

CloneContext CloneContext::changeEntityId(uint64_t from, uint64_t to, CloneContext* previous)
{
    // Goes straight to the constructor, so the kind flags of an enclosing copy stay in force here.
    CloneContext c(previous, nullptr);
    c.m_srcEntityId = from;
    c.m_dstEntityId = to;
    return c;
}

// One context in the chain is enough: cloneEntity on its own gives false, but inside
// duplicateGroup it gives true.
bool CloneContext::shouldCloneNonGroupEntityKey() const
{
    for (const CloneContext* c = this; c; c = c->m_previous) {
        if (c->m_cloneGroup || c->m_duplicateGroup || c->m_cloneVariant)
            return true;
    }
    return false;
}

bool CloneContext::cloneCrossDocument() const
{
    if (!m_targetOwner)
        return false;
    return m_targetOwner->getDocument() != m_document;
}

kr::Reference<CloneContext::ResolveIdEntry> CloneContext::getEntry(uint64_t sourceId)
{
    // Looking up an unknown id creates its entry, so usages can be recorded before the new id is
    // known. hasEntry does not count such an entry until it has a valid id.
    kr::Reference<ResolveIdEntry>& entry = m_entries[sourceId];
    if (!entry)
        entry = kr::Reference<ResolveIdEntry>(new ResolveIdEntry());
    return entry;
}

bool CloneContext::hasEntry(uint64_t id) const
{
    auto it = m_entries.find(id);
    return it != m_entries.end() && isValidId(it->second->m_newId);
}

void CloneContext::setEntryId(uint64_t sourceId, uint64_t newId)
{
    getEntry(sourceId)->m_newId = newId;
}

void CloneContext::addEntryUsage(uint64_t sourceId, uint64_t* place)
{
    if (place)
        getEntry(sourceId)->m_places.insert(place);
}

// If 7 became 42, each place recorded for 7 now gets 42. An id with places but no new id leaves
// them untouched and makes the result false, while the other entries are still written. An entry
// without places does no harm.
bool CloneContext::resolveEntries()
{
    bool resolved = true;
    for (auto& [id, entry] : m_entries) {
        if (entry->m_newId == 0) {
            if (!entry->m_places.empty())
                resolved = false;
            continue;
        }
        for (uint64_t* place : entry->m_places)
            *place = entry->m_newId;
    }
    return resolved;
}

bool CloneContext::isEntityCloned(uint64_t sourceId) const
{
    return m_clonedEntities.count(sourceId) != 0;
}

void CloneContext::pushClonedEntity(uint64_t sourceId, Entity* copy)
{
    m_clonedEntities.emplace(sourceId, copy);
}

// Null may also mean that a null copy was recorded; isEntityCloned tells the two apart.
Entity* CloneContext::getClonedEntity(uint64_t sourceId) const
{
    auto it = m_clonedEntities.find(sourceId);
    return it == m_clonedEntities.end() ? nullptr : it->second;
}

// The id is later looked up as it stands in the group given to resolveAllEntities, without going
// through the new ids in m_entries.
void CloneContext::addEntityPointerUsage(uint64_t id, Entity** place)
{
    if (place)
        m_pointerUsages.emplace(id, place);
}

void CloneContext::addEntityRefUsage(uint64_t id, kr::Reference<Entity>* place)
{
    if (place)
        m_referenceUsages.emplace(id, place);
}

void CloneContext::addEntityWeakRefUsage(uint64_t id, epSupport::WeakReference<Entity>* place)
{
    if (place)
        m_weakReferenceUsages.emplace(id, place);
}

void CloneContext::resolveAllEntities(Group* group)
{
    // With a null group each recorded place is set to null, not left as it was. The group must
    // already hold the copies when this runs.
    auto memberOf = [group](uint64_t id) -> Entity* { return group ? group->getEntity(EntityKey(id)) : nullptr; };
    for (auto& [id, place] : m_pointerUsages)
        *place = memberOf(id);
    for (auto& [id, place] : m_referenceUsages)
        *place = kr::Reference<Entity>(memberOf(id));
    for (auto& [id, place] : m_weakReferenceUsages)
        *place = epSupport::WeakReference<Entity>(memberOf(id));
}

}  // namespace epKernel
