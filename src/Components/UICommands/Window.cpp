/*
 * Ties the model's windows to their toolkit windows and keeps each document window together with
 * its group of utility windows. Requests go down through the toolkit implementation, and news of a
 * closed window comes back when that implementation is destroyed, which makes the window emit
 * closedSignal. A document window listens to that signal on its utility windows, to drop them from
 * its list, and on itself, to tell its instance and close the group. Group operations walk a copy
 * of the list, because handlers may change the original on the way.
 */
#include "UICommands/Window.h"

#include <cinttypes>

#include "Base/OS/AppOutput.h"
#include "UICommands/Application.h"
#include "UICommands/CommandController.h"
#include "UICommands/Document.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/ToolkitImpl.h"

namespace krUI {

// ---- windows ----------------------------------------------------------------

Window::Window() : m_impl(nullptr), m_hiddenByGroup(false) {}
Window::~Window() = default;

bool Window::isDocumentWindow() const
{
    return false;
}

bool Window::isUtilityWindow() const
{
    return false;
}

// Clears the group mark before the signal, so listeners already see the window as raised on its
// own account. The signal is sent even without a toolkit window.
void Window::raiseWindow()
{
    if (m_impl)
        m_impl->raiseImpl();
    m_hiddenByGroup = false;
    raisedSignal.emit(this);
}

void Window::hideWindow()
{
    if (m_impl)
        m_impl->hideImpl();
    hiddenSignal.emit(this);
}

// Only passes the request on. closedSignal follows from destroyedImpl, so a window that stays open
// reports nothing.
void Window::closeWindow()
{
    if (m_impl)
        m_impl->closeImpl();
}

bool Window::isVisible() const
{
    return m_impl && m_impl->isVisibleImpl();
}

// The mark is set after hiding, so listeners of hiddenSignal still see its earlier state.
void Window::hideWindowAsPartOfGroup()
{
    hideWindow();
    m_hiddenByGroup = true;
}

// Raises NullError when there is no document window, as for a utility window whose owner is gone,
// or when that window has no instance.
CommandController& Window::getCommandController()
{
    DocumentWindow* window = getDocumentWindow();
    if (!window || !window->getDocumentInstance())
        throw NullError();
    return window->getDocumentInstance()->getCommandController();
}

void Window::selectCommand(CommandInstance* command)
{
    if (!command)
        throw NullError();
    getCommandController().select(this, command);
}

void Window::provideToolkitImpl(ToolkitWindowImpl* impl)
{
    // Without this, the later destruction of the old implementation would clear the pointer to the
    // new one and report this window as closed.
    if (m_impl)
        m_impl->destroyedSignal.disconnectInstance(static_cast<void*>(this));
    m_impl = impl;
    if (impl)
        impl->destroyedSignal.connect(this, &Window::destroyedImpl, signalClient);
}

void Window::destroyedImpl(ToolkitImpl*)
{
    appout().debug(3, "Window toolkit impl destroyed: %p\n", static_cast<void*>(this));
    // The implementation is already in its destructor, so the pointer goes before listeners run
    // and could call through it. A listening document window then drops its reference to this
    // window, so no member is used after the emit.
    m_impl = nullptr;
    closedSignal.emit(this);
}

bool Window::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedLabeledEntity::dump(file, indent, label))
        return false;
    if (m_impl)
        m_impl->dump(file, indent + 1);
    return true;
}

// ---- document windows -------------------------------------------------------

DocumentWindow::DocumentWindow(DocumentInstance* instance) : m_instance(instance), m_qtWindow(nullptr)
{
    if (!instance)
        throw NullError();
    // The instance receives a window whose subclass is not constructed yet: overrides there are
    // not reachable during this call, and getInteractivePane is still pure.
    instance->associateWindow(this);
}

DocumentWindow::~DocumentWindow()
{
    appout().debug(3, "Document window freed %p\n", static_cast<void*>(this));
    // The utility windows may close while the list goes: they must not
    // call back into this half-destroyed window.
    for (int i = 0; i < m_windows.size(); ++i) {
        m_windows[i]->closedSignal.disconnectInstance(static_cast<void*>(this));
        // addWindow accepts a window that was built for another owner, so only links to this
        // window are cleared.
        if (m_windows[i]->m_owner == this)
            m_windows[i]->m_owner = nullptr;
    }
}

