// Intersection primitives: lines, planes and spheres, Bezier and power
// spans against planes and spheres, and coefficient rows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/intersect/nux_xprim.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "nux_splineTestUtil.h"

namespace {

// Runs the intersection routines on shapes whose answers can be worked out by hand, then compares
// return codes, points and parameters. Small builders make a new cubic or quarter circle for each
// use, and several tests evaluate the span at a returned parameter to measure how far that point
// is from the plane or sphere. The return code has to be read first, because it tells whether the
// outputs hold a result: it is usually a count of hits, with -1 for a line or span lying in the
// target. nux_x_ln_pln differs, returning 0 for a hit and 1 for a parallel line.
struct XPrim : ::testing::Test {
    // Runs before each test, so nux_init has to tolerate repeated calls within one process.
    void SetUp() override { nux_init(); }
};

// Cubic Bezier over [2, 5] crossing y = 0.5 three times.
NUX_SPLINE *xprim_cubic()
{
    // With u = (t - 2) / 3 the curve is x = 3u, y = 6u - 15u^2 + 10u^3. It meets y = 0.5 at u =
    // 0.113, 0.5 and 0.887, that is t = 2.34, 3.5 and 4.66.
    return nuxtest::make_spline(3, {2, 2, 2, 5, 5, 5}, {0, 0, 1, 2, 2, -1, 3, 1}, 2, false);
}

// Quarter circle of radius 1 over [0, 1].
NUX_SPLINE *xprim_quarter()
{
    // Each control point is x, y, weight. The middle weight is cos 45 degrees, which makes the
    // quadratic an exact circular arc.
    return nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 0, 1, 1, 1, std::sqrt(0.5), 0, 1, 1}, 2, true);
}

void xprim_eval(NUX_SPLINE *bs, double t, double *P)
{
    // Clears all three entries first, so z is 0 even if evaluating a 2D span writes only x and y.
    P[0] = P[1] = P[2] = 0.0;
    nux_eval_bs_0(t, bs, P);
}

TEST_F(XPrim, LineAgainstPlane)
{
    // The oblique case reaches z = 3 at parameter 3, giving (1, 0, 0) + 3 * (1, 1, 1) = (4, 3, 3).
    struct Case {
        const char *name;
        double O[3], V[3], Q[3], N[3];
        int result;
        double X[3];
    } cases[] = {
        {"crossing", {0, 0, -1}, {0, 0, 2}, {5, 5, 0}, {0, 0, 1}, 1, {0, 0, 0}},
        {"oblique", {1, 0, 0}, {1, 1, 1}, {0, 0, 3}, {0, 0, 1}, 1, {4, 3, 3}},
        {"parallel, apart", {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0, {0, 0, 0}},
        {"in the plane", {0, 0, 0}, {1, 1, 0}, {3, 0, 0}, {0, 0, 1}, -1, {0, 0, 0}},
        {"origin on the plane", {2, 2, 0}, {0, 1, 1}, {0, 0, 0}, {0, 0, 1}, 1, {2, 2, 0}},
    };
    for (const Case &c : cases) {
        double X[3] = {9, 9, 9};
        EXPECT_EQ(nux_x_ray_pln(c.O, c.V, c.Q, c.N, X, 3), c.result) << c.name;
        // X is compared only for a single hit; the other cases just fix the return code.
        if (c.result == 1) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(X[k], c.X[k], 1e-12) << c.name;
        }
    }
    double x = 0;
    const double O[3] = {0, 0, -1}, V[3] = {0, 0, 4}, Q[3] = {0, 0, 1}, N[3] = {0, 0, 1};
    EXPECT_EQ(nux_x_ln_pln(O, V, Q, N, &x, 3), 0);
    // The parameter is in units of V: from z = -1 to z = 1 is 2, and 2 / 4 = 0.5.
    EXPECT_DOUBLE_EQ(x, 0.5);
    const double Vp[3] = {1, 0, 0};
    EXPECT_EQ(nux_x_ln_pln(O, Vp, Q, N, &x, 3), 1);
    // 2D: a line against a line given by point and normal.
    const double O2[2] = {0, 0}, V2[2] = {1, 1}, Q2[2] = {3, 0}, N2[2] = {1, 0};
    double X2[2];
    EXPECT_EQ(nux_x_ray_pln(O2, V2, Q2, N2, X2, 2), 1);
    // The line (t, t) meets x = 3 at t = 3, so y is 3 as well.
    EXPECT_NEAR(X2[1], 3.0, 1e-12);
}

