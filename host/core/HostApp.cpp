#include "HostApp.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSemaphore>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>

#include "Base/OS/WriteProblem.h"
#include "DialogRoom.h"
#include "FileDialogs.h"
#include "HostCommands.h"
#include "PathDialog.h"
#include "Sketch.h"
#include "SketchCanvas.h"
#include "StrokeTool.h"
#include "UICommands/Application.h"
#include "UICommands/CommandController.h"
#include "UICommands/Document.h"
#include "UICommands/Names.h"
#include "UICommands/Window.h"
#include "ViewCamera.h"
#include "Widgets/QtApplication.h"
#include "Widgets/QtInteractivePane.h"
#include "Widgets/QtWindows.h"

namespace krHost {

namespace {

// The UI model's window of a drawing: the canvas is its pane, and it
// closes only when its drawing is saved or the user lets the changes go.
class DrawingWindow : public krUI::DocumentWindow {
public:
    DrawingWindow(krUI::DocumentInstance* instance, std::function<bool()> mayClose)
        : krUI::DocumentWindow(instance), m_mayClose(std::move(mayClose))
    {
    }
    krUI::InteractivePane* getInteractivePane() override
    {
        if (canvas)
            return canvas;
        // A page's canvas: what runs on it after a drag (a fade) needs it.
        return pageCanvas ? pageCanvas->getPane() : nullptr;
    }
    bool canCloseWindow() override { return !m_mayClose || m_mayClose(); }
    SketchCanvas* canvas = nullptr;
    // Lapses with the page's canvas widget.
    QPointer<krUI::QtInteractivePane> pageCanvas;

private:
    std::function<bool()> m_mayClose;
};

} // namespace

struct HostWindow::Parts {
    std::unique_ptr<Sketch> sketch;
    std::unique_ptr<HostPage> page;
    kr::Reference<krUI::Document> document;
    kr::Reference<krUI::DocumentInstance> instance;
    DrawingWindow* window = nullptr;
    QPointer<krUI::QtDocumentWindow> qtWindow;
    kr::Reference<SketchCanvas> canvas;
    krUI::QtInteractivePane* pane = nullptr;
    std::string untitled;
    // The toolkit window's going takes the drawing window from the program.
    QMetaObject::Connection gone;
};

HostPage::~HostPage() = default;

HostWindow::~HostWindow()
{
    if (!m_parts)
        return;
    delete m_parts->pane;
    m_parts->page.reset();
    if (m_parts->canvas)
        m_parts->canvas->setSketch(nullptr);
    m_parts->canvas = nullptr;
}

Sketch* HostWindow::sketch() const
{
    return m_parts->sketch.get();
}
HostPage* HostWindow::page() const
{
    return m_parts->page.get();
}
SketchCanvas* HostWindow::canvas() const
{
    return m_parts->canvas.get();
}
QWidget* HostWindow::widget() const
{
    return m_parts->qtWindow.data();
}
QWidget* HostWindow::canvasWidget() const
{
    if (m_parts->page)
        return m_parts->page->canvasWidget();
    return m_parts->pane;
}
QMenuBar* HostWindow::menuBar() const
{
    return m_parts->qtWindow ? m_parts->qtWindow->menuBar() : nullptr;
}

std::string HostWindow::title() const
{
    const std::string& path = m_parts->page ? m_parts->page->path() : m_parts->sketch->path();
    const bool modified = m_parts->page ? m_parts->page->isModified() : m_parts->sketch->isModified();
    std::string name =
        path.empty() ? m_parts->untitled : QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    return name + (modified ? " *" : "") + " - Quillcraft";
}

struct HostApp::Parts {
    std::unique_ptr<krUI::QtApplicationObject> qt;
    std::function<void(const std::string&)> progressWatcher;
    // How long a save runs before its window shows its progress, and how
    // often it shows it anew.
    std::chrono::milliseconds progressMoment{500};
    std::chrono::milliseconds progressInterval{100};
    kr::Reference<krUI::Application> application;
    std::unique_ptr<QtTimerService> timers;
    kr::Reference<StrokeTool> tool;
    kr::Reference<krUI::CommandInstance> toolInstance;
    std::vector<kr::Reference<HostCommand>> commands;
    std::vector<kr::Reference<krUI::CommandInstance>> instances;
    kr::Reference<krUI::CommandGroup> menus;
    std::vector<std::unique_ptr<HostWindow>> windows;
    QMetaObject::Connection activation;
    HostPageKind pageKind;
    // The refusal of the last file named at the start, made while memory
    // allows, and whether it stands: its window could not show it after all.
    HostFailure startRefusal;
    bool startRefused = false;
    // The files named at the start that could not be opened: their
    // refusals wait for a window to be shown in.
    std::vector<std::string> startOpenRefusals;
    bool filesRefused = false;
    // Room for the first window's first frame, held from before a page on
    // the command line is read until that window is first shown.
    HeldRoom firstFrame;
    std::unique_ptr<QObject> firstFrameWatch;
    HostCommand* find(const char* name) const
    {
        for (const kr::Reference<HostCommand>& c : commands)
            if (std::string(c->nameAsChar()) == name)
                return c.get();
        return nullptr;
    }
};

HostApp::HostApp() : m_parts(new Parts) {}

HostApp::~HostApp()
{
    QObject::disconnect(m_parts->activation);
    m_parts->windows.clear();
    m_kernel.stop();
}

// The pool's threads start here, while there is memory, so that no later
// image work waits for one that cannot start.
void startToolkitPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(1024 * 1024);
    pool->setExpiryTimeout(-1);
    const int n = pool->maxThreadCount();
    auto arrived = std::make_shared<QSemaphore>(0);
    auto go = std::make_shared<QSemaphore>(0);
    // Each piece holds its thread until all have started, so that every
    // thread of the pool is made now.
    for (int i = 0; i < n; ++i)
        pool->start([arrived, go] {
            arrived->release();
            go->acquire();
        });
    // A thread that does not start at all leaves its piece waiting: the
    // program goes on after a while with the threads it has.
    arrived->tryAcquire(n, 10000);
    go->release(n);
}

