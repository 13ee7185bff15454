// Seeded random pairs of crossing bicubic surfaces for the surface/surface
// property and oracle tests: A a bumpy sheet over [0, 2]^2; B by seed a
// bumpy wall leaning across it (one branch), a trough (two branches) or a
// dome (a closed loop inside both), 2 x 2 spans each. A small linear
// generator keeps the pairs the same on every platform.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "nux_srfTestUtil.h"

namespace nuxtest {

struct SsxRng {
    uint64_t s;
    explicit SsxRng(uint64_t seed) : s(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    // Uniform in [-1, 1).
    double next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

// Control points of one pair: 5 x 5 each, u fastest.
struct SsxRandomPair {
    std::vector<double> a, b;
    explicit SsxRandomPair(uint64_t seed)
    {
        SsxRng r(seed);
        const double tilt = 0.4 + 0.3 * r.next(), off = 0.2 * r.next();
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i) {
                const double x = 0.5 * i, y = 0.5 * j;
                a.insert(a.end(), {x, y, 0.15 * r.next()});
                double z = 0.0;
                switch (seed % 3) {
                case 0: z = 0.6 * (x - 1.0) * (x - 1.0) - 0.3 + 0.05 * r.next(); break;
                case 1: z = tilt * (x - 1.0 - off) + 0.1 * r.next(); break;
                default: z = 0.4 - 0.6 * ((x - 1.0) * (x - 1.0) + (y - 1.0) * (y - 1.0)) + 0.05 * r.next(); break;
                }
                b.insert(b.end(), {x, y, z});
            }
    }
    NUX_SURFACE *surface(const std::vector<double> &P) const
    {
        return grid_surface(3, 3, 2, 2, 3, {}, {}, 0, [&P](int i, int j, double *Q) {
            for (int k = 0; k < 3; ++k)
                Q[k] = P[static_cast<size_t>(3 * (5 * j + i) + k)];
        });
    }
};

// One pair run through the driver at ftol.
struct SsxRandomRun {
    SsxRandomPair pair;
    HeldSrf A, B;
    NUX_XSS_3D_HEADER *h;
    int status = 0;
    SsxRandomRun(uint64_t seed, double ftol)
        : pair(seed), A(pair.surface(pair.a)), B(pair.surface(pair.b)),
          h(nux_bld_ssxh(A.s, B.s, nullptr, nullptr, nullptr, ftol))
    {
        nux_x_srf_srf_eps(h, 0.0, 0, 1, &status);
    }
    ~SsxRandomRun() { nux_db_ssxh(&h); }
    SsxRandomRun(const SsxRandomRun &) = delete;
    SsxRandomRun &operator=(const SsxRandomRun &) = delete;
};

// Distance of Q from the nearest curve of a list: the nearest of dense
// samples, then a golden-section search around it.
inline double ssx_crv_dist(void *list, const double *Q)
{
    const int n = 400;
    double best = 1e30;
    auto *l = static_cast<NUX_CRVS_LIST *>(list);
    for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next == l->crvs0 ? nullptr : c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        double d[2], P[4];
        nux_dom_def_crv(crv, d);
        auto at = [&](double t) {
            nux_eval_crv_0(std::fmin(d[1], std::fmax(d[0], t)), crv, P);
            return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2]));
        };
        int k = 0;
        double kd = 1e30;
        for (int i = 0; i <= n; ++i) {
            const double e = at(d[0] + (d[1] - d[0]) * i / n);
            if (e < kd)
                kd = e, k = i;
        }
        const double h = (d[1] - d[0]) / n;
        double a = std::fmax(d[0], d[0] + (k - 1) * h), b = std::fmin(d[1], d[0] + (k + 1) * h);
        for (int it = 0; it < 50; ++it) {
            const double x1 = b - 0.618034 * (b - a), x2 = a + 0.618034 * (b - a);
            if (at(x1) < at(x2))
                b = x2;
            else
                a = x1;
        }
        best = std::fmin(best, std::fmin(kd, at(0.5 * (a + b))));
    }
    return best;
}

} // namespace nuxtest
