/* Refits of surfaces, chains of surfaces, offsets and point sections by one
 * non-rational surface: boundary curves fitted first into a Coons patch
 * that the free-form fitter starts from, or several point sets (grid,
 * corners, seam edges) handed to the point-set driver. */
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/fitting/nux_sample.h"
#include "NurbsKernel/C/fitting/nux_srfrefit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcoons.h"
#include "NurbsKernel/C/surfaces/nux_srfsamp.h"

namespace {

// Tolerances below NUX_tol_dist, zero and negative ones included, are replaced by a larger
// default, since the callers divide by the square root of the result to get a sampling density.
double srfrefit_tol(double tol) { return tol < NUX_tol_dist ? 1000.0 * NUX_tol_dist : tol; }

// Needs both end nodes, because the domain is read through them, and refuses a surface with poleu
// or polev set.
bool srfrefit_usable(const NUX_SURFACE *s)
{
    return s && s->node0 && s->noden && !s->poleu && !s->polev;
}

// A template must be non-rational and of degree 2 or more in both directions; the start surface
// built in srfrefit_chain keeps to the same least degree.
bool srfrefit_template_ok(const NUX_SURFACE *t)
{
    return srfrefit_usable(t) && t->mu >= 2 && t->mv >= 2 && !t->ratu && !t->ratv;
}

// Dereferences the end nodes of both surfaces, so they must be checked first. Each of the four
// domain ends may differ by NUX_tol_knot.
bool srfrefit_same_domain(const NUX_SURFACE *a, const NUX_SURFACE *b)
{
    return std::fabs(*a->node0->u - *b->node0->u) <= NUX_tol_knot &&
           std::fabs(*a->noden->u - *b->noden->u) <= NUX_tol_knot &&
           std::fabs(*a->node0->v - *b->node0->v) <= NUX_tol_knot &&
           std::fabs(*a->noden->v - *b->noden->v) <= NUX_tol_knot;
}

/* A sampler's rows: one block behind a pointer array. */
void srfrefit_free_rows(double **&a, int count, int w)
{
    // The count and width must be those the rows were allocated with. The pointer is cleared
    // afterwards, so a second release does nothing and a set can record the array as absent.
    if (a && count > 0)
        nux_dal_pdps(&a, count, w);
    a = nullptr;
}

// Owns up to four boundary curves and deletes them when it goes out of scope, which covers the
// early returns of its users. Curves 0 and 2 run in u at vmin and vmax, curves 3 and 1 run in v at
// umin and umax. Pass it by reference only, since a copy would delete the same curves twice.
struct SrfrefitCurves {
    NUX_SPLINE *c[4] = {nullptr, nullptr, nullptr, nullptr};
    ~SrfrefitCurves()
    {
        for (NUX_SPLINE *&s : c)
            if (s)
                nux_delete(&s);
    }
    bool complete() const { return c[0] && c[1] && c[2] && c[3]; }
};

// Overwrites the slots without freeing them, so out must be empty. A curve that could not be
// sampled shows up only through complete(), which callers test next.
void srfrefit_boundary(NUX_SURFACE *s, SrfrefitCurves &out)
{
    for (int k = 0; k < 4; ++k)
        out.c[k] = nux_srf_samp_bnd_crv(s, k);
}

/* Raises the lower degree of a and b until they agree. */
bool srfrefit_same_degree(NUX_SPLINE *a, NUX_SPLINE *b)
{
    while (a->m != b->m) {
        NUX_SPLINE *low = a->m < b->m ? a : b;
        NUX_SPLINE *r = nux_bs_deg_up(low);
        if (!r)
            return false;
        // The raised curve goes back into low, so the pointers held by the caller stay good while
        // the loop reads the degrees again.
        nux_bs_transfer(low, &r);
    }
    return true;
}

/* Curve k (0 or 2) run through all surfaces: joints moved to the middle of
 * the two ends and joined. Null when a join fails. */
NUX_SPLINE *srfrefit_joined(int n, NUX_SURFACE **s, int k)
{
    // Curves 0 and 2 run in u, the direction in which the surfaces follow one another, so surface
    // i + 1 continues the curve of surface i.
    NUX_SPLINE *a = nux_srf_samp_bnd_crv(s[0], k);
    for (int i = 1; a && i < n; ++i) {
        NUX_SPLINE *b = nux_srf_samp_bnd_crv(s[i], k);
        const int before = a->n;
        if (b && srfrefit_same_degree(a, b)) {
            nux_bs_align(a, b);
            nux_bs_merge(a, &b);
        }
        // A join counts as done only when the merge has consumed b and a has grown. A leftover b,
        // or an unchanged a because b was never sampled, drops both curves; the loop then ends on
        // the null a.
        if (b || a->n == before) {
            if (b)
                nux_delete(&b);
            nux_delete(&a);
        }
    }
    return a;
}

/* The template's boundary curves fitted to the data curves, opposite pairs
 * with one knot vector; held curves stay the template's. */
int srfrefit_fit_edges(NUX_SURFACE *tmpl, NUX_SPLINE *const *data, double tolp, const int *held,
                       SrfrefitCurves &fit)
{
    // Starts from the template's own curves, so a held curve needs no work and a free one is
    // refitted in place.
    srfrefit_boundary(tmpl, fit);
    if (!fit.complete())
        return 3;
    const int pairs[2][2] = {{0, 2}, {1, 3}};
    for (const auto &p : pairs) {
        const int a = p[0], b = p[1];
        const bool ha = held && held[a], hb = held && held[b];
        if (ha && hb)
            continue;
        // With both curves free they are fitted in one call, which gives them a common knot
        // vector. With one held, only the other is fitted and nux_bs_compat then brings the two
        // together.
        if (!ha && !hb) {
            NUX_SPLINE *in[2] = {data[a], data[b]};
            NUX_SPLINE *out[2] = {fit.c[a], fit.c[b]};
            if (nux_bs_cmp_lsq_fit_bs(2, in, tolp, 3, out) != 0)
                return 3;
            continue;
        }
        const int keep = ha ? a : b, free = ha ? b : a;
        NUX_SPLINE *in = data[free];
        if (nux_bs_cmp_lsq_fit_bs(1, &in, tolp, 3, &fit.c[free]) != 0 ||
            nux_bs_compat(fit.c[keep], fit.c[free]) != 0)
            return 3;
    }
    return 0;
}

/* Consecutive surfaces meet at both ends of their common edge. */
bool srfrefit_meet(NUX_SURFACE *A, NUX_SURFACE *B, double tol)
{
    // Compares the umax edge of A with the umin edge of B, so the order of the surfaces matters.
    // Only the two end points are tested; a gap in the middle of the edge goes unnoticed.
    const double ua = *A->noden->u, va0 = *A->node0->v, va1 = *A->noden->v;
    const double ub = *B->node0->u, vb0 = *B->node0->v, vb1 = *B->noden->v;
    double P[3], Q[3];
    for (int e = 0; e < 2; ++e) {
        if (nux_eval2_0(ua, e ? va1 : va0, A, P) < 0 || nux_eval2_0(ub, e ? vb1 : vb0, B, Q) < 0)
            return false;
        if (std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]) > tol)
            return false;
    }
    return true;
}

