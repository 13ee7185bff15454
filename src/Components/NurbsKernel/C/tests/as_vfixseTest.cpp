// Cross sections of the variable fillet: the ball's contact solve, the
// contact rates along the spine and the normal derivatives they use.
#include <gtest/gtest.h>

#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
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

namespace {

// Spine data and radius at u, then one pair solved through the step the
// ring walk takes: its Newton passes.
int vfixseT_pair_passes(as_vfi_ve *ring, NUX_CURVE *lw, double u, as_vfi_xse *x)
{
    double S[3], S1[3], S2[3], r, dr;
    if (!as_vfi_find_ve_u(ring, u, S, S1, S2) || as_vfi_get_r(u, lw, &r, &dr) < 0)
        return -1;
    return as_vfi_xse_calc_pair(ring, ring, u, r, dr, S, S1, S2, x);
}

TEST_F(VfiXse, PlanesAreSolvedInOnePassFromTheTangentPlaneStart)
{
    // Between planes the offset tangent planes meet the normal plane at the
    // exact centre, so the first Newton pass already finds it there.
    for (double r : {0.3, 0.05}) {
        vfitest::RightAngle g(r, r);
        for (double u : {0.0, 0.4, 1.0}) {
            as_vfi_xse x{}, y{};
            EXPECT_EQ(vfixseT_pair_passes(g.ring, g.lw, u, &x), 1) << r << " " << u;
            const double C[3] = {u, r, r}, P1[3] = {u, r, 0}, P2[3] = {u, 0, r};
            EXPECT_LT(vfitest::dist(x.ctr, C), 1e-9);
            EXPECT_LT(vfitest::dist(x.pnt1, P1), 1e-9);
            EXPECT_LT(vfitest::dist(x.pnt2, P2), 1e-9);
            // The ring walk hands back the same section.
            ASSERT_EQ(as_vfi_xse_calc_u(g.ring, g.lw, u, &y), 1);
            EXPECT_EQ(vfitest::dist(x.ctr, y.ctr), 0.0);
        }
    }
    // A lying cylinder over the floor, the spine off the contact line: the
    // start is only near the centre and the iteration needs more passes.
    const double O[3] = {-1, -3, 0}, X[3] = {2, -3, 0}, Y[3] = {-1, 3, 0};
    NUX_SURFACE *floor = nux_srf_pln(O, X, Y);
    const double A[3] = {-1, 0, 2}, B[3] = {2, 0, 2};
    int st = 0;
    NUX_SURFACE *cyl = nux_srf_cyl(A, B, 1.0, &st);
    ASSERT_NE(cyl, nullptr);
    double uv[2], P[3], M[3];
    const double below[3] = {0.5, 0, 0.5};
    ASSERT_GE(rma_clspt_srf(cyl, below, 0, uv), 0);
    ASSERT_GE(nux_eval2_0normal(uv[0], uv[1], cyl, 0, P, M), 0);
    const int sel = M[2] < 0 ? 1 : -1; // the side facing the floor
    const double S0[3] = {0, 0.5, 0}, S1[3] = {1, 0.5, 0};
    as_vfi_ve *ring = as_vfi_ve_bld(nullptr, floor, cyl, 1, sel, vfitest::line3(0, 1, S0, S1), nullptr, nullptr);
    NUX_CURVE *lw = vfitest::law(0, 1, 0.6, 0.6);
    as_vfi_xse x{};
    EXPECT_GT(vfixseT_pair_passes(ring, lw, 0.5, &x), 1);
    // Touching the floor, and the cylinder 1 + r from its axis.
    EXPECT_NEAR(x.ctr[2], 0.6, 1e-7);
    EXPECT_NEAR(std::hypot(x.ctr[1], x.ctr[2] - 2.0), 1.6, 1e-7);
    as_vfi_db_ve_loop(&ring, 0);
    nux_delete(&lw);
    nux_delete(&floor);
    nux_delete(&cyl);
}

TEST_F(VfiXse, ContactWhoseRatesCannotBeSolvedFailsItsPair)
{
    // The wall parameterised over a huge domain: its partials are so short
    // that the normal evaluation of the rates refuses it, while the offset
    // evaluation of the centre search still takes it. The centre is found,
    // the rates are not, and the pair gives no section.
    vfitest::RightAngle g(0.2, 0.2);
    const double L = 9000.0;
    ASSERT_EQ(nux_srf_chv_lnu(g.wall, 0.0, L), 1);
    ASSERT_EQ(nux_srf_chv_lnv(g.wall, 0.0, L), 1);
    as_vfi_xse x{};
    EXPECT_EQ(vfixseT_pair_passes(g.ring, g.lw, 0.5, &x), 0);
    const double C[3] = {0.5, 0.2, 0.2};
    EXPECT_LT(vfitest::dist(x.ctr, C), 1e-7); // the solve got that far
    double S[3], S1[3], S2[3], duv1[2], tan1[3], duv2[2], tan2[3];
    ASSERT_NE(as_vfi_find_ve_u(g.ring, 0.5, S, S1, S2), nullptr);
    EXPECT_EQ(as_vfi_set_duv_dV(g.floor, 1, x.uv1, g.wall, -1, x.uv2, 0.2, 0.0, S, S1, S2, duv1, tan1, duv2, tan2),
              -1);
    EXPECT_EQ(as_vfi_xse_calc_u(g.ring, g.lw, 0.5, &x), 0);
    // A second visible edge over the same spine whose wall is the same
    // plane at a sound scale: the walk goes on to it and its rates are real.
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Z[3] = {0, 0, 2};
    NUX_SURFACE *wall2 = nux_srf_pln(O, X, Z);
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0};
    as_vfi_ve_bld(g.ring, g.floor, wall2, 1, -1, vfitest::line3(0, 1, A, B), nullptr, nullptr);
    ASSERT_EQ(as_vfi_xse_calc_u(g.ring, g.lw, 0.5, &x), 1);
    EXPECT_EQ(x.obj2, wall2);
    EXPECT_LT(vfitest::dist(x.ctr, C), 1e-7);
    EXPECT_NEAR(x.tan2[0], 1.0, 1e-9);
    EXPECT_NEAR(x.duv2[0], 1.0, 1e-9);
    as_vfi_ve *second = g.ring->next;
    as_vfi_db_ve(&g.ring, &second, 0);
    nux_delete(&wall2);
}

} // namespace
