/* Surface-node access over the four-way linked node grid. */
#include "NurbsKernel/C/surfaces/nux_snode.h"

#include <cstdlib>

#include "NurbsKernel/C/curves/nux_knot.h"

// Nodes of a surface are reached only by walking the unext/uprev and vnext/vprev links from node0,
// the domain start at (0, 0), or noden, the domain end at (nu, nv). Further nodes surround the
// domain, so column indexes run from 1 - mu to nu + mu - 1. Equal knots are recognised by shared u
// or v pointers, not by value, so these walks rely on repeated knots sharing one cell.
NUX_SNODE *nux_snd_ij(const NUX_SURFACE *S, int i, int j)
{
    if (!S || !S->node0 || !S->noden)
        return nullptr;
    if (i < 1 - S->mu || i > S->nu + S->mu - 1 || j < 1 - S->mv || j > S->nv + S->mv - 1)
        return nullptr;
    NUX_SNODE *nd;
    int ci, cj;
    // Starts from whichever end needs fewer steps: with nu = nv = 4, node (3, 2) is 3 steps from
    // noden but 5 from node0.
    if (std::abs(S->nu - i) + std::abs(S->nv - j) < std::abs(i) + std::abs(j)) {
        nd = S->noden;
        ci = S->nu;
        cj = S->nv;
    } else {
        nd = S->node0;
        ci = cj = 0;
    }
    while (nd && ci < i) {
        nd = nd->unext;
        ++ci;
    }
    while (nd && ci > i) {
        nd = nd->uprev;
        --ci;
    }
    while (nd && cj < j) {
        nd = nd->vnext;
        ++cj;
    }
    while (nd && cj > j) {
        nd = nd->vprev;
        --cj;
    }
    return nd;
}

void nux_ij_snd(const NUX_SURFACE *S, const NUX_SNODE *node, int *i, int *j)
{
    if (!S || !node)
        return;
    int su = 0, sv = 0;
    for (const NUX_SNODE *n = node->unext; n; n = n->unext)
        ++su;
    for (const NUX_SNODE *n = node->vnext; n; n = n->vnext)
        ++sv;
    // The last column has index nu + mu - 1, so the nodes still to the right give the index: with
    // mu = 3 and nu = 4, four to the right means column 2.
    if (i)
        *i = S->nu + S->mu - 1 - su;
    if (j)
        *j = S->nv + S->mv - 1 - sv;
}

NUX_SNODE *nux_snd_ur(const NUX_SURFACE *S)
{
    if (!S)
        return nullptr;
    return nux_snd_ij(S, S->nu + S->mu - 1, S->nv + S->mv - 1);
}

NUX_SNODE *nux_snd_srf(const NUX_SURFACE *S, int a, int b)
{
    if (!S || !S->node0 || !S->noden)
        return nullptr;
    NUX_SNODE *nd;
    // Starting at noden pays off only when it saves the walk along the longer direction.
    if ((a > 1 && (b > 1 || S->nu >= S->nv)) || (a <= 1 && b > 1 && S->nu < S->nv))
        nd = S->noden;
    else
        nd = S->node0;
    switch (a) {
    case 0:
        while (nd->uprev)
            nd = nd->uprev;
        break;
    case 1:
        // Pointer comparison: the walk stops at the first column met that shares the domain
        // start's knot cell.
        while (nd->u != S->node0->u && nd->uprev)
            nd = nd->uprev;
        break;
    case 2:
        while (nd->u != S->noden->u && nd->unext)
            nd = nd->unext;
        break;
    default:
        while (nd->unext)
            nd = nd->unext;
        break;
    }
    switch (b) {
    case 0:
        while (nd->vprev)
            nd = nd->vprev;
        break;
    case 1:
        while (nd->v != S->node0->v && nd->vprev)
            nd = nd->vprev;
        break;
    case 2:
        while (nd->v != S->noden->v && nd->vnext)
            nd = nd->vnext;
        break;
    default:
        while (nd->vnext)
            nd = nd->vnext;
        break;
    }
    return nd;
}

NUX_SNODE *nux_srf_next_node(const NUX_SURFACE *S, const NUX_SNODE *N, int dir)
{
    if (!S || !N)
        return nullptr;
    if (dir) {
        NUX_SNODE *M = N->unext;
        if (!M || M->u == S->noden->u)
            return nullptr;
        // The last column of a knot run starts the non-empty span: for knots 0,0,0,1,1,2,2,2 with
        // mu = 3, column 0 leads to column 2, not 1.
        while (M->unext && M->unext->u == M->u)
            M = M->unext;
        return M;
    }
    NUX_SNODE *M = N->vnext;
    if (!M || M->v == S->noden->v)
        return nullptr;
    while (M->vnext && M->vnext->v == M->v)
        M = M->vnext;
    return M;
}

int nux_n_snd_in_spu(const NUX_SNODE *N, int k, int base)
{
    int steps = 0;
    for (int s = 0; s < k && N; ++s) {
        for (;;) {
            const NUX_SNODE *M = N->unext;
            if (!M)
                return base + steps;
            ++steps;
            // A span is crossed once the knot cell changes; steps inside a run count too. With the
            // knots above, k = 2 from column 0 adds 3.
            const bool left = M->u != N->u;
            N = M;
            if (left)
                break;
        }
    }
    return base + steps;
}

int nux_n_snd_in_spv(const NUX_SNODE *N, int k, int base)
{
    int steps = 0;
    for (int s = 0; s < k && N; ++s) {
        for (;;) {
            const NUX_SNODE *M = N->vnext;
            if (!M)
                return base + steps;
            ++steps;
            const bool left = M->v != N->v;
            N = M;
            if (left)
                break;
        }
    }
    return base + steps;
}

int nux_num_snd(const double *p, const double *q, NUX_SURFACE *S)
{
    if (!S || !p || !q)
        return 0;
    const int nspu = S->nu, nspv = S->nv;
    if (nspu <= 1 && nspv <= 1)
        return (S->mu + S->nu) * (S->mv + S->nv);
    // The search leaves its result in S->node, which ends at q's node.
    S->node = S->node0;
    nux_find_snode(p[0], p[1], S);
    const NUX_SNODE *P = S->node;
    nux_find_snode(q[0], q[1], S);
    const NUX_SNODE *Q = S->node;
    int f = 1, g = 1;
    if (P && Q) {
        // Counting stops at the knot after q's span, so p and q in one span give f = 1 and mu + 1
        // point columns. The walk only goes forward, so p must be the lower corner.
        const double *qu = Q->unext ? Q->unext->u : Q->u;
        for (const NUX_SNODE *n = P->unext; n && n->u != qu; n = n->unext)
            ++f;
        const double *qv = Q->vnext ? Q->vnext->v : Q->v;
        for (const NUX_SNODE *n = P->vnext; n && n->v != qv; n = n->vnext)
            ++g;
    }
    return (S->mu + f) * (S->mv + g);
}
