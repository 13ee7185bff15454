#include "HostApp.h"

#include <clocale>
#include <cstdlib>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStyleFactory>
#include <QWindow>

#include "HostCommands.h"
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
    krUI::InteractivePane* getInteractivePane() override { return canvas; }
    bool canCloseWindow() override { return !m_mayClose || m_mayClose(); }
    SketchCanvas* canvas = nullptr;

private:
    std::function<bool()> m_mayClose;
};

} // namespace

struct HostWindow::Parts {
    std::unique_ptr<Sketch> sketch;
    kr::Reference<krUI::Document> document;
    kr::Reference<krUI::DocumentInstance> instance;
    DrawingWindow* window = nullptr;
    QPointer<krUI::QtDocumentWindow> qtWindow;
    kr::Reference<SketchCanvas> canvas;
    krUI::QtInteractivePane* pane = nullptr;
    std::string untitled;
};

HostWindow::~HostWindow()
{
    if (!m_parts)
        return;
    delete m_parts->pane;
    if (m_parts->canvas)
        m_parts->canvas->setSketch(nullptr);
    m_parts->canvas = nullptr;
}

Sketch* HostWindow::sketch() const
{
    return m_parts->sketch.get();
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
    return m_parts->pane;
}
QMenuBar* HostWindow::menuBar() const
{
    return m_parts->qtWindow ? m_parts->qtWindow->menuBar() : nullptr;
}

std::string HostWindow::title() const
{
    const std::string& path = m_parts->sketch->path();
    std::string name =
        path.empty() ? m_parts->untitled : QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    return name + (m_parts->sketch->isModified() ? " *" : "") + " - Quillcraft";
}

struct HostApp::Parts {
    std::unique_ptr<krUI::QtApplicationObject> qt;
    kr::Reference<krUI::Application> application;
    std::unique_ptr<QtTimerService> timers;
    kr::Reference<StrokeTool> tool;
    kr::Reference<krUI::CommandInstance> toolInstance;
    std::vector<kr::Reference<HostCommand>> commands;
    std::vector<kr::Reference<krUI::CommandInstance>> instances;
    kr::Reference<krUI::CommandGroup> menus;
    std::vector<std::unique_ptr<HostWindow>> windows;
    QMetaObject::Connection activation;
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

namespace {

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
    if (!m_kernel.start(program, argc, argv, options.kernel, failure))
        return false;
    m_parts->application = new krUI::Application();
    m_parts->qt.reset(new krUI::QtApplicationObject());
    if (!m_parts->qt->init() || !QApplication::instance()) {
        failure = {"display", "the window system did not start"};
        m_kernel.stop();
        return false;
    }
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
    QApplication::setQuitOnLastWindowClosed(true);
    m_parts->timers.reset(new QtTimerService());
    makeCommands();
    // Commands are enabled for the active window, so they follow it: a
    // shortcut left greyed out by another window would do nothing.
    m_parts->activation = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [this] { refresh(); });

    if (options.files.empty()) {
        std::unique_ptr<Sketch> sketch = Sketch::create(failure);
        if (!sketch) {
            m_kernel.stop();
            return false;
        }
        addWindow(std::move(sketch));
    }
    for (const std::string& file : options.files) {
        std::unique_ptr<Sketch> sketch = Sketch::open(file, why);
        if (!sketch) {
            failure = {"open", why};
            m_parts->windows.clear();
            m_kernel.stop();
            return false;
        }
        addWindow(std::move(sketch));
    }
    return true;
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
    };
    for (const Spec& s : specs) {
        kr::Reference<HostCommand> command(new HostCommand(s.name, s.label, s.keys, s.action));
        m_parts->application->addCommand(command.get());
        m_parts->commands.push_back(command);
        m_parts->instances.push_back(new krUI::CommandInstance(command.get()));
    }
    auto items = [this](std::initializer_list<int> at) {
        std::vector<krUI::CommandInstance*> out;
        for (int i : at)
            out.push_back(m_parts->instances[i].get());
        return out;
    };
    m_parts->menus = new krUI::CommandGroup();
    m_parts->menus->appendItem(hostMenu("&File", items({0, 1, 2, 3, 4, 5})));
    m_parts->menus->appendItem(hostMenu("&Edit", items({6, 7})));
    m_parts->menus->appendItem(hostMenu("&View", items({8})));

    m_parts->tool = new StrokeTool();
    m_parts->tool->onStroke = [this](SketchCanvas*) { refresh(); };
    m_parts->toolInstance = new krUI::CommandInstance(m_parts->tool.get());
}

