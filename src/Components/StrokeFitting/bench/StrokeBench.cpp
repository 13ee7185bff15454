// The matrix stand-in's solvers and the fitters beside the reference LAPACK
// (Debian's liblapack, the netlib routines) on the same systems. LAPACK is
// given what its users give it at best: the matrix already in its own
// storage (band storage for dgbsv), so each run pays only the copy that its
// in-place factorisation forces and the solve itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "StrokeFitting/CmeTensionFitter.h"
#include "StrokeFitting/MatrixUtil.h"
#include "StrokeFitting/PolylineSmoother.h"
#include "qltmatrix/QltMatrix.h"

extern "C" {
void dgbsv_(const int* n, const int* kl, const int* ku, const int* nrhs, double* ab, const int* ldab,
            int* ipiv, double* b, const int* ldb, int* info);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
            int* info);
void dgelsy_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
             const int* ldb, int* jpvt, const double* rcond, int* rank, double* work, const int* lwork,
             int* info);
}

using namespace TolvaneCM;
using krLinear::Point;

namespace {

double uniform(std::mt19937& rng)
{
    return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
}

QltMatrixBanded bandedSystem(int n, int band)
{
    std::mt19937 rng(1);
    QltMatrixBanded a;
    a.DimensionSquare(n, band, band);
    a.SetZero();
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - band); j <= std::min(n - 1, i + band); ++j)
            a(i, j) = uniform(rng) + (i == j ? 4.0 : 0.0);
    return a;
}

QltMatrix denseMatrix(int rows, int cols, unsigned seed, double diag = 0.0)
{
    std::mt19937 rng(seed);
    QltMatrix m;
    m.Dimension(rows, cols, -1, -1);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            m(i, j) = uniform(rng) + (i == j ? diag : 0.0);
    return m;
}

// LAPACK band storage of A with room for the fill-in of dgbtrf.
struct LapackBand {
    int n, kl, ku, ld;
    std::vector<double> ab;
};

LapackBand toLapack(const QltMatrixBanded& a)
{
    LapackBand l{a.m_rows, a.m_lower, a.m_upper, 2 * a.m_lower + a.m_upper + 1, {}};
    l.ab.assign(static_cast<size_t>(l.ld) * static_cast<size_t>(l.n), 0.0);
    for (int j = 0; j < l.n; ++j)
        for (int i = std::max(0, j - l.ku); i <= std::min(l.n - 1, j + l.kl); ++i)
            l.ab[static_cast<size_t>(l.kl + l.ku + i - j) + static_cast<size_t>(j) * l.ld] = a(i, j);
    return l;
}

// One dgbsv of a prepared band and right-hand side, as a repeated solve
// needs: both are overwritten, so they are copied first.
void lapackBandSolve(const LapackBand& l, const QltMatrix& b, std::vector<double>& ab, std::vector<double>& x,
                     std::vector<int>& piv)
{
    std::memcpy(ab.data(), l.ab.data(), l.ab.size() * sizeof(double));
    std::memcpy(x.data(), b.data(), x.size() * sizeof(double));
    int nrhs = b.m_cols, info = 0;
    dgbsv_(&l.n, &l.kl, &l.ku, &nrhs, ab.data(), &l.ld, piv.data(), x.data(), &l.n, &info);
    benchmark::DoNotOptimize(info);
}

