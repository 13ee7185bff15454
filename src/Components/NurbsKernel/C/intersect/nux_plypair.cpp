/* Records of the intersection of two polynomial pieces. */
#include "NurbsKernel/C/intersect/nux_plypair.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"

namespace {

/* Snaps t onto an end of the piece's Bezier within the knot tolerance;
 * the side to evaluate from (+1 right, -1 left) and whether it snapped. */
double plypair_snap(NUX_SPLINE *bez, double t, int *side, int *at_end)
{
    const double a = *bez->node0->t, b = *bez->noden->t;
    *side = 1;
    *at_end = 0;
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
    if (ea || eb) {
        r->md_A_to_B = std::fabs(pb) < NUX_tol_machsqrt;
        r->md_B_to_A = std::fabs(pa) < NUX_tol_machsqrt;
    } else {
        r->md_A_to_B = r->md_B_to_A = 1;
    }
    r->from = r->to = 0;
    return r;
}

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
        if (r->to == 1 && r != pair->head)
            r->prev->to = 1;
        if (r->from == 1 && r->next != pair->head)
            r->next->from = 1;
        if (pair->head == r)
            pair->head = r->next;
    }
    nux_db_ccxd_eps(point);
}

} // extern "C"
