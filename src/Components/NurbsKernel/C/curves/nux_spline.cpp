/* Builders and destructors of B-splines, their node chains and arc-length
 * cache records. */
#include "NurbsKernel/C/curves/nux_spline.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spanidx.h"
#include "NurbsKernel/C/curves/nux_splint.h"

namespace {

// The links, point and knot all start as null, which the deleters read as nothing to unlink or
// free.
NUX_CNODE *new_node()
{
    NUX_CNODE *nd = static_cast<NUX_CNODE *>(nux_al_mem((int)sizeof(NUX_CNODE)));
    nd->next = nd->prev = nullptr;
    nd->Pw = nullptr;
    nd->t = nullptr;
    return nd;
}

// Frees the node record alone; its point and knot must already have been released or handed on.
void free_node(NUX_CNODE *nd)
{
    void *p = nd;
    nux_dal_mem(&p, (int)sizeof(NUX_CNODE));
}

// Each knot is a separate one-double allocation, so nodes of a multiple knot can hold the same
// pointer. Pointer equality, not equal values, is what the deleters take as sharing.
double *new_knot(double v)
{
    double *d = nux_al_dbl(1);
    *d = v;
    return d;
}

/* Node i steps right of nd (left for negative i); null past the chain. */
using nuxsp::step;

/* Sizes beyond these cannot be held in a chain addressed by int counts. */
bool sizes_ok(int dim, int m, int n)
{
    if (dim < 1 || m < 1 || n < 1)
        return false;
    // The chain has m - 1 leading nodes without points and n + m nodes with them. Sums are taken
    // in long long so that large counts don't wrap before the test.
    long long nodes = (long long)n + 2LL * m - 1;
    // Counts dim + 1 doubles a point, leaving room for a weight whether or not the spline is
    // rational. The limit below keeps the byte size, eight times the count, under 2^30 and so
    // within an int.
    long long doubles = ((long long)n + m) * (dim + 1);
    return nodes < INT_MAX / 64 && doubles < INT_MAX / 16;
}

} // namespace

