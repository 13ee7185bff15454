/* Knot vectors: uniform, from data points, copied, averaged and chord
 * re-spaced knots, clamping of ends, multiplicities, arrays and surface
 * knots. The setters write new doubles into chains whose knots are unset
 * or left to them. */
#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"

namespace {

using nuxsp::step;

// A knot's identity is the address of its double, not its value. Each call gives a distinct knot,
// so nodes meant to form one multiple knot must share a single pointer instead of calling this
// twice with the same value.
double *new_knot(double v)
{
    double *d = nux_al_dbl(1);
    *d = v;
    return d;
}

// Euclidean distance over the first n coordinates. Callers pass the dimension, so anything stored
// at index n, such as the parameter read from P[dim] below, stays out of the sum. With n = 0 the
// result is 0.
double dist(const double *A, const double *B, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (A[i] - B[i]) * (A[i] - B[i]);
    return std::sqrt(s);
}

/* Corner node of a surface: node0 moved back mu - 1 columns and mv - 1
 * rows. */
NUX_SNODE *corner(const NUX_SURFACE *srf)
{
    NUX_SNODE *c = srf->node0;
    for (int i = 0; i < srf->mu - 1 && c && c->uprev; ++i)
        c = c->uprev;
    for (int i = 0; i < srf->mv - 1 && c && c->vprev; ++i)
        c = c->vprev;
    return c;
}

/* Writes the knot pointer into every node of a column (dir 0) or row. */
void set_line(NUX_SNODE *start, int dir, double *t)
{
    // All nodes of the line get the same pointer, so a later write through one of them moves the
    // knot for the whole line.
    for (NUX_SNODE *s = start; s; s = dir == 0 ? s->vnext : s->unext) {
        if (dir == 0)
            s->u = t;
        else
            s->v = t;
    }
}

// Walks both surfaces from their corners in step and rebuilds the source's sharing pattern with
// new doubles, so dst never points into src. It ends at the shorter chain or at the first unset
// source knot; lines beyond that keep what they had.
void srf_dup(const NUX_SURFACE *src, NUX_SURFACE *dst, int dir)
{
    if (!src || !dst || !src->node0 || !dst->node0)
        return;
    const NUX_SNODE *s = corner(src);
    NUX_SNODE *d = corner(dst);
    const double *prev_src = nullptr;
    double *cur = nullptr;
    for (; s && d; s = dir == 0 ? s->unext : s->vnext, d = dir == 0 ? d->unext : d->vnext) {
        const double *sp = dir == 0 ? s->u : s->v;
        if (!sp)
            break;
        // Compares pointers, not values: neighbouring source lines that share a double share one
        // in the copy too, which preserves multiplicities.
        if (!cur || sp != prev_src)
            cur = new_knot(*sp);
        prev_src = sp;
        set_line(d, dir, cur);
    }
}

// Numbers the knot lines with integers starting from the corner. With mm = 4 and nn = 3, idx runs
// from -3: form 2 stores -3, -2, -1, 0, 1 and so on, while other forms clamp to 0, 0, 0, 0, 1, 2,
// 3, 3, 3.
void srf_sim(NUX_SURFACE *srf, int dir)
{
    if (!srf || !srf->node0)
        return;
    const int mm = dir == 0 ? srf->mu : srf->mv;
    const int nn = dir == 0 ? srf->nu : srf->nv;
    const int form = dir == 0 ? srf->formu : srf->formv;
    NUX_SNODE *c = corner(srf);
    double *cur = nullptr;
    int idx = -(mm - 1);
    for (NUX_SNODE *s = c; s; s = dir == 0 ? s->unext : s->vnext, ++idx) {
        if (form == 2) {
            cur = new_knot((double)idx);
        } else {
            int v = idx < 0 ? 0 : (idx > nn ? nn : idx);
            // Clamped indices repeat a value, and reusing the current double turns them into one
            // multiple knot. Comparing doubles exactly works here because the values are small
            // integers.
            if (!cur || *cur != (double)v)
                cur = new_knot((double)v);
        }
        set_line(s, dir, cur);
    }
}

// Copies a curve's knots onto the surface lines. The curve is rewound by the surface's mm - 1, not
// by its own m, so the two chains line up only when both have that many nodes before node0.
void srf_bs(const NUX_SPLINE *bs, NUX_SURFACE *srf, int dir)
{
    if (!bs || !srf || !bs->node0 || !srf->node0)
        return;
    const int mm = dir == 0 ? srf->mu : srf->mv;
    const NUX_CNODE *b = bs->node0;
    for (int i = 0; i < mm - 1 && b->prev; ++i)
        b = b->prev;
    NUX_SNODE *s = corner(srf);
    const double *prev = nullptr;
    double *cur = nullptr;
    for (; b && s; b = b->next, s = dir == 0 ? s->unext : s->vnext) {
        if (!b->t)
            break;
        if (!cur || b->t != prev)
            cur = new_knot(*b->t);
        prev = b->t;
        set_line(s, dir, cur);
    }
}

} // namespace

