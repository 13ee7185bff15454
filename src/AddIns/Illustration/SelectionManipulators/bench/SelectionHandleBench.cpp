// Per pointer event through the selection handles, each event sent to the
// handle as the root routes it: a grip drag on an 800-vertex curve with 20
// pins, a translate of 50 curves, a sticker drag at a junction of 6 curves
// and a sweep of the smoothing circle over its 20 levels. In the same run,
// DmeUtil::g1DeltaDeform alone on the grip drag's tessellation and pins:
// the deformation the grip drag cannot go below. Counters: p50 and p99 per
// event in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "AddIns/Illustration/SelectionManipulators/tests/SelectionTestUtil.h"
#include "StrokeFitting/DmeUtil.h"

using namespace seltest;

namespace {

// Builds a curve scene for each benchmark, then times one call per iteration. The drag benchmarks
// put a handle into its drag with an untimed press, time only the moves and release after the
// loop. Each benchmark hands its work to Timer::run, which reports the time itself, so every
// registration needs UseManualTime. The counter k outlives the single event and makes each move
// differ from the one before. The g1DeltaDeform benchmark sends no events and repeats the grip
// drag's pins and heights.
struct Timer {
    std::vector<double> ms;
    template <class F>
    void run(benchmark::State& state, F&& event)
    {
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            event();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            state.SetIterationTime(s);
            ms.push_back(s * 1e3);
        }
        // Sorting lets the percentiles be read by index: 400 samples give entries 200 and 396, 200
        // samples give entries 100 and 198. Without samples there is nothing to index, so no
        // counters are set.
        std::sort(ms.begin(), ms.end());
        if (ms.empty())
            return;
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
};

KCurveOperator* pinnedStroke(Bench& b)
{
    KCurveOperator* op = b.layer.stroke(0, 0, 799, 0, 799);
    // Pins go to x = 42 up to 756, each at the vertex of the same index, because the stroke has
    // one vertex per unit of x. The tenth, 420, is the one that both grip benchmarks move.
    for (int i = 1; i < 19; ++i)
        op->addPin(Point2(i * 42, 0), i * 42);
    return op;
}

void BM_GripDragEvent(benchmark::State& state)
{
    Bench b;
    KCurveOperator* op = pinnedStroke(b);
    b.start(true);
    b.selectCurve(op);
    KCurveGripManip* grip = b.grips(op).at(420);
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = b.view.at(Point(420, 0, 0), 1, 1);
    grip->manipEvent(b.view, press, id);
    int k = 0;
    Timer t;
    t.run(state, [&] {
        krUI::MouseEvent move = b.view.at(Point(420, 10.0 + (k++ % 40), 0), 0, 1);
        grip->manipEvent(b.view, move, id);
    });
    krUI::MouseEvent release = b.view.at(Point(420, 10, 0), 1, 0);
    grip->manipEvent(b.view, release, id);
}
BENCHMARK(BM_GripDragEvent)->UseManualTime()->Iterations(400);

void BM_G1DeltaDeformAlone(benchmark::State& state)
{
    Bench b;
    KCurveOperator* op = pinnedStroke(b);
    // No session is started here, so the layer is evaluated directly before its tessellation is
    // read.
    EXPECT_GE(b.layer.evaluate(), 0);
    const kr::vector<Point2> v = tessOf(op);
    kr::map<int, Point2> chosen;
    // Each pin starts at its own place on the tessellation; the timed call then overwrites entry
    // 420 alone, so the other pins hold still.
    for (int index : pinIndices(op))
        chosen[index] = v[index];
    int k = 0;
    kr::vector<Point2> out;
    Timer t;
    t.run(state, [&] {
        chosen[420] = Point2(420, 10.0 + (k++ % 40));
        TolvaneCM::DmeUtil::g1DeltaDeform(v, chosen, true, out);
        benchmark::DoNotOptimize(out.size());
    });
}
BENCHMARK(BM_G1DeltaDeformAlone)->UseManualTime()->Iterations(400);

void BM_TranslateEvent(benchmark::State& state)
{
    Bench b;
    std::vector<KCurveOperator*> ops;
    for (int i = 0; i < 50; ++i)
        ops.push_back(b.layer.stroke(0, 4.0 * i, 60, 4.0 * i + 3, 60));
    b.start(true);
    for (KCurveOperator* op : ops)
        b.selectCurve(op);
    // Only the first curve's handle receives the events, while all 50 curves are selected.
    PolylineDrawManip* handle = b.manip->tsltManips().at(ops[0]).get();
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = b.view.at(Point(0, 0, 0), 1, 1);
    handle->manipEvent(b.view, press, id);
    int k = 0;
    Timer t;
    t.run(state, [&] {
        // Raised before use, so the first move goes to x = 1 and not to the press point. After
        // that x alternates between 0 and 1.
        ++k;
        krUI::MouseEvent move = b.view.at(Point(k % 2, 0, 0), 0, 1);
        handle->manipEvent(b.view, move, id);
    });
    krUI::MouseEvent release = b.view.at(Point(0, 0, 0), 1, 0);
    handle->manipEvent(b.view, release, id);
}
BENCHMARK(BM_TranslateEvent)->UseManualTime()->Iterations(200);

void BM_StickerDragEvent(benchmark::State& state)
{
    Bench b;
    for (int i = 0; i < 6; ++i) {
        const double a = i * 2 * M_PI / 6;
        b.layer.stroke(0, 0, 60 * std::cos(a), 60 * std::sin(a), 60);
    }
    b.start(true);
    // The six strokes share the origin, so their junction is found by its centre, within half a
    // unit. The early return comes before the capture of stdout, which keeps its start and end
    // paired.
    StickerManip* sticker = nullptr;
    for (const auto& [s, j] : b.manip->stickers())
        if (std::hypot(j->getCenter()[0], j->getCenter()[1]) < 0.5)
            sticker = s;
    if (!sticker) {
        state.SkipWithError("no junction at the centre");
        return;
    }
    const krLinear::AffineMatrix id(1.0);
    // Whatever the drag prints is held back and dropped, so it cannot mix with the benchmark's
    // report.
    testing::internal::CaptureStdout();
    krUI::MouseEvent press = b.view.at(Point(0, 0, 0), 1, 1);
    sticker->manipEvent(b.view, press, id);
    int k = 0;
    Timer t;
    t.run(state, [&] {
        krUI::MouseEvent move = b.view.at(Point(0, 1.0 + (k++ % 10), 0), 0, 1);
        sticker->manipEvent(b.view, move, id);
    });
    krUI::MouseEvent release = b.view.at(Point(0, 1, 0), 1, 0);
    sticker->manipEvent(b.view, release, id);
    testing::internal::GetCapturedStdout();
}
BENCHMARK(BM_StickerDragEvent)->UseManualTime()->Iterations(200);

void BM_SmoothingSweepEvent(benchmark::State& state)
{
    Bench b;
    kr::vector<Point2> points;
    for (int i = 0; i < 400; ++i) {
        // An open arc of 4.5 radians at radius 200, with ripples of 4 units for the smoothing to
        // work on.
        const double a = i * 4.5 / 399;
        points.append(Point2(200 * std::cos(a) + 4 * std::sin(9 * a), 200 * std::sin(a) + 4 * std::cos(7 * a)));
    }
    b.layer.ops.push_back(KCurveOperator::create(points, b.layer.group.get(), 0));
    KCurveOperator* op = b.layer.ops.back().get();
    b.start(true);
    b.selectCurve(op);
    b.view.update();
    PolylineDrawManip* circle = b.manip->smoothCircle();
    const Point2 c = b.manip->circleCenter();
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = b.view.at(Point(c[0] + 20, c[1], 0), 1, 1);
    circle->manipEvent(b.view, press, id);
    int k = 0;
    Timer t;
    t.run(state, [&] {
        // Out over the 20 levels and back, one level per event.
        const int step = k++ % 40;
        // Steps 0 to 19 give levels 1 to 20 and steps 20 to 39 give 19 down to 0. The press at 20
        // units from the centre is level 0, so the first move and the restart after step 39 also
        // change the level by one.
        const int level = step < 20 ? step + 1 : 39 - step;
        krUI::MouseEvent move = b.view.at(Point(c[0] + 20 + 4 * level, c[1], 0), 0, 1);
        circle->manipEvent(b.view, move, id);
    });
    krUI::MouseEvent release = b.view.at(Point(c[0] + 20, c[1], 0), 1, 0);
    circle->manipEvent(b.view, release, id);
}
BENCHMARK(BM_SmoothingSweepEvent)->UseManualTime()->Iterations(200);

}  // namespace
