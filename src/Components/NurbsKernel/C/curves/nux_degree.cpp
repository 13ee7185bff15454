/* Degree raising and knot compatibility of splines. */
#include "NurbsKernel/C/curves/nux_degree.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"

namespace {

NUX_CNODE *next_distinct(const NUX_SPLINE *bs, NUX_CNODE *nd)
{
    if (nd == bs->noden || !nd->next)
        return bs->noden;
    nd = nd->next;
    while (nd != bs->noden && nd->t == nd->prev->t)
        nd = nd->next;
    return nd;
}

/* Blossom of the old spline's piece on span node r at the m arguments x
 * (homogeneous), into out (pd values). */
void blossom(const NUX_SPLINE *s, const NUX_CNODE *r, const double *x, double *out, double *W,
             double *kbuf)
{
    const int m = s->m, d = s->dim, pd = nux_bs_pd(s);
    double *k = kbuf + m;
    const NUX_CNODE *p = r;
    for (int j = -1; j >= -m; --j, p = p->prev)
        k[j] = *p->t;
    p = r->next;
    for (int j = 0; j < m; ++j, p = p->next)
        k[j] = *p->t;
    p = r;
    for (int j = 0; j <= m; ++j, p = p->next) {
        std::memcpy(W + j * pd, p->Pw, sizeof(double) * (size_t)pd);
        if (s->rat == 1)
            for (int q = 0; q < d; ++q)
                W[j * pd + q] *= W[j * pd + d];
    }
    for (int lev = 0; lev < m; ++lev)
        for (int i = 0; i < m - lev; ++i) {
            const double a = k[i - m + lev];
            const double den = k[i] - a;
            const double al = std::fabs(den) <= NUX_tol_mach ? 1.0 : (x[lev] - a) / den;
            for (int q = 0; q < pd; ++q)
                W[i * pd + q] = (1.0 - al) * W[i * pd + q] + al * W[(i + 1) * pd + q];
        }
    std::memcpy(out, W, sizeof(double) * (size_t)pd);
}

/* Chain nodes the span lookups of nux_bs_deg_up passed, on this thread. */
thread_local uint64_t t_span_steps = 0;

/* Old span node (non-empty) whose interval lies in [a, b], a < b. */
const NUX_CNODE *span_in(const NUX_SPLINE *s, double a, double b, uint64_t &steps)
{
    for (const NUX_CNODE *nd = s->node0; nd && nd != s->noden; nd = nd->next, ++steps)
        if (nd->t != nd->next->t && *nd->t >= a && *nd->next->t <= b)
            return nd;
    return nullptr;
}

/* Span of the old spline holding t (the left one at the domain end). */
const NUX_CNODE *span_at(const NUX_SPLINE *s, double t, uint64_t &steps)
{
    const NUX_CNODE *best = s->node0;
    for (const NUX_CNODE *nd = s->node0; nd && nd != s->noden; nd = nd->next, ++steps)
        if (nd->t != nd->next->t && *nd->t <= t)
            best = nd;
    return best;
}

/* Whether the knot values from node0 to noden never decrease (NaN fails). */
bool knots_ordered(const NUX_SPLINE *s)
{
    for (const NUX_CNODE *nd = s->node0; nd && nd != s->noden && nd->next; nd = nd->next)
        if (!nd->t || !nd->next->t || !(*nd->t <= *nd->next->t))
            return false;
    return true;
}

/* span_in and span_at for arguments that never decrease, on ordered knots:
 * two cursors that only move forward, so a whole pass over the control
 * points walks the chain once instead of once per point. They give the
 * same nodes as the scans from node0. */
struct SpanCursor {
    const NUX_SPLINE *s;
    uint64_t &steps;
    const NUX_CNODE *first; /* first non-empty span with t >= the last a */
    const NUX_CNODE *best;  /* last non-empty span with t <= the last t */
    const NUX_CNODE *scan;  /* next node span_at has not looked at */

