// Seeded random pairs of crossing bicubic surfaces for the surface/surface
// property and oracle tests: A a bumpy sheet over [0, 2]^2; B by seed a
// bumpy wall leaning across it (one branch), a trough (two branches) or a
// dome (a closed loop inside both), 2 x 2 spans each. A small linear
// generator keeps the pairs the same on every platform.
#pragma once

#include <cstdint>
#include <vector>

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

} // namespace nuxtest
