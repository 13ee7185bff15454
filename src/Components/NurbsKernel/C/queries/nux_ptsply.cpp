/* Point on one bi-polynomial patch: slab-tree search and Newton foot. */
#include "NurbsKernel/C/queries/nux_ptsply.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/queries/nux_bound.h"

namespace {

// Decides whether a point lies within x of one polynomial patch by finding a start parameter pair
// and polishing it with Newton steps to the foot of the perpendicular. Without edge records the
// start comes from a tree of bounding slabs, walked until a nearly flat slab holds the point; with
// them it comes from the edge parameters and the tree is never built. PtsplySearch carries the
// query down the tree and the foot back up. Both routes end in nux_sply_nrm_it, and the distance
// is checked again on its result.
double ptsply_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Refuses a null surface, so callers pass the result of nux_Bez_biply straight in, and one with
// fewer than three coordinates, which the dot products here would over-read.
bool ptsply_domain(NUX_SURFACE *s, double *lo, double *hi)
{
    if (!s || !s->node0 || !s->noden || s->dim < 3)
        return false;
    lo[0] = *s->node0->u;
    lo[1] = *s->node0->v;
    hi[0] = *s->noden->u;
    hi[1] = *s->noden->v;
    return true;
}

/* Clamps x into [lo, hi]; true only when it lay outside (a foot exactly
 * on the border is on the patch). */
bool ptsply_clamp(double *x, double lo, double hi)
{
    if (*x < lo) {
        *x = lo;
        return true;
    }
    if (*x > hi) {
        *x = hi;
        return true;
    }
    return false;
}

// The first four fields are the query; uv, S and dist are filled only when a leaf's iteration
// returns 1. It is initialised by position, so the field order matters.
struct PtsplySearch {
    NUX_BIPLY *patch;
    NUX_SURFACE *bez;
    const double *P;
    double x;
    double uv[2];
    double S[3];
    double dist;
};

/* 1 found, 0 not in this node, -1 too deep. */
int ptsply_tree(PtsplySearch &s, NUX_SUB_PAT *node, int depth)
{
    // The -1 is nonzero, so it ends the whole walk and not just this branch; ptsply_srch then
    // reports a plain miss.
    if (depth >= 16)
        return -1;
    double Q[3];
    if (!node || !node->cake || !nux_q_pt_on_cake(node->cake, s.P, s.x, Q))
        return 0;
    const NUX_CAKE *c = node->cake;
    if (c->nbound < 0.1) {
        // Local coordinates of the slab point in the (non-orthogonal)
        // frame t, u.
        double w[3] = {Q[0] - c->O[0], Q[1] - c->O[1], Q[2] - c->O[2]};
        // With w = a t + b u and unit t, u, the products are wt = a + k b and wu = k a + b. For k
        // = 0.5, wt = 2.5 and wu = 2, e is 0.75, giving a = 2 and b = 1.
        const double k = ptsply_dot(c->t, c->u), e = 1.0 - k * k;
        const double wt = ptsply_dot(w, c->t), wu = ptsply_dot(w, c->u);
        double a = 0.0, b = 0.0;
        if (e > 1e-12) {
            a = (wt - k * wu) / e;
            b = (wu - k * wt) / e;
        }
        // The fractions are held to 0..1 so the start stays in this node's parameter range; a slab
        // without extent starts from the middle.
        const double fa = c->ext_t > 0.0 ? std::fmin(1.0, std::fmax(0.0, a / c->ext_t)) : 0.5;
        const double fb = c->ext_u > 0.0 ? std::fmin(1.0, std::fmax(0.0, b / c->ext_u)) : 0.5;
        double uv[2] = {node->umin + (node->umax - node->umin) * fa, node->vmin + (node->vmax - node->vmin) * fb};
        double S[3], d = 0.0;
        // The iteration is bounded by the whole patch, not by this node. A foot stopped on the
        // border is refused here, and the walk goes on with the next node.
        if (nux_sply_nrm_it(s.patch, s.P, uv, S, &d) != 1)
            return 0;
        s.uv[0] = uv[0];
        s.uv[1] = uv[1];
        std::memcpy(s.S, S, sizeof S);
        s.dist = d;
        return 1;
    }
    nux_sp2_spl(node, s.bez);
    if (!node->child[0])
        return 0;
    // The first foot found wins, which need not be the nearest one.
    for (NUX_SUB_PAT *ch : node->child) {
        const int r = ptsply_tree(s, ch, depth + 1);
        if (r != 0)
            return r;
    }
    return 0;
}

/* 1 with a foot point in s, else 0. */
int ptsply_srch(PtsplySearch &s, int *err)
{
    // Rejects a distant point by its squared distance from the box before the cost of building a
    // tree.
    nux_mmbox *box = nux_box(s.bez);
    if (box && nux_box_Vld2(box, s.P, 3) > s.x * s.x)
        return 0;
    int e = 0;
    NUX_SUB_PAT *root = nux_tree_biply(s.patch, &e);
    if (e || !root) {
        if (err)
            *err = e ? e : 1;
        return 0;
    }
    const int r = ptsply_tree(s, root, 0);
    nux_db_sp2_tr(&root);
    return r == 1;
}

/* Parameter along an edge from its record, or the other edge's value. */
double ptsply_along(const NUX_PT_ON_BS_DATA &r, double other)
{
    // A hit inside the edge takes precedence over one at its end.
    if (r.in_flag)
        return r.in_t;
    if (r.end_hit)
        return r.end_t;
    return other;
}

} // namespace

