// Small operations of the conversion of meeting points into face-face data.
#include "NurbsKernel/C/ffx/nux_tef2ff.h"

#include <cmath>
#include <map>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"

int nux_at_V_edge(double t, void *crv)
{
    if (!crv)
        return 2;
    double d[2];
    const int ok = nux_id_object(crv) == NUX_CURVE_ID ? nux_dom_def_crv(static_cast<NUX_CURVE *>(crv), d)
                                                      : nux_domain(crv, d);
    if (ok != 0)
        return 2;
    if (t <= d[0] + NUX_tol_knot)
        return -1;
    if (t >= d[1] - NUX_tol_knot)
        return 1;
    return 0;
}

int nux_at_V_tedge(double t, NUX_TEDGE *te)
{
    if (!te)
        return 2;
    void *E = nux_edge_of_te(te);
    return nux_at_V_edge(t, E ? E : te->pedge);
}

int nux_set_dir_ffx(const double *N1, const double *N2, double *D)
{
    double c[3];
    const int r = nux_V_AxB_ok(N1, N2, c);
    D[0] = D[1] = D[2] = 0.0;
    if (r & 3)
        return 2;
    if (r == 4)
        return nux_v_dot(N1, N2, 3) > 0.0 ? 1 : -1;
    const double l = nux_v_len(c, 3);
    for (int i = 0; i < 3; ++i)
        D[i] = c[i] / l;
    return 0;
}

int nux_set_pdir_ffx(int rev, const double *V, const double *Su, const double *Sv, double *out, int *err)
{
    *err = 0;
    const double a = nux_v_dot(Su, Su, 3), b = nux_v_dot(Sv, Sv, 3), c = nux_v_dot(Su, Sv, 3);
    const double p = nux_v_dot(V, Su, 3), q = nux_v_dot(V, Sv, 3);
    const double G = a * b - c * c;
    double du, dv;
    if (std::fabs(G) > NUX_tol_mach10) {
        // Least squares through the first fundamental form.
        const double x = b * p - c * q, y = a * q - c * p;
        const double r = std::sqrt(x * x + y * y);
        if (r < NUX_tol_mach10)
            return 1;
        du = x / r;
        dv = y / r;
        if (G < 0.0) {
            du = -du;
            dv = -dv;
        }
        if (std::fabs(du) < NUX_tol_mach10)
            du = 0.0;
        else if (std::fabs(dv) < NUX_tol_mach10)
            dv = 0.0;
    } else if (a < NUX_tol_mach10) {
        if (b < NUX_tol_mach10)
            return 2;
        du = 0.0;
        dv = q > 0.0 ? 1.0 : -1.0;
    } else {
        du = p > 0.0 ? 1.0 : -1.0;
        dv = 0.0;
    }
    out[0] = rev ? -du : du;
    out[1] = rev ? -dv : dv;
    return 0;
}

int nux_ffxh_vid_coincide(NUX_FFXDH *handle)
{
    if (!handle || !handle->fafbxd0)
        return 0;
    // Running mean per id; ids in ascending order so the walk is the same on
    // every run.
    struct Tef2ffMean {
        double P[3] = {0.0, 0.0, 0.0};
        int n = 0;
    };
    std::map<int, Tef2ffMean> means;
    auto walk = [handle](auto &&visit) {
        NUX_FAFBXD *pair = handle->fafbxd0;
        do {
            NUX_FFXD *d = pair->ffxd0;
            if (d)
                do {
                    const int id = nux_ffxd_vid(d, 0);
                    if (id > 0)
                        visit(id, d);
                    d = d->next;
                } while (d && d != pair->ffxd0);
            pair = pair->next;
        } while (pair && pair != handle->fafbxd0);
    };
    walk([&means](int id, NUX_FFXD *d) {
        Tef2ffMean &m = means[id];
        ++m.n;
        for (int k = 0; k < 3; ++k)
            m.P[k] += (d->P1[k] - m.P[k]) / m.n;
    });
    walk([&means](int id, NUX_FFXD *d) {
        const Tef2ffMean &m = means[id];
        for (int k = 0; k < 3; ++k)
            d->P1[k] = m.P[k];
    });
    return (int)means.size();
}
