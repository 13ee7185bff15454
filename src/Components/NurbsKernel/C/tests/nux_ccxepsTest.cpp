// Curve/curve intersection within a tolerance: the special-case road
// through the closed-form span solvers, the unify pass over records at one
// parameter, and the pair stack of the span-tree walks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_ccxTestUtil.h"

namespace {

struct CcxEps : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Tolerance header whose special-case road is run once.
struct CcxEpsPair : nuxtest::XccPair {
    using nuxtest::XccPair::XccPair;
    int run()
    {
        int st = -1;
        const int handled = nux_x_bs_bs_spec_eps(h, &st);
        EXPECT_EQ(st, 0);
        return handled;
    }
};

double ccxeps_dist(const double *P, const double *Q)
{
    return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]));
}

void ccxeps_point(NUX_SPLINE *bs, double t, double *P)
{
    P[0] = P[1] = P[2] = 0.0;
    nux_eval_bs_0(t, bs, P);
}

// Every record's points lie on their curves, s on crvA, within eps.
void ccxeps_check_on(const CcxEpsPair &X)
{
    NUX_SPLINE *A = static_cast<NUX_CURVE *>(X.h->crvA)->bs0, *B = static_cast<NUX_CURVE *>(X.h->crvB)->bs0;
    for (NUX_CCXD_EPS *r : X.recs()) {
        double P[3], Q[3];
        ccxeps_point(A, r->s, P);
        ccxeps_point(B, r->t, Q);
        EXPECT_LT(ccxeps_dist(P, r->A), 1e-9) << "s " << r->s;
        EXPECT_LT(ccxeps_dist(Q, r->B), 1e-9) << "t " << r->t;
        EXPECT_LE(r->dist, X.h->eps + NUX_tol_dist);
    }
}

// Full circle of radius 1 about the origin, four rational quadratic arcs.
NUX_SPLINE *ccxeps_circle()
{
    const double w = std::sqrt(0.5);
    NUX_SPLINE *c = nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4},
                                         {1, 0, 1, 1, 1, w, 0, 1, 1, -1, 1, w, -1, 0, 1, -1, -1, w, 0, -1, 1,
                                          1, -1, w, 1, 0, 1},
                                         2, true);
    c->ctype = 3;
    return c;
}

// Two-span cubic wave through x in [-2, 2] near y = 0.
NUX_SPLINE *ccxeps_wave()
{
    return nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2},
                                {-2, 0.1, -1.2, -0.2, -0.4, 0.2, 0.4, -0.2, 1.2, 0.2, 2, -0.1}, 2, false);
}

TEST_F(CcxEps, SegmentPairs)
{
    // Crossing: one record at the crossing, apart on both sides.
    CcxEpsPair X(nuxtest::make_spline(1, {0, 2}, {0, 0, 2, 2}, 2, false),
                 nuxtest::make_spline(1, {0, 1}, {0, 2, 2, 0}, 2, false), 0.1);
    EXPECT_EQ(X.run(), 1);
    auto r = X.recs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0]->s, 1.0, 1e-12);
    EXPECT_NEAR(r[0]->t, 0.5, 1e-12);
    EXPECT_EQ(r[0]->dist, 0.0);
    ccxeps_check_on(X);
    nux_Hcc_unify_eps(X.h);
    EXPECT_EQ(r[0]->from, 1);
    EXPECT_EQ(r[0]->to, 1);

    // Collinear overlap [1, 2]: records at both ends, shared between.
    CcxEpsPair O(nuxtest::make_spline(1, {0, 2}, {0, 0, 2, 0}, 2, false),
                 nuxtest::make_spline(1, {0, 2}, {1, 0, 3, 0}, 2, false), 0.1);
    EXPECT_EQ(O.run(), 1);
    nux_Hcc_unify_eps(O.h);
    auto o = O.recs();
    ASSERT_GE(o.size(), 2u);
    EXPECT_NEAR(o.front()->s, 1.0, 1e-12);
    EXPECT_NEAR(o.back()->s, 2.0, 1e-12);
    EXPECT_EQ(o.front()->to, 0);
    EXPECT_EQ(o.back()->from, 0);
    ccxeps_check_on(O);

    // Far apart: handled, nothing found.
    CcxEpsPair F(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 0}, 2, false),
                 nuxtest::make_spline(1, {0, 1}, {0, 1, 1, 1}, 2, false), 0.1);
    EXPECT_EQ(F.run(), 1);
    EXPECT_TRUE(F.recs().empty());
}

