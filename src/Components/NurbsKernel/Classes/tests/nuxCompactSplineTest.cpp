// Compact spline: layout from kernel splines, rational tests, knot queries,
// trims and edits, evaluation through pooled and caller's contexts.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "nuxClassTestUtil.h"

using namespace krNUX;
using namespace nuxclass;
using nuxtest::make_spline;
using nuxtest::Spline;

namespace {

// Builds compact splines from literal knots and points, applies a conversion, query or edit, and
// compares the curve with one evaluated independently or worked out by hand. With n spans and
// degree m, knots run from index -m to n + m, the domain is knot 0 to knot n, and there are n + m
// points. Evaluation borrows contexts from a process-wide pool governed by the kernel's lock
// hooks, so a test that changes the hooks must put them back. The last tests of evaluation also
// read a single const spline from several threads.
class CompactSpline : public KernelTest {};

// A closed cubic loop through eight points on a wobbly circle.
nuxCompactSpline closed_loop()
{
    // Uniform knots from -3 to 11 put the domain at [0, 8], with 8 + 3 = 11 points.
    std::vector<double> k, p;
    for (int i = -3; i <= 8 + 3; ++i)
        k.push_back(i);
    for (int j = 0; j < 11; ++j) {
        const double a = 2 * M_PI * (j % 8) / 8.0;
        // The radius repeats every three points, which does not fit eight: j = 8 gets 1.2 where j
        // = 0 has 1.0. The overlap therefore has to be copied below, or the loop would not close.
        p.push_back((1 + 0.1 * (j % 3)) * std::cos(a));
        p.push_back(std::sin(a));
    }
    // Periodic data: the last three points repeat the first three.
    for (int j = 8; j < 11; ++j)
        for (int q = 0; q < 2; ++q)
            p[static_cast<size_t>(j * 2 + q)] = p[static_cast<size_t>((j - 8) * 2 + q)];
    return compact_spline(3, 2, 2, false, k, p);
}

} // namespace

TEST_F(CompactSpline, ExtraKnotsFromKernelSplines)
{
    // The kernel stores one knot less at each end. The conversion repeats the end knot if it
    // already has multiplicity m, which a single knot does for degree 1; the unclamped cubic
    // instead continues its spacing, with -1 before 0 and 8 after 7.
    struct Case {
        int m;
        std::vector<double> knots;
        double first, last;
    } cases[] = {
        {1, {0, 1, 3}, 0, 3},
        {3, {0, 0, 0, 1, 2, 3, 3, 3}, 0, 3},
        {3, {0, 1, 2, 3, 4, 5, 6, 7}, -1, 8},
    };
    for (const Case& c : cases) {
        // For {0, 1, 3} and degree 1 this gives 3 - 2 + 1 = 2 spans, hence 3 points and 5 compact
        // knots.
        const int n = static_cast<int>(c.knots.size()) - 2 * c.m + 1;
        std::vector<double> pts(static_cast<size_t>(2 * (n + c.m)), 0.5);
        Spline k(make_spline(c.m, c.knots, pts, 2, false));
        ASSERT_TRUE(k);
        nuxCompactSpline s(k.get());
        EXPECT_EQ(s.knot(-c.m), c.first);
        EXPECT_EQ(s.knot(n + c.m), c.last);
        EXPECT_EQ(s.getNumKnots(), n + 2 * c.m + 1);
    }
    Spline lin(make_spline(1, {0, 1, 3}, {0, 0, 1, 1, 2, 0}, 2, false));
    nuxCompactSpline s(lin.get());
    EXPECT_EQ(s.knot(-1), s.knot(0));
    EXPECT_EQ(s.knot(3), s.knot(2));
}

TEST_F(CompactSpline, KernelRoundTripSharesEqualKnots)
{
    Spline k(make_spline(3, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 0, 1, 2, 2, 1, 3, 0, 4, 2, 5, 1, 6, 0}, 2, false));
    nuxCompactSpline s(k.get());
    nux_spline* back = s.toNUX();
    ASSERT_TRUE(back);
    NUX_CNODE* n = NUXI_findNode(back, 1.0);
    ASSERT_TRUE(n);
    // Addresses are compared, not values: the two nodes of the double knot must refer to one
    // stored number, so that a change to the knot reaches both.
    EXPECT_TRUE(n->t == n->next->t);
    for (double t : {0.0, 0.3, 1.0, 1.7, 2.0}) {
        double A[2], B[2];
        s.eval(t, A);
        nux_eval_bs_0(t, back, B);
        EXPECT_LT(gap(A, B, 2), 1e-13) << t;
    }
    nux_delete(&back);
    nuxCompactSpline empty;
    EXPECT_EQ(empty.toNUX(), nullptr);
}

