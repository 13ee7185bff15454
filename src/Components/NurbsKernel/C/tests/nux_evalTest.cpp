// Parametric evaluation interface, exercised through small test classes
// whose slots are installed on the abstract one- and two-parameter class
// records for the duration of a test.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/curves/nux_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Replaces a class record for the lifetime of the guard.
class RecordPatch {
public:
    // Copies the whole record by value, so the id must name a registered class. rec_ has to stay
    // declared before saved_: members are initialised in declaration order, and the copy is read
    // through rec_.
    explicit RecordPatch(int id) : rec_(nux_get_class_record(static_cast<unsigned>(id))), saved_(*rec_) {}
    // Puts back the complete record, so a test may change any number of slots through the arrow
    // operator without tracking them. Two guards on one record must end in reverse order of
    // creation, or the older changes come back.
    ~RecordPatch() { *rec_ = saved_; }
    NUX_CLASS_RECORD *operator->() { return rec_; }

private:
    NUX_CLASS_RECORD *rec_;
    NUX_CLASS_RECORD saved_;
};

// ---- A one-parameter test curve on [t0, t1] with a break at 1:
// (t, t^2, 0) before it, (t, 1 + 2(t - 1), kink (t - 1)) after it.
struct Curve {
    // The id is the first member, so the address handed to the entries as a void pointer is also
    // the address of the class id.
    int id = NUX_POB1_ID;
    double t0 = 0, t1 = 2;
    // Slope in z after the break. Zero keeps the tangent continuous at 1, any other value turns it
    // there while the position still joins.
    double kink = 0;
    // Number of equal spans reported over [t0, t1]. It does not affect curve_eval, whose break
    // stays at t = 1 even when a single span is reported.
    int spans = 2;
};

// Order passed to the latest curve_eval call. The fixture does not reset it, so it means something
// only directly after a call that reached the slot.
int last_nder = -1;
int eval_calls = 0;

// One-parameter eval slot: writes order k to out[k], skipping null entries, and records the call
// so that tests can see what the entry asked for.
int curve_eval(double t, void *obj, int side, int nder, double **out) {
    ++eval_calls;
    last_nder = nder;
    const Curve *c = static_cast<Curve *>(obj);
    // The side matters only exactly at the break: at t = 1 a negative side takes the left piece,
    // zero or a positive side the right one.
    const bool left = t < 1.0 || (t == 1.0 && side < 0);
    double P[3], D1[3], D2[3];
    if (left) {
        P[0] = t, P[1] = t * t, P[2] = 0;
        D1[0] = 1, D1[1] = 2 * t, D1[2] = 0;
        D2[0] = 0, D2[1] = 2, D2[2] = 0;
    } else {
        // Both pieces give (1, 1, 0) at t = 1. The first derivatives there are (1, 2, 0) and (1,
        // 2, kink), and the second derivative drops from (0, 2, 0) to zero, so the two sides can
        // be told apart.
        P[0] = t, P[1] = 1 + 2 * (t - 1), P[2] = c->kink * (t - 1);
        D1[0] = 1, D1[1] = 2, D1[2] = c->kink;
        D2[0] = D2[1] = D2[2] = 0;
    }
    const double *src[3] = {P, D1, D2};
    // Orders above 2 are never written, even when nder asks for them.
    for (int k = 0; k <= nder && k < 3; ++k)
        if (out[k])
            for (int i = 0; i < 3; ++i)
                out[k][i] = src[k][i];
    // A result of 1 reports that t lies on the break, whichever side was evaluated; tests expect
    // the entries to hand it through.
    return t == 1.0 ? 1 : 0;
}

