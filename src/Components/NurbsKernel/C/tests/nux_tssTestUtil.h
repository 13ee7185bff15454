// Trimmed-face fixtures shared by the tessellation and face-integral tests:
// a wavy bicubic of many spans, circles in the parameter plane, a held mesh.
#ifndef NUX_TSSTESTUTIL_H
#define NUX_TSSTESTUTIL_H

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "nux_srfTestUtil.h"

namespace nuxtsstest {

// Bicubic surface of n x n spans over [0, n]^2 with x = u, y = v (control
// points at the Greville abscissae) and z = wave * sin(...).
inline NUX_SURFACE *wavy_bicubic(int n, double wave)
{
    std::vector<double> k = {0, 0};
    for (int i = 0; i <= n; ++i)
        k.push_back(i);
    k.push_back(n);
    k.push_back(n);
    std::vector<double> g;
    for (int i = 0; i < n + 3; ++i)
        g.push_back((k[i] + k[i + 1] + k[i + 2]) / 3.0);
    return nuxtest::grid_surface(3, 3, n, n, 3, k, k, 0, [g, wave](int i, int j, double *P) {
        P[0] = g[i];
        P[1] = g[j];
        P[2] = wave * std::sin(1.3 * i + 0.7 * j);
    });
}

// A counter-clockwise circle in the parameter plane (clockwise for holes),
// one rational spline; for a trimming loop take uv_circle_pedge.
inline NUX_SPLINE *uv_circle(double cx, double cy, double r, bool ccw)
{
    const double P0[2] = {cx + r, cy}, P1[2] = {cx, cy + r}, P2[2] = {cx - r, cy};
    int err = 0;
    NUX_SPLINE *c = nux_bs_cir_3pt(P0, P1, P2, 2, &err);
    if (c && !ccw)
        nux_bs_rev_dir(c);
    return c;
}

// The circle as a trimming-loop pedge: a curve of splines each monotone in
// u and v (the ray and boundary walkers take a spline's ends for its extent,
// so a whole circle, whose ends meet, would cross nothing).
inline void *uv_circle_pedge(double cx, double cy, double r, bool ccw)
{
    NUX_SPLINE *s = uv_circle(cx, cy, r, ccw);
    NUX_CURVE *crv = s ? nux_crv_bs(s) : nullptr;
    if (!crv)
        return nullptr;
    for (int guard = 0; guard < 16; ++guard) {
        double d[2];
        int st = 0;
        const double t = nux_bs_mono_end(s, &st);
        if (st || nux_domain(s, d) != 0 || t >= d[1] - NUX_tol_knot)
            break;
        NUX_SPLINE *front = nux_bs_div(s, t);
        if (!front || front == s)
            break;
        if (crv->bs0 == s)
            crv->bs0 = front;
        ++crv->nbs;
    }
    nux_set_form_crv_invalid(crv);
    nux_boxdel(crv);
    return crv;
}

// A tessellation mesh handed back when the test is done with it.
struct HeldMesh {
    NUX_TSS_MESH *m = nullptr;
    ~HeldMesh()
    {
        if (m)
            nux_tss_return_mesh(&m);
    }
};

} // namespace nuxtsstest

#endif // NUX_TSSTESTUTIL_H
