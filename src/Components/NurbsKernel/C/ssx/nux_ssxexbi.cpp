// Edge crossings of a surface/surface run distributed into span pairs.
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

namespace {

double ssxexbi_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double ssxexbi_len(const double *a) { return std::sqrt(ssxexbi_dot(a, a)); }

void ssxexbi_mid(const double *a, const double *b, double *m)
{
    for (int k = 0; k < 3; ++k)
        m[k] = 0.5 * (a[k] + b[k]);
}

// Distance between the midpoints of (a0, a1) and (b0, b1).
double ssxexbi_mid_dist(const double *a0, const double *a1, const double *b0, const double *b1)
{
    double ma[3], mb[3], d[3];
    ssxexbi_mid(a0, a1, ma);
    ssxexbi_mid(b0, b1, mb);
    for (int k = 0; k < 3; ++k)
        d[k] = ma[k] - mb[k];
    return ssxexbi_len(d);
}

void ssxexbi_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// The surface whose leaf owns the edge, and the other one.
NUX_SURFACE *ssxexbi_edge_srf(const NUX_XSS_HSPSP *h, int side) { return side ? h->srfA : h->srfB; }

NUX_SURFACE *ssxexbi_other_srf(const NUX_XSS_HSPSP *h, int side) { return side ? h->srfB : h->srfA; }

// The evaluation quadrant of (u, v) in the bispan: the corner it is
// nearer to, ties to the upper end.
int ssxexbi_quadrant(const NUX_SNODE *n, const double *uv)
{
    // A missing neighbour gives zero width in that direction, and a point there goes to the upper
    // end. Quadrants run counterclockwise from the lower corner: uv = (0.2, 0.9) in the unit
    // square is nearer to lower u and upper v and gives 4.
    const double u0 = *n->u, u1 = n->unext ? *n->unext->u : u0, v0 = *n->v, v1 = n->vnext ? *n->vnext->v : v0;
    const bool lo_u = uv[0] - u0 < u1 - uv[0], lo_v = uv[1] - v0 < v1 - uv[1];
    if (lo_u)
        return lo_v ? 1 : 4;
    return lo_v ? 2 : 3;
}

// Every bispan node along domain edge e of srf, first to last.
template <class F> void ssxexbi_walk_pole_edge(NUX_SURFACE *s, int e, F fn)
{
    if (!s || !s->node0 || !s->noden)
        return;
    // The walk starts at the bispan of the domain's lower corner, which also moves s->node. For
    // edge 1 it first steps to the last bispan in u, for edge 2 to the last in v, since those
    // edges lie at the upper ends.
    nux_find_snode(*s->node0->u, *s->node0->v, s);
    NUX_SNODE *n = s->node;
    if (e == 1)
        while (NUX_SNODE *m = nux_srf_next_node(s, n, 1))
            n = m;
    if (e == 2)
        while (NUX_SNODE *m = nux_srf_next_node(s, n, 0))
            n = m;
    for (; n; n = nux_srf_next_node(s, n, e == 0 || e == 2))
        fn(n);
}

// The member of ring nearest by metric among those pred keeps, first in
// ring order on ties; null when none.
template <class T, class P, class M> T *ssxexbi_nearest(T *ring, P pred, M metric, double *dist)
{
    // dist becomes 0 when no member qualifies, so a caller has to check the returned pointer
    // before using the distance.
    T *best = nullptr;
    double bd = 0.0;
    if (T *r = ring)
        do {
            if (pred(r)) {
                const double e = metric(r);
                if (!best || e < bd)
                    best = r, bd = e;
            }
            r = r->next;
        } while (r && r != ring);
    if (dist)
        *dist = bd;
    return best;
}

// A new point of a branch through a pole with direction dV (forward: a
// start), unless ring holds one of the same sense running alike; null
// then. The caller fills both surfaces' data.
NUX_XSSD *ssxexbi_branch_pt(NUX_XSSD *ring, bool fwd, const double *dir, const double *V, NUX_XSS_SPASPB *owner,
                            int V_id)
{
    const double s = fwd ? 1.0 : -1.0;
    const double dV[3] = {s * dir[0], s * dir[1], s * dir[2]};
    if (NUX_XSSD *x = ring)
        do {
            // A point is a repeat only if its sense matches too, so a start and an end may share a
            // direction. dir should be a unit vector, as the dot product is compared with
            // NUX_tol_parall as a cosine.
            if ((x->s_e_i < 0) == fwd && ssxexbi_dot(x->dV, dV) > NUX_tol_parall)
                return nullptr;
            x = x->next;
        } while (x != ring);
    NUX_XSSD *x = nux_bld_xssd(nullptr);
    x->spsp = owner;
    x->V_id = V_id;
    x->s_e_i = fwd ? -2 : 2;
    std::memcpy(x->V, V, sizeof x->V);
    std::memcpy(x->dV, dV, sizeof x->dV);
    return x;
}

// One side of a branch point: the node of uv on srf, uv, and duv turned
// with the point's sense.
void ssxexbi_branch_side(NUX_XSS_PTDAT *d, NUX_SURFACE *srf, NUX_SNODE *node, const double *uv, const double *duv,
                         bool fwd, int sing)
{
    // A pole side passes no node, so the bispan is looked up from uv, which changes srf->node. A
    // regular side passes its own holder, since a point on a knot line belongs to several bispans
    // and a lookup would settle on one.
    if (!node) {
        nux_find_snode(uv[0], uv[1], srf);
        node = srf->node;
    }
    const double s = fwd ? 1.0 : -1.0;
    d->node = node;
    d->pV[0] = uv[0], d->pV[1] = uv[1];
    d->dpV[0] = s * duv[0], d->dpV[1] = s * duv[1];
    d->sing = sing;
}

// What the passes share: the run and the counter that numbers crossings. The counter is raised
// once per crossing and before use, so copies of one crossing in several span pairs carry the same
// V_id.
struct SsxexbiCtx {
    NUX_XSS_HSPSP *h;
    int *counter;
};

// sp must not be null, because its ring is addressed at once. A corner of -1 goes with a point on
// a pole edge.
NUX_XSS_INACT *ssxexbi_add_inact(NUX_XSS_SPASPB *sp, int V_id, const double *Va, const double *Vb, const double *pVa,
                                 const double *pVb, int cornerA, int edgeA, int cornerB, int edgeB, int singA,
                                 int singB, int type)
{
    NUX_XSS_INACT *q = nux_bld_xss_inact(&sp->inact0);
    q->V_id = V_id;
    std::memcpy(q->Va, Va, sizeof q->Va);
    std::memcpy(q->Vb, Vb, sizeof q->Vb);
    std::memcpy(q->pVa, pVa, sizeof q->pVa);
    std::memcpy(q->pVb, pVb, sizeof q->pVb);
    const double d[3] = {Va[0] - Vb[0], Va[1] - Vb[1], Va[2] - Vb[2]};
    q->dist = ssxexbi_len(d);
    q->cornerA = cornerA;
    q->edgeA = edgeA;
    q->cornerB = cornerB;
    q->edgeB = edgeB;
    q->singA = singA;
    q->singB = singB;
    q->type = type;
    return q;
}

// The bispans of srf holding (u, v) of node with the point's parameters
// in each.
int ssxexbi_holders(NUX_SURFACE *s, NUX_SNODE *node, const double *uv, NUX_SNODE **n, double *u, double *v)
{
    n[0] = node;
    u[0] = uv[0];
    v[0] = uv[1];
    return nux_equiv_uv_nodes(s, n, u, v);
}

// Inactive points of one special crossing in every span pair holding it.
void ssxexbi_to_inact(NUX_XSS_HSPSP *h, const NUX_XSS_EXBIDAT *d, int V_id)
{
    NUX_SURFACE *A = h->srfA, *B = h->srfB;
    NUX_SNODE *na0[2], *nb0[2];
    double uvA[4], uvB[4], PA[3], PB[3];
    int edges[2];
    // Up to two entries come back, but only the first is used: ssxexbi_holders finds the remaining
    // bispans from it.
    nux_xss_exbi_get_uv(h, d, na0, nb0, uvA, uvB, PA, PB, edges);
    int fa[4] = {0, 0, 0, 0}, fb[4] = {0, 0, 0, 0};
    const int sa = nux_q_srf_singular_pt(A, uvA[0], uvA[1], fa);
    const int sb = nux_q_srf_singular_pt(B, uvB[0], uvB[1], fb);
    NUX_SNODE *na[4], *nb[4];
    double ua[4], va[4], ub[4], vb[4];
    // At a pole the parameters do not single out a bispan, so no holders are sought and the
    // collapsed edges are walked instead.
    const int ka = sa ? 0 : ssxexbi_holders(A, na0[0], uvA, na, ua, va);
    const int kb = sb ? 0 : ssxexbi_holders(B, nb0[0], uvB, nb, ub, vb);
    if (!sa && !sb) {
        // Corner and edge numbers are set anew for each bispan, since the same point is a
        // different corner in a neighbour.
        for (int i = 0; i < ka; ++i)
            for (int j = 0; j < kb; ++j) {
                int cA, eA, cB, eB;
                nux_set_uv_corner_edge(na[i], ua[i], va[i], &cA, &eA);
                nux_set_uv_corner_edge(nb[j], ub[j], vb[j], &cB, &eB);
                const double pa[2] = {ua[i], va[i]}, pb[2] = {ub[j], vb[j]};
                ssxexbi_add_inact(nux_xss_find_AB(h, na[i], nb[j], nullptr), V_id, PA, PB, pa, pb, cA, eA, cB, eB, 0, 0,
                                  d->type);
            }
        return;
    }
    if (sa && !sb) {
        // The point goes to each bispan along a collapsed edge of A, with the edge's mid
        // parameters standing for the arbitrary position along the pole. A pole edge of 3 bispans
        // and 2 holders on B yield 6 points with one V_id.
        for (int e = 0; e < 4; ++e)
            if (fa[e])
                for (int j = 0; j < kb; ++j)
                    ssxexbi_walk_pole_edge(A, e, [&](NUX_SNODE *n) {
                        double pa[2];
                        nux_get_e_uvmid(n, e, &pa[0], &pa[1]);
                        int cB, eB;
                        nux_set_uv_corner_edge(nb[j], ub[j], vb[j], &cB, &eB);
                        const double pb[2] = {ub[j], vb[j]};
                        ssxexbi_add_inact(nux_xss_find_AB(h, n, nb[j], nullptr), V_id, PA, PB, pa, pb, -1, e, cB, eB,
                                          1, 0, d->type);
                    });
        return;
    }
    if (!sa && sb) {
        // Mirror of the case above: A's holders keep their corner and edge numbers, and B's edge
        // is walked.
        for (int f = 0; f < 4; ++f)
            if (fb[f])
                for (int i = 0; i < ka; ++i)
                    ssxexbi_walk_pole_edge(B, f, [&](NUX_SNODE *n) {
                        double pb[2];
                        nux_get_e_uvmid(n, f, &pb[0], &pb[1]);
                        int cA, eA;
                        nux_set_uv_corner_edge(na[i], ua[i], va[i], &cA, &eA);
                        const double pa[2] = {ua[i], va[i]};
                        ssxexbi_add_inact(nux_xss_find_AB(h, na[i], n, nullptr), V_id, PA, PB, pa, pb, cA, eA, -1, f,
                                          0, 1, d->type);
                    });
        return;
    }
    // With poles on both surfaces, each bispan along A's edge is paired with each along B's, and
    // the points get type 1 whatever d->type holds.
    for (int e = 0; e < 4; ++e)
        for (int f = 0; f < 4; ++f)
            if (fa[e] && fb[f])
                ssxexbi_walk_pole_edge(A, e, [&](NUX_SNODE *m) {
                    ssxexbi_walk_pole_edge(B, f, [&](NUX_SNODE *n) {
                        double pa[2], pb[2];
                        nux_get_e_uvmid(m, e, &pa[0], &pa[1]);
                        nux_get_e_uvmid(n, f, &pb[0], &pb[1]);
                        ssxexbi_add_inact(nux_xss_find_AB(h, m, n, nullptr), V_id, PA, PB, pa, pb, -1, e, -1, f, 1, 1,
                                          1);
                    });
                });
}

// Walks the csxd rings of one tree's leaf pairs: fn(span pair, datum
// without type, edge curve, other patch); a false return ends the walk.
template <class F> bool ssxexbi_walk_tree(NUX_XSS_HSPSP *h, int side, F fn)
{
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(side ? h->treeA : h->treeB); l; l = nux_xss_tree_next_leaf(l))
        for (NUX_XSS_TPAIR *p = l->pairs; p; p = p->next) {
            // Side 1 walks tree A, side 0 tree B; nux_xss_find_AB takes A's node first, so the two
            // are put in order here.
            NUX_XSS_SPASPB *sp =
                nux_xss_find_AB(h, side ? l->node : p->leaf->node, side ? p->leaf->node : l->node, nullptr);
            for (int e = 0; e < 4; ++e) {
                NUX_CSXD_EPS *ring = p->csx[e];
                if (!ring)
                    continue;
                NUX_PLY *ply = l->edge[e];
                // crv stays null when the edge has neither curve, and nux_xss_get_exbi_type then
                // skips its tangency test.
                NUX_SPLINE *crv = ply ? (ply->bez ? ply->bez : ply->bezh) : nullptr;
                NUX_XSS_EXBIDAT d;
                nux_set_exbidat(&d, side, l, p, e, nullptr, 0);
                if (!fn(sp, d, ring, crv))
                    return false;
            }
        }
    return true;
}

