// The container of the data model: a group holds its members by identifier
// and by name, keeps its root entities alive, records what changed below it
// and takes part in undo with one snapshot of all of it. A document is the
// group at the top of a file.
#pragma once

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Base/OS/SysInfo.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/GroupKey.h"
#include "Kernel/DataModel/GroupNames.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/NotificationRecord.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Owner.h"

namespace epKernel {
class IPFObjectProxy;
class PFObjectProxyManager;
}
namespace epSupport {
class Thumbnail;
}

namespace epKernel {

class EntityModification;
class EntityCollection;
class CloneContext;
class Document;
class DocumentRevision;
class GalleryGroup;
class GroupCopiedData;
class IPFReader;
class Instance;
template <class T>
class SummaryCreator;

// Identifier keys hash by identifier, name keys by their interned text.
struct EntityKeyHash {
    size_t operator()(const EntityKey& k) const { return static_cast<size_t>(EntityKey::getHashcode(k)); }
};

// Queues groups whose changes must travel up to the groups that show them.
class DOCFRAME_API ImodificationTracker {
public:
    virtual void groupModified(Group* group) = 0;
    virtual void groupInstanceLevelChanged(Group* group, int oldLevel) = 0;
    virtual ~ImodificationTracker();
};

// The settings of one update pass.
class DOCFRAME_API UpdateContext {
public:
    UpdateContext() = default;
    UpdateContext(double value, unsigned int count, bool derived) : m_value(value), m_count(count), m_derived(derived) {}
    double getValue() const { return m_value; }
    unsigned int getCount() const { return m_count; }
    // Whether derived instances are brought up to date too.
    bool updatesDerived() const { return m_derived; }

private:
    double m_value = 0.0;
    unsigned int m_count = 0;
    bool m_derived = false;
};

class DOCFRAME_API Group : public Entity, public IOwner {
public:
    enum ELoadStatus : int32_t {
        eLoaded = 0,
        eSummaryOnly = 1,
        eStatus2 = 2,
        eMadeInMemory = 3,
        eLoadingProxy = 4,
    };
    using EntityMap = kr::unordered_map<EntityKey, Entity*, EntityKeyHash>;
    using NameMap = GroupNameTable;

    // What undo and redo exchange with a group: both member maps, the root
    // entities, identity, flags and level, and afterwards which members the
    // exchange brought. A modification step keeps, instead of whole maps,
    // the chains of the member table and the name entries it changed, each
    // as it was before the step's first change of it, so that the record
    // does not grow with the group; creation, deletion and a step that
    // grows the member table (its order then changes throughout) keep the
    // maps whole.
    class DOCFRAME_API GroupTxnState : public EntityTxnState {
    public:
        static kr::Reference<ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        const EntityMap& getAddedEntities() const { return m_added; }
        // Member entries and name entries held, whole maps counted whole;
        // for tests of what a step keeps.
        int keptMemberEntries() const;
        int keptNameEntries() const;
        bool keepsWholeMaps() const { return m_wholeMaps; }

    protected:
        friend class Group;
        // Out of line: the members' destructors need the complete
        // collection type.
        GroupTxnState();
        ~GroupTxnState() override;
        // A member that goes leaves the recorded tables too, so that no
        // exchange hands back a freed entity.
        virtual void forget(Entity* entity);

    private:
        // One chain of the member table: its bucket and its entries, head
        // first; undo puts back the very chain, and with it the order the
        // members are saved in.
        struct KeptChain {
            int32_t bucket = 0;
            std::vector<std::pair<EntityKey, Entity*>> entries;
        };
        // A name entry and its bearer (null when the key was free).
        struct KeptName {
            EntityKeyName key;
            Entity* bearer = nullptr;
        };
        void attach(Group* group);
        void keepChain(const Group& group, const EntityKey& key);
        void keepName(const Group& group, const EntityKeyName& key);
        // Turns a per-entry record into whole maps as they were at the start
        // of the step, from the maps as they are after it.
        void makeWhole(const EntityMap& entitiesNow, const NameMap& namesNow);
        // Takes in the record of the step folded after this one.
        void absorbNewer(const GroupTxnState& newer);
        void restoreKept(Group* group);
        Group* m_group = nullptr;
        std::vector<KeptChain> m_chains;
        std::vector<KeptName> m_keptNames;
        int32_t m_buckets = 0;
        bool m_wholeMaps = true;
        EntityMap m_entities;
        EntityMap m_added;
        NameMap m_names;
        // Counted, so that a collection a later change dropped is still
        // there to be given back.
        kr::Reference<EntityCollection> m_roots;
        uint64_t m_owningVariation = 0;
        uint32_t m_flags = 0;
        ELoadStatus m_loadStatus = eMadeInMemory;
        krOS::Uuid m_revision;
        int32_t m_instanceLevel = 0;
    };

    static bool registerType(AddIn* addIn);
    static EntityType* type();
    const EntityType& getType() const override;
    // A new group, added to the owner when one is given (null when the owner
    // refuses groups); bit 1 of the flags makes it transactable.
    static kr::Reference<Group> create(Document* owner, int flags);
    static kr::Reference<Entity> createEntity(Group* owner, int flags);
    // Installs the process-wide tracker (null removes it).
    static void setModificationTracker(ImodificationTracker* tracker);
    static ImodificationTracker* getModificationTracker();

