// Surface fits to gridded samples: 50 x 50 and 200 x 200 samples of
// z = 0.3 sin(2x) cos(1.5y) over [0, 2]^2 fitted within 1e-3 by the
// kernel's point-set driver with the grid's (u, v) (from a flat bicubic
// start) and by its cubic fit of the cloud alone, beside OpenCASCADE's
// GeomAPI_PointsToBSplineSurface (degree 3, C2) on the same grid and
// tolerance; and a curve fitted on a cloud through 1000 points beside
// GeomAPI_PointsToBSpline on the same points. Counters: spans and the
// largest distance of the samples from the result (measured untimed).
#include "NurbsKernel/C/curves/nux_basis.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_pset.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/tests/nux_srfTestUtil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(KR_HAVE_OCCT_ALGO)
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#define NUX_SRFREFIT_BENCH_OCCT 1
#endif

namespace {

// Every fit here, the kernel's and OpenCASCADE's, gets this tolerance, so the span counts can be
// set side by side.
const double kSrfrefitTol = 1e-3;

double srfrefit_bench_z(double x, double y) { return 0.3 * std::sin(2.0 * x) * std::cos(1.5 * y); }

// One sampled grid in two forms: xyz and uv own the numbers, while rows and uvrows hold a pointer
// to each point, the form the kernel's fits take. The pointers lead into the vectors, so those
// must not grow once the pointers are set.
struct SrfrefitGrid {
    int n = 0;
    std::vector<double> xyz, uv;
    std::vector<double *> rows, uvrows;
};

// Each grid is built at its first use and shared afterwards. Sizes other than 50 go to the second
// slot, so callers keep to 50 and 200.
SrfrefitGrid &srfrefit_grid(int n)
{
    static SrfrefitGrid g50, g200;
    SrfrefitGrid &g = n == 50 ? g50 : g200;
    if (g.n == n)
        return g;
    g.n = n;
    // Sample (i, j) gets index i * n + j, with y running fastest. Dividing by n - 1 puts the last
    // sample exactly on 2.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = 2.0 * i / (n - 1), y = 2.0 * j / (n - 1);
            g.xyz.insert(g.xyz.end(), {x, y, srfrefit_bench_z(x, y)});
            g.uv.insert(g.uv.end(), {x, y});
        }
    // Pointers are taken only after both vectors are full, since an insert may move the storage
    // and leave earlier pointers dangling.
    for (int k = 0; k < n * n; ++k) {
        g.rows.push_back(&g.xyz[(size_t)k * 3]);
        g.uvrows.push_back(&g.uv[(size_t)k * 2]);
    }
    return g;
}

/* Largest distance of the grid's points from a kernel surface, by closest
 * points from their own (u, v), or from the middle of the domain for a
 * surface of other parameters. */
double srfrefit_bench_dev(NUX_SURFACE *s, SrfrefitGrid &g, bool own_uv = true)
{
    // -1 stands for no measurement, either because there is no surface or because a closest point
    // was not found. It cannot be mistaken for a distance.
    if (!s)
        return -1.0;
    double w = 0.0;
    const double mid[2] = {0.5 * (*s->node0->u + *s->noden->u), 0.5 * (*s->node0->v + *s->noden->v)};
    // The large grid is thinned to every 7th point, 5715 of 40000. As 7 does not divide 200, the
    // chosen columns shift from row to row.
    for (int k = 0; k < g.n * g.n; k += (g.n > 50 ? 7 : 1)) {
        double uv[2] = {g.uv[(size_t)k * 2], g.uv[(size_t)k * 2 + 1]}, S[3];
        if (!own_uv) {
            uv[0] = mid[0];
            uv[1] = mid[1];
        }
        int err = 0;
        const double *P = g.rows[(size_t)k];
        // uv goes in as the start of the search and comes back as the foot point, which the
        // evaluation below uses.
        if (nux_cls_pt_srf(s, P, uv, &err) != 1)
            return -1.0;
        nux_eval2_0(uv[0], uv[1], s, S);
        w = std::max(w, std::hypot(S[0] - P[0], S[1] - P[1], S[2] - P[2]));
    }
    return w;
}

