// Spline arithmetic: constant operations, products, sums, reciprocals,
// derivatives (split at corners, quotient rule) and the continuity test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arith.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_cvTestUtil.h"

using namespace nuxcvtest;

namespace {

// The interior knots 1 and 2.5 are simple, so the curve is C2 over its whole domain [0, 4]. The
// end knots are repeated as often as the degree, three times, not four.
NUX_SPLINE *cubic2()
{
    return make_spline(3, {0, 0, 0, 1, 2.5, 4, 4, 4}, {0, 0, 1, 2, 2, -1, 3, 3, 4, 0, 5, 1}, 2, false);
}

// A scalar function on the same domain [0, 4] as cubic2, so the two can be multiplied and compared
// at equal parameters. Its coefficients are all positive, which keeps the function away from zero
// and its reciprocal finite.
NUX_SPLINE *quad1()
{
    return make_spline(2, {0, 0, 2, 4, 4}, {1, 2, 0.5, 1, 3}, 1, false);
}

// A quarter circle of radius 2 about the origin from (2, 0) to (0, 2). The middle weight sqrt(0.5)
// is the cosine of half the 90 degree sweep, which is what makes the conic a true circle.
NUX_SPLINE *arc()
{
    const double P0[2] = {2, 0}, P1[2] = {2, 2}, P2[2] = {0, 2};
    return nux_bs_conic_w1(P0, P1, P2, std::sqrt(0.5), nullptr, nullptr, 2, 3);
}

// Sample parameters inside the domain (knots avoided).
std::vector<double> samples(const NUX_SPLINE *bs, int n)
{
    // The result holds n + 1 parameters, strictly between the domain ends. On [0, 4] with n = 5
    // they run from 4 * 0.37 / 6, about 0.247, to 4 * 5.37 / 6 = 3.58.
    std::vector<double> v;
    for (int i = 0; i <= n; ++i)
        v.push_back(t0(bs) + (t1(bs) - t0(bs)) * (i + 0.37) / (n + 1));
    return v;
}

// Releases every piece of a derivative that came back as several linked splines. A null chain is
// accepted and does nothing.
void free_chain(NUX_SPLINE *p)
{
    while (p) {
        // The successor has to be read first: the next line overwrites the link, and the loop
        // would no longer find the rest of the chain.
        NUX_SPLINE *nx = p->next;
        // Each piece is linked only to itself before it is deleted, so it no longer refers to its
        // neighbours.
        p->next = p->prev = p;
        nux_delete(&p);
        p = nx;
    }
}

} // namespace

TEST(Arith, ConstantOperations)
{
    Spline c(cubic2());
    // A polynomial spline has the constant weight function 1. For the arc below, the weights
    // become ordinary scalar control points, so the middle one can be read back directly.
    Spline w(nux_bs_w(c.get()));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->dim, 1);
    for (double t : samples(c.get(), 5))
        EXPECT_NEAR(at(w.get(), t, 1)[0], 1.0, 1e-15);
    Spline a(arc());
    Spline wa(nux_bs_w(a.get()));
    EXPECT_NEAR(cpoint(wa.get(), 1)[0], std::sqrt(0.5), 1e-15);

    Spline tc(nux_bs_times_c(a.get(), 3.0));
    const double v[2] = {1, -2};
    Spline dc(nux_bs_dot_C(a.get(), v));
    Spline pc(nux_bs_plus_C(a.get(), v));
    double mv[2] = {1, -2};
    // The vector is passed through a non-const pointer here, so the two checks below make sure
    // that it holds its original values after the call.
    Spline mc(nux_bs_minus_C(a.get(), mv));
    EXPECT_EQ(mv[0], 1.0);
    EXPECT_EQ(mv[1], -2.0);
    // 2c - c has to reproduce c itself, which gives the expected value without a second formula.
    Spline lc(nux_bs_linear_comb(2.0, c.get(), -1.0, c.get()));
    for (double t : samples(a.get(), 7)) {
        auto P = at(a.get(), t, 2);
        auto T = at(tc.get(), t, 2), D = at(dc.get(), t, 1), Pp = at(pc.get(), t, 2), M = at(mc.get(), t, 2);
        EXPECT_NEAR(T[0], 3 * P[0], 1e-14);
        EXPECT_NEAR(T[1], 3 * P[1], 1e-14);
        EXPECT_NEAR(D[0], P[0] - 2 * P[1], 1e-14);
        EXPECT_NEAR(Pp[0], P[0] + 1, 1e-14);
        // Subtracting the component -2 adds 2 to y.
        EXPECT_NEAR(M[1], P[1] + 2, 1e-14);
    }
    for (double t : samples(c.get(), 5))
        EXPECT_LT(dist(at(lc.get(), t, 2), at(c.get(), t, 2)), 1e-14);
}