    // ---- entity and owner faces ----
    Group* getTxnGroup() const override { return const_cast<Group*>(this); }
    bool isGroup() const override { return true; }
    bool isOwner() const override { return true; }
    void setTransactable(bool on) override;
    void txnDestroy() override;
    void txnNotify(Bulletin* bulletin) override;
    kr::Reference<Bulletin> createBulletin(int kind) override;
    void updateBulletinType(int from, int to) override;
    void handleEntityId(TransactedObjectVisitor& visitor) override;
    void accept(GraphVisitor& visitor, Entity* parent) override;
    bool dump(DumpFile& file, int indent, const char* tag) override;
    // Groups are copied by making variants, never cloned.
    kr::Reference<Entity> clone(CloneContext&) override { return kr::Reference<Entity>(); }
    int getNumEntities() const override;
    int getAllEntities(kr::vector<Entity*>& entities) const override;
    void handleEntities(TransactedObjectVisitor& visitor) override;

    virtual Document* getGroupDocument() const;

    // ---- membership and lookup ----
    // Plain groups own no groups: they show them through instances.
    virtual bool isAllowed(const EntityType& type) const;
    virtual bool addEntity(kr::Reference<Entity> entity, bool addToRoots);
    // Takes the entity out of the root entities; it stays a member.
    virtual bool removeEntity(Entity* entity);
    virtual Entity* getEntity(const EntityKeyName& keyName) const;
    // Null when no member or more than one bears the name.
    virtual Entity* getEntity(const krString::DynamicIString& name) const;
    virtual Entity* getEntity(const EntityKey& key) const;
    // Appends the members that bear the name; the list's size.
    virtual int getEntities(const krString::DynamicIString& name, kr::vector<Entity*>& entities) const;
    virtual void updateThumbnail(int, int) {}
    virtual void postRestore();
    virtual void onInstanceAdded(Entity* instance);
    virtual void onInstanceRemoved(Entity* instance);
    // The instances the group contains, in order; their number.
    virtual int getAllInstances(kr::vector<Instance*>& instances) const;
    // The instances elsewhere that show this group; their number.
    virtual int getAllInstancedBy(kr::vector<Instance*>& instances) const;
    virtual void onEntityAdded(Entity* entity);
    virtual void onEntityRemoved(Entity* entity);
    virtual void onEntityModified(const Entity* entity, EntityModification& modification);
    virtual void onEntityCloned(CloneContext& context, Entity* entity);
    virtual void resolveNameMap(bool skip);
    virtual void doLocalUpdate(const UpdateContext&) {}
    virtual void addingEntity(Entity*) {}
    virtual void removingEntity(Entity*) {}
    virtual void txnAddEntity(Entity* entity);
    virtual void txnRemoveEntity(Entity* entity);

    // Moves a member into another group of the same document.
    bool transferEntity(Entity* entity, Group* target);
    bool hasEntity(const EntityKey& key) const { return m_entities.contains(key); }
    bool hasEntity(const EntityKeyName& keyName) const { return m_names.contains(keyName); }
    Entity* getRootEntity(const uint64_t& id) const;
    Instance* getInstance(const EntityKey& key) const;
    // Members under identifier keys; the list is emptied first.
    int getAllMembers(kr::vector<Entity*>& entities) const;
    // Appends members of the type, under any key; the list's size.
    int getAllMembersOfType(const EntityType& type, kr::vector<Entity*>& entities) const;
    bool hasMemberOfType(const EntityType& type) const;
    int getAllDescendantsOfType(const EntityType& type, kr::vector<Entity*>& entities) const;
    // The keys of the root entities.
    std::vector<EntityKey> getAllEntityKeys() const;
    int getNumMembers() const;
    // Whether a member is of a kind some caller lists often.
    using MemberKindTest = bool (*)(const Entity*);
    // The members under identifier keys that pass the test, by identifier;
    // the list's size. The first ask for a test walks every member; from
    // then on the kind's list is kept as members join (also back through
    // undo and redo), so that a group of many members lists its few of a
    // kind without walking the rest.
    int getMembersOfKind(MemberKindTest test, kr::vector<Entity*>& entities) const;
    // True for null; otherwise whether binding the other group here would
    // close a cycle.
    bool connectionCheck(Group* other);

    // ---- names (called by the entity's naming operations) ----
    bool nameEntity(Entity* entity, EntityKey& key, const krString::DynamicIString& name);
    bool renameEntity(Entity* entity, EntityKey& key, const krString::DynamicIString& name, int oldUnique);
    bool addMemberByNameKey(const EntityKeyName& keyName, Entity* entity);
    int findEntitiesByNameKey(const EntityKeyName& query, kr::vector<Entity*>& entities) const;
    // The highest unique number borne under the query's name and scope;
    // -1 when none bears it.
    int32_t getHighestUniqueOfName(const EntityKeyName& query) const { return m_names.highestUnique(query); }
    // For unnamed entities of the type in the scope: every number below
    // the answer is known to be taken.
    int getUnnamedHint(const Group* scope, const EntityType* type) const;
    bool addMember(kr::Reference<Entity> entity, bool notify);
    bool removeMember(Entity* entity);
    // A member about to be deleted for good leaves the tables and the
    // recorded snapshots, also while undo or redo replays.
    void memberDeleted(Entity* entity);
    bool addEntitySilent(kr::Reference<Entity> entity, bool addToRoots);
    bool removeEntitySilent(Entity* entity);
    // `to` takes `from`'s place under its identifier and name.
    bool remap(Entity* from, Entity* to, bool removeFromRoots);
    void entityIdChanged(const uint64_t& oldId, const uint64_t& newId);

    // ---- identity ----
    const krOS::Uuid& getCreationGUID() const { return m_creationId; }
    const krOS::Uuid& getRevisionGUID() const { return m_revisionId; }
    // A valid identifier is taken; any other draws a fresh one.
    void updateRevisionGUID(const krOS::Uuid& id);
    int getCreationTime() const { return m_creationTime; }
    int getRevisionTime() const { return m_revisionTime; }
    void updateRevisionTime(int t) { m_revisionTime = t; }
    bool isTheSame(const Group* other) const;
    bool fromSameBase(const Group* other) const;

