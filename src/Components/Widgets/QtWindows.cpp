#include "Widgets/QtWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTextStream>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "Base/OS/AppOutput.h"
#include "UICommands/Application.h"
#include "UICommands/CommandController.h"
#include "UICommands/Document.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/Window.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/LayoutManager.h"
#include "Widgets/QtApplication.h"
#include "Widgets/QtConvert.h"
#include "Widgets/QtInteractivePane.h"

namespace krUI {

namespace {

QtDocumentWindow* g_currentDocumentWindow = nullptr;
QtUtilityWindow* g_currentUtilityWindow = nullptr;
int g_atomicMovements = 0;

Application* applicationOrNull()
{
    try {
        return &Application::getInstance();
    } catch (const Error&) {
        return nullptr;
    }
}

// A widget that types text: W goes to it, not to the peek.
bool focusTakesText()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || focus->testAttribute(Qt::WA_InputMethodEnabled);
}

bool focusIsTextEditor()
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                     qobject_cast<QPlainTextEdit*>(focus));
}

const char kDropTypes[] =
    "*.dwg;*.ils;*.psd;*.tif;*.tiff;*.png;*.bmp;*.jpg;*.jpe;*.jpeg;*.pxr;*.gif;*.pbm;*.pgm;*.ppm;*.pnm;*.tga;*.vda;"
    "*.icb;*.vst";

}  // namespace

// ---- document window --------------------------------------------------------

QtDocumentWindow::QtDocumentWindow(DocumentWindow* window)
    : QMainWindow(nullptr), m_window(window), m_styleEditor(nullptr), m_peekFilter(false)
{
    appout().info(3, "QtDocumentWindow constructor %p\n", static_cast<void*>(this));
    setAcceptDrops(true);
    m_layout = new LayoutManager(window);
    setAttribute(Qt::WA_DeleteOnClose);
    QtSessionChecker::setActiveWnd(this);
    if (qEnvironmentVariableIsSet("TOLVANE_DEBUG_STYLESHEET") && !qApp->styleSheet().isNull())
        createStyleSheetEditor();
    if (window)
        window->setQtDocumentWindow(this, static_cast<ToolkitWindowImpl*>(this));
}

QtDocumentWindow::~QtDocumentWindow()
{
    appout().info(3, "QtDocumentWindow freed %p\n", static_cast<void*>(this));
    removePeekFilter();
    rememberWorkingScreen();
    DocumentWindow* previous = getPreviousDocumentWindow();
    QtSessionChecker::setActiveWnd(previous ? previous->getQtDocumentWindow() : nullptr);
    if (g_currentDocumentWindow == this)
        g_currentDocumentWindow = nullptr;
    // The canvas belongs to its pane, not to this window.
    if (QWidget* central = takeCentralWidget())
        central->setParent(nullptr);
    if (m_window && m_window->getQtDocumentWindow() == this)
        m_window->setQtDocumentWindow(nullptr, static_cast<ToolkitWindowImpl*>(this));
    m_layout = nullptr;
}

void QtDocumentWindow::createStyleSheetEditor()
{
    QDialog* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout* layout = new QVBoxLayout(dialog);
    m_styleEditor = new QTextEdit(dialog);
    m_styleEditor->setTabStopDistance(4 * m_styleEditor->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    m_styleEditor->setPlainText(qApp->styleSheet());
    QPushButton* apply = new QPushButton(QStringLiteral("&Apply (Ctrl+S)"), dialog);
    apply->setShortcut(QKeySequence::Save);
    QObject::connect(apply, &QPushButton::clicked, this, &QtDocumentWindow::applyStyleChanges);
    layout->addWidget(m_styleEditor);
    layout->addWidget(apply);
    dialog->resize(800, 600);
    dialog->show();
}

QString QtDocumentWindow::userStyleSheetPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/application.qss");
}

void QtDocumentWindow::applyStyleChanges()
{
    if (!m_styleEditor)
        return;
    // The user's own copy: the program's folder may be shared and is not
    // the user's to change.
    QString path = userStyleSheetPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    if (QFile::exists(path)) {
        QString backup = path + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(path, backup))
            return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QString text = m_styleEditor->toPlainText();
    {
        QTextStream out(&file);
        out << text;
    }
    file.close();
    qApp->setStyleSheet(text);
}

void QtDocumentWindow::realize()
{
    setWindowTitle();
    if (m_window)
        m_window->messageSignal.connect(this, &QtDocumentWindow::onWindowTitleChanged, m_client);
    Rectangle largest = getLargestSize();
    if (largest.width() > 0)
        setGeometry(static_cast<int>(largest.x()), static_cast<int>(largest.y()), static_cast<int>(largest.width()),
                    static_cast<int>(largest.height()));
    Application* app = applicationOrNull();
    if (!app || !app->getWarmStartup())
        show();
    raise();
    activateWindow();
    Rectangle again = getLargestSize();
    if (again != largest && again.width() > 0)
        setGeometry(static_cast<int>(again.x()), static_cast<int>(again.y()), static_cast<int>(again.width()),
                    static_cast<int>(again.height()));
}

Rectangle QtDocumentWindow::getLargestSize() const
{
    QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return Rectangle();
    int working = QtApplicationObject::haveApplicationObject() ? QtApplicationObject::getInstance().getWorkingScreen()
                                                               : 0;
    QScreen* screen = working >= 0 && working < screens.size() ? screens[working] : QGuiApplication::primaryScreen();
    QRect a = screen->availableGeometry();
    QRect f = frameGeometry();
    QRect c = geometry();
    return Rectangle(krLinear::Point2(a.x(), a.y()), krLinear::Tuple2(a.width() - (f.width() - c.width()),
                                                                      a.height() - (f.height() - c.height())));
}

bool QtDocumentWindow::getMenuBarHeight(double& height) const
{
    QWidget* bar = menuWidget();
    if (!bar) {
        height = 0.0;
        return false;
    }
    height = bar->geometry().height();
    return true;
}

Rectangle QtDocumentWindow::getWindowFrame() const
{
    QRect g = geometry();
    Rectangle frame(krLinear::Point2(g.x(), g.y()), krLinear::Tuple2(g.width(), g.height()));
    double h = 0.0;
    if (getMenuBarHeight(h))
        frame.set(g.x(), g.y() + h, g.width(), g.height() - h);
    return frame;
}

void QtDocumentWindow::setWindowFrame(const Rectangle& frame)
{
    QPoint p(static_cast<int>(frame.x()), static_cast<int>(frame.y()));
    QSize s(static_cast<int>(frame.width()), static_cast<int>(frame.height()));
    bool changed = false;
    if (pos() != p) {
        move(p);
        changed = true;
    }
    if (size() != s) {
        resize(s);
        changed = true;
    }
    if (changed && m_window)
        m_window->frameSignal.emit(m_window);
}

void QtDocumentWindow::rememberWorkingScreen()
{
    if (!QtApplicationObject::haveApplicationObject())
        return;
    int index = static_cast<int>(QGuiApplication::screens().indexOf(screen()));
    if (index >= 0)
        QtApplicationObject::getInstance().setWorkingScreen(index);
}

void QtDocumentWindow::handleWindowDimensions()
{
    if (m_window)
        m_window->frameSignal.emit(m_window);
    rememberWorkingScreen();
}

void QtDocumentWindow::moveEvent(QMoveEvent* event)
{
    handleWindowDimensions();
    QMainWindow::moveEvent(event);
}

void QtDocumentWindow::resizeEvent(QResizeEvent* event)
{
    handleWindowDimensions();
    QMainWindow::resizeEvent(event);
}

void QtDocumentWindow::activate()
{
    Application* app = applicationOrNull();
    if (!app || !m_window)
        return;
    DocumentInstance* instance = m_window->getDocumentInstance();
    if (app->getActiveDocumentInstance() != instance)
        app->setActiveDocumentInstance(instance);
}

bool QtDocumentWindow::canCloseWindow()
{
    return !m_window || m_window->canCloseWindow();
}

void QtDocumentWindow::closeUtilityWindows()
{
    if (m_window)
        m_window->closeUtilityWindows();
}

