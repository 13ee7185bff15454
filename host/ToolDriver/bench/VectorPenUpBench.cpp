// The curve pen's pen-up on a vector layer through the tool driver: a
// 2048 x 2048 page whose vector layer holds N = 0, 100, 500 or 1,000
// curves drawn with the same pen, all on the page, then a 120-sample
// stroke whose release (fitting, the layer's graph and the stroke image)
// is timed. The layer's curves lie apart, each stroke in an empty band
// below them; or each crosses its neighbours in the row, and the stroke
// runs through the first row, crossing them (the crossings among the
// model's curves are counted and reported). Each pen-up is undone after it, the undo
// timed apart, so every one starts from the same layer; a pen-up that did
// not add its curve, or an undo that left it, fails the run. The floor is
// the same pen-up on the empty layer (N = 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Base/OS/SysInfo.h"
#include "HostKernel.h"
#include "ToolDriver.h"

namespace {

constexpr int kPage = 2048;
constexpr int kSamples = 120;
constexpr int kPenUps = 100;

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
// across and 40 down, none touching another (nor near enough to join);
// or, crossing, a slant 80 across that alternates up and down along the
// row, so that each crosses the next one.
std::string curveLine(int k, bool crossing)
{
    std::ostringstream line;
    line << "pen";
    for (int i = 0; i < 8; ++i) {
        const double x0 = 40 + (k % 25) * 60, y0 = 40 + (k / 25) * 40;
        double x = x0 + i * 3, y = y0 + 4 * std::sin(i * 0.8);
        if (crossing) {
            x = x0 + i * (80.0 / 7);
            y = y0 + (k % 2 ? -12 + i * (30.0 / 7) : 18 - i * (30.0 / 7));
        }
        line << ' ' << x << ' ' << y << " 0.8";
    }
    return line.str();
}

// The timed stroke's i-th sample: across 25 columns of curves, in the
// empty band below all 40 rows, or through the first row.
krLinear::Point2 strokeSample(int i, bool crossing)
{
    const double x = 30 + 12.5 * i, y = (crossing ? 43.0 : 1800.0) + 2 * std::sin(i * 0.1);
    return krLinear::Point2(x, y);
}

// The crossings among the layer's curves: each curve of the model sampled
// at 64 points, and every pair of sampled pieces of two curves that cross
// counted once (the curve model keeps its crossings only while a fill tool
// runs). Whether every curve lies wholly on the page with it.
struct Census {
    int crossings = 0;
    bool onPage = true;
};
Census censusOf(epIllustration::VectorLayer* vector)
{
    using Piece = std::pair<krLinear::Point2, krLinear::Point2>;
    std::vector<std::vector<Piece>> curves;
    Census c;
    kr::vector<epKernel::Entity*> strokes;
    vector->getAllVectorStrokes(strokes);
    for (epKernel::Entity* e : strokes) {
        auto* stroke = epIllustration::VectorStroke::getAsVectorStroke(e);
        epCommonModel::NurbsCurve* curve = stroke ? stroke->getNurbsCurve() : nullptr;
        if (!curve)
            continue;
        epCommonModel::ParametricDomain domain;
        curve->getDomain(domain);
        std::vector<Piece> pieces;
        krLinear::Point2 last;
        for (int i = 0; i <= 64; ++i) {
            krLinear::Point p;
            curve->evalPoint(domain.min() + (domain.max() - domain.min()) * i / 64.0, p);
            const krLinear::Point2 q(p[0], p[1]);
            if (q[0] < 0 || q[1] < 0 || q[0] > kPage || q[1] > kPage)
                c.onPage = false;
            if (i > 0)
                pieces.emplace_back(last, q);
            last = q;
        }
        curves.push_back(std::move(pieces));
    }
    auto side = [](const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& p) {
        const double d = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
        return d > 0 ? 1 : d < 0 ? -1 : 0;
    };
    auto cross = [&](const Piece& u, const Piece& v) {
        return side(u.first, u.second, v.first) * side(u.first, u.second, v.second) < 0 &&
               side(v.first, v.second, u.first) * side(v.first, v.second, u.second) < 0;
    };
    auto box = [](const std::vector<Piece>& pieces, double (&lo)[2], double (&hi)[2]) {
        lo[0] = lo[1] = 1e300;
        hi[0] = hi[1] = -1e300;
        for (const Piece& p : pieces)
            for (const krLinear::Point2* q : {&p.first, &p.second})
                for (int k = 0; k < 2; ++k) {
                    lo[k] = std::min(lo[k], (*q)[k]);
                    hi[k] = std::max(hi[k], (*q)[k]);
                }
    };
    std::vector<std::array<double, 4>> boxes;
    for (const auto& pieces : curves) {
        double lo[2], hi[2];
        box(pieces, lo, hi);
        boxes.push_back({lo[0], lo[1], hi[0], hi[1]});
    }
    for (size_t a = 0; a < curves.size(); ++a)
        for (size_t b = a + 1; b < curves.size(); ++b) {
            if (boxes[a][0] > boxes[b][2] || boxes[b][0] > boxes[a][2] || boxes[a][1] > boxes[b][3] ||
                boxes[b][1] > boxes[a][3])
                continue;
            for (const Piece& u : curves[a])
                for (const Piece& v : curves[b])
                    c.crossings += cross(u, v) ? 1 : 0;
        }
    return c;
}

struct Layer {
    krHost::ToolDriver driver;
    epIllustration::VectorLayer* vector = nullptr;
    int curves = 0;
    bool crossing = false;
    bool ok = false;
    std::string why;
    explicit Layer(bool crossing) : crossing(crossing)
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
            ok = driver.playLine(curveLine(curves, crossing), why);
        if (ok && vector->getNumKCurveOpers() != n) {
            ok = false;
            why = "the layer holds " + std::to_string(vector->getNumKCurveOpers()) + " curves, not " + std::to_string(n);
        }
        return ok;
    }
};

