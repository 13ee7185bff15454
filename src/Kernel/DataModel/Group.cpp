/*
 * Implements the lifetime, schema, flags and stored picture of a group of entities. Links to other
 * objects run both ways, so the destructor undoes them before the members are released.
 * registerType must have run before create can place a group in an owner, since the type is
 * checked there. Dirtiness travels up to the document, and save hands the work to that document.
 * The picture lives behind a proxy: reading a group sets up the proxy from a stored id, and
 * getThumbnail starts the load when the picture is first wanted.
 */
#include "Kernel/DataModel/Group.h"

#include <algorithm>

#include "Kernel/DataModel/GroupType.h"

#include <cinttypes>
#include <cstddef>

#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/KeyNodeTypes.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/Support/Thumbnail.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TxnDump.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

// Built on first use, so it does not depend on the order in which static objects are set up. It is
// null until registerType has run; getType answers with Entity's type until then.
kr::Reference<EntityType>& groupType()
{
    static kr::Reference<EntityType> t;
    return t;
}

ImodificationTracker*& tracker()
{
    static ImodificationTracker* t = nullptr;
    return t;
}

}  // namespace

ImodificationTracker::~ImodificationTracker() = default;

// ---- construction ---------------------------------------------------------------

Group::Group() : m_flags(kDirty)
{
    m_watch.group = this;
    m_thumbnailWatch.group = this;
    m_idsVisited.group = this;
    m_creationId.generate();
    // The revision starts equal to the creation id; a later updateRevisionGUID moves the revision
    // alone.
    updateRevisionGUID(m_creationId);
    m_rootEntities = EntityCollection::create(nullptr, 2);
    defineTxnStateCreator(&GroupTxnState::create);
}

// A group being loaded starts clean, as eSummaryOnly and without generated ids. In that status
// setDirtyPersistence does nothing, even when forced, so filling in stored data does not mark the
// group as changed.
Group::Group(IPFContext& context) : Entity(context), m_loadStatus(eSummaryOnly), m_flags(0)
{
    m_watch.group = this;
    m_thumbnailWatch.group = this;
    m_idsVisited.group = this;
    m_rootEntities = EntityCollection::create(nullptr, 2);
    defineTxnStateCreator(&GroupTxnState::create);
}

Group::~Group()
{
    // A queued group leaves the propagation queue with its life; a group
    // synchronised by hand may sit there with no pending index.
    if (Application* app = Application::getApp())
        app->forgetPendingGroup(this);
    m_instances.clear();
    m_instancedBy.clear();
    ownershipChanged();
    if (m_thumbnailProxy)
        m_thumbnailProxy->disconnect(&m_thumbnailWatch);
    // Snapshots outlive the group in the history; they name it no more, and
    // the members they hold (once the group's, as before an undone
    // creation) name it no more as their owner.
    for (GroupTxnState* snapshot : m_snapshots) {
        snapshot->m_group = nullptr;
        if (snapshot->m_roots.isNull())
            continue;
        kr::vector<Entity*> held;
        // A member may have moved to another owner since the snapshot was taken, so the loop
        // clears the owner just where it is still this group.
        snapshot->m_roots->getAllEntities(held);
        for (Entity* e : held)
            if (e && e->getOwner() == this)
                EntityTxnState::setEntityOwner(e, nullptr);
    }
    m_snapshots.clear();
    if (m_instancePaths)
        m_instancePaths->detachRootGroup();
    m_instancePaths = nullptr;
    // Both sides of the link are cleared, so no node goes on waiting for a group that is gone.
    for (EntityKeyNode* node : m_waitingKeyNodes)
        node->m_waitingForLoad = nullptr;
    m_waitingKeyNodes.clear();
    // Members outlive the group only through other holders; they must
    // neither call back into it nor name it as their group.
    for (auto& entry : m_entities)
        if (Entity* e = entry.second) {
            e->destructionSignal.disconnect(&m_watch);
            if (e->getOwner() == this)
                EntityTxnState::setEntityOwner(e, nullptr);
        }
    m_entities.clear();
    forgetMemberKinds();
    m_names.clear();
    m_toUpdate.clear();
    // Released after the members were disconnected: an entity that dies with the collection would
    // otherwise signal m_watch while the group is half torn down.
    m_rootEntities = kr::Reference<EntityCollection>();
    m_proxyIds.clear();
}

