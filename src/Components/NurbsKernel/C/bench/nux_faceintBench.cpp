// Areas of trimmed faces on a surface of many spans beside OpenCASCADE's
// BRepGProp::SurfaceProperties on the same faces: a wavy bicubic of 8 x 8
// spans cut to a disc (/0) and to a square with a round hole (/1). The
// kernel covers such faces with the polygons of a coarse tessellation; the
// peer's face is built from the same surface with the same parameter-space
// circle and lines as pcurves. Both sides are asked for the same relative
// accuracy, 1e-6 (the kernel as an absolute tolerance of 1e-6 times the
// area). Counters: err, the relative distance from the kernel's area at
// 1e-11 (for the peer it is the agreement of the two); evals, the
// kernel's integrand evaluations per call, counted in one untimed call;
// result, the kernel's result code (1: the value was not met).
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tests/nux_faceTestUtil.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(KR_HAVE_OCCT_TOPO)
#include "NurbsKernel/C/tests/nux_srfOcctUtil.h"
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <GCE2d_MakeSegment.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2d.hxx>
#define NUX_FACEINT_BENCH_OCCT 1
#endif

namespace {

constexpr double kFaceIntBenchEps = 1e-6;
// The disc, or the hole, and the square around the hole.
constexpr double kFaceIntCx = 4.0, kFaceIntCy = 4.2, kFaceIntR = 2.5, kFaceIntHoleR = 2.0;
constexpr double kFaceIntLo = 0.5, kFaceIntHi = 7.5;

// x = u, y = v at the Greville abscissae of 8 spans over [0, 8], wavy z.
NUX_SURFACE *faceintbench_surface()
{
    std::vector<double> k = {0, 0};
    for (int i = 0; i <= 8; ++i)
        k.push_back(i);
    k.push_back(8);
    k.push_back(8);
    std::vector<double> g;
    for (int i = 0; i < 11; ++i)
        g.push_back((k[i] + k[i + 1] + k[i + 2]) / 3.0);
    return nuxtest::grid_surface(3, 3, 8, 8, 3, k, k, 0, [g](int i, int j, double *P) {
        P[0] = g[i];
        P[1] = g[j];
        P[2] = 0.8 * std::sin(0.7 * g[i]) * std::cos(0.5 * g[j]);
    });
}

NUX_SPLINE *faceintbench_circle(double r, bool ccw)
{
    const double P0[2] = {kFaceIntCx + r, kFaceIntCy}, P1[2] = {kFaceIntCx, kFaceIntCy + r},
                 P2[2] = {kFaceIntCx - r, kFaceIntCy};
    int err = 0;
    NUX_SPLINE *c = nux_bs_cir_3pt(P0, P1, P2, 2, &err);
    if (c && !ccw)
        nux_bs_rev_dir(c);
    return c;
}

NUX_FACE *faceintbench_face(int kind)
{
    nux_init();
    NUX_SURFACE *s = faceintbench_surface();
    if (kind == 0)
        return nuxfacetest::face(s, nuxfacetest::loop({faceintbench_circle(kFaceIntR, true)}, 0), {});
    const double a = kFaceIntLo, b = kFaceIntHi;
    return nuxfacetest::face(s, nuxfacetest::polygon({a, a, b, a, b, b, a, b}, 0),
                             {nuxfacetest::loop({faceintbench_circle(kFaceIntHoleR, false)}, 1)});
}

struct FaceintbenchCount {
    NUX_SURFACE *srf;
    long long n;
};

double faceintbench_counted(const double *uv, void *data)
{
    auto *c = static_cast<FaceintbenchCount *>(data);
    ++c->n;
    return nux_area_srf_fn(uv, &c->srf);
}

double faceintbench_reference(NUX_FACE *face)
{
    double a = 0.0, e = 0.0;
    nux_mp_area_fac(face, 1e-11, 1e-11, &a, &e);
    return a;
}

void BM_FaceIntArea_nux(benchmark::State &state)
{
    nuxfacetest::HeldFace f(faceintbench_face(static_cast<int>(state.range(0))));
    const double ref = faceintbench_reference(f.f);
    double a = 0.0, e = 0.0;
    int result = 0;
    for (auto _ : state) {
        result = nux_mp_area_fac(f.f, kFaceIntBenchEps * ref, kFaceIntBenchEps, &a, &e);
        benchmark::DoNotOptimize(a);
    }
    state.counters["result"] = result;
    FaceintbenchCount c{nullptr, 0};
    double v = 0.0;
    nux_integ_face(f.f, faceintbench_counted, &c, &c.srf, kFaceIntBenchEps * ref, kFaceIntBenchEps, 0, &v, &e);
    state.counters["err"] = std::fabs(a - ref) / ref;
    state.counters["evals"] = static_cast<double>(c.n);
}
BENCHMARK(BM_FaceIntArea_nux)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#if defined(NUX_FACEINT_BENCH_OCCT)
TopoDS_Wire faceintbench_occt_circle(const Handle(Geom_Surface) & s, double r, bool ccw)
{
    Handle(Geom2d_Curve) c = new Geom2d_Circle(gp_Ax2d(gp_Pnt2d(kFaceIntCx, kFaceIntCy), gp_Dir2d(1, 0)), r);
    if (!ccw)
        c = c->Reversed();
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(c, s).Edge()).Wire();
}

TopoDS_Face faceintbench_occt_face(NUX_SURFACE *srf, int kind)
{
    Handle(Geom_Surface) s = nuxtest::occt_bspline_surface(srf);
    TopoDS_Face face;
    if (kind == 0) {
        face = BRepBuilderAPI_MakeFace(s, faceintbench_occt_circle(s, kFaceIntR, true), Standard_True).Face();
    } else {
        const double a = kFaceIntLo, b = kFaceIntHi;
        const gp_Pnt2d q[4] = {gp_Pnt2d(a, a), gp_Pnt2d(b, a), gp_Pnt2d(b, b), gp_Pnt2d(a, b)};
        BRepBuilderAPI_MakeWire w;
        for (int i = 0; i < 4; ++i) {
            Handle(Geom2d_TrimmedCurve) seg = GCE2d_MakeSegment(q[i], q[(i + 1) % 4]).Value();
            w.Add(BRepBuilderAPI_MakeEdge(seg, s).Edge());
        }
        BRepBuilderAPI_MakeFace mf(s, w.Wire(), Standard_True);
        mf.Add(faceintbench_occt_circle(s, kFaceIntHoleR, false));
        face = mf.Face();
    }
    BRepLib::BuildCurves3d(face);
    return face;
}

// OpenCASCADE: the face made once, its properties asked with the same
// relative accuracy, a fresh property record each call as its users do.
void BM_FaceIntArea_occt(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    nuxfacetest::HeldFace f(faceintbench_face(kind));
    const double ref = faceintbench_reference(f.f);
    const TopoDS_Face face = faceintbench_occt_face(static_cast<NUX_SURFACE *>(f->srf), kind);
    double a = 0.0;
    for (auto _ : state) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(face, props, kFaceIntBenchEps);
        a = props.Mass();
        benchmark::DoNotOptimize(a);
    }
    state.counters["err"] = std::fabs(a - ref) / ref;
}
BENCHMARK(BM_FaceIntArea_occt)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
