// Surface fits to gridded samples: 50 x 50 and 200 x 200 samples of
// z = 0.3 sin(2x) cos(1.5y) over [0, 2]^2 fitted within 1e-3 by the
// kernel's point-set driver with the grid's (u, v) (from a flat bicubic
// start) and by its cubic fit of the cloud alone, beside OpenCASCADE's
// GeomAPI_PointsToBSplineSurface (degree 3, C2) on the same grid and
// tolerance; and a curve fitted on a cloud through 1000 points beside
// GeomAPI_PointsToBSpline on the same points. Counters: spans and the
// largest distance of the samples from the result (measured untimed).
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_pset.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#define NUX_SRFREFIT_BENCH_OCCT 1
#endif

namespace {

const double kSrfrefitTol = 1e-3;

double srfrefit_bench_z(double x, double y) { return 0.3 * std::sin(2.0 * x) * std::cos(1.5 * y); }

struct SrfrefitGrid {
    int n = 0;
    std::vector<double> xyz, uv;
    std::vector<double *> rows, uvrows;
};

SrfrefitGrid &srfrefit_grid(int n)
{
    static SrfrefitGrid g50, g200;
    SrfrefitGrid &g = n == 50 ? g50 : g200;
    if (g.n == n)
        return g;
    g.n = n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = 2.0 * i / (n - 1), y = 2.0 * j / (n - 1);
            g.xyz.insert(g.xyz.end(), {x, y, srfrefit_bench_z(x, y)});
            g.uv.insert(g.uv.end(), {x, y});
        }
    for (int k = 0; k < n * n; ++k) {
        g.rows.push_back(&g.xyz[(size_t)k * 3]);
        g.uvrows.push_back(&g.uv[(size_t)k * 2]);
    }
    return g;
}

/* Largest distance of the grid's points from a kernel surface, by closest
 * points from their own (u, v), or from the middle of the domain for a
 * surface of other parameters. */
double srfrefit_bench_dev(NUX_SURFACE *s, SrfrefitGrid &g, bool own_uv = true)
{
    if (!s)
        return -1.0;
    double w = 0.0;
    const double mid[2] = {0.5 * (*s->node0->u + *s->noden->u), 0.5 * (*s->node0->v + *s->noden->v)};
    for (int k = 0; k < g.n * g.n; k += (g.n > 50 ? 7 : 1)) {
        double uv[2] = {g.uv[(size_t)k * 2], g.uv[(size_t)k * 2 + 1]}, S[3];
        if (!own_uv) {
            uv[0] = mid[0];
            uv[1] = mid[1];
        }
        int err = 0;
        const double *P = g.rows[(size_t)k];
        if (nux_cls_pt_srf(s, P, uv, &err) != 1)
            return -1.0;
        nux_eval2_0(uv[0], uv[1], s, S);
        w = std::max(w, std::hypot(S[0] - P[0], S[1] - P[1], S[2] - P[2]));
    }
    return w;
}

NUX_SURFACE *srfrefit_bench_start()
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 2, 2, 2}, {0, 0, 0, 2, 2, 2}, 0,
                                 [](int i, int j, double *P) {
                                     P[0] = 2.0 * i / 3.0;
                                     P[1] = 2.0 * j / 3.0;
                                     P[2] = 0.0;
                                 });
}

NUX_SURFACE *srfrefit_bench_psets(SrfrefitGrid &g, NUX_SURFACE *start)
{
    const int count = g.n * g.n;
    double **const pts[1] = {g.rows.data()};
    double **const uv[1] = {g.uvrows.data()};
    const double tols[1] = {kSrfrefitTol}, fracs[1] = {1.0};
    const NUX_FFB_OPTS o = {20, 100, 100, 0, 0};
    double worst[2];
    int ok = 0;
    NUX_SURFACE *out = nullptr;
    nux_srf_from_psets_and_uv(1, &count, pts, nullptr, uv, tols, nullptr, fracs, 0.001, nullptr,
                              start, nullptr, &o, worst, &ok, &out);
    return out;
}

void BM_SrfGridFit_psets_nux(benchmark::State &st)
{
    nux_init();
    SrfrefitGrid &g = srfrefit_grid((int)st.range(0));
    NUX_SURFACE *start = srfrefit_bench_start();
    int spans = 0;
    for (auto _ : st) {
        NUX_SURFACE *out = srfrefit_bench_psets(g, start);
        spans = out ? out->nu * out->nv : -1;
        nux_delete(&out);
    }
    NUX_SURFACE *out = srfrefit_bench_psets(g, start);
    st.counters["spans"] = spans;
    st.counters["maxdev"] = srfrefit_bench_dev(out, g);
    nux_delete(&out);
    nux_delete(&start);
}
BENCHMARK(BM_SrfGridFit_psets_nux)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_SrfGridFit_cloud_nux(benchmark::State &st)
{
    nux_init();
    SrfrefitGrid &g = srfrefit_grid((int)st.range(0));
    int spans = 0;
    for (auto _ : st) {
        NUX_SURFACE *out = nullptr;
        if (nux_srf_cub_from_pt_set(g.n * g.n, g.rows.data(), kSrfrefitTol, 1.0, 0.001, nullptr,
                                    &out) != 0) {
            st.SkipWithError("the cloud fit made no face");
            break;
        }
        spans = out->nu * out->nv;
        nux_delete(&out);
    }
    NUX_SURFACE *out = nullptr;
    if (nux_srf_cub_from_pt_set(g.n * g.n, g.rows.data(), kSrfrefitTol, 1.0, 0.001, nullptr,
                                &out) == 0) {
        st.counters["maxdev"] = srfrefit_bench_dev(out, g, false);
        nux_delete(&out);
    }
    st.counters["spans"] = spans;
}
BENCHMARK(BM_SrfGridFit_cloud_nux)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A helix-like wavy curve of 1000 points, the cloud being the points.
struct SrfrefitCurvePts {
    NUX_CP_LIST *list = nullptr;
    std::vector<double> xyz;
};

