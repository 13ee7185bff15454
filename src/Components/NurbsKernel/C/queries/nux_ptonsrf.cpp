/* Point on a surface within a tolerance. */
#include "NurbsKernel/C/queries/nux_ptonsrf.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_ptonana.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

double ptonsrf_dist(const double *A, const double *B)
{
    return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]));
}

// Status pointers are optional throughout: a null one is skipped, so callers may leave out err.
void ptonsrf_set(int *p, int value)
{
    if (p)
        *p = value;
}

// The closed forms of the plain tests: 1 or 0 when the type has one, -1
// for the search to decide (a surface of revolution whose closed form
// misses falls through to it as well).
int ptonsrf_closed(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err)
{
    switch (nux_get_srf_type(srf)) {
    case 1:
        return nux_pnt_on_pln(srf, P, u, v, x, err);
    case 2:
        return nux_pnt_on_cyl(srf, P, u, v, x, err);
    case 3:
        return nux_pnt_on_cne(srf, P, u, v, x, err);
    case 4:
        return nux_pnt_on_sph(srf, P, u, v, x, err);
    case 5:
        return nux_pnt_on_tor(srf, P, u, v, x, err);
    case 21: {
        // The quadrilateral test may move its point onto the mid plane, so it gets a copy and P
        // stays as the caller gave it.
        double Q[3] = {P[0], P[1], P[2]};
        return nux_pnt_on_plq(srf, Q, u, v, x);
    }
    case 6: {
        // The cached record serves; it already belongs to this surface.
        int st = 0;
        auto *rec = static_cast<NUX_PRO_SRV *>(nux_get_srf_pro(srf, &st));
        // The status goes to a local, because a miss here is not final and must not reach the
        // caller's err.
        int e = 0;
        // A null record and a miss both give -1 rather than 0, so the search runs without the
        // near-shape check.
        return rec && nux_pnt_on_srv(srf, P, u, v, rec, x, &e) ? 1 : -1;
    }
    default:
        return -1;
    }
}

// The distance-first test of an analytic type: 1 or 0, with *d the
// distance from the unbounded shape; -1 for other types.
int ptonsrf_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *d, int *err)
{
    // Type 6 has no entry, so a surface of revolution gives -1 here although ptonsrf_closed
    // handles it.
    switch (nux_get_srf_type(srf)) {
    case 1:
    case 21:
        return nux_pt_on_pln_eps(srf, P, u, v, x, d, err);
    case 2:
        return nux_pt_on_cyl_eps(srf, P, u, v, x, d, err);
    case 3:
        return nux_pt_on_cne_eps(srf, P, u, v, x, d, err);
    case 4:
        return nux_pt_on_sph_eps(srf, P, u, v, x, d, err);
    case 5:
        return nux_pt_on_tor_eps(srf, P, u, v, x, d, err);
    default:
        return -1;
    }
}

// A closed form that misses a point lying within x of the unbounded shape
// (at a domain edge, a pole or an arc joint) leaves it to the search.
bool ptonsrf_near_shape(NUX_SURFACE *srf, const double *P, double x)
{
    // Scratch parameters and status keep this probe from disturbing the caller's values. The
    // distance starts at HUGE_VAL, so one that is never set counts as far away.
    double u = 0.0, v = 0.0, d = HUGE_VAL;
    int e = 0;
    const int r = ptonsrf_eps(srf, P, &u, &v, x, &d, &e);
    // The distance can be signed, hence fabs. With x = 0.01, a point 0.005 below a plane but
    // outside its domain gives r = 0 and d = -0.005, so the answer is true and the search decides.
    // Types without a distance test give r = -1 and answer false.
    return r == 1 || (r == 0 && std::fabs(d) <= x);
}

// The surface must be three-dimensional because the distances here read three coordinates. u and v
// must be non-null, since they supply the starting values as well as take the result.
bool ptonsrf_ok(NUX_SURFACE *srf, const double *P, const double *u, const double *v)
{
    return srf && P && u && v && srf->node0 && srf->noden && srf->dim == 3;
}

