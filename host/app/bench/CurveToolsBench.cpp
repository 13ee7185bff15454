// Curves on the painted page (PaintedPage.h: 4096x4096, 20 painted paint
// layers and a vector layer of 1,000 curves of which many cross, saved by
// the page and opened from that file), in the program's own window: a pen
// event on the vector layer to the frame that shows it, the pen-up to the
// frame that shows the fitted curve (on a second vector layer topped up to
// a number of curves, the new strokes crossing them or not), a reshape grip
// drag and a drag of 100 selected curves, each event to its frame, beside a
// bare widget painting the same prepared picture on each event. Each run
// checks that it changed what it drags and takes its steps back, so that
// every repetition starts from the same page. Latencies are wall time;
// each run reports p50/p99.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabletEvent>
#include <QWidget>

#include "DesktopBench.h"
#include "HostApp.h"
#include "HostPage.h"
#include "IllustrationPage.h"
#include "PaintedPage.h"

namespace {

using deskbench::benchFolder;
using deskbench::Clock;
using deskbench::eventToFrame;
using deskbench::ms;
using deskbench::percentile;
using deskbench::report;
using deskbench::sendMouse;
using deskbench::sendPen;

using deskbench::benchCurveCount;
using deskbench::crossingCurvePoint;

// The run's own folder for the page file, removed at exit.
struct CurveRunFolder {
    std::string path;
    CurveRunFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillcraft_curves_bench.XXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~CurveRunFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

struct CurvePage {
    krHost::HostApp app;
    krHost::HostWindow* window = nullptr;
    QWidget* canvas = nullptr;
    bool ok = false;
    std::string why;
    quint64 stamp = 0;
    CurveRunFolder folder;
    // Curves on the second vector layer, the pen-up benchmarks' own.
    int penUpCurves = -1;

