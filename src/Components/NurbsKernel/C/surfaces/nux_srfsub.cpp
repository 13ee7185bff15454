// Subsurfaces over parameter boxes: block selection, copy or in-place
// restriction, end clamping, and the plane rebuild.
#include "NurbsKernel/C/surfaces/nux_srfsub.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

// Steps along u (dir 0) or v (dir 1); null when the grid ends first.
NUX_SNODE *srfsub_next(NUX_SNODE *n, int dir) { return dir ? n->vnext : n->unext; }
NUX_SNODE *srfsub_prev(NUX_SNODE *n, int dir) { return dir ? n->vprev : n->uprev; }
double *&srfsub_knot(NUX_SNODE *n, int dir) { return dir ? n->v : n->u; }

NUX_SNODE *srfsub_walk(NUX_SNODE *n, int dir, int k)
{
    for (; n && k > 0; --k)
        n = srfsub_next(n, dir);
    for (; n && k < 0; ++k)
        n = srfsub_prev(n, dir);
    return n;
}

int srfsub_len(const NUX_SURFACE *s) { return s->dim + ((s->ratu || s->ratv) ? 1 : 0); }

// Node steps from a along dir to the first node sharing b's knot; -1 when
// b's knot is not reached.
int srfsub_steps(NUX_SNODE *a, NUX_SNODE *b, int dir)
{
    int k = 0;
    for (NUX_SNODE *n = a; n; n = srfsub_next(n, dir), ++k)
        if (srfsub_knot(n, dir) == srfsub_knot(b, dir))
            return k;
    return -1;
}

struct SrfsubBox {
    double lo[2], hi[2];
    bool clamp[2];
};

// The box clamped into the domain; false for a box narrower than the knot
// tolerance, before or after clamping.
bool srfsub_box(const double *uv0, const double *uv1, const NUX_SURFACE *S, SrfsubBox *b)
{
    if (!uv0 || !uv1 || !S || !S->node0 || !S->noden)
        return false;
    const double tol = NUX_tol_knot;
    if (uv0[0] + tol > uv1[0] || uv1[1] < uv0[1] + tol)
        return false;
    for (int d = 0; d < 2; ++d) {
        const double mn = *srfsub_knot(S->node0, d), mx = *srfsub_knot(S->noden, d);
        b->lo[d] = std::fmax(uv0[d], mn);
        b->hi[d] = std::fmin(uv1[d], mx);
        b->clamp[d] = mn + tol < b->lo[d] || b->hi[d] < mx - tol;
        // A box outside the domain clamps to nothing.
        if (b->lo[d] + tol > b->hi[d])
            return false;
    }
    return true;
}

// The last bispan's node: where the corner searches start.
void srfsub_to_last(NUX_SURFACE *S)
{
    NUX_SNODE *n = S->noden->uprev ? S->noden->uprev : S->noden;
    S->node = n->vprev ? n->vprev : n;
}

// Releases the distinct knot doubles of the lines beyond `edge` (walking
// away from the kept block), each once; the kept edge's own double stays.
void srfsub_free_knots(NUX_SNODE *edge, int dir, bool forward)
{
    double *kept = srfsub_knot(edge, dir);
    double *pending = nullptr;
    for (NUX_SNODE *n = forward ? srfsub_next(edge, dir) : srfsub_prev(edge, dir); n;
         n = forward ? srfsub_next(n, dir) : srfsub_prev(n, dir)) {
        double *k = srfsub_knot(n, dir);
        if (k == kept || k == pending)
            continue;
        // Runs are consecutive: the previous distinct double is no longer
        // referenced further out.
        if (pending)
            nux_dal_dbl(&pending, 1);
        pending = k;
    }
    if (pending)
        nux_dal_dbl(&pending, 1);
}

// The place of n in its line along dir.
int srfsub_index(NUX_SNODE *n, int dir)
{
    int k = 0;
    for (n = srfsub_prev(n, dir); n; n = srfsub_prev(n, dir))
        ++k;
    return k;
}

// A grid's nodes and their points in build order (row by row from the
// bottom, each row from the left), to move a kept block to the front.
struct SrfsubGrid {
    static NUX_SNODE *node(void *p) { return static_cast<NUX_SNODE *>(p); }

    void *fixed_nodes[32];
    void *fixed_pts[32];
    void **A = nullptr;
    void **P = nullptr;
    int cols = 0, rows = 0, count = 0, points = 0;
    int ib = 0, jb = 0; // the block's bottom-left node

    SrfsubGrid() = default;
    SrfsubGrid(const SrfsubGrid &) = delete;
    SrfsubGrid &operator=(const SrfsubGrid &) = delete;
    ~SrfsubGrid()
    {
        if (A && A != fixed_nodes) {
            const int bytes = count * static_cast<int>(sizeof(void *));
            void *p = A;
            nux_dal_mem(&p, bytes);
            p = P;
            nux_dal_mem(&p, bytes);
        }
    }