// The group's picture, stored through its proxy.
class GroupThumbnailMemberDesc : public MemberDescBase {
public:
    GroupThumbnailMemberDesc(const Type* type)
        : MemberDescBase("m_thumbnailProxy", type, 0, kMemberPersistent | kMemberTransacted)
    {
    }
    void writeData(IPFWriteInterface* writer, Entity* entity) override
    {
        // Descriptors are handed a plain Entity, so isGroup must hold before the static_cast.
        if (isPersistent() && writer && entity && entity->isGroup())
            static_cast<Group*>(entity)->writeThumbnailMember(writer);
    }
    void readData(IPFReadInterface* reader, Entity* entity) override
    {
        if (isPersistent() && reader && entity && entity->isGroup())
            static_cast<Group*>(entity)->readThumbnailMember(reader);
    }
    using MemberDescBase::readData;
};

bool Group::registerType(AddIn* addIn)
{
    static SummaryCreator<Group>* creator = new SummaryCreator<Group>();
    kr::Reference<EntityType> made(GroupType::create("Group", addIn, "Entity", creator).get());
    const bool registered = TypeRegistry::get()->registerType(kr::Reference<Type>(made.get()));
    // A refused registration stops here when an earlier type exists, and that type stays in use.
    // With none, the new type is kept and described all the same, and the result is still false.
    if (!registered && !groupType().isNull())
        return false;
    groupType() = made;
    EntityType* t = made.get();
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t, true);
    // The key node goes through a getter and a setter instead of a byte offset. On reading, the
    // group is left as it is when _io_find yields no node.
    r1->addMember(new AccessorMemberDesc(
        "m_instancePaths", TypeRegistry::get()->getType("InstanceKeyNode"),
        [](Entity* e) -> const void* {
            return static_cast<const EntityKeyNode*>(static_cast<Group*>(e)->getInstanceKeyNode());
        },
        [](Entity* e, void* object, IPFReadInterface* reader) {
            if (InstanceKeyNode* node = InstanceKeyNode::_io_find(object, reader))
                static_cast<Group*>(e)->_io_setInstanceKeyNode(node);
        },
        kMemberPersistent | kMemberTransacted));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    r1->addExplicitMemDesc("m_pendingChangeIndex", "Int", static_cast<int64_t>(offsetof(Group, m_pendingChangeIndex)),
                           -1, kMemberPersistent | kMemberTransacted);
#pragma GCC diagnostic pop
    r1->addMember(new GroupThumbnailMemberDesc(TypeRegistry::get()->getType("Thumbnail")));
    kr::Reference<MemberDescHelper> r2 =
        MemberDescHelper::registerEntitySchema(2, eSchemaVersion2, eSchemaWritten, t, false);
    // Obsolete, but still listed, so that revision 2 of the schema goes on describing it.
    r2->addMember(new UnstoredMemberDesc("m_mapDisplayCounter",
                                         TypeRegistry::get()->getType(krString::intern("Map<Int,Int>")),
                                         kMemberPersistent | kMemberTransacted | kMemberObsolete));
    MemberDescHelper::registerEntitySchema(3, eSchemaVersion8, eSchemaWritten, t, false);
    return registered;
}

EntityType* Group::type()
{
    return groupType().get();
}

const EntityType& Group::getType() const
{
    return groupType().isNull() ? Entity::getType() : *groupType();
}

// Gives a null reference when the type is not registered or the owner does not allow it; without
// an owner neither is tested. Flags 2 and 3 make the group transactable, 0 and 1 do not.
kr::Reference<Group> Group::create(Document* owner, int flags)
{
    if (owner && (!type() || !owner->isAllowed(*type())))
        return kr::Reference<Group>();
    kr::Reference<Group> g(new Group());
    if (owner)
        owner->addEntity(kr::Reference<Entity>(g.get()), true);
    g->setTransactable((flags & 2) != 0);
    return g;
}

// Same rules as create, but the owner may be any group and the result is typed as Entity.
kr::Reference<Entity> Group::createEntity(Group* owner, int flags)
{
    if (owner && (!type() || !owner->isAllowed(*type())))
        return kr::Reference<Entity>();
    kr::Reference<Group> g(new Group());
    if (owner)
        owner->addEntity(kr::Reference<Entity>(g.get()), true);
    g->setTransactable((flags & 2) != 0);
    return kr::Reference<Entity>(g.get());
}

