// Surface frames and normals, point and tangent pullback onto a surface
// (offset points decomposed against the offset surface's partials), and
// the pushforward of parameter-space curves through the curve fitter.
#include "NurbsKernel/C/nearest/nux_rmamap.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmafit.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"

namespace {

double rmamap_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void rmamap_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double rmamap_norm(const double *a) { return std::hypot(a[0], a[1], a[2]); }

// False for a zero, infinite or NaN length, and then the vector keeps its old contents. The
// negated comparison is what catches NaN.
bool rmamap_unit(double *a)
{
    const double l = rmamap_norm(a);
    if (!(l > 0.0) || !std::isfinite(l))
        return false;
    a[0] /= l;
    a[1] /= l;
    a[2] /= l;
    return true;
}

bool rmamap_degenerate(const double *Su, const double *Sv)
{
    return rma_eval_Jacobian(rmamap_dot(Su, Su), rmamap_dot(Su, Sv), rmamap_dot(Sv, Sv), nullptr) != 0;
}

// ---- Pullback record defaults ----

int rmamap_local(rma_pullback_rec *rec, const double *P, double *uv, int /*nowrap*/)
{
    // The search stays inside the domain box, so it never wraps.
    double Q[3], u = uv[0], v = uv[1];
    // The search works on the copies u and v, which are written back whatever code it returns, so
    // the caller's uv changes even when the code reports trouble.
    const int r = nux_cls_pt_srf_uv(rec->srf, P, &u, &v, Q, -1.0);
    uv[0] = u;
    uv[1] = v;
    return r;
}

int rmamap_global(rma_pullback_rec *rec, const double *P, double *uv)
{
    int err = 0;
    return nux_cls_pt_srf(rec->srf, P, uv, &err) == 1;
}

// The nearest-point context that forwards to a pullback record.
struct RmamapCtx {
    // Has to stay the first member: the callbacks receive a pointer to base and cast it back to
    // RmamapCtx to reach rec.
    rma_clspt_srf_ctx base;
    rma_pullback_rec *rec;
};

int rmamap_fwd_local(rma_clspt_srf_ctx *ctx, const double *P, double *uv, int nowrap)
{
    rma_pullback_rec *rec = reinterpret_cast<RmamapCtx *>(ctx)->rec;
    // An empty slot in the record yields 0 instead of a call through null.
    return rec->local_fn ? rec->local_fn(rec, P, uv, nowrap) : 0;
}

int rmamap_fwd_global(rma_clspt_srf_ctx *ctx, const double *P, double *uv)
{
    rma_pullback_rec *rec = reinterpret_cast<RmamapCtx *>(ctx)->rec;
    return rec->global_fn ? rec->global_fn(rec, P, uv) : 0;
}

// Singular-edge code of (u, v): 1 umin, 2 vmax, 3 umax, 4 vmin, else 0.
int rmamap_sing_edge(const rma_pullback_rec *rec, double u, double v)
{
    // Pole codes combine as bits: 1 is the low edge, 2 the high edge, 3 both. dom is laid out
    // umin, vmin, umax, vmax. Where two singular edges meet, the first test wins, so a umin/vmax
    // corner gives 1, not 2.
    const NUX_SURFACE *s = rec->srf;
    const double k = NUX_tol_knot;
    if ((s->poleu == 1 || s->poleu == 3) && std::fabs(u - rec->dom[0]) <= k)
        return 1;
    if ((s->polev == 2 || s->polev == 3) && std::fabs(v - rec->dom[3]) <= k)
        return 2;
    if ((s->poleu == 2 || s->poleu == 3) && std::fabs(u - rec->dom[2]) <= k)
        return 3;
    if ((s->polev == 1 || s->polev == 3) && std::fabs(v - rec->dom[1]) <= k)
        return 4;
    return 0;
}

// Surface derivatives to order 2 from one quadrant, evaluated as an open
// surface so that a point on a seam keeps its side.
int rmamap_eval2(NUX_SURFACE *srf, double u, double v, int q, double *d)
{
    // The 18 doubles of d hold S, Su, Sv, Suu, Suv and Svv in that order, three each; the pullback
    // addresses them by these offsets.
    double *out[6] = {d, d + 3, d + 6, d + 9, d + 12, d + 15};
    const int fu = srf->formu, fv = srf->formv;
    srf->formu = srf->formv = 0;
    const int r = nux_eval2_n(u, v, srf, q, 2, out);
    // Both flags go back before the result is returned, so a failed evaluation also leaves the
    // surface as it was.
    srf->formu = fu;
    srf->formv = fv;
    return r;
}

// The last control node: noden carries the domain's end knot, the
// degree's m - 1 last control points follow it.
NUX_CNODE *rmamap_last_node(const NUX_SPLINE *bs)
{
    NUX_CNODE *nd = bs->noden;
    // For a cubic this takes two steps past noden. It stops early when the next node is absent or
    // has no point.
    for (int i = 1; i < bs->m && nd && nd->next && nd->next->Pw; ++i)
        nd = nd->next;
    return nd;
}

// Quadrants run 1 (+,+), 2 (-,+), 3 (-,-), 4 (+,-), with zero counted as positive. The sign tables
// in rma_eval_normal use the same numbering, so the two must change together.
int rmamap_quadrant(double du, double dv)
{
    if (du >= 0.0)
        return dv >= 0.0 ? 1 : 4;
    return dv >= 0.0 ? 2 : 3;
}

// Point and unit 3D tangent of the surface along the parameter curve at t.
int rmamap_push_point(void *pc, NUX_SURFACE *srf, double t, int side, double *P, double *T)
{
    double uv[2], duv[2];
    if (nux_eval1_0tk(t, pc, side, uv, duv, nullptr) < 0)
        return -1;
    double S[3], Su[3], Sv[3];
    double *out[3] = {S, Su, Sv};
    // The curve comes first because the signs of its derivative choose the quadrant from which the
    // surface derivatives are taken.
    if (nux_eval2_n(uv[0], uv[1], srf, rmamap_quadrant(duv[0], duv[1]), 1, out) < 0)
        return -1;
    std::memcpy(P, S, sizeof S);
    // Chain rule: u' Su + v' Sv. The sum is not scaled to unit length here; the callers do that
    // with rmamap_unit.
    for (int i = 0; i < 3; ++i)
        T[i] = duv[0] * Su[i] + duv[1] * Sv[i];
    return 0;
}

// Travels through the fitter as its opaque data pointer. tol2 is the squared tolerance, which
// spares the test a square root.
struct RmamapPush {
    void *pc;
    NUX_SURFACE *srf;
    double tol2;
};

int rmamap_push_eval(int, int, void *data, int, const int *, const double *, const double *, const double *,
                     const double *, const double *, const double *, double *ts, double *Ps, double *Ts)
{
    RmamapPush *d = static_cast<RmamapPush *>(data);
    // The proposed parameter is used unmoved. A vanishing tangent has no direction to fit, so it
    // aborts the whole fit just as a failed evaluation does.
    if (rmamap_push_point(d->pc, d->srf, ts[0], 1, Ps, Ts) < 0 || !rmamap_unit(Ts))
        return -1;
    return 0;
}

int rmamap_push_test(int, int, void *data, int, const int *, const double *Ps, const double *Pb)
{
    const RmamapPush *d = static_cast<const RmamapPush *>(data);
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        s += (Ps[i] - Pb[i]) * (Ps[i] - Pb[i]);
    // A deviation of (0.003, 0.004, 0) sums to 0.000025; with tolerance 0.01 the limit is 0.0001,
    // so the sample passes.
    return s > d->tol2;
}

} // namespace

