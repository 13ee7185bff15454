/* Closed-form distances and parameter steps of curve/surface
 * intersection. */
#include "NurbsKernel/C/intersect/nux_csxdist.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

double csxdist_dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/* Signed distance from a cone record: measured from the foot on the axis
 * whose line to P stands normal to the cone's surface line. */
double csxdist_cone(const double *P, const NUX_PRO_CNE *c)
{
    /* E is the end with the smaller radius; the record is only read. */
    const bool up = c->rad0 <= c->rad1;
    double A[3], E[3];
    for (int i = 0; i < 3; ++i) {
        // A is turned to run from the narrow end to the wide one, so the slope s below is never
        // negative and z is measured from the narrow end.
        A[i] = up ? c->axis[i] : -c->axis[i];
        E[i] = up ? c->cen0[i] : c->cen1[i];
    }
    const double ra = up ? c->rad0 : c->rad1, rb = up ? c->rad1 : c->rad0, h = c->height;
    // Radius gained per unit of axial length, the tangent of the half angle. The division relies
    // on a positive height, which nux_d_pt_srf_spec checks before it calls here.
    const double s = (rb - ra) / h;
    double V[3];
    for (int i = 0; i < 3; ++i)
        V[i] = P[i] - E[i];
    const double z = csxdist_dot3(V, A);
    double F[3], G[3], R[3];
    for (int i = 0; i < 3; ++i) {
        F[i] = E[i] + z * A[i];
        R[i] = P[i] - F[i];
    }
    const double rho = std::sqrt(csxdist_dot3(R, R));
    // Moving the foot by rho * s along the axis makes G-P perpendicular to the surface line, whose
    // direction is s outwards for 1 along A. The interpolated radius at z turns negative beyond
    // the apex, where the mirrored nappe opens the other way, so the step changes sign there.
    const double step = rho < NUX_tol_mach ? 0.0 : (((h - z) * ra + z * rb) / h > 0.0 ? rho * s : -rho * s);
    for (int i = 0; i < 3; ++i)
        G[i] = F[i] + step * A[i];
    double W[3], PG[3];
    for (int i = 0; i < 3; ++i) {
        W[i] = G[i] - E[i];
        PG[i] = P[i] - G[i];
    }
    const double z2 = csxdist_dot3(W, A);
    // The absolute value keeps the radius at G usable when G lies beyond the apex.
    const double rg = std::fabs(((h - z2) * ra + z2 * rb) / h);
    // Dividing rg by sqrt(s * s + 1) gives the distance from G to the surface line, so the
    // difference is negative inside the cone. Example: radii 0 and 1, height 1, P at radius 2 and
    // z = 1. Then s = 1, G sits at z = 3, |PG| = 2.828 and rg = 3, giving 2.828 - 2.121 = 0.707.
    return std::sqrt(csxdist_dot3(PG, PG)) - rg / std::sqrt(s * s + 1.0);
}

void csxdist_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double csxdist_dist(const double *a, const double *b)
{
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(csxdist_dot3(d, d));
}

/* X0 on the line common to the tangent plane (S, N) and the plane through
 * Q with normal D, moved along that line L to the foot of P. False when the
 * planes are parallel. */
bool csxdist_two_planes(const double *P, const double *S, const double *N, const double *Q, const double *D,
                        double *X)
{
    // L runs along the common line; M lies in the tangent plane at right angles to L, so it is the
    // direct way from S to that line.
    double L[3], M[3], V[3];
    csxdist_cross(D, N, L);
    csxdist_cross(L, N, M);
    // By the vector identities g equals minus the squared length of L. For unit normals the test
    // below is therefore on the squared sine of the angle between the planes; longer or shorter
    // normals shift that threshold but not the resulting X.
    const double g = csxdist_dot3(M, D), ll = csxdist_dot3(L, L);
    if (std::fabs(g) < NUX_tol_machsqrt || ll <= 0.0)
        return false;
    for (int k = 0; k < 3; ++k)
        V[k] = Q[k] - S[k];
    // Chosen so that S + a * M satisfies the equation of the plane through Q.
    const double a = csxdist_dot3(V, D) / g;
    double X0[3];
    for (int k = 0; k < 3; ++k) {
        X0[k] = S[k] + a * M[k];
        V[k] = P[k] - X0[k];
    }
    const double b = csxdist_dot3(V, L) / ll;
    for (int k = 0; k < 3; ++k)
        X[k] = X0[k] + b * L[k];
    return true;
}

