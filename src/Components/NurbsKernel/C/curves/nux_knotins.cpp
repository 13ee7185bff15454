/* Knot insertion (Boehm) into open and periodic splines, structural
 * insertion, and knot removal within a tolerance. */
#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

using nuxsp::step;

/* E := blend of E and S with ratio a (homogeneous blend for real-form
 * rational points). */
void blend(const NUX_SPLINE *bs, double *E, const double *S, double a)
{
    const int d = bs->dim;
    if (bs->rat == 1) {
        const double W = a * S[d] + (1.0 - a) * E[d];
        const double b = W != 0.0 ? a * S[d] / W : a;
        for (int q = 0; q < d; ++q)
            E[q] = (1.0 - b) * E[q] + b * S[q];
        E[d] = W;
    } else {
        const int pd = d + (bs->rat != 0);
        for (int q = 0; q < pd; ++q)
            E[q] = (1.0 - a) * E[q] + a * S[q];
    }
}

/* Locates and snaps x as the open insertion does. Returns the number of
 * copies already present (s) and sets the cursor node q, the node R after
 * the run of x and the run's knot pointer (null for a new value). */
int locate(NUX_SPLINE *bs, double *x, double eps, NUX_CNODE **q, NUX_CNODE **R, double **ptr)
{
    nux_find_cnode(*x, bs);
    NUX_CNODE *C = bs->node;
    const double v = *C->t, w = *C->next->t;
    int s = 0;
    if (*x - v < eps || *x == v) {
        *x = v;
        NUX_CNODE *p = C;
        while (p && p->t && *p->t == v) {
            ++s;
            p = p->prev;
        }
        bs->node = p;
        *q = p;
        *R = C->next;
        *ptr = C->t;
    } else if (w - *x < eps || *x == w) {
        *x = w;
        NUX_CNODE *p = C->next;
        while (p && p->t && *p->t == w) {
            ++s;
            p = p->next;
        }
        *q = C;
        *R = p;
        *ptr = C->next->t;
    } else {
        *q = C;
        *R = C->next;
        *ptr = nullptr;
    }
    return s;
}

/* Copies of x still missing for multiplicity k when s are there; if any,
 * *ptr is the knot value to share, made when x is not a knot yet. */
int missing_copies(int k, int s, double x, double **ptr)
{
    const int c = k - s;
    if (c > 0 && !*ptr) {
        *ptr = nux_al_dbl(1);
        **ptr = x;
    }
    return c;
}

int open_insert(double x, int k, NUX_SPLINE *bs, double eps)
{
    if (!bs || !bs->node0 || !bs->noden || bs->m < 1 || !std::isfinite(x))
        return 0;
    const double t0 = *bs->node0->t, t1 = *bs->noden->t;
    if (x - t0 < eps || t1 - x < eps || x <= t0 || x >= t1)
        return 0;
    const int m = bs->m, pd = nux_bs_pd(bs);
    NUX_CNODE *q, *R;
    double *ptr;
    int s = locate(bs, &x, eps, &q, &R, &ptr);
    const int c = missing_copies(k, s, x, &ptr);
    if (c <= 0)
        return 0;
    for (int pass = 0; pass < c; ++pass, ++s) {
        NUX_CNODE *L = step(R, -m);
        NUX_CNODE *Rp = R->prev;
        NUX_CNODE *N = nux_bld_cnd(R, Rp, nullptr, ptr);
        nux_cnode_bld_Pw(N, pd, Rp->Pw);
        NUX_CNODE *S = R, *Lj = L;
        NUX_CNODE *E = N;
        for (int j = 0; j <= m - s - 1; ++j) {
            if (j > 0)
                E = S->prev;
            const double den = *S->t - *Lj->t;
            const double a = den != 0.0 ? (x - *Lj->t) / den : 0.0;
            blend(bs, E->Pw, S->Pw, a);
            S = S->next;
            Lj = Lj->next;
        }
    }
    bs->n += c;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return c;
}

