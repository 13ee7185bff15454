// Key nodes spell the path from a group through instances to an entity,
// one key per step: they resolve it to the live entity, follow renames and
// deletions, accumulate the instances' placements, and tell the
// cross-group references that hold a leaf when its target may have
// changed. A cross-group reference holds such a leaf for its client.
#pragma once

#include <cstdint>

#include "Base/Utility/BitField.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/NotificationRecord.h"
#include "Kernel/Support/ReferenceCount.h"
#include "docframe_export.h"

namespace epKernel {

class Entity;
class EntityModification;
class Group;
class Instance;
class InstanceKeyNode;
class IPFReadInterface;
class Occurrence;
class TransactedObjectVisitor;
class Transformation;
class XGroupBase;

class DOCFRAME_API EntityKeyNode : public epSupport::ReferenceCount {
public:
    virtual bool isLeaf() const { return true; }
    Entity* getEntity() const { return m_entity; }
    InstanceKeyNode* getParent() const { return m_parent.get(); }
    virtual Group* getRootGroup() const;
    // The node's key, or its parent's when its own is null.
    EntityKey getKey() const;
    bool hasEntityName() const { return m_key.isName(); }
    bool getWasOnceActive() const { return m_wasOnceActive; }
    int getNumRefHolders() const { return static_cast<int>(m_holders.size()); }
    virtual void handleEntityId(TransactedObjectVisitor& visitor);
    // Writes the node's path to standard output: "/0/Inst/7".
    void print() const;
    // Tells the holders when the target may have changed.
    void checkEntityState(bool force, const krUtil::BitField256& changes);
    // A node read from a file whose target was not among the entities
    // read: found by its key in the group its path leads to, or, while that
    // group's details are still in the file, when they are loaded. The
    // nodes below an interior node follow.
    void _io_resolve();
    // The target; a node without one looks it up through its path (its
    // key in the group the path leads to), as far as that group is loaded.
    Entity* resolve();

protected:
    friend class InstanceKeyNode;
    friend class Occurrence;
    friend class XGroupBase;
    friend class EntityKeyNodeType;
    friend class XGroupBaseType;
    friend class Group;
    EntityKeyNode(const EntityKey& key, InstanceKeyNode* parent);
    EntityKeyNode(Entity* entity, InstanceKeyNode* parent);
    ~EntityKeyNode() override;
    virtual void updateTransform(bool) {}
    virtual void deactivate();
    virtual void deactivateEntity(Entity* entity);
    void addRefHolder(XGroupBase* holder);
    void removeRefHolder(XGroupBase* holder);
    void setEntity(Entity* entity);
    bool revIndexChanged() const;
    void targetModified(EntityModification& modification);
    void targetDeleted(const epSupport::ReferenceCount* object);
    void groupModified(EntityModification& modification);
    void printPath() const;
    // Whether the node may stand for the entity: bound to it, or unbound
    // with its key and, when the file named one, its identifier.
    bool mayDesignate(const Entity* entity) const;
    void waitForLoad(Group* group);
    // The group the node's key is looked up in, and the member found there.
    Group* pathGroup() const;
    Entity* findInPath(Group* group) const;