HostWindow* HostApp::addWindow(std::unique_ptr<Sketch> sketch)
{
    std::unique_ptr<HostWindow> made(new HostWindow());
    HostWindow* hw = made.get();
    made->m_parts.reset(new HostWindow::Parts);
    HostWindow::Parts& p = *made->m_parts;
    p.sketch = std::move(sketch);
    p.untitled = "Untitled " + std::to_string(++m_untitled);
    p.document = new krUI::Document(m_parts->application.get());
    p.instance = new krUI::DocumentInstance(p.document.get());
    p.window = new DrawingWindow(p.instance.get(), [this, hw] {
        // Quitting asked every window already.
        if (m_quitting || !hw->sketch()->isModified())
            return true;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillcraft"),
                        QStringLiteral("Save the changes to %1?")
                            .arg(QString::fromStdString(hw->m_parts->sketch->path().empty()
                                                            ? hw->m_parts->untitled
                                                            : hw->m_parts->sketch->path())),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, hw->widget());
        box.setDefaultButton(QMessageBox::Save);
        const int answer = box.exec();
        if (answer == QMessageBox::Save)
            return saveDrawing(hw, false);
        return answer == QMessageBox::Discard;
    });
    p.canvas = new SketchCanvas();
    p.canvas->setWindow(p.window);
    p.window->canvas = p.canvas.get();
    p.qtWindow = new krUI::QtDocumentWindow(p.window);
    p.pane = new krUI::QtInteractivePane(p.canvas.get(), nullptr);
    p.canvas->setQtInteractivePane(p.pane, p.pane);
    p.canvas->realizePane();
    p.canvas->setSketch(p.sketch.get());
    p.qtWindow->setCentralWidget(p.pane);
    buildMenuBar(p.qtWindow->menuBar(), m_parts->menus.get(),
                 [this, hw](krUI::CommandInstance* instance) { selectCommand(hw, instance); });
    QObject::connect(p.qtWindow.data(), &QObject::destroyed, [this, hw] { windowGone(hw); });
    m_parts->windows.push_back(std::move(made));
    m_parts->application->setActiveDocumentInstance(p.instance.get());
    p.instance->getCommandController().select(p.window, m_parts->toolInstance.get());
    refresh();
    p.qtWindow->realize();
    return hw;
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
    auto set = [this](const char* name, bool on) {
        if (HostCommand* c = m_parts->find(name))
            c->setEnabled(on);
    };
    set("Save", s && (s->isModified() || s->path().empty()));
    set("SaveAs", s != nullptr);
    set("Close", w != nullptr);
    set("Undo", s && s->canUndo());
    set("Redo", s && s->canRedo());
    double x0, y0, x1, y1;
    set("Fit", s && s->bounds(x0, y0, x1, y1));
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
    QMessageBox::critical(w ? w->widget() : nullptr, QString::fromStdString(title),
                          QString::fromStdString(text));
}

void HostApp::newDrawing()
{
    HostFailure failure;
    std::unique_ptr<Sketch> sketch = Sketch::create(failure);
    if (!sketch) {
        showError("New", failure.detail);
        return;
    }
    addWindow(std::move(sketch));
}

namespace {

QString hostDialogFilter(epKernel::FileFilterExecuteContext::EExecuteFlag flag)
{
    const std::string filters = hostFilterString(flag);
    return filters.empty() ? QStringLiteral("Drawings (*.ils)") : QString::fromStdString(filters);
}

QString hostAskPath(QWidget* parent, bool save, const QString& start)
{
    // The toolkit's own dialog: the same on every platform, and one the
    // event script can answer.
    QFileDialog dialog(parent, save ? QStringLiteral("Save As") : QStringLiteral("Open"), start,
                       hostDialogFilter(save ? epKernel::FileFilterExecuteContext::eSaveAs
                                             : epKernel::FileFilterExecuteContext::eOpen));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save)
        dialog.setDefaultSuffix(QStringLiteral("ils"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

} // namespace

void HostApp::openDrawing()
{
    HostWindow* w = activeWindow();
    const QString path = hostAskPath(w ? w->widget() : nullptr, false, QString());
    if (path.isEmpty())
        return;
    std::string why;
    std::unique_ptr<Sketch> sketch = Sketch::open(path.toStdString(), why);
    if (!sketch) {
        showError("Open", why);
        return;
    }
    addWindow(std::move(sketch));
}

bool HostApp::saveDrawing(HostWindow* window, bool askName)
{
    if (!window)
        return false;
    std::string path = window->sketch()->path();
    if (askName || path.empty()) {
        const QString chosen = hostAskPath(window->widget(), true, QString::fromStdString(path));
        if (chosen.isEmpty())
            return false;
        path = chosen.toStdString();
    }
    std::string why;
    if (!window->sketch()->saveAs(path, why)) {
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
    if (window && window->sketch()->undo())
        window->canvas()->sketchChanged();
    refresh();
}

void HostApp::redo(HostWindow* window)
{
    if (window && window->sketch()->redo())
        window->canvas()->sketchChanged();
    refresh();
}

void HostApp::fit(HostWindow* window)
{
    if (window)
        window->canvas()->fitAll();
}

} // namespace krHost
