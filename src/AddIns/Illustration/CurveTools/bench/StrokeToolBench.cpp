// Pen tool latency on a 3840 x 2160 page of 20 layers whose vector layer
// holds 1,000 curves: 800 tablet samples at 1 kHz, each move timed (the
// sample taken) and the pen-up timed with the fit, the stroke and the
// layer's evaluation. Beside it the curve model's stroke context alone on
// the same samples and the same layer. Per-event p50 and p99 are counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Contexts/KCurveStrokeContext.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace {

// The last of the kEvents samples is the pen-up, so a stroke is 799 moves and one end. samples()
// divides by kEvents - 1, so kEvents must stay above 1. kLayers counts the vector layer too: 19
// paint layers and the one that holds the curves.
constexpr int kEvents = 800, kCurves = 1000, kLayers = 20;

struct Sample {
    double x, y, pressure;
};

const std::vector<Sample>& samples()
{
    // Built on the first call and then shared, so every stroke in every benchmark reads the same
    // points. The timed moves take their start time after this call and do not pay for building
    // it.
    static const std::vector<Sample> s = [] {
        std::vector<Sample> out;
        for (int i = 0; i < kEvents; ++i) {
            // Dividing by kEvents - 1 makes t reach 1 at the last sample. The path is one sine
            // period from (400, 1080) at pressure 0.2 to (3400, 1080) at 0.9, with y staying
            // within 580 to 1580.
            const double t = double(i) / (kEvents - 1);
            out.push_back({400 + 3000 * t, 1080 + 500 * std::sin(6.283185307179586 * t), 0.2 + 0.7 * t});
        }
        return out;
    }();
    return s;
}

struct Page {
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    epIllustration::VectorLayer* layer = nullptr;
    Page()
    {
        benchlayers::startAddIn();
        // A function static, so the solvers and built-in brushes are registered once per process,
        // however many pages are built. The solver manager is started only if there is none yet,
        // and it has to exist before the curve solvers are registered.
        static const bool solvers = [] {
            if (!epDC::SolverManager::getSolverManager())
                epDC::SolverManager::startup();
            epCommonModel::registerCurveModelSolvers();
            epIllustration::Brushes::create();
            epIllustration::createBuiltInBrushes();
            return true;
        }();
        (void)solvers;
        doc = epIllustration::Illustration::create(2);
        view = epKernel::Application::instance().createOccurrenceRoot(doc.get());
        // One transaction spans the page size, the layers, all the curves and their first
        // evaluation. It is closed before any tool starts on the view.
        epKernel::Transaction* t = epKernel::startTransaction(
            view.get(), krString::intern_dynamic(krString::IString("page", krString::UTF8Encoding)));
        doc->setSize(3840, 2160);
        epIllustration::RootLayerGroup* root = doc->getRootLayerGroup();
        for (int i = 0; i < kLayers - 1; ++i)
            root->createPaintLayer(-1, 1);
        layer = epIllustration::VectorLayer::getVectorLayer(root->createVectorLayer(-1, 1));
        for (int i = 0; i < kCurves; ++i) {
            kr::vector<krLinear::Point2> pts;
            // A grid of 40 columns by 25 rows: curve 41 starts at (190, 175) and curve 999 at
            // (3610, 1900). Each curve is 63 wide and swings 10 up and down, less than the pitch
            // of 90 by 75, so no two of them touch.
            const double x = 100.0 + 90.0 * (i % 40), y = 100.0 + 75.0 * (i / 40);
            for (int k = 0; k < 64; ++k)
                pts.append(krLinear::Point2(x + k, y + 10 * std::sin(k / 10.0)));
            epCommonModel::KCurveOperator* op = epCommonModel::KCurveOperator::create(pts, layer, 6).get();
            kr::Reference<epIllustration::VectorStrokeAttributeBase> a = layer->createVectorStrokeAttribute(
                epIllustration::Brush::ePencil, epIllustration::VectorStrokeAttributeBase::eDefaultTaper);
            epIllustration::VectorStroke* s = layer->createVectorStroke(op->getFirstNurbs(), a, false);
            layer->registerStroke(s, true);
        }
        // Evaluates the 1,000 curves during setup, so that the first timed stroke is not charged
        // for them.
        layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr));
        epKernel::endTransaction(view.get(), t);
    }
};

Page& page()
{
    // Allocated once and never deleted, so no document teardown runs at process exit. All the
    // benchmarks share this page, and what one leaves on the layer is there for the next;
    // BM_PenToolRows therefore undoes its strokes before it ends its tool.
    static Page& p = *new Page();
    return p;
}

