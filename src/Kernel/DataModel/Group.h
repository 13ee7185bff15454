// The container of the data model. What the entity base calls on its owning
// group is declared here; the group's own behaviour arrives with the group
// tables (until then these answer their failure values).
#pragma once

#include "Kernel/DataModel/Entity.h"

namespace epKernel {

class EntityModification;
class CloneContext;
class Document;

class DOCFRAME_API Group : public Entity {
public:
    Group();
    bool isGroup() const override { return true; }

    virtual Document* getGroupDocument() const;
    virtual bool addEntity(kr::Reference<Entity> entity, bool root);
    virtual bool removeEntity(Entity* entity);
    virtual void onEntityModified(const Entity* entity, EntityModification& modification);
    virtual void onEntityAdded(Entity* entity);
    virtual void entityIdChanged(const uint64_t& oldId, const uint64_t& newId);
    virtual void onInstanceAdded(Entity* instance);
    virtual void onEntityCloned(CloneContext& context, Entity* entity);
    bool addEntitySilent(kr::Reference<Entity> entity, bool root);
    bool addMemberByNameKey(EntityKeyName& keyName, Entity* entity);
    void remap(Entity* from, Entity* to, bool deep);

    // The group's own announcements (about members, too).
    void announce(EModificationType kind, Entity* member = nullptr) { modified(kind, member); }

protected:
    explicit Group(IPFContext& context);
    ~Group() override;
};

class DOCFRAME_API Document : public Group {
public:
    // Odd identifiers from a counter that starts at 1: 3, 5, 7, ...
    virtual uint64_t getNewEntityId();
    bool isDocument() const override { return true; }

protected:
    Document();
    ~Document() override;
};

}  // namespace epKernel
