// The desktop program's response: start-up to its first painted frame (the
// real program, started afresh each run), a pen event to the end of the
// frame that shows it, beside a bare widget painting the same polyline
// with QPainter, pen-up (fit, entity, repaint), and pan and zoom frames over
// the drawn curves beside a bare widget moving the same prepared image;
// pen events on a large page of many layers, and from outside the program
// (X input in, the screen read back) motion to the pixels it paints.
// Latencies are wall time per event; each run reports their p50 and p99.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QImage>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTimer>
#include <QWidget>

#include "DesktopBench.h"
#include "HeldFrameBench.h"
#include "HostApp.h"
#include "HostPage.h"
#if KR_HOST_PAGES
#include "IllustrationPage.h"
#include "PaintedPage.h"
#endif
#include <QPushButton>
#include "Sketch.h"
#include "SketchCanvas.h"
#include "Widgets/QtInteractivePane.h"

namespace {

using deskbench::benchFolder;
using deskbench::Clock;
using deskbench::eventToFrame;
using deskbench::ms;
using deskbench::percentile;
using deskbench::report;
using deskbench::sendPen;

// A profile of one part of a run: under perf started with its events off
// (perf record -D -1 --control fifo:CTL,ACK), KR_BENCH_PROFILE=PART:CTL,ACK
// turns them on for that part alone (the press, the motions or the press
// again of the transform drag; the changes of the effect preview, the
// first choice of an effect; the events of a page stroke), so that the
// page's making and opening stay out of it.
void profiled(const char* part, bool on)
{
    static const std::string asked = [] {
        const char* v = std::getenv("KR_BENCH_PROFILE");
        return std::string(v ? v : "");
    }();
    const size_t colon = asked.find(':'), comma = asked.find(',');
    if (colon == std::string::npos || comma == std::string::npos || comma < colon ||
        asked.compare(0, colon, part) != 0)
        return;
    static std::FILE* control = std::fopen(asked.substr(colon + 1, comma - colon - 1).c_str(), "w");
    static std::FILE* ack = std::fopen(asked.substr(comma + 1).c_str(), "r");
    if (!control || !ack)
        return;
    std::fputs(on ? "enable\n" : "disable\n", control);
    std::fflush(control);
    char answer[8] = {};
    if (!std::fgets(answer, sizeof answer, ack))
        return;
}

// The run's temporary files (the open documents' working copies: the
// session lives until exit and is never taken down) go into a folder of
// the run's own, made before anything asks for one and removed at exit;
// the pictures and scripts the run writes go there too.
struct RunFolder {
    std::string path;
    RunFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillcraft_bench.XXXXXX";
        if (::mkdtemp(pattern.data())) {
            path = pattern;
            ::setenv("TMPDIR", path.c_str(), 1);
        }
    }
    ~RunFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};
const RunFolder runFolder;

// Where the run writes its own files: the run's folder, else the build's.
std::string scratchFolder() { return runFolder.path.empty() ? benchFolder() : runFolder.path; }

int strokeSamples()
{
    return 1000;
}

// Strokes a run draws: 1,000 by the measure; fewer in a quick run.
int strokeCount()
{
    const char* n = std::getenv("QUILLCRAFT_BENCH_STROKES");
    return n ? std::max(1, std::atoi(n)) : 1000;
}

// A 1,000-sample stroke at 240 Hz: a slow wave across the canvas.
void strokePoint(int stroke, int i, double& x, double& y)
{
    const double t = i / double(strokeSamples() - 1);
    x = 40 + 600 * t;
    y = 80 + (stroke % 12) * 40 + 25 * std::sin(6.28318530718 * 2 * t);
}

// Events handled until the widget has painted once more.
template <class Painted> void untilPainted(Painted painted)
{
    const int before = painted();
    for (int guard = 0; painted() == before && guard < 100; ++guard)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One program for the whole benchmark run, as a user's session.
struct Session {
    Session()
    {
        qputenv("QT_QPA_PLATFORM", deskbench::benchScreenPlatform(scratchFolder()));
        krHost::HostAppOptions options;
        options.kernel.configPath = benchFolder() + "/quillcraft.config.xml";
        options.style = "Fusion";
        static char name[] = "quillcraft_bench";
        static char* argv[] = {name, nullptr};
        krHost::HostFailure failure;
#if KR_HOST_PAGES
        app.setPageKind(krHost::illustrationPageKind());
#endif
        ok = app.start("quillcraft_bench", 1, argv, options, failure);
        if (!ok) {
            why = failure.step + ": " + failure.detail;
            return;
        }
        // The program opens on a page; the sketch benchmarks draw in a
        // sketch window of their own.
        if (!sketchWindow())
            app.newSketch();
        if (!sketchWindow()) {
            ok = false;
            why = "no sketch window could be made";
            return;
        }
        for (int i = 0; i < 50 && !pane()->isPainted(); ++i)
            QCoreApplication::processEvents();
    }
    krHost::HostWindow* sketchWindow() const
    {
        for (krHost::HostWindow* w : app.windows())
            if (w->sketch())
                return w;
        return nullptr;
    }
    krHost::HostWindow* window() const { return sketchWindow(); }
    krUI::QtInteractivePane* pane()
    {
        return static_cast<krUI::QtInteractivePane*>(window()->canvasWidget());
    }
    krHost::HostApp app;
    bool ok = false;
    std::string why;
};

Session& session()
{
    static Session* s = new Session;
    return *s;
}

void BM_PenEventToRepaint(benchmark::State& state)
{
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    QWidget* w = s.pane();
    krHost::SketchCanvas* canvas = s.window()->canvas();
    std::vector<double> latencies, ups;
    for (auto _ : state) {
        double total = 0;
        for (int stroke = 0; stroke < strokeCount(); ++stroke) {
            quint64 stamp = 0;
            for (int i = 0; i < strokeSamples(); ++i) {
                double x, y;
                strokePoint(stroke, i, x, y);
                const Clock::time_point t0 = Clock::now();
                const QEvent::Type type = i == 0                     ? QEvent::TabletPress
                                          : i + 1 == strokeSamples() ? QEvent::TabletRelease
                                                                     : QEvent::TabletMove;
                sendPen(w, type, x, y, stamp);
                untilPainted([canvas] { return canvas->frames(); });
                const double d = ms(Clock::now() - t0);
                (type == QEvent::TabletRelease ? ups : latencies).push_back(d);
                total += d;
                stamp += 4; // 240 Hz
            }
        }
        state.SetIterationTime(total / 1000.0);
    }
    report(state, latencies);
    state.counters["penup_p50_ms"] = percentile(ups, 0.50);
    state.counters["penup_p99_ms"] = percentile(ups, 0.99);
    state.counters["strokes"] = s.window()->sketch()->strokes().size();
#if KR_HOST_CURVES
    state.counters["curves"] = s.window()->sketch()->curves().size();
#endif
}

// One view move: a middle-button drag step or a wheel step.
void sendMove(QWidget* w, int step, bool zoom)
{
    const QPointF centre(0.5 * w->width(), 0.5 * w->height());
    if (zoom) {
        // In and out by turns, about a point that wanders a little.
        const QPointF at = centre + QPointF(40 * std::cos(step * 0.3), 40 * std::sin(step * 0.3));
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, step % 2 ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
        return;
    }
    // Round a circle of 60 pixels, 40 steps a turn.
    const QPointF at = centre + QPointF(60 * std::cos(step * 0.157), 60 * std::sin(step * 0.157));
    const QEvent::Type type = step == 0 ? QEvent::MouseButtonPress : QEvent::MouseMove;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void endPan(QWidget* w)
{
    const QPointF at(0.5 * w->width(), 0.5 * w->height());
    QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::MiddleButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

constexpr int kViewMoves = 400;

// Each move's time to its frame; the sum.
template <class Painted> double timeViewMoves(QWidget* w, bool zoom, Painted frames, std::vector<double>& latencies)
{
    double total = 0;
    for (int step = 0; step < kViewMoves; ++step) {
        const Clock::time_point t0 = Clock::now();
        sendMove(w, step, zoom);
        untilPainted(frames);
        const double d = ms(Clock::now() - t0);
        latencies.push_back(d);
        total += d;
    }
    return total;
}

// Pan (range 0) or zoom (range 1) frames over the drawing's curves: the
// strokes the pen benchmark draws, drawn here first when it did not run.
void BM_ViewMoveFrame(benchmark::State& state)
{
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    const bool zoom = state.range(0) == 1;
    QWidget* w = s.pane();
    krHost::SketchCanvas* canvas = s.window()->canvas();
    auto frames = [canvas] { return canvas->frames(); };
    krHost::Sketch* sketch = s.window()->sketch();
    for (int stroke = static_cast<int>(sketch->curves().size()); stroke < strokeCount(); ++stroke)
        for (int i = 0; i < strokeSamples(); i += 10) {
            double x, y;
            strokePoint(stroke, i, x, y);
            sendPen(w, i == 0 ? QEvent::TabletPress : i + 10 >= strokeSamples() ? QEvent::TabletRelease
                                                                                  : QEvent::TabletMove,
                    x, y, 4 * i);
        }
    canvas->fitAll();
    // The moves start from a view at rest, drawn exactly.
    auto rest = [canvas] {
        for (int guard = 0; canvas->isMoving() && guard < 1000; ++guard)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    };
    rest();
    untilPainted(frames);
    std::vector<double> latencies, settles;
    for (auto _ : state) {
        const double total = timeViewMoves(w, zoom, frames, latencies);
        if (!zoom)
            endPan(w);
        state.SetIterationTime(total / 1000.0);
        // The frame drawn exactly once the view rests, without the wait.
        state.PauseTiming();
        untilPainted(frames);
        const Clock::time_point t0 = Clock::now();
        canvas->settleView();
        untilPainted(frames);
        settles.push_back(ms(Clock::now() - t0));
        rest();
        state.ResumeTiming();
    }
    report(state, latencies);
    state.counters["settle_ms"] = percentile(settles, 0.5);
    state.counters["curves"] = static_cast<double>(sketch->curves().size());
}

// The floor of a view move: a plain widget showing the canvas's last frame
// moved or scaled by each event.
class BareView : public QWidget {
public:
    explicit BareView(const QImage& frame) : image(frame)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(frame.size());
    }
    void mousePressEvent(QMouseEvent* e) override { moved(e); }
    void mouseMoveEvent(QMouseEvent* e) override { moved(e); }
    void wheelEvent(QWheelEvent* e) override
    {
        scale *= e->angleDelta().y() > 0 ? 1.25 : 0.8;
        anchor = e->position();
        update();
        e->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (buffer.size() != size())
            buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        buffer.fill(Qt::white);
        {
            QPainter p(&buffer);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.translate(anchor + offset);
            p.scale(scale, scale);
            p.translate(-anchor);
            p.drawImage(0, 0, image);
        }
        QPainter screen(this);
        screen.drawImage(0, 0, buffer);
        ++frames;
    }
    QImage image;
    QImage buffer;
    QPointF offset, anchor, last;
    double scale = 1;
    int frames = 0;

private:
    void moved(QMouseEvent* e)
    {
        if (e->type() != QEvent::MouseButtonPress)
            offset += e->position() - last;
        last = e->position();
        update();
        e->accept();
    }
};

void BM_BareWidgetViewMove(benchmark::State& state)
{
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    const bool zoom = state.range(0) == 1;
    static BareView* w = [] {
        auto* b = new BareView(session().pane()->backBuffer());
        b->show();
        return b;
    }();
    auto frames = [] { return w->frames; };
    untilPainted(frames);
    std::vector<double> latencies;
    for (auto _ : state) {
        const double total = timeViewMoves(w, zoom, frames, latencies);
        state.SetIterationTime(total / 1000.0);
    }
    report(state, latencies);
}

// The floor: a plain widget that paints the stroke being drawn with
// QPainter into a back buffer of its own and shows it, as the canvas does.
class BareWidget : public QWidget {
public:
    BareWidget()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(800, 600);
    }
    void tabletEvent(QTabletEvent* e) override
    {
        if (e->type() == QEvent::TabletPress)
            current.clear();
        current.push_back(e->position());
        update();
        e->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (buffer.size() != size())
            buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        buffer.fill(Qt::white);
        {
            QPainter p(&buffer);
            p.setRenderHint(QPainter::Antialiasing, true);
            QPen pen(QColor(20, 20, 30));
            pen.setWidthF(2.0);
            pen.setCosmetic(true);
            p.setPen(pen);
            if (current.size() > 1)
                p.drawPolyline(current.data(), static_cast<int>(current.size()));
        }
        QPainter screen(this);
        screen.drawImage(0, 0, buffer);
        ++frames;
    }
    std::vector<QPointF> current;
    QImage buffer;
    int frames = 0;
};

void BM_BareWidgetPenEvent(benchmark::State& state)
{
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError(s.why.c_str());
        return;
    }
    static BareWidget* w = [] {
        auto* b = new BareWidget;
        b->resize(session().pane()->size());
        b->show();
        return b;
    }();
    std::vector<double> latencies;
    for (auto _ : state) {
        double total = 0;
        for (int stroke = 0; stroke < strokeCount(); ++stroke) {
            for (int i = 0; i < strokeSamples(); ++i) {
                double x, y;
                strokePoint(stroke, i, x, y);
                const Clock::time_point t0 = Clock::now();
                const QEvent::Type type = i == 0                     ? QEvent::TabletPress
                                          : i + 1 == strokeSamples() ? QEvent::TabletRelease
                                                                     : QEvent::TabletMove;
                sendPen(w, type, x, y, 4 * i);
                untilPainted([] { return w->frames; });
                const double d = ms(Clock::now() - t0);
                if (type != QEvent::TabletRelease)
                    latencies.push_back(d);
                total += d;
            }
        }
        state.SetIterationTime(total / 1000.0);
    }
    report(state, latencies);
}

