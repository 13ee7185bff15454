// Open documents of the host in the UI model and their instances (views):
// each instance owns the command controller of its view, knows its document
// window and environment, and carries named values in a scope chain that
// ends at the application.
#pragma once

#include "Base/Utility/Vector.h"
#include "UICommands/Entity.h"
#include "UICommands/NameTable.h"

namespace krUI {

class Application;
class CommandController;
class CommandGroup;
class DocumentInstance;
class DocumentWindow;
class Environment;
class Value;

class CMDSTAGE_API Document : public NamedLabeledEntity {
public:
    // NullError for a null application; registers with it.
    explicit Document(Application* application);
    ~Document() override;

    Application* getApplication() const { return m_application; }
    int getNumInstances() const { return m_instances.size(); }
    DocumentInstance* getInstance(int index);
    const DocumentInstance* getInstance(int index) const;
    int findInstance(const DocumentInstance* instance) const;
    // With the last instance the document leaves the application.
    bool removeInstance(const DocumentInstance* instance);

    int getNumValues() const { return m_values.size(); }
    Value* getValue(const krString::CString& name, bool searchApplication);
    const Value* getValue(const krString::CString& name, bool searchApplication) const;
    void addValue(Value* value);

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    friend class DocumentInstance;
    friend class DocumentValueIterator;
    void addInstance(DocumentInstance* instance);

    Application* m_application;
    kr::vector<kr::Reference<DocumentInstance>> m_instances;
    NameTable<Value> m_values;
};

class CMDSTAGE_API DocumentInstance : public NamedLabeledEntity {
public:
    // NullError for a null document.
    explicit DocumentInstance(Document* document);
    ~DocumentInstance() override;

    Signal<Environment*> environmentChangedSignal;
    Signal2<DocumentInstance*, bool> activeInstanceSignal;

    virtual bool shouldIncludeEnvironment(Environment* environment);

    Document* getDocument() const { return m_document; }
    Application* getApplication() const;
    Environment* getEnvironment() const { return m_environment; }
    CommandController& getCommandController() const { return *m_controller; }
    DocumentWindow* getDocumentWindow() const { return m_window.get(); }
    CommandGroup* getEnvironmentCommands() const { return m_environmentCommands.get(); }
    // Fires environmentChangedSignal, also for the current environment.
    void setEnvironment(Environment* environment);

    int getNumValues() const { return m_values.size(); }
    Value* getValue(const krString::CString& name, bool searchParents);
    const Value* getValue(const krString::CString& name, bool searchParents) const;
    void addValue(Value* value);
    bool removeValue(Value* value);

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    friend class Application;
    friend class DocumentWindow;
    friend class DocumentInstanceValueIterator;

    void setActiveInstance(bool active);
    void associateWindow(DocumentWindow* window);
    void documentWindowClosed();
    void createEnvironmentCommands();

    Document* m_document;
    kr::Reference<CommandController> m_controller;
    kr::Reference<DocumentWindow> m_window;
    kr::Reference<CommandGroup> m_environmentCommands;
    Environment* m_environment;
    NameTable<Value> m_values;
};

class CMDSTAGE_API DocumentValueIterator {
public:
    explicit DocumentValueIterator(Document* document);
    bool valid() const { return m_it != m_end; }
    Value* get() const { return m_it->second.get(); }
    void next() { ++m_it; }

private:
    NameTable<Value>::iterator m_it, m_end;
};

class CMDSTAGE_API DocumentInstanceValueIterator {
public:
    explicit DocumentInstanceValueIterator(DocumentInstance* instance);
    bool valid() const { return m_it != m_end; }
    Value* get() const { return m_it->second.get(); }
    void next() { ++m_it; }

private:
    NameTable<Value>::iterator m_it, m_end;
};

}  // namespace krUI
