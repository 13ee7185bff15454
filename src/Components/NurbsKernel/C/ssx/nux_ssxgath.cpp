// Edge/patch gathering of a surface/surface run.
#include "NurbsKernel/C/ssx/nux_ssxgath.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/intersect/nux_csxpb.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_plypair.h"
#include "NurbsKernel/C/intersect/nux_plyx.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/queries/nux_ptsply.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

extern "C" {

// The result is passed to nux_x_ply_biply_eps_ge as its last flag before the status. Patch types 1
// and 21 give 1 for an edge of any m, while types 2 to 5 also need m below 3, so m = 2 on type 4
// gives 1 and m = 3 gives 0. A null argument, or an edge that nux_q_bs_prc accepts, gives 0 before
// the type is read.
int nux_q_Bez_biBez_spec(const NUX_SPLINE *edge, NUX_SURFACE *patch)
{
    if (!edge || !patch || nux_q_bs_prc(edge))
        return 0;
    const int t = nux_get_srf_type(patch);
    if (t == 1 || t == 21)
        return 1;
    return t >= 2 && t <= 5 && edge->m < 3 ? 1 : 0;
}

// Overwrites ctype from the edge's own form and the type of the surface it bounds. A non-rational
// edge with m = 1 gets 1 whatever the surface. On type 6 a rational edge with m = 2 gets 3 when it
// runs along v and 0 when it runs along u.
void nux_Bez_from_biBez_set_type(NUX_SPLINE *edge, int along_u, int stype)
{
    if (!edge)
        return;
    if (edge->m == 1 && edge->rat == 0) {
        edge->ctype = 1;
        return;
    }
    const bool round = (stype >= 2 && stype <= 5) || (stype == 6 && edge->rat != 0 && edge->m == 2 && !along_u);
    edge->ctype = round ? 3 : 0;
}

} // extern "C"


// The cache keeps the kernel's point records in its own, identical layout.
static_assert(sizeof(NUX_XSS_PONCRV) == sizeof(NUX_PT_ON_BS_DATA), "point-on-curve layouts differ");
// The size is all that is compared here. Records are also handed to the kernel by
// reinterpret_cast, so the members must keep the same order and types in both structs, which these
// asserts do not check.
static_assert(sizeof(NUX_XSS_PONSRF) == sizeof(NUX_PT_ON_SRF_DATA), "point-on-surface layouts differ");

namespace {

// The zero fill is part of the contract: callers rely on null pointers and zero state codes in a
// new record. T must be a plain struct, since no constructor runs.
template <class T> T *ssxgath_alloc()
{
    T *r = static_cast<T *>(nux_al_mem(static_cast<int>(sizeof(T))));
    std::memset(static_cast<void *>(r), 0, sizeof(T));
    return r;
}

// The end_ members fill the knot half of the record and the in_ members the interior half. Both
// halves are copied even when their flag is 0, so readers must test at_knot or perp before using
// the values.
void ssxgath_crv_copy(NUX_XSS_PONCRV *d, const NUX_PT_ON_BS_DATA &s)
{
    d->at_knot = s.end_hit;
    d->s = s.end_t;
    std::memcpy(d->S, s.end_P, sizeof d->S);
    d->dS = s.end_d;
    d->perp = s.in_flag;
    d->t = s.in_t;
    std::memcpy(d->T, s.in_P, sizeof d->T);
    d->dT = s.in_d;
}

// A new node is a ring of one, linked to itself both ways, so the insertion code needs no special
// case for a single element. Its child pointer is null from the zero fill.
NUX_XSS_VE_LVL *ssxgath_new_lvl(void *parent, double key)
{
    NUX_XSS_VE_LVL *r = ssxgath_alloc<NUX_XSS_VE_LVL>();
    r->parent = parent;
    r->prev = r->next = r;
    r->key = key;
    return r;
}

// The record of key in the ascending ring at *head (head smallest).
template <class T> T *ssxgath_level(T **head, void *parent, double key, bool find_only, T *(*make)(void *, double))
{
    // Keys are matched by exact equality, with no tolerance, so callers must pass parameter values
    // taken unchanged from the surface nodes.
    T *h = *head;
    T *before = nullptr;
    if (h) {
        T *t = h->prev;
        if (h->key == key)
            return h;
        if (t->key == key)
            return t;
        // The scan runs just for keys strictly between head and tail; outside that range the place
        // is already known. In a ring 0, 0.5, 1 the key 0.25 stops at 0.5 and is linked in front
        // of it.
        if (key > h->key && key < t->key)
            for (T *r = h->next; r != h; r = r->next) {
                if (r->key == key)
                    return r;
                if (r->key > key) {
                    before = r;
                    break;
                }
            }
    }
    if (find_only)
        return nullptr;
    T *n = make(parent, key);
    if (!h) {
        *head = n;
        return n;
    }
    T *at = before ? before : h; // after the tail means before the head
    n->next = at;
    n->prev = at->prev;
    at->prev->next = n;
    at->prev = n;
    // Keys below the head and above the tail are linked at the same place in the ring, and this
    // test tells them apart. In a ring 0, 1 the key -1 becomes the new head, while 2 stays as the
    // tail.
    if (key < h->key)
        *head = n;
    return n;
}

double ssxgath_first(const NUX_SURFACE *s, int d) { return d ? *s->node0->v : *s->node0->u; }
double ssxgath_last(const NUX_SURFACE *s, int d) { return d ? *s->noden->v : *s->noden->u; }

// Prefers bez and falls back to bezh, so a null result means that the piece has neither, or that p
// itself is null.
NUX_SPLINE *ssxgath_bez(NUX_PLY *p) { return p ? (p->bez ? p->bez : p->bezh) : nullptr; }

// *status is written just on an error and is otherwise left as it was, so callers must start it at
// 0. Null stands both for an error and for a tree without a cap; the status tells them apart.
NUX_SS_TR *ssxgath_cap_root(NUX_PLY *p, int *status)
{
    int err = 0;
    NUX_SS_TR *t = p ? nux_tree_ply(p, &err) : nullptr;
    if (err && status)
        *status = err;
    return err || !t || !t->cap ? nullptr : t;
}

NUX_SUB_PAT *ssxgath_cake_root(NUX_BIPLY *b, int *status)
{
    int err = 0;
    NUX_SUB_PAT *t = b ? nux_tree_biply(b, &err) : nullptr;
    if (err && status)
        *status = err;
    return err || !t || !t->cake ? nullptr : t;
}

// Squared distance from P to the box, 0 inside or on it. For a box from 0 to 1 on each axis and P
// = (3, 0.5, -1) the sum is 4 + 0 + 1 = 5. Callers compare it with tol * tol, which saves the
// square root.
double ssxgath_box_d2(const nux_mmbox *b, const double *P)
{
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double e = P[k] < b->min[k] ? b->min[k] - P[k] : (P[k] > b->max[k] ? P[k] - b->max[k] : 0.0);
        d2 += e * e;
    }
    return d2;
}