extern "C" {

// Works on the squared lengths E and G and the dot product F of two partials. Returns 1 when they
// span no usable plane, else 0; det, if wanted, is filled in both cases.
int rma_eval_Jacobian(double E, double F, double G, double *det)
{
    const double EG = E * G, F2 = F * F;
    if (det)
        *det = EG - F2;
    // One partial is negligible beside the other. With both zero the comparison 0 >= 0 holds, so
    // that case counts as degenerate too.
    if (G * NUX_tol_mach >= E || G <= E * NUX_tol_mach)
        return 1;
    // Near-parallel test, relative to the larger product so that the surface's scale cancels. E 4,
    // F 0, G 9 gives 36 against a small fraction of 36: regular. E, F and G all 1 give 0:
    // degenerate.
    return std::fabs(EG - F2) <= NUX_tol_machsqrt * std::fmax(EG, F2) ? 1 : 0;
}

// Returns 0 for the ordinary normal, 1 for one found as a limit from the second partials, -1 for
// none. The second partials may be null as long as the point is regular.
int rma_eval_normal(int quadrant, const double *Su, const double *Sv, const double *Suu, const double *Suv,
                    const double *Svv, double *N)
{
    if (!Su || !Sv || !N)
        return -1;
    int r = 0;
    if (!rmamap_degenerate(Su, Sv)) {
        rmamap_cross(Su, Sv, N);
    } else {
        if (!Suu || !Suv || !Svv)
            return -1;
        static const double fq[4] = {1.0, -1.0, -1.0, 1.0}, gq[4] = {1.0, 1.0, -1.0, -1.0};
        const int q = (quadrant >= 1 && quadrant <= 4) ? quadrant - 1 : 0;
        const double f = fq[q], g = gq[q];
        double a[3], b[3], c1[3], c2[3];
        // Where Su x Sv vanishes, its first derivative along the quadrant's diagonal (f, g) gives
        // the limiting direction. With Su zero, Sv (1,0,0), Suv (0,1,0) and the rest zero,
        // quadrant 1 yields (0,0,-1) and quadrant 3 yields (0,0,1).
        for (int i = 0; i < 3; ++i) {
            a[i] = f * Suu[i] + g * Suv[i];
            b[i] = f * Suv[i] + g * Svv[i];
        }
        rmamap_cross(a, Sv, c1);
        rmamap_cross(Su, b, c2);
        for (int i = 0; i < 3; ++i)
            N[i] = c1[i] + c2[i];
        r = 1;
    }
    return rmamap_unit(N) ? r : -1;
}

int rma_eval_normal_partials(const double *Su, const double *Sv, const double *Suu, const double *Suv,
                             const double *Svv, double *Nu, double *Nv)
{
    if (!Nu || !Nv)
        return -1;
    // Cleared before the other checks, so these failures leave zero partials behind.
    std::memset(Nu, 0, 3 * sizeof(double));
    std::memset(Nv, 0, 3 * sizeof(double));
    // No quadrant limit is tried here: a degenerate point fails even where rma_eval_normal still
    // finds a normal.
    if (!Su || !Sv || !Suu || !Suv || !Svv || rmamap_degenerate(Su, Sv))
        return -1;
    double N[3], a[3], b[3], Xu[3], Xv[3];
    rmamap_cross(Su, Sv, N);
    const double L = rmamap_norm(N);
    if (!(L > 0.0))
        return -1;
    rmamap_cross(Suu, Sv, a);
    rmamap_cross(Su, Suv, b);
    for (int i = 0; i < 3; ++i)
        Xu[i] = a[i] + b[i];
    rmamap_cross(Suv, Sv, a);
    rmamap_cross(Su, Svv, b);
    for (int i = 0; i < 3; ++i)
        Xv[i] = a[i] + b[i];
    const double n[3] = {N[0] / L, N[1] / L, N[2] / L};
    const double pu = rmamap_dot(n, Xu), pv = rmamap_dot(n, Xv);
    // Derivative of a normalised vector: the part of Xu along n only changes the length, so it is
    // removed before dividing by L. On a cylinder of radius 2 with Su (0,2,0), Xu is (0,2,0) and L
    // is 2, giving Nu (0,1,0).
    for (int i = 0; i < 3; ++i) {
        Nu[i] = (Xu[i] - n[i] * pu) / L;
        Nv[i] = (Xv[i] - n[i] * pv) / L;
    }
    return 0;
}

// Writes V as a A + b B + c (A x B) and drops c, so a and b describe V's projection into the
// plane. A (2,0,0), B (0,1,0), V (4,3,5) gives a 2, b 3, returning 0.
int nux_vector_decompose3(const double *A, const double *B, const double *V, double *a, double *b)
{
    double C[3];
    rmamap_cross(A, B, C);
    bool ok = rmamap_dot(C, C) >= NUX_tol_mach;
    if (ok) {
        // Columns A, B, A x B; right-hand side V.
        double M[3][4];
        for (int i = 0; i < 3; ++i) {
            M[i][0] = A[i];
            M[i][1] = B[i];
            M[i][2] = C[i];
            M[i][3] = V[i];
        }
        for (int k = 0; k < 3 && ok; ++k) {
            // Partial pivoting: the largest remaining entry of the column becomes the divisor. A
            // pivot below the absolute threshold sends the call to the fallback instead of
            // dividing by it.
            int p = k;
            for (int i = k + 1; i < 3; ++i)
                if (std::fabs(M[i][k]) > std::fabs(M[p][k]))
                    p = i;
            if (std::fabs(M[p][k]) < NUX_tol_machsqrt) {
                ok = false;
                break;
            }
            if (p != k)
                for (int j = 0; j < 4; ++j) {
                    const double t = M[k][j];
                    M[k][j] = M[p][j];
                    M[p][j] = t;
                }
            for (int i = k + 1; i < 3; ++i) {
                const double f = M[i][k] / M[k][k];
                for (int j = k; j < 4; ++j)
                    M[i][j] -= f * M[k][j];
            }
        }
        if (ok) {
            double x[3];
            for (int k = 2; k >= 0; --k) {
                double s = M[k][3];
                for (int j = k + 1; j < 3; ++j)
                    s -= M[k][j] * x[j];
                x[k] = s / M[k][k];
            }
            *a = x[0];
            *b = x[1];
            return 0;
        }
    }
    // Fallback, reported as 1: only the vector with the larger dot product against V is kept, a
    // tie going to A. The value is a raw dot product, not a solved coefficient, so just its
    // direction is meaningful.
    const double av = rmamap_dot(A, V), bv = rmamap_dot(B, V);
    if (std::fabs(bv) <= std::fabs(av)) {
        *a = av;
        *b = 0.0;
    } else {
        *a = 0.0;
        *b = bv;
    }
    return 1;
}

// Returns 0 for a solved direction, 1 for an approximate one, -1 for none and -2 when the solution
// is very short. duv is a unit vector in each case but -1, -2 included.
int rma_pullback_offset_T(const double *T, double x, const double *Su, const double *Sv, const double *Suu,
                          const double *Suv, const double *Svv, double *duv)
{
    if (!T || !Su || !Sv || !duv)
        return -1;
    double A[3], B[3];
    bool fallback = false;
    std::memcpy(A, Su, sizeof A);
    std::memcpy(B, Sv, sizeof B);
    // At offset 0 the second partials are not read, so they may be null.
    if (x != 0.0) {
        double Nu[3], Nv[3];
        if (rma_eval_normal_partials(Su, Sv, Suu, Suv, Svv, Nu, Nv) == 0) {
            for (int i = 0; i < 3; ++i) {
                // Partials of the offset surface S + x N. For a cylinder of radius 2 and x 1, Su
                // (0,2,0) plus Nu (0,1,0) gives length 3, the partial at radius 3.
                A[i] += x * Nu[i];
                B[i] += x * Nv[i];
            }
        } else {
            fallback = true;
        }
    }
    double a = 0.0, b = 0.0;
    const int dr = nux_vector_decompose3(A, B, T, &a, &b);
    const double c = std::hypot(a, b);
    if (!(c > 0.0))
        return -1;
    duv[0] = a / c;
    duv[1] = b / c;
    if (c < 1e-10)
        return -2;
    return (dr != 0 || fallback) ? 1 : 0;
}

int rma_pullback_record_init(rma_pullback_rec *rec, NUX_SURFACE *srf)
{
    if (!rec)
        return -1;
    std::memset(rec, 0, sizeof *rec);
    rec->srf = srf;
    rec->tol = NUX_tol_dist;
    // Default searches; a caller may replace either slot after this call, since the pullback
    // reaches them only through the record.
    rec->local_fn = rmamap_local;
    rec->global_fn = rmamap_global;
    return srf ? nux_domain(srf, rec->dom) : -1;
}

int rma_pullback_P_and_T_guts(rma_pullback_rec *rec, const double *P, const double *T, int guess, double *uv,
                              double *duv)
{
    if (!rec || !rec->srf || !P || !uv)
        return -1;
    int code;
    // A negative guess means uv already holds the parameters: no search runs and only the
    // singular-edge code is worked out.
    if (guess < 0) {
        code = rmamap_sing_edge(rec, uv[0], uv[1]);
    } else {
        RmamapCtx ctx{{rmamap_fwd_local, rmamap_fwd_global, rec->srf}, rec};
        code = rma_clspt_srf_guts(&ctx.base, P, guess, uv);
        if (code < 0 || code > 4)
            return -1;
    }
    if (!T || !duv)
        return code;
    int tr = 0;
    // Tries the quadrants in turn until one gives a usable tangent. Only a positive evaluator
    // result leads on to the next quadrant; with 0 the first answer is final.
    for (int q = 1; q <= 4; ++q) {
        double d[18];
        const int ev = rmamap_eval2(rec->srf, uv[0], uv[1], q, d);
        if (ev < 0)
            return -2;
        double N[3] = {0.0, 0.0, 0.0};
        double x = 0.0;
        // x is the signed distance of P from the surface along the normal. Without a normal it
        // stays 0 and the tangent is decomposed against the surface itself.
        if (rma_eval_normal(q, d + 3, d + 6, d + 9, d + 12, d + 15, N) >= 0)
            x = (P[0] - d[0]) * N[0] + (P[1] - d[1]) * N[1] + (P[2] - d[2]) * N[2];
        tr = rma_pullback_offset_T(T, x, d + 3, d + 6, d + 9, d + 12, d + 15, duv);
        if (tr >= 0)
            break;
        if (ev == 0) {
            // A very short solution (-2) still filled duv and is accepted here; only a missing
            // direction fails.
            if (tr == -1)
                return -3;
            break;
        }
        if (q == 4)
            return -3;
    }
    // An approximate tangent is reported as 5 only when the point has code 0; a nonzero point code
    // takes precedence.
    if (code == 0 && tr > 0)
        return 5;
    return code;
}

int rma_pullback_P_and_T(const double *P, const double *T, NUX_SURFACE *srf, int guess, double *uv, double *duv)
{
    if (!srf)
        return -1;
    rma_pullback_rec rec;
    rma_pullback_record_init(&rec, srf);
    return rma_pullback_P_and_T_guts(&rec, P, T, guess, uv, duv);
}

// Returns 1 for a straight segment, 0 if not, -1 for an unusable spline. Only shape is judged,
// from the control points, so 1 says nothing about how the parameter runs along the segment. The
// dimension limit of 16 matches the fixed buffers.
int rma_is_line_segment(NUX_SPLINE *bs, double tol)
{
    if (!bs || bs->dim < 1 || bs->dim > 16 || !bs->node0 || !bs->noden)
        return -1;
    const int d = bs->dim;
    double dom[2], A[17], B[17];
    if (nux_domain(bs, dom) != 0 || nux_eval1_0(dom[0], bs, A) < 0 || nux_eval1_0(dom[1], bs, B) < 0)
        return 0;
    double L = 0.0;
    for (int i = 0; i < d; ++i)
        L += (B[i] - A[i]) * (B[i] - A[i]);
    L = std::sqrt(L);
    // Coinciding ends, as on a closed curve, give no direction to measure against.
    if (!(L > 0.0))
        return 0;
    double dir[16], M[16];
    for (int i = 0; i < d; ++i) {
        dir[i] = (B[i] - A[i]) / L;
        M[i] = 0.5 * (A[i] + B[i]);
    }
    const NUX_CNODE *last = rmamap_last_node(bs);
    for (NUX_CNODE *nd = bs->node0->next; nd && nd != last; nd = nd->next) {
        double Q[16];
        const double w = bs->rat ? nd->Pw[d] : 1.0;
        // Only rat -1 is divided by the weight; otherwise the stored coordinates are taken as they
        // are.
        for (int i = 0; i < d; ++i)
            Q[i] = (bs->rat == -1 && w != 0.0) ? nd->Pw[i] / w : nd->Pw[i];
        double r2 = 0.0, s = 0.0;
        for (int i = 0; i < d; ++i) {
            const double q = Q[i] - M[i];
            r2 += q * q;
            s += q * dir[i];
        }
        // Keeps control points from overrunning the ends: on a segment from 0 to 10 with tol 0.01
        // the limit is about 5.01 from the middle, so a point at 12, 7 away, fails.
        const double lim = (0.5 + NUX_tol_machsqrt) * L + tol;
        if (std::sqrt(r2) > lim)
            return 0;
        // Squared distance from the line by Pythagoras: an offset (3,4) along direction (1,0)
        // gives 25 - 9 = 16. Rounding can make it slightly negative, so it is compared squared,
        // without a root.
        const double off2 = r2 - s * s;
        const double band = tol + std::fabs(s) * NUX_tol_machsqrt;
        if (off2 > band * band)
            return 0;
    }
    return 1;
}

int rma_pushforward(void *pcurve, NUX_SURFACE *srf, double t0, const double *P0, const double *T0, double t1,
                    const double *P1, const double *T1, double tol, int max_depth, NUX_SPLINE **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    double dom[2];
    if (!pcurve || !srf || nux_domain(pcurve, dom) != 0 || !(t0 < t1))
        return -1;
    // The permitted overshoot grows with the domain's length but never falls below the knot
    // tolerance itself.
    const double slack = NUX_tol_knot * std::fmax(1.0, dom[1] - dom[0]);
    if (t0 < dom[0] - slack || t1 > dom[1] + slack)
        return -1;
    const double tm = 0.5 * (t0 + t1);
    double Pa[3], Ta[3], Pm[3], Tm[3], Pb[3], Tb[3];
    // The ends are evaluated from inside the interval, side 1 at t0 and -1 at t1, so a kink there
    // contributes the derivative belonging to this piece.
    if (rmamap_push_point(pcurve, srf, t0, 1, Pa, Ta) < 0 || rmamap_push_point(pcurve, srf, tm, 1, Pm, Tm) < 0 ||
        rmamap_push_point(pcurve, srf, t1, -1, Pb, Tb) < 0)
        return -1;
    // End data from the caller replaces the evaluated values, though the evaluation above must
    // succeed even when all four are given. Supplied tangents are rescaled to unit length below.
    if (P0)
        std::memcpy(Pa, P0, sizeof Pa);
    if (T0)
        std::memcpy(Ta, T0, sizeof Ta);
    if (P1)
        std::memcpy(Pb, P1, sizeof Pb);
    if (T1)
        std::memcpy(Tb, T1, sizeof Tb);
    rmamap_unit(Ta);
    rmamap_unit(Tm);
    rmamap_unit(Tb);
    RmamapPush data{pcurve, srf, tol * tol};
    const int dims[1] = {3};
    const double ta[1] = {t0}, tmid[1] = {tm}, tb[1] = {t1};
    NUX_SPLINE *res[1] = {nullptr};
    const int r = rma_fitter(rmamap_push_test, rmamap_push_eval, &data, 1, dims, nullptr, nullptr, ta, Pa, Ta,
                             tmid, Pm, Tm, tb, Pb, Tb, max_depth, 0, res);
    *out = res[0];
    // A positive code still hands the caller the spline that was built, without the clean-up
    // below.
    if (r != 0)
        return r;
    rma_improve_bs(res[0], 0, 0, 1, tol);
    if (res[0]->m > 1 && rma_is_line_segment(res[0], tol) == 1) {
        double kn[2], pts[6];
        if (nux_domain(res[0], kn) == 0) {
            // The end points are copied out before the fitted spline is deleted. The line keeps
            // the same parameter interval, and if it can't be built the fitted spline stays in out
            // and the result is still 0.
            std::memcpy(pts, res[0]->node0->Pw, 3 * sizeof(double));
            std::memcpy(pts + 3, rmamap_last_node(res[0])->Pw, 3 * sizeof(double));
            int err = 0;
            NUX_SPLINE *line = nux_bs_array(1, 1, kn, 0, pts, 3, 0, &err);
            if (line) {
                nux_delete(reinterpret_cast<void **>(out));
                *out = line;
            }
        }
    }
    return 0;
}

} // extern "C"
