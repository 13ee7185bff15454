/* Builders, destructors and list operations of curves, curve lists, point
 * lists and lists of point lists. */
#include "NurbsKernel/C/curves/nux_curve.h"

#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace {

// Takes the pointer by value, so nux_dal_mem works on the address of this local copy. Callers must
// null their own pointer afterwards. bytes has to be the size the record was allocated with.
void free_rec(void *p, int bytes)
{
    nux_dal_mem(&p, bytes);
}

// Marks a cached box as stale by giving it min[0] = 1 above max[0] = -1, which no real box can
// have. The box stays allocated, and an owner without one is left alone.
void invalidate(nux_mmbox *box)
{
    if (box) {
        box->min[0] = 1.0;
        box->max[0] = -1.0;
    }
}

/* Puts the new link l between prev and next (either may be null). */
template <class Link> void link_in(Link *l, Link *next, Link *prev)
{
    l->next = next;
    l->prev = prev;
    if (next)
        next->prev = l;
    if (prev)
        prev->next = l;
}

/* Links of a chain from first to a null next or to where it closes back on
 * first (*ring, optional, true then); *last its last link. */
template <class Link> int walk_chain(Link *first, Link **last, bool *ring)
{
    int n = 0;
    *last = first;
    if (ring)
        *ring = false;
    for (Link *p = first; p; p = p->next) {
        ++n;
        *last = p;
        // Without this stop a ring would be walked forever. Only a return to first is recognised,
        // so first must itself lie on the ring.
        if (p->next == first) {
            if (ring)
                *ring = true;
            break;
        }
    }
    return n;
}

} // namespace

