// Bispan trees of a surface pair, their leaf pairs and near points.
#include "NurbsKernel/C/ssx/nux_ssxtree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/patches/nux_patchcrv.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfbox.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"

namespace {

// u and v point at stored knot values, so these tests compare addresses, not numbers: two nodes
// belong to one run when they share the same stored knot.
bool ssxtree_zero_u(const NUX_SNODE *n) { return n->unext && n->unext->u == n->u; }
bool ssxtree_zero_v(const NUX_SNODE *n) { return n->vnext && n->vnext->v == n->v; }

// The bispan node of a run of equal knots: the last node of the run.
NUX_SNODE *ssxtree_run_end(NUX_SNODE *n, bool in_u)
{
    while (n && (in_u ? ssxtree_zero_u(n) : ssxtree_zero_v(n)))
        n = in_u ? n->unext : n->vnext;
    return n;
}

// The next distinct span after a span node, null past the last.
NUX_SNODE *ssxtree_step(const NUX_SURFACE *s, NUX_SNODE *n, bool in_u)
{
    NUX_SNODE *m = in_u ? n->unext : n->vnext;
    if (!m)
        return nullptr;
    // The immediate neighbour may start a run of equal knots, so the walk goes on to the run's
    // end, where the span has length. A node on the last knot starts no span and ends the walk.
    m = ssxtree_run_end(m, in_u);
    if (!m || (in_u ? m->u == s->noden->u : m->v == s->noden->v))
        return nullptr;
    return m;
}

// Counts the first node too. With knots 0 0 0 1 2 2 2 and the third 0 as first, the walk visits 0
// and 1, stops at 2, and gives 2 spans.
int ssxtree_count(const NUX_SURFACE *s, NUX_SNODE *first, bool in_u)
{
    int n = 0;
    for (NUX_SNODE *m = first; m; m = ssxtree_step(s, m, in_u))
        ++n;
    return n;
}

NUX_XSS_TNODE *ssxtree_alloc()
{
    auto *t = static_cast<NUX_XSS_TNODE *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_TNODE))));
    // The zero fill is what makes a new node a leaf: its null children, null patch and edges,
    // empty pair list and clear mark are all relied on later.
    std::memset(static_cast<void *>(t), 0, sizeof *t);
    return t;
}

// Builds the subtree over nu by nv spans whose lowest span is node, halving the longer direction
// (u on a tie) until one span is left. Nodes are numbered from 1, parent before children. Leaf
// boxes come from their spans, and the boxes above are joined from the children on the way back.
NUX_XSS_TNODE *ssxtree_bld(NUX_SURFACE *s, NUX_XSS_TNODE *parent, int nu, int nv, int iu, int iv, NUX_SNODE *node,
                           int *num)
{
    NUX_XSS_TNODE *t = ssxtree_alloc();
    t->nu = nu;
    t->nv = nv;
    t->iu = iu;
    t->iv = iv;
    t->node = node;
    t->num = ++*num;
    t->parent = parent;
    t->box = nux_bld_mmbox(s->dim);
    if (nu == 1 && nv == 1) {
        nux_box_bispan(s, node, t->box);
        return t;
    }
    const bool in_u = nu >= nv;
    const int n = in_u ? nu : nv;
    // The first half takes the odd span. For nu = 5, nv = 3 the children are 3 by 3 starting at iu
    // and 2 by 3 starting at iu + 3. The first child keeps the parent's node, which the search by
    // span node depends on.
    const int n0 = n - n / 2;
    NUX_SNODE *second = node;
    for (int k = 0; k < n0 && second; ++k)
        second = ssxtree_step(s, second, in_u);
    t->child[0] = ssxtree_bld(s, t, in_u ? n0 : nu, in_u ? nv : n0, iu, iv, node, num);
    t->child[1] = ssxtree_bld(s, t, in_u ? n / 2 : nu, in_u ? nv : n / 2, in_u ? iu + n0 : iu, in_u ? iv : iv + n0,
                              second, num);
    nux_box_box_join(t->child[0]->box, t->child[1]->box, t->box, s->dim);
    return t;
}