void startToolkitParts()
{
    // The bridge, which connects to the session bus on the bus's thread.
    QAccessible::isActive();
    // Each image plugin's file read for the formats it handles.
    QImageReader::supportedImageFormats();
    // A window of the parts a page's has, never shown: a menu bar, a
    // panel with its title's buttons, a label's font; laid out, so that
    // every part is asked for what it shows.
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* panel = new QDockWidget(QStringLiteral("Panel"), &window);
    panel->setWidget(new QLabel(QStringLiteral("Panel"), panel));
    window.addDockWidget(Qt::RightDockWidgetArea, panel);
    window.ensurePolished();
    window.layout()->activate();
    window.style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, panel).pixmap(16, 16);
}

namespace {

// What the window system's start takes beside the kernel's: its plugin and
// connection, the toolkit's pool (a stack of each thread), the parts made
// ahead and the first frame's room on a large screen.
uint64_t toolkitStartBytes()
{
    const uint64_t threads = uint64_t(std::max(1, QThread::idealThreadCount()));
    return (uint64_t(96) << 20) + threads * (uint64_t(1) << 20);
}

uint64_t addressSpaceLimitMB()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
               ? uint64_t(limit.rlim_cur) >> 20
               : 0;
}

std::string tooLittleToStart(const std::string& what)
{
    return "the address space is limited to " + std::to_string(addressSpaceLimitMB()) +
           " MB, too little memory to start: " + what;
}

// The toolkit ends the process when no platform plugin starts, which
// under a limit on the address space is for want of memory: that is said
// as the start's own refusal, never left to a signal.
const char* g_program = "quillcraft";
QtMessageHandler g_toolkitMessages = nullptr;

// A display that refused the connection is no want of memory.
bool g_displayRefused = false;

void platformStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && message.contains(QLatin1String("could not connect to display")))
        g_displayRefused = true;
    if (type == QtFatalMsg && addressSpaceLimitMB() && !g_displayRefused) {
        const std::string why = tooLittleToStart("the window system did not start (" +
                                                 message.simplified().left(200).toStdString() + ")");
        std::fprintf(stderr, "%s: step \"memory\" failed: %s\n", g_program, why.c_str());
        std::fflush(stderr);
        ::_exit(1);
    }
    if (g_toolkitMessages)
        g_toolkitMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Gives the first frame's room back as the first window is first exposed,
// just before its picture is made.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(HeldRoom& room) : m_room(room) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            m_room.release();
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    HeldRoom& m_room;
};

// Without a display the toolkit would end the process itself.
bool hostHasDisplay(std::string& why)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string p = platform ? platform : "";
    if (!p.empty() && p.rfind("xcb", 0) != 0 && p.rfind("wayland", 0) != 0)
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && display[0]) || (wayland && wayland[0]))
        return true;
    why =
        "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (QT_QPA_PLATFORM=offscreen runs without one)";
    return false;
}

} // namespace

