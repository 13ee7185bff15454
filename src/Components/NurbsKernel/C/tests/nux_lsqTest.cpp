// Constrained least-squares systems: declarations, numbering, rows and
// their submission, the solve, row builders and free-standing maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "nux_lsqTestUtil.h"

using namespace nuxtest;

namespace {

// Builds small constrained least-squares systems over splines and tensor-product maps, solves them
// and checks control values, statuses and the stored matrix. The usual order is to create a system
// on an object, declare unknowns fixed, free or merged, number them with nux_mvls_fix, enter soft
// and hard rows, and solve, which writes the control points back into the object. Model 0 has one
// unknown per coordinate and model 1 one per whole point. This holder frees its system at scope
// end but not the object, so the spline must be declared first and can be read afterwards.
struct Sys {
    NUX_MVLS *s = nullptr;
    int st = -1;
    Sys(void *ob, int model) { s = nux_mvls_ob(ob, model, &st); }
    ~Sys() { nux_mvls_db(&s, nullptr); }
};

// Component 0 is quadratic and the others cubic, so a spline of degree 3 can match them without
// residual.
double poly(double t, int c) { return c == 0 ? 1 + t - 0.5 * t * t : 2 * t * t * t - t; }

// Soft samples of poly on [0, 1] at count parameters.
void add_samples(NUX_MVLS *s, int dim, int count, double w = 1.0)
{
    // Parameters are interval midpoints, so the ends are not sampled: with count 40 they run from
    // 0.0125 to 0.9875.
    for (int i = 0; i < count; ++i) {
        const double t[1] = {(i + 0.5) / count};
        double P[3] = {poly(t[0], 0), poly(t[0], 1), 0.0};
        int st = 0;
        nux_mvls_at_pt_s(s, P, 0, t, w, &st);
        // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
        ASSERT_EQ(st, 0);
        (void)dim;
    }
}

TEST(NuxLsqSystem, CreationChecksObjectsAndModels)
{
    // Degree 3 on 4 spans gives 3 + 4 = 7 control points. The two splines differ only in
    // dimension, 2 against 3, which model 0 accepts and model 1 does not.
    Spline a(clamped(3, 4, 2, 0, 1, [](int, int) { return 0.0; }));
    Spline b(clamped(3, 4, 3, 0, 1, [](int, int) { return 0.0; }));
    int st = -1;
    void *two[2] = {a.get(), b.get()};
    EXPECT_EQ(nux_mvls_obs(two, 2, 1, &st), nullptr);
    EXPECT_EQ(st, 2) << "model 1 needs one dimension";
    // An object count of 0 and an unknown model number share status 3.
    EXPECT_EQ(nux_mvls_obs(two, 0, 0, &st), nullptr);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(nux_mvls_obs(two, 2, 5, &st), nullptr);
    EXPECT_EQ(st, 3);
    double notob[4] = {};
    void *bad[1] = {notob};
    EXPECT_EQ(nux_mvls_obs(bad, 1, 0, &st), nullptr);
    EXPECT_EQ(st, 1);
    NUX_MVLS *s = nux_mvls_obs(two, 2, 0, &st);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(st, 0);
    // Unknowns are numbered object by object, so the second spline starts after the 7 * 2 = 14
    // coordinates of the first, and 35 exist in all.
    EXPECT_EQ(s->nrx, 7 * 2 + 7 * 3);
    EXPECT_EQ(s->rx0_ob[1], 14);
    EXPECT_EQ(nux_mvls_aob(s, 1), b.get());
    EXPECT_EQ(nux_mvls_aob(s, 2), nullptr);
    EXPECT_EQ(nux_mvls_aob_index(s, b.get()), 1);
    EXPECT_EQ(nux_mvls_aob_index(s, notob), -1);
    EXPECT_EQ(nux_mvls_unused_hard_freedom(s), -1) << "no equation system yet";
    int idxc[2] = {2, 1};
    // Point 2, coordinate 1 of the second object: the object's start 14, plus two whole points of
    // 3, plus 1, gives 21.
    EXPECT_EQ(nux_mvls_rx_of_mxi(s, 1, idxc, &st), 14 + 2 * 3 + 1);
    nux_mvls_db(&s, &st);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(st, 0);
}

TEST(NuxLsqSystem, AllFixedLeavesNothingToNumber)
{
    Spline a(clamped(2, 2, 2, 0, 1, [](int, int) { return 0.0; }));
    Sys S(a.get(), 0);
    int st = 0;
    // Fixing the whole object leaves no free unknown, which the numbering step reports as status
    // 1.
    nux_mvls_con_mvs(S.s, 0, &st);
    nux_mvls_fix(S.s, &st);
    EXPECT_EQ(st, 1);
}

// Soft point and derivative rows of a curve go a short road when nothing
// aliases their unknowns; it must leave the very normal block, right side
// and solution of the general road (rows added term by term and then
// submitted), with fixed and merged control points in play too.
TEST(NuxLsqRows, CurveSoftRowsMatchTheGeneralRoad)
{
    struct Case {
        const char *name;
        int model;
        int variant; /* 0 plain, 1 first control point fixed, 2 ends merged */
        double ybig; /* scale of the y values */
        int stride = 1; /* parameters visited as i * stride mod 401 */
    };
    /* A huge y coordinate sends its rows, and only those, down the general
     * road where the basis values are small against it. Rows out of
     * parameter order jump spans back and forth, past what the short road
     * keeps of the last span. */
    const Case cases[] = {{"whole points", 1, 0, 1.0},      {"whole points, fixed", 1, 1, 1.0},
                          {"whole points, merged", 1, 2, 1.0}, {"coordinates", 0, 0, 1.0},
                          {"coordinates, fixed", 0, 1, 1.0},  {"coordinates, merged", 0, 2, 1.0},
                          {"coordinates, huge y", 0, 0, 1e14}, {"whole points, descending", 1, 0, 1.0, 400},
                          {"whole points, strided", 1, 0, 1.0, 14}, {"coordinates, strided", 0, 1, 1.0, 27}};
    // 401 is prime, so every stride in the table visits each of the 401 parameters exactly once.
    // Stride 400 acts as -1: the order is 0, 400, 399 and so on down to 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The start values are not all zero: the first point is (0, -0.05, -0.1), so when it is
        // fixed its terms really do change the right side.
        auto cp = [](int i, int k) { return 0.1 * i * (k + 1) - 0.05 * k; };
        Spline a(clamped(3, 30, 3, 0, 1, cp)), b(clamped(3, 30, 3, 0, 1, cp));
        Sys A(a.get(), c.model), B(b.get(), c.model);
        int st = 0;
        // Both systems get the same declarations, and these have to precede nux_mvls_fix, which
        // turns them into the numbering of the free unknowns.
        for (Sys *S : {&A, &B}) {
            if (c.variant == 1) {
                int i0 = 0;
                nux_mvls_con_mx(S->s, 0, &i0, &st);
            } else if (c.variant == 2) {
                nux_mvls_eq_wrap_bnd(S->s, 0, 0, 1, &st);
                ASSERT_EQ(st, 0);
            }
            nux_mvls_fix(S->s, &st);
            ASSERT_EQ(st, 0);
        }
        const int dim = 3, ord0[1] = {0}, ord1[1] = {1}, ord1left[1] = {-1};
        /* Its status: the largest of the coordinate rows', as the row
         * builders answer. */
        auto general = [&](const double *V, const double *t, const int *ord, double w) {
            int worst = 0;
            // A whole-point row carries all three right sides at once, so model 1 needs one pass
            // where model 0 needs one row per coordinate.
            for (int k = 0; k < (c.model == 1 ? 1 : dim); ++k) {
                if (c.model == 1)
                    nux_mvls_peq_c1(B.s, V);
                else
                    nux_mvls_peq_c0(B.s, V[k]);
                // The order within a row is the right side first, then the basis terms, then the
                // submission that adds the finished row to the system.
                nux_mvls_peq_dPi(B.s, 1.0, 0, t, ord, k, &st);
                nux_mvls_submit_sc(B.s, w, &st);
                worst = std::max(worst, st);
            }
            return worst;
        };
        // Rows enter both systems in the same order. Floating-point sums depend on that order, and
        // the comparisons below allow no tolerance.
        for (int j = 0; j <= 400; ++j) {
            const int i = j * c.stride % 401;
            const double t[1] = {i / 400.0};
            const double P[3] = {std::cos(3 * t[0]), c.ybig * std::sin(2 * t[0]), t[0] * t[0]};
            nux_mvls_at_pt_s(A.s, P, 0, t, 1.0, &st);
            ASSERT_EQ(st, general(P, t, ord0, 1.0)) << i;
            /* Every other slope row is a left limit (some parameters are knots). */
            const double Z[3] = {0, 0, 0};
            const int *ordS = j % 2 ? ord1left : ord1;
            nux_mvls_sc_dp(A.s, 1.0, Z, 0, t, ordS, 1e-6, &st);
            ASSERT_EQ(st, general(Z, t, ordS, 1e-6)) << i;
        }
        const NUX_LSEQ *qa = A.s->lseq, *qb = B.s->lseq;
        ASSERT_EQ(qa->nfr, qb->nfr);
        for (int u = 0; u < qa->nfr; ++u) {
            for (int v = 0; v <= u; ++v) {
                // An entry that the storage does not hold comes back as a null pointer and stands
                // for zero, so the two sides may differ in which zeros they store. Only the lower
                // triangle is read, v up to u.
                const double *ea = nux_smat_q_dp(qa->A, u, v), *eb = nux_smat_q_dp(qb->A, u, v);
                ASSERT_EQ(ea ? *ea : 0.0, eb ? *eb : 0.0) << u << "," << v;
            }
            for (int k = 0; k < qa->vdim; ++k)
                ASSERT_EQ(qa->rhs[u][k], qb->rhs[u][k]) << u;
        }
        nux_mvls_solve(A.s, &st);
        ASSERT_EQ(st, 0);
        nux_mvls_solve(B.s, &st);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(cps(a.get()), cps(b.get()));
    }
}