    // ---- flags ----
    virtual bool isRootGroup() const { return m_flags & kRootGroup; }
    void setIsRootGroup(bool on) { setFlag(kRootGroup, on); }
    virtual bool isComponent() const { return m_flags & kComponent; }
    void setIsComponent(bool on);
    bool isGalleryGroup() const { return m_flags & kGalleryGroup; }
    bool isLocked() const { return m_flags & kLocked; }
    void setLocked(bool on);
    bool isUpdatingNodes() const { return m_flags & kUpdatingNodes; }
    void setUpdatingNodes(bool on) { setFlag(kUpdatingNodes, on); }
    bool isUpdating() const { return m_flags & kUpdating; }
    bool getUpdateDerivedInstances() const { return m_flags & kUpdateDerived; }
    void setUpdateDerivedInstances(bool on) { setFlag(kUpdateDerived, on); }

    // ---- loading and saving ----
    ELoadStatus getLoadStatus() const { return m_loadStatus; }
    void setLoadStatus(ELoadStatus status);
    bool getDirtyPersistence() const { return m_flags & kDirty; }
    void setDirtyPersistence(bool dirty, bool force);

    // ---- changes and their propagation ----
    // Brings the group and the groups it shows up to date, then tells the
    // tracker when something changed.
    void update(const UpdateContext& context);
    // Takes over what the shown groups changed; leaves the queue.
    void syncNotificationRecord();
    // Asks ahead for what syncNotificationRecord reads first, so that the
    // misses of a queue overlap. Inline: the queue calls it per group.
    void prefetchForSync() const
    {
#if defined(__GNUC__)
        // A prefetch never faults, so a null or stale address costs at
        // most a line.
        __builtin_prefetch(&m_state);
        __builtin_prefetch(m_instances.data());
        __builtin_prefetch(m_syncHint);
#endif
    }
    int getNeedsUpdate() const { return m_needsUpdate; }
    int getDerivedNeedsUpdate() const { return m_derivedNeedsUpdate; }
    int getInstanceLevel() const { return m_instanceLevel; }
    bool isInstancedBy(const Instance* instance) const;
    const NotificationRecord& getState() const { return m_state; }
    // The running stamps of changes made to the group itself.
    const NotificationRecord& getRecord() const { return m_record; }
    int getPendingChangeIndex() const { return m_pendingChangeIndex; }
    void setPendingChangeIndex(int index) { m_pendingChangeIndex = index; }
    const kr::vector<krString::IString>& getObjectProxyIds() const { return m_proxyIds; }
    void addObjectProxyId(const krString::IString& id);
    // The identifiers of the group's objects kept behind proxies.
    void addPFObjProxy(const krString::IString& id) { addObjectProxyId(id); }
    void removePFObjProxy(const krString::IString& id);
    int getPFObjProxies(kr::vector<krString::IString>& out) const;
    void clearPFObjProxies() { m_proxyIds.clear(); }

    // The group's picture: loaded through its proxy on first request, so
    // it may still be null while the load completes.
    epSupport::Thumbnail* getThumbnail();
    void setThumbnail(kr::Reference<epSupport::Thumbnail> thumbnail);
    IPFObjectProxy* getThumbnailProxy() const { return m_thumbnailProxy.get(); }
    // The reader's setter: the proxy of the group's stored picture.
    void _io_setThumbnailProxy(IPFObjectProxy* proxy);
    // The base group of the family, when its document holds it.
    Group* getOwningVariation() const;
    uint64_t getOwningVariationId() const { return m_owningVariation; }
    void setOwningVariation(Group* group);

    // Entities whose post-restore update runs after the next restore.
    void addEntityToUpdate(Entity* entity);
    // Brings every group below this one through instances up to date
    // after a restore, with variations off meanwhile.
    void postRestoreUpdateAllDerivedGroup();
    // Switches variations; the previous setting.
    static bool enableVariations(bool on);
    // Copying: the first group of a copy saves its document and copies the
    // saved file into a private folder; every group describes itself in
    // the copy-info file. The document's own file stays where it is.
    void onCopy(GroupCopiedData& data, bool first);
    virtual void onCopying(GroupCopiedData&, bool) {}
    // Pasting into this group: the copied group read from the copy's file,
    // duplicated here unless the copy is of content only (then the hook
    // pastes and the answer is null).
    kr::Reference<Group> onPaste(const GroupCopiedData& data, OccurrenceRoot* root);
    virtual void onPasting(const GroupCopiedData&, Group*, const kr::vector<kr::Reference<Group>>&, OccurrenceRoot*) {}

    // A new group of this group's family, filled from the saved state; null
    // when the save fails.
    kr::Reference<Group> createVariant(Group* owningVariation);
    // The copy made for a variant context's source group: the one the
    // context made already, else a new one; null when groups are refused.
    static kr::Reference<Group> cloneForVariant(CloneContext& context);
    // Copies this group into another owner (a group, or a document for a
    // root copy), possibly of another document, with fresh identifiers.
    kr::Reference<Group> duplicate(Group* targetOwner, OccurrenceRoot* root);
    static bool isVariationsEnabled();
    void clearUpdatedEntities() { m_toUpdate.clear(); }
    const kr::vector<Entity*>& getEntitiesToUpdate() const { return m_toUpdate; }

    // The group's own announcements (about members, too).
    void announce(EModificationType kind, Entity* member = nullptr) { modified(kind, member); }

