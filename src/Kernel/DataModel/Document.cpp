// The group at the top of a file: identifier counter, root groups, default
// group, revisions of the writing software and the unsaved-changes state.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string_view>
#include <utility>

#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/DocumentType.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/ExtensionSystem/Startup.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epKernel {

namespace {

// The reference lives inside the function, so it exists from the first call on, whatever the order
// in which static objects are built. It stays null until registerType fills it.
kr::Reference<EntityType>& documentType()
{
    static kr::Reference<EntityType> t;
    return t;
}

}  // namespace

// ---- type and construction ------------------------------------------------------------

bool Document::registerType(AddIn* addIn)
{
    static SummaryCreator<Document>* creator = new SummaryCreator<Document>();
    // The kernel's own kind of document: what file headers name.
    kr::Reference<DocumentType> kind =
        DocumentType::create(krString::intern("Document"), addIn, krString::intern("Group"), creator);
    // Package headers carry the kind's GUID, and reading checks it.
    kind->setGUID(krString::CString("{5E0B7A52-94C1-4F3D-8B26-D17A0C3E6F49}"));
    kr::Reference<EntityType> made(kind.get());
    const bool registered = TypeRegistry::get()->registerType(kr::Reference<Type>(made.get()));
    // A refused repeat registration keeps the type already stored, so pointers handed out by
    // type() go on naming the current one.
    if (!registered && !documentType().isNull())
        return false;
    documentType() = made;
    EntityType* t = made.get();
    const int flags = kMemberPersistent | kMemberTransacted;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Members are described by name, type name and byte offset, so the strings must fit the
    // fields. The language supports offsetof only conditionally for such a class, hence the
    // silenced warning.
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t, true);
    r1->addExplicitMemDesc("m_maxId", "UInt64", static_cast<int64_t>(offsetof(Document, m_maxId)), -1, flags);
    r1->addExplicitMemDesc("m_defaultGroup", "Group", static_cast<int64_t>(offsetof(Document, m_defaultGroup)),
                           4096, flags);
    kr::Reference<MemberDescHelper> r2 =
        MemberDescHelper::registerEntitySchema(2, eSchemaVersion2, eSchemaWritten, t, true);
    r2->addExplicitMemDesc("m_galleryGroup", "Group", static_cast<int64_t>(offsetof(Document, m_galleryGroup)),
                           4096, flags);
    kr::Reference<MemberDescHelper> r3 =
        MemberDescHelper::registerEntitySchema(3, eSchemaVersion8, eSchemaWritten, t, false);
    // The described name differs from the field's name; the offset alone ties the two together.
    r3->addExplicitMemDesc("m_bSavedByCrash", "Bool", static_cast<int64_t>(offsetof(Document, m_savedByCrash)), -1,
                           flags);
#pragma GCC diagnostic pop
    return registered;
}

EntityType* Document::type()
{
    return documentType().get();
}

// Until the document type is registered, the Group type answers instead, so a null reference is
// not followed.
const EntityType& Document::getType() const
{
    return documentType().isNull() ? Group::getType() : *documentType();
}

kr::Reference<Document> Document::create(int flags)
{
    kr::Reference<Document> d(new Document());
    // Only the flag with value 2 counts here: flags 3 makes the document transactable, flags 1
    // does not.
    d->setTransactable((flags & 2) != 0);
    d->notifyEntityCreated();
    return d;
}

kr::Reference<Entity> Document::createEntity(Group*, int flags)
{
    return kr::Reference<Entity>(create(flags).get());
}

Document::Document() : m_transcriptId(Application::getTranscriptId())
{
    // A fresh document takes identifier 1 and a key built from a newly generated UUID; the
    // constructor that takes a context sets neither.
    setId(1);
    krOS::Uuid uuid;
    uuid.generate();
    m_selfKey = makeSelfKey(DocumentId(uuid, m_filename));
    defineTxnStateCreator(&DocumentTxnState::create);
}

Document::Document(IPFContext& context) : Group(context)
{
    defineTxnStateCreator(&DocumentTxnState::create);
}

