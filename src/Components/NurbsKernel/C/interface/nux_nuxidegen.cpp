// Procedural interface: degenerate splines, curves and spans, and knot
// removal.
#include "NurbsKernel/C/interface/nux_nuxidegen.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxifile.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"

#include <cmath>
#include <vector>

namespace {

// Diagonal of an object's box; 0 when there is none.
double nuxidegen_extent(void *obj)
{
    const int d = nux_dim(obj);
    nux_mmbox *b = nux_box(obj);
    // No usable box yields 0, which the removal functions below compare with NUX_tol_dist like a
    // measured size.
    if (!b || d < 1 || d > 4)
        return 0.0;
    if (!b->min || !b->max)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < d; ++i)
        s += (b->max[i] - b->min[i]) * (b->max[i] - b->min[i]);
    return std::sqrt(s);
}

// k says how many values count: the coordinates alone, or the weight as well for homogeneous
// points. A distance equal to tol still counts as the same.
bool nuxidegen_same(const double *a, const double *b, int k, double tol)
{
    double s = 0.0;
    for (int i = 0; i < k; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return s <= tol * tol;
}

// Doubles stored per control point: a rational spline in 3D has 4.
int nuxidegen_pw_size(const NUX_SPLINE *bs)
{
    return bs->dim + (bs->rat ? 1 : 0);
}

// noden marks the end of the domain, but the chain may go on past it, so the walk continues to the
// null link.
NUX_CNODE *nuxidegen_last(NUX_SPLINE *bs)
{
    NUX_CNODE *n = bs->noden;
    while (n && n->next)
        n = n->next;
    return n;
}

// Unlinks and frees the chain's last node.
void nuxidegen_drop_last(NUX_SPLINE *bs)
{
    NUX_CNODE *l = nuxidegen_last(bs);
    if (!l || l == bs->node0)
        return;
    // The current-node cursor must not keep pointing at a freed node.
    if (bs->node == l)
        bs->node = nullptr;
    nux_db_cnd(&l, nuxidegen_pw_size(bs));
    bs->n -= 1;
}

// Right end: a run of coinciding end control points becomes one regular
// last span ending at the old end point.
void nuxidegen_clean_right(NUX_SPLINE *bs)
{
    const int m = bs->m, k = nuxidegen_pw_size(bs);
    const double tol = NUX_tol_dist;
    NUX_CNODE *last = nuxidegen_last(bs);
    if (!last || !last->Pw || !bs->noden)
        return;
    std::vector<double> P(last->Pw, last->Pw + k);
    // Continues only if every control point from noden to the chain's end coincides with the last
    // one. Otherwise the end is already regular and stays untouched.
    for (NUX_CNODE *n = bs->noden; n; n = n->next)
        if (!n->Pw || !nuxidegen_same(n->Pw, P.data(), k, tol))
            return;
    // Each pass frees the chain's last node and moves noden back by one, so the number of nodes
    // after noden stays the same. At least one span is kept.
    while (bs->noden->prev && bs->noden->prev != bs->node0 && bs->noden->prev->Pw &&
           nuxidegen_same(bs->noden->prev->Pw, P.data(), k, tol) && bs->n > 1) {
        nuxidegen_drop_last(bs);
        bs->noden = bs->noden->prev;
    }
    if (m == 1)
        return;
    // Nodes of a multiple knot share one knot pointer, so equal pointers mean equal knots. noden
    // moves back to the first node of that run.
    if (bs->noden->prev && bs->noden->prev->t == bs->noden->t) {
        while (bs->noden->prev && bs->noden->prev->t == bs->noden->t && bs->noden->prev != bs->node0 &&
               bs->n > 1) {
            nuxidegen_drop_last(bs);
            bs->noden = bs->noden->prev;
        }
        nux_bs_mek(bs, 1);
        return;
    }
    // Clamp the nodes after the end to the end knot.
    NUX_CNODE *e = bs->noden;
    for (NUX_CNODE *n = e->next; n; n = n->next)
        if (n->t != e->t) {
            // A knot value shared by several nodes is freed only at the last node using it. With
            // pointers p, p, q the first node frees nothing, the second frees p and the third
            // frees q.
            if (!(n->next && n->next->t == n->t))
                nux_dal_dbl(&n->t, 1);
            n->t = e->t;
        }
    std::vector<double> t; // t_end, t_(end-1), ...
    for (NUX_CNODE *n = e; n && static_cast<int>(t.size()) <= m; n = n->prev)
        t.push_back(n->t ? *n->t : 0.0);
    if (static_cast<int>(t.size()) <= m || !e->prev || !e->prev->Pw)
        return;
    // d is the last span's length and den the product of the distances from the end knot to the
    // knots before it, starting with the second. For a cubic with knots 1, 2, 3, 4 this gives d =
    // 1, den = 2 * 3 = 6 and f = 1/6.
    const double d = t[0] - t[1];
    double den = 1.0;
    for (int j = 2; j <= m; ++j)
        den *= t[0] - t[static_cast<size_t>(j)];
    // A zero product would make the factor infinite, so the end is left with its clamped knots.
    if (!(den != 0.0))
        return;
    const double f = std::pow(d, m - 1) / den;
    last = nuxidegen_last(bs);
    for (int i = 0; i < k; ++i)
        last->Pw[i] += f * (e->Pw[i] - e->prev->Pw[i]);
    nux_bs_changed(bs, NUX_CHG_NODES);
    // The parameter passed is the middle of the last span, 3.5 for knots 3 and 4. The last control
    // point is then put back to the old end point, which the shift above had moved.
    nux_bs_xtd_right(bs, 0.5 * (t[1] + t[0]));
    last = nuxidegen_last(bs);
    if (last && last->Pw)
        for (int i = 0; i < k; ++i)
            last->Pw[i] = P[static_cast<size_t>(i)];
    nux_bs_changed(bs, NUX_CHG_NODES);
}

// First node from node0 whose knot is x (within tol).
NUX_CNODE *nuxidegen_node_at(NUX_SPLINE *bs, double x, double tol)
{
    for (NUX_CNODE *n = bs->node0; n; n = n->next) {
        if (n->t && std::fabs(*n->t - x) <= tol)
            return n;
        // Nodes past the end of the domain are not searched, even if their knot matches.
        if (n == bs->noden)
            break;
    }
    return nullptr;
}

double nuxidegen_knot_tol()
{
    double t = 1e-10;
    NUXI_getKnotTolerance(&t);
    return t;
}

// Previous and next distinct knots around the run that node starts.
bool nuxidegen_neighbours(NUX_CNODE *node, double *a, double *b)
{
    // Runs are skipped by comparing knot pointers, not values. At an end of the chain one
    // neighbour is missing, and the outputs are left unset.
    NUX_CNODE *p = node->prev;
    while (p && p->t == node->t)
        p = p->prev;
    NUX_CNODE *q = node->next;
    while (q && q->t == node->t)
        q = q->next;
    if (!p || !q || !p->t || !q->t)
        return false;
    *a = *p->t;
    *b = *q->t;
    return true;
}

int nuxidegen_mult_snode(NUX_SURFACE *srf, int mode, int dir)
{
    if (mode < 0 || mode > 2)
        return -1;
    if (!srf || !srf->node)
        return 0;
    const double tol = nuxidegen_knot_tol();
    // These accessors let one body serve both directions, with dir 0 for u and anything else for
    // v.
    auto knot = [dir](NUX_SNODE *n) { return dir == 0 ? n->u : n->v; };
    auto prev = [dir](NUX_SNODE *n) { return dir == 0 ? n->uprev : n->vprev; };
    auto next = [dir](NUX_SNODE *n) { return dir == 0 ? n->unext : n->vnext; };
    NUX_SNODE *c = srf->node;
    if (!knot(c))
        return 0;
    // Kept by value, because the insertions below replace the nodes.
    const double k = *knot(c);
    NUX_SNODE *first = c;
    while (prev(first) && knot(prev(first)) && std::fabs(*knot(prev(first)) - k) <= tol)
        first = prev(first);
    const int m = NUXI_knotMultiplicity(srf, k, dir);
    NUX_SNODE *after = c;
    for (int i = 0; i < m && after; ++i)
        after = next(after);
    // At the surface's border one neighbour may be missing, and then only the other side gets new
    // knots.
    const bool hasA = prev(first) && knot(prev(first));
    const bool hasB = after && knot(after);
    const double a = hasA ? *knot(prev(first)) : 0.0, b = hasB ? *knot(after) : 0.0;
    // New knots go in close to k before its multiplicity is reduced. With k = 1, a = 0 and b = 2,
    // mode 1 adds 0.9 and 1.1, while mode 2 adds 0.78, 0.98, 1.02 and 1.22. Mode 0 adds none.
    if (mode == 1) {
        if (hasA)
            nux_srf_add_kn(0.9 * k + 0.1 * a, 1, srf, dir, tol);
        if (hasB)
            nux_srf_add_kn(0.9 * k + 0.1 * b, 1, srf, dir, tol);
    } else if (mode == 2) {
        if (hasA) {
            nux_srf_add_kn(0.78 * k + 0.22 * a, 1, srf, dir, tol);
            nux_srf_add_kn(0.98 * k + 0.02 * a, 1, srf, dir, tol);
        }
        if (hasB) {
            nux_srf_add_kn(0.98 * k + 0.02 * b, 1, srf, dir, tol);
            nux_srf_add_kn(0.78 * k + 0.22 * b, 1, srf, dir, tol);
        }
    }
    // Insertions rebuild the grid: find the run's first node again.
    NUX_SNODE *n = srf->node0;
    while (n && knot(n) && *knot(n) < k - tol)
        n = next(n);
    // m - 1 removals leave the knot simple: a triple knot takes two. The run is looked up from
    // node0 each time, since a removal also changes the grid.
    for (int i = 0; i < m - 1 && n; ++i) {
        srf->node = n;
        int err = 0;
        nux_srf_rem_kn(srf, dir, -1, 0, &err);
        n = srf->node0;
        while (n && knot(n) && *knot(n) < k - tol)
            n = next(n);
    }
    return 0;
}

} // namespace

