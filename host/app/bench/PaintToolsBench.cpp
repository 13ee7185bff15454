// Paint tools on the 4096x4096 pages of 20 paint layers the page benchmarks
// open (range 0 the page of empty layers, 1 the painted page): a gradient
// fill's end chip dragged a motion a frame, and the effects pane's live
// preview with a setting changed a frame, each to the frame that shows it,
// on a layer of the page as it is and on one at an opacity, in a folder or
// in a mode; and an effect's first choice on the painted page opened
// afresh. Each run checks that what it dragged or changed shows, and takes
// its steps back afterwards.
#include <benchmark/benchmark.h>

#if KR_HOST_PAGES

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QPushButton>
#include <QString>
#include <QWheelEvent>
#include <QWidget>

#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "DesktopBench.h"
#include "HeldFrameBench.h"
#include "HostApp.h"
#include "IllustrationPage.h"
#include "PaintedPage.h"
#include "RasterEngine/BrushEngine/PaintColor.h"

// The page of the kind, from the page benchmarks' fixtures.
krHost::HostWindow* benchPage(int kind, std::string& why);
// The painted page's file opened afresh in a window of its own, and the
// window closed.
krHost::HostWindow* benchOpenPaintedPage(std::string& why);
void benchClosePage(krHost::HostWindow* window);
// A part of the run profiled alone (KR_BENCH_PROFILE=PART:CTL,ACK).
void benchProfiled(const char* part, bool on);

namespace {

// The main command's quick mode (scripts/run.sh): one round, half the
// motions and changes; percentiles over 50 events at least either way.
const bool paintToolsQuick = std::getenv("KR_BENCH_QUICK") != nullptr;
const int paintToolsRounds = paintToolsQuick ? 1 : 5;
const int paintToolsMotions = paintToolsQuick ? 52 : 100;
const int paintToolsChanges = paintToolsQuick ? 52 : 100;

using deskbench::eventToFrame;
using deskbench::percentile;
using deskbench::report;
using deskbench::sendMouse;
using deskbench::sendPen;

// The page's window and its canvas.
struct PaintToolsPage {
    krHost::HostWindow* host = nullptr;
    QWidget* window = nullptr;
    QWidget* canvas = nullptr;
    quint64 stamp = 0;
    bool click(const char* name) const
    {
        auto* b = window->findChild<QPushButton*>(QString::fromLatin1(name));
        if (b)
            b->click();
        return b != nullptr;
    }
};

bool paintToolsFindPage(benchmark::State& state, PaintToolsPage& p)
{
    std::string why;
    p.host = benchPage(static_cast<int>(state.range(0)), why);
    if (!p.host) {
        state.SkipWithError(why.c_str());
        return false;
    }
    p.window = p.host->widget();
    p.canvas = p.host->page()->canvasWidget();
    return true;
}

// The page's steps taken back to the length its history had.
void paintToolsUndoTo(PaintToolsPage& p, size_t steps)
{
    // Counted once: the page's dump reads every layer's pixels.
    const size_t now = deskbench::historyLength(p.host->page());
    for (size_t i = steps; i < now; ++i)
        p.host->page()->undo();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// The page's scale in canvas pixels a page pixel: the page opens fitted
// and the floor's fixture wheels it in to about one.
double paintToolsScale(QWidget* canvas)
{
    const double fitted = std::min(canvas->width(), canvas->height()) / 4096.0;
    const int notches =
        fitted > 0 && fitted < 1 ? static_cast<int>(std::ceil(std::log(1 / fitted) / std::log(1.25))) : 0;
    return fitted * std::pow(1.25, notches);
}

// Wheel notches about the canvas's centre: out below zero, in above.
void paintToolsWheel(QWidget* canvas, int notches)
{
    const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
    }
    canvas->repaint();
}

// Wheel notches out until a page square of the side fits the canvas with
// a margin; its side in canvas pixels.
int paintToolsZoomToFit(QWidget* canvas, double pageSide, double& side)
{
    const double room = std::min(canvas->width(), canvas->height()) - 24.0;
    int out = 0;
    side = pageSide * paintToolsScale(canvas);
    while (side > room && out < 12) {
        side /= 1.25;
        ++out;
    }
    paintToolsWheel(canvas, -out);
    return out;
}

// A closed square outline of side n (canvas pixels) at (x0, y0) painted on
// the active layer, so that a flood fill inside stays inside.
void paintToolsOutline(PaintToolsPage& p, double x0, double y0, double n)
{
    p.click("toolPaint");
    const double xs[5] = {x0, x0 + n, x0 + n, x0, x0};
    const double ys[5] = {y0, y0, y0 + n, y0 + n, y0};
    constexpr int kSteps = 64;
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i <= kSteps; ++i) {
            const double t = i / double(kSteps);
            const double x = xs[side] + (xs[side + 1] - xs[side]) * t;
            const double y = ys[side] + (ys[side + 1] - ys[side]) * t;
            const QEvent::Type type = i == 0        ? QEvent::TabletPress
                                      : i == kSteps ? QEvent::TabletRelease
                                                    : QEvent::TabletMove;
            sendPen(p.canvas, type, x, y, p.stamp += 4);
        }
    p.canvas->repaint();
}

