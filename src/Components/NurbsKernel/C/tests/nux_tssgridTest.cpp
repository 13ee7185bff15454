// Grid evaluators: every evaluator against pointwise evaluation on uniform
// and uneven parameter lists, plain and rational surfaces; the Bernstein
// fast path's exact midpoints; and the cases the evaluators decline.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/tessellation/nux_tssgrid.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Rows of three doubles addressed the way the tessellator allocates them.
struct TssGrid {
    int nu, nv;
    std::vector<double> pts;
    std::vector<double *> cells;
    std::vector<double **> rows;
    // The constructor fills the pool with -7.0, the mark untouched() looks for. The pointers in
    // cells and rows aim into this object's own vectors, so a copied TssGrid would still point at
    // the original's storage.
    TssGrid(int nu_, int nv_) : nu(nu_), nv(nv_), pts(static_cast<size_t>(3 * nu_ * nv_), -7.0)
    {
        // Cell i * nv + j points at the three doubles of grid point (i, j). pts already has its
        // full size, so these addresses stay valid.
        for (int i = 0; i < nu * nv; ++i)
            cells.push_back(&pts[static_cast<size_t>(3 * i)]);
        // This runs only after cells is complete, because push_back may move the vector and leave
        // earlier row pointers dangling. With nv = 5, row 2 starts at cell 10, which is pts[30].
        for (int i = 0; i < nu; ++i)
            rows.push_back(&cells[static_cast<size_t>(i * nv)]);
    }
    double ***g() { return rows.data(); }
    // One changed coordinate is enough to answer false. Test surfaces must keep away from the
    // value -7.0, since writing exactly that would go unnoticed.
    bool untouched() const
    {
        for (double x : pts)
            if (x != -7.0)
                return false;
        return true;
    }
};

// Splits each span between neighbouring knots into the given number of equal steps, giving steps *
// (knots.size() - 1) + 1 values. Knots {0, 1, 3} with 2 steps give 0, 0.5, 1, 2, 3.
std::vector<double> tssgrid_uniform(const std::vector<double> &knots, int steps)
{
    std::vector<double> out;
    for (size_t k = 0; k + 1 < knots.size(); ++k) {
        const double h = (knots[k + 1] - knots[k]) / steps;
        // Restarting from the knot keeps rounding from x += h inside one span, so the knots
        // themselves appear exactly in the list.
        double x = knots[k];
        for (int i = 0; i < steps; ++i, x += h)
            out.push_back(x);
    }
    // Each span pushes its start but not its end, so knots are not doubled and the last one has to
    // be added here.
    out.push_back(knots.back());
    return out;
}

// A wavy surface of degrees (mu, mv) with uneven interior knots.
NUX_SURFACE *tssgrid_surface(int mu, int mv, int rat)
{
    // Reduced knot vectors: n + 2m - 1 values, ends repeated m times.
    auto knots = [](int m, const std::vector<double> &inner) {
        // For m = 3 and inner {0, 1, 3} this gives 0, 0, 0, 1, 3, 3, 3: seven values, matching n =
        // 2 spans.
        std::vector<double> k(static_cast<size_t>(m), inner.front());
        for (size_t i = 1; i + 1 < inner.size(); ++i)
            k.push_back(inner[i]);
        for (int i = 0; i < m; ++i)
            k.push_back(inner.back());
        return k;
    };
    // Two spans in u and three in v, which must agree with the 2 and 3 passed to grid_surface
    // below.
    const std::vector<double> ku = {0.0, 1.0, 3.0}, kv = {-1.0, 0.5, 1.0, 2.0};
    return grid_surface(mu, mv, 2, 3, 3, knots(mu, ku), knots(mv, kv), rat, [rat](int i, int j, double *P) {
        P[0] = i + 0.3 * std::sin(j);
        P[1] = j + 0.2 * std::cos(i * 1.7);
        P[2] = std::sin(i * 0.9 + j * 1.3);
        // The fourth coordinate stays between 1.0 and 1.5, so it never reaches zero; for plain
        // surfaces it is not written.
        if (rat)
            P[3] = 1.0 + 0.5 * std::fabs(std::sin(i + 2.0 * j));
    });
}

// The signature shared by the evaluators in the table below: u count and list, v count and list,
// surface, grid. They return 0 on success and -1 when they decline.
typedef int (*TssGridFn)(int, const double *, int, const double *, void *, double ***);

} // namespace

