// Smoothing samples over splines and surfaces, their rows, and surface-node
// access.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/fitting/nux_haze.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

// One step of the spline iterator: the parameter it stopped at and the code it returned. In these
// tests -1 marks the first sample of a span and 1 a later one.
struct Sample {
    double t;
    int r;
};

// Drains the iterator into a list, since a return of 0 means that no samples are left. The cap of
// 1000 keeps an iterator that never returns 0 from hanging the test.
std::vector<Sample> run(NUX_SPLINE *bs, int n, int mode)
{
    NUX_HAZE1 it;
    EXPECT_EQ(nux_haze_bs_init(bs, n, &it, mode), 0);
    std::vector<Sample> out;
    for (int r; (r = nux_haze_bs(&it)) != 0 && out.size() < 1000;)
        out.push_back({it.t, r});
    return out;
}

TEST(NuxHazeSpline, DefaultCountSamplesQuartersOfEverySpan)
{
    Spline a(clamped(3, 4, 1, 0, 4, [](int, int) { return 0.0; }));
    auto s = run(a.get(), 0, 1);
    ASSERT_EQ(s.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        // A count of 0 gives two samples per unit span, at its quarter points. The integer
        // division i / 2 picks the span: i = 5 gives 2 + 0.75 = 2.75.
        EXPECT_DOUBLE_EQ(s[(size_t)i].t, i / 2 + (i % 2 ? 0.75 : 0.25));
        EXPECT_EQ(s[(size_t)i].r, i % 2 ? 1 : -1);
    }
    EXPECT_EQ(run(a.get(), -1, 1).size(), 16u) << "degree + 1 per span";
}

TEST(NuxHazeSpline, EmptySpansArePassedOver)
{
    // The double knot at 1 makes the middle one of the three spans empty, so two samples per span
    // give 4 and not 6. The third sample therefore opens [1, 2] at 1.25.
    const std::vector<double> kn = {0, 0, 0, 1, 1, 2, 2, 2};
    Spline a(make_spline(3, kn, std::vector<double>(6, 0.0), 1, false));
    ASSERT_EQ(a->n, 3);
    auto s = run(a.get(), 2, 1);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_DOUBLE_EQ(s[2].t, 1.25);
    EXPECT_EQ(s[2].r, -1);
}

