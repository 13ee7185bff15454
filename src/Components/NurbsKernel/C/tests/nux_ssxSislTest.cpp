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
        nuxtest::SsxRandomRun run(seed, ftol);
        nuxtest::SsxRandomPair &pair = run.pair;
        ASSERT_EQ(run.status, 0);
        auto *l = static_cast<NUX_CRVS_LIST *>(run.h->x_crvs);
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
                double Q[3];
                nux_eval2_0(curves[c]->epar1[2 * i], curves[c]->epar1[2 * i + 1], run.A.s, Q);
                worst = std::fmax(worst, nuxtest::ssx_crv_dist(l, Q));
            }
        EXPECT_LT(worst, 1e-3);
        for (int c = 0; c < jcrv; ++c)
            freeIntcurve(curves[c]);
        std::free(curves);
        std::free(g1);
        std::free(g2);
        freeSurf(sa);
        freeSurf(sb);
    }
}

} // namespace
#endif