    // Lists the grid around bl; false for one whose rows differ in length
    // or that cannot hold a block of nc x nr from bl.
    bool gather(NUX_SNODE *bl, int nc, int nr)
    {
        NUX_SNODE *corner = bl;
        for (; corner->uprev; corner = corner->uprev)
            ++ib;
        for (; corner->vprev; corner = corner->vprev)
            ++jb;
        for (NUX_SNODE *n = corner; n; n = n->unext)
            ++cols;
        for (NUX_SNODE *n = corner; n; n = n->vnext)
            ++rows;
        const long long total = static_cast<long long>(cols) * rows;
        const int pb = static_cast<int>(sizeof(void *));
        if (ib + nc > cols || jb + nr > rows || total > INT_MAX / pb)
            return false;
        count = static_cast<int>(total);
        // Small grids keep their lists on the stack, out of the pools' way.
        A = count <= 32 ? fixed_nodes : static_cast<void **>(nux_al_mem(count * pb));
        P = count <= 32 ? fixed_pts : static_cast<void **>(nux_al_mem(count * pb));
        int k = 0;
        for (NUX_SNODE *row = corner; row; row = row->vnext) {
            NUX_SNODE *n = row;
            for (int i = 0; i < cols; ++i, n = n->unext) {
                if (!n)
                    return false;
                if (n->unext)
                    nux_prefetch_walk(n, n->unext);
                A[k++] = n;
                if (n->Pw)
                    P[points++] = n->Pw;
            }
            if (n)
                return false;
        }
        return true;
    }

    // Moves the block of nc x nr nodes into the grid's first nc * nr nodes
    // and its control points into the grid's first point blocks, both in
    // build order, links the block, and frees everything else, last first.
    // The block's first mu - 1 columns and mv - 1 rows lose their points.
    // The pools hand blocks out last in first out, so the next grid built
    // takes the same blocks in the order this one did: a copy laid out in
    // address order stays so round after round (freeing around a block
    // kept in place shuffled them within a few rounds). A source never lies
    // before its target in build order, so nothing is overwritten unread.
    void compact(int nc, int nr, int mu, int mv, int len)
    {
        int k = 0, kp = 0;
        for (int j = 0; j < nr; ++j)
            for (int i = 0; i < nc; ++i, ++k) {
                NUX_SNODE *src = node(A[(jb + j) * cols + ib + i]), *dst = node(A[k]);
                double *Pw = src->Pw, *u = src->u, *v = src->v;
                if (Pw && i >= mu - 1 && j >= mv - 1) {
                    double *to = static_cast<double *>(P[kp++]);
                    if (to != Pw)
                        for (int d = 0; d < len; ++d)
                            to[d] = Pw[d];
                    Pw = to;
                } else {
                    Pw = nullptr;
                }
                dst->Pw = Pw;
                dst->u = u;
                dst->v = v;
            }
        for (int j = 0, q = 0; j < nr; ++j)
            for (int i = 0; i < nc; ++i, ++q) {
                NUX_SNODE *n = node(A[q]);
                n->uprev = i > 0 ? node(A[q - 1]) : nullptr;
                n->unext = i + 1 < nc ? node(A[q + 1]) : nullptr;
                n->vprev = j > 0 ? node(A[q - nc]) : nullptr;
                n->vnext = j + 1 < nr ? node(A[q + nc]) : nullptr;
            }
        std::reverse(P + kp, P + points);
        nux_dal_mem_n(P + kp, points - kp, len * static_cast<int>(sizeof(double)));
        std::reverse(A + k, A + count);
        nux_dal_mem_n(A + k, count - k, static_cast<int>(sizeof(NUX_SNODE)));
    }
};

} // namespace

