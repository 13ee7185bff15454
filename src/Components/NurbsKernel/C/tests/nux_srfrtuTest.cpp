// Rail tube surfaces: building, evaluation with derivatives, radius laws,
// edge rails, boxes, span evaluation and unit-vector derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfrtu.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;
using nuxtest::Spline;

namespace {

// A gently curved base over [0, 2] x [0, 1].
NUX_SURFACE *srfrtu_base()
{
    // Two quadratic spans in u and one in v give 4 x 3 control points. Parameters and coordinates
    // do not match: x runs from 0 to 3 over u in [0, 2], and y from 0 to 4 over v in [0, 1].
    return nuxtest::grid_surface(2, 2, 2, 1, 3, {0, 0, 1, 2, 2}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = 2.0 * j;
        P[2] = 0.2 * std::sin(1.0 + i + j);
    });
}

NUX_SPLINE *srfrtu_rail()
{
    // The rail is a curve in the base's (u, v) plane, not in space. Its four control points lie
    // inside [0, 2] x [0, 1], and a spline stays within the hull of its control points, so the
    // rail never leaves the base's domain.
    return nuxtest::clamped(2, 2, 2, 0.0, 1.0, [](int i, int c) {
        const double P[4][2] = {{0.2, 0.2}, {0.8, 0.7}, {1.5, 0.3}, {1.8, 0.8}};
        return P[i][c];
    });
}

std::vector<double> srfrtu_at(NUX_SURFACE *s, double t, double a)
{
    std::vector<double> P(3);
    // EXPECT is used because the fatal ASSERT macros need a function that returns void. After a
    // failed evaluation the test goes on with whatever P holds, initially zeros.
    EXPECT_GE(nux_eval2_0(t, a, s, P.data()), 0);
    return P;
}

// Rail point, unit tangent and unit normal of the base at t.
void srfrtu_frame(NUX_SURFACE *base, NUX_SPLINE *rail, double t, double *S, double *T, double *N)
{
    // Computes the frame from base and rail directly, so the tube is checked against values it did
    // not produce. The tangent follows from the chain rule, T = u' Su + v' Sv, and lies in the
    // tangent plane; after scaling, T and N are perpendicular unit vectors.
    double uv[2], d[2], Su[3], Sv[3];
    nux_eval1_1(t, rail, uv, d);
    nux_eval2_1(uv[0], uv[1], base, S, Su, Sv);
    for (int k = 0; k < 3; ++k)
        T[k] = d[0] * Su[k] + d[1] * Sv[k];
    nux_V_norm(T, 3);
    nux_V_AxB(Su, Sv, N);
    nux_V_norm(N, 3);
}

} // namespace

// The kernel is initialised before each test. Surface parameters are t along the rail and the
// angle a around it, in that order, in every call that evaluates a tube.
class NuxSrfRtu : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfRtu, AngleRangeDecidesTheSpans)
{
    HeldSrf b(srfrtu_base());
    Spline r(srfrtu_rail());
    HeldSrf one(nux_srf_prc_rtu(b.s, r.get(), 0, nullptr, 0.1, 0.0, M_PI));
    // One angular span covers at most half a turn: exactly pi still gives one, while 0.002 more
    // gives two. Along the rail the tube takes over the rail's degree.
    HeldSrf two(nux_srf_prc_rtu(b.s, r.get(), 0, nullptr, 0.1, 0.0, M_PI + 0.002));
    ASSERT_NE(one.s, nullptr);
    ASSERT_NE(two.s, nullptr);
    EXPECT_EQ(one->nv, 1);
    EXPECT_EQ(two->nv, 2);
    EXPECT_EQ(one->mu, r->m);
    EXPECT_EQ(one->stype, 0);
    // Without a rail the third argument has to name an edge of the base. 4 is refused, while 1 is
    // accepted in the edge test further down.
    EXPECT_EQ(nux_srf_prc_rtu(b.s, nullptr, 4, nullptr, 0.1, 0.0, 1.0), nullptr);
    EXPECT_EQ(nux_srf_prc_rtu(nullptr, r.get(), 0, nullptr, 0.1, 0.0, 1.0), nullptr);
}

