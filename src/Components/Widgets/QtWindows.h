// The Qt form of the UI model's windows: the document window of a view,
// the frameless utility windows (tool palettes) that can be peeked at while
// W is held, the editor panel with its close and pin buttons, and the
// conversions between screen, window and canvas coordinates.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "UICommands/Rectangle.h"
#include "UICommands/Signal.h"
#include "UICommands/ToolkitImpl.h"
#include "Widgets/QtWidget.h"
#include "controlset_export.h"

class QMimeData;
class QToolButton;

namespace krUI {

class DocumentWindow;
class InteractivePane;
class LayoutManager;
class Message;
class UtilityWindow;
class QtUtilityWindow;

class CONTROLSET_API QtDocumentWindow : public QMainWindow, public ToolkitWindowImpl {
    Q_OBJECT
public:
    explicit QtDocumentWindow(DocumentWindow* window);
    ~QtDocumentWindow() override;

    Signal<const QMimeData*> dropSignal;

    virtual QWidget* getQWidget() { return this; }
    DocumentWindow* getDocumentWindow() const { return m_window; }

    void realize();
    Rectangle getLargestSize() const;
    Rectangle getWindowFrame() const;
    void setWindowFrame(const Rectangle& frame);
    bool getMenuBarHeight(double& height) const;
    LayoutManager* getLayoutManager() const { return m_layout.get(); }
    void activate();
    bool canCloseWindow();
    void closeUtilityWindows();
    void openInitialDocument(const krString::IString& path);
    void showUtilityWindowPeek();
    void hideUtilityWindowPeek();
    bool isPeekFilterInstalled() const { return m_peekFilter; }
    QTextEdit* getStyleSheetEditor() const { return m_styleEditor.data(); }

    static void activeUtilityWindow(QtUtilityWindow* window);
    static void windowReceivingEvents(QtDocumentWindow* window);
    static void applicationDeactivated();
    static QtDocumentWindow* currentDocumentWindow();
    static QtUtilityWindow* currentUtilityWindow();
    // Where the style-sheet editor keeps its copy: the per-user
    // configuration folder.
    static QString userStyleSheetPath();

    void raiseImpl() override;
    void hideImpl() override;
    void closeImpl() override;
    bool isVisibleImpl() override;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public Q_SLOTS:
    void applyStyleChanges();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void rememberWorkingScreen();
    void handleWindowDimensions();

private:
    void setWindowTitle();
    void onWindowTitleChanged(Message& message);
    void cleanUpBeforeClose();
    DocumentWindow* getPreviousDocumentWindow() const;
    void installPeekFilter();
    void removePeekFilter();
    void createStyleSheetEditor();

    DocumentWindow* m_window;
    kr::Reference<LayoutManager> m_layout;
    // The editor lives in a dialog that the user may close first.
    QPointer<QTextEdit> m_styleEditor;
    bool m_peekFilter;
    krRTB::SignalClient m_client;
};

class CONTROLSET_API QtUtilityWindow : public QWidget, public ToolkitWindowImpl {
    Q_OBJECT
public:
    QtUtilityWindow(UtilityWindow* owner, QWidget* content, bool translucent);
    ~QtUtilityWindow() override;

    virtual QWidget* getQWidget() { return this; }
    QtDocumentWindow* getQtDocumentWindow() const;
    UtilityWindow* getOwnerUtilityWindow() const { return m_owner; }

    Rectangle getWindowFrame() const;
    void setWindowFrame(const Rectangle& frame);
    void setWindowFrame(LayoutManager& manager, const Rectangle& frame);
    void setWindowOpacity(double opacity) { QWidget::setWindowOpacity(opacity); }
    double getWindowOpacity() const { return windowOpacity(); }
    void setPeekMode(bool peek);
    void pinWindow();
    void setRaiseOnEnter(bool raise) { m_raiseOnEnter = raise; }
    void setRaiseOnClick(bool raise);

    void raiseImpl() override;
    void hideImpl() override;
    void closeImpl() override;
    bool isVisibleImpl() override;

Q_SIGNALS:
    void peekStarted();
    void peekEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void realize(QWidget* content, bool translucent);
    void setOwnFrame(const Rectangle& frame);

    UtilityWindow* m_owner;
    int m_internalMove;
    bool m_raiseOnEnter;
    bool m_raiseOnClick;
};

class CONTROLSET_API QtEditorWindow : public QtWidget {
    Q_OBJECT
public:
    explicit QtEditorWindow(QWidget* parent);
    ~QtEditorWindow() override;

    virtual void setUtilityWindow(QtUtilityWindow* window);
    QtUtilityWindow* getUtilityWindow() const { return m_utility; }
    void setCloseButtonPos(Qt::Corner corner);
    QToolButton* closeButton() const { return m_close; }
    QToolButton* pinButton() const { return m_pin; }
    bool isPeeking() const { return m_peeking; }

    virtual void polishCloseButton();

public Q_SLOTS:
    virtual void setPeeking();
    virtual void setNormal();
    void closeButtonClicked();
    void pinButtonClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* m_close;
    QToolButton* m_pin;
    Qt::Corner m_corner;
    QtUtilityWindow* m_utility;
    bool m_peeking;
};

// One level of programmatic window movement while it lives.
class CONTROLSET_API AtomicWindowMovements {
public:
    AtomicWindowMovements();
    ~AtomicWindowMovements();
    static int level();
};

CONTROLSET_API Rectangle getWindowFrame(UtilityWindow* window);
CONTROLSET_API Rectangle getWindowFrame(DocumentWindow* window);
CONTROLSET_API Rectangle getPaneFrame(InteractivePane* pane);
CONTROLSET_API void setWindowFrame(UtilityWindow* window, const Rectangle& frame);
CONTROLSET_API void setWindowFrame(DocumentWindow* window, const Rectangle& frame);
CONTROLSET_API void setWindowOpacity(UtilityWindow* window, double opacity);
CONTROLSET_API double getWindowOpacity(UtilityWindow* window);
CONTROLSET_API krLinear::Point2 convertWindowToScreen(const krLinear::Point2& point, DocumentWindow* window);
CONTROLSET_API krLinear::Point2 convertScreenToWindow(const krLinear::Point2& point, DocumentWindow* window);
CONTROLSET_API krLinear::Point2 flipPaneY(const krLinear::Point2& point, InteractivePane* pane);
CONTROLSET_API krLinear::Point2 convertWindowToPane(const krLinear::Point2& point, InteractivePane* pane);
CONTROLSET_API krLinear::Point2 convertPaneToWindow(const krLinear::Point2& point, InteractivePane* pane);
CONTROLSET_API krLinear::Point2 convertScreenToPane(const krLinear::Point2& point, InteractivePane* pane);
CONTROLSET_API krLinear::Point2 convertPaneToScreen(const krLinear::Point2& point, InteractivePane* pane);

}  // namespace krUI
