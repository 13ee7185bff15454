// Surfaces from two curves: affine products, revolutions (exact, cubic,
// arc-length, transposed), ruled, sum, extruded and Hermite surfaces, and
// knot refinement between surfaces.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

namespace {

// Owns one curve and deletes it at the end of the scope, also when an assertion leaves the test
// early. It may start out null and have c filled in later.
struct SrftwoCurve {
    NUX_SPLINE *c;
    explicit SrftwoCurve(NUX_SPLINE *p) : c(p) {}
    ~SrftwoCurve()
    {
        if (c)
            nux_delete(&c);
    }
    // A copy would delete the same curve twice, so copying is ruled out.
    SrftwoCurve(const SrftwoCurve &) = delete;
    SrftwoCurve &operator=(const SrftwoCurve &) = delete;
};

// A straight line with parameter range [0, 1], so the point at t is simply A + t (B - A); the
// expected values in the tests count on this.
NUX_SPLINE *srftwo_line(double x0, double y0, double z0, double x1, double y1, double z1)
{
    const double A[3] = {x0, y0, z0}, B[3] = {x1, y1, z1};
    return nux_bs_line_t2pt(0.0, 1.0, A, B, 3);
}


} // namespace

class NuxSrfTwo : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfTwo, AffineProductOfTwoLinesIsTheirPlane)
{
    SrftwoCurve P(srftwo_line(0, 0, 0, 1, 0, 0)), Q(srftwo_line(0, 0, 0, 0, 1, 0));
    double zero[3] = {0, 0, 0};
    // Two polynomial lines must give a polynomial surface of degree 1, with neither direction
    // marked rational.
    HeldSrf s(nux_srf_aff(P.c, Q.c, nux_fn_srf_sum, zero));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(s->ratu, 0);
    EXPECT_EQ(s->ratv, 0);
    EXPECT_EQ(s->mu, 1);
    double S[3];
    nux_eval_srf_0(0.25, 0.75, s.s, S);
    // Exact comparison works because 0.25 and 0.75 have exact binary forms and the lines run along
    // the axes.
    EXPECT_EQ(S[0], 0.25);
    EXPECT_EQ(S[1], 0.75);
    EXPECT_EQ(S[2], 0.0);
    EXPECT_EQ(nux_srf_aff(nullptr, Q.c, nux_fn_srf_sum, zero), nullptr);
}

