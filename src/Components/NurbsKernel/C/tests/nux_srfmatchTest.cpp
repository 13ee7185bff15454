// Surfaces matched to curves, parameters and corners; sides of tangencies.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_srfmatch.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Checks the operations that bring surfaces into agreement with curves, with each other and with
// given corner points, and the side codes of two tangent surfaces. Small control nets keep the
// expected knots, domains and points easy to work out by hand. Several calls change their surface
// in place, so the tests record domains or points beforehand and compare them afterwards.
struct SrfMatch : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// An empty uk leaves the u knots to grid_surface, as is done here for v, which has a single span.
NUX_SURFACE *sm_grid(int m, const std::vector<double> &uk, int nu)
{
    return nuxtest::grid_surface(m, m, nu, 1, 3, uk, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = 2.0 * j;
        P[2] = 0.1 * i * j;
    });
}

TEST_F(SrfMatch, SnapsParametersToNearKnots)
{
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 1, 2, 1, 3, {0, 0.5, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    }));
    EXPECT_EQ(nux_srf_adjust_u_param(s.s, 0.49, 0.05), 0.5);
    // The knot 0.5 is 0.01 away, outside the tolerance of 0.005, so the parameter comes back
    // unchanged; with 0.05 above it snaps.
    EXPECT_EQ(nux_srf_adjust_u_param(s.s, 0.49, 0.005), 0.49);
    EXPECT_EQ(nux_srf_adjust_v_param(s.s, 0.97, 0.05), 1.0);
    EXPECT_EQ(nux_srf_adjust_u_param(nullptr, 0.3, 0.5), 0.3);
}

TEST_F(SrfMatch, CurveKnotsBecomeSurfaceKnots)
{
    nuxtest::HeldSrf s(sm_grid(3, {}, 2));
    // A quadratic with a double interior knot at 0.5 of [0, 2] scaled: 1.
    nuxtest::Spline bs(nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 0, 3, 1, 4, 0}, 2, false));
    EXPECT_EQ(nux_srf_crv_knots(s.s, bs.get(), 0), 1);
    int mult = 0;
    // The stop test compares knot addresses, not values: the walk ends at the first node sharing
    // the last node's knot. Each remaining node at 1.0 counts as one copy.
    for (NUX_SNODE *p = s->node0; p && p->u != s->noden->u; p = p->unext)
        if (*p->u == 1.0)
            ++mult;
    EXPECT_EQ(mult, 2); // the surface's simple knot raised to the curve's two
    EXPECT_EQ(nux_srf_crv_knots(nullptr, bs.get(), 0), 0);
}

TEST_F(SrfMatch, CompatibleBicubicAndBiquadratic)
{
    NUX_SURFACE *a = nuxtest::grid_surface(3, 3, 2, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.1 * i * j;
    });
    // Lower degree, other knots and another domain, [0, 4] x [0, 3], so all three must be
    // reconciled. Scaled to a's u range [0, 2], b's interior knots 0.5 and 2 become 0.25 and 1.
    NUX_SURFACE *b = nuxtest::grid_surface(2, 2, 3, 2, 3, {0, 0, 0.5, 2, 4, 4}, {0, 0, 1, 3, 3}, 0,
                                           [](int i, int j, double *P) {
                                               P[0] = i;
                                               P[1] = j;
                                               P[2] = 0.2 * i - 0.1 * j;
                                           });
    // Must be taken before the call, which reparametrizes b; the same point has other parameters
    // afterwards.
    double before[3];
    nux_eval2_0(2.0, 1.5, b, before);
    int which = 7;
    ASSERT_EQ(nux_srf_compat(&a, &b, &which), 0);
    EXPECT_EQ(which, 0);
    EXPECT_EQ(a->mu, 3);
    EXPECT_EQ(b->mu, 3);
    EXPECT_EQ(b->mv, 3);
    double da[4], db[4];
    nux_domain(a, da);
    nux_domain(b, db);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(da[i], db[i]);
    ASSERT_EQ(a->nu, b->nu);
    ASSERT_EQ(a->nv, b->nv);
    NUX_SNODE *p = a->node0, *q = b->node0;
    for (; p && q; p = p->unext, q = q->unext)
        EXPECT_NEAR(*p->u, *q->u, 1e-12);
    // The shape stays: b's old (2, 1.5) is now at (1, 0.5) of a's domain.
    double after[3];
    nux_eval2_0(1.0, 0.5, b, after);
    EXPECT_NEAR(after[0], before[0], 1e-12);
    EXPECT_NEAR(after[2], before[2], 1e-12);
    nux_delete(&a);
    nux_delete(&b);
    EXPECT_EQ(nux_srf_compat(nullptr, nullptr, &which), 0);
}

