// A vector fill by a click on a layer of 1,000 curves: the region search
// under the point alone, and the whole click (region search, region and
// mask entities, the mask rendered), the click alternating between two
// triangles so that every one re-targets the fill. Beside cairo filling the
// found triangle into an A8 surface of the page's size.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/Tools/VectorFillContext.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "../tests/FillToolsTestUtil.h"
#include "../tests/ToolsTestUtil.h"

namespace {

constexpr int kPage = 1024;
// 19 columns of 52 end at 988, inside the page. 333 cells fill 18 rows, the last starting at y 886
// and its lines ending at 934, well above the lone line at y 1004. The count is 333 * 3 + 1 =
// 1,000.
constexpr int kCell = 52;
constexpr int kColumns = 19;
constexpr int kTriangles = 333;  // and one lone line: 1,000 curves


// A base of its own, listed before tooltest::Page, because bases are built in order: the fill
// types are set up before the page's constructor runs.
struct Types {
    Types() { filltest::fillTypes(); }
};

// Three lines crossing pairwise in each cell, the triangle's corners near
// (8, 10), (44, 10) and (26, 40) of the cell.
struct Layer : Types, tooltest::Page {
    epIllustration::VectorLayer* layer = nullptr;
    filltest::LayerSegments segments;
    kr::Reference<epIllustration::VectorFillContext> tool = epIllustration::VectorFillContext::create();
    int curves = 0;

    // Page size, layer and curves each go in their own transaction, in that order. The segments
    // are enabled once the curves exist, and the tool is initialised last, on the finished layer.
    Layer()
    {
        epKernel::Transaction* t = start("size");
        doc->setSize(kPage, kPage);
        end(t);
        t = start("vector");
        epKernel::Instance* instance = root->createVectorLayer(-1, epIllustration::eChannelModeColor);
        end(t);
        layer = dynamic_cast<epIllustration::VectorLayer*>(item(instance));
        t = start("curves");
        for (int i = 0; i < kTriangles; ++i) {
            // Column and row come from i: triangle 20 is column 1, row 1, with its cell origin at
            // (54, 54). Lines reach at most 51 across and 48 down, less than the cell size of 52,
            // so neighbouring cells never cross.
            const double x = (i % kColumns) * kCell + 2, y = (i / kColumns) * kCell + 2;
            add(filltest::lineSpline(x + 1, y + 10, x + 51, y + 10));
            add(filltest::lineSpline(x + 2, y + 2, x + 30, y + 48));
            add(filltest::lineSpline(x + 50, y + 2, x + 22, y + 48));
        }
        add(filltest::lineSpline(2, kPage - 20, kPage - 2, kPage - 20));
        end(t);
        segments.enable(layer, kPage);
        // Updates until the segments are no longer dirty, but at most five times so that set-up
        // cannot hang.
        for (int i = 0; i < 5 && layer->getCurveSegmentManager()->isDirty(); ++i)
            layer->getCurveSegmentManager()->update();
        tool->initialize(layer);
        tool->getFillContext()->setFloodFillType(epIllustration::FillInfo::eFillSolid);
    }
    // The benchmarks start the tool and leave ending it to this destructor, which also covers
    // their early returns. The tool ends before the segments are disabled.
    ~Layer()
    {
        if (tool->isActive())
            tool->end(true, true, false);
        layer->getCurveSegmentManager()->disable();
    }
    void add(const krNUX::nuxCompactSpline& s)
    {
        // Called between start and end of the curves transaction. The count lets the benchmarks
        // refuse to time a layer that is not 1,000 curves.
        epCommonModel::NurbsCurve::create(s, layer, 6);
        ++curves;
    }
    // The middle of triangle i.
    static krLinear::Point2 inside(int i)
    {
        // At 20 down, the slanted sides lie near 13 and 39 across, so 26 is midway between them.
        // Triangle 170 is column 18, row 8, which gives (964, 438).
        return krLinear::Point2((i % kColumns) * kCell + 2 + 26, (i / kColumns) * kCell + 2 + 20);
    }
};

void BM_FillRegionSearch_drawdeck(benchmark::State& state)
{
    Layer l;
    if (l.curves != 1000 || !l.tool->start(l.view.get())) {
        state.SkipWithError("no layer");
        return;
    }
    const krLinear::Point2 p = Layer::inside(170);
    for (auto _ : state) {
        // Fresh lists each time, so no search starts with segments already visited by the one
        // before.
        epIllustration::VectorFillContext::SegmentList visited, whiskers;
        const auto region = l.tool->calculateRegionForPoint(krLinear::Point2Flt(float(p[0]), float(p[1])), visited, whiskers);
        // Three outer segments are the three sides of the triangle. Another count means the search
        // found something else, and its time would be meaningless.
        if (region.outer.segments.size() != 3) {
            state.SkipWithError("the triangle was not found");
            break;
        }
        benchmark::DoNotOptimize(region.outer.segments.data());
    }
}
BENCHMARK(BM_FillRegionSearch_drawdeck)->Unit(benchmark::kMicrosecond);

void BM_FillClick_drawdeck(benchmark::State& state)
{
    Layer l;
    if (l.curves != 1000 || !l.tool->start(l.view.get())) {
        state.SkipWithError("no layer");
        return;
    }
    int k = 0;
    for (auto _ : state) {
        // k starts at 0, so the first click lands in triangle 20 at (80, 74), the second in 170 at
        // (964, 438), and so on in turn.
        l.tool->setAnchorPoint(Layer::inside(k++ % 2 ? 170 : 20), true);
        epIllustration::VectorFillToMaskOperator* op = l.tool->getVectorFillToMaskOperator().get();
        if (l.tool->getCurrentRegion().outer.segments.size() != 3 || !op) {
            state.SkipWithError("the click found no triangle");
            break;
        }
        // The mask is rendered and fetched inside the loop, so both belong to the measured time.
        op->evaluate(nullptr);
        kr::TempReference<ilWQMImage> mask = l.tool->getFillMaskImage()->getWQMImage(false);
        if (mask.isNull()) {
            state.SkipWithError("no mask");
            break;
        }
        benchmark::DoNotOptimize(mask.get());
    }
}
BENCHMARK(BM_FillClick_drawdeck)->Unit(benchmark::kMicrosecond);

// The triangle's corners of the lines above, in cell 170.
void BM_FillClick_cairo(benchmark::State& state)
{
    const double x = (170 % kColumns) * kCell + 2, y = (170 / kColumns) * kCell + 2;
    // Surface and context are made once, so the loop times clearing, path and fill but no
    // allocation.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kPage, kPage);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        // The surface is reused, so it is cleared first; otherwise OVER would blend the
        // antialiased edges onto the last pass and darken them. The clear covers the whole page
        // and is part of the time.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // The left side runs from (2, 2) to (30, 48), so at y 10 it is at 2 + 28 * 8 / 46 = 6.87;
        // the right side mirrors it at 45.13. They meet at x 26, where y is 2 + 24 * 46 / 28 =
        // 41.43. Changing the lines in Layer means changing these numbers too.
        cairo_move_to(cr, x + 6.8695652, y + 10);
        cairo_line_to(cr, x + 45.1304348, y + 10);
        cairo_line_to(cr, x + 26, y + 41.4285714);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_FillClick_cairo)->Unit(benchmark::kMicrosecond);

}  // namespace