// Corner c0 (start) and c1 (end) of edge l; along u for edges 0 and 2.
const int ssxgath_c0[4] = {0, 1, 3, 0};
// Corners 0 to 3 are (low u, low v), (high u, low v), (high u, high v) and (low u, high v). Edge 2
// therefore goes from corner 3 to corner 2: each edge starts at its lower parameter, in step with
// the direction of its curve piece.
const int ssxgath_c1[4] = {1, 2, 2, 3};

// The patch is keyed by its low corner as it stands. Unlike vertex and edge keys it needs no
// folding at seams or poles, because distinct spans are distinct patches.
void ssxgath_patch_key(const NUX_SNODE *n, double key[2])
{
    key[0] = *n->u;
    key[1] = *n->v;
}

// A lookup that leaves the current record as it was when it misses.
NUX_XSS_VE_VB *ssxgath_peek(NUX_XSS_VE *ve, const double kA[2], const double kB[2])
{
    // nux_xss_ve_find stores its result in ve->leaf, null on a miss. Putting the old record back
    // keeps its ancestors available as a shortcut for the next lookup.
    NUX_XSS_VE_VB *keep = ve->leaf;
    NUX_XSS_VE_VB *vb = nux_xss_ve_find(ve, kA, kB, 1);
    if (!vb)
        ve->leaf = keep;
    return vb;
}

// The cached slot when its state is 1; *hit tells.
template <class T> T *ssxgath_cached(NUX_XSS_VE *ve, const double kA[2], const double kB[2], int bit, T *NUX_XSS_VE_VB::*slot,
                                     bool *hit)
{
    *hit = false;
    NUX_XSS_VE_VB *vb = ssxgath_peek(ve, kA, kB);
    // State 1 means that the answer is known, and the slot may then hold null for a known miss.
    // That is why *hit is reported apart from the returned pointer.
    if (vb && nux_xss_ve_code(vb, bit) == 1) {
        *hit = true;
        return vb->*slot;
    }
    return nullptr;
}

// Keeps a computed answer: a positive one makes the record, a negative
// one is noted only in an existing record.
template <class T> T *ssxgath_keep(NUX_XSS_VE *ve, const double kA[2], const double kB[2], int bit, T *NUX_XSS_VE_VB::*slot,
                                   T *value)
{
    // A miss without a record is not remembered and will be worked out again; this keeps the tree
    // from growing a record for every pair that does not touch. On success the record takes over
    // the pointer.
    NUX_XSS_VE_VB *vb = value ? nux_xss_ve_find(ve, kA, kB, 0) : ssxgath_peek(ve, kA, kB);
    if (!vb)
        return nullptr;
    nux_xss_ve_set_code(vb, bit, 1);
    vb->*slot = value;
    return value;
}

// Either half can qualify by itself, but its distance counts just when its flag is set. The
// comparison is strict, so a distance equal to eps is no hit.
bool ssxgath_crv_hit(const NUX_PT_ON_BS_DATA &r, double eps)
{
    return (r.in_flag && std::fabs(r.in_d) < eps) || (r.end_hit && std::fabs(r.end_d) < eps);
}

// Corner of one side's leaf on the other side's edge (side 0: A's corner
// on B's edge).
NUX_XSS_PONCRV *ssxgath_v_on_e(NUX_XSS_HSPSP *h, int side, NUX_XSS_TNODE *own, int corner, NUX_XSS_TNODE *other,
                               int edge, double eps, int *status)
{
    if (!h || !h->ve || !own || !other || corner < 0 || corner > 3 || edge < 0 || edge > 3)
        return nullptr;
    NUX_SURFACE *so = side ? h->srfB : h->srfA, *sx = side ? h->srfA : h->srfB;
    // The A key comes first in the tree whichever side owns the corner, so the two keys change
    // places with side. The direction d of the edge picks both the array slot and the state code,
    // which lie 2 apart.
    double kv[2], ke[2];
    nux_xss_ve_vtx_key(so, own->node, corner, kv);
    const int d = nux_xss_ve_edge_key(sx, other->node, edge, ke);
    const double *kA = side ? ke : kv, *kB = side ? kv : ke;
    const int bit = (side ? NUX_VE_VBEA : NUX_VE_VAEB) + 2 * d;
    NUX_XSS_VE_VB *vb = ssxgath_peek(h->ve, kA, kB);
    if (vb && nux_xss_ve_code(vb, bit) == 1)
        return side ? vb->VBonEA[d] : vb->VAonEB[d];
    NUX_PLY *e = other->edge[edge];
    const double *P = own->corner[corner];
    NUX_XSS_PONCRV *res = nullptr;
    int st = 0;
    // The box and cap test rejects distant corners before the point solver runs. The solver
    // searches with NUX_tol_dist added to eps, so its answer must still pass the check against
    // plain eps.
    if (e && nux_xss_exbi_q_v_e(P, e, eps, &st)) {
        NUX_PT_ON_BS_DATA rec{};
        if (nux_pt_on_Bez_eps(P, ssxgath_bez(e), eps + NUX_tol_dist, &rec) && ssxgath_crv_hit(rec, eps))
            res = nux_xss_ve_copy_poncrv(&rec);
    }
    // After an error nothing is stored, so the cache cannot hold a failed computation as a miss.
    if (st) {
        if (status)
            *status = st;
        return nullptr;
    }
    // Same rule as ssxgath_keep, written out here because the slot is an array element chosen by
    // d: a hit creates the record, a miss is noted just where one exists.
    NUX_XSS_VE_VB *w = res ? nux_xss_ve_find(h->ve, kA, kB, 0) : ssxgath_peek(h->ve, kA, kB);
    if (w) {
        nux_xss_ve_set_code(w, bit, 1);
        (side ? w->VBonEA[d] : w->VAonEB[d]) = res;
    }
    return res;
}

