// Exact offsets of analytic surfaces and the general approximated offset.
#include "NurbsKernel/C/surfaces/nux_srfoff.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfadapt.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfext.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srflsqfit.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

// Real coordinates of a node's control point and their write-back.
void srfoff_get(const NUX_SURFACE *s, const NUX_SNODE *n, double *P)
{
    // Homogeneous points are stored multiplied by their weight: Pw = (2, 4, 6, 2) reads as (1, 2,
    // 3). The weight must not be zero.
    const bool hom = s->ratu == -1 || s->ratv == -1;
    for (int k = 0; k < 3; ++k)
        P[k] = hom ? n->Pw[k] / n->Pw[3] : n->Pw[k];
}

void srfoff_set(const NUX_SURFACE *s, NUX_SNODE *n, const double *P)
{
    // The weight already in the node is reused and never changed, so moving points keeps the
    // rational form: writing (1, 2, 4) over a weight of 2 stores (2, 4, 8, 2).
    const bool hom = s->ratu == -1 || s->ratv == -1;
    for (int k = 0; k < 3; ++k)
        n->Pw[k] = hom ? P[k] * n->Pw[3] : P[k];
}

template <class F> void srfoff_each(NUX_SURFACE *s, F f)
{
    // The net is walked from the first row along unext and then up each vnext chain; nodes without
    // a control point are skipped.
    for (NUX_SNODE *c = s->node0; c; c = c->unext)
        for (NUX_SNODE *n = c; n; n = n->vnext)
            if (n->Pw)
                f(n);
}

bool srfoff_is(NUX_SURFACE *S, int a, int b = -1)
{
    if (!S || S->dim != 3)
        return false;
    const int t = nux_get_srf_type(S);
    return t == a || t == b;
}

NUX_SURFACE *srfoff_done(NUX_SURFACE *R)
{
    // Has to come after the last control point is written, since anything derived from the old net
    // no longer fits the moved one.
    nux_srf_drop_derived(R);
    return R;
}

// Distinct knots along one direction as a list.
NUX_CP_LIST *srfoff_knots(NUX_SURFACE *S, bool along_u)
{
    if (!S || !S->node0)
        return nullptr;
    // The first call only counts and the second fills. The caller owns the returned list and
    // releases it with nux_db_cpl.
    const int n = nux_srf_dist_kn(S, along_u, nullptr, 0);
    std::vector<double> k((size_t)n);
    nux_srf_dist_kn(S, along_u, k.data(), n);
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, n, 1);
    NUX_CPOINT *p = l->cp1;
    for (double x : k) {
        p->P[0] = x;
        p = p->next;
    }
    return l;
}

// Next distinct knot inward from an end.
double srfoff_inner(NUX_SURFACE *S, bool along_u, bool at_end)
{
    NUX_SNODE *n = at_end ? S->noden : S->node0;
    const double x = along_u ? *n->u : *n->v;
    for (;;) {
        // Nodes repeating the end knot are stepped over: with 0, 0, 0, 0.5, 1 the start gives 0.5.
        // If no other knot exists, the end value itself comes back.
        n = along_u ? (at_end ? n->uprev : n->unext) : (at_end ? n->vprev : n->vnext);
        if (!n)
            return x;
        const double y = along_u ? *n->u : *n->v;
        if (y != x)
            return y;
    }
}

