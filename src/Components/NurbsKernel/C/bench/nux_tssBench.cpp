// Face tessellation beside OpenCASCADE's BRepMesh_IncrementalMesh on the
// same surfaces (a wavy bicubic of 8 x 8 spans, /0, and the rational
// sphere, /1) at chord tolerances 1e-2, 1e-3 and 1e-4 (second argument 0,
// 1, 2; BRepMesh's linear deflection set to the same value, its angular
// deflection left loose at 0.5 so that the chord decides). Counters: tris,
// the triangle count; tris_per_s; dev, the largest distance of a triangle's
// centroid from the surface (closest-point search), measured outside the
// timing.
// Also the grid evaluators beside point-by-point evaluation on n x n grids
// uniform in every span.
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tssgrid.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#if defined(KR_HAVE_OCCT_MESH)
#include "NurbsKernel/C/tests/nux_srfOcctUtil.h"
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <Precision.hxx>
#include <TopoDS_Face.hxx>
#include <sstream>
#include <string>
#define NUX_TSS_BENCH_OCCT 1
#endif

namespace {

const double kTssBenchTol[3] = {1e-2, 1e-3, 1e-4};

NUX_SURFACE *tssbench_surface(int kind)
{
    nux_init();
    if (kind == 0)
        return nuxtest::grid_surface(3, 3, 8, 8, 3, {}, {}, 0, [](int i, int j, double *P) {
            P[0] = i;
            P[1] = j;
            P[2] = 0.8 * std::sin(0.7 * i) * std::cos(0.5 * j);
        });
    const double C[3] = {0, 0, 0};
    int st = 0;
    return nux_srf_sph(C, 2.0, &st);
}

// Distance of the triangle's centroid from the surface (closest-point
// search started at the parameter centroid).
double tssbench_dev(NUX_SURFACE *s, const double *a, const double *b, const double *c, const double *uva,
                    const double *uvb, const double *uvc)
{
    const double C[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    double uv[2] = {(uva[0] + uvb[0] + uvc[0]) / 3, (uva[1] + uvb[1] + uvc[1]) / 3}, S[3];
    if (rma_clspt_srf(s, C, 1, uv) < 0 || nux_eval2_0(uv[0], uv[1], s, S) < 0)
        return 0;
    return std::sqrt((S[0] - C[0]) * (S[0] - C[0]) + (S[1] - C[1]) * (S[1] - C[1]) + (S[2] - C[2]) * (S[2] - C[2]));
}

// Tolerances 1e-2, 1e-3, 1e-4; the main command's quick mode
// (scripts/run.sh) leaves 1e-4, seconds a face on both sides, to the full run.
void tssFaceArgs(benchmark::internal::Benchmark *b)
{
    const int finest = std::getenv("KR_BENCH_QUICK") != nullptr ? 1 : 2;
    for (int tol = 0; tol <= finest; ++tol)
        for (int shape : {0, 1})
            b->Args({shape, tol});
}

void BM_TssFace_nux(benchmark::State &state)
{
    nuxtest::HeldSrf s(tssbench_surface(static_cast<int>(state.range(0))));
    const double tol = kTssBenchTol[state.range(1)];
    NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
    nux_tss_setup_subd_crit_ftol(setup, tol);
    int tris = 0;
    for (auto _ : state) {
        NUX_TSS_MESH *m = nullptr;
        nux_tss_face(s.s, setup, &m);
        tris = m ? m->num_poly : 0;
        benchmark::DoNotOptimize(tris);
        nux_tss_return_mesh(&m);
    }
    NUX_TSS_MESH *m = nullptr;
    nux_tss_face(s.s, setup, &m);
    double dev = 0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        if (p->num_edge != 3)
            continue;
        const NUX_TSS_EDGE *e = p->edge0;
        dev = std::fmax(dev, tssbench_dev(s.s, e->vert[0]->xyz, e->pnext->vert[0]->xyz, e->pprev->vert[0]->xyz,
                                          e->end[0].uv, e->pnext->end[0].uv, e->pprev->end[0].uv));
    }
    nux_tss_return_mesh(&m);
    nux_tss_return_setup(&setup);
    state.counters["tris"] = tris;
    state.counters["tris_per_s"] = benchmark::Counter(static_cast<double>(tris), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["dev"] = dev;
}
BENCHMARK(BM_TssFace_nux)->Apply(tssFaceArgs)->Unit(benchmark::kMillisecond);

#if defined(NUX_TSS_BENCH_OCCT)
// The triangulation as the face's text form carries it: nodes, (u, v)
// nodes and triangles (the installed headers cannot open Poly_Triangulation).
struct TssBenchOcctMesh {
    std::vector<double> xyz, uv;
    std::vector<int> tri;
};

TssBenchOcctMesh tssbench_occt_mesh(const TopoDS_Face &face)
{
    TssBenchOcctMesh m;
    std::ostringstream out;
    BRepTools::Write(face, out);
    std::istringstream in(out.str());
    std::string word;
    while (in >> word && word != "Triangulations") {
    }
    int count = 0;
    if (!(in >> count) || count < 1)
        return m;
    std::string head;
    std::getline(in, head);
    std::getline(in, head);
    std::istringstream hs(head);
    std::vector<double> h;
    for (double x; hs >> x;)
        h.push_back(x);
    if (h.size() < 4)
        return m;
    const int nodes = static_cast<int>(h[0]), tris = static_cast<int>(h[1]);
    const bool has_uv = h[2] != 0, has_normals = h.size() >= 5 && h[3] != 0;
    m.xyz.resize(static_cast<size_t>(3 * nodes));
    for (double &x : m.xyz)
        in >> x;
    if (has_uv) {
        m.uv.resize(static_cast<size_t>(2 * nodes));
        for (double &x : m.uv)
            in >> x;
    }
    (void)has_normals; // normals follow the triangles
    m.tri.resize(static_cast<size_t>(3 * tris));
    for (int &x : m.tri)
        in >> x;
    return m;
}

// OpenCASCADE: the face made once; each call cleans the previous
// triangulation and meshes again, as a caller re-meshing at a new
// tolerance does.
void BM_TssFace_occt(benchmark::State &state)
{
    nuxtest::HeldSrf s(tssbench_surface(static_cast<int>(state.range(0))));
    const double tol = kTssBenchTol[state.range(1)];
    Handle(Geom_BSplineSurface) occ = nuxtest::occt_bspline_surface(s.s);
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(occ, Precision::Confusion());
    for (auto _ : state) {
        BRepTools::Clean(face);
        BRepMesh_IncrementalMesh mesher(face, tol, Standard_False, 0.5, Standard_False);
        benchmark::DoNotOptimize(&mesher);
    }
    const TssBenchOcctMesh m = tssbench_occt_mesh(face);
    const int tris = static_cast<int>(m.tri.size() / 3);
    double dev = 0;
    if (!m.uv.empty())
        for (int i = 0; i < tris; ++i) {
            const int *t = &m.tri[static_cast<size_t>(3 * i)];
            dev = std::fmax(dev, tssbench_dev(s.s, &m.xyz[static_cast<size_t>(3 * (t[0] - 1))],
                                              &m.xyz[static_cast<size_t>(3 * (t[1] - 1))],
                                              &m.xyz[static_cast<size_t>(3 * (t[2] - 1))],
                                              &m.uv[static_cast<size_t>(2 * (t[0] - 1))],
                                              &m.uv[static_cast<size_t>(2 * (t[1] - 1))],
                                              &m.uv[static_cast<size_t>(2 * (t[2] - 1))]));
        }
    state.counters["tris"] = tris;
    state.counters["tris_per_s"] = benchmark::Counter(static_cast<double>(tris), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["dev"] = dev;
}
BENCHMARK(BM_TssFace_occt)->Apply(tssFaceArgs)->Unit(benchmark::kMillisecond);
#endif

// Grids of n x n points, n - 1 a multiple of the bicubic's 8 spans.
struct TssBenchGrid {
    std::vector<double> u, pts;
    std::vector<double *> cells;
    std::vector<double **> rows;
    explicit TssBenchGrid(int n) : u(static_cast<size_t>(n)), pts(static_cast<size_t>(3 * n * n)), cells(static_cast<size_t>(n * n)), rows(static_cast<size_t>(n))
    {
        for (int i = 0; i < n; ++i)
            u[static_cast<size_t>(i)] = 8.0 * i / (n - 1);
        for (int i = 0; i < n * n; ++i)
            cells[static_cast<size_t>(i)] = &pts[static_cast<size_t>(3 * i)];
        for (int i = 0; i < n; ++i)
            rows[static_cast<size_t>(i)] = &cells[static_cast<size_t>(i * n)];
    }
};

void tssbench_grid(benchmark::State &state, int which)
{
    nuxtest::HeldSrf s(tssbench_surface(0));
    const int n = static_cast<int>(state.range(0));
    TssBenchGrid g(n);
    for (auto _ : state) {
        if (which == 0) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    nux_eval2_0(g.u[static_cast<size_t>(i)], g.u[static_cast<size_t>(j)], s.s, g.rows[static_cast<size_t>(i)][j]);
        } else if (which == 1) {
            nux_tss_grid_eval_bs_srf(n, g.u.data(), n, g.u.data(), s.s, g.rows.data());
        } else {
            nux_tss_grid_eval_fdiff(n, g.u.data(), n, g.u.data(), s.s, g.rows.data());
        }
        benchmark::DoNotOptimize(g.pts.data());
    }
    state.counters["points_per_s"] = benchmark::Counter(static_cast<double>(n) * n, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TssGrid_point(benchmark::State &state) { tssbench_grid(state, 0); }
void BM_TssGrid_iso(benchmark::State &state) { tssbench_grid(state, 1); }
void BM_TssGrid_fdiff(benchmark::State &state) { tssbench_grid(state, 2); }
BENCHMARK(BM_TssGrid_point)->Arg(57)->Arg(249)->Arg(497)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TssGrid_iso)->Arg(57)->Arg(249)->Arg(497)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TssGrid_fdiff)->Arg(57)->Arg(249)->Arg(497)->Unit(benchmark::kMicrosecond);

} // namespace