    // Receives the target's and the waiting group's signals.
    struct Watch : krRTB::SignalClient {
        EntityKeyNode* node = nullptr;
        void onTargetModified(EntityModification& m) { node->targetModified(m); }
        void onTargetDeleted(const epSupport::ReferenceCount* o) { node->targetDeleted(o); }
        void onGroupModified(EntityModification& m) { node->groupModified(m); }
    };
    Watch m_watch;
    kr::vector<XGroupBase*> m_holders;
    kr::Reference<InstanceKeyNode> m_parent;
    EntityKey m_key;
    Entity* m_entity = nullptr;
    Group* m_waitingOn = nullptr;
    // The group whose load the node waits for.
    Group* m_waitingForLoad = nullptr;
    // The identifier of the target the file named: entities of one name
    // are told apart by it.
    uint64_t m_storedId = 0;
    uint64_t m_revisionSeen = 0;
    bool m_wasOnceActive = false;
};

class DOCFRAME_API InstanceKeyNode : public EntityKeyNode {
public:
    // The root of a group's paths.
    explicit InstanceKeyNode(Group* group);
    bool isLeaf() const override { return false; }
    const kr::vector<EntityKeyNode*>& getChildren() const { return m_children; }
    int getNumChildren() const { return static_cast<int>(m_children.size()); }
    Instance* getInstance() const;
    Group* getRootGroup() const override;
    InstanceKeyNode* hasPathTo(const Instance* instance) const;
    InstanceKeyNode* hasPathTo(const EntityKey& key) const;
    EntityKeyNode* hasEntityKeyNode(const EntityKey& key) const;
    // The child for the instance, made when missing; null when a leaf
    // holds the instance's key.
    kr::Reference<InstanceKeyNode> getPathTo(Instance* instance);
    kr::Reference<EntityKeyNode> getEntityKeyNode(Entity* entity);
    const Transformation& getTransform() const { return *m_transform; }
    bool isTransformDirty() const;
    bool checkTransformNF();
    void updateTransform(bool recursive) override;
    void watch(int type, bool on);
    // Marks the watched types whose stamps moved; whether any did.
    bool compareAndSync(krUtil::BitField256& changes);
    void handleEntityId(TransactedObjectVisitor& visitor) override;
    void deactivate() override;
    void deactivateEntity(Entity* entity) override;
    void dumpTree() const;
    // The interior node a stored reference named in the read pass, else null.
    static InstanceKeyNode* _io_find(void* object, IPFReadInterface* reader);
    // Takes over the children of a tree read from a file: children of a
    // key this node has already are merged into them, and the holders of
    // a leaf it replaces move to its own leaf.
    void _io_adopt(InstanceKeyNode* other);
    // The root's group goes: the paths that outlive it have no root group.
    void detachRootGroup()
    {
        if (!m_parent)
            m_entity = nullptr;
    }

protected:
    friend class EntityKeyNode;
    friend class Occurrence;
    friend class EntityKeyNodeType;
    friend class Group;
    InstanceKeyNode(const EntityKey& key, InstanceKeyNode* parent);
    InstanceKeyNode(Instance* instance, InstanceKeyNode* parent);
    ~InstanceKeyNode() override;
    EntityKeyNode* findChild(const EntityKey& key) const;
    EntityKeyNode* findChild(const Entity* entity) const;
    void removeChild(EntityKeyNode* child);
    void getParentTransform(Transformation& out) const;

private:
    kr::vector<EntityKeyNode*> m_children;
    kr::Reference<Transformation> m_transform;
    NotificationField m_transformSeen;
    NotificationRecord m_watched;
    uint8_t m_watchedTypes = 0;
};

// A reference from an entity to an entity of another group, along a path
// of instances; its client hears when the target may have changed.
class DOCFRAME_API XGroupBase {
public:
    XGroupBase() = default;
    XGroupBase(const XGroupBase& other);
    XGroupBase(Instance* instance, Entity* target, Entity* client);
    XGroupBase(Occurrence* occurrence, Occurrence* occurrence2, Entity* target, Entity* client);
    XGroupBase(Occurrence* occurrence, Entity* target, Entity* client);
    XGroupBase(Entity* target, Entity* client);
    virtual ~XGroupBase();
    XGroupBase& operator=(const XGroupBase& other);

    EntityKeyNode* getKey() const { return m_key.get(); }
    // The target, looked up through the path when the key node has none.
    Entity* getTarget() const { return m_key ? m_key->resolve() : nullptr; }
    Entity* getClient() const { return m_client; }
    void setClient(Entity* client) { m_client = client; }
    void clear();
    void watch(int type, bool on);
    void possibleModification(bool force, bool revisionChanged, const krUtil::BitField256& changes);

protected:
    friend class XGroupBaseType;
    friend class InstanceKeyNode;
    void constructKeyNode(Occurrence* occurrence, Occurrence* occurrence2, Entity* target);

private:
    kr::Reference<EntityKeyNode> m_key;
    Entity* m_client = nullptr;
};

// A cross-group reference whose target is of class T. It adds no state, so
// it is stored as "XGroupBase" like its base.
template <class T>
class XGroupRef : public XGroupBase {
public:
    XGroupRef() = default;
    XGroupRef(const XGroupRef& other) = default;
    explicit XGroupRef(const XGroupBase& other) : XGroupBase(other) {}
    XGroupRef(Instance* instance, T* target, Entity* client) : XGroupBase(instance, target, client) {}
    XGroupRef(Occurrence* occurrence, Occurrence* occurrence2, T* target, Entity* client)
        : XGroupBase(occurrence, occurrence2, target, client)
    {
    }
    XGroupRef(Occurrence* occurrence, T* target, Entity* client) : XGroupBase(occurrence, target, client) {}
    XGroupRef(T* target, Entity* client) : XGroupBase(target, client) {}
    XGroupRef& operator=(const XGroupRef& other)
    {
        XGroupBase::operator=(other);
        return *this;
    }
    XGroupRef& operator=(const XGroupBase& other)
    {
        XGroupBase::operator=(other);
        return *this;
    }

    // The target, null when the reference is empty, the target is gone or
    // is no T.
    T* get() const
    {
        EntityKeyNode* key = getKey();
        return key ? dynamic_cast<T*>(key->getEntity()) : nullptr;
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
};

}  // namespace epKernel
