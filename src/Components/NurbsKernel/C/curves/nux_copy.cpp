/* Structural operations on one spline: copies, transfer, trimming, node
 * stepping, rational and dimension changes, periodic rotation, flags and
 * the continuation of end spans. */
#include "NurbsKernel/C/curves/nux_copy.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

using nuxsp::step;

/* Reallocates every control point from node0 with a new size: coordinates
 * map through `from` (index into the old array, -1 for `fill`). */
void remap_points(NUX_SPLINE *bs, int newpd, const int *from, double fill)
{
    // The old point size is taken from the spline itself, and the old arrays are released with it.
    // Callers must therefore change dim or rat only after this function returns.
    const int oldpd = nux_bs_pd(bs);
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        if (!nd->Pw)
            continue;
        // The new array is filled completely before the old one goes, because the old one is the
        // source of the mapping. A map {0, 1, -1, 2} turns (x, y, w) into (x, y, fill, w).
        double *np = nux_al_dbl(newpd);
        for (int i = 0; i < newpd; ++i)
            np[i] = from[i] >= 0 ? nd->Pw[from[i]] : fill;
        nux_dal_dbl(&nd->Pw, oldpd);
        nd->Pw = np;
    }
}

/* After a node's knot value changed: share a neighbour's double when the
 * values are equal, so that equal consecutive knots share storage. */
void share_equal(NUX_CNODE *nd, NUX_CNODE *nb)
{
    // The comparison is exact, without a tolerance: knots that differ only by rounding keep
    // separate doubles. A missing neighbour or knot, or a double that is already shared, needs no
    // work.
    if (!nb || !nb->t || !nd->t || nb->t == nd->t || *nb->t != *nd->t)
        return;
    // The old double may still be in use by the neighbour on the other side. It is released only
    // when that neighbour does not point to it; otherwise nd just lets go of it.
    bool other = (nd->prev && nd->prev != nb && nd->prev->t == nd->t) ||
                 (nd->next && nd->next != nb && nd->next->t == nd->t);
    if (!other)
        nux_dal_dbl(&nd->t, 1);
    nd->t = nb->t;
}

} // namespace