void QtDocumentWindow::openInitialDocument(const krString::IString& path)
{
    Application* app = applicationOrNull();
    if (!app)
        return;
    app->openInitialDocument(path);
    if (DocumentInstance* active = app->getActiveDocumentInstance())
        if (DocumentWindow* window = active->getDocumentWindow())
            window->raiseWindow();
}

void QtDocumentWindow::setWindowTitle()
{
    if (m_window && m_window->getLabel())
        QMainWindow::setWindowTitle(LabelToQString(m_window->getLabel()));
}

void QtDocumentWindow::onWindowTitleChanged(Message& message)
{
    if (message.getType() == Message::Label)
        setWindowTitle();
}

void QtDocumentWindow::cleanUpBeforeClose()
{
    if (!m_window)
        return;
    m_window->closeUtilityWindows();
    if (DocumentInstance* instance = m_window->getDocumentInstance())
        instance->getCommandController().select(nullptr, nullptr);
}

DocumentWindow* QtDocumentWindow::getPreviousDocumentWindow() const
{
    Application* app = applicationOrNull();
    if (!app || !m_window)
        return nullptr;
    int n = app->getNumDocuments();
    if (n < 2)
        return nullptr;
    Document* mine = m_window->getDocument();
    for (int d = n - 1; d >= 0; --d) {
        if (app->getDocument(d) != mine)
            continue;
        Document* previous = app->getDocument(d == 0 ? n - 1 : d - 1);
        if (previous->getNumInstances() < 1)
            return nullptr;
        return previous->getInstance(0)->getDocumentWindow();
    }
    return nullptr;
}

bool QtDocumentWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && g_currentDocumentWindow != this) {
        g_currentDocumentWindow = this;
        g_currentUtilityWindow = nullptr;
    }
    return QMainWindow::event(event);
}

void QtDocumentWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        activate();
        QtSessionChecker::setActiveWnd(this);
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
    } else if (event->type() == QEvent::WindowStateChange && m_window) {
        Qt::WindowStates state = windowState();
        if (state & Qt::WindowMinimized)
            m_window->hideGroup();
        else if ((state & (Qt::WindowMaximized | Qt::WindowFullScreen)) || state == Qt::WindowNoState)
            m_window->raiseGroup();
    }
    QMainWindow::changeEvent(event);
}

void QtDocumentWindow::closeEvent(QCloseEvent* event)
{
    Application* app = applicationOrNull();
    if (!(app && app->isRequestingExit()) && !canCloseWindow()) {
        event->ignore();
        appout().info(1, "Document window %p close rejected.\n", static_cast<void*>(this));
        return;
    }
    event->accept();
    appout().info(1, "Document window %p close accepted.\n", static_cast<void*>(this));
    cleanUpBeforeClose();
}

void QtDocumentWindow::enterEvent(QEnterEvent* event)
{
    g_currentUtilityWindow = nullptr;
    if (!focusIsTextEditor() && g_currentDocumentWindow == this && !isActiveWindow())
        activateWindow();
    QMainWindow::enterEvent(event);
}

void QtDocumentWindow::leaveEvent(QEvent*) {}

void QtDocumentWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasImage()) {
        event->acceptProposedAction();
        return;
    }
    if (data->hasUrls()) {
        QString types = QString::fromLatin1(kDropTypes).toLower();
        for (const QUrl& url : data->urls()) {
            QString text = url.toString();
            if (text.size() >= 4 && types.contains(text.right(4).toLower())) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void QtDocumentWindow::dropEvent(QDropEvent* event)
{
    dropSignal.emit(event->mimeData());
    event->acceptProposedAction();
}

QSize QtDocumentWindow::minimumSizeHint() const
{
    return QSize(200, 200);
}

QSize QtDocumentWindow::sizeHint() const
{
    return QSize(800, 600);
}

void QtDocumentWindow::raiseImpl()
{
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void QtDocumentWindow::hideImpl()
{
    hide();
}

void QtDocumentWindow::closeImpl()
{
    close();
}

bool QtDocumentWindow::isVisibleImpl()
{
    return isVisible();
}

// Peeking: while W is held the hidden utility windows that allow it show.

void QtDocumentWindow::installPeekFilter()
{
    qApp->installEventFilter(this);
    m_peekFilter = true;
}

void QtDocumentWindow::removePeekFilter()
{
    if (m_peekFilter && qApp)
        qApp->removeEventFilter(this);
    m_peekFilter = false;
}

void QtDocumentWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    installPeekFilter();
}

void QtDocumentWindow::hideEvent(QHideEvent* event)
{
    removePeekFilter();
    QMainWindow::hideEvent(event);
}

bool QtDocumentWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        QKeyEvent* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_W && !key->isAutoRepeat() && !focusTakesText()) {
            if (event->type() == QEvent::KeyPress)
                showUtilityWindowPeek();
            else
                hideUtilityWindowPeek();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void QtDocumentWindow::showUtilityWindowPeek()
{
    if (m_window) {
        for (int i = 0; i < m_window->getNumWindows(); ++i) {
            UtilityWindow* w = m_window->getWindow(i);
            if (w && !w->isVisible() && w->getAllowPeek())
                if (QtUtilityWindow* q = w->getQtUtilityWindow())
                    q->setPeekMode(true);
        }
    }
    installPeekFilter();
    clearFocus();
}

void QtDocumentWindow::hideUtilityWindowPeek()
{
    if (m_window) {
        for (int i = 0; i < m_window->getNumWindows(); ++i) {
            UtilityWindow* w = m_window->getWindow(i);
            if (w && w->isVisible() && w->getIsPeeking())
                if (QtUtilityWindow* q = w->getQtUtilityWindow())
                    q->setPeekMode(false);
        }
    }
    removePeekFilter();
    clearFocus();
}

void QtDocumentWindow::activeUtilityWindow(QtUtilityWindow* window)
{
    bool differs = window != g_currentUtilityWindow && window && window->getQtDocumentWindow() == g_currentDocumentWindow;
    g_currentUtilityWindow = window;
    if (!focusIsTextEditor() && differs)
        window->activateWindow();
}

void QtDocumentWindow::windowReceivingEvents(QtDocumentWindow* window)
{
    if (window && window == g_currentDocumentWindow && !window->isActiveWindow())
        window->activateWindow();
}

void QtDocumentWindow::applicationDeactivated()
{
    g_currentUtilityWindow = nullptr;
    g_currentDocumentWindow = nullptr;
}

QtDocumentWindow* QtDocumentWindow::currentDocumentWindow()
{
    return g_currentDocumentWindow;
}

QtUtilityWindow* QtDocumentWindow::currentUtilityWindow()
{
    return g_currentUtilityWindow;
}

// ---- utility window ---------------------------------------------------------

QtUtilityWindow::QtUtilityWindow(UtilityWindow* owner, QWidget* content, bool translucent)
    : QWidget(nullptr), m_owner(owner), m_internalMove(0), m_raiseOnEnter(true), m_raiseOnClick(true)
{
    appout().info(3, "QtUtilityWindow constructor %p\n", static_cast<void*>(this));
    if (owner)
        owner->setQtUtilityWindow(this, static_cast<ToolkitWindowImpl*>(this));
    setAttribute(Qt::WA_DeleteOnClose);
    if (!content && owner)
        if (WindowPane* pane = owner->getWindowPane())
            content = pane->realizePane();
    if (content)
        realize(content, translucent);
}

QtUtilityWindow::~QtUtilityWindow()
{
    appout().info(3, "QtUtilityWindow freed %p\n", static_cast<void*>(this));
    if (g_currentUtilityWindow == this)
        g_currentUtilityWindow = nullptr;
    if (m_owner && m_owner->getQtUtilityWindow() == this)
        m_owner->setQtUtilityWindow(nullptr, static_cast<ToolkitWindowImpl*>(this));
}

void QtUtilityWindow::realize(QWidget* content, bool translucent)
{
    QVBoxLayout* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (m_owner && m_owner->getIsFixedSize())
        layout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(layout);
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (QtDocumentWindow* document = getQtDocumentWindow())
        setParent(document, flags);
    else
        setWindowFlags(flags);
    if (translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        QPalette p = palette();
        p.setColor(QPalette::All, QPalette::Window, QColor(224, 224, 224, 255));
        setPalette(p);
    }
    if (m_owner && m_owner->getLabel())
        QWidget::setWindowTitle(LabelToQString(m_owner->getLabel()));
    layout->activate();
}

QtDocumentWindow* QtUtilityWindow::getQtDocumentWindow() const
{
    if (!m_owner || !m_owner->getDocumentWindow())
        return nullptr;
    return m_owner->getDocumentWindow()->getQtDocumentWindow();
}

Rectangle QtUtilityWindow::getWindowFrame() const
{
    return Rectangle(krLinear::Point2(x(), y()), krLinear::Tuple2(width(), height()));
}

void QtUtilityWindow::setOwnFrame(const Rectangle& frame)
{
    ++m_internalMove;
    QPoint p(static_cast<int>(frame.x()), static_cast<int>(frame.y()));
    QSize s(static_cast<int>(frame.width()), static_cast<int>(frame.height()));
    bool changed = false;
    if (pos() != p) {
        move(p);
        changed = true;
    }
    if (size() != s) {
        resize(s);
        changed = true;
    }
    if (changed && m_owner)
        m_owner->geometrySignal.emit(m_owner);
    --m_internalMove;
}

void QtUtilityWindow::setWindowFrame(const Rectangle& frame)
{
    AtomicWindowMovements atomic;
    QtDocumentWindow* document = getQtDocumentWindow();
    LayoutManager* manager = document ? document->getLayoutManager() : nullptr;
    const Name* name = m_owner ? m_owner->getName() : nullptr;
    if (manager && name && manager->contains(name))
        manager->setFrame(name, frame);
    else
        setOwnFrame(frame);
    if (m_owner)
        m_owner->frameSignal.emit(m_owner);
}

void QtUtilityWindow::setWindowFrame(LayoutManager&, const Rectangle& frame)
{
    AtomicWindowMovements atomic;
    setOwnFrame(frame);
}

void QtUtilityWindow::setPeekMode(bool peek)
{
    if (!m_owner)
        return;
    if (peek) {
        if (!m_owner->getAllowPeek())
            return;
        Q_EMIT peekStarted();
        QWidget::setWindowOpacity(0.75);
        show();
        raise();
        clearFocus();
        QtDocumentWindow::windowReceivingEvents(getQtDocumentWindow());
        m_owner->setPeek(true);
    } else {
        hide();
        QWidget::setWindowOpacity(1.0);
        m_owner->setPeek(false);
        m_owner->hideWindow();
        Q_EMIT peekEnded();
    }
}

void QtUtilityWindow::pinWindow()
{
    QWidget::setWindowOpacity(1.0);
    if (m_owner) {
        m_owner->raiseWindow();
        m_owner->setPeek(false);
    }
}

void QtUtilityWindow::setRaiseOnClick(bool raise)
{
    m_raiseOnClick = raise;
    if (!raise)
        installEventFilter(this);
}

void QtUtilityWindow::raiseImpl()
{
    if (!isVisible()) {
        show();
        QtWidget::turnOffShadow(this);
    }
}

void QtUtilityWindow::hideImpl()
{
    hide();
}

void QtUtilityWindow::closeImpl()
{
    close();
}

bool QtUtilityWindow::isVisibleImpl()
{
    return isVisible();
}

bool QtUtilityWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::MouseButtonPress) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QtUtilityWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QtWidget::invalidateShadow(this);
}

