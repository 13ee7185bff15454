// Zeros of scalar B-splines: isolated zeros, their sides and order, zero
// intervals and their joining.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_zero.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

// Copies each record by value in list order, so the tests can index them. The copies keep their
// next and prev pointers into the original list, which still owns the nodes.
std::vector<NUX_BSPT> records(NUX_BSPT *head)
{
    std::vector<NUX_BSPT> v;
    for (NUX_BSPT *r = head; r; r = r->next)
        v.push_back(*r);
    return v;
}

// Owns a record list for the length of a test and frees it on scope exit, also when an ASSERT
// returns early. A null head is fine, since nux_db_bspt takes one and returns 1.
struct Zeros {
    NUX_BSPT *head;
    explicit Zeros(NUX_BSPT *h) : head(h) {}
    ~Zeros() { nux_db_bspt(&head); }
};

// The coefficients i/3 - 0.5 are -1/2, -1/6, 1/6, 1/2. Evenly spaced Bezier values reproduce a
// straight line, so the cubic is exactly t - 0.5.
TEST(NuxZeros, SimpleAndDoubleZeros)
{
    // t - 0.5 as a cubic on [0, 1]
    Spline lin(clamped(3, 1, 1, 0, 1, [](int i, int) { return i / 3.0 - 0.5; }));
    Zeros z(nux_zeros_bs(lin.get()));
    auto r = records(z.head);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].t, 0.5, 1e-15);
    EXPECT_EQ(r[0].order, 0);
    EXPECT_EQ(r[0].sign_before, -1);
    EXPECT_EQ(r[0].sign_after, 1);
    EXPECT_EQ(r[0].where, 0);
    EXPECT_EQ(r[0].isolated, 1);
    // (t - 0.5)^2: Bezier coefficients 0.25, -0.25, 0.25
    Spline sq(clamped(2, 1, 1, 0, 1, [](int i, int) { return i == 1 ? -0.25 : 0.25; }));
    Zeros z2(nux_zeros_bs(sq.get()));
    r = records(z2.head);
    ASSERT_EQ(r.size(), 1u);
    // The bound is looser than for the simple zero: near a double zero the value grows with the
    // square of the offset, so an error of 1e-8 in t changes it by only 1e-16.
    EXPECT_NEAR(r[0].t, 0.5, 1e-8);
    EXPECT_GE(r[0].order, 1);
    EXPECT_EQ(r[0].sign_before, 1);
    EXPECT_EQ(r[0].sign_after, 1);
}

TEST(NuxZeros, NoZerosAndZeroSplines)
{
    Spline pos(clamped(3, 3, 1, 0, 1, [](int i, int) { return 1.0 + i; }));
    EXPECT_EQ(nux_zeros_bs(pos.get()), nullptr);
    Spline zero(clamped(3, 3, 1, 2, 5, [](int, int) { return 0.0; }));
    Zeros z(nux_zeros_bs(zero.get()));
    auto r = records(z.head);
    // A spline that vanishes everywhere yields two records, one for each end of its domain [2, 5],
    // both marked as not isolated.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].t, 2.0);
    EXPECT_EQ(r[0].where, -2);
    EXPECT_EQ(r[1].t, 5.0);
    EXPECT_EQ(r[1].where, 2);
    for (auto &x : r) {
        EXPECT_EQ(x.isolated, 0);
        EXPECT_EQ(x.order, 2);
    }
    EXPECT_EQ(nux_zeros_bs(nullptr), nullptr);
}

TEST(NuxZeros, ZeroAtAKnotIsReportedOnce)
{
    // degree 1 through 1, 0, -1 at the knots 0, 1, 2
    Spline s(clamped(1, 2, 1, 0, 2, [](int i, int) { return 1.0 - i; }));
    Zeros z(nux_zeros_bs(s.get()));
    auto r = records(z.head);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].t, 1.0);
    // The knot belongs to both neighbouring spans, so the record may name it as the end of one or
    // the start of the other.
    EXPECT_TRUE(r[0].where == 1 || r[0].where == -1);
    EXPECT_EQ(r[0].sign_before, 1);
    EXPECT_EQ(r[0].sign_after, -1);
}

TEST(NuxZeros, ZeroIntervalsMeetingAtAKnotJoin)
{
    // degree 1: 1, 0, 0, 0, 1 -> zero on [1, 3]
    const double v[5] = {1, 0, 0, 0, 1};
    Spline s(clamped(1, 4, 1, 0, 4, [&](int i, int) { return v[i]; }));
    Zeros z(nux_zeros_bs(s.get()));
    auto r = records(z.head);
    // Spans [1, 2] and [2, 3] both vanish. The shared knot 2 must leave no record, so only the
    // outer ends 1 and 3 remain.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].t, 1.0);
    EXPECT_EQ(r[1].t, 3.0);
    EXPECT_EQ(r[0].isolated, 0);
    EXPECT_EQ(r[1].isolated, 0);
}

TEST(NuxZeros, RandomCubicsAgreeWithDenseSignChanges)
{
    // The fixed seed keeps the splines the same on every run. The sampling below would miss two
    // zeros inside one step, so another seed could make the counts differ.
    Rng rng(9);
    for (int trial = 0; trial < 20; ++trial) {
        Spline s(clamped(3, 6, 1, 0, 6, [&](int, int) { return rng.uniform(-1, 1); }));
        Zeros z(nux_zeros_bs_tol(s.get(), 0.0));
        auto r = records(z.head);
        std::vector<double> changes;
        double prev = 0;
        const int N = 20000;
        for (int i = 0; i <= N; ++i) {
            double P[1];
            nux_eval_bs_0(6.0 * i / N, s.get(), P);
            if (i > 0 && (P[0] > 0) != (prev > 0))
                changes.push_back(6.0 * (i - 0.5) / N);
            prev = P[0];
        }
        ASSERT_EQ(r.size(), changes.size()) << trial;
        for (size_t k = 0; k < r.size(); ++k) {
            // A sign change is noted at the middle of its sampling step, so the true zero lies
            // within half a step, 3/N. The check allows a whole one.
            EXPECT_NEAR(r[k].t, changes[k], 6.0 / N) << trial;
            double P[1];
            nux_eval_bs_0(r[k].t, s.get(), P);
            EXPECT_LT(std::fabs(P[0]), 1e-12);
            EXPECT_EQ(r[k].sign_before, -r[k].sign_after);
        }
    }
}

TEST(NuxZeros, RecordListHelpers)
{
    NUX_BSPT *a = nux_bld_bspt(nullptr);
    // Both calls pass a, yet c ends up after b: a new record goes to the tail of the list, not
    // directly behind the one given.
    NUX_BSPT *b = nux_bld_bspt(a);
    NUX_BSPT *c = nux_bld_bspt(a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->prev, b);
    // Passing the middle record releases the whole list and clears only the pointer handed in, so
    // a and c must not be used after this.
    EXPECT_EQ(nux_db_bspt(&b), 0) << "freed from the head";
    EXPECT_EQ(b, nullptr);
    NUX_BSPT *none = nullptr;
    EXPECT_EQ(nux_db_bspt(&none), 1);
}

} // namespace
