// Opening a drawing of one long polyline through its stroke's pixels: the
// file read as the importer reads it, the polyline made the spline its
// stroke is made from, and the stroke painted as the vector layer paints a
// pen stroke (its taper quantized to 81 points for a stroke that long,
// walked along the spline, a stamp every spacing). The work of each point's look-up on the spline is
// counted beside the time, and so are the bytes each stage holds at its
// height, a vertex (one more open after the timed ones, counted by the
// allocator); ezdxf reading the same file is ParseBench.cpp's
// EzdxfLightPolyline.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Bridge/bench/LongCurveRuns.h"
#include "AddIns/DrawingExchange/Bridge/tests/AllocationCount.h"
#include "AddIns/DrawingExchange/Bridge/tests/WavyOutline.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/BrushEngine/StampStroke.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "ktdb/KtDbDrawing.h"

namespace longstroke {

// The wavy outline of ParseBench.cpp's long curves (WavyOutline.h).
const std::string& outlineFile(bool bulged, int n) { return longcurves::wavyOutlineFile(bulged, n); }

struct Painted {
    int spans = 0;
    int64_t stamps = 0;
    SplineSpanSearch::Work work;
    // The height of the bytes each stage held, when counted.
    int64_t readBytes = 0, splineBytes = 0, paintBytes = 0;
};

// f's work, its bytes' height kept in bytes when counting.
template <class F>
void stage(bool counting, int64_t& bytes, F&& f)
{
    if (counting)
        bytes = std::max(bytes, allocationcount::heightOf(f));
    else
        f();
}

// The pen stroke's taper (parameter, pressure), as the vector layer's
// default stamp points; a stroke of 2,000 pixels or more is painted from 81
// points evenly spaced on it, the taper's pressure at each.
constexpr int kQuantized = 81;
constexpr double kTaper[12][2] = {{0.0, 0.3},  {0.05, 0.6}, {0.1, 0.75}, {0.15, 0.85}, {0.2, 0.95}, {0.25, 1.0},
                                  {0.75, 1.0}, {0.8, 0.95}, {0.85, 0.85}, {0.9, 0.75},  {0.95, 0.6}, {1.0, 0.3}};

double taperAt(double u)
{
    for (int i = 1; i < 12; ++i)
        if (u <= kTaper[i][0]) {
            const double f = (u - kTaper[i - 1][0]) / (kTaper[i][0] - kTaper[i - 1][0]);
            return kTaper[i - 1][1] + f * (kTaper[i][1] - kTaper[i - 1][1]);
        }
    return kTaper[11][1];
}

// Counts the stamps the painter draws, drawing each.
class CountingPaintOps : public PaintOps {
public:
    using PaintOps::PaintOps;
    int draw_stamps(XYStream& pts, float (*f)()) override
    {
        Counted counted(pts, stamps);
        return PaintOps::draw_stamps(counted, f);
    }
    int64_t stamps = 0;

private:
    struct Counted : XYStream {
        Counted(XYStream& in, int64_t& n) : in(in), n(n) {}
        int next(ilXYobj& out) override
        {
            const int r = in.next(out);
            n += r ? 1 : 0;
            return r;
        }
        XYStream& in;
        int64_t& n;
    };
};

// The file opened and its one curve painted into a fresh page image.
bool openAndPaint(const std::string& path, Painted& out, bool counting = false)
{
    const krString::IString file(path.c_str(), krString::UTF8Encoding);
    epDWG::DWGCurveImporter importer(file, true, {});
    kr::Reference<epIllustration::PageInfo> page;
    bool read = false;
    stage(counting, out.readBytes, [&] {
        read = importer.getPageInfo(krString::IString("Model", krString::UTF8Encoding), page) == Ostd::eOk && page;
    });
    if (!read)
        return false;
    epIllustration::ImportCurvesVisitor visitor;
    for (int l = 0; l < page->getLayerInfoNum(); ++l) {
        epIllustration::LayerInfo* layer = page->getLayerInfo(l);
        for (int c = 0; c < layer->getCurveInfoNum(); ++c) {
            krNUX::nuxCompactSpline spline;
            bool made = false;
            stage(counting, out.splineBytes, [&] { made = visitor.getSpline(layer->getCurveInfo(c), spline); });
            if (!made)
                return false;
            out.spans += spline.numSpans;
            int64_t paintBytes = 0;
            stage(counting, paintBytes, [&] {
                const uint32_t clear = 0;
                kr::TempReference<ilSmartImage> image(new ilSmartImage(ilPixel(ilTypeUChar, 4, &clear)));
                kr::Reference<CountingPaintOps> painter(
                    new CountingPaintOps(kr::TempReference<ilImage>(image.get()), 1));
                painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
                kr::Reference<Stamp> stamp(new Stamp);
                stamp->setMaxRadius(3);
                stamp->set_color(0.2f, 0.4f, 0.6f, 1);
                kr::Reference<InterpolationSpline> walk(
                    new InterpolationSpline(spline, InterpolationSpline::Borrowed()));
                walk->setParamIncremental(true);
                painter->BeginOperation();
                {
                    StampStroke stroke(painter.get(), stamp.get(), StampStroke::Parms(),
                                       kr::Reference<Interpolate2D>(new SplineInterpolate2D(walk)));
                    for (int i = 0; i < kQuantized; ++i) {
                        const double u = double(i) / (kQuantized - 1), pressure = taperAt(u);
                        double P[4] = {0, 0, 0, 0};
                        spline.eval(u, P);
                        // The pen of size 2 at intensity 50.
                        stroke.add_point(float(P[0]), float(P[1]), float(1 + pressure), float(0.5 * pressure), 1, 0);
                        stroke.update();
                    }
                }
                painter->EndOperation();
                out.stamps += painter->stamps;
                const SplineSpanSearch::Work w = walk->searchWork();
                out.work.queries += w.queries;
                out.work.spans += w.spans;
                out.work.boxes += w.boxes;
            });
            out.paintBytes = std::max(out.paintBytes, paintBytes);
        }
    }
    return out.spans > 0;
}

void openToPixels(benchmark::State& state, bool bulged)
{
    const int n = static_cast<int>(state.range(0));
    const std::string& path = outlineFile(bulged, n);
    if (path.empty()) {
        state.SkipWithError("could not write the drawing file");
        return;
    }
    if (!longcurves::startCadRuntime()) {
        state.SkipWithError("the CAD runtime did not start");
        return;
    }
    Painted last;
    for (auto _ : state) {
        Painted p;
        if (!openAndPaint(path, p)) {
            state.SkipWithError("the curve did not come in");
            return;
        }
        last = p;
    }
    // A polyline's spline has a span per segment at least: fewer means the
    // curve was cut short; a stroke round the page stamps thousands of times.
    if (last.spans < n || last.stamps < 1000) {
        state.SkipWithError(("the stroke came in with " + std::to_string(last.spans) + " spans and " +
                             std::to_string(last.stamps) + " stamps")
                                .c_str());
        return;
    }
    Painted counted;
    if (allocationcount::hooked() && openAndPaint(path, counted, true)) {
        state.counters["read_bytes_a_vertex"] = double(counted.readBytes) / n;
        state.counters["spline_bytes_a_vertex"] = double(counted.splineBytes) / n;
        state.counters["paint_bytes_a_vertex"] = double(counted.paintBytes) / n;
    }
    state.counters["spans"] = last.spans;
    state.counters["stamps"] = double(last.stamps);
    state.counters["lookups"] = double(last.work.queries);
    state.counters["spans_solved_a_lookup"] = double(last.work.spans) / double(last.work.queries ? last.work.queries : 1);
    state.counters["boxes_a_lookup"] = double(last.work.boxes) / double(last.work.queries ? last.work.queries : 1);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * n);
}

void OpenLightPolylineToPixels(benchmark::State& state) { openToPixels(state, false); }
void OpenBulgedPolylineToPixels(benchmark::State& state) { openToPixels(state, true); }

BENCHMARK(OpenLightPolylineToPixels)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenBulgedPolylineToPixels)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace longstroke
