// Least-squares bicubic refits of surfaces and offsets, and the offset
// point functions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/surfaces/nux_srflsqfit.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// Refits wavy spline surfaces and their offsets with bicubics and judges the results by sampling.
// The helpers build a source surface from a control net, read back distinct knots and find the
// largest distance at equal parameters. The tests go from plain fits through requested knot counts
// and tolerance-driven refinement to offset fits, which are measured against point functions that
// are themselves checked by central differences.
std::vector<double> srflsq_uniform(int m, int n)
{
    std::vector<double> k;
    // End knots are repeated m times, not m + 1, so there are n + 2m - 1 entries. For m = 3, n = 2
    // the index runs from -2 to 4 and gives 0 0 0 1 2 2 2.
    for (int i = 1 - m; i <= n + m - 1; ++i)
        k.push_back(i < 0 ? 0.0 : (i > n ? (double)n : (double)i));
    return k;
}

NUX_SURFACE *srflsq_wavy(int m, int nu, int nv)
{
    return nuxtest::grid_surface(m, m, nu, nv, 3, srflsq_uniform(m, nu), srflsq_uniform(m, nv), 0,
                                 [](int i, int j, double *P) {
                                     P[0] = i;
                                     P[1] = j;
                                     P[2] = 0.4 * std::sin(1.3 * i + 0.7 * j * j);
                                 });
}

// Follows one line of nodes from node0 and keeps a knot only if it exceeds the last one kept, so a
// repeated knot counts once and n spans give n + 1 entries.
std::vector<double> srflsq_distinct(const NUX_SURFACE *s, bool along_u)
{
    std::vector<double> k;
    for (const NUX_SNODE *n = s->node0; n; n = along_u ? n->unext : n->vnext) {
        const double x = along_u ? *n->u : *n->v;
        if (k.empty() || x > k.back())
            k.push_back(x);
    }
    return k;
}

// Evaluates both surfaces at the same (u, v) on a 13 x 13 grid, so parameter drift counts as error
// too. The grid comes from a's domain, so b must cover the same range.
double srflsq_gap(NUX_SURFACE *a, NUX_SURFACE *b)
{
    double d[4], worst = 0;
    nuxtest::srf_domain(a, d);
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) {
            double P[3], Q[3];
            const double u = d[0] + (d[2] - d[0]) * i / 12, v = d[1] + (d[3] - d[1]) * j / 12;
            nux_eval2_0(u, v, a, P);
            nux_eval2_0(u, v, b, Q);
            worst = std::fmax(worst, nux_v_dist(P, Q, 3));
        }
    return worst;
}

} // namespace

