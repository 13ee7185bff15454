// The sketch solvers on synthetic pen input under an orthographic view:
// one popped piece of 50, 200 or 400 raw points blended into a curve drawn
// before, and the settling of an 800-point stroke by the constrained curve
// fitter, each beside the segmented B-spline fit of the same screen points
// (the fit that a stroke takes without the sketch solvers) at tolerance
// clamp(diag / 100, 0.001, 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/SketchSolver.h"

using namespace TolvaneCM;
using krLinear::Point2;

namespace {

// An arc across the screen from x0 on, n points 0.5 apart in x.
kr::vector<Point2> sketchBenchArc(double x0, int n)
{
    kr::vector<Point2> v;
    for (int i = 0; i < n; ++i) {
        const double x = x0 + 0.5 * i;
        v.append(Point2(x, 40.0 * std::sin(x / 60.0) + 0.3 * std::sin(1.7 * i)));
    }
    return v;
}

void sketchBenchView()
{
    ContextManager& ctx = ContextManager::instance();
    if (!ctx.getViewProjector())
        ctx.setViewProjector(new ViewProjector());
    ctx.setSausageSize(8.0);
}

void sketchBenchDraw(ISketchSolver& s, const kr::vector<Point2>& pts)
{
    s.beginSketch();
    for (const Point2& p : pts)
        s.addPoint(p);
    s.endSketch();
}

double sketchBenchTolerance(const kr::vector<Point2>& pts)
{
    double lo[2] = {pts[0][0], pts[0][1]}, hi[2] = {lo[0], lo[1]};
    for (const Point2& p : pts)
        for (int c = 0; c < 2; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    const double diag = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
    return std::min(std::max(diag / 100.0, 0.001), 2.0);
}

// One piece that redraws the end of a 400-point curve and carries on.
void BM_SketchPiece_tolvane(benchmark::State& state)
{
    sketchBenchView();
    const int n = static_cast<int>(state.range(0));
    kr::Reference<BasicSketchSolver> solver = new BasicSketchSolver();
    sketchBenchDraw(*solver, sketchBenchArc(0.0, 400));
    if (!solver->solve()) {
        state.SkipWithError("first stroke not taken");
        return;
    }
    BasicSketchSolver::BasicSketchSolverState before;
    solver->getState(before);
    const kr::vector<Point2> piece = sketchBenchArc(200.0 - 0.25 * n, n);
    for (auto _ : state) {
        state.PauseTiming();
        solver->restoreState(before);
        sketchBenchDraw(*solver, piece);
        state.ResumeTiming();
        benchmark::DoNotOptimize(solver->solve());
    }
    kr::vector<krLinear::Point> curve;
    solver->getActiveCurve(curve);
    state.counters["curvePoints"] = curve.size();
}
BENCHMARK(BM_SketchPiece_tolvane)->Arg(50)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

// Settling an 800-point stroke into a constrained curve.
void BM_SketchSettle_tolvane(benchmark::State& state)
{
    sketchBenchView();
    kr::Reference<ConstrainedCurveSketchSolver> solver = new ConstrainedCurveSketchSolver();
    solver->setAutoSettling(false);
    solver->setFairness(0.0);
    sketchBenchDraw(*solver, sketchBenchArc(0.0, 800));
    if (!solver->solve()) {
        state.SkipWithError("stroke not taken");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(solver->settle());
    kr::vector<krLinear::Point> pts;
    solver->getPositionConstraints(pts);
    state.counters["throughPoints"] = pts.size();
}
BENCHMARK(BM_SketchSettle_tolvane)->Unit(benchmark::kMicrosecond);

// The peer: the segmented fit of the same screen points.
void BM_SketchSegFit(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const kr::vector<Point2> pts = n == 800 ? sketchBenchArc(0.0, 800) : sketchBenchArc(200.0 - 0.25 * n, n);
    const double tol = sketchBenchTolerance(pts);
    kr::vector<krNUX::nuxCompactSpline> splines;
    kr::vector<double> lengths;
    for (auto _ : state) {
        splines.clear();
        benchmark::DoNotOptimize(
            BSplineFitter::segmentedFitting(pts, nullptr, false, tol, nullptr, nullptr, splines, lengths));
    }
    state.counters["splines"] = splines.size();
}
BENCHMARK(BM_SketchSegFit)->Arg(50)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMicrosecond);

} // namespace
