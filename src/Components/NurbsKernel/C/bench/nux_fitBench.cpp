// Stroke fitting: noisy pen strokes of 800 and 10,000 points fitted to a
// tolerance of 0.01 by the adaptive cubic fitter, and the least-squares
// solve of one pass on the final knots, side by side with Eigen solving the
// same system (same basis rows and smoothing rows, sparse normal equations
// with a Cholesky factorisation), and SciPy's make_lsq_spline on the same
// points and knots (timed by the system Python in the same run).
#include "NurbsKernel/C/curves/nux_basis.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"

#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const double kTol = 0.01;
const double kSmooth = 1.0;

struct Stroke {
    std::vector<double> flat;
    std::vector<const double *> ptrs;
    std::vector<double> par;
};

// A looping stroke about 25 units long with noise of 0.002.
Stroke make_stroke(int n)
{
    Stroke s;
    uint64_t r = 12345;
    auto uni = [&]() {
        r = r * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double)(r >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    };
    for (int i = 0; i < n; ++i) {
        const double u = (double)i / (n - 1);
        s.flat.push_back(10 * u + 2 * std::sin(5 * u) + 0.002 * uni());
        s.flat.push_back(3 * std::sin(7 * u) + u * u + 0.002 * uni());
    }
    for (int i = 0; i < n; ++i)
        s.ptrs.push_back(s.flat.data() + 2 * i);
    s.par.push_back(0.0);
    for (int i = 1; i < n; ++i)
        s.par.push_back(s.par.back() + std::hypot(s.flat[2 * i] - s.flat[2 * i - 2],
                                                  s.flat[2 * i + 1] - s.flat[2 * i - 1]));
    return s;
}

NUX_SPLINE *fit(const Stroke &s)
{
    int st = 0;
    return nux_bs_cub_fit_lsq_pts_dir(2, (int)s.ptrs.size(), s.ptrs.data(), nullptr, nullptr,
                                      kTol, kSmooth, 4, nullptr, &st);
}

void BM_nux_stroke_fit(benchmark::State &state)
{
    const Stroke s = make_stroke((int)state.range(0));
    int spans = 0;
    for (auto _ : state) {
        NUX_SPLINE *bs = fit(s);
        spans = bs ? bs->n : -1;
        nux_delete(&bs);
    }
    state.counters["spans"] = spans;
}

// Knots of the final fit, as a blank spline to solve on.
std::vector<double> final_knots(const Stroke &s)
{
    NUX_SPLINE *bs = fit(s);
    std::vector<double> kn;
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < bs->m - 1; ++i)
        nd = nd->prev;
    for (; nd; nd = nd->next)
        kn.push_back(*nd->t);
    nux_delete(&bs);
    return kn;
}

void BM_nux_lsq_solve(benchmark::State &state)
{
    const Stroke s = make_stroke((int)state.range(0));
    const std::vector<double> kn = final_knots(s);
    const int m = 3, n = (int)kn.size() - 2 * m + 1;
    std::vector<double> zeros((size_t)(n + m) * 2, 0.0);
    int err = 0;
    NUX_SPLINE *bs = nux_bs_array(m, n, kn.data(), 0, zeros.data(), 2, 0, &err);
    const int N = (int)s.ptrs.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nux_bs_lsq_fit_1(bs, N, s.flat.data(), s.par.data(),
                                                  s.ptrs[0], nullptr, s.ptrs[N - 1], nullptr,
                                                  0.1 * kSmooth, 0.0));
    }
    state.counters["unknowns"] = n + m;
    nux_delete(&bs);
}

