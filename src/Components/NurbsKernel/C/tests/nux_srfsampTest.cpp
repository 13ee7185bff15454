// Samples of surfaces for refits: per-span counts by arc length, direction
// densities limited to about 5000 grid points, grids of a surface and of its
// offset, edge samples with normals and the interior gather of point sets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfsamp.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

class NuxSrfSamp : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

void srfsamp_release(double **&a, int count, int w)
{
    if (!a)
        return;
    void *blk = a[0];
    nux_dal_mem(&blk, count * w * (int)sizeof(double));
    void *arr = a;
    nux_dal_mem(&arr, count * (int)sizeof(double *));
    a = nullptr;
}

// Biquadratic 2 x 3-span surface on [0, 2] x [0, 3], a gentle saddle.
void srfsamp_fill(Grid &g)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            double *P = g.P(i, j);
            P[0] = 0.7 * i;
            P[1] = 0.9 * j;
            P[2] = 0.1 * (i - 1.5) * (j - 2.0);
        }
}

// Straight lines of one span and length L (control points evenly spaced, so
// the parameter runs at constant speed): the count of that span.
TEST_F(NuxSrfSamp, SpanCountsFollowLengthWithinDegreeBounds)
{
    struct {
        int m;
        double L, density;
        int expect;
    } const cases[] = {
        {3, 0.05, 20.0, 4},  // 1 raised to m + 1
        {3, 100.0, 20.0, 30}, // 2000 lowered to 10 m
        {3, 1.0, 7.5, 7},     // truncated
        {2, 1.0, 2.0, 3},
        {1, 0.05, 20.0, 4},
        {1, 100.0, 1.0, 30},
        {1, 1.0, 12.9, 12},
    };
    for (const auto &c : cases) {
        NUX_SPLINE *bs =
            clamped(c.m, 1, 2, 0.0, 1.0, [&](int i, int k) { return k ? 0.0 : c.L * i / c.m; });
        int n[2] = {-1, -1};
        EXPECT_EQ(nux_srf_samp_span_counts(n, bs, c.density), 1);
        EXPECT_EQ(n[0], c.expect) << "m " << c.m << " L " << c.L;
        nux_delete(&bs);
    }
    // spans of no length are skipped: knots 0 0 0 | 1 1 | 2 2 2 for a cubic
    NUX_SPLINE *bs = make_spline(3, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0},
                                 2, false);
    ASSERT_NE(bs, nullptr);
    int n[4] = {-1, -1, -1, -1};
    EXPECT_EQ(nux_srf_samp_span_counts(n, bs, 1.0), 2);
    nux_delete(&bs);
}

// A flat 1000 x 1000 bilinear patch of 10 x 10 spans at density 1 would
// give 10^6 points; the densities scale it to about 5000. A small patch
// keeps the density it was given.
TEST_F(NuxSrfSamp, DensitiesLimitTheGrid)
{
    Grid g(1, 1, 10, 10, 3);
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            double *P = g.P(i, j);
            P[0] = 100.0 * i;
            P[1] = 100.0 * j;
            P[2] = 0.0;
        }
    NUX_SPLINE *crv[4];
    for (int k = 0; k < 4; ++k)
        ASSERT_NE(crv[k] = nux_srf_samp_bnd_crv(&g.S, k), nullptr);
    double du = 0, dv = 0;
    nux_srf_samp_densities(crv, 1.0, &du, &dv);
    EXPECT_NEAR(du, std::sqrt(5000.0 / 1e6), 1e-12);
    EXPECT_NEAR(dv, du, 1e-12);
    nux_srf_samp_densities(crv, 0.01, &du, &dv); // 10 x 10: unchanged
    EXPECT_EQ(du, 0.01);
    EXPECT_EQ(dv, 0.01);
    int n = 0;
    double **P = nullptr;
    ASSERT_EQ(nux_srf_samp_grid(&g.S, crv, 1.0, 0, &n, &P, nullptr), 0);
    EXPECT_EQ(n, 71 * 71);
    srfsamp_release(P, n, 3);
    for (int k = 0; k < 4; ++k)
        nux_delete(&crv[k]);
}

