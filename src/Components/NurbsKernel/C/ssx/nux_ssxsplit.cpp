// Support of the surface/surface resolver.
#include "NurbsKernel/C/ssx/nux_ssxsplit.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/intersect/nux_csxpb.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/patches/nux_patchcrv.h"
#include "NurbsKernel/C/ssx/nux_ssxcnorm.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/ssx/nux_ssxchain.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

namespace {

// The parameter box of a patch (in its surface's parameters).
void ssxsplit_box(const NUX_SURFACE *p, double lo[2], double hi[2])
{
    // Index 0 holds u and index 1 holds v, the same numbering as dir elsewhere, so callers can
    // index the box by direction.
    lo[0] = *p->node0->u, lo[1] = *p->node0->v;
    hi[0] = *p->noden->u, hi[1] = *p->noden->v;
}

// Whether the box [a0, a1] meets the patch's box within NUX_tol_knot.
bool ssxsplit_meets(const double a0[2], const double a1[2], const NUX_SURFACE *p)
{
    double lo[2], hi[2];
    ssxsplit_box(p, lo, hi);
    // The patch box is widened by the knot tolerance on both sides, so a point lying on the line
    // shared by two halves counts as meeting both.
    const double t = NUX_tol_knot;
    for (int k = 0; k < 2; ++k)
        if (a1[k] < lo[k] - t || a0[k] > hi[k] + t)
            return false;
    return true;
}

// The box standing for one side of q: its pole edge of the bispan, or
// its point.
void ssxsplit_inact_box(const NUX_SNODE *n, int sing, int edge, const double *p, double a0[2], double a1[2])
{
    // The box starts as the bare point and stays so when the side is not singular, has no node or
    // carries an edge outside 0 to 3.
    a0[0] = a1[0] = p[0];
    a0[1] = a1[1] = p[1];
    if (!sing || !n || edge < 0 || edge > 3)
        return;
    // A node without a successor in a direction has no span there, so its high bound falls back to
    // its low one.
    const double ul = *n->u, uh = n->unext ? *n->unext->u : ul, vl = *n->v, vh = n->vnext ? *n->vnext->v : vl;
    // Edges are numbered 0 low v, 1 high u, 2 high v, 3 low u, and the box collapses across the
    // chosen edge. For a span with u 0 to 1 and v 2 to 3, edge 2 gives u 0 to 1 and v 3 to 3.
    a0[0] = edge == 1 ? uh : ul;
    a1[0] = edge == 3 ? ul : uh;
    a0[1] = edge == 2 ? vh : vl;
    a1[1] = edge == 0 ? vl : vh;
}

// Tells whether two points are twins of one intersection point. They need the same V_id and no
// tangency mark, then must agree in position, direction and the parameters on both surfaces.
bool ssxsplit_one_point(const NUX_XSSD *a, const NUX_XSSD *b)
{
    if (!a || !b || a->V_id != b->V_id || a->ss_tan || b->ss_tan)
        return false;
    const double dv[3] = {a->V[0] - b->V[0], a->V[1] - b->V[1], a->V[2] - b->V[2]};
    const double dd[3] = {a->dV[0] - b->dV[0], a->dV[1] - b->dV[1], a->dV[2] - b->dV[2]};
    // Parameters are compared as well as positions, because on a closed surface the two sides of
    // the seam share a position but not a parameter.
    const double pa[2] = {a->A.pV[0] - b->A.pV[0], a->A.pV[1] - b->A.pV[1]};
    const double pb[2] = {a->B.pV[0] - b->B.pV[0], a->B.pV[1] - b->B.pV[1]};
    return nux_v_len(dv, 3) <= NUX_tol_dist && nux_v_len(dd, 3) <= NUX_tol_ortho &&
           nux_v_len(pa, 2) <= 10.0 * NUX_tol_knot && nux_v_len(pb, 2) <= 10.0 * NUX_tol_knot;
}

} // namespace

