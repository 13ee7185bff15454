// Patch caches (real, homogeneous and power forms of one bispan, with its
// subdivision tree) and the scalar power-basis algebra of the curve/surface
// intersection equations.
#include "NurbsKernel/C/patches/nux_biply.h"

#include <cstring>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

namespace {

// Tested against zero rather than for a positive value, because a rational flag may also be
// negative.
bool biply_rational(const NUX_SURFACE *s) { return s->ratu != 0 || s->ratv != 0; }

// The conversions below work in place, so they are run on a copy and the form already cached stays
// intact.
NUX_SURFACE *biply_copy(NUX_SURFACE *s) { return nux_srf_copy(s, nullptr); }

} // namespace

extern "C" {

NUX_BIPLY *nux_bld_biply(void)
{
    auto *c = static_cast<NUX_BIPLY *>(nux_al_mem(static_cast<int>(sizeof(NUX_BIPLY))));
    // Null is how the getters recognise a form that has not been derived yet, so every pointer
    // must start out cleared.
    std::memset(c, 0, sizeof *c);
    c->nuse = 1;
    return c;
}

void nux_db_biply(NUX_BIPLY **cache)
{
    if (!cache || !*cache)
        return;
    NUX_BIPLY *c = *cache;
    // For a non-rational patch both pointers name one surface. Dropping one of them keeps that
    // surface from being returned twice.
    if (c->Bezh == c->Bez)
        c->Bezh = nullptr;
    nux_ret_bi_Bez(&c->Bez);
    nux_ret_bi_Bez(&c->Bezh);
    nux_ret_bi_Bez(&c->pow);
    if (c->tree) {
        // Withdraws the share that nux_tree_biply gave the tree when it was stored here. With nuse
        // 1 and no other user the count goes from 1 to 0. Changing nuse in between would unbalance
        // this.
        c->tree->use -= c->nuse;
        if (c->tree->use < 0)
            c->tree->use = 0;
        nux_db_sp2_tr(&c->tree);
    }
    // The deallocator wants the address of a void pointer, hence the local; the size must equal
    // the one used in nux_bld_biply.
    void *p = c;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_BIPLY)));
    *cache = nullptr;
}

NUX_SURFACE *nux_Bez_biply(NUX_BIPLY *c)
{
    if (!c)
        return nullptr;
    if (c->Bez)
        return c->Bez;
    // This is the one getter that can start from the power form, for a cache in which only pow has
    // been set. The result lands in Bezh first and the real form is then derived from it below.
    if (!c->Bezh && c->pow) {
        c->Bezh = biply_copy(c->pow);
        nux_srf_pow_to_Bez(c->Bezh);
    }
    if (!c->Bezh)
        return nullptr;
    // Without weights the two forms are identical, so the pointer is shared. nux_db_biply relies
    // on finding them equal.
    if (!biply_rational(c->Bezh)) {
        c->Bez = c->Bezh;
    } else {
        c->Bez = biply_copy(c->Bezh);
        nux_srf_to_real(c->Bez);
    }
    return c->Bez;
}

NUX_SURFACE *nux_Bezh_biply(NUX_BIPLY *c)
{
    if (!c)
        return nullptr;
    if (c->Bezh)
        return c->Bezh;
    // Only Bez serves as a source here; a cache holding nothing but pow has to pass through
    // nux_Bez_biply first.
    if (!c->Bez)
        return nullptr;
    if (!biply_rational(c->Bez)) {
        c->Bezh = c->Bez;
    } else {
        c->Bezh = biply_copy(c->Bez);
        nux_srf_to_hom(c->Bezh);
    }
    return c->Bezh;
}

NUX_SURFACE *nux_pow_biply(NUX_BIPLY *c)
{
    if (!c)
        return nullptr;
    if (c->pow)
        return c->pow;
    if (!nux_Bezh_biply(c) || !nux_Bez_biply(c))
        return nullptr;
    c->pow = nux_srf_Bez_to_pow(biply_copy(c->Bez));
    return c->pow;
}

struct nux_sub_pat *nux_tree_biply(NUX_BIPLY *c, int *err)
{
    if (!c)
        return nullptr;
    if (c->tree) {
        // With nuse 0 the tree is handed over: the cache forgets it and the caller becomes its
        // owner. Otherwise the cache keeps it and the caller only borrows it.
        struct nux_sub_pat *t = c->tree;
        if (c->nuse == 0)
            c->tree = nullptr;
        return t;
    }
    struct nux_sub_pat *t = nux_sub_pat_init(nux_Bez_biply(c));
    // err is read as well as passed on, so *err must be 0 when the tree is first built, or a good
    // tree is thrown away.
    if (!t || (err && *err)) {
        nux_db_sp2_tr(&t);
        return nullptr;
    }
    if (c->nuse) {
        t->use = c->nuse;
        c->tree = t;
    }
    return t;
}

void nux_pdat_srf(NUX_SURFACE *srf, NUX_BIPLY **cache, int *err)
{
    // The cache is stored before any check, so the caller has one to release with nux_db_biply
    // even after a failure. A cache already held in *cache is not released here.
    NUX_BIPLY *c = nux_bld_biply();
    *cache = c;
    if (!srf || !srf->node)
        return;
    c->Bez = nux_srf_sp_to_Bez(srf, nullptr, err);
    if ((err && *err) || !c->Bez)
        return;
    const NUX_SNODE *n = srf->node;
    // The end knots are written as values through the node pointers, and only if the node has a
    // successor in both directions.
    if (n->unext && n->vnext) {
        *c->Bez->node0->u = *n->u;
        *c->Bez->noden->u = *n->unext->u;
        *c->Bez->node0->v = *n->v;
        *c->Bez->noden->v = *n->vnext->v;
    }
}

