// Surface/surface intersection through the driver nux_x_srf_srf_eps
// (tolerance 1e-6, curves fitted to 1e-4) beside OpenCASCADE's
// GeomAPI_IntSS (tolerance 1e-6) on the same geometry, and SISL's s1859
// (the branch search that gives guide points; its marching is not run)
// on the B-spline pairs. Pairs: 0 a bicubic of 8 x 8 spans with random
// heights against a plane, 1 two crossing bicubics of 8 x 8 spans, 2 a
// sphere against a plane, 3 two crossing cylinders of radii 1 and 0.7
// at right angles, 4 two bicubics of 8 x 8 spans, a bowl and a cap, that
// touch at one point with a common tangent plane, 5 two tori with
// parallel axes whose tubes cross (OpenCASCADE on its analytic surfaces,
// the cylinders trimmed to the same lengths). Counters: curves per run
// and the largest distance of sampled curve points from the two surfaces
// (both measured untimed).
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
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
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

// A clamped cubic needs three poles more than it has spans, so 11 per direction and 121 per
// surface.
const int kSsxSpans = 8, kSsxPoles = kSsxSpans + 3;

// The generator's whole state is s, passed by reference and advanced with unsigned wraparound, so
// a given seed yields the same heights on each run.
double ssx_bench_uniform(uint64_t &s, double lo, double hi)
{
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top 53 bits, which a double holds exactly; dividing by 2^53 gives a
    // fraction in [0, 1), which is then scaled to the range from lo to hi.
    return lo + (hi - lo) * static_cast<double>(s >> 11) / 9007199254740992.0;
}

// Poles of a bicubic over [-3, 3]^2 at the Greville abscissae, u fastest.
struct SsxBenchGrid {
    // The full knot vector has 15 entries, 0 and 8 four times each with 1 to 7 between them; pts
    // holds 121 x, y, z triples. Only the heights differ between grids, so all grids share one
    // parametrisation.
    std::vector<double> knots, pts;
    template <class F> explicit SsxBenchGrid(F height)
    {
        // Three zeros here and the first value of the next loop make the fourfold end knot that
        // clamps the surface to its border poles.
        for (int k = 0; k < 3; ++k)
            knots.push_back(0.0);
        for (int k = 0; k <= kSsxSpans; ++k)
            knots.push_back(k);
        for (int k = 0; k < 3; ++k)
            knots.push_back(kSsxSpans);
        for (int j = 0; j < kSsxPoles; ++j)
            for (int i = 0; i < kSsxPoles; ++i) {
                // Placing poles at knot averages makes x and y exactly linear in u and v, so the
                // surface is a plain height field. For i = 1 the knots 0, 0, 1 average to 1/3,
                // which gives x = -3 + 6 / 24 = -2.75.
                const double gi = (knots[i + 1] + knots[i + 2] + knots[i + 3]) / 3.0;
                const double gj = (knots[j + 1] + knots[j + 2] + knots[j + 3]) / 3.0;
                const double x = -3.0 + 6.0 * gi / kSsxSpans, y = -3.0 + 6.0 * gj / kSsxSpans;
                pts.insert(pts.end(), {x, y, height(x, y)});
            }
    }
    // Each call builds a new surface from the current pts, so changes to the heights must come
    // before it. The kernel's knot vector has one end knot less on each side, 8 + 2 * 3 - 1 = 13
    // entries, hence the start at the second knot.
    NUX_SURFACE *surface()
    {
        int st = 0;
        return nux_srf_array(3, kSsxSpans, knots.data() + 1, 3, kSsxSpans, knots.data() + 1, 0, 0, pts.data(), 3, 0,
                             &st);
    }
};

constexpr int kSsxPairs = 6;
const double kSsxBowl = 0.05; // curvature of the tangent pair's bowl and cap

double ssx_bench_bowl(double x, double y) { return kSsxBowl * (x * x + y * y); }

// The bowl's height at the centre of its domain, where the cap touches it.
double ssx_bench_bowl_bottom()
{
    // This runs from an initialiser of SsxBenchData, before that constructor's body reaches its
    // own nux_init, so the kernel has to be started here as well.
    nux_init();
    SsxBenchGrid bowl(ssx_bench_bowl);
    NUX_SURFACE *s = bowl.surface();
    double P[3] = {0, 0, 0};
    nux_eval2_0(0.5 * kSsxSpans, 0.5 * kSsxSpans, s, P);
    nux_delete(&s);
    return P[2];
}

