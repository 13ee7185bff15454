/* Interior crossings of a curve piece and a surface patch: a joint descent
 * of the piece's capsule tree and the patch's slab tree, with Newton runs
 * on pairs that are transversal or flat enough. */
#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxpb.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_crvsrfit.h"

namespace {

// Recursion calls since the abort hook was last asked; per thread, so
// concurrent searches neither race on it nor poll each other's hook.
thread_local unsigned csxpbt_calls = 0;

// This value goes out through *status, and the descent treats it like a failure: a nonzero status
// unwinds the recursion, while records already linked into the work ring stay there.
constexpr int kCsxpbtAbort = 5836;
// The root pair has depth 0, so a search covers at most 17 levels, and a pair at depth 16 is
// iterated instead of split.
constexpr int kCsxpbtMaxDepth = 16;

/* Start-value leaves of a node pair. */
void csxpbt_leaves(const NUX_SS_TR *pn, const NUX_SUB_PAT *sn, NUX_SEG_LEAF *seg, NUX_SBOX_LEAF *box)
{
    // Both leaves are cleared first, so a node without a capsule or slab still gives defined start
    // data: its parameter range with zero geometry.
    std::memset(seg, 0, sizeof *seg);
    std::memset(box, 0, sizeof *box);
    seg->t0 = pn->t0;
    seg->t1 = pn->t1;
    if (pn->cap) {
        std::memcpy(seg->P0, pn->cap->origin, sizeof seg->P0);
        std::memcpy(seg->D, pn->cap->axis, sizeof seg->D);
        seg->L = pn->cap->length;
    }
    box->ua = sn->umin;
    box->ub = sn->umax;
    box->va = sn->vmin;
    box->vb = sn->vmax;
    if (sn->cake) {
        std::memcpy(box->P, sn->cake->O, sizeof box->P);
        std::memcpy(box->U, sn->cake->t, sizeof box->U);
        std::memcpy(box->V, sn->cake->u, sizeof box->V);
        std::memcpy(box->N, sn->cake->p, sizeof box->N);
        box->lu = sn->cake->ext_t;
        box->lv = sn->cake->ext_u;
    }
}

/* The nodes' parameter ranges widened by g on each side. */
void csxpbt_ranges(const NUX_SS_TR *pn, const NUX_SUB_PAT *sn, double g, double *tw, double *uw, double *vw)
{
    tw[0] = pn->t0 - g;
    tw[1] = pn->t1 + g;
    uw[0] = sn->umin - g;
    uw[1] = sn->umax + g;
    vw[0] = sn->vmin - g;
    vw[1] = sn->vmax + g;
}

// The bounds are inclusive. With the widened ranges, a root on the border between two sibling
// nodes is accepted from either side, and the duplicate is merged when the record is inserted.
bool csxpbt_inside(double t, double u, double v, const double *tw, const double *uw, const double *vw)
{
    return t >= tw[0] && t <= tw[1] && u >= uw[0] && u <= uw[1] && v >= vw[0] && v <= vw[1];
}

void csxpbt_add(NUX_PLY_BIPLY *work, double t, double u, double v)
{
    NUX_CSXD_EPS *r = nux_bld_csxd_pb(work, t, u, v);
    // Insertion returning 0 means the point was merged into an existing record, so the new one was
    // never linked and still belongs to this function. Once it is linked, the ring owns it.
    if (r && !nux_csxd_ins_pb(r, work))
        nux_db_csxd_eps(&r);
}

/* Newton from (t, u, v), then from the ranges' centres: true with the
 * point when one run converged. */
bool csxpbt_sp2(NUX_PLY_BIPLY *work, const double *tw, const double *uw, const double *vw, const double *cw,
                double *t, double *u, double *v)
{
    // The Newton runs work on the power form of piece and patch, whereas the splits and the
    // overlap test use the Bezier form.
    NUX_SPLINE *pc = nux_pow_ply(work->piece);
    NUX_SURFACE *ps = nux_pow_biply(work->patch);
    if (!pc || !ps)
        return false;
    // X only receives the point, which is dropped here because the record is built again from (t,
    // u, v). After a false return the caller's t, u and v no longer hold its start values.
    double X[3];
    if (nux_x_sp_sp2_it(pc, ps, work->eps, 10, tw, uw, vw, t, u, v, X) == 1)
        return true;
    *t = cw[0];
    *u = cw[1];
    *v = cw[2];
    return nux_x_sp_sp2_it(pc, ps, work->eps, 10, tw, uw, vw, t, u, v, X) == 1;
}

} // namespace