extern "C" {

// The record only refers to srf and node; nux_xss_patch_free leaves both alone, so they must
// outlive it.
void nux_xss_patch_init(NUX_XSS_PATCH *p, NUX_SURFACE *srf, NUX_SNODE *node)
{
    if (!p)
        return;
    std::memset(static_cast<void *>(p), 0, sizeof *p);
    // Zero is a real direction (u), so the cleared value could not stand for no earlier split.
    p->lastdir = -1;
    p->srf = srf;
    p->node = node;
}

// Releases the patches, work surfaces and cake that hang from the record, but not the record
// itself, nor its srf and node.
void nux_xss_patch_free(NUX_XSS_PATCH *p)
{
    if (!p)
        return;
    nux_ret_bi_Bez(&p->bez);
    nux_ret_bi_Bez(&p->bezh);
    nux_db_srf(&p->work0);
    nux_db_srf(&p->work1);
    nux_db_cake(&p->cake);
}

// The 0.0 returned for a null normal or a bad coord is also a possible parameter, so the result
// alone does not reveal a bad call.
double nux_cnorm_get_uorv(int srf, const NUX_CNORMD *c, int coord)
{
    if (!c || coord < 0 || coord > 1)
        return 0.0;
    return srf ? c->pVb[coord] : c->pVa[coord];
}

// The maximum comes first in the argument list. With no values both outputs keep what they held,
// so the caller must preset them if n can be 0. A NaN among ordinary numbers is passed over by
// fmax and fmin.
void nux_d_minmax(double *dmax, double *dmin, int n, const double *a)
{
    if (n <= 0 || !a)
        return;
    double hi = a[0], lo = a[0];
    for (int i = 1; i < n; ++i) {
        hi = std::fmax(hi, a[i]);
        lo = std::fmin(lo, a[i]);
    }
    if (dmax)
        *dmax = hi;
    if (dmin)
        *dmin = lo;
}

// The span nodes serve only to widen a singular side to its whole pole edge; without sp each side
// is tested as a point. Both the A box and the B box must meet their patches.
int nux_q_inact_in_spsp(const NUX_XSS_INACT *q, const NUX_XSS_SPASPB *sp, const NUX_SURFACE *pA, const NUX_SURFACE *pB)
{
    if (!q || !pA || !pB)
        return 0;
    const NUX_SNODE *na = sp && sp->spA ? sp->spA->nodeA : nullptr, *nb = sp ? sp->nodeB : nullptr;
    double a0[2], a1[2], b0[2], b1[2];
    ssxsplit_inact_box(na, q->singA, q->edgeA, q->pVa, a0, a1);
    ssxsplit_inact_box(nb, q->singB, q->edgeB, q->pVb, b0, b1);
    return ssxsplit_meets(a0, a1, pA) && ssxsplit_meets(b0, b1, pB) ? 1 : 0;
}

// The three counts are independent and any output may be null. Common normals and inactive entries
// count as 0 without sp or either record, while the ring points are counted regardless.
void nux_num_xssd_cnorm_inact(const NUX_XSS_PATCH *A, const NUX_XSS_PATCH *B, const NUX_XSSD *ring,
                              const NUX_XSS_SPASPB *sp, int *npts, int *ncn, int *ninact)
{
    int np = 0, nc = 0, ni = 0;
    if (const NUX_XSSD *x = ring)
        do {
            ++np;
            x = x->next;
        } while (x && x != ring);
    if (sp && A && B) {
        if (NUX_CNORMD *c = sp->cnormd0)
            do {
                // A common normal counts only where the surfaces come together within
                // NUX_tol_dist; one joining two separated sheets is left out.
                if (std::fabs(c->dist) < NUX_tol_dist && nux_q_cnorm_nodes_overlap(c, A->node, B->node) >= 3)
                    ++nc;
                c = c->next;
            } while (c && c != sp->cnormd0);
        // The inactive entries are tested against the polynomial patches, so they stay uncounted
        // until both records have one.
        if (A->bez && B->bez)
            if (const NUX_XSS_INACT *q = sp->inact0)
                do {
                    ni += nux_q_inact_in_spsp(q, sp, A->bez, B->bez);
                    q = q->next;
                } while (q && q != sp->inact0);
    }
    if (npts)
        *npts = np;
    if (ncn)
        *ncn = nc;
    if (ninact)
        *ninact = ni;
}

// Accepts a split line only when it keeps its distance from the ring points, the touching common
// normals and the inactive entries, since anything on the line could not be given clearly to one
// half.
int nux_q_uv_split_ok(int srf, int dir, double w, const NUX_XSS_SPASPB *sp, const NUX_XSSD *ring,
                      const NUX_SURFACE *pA, const NUX_SURFACE *pB)
{
    const NUX_SURFACE *p = srf ? pB : pA;
    if (!p || dir < 0 || dir > 1)
        return 0;
    double lo[2], hi[2];
    ssxsplit_box(p, lo, hi);
    // The clearance is one ten-thousandth of the patch's range, but at least ten knot tolerances.
    // For a range of 0 to 5 the former is 0.0005, so with w = 2 a point at 2.0004 refuses the
    // split.
    const double c = std::fmax(10.0 * NUX_tol_knot, 0.0001 * (hi[dir] - lo[dir]));
    auto clear = [&](double x) { return std::fabs(x - w) > c; };
    if (const NUX_XSSD *x = ring)
        do {
            if (!clear(nux_xssd_get_uorv(0, dir, srf, x)))
                return 0;
            x = x->next;
        } while (x && x != ring);
    if (!sp)
        return 1;
    if (const NUX_CNORMD *k = sp->cnormd0)
        do {
            // Common normals with a real gap between the surfaces do not block a line.
            if (std::fabs(k->dist) < NUX_tol_dist && !clear(nux_cnorm_get_uorv(srf, k, dir)))
                return 0;
            k = k->next;
        } while (k && k != sp->cnormd0);
    if (const NUX_XSS_INACT *q = sp->inact0)
        do {
            if (!clear(nux_get_uorv_srfno_inact(q, srf, dir)))
                return 0;
            q = q->next;
        } while (q && q != sp->inact0);
    return 1;
}

// Moves the points that belong to no span pair from one ring to the other; the rest stay in their
// order.
void nux_transfer_orphan_xssds(NUX_XSSD **from, NUX_XSSD **to)
{
    if (!from || !to || !*from)
        return;
    // The tail is noted before anything moves, because extraction can change the head and a
    // comparison with *from would then miss the end of the round.
    NUX_XSSD *x = *from, *stop = (*from)->prev;
    for (bool last = false; !last && *from;) {
        last = x == stop;
        // The successor is read first, since an extracted point no longer links to its old
        // neighbours.
        NUX_XSSD *nx = x->next;
        if (!x->spsp)
            *to = nux_xssd_insert(*to, nux_xssd_extract(from, x, x));
        x = nx;
    }
}

// Collects points by V_id, which twins on the two sides of a split line share. With all zero it
// stops at the first match. *out is reset on entry, so it must not hold a ring that is still
// needed.
int nux_extract_xssds_Vid(int id, int all, NUX_XSSD **ring, NUX_XSSD **out)
{
    if (!ring || !out)
        return 0;
    *out = nullptr;
    int n = 0;
    if (!*ring)
        return 0;
    NUX_XSSD *x = *ring, *stop = (*ring)->prev;
    for (bool last = false; !last && *ring;) {
        last = x == stop;
        NUX_XSSD *nx = x->next;
        if (x->V_id == id) {
            *out = nux_xssd_insert(*out, nux_xssd_extract(ring, x, x));
            ++n;
            if (!all)
                break;
        }
        x = nx;
    }
    return n;
}

// Note the crossing: b is taken out of ring1 and a out of ring2. If either point is null, both
// rings stay as they were.
NUX_XSSD *nux_xssd_pair_ring(NUX_XSSD **ring1, NUX_XSSD *a, NUX_XSSD *b, NUX_XSSD **ring2)
{
    if (!a || !b)
        return nullptr;
    nux_xssd_extract(ring1, b, b);
    nux_xssd_extract(ring2, a, a);
    return nux_xssd_insert(a, b);
}

// Copies the data but not the ring links. The copy ends as a ring of its own, so it must not be
// linked into another ring beforehand, or its neighbours would keep pointing at it.
void nux_xssd_copy_fields(NUX_XSSD *copy, const NUX_XSSD *src)
{
    if (!copy || !src || copy == src)
        return;
    copy->spsp = src->spsp;
    copy->V_id = src->V_id;
    copy->ss_tan = src->ss_tan;
    copy->s_e_i = src->s_e_i;
    std::memcpy(copy->V, src->V, sizeof copy->V);
    std::memcpy(copy->dV, src->dV, sizeof copy->dV);
    copy->m_seg = src->m_seg;
    copy->A = src->A;
    copy->B = src->B;
    copy->next = copy->prev = copy;
}

NUX_XSS_PSEG *nux_pseg_extract(NUX_XSS_PSEG *seg, NUX_XSS_PSEG **ring)
{
    if (!seg || !ring)
        return seg;
    // The head moves on before the links are cut, and becomes null when seg was the only member.
    if (*ring == seg)
        *ring = seg->next == seg ? nullptr : seg->next;
    if (seg->next && seg->next != seg) {
        seg->prev->next = seg->next;
        seg->next->prev = seg->prev;
    }
    // Closing seg on itself makes it a valid ring of one, ready for nux_pseg_insert.
    seg->next = seg->prev = seg;
    return seg;
}

// Appends seg at the tail, so the head in *ring changes only when the ring was empty. The return
// value is the former head, hence null for the first insertion. seg's old links are overwritten,
// so it must be extracted first.
NUX_XSS_PSEG *nux_pseg_insert(NUX_XSS_PSEG *seg, NUX_XSS_PSEG **ring)
{
    if (!ring)
        return nullptr;
    NUX_XSS_PSEG *head = *ring;
    if (!seg)
        return head;
    if (!head) {
        seg->next = seg->prev = seg;
        *ring = seg;
        return nullptr;
    }
    seg->next = head;
    // The old tail has to be read here and linked to seg before head->prev is replaced, or it
    // would be lost.
    seg->prev = head->prev;
    head->prev->next = seg;
    head->prev = seg;
    return head;
}

// Returns 1 when q starts where p ends and 2 when p starts where q ends. If both hold, as for two
// pieces closing a loop, the answer is 1.
int nux_pseg_q_join(const NUX_XSS_PSEG *p, const NUX_XSS_PSEG *q)
{
    if (!p || !q)
        return 0;
    if (ssxsplit_one_point(p->ssxd1, q->ssxd0))
        return 1;
    if (ssxsplit_one_point(q->ssxd1, p->ssxd0))
        return 2;
    return 0;
}

// Finds the domain edge that the step from a to b runs along on each surface, or -1. It is not a
// pure query: when an edge is found, a is marked as having a constant parameter there.
void nux_xssds_on_edge(NUX_SURFACE *A, NUX_SURFACE *B, NUX_XSSD *a, NUX_XSSD *b, int *edgeA, int *edgeB, int *status)
{
    int e[2] = {-1, -1};
    if (status)
        *status = 0;
    int res[2] = {0, 0};
    if (A && B && a && b && nux_xssd_const_pc(A, B, a, b, &res[0], &res[1], status) != 0 && !(status && *status)) {
        NUX_SURFACE *S[2] = {A, B};
        for (int s = 0; s < 2; ++s) {
            const NUX_XSS_PTDAT *d = s ? &a->B : &a->A;
            // A code of 1 or -1 selects the u coordinate and 2 or -2 the v coordinate; other codes
            // leave this surface without an edge.
            const int c = std::abs(res[s]) == 1 ? 0 : (std::abs(res[s]) == 2 ? 1 : -1);
            if (c < 0)
                continue;
            const double first = c ? *S[s]->node0->v : *S[s]->node0->u, last = c ? *S[s]->noden->v : *S[s]->noden->u;
            // The parameter may be off by a thousandth of the range, 0.002 for a domain of 0 to 2;
            // the test in space below then decides.
            const double tol = 0.001 * (last - first);
            // The iso-line lies on the edge when the surface point there is
            // the point itself (a collapsed edge is no edge).
            auto on = [&](double x) {
                double uv[2] = {d->pV[0], d->pV[1]}, P[3], Q[3];
                uv[c] = x;
                return nux_eval_srf_0(d->pV[0], d->pV[1], S[s], P) >= 0 && nux_eval_srf_0(uv[0], uv[1], S[s], Q) >= 0 &&
                       nux_v_len(std::array<double, 3>{P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]}.data(), 3) < NUX_tol_dist;
            };
            // Only a's parameter is compared, as the call above has already found the coordinate
            // constant between the two points. The low edge is tried first and gives 0 for v or 3
            // for u; the high edge gives 2 or 1.
            if (std::fabs(d->pV[c] - first) < tol && on(first))
                e[s] = c ? 0 : 3;
            else if (std::fabs(d->pV[c] - last) < tol && on(last))
                e[s] = c ? 2 : 1;
            if (e[s] >= 0)
                nux_xssd_set_pcons(a, s, 1);
        }
    }
    if (edgeA)
        *edgeA = e[0];
    if (edgeB)
        *edgeB = e[1];
}

