// Surface subdivision tree and the branch-and-bound closest point over it.
// Regions are split only where a query reaches them; inner boxes come from
// the control net, so only leaves pay for a Bezier conversion.
#include "NurbsKernel/C/queries/nux_stree.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_clspsrf.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"

#include <cmath>
#include <cstring>

namespace nux_stree_impl {

// Relative margin on the bound in the pruning tests, so a region whose lower distance equals the
// bound up to rounding stays in: with bound 2, a lower distance of 2.000001 is still searched.
const double ST_SLACK = 1.000001;

inline double *st_knot(const NUX_SNODE *n, int dir) { return dir == 0 ? n->u : n->v; }
inline NUX_SNODE *st_next(const NUX_SNODE *n, int dir) { return dir == 0 ? n->unext : n->vnext; }

/* The last node of the run of equal knots that n belongs to. */
NUX_SNODE *st_run_end(NUX_SNODE *n, int dir)
{
    // Compares the addresses of the knots, not their values: nodes of one run share a single
    // stored knot.
    while (n && st_next(n, dir) && st_knot(st_next(n, dir), dir) == st_knot(n, dir))
        n = st_next(n, dir);
    return n;
}

/* Moves k distinct spans along dir from the start of a span. */
NUX_SNODE *st_move(NUX_SNODE *n, int dir, int k)
{
    // With u knots 0,0,0,1,2,2,2 and n on the last 0, k = 2 goes to 1 and then to the last 2.
    // Running off the chain gives null, which callers must expect.
    for (; n && k > 0; --k) {
        const double *own = st_knot(n, dir);
        NUX_SNODE *m = st_next(n, dir);
        while (m && st_knot(m, dir) == own)
            m = st_next(m, dir);
        n = st_run_end(m, dir);
    }
    return n;
}

/* Distinct spans of the surface along dir. */
int st_count(const NUX_SURFACE *srf, int dir)
{
    const double *last = st_knot(srf->noden, dir);
    const NUX_SNODE *p = srf->node0;
    const double *prev = st_knot(p, dir);
    int n = 0;
    while (p && prev != last) {
        p = st_next(p, dir);
        if (!p)
            break;
        const double *k = st_knot(p, dir);
        // The address test skips nodes sharing a knot, the value test skips separately stored
        // equal knots, so zero-length spans are not counted: 0,0,0,1,2,2,2 gives 2.
        if (k != prev && *k != *prev)
            ++n;
        prev = k;
    }
    return n;
}

// Divides out the weight, stored after the dim coordinates when either direction is rational (-1),
// and fills missing coordinates with 0 so boxes can be treated as 3D throughout.
void st_real(const NUX_SURFACE *s, const double *Pw, double *P)
{
    const int d = s->dim < 3 ? s->dim : 3;
    const double w = (s->ratu == -1 || s->ratv == -1) ? Pw[s->dim] : 1.0;
    for (int c = 0; c < 3; ++c)
        P[c] = c < d ? Pw[c] / w : 0.0;
}

void st_widen(as_st *nd, const double *P)
{
    for (int c = 0; c < 3; ++c) {
        if (P[c] < nd->box_min[c])
            nd->box_min[c] = P[c];
        if (P[c] > nd->box_max[c])
            nd->box_max[c] = P[c];
    }
}

/* Box of the control points that influence the node's region. */
void st_net_box(as_st *nd, NUX_SURFACE *srf)
{
    // An inverted box, so that the first point passed to st_widen sets both ends.
    for (int c = 0; c < 3; ++c) {
        nd->box_min[c] = HUGE_VAL;
        nd->box_max[c] = -HUGE_VAL;
    }
    int cnt[2];
    for (int dir = 0; dir < 2; ++dir) {
        const int spans = dir == 0 ? nd->nu : nd->nv;
        // Start of the region's last span. The walk below counts nodes up to it, repeated interior
        // knots included, and the degree is added: two spans between simple knots with mu = 3 give
        // 2 + 3 = 5 points.
        const NUX_SNODE *last = st_move(nd->start, dir, spans - 1);
        int k = 1;
        for (const NUX_SNODE *p = nd->start; p && p != last; p = st_next(p, dir))
            ++k;
        cnt[dir] = k + (dir == 0 ? srf->mu : srf->mv);
    }
    bool any = false;
    const NUX_SNODE *row = nd->start;
    for (int j = 0; j < cnt[1] && row; ++j, row = row->vnext) {
        const NUX_SNODE *p = row;
        for (int i = 0; i < cnt[0] && p && p->Pw; ++i, p = p->unext) {
            double P[3];
            st_real(srf, p->Pw, P);
            st_widen(nd, P);
            any = true;
        }
        if (!row->Pw)
            break;
    }
    if (!any) {
        // No net to bound: the whole surface's box.
        nux_mmbox *b = nux_box(srf);
        for (int c = 0; c < 3; ++c) {
            nd->box_min[c] = b && c < srf->dim ? b->min[c] : 0.0;
            nd->box_max[c] = b && c < srf->dim ? b->max[c] : 0.0;
        }
    }
}

/* Leaf box from its Bezier patch; the control-net box and the span's
 * parameters when the conversion fails. */
void st_leaf_box(as_st *nd, NUX_SURFACE *srf)
{
    // The conversion call has no span argument; the span is given through the surface's cursor,
    // which belongs to the caller and is put back straight after, whether or not the conversion
    // worked.
    NUX_SNODE *keep = srf->node;
    srf->node = nd->start;
    NUX_SURFACE *patch = nux_get_bi_Bez(srf->mu, srf->mv, srf->ratu, srf->ratv, srf->dim);
    int err = 0;
    NUX_SURFACE *got = patch ? nux_srf_sp_to_Bez(srf, patch, &err) : nullptr;
    srf->node = keep;
    if (got) {
        for (int c = 0; c < 3; ++c) {
            nd->box_min[c] = HUGE_VAL;
            nd->box_max[c] = -HUGE_VAL;
        }
        // With positive weights the patch lies in the hull of its Bezier points, so this box
        // encloses it, more tightly than the net box as a rule.
        for (const NUX_SNODE *row = got->node0; row; row = row->vnext) {
            if (!row->Pw)
                continue;
            for (const NUX_SNODE *p = row; p && p->Pw; p = p->unext) {
                double P[3];
                st_real(got, p->Pw, P);
                st_widen(nd, P);
            }
        }
        // Order is u start, v start, u end, v end, the parameter box that StVisit::leaf hands to
        // the exact search. It is copied here because the patch goes back to the pool below.
        nd->pbox[0] = *got->node0->u;
        nd->pbox[1] = *got->node0->v;
        nd->pbox[2] = *got->noden->u;
        nd->pbox[3] = *got->noden->v;
        nd->patch = -1;
    } else {
        st_net_box(nd, srf);
        const NUX_SNODE *s = nd->start;
        const NUX_SNODE *eu = st_move(const_cast<NUX_SNODE *>(s), 0, 1);
        const NUX_SNODE *ev = st_move(const_cast<NUX_SNODE *>(s), 1, 1);
        nd->pbox[0] = *s->u;
        nd->pbox[1] = *s->v;
        nd->pbox[2] = eu ? *eu->u : *s->u;
        nd->pbox[3] = ev ? *ev->v : *s->v;
        nd->patch = 1;
    }
    if (patch)
        nux_ret_bi_Bez(&patch);
}

// Fills a slot, reusing a node already there. An empty half marks an existing node AS_ST_EMPTY but
// leaves a null slot null, so both forms mean "no region". Child pointers of a reused node are
// kept, and split later refills them.
void st_init_node(as_st **slot, as_st *parent, NUX_SURFACE *srf, int nu, int nv, NUX_SNODE *start)
{
    if (nu <= 0 || nv <= 0 || !start) {
        if (*slot)
            (*slot)->kind = AS_ST_EMPTY;
        return;
    }
    if (!*slot) {
        *slot = static_cast<as_st *>(nux_al_mem(static_cast<int>(sizeof(as_st))));
        std::memset(*slot, 0, sizeof(as_st));
    }
    as_st *nd = *slot;
    nd->parent = parent;
    nd->nu = nu;
    nd->nv = nv;
    nd->start = start;
    nd->mark = 0;
    nd->patch = 0;
    // A single span in both directions cannot be split further. The fields above are cleared first
    // because st_leaf_box sets pbox and patch.
    nd->kind = nu == 1 && nv == 1 ? AS_ST_LEAF : AS_ST_UNSPLIT;
    nd->lower = nd->upper = 0.0;
    for (double &p : nd->pbox)
        p = 0.0;
    if (nd->kind == AS_ST_LEAF)
        st_leaf_box(nd, srf);
    else
        st_net_box(nd, srf);
}

inline bool st_live(const as_st *c) { return c && c->kind != AS_ST_EMPTY; }

// One query's pruning state. bound points at the caller's value, shared by the whole recursion,
// and lower_to can only reduce it. Marks: 0 not yet looked at, 1 may hold the closest point, 2
// selected for the exact search, -1 ruled out; StVisit adds 3 for a node that improved the result.
struct StQuery {
    NUX_SURFACE *srf;
    const double *Q;
    double *bound;