bool HostApp::start(const char* program, int argc, char** argv, const HostAppOptions& options,
                    HostFailure& failure)
{
    std::string why;
    if (!hostHasDisplay(why)) {
        failure = {"display", why};
        return false;
    }
    // Under a limit on the address space the kernel's start leaves the
    // window system's its room.
    HeldRoom toolkitRoom;
    if (!toolkitRoom.hold(toolkitStartBytes())) {
        failure = {"memory",
                   tooLittleToStart("the window system needs about " +
                                    std::to_string(toolkitStartBytes() >> 20) + " MB beside the kernel")};
        return false;
    }
    if (!m_kernel.start(program, argc, argv, options.kernel, failure))
        return false;
    if (m_parts->pageKind.started)
        m_parts->pageKind.started();
    m_parts->application = new krUI::Application();
    m_parts->qt.reset(new krUI::QtApplicationObject());
    toolkitRoom.release();
    g_program = program;
    g_toolkitMessages = qInstallMessageHandler(platformStartMessages);
    const bool up = m_parts->qt->init() && QApplication::instance();
    qInstallMessageHandler(g_toolkitMessages);
    if (!up) {
        failure = {"display", "the window system did not start"};
        m_kernel.stop();
        return false;
    }
    startToolkitPool();
    // The toolkit took the user's locale for everything; numbers in files,
    // resources and scripts are read and written with a point.
    std::setlocale(LC_NUMERIC, "C");
    if (!options.style.empty()) {
        if (!QStyleFactory::keys().contains(QString::fromStdString(options.style), Qt::CaseInsensitive)) {
            failure = {"style", "no style \"" + options.style + "\""};
            m_kernel.stop();
            return false;
        }
        QApplication::setStyle(QString::fromStdString(options.style));
    }
    // The settings store the add-ins read (their preferences) is this
    // program's own.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganisationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    applyStyleSheet();
    QApplication::setQuitOnLastWindowClosed(true);
    m_parts->timers.reset(new QtTimerService());
    makeCommands();
    installFileDialogHooks();
    // Commands are enabled for the active window, so they follow it: a
    // shortcut left greyed out by another window would do nothing.
    m_parts->activation = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [this] { refresh(); });
    // Before a page read from the command line takes the room.
    startToolkitParts();
    if (!m_parts->firstFrame.hold(firstFrameBytes())) {
        failure = {"memory", tooLittleToStart("the first window needs about " +
                                              std::to_string(firstFrameBytes() >> 20) + " MB to be drawn")};
        m_kernel.stop();
        return false;
    }
    m_parts->firstFrameWatch.reset(new FirstFrameWatch(m_parts->firstFrame));
    qApp->installEventFilter(m_parts->firstFrameWatch.get());

    if (options.files.empty() && !openFirstWindow(failure)) {
        m_kernel.stop();
        return false;
    }
    // A file's question (its filter's follow-up) waits for its window.
    holdFilterFollowUps(true);
    const bool opened = openStartFiles(options.files, failure);
    holdFilterFollowUps(false);
    if (!opened) {
        m_parts->windows.clear();
        m_kernel.stop();
        return false;
    }
    // Where no file opened, the window is the one a start without a file
    // shows: the refusals are said there.
    if (m_parts->windows.empty() && !openFirstWindow(failure)) {
        m_kernel.stop();
        return false;
    }
    if (!options.files.empty()) {
        m_parts->startRefusal = {"open", options.files.back() +
                                             ": there is not enough memory to open it; the file is left as it is"};
        askWhenShown(0);
    }
    return true;
}

bool HostApp::openFirstWindow(HostFailure& failure)
{
    // The first window is what File > New makes.
    std::string why;
    std::unique_ptr<HostPage> page;
    std::unique_ptr<Sketch> sketch;
    if (m_parts->pageKind.create) {
        page = m_parts->pageKind.create(why);
        if (!page)
            failure = {"page", why};
    } else {
        sketch = Sketch::create(failure);
    }
    if (!page && !sketch)
        return false;
    HostWindow* first = addWindow(std::move(sketch), std::move(page));
    if (first->page())
        first->page()->fit();
    return true;
}

bool HostApp::openStartFiles(const std::vector<std::string>& files, HostFailure& failure)
{
    for (const std::string& file : files) {
        std::string why;
        if (openFile(file, why))
            continue;
        // Too little memory for the page leaves too little for a window and
        // a message beside it: the start ends with the refusal, as before.
        if (why.find("not enough memory to open") != std::string::npos) {
            failure = {"open", why};
            return false;
        }
        // Said at once for scripts; a person started from a file manager
        // sees it in the window.
        std::fprintf(stderr, "%s: step \"open\" failed: %s\n", g_program, why.c_str());
        m_parts->startOpenRefusals.push_back(why);
        m_parts->filesRefused = true;
    }
    return true;
}

void HostApp::showStartRefusals()
{
    std::vector<std::string> refusals;
    refusals.swap(m_parts->startOpenRefusals);
    for (const std::string& why : refusals)
        showError("Open", why);
}

bool HostApp::filesRefused() const
{
    return m_parts->filesRefused;
}

bool HostApp::startRefusalsWaiting() const
{
    return !m_parts->startOpenRefusals.empty();
}

bool HostApp::startRefused(HostFailure& failure) const
{
    if (!m_parts->startRefused)
        return false;
    failure = m_parts->startRefusal;
    return true;
}

void HostApp::askWhenShown(int tries)
{
    QTimer::singleShot(tries ? 20 : 0, qApp, [this, tries] {
        std::vector<HostWindow*> all = windows();
        HostWindow* w = all.empty() ? nullptr : all.back();
        QWidget* top = w ? w->widget() : nullptr;
        const bool shown = top && top->isVisible() && top->windowHandle() && top->windowHandle()->isExposed() &&
                           (!w->page() || w->page()->isPainted());
        // A window the window system never shows gets its questions all the
        // same, after as long as a loaded machine may take to show one.
        if (!shown && tries < 1500) {
            askWhenShown(tries + 1);
            return;
        }
        try {
            showStartRefusals();
            if (!askHeldFilterFollowUps(top) || !w)
                return;
            // The answer may have changed what the window shows.
            if (w->page())
                w->page()->redraw();
            else if (w->canvas()) {
                w->canvas()->addUpdate();
                krUI::InteractivePane::updateAllPending();
            }
            refresh();
        } catch (const std::bad_alloc&) {
            // The page found no memory to be drawn again: the file is not
            // opened after all, and the start ends as an open that runs
            // out of memory ends it (never through the toolkit's loop);
            // its windows close, and the loop ends with the last.
            m_parts->startRefused = true;
            m_quitting = true;
            for (HostWindow* each : windows())
                if (each->widget()) {
                    each->widget()->setAttribute(Qt::WA_DeleteOnClose, true);
                    each->widget()->close();
                }
        }
    });
}