int curve_dim(void *) { return 3; }
int curve_domain(void *obj, double *out) {
    out[0] = static_cast<Curve *>(obj)->t0;
    out[1] = static_cast<Curve *>(obj)->t1;
    return 0;
}
int curve_span_count(void *obj) { return static_cast<Curve *>(obj)->spans; }
// Fills spans + 1 values, so the array needs that much room. Two spans on [0, 2] give 0, 1, 2 and
// the result 3.
int curve_span_vector(void *obj, double *t) {
    const Curve *c = static_cast<Curve *>(obj);
    for (int i = 0; i <= c->spans; ++i)
        t[i] = c->t0 + (c->t1 - c->t0) * i / c->spans;
    return c->spans + 1;
}
void *curve_copy(void *obj) { return new Curve(*static_cast<Curve *>(obj)); }
// Pairs with the new in curve_copy and curve_divide. It must not be reached with the fixture's own
// curve_, which is not on the heap.
int curve_delete(void **obj) {
    delete static_cast<Curve *>(*obj);
    return 0;
}
// Equality looks at the domain alone; curves that differ in kink or spans still compare as equal.
int curve_compare(void *a, void *b) {
    const Curve *x = static_cast<Curve *>(a), *y = static_cast<Curve *>(b);
    return x->t0 == y->t0 && x->t1 == y->t1 ? 0 : 1;
}
// Splits in place: the object keeps the upper part and the caller owns the returned lower part.
// Dividing [0, 2] at 1 returns [0, 1] and leaves [1, 2]. Both pieces keep the old span count.
void *curve_divide(void *obj, double t) {
    Curve *c = static_cast<Curve *>(obj);
    Curve *before = new Curve(*c);
    before->t1 = t;
    c->t0 = t;
    return before;
}

class NuxEvalCurve : public ::testing::Test {
protected:
    // The guard is a fixture member, built before SetUp runs, so it already holds the original
    // slots when they are overwritten here. It is destroyed with the fixture after each test,
    // which puts them back.
    void SetUp() override {
        nux_init();
        rec_->eval.eval1 = curve_eval;
        rec_->dim = curve_dim;
        rec_->domain = curve_domain;
        rec_->span_count.count1 = curve_span_count;
        rec_->span_vector.vector1 = curve_span_vector;
        rec_->copy = curve_copy;
        rec_->del = curve_delete;
        rec_->compare = curve_compare;
        rec_->divide = curve_divide;
        eval_calls = 0;
    }
    RecordPatch rec_{NUX_POB1_ID};
    Curve curve_;
};

TEST_F(NuxEvalCurve, EvalAsksForTheHighestWantedOrder) {
    double P[3], D2[3];
    // The gap at order 1 must not cut the request short: the highest non-null entry is order 2, so
    // the slot still sees 2.
    double *out[3] = {P, nullptr, D2};
    EXPECT_EQ(nux_eval1_n(0.5, &curve_, 1, 2, out), 0);
    EXPECT_EQ(last_nder, 2);
    EXPECT_EQ(D2[1], 2.0);
    // With nothing wanted the entry succeeds without calling the slot at all, which the cleared
    // counter shows.
    double *none[2] = {nullptr, nullptr};
    eval_calls = 0;
    EXPECT_EQ(nux_eval1_n(0.5, &curve_, 1, 1, none), 0);
    EXPECT_EQ(eval_calls, 0);
    // The caller asks for order 2 but only the point has a place to go, so the request is lowered
    // to 0.
    double *only_p[3] = {P, nullptr, nullptr};
    EXPECT_EQ(nux_eval1_n(0.5, &curve_, 1, 2, only_p), 0);
    EXPECT_EQ(last_nder, 0);
    EXPECT_EQ(nux_eval1_n(0.5, &curve_, 1, -1, out), -1);
    EXPECT_EQ(nux_eval1_n(0.5, &curve_, 1, 1, nullptr), -1);
    EXPECT_EQ(nux_eval1_n(0.5, nullptr, 1, 1, out), -1);
    NUX_POINT *p = nux_bld_pt(3, nullptr); // not a one-parameter object
    EXPECT_EQ(nux_eval1_0(0.5, p, P), -1);
    nux_delete(&p);
}

TEST_F(NuxEvalCurve, SidesReachTheSlot) {
    // A nonzero kink makes the z slope reveal the side used: 3 from the right, 0 from the left.
    curve_.kink = 3;
    double D1[3];
    EXPECT_EQ(nux_eval1_1(1.0, &curve_, nullptr, D1), 1);
    EXPECT_EQ(D1[2], 3.0);
    EXPECT_EQ(nux_evalb1_1(1.0, &curve_, nullptr, D1), 1);
    EXPECT_EQ(D1[2], 0.0);
    double P[3], D2[3];
    EXPECT_EQ(nux_evalb1_2(0.5, &curve_, P, D1, D2), 0);
    EXPECT_EQ(P[1], 0.25);
}