// The kind decides how the samples are fitted: SRFREFIT_LIST keeps one point set per surface, the
// other two pool all points in one set.
enum SrfrefitKind { SRFREFIT_ONE, SRFREFIT_PAIR, SRFREFIT_LIST };

// Fits the outer boundary, spans a patch over it, samples each surface and lets the fitter start
// from that patch. Codes: 2 surfaces do not meet, 3 boundary curves, 4 no start surface or patch,
// 5 sampling, 6 fit; the entry points use 1 for bad arguments.
int srfrefit_chain(SrfrefitKind kind, int n, NUX_SURFACE **srfs, double tol, NUX_SURFACE **tmpl,
                   const int *held)
{
    NUX_SURFACE *given = *tmpl;
    const double tp = srfrefit_tol(tol);
    for (int i = 0; i + 1 < n; ++i)
        if (!srfrefit_meet(srfs[i], srfs[i + 1], tol))
            return 2;
    NUX_SURFACE *T = given;
    if (!T) {
        // Takes the highest degree among the surfaces, but a first surface below degree 2 counts
        // as 3: degrees 1 and 2 give 3, degrees 2 and 1 give 2.
        int du = srfs[0]->mu >= 2 ? srfs[0]->mu : 3, dv = srfs[0]->mv >= 2 ? srfs[0]->mv : 3;
        for (int i = 1; i < n; ++i) {
            du = srfs[i]->mu > du ? srfs[i]->mu : du;
            dv = srfs[i]->mv > dv ? srfs[i]->mv : dv;
        }
        T = nux_get_bi_Bez(du, dv, 0, 0, 3);
        if (!T)
            return 4;
    }
    // Once T exists, each exit goes through here. A start surface made in this function is deleted
    // either way; the caller's template is deleted and replaced on success and handed back on
    // failure.
    auto finish = [&](int code, NUX_SURFACE *result) {
        if (T != given)
            nux_delete(&T);
        if (code == 0) {
            if (given)
                nux_delete(&given);
            *tmpl = result;
        } else {
            *tmpl = given;
        }
        return code;
    };
    SrfrefitCurves data;
    if (n == 1) {
        srfrefit_boundary(srfs[0], data);
    } else {
        data.c[0] = srfrefit_joined(n, srfs, 0);
        data.c[2] = srfrefit_joined(n, srfs, 2);
        data.c[3] = nux_srf_samp_bnd_crv(srfs[0], 3);
        data.c[1] = nux_srf_samp_bnd_crv(srfs[n - 1], 1);
        // Curves 1 and 3 come from different surfaces and may differ in degree, yet they are
        // fitted as a pair, so the lower one is raised first.
        if (data.c[1] && data.c[3] && !srfrefit_same_degree(data.c[1], data.c[3]))
            return finish(3, nullptr);
    }
    if (!data.complete())
        return finish(3, nullptr);
    SrfrefitCurves fit;
    if (srfrefit_fit_edges(T, data.c, tp, held, fit) != 0)
        return finish(3, nullptr);
    // The patch takes the two u curves first, then the v curves at umin and umax, hence the order
    // 0, 2, 3, 1.
    NUX_SURFACE *patch = nux_srf_2bsu_2bsv(fit.c[0], fit.c[2], fit.c[3], fit.c[1]);
    if (!patch)
        return finish(4, nullptr);
    // Density grows with the inverse square root of the tolerance: tp = 0.01 gives 5 and tp =
    // 0.0001 gives 50.
    const double dens = 0.5 / std::sqrt(tp);
    std::vector<int> counts((size_t)n, 0);
    std::vector<double **> pts((size_t)n, nullptr);
    // Slots not yet sampled hold a zero count and are passed over, so this also works after a
    // failure part way through the loop.
    auto release_samples = [&]() {
        for (int i = 0; i < n; ++i)
            srfrefit_free_rows(pts[(size_t)i], counts[(size_t)i], 3);
    };
    for (int i = 0; i < n; ++i) {
        SrfrefitCurves own;
        srfrefit_boundary(srfs[i], own);
        if (!own.complete() || nux_srf_samp_grid(srfs[i], own.c, dens, 1, &counts[(size_t)i],
                                                 &pts[(size_t)i], nullptr) != 0) {
            release_samples();
            nux_delete(&patch);
            return finish(5, nullptr);
        }
    }
    int total = 0;
    for (int c : counts)
        total += c;
    int econ[4] = {1, 1, 1, 1};
    NUX_SURFACE *res = nullptr;
    int r = 0;
    if (total == 0) {
        /* nothing inside the boundary: the patch is the fit */
        res = patch;
        // The patch now belongs to res; clearing it keeps the cleanup below from deleting the
        // result.
        patch = nullptr;
    } else if (kind == SRFREFIT_LIST) {
        std::vector<double> tols((size_t)n, tp), fracs((size_t)n, 1.0);
        const NUX_FFB_OPTS o = {20, 100, 100, 0, 0};
        double worst[2];
        int ok = 0;
        r = nux_srf_from_psets_and_uv(n, counts.data(), pts.data(), nullptr, nullptr, tols.data(),
                                      nullptr, fracs.data(), 0.001, patch, patch, econ, &o,
                                      worst, &ok, &res);
    } else {
        // Only the row pointers are gathered, not the coordinates, so the samples must outlive the
        // fit and are released after it.
        std::vector<double *> all;
        all.reserve((size_t)total);
        for (int i = 0; i < n; ++i)
            all.insert(all.end(), pts[(size_t)i], pts[(size_t)i] + counts[(size_t)i]);
        r = nux_srf_from_pts_and_psrf(total, all.data(), tp, 1.0, 0.001, patch, econ, &res);
    }
    release_samples();
    if (patch)
        nux_delete(&patch);
    // A surface returned together with an error code is discarded, so *tmpl changes only after a
    // full success.
    if (r != 0 || !res) {
        if (res)
            nux_delete(&res);
        return finish(6, nullptr);
    }
    return finish(0, res);
}