double millis(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    // The double representation keeps fractions, so a move of 0.25 ms is recorded as 0.25 and not
    // cut to 0.
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void report(benchmark::State& state, std::vector<double>& moves, std::vector<double>& ups)
{
    // Sorts the caller's vectors in place, because the percentile lookup below indexes by rank.
    // The order in which the events happened is lost after this.
    std::sort(moves.begin(), moves.end());
    std::sort(ups.begin(), ups.end());
    std::vector<double> all = moves;
    all.insert(all.end(), ups.begin(), ups.end());
    std::sort(all.begin(), all.end());
    // Takes the lower rank without interpolating: for 10 pen-ups the median is index 4 (0.5 * 9 =
    // 4.5, cut down), the fifth smallest. The empty test also keeps size() - 1 from wrapping round
    // on an unsigned zero.
    auto at = [](const std::vector<double>& v, double q) { return v.empty() ? 0.0 : v[size_t(q * (v.size() - 1))]; };
    state.counters["move_p50_ms"] = at(moves, 0.5);
    state.counters["move_p99_ms"] = at(moves, 0.99);
    state.counters["penup_p50_ms"] = at(ups, 0.5);
    // Over moves and pen-ups together. With 10 pen-ups in 8,000 events the rank is 7919, so even
    // if every pen-up is slower than every move this still reads a move; the pen-up cost shows in
    // its own counter.
    state.counters["event_p99_ms"] = at(all, 0.99);
}

void BM_PenToolStroke(benchmark::State& state)
{
    Page& p = page();
    kr::Reference<epIllustration::KCurveILStrokeContext> tool =
        epIllustration::KCurveILStrokeContext::create(nullptr, p.layer);
    // The tool is started once and stays active over all iterations. Each iteration adds a stroke
    // on the same path and none is undone, so the tenth is drawn over nine earlier ones.
    tool->start(p.view.get());
    std::vector<double> moves, ups;
    // Interned before the loop so that the string work stays out of the pen-up time.
    const krString::DynamicIString name = krString::intern_dynamic(krString::IString("Stroke", krString::UTF8Encoding));
    for (auto _ : state) {
        tool->startStroke();
        const std::vector<Sample>& s = samples();
        // Stops one short of the end: the last sample is sent below with the end flag and is timed
        // as part of the pen-up.
        for (int i = 0; i + 1 < kEvents; ++i) {
            const auto a = std::chrono::steady_clock::now();
            tool->addStrokePoint(krLinear::Point2(s[i].x, s[i].y), s[i].pressure, 0.0, false);
            moves.push_back(millis(a, std::chrono::steady_clock::now()));
        }
        const auto a = std::chrono::steady_clock::now();
        tool->addStrokePoint(krLinear::Point2(s[kEvents - 1].x, s[kEvents - 1].y), 1.0, 0.0, true);
        tool->apply(name);
        ups.push_back(millis(a, std::chrono::steady_clock::now()));
    }
    tool->end(false, false, false);
    report(state, moves, ups);
}
// The fixed count gives exactly 10 pen-ups and 7,990 moves for the percentiles. Real time is used
// so the reported time is wall time, like the steady_clock counters.
BENCHMARK(BM_PenToolStroke)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PenToolStroke_strokeContext(benchmark::State& state)
{
    Page& p = page();
    kr::Reference<epCommonModel::KCurveStrokeContext> tool = epCommonModel::KCurveStrokeContext::create(nullptr, p.layer);
    tool->start(p.view.get());
    std::vector<double> moves, ups;
    const krString::DynamicIString name = krString::intern_dynamic(krString::IString("Stroke", krString::UTF8Encoding));
    for (auto _ : state) {
        tool->startStroke();
        const std::vector<Sample>& s = samples();
        for (int i = 0; i + 1 < kEvents; ++i) {
            const auto a = std::chrono::steady_clock::now();
            // This context takes only a float position, without pressure or an end flag, so here
            // it is apply() that closes the stroke.
            tool->addStrokePoint(krLinear::Point2Flt(float(s[i].x), float(s[i].y)));
            moves.push_back(millis(a, std::chrono::steady_clock::now()));
        }
        const auto a = std::chrono::steady_clock::now();
        tool->addStrokePoint(krLinear::Point2Flt(float(s[kEvents - 1].x), float(s[kEvents - 1].y)));
        tool->apply(name);
        // The evaluation is asked for explicitly inside the timed span, so the pen-up figure
        // includes bringing the layer up to date.
        p.layer->evaluate(p.layer->getDCEvaluationContext(nullptr, nullptr));
        ups.push_back(millis(a, std::chrono::steady_clock::now()));
    }
    tool->end(false, false, false);
    report(state, moves, ups);
}
BENCHMARK(BM_PenToolStroke_strokeContext)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Strokes that never cross, each 800 samples along its own row: the
// pen-up of the n-th (range: 1, 10, 20 strokes already drawn by the tool
// on the layer of 1,000 curves) and the undo of the n-th, each with the
// layer's evaluation. A pen-up that repainted every stroke grows with n.
void rowStroke(epIllustration::KCurveILStrokeContext& tool, int row, bool last)
{
    const std::vector<Sample>& s = samples();
    // Rows are 70 apart and swing 20 either way: row 0 covers 40 to 80 and row 1 covers 110 to
    // 150, so they cannot cross. Row 19, the last one used, is centred on 1390, still on the page.
    const double y = 60.0 + 70.0 * row;
    for (int i = 0; i < kEvents; ++i) {
        // With last false all 800 samples go in as moves and the stroke stays open; the caller
        // must then send the end point itself.
        const bool end = last && i + 1 == kEvents;
        tool.addStrokePoint(krLinear::Point2(s[i].x, y + 20.0 * std::sin(12.566370614359172 * i / kEvents)),
                            end ? 1.0 : s[i].pressure, 0.0, end);
    }
}

void BM_PenToolRows(benchmark::State& state)
{
    Page& p = page();
    // The first argument is the number of strokes drawn before the measured one, the second
    // selects timing the undo instead of the pen-up.
    const int before = int(state.range(0));
    const bool undo = state.range(1) != 0;
    const krString::DynamicIString name = krString::intern_dynamic(krString::IString("Stroke", krString::UTF8Encoding));
    std::vector<double> ms, steps;
    for (auto _ : state) {
        state.PauseTiming();
        kr::Reference<epIllustration::KCurveILStrokeContext> tool =
            epIllustration::KCurveILStrokeContext::create(nullptr, p.layer);
        tool->start(p.view.get());
        // The strokes already drawn, then the measured one.
        for (int k = 0; k <= before; ++k) {
            tool->startStroke();
            // When the undo is measured no pen-up is, so every stroke, the last included, is drawn
            // untimed.
            const bool measured = k == before && !undo;
            // The measured stroke is left open, so that its end point, the fit and the evaluation
            // all fall inside the timed span below.
            rowStroke(*tool, k, !measured);
            std::chrono::steady_clock::time_point a;
            if (measured) {
                state.ResumeTiming();
                a = std::chrono::steady_clock::now();
                const std::vector<Sample>& s = samples();
                tool->addStrokePoint(krLinear::Point2(s[kEvents - 1].x, 60.0 + 70.0 * k), 1.0, 0.0, true);
            }
            tool->apply(name);
            p.layer->evaluate(p.layer->getDCEvaluationContext(nullptr, nullptr));
            if (measured) {
                ms.push_back(millis(a, std::chrono::steady_clock::now()));
                state.PauseTiming();
            }
        }
        // All before + 1 strokes are on the layer here and this takes back the last. The clean-up
        // loop below then starts at 1: with before = 9, one timed undo and nine untimed ones
        // remove all ten.
        if (undo) {
            state.ResumeTiming();
            const auto a = std::chrono::steady_clock::now();
            tool->undo();
            // Splits the undo: a to b is the step alone, and a to the end of the evaluation is the
            // whole cost.
            const auto b = std::chrono::steady_clock::now();
            p.layer->evaluate(p.layer->getDCEvaluationContext(nullptr, nullptr));
            ms.push_back(millis(a, std::chrono::steady_clock::now()));
            steps.push_back(millis(a, b));
            state.PauseTiming();
        }
        // The layer as it was: every stroke of this run taken back.
        for (int k = undo ? 1 : 0; k <= before; ++k)
            tool->undo();
        p.layer->evaluate(p.layer->getDCEvaluationContext(nullptr, nullptr));
        tool->end(false, false, false);
        // The timer must be running again when the iteration ends, since the next one begins by
        // pausing it.
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    std::sort(steps.begin(), steps.end());
    // The middle of the sorted times: with 3 iterations that is index 1.
    state.counters["p50_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    // Of an undo: taking the step back, before the layer's evaluation.
    if (!steps.empty())
        state.counters["undo_step_p50_ms"] = steps[steps.size() / 2];
}
BENCHMARK(BM_PenToolRows)
    ->Args({0, 0})->Args({9, 0})->Args({19, 0})->Args({0, 1})->Args({9, 1})->Args({19, 1})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
