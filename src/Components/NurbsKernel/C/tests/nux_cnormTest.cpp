// Centres of curvature and the common-normal iteration.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/queries/nux_cnorm.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct CNorm : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(CNorm, CurvatureCentres)
{
    const double P[2] = {1, 0}, D1[2] = {0, 1}, D2[2] = {-1, 0}, L2[2] = {0, 3}, Z[2] = {0, 0};
    double C[2], r;
    EXPECT_EQ(nux_cen_rad_der(P, D1, D2, C, &r, 2), 0);
    EXPECT_EQ(C[0], 0.0);
    EXPECT_EQ(C[1], 0.0);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(nux_cen_rad_der(P, D1, L2, C, &r, 2), 1);
    EXPECT_EQ(nux_cen_rad_der(P, Z, D2, C, &r, 2), 2);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(C[0], 1.0);
    // A rational quarter circle of radius 2 about (1, 1).
    const double h = std::sqrt(0.5);
    nuxtest::Spline arc(nuxtest::make_spline(2, {0, 0, 1, 1}, {3, 1, 1, 3, 3, h, 1, 3, 1}, 2, true));
    EXPECT_EQ(nux_cen_rad_bs(arc.get(), 0.3, C, &r), 0);
    EXPECT_NEAR(r, 2.0, 1e-12);
    EXPECT_NEAR(C[0], 1.0, 1e-12);
    EXPECT_NEAR(C[1], 1.0, 1e-12);
    EXPECT_EQ(nux_cen_rad_bs(nullptr, 0.3, C, &r), 3);
}

NUX_SURFACE *cn_plane(double z, double size)
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, size}, {0, size}, 0, [z, size](int i, int j, double *P) {
        P[0] = i * size;
        P[1] = j * size;
        P[2] = z;
    });
}

TEST_F(CNorm, CommonNormalIteration)
{
    // A dome over [0, 2]^2 with its top at (1, 1) above the plane z = 0.
    nuxtest::HeldSrf dome(nuxtest::grid_surface(2, 2, 1, 1, 3, {0, 0, 2, 2}, {0, 0, 2, 2}, 0,
                                                [](int i, int j, double *P) {
                                                    P[0] = i;
                                                    P[1] = j;
                                                    P[2] = 1.0 + (i == 1 && j == 1 ? 1.0 : 0.0);
                                                }));
    nuxtest::HeldSrf ground(cn_plane(0.0, 2.0));
    double u1 = 0.7, v1 = 1.2, u2 = 1.3, v2 = 0.8;
    const int n = nux_cnor_srf_it(ground.s, &u1, &v1, dome.s, &u2, &v2, 1e-10, 1e-10, 30);
    EXPECT_GT(n, 0);
    EXPECT_NEAR(u1, 1.0, 1e-9);
    EXPECT_NEAR(v1, 1.0, 1e-9);
    EXPECT_NEAR(u2, 1.0, 1e-9);
    EXPECT_NEAR(v2, 1.0, 1e-9);
    // The foot outside the first surface's domain: clamped twice in a row.
    nuxtest::HeldSrf small(cn_plane(0.0, 0.5));
    u1 = 0.2;
    v1 = 0.3;
    u2 = 1.3;
    v2 = 0.8;
    EXPECT_EQ(nux_cnor_srf_it(small.s, &u1, &v1, dome.s, &u2, &v2, 1e-10, 1e-10, 30), -1);
    // Parallel planes: the first system is singular.
    nuxtest::HeldSrf top(cn_plane(1.0, 2.0));
    u1 = v1 = u2 = v2 = 0.5;
    EXPECT_EQ(nux_cnor_srf_it(ground.s, &u1, &v1, top.s, &u2, &v2, 1e-10, 1e-10, 30), -2);
    // Not converged within the limit: its own code.
    u1 = 0.7;
    v1 = 1.2;
    u2 = 1.3;
    v2 = 0.8;
    EXPECT_EQ(nux_cnor_srf_it(ground.s, &u1, &v1, dome.s, &u2, &v2, 1e-10, 1e-10, 1), -3);
}

} // namespace
