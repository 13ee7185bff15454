// A closed cylinder (or cone frustum) solid from the kernel's own
// builders: the ruled surface whole as one face (its seam a twin pair
// inside the face), and two planar caps trimmed by copies of its end
// circles, sewn on by the shell join. Of two twins only one keeps the 3D edge, as the booleans
// expect.
#pragma once

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/shells/nux_shtopo.h"
#include "NurbsKernel/C/surfaces/nux_planarface.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_shpred.h"
#include "nux_shboolTestUtil.h"

namespace nuxcyltest {

// Unit vectors X, Y completing the unit axis N to a right-handed frame.
inline void frame_of(const double* N, double* X, double* Y)
{
    const double a[3] = {std::fabs(N[0]) < 0.9 ? 1.0 : 0.0, std::fabs(N[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    const double d = a[0] * N[0] + a[1] * N[1] + a[2] * N[2];
    double l = 0.0;
    for (int k = 0; k < 3; ++k) {
        X[k] = a[k] - d * N[k];
        l += X[k] * X[k];
    }
    l = std::sqrt(l);
    for (int k = 0; k < 3; ++k)
        X[k] /= l;
    Y[0] = N[1] * X[2] - N[2] * X[1];
    Y[1] = N[2] * X[0] - N[0] * X[2];
    Y[2] = N[0] * X[1] - N[1] * X[0];
}

// The side face's open end circles: edges with a 3D curve and no twin.
inline std::vector<NUX_TEDGE*> open_circles(NUX_FACE* f)
{
    std::vector<NUX_TEDGE*> v;
    for (NUX_TEDGE* te : nuxshbooltest::edges_of(f))
        if (te->edge && !te->twin)
            v.push_back(te);
    return v;
}

// The solid frustum about P0 -> P1 of radii r0 at P0 and r1 at P1 (a
// cylinder when they are equal), outward normals, its seam turned by
// seam_deg about the axis; null when a step fails.
inline NUX_SHELL* frustum(const double* P0, const double* P1, double r0, double r1, double seam_deg = 0.0)
{
    int st = 0;
    NUX_SURFACE* s = r0 == r1 ? nux_srf_cyl(P0, P1, r0, &st) : nux_srf_cne(P0, P1, r0, r1, &st);
    if (!s)
        return nullptr;
    double A[3], L = 0.0;
    for (int k = 0; k < 3; ++k) {
        A[k] = P1[k] - P0[k];
        L += A[k] * A[k];
    }
    L = std::sqrt(L);
    for (double& a : A)
        a /= L;
    // the rotation takes a unit axis
    if (nux_rotate(s, P0, A, seam_deg) != 0) {
        nux_delete(&s);
        return nullptr;
    }
    NUX_FACE* side = nux_face_srf(s);
    if (!side)
        return nullptr;
    NUX_SHELL* sh = nux_sh_face(side);
    const std::vector<NUX_TEDGE*> ends = open_circles(side);
    bool ok = ends.size() == 2;
    for (size_t i = 0; ok && i < ends.size(); ++i) {
        NUX_CURVE* c = nux_crv_copy(static_cast<NUX_CURVE*>(ends[i]->edge), nullptr);
        double d[2], Q[4];
        ok = c && nux_domain(c, d) == 0 && nux_eval1_0(d[0], c, Q) >= 0;
        if (!ok)
            break;
        // the cap at P1 faces along the axis, the one at P0 against it
        const double along = (Q[0] - P0[0]) * A[0] + (Q[1] - P0[1]) * A[1] + (Q[2] - P0[2]) * A[2];
        const bool top = along > 0.5 * L;
        const double* O = top ? P1 : P0;
        const double N[3] = {top ? A[0] : -A[0], top ? A[1] : -A[1], top ? A[2] : -A[2]};
        double X[3], Y[3];
        frame_of(N, X, Y);
        NUX_FACE* cap = nux_face_planar_crv(&c, O, N, X, Y);
        if (c)
            nux_delete(&c);
        const double tol = 10.0 * NUX_tol_dist;
        ok = cap && nux_sh_join_face_e(sh, cap, tol, tol, 0, 10, nullptr) > 0;
        if (!ok && cap)
            nux_delete(&cap);
    }
    if (ok) {
        nux_sh_set_outer(sh);
        if (nuxshbooltest::volume(sh) < 0.0)
            for (NUX_FACE* f : nuxshbooltest::faces_of(sh))
                f->flipnorm = !f->flipnorm;
    }
    if (!ok) {
        nux_delete(&sh);
        return nullptr;
    }
    return sh;
}

inline NUX_SHELL* cylinder(const double* P0, const double* P1, double r, double seam_deg = 0.0)
{
    return frustum(P0, P1, r, r, seam_deg);
}

} // namespace nuxcyltest