    // For the readers of stored groups.
    void _io_setCreationId(const krOS::Uuid& id) { m_creationId = id; }
    void _io_setRevisionId(const krOS::Uuid& id) { updateRevisionGUID(id); }
    void _io_setCreationTime(int t) { m_creationTime = t; }
    void _io_setRevisionTime(int t) { updateRevisionTime(t); }
    void _io_setLocked(bool on) { setFlag(kLocked, on); }
    // Paths read from a file that lead into this group while its details
    // are still in the file: resolved once they are loaded.
    void addWaitingKeyNode(EntityKeyNode* node);
    void removeWaitingKeyNode(EntityKeyNode* node);
    void resolveWaitingKeyNodes();
    void _io_setIsRootGroup(bool on) { setFlag(kRootGroup, on); }
    void _io_setIsComponent(bool on) { setFlag(kComponent, on); }
    bool _isPersistedProxy() const { return isRootGroup(); }

    // The key paths through instances: the root is made on first use.
    InstanceKeyNode* getInstanceKeyNode() const { return m_instancePaths.get(); }
    InstanceKeyNode* getInstancePathRoot();
    void _io_setInstanceKeyNode(InstanceKeyNode* node);
    // The key node of the path from one occurrence of this group to another
    // below it; null when the second is not below the first.
    kr::Reference<InstanceKeyNode> createInstancePath(Occurrence* from, Occurrence* to);
    kr::Reference<EntityKeyNode> getEntityKeyNode(Occurrence* from, Occurrence* to, Entity* entity);
    // The key node of a member of this group; null for other entities.
    kr::Reference<EntityKeyNode> getLocalEntityKeyNode(Entity* entity);
    // The kernel folds the record `newer` of this group into `older` (one
    // step); a class with a bulletin of its own calls it from there.
    void foldGroupTxnRecords(ITxnState* older, ITxnState* newer);
protected:
    Group();
    explicit Group(IPFContext& context);
    ~Group() override;

    void onEntityDeleted(const epSupport::ReferenceCount* object);
    // Takes the member out of the tables; unrecorded, without
    // notifications.
    bool detachMember(Entity* entity, bool record);
    void reconstructEntities();
    bool shouldAddToRootEntities(Entity* entity) const;
    void recordModification(int type);
    void broadcastModification(int type);
    void doBroadcast();
    void removeEntityFromUpdatelist(Entity* entity);
    void addAllDerivedGroupToUpdate(Group* target);
    void updateInstances(const UpdateContext& context);
    void scanEntityKeyNodes(InstanceKeyNode* node, bool transformChanged, const UpdateContext& context);
    // Defined inline in GroupSync.h: a step of propagation calls it once
    // per instance. The types whose sums it changed are added to `summed`,
    // which finishSync then records as one change of the group's record.
    struct SyncTally {
        unsigned int summed;
        int32_t needs;
        int32_t derived;
    };
    void syncInstance(Instance* instance, SyncTally& tally);
    void finishSync(const SyncTally& tally);
    // syncNotificationRecord's work, inline (GroupSync.h) for the
    // propagation's loop over a level; syncInstances without asking for
    // the owners ahead, for a caller that has done so. True when the group
    // then needs an update or its derived instances do.
    bool syncForPropagation();
    bool syncInstances();
    static void prefetchOwners(Group* const* owners, int count);
    void cleanInstances();
    bool addInstancedBy(Instance* instance);
    bool removeInstancedBy(Instance* instance);
    // This group now shows, or no longer shows, the instance's group.
    void notifyGroupBound(Instance* instance);
    void notifyGroupUnbound(Instance* instance, Group* formerGroup);
    // One more than the highest level of the member instances.
    void updateInstanceLevel();
    void updateParentLevels();
    // A root instance showing this group rebinds or unbinds its views.
    void rebindInstances(Instance* rootInstance);
    void unbindInstances(Instance* rootInstance);
    // The views that show this group; roots that share it are related.
    void addOwner(OccurrenceRoot* root);
    void removeOwner(OccurrenceRoot* root);
    void postRestoreUpdate();
    void setGalleryGroup(bool on) { setFlag(kGalleryGroup, on); }
    EntityCollection* getRootCollection() const { return m_rootEntities.get(); }
    // Whether the group saves itself now; true when there is nothing to do.
    bool save(bool force);
    void deepCopy(CloneContext& context) override;
    kr::Reference<Group> doCreateVariant(CloneContext& context, Group* owningVariation);
    // Moves a group read into a temporary document, and the groups it
    // shows, into the real document.
    void transferGroupsTo(Document* document, Group* owningVariation);
    // Instances showing this group follow it after a variant was made.
    void updateInstanceKeys();
    // Fresh identifiers for the group and everything it holds.
    void resetEntityIds(CloneContext& context);
    virtual void cloneIfNecessary() {}
    virtual void addSubGroup(Group* group);
    void _updateThumbnailProxy(Group* source);

private:
    template <class T>
    friend class SummaryCreator;
    // The propagation walks the showing instances in place.
    friend class Application;
    friend class GroupTxnState;
    friend class Document;
    friend class Instance;
    friend class GroupType;
    friend class Occurrence;
    enum : uint32_t {
        kChanged = 1u << 0,
        kUpdating = 1u << 1,
        kUpdateDerived = 1u << 2,
        kDirty = 1u << 3,
        kLocked = 1u << 5,
        kUpdatingNodes = 1u << 6,
        kRootGroup = 1u << 7,
        kComponent = 1u << 8,
        kGalleryGroup = 1u << 9,
        // Set by onEntityAdded once it announced the member; addEntity's
        // own announcement would only draw a stamp that replaces it.
        kMemberAnnounced = 1u << 10,
        // Once listed among a document's roots, a change of the group's
        // kind is announced to every root list (they check their order).
        kListedRoot = 1u << 11,
    };
    void setFlag(uint32_t bit, bool on)
    {
        const uint32_t flags = on ? (m_flags | bit) : (m_flags & ~bit);
        if ((bit & (kRootGroup | kComponent)) && flags != m_flags && (m_flags & kListedRoot))
            rootKindChanged();
        m_flags = flags;
    }
    static void rootKindChanged();
    // The receiver of the members' destruction signals: one connection per
    // member, ended with the group.
    struct MemberWatch : krRTB::SignalClient {
        Group* group = nullptr;
        void onDeleted(const epSupport::ReferenceCount* object);
    };
    struct ThumbnailWatch : krRTB::SignalClient {
        Group* group = nullptr;
        void onLoaded(IPFObjectProxy* proxy) { group->_io_onLoadedImage(proxy); }
    };
    friend struct ThumbnailWatch;
    friend class GroupThumbnailMemberDesc;
    epSupport::Thumbnail* _io_getThumbnail() const { return m_thumbnail.get(); }
    void _io_onLoadImage();
    void _io_onLoadedImage(IPFObjectProxy* proxy);
    // Writes the picture's record: whether there is one, and its proxy.
    void writeThumbnailMember(IPFWriteInterface* writer);
    void readThumbnailMember(IPFReadInterface* reader);
    kr::Reference<epSupport::Thumbnail> m_thumbnail;
    kr::Reference<IPFObjectProxy> m_thumbnailProxy;
    ThumbnailWatch m_thumbnailWatch;
    // Takes the entry out; the entity it held, null when none matched.
    // `keep` false: a member that goes for good, which no record may hold.
    Entity* eraseNameEntry(const EntityKeyName& key, bool keep = true);
    // The record of the open step when it keeps entries one by one.
    GroupTxnState* openEntryRecord() const;
    // Before a change of the member entry or name entry under the key: the
    // open step's record keeps it as it was.
    void keepMemberForUndo(const EntityKey& key, bool inserting);
    void keepNameForUndo(const EntityKeyName& key);
    // Before a change of the whole member table.
    void keepAllMembersForUndo();
    void watch(Entity* entity);
    void unwatch(Entity* entity);
    // The snapshots recorded of this group that are still held.
    std::vector<GroupTxnState*> m_snapshots;
    void enterNamed(Entity* entity);
    Group* nameScopeOf(Entity* entity);
    struct IdsVisited : krRTB::SignalClient {
        Group* group = nullptr;
        void onEnd() { group->reconstructEntities(); }
    };