/* One point set of the driver's arrays; the arrays are released after the
 * fit (the driver copies what it keeps). */
struct SrfrefitSets {
    // Parallel vectors: index i describes the same point set in each of them, and add() extends
    // all of them together. fit() passes their data straight to the driver.
    std::vector<int> count;
    std::vector<double **> pts, nrm, uv;
    std::vector<double> tol, ntol, frac;
    std::vector<int> own; /* 1 when pts/nrm/uv came from a sampler */
    // Takes over the arrays. Callers add a set before testing whether filling it succeeded, so
    // that an early return still frees it. Null normals mean that the set constrains points only.
    void add(int n, double **p, double **nm, double **u, double t, double nt, int owned)
    {
        count.push_back(n);
        pts.push_back(p);
        nrm.push_back(nm);
        uv.push_back(u);
        tol.push_back(t);
        ntol.push_back(nt);
        frac.push_back(1.0);
        own.push_back(owned);
    }
    ~SrfrefitSets()
    {
        for (size_t i = 0; i < count.size(); ++i) {
            // Widths must match the allocation: 3 for points and normals, 2 for parameters. Null
            // arrays are passed over.
            srfrefit_free_rows(pts[i], count[i], 3);
            srfrefit_free_rows(nrm[i], count[i], 3);
            srfrefit_free_rows(uv[i], count[i], 2);
        }
    }
    // The caller keeps init. The same mode value fills the last two options.
    int fit(NUX_SURFACE *init, int mode, NUX_SURFACE **out)
    {
        const NUX_FFB_OPTS o = {20, 100, 100, mode, mode};
        double worst[2];
        int ok = 0;
        return nux_srf_from_psets_and_uv((int)count.size(), count.data(), pts.data(), nrm.data(),
                                         uv.data(), tol.data(), ntol.data(), frac.data(), 0.001,
                                         nullptr, init, nullptr, &o, worst, &ok, out);
    }
};