extern "C" {

// Spreads n equal spans over a to b and returns the last knot in the chain. For a = 0, b = 1, n =
// 4 the inner knots are 0.25, 0.5 and 0.75. Periodic curves continue the spacing outside, with
// -0.25 on the left and 1.25 on the right; other forms share the end knots' pointers there.
double *nux_set_bs_unif_kn(double a, double b, NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return nullptr;
    const int n = bs->n;
    const double e = n < 1 ? 0.0 : (b - a) / n;
    /* Knots are unset: read the form as stored, never compute it. */
    const bool periodic = bs->form == 2;
    bs->node0->t = new_knot(a);
    NUX_CNODE *nd = bs->node0->prev;
    for (int i = 1; nd; ++i, nd = nd->prev)
        nd->t = periodic ? new_knot(a - i * e) : bs->node0->t;
    double v = a;
    nd = bs->node0->next;
    for (int i = 1; i < n && nd; ++i, nd = nd->next) {
        v = v + e;
        nd->t = new_knot(v);
    }
    // The end knot takes b itself rather than the running sum, so rounding in the additions cannot
    // shift the end of the range.
    bs->noden->t = new_knot(b);
    double *last = bs->noden->t;
    nd = bs->noden->next;
    for (int i = 1; nd; ++i, nd = nd->next) {
        nd->t = periodic ? new_knot(b + i * e) : bs->noden->t;
        last = nd->t;
    }
    nux_bs_changed(bs, NUX_CHG_DERIVED);
    return last;
}

// Type 0 spaces knots by chord length, 1 by unit steps, 2 by square roots of chords, and 3 takes
// the parameter stored at P[dim] of each point. Except for type 3, knots start at 0. Outer nodes
// share the end knots' pointers, which clamps the curve. An invalid type leaves the knots
// untouched.
NUX_CPOINT *nux_set_bs_kn(NUX_SPLINE *bs, NUX_CPOINT *points, int type)
{
    if (!bs)
        return nullptr;
    if (!points || type < 0 || type > 3 || !bs->node0 || !bs->noden)
        return points;
    const int n = bs->n, dim = bs->dim;
    if (type == 3) {
        // Parameters must rise by at least NUX_tol_knot from point to point. One step that is too
        // small rejects them all before any knot is written, and unit spacing is used instead.
        bool ok = true;
        const NUX_CPOINT *p = points;
        for (int i = 0; i < n && p && p->next; ++i, p = p->next)
            if (p->next->P[dim] - p->P[dim] < NUX_tol_knot)
                ok = false;
        if (ok) {
            p = points;
            NUX_CNODE *nd = bs->node0;
            for (int i = 0; i <= n && p && nd; ++i, p = p->next, nd = nd->next)
                nd->t = new_knot(p->P[dim]);
            for (nd = bs->node0->prev; nd; nd = nd->prev)
                nd->t = bs->node0->t;
            for (nd = bs->noden->next; nd; nd = nd->next)
                nd->t = bs->noden->t;
            nux_bs_changed(bs, NUX_CHG_DERIVED);
            return points;
        }
        type = 1;
    }
    // With one span, rescaling the root of the chord to the total length gives the chord again, so
    // type 0 reaches the same knots directly.
    if (type == 2 && n == 1)
        type = 0;
    bs->node0->t = new_knot(0.0);
    for (NUX_CNODE *nd = bs->node0->prev; nd; nd = nd->prev)
        nd->t = bs->node0->t;
    double C = 0.0;
    const NUX_CPOINT *p = points;
    NUX_CNODE *nd = bs->node0->next;
    double t = 0.0;
    for (int i = 1; i <= n && nd; ++i, nd = nd->next) {
        double c = 1.0;
        if (type != 1) {
            c = (p && p->next) ? dist(p->P, p->next->P, dim) : 0.0;
            // Coincident or missing points still advance the knot by the tolerance, so spans do
            // not collapse to zero length.
            if (c < NUX_tol_dist)
                c = NUX_tol_dist;
            C += c;
        }
        t += type == 2 ? std::sqrt(c) : c;
        nd->t = new_knot(t);
        if (p)
            p = p->next;
    }
    // Rescales so the range equals the total chord length C. Chords 1 and 4 give raw knots 1 and
    // 3, C = 5 and f = 5/3, hence 1.667 and 5. The last knot is set to C directly to avoid
    // rounding.
    if (type == 2) {
        double D = t;
        double f = D == 0.0 ? 1.0 : C / D;
        nd = bs->node0->next;
        for (int i = 1; i < n && nd; ++i, nd = nd->next)
            *nd->t *= f;
        *bs->noden->t = C;
    }
    for (nd = bs->noden->next; nd; nd = nd->next)
        nd->t = bs->noden->t;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
    return points;
}

void nux_set_bs_dup_kn(const NUX_SPLINE *src, NUX_SPLINE *dst)
{
    if (!src || !dst || !src->node0 || !dst->node0)
        return;
    const NUX_CNODE *s = nux_cnd_bs_left(src);
    NUX_CNODE *d = nux_cnd_bs_left(dst);
    // Counts n + 1 nodes from node0 to noden plus m - 1 on each side: n = 3 and m = 4 give 10.
    const int count = dst->n + 2 * dst->m - 1;
    const double *prev = nullptr;
    for (int i = 0; i < count && s && d; ++i, s = s->next, d = d->next) {
        // The test on i is needed because prev starts null: an unset first source knot would
        // otherwise match it and read a d->prev that need not exist. Unset knots are copied as 0.
        if (i == 0 || s->t != prev)
            d->t = new_knot(s->t ? *s->t : 0.0);
        else
            d->t = d->prev->t;
        prev = s->t;
    }
}

// Advances through count curves together and makes each knot step the mean of their steps, so
// steps 1 and 3 give 2. The list from first must hold at least count curves with matching knot
// layouts. The leftmost knot, not necessarily node0's, becomes 0.
void nux_set_bs_ave_kn(int count, NUX_SPLINE *first, NUX_SPLINE *bs)
{
    if (!first || !bs || count < 1 || !bs->node0)
        return;
    void *scratch = nullptr;
    NUX_CNODE **cur = static_cast<NUX_CNODE **>(nux_alloca(&scratch, (int)sizeof(NUX_CNODE *) * count));
    NUX_SPLINE *s = first;
    for (int i = 0; i < count; ++i, s = s->next) {
        cur[i] = nux_cnd_bs_left(s);
    }
    NUX_CNODE *d = nux_cnd_bs_left(bs);
    d->t = new_knot(0.0);
    const int total = bs->n + 2 * bs->m - 1;
    for (int k = 1; k < total && d->next; ++k) {
        // The first curve alone decides where knots repeat. Where its pointer is shared, the
        // result shares its pointer as well and the other curves' steps are ignored.
        const bool empty = !cur[0]->next || cur[0]->t == cur[0]->next->t;
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            NUX_CNODE *nx = cur[i]->next;
            if (!nx)
                continue;
            if (!empty)
                sum += *nx->t - *cur[i]->t;
            cur[i] = nx;
        }
        NUX_CNODE *nd = d->next;
        nd->t = empty ? d->t : new_knot(*d->t + sum / count);
        d = nd;
    }
    // The input curves are modified here: their current node is left at node0.
    s = first;
    for (int i = 0; i < count; ++i, s = s->next)
        s->node = s->node0;
    nux_alloca_end(&scratch);
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

// Spaces knots across a list of curves: each step is the summed distance between matching Pw of
// one curve and the next, divided by N. The nodes of each pair are matched by position from node0.
void nux_set_cnd_ave_kn(NUX_SPLINE *first, NUX_SPLINE *bs)
{
    if (!first || !bs || !bs->node0 || !bs->noden)
        return;
    const int N = first->n + first->m;
    const int dim = first->dim;
    bs->node0->t = new_knot(0.0);
    for (NUX_CNODE *nd = bs->node0->prev; nd; nd = nd->prev)
        nd->t = bs->node0->t;
    NUX_SPLINE *p0 = first;
    NUX_CNODE *nd = bs->node0->next;
    for (int i = 1; i <= bs->n && nd; ++i, nd = nd->next) {
        NUX_SPLINE *p1 = p0->next;
        double sum = 0.0;
        // At the end of the list, or where a curve links to itself, the step is 0; the knot then
        // repeats the previous value but in its own double.
        if (p1 && p1 != p0) {
            NUX_CNODE *a = p0->node0, *b = p1->node0;
            for (int k = 0; k < N && a && b; ++k, a = a->next, b = b->next)
                sum += dist(a->Pw, b->Pw, dim);
        }
        nd->t = new_knot(*nd->prev->t + sum / N);
        p0 = p1 ? p1 : p0;
    }
    for (nd = bs->noden->next; nd; nd = nd->next)
        nd->t = bs->noden->t;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

// Re-spaces the k knots after the current node in proportion to the path from the curve point at
// t0 through the k given points to the curve point at t1. For t0 = 0, t1 = 1 and distances 1, 1, 2
// the knots become 0.25 and 0.5. At least k points are needed.
NUX_SPLINE *nux_set_bs_new_kn(NUX_SPLINE *bs, int k, NUX_CPOINT *points)
{
    if (!bs)
        return nullptr;
    NUX_CNODE *C = bs->node;
    if (!C || !points || k < 1)
        return bs;
    const int d = bs->dim;
    if (d < 1 || d > 64)
        return bs;
    NUX_CNODE *E = step(C, k + 1);
    if (!E)
        return bs;
    const double t0 = *C->t, t1 = *E->t;
    double P0[64], P1[64];
    // Both end points are evaluated before any knot is written, because moving the inner knots
    // changes the curve.
    nux_eval_bs_0(t0, bs, P0);
    nux_eval_bs_0(t1, bs, P1);
    /* Cumulative distances along P0 -> Q1 -> ... -> Qk. */
    void *scratch = nullptr;
    double *acc = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * k));
    const double *prev = P0;
    double sum = 0.0;
    const NUX_CPOINT *q = points;
    for (int i = 0; i < k && q; ++i, q = q->next) {
        sum += dist(prev, q->P, d);
        acc[i] = sum;
        prev = q->P;
    }
    const double total = sum + dist(prev, P1, d);
    // Writes through the existing pointers, so nodes sharing a double move together. A path of
    // zero length puts all k knots at t0 and avoids a division by zero.
    NUX_CNODE *nd = C->next;
    for (int i = 0; i < k && nd; ++i, nd = nd->next)
        *nd->t = total > 0.0 ? t0 + (t1 - t0) * acc[i] / total : t0;
    nux_alloca_end(&scratch);
    bs->node = C;
    nux_bs_changed(bs, NUX_CHG_DERIVED | NUX_CHG_FORM);
    return bs;
}