    SpanCursor(const NUX_SPLINE *bs, uint64_t &counted)
        : s(bs), steps(counted), first(bs->node0), best(bs->node0), scan(bs->node0)
    {
    }

    const NUX_CNODE *in(double a, double b)
    {
        while (first && first != s->noden && (first->t == first->next->t || *first->t < a)) {
            first = first->next;
            ++steps;
        }
        if (!first || first == s->noden)
            return nullptr;
        return *first->next->t <= b ? first : nullptr;
    }

    const NUX_CNODE *at(double t)
    {
        while (scan && scan != s->noden && *scan->t <= t) {
            if (scan->t != scan->next->t)
                best = scan;
            scan = scan->next;
            ++steps;
        }
        return best;
    }
};

} // namespace

extern "C" {

int nux_bs_Bez_up_deg(NUX_SPLINE *b)
{
    if (!b || !b->node0 || !b->noden)
        return 0;
    if (b->m >= NUX_MAX_RAISED_DEGREE)
        return -1;
    const bool real = b->rat == 1;
    if (real)
        nux_bs_to_hom(b);
    b->ctype = 0;
    const int m = b->m, pd = nux_bs_pd(b);
    NUX_CNODE *first = nux_cnd_bs_left(b);
    nux_bld_cnd(first, nullptr, nullptr, first->t);
    /* After the last node of the run following node0. */
    NUX_CNODE *run = b->node0->next;
    while (run->next && run->next->t == run->t)
        run = run->next;
    NUX_CNODE *nn = nux_bld_cnd(run->next, run, nux_al_dbl(pd), run->t);
    (void)nn;
    double **P = static_cast<double **>(nullptr);
    void *scratch = nullptr;
    P = static_cast<double **>(nux_alloca(&scratch, (int)sizeof(double *) * (m + 2)));
    NUX_CNODE *nd = b->node0;
    for (int i = 0; i <= m + 1 && nd; ++i, nd = nd->next)
        P[i] = nd->Pw;
    std::memcpy(P[m + 1], P[m], sizeof(double) * (size_t)pd);
    for (int i = m; i >= 1; --i) {
        const double a = (double)i / (m + 1), c = (double)(m + 1 - i) / (m + 1);
        for (int q = 0; q < pd; ++q)
            P[i][q] = a * P[i - 1][q] + c * P[i][q];
    }
    nux_alloca_end(&scratch);
    const int mold = m;
    b->m = m + 1;
    b->n = b->n + (b->n - 1) / mold;
    /* The end node moves with the raised run. */
    NUX_CNODE *e = b->node0;
    for (int i = 0; i < b->n && e->next; ++i)
        e = e->next;
    b->noden = e;
    if (real)
        nux_bs_to_real(b);
    nux_bs_changed(b, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_CURSOR);
    return nux_boxdel(b);
}

NUX_SPLINE *nux_bs_deg_up(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return nullptr;
    if (bs->m + 1 > NUX_MAX_RAISED_DEGREE)
        return nullptr;
    /* Work on a clamped copy: the curve is the same. */
    NUX_SPLINE *src = nux_bs_copy(bs, nullptr, nullptr);
    if (!src)
        return nullptr;
    if (!nux_q_bs_mek(src) && nux_bs_mek(src, 0) != 0) {
        nux_delete(&src);
        return nullptr;
    }
    const int m = src->m, M = m + 1, d = src->dim, pd = nux_bs_pd(src);
    /* Distinct values of the domain with their multiplicities. */
    int K = 0;
    for (NUX_CNODE *nd = src->node0; nd; nd = nd->next) {
        if (nd != src->node0 && nd->t == nd->prev->t)
            continue;
        ++K;
        if (nd == src->noden)
            break;
    }
    void *scratch = nullptr;
    double *vals = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * K));
    int *mult = static_cast<int *>(nux_alloca(&scratch, (int)sizeof(int) * K));
    int i = 0;
    for (NUX_CNODE *nd = src->node0; nd; nd = nd->next) {
        if (nd != src->node0 && nd->t == nd->prev->t)
            continue;
        vals[i] = *nd->t;
        mult[i] = (i == 0) ? m : nux_mlt_kn_bs(nd);
        if (nd == src->noden)
            mult[i] = m;
        ++i;
        if (nd == src->noden)
            break;
    }
    const int newn = src->n + K - 2;
    const int nk = newn + 2 * M - 1;
    /* New knot values, leftmost first: each multiplicity grows by one. */
    double *nk_vals = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * nk));
    int w = 0;
    for (int k = 0; k < K; ++k)
        for (int j = 0; j < mult[k] + 1 && w < nk; ++j)
            nk_vals[w++] = vals[k];
    NUX_SPLINE *out = nux_bld_bs(d, nullptr, nullptr, 0, M, newn, src->rat, -2);
    if (!out || w != nk) {
        if (out)
            nux_delete(&out);
        nux_delete(&src);
        nux_alloca_end(&scratch);
        return nullptr;
    }
    NUX_CNODE *nd = nux_cnd_bs_left(out);
    double *run = nullptr;
    for (int k = 0; k < nk && nd; ++k, nd = nd->next) {
        if (!run || *run != nk_vals[k]) {
            run = nux_al_dbl(1);
            *run = nk_vals[k];
        }
        nd->t = run;
    }
    /* Control point i: the average of the old blossom at the M m-subsets
     * of the window u[i+1] .. u[i+M] of the new knots (chain indices from
     * the leftmost node, which holds u[1]). */
    double *W = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (m + 1) * pd));
    double *kbuf = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * 2 * m));
    double *args = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (M + 1)));
    double *acc = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * pd));
    double *one = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * pd));
    /* The windows' starts never decrease on ordered knots. */
    const bool ordered = knots_ordered(src);
    uint64_t steps = 0;
    SpanCursor spans(src, steps);
    int idx = 0;
    for (NUX_CNODE *cp = out->node0; cp; cp = cp->next, ++idx) {
        /* Window: new knot indices idx .. idx + M - 1 (0-based from the
         * leftmost stored knot). */
        const double *win = nk_vals + idx;
        const double lo = win[0], hi = win[M - 1];
        const NUX_CNODE *r = nullptr;
        if (ordered) {
            r = lo < hi ? spans.in(lo, hi) : spans.at(lo);
            if (!r)
                r = spans.at(lo);
        } else {
            r = lo < hi ? span_in(src, lo, hi, steps) : span_at(src, lo, steps);
            if (!r)
                r = span_at(src, lo, steps);
        }
        std::memset(acc, 0, sizeof(double) * (size_t)pd);
        for (int leave = 0; leave < M; ++leave) {
            int a = 0;
            for (int j = 0; j < M; ++j)
                if (j != leave)
                    args[a++] = win[j];
            blossom(src, r, args, one, W, kbuf);
            for (int q = 0; q < pd; ++q)
                acc[q] += one[q];
        }
        for (int q = 0; q < pd; ++q)
            cp->Pw[q] = acc[q] / M;
        if (src->rat == 1 && cp->Pw[d] != 0.0)
            for (int q = 0; q < d; ++q)
                cp->Pw[q] /= cp->Pw[d];
    }
    nux_alloca_end(&scratch);
    t_span_steps += steps;
    out->node = out->node0;
    nux_delete(&src);
    return out;
}