#if KR_HOST_PAGES
// Wheel notches at the canvas's centre: in above zero, out below.
void wheelNotches(QWidget* canvas, int notches)
{
    for (int i = 0; i < std::abs(notches); ++i) {
        const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
        QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
    }
    for (int i = 0; i < 50 && notches != 0; ++i)
        QCoreApplication::processEvents();
}

// The notches from the fitted page to about one page pixel a screen pixel.
int notchesToOne(QWidget* canvas)
{
    const double fitted = std::min(canvas->width(), canvas->height()) / 4096.0;
    return fitted > 0 && fitted < 1 ? static_cast<int>(std::ceil(std::log(1 / fitted) / std::log(1.25))) : 0;
}

// A 4096x4096 page of 20 empty paint layers, opened from a picture of that
// size as a user would, in a window of its own; null with why.
krHost::HostWindow* emptyPage(std::string& why)
{
    static krHost::HostWindow* page = nullptr;
    if (page)
        return page;
    Session& s = session();
    const std::string png = scratchFolder() + "/bench-page-4096.png";
    QImage paper(4096, 4096, QImage::Format_ARGB32);
    paper.fill(QColor(230, 236, 250));
    if (!paper.save(QString::fromStdString(png), "PNG")) {
        why = "cannot write " + png;
        return nullptr;
    }
    if (!s.app.openFile(png, why))
        return nullptr;
    page = deskbench::lastPageWindow(s.app);
    if (!page) {
        why = "the picture did not open as a page";
        return nullptr;
    }
    auto* add = page->widget()->findChild<QPushButton*>(QStringLiteral("addLayer"));
    for (int i = 0; add && i < 19; ++i)
        add->click();
    page->widget()->resize(deskbench::benchWindowSize());
    page->widget()->show();
    deskbench::untilPagePainted(page->page());
    // A page larger than the screen opens fitted; the wheel brings it to
    // about one page pixel a screen pixel, as it is painted on.
    wheelNotches(page->page()->canvasWidget(), notchesToOne(page->page()->canvasWidget()));
    return page;
}

// The painted page's file, as the page saved it; empty with why.
const std::string& paintedFile(std::string& why)
{
    static std::string path;
    static std::string failed;
    if (path.empty() && failed.empty()) {
        const std::string file = scratchFolder() + "/bench-painted-4096.ils";
        if (deskbench::makePaintedPage(session().app, scratchFolder(), file, deskbench::benchCurveCount(), failed))
            path = file;
        else if (failed.empty())
            failed = "the painted page was not made";
        // A copy kept past the run, for the document model's open benchmark
        // (OPEN_BENCH_PAGE) to open the same file.
        if (const char* keep = std::getenv("QUILLCRAFT_BENCH_KEEP_PAINTED"); keep && *keep && !path.empty()) {
            std::error_code ignored;
            std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }
    if (path.empty())
        why = failed;
    return path;
}

// The painted page's paint layers, top first: the recipe's 19 above its
// picture's, then the page's own.
std::vector<std::string>& paintedLayers()
{
    static std::vector<std::string> names;
    return names;
}

// The painted page (deskbench::makePaintedPage) opened from its file, its
// top paint layer active, at about one page pixel a screen pixel; null
// with why.
krHost::HostWindow* paintedPage(std::string& why)
{
    static krHost::HostWindow* page = nullptr;
    if (page || !session().ok)
        return page;
    const std::string& file = paintedFile(why);
    if (file.empty())
        return nullptr;
    page = deskbench::openPaintedPage(session().app, file, why);
    if (!page)
        return nullptr;
    paintedLayers() = deskbench::paintLayerNames(page->page());
    // The recipe's layers above the picture's, and the page's own below.
    if (paintedLayers().size() < deskbench::kPaintedLayers + 1) {
        why = "the painted page has " + std::to_string(paintedLayers().size()) + " paint layers, fewer than " +
              std::to_string(deskbench::kPaintedLayers + 1) + ":";
        for (const std::string& name : paintedLayers())
            why += " \"" + name + "\"";
        page = nullptr;
        return nullptr;
    }
    if (!deskbench::selectLayer(page->widget(), QString::fromStdString(paintedLayers().front()))) {
        why = "the painted page's top layer cannot be chosen";
        page = nullptr;
        return nullptr;
    }
    wheelNotches(page->page()->canvasWidget(), notchesToOne(page->page()->canvasWidget()));
    return page;
}

} // namespace

