/* Curve/surface intersection within a tolerance: the driver and the
 * subdivision road. */
#include "NurbsKernel/C/intersect/nux_csxdrv.h"

#include <cmath>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxana.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/patches/nux_spatr.h"
#include "NurbsKernel/C/surfaces/nux_crvsrfit.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

// The leading int of an object is its type id, so it is read before the cast. Null and an object
// of another kind both give null, and the drivers below answer that with a quiet return at status
// 0.
NUX_CURVE *csxdrv_crv(void *o)
{
    return o && *static_cast<int *>(o) == NUX_CURVE_ID ? static_cast<NUX_CURVE *>(o) : nullptr;
}

NUX_SURFACE *csxdrv_srf(void *o)
{
    return o && *static_cast<int *>(o) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(o) : nullptr;
}

/* The curve is one plain straight segment: its two control points. */
bool csxdrv_segment(NUX_CURVE *c, double *P, double *Q)
{
    // One spline alone in its ring, of degree 1 with two control points (m + n = 2), neither
    // rational nor procedural. P and Q are written only when the result is true, so a caller must
    // not read them after false.
    NUX_SPLINE *b = c->bs0;
    if (!b || b->next != b || b->m != 1 || b->n != 1 || b->rat != 0 || nux_q_bs_prc(b) || !b->node0 ||
        !b->node0->next)
        return false;
    nux_bs_cp_real(b, 0, P, nullptr);
    nux_bs_cp_real(b, 1, Q, nullptr);
    return true;
}

// The surface types that nux_x_crv_srf_dat hands to the analytic routines span by span; the rest
// take the tree walk.
bool csxdrv_analytic(int type)
{
    return (type >= 1 && type <= 5) || type == 21;
}

/* Context of one walk of the trees. */
struct CsxdrvWalk {
    NUX_XCS_HEADER *h;
    NUX_CURVE *crv;
    NUX_SURFACE *srf;
    // True when P and Q hold the ends of a straight curve. Otherwise they stay zero and the line
    // test in the walk is left out.
    bool seg;
    double P[3], Q[3];
};

// Carries the context to the recursive nux_crvsrf_x_tree, whose signature has no place for it.
// nux_crvsrf_x_eps sets it for the length of one walk; while it is null, nux_crvsrf_x_tree returns
// 0 without any work.
thread_local CsxdrvWalk *csxdrv_cur = nullptr;

/* Control points seen across a straight piece's line: they pass once
 * their spread covers the line within m in both directions across it. */
struct CsxdrvHull {
    double P0[3], e1[3], e2[3], m;
    // An empty range in both directions: the first point added sets all four bounds.
    double amin = HUGE_VAL, amax = -HUGE_VAL, bmin = HUGE_VAL, bmax = -HUGE_VAL;
    /* false when the test does not apply (the pair passes). */
    bool start(NUX_PLY *piece, double d)
    {
        NUX_SPLINE *b = nux_Bez_ply(piece);
        if (!b || b->m != 1 || b->rat != 0 || nux_q_bs_prc(b) || b->dim != 3)
            return false;
        // The margin is never narrower than NUX_tol_dist, even when d is zero.
        m = std::fmax(d, NUX_tol_dist);
        double P1[3], D[3], U[3];
        nux_bs_cp_real(b, 0, P0, nullptr);
        nux_bs_cp_real(b, 1, P1, nullptr);
        for (int k = 0; k < 3; ++k)
            D[k] = P1[k] - P0[k];
        // A piece this short in every coordinate gives no usable direction, so no basis across it
        // can be built and the pair passes.
        if (std::fabs(D[0]) < NUX_tol_dist && std::fabs(D[1]) < NUX_tol_dist && std::fabs(D[2]) < NUX_tol_dist)
            return false;
        return nux_V_basis_3d(D, U, e1, e2) != 0;
    }
    bool add(const double *Q)
    {
        // The offset along e2 is taken with the opposite sign to the one along e1. This does no
        // harm, because the test below is symmetric about zero.
        const double a = e2[0] * (P0[0] - Q[0]) + e2[1] * (P0[1] - Q[1]) + e2[2] * (P0[2] - Q[2]);
        const double bb = e1[0] * (Q[0] - P0[0]) + e1[1] * (Q[1] - P0[1]) + e1[2] * (Q[2] - P0[2]);
        amin = std::fmin(amin, a);
        amax = std::fmax(amax, a);
        bmin = std::fmin(bmin, bb);
        bmax = std::fmax(bmax, bb);
        // Example with m = 0.01: offsets 0.5 and 0.3 leave amin = 0.3, above m, so the net is
        // still on one side. A further point at -0.2 makes the range -0.2 to 0.5, which covers the
        // line in this direction; the b range must cover it too.
        return amin <= m && amax >= -m && bmin <= m && bmax >= -m;
    }
};

} // namespace