/* Corner points (umin, vmin), (umax, vmin), (umin, vmax), (umax, vmax),
 * moved by f N when a scale surface is given, with unit normals and (u, v). */
bool srfrefit_corners(NUX_SURFACE *S, NUX_SURFACE *scale, double **P, double **N, double **uv)
{
    // Row order here is by v, then u, unlike the walk around the boundary used for corner numbers
    // in nux_srf_lsq_fit_opsets.
    const double ua = *S->node0->u, ub = *S->noden->u, va = *S->node0->v, vb = *S->noden->v;
    const double at[4][2] = {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}};
    for (int c = 0; c < 4; ++c) {
        if (nux_eval2_0normal(at[c][0], at[c][1], S, 1, P[c], N[c]) < 0)
            return false;
        if (scale) {
            // Room for four coordinates, of which only the first is the offset distance. With P =
            // (1, 0, 0), N = (0, 0, 1) and F[0] = 2 the corner moves to (1, 0, 2). The scale is
            // evaluated at the same (u, v), so both surfaces must share a domain.
            double F[4] = {0, 0, 0, 0};
            if (nux_eval2_0(at[c][0], at[c][1], scale, F) < 0)
                return false;
            for (int k = 0; k < 3; ++k)
                P[c][k] += F[0] * N[c][k];
        }
        uv[c][0] = at[c][0];
        uv[c][1] = at[c][1];
    }
    return true;
}

/* All control points of the scale surface carry one first coordinate
 * (points are stored with the weight last, so the first is the point's). */