bool ssxtree_leaf(const NUX_XSS_TNODE *t) { return !t->child[0]; }

bool ssxtree_over(const NUX_XSS_TNODE *a, const NUX_XSS_TNODE *b, double eps)
{
    return nux_box_Xover(a->box, b->box, eps, 3) != 0;
}

// Descends both trees together and marks the leaves whose boxes overlap within eps. Marks are only
// ever set here, so a leaf that misses one partner keeps the mark gained from another.
void ssxtree_mark(NUX_XSS_TNODE *a, NUX_XSS_TNODE *b, double eps)
{
    if (!ssxtree_over(a, b, eps))
        return;
    const bool la = ssxtree_leaf(a), lb = ssxtree_leaf(b);
    if (la && lb) {
        a->mark = b->mark = 1;
    } else if (la || lb) {
        NUX_XSS_TNODE *in = la ? b : a, *leaf = la ? a : b;
        for (NUX_XSS_TNODE *c : in->child)
            la ? ssxtree_mark(leaf, c, eps) : ssxtree_mark(c, leaf, eps);
        // The mark has to reach the inner nodes as well, because the patch builder skips a whole
        // subtree as soon as its top is unmarked.
        if (in->child[0]->mark || in->child[1]->mark)
            in->mark = 1;
    } else {
        for (NUX_XSS_TNODE *ca : a->child)
            for (NUX_XSS_TNODE *cb : b->child)
                ssxtree_mark(ca, cb, eps);
        if (a->child[0]->mark || a->child[1]->mark)
            a->mark = 1;
        if (b->child[0]->mark || b->child[1]->mark)
            b->mark = 1;
    }
}

void ssxtree_unmark(NUX_XSS_TNODE *t)
{
    if (!t)
        return;
    t->mark = 0;
    ssxtree_unmark(t->child[0]);
    ssxtree_unmark(t->child[1]);
}

// Joins the boxes again from the bottom up. This is needed once patch extraction has replaced
// boxes of marked leaves, since the inner boxes still describe the old ones.
void ssxtree_box_up(NUX_XSS_TNODE *t, int dim)
{
    if (!t || ssxtree_leaf(t))
        return;
    ssxtree_box_up(t->child[0], dim);
    ssxtree_box_up(t->child[1], dim);
    nux_box_box_join(t->child[0]->box, t->child[1]->box, t->box, dim);
}

void ssxtree_plain(const NUX_SURFACE *s, const double *Pw, double *out)
{
    // A ratio flag of -1 in either direction means the coordinates carry a weight after the first
    // dim entries, which is divided out. A zero weight leaves them undivided, and coordinates
    // beyond dim become 0.
    const bool hom = s->ratu == -1 || s->ratv == -1;
    const double w = hom && Pw[s->dim] != 0.0 ? Pw[s->dim] : 1.0;
    for (int k = 0; k < 3; ++k)
        out[k] = k < s->dim ? Pw[k] / w : 0.0;
}

NUX_PLY *ssxtree_edge_ply(NUX_SURFACE *Bez, int e)
{
    // Edges run 0 at the v start, 1 at the u end, 2 at the v end and 3 at the u start. Edges 0 and
    // 2 are therefore curves at a v end of the patch, 1 and 3 at a u end.
    NUX_SPLINE *c = e == 0 || e == 2 ? nux_bs_Bez_vkn(e == 2, Bez, nullptr) : nux_bs_Bez_ukn(e == 1, Bez, nullptr);
    if (!c)
        return nullptr;
    NUX_PLY *p = nux_bld_ply(Bez->dim);
    if (Bez->ratu == -1 || Bez->ratv == -1) {
        p->bezh = c;
    } else {
        // For a non-rational patch both slots hold the same spline, so it must not be released
        // once per slot.
        p->bez = c;
        p->bezh = c;
    }
    return p;
}