NUX_SURFACE *srfoff_direct(NUX_SURFACE *T, double d, double tol, int n, int *status)
{
    int st = 0;
    // The exact offset is tried first. A null result, be it a general surface or a radius that
    // would become too small, leads on to an approximation.
    NUX_SURFACE *R = nux_srf_ana_off(T, d, &st);
    // This 1 is not cleared when an approximation then succeeds, so a usable surface can come with
    // a nonzero status.
    if (st)
        *status = 1;
    if (R)
        return R;
    if (n < 1) {
        int err = 0;
        R = nux_srf_off_lsq(T, nullptr, nullptr, d, 0, 0, tol, nullptr, nullptr, nullptr, &err);
        if (err)
            *status = 3;
        return R;
    }
    NUX_CP_LIST *uk = nux_cpts_u_kn(T), *vk = nux_cpts_v_kn(T);
    // The callbacks evaluate T through this pointer, so T has to outlive the nux_srf_proc call.
    // The distinct knots of T are handed over as the two knot lists.
    NUX_OFF_FN_DATA data{d, T};
    int it = 0, ps = 0;
    R = nux_srf_proc(nux_off_fn_P, nux_off_fn_Pu, nux_off_fn_Pv, nux_off_fn_Puv, uk, vk, &data, tol,
                     n, &it, &ps);
    if (R) {
        // Poles are fitted to a tenth of the tolerance but never finer than NUX_tol_dist: tol =
        // 0.01 gives 0.001 as long as NUX_tol_dist is smaller.
        const double t = 0.1 * tol;
        nux_srf_fit_pole(R, t > NUX_tol_dist ? t : NUX_tol_dist);
    }
    if (ps)
        *status = 2;
    nux_db_cpl(&uk);
    nux_db_cpl(&vk);
    return R;
}

} // namespace

extern "C" {

NUX_SURFACE *nux_pln_off(NUX_SURFACE *S, double d, int *status)
{
    if (status)
        *status = 0;
    if (!srfoff_is(S, 1, 21))
        return nullptr;
    auto *rec = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(S, status));
    if (!rec)
        return nullptr;
    // Shifting each control point by the same vector shifts the whole surface by it, with weights
    // and knots untouched, so the result is exact.
    const double N[3] = {rec->normal[0], rec->normal[1], rec->normal[2]};
    NUX_SURFACE *R = nux_srf_copy(S, nullptr);
    if (!R)
        return nullptr;
    srfoff_each(R, [&](NUX_SNODE *n) {
        double P[3];
        srfoff_get(R, n, P);
        for (int k = 0; k < 3; ++k)
            P[k] += d * N[k];
        srfoff_set(R, n, P);
    });
    return srfoff_done(R);
}

NUX_SURFACE *nux_cyl_off(NUX_SURFACE *S, double d, int *status)
{
    if (status)
        *status = 0;
    if (!srfoff_is(S, 2))
        return nullptr;
    auto *rec = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(S, status));
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!rec || !(rec->radius > 0))
        return nullptr;
    // orient gives the sign with which d changes the radius: radius 5, orient -1 and d = 2 give 3,
    // hence f = 0.6. An offset reaching or passing the axis falls below the minimum and yields
    // null.
    const double r = rec->radius + rec->orient * d;
    if (r < NUX_OFF_MIN_RADIUS)
        return nullptr;
    const NUX_PRO_CYL c = *rec;
    NUX_SURFACE *R = nux_srf_copy(S, nullptr);
    if (!R)
        return nullptr;
    const double f = r / c.radius;
    srfoff_each(R, [&](NUX_SNODE *n) {
        double P[3], F[3], w[3];
        srfoff_get(R, n, P);
        nux_V_AmB(P, c.cen0, w, 3);
        // h is the height along the axis, which must be a unit vector, and F the foot point on it.
        // Only the radial part is scaled, so heights stay. The map is affine and can therefore be
        // applied to control points, including those lying off the cylinder.
        const double h = nux_v_dot(w, c.axis, 3);
        for (int k = 0; k < 3; ++k) {
            F[k] = c.cen0[k] + h * c.axis[k];
            P[k] = F[k] + f * (P[k] - F[k]);
        }
        srfoff_set(R, n, P);
    });
    return srfoff_done(R);
}

