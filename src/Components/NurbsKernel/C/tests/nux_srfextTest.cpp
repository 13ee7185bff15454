// Surface extension: the continued end spans keep the surface's own
// polynomial (rational ones their homogeneous one), cut backs keep the
// shape, values not beyond the end span's inner knot change nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfext.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

namespace {

// z = u^2 + v^3 exactly: quadratic in u over 3 spans of [0, 3], cubic in
// v over 2 spans of [0, 2] (control points from the blossoms).
NUX_SURFACE *srfext_poly()
{
    const double uk[] = {0, 0, 1, 2, 3, 3}, vk[] = {0, 0, 0, 1, 2, 2, 2};
    return grid_surface(2, 3, 3, 2, 3, {0, 0, 1, 2, 3, 3}, {0, 0, 0, 1, 2, 2, 2}, 0, [&](int i, int j, double *P) {
        // Greville abscissae and the blossoms of u^2 and v^3.
        const double a = uk[i], b = uk[i + 1];
        const double c = vk[j], d = vk[j + 1], e = vk[j + 2];
        P[0] = 0.5 * (a + b);
        P[1] = (c + d + e) / 3.0;
        P[2] = a * b + c * d * e;
    });
}

double srfext_z(double u, double v) { return u * u + v * v * v; }

} // namespace

class NuxSrfExt : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfExt, ExtendedSidesContinueThePolynomial)
{
    HeldSrf s(srfext_poly());
    double P[3];
    nux_eval_srf_0(1.5, 0.5, s.s, P);
    ASSERT_NEAR(P[2], srfext_z(1.5, 0.5), 1e-13); // the fixture is exact
    EXPECT_EQ(nux_srf_ext_fract(s.s, 0, 0.5, 0.25, 0.25, 1.0 / 3.0), s.s);
    EXPECT_EQ(*s->node0->u, -1.0);
    EXPECT_EQ(*s->noden->u, 3.75);
    EXPECT_EQ(*s->node0->v, -1.0);
    EXPECT_EQ(*s->noden->v, 2.5);
    EXPECT_EQ(s->nu, 3);
    EXPECT_EQ(nux_check(s.s), 0);
    for (double u : {-1.0, -0.4, 0.0, 1.7, 3.2, 3.75})
        for (double v : {-1.0, -0.3, 1.0, 2.2, 2.5}) {
            nux_eval_srf_0(u, v, s.s, P);
            EXPECT_NEAR(P[0], u, 1e-12);
            EXPECT_NEAR(P[1], v, 1e-12);
            EXPECT_NEAR(P[2], srfext_z(u, v), 1e-11) << u << " " << v;
        }
}

TEST_F(NuxSrfExt, EndsAtTheirOwnValueCutsAndRefusals)
{
    HeldSrf s(srfext_poly()), ref(srfext_poly());
    EXPECT_EQ(nux_srf_xtd_u_right(s.s, 3.0), 1);
    EXPECT_EQ(nux_srf_xtd_v_down(s.s, 0.0), 1);
    for (double u : {0.0, 1.3, 3.0}) {
        double A[3], B[3];
        nux_eval_srf_0(u, 1.1, s.s, A);
        nux_eval_srf_0(u, 1.1, ref.s, B);
        EXPECT_NEAR(A[2], B[2], 1e-13);
    }
    // Inside the last span: cut back, the kept part unchanged.
    EXPECT_EQ(nux_srf_xtd_u_right(s.s, 2.5), 1);
    EXPECT_EQ(*s->noden->u, 2.5);
    EXPECT_EQ(nux_srf_xtd_v_up(s.s, 1.5), 1);
    double P[3];
    nux_eval_srf_0(2.5, 1.5, s.s, P);
    EXPECT_NEAR(P[2], srfext_z(2.5, 1.5), 1e-12);
    // Not beyond the end span's inner knot by the knot tolerance.
    EXPECT_EQ(nux_srf_xtd_u_right(s.s, 2.0 + 0.5 * NUX_tol_knot), 0);
    EXPECT_EQ(nux_srf_xtd_u_left(s.s, 1.0), 0);
    EXPECT_EQ(nux_srf_xtd_v_down(s.s, 1.0 - 0.5 * NUX_tol_knot), 0);
    EXPECT_EQ(*s->noden->u, 2.5);
    EXPECT_EQ(nux_srf_xtd_u_right(nullptr, 1.0), 0);

    // No fractions: the same surface; on a copy the input stays.
    HeldSrf c(nux_srf_ext_fract(ref.s, 1, 0.1, 0.1, 0.1, 0.1));
    ASSERT_NE(c.s, ref.s);
    EXPECT_EQ(*ref->noden->u, 3.0);
    EXPECT_NEAR(*c->noden->u, 3.3, 1e-15);
    EXPECT_EQ(nux_srf_ext_fract(ref.s, 0, 0, 0, 0, 0), ref.s);
    EXPECT_EQ(*ref->node0->v, 0.0);
}

TEST_F(NuxSrfExt, RationalAndLinearEndSpans)
{
    // A quarter cylinder of radius 2 (rational in u): extended in u the
    // points stay on the cylinder, the quarter itself is unchanged.
    const double h = std::sqrt(0.5);
    const double qc[3][2] = {{1, 0}, {1, 1}, {0, 1}}, qw[3] = {1, h, 1};
    HeldSrf s(grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 1, [&](int i, int j, double *P) {
        P[0] = 2 * qc[i][0];
        P[1] = 2 * qc[i][1];
        P[2] = j;
        P[3] = qw[i];
    }));
    double mid[3];
    nux_eval_srf_0(0.5, 0.5, s.s, mid);
    EXPECT_EQ(nux_srf_xtd_u_right(s.s, 1.4), 1);
    EXPECT_EQ(nux_srf_xtd_u_left(s.s, -0.3), 1);
    double P[3];
    nux_eval_srf_0(0.5, 0.5, s.s, P);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(P[c], mid[c], 1e-14);
    for (double u : {-0.3, -0.1, 1.2, 1.4}) {
        nux_eval_srf_0(u, 0.25, s.s, P);
        EXPECT_NEAR(std::hypot(P[0], P[1]), 2.0, 1e-12) << u;
        EXPECT_NEAR(P[2], 0.25, 1e-14);
    }
    EXPECT_EQ(s->ratu, 1); // stored as it was

    // Degree 1: the last segment goes on straight.
    HeldSrf l(grid_surface(1, 1, 2, 1, 3, {0, 1, 2}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i == 2 ? 3.0 : 0.0;
    }));
    EXPECT_EQ(nux_srf_xtd_u_right(l.s, 3.0), 1);
    nux_eval_srf_0(3.0, 0.0, l.s, P);
    EXPECT_NEAR(P[0], 3.0, 1e-15);
    EXPECT_NEAR(P[2], 6.0, 1e-14);
}
