// Compatible fits of similar splines (averaged knots, shape kept) and of
// averaged knot positions, with the sampling and knot steps they share.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

// Walks the node chain from node0 up to and including noden and collapses runs of equal knots, so
// multiplicity doesn't show: knots 0, 1, 1, 3 come back as 0, 1, 3. The comparison is exact, so
// nearly equal knots stay apart.
std::vector<double> dknots(const NUX_SPLINE *bs)
{
    std::vector<double> v;
    for (NUX_CNODE *nd = bs->node0;; nd = nd->next) {
        if (v.empty() || *nd->t != v.back())
            v.push_back(*nd->t);
        if (nd == bs->noden)
            break;
    }
    return v;
}

// Spline of degree m over the given domain knots (clamped), control points
// from f.
NUX_SPLINE *on_knots(int m, const std::vector<double> &dk, int dim,
                     const std::function<double(int, int)> &f)
{
    std::vector<double> kn;
    // Each end value is added m - 1 times besides its entry in dk, so it ends up with multiplicity
    // m. Degree 3 over {0, 1, 2.5, 4} gives 0, 0, 0, 1, 2.5, 4, 4, 4.
    for (int i = 0; i < m - 1; ++i)
        kn.push_back(dk.front());
    kn.insert(kn.end(), dk.begin(), dk.end());
    for (int i = 0; i < m - 1; ++i)
        kn.push_back(dk.back());
    // n counts spans, zero-length ones from a repeated knot included; n + m control points match
    // the knots built above, e.g. 3 + 3 = 6 points for those 8 knots.
    const int n = (int)dk.size() - 1;
    std::vector<double> pts;
    for (int i = 0; i < n + m; ++i)
        for (int c = 0; c < dim; ++c)
            pts.push_back(f(i, c));
    return make_spline(m, kn, pts, dim, false);
}

// Largest distance from samples of a to the curve b.
double max_dev(NUX_SPLINE *a, NUX_SPLINE *b)
{
    // P has room for three coordinates, so a may have dimension 3 at most. The 61 samples run over
    // a's own domain and are measured against b as a shape, so the two may be parametrized
    // differently.
    double worst = 0.0, P[3];
    const double t0 = *a->node0->t, t1 = *a->noden->t;
    for (int i = 0; i <= 60; ++i) {
        nux_eval_bs_0(t0 + (t1 - t0) * i / 60, a, P);
        worst = std::max(worst, dist_to_spline(b, P));
    }
    return worst;
}

// The first coordinate grows steadily with i, so the curve moves forward along x while it waves in
// y; curves of dimension 2 never ask for the third.
double wave_cp(int i, int c) { return c == 0 ? i : c == 1 ? std::sin(0.9 * i) : 0.2 * i; }

TEST(NuxCmpSim, SampleCountsFollowLengthAndDensity)
{
    // spans of length 2 along x at density 1 (tol 0.25): 2 samples asked,
    // a given; a span 1000 long gets 10a, or 100a when wide
    struct Case {
        int m;
        double len;
        int narrow, wide;
    };
    for (Case c : {Case{3, 2.0, 6, 6}, Case{2, 2.0, 6, 6}, Case{5, 2.0, 10, 10},
                   Case{3, 1000.0, 60, 600}, Case{3, 20.5, 20, 20}}) {
        // Two spans of degree m have m + 2 control points, so x runs from 0 to 2 * len, and the
        // even spacing makes both spans len long by symmetry.
        Spline s(clamped(c.m, 2, 2, 0, 1, [&](int i, int k) {
            return k ? 0.0 : c.len * 2 * i / (double)(c.m + 1);
        }));
        int counts[4] = {0, 0, 0, 0};
        ASSERT_EQ(nux_bs_span_sample_counts(s.get(), 0.25, counts), 2);
        EXPECT_EQ(counts[0], c.narrow) << c.m << " " << c.len;
        ASSERT_EQ(nux_bs_span_sample_counts_wide(s.get(), 0.25, counts), 2);
        EXPECT_EQ(counts[0], c.wide) << c.m << " " << c.len;
    }
    // a tolerance of 0 is raised to 1000 NUX_tol_dist
    const double density = 0.5 / std::sqrt(1000 * NUX_tol_dist);
    // Length times density is 30.5, which is cut down to 30 samples; the half keeps rounding from
    // tipping the count to a neighbouring integer. The 20.5 case above does the same.
    const double len = 30.5 / density;
    Spline s(clamped(3, 1, 2, 0, 1, [&](int i, int k) { return k ? 0.0 : len * i / 3.0; }));
    int counts[1] = {0};
    nux_bs_span_sample_counts(s.get(), 0.0, counts);
    EXPECT_EQ(counts[0], 30);
}

