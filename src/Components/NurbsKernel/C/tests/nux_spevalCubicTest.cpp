// The one-parameter entry's own roads for open splines against the class
// slot, and the cubic span engine against the general de Boor engine: asked for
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

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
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

std::string engine_name(const ::testing::TestParamInfo<int> &i)
{
    return i.param == 0 ? "Packed" : i.param == 1 ? "Wide" : "WideMasked";
}

INSTANTIATE_TEST_SUITE_P(Engines, CubicSpanEngine, ::testing::Values(0, 1, 2), engine_name);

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


// Parameters for comparing roads: n + 1 even steps over the domain, every
// knot and one rounding step either side, and n random ones reaching
// beyond the domain.
std::vector<double> road_parameters(const NUX_SPLINE *a, int n, Rng &r)
{
    std::vector<double> ts;
    const double t0 = *a->node0->t, t1 = *a->noden->t, L = t1 - t0;
    for (int i = 0; i <= n; ++i)
        ts.push_back(t0 + L * i / n);
    for (NUX_CNODE *p = a->node0; p != a->noden->next; p = p->next)
        for (double x : {*p->t, std::nextafter(*p->t, -HUGE_VAL), std::nextafter(*p->t, HUGE_VAL)})
            ts.push_back(x);
    for (int i = 0; i < n; ++i)
        ts.push_back(r.uniform(t0 - 0.1 * L, t1 + 0.1 * L));
    return ts;
}

// How far the cursor stands from node0.
int cursor_index(const NUX_SPLINE *s)
{
    int i = 0;
    for (const NUX_CNODE *p = s->node0; p && p != s->node; p = p->next)
        ++i;
    return i;
}

// Two copies of a spline take the same calls, one through nux_eval1_n
// (which serves open splines without the slot's dispatch), the other
// through the class slot itself: every answer, every written value and the
// cursor afterwards must agree, across sweeps, knots and one rounding step
// beside them, the domain's ends, jumps, both sides, orders 0 to 3, and
// changes of the spline between calls, under every engine setting (the
// entry's table of cubic engines follows it), with the highest output now
// and then left null (the entry then asks the slot for one order less).
TEST_P(CubicSpanEngine, EntryRoadsMatchTheSlot)
{
    nux_init();
    NUX_CLASS_RECORD *rec = nux_get_class_record(NUX_SPLINE_ID);
    ASSERT_TRUE(rec && rec->eval.eval1);
    Rng r(31337);
    for (const CubicCase &c : kCases) {
        for (int closed = 0; closed <= 1; ++closed) {
            SCOPED_TRACE(std::string(c.name) + (closed ? " closed" : " open"));
            Spline a(build(c, r));
            ASSERT_TRUE(a);
            if (closed)
                a->form = 1;
            Spline b(static_cast<NUX_SPLINE *>(nux_copy(a.get())));
            ASSERT_TRUE(b);
            const int d = c.dim;
            const double t0 = *a->node0->t, t1 = *a->noden->t, L = t1 - t0;
            std::vector<double> ts = road_parameters(a.get(), 60, r);
            ts.push_back(t1);
            for (int pass = 0; pass < 2; ++pass) {
                int i = 0;
                for (double t : ts) {
                    const int K = (i * 5) % 4, side = i % 3 == 1 ? -1 : 1;
                    ++i;
                    std::vector<double> va(4 * (size_t)d, -9.0), vb(4 * (size_t)d, -9.0);
                    double *oa[4] = {&va[0], &va[d], &va[2 * d], &va[3 * d]};
                    double *ob[4] = {&vb[0], &vb[d], &vb[2 * d], &vb[3 * d]};
                    if (K > 0 && i % 7 == 0)
                        oa[K] = ob[K] = nullptr;
                    const int ra = nux_eval1_n(t, a.get(), side, K, oa);
                    // The slot is asked as the entry asks it: for the
                    // highest output given.
                    const int rb = rec->eval.eval1(t, b.get(), side, ob[K] ? K : K - 1, ob);
                    ASSERT_EQ(ra, rb) << "t " << t << " K " << K << " side " << side;
                    EXPECT_TRUE(same_bits(va.data(), vb.data(), 4 * d)) << "t " << t << " K " << K;
                    EXPECT_EQ(cursor_index(a.get()), cursor_index(b.get())) << "cursor after t " << t;
                }
                // Between the passes both copies change alike: a control
                // point moved in place (reported as a moved box only) and a
                // knot inserted.
                for (Spline *s : {&a, &b}) {
                    NUX_CNODE *p = (*s)->node0->next->next;
                    p->Pw[0] += 0.75;
                    nux_bs_changed(s->get(), NUX_CHG_BOX);
                    ASSERT_GE(nux_bs_ins_kn(t0 + 0.37 * L, 1, s->get()), 0);
                }
            }
        }
    }
}

