// The root of the UI model, one per process: registries of commands, values
// and menus by name, the open documents and the environments, the active
// document instance and environment, the exit negotiation and the
// process-wide presentation settings.
#pragma once

#include "Base/Utility/Vector.h"
#include "UICommands/Entity.h"
#include "UICommands/NameTable.h"
#include "inputkinds/InputEvents.h"

namespace krUI {

class CommandController;
class CommandDefn;
class CommandGroup;
class CommandInstance;
class Constants;
class Document;
class DocumentInstance;
class Environment;
class EventFilterManager;
class Value;
class BoolValue;

class CMDSTAGE_API Application : public NamedLabeledEntity {
public:
    // ImplError when an application exists already.
    Application();
    ~Application() override;

    // ImplError when there is none.
    static Application& getInstance();

    // (phase 0 start / 1 stop, value name)
    Signal2<int, krString::CString> interactionSignal;
    Signal<bool> deactivationSignal;
    Signal<bool> menuPostedSignal;
    Signal<bool> modalSignal;
    Signal0 exitSignal;

    // Opens a document by file name; nothing here.
    virtual bool openInitialDocument(const krString::IString& fileName);

    // By the name's text, read once: NullError for null or unnamed,
    // DuplicateError for a name already registered.
    void addCommand(CommandDefn* command);
    void addValue(Value* value);
    void addMenu(CommandGroup* menu);
    CommandDefn* getCommand(const krString::CString& name);
    const CommandDefn* getCommand(const krString::CString& name) const;
    Value* getValue(const krString::CString& name);
    const Value* getValue(const krString::CString& name) const;
    CommandGroup* getMenu(const krString::CString& name);
    const CommandGroup* getMenu(const krString::CString& name) const;
    int getNumCommands() const { return m_commands.size(); }
    int getNumValues() const { return m_values.size(); }
    int getNumMenus() const { return m_menus.size(); }
    // ImplError when no menu has the name.
    void setMenuBar(const krString::CString& name);
    CommandGroup* getMenuBar();

    void addDocument(Document* document);
    int getNumDocuments() const { return m_documents.size(); }
    Document* getDocument(int index);
    const Document* getDocument(int index) const;
    int findDocument(const krString::CString& name) const;
    int findDocument(const Document* document) const;
    void removeDocument(int index);

    void addEnvironment(Environment* environment);
    int getNumEnvironments() const { return m_environments.size(); }
    Environment* getEnvironment(int index);
    const Environment* getEnvironment(int index) const;
    int findEnvironment(const krString::CString& name) const;
    Environment* getActiveEnvironment() const { return m_activeEnvironment; }
    void setActiveEnvironment(Environment* environment);

    DocumentInstance* getActiveDocumentInstance() const { return m_activeInstance; }
    void setActiveDocumentInstance(DocumentInstance* instance);

    void selectCommand(CommandInstance* command);
    CommandController& getCommandController() { return *m_commandController; }
    Constants& getConstants() { return *m_constants; }
    EventFilterManager& getEventFilterManager() { return *m_eventFilters; }

    void startInteraction(const krString::CString& name);
    void stopInteraction(const krString::CString& name);
    void postedMenu(bool posted);
    bool isMenuPosted() const { return m_postedMenus > 0; }
    void requestModal();
    void cancelModal();

    void requestExit() { m_requestingExit = true; }
    void cancelExit() { m_requestingExit = false; }
    bool isRequestingExit() const { return m_requestingExit; }
    void forceExit();
    bool isForceExit() const { return m_forceExit; }
    // Asks every document window to close; false when one refused.
    bool closeAllWindows();

    void setWarmStartup(bool warm) { m_warmStartup = warm; }
    bool getWarmStartup() const { return m_warmStartup; }
    void updateLastInputTime();
    uint32_t getLastInputSeconds() const { return m_lastInputTime; }
    void setTabletDevice(TabletEvent::DeviceType device) { m_tabletDevice = device; }
    TabletEvent::DeviceType tabletDeviceInProximity() const { return m_tabletDevice; }
    bool isTabletDeviceInProximity() const { return m_tabletDevice != TabletEvent::NoDevice; }

    static void setFontName(const krString::IString& name);
    static krString::IString getFontName();
    static void setNormalFontSize(int size);
    static int getNormalFontSize();
    static void setSmallFontSize(int size);
    static int getSmallFontSize();

    // Relative to the folder above the base library's own folder.
    void setResourceLocation(const krString::IString& relative);
    const krString::IString& getResourceLocation() const { return m_resourceLocation; }
    // ImplError without an application or before the location is set.
    static krString::IString getResourceFile(const krString::IString& name);
    void runIdleTask();

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    friend class ApplicationCommandIterator;
    friend class ApplicationValueIterator;
    friend class ApplicationMenuIterator;

    bool closeWindow(Document* document, const DocumentInstance* except);
    void documentInstanceDestroyed(Entity* entity);

    kr::vector<kr::Reference<Document>> m_documents;
    kr::vector<kr::Reference<Environment>> m_environments;
    NameTable<CommandDefn> m_commands;
    NameTable<Value> m_values;
    NameTable<CommandGroup> m_menus;
    DocumentInstance* m_activeInstance;
    kr::Reference<Constants> m_constants;
    Environment* m_activeEnvironment;
    krString::IString m_resourceLocation;
    krString::CString m_menuBarName;
    kr::Reference<CommandController> m_commandController;
    int m_postedMenus;
    EventFilterManager* m_eventFilters;
    bool m_requestingExit;
    bool m_forceExit;
    bool m_warmStartup;
    TabletEvent::DeviceType m_tabletDevice;
    uint32_t m_lastInputTime;
};

class CMDSTAGE_API ApplicationCommandIterator {
public:
    explicit ApplicationCommandIterator(Application* application);
    bool valid() const { return m_it != m_end; }
    CommandDefn* get() const { return m_it->second.get(); }
    void next() { ++m_it; }

private:
    NameTable<CommandDefn>::iterator m_it, m_end;
};

class CMDSTAGE_API ApplicationValueIterator {
public:
    explicit ApplicationValueIterator(Application* application);
    bool valid() const { return m_it != m_end; }
    Value* get() const { return m_it->second.get(); }
    void next() { ++m_it; }

private:
    NameTable<Value>::iterator m_it, m_end;
};

class CMDSTAGE_API ApplicationMenuIterator {
public:
    explicit ApplicationMenuIterator(Application* application);
    bool valid() const { return m_it != m_end; }
    CommandGroup* get() const { return m_it->second.get(); }
    void next() { ++m_it; }

private:
    NameTable<CommandGroup>::iterator m_it, m_end;
};

// A named boolean value registered with a container; the container's
// NullError or DuplicateError passes to the caller and the value is released.
CMDSTAGE_API BoolValue* registerBool(DocumentInstance* instance, const krString::CString& name, bool value);
CMDSTAGE_API BoolValue* registerBool(Document* document, const krString::CString& name, bool value);
CMDSTAGE_API BoolValue* registerBool(Application* application, const krString::CString& name, bool value);

}  // namespace krUI