// The pointer is stored without ownership and shared by all groups, so the caller keeps the
// tracker alive for as long as it is set.
void Group::setModificationTracker(ImodificationTracker* t)
{
    tracker() = t;
}

ImodificationTracker* Group::getModificationTracker()
{
    return tracker();
}

// Climbs from group to group through getMembership; a group without one gives null here.
Document* Group::getGroupDocument() const
{
    Group* g = getMembership();
    return g ? g->getGroupDocument() : nullptr;
}

// ---- identity and flags -----------------------------------------------------------------

void Group::updateRevisionGUID(const krOS::Uuid& id)
{
    // An invalid id is a request for a fresh revision, not an error.
    if (id.valid()) {
        m_revisionId = id;
        return;
    }
    krOS::Uuid fresh;
    fresh.generate();
    m_revisionId = fresh;
}

// Needs the same origin and the same revision. Two groups with one creation id but different
// revisions pass fromSameBase and fail here; null fails both.
bool Group::isTheSame(const Group* other) const
{
    return other && m_creationId == other->m_creationId && m_revisionId == other->m_revisionId;
}

bool Group::fromSameBase(const Group* other) const
{
    return other && m_creationId == other->m_creationId;
}

void Group::setLocked(bool on)
{
    // Read before setFlag overwrites the old value. Locking a locked group again therefore leaves
    // the dirty flag alone.
    const bool changed = isLocked() != on;
    transact(1);
    setFlag(kLocked, on);
    // The flag is stored: the next Save must write it.
    if (changed)
        setDirtyPersistence(true, false);
}

void Group::setIsComponent(bool on)
{
    if (isComponent() == on)
        return;
    // Called ahead of the change, as in the other setters here: afterwards the old value would be
    // gone when the transaction looks at the group.
    transact(1);
    setFlag(kComponent, on);
    if (Document* d = getGroupDocument(); d && d != this)
        d->sortRoots();
}

void Group::setLoadStatus(ELoadStatus status)
{
    transact(1);
    m_loadStatus = status;
}

void Group::setOwningVariation(Group* group)
{
    transact(1);
    // The id is kept and not the pointer, so nothing here holds the other group; 0 means none.
    m_owningVariation = group ? group->getId() : 0;
}

void Group::addObjectProxyId(const krString::IString& id)
{
    // Keeping duplicates out lets removePFObjProxy stop at its first match.
    for (const krString::IString& known : m_proxyIds)
        if (known == id)
            return;
    m_proxyIds.push_back(id);
}

void Group::removePFObjProxy(const krString::IString& id)
{
    for (auto it = m_proxyIds.begin(); it != m_proxyIds.end(); ++it)
        if (*it == id) {
            m_proxyIds.erase(it);
            return;
        }
}

int Group::getPFObjProxies(kr::vector<krString::IString>& out) const
{
    out = m_proxyIds;
    return static_cast<int>(out.size());
}

epSupport::Thumbnail* Group::getThumbnail()
{
    // The picture is fetched on first demand. The result can still be null if the load does not
    // deliver it within this call.
    if (!m_thumbnail && m_thumbnailProxy)
        _io_onLoadImage();
    return m_thumbnail.get();
}

void Group::setThumbnail(kr::Reference<epSupport::Thumbnail> thumbnail)
{
    m_thumbnail = thumbnail;
    // The proxy must be marked as well, since the new picture replaces what it has stored.
    if (m_thumbnailProxy)
        m_thumbnailProxy->setDirtyPersistence(true);
    modified(eThumbnail, nullptr);
}

void Group::_io_onLoadImage()
{
    IPFObjectProxy* proxy = m_thumbnailProxy.get();
    Document* document = proxy ? getGroupDocument() : nullptr;
    if (!document)
        return;
    PFObjectProxyManager* manager = document->getPFObjectProxyManager();
    // Without a loaded proxy this call just requests the load; the loadedSignal connection made in
    // _io_setThumbnailProxy reports its end. If the object is there already, it is taken over
    // directly below.
    if (!manager->isLoaded(proxy)) {
        manager->load(proxy, false);
        return;
    }
    if (proxy->getPFObject() && !m_thumbnail)
        _io_onLoadedImage(proxy);
}

