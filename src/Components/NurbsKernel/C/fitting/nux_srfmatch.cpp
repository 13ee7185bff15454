// Surfaces brought into agreement with curves, parameters and corners, and
// the side of a tangency between two surfaces.
#include "NurbsKernel/C/fitting/nux_srfmatch.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

#include <cmath>
#include <vector>

namespace nux_srfmatch_impl {

// Walks at most n + 1 nodes from node0 and keeps the knot value nearest x; the strict comparison
// keeps the first of two equally near knots. The distance must be below frac times the domain
// length: on a domain from 0 to 10 with frac 0.01 the limit is 0.1, so with a knot at 5 the value
// 4.95 becomes 5 while 4.8 stays. A null or empty surface gives x back.
double sm_adjust(NUX_SURFACE *srf, double x, double frac, int dir)
{
    if (!srf || !srf->node0 || !srf->noden)
        return x;
    const int n = dir == 0 ? srf->nu : srf->nv;
    double best = 1e100, kn = x;
    const NUX_SNODE *p = srf->node0;
    for (int i = 0; i <= n && p; ++i, p = dir == 0 ? p->unext : p->vnext) {
        const double t = dir == 0 ? *p->u : *p->v;
        if (std::fabs(t - x) < best) {
            best = std::fabs(t - x);
            kn = t;
        }
    }
    const double len = dir == 0 ? *srf->noden->u - *srf->node0->u : *srf->noden->v - *srf->node0->v;
    return best < frac * len ? kn : x;
}

// Three coordinates are kept in S, so the surface must have dimension 3; nux_srf_match_corners
// checks that before calling.
double sm_dist(NUX_SURFACE *srf, double u, double v, const double *P)
{
    double S[3];
    nux_eval2_0(u, v, srf, S);
    return std::sqrt((S[0] - P[0]) * (S[0] - P[0]) + (S[1] - P[1]) * (S[1] - P[1]) +
                     (S[2] - P[2]) * (S[2] - P[2]));
}

// A difference below NUX_tol_dist counts as equal curvature and takes its sign from sense; a
// larger one is classed by the sign of d alone.
int sm_side(double d, int sense)
{
    if (std::fabs(d) < NUX_tol_dist)
        return sense > 0 ? 3 : -3;
    return d > 0.0 ? -2 : 2;
}

/* Distinct interior knots of one direction with their multiplicities. */
void sm_knots(const NUX_SURFACE *s, int dir, std::vector<double> &k, std::vector<int> &m)
{
    k.clear();
    m.clear();
    const double *first = dir == 0 ? s->node0->u : s->node0->v;
    const double *last = dir == 0 ? s->noden->u : s->noden->v;
    const double *prev = nullptr;
    for (const NUX_SNODE *p = s->node0; p; p = dir == 0 ? p->unext : p->vnext) {
        const double *x = dir == 0 ? p->u : p->v;
        // Knots are told apart by the address of their value, since the nodes of one multiple knot
        // share a pointer. Nodes pointing at 0, 0, 0.5, 0.5, 1, 1 give k = {0.5} and m = {2}:
        // copies of the first knot are skipped and the walk ends at the last knot.
        if (x == last)
            break;
        if (x == first)
            continue;
        if (x == prev) {
            ++m.back();
        } else {
            k.push_back(*x);
            m.push_back(1);
            prev = x;
        }
    }
}

/* Raises *ps to degree m in dir; false when a raise fails. */
bool sm_raise(NUX_SURFACE **ps, int dir, int m)
{
    // Each step deletes the surface it replaces, so other pointers to it go stale. After a failed
    // raise *ps still holds the surface at the degree reached so far.
    while ((dir == 0 ? (*ps)->mu : (*ps)->mv) < m) {
        NUX_SURFACE *r = dir == 0 ? nux_srf_deg_up_u(*ps) : nux_srf_deg_up_v(*ps);
        if (!r)
            return false;
        nux_delete(ps);
        *ps = r;
    }
    return true;
}

} // namespace nux_srfmatch_impl

