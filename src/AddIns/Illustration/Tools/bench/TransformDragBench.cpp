// A drag of the transform tool over a 3840 x 2160 page of 20 paint layers,
// each holding a noise patch of the benchmark's side: one event moves the
// tool a pixel as one committed step and the page evaluates every layer,
// which re-renders its warped copy with the fast (nearest) filter. Each event is timed on its
// own; the p99 of the events is the counter. Every event checks that the
// first and the last layer's copies show their patch at the new place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "../tests/ToolsTestUtil.h"

namespace {

constexpr int kDragPageW = 3840, kDragPageH = 2160, kDragLayers = 20;

struct DragPage : tooltest::Page {
    std::vector<epKernel::Instance*> layers;
    int side = 0;
    explicit DragPage(int patch) : side(patch)
    {
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        epCommonModel::registerCurveModelSolvers();
        epKernel::Transaction* t = start("set up");
        doc->setSize(kDragPageW, kDragPageH);
        end(t);
        uint32_t v = 2463534242u;
        for (int i = 0; i < kDragLayers; ++i) {
            epKernel::Instance* layer = paint(root);
            t = start("fill");
            ilSmartImage* pixels = pixelsOf(layer);
            const int x0 = originX(i), y0 = originY(i);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    v ^= v << 13;
                    v ^= v >> 17;
                    v ^= v << 5;
                    pixels->SetPixelExp(x0 + x, y0 + y, v | 0xff000000u);
                }
            end(t);
            layers.push_back(layer);
        }
        select(layers);
    }
    // Patches spread over the page, each inside it with room to move.
    int originX(int i) const { return std::min(64 + i * 170, kDragPageW - side - 512); }
    int originY(int i) const { return std::min(64 + i * 90, kDragPageH - side - 64); }
    void evaluate()
    {
        for (epKernel::Instance* layer : layers) {
            epIllustration::LayerGroupItem* it = item(layer);
            it->evaluate(it->getEvaluationContext(nullptr, nullptr));
        }
        // Drawn, as the page host draws after evaluating: the next
        // evaluation's damage starts afresh.
        root->resetDamageTile();
    }
    // The layer's copy shows its patch's first pixel moved by dx.
    bool copyMoved(int i, int dx) const
    {
        epIllustration::TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(item(layers[static_cast<size_t>(i)]));
        epIllustration::Image* copy =
            op ? epIllustration::Image::getAsImage(
                     op->getOutputEntity(epDC::Role(krString::intern("RoleOutputImage"), 0, true)))
               : nullptr;
        if (!copy)
            return false;
        kr::TempReference<ilWQMImage> shown = copy->getWQMImage(false);
        ilSmartImage* smart = ilSmartImage::As_ilSmartImage(shown.get());
        const int x = originX(i), y = originY(i);
        return smart && smart->GetPixel(x + dx, y) == pixelsOf(layers[static_cast<size_t>(i)])->GetPixel(x, y);
    }
};

void BM_TransformDrag20Layers(benchmark::State& state)
{
    DragPage p(static_cast<int>(state.range(0)));
    kr::Reference<epIllustration::TransformWarpContext> tool = epIllustration::TransformWarpContext::create(nullptr);
    tool->initialize(p.view.get(), p.root, true);
    if (!tool->start(p.view.get())) {
        state.SkipWithError("the tool did not start");
        return;
    }
    tool->setResampleQuality(epIllustration::eNearestFilter);
    p.evaluate();
    epIllustration::TransformContext* xf = tool->getTransformContext();
    std::vector<double> events;
    int dx = 0;
    for (auto _ : state) {
        ++dx;
        const auto t0 = std::chrono::steady_clock::now();
        xf->setTranslation(krLinear::Vector2(dx, 0));
        p.evaluate();
        // The copies follow the cage once the step is committed.
        tool->apply(krString::intern_dynamic(u"Translate Image"));
        p.evaluate();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        events.push_back(seconds);
        if (!p.copyMoved(0, dx) || !p.copyMoved(kDragLayers - 1, dx)) {
            state.SkipWithError("an event did not re-render the copies");
            break;
        }
    }
    tool->end(true, true, false);
    if (events.empty())
        return;
    std::sort(events.begin(), events.end());
    const size_t at = std::min(events.size() - 1, (events.size() * 99) / 100);
    state.counters["p99_ms"] = events[at] * 1e3;
    state.counters["max_ms"] = events.back() * 1e3;
}

}  // namespace

BENCHMARK(BM_TransformDrag20Layers)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