// A hit on a u line, on a v line or inside the surface is enough. Each curve record is read just
// when its edge flag is set, and the distance just when srf_flag is.
bool ssxgath_srf_hit(const NUX_PT_ON_SRF_DATA &r, double eps)
{
    auto part = [eps](const NUX_PT_ON_BS_DATA &c) {
        return (c.end_hit && std::fabs(c.end_d) < eps) || (c.in_flag && std::fabs(c.in_d) < eps);
    };
    return (r.u_edge && part(r.u_rec)) || (r.v_edge && part(r.v_rec)) || (r.srf_flag && std::fabs(r.dist) < eps);
}

// Corner of one side's leaf on the other side's patch.
NUX_XSS_PONSRF *ssxgath_v_on_s(NUX_XSS_HSPSP *h, int side, NUX_XSS_TNODE *own, int corner, NUX_XSS_TNODE *other,
                               double eps, int *status)
{
    if (!h || !h->ve || !own || !other || !other->patch || corner < 0 || corner > 3)
        return nullptr;
    NUX_SURFACE *so = side ? h->srfB : h->srfA, *sx = side ? h->srfA : h->srfB;
    double kv[2], kp[2];
    nux_xss_ve_vtx_key(so, own->node, corner, kv);
    ssxgath_patch_key(other->node, kp);
    const double *kA = side ? kp : kv, *kB = side ? kv : kp;
    NUX_XSS_PONSRF *NUX_XSS_VE_VB::*slot = side ? &NUX_XSS_VE_VB::VBonSA : &NUX_XSS_VE_VB::VAonSB;
    const int bit = side ? NUX_VE_VBSA : NUX_VE_VASB;
    bool hit = false;
    NUX_XSS_PONSRF *c = ssxgath_cached(h->ve, kA, kB, bit, slot, &hit);
    if (hit)
        return c;
    const double *P = own->corner[corner];
    NUX_PT_ON_SRF_DATA rec{};
    int err = 0;
    bool on = false;
    const int t = nux_get_srf_type(sx);
    // These types are projected onto the whole surface, not onto the patch. The edge records are
    // not consulted on this path, so a corner lying on the patch border is reported through
    // srf_flag with its (u, v).
    if ((t >= 1 && t <= 5) || t == 21) {
        // The closed form of the shape, kept to the patch's domain.
        NUX_SURFACE *pb = nux_Bez_biply(other->patch);
        if (pb) {
            // The search starts at the middle of the patch's domain. The foot point must then lie
            // within that domain, widened by NUX_tol_knot; a point that projects onto another span
            // of the same surface counts as a miss for this patch.
            double u = 0.5 * (*pb->node0->u + *pb->noden->u), v = 0.5 * (*pb->node0->v + *pb->noden->v), d = 0.0;
            const double t = NUX_tol_knot;
            if (nux_pnt_on_srf_eps(sx, P, &u, &v, eps, &d, &err) && !err && u >= *pb->node0->u - t &&
                u <= *pb->noden->u + t && v >= *pb->node0->v - t && v <= *pb->noden->v + t &&
                nux_eval_srf_0(u, v, sx, rec.S)) {
                rec.srf_flag = 1;
                rec.uv[0] = u, rec.uv[1] = v;
                rec.dist = d;
                on = ssxgath_srf_hit(rec, eps);
            }
        }
    } else {
        NUX_XSS_PONCRV *e[4];
        // The four edge answers come first because the general solver takes them as input, and
        // they may already be cached. An error stops the loop with later entries of e unset, so
        // the test of err below must stay in front of the call that reads them.
        for (int i = 0; i < 4 && !err; ++i)
            e[i] = ssxgath_v_on_e(h, side, own, corner, other, i, eps, &err);
        if (!err)
            on = nux_pt_on_sply_ge(P, other->patch, eps, reinterpret_cast<NUX_PT_ON_BS_DATA *>(e[0]),
                                   reinterpret_cast<NUX_PT_ON_BS_DATA *>(e[1]),
                                   reinterpret_cast<NUX_PT_ON_BS_DATA *>(e[2]),
                                   reinterpret_cast<NUX_PT_ON_BS_DATA *>(e[3]), &rec, &err) &&
                 ssxgath_srf_hit(rec, eps);
    }
    if (err) {
        if (status)
            *status = err;
        return nullptr;
    }
    // The local record is copied to the heap before it is kept, since the cache outlives this
    // call. A miss passes null, which is noted in an existing record.
    return ssxgath_keep(h->ve, kA, kB, bit, slot, on ? nux_xss_ve_copy_ponsrf(&rec) : nullptr);
}

