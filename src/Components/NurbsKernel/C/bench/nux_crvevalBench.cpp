// Curve evaluation through the kernel's parametric interface (value and
// first two derivatives): a 100-span cubic and a rational circle, swept in
// order and at random parameters, with the heap allocations made through
// the kernel's hooks counted per evaluation. The same curves are evaluated
// by SISL when the build provides it (KR_HAVE_SISL, linked with -lsisl).
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(KR_HAVE_SISL) && __has_include(<sisl.h>)
#include <sisl.h>
#define NUX_BENCH_SISL 1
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

/* Test curves with their plain data, kept for the SISL side. */
struct TestCurve {
    int m = 0, n = 0, dim = 3;
    bool rational = false;
    std::vector<double> knots;  /* n + 2m - 1 */
    std::vector<double> points; /* real coordinates, weight last */
    NUX_SPLINE *bs = nullptr;
    double t0 = 0, t1 = 1;
};

TestCurve cubic100()
{
    TestCurve c;
    c.m = 3;
    c.n = 100;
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

TestCurve &curve(int which)
{
    static TestCurve a = cubic100();
    static TestCurve b = circle();
    return which == 0 ? a : b;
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

void BM_nux_eval(benchmark::State &st)
{
    TestCurve &c = curve((int)st.range(0));
    const std::vector<double> t = params(c, st.range(1) != 0);
    double P[3], D1[3], D2[3];
    double *out[3] = {P, D1, D2};
    long long evals = 0, allocs = 0;
    {
        CountAllocations counter;
        for (auto _ : st) {
            for (double x : t) {
                nux_eval1_n(x, c.bs, 1, 2, out);
                benchmark::DoNotOptimize(P[0] + D1[0] + D2[0]);
            }
            evals += (long long)t.size();
        }
        allocs = g_allocs;
    }
    st.SetItemsProcessed(evals);
    st.counters["allocs_per_eval"] = evals ? (double)allocs / (double)evals : 0.0;
}

BENCHMARK(BM_nux_eval)
    ->ArgNames({"circle", "random"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});

/* The same through the curve evaluator (spline and span from the cursors,
 * then the span engine), without the class dispatch. */
void BM_nux_eval_curve(benchmark::State &st)
{
    TestCurve &c = curve((int)st.range(0));
    const std::vector<double> t = params(c, st.range(1) != 0);
    double P[3], D1[3], D2[3];
    NUX_CPOINT p2 = {nullptr, nullptr, D2}, p1 = {&p2, nullptr, D1}, p0 = {&p1, nullptr, P};
    long long evals = 0, allocs = 0;
    {
        CountAllocations counter;
        for (auto _ : st) {
            for (double x : t) {
                nux_eval_bs(x, 2, c.bs, &p0);
                benchmark::DoNotOptimize(P[0] + D1[0] + D2[0]);
            }
            evals += (long long)t.size();
        }
        allocs = g_allocs;
    }
    st.SetItemsProcessed(evals);
    st.counters["allocs_per_eval"] = evals ? (double)allocs / (double)evals : 0.0;
}

BENCHMARK(BM_nux_eval_curve)
    ->ArgNames({"circle", "random"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});

#ifdef NUX_BENCH_SISL
void BM_sisl_eval(benchmark::State &st)
{
    TestCurve &c = curve((int)st.range(0));
    const std::vector<double> t = params(c, st.range(1) != 0);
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
            s1221(sc, 2, x, &left, derive, &stat);
            benchmark::DoNotOptimize(derive[0] + derive[3] + derive[6]);
        }
        evals += (long long)t.size();
    }
    freeCurve(sc);
    st.SetItemsProcessed(evals);
}

BENCHMARK(BM_sisl_eval)
    ->ArgNames({"circle", "random"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});
#endif

} // namespace
