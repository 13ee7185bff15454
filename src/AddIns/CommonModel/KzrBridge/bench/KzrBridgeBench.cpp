// A 100-step drag of a network of 100 constrained curves evaluated by the
// constraint bridge: 20 chains of five curves joined end to end by
// coincidences, the chains' heads mirrored about x = 0 (20 mirrored
// pairs) and every chain's middle joint held in the work plane z = 0. The
// 20 heads are dragged together; every step is one evaluation of the
// group through the bridge's solver, which keeps its system for the drag.
// Reported per step: time, solver passes, reactor notifications, retries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/KzrBridge/KzrSolvers.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

using namespace epCommonModel;
using krLinear::Point;

namespace {

// With three points per curve this makes 300 curve points plus 20 mirror images, tied by four
// coincidences in each chain, 80 in all.
constexpr int kChains = 20;
constexpr int kCurvesPerChain = 5;
constexpr int kSteps = 100;

// The static initialiser runs once per process, however often a network is built. Types are
// registered before the solvers, and the solver manager is started only if none exists yet.
void bridgeBenchRegister()
{
    static const bool done = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:KzrBenchKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        registerCurveModelTypes(commonModelAddInObject());
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        registerCurveModelSolvers();
        epKzr::onStartup(nullptr);
        return true;
    }();
    (void)done;
}

// The head, image and mirror pointers do not own anything. The references that created those
// entities end with each loop pass, so the pointers rely on the group to keep the entities alive.
struct Network {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    kr::Reference<CMEvaluationContext> context;
    std::vector<Point3d*> heads;
    std::vector<Point> starts;
    std::vector<Point3d*> images;
    MirrorPointPlaneOperator* firstMirror = nullptr;

    Network()
    {
        // Comes first because the entities created below need their types registered.
        bridgeBenchRegister();
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
        context = CMEvaluationContext::create(nullptr, nullptr);
        kr::Reference<WorkPlane> ground = WorkPlane::create(Point(0, 0, 0), krLinear::Normal(0, 0, 1), group.get(), 6);
        kr::Reference<WorkPlane> mirror = WorkPlane::create(Point(0, 0, 0), krLinear::Normal(1, 0, 0), group.get(), 6);
        for (int c = 0; c < kChains; ++c) {
            Point3d* previous = nullptr;
            const double y = 2.0 * c;
            for (int k = 0; k < kCurvesPerChain; ++k) {
                kr::Reference<ConstrainedCurveOperator> op = ConstrainedCurveOperator::create(group.get(), 6);
                // Curve k runs from x = 1 + 2k to x + 2, so its end is the next one's start: curve
                // 1 spans 3 to 5 and curve 2 begins at 5. The coincidences therefore hold before
                // the first solve.
                const double x = 1.0 + 2.0 * k;
                const Point pts[3] = {Point(x, y, 0), Point(x + 1.0, y + 0.5, 0), Point(x + 2.0, y, 0)};
                for (const Point& p : pts)
                    op->pushBackOutput(PointSequenceOperator::s_rolePoint, Point3d::create(p, group.get(), 6).get());
                op->createResultCurve();
                op->evaluate(nullptr);
                Point3d* first = op->getPoint(0);
                if (previous) {
                    kr::Reference<CoincidentPointPointOperator> tie =
                        CoincidentPointPointOperator::create(group.get(), 6);
                    tie->setPoints(previous, first);
                    // With five curves this is k = 2, so the point held in the plane is the start
                    // of the third curve, at x = 5.
                    if (k == kCurvesPerChain / 2)
                        PointOnPlaneOperator::create(first, ground.get(), group.get(), 6);
                } else {
                    heads.push_back(first);
                    starts.push_back(first->evalPoint());
                    // Placed at the exact mirror position, (-1, y, 0) for a head at (1, y, 0), so
                    // the network starts out solved.
                    kr::Reference<Point3d> image = Point3d::create(Point(-x, y, 0), group.get(), 6);
                    kr::Reference<MirrorPointPlaneOperator> m = MirrorPointPlaneOperator::create(group.get(), 6);
                    m->setOperands(first, image.get(), mirror.get());
                    images.push_back(image.get());
                    if (!firstMirror)
                        firstMirror = m.get();
                }
                // The last of the curve's three points, which the next curve in the chain is tied
                // to.
                previous = op->getPoint(2);
            }
        }
        // Settles the network outside a drag, so that this first evaluation is not part of the
        // measurement.
        group->evaluate(context.get());
    }
};