extern "C" {

/* ------------------------------------------------------------------ nodes */

NUX_CNODE *nux_bld_cnd(NUX_CNODE *next, NUX_CNODE *prev, double *Pw, double *t)
{
    // The node keeps Pw and t as passed, without copying, and the chain deleters later free them.
    // To insert between two neighbours pass both: given only one, the neighbour's former partner
    // would still point past the new node.
    NUX_CNODE *nd = new_node();
    nd->Pw = Pw;
    nd->t = t;
    nd->next = next;
    nd->prev = prev;
    if (next)
        next->prev = nd;
    if (prev)
        prev->next = nd;
    return nd;
}

// A null P or a k below 1 gives a linked node with no point, as the outer nodes to the left of
// node0 have.
NUX_CNODE *nux_bld_cnd_Pw(NUX_CNODE *next, NUX_CNODE *prev, int k, const double *P)
{
    NUX_CNODE *nd = nux_bld_cnd(next, prev, nullptr, nullptr);
    if (P && k > 0)
        nux_cnode_bld_Pw(nd, k, P);
    return nd;
}

// Unlinks one node and joins its neighbours. The spline's node0, noden and node aren't visible
// here, so a caller must move them off this node itself.
void nux_db_cnd(NUX_CNODE **node, int k)
{
    if (!node || !*node)
        return;
    NUX_CNODE *nd = *node;
    if (nd->prev)
        nd->prev->next = nd->next;
    if (nd->next)
        nd->next->prev = nd->prev;
    // nd still holds its old neighbours after the unlinking. If either has the same knot pointer,
    // the knot stays: taking one node out of a shared run 2 2 2 must leave the value for the other
    // two.
    bool shared = nd->t && ((nd->prev && nd->prev->t == nd->t) || (nd->next && nd->next->t == nd->t));
    if (nd->t && !shared)
        nux_dal_dbl(&nd->t, 1);
    if (nd->Pw)
        nux_dal_dbl(&nd->Pw, k);
    free_node(nd);
    *node = nullptr;
}

// Accepts any node of the chain and rewinds to the left end first. Every point is released with
// the same k, so the chain must hold points of a single size.
void nux_db_cnd_l(NUX_CNODE **node, int k)
{
    if (!node || !*node)
        return;
    NUX_CNODE *nd = *node;
    while (nd->prev)
        nd = nd->prev;
    /* Left to right: a knot is freed by the last node of its run. */
    while (nd) {
        NUX_CNODE *nxt = nd->next;
        // Relies on sharing nodes being adjacent. In a shared run 0 0 0 followed by 1, the first
        // two nodes skip the free and the third does it.
        if (nd->t && !(nxt && nxt->t == nd->t))
            nux_dal_dbl(&nd->t, 1);
        if (nd->Pw)
            nux_dal_dbl(&nd->Pw, k);
        free_node(nd);
        nd = nxt;
    }
    *node = nullptr;
}

double *nux_cnode_bld_t(NUX_CNODE *node, double t)
{
    if (!node)
        return nullptr;
    // The previous pointer is overwritten, not freed, so a knot held by this node alone has to be
    // released beforehand.
    node->t = new_knot(t);
    return node->t;
}

// Frees without looking for sharing, unlike nux_db_cnd. Other nodes holding this knot must first
// let go of it through nux_cnode_clr_t.
void nux_cnode_db_t(NUX_CNODE *node)
{
    if (node && node->t)
        nux_dal_dbl(&node->t, 1);
}

void nux_cnode_clr_t(NUX_CNODE *node)
{
    if (node)
        node->t = nullptr;
}

// Makes dst share the knot of src by pointer; the knot dst held before is not freed. The two
// should be neighbours, since the deleters detect sharing only between adjacent nodes.
void nux_cnode_merge_t(NUX_CNODE *dst, const NUX_CNODE *src)
{
    if (dst && src)
        dst->t = src->t;
}

// With a null P the doubles are allocated but not filled here, so the caller has to write them. An
// earlier point of the node is not freed.
double *nux_cnode_bld_Pw(NUX_CNODE *node, int k, const double *P)
{
    if (!node || k < 1)
        return nullptr;
    node->Pw = nux_al_dbl(k);
    if (P)
        std::memcpy(node->Pw, P, sizeof(double) * (size_t)k);
    return node->Pw;
}

void nux_cnode_db_Pw(NUX_CNODE *node, int k)
{
    if (node && node->Pw)
        nux_dal_dbl(&node->Pw, k);
}

/* ------------------------------------------------------------- splines */

NUX_SPLINE *nux_bld_bs_won(int dim, NUX_SPLINE *next, NUX_SPLINE *prev, int ctype, int m, int n,
                           int rat, int form)
{
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(nux_create(NUX_SPLINE_ID));
    if (!bs)
        return nullptr;
    // With both neighbours given, they are taken to be adjacent and the spline goes between them.
    if (next && prev) {
        bs->next = next;
        bs->prev = prev;
        next->prev = bs;
        prev->next = bs;
    } else if (prev) {
        // With only prev, the spline goes right after it. For a ring of one, prev->next is prev
        // itself, so both of its links end up at the new spline and the ring closes with two.
        bs->next = prev->next;
        bs->prev = prev;
        if (prev->next)
            prev->next->prev = bs;
        prev->next = bs;
    } else if (next) {
        bs->prev = next->prev;
        bs->next = next;
        if (next->prev)
            next->prev->next = bs;
        next->prev = bs;
    }
    bs->ctype = ctype;
    bs->dim = dim;
    bs->m = m;
    bs->n = n;
    bs->rat = rat;
    bs->form = form;
    return bs;
}

NUX_SPLINE *nux_bld_bs_kn(int dim, NUX_SPLINE *next, NUX_SPLINE *prev, int ctype, int m, int n,
                          int rat, int form, int knots)
{
    if (!sizes_ok(dim, m, n))
        return nullptr;
    NUX_SPLINE *bs = nux_bld_bs_won(dim, next, prev, ctype, m, n, rat, form);
    if (!bs)
        return nullptr;
    const int pd = dim + (rat != 0);
    NUX_CNODE *first = nullptr, *last = nullptr;
    // Builds the n + m nodes that carry points, zeroed and appended on the right. For m = 3 and n
    // = 2 that is five nodes, the last two lying beyond noden.
    for (int i = 0; i < n + m; ++i) {
        last = nux_bld_cnd(nullptr, last, nux_al_dbl(pd), nullptr);
        std::memset(last->Pw, 0, sizeof(double) * (size_t)pd);
        if (!first)
            first = last;
    }
    // Prepends the m - 1 nodes that carry only knots. They lie left of node0 and are reached
    // through its prev links.
    NUX_CNODE *leftmost = first;
    for (int i = 0; i < m - 1; ++i)
        leftmost = nux_bld_cnd(leftmost, nullptr, nullptr, nullptr);
    bs->node0 = bs->node = first;
    bs->noden = step(first, n);
    if (knots) {
        NUX_CNODE *nd = first;
        for (int i = 0; i <= n; ++i, nd = nd->next)
            nd->t = new_knot((double)i);
        /* Outer nodes: clamped, or continuing the spacing for form 2. */
        nd = bs->noden->next;
        // Form 2 gets a separate knot for each outer node: with n = 4 and m = 3 the right ones are
        // 5 and 6, the left ones -1 and -2. Otherwise the outer nodes share the end knot's
        // pointer, making it a knot of multiplicity m.
        for (int i = 1; nd; ++i, nd = nd->next)
            nd->t = form == 2 ? new_knot((double)(n + i)) : bs->noden->t;
        nd = first->prev;
        for (int i = 1; nd; ++i, nd = nd->prev)
            nd->t = form == 2 ? new_knot((double)-i) : first->t;
    }
    return bs;
}

// Leaves every knot pointer null, so the caller must fill the whole chain, outer nodes included,
// before the spline can be evaluated.
NUX_SPLINE *nux_bld_bs(int dim, NUX_SPLINE *next, NUX_SPLINE *prev, int ctype, int m, int n,
                       int rat, int form)
{
    return nux_bld_bs_kn(dim, next, prev, ctype, m, n, rat, form, 0);
}

// Copies the knot vector of src, with its m and n, onto a new chain whose points are all zero;
// dim, rat and form may differ from the source.
NUX_SPLINE *nux_bld_bskn(const NUX_SPLINE *src, int dim, NUX_SPLINE *next, NUX_SPLINE *prev,
                         int ctype, int rat, int form, double tol)
{
    if (!src || !src->node0)
        return nullptr;
    NUX_SPLINE *bs = nux_bld_bs(dim, next, prev, ctype, src->m, src->n, rat, form);
    if (!bs)
        return nullptr;
    const NUX_CNODE *s = step(src->node0, -(src->m - 1));
    NUX_CNODE *d = step(bs->node0, -(bs->m - 1));
    double *run = nullptr;
    for (; s && d; s = s->next, d = d->next) {
        if (!s->t)
            break;
        // Compares with the first knot of the run, not the previous one, so small steps can't add
        // up to a long merged run. Knots within tol become one shared knot holding the run's first
        // value.
        if (run && std::fabs(*s->t - *run) <= tol)
            d->t = run;
        else
            d->t = run = new_knot(*s->t);
    }
    bs->node = bs->node0;
    return bs;
}

// Reports through err -1 for m, -2 for n, an excessive size or a failed creation, -3 for the knots
// and -4 for dim. Input is checked before anything is built, so a rejected call has nothing to
// release.
NUX_SPLINE *nux_bs_array(int m, int n, const double *knots, int stride, const double *points,
                         int dim, int rational, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (m < 1) {
        *err = -1;
        return nullptr;
    }
    if (n < 1) {
        *err = -2;
        return nullptr;
    }
    if (dim < 1) {
        *err = -4;
        return nullptr;
    }
    if (!sizes_ok(dim, m, n)) {
        *err = -2;
        return nullptr;
    }
    const int nk = n + 2 * m - 1;
    double c = NUX_tol_knot;
    if (knots) {
        // The parameter interval runs from knots[m - 1] to knots[n + m - 1]. Writing the test as a
        // negation also rejects a NaN length.
        double L = knots[n + m - 1] - knots[m - 1];
        if (!(L > NUX_tol_knot)) {
            *err = -3;
            return nullptr;
        }
        // The tolerance grows with intervals longer than 1, so a length of 100 gives 100 times
        // NUX_tol_knot, but never shrinks below the base value.
        if (L > 1.0)
            c *= L;
        double first = knots[0];
        int run = 1;
        for (int i = 1; i < nk; ++i) {
            if (!std::isfinite(knots[i])) {
                *err = -3;
                return nullptr;
            }
            if (std::fabs(knots[i] - first) <= c) {
                // A knot may occur at most m times. A value up to c below the run's first still
                // counts as a repeat; anything lower is a decreasing sequence and is refused.
                if (++run > m) {
                    *err = -3;
                    return nullptr;
                }
            } else if (knots[i] < first - c) {
                *err = -3;
                return nullptr;
            } else {
                first = knots[i];
                run = 1;
            }
        }
    }
    const int r = rational ? 1 : 0;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, m, n, r, 0);
    if (!bs) {
        *err = -2;
        return nullptr;
    }
    NUX_CNODE *nd = step(bs->node0, -(m - 1));
    double *runp = nullptr;
    for (int i = 0; i < nk; ++i, nd = nd->next) {
        double v;
        if (knots)
            v = knots[i];
        else
            v = i < m ? 0.0 : (i >= n + m - 1 ? (double)n : (double)(i - m + 1));
        // Uses the same tolerance and the same run start as the check above, so the knots merged
        // here are exactly the runs counted there.
        if (runp && std::fabs(v - *runp) <= c)
            nd->t = runp;
        else
            nd->t = runp = new_knot(v);
    }
    const int pd = dim + r;
    // The stride counts doubles, not bytes. Zero or a negative value means tightly packed points,
    // 4 apart for a rational spline of dim 3.
    const int st = stride > 0 ? stride : pd;
    nd = bs->node0;
    for (int i = 0; i < n + m; ++i, nd = nd->next) {
        if (points) {
            std::memcpy(nd->Pw, points + (size_t)i * (size_t)st, sizeof(double) * (size_t)pd);
        } else {
            // Without points, they are spaced one apart along the first axis with unit weights.
            nd->Pw[0] = (double)i;
            for (int j = 1; j < dim; ++j)
                nd->Pw[j] = 0.0;
            if (r)
                nd->Pw[dim] = 1.0;
        }
    }
    bs->node = bs->node0;
    return bs;
}