// The fixed-order entries (each reaches its engine's own copy of the entry
// while that engine is in use) against the class slot: answers, written
// values and cursor, over sweeps, knots and one rounding step beside them
// and jumps, with a lower or the highest output now and then left null,
// before and after the spline is changed between calls.
struct FixedEntry {
    const char *name;
    int side, K;
    int (*call)(double, void *, double **);
};

const FixedEntry kFixedEntries[] = {
    {"eval1_0", 1, 0, [](double t, void *o, double **v) { return nux_eval1_0(t, o, v[0]); }},
    {"eval1_1", 1, 1, [](double t, void *o, double **v) { return nux_eval1_1(t, o, v[0], v[1]); }},
    {"eval1_2", 1, 2, [](double t, void *o, double **v) { return nux_eval1_2(t, o, v[0], v[1], v[2]); }},
    {"evalb1_0", -1, 0, [](double t, void *o, double **v) { return nux_evalb1_0(t, o, v[0]); }},
    {"evalb1_1", -1, 1, [](double t, void *o, double **v) { return nux_evalb1_1(t, o, v[0], v[1]); }},
    {"evalb1_2", -1, 2,
     [](double t, void *o, double **v) { return nux_evalb1_2(t, o, v[0], v[1], v[2]); }},
};

TEST_P(CubicSpanEngine, FixedOrderEntriesMatchTheSlot)
{
    NUX_CLASS_RECORD *rec = nux_get_class_record(NUX_SPLINE_ID);
    ASSERT_TRUE(rec && rec->eval.eval1);
    Rng r(4242);
    for (const CubicCase &c : kCases) {
        for (const FixedEntry &e : kFixedEntries) {
            SCOPED_TRACE(std::string(c.name) + " " + e.name);
            Spline a(build(c, r));
            ASSERT_TRUE(a);
            Spline b(static_cast<NUX_SPLINE *>(nux_copy(a.get())));
            ASSERT_TRUE(b);
            const int d = c.dim;
            const double t0 = *a->node0->t, t1 = *a->noden->t, L = t1 - t0;
            const std::vector<double> ts = road_parameters(a.get(), 40, r);
            for (int pass = 0; pass < 2; ++pass) {
                int i = 0;
                for (double t : ts) {
                    ++i;
                    std::vector<double> va(3 * (size_t)d, -9.0), vb(3 * (size_t)d, -9.0);
                    double *oa[3] = {&va[0], &va[d], &va[2 * d]};
                    double *ob[3] = {&vb[0], &vb[d], &vb[2 * d]};
                    if (e.K > 0 && i % 5 == 0)
                        oa[0] = ob[0] = nullptr;
                    if (e.K > 0 && i % 7 == 0)
                        oa[e.K] = ob[e.K] = nullptr;
                    // The slot is asked for the highest output given; with
                    // none given the entry answers 0 and leaves the cursor.
                    int top = e.K;
                    while (top >= 0 && !ob[top])
                        --top;
                    const int ra = e.call(t, a.get(), oa);
                    const int rb = top < 0 ? 0 : rec->eval.eval1(t, b.get(), e.side, top, ob);
                    ASSERT_EQ(ra, rb) << "t " << t;
                    EXPECT_TRUE(same_bits(va.data(), vb.data(), 3 * d)) << "t " << t;
                    EXPECT_EQ(cursor_index(a.get()), cursor_index(b.get())) << "cursor after t " << t;
                }
                // Both copies change alike between the passes: a knot of
                // the cursor's span moved in place, a control point moved
                // with no report at all, and a knot inserted.
                for (Spline *s : {&a, &b}) {
                    NUX_CNODE *p = (*s)->node0->next->next;
                    p->Pw[0] -= 0.5;
                    *(*s)->node0->next->t += 0.125 * (*(*s)->node0->next->next->t - *(*s)->node0->next->t);
                    ASSERT_GE(nux_bs_ins_kn(t0 + 0.61 * L, 1, s->get()), 0);
                }
            }
        }
    }
}

} // namespace