// Corners, own polylines and shared ones of a marked leaf.
void ssxtree_leaf_edges(NUX_SURFACE *s, NUX_XSS_TNODE *root, NUX_XSS_TNODE *leaf)
{
    NUX_SURFACE *B = nux_Bez_biply(leaf->patch);
    if (!B || !B->node0)
        return;
    // The corners are visited around the patch: (u start, v start), (u end, v start), (u end, v
    // end), (u start, v end). Corner c thus lies between edges c and c + 3 modulo 4, which the
    // boundary test of inactive points uses.
    NUX_SNODE *n = B->node0;
    ssxtree_plain(B, n->Pw, leaf->corner[0]);
    for (int k = 0; k < B->mu && n->unext; ++k)
        n = n->unext;
    ssxtree_plain(B, n->Pw, leaf->corner[1]);
    for (int k = 0; k < B->mv && n->vnext; ++k)
        n = n->vnext;
    ssxtree_plain(B, n->Pw, leaf->corner[2]);
    for (int k = 0; k < B->mu && n->uprev; ++k)
        n = n->uprev;
    ssxtree_plain(B, n->Pw, leaf->corner[3]);
    // First pass: the leaf makes the edges that nux_to_add_e assigns to it. The own flag separates
    // these from polylines borrowed from a neighbour, so one polyline has one owner.
    for (int e = 0; e < 4; ++e) {
        if (!nux_to_add_e(s, leaf->node, e))
            continue;
        if (!leaf->edge[e])
            leaf->edge[e] = ssxtree_edge_ply(B, e);
        leaf->own[e] = leaf->edge[e] ? 1 : 0;
    }
    for (int e = 0; e < 4; ++e) {
        if (!leaf->own[e])
            continue;
        NUX_SNODE *nb = nullptr;
        NUX_XSS_TNODE *other = nullptr;
        if (nux_get_neighbor_snode(s, leaf->node, e, &nb, nullptr) && nb &&
            nux_xss_tree_find_Anode(root, nb, &other) && other && other != leaf) {
            // The neighbour sees the shared curve as its opposite edge: edge 1 here is edge 3
            // there. An edge the neighbour owns itself is not overwritten.
            const int o = (e + 2) % 4;
            if (!other->own[o])
                other->edge[o] = leaf->edge[e];
        }
    }
    for (int e = 0; e < 4; ++e) {
        if (leaf->edge[e])
            continue;
        NUX_SNODE *nb = nullptr;
        NUX_XSS_TNODE *other = nullptr;
        if (!nux_get_neighbor_snode(s, leaf->node, e, &nb, nullptr) || !nb)
            continue;
        nux_xss_tree_find_Anode(root, nb, &other);
        // An edge still empty belongs to a neighbour. If that neighbour is marked, it supplies the
        // edge when its own turn comes; if not, it is never processed and this leaf must make the
        // edge. The marks must therefore stay set until all patches are built.
        if (other && !other->edge[(e + 2) % 4] && !other->mark) {
            leaf->edge[e] = ssxtree_edge_ply(B, e);
            leaf->own[e] = leaf->edge[e] ? 1 : 0;
        }
    }
}

// Extracts the Bezier patches of the marked leaves, depth first, and stops at the first error,
// returning its code or 1 when the patch has no Bezier form.
int ssxtree_patches(NUX_SURFACE *s, NUX_XSS_TNODE *root, NUX_XSS_TNODE *t)
{
    if (!t || !t->mark)
        return 0;
    if (!ssxtree_leaf(t)) {
        int st = ssxtree_patches(s, root, t->child[0]);
        return st ? st : ssxtree_patches(s, root, t->child[1]);
    }
    // The span is handed to nux_pdat_srf through the surface's current node, as the call itself
    // has no node argument.
    s->node = t->node;
    int err = 0;
    nux_pdat_srf(s, &t->patch, &err);
    if (err)
        return err;
    NUX_SURFACE *B = nux_Bez_biply(t->patch);
    if (!B)
        return 1;
    // The leaf's box is taken anew from its Bezier patch. The box routine reads the current node,
    // so that is set to the first node for the call and then put back.
    NUX_SNODE *keep = B->node;
    B->node = B->node0;
    nux_box_spsp(B, t->box);
    B->node = keep;
    ssxtree_leaf_edges(s, root, t);
    return 0;
}