/* Removal core on the knot of the current node. */
int remove_core(NUX_SPLINE *bs, double tol, int mode)
{
    NUX_CNODE *cur = bs->node;
    if (!cur || !cur->t || cur->t == bs->node0->t || cur->t == bs->noden->t)
        return 0;
    const double x = *cur->t;
    if (!(*bs->node0->t < x && x < *bs->noden->t))
        return 0;
    const int m = bs->m, d = bs->dim, pd = nux_bs_pd(bs);
    NUX_CNODE *C = cur;
    while (C->prev && C->prev->t == C->t)
        C = C->prev;
    NUX_CNODE *after = (C->next && C->next->t == C->t) ? C->next : C->prev;
    void *scratch = nullptr;
    double *kbuf = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (2 * m + 1)));
    double *Q = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (m + 2) * pd));
    double *K = kbuf + m;
    for (int j = -m; j <= m; ++j) {
        NUX_CNODE *nd = step(C, j);
        if (!nd || !nd->t) {
            nux_alloca_end(&scratch);
            return 0;
        }
        K[j] = *nd->t;
    }
    NUX_CNODE *p = C->prev;
    for (int i = 0; i <= m + 1; ++i, p = p ? p->next : nullptr) {
        if (!p || !p->Pw) {
            nux_alloca_end(&scratch);
            return 0;
        }
        std::memcpy(Q + i * pd, p->Pw, sizeof(double) * (size_t)pd);
        if (bs->rat == 1)
            for (int q = 0; q < d; ++q)
                Q[i * pd + q] *= Q[i * pd + d];
    }
    for (int i = 0; i <= m - 1; ++i) {
        const double den = x - K[i - m];
        const double a = den != 0.0 ? (K[i + 1] - K[i - m]) / den : 1.0;
        double *Qi = Q + i * pd, *Qn = Qi + pd;
        for (int q = 0; q < pd; ++q)
            Qn[q] = Qi[q] + a * (Qn[q] - Qi[q]);
        if (bs->rat && Qn[d] < NUX_tol_mach) {
            nux_alloca_end(&scratch);
            return 0;
        }
    }
    const double dd = nux_v_dist1(Q + m * pd, Q + (m + 1) * pd, pd);
    if (mode == 0) {
        nux_alloca_end(&scratch);
        return dd <= tol ? 1 : 0;
    }
    if (mode == 1 && !(dd <= tol)) {
        nux_alloca_end(&scratch);
        return 0;
    }
    NUX_CNODE *follow = C->next;
    nux_db_cnd(&C, pd);
    bs->n -= 1;
    for (int i = 1; i <= m - 1 && follow; ++i, follow = follow->next) {
        double *Qi = Q + i * pd;
        if (bs->rat == 1 && Qi[d] != 0.0)
            for (int q = 0; q < d; ++q)
                Qi[q] /= Qi[d];
        std::memcpy(follow->Pw, Qi, sizeof(double) * (size_t)pd);
    }
    nux_alloca_end(&scratch);
    NUX_CNODE *nc = after;
    while (nc && nc != bs->noden && nc->next && nc->t == nc->next->t)
        nc = nc->next;
    bs->node = nc ? nc : bs->node0;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 1;
}

/* Detaches and frees every node left of keep; knots that keep shares stay. */
void cut_left(NUX_CNODE *keep, int pd)
{
    NUX_CNODE *del = keep->prev;
    if (!del)
        return;
    keep->prev = nullptr;
    del->next = nullptr;
    for (NUX_CNODE *p = del; p && p->t == keep->t; p = p->prev)
        p->t = nullptr;
    nux_db_cnd_l(&del, pd);
}

/* Nodes of the chain from the leftmost, into an array from the scratch
 * hooks; *count receives their number. */
NUX_CNODE **chain_nodes(NUX_SPLINE *bs, int *count, void **scratch)
{
    NUX_CNODE *first = nux_cnd_bs_left(bs);
    int n = 0;
    for (NUX_CNODE *p = first; p; p = p->next)
        ++n;
    NUX_CNODE **nodes = static_cast<NUX_CNODE **>(nux_alloca(scratch, (int)sizeof(NUX_CNODE *) * (n > 0 ? n : 1)));
    int i = 0;
    for (NUX_CNODE *p = first; p; p = p->next)
        nodes[i++] = p;
    *count = n;
    return nodes;
}