NUX_SPLINE *nux_bs_data(int dim, int ctype, int m, int n, int distinct, int rat,
                        const double *points, const double *knots)
{
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, ctype, m, n, rat, 0);
    if (!bs)
        return nullptr;
    const int pd = dim + (rat != 0);
    NUX_CNODE *nd = bs->node0;
    if (points)
        for (int i = 0; i < n + m; ++i, nd = nd->next)
            std::memcpy(nd->Pw, points + (size_t)i * (size_t)pd, sizeof(double) * (size_t)pd);
    if (knots) {
        nd = step(bs->node0, -(m - 1));
        NUX_CNODE *prev = nullptr;
        // Since prev->t is the run's shared knot, v is compared with the run's first value. The
        // tolerance is absolute here, and neither order nor multiplicity is checked.
        auto put = [&](NUX_CNODE *node, double v) {
            if (prev && prev->t && std::fabs(v - *prev->t) <= NUX_tol_knot)
                node->t = prev->t;
            else
                node->t = new_knot(v);
            prev = node;
        };
        if (!distinct) {
            for (int i = 0; i < n + 2 * m - 1; ++i, nd = nd->next)
                put(nd, knots[i]);
        } else {
            // In this mode knots holds n + 1 values, one for each span end. The first fills the m
            // nodes up to node0, and the nodes after noden share the last: with m = 3 and n = 2, 0
            // 1 2 becomes 0 0 0 1 2 2 2.
            for (int i = 0; i < m; ++i, nd = nd->next)
                put(nd, knots[0]);
            for (int i = 1; i <= n; ++i, nd = nd->next)
                put(nd, knots[i]);
            for (; nd; nd = nd->next) {
                nd->t = prev->t;
                prev = nd;
            }
        }
    }
    // Marks the form as not yet classified, the same value nux_bs_changed sets for NUX_CHG_FORM.
    bs->form = -2;
    return bs;
}

