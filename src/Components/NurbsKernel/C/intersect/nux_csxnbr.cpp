/* Neighbourhood of a bispan on a surface's node grid. */
#include "NurbsKernel/C/intersect/nux_csxnbr.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

/* The bispan node of a run of equal knots: its last node, whose next node
 * lies on another knot line. */
NUX_SNODE *csxnbr_last_u(NUX_SNODE *n)
{
    // Knots are compared as pointers, not values: nodes on one knot line share the same knot
    // address. The same holds for the other comparisons of u and v in the walks below.
    while (n->unext && n->unext->u == n->u)
        n = n->unext;
    return n;
}

NUX_SNODE *csxnbr_last_v(NUX_SNODE *n)
{
    while (n->vnext && n->vnext->v == n->v)
        n = n->vnext;
    return n;
}

/* The bispan after node in u (edge 1) or v (edge 2); null at the border. */
NUX_SNODE *csxnbr_after(NUX_SURFACE *s, NUX_SNODE *node, bool in_u)
{
    // One step leaves the knot line, then the rest of the next run is skipped. Example: from the
    // bispan node at knot 0 in 0, 0, 1, 1, 2, 2 this lands on the second 1; from there the run at
    // 2 is the border and gives null.
    NUX_SNODE *n = in_u ? node->unext : node->vnext;
    if (!n)
        return nullptr;
    n = in_u ? csxnbr_last_u(n) : csxnbr_last_v(n);
    const double *last = in_u ? s->noden->u : s->noden->v;
    if ((in_u ? n->u : n->v) == last)
        return nullptr;
    return n;
}

/* The bispan before node in u (edge 3) or v (edge 0); null at the border. */
NUX_SNODE *csxnbr_before(NUX_SURFACE *s, NUX_SNODE *node, bool in_u)
{
    const double *first = in_u ? s->node0->u : s->node0->v;
    if ((in_u ? node->u : node->v) == first)
        return nullptr;
    NUX_SNODE *n = node;
    // Going backwards, the first node met on another knot line is the last of its run, so it
    // already is a bispan node.
    while ((in_u ? n->uprev : n->vprev) && (in_u ? n->u : n->v) == (in_u ? node->u : node->v))
        n = in_u ? n->uprev : n->vprev;
    return n;
}

double csxnbr_ulo(const NUX_SNODE *n) { return *n->u; }
// The upper bound is the next node's knot. On the last node there is none, and the span has zero
// width.
double csxnbr_uhi(const NUX_SNODE *n) { return n->unext ? *n->unext->u : *n->u; }
double csxnbr_vlo(const NUX_SNODE *n) { return *n->v; }
double csxnbr_vhi(const NUX_SNODE *n) { return n->vnext ? *n->vnext->v : *n->v; }

} // namespace

