// Base surfaces of the fillet tests: a floor and a wall meeting at a right
// angle (or at another angle), cylinders and bicubic sheets, with normals
// pointing into the region the ball rolls in.
#pragma once

#include <cmath>
#include <vector>

#include "nux_srfTestUtil.h"

namespace nuxtest {

// Floor z = 0 over x in [x0, x1], y in [0, len] (u along x, normal +z).
inline NUX_SURFACE *fil_floor(double x0, double x1, double len, int nu = 1, int nv = 1)
{
    return grid_surface(1, 1, nu, nv, 3, {}, {}, 0, [=](int i, int j, double *P) {
        P[0] = x0 + (x1 - x0) * i / nu;
        P[1] = len * j / nv;
        P[2] = 0.0;
    });
}

// Ceiling z = h over the floor's extent, facing down.
inline NUX_SURFACE *fil_ceiling(double x0, double x1, double len, double h)
{
    return grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [=](int i, int j, double *P) {
        P[0] = x0 + (x1 - x0) * i;
        P[1] = len * (1 - j);
        P[2] = h;
    });
}

// Wall through the line x = x0, z = 0 leaning by angle ang from the
// vertical towards -x (0: the plane x = x0), from z = z0 to z1 along its
// slope, y in [0, len]; normal towards the floor side.
inline NUX_SURFACE *fil_wall(double x0, double z0, double z1, double len, double ang = 0.0)
{
    const double dx = -std::sin(ang), dz = std::cos(ang);
    return grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [=](int i, int j, double *P) {
        const double s = i == 0 ? z0 : z1;
        P[0] = x0 + s * dx;
        P[1] = len * j;
        P[2] = s * dz;
    });
}

// Floor over x in [-1, 2], y in [0, 3] that rises by h beyond y = 1.5:
// with a crease there (smooth 0) or tangent-continuous with a jump of
// curvature (smooth 1).
inline NUX_SURFACE *fil_bent_floor(double h, int smooth)
{
    if (!smooth)
        return grid_surface(1, 1, 1, 2, 3, {}, {}, 0, [=](int i, int j, double *P) {
            P[0] = i == 0 ? -1.0 : 2.0;
            P[1] = 1.5 * j;
            P[2] = j == 2 ? h : 0.0;
        });
    const double y[4] = {0.0, 0.75, 2.25, 3.0};
    return grid_surface(1, 2, 1, 2, 3, {}, {}, 0, [=](int i, int j, double *P) {
        P[0] = i == 0 ? -1.0 : 2.0;
        P[1] = y[j];
        P[2] = j == 3 ? h : 0.0;
    });
}

} // namespace nuxtest