extern "C" {

// Builds a spline of the same shape, then fills in knots, points and box, so the copy owns its own
// arrays. The caller chooses the ring neighbours through next and prev. Gives null for a spline
// without node0 or when building fails.
NUX_SPLINE *nux_bs_copy(NUX_SPLINE *bs, NUX_SPLINE *next, NUX_SPLINE *prev)
{
    if (!bs || !bs->node0)
        return nullptr;
    int form = nux_get_form_bs(bs);
    NUX_SPLINE *cp = nux_bld_bs(bs->dim, next, prev, bs->ctype, bs->m, bs->n, bs->rat, form);
    if (!cp)
        return nullptr;
    nux_set_bs_dup_kn(bs, cp);
    const int pd = nux_bs_pd(bs);
    // Both chains are walked in step from node0. Nodes without a point array on either side are
    // passed over, and the walk ends with the shorter chain.
    for (NUX_CNODE *s = bs->node0, *d = cp->node0; s && d; s = s->next, d = d->next)
        if (s->Pw && d->Pw)
            std::memcpy(d->Pw, s->Pw, sizeof(double) * (size_t)pd);
    if (bs->box) {
        cp->box = nux_bld_mmbox(bs->dim);
        nux_box_copy(bs->box, cp->box, bs->dim);
    }
    // The cursor of the copy starts at the first span, wherever the cursor of the source stands.
    cp->node = cp->node0;
    return cp;
}

// Copies a single-span spline either into an existing target, whose nodes and arrays are reused,
// or into a new one from nux_Bez_get. A target of another degree or point size is refused with
// null before anything in it has changed.
NUX_SPLINE *nux_Bez_copy(NUX_SPLINE *bez, NUX_SPLINE *target)
{
    if (!bez || !bez->node0 || !bez->noden)
        return nullptr;
    if (target) {
        /* The target's arrays hold its own degree and point size. */
        if (target->m != bez->m || !target->node0 || !target->noden ||
            nux_bs_pd(target) != nux_bs_pd(bez))
            return nullptr;
        target->ctype = bez->ctype;
        target->rat = bez->rat;
        // Equal point size does not mean equal dimension: a rational target of dimension 2 and a
        // plain source of dimension 3 both hold 3 doubles per point. The change is announced while
        // the target still carries its old dim.
        if (target->dim != bez->dim)
            nux_bs_changed(target, NUX_CHG_DIM);
        target->dim = bez->dim;
        if (target->sub_str)
            nux_sub_str_clr(&target->sub_str);
    } else {
        target = nux_Bez_get(bez->m, bez->rat, bez->ctype, bez->dim);
        if (!target)
            return nullptr;
        if (!bez->box && target->box)
            nux_ret_box(&target->box, target->dim);
    }
    target->form = nux_get_form_bs(bez);
    // The two end knots below are written through the target's pointers, so nodes that share those
    // doubles follow without being visited.
    target->node = target->node0;
    *target->node0->t = *bez->node0->t;
    *target->noden->t = *bez->noden->t;
    const int pd = nux_bs_pd(bez);
    NUX_CNODE *s = bez->node0, *d = target->node0;
    // A single span of degree m has m + 1 points, held by node0 and the m nodes after it. For m =
    // 3 the loop copies four arrays.
    for (int i = 0; i <= bez->m && s && d; ++i, s = s->next, d = d->next)
        std::memcpy(d->Pw, s->Pw, sizeof(double) * (size_t)pd);
    if (bez->box && target->box)
        nux_box_copy(bez->box, target->box, bez->dim);
    if (nux_q_bs_prc(bez))
        nux_bs_copy_prc(bez, target, 0);
    return target;
}

// Moves the nodes and the box of *src into dst without copying them, then deletes the emptied
// source. The ring links of dst are not touched, so dst keeps its place in a curve while its
// contents are replaced.
int nux_bs_transfer(NUX_SPLINE *dst, NUX_SPLINE **src)
{
    if (!dst)
        return 0;
    if (!src || !*src)
        return 0;
    NUX_SPLINE *s = *src;
    NUX_CNODE *chain = dst->node0 ? dst->node0 : dst->noden;
    // The old chain and box of dst must go before the fields below are overwritten, because their
    // release needs the old point size and the old dim.
    if (chain)
        nux_db_cnd_l(&chain, nux_bs_pd(dst));
    if (dst->box)
        nux_db_mmbox(&dst->box, dst->dim);
    if (dst->sub_str)
        nux_sub_str_clr(&dst->sub_str);
    dst->ctype = s->ctype;
    dst->dim = s->dim;
    dst->m = s->m;
    dst->n = s->n;
    dst->rat = s->rat;
    dst->form = nux_get_form_bs(s);
    dst->node0 = s->node0;
    dst->noden = s->noden;
    dst->node = s->node ? s->node : s->node0;
    dst->box = s->box;
    // From here dst owns the nodes and the box. Without clearing these pointers, the delete that
    // follows would release what dst now uses.
    s->node0 = s->noden = s->node = nullptr;
    s->box = nullptr;
    return nux_delete(src);
}

// The cutting is done on a copy, so bs keeps its full domain. nux_keep_between takes over the copy
// and does the splitting through nux_bs_split.
NUX_SPLINE *nux_bs_trim(double t0, double t1, NUX_SPLINE *bs)
{
    if (!bs)
        return nullptr;
    NUX_SPLINE *cp = nux_bs_copy(bs, nullptr, nullptr);
    if (!cp)
        return nullptr;
    return nux_keep_between(cp, t0, t1, nux_bs_split);
}

// Finds the last node of the whole chain, which lies beyond noden when the degree is above 1. The
// walk starts at noden to keep it short and falls back to node0.
NUX_CNODE *nux_cnd_bs_right(const NUX_SPLINE *bs)
{
    if (!bs)
        return nullptr;
    NUX_CNODE *nd = bs->noden ? bs->noden : bs->node0;
    if (!nd)
        return nullptr;
    while (nd->next)
        nd = nd->next;
    return nd;
}

// Mirror of nux_cnd_bs_right: the result is the outermost left node, which for degrees above 1
// holds a knot in front of node0.
NUX_CNODE *nux_cnd_bs_left(const NUX_SPLINE *bs)
{
    if (!bs)
        return nullptr;
    NUX_CNODE *nd = bs->node0 ? bs->node0 : bs->noden;
    if (!nd)
        return nullptr;
    while (nd->prev)
        nd = nd->prev;
    return nd;
}

// Moves a cursor, either the caller's *node or, when node is null, the spline's own. Returns 1
// after a move; with 0 the cursor stays where it was.
int nux_cnd_bs_next(NUX_SPLINE *bs, NUX_CNODE **node, int step_code)
{
    if (!bs)
        return 0;
    NUX_CNODE **where = node ? node : &bs->node;
    NUX_CNODE *nd = *where;
    if (!nd)
        return 0;
    switch (step_code) {
    case 1:
    case 3:
        if (step_code == 3 && nd == bs->noden)
            return 0;
        if (!nd->next)
            return 0;
        // No span begins at noden, so step 1 stops in front of it, while step 3 accepts it as the
        // final stop.
        if (nd->next == bs->noden) {
            if (step_code == 1)
                return 0;
            *where = bs->noden;
            return 1;
        }
        nd = nd->next;
        // Equal knots are recognised by their shared double, not by value, which is why code that
        // changes knots has to keep the sharing intact. With knots 0, 1, 1, 2, a step from 0 lands
        // on the second 1, the one where the span to 2 begins.
        while (nd->next && nd->next != bs->noden && nd->t == nd->next->t)
            nd = nd->next;
        *where = nd;
        return 1;
    case 2:
        if (!nd->next)
            return 0;
        *where = nd->next;
        return 1;
    case -1:
        if (nd == bs->node0 || !nd->prev)
            return 0;
        nd = nd->prev;
        // Nodes that share their knot with the next node begin a span of zero length and are
        // skipped. In 0, 1, 1, 2, a step back from the second 1 passes the first 1 and ends on 0.
        // node0 stops the walk in any case.
        while (nd != bs->node0 && nd->prev && nd->t == nd->next->t)
            nd = nd->prev;
        *where = nd;
        return 1;
    case -2:
    case -3:
        if (!nd->prev)
            return 0;
        *where = nd->prev;
        return 1;
    default:
        return 0;
    }
}

// Makes the end of a and the start of b meet by moving the last control point of a and the first
// of b to their midpoint. Weights stay as they are. The knots are not looked at: it is control
// points that meet.
int nux_bs_align(NUX_SPLINE *a, NUX_SPLINE *b)
{
    if (!a || !b || !a->node0 || !b->node0 || a->dim != b->dim)
        return 0;
    // The point belonging to the end of the domain sits m - 1 nodes beyond noden, since the points
    // start at node0 and there are n + m of them.
    NUX_CNODE *ea = step(a->noden, a->m - 1);
    NUX_CNODE *sb = b->node0;
    if (!ea || !ea->Pw || !sb->Pw)
        return 0;
    const int d = a->dim;
    /* Mean of the points, not of premultiplied coordinates. */
    const double wa = a->rat == -1 ? ea->Pw[d] : 1.0;
    const double wb = b->rat == -1 ? sb->Pw[d] : 1.0;
    // With rat -1 the stored values are w times the coordinate. A stored 6 with weight 2 is the
    // coordinate 3; if the other point is at 5, the midpoint is 4 and 8 is stored back.
    for (int i = 0; i < d; ++i) {
        double pa = ea->Pw[i] / wa, pb = sb->Pw[i] / wb;
        double mid = 0.5 * (pa + pb);
        ea->Pw[i] = mid * wa;
        sb->Pw[i] = mid * wb;
    }
    nux_bs_changed(a, NUX_CHG_BOX | NUX_CHG_DERIVED);
    nux_bs_changed(b, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 1;
}

// Appends a weight of 1 to each point of a non-rational spline; a spline that is already rational
// is left alone and gives 0. The shape does not change, so the box remains usable and is not
// reported as changed.
int nux_bs_make_rat(NUX_SPLINE *bs)
{
    if (!bs || bs->rat != 0)
        return 0;
    const int d = bs->dim;
    int from[65];
    int *map = from;
    void *scratch = nullptr;
    if (d + 1 > 65)
        map = static_cast<int *>(nux_alloca(&scratch, (int)sizeof(int) * (d + 1)));
    for (int i = 0; i < d; ++i)
        map[i] = i;
    map[d] = -1;
    remap_points(bs, d + 1, map, 1.0);
    if (scratch)
        nux_alloca_end(&scratch);
    // Set only now, because remap_points needed the old rat to work out the size of the arrays it
    // released.
    bs->rat = 1;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
    return 1;
}

// Adds one coordinate with the same value for all points. It goes to index d, behind the existing
// coordinates, and a weight moves up from d to d + 1 because it must remain the last entry.
int nux_bs_dim_up(NUX_SPLINE *bs, double value)
{
    if (!bs || bs->dim < 1)
        return 0;
    const int d = bs->dim, r = bs->rat != 0, npd = d + 1 + r;
    void *scratch = nullptr;
    int *map = static_cast<int *>(nux_alloca(&scratch, (int)sizeof(int) * npd));
    for (int i = 0; i < d; ++i)
        map[i] = i;
    map[d] = -1;
    if (r)
        map[d + 1] = d;
    /* Homogeneous storage holds w x: the new coordinate is w value. */
    remap_points(bs, npd, map, value);
    if (bs->rat == -1)
        for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next)
            if (nd->Pw)
                nd->Pw[d] = value * nd->Pw[d + 1];
    nux_alloca_end(&scratch);
    if (bs->box) {
        // The new coordinate is constant, so a valid box can be widened by a flat interval [value,
        // value] instead of being computed again. An invalid box is simply dropped.
        if (nux_q_box_valid(bs->box)) {
            nux_mmbox *nb = nux_bld_mmbox(d + 1);
            for (int i = 0; i < d; ++i) {
                nb->min[i] = bs->box->min[i];
                nb->max[i] = bs->box->max[i];
            }
            nb->min[d] = nb->max[d] = value;
            nux_db_mmbox(&bs->box, d);
            bs->box = nb;
        } else {
            nux_db_mmbox(&bs->box, d);
        }
    }
    bs->dim = d + 1;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
    return 1;
}

// Removes coordinate k from each point. At least one coordinate must remain, so dimension 1 is
// refused.
int nux_bs_dim_down(NUX_SPLINE *bs, int k)
{
    if (!bs || bs->dim < 2 || k < 0 || k >= bs->dim)
        return 0;
    const int d = bs->dim, r = bs->rat != 0, npd = d - 1 + r;
    void *scratch = nullptr;
    int *map = static_cast<int *>(nux_alloca(&scratch, (int)sizeof(int) * (npd > 0 ? npd : 1)));
    // The weight at index d is never dropped, because k is below d. For dimension 3, rational, k =
    // 1, the map is {0, 2, 3}.
    for (int i = 0, j = 0; i < d + r; ++i)
        if (i != k)
            map[j++] = i;
    remap_points(bs, npd, map, 0.0);
    nux_alloca_end(&scratch);
    if (bs->box) {
        nux_mmbox *old = bs->box;
        // The old box is detached and dim lowered first, so that nux_box_set meets a spline of the
        // reduced dimension without a box of the old size. The old box is later released with its
        // own size d.
        bs->box = nullptr;
        bs->dim = d - 1;
        if (nux_q_box_valid(old)) {
            double *mn = nux_al_dbl(d - 1), *mx = nux_al_dbl(d - 1);
            for (int i = 0, j = 0; i < d; ++i)
                if (i != k) {
                    mn[j] = old->min[i];
                    mx[j++] = old->max[i];
                }
            nux_box_set(bs, mn, mx);
            nux_dal_dbl(&mn, d - 1);
            nux_dal_dbl(&mx, d - 1);
        }
        nux_db_mmbox(&old, d);
    }
    bs->dim = d - 1;
    /* Dropping a coordinate can close an open curve. */
    nux_bs_changed(bs, NUX_CHG_DERIVED | NUX_CHG_FORM);
    return 1;
}

// Raises the ring of splines first and then the curve's own box and dim, so that members and curve
// agree again. The form is kept: a constant extra coordinate neither opens nor closes a curve.
int nux_crv_dim_up(NUX_CURVE *crv, double value)
{
    if (!crv || !crv->bs0)
        return 0;
    NUX_SPLINE *s = crv->bs0;
    do {
        nux_bs_dim_up(s, value);
        s = s->next;
    } while (s && s != crv->bs0);
    const int d = crv->dim;
    if (crv->box) {
        if (nux_q_box_valid(crv->box)) {
            nux_mmbox *nb = nux_bld_mmbox(d + 1);
            for (int i = 0; i < d; ++i) {
                nb->min[i] = crv->box->min[i];
                nb->max[i] = crv->box->max[i];
            }
            nb->min[d] = nb->max[d] = value;
            nux_db_mmbox(&crv->box, d);
            crv->box = nb;
        } else {
            nux_db_mmbox(&crv->box, d);
        }
    }
    crv->dim = d + 1;
    return 1;
}

int nux_crv_dim_down(NUX_CURVE *crv, int k)
{
    if (!crv || !crv->bs0 || crv->dim < 2 || k < 0 || k >= crv->dim)
        return 0;
    NUX_SPLINE *s = crv->bs0;
    do {
        nux_bs_dim_down(s, k);
        s = s->next;
    } while (s && s != crv->bs0);
    const int d = crv->dim;
    crv->dim = d - 1;
    if (crv->box) {
        nux_mmbox *old = crv->box;
        crv->box = nullptr;
        if (nux_q_box_valid(old)) {
            crv->box = nux_bld_mmbox(d - 1);
            for (int i = 0, j = 0; i < d; ++i)
                if (i != k) {
                    crv->box->min[j] = old->min[i];
                    crv->box->max[j++] = old->max[i];
                }
        }
        nux_db_mmbox(&old, d);
    }
    // The stored form may no longer hold once a coordinate is gone, so it goes back to the value a
    // newly created curve has.
    crv->form = -2;
    return 1;
}

// Rotates periodic data by one span to the right by reusing the outermost left node as the new
// outermost right one. Only splines of form 2 with at least as many spans as the degree qualify.
int nux_bsp_loop_right(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || bs->n < bs->m || nux_get_form_bs(bs) != 2 || nux_q_bs_mek(bs))
        return 0;
    const int m = bs->m, pd = nux_bs_pd(bs);
    NUX_CNODE *old0 = bs->node0;
    NUX_CNODE *last = nux_cnd_bs_right(bs);
    NUX_CNODE *first = nux_cnd_bs_left(bs);
    NUX_CNODE *pm = step(old0, m), *pm1 = step(old0, m - 1);
    if (!pm || !pm1 || !first->next || first == last)
        return 0;
    // The knot spacing repeats with the period, so the new last interval equals the one between
    // nodes m - 1 and m. For degree 3 with knots 0 to 5 on the domain and last knot 7, the new
    // knot is 7 + (3 - 2) = 8.
    const double newt = *last->t + (*pm->t - *pm1->t);
    const bool cursor0 = bs->node == old0;
    /* The first node moves behind the last one, carrying old node0's array
     * with a copy of the point m nodes after old node0. */
    double *arr = old0->Pw;
    std::memcpy(arr, pm->Pw, sizeof(double) * (size_t)pd);
    if (m > 1)
        old0->Pw = nullptr;
    first->Pw = arr;
    // If the next node still uses this double, writing the new knot into it would move that node
    // too, so the moved node gets a double of its own. share_equal may merge it with its new
    // neighbour afterwards.
    const bool shared = first->next->t == first->t;
    first->next->prev = nullptr;
    first->next = nullptr;
    if (shared || !first->t)
        first->t = nux_al_dbl(1);
    *first->t = newt;
    first->prev = last;
    last->next = first;
    share_equal(first, last);
    bs->node0 = old0->next;
    bs->noden = bs->noden->next;
    if (cursor0 || !bs->node || !bs->node->Pw)
        bs->node = bs->node0;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 1;
}

