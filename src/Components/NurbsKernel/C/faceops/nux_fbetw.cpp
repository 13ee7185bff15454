// Faces between the two faces of a trimming edge.
#include "NurbsKernel/C/faceops/nux_fbetw.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

namespace {

NUX_SURFACE *fbetw_srf(NUX_FACE *f)
{
    return (f && f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID) ? static_cast<NUX_SURFACE *>(f->srf) : nullptr;
}

// Normal curvature of the face across direction d (the section by the
// plane normal to d), with the face's orientation.
bool fbetw_kappa(NUX_FACE *f, const double *uv, const double *d, double *k)
{
    NUX_SURFACE *S = fbetw_srf(f);
    if (!S)
        return false;
    int e = 0;
    nux_curva_srf_ns(uv[0], uv[1], d, 0, f->flipnorm, S, k, &e);
    return e == 0;
}

bool fbetw_at_pole(NUX_FACE *f, const double *uv)
{
    NUX_SURFACE *S = fbetw_srf(f);
    return S && nux_q_srf_at_pole(S, uv[0], uv[1]) != 0;
}

bool fbetw_normal(NUX_FACE *T, const double *uv, double *N)
{
    double S[3];
    return nux_eval_face_0_n(uv[0], uv[1], T, S, N) >= 0;
}

void fbetw_fail(int id, int loc, int *status) { nux_error(id, loc, NUX_ERR_DEGENERATE, 2, status); }

bool fbetw_tie(int flag, double delta)
{
    return delta > NUX_tol_dist || (flag && delta > -NUX_tol_dist);
}

// Curvature of a face along the parameter direction of the 3D direction w.
int fbetw_kappa_p(NUX_FACE *f, NUX_SNODE *data, const double *w, double *k)
{
    if (!data || !data->unext || !data->vnext)
        return 3;
    double duv[2];
    int e = 0;
    nux_set_ssx_pdir(w, data->unext->Pw, data->vnext->Pw, duv, &e);
    if (e)
        return 3;
    nux_curva_srf_pdir(duv[0], duv[1], f ? f->flipnorm : 0, data, k, &e);
    return e ? 2 : 0;
}

} // namespace