void nux_pow_copy(const double *P, int n, double *Q, int *nq)
{
    // Overlapping P and Q are allowed. For the zero polynomial Q is left untouched and only the
    // degree is set.
    if (n >= 0)
        std::memmove(Q, P, sizeof(double) * static_cast<size_t>(n + 1));
    *nq = n < 0 ? -1 : n;
}

void nux_pow_der(const double *P, int n, double *Q, int *nq)
{
    // Q may be P, because slot k - 1 is written after it was last read. 3 + 2s + 5s^2 gives {2,
    // 10} and degree 1; a constant gives degree -1.
    for (int k = 1; k <= n; ++k)
        Q[k - 1] = k * P[k];
    *nq = n <= 0 ? -1 : n - 1;
}

void nux_pow_aP(double a, const double *P, int n, double *Q, int *nq)
{
    // A zero factor yields degree -1 instead of an array of zeros, and Q is not written.
    if (a == 0.0 || n < 0) {
        *nq = -1;
        return;
    }
    for (int k = 0; k <= n; ++k)
        Q[k] = a * P[k];
    *nq = n;
}

void nux_pow_PpP(const double *P, int p, const double *Q, int q, double *R, int *nr)
{
    // Degree -1 needs no special case: lo is then -1 and the second loop copies the other operand.
    // Cancelled leading terms are kept: (1 + s) + (1 - s) gives {2, 0} with degree 1.
    const int lo = p < q ? p : q, hi = p < q ? q : p;
    for (int k = 0; k <= lo; ++k)
        R[k] = P[k] + Q[k];
    for (int k = lo + 1; k <= hi; ++k)
        R[k] = p > q ? P[k] : Q[k];
    *nr = hi;
}

void nux_pow_PmQ(const double *P, int p, const double *Q, int q, double *R, int *nr)
{
    const int lo = p < q ? p : q, hi = p < q ? q : p;
    for (int k = 0; k <= lo; ++k)
        R[k] = P[k] - Q[k];
    // Above the degree of P only Q has terms, and they enter negated: 5 - (1 + 2s) gives {4, -2}.
    for (int k = lo + 1; k <= hi; ++k)
        R[k] = p > q ? P[k] : -Q[k];
    *nr = hi;
}

void nux_pow_PQ(const double *P, int p, const double *Q, int q, double *R, int *nr)
{
    if (p < 0 || q < 0) {
        *nr = -1;
        return;
    }
    // R is cleared before the inputs are read, so it must not overlap P or Q, and it needs p + q +
    // 1 places. (1 + 2s)(3 + s) gives {3, 7, 2}.
    for (int k = 0; k <= p + q; ++k)
        R[k] = 0.0;
    for (int i = 0; i <= p; ++i)
        for (int j = 0; j <= q; ++j)
            R[i + j] += P[i] * Q[j];
    *nr = p + q;
}

void nux_pow_PdotP(const NUX_SPLINE *A, const NUX_SPLINE *B, double *R, int *nr, int dim)
{
    if (!A || !B) {
        *nr = -1;
        return;
    }
    const int a = A->m, b = B->m;
    for (int k = 0; k <= a + b; ++k)
        R[k] = 0.0;
    int i = 0;
    // Node i holds the coefficient of s^i, so each pair of nodes adds to power i + j. The bound on
    // i guards R against lists longer than the degree.
    for (const NUX_CNODE *x = A->node0; x && i <= a; x = x->next, ++i) {
        int j = 0;
        for (const NUX_CNODE *y = B->node0; y && j <= b; y = y->next, ++j)
            for (int c = 0; c < dim; ++c)
                R[i + j] += x->Pw[c] * y->Pw[c];
    }
    *nr = a + b;
}

void nux_pow_wts(const NUX_SPLINE *A, double *R, int *nr)
{
    if (!A->rat) {
        R[0] = 1.0;
        *nr = 0;
        return;
    }
    int k = 0;
    // The weight follows the coordinates, at index dim. A itself is not tested for null.
    for (const NUX_CNODE *x = A->node0; x && k <= A->m; x = x->next, ++k)
        R[k] = x->Pw[A->dim];
    *nr = A->m;
}

NUX_SPLINE *nux_bs_Pow_der(const NUX_SPLINE *A, NUX_SPLINE *B)
{
    if (!A || A->m < 1)
        return nullptr;
    if (!B)
        B = nux_Bez_get(A->m - 1, A->rat, 0, A->dim);
    if (!B)
        return nullptr;
    // The weight is differentiated like a coordinate, so a rational span yields the derivative of
    // its homogeneous form, not of the quotient.
    const int len = A->dim + (A->rat ? 1 : 0);
    // The constant term drops out: node k of A, times k, becomes node k - 1 of B. A caller's B is
    // not checked and must have the matching layout.
    const NUX_CNODE *a = A->node0->next;
    NUX_CNODE *b = B->node0;
    for (int k = 1; k <= A->m && a && b; ++k, a = a->next, b = b->next)
        for (int c = 0; c < len; ++c)
            b->Pw[c] = k * a->Pw[c];
    // The derivative lives on the same parameter interval.
    *B->node0->t = *A->node0->t;
    // A derivative of degree 0 has a single node, where writing the end parameter would overwrite
    // the start.
    if (B->noden != B->node0)
        *B->noden->t = *A->noden->t;
    return B;
}

} // extern "C"