// Counterpart of nux_bsp_loop_right: the outermost right node goes to the front of the chain, and
// node0 and noden both move one node to the left.
int nux_bsp_loop_left(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || bs->n < bs->m || nux_get_form_bs(bs) != 2 || nux_q_bs_mek(bs))
        return 0;
    const int m = bs->m, pd = nux_bs_pd(bs);
    NUX_CNODE *old0 = bs->node0, *oldn = bs->noden;
    NUX_CNODE *last = nux_cnd_bs_right(bs);
    NUX_CNODE *first = nux_cnd_bs_left(bs);
    if (!last->prev || first == last)
        return 0;
    const double newt = *first->t - (*oldn->t - *oldn->prev->t);
    NUX_CNODE *newn = oldn->prev;
    double *arr = last->Pw;
    const bool shared = last->prev->t == last->t;
    last->prev->next = nullptr;
    last->prev = nullptr;
    if (shared || !last->t)
        last->t = nux_al_dbl(1);
    *last->t = newt;
    last->next = first;
    first->prev = last;
    share_equal(last, first);
    /* The new node0 takes the moved array with the point at the new noden. */
    NUX_CNODE *new0 = m > 1 ? old0->prev : last;
    std::memcpy(arr, newn->Pw, sizeof(double) * (size_t)pd);
    if (m > 1)
        last->Pw = nullptr;
    new0->Pw = arr;
    bs->node0 = new0;
    bs->noden = newn;
    bs->node = new0;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 1;
}