uint64_t nux_bs_deg_up_steps(void) { return t_span_steps; }

int nux_set_deg_bs(NUX_SPLINE *bs, int k)
{
    if (!bs)
        return 2;
    if (k < bs->m)
        return -1;
    if (k == bs->m)
        return 0;
    if (k > NUX_MAX_RAISED_DEGREE)
        return 3;
    if (nux_bs_mek(bs, 0) != 0)
        return 1;
    while (bs->m < k) {
        NUX_SPLINE *up = nux_bs_deg_up(bs);
        if (!up)
            return 1;
        nux_bs_transfer(bs, &up);
    }
    nux_set_flags_bs(bs);
    return 0;
}

int nux_bs_kn_refine_eps(NUX_SPLINE *p, NUX_SPLINE *q, double e)
{
    if (!p || !q || e < 0.0 || !p->node0 || !q->node0)
        return 1;
    if (!(*p->noden->t > *p->node0->t) || !(*q->noden->t > *q->node0->t))
        return 1;
    if (*p->node0->t != *q->node0->t || *p->noden->t != *q->noden->t) {
        nux_bs_chv_ln01(p);
        nux_bs_chv_ln01(q);
    }
    NUX_CNODE *s = p->node0->next, *r = q->node0->next;
    int guard = 4 * (p->n + q->n + 4);
    while (!(s == p->noden && r == q->noden) && guard-- > 0) {
        if (*r->t - e > *s->t) {
            if (nux_bs_add_knot(*s->t, 1, q, 0.0) > 0)
                r = q->node;
        } else if (*s->t > e + *r->t) {
            if (nux_bs_add_knot(*r->t, 1, p, 0.0) > 0)
                s = p->node;
        }
        s = next_distinct(p, s);
        r = next_distinct(q, r);
    }
    p->node = p->node0;
    q->node = q->node0;
    return 0;
}