TEST(Arith, Reciprocal)
{
    Spline f(quad1());
    Spline r(nux_bs_invert(f.get()));
    ASSERT_TRUE(r);
    // The reciprocal of a polynomial is a rational spline, with f taking the role of the
    // denominator. Inverting once more has to lead back to f, as checked below.
    EXPECT_EQ(r->rat, -1);
    for (double t : samples(f.get(), 9))
        EXPECT_NEAR(at(r.get(), t, 1)[0], 1.0 / at(f.get(), t, 1)[0], 1e-14);
    // A rational scalar.
    Spline rr(nux_bs_invert(r.get()));
    ASSERT_TRUE(rr);
    for (double t : samples(f.get(), 9))
        EXPECT_NEAR(at(rr.get(), t, 1)[0], at(f.get(), t, 1)[0], 1e-13);
    Spline c(cubic2());
    // Only scalar functions have a reciprocal; a two-dimensional operand yields null, which the
    // wrapper reports as false.
    EXPECT_FALSE(Spline(nux_bs_invert(c.get())));
}

TEST(Arith, ProductsByType)
{
    Spline s(quad1());
    Spline c(cubic2());
    Spline a(arc());
    // Scalar times vector, either order.
    Spline sv(nux_bs_times_bs(c.get(), s.get()));
    ASSERT_TRUE(sv);
    EXPECT_EQ(sv->dim, 2);
    // Degrees add up under multiplication: 3 + 2 = 5.
    EXPECT_EQ(sv->m, 5);
    for (double t : samples(c.get(), 11)) {
        auto P = at(c.get(), t, 2);
        const double f = at(s.get(), t, 1)[0];
        auto X = at(sv.get(), t, 2);
        EXPECT_NEAR(X[0], f * P[0], 1e-13);
        EXPECT_NEAR(X[1], f * P[1], 1e-13);
    }
    // Dot products of a polynomial and a rational spline (different domains
    // are mapped onto [0, 1]).
    Spline dp(nux_bs_dot_bs(a.get(), a.get()));
    ASSERT_TRUE(dp);
    EXPECT_EQ(dp->dim, 1);
    // The arc dotted with itself is its squared radius, 2 * 2 = 4, at every parameter. This makes
    // the check independent of how the product is parametrized.
    for (double t : samples(dp.get(), 9))
        EXPECT_NEAR(at(dp.get(), t, 1)[0], 4.0, 1e-13);
    // Cross products need 3D operands.
    EXPECT_FALSE(Spline(nux_bs_mult_bs(c.get(), c.get(), 3, nullptr, nullptr, 0)));
    Spline p3(make_spline(2, {0, 0, 1, 1}, {1, 0, 0, 1, 1, 0, 0, 1, 1}, 3, false));
    Spline q3(make_spline(1, {0, 1}, {0, 0, 1, 1, 0, 0}, 3, false));
    Spline cx(nux_bs_mult_bs(p3.get(), q3.get(), 3, nullptr, nullptr, 0));
    ASSERT_TRUE(cx);
    for (double t : samples(p3.get(), 5)) {
        auto A = at(p3.get(), t, 3), B = at(q3.get(), t, 3), X = at(cx.get(), t, 3);
        EXPECT_NEAR(X[0], A[1] * B[2] - A[2] * B[1], 1e-14);
        EXPECT_NEAR(X[1], A[2] * B[0] - A[0] * B[2], 1e-14);
        EXPECT_NEAR(X[2], A[0] * B[1] - A[1] * B[0], 1e-14);
    }
    // Component-wise and the caller's own product.
    Spline cw(nux_bs_mult_bs(c.get(), c.get(), 4, nullptr, nullptr, 0));
    auto sum = [](const double *x, const double *y, void *, double *out) { out[0] = x[0] + 0 * y[0]; };
    // With the caller's own function the last argument gives the dimension of the result, and a
    // dimension of 0 is refused with null.
    EXPECT_FALSE(Spline(nux_bs_mult_bs(c.get(), c.get(), 0, sum, nullptr, 0)));
    // Maps two planar points to three values, so the result has a different dimension from its
    // operands. Each output is linear in x and linear in y, as a product of splines requires.
    auto outer = [](const double *x, const double *y, void *, double *out) {
        out[0] = x[0] * y[1];
        out[1] = x[1] * y[0];
        out[2] = x[0] * y[0];
    };
    Spline cu(nux_bs_mult_bs(c.get(), c.get(), 0, outer, nullptr, 3));
    ASSERT_TRUE(cw && cu);
    for (double t : samples(c.get(), 7)) {
        auto P = at(c.get(), t, 2), W = at(cw.get(), t, 2), U = at(cu.get(), t, 3);
        EXPECT_NEAR(W[0], P[0] * P[0], 1e-13);
        EXPECT_NEAR(W[1], P[1] * P[1], 1e-13);
        // Both operands are the same curve, so out[0] and out[1] agree here, and checking one of
        // them covers the value of both.
        EXPECT_NEAR(U[0], P[0] * P[1], 1e-13);
        EXPECT_NEAR(U[2], P[0] * P[0], 1e-13);
    }
    // A planar operand and a scalar one have no dot product, so the result is null.
    EXPECT_FALSE(Spline(nux_bs_dot_bs(c.get(), s.get())));
}