NUX_SPLINE *nux_bs_from_array(void *ignored, int ctype, int m, int n, int rat,
                              const double *points, const double *weights, int form,
                              const double *knots)
{
    (void)ignored;
    NUX_SPLINE *bs = nux_bld_bs_kn(3, nullptr, nullptr, ctype, m, n, rat, form, 0);
    if (!bs)
        return nullptr;
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < n + m; ++i, nd = nd->next) {
        if (points)
            std::memcpy(nd->Pw, points + 3 * (size_t)i, 3 * sizeof(double));
        // Points come as packed triples with the weights in their own array. Coordinates are
        // stored unmultiplied, so rat has to say how they relate to the weight: the cubic engines
        // scale by it only when rat is 1.
        if (rat)
            nd->Pw[3] = weights ? weights[i] : 1.0;
    }
    if (knots) {
        nd = step(bs->node0, -(m - 1));
        NUX_CNODE *prev = nullptr;
        for (int i = 0; i < n + 2 * m - 1; ++i, nd = nd->next) {
            // Only exactly equal neighbours share a knot; values differing by a rounding error
            // stay distinct.
            if (prev && *prev->t == knots[i])
                nd->t = prev->t;
            else
                nd->t = new_knot(knots[i]);
            prev = nd;
        }
    }
    return bs;
}

