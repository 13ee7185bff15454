#include "EventScript.h"
#include "FileDialogs.h"

#if KR_HOST_CURVES
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QInputDialog>
#include <QKeySequence>
#include <QListWidget>
#include <QDeadlineTimer>
#include <QDir>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStringList>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPointingDevice>
#include <QScreen>
#include <QStringList>
#include <QTabletEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#if defined(__linux__) && __has_include(<xcb/xcb.h>) && QT_CONFIG(xcb)
#define KR_SCRIPT_X11_FOCUS 1
#include <dlfcn.h>
#include <xcb/xcb.h>
#else
#define KR_SCRIPT_X11_FOCUS 0
#endif

#include "HostApp.h"
#include "Sketch.h"
#include "SketchCanvas.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtInteractivePane.h"

namespace krHost {

EventScript::EventScript(HostApp& app, std::vector<std::string> lines) : m_app(app), m_lines(std::move(lines))
{
    // What the program shows of a long save, written down as it shows it.
    m_app.setProgressWatcher(
        [](const std::string& shown) { std::fprintf(stderr, "quillcraft: progress \"%s\"\n", shown.c_str()); },
        std::chrono::milliseconds(0), std::chrono::milliseconds(0));
}

EventScript::~EventScript() { m_app.setProgressWatcher(nullptr); }

bool EventScript::load(const std::string& path, std::vector<std::string>& lines, std::string& why)
{
    std::ifstream in(path);
    if (!in) {
        why = "cannot read \"" + path + "\"";
        return false;
    }
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return true;
}

void EventScript::waitIdle()
{
    // The runner draws nothing itself: a frame a canvas asked for and
    // that nothing drew is missing, as a person would see it, and is
    // waited for however long a loaded machine takes to draw it.
    for (int quiet = 0; quiet < 3;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // A file's question, and the refusal of a file named at the start,
        // wait for their window to show (the program asks without one
        // after a bound of its own).
        bool busy = filterFollowUpsWaiting() || m_app.startRefusalsWaiting();
        for (HostWindow* w : m_app.windows())
            busy = busy ||
                   (w->canvas() && (krUI::InteractivePane::isPending(w->canvas()) || w->canvas()->isMoving())) ||
                   (w->page() && w->page()->isSettling());
        // A fit in motion runs on its timer; let it tick.
        if (busy) {
            quiet = 0;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        } else {
            ++quiet;
        }
    }
}

HostWindow* EventScript::current(std::string& why)
{
    std::vector<HostWindow*> all = m_app.windows();
    if (m_window > 0 && m_window <= static_cast<int>(all.size()))
        return all[m_window - 1];
    if (all.empty()) {
        why = "no window";
        return nullptr;
    }
    return all.back();
}

bool EventScript::shown(HostWindow* w, std::string& why)
{
    // A window system shows a new window when it gets round to it (on a
    // busy X server well after the show): a press before the first frame
    // would be dropped and the stroke lost.
    std::function<bool()> painted;
    if (HostPage* page = w->page()) {
        painted = [page] { return page->isPainted(); };
    } else if (const auto* pane = dynamic_cast<const krUI::QtInteractivePane*>(w->canvasWidget())) {
        painted = [pane] { return pane->isPainted(); };
    } else {
        why = "the window has no canvas";
        return false;
    }
    QDeadlineTimer deadline(30000);
    while (!painted()) {
        if (deadline.hasExpired()) {
            why = "the window was not shown within 30 s";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void EventScript::pollDialogs()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal == m_answered && !m_typedAnswer.isEmpty()) {
        // Still up after the typed path and Return (a completion list the
        // Return closed, say): Return again, a bounded number of times.
        auto* files = qobject_cast<QFileDialog*>(modal);
        if (m_typing || !files || !files->isVisible())
            return;
        if (m_typedReturns >= 5) {
            const auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (m_unasked.empty())
                m_unasked = "the file dialog did not take the typed path \"" + m_typedAnswer.toStdString() +
                            "\" (its name field holds \"" + (name ? name->text().toStdString() : std::string()) +
                            "\")";
            std::fprintf(stderr, "quillcraft: %s; refused\n", m_unasked.c_str());
            m_typedAnswer.clear();
            files->reject();
            return;
        }
        typeIntoFileDialog(files, static_cast<int>(m_typedAnswer.size()) + 1);
        return;
    }
    if (modal && modal == m_answered && !m_fileAnswer.isEmpty()) {
        // A file dialog still up after its answer: offered again, a bounded
        // number of polls, then the line fails rather than wait for ever.
        if (auto* files = qobject_cast<QFileDialog*>(modal); files && files->isVisible())
            offerFile(files);
        return;
    }
    // A dialog answered once may linger until its loop ends.
    if (!modal || modal == m_answered)
        return;
    m_answered = modal;
    m_fileAnswer.clear();
    m_typedAnswer.clear();
    if (!m_answers.empty()) {
        answerModal(modal);
        return;
    }
    // Nobody is there to answer it: refuse it rather than wait for ever.
    const auto* box = qobject_cast<QMessageBox*>(modal);
    const QString asked = box ? box->text() : modal->windowTitle();
    std::fprintf(stderr, "quillcraft: asked \"%s\" with no answer left; refused\n", asked.toUtf8().constData());
    if (m_unasked.empty())
        m_unasked = "the dialog \"" + asked.toStdString() + "\" came with no answer left";
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

void EventScript::answerModal(QWidget* modal)
{
    {
        const std::string answer = m_answers.front();
        m_answers.pop_front();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            const QMessageBox::StandardButton which = answer == "save"      ? QMessageBox::Save
                                                      : answer == "discard" ? QMessageBox::Discard
                                                      : answer == "yes"     ? QMessageBox::Yes
                                                      : answer == "no"      ? QMessageBox::No
                                                      : answer == "ok"      ? QMessageBox::Ok
                                                                            : QMessageBox::Cancel;
            // Over which window it came: a question with none has nothing behind it.
            const QWidget* over = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            std::fprintf(stderr, "quillcraft: asked \"%s\", answered %s (over %s)\n", box->text().toUtf8().constData(),
                         answer.c_str(),
                         over ? ("\"" + over->windowTitle().toStdString() + "\"").c_str() : "no window");
            if (QAbstractButton* b = box->button(which)) {
                b->click();
            } else {
                // An answer the question has no button for would otherwise
                // pass as its refusal.
                if (answer != "cancel" && m_unasked.empty())
                    m_unasked = "the question \"" + box->text().toStdString() + "\" has no answer " + answer;
                box->reject();
            }
        } else if (auto* text = qobject_cast<QInputDialog*>(modal)) {
            if (answer == "cancel") {
                text->reject();
            } else {
                text->setTextValue(QString::fromStdString(answer));
                QMetaObject::invokeMethod(text, "accept", Qt::QueuedConnection);
            }
        } else if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
            const QColor colour(QString::fromStdString(answer));
            if (answer == "cancel" || !colour.isValid()) {
                colours->reject();
            } else {
                colours->setCurrentColor(colour);
                QMetaObject::invokeMethod(colours, "accept", Qt::QueuedConnection);
            }
        } else if (auto* named = modal->findChild<QLineEdit*>(QStringLiteral("colourName"));
                   named && qobject_cast<QDialog*>(modal)) {
            // A colour panel: the answer typed as the colour's name; one it
            // refuses leaves it cancelled.
            auto* panel = static_cast<QDialog*>(modal);
            auto* ok = modal->findChild<QAbstractButton*>(QStringLiteral("colourOk"));
            if (answer != "cancel")
                named->setText(QString::fromStdString(answer));
            if (answer == "cancel" || !ok || !ok->isEnabled()) {
                if (answer != "cancel")
                    std::fprintf(stderr, "quillcraft: the colour panel refused \"%s\"\n", answer.c_str());
                panel->reject();
            } else {
                QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
            }
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (answer == "cancel") {
                files->reject();
            } else if (answer.rfind("keys:", 0) == 0 && answer.size() > 5) {
                m_typedAnswer = QString::fromStdString(answer.substr(5));
                m_typedReturns = 0;
                m_typedWaits = 0;
                typeIntoFileDialog(files, 0);
            } else {
                // Relative answers are the program's working folder's, as
                // a path typed in a terminal would be, a ".." after a
                // folder left for the system (the folder may be a link).
                const QString given = QString::fromStdString(answer);
                m_fileAnswer = given.startsWith(u'/') ? given : QDir::currentPath() + u'/' + given;
                m_fileOffers = 0;
                offerFile(files);
            }
        } else {
            modal->close();
        }
    }
}

void EventScript::offerFile(QFileDialog* files)
{
    // Enough polls for a loaded machine to settle the dialog's folder
    // model; a dialog that takes the path no sooner never will.
    constexpr int kOffers = 50;
    if (++m_fileOffers > kOffers) {
        const QStringList taken = files->selectedFiles();
        if (m_unasked.empty())
            m_unasked = "the file dialog did not take the answer \"" + m_fileAnswer.toStdString() + "\" (it holds \"" +
                        (taken.isEmpty() ? std::string() : taken.join(QStringLiteral("\", \"")).toStdString()) +
                        "\")";
        std::fprintf(stderr, "quillcraft: %s; refused\n", m_unasked.c_str());
        m_fileAnswer.clear();
        files->reject();
        return;
    }
    const QFileInfo answer(m_fileAnswer);
    files->setDirectory(answer.absolutePath());
    files->selectFile(m_fileAnswer);
    // The dialog leaves its name field alone while the field has the
    // focus, and the field's text is resolved against whatever folder the
    // dialog shows: the whole path is put there.
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(m_fileAnswer);
    const QStringList taken = files->selectedFiles();
    // The toolkit names the file by its cleaned path; the name field's
    // path is what the dialog accepts.
    if (taken.size() == 1 && QFileInfo(taken.front()).absoluteFilePath() == answer.absoluteFilePath())
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
}

void EventScript::typeIntoFileDialog(QFileDialog* files, int step)
{
    m_typing = true;
    QPointer<QFileDialog> dialog(files);
    // A key a tick, as a person types: the dialog's completion and its
    // folder's listing go on between the keys.
    QTimer::singleShot(step > 0 ? 15 : 0, files, [this, dialog, step] {
        QWindow* handle = dialog ? dialog->windowHandle() : nullptr;
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!handle || !name) {
            m_typing = false;
            return;
        }
        if (step == 0) {
            // Once the dialog lists its folder; one still empty after some
            // seconds is typed into as it is.
            const auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            if (list && list->model() && list->model()->rowCount(list->rootIndex()) == 0 &&
                ++m_typedWaits < 250) {
                typeIntoFileDialog(dialog, 0);
                return;
            }
            QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, name->mapTo(dialog, name->rect().center()));
            QTest::keyClick(handle, Qt::Key_A, Qt::ControlModifier);
            typeIntoFileDialog(dialog, 1);
            return;
        }
        if (step <= m_typedAnswer.size()) {
            const char key = m_typedAnswer.at(step - 1).toLatin1();
            if (key == '|')
                QTest::keyClick(handle, Qt::Key_Return);
            else
                QTest::keyClick(handle, key);
            typeIntoFileDialog(dialog, step + 1);
            return;
        }
        ++m_typedReturns;
        // The dialog may ask (a file to replace) and close inside this.
        QTest::keyClick(handle, Qt::Key_Return);
        m_typing = false;
    });
}