TEST_F(NuxSrfRtu, PointsLieOnTheArcAroundTheRail)
{
    HeldSrf b(srfrtu_base());
    Spline r(srfrtu_rail());
    const double rad = 0.15;
    HeldSrf tube(nux_srf_prc_rtu(b.s, r.get(), 0, nullptr, rad, -M_PI / 2, M_PI / 2));
    ASSERT_NE(tube.s, nullptr);
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        double S[3], T[3], N[3], X[3];
        srfrtu_frame(b.s, r.get(), t, S, T, N);
        // Angle 0 points along X = T x N and pi / 2 along N, so a point is S + rad * (cos a * X +
        // sin a * N). At a = 0.4 only the distance from the rail point is checked.
        nux_V_AxB(T, N, X);
        const auto up = srfrtu_at(tube.s, t, M_PI / 2), side = srfrtu_at(tube.s, t, 0.0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(up[(size_t)k], S[k] + rad * N[k], 1e-12);
            EXPECT_NEAR(side[(size_t)k], S[k] + rad * X[k], 1e-12);
        }
        const auto mid = srfrtu_at(tube.s, t, 0.4);
        EXPECT_NEAR(nux_v_dist(mid.data(), S, 3), rad, 1e-12);
    }
}

TEST_F(NuxSrfRtu, DerivativesMatchDifferencesWithAndWithoutALaw)
{
    HeldSrf b(srfrtu_base());
    Spline r(srfrtu_rail());
    // A linear law from 0.1 to 0.3, that is 0.1 + 0.2 t. At t = 0.37 the radius is 0.174, which
    // differs from the constant 0.1 also passed in, so the check further down shows that the law
    // wins.
    Spline law(nuxtest::clamped(1, 1, 1, 0.0, 1.0, [](int i, int) { return 0.1 + 0.2 * i; }));
    for (NUX_SPLINE *lw : {static_cast<NUX_SPLINE *>(nullptr), law.get()}) {
        HeldSrf tube(nux_srf_prc_rtu(b.s, r.get(), 0, lw, 0.1, 0.0, 2.0));
        ASSERT_NE(tube.s, nullptr);
        // Both parameters lie well inside the domain, so the steps to either side stay in it. With
        // h = 1e-5 the error of a central difference is far below the bound of 1e-6.
        const double t = 0.37, a = 0.8, h = 1e-5;
        double buf[10][3] = {};
        double *out[10];
        for (int k = 0; k < 10; ++k)
            out[k] = buf[k];
        ASSERT_EQ(nux_eval_srf_rtu(t, a, 1, 1, tube.s, out), 1); // S, St, Sa
        const auto P0 = srfrtu_at(tube.s, t, a);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(buf[0][k], P0[(size_t)k], 1e-12);
        const auto tp = srfrtu_at(tube.s, t + h, a), tm = srfrtu_at(tube.s, t - h, a);
        const auto ap = srfrtu_at(tube.s, t, a + h), am = srfrtu_at(tube.s, t, a - h);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(buf[1][k], (tp[(size_t)k] - tm[(size_t)k]) / (2 * h), 1e-6);
            EXPECT_NEAR(buf[2][k], (ap[(size_t)k] - am[(size_t)k]) / (2 * h), 1e-6);
        }
        if (lw) {
            // the point-only route uses the law's value
            double S[3], T[3], N[3];
            srfrtu_frame(b.s, r.get(), t, S, T, N);
            EXPECT_NEAR(nux_v_dist(P0.data(), S, 3), 0.1 + 0.2 * t, 1e-12);
        }
    }
    HeldSrf tube(nux_srf_prc_rtu(b.s, r.get(), 0, nullptr, 0.1, 0.0, 2.0));
    double buf[3];
    double *out[1] = {buf};
    EXPECT_EQ(nux_eval_srf_rtu(0.5, 0.5, 4, 0, tube.s, out), 0);
}