extern "C" {

/* ---------------------------------------------------------------- curves */

NUX_CURVE *nux_bld_crv(int dim)
{
    NUX_CURVE *c = static_cast<NUX_CURVE *>(nux_create(NUX_CURVE_ID));
    if (c) {
        c->dim = dim;
        c->form = -2;
    }
    return c;
}

int nux_db_crv(NUX_CURVE **crv)
{
    return nux_delete(crv);
}

int nux_set_box_crv(NUX_CURVE *crv)
{
    return nux_boxdel(crv);
}

/* ----------------------------------------------------------- curve lists */

NUX_CRVS *nux_bld_crvs(NUX_CRVS *next, NUX_CRVS *prev, void *obj)
{
    // The object is stored, not copied, and nux_db_crvsl later deletes it together with the link.
    // It should therefore not sit in two lists that are both destroyed that way.
    NUX_CRVS *l = static_cast<NUX_CRVS *>(nux_al_mem((int)sizeof(NUX_CRVS)));
    l->crv = obj;
    link_in(l, next, prev);
    return l;
}

NUX_CRVS_LIST *nux_bld_crvl(void *obj)
{
    // A null obj gives a list without links. Otherwise both end pointers name the same single
    // link.
    NUX_CRVS_LIST *l = static_cast<NUX_CRVS_LIST *>(nux_create(NUX_CRVS_LIST_ID));
    if (l && obj) {
        l->crvs0 = l->crvs = nux_bld_crvs(nullptr, nullptr, obj);
        l->n = 1;
    }
    return l;
}

int nux_db_crvl(NUX_CRVS_LIST **l)
{
    return nux_delete(l);
}

void nux_db_crvsl(NUX_CRVS **first)
{
    if (!first || !*first)
        return;
    NUX_CRVS *f = *first;
    // Cutting the last link's next turns a ring into an open chain, so the loop below ends at null
    // instead of coming back to a freed link.
    if (f->prev && f->prev != f)
        f->prev->next = nullptr; /* open a ring */
    if (f->prev == f)
        f->next = nullptr;
    for (NUX_CRVS *l = f; l;) {
        // The successor is read before the link is freed.
        NUX_CRVS *nxt = l->next == f ? nullptr : l->next;
        nux_delete(&l->crv);
        free_rec(l, (int)sizeof(NUX_CRVS));
        l = nxt;
    }
    *first = nullptr;
}

/* ----------------------------------------------------------- point lists */

NUX_CPOINT *nux_bld_cpt(NUX_CPOINT *next, NUX_CPOINT *prev, int dim)
{
    NUX_CPOINT *p = static_cast<NUX_CPOINT *>(nux_al_mem((int)sizeof(NUX_CPOINT)));
    // With dim 0 or less the point has no coordinate array. Otherwise each coordinate reads 999.0
    // until the caller fills it in.
    p->P = dim > 0 ? nux_al_dbl(dim) : nullptr;
    for (int i = 0; i < dim; ++i)
        p->P[i] = 999.0;
    link_in(p, next, prev);
    return p;
}

NUX_CPOINT *nux_bld_cpts(NUX_CPOINT *right, NUX_CPOINT *left, int count, int dim)
{
    // Nothing to insert: left and right are joined directly, and the null return means no new
    // point was made.
    if (count <= 0) {
        if (left)
            left->next = right;
        if (right)
            right->prev = left;
        return nullptr;
    }
    NUX_CPOINT *first = nullptr;
    NUX_CPOINT *at = left;
    for (int i = 0; i < count; ++i) {
        // Each new point goes between the previous one and right, so the chain is fully linked
        // after every pass. With left L, right R and count 2 it grows from L-a-R to L-a-b-R, and a
        // is returned.
        at = nux_bld_cpt(right, at, dim);
        if (!first)
            first = at;
    }
    return first;
}

NUX_CP_LIST *nux_bld_cpl(NUX_CP_LIST *next, NUX_CP_LIST *prev, int n, int dim)
{
    NUX_CP_LIST *l = static_cast<NUX_CP_LIST *>(nux_create(NUX_CP_LIST_ID));
    if (!l)
        return nullptr;
    l->dim = dim;
    link_in(l, next, prev);
    NUX_CPOINT *last = nullptr;
    for (int i = 0; i < n; ++i) {
        last = nux_bld_cpt(nullptr, last, dim);
        if (!l->cp1)
            l->cp1 = last;
    }
    l->cpn = last;
    l->n = n > 0 ? n : 0;
    return l;
}

NUX_CP_LIST *nux_cpl_cpt(NUX_CPOINT *chain, int dim)
{
    NUX_CP_LIST *l = static_cast<NUX_CP_LIST *>(nux_create(NUX_CP_LIST_ID));
    if (!l)
        return nullptr;
    l->dim = dim;
    // The new list is linked to itself as a ring of one. nux_cpl_l_app_cpl and nux_cpll_app_cpl
    // replace these links when the list joins a list of lists.
    l->next = l->prev = l;
    l->cp1 = chain;
    NUX_CPOINT *last;
    const int n = walk_chain(chain, &last, nullptr);
    l->cpn = last;
    l->n = n;
    return l;
}

// The list takes over the chain's points without copying them, so the chain must not be freed
// separately.
void nux_cpl_app_cpt(NUX_CP_LIST *cpl, NUX_CPOINT *chain)
{
    if (!cpl || !chain)
        return;
    bool ring;
    NUX_CPOINT *last;
    const int count = walk_chain(chain, &last, &ring);
    if (!cpl->cp1) {
        cpl->cp1 = chain;
    } else {
        cpl->cpn->next = chain;
        chain->prev = cpl->cpn;
    }
    cpl->cpn = last;
    cpl->n += count;
    // The result stays closed only if the chain was a ring and the list's first point has a
    // predecessor, as in a list that was closed or was empty until now. In any other mix both ends
    // are opened, so no half-closed ring remains.
    if (ring && cpl->cp1->prev) {
        cpl->cp1->prev = cpl->cpn;
        cpl->cpn->next = cpl->cp1;
    } else {
        cpl->cp1->prev = nullptr;
        cpl->cpn->next = nullptr;
    }
    invalidate(cpl->box);
}

void nux_cpl_app_pt(NUX_CP_LIST *cpl, const double *P, int dim)
{
    if (!cpl)
        return;
    NUX_CPOINT *p = nux_bld_cpt(nullptr, cpl->cpn, dim);
    // With a null P the new point keeps the fill values from nux_bld_cpt.
    if (P)
        std::memcpy(p->P, P, sizeof(double) * (size_t)dim);
    if (!cpl->cp1)
        cpl->cp1 = p;
    cpl->cpn = p;
    cpl->n += 1;
    invalidate(cpl->box);
}

// Recounts the points from the links, for use after the chain was edited directly. cpn is not
// updated here.
int nux_cpl_set_n(NUX_CP_LIST *cpl)
{
    if (!cpl)
        return 0;
    int n = 0;
    for (NUX_CPOINT *p = cpl->cp1; p; p = p->next) {
        ++n;
        if (p->next == cpl->cp1)
            break;
    }
    cpl->n = n;
    return n;
}

NUX_CP_LIST *nux_cpl_copy(const NUX_CP_LIST *src, NUX_CP_LIST *dst, int dim)
{
    if (!src)
        return dst;
    if (!dst)
        dst = nux_bld_cpl(nullptr, nullptr, src->n, dim);
    else
        invalidate(dst->box);
    if (!dst)
        return nullptr;
    // Copies the coordinates both sides share and zeroes the rest: a 2D source copied with dim 3
    // gets z = 0. An existing dst must have room for dim coordinates per point. It keeps its own
    // n, and the copy stops at the shorter list.
    int k = src->dim < dim ? src->dim : dim;
    const NUX_CPOINT *s = src->cp1;
    NUX_CPOINT *d = dst->cp1;
    for (int i = 0; i < src->n && s && d; ++i, s = s->next, d = d->next) {
        for (int j = 0; j < k; ++j)
            d->P[j] = s->P[j];
        for (int j = k; j < dim; ++j)
            d->P[j] = 0.0;
    }
    return dst;
}

// Drops each point that lies within tolerance of the last kept one and returns how many went. In
// one dimension 0, 0, 5, 5 becomes 0, 5 and returns 2. The first point always stays, and in a ring
// the last is not compared with it.
int nux_cpl_rem_dup(NUX_CP_LIST *cpl)
{
    if (!cpl || cpl->n < 2 || !cpl->cp1)
        return 0;
    int removed = 0;
    NUX_CPOINT *kept = cpl->cp1;
    NUX_CPOINT *p = kept->next;
    while (p && p != cpl->cp1) {
        // Saved first because nux_db_cpt frees p and nulls the pointer.
        NUX_CPOINT *nxt = p->next;
        double d2 = 0.0;
        for (int j = 0; j < cpl->dim; ++j) {
            double d = p->P[j] - kept->P[j];
            d2 += d * d;
        }
        if (d2 <= NUX_tol_dist2) {
            // nux_db_cpt knows nothing of the owning list, so the end pointer has to move back
            // before the point is freed.
            if (p == cpl->cpn)
                cpl->cpn = p->prev;
            nux_db_cpt(&p, cpl->dim);
            ++removed;
        } else {
            kept = p;
        }
        p = nxt;
    }
    cpl->n -= removed;
    if (removed)
        invalidate(cpl->box);
    return removed;
}

// Reads the points as consecutive pairs (first and second, third and fourth) and finds the pair
// furthest apart, so n must be even. tol is compared with the squared distance: pairs 3 and 5 long
// give 25, which passes tol 20 but not 30. The outputs point into the list's own coordinates and
// are set even when tol is not reached.
int nux_cpl_max_rng(const NUX_CP_LIST *cpl, double **a, double **b, double tol)
{
    if (!cpl || cpl->n < 2 || (cpl->n & 1) || !cpl->cp1)
        return 0;
    double best = -1.0;
    double *ba = nullptr, *bb = nullptr;
    const NUX_CPOINT *p = cpl->cp1;
    for (int k = 0; k < cpl->n / 2 && p && p->next; ++k) {
        const NUX_CPOINT *q = p->next;
        double d2 = 0.0;
        for (int j = 0; j < cpl->dim; ++j) {
            double d = q->P[j] - p->P[j];
            d2 += d * d;
        }
        // The strict comparison keeps the earliest of equally long pairs.
        if (d2 > best) {
            best = d2;
            ba = p->P;
            bb = q->P;
        }
        p = q->next;
    }
    if (!ba)
        return 0;
    if (a)
        *a = ba;
    if (b)
        *b = bb;
    return best >= tol ? 1 : 0;
}

int nux_db_cpl(NUX_CP_LIST **cpl)
{
    return nux_delete(cpl);
}

// Unlinks and frees one point, joining its neighbours. The owner's cp1, cpn and n are the caller's
// to correct, and dim must match the one the point was built with.
void nux_db_cpt(NUX_CPOINT **p, int dim)
{
    if (!p || !*p)
        return;
    NUX_CPOINT *q = *p;
    // In a ring of one the point is its own neighbour; null is stored so that no link leads back
    // to the freed record.
    if (q->prev && q->prev->next == q)
        q->prev->next = q->next == q ? nullptr : q->next;
    if (q->next && q->next->prev == q)
        q->next->prev = q->prev == q ? nullptr : q->prev;
    if (q->P)
        nux_dal_dbl(&q->P, dim);
    free_rec(q, (int)sizeof(NUX_CPOINT));
    *p = nullptr;
}

void nux_db_cpts(NUX_CPOINT **first, int dim)
{
    if (!first || !*first)
        return;
    NUX_CPOINT *f = *first;
    // Also detaches the chain from a predecessor when first lies inside an open chain; the points
    // before it survive.
    if (f->prev && f->prev->next == f)
        f->prev->next = nullptr; /* open a ring */
    f->prev = nullptr;
    for (NUX_CPOINT *p = f; p;) {
        NUX_CPOINT *nxt = p->next;
        if (p->P)
            nux_dal_dbl(&p->P, dim);
        free_rec(p, (int)sizeof(NUX_CPOINT));
        p = nxt;
    }
    *first = nullptr;
}

/* -------------------------------------------------- lists of point lists */

NUX_CPL_LIST *nux_bld_cpl_l(int n, NUX_CP_LIST *cpl1, NUX_CP_LIST *cpln)
{
    NUX_CPL_LIST *l = static_cast<NUX_CPL_LIST *>(nux_create(NUX_CPL_LIST_ID));
    if (l) {
        l->n = n;
        l->cpl1 = cpl1;
        l->cpln = cpln;
    }
    return l;
}

int nux_db_cpl_l(NUX_CPL_LIST **l)
{
    return nux_delete(l);
}

void nux_cpl_l_app_cpl(NUX_CPL_LIST *l, NUX_CP_LIST *chain)
{
    if (!l || !chain)
        return;
    NUX_CP_LIST *last;
    const int count = walk_chain(chain, &last, nullptr);
    // A ring of lists is opened here so that the joined chain ends at null.
    last->next = nullptr;
    if (l->cpln) {
        l->cpln->next = chain;
        chain->prev = l->cpln;
    } else {
        l->cpl1 = chain;
        chain->prev = nullptr;
    }
    l->cpln = last;
    l->n += count;
    invalidate(l->box);
}

void nux_cpll_app_cpl(NUX_CPL_LIST *l, NUX_CP_LIST *cpl)
{
    if (!l || !cpl)
        return;
    // Old neighbours of cpl are ignored: exactly one list is appended, whereas nux_cpl_l_app_cpl
    // takes the whole chain.
    cpl->next = nullptr;
    cpl->prev = l->cpln;
    if (l->cpln)
        l->cpln->next = cpl;
    else
        l->cpl1 = cpl;
    l->cpln = cpl;
    l->n += 1;
    invalidate(l->box);
}

// Removes and also destroys cpl. Returns 0 when done, 1 for a null argument and 2 when cpl is not
// in the list, which is then unchanged.
int nux_cpl_l_rem_cpl(NUX_CPL_LIST *l, NUX_CP_LIST *cpl)
{
    if (!l || !cpl)
        return 1;
    NUX_CP_LIST *c = l->cpl1;
    // Searching by address before touching any link keeps a foreign list from being cut out of its
    // own chain.
    for (int i = 0; c && i < l->n && c != cpl; ++i)
        c = c->next;
    if (c != cpl)
        return 2;
    if (l->cpl1 == cpl)
        l->cpl1 = cpl->next;
    if (l->cpln == cpl)
        l->cpln = cpl->prev;
    if (cpl->prev)
        cpl->prev->next = cpl->next;
    if (cpl->next)
        cpl->next->prev = cpl->prev;
    cpl->next = cpl->prev = nullptr;
    // Only the local parameter is passed on, so the caller's pointer is left dangling and must be
    // dropped.
    nux_delete(&cpl);
    l->n -= 1;
    invalidate(l->box);
    return 0;
}

} // extern "C"