TEST_F(CompactSpline, InitializeKeepsAnUnchangedShape)
{
    nuxCompactSpline s = closed_loop();
    const double k1 = s.knot(1), p0 = s.CV(0)[0];
    // Only the form differs, so the arrays are kept along with their contents. A caller may rely
    // on this to change the form alone.
    s.initialize(s.numSpans, s.degree, 0, s.dim, false);
    EXPECT_EQ(s.knot(1), k1);
    EXPECT_EQ(s.CV(0)[0], p0);
    EXPECT_EQ(s.form, 0);
}

TEST_F(CompactSpline, RationalTestsAndDroppingEqualWeights)
{
    // Only the middle weight varies; the end weights are 1.
    auto spline = [](double w1) {
        return compact_spline(2, 0, 2, true, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 1, w1, 2, 0, 1});
    };
    nuxCompactSpline a = spline(1 + 1e-9);
    // The weight is off by 1e-9, within the tolerance of 1e-8, so it counts as equal to the
    // others.
    a.setReallyRational(1e-8);
    EXPECT_FALSE(a.reallyRational);
    // Judged anew, 1e-9 against 1e-12 would make the spline rational. The first answer stays until
    // the data is marked as modified.
    a.setReallyRational(1e-12); // known already: nothing changes
    EXPECT_FALSE(a.reallyRational);
    nuxCompactSpline b = spline(1.5);
    b.setReallyRational(1e-8);
    EXPECT_TRUE(b.reallyRational);
    // Weights that really differ must survive, since dropping them would change the curve.
    b.toNonRational();
    EXPECT_TRUE(b.rational);
    double before[2], after[2];
    a.eval(0.3, before);
    a.toNonRational();
    EXPECT_FALSE(a.rational);
    EXPECT_EQ(a.dimh, 2);
    a.eval(0.3, after);
    // The bound is far below the 1e-9 by which the weight is off, so the evaluation before the
    // drop must already have left the weights out.
    EXPECT_LT(gap(before, after, 2), 1e-15);
    // Comparisons with NaN are false, so a test for a difference above the tolerance would miss
    // it. It has to count as rational and keep its weights.
    nuxCompactSpline nan = spline(std::nan(""));
    nan.setReallyRational(1e-8);
    EXPECT_TRUE(nan.reallyRational);
}

// A spline with no data yet, or copied from one, has no knots to read.
TEST_F(CompactSpline, EmptySplineHasAnEmptyDomain)
{
    nuxCompactSpline empty;
    nuxCompactSpline copy(empty);
    for (const nuxCompactSpline* s : {&empty, &copy}) {
        // Started at -1 so that the zeros must have been written by the call.
        double lo = -1.0, hi = -1.0;
        s->getDomain(lo, hi);
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 0.0);
    }
    // Starts out true: a refused trim must clear the flag as well as return false.
    bool changed = true;
    EXPECT_FALSE(trim(empty, 0.0, 1.0, changed));
    EXPECT_FALSE(changed);
}