bool ssxgath_prc(NUX_PLY *p)
{
    NUX_SPLINE *b = ssxgath_bez(p);
    return b && nux_q_bs_prc(b);
}

// One pass over the leaves of tree `side` (0 A, 1 B).
void ssxgath_pass(NUX_XSS_HSPSP *h, int side, double eps, int first_hit, int *found, double *uvA, double *uvB,
                  int *status)
{
    // With side 0 the leaves walked belong to A and those in their pair lists to B; with side 1
    // the roles change. Outputs are cleared first, so an early return on missing surfaces reports
    // no hit and no error.
    if (found)
        *found = 0;
    if (status)
        *status = 0;
    if (!h || !h->srfA || !h->srfB)
        return;
    const double tol = NUX_tol_dist + eps;
    NUX_SURFACE *other_srf = side ? h->srfA : h->srfB;
    for (NUX_XSS_TNODE *leaf = nux_xss_tree_init_leaf(side ? h->treeB : h->treeA); leaf;
         leaf = nux_xss_tree_next_leaf(leaf)) {
        if (!leaf->patch)
            continue;
        // The patch is tested against the whole other surface before its pairs are visited, so a
        // leaf far from everything costs one test instead of one per pair.
        NUX_SURFACE *own_patch = nux_Bez_biply(leaf->patch);
        if (!own_patch || !nux_xss_q_srf2_ov(own_patch, other_srf, tol))
            continue;
        if (nux_check_abort()) {
            if (status)
                *status = -1;
            return;
        }
        for (NUX_XSS_TPAIR *p = leaf->pairs; p; p = p->next) {
            NUX_XSS_TNODE *near = p->leaf;
            if (!near || !near->patch)
                continue;
            NUX_SURFACE *near_patch = nux_Bez_biply(near->patch);
            if (!near_patch || !nux_xss_q_srf2_ov(own_patch, near_patch, tol))
                continue;
            // The cache helpers want A's leaf and B's leaf in fixed roles, so the walked leaf and
            // its partner are sorted back into them here.
            NUX_XSS_TNODE *la = side ? near : leaf, *lb = side ? leaf : near;
            for (int l = 0; l < 4; ++l) {
                NUX_PLY *e = leaf->edge[l];
                if (!e || !leaf->own[l])
                    continue;
                int st = 0;
                const int pass = nux_xss_exbi_q_e_srf(e, near->patch, tol, &st);
                if (st) {
                    if (status)
                        *status = st;
                    return;
                }
                if (!pass)
                    continue;
                // A null entry tells the solver that no crossing is known on that edge of the
                // patch. An edge pair too far apart is left that way without asking the cache.
                NUX_CCXD_EPS *lists[4] = {nullptr, nullptr, nullptr, nullptr};
                for (int i = 0; i < 4; ++i) {
                    if (!near->edge[i] || !nux_xss_exbi_q_e_e(e, near->edge[i], tol, &st)) {
                        if (st)
                            break;
                        continue;
                    }
                    // The A pass computes edge crossings, while the B pass takes over what the A
                    // pass left in the cache. Running B first would find no lists to take.
                    lists[i] = side ? nux_xss_ve_ebxea(h, lb, l, la, i) : nux_xss_ve_eaxeb(h, la, l, lb, i, eps, &st);
                    if (st)
                        break;
                }
                NUX_XSS_PONSRF *ends[2] = {nullptr, nullptr};
                for (int k = 0; k < 2 && !st; ++k) {
                    const int c = k ? ssxgath_c1[l] : ssxgath_c0[l];
                    // The test of st after the call matters: an error would otherwise go on to the
                    // cached corner lookup. An end of the edge away from the patch stays null.
                    if (nux_xss_exbi_q_v_srf(leaf->corner[c], near->patch, tol, &st) && !st)
                        ends[k] = side ? nux_xss_ve_vbonsa(h, leaf, c, near, eps, &st)
                                       : nux_xss_ve_vaonsb(h, leaf, c, near, eps, &st);
                }
                if (st) {
                    if (status)
                        *status = st;
                    return;
                }
                NUX_PLY_BIPLY work{tol, e, near->patch, nullptr};
                nux_x_ply_biply_eps_ge(&work, reinterpret_cast<NUX_PT_ON_SRF_DATA *>(ends[0]),
                                       reinterpret_cast<NUX_PT_ON_SRF_DATA *>(ends[1]), lists[0], lists[1], lists[2],
                                       lists[3], nux_q_Bez_biBez_spec(ssxgath_bez(e), near_patch), &st);
                // The distances must be filled in before the ring is stored, as the first-hit test
                // below compares x->dist with eps.
                nux_xss_exbi_set_dist(work.head);
                // The pair owns the ring of its edge l. The old one is freed before the new one
                // replaces it, and this is done before the error check so that a partial result
                // still has an owner.
                nux_db_csxdl_eps(&p->csx[l]);
                p->csx[l] = work.head;
                if (st) {
                    if (status)
                        *status = st;
                    return;
                }
                if (!first_hit)
                    continue;
                if (NUX_CSXD_EPS *x = work.head)
                    do {
                        // A first hit needs all three minimum-distance flags, no parallel mark and
                        // a distance below plain eps. Points found merely within the wider tol
                        // stay in the pair's ring but do not end the search.
                        if (x->md_C_to_su && x->md_C_to_sv && x->md_S_to_C && !x->parallel && x->dist < eps) {
                            const NUX_SNODE *n = leaf->node;
                            double own_uv[2];
                            // One coordinate is fixed by the edge and the other is the curve
                            // parameter. For t = 0.3, edge 1 gives (high u, 0.3) and edge 2 gives
                            // (0.3, high v).
                            own_uv[0] = l == 1 ? *n->unext->u : (l == 3 ? *n->u : x->t);
                            own_uv[1] = l == 0 ? *n->v : (l == 2 ? *n->vnext->v : x->t);
                            double *mine = side ? uvB : uvA, *theirs = side ? uvA : uvB;
                            if (mine)
                                mine[0] = own_uv[0], mine[1] = own_uv[1];
                            if (theirs)
                                theirs[0] = x->uv[0], theirs[1] = x->uv[1];
                            if (found)
                                *found = 1;
                            return;
                        }
                        x = x->next;
                    } while (x && x != work.head);
            }
        }
    }
}

} // namespace