    EntityMap m_entities;
    NameMap m_names;
    kr::vector<EntityKeyNode*> m_waitingKeyNodes;
    kr::Reference<EntityCollection> m_rootEntities;
    // The distinct members of m_entities; an undo that exchanges part of
    // the table leaves it to be counted when next asked.
    mutable int32_t m_numMembers = 0;
    mutable bool m_numMembersKnown = true;
    OccurrenceRootCounters m_ownerRoots;
    kr::Reference<InstanceKeyNode> m_instancePaths;
    uint64_t m_owningVariation = 0;
    krOS::Uuid m_creationId;
    krOS::Uuid m_revisionId;
    int32_t m_creationTime = 0;
    int32_t m_revisionTime = 0;
    kr::vector<Entity*> m_toUpdate;
    kr::vector<krString::IString> m_proxyIds;
    ELoadStatus m_loadStatus = eMadeInMemory;
    kr::vector<Instance*> m_instancedBy;
    // The groups of the instances in m_instancedBy, for propagation: kept
    // until an owner of any object or that list changes. A sole owner is
    // also kept in place, so that a chain's step reads no list for it.
    int getShowingOwners(Group* const*& owners) const
    {
        if (m_soleShowingOwner && m_showingOwnersEpoch == getOwnershipEpoch()) {
            owners = &m_soleShowingOwner;
            return 1;
        }
        return collectShowingOwners(owners);
    }
    int collectShowingOwners(Group* const*& owners) const;
    mutable kr::vector<Group*> m_showingOwners;
    // What a step of propagation reads of a group, on one line of its own:
    // with the groups and instances of a long chain spread over lines of
    // whatever the allocator gave, a chain of eight a level no longer fit
    // the core's cache. Then the record's head and first field.
    alignas(64) kr::vector<Instance*> m_instances;
    mutable Group* m_soleShowingOwner = nullptr;
    mutable uint64_t m_showingOwnersEpoch = 0;
    int32_t m_instanceLevel = 0;
    int32_t m_pendingChangeIndex = -1;
    int32_t m_needsUpdate = 0;
    int32_t m_derivedNeedsUpdate = 0;
    uint32_t m_flags = 0;
    // Where the line of the instance the last synchronisation began with
    // lies: asked for ahead when the group is queued. Only an address,
    // never read through (the instance may have gone since).
    const void* m_syncHint = nullptr;
    NotificationRecord m_state;
    NotificationRecord m_record;
    MemberWatch m_watch;
    IdsVisited m_idsVisited;
    // The start of the search for a free number of unnamed entities, so
    // that numbering many of them stays linear.
    std::map<std::pair<const Group*, const EntityType*>, int> m_unnamedNext;
    std::vector<EntityKey> m_visitKeys;
    std::vector<Entity*> m_visitValues;
    // The kinds asked for, each with its members by identifier. An entry is
    // checked against the member table when listed, so one that left drops
    // out there; a member that joins is tested against every kind.
    struct MemberKind {
        MemberKindTest test = nullptr;
        std::map<uint64_t, Entity*> members;
    };
    mutable std::vector<MemberKind> m_memberKinds;
    void memberJoined(const EntityKey& key, Entity* entity);
    // After the member table was rebuilt wholesale: each kind is walked for
    // again when next asked.
    void forgetMemberKinds() { m_memberKinds.clear(); }
};

// A group shown inside another group, named by a group key and bound to
// the group on demand.
class DOCFRAME_API Instance : public Entity {
public:
    // Its undo state: the group key and the bound group.
    class DOCFRAME_API InstanceTxnState : public EntityTxnState {
    public:
        static kr::Reference<ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        InstanceTxnState() = default;
        ~InstanceTxnState() override;