void paintToolsFillMode(PaintToolsPage& p, int index)
{
    if (auto* mode = p.window->findChild<QComboBox*>(QStringLiteral("fillMode"))) {
        mode->setCurrentIndex(index);
        Q_EMIT mode->activated(index);
    }
}

// The view the page benchmarks start from: the page fitted, then wheeled
// in to about one page pixel a screen pixel.
void paintToolsStartView(PaintToolsPage& p)
{
    p.host->page()->fit();
    const double fitted = std::min(p.canvas->width(), p.canvas->height()) / 4096.0;
    const int notches =
        fitted > 0 && fitted < 1 ? static_cast<int>(std::ceil(std::log(1 / fitted) / std::log(1.25))) : 0;
    paintToolsWheel(p.canvas, notches);
}

// A linear gradient laid by the Fill tool over a square of the page's
// pixels (512 a side, or most of the page) outlined on the active layer
// (on the painted page, a layer of its own above the others), then its end
// chip (the fill-warp handle) dragged a motion a frame, each motion to its
// frame, and the release to the page drawn whole; the fill is cancelled
// and the page left as it was found afterwards; the gradient's own press
// and its first change are counted apart. Range 0 is the page (0
// plain, 1 painted); range 1 the view the drag runs in: 0 one page pixel a
// screen pixel, 1 the page fitted to the window; range 2 how the fill's
// layer is composed (deskbench::LayerComposed: as it is, at 50 %, in a
// folder, in multiply). The drag must change at least the given share of
// what shows of the page (any pixel at 0).
void pageFillWarpDrag(benchmark::State& state, double pageSide, double leastShare)
{
    PaintToolsPage p;
    if (!paintToolsFindPage(state, p))
        return;
    QWidget* w = p.canvas;
    const bool painted = state.range(0) == 1, fitted = state.range(1) == 1;
    const int composed = static_cast<int>(state.range(2));
    const size_t steps = deskbench::historyLength(p.host->page());
    const auto leave = [&] {
        p.click("cancelTool");
        p.click("toolPaint");
        paintToolsUndoTo(p, steps);
        paintToolsStartView(p);
    };
    if (painted && !p.click("addLayer")) {
        state.SkipWithError("the page has no layer button");
        return;
    }
    if (painted) {
        const std::vector<std::string> layers = deskbench::paintLayerNames(p.host->page());
        if (layers.empty() || !deskbench::composeLayer(p.window, QString::fromStdString(layers.front()), composed)) {
            leave();
            state.SkipWithError("the layer's opacity, folder or blend mode was not set");
            return;
        }
    }
    // The outline drawn with the square in view, the drag where asked.
    double square = 0;
    paintToolsZoomToFit(w, pageSide, square);
    paintToolsOutline(p, 0.5 * (w->width() - square), 0.5 * (w->height() - square), square);
    if (fitted)
        p.host->page()->fit();
    else
        p.host->page()->actualSize();
    w->repaint();
    const double scale = fitted ? std::min(w->width(), w->height()) / double(deskbench::kPaintedSide) : 1.0;
    square = pageSide * scale;
    const double shown = std::min(deskbench::kPaintedSide * scale, double(w->width())) *
                         std::min(deskbench::kPaintedSide * scale, double(w->height()));
    const double least = std::max(1.0, leastShare * shown);
    const double sx0 = 0.5 * (w->width() - square);
    if (!p.click("toolFill")) {
        leave();
        state.SkipWithError("the page has no fill tool");
        return;
    }
    paintToolsFillMode(p, 1);
    // The ramp across most of the square (or of the view, where the square
    // is larger), so that moving its end changes most of what the fill
    // covers; room for the drag on its right.
    const double y = 0.5 * w->height();
    const double xa = std::max(sx0 + 0.05 * square, 0.05 * w->width());
    const double xb = std::min(sx0 + 0.85 * square, 0.85 * w->width() - paintToolsMotions);
    std::vector<double> moves, releases, lays, presses, firsts, gradientPresses;
    double changed = -1;
    int unseen = 0;
    deskbench::HeldFrames held(p.host->page());
    for (auto _ : state) {
        double total = 0;
        for (int round = 0; round < paintToolsRounds; ++round) {
            QImage laid;
            // The gradient from press to release; its bar and chips show.
            // The gradient's press to its first change: the press's frame
            // and the first motion's, which shows the gradient.
            const double pressed =
                eventToFrame(w, [&] { sendMouse(w, QEvent::MouseButtonPress, xa, y, p.stamp += 4); });
            gradientPresses.push_back(pressed);
            firsts.push_back(pressed + eventToFrame(w, [&] { sendMouse(w, QEvent::MouseMove, xb, y, p.stamp += 4); }));
            lays.push_back(
                eventToFrame(w, [&] { sendMouse(w, QEvent::MouseButtonRelease, xb, y, p.stamp += 4); }));
            state.PauseTiming();
            laid = deskbench::shownPicture(w);
            state.ResumeTiming();
            // The end chip pressed and dragged on, a pixel a motion.
            presses.push_back(eventToFrame(w, [&] { sendMouse(w, QEvent::MouseButtonPress, xb, y, p.stamp += 4); }));
            deskbench::ScreenFrames frames(w);
            for (int i = 1; i <= paintToolsMotions; ++i) {
                const double d =
                    frames.time(w, [&] { sendMouse(w, QEvent::MouseMove, xb + i, y + 0.5 * i, p.stamp += 4); });
                moves.push_back(d);
                total += d;
            }
            unseen += frames.unseen;
            held.check();
            // The release, to the page drawn whole at full resolution:
            // what the page queued for after the events runs first.
            releases.push_back(eventToFrame(w, [&] {
                sendMouse(w, QEvent::MouseButtonRelease, xb + paintToolsMotions, y + 0.5 * paintToolsMotions,
                          p.stamp += 4);
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
            }));
            state.PauseTiming();
            const double now = deskbench::changedPixels(laid, deskbench::shownPicture(w));
            changed = changed < 0 || now < changed ? now : changed;
            state.ResumeTiming();
        }
        state.SetIterationTime(total / 1000.0);
    }
    // The page as it was measured, at the zoom it was measured at.
    deskbench::reportPage(state, p.host->page());
    leave();
    state.counters["fitted"] = fitted;
    state.counters["composed"] = composed;
    state.counters["pixels_changed"] = changed;
    state.counters["pixels_least"] = least;
    state.counters["unseen"] = unseen;
    if (!held.fresh(state))
        return;
    if (changed < least) {
        state.SkipWithError(changed <= 0 ? "the chip's drag changed no pixel shown"
                                         : "the chip's drag changed less of the page than its name says");
        return;
    }
    if (unseen) {
        state.SkipWithError(deskbench::unseenWhy(unseen, moves, "motions of the chip").c_str());
        return;
    }
    report(state, moves);
    state.counters["release_p50_ms"] = percentile(releases, 0.50);
    state.counters["release_p99_ms"] = percentile(releases, 0.99);
    state.counters["lay_p50_ms"] = percentile(lays, 0.50);
    // The chip's press to its frame: a held drag readies what it shows there.
    state.counters["press_ms"] = percentile(presses, 0.50);
    state.counters["gradient_press_ms"] = percentile(gradientPresses, 0.50);
    state.counters["gradient_first_ms"] = percentile(firsts, 0.50);
    state.counters["side_px"] = square;
}