bool DocumentWindow::isDocumentWindow() const
{
    return true;
}

bool DocumentWindow::canCloseWindow()
{
    return true;
}

Document* DocumentWindow::getDocument() const
{
    return m_instance ? m_instance->getDocument() : nullptr;
}

Application* DocumentWindow::getApplication() const
{
    return m_instance ? m_instance->getApplication() : nullptr;
}

void DocumentWindow::setQtDocumentWindow(QtDocumentWindow* window, ToolkitWindowImpl* impl)
{
    m_qtWindow = window;
    provideToolkitImpl(impl);
    // Keeps masterWindowClosed connected once when a toolkit window is provided again.
    closedSignal.disconnectInstance(static_cast<void*>(this));
    closedSignal.connect(this, &DocumentWindow::masterWindowClosed, signalClient);
}

void DocumentWindow::addWindow(UtilityWindow* window)
{
    if (!window)
        throw NullError();
    if (findWindow(window) >= 0)
        throw DuplicateError();
    // The list holds a reference from here on. The window is listed and connected before the
    // signal, so listeners can already find it.
    m_windows.append(kr::Reference<UtilityWindow>(window));
    window->closedSignal.connect(this, &DocumentWindow::childWindowClosed, signalClient);
    windowAddedSignal.emit(window);
}

// Unnamed windows are skipped, and the first of several with the same name wins.
UtilityWindow* DocumentWindow::findWindow(const krString::CString& name) const
{
    for (int i = 0; i < m_windows.size(); ++i) {
        const Name* n = m_windows[i]->getName();
        if (n && *n == name)
            return m_windows[i].get();
    }
    return nullptr;
}

int DocumentWindow::findWindow(const Window* window) const
{
    for (int i = 0; i < m_windows.size(); ++i)
        if (static_cast<const Window*>(m_windows[i].get()) == window)
            return i;
    return -1;
}

UtilityWindow* DocumentWindow::getWindow(int index) const
{
    if (index < 0 || index >= m_windows.size())
        throw IndexError();
    return m_windows[index].get();
}

void DocumentWindow::childWindowClosed(Window* window)
{
    const int index = findWindow(window);
    if (index < 0)
        throw ImplError();
    // Disconnects before the erase, which may release the last reference and free the window.
    window->closedSignal.disconnectInstance(static_cast<void*>(this));
    m_windows.erase(m_windows.begin() + index);
}

// Raises only windows that hideGroup or a refused raise has marked; those hidden individually stay
// hidden. The copied references also keep each window alive during the loop.
void DocumentWindow::raiseGroup()
{
    const kr::vector<kr::Reference<UtilityWindow>> windows(m_windows);
    for (int i = 0; i < windows.size(); ++i)
        if (windows[i]->hiddenByGroup())
            windows[i]->raiseWindow();
}

// Windows that are already hidden get no mark, so raiseGroup will not bring them up.
void DocumentWindow::hideGroup()
{
    const kr::vector<kr::Reference<UtilityWindow>> windows(m_windows);
    for (int i = 0; i < windows.size(); ++i)
        if (windows[i]->isVisible())
            windows[i]->hideWindowAsPartOfGroup();
}

void DocumentWindow::raiseWindow()
{
    raiseGroup();
    Window::raiseWindow();
}

// Asks the most recently added window first. One that declines to close stays in the list.
void DocumentWindow::closeUtilityWindows()
{
    const kr::vector<kr::Reference<UtilityWindow>> windows(m_windows);
    for (int i = windows.size() - 1; i >= 0; --i)
        windows[i]->closeWindow();
}

void DocumentWindow::closeGroup()
{
    const kr::vector<kr::Reference<UtilityWindow>> windows(m_windows);
    for (int i = 0; i < windows.size(); ++i)
        windows[i]->closeWindow();
    // Windows still listed did not close during the loop. They must be disconnected before the
    // list is cleared, or a later close would reach childWindowClosed, which raises ImplError for
    // an unlisted window.
    for (int i = 0; i < m_windows.size(); ++i)
        m_windows[i]->closedSignal.disconnectInstance(static_cast<void*>(this));
    m_windows.clear();
}

