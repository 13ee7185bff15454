// Windows of the UI model, bound to toolkit windows through their
// implementations: document windows with their groups of utility windows,
// and the panes that utility windows show.
#pragma once

#include "Base/Utility/Vector.h"
#include "UICommands/Entity.h"

class QWidget;

namespace krUI {

class Application;
class CommandController;
class CommandInstance;
class Document;
class DocumentInstance;
class DocumentWindow;
class InteractivePane;
class QtDocumentWindow;
class QtUtilityWindow;
class ToolkitImpl;
class ToolkitWindowImpl;
class UtilityWindow;
class WindowPane;

class CMDSTAGE_API Window : public NamedLabeledEntity {
public:
    Signal<Window*> raisedSignal;
    Signal<Window*> hiddenSignal;
    Signal<Window*> closedSignal;

    virtual bool isDocumentWindow() const;
    virtual bool isUtilityWindow() const;
    virtual void raiseWindow();
    virtual void hideWindow();
    virtual void closeWindow();
    virtual DocumentWindow* getDocumentWindow() = 0;
    virtual const DocumentWindow* getDocumentWindow() const = 0;

    bool isVisible() const;
    void hideWindowAsPartOfGroup();
    void clearHideWindowAsPartOfGroup() { m_hiddenByGroup = false; }
    bool hiddenByGroup() const { return m_hiddenByGroup; }

    CommandController& getCommandController();
    // NullError for null.
    void selectCommand(CommandInstance* command);
    ToolkitWindowImpl* getToolkitImpl() const { return m_impl; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    Window();
    ~Window() override;

    void provideToolkitImpl(ToolkitWindowImpl* impl);
    void destroyedImpl(ToolkitImpl* impl);

private:
    ToolkitWindowImpl* m_impl;
    bool m_hiddenByGroup;
};

class CMDSTAGE_API DocumentWindow : public Window {
public:
    Signal<Window*> windowAddedSignal;
    // The toolkit's window moved or changed size.
    Signal<DocumentWindow*> frameSignal;

    bool isDocumentWindow() const override;
    void raiseWindow() override;
    DocumentWindow* getDocumentWindow() override { return this; }
    const DocumentWindow* getDocumentWindow() const override { return this; }
    // The canvas pane; the host's window class provides it.
    virtual InteractivePane* getInteractivePane() = 0;
    virtual bool canCloseWindow();
    virtual void closeUtilityWindows();

    void setQtDocumentWindow(QtDocumentWindow* window, ToolkitWindowImpl* impl);
    QtDocumentWindow* getQtDocumentWindow() const { return m_qtWindow; }

    DocumentInstance* getDocumentInstance() const { return m_instance; }
    Document* getDocument() const;
    Application* getApplication() const;

    // NullError for null, DuplicateError when listed.
    void addWindow(UtilityWindow* window);
    UtilityWindow* findWindow(const krString::CString& name) const;
    int findWindow(const Window* window) const;
    int getNumWindows() const { return m_windows.size(); }
    UtilityWindow* getWindow(int index) const;
    // ImplError when the window is not listed.
    void childWindowClosed(Window* window);

    void raiseGroup();
    void hideGroup();

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    // NullError for null; the instance holds the window from here on.
    explicit DocumentWindow(DocumentInstance* instance);
    ~DocumentWindow() override;

private:
    friend class DocumentInstance;
    void closeGroup();
    void masterWindowClosed(Window* window);

    DocumentInstance* m_instance;
    QtDocumentWindow* m_qtWindow;
    kr::vector<kr::Reference<UtilityWindow>> m_windows;
};

class CMDSTAGE_API UtilityWindow : public Window {
public:
    // NullError for null; joins the document window's group.
    explicit UtilityWindow(DocumentWindow* owner);
    ~UtilityWindow() override;

    Signal<Window*> frameSignal;
    Signal<Window*> geometrySignal;
    Signal<Window*> droppedSignal;

    bool isUtilityWindow() const override;
    // Raised only while its document instance is the active one; otherwise
    // hidden with the group, to come up with it later.
    void raiseWindow() override;
    DocumentWindow* getDocumentWindow() override { return m_owner; }
    const DocumentWindow* getDocumentWindow() const override { return m_owner; }
    virtual void expandWindow(bool expand);
    virtual void shrinkWindow();
    virtual krString::CString getInternalState() const;
    virtual void setInternalState(const krString::CString& state);

    void setQtUtilityWindow(QtUtilityWindow* window, ToolkitWindowImpl* impl);
    QtUtilityWindow* getQtUtilityWindow() const { return m_qtWindow; }
    void setContent(WindowPane* pane);
    WindowPane* getWindowPane() const { return m_pane.get(); }
    void dropWindow();

    void setIsFixedSize(bool fixed) { m_fixedSize = fixed; }
    bool getIsFixedSize() const { return m_fixedSize; }
    void setAllowPeek(bool allow) { m_allowPeek = allow; }
    bool getAllowPeek() const { return m_allowPeek; }
    void setPeek(bool peek) { m_peeking = peek; }
    bool getIsPeeking() const { return m_peeking; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    friend class DocumentWindow;

    DocumentWindow* m_owner;
    QtUtilityWindow* m_qtWindow;
    kr::Reference<WindowPane> m_pane;
    bool m_fixedSize;
    bool m_allowPeek;
    bool m_peeking;
};

class CMDSTAGE_API WindowPane : public NamedLabeledEntity {
public:
    // true when the pointer enters the pane's widget, false when it leaves.
    Signal<bool> pointerInsideSignal;

    // The pane's widget; the toolkit's panes build it.
    virtual QWidget* realizePane();
    // NullError for null.
    virtual void setWindow(Window* window);

    Window* getWindow() const { return m_window; }
    DocumentWindow* getDocumentWindow() const;

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    WindowPane();
    ~WindowPane() override;

private:
    void destroyedWindow(Entity* entity);

    Window* m_window;
};

}  // namespace krUI