Document::~Document()
{
    // The temporary folder goes with the document, whatever is left in it.
    if (!m_tempFolder.isEmpty())
        PFFileOperations::deleteDirectory(m_tempFolder);
    m_currentRevision = kr::Reference<DocumentRevision>();
    m_history.clear();
    // Keys outlive their owner: they stay usable without one.
    for (DocumentKey* key : m_referenced)
        key->m_owner = nullptr;
    m_referenced.clear();
    m_referencing.clear();
    m_roots.clear();
    m_selfKey = kr::Reference<DocumentKey>();
    m_defaultGroup = nullptr;
    m_galleryGroup = nullptr;
    // Groups held elsewhere can outlive the document, so those it owns lose their owner. Groups
    // with another owner are left alone.
    for (auto& entry : m_entities)
        if (Entity* e = entry.second; e && e->isGroup() && e->getOwner() == this)
            EntityTxnState::setEntityOwner(e, nullptr);
    // Its proxies name the document no more.
    if (!m_proxyManager.isNull() && m_proxyManager->getDocument() == this)
        m_proxyManager->setDocument(nullptr);
    // Last, as the root groups go with the group part: each leaves the
    // document's tables as it goes.
    std::unordered_map<Group*, kr::Reference<Group>> held;
    // The swap empties the member first, so code that reaches m_readGroups while the groups are
    // released does not meet a map in the middle of clear().
    held.swap(m_readGroups);
    held.clear();
}

PFObjectProxyManager* Document::getPFObjectProxyManager()
{
    // Made on first use, unless setPFObjectProxyManager has supplied one.
    if (m_proxyManager.isNull())
        m_proxyManager = new PFObjectProxyManager(this);
    return m_proxyManager.get();
}

void Document::setPFObjectProxyManager(PFObjectProxyManager* manager)
{
    m_proxyManager = manager;
}

void Document::holdReadGroup(Group* group)
{
    // The document itself is left out, as a reference to itself would keep it alive for good. A
    // group passed twice is held once, since emplace leaves an existing entry alone.
    if (group && group != this && group->getMembership() == this)
        m_readGroups.emplace(group, kr::Reference<Group>(group));
}

krString::IString Document::getFilename() const
{
    return m_filename;
}

void Document::setFilename(const krString::IString& path)
{
    m_filename = path;
    m_nativeFilename = path;
    onFilenameChanged();
    // An opened document's details not loaded come from this very file.
    _stampSource();
}

// ---- identifiers ------------------------------------------------------------------------------

uint64_t Document::getNewEntityId()
{
    // The counter holds the last identifier in use, not the next free one. Steps of two keep it
    // odd: 7 leads to 9, then 11.
    m_maxId += 2;
    return m_maxId;
}

// Raises the counter to cover an identifier in use, then makes it odd. With the counter at 5,
// identifier 8 gives 8 and then 9, so the next new one is 11; identifier 3 leaves 5 as it is.
void Document::noteReadId(uint64_t id)
{
    if (id > m_maxId)
        m_maxId = id;
    if (m_maxId % 2 == 0)
        m_maxId += 1;
}

void Document::readData(IPFReadInterface* reader)
{
    Group::readData(reader);
    // A stored counter that is even or below the document's own identifier
    // would hand out identifiers the file already holds.
    noteReadId(getId());
}

void Document::getMaxIdFrom(Document* other)
{
    // The counter can only go up here, so identifiers this document already gave out stay covered
    // too.
    if (other && other->m_maxId >= m_maxId)
        m_maxId = other->m_maxId;
}

// ---- groups ------------------------------------------------------------------------------------

bool Document::isAllowed(const EntityType& t) const
{
    EntityType* g = Group::type();
    return g && t.isA(*g);
}

Group* Document::getGroup(const EntityKey& key) const
{
    // A key that finds an entity of another kind counts as finding nothing; the cast is reached
    // for groups only.
    Entity* e = getEntity(key);
    return e && e->isGroup() ? static_cast<Group*>(e) : nullptr;
}

// Zero keeps the current default group, while a nonzero identifier that finds no group clears it.
// transact comes before the change because the document's snapshot includes m_defaultGroup.
void Document::setDefaultGroup(uint64_t id)
{
    if (id == 0)
        return;
    transact(1);
    m_defaultGroup = getGroup(EntityKey(id));
    if (m_defaultGroup)
        m_defaultGroup->setOwningVariation(m_defaultGroup);
}