TEST(Arith, SumsAndDifferences)
{
    Spline c(cubic2());
    // The line covers [0, 4] like cubic2, so sums can be checked at the same t without mapping
    // parameters.
    Spline l(make_spline(1, {0, 4}, {1, 1, -2, 3}, 2, false));
    // Degree 3 minus degree 1: p - q.
    Spline d(nux_bs_minus_bs(c.get(), l.get()));
    ASSERT_TRUE(d);
    Spline s(nux_bs_plus_bs(c.get(), l.get()));
    for (double t : samples(c.get(), 9)) {
        auto P = at(c.get(), t, 2), Q = at(l.get(), t, 2);
        auto D = at(d.get(), t, 2), S = at(s.get(), t, 2);
        EXPECT_NEAR(D[0], P[0] - Q[0], 1e-13);
        EXPECT_NEAR(D[1], P[1] - Q[1], 1e-13);
        EXPECT_NEAR(S[0], P[0] + Q[0], 1e-13);
    }
    // A rational operand: a common denominator.
    Spline a(arc());
    // The line ends at the arc's own end parameter, so both operands can be evaluated at the same
    // t.
    Spline la(make_spline(1, {0, t1(a.get())}, {0, 0, 1, 3}, 2, false));
    Spline ra(nux_bs_plus_bs(a.get(), la.get()));
    ASSERT_TRUE(ra);
    EXPECT_EQ(ra->rat, -1);
    for (double t : samples(a.get(), 9)) {
        auto P = at(a.get(), t, 2), Q = at(la.get(), t, 2), R = at(ra.get(), t, 2);
        EXPECT_NEAR(R[0], P[0] + Q[0], 1e-13);
        EXPECT_NEAR(R[1], P[1] + Q[1], 1e-13);
    }
    Spline s1(quad1());
    // Operands of different dimension, here 2 and 1, cannot be added and give null.
    EXPECT_FALSE(Spline(nux_bs_plus_bs(c.get(), s1.get())));

    // The caller's combination (here 2p + q) is applied point by point,
    // with p's point as its first operand and its output.
    auto two_p_plus_q = [](double *a, const double *b, void *, double *out) {
        // Both components are computed before either is written, because the output may be the
        // storage of the first operand.
        const double x = 2 * a[0] + b[0], y = 2 * a[1] + b[1];
        out[0] = x;
        out[1] = y;
    };
    Spline own(nux_bs_add_bs(c.get(), l.get(), 0, two_p_plus_q, nullptr));
    ASSERT_TRUE(own);
    for (double t : samples(c.get(), 9)) {
        auto P = at(c.get(), t, 2), Q = at(l.get(), t, 2), R = at(own.get(), t, 2);
        EXPECT_NEAR(R[0], 2 * P[0] + Q[0], 1e-13);
        EXPECT_NEAR(R[1], 2 * P[1] + Q[1], 1e-13);
    }
    // Selector 0 asks for the caller's function, so leaving that function out gives null.
    EXPECT_FALSE(Spline(nux_bs_add_bs(c.get(), l.get(), 0, nullptr, nullptr)));

    // Two rational operands with different weight functions: the sum over
    // their common denominator; with the same weights, directly.
    const double P0[2] = {1, 0}, P1[2] = {1, 1}, P2[2] = {0, 1};
    // The second conic is given the arc's parameter range, while its middle weight 0.3 against
    // sqrt(0.5) makes the two weight functions differ.
    const double k0 = t0(a.get()), k1 = t1(a.get());
    Spline b2(nux_bs_conic_w1(P0, P1, P2, 0.3, &k0, &k1, 2, -1));
    Spline ab(nux_bs_minus_bs(a.get(), b2.get()));
    ASSERT_TRUE(ab);
    Spline aa(nux_bs_plus_bs(a.get(), a.get()));
    ASSERT_TRUE(aa);
    for (double t : samples(a.get(), 9)) {
        auto P = at(a.get(), t, 2), Q = at(b2.get(), t, 2);
        auto D = at(ab.get(), t, 2), S = at(aa.get(), t, 2);
        EXPECT_NEAR(D[0], P[0] - Q[0], 1e-13);
        EXPECT_NEAR(D[1], P[1] - Q[1], 1e-13);
        EXPECT_NEAR(S[0], 2 * P[0], 1e-13);
        EXPECT_NEAR(S[1], 2 * P[1], 1e-13);
    }
}

