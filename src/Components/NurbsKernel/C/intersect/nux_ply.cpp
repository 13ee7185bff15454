/*
 * Turns one spline span into a piece and looks for the parameter at which it meets a point.
 * nux_pdat_c_init supplies the real Bezier form, and the form getters derive the others on
 * request, so a getter may write to the piece. A point query rejects by box, walks down the
 * capsule tree from its root and ends with Newton steps on the power form where a capsule is
 * nearly straight. Nodes are protected by use counts and parent links: the walk hands each node it
 * leaves to nux_db_ss_tr, which frees temporary trees and lets kept ones stand.
 */
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include <cmath>
#include <cstring>

namespace {

bool ply_is_rat(const NUX_SPLINE *bs)
{
    return bs && bs->rat != 0;
}

/* Parameter interval of a Bezier record: [0, 1] for the unit-interval tag. */
void ply_bez_interval(const NUX_SPLINE *b, double *t0, double *t1)
{
    if (b->ctype == NUX_BEZIER01 || b->ctype == NUX_POWER01) {
        *t0 = 0.0;
        *t1 = 1.0;
    } else {
        *t0 = *b->node0->t;
        *t1 = *b->noden->t;
    }
}

int ply_pt_on_tr(NUX_PLY *pc, NUX_SS_TR *node, const double *P, double *t, int *status);

} // namespace