TEST_F(NuxEvalCurve, UnitTangentAndCurvatureVector) {
    double P[3], T[3], K[3];
    // At t = 0.5 the derivatives are (1, 1, 0) and (0, 2, 0). The part of the second along the
    // first is (1, 1, 0); the rest, (-1, 1, 0), divided by the squared speed 2 gives the curvature
    // vector (-0.5, 0.5, 0).
    ASSERT_EQ(nux_eval1_0tk(0.5, &curve_, 1, P, T, K), 0);
    const double r = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(T[0], r, 1e-15);
    EXPECT_NEAR(T[1], r, 1e-15);
    EXPECT_NEAR(K[0], -0.5, 1e-15);
    EXPECT_NEAR(K[1], 0.5, 1e-15);
    EXPECT_EQ(K[2], 0.0);
    double T2[3], K2[3];
    ASSERT_EQ(nux_eval1_t(0.5, &curve_, T2), 0);
    // Exact equality is intended: the single-output entry has to give the same bits as the
    // combined one.
    EXPECT_EQ(T2[0], T[0]);
    ASSERT_EQ(nux_eval1_k(0.5, &curve_, K2), 0);
    EXPECT_EQ(K2[1], K[1]);
    ASSERT_EQ(nux_evalb1_k(1.5, &curve_, K2), 0);
    EXPECT_EQ(K2[0], 0.0); // straight after the break
    // Neither T nor K: just the point.
    EXPECT_EQ(nux_eval1_0tk(0.5, &curve_, 1, P, nullptr, nullptr), 0);
    EXPECT_EQ(P[1], 0.25);
}

TEST(NuxEvalTk, FromDerivatives) {
    const double D1[3] = {0, 3, 0}, D2[3] = {1, 1, 0}, zero[3] = {0, 0, 0};
    double T[3], K[3];
    ASSERT_EQ(nux_tk_2der(D1, D2, 0.0, 3, T, K), 0);
    EXPECT_EQ(T[1], 1.0);
    // The tangent is the y axis, so only (1, 0, 0) of the second derivative remains, and the
    // squared speed 9 scales it to 1/9.
    EXPECT_NEAR(K[0], 1.0 / 9.0, 1e-17);
    EXPECT_EQ(K[1], 0.0);
    ASSERT_EQ(nux_tk_2der(D1, D2, 0.0, 3, nullptr, K), 0); // tangent in scratch
    EXPECT_NEAR(K[0], 1.0 / 9.0, 1e-17);
    // Marks both outputs with a nonzero value, so that the zeros below show they were written and
    // not merely left over.
    T[0] = K[0] = 7;
    EXPECT_EQ(nux_tk_2der(zero, D2, 1e-12, 3, T, K), 1);
    EXPECT_EQ(T[0], 0.0);
    EXPECT_EQ(K[0], 0.0);
    EXPECT_EQ(nux_tk_2der(D1, D2, 4.0, 3, T, K), 1); // |D1| below the tolerance
    // Missing derivatives, dimension 0 and a negative tolerance are errors with -1, distinct from
    // the 1 that reports a vanishing tangent.
    EXPECT_EQ(nux_tk_2der(nullptr, D2, 0.0, 3, T, K), -1);
    EXPECT_EQ(nux_tk_2der(D1, nullptr, 0.0, 3, T, K), -1);
    EXPECT_EQ(nux_tk_2der(D1, D2, 0.0, 0, T, K), -1);
    EXPECT_EQ(nux_tk_2der(D1, D2, -1.0, 3, T, K), -1);
}

TEST_F(NuxEvalCurve, DivideAndTrimAgainstTheDomain) {
    // Nothing lies before the start of the domain, so there is no piece to return.
    EXPECT_EQ(nux_divide1(&curve_, 0.0), nullptr);
    // At the end of the domain the lower part is the entire curve, and the object itself comes
    // back instead of a new one. A caller that deletes the result would delete its own object.
    EXPECT_EQ(nux_divide1(&curve_, 2.0), &curve_);
    // Trimming to the full domain still yields a separate object, which the caller has to delete.
    Curve *whole = static_cast<Curve *>(nux_trim1(&curve_, 0.0, 2.0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(nux_compare(whole, &curve_), 0);
    nux_delete(&whole);
    EXPECT_EQ(nux_trim1(&curve_, 0.7, 0.7), nullptr);
    Curve *part = static_cast<Curve *>(nux_trim1(&curve_, 0.5, 1.5));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->t0, 0.5);
    EXPECT_EQ(part->t1, 1.5);
    EXPECT_EQ(curve_.t0, 0.0); // the object itself is unchanged
    nux_delete(&part);
    // Unlike trimming, dividing changes the object: curve_ covers only [1, 2] afterwards, so this
    // has to be the last step that relies on the full domain.
    Curve *before = static_cast<Curve *>(nux_divide1(&curve_, 1.0));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->t1, 1.0);
    EXPECT_EQ(curve_.t0, 1.0);
    delete before;
}

