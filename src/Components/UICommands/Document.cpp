#include "UICommands/Document.h"

#include "UICommands/Application.h"
#include "UICommands/CommandController.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Environment.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/Value.h"
#include "UICommands/Window.h"

namespace krUI {

namespace {

// Switches its document instance to one environment.
class EnvironmentCommand : public MomentaryCommandDefn {
public:
    EnvironmentCommand(Name* name, DocumentInstance* instance, Environment* environment)
        : MomentaryCommandDefn(name), m_instance(instance), m_environment(environment)
    {
    }
    void execute(CallInfo&) override { m_instance->setEnvironment(m_environment); }

protected:
    ~EnvironmentCommand() override = default;

private:
    DocumentInstance* m_instance;
    Environment* m_environment;
};

}  // namespace

// ---- documents --------------------------------------------------------------

Document::Document(Application* application) : m_application(application)
{
    if (!application)
        throw NullError();
    application->addDocument(this);
}

Document::~Document() = default;

DocumentInstance* Document::getInstance(int index)
{
    if (index < 0 || index >= m_instances.size())
        throw IndexError();
    return m_instances[index].get();
}

const DocumentInstance* Document::getInstance(int index) const
{
    if (index < 0 || index >= m_instances.size())
        throw IndexError();
    return m_instances[index].get();
}

int Document::findInstance(const DocumentInstance* instance) const
{
    for (int i = 0; i < m_instances.size(); ++i)
        if (m_instances[i].get() == instance)
            return i;
    return -1;
}

void Document::addInstance(DocumentInstance* instance)
{
    m_instances.append(kr::Reference<DocumentInstance>(instance));
}

bool Document::removeInstance(const DocumentInstance* instance)
{
    const int index = findInstance(instance);
    if (index < 0)
        return false;
    m_instances.erase(m_instances.begin() + index);
    if (m_instances.size() > 0)
        return true;
    const int self = m_application->findDocument(this);
    if (self < 0)
        return false;
    kr::Reference<Document> hold(this);
    m_application->removeDocument(self);
    return true;
}

Value* Document::getValue(const krString::CString& name, bool searchApplication)
{
    Value* own = lookupNamed(m_values, name);
    if (!own && searchApplication)
        return m_application->getValue(name);
    return own;
}

const Value* Document::getValue(const krString::CString& name, bool searchApplication) const
{
    const Value* own = lookupNamed(m_values, name);
    if (!own && searchApplication)
        return static_cast<const Application*>(m_application)->getValue(name);
    return own;
}

void Document::addValue(Value* value)
{
    insertNamed(m_values, value);
}

bool Document::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedLabeledEntity::dump(file, indent, label))
        return false;
    m_application->dump(file, indent + 1, "application");
    file.printf(indent + 1, "%d document instances\n", static_cast<int>(m_instances.size()));
    for (int i = 0; i < m_instances.size(); ++i)
        m_instances[i]->dump(file, indent + 2, nullptr);
    file.printf(indent + 1, "%d values\n", static_cast<int>(m_values.size()));
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        it->second->dump(file, indent + 2, nullptr);
    return true;
}

// ---- document instances -----------------------------------------------------

DocumentInstance::DocumentInstance(Document* document) : m_document(document), m_environment(nullptr)
{
    if (!document)
        throw NullError();
    m_controller = new CommandController(this);
    createEnvironmentCommands();
    Application* application = document->getApplication();
    if (application->getNumEnvironments() > 0)
        m_environment = application->getEnvironment(0);
    // Listed last, so that a failure above leaves the document untouched.
    document->addInstance(this);
}

DocumentInstance::~DocumentInstance()
{
    // The window may outlive this instance (or close while it goes): it must
    // not call back into it.
    if (m_window)
        m_window->m_instance = nullptr;
}

bool DocumentInstance::shouldIncludeEnvironment(Environment*)
{
    return true;
}

Application* DocumentInstance::getApplication() const
{
    return m_document->getApplication();
}

void DocumentInstance::setEnvironment(Environment* environment)
{
    m_environment = environment;
    environmentChangedSignal.emit(environment);
}

void DocumentInstance::setActiveInstance(bool active)
{
    activeInstanceSignal.emit(this, active);
}

void DocumentInstance::associateWindow(DocumentWindow* window)
{
    m_window = window;
}

void DocumentInstance::documentWindowClosed()
{
    activeInstanceSignal.emit(this, false);
    kr::Reference<DocumentInstance> hold(this);
    m_document->removeInstance(this);
    m_window = nullptr;
}

void DocumentInstance::createEnvironmentCommands()
{
    kr::Reference<CommandGroup> group(new CommandGroup);
    Application* application = m_document->getApplication();
    for (int i = 0; i < application->getNumEnvironments(); ++i) {
        Environment* environment = application->getEnvironment(i);
        if (!shouldIncludeEnvironment(environment))
            continue;
        krString::CString name;
        name.format("environmentCommand%p_%d", static_cast<void*>(this), i);
        kr::Reference<Name> commandName(new Name(name));
        kr::Reference<EnvironmentCommand> command(new EnvironmentCommand(commandName.get(), this, environment));
        command->setLabel(environment->getLabel());
        command->setToolTip(environment->getToolTip());
        command->setIcon(environment->getIcon(IconState::Normal, IconMode::Default), IconState::Normal,
                         IconMode::Default);
        kr::Reference<CommandInstance> instance(new CommandInstance(command.get()));
        group->appendItem(instance.get());
    }
    m_environmentCommands = group;
}

Value* DocumentInstance::getValue(const krString::CString& name, bool searchParents)
{
    Value* own = lookupNamed(m_values, name);
    if (!own && searchParents)
        return m_document->getValue(name, true);
    return own;
}

const Value* DocumentInstance::getValue(const krString::CString& name, bool searchParents) const
{
    const Value* own = lookupNamed(m_values, name);
    if (!own && searchParents)
        return static_cast<const Document*>(m_document)->getValue(name, true);
    return own;
}

void DocumentInstance::addValue(Value* value)
{
    insertNamed(m_values, value);
}

bool DocumentInstance::removeValue(Value* value)
{
    if (!value || !value->getName())
        return false;
    return m_values.erase(value->getName()->asString()) > 0;
}

bool DocumentInstance::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedLabeledEntity::dump(file, indent, label))
        return false;
    m_document->dump(file, indent + 1, "document");
    m_controller->dump(file, indent + 1, "controller");
    if (m_window)
        m_window->dump(file, indent + 1, "document window");
    m_environmentCommands->dump(file, indent + 1, "environment commands");
    if (m_environment)
        m_environment->dump(file, indent + 1, "current environment");
    file.printf(indent + 1, "%d values\n", static_cast<int>(m_values.size()));
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        it->second->dump(file, indent + 2, nullptr);
    return true;
}

DocumentValueIterator::DocumentValueIterator(Document* document)
{
    if (!document)
        throw NullError();
    m_it = document->m_values.begin();
    m_end = document->m_values.end();
}

DocumentInstanceValueIterator::DocumentInstanceValueIterator(DocumentInstance* instance)
{
    if (!instance)
        throw NullError();
    m_it = instance->m_values.begin();
    m_end = instance->m_values.end();
}

}  // namespace krUI
