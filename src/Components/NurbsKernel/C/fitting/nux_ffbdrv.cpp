/* Drivers of the free-form boundary fit: surfaces from point sets (plain
 * and held to the projection surface), faces from boundary chains and
 * shape sets, and cubic surfaces through one point cloud. */
#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_fsplitc.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

/* Kept between calls, as callers rely on a call with options setting the
 * limit of the next ones; per thread so that fits on two threads do not
 * see each other's limits. */
thread_local int ffbdrv_limit_plain = 1200;
thread_local int ffbdrv_limit_retro = 1200;

// The limit is on the product nu * nv, not on either direction: 30 by 40 spans already reach it.
const int ffbdrv_face_passes = 20;
const int ffbdrv_face_limit = 1200;
// Passed as hcap, so the log of hard points and the log of hard normals hold up to 1000 entries
// each. Entries that find a log full are counted as dropped, and that keeps ok at 0.
const int ffbdrv_hard_cap = 1000;

double ffbdrv_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/* One pass of the fit held to the projection surface. */
int ffbdrv_retro_fit(NUX_FFB *ctx)
{
    NUX_SURFACE *F = ctx->srf, *P = ctx->psrf;
    const int *ec = ctx->econ;
    // The edge conditions are read without further checks below, so a null econ has to stop here
    // along with a missing surface.
    if (!F || !P || !ec)
        return 5;
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(F, 1, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        return st ? st : 1;
    }
    // Every exit from here on goes through this, so the system s is released exactly once. The
    // code is passed by value and survives the release.
    auto done = [&](int code) {
        nux_mvls_db(&s, nullptr);
        return code;
    };
    // Negative conditions are passed as 0 here but keep their own meaning below: with ec[0] = -1
    // the corners are still pinned, because the value is nonzero, and no u derivative is imposed,
    // because it is not exactly 0.
    nux_mvls_con_srf_bnd_1(s, 0, ec[0] > 0 ? ec[0] : 0, ec[1] > 0 ? ec[1] : 0,
                           ec[2] > 0 ? ec[2] : 0, ec[3] > 0 ? ec[3] : 0, &st);
    if (st)
        return done(st);
    double du[2], dv[2];
    nux_dom_def_srf(F, du, dv);
    if (ec[0] != 0 || ec[1] != 0) {
        // The three tables run round the corners in the same order and must stay in step: entry 2
        // is node (3, 3), parameter (du[1], dv[1]) and pole (ncu - 1, ncv - 1).
        const int pos[4][2] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
        const double at[4][2] = {{du[0], dv[0]}, {du[1], dv[0]}, {du[1], dv[1]}, {du[0], dv[1]}};
        const int ncu = s->mvs[0]->ncp[0], ncv = s->mvs[0]->ncp[1];
        const int idx[4][2] = {{0, 0}, {ncu - 1, 0}, {ncu - 1, ncv - 1}, {0, ncv - 1}};
        for (int c = 0; c < 4; ++c) {
            NUX_SNODE *nd = nux_snd_srf(F, pos[c][0], pos[c][1]);
            double Q[3];
            if (!nd || nux_eval2_0(at[c][0], at[c][1], P, Q) < 0)
                return done(5);
            // The corner pole takes the projection surface's point at the same parameters before
            // it is constrained, so the constraint holds the new position and not the old one.
            for (int k = 0; k < 3; ++k)
                nd->Pw[k] = Q[k];
            nux_mvls_con_mx(s, 0, idx[c], &st);
            if (st)
                return done(st);
        }
        // Poles were written straight into F above, so this comes after the last corner and before
        // the system is formed from the surface.
        nux_srf_drop_derived(F);
    }
    nux_mvls_eq_srf_form_pole(s, 0, &st);
    if (!st)
        nux_mvls_fix(s, &st);
    if (st)
        return done(st);
    if (ctx->smooth > 0.0)
        nux_haze_srf_smooth(s, 0, ctx->smooth, &st);
    // Only an abort ends the fit here; any other status from the smoothing term is discarded by
    // the reset below. The derivative, point and normal groups follow the same pattern.
    if (st == 911)
        return done(st);
    st = 0;
    // This order differs from the corner tables above, which is harmless because each entry is
    // used only as a parameter pair.
    const double corners[4][2] = {{du[0], dv[0]}, {du[0], dv[1]}, {du[1], dv[0]}, {du[1], dv[1]}};
    const int o10[2] = {1, 0}, o01[2] = {0, 1};
    for (int c = 0; c < 4; ++c) {
        double Q[3], Su[3], Sv[3];
        if (nux_eval2_1(corners[c][0], corners[c][1], P, Q, Su, Sv) < 0)
            return done(5);
        // Su is imposed only when ec[0] is exactly 0, and Sv only when ec[1] is. The corner
        // derivatives come from the projection surface at the same (u, v), so both surfaces need
        // matching domains for this to make sense.
        if (ec[0] == 0)
            nux_mvls_hc_dp(s, 1.0, Su, 0, corners[c], o10, &st);
        if (st == 911)
            return done(st);
        if (ec[1] == 0)
            nux_mvls_hc_dp(s, 1.0, Sv, 0, corners[c], o01, &st);
        if (st == 911)
            return done(st);
    }
    st = 0;
    for (NUX_PNT_SET *ps = ctx->sets; ps; ps = ps->next) {
        // A set without (u, v), or with a point tolerance not above NUX_tol_mach, adds no position
        // rows. Its normals are judged separately in the next loop.
        if (!ps->uv || !ps->pts || !(ps->ptol > NUX_tol_mach))
            continue;
        for (int i = 0; i < ps->npt; ++i) {
            // The point's own weight acts only as a switch: zero or less leaves the point out,
            // while the row itself gets the group weight ps->wt.
            if (ps->pwt[i] <= 0.0)
                continue;
            nux_mvls_at_pt_s(s, ps->pts[i], 0, ps->uv[i], ps->wt, &st);
            if (st == 911)
                return done(st);
        }
    }
    st = 0;
    for (NUX_PNT_SET *ps = ctx->sets; ps; ps = ps->next) {
        if (!ps->uv || !ps->nrm || !(ps->ntol > NUX_tol_mach))
            continue;
        for (int i = 0; i < ps->npt; ++i) {
            const double *n = ps->nrm[i];
            if (!n || ps->pwt[i] <= 0.0)
                continue;
            double Q[3], Su[3], Sv[3], M[3];
            if (nux_eval2_1(ps->uv[i][0], ps->uv[i][1], P, Q, Su, Sv) < 0)
                continue;
            // M is the cross product of Su and Sv, the unnormalised normal of the projection
            // surface.
            M[0] = Su[1] * Sv[2] - Su[2] * Sv[1];
            M[1] = Su[2] * Sv[0] - Su[0] * Sv[2];
            M[2] = Su[0] * Sv[1] - Su[1] * Sv[0];
            const double mn = ffbdrv_dot(M, n);
            /* a data normal in the tangent plane gives no target plane */
            if (std::fabs(mn) <= NUX_tol_mach * std::sqrt(ffbdrv_dot(M, M)))
                continue;
            double Tu[3], Tv[3];
            // Su and Sv are slid along M until they are perpendicular to n. With Su = (1, 0, 0),
            // Sv = (0, 1, 0) and n = (0.6, 0, 0.8), M = (0, 0, 1), mn = 0.8 and a = 0.75, so Tu =
            // (1, 0, -0.75) and Tu . n = 0.6 - 0.6 = 0. The length of n cancels out, so n need not
            // be a unit vector.
            const double a = ffbdrv_dot(Su, n) / mn, b = ffbdrv_dot(Sv, n) / mn;
            for (int k = 0; k < 3; ++k) {
                Tu[k] = Su[k] - a * M[k];
                Tv[k] = Sv[k] - b * M[k];
            }
            // Both tangent targets are soft and carry ten times the group's weight, against the
            // plain group weight used for positions.
            nux_mvls_sc_dp(s, 1.0, Tu, 0, ps->uv[i], o10, 10.0 * ps->wt, &st);
            if (st == 911)
                return done(st);
            nux_mvls_sc_dp(s, 1.0, Tv, 0, ps->uv[i], o01, 10.0 * ps->wt, &st);
            if (st == 911)
                return done(st);
        }
    }
    // Clearing the status keeps a leftover code from a skipped constraint from being reported as
    // the result of the solve.
    st = 0;
    nux_mvls_solve(s, &st);
    return done(st);
}

