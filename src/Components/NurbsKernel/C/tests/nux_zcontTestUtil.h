// Test surfaces of the zero-contour engine whose zero sets are known in
// closed form, and the plane-section callback.
#pragma once

#include "NurbsKernel/C/ssxana/nux_zcalg.h"
#include "nux_srfTestUtil.h"

namespace nuxtest {

// S(u, v) = (u, v, 0) over [0, 2]^2 in 2 x 2 quadratic spans (the Greville
// abscissae of the clamped knots 0 0 0 1 2 2 2 make it the identity).
inline NUX_SURFACE *zcont_flat()
{
    static const double g[4] = {0, 0.5, 1.5, 2};
    return grid_surface(2, 2, 2, 2, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = g[i];
        P[1] = g[j];
        P[2] = 0;
    });
}

// S = (u, v, (u - 1/2)^2 + (v - 1/2)^2) over [0, 1]^2, one biquadratic span.
inline NUX_SURFACE *zcont_bowl()
{
    static const double c[3] = {0.25, -0.25, 0.25};
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = 0.5 * i;
        P[1] = 0.5 * j;
        P[2] = c[i] + c[j];
    });
}

// Plane section n . x - d over homogeneous coordinates: data is (n, -d).
inline NUX_SURFACE *zcont_plane_fn(NUX_SURFACE *patch, void *data)
{
    return nux_bez_dot(patch, static_cast<double *>(data));
}

} // namespace nuxtest
