// Contours, silhouettes and draft curves: each is the zero set of a
// scalar patch built span by span from the surface's homogeneous Bezier
// patch, traced and fitted by the zero-contour engine.
#include "NurbsKernel/C/ssxana/nux_contour.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/ssxana/nux_zcalg.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/ssxana/nux_zcfit.h"
#include "NurbsKernel/C/ssxana/nux_zcfit2.h"

#include <cmath>

namespace {

NUX_SURFACE *contour_dot(NUX_SURFACE *patch, void *data) { return nux_bez_dot(patch, static_cast<double *>(data)); }
NUX_SURFACE *contour_dot_fast(NUX_SURFACE *patch, void *data)
{
    return nux_bez_dot_fast(patch, static_cast<double *>(data));
}
// Euclidean control point (i, j) of a span patch, homogeneous or not.
void contour_pt(const NUX_SURFACE *s, int i, int j, double *P)
{
    const double *Pw = nux_snd_ij(s, i, j)->Pw;
    const bool hom = s->ratu == -1 || s->ratv == -1;
    for (int k = 0; k < 3; ++k)
        P[k] = hom ? Pw[k] / Pw[s->dim] : Pw[k];
}

// Edge e (0 v low, 1 u high, 2 v high, 3 u low) of the span patch
// collapsed to one point.
bool contour_collapsed(const NUX_SURFACE *s, int e)
{
    const bool along_u = e == 0 || e == 2;
    const int n = along_u ? s->mu : s->mv, fixed = e == 1 ? s->mu : e == 2 ? s->mv : 0;
    double P0[3], P[3];
    contour_pt(s, along_u ? 0 : fixed, along_u ? fixed : 0, P0);
    for (int k = 1; k <= n; ++k) {
        contour_pt(s, along_u ? k : fixed, along_u ? fixed : k, P);
        if (nux_v_dist(P, P0, 3) > NUX_tol_dist)
            return false;
    }
    return true;
}

// A normal-based function vanishes along every collapsed edge of its
// patch, where the normal is undefined; that zero line is no part of the
// contour and hides the real one from the engine where both meet a cell.
// Along such an edge the function is (edge parameter) x g in Bernstein
// form, and g (one degree lower) keeps the rest of the zero set.
NUX_SURFACE *contour_drop_collapsed(NUX_SURFACE *patch, NUX_SURFACE *f)
{
    for (int e = 0; f && e < 4; ++e) {
        const bool along_u = e == 0 || e == 2; // the edge row runs along u
        const int m = f->mu, n = f->mv, deg = along_u ? n : m;
        if (deg < 2 || !contour_collapsed(patch, e))
            continue;
        double big = 0.0, edge = 0.0;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= m; ++i) {
                const double v = std::fabs(nux_snd_ij(f, i, j)->Pw[0]);
                big = std::fmax(big, v);
                if ((e == 0 && j == 0) || (e == 2 && j == n) || (e == 3 && i == 0) || (e == 1 && i == m))
                    edge = std::fmax(edge, v);
            }
        if (!(big > 0.0) || edge > 1e-12 * big)
            continue;
        NUX_SURFACE *g = nux_bld_srf_Bez(1, NUX_BEZIER, along_u ? m : m - 1, along_u ? n - 1 : n, 0, 0, 0, 0);
        if (!g)
            continue;
        for (int j = 0; j <= g->mv; ++j)
            for (int i = 0; i <= g->mu; ++i) {
                double v = 0.0;
                if (e == 0)
                    v = nux_snd_ij(f, i, j + 1)->Pw[0] * n / (j + 1);
                else if (e == 2)
                    v = nux_snd_ij(f, i, j)->Pw[0] * n / (n - j);
                else if (e == 3)
                    v = nux_snd_ij(f, i + 1, j)->Pw[0] * m / (i + 1);
                else
                    v = nux_snd_ij(f, i, j)->Pw[0] * m / (m - i);
                nux_snd_ij(g, i, j)->Pw[0] = v;
            }
        nux_delete(&f);
        f = g;
    }
    return f;
}

// A normal-based function grows with the span (as N = Su x Sv, or its
// square): on small spans its values fall under the engine's absolute
// thresholds, so it is scaled up by the size of the partials' control
// polygons (a bound of |Su| |Sv|). It is never scaled down, which would
// loosen those thresholds on large spans.
NUX_SURFACE *contour_scaled(NUX_SURFACE *patch, NUX_SURFACE *f, int power)
{
    if (!f || !patch)
        return f;
    double du = 0.0, dv = 0.0, P[3], Q[3];
    for (int j = 0; j <= patch->mv; ++j)
        for (int i = 0; i <= patch->mu; ++i) {
            contour_pt(patch, i, j, P);
            if (i < patch->mu) {
                contour_pt(patch, i + 1, j, Q);
                du = std::fmax(du, nux_v_dist(P, Q, 3));
            }
            if (j < patch->mv) {
                contour_pt(patch, i, j + 1, Q);
                dv = std::fmax(dv, nux_v_dist(P, Q, 3));
            }
        }
    const double big = patch->mu * du * patch->mv * dv;
    if (!(big > 0.0) || big >= 1.0)
        return f;
    const double scale = power == 2 ? 1.0 / (big * big) : 1.0 / big;
    if (!std::isfinite(scale))
        return f;
    for (int j = 0; j <= f->mv; ++j)
        for (int i = 0; i <= f->mu; ++i)
            nux_snd_ij(f, i, j)->Pw[0] *= scale;
    return f;
}

