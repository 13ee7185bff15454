// The cubic span engine against the general de Boor engine: asked for
// order 3, a cubic goes through the general engine, whose first three
// outputs are the ones orders 0 to 2 give, so the two roads must agree
// bit for bit at every parameter the tables below pick (knots exactly and
// one rounding step either side, the two halves of a span, the domain's
// last value, outside the domain), in every point size the engine serves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_speval.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

struct CubicCase {
    const char *name;
    int dim;
    int rat; // 0, 1 (x, w) or -1 (w x, w)
    bool clamped;
    bool doubled; // an interior knot of multiplicity 2 and one of 3
};

const CubicCase kCases[] = {
    {"plane", 2, 0, true, false},     {"space", 3, 0, true, true},
    {"space_open", 3, 0, false, true}, {"line", 1, 0, true, true},
    {"rational_plane", 2, 1, true, true}, {"rational_space", 3, 1, false, false},
    {"weighted_space", 3, -1, true, true}, {"rational_line", 1, 1, true, false},
};

NUX_SPLINE *build(const CubicCase &c, Rng &r)
{
    std::vector<double> knots;
    const int m = 3;
    if (c.doubled) {
        // 0 0 0 | 1 2 2 3 4 4 4 5 | 6 6 6, or spread ends when open.
        const double inner[] = {1, 2, 2, 3, 4, 4, 4, 5};
        for (int i = 0; i < m; ++i)
            knots.push_back(c.clamped ? 0.0 : -0.5 * (m - 1 - i) - 0.25 * (i < m - 1));
        knots.insert(knots.end(), inner, inner + 8);
        for (int i = 0; i < m; ++i)
            knots.push_back(c.clamped ? 6.0 : 6.0 + 0.7 * i);
    } else {
        knots = random_knots(r, m, 9, c.clamped);
    }
    const int np = (int)knots.size() - m + 1;
    const int pd = c.dim + (c.rat != 0);
    std::vector<double> pts((size_t)np * pd);
    for (int i = 0; i < np; ++i) {
        for (int q = 0; q < c.dim; ++q)
            pts[(size_t)i * pd + q] = r.uniform(-2.0, 2.0) + 0.3 * i;
        if (c.rat)
            pts[(size_t)i * pd + c.dim] = r.uniform(0.3, 2.0);
    }
    NUX_SPLINE *bs = make_spline(m, knots, pts, c.dim, c.rat != 0);
    if (bs && c.rat == -1) {
        bs->rat = -1;
        for (NUX_CNODE *p = bs->node0; p && p->Pw; p = p->next)
            for (int q = 0; q < c.dim; ++q)
                p->Pw[q] *= p->Pw[c.dim];
    }
    return bs;
}

// Parameters of one span [a, b]: the ends and one rounding step beside
// them, the middle and one step either side (the engine reads the span
// from the nearer end), quarter points, and values outside it.
std::vector<double> span_parameters(double a, double b)
{
    const double mid = 0.5 * (a + b);
    return {a,
            std::nextafter(a, b),
            std::nextafter(a, -HUGE_VAL),
            b,
            std::nextafter(b, a),
            std::nextafter(b, HUGE_VAL),
            mid,
            std::nextafter(mid, a),
            std::nextafter(mid, b),
            a + 0.25 * (b - a),
            a + 0.75 * (b - a),
            a - 0.5 * (b - a),
            b + 0.5 * (b - a)};
}

bool same_bits(const double *a, const double *b, int n)
{
    return std::memcmp(a, b, sizeof(double) * (size_t)n) == 0;
}

// Runs the table once with each cubic engine the processor offers.
class CubicSpanEngine : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        nux_init();
        saved_ = nux_eval_span_wide(GetParam());
    }
    void TearDown() override { nux_eval_span_wide(saved_); }
    int saved_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, CubicSpanEngine, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::string(i.param ? "Wide" : "Packed");
                         });

TEST_P(CubicSpanEngine, SameBitsAsTheGeneralEngine)
{
    Rng r(4711);
    for (const CubicCase &c : kCases) {
        SCOPED_TRACE(c.name);
        Spline bs(build(c, r));
        ASSERT_TRUE(bs);
        const int d = c.dim;
        int spans = 0;
        for (NUX_CNODE *nd = bs->node0; nd != bs->noden; nd = nd->next) {
            if (*nd->t == *nd->next->t)
                continue;
            ++spans;
            bs->node = nd;
            for (double t : span_parameters(*nd->t, *nd->next->t)) {
                std::vector<double> ref(4 * (size_t)d, 0.0);
                double *rout[4] = {&ref[0], &ref[d], &ref[2 * d], &ref[3 * d]};
                const int rr = nux_eval_span_n(t, 3, bs.get(), rout);
                for (int K = 0; K <= 2; ++K) {
                    std::vector<double> got(3 * (size_t)d, -1.0);
                    double *gout[3] = {&got[0], &got[d], &got[2 * d]};
                    EXPECT_EQ(nux_eval_span_n(t, K, bs.get(), gout), rr) << "t " << t << " K " << K;
                    for (int k = 0; k <= K; ++k)
                        EXPECT_TRUE(same_bits(gout[k], rout[k], d))
                            << "t " << t << " K " << K << " derivative " << k << ": " << gout[k][0]
                            << " against " << rout[k][0];
                }
            }
            EXPECT_EQ(bs->node, nd) << "the engine moved the cursor";
        }
        EXPECT_GT(spans, 3);
    }
}

// Only the outputs asked for are written, and a vanishing weight fails on
// both roads alike.
TEST_P(CubicSpanEngine, SkipsNullOutputsAndFailsOnZeroWeight)
{
    Rng r(99);
    Spline bs(build(kCases[5], r));
    ASSERT_TRUE(bs);
    bs->node = bs->node0->next->next;
    const double t = 0.5 * (*bs->node->t + *bs->node->next->t);
    double D2[3] = {0, 0, 0}, ref[4][3];
    double *out[3] = {nullptr, nullptr, D2};
    double *rout[4] = {ref[0], ref[1], ref[2], ref[3]};
    ASSERT_EQ(nux_eval_span_n(t, 2, bs.get(), out), 0);
    ASSERT_EQ(nux_eval_span_n(t, 3, bs.get(), rout), 0);
    EXPECT_TRUE(same_bits(D2, ref[2], 3));

    // Every weight of the span zero: the point is at infinity.
    NUX_CNODE *p = bs->node;
    for (int j = 0; j <= 3; ++j, p = p->next)
        p->Pw[3] = 0.0;
    double P[3];
    double *one[1] = {P};
    EXPECT_EQ(nux_eval_span_n(t, 3, bs.get(), rout), -1);
    EXPECT_EQ(nux_eval_span_n(t, 0, bs.get(), one), -1);
}

} // namespace