TEST_F(NuxEvalCurve, DomainQueriesCheckArguments) {
    double d[2];
    EXPECT_EQ(nux_domain(&curve_, d), 0);
    EXPECT_EQ(d[1], 2.0);
    EXPECT_EQ(nux_domain(&curve_, nullptr), -1);
    EXPECT_EQ(nux_domain_dim(&curve_), 1);
    const double pt[3] = {0, 0, 0};
    EXPECT_EQ(nux_close_point(&curve_, pt, nullptr), -1);
    EXPECT_EQ(nux_close_point(&curve_, nullptr, d), -1);
    EXPECT_EQ(nux_point_on(&curve_, nullptr, 0.1, d), -1);
    EXPECT_EQ(nux_span_vector(&curve_, nullptr), -1);
    EXPECT_EQ(nux_span_count(&curve_), 2);
    // A point has no parameters, so both domain queries refuse it with -1 instead of reporting a
    // dimension of 0.
    NUX_POINT *p = nux_bld_pt(2, nullptr);
    EXPECT_EQ(nux_domain(p, d), -1);
    EXPECT_EQ(nux_domain_dim(p), -1);
    nux_delete(&p);
}

TEST_F(NuxEvalCurve, TangentContinuity) {
    curve_.kink = 0;
    EXPECT_EQ(nux_q_G1(&curve_), 1);
    EXPECT_EQ(nux_q_G1_at_t(&curve_, 1.0, NUX_tol_parall), 1);
    EXPECT_EQ(nux_q_G1_at_t(&curve_, 0.5, NUX_tol_parall), 1);
    curve_.kink = 1;
    EXPECT_EQ(nux_q_G1(&curve_), 0);
    EXPECT_EQ(nux_q_G1_at_t(&curve_, 1.0, NUX_tol_parall), 0);
    // The directions (1, 2, 0) and (1, 2, 1) are about 24 degrees apart, which the wide tolerance
    // 0.9 accepts and NUX_tol_parall does not.
    EXPECT_EQ(nux_q_G1_at_t(&curve_, 1.0, 0.9), 1);
    // With one span there is no interior break to compare at, so the whole-curve test answers yes
    // although the direction still turns at t = 1.
    curve_.spans = 1;
    EXPECT_EQ(nux_q_G1(&curve_), 1);
    NUX_POINT *p = nux_bld_pt(3, nullptr);
    EXPECT_EQ(nux_q_G1(p), 0);
    nux_delete(&p);
}

// ---- End tangent of a spline whose first derivative vanishes: the fake
// eval slot reports the derivatives of the Bezier cubic from its control
// points; the tangent must come from the control polygon.
int bezier_eval(double t, void *obj, int, int nder, double **out) {
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(obj);
    const double *P[4];
    NUX_CNODE *nd = bs->node0;
    // Needs at least four linked nodes. Only the first three entries of Pw are used and no weight
    // is divided out, so the formulas hold for non-rational splines in space.
    for (int i = 0; i < 4; ++i, nd = nd->next)
        P[i] = nd->Pw;
    // When the first two control points coincide, order 1 at t = 0 is 3 (P1 - P0) = 0, the case in
    // which the tangent has to be found another way.
    for (int k = 0; k <= nder && k <= 2; ++k) {
        if (!out[k])
            continue;
        for (int i = 0; i < 3; ++i) {
            const double s = 1 - t;
            if (k == 0)
                out[k][i] = s * s * s * P[0][i] + 3 * s * s * t * P[1][i] + 3 * s * t * t * P[2][i] + t * t * t * P[3][i];
            else if (k == 1)
                out[k][i] = 3 * (s * s * (P[1][i] - P[0][i]) + 2 * s * t * (P[2][i] - P[1][i]) + t * t * (P[3][i] - P[2][i]));
            else
                out[k][i] = 6 * (s * (P[2][i] - 2 * P[1][i] + P[0][i]) + t * (P[3][i] - 2 * P[2][i] + P[1][i]));
        }
    }
    return 0;
}

