// Named working modes: a set of commands, an optional parent whose commands
// also count, and the names of an initial and a default command; and the
// event filters that may claim input events before their target.
#pragma once

#include "Base/Utility/Vector.h"
#include "UICommands/Entity.h"

namespace krUI {

class CommandGroup;
class Event;

class CMDSTAGE_API Environment : public DecoratedEntity {
public:
    // An empty label leaves the environment without one.
    Environment(const krString::CString& name, const krString::IString& label);
    ~Environment() override;

    Signal2<Environment*, bool> activatedSignal;

    Environment* getParent() const { return m_parent; }
    // CycleError when the parent's chain leads back here.
    void setParent(Environment* parent);
    CommandGroup* getCommandGroup() const { return m_commands.get(); }

    void setInitialCommand(const krString::CString& name);
    const Name* getInitialCommand() const { return m_initialCommand.get(); }
    void setDefaultCommand(const krString::CString& name);
    // The initial command while no default command is set.
    const Name* getDefaultCommand() const;

    // Whether this environment or one of its parents has a command
    // instance of that name.
    bool isCommandInEnvironment(const krString::CString& name) const;

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    friend class Application;
    void setActiveEnvironment(bool active);

    Environment* m_parent;
    kr::Reference<CommandGroup> m_commands;
    kr::Reference<Name> m_defaultCommand;
    kr::Reference<Name> m_initialCommand;
};

class CMDSTAGE_API EventFilter : public NamedEntity {
public:
    explicit EventFilter(void* owner);
    ~EventFilter() override;

    void* getOwner() const { return m_owner; }
    // Whether the filter claims the event; false here.
    virtual bool isFiltered(Event* event, void* target) = 0;

private:
    void* m_owner;
};

class CMDSTAGE_API EventFilterManager : public NamedEntity {
public:
    // ImplError when a manager exists already.
    EventFilterManager();
    ~EventFilterManager() override;

    static EventFilterManager& getInstance();

    // DuplicateError when registered already. A filter that is destroyed
    // while registered is forgotten.
    void registerFilter(EventFilter* filter);
    // NullError when it is not registered.
    void unregisterFilter(EventFilter* filter);
    // The first registered filter that claims the event wins.
    bool isEventFiltered(Event* event, void* target);
    int getNumFilters() const { return m_filters.size(); }

private:
    void filterDestroyed(Entity* entity);

    kr::vector<EventFilter*> m_filters;
};

}  // namespace krUI