extern "C" {

int nux_xss_tree_n_leaves(NUX_XSS_TNODE *root)
{
    int n = 0;
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(root); l; l = nux_xss_tree_next_leaf(l))
        ++n;
    return n;
}

// Stores the length of C - S in each node. The loop ends on returning to the start and accepts an
// empty ring.
void nux_xss_exbi_set_dist(NUX_CSXD_EPS *ring)
{
    if (NUX_CSXD_EPS *x = ring)
        do {
            const double d[3] = {x->C[0] - x->S[0], x->C[1] - x->S[1], x->C[2] - x->S[2]};
            x->dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            x = x->next;
        } while (x && x != ring);
}

// Boxes are compared first, then the tighter cap and cake bounds. A 1 means that the two may come
// within tol, not that they do. An error also returns 0, so callers have to look at *status before
// treating 0 as apart.
int nux_xss_exbi_q_e_srf(NUX_PLY *edge, NUX_BIPLY *patch, double tol, int *status)
{
    NUX_SPLINE *b = ssxgath_bez(edge);
    NUX_SURFACE *s = patch ? nux_Bez_biply(patch) : nullptr;
    if (!b || !s)
        return 0;
    const nux_mmbox *be = nux_box(b), *bs = nux_box(s);
    if (!be || !bs || !nux_box_Xover(be, bs, tol, 3))
        return 0;
    NUX_SS_TR *cap = ssxgath_cap_root(edge, status);
    NUX_SUB_PAT *cake = cap ? ssxgath_cake_root(patch, status) : nullptr;
    return cap && cake && nux_d_cap_cake(cap->cap, cake->cake) < tol ? 1 : 0;
}

// Works like the edge and patch test, with a cap on both sides. The second tree is not asked for
// when the first one fails, so an error from the first is not overwritten.
int nux_xss_exbi_q_e_e(NUX_PLY *a, NUX_PLY *b, double tol, int *status)
{
    NUX_SPLINE *ba = ssxgath_bez(a), *bb = ssxgath_bez(b);
    if (!ba || !bb)
        return 0;
    const nux_mmbox *xa = nux_box(ba), *xb = nux_box(bb);
    if (!xa || !xb || !nux_box_Xover(xa, xb, tol, 3))
        return 0;
    NUX_SS_TR *ca = ssxgath_cap_root(a, status);
    NUX_SS_TR *cb = ca ? ssxgath_cap_root(b, status) : nullptr;
    return ca && cb && nux_d_cap2(ca->cap, cb->cap, 3) < tol ? 1 : 0;
}

// The squared box distance is compared first; the cake test decides for points that are near
// enough. Here a point exactly tol from the box still goes on to the second test.
int nux_xss_exbi_q_v_srf(const double *P, NUX_BIPLY *patch, double tol, int *status)
{
    NUX_SURFACE *s = patch ? nux_Bez_biply(patch) : nullptr;
    const nux_mmbox *b = s ? nux_box(s) : nullptr;
    if (!P || !b || ssxgath_box_d2(b, P) > tol * tol)
        return 0;
    NUX_SUB_PAT *cake = ssxgath_cake_root(patch, status);
    return cake && nux_q_pt_on_cake(cake->cake, P, tol, nullptr) ? 1 : 0;
}

int nux_xss_exbi_q_v_e(const double *P, NUX_PLY *edge, double tol, int *status)
{
    NUX_SPLINE *e = ssxgath_bez(edge);
    const nux_mmbox *b = e ? nux_box(e) : nullptr;
    if (!P || !b || ssxgath_box_d2(b, P) > tol * tol)
        return 0;
    NUX_SS_TR *cap = ssxgath_cap_root(edge, status);
    return cap && nux_q_pt_on_cap(cap->cap, P, tol, 3) ? 1 : 0;
}

// Gives one key to a vertex that several leaves reach with different parameters, so that they
// share cached answers. The ends of a direction with form above 0 are folded to its start first,
// then the points of a pole row are folded to one.
void nux_xss_ve_vtx_key(const NUX_SURFACE *s, const NUX_SNODE *n, int c, double key[2])
{
    if (!s || !n || !key)
        return;
    double u = (c == 1 || c == 2) && n->unext ? *n->unext->u : *n->u;
    double v = (c == 2 || c == 3) && n->vnext ? *n->vnext->v : *n->v;
    const double u0 = ssxgath_first(s, 0), u1 = ssxgath_last(s, 0), v0 = ssxgath_first(s, 1),
                 v1 = ssxgath_last(s, 1);
    // Exact comparison works because the node parameters and the domain ends are read from the
    // same kind of node data. On a closed u domain 0 to 1, the corner u = 1 becomes u = 0.
    if (u == u1 && s->formu > 0)
        u = u0;
    if (v == v1 && s->formv > 0)
        v = v0;
    if (s->poleu > 0 || s->polev > 0) {
        // Pole codes read as 1 for the low end, 2 for the high end and 3 for both. With domain u 0
        // to 1, v 0 to 2 and polev = 3, the corner (0.5, 2) gets the key (0, 2), as does every
        // other corner on that row.
        const bool umin = s->poleu == 1 || s->poleu == 3, umax = s->poleu == 2 || s->poleu == 3;
        const bool vmin = s->polev == 1 || s->polev == 3, vmax = s->polev == 2 || s->polev == 3;
        if ((umin && u == u0) || (vmin && v == v0))
            u = u0, v = v0;
        else if (umax && u == u1)
            v = v0;
        else if (vmax && v == v1)
            u = u0;
    }
    key[0] = u;
    key[1] = v;
}