extern "C" {

int nux_f_betw_fe_ft(int flag, const double *t, const double *N_F, const double *N_C, NUX_FACE *F, NUX_FACE *C,
                     NUX_FACE *T, const double *uvF, const double *uvC, const double *uvT, int *status)
{
    if (!T)
        return 1;
    double NT[3];
    if (!fbetw_normal(T, uvT, NT)) {
        fbetw_fail(6877, 1, status);
        return 0;
    }
    const double m = NUX_tol_machsqrt;
    const double mt[3] = {-t[0], -t[1], -t[2]};
    double w1[3], w2[3];
    nux_V_AxB(t, N_F, w1);
    nux_V_AxB(t, NT, w2);
    const double d1 = nux_v_dot(w1, N_C, 3), d2 = nux_v_dot(w2, N_C, 3), d3 = nux_v_dot(w2, N_F, 3);
    // T folds back along C: which of the two bends away first
    auto test_a = [&]() {
        if (fbetw_at_pole(C, uvC) || fbetw_at_pole(T, uvT)) {
            fbetw_fail(6877, 3, status);
            return 0;
        }
        double kc, kt;
        if (!fbetw_kappa(C, uvC, t, &kc) || !fbetw_kappa(T, uvT, mt, &kt)) {
            fbetw_fail(6877, 2, status);
            return 0;
        }
        return kc + kt > 0.0 ? 1 : 0;
    };
    // T leaves tangent to F
    auto test_b = [&]() {
        if (fbetw_at_pole(F, uvF) || fbetw_at_pole(T, uvT)) {
            fbetw_fail(6877, 3, status);
            return 0;
        }
        double kf, kt;
        if (!fbetw_kappa(F, uvF, mt, &kf) || !fbetw_kappa(T, uvT, mt, &kt)) {
            fbetw_fail(6877, 2, status);
            return 0;
        }
        return fbetw_tie(flag, kf - kt) ? 1 : 0;
    };
    const double nn = nux_v_dot(N_C, NT, 3);
    if (d1 > 0.0) {
        if (d2 < -m)
            return 1;
        if (d2 <= m)
            return nn > 0.0 ? 1 : test_a();
        return d3 < -m ? 1 : d3 > m ? 0 : test_b();
    }
    if (d2 > m)
        return 0;
    if (d2 >= -m)
        return nn > 0.0 ? 0 : test_a();
    return d3 > m ? 0 : d3 < -m ? 1 : test_b();
}

int nux_f_betw_fe_ft_ovl(int flag, const double *t, const double *V, NUX_FACE *A, NUX_FACE *B, NUX_FACE *T,
                         const double *uvA, const double *uvB, const double *uvT, int *status)
{
    if (!T)
        return 1;
    double NT[3];
    if (!fbetw_normal(T, uvT, NT)) {
        fbetw_fail(6878, 1, status);
        return 0;
    }
    const double m = NUX_tol_machsqrt;
    double w[3];
    nux_V_AxB(t, NT, w);
    const double d = nux_v_dot(w, V, 3);
    if (d < -m)
        return 1;
    if (d > m)
        return 0;
    const double mt[3] = {-t[0], -t[1], -t[2]};
    double kt, k;
    if (!fbetw_kappa(T, uvT, mt, &kt)) {
        fbetw_fail(6878, 2, status);
        return 0;
    }
    if (nux_v_dot(V, NT, 3) > 0.0) {
        if (!fbetw_kappa(A, uvA, mt, &k)) {
            fbetw_fail(6878, 2, status);
            return 0;
        }
        return fbetw_tie(flag, k - kt) ? 1 : 0;
    }
    if (!fbetw_kappa(B, uvB, t, &k)) {
        fbetw_fail(6878, 2, status);
        return 0;
    }
    return k + kt > 0.0 ? 1 : 0;
}

int nux_f_betw_fe_ft_tan(int flag, const double *t, const double *V, const double *W, NUX_FACE *A, NUX_FACE *B,
                         NUX_FACE *T, NUX_SNODE *dataA, NUX_SNODE *dataB, const double *uvT, int *status)
{
    if (!T)
        return 1;
    double NT[3];
    if (!fbetw_normal(T, uvT, NT)) {
        fbetw_fail(6879, 1, status);
        return 0;
    }
    const double m = NUX_tol_machsqrt;
    const double mt[3] = {-t[0], -t[1], -t[2]};
    double w1[3], w2[3], w3[3];
    nux_V_AxB(t, V, w1);
    nux_V_AxB(t, NT, w2);
    nux_V_AxB(W, t, w3);
    double kA = 0.0, kB = 0.0, kT = 0.0;
    int loc = 0;
    // The curvatures, computed only where a decision needs them.
    auto need_a = [&]() { return loc || (loc = fbetw_kappa_p(A, dataA, w1, &kA)) == 0; };
    auto need_b = [&]() { return loc || (loc = fbetw_kappa_p(B, dataB, w3, &kB)) == 0; };
    auto need_t = [&]() { return loc || (fbetw_kappa(T, uvT, mt, &kT) ? true : ((loc = 2), false)); };
    auto failed = [&]() {
        fbetw_fail(6879, loc, status);
        return 0;
    };
    // A seam: the face across the edge is B itself, reached from the other
    // end of its closed direction. A lies between B's two sides only when
    // they leave it on opposite sides, each side read from its own end (B's
    // data at its uv, T at the twin's); one smooth face that A just touches
    // along the seam has both sides on the same side of A.
    if (T == B) {
        if (!need_a() || !need_b() || !need_t() || loc)
            return failed();
        const double s = nux_v_dot(V, W, 3) > 0.0 ? 1.0 : -1.0;
        auto side = [](double d) { return d > NUX_tol_dist ? 1 : d < -NUX_tol_dist ? -1 : 0; };
        const int sB = side(kA - s * kB), sT = side(kA - s * kT);
        if (sB && sT)
            return sB != sT ? 1 : 0;
        return flag ? 1 : 0;
    }
    if (nux_v_dot(V, W, 3) > 0.0) {
        const double d = nux_v_dot(w2, V, 3);
        if (d < -m)
            return 1;
        if (d > m)
            return 0;
        if (nux_v_dot(V, NT, 3) > 0.0) {
            if (!need_a() || !need_t() || loc)
                return failed();
            return fbetw_tie(flag, kA - kT) ? 1 : 0;
        }
        if (!need_b() || !need_t() || loc)
            return failed();
        return kB + kT > 0.0 ? 1 : 0;
    }
    if (!need_a() || !need_b() || loc)
        return failed();
    if (std::fabs(nux_v_dot(w2, W, 3)) > m || nux_v_dot(NT, W, 3) > 0.0)
        return kB + kA < 0.0 ? 1 : 0;
    if (!need_t() || loc)
        return failed();
    if (kB + kT < 0.0 && kB + kA >= 0.0)
        return 0;
    if (kB + kT >= 0.0 && kB + kA <= 0.0)
        return 1;
    return fbetw_tie(flag, kA - kT) ? 1 : 0;
}

} // extern "C"
