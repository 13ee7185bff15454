// 3D images of parameter-space curves.
#include "NurbsKernel/C/topomap/nux_uvxyz.h"

#include <cmath>
#include <vector>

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

// The surface point of bs at t and its derivative in t; side -1 from the
// left.
bool uvxyz_image(NUX_SURFACE *srf, NUX_SPLINE *bs, double t, int side, double *X, double *D)
{
    double uv[3], duv[3], Su[3], Sv[3];
    if ((side < 0 ? nux_evalb1_1(t, bs, uv, duv) : nux_eval1_1(t, bs, uv, duv)) < 0 ||
        nux_eval2_1(uv[0], uv[1], srf, X, Su, Sv) < 0)
        return false;
    for (int i = 0; i < 3; ++i)
        D[i] = duv[0] * Su[i] + duv[1] * Sv[i];
    return true;
}

double uvxyz_d(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Largest distance between the spline c and the image of bs at equal
// parameters, over dense samples; a huge value when they cannot be
// compared.
double uvxyz_param_gap(NUX_SURFACE *srf, NUX_SPLINE *bs, void *c)
{
    double d[2];
    if (!c || nux_domain(bs, d) != 0)
        return HUGE_VAL;
    const int k = 16 + 4 * bs->n;
    double worst = 0.0;
    for (int i = 0; i <= k; ++i) {
        const double t = d[0] + (d[1] - d[0]) * i / k;
        double X[3], D[3], C[4];
        if (!uvxyz_image(srf, bs, t, 1, X, D) || nux_eval1_0(t, c, C) < 0)
            return HUGE_VAL;
        worst = std::fmax(worst, uvxyz_d(X, C));
    }
    return worst;
}

// A cubic Hermite segment of the image over [a, b] (control points after
// P0): true when it lies within tol of the image at equal parameters.
bool uvxyz_hermite(NUX_SURFACE *srf, NUX_SPLINE *bs, double a, double b, const double *P0, const double *D0,
                   const double *P1, const double *D1, double tol, double *cp)
{
    const double h = b - a;
    for (int i = 0; i < 3; ++i) {
        cp[i] = P0[i] + h / 3.0 * D0[i];
        cp[3 + i] = P1[i] - h / 3.0 * D1[i];
        cp[6 + i] = P1[i];
    }
    for (double f : {0.25, 0.5, 0.75}) {
        double X[3], D[3], B[3];
        if (!uvxyz_image(srf, bs, a + f * h, 1, X, D))
            return false;
        const double g = 1.0 - f;
        for (int i = 0; i < 3; ++i)
            B[i] = g * g * g * P0[i] + 3.0 * g * g * f * cp[i] + 3.0 * g * f * f * cp[3 + i] + f * f * f * P1[i];
        if (uvxyz_d(X, B) > tol)
            return false;
    }
    return true;
}

// The image of bs as cubic Hermite segments between its knots, halved
// until each follows the image within tol at equal parameters (C0 at
// kinks of bs); null when the halving does not converge.
NUX_SPLINE *uvxyz_hermite_bs(NUX_SURFACE *srf, NUX_SPLINE *bs, double tol)
{
    std::vector<double> brk;
    for (NUX_CNODE *n = bs->node0; n; n = n->next) {
        if (!n->t)
            continue;
        if (brk.empty() || *n->t > brk.back())
            brk.push_back(*n->t);
        if (n == bs->noden)
            break;
    }
    if (brk.size() < 2)
        return nullptr;
    std::vector<double> knots, pts;
    const double span = brk.back() - brk.front();
    for (size_t k = 0; k + 1 < brk.size(); ++k) {
        // Work stack of pending intervals, kept in order.
        std::vector<double> ends = {brk[k + 1]};
        double a = brk[k];
        double Pa[3], Da[3];
        if (!uvxyz_image(srf, bs, a, 1, Pa, Da))
            return nullptr;
        if (pts.empty())
            pts.insert(pts.end(), Pa, Pa + 3);
        if (knots.empty())
            knots.insert(knots.end(), {a, a, a});
        while (!ends.empty()) {
            const double b = ends.back();
            double Pb[3], Db[3], cp[9];
            const bool last = b == brk[k + 1];
            if (!uvxyz_image(srf, bs, b, last ? -1 : 1, Pb, Db))
                return nullptr;
            if (!uvxyz_hermite(srf, bs, a, b, Pa, Da, Pb, Db, tol, cp)) {
                if (b - a <= NUX_tol_knot * std::fmax(1.0, span) * 1e3 || pts.size() > 3 * 3 * 4096)
                    return nullptr;
                ends.push_back(0.5 * (a + b));
                continue;
            }
            pts.insert(pts.end(), cp, cp + 9);
            knots.insert(knots.end(), {b, b, b});
            ends.pop_back();
            a = b;
            if (!uvxyz_image(srf, bs, a, 1, Pa, Da))
                return nullptr;
        }
    }
    const int m = 3, n = static_cast<int>(knots.size()) - 2 * m + 1;
    int err = 0;
    return nux_bs_array(m, n, knots.data(), 0, pts.data(), 3, 0, &err);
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
        // A fit can follow the image's shape at other parameters than the
        // spline's; edges need it at equal parameters.
        if (!fit || uvxyz_param_gap(srf, bs, fit) > tol) {
            if (NUX_SPLINE *h = uvxyz_hermite_bs(srf, bs, tol)) {
                if (fit)
                    nux_db_crv(&fit);
                nux_crv_app_bs(res, h);
                continue;
            }
        }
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