void benchClosePage(krHost::HostWindow* window);

// The profile's part (see profiled) for the paint tools' benchmarks.
void benchProfiled(const char* part, bool on) { profiled(part, on); }

// The page a page benchmark runs on: 0 the page of empty layers, 1 the
// painted page; null with why. The paint tools' benchmarks share them.
krHost::HostWindow* benchPage(int kind, std::string& why)
{
    if (!session().ok) {
        why = session().why;
        return nullptr;
    }
    krHost::HostWindow* page = kind == 1 ? paintedPage(why) : emptyPage(why);
    if (!page)
        return nullptr;
    page->widget()->raise();
    page->widget()->activateWindow();
    // Each benchmark starts from the page as its fixture made it, whatever
    // the one before left: the paint tool, the page's top paint layer
    // active, at about one page pixel a screen pixel.
    deskbench::clickIn(page->widget(), "toolPaint");
    // The plain page's top layer named once: the dump reads every layer.
    static std::vector<std::string> plainLayers;
    if (kind != 1 && plainLayers.empty())
        plainLayers = deskbench::paintLayerNames(page->page());
    const std::vector<std::string>& layers = kind == 1 ? paintedLayers() : plainLayers;
    const QString top = layers.empty() ? QString() : QString::fromStdString(layers.front());
    if (!deskbench::isShownActive(page->widget(), top) && !deskbench::selectLayer(page->widget(), top)) {
        why = "the page's top layer cannot be chosen";
        return nullptr;
    }
    QWidget* canvas = page->page()->canvasWidget();
    page->page()->fit();
    wheelNotches(canvas, notchesToOne(canvas));
    canvas->repaint();
    return page;
}

// The painted page's file opened afresh in a window of its own, fitted to
// it, its top paint layer active; null with why. benchClosePage closes it.
krHost::HostWindow* benchOpenPaintedPage(std::string& why)
{
    if (!session().ok) {
        why = session().why;
        return nullptr;
    }
    const std::string& file = paintedFile(why);
    if (file.empty())
        return nullptr;
    // A copy: the file itself may be open already, as the page benchmarks'
    // painted page, and opening it again would show that window.
    const std::string copy = scratchFolder() + "/bench-painted-4096-afresh.ils";
    std::error_code failed;
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) {
        why = "cannot copy " + file + ": " + failed.message();
        return nullptr;
    }
    krHost::HostWindow* window = deskbench::openPaintedPage(session().app, copy, why);
    if (!window)
        return nullptr;
    // Fitted, whatever view the settings kept for the file.
    window->page()->fit();
    const std::vector<std::string> names = deskbench::paintLayerNames(window->page());
    const auto active = [&] { return !names.empty() && deskbench::isActiveLayer(window->page(), names.front()); };
    for (int i = 0; i < 3 && !names.empty() && !active(); ++i) {
        deskbench::selectLayer(window->widget(), QString::fromStdString(names.front()));
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
    }
    if (!active()) {
        why = "the painted page's top layer cannot be chosen";
        benchClosePage(window);
        return nullptr;
    }
    deskbench::untilPagePainted(window->page());
    window->widget()->raise();
    window->widget()->activateWindow();
    return window;
}

void benchClosePage(krHost::HostWindow* window)
{
    // Choosing the layer was a step: the page closes as it opened.
    for (int i = 0; i < 100 && window->page()->isModified() && window->page()->canUndo(); ++i)
        window->page()->undo();
    session().app.closeDrawing(window);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

namespace {

// Samples of the page stroke: 1,000 by the measure; fewer in a quick run.
int pageSamples()
{
    // Percentiles over 50 events at least.
    const char* n = std::getenv("QUILLCRAFT_BENCH_PAGE_SAMPLES");
    return n ? std::max(52, std::atoi(n)) : strokeSamples();
}

// A page stroke's sample: 3 pixels a motion, so that each one shows, in
// waves of 400 motions from the left, row under row.
void pagePoint(int i, double& x, double& y)
{
    x = 40 + 3 * (i % 400);
    y = 80 + 60 * (i / 400) + 25 * std::sin(6.28318530718 * (i % 400) / 200.0);
}

// Counts the paint events a widget gets: a frame is timed only when it
// was really painted.
struct PaintCount : QObject {
    int frames = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++frames;
        return false;
    }
};

// The steps a run made taken back, so that each repetition starts from
// the same page: as many as the history grew by, or the number the run
// knows it made where the history stands at its limit and grows no more.
void undoTo(krHost::HostWindow* page, size_t steps, size_t made)
{
    // Counted once: the page's dump reads every layer's pixels.
    const size_t now = deskbench::historyLength(page->page());
    const size_t grown = now > steps ? now - steps : 0;
    const size_t n = made > 0 && grown != made ? made : grown;
    for (size_t i = 0; i < n; ++i)
        session().app.undo(page);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// One page stroke of pen events into w, each to its frame, after() run
// before the frame; the pen-up's latency apart. False when a frame was not
// painted or the stroke changed nothing shown; the stroke is undone.
template <class After>
bool pageStroke(benchmark::State& state, krHost::HostWindow* page, std::vector<double>& latencies,
                std::vector<double>& ups, After after)
{
    QWidget* w = page->page()->canvasWidget();
    PaintCount painted;
    w->installEventFilter(&painted);
    int unpainted = 0, unseen = 0;
    double changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(page->page());
        const QImage before = deskbench::shownPicture(w);
        deskbench::ScreenFrames shown(w);
        state.ResumeTiming();
        double total = 0;
        profiled("pen", true);
        for (int i = 0; i < pageSamples(); ++i) {
            double x, y;
            pagePoint(i, x, y);
            const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                      : i + 1 == pageSamples() ? QEvent::TabletRelease
                                                                 : QEvent::TabletMove;
            const int frames = painted.frames, unseenBefore = shown.unseen;
            const double d = shown.time(w, [&] {
                sendPen(w, type, x, y, 4 * i);
                after();
            });
            unpainted += painted.frames == frames;
            // Motions show; a press or a pen-up may add nothing to what
            // the stroke's motions show.
            if (type != QEvent::TabletMove)
                shown.unseen = unseenBefore;
            (type == QEvent::TabletRelease ? ups : latencies).push_back(d);
            total += d;
        }
        profiled("pen", false);
        state.SetIterationTime(total / 1000.0);
        state.PauseTiming();
        unseen += shown.unseen;
        const double now = deskbench::changedPixels(before, deskbench::shownPicture(w));
        changed = changed == 0 || now < changed ? now : changed;
        undoTo(page, steps, 1);
        state.ResumeTiming();
        if (now == 0)
            break;
    }
    w->removeEventFilter(&painted);
    state.counters["frames"] = painted.frames;
    state.counters["pixels_changed"] = changed;
    state.counters["unseen"] = unseen;
    deskbench::reportPage(state, page->page());
    if (unpainted) {
        state.SkipWithError("some pen events were timed without a painted frame");
        return false;
    }
    if (unseen) {
        state.SkipWithError(deskbench::unseenWhy(unseen, latencies, "pen events").c_str());
        return false;
    }
    if (changed == 0) {
        state.SkipWithError("the stroke changed no pixel shown");
        return false;
    }
    return true;
}

void pagePenEvents(benchmark::State& state, bool wholePage)
{
    std::string why;
    krHost::HostWindow* page = benchPage(static_cast<int>(state.range(0)), why);
    if (!page) {
        state.SkipWithError(why.c_str());
        return;
    }
    krHost::HostPage* shown = page->page();
    std::vector<double> latencies, ups;
    if (!pageStroke(state, page, latencies, ups, [&] {
            if (wholePage)
                shown->redraw();
        }))
        return;
    report(state, latencies);
    state.counters["penup_ms"] = percentile(ups, 0.50);
}

// Each event redraws what it damaged. Range 0: the page of empty layers;
// 1: the painted page.
void BM_PagePenEventToRepaint(benchmark::State& state) { pagePenEvents(state, false); }

// The same, then the whole page composited and converted again, as every
// event did before the canvas kept its picture.
void BM_PagePenEventWholeRedraw(benchmark::State& state) { pagePenEvents(state, true); }

// Rounds of a 40-event stroke, each to its frame, its pen-up timed apart;
// range 0 is the page, range 1 0 at about one page pixel a screen pixel
// and 1 with the page fitted to the window. The strokes are undone
// afterwards.
void BM_PagePenUp(benchmark::State& state)
{
    std::string why;
    krHost::HostWindow* page = benchPage(static_cast<int>(state.range(0)), why);
    if (!page) {
        state.SkipWithError(why.c_str());
        return;
    }
    QWidget* w = page->page()->canvasWidget();
    const bool fitted = state.range(1) == 1;
    const int out = fitted ? notchesToOne(w) : 0;
    wheelNotches(w, -out);
    // Percentiles over 50 pen-ups at least.
    const int rounds = std::getenv("KR_BENCH_QUICK") != nullptr ? 52 : 100;
    std::vector<double> ups, events;
    double changed = -1;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(page->page());
        const QImage before = deskbench::shownPicture(w);
        deskbench::ScreenFrames shown(w);
        state.ResumeTiming();
        double total = 0;
        for (int round = 0; round < rounds; ++round) {
            constexpr int kStroke = 40;
            for (int i = 0; i < kStroke; ++i) {
                const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                          : i + 1 == kStroke ? QEvent::TabletRelease
                                                             : QEvent::TabletMove;
                const double x = 0.2 * w->width() + 0.015 * w->width() * i;
                // The rounds' strokes a few pixels apart, over a fifth of the canvas.
                const double y = 0.3 * w->height() + 0.2 * w->height() * round / rounds + 6 * std::sin(i * 0.4);
                const double d = shown.time(w, [&] { sendPen(w, type, x, y, 4 * i); });
                (type == QEvent::TabletRelease ? ups : events).push_back(d);
                if (type == QEvent::TabletRelease)
                    total += d;
            }
        }
        state.SetIterationTime(total / 1000.0);
        state.PauseTiming();
        const double now = deskbench::changedPixels(before, deskbench::shownPicture(w));
        changed = changed < 0 || now < changed ? now : changed;
        undoTo(page, steps, static_cast<size_t>(rounds));
        state.ResumeTiming();
    }
    deskbench::reportPage(state, page->page());
    wheelNotches(w, out);
    state.counters["fitted"] = fitted;
    state.counters["pixels_changed"] = changed;
    if (changed <= 0) {
        state.SkipWithError("the strokes changed no pixel shown");
        return;
    }
    report(state, ups);
    state.counters["event_p95_ms"] = percentile(events, 0.95);
    state.counters["event_p99_ms"] = percentile(events, 0.99);
}