// Without rows that couple the coordinates, whole-point unknowns (model 1)
// and per-coordinate ones (model 0) give one minimiser: the fitter takes
// the smaller system when no direction row is asked for.
TEST(NuxLsqRows, WholePointAndCoordinateModelsAgreeWithoutCouplingRows)
{
    auto cp = [](int, int) { return 0.0; };
    // 3 + 12 = 15 control points make 15 unknowns in model 1 and 45 in model 0. Systems of
    // different size round differently, hence the tolerance of 1e-11 at the end instead of
    // equality.
    Spline a(clamped(3, 12, 3, 0, 1, cp)), b(clamped(3, 12, 3, 0, 1, cp));
    Sys A(a.get(), 1), B(b.get(), 0);
    int st = 0;
    for (Sys *S : {&A, &B}) {
        nux_mvls_fix(S->s, &st);
        ASSERT_EQ(st, 0);
        const double t0[1] = {0.0}, t1[1] = {1.0}, P0[3] = {1, 0, 0.5}, P1[3] = {-1, 2, 0};
        // The end points are hard rows, and the loop below runs from 1 to 299 so that parameters 0
        // and 1 are not also sampled softly.
        nux_mvls_at_pt_h(S->s, P0, 0, t0, &st);
        ASSERT_EQ(st, 0);
        nux_mvls_at_pt_h(S->s, P1, 0, t1, &st);
        ASSERT_EQ(st, 0);
        const int ord1[1] = {1};
        const double Z[3] = {0, 0, 0};
        for (int i = 1; i < 300; ++i) {
            const double t[1] = {i / 300.0};
            const double P[3] = {std::cos(4 * t[0]), std::sin(3 * t[0]) + t[0], 0.5 - t[0] * t[0]};
            nux_mvls_at_pt_s(S->s, P, 0, t, 1.0, &st);
            ASSERT_EQ(st, 0);
            // A weak pull of the first derivative towards zero. It treats each coordinate alike
            // and by itself, so it does not couple them.
            nux_mvls_sc_dp(S->s, 1.0, Z, 0, t, ord1, 1e-4, &st);
            ASSERT_EQ(st, 0);
        }
        nux_mvls_solve(S->s, &st);
        ASSERT_EQ(st, 0);
    }
    const std::vector<double> pa = cps(a.get()), pb = cps(b.get());
    ASSERT_EQ(pa.size(), pb.size());
    for (size_t i = 0; i < pa.size(); ++i)
        EXPECT_NEAR(pa[i], pb[i], 1e-11) << i;
}