int HostApp::run()
{
    if (!m_parts->windows.empty())
        m_parts->qt->runGUI();
    QObject::disconnect(m_parts->activation);
    m_parts->windows.clear();
    m_parts->toolInstance = nullptr;
    m_parts->tool = nullptr;
    m_parts->menus = nullptr;
    m_parts->instances.clear();
    m_parts->commands.clear();
    m_kernel.stop();
    return 0;
}

void HostApp::setPageKind(HostPageKind kind)
{
    m_parts->pageKind = std::move(kind);
}

void HostApp::makeCommands()
{
    auto windowOf = [this](krUI::CallInfo& call) -> HostWindow* {
        for (const std::unique_ptr<HostWindow>& w : m_parts->windows)
            if (w->m_parts->window == call.getDocumentWindow())
                return w.get();
        return activeWindow();
    };
    struct Spec {
        const char* name;
        const char* label;
        const char* keys;
        HostCommand::Action action;
    };
    const Spec specs[] = {
        {"New", "&New", "Ctrl+N", [this](krUI::CallInfo&) { newDrawing(); }},
        {"Open", "&Open...", "Ctrl+O", [this](krUI::CallInfo&) { openDrawing(); }},
        {"Save", "&Save", "Ctrl+S", [this, windowOf](krUI::CallInfo& c) { saveDrawing(windowOf(c), false); }},
        {"SaveAs", "Save &As...", "Ctrl+Shift+S",
         [this, windowOf](krUI::CallInfo& c) { saveDrawing(windowOf(c), true); }},
        {"Close", "&Close", "Ctrl+W", [this, windowOf](krUI::CallInfo& c) { closeDrawing(windowOf(c)); }},
        {"Quit", "&Quit", "Ctrl+Q", [this](krUI::CallInfo&) { quit(); }},
        {"Undo", "&Undo", "Ctrl+Z", [this, windowOf](krUI::CallInfo& c) { undo(windowOf(c)); }},
        {"Redo", "&Redo", "Ctrl+Shift+Z", [this, windowOf](krUI::CallInfo& c) { redo(windowOf(c)); }},
        {"Fit", "&Fit", "Home", [this, windowOf](krUI::CallInfo& c) { fit(windowOf(c)); }},
        {"NewPage", "New &Illustration", "Ctrl+Shift+N", [this](krUI::CallInfo&) { newPage(); }},
        {"NewSketch", "New S&ketch", "Ctrl+Alt+N", [this](krUI::CallInfo&) { newSketch(); }},
        {"Import", "&Import...", "Ctrl+I", [this, windowOf](krUI::CallInfo& c) { importFile(windowOf(c)); }},
        {"Export", "&Export...", "Ctrl+E", [this, windowOf](krUI::CallInfo& c) { exportFile(windowOf(c)); }},
        {"ZoomIn", "Zoom &In", "+", [this, windowOf](krUI::CallInfo& c) { zoom(windowOf(c), 1); }},
        {"ZoomOut", "Zoom &Out", "-", [this, windowOf](krUI::CallInfo& c) { zoom(windowOf(c), -1); }},
        {"ActualSize", "&Actual Size", "1", [this, windowOf](krUI::CallInfo& c) { actualSize(windowOf(c)); }},
    };
    // The keys users of other drawing programs reach for as well.
    const std::pair<const char*, std::vector<std::string>> moreKeys[] = {
        {"Redo", {"Ctrl+Y"}}, {"ZoomIn", {"Ctrl+=", "Ctrl++"}}, {"ZoomOut", {"Ctrl+-"}}, {"ActualSize", {"Ctrl+0"}}};
    // Without a page kind its commands are left out rather than dead.
    const bool pages = static_cast<bool>(m_parts->pageKind.create);
    for (const Spec& s : specs) {
        if (!pages && (std::string(s.name) == "NewPage" || std::string(s.name) == "NewSketch" ||
                       std::string(s.name) == "Import" || std::string(s.name) == "Export"))
            continue;
        kr::Reference<HostCommand> command(new HostCommand(s.name, s.label, s.keys, s.action));
        for (const auto& [name, keys] : moreKeys)
            if (std::string(s.name) == name)
                command->setMoreKeys(keys);
        m_parts->application->addCommand(command.get());
        m_parts->commands.push_back(command);
        m_parts->instances.push_back(new krUI::CommandInstance(command.get()));
    }
    // A name the program left out (a page command without pages) is no item.
    auto named = [this](std::initializer_list<const char*> names) {
        std::vector<krUI::CommandInstance*> out;
        for (const char* name : names)
            for (const kr::Reference<krUI::CommandInstance>& instance : m_parts->instances)
                if (std::string(instance->getCommand()->nameAsChar()) == name)
                    out.push_back(instance.get());
        return out;
    };
    m_parts->menus = new krUI::CommandGroup();
    m_parts->menus->appendItem(hostMenu(
        "&File", named({"New", "NewSketch", "NewPage", "Open", "Import", "Export", "Save", "SaveAs", "Close", "Quit"})));
    m_parts->menus->appendItem(hostMenu("&Edit", named({"Undo", "Redo"})));
    m_parts->menus->appendItem(hostMenu("&View", named({"ZoomIn", "ZoomOut", "ActualSize", "Fit"})));

    m_parts->tool = new StrokeTool();
    m_parts->tool->onStroke = [this](SketchCanvas*) { refresh(); };
    m_parts->toolInstance = new krUI::CommandInstance(m_parts->tool.get());
}