// The key is the low end of the edge, and the returned class is 1 for edges along v and 0 for
// edges along u. Both are needed, since edges 0 and 3 of a leaf start at the same point and differ
// by class alone.
int nux_xss_ve_edge_key(const NUX_SURFACE *s, const NUX_SNODE *n, int l, double key[2])
{
    if (!s || !n || !key)
        return 0;
    const double u0 = ssxgath_first(s, 0), u1 = ssxgath_last(s, 0), v0 = ssxgath_first(s, 1),
                 v1 = ssxgath_last(s, 1);
    double u = *n->u, v = *n->v;
    const int cls = l == 1 || l == 3 ? 1 : 0;
    // Edges 0 and 3 lie on the node's own lines and need no change. Edge 1 moves to the next u
    // line and edge 2 to the next v line, so an edge shared by two leaves gets the same key from
    // both, also across a closed seam.
    if (l == 1 && n->unext) {
        u = *n->unext->u;
        if (u == u1 && s->formu > 0)
            u = u0;
    } else if (l == 2 && n->vnext) {
        v = *n->vnext->v;
        if (v == v1 && s->formv > 0)
            v = v0;
    }
    const bool umin = s->poleu == 1 || s->poleu == 3, umax = s->poleu == 2 || s->poleu == 3;
    const bool vmin = s->polev == 1 || s->polev == 3, vmax = s->polev == 2 || s->polev == 3;
    // An edge lying along a pole shrinks to a point, so all such edges on that row share one key.
    // Edges that merely end at the pole belong to the other class and keep their own key.
    if (cls == 1 && u == u0 && umin)
        v = v0;
    else if (cls == 0 && v == v0 && vmin)
        u = u0;
    else if (cls == 1 && u == u1 && umax)
        v = v0;
    else if (cls == 0 && v == v1 && vmax)
        u = u0;
    key[0] = u;
    key[1] = v;
    return cls;
}

NUX_XSS_VE_LVL *nux_xss_ve_ua(NUX_XSS_VE *ve, double key, int find_only)
{
    return ve ? ssxgath_level(&ve->ua0, ve, key, find_only != 0, ssxgath_new_lvl) : nullptr;
}

// child0 is untyped in effect: on this level and the next it points to another level ring, and
// below the third level to the final records. The cast must match the depth.
NUX_XSS_VE_LVL *nux_xss_ve_va(NUX_XSS_VE_LVL *ua, double key, int find_only)
{
    return ua ? ssxgath_level(reinterpret_cast<NUX_XSS_VE_LVL **>(&ua->child0), ua, key, find_only != 0,
                              ssxgath_new_lvl)
              : nullptr;
}

NUX_XSS_VE_LVL *nux_xss_ve_ub(NUX_XSS_VE_LVL *va, double key, int find_only)
{
    return nux_xss_ve_va(va, key, find_only);
}

NUX_XSS_VE_VB *nux_xss_ve_vb(NUX_XSS_VE_LVL *ub, double key, int find_only)
{
    return ub ? ssxgath_level(reinterpret_cast<NUX_XSS_VE_VB **>(&ub->child0), ub, key, find_only != 0,
                              nux_bld_xss_ve_vb)
              : nullptr;
}

// Walks four rings in the order A's u, A's v, B's u, B's v. With find_only set, the first missing
// level ends the walk with null; otherwise the missing levels are created on the way.
NUX_XSS_VE_VB *nux_xss_ve_find(NUX_XSS_VE *ve, const double kA[2], const double kB[2], int find_only)
{
    if (!ve || !kA || !kB)
        return nullptr;
    NUX_XSS_VE_LVL *ua = nullptr, *va = nullptr, *ub = nullptr;
    // The current record's ancestors serve when their keys match.
    if (NUX_XSS_VE_VB *cur = ve->leaf) {
        NUX_XSS_VE_LVL *cub = static_cast<NUX_XSS_VE_LVL *>(cur->parent);
        NUX_XSS_VE_LVL *cva = cub ? static_cast<NUX_XSS_VE_LVL *>(cub->parent) : nullptr;
        NUX_XSS_VE_LVL *cua = cva ? static_cast<NUX_XSS_VE_LVL *>(cva->parent) : nullptr;
        // A deeper ancestor may be reused just when the keys above it match too, because equal
        // keys occur under different parents. Hence the nested tests.
        if (cua && cua->key == kA[0]) {
            ua = cua;
            if (cva->key == kA[1]) {
                va = cva;
                if (cub->key == kB[0])
                    ub = cub;
            }
        }
    }
    NUX_XSS_VE_VB *vb = nullptr;
    if (!ua)
        ua = nux_xss_ve_ua(ve, kA[0], find_only);
    if (ua && !va)
        va = nux_xss_ve_va(ua, kA[1], find_only);
    if (va && !ub)
        ub = nux_xss_ve_ub(va, kB[0], find_only);
    if (ub)
        vb = nux_xss_ve_vb(ub, kB[1], find_only);
    // On a miss this clears the current record, and with it the shortcut for the next call.
    // ssxgath_peek exists to undo that.
    ve->leaf = vb;
    return vb;
}

NUX_XSS_PONCRV *nux_xss_ve_copy_poncrv(const void *rec)
{
    if (!rec)
        return nullptr;
    NUX_XSS_PONCRV *c = ssxgath_alloc<NUX_XSS_PONCRV>();
    ssxgath_crv_copy(c, *static_cast<const NUX_PT_ON_BS_DATA *>(rec));
    return c;
}

