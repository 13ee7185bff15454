/* Smoothing samples over B-splines and surfaces and the smoothing rows
 * built on them. */
#include "NurbsKernel/C/fitting/nux_haze.h"

#include <cstdlib>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"

using namespace nuxfit;

namespace {

// Spreads sample parameters over the non-empty spans of a spline or surface and, at each one, adds
// second-derivative rows to a least-squares system. An init call places the first sample and the
// step; repeated next calls then move the iterator and return 0 once it is exhausted. A surface
// iterator holds a queue of tasks, each covering the whole domain or one edge, which run in the
// order they were added. Knots are compared by pointer, since nodes of a repeated knot share one
// value, and are dereferenced only to compute steps.
inline void set(int *status, int v)
{
    if (status)
        *status = v;
}

/* Non-empty spans between node0 and noden along u (dir 0) or v. */
int srf_spans(const NUX_SURFACE *S, int dir)
{
    int n = 0;
    if (dir == 0) {
        // A span counts only where the next node points at another knot, so repeated knots add
        // nothing.
        for (const NUX_SNODE *nd = S->node0; nd && nd->u != S->noden->u; nd = nd->unext)
            if (nd->unext && nd->unext->u != nd->u)
                ++n;
    } else {
        for (const NUX_SNODE *nd = S->node0; nd && nd->v != S->noden->v; nd = nd->vnext)
            if (nd->vnext && nd->vnext->v != nd->v)
                ++n;
    }
    return n;
}

// A positive a is taken as it is, zero derives a count from the structure, and a negative one
// means m plus its size. With spans 5, m 4 and 5 non-empty, zero gives (5 + 3) / 5 + 1 = 2; with m
// 4, -1 gives 5.
int count_of(int a, int spans, int m, int nonempty)
{
    if (a == 0)
        a = (spans + m - 1) / (nonempty > 0 ? nonempty : 1) + 1;
    if (a <= 0)
        a = m - a;
    return a;
}

// Samples sit at the midpoints of an nsu by nsv grid of cells, so none falls on a knot. N must be
// the last node of its knot in both directions, or a step would be zero. vrow keeps the first v
// for restarting each column of cells.
void start_bispan(NUX_HAZE2 *it, NUX_HAZE_TASK *T, NUX_SNODE *N)
{
    T->iu = T->iv = 0;
    T->du = (*N->unext->u - *N->u) / T->nsu;
    T->dv = (*N->vnext->v - *N->v) / T->nsv;
    it->u = *N->u + T->du / 2;
    it->v = T->vrow = *N->v + T->dv / 2;
}

/* Next sample of a task: 1 or -1, 0 when the task has ended. */
int advance(NUX_HAZE2 *it, NUX_HAZE_TASK *T)
{
    // Here v runs fastest, then u, then the next span in u, then the next row of spans. A 2 by 2
    // grid on the unit square gives (.25, .25), (.25, .75), (.75, .25), (.75, .75).
    if (T->mode == 1) {
        if (++T->iv < T->nsv) {
            it->v += T->dv;
            return 1;
        }
        if (++T->iu < T->nsu) {
            T->iv = 0;
            it->v = T->vrow;
            it->u += T->du;
            return 1;
        }
        NUX_SNODE *nd = T->nd->unext;
        // Moves to the last node of a repeated knot, where the span ahead has length; stopping at
        // uend keeps the walk inside the domain.
        while (nd && nd->u != T->uend && nd->unext && nd->u == nd->unext->u)
            nd = nd->unext;
        if (nd && nd->u != T->uend) {
            T->nd = nd;
            start_bispan(it, T, nd);
            return -1;
        }
        NUX_SNODE *row = T->row->vnext;
        while (row && row->v != T->vend && row->vnext && row->v == row->vnext->v)
            row = row->vnext;
        if (!row || row->v == T->vend)
            return 0;
        // The row's own start node is kept because nd has by now walked to the far end in u.
        T->row = T->nd = row;
        start_bispan(it, T, row);
        return -1;
    }
    // Edge walks along u: v was fixed when the task was set up and stays untouched here. The
    // remaining modes, further down, do the same along v.
    if (T->mode == 10 || T->mode == 12) {
        if (++T->iu < T->nsu) {
            it->u += T->du;
            return 1;
        }
        NUX_SNODE *nd = T->nd->unext;
        while (nd && nd->u != T->uend && nd->unext && nd->u == nd->unext->u)
            nd = nd->unext;
        if (!nd || nd->u == T->uend)
            return 0;
        T->nd = nd;
        T->iu = 0;
        T->du = (*nd->unext->u - *nd->u) / T->nsu;
        it->u = *nd->u + T->du / 2;
        return -1;
    }
    if (++T->iv < T->nsv) {
        it->v += T->dv;
        return 1;
    }
    NUX_SNODE *nd = T->nd->vnext;
    while (nd && nd->v != T->vend && nd->vnext && nd->v == nd->vnext->v)
        nd = nd->vnext;
    if (!nd || nd->v == T->vend)
        return 0;
    T->nd = nd;
    T->iv = 0;
    T->dv = (*nd->vnext->v - *nd->v) / T->nsv;
    it->v = *nd->v + T->dv / 2;
    return -1;
}

} // namespace

