// The container of the data model. What the entity base calls on its owning
// group is declared here; the group's own behaviour arrives with the group
// tables (until then these answer their failure values).
#pragma once

#include <unordered_set>

#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/Entity.h"

namespace epKernel {

class EntityModification;
class CloneContext;
class Document;
class Instance;

class DOCFRAME_API Group : public Entity {
public:
    Group();
    bool isGroup() const override { return true; }
    void accept(GraphVisitor& visitor, Entity* parent) override;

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
    // The group's name tables.
    bool nameEntity(Entity* entity, EntityKey& key, const krString::DynamicIString& name);
    bool renameEntity(Entity* entity, EntityKey& key, const krString::DynamicIString& name, int oldUnique);
    int getEntities(EntityKeyName& keyName, kr::vector<Entity*>& entities) const;
    Entity* getEntity(EntityKeyName& keyName) const;
    void removeMember(Entity* entity);
    void addMember(Entity* entity, bool byName);
    void remap(Entity* from, Entity* to, bool deep);

    // The instances the group contains, in order; their number.
    // Whether members of the type may join the group.
    virtual bool isAllowed(const EntityType* type) const;
    virtual int getAllInstances(kr::vector<Instance*>& instances) const;
    // The instances elsewhere that show this group; their number.
    virtual int getAllInstancedBy(kr::vector<Instance*>& instances) const;
    virtual bool isRootGroup() const;
    virtual bool isComponent() const;
    // 0 loaded, 1 summary only, 2 not set, 3 made in memory, 4 loading.
    int getLoadStatus() const;

    // The group's own announcements (about members, too).
    void announce(EModificationType kind, Entity* member = nullptr) { modified(kind, member); }

protected:
    explicit Group(IPFContext& context);
    ~Group() override;
};

// A group shown inside another group.
class DOCFRAME_API Instance : public Entity {
public:
    Instance();
    bool isInstance() const override { return true; }
    void accept(GraphVisitor& visitor, Entity* parent) override;
    // The group shown when the instance is bound, else null.
    virtual Group* getGroupIfBound() const;

protected:
    ~Instance() override;
};

// The groups at the root of the instance structure above a group (root
// groups and components), once per path; -1 for a null group.
DOCFRAME_API int findRootOwners(const Group* group, kr::vector<Group*>& result);
// The instances from the target out to the first candidate that leads to
// it (target first, candidate last); the candidate's index, or -1.
DOCFRAME_API int findInstancePath(const Instance* target, kr::vector<Instance*>& candidates,
                                  kr::vector<Instance*>& path);

class DOCFRAME_API Document : public Group {
public:
    // Identity and the documents it refers to.
    const DocumentId& getDocumentId() const;
    DocumentKey* getSelfKey() const { return m_selfKey.get(); }
    kr::Reference<DocumentKey> getDocumentKey(Document* target);
    kr::Reference<DocumentKey> getDocumentKey(const DocumentId& id);
    DocumentKey* hasReferenceTo(const DocumentId& id) const;
    void releaseDocumentKey(DocumentKey* key);
    const std::unordered_set<DocumentKey*>& getReferencedDocs() const { return m_referenced; }
    int getReferenced(std::unordered_set<Document*>& out) const;
    int getReferencedBy(std::unordered_set<Document*>& out) const;
    void addReferenceFrom(Document* document);
    void removeReferenceFrom(Document* document);
    // The file the document was read from or saved to; empty when new.
    krString::IString getFilename() const;

    // Odd identifiers from a counter that starts at 1: 3, 5, 7, ...
    virtual uint64_t getNewEntityId();
    void setNeedSave(bool on);
    // The group that holds the document's plain members; null when none.
    Group* getDefaultGroup() const;
    bool isDocument() const override { return true; }
    void accept(GraphVisitor& visitor, Entity* parent) override;

protected:
    // A new document has a valid identity from the start.
    Document();
    // A document being read takes its identity from the file.
    explicit Document(IPFContext& context);
    ~Document() override;
    // Takes the identity read from a file once; false for a second valid one.
    virtual bool setDocumentId(const DocumentId& id);
    // Follows a new file name in the identity and in the keys that name it.
    void onFilenameChanged();

private:
    kr::Reference<DocumentKey> makeSelfKey(const DocumentId& id);
    mutable kr::Reference<DocumentKey> m_selfKey;
    mutable std::unordered_set<DocumentKey*> m_referenced;
    std::unordered_set<Document*> m_referencing;
};

}  // namespace epKernel
