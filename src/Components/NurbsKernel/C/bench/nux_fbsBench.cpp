// Curve refit: a wavy 3D cubic of 50 spans fitted again by a cubic within
// tolerances 1e-2 and 1e-3 (/2, /3) by the kernel's adaptive fit (without a
// surface), beside OpenCASCADE's GeomAPI_PointsToBSpline (degree 3, C2) on
// 2000 samples of the same curve and the same tolerance. Counters: span
// count and the largest distance from the source curve (measured untimed).
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_fbs.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tests/nux_polylineTestUtil.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
// Only this macro brings in the OpenCASCADE half further down, so without KR_HAVE_OCCT_ALGO the
// kernel's benchmark is built alone.
#define NUX_FBS_BENCH_OCCT 1
#endif

namespace {

const int kFbsSpans = 50, kFbsSamples = 2000;

// Builds the source curve as a clamped cubic over the domain 0 to 50. The end knots are given
// three times, the degree and not the degree plus one, which makes 3 + 49 + 3 = 55 knots for 50 +
// 3 = 53 control points. The two loops have to stay in step when the span count changes.
NUX_SPLINE *fbs_bench_source()
{
    std::vector<double> kn, pts;
    for (int i = 0; i < 3; ++i)
        kn.push_back(0.0);
    for (int i = 1; i < kFbsSpans; ++i)
        kn.push_back(i);
    for (int i = 0; i < 3; ++i)
        kn.push_back(kFbsSpans);
    for (int i = 0; i < kFbsSpans + 3; ++i) {
        pts.push_back(i);
        pts.push_back(std::sin(0.7 * i));
        pts.push_back(0.5 * std::cos(0.4 * i));
    }
    int err = 0;
    return nux_bs_array(3, kFbsSpans, kn.data(), 0, pts.data(), 3, 0, &err);
}

struct FbsBenchData {
    NUX_SPLINE *src = nullptr;
    std::vector<std::array<double, 3>> fine; // dense reference polyline
    std::vector<std::array<double, 3>> samples;
    FbsBenchData()
    {
        nux_init();
        src = fbs_bench_source();
        // The reference gets 40,001 points, a parameter step of 50 / 40000 = 0.00125, so that its
        // chords lie far closer to the curve than the tolerances under test.
        for (int i = 0; i <= 20 * kFbsSamples; ++i) {
            std::array<double, 3> p{};
            nux_eval1_0((double)kFbsSpans * i / (20 * kFbsSamples), src, p.data());
            fine.push_back(p);
        }
        for (int i = 0; i < kFbsSamples; ++i) {
            std::array<double, 3> p{};
            // Dividing by kFbsSamples - 1 puts the last sample exactly on the end of the curve: i
            // = 1999 gives parameter 50.
            nux_eval1_0((double)kFbsSpans * i / (kFbsSamples - 1), src, p.data());
            samples.push_back(p);
        }
    }
};

FbsBenchData &fbs_data()
{
    // Built on the first call and then shared by both benchmarks. They call this before their
    // timed loops, so neither the kernel's start-up nor the sampling is measured.
    static FbsBenchData d;
    return d;
}

// Largest distance of the points from the reference polyline; the points
// run along it, so each search starts near the last match.
double fbs_bench_dev(const std::vector<std::array<double, 3>> &pts,
                     const std::vector<std::array<double, 3>> &ref)
{
    // An empty list of points returns 0, so a failed fit shows as a span count of -1 beside a
    // deviation of 0.
    double worst = 0.0;
    size_t at = 0;
    for (const auto &P : pts) {
        // The window reaches 400 points back and 2000 ahead of the last match, which is 0.5 and
        // 2.5 spans of the source. The test keeps the unsigned index from wrapping below zero near
        // the start.
        const size_t lo = at > 400 ? at - 400 : 0;
        worst = std::fmax(worst, nuxtest::polyline_dist(P.data(), ref, 3, lo, at + 2000, &at));
    }
    return worst;
}

double fbs_bench_tol(const benchmark::State &st)
{
    // The benchmark argument is the negative exponent: 2 gives 0.01 and 3 gives 0.001.
    return std::pow(10.0, -(double)st.range(0));
}

void BM_FbsRefit_nux(benchmark::State &st)
{
    FbsBenchData &D = fbs_data();
    const double tol = fbs_bench_tol(st);
    int spans = 0;
    for (auto _ : st) {
        NUX_SPLINE *out = nullptr;
        nux_fit_bs_to_bs_on_srf(nullptr, D.src, 0.0, kFbsSpans, tol, 3, &out);
        spans = out ? out->n : -1;
        // Freed within the iteration, so the timing includes the release and the curves do not
        // pile up.
        nux_delete(&out);
    }
    NUX_SPLINE *out = nullptr;
    // One more fit outside the timing supplies the curve that is measured.
    nux_fit_bs_to_bs_on_srf(nullptr, D.src, 0.0, kFbsSpans, tol, 3, &out);
    std::vector<std::array<double, 3>> pts;
    if (out) {
        // The samples follow the fitted curve's own domain, read from its first and last domain
        // knots.
        const double a = *out->node0->t, b = *out->noden->t;
        for (int i = 0; i <= 20000; ++i) {
            std::array<double, 3> p{};
            nux_eval1_0(a + (b - a) * i / 20000.0, out, p.data());
            pts.push_back(p);
        }
    }
    nux_delete(&out);
    st.counters["spans"] = spans;
    st.counters["maxdev"] = fbs_bench_dev(pts, D.fine);
}
BENCHMARK(BM_FbsRefit_nux)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

#ifdef NUX_FBS_BENCH_OCCT
Handle(Geom_BSplineCurve) fbs_occt_fit(const TColgp_Array1OfPnt &pts, double tol)
{
    GeomAPI_PointsToBSpline fit(pts, 3, 3, GeomAbs_C2, tol);
    // Curve() raises an exception when the fit is not done, hence the null handle that the callers
    // test for.
    return fit.IsDone() ? fit.Curve() : Handle(Geom_BSplineCurve)();
}

void BM_FbsRefit_occt(benchmark::State &st)
{
    FbsBenchData &D = fbs_data();
    const double tol = fbs_bench_tol(st);
    // OpenCASCADE's array runs from 1 to 2000, hence i + 1 below. It is filled before the loop, so
    // the conversion is not timed.
    TColgp_Array1OfPnt pts(1, kFbsSamples);
    for (int i = 0; i < kFbsSamples; ++i)
        pts.SetValue(i + 1, gp_Pnt(D.samples[(size_t)i][0], D.samples[(size_t)i][1],
                                   D.samples[(size_t)i][2]));
    int spans = 0;
    for (auto _ : st) {
        Handle(Geom_BSplineCurve) c = fbs_occt_fit(pts, tol);
        // NbKnots counts distinct knots without their multiplicities, so one less is the number of
        // spans, comparable with the kernel's n.
        spans = c.IsNull() ? -1 : c->NbKnots() - 1;
        benchmark::DoNotOptimize(c);
    }
    Handle(Geom_BSplineCurve) c = fbs_occt_fit(pts, tol);
    std::vector<std::array<double, 3>> out;
    if (!c.IsNull()) {
        const double a = c->FirstParameter(), b = c->LastParameter();
        for (int i = 0; i <= 20000; ++i) {
            const gp_Pnt p = c->Value(a + (b - a) * i / 20000.0);
            out.push_back({p.X(), p.Y(), p.Z()});
        }
    }
    st.counters["spans"] = spans;
    st.counters["maxdev"] = fbs_bench_dev(out, D.fine);
}
BENCHMARK(BM_FbsRefit_occt)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
#endif

} // namespace