HostWindow* HostApp::addWindow(std::unique_ptr<Sketch> sketch, std::unique_ptr<HostPage> page, bool opening)
{
    std::unique_ptr<HostWindow> made(new HostWindow());
    HostWindow* hw = made.get();
    made->m_parts.reset(new HostWindow::Parts);
    HostWindow::Parts& p = *made->m_parts;
    p.sketch = std::move(sketch);
    p.page = std::move(page);
    p.untitled = "Untitled " + std::to_string(++m_untitled);
    krUI::DocumentInstance* const wasActive = m_parts->application->getActiveDocumentInstance();
    p.document = new krUI::Document(m_parts->application.get());
    try {
        makeWindowParts(hw);
        m_parts->windows.push_back(std::move(made));
        m_parts->application->setActiveDocumentInstance(p.instance.get());
        p.instance->getCommandController().select(p.window, p.page ? p.page->tool() : m_parts->toolInstance.get());
        refresh();
        // A page opened shows only where its window can draw itself (the
        // page's view took its part by now): else the open is refused.
        if (opening && !windowHasRoom(p.qtWindow.data()))
            throw std::bad_alloc();
        p.qtWindow->realize();
    } catch (...) {
        // A step failed (memory ran out) before the window was whole: it
        // goes again, so that the program goes on with the windows it had.
        unmakeWindow(hw, std::move(made), wasActive);
        throw;
    }
    return hw;
}

void HostApp::unmakeWindow(HostWindow* hw, std::unique_ptr<HostWindow> made, krUI::DocumentInstance* wasActive)
{
    HostWindow::Parts& p = *hw->m_parts;
    // Out of the list first: nothing run below (a refresh, the quit) finds
    // the window, whatever else fails.
    for (auto it = m_parts->windows.begin(); it != m_parts->windows.end(); ++it)
        if (it->get() == hw) {
            made = std::move(*it);
            m_parts->windows.erase(it);
            break;
        }
    // Its document closing at the quit would ask this window, freed by
    // then, about its changes.
    const int at = m_parts->application->findDocument(p.document.get());
    if (at >= 0)
        m_parts->application->removeDocument(at);
    QObject::disconnect(p.gone);
    // What follows may need memory too: each step that cannot have it is
    // left, the window is gone all the same.
    if (p.instance) {
        try {
            p.instance->getCommandController().select(nullptr, nullptr);
        } catch (...) {
        }
    }
    try {
        m_parts->application->setActiveDocumentInstance(wasActive);
    } catch (...) {
        m_parts->application->setActiveDocumentInstance(nullptr);
    }
    // The toolkit's window goes before the drawing window it shows, hidden
    // first, as a closed one does.
    if (p.qtWindow) {
        try {
            p.qtWindow->hide();
        } catch (...) {
        }
        delete p.qtWindow.data();
    }
    made.reset();
    try {
        refresh();
    } catch (...) {
    }
}

void HostApp::makeWindowParts(HostWindow* hw)
{
    HostWindow::Parts& p = *hw->m_parts;
    p.instance = new krUI::DocumentInstance(p.document.get());
    p.window = new DrawingWindow(p.instance.get(), [this, hw] {
        // Quitting asked every window already.
        const bool modified = hw->page() ? hw->page()->isModified() : hw->sketch()->isModified();
        if (m_quitting || !modified)
            return true;
        const std::string& path = hw->page() ? hw->page()->path() : hw->sketch()->path();
        // Without the memory to ask, the window stays open with its changes.
        DialogRoom room(hw->widget());
        if (!room.enough(true)) {
            std::fprintf(stderr,
                         "quillcraft: there is not enough memory to ask whether to save %s; it stays open\n",
                         (path.empty() ? hw->m_parts->untitled : path).c_str());
            return false;
        }
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillcraft"),
                        QStringLiteral("Save the changes to %1?")
                            .arg(QString::fromStdString(path.empty() ? hw->m_parts->untitled : path)),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, hw->widget());
        box.setDefaultButton(QMessageBox::Save);
        const int answer = box.exec();
        if (answer == QMessageBox::Save)
            return saveDrawing(hw, false);
        return answer == QMessageBox::Discard;
    });
    p.qtWindow = new krUI::QtDocumentWindow(p.window);
    if (p.page) {
        p.page->install(p.qtWindow.data(), p.window);
        p.window->pageCanvas = dynamic_cast<krUI::QtInteractivePane*>(p.page->canvasWidget());
        p.page->onChanged = [this] { refresh(); };
    } else {
        p.canvas = new SketchCanvas();
        p.canvas->setWindow(p.window);
        p.window->canvas = p.canvas.get();
        p.pane = new krUI::QtInteractivePane(p.canvas.get(), nullptr);
        p.canvas->setQtInteractivePane(p.pane, p.pane);
        p.canvas->realizePane();
        p.canvas->setSketch(p.sketch.get());
        p.qtWindow->setCentralWidget(p.pane);
    }
    installSpacePan(hw->canvasWidget());
    buildMenuBar(p.qtWindow->menuBar(), m_parts->menus.get(),
                 [this, hw](krUI::CommandInstance* instance) { selectCommand(hw, instance); });
    p.gone = QObject::connect(p.qtWindow.data(), &QObject::destroyed, [this, hw] { windowGone(hw); });
}