extern "C" {

int NUXI_removeDegenerateSplines(NUX_CURVE *curve)
{
    if (!curve || curve->nbs < 2 || !curve->bs0)
        return 0;
    // Fixed before the loop because nbs shrinks, so each original spline is visited once.
    const int total = curve->nbs;
    int removed = 0;
    NUX_SPLINE *s = curve->bs0;
    for (int i = 0; i < total && s; ++i) {
        NUX_SPLINE *next = s->next;
        // The count test keeps the last remaining spline, however small it is.
        if (curve->nbs > 1 && nuxidegen_extent(s) < NUX_tol_dist) {
            s->prev->next = s->next;
            s->next->prev = s->prev;
            curve->nbs -= 1;
            // First spline and cursor move on to the successor, so neither points at the spline
            // deleted below.
            if (curve->bs0 == s)
                curve->bs0 = next;
            if (curve->bs == s)
                curve->bs = next;
            s->next = s->prev = nullptr;
            nux_delete(&s);
            ++removed;
        }
        s = next;
    }
    if (removed) {
        // Form and box described the longer ring and are renewed only if something was removed.
        nux_set_form_crv_invalid(curve);
        nux_set_box_crv(curve);
    }
    return removed;
}

int NUXI_removeDegenerateCurves(NUX_CRVS_LIST *list)
{
    if (!list || !list->crvs0)
        return 0;
    int removed = 0;
    NUX_CRVS *l = list->crvs0;
    while (l) {
        NUX_CRVS *next = l->next;
        // As with splines, one curve stays even if it is degenerate. The successor was read
        // before, since the link itself is freed.
        if (list->n > 1 && nuxidegen_extent(l->crv) < NUX_tol_dist) {
            if (l == list->crvs0) {
                list->crvs0 = next;
                if (next)
                    next->prev = nullptr;
            } else {
                l->prev->next = next;
                if (next)
                    next->prev = l->prev;
            }
            if (list->crvs == l)
                list->crvs = list->crvs0;
            // The curve goes first, then the link record that held it.
            nux_delete(&l->crv);
            void *p = l;
            nux_dal_mem(&p, static_cast<int>(sizeof(NUX_CRVS)));
            list->n -= 1;
            ++removed;
        }
        l = next;
    }
    return removed;
}

int NUXI_removeDegenerateSpans(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden || bs->m < 1)
        return 0;
    const int m = bs->m, k = nuxidegen_pw_size(bs);
    // s adds up the parameter lengths of the removed spans. Each later knot is lowered by it, so
    // the remaining spans keep their lengths and close up.
    double s = 0.0;
    NUX_CNODE *q = bs->node0;
    while (q) {
        NUX_CNODE *n = q->next;
        // A span ending at noden is not handled by this loop but by the end cleanup after it.
        if (!n || n == bs->noden)
            break;
        // Nodes of one run share the knot value, so it is lowered only at the first of them.
        if (n->t != q->t)
            *n->t -= s;
        int run = 1;
        NUX_CNODE *r = n;
        while (run < m && r->next && r->next->t == n->t && r != bs->noden) {
            r = r->next;
            ++run;
        }
        // Only a knot of full multiplicity m closes off a span with control points of its own. For
        // a shorter run q moves to the run's last node.
        if (run < m) {
            q = r;
            continue;
        }
        int same = 0;
        // Compares m + 1 consecutive control points starting at q, four for a cubic. Only
        // coordinates are compared, not weights.
        for (NUX_CNODE *a = q; same < m && a->next && a->Pw && a->next->Pw; a = a->next) {
            if (!nuxidegen_same(a->Pw, a->next->Pw, bs->dim, NUX_tol_dist))
                break;
            ++same;
        }
        if (same < m) {
            // The span is real: q moves m nodes on, to the last node of the run that ends it.
            for (int i = 0; i < m && q->next && q->next != bs->noden; ++i)
                q = q->next;
            if (q->next == bs->noden)
                break;
            continue;
        }
        // The m nodes after q go and q stays, so the next span is tested from the same start. With
        // knots 0, 1, 2, 3 and a collapsed span from 1 to 2, s becomes 1 and the end knot 3 drops
        // to 2.
        s += *n->t - *q->t;
        for (int i = 0; i < m && q->next && q->next != bs->noden; ++i) {
            NUX_CNODE *d = q->next;
            if (bs->node == d)
                bs->node = nullptr;
            nux_db_cnd(&d, k);
        }
        bs->n -= m;
    }
    // Lower the end knot and the knots after it once each.
    if (s != 0.0)
        for (NUX_CNODE *n = bs->noden; n; n = n->next)
            if (n->t && (n == bs->noden || n->t != n->prev->t))
                *n->t -= s;
    nux_bs_changed(bs, NUX_CHG_NODES);
    nuxidegen_clean_right(bs);
    // The cleanup knows only the right end, so the left one is handled by reversing, cleaning and
    // reversing back. If the first reversal fails, the left end stays as it is.
    if (nux_bs_rev_dir(bs) == 0) {
        nuxidegen_clean_right(bs);
        nux_bs_rev_dir(bs);
    }
    nux_bs_changed(bs, NUX_CHG_NODES);
    return 0;
}