// Special crossings of one tree become inactive points.
void ssxexbi_inact_pass(SsxexbiCtx &c, int side)
{
    NUX_XSS_HSPSP *h = c.h;
    NUX_SURFACE *O = ssxexbi_other_srf(h, side);
    ssxexbi_walk_tree(h, side, [&](NUX_XSS_SPASPB *sp, NUX_XSS_EXBIDAT d, NUX_CSXD_EPS *ring, NUX_SPLINE *crv) {
        // Types are taken in rising order, one sweep of the ring for each, so a crossing of type 1
        // is recorded before one of type 4 close by is looked at. The later one then finds an
        // inactive point of type 4 or less within NUX_tol_dist and is skipped.
        for (int j = 1; j <= 5; ++j) {
            NUX_CSXD_EPS *x = ring;
            do {
                if (std::fabs(x->dist) < NUX_tol_dist && nux_xss_get_exbi_type(x, crv, O) == j) {
                    d.csxd = x;
                    d.type = j;
                    double di = 0.0, dc = 0.0;
                    const bool near_inact = nux_find_near_inact_to_exbi(sp->inact0, j, &d, &di) && di < NUX_tol_dist;
                    // Within ten times the tolerance of a touching common normal no inactive point
                    // is made; that normal already stands for the contact.
                    const bool near_cn =
                        nux_find_near_cnorm_to_csxd(sp->cnormd0, x, &dc) && dc < 10.0 * NUX_tol_dist;
                    if (!near_inact && !near_cn)
                        ssxexbi_to_inact(h, &d, ++*c.counter);
                }
                x = x->next;
            } while (x && x != ring);
        }
        return true;
    });
}