    private:
        GroupKey m_groupKey;
        Group* m_group = nullptr;
        kr::Reference<Group> m_held;
    };

    // Null when the owner refuses instances; otherwise a new unbound
    // instance, added to the owner; bit 1 of the flags makes it transactable.
    static kr::Reference<Instance> create(Group* owner, int flags);
    static kr::Reference<Entity> createEntity(Group* owner, int flags);
    Instance();
    // Made by the file reader.
    explicit Instance(IPFContext& context);
    // The instance type named "Instance" with its stored members.
    static bool registerType(AddIn* addIn);
    static EntityType* type();
    const EntityType& getType() const override;
    bool isInstance() const override { return true; }
    void accept(GraphVisitor& visitor, Entity* parent) override;
    void txnDestroy() override;
    void txnNotify(Bulletin* bulletin) override;
    void handleEntityId(TransactedObjectVisitor& visitor) override;
    bool dump(DumpFile& file, int indent, const char* tag) override;
    // A copy made through the copy context: null when the context's owner
    // refuses instances.
    kr::Reference<Entity> clone(CloneContext& context) override;
    void deepCopy(CloneContext& context) override;
    // The copy of this instance in a variant being made: the one the
    // context made already, or a new one announced to its group.
    kr::Reference<Instance> cloneForVariant(CloneContext& context);

    // The shown group, bound through the key when needed; null when its
    // document is not open or binding would make a group contain itself.
    Group* getGroup();
    // The group shown when the instance is bound, else null; never binds.
    // Not virtual: propagation asks it of every instance it passes, and
    // the binding is the instance's own (setGroup, setVariant, unbind).
    Group* getGroupIfBound() const { return m_group.get(); }
    bool isBound() const { return !m_group.isNull(); }
    // Bound, listed by the group, and the group's details are in memory.
    bool isFullBound() const;
    // The level of the bound group; 0 when unbound.
    int getInstanceLevel() const;
    // Binds to the group unless that would make a group contain itself:
    // then false, and the present binding stays.
    bool setGroup(Group* group);
    // A root instance showing a group of the target (its default group
    // without one), through the referrer's key for the target.
    void setGroup(Document* target, Document* referrer, Group* group);
    void setGroup(Document* target, Document* referrer) { setGroup(target, referrer, nullptr); }
    // Names the target without binding.
    void setGroup(const DocumentId& documentId, uint64_t groupId);
    // Shows another variation of the bound group, of the same document.
    bool setVariant(Group* variant);
    // Whether binding to the group keeps the graph of groups free of cycles.
    bool checkGroup(Group* group) const;
    void unbind();
    void unbindGroupOnly();
    const GroupKey& getGroupKey() const { return m_groupKey; }
    // The key names a document.
    bool isValid() const;

    // What reached the instance from the shown group.
    const NotificationRecord& getState() const { return m_state; }
    NotificationRecord& getState() { return m_state; }
    const NotificationField& getTransformState() const { return m_transformState; }
    bool wasModified(int type) const;
    bool anyModified() const;
    void setDerived(bool on) { m_isDerived = on; }
    bool isDerived() const { return m_isDerived; }
    // A transform change draws a fresh transform stamp first.
    void modified(EModificationType kind, Entity* member = nullptr) override;

    // The instance's own placement over its parent's: here none, so the
    // parent's (the identity without one).
    virtual void applyTransform(const Transformation* transform, Transformation* out) const;
    virtual bool isTransformed() const { return false; }
    virtual bool isSymmetryTransform() const { return false; }
    // The views' occurrences of this instance hear what its group does.
    virtual void onEntityAdded(Entity* entity);
    virtual void onEntityRemoved(Entity* entity);
    virtual void onInstanceAdded(Instance* instance);
    virtual void onInstanceRemoved(Instance* instance, Group* group);
    int getOccurrences(kr::vector<Occurrence*>& occurrences) const;
    // The instance's node in the key paths of its group tree.
    InstanceKeyNode* getKeyNode() const { return m_myKeyNode.get(); }
    // The stored node's reader: a node of the same entity changes nothing.
    void _io_setKeyNode(InstanceKeyNode* node);

protected:
    ~Instance() override;
    void setKeyNode(kr::Reference<InstanceKeyNode> node) { m_myKeyNode = node; }
    friend class Group;
    friend class Occurrence;
    friend class OccurrenceRoot;
    friend class IPFReaderContext;
    bool addOccurrence(Occurrence* occurrence);
    bool removeOccurrence(Occurrence* occurrence);
    bool hasOccurrence(const Occurrence* occurrence) const;
    void unbindRootInstance(Group* group);
    void rebindRootInstance();
    void setModification(int type);
    void clearModifications();
    Group* bindInstanceToGroup();
    void updateGroupKey();
    void updateTargetGroup();
    // The owning group hears of the binding, or a root instance rebinds.
    void announceBound();
    // Every view's occurrence of this instance owns the group (or none).
    void ownShownGroup(Group* group);
    void notifyDocumentKeyModified(Document* document);

private:
    GroupKey m_groupKey;
    // The occurrences in order of addition, linked through themselves so
    // that views of many paths add and drop them in constant time.
    Occurrence* m_firstOccurrence = nullptr;
    Occurrence* m_lastOccurrence = nullptr;
    kr::Reference<InstanceKeyNode> m_myKeyNode;
    NotificationField m_transformState;
    // What a group's synchronisation reads of an instance that has nothing
    // to take over lies on one line: the binding, the shown record (its
    // serial and change count) and this instance's own change count when a
    // synchronisation last made them equal, and the head of its record.
    alignas(64) kr::Reference<Group> m_group;
    uint64_t m_syncedSerial = 0;
    uint64_t m_syncedChanges = 0;
    uint64_t m_syncedOwnChanges = 0;
    bool m_isDerived = false;
    NotificationRecord m_state;
    uint64_t m_modifications[4] = {0, 0, 0, 0};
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
    enum ERootGroupType : int32_t { ePlainRoot = 0, eComponent = 1 };

