// The base of every object of the document model: identity, state flags, a
// revision counter raised by every modification, and the announcement of
// each change to the owning group first and then to the entity's listeners.
#pragma once

#include <memory>

#include <cstdint>

#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/TransactedObject.h"

namespace krUtil {
struct BitField256;
}

namespace epKernel {

class EntityBulletin;
class GraphVisitor;
class EntityModification;
class EntityType;
class Document;
class IPFReadInterface;
class IPFWriteInterface;
class TransactedObjectVisitor;

class Occurrence;
class XGroupBase;

// An object other subsystems attach to an entity by name, for the entity as
// a whole or as seen through one path of instances. Not stored, not undone.
class DOCFRAME_API EntityAttribute : public epSupport::ReferenceCount {
public:
    // The modification announced when the attribute is set or removed.
    virtual int32_t modificationType() const;

protected:
    EntityAttribute() = default;
    ~EntityAttribute() override;
};

class DOCFRAME_API Entity : public TransactedObject {
public:
    enum EModificationType : int32_t {
        eNone = 0,
        eIdentity = 1,
        eShape = 2,
        eTransform = 3,
        eAppearance = 4,
        eVisibility = 5,
        eVisibilityOfGroupMember = 6,
        eValue = 7,
        eChildValue = 8,
        eMembership = 9,
        eMemberName = 10,
        eInstanceBind = 11,
        eInstanceUnbind = 12,
        eReference = 13,
        eSuppression = 14,
        eSuppressionOfGroupMember = 15,
        eThumbnail = 16,
        eSelectability = 17,
    };

    // The entity's part of a bulletin: identity and the four state flags as
    // they were before the transaction's first change.
    class DOCFRAME_API EntityTxnState : public TransactedObjectTxnState {
    public:
        static kr::Reference<ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        void setOwnerBulletin(EntityBulletin* b) { m_ownerBulletin = b; }
        EntityBulletin* getOwnerBulletin() const { return m_ownerBulletin; }
        static void setEntityOwner(Entity* entity, Group* group);
        bool visibilityChanged() const { return m_visibilityChanged; }
        bool suppressionChanged() const { return m_suppressionChanged; }
        bool selectabilityChanged() const { return m_selectabilityChanged; }
        bool volatilityChanged() const { return m_volatilityChanged; }

    protected:
        EntityTxnState() = default;
        ~EntityTxnState() override = default;

    private:
        Group* m_group = nullptr;
        uint64_t m_id = 0;
        EntityKey m_key;
        EntityBulletin* m_ownerBulletin = nullptr;
        uint32_t m_flags = 0;
        bool m_visibilityChanged = false;
        bool m_suppressionChanged = false;
        bool m_selectabilityChanged = false;
        bool m_volatilityChanged = false;
        int32_t m_unique = -1;
    };

    static bool registerType(AddIn* addIn);
    static EntityType* type();

    // Attributes by name; a null occurrence stands for the entity as a
    // whole. The lookup takes the exact path, else the longest prefix.
    EntityAttribute* getAttribute(const krString::ConstantCString& name, Occurrence* occurrence) const;
    void setAttribute(const krString::ConstantCString& name, EntityAttribute& attribute, Occurrence* occurrence);
    void removeAttribute(const krString::ConstantCString& name, Occurrence* occurrence);

    kr::Reference<Bulletin> createBulletin(int kind) override;
    kr::Reference<ITxnState> createTxnState(Bulletin* bulletin) override;
    bool isEntity() const override { return true; }
    void setTransient(bool on) override;
    void txnDestroy() override;
    virtual const EntityType& getType() const;
    virtual Document* getDocument() const;
    virtual bool isInstance() const { return false; }
    virtual bool isOwner() const { return false; }
    virtual bool isAllowedToOwn(const EntityType&) const { return false; }
    virtual void takeOwnershipOf(Entity*) {}
    virtual void handleProperty(TransactedObjectVisitor&) {}
    virtual void handleEntityId(TransactedObjectVisitor& visitor);
    virtual void write(IPFWriteInterface* writer, bool skipIfDefined);
    virtual void migrate(int revision) {}
    // Copies the source's flags, key and identifier into this new copy and
    // places it with the copy's owner.
    void deepCopy(CloneContext& context) override;
    // A copy of the entity; classes that can be cloned override it.
    virtual kr::Reference<Entity> clone(CloneContext&) { return kr::Reference<Entity>(); }
    // Makes the key name unique in the owning group; the key name.
    EntityKeyName createKeyName();
    // A fresh identity in the group.
    void resetKey(Group* group);
    virtual void dotLabel(krString::CString& label) const;
    // A walk visits the entity as a leaf.
    virtual void accept(GraphVisitor& visitor, Entity* parent);

    uint64_t getId() const { return m_id; }
    // The name key when named, else the key of the identifier.
    EntityKey getKey() const { return m_key.isName() ? m_key : EntityKey(m_id); }
    const krString::DynamicIString& getName() const { return m_key.getName(); }
    bool is(const EntityKey& key) const;
    int getUnique() const { return m_unique; }
    // Changes the number; with rekey the entity is registered again in its
    // group under the new number.
    void setUnique(int unique, bool rekey);
    // The key name in the group (the owning one for null); raises an
    // unnumbered entity to 0.
    EntityKeyName getKeyName(Group* group);
    void setUniqueName(const krString::IString& name);
    // The name shown to the user: name or type name, and the number when
    // above 0.
    virtual krString::IString getDisplayName() const;
    uint64_t getRevisionIndex() const { return m_revisionIndex; }
    int getCurrentRevID() const;
    void setPrevSavedRevId(int rev) { m_prevSavedRevId = rev; }
    int getPrevSavedRevId() const { return m_prevSavedRevId; }
    bool validPrevSavedRevId() const { return m_prevSavedRevId >= 0; }

