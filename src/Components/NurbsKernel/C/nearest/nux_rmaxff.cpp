// A face-face intersection piece: the fitter's intersection mode over
// points refined onto both surfaces, with the deviations it reached.
#include "NurbsKernel/C/nearest/nux_rmaxff.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmafit.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"

namespace {

struct RmaxffData {
    double boxA[4], boxB[4];
    double tol2, conv2;
    double dmax[3]; // largest squared deviations: 3D, A, B (-1 none yet)
    NUX_SURFACE *srfA, *srfB;
};

double rmaxff_d2(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

double rmaxff_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void rmaxff_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

bool rmaxff_unit(double *a, int n)
{
    double l = 0.0;
    for (int i = 0; i < n; ++i)
        l += a[i] * a[i];
    l = std::sqrt(l);
    if (!(l > 0.0))
        return false;
    for (int i = 0; i < n; ++i)
        a[i] /= l;
    return true;
}

void rmaxff_clamp(double *uv, const double *box)
{
    uv[0] = std::fmin(std::fmax(uv[0], box[0]), box[2]);
    uv[1] = std::fmin(std::fmax(uv[1], box[1]), box[3]);
}

// The intersection point from guesses on A and B, in the plane through M
// normal to d: iterations (> 0) with T and the surface points; 0 no
// convergence in 17; -1 evaluation or parallel normals, -2 the common
// line parallel to the plane, -3 no tangent-plane step.
int rmaxff_refine(RmaxffData &D, double *uvA, double *uvB, const double *M, const double *d, double *T, double *pA,
                  double *pB)
{
    for (int it = 1; it <= 17; ++it) {
        rmaxff_clamp(uvA, D.boxA);
        rmaxff_clamp(uvB, D.boxB);
        double SuA[3], SvA[3], nA[3], SuB[3], SvB[3], nB[3];
        if (nux_eval2_1normal(uvA[0], uvA[1], D.srfA, 1, pA, SuA, SvA, nA) < 0 ||
            nux_eval2_1normal(uvB[0], uvB[1], D.srfB, 1, pB, SuB, SvB, nB) < 0)
            return -1;
        rmaxff_cross(nB, nA, T);
        if (rmaxff_dot(T, T) <= NUX_tol_mach || !rmaxff_unit(T, 3))
            return -1;
        double w[3];
        rmaxff_cross(T, nA, w);
        if (!rmaxff_unit(w, 3))
            return -1;
        const double wn = rmaxff_dot(w, nB);
        if (wn == 0.0)
            return -1;
        double s[3], dd[3];
        for (int i = 0; i < 3; ++i)
            dd[i] = pB[i] - pA[i];
        const double k = rmaxff_dot(dd, nB) / wn;
        for (int i = 0; i < 3; ++i)
            s[i] = pA[i] + k * w[i];
        const double td = rmaxff_dot(T, d);
        if (std::fabs(td) <= NUX_tol_machsqrt)
            return -2;
        double ms[3];
        for (int i = 0; i < 3; ++i)
            ms[i] = M[i] - s[i];
        const double h = rmaxff_dot(ms, d) / td;
        double Q[3];
        for (int i = 0; i < 3; ++i)
            Q[i] = s[i] + h * T[i];
        if (rmaxff_d2(Q, pA, 3) <= D.conv2 && rmaxff_d2(Q, pB, 3) <= D.conv2)
            return it;
        if (it == 17)
            break;
        double duv[2];
        if (!nux_tanpl_duv(Q, pA, SuA, SvA, duv))
            return -3;
        nux_set_duv(uvA, duv, D.boxA, D.srfA);
        if (!nux_tanpl_duv(Q, pB, SuB, SvB, duv))
            return -3;
        nux_set_duv(uvB, duv, D.boxB, D.srfB);
    }
    return 0;
}

// Guess on one surface: the 2D cubic between the neighbours' (u, v) with
// their tangents, inner points clamped into the box, at tau.
void rmaxff_guess(const double *Pl, const double *Tl, const double *Pr, const double *Tr, const double *box,
                  double tau, double *uv)
{
    double tl[2] = {Tl[0], Tl[1]}, tr[2] = {Tr[0], Tr[1]}, B1[2], B2[2];
    rmaxff_unit(tl, 2);
    rmaxff_unit(tr, 2);
    rma_cr_bez3_from_end_cond(2, Pl, tl, Pr, tr, B1, B2);
    rmaxff_clamp(B1, box);
    rmaxff_clamp(B2, box);
    rma_ev_bez3(2, Pl, B1, B2, Pr, tau, uv, nullptr);
}

int rmaxff_eval(int, int, void *data, int, const int *, const double *, const double *Pl, const double *Tl,
                const double *, const double *Pr, const double *Tr, double *, double *Ps, double *Ts)
{
    RmaxffData &D = *static_cast<RmaxffData *>(data);
    double M[3], d[3];
    for (int i = 0; i < 3; ++i) {
        M[i] = 0.5 * (Pl[i] + Pr[i]);
        d[i] = Pr[i] - Pl[i];
    }
    if (!rmaxff_unit(d, 3))
        return -1;
    static const double taus[5] = {0.5, 0.375, 0.625, 0.25, 0.75};
    double uvA[2], uvB[2], T[3], pA[3], pB[3];
    bool ok = false;
    for (double tau : taus) {
        rmaxff_guess(Pl + 3, Tl + 3, Pr + 3, Tr + 3, D.boxA, tau, uvA);
        rmaxff_guess(Pl + 5, Tl + 5, Pr + 5, Tr + 5, D.boxB, tau, uvB);
        if (rmaxff_refine(D, uvA, uvB, M, d, T, pA, pB) > 0) {
            ok = true;
            break;
        }
    }
    if (!ok)
        return -1;
    double duvA[2], duvB[2];
    if (rma_pullback_P_and_T(pA, T, D.srfA, -1, uvA, duvA) < 0 || rma_pullback_P_and_T(pB, T, D.srfB, -1, uvB, duvB) < 0)
        return -1;
    for (int i = 0; i < 3; ++i) {
        Ps[i] = 0.5 * (pA[i] + pB[i]);
        Ts[i] = T[i];
    }
    Ps[3] = uvA[0];
    Ps[4] = uvA[1];
    Ps[5] = uvB[0];
    Ps[6] = uvB[1];
    Ts[3] = duvA[0];
    Ts[4] = duvA[1];
    Ts[5] = duvB[0];
    Ts[6] = duvB[1];
    return 0;
}

int rmaxff_test(int depth, int max_depth, void *data, int, const int *, const double *Ps, const double *Pb)
{
    RmaxffData &D = *static_cast<RmaxffData *>(data);
    double e[3];
    e[0] = rmaxff_d2(Ps, Pb, 3);
    const bool last = depth >= max_depth;
    if (!last && e[0] > D.tol2)
        return 3;
    double A1[3], A2[3];
    if (nux_eval2_0(Ps[3], Ps[4], D.srfA, A1) < 0 || nux_eval2_0(Pb[3], Pb[4], D.srfA, A2) < 0)
        return 1;
    e[1] = rmaxff_d2(A1, A2, 3);
    if (!last && e[1] > D.tol2)
        return 1;
    if (nux_eval2_0(Ps[5], Ps[6], D.srfB, A1) < 0 || nux_eval2_0(Pb[5], Pb[6], D.srfB, A2) < 0)
        return 2;
    e[2] = rmaxff_d2(A1, A2, 3);
    if (!last && e[2] > D.tol2)
        return 2;
    for (int k = 0; k < 3; ++k)
        D.dmax[k] = std::fmax(D.dmax[k], e[k]);
    int code = 0;
    if (e[0] > D.tol2)
        code = 3;
    if (e[1] > D.tol2)
        code = 1;
    if (e[2] > D.tol2)
        code = 2;
    return code;
}

double rmaxff_deviation(double Dsq, bool ok, double tol)
{
    double dev;
    if (Dsq >= 0.0) {
        const double r = 2.0 * std::sqrt(Dsq);
        dev = ok ? std::fmin(r, tol) : (tol + r) * 10.0;
    } else {
        dev = ok ? tol : (tol + 1.0) * 1000.0;
    }
    if (dev <= NUX_tol_mach)
        return 0.0;
    if (dev < NUX_tol_dist)
        return 1.01 * NUX_tol_dist;
    return dev;
}

NUX_SPLINE *rmaxff_line(const double *a, const double *b, int d)
{
    const double L = std::sqrt(rmaxff_d2(a, b, d));
    const double kn[2] = {0.0, L < NUX_tol_knot + NUX_tol_dist ? 1.0 : L};
    double pts[6];
    std::memcpy(pts, a, sizeof(double) * d);
    std::memcpy(pts + d, b, sizeof(double) * d);
    int err = 0;
    return nux_bs_array(1, 1, kn, 0, pts, d, 0, &err);
}

// A spline straight within tol becomes the line of its end control points.
NUX_SPLINE *rmaxff_straighten(NUX_SPLINE *bs, double tol)
{
    if (!bs || bs->m <= 1 || rma_is_line_segment(bs, tol) != 1)
        return bs;
    double kn[2];
    if (nux_domain(bs, kn) != 0)
        return bs;
    const NUX_CNODE *last = bs->noden;
    for (int i = 1; i < bs->m && last->next && last->next->Pw; ++i)
        last = last->next;
    double pts[6];
    std::memcpy(pts, bs->node0->Pw, sizeof(double) * bs->dim);
    std::memcpy(pts + bs->dim, last->Pw, sizeof(double) * bs->dim);
    int err = 0;
    NUX_SPLINE *line = nux_bs_array(1, 1, kn, 0, pts, bs->dim, 0, &err);
    if (!line)
        return bs;
    nux_delete(reinterpret_cast<void **>(&bs));
    return line;
}

} // namespace

extern "C" {

int rma_xff_fit_piece(const double *P0, const double *T0, const double *P1, const double *T1, const double *uvA0,
                      const double *duvA0, const double *uvA1, const double *duvA1, const double *uvB0,
                      const double *duvB0, const double *uvB1, const double *duvB1, NUX_SURFACE *srfA,
                      NUX_SURFACE *srfB, const double *boxA, const double *boxB, double tol, NUX_CURVE **c3,
                      NUX_CURVE **cA, NUX_CURVE **cB, double *dev3, double *devA, double *devB)
{
    if (c3)
        *c3 = nullptr;
    if (cA)
        *cA = nullptr;
    if (cB)
        *cB = nullptr;
    if (!P0 || !T0 || !P1 || !T1 || !uvA0 || !duvA0 || !uvA1 || !duvA1 || !uvB0 || !duvB0 || !uvB1 || !duvB1 ||
        !srfA || !srfB || !boxA || !boxB || !c3 || !cA || !cB)
        return 2;
    tol = std::fmax(tol, 50.0 * NUX_tol_dist);
    RmaxffData D;
    std::memcpy(D.boxA, boxA, sizeof D.boxA);
    std::memcpy(D.boxB, boxB, sizeof D.boxB);
    D.tol2 = tol * tol;
    D.conv2 = D.tol2 * 1e-6;
    D.dmax[0] = D.dmax[1] = D.dmax[2] = -1.0;
    D.srfA = srfA;
    D.srfB = srfB;

    double Pa[7], Ta[7], Pb[7], Tb[7], Pm[7], Tm[7];
    std::memcpy(Pa, P0, 3 * sizeof(double));
    std::memcpy(Ta, T0, 3 * sizeof(double));
    std::memcpy(Pb, P1, 3 * sizeof(double));
    std::memcpy(Tb, T1, 3 * sizeof(double));
    std::memcpy(Pa + 3, uvA0, 2 * sizeof(double));
    std::memcpy(Ta + 3, duvA0, 2 * sizeof(double));
    std::memcpy(Pa + 5, uvB0, 2 * sizeof(double));
    std::memcpy(Ta + 5, duvB0, 2 * sizeof(double));
    std::memcpy(Pb + 3, uvA1, 2 * sizeof(double));
    std::memcpy(Tb + 3, duvA1, 2 * sizeof(double));
    std::memcpy(Pb + 5, uvB1, 2 * sizeof(double));
    std::memcpy(Tb + 5, duvB1, 2 * sizeof(double));
    const double t0[3] = {0.0, 0.0, 0.0}, tm[3] = {0.5, 0.5, 0.5}, t1[3] = {1.0, 1.0, 1.0};
    double ts[3] = {0.5, 0.5, 0.5};
    const int dims[3] = {3, 2, 2};
    NUX_SPLINE *out[3] = {nullptr, nullptr, nullptr};
    int fit = -1;
    if (rmaxff_eval(0, 7, &D, 3, dims, t0, Pa, Ta, t1, Pb, Tb, ts, Pm, Tm) == 0)
        fit = rma_fitter(rmaxff_test, rmaxff_eval, &D, 3, dims, nullptr, nullptr, t0, Pa, Ta, tm, Pm, Tm, t1, Pb,
                         Tb, 7, -3, out);
    double *devs[3] = {dev3, devA, devB};
    if (fit < 0 || !out[0] || !out[1] || !out[2]) {
        // No middle point (or no fit at all): straight lines, deviations
        // from the squared start value 1e200.
        for (NUX_SPLINE *&s : out)
            if (s)
                nux_delete(reinterpret_cast<void **>(&s));
        out[0] = rmaxff_line(Pa, Pb, 3);
        out[1] = rmaxff_line(Pa + 3, Pb + 3, 2);
        out[2] = rmaxff_line(Pa + 5, Pb + 5, 2);
        for (int k = 0; k < 3; ++k)
            if (devs[k])
                *devs[k] = rmaxff_deviation(1e200, false, tol);
        *c3 = nux_crv_bs(out[0]);
        *cA = nux_crv_bs(out[1]);
        *cB = nux_crv_bs(out[2]);
        return 2;
    }
    const bool ok = fit == 0;
    double dv[3];
    for (int k = 0; k < 3; ++k) {
        dv[k] = rmaxff_deviation(D.dmax[k], ok, tol);
        if (devs[k])
            *devs[k] = dv[k];
    }
    if (ok) {
        out[0] = rmaxff_straighten(out[0], 0.5 * std::fmin(tol, dv[0]));
        out[1] = rmaxff_straighten(out[1], 2.0 * NUX_tol_knot);
        out[2] = rmaxff_straighten(out[2], 2.0 * NUX_tol_knot);
    }
    *c3 = nux_crv_bs(out[0]);
    *cA = nux_crv_bs(out[1]);
    *cB = nux_crv_bs(out[2]);
    return ok ? 0 : 1;
}

} // extern "C"
