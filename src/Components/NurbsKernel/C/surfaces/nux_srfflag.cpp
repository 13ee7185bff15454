// Pole, form and plane-type flags of surfaces, and the welding and pole
// repairs of their boundary control points.
#include "NurbsKernel/C/surfaces/nux_srfflag.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

namespace {

int srfflag_len(const NUX_SURFACE *s) { return s->dim + ((s->ratu || s->ratv) ? 1 : 0); }

// 1 when the iso-curves of the two ends (at u when along_u, else at v)
// describe one curve.
bool srfflag_same_ends(NUX_SURFACE *s, bool along_u)
{
    const double a = along_u ? *s->node0->u : *s->node0->v;
    const double b = along_u ? *s->noden->u : *s->noden->v;
    NUX_SPLINE *c0 = along_u ? nux_bs_srf_u(a, s, nullptr) : nux_bs_srf_v(a, s, nullptr);
    NUX_SPLINE *c1 = along_u ? nux_bs_srf_u(b, s, nullptr) : nux_bs_srf_v(b, s, nullptr);
    bool same = false;
    if (c0 && c1) {
        if (along_u ? s->ratv : s->ratu) {
            nux_bs_wtab(c0, 1.0, 1.0);
            nux_bs_wtab(c1, 1.0, 1.0);
        }
        same = nux_q_bs_same(c0, c1, NUX_tol_dist, nullptr) == 1;
    }
    if (c0)
        nux_delete(&c0);
    if (c1)
        nux_delete(&c1);
    return same;
}

// Walks a chain of control points, snapping each point within tol of the
// previous (already snapped) one onto it; true when one moved.
bool srfflag_weld_walk(NUX_SNODE *n, NUX_SNODE *NUX_SNODE::*step, int dim, double tol)
{
    bool moved = false;
    const int c = dim < 3 ? dim : 3;
    for (; n && n->Pw && (n->*step) && (n->*step)->Pw; n = n->*step) {
        double *P = n->Pw, *Q = (n->*step)->Pw;
        if (!nux_q_dist(P, Q, tol, dim))
            continue;
        for (int k = 0; k < c; ++k) {
            if (Q[k] != P[k])
                moved = true;
            Q[k] = P[k];
        }
    }
    return moved;
}

NUX_SNODE *srfflag_end(NUX_SNODE *n, NUX_SNODE *NUX_SNODE::*step)
{
    while (n && n->*step)
        n = n->*step;
    return n;
}

// Collapses one edge onto the average of its points when every point is
// within tol of its neighbour and of that average.
bool srfflag_collapse(NUX_SURFACE *s, NUX_SNODE *first, NUX_SNODE *NUX_SNODE::*step, double tol)
{
    const int len = srfflag_len(s);
    int count = 0;
    for (NUX_SNODE *n = first; n && n->Pw; n = n->*step) {
        NUX_SNODE *next = n->*step;
        if (next && next->Pw && !nux_q_dist(n->Pw, next->Pw, tol, s->dim))
            return false;
        ++count;
    }
    if (count < 2)
        return false;
    double *avg = nux_al_dbl(len);
    for (int k = 0; k < len; ++k)
        avg[k] = 0.0;
    for (NUX_SNODE *n = first; n && n->Pw; n = n->*step)
        for (int k = 0; k < len; ++k)
            avg[k] += n->Pw[k] / count;
    bool near = true;
    for (NUX_SNODE *n = first; n && n->Pw && near; n = n->*step)
        near = nux_q_dist(n->Pw, avg, tol, s->dim) != 0;
    if (near)
        for (NUX_SNODE *n = first; n && n->Pw; n = n->*step)
            for (int k = 0; k < len; ++k)
                n->Pw[k] = avg[k];
    nux_dal_dbl(&avg, len);
    return near;
}

} // namespace