extern "C" {

NUX_SS_TR *nux_bld_ss_tr(double t0, double t1, int use, NUX_SS_TR *parent, const NUX_CAP *cap,
                         int dim)
{
    NUX_SS_TR *n = static_cast<NUX_SS_TR *>(nux_al_mem((int)sizeof(NUX_SS_TR)));
    std::memset(n, 0, sizeof(NUX_SS_TR));
    n->t0 = t0;
    n->t1 = t1;
    n->use = use;
    n->parent = parent;
    n->cap = nux_bld_cap();
    if (cap)
        nux_cap_copy(cap, n->cap, dim);
    return n;
}

void nux_db_ss_tr(NUX_SS_TR **node)
{
    if (!node || !*node)
        return;
    NUX_SS_TR *n = *node;
    // Refusing nodes in use or with a parent lets the search call this on every node it leaves: a
    // kept tree stays whole, a temporary one shrinks as the walk goes down.
    if (n->use > 0 || n->parent)
        return;
    for (int i = 0; i < 2; ++i) {
        NUX_SS_TR *c = n->child[i];
        n->child[i] = nullptr;
        if (!c)
            continue;
        /* A child in use leaves as a root of its own. */
        c->parent = nullptr;
        nux_db_ss_tr(&c);
    }
    nux_db_cap(&n->cap);
    nux_dal_mem(reinterpret_cast<void **>(node), (int)sizeof(NUX_SS_TR));
    *node = nullptr;
}

void nux_ss_tr_spl(NUX_SS_TR *node, NUX_SPLINE *span, int *err)
{
    if (err)
        *err = 0;
    if (!node || node->child[0])
        return;
    const double par[3] = {node->t0, 0.5 * (node->t0 + node->t1), node->t1};
    NUX_CAP caps[2];
    std::memset(caps, 0, sizeof(caps));
    int st = 0;
    nux_Bez_caps(span, 2, par, caps, &st);
    if (!span)
        st = 1;
    if (st) {
        if (err)
            *err = st;
        return;
    }
    const int dim = span->dim;
    node->child[0] = nux_bld_ss_tr(par[0], par[1], 0, node, &caps[0], dim);
    node->child[1] = nux_bld_ss_tr(par[1], par[2], 0, node, &caps[1], dim);
}

NUX_PLY *nux_bld_ply(int dim)
{
    NUX_PLY *p = static_cast<NUX_PLY *>(nux_al_mem((int)sizeof(NUX_PLY)));
    std::memset(p, 0, sizeof(NUX_PLY));
    p->dim = dim;
    p->keep = 1;
    return p;
}

int nux_db_ply(NUX_PLY **piece)
{
    if (!piece || !*piece)
        return 0;
    NUX_PLY *p = *piece;
    if (p->dim) {
        // A non-rational span shares one record between both fields, so one pointer is dropped
        // first or the record would be released twice.
        if (p->bezh == p->bez)
            p->bezh = nullptr;
        nux_Bez_ret(&p->bez);
        nux_Bez_ret(&p->bezh);
        nux_Bez_ret(&p->pow);
    }
    if (p->tree) {
        // Gives back only the piece's own uses. If another holder remains, the count stays above 0
        // and the tree outlives the piece.
        p->tree->use -= p->keep;
        if (p->tree->use < 0)
            p->tree->use = 0;
        nux_db_ss_tr(&p->tree);
    }
    nux_dal_mem(reinterpret_cast<void **>(piece), (int)sizeof(NUX_PLY));
    *piece = nullptr;
    return 1;
}

NUX_SPLINE *nux_Bez_ply(NUX_PLY *p)
{
    if (!p)
        return nullptr;
    if (p->bez)
        return p->bez;
    if (!p->bezh && p->pow) {
        p->bezh = nux_Bez_copy(p->pow, nullptr);
        if (!p->bezh)
            return nullptr;
        const int tag = p->pow->ctype == NUX_POWER01 ? NUX_BEZIER01 : NUX_BEZIER;
        nux_bs_pow_to_Bez(p->bezh);
        /* The conversion hands back real coordinates and a general type tag;
         * the piece keeps a homogeneous Bezier with its interval's tag. */
        nux_bs_to_hom(p->bezh);
        p->bezh->ctype = tag;
    }
    if (!p->bezh)
        return nullptr;
    // Without weights real and homogeneous coordinates agree, so both fields can point to one
    // record; a change made through one then shows in the other.
    if (!ply_is_rat(p->bezh)) {
        p->bez = p->bezh;
    } else {
        p->bez = nux_Bez_copy(p->bezh, nullptr);
        nux_bs_to_real(p->bez);
    }
    return p->bez;
}

NUX_SPLINE *nux_Bezh_ply(NUX_PLY *p)
{
    if (!p)
        return nullptr;
    if (p->bezh)
        return p->bezh;
    // Coming from the power form, nux_Bez_ply fills bezh on the way to bez, which is why bezh is
    // looked at again after this call.
    if (!p->bez && p->pow && !nux_Bez_ply(p))
        return nullptr;
    if (p->bezh)
        return p->bezh;
    if (!p->bez)
        return nullptr;
    if (!ply_is_rat(p->bez)) {
        p->bezh = p->bez;
    } else {
        p->bezh = nux_Bez_copy(p->bez, nullptr);
        nux_bs_to_hom(p->bezh);
    }
    return p->bezh;
}

NUX_SPLINE *nux_pow_ply(NUX_PLY *p)
{
    if (!p)
        return nullptr;
    if (p->pow)
        return p->pow;
    if (!p->bezh && p->bez)
        nux_Bezh_ply(p);
    if (!p->bezh)
        return nullptr;
    p->pow = nux_Bez_copy(p->bezh, nullptr);
    if (p->pow)
        nux_bs_Bez_to_pow(p->pow);
    return p->pow;
}

NUX_SS_TR *nux_tree_ply(NUX_PLY *p, int *err)
{
    if (err)
        *err = 0;
    if (!p)
        return nullptr;
    if (p->tree) {
        NUX_SS_TR *r = p->tree;
        // With keep 0 the piece forgets the tree and the caller must release it; nux_pt_on_ply
        // leaves that to the walk.
        if (p->keep == 0)
            p->tree = nullptr;
        return r;
    }
    NUX_SPLINE *h = nux_Bezh_ply(p);
    if (!h) {
        if (err)
            *err = 1;
        return nullptr;
    }
    double t0, t1;
    ply_bez_interval(h, &t0, &t1);
    NUX_SS_TR *root = nux_bld_ss_tr(t0, t1, 0, nullptr, nullptr, p->dim);
    /* Parameters outside the span take the whole span. */
    const double par[2] = {t0 - 1.0, t1 + 1.0};
    int st = 0;
    nux_Bez_caps(h, 1, par, root->cap, &st);
    if (st) {
        nux_db_ss_tr(&root);
        if (err)
            *err = 1;
        return nullptr;
    }
    if (p->keep) {
        root->use = p->keep;
        p->tree = root;
    }
    return root;
}

int nux_pdat_c_init(NUX_PLY_SPAN_REF *ref, NUX_PLY **piece, int *err)
{
    if (err)
        *err = 0;
    if (piece)
        *piece = nullptr;
    if (!ref || !ref->span || !ref->span->bs || !piece) {
        if (err)
            *err = 1;
        return 0;
    }
    NUX_PLY_SPAN *sp = ref->span;
    NUX_SPLINE *bs = sp->bs;
    NUX_PLY *p = nux_bld_ply(bs->dim);
    *piece = p;
    // The spline's current node is moved to the wanted span and is not put back.
    if (sp->node)
        bs->node = sp->node;
    NUX_SPLINE *b = nux_bs_sp_to_Bez(bs, nullptr);
    // By now the caller already holds a piece without any form, so it has to release it with
    // nux_db_ply on this error too.
    if (!b) {
        if (err)
            *err = 1;
        return 0;
    }
    if (b->rat < 0)
        nux_bs_to_real(b);
    b->ctype = NUX_BEZIER;
    p->bez = b;
    if (sp->box_req && ref->box) {
        nux_box_get(b, ref->box->min, ref->box->max);
        sp->box_req = 0;
        return 1;
    }
    return 0;
}

// Minimises the squared distance from P: e is half its first derivative and dd half its second.
// Two events end the loop, each a hit or a parameter that no longer moves, and the later one
// decides, so a first hit still gets another Newton step. Once the iteration has begun, *t
// receives the last parameter even without a hit.
int nux_pt_on_ply_it(NUX_PLY *p, const double *P, double t0, double t1, double *t)
{
    NUX_SPLINE *pw = nux_pow_ply(p);
    if (!pw || !t)
        return 0;
    const int d = p->dim;
    double X[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0}, D2[4] = {0, 0, 0, 0};
    NUX_CPOINT c2 = {nullptr, nullptr, D2};
    NUX_CPOINT c1 = {&c2, nullptr, D};
    NUX_CPOINT c0 = {&c1, nullptr, X};
    c2.prev = &c1;
    c1.prev = &c0;
    double u = *t;
    int events = 0, answer = 0;
    for (int it = 0; it < 10 && events < 2; ++it) {
        if (nux_eval_pow(u, 2, pw, &c0) < 0)
            break;
        double r[3], e = 0.0, dd = 0.0, rd2 = 0.0, r2 = 0.0;
        for (int q = 0; q < d; ++q) {
            r[q] = X[q] - P[q];
            e += D[q] * r[q];
            dd += D[q] * D[q];
            rd2 += r[q] * D2[q];
            r2 += r[q] * r[q];
        }
        // The curvature term joins only while it is under 0.3 of dd, so the sum stays positive: dd
        // 4 with rd2 -1 gives 3, while with rd2 -2 it stays 4.
        if (0.3 * std::fabs(dd) > std::fabs(rd2))
            dd += rd2;
        double step;
        // Caps the step at the window's width. With e 3, dd 4 and a window of 0.5, 3 exceeds 2, so
        // the step is -0.5 and not -0.75. Comparing before dividing also covers dd 0.
        if (std::fabs(e) > std::fabs(dd) * (t1 - t0)) {
            const double se = e > 0.0 ? 1.0 : (e < 0.0 ? -1.0 : 0.0);
            const double sd = dd >= 0.0 ? 1.0 : -1.0;
            step = -se * sd * (t1 - t0);
        } else {
            step = dd != 0.0 ? -e / dd : 0.0;
        }
        double nu = u + step;
        if (nu < t0)
            nu = t0;
        if (nu > t1)
            nu = t1;
        if (r2 < NUX_tol_dist2) {
            ++events;
            answer = 1;
        } else if (std::fabs(nu - u) < NUX_tol_knot) {
            ++events;
            answer = 0;
        }
        u = nu;
    }
    *t = u;
    return answer;
}

int nux_pt_on_ply(NUX_PLY *p, const double *P, double *t, int *status)
{
    if (status)
        *status = 0;
    NUX_SPLINE *b = nux_Bez_ply(p);
    if (!b || !P || !t)
        return 0;
    const int d = p->dim;
    double mn[3], mx[3];
    nux_mmbox box = {mn, mx};
    if (nux_box_get(b, mn, mx) != 0 || !nux_box_pt_eps2(&box, P, NUX_tol_dist2, d))
        return 0;
    int err = 0;
    NUX_SS_TR *root = nux_tree_ply(p, &err);
    if (!root) {
        if (status)
            *status = 1;
        return 0;
    }
    int st = 0;
    const int r = ply_pt_on_tr(p, root, P, t, &st);
    if (status)
        *status = st;
    return r;
}

} // extern "C"

