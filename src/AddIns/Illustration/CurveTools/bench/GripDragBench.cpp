// Grip drags of the curve-edit tools on one curve of 100, 1,000 and 4,000
// vertices: each event is what a handle does on a held move (the grip set,
// the preview computed, the curve updated), timed one by one; p50 and p99
// per event are counters. The cut of a curve is timed beside OpenCASCADE's
// trim and closest-point search on the same spline where it is installed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/CurveTools/KCurveCombineContext.h"
#include "AddIns/Illustration/CurveTools/KCurveFairContext.h"
#include "AddIns/Illustration/CurveTools/KCurveStraightenContext.h"
#include "AddIns/Illustration/CurveTools/KCurveZoneContext.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#if KR_HAVE_OCCT
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#endif

namespace gripbench {

using krLinear::Point;
using krLinear::Point2;

// One pass of 60 positions takes gripAt just over one full swing: its phase i / 9.0 ends at 59 / 9
// = 6.6 radians, and x has drifted 29.5 units. Three passes give 180 samples for the percentiles.
constexpr int kEvents = 60;

// A page with one vector layer holding two wavy curves of n vertices each,
// side by side.
struct Page {
    // The page holds counted references to the document and the view. The layer and the two
    // operators below are plain pointers into that document, so they must not be used once the
    // document is gone.
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    epIllustration::VectorLayer* layer = nullptr;
    epCommonModel::KCurveOperator* first = nullptr;
    epCommonModel::KCurveOperator* second = nullptr;
    // Needs n of at least 2, because curve() divides by n - 1. Construction happens before the
    // benchmark loop starts, so none of it is timed.
    explicit Page(int n)
    {
        benchlayers::startAddIn();
        // A function-local static runs its initialiser once per process, so the solver and brush
        // set-up happens for the first Page and is skipped for later ones.
        static const bool solvers = [] {
            if (!epDC::SolverManager::getSolverManager())
                epDC::SolverManager::startup();
            epCommonModel::registerCurveModelSolvers();
            epIllustration::Brushes::create();
            epIllustration::createBuiltInBrushes();
            return true;
        }();
        (void)solvers;
        doc = epIllustration::Illustration::create(2);
        view = epKernel::Application::instance().createOccurrenceRoot(doc.get());
        // The size change, the new layer and both curves go into one transaction. It is closed
        // after the layer has been evaluated, so a finished page starts its first drag with one
        // evaluation already done.
        epKernel::Transaction* t = epKernel::startTransaction(
            view.get(), krString::intern_dynamic(krString::IString("page", krString::UTF8Encoding)));
        doc->setSize(3840, 2160);
        layer = epIllustration::VectorLayer::getVectorLayer(doc->getRootLayerGroup()->createVectorLayer(-1, 1));
        // The first curve spans x 100 to 1800 and the second 1900 to 3600, which leaves a gap of
        // 100 units for the combine drag to bridge and keeps both inside the 3840 width.
        first = curve(n, 100.0);
        second = curve(n, 1900.0);
        layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr));
        epKernel::endTransaction(view.get(), t);
    }
    epCommonModel::KCurveOperator* curve(int n, double x0)
    {
        kr::vector<Point2> pts;
        // The span stays 1700 whatever n is, so a larger n gives the same wave more densely
        // sampled: the step is 17.2 for 100 vertices and 0.43 for 4,000. The wave has about three
        // periods in each case (1700 / 90 = 18.9 radians), so sizes differ in vertex count and not
        // in shape.
        const double step = 1700.0 / (n - 1);
        for (int k = 0; k < n; ++k)
            pts.append(Point2(x0 + k * step, 1000 + 80 * std::sin(k * step / 90.0)));
        epCommonModel::KCurveOperator* op = epCommonModel::KCurveOperator::create(pts, layer, 6).get();
        kr::Reference<epIllustration::VectorStrokeAttributeBase> a = layer->createVectorStrokeAttribute(
            epIllustration::Brush::ePencil, epIllustration::VectorStrokeAttributeBase::eDefaultTaper);
        layer->registerStroke(layer->createVectorStroke(op->getFirstNurbs(), a, false), true);
        return op;
    }
    // Reads a vertex of the tessellation, not a control point. The result is filled in through the
    // second argument and starts as (0, 0).
    Point2 vertex(epCommonModel::KCurveOperator* op, int i) const
    {
        Point2 p(0, 0);
        op->getTess()->getVertex(i, p);
        return p;
    }
};