TEST(NuxCmpSim, SharedKnotsGivePlainCopies)
{
    Spline a(on_knots(3, {0, 1, 2.5, 4}, 3, wave_cp));
    Spline b(on_knots(3, {0, 1, 2.5, 4}, 3, [](int i, int c) { return wave_cp(i, c) + c; }));
    NUX_SPLINE *in[2] = {a.get(), b.get()};
    NUX_SPLINE *out[2] = {nullptr, nullptr};
    ASSERT_EQ(nux_bs_cmp_lsq_fit_sim_bs(2, in, 1e-3, out), 0);
    Spline o0(out[0]), o1(out[1]);
    // Exact equality is meant: with equal knots nothing is refitted, so the control points must
    // come through bit for bit.
    EXPECT_EQ(cps(out[0]), cps(a.get()));
    EXPECT_EQ(cps(out[1]), cps(b.get()));
    EXPECT_EQ(dknots(out[0]), dknots(a.get()));
    EXPECT_NE(out[0], a.get());
}

TEST(NuxCmpSim, DifferentKnotsBecomeCompatibleAndKeepTheShape)
{
    Spline a(on_knots(3, {0, 1, 2, 3, 4}, 3, wave_cp));
    Spline b(on_knots(3, {0, 0.5, 2.5, 3.2, 5}, 3,
                      [](int i, int c) { return c == 2 ? 1.0 + 0.1 * i * i : wave_cp(i, c); }));
    // The fit moves the inputs onto the averaged domain, so the shapes to compare with are copied
    // before the call.
    Spline a0(nux_bs_copy(a.get(), nullptr, nullptr)), b0(nux_bs_copy(b.get(), nullptr, nullptr));
    // The copies were made with null neighbours; each is linked to itself as a ring of one.
    a0->next = a0->prev = a0.get();
    b0->next = b0->prev = b0.get();
    NUX_SPLINE *in[2] = {a.get(), b.get()};
    NUX_SPLINE *out[2] = {nullptr, nullptr};
    const double tol = 1e-3;
    ASSERT_EQ(nux_bs_cmp_lsq_fit_sim_bs(2, in, tol, out), 0);
    Spline o0(out[0]), o1(out[1]);
    EXPECT_EQ(nux_q_bs2_compat(out[0], out[1]), 1);
    EXPECT_EQ(dknots(out[0]), dknots(out[1]));
    // the averaged domain: inputs moved onto it too
    EXPECT_NEAR(*out[0]->node0->t, 0.0, 1e-15);
    EXPECT_NEAR(*out[0]->noden->t, 4.5, 1e-12);
    EXPECT_NEAR(*a->noden->t, 4.5, 1e-12);
    // every averaged knot is a knot of the outputs
    const auto k0 = dknots(out[0]);
    // These are the pairwise means of the input knots, e.g. (1 + 0.5) / 2 = 0.75 and (4 + 5) / 2 =
    // 4.5. They are searched for rather than compared as a list, since the outputs may hold
    // further knots.
    for (double K : {0.0, 0.75, 2.25, 3.1, 4.5}) {
        bool found = false;
        for (double x : k0)
            found = found || std::fabs(x - K) < 1e-9;
        EXPECT_TRUE(found) << K;
    }
    EXPECT_LT(max_dev(a0.get(), out[0]), 5 * tol);
    EXPECT_LT(max_dev(b0.get(), out[1]), 5 * tol);
}

TEST(NuxCmpSim, ArgumentChecks)
{
    Spline a(on_knots(3, {0, 1, 2, 3}, 3, wave_cp));
    Spline b(on_knots(2, {0, 1, 2, 3}, 3, wave_cp));
    Spline c(on_knots(3, {0, 1, 3}, 3, wave_cp));
    // The repeated knot leaves d with as many control points as a, 6, but with only three distinct
    // knots against four, so it is refused like c.
    Spline d(on_knots(3, {0, 1, 1, 3}, 3, wave_cp));
    NUX_SPLINE *sentinel = a.get();
    NUX_SPLINE *out[2] = {sentinel, sentinel};
    struct Case {
        NUX_SPLINE *x, *y;
        int k, code;
    };
    for (Case t : {Case{a.get(), b.get(), 2, 1}, Case{a.get(), a.get(), 1, 1},
                   Case{a.get(), nullptr, 2, 1}, Case{a.get(), c.get(), 2, 2},
                   Case{a.get(), d.get(), 2, 2}}) {
        NUX_SPLINE *in[2] = {t.x, t.y};
        // Cleared before each call, so that a null afterwards shows that a refused call stored no
        // spline there.
        out[0] = out[1] = nullptr;
        EXPECT_EQ(nux_bs_cmp_lsq_fit_sim_bs(t.k, in, 1e-3, out), t.code);
        EXPECT_EQ(out[0], nullptr);
    }
    EXPECT_EQ(nux_bs_cmp_lsq_fit_sim_bs(2, nullptr, 1e-3, out), 1);
}