NUX_SURFACE *srfrefit_bench_start()
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 2, 2, 2}, {0, 0, 0, 2, 2, 2}, 0,
                                 [](int i, int j, double *P) {
                                     // Control points spaced evenly by 2/3 make a single cubic
                                     // span over [0, 2] linear, so the start is S(u, v) = (u, v,
                                     // 0). Each sample's (u, v) then equals its (x, y), and the
                                     // fit only has to lift the surface.
                                     P[0] = 2.0 * i / 3.0;
                                     P[1] = 2.0 * j / 3.0;
                                     P[2] = 0.0;
                                 });
}

// Fits the whole grid as one point set, hence the arrays of length 1. The caller owns the returned
// surface and also keeps start, which serves every round and is deleted once at the end.
NUX_SURFACE *srfrefit_bench_psets(SrfrefitGrid &g, NUX_SURFACE *start)
{
    const int count = g.n * g.n;
    double **const pts[1] = {g.rows.data()};
    double **const uv[1] = {g.uvrows.data()};
    const double tols[1] = {kSrfrefitTol}, fracs[1] = {1.0};
    // The first three values are the pass limit and the span limits in u and v.
    // srfrefit_record_passes repeats them, so a change here has to be made there too.
    const NUX_FFB_OPTS o = {20, 100, 100, 0, 0};
    double worst[2];
    int ok = 0;
    NUX_SURFACE *out = nullptr;
    nux_srf_from_psets_and_uv(1, &count, pts, nullptr, uv, tols, nullptr, fracs, 0.001, nullptr,
                              start, nullptr, &o, worst, &ok, &out);
    return out;
}

void BM_SrfGridFit_psets_nux(benchmark::State &st)
{
    nux_init();
    SrfrefitGrid &g = srfrefit_grid((int)st.range(0));
    NUX_SURFACE *start = srfrefit_bench_start();
    int spans = 0;
    for (auto _ : st) {
        NUX_SURFACE *out = srfrefit_bench_psets(g, start);
        spans = out ? out->nu * out->nv : -1;
        nux_delete(&out);
    }
    // The timed results are gone by now, so one more fit is made off the clock to measure the
    // deviation.
    NUX_SURFACE *out = srfrefit_bench_psets(g, start);
    st.counters["spans"] = spans;
    st.counters["maxdev"] = srfrefit_bench_dev(out, g);
    nux_delete(&out);
    nux_delete(&start);
}
BENCHMARK(BM_SrfGridFit_psets_nux)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_SrfGridFit_cloud_nux(benchmark::State &st)
{
    nux_init();
    SrfrefitGrid &g = srfrefit_grid((int)st.range(0));
    int spans = 0;
    for (auto _ : st) {
        NUX_SURFACE *out = nullptr;
        if (nux_srf_cub_from_pt_set(g.n * g.n, g.rows.data(), kSrfrefitTol, 1.0, 0.001, nullptr,
                                    &out) != 0) {
            // The loop has to be left after SkipWithError, and no spans can be read without a
            // surface.
            st.SkipWithError("the cloud fit made no face");
            break;
        }
        spans = out->nu * out->nv;
        nux_delete(&out);
    }
    NUX_SURFACE *out = nullptr;
    if (nux_srf_cub_from_pt_set(g.n * g.n, g.rows.data(), kSrfrefitTol, 1.0, 0.001, nullptr,
                                &out) == 0) {
        // The cloud fit was never given the grid's (u, v), so its parameters need not agree with
        // them and the search starts from the middle of the domain.
        st.counters["maxdev"] = srfrefit_bench_dev(out, g, false);
        nux_delete(&out);
    }
    st.counters["spans"] = spans;
}
BENCHMARK(BM_SrfGridFit_cloud_nux)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The work the fits cannot leave out, timed alone on the same grids: the
// passes are those the fit makes (run untimed first, the surface of each
// pass kept); per pass every point is projected from its stored (u, v) by
// the bounded foot iteration, and its soft point row is accumulated into
// the normal equations (16 basis products, the 136 entries of the lower
// triangle and the right side of three coordinates; the basis values and
// spans are found as the row needs them). Second argument: 0 both steps,
// 1 the projections alone, 2 the accumulation alone. Beside the fits and
// OpenCASCADE.
struct SrfrefitPasses {
    // Owned copies, one for each pass, released by the destructor. The struct is handed on by
    // reference, since a copy would delete the same surfaces twice.
    std::vector<NUX_SURFACE *> srfs;
    // Two values in uv and three in xyz for each point, in the same point order.
    std::vector<double> uv, xyz;
    // Corners of the parameter box that bounds the projections.
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    ~SrfrefitPasses()
    {
        for (NUX_SURFACE *&s : srfs)
            nux_delete(&s);
    }
};

