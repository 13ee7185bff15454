// Curve/surface crossings on the analytic road: 64 random cubics of 10
// spans each against a plane (pierce points at eps 0.001, as the curve
// model asks for them), a cylinder, a sphere and a torus, all intersected
// per iteration. Beside the kernel's nux_x_crv_srf_eps (eps 1e-6 on the
// curved surfaces): OpenCASCADE's GeomAPI_IntCS with the curves as
// Geom_BSplineCurve against its own analytic surfaces of the same shapes
// (its quadric solvers, its best case), and SISL's s1850 for the plane.
// SISL's s1858 against the same rational B-spline surfaces is not a peer
// here: on this set it does not return within minutes.
// Counters give the crossings per iteration of each side (measured
// untimed). The free-form road: the same cubics against a bicubic
// B-spline surface of 8 x 8 spans with random heights (eps 1e-6), beside
// GeomAPI_IntCS on the same Geom_BSplineSurface.
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(KR_HAVE_OCCT_TOPO)
#include <GeomAPI_IntCS.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax3.hxx>
// Guards the OpenCASCADE curve and surface converters and their two benchmarks; without it the
// kernel benchmarks still build and register.
#define NUX_CSX_BENCH_OCCT 1
#endif

#if defined(KR_HAVE_SISL) && __has_include(<sisl.h>)
#include <sisl.h>
#define NUX_CSX_BENCH_SISL 1
#endif

