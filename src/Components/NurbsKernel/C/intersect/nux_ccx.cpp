/* Rings of curve/curve intersection records. */
#include "NurbsKernel/C/intersect/nux_ccx.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_qpred.h"

namespace {

/* ------------------------------------------------------ ring helpers */

template <class T> void ccx_unlink(T **head, T *r)
{
    // The last record leaves an empty ring, so the head becomes null. In a larger ring the head
    // moves to the next record, and only when it was the one removed.
    if (r->next == r) {
        if (*head == r)
            *head = nullptr;
    } else {
        r->prev->next = r->next;
        r->next->prev = r->prev;
        if (*head == r)
            *head = r->next;
    }
    // Left as a ring of one, so the record can be linked in elsewhere or freed without leading
    // back into the old ring.
    r->next = r->prev = r;
}

// The order matters: at->next is still needed to reach the old successor and is overwritten last.
template <class T> void ccx_link_after(T *at, T *r)
{
    r->prev = at;
    r->next = at->next;
    at->next->prev = r;
    at->next = r;
}

// Does not move the head. A caller that inserts before ccxd0 must set ccxd0 itself, or the new
// record counts as the last one.
template <class T> void ccx_link_before(T *at, T *r)
{
    ccx_link_after(at->prev, r);
}

// Takes the pointer by value, so the caller's own pointer is dead afterwards; loops over the ring
// save next before they call this.
void ccx_delete_eps(NUX_CCXD_EPS **head, NUX_CCXD_EPS *r)
{
    ccx_unlink(head, r);
    nux_db_ccxd_eps(&r);
}

void ccx_delete(NUX_CCXD **head, NUX_CCXD *r)
{
    ccx_unlink(head, r);
    nux_db_ccxd(&r);
}

NUX_SPLINE *ccx_bs(void *crv)
{
    NUX_CURVE *c = static_cast<NUX_CURVE *>(crv);
    return c ? (c->bs ? c->bs : c->bs0) : nullptr;
}

// The dimension limited to 1 to 3, the coordinates a record's points can be compared in; 3 when
// there is no curve.
int ccx_dim(void *crv)
{
    const int d = crv ? static_cast<NUX_CURVE *>(crv)->dim : 3;
    return d < 1 ? 1 : (d > 3 ? 3 : d);
}

/* -------------------------------------------- tolerance neighbours */

/* From *cur forward to the first record not before n (null past the
 * end, the cursor then on the last record). */
NUX_CCXD_EPS *ccx_fwd_eps(NUX_XCC_HEADER *h, NUX_CCXD_EPS **cur, NUX_CCXD_EPS *n)
{
    NUX_CCXD_EPS *w = *cur;
    // Coming round to ccxd0 is the only sign of the end in a ring. With s at 1, 2, 3 and n at 2.5,
    // the walk from 1 stops at 3; the backward walk from there then stops at 2.
    while (nux_ccxd_cmp_eps(n, w) == 1) {
        w = w->next;
        if (w == h->ccxd0) {
            *cur = h->ccxd0->prev;
            return nullptr;
        }
    }
    *cur = w;
    return w;
}

/* From *cur backward to the last record not after n (null before the
 * start, the cursor then on ccxd0). */
NUX_CCXD_EPS *ccx_bwd_eps(NUX_XCC_HEADER *h, NUX_CCXD_EPS **cur, NUX_CCXD_EPS *n)
{
    NUX_CCXD_EPS *w = *cur;
    while (nux_ccxd_cmp_eps(n, w) == -1) {
        // The head is tested before stepping back, otherwise the walk would wrap round to the last
        // record.
        if (w == h->ccxd0) {
            *cur = h->ccxd0;
            return nullptr;
        }
        w = w->prev;
    }
    *cur = w;
    return w;
}

// Finds the gap that n belongs in, with the second walk starting where the first left the cursor.
// lo equal to up means a record at the same place, a null lo means before the first and a null up
// after the last.
void ccx_nbrs_eps(NUX_XCC_HEADER *h, NUX_CCXD_EPS **cur, NUX_CCXD_EPS *n, NUX_CCXD_EPS **lo,
                  NUX_CCXD_EPS **up)
{
    const int r = nux_ccxd_cmp_eps(n, *cur);
    if (r == 0) {
        *lo = *up = *cur;
    } else if (r == 1) {
        *up = ccx_fwd_eps(h, cur, n);
        *lo = ccx_bwd_eps(h, cur, n);
    } else {
        *lo = ccx_bwd_eps(h, cur, n);
        *up = ccx_fwd_eps(h, cur, n);
    }
}

/* ------------------------------------------------- side tests */

struct CcxSide {
    // Zero compares s directly. A positive period compares s modulo it, so that with period 1 the
    // values 0.25 and 1.25 are the same place on a closed curve.
    double period;
    bool same_s(const NUX_CCXD_EPS *a, const NUX_CCXD_EPS *b) const
    {
        if (period > 0)
            return std::fabs(nux_v_mod(a->s, period) - nux_v_mod(b->s, period)) < NUX_tol_knot;
        return std::fabs(a->s - b->s) < NUX_tol_knot;
    }
};

/* Whether the curves stay within eps on one side of R: 0 yes, 1 no;
 * forward walks through next, backward through prev, up to S. */
int ccx_side(const CcxSide &cs, NUX_CCXD_EPS *R, NUX_CCXD_EPS *S, double eps, bool forward)
{
    // The answer goes straight into from or to, where 0 reads as linked on that side and 1 as an
    // end of the contact.
    auto step = [forward](NUX_CCXD_EPS *x) { return forward ? x->next : x->prev; };
    NUX_CCXD_EPS *w = step(R);
    while (true) {
        if (w == S)
            return S->dist >= eps ? 1 : 0;
        if (w == R)
            return 1;
        // First the records at R's own s are looked at: one of them within eps is enough for a
        // link. The first record at another s opens the second group.
        if (!cs.same_s(w, R))
            break;
        if (w->dist < eps)
            return 0;
        w = step(w);
    }
    // Only the nearest other s counts. If none of the records there is within eps the side is
    // closed, even when a later s would be within eps again.
    NUX_CCXD_EPS *g = w;
    while (true) {
        if (w->dist < eps)
            return 0;
        w = step(w);
        if (w == S)
            return S->dist >= eps ? 1 : 0;
        if (w == R || !cs.same_s(w, g))
            return 1;
    }
}

/* R and its successor are linked: the curves stay within eps between them. */
bool ccx_linked_eps(const NUX_CCXD_EPS *R)
{
    return R->to == 0 && R->next->from == 0;
}

void ccx_improve_one_eps(NUX_XCC_HEADER *h, NUX_CCXD_EPS *R);

/* Whether the points of R .. E lie within eps of each other on both
 * curves. */
bool ccx_run_small_eps(NUX_CCXD_EPS *R, NUX_CCXD_EPS *E, double e2)
{
    // Compares each pair in the run, not just neighbours, as a long overlap can have small steps.
    // It stops at the first pair too far apart. The limit e2 is a squared distance.
    for (NUX_CCXD_EPS *v = R; v != E; v = v->next)
        for (NUX_CCXD_EPS *w = v->next;; w = w->next) {
            if (nux_v_dist2(v->A, w->A, 3) > e2 || nux_v_dist2(v->B, w->B, 3) > e2)
                return false;
            if (w == E)
                break;
        }
    return true;
}

/* Whether a record of R .. E lies at an end of either curve: there the
 * curves begin or end together, a stretch that may go on at any distance
 * within eps. */
bool ccx_run_at_end_eps(NUX_XCC_HEADER *h, NUX_CCXD_EPS *R, NUX_CCXD_EPS *E)
{
    NUX_CURVE *A = static_cast<NUX_CURVE *>(h->crvA), *B = static_cast<NUX_CURVE *>(h->crvB);
    if (!A || !A->bs0 || !B || !B->bs0)
        return false;
    // The range runs from the first node of the first spline to the last node of the last one,
    // which is bs0->prev in the ring of splines.
    const double da[2] = {*A->bs0->node0->t, *A->bs0->prev->noden->t};
    const double db[2] = {*B->bs0->node0->t, *B->bs0->prev->noden->t};
    const double k = NUX_tol_knot;
    for (NUX_CCXD_EPS *v = R;; v = v->next) {
        if (std::fabs(v->s - da[0]) <= k || std::fabs(v->s - da[1]) <= k || std::fabs(v->t - db[0]) <= k ||
            std::fabs(v->t - db[1]) <= k)
            return true;
        if (v == E)
            return false;
    }
}

/* A linked run whose points lie within eps of each other on both curves is
 * one contact seen from several span ends (a knot beside a crossing, a
 * touch found from two span pairs): only its closest record stays, with
 * the run's outer marks, moved onto the contact itself when a span end
 * beside it was the closest and the ring keeps its order. Longer runs are
 * overlap stretches and stay, and so do runs at a curve's end, where a
 * stretch begins or ends. */
void ccx_collapse_runs_eps(NUX_XCC_HEADER *h)
{
    const double eps = h->eps > 0 ? h->eps : NUX_tol_dist;
    // Counted before anything is deleted; the main loop below measures its progress against this
    // number and not against the shrinking ring.
    int n = 0;
    NUX_CCXD_EPS *w = h->ccxd0;
    do {
        ++n;
        w = w->next;
    } while (w != h->ccxd0);
    /* Start at a record that does not continue a run; a ring that is one
     * run all round starts at its head. */
    NUX_CCXD_EPS *R = h->ccxd0;
    int k = 0;
    while (k < n && ccx_linked_eps(R->prev)) {
        R = R->next;
        ++k;
    }
    // All n steps were taken without finding the start of a run, so each record is linked to the
    // one before it.
    const bool round = k == n;
    for (int done = 0; done < n;) {
        NUX_CCXD_EPS *E = R;
        int len = 1;
        // The bound on done keeps a run that goes all the way round from being walked a second
        // time.
        while (done + len < n && ccx_linked_eps(E)) {
            E = E->next;
            ++len;
        }
        // Saved now, because E may be deleted below.
        NUX_CCXD_EPS *after = E->next;
        done += len;
        if (len > 1 && !ccx_run_at_end_eps(h, R, E) && ccx_run_small_eps(R, E, eps * eps)) {
            NUX_CCXD_EPS *best = R;
            for (NUX_CCXD_EPS *v = R->next;; v = v->next) {
                if (v->dist < best->dist)
                    best = v;
                if (v == E)
                    break;
            }
            // The survivor stands for the whole run: it takes from of the first record and to of
            // the last, read before they go. A run round the whole ring has no ends, so both are
            // 0. With distances 3e-7, 1e-7, 2e-7 and outer marks 1 and 1, the middle record stays
            // and carries from 1 and to 1.
            const int from = round ? 0 : R->from, to = round ? 0 : E->to;
            for (NUX_CCXD_EPS *v = R;;) {
                NUX_CCXD_EPS *nx = v->next;
                // Decided before the deletion, since v cannot be read after it.
                const bool last = v == E;
                if (v != best)
                    ccx_delete_eps(&h->ccxd0, v);
                if (last)
                    break;
                v = nx;
            }
            best->from = from;
            best->to = to;
            // onto the contact itself when a span end beside it was the
            // closest, as long as the ring keeps its order
            const NUX_CCXD_EPS keep = *best;
            ccx_improve_one_eps(h, best);
            const bool alone = best->next == best;
            // The improvement may have moved s past a neighbour. The head is not compared with its
            // predecessor, nor the last record with its successor, as s drops there by the nature
            // of the ring.
            const bool before = alone || best->prev == best || best->prev->s <= best->s ||
                                best == h->ccxd0; // the ring's head has nothing before it
            const bool after = alone || best->next->s >= best->s || best->next == h->ccxd0;
            if (!before || !after) {
                // Puts back just what the improvement writes: both points, both parameters and the
                // distance. Links and marks were not touched by it.
                std::memcpy(best->A, keep.A, sizeof keep.A);
                std::memcpy(best->B, keep.B, sizeof keep.B);
                best->s = keep.s;
                best->t = keep.t;
                best->dist = keep.dist;
            }
        }
        R = after;
    }
}

/* Exchanges the contents of two records, links kept. */
void ccx_swap_eps(NUX_CCXD_EPS *a, NUX_CCXD_EPS *b)
{
    // The whole structure is copied, links included, so the links are saved first and written
    // back. Sorting by contents leaves the ring and its head in place, but a pointer held to a
    // record then sees other data.
    NUX_CCXD_EPS t = *a;
    NUX_CCXD_EPS *an = a->next, *ap = a->prev, *bn = b->next, *bp = b->prev;
    *a = *b;
    *b = t;
    a->next = an;
    a->prev = ap;
    b->next = bn;
    b->prev = bp;
}

// Duplicates agree in their points on both curves within a fixed 1e-10, or exactly in both
// parameters. The first test catches a seam point reported with different parameters.
bool ccx_dup_eps(const NUX_CCXD_EPS *a, const NUX_CCXD_EPS *b)
{
    return (nux_q_dist(a->A, b->A, 1e-10, 3) && nux_q_dist(a->B, b->B, 1e-10, 3)) ||
           (a->s == b->s && a->t == b->t);
}

// Non-zero marks of R replace those of X. The marks from and to are left out, because
// nux_clean_Hcc_eps2 works them out afresh after folding.
void ccx_fold_into(NUX_CCXD_EPS *R, NUX_CCXD_EPS *X)
{
    if (R->at_s_knot)
        X->at_s_knot = R->at_s_knot;
    if (R->at_t_knot)
        X->at_t_knot = R->at_t_knot;
    if (R->md_A_to_B)
        X->md_A_to_B = R->md_A_to_B;
    if (R->md_B_to_A)
        X->md_B_to_A = R->md_B_to_A;
}

/* Point and first derivative (the second when the first vanishes); false
 * when both vanish. */
bool ccx_eval_dir(NUX_SPLINE *bs, double t, double *P, double *D)
{
    // Zeroed so that components beyond the spline's dimension count as 0 in the three-component
    // products of nux_ccxd_prop.
    double D1[3] = {0, 0, 0}, D2[3] = {0, 0, 0};
    P[0] = P[1] = P[2] = 0.0;
    if (!bs || nux_eval_bs_1(t, bs, P, D1) < 0)
        return false;
    const int d = bs->dim < 3 ? bs->dim : 3;
    if (std::sqrt(nux_v_dot(D1, D1, d)) >= NUX_tol_mach10) {
        std::memcpy(D, D1, sizeof D1);
        return true;
    }
    // Where the first derivative vanishes the second still gives the direction. Refusing a tiny
    // vector here keeps nux_ccxd_prop from dividing by zero.
    if (nux_eval_bs_2(t, bs, P, D1, D2) < 0 || std::sqrt(nux_v_dot(D2, D2, d)) < NUX_tol_mach10)
        return false;
    std::memcpy(D, D2, sizeof D2);
    return true;
}

/* The spline of a curve holding parameter t (the curve's cursor moved). */
NUX_SPLINE *ccx_bs_at(void *crv, double t)
{
    NUX_CURVE *c = static_cast<NUX_CURVE *>(crv);
    if (!c)
        return nullptr;
    // The moved cursor stays moved, and ccx_bs prefers the cursor, so later calls of it see this
    // spline.
    nux_find_bs(t, c);
    return c->bs ? c->bs : c->bs0;
}

/* Moves R onto a closer point pair by alternating closest points while
 * it is beyond NUX_tol_dist and the distance keeps shrinking. */
void ccx_improve_one_eps(NUX_XCC_HEADER *h, NUX_CCXD_EPS *R)
{
    // The two splines are chosen once, so the search stays on them and does not pass into a
    // neighbouring spline of the curve.
    NUX_SPLINE *ba = ccx_bs_at(h->crvA, R->s), *bb = ccx_bs_at(h->crvB, R->t);
    while (ba && bb && R->dist > NUX_tol_dist) {
        double t = R->t, s = R->s, PA[3] = {0, 0, 0}, PB[3] = {0, 0, 0};
        int err = 0;
        // A's point is projected onto B, then that new point back onto A. The record is written
        // only after both steps worked and came closer, so leaving the loop early keeps it
        // consistent.
        if (nux_cls_pt_bs(bb, R->A, &t, &err) < 0 || nux_eval1_0(t, bb, PB) < 0)
            break;
        if (nux_cls_pt_bs(ba, PB, &s, &err) < 0 || nux_eval1_0(s, ba, PA) < 0)
            break;
        const double d = std::sqrt(nux_v_dist2(PA, PB, 3));
        if (!(d < R->dist))
            break;
        const double before = R->dist;
        std::memcpy(R->A, PA, sizeof PA);
        std::memcpy(R->B, PB, sizeof PB);
        R->s = s;
        R->t = t;
        R->dist = d;
        // Goes on only while a step takes off more than a quarter. From 1e-3 to 8e-4 the step is
        // kept, but as 8e-4 is above 7.5e-4 it is the last; this bounds the number of rounds.
        if (!(d < 0.75 * before))
            break;
    }
}

/* ------------------------------------------------ plain neighbours */

void ccx_nbrs(NUX_CCXH *h, NUX_CCXD *cur, const NUX_CCXD *n, NUX_CCXD **lo, NUX_CCXD **up,
              NUX_CCXD **out_cur)
{
    NUX_CCXD *w = cur;
    *lo = *up = nullptr;
    // Plain records are ordered by s alone and without tolerance. An exact match sets both
    // neighbours to the same record; otherwise a null lo means before the first and a null up
    // after the last.
    if (w->s == n->s) {
        *lo = *up = w;
        *out_cur = w;
        return;
    }
    if (w->s < n->s) {
        while (w->s < n->s) {
            w = w->next;
            if (w == h->ccxd0) {
                *lo = h->ccxd0->prev;
                *out_cur = *lo;
                return;
            }
        }
        *up = w;
        *lo = w->s <= n->s ? w : (w == h->ccxd0 ? nullptr : w->prev);
    } else {
        while (w->s > n->s) {
            if (w == h->ccxd0) {
                *up = h->ccxd0;
                *out_cur = h->ccxd0;
                return;
            }
            w = w->prev;
        }
        *lo = w;
        *up = w->s >= n->s ? w : (w->next == h->ccxd0 ? nullptr : w->next);
    }
    *out_cur = *lo ? *lo : *up;
}

bool ccx_near(const double *a, const double *b, int dim)
{
    return nux_q_dist2(a, b, NUX_tol_dist2, dim) != 0;
}

/* Inserts n after lo, or before up when there is no lo. */
void ccx_place(NUX_CCXH *h, NUX_CCXD *lo, NUX_CCXD *up, NUX_CCXD *n)
{
    // Inserting after lo does not affect the head, even behind the last record. At least one of lo
    // and up must be given.
    if (lo) {
        ccx_link_after(lo, n);
    } else {
        ccx_link_before(up, n);
        if (up == h->ccxd0)
            h->ccxd0 = n;
    }
}

/* Splices the piece N..E (a ring of two) after lo or before up. */
void ccx_place_piece(NUX_CCXH *h, NUX_CCXD *lo, NUX_CCXD *up, NUX_CCXD *N, NUX_CCXD *E)
{
    N->prev = E;
    E->next = N; /* still a ring of two */
    // Expects N to be directly followed by E. With lo at 1, its successor at 5 and a piece from 2
    // to 3, the ring reads 1, 2, 3, 5.
    if (lo) {
        NUX_CCXD *after = lo->next;
        lo->next = N;
        N->prev = lo;
        E->next = after;
        after->prev = E;
    } else {
        NUX_CCXD *before = up->prev;
        before->next = N;
        N->prev = before;
        E->next = up;
        up->prev = E;
        if (up == h->ccxd0)
            h->ccxd0 = N;
    }
}

} // namespace

