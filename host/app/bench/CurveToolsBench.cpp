// Curves on a 4096x4096 page of 10 paint layers and a vector layer of
// 1,000 curves, in the program's own window: a pen event on the vector
// layer to the frame that shows it, the pen-up to the frame that shows the
// fitted curve, a reshape grip drag and a drag of 100 selected curves,
// each event to its frame, beside a bare widget painting the same prepared
// picture on each event. Latencies are wall time; each run reports p50/p99.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <cstdlib>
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

namespace {

using deskbench::benchFolder;
using deskbench::Clock;
using deskbench::eventToFrame;
using deskbench::ms;
using deskbench::percentile;
using deskbench::report;
using deskbench::sendMouse;
using deskbench::sendPen;

// Curves the page is given: 1,000 by the measure; fewer in a quick run.
int curveCount()
{
    const char* n = std::getenv("QUILLCRAFT_BENCH_CURVES");
    return n ? std::max(100, std::atoi(n)) : 1000;
}

// Where the k-th prepared curve's i-th of 8 samples lies on the canvas:
// 40 rows of 25 short waves.
void curvePoint(int k, int i, double& x, double& y)
{
    x = 20 + (k % 25) * 28 + i * 3;
    y = 20 + (k / 25) * 16 + 4 * std::sin(i * 0.8);
}

struct CurvePage {
    krHost::HostApp app;
    krHost::HostWindow* window = nullptr;
    QWidget* canvas = nullptr;
    bool ok = false;
    std::string why;
    quint64 stamp = 0;

    void click(const char* name)
    {
        if (auto* b = window->widget()->findChild<QPushButton*>(QString::fromLatin1(name)))
            b->click();
    }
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
        const std::string png = benchFolder() + "/bench-curves-4096.png";
        QImage paper(4096, 4096, QImage::Format_ARGB32);
        paper.fill(QColor(230, 236, 250));
        if (!paper.save(QString::fromStdString(png), "PNG") || !app.openFile(png, why)) {
            why = why.empty() ? "cannot write " + png : why;
            return;
        }
        for (krHost::HostWindow* w : app.windows())
            if (w->page())
                window = w;
        if (!window) {
            why = "the picture did not open as a page";
            return;
        }
        for (int i = 0; i < 9; ++i)
            click("addLayer");
        click("addVectorLayer");
        window->widget()->resize(1280, 800);
        window->widget()->show();
        for (int i = 0; i < 50 && !window->page()->isPainted(); ++i)
            QCoreApplication::processEvents();
        canvas = window->page()->canvasWidget();
        for (int k = 0; k < curveCount(); ++k)
            for (int i = 0; i < 8; ++i) {
                double x, y;
                curvePoint(k, i, x, y);
                sendPen(canvas, i == 0 ? QEvent::TabletPress : i == 7 ? QEvent::TabletRelease : QEvent::TabletMove,
                        x, y, stamp += 4);
            }
        canvas->repaint();
        ok = true;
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

// A 500-sample pen stroke on the vector layer below the prepared curves,
// each event to its frame; the pen-ups of 20 such strokes apart.
void BM_VectorPenEvent(benchmark::State& state)
{
    if (!ready(state))
        return;
    CurvePage& p = curvePage();
    p.click("toolPaint");
    std::vector<double> events, ups;
    for (auto _ : state) {
        double total = 0;
        for (int s = 0; s < 20; ++s)
            for (int i = 0; i < 500; ++i) {
                const QEvent::Type type = i == 0 ? QEvent::TabletPress
                                          : i == 499 ? QEvent::TabletRelease
                                                     : QEvent::TabletMove;
                const double x = 40 + 1.2 * i, y = 700 + 3 * s + 10 * std::sin(i * 0.05);
                const double d = eventToFrame(p.canvas, [&] { sendPen(p.canvas, type, x, y, p.stamp += 4); });
                (type == QEvent::TabletRelease ? ups : events).push_back(d);
                total += d;
            }
        state.SetIterationTime(total / 1000.0);
    }
    report(state, events);
    state.counters["penup_p50_ms"] = percentile(ups, 0.50);
    state.counters["penup_max_ms"] = percentile(ups, 1.0);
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
    p.click("toolReshape");
    const std::vector<std::string> before = curveLines(p);
    std::vector<double> moves, releases;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < 5; ++k) {
            double x, y;
            curvePoint(300 + 25 * k, 4, x, y);
            drag(p, x, y, x + 6, y + 8, 100, moves, releases);
        }
        state.SetIterationTime(ms(Clock::now() - t0) / 1000.0);
    }
    p.click("finishTool");
    report(state, moves);
    state.counters["release_p50_ms"] = percentile(releases, 0.50);
    state.counters["curves_changed"] = changedCurves(p, before);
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
    p.click("toolSelect");
    const std::vector<std::string> before = curveLines(p);
    std::vector<double> moves, releases, bands;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < 3; ++k) {
            double x0, y0, x1, y1;
            curvePoint(500, 0, x0, y0);
            curvePoint(599, 7, x1, y1);
            drag(p, x0 - 4, y0 - 8, x1 + 4, y1 + 8, 4, bands, bands);
            double x, y;
            curvePoint(550, 0, x, y);
            drag(p, x, y, x + 10, y + 10, 100, moves, releases);
        }
        state.SetIterationTime(ms(Clock::now() - t0) / 1000.0);
    }
    p.click("finishTool");
    report(state, moves);
    state.counters["release_p50_ms"] = percentile(releases, 0.50);
    state.counters["curves_changed"] = changedCurves(p, before);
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
BENCHMARK(BM_BareCurvePagePenEvent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
