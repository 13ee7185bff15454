// The pen stroke to a fitted KCurve through the stroke tool's road (every
// pointer sample through addStrokePoint, doApply, the group's evaluation)
// beside tolvanecm's BSplineFitter::segmentedFitting alone on the stroke
// that road fits (the resampled points, the same tolerance and end pins):
// the fit is the road's floor. Seeded lines, circles, ellipses, S-curves
// and zig-zags of 64 to 800 resampled points. Counters: the 95th
// percentile per stroke. Pin-drag steps of an 800-point KCurve with 2, 5
// and 20 pins: one pin moved and the group evaluated while the drag lasts.
// Grip drags of a 1,000- and a 4,000-vertex KCurve among 1,000 others, the
// curve fitted at every event: p50 and p99 per event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveFit.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Contexts/KCurveStrokeContext.h"
#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/GeometryValueTypes.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/ParamPolyline.h"

using namespace epCommonModel;
using krLinear::Point2;

namespace {

constexpr double kKcPi = 3.14159265358979323846;
// Seeds 31 to 46 for each shape and size. Iterations cycle through these strokes, so the noise of
// a single one does not decide the result, and both stroke benchmarks use the same set.
constexpr int kKcVariants = 16;
// kcStrokeArgs loops from the first name to the last, and the zig-zag is the default case in
// kcSamples, so a new shape belongs between them and needs a case of its own.
enum KcShape { kLine, kCircle, kEllipse, kSCurve, kZigZag };

void kcBenchRegister()
{
    // The initializer of a function-local static runs once per process, so each KcDoc can call
    // this function while the registration happens only the first time.
    static const bool done = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:KCurveBenchKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        epKernel::AddIn* a = commonModelAddInObject();
        registerNUXValueTypes(a);
        Polyline2dType::registerType(a);
        ModelEntity::registerType(a);
        Geometry::registerType(a);
        Point3d::registerType(a);
        Curve::registerType(a);
        BoundedCurve::registerType(a);
        NurbsCurve::registerType(a);
        Polyline2d::registerType(a);
        ModelOperator::registerType(a);
        GeometricOperator::registerType(a);
        registerKCurveTypes(a);
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        registerCurveModelSolvers();
        return true;
    }();
    (void)done;
}

// Pointer samples about a unit apart along a shape whose smoothed stroke
// (one point every 2.0) has about `points` points.
std::vector<krLinear::Point2Flt> kcSamples(int shape, int points, unsigned seed)
{
    // A fixed seed makes the samples repeat from run to run with the same standard library.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    // For 64 points the length is 128 and n is 128, which gives 129 samples about one unit apart.
    const double length = 2.0 * points;
    const int n = static_cast<int>(length);
    std::vector<krLinear::Point2Flt> out;
    for (int i = 0; i <= n; ++i) {
        const double s = static_cast<double>(i) / n;
        double x = 0, y = 0;
        switch (shape) {
        case kLine:
            // (0.93, 0.37) is very nearly a unit vector, so the line is about as long as length.
            x = 0.93 * length * s;
            y = 0.37 * length * s;
            break;
        case kCircle: {
            // The radius makes the circumference equal to length.
            const double r = length / (2 * kKcPi);
            x = r * std::cos(2 * kKcPi * s);
            y = r * std::sin(2 * kKcPi * s);
            break;
        }
        case kEllipse: {
            // With b at 0.4 a the perimeter is about 4.6 a, so dividing by 4.4 gives a stroke some
            // 5 percent longer than length.
            const double a = length / 4.4, b = a / 2.5;
            x = a * std::cos(2 * kKcPi * s + 0.3);
            y = b * std::sin(2 * kKcPi * s + 0.3);
            break;
        }
        case kSCurve:
            x = 0.6 * length * s;
            y = 0.12 * length * std::sin(2 * kKcPi * s);
            break;
        default:
            x = 0.45 * length * s;
            // The bracket falls from 0.5 to -0.5 and rises again within each fifth of s. At length
            // 600, y is 27 at s = 0, -27 at s = 0.1 and 27 again at s = 0.2. The ten flanks
            // together are about as long as length.
            y = 0.09 * length * (std::fabs(std::fmod(s * 5.0, 1.0) - 0.5) * 2.0 - 0.5);
            break;
        }
        out.push_back(krLinear::Point2Flt(static_cast<float>(x + noise(rng)), static_cast<float>(y + noise(rng))));
    }
    return out;
}

// One document with a group and its evaluation context; the constructor registers the types before
// it creates any of them. Members are destroyed in reverse order of declaration, so the document's
// reference is released last.
struct KcDoc {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<CMEvaluationContext> context;
    KcDoc()
    {
        kcBenchRegister();
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
        context = CMEvaluationContext::create(nullptr, nullptr);
        group->setEvaluationContext(context.get());
    }
    void clear()
    {
        kr::vector<epKernel::Entity*> members;
        group->getAllMembers(members);
        for (epKernel::Entity* e : members)
            if (dynamic_cast<KCurveOperator*>(e))
                epDC::DCGroup::deepEntityDelete(e);
        kr::vector<epKernel::Entity*> rest;
        // The members are asked for again because the deletions above can have changed the
        // membership.
        group->getAllMembers(rest);
        for (epKernel::Entity* e : rest)
            group->removeEntity(e);
    }
};