// A transversal crossing at the inactive point P.
int ssxexbi_at_inact(NUX_XSS_HSPSP *h, const NUX_XSS_EXBIDAT *d, const NUX_XSS_INACT *P)
{
    NUX_SURFACE *A = h->srfA, *B = h->srfB;
    const bool bnd = nux_q_exbi_on_bound(h, d) != 0;
    // An id already in undist0 means an earlier crossing made this point active, so no second pair
    // is built. If the new crossing lies on the domain boundary, the codes keep their sign and
    // become -2 or 2; points at a pole are left as they are.
    if (nux_q_Vid_in_xssdl(h->undist0, P->V_id)) {
        if (bnd && !P->singA && !P->singB)
            if (NUX_XSSD *x = h->undist0)
                do {
                    if (x->V_id == P->V_id)
                        x->s_e_i = x->s_e_i < 0 ? -2 : (x->s_e_i > 0 ? 2 : x->s_e_i);
                    x = x->next;
                } while (x != h->undist0);
        return 0;
    }
    NUX_XSSD *ring = nullptr;
    if (!P->singA && !P->singB) {
        const double *C = d->csxd->C, *S = d->csxd->S;
        const double *Pa = d->side ? C : S, *Pb = d->side ? S : C;
        // Four pairs of starting positions are tried in turn: the inactive point's own two, A's
        // twice, B's twice, and the crossing's pair. The first result that brings the surfaces
        // within NUX_tol_dist ends the loop; a negative answer gives up at once.
        const double *starts[4][2] = {{P->Va, P->Vb}, {P->Va, P->Va}, {P->Vb, P->Vb}, {Pa, Pb}};
        double uvA[2], uvB[2], QA[3], QB[3], moved = 0.0;
        bool ok = false;
        for (int k = 0; k < 4 && !ok; ++k) {
            const int r = nux_uvuv_to_ss_it(A, B, P->pVa, P->pVb, starts[k][0], starts[k][1], uvA, uvB, QA, QB, &moved);
            if (r < 0)
                return 0;
            const double g[3] = {QA[0] - QB[0], QA[1] - QB[1], QA[2] - QB[2]};
            ok = r > 0 && ssxexbi_len(g) < NUX_tol_dist;
        }
        if (!ok)
            return 0;
        nux_find_snode(uvA[0], uvA[1], A);
        nux_find_snode(uvB[0], uvB[1], B);
        int st = 0;
        // Side -1 stands for no edge, so no crossing record is needed and s_e_i comes back as 4,
        // to be replaced below.
        NUX_XSSD *x = nux_bld_xssd_exbi(A, B, A->node, B->node, -1, -1, nullptr, uvA, uvB, nullptr, P->V_id, &st);
        if (st || !x)
            return st;
        // One position yields two points, a start with negative s_e_i and an end with positive: -1
        // and 1 inside the domain, -2 and 2 on its boundary.
        NUX_XSSD *y = nux_xssd_copy(x);
        x->s_e_i = bnd ? -2 : -1;
        y->s_e_i = bnd ? 2 : 1;
        ring = nux_xssd_insert(x, y);
    } else if (P->singA && !P->singB) {
        // With a pole on one surface only, the regular one supplies bispan and parameters, and the
        // pole is named by its edge.
        nux_find_snode(P->pVb[0], P->pVb[1], B);
        ring = nux_bld_xssd_sing1(1, A, B, B->node, P->edgeA, P->pVb, nullptr, P->V_id);
    } else if (!P->singA) {
        nux_find_snode(P->pVa[0], P->pVa[1], A);
        ring = nux_bld_xssd_sing1(0, A, B, A->node, P->edgeB, P->pVa, nullptr, P->V_id);
    } else {
        ring = nux_bld_xssd_singAB(A, B, P->edgeA, P->edgeB, nullptr, P->V_id);
    }
    // These points have no owning span pair, so they wait in the run's undist0 and not in a pair's
    // xssd0.
    h->undist0 = nux_xssd_insert(h->undist0, ring);
    return 0;
}

