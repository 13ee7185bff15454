// Constant-radius fillets between surfaces: the rolling-ball fillet
// (as_rbf_srf_srf) and the fillet over the offset spine with circular
// sections (nux_rbf_srf_srf) beside OpenCASCADE's BRepFilletAPI_MakeFillet
// on the same edges: /0 a box edge (two planes at a right angle, radius 1),
// /1 the top edge of a cylinder of radius 1 (plane and cylinder, radius
// 0.25); /2 two bicubic sheets, /3 a bicubic sheet and a plane (no peer
// solid for either). Counters: u spans of the fillet surfaces, the rolling
// ball's cross sections and the largest deviation from the analytic blend
// (cylinder, torus) at dense samples, all taken outside the timing.
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fillets/nux_filsrf.h"
#include "NurbsKernel/C/fillets/nux_pfi.h"
#include "NurbsKernel/C/fillets/nux_rbf.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/tests/nux_filTestUtil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(KR_HAVE_OCCT_FILLET)
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include "NurbsKernel/C/tests/nux_filOcctUtil.h"
#endif

namespace {

// The two surfaces of a case, the radius and the analytic deviation.
struct FilCase {
    // Both surfaces belong to this object and are freed by its destructor, so a case should stay
    // in one place and not be copied.
    NUX_SURFACE *a = nullptr, *b = nullptr;
    double r = 1.0;
    // The case number from the benchmark argument. It also picks the formula in deviation(); from
    // 2 upwards there is none.
    int kind = 0;

    explicit FilCase(int k) : kind(k)
    {
        nux_init();
        if (k == 0) {
            a = nuxtest::fil_ceiling(-1, 2, 3, 0.0);
            b = nuxtest::fil_wall(1, -2, 1, 3);
        } else if (k == 1) {
            a = nuxtest::fil_ceiling(-2, 2, 4, 0.0);
            // Walks the control net, along unext outside and vnext inside, and moves the stored
            // points by -2 in y. Nodes that carry no point are passed over.
            for (NUX_SNODE *n = a->node0; n; n = n->unext)
                for (NUX_SNODE *m = n; m; m = m->vnext)
                    if (m->Pw)
                        m->Pw[1] -= 2.0;
            // The axis runs from z = -3 to z = 1, so the cylinder passes through the plane z = 0
            // instead of ending on it, and the two surfaces truly cross.
            const double P0[3] = {0, 0, -3}, P1[3] = {0, 0, 1};
            int st = 0;
            b = nux_srf_cyl(P0, P1, 1.0, &st);
            nux_srf_trns(b); // normal into the cylinder
            // The ball's centre then runs on a circle of radius 1 - 0.25 = 0.75 at z = -0.25, the
            // numbers used in deviation(). A change of radius here has to be carried over there
            // and to the OpenCASCADE benchmark.
            r = 0.25;
        } else {
            // A gently curved sheet: i from 0 to 4 takes x from -1 to 2, j from 0 to 4 takes y
            // from 0 to 6, and z stays between 0 and 0.32.
            a = nuxtest::grid_surface(3, 3, 2, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
                P[0] = -1.0 + 0.75 * i;
                P[1] = 1.5 * j;
                P[2] = 0.05 * (i - 2) * (i - 2) + 0.03 * j;
            });
            // The second sheet stands near x = 1 and crosses the first, with z from -1 to 2. Its y
            // falls from 6 to 0 as i grows; letting it rise would turn the cross product of the i
            // and j directions to the other side.
            b = k == 2 ? nuxtest::grid_surface(3, 3, 2, 2, 3, {}, {}, 0,
                                               [](int i, int j, double *P) {
                                                   P[0] = 1.0 + 0.04 * (j - 2) * (j - 2) - 0.02 * i;
                                                   P[1] = 1.5 * (4 - i);
                                                   P[2] = -1.0 + 0.75 * j;
                                               })
                       : nuxtest::fil_wall(1, -1, 2, 6);
            r = 0.5;
        }
    }
    ~FilCase()
    {
        nux_delete(&a);
        nux_delete(&b);
    }

