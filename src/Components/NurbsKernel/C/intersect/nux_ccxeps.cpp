#include "NurbsKernel/C/intersect/nux_ccxeps.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/intersect/nux_xspan.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

bool ccxeps_live(const NUX_CNODE *n) { return n->next && *n->next->t > *n->t; }

int ccxeps_live_spans(const NUX_SPLINE *bs)
{
    int c = 0;
    for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next)
        c += ccxeps_live(n) ? 1 : 0;
    return c;
}

bool ccxeps_plain_seg(const NUX_SPLINE *bs) { return bs->m == 1 && bs->rat == 0 && ccxeps_live_spans(bs) == 1; }

/* 1 straight segment, 3 circle, 0 anything else. A line of several spans
 * is not one segment: its parameter is not linear along the chord. */
int ccxeps_kind(const NUX_SPLINE *bs)
{
    if (ccxeps_plain_seg(bs))
        return 1;
    if (bs->ctype == 1)
        return ccxeps_live_spans(bs) == 1 ? 1 : 0;
    return bs->ctype == 3 ? 3 : 0;
}

/* Box of the m + 1 control points of a Bezier span. */
void ccxeps_bez_box(NUX_SPLINE *b, double *lo, double *hi)
{
    for (int k = 0; k < 3; ++k) {
        lo[k] = HUGE_VAL;
        hi[k] = -HUGE_VAL;
    }
    for (int i = 0; i <= b->m; ++i) {
        double P[3] = {0, 0, 0};
        nux_bs_cp_real(b, i, P, nullptr);
        for (int k = 0; k < b->dim; ++k) {
            lo[k] = std::fmin(lo[k], P[k]);
            hi[k] = std::fmax(hi[k], P[k]);
        }
    }
}

bool ccxeps_boxes_near(const double *lo1, const double *hi1, const double *lo2, const double *hi2, int dim,
                       double eps)
{
    for (int k = 0; k < dim; ++k)
        if (lo1[k] > hi2[k] + eps || lo2[k] > hi1[k] + eps)
            return false;
    return true;
}

bool ccxeps_splines_near(NUX_SPLINE *p, NUX_SPLINE *q, double eps)
{
    nux_mmbox *a = nux_box(p), *b = nux_box(q);
    if (!a || !b)
        return true;
    return nux_box_Xover(a, b, eps, p->dim) != 0;
}

/* The current span of bs as a Bezier from the store, keeping bs's type. */
NUX_SPLINE *ccxeps_span_bez(NUX_SPLINE *bs, NUX_CNODE *node)
{
    bs->node = node;
    NUX_SPLINE *b = nux_Bez_get(bs->m, bs->rat != 0 ? bs->rat : 0, bs->ctype, bs->dim);
    if (!b)
        return nullptr;
    nux_bs_sp_to_Bez(bs, b);
    b->ctype = bs->ctype;
    return b;
}

/* Walks the live spans of bs as Beziers whose box comes within eps of the
 * partner's box (every span without a partner) and hands each to visit;
 * bs's current node is kept. */
template <class Visit> void ccxeps_each_span(NUX_SPLINE *bs, NUX_SPLINE *partner, double eps, Visit visit)
{
    double plo[3], phi[3];
    if (partner)
        ccxeps_bez_box(partner, plo, phi);
    NUX_CNODE *keep = bs->node;
    for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next) {
        if (!ccxeps_live(n))
            continue;
        NUX_SPLINE *b = ccxeps_span_bez(bs, n);
        if (!b)
            continue;
        double lo[3], hi[3];
        if (partner)
            ccxeps_bez_box(b, lo, hi);
        if (!partner || ccxeps_boxes_near(lo, hi, plo, phi, bs->dim, eps))
            visit(b);
        nux_Bez_ret(&b);
    }
    bs->node = keep;
}

/* The segment as a one-span spline the solvers read (its own record when
 * plain, else its single span as a Bezier that *tmp holds). */
NUX_SPLINE *ccxeps_seg_form(NUX_SPLINE *seg, NUX_SPLINE **tmp)
{
    *tmp = nullptr;
    if (ccxeps_plain_seg(seg) && seg->n == 1)
        return seg;
    NUX_CNODE *keep = seg->node;
    for (NUX_CNODE *n = seg->node0; n && n != seg->noden; n = n->next)
        if (ccxeps_live(n)) {
            *tmp = ccxeps_span_bez(seg, n);
            break;
        }
    seg->node = keep;
    return *tmp;
}

} // namespace

extern "C" {

int nux_ccx_push(NUX_SCV_TR *a, NUX_SCV_TR *b, NUX_CCX_CELL **stack)
{
    if (!stack)
        return 0;
    auto *c = static_cast<NUX_CCX_CELL *>(nux_al_mem(static_cast<int>(sizeof(NUX_CCX_CELL))));
    if (!c)
        return 0;
    c->a = a;
    c->b = b;
    c->next = *stack;
    *stack = c;
    if (a)
        ++a->keep;
    if (b)
        ++b->keep;
    return 1;
}

int nux_ccx_pop(NUX_SCV_TR **a, NUX_SCV_TR **b, NUX_CCX_CELL **stack)
{
    if (a)
        *a = nullptr;
    if (b)
        *b = nullptr;
    if (!stack || !*stack)
        return 0;
    NUX_CCX_CELL *c = *stack;
    *stack = c->next;
    if (c->a && c->a->keep > 0)
        --c->a->keep;
    if (c->b && c->b->keep > 0)
        --c->b->keep;
    if (a)
        *a = c->a;
    if (b)
        *b = c->b;
    void *p = c;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_CCX_CELL)));
    return 1;
}