// A 40-event stroke, then its undo and its redo, each to its frame, in
// rounds; range 0 is the page, range 1 0 at about one page pixel a screen
// pixel and 1 with the page fitted to the window. The strokes are undone
// afterwards. Each undo must change what the window shows.
void BM_PageUndoRedo(benchmark::State& state)
{
    std::string why;
    krHost::HostWindow* page = benchPage(static_cast<int>(state.range(0)), why);
    if (!page) {
        state.SkipWithError(why.c_str());
        return;
    }
    QWidget* w = page->page()->canvasWidget();
    const bool fitted = state.range(1) == 1;
    const int out = fitted ? notchesToOne(w) : 0;
    wheelNotches(w, -out);
    // Percentiles over 50 undos and redos at least.
    const int rounds = std::getenv("KR_BENCH_QUICK") != nullptr ? 52 : 100;
    std::vector<double> undos, redos;
    int unchanged = 0, hidden = 0;
    size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(page->page());
        made = 0;
        state.ResumeTiming();
        double total = 0;
        // Fitted, some strokes land where the layers above cover them or
        // fall inside the last ones' pixels: those change nothing shown, so
        // that neither can their undo; they are counted apart and the
        // rounds go on until as many undos as asked are timed.
        for (int round = 0, timed = 0; timed < rounds && round < 2 * rounds; ++round) {
            state.PauseTiming();
            const QImage before = deskbench::shownPicture(w);
            constexpr int kStroke = 40;
            for (int i = 0; i < kStroke; ++i) {
                const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                          : i + 1 == kStroke ? QEvent::TabletRelease
                                                             : QEvent::TabletMove;
                eventToFrame(w, [&] { sendPen(w, type, 200 + 12 * i, 250 + 3 * round, 4 * i); });
            }
            ++made;
            if (deskbench::changedPixels(before, deskbench::shownPicture(w)) <= 0) {
                ++hidden;
                state.ResumeTiming();
                continue;
            }
            deskbench::ScreenFrames shown(w);
            state.ResumeTiming();
            const double u = shown.time(w, [&] { session().app.undo(page); });
            const double r = shown.time(w, [&] { session().app.redo(page); });
            state.PauseTiming();
            unchanged += shown.unseen;
            state.ResumeTiming();
            undos.push_back(u);
            redos.push_back(r);
            total += u + r;
            ++timed;
        }
        state.SetIterationTime(total / 1000.0);
        state.PauseTiming();
        undoTo(page, steps, made);
        state.ResumeTiming();
    }
    deskbench::reportPage(state, page->page());
    wheelNotches(w, out);
    state.counters["fitted"] = fitted;
    state.counters["unchanged_steps"] = unchanged;
    state.counters["hidden_strokes"] = hidden;
    if (unchanged) {
        state.SkipWithError("an undo or a redo changed no pixel shown");
        return;
    }
    if (undos.size() < 50) {
        state.SkipWithError("fewer than 50 strokes changed a pixel shown");
        return;
    }
    state.counters["undo_p50_ms"] = percentile(undos, 0.50);
    state.counters["undo_p95_ms"] = percentile(undos, 0.95);
    state.counters["undo_p99_ms"] = percentile(undos, 0.99);
    state.counters["redo_p50_ms"] = percentile(redos, 0.50);
    state.counters["redo_p95_ms"] = percentile(redos, 0.95);
    state.counters["redo_p99_ms"] = percentile(redos, 0.99);
    state.counters["events"] = static_cast<double>(undos.size());
}

// A short stroke, undone; then the first events of the next stroke, each
// to its frame: an undo must leave no work behind for them. The next
// strokes are undone afterwards.
void BM_PageFirstEventsAfterUndo(benchmark::State& state)
{
    std::string why;
    krHost::HostWindow* page = benchPage(static_cast<int>(state.range(0)), why);
    if (!page) {
        state.SkipWithError(why.c_str());
        return;
    }
    QWidget* w = page->page()->canvasWidget();
    PaintCount painted;
    w->installEventFilter(&painted);
    std::vector<double> latencies, undos, byKind[3];
    std::vector<double> releaseByRound(30, 0.0);
    int unpainted = 0;
    constexpr int kStroke = 12;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(page->page());
        state.ResumeTiming();
        double total = 0;
        for (int round = 0; round < 30; ++round) {
            for (int i = 0; i < kStroke; ++i) {
                const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                          : i + 1 == kStroke ? QEvent::TabletRelease
                                                             : QEvent::TabletMove;
                eventToFrame(w, [&] { sendPen(w, type, 200 + 20 * i, 300 + 7 * round, 4 * i); });
            }
            undos.push_back(eventToFrame(w, [&] { session().app.undo(page); }));
            for (int i = 0; i < 3; ++i) {
                const QEvent::Type type = i == 0 ? QEvent::TabletPress : i == 2 ? QEvent::TabletRelease
                                                                                : QEvent::TabletMove;
                const int before = painted.frames;
                const double d =
                    eventToFrame(w, [&] { sendPen(w, type, 250 + 30 * i, 320 + 7 * round, 4 * i); });
                unpainted += painted.frames == before;
                latencies.push_back(d);
                byKind[i].push_back(d);
                if (i == 2)
                    releaseByRound[static_cast<size_t>(round)] = std::max(releaseByRound[static_cast<size_t>(round)], d);
                total += d;
            }
        }
        state.SetIterationTime(total / 1000.0);
        state.PauseTiming();
        undoTo(page, steps, 30);
        state.ResumeTiming();
    }
    w->removeEventFilter(&painted);
    deskbench::reportPage(state, page->page());
    if (unpainted) {
        state.SkipWithError("some pen events were timed without a painted frame");
        return;
    }
    report(state, latencies);
    state.counters["undo_ms"] = percentile(undos, 0.50);
    // Which of the first events costs the most: the press, the motion or
    // the release, and the round of the slowest release.
    state.counters["press_p99_ms"] = percentile(byKind[0], 0.99);
    state.counters["move_p99_ms"] = percentile(byKind[1], 0.99);
    state.counters["release_p99_ms"] = percentile(byKind[2], 0.99);
    state.counters["slowest_release_round"] = static_cast<double>(
        std::max_element(releaseByRound.begin(), releaseByRound.end()) - releaseByRound.begin());
}

// What a pen stroke on the painted page follows: nothing, one undo, three
// undos, an undo and its redo, or a save.
enum PenAfter { kPenAfterNothing = 0, kPenAfterUndo = 1, kPenAfterThreeUndos = 3, kPenAfterRedo = 4, kPenAfterSave = 5 };

