/* Curve evaluation: spline and span choice from the cursors, then the span
 * evaluator; named entry points and Frenet frames. */
#include "NurbsKernel/C/curves/nux_crveval.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_spanidx.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

/* Span of one spline for t: the rightmost node whose knot is at or below t
 * (the right-hand span at an interior knot, never an empty span). */
NUX_CNODE *span_of(NUX_SPLINE *s, double t)
{
    // Nodes with equal knots share one double, so comparing the t pointers, as done below, finds
    // an empty span without comparing values.
    NUX_CNODE *n0 = s->node0;
    // A t below the domain also ends here, so the first span serves for extrapolation at the
    // front.
    if (s->n <= 1 || t < *n0->next->t)
        return n0;
    // noden only closes the domain and starts no span. A t at the end knot or past it therefore
    // gets the node before it, and the last span is extrapolated.
    NUX_CNODE *L = s->noden->prev;
    if (t >= *L->t)
        return L;
    NUX_CNODE *S = s->node;
    // The stored cursor is only a starting guess for the seek. It is replaced by node0 when it is
    // unset, has no successor or control point, starts an empty span or is noden itself.
    if (!S || !S->next || S->t == S->next->t || !S->Pw || S == s->noden)
        S = n0;
    S = nux_bs_span_seek(s, S, t);
    /* Leave a run of equal knots at its last node. */
    while (S != L && S->t == S->next->t)
        S = S->next;
    return S;
}

// With nbs of 1 the links are not read at all. This matters for view_of, whose spline may still be
// linked into the ring of a larger curve.
NUX_SPLINE *last_spline(const NUX_CURVE *crv)
{
    NUX_SPLINE *b0 = crv->bs0;
    if (crv->nbs <= 1)
        return b0;
    if (b0->prev)
        return b0->prev;
    // The walk is the fallback for a chain whose first spline has no prev link.
    NUX_SPLINE *s = b0;
    for (int i = 1; i < crv->nbs && s->next; ++i)
        s = s->next;
    return s;
}

/* Single-spline curve view: evaluation of a spline through the curve path. */
NUX_CURVE view_of(NUX_SPLINE *bs)
{
    // The view borrows the spline and its box and owns neither. Evaluating through it still moves
    // the node cursor stored in bs, but leaves the cursor of a curve that holds bs alone.
    NUX_CURVE v;
    v.id = NUX_CURVE_ID;
    v.dim = bs->dim;
    v.nbs = 1;
    v.form = nux_get_form_bs(bs) > 0 ? 1 : 0;
    v.bs0 = v.bs = bs;
    v.box = bs->box;
    return v;
}

} // namespace