void runLapackBand(benchmark::State& state, const QltMatrixBanded& a, const QltMatrix& b)
{
    const LapackBand l = toLapack(a);
    std::vector<double> ab(l.ab.size()), x(static_cast<size_t>(b.m_rows) * b.m_cols);
    std::vector<int> piv(static_cast<size_t>(l.n));
    for (auto _ : state) {
        lapackBandSolve(l, b, ab, x, piv);
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Banded solve, bandwidth 3, three right-hand columns.

void BM_BandedSolve_qlt(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QltMatrixBanded a = bandedSystem(n, 3);
    const QltMatrix b = denseMatrix(n, 3, 2);
    QltMatrix x;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Solve(a, b, x));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BandedSolve_qlt)->Arg(65)->Arg(800)->Arg(10000);

// Peer: LAPACK dgbsv.
void BM_BandedSolve_dgbsv(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    runLapackBand(state, bandedSystem(n, 3), denseMatrix(n, 3, 2));
}
BENCHMARK(BM_BandedSolve_dgbsv)->Arg(65)->Arg(800)->Arg(10000);

// ---------------------------------------------------------------------------
// Dense solve, two right-hand columns.

void BM_DenseSolve_qlt(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QltMatrix a = denseMatrix(n, n, 3, 2.0), b = denseMatrix(n, 2, 4);
    QltMatrix x;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Solve(a, b, x));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DenseSolve_qlt)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

