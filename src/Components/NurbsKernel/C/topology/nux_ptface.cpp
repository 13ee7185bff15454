// Activity of parameter points in trimmed faces by upward-ray parity.
#include "NurbsKernel/C/topology/nux_ptface.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_bndray.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"

namespace {

bool ptface_in(double u, double v, const double *mn, const double *mx)
{
    return u >= mn[0] && u <= mx[0] && v >= mn[1] && v <= mx[1];
}

// Dyadic sequence 1/2, 1/4, 3/4, 1/8, 3/8 ... for i >= 2.
double ptface_dyadic(int i)
{
    int c = 1;
    while (c < i)
        c *= 2;
    const int b = c / 2;
    return (double)(2 * i - 2 * b - 1) / c;
}

// Global closest point on a 3D curve or spline: 1 with t.
bool ptface_cls_crv(void *c, const double *P, double *t)
{
    int err = 0;
    const int id = nux_id_object(c);
    if (id == NUX_CURVE_ID)
        return nux_cls_pt_crv(static_cast<NUX_CURVE *>(c), P, t, &err) == 1;
    if (id == NUX_SPLINE_ID)
        return nux_cls_pt_bs(static_cast<NUX_SPLINE *>(c), P, t, &err) == 1;
    return false;
}

// Squared distance from P to a 3D box; 0 inside.
double ptface_box_d2(void *obj, const double *P, bool *ok)
{
    nux_mmbox *bx = obj ? nux_box(obj) : nullptr;
    *ok = bx && bx->min && bx->max && bx->min[0] <= bx->max[0];
    if (!*ok)
        return 0.0;
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double e = P[i] < bx->min[i] ? bx->min[i] - P[i] : (P[i] > bx->max[i] ? P[i] - bx->max[i] : 0.0);
        d2 += e * e;
    }
    return d2;
}

} // namespace