int nux_bs_knmlt_compat_eps(NUX_SPLINE *p, NUX_SPLINE *q, double e)
{
    if (!p || !q || !p->node0 || !q->node0)
        return 1;
    NUX_CNODE *s = next_distinct(p, p->node0);
    NUX_CNODE *r = next_distinct(q, q->node0);
    int guard = 4 * (p->n + q->n + 4);
    while (s != p->noden && r != q->noden && guard-- > 0) {
        if (*s->t < *r->t - e) {
            s = next_distinct(p, s);
            continue;
        }
        if (*r->t < *s->t - e) {
            r = next_distinct(q, r);
            continue;
        }
        const double ts = *s->t, tr = *r->t;
        const int b = nux_mlt_kn_bs(s), c = nux_mlt_kn_bs(r);
        if (c < b && c < q->m)
            nux_bs_add_kn(tr, b < q->m ? b : q->m, q);
        else if (b < c && b < p->m)
            nux_bs_add_kn(ts, c < p->m ? c : p->m, p);
        /* Re-find the runs after a possible insertion. */
        nux_find_cnode(ts, p);
        s = p->node;
        while (s != p->noden && *s->t < ts)
            s = s->next;
        while (s != p->noden && s->next->t == s->t)
            s = s->next;
        nux_find_cnode(tr, q);
        r = q->node;
        while (r != q->noden && *r->t < tr)
            r = r->next;
        while (r != q->noden && r->next->t == r->t)
            r = r->next;
        s = next_distinct(p, s);
        r = next_distinct(q, r);
    }
    p->node = p->node0;
    q->node = q->node0;
    return 0;
}

void nux_kn_compat_eps(NUX_SPLINE *p, double a, NUX_SPLINE *q, double b)
{
    if (!p || !q || !p->node0 || !q->node0 || !(a + b > NUX_tol_mach))
        return;
    const double d = a + b;
    auto last_of_run = [](const NUX_SPLINE *s, NUX_CNODE *nd) {
        while (nd != s->noden && nd->next && nd->next->t == nd->t)
            nd = nd->next;
        return nd;
    };
    auto move = [&](const NUX_SPLINE *s, NUX_CNODE *nd) {
        if (nd == s->noden)
            return nd;
        return last_of_run(s, nd->next);
    };
    NUX_CNODE *x = p->node0, *y = q->node0;
    int guard = 4 * (p->n + q->n + 4);
    while (guard-- > 0) {
        const double e = *x->t, f = *y->t;
        if (std::fabs(e - f) < d) {
            bool merge = true;
            if (e < f) {
                if (x != p->noden && *x->next->t < f) {
                    x = move(p, x);
                    merge = false;
                }
            } else if (e > f) {
                if (y != q->noden && *y->next->t < e) {
                    y = move(q, y);
                    merge = false;
                }
            }
            if (merge) {
                const double v = (b / d) * e + (1.0 - b / d) * f;
                *x->t = v;
                *y->t = v;
                if (x == p->noden || y == q->noden)
                    break;
                x = move(p, x);
                y = move(q, y);
            }
        } else {
            if (x == p->noden) {
                if (y == q->noden)
                    break;
                y = move(q, y);
            } else if (y == q->noden) {
                x = move(p, x);
            } else if (std::fabs(*y->next->t - e) <= std::fabs(*x->next->t - f)) {
                y = move(q, y);
            } else {
                x = move(p, x);
            }
        }
    }
    nux_bs_changed(p, NUX_CHG_DERIVED);
    nux_bs_changed(q, NUX_CHG_DERIVED);
}

