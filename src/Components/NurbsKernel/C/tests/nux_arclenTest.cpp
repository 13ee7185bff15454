// Arc length: straight, circular and integrated spans, the per-spline
// cache and its invalidation, curves, and spans whose integration does
// not converge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "nux_cvTestUtil.h"

using namespace nuxcvtest;

namespace {

NUX_LBS *cache(NUX_SPLINE *bs)
{
    return static_cast<NUX_LBS *>(nux_sub_str_get(&bs->sub_str, NUX_SUB_STR_LBS));
}

int ring_size(const NUX_LBS *rec)
{
    if (!rec || !rec->lsp)
        return 0;
    int k = 0;
    const NUX_LSP *r = rec->lsp;
    do {
        ++k;
        r = r->next;
    } while (r != rec->lsp);
    return k;
}

NUX_SPLINE *bezier(const std::vector<double> &pts, int dim)
{
    const int m = (int)pts.size() / dim - 1;
    std::vector<double> kn;
    for (int i = 0; i < m; ++i)
        kn.push_back(0.0);
    for (int i = 0; i < m; ++i)
        kn.push_back(1.0);
    return make_spline(m, kn, pts, dim, false);
}

// Length of a fine polyline through the curve.
double polyline(void *obj, double a, double b, int dim, int n)
{
    double s = 0.0;
    auto P = at(obj, a, dim);
    for (int i = 1; i <= n; ++i) {
        auto Q = at(obj, a + (b - a) * i / n, dim);
        s += dist(P, Q);
        P = Q;
    }
    return s;
}

} // namespace

