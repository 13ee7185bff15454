// Rib sweeps run on several threads at once give the shells a sweep on one
// thread gives.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shribs.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Sweeps a circle of radius r round a closed rail of radius 5 and samples
// every face of the torus on a 5 x 5 grid; empty when the sweep fails.
std::vector<double> shsweepthr_torus(double r)
{
    const double O[3] = {0, 0, 0}, C[3] = {5 + r, 0, 0};
    double Nz[3] = {0, 0, 1}, Ny[3] = {0, 1, 0};
    int err = 0;
    NUX_CURVE *rail = nux_crv_bs(nux_bs_cir_CrN(O, 5.0, Nz, 3, &err));
    NUX_CURVE *rib = nux_crv_bs(nux_bs_cir_CrN(C, r, Ny, 3, &err));
    int status = -1;
    NUX_SHELL *sh = nux_sh_ribs_2rail(rail, nullptr, 1, &rib, &status);
    std::vector<double> out;
    if (sh) {
        NUX_FACE *f = sh->face0;
        do {
            double d[4];
            if (nux_domain(f->srf, d) == 0)
                for (int i = 0; i <= 4; ++i)
                    for (int j = 0; j <= 4; ++j) {
                        double P[3] = {0, 0, 0};
                        nux_eval2_0(d[0] + (d[2] - d[0]) * i / 4, d[1] + (d[3] - d[1]) * j / 4, f->srf, P);
                        out.insert(out.end(), P, P + 3);
                    }
            f = f->next;
        } while (f != sh->face0);
        nux_delete(&sh);
    }
    nux_delete(&rail);
    nux_delete(&rib);
    return out;
}

TEST(ShsweepThreads, ConcurrentSweepsMatchSweepsOnOneThread)
{
    nux_init();
    const double radii[4] = {0.5, 1.0, 1.5, 2.0};
    std::vector<double> alone[4];
    for (int t = 0; t < 4; ++t) {
        alone[t] = shsweepthr_torus(radii[t]);
        ASSERT_FALSE(alone[t].empty()) << radii[t];
    }
    std::vector<double> together[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k)
                together[t] = shsweepthr_torus(radii[t]);
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(together[t], alone[t]) << radii[t];
}

} // namespace