// Dense (form 7) and sparse (form 1) storage give one solution: a fit
// with 26 free unknowns, then the same fit with the first unknown fixed
// at its optimum (25 free).
TEST(NuxLsqSolve, DenseAndSparseStorageAgree)
{
    Spline a(clamped(3, 23, 1, 0, 1, [](int, int) { return 0.0; }));
    ASSERT_EQ(a->n + a->m, 26);
    // Each call makes a new system on the same spline and leaves its solution there, so a later
    // call starts from the earlier result.
    auto fit = [&](bool fix_first) {
        Sys S(a.get(), 1);
        int st = 0;
        if (fix_first) {
            int i0 = 0;
            nux_mvls_con_mx(S.s, 0, &i0, &st);
        }
        nux_mvls_fix(S.s, &st);
        // The storage form follows the number of free unknowns: 26 give form 2 here and 25 give
        // form 7.
        EXPECT_EQ(S.s->lseq->A->form, fix_first ? 7 : 2);
        EXPECT_EQ(S.s->nfree, fix_first ? 25 : 26);
        for (int i = 0; i < 200; ++i) {
            const double t[1] = {i / 199.0};
            // The fast cosine term varies from sample to sample, so the spline cannot follow the
            // data and the fit keeps a true residual to minimise.
            double P[1] = {std::sin(6 * t[0]) + 0.01 * std::cos(97.0 * i)};
            nux_mvls_at_pt_s(S.s, P, 0, t, 1.0, &st);
        }
        nux_mvls_solve(S.s, &st);
        EXPECT_EQ(st, 0);
        return cps(a.get());
    };
    // The free fit must run first. The second call fixes the first unknown at whatever value the
    // spline then holds, and only the optimum found here makes both solutions equal.
    const auto sparse = fit(false);
    const auto dense = fit(true);
    ASSERT_EQ(sparse.size(), dense.size());
    for (size_t i = 0; i < sparse.size(); ++i)
        EXPECT_NEAR(sparse[i], dense[i], 1e-12) << i;
}

TEST(NuxLsqSolve, ModelsAgreeAndReproduceAPolynomial)
{
    // A cubic reproduces the cubic polynomial exactly, whether the
    // unknowns are points (model 1) or coordinates (model 0).
    for (int model = 0; model <= 1; ++model) {
        Spline a(clamped(3, 4, 2, 0, 1, [](int, int) { return 0.0; }));
        Sys S(a.get(), model);
        int st = 0;
        nux_mvls_fix(S.s, &st);
        ASSERT_EQ(st, 0);
        add_samples(S.s, 2, 40);
        nux_mvls_solve(S.s, &st);
        ASSERT_EQ(st, 0);
        // The check parameters include 0 and 1, which add_samples does not visit, so the ends are
        // tested as well.
        for (int i = 0; i <= 20; ++i) {
            double P[2];
            nux_eval_bs_0(i / 20.0, a.get(), P);
            EXPECT_NEAR(P[0], poly(i / 20.0, 0), 1e-12);
            EXPECT_NEAR(P[1], poly(i / 20.0, 1), 1e-12);
        }
    }
}

TEST(NuxLsqSolve, RationalBasisReproducesARationalCurve)
{
    // Control points and weights of a rational quadratic; samples of it are
    // fitted with the weights held: the points come back.
    auto pw = [](int i, int c) {
        const double P[4][3] = {{0, 0, 1}, {1, 2, 0.5}, {3, 1, 2}, {4, 0, 1}};
        return P[i][c];
    };
    Spline ref(clamped(2, 2, 2, 0, 1, pw, true));
    // The start curve has the weights of the reference but zero points. Component 2 is the weight
    // here, and different weights would give another basis and other points.
    Spline a(clamped(2, 2, 2, 0, 1, [&](int i, int c) { return c == 2 ? pw(i, 2) : 0.0; }, true));
    Sys S(a.get(), 1);
    int st = 0;
    nux_mvls_fix(S.s, &st);
    for (int i = 0; i < 30; ++i) {
        const double t[1] = {i / 29.0};
        double P[2];
        // The samples are evaluated on the rational reference curve, so an exact solution exists
        // and the residual vanishes.
        nux_eval_bs_0(t[0], ref.get(), P);
        nux_mvls_at_pt_s(S.s, P, 0, t, 1.0, &st);
    }
    nux_mvls_solve(S.s, &st);
    ASSERT_EQ(st, 0);
    const auto got = cps(a.get()), want = cps(ref.get());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-11);
}