NUX_SURFACE *nux_sph_off(NUX_SURFACE *S, double d, int *status)
{
    if (status)
        *status = 0;
    if (!srfoff_is(S, 4))
        return nullptr;
    auto *rec = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(S, status));
    if (!rec || !(rec->radius > 0))
        return nullptr;
    const double r = rec->radius + rec->orient * d;
    if (r < NUX_OFF_MIN_RADIUS)
        return nullptr;
    const NUX_PRO_SPH c = *rec;
    NUX_SURFACE *R = nux_srf_copy(S, nullptr);
    if (!R)
        return nullptr;
    // Uniform scaling about the centre carries the sphere of the old radius onto the one of the
    // new radius, control points included.
    const double f = r / c.radius;
    srfoff_each(R, [&](NUX_SNODE *n) {
        double P[3];
        srfoff_get(R, n, P);
        for (int k = 0; k < 3; ++k)
            P[k] = c.centre[k] + f * (P[k] - c.centre[k]);
        srfoff_set(R, n, P);
    });
    return srfoff_done(R);
}

NUX_SURFACE *nux_tor_off(NUX_SURFACE *S, double d, int *status)
{
    if (status)
        *status = 0;
    if (!srfoff_is(S, 5))
        return nullptr;
    auto *rec = static_cast<NUX_PRO_TOR *>(nux_get_srf_pro(S, status));
    if (!rec || !(rec->minor > 0))
        return nullptr;
    const double c = rec->minor + rec->orient * d;
    if (c < NUX_tol_dist)
        return nullptr;
    const NUX_PRO_TOR t = *rec;
    NUX_SURFACE *R = nux_srf_copy(S, nullptr);
    if (!R)
        return nullptr;
    // The tube radius changes while the major radius stays, so each tube circle has to be scaled
    // about its own centre.
    const double f = c / t.minor;
    // Tube circles run along v (kind 1) or along u (kind 2).
    const bool tube_v = t.kind == 1;
    const double *Q = tube_v ? t.cen_v : t.cen_u;
    double P0[3], w[3], s[3];
    srfoff_get(R, R->node0, P0);
    nux_V_AmB(P0, Q, w, 3);
    // s is the axial part of the first point relative to Q. Taking it off moves the first line of
    // control points into the plane in which the tube centres are sought.
    const double h = nux_v_dot(w, t.axis, 3);
    for (int k = 0; k < 3; ++k)
        s[k] = h * t.axis[k];
    double r0[3];
    for (int k = 0; k < 3; ++k)
        r0[k] = P0[k] - s[k] - t.centre[k];
    const double len = nux_v_len(r0, 3);
    // A first point on the axis has no radial direction from which to find the tube centre, so the
    // copy is given up.
    if (len < NUX_tol_mach) {
        nux_delete(&R);
        return nullptr;
    }
    // This factor takes the first line onto the circle of tube centres: with major 10 and a first
    // point 12 from the axis it is 10/12. Control points farther out scale alike and form the
    // control polygon of that circle.
    const double kf = t.major / len;
    for (NUX_SNODE *line = R->node0; line; line = tube_v ? line->unext : line->vnext) {
        double P1[3], C[3];
        srfoff_get(R, line, P1);
        // C must be computed before the inner loop, because that loop starts at the same node and
        // moves it.
        for (int k = 0; k < 3; ++k)
            C[k] = t.centre[k] + kf * (P1[k] - s[k] - t.centre[k]);
        for (NUX_SNODE *n = line; n; n = tube_v ? n->vnext : n->unext) {
            double P[3];
            srfoff_get(R, n, P);
            for (int k = 0; k < 3; ++k)
                P[k] = C[k] + f * (P[k] - C[k]);
            srfoff_set(R, n, P);
        }
    }
    return srfoff_done(R);
}

