/*
 * Keeps ordered lists of event handlers and a process-wide list of entities whose appearance must
 * be refreshed. Connectors and event objects reach one shared handler list, because copying an
 * event object copies only the pointer to it. Pushed entities gather in a manager made on demand,
 * until pfUpdateScene detaches it, notifies the entities and deletes it.
 */
#include "Kernel/Persistence/PFEvents.h"

#include <algorithm>

#include "Kernel/DataModel/Entity.h"

namespace epKernel {

IPFEventContext::~IPFEventContext() = default;

class PFEventObject::PFEventObjectImpl {
public:
    // Kept sorted by connect, with each handler in it at most once.
    std::vector<Entry> entries;
};

PFEventObject::PFEventObject() : m_impl(std::make_shared<PFEventObjectImpl>()) {}

PFEventObject::~PFEventObject() = default;

// The result is the live list, not a snapshot. A caller walking it must not connect or disconnect
// meanwhile, since both can invalidate its iterators.
const std::vector<PFEventObject::Entry>& PFEventObject::getHandlers() const
{
    static const std::vector<Entry> none;
    return m_impl ? m_impl->entries : none;
}

// A handler already listed is refused even with another priority, and its old one stays; to change
// it, disconnect first. With A at 5 and B at 1, connecting C at 5 gives A, C, B.
bool IPFEventConnector::connect(PFEventObject& object, IUtilPFEventHandler* handler, EPFEventPriority priority)
{
    if (!object.m_impl)
        return false;
    std::vector<PFEventObject::Entry>& entries = object.m_impl->entries;
    for (const PFEventObject::Entry& e : entries)
        if (e.handler == handler)
            return false;
    entries.push_back({handler, priority});
    // Stable: a new handler goes behind those of its priority.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PFEventObject::Entry& a, const PFEventObject::Entry& b) { return a.priority > b.priority; });
    return true;
}

bool IPFEventConnector::connect(IPFEventConnector& connector, IUtilPFEventHandler* handler, EPFEventPriority priority)
{
    return connect(connector.m_object, handler, priority);
}

bool IPFEventConnector::connect(IUtilPFEventHandler* handler, EPFEventPriority priority)
{
    return connect(m_object, handler, priority);
}

// An unknown handler changes nothing. One removal is enough, as connect lets no duplicates in.
void IPFEventConnector::disconnect(PFEventObject& object, IUtilPFEventHandler* handler)
{
    if (!object.m_impl)
        return;
    std::vector<PFEventObject::Entry>& entries = object.m_impl->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->handler == handler) {
            entries.erase(it);
            return;
        }
}

void IPFEventConnector::disconnect(IPFEventConnector& connector, IUtilPFEventHandler* handler)
{
    disconnect(connector.m_object, handler);
}

void IPFEventConnector::disconnect(IUtilPFEventHandler* handler)
{
    disconnect(m_object, handler);
}

void IPFEventConnector::disconnectAll(PFEventObject& object)
{
    // The list is emptied in place rather than replaced, so every copy of the event object sees it
    // empty too.
    if (object.m_impl)
        object.m_impl->entries.clear();
}

void IPFEventConnector::disconnectAll(IPFEventConnector& connector)
{
    disconnectAll(connector.m_object);
}

void IPFEventConnector::disconnectAll()
{
    disconnectAll(m_object);
}

// ---- scene updaters -----------------------------------------------------------------

namespace {

// Returns the pointer itself by reference, so callers can fill, clear or detach the single
// manager.
PFSceneUpdaterManager*& pfSceneUpdaterSlot()
{
    static PFSceneUpdaterManager* manager = nullptr;
    return manager;
}

}  // namespace

PFSceneUpdaterManager::~PFSceneUpdaterManager() = default;

PFSceneUpdaterManager& PFSceneUpdaterManager::instance()
{
    PFSceneUpdaterManager*& m = pfSceneUpdaterSlot();
    if (!m)
        m = new PFSceneUpdaterManager();
    return *m;
}

bool PFSceneUpdaterManager::exists()
{
    return pfSceneUpdaterSlot() != nullptr;
}

// Drops the pending entities without notifying them; the next instance() starts with an empty
// list.
void PFSceneUpdaterManager::destruct()
{
    PFSceneUpdaterManager*& m = pfSceneUpdaterSlot();
    delete m;
    m = nullptr;
}

bool PFSceneUpdaterManager::hasSceneUpdater(Entity* entity) const
{
    return std::find(m_entities.begin(), m_entities.end(), entity) != m_entities.end();
}

bool PFSceneUpdaterManager::addSceneUpdater(Entity* entity)
{
    if (hasSceneUpdater(entity))
        return false;
    // Only the bare pointer is kept, so the entity must stay alive until the update has run or the
    // list is dropped.
    m_entities.push_back(entity);
    return true;
}

void PFSceneUpdaterManager::updateScene()
{
    // Indexing and reading the size anew each round keep the loop valid if modified() leads to
    // another entity being added to this same list.
    for (size_t i = 0; i < m_entities.size(); ++i)
        m_entities[i]->modified(Entity::eAppearance, nullptr);
}

void pfPushSceneUpdater(Entity* entity)
{
    if (entity)
        PFSceneUpdaterManager::instance().addSceneUpdater(entity);
}

void pfUpdateScene()
{
    // Checked first because instance() would create a manager just to find it empty.
    if (!PFSceneUpdaterManager::exists())
        return;
    // A redraw may push again: that starts the next list.
    PFSceneUpdaterManager* m = &PFSceneUpdaterManager::instance();
    pfSceneUpdaterSlot() = nullptr;
    m->updateScene();
    delete m;
}

}  // namespace epKernel
