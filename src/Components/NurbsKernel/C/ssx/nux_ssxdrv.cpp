// The driver of surface/surface intersection: each stage reports through
// one status and the first nonzero one ends the run; results reach the
// caller's header only at the end.
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/ssxana/nux_ssxovl.h"
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"
#include "NurbsKernel/C/ssxana/nux_ssxquad.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Boundary crossings, common normals, distribution and resolution: steps
// shared by every entry on the general road (trees already built).
void ssxdrv_to_segments(NUX_XSS_HSPSP *hs, NUX_XSS_HEADER *hseg, double eps, int *counter, int *st)
{
    nux_xss_g_exbi_all(hs, eps, st);
    nux_xss_db_ve(&hs->ve); // no later stage reads the vertex/edge cache
    if (!*st)
        nux_xss_dstrb_cnorm(hs, hseg, eps, counter, st);
    if (!*st)
        nux_xss_dstrb_exbi(hs, counter, st);
    if (!*st)
        nux_xss_resolve(hs, hseg, eps, counter, st);
}

// Re-chains a curve list: joined in list order, split where pieces stop
// meeting end to start, each chain merged.
void ssxdrv_rechain(void *lst)
{
    auto *list = static_cast<NUX_CRVS_LIST *>(lst);
    if (!list || list->n < 1)
        return;
    // One curve of one spline has nothing to join: it is merged in place,
    // as the copy the general path makes would be.
    if (list->n == 1 && list->crvs0 && !list->crvs0->next) {
        auto *c = static_cast<NUX_CURVE *>(list->crvs0->crv);
        if (c && nux_id_object(c) == NUX_CURVE_ID && c->nbs == 1 && c->bs0 && c->bs0->next == c->bs0) {
            nux_crv_bs_merge(0.0, c);
            list->crvs = list->crvs0;
            return;
        }
    }
    NUX_CURVE *all = nux_crv_crvl(list);
    if (!all)
        return;
    nux_crvl_crv(0.0, all, 1, &list);
    nux_delete(&all);
}

double ssxdrv_len(const NUX_CSEG *ring, double ftol, int *count)
{
    double L = 0.0;
    *count = 0;
    const NUX_CSEG *c = ring;
    if (c)
        do {
            if (c->crv)
                L += nux_len_crv(static_cast<NUX_CURVE *>(c->crv), ftol, nullptr);
            ++*count;
            c = c->next;
        } while (c && c != ring);
    return L;
}

double ssxdrv_diag(void *srf)
{
    const nux_mmbox *b = nux_box(srf);
    if (!b)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        s += (b->max[i] - b->min[i]) * (b->max[i] - b->min[i]);
    return std::sqrt(s);
}

// Moves the three rings of src into dst, whose rings are empty.
void ssxdrv_move_rings(NUX_XSS_HEADER *dst, NUX_XSS_HEADER *src)
{
    dst->pseg0 = src->pseg0;
    dst->cseg0 = src->cseg0;
    dst->refpt0 = src->refpt0;
    src->pseg0 = nullptr;
    src->cseg0 = nullptr;
    src->refpt0 = nullptr;
}

// Joins ring b in front of ring a.
template <class T> T *ssxdrv_splice(T *b, T *a)
{
    if (!b)
        return a;
    if (!a)
        return b;
    T *at = a->prev, *bt = b->prev;
    bt->next = a;
    a->prev = bt;
    at->next = b;
    b->prev = at;
    return b;
}

// The rings of src in front of those of dst; src is left empty.
void ssxdrv_prepend_rings(NUX_XSS_HEADER *dst, NUX_XSS_HEADER *src)
{
    dst->pseg0 = ssxdrv_splice(src->pseg0, dst->pseg0);
    dst->cseg0 = ssxdrv_splice(src->cseg0, dst->cseg0);
    dst->refpt0 = ssxdrv_splice(src->refpt0, dst->refpt0);
    src->pseg0 = nullptr;
    src->cseg0 = nullptr;
    src->refpt0 = nullptr;
}

int ssxdrv_max_id(const NUX_XSS_PSEG *ring)
{
    int m = 0;
    const NUX_XSS_PSEG *p = ring;
    if (p)
        do {
            const NUX_XSSD *d = p->ssxd0;
            if (d)
                do {
                    m = std::max(m, d->V_id);
                    d = d->next;
                } while (d && d != p->ssxd0);
            p = p->next;
        } while (p && p != ring);
    return m;
}