NUX_SURFACE *nux_cne_off(NUX_SURFACE *S, double d, int *status)
{
    if (status)
        *status = 0;
    if (!srfoff_is(S, 3))
        return nullptr;
    auto *rec = static_cast<NUX_PRO_CNE *>(nux_get_srf_pro(S, status));
    if (!rec || !(rec->height > 0))
        return nullptr;
    const NUX_PRO_CNE c = *rec;
    const bool big0 = c.rad0 > c.rad1;
    // With the axis running from cen0 to cen1, a points out of the large end. Q is where the
    // normal through a rim point there meets the axis: rl = 5, rs = 2, h = 4 put it 5 * 3 / 4 =
    // 3.75 beyond L.
    const double *L = big0 ? c.cen0 : c.cen1;
    const double rl = big0 ? c.rad0 : c.rad1, rs = big0 ? c.rad1 : c.rad0, h = c.height;
    double a[3], Q[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = big0 ? -c.axis[k] : c.axis[k];
        Q[k] = L[k] + (rl * (rl - rs) / h) * a[k];
    }
    // g is d over the distance from the rim to Q, with the sign of orient. For the same cone that
    // distance is 6.25, and g = d * 4 / (5 * 5) = 0.16 d.
    const double g = c.orient * d * h / (std::sqrt((rl - rs) * (rl - rs) + h * h) * rl);
    // Which boundary of the net is the large end.
    const double u0 = *S->node0->u, u1 = *S->noden->u, v0 = *S->node0->v, v1 = *S->noden->v;
    double E1[3], E2[3];
    const bool gen_u = S->mu == 1; // generators run along u
    // E1 and E2 are the two ends of one generator, so comparing their distances from L with rl
    // tells which end is the large one.
    if (nux_eval2_0(u0, v0, S, E1) < 0 || nux_eval2_0(gen_u ? u1 : u0, gen_u ? v0 : v1, S, E2) < 0)
        return nullptr;
    const bool second_large = std::fabs(nux_v_dist(E2, L, 3) - rl) <= std::fabs(nux_v_dist(E1, L, 3) - rl);
    NUX_SURFACE *copy = nux_srf_copy(S, nullptr), *R = nux_srf_copy(S, nullptr);
    if (!copy || !R) {
        if (copy)
            nux_delete(&copy);
        if (R)
            nux_delete(&R);
        return nullptr;
    }
    // Every generator line of the copy takes its large-end point.
    for (NUX_SNODE *line = copy->node0; line; line = gen_u ? line->vnext : line->unext) {
        NUX_SNODE *end = line;
        // The net stores each generator from its start, so when the large end is the second one
        // the line is followed to its last node.
        if (second_large)
            while (gen_u ? end->unext : end->vnext)
                end = gen_u ? end->unext : end->vnext;
        double P[3];
        srfoff_get(copy, end, P);
        for (NUX_SNODE *n = line; n; n = gen_u ? n->unext : n->vnext)
            if (n->Pw)
                srfoff_set(copy, n, P);
    }
    // Both nets are copies of S and are walked in step. All points of a generator share one
    // normal, so each gets the displacement taken from its large-end point.
    NUX_SNODE *cc = copy->node0, *rc = R->node0;
    for (; cc && rc; cc = cc->unext, rc = rc->unext)
        for (NUX_SNODE *p = cc, *q = rc; p && q; p = p->vnext, q = q->vnext) {
            if (!q->Pw)
                continue;
            double A[3], B[3];
            srfoff_get(R, q, A);
            srfoff_get(copy, p, B);
            for (int k = 0; k < 3; ++k)
                A[k] += g * (B[k] - Q[k]);
            srfoff_set(R, q, A);
        }
    nux_delete(&copy);
    nux_srf_drop_derived(R);
    // Coincident control points at an apex are displaced along different normals and come apart,
    // so a pole of S need not be one in R.
    if (nux_srf_fit_pole(R, NUX_tol_dist) == 0)
        nux_set_formuv(R);
    return R;
}

NUX_SURFACE *nux_srf_ana_off(NUX_SURFACE *S, double d, int *status)
{
    // For a null surface or another type *status is left as it was, so callers set it beforehand.
    switch (S ? nux_get_srf_type(S) : 0) {
    case 1:
    case 21:
        return nux_pln_off(S, d, status);
    case 2:
        return nux_cyl_off(S, d, status);
    case 3:
        return nux_cne_off(S, d, status);
    case 4:
        return nux_sph_off(S, d, status);
    case 5:
        return nux_tor_off(S, d, status);
    default:
        return nullptr;
    }
}