// Gives the benchmarks a constructor they can call with new, with a null parent context.
class KcTool : public KCurveStrokeContext {
public:
    explicit KcTool(epDC::DCGroup* group) : KCurveStrokeContext(nullptr, group) {}
};

void kcReport(benchmark::State& state, std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    // The index is cut to a whole number: 16 timings give 0.95 * 15 = 14.25, so entry 14, the
    // second largest. The empty case is caught first because size() - 1 would wrap around.
    state.counters["p95_ms"] = ms.empty() ? 0.0 : ms[static_cast<size_t>(0.95 * (ms.size() - 1))];
}

// What the road fits: the smoothed stroke resampled to 64 .. 800 points.
kr::vector<Point2> kcResampled(const std::vector<krLinear::Point2Flt>& samples)
{
    // The stroke runs in a document of its own, so nothing of it remains in the one a benchmark
    // measures.
    KcDoc d;
    kr::Reference<KcTool> tool(new KcTool(d.group.get()));
    tool->startStroke();
    for (const auto& s : samples)
        tool->addStrokePoint(s);
    const kr::vector<Point2>& pts = tool->getStrokePoints();
    TolvaneCM::ParamPolyline2D line(pts, false);
    // The count stays as it is inside the limits and is cut or raised to them outside: a stroke
    // smoothed to 900 points is resampled to 800.
    line.quasilize(std::clamp(pts.size(), KCurveStrokeContext::kMinSamples, KCurveStrokeContext::kMaxSamples));
    return line.getPnts();
}

void BM_KCurveStrokeRoad(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    const int points = static_cast<int>(state.range(1));
    std::vector<std::vector<krLinear::Point2Flt>> strokes;
    for (int k = 0; k < kKcVariants; ++k)
        strokes.push_back(kcSamples(shape, points, 31u + static_cast<unsigned>(k)));
    KcDoc d;
    kr::Reference<KcTool> tool(new KcTool(d.group.get()));
    std::vector<double> ms;
    size_t k = 0;
    for (auto _ : state) {
        // The measured span covers the whole stroke: starting it, adding every sample, applying it
        // and evaluating the group.
        const auto t0 = std::chrono::steady_clock::now();
        tool->startStroke();
        for (const auto& s : strokes[k])
            tool->addStrokePoint(s);
        tool->doApply(epKernel::OperationContext::eApplyFromApply);
        d.group->evaluate(d.context.get());
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The registration asks for manual time, so this value, in seconds, is what the library
        // reports; the list for the percentile is kept in milliseconds.
        state.SetIterationTime(took);
        ms.push_back(took * 1e3);
        state.PauseTiming();
        benchmark::DoNotOptimize(tool->getOperator());
        // Outside the measured span the tool is reset and the group emptied, so that no iteration
        // has to evaluate the curves of earlier ones.
        tool->startStroke();
        d.clear();
        k = (k + 1) % strokes.size();
        state.ResumeTiming();
    }
    kcReport(state, ms);
}

void BM_KCurveSegmentedFitting(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    const int points = static_cast<int>(state.range(1));
    std::vector<kr::vector<Point2>> strokes;
    // Sampling, smoothing and resampling happen here, ahead of the loop, which leaves only the fit
    // to be timed.
    for (int k = 0; k < kKcVariants; ++k)
        strokes.push_back(kcResampled(kcSamples(shape, points, 31u + static_cast<unsigned>(k))));
    std::vector<double> ms;
    size_t k = 0;
    for (auto _ : state) {
        const kr::vector<Point2>& p = strokes[k];
        const auto t0 = std::chrono::steady_clock::now();
        // Pins the first and last point, 0 and 63 for a stroke of 64. Building this set and
        // finding the tolerance count towards the measured time.
        const kr::set<int> ends{0, p.size() - 1};
        kr::vector<krNUX::nuxCompactSpline> pieces;
        kr::vector<double> lengths;
        const bool ok = TolvaneCM::BSplineFitter::segmentedFitting(p, &ends, true, KCurveFit::getFitTolerance(p),
                                                                   nullptr, nullptr, pieces, lengths);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(took);
        ms.push_back(took * 1e3);
        benchmark::DoNotOptimize(ok);
        k = (k + 1) % strokes.size();
    }
    kcReport(state, ms);
}

