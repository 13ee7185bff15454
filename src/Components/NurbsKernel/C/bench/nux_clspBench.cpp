// Closest point on a surface without a start guess: the kernel's
// subdivision-tree search, once with a fresh tree per query (as_clsp_srf)
// and once with a tree kept for the surface (as_clsp_srf_tree with reuse),
// beside OpenCASCADE's GeomAPI_ProjectPointOnSurf (initialised once for the
// surface and its domain, then Perform per point, as its users do for many
// points) and SISL's s1954 (closest points of a surface). All sides see the
// same 20 x 20-span bicubic and the same 10,000 points, near the surface
// (0) or far from it (1), one query per iteration. Distances are compared
// outside the timing: maxexcess is how far the kernel's distance exceeds
// the peer's at worst.
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_stree.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#if defined(KR_HAVE_SISL) && __has_include(<sisl.h>)
#include <sisl.h>
#define NUX_CLSP_BENCH_SISL 1
#endif

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#define NUX_CLSP_BENCH_OCCT 1
#endif

namespace {

const int kClspSpans = 20, kClspDeg = 3, kClspPoints = 10000;
// The untimed accuracy check of the peers, which the benchmark library may
// run more than once per benchmark: every point, or every tenth in the main
// command's quick mode (scripts/run.sh).
const int kClspCheckStep = std::getenv("KR_BENCH_QUICK") != nullptr ? 10 : 1;

struct ClspData {
    NUX_SURFACE *srf = nullptr;
    std::vector<double> pts[2]; // near, far
    std::vector<double> dist[2]; // the kernel's distances
    int cu = kClspSpans + kClspDeg;
    std::vector<double> ctl; // cu * cu * 3, u fastest

    ClspData()
    {
        nux_init();
        ctl.resize(static_cast<size_t>(cu * cu * 3));
        auto height = [](double x, double y) { return 0.8 * std::sin(0.7 * x) * std::cos(0.5 * y); };
        for (int j = 0; j < cu; ++j)
            for (int i = 0; i < cu; ++i) {
                double *p = &ctl[static_cast<size_t>((j * cu + i) * 3)];
                p[0] = i;
                p[1] = j;
                p[2] = height(i, j);
            }
        srf = nuxtest::grid_surface(kClspDeg, kClspDeg, kClspSpans, kClspSpans, 3, {}, {}, 0,
                                    [this](int i, int j, double *P) {
                                        const double *p = &ctl[static_cast<size_t>((j * cu + i) * 3)];
                                        P[0] = p[0];
                                        P[1] = p[1];
                                        P[2] = p[2];
                                    });
        uint64_t s = 12345;
        auto rnd = [&s](double a, double b) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            return a + (b - a) * (static_cast<double>(s >> 11) / 9007199254740992.0);
        };
        for (int k = 0; k < kClspPoints; ++k) {
            const double u = rnd(0, kClspSpans), v = rnd(0, kClspSpans);
            double P[3];
            nux_eval2_0(u, v, srf, P);
            pts[0].insert(pts[0].end(), {P[0] + rnd(-0.3, 0.3), P[1] + rnd(-0.3, 0.3), P[2] + rnd(-0.5, 0.5)});
            pts[1].insert(pts[1].end(), {rnd(-20, 40), rnd(-20, 40), rnd(-20, 20)});
        }
        as_st *tree = nullptr;
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < kClspPoints; ++k) {
                double d = 0, uv[2];
                as_clsp_srf_tree(srf, &pts[f][static_cast<size_t>(3 * k)], &d, &tree, 0, 1, uv);
                dist[f].push_back(d);
            }
        as_db_st(&tree);
    }
};

ClspData &clsp_data()
{
    static ClspData d;
    return d;
}

