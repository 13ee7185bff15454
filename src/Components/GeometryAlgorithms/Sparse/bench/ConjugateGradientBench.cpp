// Preconditioned conjugate gradients on 2D Laplacians beside Eigen's
// ConjugateGradient (the peer, with its own Jacobi and incomplete-Cholesky
// preconditioners, built once outside the timed solve as ours are). Both stop
// at the same relative residual.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/Sparse/ConjugateGradient.h"

#ifdef KR_HAVE_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>
#endif

namespace {

constexpr double kTol = 1e-8;

// Rounds to the nearest grid width, so the system has the square of that width as its unknowns and
// not the requested number: 100000 gives 316 and thus 99856, while 10000 gives exactly 100.
int side(int unknowns) { return int(std::lround(std::sqrt(double(unknowns)))); }

// Dirichlet Laplacian on a w x w grid (SPD, an M-matrix).
template <class Add>
void laplacian(int w, Add add)
{
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            add(i, i, 4.0);
            if (x > 0)
                add(i, i - 1, -1.0);
            if (x + 1 < w)
                add(i, i + 1, -1.0);
            if (y > 0)
                add(i, i - w, -1.0);
            if (y + 1 < w)
                add(i, i + w, -1.0);
        }
}

double rhs(int i) { return std::sin(0.01 * i) + 0.25; }

void report(benchmark::State& state, double iterations, double residual)
{
    state.counters["cg_iterations"] = iterations;
    state.counters["rel_residual"] = residual;
    // The library multiplies the value by its own iteration count, divides by the elapsed time and
    // then inverts, which leaves seconds per CG step. That stays comparable between solvers that
    // need different numbers of steps.
    state.counters["s_per_cg_iteration"] =
        benchmark::Counter(iterations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CG_kr(benchmark::State& state)
{
    const int w = side(int(state.range(0)));
    const int n = w * w;
    krGeom::ConjugateGradient cg(n);
    // Assembly comes before the preconditioner, which is computed from the matrix entries.
    laplacian(w, [&](int i, int j, double v) { cg.A().addToElement(i, j, v); });
    if (state.range(1) == 0)
        cg.initDiagonalPreconditioner();
    else
        cg.initIncompleteCholeskyPreconditioner();
    krGeom::NVector b(n), x0(n);
    for (int i = 0; i < n; ++i)
        b[i] = rhs(i);
    double iterations = 0, residual = 0;
    for (auto _ : state) {
        // Restarts from the zero vector, so each timed pass repeats the whole solve instead of
        // resuming a finished one.
        cg.initialize(b, x0);
        // Runs until any final status, the iteration limit included, so the time has to be read
        // beside rel_residual.
        while (!cg.iterate(kTol, 1e-300).isDone()) {
        }
        // The call that detects convergence is counted too but takes no step, hence the minus one.
        iterations = cg.getIteration() - 1;
        residual = cg.getConvergenceValue();
    }
    report(state, iterations, residual);
}
BENCHMARK(BM_CG_kr)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_EIGEN
template <class Preconditioner>
void eigenSolve(benchmark::State& state)
{
    const int w = side(int(state.range(0)));
    const int n = w * w;
    std::vector<Eigen::Triplet<double>> t;
    laplacian(w, [&](int i, int j, double v) { t.emplace_back(i, j, v); });
    Eigen::SparseMatrix<double> a(n, n);
    a.setFromTriplets(t.begin(), t.end());
    // Both triangles are stored, and Lower | Upper makes Eigen multiply by the full matrix as
    // given.
    Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower | Eigen::Upper, Preconditioner> cg;
    cg.setTolerance(kTol);
    cg.setMaxIterations(n);
    cg.compute(a);
    Eigen::VectorXd b(n), x(n);
    for (int i = 0; i < n; ++i)
        b[i] = rhs(i);
    for (auto _ : state) {
        // The assignment evaluates the lazy solve, from a zero guess as in the other benchmark.
        x = cg.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
    report(state, double(cg.iterations()), cg.error());
}

void BM_CG_eigen(benchmark::State& state)
{
    if (state.range(1) == 0)
        eigenSolve<Eigen::DiagonalPreconditioner<double>>(state);
    else
        eigenSolve<Eigen::IncompleteCholesky<double>>(state);
}
BENCHMARK(BM_CG_eigen)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);
#endif

}  // namespace
