// Chord-length estimates of surfaces: interior iso-curves averaged in the
// asked direction, counts below one taken as one.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/topomap/nux_chdsrf.h"
#include "nux_srfTestUtil.h"

namespace {

struct NuxChdSrf : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxChdSrf, IsoCurvesAreAveragedAcrossTheAskedDirection)
{
    // A flat trapezoid: constant-v lines grow from 2 to 6 long, constant-u
    // lines run from (2u, 0) to (6u, 1).
    nuxtest::HeldSrf trap(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i ? (j ? 6.0 : 2.0) : 0.0;
        P[1] = j;
        P[2] = 0.0;
    }));
    const double across_u = (std::sqrt(2.0) + std::sqrt(5.0) + std::sqrt(10.0)) / 3.0;
    struct Case {
        int flag, k;
        double want;
    } cases[] = {
        {0, 3, 4.0},           // v = 1/4, 1/2, 3/4
        {0, 1, 4.0},           // v = 1/2
        {0, 0, 4.0},           // counted as 1
        {0, -2, 4.0},
        {1, 3, across_u},      // u = 1/4, 1/2, 3/4
        {1, 1, std::sqrt(5.0)} // u = 1/2
    };
    for (const Case &c : cases)
        EXPECT_NEAR(nux_d_chd_srf(trap.s, c.flag, c.k), c.want, 1e-12) << c.flag << " " << c.k;
    EXPECT_EQ(nux_d_chd_srf(nullptr, 1, 4), 0.0);
}

} // namespace
