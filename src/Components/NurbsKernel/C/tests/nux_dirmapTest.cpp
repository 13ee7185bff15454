// Direction maps at surface points and the tangent-plane height form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

class NuxDirMap : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxDirMap, ParameterAndSpaceDirections)
{
    HeldSrf plane(
        grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0; }));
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

    HeldSrf wide(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0,
                              [](int i, int j, double *P) { P[0] = 2 * i, P[1] = j, P[2] = 0; }));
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
    g->unext->Pw[0] = 1;        // Su
    g->vnext->Pw[1] = 1;        // Sv
    g->unext->unext->Pw[2] = 1; // Suu
    g->vnext->vnext->Pw[2] = 1; // Svv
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

namespace {

// Order-2 grids of the planes z = 0 as (u, v, 0) and x = 0 as (0, p, q) at
// the origin.
NUX_SNODE *dirmap_plane_z0(NUX_SPTS2 *r)
{
    std::memset(r->P, 0, sizeof r->P);
    NUX_SNODE *g = nux_init_spts2(r);
    g->unext->Pw[0] = 1;
    g->vnext->Pw[1] = 1;
    return g;
}
NUX_SNODE *dirmap_plane_x0(NUX_SPTS2 *r)
{
    std::memset(r->P, 0, sizeof r->P);
    NUX_SNODE *g = nux_init_spts2(r);
    g->unext->Pw[1] = 1;
    g->vnext->Pw[2] = 1;
    return g;
}

} // namespace