void nux_x_bs_line_spans_eps(NUX_SPLINE *bs, NUX_SPLINE *seg, NUX_XCC_HEADER *h, int swap, int *status)
{
    if (status)
        *status = 0;
    if (!bs || !seg || !h || !ccxeps_splines_near(bs, seg, h->eps))
        return;
    NUX_SPLINE *tmp = nullptr, *S = ccxeps_seg_form(seg, &tmp);
    if (!S)
        return;
    const bool plainS = S->m == 1 && S->rat == 0;
    int flag = 0;
    ccxeps_each_span(bs, S, h->eps, [&](NUX_SPLINE *b) {
        int st = 0;
        if (b->m == 1 && b->rat == 0 && plainS)
            nux_x_seg_seg_eps(b, S, h, swap, &st);
        else
            nux_x_Bez_seg_eps(swap, b, S, h, &st);
        flag |= st != 0;
    });
    if (tmp)
        nux_Bez_ret(&tmp);
    if (flag && status)
        *status = 1;
}

void nux_x_bs_carc_spans_eps(NUX_SPLINE *bs, NUX_SPLINE *arc, NUX_XCC_HEADER *h, int swap, int *status)
{
    if (status)
        *status = 0;
    if (!bs || !arc || !h)
        return;
    int flag = 0;
    ccxeps_each_span(bs, arc, h->eps, [&](NUX_SPLINE *b) {
        int st = 0;
        nux_x_Bez_arc_eps(b, arc, h, swap, &st);
        flag |= st != 0;
    });
    if (flag && status)
        *status = 1;
}

void nux_x_cir_bs_spans_eps(NUX_SPLINE *cir, NUX_SPLINE *bs, NUX_XCC_HEADER *h, int swap, int *status)
{
    if (status)
        *status = 0;
    if (!cir || !bs || !h || !ccxeps_splines_near(cir, bs, h->eps))
        return;
    int flag = 0;
    ccxeps_each_span(cir, nullptr, h->eps, [&](NUX_SPLINE *arc) {
        arc->ctype = 3;
        int st = 0;
        nux_x_bs_carc_spans_eps(bs, arc, h, swap, &st);
        flag |= st != 0;
    });
    if (flag && status)
        *status = 1;
}

int nux_x_bs_bs_spec_eps(NUX_XCC_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->crvA || !h->crvB)
        return 0;
    NUX_SPLINE *A = static_cast<NUX_CURVE *>(h->crvA)->bs, *B = static_cast<NUX_CURVE *>(h->crvB)->bs;
    if (!A || !B)
        return 0;
    const int ka = ccxeps_kind(A), kb = ccxeps_kind(B);
    int st = 0;
    if (ka == 1 && kb == 1 && ccxeps_plain_seg(A) && ccxeps_plain_seg(B) && A->n == 1 && B->n == 1) {
        if (ccxeps_splines_near(A, B, h->eps))
            nux_x_seg_seg_eps(A, B, h, 0, &st);
    } else if (ka == 1) {
        nux_x_bs_line_spans_eps(B, A, h, 1, &st);
    } else if (kb == 1) {
        nux_x_bs_line_spans_eps(A, B, h, 0, &st);
    } else if (ka == 3) {
        nux_x_cir_bs_spans_eps(A, B, h, 1, &st);
    } else if (kb == 3) {
        nux_x_cir_bs_spans_eps(B, A, h, 0, &st);
    } else {
        return 0;
    }
    if (st && status)
        *status = 1;
    return 1;
}

void nux_Hcc_unify_eps(NUX_XCC_HEADER *h)
{
    if (!h || !h->ccxd0 || h->ccxd0->next == h->ccxd0)
        return;
    auto *ca = static_cast<NUX_CURVE *>(h->crvA);
    bool closed = false;
    double lo = 0.0, hi = 0.0;
    if (ca && ca->bs0) {
        closed = nux_get_form_crv(ca) > 0;
        lo = *ca->bs0->node0->t;
        hi = *ca->bs0->prev->noden->t;
    }
    // 0 over 1 over -1.
    auto rank = [](int v) { return v == 0 ? 2 : (v == 1 ? 1 : 0); };
    auto strongest = [&](int &x, int &y) -> bool {
        const int v = rank(x) >= rank(y) ? x : y;
        const bool changed = x != v || y != v;
        x = y = v;
        return changed;
    };
    bool changed = true;
    while (changed) {
        changed = false;
        NUX_CCXD_EPS *R = h->ccxd0;
        do {
            NUX_CCXD_EPS *X = R->next;
            const bool wrap = X == h->ccxd0;
            bool treat = !wrap && X->s < R->s + NUX_tol_knot;
            // The wrapping pair runs backwards: equal parameters or the seam.
            if (wrap)
                treat = std::fabs(X->s - R->s) < NUX_tol_knot ||
                        (closed && R->s > hi - NUX_tol_knot && X->s < lo + NUX_tol_knot);
            if (treat && R != X) {
                if ((R->at_s_knot != 0) != (X->at_s_knot != 0)) {
                    (R->at_s_knot ? X->at_s_knot : R->at_s_knot) = 1;
                    changed = true;
                }
                changed |= strongest(R->from, X->from);
                changed |= strongest(R->to, X->to);
            }
            R = X;
        } while (R != h->ccxd0);
    }
}

} // extern "C"
