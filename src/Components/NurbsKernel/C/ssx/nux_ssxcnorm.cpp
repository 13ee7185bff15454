// Seeds of the common-normal search of two span patches.
#include "NurbsKernel/C/ssx/nux_ssxcnorm.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/intersect/nux_sp2.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_bound.h"
#include "NurbsKernel/C/queries/nux_cnorm.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"

namespace {

double ssxcnorm_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ssxcnorm_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// These are the codes that the analytic pair search names ssxcns_plane and ssxcns_plnquad;
// nux_cnor_start_uv gives both the plane treatment.
bool ssxcnorm_planar(const NUX_SURFACE *s) { return s->stype == 1 || s->stype == 21; }

void ssxcnorm_mid(const NUX_SURFACE *s, double *u, double *v)
{
    *u = 0.5 * (*s->node0->u + *s->noden->u);
    *v = 0.5 * (*s->node0->v + *s->noden->v);
}

// Control point (i, j) of a one-patch net, made real.
bool ssxcnorm_cp(const NUX_SURFACE *s, int i, int j, double *P)
{
    // The walk goes i nodes along u, then j along v. Running off the net leaves n null, which ends
    // in false with P unwritten.
    const NUX_SNODE *n = s->node0;
    for (int k = 0; k < i && n; ++k)
        n = n->unext;
    for (int k = 0; k < j && n; ++k)
        n = n->vnext;
    if (!n || !n->Pw)
        return false;
    const bool hom = s->ratu == -1 || s->ratv == -1;
    // In a rational net the weight follows the dim coordinates and is multiplied into them: with
    // dim 3, (4, 6, 2, 2) gives the point (2, 3, 1). A zero weight counts as 1, so nothing is
    // divided by zero.
    const double w = hom && n->Pw[s->dim] != 0.0 ? n->Pw[s->dim] : 1.0;
    for (int k = 0; k < 3; ++k)
        P[k] = k < s->dim ? n->Pw[k] / w : 0.0;
    return true;
}

// Which iteration evaluates: the surface with a unit normal, or a span
// patch with Su x Sv.
enum { ssxcnorm_srf = 0, ssxcnorm_spsp = 1 };

// Each pass evaluates the surface at uv, cuts the ray with the tangent plane there to get X, and
// moves uv by the least-squares solution of Su du + Sv dv = X - S. The result is left in sd->uv,
// which must hold a start value on entry. Missing output buffers are replaced by locals.
int ssxcnorm_ray(NUX_SRFDAT *sd, const double *O, const double *D, double tol, int kind)
{
    if (!sd || !sd->srf || !sd->uv || !O || !D)
        return kind == ssxcnorm_srf ? -2 : 0;
    double Sl[3], Sul[3], Svl[3], Nl[3];
    double *S = sd->P ? sd->P : Sl, *Su = sd->Su ? sd->Su : Sul, *Sv = sd->Sv ? sd->Sv : Svl;
    double *N = sd->N ? sd->N : Nl;
    const double tol2 = tol * tol;
    // In both kinds steps equals the number of the current evaluation: one starts at 1 and counts
    // after its step, the other starts at 0 and counts before evaluating.
    int steps = kind == ssxcnorm_srf ? 1 : 0, conv = 0;
    for (;;) {
        double *uv = sd->uv;
        if (kind == ssxcnorm_srf) {
            if (nux_eval_srf_1_n(uv[0], uv[1], sd->srf, S, Su, Sv, N) < 0)
                return -2;
        } else {
            ++steps;
            nux_eval_srf_1(uv[0], uv[1], sd->srf, S, Su, Sv);
            ssxcnorm_cross(Su, Sv, N);
        }
        // With D in the tangent plane there is no usable cut. The span kind has an unnormalised N,
        // so there the test also depends on the length of Su x Sv.
        const double dn = ssxcnorm_dot(D, N);
        if (std::fabs(dn) < NUX_tol_machsqrt)
            return kind == ssxcnorm_srf ? -1 : 0;
        double X[3], SO[3];
        for (int k = 0; k < 3; ++k)
            SO[k] = S[k] - O[k];
        // The length of N cancels in this quotient, so both kinds of normal lead to the same X.
        const double s = ssxcnorm_dot(SO, N) / dn;
        double XS[3], d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            X[k] = O[k] + s * D[k];
            XS[k] = X[k] - S[k];
            d2 += XS[k] * XS[k];
        }
        // The two hits need not follow each other. The first one still takes a step, so the
        // smallest result from here is 2, even for a start that is already on the ray.
        if (d2 <= tol2 && ++conv == 2)
            return steps;
        // Normal equations of the tangent-plane step towards X.
        const double a = ssxcnorm_dot(Su, Su), b = ssxcnorm_dot(Su, Sv), c = ssxcnorm_dot(Sv, Sv);
        const double r0 = ssxcnorm_dot(Su, XS), r1 = ssxcnorm_dot(Sv, XS);
        const double det = a * c - b * b;
        // det is a * c times the squared sine of the angle between Su and Sv, which makes the test
        // independent of their lengths. The negated comparison also stops on NaN.
        if (!(std::fabs(det) > NUX_tol_mach * a * c) || det == 0.0)
            return kind == ssxcnorm_srf ? -2 : 0;
        // Cramer's rule. With Su = (2, 0, 0), Sv = (0, 1, 0) and XS = (1, 3, 0): a = 4, b = 0, c =
        // 1, r0 = 2, r1 = 3, det = 4, so the step is (0.5, 3).
        const double duv[2] = {(r0 * c - r1 * b) / det, (a * r1 - b * r0) / det};
        if (kind == ssxcnorm_srf) {
            uv[0] += duv[0];
            uv[1] += duv[1];
            if (sd->box) {
                for (int k = 0; k < 2; ++k)
                    uv[k] = std::fmin(std::fmax(uv[k], sd->box->min[k]), sd->box->max[k]);
            }
            ++steps;
        } else {
            double box[4];
            const double *bp = nullptr;
            if (sd->box) {
                // nux_set_duv takes the box as one array in the order u min, v min, u max, v max;
                // a record without a box passes null.
                box[0] = sd->box->min[0], box[1] = sd->box->min[1], box[2] = sd->box->max[0], box[3] = sd->box->max[1];
                bp = box;
            }
            nux_set_duv(uv, duv, bp, sd->srf);
        }
        // At the ceiling a single hit is enough for success, and the step count is returned; with
        // no hit the result is 0. uv has already moved on from the last evaluation.
        if (steps > 16)
            return conv ? steps : 0;
    }
}