// Transversal crossings of one tree; false with *status on a status.
bool ssxexbi_regular_pass(SsxexbiCtx &c, int side, int *status)
{
    NUX_XSS_HSPSP *h = c.h;
    return ssxexbi_walk_tree(h, side, [&](NUX_XSS_SPASPB *sp, NUX_XSS_EXBIDAT d, NUX_CSXD_EPS *ring, NUX_SPLINE *) {
        NUX_CSXD_EPS *x = ring;
        do {
            NUX_CSXD_EPS *nx = x->next;
            double dc = 0.0, di = 0.0;
            // Stricter than the inactive pass: the three md flags must be set and the gap may be
            // at most a tenth of NUX_tol_dist.
            if (x->md_C_to_su && x->md_C_to_sv && x->md_S_to_C && std::fabs(x->dist) <= 0.1 * NUX_tol_dist &&
                !(nux_find_near_cnorm_to_csxd(sp->cnormd0, x, &dc) && dc < 10.0 * NUX_tol_dist)) {
                d.csxd = x;
                const NUX_XSS_INACT *P = nux_find_near_inact_to_exbi(sp->inact0, 5, &d, &di);
                int st = 0;
                // A crossing at an inactive point goes on under that point's id; a new id would
                // make two points of one place.
                if (P && di < NUX_tol_dist) {
                    st = ssxexbi_at_inact(h, &d, P);
                } else {
                    const int id = ++*c.counter;
                    NUX_SNODE *na[2], *nb[2];
                    double uvA[4], uvB[4], PA[3], PB[3];
                    int edges[2];
                    const int k = nux_xss_exbi_get_uv(h, &d, na, nb, uvA, uvB, PA, PB, edges);
                    // One crossing gives one point, or two when the edge has a neighbouring
                    // bispan, each with its own bispan's parameters and both under one id.
                    for (int i = 0; i < k && !st; ++i) {
                        NUX_XSS_SPASPB *owner = nux_xss_find_AB(h, na[i], nb[i], nullptr);
                        NUX_XSSD *p = nux_bld_xssd_exbi(h->srfA, h->srfB, na[i], nb[i], side, edges[i], x, uvA + 2 * i,
                                                        uvB + 2 * i, owner, id, &st);
                        // No point and no status means that the surfaces are tangent or a partial
                        // vanishes there, so the walk goes on.
                        if (!p)
                            continue;
                        p->s_e_i = nux_xss_upd_sei_exbi_bnd(h->srfA, h->srfB, na[i], nb[i], side, edges[i], p->s_e_i);
                        nux_xssd_add_to_spAspB(p, owner);
                    }
                }
                if (st) {
                    *status = st;
                    return false;
                }
            }
            x = nx;
        } while (x && x != ring);
        return true;
    });
}

} // namespace