// Tests the segment step by step with nux_xssds_on_edge. A single step that lies on no edge of
// either surface, or a failure, ends the walk with both results still -1.
void nux_ptseg_on_edge(NUX_SURFACE *A, NUX_SURFACE *B, NUX_XSS_PSEG *seg, int *edgeA, int *edgeB, int *status)
{
    if (edgeA)
        *edgeA = -1;
    if (edgeB)
        *edgeB = -1;
    if (status)
        *status = 0;
    if (!A || !B || !seg || !seg->ssxd0 || !seg->ssxd1)
        return;
    int cnt[2][4] = {}, hits[2] = {0, 0};
    // The budget is the number of points in the ring and bounds the walk even if the end marks
    // would carry it past the head.
    int budget = 0;
    for (NUX_XSSD *x = seg->ssxd0;; x = x->next) {
        ++budget;
        if (x->next == seg->ssxd0)
            break;
    }
    NUX_XSSD *r = seg->ssxd0;
    do {
        // With points P0 to P3 and the end mark on P3, the pairs are P0-P1, P1-P2 and P2-P3. The
        // last one steps past P3 back to P0, so the closing link P3-P0 is not tested.
        NUX_XSSD *n = r->next;
        int e[2] = {-1, -1};
        nux_xssds_on_edge(A, B, r, n, &e[0], &e[1], status);
        if ((status && *status) || (e[0] < 0 && e[1] < 0))
            return;
        for (int s = 0; s < 2; ++s)
            if (e[s] >= 0)
                ++cnt[s][e[s]], ++hits[s];
        // Interior points step one on; an end steps past itself. Every
        // step uses up one point, so the walk ends.
        r = n->s_e_i > 0 ? n->next : n;
        budget -= n->s_e_i > 0 ? 2 : 1;
    } while (r != seg->ssxd0 && budget > 0);
    NUX_SURFACE *S[2] = {A, B};
    int *out[2] = {edgeA, edgeB};
    for (int s = 0; s < 2; ++s) {
        const int n = hits[s];
        const int *c = cnt[s];
        int e = -1;
        // A positive formu makes edges 1 and 3 one seam, reported as 3, and a positive formv does
        // the same for 0 and 2, reported as 0. Two steps on edge 1 and three on edge 3 thus give 3
        // with formu positive and -1 otherwise.
        if (n > 0) {
            if (c[0] == n)
                e = 0;
            else if (c[1] == n)
                e = S[s]->formu > 0 ? 3 : 1;
            else if (c[2] == n)
                e = S[s]->formv > 0 ? 0 : 2;
            else if (c[3] == n)
                e = 3;
            else if (c[1] + c[3] == n && S[s]->formu > 0)
                e = 3;
            else if (c[0] + c[2] == n && S[s]->formv > 0)
                e = 0;
        }
        if (out[s])
            *out[s] = e;
    }
}