class NuxTssGrid : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Runs 4 evaluators on 5 parameter lists, 4 degree pairs and both kinds of surface, 160 grids in
// all, with nux_eval2_0 as the reference.
TEST_F(NuxTssGrid, EveryEvaluatorAgreesWithPointwiseEvaluation)
{
    const struct {
        const char *name;
        TssGridFn fn;
    } evaluators[] = {{"iso", nux_tss_grid_eval_bs_srf},
                      {"iso_u", nux_tss_grid_eval_bs_srf_u},
                      {"iso_v", nux_tss_grid_eval_bs_srf_v},
                      {"fdiff", nux_tss_grid_eval_fdiff}};
    // These repeat the knots inside tssgrid_surface. If the two drift apart, the uniform lists no
    // longer divide the surface's real spans evenly.
    const std::vector<double> ku = {0.0, 1.0, 3.0}, kv = {-1.0, 0.5, 1.0, 2.0};
    struct Lists {
        const char *name;
        // The lists need not contain the knots or reach the end of the domain: the uneven v list
        // skips the knot 1.0 and stops at 1.7, although the domain runs to 2.0.
        std::vector<double> u, v;
    } const lists[] = {
        {"two steps", tssgrid_uniform(ku, 2), tssgrid_uniform(kv, 2)},
        {"five and three steps", tssgrid_uniform(ku, 5), tssgrid_uniform(kv, 3)},
        {"knots only", ku, kv},
        {"uneven", {0.0, 0.1, 0.7, 1.9, 2.95, 3.0}, {-1.0, -0.2, 0.5, 0.51, 1.7}},
        {"uniform u, uneven v", tssgrid_uniform(ku, 4), {-1.0, 0.0, 2.0}},
    };
    // Every evaluator has to accept each pair in both directions, since a declined call ends the
    // test. Degree 6 would not do, as DeclinedCallsLeaveTheGridUntouched shows.
    const int degrees[][2] = {{3, 3}, {2, 3}, {2, 4}, {5, 2}};
    for (int rat = 0; rat <= 1; ++rat)
        for (const auto &deg : degrees) {
            HeldSrf s(tssgrid_surface(deg[0], deg[1], rat));
            ASSERT_NE(s.s, nullptr);
            for (const auto &L : lists)
                for (const auto &e : evaluators) {
                    const int nu = static_cast<int>(L.u.size()), nv = static_cast<int>(L.v.size());
                    // A fresh grid for each call, so that values left by one evaluator cannot
                    // stand in for another's.
                    TssGrid G(nu, nv);
                    ASSERT_EQ(e.fn(nu, L.u.data(), nv, L.v.data(), s.s, G.g()), 0)
                        << e.name << " " << L.name;
                    for (int i = 0; i < nu; ++i)
                        for (int j = 0; j < nv; ++j) {
                            double P[3];
                            ASSERT_EQ(nux_eval2_0(L.u[static_cast<size_t>(i)], L.v[static_cast<size_t>(j)], s.s, P), 0)
                                << L.u[static_cast<size_t>(i)] << " " << L.v[static_cast<size_t>(j)] << " deg " << deg[0] << deg[1];
                            for (int q = 0; q < 3; ++q)
                                EXPECT_NEAR(G.g()[i][j][q], P[q], 1e-12)
                                    << e.name << " " << L.name << " rat " << rat << " deg " << deg[0] << deg[1]
                                    << " at " << i << "," << j;
                        }
                }
        }
}

// At the middle of a cubic Bezier span the Bernstein weights are 1/8, 3/8, 3/8, 1/8. For the curve
// at u = 0 they give the point (1.5, 1.5 * sqrt(2), 0.5).
TEST_F(NuxTssGrid, TwoStepsPerSpanOnACubicTakeTheExactMidpointCombination)
{
    HeldSrf s(grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i * i * 0.37 + j;
        P[1] = std::sqrt(2.0) * j - i;
        P[2] = (i + 1) * (j + 2) / 7.0;
    }));
    const double u[] = {0, 0.5, 1}, v[] = {0, 0.5, 1};
    TssGrid G(3, 3);
    ASSERT_EQ(nux_tss_grid_eval_bs_srf_u(3, u, 3, v, s.s, G.g()), 0);
    // Curve of constant u = 0 runs over the first column of the net.
    for (int q = 0; q < 3; ++q) {
        const double expect = (0.125 * snode_at(s.s, 0, 0)->Pw[q] + 0.375 * snode_at(s.s, 0, 1)->Pw[q] +
                               0.375 * snode_at(s.s, 0, 2)->Pw[q] + 0.125 * snode_at(s.s, 0, 3)->Pw[q]);
        // EXPECT_DOUBLE_EQ allows four units in the last place for the sum, while the end point
        // below must equal its control point exactly.
        EXPECT_DOUBLE_EQ(G.g()[0][1][q], expect);
        EXPECT_EQ(G.g()[0][0][q], snode_at(s.s, 0, 0)->Pw[q]); // span ends are Bezier end points
    }
}