/* Gives the chain the knot values vals (one per node, leftmost first):
 * the old doubles are freed and every run of equal consecutive values
 * shares one new double. */
void rebuild_knots(NUX_CNODE **nodes, const double *vals, int count)
{
    for (int i = 0; i < count; ++i) {
        NUX_CNODE *nd = nodes[i];
        if (nd->t && !(i + 1 < count && nodes[i + 1]->t == nd->t))
            nux_dal_dbl(&nd->t, 1);
        nd->t = nullptr;
    }
    double *run = nullptr;
    for (int i = 0; i < count; ++i) {
        if (!run || *run != vals[i]) {
            run = nux_al_dbl(1);
            *run = vals[i];
        }
        nodes[i]->t = run;
    }
}

int index_of(NUX_CNODE **nodes, int count, const NUX_CNODE *nd)
{
    for (int i = 0; i < count; ++i)
        if (nodes[i] == nd)
            return i;
    return -1;
}

/* Removal of the current knot of a periodic spline with fewer spans than
 * its degree: the spline without the knot is fitted to samples of the old
 * one. Works on a copy, so that a failed fit leaves the spline as it was. */
int refit_remove(NUX_SPLINE *bs)
{
    NUX_CNODE *cur = bs->node;
    if (!cur || !cur->t)
        return 0;
    const double x = *cur->t, a = *bs->node0->t, b = *bs->noden->t;
    if (!(a < x && x < b))
        return 0;
    const int m = bs->m, d = bs->dim, hd = d + (bs->rat != 0);
    void *scratch = nullptr;
    int count = 0;
    NUX_CNODE **nodes = chain_nodes(bs, &count, &scratch);
    const int ncp = bs->n + m;
    /* Greville abscissae, the midpoints between them, inside the domain. */
    double *par = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (2 * ncp + 1)));
    int np = 0;
    double prev = 0.0;
    for (int i = 0; i < ncp; ++i) {
        double g = 0.0;
        for (int j = 0; j < m && i + j < count; ++j)
            g += *nodes[i + j]->t;
        g /= m;
        if (i > 0) {
            const double mid = 0.5 * (prev + g);
            if (mid > a + NUX_tol_knot && mid < b - NUX_tol_knot)
                par[np++] = mid;
        }
        if (g > a + NUX_tol_knot && g < b - NUX_tol_knot)
            par[np++] = g;
        prev = g;
    }
    /* Samples of the old curve, homogeneous for rational splines. */
    double *pts = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (np + 1) * hd));
    double *start = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * hd));
    NUX_SPLINE *work = static_cast<NUX_SPLINE *>(nux_copy(bs));
    if (!work) {
        nux_alloca_end(&scratch);
        return 0;
    }
    if (work->rat == 1)
        nux_bs_to_hom(work);
    NUX_CPOINT pt = {nullptr, nullptr, start};
    nux_find_cnode(a, work);
    nux_eval_hspan(a, 0, work, &pt);
    for (int i = 0; i < np; ++i) {
        pt.P = pts + i * hd;
        nux_find_cnode(par[i], work);
        nux_eval_hspan(par[i], 0, work, &pt);
    }
    /* The copy without the knot: the first node of the current run goes. */
    /* wc: the node of the copy at cur's place in the original. */
    NUX_CNODE *wc = work->node0;
    {
        NUX_CNODE *o = bs->node0;
        while (o && o != cur) {
            o = o->next;
            wc = wc->next;
        }
    }
    while (wc->prev && wc->prev->t == wc->t)
        wc = wc->prev;
    work->node = wc->next && wc->next->t == wc->t ? wc->next : wc->prev;
    nux_db_cnd(&wc, nux_bs_pd(work));
    work->n -= 1;
    /* Rewrap the knots a period on either side. */
    int wcount = 0;
    void *s2 = nullptr;
    NUX_CNODE **wn = chain_nodes(work, &wcount, &s2);
    double *vals = static_cast<double *>(nux_alloca(&s2, (int)sizeof(double) * wcount));
    for (int i = 0; i < wcount; ++i)
        vals[i] = *wn[i]->t;
    const int i0 = index_of(wn, wcount, work->node0), iN = index_of(wn, wcount, work->noden);
    const double P = vals[iN] - vals[i0];
    for (int i = iN + 1; i < wcount; ++i)
        vals[i] = vals[i0 + (i - iN)] + P;
    for (int i = i0 - 1; i >= 0; --i)
        vals[i] = vals[iN - (i0 - i)] - P;
    rebuild_knots(wn, vals, wcount);
    nux_alloca_end(&s2);
    /* Fit as a polynomial spline in one more dimension. */
    const int rat = work->rat;
    nux_bs_changed(work, NUX_CHG_DIM);
    work->rat = 0;
    work->dim = hd;
    const int fit = nux_bs_lsq_fit_1(work, np, pts, par, start, nullptr, nullptr, nullptr, 0.0, 0.0);
    work->rat = rat;
    work->dim = d;
    nux_alloca_end(&scratch);
    if (fit != 0) {
        nux_delete(&work);
        return 0;
    }
    if (bs->rat == 1)
        nux_bs_to_real(work);
    work->next = work->prev = work;
    nux_bs_transfer(bs, &work);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 1;
}

} // namespace