void Group::_io_onLoadedImage(IPFObjectProxy* proxy)
{
    if (!proxy)
        return;
    m_thumbnail = static_cast<epSupport::Thumbnail*>(proxy->getPFObject());
    proxy->disconnect(&m_thumbnailWatch);
    const ELoadStatus previous = m_loadStatus;
    setLoadStatus(eLoadingProxy);
    setLoadStatus(previous);
    // The picture now equals what is stored, so the proxy needs no new write.
    proxy->setDirtyPersistence(false);
}

void Group::_io_setThumbnailProxy(IPFObjectProxy* proxy)
{
    // The same proxy set twice must not connect the watch twice. Null is ignored too, so this
    // method cannot drop a proxy; writeThumbnailMember does that itself.
    if (!proxy || proxy == m_thumbnailProxy.get())
        return;
    if (m_thumbnailProxy)
        m_thumbnailProxy->disconnect(&m_thumbnailWatch);
    m_thumbnailProxy = proxy;
    proxy->loadedSignal.connect(&m_thumbnailWatch, &ThumbnailWatch::onLoaded);
    proxy->setMembership(getId());
}

void Group::writeThumbnailMember(IPFWriteInterface* writer)
{
    Document* document = getGroupDocument();
    PFObjectProxyManager* manager = document ? document->getPFObjectProxyManager() : nullptr;
    epSupport::Thumbnail* thumbnail = _isPersistedProxy() ? _io_getThumbnail() : nullptr;
    IPFObjectProxy* proxy = m_thumbnailProxy.get();
    // A stored picture nobody loaded is kept as it is: its packet is copied
    // from the old file.
    const bool unloaded = !thumbnail && _isPersistedProxy() && proxy && proxy->isValidId() && !proxy->getPFObject();
    // Three outcomes: a picture in memory is bound to a proxy, a stored but unloaded one is passed
    // on by its proxy, and otherwise false is written. Without a document there is no manager, and
    // that also gives false.
    const bool has = (thumbnail || unloaded) && manager;
    // Written in every case and ahead of the id, because readThumbnailMember reads this flag first
    // and looks for an id only when it is true.
    writer->writeData(&has, nullptr, pfKindBool);
    if (has) {
        if (thumbnail) {
            proxy = manager->bindObject<epSupport::Thumbnail>(proxy, thumbnail, ThumbnailType::type());
            if (proxy != m_thumbnailProxy.get())
                _io_setThumbnailProxy(proxy);
        } else {
            manager->pushProxy(proxy);
            proxy->setStatus(IPFObjectProxy::eUnwritten);
            proxy->setDirtyPersistence(false);
        }
        proxy->writeId(writer);
        Group* owner = this;
        // setDirtyPersistence emptied the list of proxy ids when the group became dirty; writing
        // fills it again.
        owner->addPFObjProxy(proxy->getId());
        proxy->setMembership(owner->getId());
        return;
    }
    if (proxy) {
        if (manager)
            manager->removeProxy(proxy);
        // The id, the signal and the manager are dealt with before m_thumbnailProxy is reset, as
        // that may release the last reference to the object the raw pointer names.
        removePFObjProxy(proxy->getId());
        proxy->disconnect(&m_thumbnailWatch);
        m_thumbnailProxy = nullptr;
    }
}

void Group::readThumbnailMember(IPFReadInterface* reader)
{
    bool has = false;
    reader->readData(&has, nullptr, pfKindBool);
    if (!has)
        return;
    // The id is read before the document is looked up, so the reader stands past this member even
    // when there is no document. The picture itself is not loaded here.
    krString::IString id;
    if (!IPFObjectProxy::readId(reader, id))
        return;
    Document* document = getGroupDocument();
    if (!document)
        return;
    PFObjectProxyManager* manager = document->getPFObjectProxyManager();
    _io_setThumbnailProxy(manager->proxyFor<epSupport::Thumbnail>(id, ThumbnailType::type()));
}