// Mode 2 starts each span at its knot and later adds the domain end; other modes use midpoints.
// For n = 4 on [0, 1] that is 0, .25, .5, .75, then 1, against .125, .375, .625, .875.
int nux_haze_bs_init(NUX_SPLINE *bs, int n, NUX_HAZE1 *it, int mode)
{
    if (!bs || !it || !bs->node0 || !bs->node0->next)
        return 0;
    const int m = bs->m;
    if (n == 0)
        n = (bs->n + m - 1) / (nux_n_sp_in_bs(bs) > 0 ? nux_n_sp_in_bs(bs) : 1) + 1;
    if (n <= 0)
        n = m - n;
    it->mode = mode;
    it->bs = bs;
    it->node = bs->node0;
    it->tend = bs->noden->t;
    it->nper = n;
    it->count = 0;
    it->step = (*bs->node0->next->t - *bs->node0->t) / n;
    it->t = mode == 2 ? *bs->node0->t : *bs->node0->t + it->step / 2;
    it->state = -1;
    return 0;
}

// Returns -1 for the first sample of a span, 1 for a further one in the same span and 0 at the
// end, which repeats on later calls. The first call only hands out the position that init
// prepared.
int nux_haze_bs(NUX_HAZE1 *it)
{
    if (!it)
        return 0;
    if (it->state == -1) {
        it->state = 0;
        return -1;
    }
    if (it->state == 1)
        return 0;
    if (++it->count < it->nper) {
        it->t += it->step;
        return 1;
    }
    // Reached after the extra end sample: count was not reset there, so the test above fails and
    // the walk stops.
    if (it->mode == 2 && it->node->t == it->tend) {
        it->state = 1;
        return 0;
    }
    NUX_CNODE *nd = it->node->next;
    while (nd && nd->t != it->tend && nd->next && nd->t == nd->next->t)
        nd = nd->next;
    if (!nd || nd->t == it->tend) {
        if (it->mode == 2 && nd) {
            /* one more sample at the end of the domain */
            it->node = nd;
            it->t = *nd->t;
            return -1;
        }
        it->state = 1;
        return 0;
    }
    it->node = nd;
    it->count = 0;
    it->step = (*nd->next->t - *nd->t) / it->nper;
    it->t = it->mode == 2 ? *nd->t : *nd->t + it->step / 2;
    return -1;
}

// Each sample gets the same weight, w over the order m, whatever the length of its span. Status 1
// means that object k is not a spline, and no row is added.
int nux_haze_bs_smooth(NUX_MVLS *s, int k, double w, int *status)
{
    set(status, 0);
    void *ob = nux_mvls_aob(s, k);
    if (!ob || nux_id_object(ob) != NUX_SPLINE_ID) {
        set(status, 1);
        return 0;
    }
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(ob);
    NUX_HAZE1 it;
    nux_haze_bs_init(bs, 0, &it, 1);
    const int ord[1] = {2};
    const double wt = w / (bs->m > 0 ? bs->m : 1);
    int st = 0;
    while (nux_haze_bs(&it) != 0) {
        const double t[1] = {it.t};
        nux_mvls_sc_dp(s, 1.0, nullptr, k, t, ord, wt, &st);
    }
    set(status, st);
    return 0;
}

// A positive mode starts a new queue; a negative one appends a task of mode |mode| to a queue
// already started. Thus 10, -11, -12, -13 walks the edges at v start, u end, v end and u start.
// Returns the task's index, or -1 when refused.
int nux_haze_srf_init(NUX_SURFACE *S, int a, int b, NUX_HAZE2 *it, int mode)
{
    const int am = std::abs(mode);
    if (!S || !it || !S->node0 || !S->noden ||
        !(am == 1 || am == 10 || am == 11 || am == 12 || am == 13))
        return -1;
    if (mode > 0) {
        it->cur = -1;
        it->last = 0;
    } else {
        if (it->last >= NUX_HAZE2_TASKS - 1)
            return -1;
        it->last++;
        mode = -mode;
    }
    // Makes the next call move on to task cur + 1, which also revives an iterator that had run out
    // before this task was appended.
    it->state = -1;
    NUX_HAZE_TASK *T = &it->task[it->last];
    T->mode = mode;
    T->srf = S;
    T->uend = S->noden->u;
    T->vend = S->noden->v;
    T->nd = T->row = S->node0;
    const NUX_SNODE *n0 = S->node0;
    if (mode == 1 || mode == 10 || mode == 12) {
        a = count_of(a, S->nu, S->mu, srf_spans(S, 0));
        T->nsu = a;
        T->iu = 0;
        T->du = (*n0->unext->u - *n0->u) / a;
        T->ufirst = *n0->u + T->du / 2;
    }
    if (mode == 1 || mode == 11 || mode == 13) {
        b = count_of(b, S->nv, S->mv, srf_spans(S, 1));
        T->nsv = b;
        T->iv = 0;
        T->dv = (*n0->vnext->v - *n0->v) / b;
        T->vfirst = *n0->v + T->dv / 2;
    }
    if (mode == 1)
        T->vrow = T->vfirst;
    else if (mode == 10)
        T->vfirst = *n0->v;
    else if (mode == 12)
        T->vfirst = *S->noden->v;
    else if (mode == 11)
        T->ufirst = *S->noden->u;
    else
        T->ufirst = *n0->u;
    T->first = 1;
    return it->last;
}