    bool can(const as_st *n) const { return *bound * ST_SLACK > n->lower; }
    void lower_to(double x) const
    {
        if (x < *bound)
            *bound = x;
    }

    // Distances from Q to the nearest and farthest point of the box. The surface piece lies
    // inside, so its closest distance is between them, and upper can bound the whole query. On one
    // axis with box 0..2, x = 5 gives near 3 and far 5; x = 0.5 gives near 0 and far 1.5.
    void bounds(as_st *n) const
    {
        double nr = 0.0, fr = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double x = Q[c], lo = n->box_min[c], hi = n->box_max[c];
            double near, far;
            if (x < lo) {
                near = x - lo;
                far = x - hi;
            } else if (x > hi) {
                near = x - hi;
                far = x - lo;
            } else {
                near = 0.0;
                far = x - lo > hi - x ? x - lo : hi - x;
            }
            nr += near * near;
            fr += far * far;
        }
        n->lower = std::sqrt(nr);
        n->upper = std::sqrt(fr);
    }

    // Cuts the region into up to four children, in the order low-low, high-low, high-high,
    // low-high in (u, v). The low half takes the odd span: nu = 5 gives 3 and 2, while nu = 1
    // gives 1 and 0, leaving children 1 and 2 empty.
    void split(as_st *n) const
    {
        n->kind = AS_ST_SPLIT;
        const int u0 = n->nu - n->nu / 2, u1 = n->nu / 2, v0 = n->nv - n->nv / 2, v1 = n->nv / 2;
        NUX_SNODE *s = n->start;
        NUX_SNODE *su = st_move(s, 0, u0), *sv = st_move(s, 1, v0);
        NUX_SNODE *suv = st_move(sv, 0, u0);
        st_init_node(&n->child[0], n, srf, u0, v0, s);
        st_init_node(&n->child[1], n, srf, u1, v0, su);
        st_init_node(&n->child[2], n, srf, u1, v1, suv);
        st_init_node(&n->child[3], n, srf, u0, v1, sv);
        // A new node has lower and upper at 0; the real distances must be in place before the
        // caller prunes or calls lower_to with them.
        for (as_st *c : n->child)
            if (st_live(c))
                bounds(c);
    }