TEST(NuxLsqDeclare, WrapAndEqualities)
{
    Spline a(clamped(3, 4, 2, 0, 1, [](int i, int c) { return i + 10.0 * c; }));
    {
        Sys S(a.get(), 0);
        int st = 0;
        // A wrap of 4 is more than degree 3 allows. The refusal must leave the map untouched, so
        // every entry still reads -2, the mark of a free unknown before numbering.
        nux_mvls_eq_wrap_bnd(S.s, 0, 0, 4, &st);
        EXPECT_EQ(st, 1) << "count above the degree";
        for (int r = 0; r < S.s->nrx; ++r)
            EXPECT_EQ(S.s->rmap[r], -2);
        nux_mvls_eq_wrap_bnd(S.s, 0, 0, 1, &st);
        EXPECT_EQ(st, 0);
        nux_mvls_fix(S.s, &st);
        // Joining the first and last of 7 points leaves 6 free ones with 2 coordinates each. Point
        // 6 begins at entry 6 * 2 = 12, so entries 0 and 12 share one number, as do 1 and 13.
        EXPECT_EQ(S.s->nfree, 2 * 6);
        EXPECT_EQ(S.s->rmap[0], S.s->rmap[12]);
        EXPECT_EQ(S.s->rmap[1], S.s->rmap[13]);
        add_samples(S.s, 2, 30);
        nux_mvls_solve(S.s, &st);
        ASSERT_EQ(st, 0);
        const auto v = cps(a.get());
        // Exact equality is right here: both points receive the value of the same unknown.
        EXPECT_EQ(v[0], v[12]);
        EXPECT_EQ(v[1], v[13]);
    }
    {
        Sys S(a.get(), 1);
        int st = 0;
        int i2 = 2;
        nux_mvls_con_mx(S.s, 0, &i2, &st);
        // The value is changed after point 2 was fixed, which shows that the merge below reads the
        // control point as it stands then, not as it stood when it was fixed.
        a->node0->next->next->Pw[0] = 42.0;
        const int ia[1] = {1}, ib[1] = {2}, ic[1] = {3};
        nux_mvls_eq_mxi(S.s, 0, ia, 0, ib, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(a->node0->next->Pw[0], 42.0) << "free takes the fixed value";
        EXPECT_EQ(S.s->rmap[1], -1);
        // The first merge has turned point 1 into a fixed one (-1), so the same call now meets two
        // fixed points and is refused.
        nux_mvls_eq_mxi(S.s, 0, ia, 0, ib, &st);
        EXPECT_EQ(st, -2) << "two fixed";
        const int i0[1] = {0}, i4[1] = {4}, i5[1] = {5};
        // This makes point 5 a link to point 4. A link cannot be merged again, so the next call
        // with 0 and 5 fails.
        nux_mvls_eq_mxi(S.s, 0, i4, 0, i5, &st);
        nux_mvls_eq_mxi(S.s, 0, i0, 0, i5, &st);
        EXPECT_EQ(st, -1) << "free against a link";
        nux_mvls_eq_mxi(S.s, 0, ic, 0, i4, &st);
        EXPECT_EQ(st, 0);
        // Before numbering, an entry of 0 or more names the unknown it is linked to. Point 5 now
        // leads to 4 and 4 to 3, and nux_mvls_fix has to follow the whole chain to give them one
        // number.
        EXPECT_EQ(S.s->rmap[4], 3);
        nux_mvls_fix(S.s, &st);
        EXPECT_EQ(S.s->rmap[5], S.s->rmap[3]) << "one group, one free unknown";
    }
}

TEST(NuxLsqDeclare, InfluenceRangeOfAParameter)
{
    // The domain [0, 4] has 4 unit spans. At 1.5 the curve is in the second span, where degree 3
    // gives points 1 to 4 influence.
    Spline a(clamped(3, 4, 1, 0, 4, [](int, int) { return 0.0; }));
    Sys S(a.get(), 0);
    NUX_CV_RANK r{};
    int st = -9;
    nux_mvs_cv_rank(S.s->mvs[0], 1.5, 0, 4, &r, 0, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 4);
    // With room for only 2 points the range shrinks to two neighbours; the point of largest
    // influence is 2 or 3.
    nux_mvs_cv_rank(S.s->mvs[0], 1.5, 0, 2, &r, 0, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(r.last - r.first, 1);
    EXPECT_TRUE(r.largest == 2 || r.largest == 3);
    nux_mvs_cv_rank(S.s->mvs[0], 1.5, 0, 0, &r, 0, &st);
    EXPECT_EQ(st, -2);
    nux_mvls_con_mvs(S.s, 0, &st);
    // Although 4 points are allowed, only one basis function is nonzero at the clamped start. Just
    // point 0 goes back from fixed (-1) to free (-2).
    EXPECT_EQ(nux_mvls_var_bs_t(S.s, 0, 0, 0.0, 4), 1) << "only the first point at the start";
    EXPECT_EQ(S.s->rmap[0], -2);
    EXPECT_EQ(S.s->rmap[1], -1);
}

TEST(NuxLsqRows, SubmissionStatuses)
{
    Spline a(clamped(1, 2, 1, 0, 1, [](int i, int) { return (double)i; }));
    Sys S(a.get(), 0);
    int st = 0;
    int i0 = 0;
    // The control values are 0, 1 and 2. Fixing the first leaves two free unknowns and a known
    // value of 0 for the rows below.
    nux_mvls_con_mx(S.s, 0, &i0, &st);
    nux_mvls_fix(S.s, &st);
    ASSERT_EQ(S.s->nfree, 2);
    nux_mvls_submit_sc(S.s, 1.0, &st);
    EXPECT_EQ(st, 1) << "empty row, zero right side";
    nux_mvls_peq_c0(S.s, 3.0);
    nux_mvls_submit_sc(S.s, 1.0, &st);
    EXPECT_EQ(st, 2) << "0 = 3 cannot hold";
    // the fixed unknown alone goes to the right side: 1 * P0 = 0 with P0 = 0
    const int ic[2] = {0, 0};
    nux_mvls_peq_mxi(S.s, 1.0, 0, ic, &st);
    // After the fixed term has moved over, the row has no unknowns and a zero right side. It is
    // redundant, not contradictory, so the status is 1 and not 2.
    nux_mvls_submit_hc(S.s, &st);
    EXPECT_EQ(st, 1);
    // one unknown named twice: one entry, summed
    const int i1[2] = {1, 0};
    nux_mvls_peq_mxi(S.s, 1.5, 0, i1, &st);
    nux_mvls_peq_mxi(S.s, 0.5, 0, i1, &st);
    EXPECT_EQ(S.s->lseq->nent, 1);
    EXPECT_EQ(S.s->lseq->coef[0], 2.0);
    // Clearing must also reset the slot of each unknown used. The -1 says that unknown 0 has no
    // entry in the row, so the next use starts a new one.
    nux_lseq_clear_cond(S.s->lseq, &st);
    EXPECT_EQ(S.s->lseq->nent, 0);
    EXPECT_EQ(S.s->lseq->slot[0], -1);
}

TEST(NuxLsqRows, HardFreedomAndRefusedRows)
{
    Spline a(clamped(1, 2, 1, 0, 1, [](int i, int) { return (double)i; }));
    Sys S(a.get(), 1);
    int st = 0;
    nux_mvls_fix(S.s, &st);
    ASSERT_EQ(S.s->nfree, 3);
    for (int i = 0; i < 3; ++i) {
        const double t[1] = {i * 0.5}, P[1] = {5.0 + i};
        // The parameters 0, 0.5 and 1 are the knots of this degree 1 spline, where the curve
        // equals its control points. Three rows therefore use up all three unknowns.
        nux_mvls_at_pt_h(S.s, P, 0, t, &st);
        EXPECT_EQ(st, 0);
    }
    EXPECT_EQ(nux_mvls_unused_hard_freedom(S.s), 0);
    EXPECT_EQ(nux_mvls_used_hard_freedom(S.s), 3);
    // square hard system: interpolation without Lagrange rows
    Sys T(a.get(), 1);
    nux_mvls_fix(T.s, &st);
    for (int i = 0; i < 3; ++i) {
        const double t[1] = {i * 0.5}, P[1] = {5.0 + i * i};
        nux_mvls_at_pt_h(T.s, P, 0, t, &st);
    }
    nux_mvls_solve(T.s, &st);
    EXPECT_EQ(st, 0);
    // With as many hard rows as unknowns, the system stays at 3 rows instead of growing to 3
    // unknowns plus 3 multipliers.
    EXPECT_EQ(T.s->lseq->rows, 3);
    // The right sides 5 + i * i are 5, 6 and 9 and become the control points directly. S is on the
    // same spline but has not been solved, so its 5, 6, 7 have not been written.
    EXPECT_EQ(cps(a.get()), (std::vector<double>{5, 6, 9}));
    // a fourth hard row is refused, and the solve does not hide it
    const double t4[1] = {0.25}, P4[1] = {0.0};
    nux_mvls_at_pt_h(S.s, P4, 0, t4, &st);
    EXPECT_EQ(st, 3);
    // The three accepted rows alone could be solved, so status 1 comes from the remembered
    // refusal. The spline must keep the values that T wrote.
    nux_mvls_solve(S.s, &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(cps(a.get()), (std::vector<double>{5, 6, 9})) << "nothing written";
}

TEST(NuxLsqSolve, DependentHardRowsFailAndZeroStartsAgain)
{
    Spline a(clamped(2, 2, 1, 0, 1, [](int i, int) { return (double)i; }));
    const auto before = cps(a.get());
    Sys S(a.get(), 1);
    int st = 0;
    nux_mvls_fix(S.s, &st);
    add_samples(S.s, 1, 20);
    const double t[1] = {0.3}, P[1] = {1.0}, P2[1] = {2.0};
    const int o[1] = {0};
    nux_mvls_at_pt_h(S.s, P, 0, t, &st);
    // This row says 2 * C(0.3) = 2, the previous row doubled. It does not contradict it and is
    // accepted on entry; the dependence only shows in the solve, which must then leave the control
    // points alone.
    nux_mvls_hc_dp(S.s, 2.0, P2, 0, t, o, &st);
    EXPECT_EQ(st, 0);
    nux_mvls_solve(S.s, &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(cps(a.get()), before);
    // Zeroing drops the rows and the failure but keeps the numbering, so the samples and the hard
    // row are entered again without another nux_mvls_fix.
    nux_mvls_zero(S.s, &st);
    add_samples(S.s, 1, 20);
    nux_mvls_at_pt_h(S.s, P, 0, t, &st);
    nux_mvls_solve(S.s, &st);
    ASSERT_EQ(st, 0);
    double Q[1];
    nux_eval_bs_0(0.3, a.get(), Q);
    EXPECT_NEAR(Q[0], 1.0, 1e-12);
}

int g_polls = 0;
// Counts its calls and returns nonzero, which asks for an abort at every poll.
int abort_hook()
{
    ++g_polls;
    return 1;
}

TEST(NuxLsqRows, AbortIsPolledAfterHardRowsAndEveryHundredthSoftRow)
{
    Spline a(clamped(3, 4, 1, 0, 1, [](int, int) { return 0.0; }));
    Sys S(a.get(), 1);
    int st = 0;
    nux_mvls_fix(S.s, &st);
    // The hook is a global pointer. It is saved here and put back before the checks, or later
    // tests would run with the aborting hook.
    nux_check_abort_fn old = nux_check_abort_func;
    nux_check_abort_func = abort_hook;
    g_polls = 0;
    int n911 = 0;
    for (int i = 0; i < 200; ++i) {
        const double t[1] = {i / 199.0}, P[1] = {1.0};
        nux_mvls_at_pt_s(S.s, P, 0, t, 1.0, &st);
        // The 100th and the 200th soft row report 911 and the calls between do not, so a status of
        // 911 does not stick to the system. The hard row adds the third poll.
        n911 += st == 911;
    }
    const double t[1] = {0.5}, P[1] = {1.0};
    nux_mvls_at_pt_h(S.s, P, 0, t, &st);
    nux_check_abort_func = old;
    EXPECT_EQ(n911, 2);
    EXPECT_EQ(g_polls, 3);
    EXPECT_EQ(st, 911);
    EXPECT_EQ(nux_mvls_used_hard_freedom(S.s), 1) << "the row stays";
}

TEST(NuxLsqBuilders, PointRowsPerModel)
{
    Spline a(clamped(3, 4, 3, 0, 1, [](int, int) { return 0.0; }));
    const double t[1] = {0.5}, P[3] = {1, 2, 3};
    for (int model = 0; model <= 1; ++model) {
        Sys S(a.get(), model);
        int st = 0;
        nux_mvls_fix(S.s, &st);
        nux_mvls_at_pt_h(S.s, P, 0, t, &st);
        EXPECT_EQ(st, 0);
        // One point condition costs three hard rows with coordinate unknowns and a single row with
        // whole-point unknowns, where the three coordinates sit side by side in the right side.
        EXPECT_EQ(nux_mvls_used_hard_freedom(S.s), model == 0 ? 3 : 1);
        if (model == 1) {
            // Hard rows follow the free unknowns, so the first one has index nfree; column 2 holds
            // the z value 3.
            EXPECT_EQ(S.s->lseq->rhs[S.s->nfree][2], 3.0);
        }
    }
}

// Per-coordinate point and derivative rows share one span and basis; the
// system must come out as the one built coordinate by coordinate through
// nux_mvls_peq_dPi, to the bit, with knots of every multiplicity, a
// parameter on a knot and both sides of it.
TEST(NuxLsqBuilders, SharedBasisRowsMatchCoordinateRows)
{
    const std::vector<double> kn = {0, 0, 0, 0.2, 0.2, 0.45, 0.7, 0.7, 0.7, 1, 1, 1};
    // 12 knots with degree 3 give 12 - 3 + 1 = 10 control points, because the end knots are
    // repeated 3 times here, not 4.
    const int ncp = (int)kn.size() - 3 + 1;
    std::vector<double> zero((size_t)ncp * 3, 0.0);
    auto solved = [&](bool shared) {
        Spline a(make_spline(3, kn, zero, 3, false));
        Sys S(a.get(), 0);
        int st = 0;
        nux_mvls_fix(S.s, &st);
        EXPECT_EQ(st, 0);
        auto row = [&](const double *P, double t, int ord, const double *w) {
            const double tt[1] = {t};
            const int oo[1] = {ord};
            if (shared) {
                if (w)
                    nux_mvls_sc_dp(S.s, 1.0, P, 0, tt, oo, *w, &st);
                else
                    nux_mvls_hc_dp(S.s, 1.0, P, 0, tt, oo, &st);
                EXPECT_EQ(st, 0);
                return;
            }
            for (int c = 0; c < 3; ++c) {
                // The scalar right side is written straight into the row before the basis terms
                // are added, with one row per coordinate.
                S.s->lseq->crhs[0] = P[c];
                nux_mvls_peq_dPi(S.s, 1.0, 0, tt, oo, c, &st);
                EXPECT_EQ(st, 0);
                if (w)
                    nux_mvls_submit_sc(S.s, *w, &st);
                else
                    nux_mvls_submit_hc(S.s, &st);
                EXPECT_EQ(st, 0);
            }
        };
        const double P0[3] = {0.5, -1, 2};
        row(P0, 0.0, 0, nullptr);
        for (int i = 1; i < 60; ++i) {
            // Sample 30 would fall on 0.5 and is moved to the simple knot 0.45.
            const double t = i == 30 ? 0.45 : i / 60.0;
            const double P[3] = {std::sin(3 * t), t * t - 0.3, std::cos(t) * 0.25};
            const double w = 1.0 + 0.01 * i;
            row(P, t, 0, &w);
        }
        const double zeroV[3] = {0, 0, 0};
        const double small = 1e-6;
        // 0.2 and 0.7 are knots, so order 1 and order -1 take the slope from different spans
        // there. At 0.7 the knot is as multiple as the degree, and the two slopes may truly
        // differ.
        for (double t : {0.1, 0.2, 0.33, 0.7, 0.95}) {
            row(zeroV, t, 1, &small);
            row(zeroV, t, -1, &small);
        }
        const double P1[3] = {1, 0.25, -0.5};
        row(P1, 1.0, 0, nullptr);
        nux_mvls_solve(S.s, &st);
        EXPECT_EQ(st, 0);
        return cps(a.get());
    };
    const std::vector<double> old = solved(false), now = solved(true);
    ASSERT_EQ(old.size(), now.size());
    // Comparing bytes is stricter than ==, which would let 0.0 pass for -0.0.
    for (size_t i = 0; i < old.size(); ++i)
        EXPECT_EQ(std::memcmp(&old[i], &now[i], sizeof(double)), 0) << "control value " << i;
}

TEST(NuxLsqBuilders, ParallelRowsAndTheirRefusals)
{
    Spline a(clamped(3, 4, 3, 0, 1, [](int, int) { return 0.0; }));
    const double t[1] = {0.25};
    const int o1[1] = {1};
    Sys S(a.get(), 0);
    int st = 0;
    nux_mvls_fix(S.s, &st);
    const double z5[3] = {0, 0, 5}, zero[3] = {0, 0, 0};
    // Being parallel to a direction in space takes two conditions, since the length stays free. A
    // zero direction gives no condition, so the second call succeeds and adds no row.
    nux_mvls_parallel_h(S.s, 0, t, o1, z5, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nux_mvls_used_hard_freedom(S.s), 2);
    nux_mvls_parallel_h(S.s, 0, t, o1, zero, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nux_mvls_used_hard_freedom(S.s), 2);
    Sys M(a.get(), 1);
    nux_mvls_fix(M.s, &st);
    // Parallelism ties coordinates to one another. A whole-point row applies the same coefficients
    // to every coordinate and cannot express that, so model 1 refuses and adds nothing.
    nux_mvls_parallel_h(M.s, 0, t, o1, z5, &st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(nux_mvls_used_hard_freedom(M.s), 0);
    Spline d4(clamped(2, 2, 4, 0, 1, [](int, int) { return 0.0; }));
    Sys F(d4.get(), 0);
    nux_mvls_fix(F.s, &st);
    const double T4[4] = {1, 0, 0, 0};
    // The tangent row is refused with -3 for a curve of dimension 4.
    nux_mvls_bs_T_h(F.s, 0, t, T4, &st);
    EXPECT_EQ(st, -3);
    int p = 2, m[2] = {2, 2}, n[2] = {1, 1};
    (void)p;
    NUX_MVS *map = nux_mvs_of_npar_spline(2, m, n, 3, &st);
    void *items[1] = {map};
    const int labels[1] = {2};
    NUX_MVLS *G = nux_mvls_labeled_obs(items, labels, 1, 0, &st);
    ASSERT_NE(G, nullptr);
    nux_mvls_fix(G, &st);
    const double uv[2] = {0.5, 0.5};
    nux_mvls_bs_T_h(G, 0, uv, z5, &st);
    EXPECT_EQ(st, -2) << "not a B-spline";
    // The system is built on the map but does not own it, so both are freed, the system first.
    nux_mvls_db(&G, nullptr);
    nux_mvs_db(&map, nullptr);
}

// Hard tangent, plane and line rows hold after the solve.
TEST(NuxLsqBuilders, GeometricConditionsHoldAfterSolve)
{
    Spline a(clamped(3, 5, 3, 0, 1, [](int, int) { return 0.0; }));
    Sys S(a.get(), 0);
    int st = 0;
    nux_mvls_fix(S.s, &st);
    for (int i = 0; i < 40; ++i) {
        const double t[1] = {i / 39.0};
        const double P[3] = {t[0], std::sin(3 * t[0]), t[0] * t[0]};
        nux_mvls_at_pt_s(S.s, P, 0, t, 1.0, &st);
    }
    // A tangent along (1, 1, 0) means equal x and y slopes and no z slope. The samples alone would
    // ask for about (1, 2.48, 0.4) at 0.2.
    const double t1[1] = {0.2}, T[3] = {1, 1, 0};
    nux_mvls_bs_T_h(S.s, 0, t1, T, &st);
    EXPECT_EQ(st, 0);
    // The plane is z = 0.3, while the samples have z = 0.25 at 0.5, so the hard row must win over
    // the soft ones.
    const double t2[1] = {0.5}, Q[3] = {0, 0, 0.3}, N[3] = {0, 0, 1};
    nux_mvls_on_plane_h(S.s, 0, t2, Q, N, &st);
    EXPECT_EQ(st, 0);
    // The line runs along x through (1, 1, 1): y and z must both be 1 and x stays free for the
    // fit.
    const double t3[1] = {0.8}, Q3[3] = {1, 1, 1}, L[3] = {1, 0, 0};
    nux_mvls_on_line_h(S.s, 0, t3, Q3, L, &st);
    EXPECT_EQ(st, 0);
    nux_mvls_solve(S.s, &st);
    ASSERT_EQ(st, 0);
    double P[3], D[3];
    nux_eval_bs_1(0.2, a.get(), P, D);
    EXPECT_NEAR(D[0], D[1], 1e-9);
    EXPECT_NEAR(D[2], 0.0, 1e-9);
    nux_eval_bs_0(0.5, a.get(), P);
    EXPECT_NEAR(P[2], 0.3, 1e-12);
    nux_eval_bs_0(0.8, a.get(), P);
    EXPECT_NEAR(P[1], 1.0, 1e-12);
    EXPECT_NEAR(P[2], 1.0, 1e-12);
}

TEST(NuxLsqBuilders, PolygonSmoothingCoefficients)
{
    // order 2 on 5 control points: 3 rows (1, -2, 1) / sqrt(6), weight w / 5
    Spline a(clamped(4, 1, 1, 0, 1, [](int, int) { return 0.0; }));
    Sys S(a.get(), 1);
    int st = 0;
    nux_mvls_fix(S.s, &st);
    nux_mvls_haze_pgon(S.s, 0, 5.0, 2, 0, &st);
    EXPECT_EQ(st, 0);
    // normal matrix entry (u, v) = sum of 2 * (w / 5) * c_i c_j over rows
    std::vector<double> N(25, 0.0);
    // The divisor makes the row a unit vector, as 1 + 4 + 1 = 6. With w = 5 the factor w / 5 is 1,
    // so entry (2, 2), which all three rows touch, is 2 * (1 + 4 + 1) / 6 = 2.
    const double c[3] = {1 / std::sqrt(6.0), -2 / std::sqrt(6.0), 1 / std::sqrt(6.0)};
    for (int j = 0; j < 3; ++j)
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                N[(size_t)(j + p) * 5 + j + q] += 2.0 * c[p] * c[q];
    for (int u = 0; u < 5; ++u)
        for (int v = 0; v <= u; ++v) {
            // Entries such as (3, 0) lie outside the reach of any row; a null pointer there
            // matches the expected 0.
            double *e = nux_smat_q_dp(S.s->lseq->A, u, v);
            EXPECT_NEAR(e ? *e : 0.0, N[(size_t)u * 5 + v], 1e-15) << u << "," << v;
        }
    // order 3 on a 3 x 3 net adds nothing
    int m[2] = {2, 2}, n[2] = {1, 1};
    NUX_MVS *map = nux_mvs_of_npar_spline(2, m, n, 1, &st);
    void *items[1] = {map};
    const int labels[1] = {2};
    NUX_MVLS *G = nux_mvls_labeled_obs(items, labels, 1, 1, &st);
    nux_mvls_fix(G, &st);
    // A third difference needs four points in a line and the net has three in each direction. That
    // is no error: the status is 0 and the system stays empty.
    nux_mvls_haze_pgon(G, 0, 1.0, 3, 0, &st);
    EXPECT_EQ(st, 0);
    for (int u = 0; u < 9; ++u)
        EXPECT_EQ(G->lseq->rhs[u][0], 0.0);
    // An entry counts as empty when it is not stored or when it is stored as zero.
    int empty = 1;
    for (int u = 0; u < 9; ++u)
        for (int v = 0; v <= u; ++v)
            if (double *e = nux_smat_q_dp(G->lseq->A, u, v); e && *e != 0.0)
                empty = 0;
    EXPECT_EQ(empty, 1);
    nux_mvls_db(&G, nullptr);
    nux_mvs_db(&map, nullptr);
}

TEST(NuxLsqBuilders, KeepInPlace)
{
    Spline a(clamped(2, 3, 2, 0, 1, [](int i, int c) { return i * 1.5 + c; }));
    const auto before = cps(a.get());
    {
        Sys S(a.get(), 1);
        int st = 0;
        nux_mvls_fix(S.s, &st);
        nux_mvls_haze_same(S.s, 0, 0.0, &st);
        EXPECT_EQ(S.s->lseq->rhs[0][0], 0.0) << "weight 0 adds nothing";
        // One hard point cannot determine five control points. The small weight towards the
        // present positions settles the rest while hardly resisting the hard row.
        nux_mvls_haze_same(S.s, 0, 1e-3, &st);
        EXPECT_EQ(st, 0);
        const double t[1] = {0.5}, P[2] = {10, 10};
        nux_mvls_at_pt_h(S.s, P, 0, t, &st);
        nux_mvls_solve(S.s, &st);
        ASSERT_EQ(st, 0);
        double Q[2];
        nux_eval_bs_0(0.5, a.get(), Q);
        EXPECT_NEAR(Q[0], 10.0, 1e-12);
        const auto after = cps(a.get());
        // Of the 5 points only 1 to 3 act at 0.5, in the middle of three spans. Point 0 has only
        // its keep-in-place row, so it comes back exactly.
        EXPECT_EQ(after[0], before[0]) << "far from the hard point nothing moves much";
    }
    {
        Sys S(a.get(), 1);
        int st = 0;
        nux_mvls_con_mvs(S.s, 0, &st);
        int i0 = 0;
        // Everything is fixed first and then point 0 alone is freed, so the keep-in-place rows
        // must cope with points that have no free unknown.
        nux_mvls_var_mx(S.s, 0, &i0, &st);
        nux_mvls_fix(S.s, &st);
        nux_mvls_haze_same(S.s, 0, 1.0, &st);
        EXPECT_EQ(st, 0);
    }
}

TEST(NuxLsqMaps, CreationKnotsAndIdentity)
{
    int st = -1;
    const int m3[3] = {2, 2, 2}, n3[3] = {1, 1, 1};
    // Degree 2 on 1 span gives 3 points per direction and 27 in all. Knots are indexed so that 0
    // is the start of the domain, with the repeated end knots at negative indices.
    NUX_MVS *map = nux_mvs_of_npar_spline(3, m3, n3, 3, &st);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(nux_mvs_num_Pw(map), 27);
    EXPECT_EQ(map->kn[0][-1], 0.0);
    EXPECT_EQ(map->kn[0][0], 0.0);
    EXPECT_EQ(map->kn[0][1], 1.0);
    EXPECT_EQ(map->kn[0][2], 1.0);
    nux_set_mvs_ident(map);
    const double t[3] = {0.3, 0.7, 0.1};
    const int o0[3] = {0, 0, 0}, ou[3] = {1, 0, 0};
    double P[3];
    nux_mvls_eval_mvs(map, t, o0, P, &st);
    EXPECT_EQ(st, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(P[c], t[c], 1e-15);
    nux_mvls_eval_mvs(map, t, ou, P, &st);
    EXPECT_NEAR(P[0], 1.0, 1e-14);
    EXPECT_NEAR(P[1], 0.0, 1e-14);
    const double dir[3] = {0, 2, 1};
    // The direction is not normalised: on the identity map (0, 2, 1) comes back with its full
    // length.
    nux_mvs_eval_D1_dir(map, t, dir, P);
    EXPECT_NEAR(P[1], 2.0, 1e-14);
    EXPECT_NEAR(P[2], 1.0, 1e-14);
    const double out[3] = {-1.0, 0.5, 0.5};
    nux_mvls_eval_mvs(map, out, o0, P, &st);
    EXPECT_NEAR(P[0], -1.0, 1e-14) << "linear extrapolation with the end span";

    const int m1[1] = {3}, n1[1] = {4};
    NUX_MVS *k = nux_mvs_of_npar_spline(1, m1, n1, 1, &st);
    // Spans have unit length, so the domain is [0, 4]. Degree 3 repeats each end knot 3 times,
    // which puts the first knot at index -2 and explains the shift by 2.
    const double want[9] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    for (int i = -2; i <= 6; ++i)
        EXPECT_EQ(k->kn[0][i], want[i + 2]);

    const int m2[2] = {3, 2}, n2[2] = {2, 3};
    NUX_MVS *two = nux_mvs_of_npar_spline(2, m2, n2, 3, &st);
    for (int f = 0; f < nux_mvs_num_Pw(two); ++f)
        two->Pw[f][2] = 7.0;
    // Two parameters can only define two coordinates. The identity sets x and y and must leave the
    // third at the 7 written above.
    nux_set_mvs_ident(two);
    const double uv[2] = {1.2, 2.5};
    nux_mvls_eval_mvs(two, uv, o0, P, &st);
    EXPECT_NEAR(P[0], 1.2, 1e-14);
    EXPECT_NEAR(P[1], 2.5, 1e-14);
    EXPECT_NEAR(P[2], 7.0, 1e-14);

    // The first argument is the source. A target of another shape is refused with null and keeps
    // its contents.
    EXPECT_EQ(nux_mvs_copy(map, two), nullptr);
    EXPECT_EQ(two->Pw[0][2], 7.0);
    // With no target a new map is made, which the caller has to free.
    NUX_MVS *cp = nux_mvs_copy(two, nullptr);
    ASSERT_NE(cp, nullptr);
    nux_mvls_eval_mvs(cp, uv, o0, P, &st);
    EXPECT_NEAR(P[0], 1.2, 1e-14);
    nux_mvs_db(&cp, nullptr);
    nux_mvs_db(&two, nullptr);
    nux_mvs_db(&k, nullptr);
    nux_mvs_db(&map, &st);
    EXPECT_EQ(map, nullptr);
}

TEST(NuxLsqMaps, DirectionConstraintOnAVolumeMap)
{
    int st = 0;
    const int m3[3] = {2, 2, 2}, n3[3] = {2, 2, 2};
    NUX_MVS *map = nux_mvs_of_npar_spline(3, m3, n3, 3, &st);
    nux_set_mvs_ident(map);
    void *items[1] = {map};
    const int labels[1] = {2};
    NUX_MVLS *S = nux_mvls_labeled_obs(items, labels, 1, 0, &st);
    ASSERT_EQ(st, 0);
    nux_mvls_fix(S, &st);
    // The direction condition alone would leave most of the 4 * 4 * 4 points undetermined; the
    // light pull to the identity positions gives the solve a unique answer.
    nux_mvls_haze_same(S, 0, 1e-4, &st);
    const double t[3] = {1.0, 1.0, 1.0}, d[3] = {1, 0, 0}, V[3] = {1, 1, 0};
    // On the identity map, parameter direction d is sent to (1, 0, 0). The hard rows turn that
    // image parallel to (1, 1, 0), so afterwards x and y of the derivative agree and z is 0.
    nux_mvs3_modify_direction_h(S, 0, t, d, V, &st);
    EXPECT_EQ(st, 0);
    nux_mvls_solve(S, &st);
    ASSERT_EQ(st, 0);
    double D[3];
    nux_mvs_eval_D1_dir(map, t, d, D);
    EXPECT_NEAR(D[0], D[1], 1e-9);
    EXPECT_NEAR(D[2], 0.0, 1e-9);
    nux_mvls_db(&S, nullptr);
    nux_mvs_db(&map, nullptr);
}

} // namespace
