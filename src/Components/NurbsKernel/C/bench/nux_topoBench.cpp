// Nearest points with a start guess along strokes: every query starts from
// the previous answer, as the brush engine follows a curve. The kernel's
// rma_clspt_crv beside OpenCASCADE's Extrema_LocateExtPC (adaptor built
// once, located from the previous parameter) and SISL's s1774 (local
// iteration from a guess), on the same 3D cubics of 1 to 1,000 uniform
// spans, open (/0) and closed (/1), 1,000 stroke points per iteration. The
// surface search rma_clspt_srf with a guess beside OpenCASCADE's
// GeomAPI_ProjectPointOnSurf (initialised once per surface, Perform per
// point) on a bicubic (/0), a sphere (/1) and a torus (/2), 1,000 points.
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/tests/nux_splineTestUtil.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(KR_HAVE_SISL) && __has_include(<sisl.h>)
#include <sisl.h>
#define NUX_TOPO_BENCH_SISL 1
#endif

#if defined(KR_HAVE_OCCT_ALGO)
#include <Extrema_LocateExtPC.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include "NurbsKernel/C/tests/nux_srfOcctUtil.h"
#define NUX_TOPO_BENCH_OCCT 1
#endif

namespace {

// Points per stroke, used for curves and surfaces alike; each timing iteration walks through all
// of them once.
const int kTopoStroke = 1000;

// A clamped uniform cubic of n spans; closed: the last control point
// repeats the first, on a wavy ring.
struct TopoCurve {
    int n;
    bool closed;
    // With n = 1 this is 0, 0, 0, 1, 1, 1: threefold end knots, one fewer at each end than the
    // libraries below expect.
    std::vector<double> knots; // the kernel's (n + 2m - 1)
    std::vector<double> ctl;   // (n + 3) x 3
    // Owned by this struct and deleted in its destructor, so a TopoCurve must not be copied; the
    // cache stores pointers for that reason.
    NUX_SPLINE *bs = nullptr;
    std::vector<double> stroke; // kTopoStroke points near the curve, in order