// Brings the derived state of a finished spline in order: the curve type, the sign of the weights
// and the cursor. Degree 1 with one span and no weights counts as type 1; otherwise a test decides
// between NUX_BEZIER and 0.
NUX_CNODE *nux_set_flags_bs(NUX_SPLINE *bs)
{
    if (!bs)
        return nullptr;
    if (bs->m == 1 && bs->n == 1 && !bs->rat)
        bs->ctype = 1;
    else
        bs->ctype = nux_q_Bez(bs) ? NUX_BEZIER : 0;
    if (bs->rat && bs->node0) {
        const int d = bs->dim;
        double w;
        if (nux_q_bs_msek(bs, 0)) {
            w = bs->node0->Pw[d];
        } else {
            double local[11];
            double *P = d + 1 <= 11 ? local : nux_al_dbl(d + 1);
            NUX_CPOINT pt = {nullptr, nullptr, P};
            // The evaluation runs with the cursor on the first span; the caller's position is put
            // back right after it.
            NUX_CNODE *saved = bs->node;
            bs->node = bs->node0;
            nux_eval_hspan(*bs->node0->t, 0, bs, &pt);
            bs->node = saved;
            w = P[d];
            if (P != local)
                nux_dal_dbl(&P, d + 1);
        }
        // Negative weights are flipped for all points together, which leaves the curve unchanged.
        // In homogeneous form the coordinates flip too: (-6, -2) becomes (6, 2), still the
        // coordinate 3. With rat 1 the coordinates carry no weight, so only the weight changes
        // sign.
        if (w < 0.0) {
            const int pd = d + 1;
            for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
                if (!nd->Pw)
                    continue;
                if (bs->rat == -1)
                    for (int i = 0; i < pd; ++i)
                        nd->Pw[i] = -nd->Pw[i];
                else
                    nd->Pw[d] = -nd->Pw[d];
            }
            nux_bs_changed(bs, NUX_CHG_BOX);
        }
    }
    bs->node = bs->node0;
    return bs->node0;
}