// Every grid point is the surface at its (u, v); rows alternate; interior
// grids keep off the boundary; the given curves and extracted ones agree.
TEST_F(NuxSrfSamp, GridPointsRowsAndInterior)
{
    Grid g(2, 2, 2, 3, 3);
    srfsamp_fill(g);
    for (int interior = 0; interior < 2; ++interior) {
        int n = 0;
        double **P = nullptr, **W = nullptr;
        ASSERT_EQ(nux_srf_samp_grid(&g.S, nullptr, 4.0, interior, &n, &P, &W), 0);
        ASSERT_GT(n, 0);
        // the rows: u values of row 0 rise, of row 1 fall
        int nu = 1;
        while (nu < n && W[nu][1] == W[0][1])
            ++nu;
        ASSERT_EQ(n % nu, 0);
        ASSERT_GE(n / nu, 2);
        for (int c = 0; c + 1 < nu; ++c) {
            EXPECT_LT(W[c][0], W[c + 1][0]);
            EXPECT_GT(W[nu + c][0], W[nu + c + 1][0]);
        }
        EXPECT_EQ(W[nu][0], W[nu - 1][0]); // neighbours across the turn
        for (int i = 0; i < n; ++i) {
            double Q[3];
            ASSERT_GE(nux_eval2_0(W[i][0], W[i][1], &g.S, Q), 0);
            for (int d = 0; d < 3; ++d)
                EXPECT_NEAR(P[i][d], Q[d], 1e-12);
            if (interior) {
                EXPECT_GT(W[i][0], 0.0);
                EXPECT_LT(W[i][0], 2.0);
                EXPECT_GT(W[i][1], 0.0);
                EXPECT_LT(W[i][1], 3.0);
            }
        }
        if (!interior) {
            EXPECT_EQ(W[0][0], 0.0);
            EXPECT_EQ(W[0][1], 0.0);
            EXPECT_EQ(W[n - 1][1], 3.0);
        }
        srfsamp_release(P, n, 3);
        srfsamp_release(W, n, 2);
    }
    // full grid of n points against the interior one: two fewer per row and column
    int nf = 0, ni = 0;
    double **Pf = nullptr, **Pi = nullptr;
    ASSERT_EQ(nux_srf_samp_grid(&g.S, nullptr, 4.0, 0, &nf, &Pf, nullptr), 0);
    ASSERT_EQ(nux_srf_samp_grid(&g.S, nullptr, 4.0, 1, &ni, &Pi, nullptr), 0);
    bool found = false;
    for (int a = 3; a * a <= nf * 4 && !found; ++a)
        if (nf % a == 0 && (a - 2) * (nf / a - 2) == ni)
            found = true;
    EXPECT_TRUE(found) << nf << " " << ni;
    srfsamp_release(Pf, nf, 3);
    srfsamp_release(Pi, ni, 3);
}