// Copies member by member into a heap record that the caller owns, including both embedded curve
// records. Null input gives null.
NUX_XSS_PONSRF *nux_xss_ve_copy_ponsrf(const void *rec)
{
    if (!rec)
        return nullptr;
    NUX_XSS_PONSRF *c = ssxgath_alloc<NUX_XSS_PONSRF>();
    const NUX_PT_ON_SRF_DATA *r = static_cast<const NUX_PT_ON_SRF_DATA *>(rec);
    c->at_u_knot = r->u_edge;
    c->u = r->u_val;
    ssxgath_crv_copy(&c->ucrv, r->u_rec);
    c->at_v_knot = r->v_edge;
    c->v = r->v_val;
    ssxgath_crv_copy(&c->vcrv, r->v_rec);
    c->perp = r->srf_flag;
    std::memcpy(c->uv, r->uv, sizeof c->uv);
    std::memcpy(c->P, r->S, sizeof c->P);
    c->dP = r->dist;
    return c;
}

// Turns crossings of A with B into crossings of B with A, in place: a node with s = 0.2 and t =
// 0.7 ends with s = 0.7 and t = 0.2, its points and flags exchanged with them. A second call would
// undo the first.
void nux_xss_ve_ccxd_swap(NUX_CCXD_EPS *ring)
{
    if (NUX_CCXD_EPS *x = ring)
        do {
            std::swap(x->s, x->t);
            for (int k = 0; k < 3; ++k)
                std::swap(x->A[k], x->B[k]);
            std::swap(x->at_s_knot, x->at_t_knot);
            std::swap(x->md_A_to_B, x->md_B_to_A);
            x = x->next;
        } while (x && x != ring);
}

NUX_XSS_PONCRV *nux_xss_ve_vaoneb(NUX_XSS_HSPSP *h, NUX_XSS_TNODE *leafA, int corner, NUX_XSS_TNODE *leafB, int edge,
                                  double eps, int *status)
{
    return ssxgath_v_on_e(h, 0, leafA, corner, leafB, edge, eps, status);
}

NUX_XSS_PONCRV *nux_xss_ve_vbonea(NUX_XSS_HSPSP *h, NUX_XSS_TNODE *leafB, int corner, NUX_XSS_TNODE *leafA, int edge,
                                  double eps, int *status)
{
    return ssxgath_v_on_e(h, 1, leafB, corner, leafA, edge, eps, status);
}

NUX_XSS_PONSRF *nux_xss_ve_vaonsb(NUX_XSS_HSPSP *h, NUX_XSS_TNODE *leafA, int corner, NUX_XSS_TNODE *leafB,
                                  double eps, int *status)
{
    return ssxgath_v_on_s(h, 0, leafA, corner, leafB, eps, status);
}

NUX_XSS_PONSRF *nux_xss_ve_vbonsa(NUX_XSS_HSPSP *h, NUX_XSS_TNODE *leafB, int corner, NUX_XSS_TNODE *leafA,
                                  double eps, int *status)
{
    return ssxgath_v_on_s(h, 1, leafB, corner, leafA, eps, status);
}

NUX_CCXD_EPS *nux_xss_ve_eaxeb(NUX_XSS_HSPSP *h, NUX_XSS_TNODE *leafA, int l, NUX_XSS_TNODE *leafB, int i, double eps,
                               int *status)
{
    if (!h || !h->ve || !leafA || !leafB || l < 0 || l > 3 || i < 0 || i > 3 || !leafA->edge[l] || !leafB->edge[i])
        return nullptr;
    double kA[2], kB[2];
    const int dA = nux_xss_ve_edge_key(h->srfA, leafA->node, l, kA);
    const int dB = nux_xss_ve_edge_key(h->srfB, leafB->node, i, kB);
    // The four direction pairs have state codes 2 apart: along u on both sides is offset 0, v on A
    // with u on B is 4, and v on both is 6.
    const int bit = NUX_VE_EAEB + 2 * (2 * dA + dB);
    // A neighbour across B's edge met earlier in A's pair list has already
    // handled the shared edge.
    NUX_SNODE *nb = nullptr;
    NUX_XSS_TNODE *nleaf = nullptr;
    if (nux_get_neighbor_snode(h->srfB, leafB->node, i, &nb, nullptr) && nb &&
        nux_xss_tree_find_Anode(h->treeB, nb, &nleaf) && nleaf) {
        bool earlier = false;
        // The walk stops at leafB, so a neighbour later in the list does not count; its turn has
        // yet to come and this call does the work.
        for (NUX_XSS_TPAIR *p = leafA->pairs; p && p->leaf != leafB; p = p->next)
            if (p->leaf == nleaf) {
                earlier = true;
                break;
            }
        if (earlier) {
            // Both leaves give the shared edge the same key, so the neighbour's list is found
            // under it. If the neighbour left no record, or one without an answer, null is
            // returned without computing again.
            NUX_XSS_VE_VB *vb = ssxgath_peek(h->ve, kA, kB);
            if (!vb)
                return nullptr;
            if (nux_xss_ve_code(vb, bit) == 1)
                return vb->EAxEB[dA][dB];
            nux_xss_ve_set_code(vb, bit, 1);
            return nullptr;
        }
    }
    if (NUX_XSS_VE_VB *vb = ssxgath_peek(h->ve, kA, kB))
        if (nux_xss_ve_code(vb, bit) == 1)
            return vb->EAxEB[dA][dB];
    NUX_PLY *ea = leafA->edge[l], *eb = leafB->edge[i];
    const bool pa = ssxgath_prc(ea), pb = ssxgath_prc(eb);
    // The edge types must be set before the curves are intersected. Edges that nux_q_bs_prc
    // accepts keep the type they have.
    if (!pa)
        nux_Bez_from_biBez_set_type(ssxgath_bez(ea), l == 0 || l == 2, nux_get_srf_type(h->srfA));
    if (!pb)
        nux_Bez_from_biBez_set_type(ssxgath_bez(eb), i == 0 || i == 2, nux_get_srf_type(h->srfB));
    int st = 0;
    // The corner results follow each piece's direction (start, then end).
    NUX_XSS_PONCRV *a0 = ssxgath_v_on_e(h, 0, leafA, ssxgath_c0[l], leafB, i, eps, &st);
    NUX_XSS_PONCRV *a1 = st ? nullptr : ssxgath_v_on_e(h, 0, leafA, ssxgath_c1[l], leafB, i, eps, &st);
    NUX_XSS_PONCRV *b0 = st ? nullptr : ssxgath_v_on_e(h, 1, leafB, ssxgath_c0[i], leafA, l, eps, &st);
    NUX_XSS_PONCRV *b1 = st ? nullptr : ssxgath_v_on_e(h, 1, leafB, ssxgath_c1[i], leafA, l, eps, &st);
    if (st) {
        if (status)
            *status = st;
        return nullptr;
    }
    NUX_PLY_PAIR pair{NUX_tol_dist + eps, ea, eb, nullptr};
    // A result of 1 ends the work with what the end test put in the pair. A result of -1 on two
    // edges that are not prc leads to a test for coincident curves, and the general intersection
    // is skipped when they are the same.
    const int ends = nux_x_ply_ply_end_on(&pair, &st);
    if (!st && ends != 1) {
        int same = 0;
        if (ends == -1 && !pa && !pb)
            same = nux_x_ply_ply_q_same(&pair, &st);
        if (!st && !same)
            nux_x_ply_ply_ge(&pair, reinterpret_cast<NUX_PT_ON_BS_DATA *>(a0), reinterpret_cast<NUX_PT_ON_BS_DATA *>(a1),
                             reinterpret_cast<NUX_PT_ON_BS_DATA *>(b0), reinterpret_cast<NUX_PT_ON_BS_DATA *>(b1), &st);
    }
    if (st) {
        nux_db_ccxdl_eps(&pair.head);
        if (status)
            *status = st;
        return nullptr;
    }
    // An empty result sets no state here, so a later request may run the intersection again.
    if (!pair.head)
        return nullptr;
    // The record is looked up afresh, since the corner queries above may have moved the current
    // record or created this one.
    NUX_XSS_VE_VB *vb = nux_xss_ve_find(h->ve, kA, kB, 0);
    nux_db_ccxdl_eps(&vb->EAxEB[dA][dB]);
    vb->EAxEB[dA][dB] = pair.head;
    nux_xss_ve_set_code(vb, bit, 1);
    return pair.head;
}

