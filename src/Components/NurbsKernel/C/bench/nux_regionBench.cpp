// Surface and face areas beside OpenCASCADE's face properties. The kernel's
// nux_area_srf (whole parameter rectangle) and nux_mp_area_fac (a face
// bounded by the surface's own boundary) beside BRepGProp::SurfaceProperties
// with its adaptive Gauss integration, on faces made by
// BRepBuilderAPI_MakeFace from the same B-spline surfaces: a smooth bicubic
// of 8 x 8 spans (/0), a bicubic with a crease along a triple knot (/1) and
// the rational sphere with its two poles (/2). Both sides are asked for the
// same relative accuracy, 1e-6 (the kernel as an absolute tolerance of 1e-6
// times the area). Counters: err, the relative error of the area against a
// reference at 1e-11; evals, the kernel's integrand evaluations per call,
// counted in one untimed call through the same integrator.
#include "NurbsKernel/C/integrals/nux_integ.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>

#if defined(KR_HAVE_OCCT_TOPO)
#include "NurbsKernel/C/tests/nux_srfOcctUtil.h"
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <TopoDS_Face.hxx>
#define NUX_REGION_BENCH_OCCT 1
#endif

namespace {

constexpr double kRegionBenchEps = 1e-6;

NUX_SURFACE *regionbench_surface(int kind)
{
    nux_init();
    if (kind == 0)
        return nuxtest::grid_surface(3, 3, 8, 8, 3, {}, {}, 0, [](int i, int j, double *P) {
            P[0] = i;
            P[1] = j;
            P[2] = 0.8 * std::sin(0.7 * i) * std::cos(0.5 * j);
        });
    if (kind == 1) {
        // A triple knot at u = 2 leaves the surface C0 there: a crease.
        const std::vector<double> uk = {0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4};
        return nuxtest::grid_surface(3, 3, 6, 4, 3, uk, {}, 0, [](int i, int j, double *P) {
            P[0] = i;
            P[1] = j;
            P[2] = 0.6 * std::fabs(i - 4.0) + 0.2 * std::sin(1.1 * j);
        });
    }
    const double C[3] = {0, 0, 0};
    int st = 0;
    return nux_srf_sph(C, 2.0, &st);
}

double regionbench_area(NUX_SURFACE *s, double tol)
{
    double a = 0.0;
    nux_area_srf(s, tol, &a);
    return a;
}

struct RegionbenchCount {
    NUX_SURFACE *srf;
    long long n;
};

double regionbench_counted(const double *uv, void *data)
{
    auto *c = static_cast<RegionbenchCount *>(data);
    ++c->n;
    return nux_area_srf_fn(uv, &c->srf);
}

void BM_RegionArea_nux(benchmark::State &state)
{
    nuxtest::HeldSrf s(regionbench_surface(static_cast<int>(state.range(0))));
    const double ref = regionbench_area(s.s, 1e-11);
    const double tol = kRegionBenchEps * ref;
    double a = 0.0;
    for (auto _ : state) {
        nux_area_srf(s.s, tol, &a);
        benchmark::DoNotOptimize(a);
    }
    RegionbenchCount c{s.s, 0};
    double v = 0.0;
    nux_intgr_srf(s.s, regionbench_counted, &c, tol, &v);
    state.counters["err"] = std::fabs(a - ref) / ref;
    state.counters["evals"] = static_cast<double>(c.n);
}
BENCHMARK(BM_RegionArea_nux)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_RegionFaceArea_nux(benchmark::State &state)
{
    NUX_SURFACE *s = regionbench_surface(static_cast<int>(state.range(0)));
    const double ref = regionbench_area(s, 1e-11);
    NUX_FACE *face = nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, nux_bld_srf_bnd(s, 0));
    double a = 0.0, e = 0.0;
    for (auto _ : state) {
        nux_mp_area_fac(face, kRegionBenchEps * ref, kRegionBenchEps, &a, &e);
        benchmark::DoNotOptimize(a);
    }
    RegionbenchCount c{s, 0};
    double v = 0.0;
    NUX_SURFACE *fs = nullptr;
    nux_integ_face(face, regionbench_counted, &c, &fs, kRegionBenchEps * ref, kRegionBenchEps, 0, &v, &e);
    state.counters["err"] = std::fabs(a - ref) / ref;
    state.counters["evals"] = static_cast<double>(c.n);
    nux_db_face(&face);
}
BENCHMARK(BM_RegionFaceArea_nux)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

#if defined(NUX_REGION_BENCH_OCCT)
// OpenCASCADE: the face made once, its properties asked with the same
// relative accuracy, a fresh property record each call as its users do.
void BM_RegionArea_occt(benchmark::State &state)
{
    nuxtest::HeldSrf s(regionbench_surface(static_cast<int>(state.range(0))));
    const double ref = regionbench_area(s.s, 1e-11);
    Handle(Geom_BSplineSurface) occ = nuxtest::occt_bspline_surface(s.s);
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(occ, Precision::Confusion());
    double a = 0.0;
    for (auto _ : state) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(face, props, kRegionBenchEps);
        a = props.Mass();
        benchmark::DoNotOptimize(a);
    }
    state.counters["err"] = std::fabs(a - ref) / ref;
}
BENCHMARK(BM_RegionArea_occt)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
