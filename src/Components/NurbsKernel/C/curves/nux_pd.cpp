/* Point-derivative chains and grids. */
#include "NurbsKernel/C/curves/nux_pd.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"

namespace {

// Node i takes data[i], so the position in the chain is the derivative order. Only the pointers
// are stored, so the arrays must live as long as the nodes are used.
void chain(NUX_CPOINT **nodes, double **data, int count)
{
    for (int i = 0; i < count; ++i) {
        nodes[i]->P = data[i];
        nodes[i]->prev = i > 0 ? nodes[i - 1] : nullptr;
        nodes[i]->next = i + 1 < count ? nodes[i + 1] : nullptr;
    }
}

// The knot pointers u and v are left alone; grid clears them itself.
void clear_links(NUX_SNODE *s)
{
    s->unext = s->uprev = s->vnext = s->vprev = nullptr;
}

/* Links a derivative grid held as node[idx(i, j)] for i + j <= k. */
template <class Idx> NUX_SNODE *grid(NUX_SNODE *node, double (*slot)[3], int k, Idx idx)
{
    for (int i = 0; i <= k; ++i)
        for (int j = 0; i + j <= k; ++j) {
            // One index serves both nodes and storage, so the same walk fits the packed triangle
            // and the square layout of nux_init_spts5.
            NUX_SNODE *s = &node[idx(i, j)];
            clear_links(s);
            s->Pw = slot[idx(i, j)];
            s->u = s->v = nullptr;
        }
    for (int i = 0; i <= k; ++i)
        for (int j = 0; i + j <= k; ++j) {
            NUX_SNODE *s = &node[idx(i, j)];
            // unext raises the u order by one and vnext the v order. Links past total order k stay
            // null, so a walk ends there: for k 2 the node (1, 1) has no next links.
            if (i + 1 + j <= k)
                s->unext = &node[idx(i + 1, j)];
            if (i > 0)
                s->uprev = &node[idx(i - 1, j)];
            if (i + j + 1 <= k)
                s->vnext = &node[idx(i, j + 1)];
            if (j > 0)
                s->vprev = &node[idx(i, j - 1)];
        }
    return &node[idx(0, 0)];
}

/* Order-by-order position of (i, j): S, Su, Sv, Suu, Suv, Svv, ... */
int tri_index(int i, int j)
{
    const int k = i + j;
    // The orders below k take up k * (k + 1) / 2 places. (1, 1) gives 3 + 1 = 4 and (0, 2) gives
    // 5.
    return k * (k + 1) / 2 + j;
}

} // namespace

