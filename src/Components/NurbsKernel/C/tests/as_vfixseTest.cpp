// Cross sections of the variable fillet: the ball's contact solve, the
// contact rates along the spine and the normal derivatives they use.
#include <gtest/gtest.h>

#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "as_vfiTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct VfiXse : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(VfiXse, BallBetweenPlanesAtRightAngleTouchesBothAtItsRadius)
{
    // Constant, zero and rising radii; the centre is (u, r, r).
    struct Case {
        double r0, r1, u;
    } cases[] = {{0.3, 0.3, 0.4}, {0.0, 0.0, 0.5}, {0.1, 0.5, 0.25}, {0.1, 0.5, 1.0}};
    for (const Case &c : cases) {
        vfitest::RightAngle g(c.r0, c.r1);
        as_vfi_xse x{};
        ASSERT_EQ(as_vfi_xse_calc_u(g.ring, g.lw, c.u, &x), 1) << c.r0 << " " << c.u;
        const double r = c.r0 + (c.r1 - c.r0) * c.u;
        EXPECT_NEAR(x.r, r, 1e-12);
        const double C[3] = {c.u, r, r}, P1[3] = {c.u, r, 0}, P2[3] = {c.u, 0, r};
        EXPECT_LT(vfitest::dist(x.ctr, C), 1e-7) << c.u;
        EXPECT_LT(vfitest::dist(x.pnt1, P1), 1e-7) << c.u;
        EXPECT_LT(vfitest::dist(x.pnt2, P2), 1e-7) << c.u;
        EXPECT_EQ(x.obj1, g.floor);
        EXPECT_EQ(x.obj2, g.wall);
        // The rails run along (1, r', 0) and (1, 0, r').
        const double dr = c.r1 - c.r0, l = std::sqrt(1.0 + dr * dr);
        EXPECT_NEAR(x.tan1[0], 1.0 / l, 1e-9);
        EXPECT_NEAR(x.tan1[1], dr / l, 1e-9);
        EXPECT_NEAR(x.tan2[2], dr / l, 1e-9);
    }
}

TEST_F(VfiXse, ParallelPlanesHaveNoSection)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const double O2[3] = {0, 0, 1}, X2[3] = {1, 0, 1}, Y2[3] = {0, 1, 1};
    NUX_SURFACE *a = nux_srf_pln(O, X, Y), *b = nux_srf_pln(O2, X2, Y2);
    const double S0[3] = {0, 0.5, 0.5}, S1[3] = {1, 0.5, 0.5};
    as_vfi_ve *ring = as_vfi_ve_bld(nullptr, a, b, 1, -1, vfitest::line3(0, 1, S0, S1), nullptr, nullptr);
    NUX_CURVE *lw = vfitest::law(0, 1, 0.5, 0.5);
    as_vfi_xse x{};
    EXPECT_EQ(as_vfi_xse_calc_u(ring, lw, 0.5, &x), 0);
    as_vfi_db_ve_loop(&ring, 0);
    nux_delete(&lw);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(VfiXse, NormalDerivativesMatchDifferences)
{
    // A doubly curved bicubic patch.
    nuxtest::HeldSrf s(nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.3 * ((i - 1.5) * (i - 1.5) - 0.5 * (j - 1.5) * (j - 1.5)) / 3.0;
    }));
    const double u = 0.37, v = 0.61, h = 1e-6;
    double P[3], Su[3], Sv[3], N[3], Nu[3], Nv[3], Pa[3], A[3], B[3], Na[3], Nb[3], X[3], Y[3];
    ASSERT_EQ(as_srf_nrm_eval(s.s, -1, u, v, P, Su, Sv, N, Nu, Nv), 0);
    ASSERT_EQ(as_srf_nrm_eval(s.s, -1, u + h, v, Pa, A, B, Na, X, Y), 0);
    ASSERT_EQ(as_srf_nrm_eval(s.s, -1, u, v + h, Pa, A, B, Nb, X, Y), 0);
    EXPECT_LT(N[2], 0.0); // orientation -1 turns the upward normal down
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(Nu[k], (Na[k] - N[k]) / h, 1e-4) << k;
        EXPECT_NEAR(Nv[k], (Nb[k] - N[k]) / h, 1e-4) << k;
    }
}