bool srfrefit_constant_scale(const NUX_SURFACE *scale)
{
    // No scale surface means no offset, which counts as constant.
    if (!scale)
        return true;
    double lo = 0.0, hi = 0.0;
    bool first = true;
    for (const NUX_SNODE *r = scale->node0; r && r->Pw; r = r->vnext)
        for (const NUX_SNODE *q = r; q && q->Pw; q = q->unext) {
            const double f = q->Pw[0];
            lo = first || f < lo ? f : lo;
            hi = first || f > hi ? f : hi;
            first = false;
        }
    // Compares the spread with a tolerance: first coordinates 2, 2 and 2.5 spread by 0.5 and count
    // as varying.
    return hi - lo <= NUX_tol_dist;
}

} // namespace

extern "C" {

// *tmpl may be null on entry, and the fit then starts from a surface built here. On success *tmpl
// holds the new surface and the old template is gone, so no other pointer to it may be used.
int nux_srf_lsq_fit_to_surface(NUX_SURFACE *srf, double tol, NUX_SURFACE **tmpl, const int *held)
{
    if (!tmpl || !srfrefit_usable(srf) || (*tmpl && !srfrefit_template_ok(*tmpl)))
        return 1;
    return srfrefit_chain(SRFREFIT_ONE, 1, &srf, tol, tmpl, held);
}

// srfs[0] must end at umax where srfs[1] begins at umin, otherwise the result is 2.
int nux_srf_lsq_fit_to_srf_pair(NUX_SURFACE **srfs, double tol, NUX_SURFACE **tmpl,
                                const int *held)
{
    if (!tmpl || !srfs || !srfrefit_usable(srfs[0]) || !srfrefit_usable(srfs[1]) ||
        (*tmpl && !srfrefit_template_ok(*tmpl)))
        return 1;
    return srfrefit_chain(SRFREFIT_PAIR, 2, srfs, tol, tmpl, held);
}

int nux_srf_lsq_fit_to_srf_list(int n, NUX_SURFACE **srfs, double tol, NUX_SURFACE **tmpl,
                                const int *held)
{
    if (!tmpl || !srfs || n <= 0 || (*tmpl && !srfrefit_template_ok(*tmpl)))
        return 1;
    // Checked for the whole list up front, because srfrefit_chain reads the end nodes of each
    // surface without testing them.
    for (int i = 0; i < n; ++i)
        if (!srfrefit_usable(srfs[i]))
            return 1;
    return srfrefit_chain(SRFREFIT_LIST, n, srfs, tol, tmpl, held);
}

// Fits points of srf moved along its normals by the scale surface. target only serves as the start
// of the fit and stays with the caller; its domain must equal that of srf because the samples
// carry srf's parameters. Returns 1 for bad arguments, 2 when sampling fails and 3 when the fit
// fails.
int nux_srf_lsq_offset_to_srf(NUX_SURFACE *srf, NUX_SURFACE *scale, double tol,
                              NUX_SURFACE *target, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!out || !srfrefit_usable(srf) || !target || !target->node0 || !target->noden)
        return 1;
    if ((scale && (!scale->node0 || !scale->noden || !srfrefit_same_domain(scale, srf))) ||
        !srfrefit_same_domain(target, srf))
        return 1;
    const double tp = srfrefit_tol(tol);
    // Twice the density of the other refits at the same tolerance: tp = 0.01 gives 10 here and 5
    // there.
    const double dens = 1.0 / std::sqrt(tp);
    const bool constant = srfrefit_constant_scale(scale);
    SrfrefitSets sets;
    int n = 0;
    double **P = nullptr, **UV = nullptr;
    if (nux_srf_samp_off_grid(srf, scale, dens, 0, &n, &P, &UV) != 0)
        return 2;
    sets.add(n, P, nullptr, UV, tp, 1.0, 1);
    double **cp = nux_al_pdps(4, 3), **cn = nux_al_pdps(4, 3), **cuv = nux_al_pdps(4, 2);
    const bool cornersOk = srfrefit_corners(srf, scale, cp, cn, cuv);
    // The normals of srf are also those of its offset only while the distance is constant. With a
    // varying distance the offset tilts, so the normals are dropped and the points alone are
    // fitted.
    if (!constant)
        srfrefit_free_rows(cn, 4, 3);
    // Corners get point tolerance 0 against tp for the grid. The set is added before cornersOk is
    // tested so that its arrays are freed on that return too.
    sets.add(4, cp, cn, cuv, 0.0, constant ? 0.0 : 1.0, 1);
    if (!cornersOk)
        return 2;
    int edges[2] = {-1, -1};
    // On a surface closed in u the edges at umax and umin, 1 and 3, are the two sides of the seam;
    // closed in v it is 0 and 2. The u seam takes precedence when both forms are set.
    if (srf->formu > 0) {
        edges[0] = 1;
        edges[1] = 3;
    } else if (srf->formv > 0) {
        edges[0] = 0;
        edges[1] = 2;
    }
    for (int e : edges) {
        if (e < 0)
            continue;
        double **ep = nullptr, **en = nullptr, **euv = nullptr;
        int ne = 0;
        if (nux_srf_samp_edge_scaled(srf, scale, dens, e, &ne, &ep, &en, &euv) != 0)
            return 2;
        if (!constant)
            srfrefit_free_rows(en, ne, 3);
        // Seam samples use the grid's tolerance for points but carry normals with a tolerance of
        // 0.01, unless a varying scale removed them.
        sets.add(ne, ep, en, euv, tp, 0.01, 1);
    }
    return sets.fit(target, 0, out) != 0 ? 3 : 0;
}

