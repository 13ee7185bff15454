/* Records of the intersection of two polynomial pieces. */
#include "NurbsKernel/C/intersect/nux_plypair.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_plysp.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/objects/nux_env.h"

namespace {

/* Snaps t onto an end of the piece's Bezier within the knot tolerance;
 * the side to evaluate from (+1 right, -1 left) and whether it snapped. */
double plypair_snap(NUX_SPLINE *bez, double t, int *side, int *at_end)
{
    const double a = *bez->node0->t, b = *bez->noden->t;
    *side = 1;
    *at_end = 0;
    // The start is tested first, so it wins on a piece shorter than the tolerance. Only the far
    // end is evaluated from the left, where the curve lies.
    if (std::fabs(t - a) <= NUX_tol_knot) {
        *at_end = 1;
        return a;
    }
    if (std::fabs(t - b) <= NUX_tol_knot) {
        *at_end = 1;
        *side = -1;
        return b;
    }
    return t;
}

/* Unit direction from an end into the piece: to the first following
 * control point that differs from the end by NUX_tol_mach10. */
bool plypair_inward(const NUX_SPLINE *s, bool at_end, double *r)
{
    // Control points that coincide with the end are skipped, since they give no direction. From
    // the far end with m 3 the order is 2, 1, 0. False means that all of them coincide, and r is
    // then not a unit vector.
    double E[3];
    nux_bs_cp_real(s, at_end ? s->m : 0, E, nullptr);
    for (int k = 1; k <= s->m; ++k) {
        double P[3];
        nux_bs_cp_real(s, at_end ? s->m - k : k, P, nullptr);
        double l = 0.0;
        for (int i = 0; i < 3; ++i) {
            r[i] = P[i] - E[i];
            l += r[i] * r[i];
        }
        l = std::sqrt(l);
        if (l >= NUX_tol_mach10) {
            for (int i = 0; i < 3; ++i)
                r[i] /= l;
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

NUX_CCXD_EPS *nux_st_to_ply_plyd(double tA, double tB, NUX_PLY_PAIR *pair, int *err)
{
    if (err)
        *err = 0;
    NUX_SPLINE *A = nux_Bez_ply(pair->a), *B = nux_Bez_ply(pair->b);
    if (!A || !B)
        return nullptr;
    int sa, sb, ea, eb;
    tA = plypair_snap(A, tA, &sa, &ea);
    tB = plypair_snap(B, tB, &sb, &eb);
    double PA[3] = {0, 0, 0}, PB[3] = {0, 0, 0}, TA[3] = {0, 0, 0}, TB[3] = {0, 0, 0};
    double KA[3] = {0, 0, 0}, KB[3] = {0, 0, 0};
    nux_eval1_0tk(tA, A, sa, PA, TA, KA);
    nux_eval1_0tk(tB, B, sb, PB, TB, KB);
    double d2 = 0.0, dot = 0.0, pa = 0.0, pb = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double s = PA[i] - PB[i];
        d2 += s * s;
        dot += TA[i] * TB[i];
        pa += s * TA[i];
        pb += s * TB[i];
    }
    NUX_CCXD_EPS *r = nux_bld_ccxd_eps(nullptr, nullptr, tA, tB, PA, PB, std::sqrt(d2), 0, 3);
    r->at_s_knot = ea;
    r->at_t_knot = eb;
    const double lim = 0.01 * NUX_tol_machsqrt;
    r->parallel = dot > 1.0 - lim ? 1 : (dot < lim - 1.0 ? -1 : 0);
    // At an end the nearest point need not be a perpendicular foot, so this is tested: A's point
    // has its foot on B when the separation is normal to B's tangent. Points inside both pieces
    // get both flags untested.
    if (ea || eb) {
        r->md_A_to_B = std::fabs(pb) < NUX_tol_machsqrt;
        r->md_B_to_A = std::fabs(pa) < NUX_tol_machsqrt;
    } else {
        r->md_A_to_B = r->md_B_to_A = 1;
    }
    r->from = r->to = 0;
    return r;
}

// Keeps the ring ordered by s, then t. On 0 the point was merged into a stored one within dA and
// dB and is not linked, so it stays with the caller.
int nux_ccxd_ins_ply(NUX_CCXD_EPS *p, NUX_PLY_PAIR *pair, double dA, double dB)
{
    p->next = p->prev = p;
    NUX_CCXD_EPS *h = pair->head;
    if (!h) {
        pair->head = p;
        return 1;
    }
    NUX_CCXD_EPS *r = h;
    do {
        if (std::fabs(r->s - p->s) < dA && std::fabs(r->t - p->t) < dB) {
            if (p->at_s_knot)
                r->at_s_knot = 1;
            if (p->at_t_knot)
                r->at_t_knot = 1;
            if (p->md_A_to_B)
                r->md_A_to_B = 1;
            if (p->md_B_to_A)
                r->md_B_to_A = 1;
            // A value of -1 must not overwrite what the stored point already knows.
            if (p->from != -1)
                r->from = p->from;
            if (p->to != -1)
                r->to = p->to;
            return 0;
        }
        r = r->next;
    } while (r != h);
    /* The first point that sorts after p, by tA then tB. */
    NUX_CCXD_EPS *at = h;
    do {
        if (at->s > p->s || (at->s == p->s && at->t > p->t))
            break;
        at = at->next;
    } while (at != h);
    // When nothing sorts after p, at has come round to the head, and linking before the head
    // appends. With s 0.2 and 0.6 in the ring, 0.9 becomes the tail and 0.1 the new head; the next
    // test tells these two apart.
    p->next = at;
    p->prev = at->prev;
    at->prev->next = p;
    at->prev = p;
    if (at == h && (h->s > p->s || (h->s == p->s && h->t > p->t)))
        pair->head = p;
    return 1;
}

void nux_ccxd_rm_ply(NUX_PLY_PAIR *pair, NUX_CCXD_EPS **point)
{
    if (!pair || !point || !*point)
        return;
    NUX_CCXD_EPS *r = *point;
    if (r->next == r) {
        pair->head = nullptr;
    } else {
        // A mark of 1 passes to the neighbour facing the same stretch before the point goes. The
        // head has no predecessor and the tail no successor in order, so nothing is carried across
        // the seam of the ring.
        if (r->to == 1 && r != pair->head)
            r->prev->to = 1;
        if (r->from == 1 && r->next != pair->head)
            r->next->from = 1;
        if (pair->head == r)
            pair->head = r->next;
    }
    nux_db_ccxd_eps(point);
}

int nux_x_ply_ply_end_on(NUX_PLY_PAIR *pair, int *status)
{
    if (status)
        *status = 0;
    NUX_SPLINE *A = nux_Bez_ply(pair->a), *B = nux_Bez_ply(pair->b);
    if (!A || !B)
        return 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // The first pair of ends that meets decides the result; the remaining pairs are not
            // tried.
            if (!nux_q_Bez_eq_end(A, B, 0.01 * NUX_tol_dist, i, j))
                continue;
            double rA[3], rB[3];
            if (!plypair_inward(A, i == 1, rA) || !plypair_inward(B, j == 1, rB)) {
                if (status)
                    *status = 1;
                return 0;
            }
            const double c = rA[0] * rB[0] + rA[1] * rB[1] + rA[2] * rB[2];
            double n[3];
            if (c > NUX_tol_machsqrt)
                for (int k = 0; k < 3; ++k)
                    n[k] = rA[k] + rB[k];
            else if (c < 0)
                for (int k = 0; k < 3; ++k)
                    n[k] = rA[k] - rB[k];
            else
                return -1;
            double EA[3], EB[3], M[3];
            nux_bs_cp_real(A, i == 1 ? A->m : 0, EA, nullptr);
            nux_bs_cp_real(B, j == 1 ? B->m : 0, EB, nullptr);
            for (int k = 0; k < 3; ++k)
                M[k] = 0.5 * (EA[k] + EB[k]);
            // The plane through the midpoint must hold the pieces on strictly opposite sides,
            // which shows that they meet only at this end. A product of 0 or more gives -1: a
            // shared end, but no such proof.
            const int sa = nux_q_bs_pl(M, n, A, i == 1 ? 1 : -1);
            const int sb = nux_q_bs_pl(M, n, B, j == 1 ? 1 : -1);
            if (!(sa * sb < 0))
                return -1;
            int err = 0;
            NUX_CCXD_EPS *d = nux_st_to_ply_plyd(i ? *A->noden->t : *A->node0->t,
                                                 j ? *B->noden->t : *B->node0->t, pair, &err);
            if (!d) {
                if (status)
                    *status = 2;
                return 0;
            }
            // -1 marks the side on which A has no curve: before the point at A's start, after it
            // at A's end.
            d->from = i == 0 ? -1 : 1;
            d->to = i == 0 ? 1 : -1;
            // The old list goes only once the new point exists, so the failures above leave it
            // untouched.
            nux_db_ccxdl_eps(&pair->head);
            pair->head = d;
            return 1;
        }
    return 0;
}

int nux_x_ply_ply_q_same(NUX_PLY_PAIR *pair, int *status)
{
    if (status)
        *status = 0;
    NUX_SPLINE *A = nux_Bez_ply(pair->a), *B = nux_Bez_ply(pair->b);
    if (!A || !B)
        return 0;
    nux_mmbox *box = nux_box(A);
    double l1 = 0.0;
    if (box)
        for (int i = 0; i < A->dim; ++i)
            l1 += std::fabs(box->min[i]) + std::fabs(box->max[i]);
    // Grows with the size of the coordinates: a box from (0, 0) to (5000, 5000) has l1 10000 and
    // doubles NUX_tol_dist. Without a box the plain tolerance remains.
    const double tol = (1.0 + l1 / 10000.0) * NUX_tol_dist;
    int dir = 0;
    // Forward is tried first, so a piece that matches both ways reports 1.
    if (nux_q_Bez_eq_dir(A, B, tol, 1))
        dir = 1;
    else if (nux_q_Bez_eq_dir(A, B, tol, -1))
        dir = -1;
    if (!dir)
        return 0;
    const double a0 = *A->node0->t, a1 = *A->noden->t, b0 = *B->node0->t, b1 = *B->noden->t;
    int err = 0;
    NUX_CCXD_EPS *p = nux_st_to_ply_plyd(a0, dir > 0 ? b0 : b1, pair, &err);
    NUX_CCXD_EPS *q = nux_st_to_ply_plyd(a1, dir > 0 ? b1 : b0, pair, &err);
    if (!p || !q) {
        nux_db_ccxd_eps(&p);
        nux_db_ccxd_eps(&q);
        if (status)
            *status = 1;
        return 0;
    }
    // A has no curve before p or after q; the 0 sides face the shared stretch between them.
    p->from = -1;
    p->to = 0;
    q->from = 0;
    q->to = -1;
    p->next = p->prev = q;
    q->next = q->prev = p;
    nux_db_ccxdl_eps(&pair->head);
    pair->head = p;
    return dir;
}

} // extern "C"
