// Point sets and the surface fitted to a chain of them.
#include "NurbsKernel/C/rounds/nux_rndpset.h"

#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <cstring>

namespace {

double *pset_ones(int n)
{
    // An empty set has no weight array, only a null pointer.
    if (n <= 0)
        return nullptr;
    double *w = nux_al_dbl(n);
    for (int i = 0; i < n; ++i)
        w[i] = 1.0;
    return w;
}

// The engine stops growing the surface at this many rectangles.
const int kPsetMaxRects = 1200;

} // namespace

extern "C" {

NUX_PNT_SET *as_buildPointSet(int n, double **pts, double **nrms, double **uvs, double pt_tol, double nrm_tol,
                              double frac)
{
    if (n < 0)
        return nullptr;
    NUX_PNT_SET *s = static_cast<NUX_PNT_SET *>(nux_al_mem(static_cast<int>(sizeof(NUX_PNT_SET))));
    // Zeroing leaves next null, which as_addPointSet and the chain loops rely on to find the end.
    std::memset(s, 0, sizeof *s);
    s->npt = n;
    s->pts = pts;
    s->nrm = nrms;
    s->uv = uvs;
    s->mark = 0;
    s->wt = 1.0;
    s->pwt = pset_ones(n);
    s->nwt = nrms ? pset_ones(n) : nullptr;
    s->dev = nullptr;
    s->ptol = pt_tol;
    s->ntol = nrm_tol;
    s->wt2 = frac;
    return s;
}

int as_addPointSet(NUX_PNT_SET *set, NUX_PNT_SET **chain)
{
    if (!set || !chain || !*chain)
        return 1;
    // The set must not already be in the chain: linking it again would close a loop, and no walk
    // to the null end would finish.
    NUX_PNT_SET *last = *chain;
    while (last->next)
        last = last->next;
    last->next = set;
    return 0;
}

int as_psets_hard_count(const NUX_PNT_SET *first)
{
    int n = 0;
    // Ten points with both tolerances 0 count 20; with a normal tolerance of 0.1 they count 10.
    // The normal tolerance is tested whether or not the set has normals.
    for (const NUX_PNT_SET *s = first; s; s = s->next) {
        if (s->ptol < NUX_tol_mach)
            n += s->npt;
        if (s->ntol < NUX_tol_mach)
            n += s->npt;
    }
    return n;
}

int as_srf_from_psets_uv(int nset, NUX_PNT_SET *first, double tol, NUX_SURFACE *base, NUX_SURFACE *init,
                         int *cond, const AS_PSETS_OPTS *opts, double *dev, int *fit, NUX_SURFACE **srf)
{
    // Set before any engine step, so an error return leaves these values in place.
    if (dev)
        *dev = -1.0;
    if (fit)
        *fit = 0;
    if (srf)
        *srf = nullptr;
    const AS_PSETS_OPTS o = opts ? *opts : AS_PSETS_OPTS{20, 1200, 1200, 0, 0};
    // The engine's check writes a deviation per point: sets built without
    // the array get one here (the engine's clean-up releases it).
    for (NUX_PNT_SET *s = first; s; s = s->next)
        if (!s->dev && s->npt > 0) {
            s->dev = nux_al_dbl(s->npt);
            for (int i = 0; i < s->npt; ++i)
                s->dev[i] = -99.0;
        }
    NUX_FFB *ctx = nux_ffb_create();
    const int maxs[2] = {o.max_u_spans, o.max_v_spans}, modes[2] = {o.u_refine, o.v_refine};
    nux_ffb_init(ctx, tol, as_psets_hard_count(first), maxs, modes);
    ctx->nset = nset;
    ctx->sets = first;
    // The steps run in order, and the first non-zero code skips all the later ones, including the
    // fitting loop.
    int r = nux_ffb_psrf_srf_init(ctx, base, init, cond);
    if (!r)
        r = nux_ffb_project_for_uv(ctx);
    if (!r)
        r = nux_ffb_log_hard_data(ctx);
    int ok = 0;
    double w[2] = {0.0, 0.0};
    for (int i = 0; !r && i < o.iterations; ++i) {
        // Limits are tested before each fit: a 30 by 40 grid makes 1200 rectangles and stops. If
        // the starting surface is already that fine, no pass runs and the deviation stays 0.
        if (ctx->nu * ctx->nv >= kPsetMaxRects || ctx->nu > o.max_u_spans || ctx->nv > o.max_v_spans || ok != 0)
            break;
        r = nux_ffb_fit_srf(ctx);
        if (!r)
            r = nux_ffb_check_fit(ctx, &ok, w);
        // No refinement after the last pass, as no fit would follow it.
        if (!r && ok == 0 && i < o.iterations - 1)
            r = nux_ffb_srf_refine(ctx);
    }
    if (r) {
        nux_ffb_cleanup(&ctx);
        return r;
    }
    if (dev)
        *dev = w[0];
    if (fit)
        *fit = ok;
    // Ownership moves to the caller, or the surface is deleted when nobody asked for it.
    if (srf)
        *srf = ctx->srf;
    else
        nux_delete(&ctx->srf);
    // Cleared before the clean-up so that the context no longer refers to a surface handed out or
    // deleted.
    ctx->srf = nullptr;
    return nux_ffb_cleanup(&ctx) != 0 ? -20 : 0;
}

} // extern "C"