// The instance may let go of this window during its notice, so the local reference has to last
// until the group is closed.
void DocumentWindow::masterWindowClosed(Window*)
{
    // A window whose toolkit window goes while it is itself being destroyed
    // (nobody holds it any more) must not be held, which would free it twice.
    kr::Reference<DocumentWindow> hold(refs() > 0 ? this : nullptr);
    // An instance that is being destroyed has let go of the window already.
    if (m_instance)
        m_instance->documentWindowClosed();
    closeGroup();
}

// A document window dumps its utility windows and each of those dumps its owner, so the walk ends
// only where the base dump returns false.
bool DocumentWindow::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Window::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "Document instance 0x%08" PRIXPTR "\n", reinterpret_cast<uintptr_t>(m_instance));
    file.printf(indent + 1, "Associated windows = %d\n", static_cast<int>(m_windows.size()));
    for (int i = 0; i < m_windows.size(); ++i)
        m_windows[i]->dump(file, indent + 2, nullptr);
    return true;
}

// ---- utility windows --------------------------------------------------------

UtilityWindow::UtilityWindow(DocumentWindow* owner)
    : m_owner(owner), m_qtWindow(nullptr), m_fixedSize(true), m_allowPeek(false), m_peeking(false)
{
    if (!owner)
        throw NullError();
    // Lists the window and emits windowAddedSignal while it is still under construction, so
    // listeners cannot rely on the parts of a subclass.
    owner->addWindow(this);
}

UtilityWindow::~UtilityWindow() = default;

bool UtilityWindow::isUtilityWindow() const
{
    return true;
}

void UtilityWindow::raiseWindow()
{
    DocumentInstance* instance = m_owner ? m_owner->getDocumentInstance() : nullptr;
    DocumentInstance* active = nullptr;
    if (instance)
        active = instance->getApplication()->getActiveDocumentInstance();
    // An owner without an instance leaves both pointers null; they compare equal and the window is
    // raised.
    if (!m_owner || instance == active)
        Window::raiseWindow();
    else
        hideWindowAsPartOfGroup();
}

void UtilityWindow::expandWindow(bool) {}
void UtilityWindow::shrinkWindow() {}

krString::CString UtilityWindow::getInternalState() const
{
    return krString::CString();
}

void UtilityWindow::setInternalState(const krString::CString&) {}

// No closedSignal connection is needed here, since the owner has listened since addWindow.
void UtilityWindow::setQtUtilityWindow(QtUtilityWindow* window, ToolkitWindowImpl* impl)
{
    m_qtWindow = window;
    provideToolkitImpl(impl);
}

void UtilityWindow::setContent(WindowPane* pane)
{
    // The old pane is disconnected while m_pane still holds it; the assignment below may free it.
    // A null pane just empties the window.
    removeSignal(m_pane.get());
    m_pane = pane;
    if (pane) {
        pane->setWindow(this);
        connectSignal(pane);
    }
}

void UtilityWindow::dropWindow()
{
    droppedSignal.emit(this);
}

bool UtilityWindow::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Window::dump(file, indent, label))
        return false;
    if (m_owner)
        m_owner->dump(file, indent + 1, "document window");
    if (m_pane)
        m_pane->dump(file, indent + 1, "pane");
    return true;
}

// ---- panes ------------------------------------------------------------------

WindowPane::WindowPane() : m_window(nullptr) {}
WindowPane::~WindowPane() = default;

QWidget* WindowPane::realizePane()
{
    return nullptr;
}

void WindowPane::setWindow(Window* window)
{
    if (!window)
        throw NullError();
    // A pane follows one window at a time. If the old connection stayed, the end of the former
    // window would clear the pointer to the current one.
    if (m_window)
        m_window->destroyedSignal.disconnectInstance(static_cast<void*>(this));
    m_window = window;
    window->destroyedSignal.connect(this, &WindowPane::destroyedWindow, signalClient);
}

// The pane holds no reference to its window, so this notice is what keeps m_window from dangling.
void WindowPane::destroyedWindow(Entity*)
{
    m_window = nullptr;
}

// Null while the pane has no window, and also when its utility window has lost its owner.
DocumentWindow* WindowPane::getDocumentWindow() const
{
    return m_window ? m_window->getDocumentWindow() : nullptr;
}

bool WindowPane::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedLabeledEntity::dump(file, indent, label))
        return false;
    if (m_window)
        m_window->dump(file, indent + 1, nullptr);
    return true;
}

}  // namespace krUI