// Snaps the segment's points exactly onto one edge of surface srf, which also carries a segment
// from one side of a seam to the other. Each point's span pair is moved along, so that its node
// agrees with the new parameter.
void nux_pseg_to_e_no(NUX_XSS_HSPSP *h, NUX_XSS_PSEG *seg, int srf, int edge)
{
    if (!h || !seg || !seg->ssxd0 || edge < 0 || edge > 3)
        return;
    NUX_SURFACE *S = srf ? h->srfB : h->srfA;
    if (!S || !S->node0 || !S->noden)
        return;
    NUX_XSSD *x = seg->ssxd0;
    do {
        NUX_XSS_PTDAT *d = srf ? &x->B : &x->A;
        switch (edge) {
        case 0: d->pV[1] = *S->node0->v; break;
        case 1: d->pV[0] = *S->noden->u; break;
        case 2: d->pV[1] = *S->noden->v; break;
        default: d->pV[0] = *S->node0->u; break;
        }
        // Points without a span pair only have their parameter changed.
        if (NUX_XSS_SPASPB *o = x->spsp) {
            NUX_SNODE *n = srf ? o->nodeB : (o->spA ? o->spA->nodeA : nullptr);
            NUX_SNODE *other = srf ? (o->spA ? o->spA->nodeA : nullptr) : o->nodeB;
            if (n && other) {
                // The walk compares knot addresses, not values, and stops at the first span of the
                // row or where no previous node exists.
                if (edge == 0)
                    while (n->v != S->node0->v && n->vprev)
                        n = n->vprev;
                if (edge == 3)
                    while (n->u != S->node0->u && n->uprev)
                        n = n->uprev;
                // Towards the high edges the walk advances until there is no next node, leaving n
                // on the last span.
                for (NUX_SNODE *m; edge == 1 && (m = nux_srf_next_node(S, n, 1));)
                    n = m;
                for (NUX_SNODE *m; edge == 2 && (m = nux_srf_next_node(S, n, 0));)
                    n = m;
                // The A node always goes first in the lookup, whichever surface was moved.
                x->spsp = srf ? nux_xss_find_AB(h, other, n, nullptr) : nux_xss_find_AB(h, n, other, nullptr);
            }
        }
        x = x->next;
    } while (x != seg->ssxd0);
}