TEST_F(CompactSpline, KnotQueries)
{
    nuxCompactSpline s = compact_spline(3, 0, 1, false, {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, {0, 1, 1, 2, 3, 4});
    kr::vector<double> knots;
    kr::vector<int> mults;
    getKnotMults(s, knots, mults);
    ASSERT_EQ(knots.size(), 3);
    EXPECT_EQ(knots[0], 0.0);
    EXPECT_EQ(knots[1], 1.0);
    EXPECT_EQ(knots[2], 2.0);
    // Only knots 0 to n are counted, here 0, 1, 1, 2, so the fourfold clamped ends show up as
    // single.
    EXPECT_EQ(mults[0], 1);
    EXPECT_EQ(mults[1], 2);
    EXPECT_EQ(mults[2], 1);
    EXPECT_TRUE(hasMultiKnot(s));
    EXPECT_TRUE(hasMultipleEndKnots(s));
    // Three spans are stored, but the one between the two knots at 1 has no length.
    EXPECT_EQ(numNonTrivialSpans(s), 2);
    EXPECT_FALSE(hasMultipleEndKnots(closed_loop()));

    // Expected values: 1 for rising, -1 for falling, 2 for constant and 0 for no single direction.
    // Equal neighbours do not spoil a direction.
    struct Mono {
        std::vector<double> x;
        int expected;
    } monos[] = {{{0, 1, 1, 2}, 1}, {{2, 2, 2}, 2}, {{0, 1, 0}, 0}, {{3, 2, 2}, -1}};
    for (const Mono& c : monos) {
        std::vector<double> k;
        const int n = static_cast<int>(c.x.size()) - 1;
        for (int i = -1; i <= n + 1; ++i)
            k.push_back(i);
        nuxCompactSpline p = compact_spline(1, 0, 1, false, k, c.x);
        EXPECT_EQ(isSplineMonotonic(p, 0), c.expected);
    }
    // The second coordinate varies by 1e-9, which is constant within 1e-8; the first runs from 0
    // to 1.
    nuxCompactSpline flat = compact_spline(1, 0, 2, false, {0, 0, 1, 1}, {0, 5, 1, 5 + 1e-9});
    EXPECT_TRUE(isSplineISO(flat, 1, 1e-8));
    EXPECT_FALSE(isSplineISO(flat, 0, 1e-8));
}

TEST_F(CompactSpline, PeriodicWrap)
{
    // Values inside [a, b] stay, including b itself, which must not jump to a. Outside, whole
    // periods are removed: 7.5 - 3 * 2 = 1.5, and -4 lands on 0.
    struct Case {
        double x, a, b, expected;
    } cases[] = {{7.5, 0, 2, 1.5}, {2, 0, 2, 2}, {-0.5, 0, 2, 1.5}, {1, 0, 2, 1}, {-4, 0, 2, 0}};
    for (const Case& c : cases) {
        double x = c.x;
        periodicWrap(x, c.a, c.b);
        EXPECT_DOUBLE_EQ(x, c.expected) << c.x;
    }
}

TEST_F(CompactSpline, TrimNearTheDomainOnlyReparameterises)
{
    nuxCompactSpline s = compact_spline(2, 0, 2, false, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 3, 1});
    bool changed = true;
    EXPECT_TRUE(trim(s, 0.0, 2.0, changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(trim(s, 1e-12, 2.0 - 1e-12, changed));
    EXPECT_TRUE(changed);
    // The end knot takes the requested value exactly, although the shape needs no cutting for so
    // small a step.
    EXPECT_EQ(s.knot(0), 1e-12);
    // A range reaching past both ends of an open spline is cut back to its domain, which leaves
    // nothing to do.
    EXPECT_TRUE(trim(s, -1.0, 3.0, changed));
    EXPECT_FALSE(changed);
    // A range only 5e-10 long is refused, as is one wholly outside the domain.
    EXPECT_FALSE(trim(s, 1.0, 1.0 + 5e-10, changed));
    EXPECT_FALSE(trim(s, 2.5, 3.0, changed));
    EXPECT_TRUE(trim(s, 0.5, 1.5, changed));
    EXPECT_TRUE(changed);
    double lo, hi;
    s.getDomain(lo, hi);
    EXPECT_DOUBLE_EQ(lo, 0.5);
    EXPECT_DOUBLE_EQ(hi, 1.5);
}

TEST_F(CompactSpline, ClosedTrimAcrossTheSeam)
{
    const nuxCompactSpline loop = closed_loop();
    double lo, hi;
    loop.getDomain(lo, hi);
    // With the domain [0, 8] this gives a = 6.4 and b = 9.6, across the seam at 8.
    const double L = hi - lo, a = lo + 0.8 * L, b = hi + 0.2 * L;
    // Ranges given past the end and, equally, ending before they start.
    for (double bb : {b, lo + 0.2 * L}) {
        nuxCompactSpline s = loop;
        bool changed = false;
        ASSERT_TRUE(trim(s, a, bb, changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(s.form, 0);
        double l2, h2;
        s.getDomain(l2, h2);
        EXPECT_DOUBLE_EQ(l2, a);
        // The end given as 1.6 lies before the start, so it is moved on by one period; both forms
        // must yield [6.4, 9.6].
        EXPECT_DOUBLE_EQ(h2, b);
        for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const double t = a + f * (b - a);
            double wrapped = t;
            // The trimmed piece keeps parameters past the seam, so 8.8 on it corresponds to 0.8 on
            // the loop.
            periodicWrap(wrapped, lo, hi);
            double A[2], B[2];
            s.eval(t, A);
            loop.eval(wrapped, B);
            EXPECT_LT(gap(A, B, 2), 1e-9) << f;
        }
    }
}

TEST_F(CompactSpline, EndOfAClampedCubic)
{
    nuxCompactSpline s = compact_spline(3, 0, 2, false, {0, 0, 0, 0, 1, 3, 3, 3, 3},
                                        {0, 0, 1, 2, 2, 3, 4, 2, 5, 0});
    double P[2], D[2];
    // At the clamped end the last point must come out exactly, not just within rounding.
    s.eval(3.0, P, D);
    EXPECT_EQ(P[0], 5.0);
    EXPECT_EQ(P[1], 0.0);
    // 3 (P_{n+2} - P_{n+1}) / (t[n] - t[n-1]) with n = 2.
    EXPECT_NEAR(D[0], 3 * (5 - 4) / 2.0, 1e-14);
    EXPECT_NEAR(D[1], 3 * (0 - 2) / 2.0, 1e-14);
}

TEST_F(CompactSpline, SidesAtKnots)
{
    // A quadratic with a double knot at 1: only continuous there.
    nuxCompactSpline s = compact_spline(2, 0, 1, false, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 1, 3, 3.5, 2});
    double P1[1], D1[1], P2[1], D2[1];
    double* above[2] = {P1, D1};
    double* below[2] = {P2, D2};
    s.eval_n(1.0, true, above, 1);
    s.eval_n(1.0, false, below, 1);
    // Both sides meet in point 2, the value 3, since the knot multiplicity equals the degree.
    EXPECT_NEAR(P1[0], P2[0], 1e-15);
    // The slope jumps at the knot: 2 * 0.5 = 1 from above against 2 * 2 = 4 from below.
    EXPECT_NEAR(D1[0], 2 * (3.5 - 3) / 1.0, 1e-14);
    EXPECT_NEAR(D2[0], 2 * (3 - 1) / 1.0, 1e-14);
    // Above the degree: zeros; a negative order: the point only.
    double P[1], d1[1] = {7}, d2[1] = {7}, d3[1] = {7};
    double* r[4] = {P, d1, d2, d3};
    s.eval_n(0.5, true, r, 3);
    EXPECT_EQ(d3[0], 0.0);
    d1[0] = 7;
    s.eval_n(0.5, true, r, -1);
    EXPECT_EQ(d1[0], 7.0);
}

TEST_F(CompactSpline, ClosedSplinesWrap)
{
    nuxCompactSpline s = closed_loop();
    double lo, hi;
    s.getDomain(lo, hi);
    double A[2], B[2], C[2];
    double* ra[1] = {A};
    double* rb[1] = {B};
    // There is nothing below lo on the domain itself, so the lower side there has to be taken from
    // the end of the loop.
    s.eval_n(lo, false, ra, 0);
    s.eval_n(hi, false, rb, 0);
    EXPECT_LT(gap(A, B, 2), 1e-14);
    // This is 16.3, more than one period past the end, and must wrap to 0.3.
    s.eval(hi + (hi - lo) + 0.3, C);
    s.eval(lo + 0.3, A);
    EXPECT_LT(gap(A, C, 2), 1e-14);
}

TEST_F(CompactSpline, RationalQuadrantStaysOnTheCircle)
{
    const double w = std::sqrt(0.5);
    // The middle point is given as (1, 1) with weight w, not as (w, w). Points are thus stored
    // unweighted and the evaluator multiplies by the weight itself; premultiplied data would leave
    // the circle.
    nuxCompactSpline s = compact_spline(2, 0, 2, true, {0, 0, 0, 1, 1, 1}, {1, 0, 1, 1, 1, w, 0, 1, 1});
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        double P[2], D[2], D2[2];
        s.eval(t, P, D, D2);
        EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 1e-15);
        // Tangent of the circle, and the derivative of |P|^2 = 1 twice.
        EXPECT_NEAR(P[0] * D[0] + P[1] * D[1], 0.0, 1e-14);
        EXPECT_NEAR(D[0] * D[0] + D[1] * D[1] + P[0] * D2[0] + P[1] * D2[1], 0.0, 1e-13);
    }
}

