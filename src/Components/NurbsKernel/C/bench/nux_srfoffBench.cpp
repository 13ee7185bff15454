// Surface offset: a wavy bicubic of 10 x 10 spans offset by 0.1 by the
// kernel's nux_srf_offset, by least squares (/0/..) and by the adaptive
// bicubic approximation with up to 8 refinement passes (/8/..), beside
// OpenCASCADE's GeomConvert_ApproxSurface of the same Geom_OffsetSurface
// (cubic, C1, up to 1000 segments). The last argument is the tolerance in
// micrometres: 1000 (1e-3) for both, and 20, where the kernel's result
// deviates no more than the peer's at 1e-3. Counters: span counts and the
// largest distance from the exact offset at 41 x 41 samples (untimed).
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfoff.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#define NUX_SRFOFF_BENCH_OCCT 1
#endif

namespace {

// This is both the span count and the length of the domain in each direction. The inner knots lie
// one apart, so u and v run over [0, 10], and the sampling below scales by this constant for that
// reason.
const int kSrfoffSpans = 10;
const double kSrfoffDist = 0.1;

// The benchmark's tolerance argument, in micrometres.
double srfoff_bench_tol(const benchmark::State &state, int arg) { return 1e-6 * (double)state.range(arg); }

// Height of control point (i, j), not of a surface point. The kernel's source and the OpenCASCADE
// source both take it, so both offset the same surface.
double srfoff_bench_z(int i, int j) { return 0.3 * std::sin(0.6 * i) * std::cos(0.5 * j); }

NUX_SURFACE *srfoff_bench_source()
{
    // A cubic of n spans has n + 3 control points: 10 spans give 13 a direction, 169 in the net.
    const int n = kSrfoffSpans, c = n + 3;
    std::vector<double> kn, pts;
    // Each end knot is entered three times, not four: 3 + 9 + 3 = 15 values for 13 control points.
    for (int i = 0; i < 3; ++i)
        kn.push_back(0.0);
    for (int i = 1; i < n; ++i)
        kn.push_back(i);
    for (int i = 0; i < 3; ++i)
        kn.push_back(n);
    // i runs fastest, so the next i is 3 doubles on and the next j is 3 * c = 39 doubles on, which
    // are the steps given to nux_srf_array.
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < c; ++i) {
            pts.push_back(i);
            pts.push_back(j);
            pts.push_back(srfoff_bench_z(i, j));
        }
    int err = 0;
    return nux_srf_array(3, n, kn.data(), 3, n, kn.data(), 3, 3 * c, pts.data(), 3, 0, &err);
}

struct SrfoffBenchData {
    NUX_SURFACE *src = nullptr;
    // Point (i, j) sits at 41 * i + j, i counting along u. The deviation loop undoes this order.
    std::vector<std::array<double, 3>> exact; // offset points on a 41 x 41 grid
    SrfoffBenchData()
    {
        // The benchmarks here do not call nux_init themselves, so it has to run before the first
        // surface is built.
        nux_init();
        src = srfoff_bench_source();
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 40; ++j) {
                const double u = kSrfoffSpans * i / 40.0, v = kSrfoffSpans * j / 40.0;
                double P[3], N[3];
                nux_eval2_0normal(u, v, src, 1, P, N);
                // N is taken as a unit vector, so the point lies exactly the offset distance from
                // P.
                exact.push_back({P[0] + kSrfoffDist * N[0], P[1] + kSrfoffDist * N[1],
                                 P[2] + kSrfoffDist * N[2]});
            }
    }
};

// Built at the first call, which both benchmarks make before their timed loops. The source is
// shared by all runs and never released.
SrfoffBenchData &srfoff_data()
{
    static SrfoffBenchData d;
    return d;
}

// Counts the steps between distinct knots along one edge of the node grid. Repeated knots add
// nothing: 0, 0, 0, 1, 2 counts as 2 spans.
int srfoff_bench_spans(const NUX_SURFACE *s, bool along_u)
{
    int k = 0;
    double last = 0;
    bool first = true;
    const double end = along_u ? *s->noden->u : *s->noden->v;
    for (const NUX_SNODE *n = s->node0; n; n = along_u ? n->unext : n->vnext) {
        const double x = along_u ? *n->u : *n->v;
        if (!first && x > last)
            ++k;
        first = false;
        last = x;
        // Nodes past the first one at the end value only repeat it, so the walk stops here.
        if (x >= end)
            break;
    }
    return k;
}

