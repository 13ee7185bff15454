// A chip slide's closest-point search on the centre line (a kernel copy of
// the spline, the search, the copy freed), beside OpenCASCADE's
// GeomAPI_ProjectPointOnCurve on the same cubic spline, its projector made
// once and re-initialised per query as its users do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "AddIns/Illustration/Manipulators/ColorPointManip.h"
#include "Base/Linear/Point.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#if defined(KR_CHIP_BENCH_OCCT)
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#endif

namespace {

// Both benchmarks build their curve from these two counts, so they search the same shape: kSpans +
// kDegree = 11 poles, their x running 0, 40, 80 up to 400.
constexpr int kSpans = 8;
constexpr int kDegree = 3;

// A wavy centre line: 8 cubic spans over x in [0, 400].
std::vector<double> chipPoles()
{
    std::vector<double> xy;
    for (int i = 0; i < kSpans + kDegree; ++i) {
        xy.push_back(400.0 * i / (kSpans + kDegree - 1));
        xy.push_back(30.0 * std::sin(i * 0.9));
    }
    return xy;
}

krNUX::nuxCompactSpline chipSpline()
{
    const std::vector<double> xy = chipPoles();
    krNUX::nuxCompactSpline s(kSpans, kDegree, 0, 3, false);
    // Knot indices start at -kDegree. Clamping gives 0 for k = -3 to 0, k itself for 1 to 7 and 8
    // for k = 8 to 11, so each end value stands four times and the curve starts and ends on its
    // outer poles.
    for (int k = -kDegree; k <= kSpans + kDegree; ++k)
        s.knot(k) = k <= 0 ? 0.0 : (k >= kSpans ? double(kSpans) : double(k));
    for (int i = 0; i < kSpans + kDegree; ++i) {
        s.CV(i)[0] = xy[2 * i];
        s.CV(i)[1] = xy[2 * i + 1];
        s.CV(i)[2] = 0.0;
    }
    // Knots and poles are written in place through the accessors, so this follows the last write.
    s.modified();
    return s;
}

std::vector<krLinear::Point> chipQueries()
{
    std::vector<krLinear::Point> q;
    // The x values run from 5 to 395 and y swings up to 40 either way, past the poles' 30, which
    // puts queries on both sides of the line.
    for (int i = 0; i < 64; ++i)
        q.emplace_back(5.0 + 390.0 * i / 63.0, 40.0 * std::cos(i * 1.3), 0.0);
    return q;
}

void BM_ChipClosest_drawdeck(benchmark::State& state)
{
    const krNUX::nuxCompactSpline s = chipSpline();
    const std::vector<krLinear::Point> q = chipQueries();
    size_t i = 0;
    for (auto _ : state) {
        double t = 0.0;
        const bool ok = epIllustration::ColorPointManip::closestOnSpline(s, q[i++ % q.size()], t);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ChipClosest_drawdeck);

#if defined(KR_CHIP_BENCH_OCCT)
void BM_ChipClosest_occt(benchmark::State& state)
{
    const std::vector<double> xy = chipPoles();
    TColgp_Array1OfPnt poles(1, kSpans + kDegree);
    for (int i = 0; i < kSpans + kDegree; ++i)
        poles.SetValue(i + 1, gp_Pnt(xy[2 * i], xy[2 * i + 1], 0.0));
    TColStd_Array1OfReal knots(1, kSpans + 1);
    TColStd_Array1OfInteger mults(1, kSpans + 1);
    // Multiplicities 4, seven times 1, then 4 add up to 15 = 11 poles + degree + 1, as
    // Geom_BSplineCurve requires. This spells out the same clamped knots as chipSpline().
    for (int k = 0; k <= kSpans; ++k) {
        knots.SetValue(k + 1, double(k));
        mults.SetValue(k + 1, k == 0 || k == kSpans ? kDegree + 1 : 1);
    }
    Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, knots, mults, kDegree);
    const std::vector<krLinear::Point> q = chipQueries();
    GeomAPI_ProjectPointOnCurve projector;
    size_t i = 0;
    for (auto _ : state) {
        const krLinear::Point& p = q[i++ % q.size()];
        projector.Init(gp_Pnt(p[0], p[1], p[2]), curve);
        // The projector finds perpendicular feet only and may have none for a point off an end;
        // asking for the lowest distance would then throw, hence the count check.
        double t = projector.NbPoints() > 0 ? projector.LowerDistanceParameter() : 0.0;
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ChipClosest_occt);
#endif

}  // namespace