void *nux_bs_nrm_wts(NUX_SPLINE *bs)
{
    if (!bs || !bs->rat || !bs->node0)
        return nullptr;
    const int d = bs->dim;
    double S = 0.0;
    int N = 0;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next)
        if (nd->Pw) {
            S += std::fabs(nd->Pw[d]);
            ++N;
        }
    if (S == 0.0)
        return nullptr;
    const double f = N / S;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        if (!nd->Pw)
            continue;
        if (bs->rat == 1)
            nd->Pw[d] *= f;
        else
            for (int q = 0; q <= d; ++q)
                nd->Pw[q] *= f;
    }
    return nullptr;
}

int nux_bs_compat_eps(NUX_SPLINE *p, double a, NUX_SPLINE *q, double b)
{
    if (!p || !q || !p->node0 || !q->node0)
        return 1;
    if (p->m < q->m) {
        if (nux_set_deg_bs(p, q->m) != 0)
            return 1;
    } else if (q->m < p->m) {
        if (nux_set_deg_bs(q, p->m) != 0)
            return 1;
    }
    const int cp = nux_q_bs_mek(p), cq = nux_q_bs_mek(q);
    if (cp && !cq)
        nux_bs_mek(q, 0);
    else if (cq && !cp)
        nux_bs_mek(p, 0);
    if (p->rat)
        nux_bs_nrm_wts(p);
    if (q->rat)
        nux_bs_nrm_wts(q);
    if (p->rat || q->rat) {
        nux_bs_make_rat(p);
        nux_bs_make_rat(q);
        nux_bs_to_real(p);
        nux_bs_to_real(q);
        nux_bs_wtab(p, 1.0, 1.0);
        nux_bs_wtab(q, 1.0, 1.0);
    }
    const double p0 = *p->node0->t, p1 = *p->noden->t, q0 = *q->node0->t, q1 = *q->noden->t;
    const double a0 = 0.5 * (p0 + q0), a1 = 0.5 * (p1 + q1);
    nux_bs_chv_ln(p, a0, a1);
    nux_bs_chv_ln(q, a0, a1);
    const double L = a1 - a0;
    nux_kn_compat_eps(p, a * L / (p1 - p0), q, b * L / (q1 - q0));
    nux_bs_kn_refine_eps(p, q, NUX_tol_knot);
    nux_bs_knmlt_compat_eps(p, q, NUX_tol_knot);
    return 0;
}

int nux_bs_compat(NUX_SPLINE *p, NUX_SPLINE *q)
{
    return nux_bs_compat_eps(p, NUX_tol_knot, q, NUX_tol_knot);
}

