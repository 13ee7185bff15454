// How a vector layer scales with its strokes: building a layer of 1, 500
// and 5,000 strokes, and one curve edit (the spline replaced, the layer
// evaluated again) on each. The goal: the edit on a large layer within
// twice the edit on the layer of one stroke. No peer: the figures compare
// the layer with itself.
#include <benchmark/benchmark.h>

#include <chrono>

#include "AddIns/Illustration/VectorContent/bench/EditedLayer.h"

namespace {

void BM_LayerBuild(benchmark::State& state)
{
    for (auto _ : state) {
        // Timed by hand: taking the layer apart is not part of the figure.
        const auto start = std::chrono::steady_clock::now();
        vectorbench::StrokeLayer built(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(built.layer.get());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_LayerBuild)->Arg(1)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_LayerCurveEdit(benchmark::State& state)
{
    vectorbench::StrokeLayer e(static_cast<int>(state.range(0)));
    e.layer->evaluate(nullptr);
    double shift = 0;
    for (auto _ : state) {
        shift = shift > 10 ? 0 : shift + 1;
        e.last->replaceSpline(vectorbench::segment(5 + shift, 7, 65 + shift, 12));
        benchmark::DoNotOptimize(e.layer->evaluate(nullptr));
    }
}
BENCHMARK(BM_LayerCurveEdit)->Arg(1)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