// Tries to bring a and b onto one common span pair. A point guessed between them is projected onto
// both surfaces, and the spans it falls in name the pair. The result is 1 only when both points
// could be adjusted to it.
int nux_xssd_bridge(NUX_XSS_HSPSP *h, NUX_XSSD *a, NUX_XSSD *b, int *status)
{
    if (status)
        *status = 0;
    if (!h || !a || !b || !h->srfA || !h->srfB)
        return 0;
    double X1[3], X2[3], G[3];
    // When the tangent rays give X1 and X2, the guess is the cubic Bezier curve over a, X1, X2 and
    // b at its middle, with weights 1/8, 3/8, 3/8, 1/8. At 0, 1, 2 and 3 along a line this gives
    // 1.5. Otherwise the chord's midpoint serves.
    if (nux_quad_rayray(a->V, a->dV, b->V, b->dV, X1, X2) != 0)
        for (int k = 0; k < 3; ++k)
            G[k] = 0.125 * a->V[k] + 0.375 * X1[k] + 0.375 * X2[k] + 0.125 * b->V[k];
    else
        for (int k = 0; k < 3; ++k)
            G[k] = 0.5 * (a->V[k] + b->V[k]);
    NUX_SURFACE *S[2] = {h->srfA, h->srfB};
    NUX_SNODE *node[2];
    for (int s = 0; s < 2; ++s) {
        // The closest point search starts from the middle of the domain and overwrites uv with its
        // result.
        double uv[2] = {0.5 * (*S[s]->node0->u + *S[s]->noden->u), 0.5 * (*S[s]->node0->v + *S[s]->noden->v)};
        int err = 0;
        nux_cls_pt_srf(S[s], G, uv, &err);
        if (err) {
            if (status)
                *status = err;
            return 0;
        }
        // The span found is read back from the surface's own node field, so this call changes the
        // current node of both surfaces.
        nux_find_snode(uv[0], uv[1], S[s]);
        node[s] = S[s]->node;
    }
    NUX_XSS_SPASPB *sp = nux_xss_find_AB(h, node[0], node[1], nullptr);
    NUX_XSS_TNODE *la = nullptr, *lb = nullptr;
    nux_xss_tree_find_Anode(h->treeA, node[0], &la);
    nux_xss_tree_find_Anode(h->treeB, node[1], &lb);
    NUX_SURFACE *pa = la && la->patch ? nux_Bez_biply(la->patch) : nullptr;
    NUX_SURFACE *pb = lb && lb->patch ? nux_Bez_biply(lb->patch) : nullptr;
    int st = 0;
    const int ok_a = nux_xssd_adj_to_spsp(h->srfA, h->srfB, pa, pb, a, sp, NUX_tol_dist, &st);
    int ok_b = 0;
    // b is tried even when a could not be adjusted; only an error status holds it back.
    if (!st)
        ok_b = nux_xssd_adj_to_spsp(h->srfA, h->srfB, pa, pb, b, sp, NUX_tol_dist, &st);
    if (status)
        *status = st;
    return ok_a && ok_b ? 1 : 0;
}