int nux_bsl_compat_eps(NUX_CURVE *crv, double e)
{
    if (!crv || crv->nbs <= 1 || !crv->bs0)
        return 0;
    NUX_SPLINE *s0 = crv->bs0;
    const double t0 = *s0->node0->t, t1 = *s0->noden->t;
    int needed = 0;
    for (NUX_SPLINE *s = s0->next; s && s != s0; s = s->next) {
        if (nux_q_bs2_compat(s0, s))
            continue;
        nux_bs_chv_ln(s, t0, t1);
        if (nux_q_bs2_compat(s0, s))
            continue;
        if (nux_bs_compat_eps(s0, 0.0, s, e) != 0)
            return 1;
        ++needed;
    }
    if (needed > 0 && crv->nbs > 2) {
        for (NUX_SPLINE *s = s0->next; s && s != s0; s = s->next)
            if (!nux_q_bs2_compat(s0, s) && nux_bs_compat_eps(s0, 0.0, s, e) != 0)
                return 1;
    }
    return 0;
}

NUX_SPLINE *nux_bs_from_bsl(NUX_SPLINE *p)
{
    if (!p)
        return nullptr;
    int maxm = 0, maxd = 0;
    bool anyrat = false, differ = false;
    NUX_SPLINE *s = p;
    do {
        if (s != p && (s->m != p->m || s->dim != p->dim))
            differ = true;
        if (s->m > maxm)
            maxm = s->m;
        if (s->dim > maxd)
            maxd = s->dim;
        anyrat = anyrat || s->rat;
        s = s->next;
    } while (s && s != p);
    if (differ || anyrat) {
        s = p;
        do {
            while (s->dim < maxd)
                nux_bs_dim_up(s, 0.0);
            while (s->m < maxm) {
                NUX_SPLINE *up = nux_bs_deg_up(s);
                if (!up)
                    break;
                nux_bs_transfer(s, &up);
            }
            if (anyrat) {
                nux_bs_make_rat(s);
                nux_bs_to_real(s);
            }
            s = s->next;
        } while (s && s != p);
    }
    for (s = p->next; s && s != p; s = s->next)
        nux_bs_re_par(*s->prev->noden->t, s);
    const int d = maxd;
    double E[64], S[64];
    s = p;
    int guard = 100000;
    while (s->next && s->next != p && guard-- > 0 && d <= 64) {
        NUX_SPLINE *nx = s->next;
        nux_set_pt_soe_bs(s, 1, E);
        nux_set_pt_soe_bs(nx, 0, S);
        double dd = 0.0;
        for (int i = 0; i < d; ++i)
            dd += (E[i] - S[i]) * (E[i] - S[i]);
        if (dd <= NUX_tol_dist * NUX_tol_dist && s->m == nx->m && s->rat == nx->rat) {
            nux_bs_merge(s, &nx);
            continue;
        }
        s = s->next;
    }
    s = p;
    do {
        for (NUX_CNODE *nd = s->node0->next; nd && nd != s->noden;) {
            s->node = nd;
            NUX_CNODE *after = nd->next;
            bool removed = false;
            while (s->node && s->node->t && s->node != s->node0 && s->node != s->noden &&
                   nux_bs_rem_knot(s, NUX_tol_knot, 1))
                removed = true;
            nd = removed ? (s->node ? s->node->next : nullptr) : after;
            if (nd == s->node0)
                nd = nd->next;
        }
        s->node = s->node0;
        s = s->next;
    } while (s && s != p);
    NUX_SPLINE *last = p->prev ? p->prev : p;
    if (d <= 64) {
        double F[64], L[64];
        nux_set_pt_soe_bs(p, 0, F);
        nux_set_pt_soe_bs(last, 1, L);
        double dd = 0.0;
        for (int i = 0; i < d; ++i)
            dd += (F[i] - L[i]) * (F[i] - L[i]);
        if (dd <= NUX_tol_dist * NUX_tol_dist) {
            NUX_CNODE *lc = nux_cnd_bs_right(last);
            const double *fp = p->node0->Pw;
            const int pd = nux_bs_pd(p);
            if (pd == nux_bs_pd(last))
                std::memcpy(lc->Pw, fp, sizeof(double) * (size_t)pd);
            nux_bs_changed(last, NUX_CHG_BOX);
        }
    }
    s = p;
    do {
        s->form = -2;
        nux_set_flags_bs(s);
        s = s->next;
    } while (s && s != p);
    return p;
}

} // extern "C"