int ffbdrv_psets(bool retro, int nset, const int *counts, double **const *pts,
                 double **const *nrm, double **const *uv, const double *tols, const double *ntols,
                 const double *fracs, double smoothing, NUX_SURFACE *psrf, NUX_SURFACE *init,
                 int *econ, const NUX_FFB_OPTS *opts, double *worst, int *ok, NUX_SURFACE **out)
{
    // Outputs are set before any argument is checked, so the caller reads defined values after
    // every early return.
    if (worst)
        worst[0] = worst[1] = -1.0;
    if (ok)
        *ok = 0;
    if (out)
        *out = nullptr;
    if (retro && !econ)
        return 1;
    // A reference, so the assignment under opts outlives the call. Options of 30 by 40 leave 1200
    // behind, and a later call without options on the same thread takes 1200 as the product limit
    // and as the maximum in each direction. The plain and retro limits do not affect each other.
    int &limit = retro ? ffbdrv_limit_retro : ffbdrv_limit_plain;
    int passes = 20, maxs[2], modes[2] = {0, 0};
    if (opts) {
        limit = opts->maxu * opts->maxv;
        passes = opts->passes;
        maxs[0] = opts->maxu;
        maxs[1] = opts->maxv;
        modes[0] = opts->modeu;
        modes[1] = opts->modev;
    } else {
        maxs[0] = maxs[1] = limit;
    }
    NUX_FFB *ctx = nux_ffb_create();
    nux_ffb_init(ctx, smoothing, ffbdrv_hard_cap, maxs, modes);
    // The setup order matters: the sets must exist before the surfaces are chosen, projection
    // needs the projection surface, and the hard log is filled once (u, v) are known.
    int r = nux_ffb_shape_sets_init(ctx, nset, counts, pts, nrm, uv, nullptr, tols, ntols, fracs);
    if (!r)
        r = nux_ffb_psrf_srf_init(ctx, psrf, init, econ);
    if (!r)
        r = nux_ffb_project_for_uv(ctx);
    if (!r)
        r = nux_ffb_log_hard_data(ctx);
    if (r) {
        nux_ffb_cleanup(&ctx);
        return r;
    }
    int good = 0;
    // These stay at -1 when no pass runs, for instance with passes = 0 or a starting surface
    // already over the limits; the call then still returns 0 with ok at 0.
    double w[2] = {-1.0, -1.0};
    for (int i = 0; i < passes; ++i) {
        if (ctx->nu * ctx->nv > limit || ctx->nu > maxs[0] || ctx->nv > maxs[1])
            break;
        if (nux_check_abort()) {
            nux_ffb_cleanup(&ctx);
            return 911;
        }
        if (retro) {
            r = ffbdrv_retro_fit(ctx);
        } else {
            // Only a negative result is a failure; other values are not errors. The retro branch
            // does no resampling and uses the points as their weights stand.
            r = nux_ffb_refine_point_sample(ctx) < 0 ? 1 : 0;
            if (!r)
                r = nux_ffb_fit_srf(ctx);
        }
        if (!r)
            r = nux_ffb_check_fit(ctx, &good, w);
        if (r) {
            nux_ffb_cleanup(&ctx);
            return r;
        }
        // The test comes before refinement, so the last allowed pass ends on the surface that was
        // just checked. A surface exactly at the limit is fitted once, since the test at the top
        // of the loop uses > and this one >=.
        if (i >= passes - 1 || ctx->nu * ctx->nv >= limit || ctx->nu > maxs[0] ||
            ctx->nv > maxs[1] || good == 1)
            break;
        nux_ffb_srf_refine(ctx);
    }
    if (worst) {
        worst[0] = w[0];
        worst[1] = w[1];
    }
    if (ok)
        *ok = good;
    if (out) {
        *out = ctx->srf;
        // Ownership passes to the caller; clearing the pointer keeps the cleanup below from
        // freeing the returned surface.
        ctx->srf = nullptr;
    }
    nux_ffb_cleanup(&ctx);
    return 0;
}