// Returns -2 for the first sample of a task, -1 for the first of a later span, 1 within a span and
// 0 when no task is left.
int nux_haze_srf(NUX_HAZE2 *it)
{
    if (!it)
        return 0;
    bool next_task = it->state == -1;
    for (;;) {
        if (it->state == 1)
            return 0;
        if (next_task) {
            if (it->cur >= it->last) {
                it->state = 1;
                return 0;
            }
            it->state = 0;
            it->cur++;
            next_task = false;
        }
        NUX_HAZE_TASK *T = &it->task[it->cur];
        if (T->first) {
            T->first = 0;
            it->u = T->ufirst;
            it->v = T->vfirst;
            return -2;
        }
        const int r = advance(it, T);
        if (r != 0)
            return r;
        next_task = true;
    }
}

// Adds three rows per sample, for the uu, uv and vv derivatives. The mixed one has twice the
// weight, after the pattern of the thin-plate energy.
void nux_haze_srf_smooth(NUX_MVLS *s, int k, double w, int *status)
{
    set(status, 0);
    void *ob = nux_mvls_aob(s, k);
    if (!ob || nux_id_object(ob) != NUX_SURFACE_ID) {
        set(status, 1);
        return;
    }
    NUX_SURFACE *S = static_cast<NUX_SURFACE *>(ob);
    NUX_HAZE2 *it = alloc_zero<NUX_HAZE2>(1);
    nux_haze_srf_init(S, 0, 0, it, 1);
    const double w1 = w / ((double)S->mu * S->mv);
    const int ouu[2] = {2, 0}, ouv[2] = {1, 1}, ovv[2] = {0, 2};
    int st = 0;
    while (nux_haze_srf(it) != 0) {
        const double uv[2] = {it->u, it->v};
        nux_mvls_sc_dp(s, 1.0, nullptr, k, uv, ouu, w1, &st);
        // Status 911 ends the sampling by a break rather than a return, so that the iterator is
        // still released and the status passed on.
        if (st == 911)
            break;
        nux_mvls_sc_dp(s, 1.0, nullptr, k, uv, ouv, 2.0 * w1, &st);
        if (st == 911)
            break;
        nux_mvls_sc_dp(s, 1.0, nullptr, k, uv, ovv, w1, &st);
        if (st == 911)
            break;
    }
    release(it, 1);
    set(status, st);
}

// Evaluates the single derivative ord into out, which needs room for the object's dimension. For
// two parameters a negative order selects the left-hand side in that direction; order zero has no
// sign and counts as right.
int nux_eval_n1(const double *t, void *obj, const int *ord, double *out)
{
    if (!t || !obj || !ord || !out)
        return -1;
    const int dd = nux_domain_dim(obj);
    if (dd == 1) {
        const int n = ord[0];
        if (n < 0)
            return -1;
        Buf<double *, 16> outs((size_t)n + 1);
        for (int i = 0; i <= n; ++i)
            outs[(size_t)i] = nullptr;
        outs[(size_t)n] = out;
        return nux_eval1_n(t[0], obj, 1, n, outs.p);
    }
    if (dd == 2) {
        const int i = ord[0], j = ord[1];
        const int ai = std::abs(i), aj = std::abs(j);
        /* the evaluator's quadrants: 1 right/right, 2 left in u, 3 left in
         * both, 4 left in v */
        int quad = 1;
        if (i < 0 && j < 0)
            quad = 3;
        else if (i < 0)
            quad = 2;
        else if (j < 0)
            quad = 4;
        const int p = ai + aj;
        const int np = (p + 1) * (p + 2) / 2;
        // Total order 14 needs 15 * 16 / 2 = 120 blocks and just fits; 15 would need 136 and is
        // refused.
        if (np > 120)
            return -1;
        const int dim = nux_dim(obj) > 0 ? nux_dim(obj) : 4;
        Buf<double, 512> blk((size_t)np * (size_t)dim);
        Buf<double *, 120> outs((size_t)np);
        for (int q = 0; q < np; ++q)
            outs[(size_t)q] = blk.p + (size_t)q * dim;
        const int r = nux_eval2_n(t[0], t[1], obj, quad, p, outs.p);
        if (r >= 0) {
            // Blocks are grouped by total order, and within a group by rising order in v. For ord
            // {1, 1}, p is 2 and the index 3 + 1 = 4, after the value, u, v and uu.
            const double *src = outs[(size_t)(p * (p + 1) / 2 + aj)];
            for (int c = 0; c < dim; ++c)
                out[c] = src[c];
        }
        return r;
    }
    return -1;
}