// Peer: LAPACK dgesv.
void BM_DenseSolve_dgesv(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QltMatrix a = denseMatrix(n, n, 3, 2.0), b = denseMatrix(n, 2, 4);
    std::vector<double> lu(static_cast<size_t>(n) * n), x(static_cast<size_t>(n) * 2);
    std::vector<int> piv(static_cast<size_t>(n));
    const int nrhs = 2;
    for (auto _ : state) {
        std::memcpy(lu.data(), a.data(), lu.size() * sizeof(double));
        std::memcpy(x.data(), b.data(), x.size() * sizeof(double));
        int info = 0;
        dgesv_(&n, &nrhs, lu.data(), &n, piv.data(), x.data(), &n, &info);
        benchmark::DoNotOptimize(info);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DenseSolve_dgesv)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Rank-deficient least squares: 800×60 of rank 40, three right-hand columns.

QltMatrix rankDeficient()
{
    const QltMatrix u = denseMatrix(800, 40, 5), v = denseMatrix(40, 60, 6);
    QltMatrix a;
    Product(u, v, false, false, a);
    return a;
}

void BM_LeastSquares_qlt(benchmark::State& state)
{
    const QltMatrix a0 = rankDeficient(), b0 = denseMatrix(800, 3, 7);
    QltMatrix a, b, x;
    std::vector<int> work(60);
    for (auto _ : state) {
        a = a0; // the call may change them, as dgelsy does
        b = b0;
        int rank = 0;
        std::fill(work.begin(), work.end(), 0);
        benchmark::DoNotOptimize(MinNormLeastSquares(a, b, work.data(), 1e-7, rank, x));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LeastSquares_qlt)->Unit(benchmark::kMicrosecond);

// Peer: LAPACK dgelsy with its optimal workspace, queried once.
void BM_LeastSquares_dgelsy(benchmark::State& state)
{
    const QltMatrix a0 = rankDeficient(), b0 = denseMatrix(800, 3, 7);
    const int m = 800, n = 60, nrhs = 3;
    const double rcond = 1e-7;
    std::vector<double> a(a0.data(), a0.data() + 800 * 60), b(b0.data(), b0.data() + 800 * 3);
    std::vector<int> jpvt(60);
    int rank = 0, info = 0, lwork = -1;
    double query = 0;
    dgelsy_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, jpvt.data(), &rcond, &rank, &query, &lwork, &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<size_t>(lwork));
    for (auto _ : state) {
        std::memcpy(a.data(), a0.data(), a.size() * sizeof(double));
        std::memcpy(b.data(), b0.data(), b.size() * sizeof(double));
        std::fill(jpvt.begin(), jpvt.end(), 0);
        dgelsy_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, jpvt.data(), &rcond, &rank, work.data(), &lwork,
                &info);
        benchmark::DoNotOptimize(rank);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LeastSquares_dgelsy)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// A pin drag of the curve model: 800 tessellation vertices, zero anchors at
// both ends and three pins between, as 3D displacements.

struct PinDrag {
    kr::vector<Point> anchors;
    kr::vector<int> dist;
    PinDrag()
    {
        const int v[5] = {0, 200, 400, 600, 799};
        for (int s = 0; s < 5; ++s) {
            anchors.append(s == 0 || s == 4 ? Point(0, 0, 0) : Point(0.1 * s, -0.05 * s, 1.0));
            if (s > 0)
                dist.append(v[s] - v[s - 1] - 1);
        }
    }
};

void BM_PinDrag_tolvane(benchmark::State& state)
{
    const PinDrag drag;
    kr::vector<Point> out;
    for (auto _ : state) {
        kr::Reference<CmeTensionFitter> f(new CmeTensionFitter);
        f->setPntsDistribution(drag.dist);
        benchmark::DoNotOptimize(f->solve(drag.anchors, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PinDrag_tolvane)->Unit(benchmark::kMicrosecond);

// Opens the fitter's assembly to hand LAPACK the same system.
class TensionProbe : public CmeTensionFitter {
public:
    using CmeTensionFitter::computeMatrix;
};

// Peer: one dgbsv of the drag's reduced system (anchors eliminated).
void BM_PinDrag_dgbsv(benchmark::State& state)
{
    const PinDrag drag;
    kr::Reference<TensionProbe> f(new TensionProbe);
    f->setPntsDistribution(drag.dist);
    QltMatrixBanded a, ra;
    QltMatrix b, rb;
    kr::vector<int> used;
    f->computeMatrix(PolylineWrapper(&drag.anchors), a, b, used);
    const kr::map<int, Point> known{{0, drag.anchors[0]},
                                    {200, drag.anchors[1]},
                                    {400, drag.anchors[2]},
                                    {600, drag.anchors[3]},
                                    {799, drag.anchors[4]}};
    MatrixUtil::getReducedMatrixA(a, &known, ra);
    MatrixUtil::getReducedMatrixB(a, b, &known, rb);
    runLapackBand(state, ra, rb);
}
BENCHMARK(BM_PinDrag_dgbsv)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The third-derivative smoother on 800 points, stiffness 0.4, the middle
// point held (as the stroke composer smooths sub-strokes).

kr::vector<Point> stroke800()
{
    kr::vector<Point> p;
    for (int i = 0; i < 800; ++i)
        p.append(Point(0.01 * i, 0.3 * std::sin(0.05 * i) + 0.002 * ((i * 37) % 11), 0.0));
    return p;
}

void BM_Smooth3rd_tolvane(benchmark::State& state)
{
    const kr::vector<Point> in = stroke800();
    PolylineSmoothHints hints;
    hints.fixedPnts[399] = in[399];
    kr::vector<Point> out;
    for (auto _ : state) {
        kr::Reference<Dme3rdDSmoother> s(new Dme3rdDSmoother);
        s->setStiffness(0.4);
        benchmark::DoNotOptimize(s->solve(in, out, &hints));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Smooth3rd_tolvane)->Unit(benchmark::kMicrosecond);

class SmootherProbe : public Dme3rdDSmoother {
public:
    using Dme3rdDSmoother::computeMatrix;
    using PolylineSmootherBase::getKnownPnts;
};

// Peer: one dgbsv of the smoother's reduced system (held points eliminated).
void BM_Smooth3rd_dgbsv(benchmark::State& state)
{
    const kr::vector<Point> in = stroke800();
    PolylineSmoothHints hints;
    hints.fixedPnts[399] = in[399];
    kr::Reference<SmootherProbe> s(new SmootherProbe);
    s->setStiffness(0.4);
    const PolylineWrapper w(&in);
    QltMatrixBanded a, ra;
    QltMatrix b, rb;
    s->computeMatrix(w, a, b, &hints);
    kr::map<int, Point> known;
    s->getKnownPnts(w, &hints, known);
    MatrixUtil::getReducedMatrixA(a, &known, ra);
    MatrixUtil::getReducedMatrixB(a, b, &known, rb);
    runLapackBand(state, ra, rb);
}
BENCHMARK(BM_Smooth3rd_dgbsv)->Unit(benchmark::kMicrosecond);

} // namespace