extern "C" {

// Orders by s, then by the side of the s knot, then by t, then by the side of the t knot;
// differences within the knot tolerance fall through to the next key. It answers -1, 0 or 1 for
// lhs before, at or after rhs.
int nux_ccxd_cmp_eps(NUX_CCXD_EPS *lhs, const NUX_CCXD_EPS *rhs)
{
    const double k = NUX_tol_knot;
    if (rhs->s - k > lhs->s)
        return -1;
    if (lhs->s >= rhs->s + k)
        return 1;
    int r = 0;
    // At the same s a record marked -1 at the knot comes before one marked 1, so both sides of one
    // knot can stand in the ring as separate records.
    if (lhs->at_s_knot == -1 && rhs->at_s_knot == 1)
        r = -1;
    else if (lhs->at_s_knot == 1 && rhs->at_s_knot == -1)
        r = 1;
    else if (rhs->t - k > lhs->t)
        r = -1;
    else if (lhs->t >= rhs->t + k)
        r = 1;
    else if (lhs->at_t_knot == -1 && rhs->at_t_knot == 1)
        r = -1;
    else if (lhs->at_t_knot == 1 && rhs->at_t_knot == -1)
        r = 1;
    // A later key may have decided against the tiny difference in s. lhs then takes over the s of
    // rhs so that the ring stays sorted by s. Because lhs is written to, code comparing records
    // already in the ring passes a copy.
    if ((r == -1 && rhs->s < lhs->s) || (r == 1 && rhs->s > lhs->s))
        lhs->s = rhs->s;
    return r;
}

// Takes the record over: it is linked into the ring, or merged into an equal one and freed, with
// *rec set to null. The cursor must be null or point into this ring.
void nux_ccxd_ins_eps(NUX_XCC_HEADER *h, NUX_CCXD_EPS **cursor, NUX_CCXD_EPS **rec)
{
    if (!h || !cursor || !rec || !*rec)
        return;
    NUX_CCXD_EPS *n = *rec;
    n->next = n->prev = n;
    if (!h->ccxd0) {
        h->ccxd0 = n;
        *cursor = n;
        return;
    }
    if (!*cursor)
        *cursor = h->ccxd0;
    NUX_CCXD_EPS *lo, *up;
    ccx_nbrs_eps(h, cursor, n, &lo, &up);
    if (!lo) {
        ccx_link_before(up, n);
        if (up == h->ccxd0)
            h->ccxd0 = n;
    } else if (lo == up) {
        // The marks are merged by rank, where 0 wins over 1 and 1 over -1: an existing -1 and a
        // new 1 give 1, and a new 0 gives 0. The existing record keeps its own points and
        // parameters.
        NUX_CCXD_EPS *E = lo;
        if (n->from == 0)
            E->from = 0;
        else if (n->from == 1 && E->from == -1)
            E->from = 1;
        if (n->to == 0)
            E->to = 0;
        else if (n->to == 1 && E->to == -1)
            E->to = 1;
        if (!E->md_A_to_B && n->md_A_to_B)
            E->md_A_to_B = n->md_A_to_B;
        if (!E->md_B_to_A && n->md_B_to_A)
            E->md_B_to_A = n->md_B_to_A;
        nux_db_ccxd_eps(rec);
        *rec = nullptr;
    } else {
        ccx_link_after(lo, n);
    }
}

void nux_Hcc_merge(NUX_XCC_HEADER *h, NUX_CCXD_EPS **loose)
{
    if (!h || !loose)
        return;
    // One cursor serves all insertions, so records that come in roughly sorted are placed by short
    // walks and not from the head each time.
    NUX_CCXD_EPS *cursor = h->ccxd0;
    while (*loose) {
        NUX_CCXD_EPS *r = *loose;
        // Must come before the insertion, which resets the record's links and would otherwise
        // break the loose ring. The loose ring is empty at the end.
        ccx_unlink(loose, r);
        nux_ccxd_ins_eps(h, &cursor, &r);
    }
}

void nux_ccxd_prop(NUX_XCC_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    if (!h || !h->ccxd0)
        return;
    NUX_SPLINE *ba = ccx_bs(h->crvA), *bb = ccx_bs(h->crvB);
    NUX_CCXD_EPS *r = h->ccxd0;
    do {
        double PA[3], DA[3], PB[3], DB[3];
        if (!ccx_eval_dir(ba, r->s, PA, DA) || !ccx_eval_dir(bb, r->t, PB, DB)) {
            // The record keeps the marks it had, and the loop goes on with the others; status 1
            // says that at least one could not be worked out.
            if (status)
                *status = 1;
        } else {
            r->at_s_knot = nux_q_bs_at_knot(r->s, ba);
            r->at_t_knot = nux_q_bs_at_knot(r->t, bb);
            const double la = std::sqrt(nux_v_dot(DA, DA, 3)), lb = std::sqrt(nux_v_dot(DB, DB, 3));
            const double c = nux_v_dot(DA, DB, 3) / (la * lb);
            const double lim = 1.0 - 0.01 * NUX_tol_machsqrt;
            // 1 for tangents in the same direction, -1 for opposite ones, 0 for anything between.
            r->parallel = c > lim ? 1 : (c < -lim ? -1 : 0);
            if (r->at_s_knot || r->at_t_knot) {
                double d[3];
                for (int i = 0; i < 3; ++i)
                    d[i] = PA[i] - PB[i];
                // At a knot the closest point can sit at a corner, so it is tested whether the
                // connecting vector is perpendicular to the other curve. With d = (0, 0, 1e-4) and
                // DB = (2, 0, 0) the part along B is 0 and the mark is set. Dividing by the length
                // makes the limit independent of the parametrisation.
                r->md_A_to_B = std::fabs(nux_v_dot(d, DB, 3)) / lb < NUX_tol_machsqrt;
                r->md_B_to_A = std::fabs(nux_v_dot(d, DA, 3)) / la < NUX_tol_machsqrt;
            } else {
                // Away from knots both marks are set without a test.
                r->md_A_to_B = r->md_B_to_A = 1;
            }
        }
        r = r->next;
    } while (r != h->ccxd0);
}

void nux_clean_Hcc_eps1(NUX_XCC_HEADER *h)
{
    if (!h || !h->ccxd0 || h->ccxd0->next == h->ccxd0)
        return;
    // Runs first, so that single contacts seen several times are gone before the inner records of
    // longer stretches are thinned out.
    ccx_collapse_runs_eps(h);
    // Only records between two others are removed below, so fewer than three leave nothing to do.
    if (h->ccxd0->next == h->ccxd0 || h->ccxd0->next->next == h->ccxd0)
        return;
    double da[2] = {0, 0}, db[2] = {0, 0};
    NUX_CURVE *A = static_cast<NUX_CURVE *>(h->crvA), *B = static_cast<NUX_CURVE *>(h->crvB);
    if (A && A->bs0) {
        da[0] = *A->bs0->node0->t;
        da[1] = *A->bs0->prev->noden->t;
    }
    if (B && B->bs0) {
        db[0] = *B->bs0->node0->t;
        db[1] = *B->bs0->prev->noden->t;
    }
    const double k = NUX_tol_knot;
    // The loop runs from the second record to the one before this, so neither the head nor the
    // last is deleted and this pointer stays valid.
    NUX_CCXD_EPS *last = h->ccxd0->prev;
    for (NUX_CCXD_EPS *q = h->ccxd0->next; q != last;) {
        NUX_CCXD_EPS *nx = q->next, *pv = q->prev;
        // A record goes when it merely continues a stretch: linked on both sides, not at an end of
        // either curve, and with neighbours that are linked towards it and perpendicular feet both
        // ways. In a linked stretch of five such records, only the first and last remain.
        const bool del = q->from == 0 && q->to == 0 && std::fabs(q->s - da[0]) > k &&
                         std::fabs(q->s - da[1]) > k && std::fabs(q->t - db[0]) > k &&
                         std::fabs(q->t - db[1]) > k && nx->from == 0 && nx->md_A_to_B &&
                         nx->md_B_to_A && pv->to == 0 && pv->md_A_to_B && pv->md_B_to_A;
        if (del)
            ccx_delete_eps(&h->ccxd0, q);
        q = nx;
    }
}

void nux_clean_Hcc_eps2(NUX_XCC_HEADER *h, int *status)
{
    // With fewer than two records nothing is sorted, filtered or marked, and status is not
    // written, so the caller has to set it beforehand.
    if (!h || !h->ccxd0 || h->ccxd0->next == h->ccxd0)
        return;
    NUX_SPLINE *ba = ccx_bs(h->crvA);
    CcxSide cs{0.0};
    if (ba && ba->node0 && ba->noden)
        cs.period = *ba->noden->t - *ba->node0->t;
    /* Sort whole records (flags travel with their parameters). */
    for (NUX_CCXD_EPS *P = h->ccxd0; P->next != h->ccxd0; P = P->next) {
        // A selection sort: M becomes the smallest record after P and changes places with it if it
        // comes before P. The comparisons use a copy because comparing can change s.
        NUX_CCXD_EPS *M = P->next;
        for (NUX_CCXD_EPS *w = M->next; w != h->ccxd0; w = w->next) {
            NUX_CCXD_EPS probe = *w;
            if (nux_ccxd_cmp_eps(&probe, M) == -1)
                M = w;
        }
        NUX_CCXD_EPS probe = *M;
        if (nux_ccxd_cmp_eps(&probe, P) == -1)
            ccx_swap_eps(P, M);
    }
    /* Fold duplicates. */
    for (NUX_CCXD_EPS *R = h->ccxd0; h->ccxd0 && R->next != h->ccxd0;) {
        // The later record survives and takes over the marks of the earlier one, so a chain of
        // duplicates ends in one record with all of them.
        NUX_CCXD_EPS *X = R->next;
        if (ccx_dup_eps(R, X)) {
            ccx_fold_into(R, X);
            if (R == h->ccxd0)
                h->ccxd0 = X;
            ccx_delete_eps(&h->ccxd0, R);
        }
        R = X;
    }
    NUX_CCXD_EPS *last = h->ccxd0->prev;
    // The ring's last and first records are neighbours too: on a closed curve one hit at the seam
    // can appear with s at both ends of the range.
    if (last != h->ccxd0 && ccx_dup_eps(last, h->ccxd0)) {
        ccx_fold_into(last, h->ccxd0);
        ccx_delete_eps(&h->ccxd0, last);
    }
    /* Sides. */
    const double eps = h->eps;
    // On an open curve the side walks stop at the first and last record. On a closed one they may
    // go round through the seam up to R's neighbour on the other side.
    const bool open = nux_get_form_bs(ba) <= 0;
    NUX_CCXD_EPS *R = h->ccxd0;
    do {
        if (R->dist > eps) {
            // Only marked for now. The side tests of the other records still need these to see
            // where the curves part, so they are deleted after all sides are known.
            R->from = R->to = -1;
        } else {
            NUX_CCXD_EPS *Sb = open ? h->ccxd0 : R->next;
            NUX_CCXD_EPS *Sf = open ? h->ccxd0->prev : R->prev;
            R->from = ccx_side(cs, R, Sb, eps, false);
            R->to = ccx_side(cs, R, Sf, eps, true);
        }
        R = R->next;
    } while (R != h->ccxd0);
    /* Records beyond the tolerance go. */
    NUX_CCXD_EPS *start = h->ccxd0;
    R = start;
    do {
        NUX_CCXD_EPS *nx = R->next;
        // Worked out before R can be deleted, as the original head may be among the records that
        // go. From then on start serves just for comparing addresses.
        const bool end = nx == start;
        if (R->dist > eps)
            ccx_delete_eps(&h->ccxd0, R);
        R = nx;
        if (end || !h->ccxd0)
            break;
    } while (true);
    // At the ends of an open curve there is nothing beyond, so the outer mark becomes -1 whatever
    // the side test found. The parameter must match the end exactly.
    if (h->ccxd0 && ba && nux_get_form_bs(ba) == 0) {
        const double a = *ba->node0->t, b = *ba->noden->t;
        R = h->ccxd0;
        do {
            if (R->s == a)
                R->from = -1;
            if (R->s == b)
                R->to = -1;
            R = R->next;
        } while (R != h->ccxd0);
    }
    // Comes last, so that the knot, direction and foot marks belong to the records that are left.
    nux_ccxd_prop(h, status);
}

// Can change s without moving records in the ring. Run it before nux_clean_Hcc_eps2, which sorts,
// and not between steps that rely on the order.
void nux_improve_Hcc(NUX_XCC_HEADER *h)
{
    if (!h || !h->ccxd0)
        return;
    NUX_CCXD_EPS *R = h->ccxd0;
    do {
        ccx_improve_one_eps(h, R);
        R = R->next;
    } while (R != h->ccxd0);
}

// Takes n over: it is linked in or freed, and as it is passed by value the caller must not use it
// afterwards.
void nux_ccxd_ins(NUX_CCXH *h, NUX_CCXD **cursor, NUX_CCXD *n)
{
    if (!h || !n)
        return;
    n->next = n->prev = n;
    if (!h->ccxd0) {
        h->ccxd0 = n;
        if (cursor)
            *cursor = n;
        return;
    }
    NUX_CCXD *cur = cursor && *cursor ? *cursor : h->ccxd0;
    NUX_CCXD *lo, *up;
    ccx_nbrs(h, cur, n, &lo, &up, &cur);
    if (cursor)
        *cursor = cur;
    const int dim = ccx_dim(h->crvA);
    const double k = NUX_tol_knot;
    // Point and both parameters must agree. Where a curve passes through one point twice, the two
    // records differ in a parameter and both stay.
    auto dup = [&](const NUX_CCXD *x) {
        return x && ccx_near(x->P, n->P, dim) && std::fabs(x->s - n->s) <= k &&
               std::fabs(x->t - n->t) <= k;
    };
    // A record with ovl 1 starts an overlap that runs to the next record, so a point falling
    // between the two is covered already. With an overlap from 2 to 5, a point at s = 3 is
    // dropped.
    if ((lo && up && lo->ovl == 1) || dup(lo) || dup(up)) {
        nux_db_ccxd(&n);
        return;
    }
    ccx_place(h, lo, up, n);
}

// Differs from nux_ccxd_ins in that nearness of the points alone makes a duplicate, whatever the
// parameters. The caller gives the dimension, and each search starts at the head.
void nux_ss_ins(NUX_CCXH *h, NUX_CCXD *n, int dim)
{
    if (!h || !n)
        return;
    n->next = n->prev = n;
    if (!h->ccxd0) {
        h->ccxd0 = n;
        return;
    }
    NUX_CCXD *lo, *up, *cur;
    ccx_nbrs(h, h->ccxd0, n, &lo, &up, &cur);
    if ((lo && up && lo->ovl == 1) || (lo && ccx_near(lo->P, n->P, dim)) ||
        (up && ccx_near(up->P, n->P, dim))) {
        nux_db_ccxd(&n);
        return;
    }
    ccx_place(h, lo, up, n);
}

// Inserts an overlap given as a ring of two, N its start and N->next its end. Anything else is
// ignored and stays with the caller. The start is fitted in first, then whatever the stretch
// covers is cleared away.
void nux_ccxd_int(NUX_CCXH *h, NUX_CCXD **cursor, NUX_CCXD *N, const double *pt)
{
    if (!h || !N || !N->next || N->next == N)
        return;
    NUX_CCXD *E = N->next;
    const int dim = ccx_dim(h->crvA);
    if (!h->ccxd0) {
        h->ccxd0 = N;
        if (cursor)
            *cursor = N;
        return;
    }
    NUX_CCXD *cur = cursor && *cursor ? *cursor : h->ccxd0;
    NUX_CCXD *lo, *up;
    ccx_nbrs(h, cur, N, &lo, &up, &cur);
    NUX_CCXD *C = nullptr;
    // C is the existing record at the piece's start. The neighbours were searched by s, but what
    // decides here is the distance of the points.
    if (up && ccx_near(up->P, N->P, dim))
        C = up;
    else if (lo && ccx_near(lo->P, N->P, dim))
        C = lo;
    const double k100 = 100.0 * NUX_tol_knot;
    if (!C) {
        ccx_place_piece(h, lo, up, N, E);
    } else if (C == h->ccxd0 || C->prev->ovl == 0) {
        /* The piece's start replaces C. */
        NUX_CCXD *after = C->next == C ? nullptr : C;
        if (after) {
            // The piece goes in behind C before C is deleted, so N ends up exactly in its place,
            // also when C was the head.
            ccx_place_piece(h, C, nullptr, N, E);
            const bool was_first = C == h->ccxd0;
            ccx_delete(&h->ccxd0, C);
            if (was_first)
                h->ccxd0 = N;
        } else {
            /* C alone in the ring: the piece becomes the ring. */
            ccx_delete(&h->ccxd0, C);
            h->ccxd0 = N;
        }
    } else if (pt && ccx_near(pt, C->P, dim)) {
        // At the point pt two overlaps may meet without being merged. Parameters closer than 100
        // knot tolerances are averaged so that both stretches share one value there: 2.00 and 2.02
        // would become 2.01 if they were that close.
        if (std::fabs(C->s - N->s) < k100)
            C->s = N->s = 0.5 * (C->s + N->s);
        ccx_place_piece(h, C, nullptr, N, E);
    } else {
        /* The existing overlap ending at C runs on to E. */
        E->next = E->prev = E;
        N->next = N->prev = N;
        ccx_link_after(C, E);
        nux_db_ccxd(&N);
        ccx_delete(&h->ccxd0, C);
    }
    cur = E;
    while (h->ccxd0) {
        NUX_CCXD *X = E->next;
        // Stops at the head, or at the first record that lies beyond the end both in s and in
        // space.
        if (X == h->ccxd0 || (X->s > E->s && !ccx_near(X->P, E->P, dim)))
            break;
        if (X->ovl == 0) {
            // A single point or the end of an overlap inside the new stretch is covered by it, and
            // the next record is looked at.
            ccx_delete(&h->ccxd0, X);
            continue;
        }
        if (pt && ccx_near(pt, X->P, dim)) {
            if (std::fabs(X->s - E->s) < k100)
                X->s = E->s = 0.5 * (X->s + E->s);
            break;
        }
        // X starts an overlap that the new stretch runs into, so both inner ends go: 1 to 4 and 3
        // to 6 leave 1 to 6. The cursor is moved back first, because E is about to be freed.
        cur = E->prev;
        ccx_delete(&h->ccxd0, E);
        ccx_delete(&h->ccxd0, X);
        break;
    }
    if (cursor)
        *cursor = cur;
}

void nux_clean_Hcc(NUX_CCXH *h)
{
    if (!h || !h->ccxd0)
        return;
    const double k = NUX_tol_knot;
    // Each removal in the second step starts the whole cleaning again, as it can create new
    // coinciding neighbours. The guard only bounds the number of rounds.
    for (int guard = 0; guard < 1000000 && h->ccxd0; ++guard) {
        /* 1: coinciding neighbours. */
        NUX_CCXD *R = h->ccxd0;
        bool first = true;
        // The flag lets the loop begin at the head, where the end condition already holds.
        while (h->ccxd0 && (first || R != h->ccxd0)) {
            first = false;
            NUX_CCXD *X = R->next;
            while (X != h->ccxd0 && X != R && std::fabs(X->s - R->s) < k &&
                   std::fabs(X->t - R->t) < k) {
                // Of two coinciding records the one that starts an overlap is kept, since without
                // it the stretch would lose its start. Two overlap starts are both kept.
                if (X->ovl == 1 && R->ovl == 1)
                    break;
                if (X->ovl == 1) {
                    ccx_delete(&h->ccxd0, R);
                    R = X;
                } else {
                    ccx_delete(&h->ccxd0, X);
                }
                X = R->next;
            }
            R = R->next;
        }
        if (!h->ccxd0)
            return;
        /* 2: order of point records. */
        bool restart = false, swapped = true;
        for (int pass = 0; swapped && !restart && pass < 100000; ++pass) {
            // A bubble sort on the links. Records with ovl 1 are not exchanged, so only neighbours
            // that both have ovl 0 change places.
            swapped = false;
            for (NUX_CCXD *P = h->ccxd0; P->next != h->ccxd0;) {
                NUX_CCXD *X = P->next;
                if (P->ovl == 0 && X->ovl == 0) {
                    // Here equal points are enough even when the parameters differ, which is wider
                    // than the test in the first step.
                    if ((std::fabs(X->s - P->s) < k && std::fabs(X->t - P->t) < k) ||
                        nux_v_dist2(X->P, P->P, 3) < NUX_tol_dist2) {
                        ccx_delete(&h->ccxd0, X);
                        restart = true;
                        break;
                    }
                    // X moves forward when its s is smaller beyond the tolerance, or when s is
                    // equal within it and t decides. The tolerance keeps rounding noise in s from
                    // overruling t.
                    if (X->s <= P->s + k &&
                        ((std::fabs(X->s - P->s) <= k && X->t < P->t + k) || X->s < P->s - k)) {
                        /* Exchange P and X in the ring. */
                        const bool head = P == h->ccxd0;
                        NUX_CCXD *before = P->prev, *after = X->next;
                        // In a ring of two each record is both neighbours of the other, so
                        // relinking changes nothing and moving the head is the whole exchange.
                        if (after == P) {
                            /* A ring of two: the order flips. */
                            h->ccxd0 = X;
                        } else {
                            before->next = X;
                            X->prev = before;
                            X->next = P;
                            P->prev = X;
                            P->next = after;
                            after->prev = P;
                            if (head)
                                h->ccxd0 = X;
                        }
                        swapped = true;
                        continue; /* P moved on by one */
                    }
                }
                P = X;
            }
        }
        // No record was removed while sorting, so the result of the first step still holds and the
        // ring is finished.
        if (!restart)
            return;
    }
}

} // extern "C"