// Holds the pole grids and the kernel surfaces made from them, with A[k] and B[k] forming pair k.
// The grids stay available because the other libraries' surfaces are built from the same poles.
struct SsxBenchData {
    SsxBenchGrid sheet, wall, flat, bowl, cap;
    NUX_SURFACE *A[kSsxPairs] = {}, *B[kSsxPairs] = {};
    // The bottom height b is computed once and captured by the cap's lambda. As each cap pole is
    // 2b minus the bowl pole, the cap surface is the exact mirror image, and the two meet only at
    // the centre, at height b.
    SsxBenchData()
        : sheet([](double, double) { return 0.0; }), wall([](double x, double) { return 0.5 * x; }),
          flat([](double, double) { return 0.1; }), bowl(ssx_bench_bowl),
          // The bowl mirrored in the horizontal plane through its bottom.
          cap([b = ssx_bench_bowl_bottom()](double x, double y) { return 2.0 * b - ssx_bench_bowl(x, y); })
    {
        nux_init();
        uint64_t s = 7;
        // Index 2 with a step of 3 visits only the z values, leaving x and y on their regular
        // grid. Both loops draw from one stream, so swapping them or changing the pole count
        // alters the geometry of pairs 0 and 1.
        for (size_t k = 2; k < sheet.pts.size(); k += 3)
            sheet.pts[k] = ssx_bench_uniform(s, -0.3, 0.3);
        // Adding to the height keeps the slope of 0.5 * x. The wall's poles thus run from about
        // -1.5 to 1.5 across x and must pass through the sheet, whose poles stay within 0.3 of
        // zero.
        for (size_t k = 2; k < wall.pts.size(); k += 3)
            wall.pts[k] += ssx_bench_uniform(s, -0.2, 0.2);
        A[0] = sheet.surface();
        B[0] = flat.surface();
        A[1] = sheet.surface();
        B[1] = wall.surface();
        // The plane's corners span -3 to 3 at z = 0.5, wide enough for the whole circle cut from
        // the sphere of radius 2, whose radius is sqrt(4 - 0.25), about 1.94.
        const double C[3] = {0, 0, 0}, P0[3] = {-3, -3, 0.5}, P1[3] = {3, -3, 0.5}, P2[3] = {-3, 3, 0.5};
        int st = 0;
        A[2] = nux_srf_sph(C, 2.0, &st);
        B[2] = nux_srf_pln(P0, P1, P2);
        const double z0[3] = {0, 0, -3}, z1[3] = {0, 0, 3}, x0[3] = {-3, 0, 0}, x1[3] = {3, 0, 0};
        // Both cylinders are 6 long and centred on the origin. The thinner one passes right
        // through the other, so the intersection is two separate closed curves.
        A[3] = nux_srf_cyl(z0, z1, 1.0, &st);
        B[3] = nux_srf_cyl(x0, x1, 0.7, &st);
        A[4] = bowl.surface();
        B[4] = cap.surface();
        double axis[3] = {0, 0, 1};
        const double C2[3] = {1.5, 0.3, 0.2};
        A[5] = nux_srf_tor(C, axis, 2.0, 0.6, &st);
        B[5] = nux_srf_tor(C2, axis, 2.0, 0.6, &st);
    }
};

// The data is built on the first call and then shared by all the benchmarks here. They call this
// ahead of their timing loops, so construction is not counted.
SsxBenchData &ssx_bench_data()
{
    static SsxBenchData d;
    return d;
}

// Finds the parameters of the closest point on s, evaluates the surface there and returns the
// straight distance to P.
double ssx_bench_srf_dist(NUX_SURFACE *s, const double *P)
{
    double uv[2] = {0, 0}, Q[3];
    int err = 0;
    nux_cls_pt_srf(s, P, uv, &err);
    nux_eval2_0(uv[0], uv[1], s, Q);
    return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2]));
}

// Samples 101 evenly spaced parameters, both ends included, and returns the largest distance to
// either surface. The callable at(t, P) writes three coordinates, which lets curves of different
// libraries share this measure.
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
    // Each run needs a fresh header, since the driver leaves its curves in it. The caller owns the
    // returned header and releases it with nux_db_ssxh, so building and freeing are part of the
    // timed work.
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
    // One more run after the loop supplies the curves to measure. The list l belongs to this
    // header, so the header is freed only after the counters are set.
    NUX_XSS_3D_HEADER *h = run();
    auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs);
    double dev = 0.0;
    // The list is circular: the walk stops when next leads back to the first entry. A null list
    // skips the loop and reports zero curves.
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
BENCHMARK(BM_Ssx_nux)->DenseRange(0, kSsxPairs - 1)->Unit(benchmark::kMillisecond);

