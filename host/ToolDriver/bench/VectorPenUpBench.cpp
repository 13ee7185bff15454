// The curve pen's pen-up on a vector layer through the tool driver: a
// 2048 x 2048 page whose vector layer holds N = 0, 100, 500 or 1,000
// curves drawn with the same pen, then a 120-sample stroke whose release
// (fitting, the layer's graph and the stroke image) is timed. The stroke
// lies in an empty band below the curves, or runs through a row of them
// and crosses 25. Each pen-up is undone after it, untimed, so every one
// starts from the same layer; a pen-up that did not add its curve fails
// the run. The floor is the same pen-up on the empty layer (N = 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "HostKernel.h"
#include "ToolDriver.h"

namespace {

constexpr int kPage = 2048;
constexpr int kSamples = 120;

bool startKernel()
{
    // Never shut down: the process ends with the benchmarks, and the
    // add-ins' statics go in no fixed order.
    static krHost::HostKernel& kernel = *new krHost::HostKernel();
    static const bool started = [] {
        static char name[] = "tooldriver_vector_bench";
        static char* argv[] = {name, nullptr};
        krHost::HostKernelOptions options;
        options.configPath = KR_DRIVER_CONFIG;
        krHost::HostFailure failure;
        return kernel.start("tooldriver_vector_bench", 1, argv, options, failure);
    }();
    return started;
}

// Curve k of the layer: one of 40 rows of 25 short waves, 60 pixels apart
// across and 40 down, none touching another (nor near enough to join).
std::string curveLine(int k)
{
    std::ostringstream line;
    line << "pen";
    for (int i = 0; i < 8; ++i) {
        const double x = 40 + (k % 25) * 60 + i * 3, y = 40 + (k / 25) * 40 + 4 * std::sin(i * 0.8);
        line << ' ' << x << ' ' << y << " 0.8";
    }
    return line.str();
}

// The timed stroke's i-th sample: across 25 columns of curves, in the
// empty band below all 40 rows, or through the first row.
krLinear::Point2 strokeSample(int i, bool crossing)
{
    const double x = 30 + 12.5 * i, y = (crossing ? 40.0 : 1800.0) + 2 * std::sin(i * 0.1);
    return krLinear::Point2(x, y);
}

struct Layer {
    krHost::ToolDriver driver;
    epIllustration::VectorLayer* vector = nullptr;
    int curves = 0;
    bool ok = false;
    std::string why;
    Layer()
    {
        krHost::DriverPage page;
        page.width = kPage;
        page.height = kPage;
        page.layers.push_back({"Paper"});
        page.active = "Paper";
        ok = driver.open(page, why) && driver.play({"command add-layer vector Curves", "tool curve"}, why);
        vector = ok ? epIllustration::VectorLayer::getVectorLayer(driver.layer("Curves")) : nullptr;
        if (ok && !vector) {
            ok = false;
            why = "no vector layer";
        }
    }
    // Curves drawn on until the layer holds n; each its own pen-up.
    bool grow(int n)
    {
        for (; ok && curves < n; ++curves)
            ok = driver.playLine(curveLine(curves), why);
        if (ok && vector->getNumKCurveOpers() != n) {
            ok = false;
            why = "the layer holds " + std::to_string(vector->getNumKCurveOpers()) + " curves, not " + std::to_string(n);
        }
        return ok;
    }
};

// One layer for every run: the runs go up in the count and draw on.
Layer* layer()
{
    static Layer* l = startKernel() ? new Layer() : nullptr;
    return l;
}

bool deliver(krHost::ToolDriver& d, krUI::TabletEvent::Type type, const krLinear::Point2& at, std::string& why)
{
    krUI::TabletEvent e(type, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, at, at, at,
                        krLinear::Vector2(0.0, 0.0), 0.8, 0.0, type != krUI::TabletEvent::Release, 0, 0);
    return d.deliver(e, why);
}

void BM_VectorPenUp(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool crossing = state.range(1) != 0;
    Layer* l = layer();
    if (!l || !l->grow(n)) {
        state.SkipWithError(l ? l->why.c_str() : "the kernel did not start");
        return;
    }
    std::string why;
    std::vector<double> ms;
    for (auto _ : state) {
        bool ok = deliver(l->driver, krUI::TabletEvent::Press, strokeSample(0, crossing), why);
        for (int i = 1; ok && i + 1 < kSamples; ++i)
            ok = deliver(l->driver, krUI::TabletEvent::Move, strokeSample(i, crossing), why);
        const auto t0 = std::chrono::steady_clock::now();
        ok = ok && deliver(l->driver, krUI::TabletEvent::Release, strokeSample(kSamples - 1, crossing), why);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (ok && l->vector->getNumKCurveOpers() != n + 1) {
            ok = false;
            why = "the pen-up added no curve";
        }
        ok = ok && l->driver.playLine("key Ctrl+Z", why);
        if (ok && l->vector->getNumKCurveOpers() != n) {
            ok = false;
            why = "undo left the new curve";
        }
        if (!ok) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(t);
        ms.push_back(1000.0 * t);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_VectorPenUp)
    ->ArgNames({"curves", "crossing"})
    ->Args({0, 0})->Args({0, 1})
    ->Args({100, 0})->Args({100, 1})
    ->Args({500, 0})->Args({500, 1})
    ->Args({1000, 0})->Args({1000, 1})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