namespace {

// Takes over node: every path passes it to nux_db_ss_tr, so the caller must not count on it
// afterwards. *t is written only on a hit.
int ply_pt_on_tr(NUX_PLY *pc, NUX_SS_TR *node, const double *P, double *t, int *status)
{
    const int d = pc->dim;
    const NUX_CAP *c = node->cap;
    if (!nux_q_pt_on_cap(c, P, NUX_tol_dist, d)) {
        nux_db_ss_tr(&node);
        return 0;
    }
    // A capsule shorter than the tolerance stands for a point: P is compared with the middle of
    // its axis, and a hit returns the middle parameter.
    if (c->length < NUX_tol_dist) {
        double m2 = 0.0;
        for (int q = 0; q < d; ++q) {
            const double v = c->origin[q] + 0.5 * c->length * c->axis[q] - P[q];
            m2 += v * v;
        }
        const int hit = m2 <= 4.0 * NUX_tol_dist2;
        if (hit)
            *t = 0.5 * (node->t0 + node->t1);
        nux_db_ss_tr(&node);
        return hit;
    }
    // For a nearly straight span the projection of P on the axis gives the Newton start: u 0.25 on
    // [0.5, 1] starts at 0.625. The bounds are copied first because the node may be freed, and a
    // failed Newton run ends this branch without a further split.
    if (c->spread < 0.1) {
        double u = 0.0;
        for (int q = 0; q < d; ++q)
            u += (P[q] - c->origin[q]) * c->axis[q];
        u /= c->length;
        u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
        double tt = (1.0 - u) * node->t0 + u * node->t1;
        const double a = node->t0, b = node->t1;
        nux_db_ss_tr(&node);
        const int hit = nux_pt_on_ply_it(pc, P, a, b, &tt);
        if (hit)
            *t = tt;
        return hit;
    }
    int err = 0;
    nux_ss_tr_spl(node, nux_Bez_ply(pc), &err);
    if (err || !node->child[0]) {
        *status = 2;
        nux_db_ss_tr(&node);
        return 0;
    }
    // The extra use keeps the children alive while the node is released. A temporary parent goes
    // away and they become roots; under a kept parent the release does nothing.
    NUX_SS_TR *kids[2] = {node->child[0], node->child[1]};
    kids[0]->use++;
    kids[1]->use++;
    nux_db_ss_tr(&node);
    int found = 0;
    for (int i = 0; i < 2; ++i) {
        NUX_SS_TR *k = kids[i];
        k->use--;
        if (found)
            nux_db_ss_tr(&k);
        else
            found = ply_pt_on_tr(pc, k, P, t, status);
    }
    return found;
}

} // namespace