extern "C" {

int nux_set_crv_t(NUX_CURVE *crv, double *tp)
{
    if (!crv || !crv->bs0 || !tp)
        return -1;
    double t = *tp;
    NUX_SPLINE *bs = crv->bs;
    /* Fast path: t in the current span of the current spline. */
    if (bs && bs->node) {
        const NUX_CNODE *nd = bs->node;
        const NUX_CNODE *nx = nd->next;
        if (nx && nd->t != nx->t) {
            // Both span ends count as inside, so a cursor on the left span survives at its right
            // knot: with knots 0, 1, 2 and the cursor on [0, 1], t = 1 keeps [0, 1], where span_of
            // would pick [1, 2]. The tests on a and b reject a cursor on a node outside node0 to
            // noden.
            const double a = *bs->node0->t, b = *bs->noden->t, l = *nd->t, r = *nx->t;
            if (t >= a && t <= b && l <= t && t <= r && a <= l && l < b)
                return 1;
        }
    }
    if (!bs)
        bs = crv->bs = crv->bs0;
    NUX_SPLINE *b0 = crv->bs0;
    NUX_SPLINE *last = last_spline(crv);
    if (!b0->node0 || !last->noden)
        return -1;
    const double T0 = *b0->node0->t, T1 = *last->noden->t;
    // A curve of one spline also wraps when the spline itself is closed, whatever the curve's form
    // says. The wrapped t goes back to the caller, who must evaluate with it.
    if (nux_get_form_crv(crv) > 0 || (crv->nbs <= 1 && nux_get_form_bs(b0) > 0)) {
        nux_period_shift(T0, T1, &t);
        *tp = t;
    }
    NUX_SPLINE *s;
    // A joint belongs to the later spline. With splines on [0, 1], [1, 2] and [2, 3], t = 1 fails
    // both end tests, and the walk stops at the second spline from either side.
    if (crv->nbs <= 1) {
        s = b0;
    } else if (t >= *last->node0->t) {
        s = last;
    } else if (t < *b0->noden->t) {
        s = b0;
    } else {
        // The walk starts at the current spline, so a t close to the previous one needs few steps.
        s = bs;
        if (t < *s->node0->t) {
            while (s != b0 && t < *s->node0->t)
                s = s->prev;
        } else {
            while (s != last && t >= *s->noden->t)
                s = s->next;
        }
    }
    // Both cursors are set even for a t outside the domain, because the evaluators read the span
    // from them.
    crv->bs = s;
    s->node = span_of(s, t);
    return (T0 <= t && t <= T1) ? 1 : 0;
}

// Returns what nux_set_crv_t returned, so 0 still means a valid result, extrapolated from an end
// span. Only a negative value means failure.
int nux_eval_crv(double t, int K, NUX_CURVE *crv, NUX_CPOINT *first)
{
    double tt = t;
    int r = nux_set_crv_t(crv, &tt);
    if (r < 0)
        return -1;
    const NUX_SPLINE *s = crv->bs;
    // The evaluation uses tt, the wrapped parameter, since the span was chosen for it and not for
    // t.
    const bool power = s->ctype == NUX_POWER || s->ctype == NUX_POWER01 || s->ctype == NUX_POWER_STD;
    /* Power-form coefficients are not control points. */
    if ((power ? nux_eval_pow(tt, K, s, first) : nux_eval_span(tt, K, s, first)) != 0)
        return -1;
    return r;
}

// The view lives on the stack, but the span cursor sits in bs, so repeated calls at nearby
// parameters still reach the fast path.
int nux_eval_bs(double t, int K, NUX_SPLINE *bs, NUX_CPOINT *first)
{
    if (!bs || !bs->node0 || !bs->noden)
        return -1;
    NUX_CURVE v = view_of(bs);
    return nux_eval_crv(t, K, &v, first);
}

int nux_eval_bs_0(double t, void *obj, double *P)
{
    return nux_eval1_0(t, obj, P);
}

int nux_eval_crv_0(double t, void *obj, double *P)
{
    return nux_eval1_0(t, obj, P);
}

int nux_eval_bs_1(double t, void *obj, double *P, double *D1)
{
    return nux_eval1_1(t, obj, P, D1);
}

int nux_eval_crv_1(double t, void *obj, double *P, double *D1)
{
    return nux_eval1_1(t, obj, P, D1);
}

int nux_eval_bs_2(double t, void *obj, double *P, double *D1, double *D2)
{
    return nux_eval1_2(t, obj, P, D1, D2);
}

int nux_eval_bs_0_t(double t, void *obj, double *P, double *T)
{
    return nux_eval1_0tk(t, obj, 1, P, T, nullptr);
}

int nux_eval_crv_0_t(double t, void *obj, double *P, double *T)
{
    return nux_eval1_0tk(t, obj, 1, P, T, nullptr);
}

int nux_eval_bs_0_tk(double t, void *obj, double *P, double *T, double *K)
{
    return nux_eval1_0tk(t, obj, 1, P, T, K);
}

int nux_eval_crv_t(double t, void *obj, double *T)
{
    return nux_eval1_t(t, obj, T);
}

// left picks the side from which a knot is approached. On failure K is cleared, so kappa comes out
// as 0 as well.
int nux_curva_V_bs(double t, NUX_SPLINE *bs, int left, double *kappa, double *K)
{
    if (!bs)
        return -1;
    const int d = bs->dim;
    double local[16];
    // The evaluator is given a buffer for the point although the caller does not want it;
    // dimensions above 16 take it from the heap.
    double *P = d <= 16 ? local : nux_al_dbl(d);
    int r = nux_eval1_0tk(t, bs, left ? -1 : 1, P, nullptr, K);
    if (r < 0 && K)
        std::memset(K, 0, sizeof(double) * (size_t)d);
    // kappa is the length of K, so it needs a K buffer; without one it is set to 0.
    if (kappa)
        *kappa = K ? nux_v_len(K, d) : 0.0;
    if (P != local)
        nux_dal_dbl(&P, d);
    return r;
}

// Returns 0 for a full frame, 1 when D1 is no longer than tol, 2 when the curvature is zero, and
// -1 when nux_tk_2der fails. A null D3 counts as zero and gives zero torsion.
int nux_frenet_3der(const double *D1, const double *D2, const double *D3, double tol, double *T,
                    double *N, double *B, double *kappa, double *tau)
{
    double lT[3], lN[3], lB[3], lk, lt;
    double d1[3], d2[3], d3[3];
    /* The outputs may be the inputs: read them first. */
    for (int i = 0; i < 3; ++i) {
        d1[i] = D1[i];
        d2[i] = D2[i];
        d3[i] = D3 ? D3[i] : 0.0;
    }
    // Outputs the caller left out get local storage, because the later steps compute from them.
    if (!T)
        T = lT;
    if (!N)
        N = lN;
    if (!B)
        B = lB;
    if (!kappa)
        kappa = &lk;
    if (!tau)
        tau = &lt;
    auto zero_all = [&]() {
        for (int i = 0; i < 3; ++i)
            T[i] = N[i] = B[i] = 0.0;
        *kappa = *tau = 0.0;
    };
    double L2 = d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2];
    if (L2 <= tol * tol) {
        zero_all();
        return 1;
    }
    if (nux_tk_2der(d1, d2, tol, 3, T, N) < 0) {
        zero_all();
        return -1;
    }
    // Up to here N holds the curvature vector. Its length is the curvature, and dividing by it
    // gives the unit normal.
    double k = nux_v_len(N, 3);
    *kappa = k;
    if (k > 0.0) {
        for (int i = 0; i < 3; ++i)
            N[i] /= k;
        // Torsion is T . (N x D3) / (|D1|^3 k). For D1 = (2,0,0), D2 = (0,4,0), D3 = (0,0,8), k is
        // 1, N x D3 is (8,0,0) and tau is 8 / 8 = 1.
        double NxD3[3];
        nux_V_AxB(N, d3, NxD3);
        double len = std::sqrt(L2);
        *tau = nux_v_dot(T, NxD3, 3) / (len * len * len * k);
        nux_V_AxB(T, N, B);
        return 0;
    }
    // On a straight stretch T stays usable, while N is already zero and no binormal exists.
    B[0] = B[1] = B[2] = 0.0;
    *tau = 0.0;
    return 2;
}

