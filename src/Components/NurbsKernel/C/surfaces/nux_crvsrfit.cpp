// Curve subdivision trees, curve-segment/surface-box start values and the
// closest approach of a curve span to a surface patch.
#include "NurbsKernel/C/surfaces/nux_crvsrfit.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

namespace {

// Halves a curve step by step into a tree of boxed ranges, derives start parameters from a segment
// and a surface box, and refines parameters by Newton steps on a power-form span and patch. The
// tree is built from nux_scv_tr_init, grown on demand by nux_scv_tr_spl and released through its
// root by nux_scv_tr_del. Nodes own their range record and box but borrow the curve's B-splines
// and knot nodes, so the curve has to outlive the tree. The two numeric routines keep no state
// between calls; nux_ext_crv_srf_it takes its start from t, u, v and overwrites them.
double crvsrfit_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Takes ownership of box, which crvsrfit_free later releases, while bs and node stay the curve's.
// The new node is not hooked into parent; the caller stores it as child1 or child2.
NUX_SCV_TR *crvsrfit_node(NUX_SPLINE *bs, NUX_CNODE *node, int count, int index, nux_mmbox *box, NUX_SCV_TR *parent)
{
    auto *rng = static_cast<NUX_SCV_RNG *>(nux_al_mem(static_cast<int>(sizeof(NUX_SCV_RNG))));
    rng->bs = bs;
    rng->node = node;
    rng->count = count;
    rng->index = index;
    auto *n = static_cast<NUX_SCV_TR *>(nux_al_mem(static_cast<int>(sizeof(NUX_SCV_TR))));
    n->rng = rng;
    n->box = box;
    n->parent = parent;
    n->child1 = n->child2 = nullptr;
    n->keep = 0;
    return n;
}

// The node after stepping over one non-empty span (past every node that
// shares the knot value).
NUX_CNODE *crvsrfit_next_span(NUX_CNODE *n)
{
    // Knots are compared by address, not by value: nodes of one multiple knot share the same t
    // pointer. With runs a a a, b, c c, a start on an a node gives b, and a start on b gives the
    // second c. n must not be null here.
    const double *k = n->t;
    while (n && n->t == k)
        n = n->next;
    // A multiple knot: its span starts at the run's last node.
    while (n && n->next && n->next->t == n->t)
        n = n->next;
    return n;
}

// Box of the control points acting on count spans from node.
nux_mmbox *crvsrfit_span_box(const NUX_SPLINE *bs, const NUX_CNODE *node, int count, int dim)
{
    nux_mmbox *b = nux_bld_mmbox(dim);
    const int n = nux_n_node_sp(node, count, bs->m);
    const NUX_CNODE *c = node;
    bool first = true;
    double X[4];
    for (int i = 0; c && c->Pw && i < n; ++i, c = c->next) {
        // Only rat == -1 means the coordinates carry the weight and need dividing. A zero weight
        // is replaced by 1, which keeps the raw coordinates and avoids a division by zero.
        const double w = bs->rat == -1 && c->Pw[bs->dim] != 0.0 ? c->Pw[bs->dim] : 1.0;
        for (int k = 0; k < dim; ++k)
            X[k] = c->Pw[k] / w;
        // The first point has to set both corners, because joining it to the box as built would
        // also take in whatever corners that box started with.
        if (first) {
            std::memcpy(b->min, X, sizeof(double) * static_cast<size_t>(dim));
            std::memcpy(b->max, X, sizeof(double) * static_cast<size_t>(dim));
            first = false;
        } else {
            nux_box_V_join(b, X, b, dim);
        }
    }
    return b;
}

nux_mmbox *crvsrfit_bs_box(NUX_SPLINE *bs, int count, int dim)
{
    nux_mmbox *b = nux_bld_mmbox(dim);
    NUX_SPLINE *s = bs;
    for (int i = 0; i < count && s; ++i, s = s->next) {
        nux_mmbox *sb = nux_box(s);
        if (!sb)
            continue;
        if (i == 0)
            nux_box_copy(sb, b, dim);
        else
            nux_box_box_join(b, sb, b, dim);
    }
    return b;
}

// Works bottom up: both subtrees go first, then the range record, the box and the node itself. The
// sizes passed to nux_dal_mem match those used in crvsrfit_node and must change together with
// them. The keep flags of descendants are not looked at.
void crvsrfit_free(NUX_SCV_TR *n, int dim)
{
    if (!n)
        return;
    NUX_SCV_TR *kids[2] = {n->child1, n->child2};
    for (NUX_SCV_TR *c : kids)
        if (c) {
            c->parent = nullptr;
            crvsrfit_free(c, dim);
        }
    void *r = n->rng;
    nux_dal_mem(&r, static_cast<int>(sizeof(NUX_SCV_RNG)));
    nux_db_mmbox(&n->box, dim);
    void *p = n;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_SCV_TR)));
}

} // namespace