// The plane guess under X's extreme control points.
int ssxcnorm_over_plane(NUX_SURFACE *pln, NUX_SURFACE *X, double *up, double *vp, double *ux, double *vx, int n,
                        int cap)
{
    // The loops below visit the indices 1 to mu - 1 and 1 to mv - 1, so below 2 there is no
    // interior control point and the count comes back unchanged.
    if (X->mu < 2 || X->mv < 2)
        return n;
    double pu, pv, P[3], N[3];
    ssxcnorm_mid(pln, &pu, &pv);
    if (nux_eval_srf_0_n(pu, pv, pln, P, N) < 0)
        return n;
    const double tol = NUX_tol_dist * 0.01;
    const double u0 = *X->node0->u, u1 = *X->noden->u, v0 = *X->node0->v, v1 = *X->noden->v;
    // Signed height over the plane through P with unit normal N.
    auto height = [&](int i, int j, double *C) {
        if (!ssxcnorm_cp(X, i, j, C))
            return 0.0;
        const double d[3] = {C[0] - P[0], C[1] - P[1], C[2] - P[2]};
        return ssxcnorm_dot(d, N);
    };
    for (int i = 1; i <= X->mu - 1; ++i)
        for (int j = 1; j <= X->mv - 1 && n < cap; ++j) {
            double C[3], Q[3];
            const double h = height(i, j, C);
            const double hk[4] = {height(i - 1, j, Q), height(i + 1, j, Q), height(i, j - 1, Q), height(i, j + 1, Q)};
            // A point is kept when it is no higher, or no lower, than all four neighbours within
            // tol. Height 5 among 4, 3, 4.5 and 2 is a maximum; among 4, 6, 3 and 2 it is neither
            // and is skipped; a flat net passes both ways.
            bool lo = true, hi = true;
            for (double x : hk) {
                lo = lo && h < x + tol;
                hi = hi && h > x - tol;
            }
            if (!lo && !hi)
                continue;
            double uv[2] = {u0 + (u1 - u0) * i / (X->mu + 1), v0 + (v1 - v0) * j / (X->mv + 1)};
            NUX_SRFDAT sd{};
            sd.srf = X;
            sd.uv = uv;
            // The ray runs from the control point along the plane's normal, and the iteration
            // writes the meeting point's parameters into uv. The record has no box, so uv is not
            // clamped here.
            if (nux_x_srf_ray_it(&sd, C, N, tol) <= 0)
                continue;
            ux[n] = uv[0];
            vx[n] = uv[1];
            // Going back by h along N lands on the plane: P at the origin, N = (0, 0, 1) and C =
            // (2, 3, 5) give the foot (2, 3, 0). If its parameters cannot be found, the plane's
            // middle stands in.
            double foot[3] = {C[0] - h * N[0], C[1] - h * N[1], C[2] - h * N[2]};
            double puv[2] = {pu, pv};
            if (nux_close_point(pln, foot, puv) < 0)
                puv[0] = pu, puv[1] = pv;
            up[n] = puv[0];
            vp[n] = puv[1];
            ++n;
        }
    return n;
}

