// The 2D dragger beside the reference LAPACK's dgbsv (Debian's liblapack)
// solving the same reduced banded system: a drag step with the same pinned
// points (the dragger's cached factor) and one whose pins change each step
// (a fresh system), each 100 steps per run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "StrokeFitting/KCurveModifier2D.h"

extern "C" void dgbsv_(const int* n, const int* kl, const int* ku, const int* nrhs, double* ab, const int* ldab,
                       int* ipiv, double* b, const int* ldb, int* info);

using namespace TolvaneCM;
using krLinear::Point2;

namespace {

KCurveData2D dragBenchCurve(int n)
{
    KCurveData2D d;
    for (int i = 0; i < n; ++i)
        d.points.append(Point2(i, std::sin(0.05 * i)));
    d.pins[0] = d.points[0];
    d.pins[n - 1] = d.points[n - 1];
    return d;
}

void dragBenchRun(benchmark::State& state, bool samePins)
{
    const int n = static_cast<int>(state.range(0));
    const KCurveData2D base = dragBenchCurve(n);
    KCurveDragger2D drag;
    for (auto _ : state) {
        for (int step = 0; step < 100; ++step) {
            KCurveData2D d = base;
            const int at = samePins ? n / 2 : n / 2 + (step % 2);
            d.pins[at] = Point2(d.points[at][0], d.points[at][1] + 0.01 * (step + 1));
            bool changed = false;
            drag.solve(d, changed);
            benchmark::DoNotOptimize(d.points.data());
        }
    }
}

void BM_Drag_tolvane_hit(benchmark::State& state) { dragBenchRun(state, true); }
void BM_Drag_tolvane_miss(benchmark::State& state) { dragBenchRun(state, false); }
BENCHMARK(BM_Drag_tolvane_hit)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drag_tolvane_miss)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same system: stiffness 2 d d^T (d = 1, -2, 1) and stretch 0.001 e e^T
// on the free points (the three pins eliminated), in LAPACK band storage
// with two diagonals each side; the right-hand side is built beforehand.
void BM_Drag_dgbsv(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::vector<double>> A(static_cast<size_t>(n), std::vector<double>(5, 0.0));
    auto add = [&](int i, int j, double v) { A[static_cast<size_t>(i)][static_cast<size_t>(j - i + 2)] += v; };
    const double d[3] = {1, -2, 1};
    for (int i = 1; i + 1 < n; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                add(i - 1 + a, i - 1 + b, 2.0 * d[a] * d[b]);
    for (int i = 1; i < n; ++i) {
        add(i - 1, i - 1, 0.001);
        add(i, i, 0.001);
        add(i - 1, i, -0.001);
        add(i, i - 1, -0.001);
    }
    std::vector<int> freeRows;
    for (int i = 0; i < n; ++i)
        if (i != 0 && i != n - 1 && i != n / 2)
            freeRows.push_back(i);
    const int m = static_cast<int>(freeRows.size()), kl = 2, ku = 2, ld = 2 * kl + ku + 1, nrhs = 2;
    std::vector<double> band(static_cast<size_t>(ld) * m, 0.0), rhs(static_cast<size_t>(2 * m), 1.0);
    for (int r = 0; r < m; ++r)
        for (int c = std::max(0, r - 2); c <= std::min(m - 1, r + 2); ++c) {
            const int i = freeRows[static_cast<size_t>(r)], j = freeRows[static_cast<size_t>(c)];
            if (std::abs(i - j) <= 2)
                band[static_cast<size_t>(kl + ku + r - c) + static_cast<size_t>(c) * ld] =
                    A[static_cast<size_t>(i)][static_cast<size_t>(j - i + 2)];
        }
    std::vector<double> ab, x;
    std::vector<int> piv(static_cast<size_t>(m));
    for (auto _ : state) {
        for (int step = 0; step < 100; ++step) {
            ab = band;
            x = rhs;
            int info = 0;
            dgbsv_(&m, &kl, &ku, &nrhs, ab.data(), &ld, piv.data(), x.data(), &m, &info);
            benchmark::DoNotOptimize(x.data());
        }
    }
}
BENCHMARK(BM_Drag_dgbsv)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