extern "C" {

// The type ranks a crossing by the knots it meets. With a t knot on the edge it is 1, 2 or 3 for
// two, one or no patch knots; without one, two patch knots give 2 and one gives 4. Type 5 marks a
// curve tangent to the patch away from knots, and 0 an ordinary crossing or a null x.
int nux_xss_get_exbi_type(const NUX_CSXD_EPS *x, NUX_SPLINE *edge, NUX_SURFACE *patch)
{
    if (!x)
        return 0;
    const int on = (x->at_u_knot ? 1 : 0) + (x->at_v_knot ? 1 : 0);
    if (x->at_t_knot)
        return on == 2 ? 1 : (on == 1 ? 2 : 3);
    if (on == 2)
        return 2;
    if (on == 1)
        return 4;
    if (x->parallel)
        return 5;
    double P[3], T[3], S[3], N[3];
    if (edge && patch && nux_eval_bs_0_t(x->t, edge, P, T) >= 0 && nux_eval_srf_0_n(x->uv[0], x->uv[1], patch, S, N) >= 0) {
        const double lt = ssxexbi_len(T), ln = ssxexbi_len(N);
        // The quotient is the cosine between the curve's tangent and the patch normal. T = (1, 0,
        // 0.00005) against N = (0, 0, 1) gives 0.00005 and type 5; with 0.001 as the last
        // component the answer is 0. Zero vectors are left out to avoid dividing by zero.
        if (lt > 0.0 && ln > 0.0 && std::fabs(ssxexbi_dot(T, N)) / (lt * ln) < 0.0001)
            return 5;
    }
    return 0;
}

void nux_set_exbidat(NUX_XSS_EXBIDAT *d, int side, NUX_XSS_TNODE *leaf, NUX_XSS_TPAIR *pair, int edge,
                     NUX_CSXD_EPS *csxd, int type)
{
    if (!d)
        return;
    d->side = side;
    d->leaf = leaf;
    d->pair = pair;
    d->edge = edge;
    d->csxd = csxd;
    d->type = type;
}

int nux_q_snode_e_bnd(const NUX_SURFACE *s, const NUX_SNODE *n, int edge)
{
    if (!s || !n || !s->node0 || !s->noden)
        return 0;
    // Knots are compared by address, not by value, so the nodes must point into the same knot
    // storage as node0 and noden. Edge 0 is lower v, 1 upper u, 2 upper v and 3 lower u; the upper
    // ones look at the next node's knot and give 0 without one.
    switch (edge) {
    case 0: return n->v == s->node0->v;
    case 1: return n->unext && n->unext->u == s->noden->u;
    case 2: return n->vnext && n->vnext->v == s->noden->v;
    case 3: return n->u == s->node0->u;
    default: return 0;
    }
}

int nux_q_exbi_on_bound(const NUX_XSS_HSPSP *h, const NUX_XSS_EXBIDAT *d)
{
    if (!h || !d || !d->leaf)
        return 0;
    return nux_q_snode_e_bnd(ssxexbi_edge_srf(h, d->side), d->leaf->node, d->edge);
}

NUX_XSS_INACT *nux_find_near_inact_to_exbi(NUX_XSS_INACT *ring, int max_type, const NUX_XSS_EXBIDAT *d, double *dist)
{
    // Emptying the ring keeps the metric from reading a null crossing.
    if (!d || !d->csxd)
        ring = nullptr;
    return ssxexbi_nearest(
        ring, [&](const NUX_XSS_INACT *q) { return q->type >= 1 && q->type <= max_type; },
        [&](const NUX_XSS_INACT *q) { return ssxexbi_mid_dist(d->csxd->C, d->csxd->S, q->Va, q->Vb); }, dist);
}

NUX_CNORMD *nux_find_near_cnorm_to_csxd(NUX_CNORMD *ring, const NUX_CSXD_EPS *csxd, double *dist)
{
    // Common normals with a gap of NUX_tol_dist or more are passed over, so only touching ones can
    // be found.
    return ssxexbi_nearest(
        csxd ? ring : nullptr, [](const NUX_CNORMD *c) { return std::fabs(c->dist) < NUX_tol_dist; },
        [&](const NUX_CNORMD *c) { return ssxexbi_mid_dist(csxd->C, csxd->S, c->Va, c->Vb); }, dist);
}

NUX_XSSD *nux_find_near_xssd_to_csxd(NUX_XSSD *ring, const NUX_CSXD_EPS *csxd, double *dist)
{
    // These points have a single position, so V is passed twice and the midpoint is V itself.
    return ssxexbi_nearest(
        csxd ? ring : nullptr, [](const NUX_XSSD *) { return true; },
        [&](const NUX_XSSD *x) { return ssxexbi_mid_dist(csxd->C, csxd->S, x->V, x->V); }, dist);
}

int nux_q_Vid_in_xssdl(const NUX_XSSD *ring, int V_id)
{
    if (const NUX_XSSD *x = ring)
        do {
            if (x->V_id == V_id)
                return 1;
            x = x->next;
        } while (x && x != ring);
    return 0;
}

// Returns the number of entries filled: 0 for an incomplete datum, 1, or 2 when the edge has a
// neighbouring bispan. nodeA, nodeB and edges need room for 2 entries, uvA and uvB for 4 doubles,
// and entry i of one surface belongs to entry i of the other.
int nux_xss_exbi_get_uv(NUX_XSS_HSPSP *h, const NUX_XSS_EXBIDAT *d, NUX_SNODE **nodeA, NUX_SNODE **nodeB,
                        double *uvA, double *uvB, double *PA, double *PB, int *edges)
{
    if (!h || !d || !d->leaf || !d->pair || !d->pair->leaf || !d->csxd)
        return 0;
    const NUX_CSXD_EPS *x = d->csxd;
    NUX_SURFACE *E = ssxexbi_edge_srf(h, d->side);
    NUX_SNODE *En = d->leaf->node, *On = d->pair->leaf->node;
    NUX_SNODE **nE = d->side ? nodeA : nodeB, **nO = d->side ? nodeB : nodeA;
    double *uvE = d->side ? uvA : uvB, *uvO = d->side ? uvB : uvA;
    std::memcpy(d->side ? PA : PB, x->C, 3 * sizeof(double));
    std::memcpy(d->side ? PB : PA, x->S, 3 * sizeof(double));
    nE[0] = En;
    nO[0] = On;
    nux_get_uv_from_t(En, d->edge, x->t, uvE);
    uvO[0] = x->uv[0];
    uvO[1] = x->uv[1];
    edges[0] = d->edge;
    NUX_SNODE *nb = nullptr;
    int oe = -1;
    if (!nux_get_neighbor_snode(E, En, d->edge, &nb, &oe) || !nb)
        return 1;
    nE[1] = nb;
    nO[1] = On;
    // The neighbour may number the shared edge differently, so its parameters come from its own
    // edge oe at the same t. The other surface's bispan and parameters are repeated.
    nux_get_uv_from_t(nb, oe, x->t, uvE + 2);
    uvO[2] = x->uv[0];
    uvO[3] = x->uv[1];
    edges[1] = oe;
    return 2;
}

// Tells whether the intersection, directed along N_B x N_A as in nux_bld_xssd_exbi, enters the
// edge's bispan (-1), leaves it (1) or runs along the edge within tolerance (4). 3 means it cannot
// be told: no crossing, the parallel flag, a failed evaluation or a vanishing edge tangent.
int nux_xss_set_sei_exbi(NUX_SURFACE *A, NUX_SURFACE *B, NUX_SNODE *nodeA, NUX_SNODE *nodeB, int side, int edge,
                         const NUX_CSXD_EPS *x)
{
    if (!x || x->parallel)
        return 3;
    NUX_SURFACE *E = side ? A : B, *O = side ? B : A;
    NUX_SNODE *En = side ? nodeA : nodeB;
    double uv[2], P[3], Su[3], Sv[3], N[3];
    nux_get_uv_from_t(En, edge, x->t, uv);
    if (nux_eval_srf_1(uv[0], uv[1], E, P, Su, Sv) < 0)
        return 3;
    double D[3];
    const double *src = edge == 0 || edge == 2 ? Su : Sv;
    // Reversing edges 2 and 3 makes D run counterclockwise round the bispan, so the interior lies
    // on its left and one sign rule fits the four edges.
    const double sg = edge >= 2 ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k)
        D[k] = sg * src[k];
    const double lD = ssxexbi_len(D);
    if (lD < NUX_tol_dist || nux_eval_srf_n(x->uv[0], x->uv[1], O, N) < 0)
        return 3;
    double d = ssxexbi_dot(N, D);
    // For side 1, (N_B x N_A).(N_A x D) reduces to -N_B.D, while for side 0 the matching product
    // is N_A.D, hence the flip. On edge 0 of a plane A with N_A = (0, 0, 1), D = (1, 0, 0) and N =
    // (-1, 0, 0), d becomes 1 and the answer -1: the direction (0, 1, 0) points into A.
    if (side)
        d = -d;
    // D is not normalised, so the bound grows with its length.
    const double b = NUX_tol_machsqrt * lD;
    return d < -b ? 1 : (d > b ? -1 : 4);
}

