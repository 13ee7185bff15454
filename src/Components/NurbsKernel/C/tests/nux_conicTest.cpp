// Conics: span classification and properties, implicit conics and their
// splines, the conic builders (ellipses, parabolas, hyperbolas, shoulder
// and rho spans), and the conic chain fitted to an evaluated curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "nux_cvTestUtil.h"

using namespace nuxcvtest;

namespace {

// Builds one rational quadratic span in the plane from its control points and middle weight. The
// null knot pointers leave the parameter range to the builder, and -1 makes it derive ctype from
// the weight, so w = 1 gives type 2. The caller owns the result and hands it straight to a Spline
// holder.
NUX_SPLINE *span2(double x0, double y0, double x1, double y1, double x2, double y2, double w)
{
    const double P0[2] = {x0, y0}, P1[2] = {x1, y1}, P2[2] = {x2, y2};
    return nux_bs_conic_w1(P0, P1, P2, w, nullptr, nullptr, 2, -1);
}

// The type starts at -7, a value no classification here returns, and bs at null, so a test can
// tell a field that was written from one left alone. The union and the normal stay uninitialised
// and must not be read before a call has filled them.
NUX_SPAN_PRO fresh()
{
    NUX_SPAN_PRO r;
    r.type = -7;
    r.dim = 0;
    r.bs = nullptr;
    r.node = nullptr;
    return r;
}

// Left side of k0 x^2 + k1 xy + k2 y^2 + k3 x + k4 y + k5 = 0, the coefficient order nux_coef_type
// takes as well. The value is zero on the conic but is not a distance: it grows with the scale of
// k, so tolerances depend on the coefficients.
double implicit(const double *k, const std::vector<double> &P)
{
    const double x = P[0], y = P[1];
    return k[0] * x * x + k[1] * x * y + k[2] * y * y + k[3] * x + k[4] * y + k[5];
}

// Coordinates of P - C in the (possibly oblique) frame A1, A2: on the
// ellipse C + cos A1 + sin A2 exactly when x^2 + y^2 = 1.
double ellipse_residual(const std::vector<double> &P, const double *C, const double *A1,
                        const double *A2, int dim)
{
    // Least squares of P - C against the two axes: the a terms are the dot products of the axes
    // with each other, the b terms those of the offset with each axis. This works for oblique axes
    // and for three dimensions alike.
    double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < dim; ++i) {
        const double p = P[(size_t)i] - C[i];
        a11 += A1[i] * A1[i];
        a12 += A1[i] * A2[i];
        a22 += A2[i] * A2[i];
        b1 += p * A1[i];
        b2 += p * A2[i];
    }
    // Cramer's rule for the 2 by 2 system. The determinant is zero when A1 and A2 are parallel or
    // one is zero, so callers must pass independent axes.
    const double det = a11 * a22 - a12 * a12;
    const double x = (b1 * a22 - b2 * a12) / det, y = (a11 * b2 - a12 * b1) / det;
    double off = 0.0;
    for (int i = 0; i < dim; ++i) {
        // What the axes cannot express: in 3D the distance from the ellipse's plane, in 2D just
        // rounding. Without it a point hovering above the ellipse would pass as lying on it.
        const double q = P[(size_t)i] - C[i] - x * A1[i] - y * A2[i];
        off += q * q;
    }
    return std::fabs(std::sqrt(x * x + y * y) - 1.0) + std::sqrt(off);
}

// Curve callback for the chain fitter: the radius travels through the untyped data pointer, D is
// the derivative with respect to t, and 0 reports success. The object must outlive the fitting
// call that receives its address.
struct CircleArc {
    double r;
    static int f(double t, void *data, double *P, double *D)
    {
        const double r = static_cast<CircleArc *>(data)->r;
        P[0] = r * std::cos(t);
        P[1] = r * std::sin(t);
        D[0] = -r * std::sin(t);
        D[1] = r * std::cos(t);
        return 0;
    }
};

} // namespace