extern "C" {

// Steps inside the grid first and tries the wrap only when that ends at the border. edge 1 and 3
// move in u, 0 and 2 in v. Both outputs are reset first, so a 0 result leaves null and -1 in them.
int nux_get_neighbor_snode(NUX_SURFACE *s, NUX_SNODE *node, int edge, NUX_SNODE **out, int *oedge)
{
    if (out)
        *out = nullptr;
    if (oedge)
        *oedge = -1;
    if (!s || !node || !s->node0 || !s->noden || edge < 0 || edge > 3)
        return 0;
    const bool in_u = edge == 1 || edge == 3;
    NUX_SNODE *n = edge == 1 || edge == 2 ? csxnbr_after(s, node, in_u) : csxnbr_before(s, node, in_u);
    if (!n) {
        /* At the border: a wrapping direction continues at the other end. */
        if ((in_u ? s->formu : s->formv) < 1)
            return 0;
        // The search runs along the same row or column to the far end, so the other parameter's
        // span is kept. A closed surface with a single span in this direction gets node itself as
        // its neighbour.
        n = node;
        if (edge == 1 || edge == 2) {
            const double *first = in_u ? s->node0->u : s->node0->v;
            while ((in_u ? n->u : n->v) != first && (in_u ? n->uprev : n->vprev))
                n = in_u ? n->uprev : n->vprev;
            n = in_u ? csxnbr_last_u(n) : csxnbr_last_v(n);
        } else {
            const double *last = in_u ? s->noden->u : s->noden->v;
            // Stops one knot line before the last, since nodes on the last line start no bispan.
            while ((in_u ? n->unext : n->vnext) && (in_u ? n->unext->u : n->vnext->v) != last)
                n = in_u ? n->unext : n->vnext;
        }
    }
    if (out)
        *out = n;
    // The shared edge lies opposite in the neighbour: leaving through 1 (u high) enters through 3
    // (u low).
    if (oedge)
        *oedge = (edge + 2) % 4;
    return 1;
}

// t is the free parameter: u along edges 0 and 2, v along 1 and 3. The other one is read from the
// bispan's bounds. An edge outside 0..3 leaves uv untouched.
void nux_get_uv_from_t(const NUX_SNODE *n, int edge, double t, double *uv)
{
    if (!n || !uv)
        return;
    switch (edge) {
    case 0: uv[0] = t, uv[1] = csxnbr_vlo(n); break;
    case 1: uv[0] = csxnbr_uhi(n), uv[1] = t; break;
    case 2: uv[0] = t, uv[1] = csxnbr_vhi(n); break;
    case 3: uv[0] = csxnbr_ulo(n), uv[1] = t; break;
    default: break;
    }
}

void nux_get_e_uvmid(const NUX_SNODE *n, int edge, double *u, double *v)
{
    if (!n || !u || !v || edge < 0 || edge > 3)
        return;
    // Both midpoints are formed, then the one across the edge is replaced by the bound. On a
    // bispan 0..1 by 0..4, edge 1 gives (1, 2).
    const double um = 0.5 * (csxnbr_ulo(n) + csxnbr_uhi(n)), vm = 0.5 * (csxnbr_vlo(n) + csxnbr_vhi(n));
    *u = edge == 0 || edge == 2 ? um : (edge == 1 ? csxnbr_uhi(n) : csxnbr_ulo(n));
    *v = edge == 1 || edge == 3 ? vm : (edge == 0 ? csxnbr_vlo(n) : csxnbr_vhi(n));
}

void nux_get_corner_uv(const NUX_SNODE *n, int corner, double *u, double *v)
{
    if (!n || !u || !v || corner < 0 || corner > 3)
        return;
    *u = corner == 1 || corner == 2 ? csxnbr_uhi(n) : csxnbr_ulo(n);
    *v = corner >= 2 ? csxnbr_vhi(n) : csxnbr_vlo(n);
}

// At most one of the two results is set. A point beyond the bispan also gets -1 for both, as only
// closeness to the bounds is tested, not containment.
void nux_set_uv_corner_edge(const NUX_SNODE *n, double u, double v, int *corner, int *edge)
{
    int c = -1, e = -1;
    if (n) {
        const double t = NUX_tol_mach10;
        const bool vlo = std::fabs(v - csxnbr_vlo(n)) < t, vhi = std::fabs(v - csxnbr_vhi(n)) < t;
        // With u on a bound, v decides between corner and edge: v low gives corner 0, v high
        // corner 3, anything else edge 3. The u high branch works alike.
        if (std::fabs(u - csxnbr_ulo(n)) < t)
            vlo ? c = 0 : (vhi ? c = 3 : e = 3);
        else if (std::fabs(u - csxnbr_uhi(n)) < t)
            vlo ? c = 1 : (vhi ? c = 2 : e = 1);
        else if (vlo)
            e = 0;
        else if (vhi)
            e = 2;
    }
    if (corner)
        *corner = c;
    if (edge)
        *edge = e;
}

// Entry 0 is input and the others are output, so all three arrays need room for four entries. At a
// corner up to three neighbours are added, on an edge one, inside none.
int nux_equiv_uv_nodes(NUX_SURFACE *s, NUX_SNODE **nodes, double *u, double *v)
{
    if (!s || !nodes || !nodes[0] || !u || !v)
        return 0;
    int c, e;
    nux_set_uv_corner_edge(nodes[0], u[0], v[0], &c, &e);
    int k = 1;
    if (c >= 0) {
        // Indexed by the corner c: the u edge and then the v edge that meet there, each with the
        // corner's number in the bispan across it. Corner 2 (u high, v high) is corner 3 across
        // edge 1 and corner 1 across edge 2.
        static const int first_edge[4] = {3, 1, 1, 3}, first_corner[4] = {1, 0, 3, 2};
        static const int second_edge[4] = {0, 0, 2, 2}, second_corner[4] = {3, 2, 1, 0};
        NUX_SNODE *a = nullptr, *b = nullptr, *d = nullptr;
        int oe;
        if (nux_get_neighbor_snode(s, nodes[0], first_edge[c], &a, &oe)) {
            nodes[k] = a;
            nux_get_corner_uv(a, first_corner[c], &u[k], &v[k]);
            ++k;
        }
        if (nux_get_neighbor_snode(s, nodes[0], second_edge[c], &b, &oe)) {
            nodes[k] = b;
            nux_get_corner_uv(b, second_corner[c], &u[k], &v[k]);
            ++k;
            // The diagonal bispan is reached through b, and only when the u neighbour exists. The
            // point is its opposite corner, for c = 2 corner 0.
            if (a && nux_get_neighbor_snode(s, b, first_edge[c], &d, &oe)) {
                nodes[k] = d;
                nux_get_corner_uv(d, (c + 2) % 4, &u[k], &v[k]);
                ++k;
            }
        }
    } else if (e >= 0) {
        NUX_SNODE *a = nullptr;
        int oe;
        if (nux_get_neighbor_snode(s, nodes[0], e, &a, &oe)) {
            nodes[1] = a;
            // The parameter across the edge comes from the neighbour's own bounds, since at a
            // wrapped seam it jumps: u = 1 on a domain 0..1 becomes 0. The parameter along the
            // edge is copied.
            u[1] = e == 1 ? csxnbr_ulo(a) : (e == 3 ? csxnbr_uhi(a) : u[0]);
            v[1] = e == 0 ? csxnbr_vhi(a) : (e == 2 ? csxnbr_vlo(a) : v[0]);
            k = 2;
        }
    }
    return k;
}

// A pole code of 1 means the low end, 2 the high end and 3 both. Once past the guard all four
// flags are written, so the caller need not clear them.
int nux_q_srf_singular_pt(NUX_SURFACE *s, double u, double v, int *flags)
{
    if (!s || !flags || !s->node0 || !s->noden || (s->poleu == 0 && s->polev == 0))
        return 0;
    const double k = NUX_tol_knot;
    flags[0] = (s->polev == 1 || s->polev == 3) && std::fabs(v - *s->node0->v) < k;
    flags[1] = (s->poleu == 2 || s->poleu == 3) && std::fabs(u - *s->noden->u) < k;
    flags[2] = (s->polev == 2 || s->polev == 3) && std::fabs(v - *s->noden->v) < k;
    flags[3] = (s->poleu == 1 || s->poleu == 3) && std::fabs(u - *s->node0->u) < k;
    /* A wrapped seam is one edge seen from both ends. */
    if (flags[0] && s->formv > 0)
        flags[2] = 1;
    if (flags[1] && s->formu > 0)
        flags[3] = 1;
    if (flags[2] && s->formv > 0)
        flags[0] = 1;
    if (flags[3] && s->formu > 0)
        flags[1] = 1;
    return flags[0] || flags[1] || flags[2] || flags[3];
}

int nux_q_ob_singular_pt(void *obj, double u, double v, int *flags)
{
    if (!obj)
        return 0;
    void *s = nullptr;
    const int id = *static_cast<int *>(obj);
    if (id == NUX_SURFACE_ID)
        s = obj;
    else if (id == NUX_FACE_ID)
        s = static_cast<NUX_FACE *>(obj)->srf;
    // The id is tested again because the surface taken from a face may be null or of another kind.
    if (!s || *static_cast<int *>(s) != NUX_SURFACE_ID)
        return 0;
    int local[4] = {0, 0, 0, 0};
    // The surface test needs somewhere to write its flags, so a caller's null is replaced by a
    // local array.
    return nux_q_srf_singular_pt(static_cast<NUX_SURFACE *>(s), u, v, flags ? flags : local);
}

} // extern "C"
