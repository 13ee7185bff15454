// Derivative algebra: Leibniz products and quotients, square roots,
// inverse functions and compositions against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_deriv.h"
#include "NurbsKernel/C/objects/nux_env.h"

namespace {

// A derivative list over caller storage: node i holds values[i].
struct DerivList {
    std::vector<NUX_CPOINT> n;
    std::vector<std::vector<double>> v;
    DerivList(std::vector<std::vector<double>> values) : n(values.size()), v(std::move(values))
    {
        for (size_t i = 0; i < n.size(); ++i) {
            n[i].P = v[i].data();
            n[i].next = i + 1 < n.size() ? &n[i + 1] : nullptr;
            n[i].prev = i ? &n[i - 1] : nullptr;
        }
    }
    NUX_CPOINT *head() { return n.data(); }
};

} // namespace

class NuxDeriv : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxDeriv, ScalarRulesMatchClosedForms)
{
    const double h[3] = {4, 4, 2}; // (t + 2)^2 at 0
    double s[3];
    nux_der1_sqrt(h, s, 2);
    EXPECT_EQ(s[0], 2.0);
    EXPECT_EQ(s[1], 1.0);
    EXPECT_EQ(s[2], 0.0);
    // sqrt(1 + t) at 0: 1, 1/2, -1/4, 3/8, -15/16.
    const double h2[5] = {1, 1, 0, 0, 0};
    double s2[5];
    nux_der1_sqrt(h2, s2, 4);
    EXPECT_DOUBLE_EQ(s2[3], 3.0 / 8.0);
    EXPECT_DOUBLE_EQ(s2[4], -15.0 / 16.0);

    const double x1[5] = {0, 2, 0, 0, 0};
    double o[5] = {9, 9, 9, 9, 9};
    nux_der1_inv(x1, o, 4);
    EXPECT_EQ(o[1], 0.5);
    EXPECT_EQ(o[2], 0.0);
    EXPECT_EQ(o[4], 0.0);
    const double x2[5] = {0, 1, 2, 0, 0}; // x = t + t^2
    nux_der1_inv(x2, o, 7);               // orders above 4 stop at 4
    EXPECT_EQ(o[0], 0.0);
    EXPECT_EQ(o[1], 1.0);
    EXPECT_EQ(o[2], -2.0);
    EXPECT_EQ(o[3], 12.0);
    EXPECT_EQ(o[4], -120.0);
    double only[2] = {7, 7};
    nux_der1_inv(x2, only, 0);
    EXPECT_EQ(only[1], 7.0);

    const double F[4] = {5, 1, 1, 1}, G[4] = {0, 1, 0, 0};
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(nux_der1_fog(F, G, n), 1.0) << n;
    EXPECT_EQ(nux_der1_fog(F, G, 0), 5.0);
    // exp(sin t) at 0: 1, 1, 1, 0, -3, -8.
    const double E[6] = {1, 1, 1, 1, 1, 1}, S[6] = {0, 1, 0, -1, 0, 1};
    const double want[6] = {1, 1, 1, 0, -3, -8};
    for (int n = 0; n <= 5; ++n)
        EXPECT_NEAR(nux_der1_fog(E, S, n), want[n], 1e-12) << n;
}