// Builds a page on first request for n and then hands out the same one for the rest of the
// process. Benchmarks with equal n therefore share curves, and whatever one of them leaves changed
// is what the next one starts from.
Page& page(int n)
{
    static std::map<int, Page*> pages;
    // The reference points at the map's own slot, which operator[] creates as null for a new n, so
    // assigning to p below also stores the page in the map.
    Page*& p = pages[n];
    if (!p)
        p = new Page(n);
    return *p;
}

double millis(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Sorts the caller's samples in place, so their time order is lost afterwards.
void report(benchmark::State& state, std::vector<double>& events)
{
    std::sort(events.begin(), events.end());
    // Takes the sample at the truncated rank without interpolating. With 180 samples, p50 is index
    // 89 (0.5 * 179 = 89.5) and p99 is index 177. The empty test comes first because size() - 1
    // would wrap around on an empty vector.
    auto at = [&events](double q) { return events.empty() ? 0.0 : events[size_t(q * (events.size() - 1))]; };
    state.counters["event_p50_ms"] = at(0.5);
    state.counters["event_p99_ms"] = at(0.99);
}

// Where the grip is on event i: up and down by up to 60 units.
Point gripAt(const Point2& from, int i) { return Point(from[0] + 0.5 * i, from[1] + 60 * std::sin(i / 9.0), 0); }

template <class Step>
void drag(benchmark::State& state, Step&& step)
{
    // Declared outside the loop so that the samples of all iterations are pooled into one
    // distribution.
    std::vector<double> events;
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i) {
            // Each pass restarts at i = 0, so from the second pass on the first event is a jump
            // back of 29.5 units in x for the gripAt drags, not a small motion.
            const auto a = std::chrono::steady_clock::now();
            step(i);
            // The end time is read while the argument is evaluated, before push_back runs. Growth
            // of the vector is thus left out of the sample, though it still counts in the
            // benchmark's own iteration time.
            events.push_back(millis(a, std::chrono::steady_clock::now()));
        }
    report(state, events);
}