void BM_PageFillWarpDrag(benchmark::State& state) { pageFillWarpDrag(state, 512, 0); }
// The same over a square of most of the page (3600 page pixels a side,
// 77% of it): the drag must change 40% of what shows of the page at least.
void BM_PageFillWarpDragWide(benchmark::State& state) { pageFillWarpDrag(state, 3600, 0.4); }

// The colour correction chosen in the effects pane, its brightness given a
// new value a frame, each from the change to its repainted frame, after a
// first change that starts the preview tool. Each run's picture must
// differ from the one before it in least pixels at least. False with the
// state's error.
struct PaintToolsPreview {
    std::vector<double> changes;
    double first = 0, changed = -1;
    int unchanged = 0;
};

bool paintToolsPreviewChanges(benchmark::State& state, PaintToolsPage& p, PaintToolsPreview& run)
{
    QWidget* w = p.canvas;
    auto* filter = p.window->findChild<QComboBox*>(QStringLiteral("effectFilter"));
    const int at = filter ? filter->findText(QStringLiteral("colour-correction")) : -1;
    if (at < 0) {
        state.SkipWithError("the effects pane has no colour correction");
        return false;
    }
    filter->setCurrentIndex(at);
    Q_EMIT filter->activated(at);
    auto* brightness = p.window->findChild<QDoubleSpinBox*>(QStringLiteral("effect_brightness"));
    if (!brightness) {
        state.SkipWithError("the colour correction has no brightness");
        return false;
    }
    for (auto _ : state) {
        double total = 0;
        state.PauseTiming();
        const QImage before = deskbench::shownPicture(w);
        state.ResumeTiming();
        deskbench::ScreenFrames shown(w);
        benchProfiled("changes", true);
        for (int i = 0; i <= paintToolsChanges; ++i) {
            // The box holds whole numbers: a value that may round to the
            // one it holds would change nothing and is moved on.
            double value = 60 * std::sin(i * 0.1) + (i % 2 ? 1 : -1);
            if (std::abs(value - brightness->value()) < 1.5)
                value += value < 0 ? 2 : -2;
            const int unseenBefore = shown.unseen;
            const double d = shown.time(w, [&] { brightness->setValue(value); });
            // The first change starts the preview tool (and may leave a
            // dark square as it is); every other one shows.
            if (i == 0) {
                shown.unseen = unseenBefore;
                run.first = d;
                continue;
            }
            run.changes.push_back(d);
            total += d;
        }
        benchProfiled("changes", false);
        state.SetIterationTime(total / 1000.0);
        run.unchanged += shown.unseen;
        state.PauseTiming();
        const double now = deskbench::changedPixels(before, deskbench::shownPicture(w));
        run.changed = run.changed < 0 || now < run.changed ? now : run.changed;
        state.ResumeTiming();
    }
    if (auto* cancel = p.window->findChild<QPushButton*>(QStringLiteral("cancelEffect")))
        cancel->click();
    return true;
}

