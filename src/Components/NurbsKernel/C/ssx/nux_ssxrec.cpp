// Working records of surface/surface intersection runs.
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#include "NurbsKernel/C/ssx/nux_ssxtree.h"

#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/patches/nux_biply.h"

namespace {

// Builds, links, searches, copies, frees and prints the records that the stages of a
// surface/surface run hand to each other. Most of them sit in circular doubly linked rings reached
// through a head pointer, and a few templates do the allocation, linking and freeing for all
// types. Builders put a new record at the tail and return that record, so a caller starting a ring
// must store it as the head. Destroyers take the address of the pointer, free what the record owns
// and null it. A span run owns its span pairs, trees, cache and loose points, and a segment header
// owns its segments and reference points; neither frees the surfaces.
template <class T> T *ssxrec_alloc()
{
    T *r = static_cast<T *>(nux_al_mem(static_cast<int>(sizeof(T))));
    // Builders rely on the cleared memory: they set only the fields that differ from zero, and
    // destroyers take a null pointer to mean that nothing is owned.
    std::memset(static_cast<void *>(r), 0, sizeof(T));
    return r;
}

template <class T> void ssxrec_free(T **rec)
{
    // The release hook wants the address of a void pointer, hence the copy. It is also given the
    // size of T, so a record must be freed as the type it was allocated as.
    void *p = *rec;
    nux_dal_mem(&p, static_cast<int>(sizeof(T)));
    *rec = nullptr;
}

// Links r before next (or after prev); both null make a ring of one.
template <class T> void ssxrec_link(T *r, T *next, T *prev)
{
    // A given next wins over prev, whose value is then read from the ring. Linking before the head
    // means linking at the tail: with ring A, B and next A the order becomes A, B, r, and the head
    // is still A.
    if (next) {
        prev = next->prev;
    } else if (prev) {
        next = prev->next;
    }
    if (!next) {
        r->next = r->prev = r;
        return;
    }
    r->next = next;
    r->prev = prev;
    prev->next = r;
    next->prev = r;
}

// Appends r at the tail of *head's ring (making the head when empty).
template <class T> void ssxrec_append(T **head, T *r)
{
    ssxrec_link<T>(r, *head, nullptr);
    // Only an empty ring gets a new head; otherwise the head stays and the record is last.
    if (!*head)
        *head = r;
}

template <class T, class F> void ssxrec_free_ring(T **ring, F release)
{
    if (!ring || !*ring)
        return;
    // The release callback frees what a record owns but not the record itself, which is freed
    // right after it.
    T *first = *ring;
    // With the last link cut, the walk ends at null; in a closed ring it would come back to the
    // freed head.
    if (first->prev)
        first->prev->next = nullptr; // open the ring
    for (T *r = first; r;) {
        // Read before the record is freed, since its memory can't be used afterwards.
        T *nx = r->next;
        release(r);
        ssxrec_free(&r);
        r = nx;
    }
    *ring = nullptr;
}

template <class T> int ssxrec_count(const T *ring)
{
    int n = 0;
    if (const T *r = ring)
        do {
            ++n;
            r = r->next;
        } while (r && r != ring);
    return n;
}

void ssxrec_copy(double *dst, const double *src, int n)
{
    // A null source gives zeros, so builders accept vectors the caller does not have.
    for (int k = 0; k < n; ++k)
        dst[k] = src ? src[k] : 0.0;
}

double ssxrec_dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// 1 when node a comes after node b in the span rings' (u, v) order.
bool ssxrec_node_after(const NUX_SNODE *a, const NUX_SNODE *b)
{
    // Order is by u first and by v only for equal u: (0.5, 0.2) comes after (0.25, 0.9). A node
    // with equal knots does not come after, so a new record goes behind those already there.
    const double ua = *a->u, ub = *b->u;
    return ua > ub || (ua == ub && *a->v > *b->v);
}

// The record holding node, else the first whose node comes after it (null:
// the tail). Identity is looked for over the whole ring first, so a ring
// that is not ordered still never gets a node twice.
template <class T, class N> T *ssxrec_find_sorted(T *ring, const NUX_SNODE *node, N node_of)
{
    if (T *r = ring)
        do {
            if (node_of(r) == node)
                return r;
            r = r->next;
        } while (r && r != ring);
    // Reached only when the node has no record yet. In a ring with u values 0, 0.5 and 1, a node
    // at 0.25 gets the record at 0.5, the place to insert before. Callers must compare the node to
    // tell a match from such a place.
    if (T *r = ring)
        do {
            if (ssxrec_node_after(node_of(r), node))
                return r;
            r = r->next;
        } while (r && r != ring);
    return nullptr;
}

// Links r before `before` (at the tail when null); before the head it
// becomes the head.
template <class T> void ssxrec_insert_sorted(T **head, T *r, T *before)
{
    if (!before) {
        ssxrec_append(head, r);
        return;
    }
    ssxrec_link<T>(r, before, nullptr);
    if (before == *head)
        *head = r;
}

void ssxrec_free_cnormd_boxes(NUX_CNORMD *c)
{
    // The two parameter boxes are separate allocations that the record owns, made on demand by
    // nux_ck_cnorm_uvboxes.
    nux_db_mmbox(&c->uvboxa, 2);
    nux_db_mmbox(&c->uvboxb, 2);
}

void ssxrec_free_spaspb_rings(NUX_XSS_SPASPB *p)
{
    // All five rings belong to the span pair. The pair record itself is freed by the ring walk
    // that calls this.
    nux_db_xssdl(&p->xssd0);
    nux_db_cnorml(&p->cnormd0);
    ssxrec_free_ring(&p->aux_pts, [](NUX_XSS_AUX *) {});
    nux_db_xss_inactl(&p->inact0);
    ssxrec_free_ring(&p->aux_xs, [](NUX_XSS_AUX *) {});
}

void ssxrec_free_vb(NUX_XSS_VE_VB *vb)
{
    // The single sub-results stay null where no answer was stored, and ssxrec_free reads no
    // meaning into a null, so each is tested first.
    if (vb->VAonSB)
        ssxrec_free(&vb->VAonSB);
    if (vb->VBonSA)
        ssxrec_free(&vb->VBonSA);
    for (int k = 0; k < 2; ++k) {
        if (vb->VAonEB[k])
            ssxrec_free(&vb->VAonEB[k]);
        if (vb->VBonEA[k])
            ssxrec_free(&vb->VBonEA[k]);
        for (int j = 0; j < 2; ++j) {
            nux_db_ccxdl_eps(&vb->EAxEB[k][j]);
            nux_db_ccxdl_eps(&vb->EBxEA[k][j]);
        }
    }
}

// Frees a level ring; depth 0 is UA, 2 is UB whose children are VBs.
void ssxrec_free_ve_level(NUX_XSS_VE_LVL **ring, int depth)
{
    ssxrec_free_ring(ring, [depth](NUX_XSS_VE_LVL *r) {
        // The child pointer carries no type, so depth alone decides how it is read: levels 0 and 1
        // have level records below them, level 2 has VB records. A wrong depth would free records
        // under the wrong type and size.
        if (depth < 2) {
            NUX_XSS_VE_LVL *c = static_cast<NUX_XSS_VE_LVL *>(r->child0);
            ssxrec_free_ve_level(&c, depth + 1);
        } else {
            NUX_XSS_VE_VB *c = static_cast<NUX_XSS_VE_VB *>(r->child0);
            ssxrec_free_ring(&c, [](NUX_XSS_VE_VB *vb) { ssxrec_free_vb(vb); });
        }
        // The calls above null only the local copy of the pointer, so the field is cleared here.
        r->child0 = nullptr;
    });
}

void ssxrec_pr_v(const char *label, const double *v, int n)
{
    // Fourteen decimals in fixed-width columns let the vectors of successive records be compared
    // line by line.
    nux_prstrf("  %-8s", label);
    for (int k = 0; k < n; ++k)
        nux_prstrf(" %-21.14e", v[k]);
    nux_prstrf("\n");
}

void ssxrec_pr_ptdat(const char *which, const NUX_XSS_PTDAT *d)
{
    nux_prstrf("  part %s: node %p sing %d udir %d vdir %d pc_on_s %d lhs %d rhs %d\n", which,
               static_cast<void *>(d->node), d->sing, d->udir, d->vdir, d->pc_on_s, d->lhs, d->rhs);
    ssxrec_pr_v("pV", d->pV, 2);
    ssxrec_pr_v("dpV", d->dpV, 2);
}

void ssxrec_pr_xssd(const NUX_XSSD *x)
{
    nux_prstrf(" ssxd %p: V_id %d ss_tan %d s_e_i %d m_seg? %d\n", static_cast<const void *>(x), x->V_id,
               x->ss_tan, x->s_e_i, x->m_seg);
    ssxrec_pr_v("V", x->V, 3);
    ssxrec_pr_v("dV", x->dV, 3);
    ssxrec_pr_ptdat("A", &x->A);
    ssxrec_pr_ptdat("B", &x->B);
}

void ssxrec_pr_xssdl(const NUX_XSSD *ring)
{
    if (const NUX_XSSD *x = ring)
        do {
            ssxrec_pr_xssd(x);
            x = x->next;
        } while (x && x != ring);
}

void ssxrec_pr_cnormd(const NUX_CNORMD *c)
{
    nux_prstrf(" cnormd: tag %d V_id %d samedir %d dist %.15g\n", c->tag, c->V_id, c->samedir, c->dist);
    ssxrec_pr_v("Va", c->Va, 3);
    ssxrec_pr_v("Vb", c->Vb, 3);
    ssxrec_pr_v("Na", c->Na, 3);
    ssxrec_pr_v("Nb", c->Nb, 3);
    ssxrec_pr_v("pVa", c->pVa, 2);
    ssxrec_pr_v("pVb", c->pVb, 2);
    ssxrec_pr_v("uva", c->uva, 2);
    ssxrec_pr_v("uvb", c->uvb, 2);
}

void ssxrec_pr_inact(const NUX_XSS_INACT *p)
{
    nux_prstrf(" inactive point data: V_id %d dist %.15g cornerA %d edgeA %d cornerB %d edgeB %d singA %d "
               "singB %d type %d\n",
               p->V_id, p->dist, p->cornerA, p->edgeA, p->cornerB, p->edgeB, p->singA, p->singB, p->type);
    ssxrec_pr_v("Va", p->Va, 3);
    ssxrec_pr_v("Vb", p->Vb, 3);
    ssxrec_pr_v("pVa", p->pVa, 2);
    ssxrec_pr_v("pVb", p->pVb, 2);
}

template <class T, class F> void ssxrec_each(const T *ring, F f)
{
    // The next link is read after the callback, so a callback must not free or unlink its record.
    if (const T *r = ring)
        do {
            f(r);
            r = r->next;
        } while (r && r != ring);
}

void ssxrec_pr_csxl(int edge, const NUX_CSXD_EPS *ring)
{
    ssxrec_each(ring, [edge](const NUX_CSXD_EPS *c) {
        nux_prstrf("   edge %d: t %.15g uv %.15g %.15g dist %.15g parallel %d from %d to %d\n", edge, c->t,
                   c->uv[0], c->uv[1], c->dist, c->parallel, c->from, c->to);
    });
}

void ssxrec_pr_tree_cs(const char *title, const NUX_XSS_TNODE *root)
{
    nux_prstrf("Looping over %s's leaves\n", title);
    // The leaf iteration takes non-const nodes; the tree is only read here.
    NUX_XSS_TNODE *top = const_cast<NUX_XSS_TNODE *>(root);
    for (const NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(top); l;
         l = nux_xss_tree_next_leaf(const_cast<NUX_XSS_TNODE *>(l))) {
        // Pairs form a plain list ended by null, not a ring. A pair without a leaf prints zeros
        // for it.
        for (const NUX_XSS_TPAIR *p = l->pairs; p; p = p->next) {
            nux_prstrf("  leaf %d (spans %d,%d) with leaf %d (spans %d,%d)\n", l->num, l->iu, l->iv,
                       p->leaf ? p->leaf->num : 0, p->leaf ? p->leaf->iu : 0, p->leaf ? p->leaf->iv : 0);
            for (int e = 0; e < 4; ++e)
                ssxrec_pr_csxl(e, p->csx[e]);
        }
    }
}

void ssxrec_pr_poncrv(const char *label, const NUX_XSS_PONCRV *p)
{
    nux_prstrf("   %s: at_knot %d s %.15g dS %.15g perp %d t %.15g dT %.15g\n", label, p->at_knot, p->s, p->dS,
               p->perp, p->t, p->dT);
}

void ssxrec_pr_ponsrf(const char *label, const NUX_XSS_PONSRF *p)
{
    nux_prstrf("   %s: at_u_knot %d u %.15g at_v_knot %d v %.15g perp %d uv %.15g %.15g dP %.15g\n", label,
               p->at_u_knot, p->u, p->at_v_knot, p->v, p->perp, p->uv[0], p->uv[1], p->dP);
}

} // namespace