// One layer of each kind for every run: the runs go up in the count and
// draw on.
Layer* layer(bool crossing)
{
    static Layer* apart = startKernel() ? new Layer(false) : nullptr;
    static Layer* crossed = startKernel() ? new Layer(true) : nullptr;
    return crossing ? crossed : apart;
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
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
    Layer* l = layer(crossing);
    if (!l || !l->grow(n)) {
        state.SkipWithError(l ? l->why.c_str() : "the kernel did not start");
        return;
    }
    const Census before = censusOf(l->vector);
    if (!before.onPage) {
        state.SkipWithError("a curve of the layer lies off the page");
        return;
    }
    Census with;
    std::string why;
    std::vector<double> ms, undoMs;
    // Plans the layer's graph built from nothing, on pen-ups and on undos:
    // kept plans follow each step instead.
    uint64_t penUpPlans = 0, undoPlans = 0;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    for (auto _ : state) {
        bool ok = deliver(l->driver, krUI::TabletEvent::Press, strokeSample(0, crossing), why);
        for (int i = 1; ok && i + 1 < kSamples; ++i)
            ok = deliver(l->driver, krUI::TabletEvent::Move, strokeSample(i, crossing), why);
        const uint64_t plans0 = l->vector->evalPlansBuilt();
        const auto t0 = Clock::now();
        ok = ok && deliver(l->driver, krUI::TabletEvent::Release, strokeSample(kSamples - 1, crossing), why);
        const double t = since(t0);
        const uint64_t plans1 = l->vector->evalPlansBuilt();
        penUpPlans += plans1 - plans0;
        if (ok && l->vector->getNumKCurveOpers() != n + 1) {
            ok = false;
            why = "the pen-up added no curve";
        }
        if (ok && ms.empty())
            with = censusOf(l->vector);
        const auto u0 = Clock::now();
        ok = ok && l->driver.playLine("key Ctrl+Z", why);
        const double u = since(u0);
        undoPlans += l->vector->evalPlansBuilt() - plans1;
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
        undoMs.push_back(1000.0 * u);
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["undo_p50_ms"] = percentile(undoMs, 0.5);
    state.counters["undo_p99_ms"] = percentile(undoMs, 0.99);
    state.counters["plans_per_penup"] = ms.empty() ? 0.0 : double(penUpPlans) / double(ms.size());
    state.counters["plans_per_undo"] = ms.empty() ? 0.0 : double(undoPlans) / double(ms.size());
    state.counters["cores"] = krOS::sysInfo().numCPUs();
    state.counters["layer_crossings"] = before.crossings;
    state.counters["stroke_crossings"] = with.crossings - before.crossings;
}
BENCHMARK(BM_VectorPenUp)
    ->ArgNames({"curves", "crossing"})
    ->Args({0, 0})->Args({0, 1})
    ->Args({100, 0})->Args({100, 1})
    ->Args({500, 0})->Args({500, 1})
    ->Args({1000, 0})->Args({1000, 1})
    ->Iterations(kPenUps)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
