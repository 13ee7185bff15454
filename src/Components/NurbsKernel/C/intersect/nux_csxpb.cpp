/* Clean-up of curve/surface record rings against one curve piece. */
#include "NurbsKernel/C/intersect/nux_csxpb.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"

namespace {

void csxpb_delete(NUX_CSXD_EPS **head, NUX_CSXD_EPS *r)
{
    if (r->next == r) {
        *head = nullptr;
    } else {
        r->prev->next = r->next;
        r->next->prev = r->prev;
        if (*head == r)
            *head = r->next;
    }
    r->next = r->prev = r;
    nux_db_csxd_eps(&r);
}

/* 1-norm diagonal of the piece's control points. */
double csxpb_piece_diag(NUX_SPLINE *p)
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i <= p->m; ++i) {
        double P[3] = {0, 0, 0};
        nux_bs_cp_real(p, i, P, nullptr);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], P[k]);
            hi[k] = std::fmax(hi[k], P[k]);
        }
    }
    return (hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]);
}

double csxpb_srf_diag(NUX_SURFACE *s)
{
    nux_mmbox *b = nux_box(s);
    if (!b)
        return HUGE_VAL;
    double d = 0.0;
    for (int k = 0; k < s->dim && k < 3; ++k)
        d += b->max[k] - b->min[k];
    return d;
}

} // namespace

extern "C" {

int nux_q_monotone3(double a, double b, double c)
{
    return (a <= b && b <= c && (a >= 0.0 || c <= 0.0)) || (a >= b && b >= c && (c >= 0.0 || a <= 0.0));
}

int nux_csxd_flags_le(const NUX_CSXD_EPS *x, const NUX_CSXD_EPS *y)
{
    return x->at_t_knot <= y->at_t_knot && x->at_u_knot <= y->at_u_knot && x->at_v_knot <= y->at_v_knot &&
           x->md_S_to_C <= y->md_S_to_C && x->md_C_to_su <= y->md_C_to_su && x->md_C_to_sv <= y->md_C_to_sv &&
           x->parallel <= y->parallel;
}

void nux_ply_biply_clean(NUX_SPLINE *piece, NUX_SURFACE *srf, NUX_CSXD_EPS **ring, double eps)
{
    if (!piece || !srf || !ring || !*ring || (*ring)->next == *ring || !piece->node0 || !piece->noden ||
        !srf->node0 || !srf->noden)
        return;
    const double Rt = *piece->noden->t - *piece->node0->t;
    const double Ru = *srf->noden->u - *srf->node0->u, Rv = *srf->noden->v - *srf->node0->v;
    auto close = [&](const NUX_CSXD_EPS *a, const NUX_CSXD_EPS *b, double f) {
        return std::fabs(b->t - a->t) < f * Rt && std::fabs(b->uv[0] - a->uv[0]) < f * Ru &&
               std::fabs(b->uv[1] - a->uv[1]) < f * Rv;
    };
    // Middle records of a run along which the distance only grows or
    // shrinks say nothing their ends do not.
    NUX_CSXD_EPS *a = *ring;
    while (*ring && a->next != *ring) {
        NUX_CSXD_EPS *b = a->next, *c = b->next;
        if (c != *ring && a->to == 0 && b->to == 0 && nux_q_monotone3(a->dist, b->dist, c->dist) &&
            nux_csxd_flags_le(b, a) && nux_csxd_flags_le(b, c) && close(a, b, 0.9) && close(b, c, 0.9) &&
            close(a, c, 0.9)) {
            csxpb_delete(ring, b);
            continue;
        }
        a = a->next;
    }
    if (!*ring || (*ring)->next == *ring)
        return;
    const double g = eps + 0.05 * std::fmin(csxpb_piece_diag(piece), csxpb_srf_diag(srf));
    a = *ring;
    while (*ring && a->next != *ring) {
        NUX_CSXD_EPS *b = a->next;
        const double dx = a->C[0] - b->C[0], dy = a->C[1] - b->C[1], dz = a->C[2] - b->C[2];
        if (!(b->t - a->t < 0.09 * Rt && close(a, b, 0.09) && dx * dx + dy * dy + dz * dz <= g * g)) {
            a = b;
            continue;
        }
        double M[4] = {0, 0, 0, 0}, S[3], N[3];
        const double um = 0.5 * (a->uv[0] + b->uv[0]), vm = 0.5 * (a->uv[1] + b->uv[1]);
        if (nux_eval_bs_0(0.5 * (a->t + b->t), piece, M) < 0 || nux_eval_srf_0_n(um, vm, srf, S, N) < 0) {
            a = b;
            continue;
        }
        // The two records are one contact only when the curve stays on the
        // surface between them.
        const double h = std::fabs((M[0] - S[0]) * N[0] + (M[1] - S[1]) * N[1] + (M[2] - S[2]) * N[2]);
        if (h > eps + NUX_tol_dist || (h > std::fabs(a->dist) && h > std::fabs(b->dist))) {
            a = b;
        } else if (std::fabs(b->dist) > std::fabs(a->dist) && nux_csxd_flags_le(b, a)) {
            a->to = b->to;
            csxpb_delete(ring, b);
        } else if (std::fabs(a->dist) > std::fabs(b->dist) && nux_csxd_flags_le(a, b)) {
            b->from = a->from;
            csxpb_delete(ring, a);
            a = b;
        } else {
            a = b;
        }
    }
}

} // extern "C"
