// An entity as seen through one occurrence of a view: the pair that tools,
// selections and drawing pass around instead of a bare entity. The handle
// holds the occurrence weakly and is invalid once the occurrence goes; it
// never counts the entity.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class Group;
class Instance;
class Occurrence;
class PropertyDescriptor;
class Transformation;

template <class T>
class EntityOccurrence;

class DOCFRAME_API EntityOccurrenceBase {
public:
    enum EKind : int32_t { eNoKind = 0, eEntityKind = 1, eGroupKind = 2, eDocumentKind = 3 };

    EntityOccurrenceBase(const EntityOccurrenceBase& other) = default;
    EntityOccurrenceBase& operator=(const EntityOccurrenceBase& other) = default;
    ~EntityOccurrenceBase();

    bool isValid() const { return m_entity && m_occurrence.get(); }
    explicit operator bool() const { return isValid(); }
    bool operator!() const { return !isValid(); }
    bool isEntity() const { return m_kind == eEntityKind; }
    bool isGroup() const { return m_kind == eGroupKind; }
    bool isDocument() const { return m_kind == eDocumentKind; }
    int32_t getKind() const { return m_kind; }
    Occurrence* getOccurrence() const { return m_occurrence.get(); }
    Entity* getEntityPointer() const { return m_entity; }
    const EntityKey& getKey() const { return m_key; }
    // The occurrence's placement; the handle must be valid.
    const Transformation& getTransformation() const;
    EntityOccurrence<Entity> getEntityOccurrence(const EntityKey& key) const;
    EntityOccurrence<Entity> getEntityOccurrence(Entity* entity) const;
    // The group the instance shows, through this occurrence's descendant
    // for the instance.
    EntityOccurrence<Group> followInstance(Instance* instance) const;

protected:
    EntityOccurrenceBase();
    // Keyed by identifier, also for a named entity.
    EntityOccurrenceBase(Occurrence* occurrence, Entity* entity);
    // The member of the occurrence's group under the key, if any.
    EntityOccurrenceBase(Occurrence* occurrence, const EntityKey& key);

    Entity* m_entity;
    epSupport::WeakReference<Occurrence> m_occurrence;
    EntityKey m_key;
    int32_t m_kind;
};

template <class T>
class EntityOccurrence : public EntityOccurrenceBase {
public:
    EntityOccurrence() = default;
    EntityOccurrence(Occurrence* occurrence, T* entity) : EntityOccurrenceBase(occurrence, entity) {}
    EntityOccurrence(Occurrence* occurrence, const EntityKey& key) : EntityOccurrenceBase(occurrence, key) {}
    T* getEntity() const { return static_cast<T*>(m_entity); }
    T* operator->() const { return getEntity(); }
};

// Replacement entities per property for a target entity: the record only;
// nothing is stored or applied.
class DOCFRAME_API EntityOverride : public epSupport::ReferenceCount {
public:
    static kr::Reference<EntityOverride> create(Entity* target);
    EntityOverride(const EntityOverride& other);
    EntityOverride& operator=(const EntityOverride& other);
    ~EntityOverride() override;
    Entity* getTargetEntity() const { return m_target; }
    void* getOverrides() const { return m_overrides; }
    void setPropertyOverride(const PropertyDescriptor&, Entity*) {}
    Entity* getPropertyOverride(const PropertyDescriptor&) const { return nullptr; }
    void applyTo(Group*, Entity*) {}

protected:
    EntityOverride(Entity* target, void* overrides);

private:
    Entity* m_target;
    void* m_overrides;
};

}  // namespace epKernel
