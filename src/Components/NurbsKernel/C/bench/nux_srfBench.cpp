// Surface normals with principal curvatures, and copy-and-trim, beside
// OpenCASCADE. Curvatures: the kernel's nux_curva_srf (principal curvatures
// and directions) and GeomLProp_SLProps kept for the surface and moved with
// SetParameters (normal, principal curvatures and directions), both on a
// bicubic of 20 x 20 spans and the rational sphere at the same 4096
// parameters per iteration: random (/0 bicubic, /1 sphere) or a 64 x 64
// grid taken row by row (/2 bicubic, /3 sphere). Copy and trim: nux_srf_copy and
// nux_srf_sub_trim of a bicubic of n x n spans to the middle half of its
// domain beside Geom_BSplineSurface::Copy and Segment, the copy released
// in both; the kernel's side reports how the pool laid out a copy made
// after the timed rounds (node_seq, pt_seq).
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include "NurbsKernel/C/tests/nux_srfOcctUtil.h"
#include <GeomLProp_SLProps.hxx>
#define NUX_SRF_BENCH_OCCT 1
#endif

namespace {

NUX_SURFACE *srfbench_bicubic(int spans)
{
    return nuxtest::grid_surface(3, 3, spans, spans, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.8 * std::sin(0.7 * i) * std::cos(0.5 * j);
    });
}

struct SrfbenchCurv {
    NUX_SURFACE *srf[2];
    std::vector<double> uv[4]; // random for srf[k] at k, grid at k + 2
    SrfbenchCurv()
    {
        nux_init();
        srf[0] = srfbench_bicubic(20);
        const double C[3] = {0, 0, 0};
        int st = 0;
        srf[1] = nux_srf_sph(C, 2.0, &st);
        unsigned seed = 12345;
        for (int k = 0; k < 2; ++k) {
            double d[4];
            nuxtest::srf_domain(srf[k], d);
            for (int i = 0; i < 4096; ++i) {
                seed = seed * 1103515245u + 12345u;
                const double a = ((seed >> 8) % 100000) / 100000.0;
                seed = seed * 1103515245u + 12345u;
                const double b = 0.02 + 0.96 * ((seed >> 8) % 100000) / 100000.0; // off the poles
                uv[k].push_back(d[0] + a * (d[2] - d[0]));
                uv[k].push_back(d[1] + b * (d[3] - d[1]));
            }
            for (int j = 0; j < 64; ++j)
                for (int i = 0; i < 64; ++i) {
                    uv[k + 2].push_back(d[0] + (i + 0.5) / 64.0 * (d[2] - d[0]));
                    uv[k + 2].push_back(d[1] + (0.02 + 0.96 * (j + 0.5) / 64.0) * (d[3] - d[1]));
                }
        }
    }
};

SrfbenchCurv &srfbench_curv()
{
    static SrfbenchCurv data;
    return data;
}

void BM_SrfCurvature_nux(benchmark::State &state)
{
    SrfbenchCurv &d = srfbench_curv();
    const int k = static_cast<int>(state.range(0));
    NUX_SURFACE *s = d.srf[k % 2];
    const std::vector<double> &uv = d.uv[k];
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < uv.size(); i += 2) {
            double kk[2], dir[6];
            int err = 0;
            nux_curva_srf(s, uv[i], uv[i + 1], kk, dir, nullptr, nullptr, nullptr, &err);
            sum += kk[0] + kk[1] + dir[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(uv.size() / 2));
}
BENCHMARK(BM_SrfCurvature_nux)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// Pool slots are multiples of 16 bytes.
ptrdiff_t srfbench_slot(size_t bytes) { return static_cast<ptrdiff_t>((bytes + 15) / 16 * 16); }

