// Stroke crossings: 200 planar cubic strokes of 10 to 40 spans wandering
// across a 2000 x 2000 canvas, every pair intersected at tolerance 0.1 as
// region fills do it (the kernel's nux_x_crv_crv_eps with both cleanings),
// beside OpenCASCADE's Geom2dAPI_InterCurveCurve at the same tolerance on
// the same curves. SISL's s1857 is not a peer here: at tolerance 0.1 it
// does not return on some pairs of this set (29 and 71 among them). One iteration runs all pairs; the
// counters give the time per pair, and (measured untimed) the kernel's
// records and memory-hook calls per pair and the peers' points per pair.
//
// Stroke self-intersections: 40 strokes of 50 to 400 spans with up to 20
// curls each, and an adversarial set (a scribble retracing itself a
// fraction of eps apart, a tight spiral of near-tangent turns, a row of
// figure eights), each curve cut against itself (nux_x_crv_self) beside
// Geom2dAPI_InterCurveCurve's self-intersection at tolerance 0.1. SISL's
// s1857 hangs on this data too and is left out.
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xself.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(KR_HAVE_OCCT_TOPO)
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <gp_Pnt2d.hxx>
#define NUX_CCX_BENCH_OCCT 1
#endif

namespace {

const int kCcxStrokes = 200;
const double kCcxEps = 0.1;

struct CcxBenchStroke {
    std::vector<double> knots; // full clamped vector
    std::vector<double> pts;   // x, y per control point
    int spans = 0;
};

uint64_t ccx_bench_next(uint64_t &s)
{
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return s >> 11;
}

double ccx_bench_uniform(uint64_t &s, double a, double b)
{
    return a + (b - a) * (double)ccx_bench_next(s) / 9007199254740992.0;
}

/* A stroke from its control points: clamped uniform cubic. */
CcxBenchStroke ccx_bench_stroke(const std::vector<double> &pts)
{
    CcxBenchStroke st;
    st.pts = pts;
    st.spans = (int)pts.size() / 2 - 3;
    for (int k = 0; k < 3; ++k)
        st.knots.push_back(0.0);
    for (int k = 0; k <= st.spans; ++k)
        st.knots.push_back(k);
    for (int k = 0; k < 3; ++k)
        st.knots.push_back(st.spans);
    return st;
}

/* The kernel's curve of a stroke, boxed. */
NUX_CURVE *ccx_bench_curve(CcxBenchStroke &st)
{
    int err = 0;
    // nux_bs_array takes the knots without the outermost ones.
    NUX_SPLINE *bs = nux_bs_array(3, st.spans, st.knots.data() + 1, 0, st.pts.data(), 2, 0, &err);
    NUX_CURVE *c = nux_crv_bs(bs);
    nux_box(c);
    return c;
}

struct CcxBenchData {
    std::vector<CcxBenchStroke> strokes;
    std::vector<NUX_CURVE *> curves;
    long pairs = 0;
    CcxBenchData()
    {
        nux_init();
        uint64_t s = 2026;
        for (int i = 0; i < kCcxStrokes; ++i) {
            const int spans = 10 + (int)(ccx_bench_next(s) % 31);
            std::vector<double> p;
            double x = ccx_bench_uniform(s, 200, 1800), y = ccx_bench_uniform(s, 200, 1800);
            double a = ccx_bench_uniform(s, 0, 6.283185307179586);
            for (int k = 0; k < spans + 3; ++k) {
                p.push_back(x);
                p.push_back(y);
                a += ccx_bench_uniform(s, -0.6, 0.6);
                const double step = ccx_bench_uniform(s, 15, 60);
                x = std::fmin(std::fmax(x + step * std::cos(a), 0.0), 2000.0);
                y = std::fmin(std::fmax(y + step * std::sin(a), 0.0), 2000.0);
            }
            strokes.push_back(ccx_bench_stroke(p));
            curves.push_back(ccx_bench_curve(strokes.back()));
        }
        pairs = (long)kCcxStrokes * (kCcxStrokes - 1) / 2;
    }
    ~CcxBenchData()
    {
        for (NUX_CURVE *&c : curves)
            nux_delete(&c);
    }
};

CcxBenchData &ccx_bench_data()
{
    static CcxBenchData d;
    return d;
}

/* The kernel's records of one pair after both cleanings; the header is
 * freed. */
int ccx_bench_pair(NUX_CURVE *a, NUX_CURVE *b)
{
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(a, b, kCcxEps, nullptr);
    int st = 0;
    nux_x_crv_crv_eps(h, &st);
    nux_clean_Hcc_eps1(h);
    nux_clean_Hcc_eps2(h, &st);
    int n = 0;
    if (NUX_CCXD_EPS *r = h->ccxd0)
        do {
            ++n;
            r = r->next;
        } while (r != h->ccxd0);
    nux_db_ccxh_eps(&h);
    return n;
}

long &ccx_bench_hook_calls()
{
    static long n = 0;
    return n;
}
nux_al_mem_fn ccx_bench_prev_al = nullptr;
void *ccx_bench_count_al(int bytes)
{
    ++ccx_bench_hook_calls();
    return ccx_bench_prev_al(bytes);
}

/* Runs f with the allocation hook counting, untimed; f's result. */
template <class F> long ccx_bench_counted(F f)
{
    ccx_bench_hook_calls() = 0;
    ccx_bench_prev_al = nux_al_mem;
    nux_al_mem = ccx_bench_count_al;
    const long r = f();
    nux_al_mem = ccx_bench_prev_al;
    return r;
}

void BM_StrokeCrossings_nux(benchmark::State &state)
{
    CcxBenchData &d = ccx_bench_data();
    for (auto _ : state) {
        long recs = 0;
        for (int i = 0; i < kCcxStrokes; ++i)
            for (int j = i + 1; j < kCcxStrokes; ++j)
                recs += ccx_bench_pair(d.curves[i], d.curves[j]);
        benchmark::DoNotOptimize(recs);
    }
    // Records and allocations per pair, untimed.
    const long recs = ccx_bench_counted([&] {
        long n = 0;
        for (int i = 0; i < kCcxStrokes; ++i)
            for (int j = i + 1; j < kCcxStrokes; ++j)
                n += ccx_bench_pair(d.curves[i], d.curves[j]);
        return n;
    });
    state.counters["pairs"] = (double)d.pairs;
    state.counters["time_per_pair"] =
        benchmark::Counter((double)d.pairs, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
    state.counters["records_per_pair"] = (double)recs / d.pairs;
    state.counters["hook_calls_per_pair"] = (double)ccx_bench_hook_calls() / d.pairs;
}
BENCHMARK(BM_StrokeCrossings_nux)->Unit(benchmark::kMillisecond)->Iterations(3);

#if defined(NUX_CCX_BENCH_OCCT)
/* The peer's curve of a stroke: the same poles and clamped knots. */
Handle(Geom2d_BSplineCurve) ccx_bench_occ(const CcxBenchStroke &s)
{
    const int np = s.spans + 3;
    TColgp_Array1OfPnt2d poles(1, np);
    for (int k = 0; k < np; ++k)
        poles.SetValue(k + 1, gp_Pnt2d(s.pts[2 * k], s.pts[2 * k + 1]));
    TColStd_Array1OfReal kn(1, s.spans + 1);
    TColStd_Array1OfInteger mult(1, s.spans + 1);
    for (int k = 0; k <= s.spans; ++k) {
        kn.SetValue(k + 1, k);
        mult.SetValue(k + 1, k == 0 || k == s.spans ? 4 : 1);
    }
    return new Geom2d_BSplineCurve(poles, kn, mult, 3);
}

void BM_StrokeCrossings_occt(benchmark::State &state)
{
    CcxBenchData &d = ccx_bench_data();
    std::vector<Handle(Geom2d_BSplineCurve)> cv;
    for (const CcxBenchStroke &s : d.strokes)
        cv.push_back(ccx_bench_occ(s));
    long pts = 0;
    for (auto _ : state) {
        pts = 0;
        for (int i = 0; i < kCcxStrokes; ++i)
            for (int j = i + 1; j < kCcxStrokes; ++j) {
                Geom2dAPI_InterCurveCurve x(cv[i], cv[j], kCcxEps);
                pts += x.NbPoints() + x.NbSegments();
            }
        benchmark::DoNotOptimize(pts);
    }
    state.counters["time_per_pair"] =
        benchmark::Counter((double)d.pairs, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
    state.counters["points_per_pair"] = (double)pts / d.pairs;
}
BENCHMARK(BM_StrokeCrossings_occt)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

/* ------------------------------------------------ self-intersections */

const int kCcxSelfStrokes = 40;

struct CcxSelfBenchData {
    std::vector<CcxBenchStroke> strokes; // random strokes, then the adversarial set
    std::vector<NUX_CURVE *> curves;
    int random = 0;
    CcxSelfBenchData()
    {
        nux_init();
        uint64_t s = 4711;
        for (int i = 0; i < kCcxSelfStrokes; ++i) {
            const int spans = 50 + (int)(ccx_bench_next(s) % 351);
            const int curls = (int)(ccx_bench_next(s) % 21);
            std::vector<int> at;
            for (int c = 0; c < curls; ++c)
                at.push_back(3 + (int)(ccx_bench_next(s) % (spans - 6)));
            std::vector<double> p;
            double x = ccx_bench_uniform(s, 400, 1600), y = ccx_bench_uniform(s, 400, 1600);
            double a = ccx_bench_uniform(s, 0, 6.283185307179586);
            int curl_left = 0;
            for (int k = 0; k < spans + 3; ++k) {
                p.push_back(x);
                p.push_back(y);
                for (int c : at)
                    if (c == k)
                        curl_left = 6;
                // A curl turns the pen once round over six steps.
                a += curl_left > 0 ? 1.0471975511965976 : ccx_bench_uniform(s, -0.4, 0.4);
                curl_left = curl_left > 0 ? curl_left - 1 : 0;
                const double step = ccx_bench_uniform(s, 8, 30);
                // The pen turns back at the canvas edge rather than running
                // along it.
                x += step * std::cos(a);
                y += step * std::sin(a);
                if (x < 0.0 || x > 2000.0) {
                    a = 3.141592653589793 - a;
                    x = std::fmin(std::fmax(x, 0.0), 2000.0);
                }
                if (y < 0.0 || y > 2000.0) {
                    a = -a;
                    y = std::fmin(std::fmax(y, 0.0), 2000.0);
                }
            }
            strokes.push_back(ccx_bench_stroke(p));
        }
        random = (int)strokes.size();
        {
            // Scribble: back and forth along a line, each pass 0.03 apart.
            std::vector<double> p;
            for (int k = 0; k < 120; ++k) {
                const double x = (k % 2) ? 1200.0 : 800.0;
                p.push_back(x + 5.0 * (k % 4 == 1 ? 1 : 0));
                p.push_back(1000.0 + 0.03 * k);
            }
            strokes.push_back(ccx_bench_stroke(p));
        }
        {
            // Spiral whose turns come within a fraction of eps.
            std::vector<double> p;
            for (int k = 0; k < 200; ++k) {
                const double a = 0.5 * k, r = 300.0 + 0.05 * a;
                p.push_back(1000.0 + r * std::cos(a));
                p.push_back(1000.0 + r * std::sin(a));
            }
            strokes.push_back(ccx_bench_stroke(p));
        }
        {
            // Figure eights in a row: two crossings each, tangent lobes.
            std::vector<double> p;
            for (int k = 0; k < 240; ++k) {
                const double a = 0.4 * k;
                p.push_back(200.0 + 2.0 * k + 60.0 * std::sin(a));
                p.push_back(1000.0 + 60.0 * std::sin(a) * std::cos(a));
            }
            strokes.push_back(ccx_bench_stroke(p));
        }
        for (CcxBenchStroke &st : strokes)
            curves.push_back(ccx_bench_curve(st));
    }
    ~CcxSelfBenchData()
    {
        for (NUX_CURVE *&c : curves)
            nux_delete(&c);
    }
};

CcxSelfBenchData &ccx_self_bench_data()
{
    static CcxSelfBenchData d;
    return d;
}

/* Records of one curve cut against itself; the header is freed, not the
 * curve. */
int ccx_bench_self(NUX_CURVE *c)
{
    NUX_CCXH *h = nux_bld_ccxh(c, 0, nullptr);
    int st = 0;
    nux_x_crv_self(h, &st);
    int n = 0;
    if (NUX_CCXD *r = h->ccxd0)
        do {
            ++n;
            r = r->next;
        } while (r != h->ccxd0);
    h->crvA = h->crvB = nullptr;
    nux_db_ccxh(&h);
    return n;
}

/* range(0): the random strokes; range(1): the adversarial set. */
void BM_StrokeSelf_nux(benchmark::State &state)
{
    CcxSelfBenchData &d = ccx_self_bench_data();
    const int b = state.range(0) ? d.random : 0, e = state.range(0) ? (int)d.curves.size() : d.random;
    for (auto _ : state) {
        long recs = 0;
        for (int i = b; i < e; ++i)
            recs += ccx_bench_self(d.curves[i]);
        benchmark::DoNotOptimize(recs);
    }
    const long recs = ccx_bench_counted([&] {
        long n = 0;
        for (int i = b; i < e; ++i)
            n += ccx_bench_self(d.curves[i]);
        return n;
    });
    state.counters["time_per_curve"] =
        benchmark::Counter((double)(e - b), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
    state.counters["records_per_curve"] = (double)recs / (e - b);
    state.counters["hook_calls_per_curve"] = (double)ccx_bench_hook_calls() / (e - b);
}
BENCHMARK(BM_StrokeSelf_nux)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

#if defined(NUX_CCX_BENCH_OCCT)
void BM_StrokeSelf_occt(benchmark::State &state)
{
    CcxSelfBenchData &d = ccx_self_bench_data();
    const int b = state.range(0) ? d.random : 0, e = state.range(0) ? (int)d.curves.size() : d.random;
    std::vector<Handle(Geom2d_BSplineCurve)> cv;
    for (int i = b; i < e; ++i)
        cv.push_back(ccx_bench_occ(d.strokes[i]));
    long pts = 0;
    for (auto _ : state) {
        pts = 0;
        for (const Handle(Geom2d_BSplineCurve) &c : cv) {
            Geom2dAPI_InterCurveCurve x(c, kCcxEps);
            pts += x.NbPoints() + x.NbSegments();
        }
        benchmark::DoNotOptimize(pts);
    }
    state.counters["time_per_curve"] =
        benchmark::Counter((double)cv.size(), benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
    state.counters["points_per_curve"] = (double)pts / cv.size();
}
BENCHMARK(BM_StrokeSelf_occt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace
