// Procedural interface: joins of splines with their continuity modes,
// degree equalising, list joins and curve orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxifile.h"
#include "NurbsKernel/C/interface/nux_nuxijoin.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

// These tests build small splines, run them through the join, degree and orientation calls, and
// check the result by evaluating its end points, counting spans and knot multiplicities, or
// comparing stored data with recomputed data. Two join calls behave differently: NUXI_joinCurves
// hands back a separate spline and leaves its inputs alone, while NUXI_joinOrderedCurves extends
// its first input and returns that same pointer. Refused calls are recognised by their negative
// codes. The fixture runs nux_init before each test body, so the helpers can create objects
// straight away.
class NuxiJoin : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// The last argument of the line builder is the number of coordinates per point, so P and Q need
// three entries here; the refusal test passes 2 with two-entry arrays.
NUX_SPLINE *nuxijoinT_line(double x0, double y0, double x1, double y1)
{
    const double P[3] = {x0, y0, 0}, Q[3] = {x1, y1, 0};
    return nux_bs_line_2pt(P, Q, 3);
}

struct NuxijoinEnds {
    double s[3], e[3];
};

// The ends are evaluated at the limits of the domain instead of read from the control points, so
// the check holds whatever parameter range a join produces.
NuxijoinEnds nuxijoinT_ends(NUX_SPLINE *bs)
{
    NuxijoinEnds r;
    double d[2];
    nux_domain(bs, d);
    nux_eval1_0(d[0], bs, r.s);
    nux_eval1_0(d[1], bs, r.e);
    return r;
}

// Largest distance of samples of a from the polyline 0 -> 1 -> 2 on x.
TEST_F(NuxiJoin, CollinearLinesBecomeOneSmoothSpline)
{
    Spline a(nuxijoinT_line(0, 0, 1, 0)), b(nuxijoinT_line(1, 0, 2, 0));
    NUX_SPLINE *out = nullptr;
    ASSERT_EQ(0, NUXI_joinCurves(a.get(), b.get(), 3, 0, &out));
    Spline j(out);
    const NuxijoinEnds e = nuxijoinT_ends(j.get());
    EXPECT_NEAR(0.0, e.s[0], 1e-12);
    EXPECT_NEAR(2.0, e.e[0], 1e-12);
    // Mode 0 removed the junction knot of the straight pieces.
    EXPECT_EQ(1, NUXI_numNonZeroSpans(j.get(), 0));
    // The inputs are untouched.
    EXPECT_EQ(1, a->n);
    EXPECT_DOUBLE_EQ(1.0, a->noden->Pw[0]);
}

TEST_F(NuxiJoin, AReversedFirstInputIsReversedInTheCopyOnly)
{
    // Both lines start at x = 1, so the pieces can only run on from 0 to 2 if the first is turned
    // round. The checks on a's end nodes prove that the turning happened in a copy.
    Spline a(nuxijoinT_line(1, 0, 0, 0)), b(nuxijoinT_line(1, 0, 2, 0));
    NUX_SPLINE *out = nullptr;
    ASSERT_EQ(0, NUXI_joinCurves(a.get(), b.get(), 3, 0, &out));
    Spline j(out);
    const NuxijoinEnds e = nuxijoinT_ends(j.get());
    EXPECT_NEAR(0.0, e.s[0], 1e-12);
    EXPECT_NEAR(2.0, e.e[0], 1e-12);
    EXPECT_DOUBLE_EQ(1.0, a->node0->Pw[0]); // still runs 1 -> 0
    EXPECT_DOUBLE_EQ(0.0, a->noden->Pw[0]);
}

TEST_F(NuxiJoin, EndsApartJoinOnlyWhenAskedForTheNearest)
{
    Spline a(nuxijoinT_line(0, 0, 1, 0)), b(nuxijoinT_line(1.01, 0, 2, 0));
    // The pointer starts as a non-null dummy that is never dereferenced, so finding null after the
    // refusal shows that the join itself cleared it.
    NUX_SPLINE *out = reinterpret_cast<NUX_SPLINE *>(&a);
    EXPECT_EQ(-4, NUXI_joinCurves(a.get(), b.get(), -1, 0, &out));
    EXPECT_EQ(nullptr, out);
    // The gap is 0.01, from x = 1 to x = 1.01. With the fourth argument at 1 it is bridged, and
    // the outer ends must still be exactly 0 and 2.
    ASSERT_EQ(0, NUXI_joinCurves(a.get(), b.get(), -1, 1, &out));
    Spline j(out);
    const NuxijoinEnds e = nuxijoinT_ends(j.get());
    EXPECT_NEAR(0.0, e.s[0], 1e-12);
    EXPECT_NEAR(2.0, e.e[0], 1e-12);
}