    bool isSuppressed() const { return m_flags & kSuppressed; }
    bool isVisible() const { return m_flags & kVisible; }
    bool isSelectable() const { return m_flags & kSelectable; }
    bool isVolatile() const { return m_flags & kVolatile; }
    bool isDrawnSymmetric() const { return m_flags & kDrawnSymmetric; }
    bool isOwnedByGroup() const { return m_flags & kOwnedByGroup; }
    void setSuppressed(bool on);
    void setVisible(bool on);
    void setSelectable(bool on);
    void setVolatile(bool on);
    void setDrawnSymmetric(bool on);
    void setGroupOwns(bool on) { setBit(kOwnedByGroup, on); }

    krRTB::SignalArg<EntityModification&>& getSignal() const { return m_signal; }
    krRTB::SignalClient& signalClient() { return m_client; }
    // Calls the creation hook; every creator and factory calls it once.
    void notifyEntityCreated() { onEntityCreated(); }

    // Names the entity; the key name it is registered under in its group.
    virtual EntityKeyName setName(const krString::DynamicIString& name, int unique);

    // For readers and creators: the name as read from a file.
    void _io_setName(const krString::DynamicIString& name);
    void _io_setVisible(bool on) { setBit(kVisible, on); }

    // Assigns an odd identifier once; false for even, equal or second ones.
    virtual bool setId(uint64_t id);

protected:
    Entity();
    // Made by a creator from a persistence context: not drawn symmetric
    // until its stored flags are read.
    explicit Entity(IPFContext& context);
    ~Entity() override;

    virtual void setMembership(Group* group);
    virtual bool resolveName() { return false; }
    virtual void modified(EModificationType kind, Entity* member = nullptr);
    virtual void writeData(IPFWriteInterface* writer);
    virtual void readData(IPFReadInterface* reader);
    virtual void onEntityCreated() { transact(0); }
    // A cross-group reference held by the entity changed.
    virtual void xGroupRefModified(XGroupBase* reference, Entity* target, bool force, bool revisionChanged,
                                   const krUtil::BitField256& changes);
    virtual void doPostRestoreUpdate() {}
    // Re-announces what an undo or redo changed of the four state flags.
    void txnModify() override;

    void notifyEntityAdded();
    // Forwards a member's modification as eChildValue; the revision index
    // stays.
    void resend(EntityModification& modification) const;
    void setNeedPostRestoreUpdate(bool on) { setBit(kNeedPostRestoreUpdate, on); }
    bool needPostRestoreUpdate() const { return m_flags & kNeedPostRestoreUpdate; }
    // The naming operations set the key through this.
    void setKey(const EntityKey& key) { m_key = key; }


private:
    // The first free number of an unnamed entity from the probe on (its
    // own key name); `taken` says the probe is known to be taken.
    EntityKeyName nextFreeUnnamedKeyName(Group& group, EntityKeyName probe, bool taken);
    friend class EntityType;
    friend class ExplicitMemberDesc;
    friend class ICreator;
    friend class Group;
    friend class XGroupBase;
    friend class PFSceneUpdaterManager;
    friend class PFTypeWrapper;

    enum : uint32_t {
        kSuppressed = 1u << 0,
        kVisible = 1u << 1,
        kSelectable = 1u << 2,
        kVolatile = 1u << 3,
        kDrawnSymmetric = 1u << 4,
        kNeedPostRestoreUpdate = 1u << 5,
        kOwnedByGroup = 1u << 6,
        kTxnFlags = kSuppressed | kVisible | kSelectable | kVolatile,
    };
    void setBit(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    void announce(EntityModification& record) const;

    struct AttributeTable;
    mutable krRTB::SignalArg<EntityModification&> m_signal;
    krRTB::SignalClient m_client;
    uint64_t m_id;
    EntityKey m_key;
    std::unique_ptr<AttributeTable> m_attributes;
    uint64_t m_revisionIndex;
    int32_t m_prevSavedRevId;
    int32_t m_unique;
    // Stored whole as "m_entityFlags".
    uint32_t m_flags;
};

// The record every listener of an entity receives.
class DOCFRAME_API EntityModification {
public:
    EntityModification(Entity* entity, Entity::EModificationType type)
        : m_entity(entity), m_modified(nullptr), m_type(type), m_cause(nullptr)
    {
    }
    EntityModification(Entity* entity, Entity::EModificationType type, Entity* modified)
        : m_entity(entity), m_modified(modified), m_type(type), m_cause(nullptr)
    {
    }
    EntityModification(Entity* entity, Entity::EModificationType type, EntityModification& cause)
        : m_entity(entity), m_modified(nullptr), m_type(type), m_cause(&cause)
    {
    }
    Entity* getEntity() const { return m_entity; }
    Entity* getModifiedEntity() const { return m_modified; }
    Entity::EModificationType getType() const { return m_type; }
    EntityModification* getCause() const { return m_cause; }

private:
    Entity* m_entity;
    Entity* m_modified;
    Entity::EModificationType m_type;
    EntityModification* m_cause;
};

// "Entity::eValue" and so on; "<implementation error>" for other values.
DOCFRAME_API const char* enumName(Entity::EModificationType type);

}  // namespace epKernel