    /* Smallest upper bound among live children with the mark; ties go to
     * the lower slot. */
    as_st *pick(as_st *n, int mark) const
    {
        as_st *best = nullptr;
        for (as_st *c : n->child)
            if (st_live(c) && c->mark == mark && (!best || c->upper < best->upper))
                best = c;
        return best;
    }

    // Refreshes distances and marks for the current Q over the part of the tree that already
    // exists, without splitting. On a reused tree this tightens the bound before search builds
    // anything new; a fresh root is just measured. It relies on marks starting at 0.
    void descend(as_st *n) const
    {
        if (n->kind == AS_ST_SPLIT || n->kind == AS_ST_COMPLETE) {
            for (as_st *c : n->child)
                if (st_live(c)) {
                    bounds(c);
                    if (!can(c))
                        c->mark = -1;
                }
            for (;;) {
                for (as_st *c : n->child)
                    if (st_live(c) && c->mark == 0 && !can(c))
                        c->mark = -1;
                // The child with the smallest upper bound goes first, as it is likely to lower the
                // bound most and so rule out its siblings. Each pass gives the chosen child a
                // non-zero mark, which ends the loop.
                as_st *c = pick(n, 0);
                if (!c)
                    break;
                descend(c);
                if (c->mark == 0)
                    c->mark = can(c) ? 1 : -1;
            }
            bool any = false;
            for (as_st *c : n->child) {
                if (!st_live(c))
                    continue;
                // Tested again because later siblings may have lowered the bound since this child
                // was marked. The node's own range is then rebuilt from the children still in
                // play.
                c->mark = can(c) ? 1 : -1;
                if (c->mark == 1) {
                    if (!any || c->lower < n->lower)
                        n->lower = c->lower;
                    if (!any || c->upper < n->upper)
                        n->upper = c->upper;
                    any = true;
                }
            }
            n->mark = any ? 1 : -1;
        } else if (n->kind == AS_ST_UNSPLIT || n->kind == AS_ST_LEAF) {
            bounds(n);
            n->mark = can(n) ? 1 : -1;
            lower_to(n->upper);
        }
    }