    TopoCurve(int spans, bool cl) : n(spans), closed(cl)
    {
        nux_init();
        const int ncp = n + 3;
        for (int i = 0; i < ncp; ++i) {
            double p[3];
            if (closed) {
                // The last point reuses angle 0 instead of 2 pi, so it equals the first bit for
                // bit. With n = 1 the four angles are 0, 120, 240 and 0 degrees.
                const double a = 2.0 * M_PI * (i == ncp - 1 ? 0 : i) / (ncp - 1);
                p[0] = std::cos(a) * (10 + 0.5 * std::sin(7 * a));
                p[1] = std::sin(a) * (10 + 0.5 * std::sin(7 * a));
                p[2] = 0.3 * std::cos(5 * a);
            } else {
                p[0] = i;
                p[1] = std::sin(0.9 * i);
                p[2] = 0.5 * std::cos(0.4 * i);
            }
            ctl.insert(ctl.end(), p, p + 3);
        }
        knots = {0, 0};
        for (int i = 0; i <= n; ++i)
            knots.push_back(i);
        knots.push_back(n);
        knots.push_back(n);
        bs = nuxtest::make_spline(3, knots, ctl, 3, false);
        nux_set_form_bs(nux_set_form_bs_invalid(bs));
        // Doubling n and adding the closed flag gives each curve its own seed, for example 20 for
        // 10 spans open and 21 for closed, and the same stroke on each run.
        nuxtest::Rng r(static_cast<uint64_t>(n * 2 + (closed ? 1 : 0)));
        for (int k = 0; k < kTopoStroke; ++k) {
            // Sampling at interval midpoints keeps the parameters off both ends: for n = 10 they
            // run from 0.005 to 9.995 in steps of 0.01.
            const double t = n * (k + 0.5) / kTopoStroke;
            double P[3];
            nux_eval1_0(t, bs, P);
            // Each coordinate moves by at most 0.05, so a stroke point is no further than about
            // 0.087 from the curve point it came from.
            for (double &x : P)
                x += r.uniform(-0.05, 0.05);
            stroke.insert(stroke.end(), P, P + 3);
        }
    }
    ~TopoCurve() { nux_delete(&bs); }
};

// Returns the curve for this span count and form, building it on first use so that all libraries
// get the same data. The entries are heap objects, so references handed out earlier stay valid
// when the vector grows.
TopoCurve &topo_curve(int n, bool closed)
{
    static std::vector<TopoCurve *> cache;
    for (TopoCurve *c : cache)
        if (c->n == n && c->closed == closed)
            return *c;
    cache.push_back(new TopoCurve(n, closed));
    return *cache.back();
}

void BM_ClsptCrvGuess_nux(benchmark::State &st)
{
    TopoCurve &c = topo_curve(static_cast<int>(st.range(0)), st.range(1) != 0);
    for (auto _ : st) {
        // The guess goes back to the start for each pass, so all iterations do the same work.
        double t = 0.0;
        for (int k = 0; k < kTopoStroke; ++k) {
            // Here t is both input and output: it carries the last answer in as the guess and
            // receives the new one. The stroke order therefore matters.
            rma_clspt_crv(c.bs, &c.stroke[static_cast<size_t>(3 * k)], 40, &t);
            benchmark::DoNotOptimize(t);
        }
    }
    st.SetItemsProcessed(st.iterations() * kTopoStroke);
}

// Ten cases, five span counts each open and closed, shared by the curve benchmarks so that their
// rows compare directly. The text starts with an arrow because it is appended to a BENCHMARK
// registration.
#define NUX_TOPO_CRV_ARGS ->ArgsProduct({{1, 10, 63, 100, 1000}, {0, 1}})
BENCHMARK(BM_ClsptCrvGuess_nux) NUX_TOPO_CRV_ARGS;

#ifdef NUX_TOPO_BENCH_OCCT
void BM_ClsptCrvGuess_occt(benchmark::State &st)
{
    TopoCurve &c = topo_curve(static_cast<int>(st.range(0)), st.range(1) != 0);
    TColgp_Array1OfPnt poles(1, c.n + 3);
    for (int i = 0; i < c.n + 3; ++i)
        poles.SetValue(i + 1, gp_Pnt(c.ctl[3 * i], c.ctl[3 * i + 1], c.ctl[3 * i + 2]));
    // Distinct knots 0 to n with multiplicity 4 at the ends. For n = 1 that is 4 + 4 = 8, matching
    // 4 poles + degree 3 + 1.
    TColStd_Array1OfReal k(1, c.n + 1);
    TColStd_Array1OfInteger mult(1, c.n + 1);
    for (int i = 0; i <= c.n; ++i) {
        k.SetValue(i + 1, i);
        mult.SetValue(i + 1, (i == 0 || i == c.n) ? 4 : 1);
    }
    Handle(Geom_BSplineCurve) occ = new Geom_BSplineCurve(poles, k, mult, 3);
    GeomAdaptor_Curve ad(occ);
    for (auto _ : st) {
        double t = 0.0;
        for (int q = 0; q < kTopoStroke; ++q) {
            const double *P = &c.stroke[static_cast<size_t>(3 * q)];
            Extrema_LocateExtPC loc(gp_Pnt(P[0], P[1], P[2]), ad, t, 1e-10);
            // The result may be read only after success; otherwise t keeps the last good parameter
            // as the next guess.
            if (loc.IsDone())
                t = loc.Point().Parameter();
            benchmark::DoNotOptimize(t);
        }
    }
    st.SetItemsProcessed(st.iterations() * kTopoStroke);
}
BENCHMARK(BM_ClsptCrvGuess_occt) NUX_TOPO_CRV_ARGS;
#endif

#ifdef NUX_TOPO_BENCH_SISL
void BM_ClsptCrvGuess_sisl(benchmark::State &st)
{
    TopoCurve &c = topo_curve(static_cast<int>(st.range(0)), st.range(1) != 0);
    // SISL takes the full vector of n + 7 knots, with fourfold ends. For n = 1 the middle loop
    // adds nothing, leaving four zeros and four ones.
    std::vector<double> flat = {0, 0, 0, 0};
    for (int i = 1; i < c.n; ++i)
        flat.push_back(i);
    for (int i = 0; i < 4; ++i)
        flat.push_back(c.n);
    SISLCurve *sc = newCurve(c.n + 3, 4, flat.data(), c.ctl.data(), 1, 3, 1);
    for (auto _ : st) {
        double t = 0.0;
        for (int q = 0; q < kTopoStroke; ++q) {
            // The answer goes into a separate variable, so a failed call, reported by a negative
            // status, leaves the previous guess in place. Positive values are warnings and their
            // result is used.
            double pos = t;
            int stat = 0;
            s1774(sc, &c.stroke[static_cast<size_t>(3 * q)], 3, 1e-9, 0.0, c.n, t, &pos, &stat);
            if (stat >= 0)
                t = pos;
            benchmark::DoNotOptimize(t);
        }
    }
    freeCurve(sc);
    st.SetItemsProcessed(st.iterations() * kTopoStroke);
}
BENCHMARK(BM_ClsptCrvGuess_sisl) NUX_TOPO_CRV_ARGS;
#endif

// ---- Surfaces ----

struct TopoSurface {
    // Not freed: the instances live in the cache of topo_surface until the process ends.
    NUX_SURFACE *srf = nullptr;
    std::vector<double> path; // kTopoStroke points off the surface, in order
    std::vector<double> start; // the (u, v) of the first point's foot

