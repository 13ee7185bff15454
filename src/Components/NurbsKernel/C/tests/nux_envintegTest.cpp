// The curve integrand of area and volume integrals: 2D wedge and 3D triple
// product against the reference point, set per thread.
#include <gtest/gtest.h>

#include <thread>

#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_splineTestUtil.h"

namespace {

struct NuxEnvInteg : ::testing::Test {
    void SetUp() override { nux_init(); }
    void TearDown() override { nux_crv_integrand_set(nullptr, nullptr); }
};

TEST_F(NuxEnvInteg, WedgeAndTripleProducts)
{
    // (t, t^2) on [0, 1]: P ^ P' = t^2.
    nuxtest::Spline parab(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0.5, 0, 1, 1}, 2, false));
    nux_crv_integrand_set(parab.get(), nullptr);
    for (double t : {0.0, 0.25, 0.7, 1.0})
        EXPECT_NEAR(nux_crv_integrand(t), t * t, 1e-15) << t;
    // (1, t, 0) against (0, 0, 1): 1 everywhere; against (1, 0, 0), all
    // three lie in one plane through the origin: 0.
    nuxtest::Spline line(nuxtest::make_spline(1, {0, 1}, {1, 0, 0, 1, 1, 0}, 3, false));
    const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    nux_crv_integrand_set(line.get(), z);
    for (double t : {0.0, 0.5, 1.0})
        EXPECT_NEAR(nux_crv_integrand(t), 1.0, 1e-15);
    nux_crv_integrand_set(line.get(), x);
    EXPECT_NEAR(nux_crv_integrand(0.3), 0.0, 1e-15);
    nux_crv_integrand_set(nullptr, nullptr);
    EXPECT_EQ(nux_crv_integrand(0.3), 0.0);
}

TEST_F(NuxEnvInteg, EachThreadHasItsOwnSpan)
{
    nuxtest::Spline parab(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 0.5, 0, 1, 1}, 2, false));
    nux_crv_integrand_set(parab.get(), nullptr);
    double other = -1.0;
    std::thread th([&] { other = nux_crv_integrand(0.5); });
    th.join();
    EXPECT_EQ(other, 0.0);
    EXPECT_NEAR(nux_crv_integrand(0.5), 0.25, 1e-15);
}

TEST_F(NuxEnvInteg, ScratchChainsReleaseEverything)
{
    void *chain = nullptr;
    nux_alloca_end(&chain);
    EXPECT_EQ(chain, nullptr);
    for (int n : {16, 0, 1 << 20})
        ASSERT_NE(nux_alloca(&chain, n), nullptr);
    nux_alloca_end(&chain);
    EXPECT_EQ(chain, nullptr);
}

} // namespace