int nux_xss_upd_sei_exbi_bnd(NUX_SURFACE *A, NUX_SURFACE *B, NUX_SNODE *nodeA, NUX_SNODE *nodeB, int side, int edge,
                             int sei)
{
    // Codes 3 and 4 say neither enter nor leave and pass unchanged; 1 and -1 double to 2 and -2 on
    // a domain boundary edge.
    if (sei != 1 && sei != -1)
        return sei;
    return nux_q_snode_e_bnd(side ? A : B, side ? nodeA : nodeB, edge) ? 2 * sei : sei;
}

// Null with status 0 is a regular outcome (a missing argument, vanishing partials, nearly parallel
// normals), while null with a status reports a failed evaluation or conversion, so callers test
// both. The point is only tagged with owner; putting it into a ring is left to the caller.
NUX_XSSD *nux_bld_xssd_exbi(NUX_SURFACE *A, NUX_SURFACE *B, NUX_SNODE *nodeA, NUX_SNODE *nodeB, int side, int edge,
                            const NUX_CSXD_EPS *csxd, const double *uvA, const double *uvB, NUX_XSS_SPASPB *owner,
                            int V_id, int *status)
{
    if (status)
        *status = 0;
    if (!A || !B || !nodeA || !nodeB || !uvA || !uvB)
        return nullptr;
    double D[2][6][3], N[2][3];
    NUX_SURFACE *S[2] = {A, B};
    NUX_SNODE *n[2] = {nodeA, nodeB};
    const double *uv[2] = {uvA, uvB};
    for (int s = 0; s < 2; ++s) {
        const int q = ssxexbi_quadrant(n[s], uv[s]);
        double *out[6] = {D[s][0], D[s][1], D[s][2], D[s][3], D[s][4], D[s][5]};
        if (nux_eval2_n(uv[s][0], uv[s][1], S[s], q, 2, out) < 0) {
            if (status)
                *status = 1;
            return nullptr;
        }
        // A vanishing partial (a pole) is replaced by the second one.
        if (ssxexbi_len(D[s][1]) < NUX_tol_dist)
            std::memcpy(D[s][1], D[s][3], sizeof D[s][1]);
        if (ssxexbi_len(D[s][2]) < NUX_tol_dist)
            std::memcpy(D[s][2], D[s][5], sizeof D[s][2]);
        if (ssxexbi_len(D[s][1]) < NUX_tol_dist || ssxexbi_len(D[s][2]) < NUX_tol_dist)
            return nullptr;
    }
    for (int s = 0; s < 2; ++s)
        if (nux_eval2_normal(uv[s][0], uv[s][1], S[s], ssxexbi_quadrant(n[s], uv[s]), N[s]) < 0) {
            if (status)
                *status = 1;
            return nullptr;
        }
    double T[3], dV[3];
    // The order N_B x N_A fixes the sense of the curve, and nux_xss_set_sei_exbi relies on it;
    // swapping the factors would turn starts into ends.
    ssxexbi_cross(N[1], N[0], T);
    if (ssxexbi_len(T) <= NUX_tol_machsqrt)
        return nullptr;
    int flag = 0;
    nux_V_unit(T, dV, 3, &flag);
    double dp[2][2];
    int err = flag ? 1 : 0;
    for (int s = 0; s < 2 && !err; ++s)
        nux_set_ssx_pdir(dV, D[s][1], D[s][2], dp[s], &err);
    if (err) {
        if (status)
            *status = err;
        return nullptr;
    }
    NUX_XSSD *x = nux_bld_xssd(nullptr);
    x->spsp = owner;
    x->V_id = V_id;
    ssxexbi_mid(D[0][0], D[1][0], x->V);
    std::memcpy(x->dV, dV, sizeof x->dV);
    NUX_XSS_PTDAT *pd[2] = {&x->A, &x->B};
    for (int s = 0; s < 2; ++s) {
        pd[s]->node = n[s];
        pd[s]->pV[0] = uv[s][0];
        pd[s]->pV[1] = uv[s][1];
        pd[s]->dpV[0] = dp[s][0];
        pd[s]->dpV[1] = dp[s][1];
    }
    x->s_e_i = side == -1 ? 4 : nux_xss_set_sei_exbi(A, B, nodeA, nodeB, side, edge, csxd);
    return x;
}

