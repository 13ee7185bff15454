// The surface/surface driver against SISL's intersection of the same
// seeded random bicubic pairs: the same number of branches, and every
// point SISL gives on a branch lies on one of the driver's curves.
#ifdef KR_HAVE_SISL
#include <gtest/gtest.h>

#include <sisl.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "nux_ssxRandomTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxSisl : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// The same surface for SISL: 5 x 5 coefficients, order 4, knots on [0, 2].
SISLSurf *sisl_surface(std::vector<double> &P)
{
    static double k[9] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    return newSurf(5, 5, 4, 4, k, k, P.data(), 1, 3, 1);
}

// SISL's intersection copies overlapping ranges with memcpy, which the
// address sanitizer stops at; the comparison runs in a child process of
// this program with the memcpy checks off there, and nowhere else.
const char *const sisl_child_env = "KR_SSX_SISL_CHILD";

TEST_F(SsxSisl, RandomBicubicPairsAgreeWithSisl)
{
    if (!std::getenv(sisl_child_env)) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        const char *asan = std::getenv("ASAN_OPTIONS");
        // The child runs this one test whatever shard this process is.
        std::string cmd = std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ") + sisl_child_env +
                          "=1 ASAN_OPTIONS='" + (asan ? std::string(asan) + ":" : "") +
                          "replace_intrin=0' '" + self +
                          "' --gtest_filter=SsxSisl.RandomBicubicPairsAgreeWithSisl 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        const int rc = pclose(p);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        return;
    }
    const double ftol = 1e-4;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        nuxtest::SsxRandomPair pair(seed);
        HeldSrf A(pair.surface(pair.a)), B(pair.surface(pair.b));
        NUX_XSS_3D_HEADER *h = nux_bld_ssxh(A.s, B.s, nullptr, nullptr, nullptr, ftol);
        int st = 0;
        nux_x_srf_srf_eps(h, 0.0, 0, 1, &st);
        ASSERT_EQ(st, 0);
        std::vector<std::vector<double>> pts;
        auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs);
        for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next == l->crvs0 ? nullptr : c->next) {
            auto *crv = static_cast<NUX_CURVE *>(c->crv);
            double d[2];
            nux_dom_def_crv(crv, d);
            for (int i = 0; i <= 2000; ++i) {
                double P[4];
                nux_eval_crv_0(d[0] + (d[1] - d[0]) * i / 2000.0, crv, P);
                pts.push_back({P[0], P[1], P[2]});
            }
        }
        SISLSurf *sa = sisl_surface(pair.a), *sb = sisl_surface(pair.b);
        int jpt = 0, jcrv = 0, jstat = 0;
        double *g1 = nullptr, *g2 = nullptr;
        SISLIntcurve **curves = nullptr;
        s1859(sa, sb, 1e-9, NUX_tol_dist, &jpt, &g1, &g2, &jcrv, &curves, &jstat);
        ASSERT_GE(jstat, 0);
        EXPECT_EQ(l ? l->n : 0, jcrv);
        EXPECT_EQ(jpt, 0);
        double worst = 0.0;
        for (int c = 0; c < jcrv; ++c)
            for (int i = 0; i < curves[c]->ipoint; ++i) {
                double Q[3], best = 1e30;
                nux_eval2_0(curves[c]->epar1[2 * i], curves[c]->epar1[2 * i + 1], A.s, Q);
                for (const auto &P : pts)
                    best = std::fmin(best, std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]));
                worst = std::fmax(worst, best);
            }
        // Samples of the curves lie within 2e-3 of each other.
        EXPECT_LT(worst, 1e-3);
        for (int c = 0; c < jcrv; ++c)
            freeIntcurve(curves[c]);
        std::free(curves);
        std::free(g1);
        std::free(g2);
        freeSurf(sa);
        freeSurf(sb);
        nux_db_ssxh(&h);
    }
}

} // namespace
#endif