TEST_F(CompactSpline, CallersContextOfAnotherShapeIsResized)
{
    const double w = std::sqrt(0.5);
    nuxCompactSpline s = compact_spline(2, 0, 3, true, {0, 0, 0, 1, 1, 1}, {1, 0, 0, 1, 1, 1, 0, w, 0, 1, 0, 1});
    // The context starts out for degree 1 and a single coordinate, too small for this spline.
    nuxCompactSplineEval* ctx = getSplineEvalCtx(1, 1, 1);
    ctx->span = 40; // a hint from some other spline
    double A[3], B[3];
    s.eval(ctx, 0.4, A);
    s.eval(0.4, B);
    EXPECT_LT(gap(A, B, 3), 1e-15);
    // A quadratic needs degree + 1 = 3 rows, each with three coordinates and the weight.
    EXPECT_GE(ctx->capacity, 3);
    EXPECT_EQ(ctx->stride, 4);
    returnSplineEvalCtx(ctx);
}

TEST_F(CompactSpline, ContextPool)
{
    returnSplineEvalCtx(nullptr);
    nuxCompactSplineEval* a = getSplineEvalCtx(3, 2, 2);
    returnSplineEvalCtx(a);
    // The same context comes back although another shape was asked for, so the pool must adapt it:
    // degree, stride and the rational flag follow from the new arguments.
    EXPECT_EQ(getSplineEvalCtx(1, 3, 4), a); // last in, first out
    EXPECT_EQ(a->degree, 1);
    EXPECT_EQ(a->stride, 4);
    EXPECT_TRUE(a->rational);
    // Without lock hooks the pool is off: a returned context is deleted, and a must not be used
    // after that.
    nux_lock_init_func(nullptr, nullptr);
    returnSplineEvalCtx(a); // destroyed, not pooled
    // Asking for a context must still work without the pool, by making a new one.
    nuxCompactSplineEval* b = getSplineEvalCtx(2, 2, 2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->degree, 2);
    returnSplineEvalCtx(b);
    // The hooks are global to the process; left empty, they would turn off pooling for the tests
    // that follow.
    nux_lock_init_func(nux_lock_noop, nux_lock_noop);
}