namespace {

// Gives the window the keyboard at the X server's current time (null stamp),
// which the server never finds older than the last focus change; false
// where the program does not run on X.
bool scriptFocusNow(QWindow* window)
{
#if KR_SCRIPT_X11_FOCUS
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window)
        return false;
    // Taken from the X library the platform plugin loaded: the program
    // itself links none.
    using SetFocus = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_timestamp_t);
    using Flush = int (*)(xcb_connection_t*);
    auto setFocus = reinterpret_cast<SetFocus>(dlsym(RTLD_DEFAULT, "xcb_set_input_focus"));
    auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "xcb_flush"));
    if (!setFocus || !flush)
        return false;
    // Taken away first: a window that holds the focus already hears
    // nothing of a second grant, and Qt may have let it go (a dialog's
    // focus-out handled after the window's focus-in).
    setFocus(x11->connection(), XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    setFocus(x11->connection(), XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window->winId()), XCB_CURRENT_TIME);
    flush(x11->connection());
    return true;
#else
    (void)window;
    return false;
#endif
}

QPointingDevice* scriptPen()
{
    static QPointingDevice* pen =
        new QPointingDevice(QStringLiteral("script pen"), 7001, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
                            1, 0);
    return pen;
}

void sendPen(QWidget* w, QEvent::Type type, QPointF local, double pressure)
{
    const QPointF global = w->mapToGlobal(QPointF(0, 0)) + local;
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent e(type, scriptPen(), local, global, pressure, 0.0f, 0.0f, 0.0f, 0.0, 0.0f, Qt::NoModifier,
                   button, buttons);
    QApplication::sendEvent(w, &e);
}