TEST_F(XPrim, PlaneAgainstPlane)
{
    const double P1[3] = {0, 0, 0}, N1[3] = {0, 0, 1}, P2[3] = {1, 7, 3}, N2[3] = {1, 0, 0};
    double X[3], D[3];
    ASSERT_EQ(nux_x_pln_pln(P1, N1, P2, N2, X, D), 1);
    EXPECT_NEAR(X[2], 0.0, 1e-12); // on plane 1
    EXPECT_NEAR(X[0], 1.0, 1e-12); // on plane 2
    // The common line is x = 1, z = 0. Its direction may point either way along y, hence the
    // absolute value, and y of X is left unchecked because any point on the line would do.
    EXPECT_NEAR(std::fabs(D[1]), 1.0, 1e-12);
    // Tilted planes: the point lies on both.
    const double N3[3] = {1, 1, 1}, P3[3] = {1, 0, 0};
    ASSERT_EQ(nux_x_pln_pln(P1, N1, P3, N3, X, D), 1);
    EXPECT_NEAR(X[2], 0.0, 1e-12);
    EXPECT_NEAR(X[0] + X[1] + X[2], 1.0, 1e-12);
    const double N4[3] = {0, 0, -2};
    // N4 is N1 reversed and scaled, so this covers parallel planes whose normals are not equal; P2
    // lies 3 above plane 1.
    EXPECT_EQ(nux_x_pln_pln(P1, N1, P2, N4, X, D), 0);
}

TEST_F(XPrim, LineAgainstSphere)
{
    const double C[3] = {1, 1, 1};
    double X1[3], X2[3];
    const double O[3] = {-4, 1, 1}, V[3] = {1, 0, 0};
    // The centre is 5 along the line and the radius is 2, so the hits are at parameters 7 and 3,
    // or x = 3 and x = -1.
    ASSERT_EQ(nux_x_ray_sph(O, V, C, 2.0, X1, X2, 3), 2);
    EXPECT_NEAR(X1[0], 3.0, 1e-12); // the larger root first
    EXPECT_NEAR(X2[0], -1.0, 1e-12);
    const double Ot[3] = {-4, 3, 1};
    ASSERT_EQ(nux_x_ray_sph(Ot, V, C, 2.0, X1, X2, 3), 1);
    // A tangent line gives a double root, which reacts to rounding more than a simple one, so x
    // gets the looser tolerance.
    EXPECT_NEAR(X1[0], 1.0, 1e-9);
    EXPECT_NEAR(X1[1], 3.0, 1e-12);
    const double Om[3] = {-4, 3.5, 1};
    // The line passes 2.5 from the centre, outside the radius of 2.
    EXPECT_EQ(nux_x_ray_sph(Om, V, C, 2.0, X1, X2, 3), 0);
}

// Bezier and power spans give the same crossings, on the plane, in the
// span's own interval.
TEST_F(XPrim, SpansAgainstPlane)
{
    // The arc cases stress the polynomial behind the count. Against x = y the quadratic terms
    // cancel and leave 1 - 2t, so the degree drops to one. Against x = 1 it is -t^2, a double root
    // at 0 that must count once.
    struct Case {
        const char *name;
        NUX_SPLINE *span;
        double Q[3], N[3];
        int count;
    } cases[] = {
        {"cubic across y = 0.5", xprim_cubic(), {0, 0.5, 0}, {0, 1, 0}, 3},
        {"cubic missing y = 3", xprim_cubic(), {0, 3, 0}, {0, 1, 0}, 0},
        {"arc across x = y", xprim_quarter(), {0, 0, 0}, {1, -1, 0}, 1},
        {"arc touching x = 1 at its start", xprim_quarter(), {1, 0, 0}, {1, 0, 0}, 1},
    };
    for (const Case &c : cases) {
        nuxtest::Spline bs(c.span);
        double tb[40], tp[40];
        const int nb = nux_x_Bez_ipl(bs.get(), c.Q, c.N, tb);
        ASSERT_EQ(nb, c.count) << c.name;
        NUX_SPLINE *pow = nux_Bez_get(bs->m, bs->rat, bs->ctype, bs->dim);
        // The converter takes no span argument, so the current node is set to the start of the
        // only span before the call.
        bs->node = bs->node0;
        nux_bs_sp_to_Bez(bs.get(), pow);
        nux_bs_Bez_to_pow(pow);
        const int np = nux_x_pow_ipl(pow, c.Q, c.N, tp);
        // Returned before the assertion below, since a failing ASSERT_EQ leaves the test at once.
        nux_Bez_ret(&pow);
        ASSERT_EQ(np, c.count) << c.name;
        for (int i = 0; i < nb; ++i) {
            // Pairs the results by index, so both routines must also list their roots in the same
            // order.
            EXPECT_NEAR(tb[i], tp[i], 1e-8) << c.name;
            EXPECT_GE(tb[i], *bs->node0->t - 1e-12);
            EXPECT_LE(tb[i], *bs->noden->t + 1e-12);
            double P[3];
            xprim_eval(bs.get(), tb[i], P);
            // The normals have no z part, so x and y are enough for the distance from the plane.
            EXPECT_NEAR((P[0] - c.Q[0]) * c.N[0] + (P[1] - c.Q[1]) * c.N[1], 0.0, 1e-9) << c.name;
        }
    }
    // A span lying in the plane.
    nuxtest::Spline flat(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 1, 2, 1, 3, 1}, 2, false));
    const double Q[3] = {0, 1, 0}, N[3] = {0, 1, 0};
    double t[4];
    // All three control points have y = 1, so every parameter is a solution and the result is -1
    // instead of a count.
    EXPECT_EQ(nux_x_Bez_ipl(flat.get(), Q, N, t), -1);
    // A rational arc: the crossing of x = y sits at the arc's middle.
    nuxtest::Spline arc(xprim_quarter());
    const double Qd[3] = {0, 0, 0}, Nd[3] = {1, -1, 0};
    ASSERT_EQ(nux_x_Bez_ipl(arc.get(), Qd, Nd, t), 1);
    EXPECT_NEAR(t[0], 0.5, 1e-10);
}