void Document::addGroupToResolveName(Group* group)
{
    if (group)
        m_toResolve.insert(group);
}

// Resolves the collected groups while the resolve-name mode of TxnHelper is on. With skip they are
// dropped unresolved. Either way the set must end empty and the mode off, so an early return would
// have to do both.
void Document::resolveNameMap(bool skip)
{
    TxnHelper::instance().setResolveName(true);
    if (!skip) {
        kr::vector<Group*> groups;
        for (Group* g : m_toResolve)
            groups.push_back(g);
        // In the order of their names, not of their addresses: an open
        // resolves them the same way every time.
        std::sort(groups.begin(), groups.end(), [](Group* a, Group* b) {
            const krString::IString& x = a->getKey().getName().str();
            const krString::IString& y = b->getKey().getName().str();
            const std::u16string_view xs(x.asWChar(), x.length()), ys(y.asWChar(), y.length());
            // Names compare by UTF-16 code unit, so "Z" comes before "a". Equal names fall back on
            // the identifier, which keeps the order repeatable.
            return xs != ys ? xs < ys : a->getId() < b->getId();
        });
        for (Group* g : groups) {
            if (!g->getKey().isName())
                continue;
            // A root group's key name is formed against the document, another group's against the
            // default group. It is needed only when the group cannot resolve the name itself.
            Group* scope = g->isRootGroup() ? this : getDefaultGroup();
            if (!g->resolveName()) {
                EntityKeyName keyName = g->getKeyName(scope);
                addMemberByNameKey(keyName, g);
            }
        }
    }
    m_toResolve.clear();
    TxnHelper::instance().setResolveName(false);
}

void Document::postRestoreUpdate()
{
    // Files each root under the kind it has after the restore.
    sortRoots();
    // The group a view shows is brought up to date with its instances.
    Application* app = Application::getApp();
    // Without an application, an active occurrence root or a bound group, the chain ends in null
    // and nothing more is updated.
    OccurrenceRoot* root = app ? app->getActiveOccurrenceRoot() : nullptr;
    Instance* shownBy = root ? root->getInstance() : nullptr;
    if (Group* shown = shownBy ? shownBy->getGroupIfBound() : nullptr)
        shown->postRestoreUpdateAllDerivedGroup();
}

void Document::txnDestroy()
{
    Group::txnDestroy();
}

void Document::write(IPFWriteInterface* writer, bool skipIfDefined)
{
    // Entity::write is called directly, passing over the Group level; the document type then
    // writes groups and instances. If getType gives no DocumentType, only the entity part is
    // written.
    Entity::write(writer, skipIfDefined);
    if (const DocumentType* t = dynamic_cast<const DocumentType*>(&getType()))
        const_cast<DocumentType*>(t)->writeGroupsAndInstances(writer, this);
}

// ---- root groups ----------------------------------------------------------------------------------

bool Document::addRoot(Group* group)
{
    // The result is false only for a group already listed; one that is no root is not added, yet
    // gives true.
    transact(1);
    return m_roots.add(group);
}

bool Document::removeRoot(Group* group)
{
    transact(1);
    return m_roots.remove(group);
}

void Document::sortRoots()
{
    m_roots.sort();
}

int Document::getRoots(ERootGroupType kind, kr::vector<Group*>& out) const
{
    return m_roots.getRoots(kind, out);
}

int Document::getRootsRange(int& begin, int& end, ERootGroupType kind) const
{
    return m_roots.getRange(begin, end, kind);
}

void Document::syncRootsOrder(ERootGroupType kind, const kr::vector<Group*>& groups)
{
    m_roots.syncRootsOrder(kind, groups);
}

namespace {

// Counts the kind changes of groups that were ever listed among a
// document's roots; a root list trusts the order it checked while the
// count stands.
std::atomic<uint64_t> rootKindChanges{0};

}  // namespace

// Moves the count on, so that a root list checked at an earlier count checks its order again
// before trusting it.
void Group::rootKindChanged()
{
    rootKindChanges.fetch_add(1, std::memory_order_relaxed);
}

