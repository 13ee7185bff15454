/*
 * Finds where two spline curves come within a tolerance of each other and collects the results as
 * a ring of records ordered by the parameter on curve A. The curve/curve entry rejects distant
 * pairs by box, tries direct solvers for straight and circular splines, and otherwise walks two
 * trees of spans down to leaf pairs. Each leaf pair is solved under a local header, and its
 * records then move into the caller's ring. A last pass makes the flags of records at the same
 * parameter agree. The coincidence tests run this solver on two splines and read the finished
 * ring. Helpers move a spline's current node while extracting spans, so their callers save and
 * restore it.
 */
#include "NurbsKernel/C/intersect/nux_ccxeps.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_plyx.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/intersect/nux_xspan.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

// A span is live when its end parameter exceeds its start. Repeated knots give empty spans: with
// node parameters 0, 0, 1 the first is skipped and the second is live.
bool ccxeps_live(const NUX_CNODE *n) { return n->next && *n->next->t > *n->t; }

int ccxeps_live_spans(const NUX_SPLINE *bs)
{
    int c = 0;
    for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next)
        c += ccxeps_live(n) ? 1 : 0;
    return c;
}

// Does not test n, so code that passes the spline straight to a segment solver also checks n == 1.
bool ccxeps_plain_seg(const NUX_SPLINE *bs) { return bs->m == 1 && bs->rat == 0 && ccxeps_live_spans(bs) == 1; }

/* 1 straight segment, 3 circle, 0 anything else. A line of several spans
 * is not one segment: its parameter is not linear along the chord. */
int ccxeps_kind(const NUX_SPLINE *bs)
{
    // Decided by shape alone, so such a spline counts as straight whatever its ctype says.
    if (ccxeps_plain_seg(bs))
        return 1;
    if (bs->ctype == 1)
        return ccxeps_live_spans(bs) == 1 ? 1 : 0;
    return bs->ctype == 3 ? 3 : 0;
}

/* Box of the m + 1 control points of a Bezier span. */
void ccxeps_bez_box(NUX_SPLINE *b, double *lo, double *hi)
{
    // Starting from an inverted infinite box lets the first control point set both limits. Axes at
    // or above b->dim stay inverted, so readers must stop at the dimension.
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

// Two boxes are near unless some axis separates them by more than eps. A gap of exactly eps still
// passes: with hi2 = 1 and eps = 0.5, lo1 = 1.5 is near and lo1 = 1.6 is not.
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
    // A missing box counts as near, so the pair is still solved rather than dropped.
    nux_mmbox *a = nux_box(p), *b = nux_box(q);
    if (!a || !b)
        return true;
    return nux_box_Xover(a, b, eps, p->dim) != 0;
}

/* The current span of bs as a Bezier from the store, keeping bs's type. */
NUX_SPLINE *ccxeps_span_bez(NUX_SPLINE *bs, NUX_CNODE *node)
{
    // Leaves bs->node on the extracted span; the caller must put the old node back.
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
    // The partner must be a single Bezier span, because its box is read from its first m + 1
    // control points. It is computed once for the whole walk.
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
        // The Bezier goes back to the store right after visit, so a visitor must not keep the
        // pointer.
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
    // Takes the first live span and stops. ccxeps_kind reports a straight segment only when there
    // is exactly one, so nothing is lost on that route.
    for (NUX_CNODE *n = seg->node0; n && n != seg->noden; n = n->next)
        if (ccxeps_live(n)) {
            *tmp = ccxeps_span_bez(seg, n);
            break;
        }
    seg->node = keep;
    return *tmp;
}

void ccxeps_take(NUX_XCC_HEADER *h, NUX_CCXD_EPS **ring)
{
    // An empty header adopts the ring as it is; otherwise the records are merged in one by one.
    // Ownership passes to the header either way.
    if (!*ring)
        return;
    if (!h->ccxd0) {
        h->ccxd0 = *ring;
        *ring = nullptr;
    } else {
        nux_Hcc_merge(h, ring);
    }
}