// The run's counters; false with the state's error where the preview
// changed too little on the screen or a change showed nothing.
bool paintToolsPreviewReport(benchmark::State& state, const PaintToolsPreview& run, double least)
{
    state.counters["unchanged_previews"] = run.unchanged;
    state.counters["pixels_changed"] = run.changed;
    state.counters["pixels_least"] = least;
    if (run.changed < least) {
        const std::string why = "the preview changed less of the layer than is in view (" +
                                std::to_string(static_cast<long long>(run.changed)) + " pixels of " +
                                std::to_string(static_cast<long long>(least)) + ")";
        state.SkipWithError(why.c_str());
        return false;
    }
    if (run.unchanged) {
        state.SkipWithError(deskbench::unseenWhy(run.unchanged, run.changes, "preview changes").c_str());
        return false;
    }
    report(state, run.changes);
    state.counters["start_ms"] = run.first;
    return true;
}

// The effects pane's live preview (colour correction's brightness) of the
// active layer with all its paint in view, a new value a frame, each from
// the change to its repainted frame; cancelled afterwards. On the page of
// empty layers the layer holds a solid 1024x1024 square of a middle tone,
// wheeled out to show it; on the painted page it is the top paint layer,
// whose strokes cross the page, and the page is fitted to the window.
void BM_PageEffectPreview(benchmark::State& state)
{
    PaintToolsPage p;
    if (!paintToolsFindPage(state, p))
        return;
    QWidget* w = p.canvas;
    const size_t steps = deskbench::historyLength(p.host->page());
    double side = 0;
    const bool painted = state.range(0) == 1;
    const int out = paintToolsZoomToFit(w, painted ? deskbench::kPaintedSide : 1024, side);
    if (!painted) {
        // Neither black nor white: the brightness goes both ways, and each
        // value must show on the square (black darkens no further).
        epIllustration::Brushes* brushes = epIllustration::Brushes::get();
        if (!brushes) {
            state.SkipWithError("the page has no brush colour");
            return;
        }
        const PaintColor found = brushes->getColor();
        brushes->setColor(PaintColor(0.45f, 0.55f, 0.65f, 1.0f));
        struct Restore {
            epIllustration::Brushes* brushes;
            PaintColor colour;
            ~Restore() { brushes->setColor(colour); }
        } restore{brushes, found};
        const double x0 = 0.5 * (w->width() - side), y0 = 0.5 * (w->height() - side);
        paintToolsOutline(p, x0, y0, side);
        if (!p.click("toolFill")) {
            state.SkipWithError("the page has no fill tool");
            return;
        }
        paintToolsFillMode(p, 0);
        eventToFrame(
            w, [&] { sendMouse(w, QEvent::MouseButtonPress, x0 + side / 2, y0 + side / 2, p.stamp += 4); });
        eventToFrame(
            w, [&] { sendMouse(w, QEvent::MouseButtonRelease, x0 + side / 2, y0 + side / 2, p.stamp += 4); });
        p.click("finishTool");
        p.click("toolPaint");
    }
    PaintToolsPreview run;
    const bool ran = paintToolsPreviewChanges(state, p, run);
    // The page as it was measured, at the zoom it was measured at.
    deskbench::reportPage(state, p.host->page());
    paintToolsWheel(w, out);
    paintToolsUndoTo(p, steps);
    // The layer's paint in view: the solid square fills its side; the
    // painted layer's six strokes cover more than a third of the page.
    if (!ran || !paintToolsPreviewReport(state, run, (painted ? 0.25 : 0.8) * side * side))
        return;
    state.counters["side_px"] = side;
}

