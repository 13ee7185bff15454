// Brush latency through the tool driver: a 3840 x 2160 page of 20 paint
// layers, 2,000 tablet events at 1 kHz with a pressure ramp, for the stamp
// render modes 0, 1 and 3 with the input filter on and off; each event is
// timed from its delivery to the driver until the document changed and the
// pane's redraw request was served. Beside it libmypaint (the peer) paints
// the same samples with a round brush of the same radius on its own fixed
// tiled surface, each sample one stroke_to inside one atomic step. The
// driver's side runs after the same stroke on a page of its own, closed
// again, so that its new pages come from warmed memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <string>
#include <vector>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "HostKernel.h"
#include "ToolDriver.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160, kLayers = 20, kEvents = 2000;
constexpr double kBrushSize = 8.0;

struct Sample {
    double x, y, pressure, seconds;
};

// Across the page in a gentle wave, 1 ms apart, the pressure rising.
const std::vector<Sample>& samples()
{
    static const std::vector<Sample> s = [] {
        std::vector<Sample> out;
        for (int i = 0; i < kEvents; ++i) {
            const double t = double(i) / (kEvents - 1);
            out.push_back({200 + 3400 * t, 1080 + 600 * std::sin(6.283185307179586 * 2 * t), 0.1 + 0.9 * t, 0.001 * i});
        }
        return out;
    }();
    return s;
}

bool startKernel()
{
    // Never shut down: the process ends with the benchmarks, and the
    // add-ins' statics go in no fixed order.
    static krHost::HostKernel& kernel = *new krHost::HostKernel();
    static const bool started = [] {
        static char name[] = "tooldriver_bench";
        static char* argv[] = {name, nullptr};
        krHost::HostKernelOptions options;
        options.configPath = KR_DRIVER_CONFIG;
        krHost::HostFailure failure;
        return kernel.start("tooldriver_bench", 1, argv, options, failure);
    }();
    return started;
}

std::string brushLine()
{
    std::string line = "brush Solidbrush ";
    line += std::to_string(kBrushSize);
    return line;
}

void percentiles(benchmark::State& state, std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

double brushRadius()
{
    epIllustration::Brushes* list = epIllustration::Brushes::get();
    epIllustration::Brush* brush = list ? list->getCurrentBrush() : nullptr;
    kr::Reference<epIllustration::BrushParams> params = brush ? brush->getParameters() : kr::Reference<epIllustration::BrushParams>();
    return params.isNull() ? 0.0 : params->radiusRange()[1];
}

krHost::DriverPage benchPage()
{
    krHost::DriverPage page;
    page.width = kWidth;
    page.height = kHeight;
    for (int i = 1; i <= kLayers; ++i) {
        std::string name = "L";
        name += std::to_string(i);
        page.layers.push_back({name});
    }
    return page;
}

// The stroke's events delivered one by one; the time of each in ms when
// wanted.
bool playStroke(krHost::ToolDriver& driver, std::vector<double>* ms, std::string& why)
{
    const std::vector<Sample>& s = samples();
    for (size_t i = 0; i < s.size(); ++i) {
        const auto type = i == 0 ? krUI::TabletEvent::Press
                          : i + 1 == s.size() ? krUI::TabletEvent::Release
                                              : krUI::TabletEvent::Move;
        const krLinear::Point2 at(s[i].x, s[i].y);
        krUI::TabletEvent e(type, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen, at, at, at,
                            krLinear::Vector2(0.0, 0.0), s[i].pressure, 0.0, type != krUI::TabletEvent::Release, 0, 0);
        e.setTime(s[i].seconds);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = driver.deliver(e, why);
        if (ms)
            ms->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!ok)
            return false;
    }
    return true;
}

void BM_BrushLatency_driver(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const bool filter = state.range(1) != 0;
    if (!startKernel()) {
        state.SkipWithError("the kernel did not start");
        return;
    }
    ::setenv("ZOVIRERURER_USE_EVENSPACINGFILTER", filter ? "1" : "2", 1);
    std::string why;
    // The allocator and the page cache warmed by the same stroke on a page
    // of its own, closed again: the pages the measured stroke makes come
    // from memory the process has had before, as they do once anything was
    // painted (the peer's surface is made before it is timed).
    {
        krHost::ToolDriver warm;
        if (!warm.open(benchPage(), why) || !warm.playLine(brushLine(), why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        warm.setRenderMode(mode);
        if (!playStroke(warm, nullptr, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    krHost::ToolDriver driver;
    if (!driver.open(benchPage(), why) || !driver.playLine(brushLine(), why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    driver.setRenderMode(mode);
    std::vector<double> ms;
    for (auto _ : state) {
        if (!playStroke(driver, &ms, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    ::unsetenv("ZOVIRERURER_USE_EVENSPACINGFILTER");
    percentiles(state, ms);
    state.counters["radius_px"] = brushRadius();
    state.counters["redraws"] = driver.redraws();
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_BrushLatency_driver)
    ->ArgNames({"mode", "filter"})
    ->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Args({3, 1})->Args({3, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// libmypaint with a round brush of the driver's radius, fully opaque and
// hard, at its best: one surface and one brush made once.
void BM_BrushLatency_mypaint(benchmark::State& state)
{
    double radius = 4.0;
    if (startKernel()) {
        krHost::ToolDriver driver;
        krHost::DriverPage page;
        page.layers.push_back({"L1"});
        std::string why;
        if (driver.open(page, why) && driver.playLine(brushLine(), why) &&
            brushRadius() > 0)
            radius = brushRadius();
    }
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kWidth, kHeight);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    MyPaintBrush* brush = mypaint_brush_new();
    mypaint_brush_from_defaults(brush);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, float(std::log(radius)));
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_HARDNESS, 1.0f);
    std::vector<double> ms;
    for (auto _ : state) {
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        double last = 0;
        for (const Sample& s : samples()) {
            const auto t0 = std::chrono::steady_clock::now();
            mypaint_surface_begin_atomic(surface);
            mypaint_brush_stroke_to(brush, surface, float(s.x), float(s.y), float(s.pressure), 0.0f, 0.0f,
                                    s.seconds - last);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            last = s.seconds;
        }
    }
    mypaint_brush_unref(brush);
    mypaint_surface_unref(surface);
    percentiles(state, ms);
    state.counters["radius_px"] = radius;
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_BrushLatency_mypaint)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