extern "C" {

int nux_srf_crv_knots(NUX_SURFACE *srf, NUX_SPLINE *bs, int dir)
{
    if (!srf || !bs || !bs->node0 || !bs->noden)
        return 0;
    const double *prev = bs->node0->t;
    for (NUX_CNODE *p = bs->node0->next; p && p->t != bs->noden->t; p = p->next) {
        // Passes over copies of the start knot and of a knot already handled, so the multiplicity
        // is taken once per distinct knot. Values go in unmapped, so curve and surface must
        // already share a domain.
        if (p->t == prev)
            continue;
        prev = p->t;
        nux_srf_add_kn(*p->t, nux_mlt_kn_bs(p), srf, dir == 0 ? 0 : 1, NUX_tol_knot);
    }
    return 1;
}

int nux_srf_compat(NUX_SURFACE **pa, NUX_SURFACE **pb, int *which)
{
    using namespace nux_srfmatch_impl;
    if (which)
        *which = 0;
    if (!pa || !pb || !*pa || !*pb || !which)
        return 0;
    // References to the caller's pointers, so a and b follow when sm_raise puts a new surface in
    // place.
    NUX_SURFACE *&a = *pa, *&b = *pb;
    const int mu = a->mu > b->mu ? a->mu : b->mu, mv = a->mv > b->mv ? a->mv : b->mv;
    // Degrees come before knots because raising a degree also raises the multiplicity of interior
    // knots. A failure can leave either surface already raised.
    if (mu >= 32 || mv >= 32 || !sm_raise(pa, 0, mu) || !sm_raise(pb, 0, mu) ||
        !sm_raise(pa, 1, mv) || !sm_raise(pb, 1, mv)) {
        *which = 1;
        return -1;
    }
    const bool ra = a->ratu || a->ratv, rb = b->ratu || b->ratv;
    if (ra && !rb)
        nux_srf_to_rat(b);
    if (rb && !ra)
        nux_srf_to_rat(a);
    if (a->ratu != b->ratu) {
        *which = 1;
        return -1;
    }
    // b takes a's domain before the knots are exchanged, because knots are matched by value.
    double da[4];
    nux_domain(a, da);
    nux_srf_chv_lnu(b, da[0], da[2]);
    nux_srf_chv_lnv(b, da[1], da[3]);
    std::vector<double> k;
    std::vector<int> m;
    for (int dir = 0; dir < 2; ++dir) {
        sm_knots(a, dir, k, m);
        for (size_t i = 0; i < k.size(); ++i)
            nux_srf_add_kn(k[i], m[i], b, dir, NUX_tol_knot);
        // b is read again after taking a's knots, so a is offered the combined set: with 0.3 in a
        // and 0.6 in b, b first receives 0.3, then a is offered both.
        sm_knots(b, dir, k, m);
        for (size_t i = 0; i < k.size(); ++i)
            nux_srf_add_kn(k[i], m[i], a, dir, NUX_tol_knot);
    }
    nux_boxdel(a);
    nux_boxdel(b);
    // Only the counts are compared here, not the knot values.
    if (a->nu != b->nu || a->nv != b->nv) {
        *which = 2;
        return -1;
    }
    return 0;
}

double nux_srf_adjust_u_param(NUX_SURFACE *srf, double u, double frac)
{
    return nux_srfmatch_impl::sm_adjust(srf, u, frac, 0);
}

double nux_srf_adjust_v_param(NUX_SURFACE *srf, double v, double frac)
{
    return nux_srfmatch_impl::sm_adjust(srf, v, frac, 1);
}

int nux_srf_match_corners(NUX_SURFACE *srf, const double *P, const double *Q)
{
    using nux_srfmatch_impl::sm_dist;
    if (!srf || !P || !Q || srf->dim != 3)
        return -1;
    double d[4];
    if (nux_domain(srf, d) < 0)
        return -1;
    // Corners in the order of preference: (umin, vmin), (umax, vmin),
    // (umax, vmax), (umin, vmax).
    const double cu[4] = {d[0], d[2], d[2], d[0]}, cv[4] = {d[1], d[1], d[3], d[3]};
    int k = 0;
    double best = sm_dist(srf, cu[0], cv[0], P);
    for (int i = 1; i < 4; ++i) {
        const double e = sm_dist(srf, cu[i], cv[i], P);
        // Strict, so the earlier corner wins a tie: on a surface closed in u, where two corners
        // coincide, (umin, vmin) is kept and nothing is reversed.
        if (e < best) {
            best = e;
            k = i;
        }
    }
    if (best > NUX_tol_dist)
        return -1;
    // Corners 1 and 2 lie at umax, 2 and 3 at vmax; reversing those directions brings P to (umin,
    // vmin).
    const bool ru = k == 1 || k == 2, rv = k == 2 || k == 3;
    if (ru)
        nux_srf_rev_dir_u(srf);
    if (rv)
        nux_srf_rev_dir_v(srf);
    nux_domain(srf, d);
    const double e10 = sm_dist(srf, d[2], d[1], Q), e11 = sm_dist(srf, d[2], d[3], Q),
                 e01 = sm_dist(srf, d[0], d[3], Q);
    const double m = std::fmin(e10, std::fmin(e11, e01));
    // Q must lie at a neighbour of P's corner. When it is too far off or nearest the opposite
    // corner, the reversals are undone before returning.
    if (m > NUX_tol_dist || (e11 < e10 && e11 <= e01)) {
        if (ru)
            nux_srf_rev_dir_u(srf);
        if (rv)
            nux_srf_rev_dir_v(srf);
        return -1;
    }
    const double U = d[2] - d[0], V = d[3] - d[1];
    // Q at (umin, vmax) means u and v must trade places, and the domain lengths trade with them:
    // lengths U = 3 and V = 2 become u from 0 to 2 and v from 0 to 3.
    const bool swap = e01 < e10 && e01 < e11;
    if (swap)
        nux_srf_trns(srf);
    nux_srf_chv_lnu(srf, 0.0, swap ? V : U);
    nux_srf_chv_lnv(srf, 0.0, swap ? U : V);
    return 0;
}

void nux_side_srfA_srfB_tan(const double *dir, int sense, int orientA, const double *uvA,
                            NUX_SURFACE *srfA, int orientB, const double *uvB, NUX_SURFACE *srfB,
                            int *side1, int *side2, int *err)
{
    using nux_srfmatch_impl::sm_side;
    *side1 = *side2 = *err = 0;
    double kA = 0.0, kB = 0.0;
    int e = 0;
    nux_curva_srf_ns(uvA[0], uvA[1], dir, 0, orientA, srfA, &kA, &e);
    if (e) {
        *err = 1;
        return;
    }
    const int sideB = sense <= 0 ? 1 : 0;
    nux_curva_srf_ns(uvB[0], uvB[1], dir, sideB, orientB, srfB, &kB, &e);
    if (e) {
        *err = 2;
        return;
    }
    // For sense <= 0 the curvatures are added, which compares B's with A's negated. With kA = 0.5
    // and kB = 0.2, sense 1 gives d = -0.3 and side 2, sense -1 gives 0.7 and side -2.
    const double d = sense > 0 ? kB - kA : kB + kA;
    *side1 = sm_side(d, sense);
    const bool atA = nux_q_srf_at_knotu(uvA[0], srfA) || nux_q_srf_at_knotv(uvA[1], srfA);
    const bool atB = nux_q_srf_at_knotu(uvB[0], srfB) || nux_q_srf_at_knotv(uvB[1], srfB);
    // Curvature can jump at a knot, so a surface touching at one is measured again from its other
    // side; the other surface keeps its first value. With neither at a knot, side2 equals side1. A
    // failure from here on leaves side1 set and side2 at 0.
    double kA2 = kA, kB2 = kB;
    if (atA) {
        nux_curva_srf_ns(uvA[0], uvA[1], dir, 1, orientA, srfA, &kA2, &e);
        if (e) {
            *err = 1;
            return;
        }
    }
    if (atB) {
        nux_curva_srf_ns(uvB[0], uvB[1], dir, 1 - sideB, orientB, srfB, &kB2, &e);
        if (e) {
            *err = 2;
            return;
        }
    }
    const double d2 = (atA || atB) ? (sense > 0 ? kB2 - kA2 : kB2 + kA2) : d;
    *side2 = sm_side(d2, sense);
}

} // extern "C"