extern "C" {

NUX_CPOINT *nux_set_cp1(NUX_CPOINT *a, NUX_CPOINT *b, double *P, double *D1)
{
    NUX_CPOINT *n[2] = {a, b};
    double *d[2] = {P, D1};
    chain(n, d, 2);
    return a;
}

NUX_CPOINT *nux_set_cp2(NUX_CPOINT *a, NUX_CPOINT *b, NUX_CPOINT *c, double *P, double *D1,
                        double *D2)
{
    NUX_CPOINT *n[3] = {a, b, c};
    double *d[3] = {P, D1, D2};
    chain(n, d, 3);
    return a;
}

NUX_CPOINT *nux_set_cp3(NUX_CPOINT *a, NUX_CPOINT *b, NUX_CPOINT *c, NUX_CPOINT *dd, double *P,
                        double *D1, double *D2, double *D3)
{
    NUX_CPOINT *n[4] = {a, b, c, dd};
    double *d[4] = {P, D1, D2, D3};
    chain(n, d, 4);
    return a;
}

NUX_CPOINT *nux_set_cpn(NUX_CPOINT *nodes, double *storage, int n, int step)
{
    if (!nodes || n < 0)
        return nodes;
    // n is the highest order, so nodes needs n + 1 elements and storage, if given, (n + 1) * step
    // doubles. Without storage the links are still set and P is null.
    for (int i = 0; i <= n; ++i) {
        nodes[i].P = storage ? storage + (size_t)i * (size_t)step : nullptr;
        nodes[i].prev = i > 0 ? &nodes[i - 1] : nullptr;
        nodes[i].next = i < n ? &nodes[i + 1] : nullptr;
    }
    return nodes;
}

NUX_CPOINT *nux_set_cpn_inc(NUX_CPOINT **nodes, double **storage, int n, int step)
{
    if (!nodes || !*nodes || !storage || n < 0)
        return nullptr;
    // The chain is built before the two cursors advance, so repeated calls cut consecutive chains
    // from one block. n 2 and step 3 use up 3 nodes and 9 doubles.
    NUX_CPOINT *first = nux_set_cpn(*nodes, *storage, n, step);
    *nodes += n + 1;
    *storage += (size_t)(n + 1) * (size_t)step;
    return first;
}

NUX_SNODE *nux_set_sp1(NUX_SNODE *S, NUX_SNODE *Su, NUX_SNODE *Sv, double *s, double *su, double *sv)
{
    NUX_SNODE *n[3] = {S, Su, Sv};
    double *d[3] = {s, su, sv};
    for (int i = 0; i < 3; ++i) {
        // Unlike grid, this leaves the u and v pointers of the nodes as they were.
        clear_links(n[i]);
        n[i]->Pw = d[i];
    }
    S->unext = Su;
    S->vnext = Sv;
    Su->uprev = S;
    Sv->vprev = S;
    return S;
}

NUX_SNODE *nux_set_sp2(NUX_SNODE *S, NUX_SNODE *Su, NUX_SNODE *Sv, NUX_SNODE *Suu, NUX_SNODE *Suv,
                       NUX_SNODE *Svv, double *s, double *su, double *sv, double *suu, double *suv,
                       double *svv)
{
    NUX_SNODE *n[6] = {S, Su, Sv, Suu, Suv, Svv};
    double *d[6] = {s, su, sv, suu, suv, svv};
    // The assignments below set only the links that exist, so the others have to be null
    // beforehand.
    for (int i = 0; i < 6; ++i) {
        clear_links(n[i]);
        n[i]->Pw = d[i];
    }
    S->unext = Su;
    S->vnext = Sv;
    Su->uprev = S;
    Su->unext = Suu;
    Su->vnext = Suv;
    Sv->vprev = S;
    Sv->unext = Suv;
    Sv->vnext = Svv;
    Suu->uprev = Su;
    // The steps back from Suv go crosswise: one u order less is Sv, one v order less is Su.
    Suv->uprev = Sv;
    Suv->vprev = Su;
    Svv->vprev = Sv;
    return S;
}

NUX_SNODE *nux_init_spts1(NUX_SPTS1 *r)
{
    return r ? grid(r->node, r->P, 1, tri_index) : nullptr;
}

NUX_SNODE *nux_init_spts2(NUX_SPTS2 *r)
{
    return r ? grid(r->node, r->P, 2, tri_index) : nullptr;
}

NUX_SNODE *nux_init_spts3(NUX_SPTS3 *r)
{
    return r ? grid(r->node, r->P, 3, tri_index) : nullptr;
}

NUX_SNODE *nux_init_spts4(NUX_SPTS4 *r)
{
    return r ? grid(r->node, r->P, 4, tri_index) : nullptr;
}

NUX_SNODE *nux_init_spts5(NUX_SPTS5 *r)
{
    if (!r)
        return nullptr;
    // The array is a full 6 by 6 square, but grid fills only the 21 cells with i + j <= 5. The
    // other 15 get their null links and knots here.
    for (int i = 0; i < 36; ++i) {
        clear_links(&r->node[i]);
        r->node[i].Pw = r->P[i];
        r->node[i].u = r->node[i].v = nullptr;
    }
    return grid(r->node, r->P, 5, [](int i, int j) { return 6 * i + j; });
}

NUX_SRFDAT *nux_set_srfdat(NUX_SURFACE *srf, double *uv, double *P, double *Su, double *Sv, double *N,
                           NUX_SNODE *grid_node, nux_mmbox *box, NUX_SRFDAT *out)
{
    if (!out)
        return nullptr;
    out->srf = srf;
    out->uv = uv;
    out->P = P;
    out->Su = Su;
    out->Sv = Sv;
    out->N = N;
    out->grid = grid_node;
    out->box = box;
    // The first grid nodes are pointed at the caller's arrays, so a value written through the grid
    // shows up in P, Su and Sv without a copy.
    if (grid_node) {
        grid_node->Pw = P;
        if (grid_node->unext)
            grid_node->unext->Pw = Su;
        if (grid_node->vnext)
            grid_node->vnext->Pw = Sv;
    }
    return out;
}

// Takes the corner node0 and its two neighbours as spanning a plane. Only a usable normal gives 1;
// on 0, P, uv and the tangents may already have been written.
int nux_srfd_init_pl(NUX_SRFDAT *d)
{
    if (!d || !d->srf || !d->srf->node0)
        return 0;
    const NUX_SNODE *n0 = d->srf->node0;
    // Coordinates beyond the surface's dimension become 0, so the cross product below works in 3D
    // for a planar surface too.
    const int dim = d->srf->dim < 3 ? d->srf->dim : 3;
    if (d->P)
        for (int i = 0; i < 3; ++i)
            d->P[i] = i < dim ? n0->Pw[i] : 0.0;
    if (d->uv) {
        d->uv[0] = *n0->u;
        d->uv[1] = *n0->v;
    }
    if (!n0->unext || !n0->vnext)
        return 0;
    const double du = *n0->unext->u - *n0->u, dv = *n0->vnext->v - *n0->v;
    // Tested before the divisions, which a knot step near 0 would blow up.
    if (std::fabs(du) < NUX_tol_knot || std::fabs(dv) < NUX_tol_knot)
        return 0;
    double su[3] = {0, 0, 0}, sv[3] = {0, 0, 0};
    for (int i = 0; i < dim; ++i) {
        // Points 2 apart in x over a knot step of 0.5 give su[0] = 4.
        su[i] = (n0->unext->Pw[i] - n0->Pw[i]) / du;
        sv[i] = (n0->vnext->Pw[i] - n0->Pw[i]) / dv;
    }
    if (d->Su)
        std::memcpy(d->Su, su, sizeof su);
    if (d->Sv)
        std::memcpy(d->Sv, sv, sizeof sv);
    double N[3] = {su[1] * sv[2] - su[2] * sv[1], su[2] * sv[0] - su[0] * sv[2],
                   su[0] * sv[1] - su[1] * sv[0]};
    const double L = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    // Parallel or vanishing tangents leave the cross product without a direction; N is then set to
    // 0 instead of being divided by a tiny length.
    const bool ok = L > NUX_tol_mach10;
    if (d->N)
        for (int i = 0; i < 3; ++i)
            d->N[i] = ok ? N[i] / L : 0.0;
    return ok ? 1 : 0;
}

NUX_CP_LIST *nux_cpl_rev(NUX_CP_LIST *l)
{
    if (!l || !l->cp1)
        return l;
    NUX_CPOINT *p = l->cp1;
    do {
        // Saved first, because the swap overwrites p->next. The loop ends at null for an open
        // chain and back at cp1 for a ring, so cp1 and cpn are exchanged only afterwards.
        NUX_CPOINT *nx = p->next;
        p->next = p->prev;
        p->prev = nx;
        p = nx;
    } while (p && p != l->cp1);
    NUX_CPOINT *t = l->cp1;
    l->cp1 = l->cpn;
    l->cpn = t;
    return l;
}

} // extern "C"
