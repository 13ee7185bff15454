/* Plane crossings of curves on surfaces. */
#include "NurbsKernel/C/intersect/nux_csxpln.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

namespace {

// Passed by reference through the iteration and as the void pointer of the root finder's callback.
// It owns nothing, so everything it points to must outlive the call.
struct CsxplnData {
    NUX_SURFACE *srf;
    void *crv;
    // The flag must match the real type behind crv, because evaluators and casts are chosen by it
    // alone.
    bool spline; /* crv is one B-spline */
    const double *P, *N;
};

// The curve lives in the surface's parameter plane, so its first two coordinates are (u, v). A
// nonzero order also evaluates the derivative; with order 0 a given duv would receive zeros.
bool csxpln_eval(const CsxplnData &d, double t, int order, double *uv, double *duv)
{
    double Q[3] = {0, 0, 0}, D[3] = {0, 0, 0};
    int r;
    if (order)
        r = d.spline ? nux_eval_bs_1(t, d.crv, Q, D) : nux_eval_crv_1(t, d.crv, Q, D);
    else
        r = d.spline ? nux_eval_bs_0(t, d.crv, Q) : nux_eval_crv_0(t, d.crv, Q);
    uv[0] = Q[0];
    uv[1] = Q[1];
    if (duv) {
        duv[0] = D[0];
        duv[1] = D[1];
    }
    return r >= 0;
}

// Signed and positive while S lies on the side N points away from. It is scaled by the length of
// N, so tol is a true distance only for a unit normal: with |N| = 2, a gap of 0.001 reads as
// 0.002.
double csxpln_residual(const CsxplnData &d, const double *S)
{
    return (d.P[0] - S[0]) * d.N[0] + (d.P[1] - S[1]) * d.N[1] + (d.P[2] - S[2]) * d.N[2];
}

/* The residual at t, for the bracketed root. */
double csxpln_dist(double t, void *data)
{
    const CsxplnData &d = *static_cast<const CsxplnData *>(data);
    double uv[2], S[3] = {0, 0, 0};
    if (!csxpln_eval(d, t, 0, uv, nullptr) || nux_eval_srf_0(uv[0], uv[1], d.srf, S) < 0)
        return 0.0;
    return csxpln_residual(d, S);
}

bool csxpln_domain(const CsxplnData &d, double *lo, double *hi)
{
    NUX_SPLINE *first = nullptr, *last = nullptr;
    if (d.spline) {
        first = last = static_cast<NUX_SPLINE *>(d.crv);
    } else {
        NUX_CURVE *c = static_cast<NUX_CURVE *>(d.crv);
        first = c->bs0;
        // The curve's segments form a ring, so the one before the first is the last. The domain
        // runs from the first segment's first knot to the last segment's last knot.
        last = first ? first->prev : nullptr;
    }
    if (!first || !last || !first->node0 || !last->noden)
        return false;
    *lo = *first->node0->t;
    *hi = *last->noden->t;
    return true;
}

/* The shared iteration; spline selects the B-spline's domain rule. */
int csxpln_iterate(CsxplnData &d, double *tio, double tol, bool *ok_out)
{
    double tlo, thi;
    *ok_out = false;
    if (!csxpln_domain(d, &tlo, &thi))
        return 0;
    const bool closed = !d.spline && nux_get_form_crv(static_cast<NUX_CURVE *>(d.crv)) != 0;
    double t = *tio, pt = t, pf = 0.0;
    bool wrapped = false;
    for (int count = 1; count <= 17; ++count) {
        // If 14 steps have not settled, the iteration is restarted from the upper end and then
        // from the lower end; the 17th pass takes one more step from there.
        if (count == 15)
            t = thi;
        else if (count == 16)
            t = tlo;
        double uv[2], duv[2], S[3], Su[3], Sv[3];
        if (!csxpln_eval(d, t, 1, uv, duv) || nux_eval_srf_1(uv[0], uv[1], d.srf, S, Su, Sv) < 0) {
            *tio = t;
            return 0;
        }
        const double f = csxpln_residual(d, S);
        const bool conv = std::fabs(f) < tol;
        double T[3];
        // Chain rule: the space tangent of the curve on the surface is u' Su + v' Sv.
        for (int k = 0; k < 3; ++k)
            T[k] = duv[0] * Su[k] + duv[1] * Sv[k];
        const double D = nux_v_dot(T, d.N, 3);
        // The step divides by D, so a tangent running along the plane ends the search. This
        // precedes the convergence exit, so a tangential contact gives no result even when f is
        // within tol.
        if (std::fabs(D) < NUX_tol_machsqrt) {
            *tio = t;
            return 0;
        }
        // The residual falls at rate D as t grows, hence the plus sign. With f = 0.75 and D = 0.5
        // the step is +1.5.
        const double tnew = t + f / D;
        const double at = t;
        // A converged point still takes this last step, clamped to the domain.
        if (conv) {
            *tio = nux_fn_rlimit(tnew, tlo, thi);
            *ok_out = true;
            return count;
        }
        // The first step outside stops at the end itself. On [0, 1], a step from 0.7 to 1.3 goes
        // on from 1, and only another outward step from 1 jumps to 0.
        if (tnew < tlo || tnew > thi) {
            const bool low = tnew < tlo;
            const double end = low ? tlo : thi, other = low ? thi : tlo;
            const bool at_end = low ? at <= tlo : at >= thi;
            if (!at_end) {
                t = end;
            } else if (d.spline || (closed && !wrapped)) {
                /* Stepping out again from the end: once round a closed
                 * curve (a B-spline goes round without limit). */
                t = other;
                wrapped = true;
            } else {
                *tio = t;
                return 0;
            }
        } else {
            t = tnew;
        }
        /* An oscillation about the plane: the root is bracketed. */
        if (count >= 6 && ((pf < 0.0 && f > 0.0) || (pf > 0.0 && f < 0.0))) {
            // The root finder gets the smaller parameter first with its own residual. Previous t =
            // 0.6 with f = -0.1 and current t = 0.4 with f = 0.2 become the interval 0.4 to 0.6
            // with values 0.2 and -0.1.
            const bool up = pt < at;
            *tio = nux_zeroin2(up ? pt : at, up ? at : pt, up ? pf : f, up ? f : pf, tol, csxpln_dist, &d);
            *ok_out = true;
            return count;
        }
        // The pair kept is the evaluated parameter and its residual, not the new estimate, so that
        // both bracket ends have known signs.
        pt = at;
        pf = f;
    }
    *tio = t;
    return 0;
}

/* Curve value and surface point at t. */
void csxpln_out(CsxplnData &d, double t, double *uv, double *pt)
{
    double q[2] = {0, 0}, S[3] = {0, 0, 0};
    csxpln_eval(d, t, 0, q, nullptr);
    nux_eval_srf_0(q[0], q[1], d.srf, S);
    if (uv) {
        uv[0] = q[0];
        uv[1] = q[1];
    }
    if (pt)
        for (int k = 0; k < 3; ++k)
            pt[k] = S[k];
}

} // namespace