// Whether the surfaces coincide on both sides of the curve segment (a
// side beyond A's boundary counts as coinciding): the general road's
// pieces inside an overlap, whose boundary the overlap stage gives.
bool ssxdrv_inside_overlap(const NUX_CSEG *c, NUX_SURFACE *A, NUX_SURFACE *B, double eps, double h)
{
    auto *pc = static_cast<NUX_CURVE *>(c->pcrvA);
    double d[2], dom[4];
    if (!pc || !nux_dom_def_crv(pc, d) || nux_domain(A, dom) != 0)
        return false;
    for (int i = 1; i <= 3; ++i) {
        double uv[4], duv[4], P[3], Su[3], Sv[3], N[3];
        if (nux_eval_crv_1(d[0] + 0.25 * i * (d[1] - d[0]), pc, uv, duv) < 0 ||
            nux_eval2_1normal(uv[0], uv[1], A, 1, P, Su, Sv, N) < 0)
            return false;
        double T[3], W[3];
        for (int k = 0; k < 3; ++k)
            T[k] = Su[k] * duv[0] + Sv[k] * duv[1];
        nux_V_AxB(N, T, W);
        // The parameter step whose image is the 3D step h across the curve.
        const double a = nux_v_dot(Su, Su, 3), b = nux_v_dot(Su, Sv, 3), e = nux_v_dot(Sv, Sv, 3);
        const double det = a * e - b * b, wl = std::sqrt(nux_v_dot(W, W, 3));
        if (!(det > 0.0) || !(wl > 0.0))
            return false;
        const double r0 = nux_v_dot(Su, W, 3) * h / wl, r1 = nux_v_dot(Sv, W, 3) * h / wl;
        const double w[2] = {(e * r0 - b * r1) / det, (a * r1 - b * r0) / det};
        for (double side : {-1.0, 1.0}) {
            const double q[2] = {uv[0] + side * w[0], uv[1] + side * w[1]};
            if (q[0] < dom[0] || q[0] > dom[2] || q[1] < dom[1] || q[1] > dom[3]) // u0, v0, u1, v1
                continue;
            double Q[3], NQ[3], R[3], NR[3], uvB[2] = {0.0, 0.0};
            int err = 0;
            if (nux_eval2_0normal(q[0], q[1], A, 1, Q, NQ) < 0 || nux_cls_pt_srf(B, Q, uvB, &err) != 1 || err ||
                nux_eval2_0normal(uvB[0], uvB[1], B, 1, R, NR) < 0 || !nux_q_dist(Q, R, eps, 3) ||
                !(std::fabs(nux_v_dot(NQ, NR, 3)) > NUX_tol_parall))
                return false;
        }
    }
    return true;
}

bool ssxdrv_pseg_has(const NUX_XSS_PSEG *p, int id)
{
    const NUX_XSSD *d = p->ssxd0;
    if (d)
        do {
            if (d->V_id == id)
                return true;
            d = d->next;
        } while (d && d != p->ssxd0);
    return false;
}

// Removes the curve segments lying inside an overlap and the point
// segments no curve segment is left on.
void ssxdrv_drop_coincident(NUX_XSS_HEADER *H)
{
    auto *A = static_cast<NUX_SURFACE *>(H->srfA), *B = static_cast<NUX_SURFACE *>(H->srfB);
    const double h = 1e-3 * std::max(ssxdrv_diag(A), ssxdrv_diag(B));
    bool dropped = false;
    for (NUX_CSEG *c = H->cseg0; c;) {
        NUX_CSEG *nx = c->next == H->cseg0 ? nullptr : c->next;
        if (ssxdrv_inside_overlap(c, A, B, H->eps, h)) {
            if (c == H->cseg0)
                H->cseg0 = c->next == c ? nullptr : c->next;
            c->prev->next = c->next;
            c->next->prev = c->prev;
            c->next = c->prev = c;
            nux_db_xss_crvsegl(&c);
            dropped = true;
        }
        c = nx;
    }
    if (!dropped)
        return;
    auto *ring = reinterpret_cast<NUX_XSS_PSEG *>(H->pseg0);
    for (NUX_XSS_PSEG *p = ring; p;) {
        NUX_XSS_PSEG *nx = p->next == ring ? nullptr : p->next;
        bool used = false;
        const NUX_CSEG *c = H->cseg0;
        if (c)
            do {
                used = ssxdrv_pseg_has(p, c->V_id0) && ssxdrv_pseg_has(p, c->V_id1);
                c = c->next;
            } while (!used && c != H->cseg0);
        if (!used) {
            if (p == ring)
                ring = p->next == p ? nullptr : p->next;
            nux_db_xss_ptseg(&p);
        }
        p = nx;
    }
    H->pseg0 = reinterpret_cast<NUX_PSEG *>(ring);
}