TEST_F(NuxSrfTwo, RevolutionsOfASegmentParallelToTheAxis)
{
    const double A[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    SrftwoCurve prof(srftwo_line(2, 0, 0, 2, 0, 3));
    SrftwoCurve unit(nullptr);
    {
        const double P0[2] = {1, 0}, P1[2] = {0, 1}, P2[2] = {0, -1};
        int err = 0;
        unit.c = nux_bs_cir_3pt(P0, P1, P2, 2, &err);
    }
    // The parameter length of a unit circle as the library builds it. An exact revolution's v
    // range is this length times the profile's radius, here 2.
    const double circle_len = *unit.c->noden->t - *unit.c->node0->t;
    struct Case {
        const char *name;
        NUX_SURFACE *s;
        int stype;
        // A negative vlen means the v range is not checked; tol bounds the error of the radius.
        double vlen, tol;
    };
    // Each status starts at 9, so finding 0 shows that the call wrote it.
    int st[4] = {9, 9, 9, 9};
    // A fit tolerance of 0 asks for the exact revolution, type 6. With 1e-3 the turn is only
    // approximated, so the type is 0 and the radius may be off by 3e-3. The arc-length version has
    // v range 2 * pi * 2 = 4 * pi.
    Case cases[] = {
        {"exact", nux_srf_rev_fit(prof.c, A, D, 0, 0.0, &st[0]), 6, 2 * circle_len, 1e-12},
        {"cubic", nux_srf_rev_fit(prof.c, A, D, 0, 1e-3, &st[1]), 0, -1, 3e-3},
        {"arc length", nux_srf_arclen_rev_fit(prof.c, A, D, 0.3, 0, &st[2]), 6, 4 * M_PI, 1e-12},
        {"quarter", nux_srf_rev_seg_fit(prof.c, A, D, 0.0, M_PI / 2, 0, 0.0, &st[3]), 6, -1, 1e-12},
    };
    for (int k = 0; k < 4; ++k) {
        Case &c = cases[k];
        // The holder takes the surface before the null check, so a failed assertion further on
        // does not leak it.
        HeldSrf s(c.s);
        ASSERT_NE(c.s, nullptr) << c.name;
        EXPECT_EQ(st[k], 0);
        EXPECT_EQ(c.s->stype, c.stype) << c.name;
        double d[4];
        nuxtest::srf_domain(c.s, d);
        if (c.vlen > 0) {
            EXPECT_NEAR(d[3] - d[1], c.vlen, 1e-12) << c.name;
        }
        for (double u : {0.0, 0.4, 1.0})
            for (int j = 0; j <= 6; ++j) {
                double S[3];
                nux_eval_srf_0(u, d[1] + (d[3] - d[1]) * j / 6.0, c.s, S);
                // The profile runs in u at distance 2 from the z axis and rises from 0 to 3, so at
                // any v the radius is 2 and the height is 3u.
                EXPECT_NEAR(std::hypot(S[0], S[1]), 2.0, c.tol) << c.name;
                EXPECT_NEAR(S[2], 3.0 * u, 1e-12) << c.name;
            }
    }
    int status = 9;
    EXPECT_EQ(nux_srf_rev_fit(nullptr, A, D, 0, 0.0, &status), nullptr);
    // A missing profile also sets the status to 0, so only the null result tells the caller that
    // no surface was made.
    EXPECT_EQ(status, 0);
}

TEST_F(NuxSrfTwo, TransposedRevolutionKeepsTheNormal)
{
    const double A[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    SrftwoCurve prof(srftwo_line(2, 0, 0, 2, 0, 3));
    HeldSrf s(nux_srf_rev_fit(prof.c, A, D, 0, 0.0, nullptr)), t(nux_srf_rev_fit(prof.c, A, D, 1, 0.0, nullptr));
    ASSERT_NE(t.s, nullptr);
    // The fourth argument swaps the directions: the quadratic turn moves from v to u and the
    // straight profile from u to v.
    EXPECT_EQ(t->mu, 2); // the turn now runs in u
    EXPECT_EQ(t->mv, 1);
    double S[3], N[3], T[3], M[3];
    nux_eval_srf_0_n(0.5, 0.3, s.s, S, N);
    double d[4];
    nuxtest::srf_domain(t.s, d);
    // Find the transposed point over the same place: its normal agrees.
    for (int j = 0; j <= 400; ++j) {
        const double u = d[0] + (d[2] - d[0]) * j / 400.0;
        nux_eval_srf_0_n(u, 0.5, t.s, T, M);
        if (std::hypot(T[0] - S[0], T[1] - S[1]) < 0.05) {
            // Swapping u and v alone would negate the cross product of the derivatives and give a
            // value near -1. A value near 1 shows that the transposed surface makes up for this.
            EXPECT_GT(N[0] * M[0] + N[1] * M[1] + N[2] * M[2], 0.99);
            return;
        }
    }
    // Reached only when no sample matches, since a match returns from the loop; without it the
    // test would pass unchecked.
    ADD_FAILURE() << "no matching point";
}

TEST_F(NuxSrfTwo, ProfileOnTheAxisTakesItsRadiusInside)
{
    // A half circle of radius 3 about its diameter on the axis: a sphere;
    // the v speed is taken at the profile's middle, radius 3.
    const double A[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    const double P0[3] = {0, 0, -3}, P1[3] = {3, 0, 0}, P2[3] = {0, 0, 3};
    SrftwoCurve half(nux_bs_carc_3pt(P0, P1, P2, 3, nullptr));
    ASSERT_NE(half.c, nullptr);
    SrftwoCurve unit(nullptr);
    const double Q0[2] = {1, 0}, Q1[2] = {0, 1}, Q2[2] = {0, -1};
    int err = 0;
    unit.c = nux_bs_cir_3pt(Q0, Q1, Q2, 2, &err);
    HeldSrf s(nux_srf_rev_fit(half.c, A, D, 0, 0.0, nullptr));
    ASSERT_NE(s.s, nullptr);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    // Both ends of the profile have radius 0, which would leave the v range without length. The
    // middle has radius 3, so the range is three times that of the unit circle.
    EXPECT_NEAR(d[3] - d[1], 3 * (*unit.c->noden->t - *unit.c->node0->t), 1e-12);
    double S[3];
    nux_eval_srf_0(0.5 * (d[0] + d[2]), 0.5 * (d[1] + d[3]), s.s, S);
    EXPECT_NEAR(std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]), 3.0, 1e-12);
}

TEST_F(NuxSrfTwo, RuledSumAndExtrudedSurfaces)
{
    SrftwoCurve P(srftwo_line(0, 0, 0, 1, 0, 0)), Q(srftwo_line(0, 2, 0, 1, 2, 0));
    // Equal bounds 0, 0 leave the range to the function, which takes the distance between the
    // curves: they are 2 apart, so v runs over [0, 2].
    HeldSrf r(nux_srf_rule(P.c, Q.c, 0.0, 0.0, 1));
    ASSERT_NE(r.s, nullptr);
    double d[4];
    nuxtest::srf_domain(r.s, d);
    EXPECT_NEAR(d[1], 0.0, 0.0);
    EXPECT_NEAR(d[3], 2.0, 1e-14);
    double S[3];
    // The middle of that range, v = 1, lies halfway between the lines y = 0 and y = 2.
    nux_eval_srf_0(0.5, 1.0, r.s, S);
    EXPECT_NEAR(S[1], 1.0, 1e-14);
    // Given bounds are used as they are, and a last argument of 0 puts the ruling in u, so 3 and 5
    // appear as the u range.
    HeldSrf r0(nux_srf_rule(P.c, Q.c, 3.0, 5.0, 0));
    nuxtest::srf_domain(r0.s, d);
    EXPECT_EQ(d[0], 3.0);
    EXPECT_EQ(d[2], 5.0);
    EXPECT_EQ(r0->mu, 1);
    // The direction argument must be 0 or 1; 2 gives null.
    EXPECT_EQ(nux_srf_rule(P.c, Q.c, 0, 1, 2), nullptr);

    // A circle swept along a segment that starts away from it.
    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    SrftwoCurve circ(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    SrftwoCurve seg(srftwo_line(5, 5, 5, 5, 5, 7));
    HeldSrf sum(nux_srf_sum(circ.c, seg.c));
    ASSERT_NE(sum.s, nullptr);
    nuxtest::srf_domain(sum.s, d);
    // Only the segment's travel is added to the circle. Halfway that is (0, 0, 1), so the point
    // stays at radius 1 about the z axis with z = 1, not at the segment's own height of 6.
    nux_eval_srf_0(0.5 * (d[0] + d[2]), 0.5, sum.s, S);
    EXPECT_NEAR(std::hypot(S[0], S[1]), 1.0, 1e-12);
    EXPECT_NEAR(S[2], 1.0, 1e-12);

    const double V[3] = {0, 0, 1};
    // The same extrusion by 2 along z with its v bounds in either order. They are sorted, so v = 4
    // is the far end in both and the points agree bit for bit.
    HeldSrf e1(nux_srf_extr_bs(circ.c, V, 2.0, 4.0, 1.0)), e2(nux_srf_extr_bs(circ.c, V, 2.0, 1.0, 4.0));
    nuxtest::srf_domain(e1.s, d);
    EXPECT_EQ(d[1], 1.0);
    EXPECT_EQ(d[3], 4.0);
    double S2[3];
    nux_eval_srf_0(0.3 * d[2], 4.0, e1.s, S);
    nux_eval_srf_0(0.3 * d[2], 4.0, e2.s, S2);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(S[k], S2[k]);
    EXPECT_NEAR(S[2], 2.0, 1e-14);
}

TEST_F(NuxSrfTwo, HermiteSurfaceMeetsItsCrossDerivatives)
{
    SrftwoCurve B0(srftwo_line(0, 0, 0, 1, 0, 0)), B1(srftwo_line(0, 1, 0, 1, 1, 0));
    SrftwoCurve T0(srftwo_line(0, 0, 1, 1, 0.5, 1)), T1(srftwo_line(0, 2, -1, 1, 1, 0));
    // T0 and T1 hold the tips of the cross tangents, not the tangents themselves: the derivative
    // at an edge is the tip curve minus the boundary curve. It is taken with respect to v and so
    // does not scale with the range length 2.
    HeldSrf s(nux_srf_2bs_2dbs(B0.c, T0.c, B1.c, T1.c, 0.0, 2.0, 1));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(s->mv, 3);
    for (double u : {0.0, 0.6, 1.0}) {
        double S[3], Su[3], Sv[3];
        nux_eval_srf_1(u, 0.0, s.s, S, Su, Sv);
        EXPECT_NEAR(Sv[1], 0.5 * u, 1e-14); // T0 - B0 = (0, u/2, 1)
        EXPECT_NEAR(Sv[2], 1.0, 1e-14);
        nux_eval_srf_1(u, 2.0, s.s, S, Su, Sv);
        EXPECT_NEAR(S[1], 1.0, 1e-14);
        EXPECT_NEAR(Sv[1], 1.0 - u, 1e-14); // T1 - B1 = (0, 1 - u, u - 1)
        EXPECT_NEAR(Sv[2], u - 1.0, 1e-14);
    }
    HeldSrf t(nux_srf_2bs_2dbs(B0.c, T0.c, B1.c, T1.c, 0.0, 2.0, 0));
    EXPECT_EQ(t->mu, 3); // transposed
    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    SrftwoCurve circ(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    // A circle as one of the boundaries next to three lines is refused with null.
    EXPECT_EQ(nux_srf_2bs_2dbs(circ.c, T0.c, B1.c, T1.c, 0.0, 2.0, 1), nullptr);
}

TEST_F(NuxSrfTwo, RefinementCarriesKnotsAcross)
{
    HeldSrf a(grid_surface(2, 2, 3, 2, 3, {0, 0, 0.5, 0.5, 1, 1}, {0, 0, 0.25, 1, 1}, 0,
                           [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = i * j; }));
    HeldSrf b(grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 0,
                           [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = i + j; }));
    // Knots go from the first surface into the second. The double knot at u = 0.5 counts as two
    // insertions and raises nu from 1 to 3; the single v knot at 0.25 raises nv from 1 to 2.
    EXPECT_EQ(nux_refine_srf_u(a.s, b.s, NUX_tol_knot), 2);
    EXPECT_EQ(b->nu, 3);
    EXPECT_EQ(nux_refine_srf_v(a.s, b.s, NUX_tol_knot), 1);
    EXPECT_EQ(b->nv, 2);
    // Multiplicity is compared as well as position, so a repeated call must insert nothing.
    EXPECT_EQ(nux_refine_srf_u(a.s, b.s, NUX_tol_knot), 0); // already there
}

namespace {

// Width vector S(u, 1) - S(u, 0) of a ribbon.
void srftwo_width_at(NUX_SURFACE *S, double u, double *W)
{
    double A[3], B[3];
    nux_eval_srf_0(u, 0.0, S, A);
    nux_eval_srf_0(u, 1.0, S, B);
    for (int k = 0; k < 3; ++k)
        W[k] = B[k] - A[k];
}

} // namespace

TEST_F(NuxSrfTwo, ParallelRibbons)
{
    // A planar circle: the side is the plane's normal all the way round,
    // so the parallel is the circle moved, exactly.
    const double C[3] = {1, 2, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    NUX_SPLINE *c = nux_bs_cir_CrN(C, 2.0, N, 3, &err);
    ASSERT_NE(c, nullptr);
    HeldSrf r(nux_srf_parallel_ruled_srf(c, 0.5, 0, nullptr));
    ASSERT_NE(r.s, nullptr);
    double d[4];
    nuxtest::srf_domain(r.s, d);
    EXPECT_DOUBLE_EQ(d[0], 0.0);
    EXPECT_DOUBLE_EQ(d[2], 1.0);
    EXPECT_DOUBLE_EQ(d[3], 1.0);
    double W0[3];
    srftwo_width_at(r.s, 0.0, W0);
    // Only the size is fixed here, since the ribbon may lie on either side of the plane; the loop
    // then holds every other width to this same vector.
    EXPECT_NEAR(std::fabs(W0[2]), 0.5, 1e-14);
    for (double u : {0.1, 0.37, 0.8}) {
        double W[3], P[3];
        srftwo_width_at(r.s, u, W);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(W[k], W0[k], 1e-14) << u;
        nux_eval_srf_0(u, 0.0, r.s, P);
        EXPECT_NEAR(std::hypot(P[0] - 1.0, P[1] - 2.0), 2.0, 1e-13); // the circle itself along v = 0
    }
    // The ribbon is still alive here, so it must not depend on the curve it was made from.
    nux_delete(&c);

    // A straight line along x: the side comes from the z axis.
    const double A[3] = {0, 0, 0}, B[3] = {3, 0, 0};
    // A straight line has no plane of its own to supply a normal, so the expected width is the
    // full 2 along +z.
    NUX_SPLINE *l = nux_bs_line_2pt(A, B, 3);
    HeldSrf rl(nux_srf_parallel_ruled_srf(l, 2.0, 0, nullptr));
    ASSERT_NE(rl.s, nullptr);
    double W[3];
    srftwo_width_at(rl.s, 0.5, W);
    EXPECT_NEAR(W[0], 0.0, 1e-15);
    EXPECT_NEAR(W[1], 0.0, 1e-15);
    EXPECT_NEAR(W[2], 2.0, 1e-15);
    nux_delete(&l);
}

TEST_F(NuxSrfTwo, ParallelRibbonOfASpaceCurveTowardsAPoint)
{
    // A twisted cubic: the side turns along it and the parallel is fitted.
    const double knots[7] = {0, 0, 0, 1, 1, 1, 1};
    // The first leg runs along x from the origin, so the start tangent is (1, 0, 0). The last
    // point leaves the plane z = 0, which makes the curve twist.
    const double pts[12] = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 1};
    int err = 0;
    NUX_SPLINE *p = nux_bs_array(3, 1, knots, 3, pts, 3, 0, &err);
    ASSERT_NE(p, nullptr);
    // Seen from the curve's start this point lies along +y, already perpendicular to the tangent,
    // so the width there should be (0, 0.25, 0).
    const double toward[3] = {0, 1, 0};
    HeldSrf r(nux_srf_parallel_ruled_srf(p, 0.25, 1, toward));
    ASSERT_NE(r.s, nullptr);
    double W[3];
    srftwo_width_at(r.s, 0.0, W);
    EXPECT_NEAR(W[0], 0.0, 1e-3); // starts towards the point
    EXPECT_NEAR(W[1], 0.25, 1e-3);
    for (double u : {0.2, 0.5, 0.9}) {
        srftwo_width_at(r.s, u, W);
        EXPECT_NEAR(std::sqrt(W[0] * W[0] + W[1] * W[1] + W[2] * W[2]), 0.25, 2e-3) << u;
        // Perpendicular to the curve.
        double Q[4], D[4];
        nux_eval1_1(u, p, Q, D);
        // The width's component along the unit tangent; the tolerance is that of a fitted
        // parallel, not of an exact one.
        EXPECT_NEAR((W[0] * D[0] + W[1] * D[1] + W[2] * D[2]) / std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]),
                    0.0, 2e-3)
            << u;
    }
    // With the flag set to 1 the point is required. The circle and the line above pass 0 and need
    // none.
    EXPECT_EQ(nux_srf_parallel_ruled_srf(p, 0.25, 1, nullptr), nullptr);
    nux_delete(&p);
}