void nux_xssd_add_to_spAspB(NUX_XSSD *x, NUX_XSS_SPASPB *sp)
{
    if (!x || !sp)
        return;
    sp->xssd0 = nux_xssd_insert(sp->xssd0, x);
}

// sing 1 puts the pole on A, 0 on B; edge is the collapsed edge, while node and uv belong to the
// regular surface. Branches are gathered over the bispans holding uv, and ssxexbi_branch_pt drops
// those met again from a neighbour.
NUX_XSSD *nux_bld_xssd_sing1(int sing, NUX_SURFACE *A, NUX_SURFACE *B, NUX_SNODE *node, int edge, const double *uv,
                             NUX_XSS_SPASPB *owner, int V_id)
{
    NUX_SURFACE *Sg = sing ? A : B, *R = sing ? B : A;
    if (!Sg || !R || !node || !uv)
        return nullptr;
    double V[3];
    if (nux_eval_srf_0(uv[0], uv[1], R, V) < 0)
        return nullptr;
    NUX_SNODE *nr[4];
    double ur[4], vr[4];
    const int k = ssxexbi_holders(R, node, uv, nr, ur, vr);
    NUX_XSSD *ring = nullptr;
    for (int i = 0; i < k; ++i) {
        // nux_xss_at_singA takes no node, so the holder being treated is set on R beforehand.
        R->node = nr[i];
        int code = -1;
        NUX_XSS_SING_PT *list = nux_xss_at_singA(Sg, edge, R, ur[i], vr[i], &code);
        for (NUX_XSS_SING_PT *b = code == 0 ? list : nullptr; b; b = b->next) {
            // The sign has to flip across the branch, from 1 to -1 or back; a zero or a repeated
            // sign is rejected.
            const bool sgn_ok =
                (b->sgn_before == 1 && b->sgn_after == -1) || (b->sgn_before == -1 && b->sgn_after == 1);
            if (!b->sense || b->kind != 1 || b->degen || !sgn_ok)
                continue;
            // nux_xss_at_singA is given the pole surface first. When that is B, the surfaces have
            // changed places and the sense is reversed, so sense 1 is then a backward branch.
            const bool fwd = sing ? b->sense == 1 : b->sense != 1;
            NUX_XSSD *x = ssxexbi_branch_pt(ring, fwd, b->dir, V, owner, V_id);
            if (!x)
                continue;
            const double ruv[2] = {ur[i], vr[i]};
            ssxexbi_branch_side(sing ? &x->A : &x->B, Sg, nullptr, b->uvA, b->duvA, fwd, 1);
            ssxexbi_branch_side(sing ? &x->B : &x->A, R, nr[i], ruv, b->duvB, fwd, 0);
            ring = nux_xssd_insert(ring, x);
        }
        // The list is released for each holder, even when code is not 0 and no entry was read.
        void *l = list;
        nux_db_xss_sing_pt_lst(&l);
    }
    return ring;
}

