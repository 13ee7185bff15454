// Projection of many points onto one compact surface: the class layer's
// nuxCompactSurfacePointProjector (one projector kept for the surface, its
// span table and patches built lazily) beside OpenCASCADE's
// GeomAPI_ProjectPointOnSurf (initialised once for the surface and its
// domain, then Perform per point, as its users do for many points). Both
// see the same 20 x 20-span bicubic and the same 100,000 points near it,
// one query per iteration. Distances are compared outside the timing:
// maxexcess is how far the projector's distance exceeds the peer's.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "NurbsKernel/Classes/nuxSurfaceProjector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
// Defined just when the OpenCASCADE headers are included, so the peer further down is compiled
// only where they are available.
#define NUX_NUXIPROJ_BENCH_OCCT 1
#endif

namespace {

const int kNuxiProjSpans = 20, kNuxiProjDeg = 3, kNuxiProjPoints = 100000;

// The surface and the query points shared by both benchmarks. Points are stored as x, y, z
// triples, with point k starting at pts[3 * k].
struct NuxiProjData {
    krNUX::nuxCompactSurface srf;
    std::vector<double> pts;

    NuxiProjData()
    {
        nux_init();
        const int n = kNuxiProjSpans, m = kNuxiProjDeg, c = n + m;
        srf.initialize(n, n, m, m, 0, 0, 3, false);
        // Knot indices run from -m to n + m. Clamping them to [0, n] repeats each end knot m + 1
        // times: indices -3 to 0 all give 0, 1 to 19 give themselves, and 20 to 23 all give 20.
        for (int i = -m; i <= n + m; ++i) {
            srf.knotU(i) = i < 0 ? 0.0 : (i > n ? n : i);
            srf.knotV(i) = srf.knotU(i);
        }
        for (int j = 0; j < c; ++j)
            for (int i = 0; i < c; ++i) {
                double *p = srf.CV(i, j);
                // The control points lie on an integer grid, so x and y run from 0 to 22 while u
                // and v run from 0 to 20. A point's x and y are therefore not its parameters.
                p[0] = i;
                p[1] = j;
                p[2] = 0.8 * std::sin(0.7 * i) * std::cos(0.5 * j);
            }
        // The knots and control points were written through references and pointers, so the
        // surface is told of the change before eval() is used below.
        srf.modified();
        uint64_t s = 4242;
        auto rnd = [&s](double a, double b) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            // The shift leaves the upper 53 bits, and dividing by 2^53 maps them to [0, 1) before
            // scaling to the range a to b. The fixed start value gives the same sequence on each
            // run.
            return a + (b - a) * (static_cast<double>(s >> 11) / 9007199254740992.0);
        };
        pts.reserve(3 * kNuxiProjPoints);
        for (int k = 0; k < kNuxiProjPoints; ++k) {
            double P[3];
            srf.eval(rnd(0, n), rnd(0, n), P);
            // Moves the surface point by at most 0.3 in x and y and 0.5 in z, so each query lies
            // within about 0.66 of the surface.
            pts.insert(pts.end(), {P[0] + rnd(-0.3, 0.3), P[1] + rnd(-0.3, 0.3), P[2] + rnd(-0.5, 0.5)});
        }
    }
};

NuxiProjData &nuxiproj_data()
{
    // Built on the first call, by whichever benchmark runs first and before its timed loop, then
    // shared by the others.
    static NuxiProjData d;
    return d;
}

void BM_NuxiSrfProjector(benchmark::State &st)
{
    NuxiProjData &D = nuxiproj_data();
    krNUX::nuxCompactSurfacePointProjector proj(D.srf);
    int k = 0;
    for (auto _ : st) {
        double u = 0, v = 0;
        benchmark::DoNotOptimize(
            proj.project(krLinear::Point(&D.pts[static_cast<size_t>(3 * k)]), u, v));
        benchmark::DoNotOptimize(u);
        // Wraps round to the first point, since the iteration count may exceed the number of
        // points.
        k = k + 1 == kNuxiProjPoints ? 0 : k + 1;
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_NuxiSrfProjector);

#ifdef NUX_NUXIPROJ_BENCH_OCCT
Handle(Geom_BSplineSurface) nuxiproj_occt_surface(const NuxiProjData &D)
{
    const int n = kNuxiProjSpans, c = n + kNuxiProjDeg;
    TColgp_Array2OfPnt poles(1, c, 1, c);
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < c; ++i) {
            const double *p = D.srf.CV(i, j);
            poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
        }
    // OpenCASCADE takes distinct knots with multiplicities: 21 knots, counted 4 times at the ends
    // and once between. That makes 4 + 19 + 4 = 27, which matches 23 poles + degree 3 + 1 and
    // repeats the kernel's clamped knots.
    TColStd_Array1OfReal k(1, n + 1);
    TColStd_Array1OfInteger m(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        k.SetValue(i + 1, i);
        m.SetValue(i + 1, (i == 0 || i == n) ? kNuxiProjDeg + 1 : 1);
    }
    return new Geom_BSplineSurface(poles, k, k, m, m, kNuxiProjDeg, kNuxiProjDeg);
}

void BM_NuxiSrfProjector_occt(benchmark::State &st)
{
    NuxiProjData &D = nuxiproj_data();
    Handle(Geom_BSplineSurface) s = nuxiproj_occt_surface(D);
    GeomAPI_ProjectPointOnSurf proj;
    proj.Init(s, 0, kNuxiProjSpans, 0, kNuxiProjSpans);
    int k = 0;
    for (auto _ : st) {
        const double *P = &D.pts[static_cast<size_t>(3 * k)];
        proj.Perform(gp_Pnt(P[0], P[1], P[2]));
        benchmark::DoNotOptimize(proj.NbPoints());
        k = k + 1 == kNuxiProjPoints ? 0 : k + 1;
    }
    st.SetItemsProcessed(st.iterations());
    // Accuracy, untimed, over the first 2000 points.
    krNUX::nuxCompactSurfacePointProjector mine(D.srf);
    // Starting at zero means a result of 0 says that the kernel was no farther away than the peer
    // at any compared point.
    double worst = 0.0;
    for (int q = 0; q < 2000; ++q) {
        const double *P = &D.pts[static_cast<size_t>(3 * q)];
        proj.Perform(gp_Pnt(P[0], P[1], P[2]));
        double u = 0, v = 0, S[3];
        // LowerDistance() needs at least one solution, so a point where either side finds none is
        // left out of the comparison.
        if (proj.NbPoints() == 0 || !mine.project(krLinear::Point(P), u, v))
            continue;
        // The distance is measured from the surface evaluated at the returned u and v, which also
        // checks that those parameters belong to the point found.
        D.srf.eval(u, v, S);
        const double d = std::sqrt((S[0] - P[0]) * (S[0] - P[0]) + (S[1] - P[1]) * (S[1] - P[1]) +
                                   (S[2] - P[2]) * (S[2] - P[2]));
        worst = std::fmax(worst, d - proj.LowerDistance());
    }
    st.counters["maxexcess"] = worst;
}
BENCHMARK(BM_NuxiSrfProjector_occt);
#endif

} // namespace