// A segment against a two-span cubic, either way round: the same
// crossings with s always on crvA; the cubic's current node is kept.
TEST_F(CcxEps, SegmentAgainstSplineEitherWay)
{
    CcxEpsPair X(nuxtest::make_spline(1, {0, 4}, {-2, 0, 2, 0}, 2, false), ccxeps_wave(), 0.01);
    NUX_SPLINE *wave = static_cast<NUX_CURVE *>(X.h->crvB)->bs0;
    NUX_CNODE *cursor = wave->node0->next;
    wave->node = cursor;
    EXPECT_EQ(X.run(), 1);
    EXPECT_EQ(wave->node, cursor);
    auto r = X.recs();
    ccxeps_check_on(X);

    CcxEpsPair Y(ccxeps_wave(), nuxtest::make_spline(1, {0, 4}, {-2, 0, 2, 0}, 2, false), 0.01);
    EXPECT_EQ(Y.run(), 1);
    auto q = Y.recs();
    ccxeps_check_on(Y);
    ASSERT_EQ(r.size(), q.size());
    ASSERT_GE(r.size(), 3u); // the wave crosses y = 0 three times
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_LT(std::fabs(r[i]->A[1]), 0.01);
        // Same crossings, parameters exchanged (ring orders differ by curve).
        bool found = false;
        for (NUX_CCXD_EPS *p : q)
            found |= std::fabs(p->s - r[i]->t) < 1e-8 && std::fabs(p->t - r[i]->s) < 1e-8;
        EXPECT_TRUE(found) << r[i]->s;
    }
}

// A circle against a non-special spline goes arc span by arc span; either
// way round the records sit on the unit circle and on the wave.
TEST_F(CcxEps, CircleAgainstSpline)
{
    for (int circleFirst = 0; circleFirst < 2; ++circleFirst) {
        CcxEpsPair X(circleFirst ? ccxeps_circle() : ccxeps_wave(), circleFirst ? ccxeps_wave() : ccxeps_circle(),
                     0.01);
        EXPECT_EQ(X.run(), 1);
        auto r = X.recs();
        ccxeps_check_on(X);
        // The wave crosses the circle once near (-1, y) and once near (1, y).
        bool left = false, right = false;
        for (NUX_CCXD_EPS *p : r) {
            const double *C = circleFirst ? p->A : p->B;
            EXPECT_NEAR(std::hypot(C[0], C[1]), 1.0, 0.011);
            left |= C[0] < -0.9;
            right |= C[0] > 0.9;
        }
        EXPECT_TRUE(left && right) << circleFirst;
    }
}

TEST_F(CcxEps, NotSpecialAndMultiSpanLines)
{
    // Two curved cubics: not special, ring untouched.
    CcxEpsPair X(ccxeps_wave(), ccxeps_wave(), 0.1);
    EXPECT_EQ(X.run(), 0);
    EXPECT_TRUE(X.recs().empty());
    // A line of two spans has no linear parameter along its chord: not
    // a segment for the closed-form solvers.
    NUX_SPLINE *line2 = nuxtest::make_spline(1, {0, 1, 3}, {0, 0, 1, 0, 2, 0}, 2, false);
    line2->ctype = 1;
    CcxEpsPair Y(line2, ccxeps_wave(), 0.1);
    EXPECT_EQ(Y.run(), 0);
    // A circle of ctype 0 is an ordinary spline.
    NUX_SPLINE *c = ccxeps_circle();
    c->ctype = 0;
    CcxEpsPair Z(c, ccxeps_wave(), 0.1);
    EXPECT_EQ(Z.run(), 0);
}

// Unify pass: records at one parameter take the stronger from / to
// (0 over 1 over -1) and share the knot flag; across the seam only on a
// closed crvA.
struct UnifyCase {
    const char *name;
    bool closed;
    double s1, s2;
    int from1, to1, knot1, from2, to2, knot2;
    int efrom1, eto1, eknot1, efrom2, eto2, eknot2;
};