bool ssxcnorm_near(const double *a, const double *b, double d)
{
    const double x[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return ssxcnorm_dot(x, x) < d * d;
}

// The point of edge e of a leaf's span at parameter t, in the surface's (u, v).
void ssxcnorm_edge_uv(const NUX_SNODE *n, int e, double t, double *uv)
{
    // Edges 0 and 2 run along u at the low and high v, edges 1 and 3 along v at the high and low
    // u. On the span [0, 1] x [2, 4], edge 1 at t = 3 is (1, 3). Without a next node the span
    // shrinks to the node's own knot.
    const double u0 = *n->u, u1 = n->unext ? *n->unext->u : u0, v0 = *n->v, v1 = n->vnext ? *n->vnext->v : v0;
    uv[0] = e == 1 ? u1 : (e == 3 ? u0 : t);
    uv[1] = e == 0 ? v0 : (e == 2 ? v1 : t);
}

} // namespace

extern "C" {

int nux_q_cnorm_dup(NUX_CNORMD *c, NUX_CNORMD *ring, double d)
{
    if (!c || !ring)
        return 0;
    nux_ck_cnorm_uvboxes(c);
    NUX_CNORMD *r = ring;
    do {
        // c itself is skipped, so a record already linked into the ring does not count as its own
        // duplicate.
        if (r != c) {
            nux_ck_cnorm_uvboxes(r);
            if (nux_box_Xover(c->uvboxa, r->uvboxa, NUX_tol_knot, 2) || nux_box_Xover(c->uvboxb, r->uvboxb, NUX_tol_knot, 2))
                return 1;
            if (ssxcnorm_near(c->Va, r->Va, d) && ssxcnorm_near(c->Vb, r->Vb, d))
                return 1;
        }
        r = r->next;
    } while (r && r != ring);
    return 0;
}

int nux_find_cnorm_guess(NUX_SURFACE *A, NUX_SURFACE *B, const double *uvA, const double *uvB, NUX_CNORMD **ring,
                         int *counter)
{
    if (!A || !B || !uvA || !uvB || !ring || !counter)
        return 0;
    const double dtol = NUX_tol_dist * 0.01;
    // The iteration overwrites its parameters, so it works on copies; the record later receives
    // both the refined values and the untouched start values.
    double pa[2] = {uvA[0], uvA[1]}, pb[2] = {uvB[0], uvB[1]};
    if (nux_cnor_srf_it(A, &pa[0], &pa[1], B, &pb[0], &pb[1], dtol, NUX_tol_knot, 100) <= 0)
        return 0;
    double PA[3], PB[3], NA[3], NB[3];
    if (nux_eval_srf_0_n(pa[0], pa[1], A, PA, NA) < 0 || nux_eval_srf_0_n(pb[0], pb[1], B, PB, NB) < 0)
        return 0;
    const double cos_tol = 1.0 - NUX_tol_machsqrt * 0.01;
    // The absolute value lets opposite normals pass as well as equal ones.
    if (std::fabs(ssxcnorm_dot(NA, NB)) < cos_tol)
        return 0;
    const double D[3] = {PA[0] - PB[0], PA[1] - PB[1], PA[2] - PB[2]};
    const double L = std::sqrt(ssxcnorm_dot(D, D));
    // Coinciding points have no connecting direction, so the test is left out for them. With NA =
    // (0, 0, 1), D = (0, 3, 4) has length 5 but only 4 along the normal and is rejected; D = (0,
    // 0, 5) passes.
    if (L > dtol && L * cos_tol > std::fabs(ssxcnorm_dot(D, NA)))
        return 0;
    // The id is taken as *counter + 1, but the counter moves only after the duplicate test, so a
    // rejected record uses up no id.
    NUX_CNORMD *c = nux_bld_cnorm_data_rec(nullptr, 0, *counter + 1, PA, PB, NA, NB, pa, pb, uvA, uvB);
    if (nux_q_cnorm_dup(c, *ring, NUX_tol_dist)) {
        nux_db_cnorml(&c);
        return 0;
    }
    ++*counter;
    // Linking before the head of a circular list means appending at its tail. c->prev must be read
    // from the head before the head's prev is overwritten, and the head's prev must not be null.
    if (*ring) {
        c->next = *ring;
        c->prev = (*ring)->prev;
        c->prev->next = c;
        (*ring)->prev = c;
    } else {
        *ring = c;
    }
    return 1;
}

// Finds the tree leaves of the two spans, then feeds nux_find_cnorm_guess from two sources: first
// the curve/surface records on the four edges of each leaf, then the start guesses of
// nux_cnor_start_uv. Both go into the same ring, so a later seed that converges to a known normal
// is dropped there.
int nux_find_cnorm(NUX_XSS_HSPSP *Hspsp, NUX_XSS_SPASPB *spAspB, NUX_CNORMD **ring, int *counter, int *status)
{
    if (status)
        *status = 0;
    NUX_XSS_TNODE *la = nullptr, *lb = nullptr;
    if (Hspsp && spAspB && spAspB->spA) {
        nux_xss_tree_find_Anode(Hspsp->treeA, spAspB->spA->nodeA, &la);
        nux_xss_tree_find_Anode(Hspsp->treeB, spAspB->nodeB, &lb);
    }
    NUX_SURFACE *A = la && la->patch ? nux_Bez_biply(la->patch) : nullptr;
    NUX_SURFACE *B = lb && lb->patch ? nux_Bez_biply(lb->patch) : nullptr;
    if (!A || !B || !ring || !counter) {
        if (status)
            *status = 1;
        return 0;
    }
    int st = 0;
    if (nux_xss_q_cnorm(la->patch, lb->patch, &st) < 0) {
        if (status)
            *status = st;
        return 0;
    }
    int added = 0;
    for (int side = 0; side < 2; ++side) {
        NUX_XSS_TNODE *leaf = side ? lb : la;
        NUX_SURFACE *srf = side ? Hspsp->srfB : Hspsp->srfA;
        for (int e = 0; e < 4; ++e) {
            NUX_CSXD_EPS *r0 = nux_xss_f_edge_csxdl(spAspB, srf, Hspsp, e, leaf);
            if (NUX_CSXD_EPS *r = r0)
                do {
                    double uv[2];
                    ssxcnorm_edge_uv(leaf->node, e, r->t, uv);
                    // On side 0 the edge belongs to A, so its (u, v) seeds A and the record's own
                    // uv seeds B; on side 1 the roles change. The argument order must stay A
                    // before B.
                    added += side ? nux_find_cnorm_guess(A, B, r->uv, uv, ring, counter)
                                  : nux_find_cnorm_guess(A, B, uv, r->uv, ring, counter);
                    r = r->next;
                } while (r && r != r0);
        }
    }
    // As many guesses as the patches can give: no fixed limit.
    const int cap = nux_cnor_start_max(A, B);
    // One block holds four arrays of cap entries each. A plane with mu = 1 against a patch with mu
    // = mv = 3 gives cap = 1 + 2 * 2 = 5, so uB starts at entry 10.
    std::vector<double> seeds(static_cast<size_t>(cap) * 4);
    double *uA = seeds.data(), *vA = uA + cap, *uB = vA + cap, *vB = uB + cap;
    const int n = nux_cnor_start_uv(A, B, uA, vA, uB, vB, &st);
    if (st) {
        if (status)
            *status = st;
        return 0;
    }
    for (int k = 0; k < n; ++k) {
        const double a[2] = {uA[k], vA[k]}, b[2] = {uB[k], vB[k]};
        added += nux_find_cnorm_guess(A, B, a, b, ring, counter);
    }
    return added;
}


int nux_xss_q_cnorm(struct nux_biply *patchA, struct nux_biply *patchB, int *status)
{
    if (status)
        *status = 0;
    int ea = 0, eb = 0;
    NUX_SUB_PAT *ta = patchA ? nux_tree_biply(patchA, &ea) : nullptr;
    // The second tree is built only if the first reported no error, so the status names the first
    // failure.
    NUX_SUB_PAT *tb = !ea && patchB ? nux_tree_biply(patchB, &eb) : nullptr;
    if (ea || eb || !ta || !tb || !ta->cake || !tb->cake) {
        if (status)
            *status = ea ? ea : (eb ? eb : 1);
        return -1;
    }
    const NUX_CAKE *a = ta->cake, *b = tb->cake;
    const double pp = ssxcnorm_dot(a->p, b->p);
    // The test reads 1 - pp * pp <= 2 * (sum of the two bounds). Directions with pp = 0.6 leave
    // 0.64, so the bounds must add up to at least 0.32; with pp = 1 any non-negative bounds pass.
    return 2.0 * (a->nbound + b->nbound) + pp * pp >= 1.0 ? 1 : 0;
}

int nux_cnor_start_max(const NUX_SURFACE *A, const NUX_SURFACE *B)
{
    // One for the pair of middles, plus the interior control points of both patches.
    // ssxcnorm_over_plane adds at most one guess for each such point of a single patch, so this
    // bound holds for either order.
    int n = 1;
    for (const NUX_SURFACE *s : {A, B})
        if (s && s->mu >= 2 && s->mv >= 2)
            n += (s->mu - 1) * (s->mv - 1);
    return n;
}

int nux_cnor_start_uv(NUX_SURFACE *A, NUX_SURFACE *B, double *uA, double *vA, double *uB, double *vB, int *status)
{
    if (status)
        *status = 0;
    if (!A || !B || !A->node0 || !A->noden || !B->node0 || !B->noden || !uA || !vA || !uB || !vB) {
        if (status)
            *status = 1;
        return 0;
    }
    // Entry 0 is the pair of domain middles; the plane guesses are appended from index 1. When
    // both patches are planar, A takes the plane's part.
    ssxcnorm_mid(A, &uA[0], &vA[0]);
    ssxcnorm_mid(B, &uB[0], &vB[0]);
    const int cap = nux_cnor_start_max(A, B);
    if (ssxcnorm_planar(A))
        return ssxcnorm_over_plane(A, B, uA, vA, uB, vB, 1, cap);
    // The plane's arrays come first in the call, so with B as the plane the output pointers are
    // swapped along with the surfaces.
    if (ssxcnorm_planar(B))
        return ssxcnorm_over_plane(B, A, uB, vB, uA, vA, 1, cap);
    return 1;
}

NUX_CSXD_EPS *nux_xss_f_edge_csxdl(const NUX_XSS_SPASPB *spAspB, NUX_SURFACE *srf, NUX_XSS_HSPSP *Hspsp, int edge,
                                   NUX_XSS_TNODE *leaf)
{
    if (!spAspB || !spAspB->spA || !srf || !Hspsp || !leaf || edge < 0 || edge > 3)
        return nullptr;
    const bool onA = srf == Hspsp->srfA;
    if (!onA && srf != Hspsp->srfB)
        return nullptr;
    NUX_SNODE *other = onA ? spAspB->nodeB : spAspB->spA->nodeA;
    NUX_XSS_TNODE *owner = leaf;
    int e = edge;
    // An edge shared by two leaves may have its ring stored with the neighbour. The edge number
    // must then be the one seen from that neighbour, hence e = oe.
    if (!leaf->own[edge]) {
        NUX_SNODE *nb = nullptr;
        int oe = -1;
        owner = nullptr;
        if (nux_get_neighbor_snode(srf, leaf->node, edge, &nb, &oe) && nb)
            nux_xss_tree_find_Anode(onA ? Hspsp->treeA : Hspsp->treeB, nb, &owner);
        if (!owner || oe < 0 || !owner->own[oe])
            return nullptr;
        e = oe;
    }
    // The owner holds one pair for each leaf it was paired with; the right one is recognised by
    // its span node on the other surface.
    for (NUX_XSS_TPAIR *p = owner->pairs; p; p = p->next)
        if (p->leaf && p->leaf->node == other)
            return p->csx[e];
    return nullptr;
}

int nux_x_srf_ray_it(NUX_SRFDAT *sd, const double *O, const double *D, double tol)
{
    return ssxcnorm_ray(sd, O, D, tol, ssxcnorm_srf);
}

int nux_x_spsp_ray_it(NUX_SRFDAT *sd, const double *O, const double *D, double tol)
{
    return ssxcnorm_ray(sd, O, D, tol, ssxcnorm_spsp);
}

} // extern "C"
