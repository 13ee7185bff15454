// Knot-line points of a surface pair: the knot lines of each surface
// crossed with the other, kept once, inside the faces, within the room
// the caller gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topomap/nux_cosknot.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct NuxCosKnot : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A: the floor z = 0 over [0, 2]^2, knots at 0, 1, 2 both ways. B: the
// wall x = 0.5 over y in [0, 2] (knots 0, 1, 2) and z in [-1, 1] (one span).
NUX_SURFACE *cosknot_test_floor()
{
    return nuxtest::grid_surface(1, 1, 2, 2, 3, {0, 1, 2}, {0, 1, 2}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    });
}

NUX_SURFACE *cosknot_test_wall()
{
    return nuxtest::grid_surface(1, 1, 2, 1, 3, {0, 1, 2}, {-1, 1}, 0, [](int i, int j, double *P) {
        P[0] = 0.5;
        P[1] = i;
        P[2] = j ? 1.0 : -1.0;
    });
}

TEST_F(NuxCosKnot, KnotLinesOfBothSurfacesMeetTheOtherOnceEach)
{
    nuxtest::HeldSrf a(cosknot_test_floor()), b(cosknot_test_wall());
    double P[3 * 8], uvA[2 * 8], uvB[2 * 8];
    int st = -1;
    const int n = nux_x_ss_knot_crvs(a.s, b.s, P, uvA, uvB, 8, nullptr, &st);
    EXPECT_EQ(st, 0);
    // A's lines y = 0, 1, 2 and B's lines y = 0, 1, 2 meet at the same three points.
    ASSERT_EQ(n, 3);
    std::vector<double> ys;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(P[3 * i], 0.5, 1e-9);
        EXPECT_NEAR(P[3 * i + 2], 0.0, 1e-9);
        EXPECT_NEAR(uvA[2 * i], 0.5, 1e-9);
        EXPECT_NEAR(uvA[2 * i + 1], P[3 * i + 1], 1e-9);
        EXPECT_NEAR(uvB[2 * i], P[3 * i + 1], 1e-9);
        EXPECT_NEAR(uvB[2 * i + 1], 0.0, 1e-9); // the wall's v is its z
        ys.push_back(P[3 * i + 1]);
    }
    std::sort(ys.begin(), ys.end());
    EXPECT_NEAR(ys[0], 0.0, 1e-9);
    EXPECT_NEAR(ys[1], 1.0, 1e-9);
    EXPECT_NEAR(ys[2], 2.0, 1e-9);
}

TEST_F(NuxCosKnot, MorePointsThanRoomIsAStatusNotAnOverrun)
{
    nuxtest::HeldSrf a(cosknot_test_floor()), b(cosknot_test_wall());
    // Room for two; a guard slot behind them must stay untouched.
    double P[3 * 3], uvA[2 * 3], uvB[2 * 3];
    std::fill(P, P + 9, -7.0);
    std::fill(uvA, uvA + 6, -7.0);
    std::fill(uvB, uvB + 6, -7.0);
    int st = 0;
    EXPECT_EQ(nux_x_ss_knot_crvs(a.s, b.s, P, uvA, uvB, 2, nullptr, &st), 0);
    EXPECT_EQ(st, 2);
    for (int k = 6; k < 9; ++k)
        EXPECT_EQ(P[k], -7.0);
    for (int k = 4; k < 6; ++k) {
        EXPECT_EQ(uvA[k], -7.0);
        EXPECT_EQ(uvB[k], -7.0);
    }
    st = 0;
    EXPECT_EQ(nux_x_ss_knot_crvs(a.s, b.s, nullptr, nullptr, nullptr, 0, nullptr, &st), 0);
    EXPECT_EQ(st, 2);
    EXPECT_EQ(nux_x_ss_knot_crvs(nullptr, b.s, P, uvA, uvB, 2, nullptr, &st), 0);
}

TEST_F(NuxCosKnot, OnlyPointsInsideTheFacesCount)
{
    // Both faces end at y = 1.5: the knot lines at y = 2 meet outside them.
    NUX_SURFACE *floor = cosknot_test_floor(), *wall = cosknot_test_wall();
    nuxfacetest::HeldFace fa(nuxfacetest::face(floor, nuxfacetest::polygon({0, 0, 2, 0, 2, 1.5, 0, 1.5}, 0), {}));
    nuxfacetest::HeldFace fb(nuxfacetest::face(wall, nuxfacetest::polygon({0, -1, 1.5, -1, 1.5, 1, 0, 1}, 0), {}));
    NUX_XFF_HEADER *h = nux_bld_ffxh(fa.f, fb.f, nullptr, nullptr, 0.0);
    ASSERT_TRUE(h);
    double P[3 * 8], uvA[2 * 8], uvB[2 * 8];
    int st = -1;
    const int n = nux_x_ss_knot_crvs(floor, wall, P, uvA, uvB, 8, h, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(n, 2);
    for (int i = 0; i < n; ++i)
        EXPECT_LT(P[3 * i + 1], 1.5) << i;
    nux_db_ffxh(&h);
}

} // namespace