TEST_F(CcxEps, UnifyTable)
{
    const UnifyCase cases[] = {
        {"same s, 0 wins over -1", false, 1.0, 1.0, -1, 1, 0, 0, -1, 1, 0, 1, 1, 0, 1, 1},
        {"same s, 1 wins over -1", false, 1.0, 1.0, 1, -1, 0, -1, 1, 0, 1, 1, 0, 1, 1, 0},
        {"within knot tol", false, 1.0, 1.0 + 1e-11, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"different s untouched", false, 1.0, 1.5, -1, 1, 1, 0, 0, 0, -1, 1, 1, 0, 0, 0},
        {"seam of closed curve", true, 0.0, 4.0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1},
        {"seam of open curve", false, 0.0, 4.0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0},
    };
    for (const UnifyCase &c : cases) {
        // crvA: the unit circle over [0, 4], closed or cut open.
        NUX_SPLINE *circle = ccxeps_circle();
        nuxtest::Curve crv(nux_crv_bs(circle));
        nux_set_form_crv_value(crv.get(), c.closed ? 1 : 0);
        nuxtest::Curve other(nux_crv_bs(ccxeps_wave()));
        NUX_XCC_HEADER *h = nux_bld_ccxh_eps(crv.get(), other.get(), 0.1, nullptr);
        const double P[3] = {0, 0, 0};
        NUX_CCXD_EPS *r1 = nux_bld_ccxd_eps(nullptr, nullptr, c.s1, 0, P, P, 0, 0, 2);
        NUX_CCXD_EPS *r2 = nux_bld_ccxd_eps(r1, r1, c.s2, 0, P, P, 0, 0, 2);
        h->ccxd0 = r1;
        ASSERT_EQ(r1->next, r2);
        r1->from = c.from1, r1->to = c.to1, r1->at_s_knot = c.knot1;
        r2->from = c.from2, r2->to = c.to2, r2->at_s_knot = c.knot2;
        nux_Hcc_unify_eps(h);
        EXPECT_EQ(r1->from, c.efrom1) << c.name;
        EXPECT_EQ(r1->to, c.eto1) << c.name;
        EXPECT_EQ(r1->at_s_knot, c.eknot1) << c.name;
        EXPECT_EQ(r2->from, c.efrom2) << c.name;
        EXPECT_EQ(r2->to, c.eto2) << c.name;
        EXPECT_EQ(r2->at_s_knot, c.eknot2) << c.name;
        nux_db_ccxh_eps(&h);
    }
}

TEST_F(CcxEps, PairStackHoldsNodes)
{
    nuxtest::Curve crv(nux_crv_bs(ccxeps_wave()));
    nux_box(crv.get()); // cached on the curve, not the tree's
    nuxtest::MemCount mem;
    NUX_SCV_TR *root = nux_scv_tr_init(crv.get());
    ASSERT_NE(root, nullptr);
    NUX_SCV_TR *kids[2] = {nullptr, nullptr};
    ASSERT_EQ(nux_scv_tr_spl(root, nullptr, kids, 2), 2);
    NUX_CCX_CELL *stack = nullptr;
    EXPECT_EQ(nux_ccx_push(root, root, &stack), 1);
    EXPECT_EQ(nux_ccx_push(kids[0], kids[1], &stack), 1);
    EXPECT_EQ(root->keep, 2);
    EXPECT_EQ(kids[0]->keep, 1);
    // A held root is not freed.
    nux_scv_tr_del(root, 2);
    NUX_SCV_TR *a = nullptr, *b = nullptr;
    ASSERT_EQ(nux_ccx_pop(&a, &b, &stack), 1);
    EXPECT_EQ(a, kids[0]);
    EXPECT_EQ(b, kids[1]);
    EXPECT_EQ(kids[0]->keep, 0);
    ASSERT_EQ(nux_ccx_pop(&a, &b, &stack), 1);
    EXPECT_EQ(a, root);
    EXPECT_EQ(root->keep, 0);
    EXPECT_EQ(nux_ccx_pop(&a, &b, &stack), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(stack, nullptr);
    nux_scv_tr_del(root, 2);
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(CcxEps, SpecialRoadFreesWhatItTakes)
{
    CcxEpsPair X(ccxeps_circle(), ccxeps_wave(), 0.01);
    CcxEpsPair Y(nuxtest::make_spline(1, {0, 4}, {-2, 0, 2, 0}, 2, false), ccxeps_wave(), 0.01);
    // The first run fills the Bezier store and the splines' cached boxes.
    X.run();
    Y.run();
    nux_db_ccxdl_eps(&X.h->ccxd0);
    nux_db_ccxdl_eps(&Y.h->ccxd0);
    nuxtest::MemCount mem;
    X.run();
    Y.run();
    const int kept = static_cast<int>(X.recs().size() + Y.recs().size());
    nux_db_ccxdl_eps(&X.h->ccxd0);
    nux_db_ccxdl_eps(&Y.h->ccxd0);
    EXPECT_GT(kept, 0);
    EXPECT_EQ(mem.blocks(), 0);
}

} // namespace