// Computes nothing itself. It moves the list found by the A pass to the B side, so for a pair the
// A pass never recorded it returns null.
NUX_CCXD_EPS *nux_xss_ve_ebxea(NUX_XSS_HSPSP *h, NUX_XSS_TNODE *leafB, int i, NUX_XSS_TNODE *leafA, int l)
{
    if (!h || !h->ve || !leafA || !leafB || l < 0 || l > 3 || i < 0 || i > 3)
        return nullptr;
    double kA[2], kB[2];
    const int dA = nux_xss_ve_edge_key(h->srfA, leafA->node, l, kA);
    const int dB = nux_xss_ve_edge_key(h->srfB, leafB->node, i, kB);
    NUX_XSS_VE_VB *vb = ssxgath_peek(h->ve, kA, kB);
    if (!vb)
        return nullptr;
    const int bit = NUX_VE_EBEA + 2 * (2 * dB + dA), mirror = NUX_VE_EAEB + 2 * (2 * dA + dB);
    if (nux_xss_ve_code(vb, bit) == 1)
        return vb->EBxEA[dB][dA];
    // The state is set before the move, so a second request returns the list as it stands and does
    // not swap it back.
    nux_xss_ve_set_code(vb, bit, 1);
    if (nux_xss_ve_code(vb, mirror) == 1 && vb->EAxEB[dA][dB]) {
        nux_xss_ve_ccxd_swap(vb->EAxEB[dA][dB]);
        vb->EBxEA[dB][dA] = vb->EAxEB[dA][dB];
        // Clearing the old slot leaves the list with a single owner, so it is not freed twice. The
        // A state stays 1, and from here on a request for the A order gets null.
        vb->EAxEB[dA][dB] = nullptr;
    }
    return vb->EBxEA[dB][dA];
}

// Needs h->ve for the cached corner and edge answers. Without it the helpers return null, and the
// solver runs with no prior results.
void nux_xss_g_exbi_eA(NUX_XSS_HSPSP *h, double eps, int first_hit, int *found, double *uvA, double *uvB,
                       int *status)
{
    ssxgath_pass(h, 0, eps, first_hit, found, uvA, uvB, status);
}

void nux_xss_g_exbi_eB(NUX_XSS_HSPSP *h, double eps, int first_hit, int *found, double *uvA, double *uvB,
                       int *status)
{
    ssxgath_pass(h, 1, eps, first_hit, found, uvA, uvB, status);
}

// The cache is rebuilt for each run because its keys hold parameters but not eps; answers for
// another tolerance would look valid. A must run before B, which takes over A's edge lists. An
// error in the A pass skips B, so the first status is the one reported.
void nux_xss_g_exbi_all(NUX_XSS_HSPSP *h, double eps, int *status)
{
    if (status)
        *status = 0;
    if (!h)
        return;
    nux_xss_db_ve(&h->ve);
    h->ve = ssxgath_alloc<NUX_XSS_VE>();
    int st = 0;
    nux_xss_g_exbi_eA(h, eps, 0, nullptr, nullptr, nullptr, &st);
    if (!st)
        nux_xss_g_exbi_eB(h, eps, 0, nullptr, nullptr, nullptr, &st);
    if (status)
        *status = st;
}

} // extern "C"
