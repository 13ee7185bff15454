// How an instance names the group it shows: the key of the group's
// document and, inside it, the group's identifier or name; identifier 0
// without a name stands for the document's default group. Overrides of a
// shown group are recorded by name only: they store and apply nothing.
#pragma once

#include <cstdint>

#include "Base/Utility/Intern.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedMap.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "docframe_export.h"

namespace epKernel {

class Document;
class Entity;
class EntityOverride;
class Group;
class Instance;
class TransactedObjectVisitor;

class DOCFRAME_API GroupKey {
public:
    GroupKey() = default;
    GroupKey(const GroupKey& other) { cache(other); }
    // The copy; plain assignment leaves the key as it is.
    void cache(const GroupKey& other);

    void setKey(kr::Reference<DocumentKey> key, uint64_t groupId);
    void setKey(kr::Reference<DocumentKey> key, const krString::DynamicIString& name);
    uint64_t getGroupId() const { return m_groupId; }
    const krString::DynamicIString& getGroupName() const { return m_name; }
    DocumentKey* getDocumentKey() const { return m_documentKey.get(); }
    // Not valid without a document key.
    DocumentId getDocumentId() const;
    Document* isDocumentBound() const;
    // The named group in the bound document; opens nothing.
    Group* getGroupIfBound() const;
    void handleEntityId(TransactedObjectVisitor& visitor);

    // Same document identifier text and group identifier; names are not
    // compared.
    bool operator==(const GroupKey& other) const;
    bool operator!=(const GroupKey& other) const { return !(*this == other); }

protected:
    friend class Instance;
    GroupKey& operator=(const GroupKey&) { return *this; }
    // Binds the document for the instance, then finds the group in it.
    Group* bindInstance(Instance* instance);
    void unbindInstance(Instance* instance);
    void txnBindInstance(Instance* instance);
    void modifyDocumentKey(Document* document);

private:
    Group* findIn(Document* document) const;
    kr::Reference<DocumentKey> m_documentKey;
    uint64_t m_groupId = 0;
    krString::DynamicIString m_name;
};

class DOCFRAME_API GroupOverride : public epSupport::ReferenceCount {
public:
    using EntityOverrides = kr::unordered_map<Entity*, kr::Reference<EntityOverride>>;
    using InstanceOverrides = kr::unordered_map<Instance*, GroupOverride>;

    static kr::Reference<GroupOverride> create(Group* target);
    GroupOverride(const GroupOverride& other);
    GroupOverride& operator=(const GroupOverride& other);
    ~GroupOverride() override;

    Group* getTargetGroup() const { return m_target; }
    EntityOverrides* getEntityOverrides() const { return m_entityOverrides; }
    InstanceOverrides* getInstanceOverrides() const { return m_instanceOverrides; }
    void setEntityOverride(Entity*, EntityOverride*) {}
    void setInstanceOverride(Instance*, GroupOverride*) {}
    EntityOverride* getEntityOverride(Entity*) const { return nullptr; }
    GroupOverride* getInstanceOverride(Instance*) const { return nullptr; }
    void apply() {}

protected:
    GroupOverride(Group* target, EntityOverrides* entities, InstanceOverrides* instances);

private:
    Group* m_target;
    InstanceOverrides* m_instanceOverrides;
    EntityOverrides* m_entityOverrides;
};

}  // namespace epKernel