TEST_F(VfiXse, RatesFailWhereTheNormalVanishes)
{
    // All control points in one place: no normal anywhere.
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int, int, double *P) {
        P[0] = P[1] = P[2] = 0.0;
    }));
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUX_SURFACE *pl = nux_srf_pln(O, X, Y);
    const double uv[2] = {0.5, 0.5}, S[3] = {0, 0, 0}, S1[3] = {1, 0, 0}, S2[3] = {0, 0, 0};
    double duv1[2], tan1[3], duv2[2], tan2[3];
    EXPECT_EQ(as_vfi_set_duv_dV(pl, 1, uv, s.s, 1, uv, 0.1, 0.0, S, S1, S2, duv1, tan1, duv2, tan2), -1);
    EXPECT_EQ(duv1[0], 1.0);
    EXPECT_EQ(tan2[0], 1.0);
    nux_delete(&pl);
}

TEST_F(VfiXse, RescaledRatesMoveTheCentreAtTheGivenSpeed)
{
    vfitest::RightAngle g(0.2, 0.2);
    as_vfi_xse x{};
    ASSERT_EQ(as_vfi_xse_calc_u(g.ring, g.lw, 0.5, &x), 1);
    ASSERT_EQ(as_vfi_xse_set_derivs(&x, g.lw, 3.0), 1);
    EXPECT_NEAR(x.dctr[0], 3.0, 1e-9);
    EXPECT_NEAR(x.tan1[0], 3.0, 1e-9);
    EXPECT_NEAR(x.tan2[0], 3.0, 1e-9);
}

} // namespace

namespace {

TEST_F(VfiXse, PairsAcrossTheRingAreTriedUntilTheBallFits)
{
    // The floor is two faces, x in [0, 0.5] and [0.5, 1]; the first visible
    // edge's spine piece runs on to 0.6. At 0.55 its own floor face cannot
    // hold the contact, so side 1 comes from the second edge.
    const double O[3] = {0, 0, 0}, H[3] = {0.5, 0, 0}, X[3] = {1, 0, 0}, Y0[3] = {0, 2, 0}, Y1[3] = {0.5, 2, 0},
                 Z[3] = {0, 0, 2}, S6[3] = {0.6, 0, 0};
    NUX_FACE *f0 = nux_face_srf(nux_srf_pln(O, H, Y0)), *f1 = nux_face_srf(nux_srf_pln(H, X, Y1));
    NUX_SURFACE *wall = nux_srf_pln(O, X, Z);
    as_vfi_ve *ring = as_vfi_ve_bld(nullptr, f0, wall, 1, -1, vfitest::line3(0, 0.6, O, S6), nullptr, nullptr);
    as_vfi_ve_bld(ring, f1, wall, 1, -1, vfitest::line3(0.6, 1, S6, X), nullptr, nullptr);
    NUX_CURVE *lw = vfitest::law(0, 1, 0.2, 0.2);
    const double uv_in[2] = {0.25, 1.0}, uv_out[2] = {0.75, 1.0};
    EXPECT_EQ(as_vfi_f_uv_act(f0, uv_in, 1e-6), 1);
    EXPECT_EQ(as_vfi_f_uv_act(f0, uv_out, 1e-6), 0);
    struct Case {
        double u;
        NUX_FACE *floor;
    } cases[] = {{0.3, f0}, {0.55, f1}, {0.8, f1}};
    for (const Case &c : cases) {
        as_vfi_xse x{};
        ASSERT_EQ(as_vfi_xse_calc_u(ring, lw, c.u, &x), 1) << c.u;
        EXPECT_EQ(x.obj1, c.floor) << c.u;
        const double C[3] = {c.u, 0.2, 0.2};
        EXPECT_LT(vfitest::dist(x.ctr, C), 1e-7) << c.u;
    }
    as_vfi_db_ve_loop(&ring, 0);
    nux_delete(&lw);
    nux_delete(&f0);
    nux_delete(&f1);
    nux_delete(&wall);
}

} // namespace