// One drag step: a middle pin (or the last, with two) moved, the group
// evaluated with the curves detached.
void BM_KCurvePinDragStep(benchmark::State& state)
{
    const int pins = static_cast<int>(state.range(0));
    KcDoc d;
    kr::vector<Point2> line;
    for (int i = 0; i < 800; ++i)
        line.append(Point2(i * 0.5, 20.0 * std::sin(i * 0.01)));
    kr::Reference<KCurveOperator> op = KCurveOperator::create(line, d.group.get(), 0);
    // Adds only the inner pins, spread evenly by index: 5 pins give 199, 399 and 599, and 2 pins
    // add none.
    for (int p = 1; p + 1 < pins; ++p) {
        const int at = p * 799 / (pins - 1);
        op->addPin(line[at], at);
    }
    // The first evaluation happens before the loop, so the steps measure re-evaluation after a
    // move and not the initial fit.
    d.group->evaluate(d.context.get());
    kr::map<int, Point3d*> all;
    op->getPins(all);
    std::vector<int> indices;
    for (const auto& p : all)
        indices.push_back(p.first);
    const int target = pins > 2 ? indices[indices.size() / 2] : indices.back();
    Point3d* pin = all.find(target)->second;
    const krLinear::Point home = pin->evalPoint();
    // Stays in force for all the steps and is paired with the resume after the loop.
    op->suspendRasterization();
    int step = 0;
    for (auto _ : state) {
        // The pin alternates between 3.0 above its home and home itself, so each step is a real
        // change and the curve does not drift however many iterations run.
        const double dy = (step++ % 2 == 0) ? 3.0 : 0.0;
        pin->setPoint(home + krLinear::Vector(0.0, dy, 0.0));
        d.group->evaluate(d.context.get());
    }
    op->resumeRasterization();
}

// A grip drag as the curve's manipulator makes it: the pin at the middle
// vertex of a curve of n vertices (pins every 50 vertices) follows the
// pointer for 60 events, the group evaluated after each, the curve fitted
// each time; 1,000 other curves of 64 vertices share the group. p50 and
// p99 per event.
void BM_KCurveGripDrag(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    KcDoc d;
    for (int c = 0; c < 1000; ++c) {
        kr::vector<Point2> other;
        // Lays the other curves out in 40 columns and 25 rows. They are 63 wide at a spacing of
        // 100, and their lowest point, 390, lies above the dragged curve's starting height of at
        // most 80.
        const double x = 100.0 * (c % 40), y = 60.0 * (c / 40) + 400.0;
        for (int k = 0; k < 64; ++k)
            other.append(Point2(x + k, y + 10.0 * std::sin(k / 10.0)));
        KCurveOperator::create(other, d.group.get(), 0);
    }
    kr::vector<Point2> line;
    // The curve spans 1700 in x for any n, so the two sizes differ in vertex density and not in
    // shape: the step is about 1.70 for 1,000 vertices and 0.43 for 4,000.
    const double step = 1700.0 / (n - 1);
    for (int k = 0; k < n; ++k)
        line.append(Point2(k * step, 80.0 * std::sin(k * step / 90.0)));
    kr::Reference<KCurveOperator> op = KCurveOperator::create(line, d.group.get(), 0);
    for (int at = 50; at + 1 < n; at += 50)
        op->addPin(line[at], at);
    // Rounds the middle index down to a multiple of 50, as only those inner vertices were given
    // pins: 1,000 gives 500 and 4,000 gives 2,000. The result of the find below is used without a
    // test, so this index must carry a pin.
    const int grip = n / 2 - (n / 2) % 50;
    d.group->evaluate(d.context.get());
    kr::map<int, Point3d*> pins;
    op->getPins(pins);
    Point3d* pin = pins.find(grip)->second;
    const krLinear::Point home = pin->evalPoint();
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 1; i <= 60; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            // Offsets are taken from home and not from the last position, so they do not add up.
            // Over 60 events the pin moves 30 in x and swings through a little more than one sine
            // period in y.
            pin->setPoint(home + krLinear::Vector(0.5 * i, 60.0 * std::sin(i / 9.0), 0.0));
            d.group->evaluate(d.context.get());
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        state.PauseTiming();
        // Putting the pin back and evaluating again is kept out of the timing, and lets each
        // iteration start with the pin at the same place.
        pin->setPoint(home);
        d.group->evaluate(d.context.get());
        state.ResumeTiming();
    }
    // Each event is an entry of its own: 3 iterations of 60 make 180, so p50 is entry 90 and p99
    // entry 177.
    std::sort(ms.begin(), ms.end());
    state.counters["event_p50_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    state.counters["event_p99_ms"] = ms.empty() ? 0.0 : ms[static_cast<size_t>(0.99 * (ms.size() - 1))];
}

void kcStrokeArgs(benchmark::internal::Benchmark* b)
{
    // Five shapes by three sizes give 15 runs. The shape goes first and the point count second,
    // the order in which the benchmarks read their ranges.
    for (int shape = kLine; shape <= kZigZag; ++shape)
        for (int points : {64, 300, 800})
            b->Args({shape, points});
}

}  // namespace

BENCHMARK(BM_KCurveStrokeRoad)->Apply(kcStrokeArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KCurveSegmentedFitting)->Apply(kcStrokeArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KCurvePinDragStep)->Arg(2)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);
// Three iterations are fixed because each one already holds 60 timed events after a costly setup.
BENCHMARK(BM_KCurveGripDrag)->Arg(1000)->Arg(4000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