/* The polynomial piece of a leaf's span; the leaf's control-point box
 * becomes the Bezier's box the first time (its span count drops to 0). */
NUX_PLY *ccxeps_sp_ply(NUX_SCV_TR *leaf, bool *refined)
{
    NUX_SCV_RNG *r = leaf->rng;
    NUX_PLY_SPAN sp = {r->bs, r->node, r->count != 0};
    NUX_PLY_SPAN_REF ref = {&sp, leaf->box};
    NUX_PLY *p = nullptr;
    int err = 0;
    const NUX_CNODE *keep = r->bs->node;
    *refined = nux_pdat_c_init(&ref, &p, &err) == 1;
    r->bs->node = const_cast<NUX_CNODE *>(keep);
    if (*refined)
        r->count = 0;
    if (err)
        nux_db_ply(&p);
    return p;
}

/* Shared body of the coincidence tests; maxd null for the plain one. */
int ccxeps_eq_dir(NUX_SPLINE *P, NUX_SPLINE *Q, double tol, double *maxd, int *status)
{
    // Returns 1 when P and Q coincide in the same direction, -1 when they run opposite ways and 0
    // otherwise. Cheap tests at the midpoint and the ends come first, and the full solver runs
    // only for pairs that pass them.
    if (status)
        *status = 0;
    if (maxd)
        *maxd = 0.0;
    if (!P || !Q || P->dim != Q->dim)
        return 0;
    const double p0 = *P->node0->t, p1 = *P->noden->t;
    double M[3] = {0, 0, 0}, TP[3] = {0, 0, 0}, N[3] = {0, 0, 0}, TQ[3] = {0, 0, 0};
    if (nux_eval1_1(0.5 * (p0 + p1), P, M, TP) < 0)
        return 0;
    double tq = 0.0;
    int err = 0;
    // Q is compared at its closest point to P's midpoint, since the two parameterizations need not
    // match.
    if (!nux_cls_pt_bs(Q, M, &tq, &err) || nux_eval1_1(tq, Q, N, TQ) < 0)
        return 0;
    const int dim = P->dim;
    auto dist = [dim](const double *a, const double *b) {
        double s = 0.0;
        for (int k = 0; k < dim; ++k)
            s += (a[k] - b[k]) * (a[k] - b[k]);
        return std::sqrt(s);
    };
    const double dm = dist(M, N);
    // Stored before the tolerance test, so a caller also gets the distance that made the test
    // fail.
    if (maxd)
        *maxd = dm;
    if (dm > tol)
        return 0;
    double dot = 0.0;
    for (int k = 0; k < dim; ++k)
        dot += TP[k] * TQ[k];
    // Tangents at the matched points give the direction: TP = (1, 0) and TQ = (-2, 0) give dot =
    // -2 and dir = -1, so P's start is then compared with Q's end. A dot of zero also counts as
    // opposite.
    const int dir = dot > 0.0 ? 1 : -1;
    double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 0}, Q0[3] = {0, 0, 0}, Q1[3] = {0, 0, 0};
    nux_set_pt_soe_bs(P, 0, P0);
    nux_set_pt_soe_bs(P, 1, P1);
    nux_set_pt_soe_bs(Q, 0, Q0);
    nux_set_pt_soe_bs(Q, 1, Q1);
    const double e0 = dist(P0, dir > 0 ? Q0 : Q1), e1 = dist(P1, dir > 0 ? Q1 : Q0);
    if (maxd) {
        *maxd = std::fmax(*maxd, std::fmax(e0, e1));
        if (*maxd > tol)
            return 0;
    } else if (e0 > tol || e1 > tol) {
        return 0;
    }
    int result = dir;
    {
        // Matching ends and midpoint do not prove coincidence in between, so the solver runs on
        // the pair with P as curve A; record parameters s are therefore P's.
        NuxOneSplineCurve ca(P), cb(Q);
        NUX_XCC_HEADER local{};
        local.id = NUX_XCC_HEADER_ID;
        local.eps = tol;
        local.crvA = &ca.c;
        local.crvB = &cb.c;
        int st = 0;
        nux_x_crv_crv_eps(&local, &st);
        NUX_CCXD_EPS *h = local.ccxd0;
        if (st || !h) {
            // The ring is ordered by s, so its head and the record before it are the first and
            // last. They must sit at P's two ends, or part of P is uncovered.
            result = 0;
        } else if (std::fabs(h->s - p0) > NUX_tol_knot || std::fabs(h->prev->s - p1) > NUX_tol_knot) {
            result = 0;
        } else {
            NUX_CCXD_EPS *r = h;
            do {
                // Each record before P's end must have to == 0, meaning the contact continues.
                // With P on 0..1 and records at 0, 0.5 and 1, a to of 1 at 0.5 gives result 0.
                if (r->s < p1 - NUX_tol_knot && r->to != 0)
                    result = 0;
                if (maxd && (r->md_A_to_B || r->md_B_to_A))
                    *maxd = std::fmax(*maxd, r->dist);
                r = r->next;
            } while (r != h && result);
        }
        // The local header lives on the stack and its records do not, so they are released here on
        // both outcomes.
        nux_db_ccxdl_eps(&local.ccxd0);
    }
    return result;
}

} // namespace