TEST_F(XPrim, SpanAgainstSphere)
{
    nuxtest::Spline arc(xprim_quarter());
    std::vector<double> t(static_cast<size_t>(nux_xbez_roots_cap(arc->m)));
    const double O[3] = {0, 0, 0};
    // The arc lies on the unit sphere about the origin, so there are no separate crossings to
    // list.
    EXPECT_EQ(nux_x_Bez_isph(arc.get(), O, 1.0, t.data()), -1);
    // Sphere about (1, 1) of radius 1 meets the arc at its two ends only.
    const double C[3] = {1, 1, 0};
    const int n = nux_x_Bez_isph(arc.get(), C, 1.0, t.data());
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(t[0], 0.0, 1e-9);
    EXPECT_NEAR(t[1], 1.0, 1e-9);
    nuxtest::Spline cub(xprim_cubic());
    const double C2[3] = {1.5, 0.5, 0};
    const int m = nux_x_Bez_isph(cub.get(), C2, 1.0, t.data());
    // The centre is the cubic's own midpoint, at t = 3.5, while both ends are about 1.58 away. The
    // curve must therefore enter and leave the sphere, giving at least two hits.
    ASSERT_GE(m, 2);
    for (int i = 0; i < m; ++i) {
        double P[3];
        xprim_eval(cub.get(), t[i], P);
        EXPECT_NEAR(std::hypot(P[0] - 1.5, P[1] - 0.5), 1.0, 1e-8);
    }
}

TEST_F(XPrim, CoefficientRows)
{
    nuxtest::Spline arc(xprim_quarter());
    double rows[3][4];
    nux_get_coef_Bez(arc.get(), rows);
    // A row is x, y, z, weight. The coordinates are not multiplied by the weight, so x stays 1
    // instead of 0.707, and z is filled with 0 for this 2D arc.
    EXPECT_DOUBLE_EQ(rows[1][0], 1.0);
    EXPECT_DOUBLE_EQ(rows[1][1], 1.0);
    EXPECT_DOUBLE_EQ(rows[1][2], 0.0);
    EXPECT_NEAR(rows[1][3], std::sqrt(0.5), 1e-15);
    EXPECT_DOUBLE_EQ(rows[0][3], 1.0);
    // Bernstein to power form agrees with the span converter, per coordinate.
    nuxtest::Spline cub(xprim_cubic());
    double cr[4][4];
    nux_get_coef_Bez(cub.get(), cr);
    NUX_SPLINE *pow = nux_Bez_get(3, 0, cub->ctype, 2);
    cub->node = cub->node0;
    nux_bs_sp_to_Bez(cub.get(), pow);
    nux_bs_Bez_to_pow(pow);
    for (int k = 0; k < 2; ++k) {
        double c[4] = {cr[0][k], cr[1][k], cr[2][k], cr[3][k]};
        // Converts in place for a parameter running from 0 to 1 over the span. The y coefficients
        // 0, 2, -1, 1 become 0, 6, -15, 10.
        nux_get_pow_Bez(c, 3);
        const NUX_CNODE *nd = pow->node0;
        // The converted span keeps its coefficients in the node list, lowest power first, so the
        // list is walked in step with c.
        for (int i = 0; i <= 3; ++i, nd = nd->next)
            EXPECT_NEAR(c[i], nd->Pw[k], 1e-12) << k << " " << i;
    }
    nux_Bez_ret(&pow);
    double sq[3] = {0, 0, 1}; // x^2 on [0, 1]
    nux_get_pow_Bez(sq, 2);
    EXPECT_DOUBLE_EQ(sq[0], 0.0);
    EXPECT_DOUBLE_EQ(sq[1], 0.0);
    EXPECT_DOUBLE_EQ(sq[2], 1.0);
}

} // namespace