// Clamps the left end (side -1), the right end (1) or both (0) by raising the end knot to
// multiplicity m. Returns 0 on success, 1 for bad arguments, 2 if the left end fails its checks
// and 3 if the right end does. Both ends are checked before either is extended, so a failure
// leaves the curve as it was.
int nux_bs_mek(NUX_SPLINE *bs, int side)
{
    if (!bs || side < -1 || side > 1 || bs->m < 1)
        return 1;
    const int m = bs->m;
    // Starting at m marks an end that was not requested as already complete, so it is not
    // extended.
    int s0 = m, sn = m;
    if (side <= 0) {
        if (!bs->node0 || !bs->node0->next)
            return 2;
        s0 = 0;
        // Counts node0 and the nodes before it that share its pointer. With m = 4 and two such
        // nodes the count is 3, so the end still needs extending, which requires a first span
        // longer than NUX_tol_knot.
        for (NUX_CNODE *p = bs->node0; p && p->t == bs->node0->t; p = p->prev)
            ++s0;
        if (s0 > m || (s0 < m && *bs->node0->next->t - NUX_tol_knot <= *bs->node0->t))
            return 2;
    }
    if (side >= 0) {
        if (!bs->noden || !bs->noden->prev)
            return 3;
        sn = 0;
        for (NUX_CNODE *p = bs->noden; p && p->t == bs->noden->t; p = p->next)
            ++sn;
        if (sn > m || (sn < m && *bs->noden->t - NUX_tol_knot <= *bs->noden->prev->t))
            return 3;
    }
    if (side <= 0 && s0 < m)
        nux_bs_xtd_left(bs, *bs->node0->t);
    if (side >= 0 && sn < m)
        nux_bs_xtd_right(bs, *bs->noden->t);
    if (bs->form == 2)
        bs->form = 1;
    return 0;
}