    // Cross sections the rolling ball fits through: its set-up and
    // densification run on their own.
    int sections(double tol, double ang) const
    {
        // The tolerance is raised to NUX_tol_dist at least and then capped at half the angle, the
        // cap having the last word: 0.02 with an angle of 0.01 becomes 0.005.
        tol = std::fmin(std::fmax(tol, NUX_tol_dist), ang / 2.0);
        as_pfi_h *h = as_pfi_bld_h(a, b, tol, tol, ang, r, r);
        int n = 0;
        // Zero means that the set-up succeeded. Otherwise the count stays 0, and the handle is
        // released below in either case.
        if (as_pfi_initial(h) == 0) {
            as_pfi_srf *s = h->strips;
            for (int i = 0; s && i < h->n_strip; ++i, s = s->next) {
                // Densifying has to come before n_xse is read, or the count would miss the
                // sections it adds.
                as_rbf_densify(h, s);
                n += s->n_xse;
            }
        }
        as_pfi_db_h(&h);
        return n;
    }

    double deviation(NUX_SURFACE *s) const
    {
        // -1 stands for "no analytic blend to compare with". Callers that fold it into a maximum
        // starting at 0 lose it, so they test the kind before they report the value.
        if (kind >= 2 || !s)
            return -1.0;
        double d[4], worst = 0.0;
        // The domain comes back as u start, v start, u end, v end, hence the pairs d[0], d[2] and
        // d[1], d[3]. The grid has 41 by 11 points, borders included.
        nux_domain(s, d);
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 10; ++j) {
                double P[3];
                nux_eval2_0(d[0] + i * (d[2] - d[0]) / 40, d[1] + j * (d[3] - d[1]) / 10, s, P);
                // Signed distance from the exact blend. The box blend is a cylinder of radius 1
                // about the line x = 0, z = -1: (0, y, 0) gives 1 - 1 = 0. The other is a torus:
                // (1, 0, -0.25) on the cylinder gives hypot(0.25, 0) - 0.25 = 0.
                const double e = kind == 0 ? std::hypot(P[0], P[2] + 1.0) - 1.0
                                           : std::hypot(std::hypot(P[0], P[1]) - 0.75, P[2] + 0.25) - 0.25;
                worst = std::fmax(worst, std::fabs(e));
            }
        return worst;
    }
};

void BM_Fillet_rbf(benchmark::State &state)
{
    FilCase c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int err = 0;
        as_fillets_list *l = as_rbf_srf_srf(c.a, c.b, c.r, 1e-3, 0.01, 1e-5, &err);
        benchmark::DoNotOptimize(l);
        // The list is freed within the iteration, so the time covers building and releasing the
        // fillets.
        as_db_fillets_list(&l, 0);
    }
    int err = 0;
    as_fillets_list *l = as_rbf_srf_srf(c.a, c.b, c.r, 1e-3, 0.01, 1e-5, &err);
    double spans = 0.0, dev = 0.0;
    for (as_fillets_list_entry *e = l ? l->first : nullptr; e; e = e->next) {
        // Spans are added up over the strips, while the deviation keeps the worst strip.
        spans += e->fil->srf->nu;
        dev = std::fmax(dev, c.deviation(e->fil->srf));
    }
    state.counters["strips"] = l ? l->n : 0;
    state.counters["spans"] = spans;
    // Given the same tolerance and angle as the fillet calls above; the figure describes those
    // fillets only while they agree.
    state.counters["sections"] = c.sections(1e-3, 0.01);
    if (c.kind < 2)
        state.counters["dev"] = dev;
    state.counters["err"] = err;
    as_db_fillets_list(&l, 0);
}
BENCHMARK(BM_Fillet_rbf)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Fillet_offset(benchmark::State &state)
{
    FilCase c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int err = 0;
        // The radius is passed twice, and tolerance and angle match those of the rolling-ball
        // benchmark so that the two can be compared.
        NUX_SRFS_LIST *l = nux_rbf_srf_srf(c.a, c.b, c.r, c.r, 0, 1e-3, 0.01, &err);
        benchmark::DoNotOptimize(l);
        if (l)
            nux_db_srfl(&l);
    }
    int err = 0;
    NUX_SRFS_LIST *l = nux_rbf_srf_srf(c.a, c.b, c.r, c.r, 0, 1e-3, 0.01, &err);
    double spans = 0.0, dev = 0.0;
    // A null list ends the loop at once and leaves spans and deviation at 0.
    for (int i = 0; l && i < nux_count(l); ++i) {
        auto *s = static_cast<NUX_SURFACE *>(nux_index(l, i));
        spans += s->nu;
        dev = std::fmax(dev, c.deviation(s));
    }
    state.counters["surfaces"] = l ? nux_count(l) : 0;
    state.counters["spans"] = spans;
    if (c.kind < 2)
        state.counters["dev"] = dev;
    state.counters["err"] = err;
    if (l)
        nux_db_srfl(&l);
}
BENCHMARK(BM_Fillet_offset)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