extern "C" {

int nux_q_uv_bnd(double u, double v, NUX_TEDGE *te0, int outer, int *doubt)
{
    if (!te0)
        return outer ? 0 : 1;
    double mn[2], mx[2];
    if (!nux_bnd_uv_box(te0->owner, te0, mn, mx) || !ptface_in(u, v, mn, mx))
        return outer ? 0 : 1;
    const double w = NUX_tol_knot * std::fmax(1.0, std::fabs(mn[0] + mx[0]) * 0.5 + (mx[0] - mn[0]));
    int sum = 0;
    for (NUX_TEDGE *te = te0; te;) {
        double a[2], b[2];
        if (nux_uv_box_of(te->pedge, a, b) && b[1] >= v && a[0] - w <= u && u <= b[0] + w) {
            int err = 0;
            const int n = nux_x_bnd_ray(u, v, te, &err);
            if (err && doubt)
                *doubt = 1;
            if (n < 0)
                return n;
            sum += n;
        }
        te = te->next;
        if (te == te0)
            break;
    }
    return (sum + (1 - (outer ? 1 : 0))) % 2;
}

int nux_bnd_active(double u, double v, NUX_BOUNDARY *bnd, int *doubt)
{
    if (!bnd)
        return 1;
    double mn[2], mx[2];
    if (!nux_bnd_uv_box(bnd, bnd->te0, mn, mx) || !ptface_in(u, v, mn, mx))
        return 0;
    int r = nux_q_uv_bnd(u, v, bnd->te0, 1, doubt);
    for (NUX_BOUNDARY *b = bnd->next; r > 0 && b && b != bnd; b = b->next)
        if (nux_bnd_uv_box(b, b->te0, mn, mx) && ptface_in(u, v, mn, mx))
            r = nux_q_uv_bnd(u, v, b->te0, 0, doubt);
    return r;
}

int nux_q_f_uv_act(NUX_FACE *face, double u, double v, int *doubt)
{
    return face ? nux_bnd_active(u, v, face->ob, doubt) : 0;
}

int nux_cls_pt_face(NUX_FACE *face, const double *P, double *uv)
{
    if (!face || !P || !uv || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return 0;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(face->srf);
    int err = 0;
    if (nux_cls_pt_srf(srf, P, uv, &err) != 1)
        return 0;
    int doubt = 0;
    if (nux_q_f_uv_act(face, uv[0], uv[1], &doubt) != 0)
        return 1;
    if (doubt)
        return 0;
    // The foot lies outside: the nearest point of the face's 3D edges.
    NUX_TEDGE *best = nullptr;
    double bt = 0.0, bd2 = 0.0;
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            void *E = nux_edge_of_te(te);
            double t = 0.0, C[3];
            if (E && nux_dim(E) == 3 && ptface_cls_crv(E, P, &t) && nux_eval1_0(t, E, C) >= 0) {
                const double d2 = (C[0] - P[0]) * (C[0] - P[0]) + (C[1] - P[1]) * (C[1] - P[1]) +
                                  (C[2] - P[2]) * (C[2] - P[2]);
                if (!best || d2 < bd2) {
                    best = te;
                    bt = t;
                    bd2 = d2;
                }
            }
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
    if (!best)
        return 0;
    // The edge point placed on this face: its pedge point at the matching
    // parameter, refined onto the surface.
    double s = 0.0, C[3], q[2];
    if (rma_pedge_t_at_edge_t(best, bt, &s) != 0 || nux_eval1_0(s, best->pedge, q) < 0 ||
        nux_eval1_0(bt, nux_edge_of_te(best), C) < 0)
        return 0;
    if (rma_clspt_srf(srf, C, 40, q) < 0)
        return 0;
    uv[0] = q[0];
    uv[1] = q[1];
    return 1;
}

int nux_cls_pt_sh(NUX_SHELL *shell, const double *P, NUX_FACE **face, double *uv, double *Q,
                  double *dist)
{
    if (dist)
        *dist = -1.0;
    if (!shell || !shell->face0 || !P)
        return 0;
    NUX_FACE *f0 = shell->face0, *start = nullptr;
    if (face && *face)
        for (NUX_FACE *f = f0; f;) {
            if (f == *face)
                start = f;
            f = f->next;
            if (f == f0 || start)
                break;
        }
    if (!start && f0->next && f0->next != f0) {
        double best = 0.0;
        for (NUX_FACE *f = f0; f;) {
            nux_mmbox *bx = nux_box(f);
            if (bx && bx->min && bx->max && bx->min[0] <= bx->max[0]) {
                double d2 = 0.0;
                for (int i = 0; i < 3; ++i) {
                    const double c = 0.5 * (bx->min[i] + bx->max[i]) - P[i];
                    d2 += c * c;
                }
                if (!start || d2 < best) {
                    start = f;
                    best = d2;
                }
            }
            f = f->next;
            if (f == f0)
                break;
        }
    }
    if (!start)
        start = f0;
    NUX_FACE *found = nullptr;
    double bd = 0.0, buv[2] = {0, 0}, bq[3] = {0, 0, 0};
    for (NUX_FACE *f = start; f;) {
        bool ok = false;
        const double bd2 = ptface_box_d2(f, P, &ok);
        double fuv[2], S[3];
        if ((!found || !ok || bd2 <= bd * bd) && nux_cls_pt_face(f, P, fuv) &&
            nux_eval2_0(fuv[0], fuv[1], f->srf, S) >= 0) {
            const double d = nux_v_dist(S, P, 3);
            if (!found || d < bd) {
                found = f;
                bd = d;
                buv[0] = fuv[0], buv[1] = fuv[1];
                bq[0] = S[0], bq[1] = S[1], bq[2] = S[2];
                if (d < NUX_tol_dist)
                    break;
            }
        }
        f = f->next;
        if (f == start)
            break;
    }
    if (!found)
        return 0;
    if (face)
        *face = found;
    if (uv)
        uv[0] = buv[0], uv[1] = buv[1];
    if (Q)
        Q[0] = bq[0], Q[1] = bq[1], Q[2] = bq[2];
    if (dist)
        *dist = bd;
    return 1;
}

int nux_uv_f_act(NUX_FACE *face, double *u, double *v, double min2, int *doubt)
{
    if (!face || !face->ob || !u || !v)
        return 0;
    double mn[2], mx[2];
    if (!nux_bnd_uv_box(face->ob, face->ob->te0, mn, mx))
        return 0;
    for (int dir = 0; dir < 2; ++dir) {
        const int last = dir == 0 ? 16 : 128;
        for (int i = 2; i <= last; ++i) {
            const double f = (dir == 1 || i > 8) ? 1.0 : 0.98;
            const double d = mn[dir] + ptface_dyadic(i) * (mx[dir] - mn[dir]) * f;
            NUX_CP_LIST *xl = nullptr;
            int err = 0;
            if (dir == 0)
                nux_x_bnd_rayu(d, face->ob, &xl, nullptr, &err);
            else
                nux_x_bnd_rayv(d, face->ob, &xl, nullptr, &err);
            if (err && doubt)
                *doubt = 1;
            double *a = nullptr, *b = nullptr;
            const int ok = xl ? nux_cpl_max_rng(xl, &a, &b, min2) : 0;
            double p = 0.0;
            if (ok)
                p = 0.48 * a[0] + 0.52 * b[0];
            nux_db_cpl(&xl);
            if (ok) {
                if (dir == 0) {
                    *u = d;
                    *v = p;
                } else {
                    *v = d;
                    *u = p;
                }
                return 1;
            }
        }
    }
    return 0;
}

} // extern "C"