// Puts the new pair at the head of the list, which leaves the list in reverse order of insertion
// until it is sorted. Only the list of leaf changes; the partner's list is filled separately.
NUX_XSS_TPAIR *ssxtree_push_pair(NUX_XSS_TNODE *leaf, NUX_XSS_TNODE *other)
{
    auto *p = static_cast<NUX_XSS_TPAIR *>(nux_al_mem(static_cast<int>(sizeof(NUX_XSS_TPAIR))));
    std::memset(static_cast<void *>(p), 0, sizeof *p);
    p->leaf = other;
    p->next = leaf->pairs;
    if (leaf->pairs)
        leaf->pairs->prev = p;
    leaf->pairs = p;
    return p;
}

// Records the leaf pairs whose boxes overlap, in the lists of the first tree's leaves only. The
// argument order must be kept through the recursion, or pairs would land in the wrong tree.
int ssxtree_pair(NUX_XSS_TNODE *a, NUX_XSS_TNODE *b, double eps)
{
    if (!ssxtree_over(a, b, eps))
        return 0;
    const bool la = ssxtree_leaf(a), lb = ssxtree_leaf(b);
    if (la && lb) {
        // With both patches present the normal cakes can still rule the pair out. Without them
        // there is nothing more to test and the pair is kept. A failure on the first patch skips
        // the second.
        if (a->patch && b->patch) {
            int ea = 0, eb = 0;
            NUX_SUB_PAT *ta = nux_tree_biply(a->patch, &ea);
            NUX_SUB_PAT *tb = ea ? nullptr : nux_tree_biply(b->patch, &eb);
            if (ea || eb)
                return ea ? ea : eb;
            if (ta && tb && !nux_q_cake_cake(ta->cake, tb->cake, eps))
                return 0;
        }
        ssxtree_push_pair(a, b);
        return 0;
    }
    int st = 0;
    if (la) {
        for (NUX_XSS_TNODE *c : b->child)
            if (!st)
                st = ssxtree_pair(a, c, eps);
    } else if (lb) {
        for (NUX_XSS_TNODE *c : a->child)
            if (!st)
                st = ssxtree_pair(c, b, eps);
    } else {
        for (NUX_XSS_TNODE *ca : a->child)
            for (NUX_XSS_TNODE *cb : b->child)
                if (!st)
                    st = ssxtree_pair(ca, cb, eps);
    }
    return st;
}

// Orders a leaf's partners by their spans, v before u, and relinks the list in both directions.
// Lists of fewer than two pairs are left alone.
void ssxtree_sort_pairs(NUX_XSS_TNODE *leaf)
{
    std::vector<NUX_XSS_TPAIR *> v;
    for (NUX_XSS_TPAIR *p = leaf->pairs; p; p = p->next)
        v.push_back(p);
    if (v.size() < 2)
        return;
    std::stable_sort(v.begin(), v.end(), [](const NUX_XSS_TPAIR *x, const NUX_XSS_TPAIR *y) {
        return nux_bsp_order_cmp(x->leaf->node, y->leaf->node) < 0;
    });
    for (size_t k = 0; k < v.size(); ++k) {
        v[k]->prev = k ? v[k - 1] : nullptr;
        v[k]->next = k + 1 < v.size() ? v[k + 1] : nullptr;
    }
    leaf->pairs = v.front();
}

// Leaf nodes are the ends of their knot runs, yet the first one still shares its knot address with
// node0, so comparing addresses finds the start side. A span is last when its next node already
// sits on the final knot.
bool ssxtree_first_u(const NUX_SURFACE *s, const NUX_SNODE *n) { return n->u == s->node0->u; }
bool ssxtree_first_v(const NUX_SURFACE *s, const NUX_SNODE *n) { return n->v == s->node0->v; }
bool ssxtree_last_u(const NUX_SURFACE *s, const NUX_SNODE *n) { return !n->unext || n->unext->u == s->noden->u; }
bool ssxtree_last_v(const NUX_SURFACE *s, const NUX_SNODE *n) { return !n->vnext || n->vnext->v == s->noden->v; }