SrfrefitCurvePts &srfrefit_curve_pts()
{
    static SrfrefitCurvePts c;
    if (c.list)
        return c;
    c.list = nux_bld_cpl(nullptr, nullptr, 0, 3);
    for (int i = 0; i < 1000; ++i) {
        const double t = 10.0 * i / 999.0;
        const double P[3] = {t, std::sin(t), 0.2 * std::cos(2.0 * t)};
        nux_cpl_app_pt(c.list, P, 3);
        c.xyz.insert(c.xyz.end(), P, P + 3);
    }
    return c;
}

void BM_CrvFit1000_nux(benchmark::State &st)
{
    nux_init();
    SrfrefitCurvePts &c = srfrefit_curve_pts();
    int spans = 0;
    double dev = 0.0;
    for (auto _ : st) {
        NUX_CURVE *out = nullptr;
        pset_crv_from_pts(c.list, c.list, 0, 0, nullptr, nullptr, nullptr, 0.05, kSrfrefitTol, 1.0,
                          1.0, &out);
        spans = out ? out->bs0->n : -1;
        if (out)
            nux_delete(&out);
    }
    NUX_CURVE *out = nullptr;
    pset_crv_from_pts(c.list, c.list, 0, 0, nullptr, nullptr, nullptr, 0.05, kSrfrefitTol, 1.0,
                      1.0, &out);
    for (int i = 0; out && i < 1000; i += 3) {
        double t = 0.0, Q[3];
        int err = 0;
        const double *P = &c.xyz[(size_t)i * 3];
        if (nux_cls_pt_crv(out, P, &t, &err) == 1 && nux_eval1_0(t, out, Q) >= 0)
            dev = std::max(dev, std::hypot(Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]));
    }
    if (out)
        nux_delete(&out);
    st.counters["spans"] = spans;
    st.counters["maxdev"] = dev;
}
// every sample runs a local fit of its neighbourhood: one iteration a run
BENCHMARK(BM_CrvFit1000_nux)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef NUX_SRFREFIT_BENCH_OCCT
Handle(Geom_BSplineSurface) srfrefit_occt_fit(const TColgp_Array2OfPnt &pts)
{
    GeomAPI_PointsToBSplineSurface fit(pts, 3, 3, GeomAbs_C2, kSrfrefitTol);
    return fit.IsDone() ? fit.Surface() : Handle(Geom_BSplineSurface)();
}

void BM_SrfGridFit_occt(benchmark::State &st)
{
    SrfrefitGrid &g = srfrefit_grid((int)st.range(0));
    TColgp_Array2OfPnt pts(1, g.n, 1, g.n);
    for (int i = 0; i < g.n; ++i)
        for (int j = 0; j < g.n; ++j) {
            const double *P = g.rows[(size_t)(i * g.n + j)];
            pts.SetValue(i + 1, j + 1, gp_Pnt(P[0], P[1], P[2]));
        }
    int spans = 0;
    for (auto _ : st) {
        Handle(Geom_BSplineSurface) s = srfrefit_occt_fit(pts);
        spans = s.IsNull() ? -1 : (s->NbUKnots() - 1) * (s->NbVKnots() - 1);
        benchmark::DoNotOptimize(s);
    }
    Handle(Geom_BSplineSurface) s = srfrefit_occt_fit(pts);
    double dev = -1.0;
    if (!s.IsNull()) {
        dev = 0.0;
        for (int k = 0; k < g.n * g.n; k += (g.n > 50 ? 7 : 1)) {
            const double *P = g.rows[(size_t)k];
            GeomAPI_ProjectPointOnSurf proj(gp_Pnt(P[0], P[1], P[2]), s);
            if (proj.NbPoints() > 0)
                dev = std::max(dev, proj.LowerDistance());
        }
    }
    st.counters["spans"] = spans;
    st.counters["maxdev"] = dev;
}
BENCHMARK(BM_SrfGridFit_occt)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CrvFit1000_occt(benchmark::State &st)
{
    SrfrefitCurvePts &c = srfrefit_curve_pts();
    TColgp_Array1OfPnt pts(1, 1000);
    for (int i = 0; i < 1000; ++i)
        pts.SetValue(i + 1, gp_Pnt(c.xyz[(size_t)i * 3], c.xyz[(size_t)i * 3 + 1],
                                   c.xyz[(size_t)i * 3 + 2]));
    int spans = 0;
    for (auto _ : st) {
        GeomAPI_PointsToBSpline fit(pts, 3, 3, GeomAbs_C2, kSrfrefitTol);
        spans = fit.IsDone() ? fit.Curve()->NbKnots() - 1 : -1;
        benchmark::DoNotOptimize(spans);
    }
    GeomAPI_PointsToBSpline fit(pts, 3, 3, GeomAbs_C2, kSrfrefitTol);
    double dev = -1.0;
    if (fit.IsDone()) {
        dev = 0.0;
        for (int i = 0; i < 1000; i += 3) {
            GeomAPI_ProjectPointOnCurve proj(pts.Value(i + 1), fit.Curve());
            if (proj.NbPoints() > 0)
                dev = std::max(dev, proj.LowerDistance());
        }
    }
    st.counters["spans"] = spans;
    st.counters["maxdev"] = dev;
}
BENCHMARK(BM_CrvFit1000_occt)->Unit(benchmark::kMillisecond);
#endif

} // namespace