    bool click(const char* name) { return deskbench::clickIn(window->widget(), name); }
    CurvePage()
    {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        krHost::HostAppOptions options;
        options.kernel.configPath = benchFolder() + "/quillcraft.config.xml";
        options.style = "Fusion";
        static char name[] = "quillcraft_curves_bench";
        static char* argv[] = {name, nullptr};
        krHost::HostFailure failure;
        app.setPageKind(krHost::illustrationPageKind());
        if (!app.start("quillcraft_curves_bench", 1, argv, options, failure)) {
            why = failure.step + ": " + failure.detail;
            return;
        }
        if (folder.path.empty()) {
            why = "no folder for the page file";
            return;
        }
        const std::string file = folder.path + "/bench-curves-painted.ils";
        if (!deskbench::makePaintedPage(app, folder.path, file, benchCurveCount(), why))
            return;
        window = deskbench::openPaintedPage(app, file, why);
        if (!window)
            return;
        canvas = window->page()->canvasWidget();
        // Opened as it was saved: fitted, the curves where they were drawn.
        if (!deskbench::selectLayer(window->widget(), QStringLiteral("Vector 1"))) {
            why = "the page has no \"Vector 1\"";
            return;
        }
        canvas->repaint();
        ok = true;
    }
    // The steps a run made taken back: as many as the history grew by, or
    // the number the run knows it made where the history stands at its
    // limit and grows no more.
    void undoTo(size_t steps, size_t made)
    {
        // Counted once: the page's dump reads every layer's pixels.
        const size_t now = deskbench::historyLength(window->page());
        const size_t grown = now > steps ? now - steps : 0;
        const size_t n = made > 0 && grown != made ? made : grown;
        for (size_t i = 0; i < n; ++i)
            window->page()->undo();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
};

CurvePage& curvePage()
{
    static CurvePage* p = new CurvePage;
    return *p;
}

// The page's curves as its dump gives them, one line a curve.
std::vector<std::string> curveLines(CurvePage& p)
{
    std::ostringstream out;
    p.window->page()->dump(out);
    const std::string text = out.str();
    std::vector<std::string> lines;
    const size_t from = text.find("\"curves\":\"");
    const size_t to = from == std::string::npos ? from : text.find('"', from + 10);
    for (size_t at = from + 10; from != std::string::npos && at < to;) {
        const size_t end = std::min(text.find("\\n", at), to);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// How many curves of the page differ from the lines taken before.
double changedCurves(CurvePage& p, const std::vector<std::string>& before)
{
    const std::vector<std::string> now = curveLines(p);
    std::vector<std::string> gone;
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(gone));
    return static_cast<double>(gone.size());
}

bool ready(benchmark::State& state)
{
    CurvePage& p = curvePage();
    if (!p.ok)
        state.SkipWithError(p.why.c_str());
    return p.ok;
}

// The strokes the vector layers of the page hold, from its dump.
double vectorStrokes(CurvePage& p)
{
    std::ostringstream out;
    p.window->page()->dump(out);
    const std::string d = out.str();
    double strokes = 0;
    for (size_t at = d.find("\"strokes\":"); at != std::string::npos; at = d.find("\"strokes\":", at + 1))
        strokes += std::atof(d.c_str() + at + 10);
    return strokes;
}

// A 500-sample pen stroke on the vector layer of the prepared curves,
// across them, each event to its frame; the pen-ups of 20 such strokes
// apart. The strokes are taken back after each run.
void BM_VectorPenEvent(benchmark::State& state)
{
    if (!ready(state))
        return;
    CurvePage& p = curvePage();
    p.click("toolPaint");
    deskbench::selectLayer(p.window->widget(), QStringLiteral("Vector 1"));
    std::vector<double> events, ups;
    double added = -1;
    const int strokes = std::getenv("KR_BENCH_QUICK") != nullptr ? 5 : 20;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(p.window->page());
        const double before = vectorStrokes(p);
        state.ResumeTiming();
        double total = 0;
        for (int s = 0; s < strokes; ++s)
            for (int i = 0; i < 500; ++i) {
                const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                          : i == 499 ? QEvent::TabletRelease
                                                     : QEvent::TabletMove;
                const double x = 40 + 1.2 * i, y = 200 + 3 * s + 10 * std::sin(i * 0.05);
                const double d = eventToFrame(p.canvas, [&] { sendPen(p.canvas, type, x, y, p.stamp += 4); });
                (type == QEvent::TabletRelease ? ups : events).push_back(d);
                total += d;
            }
        state.SetIterationTime(total / 1000.0);
        state.PauseTiming();
        const double now = vectorStrokes(p) - before;
        added = added < 0 || now < added ? now : added;
        p.undoTo(steps, static_cast<size_t>(strokes));
        state.ResumeTiming();
    }
    deskbench::reportPage(state, p.window->page());
    state.counters["strokes_added"] = added;
    if (added <= 0) {
        state.SkipWithError("the strokes added no vector stroke");
        return;
    }
    report(state, events);
    state.counters["penup_p50_ms"] = percentile(ups, 0.50);
    state.counters["penup_max_ms"] = percentile(ups, 1.0);
}

// Vector pen-up with range(0) curves on the layer (a second vector layer,
// topped up in the order the runs are registered) and the new strokes
// crossing them (range 1 = 1) or beside them (0): 10 strokes of 60 events,
// each pen-up to the frame that shows the fitted curve; taken back after
// each run.
void BM_VectorPenUp(benchmark::State& state)
{
    if (!ready(state))
        return;
    CurvePage& p = curvePage();
    const int want = static_cast<int>(state.range(0));
    const bool crossing = state.range(1) == 1;
    p.click("toolPaint");
    if (p.penUpCurves < 0) {
        p.click("addVectorLayer");
        p.penUpCurves = 0;
    }
    if (!deskbench::selectLayer(p.window->widget(), QStringLiteral("Vector 2"))) {
        state.SkipWithError("the page has no \"Vector 2\"");
        return;
    }
    if (want < p.penUpCurves) {
        state.SkipWithError("the pen-up runs must go up in the number of curves");
        return;
    }
    deskbench::drawCrossingCurves(p.canvas, p.penUpCurves, want, p.stamp);
    p.penUpCurves = want;
    p.canvas->repaint();
    const int strokes = std::getenv("KR_BENCH_QUICK") != nullptr ? 5 : 10;
    std::vector<double> ups;
    double added = -1;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(p.window->page());
        const double before = vectorStrokes(p);
        state.ResumeTiming();
        double total = 0;
        for (int s = 0; s < strokes; ++s)
            for (int i = 0; i < 60; ++i) {
                const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                          : i == 59 ? QEvent::TabletRelease
                                                    : QEvent::TabletMove;
                // Across the rows of curves, or in the free room right of them.
                const double x = crossing ? 30 + 11 * i : 780 + 2 * s;
                const double y = crossing ? 40 + 60 * s + 6 * std::sin(i * 0.2) : 40 + 11 * i;
                const double d = eventToFrame(p.canvas, [&] { sendPen(p.canvas, type, x, y, p.stamp += 4); });
                if (type == QEvent::TabletRelease) {
                    ups.push_back(d);
                    total += d;
                }
            }
        state.SetIterationTime(total / 1000.0);
        state.PauseTiming();
        const double now = vectorStrokes(p) - before;
        added = added < 0 || now < added ? now : added;
        p.undoTo(steps, static_cast<size_t>(strokes));
        state.ResumeTiming();
    }
    deskbench::reportPage(state, p.window->page());
    state.counters["layer_curves"] = want;
    state.counters["crossing"] = crossing;
    state.counters["strokes_added"] = added;
    if (added <= 0) {
        state.SkipWithError("the strokes added no vector stroke");
        return;
    }
    report(state, ups);
}

// A mouse drag of n motions from a to b through the canvas, each event to
// its frame; the release's time apart.
void drag(CurvePage& p, double x0, double y0, double x1, double y1, int n, std::vector<double>& moves,
          std::vector<double>& releases)
{
    eventToFrame(p.canvas, [&] { sendMouse(p.canvas, QEvent::MouseButtonPress, x0, y0, p.stamp += 4); });
    for (int i = 1; i <= n; ++i) {
        const double x = x0 + (x1 - x0) * i / n, y = y0 + (y1 - y0) * i / n;
        moves.push_back(eventToFrame(p.canvas, [&] { sendMouse(p.canvas, QEvent::MouseMove, x, y, p.stamp += 4); }));
    }
    releases.push_back(
        eventToFrame(p.canvas, [&] { sendMouse(p.canvas, QEvent::MouseButtonRelease, x1, y1, p.stamp += 4); }));
}

// The reshape tool's grip dragged 100 motions from a prepared curve.
void BM_ReshapeGripDrag(benchmark::State& state)
{
    if (!ready(state))
        return;
    CurvePage& p = curvePage();
    deskbench::selectLayer(p.window->widget(), QStringLiteral("Vector 1"));
    std::vector<double> moves, releases;
    double changed = -1;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(p.window->page());
        const std::vector<std::string> before = curveLines(p);
        p.click("toolReshape");
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        // Five curves spread over the layer's rows.
        for (int k = 0; k < 5; ++k) {
            double x, y;
            crossingCurvePoint(benchCurveCount() / 10 + k * (benchCurveCount() / 5) + 12, 2, x, y);
            drag(p, x, y, x + 6, y + 8, 100, moves, releases);
        }
        state.SetIterationTime(ms(Clock::now() - t0) / 1000.0);
        state.PauseTiming();
        p.click("finishTool");
        const double now = changedCurves(p, before);
        changed = changed < 0 || now < changed ? now : changed;
        p.undoTo(steps, 0);
        state.ResumeTiming();
    }
    deskbench::reportPage(state, p.window->page());
    state.counters["curves_changed"] = changed;
    if (changed <= 0) {
        state.SkipWithError("the grip drags changed no curve");
        return;
    }
    report(state, moves);
    state.counters["release_p50_ms"] = percentile(releases, 0.50);
    // The first motion of a drag starts the reshape: apart, so that the
    // tail says which motions cost it.
    std::vector<double> first, later;
    for (size_t i = 0; i < moves.size(); ++i)
        (i % 100 == 0 ? first : later).push_back(moves[i]);
    state.counters["first_move_max_ms"] = percentile(first, 1.0);
    state.counters["later_moves_p99_ms"] = percentile(later, 0.99);
}

// 100 curves (four rows) selected by a band, then dragged 100 motions.
void BM_SelectionDrag100(benchmark::State& state)
{
    if (!ready(state))
        return;
    CurvePage& p = curvePage();
    deskbench::selectLayer(p.window->widget(), QStringLiteral("Vector 1"));
    std::vector<double> moves, releases, bands;
    double changed = -1;
    // Four rows of 25 in the middle of the layer's curves.
    const int first = std::max(0, (benchCurveCount() / 25) / 2 - 2) * 25;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t steps = deskbench::historyLength(p.window->page());
        const std::vector<std::string> before = curveLines(p);
        p.click("toolSelect");
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < 3; ++k) {
            // The band round the rows where they lie now, then a drag from
            // one of them.
            double x0, y0, x1, y1;
            crossingCurvePoint(first, 0, x0, y0);
            crossingCurvePoint(first + 99, 7, x1, y1);
            x0 += 10 * k, x1 += 10 * k, y0 += 10 * k, y1 += 10 * k;
            drag(p, x0 - 4, y0 - 30, x1 + 4, y1 + 30, 4, bands, bands);
            double x, y;
            crossingCurvePoint(first + 50, 3, x, y);
            drag(p, x + 10 * k, y + 10 * k, x + 10 * (k + 1), y + 10 * (k + 1), 100, moves, releases);
        }
        state.SetIterationTime(ms(Clock::now() - t0) / 1000.0);
        state.PauseTiming();
        p.click("finishTool");
        const double now = changedCurves(p, before);
        changed = changed < 0 || now < changed ? now : changed;
        p.undoTo(steps, 0);
        state.ResumeTiming();
    }
    deskbench::reportPage(state, p.window->page());
    state.counters["curves_changed"] = changed;
    if (changed <= 0) {
        state.SkipWithError("the selection drags changed no curve");
        return;
    }
    report(state, moves);
    state.counters["release_p50_ms"] = percentile(releases, 0.50);
}

