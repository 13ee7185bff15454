// A drag of a linear gradient's end handle on one 3840 x 2160 paint layer
// of a page of 20 (the others hold noise patches), with the fast
// resampling the fill manipulator switches on while a handle drags. One
// event moves the end point, the layer evaluates (solving the gradient's
// side curves) and the fill re-renders its flooded region, as the host
// does after every event. Each event is timed on its own; the p99 of the
// events is the counter. Every event checks that the rendered fill changed
// where the moved end shifts the gradient.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "../tests/FillToolsTestUtil.h"
#include "../tests/ToolsTestUtil.h"

namespace {

constexpr int kPageW = 3840, kPageH = 2160, kLayers = 20, kFilled = 10;

// 20 paint layers; the filled one is opaque white all over, the others
// hold a 256-pixel noise patch each.
struct FillDragPage : tooltest::Page {
    std::vector<epKernel::Instance*> layers;
    FillDragPage()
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
    FillDragPage p;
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
    const krLinear::Point2 start(200, kPageH / 2.0), end(kPageW - 200.0, kPageH / 2.0);
    fill->setStartPoint(start);
    fill->setEndPoint(end);
    tool->resetCornersBasedOnStartEndPoints();
    epIllustration::Layer* layer = tool->getLayer();
    const ilTileManager page(ilTile(0, 0, 0, kPageW, kPageH, 1));
    auto evaluate = [&] {
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        tool->getFilledImage()->addDamageTile(page, page);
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
        const krLinear::Point2 at(end[0] - 400.0 * (k % 2), end[1] + 8.0 * (k % 5));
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

}  // namespace

BENCHMARK(BM_FillWarpDrag4KLayerOf20)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