// The pen at size 20 over the painted page, 120 motions along a gentle
// wave across most of the view, each to its frame, after what range 1
// names (PenAfter): short strokes drawn before over the same pages and
// undone, an undo redone, or the page saved. Range 0: 0 at about one page
// pixel a screen pixel, 1 fitted. A motion after any of them costs what
// one of a fresh stroke does: its own dabs. The save's row runs on a copy of the page's
// file opened in a window of its own; the others on the page benchmarks'
// painted page, their steps undone afterwards.
void BM_PagePenAfterHistory(benchmark::State& state)
{
    const bool fitted = state.range(0) == 1;
    const auto after = static_cast<PenAfter>(state.range(1));
    std::string why;
    krHost::HostWindow* page = after == kPenAfterSave ? benchOpenPaintedPage(why) : benchPage(1, why);
    if (!page) {
        state.SkipWithError(why.c_str());
        return;
    }
    QWidget* w = page->page()->canvasWidget();
    auto* sizeBox = page->widget()->findChild<QDoubleSpinBox*>(QStringLiteral("brushSize"));
    if (!sizeBox) {
        if (after == kPenAfterSave)
            benchClosePage(page);
        state.SkipWithError("the page has no brush size");
        return;
    }
    deskbench::clickIn(page->widget(), "toolPaint");
    const double brushSize = sizeBox->value();
    sizeBox->setValue(20);
    if (after == kPenAfterSave)
        wheelNotches(w, notchesToOne(w));
    const int out = fitted ? notchesToOne(w) : 0;
    wheelNotches(w, -out);
    const std::string saved = scratchFolder() + "/bench-painted-pen-after-save.ils";
    constexpr int kMotions = 120;
    quint64 stamp = 0;
    // One stroke from (x0, y) to (x1, y), `n` events, untimed.
    const auto stroke = [&](double x0, double x1, double y, int n) {
        for (int i = 0; i < n; ++i) {
            const QEvent::Type type = i == 0 ? QEvent::TabletPress : i + 1 == n ? QEvent::TabletRelease
                                                                                 : QEvent::TabletMove;
            sendPen(w, type, x0 + (x1 - x0) * i / (n - 1), y + 5 * std::sin(i * 0.3), stamp += 4);
        }
        w->repaint();
    };
    std::vector<double> latencies;
    int unseen = 0;
    double changed = -1;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(page->page());
        const double y = 0.45 * w->height();
        size_t made = 0;
        // The steps before the stroke cross the pages it will enter.
        const int before = after == kPenAfterThreeUndos ? 3 : after == kPenAfterNothing ? 0 : 1;
        for (int k = 0; k < before; ++k, ++made)
            stroke(0.5 * w->width() - 0.4 * std::min(w->width(), w->height()),
                   0.5 * w->width() + 0.4 * std::min(w->width(), w->height()), y + 12 * (k - 1), 40);
        if (after == kPenAfterUndo || after == kPenAfterThreeUndos || after == kPenAfterRedo) {
            for (int k = 0; k < before; ++k)
                session().app.undo(page);
            made -= size_t(before);
        }
        if (after == kPenAfterRedo) {
            session().app.redo(page);
            ++made;
        }
        if (after == kPenAfterSave && !page->page()->saveAs(saved, why)) {
            state.SkipWithError(("the save failed: " + why).c_str());
            ok = false;
            break;
        }
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        w->repaint();
        const QImage shownBefore = deskbench::shownPicture(w);
        deskbench::ScreenFrames shown(w);
        state.ResumeTiming();
        double total = 0;
        for (int i = 0; i < kMotions + 2; ++i) {
            const QEvent::Type type = i == 0 ? QEvent::TabletPress : i == kMotions + 1 ? QEvent::TabletRelease
                                                                                          : QEvent::TabletMove;
            const double span = 0.84 * std::min(w->width(), w->height());
            const double x = 0.5 * (w->width() - span) + span * i / (kMotions + 1);
            const double yy = y + 20 * std::sin(i * 0.1);
            const int unseenBefore = shown.unseen;
            const double d = shown.time(w, [&] { sendPen(w, type, x, yy, stamp += 4); });
            if (type == QEvent::TabletMove)
                latencies.push_back(d);
            else
                shown.unseen = unseenBefore;
            total += d;
        }
        state.SetIterationTime(total / 1000.0);
        state.PauseTiming();
        unseen += shown.unseen;
        const double now = deskbench::changedPixels(shownBefore, deskbench::shownPicture(w));
        changed = changed < 0 || now < changed ? now : changed;
        undoTo(page, steps, made + 1);
        state.ResumeTiming();
    }
    wheelNotches(w, out);
    sizeBox->setValue(brushSize);
    if (after == kPenAfterSave) {
        // Saved as it ends, so that it closes without asking.
        page->page()->saveAs(saved, why);
        benchClosePage(page);
        std::remove(saved.c_str());
    }
    if (!ok)
        return;
    state.counters["fitted"] = fitted;
    state.counters["pixels_changed"] = changed;
    state.counters["unseen"] = unseen;
    if (changed <= 0) {
        state.SkipWithError("the stroke changed no pixel shown");
        return;
    }
    if (unseen) {
        state.SkipWithError(deskbench::unseenWhy(unseen, latencies, "pen motions").c_str());
        return;
    }
    report(state, latencies);
}

// The floor: a bare widget painting the same prepared 4096x4096 picture on
// each pen event.
void BM_BarePagePenEvent(benchmark::State& state)
{
    std::string why;
    krHost::HostWindow* page = benchPage(0, why);
    if (!page) {
        state.SkipWithError(why.c_str());
        return;
    }
    struct Bare : QWidget {
        QImage image{4096, 4096, QImage::Format_ARGB32_Premultiplied};
        int frames = 0;
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.drawImage(0, 0, image);
            ++frames;
        }
        void tabletEvent(QTabletEvent* e) override { e->accept(); }
    };
    static Bare* w = [page] {
        auto* b = new Bare;
        b->image.fill(QColor(230, 236, 250));
        b->resize(page->page()->canvasWidget()->size());
        b->show();
        // Shown and exposed before any frame is timed.
        untilPainted([b] { return b->frames; });
        return b;
    }();
    std::vector<double> latencies;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < pageSamples(); ++i) {
            double x, y;
            strokePoint(3, i, x, y);
            const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                      : i + 1 == pageSamples() ? QEvent::TabletRelease
                                                                 : QEvent::TabletMove;
            const double d = eventToFrame(w, [&] { sendPen(w, type, x, y, 4 * i); });
            latencies.push_back(d);
            total += d;
        }
        state.SetIterationTime(total / 1000.0);
    }
    report(state, latencies);
    state.counters["size"] = w->width() * 10000.0 + w->height();
}

// The view's zoom as its box shows it, in per cent.
double shownZoom(krHost::HostWindow* page)
{
    const auto* zoom = page->widget()->findChild<QLabel*>(QStringLiteral("zoom"));
    return zoom ? zoom->text().split(QLatin1Char(' ')).value(0).toDouble() : 0.0;
}

// Screen pixels a transform drag's motion takes to move the content a page
// pixel at least: the view's zoom rounded up.
double transformDragStep(krHost::HostWindow* page)
{
    const double pct = shownZoom(page);
    return std::max(1.0, std::ceil((pct > 0 ? pct : 100.0) / 100.0));
}

// Where the transform tool's bottom right corner grip shows: the centre
// of the box's dark squares (their outline is 25, 25, 25) nearest the
// canvas's bottom right; false when none shows.
bool cornerGrip(const QImage& shown, double& x, double& y)
{
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const auto dark = [&a](int i, int j) {
        const QRgb c = reinterpret_cast<const QRgb*>(a.constScanLine(j))[i];
        return std::abs(qRed(c) - 25) < 8 && std::abs(qGreen(c) - 25) < 8 && std::abs(qBlue(c) - 25) < 8;
    };
    int bx = -1, by = -1;
    for (int j = 0; j < a.height(); ++j)
        for (int i = 0; i < a.width(); ++i)
            if (dark(i, j) && (bx < 0 || i + j > bx + by)) {
                bx = i;
                by = j;
            }
    if (bx < 0)
        return false;
    // The square's pixels about that corner of it.
    double sx = 0, sy = 0, n = 0;
    for (int j = std::max(0, by - 12); j <= by; ++j)
        for (int i = std::max(0, bx - 12); i <= bx; ++i)
            if (dark(i, j)) {
                sx += i;
                sy += j;
                ++n;
            }
    x = sx / n;
    y = sy / n;
    return true;
}

