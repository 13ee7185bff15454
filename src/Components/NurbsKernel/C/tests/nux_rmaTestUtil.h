// The surfaces the mapping tests run random curves over: a sphere, a
// cylinder, a torus and a wavy bicubic, owned together; circles on the unit
// sphere running close by its pole, with the distance of a pcurve's points
// from them in closed form.
#pragma once

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace nuxrmatest {

struct FourSurfaces {
    nuxtest::HeldSrf sph, cyl, tor, wav;
    struct Named {
        NUX_SURFACE *s;
        const char *name;
    };
    Named all[4];
    FourSurfaces()
    {
        const double C[3] = {0.2, 0.1, -0.3}, A1[3] = {0.2, 0.1, 3.0};
        double D[3] = {0.0, 0.3, 1.0};
        int st = 0;
        sph.s = nux_srf_sph(C, 1.5, &st);
        cyl.s = nux_srf_cyl(C, A1, 0.8, &st);
        tor.s = nux_srf_tor(C, D, 2.0, 0.5, &st);
        wav.s = nuxtest::grid_surface(3, 3, 3, 3, 3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 0, 1, 2, 3, 3, 3}, 0,
                                      [](int i, int j, double *P) {
                                          P[0] = i;
                                          P[1] = j;
                                          P[2] = 0.4 * std::sin(1.3 * i + 0.7 * j);
                                      });
        all[0] = {sph.s, "sphere"};
        all[1] = {cyl.s, "cylinder"};
        all[2] = {tor.s, "torus"};
        all[3] = {wav.s, "bicubic"};
    }
};

// A random (u, v) cubic over [0, 3] running across the domain of s and
// kept clear of its sides (seams and poles included).
inline NUX_SPLINE *random_uv_cubic(NUX_SURFACE *s, nuxtest::Rng &rng)
{
    double d[4];
    nuxtest::srf_domain(s, d);
    std::vector<double> p;
    for (int i = 0; i < 6; ++i) {
        p.push_back(d[0] + (d[2] - d[0]) * (0.15 + 0.7 * i / 5.0 + rng.uniform(-0.04, 0.04)));
        p.push_back(d[1] + (d[3] - d[1]) * rng.uniform(0.2, 0.8));
    }
    return nuxtest::make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, p, 2, false);
}

// A circle of angular radius beta on the unit sphere at the origin, its
// nearest point delta from the pole (1, 0, 0), on the side away from the
// seam: its unit centre Q. arc() gives the piece from a quarter round
// before the nearest point to a quarter round after it, or with ending set
// to the nearest point.
struct PoleCircle {
    nuxtest::HeldSrf sph;
    double Q[3], Z[3], beta = 0.6, phi = 0.0, delta;
    explicit PoleCircle(double d) : delta(d)
    {
        const double O[3] = {0, 0, 0};
        int st = 0;
        sph.s = nux_srf_sph(O, 1.0, &st);
        double sd[4], S0[4];
        nux_domain(sph.s, sd);
        nux_eval2_0(sd[0], 0.5 * (sd[1] + sd[3]), sph.s, S0);
        phi = std::atan2(S0[2], S0[1]) + M_PI;
        at(beta + delta, Q);
        Z[0] = 0;
        Z[1] = -std::sin(phi);
        Z[2] = std::cos(phi);
    }
    void at(double polar, double *P) const
    {
        P[0] = std::cos(polar);
        P[1] = std::sin(polar) * std::cos(phi);
        P[2] = std::sin(polar) * std::sin(phi);
    }
    // the circle's point at angle a about Q, 0 nearest the pole
    void point(double a, double *P) const
    {
        double N[3];
        at(delta, N);
        const double c = std::cos(beta);
        for (int k = 0; k < 3; ++k) {
            const double e1 = (N[k] - c * Q[k]) / std::sin(beta);
            P[k] = c * Q[k] + std::sin(beta) * (std::cos(a) * e1 + std::sin(a) * Z[k]);
        }
    }
    NUX_SPLINE *arc(bool ending) const
    {
        double P0[3], M[3], P1[3];
        point(-M_PI / 2, P0);
        point(ending ? -M_PI / 4 : 0.0, M);
        point(ending ? 0.0 : M_PI / 2, P1);
        int err = 0;
        return nux_bs_carc_3pt(P0, M, P1, 3, &err);
    }
    // Largest distance of pc's surface points from the circle (200
    // samples); -1 when pc leaves the sphere's domain.
    double gap(NUX_SPLINE *pc) const
    {
        double sd[4], d[2];
        if (nux_domain(sph.s, sd) != 0 || nux_domain(pc, d) != 0)
            return -1.0;
        double worst = 0.0;
        for (int i = 0; i <= 200; ++i) {
            double uv[4], S[4];
            if (nux_eval1_0(d[0] + (d[1] - d[0]) * i / 200.0, pc, uv) < 0 ||
                nux_eval2_0(uv[0], uv[1], sph.s, S) < 0)
                return -1.0;
            if (uv[0] < sd[0] - 1e-9 || uv[0] > sd[2] + 1e-9 || uv[1] < sd[1] - 1e-9 || uv[1] > sd[3] + 1e-9)
                return -1.0;
            // both on the unit sphere: the chord of the angle between them
            const double a = std::acos(std::fmax(-1.0, std::fmin(1.0, S[0] * Q[0] + S[1] * Q[1] + S[2] * Q[2])));
            worst = std::fmax(worst, 2.0 * std::sin(0.5 * std::fabs(a - beta)));
        }
        return worst;
    }
};

} // namespace nuxrmatest