extern "C" {

NUX_SCV_TR *nux_scv_tr_init(NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return nullptr;
    const int dim = crv->dim;
    // The root gets a box of its own because the tree frees the box of each node, and the curve's
    // own box must survive that.
    nux_mmbox *box = nux_bld_mmbox(dim);
    if (nux_mmbox *cb = nux_box(crv))
        nux_box_copy(cb, box, dim);
    // A curve of one B-spline starts directly in span mode. This way a range with a null node
    // covers at least two B-splines and can be halved.
    if (crv->nbs < 2)
        return crvsrfit_node(crv->bs0, crv->bs0->node0, nux_n_sp_in_bs(crv->bs0), 1, box, nullptr);
    return crvsrfit_node(crv->bs0, nullptr, crv->nbs, 1, box, nullptr);
}

// pair needs room for two entries, although pair[1] is left untouched when the node is a single
// span. The children are cached in the node, so later calls return the same pointers and ignore
// dim.
int nux_scv_tr_spl(NUX_SCV_TR *node, int *count, NUX_SCV_TR **pair, int dim)
{
    if (!node || !pair)
        return 0;
    const NUX_SCV_RNG *r = node->rng;
    if (r->node && r->count <= 1) {
        pair[0] = node;
        if (count)
            *count = 1;
        return 1;
    }
    if (!node->child1) {
        // The first half takes the odd part: 5 splits into 3 and 2. With a count of at least 2
        // neither half is empty, so repeated splitting ends at single spans.
        const int c = r->count, i = (c + 1) / 2;
        if (r->node) {
            NUX_CNODE *second = r->node;
            for (int k = 0; k < i && second; ++k)
                second = crvsrfit_next_span(second);
            node->child1 = crvsrfit_node(r->bs, r->node, i, r->index, crvsrfit_span_box(r->bs, r->node, i, dim), node);
            node->child2 =
                crvsrfit_node(r->bs, second, c - i, r->index, crvsrfit_span_box(r->bs, second, c - i, dim), node);
        } else {
            // Whole B-splines are split along the next chain. For 5 of them from index 1, the
            // first child covers 3 from index 1 and the second covers 2 from index 4.
            NUX_SPLINE *b2 = r->bs;
            for (int k = 0; k < i && b2; ++k)
                b2 = b2->next;
            auto make = [&](NUX_SPLINE *b, int n, int index) {
                // A lone B-spline changes to span mode, where the count means non-empty spans; the
                // next split then divides its knot range.
                if (n == 1)
                    return crvsrfit_node(b, b->node0, nux_n_sp_in_bs(b), index, crvsrfit_bs_box(b, 1, dim), node);
                return crvsrfit_node(b, nullptr, n, index, crvsrfit_bs_box(b, n, dim), node);
            };
            node->child1 = make(r->bs, i, r->index);
            node->child2 = make(b2, c - i, r->index + i);
        }
    }
    pair[0] = node->child1;
    pair[1] = node->child2;
    if (count)
        *count = 2;
    return 2;
}

// A node that still has a parent is refused, since freeing it alone would leave the parent with a
// dangling child pointer.
void nux_scv_tr_del(NUX_SCV_TR *node, int dim)
{
    if (!node || node->parent || node->keep)
        return;
    crvsrfit_free(node, dim);
}

void nux_sbx_tuv(const NUX_SEG_LEAF *seg, const NUX_SBOX_LEAF *box, double s, double *t, double *u, double *v)
{
    if (!seg || !box)
        return;
    double w[3];
    if (s < 0.0) {
        for (int k = 0; k < 3; ++k)
            w[k] = seg->P0[k] - box->P[k];
        // d is the signed height of P0 over the box plane and dn the height gained per unit
        // length. With d = 2, dn = -0.5 and L = 10 the crossing lies at length 4, so s = 0.4; a
        // crossing beyond an end is pulled back to it.
        const double d = crvsrfit_dot(w, box->N), dn = crvsrfit_dot(seg->D, box->N);
        // Where the segment's line crosses the box's plane.
        if (d == 0.0 || dn == 0.0 || !(seg->L > 0.0)) {
            s = 0.5;
        } else {
            double sigma = -d / dn;
            sigma = sigma < 0.0 ? 0.0 : (sigma > seg->L ? seg->L : sigma);
            s = sigma / seg->L;
        }
    }
    double X[3];
    for (int k = 0; k < 3; ++k) {
        X[k] = seg->P0[k] + s * seg->L * seg->D[k];
        w[k] = X[k] - box->P[k];
    }
    // U and V need not be perpendicular, so the plain dot products a and b are corrected by their
    // cosine kk. Dividing by e solves w = x U + y V within the plane, and lu and lv turn x and y
    // into ratios. Parallel U and V give e = 0 and leave both ratios at 0.
    const double kk = crvsrfit_dot(box->U, box->V), e = 1.0 - kk * kk;
    const double a = crvsrfit_dot(w, box->V), b = crvsrfit_dot(w, box->U);
    double c = 0.0, r = 0.0;
    if (e != 0.0) {
        c = box->lu != 0.0 ? (b - a * kk) / (e * box->lu) : 0.0;
        r = box->lv != 0.0 ? (a - b * kk) / (e * box->lv) : 0.0;
    }
    // When the point falls outside the parallelogram, the ratios are clamped and the clamped point
    // is projected back onto the segment. This replaces s, even one given by the caller, so that t
    // matches the moved u and v.
    if (c < 0.0 || c > 1.0 || r < 0.0 || r > 1.0) {
        c = c < 0.0 ? 0.0 : (c > 1.0 ? 1.0 : c);
        r = r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);
        double Y[3];
        for (int k = 0; k < 3; ++k)
            Y[k] = box->P[k] + c * box->lu * box->U[k] + r * box->lv * box->V[k] - seg->P0[k];
        s = seg->L > 0.0 ? crvsrfit_dot(Y, seg->D) / seg->L : 0.0;
        s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
    }
    if (t)
        *t = (1.0 - s) * seg->t0 + s * seg->t1;
    if (u)
        *u = (1.0 - c) * box->ua + c * box->ub;
    if (v)
        *v = (1.0 - r) * box->va + r * box->vb;
}