// The curves of a page are read by the raster helpers' threads at once:
// the pooled contexts, the span hint and the lazily known box and weights
// of one const spline are shared by all of them, under the default lock
// hooks, which lock nothing.
TEST_F(CompactSpline, OneSplineReadOnManyThreadsAtOnce)
{
    // The points are stored with weights, but these are all 1, so the lazy test has to settle on
    // not really rational.
    auto spline = [] {
        return compact_spline(2, 0, 2, true, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 1, 1, 2, 1, 2, -1, 1, 3, 0, 1, 4, 1, 1});
    };
    // This spline is read by one thread only, and its values are the reference for the threads
    // below.
    const nuxCompactSpline alone = spline();
    alone.setReallyRational(1e-8);
    double lo[2], hi[2];
    alone.getBoundingBox(lo, hi);
    constexpr int kSteps = 600;
    std::vector<double> want(2 * kSteps);
    for (int i = 0; i < kSteps; ++i)
        alone.eval(3.0 * i / (kSteps - 1), &want[static_cast<size_t>(2 * i)]);

    // A fresh spline, whose box and weight test are not yet known, so the threads may race to work
    // them out.
    const nuxCompactSpline shared = spline();
    constexpr int kThreads = 4;
    // One counter per thread avoids shared writes in the test itself; the expectations wait until
    // the threads have joined.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    // k is captured by value because the loop changes it while the threads run.
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 4; ++round)
                for (int i = 0; i < kSteps; ++i) {
                    // Each thread walks its own way, so the span hint jumps.
                    const int at = (k % 2) ? kSteps - 1 - i : (i * 7 + k) % kSteps;
                    double p[2], bl[2], bh[2];
                    shared.eval(3.0 * at / (kSteps - 1), p);
                    if (gap(p, &want[static_cast<size_t>(2 * at)], 2) > 1e-14)
                        ++wrong[static_cast<size_t>(k)];
                    // Not on every step, so that these calls fall between evaluations of the other
                    // threads.
                    if (i % 50 == 0) {
                        shared.setReallyRational(1e-8);
                        shared.getBoundingBox(bl, bh);
                        // The box must match exactly: a half-written one would show up as a
                        // difference.
                        if (gap(bl, lo, 2) != 0 || gap(bh, hi, 2) != 0)
                            ++wrong[static_cast<size_t>(k)];
                    }
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kThreads; ++k)
        EXPECT_EQ(wrong[static_cast<size_t>(k)], 0) << "thread " << k;
    EXPECT_EQ(shared.reallyRational, alone.reallyRational);
}