/* The steps of the point-set driver (cloud = false, options as in
 * srfrefit_bench_psets) or of the face driver over one cloud, each pass's
 * fitted surface copied out. */
void srfrefit_record_passes(SrfrefitGrid &g, bool cloud, SrfrefitPasses &out)
{
    const int count = g.n * g.n;
    double **const pts[1] = {g.rows.data()};
    double **const uv[1] = {g.uvrows.data()};
    const double tols[1] = {kSrfrefitTol}, fracs[1] = {1.0}, wts[1] = {1.0}, ntols[1] = {0.001745};
    const int maxs[2] = {cloud ? 1200 : 100, cloud ? 1200 : 100}, modes[2] = {0, 0};
    NUX_SURFACE *start = cloud ? nullptr : srfrefit_bench_start();
    NUX_FFB *ctx = nux_ffb_create();
    nux_ffb_init(ctx, 0.001, 1000, maxs, modes);
    // The cloud goes in with a weight and a normal tolerance but no parameters. The point set goes
    // in with the grid's (u, v) and neither of those. From here a nonzero r makes every later step
    // be skipped, down to the copying of the results.
    int r = cloud ? nux_ffb_shape_sets_init(ctx, 1, &count, pts, nullptr, nullptr, wts, tols,
                                            ntols, fracs)
                  : nux_ffb_shape_sets_init(ctx, 1, &count, pts, nullptr, uv, nullptr, tols,
                                            nullptr, fracs);
    if (!r)
        r = nux_ffb_psrf_srf_init(ctx, nullptr, start, nullptr);
    if (!r)
        r = nux_ffb_project_for_uv(ctx);
    if (!r)
        r = nux_ffb_log_hard_data(ctx);
    const int limit = cloud ? 1200 : 100 * 100;
    int good = 0;
    double w[2];
    for (int pass = 0; !r && pass < 20; ++pass) {
        if (cloud && (ctx->nu * ctx->nv >= limit || good == 1))
            break;
        // The product alone would not stop a lopsided refinement: 101 x 1 spans is far below 10000
        // but over the limit of 100 in u.
        if (!cloud && (ctx->nu * ctx->nv > limit || ctx->nu > maxs[0] || ctx->nv > maxs[1]))
            break;
        r = nux_ffb_refine_point_sample(ctx) < 0 ? 1 : nux_ffb_fit_srf(ctx);
        // Copied straight after the fit, because the context goes on to refine its own surface and
        // is cleaned up at the end.
        if (!r)
            out.srfs.push_back(nux_srf_copy(ctx->srf, nullptr));
        if (!r)
            r = nux_ffb_check_fit(ctx, &good, w);
        if (r || (!cloud && (pass >= 19 || ctx->nu * ctx->nv >= limit || good == 1)))
            break;
        // A point set gets here only while the fit is not yet good. A cloud whose fit is good
        // skips the refinement and leaves at the head of the next pass, so its last surface stays
        // as fitted.
        if (!cloud || good == 0)
            nux_ffb_srf_refine(ctx);
    }
    // The box comes from psrf where the context has one, otherwise from the fitted surface. It has
    // to be read before the cleanup below.
    NUX_SURFACE *box = ctx->psrf ? ctx->psrf : ctx->srf;
    out.lo[0] = *box->node0->u;
    out.lo[1] = *box->node0->v;
    out.hi[0] = *box->noden->u;
    out.hi[1] = *box->noden->v;
    // Takes the parameters as they stand after the last pass. With no sets or no parameters
    // nothing is copied, and the caller sees the empty uv as a run without passes.
    for (int k = 0; ctx->sets && ctx->sets->uv && k < count; ++k) {
        out.uv.insert(out.uv.end(), ctx->sets->uv[k], ctx->sets->uv[k] + 2);
        out.xyz.insert(out.xyz.end(), g.rows[(size_t)k], g.rows[(size_t)k] + 3);
    }
    nux_ffb_cleanup(&ctx);
    if (start)
        nux_delete(&start);
}