TEST_F(NuxiJoin, TangentAngleChoosesTheMode)
{
    // A cubic junction at angle a: mode 3 takes 0 below 3.6 degrees, 1
    // below 9, else a corner whose knot stays of full multiplicity.
    struct {
        double degrees;
        int mult; // junction knot multiplicity afterwards
    } cases[] = {{5.0, 1}, {10.0, 3}};
    // At 5 degrees the angle lies between 3.6 and 9, so mode 1 applies and one junction knot
    // remains. At 10 degrees it is a corner, and the cubic keeps all three.
    for (const auto &c : cases) {
        const double r = c.degrees * 3.14159265358979323846 / 180.0;
        Spline a(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, 3, false));
        std::vector<double> P;
        // The control points start at (3, 0) and step one unit along the direction r, matching the
        // unit steps of the first piece along x. Only the direction changes at the junction; for 5
        // degrees the second point is about (3.996, 0.087).
        for (int i = 0; i < 4; ++i)
            P.insert(P.end(), {3 + i * std::cos(r), i * std::sin(r), 0.0});
        Spline b(make_spline(3, {0, 0, 0, 1, 1, 1}, P, 3, false));
        NUX_SPLINE *out = nullptr;
        ASSERT_EQ(0, NUXI_joinCurves(a.get(), b.get(), 3, 0, &out)) << c.degrees;
        Spline j(out);
        double d[2];
        nux_domain(j.get(), d);
        // Both pieces run over [0, 1]. The second is shifted behind the first, which puts the
        // junction at 1 and the end of the domain at 2.
        EXPECT_EQ(c.mult, NUXI_knotMultiplicity(j.get(), 1.0, 0)) << c.degrees;
        EXPECT_NEAR(2.0, d[1], 1e-12);
    }
}

// Lines and half circles joined one by one into a closed loop, as a
// drawing's polyline with arcs is: after every join the box kept on the
// spline, its form and the cursor at the junction are those worked out
// afresh over the whole spline, bit for bit. Also small, where the box
// scales the form's tolerances.
TEST_F(NuxiJoin, AChainOfJoinsKeepsTheWholeSplinesBoxFormAndJunction)
{
    for (const double k : {1.0, 1e-3}) {
        SCOPED_TRACE(k);
        const double N[3] = {0, 0, 1};
        const double C1[3] = {4 * k, 2 * k, 0}, S1[3] = {4 * k, 0, 0};
        const double C2[3] = {0, 2 * k, 0}, S2[3] = {0, 4 * k, 0};
        // With k = 1 the path runs (0,0) to (4,0), round a half circle of radius 2 to (4,4), back
        // to (0,4), and round the second half circle to (0,0).
        std::vector<NUX_SPLINE *> pieces = {
            nuxijoinT_line(0, 0, 4 * k, 0), nux_bs_carc_ang(C1, N, 2 * k, S1, 0, 3.141592653589793, 3),
            nuxijoinT_line(4 * k, 4 * k, 0, 4 * k), nux_bs_carc_ang(C2, N, 2 * k, S2, 0, 3.141592653589793, 3)};
        for (NUX_SPLINE *p : pieces) {
            ASSERT_NE(nullptr, p);
            nux_set_form_bs_value(p, 0); // open, its box not yet worked out
        }
        Spline acc(pieces[0]);
        for (size_t i = 1; i < pieces.size(); ++i) {
            SCOPED_TRACE(i);
            NUXI_makeDegreeCompatible(acc.get(), pieces[i]);
            double d[2];
            // The end of the domain is read before the join because the join extends it;
            // afterwards this value is the junction parameter searched for below.
            nux_domain(acc.get(), d);
            NUX_SPLINE *out = nullptr;
            ASSERT_EQ(0, NUXI_joinOrderedCurves(acc.get(), pieces[i], -1, &out));
            // The result is the spline acc already holds, so out must not be given to a second
            // owner.
            ASSERT_EQ(acc.get(), out);
            if (nux_get_form_bs(acc.get()) == -2)
                nux_set_form_bs_value(acc.get(), 0);
            const nux_mmbox *kept = nux_box(acc.get());
            ASSERT_NE(nullptr, kept);
            Spline fresh(nux_bs_copy(acc.get(), nullptr, nullptr));
            // Marking the box and form as changed makes the copy work both out again, while acc
            // keeps what the join left on it.
            nux_bs_changed(fresh.get(), NUX_CHG_BOX | NUX_CHG_FORM);
            const nux_mmbox *whole = nux_box(fresh.get());
            ASSERT_NE(nullptr, whole);
            for (int q = 0; q < 3; ++q) {
                EXPECT_EQ(whole->min[q], kept->min[q]) << q;
                EXPECT_EQ(whole->max[q], kept->max[q]) << q;
            }
            EXPECT_EQ(nux_get_form_bs(fresh.get()), acc->form);
            // Nodes without a knot are skipped, and the match is exact. With a repeated junction
            // knot, the cursor must be on the first node carrying it.
            const NUX_CNODE *first = acc->node0;
            while (first && !(first->t && *first->t == d[1]))
                first = first->next;
            EXPECT_EQ(first, acc->node);
        }
        // The last arc returns to the origin, so the finished loop must be recorded as closed.
        EXPECT_EQ(1, acc->form);
    }
}