// One direction of the knot curves: distinct knots from the first to the
// last, the first hit kept.
int ptonsrf_knots(NUX_SURFACE *srf, const double *P, int dir, double x, double *val, NUX_PT_ON_BS_DATA *out)
{
    const double last = dir == 0 ? *srf->noden->u : *srf->noden->v;
    // Starting below every finite knot lets the first one through.
    double prev = -HUGE_VAL;
    NUX_SPLINE *iso = nullptr;
    int hit = 0;
    for (NUX_SNODE *n = srf->node0; n && !hit; n = dir == 0 ? n->unext : n->vnext) {
        const double k = dir == 0 ? *n->u : *n->v;
        // Repeated knots would give the same curve again. For 0, 0, 0.5, 1, 1 the curves at 0, 0.5
        // and 1 are tested, unless an earlier hit ends the loop.
        if (k <= prev)
            continue;
        prev = k;
        if (k > last)
            break;
        // The previous curve is handed back on each call and the result replaces it, so a single
        // curve is held and is deleted once after the loop.
        NUX_SPLINE *got = dir == 0 ? nux_bs_srf_u(k, srf, iso) : nux_bs_srf_v(k, srf, iso);
        if (!got)
            continue;
        iso = got;
        iso->ctype = iso->m == 1 ? 1 : 3;
        iso->node = iso->node0;
        NUX_PT_ON_BS_DATA rec;
        // *val and *out are written on a hit only; without one they keep their former contents.
        if (nux_pt_on_bs_eps(P, iso, x, &rec)) {
            hit = 1;
            *val = k;
            *out = rec;
        }
    }
    if (iso)
        nux_delete(&iso);
    return hit;
}

} // namespace

extern "C" {

int nux_pt_on_srf(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, int *err)
{
    ptonsrf_set(err, 0);
    if (!ptonsrf_ok(srf, P, u, v))
        return 0;
    const int closed = ptonsrf_closed(srf, P, u, v, x, err);
    // A closed-form 0 is final only for a point far from the unbounded shape. Near it, or with -1,
    // control goes on to the search.
    if (closed == 1 || (closed == 0 && !ptonsrf_near_shape(srf, P, x)))
        return closed;
    // The search works on a copy of the caller's pair, which is written back only once the point
    // has passed the tolerance test.
    double uv[2] = {*u, *v}, S[3], N[3];
    int e = 0;
    if (!nux_cls_pt_srf(srf, P, uv, &e)) {
        ptonsrf_set(err, 1);
        return 0;
    }
    // This call also fills S, the surface point from which the distance below is measured.
    const double off = nux_pt_to_srf_error(P, srf, uv[0], uv[1], S, N);
    if (off == HUGE_VAL) {
        ptonsrf_set(err, 1);
        return 0;
    }
    double d = ptonsrf_dist(P, S);
    if (off > NUX_tol_dist10) {
        // The search's foot is off the normal: step along it over the whole
        // domain and trust only a foot that lands on the normal.
        double out[2] = {uv[0], uv[1]}, dev = 0.0;
        const int st = nux_pt_nrm_srf_it3(srf, P, uv, nullptr, nullptr, out, S, N, &dev);
        ptonsrf_set(err, st);
        // A failed iteration or a foot still off the normal answers 0 even if S happens to lie
        // within x of P.
        if (st != 0 || dev > NUX_tol_dist10)
            return 0;
        uv[0] = out[0];
        uv[1] = out[1];
        d = ptonsrf_dist(P, S);
    }
    if (d > x)
        return 0;
    *u = uv[0];
    *v = uv[1];
    return 1;
}

int nux_pt_on_srf_uv(NUX_SURFACE *srf, double *P, double *u, double *v, double x, int *err)
{
    ptonsrf_set(err, 0);
    if (!ptonsrf_ok(srf, P, u, v))
        return 0;
    const int closed = ptonsrf_closed(srf, P, u, v, x, err);
    if (closed == 1 || (closed == 0 && !ptonsrf_near_shape(srf, P, x)))
        return closed;
    double uu = *u, vv = *v, Q[3];
    // A failed search is not the end: err becomes 1, but the point at the parameters it left is
    // evaluated and tested, so a return of 1 can come with err set.
    if (!nux_cls_pt_srf_uv(srf, P, &uu, &vv, Q, NUX_tol_dist)) {
        ptonsrf_set(err, 1);
        if (nux_eval_srf_0(uu, vv, srf, Q) < 0)
            return 0;
    }
    if (!nux_q_dist(P, Q, x, 3))
        return 0;
    // P is overwritten with the surface point only after the tolerance test, so a rejected point
    // is unchanged.
    for (int k = 0; k < 3; ++k)
        P[k] = Q[k];
    *u = uu;
    *v = vv;
    return 1;
}

int nux_pnt_on_srf_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                       int *err)
{
    ptonsrf_set(err, 0);
    if (dist)
        *dist = 0.0;
    if (!ptonsrf_ok(srf, P, u, v))
        return 0;
    double ds = HUGE_VAL;
    const int closed = ptonsrf_eps(srf, P, u, v, x, &ds, err);
    if (closed >= 0) {
        if (dist)
            *dist = ds;
        // The negated comparison also returns for a NaN distance, which a plain greater-than test
        // would let through to the search.
        if (closed == 1 || !(std::fabs(ds) <= x))
            return closed;
    }
    double uv[2] = {*u, *v}, S[3] = {0, 0, 0};
    int e = 0;
    if (!nux_cls_pt_srf(srf, P, uv, &e) || e || nux_eval_srf_0(uv[0], uv[1], srf, S) < 0) {
        ptonsrf_set(err, 1);
        return 0;
    }
    const double d = ptonsrf_dist(P, S);
    // For analytic types the signed distance to the unbounded shape stays in *dist, even when the
    // search then decides the hit. Only other types report the distance to the foot found.
    if (dist && closed < 0)
        *dist = d;
    if (d > x)
        return 0;
    *u = uv[0];
    *v = uv[1];
    return 1;
}