void HostApp::windowGone(HostWindow* window)
{
    for (auto it = m_parts->windows.begin(); it != m_parts->windows.end(); ++it)
        if (it->get() == window) {
            std::unique_ptr<HostWindow> gone = std::move(*it);
            m_parts->windows.erase(it);
            gone->m_parts->instance->getCommandController().select(nullptr, nullptr);
            const int at = m_parts->application->findDocument(gone->m_parts->document.get());
            if (at >= 0)
                m_parts->application->removeDocument(at);
            break;
        }
    if (!m_parts->windows.empty())
        m_parts->application->setActiveDocumentInstance(m_parts->windows.back()->m_parts->instance.get());
    refresh();
}

void HostApp::selectCommand(HostWindow* window, krUI::CommandInstance* instance)
{
    refresh();
    if (!instance->getEnabled())
        return;
    window->m_parts->instance->getCommandController().select(window->m_parts->window, instance);
    refresh();
}

std::vector<HostWindow*> HostApp::windows() const
{
    std::vector<HostWindow*> out;
    for (const std::unique_ptr<HostWindow>& w : m_parts->windows)
        out.push_back(w.get());
    return out;
}

HostWindow* HostApp::activeWindow() const
{
    QWidget* active = QApplication::activeWindow();
    for (const std::unique_ptr<HostWindow>& w : m_parts->windows)
        if (w->widget() == active)
            return w.get();
    return m_parts->windows.empty() ? nullptr : m_parts->windows.back().get();
}

void HostApp::refresh()
{
    HostWindow* w = activeWindow();
    Sketch* s = w ? w->sketch() : nullptr;
    HostPage* page = w ? w->page() : nullptr;
    auto set = [this](const char* name, bool on) {
        if (HostCommand* c = m_parts->find(name))
            c->setEnabled(on);
    };
    set("Save", (s && (s->isModified() || s->path().empty())) || (page && (page->isModified() || page->path().empty())));
    set("SaveAs", s != nullptr || page != nullptr);
    set("Close", w != nullptr);
    set("Undo", (s && s->canUndo()) || (page && page->canUndo()));
    set("Redo", (s && s->canRedo()) || (page && page->canRedo()));
    set("Import", page != nullptr);
    set("Export", page != nullptr);
    set("Fit", (s && s->hasContent()) || page != nullptr);
    set("ZoomIn", w != nullptr);
    set("ZoomOut", w != nullptr);
    set("ActualSize", w != nullptr);
    for (const std::unique_ptr<HostWindow>& hw : m_parts->windows) {
        if (QMenuBar* bar = hw->menuBar())
            refreshMenuBar(bar);
        if (hw->widget())
            hw->widget()->setWindowTitle(QString::fromStdString(hw->title()));
    }
}

void HostApp::showError(const std::string& title, const std::string& text)
{
    HostWindow* w = activeWindow();
    QWidget* over = w ? w->widget() : nullptr;
    // A message the window system cannot draw is said where it can be.
    DialogRoom room(over);
    if (!room.enough(true)) {
        std::fprintf(stderr, "quillcraft: %s: %s\n", title.c_str(), text.c_str());
        return;
    }
    QMessageBox::critical(over, QString::fromStdString(title), QString::fromStdString(text));
}

void HostApp::newDrawing()
{
    if (m_parts->pageKind.create) {
        newPage(true);
        return;
    }
    newSketch();
}

void HostApp::newSketch()
{
    HostFailure failure;
    std::unique_ptr<Sketch> sketch = Sketch::create(failure);
    if (!sketch) {
        showError("New", failure.detail);
        return;
    }
    addWindow(std::move(sketch));
}

void HostApp::newPage(bool fitted)
{
    if (!m_parts->pageKind.create)
        return;
    std::string why;
    std::unique_ptr<HostPage> page = m_parts->pageKind.create(why);
    if (!page) {
        showError("New", why);
        return;
    }
    HostWindow* window = addWindow(nullptr, std::move(page));
    // Kept fitted as the window settles, until the view is zoomed or panned.
    if (fitted)
        window->page()->fit();
}

