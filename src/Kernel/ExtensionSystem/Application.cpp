#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/FileFilter.h"
#include "Kernel/Persistence/NativeFileFilter.h"
#include "Kernel/Persistence/PFPackage.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Persistence/PFTypeRegistry.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Kernel/DataModel/Gallery.h"
#include "Kernel/DataModel/GroupSync.h"
#include "Kernel/DataModel/DocumentIdentity.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Base/OS/DebugChannel.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/ExtensionSystem/DocumentGroup.h"
#include "Kernel/Support/OSInfo.h"

namespace epKernel {

namespace {

std::recursive_mutex& applicationLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Published with release order once made, so that a thread that sees the
// pointer also sees the finished object.
std::atomic<Application*>& applicationPointer()
{
    static std::atomic<Application*> app{nullptr};
    return app;
}

uint64_t& transcriptCounter()
{
    static uint64_t next = 1;
    return next;
}

// Hands group changes to the application.
class ApplicationModificationTracker : public ImodificationTracker {
public:
    void groupModified(Group* group) override { Application::instance().groupModified(group); }
    void groupInstanceLevelChanged(Group* group, int oldLevel) override
    {
        Application::instance().groupInstanceLevelChanged(group, oldLevel);
    }
};

ApplicationModificationTracker& applicationTracker()
{
    static ApplicationModificationTracker tracker;
    return tracker;
}

AddIn*& lclzAddIn()
{
    static AddIn* addIn = nullptr;
    return addIn;
}

}  // namespace

// ---- document group ----------------------------------------------------------------------

DocumentGroup::DocumentGroup()
{
    setTransient(true);
}

DocumentGroup::~DocumentGroup() = default;

kr::Reference<DocumentGroup> DocumentGroup::create()
{
    return kr::Reference<DocumentGroup>(new DocumentGroup());
}

Document* DocumentGroup::getDocument(const DocumentId& id) const
{
    DocumentKey* key = hasReferenceTo(id);
    return key ? key->isBound() : nullptr;
}

// ---- the application ----------------------------------------------------------------------

Application::Application()
{
    m_buckets.reserve(32);
}

Application::~Application()
{
    // Add-ins stop in reverse registration order while the application
    // they extend still exists.
    m_addIns.shutdown();
    clearPropagationSet();
    clearGalleryDoc();
    m_documentGroup = nullptr;
}

void Application::setGalleryDoc(kr::Reference<Document> document, bool writable)
{
    if (document.isNull() || !m_galleryDoc.isNull())
        return;
    document->setTransactable(false);
    m_galleryDoc = document;
    m_galleryDocWritable = writable;
    m_presetGroup = document->getGalleryGroup();
}

void Application::clearGalleryDoc()
{
    m_presetGroup = nullptr;
    m_galleryDoc = kr::Reference<Document>();
    m_galleryDocWritable = false;
}

kr::Reference<Document> Application::getGalleryDoc() const
{
    return m_galleryDoc;
}

bool Application::isGalleryDoc(kr::Reference<Document> document) const
{
    return !document.isNull() && document.get() == m_galleryDoc.get();
}

bool Application::saveGalleryDoc()
{
    if (!m_presetGroup || m_galleryDoc.isNull() || !m_galleryDocWritable)
        return true;
    // Saved as the document it is, not as the active view's group.
    OccurrenceRoot* active = m_activeRoot;
    m_activeRoot = nullptr;
    const bool ok = m_galleryDoc->save(false, false);
    m_activeRoot = active;
    return ok;
}

Application& Application::instance()
{
    if (Application* app = applicationPointer().load(std::memory_order_acquire))
        return *app;
    std::lock_guard<std::recursive_mutex> guard(applicationLock());
    Application* app = applicationPointer().load(std::memory_order_relaxed);
    if (!app) {
        app = new Application();
        applicationPointer().store(app, std::memory_order_release);
    }
    return *app;
}

void Application::destruct()
{
    std::lock_guard<std::recursive_mutex> guard(applicationLock());
    if (Group::getModificationTracker() == &applicationTracker())
        Group::setModificationTracker(nullptr);
    // Placeholders leave the add-in registry while it is still there.
    MissingAddIn::releaseAll();
    Application* app = applicationPointer().exchange(nullptr, std::memory_order_acq_rel);
    FileFilterRegistry::instance().reset();
    delete app;
    TypeRegistry::get()->onShutdown();
    changedTypenameCollection::clear();
}

bool Application::onStartup(AddIn* kernelAddIn)
{
    TypeRegistry::get()->onStartup(kernelAddIn);
    if (!m_documentGroup)
        m_documentGroup = DocumentGroup::create();
    Group::setModificationTracker(&applicationTracker());
    FileFilterRegistry& filters = FileFilterRegistry::instance();
    if (filters.findFilter(krString::CString(NativeFileFilter::filterName())) < 0)
        NativeFileFilter::registerWith(filters);
    // What runs stopped midway left in the temporary folder goes now.
    PFFileOperations::removeLeftoversOfStoppedRuns();
    return true;
}

void Application::reset()
{
    m_documentGroup = nullptr;
    transcriptCounter() = 1;
    m_documentGroup = DocumentGroup::create();
}

Application* Application::getApp()
{
    // Without the lock: the editing thread asks on every change.
    return applicationPointer().load(std::memory_order_acquire);
}

TypeRegistry* Application::getTypeRegistry()
{
    return TypeRegistry::get();
}

int32_t Application::getActiveMemoryUsage()
{
    return epSupport::OSInfo::getProcessMemorySize();
}

int32_t Application::getTotalMemoryUsage()
{
    return epSupport::OSInfo::getProcessPeakMemorySize();
}

int32_t Application::getOSHandleCount()
{
    return epSupport::OSInfo::getProcessHandleCount();
}

krString::IString Application::getFileSchemaRev_w_Cat()
{
    return formatSchemaRevWithCategory(getFileSchemaRev(), getBuildCategory(), getBuildQualifier());
}

krString::IString Application::formatSchemaRevWithCategory(int32_t revision, int32_t category, int32_t qualifier)
{
    static const char* const names[] = {"Release ", "Release Candidate ", "SP", "Beta ", "Alpha ",
                                        "Development Mainline", "Developer Branch"};
    const char* name = category >= 0 && category < 7 ? names[category] : "Unknown!";
    krString::IString text;
    if (qualifier > 0 && category <= 4)
        text.format(u"V%d %s%d", revision, name, qualifier);
    else
        text.format(u"V%d %s", revision, name);
    return text;
}

// ---- documents --------------------------------------------------------------------------

Document* Application::getDocument(const DocumentId& id) const
{
    return m_documentGroup ? m_documentGroup->getDocument(id) : nullptr;
}

Document* Application::getDocumentByTranscriptId(uint64_t id) const
{
    if (!m_documentGroup)
        return nullptr;
    std::unordered_set<Document*> open;
    m_documentGroup->getReferenced(open);
    for (Document* d : open)
        if (d->getTranscriptId() == id)
            return d;
    return nullptr;
}

bool Application::addObject(kr::Reference<Entity> entity)
{
    if (!m_documentGroup || !entity)
        return false;
    return m_documentGroup->addEntity(entity, true);
}

Entity* Application::getObject(const EntityKey& key) const
{
    return m_documentGroup ? m_documentGroup->getEntity(key) : nullptr;
}

bool Application::hasObject(const EntityKey& key) const
{
    return m_documentGroup && m_documentGroup->hasEntity(key);
}

int Application::getAllOccurrenceRoots(std::vector<OccurrenceRoot*>& roots) const
{
    roots = m_roots;
    return static_cast<int>(roots.size());
}

void Application::addOccurrenceRoot(OccurrenceRoot* root)
{
    if (root && std::find(m_roots.begin(), m_roots.end(), root) == m_roots.end())
        m_roots.push_back(root);
}

void Application::removeOccurrenceRoot(OccurrenceRoot* root)
{
    auto it = std::find(m_roots.begin(), m_roots.end(), root);
    if (it == m_roots.end())
        return;
    debugTypes().print("Got Delete signal for occurrence root 0x%p\n", static_cast<void*>(root));
    m_roots.erase(it);
}

kr::Reference<OccurrenceRoot> Application::createDocument(const krString::ConstantCString& typeName)
{
    if (!m_documentGroup)
        return nullptr;
    kr::Reference<Entity> made = TypeRegistry::get()->createInstance(typeName, nullptr, 2);
    Document* document = made && made->isDocument() ? static_cast<Document*>(made.get()) : nullptr;
    return document ? createOccurrenceRoot(document) : nullptr;
}

namespace {

kr::Reference<OccurrenceRoot> makeRootOver(Document* documentGroup, Document* document, Group* group)
{
    kr::Reference<Instance> instance = Instance::create(nullptr, 6);
    instance->setId(document->getNewEntityId());
    instance->setGroup(document, documentGroup, group);
    return OccurrenceRoot::create(instance.get());
}

}  // namespace

kr::Reference<OccurrenceRoot> Application::createOccurrenceRoot(Document* document)
{
    if (!m_documentGroup || !document)
        return nullptr;
    kr::Reference<OccurrenceRoot> root = makeRootOver(m_documentGroup.get(), document, nullptr);
    addOccurrenceRoot(root.get());
    return root;
}

kr::Reference<OccurrenceRoot> Application::createOccurrenceRoot(Group* group)
{
    Document* document = group ? group->getDocument() : nullptr;
    if (!m_documentGroup || !document)
        return nullptr;
    kr::Reference<OccurrenceRoot> root = makeRootOver(m_documentGroup.get(), document, group);
    addOccurrenceRoot(root.get());
    return root;
}

namespace {

bool showsDocument(const OccurrenceRoot* root, const DocumentId& id)
{
    const Instance* instance = root ? root->getInstance() : nullptr;
    return instance && instance->getGroupKey().getDocumentId() == id;
}

}  // namespace

OccurrenceRoot* Application::getOccurrenceRoot(const DocumentId& id) const
{
    for (OccurrenceRoot* root : m_roots)
        if (showsDocument(root, id))
            return root;
    return nullptr;
}

int Application::getOccurrenceRoots(const DocumentId& id, std::vector<OccurrenceRoot*>& roots) const
{
    roots.clear();
    for (OccurrenceRoot* root : m_roots)
        if (showsDocument(root, id))
            roots.push_back(root);
    return static_cast<int>(roots.size());
}

void Application::updateOccurrence(Occurrence* occurrence)
{
    Instance* instance = occurrence ? occurrence->getInstance() : nullptr;
    updateGroup(instance ? instance->getGroupIfBound() : nullptr);
}

// ---- updates and propagation -------------------------------------------------------------

void Application::updateGroup(Group* group)
{
    if (m_updateLocks != 0 || !group || group->isUpdating())
        return;
    group->update(UpdateContext(0.0, 0, group->getUpdateDerivedInstances()));
}

bool Application::enablePropagation(bool on)
{
    const bool previous = m_propagation;
    m_propagation = on;
    if (on && !previous)
        propagateModifications();
    return previous;
}

// Queues the group at its level unless it waits there already. Inline:
// propagation queues a group at every level it passes.
inline void Application::addToPropagationSet(Group* group)
{
    const int32_t queuedAt = group->m_instanceLevel;
    const size_t level = queuedAt > 0 ? static_cast<size_t>(queuedAt) : 0;
    if (level >= m_levelCount)
        addLevels(level + 1);
    std::vector<Group*>& bucket = m_buckets[level];
    const size_t size = bucket.size();
    // Queued once: its synchronisation takes over every instance's change.
    // Queued again for each showing instance, diamonds and repeated
    // instances would multiply the queue level by level.
    const int32_t pending = group->m_pendingChangeIndex;
    if (pending >= 0 && static_cast<size_t>(pending) < size && bucket[static_cast<size_t>(pending)] == group)
        return;
    group->m_pendingChangeIndex = static_cast<int32_t>(size);
    bucket.push_back(group);
    ++m_queuedSlots;
    group->prefetchForSync();
    if (level < m_lowestQueued)
        m_lowestQueued = level;
    if (level > m_highestQueued)
        m_highestQueued = level;
}

void Application::addLevels(size_t count)
{
    m_buckets.resize(count);
    m_levelCount = count;
}

inline void Application::registerForPropagation(Group* group)
{
    // Queuing changes no owner: the kept list of the showing instances'
    // groups is walked in place, without visiting the instances.
    Group* const* owners = nullptr;
    const int count = group->getShowingOwners(owners);
    // Only an updating group skips the owners that update too.
    const bool updating = group->isUpdating();
    for (int i = 0; i < count; ++i) {
        Group* owner = owners[i];
        if (updating && owner->isUpdating())
            continue;
        addToPropagationSet(owner);
    }
}

void Application::groupModified(Group* group)
{
    if (group)
        registerForPropagation(group);
    if (m_propagation)
        propagateModifications();
}

void Application::groupInstanceLevelChanged(Group* group, int previousLevel)
{
    if (!group || previousLevel < 0 || static_cast<size_t>(previousLevel) >= m_levelCount)
        return;
    std::vector<Group*>& bucket = m_buckets[static_cast<size_t>(previousLevel)];
    const int index = group->getPendingChangeIndex();
    if (index < 0 || static_cast<size_t>(index) >= bucket.size() || bucket[static_cast<size_t>(index)] != group)
        return;
    bucket[static_cast<size_t>(index)] = nullptr;
    addToPropagationSet(group);
}

namespace {
constexpr int kMaxGoingBack = 1 << 16;
}

// The group was the only one queued: while each group synchronised has
// one owner to queue, above its own level, that owner is the only group
// queued and the next one the level lists would give, so it is taken
// straight on without passing through them. Returns the level of the
// last group, whose owners are queued as usual.
size_t Application::propagateAlone(Group* group, size_t level)
{
    for (;;) {
        // Synchronising changes no owner: the owners are looked up once,
        // and asked for while the group synchronises.
        Group* const* owners = nullptr;
        const int count = group->getShowingOwners(owners);
        Group::prefetchOwners(owners, count);
        if (!group->syncInstances())
            return level;
        if (count == 1) {
            Group* owner = owners[0];
            const int32_t queuedAt = owner->m_instanceLevel;
            const size_t ownerLevel = queuedAt > 0 ? static_cast<size_t>(queuedAt) : 0;
            if (ownerLevel > level && !(group->isUpdating() && owner->isUpdating())) {
                owner->prefetchForSync();
                group = owner;
                level = ownerLevel;
                continue;
            }
        }
        registerForPropagation(group);
        return level;
    }
}

void Application::propagateModifications()
{
    if (m_propagating)
        return;
    m_propagating = true;
    // After each level the walk goes back to the lowest level that holds
    // groups again, so a group queued at a level already passed is not left
    // pending. Levels rise along instances; the bound on going back only
    // guards against levels that contradict each other. Nothing the walk
    // calls switches propagation off.
    const bool propagation = m_propagation;
    int goingBack = 0;
    for (size_t i = 0; i <= m_highestQueued && i < m_levelCount && propagation; ++i) {
        const size_t queued = m_buckets[i].size();
        if (queued == 0)
            continue;
        m_lowestQueued = SIZE_MAX;
        if (queued == 1 && m_queuedSlots == 1) {
            // The only group queued anywhere.
            Group* group = m_buckets[i][0];
            m_buckets[i].clear();
            m_queuedSlots = 0;
            if (group)
                i = propagateAlone(group, i);
            if (m_lowestQueued <= i && goingBack < kMaxGoingBack) {
                ++goingBack;
                i = m_lowestQueued - 1;  // wraps to the loop's ++i at level 0
            }
            continue;
        }
        // The groups queued when the level began are worked off in place;
        // groups queued at this level meanwhile wait behind them for the
        // next pass. By index, and the list looked up again each time:
        // queuing may move the lists, and a group that goes while queued
        // leaves an empty slot (forgetPendingGroup).
        for (size_t k = 0; k < queued; ++k) {
            Group* group = m_buckets[i][k];
            if (!group)
                continue;
            // What groupModified does while a propagation runs.
            if (group->syncForPropagation())
                registerForPropagation(group);
        }
        std::vector<Group*>& level = m_buckets[i];
        m_queuedSlots -= queued;
        if (level.size() == queued) {
            level.clear();
        } else {
            level.erase(level.begin(), level.begin() + static_cast<std::ptrdiff_t>(queued));
            for (size_t k = 0; k < level.size(); ++k)
                if (level[k])
                    level[k]->m_pendingChangeIndex = static_cast<int32_t>(k);
        }
        if (m_lowestQueued <= i && goingBack < kMaxGoingBack) {
            ++goingBack;
            i = m_lowestQueued - 1;  // wraps to the loop's ++i at level 0
        }
    }
    // Run to its end, the walk left every level empty: no need to look
    // down through them again.
    if (propagation && goingBack < kMaxGoingBack)
        m_highestQueued = 0;
    else
        cleanPropagationSet();
    m_propagating = false;
}

int Application::cleanPropagationSet()
{
    // Emptied lists stay, with their storage; only the bound moves down.
    while (m_highestQueued > 0 && (m_highestQueued >= m_buckets.size() || m_buckets[m_highestQueued].empty()))
        --m_highestQueued;
    return m_buckets.empty() || m_buckets[m_highestQueued].empty() ? 0 : static_cast<int>(m_highestQueued) + 1;
}

void Application::clearPropagationSet()
{
    for (auto& bucket : m_buckets) {
        for (Group* group : bucket)
            if (group)
                group->setPendingChangeIndex(-1);
        bucket.clear();
    }
    m_highestQueued = 0;
    m_queuedSlots = 0;
}

void Application::forgetPendingGroup(Group* group)
{
    for (size_t i = 0; i <= m_highestQueued && i < m_buckets.size(); ++i)
        for (Group*& slot : m_buckets[i])
            if (slot == group)
                slot = nullptr;
}

int Application::getPendingGroups(int level, std::vector<Group*>& groups) const
{
    groups.clear();
    if (level >= 0 && static_cast<size_t>(level) < m_buckets.size())
        groups = m_buckets[static_cast<size_t>(level)];
    return static_cast<int>(groups.size());
}

void setLclzAddIn(AddIn* addIn)
{
    lclzAddIn() = addIn;
}

AddIn* getLclzAddIn()
{
    return lclzAddIn();
}

uint64_t Application::getTranscriptId()
{
    return transcriptCounter()++;
}

void Application::lockUpdate(bool on)
{
    if (on)
        ++m_updateLocks;
    else if (m_updateLocks > 0)
        --m_updateLocks;
}

UpdateLock::UpdateLock()
{
    Application::instance().lockUpdate(true);
}

UpdateLock::~UpdateLock()
{
    Application::instance().lockUpdate(false);
}

}  // namespace epKernel
