// Derivative grids: products, roots, quotients, unit vectors, offsets,
// inverse plane maps and curves on surfaces against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "nux_errTestUtil.h"

namespace {

// A grid of partials (i, j) with i + j <= 5, all zero to start.
struct D2Grid {
    NUX_SPTS5 r;
    NUX_SNODE *g;
    D2Grid()
    {
        g = nux_init_spts5(&r);
        std::memset(r.P, 0, sizeof r.P);
    }
    double *at(int i, int j) { return r.P[6 * i + j]; }
    void set(int i, int j, double x, double y, double z)
    {
        at(i, j)[0] = x, at(i, j)[1] = y, at(i, j)[2] = z;
    }
};

} // namespace

class NuxD2Grid : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxD2Grid, LengthsRootsAndUnitVectors)
{
    D2Grid a; // (u, v, 0) at (1, 2)
    a.set(0, 0, 1, 2, 0);
    a.set(1, 0, 1, 0, 0);
    a.set(0, 1, 0, 1, 0);
    double s[25] = {0};
    nux_D2_len2(a.g, s, 2, 2, 3);
    EXPECT_EQ(s[0], 5.0);
    EXPECT_EQ(s[5], 2.0);
    EXPECT_EQ(s[1], 4.0);
    EXPECT_EQ(s[10], 2.0);
    EXPECT_EQ(s[6], 0.0);
    EXPECT_EQ(s[2], 2.0);
    // sqrt(u^2 + v^2) at (1, 2): its gradient is (u, v) / r.
    int st = 0;
    nux_D2_sqrt(s, s, 2, 2, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(s[5], 1.0 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(s[10], 4.0 / std::pow(5.0, 1.5), 1e-15); // v^2 / r^3

    D2Grid c; // the constant (3, 4, 0)
    c.set(0, 0, 3, 4, 0);
    nux_D2_unit(c.g, c.g, 2, 2, 3, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(c.at(0, 0)[0], 0.6, 1e-15);
    EXPECT_NEAR(c.at(0, 0)[1], 0.8, 1e-15);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; i + j <= 2; ++j)
            if (i + j) {
                EXPECT_EQ(c.at(i, j)[0], 0.0);
            }

    nuxtest::ErrorCapture cap;
    double z[25] = {0};
    st = 0;
    nux_D2_sqrt(z, z, 1, 1, &st);
    EXPECT_EQ(st, 904);
    EXPECT_EQ(cap.args[0], 4195);
    D2Grid zero;
    st = 0;
    nux_D2_unit(zero.g, zero.g, 1, 1, 3, &st);
    EXPECT_EQ(st, 904);
}

TEST_F(NuxD2Grid, OffsetsAndCrossProducts)
{
    D2Grid S, out; // the plane (u, v, 0) at (2, 3)
    S.set(0, 0, 2, 3, 0);
    S.set(1, 0, 1, 0, 0);
    S.set(0, 1, 0, 1, 0);
    int st = 0;
    nux_D2_off(S.g, 1.0, 0, out.g, 1, 1, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out.at(0, 0)[2], 1.0);
    EXPECT_EQ(out.at(0, 0)[0], 2.0);
    EXPECT_EQ(out.at(1, 0)[0], 1.0);
    EXPECT_EQ(out.at(0, 1)[1], 1.0);
    EXPECT_EQ(out.at(1, 0)[2], 0.0);
    nux_D2_off(S.g, 1.0, 1, out.g, 1, 1, &st);
    EXPECT_EQ(out.at(0, 0)[2], -1.0);

    // (u, 1, 0) x (0, v, 1) = (1, -u, u v): mixed partial (0, 0, 1).
    D2Grid A, B, C;
    A.set(0, 0, 0.5, 1, 0);
    A.set(1, 0, 1, 0, 0);
    B.set(0, 0, 0, 2, 1);
    B.set(0, 1, 0, 1, 0);
    nux_D2_AxB(A.g, B.g, C.g, 2, 2); // (1, 1) is within total order 2
    EXPECT_EQ(C.at(0, 0)[1], -0.5);
    EXPECT_EQ(C.at(1, 0)[1], -1.0);
    EXPECT_EQ(C.at(0, 1)[2], 0.5);
    EXPECT_EQ(C.at(1, 1)[2], 1.0);
}

TEST_F(NuxD2Grid, InverseMapsAndCurvesOnSurfaces)
{
    D2Grid F, G; // (2u, 3v)
    F.set(1, 0, 2, 0, 0);
    F.set(0, 1, 0, 3, 0);
    EXPECT_EQ(nux_D2_inv1(F.g, G.g), 0);
    EXPECT_EQ(G.at(1, 0)[0], 0.5);
    EXPECT_EQ(G.at(1, 0)[1], 0.0);
    EXPECT_EQ(G.at(0, 1)[0], 0.0);
    EXPECT_NEAR(G.at(0, 1)[1], 1.0 / 3.0, 1e-16);
    D2Grid sing;
    sing.set(1, 0, 1, 1, 0);
    sing.set(0, 1, 2, 2, 0);
    EXPECT_EQ(nux_D2_inv1(sing.g, G.g), 1);

    // (u + u^2, v) at 0: u(s) = (sqrt(1 + 4s) - 1) / 2 has u'' = -2.
    D2Grid Q, H;
    Q.set(1, 0, 1, 0, 0);
    Q.set(0, 1, 0, 1, 0);
    Q.set(2, 0, 2, 0, 0);
    EXPECT_EQ(nux_D2_inv2(Q.g, H.g), 0);
    EXPECT_NEAR(H.at(2, 0)[0], -2.0, 1e-14);
    EXPECT_NEAR(H.at(1, 1)[0], 0.0, 1e-14);
    EXPECT_NEAR(H.at(0, 2)[1], 0.0, 1e-14);

    // S = (0, 0, u v), u = t, v = t^2 at t = 0.5: C = t^3.
    D2Grid S;
    S.set(0, 0, 0, 0, 0.125);
    S.set(1, 0, 0, 0, 0.25);
    S.set(0, 1, 0, 0, 0.5);
    S.set(1, 1, 0, 0, 1);
    double cv[6][2] = {{0.5, 0.25}, {1, 1}, {0, 2}, {0, 0}, {0, 0}, {0, 0}};
    NUX_CPOINT chain[6], res[6];
    double store[6][3];
    for (int i = 0; i < 6; ++i) {
        chain[i].P = cv[i];
        chain[i].next = i < 5 ? &chain[i + 1] : nullptr;
        res[i].P = store[i];
        res[i].next = i < 5 ? &res[i + 1] : nullptr;
        chain[i].prev = res[i].prev = nullptr;
    }
    nux_D2_crv_srf(chain, S.g, res, 5, 3);
    const double want[6] = {0.125, 0.75, 3.0, 6.0, 0.0, 0.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(store[i][2], want[i], 1e-14) << i;
    EXPECT_EQ(store[3][0], 0.0);
}