TEST_F(NuxiJoin, RefusalsInTheOrderOfTheChecks)
{
    Spline a(nuxijoinT_line(0, 0, 1, 0)), b(nuxijoinT_line(1, 0, 2, 0));
    Spline per(nux_bs_copy(a.get(), nullptr, nullptr));
    // Only the form flag is changed; the geometry is still the open line, so the refusal depends
    // on the flag alone.
    per->form = 2;
    const double P[2] = {1, 0}, Q[2] = {2, 0};
    Spline flat(nux_bs_line_2pt(P, Q, 2));
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(-1, NUXI_joinCurves(a.get(), a.get(), 0, 1, &out));
    EXPECT_EQ(-2, NUXI_joinCurves(per.get(), b.get(), 0, 1, &out));
    EXPECT_EQ(-3, NUXI_joinCurves(a.get(), flat.get(), 0, 1, &out));
    EXPECT_EQ(-1, NUXI_joinOrderedCurves(per.get(), b.get(), 0, &out));
    EXPECT_EQ(-2, NUXI_joinOrderedCurves(a.get(), flat.get(), 0, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1, a->n); // refused joins change nothing
}

TEST_F(NuxiJoin, LowerDegreeIsRaisedInPlace)
{
    Spline a(nuxijoinT_line(0, 0, 1, 1));
    Spline c(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 2, 0, 3, 0, 0}, 3, false));
    NUX_SPLINE *before = c.get();
    NUXI_makeDegreeCompatible(a.get(), c.get());
    EXPECT_EQ(3, a->m);
    EXPECT_EQ(3, c->m);
    EXPECT_EQ(before, c.get());
    double M[3], d[2];
    nux_domain(a.get(), d);
    nux_eval1_0(0.5 * (d[0] + d[1]), a.get(), M);
    EXPECT_NEAR(0.5, M[0], 1e-12);
    EXPECT_NEAR(0.5, M[1], 1e-12);
}

TEST_F(NuxiJoin, AListOfChainedSegmentsEndsAsOneSpline)
{
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    // Out of order and one reversed.
    nux_add_link(l, nuxijoinT_line(2, 0, 3, 0), 1);
    nux_add_link(l, nuxijoinT_line(1, 0, 0, 0), 1);
    nux_add_link(l, nuxijoinT_line(1, 0, 2, 0), 1);
    // The segments 2 to 3, 1 to 0 and 1 to 2 chain into one spline of length 3.
    ASSERT_EQ(0, NUXI_joinCurveList(&l, 0, 0));
    ASSERT_EQ(1, l->length);
    NUX_SPLINE *j = static_cast<NUX_SPLINE *>(l->link0->ob);
    const NuxijoinEnds e = nuxijoinT_ends(j);
    // The direction of the joined chain is left open: 0 to 3 and 3 to 0 both pass.
    EXPECT_NEAR(3.0, std::fabs(e.e[0] - e.s[0]), 1e-12);
    nux_delete(&l);

    NUX_LIST *one = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(one, nuxijoinT_line(0, 0, 1, 0), 1);
    EXPECT_EQ(-3, NUXI_joinCurveList(&one, 0, 0));
    nux_delete(&one);
    NUX_LIST *none = nullptr;
    EXPECT_EQ(-1, NUXI_joinCurveList(&none, 0, 0));
}

TEST_F(NuxiJoin, SplinesOfACurveAreOrientedIntoAChain)
{
    // The splines run 1 to 0, 1 to 2 and 3 to 2. Turning the first and third gives 0 to 1, 1 to 2,
    // 2 to 3 without changing their order in the curve.
    Curve c(nux_crv_bs(nuxijoinT_line(1, 0, 0, 0)));
    nux_crv_app_bs(c.get(), nuxijoinT_line(1, 0, 2, 0));
    nux_crv_app_bs(c.get(), nuxijoinT_line(3, 0, 2, 0));
    ASSERT_EQ(0, NUXI_orientSplines(c.get()));
    NUX_SPLINE *s = c->bs0;
    for (int i = 0; i < 3; ++i, s = s->next) {
        const NuxijoinEnds e = nuxijoinT_ends(s);
        EXPECT_NEAR(double(i), e.s[0], 1e-12) << i;
        EXPECT_NEAR(double(i + 1), e.e[0], 1e-12) << i;
    }
    // The ends nearest each other are x = 1 and x = 5, so no choice of directions can make a
    // chain.
    Curve gap(nux_crv_bs(nuxijoinT_line(0, 0, 1, 0)));
    nux_crv_app_bs(gap.get(), nuxijoinT_line(5, 0, 6, 0));
    EXPECT_EQ(-1, NUXI_orientSplines(gap.get()));
}

} // namespace