namespace {

// Times how long the kernel and its peers take to cross one fixed set of curves with one surface,
// and reports how many crossings each finds. One shared data object, built on first use, holds the
// kernel's curves and surfaces together with the raw control points and knots they came from. The
// peers convert those raw arrays into their own types before their timed loops, so every side
// works on the same geometry. An integer kind picks the surface: 0 plane, 1 cylinder, 2 sphere, 3
// torus, and for the kernel 4 free-form. Each benchmark times a full pass over the curves, then
// makes one more pass to fill its counter.
const int kCsxCurves = 64;
const int kCsxSpans = 10;
const double kCsxPlaneZ = 0.3;
const int kCsxFreeSpans = 8;

// Linear congruential step modulo 2^64 that relies on unsigned wraparound. The caller's state is
// advanced in place, and the low 11 bits, the weakest of such a generator, are dropped to leave 53
// bits.
uint64_t csx_bench_next(uint64_t &s)
{
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return s >> 11;
}

double csx_bench_uniform(uint64_t &s, double a, double b)
{
    // The divisor is 2^53, so the 53-bit draw becomes a fraction in [0, 1) that a double holds
    // exactly. A draw of 2^52 with a = -3 and b = 3 gives 0.
    return a + (b - a) * (double)csx_bench_next(s) / 9007199254740992.0;
}

// Inputs shared by the benchmarks here. There is no destructor, so the kernel objects stay alive
// until the process ends.
struct CsxBenchData {
    std::vector<std::vector<double>> pts; // x, y, z per control point
    std::vector<double> knots;            // full clamped vector
    std::vector<NUX_CURVE *> crvs;
    // Indexed by kind: plane, cylinder, sphere, torus. The order must match csx_bench_occ_surface,
    // or the rows of the two sides would compare different shapes.
    NUX_SURFACE *srf[4] = {nullptr, nullptr, nullptr, nullptr};
    NUX_SURFACE *free = nullptr;
    std::vector<double> free_pts; // (i, j) at 3 (j (n + 3) + i)
    std::vector<double> free_knots;
    CsxBenchData()
    {
        nux_init();
        // The three loops give 0 0 0 0 1 .. 9 10 10 10 10, that is 17 knots for 13 control points
        // of degree 3.
        for (int k = 0; k < 3; ++k)
            knots.push_back(0.0);
        for (int k = 0; k <= kCsxSpans; ++k)
            knots.push_back(k);
        for (int k = 0; k < 3; ++k)
            knots.push_back(kCsxSpans);
        // A fixed seed makes each run see the same geometry. The curve points are drawn first and
        // the free-form heights afterwards from the same state, so changing the number of curves
        // or spans also changes that surface.
        uint64_t s = 46;
        for (int c = 0; c < kCsxCurves; ++c) {
            std::vector<double> p;
            // With coordinates drawn from [-3, 3), the convex hull property keeps each curve
            // inside the cube that also bounds the plane and gives the cylinder its height range.
            for (int i = 0; i < 3 * (kCsxSpans + 3); ++i)
                p.push_back(csx_bench_uniform(s, -3.0, 3.0));
            int err = 0;
            // The kernel keeps one end knot fewer at each end.
            NUX_SPLINE *bs = nux_bs_array(3, kCsxSpans, knots.data() + 1, 0, p.data(), 3, 0, &err);
            NUX_CURVE *crv = nux_crv_bs(bs);
            // Boxes are requested here, during setup and ahead of the timed loops; the surfaces
            // get the same call below.
            nux_box(crv);
            crvs.push_back(crv);
            pts.push_back(p);
        }
        int st = 0;
        const double O[3] = {0, 0, kCsxPlaneZ}, N[3] = {0, 0, 1}, C[3] = {0, 0, 0};
        double lo[3] = {-3, -3, -3}, hi[3] = {3, 3, 3};
        nux_mmbox b{lo, hi};
        srf[0] = nux_srf_ipl(O, N, &b);
        const double P0[3] = {0, 0, -3}, P1[3] = {0, 0, 3};
        // The axis runs from z = -3 to z = 3, so this cylinder has finite height, unlike the
        // peer's.
        srf[1] = nux_srf_cyl(P0, P1, 1.5, &st);
        srf[2] = nux_srf_sph(C, 2.0, &st);
        double D[3] = {0, 0, 1};
        srf[3] = nux_srf_tor(C, D, 2.0, 0.8, &st);
        for (NUX_SURFACE *x : srf)
            nux_box(x);
        // Bicubic over [-3, 3]^2 (x, y at the Greville abscissae of its
        // uniform knots 0 .. 8) with heights in [-1, 1].
        const int n = kCsxFreeSpans, np = n + 3;
        for (int k = 0; k < 3; ++k)
            free_knots.push_back(0.0);
        for (int k = 0; k <= n; ++k)
            free_knots.push_back(k);
        for (int k = 0; k < 3; ++k)
            free_knots.push_back(n);
        // The u index i runs fastest, matching the layout noted at free_pts; BM_CsxFree_occt reads
        // the array back with the same formula. There are 11 x 11 points.
        for (int j = 0; j < np; ++j)
            for (int i = 0; i < np; ++i) {
                // The average of three consecutive knots makes x linear in u. For i = 0 it is 0,
                // giving x = -3; for i = 1 it is (0 + 0 + 1) / 3, giving x = -2.75; for i = 10 it
                // is 8, giving x = 3.
                const double gi = (free_knots[i + 1] + free_knots[i + 2] + free_knots[i + 3]) / 3.0;
                const double gj = (free_knots[j + 1] + free_knots[j + 2] + free_knots[j + 3]) / 3.0;
                free_pts.push_back(-3.0 + 6.0 * gi / n);
                free_pts.push_back(-3.0 + 6.0 * gj / n);
                free_pts.push_back(csx_bench_uniform(s, -1.0, 1.0));
            }
        free = nux_srf_array(3, n, free_knots.data() + 1, 3, n, free_knots.data() + 1, 0, 0, free_pts.data(), 3, 0,
                             &st);
        nux_box(free);
    }
};

CsxBenchData &csx_bench_data()
{
    // A function-local static is constructed once, on the first call. Callers fetch it before
    // their timed loop, which keeps construction out of the measurement.
    static CsxBenchData d;
    return d;
}

double csx_bench_eps(int kind)
{
    // The plane takes the coarser tolerance; every other kind, the free-form surface included,
    // takes 1e-6.
    return kind == 0 ? 0.001 : 1e-6;
}

/* kind 4: the free-form surface. */
int csx_bench_run_nux(CsxBenchData &D, int kind)
{
    int n = 0;
    for (NUX_CURVE *c : D.crvs) {
        // A header is built and released for each curve, so its setup and teardown count towards
        // the measured time.
        NUX_XCS_HEADER *h = nux_bld_csxh_eps(c, kind == 4 ? D.free : D.srf[kind], csx_bench_eps(kind), nullptr);
        int st = 0;
        nux_x_crv_srf_eps(h, &st);
        // The results form a ring: the walk ends on returning to the head, and a null head means
        // no crossing. Three records a, b, c with c linking back to a add 3.
        if (NUX_CSXD_EPS *r = h->csxd0)
            do {
                ++n;
                r = r->next;
            } while (r != h->csxd0);
        // Must follow the walk, since the records are reached through the header.
        nux_db_csxh_eps(&h);
    }
    return n;
}

void BM_CsxAna_nux(benchmark::State &st)
{
    CsxBenchData &D = csx_bench_data();
    const int kind = static_cast<int>(st.range(0));
    for (auto _ : st)
        benchmark::DoNotOptimize(csx_bench_run_nux(D, kind));
    st.counters["crossings"] = csx_bench_run_nux(D, kind);
    // An item is one curve against one surface, so the reported rate can be compared across kinds
    // and libraries.
    st.SetItemsProcessed(st.iterations() * kCsxCurves);
}
BENCHMARK(BM_CsxAna_nux)->DenseRange(0, 3);

void BM_CsxFree_nux(benchmark::State &st)
{
    CsxBenchData &D = csx_bench_data();
    for (auto _ : st)
        benchmark::DoNotOptimize(csx_bench_run_nux(D, 4));
    st.counters["crossings"] = csx_bench_run_nux(D, 4);
    st.SetItemsProcessed(st.iterations() * kCsxCurves);
}
BENCHMARK(BM_CsxFree_nux);

#ifdef NUX_CSX_BENCH_OCCT
// Rebuilds a kernel curve from its flat point array. OpenCASCADE wants 1-based arrays and distinct
// knots with multiplicities in place of a repeated knot vector.
Handle(Geom_BSplineCurve) csx_bench_occ_curve(const std::vector<double> &pts)
{
    const int np = (int)pts.size() / 3;
    TColgp_Array1OfPnt poles(1, np);
    for (int i = 0; i < np; ++i)
        poles.SetValue(i + 1, gp_Pnt(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]));
    TColStd_Array1OfReal k(1, kCsxSpans + 1);
    TColStd_Array1OfInteger mult(1, kCsxSpans + 1);
    for (int i = 0; i <= kCsxSpans; ++i) {
        k.SetValue(i + 1, i);
        // Multiplicity 4 at both ends clamps the cubic. The sum 4 + 9 + 4 = 17 equals 13 poles +
        // degree 3 + 1, which the constructor requires.
        mult.SetValue(i + 1, i == 0 || i == kCsxSpans ? 4 : 1);
    }
    return new Geom_BSplineCurve(poles, k, mult, 3);
}

