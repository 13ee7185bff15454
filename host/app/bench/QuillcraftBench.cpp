// The desktop program's response: start-up to its first painted frame (the
// real program, started afresh each run), a pen event to the end of the
// frame that shows it, beside a bare widget painting the same polyline
// with QPainter, pen-up (fit, entity, repaint), and pan and zoom frames over
// the drawn curves beside a bare widget moving the same prepared image.
// Latencies are wall time per event; each run reports their p50 and p99.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QImage>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>

#include "HostApp.h"
#include "HostPage.h"
#if KR_HOST_PAGES
#include "IllustrationPage.h"
#endif
#include <QPushButton>
#include "Sketch.h"
#include "SketchCanvas.h"
#include "Widgets/QtInteractivePane.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string benchFolder()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
    return path.substr(0, path.rfind('/'));
}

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

QPointingDevice* benchPen()
{
    static QPointingDevice* pen =
        new QPointingDevice(QStringLiteral("bench pen"), 7101, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 0);
    return pen;
}

void sendPen(QWidget* w, QEvent::Type type, double x, double y, quint64 stampMs)
{
    const QPointF local(x, y);
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent e(type, benchPen(), local, w->mapToGlobal(local), 0.6, 0.0f, 0.0f, 0.0f, 0.0, 0.0f,
                   Qt::NoModifier, button, buttons);
    e.setTimestamp(stampMs);
    QApplication::sendEvent(w, &e);
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    return v[k];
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
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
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
        if (!ok)
            why = failure.step + ": " + failure.detail;
        else
            for (int i = 0; i < 50 && !pane()->isPainted(); ++i)
                QCoreApplication::processEvents();
    }
    krHost::HostWindow* window() { return app.windows().front(); }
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

void report(benchmark::State& state, const std::vector<double>& latencies)
{
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["events"] = static_cast<double>(latencies.size());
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

// A 4096x4096 page of 20 paint layers, opened from a picture of that size
// as a user would, in a window of its own; null with why.
krHost::HostWindow* bigPage(std::string& why)
{
    static krHost::HostWindow* page = nullptr;
    if (page)
        return page;
    Session& s = session();
    const std::string png = benchFolder() + "/bench-page-4096.png";
    QImage paper(4096, 4096, QImage::Format_ARGB32);
    paper.fill(QColor(230, 236, 250));
    if (!paper.save(QString::fromStdString(png), "PNG")) {
        why = "cannot write " + png;
        return nullptr;
    }
    if (!s.app.openFile(png, why))
        return nullptr;
    for (krHost::HostWindow* w : s.app.windows())
        if (w->page())
            page = w;
    if (!page) {
        why = "the picture did not open as a page";
        return nullptr;
    }
    auto* add = page->widget()->findChild<QPushButton*>(QStringLiteral("addLayer"));
    for (int i = 0; add && i < 19; ++i)
        add->click();
    page->widget()->resize(1280, 800);
    page->widget()->show();
    for (int i = 0; i < 50 && !page->page()->isPainted(); ++i)
        QCoreApplication::processEvents();
    return page;
}

// Samples of the page stroke: 1,000 by the measure; fewer in a quick run.
int pageSamples()
{
    const char* n = std::getenv("QUILLCRAFT_BENCH_PAGE_SAMPLES");
    return n ? std::max(2, std::atoi(n)) : strokeSamples();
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

// One event sent and the frame that shows it painted.
template <class Send> double eventToFrame(QWidget* w, Send send)
{
    const Clock::time_point t0 = Clock::now();
    send();
    w->repaint();
    return ms(Clock::now() - t0);
}

// One page stroke of pen events into w, each to its frame, after() run
// before the frame; the pen-up's latency apart. False when a frame was not
// painted.
template <class After>
bool pageStroke(benchmark::State& state, QWidget* w, std::vector<double>& latencies, std::vector<double>& ups,
                After after)
{
    PaintCount painted;
    w->installEventFilter(&painted);
    int unpainted = 0;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < pageSamples(); ++i) {
            double x, y;
            strokePoint(3, i, x, y);
            const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                      : i + 1 == pageSamples() ? QEvent::TabletRelease
                                                                 : QEvent::TabletMove;
            const int before = painted.frames;
            const double d = eventToFrame(w, [&] {
                sendPen(w, type, x, y, 4 * i);
                after();
            });
            unpainted += painted.frames == before;
            (type == QEvent::TabletRelease ? ups : latencies).push_back(d);
            total += d;
        }
        state.SetIterationTime(total / 1000.0);
    }
    w->removeEventFilter(&painted);
    state.counters["frames"] = painted.frames;
    if (unpainted) {
        state.SkipWithError("some pen events were timed without a painted frame");
        return false;
    }
    return true;
}