    // The document's root groups: plain roots first, then components.
    class DOCFRAME_API RootGroups {
    public:
        RootGroups() = default;
        // A copy checks its groups' kinds again on its first add: they may
        // change while it is kept (an undo state's copy).
        RootGroups(const RootGroups& other);
        RootGroups(RootGroups&& other) noexcept;
        RootGroups& operator=(const RootGroups& other);
        RootGroups& operator=(RootGroups&& other) noexcept;
        virtual ~RootGroups() = default;

        const kr::vector<Group*>& get() const { return m_groups; }
        int numPlain() const { return m_numPlain; }
        int numComponents() const { return m_numComponents; }
        void clear();
        bool valid() const;
        // Stable: plain roots, then components; groups without a kind go.
        void sort();
        bool insert(Group* group);
        bool insertEx(ERootGroupType kind, const kr::vector<Group*>& groups);
        bool add(Group* group);
        // Takes the group out wherever it is listed, whatever its flags say
        // now: one unmarked while listed must not stay behind when it goes.
        bool remove(Group* group);
        bool lists(const Group* group) const;
        int getRoots(ERootGroupType kind, kr::vector<Group*>& out) const;
        int getRange(int& begin, int& end, ERootGroupType kind) const;
        void syncRootsOrder(ERootGroupType kind, const kr::vector<Group*>& groups);

    private:
        int find(Group* group) const;
        static bool getRootType(Group* group, ERootGroupType& kind);
        // True when every listed group still has the kind its place says
        // and m_listed holds them: checked once, then trusted until a
        // listed group's kind changes anywhere or the list is rearranged.
        bool checkedInOrder();
        void forgetChecked() { m_checked = false; }
        kr::vector<Group*> m_groups;
        int32_t m_numPlain = 0;
        int32_t m_numComponents = 0;
        kr::unordered_set<Group*> m_listed;
        uint64_t m_checkedAt = 0;
        bool m_checked = false;
    };

    class DOCFRAME_API DocumentTxnState : public GroupTxnState {
    public:
        static kr::Reference<ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        DocumentTxnState() = default;
        ~DocumentTxnState() override;
        void forget(Entity* entity) override;

    private:
        kr::Reference<DocumentKey> m_selfKey;
        RootGroups m_roots;
        Group* m_defaultGroup = nullptr;
    };

    static bool registerType(AddIn* addIn);
    static EntityType* type();
    const EntityType& getType() const override;
    // A new document; bit 1 of the flags makes it transactable.
    static kr::Reference<Document> create(int flags);
    // The owner is ignored: documents stand alone.
    static kr::Reference<Entity> createEntity(Group* owner, int flags);

    bool isDocument() const override { return true; }
    Document* getDocument() const override { return const_cast<Document*>(this); }
    Document* getGroupDocument() const override { return const_cast<Document*>(this); }
    void txnDestroy() override;
    void accept(GraphVisitor& visitor, Entity* parent) override;
    void write(IPFWriteInterface* writer, bool skipIfDefined) override;
    bool setId(uint64_t id) override { return Entity::setId(id); }
    // Only groups may be members of a document.
    bool isAllowed(const EntityType& type) const override;
    void resolveNameMap(bool skip) override;
    virtual Group* getDefaultGroup() const { return m_defaultGroup; }
    // Takes the identity read from a file once; false for a second valid one.
    virtual bool setDocumentId(const DocumentId& id);
    virtual void postRestoreUpdate();
    // Writes the document to its file; the groups too when all is set.
    bool save(bool all, bool force);
    // Writes the document under a new name; isNative tells whether that
    // name is a native document's.
    bool saveAs(const krString::IString& fileName, bool isNative);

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
    // The file the document now belongs to; its identity's file part follows,
    // and the native data lives there too.
    void setFilename(const krString::IString& path);
    // The file that holds the native data: the file itself for a native
    // file, otherwise a working file in the document's temporary folder.
    const krString::IString& getNativeFilename() const { return m_nativeFilename; }
    // Where details not yet loaded are read from: the last saved file while
    // it exists, otherwise the native file.
    krString::IString getSrcFilename() const;
    // After reading a file of another format: the native data moves to a
    // working file and the document takes the file's name.
    bool updateSourceFile(const krString::IString& path);
    // Whether another file stands at the source path than the one the
    // document last read or wrote there: details not loaded cannot come
    // from it.
    bool isSourceReplaced() const;
    // The source holds again the bytes the document last read or wrote
    // there (a save that failed in place put them back, with new times):
    // it is still the document's source.
    void keepSource() { _stampSource(); }
    // Whether a save under a new name (and identity) is running.
    bool isSavingAs() const { return m_previousId.valid(); }
    // Reads a group's detail from the source file on first use.
    virtual bool load(Group* group);
    virtual bool load(Group* group, IPFReader* reader);
    bool hasGalleryGroup() const { return getGalleryGroupIfAny() != nullptr; }
    // Made on first use: a root-marked member kept out of the root list,
    // not transactable.
    GalleryGroup* getGalleryGroup();
    GalleryGroup* getGalleryGroupIfAny() const;