// What the menus offer now, as the user sees it: "name":enabled, ...
std::string menuStates(HostWindow* w)
{
    std::ostringstream out;
    bool first = true;
    if (QMenuBar* bar = w->menuBar())
        for (QAction* top : bar->actions())
            if (QMenu* menu = top->menu())
                for (QAction* action : menu->actions()) {
                    QString name = action->text();
                    name.remove(QLatin1Char('&'));
                    name.remove(QStringLiteral("..."));
                    out << (first ? "" : ",") << "\"" << name.toStdString()
                        << "\":" << (action->isEnabled() ? "true" : "false");
                    first = false;
                }
    return out.str();
}

std::string scriptJsonText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The window's title and the keys each menu item shows: "title":...,"keys":{...}
std::string windowFace(HostWindow* w)
{
    std::ostringstream out;
    out << "\"title\":" << scriptJsonText(w->widget() ? w->widget()->windowTitle().toStdString() : "") << ",\"keys\":{";
    bool first = true;
    if (QMenuBar* bar = w->menuBar())
        for (QAction* top : bar->actions())
            if (QMenu* menu = top->menu())
                for (QAction* action : menu->actions()) {
                    QString name = action->text();
                    name.remove(QLatin1Char('&'));
                    name.remove(QStringLiteral("..."));
                    QStringList keys;
                    for (const QKeySequence& k : action->shortcuts())
                        keys << k.toString();
                    out << (first ? "" : ",") << scriptJsonText(name.toStdString()) << ":"
                        << scriptJsonText(keys.join(QStringLiteral(", ")).toStdString());
                    first = false;
                }
    out << "}";
    return out.str();
}