// The same preview on the painted page's top paint layer made one the
// page composes otherwise: range 0 at 50 % opacity, 1 within a new
// folder, 2 blended by multiply; the layer's change is taken back after.
void BM_PageEffectPreviewComposed(benchmark::State& state)
{
    PaintToolsPage p;
    std::string why;
    p.host = benchPage(1, why);
    if (!p.host) {
        state.SkipWithError(why.c_str());
        return;
    }
    p.window = p.host->widget();
    p.canvas = p.host->page()->canvasWidget();
    QWidget* w = p.canvas;
    const size_t steps = deskbench::historyLength(p.host->page());
    const std::vector<std::string> layers = deskbench::paintLayerNames(p.host->page());
    const QString top = layers.empty() ? QString() : QString::fromStdString(layers.front());
    if (!deskbench::selectLayer(p.window, top)) {
        state.SkipWithError("the painted page's top layer cannot be chosen");
        return;
    }
    // Range 0 is 0 at 50 %, 1 in a folder, 2 in multiply.
    const bool made = deskbench::composeLayer(p.window, top, static_cast<int>(state.range(0)) + 1);
    if (!made || deskbench::historyLength(p.host->page()) <= steps) {
        paintToolsUndoTo(p, steps);
        state.SkipWithError("the layer's opacity, folder or blend mode was not set");
        return;
    }
    double side = 0;
    const int out = paintToolsZoomToFit(w, deskbench::kPaintedSide, side);
    PaintToolsPreview run;
    const bool ran = paintToolsPreviewChanges(state, p, run);
    deskbench::reportPage(state, p.host->page());
    paintToolsWheel(w, out);
    paintToolsUndoTo(p, steps);
    // Half the layer's change shows at half its opacity: its strokes'
    // pixels change all the same.
    if (!ran || !paintToolsPreviewReport(state, run, 0.25 * side * side))
        return;
    state.counters["side_px"] = side;
}