// Builds the spline first and then writes the coordinates into its four nodes. The caller owns the
// result and releases it with nux_delete.
NUX_SPLINE *bezier(const double pts[4][3]) {
    NUX_SPLINE *bs = nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 1, 0, 0, 1);
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < 4; ++i, nd = nd->next)
        for (int j = 0; j < 3; ++j)
            nd->Pw[j] = pts[i][j];
    return bs;
}

// An open cubic of four spans in space.
NUX_SPLINE *seven_point_cubic() {
    // Nine knots serve seven points of degree 3: each end value appears three times, as often as
    // the degree, and the five distinct values bound four spans.
    const double knots[] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    double pts[7 * 3];
    for (int i = 0; i < 7; ++i)
        pts[3 * i] = i, pts[3 * i + 1] = std::sin(i), pts[3 * i + 2] = i % 2;
    int err = 0;
    return nux_bs_array(3, 4, knots, 0, pts, 3, 0, &err);
}

// The entry looks the spline class up on every call: a slot or a parent
// changed between two calls of one curve is followed at once, and the
// answer comes back when the record does.
TEST(NuxEvalSplineClass, ChangesOfTheClassRecordAreFollowed) {
    nux_init();
    NUX_SPLINE *bs = seven_point_cubic();
    ASSERT_TRUE(bs);
    double P[3], Q[3];
    ASSERT_EQ(nux_eval1_0(0.4, bs, Q), 0);
    // Overwrites the answer for 0.4, so Q holds the reference for 0.5 that the last comparison
    // needs.
    ASSERT_EQ(nux_eval1_0(0.5, bs, Q), 0); // a sweep: the cursor's span
    {
        // The guard lives in its own block so that the record is restored before the next change
        // is tried, and each change is tested alone.
        RecordPatch rec(NUX_SPLINE_ID);
        // Below t = 1 curve_eval does not read through its object pointer, so it can be run on a
        // spline. From t = 1 on it would read kink out of an object that is not a Curve.
        rec->eval.eval1 = curve_eval; // (t, t^2, 0) below t = 1
        eval_calls = 0;
        EXPECT_EQ(nux_eval1_0(0.5, bs, P), 0);
        EXPECT_EQ(eval_calls, 1);
        EXPECT_EQ(P[1], 0.25);
    }
    {
        RecordPatch rec(NUX_SPLINE_ID);
        rec->parent = NUX_POB2_ID; // no longer a one-parameter class
        EXPECT_EQ(nux_eval1_0(0.5, bs, P), -1);
        double *out[1] = {P};
        EXPECT_EQ(nux_eval1_n(0.5, bs, 1, 0, out), -1);
    }
    ASSERT_EQ(nux_eval1_0(0.5, bs, P), 0);
    // Compares bytes, not values within a tolerance: the restored record must lead to exactly the
    // earlier result.
    EXPECT_EQ(std::memcmp(P, Q, sizeof P), 0);
    nux_delete(&bs);
}

// Holds the class table's entries and puts them back at the end; the
// table itself is reached the way registration reaches it.
class TablePatch {
public:
    TablePatch() {
        // Saving must come before the table is fetched, since fetching empties it. Null entries
        // are saved too and come back as null.
        for (unsigned id = 0; id < NUX_MAX_CLASSES; ++id)
            saved_[id] = nux_get_class_record(id);
        table_ = nux__init_object(); // clears the table: every entry is put back now
        restore();
    }
    ~TablePatch() { restore(); }
    // Hands out the entry itself by reference, so a test can point a class at another record or at
    // none.
    NUX_OPS_TABLE &operator[](int id) { return table_[id]; }

private:
    void restore() {
        for (unsigned id = 0; id < NUX_MAX_CLASSES; ++id)
            table_[id] = saved_[id];
    }
    NUX_OPS_TABLE *table_;
    // Holds the pointers only. Changes made inside a record are not undone here; that is the work
    // of RecordPatch.
    NUX_CLASS_RECORD *saved_[NUX_MAX_CLASSES];
};