int nux_ext_crv_srf_it(NUX_SPLINE *span, NUX_SURFACE *patch, double tol, int count, const double *trange,
                       const double *urange, const double *vrange, double *t, double *u, double *v, double *point)
{
    if (!span || !patch || !trange || !urange || !vrange || !t || !u || !v)
        return 0;
    double cstore[3][4];
    NUX_CPOINT cp[3];
    nux_set_cp2(&cp[0], &cp[1], &cp[2], cstore[0], cstore[1], cstore[2]);
    NUX_SPTS2 sp;
    NUX_SNODE *grid = nux_init_spts2(&sp);
    double *g[25];
    // The zero start points mean nothing as earlier positions, which is why the convergence test
    // below waits until i > 1.
    double Cold[3] = {0, 0, 0}, Sold[3] = {0, 0, 0};
    double step_prev = 1.0, step_prev2 = 1.0;
    int flags[3] = {0, 0, 0}, prev_flags[3] = {0, 0, 0};
    bool clamped = false;
    for (int i = 0; i < count; ++i) {
        nux_eval_pow(*t, 2, span, &cp[0]);
        nux_eval_bipow(*u, *v, 2, 2, patch, grid);
        if (nux_set_spt_ary(grid, g, 2, 2) != 0)
            return 0;
        const double *C = cstore[0], *C1 = cstore[1], *C2 = cstore[2];
        const double *S = g[0], *Su = g[5], *Sv = g[1], *Suu = g[10], *Suv = g[6], *Svv = g[2];
        double dc = 0.0, ds = 0.0;
        for (int k = 0; k < 3; ++k) {
            dc += (C[k] - Cold[k]) * (C[k] - Cold[k]);
            ds += (S[k] - Sold[k]) * (S[k] - Sold[k]);
        }
        // Small movement alone does not stop the loop; the last step must also be at least a
        // quarter of the one before. Steps of 1e-3 and then 1e-6 are still shrinking fast and go
        // on, while 1e-6 and then 5e-7 stop. A clamped step is not taken as convergence.
        if (i > 1 && !clamped && dc <= NUX_tol_dist2 && ds <= NUX_tol_dist2 && 4.0 * step_prev >= step_prev2)
            break;
        for (int k = 0; k < 3; ++k) {
            Cold[k] = C[k];
            Sold[k] = S[k];
        }
        double h[3];
        for (int k = 0; k < 3; ++k)
            h[k] = C[k] - S[k];
        // The three equations are C' . (Su x Sv) = 0, h . Su = 0 and h . Sv = 0: the curve runs
        // parallel to the tangent plane and the gap h is normal to the patch. ct, cu and cv are
        // the columns of their derivatives by t, u and v.
        const double ct[3] = {nux_v_trip(C2, Su, Sv), crvsrfit_dot(C1, Su), crvsrfit_dot(C1, Sv)};
        const double cu[3] = {nux_v_trip(C1, Suu, Sv) + nux_v_trip(C1, Su, Suv),
                              crvsrfit_dot(h, Suu) - crvsrfit_dot(Su, Su), crvsrfit_dot(h, Suv) - crvsrfit_dot(Su, Sv)};
        const double cv[3] = {nux_v_trip(C1, Suv, Sv) + nux_v_trip(C1, Su, Svv),
                              crvsrfit_dot(h, Suv) - crvsrfit_dot(Su, Sv), crvsrfit_dot(h, Svv) - crvsrfit_dot(Sv, Sv)};
        const double rhs[3] = {-nux_v_trip(C1, Su, Sv), -crvsrfit_dot(h, Su), -crvsrfit_dot(h, Sv)};
        double X[3], det = 0.0;
        const double t0 = *t, u0 = *u, v0 = *v;
        // nux_slv_eqn3 reports success with 0. A singular system has no Newton step, so a
        // corrected point from nux_pt_cor_sp_sp2 replaces all three parameters, and without one
        // the search ends.
        if (nux_slv_eqn3(ct, cu, cv, rhs, X, &det) != 0 || det == 0.0) {
            double t1, u1, v1, P[3];
            if (!nux_pt_cor_sp_sp2(span, patch, 5, trange, urange, vrange, *t, *u, *v, &t1, &u1, &v1, P))
                return 0;
            *t = t1;
            *u = u1;
            *v = v1;
        } else {
            *t += X[0];
            *u += X[1];
            *v += X[2];
        }
        // Clamp into the ranges; an end itself counts as inside for u.
        auto clamp = [](double *x, const double *r, bool strict) {
            if (strict ? *x <= r[0] : *x < r[0]) {
                *x = r[0];
                return -1;
            }
            if (strict ? *x >= r[1] : *x > r[1]) {
                *x = r[1];
                return 1;
            }
            return 0;
        };
        flags[0] = clamp(t, trange, true);
        flags[1] = clamp(u, urange, false);
        flags[2] = clamp(v, vrange, true);
        clamped = flags[0] || flags[1] || flags[2];
        // Measured after clamping, so an iterate pressed against the same ends shows a step near
        // zero although the raw Newton step is large.
        const double step = std::fabs(*t - t0) + std::fabs(*u - u0) + std::fabs(*v - v0);
        step_prev2 = step_prev;
        step_prev = step;
        // Gives up only when the same ends hold the iterate in two passes running. t, u, v then
        // stay on the boundary and point is not written.
        if (i > 2 && clamped && step < 100.0 * NUX_tol_knot && flags[0] == prev_flags[0] && flags[1] == prev_flags[1] &&
            flags[2] == prev_flags[2])
            return -1;
        for (int k = 0; k < 3; ++k)
            prev_flags[k] = flags[k];
    }
    // Using up count is no failure by itself: the distance at the last parameters decides the
    // result, as it does after convergence.
    nux_eval_pow(*t, 0, span, &cp[0]);
    nux_eval_bipow(*u, *v, 0, 0, patch, grid);
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        if (point)
            point[k] = sp.P[0][k];
        d2 += (cstore[0][k] - sp.P[0][k]) * (cstore[0][k] - sp.P[0][k]);
    }
    return d2 <= tol * tol ? 1 : 0;
}

} // extern "C"
