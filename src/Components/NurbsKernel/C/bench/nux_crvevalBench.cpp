// Curve evaluation through the kernel's parametric interface, beside SISL
// (s1221) and OpenCASCADE (BSplCLib, Geom_BSplineCurve, GeomAdaptor_Curve)
// on the same curves: non-rational 3D cubics of 10 to 10,000 uniform spans,
// evaluated at 4096 parameters per iteration, swept in order or drawn at
// random; points only, and point with two derivatives. A rational circle
// adds the weighted case. Every side gets what its users would give it:
// the curve is built once, outputs are reused, and each peer keeps its own
// span hint or cache between calls. The heap allocations made through the
// kernel's hooks are counted per evaluation.
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_speval_cubic.h"
#include "NurbsKernel/C/curves/nux_spline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#if defined(KR_HAVE_SISL) && __has_include(<sisl.h>)
#include <sisl.h>
#define NUX_BENCH_SISL 1
#endif

#if defined(KR_HAVE_OCCT) && __has_include(<Geom_BSplineCurve.hxx>)
#include <BSplCLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#define NUX_BENCH_OCCT 1
#endif

namespace {

long long g_allocs = 0;

void *counting_alloc(int bytes)
{
    ++g_allocs;
    return nux_al_mem_default(bytes);
}

void *counting_alloca(void **list, int bytes)
{
    ++g_allocs;
    return nux_alloca_default(list, bytes);
}

struct CountAllocations {
    nux_alloca_fn saved_alloca;
    CountAllocations()
    {
        g_allocs = 0;
        nux_mem_init_func(counting_alloc, nux_dal_mem_default);
        saved_alloca = nux_alloca;
        nux_alloca = counting_alloca;
    }
    ~CountAllocations()
    {
        nux_mem_init_func(nullptr, nullptr);
        nux_alloca = saved_alloca;
    }
};

/* A test curve with its plain data, from which every peer builds its own. */
struct TestCurve {
    int m = 0, n = 0;
    bool rational = false;
    std::vector<double> knots;  /* n + 2m - 1, the kernel's form */
    std::vector<double> points; /* 3D, real coordinates, weight last */
    NUX_SPLINE *bs = nullptr;
    double t0 = 0, t1 = 1;
};

/* Cubic of n uniform spans on [0, n] with end knots of multiplicity 4. */
TestCurve cubic(int n)
{
    TestCurve c;
    c.m = 3;
    c.n = n;
    for (int i = 0; i < c.m; ++i)
        c.knots.push_back(0.0);
    for (int i = 1; i < c.n; ++i)
        c.knots.push_back(i);
    for (int i = 0; i < c.m; ++i)
        c.knots.push_back(c.n);
    for (int i = 0; i < c.n + c.m; ++i) {
        c.points.push_back(i);
        c.points.push_back(std::sin(0.3 * i));
        c.points.push_back(std::cos(0.17 * i));
    }
    int err = 0;
    c.bs = nux_bs_array(c.m, c.n, c.knots.data(), 0, c.points.data(), 3, 0, &err);
    c.t0 = 0;
    c.t1 = c.n;
    return c;
}

TestCurve circle()
{
    TestCurve c;
    c.m = 2;
    c.rational = true;
    c.knots = {0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1};
    c.n = (int)c.knots.size() - 2 * c.m + 1;
    const double s = std::sqrt(0.5);
    const double p[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    for (int i = 0; i < 9; ++i) {
        c.points.push_back(p[i][0]);
        c.points.push_back(p[i][1]);
        c.points.push_back(0.0);
        c.points.push_back(i % 2 ? s : 1.0);
    }
    int err = 0;
    c.bs = nux_bs_array(c.m, c.n, c.knots.data(), 0, c.points.data(), 3, 1, &err);
    c.t0 = 0;
    c.t1 = 1;
    return c;
}

/* Curves by span count; 0 is the rational circle. Built once per process. */
TestCurve &curve(int spans)
{
    static std::map<int, TestCurve> made;
    auto it = made.find(spans);
    if (it == made.end())
        it = made.emplace(spans, spans == 0 ? circle() : cubic(spans)).first;
    return it->second;
}

std::vector<double> params(const TestCurve &c, bool random)
{
    const int N = 4096;
    std::vector<double> t(N);
    uint64_t s = 12345;
    for (int i = 0; i < N; ++i) {
        if (random) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            t[i] = c.t0 + (c.t1 - c.t0) * ((double)(s >> 11) / 9007199254740992.0);
        } else {
            t[i] = c.t0 + (c.t1 - c.t0) * i / (N - 1);
        }
    }
    return t;
}

/* ------------------------------------------------------------ the kernel */

/* Points through nux_eval1_0, points with two derivatives through
 * nux_eval1_2: the entries the rest of the system calls (both are
 * nux_eval1_n with side +1). */
void run_nux(benchmark::State &st, bool random, int nder)
{
    TestCurve &c = curve((int)st.range(0));
    const std::vector<double> t = params(c, random);
    double P[3], D1[3], D2[3];
    c.bs->node = c.bs->node0;
    long long evals = 0, allocs = 0;
    {
        CountAllocations counter;
        for (auto _ : st) {
            if (nder == 0) {
                for (double x : t) {
                    nux_eval1_0(x, c.bs, P);
                    benchmark::DoNotOptimize(P[0]);
                }
            } else {
                for (double x : t) {
                    nux_eval1_2(x, c.bs, P, D1, D2);
                    benchmark::DoNotOptimize(P[0]);
                }
            }
            benchmark::ClobberMemory();
            evals += (long long)t.size();
        }
        allocs = g_allocs;
    }
    st.SetItemsProcessed(evals);
    st.counters["allocs_per_eval"] = evals ? (double)allocs / (double)evals : 0.0;
}

void BM_EvalSorted_nux(benchmark::State &st) { run_nux(st, false, 0); }
void BM_EvalRandom_nux(benchmark::State &st) { run_nux(st, true, 0); }
void BM_EvalD2Sorted_nux(benchmark::State &st) { run_nux(st, false, 2); }
void BM_EvalD2Random_nux(benchmark::State &st) { run_nux(st, true, 2); }

/* The curve evaluator (spline and span from the cursors, then the span
 * engine) without the class dispatch: point and two derivatives. */
void run_nux_curve(benchmark::State &st, bool random)
{
    TestCurve &c = curve((int)st.range(0));
    const std::vector<double> t = params(c, random);
    double P[3], D1[3], D2[3];
    NUX_CPOINT p2 = {nullptr, nullptr, D2}, p1 = {&p2, nullptr, D1}, p0 = {&p1, nullptr, P};
    c.bs->node = c.bs->node0;
    long long evals = 0;
    for (auto _ : st) {
        for (double x : t) {
            nux_eval_bs(x, 2, c.bs, &p0);
            benchmark::DoNotOptimize(P[0]);
        }
        benchmark::ClobberMemory();
        evals += (long long)t.size();
    }
    st.SetItemsProcessed(evals);
}

void BM_EvalD2SortedCurve_nux(benchmark::State &st) { run_nux_curve(st, false); }
void BM_EvalD2RandomCurve_nux(benchmark::State &st) { run_nux_curve(st, true); }

#define NUX_SIZES ->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)

BENCHMARK(BM_EvalSorted_nux) NUX_SIZES;
BENCHMARK(BM_EvalRandom_nux) NUX_SIZES;
BENCHMARK(BM_EvalD2Sorted_nux) NUX_SIZES->Arg(0);
BENCHMARK(BM_EvalD2Random_nux) NUX_SIZES->Arg(0);
BENCHMARK(BM_EvalD2SortedCurve_nux)->Arg(100)->Arg(0);
BENCHMARK(BM_EvalD2RandomCurve_nux)->Arg(100)->Arg(0);

/* ------------------------------------------- the arithmetic alone (floor) */
/* The least work of an evaluator that gives the kernel's bits: the cubic
 * engine's arithmetic in its order (the 256-bit engine where the processor
 * has AVX2, as the kernel picks it, else the packed one), with the span
 * found before the loop and the knots and control points read from flat
 * arrays: no interface, no span search, no node chain (floor). The chain
 * floor reads them through the spline's nodes instead, from the span's node
 * found before the loop: the reads the spline's linked layout asks for.
 * Random parameters take the engine's branch-free side choice, as far jumps
 * do. The answers are checked against nux_eval1_n's bits before timing. */
struct FloorCase {
    const TestCurve *c;
    std::vector<double> t;
    std::vector<int> span; /* span s: the kernel's knots s .. s + 5 */
    std::vector<const NUX_CNODE *> node; /* the node of span s */
};

FloorCase floor_case(const TestCurve &c, bool random)
{
    FloorCase f{&c, params(c, random), {}, {}};
    const int m = c.m;
    for (double x : f.t) {
        int s = 0;
        while (s + 1 < c.n && c.knots[(size_t)(s + m)] <= x)
            ++s;
        f.span.push_back(s);
        const NUX_CNODE *nd = c.bs->node0;
        for (int j = 0; j < s; ++j)
            nd = nd->next;
        f.node.push_back(nd);
    }
    return f;
}

template <bool CHAIN> inline nux_spcubic::CubicSpan floor_span(const FloorCase &f, size_t i)
{
    nux_spcubic::CubicSpan sp;
    if (CHAIN) {
        nux_spcubic::gather_cubic_at(f.node[i], sp);
        return sp;
    }
    const int s = f.span[i];
    const double *k = f.c->knots.data() + s;
    const double *P = f.c->points.data() + 3 * s;
    return {k[0], k[1], k[2], k[3], k[4], k[5], {P, P + 3, P + 6, P + 9}};
}

template <int KK, bool MASKED, bool CHAIN> void floor_sse2(const FloorCase &f, double **out)
{
    for (size_t i = 0; i < f.t.size(); ++i) {
        nux_spcubic::cubic_sse2<3, false, KK>(f.t[i], floor_span<CHAIN>(f, i), 0, out);
        benchmark::DoNotOptimize(out[0][0]);
    }
}

#if defined(NUX_CUBIC_AVX2)
template <int KK, bool MASKED, bool CHAIN> NUX_AVX2 void floor_avx2(const FloorCase &f, double **out)
{
    for (size_t i = 0; i < f.t.size(); ++i) {
        nux_spcubic::cubic_avx2<3, false, KK, MASKED>(f.t[i], floor_span<CHAIN>(f, i), 0, out);
        benchmark::DoNotOptimize(out[0][0]);
    }
}
#endif

template <int KK, bool MASKED, bool CHAIN = false> void run_floor(benchmark::State &st, bool random)
{
    TestCurve &c = curve((int)st.range(0));
    const FloorCase f = floor_case(c, random);
    /* The kernel's own choice of engine, asked without changing it. */
    const int wide = nux_eval_span_wide(1);
    nux_eval_span_wide(wide);
    void (*loop)(const FloorCase &, double **) = floor_sse2<KK, MASKED, CHAIN>;
#if defined(NUX_CUBIC_AVX2)
    if (wide)
        loop = floor_avx2<KK, MASKED, CHAIN>;
#endif
    double P[3], D1[3], D2[3], Q[3], E1[3], E2[3];
    double *out[3] = {P, D1, D2}, *ref[3] = {Q, E1, E2};
    c.bs->node = c.bs->node0;
    for (size_t i = 0; i < f.t.size(); ++i) {
        FloorCase one{&c, {f.t[i]}, {f.span[i]}, {f.node[i]}};
        loop(one, out);
        if (nux_eval1_n(f.t[i], c.bs, 1, KK, ref) != 0 || std::memcmp(P, Q, sizeof P) != 0 ||
            (KK == 2 && (std::memcmp(D1, E1, sizeof D1) != 0 || std::memcmp(D2, E2, sizeof D2) != 0))) {
            st.SkipWithError("the floor's bits differ from nux_eval1_n's");
            return;
        }
    }
    long long evals = 0;
    for (auto _ : st) {
        loop(f, out);
        benchmark::ClobberMemory();
        evals += (long long)f.t.size();
    }
    st.SetItemsProcessed(evals);
}

void BM_EvalSorted_floor(benchmark::State &st) { run_floor<0, false>(st, false); }
void BM_EvalRandom_floor(benchmark::State &st) { run_floor<0, true>(st, true); }
void BM_EvalD2Sorted_floor(benchmark::State &st) { run_floor<2, false>(st, false); }
void BM_EvalD2Random_floor(benchmark::State &st) { run_floor<2, true>(st, true); }
void BM_EvalSorted_chainfloor(benchmark::State &st) { run_floor<0, false, true>(st, false); }
void BM_EvalRandom_chainfloor(benchmark::State &st) { run_floor<0, true, true>(st, true); }
void BM_EvalD2Sorted_chainfloor(benchmark::State &st) { run_floor<2, false, true>(st, false); }
void BM_EvalD2Random_chainfloor(benchmark::State &st) { run_floor<2, true, true>(st, true); }

/* The entry floor: the chain floor plus the steps every call of
 * nux_eval1_0 keeps on a sweep: the entry's argument and class tests, the
 * spline class's and the one-parameter level's records looked up afresh
 * (either may change between calls), the slot's open-road checks and the
 * procedural look, as the entry makes them. The span is the cursor's (set
 * from the case, as the sweep leaves it); no table, no dispatch. */
using eval1_slot = int (*)(double, void *, int, int, double **);
eval1_slot g_spline_slot; /* the spline class's slot as registered */

/* 0 when the call would take the cursor road of an open cubic, with the
 * span gathered. */
NUX_INLINE int entry_checks(double t, NUX_SPLINE *bs, const NUX_CNODE *node, double **out, int nder,
                            nux_spcubic::CubicSpan &sp)
{
    int id;
    if (!bs || !out || !out[nder])
        return -1;
    std::memcpy(&id, bs, sizeof id);
    if (id != NUX_SPLINE_ID)
        return -1;
    const NUX_CLASS_RECORD *rec = nux_get_class_record(NUX_SPLINE_ID);
    if (!rec || rec->eval.eval1 != g_spline_slot || rec->parent != NUX_POB1_ID ||
        !nux_get_class_record(NUX_POB1_ID))
        return -1;
    bs->node = const_cast<NUX_CNODE *>(node);
    double e;
    if (nux_spcubic::open_road(t, bs, e) != nux_spcubic::OPEN_CURSOR || nux_spcubic::procedural(bs))
        return -1;
    nux_spcubic::gather_cubic_known(bs->node, sp);
    return 0;
}

int entry_floor_sse2(const FloorCase &f, NUX_SPLINE *bs, double **out)
{
    int bad = 0;
    for (size_t i = 0; i < f.t.size(); ++i) {
        nux_spcubic::CubicSpan sp;
        if (entry_checks(f.t[i], bs, f.node[i], out, 0, sp) != 0)
            bad = 1;
        else
            nux_spcubic::cubic_sse2<3, false, 0>(f.t[i], sp, 0, out);
        benchmark::DoNotOptimize(out[0][0]);
    }
    return bad;
}
#if defined(NUX_CUBIC_AVX2)
NUX_AVX2 int entry_floor_avx2(const FloorCase &f, NUX_SPLINE *bs, double **out)
{
    int bad = 0;
    for (size_t i = 0; i < f.t.size(); ++i) {
        nux_spcubic::CubicSpan sp;
        if (entry_checks(f.t[i], bs, f.node[i], out, 0, sp) != 0)
            bad = 1;
        else
            nux_spcubic::cubic_avx2<3, false, 0, false>(f.t[i], sp, 0, out);
        benchmark::DoNotOptimize(out[0][0]);
    }
    return bad;
}
#endif

/* Parameters at knots would leave the cursor road; the sweep keeps those
 * inside their spans, as nearly every point of the entry's sweep is. */
void BM_EvalSorted_entryfloor(benchmark::State &st)
{
    TestCurve &c = curve((int)st.range(0));
    FloorCase f = floor_case(c, false);
    FloorCase in{&c, {}, {}, {}};
    for (size_t i = 0; i < f.t.size(); ++i)
        if (f.t[i] != std::floor(f.t[i])) {
            in.t.push_back(f.t[i]);
            in.span.push_back(f.span[i]);
            in.node.push_back(f.node[i]);
        }
    const NUX_CLASS_RECORD *rec = nux_get_class_record(NUX_SPLINE_ID);
    g_spline_slot = rec ? rec->eval.eval1 : nullptr;
    const int wide = nux_eval_span_wide(1);
    nux_eval_span_wide(wide);
    int (*loop)(const FloorCase &, NUX_SPLINE *, double **) = entry_floor_sse2;
#if defined(NUX_CUBIC_AVX2)
    if (wide)
        loop = entry_floor_avx2;
#endif
    double P[3], Q[3];
    double *out[1] = {P}, *ref[1] = {Q};
    for (size_t i = 0; i < in.t.size(); ++i) {
        FloorCase one{&c, {in.t[i]}, {in.span[i]}, {in.node[i]}};
        if (loop(one, c.bs, out) != 0 || nux_eval1_n(in.t[i], c.bs, 1, 0, ref) != 0 ||
            std::memcmp(P, Q, sizeof P) != 0) {
            st.SkipWithError("the entry floor's bits or road differ from nux_eval1_n's");
            return;
        }
    }
    long long evals = 0;
    int bad = 0;
    for (auto _ : st) {
        bad |= loop(in, c.bs, out);
        benchmark::ClobberMemory();
        evals += (long long)in.t.size();
    }
    if (bad)
        st.SkipWithError("the entry floor left the cursor road");
    st.SetItemsProcessed(evals);
}

BENCHMARK(BM_EvalSorted_floor) NUX_SIZES;
BENCHMARK(BM_EvalRandom_floor) NUX_SIZES;
BENCHMARK(BM_EvalD2Sorted_floor) NUX_SIZES;
BENCHMARK(BM_EvalD2Random_floor) NUX_SIZES;
BENCHMARK(BM_EvalSorted_chainfloor) NUX_SIZES;
BENCHMARK(BM_EvalRandom_chainfloor) NUX_SIZES;
BENCHMARK(BM_EvalD2Sorted_chainfloor) NUX_SIZES;
BENCHMARK(BM_EvalD2Random_chainfloor) NUX_SIZES;
BENCHMARK(BM_EvalSorted_entryfloor)->Arg(10)->Arg(100);

/* ------------------------------------------------------------------ SISL */
#ifdef NUX_BENCH_SISL
/* s1221 with its span hint (left) kept between calls, as its users do. */
void run_sisl(benchmark::State &st, bool random, int nder)
{
    TestCurve &c = curve((int)st.range(0));
    const std::vector<double> t = params(c, random);
    /* SISL takes the full knot vector and homogeneous rational points. */
    std::vector<double> knots;
    knots.push_back(c.knots.front());
    knots.insert(knots.end(), c.knots.begin(), c.knots.end());
    knots.push_back(c.knots.back());
    std::vector<double> coef;
    const int ncp = c.n + c.m;
    for (int i = 0; i < ncp; ++i) {
        if (c.rational) {
            const double w = c.points[4 * i + 3];
            for (int j = 0; j < 3; ++j)
                coef.push_back(c.points[4 * i + j] * w);
            coef.push_back(w);
        } else {
            for (int j = 0; j < 3; ++j)
                coef.push_back(c.points[3 * i + j]);
        }
    }
    SISLCurve *sc = newCurve(ncp, c.m + 1, knots.data(), coef.data(), c.rational ? 2 : 1, 3, 1);
    double derive[9];
    int left = 0, stat = 0;
    long long evals = 0;
    for (auto _ : st) {
        for (double x : t) {
            s1221(sc, nder, x, &left, derive, &stat);
            benchmark::DoNotOptimize(derive[0]);
        }
        benchmark::ClobberMemory();
        evals += (long long)t.size();
    }
    freeCurve(sc);
    st.SetItemsProcessed(evals);
}

void BM_EvalSorted_sisl(benchmark::State &st) { run_sisl(st, false, 0); }
void BM_EvalRandom_sisl(benchmark::State &st) { run_sisl(st, true, 0); }
void BM_EvalD2Sorted_sisl(benchmark::State &st) { run_sisl(st, false, 2); }
void BM_EvalD2Random_sisl(benchmark::State &st) { run_sisl(st, true, 2); }

BENCHMARK(BM_EvalSorted_sisl) NUX_SIZES;
BENCHMARK(BM_EvalRandom_sisl) NUX_SIZES;
BENCHMARK(BM_EvalD2Sorted_sisl) NUX_SIZES->Arg(0);
BENCHMARK(BM_EvalD2Random_sisl) NUX_SIZES->Arg(0);
#endif

/* ----------------------------------------------------------- OpenCASCADE */
#ifdef NUX_BENCH_OCCT
/* The test curve as OpenCASCADE data: poles, weights, distinct knots with
 * multiplicities, and the flat knot vector. */
struct OcctCurve {
    TColgp_Array1OfPnt poles;
    TColStd_Array1OfReal weights;
    TColStd_Array1OfReal knots;
    TColStd_Array1OfInteger mults;
    TColStd_Array1OfReal flat;
    Handle(Geom_BSplineCurve) geom;
    explicit OcctCurve(const TestCurve &c)
    {
        const int ncp = c.n + c.m;
        const int pd = c.rational ? 4 : 3;
        poles.Resize(1, ncp, false);
        weights.Resize(1, ncp, false);
        for (int i = 0; i < ncp; ++i) {
            poles.SetValue(i + 1, gp_Pnt(c.points[pd * i], c.points[pd * i + 1], c.points[pd * i + 2]));
            weights.SetValue(i + 1, c.rational ? c.points[pd * i + 3] : 1.0);
        }
        /* The full knot vector has one more knot at each end. */
        std::vector<double> full;
        full.push_back(c.knots.front());
        full.insert(full.end(), c.knots.begin(), c.knots.end());
        full.push_back(c.knots.back());
        std::vector<double> k;
        std::vector<int> mu;
        for (double v : full) {
            if (!k.empty() && k.back() == v) {
                ++mu.back();
            } else {
                k.push_back(v);
                mu.push_back(1);
            }
        }
        knots.Resize(1, (int)k.size(), false);
        mults.Resize(1, (int)k.size(), false);
        for (size_t i = 0; i < k.size(); ++i) {
            knots.SetValue((int)i + 1, k[i]);
            mults.SetValue((int)i + 1, mu[i]);
        }
        flat.Resize(1, (int)full.size(), false);
        for (size_t i = 0; i < full.size(); ++i)
            flat.SetValue((int)i + 1, full[i]);
        if (c.rational)
            geom = new Geom_BSplineCurve(poles, weights, knots, mults, c.m);
        else
            geom = new Geom_BSplineCurve(poles, knots, mults, c.m);
    }
};

/* BSplCLib at its best: the flat knot vector (no multiplicity expansion per
 * call), the span located from the previous one between the domain's knots,
 * then evaluated there. The overload that takes a null multiplicity array
 * leaves the index where it was, so every parameter would be evaluated on
 * the first span's polynomial: the answers are checked against the curve
 * object's before timing. */
void run_bsplclib(benchmark::State &st, bool random, int nder)
{
    TestCurve &c = curve((int)st.range(0));
    const std::vector<double> t = params(c, random);
    OcctCurve oc(c);
    const TColStd_Array1OfReal *w = c.rational ? &oc.weights : nullptr;
    const int k1 = oc.flat.Lower() + c.m, k2 = oc.flat.Upper() - c.m;
    gp_Pnt P;
    gp_Vec V1, V2;
    int index = k1;
    const auto eval = [&](double x) {
        double u = x;
        BSplCLib::LocateParameter(c.m, oc.flat, x, false, k1, k2, index, u);
        if (nder == 0)
            BSplCLib::D0(u, index, c.m, false, oc.poles, w, oc.flat, nullptr, P);
        else
            BSplCLib::D2(u, index, c.m, false, oc.poles, w, oc.flat, nullptr, P, V1, V2);
    };
    for (double x : t) {
        eval(x);
        gp_Pnt Q;
        oc.geom->D0(x, Q);
        if (P.Distance(Q) > 1e-9 * (1.0 + c.n)) {
            st.SkipWithError("BSplCLib answers differ from Geom_BSplineCurve");
            return;
        }
    }
    index = k1;
    long long evals = 0;
    for (auto _ : st) {
        for (double x : t) {
            eval(x);
            benchmark::DoNotOptimize(P);
        }
        benchmark::ClobberMemory();
        evals += (long long)t.size();
    }
    st.SetItemsProcessed(evals);
}

/* Times eval(x, P, V1, V2) over the parameters; eval is one of the
 * OpenCASCADE curve objects below, made once before the loop. */
template <class Eval> void time_occt(benchmark::State &st, const std::vector<double> &t, Eval eval)
{
    gp_Pnt P;
    gp_Vec V1, V2;
    long long evals = 0;
    for (auto _ : st) {
        for (double x : t) {
            eval(x, P, V1, V2);
            benchmark::DoNotOptimize(P);
        }
        benchmark::ClobberMemory();
        evals += (long long)t.size();
    }
    st.SetItemsProcessed(evals);
}

/* Geom_BSplineCurve::D0/D2: the curve object's own evaluation. */
void run_geom(benchmark::State &st, bool random, int nder)
{
    TestCurve &c = curve((int)st.range(0));
    OcctCurve oc(c);
    const Geom_BSplineCurve &g = *oc.geom;
    time_occt(st, params(c, random), [&](double x, gp_Pnt &P, gp_Vec &V1, gp_Vec &V2) {
        if (nder == 0)
            g.D0(x, P);
        else
            g.D2(x, P, V1, V2);
    });
}

/* GeomAdaptor_Curve: the adaptor keeps the current span in power form
 * (BSplCLib_Cache) and rebuilds it when the parameter leaves the span. */
void run_adaptor(benchmark::State &st, bool random, int nder)
{
    TestCurve &c = curve((int)st.range(0));
    OcctCurve oc(c);
    GeomAdaptor_Curve ad(oc.geom);
    time_occt(st, params(c, random), [&](double x, gp_Pnt &P, gp_Vec &V1, gp_Vec &V2) {
        if (nder == 0)
            ad.D0(x, P);
        else
            ad.D2(x, P, V1, V2);
    });
}

void BM_EvalSorted_bsplclib(benchmark::State &st) { run_bsplclib(st, false, 0); }
void BM_EvalRandom_bsplclib(benchmark::State &st) { run_bsplclib(st, true, 0); }
void BM_EvalD2Sorted_bsplclib(benchmark::State &st) { run_bsplclib(st, false, 2); }
void BM_EvalD2Random_bsplclib(benchmark::State &st) { run_bsplclib(st, true, 2); }
void BM_EvalSorted_geom(benchmark::State &st) { run_geom(st, false, 0); }
void BM_EvalRandom_geom(benchmark::State &st) { run_geom(st, true, 0); }
void BM_EvalD2Sorted_geom(benchmark::State &st) { run_geom(st, false, 2); }
void BM_EvalD2Random_geom(benchmark::State &st) { run_geom(st, true, 2); }
void BM_EvalSorted_adaptor(benchmark::State &st) { run_adaptor(st, false, 0); }
void BM_EvalRandom_adaptor(benchmark::State &st) { run_adaptor(st, true, 0); }
void BM_EvalD2Sorted_adaptor(benchmark::State &st) { run_adaptor(st, false, 2); }
void BM_EvalD2Random_adaptor(benchmark::State &st) { run_adaptor(st, true, 2); }

BENCHMARK(BM_EvalSorted_bsplclib) NUX_SIZES;
BENCHMARK(BM_EvalRandom_bsplclib) NUX_SIZES;
BENCHMARK(BM_EvalD2Sorted_bsplclib) NUX_SIZES->Arg(0);
BENCHMARK(BM_EvalD2Random_bsplclib) NUX_SIZES->Arg(0);
BENCHMARK(BM_EvalSorted_geom) NUX_SIZES;
BENCHMARK(BM_EvalRandom_geom) NUX_SIZES;
BENCHMARK(BM_EvalD2Sorted_geom) NUX_SIZES->Arg(0);
BENCHMARK(BM_EvalD2Random_geom) NUX_SIZES->Arg(0);
BENCHMARK(BM_EvalSorted_adaptor) NUX_SIZES;
BENCHMARK(BM_EvalRandom_adaptor) NUX_SIZES;
BENCHMARK(BM_EvalD2Sorted_adaptor) NUX_SIZES->Arg(0);
BENCHMARK(BM_EvalD2Random_adaptor) NUX_SIZES->Arg(0);
#endif

} // namespace