// Refits srf from its own samples, starting from a surface whose knots derive from its boundary
// curves. Returns 2 when sampling fails, 3 when the start surface or the fit fails.
int nux_srf_lsq_refit_to_surface_skn(NUX_SURFACE *srf, double tol, int mode, int corners,
                                     NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!out || !srfrefit_usable(srf))
        return 1;
    const double tp = srfrefit_tol(tol);
    const double dens = 0.5 / std::sqrt(tp);
    SrfrefitCurves bnd;
    srfrefit_boundary(srf, bnd);
    if (!bnd.complete())
        return 2;
    SrfrefitSets sets;
    int n = 0;
    double **P = nullptr, **UV = nullptr;
    if (nux_srf_samp_grid(srf, bnd.c, dens, 0, &n, &P, &UV) != 0)
        return 2;
    sets.add(n, P, nullptr, UV, tp, 1.0, 1);
    if (corners) {
        double **cp = nux_al_pdps(4, 3), **cn = nux_al_pdps(4, 3), **cuv = nux_al_pdps(4, 2);
        const bool ok = srfrefit_corners(srf, nullptr, cp, cn, cuv);
        sets.add(4, cp, cn, cuv, 0.0, 0.0, 1);
        if (!ok)
            return 2;
    }
    // Closure is read from the sampled curves: a closed curve 0 means closed in u, with its seam
    // on edges 1 and 3; a closed curve 3 puts the seam on edges 0 and 2.
    const bool closed0 = nux_get_form_bs(bnd.c[0]) >= 1, closed3 = nux_get_form_bs(bnd.c[3]) >= 1;
    if (closed0 || closed3) {
        const int e0 = closed0 ? 1 : 0, e1 = closed0 ? 3 : 2;
        for (int e : {e0, e1}) {
            double **ep = nullptr, **en = nullptr, **euv = nullptr;
            int ne = 0;
            if (nux_srf_samp_edge(srf, dens, e, &ne, &ep, &en, &euv) != 0)
                return 2;
            sets.add(ne, ep, en, euv, tp, 0.01, 1);
        }
    }
    // Curve 0 supplies the u knots and curve 3 the v knots. Either may fail, so init is built only
    // from both, and both are deleted whatever the outcome.
    NUX_SPLINE *ku = nux_refit_knot_bs(bnd.c[0], mode, 2), *kv = nux_refit_knot_bs(bnd.c[3], mode, 2);
    NUX_SURFACE *init = (ku && kv) ? nux_bld_srf_uv_bs(3, ku, kv) : nullptr;
    if (ku)
        nux_delete(&ku);
    if (kv)
        nux_delete(&kv);
    if (!init)
        return 3;
    // Any mode other than 1 reaches the driver as 0, although the knot refit above received it
    // unchanged.
    const int r = sets.fit(init, mode == 1 ? 1 : 0, out);
    nux_delete(&init);
    return r != 0 ? 3 : 0;
}

