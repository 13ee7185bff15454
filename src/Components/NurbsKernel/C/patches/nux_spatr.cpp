// Span subdivision trees: ranges of bispans halved on demand.
#include "NurbsKernel/C/patches/nux_spatr.h"

#include <initializer_list>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"

namespace {

// The node takes over box and frees it in nux_spa_tr_del together with the range made here. Only
// the upward link is set, so the caller has to store the result in the parent's child1 or child2.
// A range of 1 by 1 bispans starts with box_req set, which lets nux_pdat_s_init refine its box
// later.
NUX_SPA_TR *spatr_node(NUX_SNODE *corner, int nsu, int nsv, nux_mmbox *box, NUX_SPA_TR *parent)
{
    auto *r = static_cast<NUX_SPA_RANGE *>(nux_al_mem(static_cast<int>(sizeof(NUX_SPA_RANGE))));
    r->corner = corner;
    r->nsu = nsu;
    r->nsv = nsv;
    auto *t = static_cast<NUX_SPA_TR *>(nux_al_mem(static_cast<int>(sizeof(NUX_SPA_TR))));
    t->range = r;
    t->box = box;
    t->parent = parent;
    t->child1 = t->child2 = nullptr;
    t->keep = 0;
    t->box_req = nsu <= 1 && nsv <= 1;
    return t;
}

// Steps n non-empty spans from a span's first node: to the next node, then
// on while the node shares its knot with its successor.
NUX_SNODE *spatr_skip(NUX_SNODE *n, int count, bool in_v)
{
    // With u knots 0, 1, 1, 2 and count 1, the walk from the node at 0 reaches the first 1 and
    // goes on to the second, because the span from 1 to 2 starts at the last node of the repeated
    // knot. Running off the end of the row gives null.
    for (int s = 0; s < count && n; ++s) {
        n = in_v ? n->vnext : n->unext;
        while (n) {
            NUX_SNODE *next = in_v ? n->vnext : n->unext;
            if (!next || (in_v ? next->v != n->v : next->u != n->u))
                break;
            n = next;
        }
    }
    return n;
}

// Box of the control points shaping the range from corner.
nux_mmbox *spatr_box(const NUX_SURFACE *s, NUX_SNODE *corner, int nsu, int nsv)
{
    const int cols = nux_n_snd_in_spu(corner, nsu, s->mu), rows = nux_n_snd_in_spv(corner, nsv, s->mv);
    nux_mmbox *box = nux_bld_mmbox(3);
    bool first = true;
    NUX_SNODE *row = corner;
    for (int j = 0; j < rows && row; ++j, row = row->vnext) {
        NUX_SNODE *p = row;
        for (int i = 0; i < cols && p; ++i, p = p->unext) {
            if (!p->Pw)
                continue;
            double P[3];
            // Homogeneous points are divided by their weight; plain ones are as stored.
            const double w = (s->ratu < 0 || s->ratv < 0) && p->Pw[3] != 0.0 ? p->Pw[3] : 1.0;
            for (int k = 0; k < 3; ++k)
                P[k] = p->Pw[k] / w;
            for (int k = 0; k < 3; ++k) {
                // The first point found sets both limits, so the values the new box starts with do
                // not matter. Nodes without a point are passed over before this and leave first as
                // it is.
                if (first || P[k] < box->min[k])
                    box->min[k] = P[k];
                if (first || P[k] > box->max[k])
                    box->max[k] = P[k];
            }
            first = false;
        }
    }
    return box;
}

} // namespace