TEST_F(SrfMatch, OrientsByCorners)
{
    nuxtest::HeldSrf s(sm_grid(1, {2, 5}, 1));
    double d[4];
    nux_domain(s.s, d);
    double P[3], Q[3], R[3];
    nux_eval2_0(d[2], d[3], s.s, P);  // (umax, vmax)
    nux_eval2_0(d[0], d[3], s.s, Q);  // (umin, vmax)
    nux_eval2_0(d[0], d[1], s.s, R);  // diagonal to P
    // P and R are not joined by an edge, so no orientation fits. The call reports -1 and the u
    // range stays [2, 5].
    EXPECT_EQ(nux_srf_match_corners(s.s, P, R), -1);
    double d2[4];
    nux_domain(s.s, d2);
    EXPECT_EQ(d2[0], d[0]);
    EXPECT_EQ(d2[2], d[2]);
    // P and Q bound the edge v = vmax. On success P lies at the new (umin, vmin) and Q at (umax,
    // vmin), and the domain is moved to start at 0, 0.
    EXPECT_EQ(nux_srf_match_corners(s.s, P, Q), 0);
    nux_domain(s.s, d2);
    EXPECT_EQ(d2[0], 0.0);
    EXPECT_EQ(d2[1], 0.0);
    double X[3];
    nux_eval2_0(d2[0], d2[1], s.s, X);
    EXPECT_NEAR(X[0], P[0], 1e-12);
    EXPECT_NEAR(X[1], P[1], 1e-12);
    nux_eval2_0(d2[2], d2[1], s.s, X);
    EXPECT_NEAR(X[0], Q[0], 1e-12);
    EXPECT_NEAR(X[1], Q[1], 1e-12);
}

TEST_F(SrfMatch, SidesOfATangency)
{
    // Two equal domes touching at their tops: equal curvature.
    auto dome = [](double z0) {
        return nuxtest::grid_surface(2, 2, 1, 1, 3, {0, 0, 2, 2}, {0, 0, 2, 2}, 0, [z0](int i, int j, double *P) {
            P[0] = i;
            P[1] = j;
            // Only the middle control point is raised, so the top is at (1, 1) with height 0.5 *
            // 0.5 * 1 = 0.25. Along x the second derivative there is -0.5.
            P[2] = z0 + (i == 1 && j == 1 ? 1.0 : 0.0);
        });
    };
    nuxtest::HeldSrf a(dome(0.0)), b(dome(0.0));
    const double dir[3] = {1, 0, 0}, uv[2] = {1, 1};
    int s1 = 9, s2 = 9, err = 9;
    nux_side_srfA_srfB_tan(dir, 1, 0, uv, a.s, 0, uv, b.s, &s1, &s2, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(s1, 3);
    EXPECT_EQ(s2, 3);
    // A flatter second surface: the sides follow the sign of the difference,
    // equal off the knots.
    nuxtest::HeldSrf flat(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {0, 2}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = 0.5;
    }));
    // The plane has zero curvature against the dome's 0.5 along dir, so the code 3 for equal
    // curvature must not appear.
    nux_side_srfA_srfB_tan(dir, 1, 0, uv, a.s, 0, uv, flat.s, &s1, &s2, &err);
    EXPECT_EQ(err, 0);
    EXPECT_NE(std::abs(s1), 3);
    EXPECT_EQ(s1, s2);
}

} // namespace