// Same radii and positions as the kernel surfaces in CsxBenchData; a change to either set has to
// be made in both.
Handle(Geom_Surface) csx_bench_occ_surface(int kind)
{
    const gp_Ax3 ax(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    switch (kind) {
    case 0:
        return new Geom_Plane(gp_Pnt(0, 0, kCsxPlaneZ), gp_Dir(0, 0, 1));
    case 1:
        return new Geom_CylindricalSurface(ax, 1.5);
    case 2:
        return new Geom_SphericalSurface(ax, 2.0);
    default:
        return new Geom_ToroidalSurface(ax, 2.0, 0.8);
    }
}

void BM_CsxAna_occt(benchmark::State &st)
{
    CsxBenchData &D = csx_bench_data();
    const int kind = static_cast<int>(st.range(0));
    std::vector<Handle(Geom_Curve)> crvs;
    for (const auto &p : D.pts)
        crvs.push_back(csx_bench_occ_curve(p));
    Handle(Geom_Surface) s = csx_bench_occ_surface(kind);
    // One intersector is reused for all curves; each Perform replaces the previous result, so
    // points are counted before the next call.
    GeomAPI_IntCS inter;
    auto run = [&] {
        int n = 0;
        for (const Handle(Geom_Curve) &c : crvs) {
            inter.Perform(c, s);
            // A failed intersection adds nothing to the count.
            if (inter.IsDone()) {
                // The cylinder is unbounded there; count what lies in the
                // kernel's height range.
                for (int i = 1; i <= inter.NbPoints(); ++i)
                    n += kind != 1 || std::fabs(inter.Point(i).Z()) <= 3.0 ? 1 : 0;
            }
        }
        return n;
    };
    for (auto _ : st)
        benchmark::DoNotOptimize(run());
    st.counters["crossings"] = run();
    st.SetItemsProcessed(st.iterations() * kCsxCurves);
}
BENCHMARK(BM_CsxAna_occt)->DenseRange(0, 3);

void BM_CsxFree_occt(benchmark::State &st)
{
    CsxBenchData &D = csx_bench_data();
    std::vector<Handle(Geom_Curve)> crvs;
    for (const auto &p : D.pts)
        crvs.push_back(csx_bench_occ_curve(p));
    const int n = kCsxFreeSpans, np = n + 3;
    TColgp_Array2OfPnt poles(1, np, 1, np);
    for (int j = 0; j < np; ++j)
        for (int i = 0; i < np; ++i) {
            // Index i is the u direction and becomes the first pole index, so u and v keep their
            // kernel meaning.
            const double *P = &D.free_pts[3 * (j * np + i)];
            poles.SetValue(i + 1, j + 1, gp_Pnt(P[0], P[1], P[2]));
        }
    TColStd_Array1OfReal k(1, n + 1);
    TColStd_Array1OfInteger mult(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        k.SetValue(i + 1, i);
        mult.SetValue(i + 1, i == 0 || i == n ? 4 : 1);
    }
    // Both directions have the same 8 uniform spans, so one knot array and one multiplicity array
    // serve for u and v.
    Handle(Geom_Surface) s = new Geom_BSplineSurface(poles, k, k, mult, mult, 3, 3);
    GeomAPI_IntCS inter;
    auto run = [&] {
        int cnt = 0;
        for (const Handle(Geom_Curve) &c : crvs) {
            inter.Perform(c, s);
            if (inter.IsDone())
                cnt += inter.NbPoints();
        }
        return cnt;
    };
    for (auto _ : st)
        benchmark::DoNotOptimize(run());
    st.counters["crossings"] = run();
    st.SetItemsProcessed(st.iterations() * kCsxCurves);
}
BENCHMARK(BM_CsxFree_occt);
#endif

#ifdef NUX_CSX_BENCH_SISL
void BM_CsxAna_sisl(benchmark::State &st)
{
    CsxBenchData &D = csx_bench_data();
    std::vector<SISLCurve *> crvs;
    // SISL takes the full 17-knot vector and the order, 4, rather than the degree. The last
    // argument asks it to copy the arrays, so the shared data is not handed over despite the
    // const_cast.
    for (const auto &p : D.pts)
        crvs.push_back(newCurve(kCsxSpans + 3, 4, const_cast<double *>(D.knots.data()), const_cast<double *>(p.data()),
                                1, 3, 1));
    const double eps = csx_bench_eps(0);
    auto run = [&] {
        int n = 0;
        for (SISLCurve *c : crvs) {
            int jpt = 0, jcrv = 0, stat = 0;
            double *gpar = nullptr;
            SISLIntcurve **wcrv = nullptr;
            double P[3] = {0, 0, kCsxPlaneZ}, N[3] = {0, 0, 1};
            s1850(c, P, N, 3, 0.0, eps, &jpt, &gpar, &jcrv, &wcrv, &stat);
            // Isolated points and intersection intervals each count as one crossing.
            n += jpt + jcrv;
            // SISL allocates both result arrays anew for each curve and leaves them to the caller.
            // This is the C library's free, not the surface member of the same name in
            // CsxBenchData.
            if (gpar)
                free(gpar);
            if (wcrv)
                freeIntcrvlist(wcrv, jcrv);
        }
        return n;
    };
    for (auto _ : st)
        benchmark::DoNotOptimize(run());
    st.counters["crossings"] = run();
    st.SetItemsProcessed(st.iterations() * kCsxCurves);
    for (SISLCurve *c : crvs)
        freeCurve(c);
}
// The argument is not read; it labels the row with the plane's kind so that it lines up with the
// other sides.
BENCHMARK(BM_CsxAna_sisl)->Arg(0);
#endif

} // namespace