// The same objective in Eigen: soft point rows, first-derivative rows at
// m midpoints per span, clamped end points fixed. Used at its best: the
// points come in parameter order, so their spans are found by stepping on;
// the triplet and right-hand-side buffers are kept, and the sparsity
// pattern (the same in every pass) is analysed once, so that each pass
// assembles and factorises only.
void BM_eigen_lsq_solve(benchmark::State &state)
{
    const Stroke s = make_stroke((int)state.range(0));
    const std::vector<double> kn = final_knots(s);
    const int m = 3, n = (int)kn.size() - 2 * m + 1, ncp = n + m;
    const int N = (int)s.ptrs.size();
    const double *k0 = kn.data() + (m - 1); // index 0 = domain start
    auto span_from = [&](int sp, double t) {
        while (sp < n - 1 && k0[sp + 1] <= t)
            ++sp;
        return sp;
    };
    const double ea = 0.1 * kSmooth * 1e-4 * (N + 1) / ((double)n * m * m);
    Eigen::MatrixXd P0(1, 2), P1(1, 2);
    P0 << s.flat[0], s.flat[1];
    P1 << s.flat[2 * N - 2], s.flat[2 * N - 1];
    std::vector<Eigen::Triplet<double>> trip;
    trip.reserve((size_t)(N + n * m) * (m + 1) * (m + 1));
    Eigen::MatrixXd rhs(ncp, 2);
    Eigen::SparseMatrix<double> A(ncp, ncp);
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt;
    bool analysed = false;
    for (auto _ : state) {
        trip.clear();
        rhs.setZero();
        double B[4];
        auto add_row = [&](int sp, const double *b, double w, const double *p) {
            for (int i = 0; i <= m; ++i) {
                for (int j = 0; j <= m; ++j)
                    trip.emplace_back(sp + i, sp + j, w * b[i] * b[j]);
                if (p) {
                    rhs(sp + i, 0) += w * b[i] * p[0];
                    rhs(sp + i, 1) += w * b[i] * p[1];
                }
            }
        };
        for (int i = 0, sp = 0; i < N; ++i) {
            sp = span_from(sp, s.par[i]);
            nux_basis_eval_nth(k0 + sp, m, s.par[i], B, 0);
            add_row(sp, B, 1.0, s.ptrs[i]);
        }
        for (int sp = 0; sp < n; ++sp) {
            const double h = (k0[sp + 1] - k0[sp]) / m;
            for (int q = 0; q < m; ++q) {
                nux_basis_eval_nth(k0 + sp, m, k0[sp] + (q + 0.5) * h, B, 1);
                add_row(sp, B, ea * h, nullptr);
            }
        }
        A.setFromTriplets(trip.begin(), trip.end());
        // fixed ends: move them to the right side, keep interior unknowns
        Eigen::MatrixXd r = rhs.middleRows(1, ncp - 2) -
                            Eigen::MatrixXd(A.block(1, 0, ncp - 2, 1)) * P0 -
                            Eigen::MatrixXd(A.block(1, ncp - 1, ncp - 2, 1)) * P1;
        Eigen::SparseMatrix<double> Ai = A.block(1, 1, ncp - 2, ncp - 2);
        if (!analysed) {
            ldlt.analyzePattern(Ai);
            analysed = true;
        }
        ldlt.factorize(Ai);
        Eigen::MatrixXd X = ldlt.solve(r);
        benchmark::DoNotOptimize(X.data());
    }
    state.counters["unknowns"] = ncp;
}

std::string num_list(const std::vector<double> &v)
{
    std::string s = "[";
    char buf[40];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%.17g", i ? "," : "", v[i]);
        s += buf;
    }
    return s + "]";
}

// SciPy's least-squares spline through the same points on the final knots
// (end knots repeated once more, as SciPy counts them); the time of one fit
// as measured inside Python (best of seven, so interpreter start-up and the
// data hand-over are not counted). SciPy solves plain least squares without
// the smoothing rows and fixed ends: a reference for scale, not a pair.
void BM_scipy_make_lsq_spline(benchmark::State &state)
{
    if (std::system("/usr/bin/python3 -c 'import scipy.interpolate' >/dev/null 2>&1") != 0) {
        state.SkipWithError("/usr/bin/python3 with scipy is not available");
        return;
    }
    const Stroke s = make_stroke((int)state.range(0));
    std::vector<double> t = final_knots(s);
    t.insert(t.begin(), t.front());
    t.push_back(t.back());
    std::vector<double> px, py;
    for (size_t i = 0; i < s.ptrs.size(); ++i) {
        px.push_back(s.flat[2 * i]);
        py.push_back(s.flat[2 * i + 1]);
    }
    char dir[] = "/tmp/nuxbenchXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/stroke.json";
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        const std::string json = "{\"k\": 3, \"x\": " + num_list(s.par) + ", \"px\": " +
                                 num_list(px) + ", \"py\": " + num_list(py) + ", \"t\": " +
                                 num_list(t) + "}";
        std::fputs(json.c_str(), f);
        std::fclose(f);
    }
    std::string script = __FILE__;
    script = script.substr(0, script.find_last_of('/')) + "/nux_fit_scipy.py";
    double ms = -1.0;
    for (auto _ : state) {
        ms = -1.0;
        if (FILE *p = popen(("/usr/bin/python3 " + script + " " + path).c_str(), "r")) {
            if (std::fscanf(p, "%lf", &ms) != 1)
                ms = -1.0;
            pclose(p);
        }
        if (ms < 0.0)
            break;
        state.SetIterationTime(ms / 1000.0);
    }
    std::remove(path.c_str());
    rmdir(dir);
    if (ms < 0.0)
        state.SkipWithError("the SciPy script failed");
    state.counters["unknowns"] = (double)(t.size() - 4);
}

} // namespace

BENCHMARK(BM_nux_stroke_fit)->Arg(800)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nux_lsq_solve)->Arg(800)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eigen_lsq_solve)->Arg(800)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scipy_make_lsq_spline)
    ->Arg(800)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