    // Builds the surface for kind 0 or 1, with anything else giving the torus, then lays a smooth
    // path over it and pushes the points slightly off along the normal.
    explicit TopoSurface(int kind)
    {
        nux_init();
        const double C[3] = {0, 0, 0};
        double D[3] = {0, 0, 1};
        int st = 0;
        if (kind == 0)
            srf = nuxtest::grid_surface(3, 3, 10, 10, 3, {}, {}, 0, [](int i, int j, double *P) {
                P[0] = i, P[1] = j, P[2] = 0.6 * std::sin(0.8 * i) * std::cos(0.6 * j);
            });
        else if (kind == 1)
            srf = nux_srf_sph(C, 5.0, &st);
        else
            srf = nux_srf_tor(C, D, 6.0, 2.0, &st);
        // As used below, d holds the lower u and v followed by the upper u and v.
        double d[4];
        nuxtest::srf_domain(srf, d);
        nuxtest::Rng r(static_cast<uint64_t>(kind + 5));
        for (int k = 0; k < kTopoStroke; ++k) {
            const double s = (k + 0.5) / kTopoStroke;
            const double u = d[0] + (d[2] - d[0]) * (0.1 + 0.8 * s);
            // While u goes steadily from 10% to 90% of its range, v climbs from about 20% to 80%
            // near s = 0.52 and falls back to about 29%. The path stays clear of the domain's
            // borders.
            const double v = d[1] + (d[3] - d[1]) * (0.2 + 0.6 * std::fabs(std::sin(3.0 * s)));
            double P[3], N[3];
            nux_eval2_0normal(u, v, srf, 1, P, N);
            const double h = r.uniform(-0.1, 0.1);
            for (int i = 0; i < 3; ++i)
                path.push_back(P[i] + h * N[i]);
            if (k == 0)
                start = {u, v};
        }
    }
};

// The kind is used directly as an index, so it must be 0, 1 or 2, as the registered ranges ensure.
TopoSurface &topo_surface(int kind)
{
    static TopoSurface *cache[3] = {nullptr, nullptr, nullptr};
    if (!cache[kind])
        cache[kind] = new TopoSurface(kind);
    return *cache[kind];
}

void BM_ClsptSrfGuess_nux(benchmark::State &st)
{
    TopoSurface &s = topo_surface(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        // A local copy, because the search overwrites uv with each answer; the stored start must
        // remain unchanged for the next iteration.
        double uv[2] = {s.start[0], s.start[1]};
        for (int k = 0; k < kTopoStroke; ++k) {
            rma_clspt_srf(s.srf, &s.path[static_cast<size_t>(3 * k)], 40, uv);
            benchmark::DoNotOptimize(uv);
        }
    }
    st.SetItemsProcessed(st.iterations() * kTopoStroke);
}
BENCHMARK(BM_ClsptSrfGuess_nux)->DenseRange(0, 2);

#ifdef NUX_TOPO_BENCH_OCCT
void BM_ClsptSrfGuess_occt(benchmark::State &st)
{
    TopoSurface &s = topo_surface(static_cast<int>(st.range(0)));
    Handle(Geom_BSplineSurface) occ = nuxtest::occt_bspline_surface(s.srf);
    double d[4];
    nuxtest::srf_domain(s.srf, d);
    GeomAPI_ProjectPointOnSurf proj;
    // Init wants both u bounds before both v bounds, hence the order 0, 2, 1, 3.
    proj.Init(occ, d[0], d[2], d[1], d[3]);
    for (auto _ : st) {
        double u = 0.0, v = 0.0;
        for (int k = 0; k < kTopoStroke; ++k) {
            const double *P = &s.path[static_cast<size_t>(3 * k)];
            proj.Perform(gp_Pnt(P[0], P[1], P[2]));
            // A projection can yield no point, and the nearest parameters may be asked for only
            // when there is one. Here u and v are outputs only; no guess is passed on to the next
            // point.
            if (proj.NbPoints() > 0)
                proj.LowerDistanceParameters(u, v);
            benchmark::DoNotOptimize(u);
        }
    }
    st.SetItemsProcessed(st.iterations() * kTopoStroke);
}
BENCHMARK(BM_ClsptSrfGuess_occt)->DenseRange(0, 2);
#endif

} // namespace
