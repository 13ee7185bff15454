/*
 * Connects Qt's event loop to the UI model. Init builds the Qt application and listens to the UI
 * application's exit and destroyed signals; without a Qt application runGUI and exit throw. Qt's
 * file-open, activation, tablet and clipboard events become calls and signals of the model, and
 * the model's exit signal comes back through exit to end the loop. Cursors are cached by file path
 * and live as long as the application object. Two file-level pointers hold the current application
 * object and the window that takes paths from the session checker.
 */
#include "Widgets/QtApplication.h"

#include <cstring>

#include <QClipboard>
#include <QCursor>
#include <QFileOpenEvent>
#include <QScreen>
#include <QTabletEvent>

#include "Base/OS/AppMain.h"
#include "UICommands/Application.h"
#include "UICommands/Errors.h"
#include "Widgets/Clipboard.h"
#include "Widgets/Cursor.h"
#include "Widgets/QtConvert.h"
#include "Widgets/QtWindows.h"

namespace krUI {

namespace {
QtApplicationObject* g_appObject = nullptr;
QtDocumentWindow* g_sessionWindow = nullptr;

// Copies the text by its length, so a map key owns its characters and does not depend on the path
// object.
std::u16string cursorKey(const krString::IString& path)
{
    return std::u16string(path.asWChar(), path.length());
}
}  // namespace

// ---- Qt application ---------------------------------------------------------

QtApplication::QtApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The QApplication base is already constructed here, which the clipboard needs.
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &QtApplication::clipboardDataChanged);
}

QtApplication::~QtApplication() = default;

void QtApplication::clipboardDataChanged()
{
    Clipboard::getInstance().changedSignal.emit();
}

bool QtApplication::event(QEvent* event)
{
    bool haveApp = false;
    // Events can arrive before the UI application exists. getInstance then throws, and the event
    // gets Qt's own handling alone.
    try {
        Application::getInstance();
        haveApp = true;
    } catch (const Error&) {
    }
    if (haveApp) {
        Application& app = Application::getInstance();
        switch (event->type()) {
        case QEvent::FileOpen:
            app.openInitialDocument(QStringToIString(static_cast<QFileOpenEvent*>(event)->file()));
            break;
        case QEvent::ApplicationActivate:
            app.deactivationSignal.emit(false);
            break;
        case QEvent::ApplicationDeactivate:
            app.deactivationSignal.emit(true);
            QtDocumentWindow::applicationDeactivated();
            app.setTabletDevice(TabletEvent::NoDevice);
            app.cancelModal();
            break;
        case QEvent::TabletEnterProximity:
            app.setTabletDevice(translateTabletDevice(static_cast<QTabletEvent*>(event)->pointingDevice()));
            break;
        case QEvent::TabletLeaveProximity:
            app.setTabletDevice(TabletEvent::NoDevice);
            break;
        default:
            break;
        }
    }
    // Relaying does not consume an event: Qt still handles it and decides the result.
    return QApplication::event(event);
}

// ---- application object -----------------------------------------------------

QtApplicationObject::QtApplicationObject()
    : m_initialized(false), m_workingScreen(0), m_app(nullptr), m_connected(nullptr), m_running(false), m_argc(1), m_argv{nullptr, nullptr}
{
    g_appObject = this;
}

QtApplicationObject::~QtApplicationObject()
{
    // If a newer object has taken over the pointer, it stays registered when this one goes.
    if (g_appObject == this)
        g_appObject = nullptr;
    if (m_connected)
        m_connected->destroyedSignal.disconnectInstance(static_cast<void*>(this));
    // Cursors and the clipboard object are released while the Qt application still exists, so it
    // is deleted last.
    m_cursors.clear();
    Clipboard::destroy();
    delete m_app;
    m_app = nullptr;
}

QtApplicationObject& QtApplicationObject::getInstance()
{
    if (!g_appObject)
        throw ImplError();
    return *g_appObject;
}

bool QtApplicationObject::haveApplicationObject()
{
    return g_appObject != nullptr;
}

void QtApplicationObject::destroyApplicationObject()
{
    delete g_appObject;
    g_appObject = nullptr;
}

// May be called again: the Qt application is built once, while the connection to the UI
// application is brought up to date each time.
bool QtApplicationObject::init()
{
    if (!m_app) {
        const char* name = "";
        krString::IString appName;
        // A failure to get the name is not fatal; name then keeps the empty literal. appName is
        // declared outside the block because name may point into it until the copy below.
        try {
            appName = krOS::AppMain::getInstance().getAppName();
            name = appName.asMultibyte();
        } catch (...) {
        }
        size_t n = std::strlen(name);
        // The extra byte holds the terminator: a name of 5 characters takes 6 bytes, an empty one
        // takes 1.
        m_name.reset(new char[n + 1]);
        std::memcpy(m_name.get(), name, n + 1);
        m_argc = 1;
        m_argv[0] = m_name.get();
        m_argv[1] = nullptr;
        m_app = new QtApplication(m_argc, m_argv);
    }
    connectApplication();
    setInitialized();
    return true;
}