#if defined(KR_HAVE_OCCT_FILLET)
// The peer's own road: the solid built once, the fillet made per
// iteration on its edge.
void BM_Fillet_occt(benchmark::State &state)
{
    TopoDS_Shape solid;
    TopoDS_Edge edge;
    double r = 1.0;
    if (state.range(0) == 0) {
        solid = nuxtest::occt_box();
        edge = nuxtest::occt_box_edge(solid);
    } else {
        // The solid stands on z = -3 with height 3, so its top rim lies at z = 0, where the
        // kernel's case has its edge.
        solid = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -3), gp_Dir(0, 0, 1)), 1.0, 3.0).Shape();
        r = 0.25;
        for (TopExp_Explorer ex(solid, TopAbs_EDGE); ex.More(); ex.Next()) {
            const TopoDS_Edge e = TopoDS::Edge(ex.Current());
            BRepAdaptor_Curve cu(e);
            // Picks the rim by shape and height: the bottom circle lies at z = -3 and the seam is
            // a line. The explorer meets the rim once from each adjoining face, and the later
            // visit is kept.
            if (cu.GetType() == GeomAbs_Circle && std::fabs(cu.Value(cu.FirstParameter()).Z()) < 1e-9)
                edge = e;
        }
    }
    for (auto _ : state) {
        TopoDS_Shape s = nuxtest::occt_box_fillet(solid, edge, r);
        benchmark::DoNotOptimize(s);
    }
    // The blend is looked up by its surface type, a cylinder for the box and a torus for the rim,
    // on a fillet made once more outside the timing.
    const TopoDS_Face f = nuxtest::occt_fillet_face(nuxtest::occt_box_fillet(solid, edge, r),
                                                    state.range(0) == 0 ? GeomAbs_Cylinder : GeomAbs_Torus);
    // Stays at -1 when no such face was found, so a missing fillet is not mistaken for an exact
    // one.
    double dev = -1.0;
    if (!f.IsNull()) {
        BRepAdaptor_Surface s(f);
        dev = 0.0;
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 10; ++j) {
                const gp_Pnt P = s.Value(s.FirstUParameter() + i * (s.LastUParameter() - s.FirstUParameter()) / 40,
                                         s.FirstVParameter() + j * (s.LastVParameter() - s.FirstVParameter()) / 10);
                // The same formulas and the same 41 by 11 grid as FilCase::deviation; they must
                // change together for the two counters to stay comparable.
                const double e = state.range(0) == 0
                                     ? std::hypot(P.X(), P.Z() + 1.0) - 1.0
                                     : std::hypot(std::hypot(P.X(), P.Y()) - 0.75, P.Z() + 0.25) - 0.25;
                dev = std::fmax(dev, std::fabs(e));
            }
    }
    state.counters["dev"] = dev;
}
BENCHMARK(BM_Fillet_occt)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