int NUXI_removeKnot(NUX_SPLINE *bs, NUX_CNODE *node, int mode)
{
    if (!bs || !node || !bs->node0 || !bs->noden)
        return 0;
    // The node must be the cursor or lie between node0 and noden. A node from elsewhere returns 0
    // and leaves the spline unchanged.
    bool inside = bs->node == node;
    for (NUX_CNODE *n = bs->node0; n && !inside; n = n->next) {
        if (n == node)
            inside = true;
        if (n == bs->noden)
            break;
    }
    if (!inside)
        return 0;
    double tol = 1e-6;
    NUXI_getDistanceTolerance(&tol);
    // Periodic splines: the kernel's removal rebuilds the wrap itself.
    bs->node = node;
    return nux_bs_rem_knot(bs, tol, mode);
}

int NUXI_removeMultCnode(NUX_SPLINE *bs, int mode)
{
    if (mode < 0 || mode > 2)
        return -1;
    if (!bs || !bs->node || !bs->node->t)
        return 0;
    // A tenth of the knot tolerance serves both to find the knot again and as the tolerance of the
    // removals.
    const double tol = 0.1 * nuxidegen_knot_tol();
    const double k = *bs->node->t;
    // Mode 0 adds no knots and takes out at most two occurrences, stopping early once the knot is
    // gone.
    if (mode == 0) {
        for (int i = 0; i < 2; ++i) {
            NUX_CNODE *at = nuxidegen_node_at(bs, k, tol);
            if (!at)
                break;
            bs->node = at;
            nux_bs_rem_knot(bs, tol, 2);
        }
        return 0;
    }
    double a = 0.0, b = 0.0;
    // A knot without a distinct neighbour on both sides is left alone.
    if (!nuxidegen_neighbours(bs->node, &a, &b))
        return 0;
    // With k = 2, a = 1 and b = 4, mode 1 adds 1.9 and 2.2. Mode 2 adds 1.78, 1.98, 2.04 and 2.44.
    if (mode == 1) {
        nux_bs_add_kn(0.9 * k + 0.1 * a, 1, bs);
        nux_bs_add_kn(0.9 * k + 0.1 * b, 1, bs);
    } else {
        nux_bs_add_kn(0.78 * k + 0.22 * a, 1, bs);
        nux_bs_add_kn(0.98 * k + 0.02 * a, 1, bs);
        nux_bs_add_kn(0.98 * k + 0.02 * b, 1, bs);
        nux_bs_add_kn(0.78 * k + 0.22 * b, 1, bs);
    }
    const int mult = NUXI_knotMultiplicity(bs, k, 0);
    // Leaves one occurrence of the knot. Each pass finds the node again by value, because the node
    // just removed can no longer be used.
    for (int i = 0; i < mult - 1; ++i) {
        NUX_CNODE *at = nuxidegen_node_at(bs, k, tol);
        if (!at)
            break;
        bs->node = at;
        nux_bs_rem_knot(bs, tol, 2);
    }
    return 0;
}

int NUXI_removeMultSnodeU(NUX_SURFACE *srf, int mode)
{
    return nuxidegen_mult_snode(srf, mode, 0);
}

int NUXI_removeMultSnodeV(NUX_SURFACE *srf, int mode)
{
    return nuxidegen_mult_snode(srf, mode, 1);
}

} // extern "C"