namespace {

using EFlag = epKernel::FileFilterExecuteContext::EExecuteFlag;

QString hostDialogFilter(EFlag flag)
{
    const std::string filters = hostFilterString(flag);
    return filters.empty() ? QStringLiteral("Drawings (*.ils)") : QString::fromStdString(filters);
}

// The path the person chose; empty when the dialog was cancelled, or when
// there is not the memory to draw it (why says so).
QString hostAskPath(QWidget* parent, EFlag flag, const QString& start, std::string& why)
{
    const bool save = flag == epKernel::FileFilterExecuteContext::eSaveAs ||
                      flag == epKernel::FileFilterExecuteContext::eExport;
    static const char* const titles[] = {"Open", "Save", "Save As", "Import", "Export"};
    // The room held for dialogs is the dialog's while it is up; without
    // it, a dialog drawn with no picture of its own would end the program.
    DialogRoom room(parent);
    if (!room.enough()) {
        why = std::string("there is not enough memory to show the ") + titles[flag] +
              " dialog; nothing was changed";
        return QString();
    }
    HostPathDialog dialog(parent, QString::fromLatin1(titles[flag]), start, hostDialogFilter(flag));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (flag == epKernel::FileFilterExecuteContext::eSaveAs)
        dialog.setDefaultSuffix(QStringLiteral("ils"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.chosenFile();
}

} // namespace

namespace {

// A save that takes longer than a moment says in its window's title that it
// goes on, with the bytes written so far, and shows the busy pointer; the
// title names the file once the save is done (the window's refresh).
class HostSaveProgress {
public:
    HostSaveProgress(HostWindow* window, const std::string& path,
                     const std::function<void(const std::string&)>& watcher, std::chrono::milliseconds moment,
                     std::chrono::milliseconds interval)
        : m_window(window), m_name(QFileInfo(QString::fromStdString(path)).fileName().toStdString()),
          m_watcher(watcher), m_moment(moment), m_started(std::chrono::steady_clock::now()),
          m_progress([this](uint64_t bytes) { show(bytes); }, interval)
    {
    }
    HostSaveProgress(const HostSaveProgress&) = delete;
    HostSaveProgress& operator=(const HostSaveProgress&) = delete;
    ~HostSaveProgress()
    {
        if (m_shown)
            QApplication::restoreOverrideCursor();
    }

private:
    void show(uint64_t bytes)
    {
        if (std::chrono::steady_clock::now() - m_started < m_moment || !m_window || !m_window->widget())
            return;
        if (!m_shown)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        m_shown = true;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started).count();
        const std::string text = "Saving " + m_name + ": " + std::to_string(seconds) + " s, " +
                                 std::to_string(bytes >> 20) + " MB written";
        if (text != m_text) {
            m_text = text;
            m_window->widget()->setWindowTitle(QString::fromStdString(text + " - Quillcraft"));
            if (m_watcher)
                m_watcher(text);
        }
        // No events are handled here: the window system takes the title
        // and the pointer as they are set, and nothing else may run while
        // the document is being written.
    }

    HostWindow* m_window;
    std::string m_name;
    const std::function<void(const std::string&)>& m_watcher;
    std::chrono::milliseconds m_moment;
    std::chrono::steady_clock::time_point m_started;
    std::string m_text;
    bool m_shown = false;
    krOS::WriteProgress m_progress;
};

} // namespace

bool HostApp::openFile(const std::string& path, std::string& why)
{
    // Memory that runs out while the page is read or its window made ends
    // the open alone: the program goes on with what it had.
    try {
        return openFileWindow(path, why);
    } catch (const std::bad_alloc&) {
        why = path + ": there is not enough memory to open it; the file is left as it is";
        return false;
    }
}

bool HostApp::openFileWindow(const std::string& path, std::string& why)
{
    kr::Reference<epKernel::FileFilterExecuteContext> context;
    if (!hostExecuteFilter(epKernel::FileFilterExecuteContext::eOpen, path, nullptr, context, why))
        return false;
    kr::Reference<epKernel::Document> document(context->getDocument());
    if (m_parts->pageKind.adopt) {
        std::unique_ptr<HostPage> page = m_parts->pageKind.adopt(document.get(), path, why);
        if (page) {
            // Its window's panels are made only where they have the room.
            if (!windowPartsHaveRoom()) {
                why = path + ": there is not enough memory to open it; the file is left as it is";
                return false;
            }
            krUI::DocumentInstance* const wasActive = m_parts->application->getActiveDocumentInstance();
            HostWindow* window = addWindow(nullptr, std::move(page), true);
            // A page that leaves its window no memory to draw itself in is
            // not opened: the window would show nothing, and a dialog
            // drawn beside it would end the program.
            if (!windowHasRoom(window->widget())) {
                unmakeWindow(window, nullptr, wasActive);
                why = path + ": there is not enough memory to open it; the file is left as it is";
                return false;
            }
            titleFromFile(window, path);
            return true;
        }
        if (!why.empty())
            return false;
    }
    std::unique_ptr<Sketch> sketch = Sketch::adopt(document, path, why);
    if (!sketch)
        return false;
    titleFromFile(addWindow(std::move(sketch)), path);
    return true;
}

void HostApp::titleFromFile(HostWindow* window, const std::string& path)
{
    // A picture or drawing opened is saved under a name of its own, but the
    // window says which file it shows until then.
    window->m_parts->untitled = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    refresh();
}

void HostApp::openDrawing()
{
    HostWindow* w = activeWindow();
    std::string why;
    const QString path =
        hostAskPath(w ? w->widget() : nullptr, epKernel::FileFilterExecuteContext::eOpen, QString(), why);
    if (path.isEmpty()) {
        if (!why.empty())
            showError("Open", why);
        return;
    }
    if (!openFile(path.toStdString(), why))
        showError("Open", why);
}

void HostApp::importFile(HostWindow* window)
{
    pageFile(window, epKernel::FileFilterExecuteContext::eImport);
}

void HostApp::exportFile(HostWindow* window)
{
    pageFile(window, epKernel::FileFilterExecuteContext::eExport);
}

void HostApp::pageFile(HostWindow* window, int flag)
{
    if (!window || !window->page())
        return;
    const bool in = flag == epKernel::FileFilterExecuteContext::eImport;
    std::string why;
    const QString path = hostAskPath(window->widget(), static_cast<EFlag>(flag), QString(), why);
    if (path.isEmpty()) {
        if (!why.empty())
            showError(in ? "Import" : "Export", why);
        return;
    }
    bool done = false;
    if (in) {
        done = window->page()->import(path.toStdString(), why);
    } else {
        HostSaveProgress progress(window, path.toStdString(), m_parts->progressWatcher, m_parts->progressMoment,
                                  m_parts->progressInterval);
        done = window->page()->exportTo(path.toStdString(), why);
    }
    // No error when the user called it off (an options pane cancelled).
    if (!done && !why.empty())
        showError(in ? "Import" : "Export", why);
    refresh();
}

void HostApp::setProgressWatcher(std::function<void(const std::string&)> watcher, std::chrono::milliseconds moment,
                                 std::chrono::milliseconds interval)
{
    m_parts->progressWatcher = std::move(watcher);
    m_parts->progressMoment = moment;
    m_parts->progressInterval = interval;
}

bool HostApp::saveDrawing(HostWindow* window, bool askName)
{
    if (!window)
        return false;
    HostPage* page = window->page();
    std::string path = page ? page->path() : window->sketch()->path();
    if (askName || path.empty()) {
        std::string refused;
        const QString chosen = hostAskPath(window->widget(), epKernel::FileFilterExecuteContext::eSaveAs,
                                           QString::fromStdString(path), refused);
        if (chosen.isEmpty()) {
            if (!refused.empty())
                showError("Save As", refused);
            return false;
        }
        path = chosen.toStdString();
    }
    std::string why;
    bool saved = false;
    try {
        HostSaveProgress progress(window, path, m_parts->progressWatcher, m_parts->progressMoment,
                                  m_parts->progressInterval);
        saved = page ? page->saveAs(path, why) : window->sketch()->saveAs(path, why);
    } catch (const std::bad_alloc&) {
        // The page stays as it is, the file as it was; the program goes on.
        why = path + ": there is not enough memory to save it; the file is left as it was";
        saved = false;
    }
    if (!saved) {
        showError("Save", why);
        refresh();
        return false;
    }
    refresh();
    return true;
}

void HostApp::closeDrawing(HostWindow* window)
{
    if (window && window->widget())
        window->widget()->close();
}

void HostApp::quit()
{
    // Every window asks first; one refusal keeps the program running.
    for (HostWindow* w : windows())
        if (!w->m_parts->window->canCloseWindow())
            return;
    abandon();
}

void HostApp::abandon()
{
    m_quitting = true;
    for (HostWindow* w : windows())
        if (w->widget())
            w->widget()->setAttribute(Qt::WA_DeleteOnClose, true);
    m_parts->qt->exit();
}

void HostApp::undo(HostWindow* window)
{
    if (window && window->page())
        window->page()->undo();
    else if (window && window->sketch()->undo())
        window->canvas()->sketchChanged();
    refresh();
}

void HostApp::redo(HostWindow* window)
{
    if (window && window->page())
        window->page()->redo();
    else if (window && window->sketch()->redo())
        window->canvas()->sketchChanged();
    refresh();
}

std::string HostApp::styleSheetPath()
{
    return (QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/ui/epGUI/application.qss"))
        .toStdString();
}

void HostApp::applyStyleSheet()
{
    QFile file(QString::fromStdString(styleSheetPath()));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
}

void HostApp::zoom(HostWindow* window, int steps)
{
    if (window)
        zoomAtCentre(window->canvasWidget(), steps);
}

void HostApp::actualSize(HostWindow* window)
{
    if (window && window->page()) {
        window->page()->actualSize();
    } else if (window && window->canvas()) {
        ViewCamera& camera = window->canvas()->camera();
        camera.setView(camera.centreX(), camera.centreY(), 1.0);
        window->canvas()->sketchChanged();
    }
}

void HostApp::fit(HostWindow* window)
{
    if (window && window->canvas())
        window->canvas()->fitAll();
    else if (window && window->page())
        window->page()->fit();
}

} // namespace krHost