// Multiplicity by shared pointer: neighbours holding equal values in separate doubles are not
// counted together. An unset knot gives 0.
int nux_mlt_kn_bs(const NUX_CNODE *node)
{
    if (!node || !node->t)
        return 0;
    int k = 1;
    for (const NUX_CNODE *p = node->prev; p && p->t == node->t; p = p->prev)
        ++k;
    for (const NUX_CNODE *p = node->next; p && p->t == node->t; p = p->next)
        ++k;
    return k;
}

// The pointer at marks the slot for node0's knot, not the start of the array. Up to m - 1 earlier
// knots go to negative indices, so m = 4 can fill at[-3] onwards. Writing runs to the end of the
// chain, and the caller's array must have room on both sides.
void nux_kn_bs_to_ary(const NUX_SPLINE *bs, double *at)
{
    if (!bs || !at || !bs->node0)
        return;
    const NUX_CNODE *nd = bs->node0;
    int i = 0;
    while (nd->prev && i < bs->m - 1) {
        nd = nd->prev;
        ++i;
    }
    double *out = at - i;
    for (; nd; nd = nd->next)
        *out++ = nd->t ? *nd->t : 0.0;
}

void nux_set_srf_dup_knu(const NUX_SURFACE *src, NUX_SURFACE *dst)
{
    srf_dup(src, dst, 0);
}