/* One point cloud through the face driver: 0 with the single face's
 * surface in *out, 1 a failed fit, 2 more than one face. */
int ffbdrv_cloud(int n, double **pts, double tol, double frac, double smoothing,
                 NUX_SURFACE *psrf, NUX_SURFACE *init, int *econ, NUX_SURFACE **out)
{
    // A tolerance below NUX_tol_mach, zero and negative values included, is replaced by the
    // default. A fraction outside 0 to 1 likewise becomes 1.
    const double t = tol >= NUX_tol_mach ? tol : 1000.0 * NUX_tol_dist;
    const double f = frac >= 0.0 && frac <= 1.0 ? frac : 1.0;
    const double w = 1.0, nt = 0.001745;
    double **const sets[1] = {pts};
    int nface = 0;
    NUX_FACE *ring = nullptr;
    const int r = nux_face_from_bndry_shape(0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, 1, &n, sets, nullptr, &w, &t, &nt,
                                            &f, smoothing, psrf, init, econ, &nface, &ring);
    // All failures become 1 here, so the caller cannot tell an abort (911) or unmet tolerances (3)
    // from a setup error.
    if (r)
        return 1;
    if (nface != 1) {
        nux_db_face_l(&ring);
        return 2;
    }
    if (out) {
        *out = static_cast<NUX_SURFACE *>(ring->srf);
        // The surface is detached from its face first, so deleting the ring leaves it to the
        // caller.
        ring->srf = nullptr;
    }
    nux_db_face_l(&ring);
    return 0;
}

} // namespace