// Signed curvature, (D1 x D2) / |D1|^3, measured along Nref or, without Nref, in the plane. D1 =
// (2,0) and D2 = (0,4) give 8 / 8 = 1, positive for a left turn. Nref is not normalised, so its
// length scales the result. The value -1e10 marks a D1 that is too short and is not affected by
// flip.
double nux_curva_sgn(const double *D1, const double *D2, const double *Nref, int flip)
{
    double len;
    double c;
    if (Nref) {
        len = nux_v_len(D1, 3);
        if (len < NUX_tol_mach)
            return -1e10;
        double X[3];
        nux_V_AxB(D1, D2, X);
        c = nux_v_dot(Nref, X, 3);
    } else {
        len = nux_v_len(D1, 2);
        if (len < NUX_tol_mach)
            return -1e10;
        c = D1[0] * D2[1] - D1[1] * D2[0];
    }
    double k = c / (len * len * len);
    return flip ? -k : k;
}

int nux_eval_crv_frenet(double t, NUX_CURVE *crv, double *T, double *kappa, double *N, double *B,
                        double *tau)
{
    if (!crv || crv->dim != 3)
        return -1;
    double lT[3], lN[3], lB[3], lk, lt;
    if (!T)
        T = lT;
    if (!N)
        N = lN;
    if (!B)
        B = lB;
    if (!kappa)
        kappa = &lk;
    if (!tau)
        tau = &lt;
    // The three derivatives are evaluated straight into T, N and B, and nux_frenet_3der then
    // overwrites them in place, which works because it copies its inputs first. p0 has no buffer,
    // as the point is not wanted.
    NUX_CPOINT p3 = {nullptr, nullptr, B};
    NUX_CPOINT p2 = {&p3, nullptr, N};
    NUX_CPOINT p1 = {&p2, nullptr, T};
    NUX_CPOINT p0 = {&p1, nullptr, nullptr};
    p1.prev = &p0;
    p2.prev = &p1;
    p3.prev = &p2;
    if (nux_eval_crv(t, 3, crv, &p0) < 0)
        return -1;
    int r = nux_frenet_3der(T, N, B, NUX_tol_mach10, T, N, B, kappa, tau);
    if (r == 0)
        return 0;
    // The codes differ from those of nux_frenet_3der: zero curvature becomes 1, and a vanishing
    // first derivative becomes -1.
    if (r == 2)
        return 1;
    return -1;
}

int nux_eval_bs_frenet(double t, NUX_SPLINE *bs, double *T, double *kappa, double *N, double *B,
                       double *tau)
{
    if (!bs || !bs->node0 || !bs->noden)
        return -1;
    NUX_CURVE v = view_of(bs);
    return nux_eval_crv_frenet(t, &v, T, kappa, N, B, tau);
}

void nux_edge_dE(int reversed, double t, NUX_CURVE *crv, double *D1)
{
    if (!crv || !D1)
        return;
    double local[16];
    int d = crv->dim;
    double *P = d <= 16 ? local : nux_al_dbl(d);
    nux_eval_crv_1(t, crv, P, D1);
    // Only the direction of travel is reversed; t is still a parameter of crv itself.
    if (reversed)
        for (int i = 0; i < d; ++i)
            D1[i] = -D1[i];
    if (P != local)
        nux_dal_dbl(&P, d);
}

} // extern "C"