void BM_BridgeDrag(benchmark::State& state)
{
    Network net;
    // A run of one operator, given as a first and past-the-end pair, is enough to ask the manager
    // which solver handles the mirrors. If that is not a bridge solver, the cast gives null and
    // retries are reported as 0.
    epDC::DCOperator* probe[1] = {net.firstMirror};
    auto* solver = dynamic_cast<epKzr::KZRSolver*>(
        epDC::SolverManager::getSolverManager()->solver(net.context.get(), probe, probe + 1));
    // The solver counts retries over its whole life, so only the difference belongs to this
    // benchmark.
    const int retriesBefore = solver ? solver->retryCount() : 0;
    double passes = 0;
    double notifications = 0;
    double worst = 0;
    int evaluations = 0;
    for (auto _ : state) {
        net.context->setDrag(true);
        kr::vector<epKernel::Entity*> dragged;
        for (Point3d* h : net.heads)
            dragged.append(h);
        net.context->setDraggedEntities(dragged);
        for (int step = 1; step <= kSteps; ++step) {
            // Each position is computed from the start and not from the previous step, so rounding
            // does not build up. Step 100 puts the first head at (2, 0.5, 0), from (1, 0, 0).
            for (size_t i = 0; i < net.heads.size(); ++i)
                net.heads[i]->setPoint(Point(net.starts[i][0] + 0.01 * step, net.starts[i][1] + 0.005 * step, 0));
            benchmark::DoNotOptimize(net.group->evaluate(net.context.get()));
            // Fetched again after every evaluation, since the context's state may be absent or of
            // another type; such a step adds nothing to the passes or notifications.
            auto* system = dynamic_cast<epKzr::KzrSystem*>(net.context->getSolverState());
            if (system) {
                passes += system->getKzr()->lastPassCount();
                notifications += system->getKzr()->lastNotificationCount();
            }
            ++evaluations;
        }
        state.PauseTiming();
        for (size_t i = 0; i < net.heads.size(); ++i) {
            const Point h = net.heads[i]->evalPoint();
            const Point m = net.images[i]->evalPoint();
            // A perfect image of (x, y, z) is (-x, y, z), so the x values are added and the others
            // subtracted. Head (2, 0.5, 0) with image (-2, 0.5, 0) gives 0.
            worst = std::max(worst, std::fabs(h[0] + m[0]) + std::fabs(h[1] - m[1]) + std::fabs(h[2] - m[2]));
        }
        // Drops the drag's solver system, so the next iteration does not start with the one built
        // here.
        net.context->setSolverState(nullptr);
        net.context->clearDraggedEntities();
        net.context->setDrag(false);
        for (size_t i = 0; i < net.heads.size(); ++i)
            net.heads[i]->setPoint(net.starts[i]);
        // Evaluated after the drag has ended and the heads are back, so the images and joints
        // follow before the clock restarts.
        net.group->evaluate(net.context.get());
        state.ResumeTiming();
    }
    // The time per iteration is that of the 100 steps.
    state.counters["retries"] = evaluations && solver ? double(solver->retryCount() - retriesBefore) / evaluations : 0;
    // Averages per step, with a guard for a run that made no evaluations.
    state.counters["passes"] = evaluations ? passes / evaluations : 0;
    state.counters["notifications"] = evaluations ? notifications / evaluations : 0;
    // The largest miss found at the end of any iteration, not an average, so one bad drag stays
    // visible.
    state.counters["mirror_miss"] = worst;
}
BENCHMARK(BM_BridgeDrag)->Unit(benchmark::kMillisecond);

}  // namespace
