/*
 * Keeps named environments that search their own commands and then those of their parents, and a
 * single manager that offers events to registered filters. An environment only announces
 * activation through a signal and stores no active flag. The manager must be constructed before
 * getInstance is called, and it listens to each filter's destruction signal so that its list of
 * plain pointers stays valid.
 */
#include "UICommands/Environment.h"

#include "UICommands/Application.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"

namespace krUI {

// ---- environments -----------------------------------------------------------

Environment::Environment(const krString::CString& name, const krString::IString& label) : m_parent(nullptr)
{
    if (!label.isEmpty()) {
        kr::Reference<Label> own(new Label(label));
        setLabel(own.get());
    }
    setName(name);
    // isCommandInEnvironment uses this group without a null test, so an environment needs one from
    // construction on.
    m_commands = new CommandGroup;
    m_commands->setName(name);
}

Environment::~Environment() = default;

// The walk starts at the new parent itself, so an environment cannot be its own parent. If B's
// parent is A, A.setParent(B) visits B, then finds A and throws with the old parent still in
// place. Null passes and detaches.
void Environment::setParent(Environment* parent)
{
    // A ring of parents would make every walk of the chain endless.
    for (const Environment* e = parent; e; e = e->m_parent)
        if (e == this)
            throw CycleError();
    m_parent = parent;
}

void Environment::setInitialCommand(const krString::CString& name)
{
    m_initialCommand = new Name(name);
}

void Environment::setDefaultCommand(const krString::CString& name)
{
    m_defaultCommand = new Name(name);
}

const Name* Environment::getDefaultCommand() const
{
    return m_defaultCommand ? m_defaultCommand.get() : m_initialCommand.get();
}

bool Environment::isCommandInEnvironment(const krString::CString& name) const
{
    for (const Environment* e = this; e; e = e->m_parent) {
        const CommandGroup* group = e->m_commands.get();
        // Only direct elements are compared; those that are not command instances are skipped
        // without being searched.
        for (int i = 0; i < group->getNumElements(); ++i) {
            const CommandInstance* command = dynamic_cast<const CommandInstance*>(group->getElement(i));
            if (!command)
                continue;
            const Name* n = command->getName();
            if (n && *n == name)
                return true;
        }
    }
    return false;
}

void Environment::setActiveEnvironment(bool active)
{
    activatedSignal.emit(this, active);
}

bool Environment::dump(DumpFile& file, int indent, const char* label) const
{
    if (!DecoratedEntity::dump(file, indent, label))
        return false;
    if (m_defaultCommand)
        m_defaultCommand->dump(file, indent + 1, "default command");
    if (m_initialCommand)
        m_initialCommand->dump(file, indent + 1, "initial command");
    return true;
}

// ---- event filters ----------------------------------------------------------

namespace {
EventFilterManager* g_filterManager = nullptr;
}

EventFilter::EventFilter(void* owner) : m_owner(owner) {}
EventFilter::~EventFilter() = default;

// A pure virtual method may still have a body: concrete filters must override it and can call this
// one as the answer for events they do not claim.
bool EventFilter::isFiltered(Event*, void*)
{
    return false;
}

EventFilterManager::EventFilterManager()
{
    if (g_filterManager)
        throw ImplError();
    g_filterManager = this;
}

EventFilterManager::~EventFilterManager()
{
    // Filters may outlive the manager, so their connections back to it are cut before it goes.
    for (EventFilter* filter : m_filters)
        filter->destroyedSignal.disconnectInstance(static_cast<void*>(this));
    m_filters.clear();
    if (g_filterManager == this)
        g_filterManager = nullptr;
}

EventFilterManager& EventFilterManager::getInstance()
{
    if (!g_filterManager)
        throw ImplError();
    return *g_filterManager;
}

void EventFilterManager::registerFilter(EventFilter* filter)
{
    if (!filter)
        throw NullError();
    for (EventFilter* f : m_filters)
        if (f == filter)
            throw DuplicateError();
    m_filters.append(filter);
    // The manager holds no reference: a filter destroyed while registered is
    // dropped rather than left dangling.
    filter->destroyedSignal.connect(this, &EventFilterManager::filterDestroyed, signalClient);
}

void EventFilterManager::unregisterFilter(EventFilter* filter)
{
    for (int i = 0; i < m_filters.size(); ++i) {
        if (m_filters[i] == filter) {
            filter->destroyedSignal.disconnectInstance(static_cast<void*>(this));
            m_filters.erase(m_filters.begin() + i);
            return;
        }
    }
    // Null also ends here, since registerFilter keeps it out of the list.
    throw NullError();
}

void EventFilterManager::filterDestroyed(Entity* entity)
{
    // Runs from the entity's destructor, when the filter layer is already gone, so the pointers
    // are only compared and no filter method is called.
    for (int i = 0; i < m_filters.size(); ++i)
        if (static_cast<Entity*>(m_filters[i]) == entity) {
            m_filters.erase(m_filters.begin() + i);
            return;
        }
}

bool EventFilterManager::isEventFiltered(Event* event, void* target)
{
    for (int i = 0; i < m_filters.size(); ++i)
        if (m_filters[i]->isFiltered(event, target))
            return true;
    return false;
}

}  // namespace krUI