TEST(NuxHazeSpline, ModeTwoEndsAtTheDomainEnd)
{
    // One span over [1, 4] with a count of 3 steps by (4 - 1) / 3 = 1. Both ends are sampled,
    // hence 4 samples, and the closing one also returns -1.
    Spline a(clamped(3, 1, 1, 1, 4, [](int, int) { return 0.0; }));
    auto s = run(a.get(), 3, 2);
    ASSERT_EQ(s.size(), 4u);
    const double want[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(s[(size_t)i].t, want[i]);
    EXPECT_EQ(s[3].r, -1);
}

TEST(NuxHazeSpline, SmoothingRowsFlattenAFreeCurve)
{
    // With only the second-derivative rows and the ends held, the fit is
    // the straight line between the ends.
    Spline a(clamped(3, 4, 2, 0, 1, [](int i, int c) { return std::sin(i + 3.0 * c); }));
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(a.get(), 1, &st);
    // Straight lines have no second derivative, so the smoothing rows alone would leave the line
    // undetermined; holding both ends picks one.
    nux_mvls_con_bs_bnd(s, 0, 1, 1, &st);
    nux_mvls_fix(s, &st);
    EXPECT_EQ(nux_haze_bs_smooth(s, 0, 1.0, &st), 0);
    EXPECT_EQ(st, 0);
    nux_mvls_solve(s, &st);
    ASSERT_EQ(st, 0);
    const auto v = cps(a.get());
    for (int i = 1; i < 6; ++i)
        for (int c = 0; c < 2; ++c) {
            // A linear function has its control values at the averages of three consecutive knots.
            // With knots 0, 0, 0, 1/4, 1/2, 3/4, 1, 1, 1, point 1 sits at (0 + 0 + 1/4) / 3 =
            // 1/12, point 2 at 1/4 and point 5 at 11/12. The last point starts at v[12], as there
            // are 7 points of 2 coordinates.
            const double lin = v[(size_t)c] + (v[(size_t)(12 + c)] - v[(size_t)c]) *
                                                  (i == 1 ? 1.0 / 12 : i == 5 ? 11.0 / 12
                                                                              : (i - 1) / 4.0);
            EXPECT_NEAR(v[(size_t)(2 * i + c)], lin, 1e-10) << i;
        }
    nux_mvls_db(&s, nullptr);
    int m[1] = {2}, n[1] = {2};
    NUX_MVS *map = nux_mvs_of_npar_spline(1, m, n, 1, &st);
    void *items[1] = {map};
    const int labels[1] = {2};
    NUX_MVLS *g = nux_mvls_labeled_obs(items, labels, 1, 1, &st);
    nux_mvls_fix(g, &st);
    nux_haze_bs_smooth(g, 0, 1.0, &st);
    EXPECT_EQ(st, 1) << "not a B-spline";
    nux_mvls_db(&g, nullptr);
    nux_mvs_db(&map, nullptr);
}

TEST(NuxHazeSurface, QueueOfWholeSurfaceAndEdge)
{
    Grid g(3, 3, 2, 1, 3);
    NUX_HAZE2 it;
    EXPECT_EQ(nux_haze_srf_init(&g.S, 0, 0, &it, 1), 0);
    // A negative mode appends a task to the queue begun by the call above and returns its index,
    // which it.cur later reports.
    EXPECT_EQ(nux_haze_srf_init(&g.S, 0, 0, &it, -13), 1);
    int firsts = 0, total = 0, spans = 0;
    std::vector<std::pair<double, double>> edge;
    for (int r; (r = nux_haze_srf(&it)) != 0 && total < 1000; ++total) {
        firsts += r == -2;
        spans += r == -1;
        if (it.cur == 1)
            edge.push_back({it.u, it.v});
    }
    EXPECT_EQ(firsts, 2);
    // default counts: u (2 + 3 - 1) / 2 + 1 = 3, v (1 + 3 - 1) / 1 + 1 = 4
    EXPECT_EQ(total, 2 * 3 * 4 + 4);
    // The first sample of a task returns -2 in place of -1. The surface has two spans, so just its
    // second one yields -1; the edge has a single span and adds none.
    EXPECT_EQ(spans, 1);
    ASSERT_EQ(edge.size(), 4u);
    for (auto [u, v] : edge)
        EXPECT_EQ(u, 0.0);
    // Four samples sit at the middles of four equal parts of [0, 1]: (0 + 0.5) / 4 = 0.125 up to
    // 0.875.
    EXPECT_DOUBLE_EQ(edge[0].second, 0.125);
    EXPECT_DOUBLE_EQ(edge[3].second, 0.875);
}

// A surface fitted to samples of a bicubic polynomial, with the bending
// rows at a tiny weight, reproduces it.
TEST(NuxHazeSurface, SurfaceFitWithBendingRows)
{
    Grid g(3, 3, 2, 2, 3);
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(&g.S, 1, &st);
    ASSERT_EQ(st, 0);
    // The knot pointer is offset so that index 0 is the last of the three starting knots. Indices
    // -2 to 4 hold 0, 0, 0, 1, 2, 2, 2.
    EXPECT_EQ(s->mvs[0]->kn[0][-2], 0.0);
    EXPECT_EQ(s->mvs[0]->kn[0][3], 2.0);
    nux_mvls_fix(s, &st);
    // Free unknowns are counted per control point, not per coordinate: (2 + 3) * (2 + 3) = 25 with
    // nothing constrained.
    ASSERT_EQ(s->nfree, 25);
    auto f = [](double u, double v, double *P) {
        P[0] = u;
        P[1] = v;
        P[2] = u * u * v - 0.5 * v * v * v;
    };
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) {
            const double uv[2] = {i / 6.0, j / 6.0};
            double P[3];
            f(uv[0], uv[1], P);
            nux_mvls_at_pt_s(s, P, 0, uv, 1.0, &st);
        }
    nux_haze_srf_smooth(s, 0, 1e-9, &st);
    EXPECT_EQ(st, 0);
    nux_mvls_solve(s, &st);
    ASSERT_EQ(st, 0);
    NUX_MVS map{};
    nux_mvs_of_srf(&map, &g.S, &st);
    // This point falls between the samples, which are 1/6 apart, so the check covers the surface
    // and not just the fitted data.
    const double uv[2] = {0.7, 1.3};
    const int o[2] = {0, 0};
    double P[3], W[3];
    nux_mvls_eval_mvs(&map, uv, o, P, &st);
    f(uv[0], uv[1], W);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(P[c], W[c], 1e-9);
    nux_mvs_clean(&map, &st);
    nux_haze_srf_smooth(s, 1, 1.0, &st);
    EXPECT_EQ(st, 1) << "no such object";
    nux_mvls_db(&s, nullptr);
}