// A derivative is returned as one spline where the curve is smooth and as a linked chain where it
// has corners. The chain ends in null on both sides.
TEST(Arith, DerivativesSmoothAndCornered)
{
    Spline c(cubic2());
    Spline d(nux_bs_der(c.get()));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->m, 2);
    // The simple interior knots leave the derivative continuous, so a single piece is enough.
    EXPECT_EQ(d->next, nullptr);
    for (double t : samples(c.get(), 13))
        EXPECT_LT(dist(at(d.get(), t, 2), der(c.get(), t, 2)), 1e-12);
    // A C0 corner at t = 2: two chained pieces.
    Spline k(make_spline(3, {0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4},
                         {0, 0, 1, 1, 2, 0, 3, 2, 4, 0, 5, -1, 6, 1, 7, 0, 8, 2}, 2, false));
    NUX_SPLINE *chain = nux_bs_der(k.get());
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->prev, nullptr);
    ASSERT_NE(chain->next, nullptr);
    NUX_SPLINE *second = chain->next;
    EXPECT_EQ(second->prev, chain);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(t1(chain), 2.0);
    EXPECT_EQ(t0(second), 2.0);
    // The parameters stay off t = 2, where the derivative of the whole curve has two different
    // values.
    for (double t : {0.3, 1.2, 1.9})
        EXPECT_LT(dist(at(chain, t, 2), der(k.get(), t, 2)), 1e-12);
    for (double t : {2.1, 3.3, 3.9})
        EXPECT_LT(dist(at(second, t, 2), der(k.get(), t, 2)), 1e-12);
    free_chain(chain);
    // Degree 1 on several spans in line: one constant piece.
    Spline ln(make_spline(1, {0, 1, 3}, {0, 0, 1, 2, 3, 6}, 2, false));
    Spline dl(nux_bs_der(ln.get()));
    ASSERT_TRUE(dl);
    EXPECT_LT(dist(at(dl.get(), 2.0, 2), {1, 2}), 1e-15);
}