extern "C" {

// Puts a pair on top of the stack and returns 1, or 0 when there is no stack or no memory. Each
// waiting cell raises keep on its parts, and nux_ccx_pop lowers it again.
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

// Depth-first descent over pairs of tree parts. d2 is a squared distance, and leaf receives the
// close pairs in which neither part splits further.
void nux_ccx_walk(NUX_SCV_TR *a, NUX_SCV_TR *b, int dim, double d2, int contain, nux_ccx_leaf_fn leaf, void *data)
{
    if (!a || !b || !leaf)
        return;
    NUX_CCX_CELL *stack = nullptr;
    nux_ccx_push(a, b, &stack);
    NUX_SCV_TR *A, *B;
    while (nux_ccx_pop(&A, &B, &stack)) {
        // The test is strict, so a pair exactly at d2 is dropped, as is one whose distance is NaN.
        if (!(nux_box_Xld2(A->box, B->box, dim) < d2))
            continue;
        NUX_SCV_TR *kA[2] = {nullptr, nullptr}, *kB[2] = {nullptr, nullptr};
        int nA = 0, nB = 0;
        nux_scv_tr_spl(A, &nA, kA, dim);
        nux_scv_tr_spl(B, &nB, kB, dim);
        if (nA == 1 && nB == 1) {
            leaf(A, B, data);
            continue;
        }
        // When contain is set and one box lies in the other, one part stays whole and the other
        // splits, giving 2 pairs instead of 4. The part being split must really have two children;
        // otherwise the same pair would be pushed again without end.
        if (contain && nB == 2 && nux_box_Xin(A->box, B->box, dim)) {
            kA[0] = A;
            nA = 1;
        } else if (contain && nA == 2 && nB == 2 && nux_box_Xin(B->box, A->box, dim)) {
            kB[0] = B;
            nB = 1;
        }
        for (int i = 0; i < nA; ++i)
            for (int j = 0; j < nB; ++j)
                nux_ccx_push(kA[i], kB[j], &stack);
    }
}

int nux_ccx_pop(NUX_SCV_TR **a, NUX_SCV_TR **b, NUX_CCX_CELL **stack)
{
    if (a)
        *a = nullptr;
    if (b)
        *b = nullptr;
    // Returns 0 with both outputs null when the stack is empty. A cell may itself hold null parts,
    // so the return value tells whether one was popped.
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

// swap tells the solvers which input is curve A of the header: 1 when the segment is, 0 when bs
// is.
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
        // A failing span is noted and the walk goes on, so records from the other spans are kept.
        flag |= st != 0;
    });
    // tmp is set only when a Bezier was taken from the store; a segment used directly belongs to
    // the caller.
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
    // arc serves as the box partner here, so it has to be one Bezier span, not a whole circle.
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
    // Every arc of the circle meets every nearby span of bs: 4 arcs against 5 spans make at most
    // 20 solver calls, fewer after the box test in the inner walk.
    ccxeps_each_span(cir, nullptr, h->eps, [&](NUX_SPLINE *arc) {
        arc->ctype = 3;
        int st = 0;
        nux_x_bs_carc_spans_eps(bs, arc, h, swap, &st);
        flag |= st != 0;
    });
    if (flag && status)
        *status = 1;
}