// The transform tool dragging a layer's content, a page pixel or more a
// motion, each motion to its frame, and the release to the page drawn
// whole; the drag and what the run painted are undone afterwards, and the
// page left at the zoom it was found at. Range 0: 0 the plain page (20
// empty layers), a 200-pixel block of strokes painted on its active
// layer; 1 the painted page, its top paint layer, whose six strokes cross
// the page. Range 1: 0 at one page pixel a screen pixel, 1 the page fitted
// to the window. Range 2: the layer as it is, at 50 % opacity, within a
// folder, blended by multiply, under a mask or with a drop shadow
// (deskbench::LayerComposed; the painted page's). Range 3: 0 the content pressed inside and moved, 1 to 3 the box's
// bottom right grip dragged in the Scale, Distort or Curve Edit mode. On
// the painted page the drag must change a fifth of what shows of the page
// (fitted) or a twentieth of the canvas (1:1) at least; there the same
// press is made again once the drag is undone (press_again_ms: a press
// after the page's levels are made).
void BM_PageTransformDrag(benchmark::State& state)
{
    std::string why;
    krHost::HostWindow* page = benchPage(static_cast<int>(state.range(0)), why);
    if (!page) {
        state.SkipWithError(why.c_str());
        return;
    }
    QWidget* w = page->page()->canvasWidget();
    const bool painted = state.range(0) == 1, fitted = state.range(1) == 1;
    const int composed = static_cast<int>(state.range(2)), grip = static_cast<int>(state.range(3));
    const auto click = [page](const char* name) { return deskbench::clickIn(page->widget(), name); };
    // Percentiles over 50 motions at least.
    const int motions = std::getenv("KR_BENCH_QUICK") != nullptr ? 52 : 100;
    const size_t found = deskbench::historyLength(page->page());
    auto* mode = page->widget()->findChild<QComboBox*>(QStringLiteral("warpMode"));
    const auto chooseMode = [mode](int at) {
        if (mode && at < mode->count()) {
            mode->setCurrentIndex(at);
            Q_EMIT mode->activated(at);
        }
    };
    const auto leave = [&] {
        // The Scale mode the tool opens with.
        chooseMode(0);
        undoTo(page, found, 0);
        // The zoom the page was found at.
        page->page()->fit();
        wheelNotches(w, notchesToOne(w));
    };
    if (painted && !deskbench::composeLayer(page->widget(), QString::fromStdString(paintedLayers().front()), composed)) {
        leave();
        state.SkipWithError("the layer's opacity, folder or blend mode was not set");
        return;
    }
    if (fitted)
        page->page()->fit();
    else
        page->page()->actualSize();
    w->repaint();
    const deskbench::FittedPage f = deskbench::fittedPage(w, fitted ? shownZoom(page) : 100.0);
    // The plain page's block in the middle of the page, which both views show.
    constexpr double kBlockX = 1948, kBlockY = 1948;
    double pressX = f.toCanvasX(kBlockX + 65), pressY = f.toCanvasY(kBlockY + 65), least = 1;
    if (painted) {
        // On a stroke of the top layer, left of the box's middle (its
        // pivot) and far from its edges; at 1:1 the stroke nearest the
        // middle of the view, which shows the page's middle.
        const int top = deskbench::kPaintedLayers - 1;
        const double px = fitted ? 0.3 * deskbench::kPaintedSide : 0.45 * deskbench::kPaintedSide;
        int s = 1;
        if (!fitted)
            for (int k = 0; k < deskbench::kPaintedStrokes; ++k)
                if (std::abs(deskbench::layerStrokeRow(top, k, px) - 0.5 * deskbench::kPaintedSide) <
                    std::abs(deskbench::layerStrokeRow(top, s, px) - 0.5 * deskbench::kPaintedSide))
                    s = k;
        pressX = f.toCanvasX(px);
        pressY = f.toCanvasY(deskbench::layerStrokeRow(top, s, px));
        least = fitted ? 0.2 * f.side * f.side : 0.05 * w->width() * w->height();
    }
    std::vector<double> moves, releases, presses, again, exacts, turns;
    double changed = -1;
    int unseen = 0;
    quint64 stamp = 0;
    deskbench::HeldFrames held(page->page());
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(page->page());
        if (!painted) {
            if (!click("toolPaint")) {
                leave();
                state.SkipWithError("the page has no paint tool");
                return;
            }
            // A solid block, 200 page pixels a side: rows of strokes
            // closer than the brush is wide, so that the press lands on
            // paint.
            constexpr int kStroke = 40, kRows = 50;
            for (int row = 0; row < kRows; ++row)
                for (int i = 0; i < kStroke; ++i) {
                    const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                              : i + 1 == kStroke ? QEvent::TabletRelease
                                                                 : QEvent::TabletMove;
                    sendPen(w, type, f.toCanvasX(kBlockX + 5 * i), f.toCanvasY(kBlockY + 4 * row), stamp += 4);
                }
            w->repaint();
        }
        double dirX = 1, dirY = 1;
        if (grip > 0) {
            // The corner found where the Scale mode's square grip shows it
            // (the other modes draw it otherwise, at the same place), then
            // the tool started again in the mode asked for.
            if (!mode || mode->count() < grip) {
                leave();
                state.SkipWithError("the transform tool has no such mode");
                return;
            }
            chooseMode(0);
            click("toolTransform");
            const bool seen = cornerGrip(deskbench::shownPicture(w), pressX, pressY);
            click("cancelTool");
            if (!seen) {
                leave();
                state.SkipWithError("the transform box shows no corner grip");
                return;
            }
            chooseMode(grip - 1);
            // Inwards, so that the page's corner moves within the view.
            dirX = dirY = -1;
        }
        if (!click("toolTransform")) {
            leave();
            state.SkipWithError("the page has no transform tool");
            return;
        }
        const QImage before = deskbench::shownPicture(w);
        state.ResumeTiming();
        double total = 0;
        profiled("press", true);
        presses.push_back(
            eventToFrame(w, [&] { deskbench::sendMouse(w, QEvent::MouseButtonPress, pressX, pressY, stamp += 4); }));
        profiled("press", false);
        deskbench::ScreenFrames shown(w);
        profiled("motions", true);
        // Both ways a page pixel or more each motion, in whole screen
        // pixels at the view's zoom: each one moves the content.
        const double step = transformDragStep(page);
        for (int i = 1; i <= motions; ++i) {
            const double d = shown.time(w, [&] {
                deskbench::sendMouse(w, QEvent::MouseMove, pressX + dirX * step * i, pressY + dirY * step * i,
                                     stamp += 4);
            });
            moves.push_back(d);
            total += d;
        }
        profiled("motions", false);
        unseen += shown.unseen;
        held.check();
        // The release, to its frame, then to the exact page: the canvas
        // refines it from its idle time, a turn of the event loop a piece,
        // and each turn is as long as an event would wait.
        const Clock::time_point released = Clock::now();
        releases.push_back(eventToFrame(w, [&] {
            deskbench::sendMouse(w, QEvent::MouseButtonRelease, pressX + dirX * step * motions,
                                 pressY + dirY * step * motions, stamp += 4);
            QCoreApplication::processEvents();
        }));
        for (int turn = 0; page->page()->isSettling() && turn < 100000; ++turn) {
            const Clock::time_point t = Clock::now();
            QCoreApplication::processEvents();
            turns.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        }
        exacts.push_back(eventToFrame(w, [] {}) + std::chrono::duration<double, std::milli>(Clock::now() - released).count());
        state.SetIterationTime(total / 1000.0);
        state.PauseTiming();
        const double now = deskbench::changedPixels(before, deskbench::shownPicture(w));
        changed = changed < 0 || now < changed ? now : changed;
        click("finishTool");
        undoTo(page, steps, 0);
        // The same press again on the page as it was found: what every
        // press after the first costs, the page's levels made.
        if (painted && click("toolTransform")) {
            profiled("again", true);
            again.push_back(eventToFrame(
                w, [&] { deskbench::sendMouse(w, QEvent::MouseButtonPress, pressX, pressY, stamp += 4); }));
            profiled("again", false);
            deskbench::sendMouse(w, QEvent::MouseMove, pressX + dirX * step, pressY + dirY * step, stamp += 4);
            deskbench::sendMouse(w, QEvent::MouseButtonRelease, pressX + dirX * step, pressY + dirY * step,
                                 stamp += 4);
            click("cancelTool");
            undoTo(page, steps, 0);
        }
        click("toolPaint");
        state.ResumeTiming();
    }
    deskbench::reportPage(state, page->page());
    leave();
    state.counters["fitted"] = fitted;
    state.counters["composed"] = composed;
    state.counters["grip"] = grip;
    state.counters["pixels_changed"] = changed;
    state.counters["pixels_least"] = least;
    state.counters["unseen"] = unseen;
    if (!held.fresh(state))
        return;
    if (changed < least) {
        state.SkipWithError(changed <= 0 ? "the drag changed no pixel shown"
                                         : "the drag changed fewer pixels than its layer's paint covers");
        return;
    }
    if (unseen) {
        state.SkipWithError(deskbench::unseenWhy(unseen, moves, "motions").c_str());
        return;
    }
    report(state, moves);
    state.counters["release_p50_ms"] = percentile(releases, 0.50);
    state.counters["release_p99_ms"] = percentile(releases, 0.99);
    // The release to the exact page shown, and the longest turn of the
    // event loop meanwhile (an event's longest wait).
    state.counters["release_exact_p50_ms"] = percentile(exacts, 0.50);
    state.counters["release_exact_p99_ms"] = percentile(exacts, 0.99);
    state.counters["refine_turn_max_ms"] = turns.empty() ? 0.0 : *std::max_element(turns.begin(), turns.end());
    // The press to its frame: a held drag readies what it shows there.
    state.counters["press_ms"] = percentile(presses, 0.50);
    if (!again.empty())
        state.counters["press_again_ms"] = percentile(again, 0.50);
}