void srfbench_layout(const NUX_SURFACE *c, benchmark::State &state)
{
    const ptrdiff_t node_slot = srfbench_slot(sizeof(NUX_SNODE));
    const ptrdiff_t pt_slot = srfbench_slot(sizeof(double) * static_cast<size_t>(c->dim + (c->ratu || c->ratv ? 1 : 0)));
    const char *prev_node = nullptr, *prev_pt = nullptr;
    double nodes = 0, nodes_seq = 0, pts = 0, pts_seq = 0;
    NUX_SNODE *row = c->node0;
    while (row->vprev)
        row = row->vprev;
    while (row->uprev)
        row = row->uprev;
    for (; row; row = row->vnext)
        for (NUX_SNODE *nd = row; nd; nd = nd->unext) {
            const char *a = reinterpret_cast<const char *>(nd);
            nodes_seq += prev_node && a - prev_node == node_slot;
            nodes += prev_node != nullptr;
            prev_node = a;
            if (nd->Pw) {
                const char *p = reinterpret_cast<const char *>(nd->Pw);
                pts_seq += prev_pt && p - prev_pt == pt_slot;
                pts += prev_pt != nullptr;
                prev_pt = p;
            }
        }
    state.counters["node_seq"] = nodes > 0 ? nodes_seq / nodes : 0.0;
    state.counters["pt_seq"] = pts > 0 ? pts_seq / pts : 0.0;
}

void BM_SrfCopyTrim_nux(benchmark::State &state)
{
    nux_init();
    const int n = static_cast<int>(state.range(0));
    nuxtest::HeldSrf s(srfbench_bicubic(n));
    double d[4];
    nuxtest::srf_domain(s.s, d);
    const double lo[2] = {d[0] + 0.25 * (d[2] - d[0]), d[1] + 0.25 * (d[3] - d[1])};
    const double hi[2] = {d[0] + 0.75 * (d[2] - d[0]), d[1] + 0.75 * (d[3] - d[1])};
    for (auto _ : state) {
        NUX_SURFACE *c = nux_srf_copy(s.s, nullptr);
        nux_srf_sub_trim(lo, hi, c);
        benchmark::DoNotOptimize(c->node0);
        nux_delete(&c);
    }
    // How the pool lays out the next copy after all these rounds: the share
    // of nodes (points) that sit in the slot right after the one before, in
    // the order the grid is built. Cache misses follow from a low share.
    NUX_SURFACE *c = nux_srf_copy(s.s, nullptr);
    srfbench_layout(c, state);
    nux_delete(&c);
}
BENCHMARK(BM_SrfCopyTrim_nux)->Arg(20)->Arg(100);

#if defined(NUX_SRF_BENCH_OCCT)
// OpenCASCADE: one property object per surface, moved point to point.
void BM_SrfCurvature_occt(benchmark::State &state)
{
    SrfbenchCurv &d = srfbench_curv();
    const int k = static_cast<int>(state.range(0));
    Handle(Geom_BSplineSurface) occ = nuxtest::occt_bspline_surface(d.srf[k % 2]);
    const std::vector<double> &uv = d.uv[k];
    GeomLProp_SLProps props(occ, 2, 1e-9);
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < uv.size(); i += 2) {
            props.SetParameters(uv[i], uv[i + 1]);
            if (!props.IsCurvatureDefined())
                continue;
            gp_Dir dmax, dmin;
            props.CurvatureDirections(dmax, dmin);
            sum += props.MinCurvature() + props.MaxCurvature() + props.Normal().X() + dmax.X();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(uv.size() / 2));
}
BENCHMARK(BM_SrfCurvature_occt)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// OpenCASCADE: Copy and Segment of the same net.
void BM_SrfCopyTrim_occt(benchmark::State &state)
{
    nux_init();
    const int n = static_cast<int>(state.range(0));
    nuxtest::HeldSrf s(srfbench_bicubic(n));
    Handle(Geom_BSplineSurface) occ = nuxtest::occt_bspline_surface(s.s);
    double u0, u1, v0, v1;
    occ->Bounds(u0, u1, v0, v1);
    for (auto _ : state) {
        Handle(Geom_BSplineSurface) c = Handle(Geom_BSplineSurface)::DownCast(occ->Copy());
        c->Segment(u0 + 0.25 * (u1 - u0), u0 + 0.75 * (u1 - u0), v0 + 0.25 * (v1 - v0), v0 + 0.75 * (v1 - v0));
        benchmark::DoNotOptimize(c->NbUPoles());
    }
}
BENCHMARK(BM_SrfCopyTrim_occt)->Arg(20)->Arg(100);
#endif

} // namespace
