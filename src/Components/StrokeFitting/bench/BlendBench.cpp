// Stroke blending, merging and analysis beside Eigen's SimplicialLDLT
// solving normal equations of the same size and shape (the bending systems'
// floor: a sparse factorisation and solve with three right-hand sides,
// pattern analysis included, as one blend needs once). Where the process
// allocator can be watched (builds without sanitizers) each project run also
// reports the peak heap bytes one call holds.
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "StrokeFitting/PolylineBlender.h"
#include "StrokeFitting/StrokeAnalyzer.h"
#include "StrokeFitting/StrokeMerger.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BLENDBENCH_TRACK_HEAP 0
#else
#define BLENDBENCH_TRACK_HEAP 1
#include <malloc.h>

// Heap watch: the malloc family forwarded to glibc's own entry points with
// the usable size counted while one call runs, so that its peak can be
// read (blocks freed then that came before count as negative).
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
bool g_blendBenchHeapOn = false;
long long g_blendBenchHeapNow = 0;
long long g_blendBenchHeapPeak = 0;
inline void blendBenchCount(void* p, long long sign)
{
    if (!p || !g_blendBenchHeapOn)
        return;
    g_blendBenchHeapNow += sign * static_cast<long long>(malloc_usable_size(p));
    g_blendBenchHeapPeak = std::max(g_blendBenchHeapPeak, g_blendBenchHeapNow);
}
} // namespace

extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    blendBenchCount(p, 1);
    return p;
}
void* calloc(size_t a, size_t b)
{
    void* p = __libc_calloc(a, b);
    blendBenchCount(p, 1);
    return p;
}
void* realloc(void* q, size_t n)
{
    blendBenchCount(q, -1);
    void* p = __libc_realloc(q, n);
    blendBenchCount(p ? p : (n ? q : nullptr), 1);
    return p;
}
void free(void* p)
{
    blendBenchCount(p, -1);
    __libc_free(p);
}
void* memalign(size_t a, size_t n)
{
    void* p = __libc_memalign(a, n);
    blendBenchCount(p, 1);
    return p;
}
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n)
{
    *out = memalign(a, n);
    return *out || !n ? 0 : 12;
}
}
#endif

using namespace TolvaneCM;
using krLinear::Point;

namespace {

// Peak heap bytes above the level before one run of `f`.
template <class F> double blendBenchPeakBytes(F&& f)
{
#if BLENDBENCH_TRACK_HEAP
    g_blendBenchHeapNow = g_blendBenchHeapPeak = 0;
    g_blendBenchHeapOn = true;
    f();
    g_blendBenchHeapOn = false;
    return static_cast<double>(g_blendBenchHeapPeak);
#else
    (void)f;
    return 0.0;
#endif
}

kr::vector<Point> blendBenchWave(int n, double dy, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.01);
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i) {
        const double t = 0.05 * i;
        v.append(Point(t, std::sin(0.1 * t) * 3 + dy + noise(rng), std::cos(0.07 * t) + noise(rng)));
    }
    return v;
}

kr::vector<Point> blendBenchLoop(int n, double r, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.01 * r);
    kr::vector<Point> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        v.append(Point(r * std::cos(a) + noise(rng), 0.7 * r * std::sin(a) + noise(rng), noise(rng)));
    }
    return v;
}

// The peer: I + lambda D^T D (open or cyclic second differences), factored
// and solved for three columns.
struct LdltSystem {
    Eigen::SparseMatrix<double> A;
    Eigen::MatrixXd B;
};

LdltSystem blendBenchLdltSystem(int n, bool cyclic, double lambda)
{
    std::vector<Eigen::Triplet<double>> t;
    for (int i = 0; i < n; ++i)
        t.emplace_back(i, i, 1.0);
    const int first = cyclic ? 0 : 1, last = cyclic ? n - 1 : n - 2;
    const double c[3] = {1.0, -2.0, 1.0};
    for (int j = first; j <= last; ++j) {
        const int idx[3] = {(j - 1 + n) % n, j, (j + 1) % n};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                t.emplace_back(idx[a], idx[b], lambda * c[a] * c[b]);
    }
    LdltSystem s;
    s.A.resize(n, n);
    s.A.setFromTriplets(t.begin(), t.end());
    s.B = Eigen::MatrixXd::Random(n, 3);
    return s;
}