void Document::markListedRoot(Group* group)
{
    group->m_flags |= Group::kListedRoot;
}

// Takes over the groups and counts only; m_listed and the state of the order check are not copied.
Document::RootGroups::RootGroups(const RootGroups& other)
    : m_groups(other.m_groups), m_numPlain(other.m_numPlain), m_numComponents(other.m_numComponents)
{
}

Document::RootGroups::RootGroups(RootGroups&& other) noexcept
    : m_groups(std::move(other.m_groups)), m_numPlain(other.m_numPlain), m_numComponents(other.m_numComponents)
{
    // The counts are plain numbers that a move leaves unchanged, so without this the emptied
    // source would still claim groups and getRange would reach past its end.
    other.clear();
}

Document::RootGroups& Document::RootGroups::operator=(const RootGroups& other)
{
    if (this != &other) {
        m_groups = other.m_groups;
        m_numPlain = other.m_numPlain;
        m_numComponents = other.m_numComponents;
        // The earlier check was made for the list just replaced.
        forgetChecked();
    }
    return *this;
}

Document::RootGroups& Document::RootGroups::operator=(RootGroups&& other) noexcept
{
    if (this != &other) {
        m_groups = std::move(other.m_groups);
        m_numPlain = other.m_numPlain;
        m_numComponents = other.m_numComponents;
        forgetChecked();
        other.clear();
    }
    return *this;
}

void Document::RootGroups::clear()
{
    m_groups.clear();
    m_numPlain = 0;
    m_numComponents = 0;
    forgetChecked();
}

// Answers at once while the last check stands. Otherwise it compares each group's present kind
// with the one its place implies, and refills m_listed for add. With two plain roots, places 0 and
// 1 must hold plain roots and the rest components.
bool Document::RootGroups::checkedInOrder()
{
    // Read before the walk, so a kind change counted during it leaves m_checkedAt behind and the
    // next call checks again.
    const uint64_t now = rootKindChanges.load(std::memory_order_relaxed);
    if (m_checked && m_checkedAt == now)
        return true;
    m_checked = false;
    m_listed.clear();
    if (!valid())
        return false;
    for (int i = 0; i < m_groups.size(); ++i) {
        ERootGroupType listed;
        if (!getRootType(m_groups[i], listed) || listed != (i < m_numPlain ? ePlainRoot : eComponent)) {
            m_listed.clear();
            return false;
        }
        m_listed.insert(m_groups[i]);
        markListedRoot(m_groups[i]);
    }
    m_checked = true;
    m_checkedAt = now;
    return true;
}

bool Document::RootGroups::valid() const
{
    return m_groups.size() == m_numPlain + m_numComponents;
}

bool Document::RootGroups::getRootType(Group* group, ERootGroupType& kind)
{
    if (!group)
        return false;
    // Asked first, so a group that is both a component and a root group counts as a component.
    if (group->isComponent()) {
        kind = eComponent;
        return true;
    }
    if (group->isRootGroup()) {
        kind = ePlainRoot;
        return true;
    }
    return false;
}

// Plain roots come first, then components, and the end is exclusive: with 3 plain roots and 2
// components, the components span 3 to 5. Another kind gives an empty range.
int Document::RootGroups::getRange(int& begin, int& end, ERootGroupType kind) const
{
    begin = 0;
    end = 0;
    if (kind == ePlainRoot) {
        end = m_numPlain;
    } else if (kind == eComponent) {
        begin = m_numPlain;
        end = m_numPlain + m_numComponents;
    }
    return end - begin;
}

int Document::RootGroups::find(Group* group) const
{
    ERootGroupType kind;
    if (!getRootType(group, kind))
        return -1;
    int begin, end;
    if (getRange(begin, end, kind) <= 0)
        return -1;
    for (int i = begin; i < end && i < m_groups.size(); ++i)
        if (m_groups[i] == group)
            return i;
    return -1;
}

// Splits the list by present kind, keeping the order within each, and recounts. Plain A, component
// C, plain B become A, B, C with counts 2 and 1. Null entries and groups of neither kind drop out.
void Document::RootGroups::sort()
{
    kr::vector<Group*> plain, components;
    for (Group* g : m_groups) {
        ERootGroupType kind;
        if (!getRootType(g, kind))
            continue;
        (kind == ePlainRoot ? plain : components).push_back(g);
    }
    m_numPlain = plain.size();
    m_numComponents = components.size();
    m_groups = plain;
    for (Group* g : components)
        m_groups.push_back(g);
    forgetChecked();
}

bool Document::RootGroups::add(Group* group)
{
    if (!group || !group->isRootGroup())
        return true;
    // While every listed group still has the kind its place says, the full
    // sort would only put the new group at the end of its kind's range:
    // put it there directly, so that reading a document of many roots is
    // linear. The order is checked once and then trusted until a listed
    // group changes its kind.
    ERootGroupType kind;
    if (!getRootType(group, kind) || !checkedInOrder()) {
        if (find(group) >= 0)
            return false;
        m_groups.push_back(group);
        sort();
        return true;
    }
    // checkedInOrder has just filled or confirmed m_listed, so this finds a duplicate without
    // walking the list.
    if (m_listed.contains(group))
        return false;
    // A plain root goes in before the first component: A, B, C with two plain roots becomes A, B,
    // D, C when D is added. Count and m_listed must follow, as the order check stays trusted.
    if (kind == ePlainRoot) {
        m_groups.insert(m_groups.begin() + m_numPlain, group);
        ++m_numPlain;
    } else {
        m_groups.push_back(group);
        ++m_numComponents;
    }
    m_listed.insert(group);
    markListedRoot(group);
    return true;
}

bool Document::RootGroups::remove(Group* group)
{
    if (!group)
        return false;
    // The whole list is searched, not just the range of the group's kind, because that kind may
    // have changed since it was listed.
    const auto at = std::find(m_groups.begin(), m_groups.end(), group);
    if (at == m_groups.end())
        return false;
    m_groups.erase(at);
    // Recounts, as erase leaves m_numPlain and m_numComponents as they were.
    sort();
    return true;
}