void QtUtilityWindow::enterEvent(QEnterEvent* event)
{
    if (getQtDocumentWindow() && m_raiseOnEnter)
        QtDocumentWindow::activeUtilityWindow(this);
    QWidget::enterEvent(event);
}

void QtUtilityWindow::leaveEvent(QEvent*) {}

void QtUtilityWindow::moveEvent(QMoveEvent* event)
{
    if (m_internalMove == 0 && m_owner) {
        m_owner->geometrySignal.emit(m_owner);
        m_owner->frameSignal.emit(m_owner);
    }
    QWidget::moveEvent(event);
}

void QtUtilityWindow::resizeEvent(QResizeEvent* event)
{
    if (m_internalMove == 0 && m_owner) {
        m_owner->geometrySignal.emit(m_owner);
        m_owner->frameSignal.emit(m_owner);
    }
    QWidget::resizeEvent(event);
}

// ---- editor window ----------------------------------------------------------

QtEditorWindow::QtEditorWindow(QWidget* parent)
    : QtWidget(parent), m_close(new QToolButton(this)), m_pin(new QToolButton(this)), m_corner(Qt::TopRightCorner),
      m_utility(nullptr), m_peeking(false)
{
    QToolButton* buttons[] = {m_close, m_pin};
    const char* names[] = {"EditorWindowCloseButton", "EditorWindowPinButton"};
    for (int i = 0; i < 2; ++i) {
        buttons[i]->setAutoRaise(true);
        buttons[i]->setObjectName(QLatin1String(names[i]));
        buttons[i]->setFixedSize(20, 20);
        buttons[i]->setIconSize(QSize(20, 20));
        buttons[i]->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    m_close->show();
    m_pin->hide();
    polishCloseButton();
    QObject::connect(m_close, &QToolButton::clicked, this, &QtEditorWindow::closeButtonClicked);
    QObject::connect(m_pin, &QToolButton::clicked, this, &QtEditorWindow::pinButtonClicked);
}

QtEditorWindow::~QtEditorWindow() = default;

void QtEditorWindow::setUtilityWindow(QtUtilityWindow* window)
{
    if (m_utility)
        QObject::disconnect(m_utility, nullptr, this, nullptr);
    m_utility = window;
    if (window) {
        QObject::connect(window, &QtUtilityWindow::peekStarted, this, &QtEditorWindow::setPeeking);
        QObject::connect(window, &QtUtilityWindow::peekEnded, this, &QtEditorWindow::setNormal);
        QObject::connect(window, &QObject::destroyed, this, [this] { m_utility = nullptr; });
    }
}

void QtEditorWindow::setCloseButtonPos(Qt::Corner corner)
{
    m_corner = corner;
    polishCloseButton();
}

void QtEditorWindow::polishCloseButton()
{
    int W = width(), H = height();
    for (QToolButton* b : {m_close, m_pin}) {
        if (m_corner == Qt::TopRightCorner)
            b->move(W - b->width() - 4, 3);
        else if (m_corner == Qt::BottomRightCorner)
            b->move(W - b->width() - 3, H - b->height() - 4);
    }
    if (isVisible())
        (m_close->isVisibleTo(this) ? m_close : m_pin)->raise();
    update();
}

void QtEditorWindow::setPeeking()
{
    m_close->hide();
    m_pin->show();
    polishCloseButton();
    m_peeking = true;
    update();
}

void QtEditorWindow::setNormal()
{
    m_pin->hide();
    m_close->show();
    polishCloseButton();
    m_peeking = false;
    update();
}

void QtEditorWindow::closeButtonClicked()
{
    if (!m_utility) {
        hide();
    } else if (m_peeking) {
        setNormal();
        m_utility->pinWindow();
    } else if (UtilityWindow* owner = m_utility->getOwnerUtilityWindow()) {
        owner->hideWindow();
    }
}

void QtEditorWindow::pinButtonClicked()
{
    closeButtonClicked();
}

void QtEditorWindow::resizeEvent(QResizeEvent* event)
{
    QtWidget::resizeEvent(event);
    polishCloseButton();
}

void QtEditorWindow::showEvent(QShowEvent* event)
{
    QtWidget::showEvent(event);
    polishCloseButton();
}

// ---- movements and conversions ----------------------------------------------

AtomicWindowMovements::AtomicWindowMovements()
{
    ++g_atomicMovements;
}

AtomicWindowMovements::~AtomicWindowMovements()
{
    --g_atomicMovements;
}

int AtomicWindowMovements::level()
{
    return g_atomicMovements;
}

Rectangle getWindowFrame(UtilityWindow* window)
{
    QtUtilityWindow* q = window ? window->getQtUtilityWindow() : nullptr;
    return q ? q->getWindowFrame() : Rectangle();
}

Rectangle getWindowFrame(DocumentWindow* window)
{
    QtDocumentWindow* q = window ? window->getQtDocumentWindow() : nullptr;
    return q ? q->getWindowFrame() : Rectangle();
}

Rectangle getPaneFrame(InteractivePane* pane)
{
    QtInteractivePane* q = pane ? pane->getQtInteractivePane() : nullptr;
    return q ? q->getPaneFrame() : Rectangle();
}

void setWindowFrame(UtilityWindow* window, const Rectangle& frame)
{
    if (QtUtilityWindow* q = window ? window->getQtUtilityWindow() : nullptr)
        q->setWindowFrame(frame);
}

void setWindowFrame(DocumentWindow* window, const Rectangle& frame)
{
    if (QtDocumentWindow* q = window ? window->getQtDocumentWindow() : nullptr)
        q->setWindowFrame(frame);
}

void setWindowOpacity(UtilityWindow* window, double opacity)
{
    if (QtUtilityWindow* q = window ? window->getQtUtilityWindow() : nullptr)
        q->setWindowOpacity(opacity);
}

double getWindowOpacity(UtilityWindow* window)
{
    QtUtilityWindow* q = window ? window->getQtUtilityWindow() : nullptr;
    return q ? q->getWindowOpacity() : 1.0;
}

namespace {

QPoint windowOrigin(DocumentWindow* window)
{
    QtDocumentWindow* q = window ? window->getQtDocumentWindow() : nullptr;
    if (!q)
        throw NullError();
    return q->mapToGlobal(QPoint(0, 0));
}

QtInteractivePane& qtPaneOf(InteractivePane* pane)
{
    if (!pane || !pane->getQtInteractivePane())
        throw NullError();
    return *pane->getQtInteractivePane();
}

QPoint paneOffset(InteractivePane* pane)
{
    QtInteractivePane& q = qtPaneOf(pane);
    Window* window = pane->getWindow();
    DocumentWindow* document = window ? window->getDocumentWindow() : nullptr;
    return q.mapToGlobal(QPoint(0, 0)) - windowOrigin(document);
}

}  // namespace

krLinear::Point2 convertWindowToScreen(const krLinear::Point2& point, DocumentWindow* window)
{
    QPoint o = windowOrigin(window);
    return krLinear::Point2(point[0] + o.x(), point[1] + o.y());
}

krLinear::Point2 convertScreenToWindow(const krLinear::Point2& point, DocumentWindow* window)
{
    QPoint o = windowOrigin(window);
    return krLinear::Point2(point[0] - o.x(), point[1] - o.y());
}

krLinear::Point2 flipPaneY(const krLinear::Point2& point, InteractivePane* pane)
{
    return krLinear::Point2(point[0], (qtPaneOf(pane).height() - 1) - point[1]);
}

krLinear::Point2 convertWindowToPane(const krLinear::Point2& point, InteractivePane* pane)
{
    QPoint d = paneOffset(pane);
    return flipPaneY(krLinear::Point2(point[0] - d.x(), point[1] - d.y()), pane);
}

krLinear::Point2 convertPaneToWindow(const krLinear::Point2& point, InteractivePane* pane)
{
    QPoint d = paneOffset(pane);
    krLinear::Point2 flipped = flipPaneY(point, pane);
    return krLinear::Point2(flipped[0] + d.x(), flipped[1] + d.y());
}

krLinear::Point2 convertScreenToPane(const krLinear::Point2& point, InteractivePane* pane)
{
    Window* window = pane ? pane->getWindow() : nullptr;
    return convertWindowToPane(convertScreenToWindow(point, window ? window->getDocumentWindow() : nullptr), pane);
}

krLinear::Point2 convertPaneToScreen(const krLinear::Point2& point, InteractivePane* pane)
{
    Window* window = pane ? pane->getWindow() : nullptr;
    return convertWindowToScreen(convertPaneToWindow(point, pane), window ? window->getDocumentWindow() : nullptr);
}

}  // namespace krUI