// A and B are checked right after each refusal. A call that succeeds writes its grid, so the
// accepted call on A has to come last.
TEST_F(NuxTssGrid, DeclinedCallsLeaveTheGridUntouched)
{
    const double u[] = {0, 0.5, 1}, v[] = {0, 0.5, 1, 1.5, 2};
    // Degree 6 where the curves run.
    HeldSrf sv(grid_surface(3, 6, 1, 2, 3, {}, {}, 0, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = i * j; }));
    TssGrid A(3, 5);
    // The _u evaluator walks the u list and runs its curves in v, where this surface has degree 6.
    EXPECT_EQ(nux_tss_grid_eval_bs_srf_u(3, u, 5, v, sv.s, A.g()), -1);
    EXPECT_TRUE(A.untouched());
    EXPECT_EQ(nux_tss_grid_eval_bs_srf(3, u, 5, v, sv.s, A.g()), -1); // nu <= nv: curves run in v
    EXPECT_TRUE(A.untouched());
    EXPECT_EQ(nux_tss_grid_eval_bs_srf_v(3, u, 5, v, sv.s, A.g()), 0); // curves in u are cubic

    // nu > nv iterates over the v list: the u degree decides.
    HeldSrf su(grid_surface(6, 3, 2, 1, 3, {}, {}, 0, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = i - j; }));
    // Five u values against two v values, so the curves run in u, the direction of degree 6 here.
    const double uu[] = {0, 0.5, 1, 1.5, 2}, vv[] = {0, 1};
    TssGrid B(5, 2);
    EXPECT_EQ(nux_tss_grid_eval_bs_srf(5, uu, 2, vv, su.s, B.g()), -1);
    EXPECT_TRUE(B.untouched());
    TssGrid C(3, 3);
    const double u3[] = {0, 1, 2}, v3[] = {0, 0.5, 1};
    EXPECT_EQ(nux_tss_grid_eval_bs_srf(3, u3, 3, v3, su.s, C.g()), 0); // nu == nv: u list, cubic in v

    // Forward differences beyond the order-32 table.
    HeldSrf big(grid_surface(32, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) { P[0] = i, P[1] = j, P[2] = 0; }));
    // Degree 32 means order 33, one past the table.
    const double ub[] = {0, 0.5, 1}, vb[] = {0, 0.5, 1};
    TssGrid D(3, 3);
    EXPECT_EQ(nux_tss_grid_eval_fdiff(3, ub, 3, vb, big.s, D.g()), -1);
    EXPECT_TRUE(D.untouched());

    // Until shared handles exist.
    TssGrid E(3, 3);
    EXPECT_EQ(nux_tss_grid_eval_nuxpp(3, ub, 3, vb, sv.s, E.g()), -1);
    EXPECT_TRUE(E.untouched());
    EXPECT_EQ(nux_tss_grid_eval_bs_srf(3, ub, 3, vb, nullptr, E.g()), -1);
}

// The function answers how many parameters lie strictly inside each span when all spans are evenly
// divided, and 0 otherwise. Its second argument, 0 here, picks the u direction.
TEST_F(NuxTssGrid, SpacingTestCountsInteriorParametersPerSpan)
{
    HeldSrf s(tssgrid_surface(3, 3, 0));
    const std::vector<double> ku = {0.0, 1.0, 3.0};
    // Three steps on each of two spans make 7 values, with 2 interior ones per span.
    EXPECT_EQ(nux_tss_grid_uniform_steps(s.s, 0, 7, tssgrid_uniform(ku, 3).data()), 2);
    EXPECT_EQ(nux_tss_grid_uniform_steps(s.s, 0, 3, ku.data()), 0); // knots only
    // An end value 1e-9 past the last knot spoils the list, whereas the 5e-11 shift of an interior
    // value in the next list is tolerated.
    const double off[] = {0, 0.5, 1, 2, 3.0 + 1e-9};
    EXPECT_EQ(nux_tss_grid_uniform_steps(s.s, 0, 5, off), 0);
    const double near[] = {0, 0.5 + 5e-11, 1, 2, 3};
    EXPECT_EQ(nux_tss_grid_uniform_steps(s.s, 0, 5, near), 1);
    EXPECT_EQ(nux_tss_grid_uniform_steps(s.s, 0, 4, near), 0); // 3 steps over 2 spans
    // A single parameter makes no step at all.
    EXPECT_EQ(nux_tss_grid_uniform_steps(s.s, 0, 1, near), 0);
}