// Inserts x as a knot m times, extrapolating when x lies beyond u[0]. For t squared on [0, 1],
// with degree 2 and points 0, 0, 1, x = 2 gives the points 0, 0, 4 on [0, 2]. The blends are
// linear over all len entries, so rational points must come in homogeneous form.
int nux_xtd_bs_comp(double **P, double *u, double x, int m, int len)
{
    for (int rep = 0; rep < m; ++rep) {
        // j runs downwards because each step reads P[j - 1], u[j - 1] and u[j - m] as they were
        // before this round. P[-1] is read but never changed.
        for (int j = m - 1; j >= 0; --j) {
            double den = u[j] - u[j - m];
            // The factor exceeds 1 when x lies outside the knots involved: with knots 0 and 1 and
            // x = 2 it is 2, so points 0 and 10 give 20. A zero interval keeps the point as it is.
            double a = den != 0.0 ? (x - u[j - m]) / den : 1.0;
            double *Pj = P[j];
            const double *Pp = P[j - 1];
            for (int q = 0; q < len; ++q)
                Pj[q] = a * Pj[q] + (1.0 - a) * Pp[q];
            u[j] = u[j - 1];
        }
        u[0] = x;
    }
    return m;
}

namespace {

/* Shared body of the two end continuations. right: the end, else the
 * start (read mirrored). */
int xtd_end(NUX_SPLINE *bs, double x, bool right)
{
    const int m = bs->m, d = bs->dim, pd = nux_bs_pd(bs);
    void *scratch = nullptr;
    double *ubuf = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * 2 * m));
    double **pbuf = static_cast<double **>(nux_alloca(&scratch, (int)sizeof(double *) * (m + 1)));
    // Both pointers are shifted into their buffers so that negative indices work: u covers -m to m
    // - 1 and P covers -1 to m - 1.
    double *u = ubuf + m;
    double **P = pbuf + 1;
    NUX_CNODE *e = right ? bs->noden : bs->node0;
    /* u[j] is the knot j steps outwards from the end node, u[-k] k steps
     * inwards. */
    for (int j = -m; j <= m - 1; ++j) {
        NUX_CNODE *nd = step(e, right ? j : -j);
        if (!nd || !nd->t) {
            nux_alloca_end(&scratch);
            return 0;
        }
        u[j] = *nd->t;
    }
    for (int j = -1; j <= m - 1; ++j) {
        // P[m - 1] is the outermost point at either end. At the start this means reading node0 as
        // the last entry and the node m steps inwards as P[-1]. The blend factors are ratios of
        // knot differences, so the mirrored order leaves them valid.
        NUX_CNODE *nd = right ? step(e, j) : step(e, m - 1 - j);
        // Up to this point only pointers and knot values have been collected, so a return here
        // leaves the spline unchanged.
        if (!nd || !nd->Pw) {
            nux_alloca_end(&scratch);
            return 0;
        }
        P[j] = nd->Pw;
    }
    // Separate weights are multiplied in before the blending and divided out after it, in place,
    // since P points at the spline's own arrays. A zero weight skips the division.
    if (bs->rat == 1)
        for (int j = -1; j <= m - 1; ++j)
            for (int q = 0; q < d; ++q)
                P[j][q] *= P[j][d];
    nux_xtd_bs_comp(P, u, x, m, pd);
    if (bs->rat == 1)
        for (int j = -1; j <= m - 1; ++j)
            if (P[j][d] != 0.0)
                for (int q = 0; q < d; ++q)
                    P[j][q] /= P[j][d];
    nux_alloca_end(&scratch);
    /* The outer nodes share the end knot, which becomes x. */
    if (right) {
        NUX_CNODE *last = nux_cnd_bs_right(bs);
        for (NUX_CNODE *nd = last; nd != bs->noden; nd = nd->prev) {
            // Working from the outside inwards, a double is released by the innermost node that
            // uses it, and never when it is the end knot itself.
            if (nd->t != nd->prev->t && nd->t != bs->noden->t)
                nux_dal_dbl(&nd->t, 1);
            nd->t = bs->noden->t;
        }
        *bs->noden->t = x;
    } else {
        NUX_CNODE *first = nux_cnd_bs_left(bs);
        for (NUX_CNODE *nd = first; nd != bs->node0; nd = nd->next) {
            if (nd->t != nd->next->t && nd->t != bs->node0->t)
                nux_dal_dbl(&nd->t, 1);
            nd->t = bs->node0->t;
        }
        *bs->node0->t = x;
    }
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    return 1;
}

} // namespace