extern "C" {

NUX_SURFACE *nux_srf_sub_copy(int k, int l, NUX_SURFACE *S)
{
    if (!S || !S->node || k < 1 || l < 1)
        return nullptr;
    const int mu = S->mu, mv = S->mv;
    NUX_SNODE *c = S->node;
    // S's nodes from mu - 1 columns left of c to k + mu - 1 right of it.
    NUX_SNODE *corner = srfsub_walk(srfsub_walk(c, 0, 1 - mu), 1, 1 - mv);
    if (!corner || !srfsub_walk(c, 0, k + mu - 1) || !srfsub_walk(c, 1, l + mv - 1) ||
        srfsub_steps(S->node0, c, 0) < 0)
        return nullptr;
    for (NUX_SNODE *n = c; n != srfsub_walk(c, 0, k + mu - 1); n = n->unext)
        if (!n->Pw)
            return nullptr;
    NUX_SURFACE *T = nux_bld_srf(S->dim, S->stype, mu, mv, k, l, S->ratu, S->ratv, 0, 0);
    if (!T)
        return nullptr;
    const int len = srfsub_len(S);
    NUX_SNODE *tc = srfsub_walk(srfsub_walk(T->node0, 0, 1 - mu), 1, 1 - mv);
    // Columns: new doubles where S's knot pointer changes, shared where not.
    double *sprev = nullptr, *tprev = nullptr;
    for (NUX_SNODE *a = corner, *b = tc; a && b; a = a->unext, b = b->unext) {
        double *t = a->u == sprev ? tprev : nullptr;
        if (!t) {
            t = nux_al_dbl(1);
            *t = *a->u;
        }
        sprev = a->u;
        tprev = t;
        for (NUX_SNODE *x = a, *y = b; x && y; x = x->vnext, y = y->vnext) {
            y->u = t;
            if (y->Pw && x->Pw)
                for (int d = 0; d < len; ++d)
                    y->Pw[d] = x->Pw[d];
        }
    }
    sprev = tprev = nullptr;
    for (NUX_SNODE *a = corner, *b = tc; a && b; a = a->vnext, b = b->vnext) {
        double *t = a->v == sprev ? tprev : nullptr;
        if (!t) {
            t = nux_al_dbl(1);
            *t = *a->v;
        }
        sprev = a->v;
        tprev = t;
        for (NUX_SNODE *y = b; y; y = y->unext)
            y->v = t;
    }
    T->node = T->node0;
    nux_set_poleuv(T);
    nux_set_formuv(T);
    return T;
}

int nux_srf_sub_ext(NUX_SNODE *F, NUX_SNODE *E, NUX_SURFACE *S)
{
    if (!S || !F || !E)
        return -1;
    const int mu = S->mu, mv = S->mv;
    NUX_SNODE *left = srfsub_walk(F, 0, 1 - mu), *below = srfsub_walk(F, 1, 1 - mv);
    NUX_SNODE *right = srfsub_walk(E, 0, mu - 1), *above = srfsub_walk(E, 1, mv - 1);
    const int nu = srfsub_steps(F, E, 0), nv = srfsub_steps(F, E, 1);
    if (!left || !below || !right || !above || nu < 1 || nv < 1)
        return -1;
    const int len = srfsub_len(S);
    // The kept block: mu - 1 columns and mv - 1 rows beyond F and E.
    const int di = srfsub_index(E, 0) - srfsub_index(F, 0), dj = srfsub_index(E, 1) - srfsub_index(F, 1);
    const int nc = di + 2 * mu - 1, nr = dj + 2 * mv - 1;
    SrfsubGrid g;
    if (!g.gather(srfsub_walk(below, 0, 1 - mu), nc, nr))
        return -1;
    srfsub_free_knots(left, 0, false);
    srfsub_free_knots(right, 0, true);
    srfsub_free_knots(below, 1, false);
    srfsub_free_knots(above, 1, true);
    g.compact(nc, nr, mu, mv, len);
    F = static_cast<NUX_SNODE *>(g.A[(mv - 1) * nc + mu - 1]);
    E = static_cast<NUX_SNODE *>(g.A[(mv - 1 + dj) * nc + mu - 1 + di]);
    S->node0 = S->node = F;
    S->noden = E;
    S->nu = nu;
    S->nv = nv;
    return 0;
}

NUX_SURFACE *nux_srf_sub_uvbox(const double *uv0, const double *uv1, NUX_SURFACE *S)
{
    SrfsubBox b;
    if (!srfsub_box(uv0, uv1, S, &b))
        return nullptr;
    srfsub_to_last(S);
    nux_find_snode(b.lo[0], b.lo[1], S);
    NUX_SNODE *S0 = S->node;
    nux_find_snode(b.hi[0], b.hi[1], S);
    NUX_SNODE *U = S->node;
    if (!U->unext || !U->unext->vnext)
        return nullptr;
    NUX_SNODE *E = U->unext->vnext;
    int k = S->nu, l = S->nv;
    if (S->nu != 1 || S->nv != 1) {
        k = srfsub_steps(S0, E, 0);
        l = srfsub_steps(S0, E, 1);
    }
    S->node = S0;
    NUX_SURFACE *T = nux_srf_sub_copy(k, l, S);
    if (!T)
        return nullptr;
    if (b.clamp[0]) {
        nux_srf_knmeu(b.lo[0], b.hi[0], T);
        T->formu = 0;
    }
    if (b.clamp[1]) {
        nux_srf_knmev(b.lo[1], b.hi[1], T);
        T->formv = 0;
    }
    nux_srf_drop_derived(T);
    nux_set_poleuv(T);
    nux_set_formuv(T);
    return T;
}

void nux_srf_sub_trim(const double *uv0, const double *uv1, NUX_SURFACE *S)
{
    SrfsubBox b;
    if (!srfsub_box(uv0, uv1, S, &b))
        return;
    const double tol = NUX_tol_knot;
    srfsub_to_last(S);
    nux_find_snode(b.lo[0], b.lo[1], S);
    NUX_SNODE *first = S->node;
    // A corner just below a knot starts at the bispan after it.
    for (int d = 0; d < 2; ++d) {
        NUX_SNODE *end = srfsub_next(first, d);
        if (end && srfsub_next(end, d) && std::fabs(*srfsub_knot(end, d) - b.lo[d]) <= tol &&
            srfsub_knot(end, d) != srfsub_knot(S->noden, d)) {
            while (srfsub_next(end, d) && srfsub_knot(srfsub_next(end, d), d) == srfsub_knot(end, d))
                end = srfsub_next(end, d);
            b.lo[d] = *srfsub_knot(end, d);
            first = end; // the same line as first, one bispan on
        }
    }
    S->node = first;
    nux_find_snode(b.hi[0], b.hi[1], S);
    NUX_SNODE *last = S->node;
    // A corner just above a knot ends at the bispan before it.
    for (int d = 0; d < 2; ++d) {
        if (std::fabs(*srfsub_knot(last, d) - b.hi[d]) > tol || srfsub_knot(last, d) == srfsub_knot(first, d))
            continue;
        b.hi[d] = *srfsub_knot(last, d);
        NUX_SNODE *p = last;
        do
            p = srfsub_prev(p, d);
        while (p && srfsub_prev(p, d) && srfsub_knot(p, d) == srfsub_knot(srfsub_next(p, d), d));
        if (!p)
            return;
        last = p;
    }
    // The upper bispan must not lie before the first one.
    for (int d = 0; d < 2; ++d)
        if (srfsub_steps(first, last, d) < 0 || b.lo[d] + tol > b.hi[d])
            return;
    if (!last->unext || !last->unext->vnext)
        return;
    if (nux_srf_sub_ext(first, last->unext->vnext, S) != 0)
        return;
    if (b.clamp[0]) {
        nux_srf_knmeu(b.lo[0], b.hi[0], S);
        S->formu = 0;
    }
    if (b.clamp[1]) {
        nux_srf_knmev(b.lo[1], b.hi[1], S);
        S->formv = 0;
    }
    const double c0[2] = {b.lo[0], b.lo[1]}, c1[2] = {b.hi[0], b.hi[1]};
    if (S->stype != 0 && nux_q_dist1(c0, c1, 100.0 * tol, 2))
        S->stype = 0;
    nux_srf_drop_derived(S);
    nux_set_poleuv(S);
    nux_set_formuv(S);
}

void nux_srf_pln_rebld(NUX_SURFACE *S, const double *uv0, const double *uv1)
{
    if (!S || !uv0 || !uv1 || !S->node0 || !S->noden || S->mu != 1 || S->mv != 1 || S->nu != 1 || S->nv != 1)
        return;
    // Only a parallelogram keeps its shape when its edges are extended: a
    // flat trapezoid tagged PLANE is left alone, as is a quadrilateral.
    const bool plane = nux_get_srf_type(S) == 1 && nux_q_pln_prll(S);
    if (!plane || uv1[0] - uv0[0] < NUX_tol_dist || uv1[1] - uv0[1] < NUX_tol_dist)
        return;
    NUX_SNODE *n0 = S->node0;
    double *P00 = n0->Pw, *P10 = n0->unext->Pw, *P01 = n0->vnext->Pw, *P11 = S->noden->Pw;
    const double u0 = *n0->u, u1 = *S->noden->u, v0 = *n0->v, v1 = *S->noden->v;
    const int dim = S->dim;
    for (int i = 0; i < dim; ++i) {
        const double e = (P10[i] - P00[i]) / (u1 - u0), f = (P01[i] - P00[i]) / (v1 - v0);
        P00[i] += (uv0[0] - u0) * e + (uv0[1] - v0) * f;
        P10[i] = P00[i] + (uv1[0] - uv0[0]) * e;
        P01[i] = P00[i] + (uv1[1] - uv0[1]) * f;
        P11[i] = P10[i] + (uv1[1] - uv0[1]) * f;
    }
    *n0->u = uv0[0];
    *n0->v = uv0[1];
    *S->noden->u = uv1[0];
    *S->noden->v = uv1[1];
    nux_srf_drop_derived(S);
}

} // extern "C"