NUX_SURFACE *contour_normal(NUX_SURFACE *patch, void *data)
{
    return contour_drop_collapsed(patch, contour_scaled(patch, nux_bez_normal(patch, static_cast<double *>(data)), 1));
}
NUX_SURFACE *contour_draft(NUX_SURFACE *patch, void *data)
{
    return contour_drop_collapsed(patch, contour_scaled(patch, nux_bez_draft(patch, static_cast<double *>(data)), 2));
}

// A fresh header on srf, or null with status 1 when there is no surface.
NUX_XSS_3D_HEADER *contour_header(NUX_SURFACE *srf, double tol, int *status)
{
    if (status)
        *status = 0;
    if (!srf) {
        if (status)
            *status = 1;
        return nullptr;
    }
    return nux_bld_ssxh(nullptr, srf, nullptr, nullptr, nullptr, tol);
}

NUX_SURFACE *contour_run(NUX_XSS_3D_HEADER *header, nux_zero_derive_fn fn, double *data, int fit, int *status)
{
    if (status)
        *status = 0;
    if (!header)
        return nullptr;
    if (!data) {
        if (status)
            *status = 1;
        return static_cast<NUX_SURFACE *>(header->srfB);
    }
    return nux_derived_srf_zero(header, fn, data, fit, status);
}

} // namespace

extern "C" {

NUX_XSS_3D_HEADER *nux_srf_contour(NUX_SURFACE *srf, const double *P0, const double *V, double tol, int *status)
{
    NUX_XSS_3D_HEADER *h = P0 && V ? contour_header(srf, tol, status) : nullptr;
    if (!h) {
        if (status)
            *status = 1;
        return nullptr;
    }
    double plane[4] = {V[0], V[1], V[2], -nux_v_dot(V, P0, 3)};
    // Rational patches of degree 5 or less take the sign test before any
    // patch is built.
    const bool fast = (srf->ratu || srf->ratv) && srf->dim == 3 && srf->mu <= 5 && srf->mv <= 5;
    nux_derived_srf_zero(h, fast ? contour_dot_fast : contour_dot, plane, 1, status);
    return h;
}

NUX_XSS_3D_HEADER *nux_srf_horizon(NUX_SURFACE *srf, const double *E, int perspective, double tol, int *status)
{
    NUX_XSS_3D_HEADER *h = E ? contour_header(srf, tol, status) : nullptr;
    if (!h) {
        if (status)
            *status = 1;
        return nullptr;
    }
    double eye[4] = {E[0], E[1], E[2], perspective ? 1.0 : 0.0};
    nux_derived_srf_zero(h, contour_normal, eye, 1, status);
    return h;
}

NUX_SURFACE *nux_contour(double *plane, NUX_XSS_3D_HEADER *header, int fit, int *status)
{
    return contour_run(header, contour_dot, plane, fit, status);
}

NUX_SURFACE *nux_horizon(double *eye, NUX_XSS_3D_HEADER *header, int fit, int *status)
{
    return contour_run(header, contour_normal, eye, fit, status);
}

NUX_XSS_HEADER *nux_srf_contour_2crv(NUX_SURFACE *srf, const double *P0, const double *V, double tol, int *status)
{
    if (status)
        *status = 0;
    if (!srf || !P0 || !V) {
        if (status)
            *status = 1;
        return nullptr;
    }
    NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(nullptr, srf, tol, tol, nullptr, nullptr, nullptr);
    double plane[4] = {V[0], V[1], V[2], -nux_v_dot(V, P0, 3)};
    nux_derived_srf_zero2(h, contour_dot, plane, 1, status);
    return h;
}

void nux_contour_2crv(double *plane, NUX_XSS_HEADER *Hsegs, int fit, int *status)
{
    if (status)
        *status = 0;
    if (!plane) {
        if (status)
            *status = 1;
        return;
    }
    nux_derived_srf_zero2(Hsegs, contour_dot, plane, fit, status);
}

void nux_horizon_2crv(double *eye, NUX_XSS_HEADER *Hsegs, int fit, int *status)
{
    if (status)
        *status = 0;
    if (!eye) {
        if (status)
            *status = 1;
        return;
    }
    nux_derived_srf_zero2(Hsegs, contour_normal, eye, fit, status);
}

NUX_SURFACE *nux_draft(const double *dir, double angle, NUX_XSS_3D_HEADER *header, int fit, int *status)
{
    if (status)
        *status = 0;
    if (!header)
        return nullptr;
    double data[4] = {0, 0, 0, std::cos(angle)};
    if (dir)
        data[0] = dir[0], data[1] = dir[1], data[2] = dir[2];
    if (!dir || !nux_V_norm(data, 3)) {
        int st = NUX_ERR_DEGENERATE;
        if (nux_error)
            nux_error(0, 1, NUX_ERR_DEGENERATE, 2, &st);
        if (status)
            *status = NUX_ERR_DEGENERATE;
        return static_cast<NUX_SURFACE *>(header->srfB);
    }
    // At 90 degrees the draft function is (N.D)^2, a zero without a sign
    // change that the engine cannot trace; N.D has the same zero set.
    if (std::fabs(data[3]) < NUX_tol_mach10) {
        data[3] = 0.0;
        return contour_run(header, contour_normal, data, fit, status);
    }
    return contour_run(header, contour_draft, data, fit, status);
}

} // extern "C"
