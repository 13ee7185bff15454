// Surface/surface intersection through the driver nux_x_srf_srf_eps
// (tolerance 1e-6, curves fitted to 1e-4) beside OpenCASCADE's
// GeomAPI_IntSS (tolerance 1e-6) on the same geometry, and SISL's s1859
// (the branch search that gives guide points; its marching is not run)
// on the B-spline pairs. Pairs: 0 a bicubic of 8 x 8 spans with random
// heights against a plane, 1 two crossing bicubics of 8 x 8 spans, 2 a
// sphere against a plane (OpenCASCADE on its analytic surfaces). Counters:
// curves per run and the largest distance of sampled curve points from
// the two surfaces (both measured untimed).
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_IntSS.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax3.hxx>
#define NUX_SSX_BENCH_OCCT 1
#endif

#if defined(KR_HAVE_SISL) && __has_include(<sisl.h>)
#include <sisl.h>
#define NUX_SSX_BENCH_SISL 1
#endif

namespace {

const int kSsxSpans = 8, kSsxPoles = kSsxSpans + 3;

double ssx_bench_uniform(uint64_t &s, double lo, double hi)
{
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(s >> 11) / 9007199254740992.0;
}

// Poles of a bicubic over [-3, 3]^2 at the Greville abscissae, u fastest.
struct SsxBenchGrid {
    std::vector<double> knots, pts;
    template <class F> explicit SsxBenchGrid(F height)
    {
        for (int k = 0; k < 3; ++k)
            knots.push_back(0.0);
        for (int k = 0; k <= kSsxSpans; ++k)
            knots.push_back(k);
        for (int k = 0; k < 3; ++k)
            knots.push_back(kSsxSpans);
        for (int j = 0; j < kSsxPoles; ++j)
            for (int i = 0; i < kSsxPoles; ++i) {
                const double gi = (knots[i + 1] + knots[i + 2] + knots[i + 3]) / 3.0;
                const double gj = (knots[j + 1] + knots[j + 2] + knots[j + 3]) / 3.0;
                const double x = -3.0 + 6.0 * gi / kSsxSpans, y = -3.0 + 6.0 * gj / kSsxSpans;
                pts.insert(pts.end(), {x, y, height(x, y)});
            }
    }
    NUX_SURFACE *surface()
    {
        int st = 0;
        return nux_srf_array(3, kSsxSpans, knots.data() + 1, 3, kSsxSpans, knots.data() + 1, 0, 0, pts.data(), 3, 0,
                             &st);
    }
};

struct SsxBenchData {
    SsxBenchGrid sheet, wall, flat;
    NUX_SURFACE *A[3] = {nullptr, nullptr, nullptr}, *B[3] = {nullptr, nullptr, nullptr};
    SsxBenchData()
        : sheet([](double, double) { return 0.0; }), wall([](double x, double) { return 0.5 * x; }),
          flat([](double, double) { return 0.1; })
    {
        nux_init();
        uint64_t s = 7;
        for (size_t k = 2; k < sheet.pts.size(); k += 3)
            sheet.pts[k] = ssx_bench_uniform(s, -0.3, 0.3);
        for (size_t k = 2; k < wall.pts.size(); k += 3)
            wall.pts[k] += ssx_bench_uniform(s, -0.2, 0.2);
        A[0] = sheet.surface();
        B[0] = flat.surface();
        A[1] = sheet.surface();
        B[1] = wall.surface();
        const double C[3] = {0, 0, 0}, P0[3] = {-3, -3, 0.5}, P1[3] = {3, -3, 0.5}, P2[3] = {-3, 3, 0.5};
        int st = 0;
        A[2] = nux_srf_sph(C, 2.0, &st);
        B[2] = nux_srf_pln(P0, P1, P2);
    }
};

SsxBenchData &ssx_bench_data()
{
    static SsxBenchData d;
    return d;
}

double ssx_bench_srf_dist(NUX_SURFACE *s, const double *P)
{
    double uv[2] = {0, 0}, Q[3];
    int err = 0;
    nux_cls_pt_srf(s, P, uv, &err);
    nux_eval2_0(uv[0], uv[1], s, Q);
    return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2]));
}

template <class Eval> double ssx_bench_dev(NUX_SURFACE *A, NUX_SURFACE *B, double t0, double t1, Eval at)
{
    double worst = 0.0;
    for (int i = 0; i <= 100; ++i) {
        double P[3];
        at(t0 + (t1 - t0) * i / 100.0, P);
        worst = std::fmax(worst, std::fmax(ssx_bench_srf_dist(A, P), ssx_bench_srf_dist(B, P)));
    }
    return worst;
}

