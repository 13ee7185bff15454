// Span data of intersection curves: pointers into the data points of a
// span, halves, chord-length parameters and the span's shape.
#include "NurbsKernel/C/ssxana/nux_fqd.h"

#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/ssx/nux_ssxcnorm.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

#include <algorithm>
#include <cmath>

namespace {

double fqd_dist3(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

// Distance of Q from the line through P along the unit direction T.
double fqd_ray_dist(const double *P, const double *T, const double *Q)
{
    // The cross product d x T has length |d| sin(angle), which is the distance only because T has
    // length 1; T is not normalised here. With P = (0,0,0), T = (1,0,0), Q = (5,3,0) the product
    // is (0,0,-3), so the distance is 3. The line runs both ways, so the sign of T does not
    // matter.
    double d[3], c[3];
    for (int k = 0; k < 3; ++k)
        d[k] = Q[k] - P[k];
    c[0] = d[1] * T[2] - d[2] * T[1];
    c[1] = d[2] * T[0] - d[0] * T[2];
    c[2] = d[0] * T[1] - d[1] * T[0];
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Where the tangent line q + s dq meets the line F + l n (n unit, normal to
// the chord): l, or false when the two are parallel.
bool fqd_meet(const double *q, const double *dq, const double *F, const double *n, double *l)
{
    const double dl = std::sqrt(dq[0] * dq[0] + dq[1] * dq[1]);
    if (dl == 0.0)
        return false;
    const double d[2] = {dq[0] / dl, dq[1] / dl};
    const double a = n[0] * d[0] + n[1] * d[1];
    // With both directions of unit length, a is the cosine of their angle and den its squared
    // sine, so the parallel test bounds the squared sine, not the angle.
    const double den = 1.0 - a * a;
    if (std::fabs(den) <= NUX_tol_machsqrt)
        return false;
    // Example: q = (0,0), dq = (1,1), F = (1,0), n = (0,1) gives a = 0.707, den = 0.5 and l =
    // (0.707 * 0.707 - 0) / 0.5 = 1, the height of the line y = x over x = 1.
    const double e[2] = {F[0] - q[0], F[1] - q[1]};
    *l = (a * (e[0] * d[0] + e[1] * d[1]) - (e[0] * n[0] + e[1] * n[1])) / den;
    return true;
}

// Shape of a span lying in a plane: d the in-plane direction across the
// chord, e a point of the chord; type 1 within tol, 2 a convex arc.
int fqd_planar_type(const double *P0, const double *T0, const double *Pm, const double *P1, const double *T1,
                    const double *d, const double *e, double tol)
{
    // Where the tangent ray P + s T meets the line e + l d.
    auto meet = [&](const double *P, const double *T, double *l) {
        // Same formula as fqd_meet, but T is used as it comes, so the caller's tangents must be
        // unit vectors. If the tangent leaves the plane slightly, l belongs to the point of e + l
        // d nearest to the tangent line.
        const double a = T[0] * d[0] + T[1] * d[1] + T[2] * d[2];
        const double den = 1.0 - a * a;
        if (std::fabs(den) <= NUX_tol_machsqrt)
            return false;
        double w[3];
        for (int k = 0; k < 3; ++k)
            w[k] = e[k] - P[k];
        *l = (a * (w[0] * T[0] + w[1] * T[1] + w[2] * T[2]) - (w[0] * d[0] + w[1] * d[1] + w[2] * d[2])) / den;
        return true;
    };
    double l = 0.0, m = 0.0;
    if (!meet(P0, T0, &l) || !meet(P1, T1, &m))
        return 0;
    // h is the height of the curve's middle over the chord, measured along d like l and m, the
    // heights where the two end tangents pass over e.
    const double h = (Pm[0] - e[0]) * d[0] + (Pm[1] - e[1]) * d[1] + (Pm[2] - e[2]) * d[2];
    const double side = 10.0 * NUX_tol_dist;
    if (std::fabs(l) < tol && std::fabs(m) < tol && std::fabs(h) < tol)
        return 1;
    // The middle must lie on the same side as both tangents and below the lower of them: l = 2, m
    // = 3 accepts h = 1 but not h = 2.5, which leaves the triangle.
    if (l > side && m > side && h > NUX_tol_dist && h < std::min(l, m) - NUX_tol_dist)
        return 2;
    // Mirror case for an arc on the other side of the chord, since d may point either way; max
    // picks the tangent height nearer the chord.
    if (l < -side && m < -side && h < -NUX_tol_dist && h > std::max(l, m) + NUX_tol_dist)
        return 2;
    return 0;
}

// Places tried for the middle point, as fractions from the span's start: the true middle first,
// then ever closer to the start. The first that works is kept.
const double fqd_fractions[4] = {0.5, 0.25, 0.125, 0.0625};

} // namespace

extern "C" {

// Sets only the caller's storage for the middle and the parameters; the end pointers come from
// nux_fqd_upd, and the shape types stay as they were.
void nux_fqd_init(double *Pm, double *Tm, double *uvmA, double *duvmA, double *uvmB, double *duvmB, double *t0,
                  double *tm, double *t1, NUX_FQD *rec)
{
    if (!rec)
        return;
    nux_fqd_Qm_add(Pm, Tm, uvmA, duvmA, uvmB, duvmB, tm, rec);
    rec->t0 = t0;
    rec->t1 = t1;
}

void nux_fqd_Qm_add(double *Pm, double *Tm, double *uvmA, double *duvmA, double *uvmB, double *duvmB, double *tm,
                    NUX_FQD *rec)
{
    if (!rec)
        return;
    rec->Pm = Pm;
    rec->Tm = Tm;
    rec->uvmA = uvmA;
    rec->duvmA = duvmA;
    rec->uvmB = uvmB;
    rec->duvmB = duvmB;
    rec->tm = tm;
}

// Keeps addresses and copies no data, so both points must outlive the record, and a later change
// to a point shows through it.
void nux_fqd_upd(NUX_XSSD *start, NUX_XSSD *end, NUX_FQD *rec)
{
    if (!rec || !start || !end)
        return;
    rec->P0 = start->V;
    rec->T0 = start->dV;
    rec->uv0A = start->A.pV;
    rec->duv0A = start->A.dpV;
    rec->uv0B = start->B.pV;
    rec->duv0B = start->B.dpV;
    rec->P1 = end->V;
    rec->T1 = end->dV;
    rec->uv1A = end->A.pV;
    rec->duv1A = end->A.dpV;
    rec->uv1B = end->B.pV;
    rec->duv1B = end->B.dpV;
}

void nux_fqd_split(const NUX_FQD *rec, NUX_FQD *first, NUX_FQD *last)
{
    if (!rec || !first || !last)
        return;
    *first = *rec;
    *last = *rec;
    // The halves share the old middle's storage as their common end, and both still carry it as
    // their middle too. Each needs new storage through nux_fqd_Qm_add before a middle is computed
    // for it, or the shared point would be overwritten. The parameter tm is shared as well: it is
    // t1 of the first half and t0 of the last.
    first->P1 = rec->Pm;
    first->T1 = rec->Tm;
    first->uv1A = rec->uvmA;
    first->duv1A = rec->duvmA;
    first->uv1B = rec->uvmB;
    first->duv1B = rec->duvmB;
    first->t1 = rec->tm;
    last->P0 = rec->Pm;
    last->T0 = rec->Tm;
    last->uv0A = rec->uvmA;
    last->duv0A = rec->duvmA;
    last->uv0B = rec->uvmB;
    last->duv0B = rec->duvmB;
    last->t0 = rec->tm;
}

void nux_fqd_intv_pl(NUX_FQD *rec)
{
    // The values are written through the pointers, so nothing changes unless all six are present.
    // With |P0 Pm| = 3 and |Pm P1| = 5 the result is t1 = 8 and tm = 4, not 3.
    if (!rec || !rec->P0 || !rec->Pm || !rec->P1 || !rec->t0 || !rec->tm || !rec->t1)
        return;
    *rec->t0 = 0.0;
    *rec->t1 = fqd_dist3(rec->P0, rec->Pm) + fqd_dist3(rec->Pm, rec->P1);
    *rec->tm = 0.5 * *rec->t1;
}

int nux_fqd_qtype(int a, int flag, NUX_FQD *rec, double tol)
{
    if (!rec)
        return 0;
    // The caller's type is taken without looking at the geometry: a = 1 gives type 2.
    if (a > 0 && flag) {
        rec->qtype = a + 1;
        return rec->qtype;
    }
    // Both end tangents must pass by the middle, and the middle tangent by both ends, so a middle
    // on the chord with a turned tangent is not taken as straight. A missing pointer gives 0
    // rather than an error.
    const bool straight = rec->P0 && rec->Pm && rec->P1 && rec->T0 && rec->Tm && rec->T1 &&
                          fqd_ray_dist(rec->P0, rec->T0, rec->Pm) < tol &&
                          fqd_ray_dist(rec->P1, rec->T1, rec->Pm) < tol &&
                          fqd_ray_dist(rec->Pm, rec->Tm, rec->P0) < tol && fqd_ray_dist(rec->Pm, rec->Tm, rec->P1) < tol;
    rec->qtype = straight ? 1 : 0;
    return rec->qtype;
}

int nux_fqd_pqtype(int index, NUX_FQD *rec, int *status)
{
    if (status)
        *status = 0;
    if (!rec)
        return 0;
    // A reference, so the assignments below store the type in the record; it is cleared first, and
    // every early return leaves 0.
    int &type = index == 0 ? rec->pqtypeA : rec->pqtypeB;
    type = 0;
    const double *uv0 = index == 0 ? rec->uv0A : rec->uv0B, *uvm = index == 0 ? rec->uvmA : rec->uvmB;
    const double *uv1 = index == 0 ? rec->uv1A : rec->uv1B;
    const double *d0 = index == 0 ? rec->duv0A : rec->duv0B, *d1 = index == 0 ? rec->duv1A : rec->duv1B;
    if (!uv0 || !uvm || !uv1 || !d0 || !d1) {
        if (status)
            *status = 1;
        return 0;
    }
    const double cx = uv1[0] - uv0[0], cy = uv1[1] - uv0[1], cl = std::sqrt(cx * cx + cy * cy);
    if (cl == 0.0) {
        if (status)
            *status = 1;
        return 0;
    }
    // n is the chord direction turned a quarter turn to the left, so positive heights lie left of
    // the chord.
    const double c[2] = {cx / cl, cy / cl}, n[2] = {-c[1], c[0]};
    const double s = (uvm[0] - uv0[0]) * c[0] + (uvm[1] - uv0[1]) * c[1];
    // F is the foot of the middle point on the chord line. For uv0 = (0,0), uvm = (2,1), uv1 =
    // (4,0) it is (2,0) with h = 1; end directions (1,1) and (1,-1) give l = m = 2, hence type 2.
    const double F[2] = {uv0[0] + s * c[0], uv0[1] + s * c[1]};
    double l = 0.0, m = 0.0;
    // A tangent square to the chord never crosses that line at one point; the span stays type 0
    // and *status stays 0.
    if (!fqd_meet(uv0, d0, F, n, &l) || !fqd_meet(uv1, d1, F, n, &m))
        return 0;
    const double h = (uvm[0] - F[0]) * n[0] + (uvm[1] - F[1]) * n[1];
    const double e = 10.0 * NUX_tol_dist10;
    if (std::fabs(l) < e && std::fabs(m) < e && std::fabs(h) < e)
        type = 1;
    else if (l > NUX_tol_dist10 && m > NUX_tol_dist10 && h > NUX_tol_dist && h < std::min(l, m) - NUX_tol_dist)
        type = 2;
    else if (l < -NUX_tol_dist10 && m < -NUX_tol_dist10 && h < -NUX_tol_dist && h > std::max(l, m) + NUX_tol_dist)
        type = 2;
    return type;
}

int nux_fqd_Qm_set(const double *Q, const double *N, NUX_SRFDAT *sdA, NUX_SRFDAT *sdB, NUX_FQD *rec, int *status)
{
    if (status)
        *status = 0;
    // *t0 and *t1 must already hold the span's interval, because tm is computed from them.
    if (!Q || !N || !sdA || !sdB || !rec || !rec->Pm || !rec->Tm || !rec->uvmA || !rec->uvmB || !rec->duvmA ||
        !rec->duvmB || !rec->tm || !rec->t0 || !rec->t1 || !rec->uv0A || !rec->uv1A || !rec->uv0B ||
        !rec->uv1B || !rec->duv0A || !rec->duv1A || !rec->duv0B || !rec->duv1B) {
        if (status)
            *status = 1;
        return 0;
    }
    // Only a failed iteration moves on to the next fraction; once a point is found, a failure in
    // the steps after it ends the search with 0.
    for (double f : fqd_fractions) {
        nux_qm_init_uv(f, rec->uv0A, rec->duv0A, rec->uv1A, rec->duv1A, sdA->uv);
        nux_qm_init_uv(f, rec->uv0B, rec->duv0B, rec->uv1B, rec->duv1B, sdB->uv);
        double X[3];
        if (nux_x_sspl_it(sdA, sdB, Q, N, X, 0.01 * NUX_tol_dist) <= 0)
            continue;
        if (!nux_eval_srfd_spsp(sdA) || !nux_eval_srfd_spsp(sdB))
            return 0;
        double T[3];
        if (nux_set_ssx_dir(sdB->N, sdA->N, T) != 0)
            return 0;
        int err = 0;
        double dA[2], dB[2];
        nux_set_ssx_pdir(T, sdA->Su, sdA->Sv, dA, &err);
        if (!err)
            nux_set_ssx_pdir(T, sdB->Su, sdB->Sv, dB, &err);
        if (err)
            return 0;
        // The record is written only after every step has succeeded, so a return of 0 leaves its
        // middle data as they were, though sdA and sdB have changed. Pm is halfway between the two
        // surface points. tm follows the fraction: f = 0.25 on the interval 0 to 8 gives 2.
        for (int k = 0; k < 3; ++k) {
            rec->Pm[k] = 0.5 * (sdA->P[k] + sdB->P[k]);
            rec->Tm[k] = T[k];
        }
        for (int k = 0; k < 2; ++k) {
            rec->uvmA[k] = sdA->uv[k];
            rec->uvmB[k] = sdB->uv[k];
            rec->duvmA[k] = dA[k];
            rec->duvmB[k] = dB[k];
        }
        *rec->tm = *rec->t0 + f * (*rec->t1 - *rec->t0);
        return 1;
    }
    // No fraction converged; *status is still 0, as it reports missing input only.
    return 0;
}

int nux_fqd_Qm_set_pl(int index, NUX_SRFDAT *sdA, NUX_SRFDAT *sdB, NUX_SURFACE *srfA, NUX_SURFACE *srfB, double tol,
                      NUX_FQD *rec, int *status)
{
    if (status)
        *status = 0;
    if ((index != 1 && index != 2) || !sdA || !sdB || !srfA || !srfB || !rec || !rec->P0 || !rec->P1 || !rec->T0 ||
        !rec->T1 || !rec->Pm || !rec->Tm || !rec->tm || !rec->t0 || !rec->t1 || !rec->uvmA || !rec->uvmB ||
        !rec->duvmA || !rec->duvmB) {
        if (status)
            *status = 1;
        return 0;
    }
    // pl is the plane's record and cv the other surface's. The search runs in the parameters of cv
    // alone; the plane's (u, v) are found from the finished point at the end.
    NUX_SRFDAT *pl = index == 1 ? sdA : sdB, *cv = index == 1 ? sdB : sdA;
    NUX_SURFACE *plS = index == 1 ? srfA : srfB;
    const double *uv0 = index == 1 ? rec->uv0B : rec->uv0A, *uv1 = index == 1 ? rec->uv1B : rec->uv1A;
    const double *du0 = index == 1 ? rec->duv0B : rec->duv0A, *du1 = index == 1 ? rec->duv1B : rec->duv1A;
    double *uvm_c = index == 1 ? rec->uvmB : rec->uvmA, *duvm_c = index == 1 ? rec->duvmB : rec->duvmA;
    double *uvm_p = index == 1 ? rec->uvmA : rec->uvmB, *duvm_p = index == 1 ? rec->duvmA : rec->duvmB;
    if (!uv0 || !uv1 || !du0 || !du1 || !pl->N || !cv->uv) {
        if (status)
            *status = 1;
        return 0;
    }
    double S[4];
    // Cleared first so that an evaluation that yields no normal fails the length test below. One
    // normal at the middle serves the whole plane.
    pl->N[0] = pl->N[1] = pl->N[2] = 0.0;
    nux_eval_srf_norm_mid(plS, S, pl->N);
    if (pl->N[0] * pl->N[0] + pl->N[1] * pl->N[1] + pl->N[2] * pl->N[2] < 0.25)
        return 0;
    double chord[3], d[3];
    for (int k = 0; k < 3; ++k)
        chord[k] = rec->P1[k] - rec->P0[k];
    // d = N x chord lies in the plane and square to the chord: N = (0,0,1) and chord (4,0,0) give
    // (0,4,0), then (0,1,0) once normalised. A chord too short to give a direction ends the
    // search.
    d[0] = pl->N[1] * chord[2] - pl->N[2] * chord[1];
    d[1] = pl->N[2] * chord[0] - pl->N[0] * chord[2];
    d[2] = pl->N[0] * chord[1] - pl->N[1] * chord[0];
    const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (dl <= NUX_tol_dist)
        return 0;
    for (int k = 0; k < 3; ++k)
        d[k] /= dl;
    const bool power = cv->srf && (cv->srf->stype == NUX_POWER || cv->srf->stype == NUX_POWER01);
    bool found = false;
    for (double f : fqd_fractions) {
        double e[3];
        for (int k = 0; k < 3; ++k)
            e[k] = rec->P0[k] + f * chord[k];
        nux_qm_init_uv(f, uv0, du0, uv1, du1, cv->uv);
        const int hit = power ? nux_x_spsp_ray_it(cv, e, d, 0.01 * NUX_tol_dist)
                              : nux_x_srf_ray_it(cv, e, d, 0.01 * NUX_tol_dist);
        // Unlike in nux_fqd_Qm_set, any failure in this loop moves on to the next fraction.
        if (hit <= 0 || !nux_eval_srfd_spsp(cv))
            continue;
        // The normals are put back in surface order whichever one is the plane, so nux_set_ssx_dir
        // gets B before A as in nux_fqd_Qm_set.
        const double *nA = index == 1 ? pl->N : cv->N, *nB = index == 1 ? cv->N : pl->N;
        double T[3];
        if (nux_set_ssx_dir(nB, nA, T) != 0)
            continue;
        int err = 0;
        double dc[2];
        nux_set_ssx_pdir(T, cv->Su, cv->Sv, dc, &err);
        if (err)
            continue;
        for (int k = 0; k < 3; ++k) {
            rec->Pm[k] = cv->P[k];
            rec->Tm[k] = T[k];
        }
        uvm_c[0] = cv->uv[0], uvm_c[1] = cv->uv[1];
        duvm_c[0] = dc[0], duvm_c[1] = dc[1];
        rec->qtype = fqd_planar_type(rec->P0, rec->T0, rec->Pm, rec->P1, rec->T1, d, e, tol);
        // tm divides the interval in the ratio of the two chords: a = 3, b = 5 on 0 to 8 gives tm
        // = 3. When both lengths are zero the middle of the interval is used, avoiding 0 / 0.
        const double a = fqd_dist3(rec->P0, rec->Pm), b = fqd_dist3(rec->Pm, rec->P1);
        *rec->tm = *rec->t0 + (a + b > 0.0 ? (*rec->t1 - *rec->t0) * a / (a + b) : 0.5 * (*rec->t1 - *rec->t0));
        found = true;
        break;
    }
    if (!found)
        return 0;
    // The plane's middle (u, v) and its direction there.
    double u = 0.5, v = 0.5;
    // From here on a return of 0 comes after Pm, Tm, tm, qtype and the other surface's middle data
    // have been written, so on failure the caller cannot count on their old values.
    int err = 0;
    if (!nux_pt_on_srf(plS, rec->Pm, &u, &v, tol, &err) || err)
        return 0;
    uvm_p[0] = u, uvm_p[1] = v;
    int derr = 0;
    if (!nux_srf_dV_map_duv(plS, rec->Tm, u, v, duvm_p, &derr) || derr)
        return 0;
    return 1;
}

} // extern "C"