void BM_ReshapeGripDrag(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Page& p = page(n);
    kr::Reference<epIllustration::KCurveReshapeContext> tool =
        epIllustration::KCurveReshapeContext::create(nullptr, p.layer);
    tool->start(p.view.get());
    tool->setOperator(p.first);
    // The work zone is the middle half of the curve with the grip at its centre: for n = 1000,
    // vertices 250 to 750 and grip 500. The amount of curve inside the zone therefore grows with
    // n.
    tool->setInitWorkZone(n / 4, 3 * n / 4);
    tool->setGripIndex(n / 2);
    // Copied once before the drag, so each position is an offset from a fixed point and the motion
    // does not accumulate. It is read after setOperator, which gives the tool its curve.
    const Point2 from = tool->getOldCurve()[n / 2];
    drag(state, [&](int i) {
        tool->setGripPosition(gripAt(from, i));
        tool->compute();
    });
    tool->end(true, false, false);
}
// An iteration is a whole pass of 60 events, so the reported time is per pass while the two
// counters are per event. The count is fixed at 3 instead of being chosen by the library, and
// wall-clock time is reported.
BENCHMARK(BM_ReshapeGripDrag)->Arg(100)->Arg(1000)->Arg(4000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FairGripDrag(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Page& p = page(n);
    kr::Reference<epIllustration::KCurveFairContext> tool = epIllustration::KCurveFairContext::create(nullptr, p.layer);
    tool->start(p.view.get());
    tool->setOperator(p.first);
    tool->setStartPoint(n / 4);
    tool->setEndPoint(3 * n / 4);
    const Point2 from = tool->getPolyline()[n / 2];
    drag(state, [&](int i) {
        // Computed once because the same position goes both to the grip and to compute().
        const Point g = gripAt(from, i);
        tool->setGripPosition(g);
        tool->compute(true, g);
        // The curve update belongs to the timed event here, as in the straighten drag; the reshape
        // drag times the grip and compute() alone.
        tool->updateCurve();
    });
    tool->end(true, false, false);
}
BENCHMARK(BM_FairGripDrag)->Arg(100)->Arg(1000)->Arg(4000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StraightenGripDrag(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Page& p = page(n);
    kr::Reference<epIllustration::KCurveStraightenContext> tool =
        epIllustration::KCurveStraightenContext::create(nullptr, p.layer);
    tool->start(p.view.get());
    tool->setOperator(p.first);
    tool->setStartPoint(n / 4);
    tool->setEndPoint(3 * n / 4);
    const Point2 from = tool->getPolyline()[n / 2];
    // Same three steps as the fair drag, over the same middle half of the curve, but compute()
    // takes no arguments and works from the grip just set.
    drag(state, [&](int i) {
        tool->setGripPosition(gripAt(from, i));
        tool->compute();
        tool->updateCurve();
    });
    tool->end(true, false, false);
}
BENCHMARK(BM_StraightenGripDrag)->Arg(100)->Arg(1000)->Arg(4000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CombineGripDrag(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Page& p = page(n);
    kr::Reference<epIllustration::KCurveCombineContext> tool =
        epIllustration::KCurveCombineContext::create(nullptr, p.layer);
    tool->start(p.view.get());
    // Joins the last vertex of the first curve to the first vertex of the second, the two ends
    // that face each other across the gap.
    tool->setStartPoint(p.vertex(p.first, n - 1), p.first);
    tool->setEndPoint(p.vertex(p.second, 0), p.second);
    // Both flags live outside the lambda and are captured by reference, so the same variables go
    // into each call and a value written by one call would be seen by the next.
    bool sf = true, ef = true;
    // Run once untimed so that there can be a preview to take the starting grip position from.
    tool->updateCurveProxy(sf, ef, false);
    // Starts from the middle point of the preview, for instance index 20 of 41. With an empty
    // preview it falls back to the end of the first curve, which avoids indexing into nothing.
    const Point2 from = tool->getPreview().empty() ? p.vertex(p.first, n - 1) : tool->getPreview()[tool->getPreview().size() / 2];
    drag(state, [&](int i) {
        // The proxy is refreshed before the grip is placed, the reverse of the other drags, so
        // this call runs before the position of event i has been set.
        tool->updateCurveProxy(sf, ef, true);
        tool->setGripPosition(gripAt(from, i));
    });
    tool->end(true, false, false);
}
BENCHMARK(BM_CombineGripDrag)->Arg(100)->Arg(1000)->Arg(4000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cut of the break: both cuts of one curve, with the region repair, undone between runs.
void BM_BreakCurve(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Page& p = page(n);
    kr::Reference<epIllustration::VectorSelectContext> tool =
        epIllustration::VectorSelectContext::create(nullptr, p.layer);
    tool->start(p.view.get());
    const krString::DynamicIString name = krString::intern_dynamic(krString::IString("Break", krString::UTF8Encoding));
    for (auto _ : state) {
        kr::vector<epCommonModel::KCurveOperator*> out;
        // For n = 1000 the cuts are given as indices 333 and 666 with fractions 1/3 and 2/3. The
        // 1.0 matters: 1 / 3 in integers would be 0.
        tool->breakCurve(p.first, n / 3, 1.0 / 3, 2 * n / 3, 2.0 / 3, out);
        tool->apply(name);
        state.PauseTiming();
        // Undo puts the curve back so that the next iteration cuts p.first in the same state. It
        // runs with the timer paused, so the result covers the break and its apply.
        tool->undo();
        state.ResumeTiming();
    }
    tool->end(true, false, false);
}
BENCHMARK(BM_BreakCurve)->Arg(100)->Arg(1000)->Arg(4000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A layer of 1,000 curves of 64 vertices; k of them selected by their middle segment.
struct Crowd {
    // Brings two curves of its own, which with the 998 added below make the 1,000. Those two are
    // not in the curves list, so select() cannot pick them.
    Page base{64};
    kr::vector<epCommonModel::KCurveOperator*> curves;
    // Keeps a reference to the data of each segment select() makes. The sub-items are built from a
    // plain pointer, and this list ensures that the data outlives them.
    kr::vector<kr::Reference<epCommonModel::CurveSegmentData>> held;
    Crowd()
    {
        epKernel::Transaction* t = epKernel::startTransaction(
            base.view.get(), krString::intern_dynamic(krString::IString("crowd", krString::UTF8Encoding)));
        for (int i = 0; i < 998; ++i) {
            kr::vector<Point2> pts;
            // A grid of 40 columns and 25 rows, the last one holding 38 curves. Each curve is 63
            // wide and about 20 high in a cell of 90 by 75, so grid neighbours do not touch. Rows
            // 11 to 13 lie in the band of the two base curves, y 920 to 1080.
            const double x = 100.0 + 90.0 * (i % 40), y = 100.0 + 75.0 * (i / 40);
            for (int k = 0; k < 64; ++k)
                pts.append(Point2(x + k, y + 10 * std::sin(k / 10.0)));
            epCommonModel::KCurveOperator* op = epCommonModel::KCurveOperator::create(pts, base.layer, 6).get();
            kr::Reference<epIllustration::VectorStrokeAttributeBase> a = base.layer->createVectorStrokeAttribute(
                epIllustration::Brush::ePencil, epIllustration::VectorStrokeAttributeBase::eDefaultTaper);
            base.layer->registerStroke(base.layer->createVectorStroke(op->getFirstNurbs(), a, false), true);
            curves.push_back(op);
        }
        base.layer->evaluate(base.layer->getDCEvaluationContext(nullptr, nullptr));
        epKernel::endTransaction(base.view.get(), t);
    }
    // Replaces the selection with segments of curves 0, 7, 14 and so on, spread over the grid. As
    // there are 998 curves, k may be at most 143 (142 * 7 = 994); k = 100 reaches curve 693.
    void select(int k)
    {
        epKernel::SelectionSet* set = base.view->getSelectionSet();
        set->clear();
        for (int i = 0; i < k; ++i) {
            epCommonModel::NurbsCurve* c = curves[i * 7]->getFirstNurbs();
            epCommonModel::ParametricDomain d;
            c->getDomain(d);
            // The ends are placed relative to the curve's own domain, which need not start at 0: a
            // domain of 2 to 7 gives 4 to 5, the middle fifth.
            kr::Reference<epCommonModel::CurveSegmentData> data(new epCommonModel::CurveSegmentData(
                base.view.get(), c, nullptr, d.min() + 0.4 * (d.max() - d.min()), nullptr, nullptr,
                d.min() + 0.6 * (d.max() - d.min()), nullptr));
            held.push_back(data);
            kr::Reference<epKernel::SelectionSubItem> sub(new epCommonModel::CurveSegmentSelectionSubItem(data.get()));
            kr::Reference<epKernel::SelectionItem> item(
                new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(base.view.get(), c), sub));
            set->insert(item.get());
        }
    }
};

Crowd& crowd()
{
    // Built on first use and deliberately kept on the heap behind a reference, so no destructor
    // runs for it at exit. All crowd benchmarks work on this one instance.
    static Crowd& c = *new Crowd();
    return c;
}

// The reshape grip dragged on one curve of the crowd, each event with the
// layer's evaluation that paints it, as the page asks before its frame.
void BM_ReshapeGripDragInCrowd(benchmark::State& state)
{
    Crowd& c = crowd();
    // Curve 500 is at row 12, column 20, so it starts at (1900, 1000), where the second base curve
    // also starts. As 500 is not a multiple of 7, select() does not use it.
    epCommonModel::KCurveOperator* op = c.curves[500];
    // Taken from the tessellation, since the indices below refer to its vertices and not to the 64
    // points the curve was created from.
    const int n = op->getTess()->getNumVertices();
    kr::Reference<epIllustration::KCurveReshapeContext> tool =
        epIllustration::KCurveReshapeContext::create(nullptr, c.base.layer);
    tool->start(c.base.view.get());
    tool->setOperator(op);
    tool->setInitWorkZone(n / 4, 3 * n / 4);
    tool->setGripIndex(n / 2);
    const Point2 from = tool->getOldCurve()[n / 2];
    epIllustration::VectorLayer* layer = c.base.layer;
    // The counter runs on over the layer's life, so the plans built by this drag are the
    // difference from this value.
    const uint64_t plansBefore = layer->evalPlansBuilt();
    int motions = 0;
    drag(state, [&](int i) {
        // A smaller motion than gripAt: 8 units up and down and 5.9 sideways, in proportion to a
        // curve 63 units wide.
        tool->setGripPosition(Point(from[0] + 0.1 * i, from[1] + 8 * std::sin(i / 9.0), 0));
        tool->compute();
        layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr));
        ++motions;
    });
    // Averages over the motions of all passes: 45 new plans in 180 motions would show as 0.25. The
    // test avoids dividing by zero if no step ran.
    state.counters["plans_per_motion"] =
        motions ? static_cast<double>(layer->evalPlansBuilt() - plansBefore) / motions : 0.0;
    tool->end(true, false, false);
}
BENCHMARK(BM_ReshapeGripDragInCrowd)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Break, delete or duplicate of k selected segments, with region repair,
// each applied as one step and undone (untimed) before the next.
template <class Edit>
void onSelection(benchmark::State& state, Edit&& edit)
{
    Crowd& c = crowd();
    kr::Reference<epIllustration::VectorSelectContext> tool =
        epIllustration::VectorSelectContext::create(nullptr, c.base.layer);
    tool->start(c.base.view.get());
    const krString::DynamicIString name = krString::intern_dynamic(krString::IString("Edit", krString::UTF8Encoding));
    for (auto _ : state) {
        state.PauseTiming();
        // Selected anew on each iteration, untimed, and after the previous undo, so that each edit
        // starts from the original curves with the same k segments.
        c.select(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        edit(*tool, c);
        tool->apply(name);
        state.PauseTiming();
        // Must come before the next select(), which looks up the curves through the pointers
        // stored when the crowd was built.
        tool->undo();
        state.ResumeTiming();
    }
    tool->end(true, false, false);
    // The crowd is shared, so the selection is emptied to keep it from leaking into the next
    // benchmark.
    c.base.view->getSelectionSet()->clear();
}

void BM_BreakSelectedSegments(benchmark::State& state)
{
    onSelection(state, [](epIllustration::VectorSelectContext& t, Crowd&) { t.breakSelectedSegments(); });
}
// The argument is k, the number of selected segments, not a vertex count; the layer keeps its size
// in all three runs.
BENCHMARK(BM_BreakSelectedSegments)->Arg(1)->Arg(10)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteSelectedSegments(benchmark::State& state)
{
    onSelection(state, [](epIllustration::VectorSelectContext& t, Crowd& c) { t.deleteSelectionSet(c.base.view.get()); });
}
BENCHMARK(BM_DeleteSelectedSegments)->Arg(1)->Arg(10)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateSelectedSegments(benchmark::State& state)
{
    onSelection(state, [](epIllustration::VectorSelectContext& t, Crowd& c) {
        t.duplicateSelectionSet(c.base.view.get(), c.base.layer);
    });
}
BENCHMARK(BM_DuplicateSelectedSegments)->Arg(1)->Arg(10)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kernel's share of a cut on the same spline: the two trims and the
// closest-point search of a grip position.
void BM_CutShare_kernel(benchmark::State& state)
{
    Page& p = page(static_cast<int>(state.range(0)));
    krNUX::nuxCompactSpline spline = p.first->getFirstNurbs()->getSpline();
    // Maps the local spline to 0 to 1, so that 1/3 and 2/3 below mean the same parts of the domain
    // at each size.
    krNUX::reparameterise(spline, 0.0, 1.0);
    for (auto _ : state) {
        // trim() works in place, so each cut needs a fresh copy. The copying is timed, as it is in
        // the OpenCASCADE run.
        krNUX::nuxCompactSpline a = spline, b = spline;
        bool changed = false;
        krNUX::trim(a, 0.0, 1.0 / 3, changed);
        krNUX::trim(b, 1.0 / 3, 2.0 / 3, changed);
        // Searches the page's own curve, not the reparameterised one. DoNotOptimize keeps the
        // compiler from dropping the unused result.
        benchmark::DoNotOptimize(p.first->getFirstNurbs()->project(Point(1000, 1050, 0)));
    }
}
BENCHMARK(BM_CutShare_kernel)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

#if KR_HAVE_OCCT
// Converts to a non-rational, planar OpenCASCADE spline: no weights are passed and z is 0.
// OpenCASCADE arrays here are numbered from 1, hence the i + 1 in each SetValue.
Handle(Geom_BSplineCurve) toOcct(const krNUX::nuxCompactSpline& s)
{
    const int n = s.getNumCVs();
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; ++i)
        poles.SetValue(i + 1, gp_Pnt(s.CV(i)[0], s.CV(i)[1], 0));
    std::vector<double> knots;
    std::vector<int> mults;
    // OpenCASCADE wants distinct knots with multiplicities, not a flat list. For a cubic, 0 0 0 0
    // 0.5 1 1 1 1 becomes knots 0, 0.5, 1 with multiplicities 4, 1, 4. The multiplicities must add
    // up to poles + degree + 1, or the constructor throws.
    for (int i = 0; i < s.getNumKnots(); ++i) {
        // The spline's knot index starts at -degree, so for degree 3 the first knot read is
        // knot(-3).
        const double k = s.knot(i - s.degree);
        // The tolerance is absolute, which suits the 0 to 1 domain the caller has set; on a much
        // larger domain, rounding could split one repeated knot into several.
        if (!knots.empty() && std::abs(k - knots.back()) < 1e-12)
            ++mults.back();
        else {
            knots.push_back(k);
            mults.push_back(1);
        }
    }
    TColStd_Array1OfReal k(1, int(knots.size()));
    TColStd_Array1OfInteger m(1, int(mults.size()));
    for (size_t i = 0; i < knots.size(); ++i) {
        k.SetValue(int(i) + 1, knots[i]);
        m.SetValue(int(i) + 1, mults[i]);
    }
    return new Geom_BSplineCurve(poles, k, m, s.degree);
}

void BM_CutShare_occt(benchmark::State& state)
{
    Page& p = page(static_cast<int>(state.range(0)));
    krNUX::nuxCompactSpline spline = p.first->getFirstNurbs()->getSpline();
    krNUX::reparameterise(spline, 0.0, 1.0);
    // Converted once before the loop, so the conversion is not part of the comparison.
    Handle(Geom_BSplineCurve) curve = toOcct(spline);
    for (auto _ : state) {
        // Segment() changes the curve in place, so each cut gets its own copy. Copy() returns the
        // general geometry handle, which is why the downcast is needed.
        Handle(Geom_BSplineCurve) a = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
        Handle(Geom_BSplineCurve) b = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
        a->Segment(0.0, 1.0 / 3);
        b->Segment(1.0 / 3, 2.0 / 3);
        GeomAPI_ProjectPointOnCurve nearest(gp_Pnt(1000, 1050, 0), curve);
        // LowerDistanceParameter() throws when the search found no point, so the count is tested
        // first.
        benchmark::DoNotOptimize(nearest.NbPoints() > 0 ? nearest.LowerDistanceParameter() : 0.0);
    }
}
BENCHMARK(BM_CutShare_occt)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace gripbench