// Entries of the table itself replaced between two sweep points of one
// curve (another record for the class, the parent's or the class's entry
// gone) are followed at once by the entries and by the exported look-up.
TEST(NuxEvalSplineClass, ChangesOfTheClassTableAreFollowed) {
    nux_init();
    NUX_SPLINE *bs = seven_point_cubic();
    ASSERT_TRUE(bs);
    double P[3], Q[3], D[3];
    ASSERT_EQ(nux_eval1_0(0.4, bs, Q), 0);
    ASSERT_EQ(nux_eval1_0(0.5, bs, Q), 0); // a sweep: the cursor's span
    double *out[1] = {P};
    {
        TablePatch table;
        // A copy on the stack, so that the registered record stays unchanged. The table must not
        // point at it beyond this block, which the table guard's restore ensures.
        NUX_CLASS_RECORD other = *table[NUX_SPLINE_ID];
        other.eval.eval1 = curve_eval; // (t, t^2, 0) below t = 1
        table[NUX_SPLINE_ID] = &other;
        EXPECT_EQ(nux_get_class_record(NUX_SPLINE_ID), &other);
        eval_calls = 0;
        EXPECT_EQ(nux_eval1_0(0.5, bs, P), 0);
        EXPECT_EQ(P[1], 0.25);
        EXPECT_EQ(nux_eval1_n(0.5, bs, 1, 0, out), 0);
        EXPECT_EQ(nux_eval1_1(0.5, bs, P, D), 0);
        EXPECT_EQ(D[1], 1.0);
        // One call from each of the three entries above, so all of them went through the replaced
        // record.
        EXPECT_EQ(eval_calls, 3);

        // Keeps the parent's entry so it can be put back before the class's own entry is cleared;
        // the next failures then come from that entry alone.
        NUX_CLASS_RECORD *parent = table[NUX_POB1_ID];
        table[NUX_POB1_ID] = nullptr; // the parent level unregistered
        EXPECT_EQ(nux_get_class_record(NUX_POB1_ID), nullptr);
        EXPECT_EQ(nux_eval1_0(0.5, bs, P), -1);
        EXPECT_EQ(nux_eval1_n(0.5, bs, 1, 0, out), -1);
        table[NUX_POB1_ID] = parent;

        table[NUX_SPLINE_ID] = nullptr; // the class itself unregistered
        EXPECT_EQ(nux_eval1_0(0.5, bs, P), -1);
        EXPECT_EQ(nux_eval1_1(0.5, bs, P, D), -1);
        // Still 3: the refused calls did not reach the evaluator.
        EXPECT_EQ(eval_calls, 3);
    }
    EXPECT_NE(nux_get_class_record(NUX_SPLINE_ID), nullptr);
    ASSERT_EQ(nux_eval1_0(0.5, bs, P), 0);
    EXPECT_EQ(std::memcmp(P, Q, sizeof P), 0);
    nux_delete(&bs);
}