// The offset grid is S + f N with f from the scale surface; without one it
// is the plain grid. Edge samples run along the edge with unit normals.
TEST_F(NuxSrfSamp, OffsetGridAndEdges)
{
    Grid g(2, 2, 2, 3, 3), sc(1, 1, 1, 1, 3, {0, 2}, {0, 3});
    srfsamp_fill(g);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double *P = sc.P(i, j);
            P[0] = 0.5 + i; // f = 0.5 + u / 2
            P[1] = P[2] = 0.0;
        }
    int n = 0, n0 = 0;
    double **P = nullptr, **W = nullptr, **P0 = nullptr;
    ASSERT_EQ(nux_srf_samp_off_grid(&g.S, &sc.S, 3.0, 0, &n, &P, &W), 0);
    ASSERT_EQ(nux_srf_samp_off_grid(&g.S, nullptr, 3.0, 0, &n0, &P0, nullptr), 0);
    ASSERT_EQ(n, n0);
    for (int i = 0; i < n; ++i) {
        double Q[3], N[3];
        ASSERT_GE(nux_eval2_0normal(W[i][0], W[i][1], &g.S, 1, Q, N), 0);
        const double f = 0.5 + W[i][0] / 2.0;
        for (int d = 0; d < 3; ++d) {
            EXPECT_NEAR(P[i][d], Q[d] + f * N[d], 1e-12);
            EXPECT_NEAR(P0[i][d], Q[d], 1e-12);
        }
    }
    srfsamp_release(P, n, 3);
    srfsamp_release(W, n, 2);
    srfsamp_release(P0, n0, 3);

    struct {
        int k;
        int fixed; // 0 u, 1 v
        double at;
    } const edges[] = {{0, 1, 0.0}, {1, 0, 2.0}, {2, 1, 3.0}, {3, 0, 0.0}};
    for (const auto &e : edges) {
        int m = 0, ms = 0;
        double **E = nullptr, **N = nullptr, **U = nullptr, **Es = nullptr;
        ASSERT_EQ(nux_srf_samp_edge(&g.S, 4.0, e.k, &m, &E, &N, &U), 0);
        ASSERT_EQ(nux_srf_samp_edge_scaled(&g.S, &sc.S, 4.0, e.k, &ms, &Es, nullptr, nullptr), 0);
        ASSERT_EQ(m, ms);
        ASSERT_GE(m, 2);
        const int run = 1 - e.fixed;
        EXPECT_EQ(U[0][run], 0.0);
        EXPECT_EQ(U[m - 1][run], e.k % 2 ? 3.0 : 2.0);
        for (int i = 0; i < m; ++i) {
            EXPECT_EQ(U[i][e.fixed], e.at);
            if (i > 0) {
                EXPECT_GT(U[i][run], U[i - 1][run]);
            }
            double Q[3], M[3];
            ASSERT_GE(nux_eval2_0normal(U[i][0], U[i][1], &g.S, 1, Q, M), 0);
            const double f = 0.5 + U[i][0] / 2.0;
            for (int d = 0; d < 3; ++d) {
                EXPECT_NEAR(E[i][d], Q[d], 1e-12);
                EXPECT_NEAR(N[i][d], M[d], 1e-12);
                EXPECT_NEAR(Es[i][d], Q[d] + f * M[d], 1e-12);
            }
        }
        srfsamp_release(E, m, 3);
        srfsamp_release(N, m, 3);
        srfsamp_release(U, m, 2);
        srfsamp_release(Es, ms, 3);
    }
}

TEST_F(NuxSrfSamp, BadInput)
{
    Grid g(2, 2, 2, 3, 3), flat(2, 2, 1, 1, 2);
    srfsamp_fill(g);
    EXPECT_EQ(nux_srf_samp_bnd_crv(&g.S, 4), nullptr);
    EXPECT_EQ(nux_srf_samp_bnd_crv(&g.S, -1), nullptr);
    int n = 7;
    double **P = reinterpret_cast<double **>(&n);
    EXPECT_EQ(nux_srf_samp_grid(&flat.S, nullptr, 2.0, 0, &n, &P, nullptr), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(P, nullptr);
    EXPECT_EQ(nux_srf_samp_grid(&g.S, nullptr, 0.0, 0, &n, &P, nullptr), 1);
    EXPECT_EQ(nux_srf_samp_edge(&g.S, 2.0, 4, &n, &P, nullptr, nullptr), 1);
    EXPECT_EQ(nux_srf_samp_grid(nullptr, nullptr, 2.0, 0, &n, &P, nullptr), 1);
}

// Points 1 .. n - 2 of sets 1 .. count - 2, by address.
TEST_F(NuxSrfSamp, InteriorGather)
{
    std::vector<std::vector<double>> store(4);
    std::vector<std::vector<double *>> ptrs(4);
    const int npts[4] = {3, 4, 5, 2};
    for (int s = 0; s < 4; ++s) {
        store[(size_t)s].assign((size_t)npts[s] * 3, (double)s);
        for (int i = 0; i < npts[s]; ++i)
            ptrs[(size_t)s].push_back(&store[(size_t)s][(size_t)i * 3]);
    }
    double **sets[4] = {ptrs[0].data(), ptrs[1].data(), ptrs[2].data(), ptrs[3].data()};
    int n = 0;
    double **out = nullptr;
    nux_srf_samp_interior(4, npts, sets, &n, &out);
    ASSERT_EQ(n, 5);
    const double *expect[5] = {sets[1][1], sets[1][2], sets[2][1], sets[2][2], sets[2][3]};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], expect[i]);
    void *a = out;
    nux_dal_mem(&a, n * (int)sizeof(double *));
    nux_srf_samp_interior(2, npts, sets, &n, &out);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out, nullptr);
}

} // namespace