// Section i is a row of counts[i] points. Sections run along u and follow one another in v, so the
// first and last sections give curves 0 and 2, and the sections' end points give curves 3 and 1.
// For counts 5, 4, 6 the curves are fitted to 5, 6, 3 and 3 points, and only the middle section
// has points left for the interior.
int nux_srf_lsq_fit_opsets(int nset, const int *counts, double **const *sets,
                           const NUX_OPSET_ENDS *ends, double tol, NUX_SURFACE *tmpl,
                           NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!out || !counts || !sets || nset < 2 || (tmpl && !srfrefit_usable(tmpl)))
        return 1;
    // Two points are the least a section can have, since its first and last points belong to
    // different side curves.
    for (int i = 0; i < nset; ++i)
        if (counts[i] < 2 || !sets[i])
            return 1;
    SrfrefitCurves C;
    // The template lends only its boundary curves as a start for the fits; it is neither changed
    // nor deleted here.
    if (tmpl) {
        srfrefit_boundary(tmpl, C);
    } else {
        for (NUX_SPLINE *&c : C.c)
            c = nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 1, 0, 0, 1);
    }
    if (!C.complete())
        return 2;
    /* first and last points of every section, in order */
    std::vector<const double *> firsts((size_t)nset), lasts((size_t)nset);
    for (int i = 0; i < nset; ++i) {
        firsts[(size_t)i] = sets[i][0];
        lasts[(size_t)i] = sets[i][counts[i] - 1];
    }
    /* corner normals: curve 0 runs from corner 0 to 1, curve 2 from 3 to 2,
     * curve 3 from 0 to 3, curve 1 from 1 to 2 */
    const int kind2[2] = {2, 2};
    const int *kinds[2] = {kind2, kind2};
    const double *uvec[2][2] = {}, *vvec[2][2] = {};
    // Each row holds the normals at the start and end of one curve, in the order the curves are
    // passed below: 0 and 2 for uvec, 3 and 1 for vvec. Curve 2 runs from corner 3 to 2, hence
    // N[3] before N[2]. Without ends, null is passed and no end conditions apply.
    if (ends) {
        uvec[0][0] = ends->N[0];
        uvec[0][1] = ends->N[1];
        uvec[1][0] = ends->N[3];
        uvec[1][1] = ends->N[2];
        vvec[0][0] = ends->N[0];
        vvec[0][1] = ends->N[3];
        vvec[1][0] = ends->N[1];
        vvec[1][1] = ends->N[2];
    }
    const double *const *uv2[2] = {uvec[0], uvec[1]}, *const *vv2[2] = {vvec[0], vvec[1]};
    {
        const int cnt[2] = {counts[0], counts[nset - 1]};
        const double *const *s2[2] = {sets[0], sets[nset - 1]};
        NUX_SPLINE *o[2] = {C.c[0], C.c[2]};
        if (nux_bs_cmp_lsq_fit_psets(2, cnt, s2, ends ? kinds : nullptr, ends ? uv2 : nullptr, tol,
                                     o) != 0)
            return 2;
    }
    {
        // These rows share their first and last points with the section curves, so the four curves
        // are fitted toward the same corners.
        const int cnt[2] = {nset, nset};
        const double *const *s2[2] = {firsts.data(), lasts.data()};
        NUX_SPLINE *o[2] = {C.c[3], C.c[1]};
        if (nux_bs_cmp_lsq_fit_psets(2, cnt, s2, ends ? kinds : nullptr, ends ? vv2 : nullptr, tol,
                                     o) != 0)
            return 2;
    }
    NUX_SURFACE *patch = nux_srf_2bsu_2bsv(C.c[0], C.c[2], C.c[3], C.c[1]);
    if (!patch)
        return 3;
    int n = 0;
    double **inner = nullptr;
    nux_srf_samp_interior(nset, counts, sets, &n, &inner);
    if (n == 0) {
        /* two sections, or sections of two points: the patch is the fit */
        *out = patch;
        return 0;
    }
    int econ[4] = {1, 1, 1, 1};
    NUX_SURFACE *res = nullptr;
    const int r = nux_srf_from_pts_and_psrf(n, inner, tol, 1.0, 0.001, patch, econ, &res);
    // The interior points are needed until the fit returns, and the patch it started from is
    // deleted whether or not it succeeded.
    nuxfit::release(inner, (size_t)n);
    nux_delete(&patch);
    if (r != 0 || !res) {
        if (res)
            nux_delete(&res);
        return 4;
    }
    *out = res;
    return 0;
}

} // extern "C"