// Whether the span lies on the surface's side e and the surface is open across it.
bool ssxtree_open_side(const NUX_SURFACE *s, const NUX_SNODE *n, int e)
{
    switch (e) {
    case 0: return ssxtree_first_v(s, n) && s->formv == 0;
    case 1: return ssxtree_last_u(s, n) && s->formu == 0;
    case 2: return ssxtree_last_v(s, n) && s->formv == 0;
    case 3: return ssxtree_first_u(s, n) && s->formu == 0;
    default: return false;
    }
}

double ssxtree_dist3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

extern "C" {

// Quick rejection before any tree is built: 0 means the surfaces cannot come within eps, 1 only
// that these tests did not exclude it.
int nux_xss_q_srf2_ov(NUX_SURFACE *srfA, NUX_SURFACE *srfB, double eps)
{
    if (!srfA || !srfB)
        return 0;
    nux_mmbox *ba = nux_box(srfA), *bb = nux_box(srfB);
    if (!ba || !bb || !nux_box_Xover(ba, bb, eps, srfA->dim))
        return 0;
    double O[3], N[3];
    if (srfA->dim == 3 && srfB->dim == 3) {
        // A planar surface stays near its plane, so the other one's box must reach that plane. The
        // margin grows by NUX_tol_dist because planarity was established only to that tolerance.
        if (nux_q_srf_plnr(srfA, NUX_tol_dist, O, N) && !nux_q_box_x_pln(O, N, bb, eps + NUX_tol_dist))
            return 0;
        if (nux_q_srf_plnr(srfB, NUX_tol_dist, O, N) && !nux_q_box_x_pln(O, N, ba, eps + NUX_tol_dist))
            return 0;
    }
    return 1;
}

void nux_box_bispan(NUX_SURFACE *srf, NUX_SNODE *span, nux_mmbox *box)
{
    if (!srf || !span || !box)
        return;
    // The box routine works on the surface's current node, which is borrowed for the call and
    // restored so callers see no change.
    NUX_SNODE *keep = srf->node;
    srf->node = span;
    nux_box_spsp(srf, box);
    srf->node = keep;
}

NUX_XSS_TNODE *nux_xss_tree_srf(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || !srf->noden)
        return nullptr;
    // The start knot is usually repeated, so the first span begins at the end of that run in both
    // directions. If this already reaches the last knot, there is no span and no tree.
    NUX_SNODE *first = ssxtree_run_end(ssxtree_run_end(srf->node0, true), false);
    if (!first || first->u == srf->noden->u || first->v == srf->noden->v)
        return nullptr;
    const int nu = ssxtree_count(srf, first, true), nv = ssxtree_count(srf, first, false);
    int num = 0;
    return ssxtree_bld(srf, nullptr, nu, nv, 0, 0, first, &num);
}