extern "C" {

int nux_bs_add_kn_eps(double x, int k, NUX_SPLINE *bs, double eps)
{
    return open_insert(x, k, bs, eps);
}

int nux_bsp_add_kn_eps(double x, int k, NUX_SPLINE *bs, double eps)
{
    if (!bs || !bs->node0 || !bs->noden || bs->m < 1 || !std::isfinite(x))
        return 0;
    const int m = bs->m, pd = nux_bs_pd(bs);
    NUX_CNODE *A = step(bs->node0, m - 1), *B = step(bs->noden, -(m - 1));
    if (!A || !B)
        return 0;
    if (*A->t < x && x < *B->t)
        return open_insert(x, k, bs, eps);
    const double P = *bs->noden->t - *bs->node0->t;
    NUX_CNODE *old0 = bs->node0, *oldn = bs->noden;
    const int oldN = bs->n;
    /* Unwrap: the nodes left of node0 get the points of n - i; m - 1
     * knot-only nodes go in front, carrying the knots of n - m, n - m - 1,
     * ... moved back by the period. */
    NUX_CNODE *l = old0->prev;
    NUX_CNODE *src = oldn->prev;
    for (int i = 1; i <= m - 1 && l && src; ++i, l = l->prev, src = src->prev)
        nux_cnode_bld_Pw(l, pd, src->Pw);
    NUX_CNODE *front = nux_cnd_bs_left(bs);
    bs->node0 = front;
    NUX_CNODE *ks = step(oldn, -m);
    for (int i = 0; i < m - 1; ++i) {
        double *t;
        if (P < NUX_tol_mach) {
            t = ks ? ks->t : front->t;
        } else {
            const double v = (ks ? *ks->t : *front->t) - P;
            if (v == *front->t) {
                t = front->t;
            } else {
                t = nux_al_dbl(1);
                *t = v;
            }
        }
        front = nux_bld_cnd(front, nullptr, nullptr, t);
        if (ks)
            ks = ks->prev;
    }
    bs->n = oldN + (m - 1);
    bs->node = bs->node0;
    int result = 0;
    for (int j = 0; j <= 64; ++j) {
        int r = open_insert(x - j * P, k, bs, eps);
        if (j == 0)
            result = r;
        if (r == 0 || P < NUX_tol_mach)
            break;
    }
    /* Rewrap around the old node0. */
    bs->node0 = old0;
    bs->noden = oldn;
    bs->n = oldN + result;
    for (NUX_CNODE *nd = old0->prev; nd; nd = nd->prev)
        if (nd->Pw)
            nux_dal_dbl(&nd->Pw, pd);
    NUX_CNODE *keep = step(old0, -(m - 1));
    cut_left(keep, pd);
    /* The m - 1 nodes after noden repeat the first ones, a period on. */
    void *scratch = nullptr;
    int count = 0;
    NUX_CNODE **nodes = chain_nodes(bs, &count, &scratch);
    double *vals = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * count));
    for (int i = 0; i < count; ++i)
        vals[i] = *nodes[i]->t;
    const int i0 = index_of(nodes, count, old0), iN = index_of(nodes, count, oldn);
    for (int i = 1; i <= m - 1 && iN + i < count; ++i) {
        vals[iN + i] = vals[i0 + i] + P;
        if (nodes[iN + i]->Pw && nodes[i0 + i]->Pw)
            std::memcpy(nodes[iN + i]->Pw, nodes[i0 + i]->Pw, sizeof(double) * (size_t)pd);
    }
    rebuild_knots(nodes, vals, count);
    nux_alloca_end(&scratch);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    bs->node = bs->node0;
    nux_find_cnode(x - NUX_tol_knot, bs);
    return result;
}