extern "C" {

int nux_ffb_span_limit(int retro) { return retro ? ffbdrv_limit_retro : ffbdrv_limit_plain; }

int nux_srf_from_psets_and_uv(int nset, const int *counts, double **const *pts,
                              double **const *nrm, double **const *uv, const double *tols,
                              const double *ntols, const double *fracs, double smoothing,
                              NUX_SURFACE *psrf, NUX_SURFACE *init, int *econ,
                              const NUX_FFB_OPTS *opts, double *worst, int *ok, NUX_SURFACE **out)
{
    return ffbdrv_psets(false, nset, counts, pts, nrm, uv, tols, ntols, fracs, smoothing, psrf,
                        init, econ, opts, worst, ok, out);
}

int nux_srf_from_psets_and_uv_retro(int nset, const int *counts, double **const *pts,
                                    double **const *nrm, double **const *uv, const double *tols,
                                    const double *ntols, const double *fracs, double smoothing,
                                    NUX_SURFACE *psrf, NUX_SURFACE *init, int *econ,
                                    const NUX_FFB_OPTS *opts, double *worst, int *ok,
                                    NUX_SURFACE **out)
{
    return ffbdrv_psets(true, nset, counts, pts, nrm, uv, tols, ntols, fracs, smoothing, psrf,
                        init, econ, opts, worst, ok, out);
}

int nux_face_from_bndry_shape(int nchain, const int *counts, void **const *obs, const int *hard,
                              const double *cwts, const double *dens, const double *ctols,
                              const double *cntols, int nset, const int *scounts,
                              double **const *spts, double **const *snrm, const double *swts,
                              const double *stols, const double *sntols, const double *sfracs,
                              double smoothing, NUX_SURFACE *psrf, NUX_SURFACE *init, int *econ,
                              int *nface, NUX_FACE **ring)
{
    const int maxs[2] = {ffbdrv_face_limit, ffbdrv_face_limit}, modes[2] = {0, 0};
    NUX_FFB *ctx = nux_ffb_create();
    nux_ffb_init(ctx, smoothing, ffbdrv_hard_cap, maxs, modes);
    int r = nux_ffb_bnd_init(ctx, nchain, counts, obs, hard, cwts, dens, ctols, cntols);
    if (!r)
        r = nux_ffb_shape_sets_init(ctx, nset, scounts, spts, snrm, nullptr, swts, stols, sntols,
                                    sfracs);
    if (!r)
        r = nux_ffb_bnd_sample(ctx);
    if (!r)
        r = nux_ffb_psrf_srf_init(ctx, psrf, init, econ);
    if (!r)
        r = nux_ffb_project_for_uv(ctx);
    if (!r)
        r = nux_ffb_log_hard_data(ctx);
    if (r) {
        nux_ffb_cleanup(&ctx);
        return r;
    }
    int good = 0;
    double w[2];
    for (int pass = 0; pass < ffbdrv_face_passes; ++pass) {
        // The span limit is tested before the fit, so a surface that refinement brings to 1200
        // rectangles is not fitted again, and the call ends with 3 unless the last check passed.
        if (ctx->nu * ctx->nv >= ffbdrv_face_limit || good == 1)
            break;
        if (nux_check_abort()) {
            nux_ffb_cleanup(&ctx);
            return 911;
        }
        r = nux_ffb_refine_point_sample(ctx) < 0 ? 1 : 0;
        if (!r)
            r = nux_ffb_fit_srf(ctx);
        if (!r)
            r = nux_ffb_check_fit(ctx, &good, w);
        if (r) {
            nux_ffb_cleanup(&ctx);
            return r;
        }
        if (good == 0)
            nux_ffb_srf_refine(ctx);
    }
    if (good == 0) {
        nux_ffb_cleanup(&ctx);
        return 3;
    }
    NUX_SURFACE *srf = ctx->srf;
    // From here the surface no longer belongs to the context, which is why the failure branch
    // below deletes it separately. The context itself must live on, as its chains supply the
    // cutting curves.
    ctx->srf = nullptr;
    NUX_FACE *face = nux_face_srf(srf);
    if (!face) {
        nux_delete(&srf);
        nux_ffb_cleanup(&ctx);
        return 1;
    }
    int count = 1;
    for (int c = 0; c < ctx->nchain; ++c) {
        NUX_FFB_BND *ch = &ctx->chains[c];
        // Soft chains influence the fit but do not cut the face.
        if (!ch->hard)
            continue;
        // The cutting tolerance is the chain's own, capped at 1000 * NUX_tol_dist, so a loose
        // fitting tolerance does not loosen the cut.
        const double tol = ch->tol < 1000.0 * NUX_tol_dist ? ch->tol : 1000.0 * NUX_tol_dist;
        for (int k = 0; k < ch->n; ++k) {
            NUX_FACE *f = face;
            do {
                // The neighbour is read before the split, which may change the ring, so the walk
                // continues from the link as it was.
                NUX_FACE *next = f->next;
                int added = 0, slits = 0, err = 0;
                // Each curve is tried against every face reached in the ring, since earlier cuts
                // may have divided the area it crosses. Only -2 is treated as fatal, and then the
                // whole ring is deleted.
                if (nux_f_split(f, ch->crvs[k].crv, nullptr, tol, 0, &added, &slits, &err) == -2) {
                    nux_db_face_l(&face);
                    nux_ffb_cleanup(&ctx);
                    return 1;
                }
                count += added;
                f = next;
            } while (f && f != face);
        }
    }
    if (nface)
        *nface = count;
    if (ring)
        *ring = face;
    else
        nux_db_face_l(&face);
    nux_ffb_cleanup(&ctx);
    return 0;
}

int nux_srf_cub_from_pt_set(int n, double **pts, double tol, double frac, double smoothing,
                            NUX_SURFACE *psrf, NUX_SURFACE **out)
{
    return ffbdrv_cloud(n, pts, tol, frac, smoothing, psrf, nullptr, nullptr, out);
}

int nux_srf_from_pts_and_psrf(int n, double **pts, double tol, double frac, double smoothing,
                              NUX_SURFACE *base, int *econ, NUX_SURFACE **out)
{
    // A null base is accepted and leaves both the projection and the starting surface null.
    if (base && (base->mu < 2 || base->mv < 2 || base->ratu))
        return 1;
    // The base serves as projection surface while a separate copy is the starting surface. The
    // copy belongs to this function and is deleted whatever the fit returns.
    NUX_SURFACE *init = base ? nux_srf_copy(base, nullptr) : nullptr;
    const int r = ffbdrv_cloud(n, pts, tol, frac, smoothing, base, init, econ, out);
    if (init)
        nux_delete(&init);
    return r;
}

} // extern "C"