void BM_Ssx_nux(benchmark::State &st)
{
    SsxBenchData &D = ssx_bench_data();
    const int k = static_cast<int>(st.range(0));
    auto run = [&] {
        NUX_XSS_3D_HEADER *h = nux_bld_ssxh(D.A[k], D.B[k], nullptr, nullptr, nullptr, 1e-4);
        int status = 0;
        nux_x_srf_srf_eps(h, 1e-6, 0, 1, &status);
        return h;
    };
    for (auto _ : st) {
        NUX_XSS_3D_HEADER *h = run();
        benchmark::DoNotOptimize(h->x_crvs);
        nux_db_ssxh(&h);
    }
    NUX_XSS_3D_HEADER *h = run();
    auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs);
    double dev = 0.0;
    for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next == l->crvs0 ? nullptr : c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        double d[2];
        nux_dom_def_crv(crv, d);
        dev = std::fmax(dev, ssx_bench_dev(D.A[k], D.B[k], d[0], d[1], [crv](double t, double *P) {
                            double Q[4];
                            nux_eval_crv_0(t, crv, Q);
                            P[0] = Q[0], P[1] = Q[1], P[2] = Q[2];
                        }));
    }
    st.counters["curves"] = l ? l->n : 0;
    st.counters["deviation"] = dev;
    nux_db_ssxh(&h);
}
BENCHMARK(BM_Ssx_nux)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef NUX_SSX_BENCH_OCCT
Handle(Geom_Surface) ssx_bench_occ(const SsxBenchGrid &g)
{
    TColgp_Array2OfPnt poles(1, kSsxPoles, 1, kSsxPoles);
    for (int j = 0; j < kSsxPoles; ++j)
        for (int i = 0; i < kSsxPoles; ++i) {
            const double *P = &g.pts[static_cast<size_t>(3 * (j * kSsxPoles + i))];
            poles.SetValue(i + 1, j + 1, gp_Pnt(P[0], P[1], P[2]));
        }
    TColStd_Array1OfReal k(1, kSsxSpans + 1);
    TColStd_Array1OfInteger mult(1, kSsxSpans + 1);
    for (int i = 0; i <= kSsxSpans; ++i) {
        k.SetValue(i + 1, i);
        mult.SetValue(i + 1, i == 0 || i == kSsxSpans ? 4 : 1);
    }
    return new Geom_BSplineSurface(poles, k, k, mult, mult, 3, 3);
}

void BM_Ssx_occt(benchmark::State &st)
{
    SsxBenchData &D = ssx_bench_data();
    const int k = static_cast<int>(st.range(0));
    Handle(Geom_Surface) a, b;
    if (k == 2) {
        a = new Geom_SphericalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2.0);
        b = new Geom_Plane(gp_Pnt(0, 0, 0.5), gp_Dir(0, 0, 1));
    } else {
        a = ssx_bench_occ(D.sheet);
        b = ssx_bench_occ(k == 0 ? D.flat : D.wall);
    }
    GeomAPI_IntSS inter;
    for (auto _ : st) {
        inter.Perform(a, b, 1e-6);
        benchmark::DoNotOptimize(inter.IsDone());
    }
    inter.Perform(a, b, 1e-6);
    double dev = 0.0;
    const int n = inter.IsDone() ? inter.NbLines() : 0;
    for (int i = 1; i <= n; ++i) {
        Handle(Geom_Curve) c = inter.Line(i);
        // The plane's lines are unbounded: measured inside the patches.
        const double t0 = std::fmax(c->FirstParameter(), -10.0), t1 = std::fmin(c->LastParameter(), 10.0);
        dev = std::fmax(dev, ssx_bench_dev(D.A[k], D.B[k], t0, t1, [&c](double t, double *P) {
                            const gp_Pnt p = c->Value(t);
                            P[0] = p.X(), P[1] = p.Y(), P[2] = p.Z();
                        }));
    }
    st.counters["curves"] = n;
    st.counters["deviation"] = dev;
}
BENCHMARK(BM_Ssx_occt)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

#ifdef NUX_SSX_BENCH_SISL
void BM_Ssx_sisl(benchmark::State &st)
{
    SsxBenchData &D = ssx_bench_data();
    const int k = static_cast<int>(st.range(0));
    std::vector<double> kn(D.sheet.knots), pa(D.sheet.pts), pb(k == 0 ? D.flat.pts : D.wall.pts);
    SISLSurf *a = newSurf(kSsxPoles, kSsxPoles, 4, 4, kn.data(), kn.data(), pa.data(), 1, 3, 1);
    SISLSurf *b = newSurf(kSsxPoles, kSsxPoles, 4, 4, kn.data(), kn.data(), pb.data(), 1, 3, 1);
    auto run = [&](bool keep, int *count, double *dev) {
        int jpt = 0, jcrv = 0, jstat = 0;
        double *g1 = nullptr, *g2 = nullptr;
        SISLIntcurve **curves = nullptr;
        s1859(a, b, 1e-9, 1e-6, &jpt, &g1, &g2, &jcrv, &curves, &jstat);
        if (keep) {
            *count = jcrv;
            for (int c = 0; c < jcrv; ++c)
                for (int i = 0; i < curves[c]->ipoint; ++i) {
                    double P[3];
                    nux_eval2_0(curves[c]->epar1[2 * i], curves[c]->epar1[2 * i + 1], D.A[k], P);
                    *dev = std::fmax(*dev, ssx_bench_srf_dist(D.B[k], P));
                }
        }
        for (int c = 0; c < jcrv; ++c)
            freeIntcurve(curves[c]);
        std::free(curves);
        std::free(g1);
        std::free(g2);
    };
    for (auto _ : st)
        run(false, nullptr, nullptr);
    int count = 0;
    double dev = 0.0;
    run(true, &count, &dev);
    st.counters["curves"] = count;
    st.counters["deviation"] = dev;
    freeSurf(a);
    freeSurf(b);
}
BENCHMARK(BM_Ssx_sisl)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