extern "C" {

NUX_SPA_TR *nux_spa_tr_init(NUX_SURFACE *srf)
{
    if (!srf || !srf->node0 || srf->dim != 3)
        return nullptr;
    // The root gets a box of its own, copied from the surface's, because nux_spa_tr_del frees the
    // box of each node it deletes.
    nux_mmbox *box = nux_bld_mmbox(3);
    nux_mmbox *sb = nux_box(srf);
    if (sb)
        nux_box_copy(sb, box, 3);
    return spatr_node(srf->node0, nux_n_spu_in_srf(srf), nux_n_spv_in_srf(srf), box, nullptr);
}

int nux_spa_tr_spl(NUX_SURFACE *srf, NUX_SPA_TR *node, int *count, NUX_SPA_TR **out)
{
    if (!node || !node->range) {
        *count = 0;
        return 1;
    }
    const NUX_SPA_RANGE *r = node->range;
    if (r->nsu <= 1 && r->nsv <= 1) {
        *count = 1;
        out[0] = node;
        return 1;
    }
    // The halves are made once and stay linked to the node, so later calls hand back the same
    // pointers. They belong to the tree and not to the caller.
    if (!node->child1) {
        // A tie is split across u. A range of 3 by 5 spans is split in v with n = (5 + 1) / 2 = 3,
        // giving halves of 3 by 3 and 3 by 2. As total is at least 2 here, neither half is empty.
        const bool in_v = r->nsu < r->nsv;
        const int total = in_v ? r->nsv : r->nsu, n = (total + 1) / 2;
        NUX_SNODE *second = spatr_skip(r->corner, n, in_v);
        const int u1 = in_v ? r->nsu : n, v1 = in_v ? n : r->nsv;
        const int u2 = in_v ? r->nsu : total - n, v2 = in_v ? total - n : r->nsv;
        node->child1 = spatr_node(r->corner, u1, v1, spatr_box(srf, r->corner, u1, v1), node);
        node->child2 = spatr_node(second, u2, v2, spatr_box(srf, second, u2, v2), node);
    }
    *count = 2;
    out[0] = node->child1;
    out[1] = node->child2;
    return 0;
}

void nux_spa_tr_del(NUX_SPA_TR **node)
{
    if (!node || !*node)
        return;
    NUX_SPA_TR *t = *node;
    // A node still linked to a parent is refused, since the parent would keep a dangling child
    // pointer.
    if (t->keep || t->parent)
        return;
    // Clearing the child's parent first lets the recursive call pass the test above. A child with
    // keep set survives with its own subtree as a separate root, so whoever set keep must hold a
    // pointer to it.
    for (NUX_SPA_TR **c : {&t->child1, &t->child2})
        if (*c) {
            (*c)->parent = nullptr;
            nux_spa_tr_del(c);
        }
    if (t->box)
        nux_db_mmbox(&t->box, 3);
    void *r = t->range;
    nux_dal_mem(&r, static_cast<int>(sizeof(NUX_SPA_RANGE)));
    void *p = t;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_SPA_TR)));
    *node = nullptr;
}

int nux_pdat_s_init(NUX_SPA_TR *node, NUX_SURFACE *srf, NUX_BIPLY **cache, int *err)
{
    if (err)
        *err = 0;
    if (!cache)
        return 0;
    *cache = nullptr;
    if (!srf || !node || !node->range || !node->range->corner) {
        *cache = nux_bld_biply();
        if (err)
            *err = 1;
        return 0;
    }
    // The conversion takes no bispan argument; the bispan is chosen through srf->node, so the
    // caller's current node is replaced.
    srf->node = node->range->corner;
    int e = 0;
    nux_pdat_srf(srf, cache, &e);
    if (err)
        *err = e;
    NUX_SURFACE *bez = (*cache)->Bez;
    if (e || !bez)
        return 0;
    bez->stype = NUX_BEZIER;
    if (!node->box_req || !node->box)
        return 0;
    double min[3], max[3];
    if (nux_box_get(bez, min, max) != 0)
        return 0;
    // The limits are written into the existing box, so the node keeps the same box pointer. When
    // an earlier step returns 0, box_req stays set and a later preparation can try again.
    for (int k = 0; k < 3; ++k) {
        node->box->min[k] = min[k];
        node->box->max[k] = max[k];
    }
    node->box_req = 0;
    return 1;
}

} // extern "C"