int nux_pt_on_kntcrv_eps(NUX_SURFACE *srf, const double *P, NUX_PT_ON_SRF_DATA *rec, double x)
{
    if (!rec)
        return 0;
    // The flags are cleared before the surface is checked, so invalid input reads as no hit.
    rec->u_edge = rec->v_edge = 0;
    if (!srf || !P || !srf->node0 || !srf->noden || srf->dim != 3)
        return 0;
    // Both directions are always tested, so a point at a knot crossing can set both flags.
    rec->u_edge = ptonsrf_knots(srf, P, 0, x, &rec->u_val, &rec->u_rec);
    rec->v_edge = ptonsrf_knots(srf, P, 1, x, &rec->v_val, &rec->v_rec);
    return rec->u_edge || rec->v_edge ? 1 : 0;
}

int nux_pt_on_srf_eps(const double *P, NUX_SURFACE *srf, double x, double *uv, NUX_PT_ON_SRF_DATA *rec, int *err)
{
    ptonsrf_set(err, 0);
    if (!rec)
        return 0;
    rec->u_edge = rec->v_edge = rec->srf_flag = 0;
    if (!P || !uv || !ptonsrf_ok(srf, P, uv, uv + 1))
        return 0;
    using eps_x_fn = int (*)(NUX_SURFACE *, const double *, NUX_PT_ON_SRF_DATA *, double, int *);
    eps_x_fn fn = nullptr;
    switch (nux_get_srf_type(srf)) {
    case 1:
    case 21:
        fn = nux_pt_on_pln_eps_x;
        break;
    case 2:
        fn = nux_pt_on_cyl_eps_x;
        break;
    case 3:
        fn = nux_pt_on_cne_eps_x;
        break;
    case 4:
        fn = nux_pt_on_sph_eps_x;
        break;
    case 5:
        fn = nux_pt_on_tor_eps_x;
        break;
    default:
        break;
    }
    if (fn) {
        rec->uv[0] = uv[0];
        rec->uv[1] = uv[1];
        // The analytic function's return is final, with no search after it. It may be 1 through a
        // knot curve alone, so uv is updated on srf_flag and not on r.
        const int r = fn(srf, P, rec, x, err);
        if (rec->srf_flag) {
            uv[0] = rec->uv[0];
            uv[1] = rec->uv[1];
        }
        return r;
    }
    double w[2] = {uv[0], uv[1]};
    int e = 0;
    // The order matters: S is evaluated only at parameters from a successful search.
    const bool found = nux_cls_pt_srf(srf, P, w, &e) && !e && nux_eval_srf_0(w[0], w[1], srf, rec->S) >= 0;
    if (found) {
        rec->uv[0] = w[0];
        rec->uv[1] = w[1];
        rec->dist = ptonsrf_dist(P, rec->S);
        // A surface hit returns before the knot curves are tested, leaving both edge flags 0.
        // Beyond x, rec keeps the foot and distance while the caller's uv is untouched.
        if (rec->dist <= x) {
            rec->srf_flag = 1;
            uv[0] = w[0];
            uv[1] = w[1];
            return 1;
        }
    } else {
        ptonsrf_set(err, 1);
    }
    // Reached after a failed search too, so a knot curve hit can return 1 with err set.
    return nux_pt_on_kntcrv_eps(srf, P, rec, x);
}

} // extern "C"