extern "C" {

// Solves (S - P).Su = 0 and (S - P).Sv = 0 together. uv changes only once a stop condition is met,
// so a failure before that leaves the start in place.
int nux_sply_nrm_it(NUX_BIPLY *patch, const double *P, double *uv, double *S, double *dist)
{
    NUX_SURFACE *b = nux_Bez_biply(patch);
    double lo[2], hi[2];
    if (!P || !uv || !ptsply_domain(b, lo, hi))
        return -1;
    // The large first value keeps the shrinkage test from ending the iteration on the first pass.
    double u = uv[0], v = uv[1], prev = 100000.0;
    bool singular = false, clamped = false;
    for (int it = 0; it < 10; ++it) {
        double s[4], su[4], sv[4], suu[4], suv[4], svv[4];
        if (nux_eval2_2(u, v, b, s, su, sv, suu, suv, svv) < 0)
            return -1;
        const double g[3] = {s[0] - P[0], s[1] - P[1], s[2] - P[2]};
        const double a11 = ptsply_dot(su, su) + ptsply_dot(g, suu), a12 = ptsply_dot(su, sv) + ptsply_dot(g, suv);
        const double a22 = ptsply_dot(sv, sv) + ptsply_dot(g, svv);
        const double ru = -ptsply_dot(g, su), rv = -ptsply_dot(g, sv);
        double X[2] = {0.0, 0.0};
        singular = !nux_slv_2x2(X, a11, a12, ru, a12, a22, rv);
        if (singular) {
            // On a collapsed edge only the other direction can move.
            if (b->poleu && a11 != 0.0)
                X[0] = ru / a11;
            else if (b->polev && a22 != 0.0)
                X[1] = rv / a22;
            else
                return -1;
        }
        const double u0 = u, v0 = v;
        u += X[0];
        v += X[1];
        // Both clamps run before their results are combined; a short-circuit would leave v outside
        // the domain whenever u was clamped.
        const bool cu = ptsply_clamp(&u, lo[0], hi[0]), cv = ptsply_clamp(&v, lo[1], hi[1]);
        clamped = cu || cv;
        const double step = std::fabs(u - u0) + std::fabs(v - v0);
        const double scale = std::fabs(su[0]) + std::fabs(su[1]) + std::fabs(su[2]) + std::fabs(sv[0]) +
                             std::fabs(sv[1]) + std::fabs(sv[2]);
        const bool last = it == 9;
        // Stops when the move on the surface is below tolerance and the steps no longer shrink
        // fourfold: after 1e-9, a step of 3e-10 may stop while 1e-10 continues. A step cancelled
        // by the clamp is zero and also stops.
        if ((scale > 0.0 && step < NUX_tol_dist / scale && step >= 0.25 * prev) || step == 0.0 || last) {
            uv[0] = u;
            uv[1] = v;
            // S and dist are not written on this return.
            if (singular || clamped)
                return 0;
            // The earlier derivatives belong to the point before the last step, so the surface is
            // evaluated again.
            double s1[4], su1[4], sv1[4];
            if (nux_eval2_1(u, v, b, s1, su1, sv1) < 0)
                return -1;
            double n[3];
            n[0] = su1[1] * sv1[2] - su1[2] * sv1[1];
            n[1] = su1[2] * sv1[0] - su1[0] * sv1[2];
            n[2] = su1[0] * sv1[1] - su1[1] * sv1[0];
            const double d[3] = {P[0] - s1[0], P[1] - s1[1], P[2] - s1[2]};
            const double dn = ptsply_dot(d, n), dd = ptsply_dot(d, d);
            if (S)
                std::memcpy(S, s1, 3 * sizeof(double));
            if (dist)
                *dist = dn < 0.0 ? -std::sqrt(dd) : std::sqrt(dd);
            // Compares the squared cosine between d and n with 1; the added tolerance lets a point
            // lying on the patch, where d is zero, pass.
            if (dn * dn + NUX_tol_dist2 > ptsply_dot(n, n) * dd)
                return last && !(step < NUX_tol_dist / scale) ? 2 : 1;
            return -1;
        }
        prev = step;
    }
    return -1;
}

int nux_pt_on_sply_ge(const double *P, NUX_BIPLY *patch, double x, const NUX_PT_ON_BS_DATA *e0,
                      const NUX_PT_ON_BS_DATA *e1, const NUX_PT_ON_BS_DATA *e2, const NUX_PT_ON_BS_DATA *e3,
                      NUX_PT_ON_SRF_DATA *rec, int *err)
{
    if (err)
        *err = 0;
    NUX_PT_ON_SRF_DATA local;
    NUX_PT_ON_SRF_DATA &r = rec ? *rec : local;
    std::memset(&r, 0, sizeof r);
    NUX_SURFACE *b = nux_Bez_biply(patch);
    double lo[2], hi[2];
    if (!P || !ptsply_domain(b, lo, hi)) {
        if (err)
            *err = 1;
        return 0;
    }
    const NUX_PT_ON_BS_DATA *e[4] = {e0, e1, e2, e3};
    for (int k = 0; k < 4; ++k) {
        if (!e[k])
            continue;
        // Odd indices are the constant-u edges. If opposite edges are both given, the later record
        // replaces the earlier.
        if (k == 1 || k == 3) {
            r.u_edge = 1;
            r.u_val = k == 1 ? hi[0] : lo[0];
            r.u_rec = *e[k];
        } else {
            r.v_edge = 1;
            r.v_val = k == 0 ? lo[1] : hi[1];
            r.v_rec = *e[k];
        }
    }
    if (!r.u_edge && !r.v_edge) {
        PtsplySearch s{patch, b, P, x, {0, 0}, {0, 0, 0}, 0.0};
        if (ptsply_srch(s, err) && std::fabs(s.dist) <= x) {
            r.srf_flag = 1;
            r.uv[0] = s.uv[0];
            r.uv[1] = s.uv[1];
            std::memcpy(r.S, s.S, sizeof s.S);
            r.dist = s.dist;
        }
        return r.srf_flag;
    }
    double uv[2];
    // At a corner each parameter is known twice and averaged: u_val 1 and 0.98 along the v edge
    // give 0.99.
    if (r.u_edge && r.v_edge) {
        uv[0] = 0.5 * (r.u_val + ptsply_along(r.v_rec, r.u_val));
        uv[1] = 0.5 * (r.v_val + ptsply_along(r.u_rec, r.v_val));
    } else if (r.u_edge) {
        uv[0] = r.u_val;
        uv[1] = ptsply_along(r.u_rec, 0.5 * (lo[1] + hi[1]));
    } else {
        uv[0] = ptsply_along(r.v_rec, 0.5 * (lo[0] + hi[0]));
        uv[1] = r.v_val;
    }
    double S[3] = {0, 0, 0}, d = 0.0;
    const int it = nux_sply_nrm_it(patch, P, uv, S, &d);
    if ((it == 1 || it == 2) && std::fabs(d) <= x) {
        r.srf_flag = 1;
        r.uv[0] = uv[0];
        r.uv[1] = uv[1];
        std::memcpy(r.S, S, sizeof S);
        r.dist = d;
    }
    // The edge records already place P on the patch, so the answer is 1 even without a foot;
    // srf_flag tells the two apart.
    return 1;
}

int nux_pt_on_sply(const double *P, NUX_BIPLY *patch, double x, NUX_PT_ON_SRF_DATA *rec, int *err)
{
    return nux_pt_on_sply_ge(P, patch, x, nullptr, nullptr, nullptr, nullptr, rec, err);
}

} // extern "C"