extern "C" {

int nux_x_pecrv_pln_it(NUX_SURFACE *srf, struct NUX_CURVE *crv, double *t, const double *P, const double *N,
                       double *uv, double *pt, double tol)
{
    if (!srf || !crv || !t || !P || !N)
        return 0;
    CsxplnData d{srf, crv, false, P, N};
    double tt = *t;
    bool ok = false;
    const int count = csxpln_iterate(d, &tt, tol, &ok);
    *t = tt;
    // The last parameter reached, with its uv and point, is written even when the iteration fails,
    // so the return value must be checked; 0 means no crossing was found.
    csxpln_out(d, tt, uv, pt);
    return ok ? count : 0;
}

int nux_x_pebs_pln_it(NUX_SURFACE *srf, NUX_SPLINE *bs, double *t, const double *P, const double *N, double *uv,
                      double *pt, double tol)
{
    if (!srf || !bs || !t || !P || !N)
        return 0;
    CsxplnData d{srf, bs, true, P, N};
    double tt = *t;
    bool ok = false;
    const int count = csxpln_iterate(d, &tt, tol, &ok);
    // Unlike the curve variant, a failure leaves t, uv and pt untouched.
    if (!ok)
        return 0;
    *t = tt;
    csxpln_out(d, tt, uv, pt);
    return count;
}

} // extern "C"