// Open to first frame: the painted page's file opened in a window of its
// own until the window has painted the fitted page; the window is closed
// after each run.
void BM_PaintedPageOpenToFirstFrame(benchmark::State& state)
{
    std::string why;
    const std::string file = session().ok ? paintedFile(why) : std::string();
    if (file.empty()) {
        state.SkipWithError(session().ok ? why.c_str() : session().why.c_str());
        return;
    }
    std::vector<double> opens;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        krHost::HostWindow* window = deskbench::openPaintedPage(session().app, file, why);
        if (!window || !window->page()->isPainted()) {
            state.SkipWithError(window ? "the opened page did not paint" : why.c_str());
            return;
        }
        const double d = ms(Clock::now() - t0);
        opens.push_back(d);
        state.SetIterationTime(d / 1000.0);
        state.PauseTiming();
        session().app.closeDrawing(window);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    deskbench::reportCores(state);
    state.counters["p50_ms"] = percentile(opens, 0.50);
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}

// The first undo after an open: the painted page's file opened fitted in
// a window of its own, its top paint layer active, one stroke drawn and
// undone, the undo alone timed to its frame; over 20 opens at least, each
// window closed after its undo. The undo must change what the window shows.
void BM_PaintedPageFirstUndoAfterOpen(benchmark::State& state)
{
    std::string why;
    const std::string file = session().ok ? paintedFile(why) : std::string();
    if (file.empty()) {
        state.SkipWithError(session().ok ? why.c_str() : session().why.c_str());
        return;
    }
    constexpr int kOpens = 20;
    // Pen times go on from open to open, as a person's do.
    quint64 stamp = 0;
    std::vector<double> undos;
    int unseen = 0;
    for (auto _ : state) {
        double total = 0;
        for (int open = 0; open < kOpens; ++open) {
            state.PauseTiming();
            krHost::HostWindow* window = deskbench::openPaintedPage(session().app, file, why);
            if (!window || !window->page()->isPainted()) {
                state.SkipWithError(window ? "the opened page did not paint" : why.c_str());
                return;
            }
            const std::vector<std::string> layers = deskbench::paintLayerNames(window->page());
            if (layers.empty() || !deskbench::selectLayer(window->widget(), QString::fromStdString(layers.front()))) {
                state.SkipWithError("the opened page's top paint layer cannot be chosen");
                return;
            }
            window->widget()->raise();
            window->widget()->activateWindow();
            QWidget* w = window->page()->canvasWidget();
            const QImage before = deskbench::shownPicture(w);
            constexpr int kStroke = 40;
            for (int i = 0; i < kStroke; ++i) {
                const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                          : i + 1 == kStroke ? QEvent::TabletRelease
                                                             : QEvent::TabletMove;
                eventToFrame(w, [&] { sendPen(w, type, 200 + 12 * i, 250 + 5 * open, stamp += 4); });
            }
            if (deskbench::changedPixels(before, deskbench::shownPicture(w)) <= 0) {
                state.SkipWithError("a stroke after an open changed no pixel shown");
                return;
            }
            deskbench::ScreenFrames shown(w);
            state.ResumeTiming();
            const double u = shown.time(w, [&] { session().app.undo(window); });
            state.PauseTiming();
            unseen += shown.unseen;
            undos.push_back(u);
            total += u;
            // The window asks whether to save the changed page: "Discard".
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    if (QAbstractButton* discard = box->button(QMessageBox::Discard))
                        discard->click();
            });
            session().app.closeDrawing(window);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        state.SetIterationTime(total / 1000.0);
    }
    if (unseen) {
        state.SkipWithError(deskbench::unseenWhy(unseen, undos, "first undos").c_str());
        return;
    }
    report(state, undos);
}

// The floor of the open: the same file's bytes read into memory.
void BM_PaintedPageRead_plain(benchmark::State& state)
{
    std::string why;
    const std::string file = session().ok ? paintedFile(why) : std::string();
    if (file.empty()) {
        state.SkipWithError(session().ok ? why.c_str() : session().why.c_str());
        return;
    }
    std::vector<char> bytes(static_cast<size_t>(std::filesystem::file_size(file)));
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        std::ifstream in(file, std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
        state.SetIterationTime(ms(Clock::now() - t0) / 1000.0);
    }
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
}

// The first save of the painted page after a stroke: the file opened
// afresh in a window, a stroke painted, then saved under a new name, the
// save alone timed; the window is closed and the copy removed after each
// run.
void BM_PaintedPageSaveAfterStroke(benchmark::State& state)
{
    std::string why;
    const std::string file = session().ok ? paintedFile(why) : std::string();
    if (file.empty()) {
        state.SkipWithError(session().ok ? why.c_str() : session().why.c_str());
        return;
    }
    const std::string copy = scratchFolder() + "/bench-painted-saved.ils";
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        krHost::HostWindow* window = deskbench::openPaintedPage(session().app, file, why);
        if (!window) {
            state.SkipWithError(why.c_str());
            return;
        }
        QWidget* w = window->page()->canvasWidget();
        deskbench::clickIn(window->widget(), "toolPaint");
        for (int i = 0; i < 40; ++i)
            sendPen(w, i == 0 ? QEvent::TabletPress : i == 39 ? QEvent::TabletRelease : QEvent::TabletMove,
                    200 + 10 * i, 300, 4 * i);
        w->repaint();
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        const bool saved = window->page()->saveAs(copy, why);
        state.SetIterationTime(ms(Clock::now() - t0) / 1000.0);
        state.PauseTiming();
        if (!saved) {
            state.SkipWithError(("the save failed: " + why).c_str());
            return;
        }
        bytes = static_cast<double>(std::filesystem::file_size(copy));
        session().app.closeDrawing(window);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        std::remove(copy.c_str());
        state.ResumeTiming();
    }
    state.counters["file_mb"] = bytes / 1e6;
}