int nux_srf_dist_kn(const NUX_SURFACE *S, int along_u, double *out, int cap)
{
    if (!S || !S->node0 || !S->noden)
        return 0;
    int n = 0;
    double last = 0;
    const double end = along_u ? *S->noden->u : *S->noden->v;
    for (const NUX_SNODE *c = S->node0; c; c = along_u ? c->unext : c->vnext) {
        const double x = along_u ? *c->u : *c->v;
        // Repeated knots are counted once: 0, 0, 1, 1, 2, 2 gives 3. The count goes on past cap,
        // so a result above cap means that out holds just the first cap values.
        if (n == 0 || x > last) {
            if (out && n < cap)
                out[n] = x;
            ++n;
            last = x;
        }
        if (x >= end)
            break;
    }
    return n;
}

NUX_CP_LIST *nux_cpts_u_kn(NUX_SURFACE *S) { return srfoff_knots(S, true); }

NUX_CP_LIST *nux_cpts_v_kn(NUX_SURFACE *S) { return srfoff_knots(S, false); }

NUX_SURFACE *nux_srf_offset(NUX_SURFACE *S, double d, double tol, int n, int *status)
{
    int dummy;
    // From here on status can be written without a test. A null result may still come with 0, as
    // for a surface that is not 3D.
    if (!status)
        status = &dummy;
    *status = 0;
    if (!S || S->dim != 3 || !S->node0)
        return nullptr;
    if (S->stype == 4)
        return srfoff_direct(S, d, tol, n, status);
    NUX_SURFACE *R = nullptr;
    // Edges 3 u = umin, 1 u = umax, 0 v = vmin, 2 v = vmax.
    bool sing[4] = {false, false, false, false};
    // The offset direction comes from Su x Sv, which vanishes on a collapsed edge, so such edges
    // are looked for first. With n = 0 the search is skipped and the whole domain is fitted.
    if (n != 0)
        for (int e = 0; e < 4; ++e)
            sing[e] = nux_q_srf_sing_crnr(S, e) != 0;
    if (!sing[0] && !sing[1] && !sing[2] && !sing[3]) {
        R = srfoff_direct(S, d, tol, n, status);
    } else {
        const double u0 = *S->node0->u, u1 = *S->noden->u, v0 = *S->node0->v, v1 = *S->noden->v;
        const double f = NUX_OFF_CUT_BACK;
        NUX_SURFACE *T = nux_srf_copy(S, nullptr);
        if (!T)
            return nullptr;
        // The copy's edge moves inward by the fraction f of the first span; with f = 0.01 and
        // knots 0 and 2 the cut would lie at 0.02. The span is measured on S, so an earlier cut
        // does not affect a later one.
        if (sing[3])
            nux_srf_xtd_u_left(T, (1 - f) * u0 + f * srfoff_inner(S, true, false));
        if (sing[1])
            nux_srf_xtd_u_right(T, (1 - f) * u1 + f * srfoff_inner(S, true, true));
        if (sing[0])
            nux_srf_xtd_v_down(T, (1 - f) * v0 + f * srfoff_inner(S, false, false));
        if (sing[2])
            nux_srf_xtd_v_up(T, (1 - f) * v1 + f * srfoff_inner(S, false, true));
        R = srfoff_direct(T, d, tol, n, status);
        nux_delete(&T);
        if (R) {
            // The result is extended back to the domain of S, undoing the cuts in reverse order.
            if (sing[2])
                nux_srf_xtd_v_up(R, v1);
            if (sing[0])
                nux_srf_xtd_v_down(R, v0);
            if (sing[1])
                nux_srf_xtd_u_right(R, u1);
            if (sing[3])
                nux_srf_xtd_u_left(R, u0);
        }
    }
    // Pole flags belong to the finished shape, so they come after the extension;
    // nux_srf_unit_normal looks at them before it tries a limit normal.
    if (R)
        nux_set_poleuv(R);
    return R;
}

} // extern "C"
