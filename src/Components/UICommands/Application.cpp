/*
 * Holds the one application object and what hangs off it: named commands, values and menus, plus
 * lists of documents and environments. The constructor registers the object for getInstance and
 * the destructor withdraws it. One document instance at a time is active; its destroyed signal is
 * watched, so the pointer is cleared when it goes and the exit signal follows once no documents
 * remain. Closing walks documents and their windows backwards and stops at the first refusal
 * unless an exit is forced. Font settings live outside the object and are shared by the whole
 * process.
 */
#include "UICommands/Application.h"

#include <ctime>

#include "Base/OS/AppMain.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/Filename.h"
#include "Base/Utility/IdleTask.h"
#include "UICommands/CommandController.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/Constants.h"
#include "UICommands/Document.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Environment.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/ScalarValues.h"
#include "UICommands/Window.h"

namespace krUI {

namespace {

Application* g_instance = nullptr;

// The string is built on the first call, so it can be used even while other static objects are
// still being initialised.
krString::IString& fontName()
{
    static krString::IString name;
    return name;
}

int g_normalFontSize = 0;
int g_smallFontSize = 0;

}  // namespace

Application::Application()
    : m_activeInstance(nullptr),
      m_activeEnvironment(nullptr),
      m_postedMenus(0),
      m_eventFilters(nullptr),
      m_requestingExit(false),
      m_forceExit(false),
      m_warmStartup(false),
      m_tabletDevice(TabletEvent::NoDevice),
      m_lastInputTime(0)
{
    // Only one application may exist at a time. The check comes before anything is allocated, and
    // since a throwing constructor runs no destructor, the existing instance stays registered.
    if (g_instance)
        throw ImplError();
    m_eventFilters = new EventFilterManager();
    // Registered before the constants and the command controller are created, so getInstance
    // already works inside their constructors.
    g_instance = this;
    m_constants = new Constants();
    m_commandController = new CommandController(nullptr);
}

Application::~Application()
{
    // Disconnected before the documents are cleared. Otherwise an instance dying with its document
    // would call documentInstanceDestroyed, and could emit the exit signal, in the middle of this
    // teardown.
    if (m_activeInstance)
        m_activeInstance->destroyedSignal.disconnectInstance(static_cast<void*>(this));
    m_activeInstance = nullptr;
    m_documents.clear();
    delete m_eventFilters;
    m_eventFilters = nullptr;
    // From here on getInstance throws, so whatever is destroyed below must not call it. The
    // documents went earlier, while it still worked.
    if (g_instance == this)
        g_instance = nullptr;
    m_commandController = nullptr;
    m_constants = nullptr;
    m_commands.clear();
    m_values.clear();
    m_menus.clear();
    m_environments.clear();
}

Application& Application::getInstance()
{
    if (!g_instance)
        throw ImplError();
    return *g_instance;
}

bool Application::openInitialDocument(const krString::IString&)
{
    return false;
}

void Application::addCommand(CommandDefn* command)
{
    insertNamed(m_commands, command);
}

void Application::addValue(Value* value)
{
    insertNamed(m_values, value);
}

void Application::addMenu(CommandGroup* menu)
{
    insertNamed(m_menus, menu);
}

CommandDefn* Application::getCommand(const krString::CString& name)
{
    return lookupNamed(m_commands, name);
}

const CommandDefn* Application::getCommand(const krString::CString& name) const
{
    return lookupNamed(m_commands, name);
}

Value* Application::getValue(const krString::CString& name)
{
    return lookupNamed(m_values, name);
}

const Value* Application::getValue(const krString::CString& name) const
{
    return lookupNamed(m_values, name);
}

CommandGroup* Application::getMenu(const krString::CString& name)
{
    return lookupNamed(m_menus, name);
}

const CommandGroup* Application::getMenu(const krString::CString& name) const
{
    return lookupNamed(m_menus, name);
}

// The menu must have been added before. Only its name is kept, and getMenuBar looks it up anew on
// each call.
void Application::setMenuBar(const krString::CString& name)
{
    if (!getMenu(name))
        throw ImplError();
    m_menuBarName = name;
}

CommandGroup* Application::getMenuBar()
{
    return m_menuBarName.isEmpty() ? nullptr : getMenu(m_menuBarName);
}

// Duplicates are judged by identity, not by name, so two documents may carry the same name; the
// search by name then finds the first one added. The list holds a reference to each document.
void Application::addDocument(Document* document)
{
    if (!document)
        throw NullError();
    if (findDocument(document) >= 0)
        throw DuplicateError();
    m_documents.append(kr::Reference<Document>(document));
}

Document* Application::getDocument(int index)
{
    if (index < 0 || index >= m_documents.size())
        throw IndexError();
    return m_documents[index].get();
}

const Document* Application::getDocument(int index) const
{
    if (index < 0 || index >= m_documents.size())
        throw IndexError();
    return m_documents[index].get();
}

// Documents without a name are passed over. The result is -1 when nothing matches, which
// getDocument and removeDocument reject with an IndexError.
int Application::findDocument(const krString::CString& name) const
{
    for (int i = 0; i < m_documents.size(); ++i) {
        const Name* n = m_documents[i]->getName();
        if (n && *n == name)
            return i;
    }
    return -1;
}

int Application::findDocument(const Document* document) const
{
    for (int i = 0; i < m_documents.size(); ++i)
        if (m_documents[i].get() == document)
            return i;
    return -1;
}

// Later documents move down by one: after removing index 1 of three, the former index 2 is index
// 1. Indices kept from before the call are stale.
void Application::removeDocument(int index)
{
    if (index < 0 || index >= m_documents.size())
        throw IndexError();
    m_documents.erase(m_documents.begin() + index);
}

// Unlike documents, environments need a name, because the name is what tells duplicates apart.
void Application::addEnvironment(Environment* environment)
{
    if (!environment || !environment->getName())
        throw NullError();
    if (findEnvironment(environment->getName()->asString()) >= 0)
        throw DuplicateError();
    m_environments.append(kr::Reference<Environment>(environment));
}

Environment* Application::getEnvironment(int index)
{
    if (index < 0 || index >= m_environments.size())
        throw IndexError();
    return m_environments[index].get();
}

const Environment* Application::getEnvironment(int index) const
{
    if (index < 0 || index >= m_environments.size())
        throw IndexError();
    return m_environments[index].get();
}

int Application::findEnvironment(const krString::CString& name) const
{
    for (int i = 0; i < m_environments.size(); ++i) {
        const Name* n = m_environments[i]->getName();
        if (n && *n == name)
            return i;
    }
    return -1;
}

// The old environment is told first, then the new one, and last the active document instance. Null
// is allowed and leaves none active. Setting the current one again does nothing, so nobody is
// notified twice.
void Application::setActiveEnvironment(Environment* environment)
{
    if (environment == m_activeEnvironment)
        return;
    if (m_activeEnvironment)
        m_activeEnvironment->setActiveEnvironment(false);
    m_activeEnvironment = environment;
    if (environment)
        environment->setActiveEnvironment(true);
    if (m_activeInstance)
        m_activeInstance->setEnvironment(environment);
}

void Application::setActiveDocumentInstance(DocumentInstance* instance)
{
    if (instance == m_activeInstance)
        return;
    appout().debug(1, "Setting active document instance to: %p\n", static_cast<void*>(instance));
    // The previous instance is deactivated and disconnected before the pointer changes, so its
    // later destruction cannot clear the pointer to its successor.
    if (DocumentInstance* previous = m_activeInstance) {
        previous->setActiveInstance(false);
        previous->destroyedSignal.disconnectInstance(static_cast<void*>(this));
    }
    m_activeInstance = instance;
    if (instance) {
        // Connected before the instance is activated, so the pointer is already watched while
        // setActiveInstance runs.
        instance->destroyedSignal.connect(this, &Application::documentInstanceDestroyed, signalClient);
        instance->setActiveInstance(true);
    }
}

// Reached only for the active instance, as it is the only one connected. With documents left the
// application carries on without an active instance.
void Application::documentInstanceDestroyed(Entity*)
{
    m_activeInstance = nullptr;
    if (m_documents.size() == 0)
        exitSignal.emit();
}

// The command goes to the active instance's window when there is one, otherwise to the
// application's own controller without a window. Null is ignored.
void Application::selectCommand(CommandInstance* command)
{
    if (!command)
        return;
    if (m_activeInstance && m_activeInstance->getDocumentWindow())
        m_activeInstance->getDocumentWindow()->selectCommand(command);
    else
        m_commandController->select(nullptr, command);
}

void Application::startInteraction(const krString::CString& name)
{
    // The first argument tells listeners the phase: 0 for start, 1 for stop.
    interactionSignal.emit(0, name);
}

void Application::stopInteraction(const krString::CString& name)
{
    interactionSignal.emit(1, name);
}

// Counts open menus and signals only the first opening and the last closing. The calls true, true,
// false, false emit true on the first and false on the fourth. A surplus false is ignored, so the
// count never drops below zero.
void Application::postedMenu(bool posted)
{
    if (posted) {
        if (++m_postedMenus == 1)
            menuPostedSignal.emit(true);
    } else if (m_postedMenus > 0) {
        if (--m_postedMenus == 0)
            menuPostedSignal.emit(false);
    }
}

void Application::requestModal()
{
    modalSignal.emit(true);
}

void Application::cancelModal()
{
    modalSignal.emit(false);
}

void Application::forceExit()
{
    // Set before the signal goes out, so that listeners which close windows in response already
    // find refusals overruled.
    m_forceExit = true;
    exitSignal.emit();
}

// Asks and closes the document's windows one by one, from the last instance to the first. Returns
// false at the first refusal; windows closed until then stay closed. The document must not be
// null.
bool Application::closeWindow(Document* document, const DocumentInstance* except)
{
    // Closing a window may remove its instance and, with the last one, the
    // document: both are held while the walk goes on. `except` may be gone
    // already and is only compared.
    kr::Reference<Document> holdDocument(document);
    for (int i = document->getNumInstances() - 1; i >= 0; --i) {
        // One closing can remove several instances. If three shrink to one while i is 2, then i =
        // 1 is past the end and skipped, and the walk goes on at 0.
        if (i >= document->getNumInstances())
            continue;
        kr::Reference<DocumentInstance> instance(document->getInstance(i));
        if (instance.get() == except || !instance->getDocumentWindow())
            continue;
        setActiveDocumentInstance(instance.get());
        kr::Reference<DocumentWindow> window(instance->getDocumentWindow());
        // canCloseWindow is called even when the exit is forced; only its answer is then
        // overruled.
        if (!window->canCloseWindow() && !m_forceExit) {
            cancelExit();
            return false;
        }
        window->closeWindow();
    }
    return true;
}

// The active instance's document comes first, then the others from last to first. False means that
// a window refused and the rest were left open.
bool Application::closeAllWindows()
{
    // Kept only to be compared in the later closeWindow calls, since the object may be gone after
    // the first one.
    const DocumentInstance* active = m_activeInstance;
    if (m_activeInstance) {
        // Keeps the instance alive while the windows of its own document are closed.
        kr::Reference<DocumentInstance> hold(m_activeInstance);
        if (!closeWindow(hold->getDocument(), nullptr))
            return false;
    }
    for (int i = m_documents.size() - 1; i >= 0; --i) {
        // Closing windows can shorten the document list, so the index is checked again before use.
        if (i >= m_documents.size())
            continue;
        if (!closeWindow(m_documents[i].get(), active))
            return false;
    }
    return true;
}

void Application::updateLastInputTime()
{
    m_lastInputTime = static_cast<uint32_t>(std::time(nullptr));
}

void Application::setFontName(const krString::IString& name)
{
    fontName() = name;
}

krString::IString Application::getFontName()
{
    return fontName();
}

void Application::setNormalFontSize(int size)
{
    g_normalFontSize = size;
}

int Application::getNormalFontSize()
{
    return g_normalFontSize;
}

void Application::setSmallFontSize(int size)
{
    g_smallFontSize = size;
}

int Application::getSmallFontSize()
{
    return g_smallFontSize;
}

// The relative path is joined to the parent of the base location. Trailing slashes go first, so
// that dirname takes off the folder itself: "/a/lib//" becomes "/a/lib" and then "/a". A lone "/"
// is kept.
void Application::setResourceLocation(const krString::IString& relative)
{
    // The base location is the base library's folder; resources sit beside it.
    krString::IString base = krOS::AppMain::getInstance().getBaseLocation();
    while (base.length() > 1 && base[base.length() - 1] == u'/')
        base.erase(base.length() - 1);
    m_resourceLocation = krOS::Filename::join(krOS::Filename(base).dirname(), relative);
}

// Needs a live application and an earlier setResourceLocation; without either it throws ImplError.
krString::IString Application::getResourceFile(const krString::IString& name)
{
    Application& application = getInstance();
    if (application.m_resourceLocation.isEmpty())
        throw ImplError();
    return krOS::Filename::join(application.m_resourceLocation, name);
}

void Application::runIdleTask()
{
    krUtil::getIdleTasks().runOne();
}

// Prints each group as a count line at indent + 1 with its members at indent + 2. Only a failure
// of the base class dump stops the output; the results of the members are not looked at.
bool Application::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedLabeledEntity::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "%d documents\n", static_cast<int>(m_documents.size()));
    for (int i = 0; i < m_documents.size(); ++i)
        m_documents[i]->dump(file, indent + 2, nullptr);
    if (m_activeInstance)
        m_activeInstance->dump(file, indent + 1, "current instance");
    file.printf(indent + 1, "%d environments\n", static_cast<int>(m_environments.size()));
    for (int i = 0; i < m_environments.size(); ++i)
        m_environments[i]->dump(file, indent + 2, nullptr);
    file.printf(indent + 1, "%d commands\n", static_cast<int>(m_commands.size()));
    for (auto it = m_commands.begin(); it != m_commands.end(); ++it)
        it->second->dump(file, indent + 2, nullptr);
    file.printf(indent + 1, "%d values\n", static_cast<int>(m_values.size()));
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        it->second->dump(file, indent + 2, nullptr);
    file.printf(indent + 1, "%d menus\n", static_cast<int>(m_menus.size()));
    for (auto it = m_menus.begin(); it != m_menus.end(); ++it)
        it->second->dump(file, indent + 2, nullptr);
    return true;
}

