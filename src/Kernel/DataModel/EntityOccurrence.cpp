/*
 * Builds handles that pair an entity with the occurrence it is seen through, and leads from one
 * handle to others by way of that occurrence. Each step fetches the occurrence from the weak
 * reference again, and an empty handle is the answer when it has gone. EntityOverride, in
 * contrast, counts its target and so keeps it alive.
 */
#include "Kernel/DataModel/EntityOccurrence.h"

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"

namespace epKernel {

EntityOccurrenceBase::EntityOccurrenceBase() : m_entity(nullptr), m_kind(eNoKind) {}

EntityOccurrenceBase::EntityOccurrenceBase(Occurrence* occurrence, Entity* entity)
    : m_entity(entity), m_occurrence(occurrence), m_kind(eNoKind)
{
    // Without an entity the handle keeps the occurrence, but has a null key and no kind, and is
    // not valid.
    if (!entity)
        return;
    m_key = EntityKey(entity->getId());
    // The document test comes first, so an entity that answers yes to both tests is a document
    // here.
    m_kind = entity->isDocument() ? eDocumentKind : entity->isGroup() ? eGroupKind : eEntityKind;
}

EntityOccurrenceBase::EntityOccurrenceBase(Occurrence* occurrence, const EntityKey& key)
    : m_entity(nullptr), m_occurrence(occurrence), m_key(key), m_kind(eEntityKind)
{
    // With no occurrence or no group the entity stays null: the handle keeps the key but is not
    // valid.
    if (Group* g = occurrence ? occurrence->getGroup() : nullptr)
        m_entity = g->getEntity(key);
}

EntityOccurrenceBase::~EntityOccurrenceBase() = default;

const Transformation& EntityOccurrenceBase::getTransformation() const
{
    return m_occurrence.get()->getTransformation();
}

EntityOccurrence<Entity> EntityOccurrenceBase::getEntityOccurrence(const EntityKey& key) const
{
    Occurrence* o = m_occurrence.get();
    return o ? o->getEntity(key) : EntityOccurrence<Entity>();
}

EntityOccurrence<Entity> EntityOccurrenceBase::getEntityOccurrence(Entity* entity) const
{
    Occurrence* o = m_occurrence.get();
    return o ? o->getEntity(entity) : EntityOccurrence<Entity>();
}

EntityOccurrence<Group> EntityOccurrenceBase::followInstance(Instance* instance) const
{
    Occurrence* o = m_occurrence.get();
    Occurrence* below = o && instance ? o->findDescendant(instance) : nullptr;
    if (!below)
        return EntityOccurrence<Group>();
    // The new handle pairs the descendant occurrence with the instance's group, so placement and
    // content come from the same instance.
    return EntityOccurrence<Group>(below, instance->getGroup());
}

// ---- overrides ----------------------------------------------------------------------------------

EntityOverride::EntityOverride(Entity* target, void* overrides) : m_target(target), m_overrides(overrides)
{
    if (m_target)
        m_target->ref();
}

EntityOverride::EntityOverride(const EntityOverride& other)
    : epSupport::ReferenceCount(other), m_target(other.m_target), m_overrides(other.m_overrides)
{
    if (m_target)
        m_target->ref();
}

EntityOverride& EntityOverride::operator=(const EntityOverride& other)
{
    // The new target is counted before the old one is released; otherwise assigning an override to
    // itself could drop the last reference to the target.
    if (other.m_target)
        other.m_target->ref();
    if (m_target)
        m_target->unref();
    m_target = other.m_target;
    // The overrides pointer is shared between copies, and the destructor leaves it alone.
    m_overrides = other.m_overrides;
    return *this;
}

EntityOverride::~EntityOverride()
{
    if (m_target)
        m_target->unref();
}

kr::Reference<EntityOverride> EntityOverride::create(Entity* target)
{
    return kr::Reference<EntityOverride>(new EntityOverride(target, nullptr));
}

}  // namespace epKernel