std::string jsonList(const std::vector<double>& v)
{
    std::ostringstream out;
    out.precision(17);
    out << "[";
    for (size_t i = 0; i < v.size(); ++i)
        out << (i ? "," : "") << v[i];
    out << "]";
    return out.str();
}

} // namespace

bool EventScript::run(std::string& why)
{
    // A dialog runs its own loop inside the line that opened it; the poll
    // answers it from inside that loop.
    m_poll.reset(new QTimer());
    m_poll->setInterval(10);
    QObject::connect(m_poll.get(), &QTimer::timeout, [this] { pollDialogs(); });
    m_poll->start();
    const bool ok = runLines(why);
    m_poll->stop();
    return ok;
}

bool EventScript::runLines(std::string& why)
{
    // The answers a script begins with hold from the start: the program may
    // ask as soon as its window is up.
    size_t i = 0;
    for (; i < m_lines.size() && m_lines[i].rfind("answer ", 0) == 0; ++i)
        if (!runLine(m_lines[i], why)) {
            why = "script line " + std::to_string(i + 1) + ": " + why;
            return false;
        }
    waitIdle();
    for (; i < m_lines.size(); ++i) {
        bool ok = runLine(m_lines[i], why);
        if (ok && !m_app.isQuitting())
            waitIdle();
        if (!ok || !answered(m_lines[i], why)) {
            why = "script line " + std::to_string(i + 1) + ": " + why;
            return false;
        }
        if (m_app.isQuitting())
            return true;
    }
    if (!m_answers.empty()) {
        why = "the script ended with the answer \"" + m_answers.front() + "\" unused";
        return false;
    }
    for (HostWindow* w : m_app.windows())
        if (w->widget() && w->widget()->isVisible()) {
            why = "the script ended and the program did not quit";
            return false;
        }
    return true;
}