extern "C" {

int nux_ply_biply_cake_test(const NUX_CAKE *cake, const NUX_CAP *cap, double eps)
{
    // The pair is dropped only when the bounding volumes are more than eps apart, so a near miss
    // within the tolerance is still searched.
    if (!cake || !cap || nux_d_cap_cake(cap, cake) > eps)
        return 0;
    if (cap->length < NUX_tol_dist || cake->ext_t < NUX_tol_dist || cake->ext_u < NUX_tol_dist)
        return 0;
    // Beyond 0.2 on either side the piece bends or the patch normal turns too much for one
    // direction to stand for the whole node, so the pair is split before any angle is judged.
    if (cap->spread > 0.2 || cake->nbound > 0.2)
        return 1;
    // pd measures how far the piece's axis runs along the slab direction p. The square makes its
    // sign irrelevant, and the wider the two spreads, the steeper the crossing must be. With
    // spread and nbound both 0.05 the left side is 0.2, so |pd| must exceed about 0.447 for class
    // 2.
    const double pd = cake->p[0] * cap->axis[0] + cake->p[1] * cap->axis[1] + cake->p[2] * cap->axis[2];
    if (2.0 * (cap->spread + cake->nbound) < pd * pd)
        return 2;
    // Reached only when the crossing is too shallow for class 2. With both bounds under 0.01 their
    // doubled sum is under 0.04, so |pd| is below 0.2 here: nearly flat and nearly parallel.
    if (cap->spread < 0.01 && cake->nbound < 0.01)
        return 3;
    return 1;
}

void nux_x_ply_biply_it1(NUX_PLY_BIPLY *work, NUX_SS_TR *pn, NUX_SUB_PAT *sn)
{
    if (!work || !pn || !sn)
        return;
    double tw[2], uw[2], vw[2];
    csxpbt_ranges(pn, sn, 10.0 * NUX_tol_knot, tw, uw, vw);
    NUX_SEG_LEAF seg;
    NUX_SBOX_LEAF box;
    csxpbt_leaves(pn, sn, &seg, &box);
    double t = 0.5 * (pn->t0 + pn->t1), u = 0.5 * (sn->umin + sn->umax), v = 0.5 * (sn->vmin + sn->vmax);
    const double cw[3] = {t, u, v};
    // The weight 0.5 asks for the middle start. t, u and v already hold the range centres, and cw
    // keeps a copy of them for the second Newton run.
    nux_sbx_tuv(&seg, &box, 0.5, &t, &u, &v);
    if (csxpbt_sp2(work, tw, uw, vw, cw, &t, &u, &v) && csxpbt_inside(t, u, v, tw, uw, vw))
        csxpbt_add(work, t, u, v);
}

void nux_x_ply_biply_it3(NUX_SUB_PAT *sn, NUX_PLY_BIPLY *work, NUX_SS_TR *pn)
{
    if (!work || !pn || !sn)
        return;
    NUX_SPLINE *pc = nux_pow_ply(work->piece);
    NUX_SURFACE *ps = nux_pow_biply(work->patch);
    if (!pc || !ps)
        return;
    double tw[2], uw[2], vw[2], ta[2], ua[2], va[2];
    // Two windows are kept: tw, uw, vw bound the iterations, and ta, ua, va decide which results
    // belong to this node pair. A run may therefore converge and still add nothing.
    csxpbt_ranges(pn, sn, 2.0 * NUX_tol_dist, tw, uw, vw);
    csxpbt_ranges(pn, sn, 10.0 * NUX_tol_knot, ta, ua, va);
    NUX_SEG_LEAF seg;
    NUX_SBOX_LEAF box;
    csxpbt_leaves(pn, sn, &seg, &box);
    const double cw[3] = {0.5 * (pn->t0 + pn->t1), 0.5 * (sn->umin + sn->umax), 0.5 * (sn->vmin + sn->vmax)};
    // A nearly parallel pair can have more than one crossing, so all three starts are run even
    // after a success. Starts that reach the same point are merged on insertion.
    const double weights[3] = {0.5, 0.0, 1.0};
    for (int a = 0; a < 3; ++a) {
        double t = cw[0], u = cw[1], v = cw[2];
        nux_sbx_tuv(&seg, &box, weights[a], &t, &u, &v);
        bool ok = false;
        // Only the middle start tries nux_ext_crv_srf_it first. It works on copies, so if it fails
        // the Newton fallback still begins from the original start values.
        if (a == 0) {
            double t1 = t, u1 = u, v1 = v, X[3];
            if (nux_ext_crv_srf_it(pc, ps, work->eps, 10, tw, uw, vw, &t1, &u1, &v1, X) == 1) {
                ok = true;
                t = t1;
                u = u1;
                v = v1;
            }
        }
        if (!ok)
            ok = csxpbt_sp2(work, tw, uw, vw, cw, &t, &u, &v);
        if (ok && csxpbt_inside(t, u, v, ta, ua, va))
            csxpbt_add(work, t, u, v);
    }
}

int nux_x_ply_biply_tree(NUX_PLY_BIPLY *work, NUX_SS_TR *pn, NUX_SUB_PAT *sn, int depth, int *status)
{
    // The abort hook is asked on every 500th call of this thread. The counter is not reset between
    // searches, so the first poll of a search can come early.
    if (++csxpbt_calls % 500u == 0u && nux_check_abort()) {
        if (status)
            *status = kCsxpbtAbort;
        return 0;
    }
    if (depth > kCsxpbtMaxDepth)
        return 1;
    if (!work || !pn || !sn || !pn->cap || !sn->cake)
        return 0;
    const int c = nux_ply_biply_cake_test(sn->cake, pn->cap, work->eps);
    switch (c) {
    case 0:
        return 0;
    case 2:
        nux_x_ply_biply_it1(work, pn, sn);
        return 0;
    case 3:
        nux_x_ply_biply_it3(sn, work, pn);
        return 0;
    default:
        break;
    }
    if (depth == kCsxpbtMaxDepth) {
        // The deepest undecided pair gets both iterations; the other pairs
        // still waiting are searched on.
        nux_x_ply_biply_it1(work, pn, sn);
        nux_x_ply_biply_it3(sn, work, pn);
        return 0;
    }
    // P and Q are votes for splitting the piece or the patch: one from angular spread, one from
    // thickness, each needing a factor of more than 8. Spread 0.4 against nbound 0.04 gives 0.4 >
    // 0.32, a vote for the piece.
    int P = 0, Q = 0;
    const NUX_CAP *cap = pn->cap;
    const NUX_CAKE *ck = sn->cake;
    if (cap->spread > 8.0 * ck->nbound)
        ++P;
    else if (8.0 * cap->spread < ck->nbound)
        ++Q;
    if (cap->radius > 8.0 * ck->half_thick)
        ++P;
    else if (8.0 * cap->radius < ck->half_thick)
        ++Q;
    // The side with more votes is split alone, giving 2 or 4 child pairs. A tie, including no
    // votes at all, splits both and gives 8.
    const bool split_piece = P >= Q, split_patch = P <= Q;
    if (split_piece) {
        int e = 0;
        // Children stay on their node until the whole tree is freed. When one side alone is split,
        // the other node is shared by several pairs, so a split can be requested for a node that
        // already has children.
        nux_ss_tr_spl(pn, nux_Bez_ply(work->piece), &e);
        if (e || !pn->child[0] || !pn->child[1]) {
            if (status)
                *status = 2;
            return 0;
        }
    }
    if (split_patch) {
        nux_sp2_spl(sn, nux_Bez_biply(work->patch));
        if (!sn->child[0]) {
            if (status)
                *status = 2;
            return 0;
        }
    }
    NUX_SS_TR *pk[2] = {pn, nullptr};
    NUX_SUB_PAT *sk[4] = {sn, nullptr, nullptr, nullptr};
    const int np = split_piece ? 2 : 1, ns = split_patch ? 4 : 1;
    if (split_piece)
        pk[0] = pn->child[0], pk[1] = pn->child[1];
    if (split_patch)
        for (int j = 0; j < 4; ++j)
            sk[j] = sn->child[j];
    for (int i = 0; i < np; ++i)
        for (int j = 0; j < ns; ++j) {
            const int r = nux_x_ply_biply_tree(work, pk[i], sk[j], depth + 1, status);
            if (r)
                return r;
            // *status must be 0 on entry, otherwise the search stops after the first child pair.
            if (status && *status)
                return 0;
        }
    return 0;
}

int nux_q_ply_on_biply(NUX_PLY_BIPLY *work, int *status)
{
    // At least two records are needed, since the samples are taken between neighbours; a single
    // record cannot show an overlap.
    if (!work || !work->head || work->head->next == work->head)
        return 0;
    NUX_SPLINE *bez = nux_Bez_ply(work->piece);
    NUX_SURFACE *pat = nux_Bez_biply(work->patch);
    if (!bez || !pat)
        return 0;
    NUX_CSXD_EPS *r = work->head;
    do {
        // The samples lie at one and two thirds of each interval: records at t = 0.2 and 0.8 give
        // 0.4 and 0.6. The step from the last record to the first spans the whole range of records
        // once more.
        for (int k = 1; k <= 2; ++k) {
            const double f = k / 3.0;
            double P[4] = {0, 0, 0, 0};
            if (nux_eval_bs_0((1.0 - f) * r->t + f * r->next->t, bez, P) < 0)
                return 0;
            double uv[2] = {r->uv[0], r->uv[1]};
            int err = 0;
            if (!nux_cls_pt_srf(pat, P, uv, &err) || err) {
                if (status)
                    *status = 2;
                return 0;
            }
            double u = uv[0], v = uv[1], S[4] = {0, 0, 0, 0};
            // The closest point is refined by a normal projection. If that fails, the surface is
            // evaluated at the unrefined uv, and only a failure of both ends the test.
            if (nux_pt_nrm_srf_it(pat, P, &u, &v, S) < 0 && nux_eval2_0(uv[0], uv[1], pat, S) < 0)
                return 0;
            // This sums absolute coordinate differences, which is never less than the true
            // distance, so the test is the stricter one. With eps 0.001, an offset of 0.001 in
            // each coordinate sums to 0.003 and fails against 0.002.
            if (std::fabs(P[0] - S[0]) + std::fabs(P[1] - S[1]) + std::fabs(P[2] - S[2]) > 2.0 * work->eps)
                return 0;
        }
        r = r->next;
    } while (r != work->head);
    return 1;
}

void nux_x_ply_biply_gen(NUX_PLY_BIPLY *work, int *status)
{
    if (status)
        *status = 0;
    if (!work)
        return;
    int ep = 0, es = 0;
    NUX_SS_TR *pt = nux_tree_ply(work->piece, &ep);
    // The patch tree is not built once the piece tree has failed. Both pointers still go through
    // the same release calls.
    NUX_SUB_PAT *st = ep ? nullptr : nux_tree_biply(work->patch, &es);
    if (ep || es || !pt || !st) {
        nux_db_ss_tr(&pt);
        nux_db_sp2_tr(&st);
        if (status)
            *status = 1;
        return;
    }
    int s = 0;
    if (pt->cap && st->cake && nux_d_cap_cake(pt->cap, st->cake) <= work->eps) {
        // The overlap test comes first because pairs along an overlap stay within eps and are not
        // pruned as apart, so a descent could multiply them. An overlapping piece gets only the
        // three starts on the root pair. If the test itself fails, neither search runs.
        const int on = nux_q_ply_on_biply(work, &s);
        if (!s) {
            if (on)
                nux_x_ply_biply_it3(st, work, pt);
            else
                nux_x_ply_biply_tree(work, pt, st, 0, &s);
        }
    }
    nux_db_ss_tr(&pt);
    nux_db_sp2_tr(&st);
    if (status)
        *status = s;
}

} // extern "C"