class NuxSrfLsqFit : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfLsqFit, ABicubicIsRefittedOnItsOwnKnotsAndReproduced)
{
    HeldSrf s(srflsq_wavy(3, 2, 3));
    double md = -1, ad = -1;
    int count = -1, err = -1;
    // Zero counts leave the knots to the source, and zero tolerances ask for no refinement. The
    // source is itself a bicubic on those knots, so the least-squares fit can reproduce it up to
    // rounding.
    HeldSrf f(nux_srf_fit_pts_norm_lsq(s.s, nullptr, 0, 0, 0.0, 0.0, &md, nullptr, &ad, &count, &err));
    ASSERT_NE(f.s, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(count, 0); // one fit, no measure
    EXPECT_EQ(srflsq_distinct(f.s, true), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(srflsq_distinct(f.s, false), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_LT(srflsq_gap(s.s, f.s), 1e-10);
}

TEST_F(NuxSrfLsqFit, AQuinticGetsTwoKnotsPerSpan)
{
    HeldSrf s(srflsq_wavy(5, 1, 2));
    int err = -1;
    HeldSrf f(nux_srf_fit_pts_norm_lsq(s.s, nullptr, 0, 0, 0.0, 0.0, nullptr, nullptr, nullptr, nullptr, &err));
    ASSERT_NE(f.s, nullptr);
    EXPECT_EQ(f->mu, 3);
    // Each source span is cut into three: 1 span in u gives 3 + 1 = 4 distinct knots, 2 spans in v
    // give 6 + 1 = 7.
    EXPECT_EQ(srflsq_distinct(f.s, true).size(), 4u);
    EXPECT_EQ(srflsq_distinct(f.s, false).size(), 7u);
    // requested counts win over the source's knots
    HeldSrf g(nux_srf_fit_pts_norm_lsq(s.s, nullptr, 4, 2, 0.0, 0.0, nullptr, nullptr, nullptr, nullptr, &err));
    ASSERT_NE(g.s, nullptr);
    EXPECT_EQ(srflsq_distinct(g.s, true).size(), 5u);
    EXPECT_EQ(srflsq_distinct(g.s, false).size(), 3u);
}

TEST_F(NuxSrfLsqFit, RefinementMeetsTheToleranceOnTheMaximum)
{
    HeldSrf s(srflsq_wavy(5, 2, 2));
    const double tol = 1e-4;
    double md = -1, ad = -1, mc = -1;
    int count = -1, err = -1;
    HeldSrf f(nux_srf_fit_pts_norm_lsq(s.s, nullptr, 0, 0, tol, 0.999, &md, &mc, &ad, &count, &err));
    ASSERT_NE(f.s, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_LT(md, tol);
    EXPECT_LE(ad, md);
    EXPECT_GE(mc, 0.999);
    // The 13 x 13 grid need not hit the points behind md, hence twice the tolerance here.
    EXPECT_LT(srflsq_gap(s.s, f.s), 2 * tol);
}

TEST_F(NuxSrfLsqFit, TheMeasureGridStaysNearAThousandSamples)
{
    // These are 1, 16 and 900 spans. Even two samples per span would make 1800 on the last
    // surface, so the upper bound holds only if the sampling thins out as spans multiply.
    for (int n : {1, 4, 30}) {
        HeldSrf s(srflsq_wavy(3, n, n));
        double md = -1, ad = -1;
        int count = -1, err = -1;
        HeldSrf f(nux_srf_fit_pts_norm_lsq(s.s, nullptr, 0, 0, 1e-3, 0.0, &md, nullptr, &ad, &count, &err));
        ASSERT_NE(f.s, nullptr);
        EXPECT_GE(count, 16) << n; // at least (mu + 1) x (mv + 1) grid points
        EXPECT_LE(count, 1100) << n;
    }
}

TEST_F(NuxSrfLsqFit, OffsetOfASphereCapStaysAtItsDistance)
{
    // z = sqrt(4 - x^2 - y^2) sampled into a bicubic; its offset by 0.5
    // lies on the sphere of radius 2.5 only approximately, so measure
    // against the exact offset of the bicubic itself.
    HeldSrf s(nuxtest::grid_surface(3, 3, 2, 2, 3, srflsq_uniform(3, 2), srflsq_uniform(3, 2), 0,
                                    [](int i, int j, double *P) {
                                        P[0] = 0.3 * i - 0.6;
                                        P[1] = 0.3 * j - 0.6;
                                        P[2] = 1.5 - 0.1 * (P[0] * P[0] + P[1] * P[1]);
                                    }));
    double md = -1, ad = -1;
    int count = -1, err = -1;
    HeldSrf f(nux_srf_off_lsq(s.s, nullptr, nullptr, 0.5, 0, 0, 1e-4, &md, &ad, &count, &err));
    ASSERT_NE(f.s, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_LT(md, 1e-4);
    NUX_OFF_FN_DATA data{0.5, s.s};
    double d[4];
    nuxtest::srf_domain(s.s, d);
    for (double fu : {0.1, 0.5, 0.95})
        for (double fv : {0.0, 0.4, 1.0}) {
            const double u = d[0] + fu * (d[2] - d[0]), v = d[1] + fv * (d[3] - d[1]);
            // geometric distance: the fit's parameters may drift
            double P[3], Q[3], pu = u, pv = v;
            nux_off_fn_P(u, v, &data, P);
            // pu and pv enter as the starting guess, at the source's own parameters, and are set
            // afresh for each sample because the call receives their addresses.
            ASSERT_GE(nux_pt_nrm_srf_it2(f.s, P, &pu, &pv, Q), 0);
            EXPECT_LT(nux_v_dist(P, Q, 3), 1e-4);
        }
    // d = 0 is the surface's own fit
    HeldSrf z(nux_srf_off_lsq(s.s, nullptr, nullptr, 0.0, 0, 0, 0.0, nullptr, nullptr, nullptr, &err));
    ASSERT_NE(z.s, nullptr);
    EXPECT_LT(srflsq_gap(s.s, z.s), 1e-10);
}

TEST_F(NuxSrfLsqFit, OffsetPointFunctionsAndTheirPartials)
{
    HeldSrf s(srflsq_wavy(3, 2, 2));
    NUX_OFF_FN_DATA data{0.3, s.s};
    // Both parameters lie inside a span of the knots 0, 1, 2, so a step of h stays within one
    // polynomial piece. The error of a central difference is of order h * h = 1e-10, far below the
    // tolerances.
    const double u = 0.7, v = 1.2, h = 1e-5;
    double P[3], Pu[3], Pv[3], Puv[3];
    ASSERT_EQ(nux_off_fn_P(u, v, &data, P), 0);
    ASSERT_EQ(nux_off_fn_Pu(u, v, &data, Pu), 0);
    ASSERT_EQ(nux_off_fn_Pv(u, v, &data, Pv), 0);
    ASSERT_EQ(nux_off_fn_Puv(u, v, &data, Puv), 0);
    double a[3], b[3], c[3], e[3];
    nux_off_fn_P(u + h, v, &data, a);
    nux_off_fn_P(u - h, v, &data, b);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(Pu[k], (a[k] - b[k]) / (2 * h), 1e-6);
    nux_off_fn_P(u, v + h, &data, a);
    nux_off_fn_P(u, v - h, &data, b);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(Pv[k], (a[k] - b[k]) / (2 * h), 1e-6);
    // Differencing Pu once in v divides rounding noise by 2e-5. A second difference of P would
    // divide it by about 1e-10 and drown the result.
    nux_off_fn_Pu(u, v + h, &data, c);
    nux_off_fn_Pu(u, v - h, &data, e);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(Puv[k], (c[k] - e[k]) / (2 * h), 1e-5);
    // the point is at distance d along the normal
    double S[3];
    nux_eval2_0(u, v, s.s, S);
    EXPECT_NEAR(nux_v_dist(P, S, 3), 0.3, 1e-12);

    // a collapsed edge: no normal, the surface point itself
    HeldSrf pole(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *Q) {
        // For j = 0 both control points are the origin, so the edge v = 0 is a single point and Su
        // vanishes on it. With a distance of 1.0, an offset along some made-up normal would fail
        // the exact zero checks.
        Q[0] = i * j;
        Q[1] = j;
        Q[2] = 0;
    }));
    NUX_OFF_FN_DATA pd{1.0, pole.s};
    ASSERT_EQ(nux_off_fn_P(0.5, 0.0, &pd, P), 0);
    EXPECT_EQ(P[0], 0.0);
    EXPECT_EQ(P[1], 0.0);
    EXPECT_EQ(P[2], 0.0);
}

TEST_F(NuxSrfLsqFit, AGivenSurfaceIsRefinedInPlace)
{
    HeldSrf s(srflsq_wavy(5, 2, 2));
    // Nothing here resembles the source: all control points sit at 7 and the domain is [0, 1]
    // against [0, 2]. Leftovers of the old shape would therefore show in the checks on d[2] and on
    // the gap.
    NUX_SURFACE *init = nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                                              [](int, int, double *P) { P[0] = P[1] = P[2] = 7; });
    double md = -1, ad = -1;
    int count = -1, err = -1;
    NUX_SURFACE *f = nux_srf_fit_pts_norm_lsq(s.s, init, 0, 0, 1e-3, 0.0, &md, nullptr, &ad, &count, &err);
    HeldSrf h(init);
    EXPECT_EQ(f, init);
    EXPECT_EQ(err, 0);
    EXPECT_GT(count, 0);
    // bisection passes only add knots; the fit follows the source
    double d[4];
    nuxtest::srf_domain(init, d);
    EXPECT_EQ(d[2], 2.0);
    EXPECT_LT(srflsq_gap(s.s, init), 0.05);
}