TEST(NuxEvalFallback, TangentFromControlPolygonAtClampedEnds) {
    nux_init();
    RecordPatch rec(NUX_SPLINE_ID);
    rec->eval.eval1 = bezier_eval;
    const double r = 1.0 / std::sqrt(2.0);

    // The first two points coincide, so the derivative at 0 is zero. The first point that differs
    // is (1, 1, 0), which gives the direction (r, r, 0).
    const double start[4][3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    NUX_SPLINE *a = bezier(start);
    double T[3];
    ASSERT_EQ(nux_eval1_t(0.0, a, T), 0);
    EXPECT_NEAR(T[0], r, 1e-15);
    EXPECT_NEAR(T[1], r, 1e-15);
    nux_delete(&a);

    // Mirrors the first case at the other end: the last two points coincide, and (3, 2, 0) - (1,
    // 0, 0) = (2, 2, 0) gives the same direction.
    const double end[4][3] = {{0, 0, 0}, {1, 0, 0}, {3, 2, 0}, {3, 2, 0}};
    NUX_SPLINE *b = bezier(end);
    b->node = b->node0;
    ASSERT_EQ(nux_eval1_t(1.0, b, T), 0);
    // From the first control point that differs from the last one.
    EXPECT_NEAR(T[0], r, 1e-15);
    EXPECT_NEAR(T[1], r, 1e-15);
    nux_delete(&b);

    // Not on a spline: a vanishing derivative has no tangent.
    RecordPatch pob1(NUX_POB1_ID);
    pob1->dim = curve_dim;
    pob1->eval.eval1 = [](double, void *, int, int, double **out) {
        for (int i = 0; i < 3; ++i) {
            if (out[0])
                out[0][i] = 0;
            // Written without a null check, so this slot serves only calls that want the first
            // derivative, as tangent and curvature do.
            out[1][i] = 0;
        }
        return 0;
    };
    Curve still;
    EXPECT_EQ(nux_eval1_t(0.0, &still, T), -1);
    EXPECT_EQ(nux_eval1_k(0.0, &still, T), -1); // no tangent to fall back on
}

TEST(NuxEvalFallback, ClampedCubicWithDoubleStartPoint) {
    // Through the spline class's own evaluator.
    nux_init();
    const double start[4][3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    NUX_SPLINE *a = bezier(start);
    double T[3], P[3], K[3];
    ASSERT_EQ(nux_eval1_t(0.0, a, T), 0);
    const double r = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(T[0], r, 1e-15);
    EXPECT_NEAR(T[1], r, 1e-15);
    // Accepts positive results as well, since only negative ones mean failure.
    ASSERT_GE(nux_eval1_0tk(0.5, a, 1, P, T, K), 0);
    EXPECT_NEAR(T[0] * T[0] + T[1] * T[1] + T[2] * T[2], 1.0, 1e-15);
    EXPECT_NEAR(K[0] * T[0] + K[1] * T[1], 0.0, 1e-12); // curvature normal to the tangent
    nux_delete(&a);
}

// ---- A two-parameter test surface S(u, v) = (u v, v, v^2) on [0, 3] x
// [0, 2]: the edge v = 0 collapses to a point.
struct Surface {
    int id = NUX_POB2_ID;
    // Each value is both the span count and the upper end of the domain, so the breaks fall on the
    // integers.
    int nu = 3, nv = 2;
};

int surface_eval(double u, double v, void *, int, int nder, double **out) {
    const double vals[6][3] = {{u * v, v, v * v}, {v, 0, 0}, {u, 1, 2 * v}, {0, 0, 0}, {1, 0, 0}, {0, 0, 2}};
    // The outputs are ordered S, Su, Sv, Suu, Suv, Svv, so orders 0, 1 and 2 need 1, 3 and 6
    // entries; higher orders add nothing.
    const int n = nder >= 2 ? 6 : nder == 1 ? 3 : 1;
    for (int k = 0; k < n; ++k)
        if (out[k])
            for (int i = 0; i < 3; ++i)
                out[k][i] = vals[k][i];
    return 0;
}
int surface_domain(void *obj, double *out) {
    const Surface *s = static_cast<Surface *>(obj);
    // Both lower bounds come first, then both upper ones: 0, 0, 3, 2 for the default surface.
    out[0] = 0, out[1] = 0, out[2] = s->nu, out[3] = s->nv;
    return 0;
}
int surface_span_count(void *obj, int *nu, int *nv) {
    *nu = static_cast<Surface *>(obj)->nu;
    *nv = static_cast<Surface *>(obj)->nv;
    return 0;
}
int surface_span_vector(void *obj, double *u, double *v) {
    const Surface *s = static_cast<Surface *>(obj);
    for (int i = 0; i <= s->nu; ++i)
        u[i] = i;
    for (int i = 0; i <= s->nv; ++i)
        v[i] = i;
    return 0;
}
// Direction and parameter of each iso-line request, in call order. It is shared by all tests and
// not cleared by the fixture, so a test clears it before use.
std::vector<std::pair<int, double>> isolines;
// Returns a one-coordinate point instead of a curve. When the iso-line is displayed it therefore
// arrives at the point display function, where count_display can count it.
void *surface_onetwo(void *, double x, int dir) {
    isolines.emplace_back(dir, x);
    return nux_bld_pt(1, &x);
}

int shown = 0;
int count_display(const double *) {
    ++shown;
    return 0;
}

class NuxEvalSurface : public ::testing::Test {
protected:
    void SetUp() override {
        nux_init();
        rec_->eval.eval2 = surface_eval;
        rec_->dim = curve_dim;
        rec_->domain = surface_domain;
        rec_->span_count.count2 = surface_span_count;
        rec_->span_vector.vector2 = surface_span_vector;
        rec_->onetwo = surface_onetwo;
    }
    RecordPatch rec_{NUX_POB2_ID};
    Surface srf_;
};

TEST_F(NuxEvalSurface, NormalAndLimitNormal) {
    double N[3], P[3], Pu[3], Pv[3];
    // Here Pu = (0.5, 0, 0) and Pv = (0.5, 1, 1); their cross product (0, -0.5, 0.5) has the unit
    // vector (0, -r, r).
    ASSERT_EQ(nux_eval2_1normal(0.5, 0.5, &srf_, 1, P, Pu, Pv, N), 0);
    const double r = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(N[0], 0.0, 1e-15);
    EXPECT_NEAR(N[1], -r, 1e-15);
    EXPECT_NEAR(N[2], r, 1e-15);
    EXPECT_EQ(Pu[0], 0.5);
    EXPECT_EQ(Pv[2], 1.0);
    // At the collapsed edge the normal is the limit into the quadrant.
    ASSERT_EQ(nux_eval2_normal(0.5, 0.0, &srf_, 1, N), 1);
    EXPECT_NEAR(N[0], 0.0, 1e-15);
    EXPECT_NEAR(N[1], 0.0, 1e-15);
    // Just above the edge the cross product is (0, -2 v^2, v). Divided by its length it tends to
    // (0, 0, 1) as v goes to 0, although Pu itself vanishes there.
    EXPECT_NEAR(N[2], 1.0, 1e-15);
    EXPECT_EQ(nux_eval2_0normal(0.5, 0.0, &srf_, 9, P, N), 1); // quadrant 9 taken as 1
    EXPECT_EQ(nux_eval2_normal(0.5, 0.0, nullptr, 1, N), -1);
}

TEST_F(NuxEvalSurface, EvaluatorsFillTheirOutputs) {
    double P[3], Pu[3], Pv[3], Puu[3], Puv[3], Pvv[3];
    ASSERT_EQ(nux_eval2_2(2.0, 1.0, &srf_, P, Pu, Pv, Puu, Puv, Pvv), 0);
    EXPECT_EQ(P[0], 2.0);
    EXPECT_EQ(Puv[0], 1.0);
    EXPECT_EQ(Pvv[2], 2.0);
    double *out[1] = {P};
    EXPECT_EQ(nux_eval2_n(0, 0, &srf_, 1, -1, out), -1);
    EXPECT_EQ(nux_eval2_n(0, 0, &srf_, 1, 0, nullptr), -1);
    int nu = 0, nv = 0;
    EXPECT_EQ(nux_span2_count(&srf_, &nu, &nv), 0);
    EXPECT_EQ(nu, 3);
}

TEST_F(NuxEvalSurface, OneTwoChecksDirectionAndDomain) {
    isolines.clear();
    EXPECT_EQ(nux_onetwo(&srf_, 1.0, 3), nullptr);
    EXPECT_EQ(nux_onetwo(&srf_, 3.5, 1), nullptr);
    EXPECT_EQ(nux_onetwo(&srf_, -0.1, 2), nullptr);
    // All three requests were refused before the slot was called.
    EXPECT_TRUE(isolines.empty());
    // The upper end of the v domain still counts as inside.
    void *iso = nux_onetwo(&srf_, 2.0, 2);
    ASSERT_NE(iso, nullptr);
    nux_delete(&iso);
}

TEST_F(NuxEvalSurface, IsoLineDisplayDensity) {
    // The display function and the density are global, so both are put back at the end for other
    // tests.
    nux_point_display_fn old = nux_display_point_set(count_display);
    isolines.clear();
    shown = 0;
    nux_display_density_set(0);
    EXPECT_EQ(nux_display(&srf_), 0);
    EXPECT_EQ(shown, 3); // interior breaks: u = 1, 2 and v = 1
    const std::vector<std::pair<int, double>> expected{{1, 1.0}, {1, 2.0}, {2, 1.0}};
    EXPECT_EQ(isolines, expected);
    shown = 0;
    EXPECT_EQ(nux_display_density_set(1), 1);
    EXPECT_EQ(nux_display_pob2(&srf_), 0);
    // Density 1 adds one line inside each span: 2 breaks + 3 spans in u and 1 break + 2 spans in
    // v.
    EXPECT_EQ(shown, 5 + 3);
    nux_display_density_set(0);
    nux_display_point_set(old);
    EXPECT_EQ(nux_display_pob2(&srf_), -1); // iso-lines cannot be shown
}

TEST_F(NuxEvalSurface, NormalContinuity) {
    // A single span each way leaves no interior break to check.
    srf_.nu = srf_.nv = 1;
    EXPECT_EQ(nux_q_G1(&srf_), 1);
    srf_.nu = 2;
    // Smooth everywhere away from the collapsed edge.
    EXPECT_EQ(nux_q_G1(&srf_), 1);
}

} // namespace