extern "C" {

/* ---------------------------------------------------------------- builders */

NUX_XSS_HEADER *nux_bld_xss_Hsegs(void *srfA, void *srfB, double eps, double ftol, NUX_XSS_PSEG *pseg0,
                                  NUX_CSEG *cseg0, NUX_REFPT *refpt0)
{
    // If creation fails, the rings passed in are not taken over and stay the caller's. On success
    // they go with the header and are freed by nux_db_Hsegs_contents.
    NUX_XSS_HEADER *h = static_cast<NUX_XSS_HEADER *>(nux_create(NUX_XSS_HEADER_ID));
    if (!h)
        return nullptr;
    h->srfA = srfA;
    h->srfB = srfB;
    h->eps = eps;
    h->ftol = ftol;
    // The field has another segment type than the one stored, so every reader in this code casts
    // it back.
    h->pseg0 = reinterpret_cast<NUX_PSEG *>(pseg0);
    h->cseg0 = cseg0;
    h->refpt0 = refpt0;
    return h;
}

NUX_XSS_PSEG *nux_bld_xss_ptseg(NUX_XSS_PSEG *ring, NUX_XSSD *ssxd0, NUX_XSSD *ssxd1, int lhsA, int rhsA,
                                int lhsB, int rhsB)
{
    NUX_XSS_PSEG *s = ssxrec_alloc<NUX_XSS_PSEG>();
    // When ring is null the segment becomes a ring of one, and the caller has to keep the returned
    // pointer as the head.
    ssxrec_link<NUX_XSS_PSEG>(s, ring, nullptr);
    // The segment takes over the ring that starts at ssxd0. ssxd1 must be a point of that same
    // ring, because only ssxd0 is freed.
    s->ssxd0 = ssxd0;
    s->ssxd1 = ssxd1;
    s->lhsA = lhsA;
    s->rhsA = rhsA;
    s->lhsB = lhsB;
    s->rhsB = rhsB;
    return s;
}

NUX_CSEG *nux_bld_xss_crvseg(NUX_CSEG *ring, int V_id0, int V_id1, void *crv, void *pcrvA, void *pcrvB,
                             int tan0, int tan1, int lhsA, int rhsA, int lhsB, int rhsB)
{
    NUX_CSEG *c = ssxrec_alloc<NUX_CSEG>();
    ssxrec_link<NUX_CSEG>(c, ring, nullptr);
    c->V_id0 = V_id0;
    c->V_id1 = V_id1;
    // The space curve and both parameter curves pass to the segment, and nux_db_xss_crvsegl
    // deletes them, so the caller must not delete them as well. Any of them may be null.
    c->crv = crv;
    c->pcrvA = pcrvA;
    c->pcrvB = pcrvB;
    c->tan0 = tan0;
    c->tan1 = tan1;
    c->lhsA = lhsA;
    c->rhsA = rhsA;
    c->lhsB = lhsB;
    c->rhsB = rhsB;
    return c;
}

NUX_REFPT *nux_bld_xss_seg_refpt(NUX_REFPT *ring, int V_id, const double *Va, const double *Vb,
                                 const double *pVa, const double *pVb, double dist, int ptype)
{
    NUX_REFPT *r = ssxrec_alloc<NUX_REFPT>();
    ssxrec_link<NUX_REFPT>(r, ring, nullptr);
    r->V_id = V_id;
    ssxrec_copy(r->Va, Va, 3);
    ssxrec_copy(r->Vb, Vb, 3);
    ssxrec_copy(r->pVa, pVa, 2);
    ssxrec_copy(r->pVb, pVb, 2);
    r->dist = dist;
    r->ptype = ptype;
    return r;
}

NUX_XSSD *nux_bld_xssd(NUX_XSSD *ring)
{
    NUX_XSSD *x = ssxrec_alloc<NUX_XSSD>();
    ssxrec_link<NUX_XSSD>(x, ring, nullptr);
    return x;
}

NUX_CNORMD *nux_bld_cnormd(NUX_CNORMD *next, NUX_CNORMD *prev)
{
    NUX_CNORMD *c = ssxrec_alloc<NUX_CNORMD>();
    ssxrec_link<NUX_CNORMD>(c, next, prev);
    // Id and distance start at -1, so an unfilled record can be told from one with id 0 or
    // distance 0.
    c->V_id = -1;
    c->dist = -1.0;
    return c;
}

NUX_CNORMD *nux_add_cnormd_refd(NUX_CNORMD **ring)
{
    // Takes the address of the head rather than the head, so that the first record can become the
    // head of an empty ring.
    if (!ring)
        return nullptr;
    NUX_CNORMD *c = nux_bld_cnormd(*ring, nullptr);
    if (!*ring)
        *ring = c;
    return c;
}

NUX_CNORMD *nux_add_cnormd(NUX_CNORMH *cnormh) { return cnormh ? nux_add_cnormd_refd(&cnormh->cnormd0) : nullptr; }

NUX_CNORMD *nux_bld_cnorm_data_rec(NUX_CNORMD *ring, int tag, int V_id, const double *Va, const double *Vb,
                                   const double *Na, const double *Nb, const double *pVa, const double *pVb,
                                   const double *uva, const double *uvb)
{
    NUX_CNORMD *c = nux_bld_cnormd(ring, nullptr);
    c->tag = tag;
    c->V_id = V_id;
    ssxrec_copy(c->Va, Va, 3);
    ssxrec_copy(c->Vb, Vb, 3);
    ssxrec_copy(c->Na, Na, 3);
    ssxrec_copy(c->Nb, Nb, 3);
    ssxrec_copy(c->pVa, pVa, 2);
    ssxrec_copy(c->pVb, pVb, 2);
    ssxrec_copy(c->uva, uva, 2);
    ssxrec_copy(c->uvb, uvb, 2);
    // The signed length of Vb - Va along Na: with Va at the origin, Na (0, 0, 1) and Vb (1, 0, -2)
    // it is -2. It is negative when Vb lies behind Va's normal, and any sideways part drops out.
    const double d[3] = {c->Vb[0] - c->Va[0], c->Vb[1] - c->Va[1], c->Vb[2] - c->Va[2]};
    c->dist = ssxrec_dot3(d, c->Na);
    // Only the sign counts, and perpendicular normals give 0.
    c->samedir = ssxrec_dot3(c->Na, c->Nb) > 0.0 ? 1 : 0;
    return c;
}

void nux_ck_cnorm_uvboxes(NUX_CNORMD *c)
{
    if (!c)
        return;
    // A new box is the single point pVa, so pVa must be filled in first or the box starts at the
    // origin. An existing box is kept, and calling this again changes nothing.
    if (!c->uvboxa) {
        c->uvboxa = nux_bld_mmbox(2);
        ssxrec_copy(c->uvboxa->min, c->pVa, 2);
        ssxrec_copy(c->uvboxa->max, c->pVa, 2);
    }
    if (!c->uvboxb) {
        c->uvboxb = nux_bld_mmbox(2);
        ssxrec_copy(c->uvboxb->min, c->pVb, 2);
        ssxrec_copy(c->uvboxb->max, c->pVb, 2);
    }
}

void nux_copy_cnormd(const NUX_CNORMD *src, NUX_CNORMD *dst)
{
    if (!src || !dst || src == dst)
        return;
    // The tag and the ring links are left alone, so dst keeps its place in its own ring.
    dst->V_id = src->V_id;
    ssxrec_copy(dst->Va, src->Va, 3);
    ssxrec_copy(dst->Vb, src->Vb, 3);
    ssxrec_copy(dst->Na, src->Na, 3);
    ssxrec_copy(dst->Nb, src->Nb, 3);
    ssxrec_copy(dst->pVa, src->pVa, 2);
    ssxrec_copy(dst->pVb, src->pVb, 2);
    ssxrec_copy(dst->uva, src->uva, 2);
    ssxrec_copy(dst->uvb, src->uvb, 2);
    dst->samedir = src->samedir;
    dst->dist = src->dist;
    // The source's boxes are made on first use like any other.
    nux_ck_cnorm_uvboxes(const_cast<NUX_CNORMD *>(src));
    // Both records need boxes before the copy, as only the contents are copied. Each record keeps
    // its own allocation, and freeing one does not touch the other.
    nux_ck_cnorm_uvboxes(dst);
    nux_box_copy(src->uvboxa, dst->uvboxa, 2);
    nux_box_copy(src->uvboxb, dst->uvboxb, 2);
}

NUX_XSS_INACT *nux_bld_xss_inact(NUX_XSS_INACT **ring)
{
    if (!ring)
        return nullptr;
    NUX_XSS_INACT *p = ssxrec_alloc<NUX_XSS_INACT>();
    ssxrec_append(ring, p);
    // The record remembers the address of its head pointer, so that variable must stay where it is
    // while the record lives.
    p->holder = ring;
    // Index 0 is a valid corner or edge, so "none" has to be -1 rather than the cleared value.
    p->cornerA = p->edgeA = p->cornerB = p->edgeB = -1;
    return p;
}

NUX_XSS_VE_VB *nux_bld_xss_ve_vb(void *parent, double key)
{
    NUX_XSS_VE_VB *vb = ssxrec_alloc<NUX_XSS_VE_VB>();
    vb->parent = parent;
    // Starts as a ring of one; the caller links it into its parent's ring in key order.
    vb->prev = vb->next = vb;
    vb->key = key;
    return vb;
}

int nux_xss_ve_code(const NUX_XSS_VE_VB *vb, int bit)
{
    // bit is a shift count and not the number of a code, and each code takes two bits from there
    // on. Out of range or without a record the answer is 0, the same as for a code never set.
    if (!vb || bit < 0 || bit > 26)
        return 0;
    return static_cast<int>((vb->codes >> bit) & 3u);
}

void nux_xss_ve_set_code(NUX_XSS_VE_VB *vb, int bit, int code)
{
    if (!vb || bit < 0 || bit > 26)
        return;
    // The old code is cleared first, since writing 2 over 1 by a bare "or" would give 3. Setting
    // code 2 at bit 4 clears mask 0x30 and adds 0x20, which nux_xss_ve_code reads back as 2.
    // Higher bits of code are dropped, so 5 is stored as 1.
    vb->codes = (vb->codes & ~(3u << bit)) | ((static_cast<uint32_t>(code) & 3u) << bit);
}

int nux_xss_q_special_pair(int a, int b)
{
    enum { plane = 1, cyl = 2, cone = 3, sphere = 4, torus = 5, plnquad = 21 };
    auto round = [](int t) { return t == sphere || t == torus; };
    auto quadric = [](int t) { return t == plane || t == plnquad || t == cyl || t == cone || t == sphere || t == torus; };
    auto cylcone = [](int t) { return t == cyl || t == cone; };
    // A sphere or torus is special with any of the listed types, in either order. Cylinders and
    // cones are special only with each other, so plane with cylinder gives 0 and cylinder with
    // cone gives 1. Any other type gives 0.
    if ((round(a) && quadric(b)) || (round(b) && quadric(a)))
        return 1;
    return cylcone(a) && cylcone(b) ? 1 : 0;
}

void nux_Hspsp_cnormh_init(NUX_XSS_HSPSP *Hspsp)
{
    // Does nothing when a header exists already, so computed common normals are not lost by a
    // second call.
    if (!Hspsp || Hspsp->cnormh)
        return;
    NUX_CNORMH *h = ssxrec_alloc<NUX_CNORMH>();
    // A missing surface counts as type 0, which is in no special pair, so the state becomes -1.
    const int ta = Hspsp->srfA ? Hspsp->srfA->stype : 0;
    const int tb = Hspsp->srfB ? Hspsp->srfB->stype : 0;
    // State 0 means special but not computed yet, and -1 means not special. State 1 is the one in
    // which the header owns its ring, see nux_db_cnormh.
    h->state = nux_xss_q_special_pair(ta, tb) ? 0 : -1;
    Hspsp->cnormh = h;
}

void nux_init_Hspsp_Hsegs(const NUX_XSS_3D_HEADER *header, double eps, NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs)
{
    void *a = header ? header->srfA : nullptr;
    void *b = header ? header->srfB : nullptr;
    const double ftol = header ? header->ftol : 0.0;
    if (Hspsp) {
        // The record is overwritten without freeing anything, so it must be new or emptied by
        // nux_db_Hspsp_contents; otherwise its rings and trees are lost. The common normal header
        // stays null until nux_Hspsp_cnormh_init.
        std::memset(static_cast<void *>(Hspsp), 0, sizeof *Hspsp);
        Hspsp->srfA = static_cast<NUX_SURFACE *>(a);
        Hspsp->srfB = static_cast<NUX_SURFACE *>(b);
        Hspsp->eps = eps;
        Hspsp->ftol = ftol;
    }
    if (Hsegs) {
        const int id = Hsegs->id; // a stack header keeps whatever id it has
        std::memset(static_cast<void *>(Hsegs), 0, sizeof *Hsegs);
        Hsegs->id = id;
        Hsegs->srfA = a;
        Hsegs->srfB = b;
        Hsegs->eps = eps;
        Hsegs->ftol = ftol;
    }
}

NUX_XSSD *nux_xssd_insert(NUX_XSSD *ring, NUX_XSSD *pts)
{
    // Splices the whole ring pts in behind the last point: A, B and C, D become A, B, C, D with
    // head A. Afterwards pts is no ring of its own and must not be freed separately.
    if (!pts)
        return ring;
    if (!ring)
        return pts;
    // Both tails are read before any link changes, since the writes below replace the prev links
    // they come from.
    NUX_XSSD *last = ring->prev, *pts_last = pts->prev;
    last->next = pts;
    pts->prev = last;
    pts_last->next = ring;
    ring->prev = pts_last;
    return ring;
}

NUX_XSSD *nux_xssd_copy(const NUX_XSSD *x)
{
    if (!x)
        return nullptr;
    NUX_XSSD *y = nux_bld_xssd(nullptr);
    // The byte copy would also take over x's neighbours, and y would point into a ring that does
    // not know it. Its own links are saved and put back, which leaves a ring of one. Surface nodes
    // are shared with x, not duplicated.
    NUX_XSSD *next = y->next, *prev = y->prev;
    std::memcpy(static_cast<void *>(y), x, sizeof *y);
    y->next = next;
    y->prev = prev;
    return y;
}

NUX_XSS_SPA *nux_xss_find_spA(NUX_XSS_HSPSP *Hspsp, NUX_SNODE *nodeA)
{
    if (!Hspsp || !nodeA)
        return nullptr;
    // Finds or creates. The search gives the node's own record or the one to insert before, and
    // the test below tells them apart. Nodes are compared by address, so the same span must come
    // as the same node.
    NUX_XSS_SPA *before = ssxrec_find_sorted(Hspsp->spa0, nodeA, [](const NUX_XSS_SPA *s) { return s->nodeA; });
    if (before && before->nodeA == nodeA)
        return before;
    NUX_XSS_SPA *s = ssxrec_alloc<NUX_XSS_SPA>();
    s->owner = Hspsp;
    s->nodeA = nodeA;
    ssxrec_insert_sorted(&Hspsp->spa0, s, before);
    return s;
}

NUX_XSS_SPASPB *nux_xss_find_spB(NUX_XSS_SPA *spA, NUX_SNODE *nodeB)
{
    if (!spA || !nodeB)
        return nullptr;
    // The same search inside one span of A, so a pair of nodes has a single record however often
    // it is asked for.
    NUX_XSS_SPASPB *before =
        ssxrec_find_sorted(spA->spspb0, nodeB, [](const NUX_XSS_SPASPB *p) { return p->nodeB; });
    if (before && before->nodeB == nodeB)
        return before;
    NUX_XSS_SPASPB *p = ssxrec_alloc<NUX_XSS_SPASPB>();
    p->spA = spA;
    p->nodeB = nodeB;
    ssxrec_insert_sorted(&spA->spspb0, p, before);
    return p;
}

NUX_XSS_SPASPB *nux_xss_find_AB(NUX_XSS_HSPSP *Hspsp, NUX_SNODE *nodeA, NUX_SNODE *nodeB, NUX_XSS_SPASPB **spAspB)
{
    // nodeB is tested first, because the lookup of A would otherwise leave an empty span record
    // behind when there is no B. A null nodeA passes through as a null span and gives null.
    NUX_XSS_SPASPB *p = nodeB ? nux_xss_find_spB(nux_xss_find_spA(Hspsp, nodeA), nodeB) : nullptr;
    if (spAspB)
        *spAspB = p;
    return p;
}

int nux_q_xss_ptseg_fin(const NUX_XSS_PSEG *seg)
{
    if (!seg || !seg->ssxd0 || !seg->ssxd1)
        return 0;
    if (seg->ssxd0->V_id == seg->ssxd1->V_id)
        return 1;
    // An open segment is finished only with -2 at its start and 2 at its end; 2 to -2 does not
    // count. A closed one, with equal vertex ids, is finished whatever these values are.
    return seg->ssxd0->s_e_i == -2 && seg->ssxd1->s_e_i == 2 ? 1 : 0;
}

/* ---------------------------------------------------------------- destroyers */

void nux_db_xssdl(NUX_XSSD **ring) { ssxrec_free_ring(ring, [](NUX_XSSD *) {}); }

void nux_db_xss_ptseg(NUX_XSS_PSEG **seg)
{
    if (!seg || !*seg)
        return;
    NUX_XSS_PSEG *s = *seg;
    // Closes the ring around the segment, unless it is alone. If it is the head of its ring, the
    // caller must move the head on first, since the pointer passed in ends up null.
    if (s->next && s->next != s) {
        s->prev->next = s->next;
        s->next->prev = s->prev;
    }
    nux_db_xssdl(&s->ssxd0);
    ssxrec_free(seg);
}

void nux_db_xss_ptsegl(NUX_XSS_PSEG **ring)
{
    // Only ssxd0 is released, because ssxd1 lies in the same ring and would be freed twice.
    ssxrec_free_ring(ring, [](NUX_XSS_PSEG *s) { nux_db_xssdl(&s->ssxd0); });
}

void nux_db_xss_crvsegl(NUX_CSEG **ring)
{
    ssxrec_free_ring(ring, [](NUX_CSEG *c) {
        for (void **crv : {&c->crv, &c->pcrvA, &c->pcrvB})
            if (*crv)
                nux_delete(crv);
    });
}

void nux_db_xss_refptl(NUX_REFPT **ring) { ssxrec_free_ring(ring, [](NUX_REFPT *) {}); }

void nux_db_cnorml(NUX_CNORMD **ring) { ssxrec_free_ring(ring, ssxrec_free_cnormd_boxes); }

void nux_db_cnormh(NUX_CNORMH **cnormh)
{
    // State 1 alone owns the ring of common normals, so code that stores a ring made here must set
    // that state, or the ring is not freed with the header.
    if (!cnormh || !*cnormh)
        return;
    // Other states only point at rings owned elsewhere.
    if ((*cnormh)->state == 1)
        nux_db_cnorml(&(*cnormh)->cnormd0);
    ssxrec_free(cnormh);
}

void nux_db_xss_inactl(NUX_XSS_INACT **ring) { ssxrec_free_ring(ring, [](NUX_XSS_INACT *) {}); }

void nux_db_xss_spaspbl(NUX_XSS_SPASPB **ring) { ssxrec_free_ring(ring, ssxrec_free_spaspb_rings); }

void nux_db_xss_spal(NUX_XSS_SPA **ring)
{
    // Freeing runs downwards: each span of A first releases its pairs, and each pair its rings.
    ssxrec_free_ring(ring, [](NUX_XSS_SPA *s) { nux_db_xss_spaspbl(&s->spspb0); });
}

void nux_db_Hsegs_contents(NUX_XSS_HEADER *Hsegs)
{
    if (!Hsegs)
        return;
    // The cast gives a local head, so the field is cleared separately. The header itself is kept,
    // which suits one on the stack and lets this be called twice.
    NUX_XSS_PSEG *p = reinterpret_cast<NUX_XSS_PSEG *>(Hsegs->pseg0);
    nux_db_xss_ptsegl(&p);
    Hsegs->pseg0 = nullptr;
    nux_db_xss_crvsegl(&Hsegs->cseg0);
    nux_db_xss_refptl(&Hsegs->refpt0);
}

void nux_db_Hsegs(NUX_XSS_HEADER **Hsegs)
{
    if (!Hsegs || !*Hsegs)
        return;
    nux_db_Hsegs_contents(*Hsegs);
    ssxrec_free(Hsegs);
}

void nux_xss_db_ve(NUX_XSS_VE **ve)
{
    if (!ve || !*ve)
        return;
    // The levels go first, from the top at depth 0, because nothing could reach them once the root
    // is gone.
    ssxrec_free_ve_level(&(*ve)->ua0, 0);
    ssxrec_free(ve);
}

void nux_xss_db_tree(NUX_XSS_TNODE **root)
{
    if (!root || !*root)
        return;
    NUX_XSS_TNODE *n = *root;
    // Children are freed before their parent, and a null child ends the recursion.
    nux_xss_db_tree(&n->child[0]);
    nux_xss_db_tree(&n->child[1]);
    nux_db_mmbox(&n->box, 3);
    // An edge can be shared by several nodes. Only the node whose own flag is set frees it,
    // otherwise the same polygon would be freed more than once.
    for (int e = 0; e < 4; ++e)
        if (n->own[e] && n->edge[e])
            nux_db_ply(&n->edge[e]);
    if (n->patch)
        nux_db_biply(&n->patch);
    // The near leaf a pair points to belongs to the other tree and is left alone; only the pair
    // and its four crossing rings go.
    for (NUX_XSS_TPAIR *p = n->pairs; p;) {
        NUX_XSS_TPAIR *nx = p->next;
        for (int e = 0; e < 4; ++e)
            nux_db_csxdl_eps(&p->csx[e]);
        ssxrec_free(&p);
        p = nx;
    }
    ssxrec_free(root);
}

void nux_db_Hspsp_contents(NUX_XSS_HSPSP *Hspsp)
{
    if (!Hspsp)
        return;
    // The surfaces are not freed, as the run only refers to them. Each call nulls its field, so a
    // second call finds nothing to do.
    nux_db_xss_spal(&Hspsp->spa0);
    nux_xss_db_tree(&Hspsp->treeA);
    nux_xss_db_tree(&Hspsp->treeB);
    nux_xss_db_ve(&Hspsp->ve);
    nux_db_xssdl(&Hspsp->undist0);
    nux_db_cnormh(&Hspsp->cnormh);
}

/* ---------------------------------------------------------------- prints */

void nux_pr_xss_segs(const char *title, const NUX_XSS_HEADER *Hsegs)
{
    nux_prstrf("Surface/surface inters. segment data for %s\n", title ? title : "");
    if (!Hsegs)
        return;
    nux_prstrf("eps  %.15g\nftol %.15g\n", Hsegs->eps, Hsegs->ftol);
    int i = 0;
    // The number printed is the position in the ring from 0, the same count nux_pr_xss_unfin uses,
    // so the two listings can be matched.
    ssxrec_each(reinterpret_cast<const NUX_XSS_PSEG *>(Hsegs->pseg0), [&i](const NUX_XSS_PSEG *s) {
        nux_prstrf("point segment %d: lhsA %d rhsA %d lhsB %d rhsB %d\n", i++, s->lhsA, s->rhsA, s->lhsB, s->rhsB);
        ssxrec_pr_xssdl(s->ssxd0);
    });
}

int nux_pr_xss_unfin(const NUX_XSS_HEADER *Hsegs)
{
    if (!Hsegs)
        return 0;
    int i = 0, bad = 0;
    ssxrec_each(reinterpret_cast<const NUX_XSS_PSEG *>(Hsegs->pseg0), [&i, &bad](const NUX_XSS_PSEG *s) {
        // A segment without one of its end points counts as unfinished and gets its own message,
        // since the other branch reads both ends.
        if (!s->ssxd0 || !s->ssxd1) {
            nux_prstrf("point segment %d has null end xssd\n", i);
            ++bad;
        } else if (!nux_q_xss_ptseg_fin(s)) {
            nux_prstrf("point segment %d is unfinished: V_id %d s_e_i %d to V_id %d s_e_i %d\n", i,
                       s->ssxd0->V_id, s->ssxd0->s_e_i, s->ssxd1->V_id, s->ssxd1->s_e_i);
            ++bad;
        }
        ++i;
    });
    nux_prstrf("%d unfinished point segments\n", bad);
    return bad;
}

void nux_pr_xss_ph(const char *title, const NUX_XSS_HSPSP *Hspsp)
{
    nux_prstrf("Surface bispan intersection data for %s\n", title ? title : "");
    if (!Hspsp)
        return;
    nux_prstrf("undistributed points:\n");
    ssxrec_pr_xssdl(Hspsp->undist0);
    const NUX_CNORMH *h = Hspsp->cnormh;
    // A header that was never made prints like state -1, so the two can't be told apart in the
    // output.
    if (!h || h->state == -1)
        nux_prstrf("no global common normal points; not special case\n");
    else if (h->state == 0)
        nux_prstrf("special case global cnorms not yet computed\n");
    else if (h->cnormd0) {
        nux_prstrf("special case global cnorms\n");
        ssxrec_each(h->cnormd0, ssxrec_pr_cnormd);
    } else
        nux_prstrf("no special case global cnorms were found\n");
    ssxrec_each(Hspsp->spa0, [](const NUX_XSS_SPA *s) {
        nux_prstrf("span of A %p\n", static_cast<void *>(s->nodeA));
        ssxrec_each(s->spspb0, [](const NUX_XSS_SPASPB *p) {
            nux_prstrf(" spAspB %p: span of B %p\n", static_cast<const void *>(p), static_cast<void *>(p->nodeB));
            ssxrec_pr_xssdl(p->xssd0);
            ssxrec_each(p->cnormd0, ssxrec_pr_cnormd);
            ssxrec_each(p->inact0, ssxrec_pr_inact);
        });
    });
}

void nux_pr_xss_treecs(const NUX_XSS_HSPSP *Hspsp)
{
    if (!Hspsp)
        return;
    ssxrec_pr_tree_cs("treeA", Hspsp->treeA);
    ssxrec_pr_tree_cs("treeB", Hspsp->treeB);
}

void nux_xss_pr_ve(const NUX_XSS_VE *ve, int print)
{
    int n[7] = {0, 0, 0, 0, 0, 0, 0}; // UA VA UB VB poncrv ponsrf crossings
    // print controls the listing only. The counting and the closing summary happen in any case,
    // and a null cache gives zeros.
    if (print)
        nux_prstrf("V/E data structure\n");
    if (ve) {
        ssxrec_each(ve->ua0, [&](const NUX_XSS_VE_LVL *ua) {
            ++n[0];
            if (print)
                nux_prstrf("UA %.15g\n", ua->key);
            ssxrec_each(static_cast<const NUX_XSS_VE_LVL *>(ua->child0), [&](const NUX_XSS_VE_LVL *va) {
                ++n[1];
                if (print)
                    nux_prstrf(" VA %.15g\n", va->key);
                ssxrec_each(static_cast<const NUX_XSS_VE_LVL *>(va->child0), [&](const NUX_XSS_VE_LVL *ub) {
                    ++n[2];
                    if (print)
                        nux_prstrf("  UB %.15g\n", ub->key);
                    ssxrec_each(static_cast<const NUX_XSS_VE_VB *>(ub->child0), [&](const NUX_XSS_VE_VB *vb) {
                        ++n[3];
                        if (print)
                            nux_prstrf("   VB %.15g codes 0x%08x\n", vb->key, static_cast<unsigned>(vb->codes));
                        for (const NUX_XSS_PONSRF *p : {vb->VAonSB, vb->VBonSA})
                            if (p) {
                                ++n[5];
                                if (print)
                                    ssxrec_pr_ponsrf(p == vb->VAonSB ? "VAonSB" : "VBonSA", p);
                            }
                        for (int k = 0; k < 2; ++k) {
                            if (vb->VAonEB[k]) {
                                ++n[4];
                                if (print)
                                    ssxrec_pr_poncrv("VAonEB", vb->VAonEB[k]);
                            }
                            if (vb->VBonEA[k]) {
                                ++n[4];
                                if (print)
                                    ssxrec_pr_poncrv("VBonEA", vb->VBonEA[k]);
                            }
                            // Crossings are added to the totals but not listed, even when print is
                            // set.
                            for (int j = 0; j < 2; ++j)
                                n[6] += ssxrec_count(vb->EAxEB[k][j]) + ssxrec_count(vb->EBxEA[k][j]);
                        }
                    });
                });
            });
        });
    }
    // Counts multiplied by record sizes, widened to long first. One UA, one VA, one UB and two VB
    // records give three level sizes plus two VB sizes. The root record and any overhead of the
    // allocator are left out.
    const long bytes = static_cast<long>(n[0] + n[1] + n[2]) * static_cast<long>(sizeof(NUX_XSS_VE_LVL)) +
                       n[3] * static_cast<long>(sizeof(NUX_XSS_VE_VB)) +
                       n[4] * static_cast<long>(sizeof(NUX_XSS_PONCRV)) +
                       n[5] * static_cast<long>(sizeof(NUX_XSS_PONSRF)) +
                       n[6] * static_cast<long>(sizeof(NUX_CCXD_EPS));
    nux_prstrf("SUMMARY OF VE DATA MEMORY\n UA %d VA %d UB %d VB %d poncrv %d ponsrf %d crossings %d bytes %ld\n",
               n[0], n[1], n[2], n[3], n[4], n[5], n[6], bytes);
}

} // extern "C"