TEST(Arith, DerivativeOfACircleArcIsItsTangent)
{
    Spline a(arc());
    Spline d(nux_bs_der(a.get()));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->rat, -1);
    for (double t : samples(a.get(), 11)) {
        auto D = at(d.get(), t, 2), E = der(a.get(), t, 2);
        EXPECT_LT(dist(D, E), 1e-12) << t;
        // The tangent is perpendicular to the radius.
        auto P = at(a.get(), t, 2);
        // The arc is centred on the origin, so the point itself serves as the radius vector.
        EXPECT_NEAR(D[0] * P[0] + D[1] * P[1], 0.0, 1e-12);
    }
    // A whole circle: rational and only C0 in its homogeneous points at the
    // quarter joints, so the derivative comes in pieces that match.
    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    Spline cir(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    NUX_SPLINE *pieces = nux_bs_der(cir.get());
    ASSERT_NE(pieces, nullptr);
    for (NUX_SPLINE *p = pieces; p; p = p->next)
        for (double t : samples(p, 4))
            EXPECT_LT(dist(at(p, t, 3), der(cir.get(), t, 3)), 1e-12);
    free_chain(pieces);
}

// The result is 1 for a smooth curve, 0 for a corner and negative for a refused request. The
// cursor, node, is both an input and an output: the search starts from it, and a corner is
// reported through it.
TEST(Arith, ContinuityTestCodes)
{
    Spline c(cubic2());
    // A negative limit is refused in either mode. The mode in the last argument must be known, and
    // it also bounds the limit: 2.0 is refused in mode 1, whereas mode 0 accepts 2.5 further down.
    EXPECT_EQ(nux_q_bs_c1(c.get(), -0.1, 0), -2);
    EXPECT_EQ(nux_q_bs_c1(c.get(), 0.1, 2), -3);
    EXPECT_EQ(nux_q_bs_c1(c.get(), 2.0, 1), -2);
    // A cursor on the last node leaves no span to examine, which has its own code, -1.
    c->node = c->noden;
    EXPECT_EQ(nux_q_bs_c1(c.get(), 0.0, 0), -1);
    c->node = c->node0;
    EXPECT_EQ(nux_q_bs_c1(c.get(), 0.0, 0), 1);
    EXPECT_EQ(c->node, c->node0);
    // A single span answers without looking at the cursor.
    Spline b(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 2, 0, 3, 1}, 2, false));
    b->node = b->noden;
    EXPECT_EQ(nux_q_bs_c1(b.get(), 0.0, 0), 1);
    // A corner: 0, the cursor on the corner; a wide enough angle passes it.
    // Tangents (2, 0) on the left of t = 1 and (4, 0) on the right.
    Spline k(make_spline(2, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 0, 2, 0, 4, 0, 5, 1}, 2, false));
    // The three knot intervals are [0, 1], the empty [1, 1] and [1, 2].
    EXPECT_EQ(k->n, 3);
    k->node = k->node0;
    EXPECT_EQ(nux_q_bs_c1(k.get(), 0.0, 1), 1); // same direction both sides
    // The cursor is put back before every call, because a call that finds the corner leaves it
    // there and the next search would start from that point.
    k->node = k->node0;
    EXPECT_EQ(nux_q_bs_c1(k.get(), 0.0, 0), 0);
    EXPECT_EQ(*k->node->t, 1.0);
    k->node = k->node0;
    // The two tangents differ by a vector of length 2, which lies between the limit 2.5 that
    // passes and the limit 1.5 that fails.
    EXPECT_EQ(nux_q_bs_c1(k.get(), 2.5, 0), 1);
    k->node = k->node0;
    EXPECT_EQ(nux_q_bs_c1(k.get(), 1.5, 0), 0);
}