void Group::setDirtyPersistence(bool dirty, bool force)
{
    // Unforced changes made during an update, an undo or a redo do not count as edits.
    if (!force && ((m_flags & (kUpdating | kUpdatingNodes)) || TxnHelper::instance().isUndoingRedoing()))
        return;
    if (getDirtyPersistence() == dirty)
        return;
    // Applies to forced calls as well: in these load states the flag stays as it is.
    if (m_loadStatus == eSummaryOnly || m_loadStatus == eStatus2 || m_loadStatus == eLoadingProxy)
        return;
    if (dirty) {
        // Proxies are written again at the next save.
        m_proxyIds.clear();
        // A forced change (an undo or redo replaying the group) reaches the
        // document as well: its Save must not find it clean.
        if (!isDocument())
            if (Document* d = getGroupDocument())
                d->setDirtyPersistence(true, force);
    }
    transact(1);
    // Cleaning a group stops here; only the dirty state is passed up to the document.
    setFlag(kDirty, dirty);
}

void Group::addWaitingKeyNode(EntityKeyNode* node)
{
    // Null and nodes already waiting are ignored, so removeWaitingKeyNode needs to erase one entry
    // at most.
    if (node && std::find(m_waitingKeyNodes.begin(), m_waitingKeyNodes.end(), node) == m_waitingKeyNodes.end())
        m_waitingKeyNodes.push_back(node);
}

void Group::removeWaitingKeyNode(EntityKeyNode* node)
{
    auto it = std::find(m_waitingKeyNodes.begin(), m_waitingKeyNodes.end(), node);
    if (it != m_waitingKeyNodes.end())
        m_waitingKeyNodes.erase(it);
}

void Group::resolveWaitingKeyNodes()
{
    // With just the summary there is nothing to resolve against; the list is kept for a later
    // call.
    if (m_loadStatus == eSummaryOnly || m_waitingKeyNodes.empty())
        return;
    // Resolving may end paths or start others waiting: work from a copy,
    // each node held while it is resolved.
    kr::vector<EntityKeyNode*> waiting;
    waiting.swap(m_waitingKeyNodes);
    // All links are cleared before the first node is resolved, so a wait begun during _io_resolve
    // is not wiped by this pass.
    for (EntityKeyNode* node : waiting)
        node->m_waitingForLoad = nullptr;
    for (EntityKeyNode* node : waiting) {
        kr::Reference<EntityKeyNode> held(node);
        node->_io_resolve();
    }
}

// Saves the whole document, not the group alone. True also means that there was nothing to do: the
// group is clean and force is off, or it belongs to no document.
bool Group::save(bool force)
{
    if (!force && !getDirtyPersistence())
        return true;
    Document* d = getGroupDocument();
    if (!d)
        return true;
    return d->save(true, force);
}

// ---- owner face ---------------------------------------------------------------------

int Group::getNumEntities() const
{
    return m_rootEntities.isNull() ? 0 : m_rootEntities->getNumEntities();
}

int Group::getAllEntities(kr::vector<Entity*>& entities) const
{
    // The caller's list is left untouched in this case. Otherwise it receives the root entities,
    // not everything in m_entities, so a walk over the group starts from its roots.
    if (m_rootEntities.isNull())
        return 0;
    return m_rootEntities->getAllEntities(entities);
}

// ---- debug dump ------------------------------------------------------------------------

bool Group::dump(DumpFile& file, int indent, const char* tag)
{
    Entity::dump(file, indent, tag);
    kr::vector<Entity*> roots;
    getAllEntities(roots);
    file.printf(indent, "<%s size=\"%d\">\n", "m_rootEntities", roots.size());
    for (Entity* e : roots)
        file.printf(indent + 2, "<Element Id=\"%" PRIu64 "\"/>\n", e->getId());
    file.printf(indent, "</%s>\n", "m_rootEntities");
    file.printf(indent, "<%s size=\"%d\">\n", "m_entities", m_entities.size());
    // The same entity can appear under a name key and under an id key, so this list may be longer
    // than the number of entities. An entry without an entity shows the value 0.
    for (const auto& entry : m_entities) {
        const uint64_t value = entry.second ? entry.second->getId() : 0;
        if (entry.first.isName())
            file.printf(indent + 2, "<Element key=\"%s\" value=\"%" PRIu64 "\"/>\n",
                        entry.first.getName().str().asUTF8(), value);
        else
            file.printf(indent + 2, "<Element key=\"%" PRIu64 "\" value=\"%" PRIu64 "\"/>\n", entry.first.getId(),
                        value);
    }
    file.printf(indent, "</%s>\n", "m_entities");
    return true;
}

}  // namespace epKernel