TEST(ArcLength, StraightPolylineAndCircle)
{
    Spline straight(bezier({0, 0, 1, 0, 2, 0, 3, 0}, 2));
    int count = -1;
    EXPECT_NEAR(nux_len_bs(straight.get(), 1e-9, &count), 3.0, 1e-9);
    EXPECT_EQ(count, 0);

    Spline poly(make_spline(1, {0, 1, 2}, {0, 0, 3, 4, 3, 10}, 2, false));
    EXPECT_EQ(nux_len_bs(poly.get(), 1e-3, &count), 11.0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ring_size(cache(poly.get())), 2);

    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    Spline cir(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    EXPECT_NEAR(nux_len_bs(cir.get(), 1e-6, &count), 2 * kPi, 1e-13);
    EXPECT_EQ(count, 0);
    // Four non-empty spans among seven knot intervals.
    EXPECT_EQ(ring_size(cache(cir.get())), 4);
    EXPECT_NEAR(cache(cir.get())->lsp->length, kPi / 2, 1e-14);
}

TEST(ArcLength, IntegratedSpansReachTheTolerance)
{
    // A quadratic arc of a parabola: y = x^2 on [0, 1].
    Spline par(bezier({0, 0, 0.5, 0, 1, 1}, 2));
    const double exact = 0.5 * std::sqrt(5.0) + 0.25 * std::asinh(2.0);
    for (double tol : {1e-2, 1e-6, 1e-10}) {
        Spline copy(static_cast<NUX_SPLINE *>(nux_copy(par.get())));
        int count = -1;
        EXPECT_NEAR(nux_len_bs(copy.get(), tol, &count), exact, tol) << tol;
        EXPECT_EQ(count, 0);
    }
    // A rational span that is not a circle-type spline: the quarter ellipse.
    Spline q(make_spline(2, {0, 0, 1, 1}, {2, 0, 1, 2, 1, 0.70710678118654752, 0, 1, 1}, 2, true));
    int count = -1;
    const double ell = 2.4221120551; // a quarter of an ellipse with semi-axes 2 and 1
    EXPECT_NEAR(nux_len_bs(q.get(), 1e-9, &count), ell, 1e-9);
    EXPECT_NEAR(polyline(q.get(), 0, 1, 2, 20000), ell, 1e-7);
}

TEST(ArcLength, CacheReuseAndReplacement)
{
    Spline s(bezier({0, 0, 1, 2, 3, -1, 4, 1}, 2));
    int count = 0;
    const double tight = nux_len_bs(s.get(), 1e-9, &count);
    NUX_LBS *rec = cache(s.get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->tol, 1e-9);
    // A looser request is served from the record.
    EXPECT_EQ(nux_len_bs(s.get(), 0.01, &count), tight);
    EXPECT_EQ(cache(s.get()), rec);
    EXPECT_EQ(cache(s.get())->tol, 1e-9);
    // A tighter one after a loose one integrates again.
    Spline t(static_cast<NUX_SPLINE *>(nux_copy(s.get())));
    nux_len_bs(t.get(), 0.01, &count);
    EXPECT_EQ(cache(t.get())->tol, 0.01);
    EXPECT_NEAR(nux_len_bs(t.get(), 1e-9, &count), tight, 1e-9);
    EXPECT_EQ(cache(t.get())->tol, 1e-9);
    // Tolerances of zero or below mean the distance tolerance.
    Spline u(static_cast<NUX_SPLINE *>(nux_copy(s.get())));
    nux_len_bs(u.get(), 0.0, &count);
    EXPECT_EQ(cache(u.get())->tol, NUX_tol_dist);
    Spline v(static_cast<NUX_SPLINE *>(nux_copy(s.get())));
    nux_len_bs(v.get(), -3.0, &count);
    EXPECT_EQ(cache(v.get())->tol, NUX_tol_dist);
    EXPECT_EQ(nux_len_bs(nullptr, 1.0, &count), 0.0);
}

TEST(ArcLength, EveryChangeOfTheSplineDropsTheCache)
{
    Spline s(bezier({0, 0, 1, 2, 3, -1, 4, 1}, 2));
    int count = 0;
    const double L = nux_len_bs(s.get(), 1e-9, &count);
    const double P[2] = {0, 0};
    nux_scale(s.get(), P, 2.0);
    EXPECT_NEAR(nux_len_bs(s.get(), 1e-9, &count), 2 * L, 1e-8);
    const double V[2] = {5, 5};
    nux_translate(s.get(), V);
    EXPECT_NEAR(nux_len_bs(s.get(), 1e-9, &count), 2 * L, 1e-8);
    // Knot insertion keeps the length but renews the span records.
    EXPECT_EQ(nux_bs_add_kn(0.5, 1, s.get()), 1);
    EXPECT_NEAR(nux_len_bs(s.get(), 1e-9, &count), 2 * L, 1e-8);
    EXPECT_EQ(ring_size(cache(s.get())), 2);
    // A control point moved through the shared invalidation.
    s->node0->Pw[0] -= 1.0;
    nux_bs_changed(s.get(), NUX_CHG_BOX | NUX_CHG_DERIVED);
    EXPECT_GT(nux_len_bs(s.get(), 1e-9, &count), 2 * L + 0.1);
}

TEST(ArcLength, NonConvergedSpanStillCountsItsLength)
{
    // 1e6 ((t - a)^2, (t - a)^3) on [0, 1], a cusp at t = a: asked for at
    // machine precision, the integration ends in rounding noise without
    // converging. The span still counts with its best estimate.
    const double a = 1.0 / 3.0, k = 1e6;
    std::vector<double> pts = {a * a, -a * a * a, a * a - 2 * a / 3, a * a - a * a * a,
                               a * a - 4 * a / 3 + 1.0 / 3.0, -a * a * a + 2 * a * a - a,
                               (1 - a) * (1 - a), (1 - a) * (1 - a) * (1 - a)};
    for (double &x : pts)
        x *= k;
    Spline cusp(bezier(pts, 2));
    const double exact =
        k * (std::pow(4 + 9 * a * a, 1.5) - 8 + std::pow(4 + 9 * (1 - a) * (1 - a), 1.5) - 8) / 27;
    int count = 0;
    const double L = nux_len_bs(cusp.get(), 1e-300, &count);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(L, exact, 1e-6);
    // An ordinary tolerance converges on the same span.
    Spline again(static_cast<NUX_SPLINE *>(nux_copy(cusp.get())));
    EXPECT_NEAR(nux_len_bs(again.get(), 1e-3, &count), exact, 1e-3);
    EXPECT_EQ(count, 0);
}

TEST(ArcLength, ThreePointArcs)
{
    struct Case {
        double P0[2], Pm[2], P1[2];
        double len;
    } cases[] = {
        {{0, 0}, {1, 1}, {2, 2}, 2 * std::sqrt(2.0)},
        {{0, 0}, {0, 2}, {0, 0}, 2 * kPi},
        {{1, 0}, {std::sqrt(0.5), std::sqrt(0.5)}, {0, 1}, kPi / 2},
        {{1, 0}, {0, 1}, {0, -1}, 1.5 * kPi},
        {{1, 0}, {1, 0}, {0, 1}, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(nux_len_carc_3pt(c.P0, c.Pm, c.P1, 2), c.len, 1e-14);
}

TEST(ArcLength, CurvesSumTheirSplines)
{
    const double A[2] = {0, 0}, B[2] = {3, 4}, D[2] = {3, 10};
    Curve crv(nux_crv_line_2pt(A, B, 2));
    nux_crv_app_bs(crv.get(), nux_bs_line_2pt(B, D, 2));
    const double C[2] = {3, 9};
    nux_crv_app_bs(crv.get(), nux_bs_carc_ang_2d(C, 1.0, D, kPi / 2, kPi));
    int count = -1;
    EXPECT_NEAR(nux_len_crv(crv.get(), 1e-6, &count), 11 + kPi / 2, 1e-12);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(nux_len_crv(nullptr, 1e-6, &count), 0.0);
}