    // Takes a region that needs no more splitting. In a complete node, the children that descend
    // did not rule out are selected too, down to the leaves.
    void select(as_st *n) const
    {
        n->mark = 2;
        lower_to(n->upper);
        if (n->kind != AS_ST_COMPLETE)
            return;
        for (as_st *c : n->child)
            if (st_live(c) && c->mark != -1)
                select(c);
    }

    // Branch and bound: splits undecided regions, follows the most promising child first, and
    // leaves mark 2 on the paths to leaves worth an exact search. Leaves and complete nodes go
    // straight to select.
    void search(as_st *n) const
    {
        if (!st_live(n) || n->mark == -1)
            return;
        if (!can(n)) {
            n->mark = -1;
            return;
        }
        if (n->kind == AS_ST_COMPLETE || n->kind == AS_ST_LEAF) {
            select(n);
            return;
        }
        if (n->kind == AS_ST_UNSPLIT)
            split(n);
        for (as_st *c : n->child)
            if (st_live(c)) {
                c->mark = can(c) ? 1 : -1;
                // A child's farthest distance is a valid bound for the whole surface even if that
                // child is pruned, so each one may tighten it before the first is entered.
                lower_to(c->upper);
            }
        for (;;) {
            for (as_st *c : n->child)
                if (st_live(c) && c->mark == 1 && !can(c))
                    c->mark = -1;
            as_st *c = pick(n, 1);
            if (!c)
                break;
            lower_to(c->upper);
            // Taking the child out of state 1 before the call keeps pick from returning it again;
            // search may still turn it to -1.
            c->mark = 2;
            search(c);
            if (c->mark == 1)
                c->mark = -1;
        }
        bool first = true, complete = true, selected = false;
        for (as_st *c : n->child) {
            if (!st_live(c))
                continue;
            // The bound may have dropped after this child was selected, so it can still be
            // discarded here, saving an exact search.
            if (!can(c))
                c->mark = -1;
            if (first || c->lower < n->lower)
                n->lower = c->lower;
            if (first || c->upper < n->upper)
                n->upper = c->upper;
            first = false;
            if (c->kind != AS_ST_COMPLETE && c->kind != AS_ST_LEAF)
                complete = false;
            if (c->mark == 2)
                selected = true;
        }
        // Complete means that each live child is a leaf or itself complete, so later queries can
        // select below here without splitting.
        n->kind = complete ? AS_ST_COMPLETE : AS_ST_SPLIT;
        n->mark = selected ? 2 : -1;
    }
};

// Clears the marks of the previous query but keeps boxes and splits. Children are followed only
// where the kind says they are in use.
void st_reset(as_st *n)
{
    if (!st_live(n))
        return;
    n->mark = 0;
    if (n->kind == AS_ST_SPLIT || n->kind == AS_ST_COMPLETE)
        for (as_st *c : n->child)
            st_reset(c);
}

// Follows the child pointers whatever the kind, since an empty or re-initialised node can still
// own children from earlier use.
void st_free(as_st *n)
{
    if (!n)
        return;
    for (as_st *c : n->child)
        st_free(c);
    void *p = n;
    nux_dal_mem(&p, static_cast<int>(sizeof(as_st)));
}

/* The exact search over the selected leaves. */
struct StVisit {
    // best and uv are the caller's and change together, when a leaf gives a strictly smaller
    // distance.
    NUX_SURFACE *srf;
    const double *Q;
    double *best;
    int nu, nv;
    double *uv;

    int leaf(as_st *n) const
    {
        double u = 0.0, v = 0.0, d = 0.0;
        // Skips the costly search when even the box is farther than the best found so far. A
        // return other than 1 from the search rules the leaf out in the same way.
        if (*best * ST_SLACK < n->lower ||
            as_clsp_bisp(srf, n->pbox, Q, nu, nv, &u, &v, &d) != 1) {
            n->mark = -1;
            return 0;
        }
        // Strict, so among leaves at equal distance, such as two sharing an edge, the first one
        // visited keeps its parameters.
        if (d < *best) {
            n->lower = n->upper = d;
            *best = d;
            uv[0] = u;
            uv[1] = v;
            n->mark = 3;
            return 1;
        }
        n->mark = -1;
        return 0;
    }