#ifdef NUX_SSX_BENCH_OCCT
// Rebuilds a grid as an OpenCASCADE surface with the same poles and parametrisation. Its arrays
// count from 1 and take the u index first, while pts runs u fastest: pole i = 2, j = 1 starts at 3
// * (11 + 2) = 39.
Handle(Geom_Surface) ssx_bench_occ(const SsxBenchGrid &g)
{
    TColgp_Array2OfPnt poles(1, kSsxPoles, 1, kSsxPoles);
    for (int j = 0; j < kSsxPoles; ++j)
        for (int i = 0; i < kSsxPoles; ++i) {
            const double *P = &g.pts[static_cast<size_t>(3 * (j * kSsxPoles + i))];
            poles.SetValue(i + 1, j + 1, gp_Pnt(P[0], P[1], P[2]));
        }
    // OpenCASCADE wants distinct knots with multiplicities. Nine knots with 4 at the ends and 1
    // inside add up to 15, which is 11 poles + degree 3 + 1.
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
    // Deviation is measured against the kernel's surfaces in D, so the radii, centres and offsets
    // typed in below must stay equal to those in SsxBenchData.
    SsxBenchData &D = ssx_bench_data();
    const int k = static_cast<int>(st.range(0));
    Handle(Geom_Surface) a, b;
    if (k == 2) {
        a = new Geom_SphericalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2.0);
        b = new Geom_Plane(gp_Pnt(0, 0, 0.5), gp_Dir(0, 0, 1));
    } else if (k == 3) {
        Handle(Geom_Surface) za = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, -3), gp_Dir(0, 0, 1)), 1.0);
        Handle(Geom_Surface) xa = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(-3, 0, 0), gp_Dir(1, 0, 0)), 0.7);
        // An OpenCASCADE cylinder is unbounded along its axis. The axis starts at -3, so trimming
        // v to 0 to 6 covers -3 to 3, with u making the full turn.
        a = new Geom_RectangularTrimmedSurface(za, 0.0, 6.283185307179586, 0.0, 6.0);
        b = new Geom_RectangularTrimmedSurface(xa, 0.0, 6.283185307179586, 0.0, 6.0);
    } else if (k == 4) {
        a = ssx_bench_occ(D.bowl);
        b = ssx_bench_occ(D.cap);
    } else if (k == 5) {
        a = new Geom_ToroidalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2.0, 0.6);
        b = new Geom_ToroidalSurface(gp_Ax3(gp_Pnt(1.5, 0.3, 0.2), gp_Dir(0, 0, 1)), 2.0, 0.6);
    } else {
        a = ssx_bench_occ(D.sheet);
        b = ssx_bench_occ(k == 0 ? D.flat : D.wall);
    }
    GeomAPI_IntSS inter;
    for (auto _ : st) {
        inter.Perform(a, b, 1e-6);
        benchmark::DoNotOptimize(inter.IsDone());
    }
    // Repeats the intersection outside the timing so that the result read below is there whatever
    // the loop did.
    inter.Perform(a, b, 1e-6);
    double dev = 0.0;
    // Lines may be read only after a successful run, and they are numbered from 1 to n.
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
BENCHMARK(BM_Ssx_occt)->DenseRange(0, kSsxPairs - 1)->Unit(benchmark::kMillisecond);
#endif

#ifdef NUX_SSX_BENCH_SISL
void BM_Ssx_sisl(benchmark::State &st)
{
    SsxBenchData &D = ssx_bench_data();
    const int k = static_cast<int>(st.range(0));
    // Only pairs 0, 1 and 4 are selected properly; other values would fall through to the cap. The
    // argument list at the registration has to match this choice.
    const SsxBenchGrid &ga = k == 4 ? D.bowl : D.sheet, &gb = k == 0 ? D.flat : k == 1 ? D.wall : D.cap;
    // newSurf takes pointers to non-const data, so it gets copies and the shared grids stay
    // untouched. SISL uses the full knot vector with fourfold ends, and order 4 means degree 3.
    std::vector<double> kn(D.sheet.knots), pa(ga.pts), pb(gb.pts);
    SISLSurf *a = newSurf(kSsxPoles, kSsxPoles, 4, 4, kn.data(), kn.data(), pa.data(), 1, 3, 1);
    SISLSurf *b = newSurf(kSsxPoles, kSsxPoles, 4, 4, kn.data(), kn.data(), pb.data(), 1, 3, 1);
    // With keep false the output pointers are never touched and may be null, so the timed runs
    // skip the measuring.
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
                    // The guide points are parameter pairs on the first surface. They can be
                    // evaluated on the kernel's A[k] because both were built from the same knots
                    // and poles; such a point lies on A[k] by construction, so only the distance
                    // to B[k] is taken.
                    nux_eval2_0(curves[c]->epar1[2 * i], curves[c]->epar1[2 * i + 1], D.A[k], P);
                    *dev = std::fmax(*dev, ssx_bench_srf_dist(D.B[k], P));
                }
        }
        // What s1859 allocated is released on each run, first the curves and then the array that
        // holds them. The freeing is therefore inside the timed part.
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
BENCHMARK(BM_Ssx_sisl)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
#endif

} // namespace
