// Face/face intersection nux_x_fac_fac_eps (fitting tolerance 1e-4) on
// whole faces, beside OpenCASCADE's GeomAPI_IntSS (tolerance 1e-6) on the
// faces' surfaces; the peer gives untrimmed curves only, the kernel also
// the boundary points, the pieces inside both faces and their trimming
// edges on both faces. Pairs: 0 a plane face against a cylinder face (two
// lines, closed form), 1 two crossing bicubic faces of 4 x 4 spans
// (general road). Counters: pieces (curves for the peer) and success (1
// when the run gave a result without a status). BM_Xff_occt_section runs
// OpenCASCADE's BRepAlgoAPI_Section on the same bounded faces, with
// parameter curves on both and approximated edges, the work closest to
// the kernel's trimmed pieces; its pieces are the section's edges.
#include "NurbsKernel/C/ffx/nux_xffdrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_IntSS.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax3.hxx>
#define NUX_XFF_BENCH_OCCT 1
#endif
#if defined(KR_HAVE_OCCT_ALGO) && defined(KR_HAVE_OCCT_BOOL) && defined(KR_HAVE_OCCT_TOPO)
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>
#define NUX_XFF_BENCH_OCCT_SECTION 1
#endif

namespace {

const int kXffSpans = 4, kXffPoles = kXffSpans + 3;

// Bicubic poles over [0, 1]^2, u fastest, on uniform clamped knots.
struct XffBenchGrid {
    std::vector<double> knots, pts;
    template <class F> explicit XffBenchGrid(F height)
    {
        knots.assign(3, 0.0);
        for (int k = 0; k <= kXffSpans; ++k)
            knots.push_back(static_cast<double>(k) / kXffSpans);
        knots.insert(knots.end(), 3, 1.0);
        for (int j = 0; j < kXffPoles; ++j)
            for (int i = 0; i < kXffPoles; ++i) {
                const double x = (knots[i + 1] + knots[i + 2] + knots[i + 3]) / 3.0;
                const double y = (knots[j + 1] + knots[j + 2] + knots[j + 3]) / 3.0;
                pts.insert(pts.end(), {x, y, height(x, y)});
            }
    }
    NUX_SURFACE *surface()
    {
        int st = 0;
        return nux_srf_array(3, kXffSpans, knots.data() + 1, 3, kXffSpans, knots.data() + 1, 0, 0, pts.data(), 3, 0,
                             &st);
    }
};

struct XffBenchData {
    XffBenchGrid wave, tilt;
    NUX_FACE *A[2] = {nullptr, nullptr}, *B[2] = {nullptr, nullptr};
    XffBenchData()
        : wave([](double x, double y) { return 0.1 * std::sin(6.0 * x) * std::cos(4.0 * y); }),
          tilt([](double x, double y) { return 0.6 * (x - 0.5) + 0.05 * y * y; })
    {
        nux_init();
        const double P0[3] = {-2, -2, 0}, P1[3] = {2, -2, 0}, P2[3] = {-2, 2, 0};
        const double C0[3] = {-1.5, 0, 0.5}, C1[3] = {1.5, 0, 0.5};
        int st = 0;
        A[0] = nux_face_srf(nux_srf_pln(P0, P1, P2));
        B[0] = nux_face_srf(nux_srf_cyl(C0, C1, 1.0, &st));
        A[1] = nux_face_srf(wave.surface());
        B[1] = nux_face_srf(tilt.surface());
    }
};

XffBenchData &xff_bench_data()
{
    static XffBenchData d;
    return d;
}

int xff_bench_count(NUX_TEDL *l)
{
    int n = 0;
    for (NUX_TEDL *r = l; r; r = r->next == l ? nullptr : r->next)
        ++n;
    return n;
}

void BM_Xff_nux(benchmark::State &st)
{
    XffBenchData &D = xff_bench_data();
    const int k = static_cast<int>(st.range(0));
    int pieces = 0, status = 0;
    for (auto _ : st) {
        NUX_XFF_HEADER h{};
        h.fA = D.A[k], h.fB = D.B[k], h.ftol = 1e-4;
        nux_x_fac_fac_eps(&h, &status);
        pieces = xff_bench_count(h.nteAdp);
        benchmark::DoNotOptimize(h.nteAdp);
        nux_db_tedl(&h.nteAdp);
        nux_db_tedl(&h.nteBdp);
    }
    st.counters["pieces"] = pieces;
    st.counters["success"] = status == 0 && pieces > 0 ? 1 : 0;
}
BENCHMARK(BM_Xff_nux)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

#ifdef NUX_XFF_BENCH_OCCT
Handle(Geom_Surface) xff_bench_occ(const XffBenchGrid &g)
{
    TColgp_Array2OfPnt poles(1, kXffPoles, 1, kXffPoles);
    for (int j = 0; j < kXffPoles; ++j)
        for (int i = 0; i < kXffPoles; ++i) {
            const double *P = &g.pts[static_cast<size_t>(3 * (j * kXffPoles + i))];
            poles.SetValue(i + 1, j + 1, gp_Pnt(P[0], P[1], P[2]));
        }
    TColStd_Array1OfReal kn(1, kXffSpans + 1);
    TColStd_Array1OfInteger mult(1, kXffSpans + 1);
    for (int i = 0; i <= kXffSpans; ++i) {
        kn.SetValue(i + 1, static_cast<double>(i) / kXffSpans);
        mult.SetValue(i + 1, i == 0 || i == kXffSpans ? 4 : 1);
    }
    return new Geom_BSplineSurface(poles, kn, kn, mult, mult, 3, 3);
}

void BM_Xff_occt(benchmark::State &st)
{
    XffBenchData &D = xff_bench_data();
    const int k = static_cast<int>(st.range(0));
    Handle(Geom_Surface) a, b;
    if (k == 0) {
        a = new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
        b = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0.5), gp_Dir(1, 0, 0)), 1.0);
    } else {
        a = xff_bench_occ(D.wave);
        b = xff_bench_occ(D.tilt);
    }
    GeomAPI_IntSS inter;
    for (auto _ : st) {
        inter.Perform(a, b, 1e-6);
        benchmark::DoNotOptimize(inter.IsDone());
    }
    const int n = inter.IsDone() ? inter.NbLines() : 0;
    st.counters["pieces"] = n;
    st.counters["success"] = inter.IsDone() && n > 0 ? 1 : 0;
}
BENCHMARK(BM_Xff_occt)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
#endif