void pagePenEvents(benchmark::State& state, bool wholePage)
{
    std::string why;
    krHost::HostWindow* page = session().ok ? bigPage(why) : nullptr;
    if (!page) {
        state.SkipWithError(session().ok ? why.c_str() : session().why.c_str());
        return;
    }
    krHost::HostPage* shown = page->page();
    QWidget* w = shown->canvasWidget();
    std::vector<double> latencies, ups;
    if (!pageStroke(state, w, latencies, ups, [&] {
            if (wholePage)
                shown->redraw();
        }))
        return;
    report(state, latencies);
    state.counters["penup_ms"] = percentile(ups, 0.50);
}

// Each event redraws what it damaged.
void BM_PagePenEventToRepaint(benchmark::State& state) { pagePenEvents(state, false); }

// The same, then the whole page composited and converted again, as every
// event did before the canvas kept its picture.
void BM_PagePenEventWholeRedraw(benchmark::State& state) { pagePenEvents(state, true); }

// A short stroke, undone; then the first events of the next stroke, each
// to its frame: an undo must leave no work behind for them.
void BM_PageFirstEventsAfterUndo(benchmark::State& state)
{
    std::string why;
    krHost::HostWindow* page = session().ok ? bigPage(why) : nullptr;
    if (!page) {
        state.SkipWithError(session().ok ? why.c_str() : session().why.c_str());
        return;
    }
    QWidget* w = page->page()->canvasWidget();
    PaintCount painted;
    w->installEventFilter(&painted);
    std::vector<double> latencies, undos;
    int unpainted = 0;
    constexpr int kStroke = 12;
    for (auto _ : state) {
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
                total += d;
            }
        }
        state.SetIterationTime(total / 1000.0);
    }
    w->removeEventFilter(&painted);
    if (unpainted) {
        state.SkipWithError("some pen events were timed without a painted frame");
        return;
    }
    report(state, latencies);
    state.counters["undo_ms"] = percentile(undos, 0.50);
}

// The floor: a bare widget painting the same prepared 4096x4096 picture on
// each pen event.
void BM_BarePagePenEvent(benchmark::State& state)
{
    std::string why;
    krHost::HostWindow* page = session().ok ? bigPage(why) : nullptr;
    if (!page) {
        state.SkipWithError(session().ok ? why.c_str() : session().why.c_str());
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
    std::vector<double> latencies, ups;
    if (!pageStroke(state, w, latencies, ups, [] {}))
        return;
    report(state, latencies);
    state.counters["size"] = w->width() * 10000.0 + w->height();
}

// The real program from exec to its first painted frame: a script that
// quits at once runs only after that frame, so the run's whole time,
// shut-down included, bounds it from above.
void BM_StartupToFirstFrame(benchmark::State& state)
{
    const std::string folder = benchFolder();
    const std::string script = folder + "/bench-quit.txt";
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
    state.counters["p50_ms"] = percentile(runs, 0.50);
    state.counters["p99_ms"] = percentile(runs, 0.99);
}

} // namespace

BENCHMARK(BM_StartupToFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
// One run draws every stroke: the time is the sum of the event latencies.
BENCHMARK(BM_PenEventToRepaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetPenEvent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Range 0 pans, 1 zooms; each run makes 400 view moves.
BENCHMARK(BM_ViewMoveFrame)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetViewMove)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// A 1,000-sample stroke on the 4096x4096 page of 10 layers, beside the floor.
BENCHMARK(BM_PagePenEventToRepaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagePenEventWholeRedraw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFirstEventsAfterUndo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePagePenEvent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