// Builds both trees and pairs their leaves. Rough span boxes choose which leaves get patches, then
// the refreshed boxes and the cakes choose the pairs. On failure both trees are discarded, both
// outputs stay null and status holds the code, 1 when a tree could not be built.
void nux_xss_tree_prep(NUX_SURFACE *srfA, NUX_SURFACE *srfB, int /*level*/, double eps, NUX_XSS_TNODE **treeA,
                       NUX_XSS_TNODE **treeB, int *status)
{
    if (status)
        *status = 0;
    if (treeA)
        *treeA = nullptr;
    if (treeB)
        *treeB = nullptr;
    NUX_XSS_TNODE *a = nux_xss_tree_srf(srfA), *b = nux_xss_tree_srf(srfB);
    int st = a && b ? 0 : 1;
    if (!st) {
        ssxtree_mark(a, b, eps);
        st = ssxtree_patches(srfA, a, a);
        if (!st)
            st = ssxtree_patches(srfB, b, b);
    }
    if (!st) {
        // The marks served to choose patches and to settle shared edges, and both are finished
        // here. The boxes must be joined again before pairing, which prunes by the inner ones.
        ssxtree_unmark(a);
        ssxtree_unmark(b);
        ssxtree_box_up(a, srfA->dim);
        ssxtree_box_up(b, srfB->dim);
        st = ssxtree_pair(a, b, eps);
    }
    if (st) {
        nux_xss_db_tree(&a);
        nux_xss_db_tree(&b);
        if (status)
            *status = st;
        return;
    }
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(a); l; l = nux_xss_tree_next_leaf(l))
        ssxtree_sort_pairs(l);
    // Pairing filled only the lists of tree A, so each pair is now mirrored into its partner's
    // list. Tree B can be sorted only after this.
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(a); l; l = nux_xss_tree_next_leaf(l))
        for (NUX_XSS_TPAIR *p = l->pairs; p; p = p->next)
            ssxtree_push_pair(p->leaf, l);
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(b); l; l = nux_xss_tree_next_leaf(l))
        ssxtree_sort_pairs(l);
    if (treeA)
        *treeA = a;
    else
        nux_xss_db_tree(&a);
    if (treeB)
        *treeB = b;
    else
        nux_xss_db_tree(&b);
}

NUX_XSS_TNODE *nux_xss_tree_init_leaf(NUX_XSS_TNODE *root)
{
    while (root && root->child[0])
        root = root->child[0];
    return root;
}

// Climbs until it leaves a first child, then goes to the first leaf under the sibling. Reaching
// the root from the second side ends the walk with null.
NUX_XSS_TNODE *nux_xss_tree_next_leaf(NUX_XSS_TNODE *leaf)
{
    NUX_XSS_TNODE *n = leaf;
    while (n && n->parent) {
        NUX_XSS_TNODE *p = n->parent;
        if (p->child[0] == n && p->child[1])
            return nux_xss_tree_init_leaf(p->child[1]);
        n = p;
    }
    return nullptr;
}

NUX_XSS_TNODE *nux_xss_tree_find_Anode(NUX_XSS_TNODE *root, NUX_SNODE *span, NUX_XSS_TNODE **leaf)
{
    NUX_XSS_TNODE *t = root, *found = nullptr;
    while (t && span) {
        // A first child shares its parent's node, so a match at an inner node stands for the first
        // leaf below it. The match is by address: a node inside a knot run, not at its end, is not
        // found.
        if (t->node == span) {
            found = nux_xss_tree_init_leaf(t);
            break;
        }
        if (ssxtree_leaf(t))
            break;
        NUX_XSS_TNODE *c1 = t->child[1];
        // Siblings differ only in the start of the split direction, so testing both knots picks
        // the right half. If the second child starts at the fourth of five spans, the fifth goes
        // there and the third goes to the first child.
        if (c1 && !(*span->u < *c1->node->u) && !(*span->v < *c1->node->v))
            t = c1;
        else
            t = t->child[0];
    }
    if (leaf)
        *leaf = found;
    return found;
}

// Row by row: v decides and u breaks ties, so (u 5, v 0) comes before (u 0, v 1). Knot values are
// compared here, not addresses.
int nux_bsp_order_cmp(const NUX_SNODE *a, const NUX_SNODE *b)
{
    if (*a->v != *b->v)
        return *a->v < *b->v ? -1 : 1;
    if (*a->u != *b->u)
        return *a->u < *b->u ? -1 : 1;
    return 0;
}

// Shares out the edges so that each is made once: a span makes its end edges 1 and 2, and the
// start edges 0 and 3 only in the first row or column. An open 2 by 2 grid without poles gives 4 +
// 3 + 3 + 2 = 12 edges. Pole edges are left out, and at a closed seam the end edge is left to the
// first span.
int nux_to_add_e(const NUX_SURFACE *s, const NUX_SNODE *n, int e)
{
    if (!s || !n)
        return 0;
    switch (e) {
    case 0: return ssxtree_first_v(s, n) && s->polev != 1 && s->polev != 3;
    case 1: return !(ssxtree_last_u(s, n) && (s->poleu == 2 || s->poleu == 3 || s->formu > 0));
    case 2: return !(ssxtree_last_v(s, n) && (s->polev == 2 || s->polev == 3 || s->formv > 0));
    case 3: return ssxtree_first_u(s, n) && s->poleu != 1 && s->poleu != 3;
    default: return 0;
    }
}