NUX_XSSD *nux_bld_xssd_singAB(NUX_SURFACE *A, NUX_SURFACE *B, int edgeA, int edgeB, NUX_XSS_SPASPB *owner, int V_id)
{
    if (!A || !B || edgeA < 0 || edgeA > 3 || edgeB < 0 || edgeB > 3)
        return nullptr;
    double PA[3], PB[3], V[3];
    NUX_SURFACE *S[2] = {A, B};
    const int e[2] = {edgeA, edgeB};
    double *P[2] = {PA, PB};
    for (int s = 0; s < 2; ++s) {
        nux_find_snode(*S[s]->node0->u, *S[s]->node0->v, S[s]);
        double u, v;
        nux_get_e_uvmid(S[s]->node, e[s], &u, &v);
        if (nux_eval_srf_0(u, v, S[s], P[s]) < 0)
            return nullptr;
    }
    ssxexbi_mid(PA, PB, V);
    int code = -1;
    NUX_XSS_SING_PT *list = nux_xss_at_singAB(A, edgeA, B, edgeB, &code);
    NUX_XSSD *ring = nullptr;
    auto sgn_ok = [](int b, int a) { return (b == 1 && a == -1) || (b == -1 && a == 1); };
    for (NUX_XSS_SING_PT *b = code == 0 ? list : nullptr; b; b = b->next) {
        // Both sign pairs have to flip here: (1, -1) with (-1, 1) passes, (1, -1) with (1, 1) does
        // not.
        if (!b->sense || b->kind != 2 || b->degen || !sgn_ok(b->sgn_before, b->sgn_after) ||
            !sgn_ok(b->sgnB_before, b->sgnB_after))
            continue;
        const bool fwd = b->sense == 1;
        NUX_XSSD *x = ssxexbi_branch_pt(ring, fwd, b->dir, V, owner, V_id);
        if (!x)
            continue;
        ssxexbi_branch_side(&x->A, A, nullptr, b->uvA, b->duvA, fwd, 1);
        ssxexbi_branch_side(&x->B, B, nullptr, b->uvB, b->duvB, fwd, 0);
        ring = nux_xssd_insert(ring, x);
    }
    void *l = list;
    nux_db_xss_sing_pt_lst(&l);
    return ring;
}

// Four stages: inactive points from A's edges, then from B's, then transversal crossings from A's
// edges, then from B's. The inactive points of both sides must exist before a transversal crossing
// looks for one nearby, and the span pairs' cnormd0 rings should be filled beforehand, as both
// passes compare with them. Status is -1 on an abort, otherwise that of the first crossing that
// fails.
void nux_xss_dstrb_exbi(NUX_XSS_HSPSP *Hspsp, int *counter, int *status)
{
    if (status)
        *status = 0;
    if (!Hspsp || !counter)
        return;
    SsxexbiCtx c{Hspsp, counter};
    int st = 0;
    for (int stage = 0; stage < 4; ++stage) {
        if (nux_check_abort()) {
            if (status)
                *status = -1;
            return;
        }
        const int side = stage % 2 == 0 ? 1 : 0;
        if (stage < 2) {
            ssxexbi_inact_pass(c, side);
        } else if (!ssxexbi_regular_pass(c, side, &st)) {
            if (status)
                *status = st;
            return;
        }
    }
}

} // extern "C"
