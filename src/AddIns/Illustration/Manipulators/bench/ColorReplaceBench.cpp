// Per pointer event of a hue drag on the colour-replace widget's target
// wheel, as the host runs it: the drag event to the wheel, then an update
// pass over the widget and its parts (the wheel rebuilds its meshes for
// the new range). Counters: p50 and p99 per event in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "AddIns/Illustration/Manipulators/tests/ColorReplaceTestUtil.h"

namespace {

void BM_HueDragEvent(benchmark::State& state)
{
    crtest::ReplaceRig b(1);
    b.context->setTargetRangeH(10, 40);
    b.context->setSourceToleranceRange(0.2f);
    b.update();
    epIllustration::HueWheelManip* target = b.wheel(epIllustration::eColorReplaceTarget);
    krLinear::Point2 at = b.atHue(25);
    b.send(*target, maniptest::press(at[0], at[1]));
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        at = b.atHue(std::fmod(25.0 + 7.0 * ++step, 360.0));
        const auto t0 = std::chrono::steady_clock::now();
        b.send(*target, maniptest::drag(at[0], at[1]));
        b.update();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
}
BENCHMARK(BM_HueDragEvent)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace
