// A 100-step drag of the middle point of a constrained curve: the
// operator's update path (the kept problem re-read and re-solved) beside
// the peer, the curve-fitting library's constrained-curve problem built
// and solved from scratch at every step as a caller without the operator
// would. The on-plane form holds every point in a plane, so that each
// evaluation projects the points and solves once more.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/GeometryValueTypes.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurveAPI.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

constexpr int kCcSteps = 100;

void ccBenchRegister()
{
    static const bool done = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:CCBenchKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        registerCurveModelTypes(commonModelAddInObject());
        return true;
    }();
    (void)done;
}

std::vector<Point> ccWave(int n)
{
    std::vector<Point> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Point(i, std::sin(0.7 * i), 0.0));
    return out;
}

Point ccDragged(const Point& start, int step)
{
    return Point(start[0] + 0.01 * step, start[1] + 0.02 * step, 0.0);
}

struct CCBenchCurve {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<ConstrainedCurveOperator> op;
    kr::Reference<epDC::DCEvaluationContext> drag;

    CCBenchCurve(int n, bool onPlane)
    {
        ccBenchRegister();
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
        op = ConstrainedCurveOperator::create(group.get(), 6);
        kr::Reference<WorkPlane> plane =
            WorkPlane::create(Point(0, 0, 0), krLinear::Normal(0, 0, 1), group.get(), 6);
        for (const Point& p : ccWave(n)) {
            kr::Reference<Point3d> point = Point3d::create(p, group.get(), 6);
            op->pushBackOutput(PointSequenceOperator::s_rolePoint, point.get());
            if (onPlane)
                PointOnPlaneOperator::create(point.get(), plane.get(), group.get(), 6);
        }
        op->createResultCurve();
        drag = epDC::DCEvaluationContext::create(nullptr, nullptr);
        drag->setDrag(true);
        drag->setDraggedEnt(op->getPoint(n / 2));
        op->evaluate(drag.get());
    }
};

void ccDragThroughOperator(benchmark::State& state, bool onPlane)
{
    const int n = static_cast<int>(state.range(0));
    CCBenchCurve curve(n, onPlane);
    Point3d* point = curve.op->getPoint(n / 2);
    const Point start = point->evalPoint();
    kr::vector<CCFixedElem> fixed;
    fixed.push_back(CCFixedElem{n / 2, 0, 0});
    for (auto _ : state) {
        for (int step = 1; step <= kCcSteps; ++step) {
            point->setPoint(ccDragged(start, step));
            benchmark::DoNotOptimize(curve.op->evaluate(curve.drag.get(), fixed));
        }
        state.PauseTiming();
        point->setPoint(start);
        curve.op->evaluate(curve.drag.get(), fixed);
        state.ResumeTiming();
    }
}

void BM_ConstrainedCurveDragOperator(benchmark::State& state)
{
    ccDragThroughOperator(state, false);
}

void BM_ConstrainedCurveDragOperatorOnPlane(benchmark::State& state)
{
    ccDragThroughOperator(state, true);
}

// The same drag as the user makes it: the constrained-curve tool moves the
// point through its sketch drag and the application brings the group up
// to date after every move, as the host does between pointer events.
void BM_SketchDrag(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The solver finds the operator's type only once it is registered.
    ccBenchRegister();
    static const bool solver = [] {
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        epDC::SolverManager::getSolverManager()->registerSolver(new ConstrainedCurveSolver());
        return true;
    }();
    (void)solver;
    CCBenchCurve curve(n, false);
    epDC::DCOperator* run[] = {curve.op.get()};
    if (!epDC::SolverManager::getSolverManager()->solver(curve.drag.get(), run, run + 1)) {
        state.SkipWithError("no solver takes the constrained-curve operator");
        return;
    }
    epKernel::Application& app = epKernel::Application::instance();
    app.updateGroup(curve.group.get());
    Point3d* point = curve.op->getPoint(n / 2);
    const Point start = point->evalPoint();
    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(curve.op.get(), nullptr);
    // Prints the curve's end points once.
    if (tool->startDragPoint(point) != ConstrainedCurveContext::eConCrvOK) {
        state.SkipWithError("the tool refused the drag");
        return;
    }
    double worst = 0.0;
    for (auto _ : state) {
        for (int step = 1; step <= kCcSteps; ++step) {
            tool->setPosition(ccDragged(start, step));
            app.updateGroup(curve.group.get());
        }
        state.PauseTiming();
        // How far the curve stays from the last dragged position: 0 when
        // every step was solved.
        NurbsCurve* c = curve.op->getResultCurve();
        Point on;
        const Point last = ccDragged(start, kCcSteps);
        worst = c->evalPoint(c->project(last), on) ? std::max(worst, (on - last).length()) : 1e300;
        tool->setPosition(start);
        app.updateGroup(curve.group.get());
        state.ResumeTiming();
    }
    state.counters["miss"] = worst;
    tool->endDrag();
}

// The peer: the problem made afresh from all points at every step, the
// point list kept between steps.
void BM_ConstrainedCurveDragFromScratch(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<Point> points = ccWave(n);
    const Point start = points[n / 2];
    krNUX::nuxCompactSpline out;
    for (auto _ : state) {
        for (int step = 1; step <= kCcSteps; ++step) {
            points[n / 2] = ccDragged(start, step);
            TolvaneCM::ConstrainedCurveAPI problem;
            for (const Point& p : points)
                problem.addThroughPnt(p);
            benchmark::DoNotOptimize(problem.solve(out, false));
        }
    }
}

}  // namespace

BENCHMARK(BM_ConstrainedCurveDragOperator)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstrainedCurveDragOperatorOnPlane)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SketchDrag)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstrainedCurveDragFromScratch)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