TEST(ConicClassify, QuarterCircleParabolaLineAndCollinear)
{
    // A right-angled corner with middle weight cos 45 = sqrt(0.5) is exactly a quarter of the unit
    // circle. A different weight on the same points would leave the circle and change the type
    // from 3.
    Spline q(span2(1, 0, 1, 1, 0, 1, std::sqrt(0.5)));
    NUX_SPAN_PRO r = fresh();
    ASSERT_EQ(nux_q_sp_pro(q.get(), &r), 3);
    double C[2], rad, N[3];
    ASSERT_EQ(nux_pro_cir(q.get(), &r, C, &rad, N), 1);
    EXPECT_NEAR(C[0], 0, 1e-15);
    EXPECT_NEAR(C[1], 0, 1e-15);
    EXPECT_NEAR(rad, 1, 1e-15);
    // The arc runs counterclockwise from (1, 0) to (0, 1), yet the normal here points to -z.
    // nux_carc_prl reports +z for the same span, so the two normals cannot be interchanged.
    EXPECT_EQ(N[2], -1.0);
    // A circular span is not an ellipse for the ellipse properties.
    EXPECT_EQ(nux_pro_ell(q.get(), nullptr, C, C, C, C, C, &rad, &rad, N, nullptr), 0);

    // These points give y = x^2: at the middle parameter y = 0.25 * 1 - 0.5 * 1 + 0.25 * 1 = 0,
    // the vertex. The focal length is 1/4, which puts the focus at (0, 0.25). Passing null for the
    // record shows that a prior classification is optional.
    Spline p(span2(-1, 1, 0, -1, 1, 1, 1.0));
    EXPECT_EQ(p->ctype, 2);
    double F[2], V[2];
    int err = -1;
    ASSERT_EQ(nux_pro_prb(p.get(), nullptr, F, V, N, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(F[0], 0, 1e-15);
    EXPECT_NEAR(F[1], 0.25, 1e-15);
    EXPECT_NEAR(V[0], 0, 1e-15);
    EXPECT_NEAR(V[1], 0, 1e-15);

    const double A[2] = {0, 0}, B[2] = {3, 4};
    Spline line(nux_bs_line_2pt(A, B, 2));
    NUX_SPAN_PRO lr = fresh();
    EXPECT_EQ(nux_q_sp_pro(line.get(), &lr), 1);
    EXPECT_EQ(lr.type, 1);
    EXPECT_EQ(lr.bs, nullptr); // nothing else filled
    EXPECT_EQ(nux_type_conic(line.get()), 1);

    // The weight 0.5 alone would mean an ellipse, but collinear control points span no plane, so
    // the type is 0 rather than 4 or 1.
    Spline col(span2(0, 0, 1, 1, 2, 2, 0.5));
    EXPECT_EQ(nux_type_conic(col.get()), 0);
    // A null spline still writes to the record: type is overwritten with 0, so a stale result from
    // an earlier span does not survive. A null record simply returns 0.
    EXPECT_EQ(nux_q_sp_pro(nullptr, &r), 0);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(nux_q_sp_pro(q.get(), nullptr), 0);
}

TEST(ConicClassify, TypesByMiddleWeight)
{
    // Below 1 is an ellipse, 1 a parabola, above 1 a hyperbola. The neighbours 0.999 and 1.001
    // hold the parabola's tolerance under 0.001. The two legs of the control triangle differ,
    // sqrt(5) against sqrt(8), so no weight can turn it into a circle of type 3.
    struct Case {
        double w;
        int type;
    } cases[] = {{0.3, 4}, {0.999, 4}, {1.0, 2}, {1.001, 5}, {4.0, 5}};
    for (const Case &c : cases) {
        Spline s(span2(0, 0, 1, 2, 3, 0, c.w));
        EXPECT_EQ(nux_type_conic(s.get()), c.type) << c.w;
    }
}

TEST(ConicProperties, EllipseAxesAndFoci)
{
    const double C[3] = {1, 2, 0}, A1[3] = {2, 0, 0}, A2[3] = {0, 1, 0};
    int err = -1;
    Spline e(nux_bs_ell(C, A1, A2, 0, kPi / 2, 2, &err));
    ASSERT_TRUE(e);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(nux_type_conic(e.get()), 4);
    double Cc[2], F1[2], F2[2], A[2], B[2], a, b, N[3];
    ASSERT_EQ(nux_pro_ell(e.get(), nullptr, Cc, F1, F2, A, B, &a, &b, N, &err), 1);
    EXPECT_NEAR(Cc[0], 1, 1e-14);
    EXPECT_NEAR(Cc[1], 2, 1e-14);
    EXPECT_NEAR(a, 2, 1e-14);
    EXPECT_NEAR(b, 1, 1e-14);
    // The centre to focus distance is sqrt(a^2 - b^2) = sqrt(4 - 1). Which focus comes first is
    // left open, hence the absolute value; the sum of both x values, 2, then pins them to opposite
    // sides of the centre.
    EXPECT_NEAR(std::fabs(F1[0] - 1), std::sqrt(3.0), 1e-13);
    EXPECT_NEAR(F1[1], 2, 1e-14);
    EXPECT_NEAR(F1[0] + F2[0], 2, 1e-13);
    // A and B are points at the ends of the axes, not directions: A lies 2 from the centre in x
    // and B lies 1 from it in y, on either side.
    EXPECT_NEAR(std::fabs(A[0] - 1), 2, 1e-13);
    EXPECT_NEAR(std::fabs(B[1] - 2), 1, 1e-13);
    // The description record carries the same and names the span.
    NUX_CONIC_DESC d;
    ASSERT_EQ(nux_pro_conic(e.get(), &d, &err), 4);
    EXPECT_EQ(d.type, 4);
    EXPECT_EQ(d.pro.bs, e.get());
    EXPECT_NEAR(d.pro.u.ell.a, 2, 1e-14);
}

TEST(ConicProperties, HyperbolaVertexFocusAndAsymptoteFrame)
{
    // x = 2 sqrt(s^2 + 1), y = s: x^2 / 4 - y^2 = 1.
    const double P[2] = {0, 0}, A[2] = {0, 1}, B[2] = {2, 0};
    // The builder's points are P + s A + sqrt(s^2 + 1) B for s from -1 to 1.5. The range straddles
    // s = 0, so the vertex (2, 0) lies inside the span, and the focus follows from sqrt(4 + 1).
    Spline h(nux_bs_hyp(P, A, B, -1.0, 1.5, 2));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->ctype, 5);
    ASSERT_EQ(nux_type_conic(h.get()), 5);
    double C[2], F[2], V[2], a, Q1[2], Q2[2], N[3];
    int err = -1;
    ASSERT_EQ(nux_pro_hyp(h.get(), nullptr, C, F, V, &a, Q1, Q2, N, &err), 1);
    EXPECT_NEAR(C[0], 0, 1e-12);
    EXPECT_NEAR(C[1], 0, 1e-12);
    EXPECT_NEAR(V[0], 2, 1e-12);
    EXPECT_NEAR(V[1], 0, 1e-12);
    EXPECT_NEAR(a, 2, 1e-12);
    EXPECT_NEAR(F[0], std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(std::fabs(Q1[1]), 1, 1e-12);
    EXPECT_NEAR(Q1[1] + Q2[1], 0, 1e-12);
    for (int k = 0; k <= 10; ++k) {
        auto X = at(h.get(), t1(h.get()) * k / 10, 2);
        EXPECT_NEAR(X[0] * X[0] / 4 - X[1] * X[1], 1.0, 1e-12);
    }
}

TEST(ConicProperties, ArcParameters)
{
    Spline q(span2(1, 0, 1, 1, 0, 1, std::sqrt(0.5)));
    double P0[2], U[2], V[2], len, s, N[3];
    ASSERT_EQ(nux_carc_prl(q.get(), P0, U, V, &len, &s, N), 1);
    // The chord from (1, 0) to (0, 1) has length sqrt(2), and s is the arc's height over it:
    // radius 1 minus the chord's distance sqrt(0.5) from the centre, about 0.293. U runs along the
    // chord, V from the chord towards the arc.
    EXPECT_NEAR(len, std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(s, 1 - std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(U[0], -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(V[0], std::sqrt(0.5), 1e-15);
    EXPECT_EQ(N[2], 1.0);
}

TEST(ConicImplicit, TypeAndGeometry)
{
    double C[2], A1[2], A2[2], r1, r2;
    EXPECT_EQ(nux_coef_type(1, 0, 1, 0, 0, -1, 2, C, A1, &r1, A2, &r2), 3);
    EXPECT_NEAR(C[0], 0, 1e-15);
    EXPECT_NEAR(r1, 1, 1e-15);
    // x^2 + 4 y^2 = 4 has semi-axes 2 and 1. The axes come back as unit directions with their
    // lengths apart in r1 and r2, the longer one first in this case.
    EXPECT_EQ(nux_coef_type(1, 0, 4, 0, 0, -4, 2, C, A1, &r1, A2, &r2), 4);
    EXPECT_NEAR(A1[0], 1, 1e-15);
    EXPECT_NEAR(r1, 2, 1e-15);
    EXPECT_NEAR(A2[1], 1, 1e-15);
    EXPECT_NEAR(r2, 1, 1e-15);
    EXPECT_EQ(nux_coef_type(1, 0, -1, 0, 0, -1, 2, C, A1, &r1, A2, &r2), 5);
    EXPECT_NEAR(A1[0], 1, 1e-15);
    EXPECT_NEAR(r1, 1, 1e-15);
    // 2 y^2 - 4 y + x = 0: x = -2 (y - 1)^2 + 2, vertex (2, 1), focal length 1/8.
    EXPECT_EQ(nux_coef_type(0, 0, 2, 1, -4, 0, 2, C, A1, &r1, A2, &r2), 2);
    EXPECT_NEAR(C[0], 2, 1e-14);
    EXPECT_NEAR(C[1], 1, 1e-14);
    // For a parabola C is the vertex and r1 holds the focal length, not a semi-axis.
    EXPECT_NEAR(r1, 0.125, 1e-15);
    // y = x^2 / 2 + 1: x^2 - 2 y + 2 = 0.
    EXPECT_EQ(nux_coef_type(1, 0, 0, 0, -2, 2, 2, C, A1, &r1, A2, &r2), 2);
    EXPECT_NEAR(C[0], 0, 1e-14);
    EXPECT_NEAR(C[1], 1, 1e-14);
    EXPECT_NEAR(r1, 0.5, 1e-15);
    // Lines: x + 3 = 0 and x + y - 1 = 0.
    EXPECT_EQ(nux_coef_type(0, 0, 0, 1, 0, 3, 2, C, A1, &r1, A2, &r2), 1);
    // For a line C is a point on it and A1 its direction. The direction's sign is free, so the
    // checks use an absolute value or a sum that vanishes for both signs.
    EXPECT_NEAR(C[0], -3, 1e-15);
    EXPECT_NEAR(std::fabs(A1[1]), 1, 1e-15);
    EXPECT_EQ(nux_coef_type(0, 0, 0, 1, 1, -1, 2, C, A1, &r1, A2, &r2), 1);
    EXPECT_NEAR(C[0] + C[1], 1, 1e-15);
    EXPECT_NEAR(A1[0] + A1[1], 0, 1e-15);
    // Imaginary ellipse and nothing at all.
    EXPECT_EQ(nux_coef_type(1, 0, 1, 0, 0, 1, 2, C, A1, &r1, A2, &r2), 0);
    EXPECT_EQ(nux_coef_type(0, 0, 0, 0, 0, 1, 2, C, A1, &r1, A2, &r2), 0);
}

TEST(ConicImplicit, RotatedConicsRoundTrip)
{
    const double th = 0.5236, c = std::cos(th), s = std::sin(th);
    const double Cc[2] = {1, -2};
    for (int hyp = 0; hyp <= 1; ++hyp) {
        // A1 already has length 3 and the radius 3 is passed as well. The axis acts as a direction
        // only: the semi-axis read back below is 3, not 9.
        double A1[2] = {3 * c, 3 * s}, A2[2] = {-s, c}, k[6];
        ASSERT_EQ(nux_coef_ell_hyp(Cc, A1, 3.0, A2, 1.5, hyp, 2, k), 0);
        // Points of the conic satisfy the equation.
        for (int i = 0; i < 12; ++i) {
            const double u = 0.3 + i * 0.5;
            // The parameter runs from 0.3 to 5.8, nearly a full turn for the ellipse. Shifted by 3
            // it covers -2.7 to 2.8 for the hyperbola, so both sides of the vertex are sampled
            // without cosh growing beyond about 8.
            const double x = hyp ? std::cosh(u - 3) : std::cos(u), y = hyp ? std::sinh(u - 3) : std::sin(u);
            std::vector<double> P = {Cc[0] + 3 * x * c - 1.5 * y * s, Cc[1] + 3 * x * s + 1.5 * y * c};
            // Coefficients can be multiplied by a common factor without changing the conic, so the
            // residual is taken relative to the constant term.
            EXPECT_NEAR(implicit(k, P) / (1 + std::fabs(k[5])), 0.0, 1e-12);
        }
        double C[2], B1[2], B2[2], r1, r2;
        ASSERT_EQ(nux_coef_type(k[0], k[1], k[2], k[3], k[4], k[5], 2, C, B1, &r1, B2, &r2),
                  hyp ? 5 : 4);
        EXPECT_NEAR(C[0], 1, 1e-12);
        EXPECT_NEAR(C[1], -2, 1e-12);
        EXPECT_NEAR(r1, 3, 1e-12);
        EXPECT_NEAR(r2, 1.5, 1e-12);
        // The recovered axis may point either way, so its dot product with the original direction
        // is compared with 1 in absolute value.
        EXPECT_NEAR(std::fabs(B1[0] * c + B1[1] * s), 1, 1e-12);
    }
    double A1[2] = {1, 0}, A2[2] = {1, 1}, k[6];
    EXPECT_EQ(nux_coef_ell_hyp(Cc, A1, 1, A2, 1, 0, 2, k), 1); // not perpendicular
    double Z[2] = {0, 0};
    EXPECT_EQ(nux_coef_ell_hyp(Cc, Z, 1, A2, 1, 0, 2, k), 1);
}

TEST(ConicImplicit, ParabolaCoefficientsEveryAxis)
{
    const double V[2] = {1, 2};
    const double axes[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-2, 1}, {1, -3}};
    for (const auto &ax : axes) {
        // A is a fresh copy for each axis because nux_coef_parab normalises it in place; the
        // table's entries are constant and mostly not unit vectors.
        double A[2] = {ax[0], ax[1]}, k[6];
        ASSERT_EQ(nux_coef_parab(A, V, 0.25, 2, k), 0);
        // A is unit now; points V + s r + s^2/(4 f) A lie on the parabola.
        const double r[2] = {-A[1], A[0]};
        for (double s = -2; s <= 2; s += 0.5) {
            // With focal length 0.25 the factor 1/(4 f) is 1, so the step along the axis is
            // plainly s^2.
            std::vector<double> P = {V[0] + s * r[0] + s * s * A[0], V[1] + s * r[1] + s * s * A[1]};
            EXPECT_NEAR(implicit(k, P), 0.0, 1e-13) << ax[0] << "," << ax[1];
        }
        double C[2], B1[2], B2[2], r1, r2;
        ASSERT_EQ(nux_coef_type(k[0], k[1], k[2], k[3], k[4], k[5], 2, C, B1, &r1, B2, &r2), 2);
        EXPECT_NEAR(C[0], 1, 1e-12);
        EXPECT_NEAR(C[1], 2, 1e-12);
        EXPECT_NEAR(r1, 0.25, 1e-12);
    }
    double A[2] = {0, 1}, k[6];
    // A zero focal length gets its own code 2, but the coefficients are still filled: their linear
    // part vanishes at the vertex, as the next check shows. A zero axis returns 1 instead.
    EXPECT_EQ(nux_coef_parab(A, V, 0.0, 2, k), 2);
    EXPECT_NEAR(k[3] * V[0] + k[4] * V[1] + k[5], 0, 1e-15);
    double Z[2] = {0, 0};
    EXPECT_EQ(nux_coef_parab(Z, V, 1.0, 2, k), 1);
}

TEST(ConicImplicit, SplinesOfImplicitConics)
{
    struct Case {
        double k[6];
        double E1[2], E2[2];
        int type;
    } cases[] = {
        {{1, 0, 1, 0, 0, -4}, {2, 0}, {0, 2}, 3},
        {{1, 0, 4, 0, 0, -4}, {2, 0}, {-2, 0}, 4},
        {{1, 0, 0, 0, -1, 0}, {-1, 1}, {2, 4}, 2},
        {{0, 0, 1, -1, 0, 0}, {1, -1}, {4, 2}, 2},
        {{1, 0, -1, 0, 0, -1}, {std::cosh(-1.0), std::sinh(-1.0)}, {std::cosh(1.5), std::sinh(1.5)}, 5},
        {{0, 0, 0, 1, 1, -1}, {0, 0}, {3, 0}, 1},
    };
    for (const Case &c : cases) {
        int err = -7;
        Spline bs(nux_bs_conic_coef(c.k[0], c.k[1], c.k[2], c.k[3], c.k[4], c.k[5], c.E1, c.E2, 2, &err));
        ASSERT_TRUE(bs) << c.type;
        EXPECT_EQ(err, 0) << c.type;
        for (int i = 0; i <= 20; ++i) {
            auto P = at(bs.get(), t0(bs.get()) + (t1(bs.get()) - t0(bs.get())) * i / 20, 2);
            EXPECT_NEAR(implicit(c.k, P), 0.0, 1e-11) << c.type;
        }
        // The line case is left out because its end points (0, 0) and (3, 0) do not lie on x + y =
        // 1, so the spline cannot start and end there. The other cases give points on the conic
        // and must meet them.
        if (c.type != 1) {
            EXPECT_LT(dist(at(bs.get(), t0(bs.get()), 2), {c.E1[0], c.E1[1]}), 1e-9) << c.type;
            EXPECT_LT(dist(at(bs.get(), t1(bs.get()), 2), {c.E2[0], c.E2[1]}), 1e-9) << c.type;
        }
    }
    int err = 0;
    EXPECT_FALSE(Spline(nux_bs_conic_coef(1, 0, 1, 0, 0, 1, cases[0].E1, cases[0].E2, 2, &err)));
}

TEST(ConicBuilders, ShoulderRhoWeightAndReset)
{
    const double P0[2] = {1, 0}, P1[2] = {1, 1}, P2[2] = {0, 1}, S[2] = {std::sqrt(0.5), std::sqrt(0.5)};
    Spline sho(nux_bs_sho_conic(P0, P1, P2, S, 2));
    ASSERT_TRUE(sho);
    // The chord's midpoint is (0.5, 0.5) and S lies 0.2071 / 0.5 = 0.4142 of the way to the apex
    // P1. With rho = 0.4142 the weight is rho / (1 - rho) = 0.7071. The builder sets ctype 4 from
    // the weight alone, although the span is in fact circular.
    EXPECT_NEAR(weight(sho.get(), 1), std::sqrt(0.5), 1e-15);
    EXPECT_EQ(sho->ctype, 4);
    // The parameter range is the length of the two chords from P0 to S and from S to P2, each 2
    // sin(pi / 8) on the unit circle.
    EXPECT_NEAR(t1(sho.get()), 4 * std::sin(kPi / 8), 1e-14);
    const double Q0[2] = {0, 0}, Q1[2] = {1, 1}, Q2[2] = {2, 2};
    EXPECT_FALSE(Spline(nux_bs_sho_conic(Q0, Q1, Q2, S, 2)));

    // The weight is rho / (1 - rho): 0.6 / 0.4 = 1.5 and 0.25 / 0.75 = 1/3. The last rho is the
    // next double above 0.5; its weight exceeds 1 by about 4e-16 and must still be typed as a
    // parabola, so the comparison needs a tolerance.
    struct Rho {
        double rho, w;
        int type;
    } rhos[] = {{0.5, 1.0, 2}, {0.6, 1.5, 5}, {0.25, 1.0 / 3.0, 4}, {0.5 + 1e-16, 1.0, 2}};
    for (const Rho &r : rhos) {
        Spline b(nux_bs_rho_conic(P0, P1, P2, r.rho, 2));
        ASSERT_TRUE(b);
        EXPECT_NEAR(weight(b.get(), 1), r.w, 1e-15);
        EXPECT_EQ(b->ctype, r.type);
        EXPECT_EQ(b->form, 0);
    }
    // Rho has to lie strictly between 0 and 1: at 1 the weight would divide by zero, at 0 it would
    // vanish.
    EXPECT_FALSE(Spline(nux_bs_rho_conic(P0, P1, P2, 1.0, 2)));
    EXPECT_FALSE(Spline(nux_bs_rho_conic(P0, P1, P2, 0.0, 2)));

    Spline w1(nux_bs_conic_w1(P0, P1, P2, 1.0, nullptr, nullptr, 2, -1));
    EXPECT_EQ(w1->ctype, 2);
    const double a = 3.0, b = 7.5;
    // Given knots become the ends of the range, and a ctype other than -1 is stored as it is, even
    // 9, which the weight would never produce.
    Spline kn(nux_bs_conic_w1(P0, P1, P2, 0.5, &a, &b, 2, 9));
    EXPECT_EQ(kn->ctype, 9);
    EXPECT_EQ(t0(kn.get()), 3.0);
    EXPECT_EQ(t1(kn.get()), 7.5);

    Spline r(span2(1, 0, 1, 1, 0, 1, 1.0));
    // The end weights become 2 around a middle weight of 1. The reset keeps the shape, which
    // depends on w1 / sqrt(w0 w2), so the new middle weight is 1 / sqrt(2 * 2) = 0.5.
    r->node0->Pw[2] = 2;
    r->node0->next->next->Pw[2] = 2;
    nux_bs_reset_w1(r.get());
    EXPECT_EQ(weight(r.get(), 0), 1.0);
    EXPECT_EQ(weight(r.get(), 1), 0.5);
    EXPECT_EQ(weight(r.get(), 2), 1.0);
    // Unequal end weights: the same circle after the reset.
    Spline c(span2(1, 0, 1, 1, 0, 1, std::sqrt(2.0)));
    // Here the middle weight becomes sqrt(2) / sqrt(4 * 1) = sqrt(0.5). Changing the weight slot
    // alone leaves the end point at (1, 0), as the coordinates are not premultiplied by it.
    c->node0->Pw[2] = 4;
    nux_bs_reset_w1(c.get());
    EXPECT_NEAR(weight(c.get(), 1), std::sqrt(0.5), 1e-15);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(norm(at(c.get(), t1(c.get()) * i / 10, 2)), 1.0, 1e-14);
}

TEST(ConicBuilders, ParabolasAndHyperbolasByAxes)
{
    // y = x^2: vertex 0, tangent x, opening y, focal length 1/4.
    const double V[2] = {0, 0}, T[2] = {1, 0}, U[2] = {0, 1}, E1[2] = {-1, 5}, E2[2] = {2, 0};
    // E1 and E2 do not lie on the parabola. What counts is their component along the tangent, x =
    // -1 and x = 2, which gives the ends (-1, 1) and (2, 4). Equal components leave no span, hence
    // the refusal for E1 twice.
    Spline p(nux_bs_parab(V, T, U, 0.25, E1, E2, 2));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ctype, 2);
    EXPECT_LT(dist(at(p.get(), t0(p.get()), 2), {-1, 1}), 1e-14);
    EXPECT_LT(dist(at(p.get(), t1(p.get()), 2), {2, 4}), 1e-14);
    for (int i = 0; i <= 10; ++i) {
        auto X = at(p.get(), t1(p.get()) * i / 10, 2);
        EXPECT_NEAR(X[1], X[0] * X[0], 1e-13);
    }
    EXPECT_FALSE(Spline(nux_bs_parab(V, T, U, 0.25, E1, E1, 2)));
    const double Z[2] = {0, 0};
    EXPECT_FALSE(Spline(nux_bs_parab(V, Z, U, 0.25, E1, E2, 2)));

    // x^2/4 - y^2/9 = 1 between the points over y = -3 and y = 6.
    const double C[2] = {0, 0}, Q[2] = {0, 1}, R[2] = {1, 0}, H1[2] = {9, -3}, H2[2] = {0, 6};
    // As with the parabola, the limits are read along one axis: y = -3 and y = 6 over the length 3
    // give s from -1 to 2, while the x values 9 and 0 have no effect.
    Spline h(nux_bs_hyper(C, Q, 3.0, R, 2.0, H1, H2, 2));
    ASSERT_TRUE(h);
    EXPECT_NEAR(at(h.get(), t0(h.get()), 2)[1], -3, 1e-13);
    EXPECT_NEAR(at(h.get(), t1(h.get()), 2)[1], 6, 1e-13);
    for (int i = 0; i <= 10; ++i) {
        auto X = at(h.get(), t1(h.get()) * i / 10, 2);
        EXPECT_NEAR(X[0] * X[0] / 4 - X[1] * X[1] / 9, 1.0, 1e-12);
    }
    EXPECT_FALSE(Spline(nux_bs_hyp(C, Q, R, 1.0, 1.0, 2)));
}

TEST(ConicEllipse, FullEllipseAndSpanCounts)
{
    const double C[3] = {1, -1, 2}, A1[3] = {3, 0, 0}, A2[3] = {0, 2, 0};
    int err = -1;
    Spline e(nux_bs_ell(C, A1, A2, 0, 2 * kPi, 3, &err));
    ASSERT_TRUE(e);
    EXPECT_EQ(err, 0);
    // Four quarter spans share their joints, so 4 * 2 + 1 = 9 control points. The even ones lie on
    // the ellipse at the quarter points, the odd ones are corners with weight cos 45. The first
    // and last coordinates must agree exactly, not just closely.
    EXPECT_EQ(ncp(e.get()), 9);
    EXPECT_EQ(e->form, -2);
    EXPECT_EQ(e->ctype, 4);
    auto first = cnodes(e.get()).front(), last = cnodes(e.get()).back();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(first->Pw[k], last->Pw[k]);
    EXPECT_LT(dist(cpoint(e.get(), 0), {4, -1, 2}), 1e-15);
    EXPECT_LT(dist(cpoint(e.get(), 2), {1, 1, 2}), 1e-14);
    EXPECT_LT(dist(cpoint(e.get(), 4), {-2, -1, 2}), 1e-14);
    for (int i = 1; i < 9; i += 2)
        EXPECT_NEAR(weight(e.get(), i), std::cos(kPi / 4), 1e-14);

    // A span covers at most a quarter turn: a sweep of 4.0 is 2.55 quarters and takes 3 spans, and
    // negative sweeps count by their size. The sweep of 3 pi is cut to one full turn, 4 spans. The
    // field n is the control point count less two, hence 2 * spans - 1.
    struct Case {
        double th0, th1;
        int spans;
    } cases[] = {{0, kPi / 2, 1}, {0.2, 0.2 + kPi / 2 + 0.1, 2}, {0, 4.0, 3}, {0.5, 0.5 + 3 * kPi, 4}, {2, -1, 2}, {2, -2.5, 3}};
    for (const Case &c : cases) {
        Spline s(nux_bs_ell(C, A1, A2, c.th0, c.th1, 3, &err));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->n, 2 * c.spans - 1) << c.th1;
        double end = c.th1;
        if (std::fabs(c.th1 - c.th0) > 2 * kPi)
            end = c.th0 + 2 * kPi;
        const std::vector<double> E = {C[0] + std::cos(end) * 3, C[1] + std::sin(end) * 2, 2};
        EXPECT_LT(dist(at(s.get(), t1(s.get()), 3), E), 1e-12) << c.th1;
    }
    EXPECT_FALSE(Spline(nux_bs_ell(C, A1, A2, 1.0, 1.0, 3, &err)));
}

TEST(ConicEllipse, RandomEllipsesEvaluateOnTheExactEllipse)
{
    Rng rng(5);
    for (int trial = 0; trial < 30; ++trial) {
        const int dim = trial % 2 ? 3 : 2;
        double C[3], A1[3], A2[3];
        for (int i = 0; i < 3; ++i) {
            C[i] = rng.uniform(-20, 20);
            A1[i] = rng.uniform(-5, 5);
            A2[i] = rng.uniform(-5, 5);
        }
        // Sweeps up to 7.0 go past 2 pi, so the cut to one full turn can occur here too. The
        // random axes are generally oblique, which is why the residual solves for both coordinates
        // together.
        const double th0 = rng.uniform(-3, 3), th1 = th0 + rng.uniform(0.1, 7.0);
        int err = -1;
        Spline e(nux_bs_ell(C, A1, A2, th0, th1, dim, &err));
        ASSERT_TRUE(e);
        EXPECT_EQ(err, 0);
        for (int k = 0; k < 20; ++k) {
            const double t = rng.uniform(t0(e.get()), t1(e.get()));
            EXPECT_LT(ellipse_residual(at(e.get(), t, dim), C, A1, A2, dim), 1e-12) << trial;
        }
    }
}

TEST(ConicEllipse, ShortSpansAreTrimmedToTheirAngles)
{
    const double C[2] = {0, 0}, A1[2] = {2, 0}, A2[2] = {0, 1};
    // At a sweep of 0.01 the middle weight is near cos(0.005), about 1.25e-5 under 1, so the span
    // is almost a parabola; it must still start and end at its angles and keep to the ellipse in
    // between. The negative sweep runs the other way.
    for (double sweep : {0.05, 0.01, -0.03}) {
        const double th0 = 0.7, th1 = th0 + sweep;
        int err = -1;
        Spline s(nux_sp_ell(C, A1, A2, th0, th1, 2, &err));
        ASSERT_TRUE(s) << sweep;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(weight(s.get(), 0), 1.0);
        EXPECT_EQ(weight(s.get(), 2), 1.0);
        EXPECT_LT(dist(at(s.get(), t0(s.get()), 2), {2 * std::cos(th0), std::sin(th0)}), 1e-12);
        EXPECT_LT(dist(at(s.get(), t1(s.get()), 2), {2 * std::cos(th1), std::sin(th1)}), 1e-12);
        for (int k = 0; k <= 8; ++k) {
            auto P = at(s.get(), t0(s.get()) + (t1(s.get()) - t0(s.get())) * k / 8, 2);
            EXPECT_NEAR(P[0] * P[0] / 4 + P[1] * P[1], 1.0, 1e-12);
        }
    }
}

TEST(ConicEllipse, ArcBetweenPoints)
{
    const double C[2] = {0, 0}, U[2] = {1, 0}, V[2] = {0, 1}, P1[2] = {0, 1}, P2[2] = {-2, 0};
    int err = -1;
    Spline e(nux_bs_ellp(C, U, 2.0, V, 1.0, P1, P2, 2, &err));
    ASSERT_TRUE(e);
    EXPECT_EQ(err, 0);
    EXPECT_LT(dist(at(e.get(), t0(e.get()), 2), {0, 1}), 1e-14);
    EXPECT_LT(dist(at(e.get(), t1(e.get()), 2), {-2, 0}), 1e-14);
    // Equal points: the whole ellipse.
    Spline full(nux_bs_ellp(C, U, 2.0, V, 1.0, P1, P1, 2, &err));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->n, 7);
}

TEST(ConicChainFit, CircleArcSplitsOnce)
{
    CircleArc arc{2.0};
    // A 200 degree arc cannot be one span with a positive middle weight, since cos(100) is
    // negative. Halving once gives two spans of 100 degrees with weights cos(50), sharing a joint:
    // 5 control points.
    const double a0 = 0.3, a1 = a0 + 200 * kPi / 180;
    int err = -1;
    Spline bs(nux_bs_conic_pcrv(a0, a1, CircleArc::f, &arc, 2, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ncp(bs.get()), 5);
    EXPECT_NEAR(weight(bs.get(), 1), std::cos(50 * kPi / 180), 1e-14);
    EXPECT_NEAR(weight(bs.get(), 3), std::cos(50 * kPi / 180), 1e-14);
    // The chain keeps the callback's parameters at its span ends.
    EXPECT_DOUBLE_EQ(t0(bs.get()), a0);
    EXPECT_DOUBLE_EQ(t1(bs.get()), a1);
    auto kn = knots(bs.get());
    // The knots at the ends and the joint are double in this quadratic chain, so index 2 is the
    // first interior knot, the middle of the range.
    EXPECT_NEAR(kn[2], 0.5 * (a0 + a1), 1e-14);
    for (double t : {a0, 0.5 * (a0 + a1), a1}) {
        auto P = at(bs.get(), t, 2);
        EXPECT_NEAR(P[0], 2 * std::cos(t), 1e-13);
        EXPECT_NEAR(P[1], 2 * std::sin(t), 1e-13);
    }
    // Between the span ends the conic's parameter is not the angle, so only the distance from the
    // centre is compared.
    for (int k = 0; k <= 30; ++k)
        EXPECT_NEAR(norm(at(bs.get(), a0 + (a1 - a0) * k / 30, 2)), 2.0, 1e-13);
}

TEST(ConicChainFit, FailuresAndBoundedHalving)
{
    CircleArc arc{1.0};
    int err = -1;
    // Coincident samples.
    EXPECT_FALSE(Spline(nux_bs_conic_pcrv(1.0, 1.0, CircleArc::f, &arc, 2, &err)));
    EXPECT_EQ(err, 2);
    // A failing callback.
    auto failing = [](double, void *, double *, double *) { return 1; };
    EXPECT_FALSE(Spline(nux_bs_conic_pcrv(0.0, 1.0, failing, nullptr, 2, &err)));
    EXPECT_EQ(err, 1);
    // Derivatives that contradict the points: no conic ever fits, and the
    // halving stops at its bounds with a connected chain and err 1.
    auto wrong = [](double t, void *, double *P, double *D) {
        P[0] = t;
        P[1] = 0.0;
        D[0] = 0.0;
        D[1] = 1.0;
        return 0;
    };
    // The huge interval leaves room for very many halvings, so it is the fitter's own bounds that
    // end the recursion. The far end is compared more loosely because its coordinate is 1e9.
    Spline bs(nux_bs_conic_pcrv(0.0, 1e9, wrong, nullptr, 2, &err));
    ASSERT_TRUE(bs);
    EXPECT_EQ(err, 1);
    EXPECT_LT(dist(at(bs.get(), 0.0, 2), {0, 0}), 1e-9);
    EXPECT_LT(dist(at(bs.get(), 1e9, 2), {1e9, 0}), 1e-3);
    // A straight curve is one straight span.
    auto straight = [](double t, void *, double *P, double *D) {
        P[0] = t;
        P[1] = 2 * t;
        D[0] = 1;
        D[1] = 2;
        return 0;
    };
    Spline ln(nux_bs_conic_pcrv(0.0, 3.0, straight, nullptr, 2, &err));
    ASSERT_TRUE(ln);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ln->n, 1);
    // A reversed interval runs on negated parameters.
    const double a0 = 1.0, a1 = 0.2;
    Spline rev(nux_bs_conic_pcrv(a0, a1, CircleArc::f, &arc, 2, &err));
    ASSERT_TRUE(rev);
    // Knots must increase, so the curve at t is the callback at -t: t runs from -1.0 to -0.2, and
    // t = -0.6 meets the point at angle 0.6.
    EXPECT_DOUBLE_EQ(t0(rev.get()), -a0);
    EXPECT_DOUBLE_EQ(t1(rev.get()), -a1);
    EXPECT_LT(dist(at(rev.get(), -a0, 2), {std::cos(a0), std::sin(a0)}), 1e-14);
    EXPECT_LT(dist(at(rev.get(), -0.6, 2), {std::cos(0.6), std::sin(0.6)}), 1e-14);
}

TEST(ConicSolvers, SignsRhoAndShoulderWeights)
{
    // Zeros at the ends do not spoil agreement, but a zero in the middle between two positive
    // values does, just as an opposite sign there does.
    EXPECT_EQ(nux_q_sign_3v(0, 1, 0), 1);
    EXPECT_EQ(nux_q_sign_3v(0, 0, 0), 1);
    EXPECT_EQ(nux_q_sign_3v(-1, -1, 0), 1);
    EXPECT_EQ(nux_q_sign_3v(1, 0, 1), 0);
    EXPECT_EQ(nux_q_sign_3v(1, -1, 1), 0);

    const double A[3] = {0, 0, 0}, B[3] = {3, 3, 0}, C[3] = {6, 0, 0};
    const double G[3] = {3, 1, 0};
    double rho = 0;
    // The chord's midpoint is (3, 0) and the apex (3, 3), so a point at height 1 gives rho = 1/3.
    // The point at height -1 lies beyond the chord; it returns 0 and leaves the default 0.5 in
    // rho.
    EXPECT_EQ(nux_set_rho_sh3d(A, B, C, G, &rho), 1);
    EXPECT_NEAR(rho, 1.0 / 3.0, 1e-15);
    const double out[3] = {3, -1, 0};
    EXPECT_EQ(nux_set_rho_sh3d(A, B, C, out, &rho), 0);
    EXPECT_EQ(rho, 0.5);

    // Symmetric mode: the middle of apex -> chord midpoint gives rho 0.5.
    double t = 0;
    const double X1[3] = {3, 1.5, 0};
    EXPECT_EQ(nux_set_rho_rs(A, C, 1, B, X1, 0.1, &rho, &t), 1);
    EXPECT_NEAR(rho, 0.5, 1e-15);
    // This point sits at height 0.15 of 3, a rho of 0.05, which is under the 0.1 passed in. It is
    // refused and rho falls back to 0.5.
    const double X2[3] = {3, 3 - 0.95 * 3, 0};
    EXPECT_EQ(nux_set_rho_rs(A, C, 1, B, X2, 0.1, &rho, &t), 0);
    EXPECT_EQ(rho, 0.5);
    // General mode: a chord of length 10, crossings at 0.3 and 0.48.
    const double A2[3] = {0, 0, 0}, C2[3] = {10, 0, 0}, B2[3] = {5, 5, 0};
    const double X3[3] = {5 + 0.5 * (3 - 5), 5 - 0.5 * 5, 0};
    // The line from the apex through X3 meets the chord at 0.3, yet t comes back as 0.4, while the
    // crossing at 0.48 further down is returned unchanged. So t is not simply the raw crossing
    // when that lies well off the middle.
    EXPECT_EQ(nux_set_rho_rs(A2, C2, 2, B2, X3, 0.5, &rho, &t), 1);
    EXPECT_NEAR(rho, 0.5, 1e-14);
    EXPECT_NEAR(t, 0.4, 1e-14);
    const double X4[3] = {5 + 0.5 * (4.8 - 5), 2.5, 0};
    EXPECT_EQ(nux_set_rho_rs(A2, C2, 2, B2, X4, 0.5, &rho, &t), 1);
    EXPECT_NEAR(t, 0.48, 1e-14);

    const double P0[2] = {1, 0}, T0[2] = {0, 1}, P2[2] = {0, 1}, T2[2] = {-1, 0};
    const double X[2] = {std::sqrt(0.5), std::sqrt(0.5)};
    double P1[2], w = 0;
    int st = -1;
    // The apex is where the two end tangents meet: (1, 0) going up and (0, 1) going back along its
    // tangent both reach (1, 1). The weight then follows from the shoulder point, here that of the
    // circle.
    nux_set_Pw1_sh2d(P0, T0, X, P2, T2, P1, &w, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(P1[0], 1, 1e-15);
    EXPECT_NEAR(P1[1], 1, 1e-15);
    EXPECT_NEAR(w, std::sqrt(0.5), 1e-15);
    const double Q0[3] = {1, 0, 0}, U0[3] = {0, 1, 0}, Q2[3] = {0, 1, 0}, U2[3] = {-1, 0, 0},
                 Y[3] = {std::sqrt(0.5), std::sqrt(0.5), 0}, N[3] = {0, 0, 1};
    double R1[3];
    nux_set_Pw1_sh3d(Q0, U0, Y, Q2, U2, N, R1, &w, &st);
    EXPECT_NEAR(R1[0], 1, 1e-15);
    EXPECT_NEAR(w, std::sqrt(0.5), 1e-15);
}

TEST(ConicSolvers, RationalCubicFromConic)
{
    const double P0[3] = {0, 0, 0}, P3[3] = {2, 0, 0};
    // Both inner points enter as the conic's apex (1, 1) and are overwritten with the cubic's own.
    // At 0.5 the conic is a parabola, so this is plain degree raising: (P0 + 2 * apex) / 3 = (2/3,
    // 2/3) and (2 * apex + P3) / 3 = (4/3, 2/3), with unit weights.
    double P1[3] = {1, 1, 0}, P2[3] = {1, 1, 0}, w1, w2;
    nux_set_Pw12_rBez(0.5, 0.5, P0, P1, P2, P3, &w1, &w2);
    EXPECT_NEAR(w1, 1, 1e-15);
    EXPECT_NEAR(w2, 1, 1e-15);
    EXPECT_NEAR(P1[0], 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(P1[1], 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(P2[0], 4.0 / 3.0, 1e-15);
}

TEST(ConicSolvers, TangentsFromPointsAndNormals)
{
    const double A[2] = {1, 0}, B[2] = {0, 1}, C[2] = {-1, 0};
    double T[2];
    int st = -1;
    // The first argument picks the point at which the tangent is taken. The unit tangent follows
    // the order A, B, C, so it is (0, 1) at A, (-1, 0) at B and (0, -1) at C. Two equal points fix
    // no circle and give status 1.
    nux_set_cir_tan_3pt(0, A, B, C, T, 2, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(T[0], 0, 1e-15);
    EXPECT_NEAR(T[1], 1, 1e-15);
    nux_set_cir_tan_3pt(2, A, B, C, T, 2, &st);
    EXPECT_NEAR(T[0], 0, 1e-15);
    EXPECT_NEAR(T[1], -1, 1e-15);
    nux_set_cir_tan_3pt(1, A, B, C, T, 2, &st);
    EXPECT_NEAR(T[0], -1, 1e-15);
    nux_set_cir_tan_3pt(0, A, A, C, T, 2, &st);
    EXPECT_EQ(st, 1);

    const double L0[2] = {0, 0}, L1[2] = {1, 2}, L2[2] = {2, 4}, L3[2] = {3, 6};
    for (int mode : {0, 3}) {
        nux_set_cub_dP_4pt(mode, L0, L1, L2, L3, T, 2, &st);
        EXPECT_EQ(st, 0);
        EXPECT_NEAR(T[0], 1 / std::sqrt(5.0), 1e-15);
        EXPECT_NEAR(T[1], 2 / std::sqrt(5.0), 1e-15);
    }
    // One coincident pair gives status 2, while four equal points give 1, so the codes separate a
    // partly degenerate input from one without any direction.
    nux_set_cub_dP_4pt(0, L0, L0, L2, L3, T, 2, &st);
    EXPECT_EQ(st, 2);
    nux_set_cub_dP_4pt(0, L0, L0, L0, L0, T, 2, &st);
    EXPECT_EQ(st, 1);

    double N[3];
    const double P[3] = {0, 0, 0}, Q[3] = {1, 1, 1}, R[3] = {2, 2, 2};
    // Collinear points fix no plane and return 1, but N is still filled with a unit vector
    // perpendicular to the line along (1, 1, 1), which is why its components add to zero.
    EXPECT_EQ(nux_nrm_3pt(P, Q, R, 3, N), 1);
    EXPECT_NEAR(N[0] * N[0] + N[1] * N[1] + N[2] * N[2], 1, 1e-15);
    EXPECT_NEAR(N[0] + N[1] + N[2], 0, 1e-15);
    EXPECT_EQ(nux_nrm_3pt(A, B, C, 2, N), 0);
    EXPECT_EQ(N[2], -1.0);
    EXPECT_EQ(nux_set_nrm_3pt(P, Q, P, N), 1);
}

TEST(ConicProperties, DescriptionsByType)
{
    // Each conic type fills its own fields of the description together
    // with the spline, node and normal; a line is typed without one.
    Spline q(span2(1, 0, 1, 1, 0, 1, std::sqrt(0.5)));
    NUX_CONIC_DESC d;
    int err = -1;
    ASSERT_EQ(nux_pro_conic(q.get(), &d, &err), 3);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(d.type, 3);
    EXPECT_EQ(d.pro.bs, q.get());
    EXPECT_EQ(d.pro.node, q->node);
    EXPECT_EQ(d.pro.dim, 2);
    EXPECT_NEAR(d.pro.u.cir.C[0], 0, 1e-15);
    EXPECT_NEAR(d.pro.u.cir.C[1], 0, 1e-15);
    EXPECT_NEAR(d.pro.u.cir.r, 1, 1e-15);
    EXPECT_EQ(d.pro.N[2], -1.0);

    Spline p(span2(-1, 1, 0, -1, 1, 1, 1.0));
    ASSERT_EQ(nux_pro_conic(p.get(), &d, &err), 2);
    EXPECT_NEAR(d.pro.u.prb.F[1], 0.25, 1e-15);
    EXPECT_NEAR(d.pro.u.prb.V[1], 0.0, 1e-15);

    const double C[3] = {1, 2, 0}, A1[3] = {2, 0, 0}, A2[3] = {0, 1, 0};
    Spline e(nux_bs_ell(C, A1, A2, 0, kPi / 2, 2, &err));
    ASSERT_EQ(nux_pro_conic(e.get(), &d, &err), 4);
    EXPECT_NEAR(d.pro.u.ell.C[0], 1, 1e-12);
    EXPECT_NEAR(d.pro.u.ell.C[1], 2, 1e-12);
    EXPECT_NEAR(d.pro.u.ell.a, 2, 1e-12);
    EXPECT_NEAR(d.pro.u.ell.b, 1, 1e-12);

    // The hyperbola x^2 - y^2 = 1 from s = -1 to 1: vertex (1, 0), a = 1.
    const double P[2] = {0, 0}, HA[2] = {0, 1}, HB[2] = {1, 0};
    Spline h(nux_bs_hyp(P, HA, HB, -1, 1, 2));
    ASSERT_TRUE(h);
    ASSERT_EQ(nux_pro_conic(h.get(), &d, &err), 5);
    EXPECT_NEAR(d.pro.u.hyp.V[0], 1, 1e-12);
    EXPECT_NEAR(d.pro.u.hyp.V[1], 0, 1e-12);
    EXPECT_NEAR(d.pro.u.hyp.a, 1, 1e-12);
    EXPECT_NEAR(d.pro.u.hyp.F[0], std::sqrt(2.0), 1e-12);

    // The matching set operation refuses a span of another type.
    NUX_CONIC_PRO pro;
    NUX_SPAN_PRO r = fresh();
    // The record starts fresh and the span is a circle, so the ellipse setter refuses it as well:
    // a circle is not treated as a special ellipse. The circle setter accepts the same record
    // after the three refusals.
    EXPECT_EQ(nux_set_pro_ell(q.get(), &r, &pro, &err), 0);
    EXPECT_EQ(nux_set_pro_hyp(q.get(), &r, &pro, &err), 0);
    EXPECT_EQ(nux_set_pro_prb(q.get(), &r, &pro, &err), 0);
    EXPECT_EQ(nux_set_pro_cir(q.get(), &r, &pro), 1);

    const double L0[2] = {0, 0}, L1[2] = {3, 4};
    Spline line(nux_bs_line_2pt(L0, L1, 2));
    EXPECT_EQ(nux_pro_conic(line.get(), &d, &err), 1);
    EXPECT_EQ(d.type, 1);
    EXPECT_EQ(nux_pro_conic(nullptr, &d, &err), 0);
}