// Whether the bispans nx of X and ny of Y coincide over an area: a 2 x 2
// block of a 5 x 5 sample grid on nx lies on ny with parallel normals.
bool ssxdrv_spans_coincide(NUX_SURFACE *X, const NUX_SNODE *nx, NUX_SURFACE *Y, const NUX_SNODE *ny, double eps)
{
    if (!nx->unext || !nx->vnext || !ny->unext || !ny->vnext)
        return false;
    const double xu0 = *nx->u, xu1 = *nx->unext->u, xv0 = *nx->v, xv1 = *nx->vnext->v;
    const double yu0 = *ny->u, yu1 = *ny->unext->u, yv0 = *ny->v, yv1 = *ny->vnext->v;
    constexpr int n = 5;
    bool on[n][n];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double u = xu0 + (xu1 - xu0) * (i + 0.5) / n, v = xv0 + (xv1 - xv0) * (j + 0.5) / n;
            double P[3], NP[3], Q[3], NQ[3], uv[2] = {0.5 * (yu0 + yu1), 0.5 * (yv0 + yv1)};
            int err = 0;
            on[i][j] = nux_eval2_0normal(u, v, X, 1, P, NP) >= 0 && nux_cls_pt_srf(Y, P, uv, &err) == 1 && !err &&
                       uv[0] >= yu0 - NUX_tol_knot && uv[0] <= yu1 + NUX_tol_knot && uv[1] >= yv0 - NUX_tol_knot &&
                       uv[1] <= yv1 + NUX_tol_knot && nux_eval2_0normal(uv[0], uv[1], Y, 1, Q, NQ) >= 0 &&
                       nux_q_dist(P, Q, eps, 3) && std::fabs(nux_v_dot(NP, NQ, 3)) > NUX_tol_parall;
        }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j)
            if (on[i][j] && on[i + 1][j] && on[i][j + 1] && on[i + 1][j + 1])
                return true;
    return false;
}

void ssxdrv_unlink_pair(NUX_XSS_TNODE *leaf, NUX_XSS_TPAIR *p)
{
    if (p->prev)
        p->prev->next = p->next;
    else
        leaf->pairs = p->next;
    if (p->next)
        p->next->prev = p->prev;
    for (int e = 0; e < 4; ++e)
        nux_db_csxdl_eps(&p->csx[e]);
    void *m = p;
    nux_dal_mem(&m, static_cast<int>(sizeof(NUX_XSS_TPAIR)));
}

// Leaf pairs whose bispans coincide over an area leave the run: the
// general road has no treatment of such regions, and their boundary is
// the overlap stage's.
void ssxdrv_prune_coincident(NUX_XSS_HSPSP *hs, double eps)
{
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(hs->treeA); l; l = nux_xss_tree_next_leaf(l))
        for (NUX_XSS_TPAIR *p = l->pairs; p;) {
            NUX_XSS_TPAIR *nx = p->next;
            NUX_XSS_TNODE *o = p->leaf;
            if (l->node && o && o->node &&
                (ssxdrv_spans_coincide(hs->srfA, l->node, hs->srfB, o->node, eps) ||
                 ssxdrv_spans_coincide(hs->srfB, o->node, hs->srfA, l->node, eps))) {
                for (NUX_XSS_TPAIR *q = o->pairs; q; q = q->next)
                    if (q->leaf == l) {
                        ssxdrv_unlink_pair(o, q);
                        break;
                    }
                ssxdrv_unlink_pair(l, p);
            }
            p = nx;
        }
}

void ssxdrv_set(int *status, int st)
{
    if (status)
        *status = st;
}

} // namespace

