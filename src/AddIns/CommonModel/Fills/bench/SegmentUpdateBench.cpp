// The segment manager's first update of a layer: crossings, disks and
// segments of every curve. Short strokes that never meet show the cost of
// pairs that cannot cross; long strokes crossing by the hundred thousand
// show the cost of filing crossing points into disks. Building the curves
// is set-up; the update is measured.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "../tests/SegmentLayer.h"

using namespace epCommonModel;

namespace {

// A slightly bent cubic from (ax, ay) to (bx, by).
krNUX::nuxCompactSpline updateBenchStroke(double ax, double ay, double bx, double by, double bend)
{
    const double dx = bx - ax, dy = by - ay;
    const double xy[8] = {ax,
                          ay,
                          ax + dx / 3 - dy * bend,
                          ay + dy / 3 + dx * bend,
                          ax + 2 * dx / 3 + dy * bend,
                          ay + 2 * dy / 3 - dx * bend,
                          bx,
                          by};
    return fillstest::cubicSpline(xy);
}

// Short strokes on a grid of cells 10 units wide, one per cell, each well
// inside its cell: no two boxes come near each other.
std::unique_ptr<fillstest::Layer> updateBenchDisjoint(int64_t n)
{
    auto layer = std::make_unique<fillstest::Layer>();
    std::mt19937 rng(173);
    std::uniform_real_distribution<double> at(1.0, 3.0), angle(0.0, 6.283185307179586);
    const int64_t side = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int64_t i = 0; i < n; ++i) {
        const double cx = 10.0 * static_cast<double>(i % side) + 5.0, cy = 10.0 * static_cast<double>(i / side) + 5.0;
        const double r = at(rng), a = angle(rng);
        layer->curves.push_back(NurbsCurve::create(
            updateBenchStroke(cx - r * std::cos(a), cy - r * std::sin(a), cx + r * std::cos(a), cy + r * std::sin(a), 0.1),
            layer->group.get(), 0));
    }
    return layer;
}

// Strokes 650 units long in random places and directions on a canvas of
// 2000 x 2000: about 117,000 crossings among 2,000 of them, 135,000 among
// 2,150.
std::unique_ptr<fillstest::Layer> updateBenchCrossing(int64_t n)
{
    auto layer = std::make_unique<fillstest::Layer>();
    std::mt19937 rng(1730);
    std::uniform_real_distribution<double> at(0.0, 2000.0), angle(0.0, 6.283185307179586);
    for (int64_t i = 0; i < n; ++i) {
        const double cx = at(rng), cy = at(rng), a = angle(rng), r = 325.0;
        layer->curves.push_back(NurbsCurve::create(
            updateBenchStroke(cx - r * std::cos(a), cy - r * std::sin(a), cx + r * std::cos(a), cy + r * std::sin(a), 0.05),
            layer->group.get(), 0));
    }
    return layer;
}

void updateBenchRun(benchmark::State& state, std::unique_ptr<fillstest::Layer> (*make)(int64_t), bool crossing)
{
    double crossings = 0, disks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = make(state.range(0));
        state.ResumeTiming();
        layer->manager.enable(layer->root.get(), layer->world.get());
        layer->settle();
        state.PauseTiming();
        int64_t count = 0;
        for (CurveSegmentManager::Iterator it = layer->manager.getIterator(); it.valid(); it.next())
            if (CurveIntersections* r = layer->manager.getIntersections(it.getCurve()))
                count += r->getNumPoints();
        crossings = static_cast<double>(count) / 2.0;
        disks = static_cast<double>(layer->manager.intersectionManager().getDisks().size());
        if (crossing && count == 0)
            state.SkipWithError("the strokes cross nothing");
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["crossings"] = crossings;
    state.counters["disks"] = disks;
}

void BM_SegmentUpdateDisjointShortStrokes(benchmark::State& state)
{
    updateBenchRun(state, &updateBenchDisjoint, false);
}
BENCHMARK(BM_SegmentUpdateDisjointShortStrokes)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SegmentUpdateCrossingLongStrokes(benchmark::State& state)
{
    updateBenchRun(state, &updateBenchCrossing, true);
}
BENCHMARK(BM_SegmentUpdateCrossingLongStrokes)->Arg(500)->Arg(1000)->Arg(2000)->Arg(2150)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
