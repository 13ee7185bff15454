// A drag of a linear gradient's end handle on one 3840 x 2160 paint layer
// of a page of 20 (the others hold noise patches), with the fast
// resampling the fill manipulator switches on while a handle drags. One
// event moves the end point, the layer evaluates (solving the gradient's
// side curves) and the fill re-renders its flooded region, as the host
// does after every event. Each event is timed on its own; the p99 of the
// events is the counter. Every event checks that the rendered fill changed
// where the moved end shifts the gradient. The argument, when not 0, walls
// the flood into a square of that side about the page's centre, to show
// how the cost follows the flooded area.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "../tests/FillToolsTestUtil.h"
#include "../tests/ToolsTestUtil.h"

namespace {

constexpr int kPageW = 3840, kPageH = 2160, kLayers = 20, kFilled = 10;

// 20 paint layers; the filled one is opaque white all over (walled in
// black about its centre when given a side), the others hold a 256-pixel
// noise patch each.
struct FillDragPage : tooltest::Page {
    std::vector<epKernel::Instance*> layers;
    explicit FillDragPage(int wall)
    {
        filltest::fillTypes();
        filltest::curveSolvers();
        epKernel::Transaction* t = start("set up");
        doc->setSize(kPageW, kPageH);
        end(t);
        uint32_t v = 2463534242u;
        for (int i = 0; i < kLayers; ++i) {
            epKernel::Instance* layer = paint(root);
            layers.push_back(layer);
            if (i == kFilled) {
                fill(layer, kPageW, kPageH, nullptr, 0xFFFFFFFFu);
                if (wall > 0)
                    walls(layer, wall);
                continue;
            }
            t = start("noise");
            ilSmartImage* pixels = pixelsOf(layer);
            const int x0 = 64 + i * 170, y0 = 64 + i * 90;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    v ^= v << 13;
                    v ^= v >> 17;
                    v ^= v << 5;
                    pixels->SetPixelExp(x0 + x, y0 + y, v | 0xff000000u);
                }
            end(t);
        }
    }
    epKernel::Instance* filled() const { return layers[kFilled]; }
    void walls(epKernel::Instance* layer, int side)
    {
        epKernel::Transaction* t = start("walls");
        ilSmartImage* pixels = pixelsOf(layer);
        const int x0 = kPageW / 2 - side / 2 - 2, y0 = kPageH / 2 - side / 2 - 2, n = side + 4;
        for (int k = 0; k < n; ++k)
            for (int w = 0; w < 2; ++w) {
                pixels->SetPixelExp(x0 + k, y0 + w, 0xFF000000u);
                pixels->SetPixelExp(x0 + k, y0 + n - 1 - w, 0xFF000000u);
                pixels->SetPixelExp(x0 + w, y0 + k, 0xFF000000u);
                pixels->SetPixelExp(x0 + n - 1 - w, y0 + k, 0xFF000000u);
            }
        end(t);
    }
};

// The fill's rendered pixel at (x, y); 0 without a rendering.
uint32_t renderedPixel(epIllustration::FillWarpToolContext& tool, int x, int y)
{
    epIllustration::Image* out = epIllustration::Image::getAsImage(
        tool.getOperator()->getOutputEntity(epDC::Role(krString::intern("RoleOutputImage"), 0, true)));
    kr::TempReference<ilWQMImage> shown = out ? out->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(shown.get());
    return smart ? smart->GetPixel(x, y) : 0u;
}

void BM_FillWarpDrag4KLayerOf20(benchmark::State& state)
{
    const int wall = static_cast<int>(state.range(0));
    FillDragPage p(wall);
    kr::Reference<epIllustration::FillWarpToolContext> tool = epIllustration::FillWarpToolContext::create(nullptr);
    tool->initialize(tooltest::Page::item(p.filled()));
    epIllustration::FillToolContext* fill = tool->getFillContext();
    fill->setFloodFillType(epIllustration::FillInfo::eFillLinear);
    if (!tool->start(p.view.get())) {
        state.SkipWithError("the tool did not start");
        return;
    }
    fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    fill->changeColor(1, PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    tool->setAnchorPoint(krLinear::Point2(kPageW / 2.0, kPageH / 2.0), false);
    tool->setEnable(true);
    const double half = wall > 0 ? wall / 2.0 : kPageW / 2.0 - 200.0;
    const krLinear::Point2 start(kPageW / 2.0 - half, kPageH / 2.0), end(kPageW / 2.0 + half, kPageH / 2.0);
    fill->setStartPoint(start);
    fill->setEndPoint(end);
    tool->resetCornersBasedOnStartEndPoints();
    epIllustration::Layer* layer = tool->getLayer();
    // The damage is the flooded region's bound, as the fill's own edits give.
    auto evaluate = [&] {
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        const ilTile b = tool->getFillBound();
        const ilTileManager region(b.nx > 0 && b.ny > 0 ? b : ilTile(0, 0, 0, kPageW, kPageH, 1));
        tool->getFilledImage()->addDamageTile(region, region);
        tool->getOperator()->evaluate(nullptr);
    };
    evaluate();
    // The drag: pressed on the end handle, fast resampling while it lasts.
    tool->setInteractionMode(true);
    tool->beginMoveEndPoint(end);
    std::vector<double> events;
    int k = 0;
    const int probeX = kPageW / 2, probeY = kPageH / 2;
    uint32_t last = renderedPixel(*tool, probeX, probeY);
    for (auto _ : state) {
        // Back and forth along the line, so the probe's colour changes
        // every event.
        ++k;
        const krLinear::Point2 at(end[0] - half / 4.0 * (k % 2), end[1] + 8.0 * (k % 5));
        const auto t0 = std::chrono::steady_clock::now();
        tool->moveStartEndPoint(at);
        evaluate();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        events.push_back(seconds);
        const uint32_t now = renderedPixel(*tool, probeX, probeY);
        if (now == last || (now >> 24) == 0) {
            state.SkipWithError("an event did not re-render the gradient");
            break;
        }
        last = now;
    }
    tool->endMoveEndPoint();
    tool->setInteractionMode(false);
    tool->end(true, true, false);
    if (events.empty())
        return;
    double sum = 0;
    for (double e : events)
        sum += e;
    std::sort(events.begin(), events.end());
    const size_t at = std::min(events.size() - 1, (events.size() * 99) / 100);
    state.counters["mean_ms"] = sum / double(events.size()) * 1e3;
    state.counters["p99_ms"] = events[at] * 1e3;
    state.counters["max_ms"] = events.back() * 1e3;
}

// Drag steps timed per run: a fifth in the main command's quick mode.
const int fillWarpDragRounds = std::getenv("KR_BENCH_QUICK") != nullptr ? 20 : 100;

}  // namespace

BENCHMARK(BM_FillWarpDrag4KLayerOf20)
    ->Arg(0)
    ->Arg(512)
    ->Iterations(fillWarpDragRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