// The floor: a bare widget painting the same prepared 4096x4096 picture on
// each pen event, in the size of the page's canvas.
void BM_BareCurvePagePenEvent(benchmark::State& state)
{
    if (!ready(state))
        return;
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
    static Bare* w = [] {
        auto* b = new Bare;
        b->image.fill(QColor(230, 236, 250));
        b->resize(curvePage().canvas->size());
        b->show();
        for (int guard = 0; !b->frames && guard < 100; ++guard)
            QCoreApplication::processEvents();
        return b;
    }();
    std::vector<double> events;
    quint64 stamp = 0;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < 500; ++i) {
            const QEvent::Type type = i == 0 ? QEvent::TabletPress : i == 499 ? QEvent::TabletRelease
                                                                             : QEvent::TabletMove;
            const double d = eventToFrame(w, [&] { sendPen(w, type, 40 + 1.2 * i, 700, stamp += 4); });
            events.push_back(d);
            total += d;
        }
        state.SetIterationTime(total / 1000.0);
    }
    report(state, events);
}

} // namespace

BENCHMARK(BM_VectorPenEvent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReshapeGripDrag)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionDrag100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// After the drags, whose steps it cannot count once the top-ups fill the
// history. The quick mode only at no curves and at the page's number.
BENCHMARK(BM_VectorPenUp)
    ->Apply([](benchmark::internal::Benchmark* b) {
        std::vector<int> counts = {0, 100, 500, 1000};
        if (std::getenv("KR_BENCH_QUICK") != nullptr)
            counts = {0, benchCurveCount()};
        for (int n : counts)
            for (int crossing : {0, 1})
                b->Args({n, crossing});
    })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCurvePagePenEvent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
