// 3D images of parameter-space curves.
#include "NurbsKernel/C/topomap/nux_uvxyz.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_uvcrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

namespace {

// First and last control points (nodes left of node0 carry none).
double *uvxyz_first_pw(NUX_SPLINE *bs)
{
    for (NUX_CNODE *nd = nux_cnd_bs_left(bs); nd; nd = nd->next)
        if (nd->Pw)
            return nd->Pw;
    return nullptr;
}

double *uvxyz_last_pw(NUX_SPLINE *bs)
{
    double *last = nullptr;
    for (NUX_CNODE *nd = nux_cnd_bs_left(bs); nd; nd = nd->next)
        if (nd->Pw)
            last = nd->Pw;
    return last;
}

// The exact iso curve when bs is one straight non-rational span running at
// constant u or v; null otherwise (the caller fits it).
NUX_SPLINE *uvxyz_iso_piece(NUX_SURFACE *srf, NUX_SPLINE *bs)
{
    if (bs->m != 1 || bs->n != 1 || bs->rat != 0 || bs->dim != 2)
        return nullptr;
    const double *P = uvxyz_first_pw(bs), *Q = uvxyz_last_pw(bs);
    if (!P || !Q || P == Q)
        return nullptr;
    int flag;
    if (std::fabs(P[0] - Q[0]) < NUX_tol_knot)
        flag = 0; // constant u, runs in v
    else if (std::fabs(P[1] - Q[1]) < NUX_tol_knot)
        flag = 1;
    else
        return nullptr;
    const double x = 0.5 * (P[flag] + Q[flag]);
    const double a = P[1 - flag], b = Q[1 - flag];
    if (std::fabs(b - a) < NUX_tol_knot)
        return nullptr;
    double d[2];
    if (nux_domain(bs, d) != 0)
        return nullptr;
    NUX_SPLINE *iso = nux_bs_srf_u_v(flag, x, srf, nullptr);
    if (!iso)
        return nullptr;
    NUX_SPLINE *piece = nux_bs_trim(std::fmin(a, b), std::fmax(a, b), iso);
    void *p = iso;
    nux_delete(&p);
    if (!piece)
        return nullptr;
    if (b < a && nux_bs_rev_dir(piece) != 0) {
        p = piece;
        nux_delete(&p);
        return nullptr;
    }
    nux_bs_chv_ln(piece, d[0], d[1]);
    return piece;
}

// Closes res when the input was closed and the image's ends meet within a
// tolerance relative to its size.
void uvxyz_close(NUX_CURVE *res)
{
    if (!res->bs0 || res->dim != 3)
        return;
    double mn[3], mx[3];
    double c = 1e-4;
    if (nux_box_get(res, mn, mx) == 0) {
        double E = 0.0;
        for (int i = 0; i < 3; ++i)
            E += (mx[i] - mn[i]) * (mx[i] - mn[i]);
        if (E < 1.0)
            c = 1e-4 * E;
    }
    if (c < NUX_tol_mach)
        c = NUX_tol_mach;
    NUX_SPLINE *first = res->bs0, *last = res->bs0->prev ? res->bs0->prev : res->bs0;
    double d0[2], d1[2], A[3], B[3];
    if (nux_domain(first, d0) != 0 || nux_domain(last, d1) != 0 || nux_eval1_0(d0[0], first, A) != 0 ||
        nux_eval1_0(d1[1], last, B) != 0)
        return;
    double dd = 0.0;
    for (int i = 0; i < 3; ++i)
        dd += (A[i] - B[i]) * (A[i] - B[i]);
    if (dd > c)
        return;
    if (nux_bs_mek(first, -1) != 0 || nux_bs_mek(last, 1) != 0)
        return;
    double *p = uvxyz_first_pw(first), *q = uvxyz_last_pw(last);
    if (!p || !q)
        return;
    // Write the midpoint through each end's own weight.
    const double wp = first->rat ? p[3] : 1.0, wq = last->rat ? q[3] : 1.0;
    for (int i = 0; i < 3; ++i) {
        const double M = 0.5 * (A[i] + B[i]);
        p[i] = first->rat < 0 ? M * wp : M;
        q[i] = last->rat < 0 ? M * wq : M;
    }
    nux_bs_changed(first, NUX_CHG_NODES);
    if (last != first)
        nux_bs_changed(last, NUX_CHG_NODES);
    nux_set_form_crv_value(res, 1);
}

} // namespace

extern "C" {

NUX_CURVE *nux_crv_srf_xyz_uv(NUX_SURFACE *srf, NUX_CURVE *uv_curve, double tol, int *flag)
{
    int dummy = 0;
    if (!flag)
        flag = &dummy;
    *flag = 0;
    NUX_CURVE *res = nux_bld_crv(3);
    if (!res)
        return nullptr;
    if (!srf || !uv_curve || uv_curve->dim != 2) {
        *flag = 1;
        return res;
    }
    NUX_SPLINE *bs = uv_curve->bs0;
    for (int i = 0; i < uv_curve->nbs && bs; ++i, bs = bs->next) {
        if (NUX_SPLINE *iso = uvxyz_iso_piece(srf, bs)) {
            nux_crv_app_bs(res, iso);
            continue;
        }
        // The fitter cuts its input into monotone pieces: give it a copy.
        NUX_SPLINE *cp = nux_bs_copy(bs, nullptr, nullptr);
        int st = 0;
        NUX_CURVE *fit = cp ? nux_crv_fit_bs_uv(cp, srf, tol, 0.0, &st) : nullptr;
        void *p = cp;
        if (cp)
            nux_delete(&p);
        if (st != 0 || !fit)
            *flag = 1;
        if (fit) {
            NUX_SPLINE *s = fit->bs0;
            for (int k = 0; k < fit->nbs && s; ++k, s = s->next)
                nux_crv_app_bs(res, nux_bs_copy(s, nullptr, nullptr));
            nux_db_crv(&fit);
        }
    }
    nux_set_form_crv_invalid(res);
    int form = nux_get_form_crv(res);
    if (nux_get_form_crv(uv_curve) == 1 && form < 1) {
        uvxyz_close(res);
        form = nux_get_form_crv(res);
    }
    if (form < 1)
        *flag = 2;
    return res;
}

} // extern "C"