void BM_SrfOffset_nux(benchmark::State &state)
{
    SrfoffBenchData &d = srfoff_data();
    const int refinements = (int)state.range(0);
    const double tol = srfoff_bench_tol(state, 1);
    NUX_SURFACE *last = nullptr;
    for (auto _ : state) {
        int st = 0;
        NUX_SURFACE *r = nux_srf_offset(d.src, kSrfoffDist, tol, refinements, &st);
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        // The result of the round before is released with the clock stopped, so only the offset
        // itself is timed. The newest one is kept for the counters.
        if (last)
            nux_delete(&last);
        last = r;
        state.ResumeTiming();
    }
    // last is also null when the final round gave no surface, and there is then nothing to
    // measure.
    if (!last) {
        state.SkipWithError("no offset");
        return;
    }
    double dev = 0;
    for (size_t k = 0; k < d.exact.size(); ++k) {
        // Takes the grid indices back from k and starts the search at the source's parameters: k =
        // 100 gives 2 and 18, so u = 0.5 and v = 4.5.
        double u = kSrfoffSpans * (double)(k / 41) / 40.0, v = kSrfoffSpans * (double)(k % 41) / 40.0;
        double S[3];
        // A sample with a negative return does not enter the maximum.
        if (nux_pt_nrm_srf_it2(last, d.exact[k].data(), &u, &v, S) >= 0)
            dev = std::fmax(dev, nux_v_dist(S, d.exact[k].data(), 3));
    }
    state.counters["spans_u"] = srfoff_bench_spans(last, true);
    state.counters["spans_v"] = srfoff_bench_spans(last, false);
    state.counters["max_dev"] = dev;
    nux_delete(&last);
}
BENCHMARK(BM_SrfOffset_nux)
    ->Args({0, 1000})
    ->Args({8, 1000})
    ->Args({0, 20})
    ->Args({8, 20})
    ->Unit(benchmark::kMillisecond);

#if defined(NUX_SRFOFF_BENCH_OCCT)
Handle(Geom_BSplineSurface) srfoff_bench_occt_source()
{
    const int n = kSrfoffSpans, c = n + 3;
    // OpenCASCADE arrays count from 1, and the first index runs along u.
    TColgp_Array2OfPnt poles(1, c, 1, c);
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < c; ++j)
            poles.SetValue(i + 1, j + 1, gp_Pnt(i, j, srfoff_bench_z(i, j)));
    TColStd_Array1OfReal knots(1, n + 1);
    TColStd_Array1OfInteger mults(1, n + 1);
    // Here knots are distinct values with multiplicities: 4 + 9 + 4 = 17, one more at each end
    // than the kernel's vector holds.
    for (int i = 0; i <= n; ++i) {
        knots.SetValue(i + 1, i);
        mults.SetValue(i + 1, (i == 0 || i == n) ? 4 : 1);
    }
    return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}

void BM_SrfOffset_occt(benchmark::State &state)
{
    SrfoffBenchData &d = srfoff_data();
    Handle(Geom_BSplineSurface) base = srfoff_bench_occt_source();
    Handle(Geom_OffsetSurface) off = new Geom_OffsetSurface(base, kSrfoffDist);
    Handle(Geom_BSplineSurface) last;
    const double tol = srfoff_bench_tol(state, 0);
    for (auto _ : state) {
        GeomConvert_ApproxSurface approx(off, tol, GeomAbs_C1, GeomAbs_C1, 3, 3, 1000, 0);
        last = approx.HasResult() ? approx.Surface() : Handle(Geom_BSplineSurface)();
        benchmark::DoNotOptimize(last.get());
    }
    if (last.IsNull()) {
        state.SkipWithError("no approximation");
        return;
    }
    double dev = 0;
    // The projection needs no starting parameters, so the fitted surface may be parametrised in
    // its own way.
    for (const auto &p : d.exact) {
        GeomAPI_ProjectPointOnSurf proj(gp_Pnt(p[0], p[1], p[2]), last);
        if (proj.NbPoints() > 0)
            dev = std::fmax(dev, proj.LowerDistance());
    }
    // NbUKnots counts distinct knots, so one less is the span count, comparable with
    // srfoff_bench_spans.
    state.counters["spans_u"] = last->NbUKnots() - 1;
    state.counters["spans_v"] = last->NbVKnots() - 1;
    state.counters["max_dev"] = dev;
}
BENCHMARK(BM_SrfOffset_occt)->Arg(1000)->Arg(20)->Unit(benchmark::kMillisecond);
#endif

} // namespace