int nux_bs_add_knot(double x, int k, NUX_SPLINE *bs, double eps)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    int r;
    if (nux_q_bsp_periodic(bs, NUX_tol_knot, NUX_tol_dist))
        r = nux_bsp_add_kn_eps(x, k, bs, eps);
    else
        r = nux_bs_add_kn_eps(x, k, bs, eps);
    if (r > 0 && *bs->node0->t <= x && x <= *bs->noden->t) {
        NUX_CNODE *nd = bs->noden;
        while (nd != bs->node0 && *nd->t > x)
            nd = nd->prev;
        bs->node = nd;
        if (bs->ctype == NUX_BEZIER || bs->ctype == NUX_BEZIER01)
            bs->ctype = 0;
    }
    return r;
}

int nux_bs_add_kn(double x, int k, NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    if (nux_q_bsp_periodic(bs, NUX_tol_knot, NUX_tol_dist))
        return nux_bsp_add_kn_eps(x, k, bs, NUX_tol_knot);
    return nux_bs_add_kn_eps(x, k, bs, NUX_tol_knot);
}

int nux_bs_ins_kn(double x, int k, NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden || !std::isfinite(x))
        return 0;
    const double t0 = *bs->node0->t, t1 = *bs->noden->t;
    if (x - t0 < NUX_tol_knot || t1 - x < NUX_tol_knot)
        return 0;
    NUX_CNODE *q, *R;
    double *ptr;
    int s = locate(bs, &x, NUX_tol_knot, &q, &R, &ptr);
    const int c = missing_copies(k, s, x, &ptr);
    if (c <= 0)
        return 0;
    const int pd = nux_bs_pd(bs);
    /* Right after the cursor node, inside or after the run of x. */
    NUX_CNODE *at = R->prev;
    for (int i = 0; i < c; ++i) {
        at = nux_bld_cnd(at->next, at, nux_al_dbl(pd), ptr);
        std::memset(at->Pw, 0, sizeof(double) * (size_t)pd);
    }
    bs->n += c;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
    return c;
}