#ifdef NUX_XFF_BENCH_OCCT_SECTION
// The kernel's faces as bounded faces: the plane's square [-2, 2]^2 at
// z = 0, the whole cylinder of radius 1 about x over x in [-1.5, 1.5] at
// z = 0.5, the bicubics over [0, 1]^2.
void BM_Xff_occt_section(benchmark::State &st)
{
    XffBenchData &D = xff_bench_data();
    const int k = static_cast<int>(st.range(0));
    TopoDS_Face a, b;
    if (k == 0) {
        a = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), -2.0, 2.0, -2.0, 2.0).Face();
        Handle(Geom_Surface) cyl = new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(-1.5, 0, 0.5), gp_Dir(1, 0, 0)), 1.0);
        b = BRepBuilderAPI_MakeFace(cyl, 0.0, 2.0 * M_PI, 0.0, 3.0, 1e-7).Face();
    } else {
        a = BRepBuilderAPI_MakeFace(xff_bench_occ(D.wave), 1e-7).Face();
        b = BRepBuilderAPI_MakeFace(xff_bench_occ(D.tilt), 1e-7).Face();
    }
    int pieces = 0;
    bool done = false;
    for (auto _ : st) {
        BRepAlgoAPI_Section sec(a, b, Standard_False);
        sec.ComputePCurveOn1(Standard_True);
        sec.ComputePCurveOn2(Standard_True);
        sec.Approximation(Standard_True);
        sec.Build();
        done = sec.IsDone() && !sec.HasErrors();
        pieces = 0;
        if (done)
            for (TopExp_Explorer e(sec.Shape(), TopAbs_EDGE); e.More(); e.Next())
                ++pieces;
        benchmark::DoNotOptimize(pieces);
    }
    st.counters["pieces"] = pieces;
    st.counters["success"] = done && pieces > 0 ? 1 : 0;
}
BENCHMARK(BM_Xff_occt_section)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