TEST_F(NuxSrfRtu, EdgeRailRunsAlongTheBaseEdge)
{
    HeldSrf b(srfrtu_base());
    // Edge 1 is the side u = 2 of the base, and the tube's t is then the base's v. The expected
    // points are therefore taken at (2, t).
    HeldSrf tube(nux_srf_prc_rtu(b.s, nullptr, 1, nullptr, 0.2, 0.0, M_PI));
    ASSERT_NE(tube.s, nullptr);
    double d[4];
    nuxtest::srf_domain(tube.s, d);
    EXPECT_EQ(d[0], 0.0); // t is the base's v
    EXPECT_EQ(d[2], 1.0);
    for (double t : {0.0, 0.5, 1.0}) {
        double S[3], N[3];
        nux_eval2_0normal(2.0, t, b.s, 2, S, N);
        const auto up = srfrtu_at(tube.s, t, M_PI / 2);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(up[(size_t)k], S[k] + 0.2 * N[k], 1e-9);
    }
}

TEST_F(NuxSrfRtu, BoxesHoldTheArcs)
{
    HeldSrf b(srfrtu_base());
    Spline r(srfrtu_rail());
    // The ranges cover an arc of less than half a turn, exactly half and a full circle. In the
    // longer ones the extreme points can lie inside the arc, so a box around its two ends alone
    // would be too small.
    for (double range : {1.0, M_PI, 2 * M_PI}) {
        HeldSrf tube(nux_srf_prc_rtu(b.s, r.get(), 0, nullptr, 0.3, 0.0, range));
        ASSERT_NE(tube.s, nullptr);
        double mn[3], mx[3];
        nux_mmbox box{mn, mx};
        ASSERT_EQ(nux_srf_box_rtu(tube.s, 0, &box), 0);
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 16; ++j) {
                const auto P = srfrtu_at(tube.s, i / 10.0, range * j / 16);
                EXPECT_EQ(nux_box_Vin(P.data(), &box, 3), 1) << range;
            }
    }
}

TEST_F(NuxSrfRtu, SpanEvaluationOfRationalSplines)
{
    // a rational quadratic arc with two spans
    Spline c(nuxtest::clamped(2, 2, 2, 0.0, 1.0, [](int i, int k) {
        const double P[4][3] = {{1, 0, 1}, {1, 1, 0.8}, {-0.5, 1.2, 1.3}, {-1, 0, 1}};
        return P[i][k];
    }, true));
    for (double t : {0.1, 0.45, 0.77}) {
        double a[4][2], e[4][2];
        double *oa[4] = {a[0], a[1], a[2], a[3]}, *oe[4] = {e[0], e[1], e[2], e[3]};
        // The span evaluation has no argument for the span, so the lookup of t in the knot list
        // goes first. Results up to the third derivative are then compared with the general
        // evaluator.
        nux_find_cnode(t, c.get());
        nux_eval_span_rtu(t, 3, c.get(), oa);
        ASSERT_GE(nux_eval1_n(t, c.get(), 1, 3, oe), 0);
        for (int k = 0; k <= 3; ++k)
            for (int q = 0; q < 2; ++q)
                EXPECT_NEAR(a[k][q], e[k][q], 1e-9 * (1 + std::fabs(e[k][q]))) << t << " k " << k;
    }
}