int nux_db_bs(NUX_SPLINE **bs)
{
    return nux_delete(reinterpret_cast<void **>(bs));
}

int nux_db_bs_loop(NUX_SPLINE **first)
{
    if (!first || !*first)
        return 0;
    NUX_SPLINE *s = *first;
    /* Break the ring before first. */
    if (s->prev && s->prev != s)
        s->prev->next = nullptr;
    s->prev = nullptr;
    while (s) {
        // A spline linked to itself is a ring of one and ends the walk.
        NUX_SPLINE *nxt = s->next == s ? nullptr : s->next;
        if (nxt)
            nxt->prev = nullptr;
        // Deletion unlinks a spline from its neighbours, so it is made a ring of its own first and
        // leaves the rest of the list untouched.
        s->next = s->prev = s;
        nux_delete(reinterpret_cast<void **>(&s));
        s = nxt;
    }
    *first = nullptr;
    return 0;
}

// Deletes first and up to count - 1 splines after it. In a ring of five, a count of 3 removes the
// two successors, then first, and leaves two linked.
int nux_db_bs_lpn(NUX_SPLINE **first, int count)
{
    if (!first || !*first)
        return 0;
    NUX_SPLINE *f = *first;
    for (int i = 1; i < count; ++i) {
        // Read anew each time, because the deletion before it has moved the next spline up behind
        // f. Coming back to f means the ring was shorter than count.
        NUX_SPLINE *s = f->next;
        if (!s || s == f)
            break;
        /* Deletion unlinks it from the ring. */
        nux_delete(reinterpret_cast<void **>(&s));
    }
    nux_delete(reinterpret_cast<void **>(first));
    return 0;
}

/* --------------------------------------------------- arc-length records */

NUX_LBS *nux_bld_lbs(double tol)
{
    NUX_LBS *l = static_cast<NUX_LBS *>(nux_al_mem((int)sizeof(NUX_LBS)));
    l->tol = tol;
    l->length = 0.0;
    l->lsp = nullptr;
    return l;
}

void nux_db_lbs(NUX_LBS **lbs)
{
    if (!lbs || !*lbs)
        return;
    NUX_LSP *first = (*lbs)->lsp;
    if (first) {
        NUX_LSP *s = first;
        do {
            NUX_LSP *nxt = s->next;
            void *p = s;
            nux_dal_mem(&p, (int)sizeof(NUX_LSP));
            // The successor was read before the record was freed. The loop ends on null as well as
            // on returning to the start, so open lists and rings both work; the spline nodes the
            // records refer to are left alone.
            s = nxt;
        } while (s && s != first);
    }
    void *p = *lbs;
    nux_dal_mem(&p, (int)sizeof(NUX_LBS));
    *lbs = nullptr;
}

// Inserts a record after the given one, or starts a ring of one. The new record isn't attached to
// any NUX_LBS here, so the caller stores the first one in lsp.
NUX_LSP *nux_bld_lsp(NUX_LSP *after, NUX_CNODE *node)
{
    NUX_LSP *s = static_cast<NUX_LSP *>(nux_al_mem((int)sizeof(NUX_LSP)));
    s->node = node;
    s->length = 0.0;
    if (after) {
        s->prev = after;
        // An after without a successor is closed into a ring of two with the new record.
        s->next = after->next ? after->next : after;
        s->next->prev = s;
        after->next = s;
    } else {
        s->next = s->prev = s;
    }
    return s;
}

/* ------------------------------------------------------- invalidation */

void nux_bs_changed(NUX_SPLINE *bs, int what)
{
    if (!bs)
        return;
    if ((what & NUX_CHG_DIM) && bs->box)
        nux_db_mmbox(&bs->box, bs->dim);
    if ((what & NUX_CHG_BOX) && bs->box) {
        // An interval from 1 down to -1 can't come from real points, so it marks the box as stale
        // while keeping its storage.
        bs->box->min[0] = 1.0;
        bs->box->max[0] = -1.0;
    }
    if ((what & NUX_CHG_DERIVED) && bs->sub_str)
        nux_sub_str_clr(&bs->sub_str);
    if (what & NUX_CHG_FORM)
        bs->form = -2;
    if (what & NUX_CHG_CURSOR) {
        // After a change to the chain, the span table and the cursor may refer to nodes that are
        // gone or moved. The cursor restarts at node0, which must therefore be valid before this
        // call.
        nux_bs_drop_spans(bs);
        bs->node = bs->node0;
    }
}

} // extern "C"