TEST_F(NuxDirMap, IntersectionOfTwoPlanes)
{
    // z = 0 as (u, v, 0) and x = 0 as (0, p, q): the y axis.
    NUX_SPTS2 a, b;
    NUX_SNODE *g1 = dirmap_plane_z0(&a), *g2 = dirmap_plane_x0(&b);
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

namespace {

// A derivative chain over rows of storage.
template <int N, int D> void dirmap_chain(NUX_CPOINT (&n)[N], double (&p)[N][D])
{
    for (int i = 0; i < N; ++i) {
        n[i].P = p[i];
        n[i].next = i + 1 < N ? &n[i + 1] : nullptr;
        n[i].prev = i ? &n[i - 1] : nullptr;
    }
}

} // namespace

TEST_F(NuxDirMap, NormalProjectionOfALineOntoAPlane)
{
    // The line (t, 0, 1) over the plane (u, v, 0) at t = 0.5.
    NUX_SPTS4 g;
    std::memset(g.P, 0, sizeof g.P);
    NUX_SNODE *S = nux_init_spts4(&g);
    S->Pw[0] = 0.5;
    S->unext->Pw[0] = 1;
    S->vnext->Pw[1] = 1;
    double cp[4][3] = {{0.5, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, pp[4][2], fp[4][3], dp[4][3];
    NUX_CPOINT C[4], par[4], foot[4], diff[4];
    dirmap_chain(C, cp);
    dirmap_chain(par, pp);
    dirmap_chain(foot, fp);
    dirmap_chain(diff, dp);
    nux_D_prj_cv_sf_nm(C, S, par, foot, diff, 3);
    EXPECT_EQ(pp[1][0], 1.0);
    EXPECT_EQ(pp[1][1], 0.0);
    EXPECT_EQ(pp[2][0], 0.0);
    EXPECT_EQ(pp[3][0], 0.0);
    EXPECT_EQ(fp[0][0], 0.5);
    EXPECT_EQ(fp[0][2], 0.0);
    EXPECT_EQ(fp[1][0], 1.0);
    EXPECT_EQ(dp[0][2], -1.0);
    EXPECT_EQ(dp[1][0], 0.0);
}

TEST_F(NuxDirMap, NormalProjectionOntoACylinder)
{
    // The circle of radius 2 at height 1 over the unit cylinder (cos u, sin u, v)
    // projects to u = t, v = 1: u' = 1, u'' = u''' = 0, foot'' = -(cos t, sin t, 0).
    const double t = 0.3, c = std::cos(t), s = std::sin(t);
    NUX_SPTS4 g;
    std::memset(g.P, 0, sizeof g.P);
    NUX_SNODE *S = nux_init_spts4(&g);
    const double dk[5][2] = {{c, s}, {-s, c}, {-c, -s}, {s, -c}, {c, s}};
    NUX_SNODE *n = S;
    for (int i = 0; i <= 4 && n; ++i, n = n->unext) {
        n->Pw[0] = dk[i][0];
        n->Pw[1] = dk[i][1];
    }
    S->Pw[2] = 1.0;
    S->vnext->Pw[2] = 1.0;
    double cp[4][3], pp[4][2], fp[4][3];
    for (int i = 0; i <= 3; ++i) {
        cp[i][0] = 2 * dk[i][0];
        cp[i][1] = 2 * dk[i][1];
        cp[i][2] = i == 0 ? 1.0 : 0.0;
    }
    NUX_CPOINT C[4], par[4], foot[4];
    dirmap_chain(C, cp);
    dirmap_chain(par, pp);
    dirmap_chain(foot, fp);
    nux_D_prj_cv_sf_nm(C, S, par, foot, nullptr, 3);
    EXPECT_NEAR(pp[1][0], 1.0, 1e-14);
    EXPECT_NEAR(pp[1][1], 0.0, 1e-14);
    EXPECT_NEAR(pp[2][0], 0.0, 1e-14);
    EXPECT_NEAR(pp[3][0], 0.0, 1e-14);
    EXPECT_NEAR(fp[2][0], -c, 1e-14);
    EXPECT_NEAR(fp[3][1], -c, 1e-14);
}

TEST_F(NuxDirMap, CurveProjectedOntoAnIntersection)
{
    // The planes z = 0 and x = 0 meet in the y axis; a curve beside it has
    // its foot (0, y(t), 0).
    NUX_SPTS2 a, b;
    NUX_SNODE *g1 = dirmap_plane_z0(&a), *g2 = dirmap_plane_x0(&b);
    double Cv[3][3] = {{1, 0, 0.5}, {0.3, 2, 0}, {1, 3, 2}}, Rv[3][3];
    NUX_CPOINT C[3], R[3];
    for (int i = 0; i < 3; ++i) {
        C[i].P = Cv[i];
        R[i].P = Rv[i];
        C[i].next = i < 2 ? &C[i + 1] : nullptr;
        R[i].next = i < 2 ? &R[i + 1] : nullptr;
        C[i].prev = i ? &C[i - 1] : nullptr;
        R[i].prev = i ? &R[i - 1] : nullptr;
    }
    int err = -1;
    nux_D_sxs_prj_cv(g1, g2, C, R, 2, &err);
    EXPECT_EQ(err, 0);
    const double want[3][3] = {{0, 0, 0}, {0, 2, 0}, {0, 3, 0}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Rv[i][c], want[i][c], 1e-14) << i << " " << c;
    nux_D_sxs_prj_cv(g1, g2, C, R, 3, &err);
    EXPECT_EQ(err, 2);
}

TEST_F(NuxDirMap, SpaceDerivativesOfACurveOnASurface)
{
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 2};
    int st = 0;
    nuxtest::HeldSrf cyl(nux_srf_cyl(A, B, 1.0, &st));
    ASSERT_NE(cyl.s, nullptr);
    // The curve t -> S(u0 + t, v0 + 2 t): its space derivatives come back.
    const double u0 = 1.1, v0 = 0.7;
    double P[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3], Suuu[3], Suuv[3], Suvv[3], Svvv[3];
    ASSERT_GE(nux_eval2_3(u0, v0, cyl.s, P, Su, Sv, Suu, Suv, Svv, Suuu, Suuv, Suvv, Svvv), 0);
    double D1[3], D2[3], D3[3];
    for (int i = 0; i < 3; ++i) {
        D1[i] = Su[i] + 2 * Sv[i];
        D2[i] = Suu[i] + 4 * Suv[i] + 4 * Svv[i];
        D3[i] = Suuu[i] + 6 * Suuv[i] + 12 * Suvv[i] + 8 * Svvv[i];
    }
    double S[3], O1[3], O2[3], O3[3], u = 0, v = 0;
    ASSERT_EQ(nux_crv_derivs_to_srf(3, 2, P, D1, D2, D3, cyl.s, nullptr, 1, S, O1, O2, O3, &u, &v), 1);
    EXPECT_NEAR(u, u0, 1e-9);
    EXPECT_NEAR(v, v0, 1e-9);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(S[i], P[i], 1e-12);
        EXPECT_NEAR(O1[i], D1[i], 1e-8);
        EXPECT_NEAR(O2[i], D2[i], 1e-8);
        EXPECT_NEAR(O3[i], D3[i], 1e-8);
    }
    // Mode 0 keeps the u part only: the turn about the axis.
    ASSERT_EQ(nux_crv_derivs_to_srf(1, 0, P, D1, nullptr, nullptr, cyl.s, nullptr, 1, S, O1, nullptr, nullptr, &u, &v),
              1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(O1[i], Su[i], 1e-8);

    // Without refinement the parameters move onto the parameter curve: the
    // line through (u0, v0) along (1, 2) in the parameter plane.
    const double c0[2] = {u0 - 0.5, v0 - 1.0}, c1[2] = {u0 + 0.5, v0 + 1.0};
    NUX_SPLINE *pc = nux_bs_line_2pt(c0, c1, 2);
    ASSERT_NE(pc, nullptr);
    ASSERT_EQ(nux_crv_derivs_to_srf(1, 2, P, D1, nullptr, nullptr, cyl.s, pc, 0, S, O1, nullptr, nullptr, &u, &v), 1);
    EXPECT_NEAR(u, u0, 1e-6);
    EXPECT_NEAR(v, v0, 1e-6);
    nux_delete(&pc);
    EXPECT_EQ(nux_crv_derivs_to_srf(4, 2, P, D1, D2, D3, cyl.s, nullptr, 1, S, O1, O2, O3, &u, &v), 0);
}

TEST_F(NuxDirMap, LeavingDirectionsAtAPole)
{
    // The unit sphere leaves its pole (-1, 0, 0) along every meridian; u = 0
    // runs through +z and u grows right-handed about x.
    const double C[3] = {0, 0, 0}, pole[3] = {-1, 0, 0};
    int st = 0;
    nuxtest::HeldSrf s(nux_srf_sph(C, 1.0, &st));
    ASSERT_NE(s.s, nullptr);
    const double k = 4.0 * std::sin(M_PI / 8.0);
    struct Case {
        double T[3];
        int flag;
        double u, dv;
    } cases[] = {{{0, 0, 1}, 0, 0.0, 1}, {{0, -1, 0}, 0, k, 1}, {{0, 0, 1}, 1, 2 * k, -1}};
    for (const Case &c : cases) {
        double uv[2] = {-1, -1}, duv[2] = {0, 0};
        ASSERT_EQ(nux_srf_sing_duv(s.s, pole, c.T, c.flag, uv, duv, &st), 1) << c.u;
        EXPECT_EQ(st, 0);
        // The seam's two ends are the same meridian.
        const double u = std::fabs(uv[0] - 4 * k) < 1e-9 ? 0.0 : uv[0];
        EXPECT_NEAR(u, c.u, 1e-9);
        EXPECT_EQ(uv[1], 0.0);
        EXPECT_EQ(duv[0], 0.0);
        EXPECT_EQ(duv[1], c.dv);
    }
    // Not at a pole, or no poles at all: nothing.
    const double T[3] = {0, 0, 1}, elsewhere[3] = {0, 1, 0};
    double uv[2], duv[2];
    EXPECT_EQ(nux_srf_sing_duv(s.s, elsewhere, T, 0, uv, duv, &st), 0);
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 1};
    nuxtest::HeldSrf cyl(nux_srf_cyl(A, B, 1.0, &st));
    EXPECT_EQ(nux_srf_sing_duv(cyl.s, A, T, 0, uv, duv, &st), 0);
}