extern "C" {

void nux_srf_drop_derived(NUX_SURFACE *srf)
{
    if (!srf)
        return;
    nux_boxdel(srf);
    // The procedural definition is the surface itself, not derived from it.
    nux_sub_str_clr_but(&srf->sub_str, NUX_SUB_STR_PRC_SRF);
}

int nux_set_poleuv(NUX_SURFACE *srf)
{
    if (!srf)
        return -1;
    srf->poleu = srf->polev = 0;
    const int s0 = nux_q_srf_sing(srf, 0), s1 = nux_q_srf_sing(srf, 1);
    const int s2 = nux_q_srf_sing(srf, 2), s3 = nux_q_srf_sing(srf, 3);
    srf->poleu = (s3 ? 1 : 0) + (s1 ? 2 : 0);
    srf->polev = (s0 ? 1 : 0) + (s2 ? 2 : 0);
    return 0;
}

int nux_set_stype(NUX_SURFACE *srf)
{
    if (!srf)
        return 0;
    if (srf->stype != 0 || srf->mu != 1 || srf->mv != 1 || srf->nu != 1 || srf->nv != 1 || srf->ratu ||
        srf->ratv || srf->formu || srf->formv || srf->dim != 3 || !srf->node0 || !srf->node0->unext ||
        !srf->node0->vnext || !srf->node0->unext->vnext)
        return srf->stype;
    const double *A = srf->node0->Pw, *B = srf->node0->unext->Pw;
    const double *C = srf->node0->unext->vnext->Pw, *D = srf->node0->vnext->Pw;
    if (!A || !B || !C || !D || !nux_q_copln_4pt(A, B, C, D))
        return srf->stype;
    srf->stype = nux_q_pln_prll(srf) ? 1 : 21;
    return srf->stype;
}

void nux_set_formuv(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->noden)
        return;
    const int dim = srf->dim;
    double *buf = nux_al_dbl(4 * dim);
    double *A = buf, *B = buf + dim, *C = buf + 2 * dim, *D = buf + 3 * dim;
    const double u0 = *srf->node0->u, v0 = *srf->node0->v, u1 = *srf->noden->u, v1 = *srf->noden->v;
    nux_eval2_0(u0, v0, srf, A);
    nux_eval2_0(u0, v1, srf, B);
    // The corner (u1, v0) is evaluated only when a test reads it: joins call
    // this once per appended patch. (u1, v1) stays the last evaluation, so
    // the span hint is left where the full set leaves it.
    const bool AB = nux_q_dist(A, B, NUX_tol_dist, dim) != 0;
    bool have_C = false;
    if (srf->formv < 2 && AB) {
        nux_eval2_0(u1, v0, srf, C);
        have_C = true;
    }
    nux_eval2_0(u1, v1, srf, D);
    const bool BD = nux_q_dist(B, D, NUX_tol_dist, dim) != 0;
    if (!have_C && srf->formu < 2 && BD) {
        nux_eval2_0(u1, v0, srf, C);
        nux_eval2_0(u1, v1, srf, D);
    }
    if (srf->formv < 2) {
        if (!AB || !nux_q_dist(C, D, NUX_tol_dist, dim))
            srf->formv = 0;
        else
            srf->formv = srfflag_same_ends(srf, false) ? 1 : 0;
    }
    if (srf->formu < 2) {
        if (!BD || !nux_q_dist(A, C, NUX_tol_dist, dim))
            srf->formu = 0;
        else
            srf->formu = srfflag_same_ends(srf, true) ? 1 : 0;
    }
    nux_dal_dbl(&buf, 4 * dim);
    nux_set_stype(srf);
}

void nux_weld_srf_pts(NUX_SURFACE *srf, double tol)
{
    if (!srf || !srf->node0 || !srf->noden)
        return;
    NUX_SNODE *last = srfflag_end(srfflag_end(srf->noden, &NUX_SNODE::unext), &NUX_SNODE::vnext);
    bool moved = srfflag_weld_walk(srf->node0, &NUX_SNODE::unext, srf->dim, tol);
    moved |= srfflag_weld_walk(srf->node0, &NUX_SNODE::vnext, srf->dim, tol);
    moved |= srfflag_weld_walk(last, &NUX_SNODE::uprev, srf->dim, tol);
    moved |= srfflag_weld_walk(last, &NUX_SNODE::vprev, srf->dim, tol);
    if (!moved)
        return;
    nux_srf_drop_derived(srf);
    nux_set_poleuv(srf);
    nux_set_formuv(srf);
}

int nux_srf_fit_pole(NUX_SURFACE *srf, double tol)
{
    if (!srf || !srf->node0)
        return 0;
    NUX_SNODE *n0 = srf->node0;
    struct {
        NUX_SNODE *first;
        NUX_SNODE *NUX_SNODE::*step;
        int code;
    } edges[4] = {
        {n0, &NUX_SNODE::unext, 1},
        {n0, &NUX_SNODE::vnext, 4},
        {srfflag_end(n0, &NUX_SNODE::unext), &NUX_SNODE::vnext, 2},
        {srfflag_end(n0, &NUX_SNODE::vnext), &NUX_SNODE::unext, 3},
    };
    int code = 0;
    for (const auto &e : edges)
        if (srfflag_collapse(srf, e.first, e.step, tol))
            code = e.code;
    if (code) {
        nux_srf_drop_derived(srf);
        nux_set_formuv(srf);
        nux_set_poleuv(srf);
    }
    return code;
}

} // extern "C"