TEST_F(NuxDeriv, VectorRules)
{
    DerivList g({{1, 2, 3}, {0, 1, 0}, {2, 0, 1}});
    const double f[3] = {2, 0, 0};
    DerivList h({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    nux_der1_prod_1m(f, g.head(), 3, h.head(), 2);
    EXPECT_EQ(h.v[2][0], 4.0);
    nux_der1_prod_1m(f, g.head(), 3, g.head(), 2); // in place
    EXPECT_EQ(g.v, h.v);

    // (t, t^2, 1) / (1 + t) and back by the product.
    DerivList num({{0, 0, 1}, {1, 0, 0}, {0, 2, 0}});
    const double den[3] = {1, 1, 0};
    DerivList q({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    nux_der1_quot_1m(num.head(), 3, den, q.head(), 2);
    EXPECT_EQ(q.v[1][0], 1.0);  // t/(1+t): 1, -2
    EXPECT_EQ(q.v[2][0], -2.0);
    EXPECT_EQ(q.v[2][2], 2.0);  // 1/(1+t): -1, 2
    DerivList back({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    nux_der1_prod_1m(den, q.head(), 3, back.head(), 2);
    EXPECT_EQ(back.v, num.v);

    // (t, 1, 0) x (0, t, 1): (1, -t, t^2).
    DerivList u({{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}), v({{0, 0, 1}, {0, 1, 0}, {0, 0, 0}});
    nux_der1_prod_x(u.head(), v.head(), u.head(), 2);
    EXPECT_EQ(u.v[0], (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(u.v[1], (std::vector<double>{0, -1, 0}));
    EXPECT_EQ(u.v[2], (std::vector<double>{0, 0, 2}));

    // |(1 + t, t^2)|^2 = 1 + 2t + t^2 + t^4.
    DerivList w({{1, 0}, {1, 0}, {0, 2}, {0, 0}, {0, 0}});
    double s[5];
    nux_der1_norm_2(w.head(), 2, s, 4);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(s[1], 2.0);
    EXPECT_EQ(s[2], 2.0);
    EXPECT_EQ(s[3], 0.0);
    EXPECT_EQ(s[4], 24.0);
}

TEST_F(NuxDeriv, GraphsAndProjections)
{
    // C(t) = (2t + 1, (2t + 1)^2) read over the x axis: y = x^2 at x = 1.
    DerivList c({{1, 1}, {2, 4}, {0, 8}, {0, 0}, {0, 0}});
    const double O[2] = {0, 0}, X[2] = {1, 0}, Y[2] = {0, 1};
    double y[5];
    nux_der1_crv_xy(c.head(), 4, O, X, Y, y, nullptr, 2);
    EXPECT_NEAR(y[0], 1.0, 1e-15);
    EXPECT_NEAR(y[1], 2.0, 1e-15);
    EXPECT_NEAR(y[2], 2.0, 1e-15);
    EXPECT_NEAR(y[3], 0.0, 1e-15);
    EXPECT_NEAR(y[4], 0.0, 1e-15);

    // One line at equal speed: s' = 1, R1 = P1, R2 = 0.
    DerivList P({{1, 1}, {1, 0}, {0, 0}}), Q({{1, 1}, {1, 0}, {0, 0}, {0, 0}});
    DerivList R({{9, 9}, {9, 9}, {9, 9}});
    int st = 5;
    nux_D_cv_prj_cv(P.head(), Q.head(), R.head(), 2, 2, 1, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(R.v[1], P.v[1]);
    EXPECT_EQ(R.v[2], (std::vector<double>{0, 0}));
    // The foot on the unit circle Q(s) = (cos s, sin s) of P(t) = (2, t):
    // s = atan(t / 2), at t = 0: s' = 1/2, s'' = 0.
    DerivList P2({{2, 0}, {0, 1}, {0, 0}}), C2({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    nux_D_cv_prj_cv(P2.head(), C2.head(), R.head(), 2, 2, 2, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(R.v[0], (std::vector<double>{1, 0}));
    EXPECT_NEAR(R.v[1][1], 0.5, 1e-15);
    EXPECT_NEAR(R.v[2][0], -0.25, 1e-15); // s'^2 Q2
    // Perpendicular directions: degenerate, only R0 written.
    DerivList Pp({{0, 0}, {0, 1}, {0, 0}}), Qp({{0, 0}, {1, 0}, {0, 0}, {0, 0}});
    DerivList Rp({{9, 9}, {9, 9}, {9, 9}});
    nux_D_cv_prj_cv(Pp.head(), Qp.head(), Rp.head(), 2, 2, 1, &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(Rp.v[0][0], 0.0);
    EXPECT_EQ(Rp.v[1][0], 9.0);
}
