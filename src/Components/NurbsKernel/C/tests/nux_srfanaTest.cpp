// Analytic surfaces: planes, quadrilaterals, cones, cylinders and spheres
// are exact where their shape says so, with the parameterisation, types
// and flags callers rely on.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// The chord of a 45 degree arc on the unit circle is 2 sin(pi/8), so this is two such chords,
// about 1.5307, and stands for a quarter turn. The sphere test expects four of them around in u
// and two from pole to pole in v.
const double srfana_k = 4.0 * std::sin(M_PI / 8.0);


} // namespace

class NuxSrfAna : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfAna, UnitSphere)
{
    const double C[3] = {0, 0, 0};
    // Starts at a value other than 0, so the check below passes only if the builder writes the
    // status.
    int st = 9;
    HeldSrf s(nux_srf_sph(C, 1.0, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(s->stype, 4);
    EXPECT_EQ(s->polev, 3);
    EXPECT_EQ(s->formu, 1);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    EXPECT_NEAR(d[2] - d[0], 4 * srfana_k, 1e-14);
    EXPECT_NEAR(d[3] - d[1], 2 * srfana_k, 1e-14);
    double P[3];
    // The v range begins at the pole (-1, 0, 0) and ends at (1, 0, 0), so the poles lie on the x
    // axis. At a pole the value of u makes no difference.
    nux_eval_srf_0(0.0, 0.0, s.s, P);
    EXPECT_NEAR(P[0], -1.0, 1e-15);
    nux_eval_srf_0(1.0, d[3], s.s, P);
    EXPECT_NEAR(P[0], 1.0, 1e-15);
    nux_eval_srf_0(0.0, srfana_k, s.s, P); // u = 0 through +z
    EXPECT_NEAR(P[2], 1.0, 1e-15);
    EXPECT_NEAR(P[1], 0.0, 1e-15);
    // j leaves out 0 and 8, the two poles, where a whole row of the surface shrinks to a point.
    for (int i = 0; i <= 8; ++i)
        for (int j = 1; j < 8; ++j) {
            double S[3], N[3];
            nux_eval_srf_0_n(d[2] * i / 8.0, d[3] * j / 8.0, s.s, S, N);
            EXPECT_NEAR(std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]), 1.0, 1e-14);
            // On a unit sphere about the origin the point is its own outward normal, so a product
            // near 1 checks direction and unit length together.
            EXPECT_GT(S[0] * N[0] + S[1] * N[1] + S[2] * N[2], 0.999); // outward
        }
    // A cubic approximation: plain, untyped, near the sphere.
    HeldSrf a(nux_srf_sph_fit(C, 2.0, 1e-4, &st));
    ASSERT_NE(a.s, nullptr);
    EXPECT_EQ(a->ratu, 0);
    EXPECT_EQ(a->stype, 0);
    nuxtest::srf_domain(a.s, d);
    nux_eval_srf_0(0.3 * d[2], 0.4 * d[3], a.s, P);
    // The allowance is ten times the requested fit of 1e-4, so this is a looser check than the
    // tolerance itself.
    EXPECT_NEAR(std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]), 2.0, 1e-3);
    // A zero radius is refused with a null result and status 1.
    EXPECT_EQ(nux_srf_sph(C, 0.0, &st), nullptr);
    EXPECT_EQ(st, 1);
}