void nux_set_srf_dup_knv(const NUX_SURFACE *src, NUX_SURFACE *dst)
{
    srf_dup(src, dst, 1);
}

void nux_set_srf_sim_knu(NUX_SURFACE *srf)
{
    srf_sim(srf, 0);
}

void nux_set_srf_sim_knv(NUX_SURFACE *srf)
{
    srf_sim(srf, 1);
}

void nux_set_srf_bs_knu(const NUX_SPLINE *bs, NUX_SURFACE *srf)
{
    srf_bs(bs, srf, 0);
}

void nux_set_srf_bs_knv(const NUX_SPLINE *bs, NUX_SURFACE *srf)
{
    srf_bs(bs, srf, 1);
}

// Fills u with nu + 1 and v with nv + 1 values, starting at node0, so knots before it are left
// out. Either array may be null to skip that direction.
void nux_kni_srf(const NUX_SURFACE *srf, double *u, double *v)
{
    if (!srf || !srf->node0)
        return;
    const NUX_SNODE *s = srf->node0;
    for (int i = 0; i <= srf->nu && s; ++i, s = s->unext)
        if (u)
            u[i] = *s->u;
    s = srf->node0;
    for (int j = 0; j <= srf->nv && s; ++j, s = s->vnext)
        if (v)
            v[j] = *s->v;
}

// Approximates the curve's length with two chords per span, through the point at the span's middle
// parameter. Chords cut corners, so apart from rounding the sum does not exceed the true length.
// Dimensions above 64 return 0 because of the fixed buffers.
double nux_d_chd_bs(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0.0;
    const int d = bs->dim;
    if (d < 1 || d > 64)
        return 0.0;
    double prev[64], mid[64], cur[64];
    nux_set_pt_soe_bs(bs, 0, prev);
    double total = 0.0;
    for (NUX_CNODE *nd = bs->node0->next; nd; nd = nd->next) {
        const double t = *nd->t, tp = *nd->prev->t;
        // A shared pointer means an empty span, which adds no length and needs no evaluation.
        if (nd->t != nd->prev->t) {
            nux_eval1_0(0.5 * (tp + t), bs, mid);
            nux_eval1_0(t, bs, cur);
            total += dist(mid, prev, d) + dist(cur, mid, d);
            std::memcpy(prev, cur, sizeof(double) * (size_t)d);
        }
        // Stops after the span ending at noden, so the knots beyond the curve's end are not
        // measured.
        if (nd == bs->noden)
            break;
    }
    return total;
}

} // extern "C"