void BM_ClspSrf_fresh(benchmark::State &st)
{
    ClspData &D = clsp_data();
    const std::vector<double> &P = D.pts[st.range(0)];
    int k = 0;
    for (auto _ : st) {
        double d = 0, uv[2];
        benchmark::DoNotOptimize(as_clsp_srf(D.srf, &P[static_cast<size_t>(3 * k)], 0, uv, 0, &d));
        k = k + 1 == kClspPoints ? 0 : k + 1;
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ClspSrf_fresh)->Arg(0)->Arg(1);

void BM_ClspSrf_tree(benchmark::State &st)
{
    ClspData &D = clsp_data();
    const std::vector<double> &P = D.pts[st.range(0)];
    as_st *tree = nullptr;
    int k = 0;
    for (auto _ : st) {
        double d = 0, uv[2];
        benchmark::DoNotOptimize(
            as_clsp_srf_tree(D.srf, &P[static_cast<size_t>(3 * k)], &d, &tree, 0, 1, uv));
        k = k + 1 == kClspPoints ? 0 : k + 1;
    }
    as_db_st(&tree);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ClspSrf_tree)->Arg(0)->Arg(1);

#ifdef NUX_CLSP_BENCH_OCCT
Handle(Geom_BSplineSurface) clsp_occt_surface(const ClspData &D)
{
    TColgp_Array2OfPnt poles(1, D.cu, 1, D.cu);
    for (int j = 0; j < D.cu; ++j)
        for (int i = 0; i < D.cu; ++i) {
            const double *p = &D.ctl[static_cast<size_t>((j * D.cu + i) * 3)];
            poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
        }
    TColStd_Array1OfReal k(1, kClspSpans + 1);
    TColStd_Array1OfInteger m(1, kClspSpans + 1);
    for (int i = 0; i <= kClspSpans; ++i) {
        k.SetValue(i + 1, i);
        m.SetValue(i + 1, (i == 0 || i == kClspSpans) ? kClspDeg + 1 : 1);
    }
    return new Geom_BSplineSurface(poles, k, k, m, m, kClspDeg, kClspDeg);
}

void BM_ClspSrf_occt(benchmark::State &st)
{
    ClspData &D = clsp_data();
    const int f = static_cast<int>(st.range(0));
    const std::vector<double> &P = D.pts[f];
    Handle(Geom_BSplineSurface) s = clsp_occt_surface(D);
    GeomAPI_ProjectPointOnSurf proj;
    proj.Init(s, 0, kClspSpans, 0, kClspSpans);
    int k = 0;
    for (auto _ : st) {
        proj.Perform(gp_Pnt(P[3 * k], P[3 * k + 1], P[3 * k + 2]));
        benchmark::DoNotOptimize(proj.NbPoints());
        k = k + 1 == kClspPoints ? 0 : k + 1;
    }
    st.SetItemsProcessed(st.iterations());
    // Accuracy, untimed: the peer finds interior feet only, so the kernel
    // may only be nearer.
    double excess = -HUGE_VAL;
    for (int q = 0; q < kClspPoints; q += kClspCheckStep) {
        proj.Perform(gp_Pnt(P[3 * q], P[3 * q + 1], P[3 * q + 2]));
        if (proj.NbPoints() > 0 && D.dist[f][q] - proj.LowerDistance() > excess)
            excess = D.dist[f][q] - proj.LowerDistance();
    }
    st.counters["maxexcess"] = excess;
}
BENCHMARK(BM_ClspSrf_occt)->Arg(0)->Arg(1);
#endif

#ifdef NUX_CLSP_BENCH_SISL
void BM_ClspSrf_sisl(benchmark::State &st)
{
    ClspData &D = clsp_data();
    const int f = static_cast<int>(st.range(0));
    const std::vector<double> &P = D.pts[f];
    std::vector<double> kn;
    for (int i = 0; i < kClspDeg; ++i)
        kn.push_back(0.0);
    for (int i = 0; i <= kClspSpans; ++i)
        kn.push_back(i);
    for (int i = 0; i < kClspDeg; ++i)
        kn.push_back(kClspSpans);
    SISLSurf *s = newSurf(D.cu, D.cu, kClspDeg + 1, kClspDeg + 1, kn.data(), kn.data(),
                          D.ctl.data(), 1, 3, 1);
    auto query = [s](const double *q, double *best) {
        int npt = 0, ncrv = 0, stat = 0;
        double *par = nullptr;
        SISLIntcurve **crv = nullptr;
        s1954(s, const_cast<double *>(q), 3, 1e-12, 1e-9, &npt, &par, &ncrv, &crv, &stat);
        if (best) {
            *best = HUGE_VAL;
            for (int i = 0; i < npt; ++i) {
                int lu = 0, lv = 0, es = 0;
                double der[3], nrm[3];
                s1424(s, 0, 0, &par[2 * i], &lu, &lv, der, &es);
                (void)nrm;
                const double d = std::sqrt((der[0] - q[0]) * (der[0] - q[0]) +
                                           (der[1] - q[1]) * (der[1] - q[1]) +
                                           (der[2] - q[2]) * (der[2] - q[2]));
                if (d < *best)
                    *best = d;
            }
        }
        if (par)
            free(par);
        if (crv)
            freeIntcrvlist(crv, ncrv);
        return npt;
    };
    int k = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(query(&P[static_cast<size_t>(3 * k)], nullptr));
        k = k + 1 == kClspPoints ? 0 : k + 1;
    }
    st.SetItemsProcessed(st.iterations());
    double excess = -HUGE_VAL;
    for (int q = 0; q < kClspPoints; q += kClspCheckStep) {
        double b;
        if (query(&P[static_cast<size_t>(3 * q)], &b) > 0 && D.dist[f][q] - b > excess)
            excess = D.dist[f][q] - b;
    }
    st.counters["maxexcess"] = excess;
    freeSurf(s);
}
BENCHMARK(BM_ClspSrf_sisl)->Arg(0)->Arg(1);
#endif

} // namespace
