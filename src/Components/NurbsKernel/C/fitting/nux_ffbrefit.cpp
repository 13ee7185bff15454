/* Fits to point-set records the caller built, refits of a surface on its
 * own or uniform knots from samples of it, and knot values passed from one
 * spline to another. */
#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/fitting/nux_srfrefit.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

namespace {

// Counts the node steps from node0 to noden at which the knot value changes, so a repeated knot
// adds no span: 0, 0.3, 0.3, 1 gives 2. The result is at least 1, because it goes to the spline
// builder as a span count.
int ffbrefit_distinct_spans(const NUX_SPLINE *bs)
{
    int n = 0;
    const NUX_CNODE *nd = bs->node0;
    while (nd && nd != bs->noden && nd->next) {
        if (*nd->next->t != *nd->t)
            ++n;
        nd = nd->next;
    }
    return n > 0 ? n : 1;
}

/* Records of a chain the fit never took over. */
void ffbrefit_free_sets(NUX_PNT_SET *set)
{
    while (set) {
        // The link is read before the record goes. The uv rows go with the record, but the point
        // and normal arrays stay with whoever allocated them.
        NUX_PNT_SET *n = set->next;
        nuxfit::release(set->pwt, (size_t)set->npt);
        nuxfit::release(set->nwt, (size_t)set->npt);
        nuxfit::release(set->dev, (size_t)set->npt);
        nux_dal_pdps(&set->uv, set->npt, 2);
        nuxfit::release(set, 1);
        set = n;
    }
}

} // namespace