// Returns 1 when a direct solver took the pair, even if it found no records, and 0 when the
// general method is needed. It reads each curve's current spline bs, which must be set beforehand.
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
        // Straight is tested before circular, so a line against a circle goes this way. The line
        // is curve A here, hence swap 1.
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

// Gives neighbouring records at the same curve A parameter the same knot, from and to flags.
void nux_Hcc_unify_eps(NUX_XCC_HEADER *h)
{
    if (!h || !h->ccxd0 || h->ccxd0->next == h->ccxd0)
        return;
    auto *ca = static_cast<NUX_CURVE *>(h->crvA);
    bool closed = false;
    double lo = 0.0, hi = 0.0;
    // On a closed curve the start of the first spline and the end of the last are one point, so
    // with a range of 0..1 a last record at 1 and a first at 0 are treated as equal.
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
    // Repeats until a pass changes nothing, because a flag can travel backwards only one record
    // per pass. If three neighbours hold to = -1, -1, 0, the first pass raises the second and the
    // next pass the first. For the values 0, 1 and -1 ranks only rise, so the loop ends.
    while (changed) {
        changed = false;
        NUX_CCXD_EPS *R = h->ccxd0;
        do {
            NUX_CCXD_EPS *X = R->next;
            const bool wrap = X == h->ccxd0;
            // Ascending order makes a one-sided comparison enough for every pair except the
            // wrapping one.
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

// Solves one leaf pair. Status 1 reports trouble in the direct solvers, 2 in the polynomial one.
void nux_ccx_xspsp_eps(NUX_SCV_TR *a, NUX_SCV_TR *b, NUX_XCC_HEADER *h, int dim, int *status)
{
    if (status)
        *status = 0;
    if (!a || !b || !h)
        return;
    bool ra = false, rb = false;
    NUX_PLY *pa = ccxeps_sp_ply(a, &ra), *pb = ccxeps_sp_ply(b, &rb);
    if (!pa || !pb) {
        nux_db_ply(&pa);
        nux_db_ply(&pb);
        return;
    }
    // A squared distance against the squared tolerance.
    if ((ra || rb) && nux_box_Xld2(a->box, b->box, dim) > h->eps * h->eps) {
        nux_db_ply(&pa);
        nux_db_ply(&pb);
        return;
    }
    NUX_SPLINE *A = nux_Bez_ply(pa), *B = nux_Bez_ply(pb);
    int st = 0;
    bool handled;
    {
        NuxOneSplineCurve ca(A), cb(B);
        // The direct solvers take their curves from the header, so the pieces get a local one; its
        // records are then handed to h.
        NUX_XCC_HEADER local{};
        local.id = h->id;
        local.eps = h->eps;
        local.crvA = &ca.c;
        local.crvB = &cb.c;
        handled = nux_x_bs_bs_spec_eps(&local, &st) != 0;
        if (st && status)
            *status = 1;
        ccxeps_take(h, &local.ccxd0);
        nux_db_ccxdl_eps(&local.ccxd0);
    }
    if (!handled) {
        NUX_PLY_PAIR pr{h->eps, pa, pb, nullptr};
        nux_x_ply_ply_eps(&pr, &st);
        if (st && status)
            *status = 2;
        ccxeps_take(h, &pr.head);
        nux_db_ccxdl_eps(&pr.head);
    }
    nux_db_ply(&pa);
    nux_db_ply(&pb);
}

void nux_ccx_tree_eps(NUX_XCC_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->crvA || !h->crvB)
        return;
    auto *ca = static_cast<NUX_CURVE *>(h->crvA), *cb = static_cast<NUX_CURVE *>(h->crvB);
    const int dim = ca->dim;
    // The tree works with squared distances and widens eps by NUX_tol_dist, so pairs right at the
    // tolerance survive to the leaves.
    const double d2 = (h->eps + NUX_tol_dist) * (h->eps + NUX_tol_dist);
    nux_mmbox *ba = nux_box(ca), *bb = nux_box(cb);
    if (ba && bb && nux_box_Xld2(ba, bb, dim) > d2)
        return;
    NUX_SCV_TR *rootA = nux_scv_tr_init(ca), *rootB = nux_scv_tr_init(cb);
    struct Leaf {
        NUX_XCC_HEADER *h;
        int *status;
        int dim;
    } lf{h, status, dim};
    // Trees are freed whole after the walk: deleting a root frees its
    // whole subtree, including children still waiting on the stack.
    if (rootA && rootB)
        nux_ccx_walk(
            rootA, rootB, dim, d2, 1,
            [](NUX_SCV_TR *A, NUX_SCV_TR *B, void *data) {
                auto *l = static_cast<Leaf *>(data);
                int st = 0;
                nux_ccx_xspsp_eps(A, B, l->h, l->dim, &st);
                // Later leaves overwrite earlier ones, so the status is that of the last failing
                // leaf.
                if (st && l->status)
                    *l->status = st;
            },
            &lf);
    nux_scv_tr_del(rootA, dim);
    nux_scv_tr_del(rootB, cb->dim);
}

// Status 1 means a curve without a valid form, 2 trouble in the direct solvers, 3 trouble in the
// tree and 4 differing dimensions. With 2 or 3 the records found so far stay in the ring. A curve
// paired with itself yields nothing.
void nux_x_crv_crv_eps(NUX_XCC_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    if (!h || h->crvA == h->crvB || !h->crvA || !h->crvB)
        return;
    // Raises the caller's own eps, which stays changed after the call.
    if (h->eps < NUX_tol_dist)
        h->eps = NUX_tol_dist;
    auto *ca = static_cast<NUX_CURVE *>(h->crvA), *cb = static_cast<NUX_CURVE *>(h->crvB);
    nux_mmbox *ba = nux_box(ca), *bb = nux_box(cb);
    // Dimensions are compared only further down, so the box test keeps to the axes both curves
    // have. Distant curves of differing dimensions thus return status 0.
    if (ba && bb && !nux_box_Xover(ba, bb, h->eps, ca->dim < cb->dim ? ca->dim : cb->dim))
        return;
    if (nux_get_form_crv(ca) < 0 || nux_get_form_crv(cb) < 0) {
        if (status)
            *status = 1;
        return;
    }
    if (ca->dim != cb->dim) {
        if (status)
            *status = 4;
        return;
    }
    int st = 0;
    if (ca->nbs == 1 && cb->nbs == 1) {
        // nux_x_bs_bs_spec_eps reads bs, so it must point at the single spline first.
        ca->bs = ca->bs0;
        cb->bs = cb->bs0;
        const int handled = nux_x_bs_bs_spec_eps(h, &st);
        if (st && status)
            *status = 2;
        if (handled) {
            nux_Hcc_unify_eps(h);
            return;
        }
    }
    nux_ccx_tree_eps(h, &st);
    if (st && status)
        *status = 3;
    nux_Hcc_unify_eps(h);
}

int nux_bs_eq_dir_eps(NUX_SPLINE *P, NUX_SPLINE *Q, double tol, int *status)
{
    return ccxeps_eq_dir(P, Q, tol, nullptr, status);
}

// Same answer as nux_bs_eq_dir_eps, plus the largest distance measured. When the result is 0,
// *maxd covers only what was measured before the test stopped.
int nux_bs_bs_max_d(NUX_SPLINE *P, NUX_SPLINE *Q, double tol, double *maxd, int *status)
{
    double m = 0.0;
    const int r = ccxeps_eq_dir(P, Q, tol, &m, status);
    if (maxd)
        *maxd = m;
    return r;
}

} // extern "C"
