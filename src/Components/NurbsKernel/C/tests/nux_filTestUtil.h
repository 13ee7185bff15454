// Base surfaces of the fillet tests: a floor and a wall meeting at a right
// angle (or at another angle), cylinders and bicubic sheets, with normals
// pointing into the region the ball rolls in.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/queries/nux_stree.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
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

// Two crossing bicubic sheets of one span: a wavy floor about z = 0 over
// x in [-1, 2], y in [0, 3] (normal up) and a wavy wall about x = 1 over
// z in [-1, 2] (normal towards -x); they meet along a curve running in y.
inline NUX_SURFACE *fil_wave_floor()
{
    return grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = -1.0 + i;
        P[1] = j;
        P[2] = 0.15 * ((i == 1 || i == 2) ? 1 : 0) * (j == 1 ? 1 : -1);
    });
}
inline NUX_SURFACE *fil_wave_wall()
{
    return grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 1.0 + 0.1 * ((j == 1 || j == 2) ? 1 : 0) * (i == 1 ? 1 : -1);
        P[1] = j;
        P[2] = -1.0 + i;
    });
}

// A cylinder of radius R about the z axis from z0 to z1, normal outward
// (inward: transposed).
inline NUX_SURFACE *fil_cylinder(double R, double z0, double z1, bool inward)
{
    const double P0[3] = {0, 0, z0}, P1[3] = {0, 0, z1};
    int st = 0;
    NUX_SURFACE *c = nux_srf_cyl(P0, P1, R, &st);
    if (c && inward)
        nux_srf_trns(c);
    return c;
}

// The square floor (or ceiling, facing down) z = h over [-e, e]^2.
inline NUX_SURFACE *fil_square(double e, double h, bool down)
{
    return grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [=](int i, int j, double *P) {
        P[0] = -e + 2 * e * i;
        P[1] = down ? e - 2 * e * j : -e + 2 * e * j;
        P[2] = h;
    });
}

// Largest misfit of a fillet surface of radius r between a (v-min edge)
// and b (v-max edge) at u samples: how far each edge lies off its surface,
// how far the two centres its contacts imply lie apart, and the sine
// between fillet and surface normals there.
struct FilMisfit {
    double off = 0.0, centre = 0.0, sine = 0.0;
    bool ok = true;
};
inline FilMisfit fil_misfit(NUX_SURFACE *s, NUX_SURFACE *a, NUX_SURFACE *b, double r, int n = 24)
{
    FilMisfit m;
    double d[4];
    nux_domain(s, d);
    for (int i = 0; i <= n; ++i) {
        const double u = d[0] + i * (d[2] - d[0]) / n;
        double C[2][3];
        for (int side = 0; side < 2; ++side) {
            NUX_SURFACE *base = side ? b : a;
            double P[3], N[3], uv[2] = {0, 0}, Q[3], Nb[3], dist = 0.0;
            if (nux_eval2_0normal(u, side ? d[3] : d[1], s, 1, P, N) < 0 || as_clsp_srf(base, P, 0, uv, 0, &dist) != 1 ||
                nux_eval2_0normal(uv[0], uv[1], base, 1, Q, Nb) < 0) {
                m.ok = false;
                return m;
            }
            m.off = std::fmax(m.off, dist);
            const double c = N[0] * Nb[0] + N[1] * Nb[1] + N[2] * Nb[2];
            m.sine = std::fmax(m.sine, std::sqrt(std::fabs(1.0 - c * c)));
            for (int k = 0; k < 3; ++k)
                C[side][k] = Q[k] + r * Nb[k];
        }
        m.centre = std::fmax(m.centre, std::sqrt((C[0][0] - C[1][0]) * (C[0][0] - C[1][0]) +
                                                 (C[0][1] - C[1][1]) * (C[0][1] - C[1][1]) +
                                                 (C[0][2] - C[1][2]) * (C[0][2] - C[1][2])));
    }
    return m;
}

// The property of a circular fillet between a and b at n + 1 cross
// sections (iso-u curves of s), each sampled at m + 1 points: how far its
// two ends lie off the surfaces (each end taken with the surface nearer
// to it), how far the centre the first contact implies lies from r off
// each surface, and how far the section's points lie from the circle of
// radius r about that centre.
struct FilSections {
    double contact = 0.0, centre = 0.0, circle = 0.0;
    bool ok = true;
};
inline FilSections fil_sections(NUX_SURFACE *s, NUX_SURFACE *a, NUX_SURFACE *b, double r, int n = 64, int m = 8)
{
    FilSections f;
    double d[4];
    nux_domain(s, d);
    auto foot = [&f](NUX_SURFACE *base, const double *P, double *Q, double *N) {
        double uv[2] = {0, 0}, dist = 0.0;
        if (as_clsp_srf(base, P, 0, uv, 0, &dist) != 1 || nux_eval2_0normal(uv[0], uv[1], base, 1, Q, N) < 0)
            f.ok = false;
        return dist;
    };
    for (int i = 0; i <= n && f.ok; ++i) {
        const double u = d[0] + i * (d[2] - d[0]) / n;
        double E0[3], E1[3], Q[3], N[3], C[3];
        nux_eval2_0(u, d[1], s, E0);
        nux_eval2_0(u, d[3], s, E1);
        double Qx[3], Nx[3];
        const double a0 = foot(a, E0, Q, N), b0 = foot(b, E0, Qx, Nx);
        NUX_SURFACE *first = a0 <= b0 ? a : b, *second = a0 <= b0 ? b : a;
        if (a0 > b0)
            std::copy(Qx, Qx + 3, Q), std::copy(Nx, Nx + 3, N);
        f.contact = std::fmax(f.contact, std::fmin(a0, b0));
        f.contact = std::fmax(f.contact, foot(second, E1, Qx, Nx));
        for (int k = 0; k < 3; ++k)
            C[k] = Q[k] + r * N[k];
        f.centre = std::fmax(f.centre, std::fabs(foot(first, C, Qx, Nx) - r));
        f.centre = std::fmax(f.centre, std::fabs(foot(second, C, Qx, Nx) - r));
        for (int j = 0; j <= m; ++j) {
            double P[3];
            nux_eval2_0(u, d[1] + j * (d[3] - d[1]) / m, s, P);
            const double x = P[0] - C[0], y = P[1] - C[1], z = P[2] - C[2];
            f.circle = std::fmax(f.circle, std::fabs(std::sqrt(x * x + y * y + z * z) - r));
        }
    }
    return f;
}

} // namespace nuxtest