extern "C" {

// Feeds the control net to CsxdrvHull point by point and leaves with 1 as soon as the spread
// covers the line. Whatever the test cannot handle also gives 1, so a 0 can be used to drop the
// pair and a 1 only means that the full search has to run.
int nux_q_line_biply_hull(NUX_PLY *piece, NUX_BIPLY *patch, double d)
{
    if (!piece || !patch)
        return 1;
    NUX_SURFACE *S = nux_Bez_biply(patch);
    CsxdrvHull hl;
    if (!S || nux_q_srf_prc(S) || S->dim != 3 || !hl.start(piece, d))
        return 1;
    const bool rat = S->ratu || S->ratv;
    const bool hom = S->ratu == -1 || S->ratv == -1;
    NUX_SNODE *row = S->node0;
    for (int j = 0; j <= S->mv && row; ++j, row = row->vnext) {
        NUX_SNODE *n = row;
        for (int i = 0; i <= S->mu && n; ++i, n = n->unext) {
            if (!n->Pw)
                continue;
            double Q[3];
            // The weight is the fourth coordinate, as dim is 3 here. A rational flag of -1 marks
            // points stored multiplied by their weight; these are divided before they are compared
            // with the line, except at zero weight.
            const double w = rat ? n->Pw[3] : 1.0;
            for (int k = 0; k < 3; ++k)
                Q[k] = hom && w != 0.0 ? n->Pw[k] / w : n->Pw[k];
            if (hl.add(Q))
                return 1;
        }
    }
    return 0;
}

int nux_q_line_bs_hull(NUX_PLY *piece, NUX_SPLINE *curve, double d)
{
    CsxdrvHull hl;
    if (!piece || !curve || nux_q_bs_prc(curve) || curve->dim != 3 || !hl.start(piece, d))
        return 1;
    // Runs over all m + n control points, so the curve may have several spans, unlike the single
    // straight piece.
    for (int i = 0; i <= curve->m + curve->n - 1; ++i) {
        double Q[3];
        nux_bs_cp_real(curve, i, Q, nullptr);
        if (hl.add(Q))
            return 1;
    }
    return 0;
}

// Cuts the leaf's span and patch out as Bezier pieces, rejects the pair by cheap tests, then
// searches it. Both pieces are freed on every way out. On a failed search *ring can still carry
// the records found before it, and the caller merges them.
int nux_x_sp_patch_eps(NUX_XCS_HEADER *h, NUX_SCV_TR *cn, NUX_SPA_TR *sn, double r, NUX_CSXD_EPS **ring)
{
    if (ring)
        *ring = nullptr;
    NUX_SURFACE *srf = h ? csxdrv_srf(h->srf) : nullptr;
    if (!srf || !cn || !sn || !cn->rng || !ring)
        return 1;
    NUX_SCV_RNG *rg = cn->rng;
    NUX_PLY_SPAN sp = {rg->bs, rg->node, rg->count != 0};
    NUX_PLY_SPAN_REF ref = {&sp, cn->box};
    NUX_PLY *piece = nullptr;
    int err = 0;
    // The spline's current node is saved and put back, so cutting out the piece leaves that shared
    // position as it was. The surface's node gets the same care below.
    NUX_CNODE *keep = rg->bs->node;
    const bool tightc = nux_pdat_c_init(&ref, &piece, &err) == 1;
    rg->bs->node = keep;
    if (tightc)
        rg->count = 0; // the leaf's box now holds the Bezier's; not again
    if (err || !piece) {
        nux_db_ply(&piece);
        return 1;
    }
    NUX_BIPLY *patch = nullptr;
    NUX_SNODE *skeep = srf->node;
    const bool tights = nux_pdat_s_init(sn, srf, &patch, &err) == 1;
    srf->node = skeep;
    if (err || !patch) {
        nux_db_ply(&piece);
        nux_db_biply(&patch);
        return 1;
    }
    // The box test is repeated only when at least one box was tightened; with unchanged boxes it
    // would tell nothing beyond the test already made by the tree walk.
    const double d = r + NUX_tol_dist;
    int st = 0;
    if (!((tightc || tights) && nux_box_Xld2(cn->box, sn->box, 3) > d * d) &&
        nux_q_line_biply_hull(piece, patch, d)) {
        NUX_PLY_BIPLY w{r, piece, patch, nullptr};
        nux_x_ply_biply_eps(&w, &st);
        *ring = w.head;
    }
    nux_db_ply(&piece);
    nux_db_biply(&patch);
    return st != 0;
}

// Descends both trees together: a pair whose boxes are r or more apart is dropped, a pair of
// leaves goes to nux_x_sp_patch_eps, and any other pair is split into up to four child pairs. The
// keep counts are raised while a node is in use here and lowered again at the single exit below,
// so no return may be added between.
int nux_crvsrf_x_tree(NUX_XCS_HEADER *h, NUX_SCV_TR *cn, NUX_SPA_TR *sn)
{
    CsxdrvWalk *wk = csxdrv_cur;
    if (!h || !cn || !sn || !wk)
        return 0;
    ++cn->keep;
    ++sn->keep;
    const double r = NUX_tol_dist + h->eps;
    int fail = 0;
    if (nux_box_Xld2(cn->box, sn->box, 3) < r * r && (!wk->seg || nux_q_box_line(sn->box, wk->P, wk->Q, 3, r))) {
        NUX_SCV_TR *kc[2] = {nullptr, nullptr};
        NUX_SPA_TR *ks[2] = {nullptr, nullptr};
        int nc = 0, ns = 0;
        nux_scv_tr_spl(cn, &nc, kc, 3);
        nux_spa_tr_spl(wk->srf, sn, &ns, ks);
        if (nc < 1 || ns < 1) {
            fail = 1;
        } else if (nc == 1 && ns == 1) {
            // Neither node could be split further. The records are merged into the header's ring
            // even when the pair failed, so earlier finds are not lost.
            NUX_CSXD_EPS *ring = nullptr;
            fail = nux_x_sp_patch_eps(h, cn, sn, r, &ring);
            nux_csxd_mrg_eps(h, &ring);
        } else {
            // The node lying inside the other's box stays whole, so the
            // larger one is refined first.
            if (ns == 2 && nux_box_Xin(cn->box, sn->box, 3)) {
                kc[0] = cn;
                nc = 1;
            } else if (nc == 2 && nux_box_Xin(sn->box, cn->box, 3)) {
                ks[0] = sn;
                ns = 1;
            }
            for (int i = 0; i < nc && !fail; ++i)
                for (int j = 0; j < ns && !fail; ++j)
                    fail = nux_crvsrf_x_tree(h, kc[i], ks[j]);
        }
    }
    --cn->keep;
    --sn->keep;
    return fail;
}

// Gets or builds the two trees, runs the walk from their roots and frees what is not held. Boxes
// farther apart than the tolerance end the call before any tree is built, so a holder may still be
// null afterwards.
void nux_crvsrf_x_eps(NUX_XCS_HEADER *h, NUX_SCV_TR **ctree, NUX_SPA_TR **stree, int keepc, int keeps,
                      int *status)
{
    if (status)
        *status = 0;
    NUX_CURVE *crv = h ? csxdrv_crv(h->crv) : nullptr;
    NUX_SURFACE *srf = h ? csxdrv_srf(h->srf) : nullptr;
    if (!crv || !srf)
        return;
    const double tol = h->eps + NUX_tol_dist;
    nux_mmbox *cb = nux_box(crv), *sb = nux_box(srf);
    if (cb && sb && nux_box_Xld2(cb, sb, 3) > tol * tol)
        return;
    NUX_SCV_TR *ct = keepc && ctree && *ctree ? *ctree : nux_scv_tr_init(crv);
    NUX_SPA_TR *st = keeps && stree && *stree ? *stree : nux_spa_tr_init(srf);
    if (keepc && ctree && !*ctree)
        *ctree = ct;
    if (keeps && stree && !*stree)
        *stree = st;
    if (!ct || !st) {
        if (status)
            *status = 1;
    } else {
        // Reused trees start the walk with clean root counts.
        ct->keep = 0;
        st->keep = 0;
        CsxdrvWalk wk{h, crv, srf, false, {0, 0, 0}, {0, 0, 0}};
        wk.seg = csxdrv_segment(crv, wk.P, wk.Q);
        // The earlier context is put back afterwards, so a walk started inside another one on the
        // same thread does not lose the outer one.
        CsxdrvWalk *outer = csxdrv_cur;
        csxdrv_cur = &wk;
        if (nux_crvsrf_x_tree(h, ct, st) && status)
            *status = 1;
        csxdrv_cur = outer;
    }
    // Trees built here go whole after the walk; held ones keep their
    // children for the next call.
    if (!(keepc && ctree) && ct)
        nux_scv_tr_del(ct, 3);
    if (!(keeps && stree) && st)
        nux_spa_tr_del(&st);
}

void nux_x_crv_srf_dat(NUX_XCS_HEADER *h, int *status, NUX_SCV_TR **ctree, NUX_SPA_TR **stree)
{
    if (status)
        *status = 0;
    NUX_CURVE *crv = h ? csxdrv_crv(h->crv) : nullptr;
    NUX_SURFACE *srf = h ? csxdrv_srf(h->srf) : nullptr;
    if (!crv || !srf || !crv->bs0)
        return;
    const double tol = h->eps + NUX_tol_dist;
    nux_mmbox *cb = nux_box(crv), *sb = nux_box(srf);
    if (!cb || !sb || !nux_box_Xover(cb, sb, tol, 3))
        return;
    double P[3], Q[3];
    // A straight curve can have a box that overlaps the surface's while its line passes by; this
    // test drops it early.
    if (csxdrv_segment(crv, P, Q) && !nux_q_box_line(sb, P, Q, 3, tol))
        return;
    // Counts the spans given to the analytic routines. If it stays 0, for another surface type or
    // because no single span's box came near, the subdivision road runs instead.
    int done = 0;
    if (csxdrv_analytic(nux_get_srf_type(srf))) {
        NUX_SPLINE *b = crv->bs0;
        do {
            nux_mmbox *bb = nux_box(b);
            if (!bb || nux_box_Xover(bb, sb, tol, 3)) {
                int st = 0;
                nux_x_bs_srf_spec_eps(b, h, &st);
                if (st && status)
                    *status = 1;
                ++done;
            }
            b = b->next;
        } while (b && b != crv->bs0);
    }
    if (!done) {
        int st = 0;
        nux_crvsrf_x_eps(h, ctree, stree, ctree != nullptr, stree != nullptr, &st);
        // Needed after the subdivision road only, and before the left/right marks, which are set
        // for both roads.
        nux_csxd_fix_sides(h);
        if (st && status)
            *status = 2;
    }
    nux_csxd_set_lr(h);
}

void nux_x_crv_srf_eps(NUX_XCS_HEADER *h, int *status)
{
    nux_x_crv_srf_dat(h, status, nullptr, nullptr);
}

int nux_x_ray_srf_eps(const double *P, const double *D, NUX_SURFACE *srf, int line, double eps, NUX_SPA_TR **stree,
                      NUX_CURVE **lcrv, NUX_CSXD_EPS **ring)
{
    if (ring)
        *ring = nullptr;
    nux_mmbox *sb = srf ? nux_box(srf) : nullptr;
    if (!P || !D || !sb || !lcrv || !ring)
        return 0;
    double lo = 0.0, hi = 0.0;
    if (nux_ray_box_clip(P, D, sb, 3, eps, &lo, &hi) != 1)
        return 0;
    // A ray has nothing before P, so the clipped range starts at 0. Example: a clip of -2 to 5
    // becomes 0 to 5, while -5 to -2 ends as a miss because hi lies below lo.
    if (!line && lo < 0.0)
        lo = 0.0;
    if (hi < lo - eps)
        return 0;
    // A ray that only grazes the box gives an almost empty range; it is stretched to eps so that
    // the line has length.
    if (hi < lo + eps)
        hi = lo + eps;
    double A[3], B[3];
    // With the ends at parameters lo and hi, the line's own parameter is the ray's t, and the
    // records need no conversion.
    for (int k = 0; k < 3; ++k) {
        A[k] = P[k] + lo * D[k];
        B[k] = P[k] + hi * D[k];
    }
    NUX_CURVE *c = *lcrv;
    NUX_SPLINE *bs = c ? c->bs0 : nullptr;
    if (bs && bs->m == 1 && bs->n == 1 && bs->dim == 3 && !bs->rat && bs->node0 && bs->noden &&
        bs->node0->next == bs->noden) {
        // The held line is rewritten in place for this ray.
        *bs->node0->t = lo;
        *bs->noden->t = hi;
        for (int k = 0; k < 3; ++k) {
            bs->node0->Pw[k] = A[k];
            bs->noden->Pw[k] = B[k];
        }
        // The boxes must follow the new ends, as the driver prunes by them first.
        for (nux_mmbox *b : {c->box, bs->box})
            if (b)
                for (int k = 0; k < 3; ++k) {
                    b->min[k] = std::fmin(A[k], B[k]);
                    b->max[k] = std::fmax(A[k], B[k]);
                }
    } else {
        if (c)
            nux_delete(lcrv);
        *lcrv = c = nux_crv_line_t2pt(lo, hi, A, B, 3);
        if (!c)
            return 2;
    }
    NUX_XCS_HEADER h{};
    h.id = NUX_XCS_HEADER_ID;
    h.eps = eps;
    h.crv = c;
    h.srf = srf;
    int st = 0;
    // No holder is given for the curve's tree, since the line changes with each ray; the surface's
    // tree is kept in stree.
    nux_x_crv_srf_dat(&h, &st, nullptr, stree);
    *ring = h.csxd0;
    return st;
}

} // extern "C"