// Takes its range straight from the application's own container without a copy, so the application
// must outlive the iterator. The value and menu iterators work the same way.
ApplicationCommandIterator::ApplicationCommandIterator(Application* application)
{
    if (!application)
        throw NullError();
    m_it = application->m_commands.begin();
    m_end = application->m_commands.end();
}

ApplicationValueIterator::ApplicationValueIterator(Application* application)
{
    if (!application)
        throw NullError();
    m_it = application->m_values.begin();
    m_end = application->m_values.end();
}

ApplicationMenuIterator::ApplicationMenuIterator(Application* application)
{
    if (!application)
        throw NullError();
    m_it = application->m_menus.begin();
    m_end = application->m_menus.end();
}

namespace {

// Shared by the three registerBool overloads; any container with a matching addValue will do. The
// name is set before the value is added, because the application looks values up by name.
template <class Container>
BoolValue* registerBoolIn(Container* container, const krString::CString& name, bool value)
{
    if (!container)
        throw NullError();
    kr::Reference<BoolValue> created(new BoolValue());
    created->setName(name);
    created->setValue(value);
    container->addValue(created.get());
    // The local reference ends with this return, so the caller gets a pointer it does not own,
    // valid only as long as the container keeps the value.
    return created.get();
}

}  // namespace

BoolValue* registerBool(DocumentInstance* instance, const krString::CString& name, bool value)
{
    return registerBoolIn(instance, name, value);
}

BoolValue* registerBool(Document* document, const krString::CString& name, bool value)
{
    return registerBoolIn(document, name, value);
}

BoolValue* registerBool(Application* application, const krString::CString& name, bool value)
{
    return registerBoolIn(application, name, value);
}

}  // namespace krUI