extern "C" {

// Builds a 3D carrier for knots: as many spans as c has distinct ones, c's form, and a degree
// raised to mindeg if needed. Multiplicities of c are dropped. The caller owns the result, and
// null means an incomplete c or a failed build.
NUX_SPLINE *nux_refit_knot_bs(NUX_SPLINE *c, int mode, int mindeg)
{
    if (!c || !c->node0 || !c->noden)
        return nullptr;
    const int m = c->m > mindeg ? c->m : mindeg;
    const int form = nux_get_form_bs(c);
    NUX_SPLINE *k = nux_bld_bs_kn(3, nullptr, nullptr, 0, m, ffbrefit_distinct_spans(c), 0,
                                  form == 2 ? 2 : (form == 1 ? 1 : 0), 1);
    if (k)
        nux_reset_knots(c, mode == 1 ? 1 : 0, k);
    return k;
}

// Hands over knot values only; tgt keeps its spans and control points. With mode set, just the end
// values of src are taken over. Otherwise tgt needs one span per distinct span of src, as
// nux_refit_knot_bs arranges.
void nux_reset_knots(NUX_SPLINE *src, int mode, NUX_SPLINE *tgt)
{
    if (!src || !tgt || !src->node0 || !src->noden || !tgt->node0 || !tgt->noden)
        return;
    if (mode) {
        nux_bs_chv_ln(tgt, *src->node0->t, *src->noden->t);
        return;
    }
    NUX_CNODE *t = tgt->node0;
    *t->t = *src->node0->t;
    const NUX_CNODE *s = src->node0;
    double last = *s->t;
    // Each new value moves t one node on, while repeats move only s: 0, 0.3, 0.3, 1 is written as
    // 0, 0.3, 1. The walk also ends at tgt->noden, so the outer nodes are not touched here.
    while (s != src->noden && s->next && t != tgt->noden) {
        s = s->next;
        if (*s->t != last) {
            last = *s->t;
            t = t->next;
            *t->t = last;
        }
    }
    if (nux_get_form_bs(tgt) == 2) {
        /* outer knots repeat the intervals at the other end */
        NUX_CNODE *a = tgt->noden, *b = tgt->node0;
        // a walks outwards from the last knot while b walks inwards from the first one. With a
        // range of 0 to 1 and a first interval of 0.2, the first knot behind the end becomes 1.2.
        for (int k = 0; k < tgt->m - 1 && a->next && b->next; ++k) {
            *a->next->t = *a->t + (*b->next->t - *b->t);
            a = a->next;
            b = b->next;
        }
        a = tgt->node0;
        b = tgt->noden;
        for (int k = 0; k < tgt->m - 1 && a->prev && b->prev; ++k) {
            *a->prev->t = *a->t - (*b->t - *b->prev->t);
            a = a->prev;
            b = b->prev;
        }
    }
    // The values were written straight through the node pointers, so the spline has to be told
    // that its nodes changed.
    nux_bs_changed(tgt, NUX_CHG_NODES);
}

// Returns 0 once the passes have run, which does not mean that the tolerances are met; that is
// what ok and worst report. The chain at first passes to the context, and the caller in this file
// does not touch its records again, whatever comes back.
int nux_srf_from_psets_uv(int nset, NUX_PNT_SET *first, double smoothing, NUX_SURFACE *psrf,
                          NUX_SURFACE *init, int *econ, const NUX_FFB_OPTS *opts, double *worst,
                          int *ok, NUX_SURFACE **out)
{
    if (worst)
        *worst = -1.0;
    if (ok)
        *ok = 0;
    if (out)
        *out = nullptr;
    const NUX_FFB_OPTS o = opts ? *opts : NUX_FFB_OPTS{20, 3000, 3000, 0, 0};
    // Room for the hard rows: a set counts once for each of its two tolerances below machine size,
    // so 4 points with both at zero add 8.
    int cap = 1;
    for (NUX_PNT_SET *s = first; s; s = s->next) {
        if (s->ptol < NUX_tol_mach)
            cap += s->npt;
        if (s->ntol < NUX_tol_mach)
            cap += s->npt;
    }
    NUX_FFB *ctx = nux_ffb_create();
    const int maxs[2] = {o.maxu, o.maxv}, modes[2] = {o.modeu, o.modev};
    nux_ffb_init(ctx, smoothing, cap, maxs, modes);
    ctx->sets = first;
    ctx->nset = nset;
    int r = nux_ffb_psrf_srf_init(ctx, psrf, init, econ);
    if (!r)
        r = nux_ffb_project_for_uv(ctx);
    if (!r)
        r = nux_ffb_log_hard_data(ctx);
    // A start grid already at the rectangle limit would break off the loop before its first fit,
    // so it is reported as an error.
    if (!r && ctx->nu * ctx->nv >= NUX_FFB_PSET_MAX_RECTS)
        r = -9;
    if (r) {
        nux_ffb_cleanup(&ctx);
        return r;
    }
    int good = 0;
    double w[2] = {-1.0, -1.0};
    for (int i = 0; i < o.passes; ++i) {
        if (ctx->nu * ctx->nv >= NUX_FFB_PSET_MAX_RECTS || ctx->nu > o.maxu || ctx->nv > o.maxv ||
            good == 1)
            break;
        // A positive result is no failure here; only negative ones end the fit.
        r = nux_ffb_refine_point_sample(ctx);
        if (r > 0)
            r = 0;
        if (!r)
            r = nux_ffb_fit_srf(ctx);
        // With a single pass nothing is checked, so worst stays at -1 and ok at 0.
        if (!r && o.passes > 1)
            r = nux_ffb_check_fit(ctx, &good, w);
        // No refinement follows the last allowed pass, since no fit would come after it to use the
        // new knots.
        if (!r && good == 0 && i < o.passes - 1)
            r = nux_ffb_srf_refine(ctx);
        if (r) {
            nux_ffb_cleanup(&ctx);
            return r;
        }
    }
    if (worst)
        *worst = w[0];
    if (ok)
        *ok = good;
    if (out) {
        *out = ctx->srf;
        // The surface now belongs to the caller, so it is detached before the context is cleaned
        // up.
        ctx->srf = nullptr;
    }
    nux_ffb_cleanup(&ctx);
    return 0;
}

// Samples S, then fits a new surface to the samples on knots taken from two of its boundary
// curves. Returns 1 for unusable input, including a surface with poles, 2 if curves or samples
// fail, and 3 if the start surface or the fit fails.
int nux_srf_lsq_refit_to_srf_skn(NUX_SURFACE *S, double tol, int mode, int corners,
                                 NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!S || !S->node0 || !S->noden || S->poleu || S->polev || !out)
        return 1;
    const double t = tol < NUX_tol_dist ? 1000.0 * NUX_tol_dist : tol;
    // The value grows as the tolerance shrinks: 0.01 gives 5, and a tolerance four times tighter
    // doubles it.
    const double step = 0.5 / std::sqrt(t);
    const double ua = *S->node0->u, ub = *S->noden->u, va = *S->node0->v, vb = *S->noden->v;
    NUX_SPLINE *b0 = nux_bs_srf_v(va, S, nullptr), *b1 = nux_bs_srf_u(ub, S, nullptr);
    NUX_SPLINE *b2 = nux_bs_srf_v(vb, S, nullptr), *b3 = nux_bs_srf_u(ua, S, nullptr);
    auto free_curves = [&]() {
        nux_delete(&b0);
        nux_delete(&b1);
        nux_delete(&b2);
        nux_delete(&b3);
    };
    if (!b0 || !b1 || !b2 || !b3) {
        free_curves();
        return 2;
    }
    int count = 0;
    double **pts = nullptr, **uvs = nullptr;
    const int miss = nux_generatePointsOnSurface(S, step, 0, &count, &pts, &uvs);
    if (miss != 0 || count <= 0 || !pts || !uvs) {
        /* the sampler's block holds as many rows as it planned */
        const int rows = count + (miss > 0 ? miss : 0);
        if (pts)
            nux_dal_pdps(&pts, rows, 3);
        if (uvs)
            nux_dal_pdps(&uvs, rows, 2);
        free_curves();
        return 2;
    }
    NUX_PNT_SET *set = nux_bld_pnt_set(count, pts, nullptr, uvs, 1.0, t, 0.0, 1.0);
    int nset = 1;
    double **cpts = nullptr, **cnrm = nullptr;
    // The corners form a second set, with a tolerance of 0.0 where the samples have t.
    if (corners) {
        cpts = nux_al_pdps(4, 3);
        cnrm = nux_al_pdps(4, 3);
        double **cuv = nux_al_pdps(4, 2);
        const double at[4][2] = {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}};
        for (int c = 0; c < 4; ++c) {
            nux_eval2_0normal(at[c][0], at[c][1], S, 0, cpts[c], cnrm[c]);
            cuv[c][0] = at[c][0];
            cuv[c][1] = at[c][1];
        }
        nux_add_pnt_set(nux_bld_pnt_set(4, cpts, cnrm, cuv, 1.0, 0.0, 0.0, 1.0), set);
        nset = 2;
    }
    // b0 lies at v = va and so supplies the u knots; b3 lies at u = ua and supplies the v knots.
    NUX_SPLINE *ku = nux_refit_knot_bs(b0, mode, 1), *kv = nux_refit_knot_bs(b3, mode, 1);
    NUX_SURFACE *init = (ku && kv) ? nux_bld_srf_uv_bs(3, ku, kv) : nullptr;
    nux_delete(&ku);
    nux_delete(&kv);
    int r = 3;
    if (init) {
        const int m = mode == 1 ? 1 : 0;
        const NUX_FFB_OPTS o = {20, 100, 100, m, m};
        double worst = 0.0;
        int ok = 0;
        /* the smoothing rows do not shrink with the spans, so a heavier
         * weight holds every refinement off its samples */
        r = nux_srf_from_psets_uv(nset, set, 0.001, nullptr, init, nullptr, &o, &worst, &ok, out)
                ? 3
                : 0;
        nux_delete(&init);
    } else {
        // Without a start surface the fit is never called, so the records are still ours to
        // release.
        ffbrefit_free_sets(set);
    }
    // Point and normal arrays are released here on both paths. The uv arrays are not, because they
    // belong to the sets.
    nux_dal_pdps(&pts, count, 3);
    if (cpts)
        nux_dal_pdps(&cpts, 4, 3);
    if (cnrm)
        nux_dal_pdps(&cnrm, 4, 3);
    free_curves();
    return r;
}

int nux_srf_lsq_fit_to_srf(NUX_SURFACE *srf, double tol, NUX_SURFACE **tmpl, const int *held)
{
    return nux_srf_lsq_fit_to_surface(srf, tol, tmpl, held);
}

} // extern "C"