// The first choice of an effect on the painted page: the page's file
// opened afresh in a window of its own (fitted, its top paint layer
// active), left to rest as a person looks at it before choosing (the
// window makes the levels a first held frame reads meanwhile, between
// events; ahead_ms, the open's end to the last of them), and the dodge
// (which lightens every stroke at the settings it opens with) chosen in
// the effects pane, timed from the choice to the frame that shows it.
// Cancelled and the window closed after each choice.
void BM_PageEffectFirstChoice(benchmark::State& state)
{
    const int rounds = paintToolsQuick ? 3 : 5;
    std::vector<double> shown, ahead;
    double changed = -1, least = 0;
    for (auto _ : state) {
        double total = 0;
        for (int round = 0; round < rounds; ++round) {
            state.PauseTiming();
            std::string why;
            krHost::HostWindow* host = benchOpenPaintedPage(why);
            if (!host) {
                state.SkipWithError(why.c_str());
                return;
            }
            QWidget* w = host->page()->canvasWidget();
            {
                const auto rested = std::chrono::steady_clock::now();
                while ((krHost::makesLevelsAhead(host->page()) || host->page()->isSettling()) &&
                       std::chrono::steady_clock::now() - rested < std::chrono::seconds(60))
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                ahead.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - rested).count());
            }
            auto* filter = host->widget()->findChild<QComboBox*>(QStringLiteral("effectFilter"));
            const int at = filter ? filter->findText(QStringLiteral("dodge-burn")) : -1;
            if (at < 0) {
                benchClosePage(host);
                state.SkipWithError("the effects pane has no dodge");
                return;
            }
            // The fitted page's strokes: more than a third of its square.
            const double side = std::min(w->width(), w->height()) * 0.9;
            least = 0.25 * side * side;
            const QImage before = deskbench::shownPicture(w);
            deskbench::ScreenFrames frames(w);
            state.ResumeTiming();
            benchProfiled("choice", true);
            const double d = frames.time(w, [&] {
                filter->setCurrentIndex(at);
                Q_EMIT filter->activated(at);
            });
            benchProfiled("choice", false);
            state.PauseTiming();
            const QImage chosen = deskbench::shownPicture(w);
            const double now = deskbench::changedPixels(before, chosen);
            changed = changed < 0 || now < changed ? now : changed;
            shown.push_back(d);
            total += d;
            if (auto* cancel = host->widget()->findChild<QPushButton*>(QStringLiteral("cancelEffect")))
                cancel->click();
            benchClosePage(host);
            state.ResumeTiming();
        }
        state.SetIterationTime(total / 1000.0);
    }
    deskbench::reportCores(state);
    state.counters["pixels_changed"] = changed;
    state.counters["pixels_least"] = least;
    if (changed < least) {
        state.SkipWithError("the choice changed less of the page than its top layer's strokes cover");
        return;
    }
    state.counters["p50_ms"] = percentile(shown, 0.50);
    state.counters["max_ms"] = *std::max_element(shown.begin(), shown.end());
    state.counters["choices"] = static_cast<double>(shown.size());
    state.counters["ahead_ms"] = percentile(ahead, 0.50);
}

} // namespace

// The 512 square at 1:1 on both pages and fitted on the painted one; most
// of the page fitted on both and at 1:1 on the painted one, its layer at
// 50 %, in a folder and in multiply as well.
BENCHMARK(BM_PageFillWarpDrag)
    ->ArgNames({"painted", "fitted", "composed"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFillWarpDragWide)
    ->ArgNames({"painted", "fitted", "composed"})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 1})
    ->Args({1, 1, 2})
    ->Args({1, 1, 3})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageEffectPreview)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageEffectPreviewComposed)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageEffectFirstChoice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

#endif