TEST(NuxHazeSurface, FullQueueRefusesMoreTasks)
{
    Grid g(2, 2, 1, 1, 3);
    NUX_HAZE2 it;
    EXPECT_EQ(nux_haze_srf_init(&g.S, 1, 1, &it, 10), 0);
    // The queue holds ten tasks: the first call took index 0, and these fill 1 to 9.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(nux_haze_srf_init(&g.S, 1, 1, &it, -10), i);
    EXPECT_EQ(nux_haze_srf_init(&g.S, 1, 1, &it, -10), -1);
    EXPECT_EQ(nux_haze_srf_init(&g.S, 1, 1, &it, 7), -1);
}

TEST(NuxSurfaceNodes, IndexesRoundTrip)
{
    Grid g(3, 2, 3, 2, 3);
    EXPECT_EQ(nux_snd_ij(&g.S, 0, 0), g.S.node0);
    EXPECT_EQ(nux_snd_ij(&g.S, 3, 2), g.S.noden);
    EXPECT_EQ(nux_snd_ij(&g.S, -3, 0), nullptr);
    // Indices run from -(degree - 1) to spans + degree - 1, so -2 to 5 in u and -1 to 3 in v. The
    // 99s lie outside both ranges and would expose an output left unwritten.
    for (int i = -2; i <= 5; ++i)
        for (int j = -1; j <= 3; ++j) {
            NUX_SNODE *n = nux_snd_ij(&g.S, i, j);
            ASSERT_NE(n, nullptr);
            int a = 99, b = 99;
            nux_ij_snd(&g.S, n, &a, &b);
            EXPECT_EQ(a, i);
            EXPECT_EQ(b, j);
        }
    EXPECT_EQ(nux_snd_srf(&g.S, 1, 1), g.S.node0);
    EXPECT_EQ(nux_snd_srf(&g.S, 3, 3), nux_snd_ur(&g.S));
    EXPECT_EQ(nux_snd_srf(&g.S, 2, 2), g.S.noden);
    EXPECT_EQ(nux_snd_srf(&g.S, 0, 0), nux_snd_ij(&g.S, -2, -1));
}

TEST(NuxSurfaceNodes, NextSpanNodesAndCounts)
{
    // The double knot at 1 puts an empty span between [0, 1] and [1, 2]. Stepping by spans from u
    // = 0 must land on 1, then 2, where the last span starts.
    const std::vector<double> uk = {0, 0, 0, 1, 1, 2, 3, 3, 3};
    Grid g(3, 3, 4, 1, 3, uk);
    NUX_SNODE *first = g.S.node0;
    NUX_SNODE *n1 = nux_srf_next_node(&g.S, first, 1);
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(*n1->u, 1.0);
    EXPECT_EQ(n1->unext->u != n1->u, true) << "the second node of the double knot";
    NUX_SNODE *n2 = nux_srf_next_node(&g.S, n1, 1);
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ(nux_srf_next_node(&g.S, n2, 1), nullptr) << "last u span";
    EXPECT_EQ(nux_n_snd_in_spu(first, 1, 10), 11);
    // The third argument is a running count that the steps are added to. Two nonempty spans take
    // three node steps here, 0 to 1, across the repeated 1, then to 2, so 10 becomes 13.
    EXPECT_EQ(nux_n_snd_in_spu(first, 2, 10), 13) << "the empty span costs a step";
    EXPECT_EQ(nux_n_snd_in_spv(first, 1, 0), 1);
    Grid b(3, 3, 2, 2, 3);
    const double p[2] = {0.2, 0.3}, q[2] = {0.7, 0.8}, r[2] = {1.5, 1.5};
    // Counts the control points that act on the spans between two parameter points. Both points in
    // one span give (3 + 1) * (3 + 1) = 16; reaching the second span in u and v gives 5 * 5 = 25.
    EXPECT_EQ(nux_num_snd(p, q, &b.S), 16);
    EXPECT_EQ(nux_num_snd(p, r, &b.S), 25);
}

} // namespace