void QtApplicationObject::connectApplication()
{
    Application* app = nullptr;
    try {
        app = &Application::getInstance();
    } catch (const Error&) {
        return;
    }
    // Repeated calls for the same application stop here, so the handlers are not connected twice.
    if (app == m_connected)
        return;
    if (m_connected) {
        m_connected->exitSignal.disconnectInstance(static_cast<void*>(this));
        m_connected->destroyedSignal.disconnectInstance(static_cast<void*>(this));
    }
    m_connected = app;
    app->exitSignal.connect(this, &QtApplicationObject::appRequestingExit, m_client);
    app->destroyedSignal.connect(this, &QtApplicationObject::applicationDestroyed, m_client);
}

void QtApplicationObject::applicationDestroyed(Entity*)
{
    // Forgetting the pointer keeps a later connectApplication or the destructor from disconnecting
    // through a destroyed application.
    m_connected = nullptr;
}

void QtApplicationObject::runGUI()
{
    if (!m_app)
        throw ImplError();
    if (!m_initialized)
        return;
    // The UI application may have been made after init.
    connectApplication();
    if (!m_connected || m_connected->getNumDocuments() <= 0)
        return;
    // exit reads this flag to tell whether there is a loop to end.
    m_running = true;
    QApplication::exec();
    m_running = false;
}

void QtApplicationObject::exit()
{
    if (!m_app)
        throw ImplError();
    // Throws when there is no UI application, so exit needs both applications to exist.
    Application& app = Application::getInstance();
    app.requestExit();
    app.closeAllWindows();
    // Outside the loop an exit would make the next modal loop (a message
    // box during shutdown) return at once.
    if ((app.isRequestingExit() || app.isForceExit()) && m_running)
        QCoreApplication::exit(0);
}

void QtApplicationObject::appRequestingExit()
{
    exit();
}

void QtApplicationObject::processEvents()
{
    // Mouse and key events stay queued, so windows can repaint without a user command starting in
    // the middle of the caller's work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtApplicationObject::processPendingEvents()
{
    // A plain sendPostedEvents can leave deleteLater requests waiting for the event loop, so they
    // are asked for by type, ahead of the other posted events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
}

krLinear::Point2 QtApplicationObject::getPointerPosition() const
{
    QPoint p = QCursor::pos();
    return krLinear::Point2(p.x(), p.y());
}

bool QtApplicationObject::setPointerPosition(const krLinear::Point2&)
{
    return false;
}

void QtApplicationObject::getToolTipInfo(double& a, double& b, double& c) const
{
    a = 0.1;
    b = 0.5;
    c = 10;
}

Rectangle QtApplicationObject::getWorkingArea(const krLinear::Point2& point) const
{
    // A point outside the screens falls back to the primary screen; with no screen at all the
    // result is a default Rectangle.
    QScreen* screen = QGuiApplication::screenAt(QPoint(static_cast<int>(point[0]), static_cast<int>(point[1])));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Rectangle();
    // QRect's right and bottom are the last pixels inside, hence the 1 added below: a screen 1920
    // wide at 0 has right 1919, and 1919 - 0 + 1 gives 1920.
    QRect g = screen->geometry();
    return Rectangle(krLinear::Point2(g.left(), g.top()),
                     krLinear::Tuple2(g.right() - g.left() + 1, g.bottom() - g.top() + 1));
}

Rectangle QtApplicationObject::getWorkingArea() const
{
    return getWorkingArea(getPointerPosition());
}

int QtApplicationObject::getModifiers() const
{
    return translateKeyboardModifiers(QApplication::keyboardModifiers().toInt());
}

Cursor* QtApplicationObject::getCursor(const krString::IString& name)
{
    // Looks up by the resolved resource path, not by the cursor's name, and does not create a
    // missing cursor.
    auto it = m_cursors.find(cursorKey(Application::getResourceFile(name)));
    return it == m_cursors.end() ? nullptr : it->second.get();
}

Cursor* QtApplicationObject::createCursor(const krString::IString& name, const krString::IString& file,
                                          const krLinear::Point2& hotspot)
{
    std::u16string key = cursorKey(file);
    auto it = m_cursors.find(key);
    // The path alone decides: a second call with another name or hotspot gets the cursor made
    // first.
    if (it != m_cursors.end())
        return it->second.get();
    kr::Reference<Cursor> cursor(new Cursor(name, file, hotspot));
    // An invalid cursor is not cached, so the next call for this file tries again.
    if (!cursor->isValid())
        return nullptr;
    // The map's reference keeps the returned raw pointer valid after the local one goes.
    m_cursors.emplace(key, cursor);
    return cursor.get();
}

Cursor* QtApplicationObject::createCursor(const krString::IString& name, const krLinear::Point2& hotspot)
{
    return createCursor(name, Application::getResourceFile(name), hotspot);
}

// ---- session checker --------------------------------------------------------

QtSessionChecker::QtSessionChecker() = default;
QtSessionChecker::~QtSessionChecker() = default;

bool QtSessionChecker::processIsRunning()
{
    return true;
}

void QtSessionChecker::openInSingleSession(const krString::IString& path)
{
    // Without an active window the path is dropped.
    if (g_sessionWindow)
        g_sessionWindow->openInitialDocument(path);
}

void QtSessionChecker::setActiveWnd(QtDocumentWindow* window)
{
    // The pointer is not owned; set it to null before the window is destroyed.
    g_sessionWindow = window;
}

QtDocumentWindow* QtSessionChecker::getActiveWnd()
{
    return g_sessionWindow;
}

}  // namespace krUI
