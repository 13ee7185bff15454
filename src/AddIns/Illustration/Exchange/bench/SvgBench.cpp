// Writing 10^4 cubic strokes as SVG: the export's writer beside cairo's SVG
// surface drawing the same strokes into a file.
#include <benchmark/benchmark.h>
#include <cairo-svg.h>

#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/Exchange/SvgExport.h"
#include "AddIns/Illustration/Exchange/tests/ExchangeTestSupport.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"

// A namespace of its own: in a batch, the directive would reach the
// headers of the files after it.
namespace svgbench {
using namespace epIllustration;

namespace {

// Side of the square page, used by both writers and for turning y over in the cairo one.
constexpr int kCanvas = 2000;

// Strokes of four cubic spans each, spread over the canvas.
struct SvgStrokes {
    // Declared first and so destroyed last: the pages and curves made for this document are
    // released before it goes.
    dmtest::UndoDoc d;
    // Opened at the start of the constructor and ended in the destructor's body, which runs before
    // any member is destroyed.
    epKernel::Transaction* t;
    PageInfoList pages;
    std::vector<kr::Reference<epCommonModel::NurbsCurve>> curves;
    std::vector<std::vector<double>> cvs;   // x, y pairs, 7 points per stroke
    xtest::TempDir dir;
    explicit SvgStrokes(int count)
    {
        t = d.start("bench");
        pages.push_back(PageInfo::create(static_cast<epKernel::TransactedObject*>(nullptr), krString::IString(u"P")));
        kr::Reference<LayerInfo> layer =
            LayerInfo::create(static_cast<epKernel::TransactedObject*>(nullptr), krString::IString(u"L"));
        pages[0]->push(layer);
        // A fixed seed gives the same numbers on each run, so timings and file sizes can be
        // compared. The unsigned arithmetic wraps by design, and the shift drops the low bits,
        // which repeat quickly in such a generator. Results run from 0 to 0.9999.
        unsigned seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return double((seed >> 8) % 10000) / 10000.0;
        };
        for (int i = 0; i < count; ++i) {
            // A clamped cubic of four spans.
            const int spans = 4;
            krNUX::nuxCompactSpline s(spans, 3, 0, 3, false);
            // Clamping k = -3..7 to 0..4 gives the knots 0,0,0,0,1,2,3,4,4,4,4. The fourfold ends
            // make the curve start and finish on its outer control points, and 11 knots for degree
            // 3 mean 7 control points.
            for (int k = -3; k <= spans + 3; ++k)
                s.knot(k) = std::clamp(double(k), 0.0, double(spans));
            const double x0 = next() * kCanvas, y0 = next() * kCanvas;
            std::vector<double> pts;
            for (int j = 0; j < s.getNumCVs(); ++j) {
                const double x = x0 + 60 * next(), y = y0 + 60 * next();
                s.CV(j)[0] = x;
                s.CV(j)[1] = y;
                s.CV(j)[2] = 0;
                // With every weight at 1 the curve is not rational, so plain cubic Bezier spans
                // can represent it exactly.
                s.CV(j)[3] = 1;
                pts.push_back(x);
                pts.push_back(y);
            }
            // Knots and control points were written in place, so the spline is told of the change
            // before a curve is created from it.
            s.modified();
            kr::Reference<epCommonModel::NurbsCurve> c = epCommonModel::NurbsCurve::create(s, d.group.get(), 0);
            curves.push_back(c);
            kr::Reference<CurveInfo> info = CurveInfo::create(c.get(), c.get(), nullptr);
            info->setColor(float(next()), float(next()), float(next()), 1.0f);
            info->setWidth(1 + 3 * next());
            layer->push(info);
            cvs.push_back(pts);
        }
    }
    ~SvgStrokes() { d.end(t); }
};

SvgStrokes& strokes()
{
    // Built on the first call, which both benchmarks make ahead of their timed loop, and then
    // shared, so the two writers draw the same 10000 strokes.
    static SvgStrokes s(10000);
    return s;
}

}  // namespace

static void BM_SvgWriteStrokes(benchmark::State& state)
{
    SvgStrokes& s = strokes();
    const krString::IString path = dmtest::wide(s.dir.file("ours.svg"));
    for (auto _ : state)
        benchmark::DoNotOptimize(writeSvgPages(path, kCanvas, kCanvas, 72, s.pages, nullptr, false));
    state.counters["bytes"] = double(xtest::fileBytes(s.dir.file("ours.svg")).size());
}
BENCHMARK(BM_SvgWriteStrokes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_CairoSvgStrokes(benchmark::State& state)
{
    SvgStrokes& s = strokes();
    // The same Bezier spans the writer draws, found once outside the timing.
    std::vector<std::vector<double>> beziers;
    for (const kr::Reference<epCommonModel::NurbsCurve>& c : s.curves) {
        const krNUX::nuxCompactSpline& sp = c->getSpline();
        NUX_SPLINE* bs = sp.toNUX();
        std::vector<double> b;
        double block[4][3];
        double* rows[4] = {block[0], block[1], block[2], block[3]};
        // Each step of the walk looks at one knot interval. The repeated end knots give intervals
        // of zero length, which hold no curve and are skipped, leaving the four real spans.
        for (NUX_CNODE* nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
            if (*nd->t == *nd->next->t)
                continue;
            // The conversion works on the span the spline's current node points at, so the node is
            // set before each call.
            bs->node = nd;
            if (nux_bs_sp_to_Bez_ary(bs, rows, 1) != 0)
                break;
            if (b.empty()) {
                b.push_back(block[0][0]);
                b.push_back(block[0][1]);
            }
            // Point 0 of a span is the last point of the one before, so only the first span stores
            // it. Four spans give 4 + 3 * 3 = 13 points, or 26 numbers.
            for (int k = 1; k < 4; ++k) {
                b.push_back(block[k][0]);
                b.push_back(block[k][1]);
            }
        }
        // The converted spline belongs to this loop and is freed once its spans are copied out.
        nux_db_bs(&bs);
        beziers.push_back(b);
    }
    const std::string file = s.dir.file("cairo.svg");
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_svg_surface_create(file.c_str(), kCanvas, kCanvas);
        cairo_t* cr = cairo_create(surface);
        for (size_t i = 0; i < beziers.size(); ++i) {
            // The index pairs colour and width with the outline: curves and their infos were added
            // in the same order.
            const CurveInfo* info = s.pages[0]->getLayerInfo(0)->getCurveInfo(int(i));
            float r, g, bl, a;
            info->getColor(r, g, bl, a);
            cairo_set_source_rgba(cr, r, g, bl, a);
            cairo_set_line_width(cr, info->getWidth());
            const std::vector<double>& b = beziers[i];
            // Cairo's y runs downward, so y is turned over: 0 becomes 2000.
            cairo_move_to(cr, b[0], kCanvas - b[1]);
            // Six numbers make one curve after the starting point. With 26 numbers k takes 2, 8,
            // 14 and 20, and the last curve ends at index 25.
            for (size_t k = 2; k + 5 < b.size(); k += 6)
                cairo_curve_to(cr, b[k], kCanvas - b[k + 1], b[k + 2], kCanvas - b[k + 3], b[k + 4], kCanvas - b[k + 5]);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        // Finishing the surface completes the SVG file, so the timing covers the whole output, as
        // it does for the export's writer.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    state.counters["bytes"] = double(xtest::fileBytes(file).size());
}
BENCHMARK(BM_CairoSvgStrokes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace svgbench