    // Odd identifiers: the document is 1 and hands out 3, 5, 7, ...
    virtual uint64_t getNewEntityId();
    // An identifier read from a file: the counter stays odd and at least
    // as high, so new identifiers never repeat a stored one.
    void noteReadId(uint64_t id);
    void readData(IPFReadInterface* reader) override;
    uint64_t getMaxId() const { return m_maxId; }
    uint64_t getTranscriptId() const { return m_transcriptId; }
    Group* getGroup(const EntityKey& key) const;
    // Nothing for 0; otherwise the member group of the identifier, or null.
    void setDefaultGroup(uint64_t id);
    // The document's object proxy manager, made on first use.
    PFObjectProxyManager* getPFObjectProxyManager();
    void setPFObjectProxyManager(PFObjectProxyManager* manager);
    // A group read from the document's file stays with the document until
    // it leaves it: nothing else may hold a group no instance shows.
    void holdReadGroup(Group* group);

    // Root groups.
    void sortRoots();
    int getRoots(ERootGroupType kind, kr::vector<Group*>& out) const;
    int getRootsRange(int& begin, int& end, ERootGroupType kind) const;
    void syncRootsOrder(ERootGroupType kind, const kr::vector<Group*>& groups);
    const RootGroups& getRootGroups() const { return m_roots; }

    // Revisions of the software that wrote the document.
    DocumentRevision* getCurrentRevision(bool create);
    void _refreshCurrentRevision(bool push);
    void _clearCurrentRevision(bool pop);
    void _io_pushDocRev(DocumentRevision* revision);
    // Oldest first.
    const kr::vector<kr::Reference<DocumentRevision>>& getHistory() const { return m_history; }
    // Replaces the current revision (a read file's own).
    void setCurrentRevision(DocumentRevision* revision);

    // Unsaved changes; the signal carries the new value on every call.
    void setNeedSave(bool on);
    bool doesNeedSave() const { return m_needSave; }
    krRTB::SignalArg<bool>& getNeedSaveSignal() { return m_needSaveSignal; }
    void setSavedByCrash(bool on) { m_savedByCrash = on; }
    bool wasSavedByCrash() const { return m_savedByCrash; }
    void setSavedByOSTD(bool on) { m_savedByOSTD = on; }
    bool getSavedByOSTD() const { return m_savedByOSTD; }

protected:
    // A new document has a valid identity from the start.
    Document();
    // A document being read takes its identity from the file.
    explicit Document(IPFContext& context);
    ~Document() override;
    bool addRoot(Group* group);
    bool removeRoot(Group* group);
    void getMaxIdFrom(Document* other);
    void addGroupToResolveName(Group* group);
    void clearNameResolvedGroups() { m_toResolve.clear(); }
    // Follows a new file name in the identity and in the keys that name it.
    void onFilenameChanged();
    bool doSave(const krString::IString& path);
    bool doLoad(Group* group, IPFReader* reader);
    void preSave(bool temporary);
    // The save's result: false also when the written file could not be put
    // in place.
    bool postSave(bool temporary, bool ok);
    void preSaveAs(const krString::IString& path, bool nativeTarget);
    void postSaveAs(const krString::IString& path, bool ok, bool nativeTarget);
    // The document's file in its temporary folder, named by its UUID.
    krString::IString getTempFilename();
    bool tempFileExists();
    // The same without making the temporary folder: false when there is none.
    bool hasTempFile() const;

private:
    template <class T>
    friend class SummaryCreator;
    friend class Group;
    friend class Instance;
    friend class DocumentTxnState;
    kr::Reference<DocumentKey> makeSelfKey(const DocumentId& id);
    // A listed group announces its kind changes from then on.
    static void markListedRoot(Group* group);
    bool _isNativeSrcFilename(const krString::IString& path);
    void _updateNativeSrcFileName(const krString::IString& path, bool nativeTarget);
    // The active view's group stands in as default group while writing.
    bool _switchDefaultToShownGroup(bool needLoaded, Group*& previous);
    // After a committed full save nothing is dirty any more.
    void _clearSavedState();
    // Remembers which file the source path names now.
    void _stampSource();

    // A file's identity and state as the operating system reports them.
    struct SourceStamp {
        krString::IString path;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
    };
    static SourceStamp _stampOf(const krString::IString& path);

    krRTB::SignalArg<bool> m_needSaveSignal;
    mutable std::unordered_set<DocumentKey*> m_referenced;
    mutable kr::Reference<DocumentKey> m_selfKey;
    std::unordered_set<Document*> m_referencing;
    uint64_t m_transcriptId = 0;
    uint64_t m_maxId = 1;
    Group* m_defaultGroup = nullptr;
    Group* m_galleryGroup = nullptr;
    krString::IString m_filename;
    krString::IString m_nativeFilename;
    krString::IString m_tempFolder;
    krString::IString m_srcFilename;
    krString::IString m_saveTarget;
    kr::Reference<DocumentRevision> m_currentRevision;
    kr::vector<kr::Reference<DocumentRevision>> m_history;
    DocumentId m_previousId;
    SourceStamp m_sourceStamp;
    bool m_needSave = false;
    bool m_savedByCrash = false;
    bool m_savedByOSTD = false;
    RootGroups m_roots;
    kr::unordered_set<Group*> m_toResolve;
    std::unordered_map<Group*, kr::Reference<Group>> m_readGroups;
    kr::Reference<PFObjectProxyManager> m_proxyManager;
};

}  // namespace epKernel
