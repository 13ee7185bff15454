// The surfaces the mapping tests run random curves over: a sphere, a
// cylinder, a torus and a wavy bicubic, owned together.
#pragma once

#include <cmath>
#include <vector>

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

} // namespace nuxrmatest