// Returns the first record, in ring order, that has all three md flags set, is not parallel and
// lies strictly closer than d. It is not necessarily the closest one. Null when none fits or the
// ring is empty.
NUX_CSXD_EPS *nux_csxdl_f_md(NUX_CSXD_EPS *ring, double d)
{
    NUX_CSXD_EPS *c = ring;
    if (c)
        do {
            if (c->md_C_to_su && c->md_C_to_sv && c->md_S_to_C && !c->parallel && c->dist < d)
                return c;
            c = c->next;
        } while (c && c != ring);
    return nullptr;
}

int nux_xss_q_span_on_bnd(const NUX_SURFACE *s, const NUX_SNODE *n)
{
    if (!s || !n || (s->formu > 0 && s->formv > 0))
        return 0;
    // A side counts as boundary when the surface is open across it and does not shrink to a pole
    // there. Pole code 1 stands for the start, 2 for the end and 3 for both, so the start sides
    // accept 0 and 2, the end sides 0 and 1.
    return (ssxtree_first_v(s, n) && (s->polev == 0 || s->polev == 2) && s->formv == 0) ||
           (ssxtree_last_u(s, n) && (s->poleu == 0 || s->poleu == 1) && s->formu == 0) ||
           (ssxtree_last_v(s, n) && (s->polev == 0 || s->polev == 1) && s->formv == 0) ||
           (ssxtree_first_u(s, n) && (s->poleu == 0 || s->poleu == 2) && s->formu == 0);
}

// Tells whether an inactive point lies on an open border of the surface. A known edge takes
// precedence over a corner, and a corner is tested on both edges that meet in it: corner 0 on
// edges 0 and 3, corner 1 on 1 and 0.
int nux_xss_q_inact_on_bnd(const NUX_SURFACE *s, const NUX_SNODE *n, int corner, int edge, int sing, int on_bnd)
{
    if (!on_bnd || !s || !n)
        return 0;
    if (!sing) {
        int edges[2] = {-1, -1};
        if (edge != -1)
            edges[0] = edge;
        else if (corner != -1)
            edges[0] = corner, edges[1] = (corner + 3) % 4;
        for (int e : edges)
            if (e >= 0 && ssxtree_open_side(s, n, e))
                return 1;
        return 0;
    }
    if (edge == -1)
        return 0;
    // On a pole the edge itself is a single point, so the sides next to it decide. For a pole on
    // edge 0 these are edges 1 and 3, which are open when formu is 0.
    for (int e : {(edge + 1) % 4, (edge + 3) % 4})
        if ((e == 0 || e == 2) ? s->formv == 0 : s->formu == 0)
            return 1;
    return 0;
}