// The band needs no reordering: natural order keeps the factor within it
// (the cyclic rows add one short arrow), faster than the default AMD.
void runLdlt(benchmark::State& state, int n, bool cyclic)
{
    const LdltSystem s = blendBenchLdltSystem(n, cyclic, std::pow(n * 0.05 / 10.0, 4));
    for (auto _ : state) {
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::NaturalOrdering<int>> ldlt(s.A);
        Eigen::MatrixXd x = ldlt.solve(s.B);
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_Blend_open_ldlt(benchmark::State& state) { runLdlt(state, 1600, false); }
BENCHMARK(BM_Blend_open_ldlt)->Unit(benchmark::kMicrosecond);

void BM_Blend_closed_ldlt(benchmark::State& state) { runLdlt(state, 800, true); }
BENCHMARK(BM_Blend_closed_ldlt)->Unit(benchmark::kMicrosecond);

void BM_Merge_ldlt(benchmark::State& state) { runLdlt(state, 800, false); }
BENCHMARK(BM_Merge_ldlt)->Unit(benchmark::kMicrosecond);

// Open into open: old run 500..1099 over new run 0..599, laid out on 1600.
void BM_Blend_open_tolvane(benchmark::State& state)
{
    const kr::vector<Point> oldPts = blendBenchWave(1100, 0.0, 1);
    kr::vector<Point> newPts = blendBenchWave(1100, 0.4, 2);
    for (Point& p : newPts)
        p = Point(p[0] + 25.0, p[1], p[2]);
    PolylineBlender b(0.05, 0.75, 0.75);
    b.setWeightAdjustmentType(BlendWeightsRamped);
    kr::vector<Point> out;
    for (auto _ : state) {
        out.clear();
        if (!b.solve(oldPts, 500, newPts, 0, 600, out))
            state.SkipWithError("blend failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["peak_bytes"] = blendBenchPeakBytes([&] {
        kr::vector<Point> r;
        b.solve(oldPts, 500, newPts, 0, 600, r);
    });
}
BENCHMARK(BM_Blend_open_tolvane)->Unit(benchmark::kMicrosecond);

void BM_Blend_closed_tolvane(benchmark::State& state)
{
    const kr::vector<Point> oldLoop = blendBenchLoop(800, 10.0, 3);
    const kr::vector<Point> newLoop = blendBenchLoop(800, 10.5, 4);
    PolylineBlender b(0.05, 0.75, 0.75);
    kr::vector<Point> out;
    for (auto _ : state) {
        out.clear();
        if (!b.solveClosedClosed(oldLoop, 100, newLoop, out))
            state.SkipWithError("blend failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["peak_bytes"] = blendBenchPeakBytes([&] {
        kr::vector<Point> r;
        b.solveClosedClosed(oldLoop, 100, newLoop, r);
    });
}
BENCHMARK(BM_Blend_closed_tolvane)->Unit(benchmark::kMicrosecond);

class BenchMerger : public StrokeMerger {
public:
    using StrokeMerger::StrokeMerger;
    using StrokeMerger::endHalfMerge;
    using StrokeMerger::middleEndMerge;
    using StrokeMerger::middleMerge;
};

kr::vector<Point> blendBenchSlice(const kr::vector<Point>& p, int first, int count)
{
    kr::vector<Point> out;
    for (int i = first; i < first + count; ++i)
        out.append(p[i]);
    return out;
}

// The three merges, each on an 800-point result.
void BM_Merge_tolvane(benchmark::State& state)
{
    const kr::vector<Point> A = blendBenchWave(800, 0.0, 5);
    const kr::vector<Point> B = blendBenchWave(800, 0.3, 6);
    const BenchMerger m(A, B);
    const kr::vector<Point> mid = blendBenchSlice(B, 200, 400), tail = blendBenchSlice(B, 400, 400);
    const kr::vector<Point> head = blendBenchSlice(A, 0, 500), rest = blendBenchSlice(B, 300, 500);
    auto run = [&]() -> kr::vector<Point> {
        switch (state.range(0)) {
        case 0:
            return m.middleMerge(A, 200, 599, mid);
        case 1:
            return m.middleEndMerge(A, tail);
        default:
            return m.endHalfMerge(head, rest, 200);
        }
    };
    for (auto _ : state) {
        kr::vector<Point> out = run();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["peak_bytes"] = blendBenchPeakBytes([&] { run(); });
}
BENCHMARK(BM_Merge_tolvane)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Constraint selection on an 800-point S-curve; beside it the floor of one
// 800-point bending system (it solves none itself).
void BM_Analyze_tolvane(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.003);
    kr::vector<Point> s;
    for (int i = 0; i < 800; ++i) {
        const double t = i / 799.0;
        s.append(Point(10 * t + noise(rng), 2 * std::sin(6.28 * t) + noise(rng), 0.0));
    }
    for (auto _ : state) {
        StrokeAnalyzer a(s);
        if (!a.solve(0.01, nullptr))
            state.SkipWithError("analysis failed");
        kr::vector<int> ids;
        a.getPIDs(ids);
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["peak_bytes"] = blendBenchPeakBytes([&] {
        StrokeAnalyzer a(s);
        a.solve(0.01, nullptr);
    });
}
BENCHMARK(BM_Analyze_tolvane)->Unit(benchmark::kMicrosecond);

} // namespace