TEST(NuxCmpSim, RefitToKnotsSteps)
{
    Spline s(on_knots(3, {0, 1, 2, 3}, 2, wave_cp));
    NUX_SPLINE *q = nullptr;
    const double same[4] = {0, 1, 2, 3};
    // Asking for the knots the spline already has returns 2 and yields a copy with identical
    // control points.
    EXPECT_EQ(nux_bs_refit_to_knots(s.get(), same, 1e-3, 0.0, &q), 2);
    Spline qs(q);
    EXPECT_EQ(cps(q), cps(s.get()));
    EXPECT_EQ(nux_bs_refit_to_knots(nullptr, same, 1e-3, 0.0, &q), -1);

    // a copy refitted to itself along its normals is within tolerance
    Spline r(nux_bs_copy(s.get(), nullptr, nullptr));
    // s itself stays out of this call and serves as the reference for the deviation.
    Spline p(nux_bs_copy(s.get(), nullptr, nullptr));
    r->next = r->prev = r.get();
    p->next = p->prev = p.get();
    EXPECT_EQ(nux_bs_refit_along_normals(p.get(), r.get(), 1e-4), 1);
    EXPECT_LT(max_dev(s.get(), p.get()), 1e-4);

    // One entry for each of the four domain knots: the ends stay at 0 and 3, while 1 moves to 1.5
    // and 2 to 2.2.
    const double moved[4] = {0, 1.5, 2.2, 3};
    EXPECT_GE(nux_bs_refit_to_knots(s.get(), moved, 1e-4, 0.0, &q), 1);
    // q was overwritten by the call; the earlier result is still held by qs.
    Spline qm(q);
    EXPECT_LT(max_dev(s.get(), q), 3e-4);
}

TEST(NuxCmpAvgKn, OutputsSitOnAveragedKnotsThroughTheKnotPoints)
{
    Spline a(on_knots(3, {0, 1, 2, 3}, 3, wave_cp));
    Spline b(on_knots(3, {0, 0.4, 2.6, 3}, 3, [](int i, int c) { return wave_cp(i, c) * 1.5; }));
    NUX_SPLINE *in[2] = {a.get(), b.get()};
    NUX_SPLINE *out[2] = {nullptr, nullptr};
    const double tol = 1e-3;
    ASSERT_EQ(nux_bs_cmp_lsq_fit_avg_kn(2, in, tol, out), 0);
    Spline o0(out[0]), o1(out[1]);
    EXPECT_EQ(nux_q_bs2_compat(out[0], out[1]), 1);
    // Both inputs start at 0, so the mean is exactly 0 and needs no tolerance.
    EXPECT_EQ(*out[0]->node0->t, 0.0);
    for (NUX_SPLINE *s : {a.get(), b.get()}) {
        NUX_SPLINE *o = s == a.get() ? out[0] : out[1];
        EXPECT_LT(max_dev(s, o), 2 * tol);
        // the input's knot points lie on the output
        for (double t : dknots(s)) {
            double P[3];
            nux_eval_bs_0(t, s, P);
            // Far tighter than tol, 1e-6 against 1e-3: the knot points are passed through, not
            // merely approximated.
            EXPECT_LT(dist_to_spline(o, P), 1e-6) << t;
        }
    }
    NUX_SPLINE *bad[2] = {a.get(), nullptr};
    EXPECT_EQ(nux_bs_cmp_lsq_fit_avg_kn(2, bad, tol, out), 1);
    Spline c(on_knots(3, {0, 1, 3}, 3, wave_cp));
    NUX_SPLINE *diff[2] = {a.get(), c.get()};
    // A fresh array, because out still holds the splines of the successful fit and couldn't show
    // that nothing was stored. The pair is refused with 2 since c has two spans and a has three.
    NUX_SPLINE *none[2] = {nullptr, nullptr};
    EXPECT_EQ(nux_bs_cmp_lsq_fit_avg_kn(2, diff, tol, none), 2);
    EXPECT_EQ(none[0], nullptr);
}

} // namespace