TEST_F(CompactSpline, TheLiveCountOfSharedObjectsHoldsAcrossThreads)
{
    const int before = number_of_active_nux_entities();
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([] {
            // Each holder is born and dies at once. If the count were not updated atomically, a
            // lost step among the 16000 would leave it off at the end.
            for (int i = 0; i < kEach; ++i)
                delete new NUXShared(nullptr);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(number_of_active_nux_entities(), before);
}

TEST_F(CompactSpline, EditsKeepTheCurve)
{
    const nuxCompactSpline src = compact_spline(2, 0, 2, false, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 2, 0, 3, 1});
    nuxCompactSpline r = src;
    reverse(r);
    nuxCompactSpline up = src;
    raiseDegree(up, 4);
    EXPECT_EQ(up.degree, 4);
    nuxCompactSpline moved = src;
    krLinear::AffineMatrix m(1.0);
    double* M = m;
    // Entries 9 and 10 are the x and y parts of the translation.
    M[9] = 10.0;
    M[10] = -1.0;
    transform(moved, m);
    nuxCompactSpline rep = src;
    reparameterise(rep, 10, 14);
    for (double t : {0.0, 0.5, 1.3, 2.0}) {
        double A[2], B[2], C[2], D[2], E[2];
        src.eval(t, A);
        r.eval(2.0 - t, B); // reversal keeps the domain
        up.eval(t, C);
        moved.eval(t, D);
        // The domain [0, 2] is stretched to [10, 14], so t = 0.5 is found at 11.
        rep.eval(10 + 2 * t, E);
        EXPECT_LT(gap(A, B, 2), 1e-13);
        EXPECT_LT(gap(A, C, 2), 1e-13);
        EXPECT_NEAR(D[0], A[0] + 10, 1e-13);
        EXPECT_NEAR(D[1], A[1] - 1, 1e-13);
        EXPECT_LT(gap(A, E, 2), 1e-13);
    }
    double mn[2], mx[2];
    moved.getBoundingBox(mn, mx);
    EXPECT_EQ(mn[0], 10.0);
    // The box encloses the control points: the top comes from (1, 2), moved down by one, a height
    // the curve itself does not reach.
    EXPECT_EQ(mx[1], 1.0);
}

TEST_F(CompactSpline, OffsetLiesBesideTheCurve)
{
    nuxCompactSpline s = compact_spline(1, 0, 3, false, {0, 0, 1, 1}, {0, 0, 0, 2, 0, 0});
    krLinear::Plane plane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    double left[3], right[3];
    evalOffset(s, 0.5, 0.25, plane, true, left);
    evalOffset(s, 0.5, 0.25, plane, false, right);
    EXPECT_NEAR(left[0], 1.0, 1e-15);
    // The line runs along x and the plane normal along z, so left is towards positive y.
    EXPECT_NEAR(left[1], 0.25, 1e-15);
    EXPECT_NEAR(right[1], -0.25, 1e-15);
}

TEST_F(CompactSpline, CopiesAreDeepAndVectorsMoveThem)
{
    kr::vector<nuxCompactSpline> v;
    // Twenty appends force the vector to grow, and the elements must keep their arrays when they
    // are moved.
    for (int i = 0; i < 20; ++i)
        v.append(closed_loop());
    v[3].CV(0)[0] = 42.0;
    EXPECT_EQ(v[4].CV(0)[0], closed_loop().CV(0)[0]);
    nuxCompactSpline c(v[3]);
    // The copy was taken before, so it must outlive the element it came from.
    v.clear();
    EXPECT_EQ(c.CV(0)[0], 42.0);
    // The copy starts its own reference count instead of inheriting one.
    EXPECT_EQ(c.refs(), 0);
    // The cast selects assignment from a kernel spline; a null one empties the target and releases
    // its block.
    c = static_cast<const nux_spline*>(nullptr);
    EXPECT_EQ(c.block, nullptr);
}

TEST_F(CompactSpline, PrintShowsShape)
{
    // Static because the callback captures nothing and can only reach such a variable. It keeps
    // its contents between runs, hence the clear.
    static std::vector<std::string> lines;
    lines.clear();
    nuxCompactSpline s = compact_spline(1, 0, 2, false, {0, 0, 1, 1}, {0, 0, 1, 1});
    s.print([](const char* l) { lines.emplace_back(l); });
    // At least six lines are needed before fixed positions can be read.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "--------------------");
    EXPECT_EQ(lines[4], "                 dim dimh: 2 2");
    EXPECT_EQ(lines.back(), "  cv: 1.000000 1.000000 ");
}