bool csxdist_eval(NUX_SRF_PT_STATE *st)
{
    return nux_eval2_1normal(st->uv[0], st->uv[1], st->srf, 1, st->S, st->Su, st->Sv, st->N) >= 0;
}

// Moves the state's (u, v) so that its tangent plane point approaches X. S, Su, Sv and N still
// belong to the old parameters afterwards, so the caller has to evaluate again before using them.
bool csxdist_step(NUX_SRF_PT_STATE *st, const double *X)
{
    double duv[2];
    if (!nux_tanpl_duv(X, st->S, st->Su, st->Sv, duv))
        return false;
    nux_set_duv(st->uv, duv, st->box, st->srf);
    return true;
}

} // namespace

extern "C" {

// Each pass replaces the surface by its tangent plane, takes the point X nearest P on the line it
// shares with the given plane, and steps (u, v) towards X. A result of 0 with *status 0 means
// parallel planes, no parameter step, no convergence in 17 passes or a null argument. The state
// may already have moved by then.
int nux_d_pt_s_ipl_it2(const double *P, NUX_SRF_PT_STATE *st, const double *Q, const double *D, double tol,
                       int *status)
{
    if (status)
        *status = 0;
    if (!P || !st || !st->srf || !Q || !D)
        return 0;
    const bool adaptive = tol <= 0.0;
    if (adaptive)
        tol = NUX_tol_dist;
    // The large start value keeps the adaptive mode from stopping on the first pass. If the start
    // is exact, d = 0 is below 0.25 * 100, so a second pass runs; there 0 < 0 is false and 2 is
    // returned.
    double prev = 100.0;
    for (int i = 1; i <= 17; ++i) {
        if (!csxdist_eval(st)) {
            if (status)
                *status = 1;
            return 0;
        }
        double X[3];
        if (!csxdist_two_planes(P, st->S, st->N, Q, D, X))
            return 0;
        const double d = csxdist_dist(X, st->S);
        if (!csxdist_step(st, X))
            return 0;
        // d is the distance from the point before the step to its target. In the adaptive mode
        // being within tol is not enough while d is still dropping below a quarter of the previous
        // value.
        const bool conv = d <= tol && !(adaptive && d < 0.25 * prev);
        prev = d;
        if (conv) {
            // The step has just changed (u, v), so the point, derivatives and normal are brought
            // up to date before returning. A failure here sets *status but the iteration count is
            // still returned.
            if (!csxdist_eval(st) && status)
                *status = 1;
            return i;
        }
    }
    return 0;
}

int nux_d_pt_ss_it(const double *P, NUX_SRF_PT_STATE *A, NUX_SRF_PT_STATE *B, double *X, double tol)
{
    if (!P || !A || !B || !A->srf || !B->srf || !X)
        return 0;
    const bool adaptive = tol <= 0.0;
    if (adaptive)
        tol = NUX_tol_dist;
    double prev = 100.0;
    bool have_x = false;
    for (int i = 1; i <= 17; ++i) {
        if (nux_eval_srf_1(A->uv[0], A->uv[1], A->srf, A->S, A->Su, A->Sv) < 0 ||
            nux_eval_srf_1(B->uv[0], B->uv[1], B->srf, B->S, B->Su, B->Sv) < 0)
            return 0;
        /* The X of the last step, within tol of both new points: done. */
        if (have_x) {
            // X comes from the previous pass while both surface points are new, so the test
            // measures what the last step achieved. The earliest successful return is therefore 2,
            // and both states are already evaluated at their final parameters.
            const double sum = csxdist_dist(X, A->S) + csxdist_dist(X, B->S);
            const bool conv = csxdist_dist(X, A->S) <= tol && csxdist_dist(X, B->S) <= tol &&
                              !(adaptive && sum < 0.25 * prev);
            if (conv)
                return i;
            prev = sum;
        }
        NUX_SRF_PT_STATE *sts[2] = {A, B};
        for (NUX_SRF_PT_STATE *s : sts) {
            csxdist_cross(s->Su, s->Sv, s->N);
            const double n2 = csxdist_dot3(s->N, s->N);
            // Short normals are scaled to unit length, because the parallel test in
            // csxdist_two_planes depends on their length and would otherwise reject surfaces with
            // small derivatives. Longer ones can stay as they are, since X does not depend on
            // their scale.
            if (n2 < std::sqrt(NUX_tol_machsqrt)) {
                const double n = std::sqrt(n2);
                if (n <= NUX_tol_machsqrt)
                    return 0;
                for (int k = 0; k < 3; ++k)
                    s->N[k] /= n;
            }
        }
        /* The line common to both tangent planes, X its point nearest P. */
        if (!csxdist_two_planes(P, A->S, A->N, B->S, B->N, X))
            return 0;
        have_x = true;
        if (!csxdist_step(A, X) || !csxdist_step(B, X))
            return 0;
    }
    return 0;
}


void nux_set_duv(double *uv, const double *duv, const double *box, NUX_SURFACE *srf)
{
    if (!uv || !duv)
        return;
    uv[0] += duv[0];
    uv[1] += duv[1];
    // Without a surface domain the plain sum stands: neither the wrap nor the clamp is applied,
    // even if a box was given.
    if (!srf || !srf->node0 || !srf->noden)
        return;
    const double lo[2] = {*srf->node0->u, *srf->node0->v}, hi[2] = {*srf->noden->u, *srf->noden->v};
    const int form[2] = {srf->formu, srf->formv};
    for (int k = 0; k < 2; ++k) {
        const double range = hi[k] - lo[k];
        // Wrapping comes before clamping, so a step over the seam goes on at the other side
        // instead of sticking to the edge. On the domain 0 to 1, 0.9 + 0.3 = 1.2 becomes 0.2. The
        // test for a positive range keeps the loops from running without progress.
        if (form[k] == 2 && range > 0.0) {
            while (uv[k] < lo[k])
                uv[k] += range;
            while (uv[k] > hi[k])
                uv[k] -= range;
        }
        const double a = box ? box[k] : lo[k] - NUX_tol_knot, b = box ? box[k + 2] : hi[k] + NUX_tol_knot;
        uv[k] = std::fmin(std::fmax(uv[k], a), b);
    }
}

int nux_d_pt_srf_it(const double *P, NUX_SRF_PT_STATE *st, double *X, double tol)
{
    if (!P || !st || !st->srf || !X)
        return 0;
    const bool adaptive = tol <= 0.0;
    // A negative tol is kept if its size is at most NUX_tol_dist and cut to that size otherwise;
    // squaring it below drops the sign. With tol = 0 the loop stops early only when d2 is exactly
    // zero, and otherwise the check after the loop decides.
    if (adaptive)
        tol = std::fmax(tol, -NUX_tol_dist);
    else
        tol = std::fmax(tol, NUX_tol_dist);
    const double r2 = tol * tol;
    const bool power = st->srf->stype == NUX_POWER || st->srf->stype == NUX_POWER01;
    double prev = 1e10, d2 = 0.0;
    int i = 1;
    bool conv = false;
    for (; i <= 17; ++i) {
        double w = 1.0;
        if (nux_eval2_1normal(st->uv[0], st->uv[1], st->srf, 1, st->S, st->Su, st->Sv, st->N) < 0)
            return 0;
        if (power) {
            /* An unnormalised normal: the projection divides by its square. */
            st->N[0] = st->Su[1] * st->Sv[2] - st->Su[2] * st->Sv[1];
            st->N[1] = st->Su[2] * st->Sv[0] - st->Su[0] * st->Sv[2];
            st->N[2] = st->Su[0] * st->Sv[1] - st->Su[1] * st->Sv[0];
            w = csxdist_dot3(st->N, st->N);
            if (w < NUX_tol_mach)
                return 0;
        }
        double V[3];
        for (int k = 0; k < 3; ++k)
            V[k] = P[k] - st->S[k];
        // w is 1 for the evaluator's normal and N·N for the cross product above, so h * N is the
        // perpendicular offset from the tangent plane in both cases.
        const double h = csxdist_dot3(V, st->N) / w;
        for (int k = 0; k < 3; ++k)
            X[k] = P[k] - h * st->N[k];
        d2 = 0.0;
        for (int k = 0; k < 3; ++k)
            d2 += (X[k] - st->S[k]) * (X[k] - st->S[k]);
        // About 0.003 of tol or less in length: the state is already evaluated at the foot, so
        // neither a step nor a further evaluation is made.
        if (d2 <= 0.00001 * r2)
            return i;
        double duv[2];
        if (!nux_tanpl_duv(X, st->S, st->Su, st->Sv, duv))
            return 0;
        nux_set_duv(st->uv, duv, st->box, st->srf);
        /* In the adaptive mode a fast shrinking distance keeps going. */
        conv = d2 <= r2 && !(adaptive && d2 < 0.25 * prev);
        prev = d2;
        if (conv)
            break;
    }
    if (i > 17)
        i = 17;
    // Running out of passes is still accepted when the last squared step is tiny against the
    // length of S, which covers adaptive runs that have settled at rounding level.
    if (!conv && d2 > std::sqrt(csxdist_dot3(st->S, st->S)) * NUX_tol_mach10)
        return 0;
    if (nux_eval2_1normal(st->uv[0], st->uv[1], st->srf, 1, st->S, st->Su, st->Sv, st->N) < 0)
        return 0;
    return i;
}

int nux_x_sspl_it(NUX_SRFDAT *A, NUX_SRFDAT *B, const double *Q, const double *D, double *X, double x)
{
    if (!A || !B || !A->srf || !B->srf || !A->uv || !B->uv || !A->P || !B->P || !A->Su || !B->Su || !A->Sv ||
        !B->Sv || !A->N || !B->N || !Q || !D || !X)
        return 0;
    auto unit = [](const double *a, double *u) {
        const double l = std::sqrt(csxdist_dot3(a, a));
        if (l < NUX_tol_mach10)
            return false;
        for (int k = 0; k < 3; ++k)
            u[k] = a[k] / l;
        return true;
    };
    auto box4 = [](const NUX_SRFDAT *d, double *b) {
        if (!d->box || !d->box->min || !d->box->max)
            return false;
        // Reorders the box into umin, vmin, umax, vmax as nux_set_duv expects. Without a complete
        // box the clamp falls back to the surface's domain.
        b[0] = d->box->min[0];
        b[1] = d->box->min[1];
        b[2] = d->box->max[0];
        b[3] = d->box->max[1];
        return true;
    };
    double bA[4], bB[4];
    const bool hasA = box4(A, bA), hasB = box4(B, bB);
    for (int k = 1; k <= 17; ++k) {
        if (nux_eval_srf_1(A->uv[0], A->uv[1], A->srf, A->P, A->Su, A->Sv) < 0 ||
            nux_eval_srf_1(B->uv[0], B->uv[1], B->srf, B->P, B->Su, B->Sv) < 0)
            return 0;
        double c[3], T[3], W[3];
        csxdist_cross(A->Su, A->Sv, c);
        if (!unit(c, A->N))
            return 0;
        csxdist_cross(B->Su, B->Sv, c);
        if (!unit(c, B->N))
            return 0;
        // T is the direction of the common curve. Where the two normals are parallel it has no
        // length, so tangent surfaces end here with 0.
        csxdist_cross(B->N, A->N, c);
        if (!unit(c, T))
            return 0;
        csxdist_cross(T, A->N, c);
        if (!unit(c, W))
            return 0;
        // W lies in A's tangent plane at right angles to T, which makes wn minus the sine of the
        // angle between the two normals.
        const double wn = csxdist_dot3(W, B->N);
        if (std::fabs(wn) < NUX_tol_machsqrt)
            return -1;
        double V[3], M[3];
        for (int i = 0; i < 3; ++i)
            V[i] = B->P[i] - A->P[i];
        const double a = csxdist_dot3(V, B->N) / wn;
        for (int i = 0; i < 3; ++i)
            M[i] = A->P[i] + a * W[i];
        const double td = csxdist_dot3(T, D);
        if (std::fabs(td) < NUX_tol_machsqrt)
            return -2;
        for (int i = 0; i < 3; ++i)
            V[i] = Q[i] - M[i];
        const double b = csxdist_dot3(V, D) / td;
        // M lies in both tangent planes and T runs along both, so sliding M by b * T reaches the
        // given plane without leaving either. X is the point common to all three planes.
        for (int i = 0; i < 3; ++i)
            X[i] = M[i] + b * T[i];
        double dA[2], dB[2];
        if (!nux_tanpl_duv(X, A->P, A->Su, A->Sv, dA) || !nux_tanpl_duv(X, B->P, B->Su, B->Sv, dB))
            return -3;
        nux_set_duv(A->uv, dA, hasA ? bA : nullptr, A->srf);
        nux_set_duv(B->uv, dB, hasB ? bB : nullptr, B->srf);
        double eA[3], eB[3];
        for (int i = 0; i < 3; ++i) {
            eA[i] = X[i] - A->P[i];
            eB[i] = X[i] - B->P[i];
        }
        // The distances are from the points before this step to X. On success the records' (u, v)
        // are therefore one step ahead of their P, Su, Sv and N; evaluate again if those must
        // match. The comparison is strict, so x = 0 never succeeds.
        if (csxdist_dot3(eA, eA) < x * x && csxdist_dot3(eB, eB) < x * x)
            return k;
    }
    return 0;
}

int nux_uvuv_to_ss_it(NUX_SURFACE *A, NUX_SURFACE *B, const double *uvA, const double *uvB, const double *PA,
                      const double *PB, double *uvA_out, double *uvB_out, double *PA_out, double *PB_out,
                      double *dist)
{
    if (!A || !B || !uvA || !uvB || !PA || !PB || !A->node0 || !B->node0)
        return 0;
    const double boxA[4] = {*A->node0->u, *A->node0->v, *A->noden->u, *A->noden->v};
    const double boxB[4] = {*B->node0->u, *B->node0->v, *B->noden->u, *B->noden->v};
    NUX_SRF_PT_STATE sa{}, sb{};
    sa.srf = A;
    sb.srf = B;
    // Giving the domain as an explicit box clamps exactly to its ends, without the NUX_tol_knot
    // margin that nux_set_duv adds when there is no box.
    sa.box = boxA;
    sb.box = boxB;
    for (int k = 0; k < 2; ++k) {
        sa.uv[k] = uvA[k];
        sb.uv[k] = uvB[k];
    }
    for (int k = 0; k < 3; ++k) {
        sa.S[k] = PA[k];
        sb.S[k] = PB[k];
    }
    // The given points serve to fix this target; the iteration itself starts from the parameters.
    // It is computed before any output is written, so the outputs may share storage with the
    // inputs.
    const double mid[3] = {0.5 * (PA[0] + PB[0]), 0.5 * (PA[1] + PB[1]), 0.5 * (PA[2] + PB[2])};
    double X[3];
    // The positive tolerance selects the fixed mode, which stops at the first pass with both
    // points within a hundredth of NUX_tol_dist of X. On failure the output arguments stay
    // untouched.
    const int r = nux_d_pt_ss_it(mid, &sa, &sb, X, 0.01 * NUX_tol_dist);
    if (r <= 0)
        return 0;
    double SA[3] = {0, 0, 0}, SB[3] = {0, 0, 0};
    nux_eval_srf_0(sa.uv[0], sa.uv[1], A, SA);
    nux_eval_srf_0(sb.uv[0], sb.uv[1], B, SB);
    for (int k = 0; k < 2; ++k) {
        if (uvA_out)
            uvA_out[k] = sa.uv[k];
        if (uvB_out)
            uvB_out[k] = sb.uv[k];
    }
    for (int k = 0; k < 3; ++k) {
        if (PA_out)
            PA_out[k] = SA[k];
        if (PB_out)
            PB_out[k] = SB[k];
    }
    if (dist)
        *dist = csxdist_dist(SA, mid);
    return r;
}

double nux_d_pt_srf_spec(const double *P, NUX_SURFACE *srf, int *status)
{
    if (status)
        *status = 0;
    const int type = srf && P ? nux_get_srf_type(srf) : 0;
    int st = 0;
    void *pro = type ? nux_get_srf_pro(srf, &st) : nullptr;
    if (!pro) {
        if (status)
            *status = 1;
        return 0.0;
    }
    double d = 0.0, V[3];
    int orient = 1;
    switch (type) {
    case 1:
    case 21: {
        const NUX_PRO_PLN *p = static_cast<const NUX_PRO_PLN *>(pro);
        for (int i = 0; i < 3; ++i)
            V[i] = P[i] - p->origin[i];
        // Returned directly because the dot product with the normal already carries the sign; the
        // orient flip below applies to the curved types.
        return csxdist_dot3(V, p->normal);
    }
    case 2: {
        const NUX_PRO_CYL *c = static_cast<const NUX_PRO_CYL *>(pro);
        d = nux_dist_pt_to_ray(P, c->cen0, c->axis, 3) - c->radius;
        orient = c->orient;
        break;
    }
    case 3: {
        const NUX_PRO_CNE *c = static_cast<const NUX_PRO_CNE *>(pro);
        // Written as a negated comparison so that a NaN height is refused along with zero and
        // negative ones.
        if (!(c->height > 0.0)) {
            if (status)
                *status = 1;
            return 0.0;
        }
        d = csxdist_cone(P, c);
        orient = c->orient;
        break;
    }
    case 4: {
        const NUX_PRO_SPH *s = static_cast<const NUX_PRO_SPH *>(pro);
        for (int i = 0; i < 3; ++i)
            V[i] = P[i] - s->centre[i];
        d = std::sqrt(csxdist_dot3(V, V)) - s->radius;
        orient = s->orient;
        break;
    }
    case 5: {
        const NUX_PRO_TOR *t = static_cast<const NUX_PRO_TOR *>(pro);
        // A torus is the set of points at the minor radius from its centre circle, so the distance
        // to that circle less the minor radius is the signed distance.
        d = nux_d_pt_circle(P, t->centre, t->axis, t->major, 3) - t->minor;
        orient = t->orient;
        break;
    }
    default:
        if (status)
            *status = 1;
        return 0.0;
    }
    // Up to here d is positive outside the radius. For a sphere of radius 2 and a point 3 from its
    // centre d is 1, and orient -1 turns it into -1.
    return orient == -1 ? -d : d;
}

double nux_d_pt_circle(const double *P, const double *C, const double *A, double R, int dim)
{
    double V[3] = {0, 0, 0};
    const int n = dim < 3 ? dim : 3;
    double q = 0.0;
    for (int i = 0; i < n; ++i) {
        V[i] = P[i] - C[i];
        q += V[i] * V[i];
    }
    if (dim == 2)
        return std::fabs(std::sqrt(q) - R);
    // Height above the circle's plane; the axis is not read when dim is 2.
    const double z = csxdist_dot3(V, A);
    // Expands (rho - R)^2 + z^2 with rho = sqrt(q - z * z). For R = 3 and a point at radius 3 and
    // height 4, q = 25 and 25 + 9 - 18 = 16, so the distance is 4. The absolute values absorb
    // small negative results of rounding.
    return std::sqrt(std::fabs(q + R * R - 2.0 * R * std::sqrt(std::fabs(q - z * z))));
}

int nux_dist_ray_ray(const double *P, const double *U, const double *Q, const double *V, double *dist, double *X,
                     double *Y, int dim)
{
    const double c = nux_v_dot(U, V, dim);
    // The squared sine of the angle between the lines, which holds only for unit directions.
    const double den = 1.0 - c * c;
    double qpu = 0.0, qpv = 0.0;
    for (int i = 0; i < dim; ++i) {
        const double qp = Q[i] - P[i];
        qpu += qp * U[i];
        qpv += qp * V[i];
    }
    double s, t;
    int parallel = 0;
    if (std::fabs(den) < NUX_tol_machsqrt) {
        /* Parallel lines: the feet meet halfway along the offsets. */
        s = 0.5 * qpu;
        // The minus sign makes the feet meet for opposite directions as well. With an offset of 4
        // along U, s = 2; t is -2 if V equals U and 2 if V is -U, and both put the foot on the
        // second line at 2.
        t = -0.5 * qpv;
        parallel = 1;
    } else {
        // Solves the two conditions that X - Y is normal to U and to V. For P at the origin, U
        // along x, Q = (2, 3, 1) and V along y: c = 0, s = 2, t = -3, so X = (2, 0, 0), Y = (2, 0,
        // 1) and the distance is 1.
        s = (qpu - c * qpv) / den;
        t = (c * qpu - qpv) / den;
    }
    double d2 = 0.0;
    for (int i = 0; i < dim; ++i) {
        const double x = P[i] + s * U[i], y = Q[i] + t * V[i];
        if (X)
            X[i] = x;
        if (Y)
            Y[i] = y;
        d2 += (x - y) * (x - y);
    }
    if (dist)
        *dist = std::sqrt(d2);
    return parallel;
}

double nux_dist_pt_to_ray(const double *P, const double *Q, const double *U, int dim)
{
    double pu = 0.0;
    for (int i = 0; i < dim; ++i)
        pu += (P[i] - Q[i]) * U[i];
    double d2 = 0.0;
    for (int i = 0; i < dim; ++i) {
        // Summing the squared residuals avoids subtracting two nearly equal squares when P is
        // close to the line.
        const double r = P[i] - (Q[i] + pu * U[i]);
        d2 += r * r;
    }
    return std::sqrt(d2);
}

int nux_ray_box_clip(const double *P, const double *D, const nux_mmbox *box, int dim, double eps, double *tlo,
                     double *thi)
{
    if (!P || !D || !box || !box->min || !box->max)
        return -1;
    const double b = NUX_tol_dist + eps;
    bool have_lo = false, have_hi = false;
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    auto bound = [&](double d, double Di, bool lower_when_positive) {
        // A ray going in the negative direction enters through the max face, so the two faces swap
        // roles. With face offsets 5 and 15, D = 1 gives the interval 5 to 15 and D = -1 gives -15
        // to -5. Negative parameters are kept.
        const bool lower = (Di < 0.0) != lower_when_positive;
        const double t = d / Di;
        if (lower) {
            lo = have_lo ? std::fmax(lo, t) : t;
            have_lo = true;
        } else {
            hi = have_hi ? std::fmin(hi, t) : t;
            have_hi = true;
        }
    };
    for (int i = 0; i < dim; ++i) {
        const double dlo = box->min[i] - P[i] - b, dhi = box->max[i] - P[i] + b;
        for (int k = 0; k < 2; ++k) {
            const double d = k ? dhi : dlo;
            // Divides only when the quotient stays below 1 / NUX_tol_mach10 in size; a zero
            // component never passes. A face that fails the test adds no bound, and the ray is
            // rejected only if P lies outside that slab.
            if (std::fabs(d) * NUX_tol_mach10 < std::fabs(D[i])) {
                bound(d, D[i], k == 0);
            } else if (dlo > 0.0 || dhi < 0.0) {
                return 0; /* parallel to the slab and outside it */
            }
        }
    }
    // Written even when a bound is missing, in which case that end is plus or minus HUGE_VAL. The
    // earlier returns leave both outputs unset.
    if (tlo)
        *tlo = lo;
    if (thi)
        *thi = hi;
    if (!have_lo || !have_hi)
        return -1;
    return hi < lo ? 0 : 1;
}

} // extern "C"