bool Document::RootGroups::lists(const Group* group) const
{
    return group && std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

bool Document::RootGroups::insert(Group* group)
{
    ERootGroupType kind;
    if (!getRootType(group, kind))
        return false;
    int begin, end;
    getRange(begin, end, kind);
    // New groups go to the head of their kind's range, where add puts them at the end. The counts
    // are out of date until sort runs.
    m_groups.insert(m_groups.begin() + begin, group);
    sort();
    return true;
}

bool Document::RootGroups::insertEx(ERootGroupType kind, const kr::vector<Group*>& groups)
{
    if (groups.empty())
        return false;
    int begin, end;
    getRange(begin, end, kind);
    // Adding i keeps the given order. The kind only picks the place; sort then files each group by
    // its own kind.
    for (int i = 0; i < groups.size(); ++i)
        m_groups.insert(m_groups.begin() + begin + i, groups[i]);
    sort();
    return true;
}

int Document::RootGroups::getRoots(ERootGroupType kind, kr::vector<Group*>& out) const
{
    int begin, end;
    const int n = getRange(begin, end, kind);
    if (n <= 0)
        return n;
    // Appends to what out already holds.
    for (int i = begin; i < end; ++i)
        out.push_back(m_groups[i]);
    return n;
}

// Brings the given groups to the front in the given order, with the others behind them in their
// old order: plain roots A, B, C synced with C, A become C, A, B.
void Document::RootGroups::syncRootsOrder(ERootGroupType kind, const kr::vector<Group*>& groups)
{
    if (groups.empty() || m_groups.empty())
        return;
    // Taken out first, since insertEx does not look for duplicates. A given group that was not
    // listed before becomes listed.
    for (Group* g : groups)
        remove(g);
    sort();
    insertEx(kind, groups);
}

// ---- revisions ---------------------------------------------------------------------------------------

DocumentRevision* Document::getCurrentRevision(bool create)
{
    // A current revision matching the newest one in the history apart from HiObjectId is raised to
    // the counter and reused: 21 becomes 27 when m_maxId is 27. Otherwise create decides between a
    // new revision and the one at hand, which may be null.
    if (!m_currentRevision.isNull() && !m_history.empty()) {
        DocumentRevision* newest = m_history.back().get();
        if (m_currentRevision->isSameWithoutHiObjectId(*newest) && m_currentRevision->getHiObjectId() < m_maxId) {
            m_currentRevision->setHiObjectId(m_maxId);
            return m_currentRevision.get();
        }
    }
    if (create) {
        krString::IString appName;
        getAppName(appName);
        m_currentRevision = kr::Reference<DocumentRevision>(new DocumentRevision(
            appName,
            krString::IString(Application::getBuildID(), krString::UTF8Encoding), m_maxId,
            Application::getSoftwareRev(), Application::getFileSchemaRev(),
            Application::getCategory_Qualifier_Sequence()));
    }
    return m_currentRevision.get();
}

void Document::setCurrentRevision(DocumentRevision* revision)
{
    m_currentRevision = kr::Reference<DocumentRevision>(revision);
}

void Document::_refreshCurrentRevision(bool push)
{
    // Runs even without push, so the current revision is made or updated in either case.
    DocumentRevision* current = getCurrentRevision(true);
    if (!push || !current)
        return;
    if (m_history.empty()) {
        m_history.push_back(kr::Reference<DocumentRevision>(current));
        return;
    }
    const DocumentRevision* newest = m_history.back().get();
    // A difference in HiObjectId alone adds no entry to the history.
    if (*newest != *current && !newest->isSameWithoutHiObjectId(*current))
        m_history.push_back(kr::Reference<DocumentRevision>(current));
}

void Document::_clearCurrentRevision(bool pop)
{
    if (!pop || m_history.empty() || m_currentRevision.isNull())
        return;
    // Takes back a push only while the newest entry equals the current revision; any other entry
    // stays.
    if (*m_currentRevision == *m_history.back()) {
        m_currentRevision = kr::Reference<DocumentRevision>();
        m_history.pop_back();
    }
}

void Document::_io_pushDocRev(DocumentRevision* revision)
{
    // Entries keep the order of the calls and are not compared; the last one counts as the newest.
    if (revision)
        m_history.push_back(kr::Reference<DocumentRevision>(revision));
}

// ---- unsaved changes -------------------------------------------------------------------------------

void Document::setNeedSave(bool on)
{
    // Set before the signal, so a listener that asks sees the new value. The signal goes out even
    // when the value did not change.
    m_needSave = on;
    m_needSaveSignal.emit(on);
}

// ---- snapshot --------------------------------------------------------------------------------------

kr::Reference<ITxnState> Document::DocumentTxnState::create()
{
    return kr::Reference<ITxnState>(new DocumentTxnState());
}

Document::DocumentTxnState::~DocumentTxnState() = default;

void Document::DocumentTxnState::forget(Entity* entity)
{
    GroupTxnState::forget(entity);
    if (!entity || !entity->isGroup())
        return;
    Group* group = static_cast<Group*>(entity);
    // The snapshot holds plain pointers, so a group that goes away must leave it, or a restore
    // would put a dangling pointer back into the document.
    if (m_defaultGroup == group)
        m_defaultGroup = nullptr;
    m_roots.remove(group);
}

bool Document::DocumentTxnState::cache(void* object, ETxnStateType type)
{
    if (!GroupTxnState::cache(object, type))
        return false;
    // The cast goes down one class at a time because a void pointer carries no type: going
    // straight to Document could miss a base class offset.
    Document* d = static_cast<Document*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    m_selfKey = d->m_selfKey;
    m_roots = d->m_roots;
    m_defaultGroup = d->m_defaultGroup;
    return true;
}

bool Document::DocumentTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!needRestoreTxnState(status, type))
        return true;
    // The group part goes first; if it fails, the document's own key, roots and default group stay
    // untouched.
    if (!GroupTxnState::restore(object, status, type))
        return false;
    Document* d = static_cast<Document*>(static_cast<Entity*>(static_cast<TransactedObject*>(object)));
    // Swapping leaves the document's former values in the snapshot, so a second restore can bring
    // them back. For m_roots the assignments also drop the order check made for the other list.
    std::swap(m_selfKey, d->m_selfKey);
    std::swap(m_roots, d->m_roots);
    std::swap(m_defaultGroup, d->m_defaultGroup);
    return true;
}

}  // namespace epKernel