/* Distinct knots of one direction (0 u, 1 v) with the two outer copies of
 * each end a clamped cubic has, as the basis routine reads them. */
std::vector<double> srfrefit_flat_knots(const NUX_SURFACE *s, int dir)
{
    std::vector<double> k;
    for (NUX_SNODE *nd = s->node0; nd; nd = dir ? nd->vnext : nd->unext) {
        const double x = dir ? *nd->v : *nd->u;
        // Only a larger value is taken, so a repeated knot is stored once.
        if (k.empty() || x > k.back())
            k.push_back(x);
        if (nd == s->noden || (dir ? *nd->v >= *s->noden->v : *nd->u >= *s->noden->u))
            break;
    }
    // Nodes at 0, 1, 2 become 0, 0, 0, 1, 2, 2, 2: five values more than there are spans.
    k.insert(k.begin(), 2, k.front());
    k.insert(k.end(), 2, k.back());
    return k;
}

// Records the passes off the clock, then replays their projections and accumulation in the timed
// loop. Nothing is solved and no projection is stored, so each round does the same work from the
// same parameters.
void BM_SrfGridFit_Floor(benchmark::State &st, bool cloud)
{
    nux_init();
    SrfrefitGrid &g = srfrefit_grid((int)st.range(0));
    SrfrefitPasses ps;
    srfrefit_record_passes(g, cloud, ps);
    const int np = (int)ps.uv.size() / 2;
    if (ps.srfs.empty() || np == 0) {
        st.SkipWithError("the fit made no pass");
        return;
    }
    struct Knots {
        std::vector<double> u, v;
        int nu, nv;
    };
    std::vector<Knots> kn;
    for (NUX_SURFACE *s : ps.srfs) {
        Knots k{srfrefit_flat_knots(s, 0), srfrefit_flat_knots(s, 1), 0, 0};
        // Spans + 1 distinct knots and 4 added copies: 8 values mean 3 spans.
        k.nu = (int)k.u.size() - 5;
        k.nv = (int)k.v.size() - 5;
        kn.push_back(std::move(k));
    }
    std::vector<double> A, rhs;
    const bool project = st.range(1) != 2, accumulate = st.range(1) != 1;
    for (auto _ : st) {
        for (size_t p = 0; p < ps.srfs.size(); ++p) {
            NUX_SURFACE *s = ps.srfs[p];
            for (int i = 0; project && i < np; ++i) {
                double out[2], S[3], N[3], dev;
                benchmark::DoNotOptimize(nux_pt_nrm_srf_it3(s, &ps.xyz[(size_t)i * 3],
                                                            &ps.uv[(size_t)i * 2], ps.lo, ps.hi,
                                                            out, S, N, &dev));
            }
            if (!accumulate)
                continue;
            const Knots &k = kn[p];
            // Control points of this pass: 10 x 10 spans give 13 x 13 = 169, and a full matrix of
            // 169 x 169 entries.
            const int ncu = k.nu + 3, ncp = ncu * (k.nv + 3);
            // Clearing the matrix is inside the timing on purpose of the count: each pass needs a
            // zeroed one.
            A.assign((size_t)ncp * ncp, 0.0);
            rhs.assign((size_t)ncp * 3, 0.0);
            // The spans carry over from point to point. Neighbouring samples lie close together,
            // so the walks below usually take few steps, in either direction.
            int su = 0, sv = 0;
            for (int i = 0; i < np; ++i) {
                const double u = ps.uv[(size_t)i * 2], v = ps.uv[(size_t)i * 2 + 1];
                const double *P = &ps.xyz[(size_t)i * 3];
                // Skips the two added copies, so ku[su] is the left end of span su while the basis
                // routine can still read two knots before it, even at su = 0.
                const double *ku = k.u.data() + 2, *kv = k.v.data() + 2;
                // The bound on su keeps a parameter at the end of the domain in the last span:
                // with 4 spans over [0, 2], u = 2 stays in span 3.
                while (su + 1 < k.nu && u >= ku[su + 1])
                    ++su;
                while (su > 0 && u < ku[su])
                    --su;
                while (sv + 1 < k.nv && v >= kv[sv + 1])
                    ++sv;
                while (sv > 0 && v < kv[sv])
                    --sv;
                double Bu[4], Bv[4], a[16];
                int col[16];
                nux_basis_eval_nth(ku + su, 3, u, Bu, 0);
                nux_basis_eval_nth(kv + sv, 3, v, Bv, 0);
                for (int x = 0; x < 4; ++x)
                    for (int y = 0; y < 4; ++y) {
                        a[x * 4 + y] = Bu[x] * Bv[y];
                        // Control points are numbered with u fastest. With su = 2, sv = 1 and ncu
                        // = 13, x = 1 and y = 3 give 4 * 13 + 3 = 55.
                        col[x * 4 + y] = (sv + y) * ncu + su + x;
                    }
                for (int x = 0; x < 16; ++x) {
                    // The factor 2 comes from differentiating the squared distance. It is on both
                    // sides of the equations, so it does not change their solution.
                    const double gx = 2.0 * a[x];
                    double *row = &A[(size_t)col[x] * ncp];
                    // Stopping at x adds each pair of the sixteen columns once, as the matrix is
                    // symmetric.
                    for (int y = 0; y <= x; ++y)
                        row[col[y]] += gx * a[y];
                    for (int c = 0; c < 3; ++c)
                        rhs[(size_t)col[x] * 3 + c] += gx * P[c];
                }
            }
            // The sums are never solved, so the compiler has to be told that they are used.
            benchmark::DoNotOptimize(A.data());
            benchmark::DoNotOptimize(rhs.data());
        }
    }
    st.counters["passes"] = (double)ps.srfs.size();
    // Passes times points in one round, the same figure for all three modes: 5 passes over 2500
    // points give 12500.
    st.counters["projections"] = (double)ps.srfs.size() * np;
}
// BENCHMARK registers functions that take the state alone, so the choice of driver is fixed in
// these two wrappers.
void BM_SrfGridFit_psets_Floor(benchmark::State &st) { BM_SrfGridFit_Floor(st, false); }
void BM_SrfGridFit_cloud_Floor(benchmark::State &st) { BM_SrfGridFit_Floor(st, true); }
BENCHMARK(BM_SrfGridFit_psets_Floor)
    ->ArgsProduct({{50, 200}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrfGridFit_cloud_Floor)
    ->ArgsProduct({{50, 200}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// A helix-like wavy curve of 1000 points, the cloud being the points.
struct SrfrefitCurvePts {
    // The same points twice: list for the kernel's calls, xyz for measuring and for OpenCASCADE. A
    // null list means they are not built yet.
    NUX_CP_LIST *list = nullptr;
    std::vector<double> xyz;
};

SrfrefitCurvePts &srfrefit_curve_pts()
{
    static SrfrefitCurvePts c;
    if (c.list)
        return c;
    c.list = nux_bld_cpl(nullptr, nullptr, 0, 3);
    for (int i = 0; i < 1000; ++i) {
        // Dividing by 999 makes the 1000 points cover [0, 10] with both ends included.
        const double t = 10.0 * i / 999.0;
        const double P[3] = {t, std::sin(t), 0.2 * std::cos(2.0 * t)};
        nux_cpl_app_pt(c.list, P, 3);
        c.xyz.insert(c.xyz.end(), P, P + 3);
    }
    return c;
}

void BM_CrvFit1000_nux(benchmark::State &st)
{
    nux_init();
    SrfrefitCurvePts &c = srfrefit_curve_pts();
    int spans = 0;
    double dev = 0.0;
    for (auto _ : st) {
        NUX_CURVE *out = nullptr;
        // One list serves as both point arguments. The 0.05 is the value srfrefit_crv_queries also
        // passes to pset_near_pt, so the two should change together.
        pset_crv_from_pts(c.list, c.list, 0, 0, nullptr, nullptr, nullptr, 0.05, kSrfrefitTol, 1.0,
                          1.0, &out);
        spans = out ? out->bs0->n : -1;
        if (out)
            nux_delete(&out);
    }
    // Fitted once more off the clock for the deviation. If no curve comes out, maxdev stays 0 and
    // spans of -1 tells the failure.
    NUX_CURVE *out = nullptr;
    pset_crv_from_pts(c.list, c.list, 0, 0, nullptr, nullptr, nullptr, 0.05, kSrfrefitTol, 1.0,
                      1.0, &out);
    // Every third point is measured, 334 in all, the same ones as in the OpenCASCADE run.
    for (int i = 0; out && i < 1000; i += 3) {
        double t = 0.0, Q[3];
        int err = 0;
        const double *P = &c.xyz[(size_t)i * 3];
        if (nux_cls_pt_crv(out, P, &t, &err) == 1 && nux_eval1_0(t, out, Q) >= 0)
            dev = std::max(dev, std::hypot(Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]));
    }
    if (out)
        nux_delete(&out);
    st.counters["spans"] = spans;
    st.counters["maxdev"] = dev;
}
// every sample runs a local fit of its neighbourhood: one iteration a run
BENCHMARK(BM_CrvFit1000_nux)->Iterations(1)->Unit(benchmark::kMillisecond);

// The curve fit's local queries alone: the interpolant's samples at the
// fit's density (max(floor(length x density), 6) a span), each sample's
// neighbourhood gathered (Gather), or, with the neighbourhoods gathered
// untimed, each one's base plane and cubic cloud fit (Fits).
struct SrfrefitCrvQueries {
    // Sample i has its coordinates at Q[3 * i] and its neighbourhood in nb[i].
    std::vector<double> Q;
    std::vector<std::vector<double *>> nb;
};

// Prepares the samples and their neighbourhoods once, outside the timed loops. If the
// interpolation fails, the result stays empty and the next call tries again.
SrfrefitCrvQueries &srfrefit_crv_queries()
{
    static SrfrefitCrvQueries q;
    if (!q.Q.empty())
        return q;
    SrfrefitCurvePts &c = srfrefit_curve_pts();
    int err = 0;
    NUX_CURVE *ip = nux_crv_cub_intp_cpl(c.list, nullptr, 1, nullptr, 1, 0, &err);
    if (!ip)
        return q;
    NUX_SPLINE *bs = ip->bs0;
    const double t = kSrfrefitTol > 1000.0 * NUX_tol_dist ? kSrfrefitTol : 1000.0 * NUX_tol_dist;
    // With t = 1e-3 this is about 15.8 samples per unit of length: a span of length 1 gets 15, and
    // one of length 0.2 would get 3 and is raised to 6.
    const double density = 0.5 / std::sqrt(t);
    auto add = [&](double x) {
        double P[3];
        if (nux_eval1_0(x, ip, P) >= 0)
            q.Q.insert(q.Q.end(), P, P + 3);
    };
    // The first knot is added here and each span then adds only its samples after the left end, so
    // a knot shared by two spans is sampled once.
    add(*bs->node0->t);
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
        const double a = *nd->t, b = *nd->next->t;
        // Repeated knots make spans of no length, which are passed over.
        if (!(b > a))
            continue;
        // nux_len_sp receives the spline but no span, so the current node is set first to select
        // it.
        bs->node = nd;
        int flag = 0;
        double L = nux_len_sp(bs, 0.1, &flag);
        // The negated test also catches a NaN length. The fallback of 1 still gives a usable
        // number of samples.
        if (flag || !(L >= 0.0))
            L = 1.0;
        const int N = std::max(6, (int)std::floor(L * density));
        for (int k = 1; k <= N; ++k)
            add(k == N ? b : a + k * (b - a) / N);
    }
    nux_delete(&ip);
    for (size_t i = 0; i < q.Q.size(); i += 3) {
        // The buffer has a fixed size and is reused, so the n pointers found are copied out before
        // the next query.
        double *nb[NUX_PSET_NEAR_MAX];
        const int n = pset_near_pt(c.list, &q.Q[i], 0.05, nb);
        q.nb.emplace_back(nb, nb + n);
    }
    return q;
}

void BM_CrvFit1000_Floor_Gather(benchmark::State &st)
{
    nux_init();
    SrfrefitCurvePts &c = srfrefit_curve_pts();
    // Fetched before the loop so that the interpolation and sampling stay out of the timing.
    SrfrefitCrvQueries &q = srfrefit_crv_queries();
    for (auto _ : st) {
        double *nb[NUX_PSET_NEAR_MAX];
        for (size_t i = 0; i < q.Q.size(); i += 3)
            benchmark::DoNotOptimize(pset_near_pt(c.list, &q.Q[i], 0.05, nb));
    }
    st.counters["queries"] = (double)q.nb.size();
}
BENCHMARK(BM_CrvFit1000_Floor_Gather)->Unit(benchmark::kMillisecond);

void BM_CrvFit1000_Floor_Fits(benchmark::State &st)
{
    nux_init();
    SrfrefitCrvQueries &q = srfrefit_crv_queries();
    int fits = 0;
    for (auto _ : st) {
        // Reset each round, so the counter gives the fits of one round and not a running total.
        fits = 0;
        for (size_t i = 0; i < q.nb.size(); ++i) {
            std::vector<double *> &nb = q.nb[i];
            int n = (int)nb.size();
            // Two points or fewer do not determine a plane.
            if (n <= 2)
                continue;
            double **arr = nb.data();
            NUX_SURFACE *plane = nullptr, *loc = nullptr;
            // The call takes an array of point sets, so the single set is passed through the
            // addresses of its count and its pointer array.
            if (plane_from_points(1, &n, &arr, &q.Q[i * 3], nullptr, 0.0, &plane) != 0)
                continue;
            // The plane is handed to the cubic fit as its base and may be deleted only after that.
            // Only a return of 0 counts as a fit, but loc is released whenever it was set.
            if (nux_srf_cub_from_pt_set(n, arr, kSrfrefitTol, 1.0, 1.0, plane, &loc) == 0)
                ++fits;
            if (loc)
                nux_delete(&loc);
            nux_delete(&plane);
        }
    }
    st.counters["queries"] = (double)q.nb.size();
    st.counters["fits"] = fits;
}
// a run of the fits takes seconds: one iteration a run
BENCHMARK(BM_CrvFit1000_Floor_Fits)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef NUX_SRFREFIT_BENCH_OCCT
Handle(Geom_BSplineSurface) srfrefit_occt_fit(const TColgp_Array2OfPnt &pts)
{
    GeomAPI_PointsToBSplineSurface fit(pts, 3, 3, GeomAbs_C2, kSrfrefitTol);
    // A null handle stands for a failed fit, and the callers test for it.
    return fit.IsDone() ? fit.Surface() : Handle(Geom_BSplineSurface)();
}

void BM_SrfGridFit_occt(benchmark::State &st)
{
    SrfrefitGrid &g = srfrefit_grid((int)st.range(0));
    TColgp_Array2OfPnt pts(1, g.n, 1, g.n);
    for (int i = 0; i < g.n; ++i)
        for (int j = 0; j < g.n; ++j) {
            // The same i * n + j order as the grid was filled in, so x varies along the first
            // index and y along the second.
            const double *P = g.rows[(size_t)(i * g.n + j)];
            pts.SetValue(i + 1, j + 1, gp_Pnt(P[0], P[1], P[2]));
        }
    int spans = 0;
    for (auto _ : st) {
        Handle(Geom_BSplineSurface) s = srfrefit_occt_fit(pts);
        // Distinct knots less one in each direction, multiplied, to match nu * nv on the kernel's
        // side.
        spans = s.IsNull() ? -1 : (s->NbUKnots() - 1) * (s->NbVKnots() - 1);
        benchmark::DoNotOptimize(s);
    }
    Handle(Geom_BSplineSurface) s = srfrefit_occt_fit(pts);
    double dev = -1.0;
    if (!s.IsNull()) {
        dev = 0.0;
        // The same thinning as in srfrefit_bench_dev, so both deviations are taken over the same
        // samples.
        for (int k = 0; k < g.n * g.n; k += (g.n > 50 ? 7 : 1)) {
            const double *P = g.rows[(size_t)k];
            GeomAPI_ProjectPointOnSurf proj(gp_Pnt(P[0], P[1], P[2]), s);
            if (proj.NbPoints() > 0)
                dev = std::max(dev, proj.LowerDistance());
        }
    }
    st.counters["spans"] = spans;
    st.counters["maxdev"] = dev;
}
BENCHMARK(BM_SrfGridFit_occt)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CrvFit1000_occt(benchmark::State &st)
{
    SrfrefitCurvePts &c = srfrefit_curve_pts();
    TColgp_Array1OfPnt pts(1, 1000);
    for (int i = 0; i < 1000; ++i)
        pts.SetValue(i + 1, gp_Pnt(c.xyz[(size_t)i * 3], c.xyz[(size_t)i * 3 + 1],
                                   c.xyz[(size_t)i * 3 + 2]));
    int spans = 0;
    for (auto _ : st) {
        GeomAPI_PointsToBSpline fit(pts, 3, 3, GeomAbs_C2, kSrfrefitTol);
        // NbKnots counts distinct knots, so one less is the number of spans. -1 marks a failed
        // fit, as in the kernel's run.
        spans = fit.IsDone() ? fit.Curve()->NbKnots() - 1 : -1;
        benchmark::DoNotOptimize(spans);
    }
    // The fits of the loop end with their round, so another is made untimed for measuring.
    GeomAPI_PointsToBSpline fit(pts, 3, 3, GeomAbs_C2, kSrfrefitTol);
    double dev = -1.0;
    if (fit.IsDone()) {
        dev = 0.0;
        for (int i = 0; i < 1000; i += 3) {
            GeomAPI_ProjectPointOnCurve proj(pts.Value(i + 1), fit.Curve());
            if (proj.NbPoints() > 0)
                dev = std::max(dev, proj.LowerDistance());
        }
    }
    st.counters["spans"] = spans;
    st.counters["maxdev"] = dev;
}
BENCHMARK(BM_CrvFit1000_occt)->Unit(benchmark::kMillisecond);
#endif

} // namespace
