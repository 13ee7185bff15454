// Activity of parameter points in trimmed faces by upward-ray parity.
#include "NurbsKernel/C/topology/nux_ptface.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_bndray.h"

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