// Prepares the two halves of a patch split at w. The line between them is intersected with the
// other patch, and each accepted hit is added to both rings, so that chains in either half can end
// on the line. Common normals are then searched and distributed through sp. On failure, points
// already inserted stay in the rings.
void nux_xss_split_line_x(NUX_XSS_HSPSP *h, NUX_XSS_HEADER *Hsegs, int split, int dir, double w, NUX_XSS_PATCH *recA,
                          NUX_XSS_PATCH *recB, NUX_SURFACE *lower, NUX_SURFACE *upper, NUX_XSSD **ring_lo,
                          NUX_XSSD **ring_hi, NUX_CNORMD *cnl, NUX_XSS_SPASPB *sp, int *counter, double dupdist,
                          int *status)
{
    if (status)
        *status = 0;
    // rs is the record being split, while the other patch stays whole and must already have its
    // polynomial form.
    NUX_XSS_PATCH *rs = split ? recB : recA;
    NUX_SURFACE *other = split ? (recA ? recA->bez : nullptr) : (recB ? recB->bez : nullptr);
    if (!h || !recA || !recB || !lower || !upper || !other || !rs || !ring_lo || !ring_hi || !sp || !counter) {
        if (status)
            *status = 1;
        return;
    }
    auto fail = [&](int st) {
        if (status)
            *status = st;
    };
    // The upper border of the lower half, as a polynomial curve.
    NUX_SPLINE *line = dir ? nux_bs_Bez_vkn(1, lower, nullptr) : nux_bs_Bez_ukn(1, lower, nullptr);
    if (!line)
        return fail(1);
    nux_Bez_from_biBez_set_type(line, dir, nux_get_srf_type(rs->srf));
    NUX_PLY *edge_ply = nux_bld_ply(lower->dim);
    edge_ply->bezh = line;
    if (lower->ratu != -1 && lower->ratv != -1)
        edge_ply->bez = line;
    NUX_BIPLY *cache = nullptr;
    int err = 0;
    nux_pdat_srf(other, &cache, &err);
    NUX_PLY_BIPLY work{NUX_tol_dist, edge_ply, cache, nullptr};
    if (!err)
        nux_x_ply_biply_eps_ge(&work, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nux_q_Bez_biBez_spec(line, h->srfA == rs->srf ? h->srfB : h->srfA), &err);
    // The line's range is read now because the line hangs from edge_ply, which is released next.
    const double t0 = *line->node0->t, t1 = *line->noden->t;
    nux_db_ply(&edge_ply);
    nux_db_biply(&cache);
    // The hit list belongs to this function from here on, so each later exit from the hit loop has
    // to free it.
    NUX_CSXD_EPS *found = work.head;
    if (err) {
        nux_db_csxdl_eps(&found);
        return fail(err);
    }
    NUX_SURFACE *half[2] = {lower, upper};
    NUX_XSSD **rings[2] = {ring_lo, ring_hi};
    // The line is the high edge of the lower half (2 in v, 1 in u) and the low edge of the upper
    // half (0 or 3).
    const int edges[2] = {dir ? 2 : 1, dir ? 0 : 3};
    int st = 0;
    // Searches common normals from one start guess and hands them to the distribution. The list is
    // freed here in either case, and false means that st holds an error.
    auto seed = [&](NUX_SURFACE *pa, NUX_SURFACE *pb, const double *uvA, const double *uvB) {
        NUX_CNORMD *list = nullptr;
        nux_find_cnorm_guess(pa, pb, uvA, uvB, &list, counter);
        nux_xss_dstrb_cnl(list, sp, h, Hsegs, dupdist, &st);
        nux_db_cnorml(&list);
        return st == 0;
    };
    if (NUX_CSXD_EPS *x = found)
        do {
            double uvS[2], uvO[2] = {x->uv[0], x->uv[1]};
            // With w = 0.5 and t = 0.3, a split in u gives (0.5, 0.3) and a split in v gives (0.3,
            // 0.5).
            uvS[dir ? 1 : 0] = w;
            uvS[dir ? 0 : 1] = x->t;
            // The value standing for nothing nearby is larger than the limits of 10 and 1
            // NUX_tol_dist used below, so an unsuccessful search never rejects a hit.
            const double far = 100.0 * NUX_tol_dist;
            double dc = far, dl = far, du = far;
            if (!nux_find_near_cnorm_to_csxd(cnl ? cnl : sp->cnormd0, x, &dc))
                dc = far;
            if (!nux_find_near_xssd_to_csxd(*ring_lo, x, &dl))
                dl = far;
            if (!nux_find_near_xssd_to_csxd(*ring_hi, x, &du))
                du = far;
            const double tk = NUX_tol_knot;
            // A hit on the border of the other patch is not taken; it must lie inside by more than
            // the knot tolerance on four sides.
            const bool clear_o = uvO[0] - *other->node0->u > tk && *other->noden->u - uvO[0] > tk &&
                                 uvO[1] - *other->node0->v > tk && *other->noden->v - uvO[1] > tk;
            // A hit must be tight, away from known common normals, new to both rings and inside
            // the line's ends. The rings already hold the points added in earlier rounds, so a
            // repeated hit is dropped too.
            if (std::fabs(x->dist) < 0.1 * NUX_tol_dist && dc > 10.0 * NUX_tol_dist && dl > NUX_tol_dist &&
                du > NUX_tol_dist && x->t - t0 > tk && t1 - x->t > tk && clear_o) {
                const double *uvA = split ? uvO : uvS, *uvB = split ? uvS : uvO;
                // At a singular point of either surface no ring points are made, but the common
                // normal search below still runs from there.
                int fa[4], fb[4];
                if (!nux_q_srf_singular_pt(recA->srf, uvA[0], uvA[1], fa) &&
                    !nux_q_srf_singular_pt(recB->srf, uvB[0], uvB[1], fb)) {
                    // Both twins get the same id. nux_pseg_q_join relies on it to connect the
                    // segments of the two halves again across the split line.
                    const int id = *counter + 1;
                    for (int k = 0; k < 2; ++k) {
                        NUX_SURFACE *pa = split ? other : half[k], *pb = split ? half[k] : other;
                        NUX_XSSD *p = nux_bld_xssd_exbi(pa, pb, pa->node0, pb->node0, split ? 0 : 1, edges[k], x, uvA,
                                                        uvB, sp, id, &st);
                        if (st || !p) {
                            nux_db_csxdl_eps(&found);
                            return fail(st ? st : 1);
                        }
                        p->A.node = recA->node;
                        p->B.node = recB->node;
                        *rings[k] = nux_xssd_insert(*rings[k], p);
                    }
                    // The counter advances once per pair of twins, and before the seed search,
                    // which is handed the same counter.
                    ++*counter;
                }
                if (!seed(recA->bez, recB->bez, uvA, uvB)) {
                    nux_db_csxdl_eps(&found);
                    return fail(st);
                }
            }
            x = x->next;
        } while (x && x != found);
    nux_db_csxdl_eps(&found);
    // Common normals of each half with the other patch, from as many
    // start guesses as the patches give.
    for (int k = 0; k < 2; ++k) {
        // The half takes the place of the split patch while the A and B order is kept.
        NUX_SURFACE *pa = split ? other : half[k], *pb = split ? half[k] : other;
        const int cap = nux_cnor_start_max(pa, pb);
        // One block holds four arrays of cap values each, in the order uA, vA, uB, vB.
        std::vector<double> g(static_cast<size_t>(cap) * 4);
        double *uA = g.data(), *vA = uA + cap, *uB = vA + cap, *vB = uB + cap;
        const int n = nux_cnor_start_uv(pa, pb, uA, vA, uB, vB, &st);
        if (st)
            return fail(st);
        for (int i = 0; i < n; ++i) {
            const double a[2] = {uA[i], vA[i]}, b[2] = {uB[i], vB[i]};
            if (!seed(pa, pb, a, b))
                return fail(st);
        }
    }
}

} // extern "C"