TEST_F(NuxSrfAna, ThinCylinderConeAndApex)
{
    const double P0[3] = {0.5, 0, 0}, P1[3] = {-0.5, 0, 0};
    int st = 9;
    HeldSrf c(nux_srf_cyl(P0, P1, 0.025, &st));
    ASSERT_NE(c.s, nullptr);
    EXPECT_EQ(c->stype, 2);
    double d[4];
    nuxtest::srf_domain(c.s, d);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_NEAR(d[3], 1.0, 1e-15);
    for (double u : {0.0, 0.03, 0.07})
        for (double v : {0.0, 0.5, 1.0}) {
            double S[3], N[3];
            nux_eval_srf_0_n(u, v, c.s, S, N);
            EXPECT_NEAR(std::hypot(S[1], S[2]), 0.025, 1e-15);
            // v measures distance from P0 along the axis, so x falls from 0.5 to -0.5 as v goes
            // from 0 to 1.
            EXPECT_NEAR(S[0], 0.5 - v, 1e-15);
            EXPECT_GT(S[1] * N[1] + S[2] * N[2], 0.0); // away from the axis
        }
    // The second radius is 0, so the cone closes at the end of v and only that end is flagged as a
    // pole.
    HeldSrf k(nux_srf_cne(P0, P1, 1.0, 0.0, &st));
    ASSERT_NE(k.s, nullptr);
    EXPECT_EQ(k->stype, 3);
    EXPECT_EQ(k->polev, 2); // the apex
    // Coincident axis points: no cone, whatever the radii.
    EXPECT_EQ(nux_srf_cne(P0, P0, 1.0, 2.0, &st), nullptr);
}

TEST_F(NuxSrfAna, PlanesAndQuadrilaterals)
{
    nux_mmbox *box = nux_bld_mmbox(3);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    for (int k = 0; k < 3; ++k)
        box->min[k] = lo[k], box->max[k] = hi[k];
    const double O[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    HeldSrf p(nux_srf_ipl(O, N, box));
    ASSERT_NE(p.s, nullptr);
    EXPECT_EQ(p->stype, 1);
    double d[4];
    nuxtest::srf_domain(p.s, d);
    EXPECT_NEAR(d[2], 9.0, 1e-14);
    EXPECT_NEAR(d[3], 9.0, 1e-14);
    double S[3], Nn[3];
    nux_eval_srf_0_n(4.5, 4.5, p.s, S, Nn);
    // The middle of the domain is the box centre (0.5, 1, 1.5) dropped onto the plane z = 0.
    EXPECT_NEAR(S[0], 0.5, 1e-14);
    EXPECT_NEAR(S[1], 1.0, 1e-14);
    EXPECT_NEAR(S[2], 0.0, 1e-14);
    EXPECT_NEAR(Nn[2], 1.0, 1e-15);
    // The maximum in y is now below the minimum of 0, and such a box gives no plane.
    box->max[1] = -1.0; // reversed
    EXPECT_EQ(nux_srf_ipl(O, N, box), nullptr);
    nux_db_mmbox(&box, 3);

    // The box is ordered u start, v start, u end, v end; rev has its u limits swapped. U and V are
    // deliberately not perpendicular, so (2, 3) maps to x = 2 + 3 = 5 and y = 3.
    const double U[3] = {1, 0, 0}, V[3] = {1, 1, 0}, bx[4] = {1, 2, 3, 5}, rev[4] = {3, 2, 1, 5};
    HeldSrf q(nux_pln_from_axes_and_box(O, U, V, bx));
    ASSERT_NE(q.s, nullptr);
    nux_eval_srf_0(2.0, 3.0, q.s, S);
    EXPECT_NEAR(S[0], 5.0, 1e-14); // 2 U + 3 V
    EXPECT_NEAR(S[1], 3.0, 1e-14);
    EXPECT_EQ(nux_pln_from_axes_and_box(O, U, V, rev), nullptr);

    const double A[3] = {0, 0, 0}, B[3] = {2, 0, 0}, C[3] = {1, 1, 0}, D[3] = {0, 1, 0}, E[3] = {1, 1, 1};
    HeldSrf quad(nux_srf_4pt(A, B, C, D));
    ASSERT_NE(quad.s, nullptr);
    EXPECT_EQ(quad->stype, 21);
    // Raising one corner to z = 1 takes the four points out of a common plane, so the surface
    // loses its type.
    HeldSrf warp(nux_srf_4pt(A, B, E, D));
    EXPECT_EQ(warp->stype, 0);
    // In this order the sides A to C and B to D cross at (2/3, 2/3), so the outline is refused.
    EXPECT_EQ(nux_srf_4pt(A, C, B, D), nullptr); // a bow tie
}