// x must lie beyond the knot in front of noden by more than the tolerance. It may lie before the
// present end, which shortens the last span instead of extending it. The negated comparison also
// turns away a NaN.
int nux_bs_xtd_right(NUX_SPLINE *bs, double x)
{
    if (!bs || !bs->noden || !bs->noden->prev || !bs->noden->prev->t)
        return 0;
    if (!(x > *bs->noden->prev->t + NUX_tol_knot))
        return 0;
    return xtd_end(bs, x, true);
}

// Mirror of nux_bs_xtd_right, bounded by the knot after node0.
int nux_bs_xtd_left(NUX_SPLINE *bs, double x)
{
    if (!bs || !bs->node0 || !bs->node0->next || !bs->node0->next->t)
        return 0;
    if (!(x < *bs->node0->next->t - NUX_tol_knot))
        return 0;
    return xtd_end(bs, x, false);
}

// Continues one end of the spline until it meets P; end selects the right end when nonzero, else
// the left. Returns 1 at once if the end already lies on P, and 0 when the speed there is
// practically zero, since no length can be derived then.
int nux_bs_xtd_to_pt(NUX_SPLINE *bs, const double *P, int end)
{
    if (!bs || !P || !bs->node0 || !bs->noden)
        return 0;
    const int d = bs->dim;
    if (d < 1 || d > 64)
        return 0;
    double C[64], D[64];
    const double te = end ? *bs->noden->t : *bs->node0->t;
    NUX_CNODE *cp = end ? nux_cnd_bs_right(bs) : bs->node0;
    // The weight of the end point is kept from before the extension, which changes the points and
    // their weights.
    const double w = bs->rat ? cp->Pw[d] : 1.0;
    if (nux_eval1_1(te, bs, C, D) < 0)
        return 0;
    double dist = 0.0, speed = 0.0;
    for (int i = 0; i < d; ++i) {
        dist += (P[i] - C[i]) * (P[i] - C[i]);
        speed += D[i] * D[i];
    }
    if (speed < NUX_tol_mach2)
        return 0;
    // The extra parameter length is the distance divided by the speed at the end: a distance of 6
    // at speed 3 lengthens the domain by 2.
    const double s = std::sqrt(dist) / std::sqrt(speed);
    if (s == 0.0)
        return 1;
    if (end ? !nux_bs_xtd_right(bs, te + s) : !nux_bs_xtd_left(bs, te - s))
        return 0;
    // Putting the old end back as a knot confines the next step to the new span. Without it,
    // moving the end point would also bend the part of the curve that was there before.
    nux_bs_add_kn(te, 1, bs);
    // The end node is looked up again because the knot insertion changes the chain.
    cp = end ? nux_cnd_bs_right(bs) : bs->node0;
    for (int i = 0; i < d; ++i)
        cp->Pw[i] = bs->rat == -1 ? w * P[i] : P[i];
    if (bs->rat)
        cp->Pw[d] = w;
    nux_bs_changed(bs, NUX_CHG_ALL);
    return 1;
}

// Moves both ends to new parameters. Each end can move only as far as its own end span allows: a
// t0 at or beyond the second knot leaves the start where it is.
int nux_bs_end_trim(double t0, double t1, NUX_SPLINE *bs)
{
    if (!bs)
        return 0;
    nux_bs_xtd_left(bs, t0);
    return nux_bs_xtd_right(bs, t1);
}

} // extern "C"