// The floor of the save: as many bytes as the page file written to a new
// file and closed.
void BM_PaintedPageWrite_plain(benchmark::State& state)
{
    std::string why;
    const std::string file = session().ok ? paintedFile(why) : std::string();
    if (file.empty()) {
        state.SkipWithError(session().ok ? why.c_str() : session().why.c_str());
        return;
    }
    std::vector<char> bytes(static_cast<size_t>(std::filesystem::file_size(file)));
    std::ifstream(file, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string copy = scratchFolder() + "/bench-painted-plain.bin";
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        {
            std::ofstream out(copy, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        state.SetIterationTime(ms(Clock::now() - t0) / 1000.0);
        state.PauseTiming();
        std::remove(copy.c_str());
        state.ResumeTiming();
    }
    state.counters["file_mb"] = static_cast<double>(bytes.size()) / 1e6;
}
#endif

// The real program from exec to its first painted frame: a script that
// quits at once runs only after that frame, so the run's whole time,
// shut-down included, bounds it from above.
void BM_StartupToFirstFrame(benchmark::State& state)
{
    const std::string folder = benchFolder();
    const std::string script = scratchFolder() + "/bench-quit.txt";
    std::ofstream(script) << "key Ctrl+Q\n";
    std::vector<double> runs;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string program = folder + "/quillcraft";
            ::execl(program.c_str(), program.c_str(), "--style", "Fusion", "--script", script.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const double d = ms(Clock::now() - t0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("quillcraft did not start and quit cleanly");
            return;
        }
        runs.push_back(d);
        state.SetIterationTime(d / 1000.0);
    }
    deskbench::reportCores(state);
    state.counters["p50_ms"] = percentile(runs, 0.50);
    state.counters["p99_ms"] = percentile(runs, 0.99);
}

// The window system seen from outside the program: X's own calls and the
// test extension's fake input, loaded at run time (no headers of the
// extension are needed, and the bench runs where they are absent).
struct OutsideX {
    // X's own types, opaque here: its headers clash with the toolkit's.
    using Display = void;
    using XImage = void;
    using Window = unsigned long;
    static constexpr unsigned long kAllPlanes = ~0ul;
    static constexpr int kZPixmap = 2;
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
    Display* (*open)(const char*) = nullptr;
    int (*close)(Display*) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    Window (*root)(Display*) = nullptr;
    XImage* (*getImage)(Display*, Window, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    unsigned long (*getPixel)(XImage*, int, int) = nullptr;
    int (*destroyImage)(XImage*) = nullptr;
    int (*motion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*button)(Display*, unsigned, int, unsigned long) = nullptr;
    OutsideX()
    {
        if (!x11 || !xtst)
            return;
        open = reinterpret_cast<decltype(open)>(::dlsym(x11, "XOpenDisplay"));
        close = reinterpret_cast<decltype(close)>(::dlsym(x11, "XCloseDisplay"));
        flush = reinterpret_cast<decltype(flush)>(::dlsym(x11, "XFlush"));
        sync = reinterpret_cast<decltype(sync)>(::dlsym(x11, "XSync"));
        root = reinterpret_cast<decltype(root)>(::dlsym(x11, "XDefaultRootWindow"));
        getImage = reinterpret_cast<decltype(getImage)>(::dlsym(x11, "XGetImage"));
        getPixel = reinterpret_cast<decltype(getPixel)>(::dlsym(x11, "XGetPixel"));
        destroyImage = reinterpret_cast<decltype(destroyImage)>(::dlsym(x11, "XDestroyImage"));
        motion = reinterpret_cast<decltype(motion)>(::dlsym(xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<decltype(button)>(::dlsym(xtst, "XTestFakeButtonEvent"));
    }
    bool ok() const
    {
        return open && close && flush && sync && root && getImage && getPixel && destroyImage && motion && button;
    }
    // The screen's pixels of the box, as X gives them.
    std::vector<uint32_t> grab(Display* d, int x, int y, int w, int h) const
    {
        std::vector<uint32_t> out;
        XImage* image = getImage(d, root(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), kAllPlanes,
                                 kZPixmap);
        if (!image)
            return out;
        out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                out.push_back(static_cast<uint32_t>(getPixel(image, i, j)) & 0xffffffu);
        destroyImage(image);
        return out;
    }
};

// A virtual X server of its own and the program on it, opening a file;
// both ended with the object.
struct OutsideProgram {
    pid_t server = -1, program = -1;
    char display[32] = {};
    OutsideX::Display* x = nullptr;
    const OutsideX& api;
    OutsideProgram(const OutsideX& with, const std::string& file, std::string& why) : api(with)
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            why = "no pipe";
            return;
        }
        server = ::fork();
        if (server == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char number[32] = {};
        const ssize_t n = ::read(fds[0], number, sizeof number - 1);
        ::close(fds[0]);
        if (n <= 0) {
            why = "Xvfb did not start";
            return;
        }
        std::snprintf(display, sizeof display, ":%d", std::atoi(number));
        x = api.open(display);
        if (!x) {
            why = "cannot reach the virtual X server";
            return;
        }
        program = ::fork();
        if (program == 0) {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("DISPLAY", display, 1);
            const std::string path = benchFolder() + "/quillcraft";
            if (file.empty())
                ::execl(path.c_str(), path.c_str(), "--style", "Fusion", static_cast<char*>(nullptr));
            else
                ::execl(path.c_str(), path.c_str(), "--style", "Fusion", file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~OutsideProgram()
    {
        if (x)
            api.close(x);
        for (pid_t p : {program, server})
            if (p > 0) {
                ::kill(p, SIGTERM);
                ::waitpid(p, nullptr, 0);
            }
    }
    // Until the box shows the same non-black picture twice in a row a
    // tenth of a second apart: the window is up and drawn.
    bool settled(int bx, int by, int bw, int bh)
    {
        std::vector<uint32_t> last;
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<uint32_t> now = api.grab(x, bx, by, bw, bh);
            const bool drawn = std::any_of(now.begin(), now.end(), [](uint32_t p) { return p != 0; });
            if (drawn && now == last)
                return true;
            last = std::move(now);
        }
        return false;
    }
};

// From outside the program: an X motion event of a held button in, then
// the screen read back until the pixels around the pointer change; the
// time between is what a painter sees. Layers 0: the drawing window's
// canvas; 1 and 20: a page of that many paint layers, with a vector layer
// on top (the active one, whose pen shows its ink as it moves) where asked.
void outsideMotionToPixels(benchmark::State& state, int layers, bool vector)
{
    static const OutsideX api;
    if (!api.ok()) {
        state.SkipWithError("libX11 or libXtst is not on this machine");
        return;
    }
    std::string file;
    if (layers > 0) {
        // The page made in the bench's own session, saved as a page file.
        Session& s = session();
        if (!s.ok) {
            state.SkipWithError(s.why.c_str());
            return;
        }
        const std::string png = benchFolder() + "/bench-outside.png";
        QImage paper(1000, 700, QImage::Format_ARGB32);
        paper.fill(QColor(230, 236, 250));
        std::string why;
        if (!paper.save(QString::fromStdString(png), "PNG") || !s.app.openFile(png, why)) {
            state.SkipWithError(("cannot open the page picture: " + why).c_str());
            return;
        }
        krHost::HostWindow* page = s.app.windows().back();
        auto* add = page->widget()->findChild<QPushButton*>(QStringLiteral("addLayer"));
        for (int i = 1; add && i < layers; ++i)
            add->click();
        if (vector) {
            auto* addVector = page->widget()->findChild<QPushButton*>(QStringLiteral("addVectorLayer"));
            if (!addVector) {
                state.SkipWithError("the page has no Add Vector button");
                return;
            }
            addVector->click();
        }
        file = benchFolder() + "/bench-outside-" + std::to_string(layers) + (vector ? "-vector" : "") + ".ils";
        if (!page->page() || !page->page()->saveAs(file, why)) {
            state.SkipWithError(("cannot save the page: " + why).c_str());
            return;
        }
    }
    std::string why;
    OutsideProgram run(api, file, why);
    if (!run.x || run.program <= 0) {
        state.SkipWithError(why.c_str());
        return;
    }
    // Screen pixels; the window fills the screen from its top left.
    // Steps as long as the default brush's dab spacing: every motion lays
    // paint, as every motion extends the drawing window's line.
    const int x0 = 40, step = 24, box = 10;
    if (!run.settled(x0, 160, 900, 480)) {
        state.SkipWithError("the window did not show");
        return;
    }
    std::vector<double> latencies;
    int missed = 0;
    for (auto _ : state) {
        double total = 0;
        for (int y = 200; y <= 600; y += 100) {
            api.motion(run.x, -1, x0, y, 0);
            api.button(run.x, 1, 1, 0);
            api.sync(run.x, 0);
            for (int i = 1; i <= 38; ++i) {
                const int px = x0 + step * i;
                // The pointer and the step behind it, where the brush's
                // smoothing lays its paint a little after the pointer.
                const std::vector<uint32_t> before = api.grab(run.x, px - 3 * box, y - box, 4 * box, 2 * box);
                const Clock::time_point t0 = Clock::now();
                api.motion(run.x, -1, px, y, 0);
                api.flush(run.x);
                bool changed = false;
                while (!changed && ms(Clock::now() - t0) < 500)
                    changed = api.grab(run.x, px - 3 * box, y - box, 4 * box, 2 * box) != before;
                const double d = ms(Clock::now() - t0);
                if (!changed) {
                    ++missed;
                    continue;
                }
                latencies.push_back(d);
                total += d;
            }
            api.button(run.x, 1, 0, 0);
            api.sync(run.x, 0);
        }
        state.SetIterationTime(total / 1000.0);
    }
    if (latencies.empty()) {
        state.SkipWithError("no motion changed the pixels at the pointer");
        return;
    }
    deskbench::reportCores(state);
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["missed"] = missed;
    state.counters["events"] = static_cast<double>(latencies.size());
}

void BM_OutsideMotionToPixels(benchmark::State& state) { outsideMotionToPixels(state, int(state.range(0)), false); }
void BM_OutsideVectorMotionToPixels(benchmark::State& state)
{
    outsideMotionToPixels(state, int(state.range(0)), true);
}

} // namespace

BENCHMARK(BM_OutsideMotionToPixels)->Arg(0)->Arg(1)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutsideVectorMotionToPixels)->Arg(1)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
// One run draws every stroke: the time is the sum of the event latencies.
BENCHMARK(BM_PenEventToRepaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetPenEvent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Range 0 pans, 1 zooms; each run makes 400 view moves.
BENCHMARK(BM_ViewMoveFrame)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetViewMove)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#if KR_HOST_PAGES
// A 1,000-sample stroke on the 4096x4096 page of 20 layers, beside the
// floor; range 0 the page of empty layers, 1 the painted page.
BENCHMARK(BM_PagePenEventToRepaint)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagePenEventWholeRedraw)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagePenUp)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageUndoRedo)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFirstEventsAfterUndo)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagePenAfterHistory)
    ->ArgNames({"fitted", "after"})
    ->ArgsProduct({{0, 1}, {kPenAfterNothing, kPenAfterUndo, kPenAfterThreeUndos, kPenAfterRedo, kPenAfterSave}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePagePenEvent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The plain page at 1:1; the painted page at 1:1 and fitted, its layer as
// it is, at 50 %, in a folder, in multiply, masked and with a drop shadow;
// the grips fitted.
BENCHMARK(BM_PageTransformDrag)
    ->ArgNames({"painted", "fitted", "composed", "grip"})
    ->Args({0, 0, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({1, 0, 1, 0})
    ->Args({1, 1, 1, 0})
    ->Args({1, 0, 2, 0})
    ->Args({1, 1, 2, 0})
    ->Args({1, 0, 3, 0})
    ->Args({1, 1, 3, 0})
    ->Args({1, 0, 4, 0})
    ->Args({1, 1, 4, 0})
    ->Args({1, 0, 5, 0})
    ->Args({1, 1, 5, 0})
    ->Args({1, 1, 0, 1})
    ->Args({1, 1, 0, 2})
    ->Args({1, 1, 0, 3})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedPageOpenToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedPageFirstUndoAfterOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedPageRead_plain)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedPageSaveAfterStroke)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedPageWrite_plain)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif
