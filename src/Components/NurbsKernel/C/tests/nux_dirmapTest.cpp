// Direction maps at surface points and the tangent-plane height form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

class NuxDirMap : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxDirMap, ParameterAndSpaceDirections)
{
    HeldSrf plane(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0;
    }));
    const double duv[2] = {3, 4};
    double P[3], V[3];
    EXPECT_EQ(nux_srf_duv_map_dV(plane.s, 0.5, 0.5, duv, P, V), 1);
    EXPECT_NEAR(V[0], 0.6, 1e-15);
    EXPECT_NEAR(V[1], 0.8, 1e-15);
    EXPECT_EQ(V[2], 0.0);
    EXPECT_EQ(P[0], 0.5);
    const double zero[2] = {0, 0};
    EXPECT_EQ(nux_srf_duv_map_dV(plane.s, 0.5, 0.5, zero, P, V), 0);

    const double N[3] = {0, 0, 1}, D[3] = {1, 1, 5};
    double d[2];
    int err = -1;
    EXPECT_EQ(nux_srf_dV_map_duv(plane.s, N, 0.3, 0.3, d, &err), 0);
    EXPECT_EQ(nux_srf_dV_map_duv(plane.s, D, 0.3, 0.3, d, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(d[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(d[1], std::sqrt(0.5), 1e-15);

    HeldSrf wide(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = 2 * i, P[1] = j, P[2] = 0;
    }));
    const double V2[3] = {2, 0, 0};
    EXPECT_EQ(nux_srf_dV_map_duv_not_unitized(wide.s, V2, 0.5, 0.5, d), 1);
    EXPECT_NEAR(d[0], 1.0, 1e-15);
    EXPECT_NEAR(d[1], 0.0, 1e-15);
}

TEST_F(NuxDirMap, HeightFormOfAParaboloid)
{
    // (u, v, (u^2 + v^2) / 2) at the origin.
    NUX_SPTS2 r;
    std::memset(r.P, 0, sizeof r.P);
    NUX_SNODE *g = nux_init_spts2(&r);
    g->unext->Pw[0] = 1;             // Su
    g->vnext->Pw[1] = 1;             // Sv
    g->unext->unext->Pw[2] = 1;      // Suu
    g->vnext->vnext->Pw[2] = 1;      // Svv
    const double T1[3] = {1, 0, 0}, T2[3] = {0, 1, 0}, n[3] = {0, 0, 1};
    double r0[3], r1[2], r2[1];
    NUX_HFORM h{r0, r1, r2};
    EXPECT_EQ(nux_der2_srf_tan_fr(g, T1, T2, n, &h), 0);
    EXPECT_NEAR(r2[0], 1.0, 1e-15);
    EXPECT_NEAR(r1[1], 0.0, 1e-15);
    EXPECT_NEAR(r0[2], 1.0, 1e-15);
    // A frame turned by 45 degrees keeps the umbilic's form.
    const double s = std::sqrt(0.5), A[3] = {s, s, 0}, B[3] = {-s, s, 0};
    EXPECT_EQ(nux_der2_srf_tan_fr(g, A, B, n, &h), 0);
    EXPECT_NEAR(r2[0], 1.0, 1e-15);
    EXPECT_NEAR(r1[1], 0.0, 1e-15);
}

TEST_F(NuxDirMap, IntersectionOfTwoPlanes)
{
    // z = 0 as (u, v, 0) and x = 0 as (0, p, q): the y axis.
    NUX_SPTS2 a, b;
    std::memset(a.P, 0, sizeof a.P);
    std::memset(b.P, 0, sizeof b.P);
    NUX_SNODE *g1 = nux_init_spts2(&a), *g2 = nux_init_spts2(&b);
    g1->unext->Pw[0] = 1;
    g1->vnext->Pw[1] = 1;
    g2->unext->Pw[1] = 1;
    g2->vnext->Pw[2] = 1;
    double P[3][3];
    NUX_CPOINT chain[3];
    for (int i = 0; i < 3; ++i) {
        chain[i].P = P[i];
        chain[i].next = i < 2 ? &chain[i + 1] : nullptr;
        chain[i].prev = i ? &chain[i - 1] : nullptr;
    }
    const double T[3] = {0, 1, 0};
    int err = -1;
    nux_D_sxs(g1, g2, chain, T, 2, &err);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(P[1][1], 1.0, 1e-15);
    EXPECT_NEAR(P[1][0], 0.0, 1e-15);
    EXPECT_NEAR(P[2][0], 0.0, 1e-15);
    EXPECT_NEAR(P[2][1], 0.0, 1e-15);
    // Parallel planes have no intersection direction.
    g2->unext->Pw[1] = 0;
    g2->unext->Pw[0] = 1;
    g2->vnext->Pw[2] = 0;
    g2->vnext->Pw[1] = 1;
    nux_D_sxs(g1, g2, chain, T, 1, &err);
    EXPECT_NE(err, 0);
}