TEST_F(NuxSrfRtu, UnitVectorDerivatives)
{
    // A(t) = (cos t, sin t, 0) * (2 + t): unit is (cos t, sin t, 0)
    const double t = 0.4;
    double Av[4][3], Uv[4][3];
    NUX_CPOINT A[4], U[4];
    for (int k = 0; k < 4; ++k) {
        A[k].P = Av[k];
        U[k].P = Uv[k];
        A[k].next = k < 3 ? &A[k + 1] : nullptr;
        U[k].next = k < 3 ? &U[k + 1] : nullptr;
        A[k].prev = U[k].prev = nullptr;
        // d^k/dt^k of (2 + t) cos t and (2 + t) sin t
        const double c = std::cos(t + k * M_PI / 2), s = std::sin(t + k * M_PI / 2);
        const double c1 = k ? std::cos(t + (k - 1) * M_PI / 2) : 0, s1 = k ? std::sin(t + (k - 1) * M_PI / 2) : 0;
        // Product rule for (2 + t) * f: only one derivative can fall on the linear factor, which
        // leaves (2 + t) f(k) + k f(k-1). For k = 1 and t = 0.4 the x entry is -2.4 * sin 0.4 +
        // cos 0.4, about -0.0135.
        Av[k][0] = (2 + t) * c + k * c1;
        Av[k][1] = (2 + t) * s + k * s1;
        Av[k][2] = 0;
    }
    ASSERT_EQ(nux_D_unit(A, U, 3, 3), 0);
    for (int k = 0; k <= 3; ++k) {
        EXPECT_NEAR(Uv[k][0], std::cos(t + k * M_PI / 2), 1e-12);
        EXPECT_NEAR(Uv[k][1], std::sin(t + k * M_PI / 2), 1e-12);
    }
    // A zero vector has no direction, so the call reports 1. A's nodes point into Av, so clearing
    // the array is enough.
    for (auto &v : Av)
        v[0] = v[1] = v[2] = 0;
    EXPECT_EQ(nux_D_unit(A, U, 3, 3), 1);
}

TEST_F(NuxSrfRtu, TheTubeOwnsWhatItReads)
{
    NUX_SURFACE *b = srfrtu_base();
    NUX_SPLINE *r = srfrtu_rail();
    NUX_SPLINE *law = nuxtest::clamped(1, 1, 1, 0.0, 1.0, [](int i, int) { return 0.1 + 0.1 * i; });
    HeldSrf tube(nux_srf_prc_rtu(b, r, 0, law, 0.1, 0.0, 1.0));
    ASSERT_NE(tube.s, nullptr);
    const auto before = srfrtu_at(tube.s, 0.6, 0.5);
    // The inputs are deleted between two evaluations at the same place. The tube must not refer to
    // them any more, and the results are compared for exact equality.
    nux_delete(&b);
    nux_delete(&r);
    nux_delete(&law);
    const auto after = srfrtu_at(tube.s, 0.6, 0.5);
    EXPECT_EQ(before, after);
}

TEST_F(NuxSrfRtu, TubeMeetsItsBaseInOneCurve)
{
    // The tube stands on the base along the rail: one 3D curve on the base
    // and its parameter curve.
    HeldSrf b(srfrtu_base());
    Spline r(srfrtu_rail());
    HeldSrf tube(nux_srf_prc_rtu(b.s, r.get(), 0, nullptr, 0.1, -M_PI / 2, M_PI / 2));
    ASSERT_NE(tube.s, nullptr);
    NUX_CURVE *c3 = nullptr, *cu = nullptr;
    int st = 0;
    EXPECT_EQ(nux_xss_rtu_1rail(b.s, tube.s, 1e-6, 1e-3, &c3, &cu, &st), 0);
    ASSERT_NE(c3, nullptr);
    ASSERT_NE(cu, nullptr);
    EXPECT_EQ(c3->dim, 3);
    // Both result curves belong to the caller and are deleted here.
    nux_delete(&c3);
    nux_delete(&cu);
    int flag = 0;
    // With null curves the call returns null and sets flag to 1, which was cleared to 0
    // beforehand.
    EXPECT_EQ(nux_crv_d_crv_fac(nullptr, nullptr, nullptr, 0, nullptr, 0.1, 1e-6, &flag, &st), nullptr);
    EXPECT_EQ(flag, 1);
}