bool EventScript::answered(const std::string& line, std::string& why)
{
    if (!m_unasked.empty()) {
        why = m_unasked;
        return false;
    }
    std::istringstream in(line);
    std::string op;
    if (in >> op && op == "key" && !m_answers.empty()) {
        why = "no dialog asked for the answer \"" + m_answers.front() + "\"";
        return false;
    }
    return true;
}

bool EventScript::runLine(const std::string& line, std::string& why)
{
    std::istringstream in(line);
    std::string op;
    if (!(in >> op) || op[0] == '#')
        return true;
    std::vector<std::string> args;
    for (std::string a; in >> a;)
        args.push_back(a);
    std::vector<double> nums;
    for (const std::string& a : args)
        nums.push_back(std::atof(a.c_str()));

    if (op == "answer") {
        if (args.size() != 1) {
            why = "answer takes one word";
            return false;
        }
        m_answers.push_back(args[0]);
        return true;
    }
    if (op == "window") {
        m_window = args.empty() ? 0 : static_cast<int>(nums[0]);
        return true;
    }
    HostWindow* w = current(why);
    if (!w)
        return false;
    // Input waits for the window's first frame, or it would be lost; so do
    // a picture, a view taken over and a dump, or they would show a window
    // not yet laid out.
    static const char* const input[] = {"mouse", "pen",    "penhold", "penmove", "penlift", "pan",
                                        "wheel", "key",    "click",   "choose",  "set",     "resize",
                                        "shot",  "screen", "desktop", "view",    "dump"};
    if (std::find(std::begin(input), std::end(input), op) != std::end(input) && !shown(w, why))
        return false;
    QWidget* canvas = w->canvasWidget();
    QWindow* handle = w->widget()->windowHandle();
    auto inWindow = [&](double x, double y) {
        return canvas->mapTo(w->widget(),
                             QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))));
    };
    if (op == "resize") {
        if (nums.size() != 2 || nums[0] < 1 || nums[1] < 1 || nums[0] != std::floor(nums[0]) ||
            nums[1] != std::floor(nums[1]) || nums[0] > 16384 || nums[1] > 16384) {
            why = "resize w h (whole pixels, 1 to 16384)";
            return false;
        }
        QWidget* top = w->widget();
        const QSize wanted(static_cast<int>(nums[0]), static_cast<int>(nums[1]));
        top->resize(wanted);
        // The window system gives a window its new size when it gets round
        // to it (a window manager may refuse it): waited for, bounded.
        QDeadlineTimer deadline(10000);
        while (top->size() != wanted) {
            if (deadline.hasExpired()) {
                why = "the window did not take the size " + std::to_string(wanted.width()) + " " +
                      std::to_string(wanted.height()) + " (it is " + std::to_string(top->width()) + " " +
                      std::to_string(top->height()) + ")";
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }
    if (op == "penmove") {
        if (nums.empty() || nums.size() % 3) {
            why = "penmove x y p ...";
            return false;
        }
        for (size_t i = 0; i < nums.size(); i += 3)
            sendPen(canvas, QEvent::TabletMove, QPointF(nums[i], nums[i + 1]), nums[i + 2]);
        return true;
    }
    if (op == "penlift") {
        if (nums.size() != 3) {
            why = "penlift x y p";
            return false;
        }
        sendPen(canvas, QEvent::TabletRelease, QPointF(nums[0], nums[1]), nums[2]);
        return true;
    }
    if (op == "redraw") {
        HostPage* page = w->page();
        if (!page) {
            why = "the window shows no page";
            return false;
        }
        page->redraw();
        return true;
    }
    if (op == "animations") {
        // Until the canvas runs no animation (a fade after a drag), the
        // event loop driven as the program's own; bounded, so a fade that
        // never ends fails the line.
        auto* qtPane = dynamic_cast<krUI::QtInteractivePane*>(canvas);
        krUI::InteractivePane* pane = qtPane ? qtPane->getPane() : nullptr;
        if (!pane) {
            why = "the window has no canvas";
            return false;
        }
        QDeadlineTimer deadline(30000);
        while (pane->getNumAnimators() > 0) {
            if (deadline.hasExpired()) {
                why = "the canvas still animates after 30 s";
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }
    if (op == "mouse" || op == "pen" || op == "penhold") {
        const size_t k = op == "mouse" ? 2 : 3;
        const bool hold = op == "penhold";
        if (nums.size() < (hold ? k : 2 * k) || nums.size() % k) {
            why = op + (hold ? " needs a point" : " needs at least two points");
            return false;
        }
        const size_t n = nums.size() / k;
        for (size_t i = 0; i < n; ++i) {
            const double x = nums[k * i], y = nums[k * i + 1];
            if (op == "mouse") {
                const QPoint at = inWindow(x, y);
                if (i == 0)
                    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
                else if (i + 1 == n)
                    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
                else
                    QTest::mouseMove(handle, at);
            } else {
                const QEvent::Type type = i == 0                 ? QEvent::TabletPress
                                          : i + 1 == n && !hold ? QEvent::TabletRelease
                                                                : QEvent::TabletMove;
                sendPen(canvas, type, QPointF(x, y), nums[k * i + 2]);
            }
        }
        return true;
    }
    if (op == "pan") {
        if (nums.size() != 4) {
            why = "pan x0 y0 x1 y1";
            return false;
        }
        QTest::mousePress(handle, Qt::MiddleButton, Qt::NoModifier, inWindow(nums[0], nums[1]));
        QTest::mouseMove(handle, inWindow(0.5 * (nums[0] + nums[2]), 0.5 * (nums[1] + nums[3])));
        QTest::mouseRelease(handle, Qt::MiddleButton, Qt::NoModifier, inWindow(nums[2], nums[3]));
        return true;
    }
    if (op == "wheel") {
        if (nums.size() != 3) {
            why = "wheel x y degrees";
            return false;
        }
        const QPointF at(nums[0], nums[1]);
        QWheelEvent e(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, static_cast<int>(nums[2] * 8)),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &e);
        return true;
    }
    if (op == "key") {
        if (args.size() != 1) {
            why = "key <keys>";
            return false;
        }
        const QKeySequence keys = QKeySequence::fromString(QString::fromStdString(args[0]));
        if (keys.isEmpty()) {
            why = "no key \"" + args[0] + "\"";
            return false;
        }
        const QKeyCombination combo = keys[0];
        // Shortcuts reach the active window only, as keys do for a user, who
        // clicks a window before typing into it. Nothing activates it where
        // no window manager runs (a bare X server), nor after another window
        // took the keyboard: ask for it and wait.
        if (!handle->isActive()) {
            // Without a window manager a dialog that closes can leave the X
            // focus on the window while Qt, handling the dialog's focus-out
            // after the window's focus-in, holds no window active; a second
            // request then changes nothing and brings no event. Asked
            // again, the focus is taken away and given back at the
            // server's own time, a bounded number of times.
            bool active = false;
            for (int ask = 0; ask < 20 && !active; ++ask) {
                if (ask == 0 || !scriptFocusNow(handle))
                    w->widget()->activateWindow();
                active = QTest::qWaitForWindowActive(handle, 500);
                if (active && ask > 0)
                    std::fprintf(stderr, "quillcraft: the window took the keyboard when asked again (%d)\n", ask);
            }
            if (!active) {
                QWindow* focus = QGuiApplication::focusWindow();
                QWidget* modal = QApplication::activeModalWidget();
                why = "the window does not take the keyboard (the focus is with " +
                      (focus ? "\"" + focus->title().toStdString() + "\"" : std::string("no window")) +
                      (modal ? ", a dialog \"" + modal->windowTitle().toStdString() + "\" is up" : std::string()) + ")";
                return false;
            }
        }
        QTest::keyClick(handle, combo.key(), combo.keyboardModifiers());
        return true;
    }
    if (op == "desktop") {
        // The whole screen the window is on, panels and all, as a person sees it.
        QScreen* on = canvas->screen();
        const QImage image = on ? on->grabWindow(0).toImage() : QImage();
        if (args.size() != 1) {
            why = "desktop <png>";
            return false;
        }
        if (image.isNull() || !image.save(QString::fromStdString(args[0]), "PNG")) {
            why = "cannot write \"" + args[0] + "\"";
            return false;
        }
        return true;
    }
    if (op == "shot" || op == "screen") {
        if (args.size() != 1) {
            why = op + " <png>";
            return false;
        }
        // A grab paints the canvas anew; the screen shows what the program
        // last drew there.
        QImage image;
        if (op == "shot") {
            image = canvas->grab().toImage();
        } else if (QScreen* on = canvas->screen()) {
            const QPoint at = canvas->mapTo(canvas->window(), QPoint(0, 0));
            image = on->grabWindow(canvas->window()->winId(), at.x(), at.y(), canvas->width(), canvas->height())
                        .toImage();
        }
        if (image.isNull() || !image.save(QString::fromStdString(args[0]), "PNG")) {
            why = "cannot write \"" + args[0] + "\"";
            return false;
        }
        return true;
    }
    if (op == "click" || op == "choose" || op == "set") {
        if (args.empty() || (op != "click" && args.size() < 2)) {
            why = op + " <widget> " + (op == "click" ? "[row]" : "<text>");
            return false;
        }
        QWidget* target = w->widget()->findChild<QWidget*>(QString::fromStdString(args[0]));
        if (!target || !target->isVisible()) {
            why = "no widget \"" + args[0] + "\" in the window";
            return false;
        }
        std::string text;
        for (size_t i = 1; i < args.size(); ++i)
            text += (i > 1 ? " " : "") + args[i];
        const QString wanted = QString::fromStdString(text);
        if (op == "click") {
            QPoint at = target->rect().center();
            QWidget* where = target;
            if (auto* list = qobject_cast<QListWidget*>(target); list && !text.empty()) {
                const QList<QListWidgetItem*> found = list->findItems(wanted, Qt::MatchExactly);
                if (found.isEmpty()) {
                    why = "no row \"" + text + "\" in \"" + args[0] + "\"";
                    return false;
                }
                where = list->viewport();
                at = list->visualItemRect(found.front()).center();
            }
            if (!where->isEnabled()) {
                why = "\"" + args[0] + "\" is greyed out";
                return false;
            }
            QTest::mouseClick(where, Qt::LeftButton, Qt::NoModifier, at);
            return true;
        }
        if (!target->isEnabled()) {
            why = "\"" + args[0] + "\" is greyed out";
            return false;
        }
        if (op == "choose") {
            auto* combo = qobject_cast<QComboBox*>(target);
            const int at = combo ? combo->findText(wanted) : -1;
            if (at < 0) {
                why = "no choice \"" + text + "\" in \"" + args[0] + "\"";
                return false;
            }
            // As the keyboard chooses: the box emits what a user's choice does.
            combo->setFocus();
            combo->setCurrentIndex(at);
            Q_EMIT combo->activated(at);
            return true;
        }
        auto* spin = qobject_cast<QAbstractSpinBox*>(target);
        if (!spin) {
            why = "\"" + args[0] + "\" takes no value";
            return false;
        }
        // Typed in and confirmed with Return, as a user sets it.
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, wanted);
        QTest::keyClick(spin, Qt::Key_Return);
        return true;
    }
    if (op == "view") {
        if (!w->canvas()) {
            why = "the window shows no drawing";
            return false;
        }
        std::vector<HostWindow*> all = m_app.windows();
        const int from = args.empty() ? 0 : static_cast<int>(nums[0]);
        if (from < 1 || from > static_cast<int>(all.size())) {
            why = "no window " + (args.empty() ? std::string() : args[0]);
            return false;
        }
        if (!all[from - 1]->canvas()) {
            why = "window " + args[0] + " shows no drawing";
            return false;
        }
        ViewCamera& other = all[from - 1]->canvas()->camera();
        w->canvas()->camera().setView(other.centreX(), other.centreY(), other.unitsPerPixel());
        w->canvas()->sketchChanged();
        // No input event comes to draw the frame it asked for: drawn at
        // once, as a timer's frames are.
        krUI::InteractivePane::updateAllPending();
        return true;
    }
    if (op == "dump") {
        if (args.size() != 1) {
            why = "dump <json>";
            return false;
        }
        std::ofstream out(args[0]);
        if (HostPage* page = w->page()) {
            out.precision(17);
            out << "{\"windows\":" << m_app.windows().size() << ",\"commands\":{" << menuStates(w) << "},"
                << windowFace(w) << ",";
            page->dump(out);
            out << "}\n";
            if (!out) {
                why = "cannot write \"" + args[0] + "\"";
                return false;
            }
            return true;
        }
        Sketch* s = w->sketch();
        ViewCamera& cam = w->canvas()->camera();
        out.precision(17);
        out << "{" << windowFace(w) << ",\"path\":\"" << s->path() << "\",\"modified\":" << (s->isModified() ? "true" : "false")
            << ",\"undo\":" << (s->canUndo() ? "true" : "false")
            << ",\"redo\":" << (s->canRedo() ? "true" : "false") << ",\"steps\":" << s->doneSteps()
            << ",\"history\":[";
        const std::vector<std::string> names = s->doneStepNames();
        for (size_t i = 0; i < names.size(); ++i)
            out << (i ? "," : "") << "\"" << names[i] << "\"";
        out << "]"
            << ",\"windows\":" << m_app.windows().size() << ",\"view\":{\"cx\":" << cam.centreX()
            << ",\"cy\":" << cam.centreY() << ",\"upp\":" << cam.unitsPerPixel()
            << ",\"width\":" << cam.width() << ",\"height\":" << cam.height() << "},\"commands\":{";
        out << menuStates(w) << "},\"strokes\":[";
        bool first = true;
        for (HostStroke* stroke : s->strokes()) {
            out << (first ? "" : ",") << "{\"id\":" << stroke->getId()
                << ",\"samples\":" << jsonList(stroke->samples)
                << ",\"pressures\":" << jsonList(stroke->pressures)
                << ",\"times\":" << jsonList(stroke->times) << ",\"segments\":[";
            for (size_t k = 0; k < stroke->segments.size(); ++k) {
                const StrokeSegment& g = stroke->segments[k];
                out << (k ? "," : "") << "{\"degree\":" << g.degree << ",\"stride\":" << g.stride
                    << ",\"knots\":" << jsonList(g.knots) << ",\"controls\":" << jsonList(g.controls) << "}";
            }
            out << "]}";
            first = false;
        }
        out << "]";
#if KR_HOST_CURVES
        // Each curve as its spline and as points along it, canvas units.
        out << ",\"curves\":[";
        first = true;
        for (epCommonModel::NurbsCurve* curve : s->curves()) {
            const krNUX::nuxCompactSpline& g = curve->getSpline();
            std::vector<double> knots, points;
            for (int i = 0; i < g.getNumKnots(); ++i)
                knots.push_back(g.knot(i - g.degree));
            double lo = 0, hi = 0;
            g.getDomain(lo, hi);
            const int n = 64 * std::max(1, g.numSpans);
            for (int i = 0; i <= n; ++i) {
                double p[4] = {0, 0, 0, 0};
                g.eval(lo + (hi - lo) * i / n, p);
                points.push_back(p[0]);
                points.push_back(p[1]);
            }
            out << (first ? "" : ",") << "{\"id\":" << curve->getId() << ",\"degree\":" << g.degree
                << ",\"spans\":" << g.numSpans << ",\"rational\":" << (g.rational ? "true" : "false")
                << ",\"knots\":" << jsonList(knots) << ",\"points\":" << jsonList(points) << "}";
            first = false;
        }
        out << "]";
#endif
        out << "}\n";
        if (!out) {
            why = "cannot write \"" + args[0] + "\"";
            return false;
        }
        return true;
    }
    why = "unknown command \"" + op + "\"";
    return false;
}

} // namespace krHost