extern "C" {

void nux_xss_extr_seg_cvs_pts(NUX_XSS_3D_HEADER *header, NUX_XSS_HEADER *Hsegs, int copy)
{
    if (!header || !Hsegs)
        return;
    NUX_CSEG *c = Hsegs->cseg0;
    if (c)
        do {
            if (c->crv) {
                const bool ov = std::abs(c->lhsA) == 10 || std::abs(c->rhsA) == 10 || std::abs(c->lhsB) == 10 ||
                                std::abs(c->rhsB) == 10;
                void *&slot = ov ? header->x_crvs_ov : header->x_crvs;
                if (!slot)
                    slot = nux_bld_crvl(nullptr);
                NUX_CURVE *crv = static_cast<NUX_CURVE *>(c->crv);
                if (copy)
                    crv = nux_crv_copy(crv, nullptr);
                else
                    c->crv = nullptr;
                if (crv)
                    nux_crvl_app_crv(static_cast<NUX_CRVS_LIST *>(slot), crv);
            }
            c = c->next;
        } while (c && c != Hsegs->cseg0);
    if (!Hsegs->refpt0)
        return;
    if (header->x_pts)
        nux_delete(&header->x_pts);
    auto *pts = nux_bld_cpl(nullptr, nullptr, 0, 3);
    const NUX_REFPT *r = Hsegs->refpt0;
    do {
        nux_cpl_app_pt(pts, r->Va, 3);
        r = r->next;
    } while (r && r != Hsegs->refpt0);
    header->x_pts = pts;
}

void nux_x_srfsrf_eps(NUX_XSS_3D_HEADER *header, double eps, int level, int refit, int *status)
{
    ssxdrv_set(status, 0);
    if (!header || !header->srfA || !header->srfB)
        return;
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg{};
    nux_init_Hspsp_Hsegs(header, eps, &hs, &hseg);
    int counter = 1, st = 0;
    if (nux_xss_q_srf2_ov(hs.srfA, hs.srfB, eps)) {
        nux_xss_tree_prep(hs.srfA, hs.srfB, level, eps, &hs.treeA, &hs.treeB, &st);
        if (!st && hs.treeA && hs.treeB) {
            ssxdrv_to_segments(&hs, &hseg, eps, &counter, &st);
            if (!st)
                nux_xss_fit_crv_segs(&hs, &hseg, refit, &st);
            if (!st) {
                nux_xss_near_pts(&hseg, &hs);
                nux_xss_extr_seg_cvs_pts(header, &hseg, 1);
            }
        }
    }
    nux_db_Hsegs_contents(&hseg);
    nux_db_Hspsp_contents(&hs);
    ssxdrv_set(status, st);
}

int nux_xss_plnr_ovl(NUX_XSS_3D_HEADER *header, double eps, int *status)
{
    ssxdrv_set(status, 0);
    if (!header || !header->srfA || !header->srfB)
        return 0;
    auto *A = static_cast<NUX_SURFACE *>(header->srfA), *B = static_cast<NUX_SURFACE *>(header->srfB);
    double O[3], N[3];
    if (!nux_xss_q_srf2_ov(A, B, eps) || !nux_q_srf_plnr(A, NUX_tol_dist, O, N) ||
        !nux_q_srf_on_pln(B, NUX_tol_dist, O, N))
        return 0;
    if (!header->x_crvs_ov)
        header->x_crvs_ov = nux_bld_crvl(nullptr);
    if (!header->x_pts)
        header->x_pts = nux_bld_cpl(nullptr, nullptr, 0, 3);
    nux_xss_ovl_cvs(header, eps, status);
    return 1;
}

void nux_x_srf_srf_eps(NUX_XSS_3D_HEADER *header, double tol, int level, int refit, int *status)
{
    ssxdrv_set(status, 0);
    if (!header || !header->srfA || header->srfA == header->srfB || !header->srfB || tol < 0.0)
        return;
    const double eps = NUX_tol_dist;
    auto *A = static_cast<NUX_SURFACE *>(header->srfA), *B = static_cast<NUX_SURFACE *>(header->srfB);
    if (!nux_xss_q_srf2_ov(A, B, eps))
        return;
    int st = 0;
    const int handled = nux_xss_spec_overlapping(header, eps, &st);
    if (st) {
        ssxdrv_set(status, st);
        return;
    }
    if (!handled && !nux_xss_plnr_ovl(header, eps, &st) && !st)
        nux_x_srfsrf_eps(header, eps, level, refit, &st);
    if (st) {
        ssxdrv_set(status, st);
        return;
    }
    ssxdrv_rechain(header->x_crvs);
    ssxdrv_rechain(header->x_crvs_ov);
}

void nux_xss_3cvs_ll(NUX_XSS_HEADER *Hsegs, int level, int keep_overlaps, int *status)
{
    ssxdrv_set(status, 0);
    if (!Hsegs || !Hsegs->srfA || !Hsegs->srfB)
        return;
    NUX_XSS_3D_HEADER x3{};
    x3.srfA = Hsegs->srfA;
    x3.srfB = Hsegs->srfB;
    x3.ftol = Hsegs->ftol;
    NUX_XSS_HSPSP hs;
    nux_init_Hspsp_Hsegs(&x3, Hsegs->eps, &hs, nullptr);
    const double eps = Hsegs->eps;
    const nux_mmbox *ba = nux_box(Hsegs->srfA), *bb = nux_box(Hsegs->srfB);
    if (!ba || !bb || !nux_box_Xover(ba, bb, eps, 3))
        return;
    int ovl_st = 0, st = 0, counter = 1;
    nux_xss_ovl_3cvs(Hsegs, 0, &ovl_st);
    // The overlap rings wait aside while the general road runs on the
    // emptied header.
    NUX_XSS_HEADER aside{};
    ssxdrv_move_rings(&aside, Hsegs);
    double L0 = 0.0;
    bool substantial = false;
    if (aside.cseg0) {
        int n = 0;
        L0 = ssxdrv_len(aside.cseg0, Hsegs->ftol, &n);
        const double D = 0.5 * (ssxdrv_diag(Hsegs->srfA) + ssxdrv_diag(Hsegs->srfB));
        substantial = L0 > Hsegs->ftol || L0 > 0.001 * D;
    }
    if (ovl_st) {
        if (substantial && keep_overlaps)
            ssxdrv_move_rings(Hsegs, &aside);
        nux_db_Hsegs_contents(&aside);
        ssxdrv_set(status, ovl_st);
        return;
    }
    // New point ids follow those of the overlap points.
    counter = std::max(counter, ssxdrv_max_id(reinterpret_cast<NUX_XSS_PSEG *>(aside.pseg0)));
    nux_xss_tree_prep(hs.srfA, hs.srfB, level, eps, &hs.treeA, &hs.treeB, &st);
    if (!st && substantial && hs.treeA && hs.treeB)
        ssxdrv_prune_coincident(&hs, eps);
    if (!st && hs.treeA && hs.treeB) {
        ssxdrv_to_segments(&hs, Hsegs, eps, &counter, &st);
        // A run that cannot be fitted leaves a gap; the rest of the
        // result stands and the gap is reported at the end.
        int fit_st = 0;
        if (!st)
            nux_xss3_fit_segs(&hs, Hsegs, &fit_st);
        if (!st)
            nux_xss_near_pts(Hsegs, &hs);
        if (!st)
            st = fit_st;
    }
    nux_db_Hspsp_contents(&hs);
    if (substantial) {
        // The crossings away from the overlap are the result; the overlap
        // boundary goes in front of them only when asked for.
        if (st && st != NUX_XSS_FIT_GAP)
            nux_db_Hsegs_contents(Hsegs);
        else
            ssxdrv_drop_coincident(Hsegs);
        if (keep_overlaps)
            ssxdrv_prepend_rings(Hsegs, &aside);
    } else if (aside.cseg0) {
        int n1 = 0;
        const double L1 = ssxdrv_len(Hsegs->cseg0, Hsegs->ftol, &n1);
        if (st || n1 == 0 || L0 > L1) {
            nux_db_Hsegs_contents(Hsegs);
            ssxdrv_move_rings(Hsegs, &aside);
        }
    }
    nux_db_Hsegs_contents(&aside);
    ssxdrv_set(status, st);
}

void nux_xss_3cvs(NUX_XSS_HEADER *Hsegs, int level, int *status)
{
    ssxdrv_set(status, 0);
    if (!Hsegs)
        return;
    const double eps = Hsegs->eps;
    Hsegs->eps = NUX_tol_dist;
    nux_xss_3cvs_ll(Hsegs, level, 1, status);
    Hsegs->eps = eps;
}

} // extern "C"