// Adds a near point to the reference points of the header, or lets it replace a worse one at the
// same place. Places are compared by the midpoint of the two surface points, within eps.
void nux_xss_near_pt_add(const NUX_XSS_INACT *pt, NUX_XSS_HEADER *Hsegs)
{
    if (!pt || !Hsegs)
        return;
    const double eps = Hsegs->eps;
    if (!(pt->dist < eps))
        return;
    double M[3];
    for (int k = 0; k < 3; ++k)
        M[k] = 0.5 * (pt->Va[k] + pt->Vb[k]);
    const NUX_XSS_PSEG *segs = reinterpret_cast<const NUX_XSS_PSEG *>(Hsegs->pseg0);
    if (const NUX_XSS_PSEG *s = segs)
        do {
            if (const NUX_XSSD *x = s->ssxd0)
                do {
                    // A place already covered by a point of a found segment needs no near point of
                    // its own.
                    if (ssxtree_dist3(x->V, M) < eps)
                        return;
                    x = x->next;
                } while (x && x != s->ssxd0);
            s = s->next;
        } while (s && s != segs);
    NUX_REFPT *found = nullptr;
    if (NUX_REFPT *r = Hsegs->refpt0)
        do {
            double R[3];
            for (int k = 0; k < 3; ++k)
                R[k] = 0.5 * (r->Va[k] + r->Vb[k]);
            if (ssxtree_dist3(R, M) < eps) {
                found = r;
                break;
            }
            r = r->next;
        } while (r != Hsegs->refpt0);
    // One reference point is kept per place, the one with the smaller distance. With 0.004 stored,
    // 0.006 is dropped and 0.002 goes on; a tie keeps the stored one.
    if (found && !(found->dist > pt->dist))
        return;
    double NA[3], NB[3];
    if (nux_eval_srf_n(pt->pVa[0], pt->pVa[1], static_cast<NUX_SURFACE *>(Hsegs->srfA), NA) < 0 ||
        nux_eval_srf_n(pt->pVb[0], pt->pVb[1], static_cast<NUX_SURFACE *>(Hsegs->srfB), NB) < 0)
        return;
    // For unit normals 0.999 means an angle of about 2.6 degrees. Surfaces closer to parallel than
    // that, in either sense, give no near point.
    if (std::fabs(NA[0] * NB[0] + NA[1] * NB[1] + NA[2] * NB[2]) >= 0.999)
        return;
    if (!found) {
        NUX_REFPT *r = nux_bld_xss_seg_refpt(Hsegs->refpt0, pt->V_id, pt->Va, pt->Vb, pt->pVa, pt->pVb, pt->dist, 0);
        if (!Hsegs->refpt0)
            Hsegs->refpt0 = r;
        return;
    }
    // The stored record is overwritten in place, so its links in the ring stay valid.
    found->V_id = pt->V_id;
    std::memcpy(found->Va, pt->Va, sizeof found->Va);
    std::memcpy(found->Vb, pt->Vb, sizeof found->Vb);
    std::memcpy(found->pVa, pt->pVa, sizeof found->pVa);
    std::memcpy(found->pVb, pt->pVb, sizeof found->pVb);
    found->dist = pt->dist;
    found->ptype = 0;
}

void nux_xss_near_pts(NUX_XSS_HEADER *Hsegs, NUX_XSS_HSPSP *Hspsp)
{
    if (!Hsegs || !Hspsp || !Hspsp->srfA || !Hspsp->srfB)
        return;
    const NUX_SURFACE *A = Hspsp->srfA, *B = Hspsp->srfB;
    // Surfaces closed in both directions have no border, so no near point can arise at one.
    if (A->formu > 0 && A->formv > 0 && B->formu > 0 && B->formv > 0)
        return;
    // Walking tree A alone visits each leaf pair once, since the lists of tree B hold the same
    // pairs mirrored.
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(Hspsp->treeA); l; l = nux_xss_tree_next_leaf(l)) {
        const int onA = nux_xss_q_span_on_bnd(A, l->node);
        for (NUX_XSS_TPAIR *p = l->pairs; p; p = p->next) {
            const int onB = nux_xss_q_span_on_bnd(B, p->leaf->node);
            if (!onA && !onB)
                continue;
            NUX_XSS_SPASPB *sp = nux_xss_find_AB(Hspsp, l->node, p->leaf->node, nullptr);
            if (NUX_XSS_INACT *q = sp->inact0)
                do {
                    // The point must sit at a patch corner on at least one surface and on an open
                    // border of either one. The span flags onA and onB let the test fail early for
                    // inner spans.
                    if ((q->cornerA != -1 || q->cornerB != -1) &&
                        (nux_xss_q_inact_on_bnd(A, l->node, q->cornerA, q->edgeA, q->singA, onA) ||
                         nux_xss_q_inact_on_bnd(B, p->leaf->node, q->cornerB, q->edgeB, q->singB, onB)))
                        nux_xss_near_pt_add(q, Hsegs);
                    q = q->next;
                } while (q && q != sp->inact0);
        }
    }
}

} // extern "C"