    // Visits selected children by smallest upper distance, testing each again against best, which
    // shrinks as leaves succeed. Returns 1 when something below improved best.
    int visit(as_st *n) const
    {
        if (n->kind == AS_ST_EMPTY || n->kind == AS_ST_UNSPLIT)
            return 0;
        if (n->mark == -1 || !(n->lower < *best * ST_SLACK)) {
            n->mark = -1;
            return 0;
        }
        if (n->kind == AS_ST_LEAF)
            return leaf(n);
        for (;;) {
            as_st *pick = nullptr;
            for (as_st *c : n->child) {
                if (!c || c->mark != 2)
                    continue;
                if (c->kind == AS_ST_EMPTY || c->lower > *best * ST_SLACK) {
                    c->mark = -1;
                    continue;
                }
                if (!pick || c->upper < pick->upper)
                    pick = c;
            }
            if (!pick)
                break;
            visit(pick);
            // Leaving state 2 stops the child from being picked again; 3 passes the success up to
            // the parent.
            if (pick->mark != -1)
                pick->mark = 3;
        }
        n->mark = -1;
        for (as_st *c : n->child)
            if (st_live(c) && c->mark == 3)
                n->mark = 3;
        return n->mark == 3 ? 1 : 0;
    }
};

} // namespace nux_stree_impl

extern "C" {

// Builds or reuses the tree and selects leaves for Q. With given set, *bound is the starting
// limit, and too small a value can rule out the root. Nodes point into the surface's node chain
// and reuse does not recompute boxes, so the surface must stay alive and unchanged as long as the
// tree is used.
void as_st_init(as_st **tree, NUX_SURFACE *srf, const double *Q, double *bound, int given, int reuse)
{
    using namespace nux_stree_impl;
    if (!tree || !srf || !Q || !bound || !srf->node0 || !srf->noden)
        return;
    if (reuse && *tree) {
        st_reset(*tree);
    } else {
        // Spans start at the last node of a knot run, so the corner is moved there in u and then
        // in v, as st_move and st_net_box expect.
        NUX_SNODE *start = st_run_end(st_run_end(srf->node0, 0), 1);
        st_init_node(tree, nullptr, srf, st_count(srf, 0), st_count(srf, 1), start);
    }
    as_st *root = *tree;
    if (!st_live(root))
        return;
    StQuery q{srf, Q, bound};
    q.bounds(root);
    // The farthest point of the root box is a limit that the surface is sure to meet.
    if (!given)
        *bound = root->upper;
    q.descend(root);
    q.search(root);
}

int as_db_st(as_st **tree)
{
    if (!tree || !*tree)
        return 0;
    nux_stree_impl::st_free(*tree);
    *tree = nullptr;
    return 0;
}

int as_clsp_srf_tree_nuv(NUX_SURFACE *srf, const double *Q, double *best, int nu, int nv,
                         as_st **tree, int keep_best, int reuse, double *uv)
{
    using namespace nux_stree_impl;
    if (!srf || !Q || !best || !tree || !uv || srf->dim != 3)
        return 0;
    const double kept = *best;
    as_st_init(tree, srf, Q, best, keep_best, reuse);
    // as_st_init lowers *best to a box distance that no computed point has reached. Restoring the
    // caller's value makes the leaves compete with that instead: from 10 tightened to 4, a point
    // at 4.5 would still count as an improvement.
    if (keep_best)
        *best = kept;
    if (!st_live(*tree))
        return 0;
    // Returns 1 with uv and *best set by a found point. On 0, uv is untouched and, without
    // keep_best, *best may hold just the box bound.
    StVisit vis{srf, Q, best, nu > 1 ? nu : 1, nv > 1 ? nv : 1, uv};
    return vis.visit(*tree);
}

int as_clsp_srf_tree(NUX_SURFACE *srf, const double *Q, double *best, as_st **tree, int keep_best,
                     int reuse, double *uv)
{
    if (!srf)
        return 0;
    return as_clsp_srf_tree_nuv(srf, Q, best, srf->mu, srf->mv, tree, keep_best, reuse, uv);
}

// One-off query. With use_start, uv is the starting guess for an iteration over the whole domain
// and keep_best has no effect; otherwise a temporary tree is built and freed, and *dist is also an
// input when keep_best is set. For many points on one surface, as_clsp_srf_tree with reuse saves
// the splitting.
int as_clsp_srf(NUX_SURFACE *srf, const double *Q, int use_start, double *uv, int keep_best,
                double *dist)
{
    if (!srf || !Q || !uv || !dist)
        return -1;
    if (use_start) {
        double box[4];
        if (nux_domain(srf, box) < 0)
            return -1;
        return as_clsp_bisp_it(srf, box, Q, &uv[0], &uv[1], -1, dist);
    }
    as_st *tree = nullptr;
    const int r = as_clsp_srf_tree(srf, Q, dist, &tree, keep_best, 0, uv);
    as_db_st(&tree);
    return r;
}

} // extern "C"