int nux_bs_rem_knot(NUX_SPLINE *bs, double tol, int mode)
{
    if (!bs || !bs->node0 || !bs->noden || mode < 0 || mode > 2)
        return 0;
    NUX_CNODE *saved = bs->node;
    int form = nux_get_form_bs(bs);
    bs->node = saved;
    if (mode == 0 || form != 2)
        return remove_core(bs, tol, mode);
    /* Periodic data: the core serves knots away from the wrap. */
    NUX_CNODE *C = bs->node;
    if (!C || !C->t)
        return 0;
    while (C->prev && C->prev->t == C->t)
        C = C->prev;
    int cnt = 0;
    for (NUX_CNODE *p = C; p; p = p->prev)
        ++cnt;
    const int m = bs->m, n = bs->n;
    if (n >= m && 2 * m <= cnt && cnt <= n - m)
        return remove_core(bs, tol, mode);
    if (mode == 1) {
        NUX_CNODE *keep = bs->node;
        int ok = remove_core(bs, tol, 0);
        bs->node = keep;
        if (!ok)
            return 0;
    }
    if (n < m)
        return refit_remove(bs);
    const double x = *bs->node->t;
    const int pd = nux_bs_pd(bs);
    if (!remove_core(bs, tol, 2))
        return 0;
    /* Re-establish the periodic copies around the removed knot. */
    NUX_CNODE *cursor = bs->node;
    void *scratch = nullptr;
    int count = 0;
    NUX_CNODE **nodes = chain_nodes(bs, &count, &scratch);
    double *vals = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * count));
    for (int i = 0; i < count; ++i)
        vals[i] = *nodes[i]->t;
    const int i0 = index_of(nodes, count, bs->node0), iN = index_of(nodes, count, bs->noden);
    const double P = vals[iN] - vals[i0];
    int a = i0 + 1;
    while (a < iN && vals[a] < x - NUX_tol_knot)
        ++a;
    const int nn = bs->n;
    const int c2 = nn < m ? nn : m;
    for (int i = 0; i < c2 && a + i + nn < count; ++i) {
        const int s = a + i, d = a + i + nn;
        vals[d] = vals[s] + P;
        if (nodes[d]->Pw && nodes[s]->Pw)
            std::memcpy(nodes[d]->Pw, nodes[s]->Pw, sizeof(double) * (size_t)pd);
    }
    int X = a + c2 < count ? a + c2 : count - 1;
    for (int Y = X - nn; Y >= 0; --X, --Y) {
        vals[Y] = vals[X] - P;
        if (nodes[Y]->Pw && nodes[X]->Pw)
            std::memcpy(nodes[Y]->Pw, nodes[X]->Pw, sizeof(double) * (size_t)pd);
    }
    rebuild_knots(nodes, vals, count);
    nux_alloca_end(&scratch);
    bs->node = cursor;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 1;
}

int nux_bs_rem_kn_red(NUX_SPLINE *bs, double tol)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    int removed = 0;
    NUX_CNODE *nd = bs->node0->next;
    while (nd && nd != bs->noden) {
        bs->node = nd;
        while (nux_bs_rem_knot(bs, tol, 1))
            removed = 1;
        nd = bs->node ? bs->node->next : nullptr;
        if (nd == nullptr)
            break;
        /* The cursor may have moved left of node0's successor. */
        if (nd == bs->node0)
            nd = nd->next;
    }
    bs->node = bs->node0;
    return removed;
}

int nux_bs_rem_kn_mult(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    if (*bs->node0->t == *bs->noden->t)
        return -1;
    const int pd = nux_bs_pd(bs);
    int deleted = 0;
    while (bs->node0->next != bs->noden && *bs->node0->next->t == *bs->node0->t) {
        NUX_CNODE *first = nux_cnd_bs_left(bs);
        NUX_CNODE *new0 = bs->node0->next;
        if (first == bs->node0) {
            /* Degree 1: node0 itself goes with its point. */
            nux_db_cnd(&first, pd);
        } else {
            /* The leftmost node goes; node0 hands its point to the right. */
            nux_db_cnd(&first, pd);
            if (bs->node0->Pw) {
                nux_dal_dbl(&bs->node0->Pw, pd);
            }
        }
        bs->node0 = new0;
        bs->n -= 1;
        ++deleted;
    }
    while (bs->noden->prev != bs->node0 && *bs->noden->prev->t == *bs->noden->t) {
        NUX_CNODE *last = nux_cnd_bs_right(bs);
        bs->noden = bs->noden->prev;
        nux_db_cnd(&last, pd);
        bs->n -= 1;
        ++deleted;
    }
    bs->node = bs->node0;
    int run = 1;
    for (NUX_CNODE *nd = bs->node0; nd && nd->next && nd != bs->noden->prev;) {
        NUX_CNODE *nx = nd->next;
        if (*nx->t == *nd->t) {
            if (++run > bs->m && nx != bs->noden) {
                NUX_CNODE *victim = nx;
                nux_db_cnd(&victim, pd);
                bs->n -= 1;
                ++deleted;
                --run;
                continue;
            }
        } else {
            run = 1;
        }
        nd = nx;
    }
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return deleted;
}

} // extern "C"
