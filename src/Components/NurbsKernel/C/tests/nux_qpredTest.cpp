// Predicates: tolerance tests on vectors and numbers, point and spline
// questions, and the surface questions (spans, closed and periodic
// directions, collapsed edges, poles).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Runs nux_init before each test body, so the kernel is set up before a test builds a spline or
// surface or asks a question.
struct NuxQPred : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxQPred, DistanceAndLengthBoundsAreInclusive)
{
    // P to Q is a 3-4-5 triangle, so the three measures are exact in doubles: length 5, squared
    // length 25, coordinate sum 7. Each bound is in its function's own measure, which is why
    // nux_q_dist2 is given 25 rather than 5. Q1 adds 1e-6 in z, lengthening the distance by only
    // about 1e-13, and that must already fail.
    const double P[3] = {0, 0, 0}, Q[3] = {3, 4, 0}, Q1[3] = {3, 4, 1e-6};
    EXPECT_EQ(nux_q_dist(P, Q, 5.0, 3), 1); // exactly x apart
    EXPECT_EQ(nux_q_dist(P, Q1, 5.0, 3), 0);
    EXPECT_EQ(nux_q_dist2(P, Q, 25.0, 3), 1);
    EXPECT_EQ(nux_q_dist2(P, Q, 24.999, 3), 0);
    EXPECT_EQ(nux_q_dist1(P, Q, 7.0, 3), 1);
    EXPECT_EQ(nux_q_dist1(P, Q, 6.999, 3), 0);
    EXPECT_EQ(nux_q_len(Q, 5.0, 3), 1);
    EXPECT_EQ(nux_q_len2(Q, 25.0, 3), 1);
    EXPECT_EQ(nux_q_len1(Q, 6.5, 3), 0);
    EXPECT_EQ(nux_q_V_same(Q, Q, 3), 1);
    EXPECT_EQ(nux_q_V_same(Q, Q1, 3), 0);
}

TEST_F(NuxQPred, ParallelVectorsAndNullVectors)
{
    const double Z[3] = {0, 0, 0}, A[3] = {1, 2, 3}, B[3] = {2, 4, 6}, C[3] = {-1, -2, -3},
                 D[3] = {3, -1, 0};
    // A null first vector gives 3, even when the second is null too; 2 means only the second is
    // null. Callers that test for nonzero would therefore take null vectors as parallel, so the
    // codes must be told apart. Opposite directions give -1.
    EXPECT_EQ(nux_q_V_parallel_tol(Z, Z, 0.01, 3), 3);
    EXPECT_EQ(nux_q_V_parallel_tol(Z, B, 0.01, 3), 3);
    EXPECT_EQ(nux_q_V_parallel_tol(A, Z, 0.01, 3), 2);
    EXPECT_EQ(nux_q_V_parallel(A, B, 3), 1);
    EXPECT_EQ(nux_q_V_parallel(A, C, 3), -1);
    EXPECT_EQ(nux_q_V_parallel(A, D, 3), 0);
}

TEST_F(NuxQPred, BetweenAndDigits)
{
    const double e = 0.1;
    // The tolerance widens the interval at both ends: with e = 0.1, the range 1 to 2 accepts 0.9
    // and 2.1 but not 2.2.
    EXPECT_EQ(nux_q_between(1.0 - e, 1.0, 2.0, e), 1);
    EXPECT_EQ(nux_q_between(2.0 + e, 2.0, 1.0, e), 1); // ends exchanged
    EXPECT_EQ(nux_q_between(2.0 + 2 * e, 1.0, 2.0, e), 0);
    // More digits mean a tighter comparison: 1 and 1.001 agree at 2 digits but not at 4. The pairs
    // with 0.0 check that the test still works where a purely relative difference would not. Zero
    // digits is the exception to the order, being a bound close to machine precision: 1e-15 passes
    // and 1e-14 fails.
    struct {
        double a, b;
        int digits, want;
    } cases[] = {{1.0, 1.001, 2, 1}, {1.0, 1.001, 4, 0}, {0.0, 1e-5, 4, 1}, {0.0, 1e-3, 4, 0},
                 {5.0, 5.0, 9, 1},   {1.0, 1.0 + 1e-15, 0, 1}, {1.0, 1.0 + 1e-14, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(nux_q_feq(c.a, c.b, c.digits), c.want) << c.a << " " << c.b << " " << c.digits;
}

TEST_F(NuxQPred, ParallelogramsApartByAGap)
{
    const double e = 0.01;
    const double O1[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    for (double gap : {0.5 * e, 2.0 * e}) {
        // The second unit square starts just past the first one's edge at x = 1, so the shortest
        // distance is the gap itself: 0.005 is within e = 0.01 and 0.02 is not.
        const double O2[3] = {1.0 + gap, 0, 0};
        EXPECT_EQ(nux_q_prl_prl_eps(O1, U, V, 1, 1, nullptr, O2, U, V, 1, 1, nullptr, e),
                  gap < e ? 1 : 0)
            << gap;
    }
    // A square hovering above the other within e, and far above it.
    const double O3[3] = {0.2, 0.2, 0.5 * e}, O4[3] = {0.2, 0.2, 3.0};
    // The small square spans 0.2 to 0.7 in x and y, strictly inside the unit square when seen from
    // above. No outlines cross there, so closeness has to be found against the face, not just
    // between edges.
    EXPECT_EQ(nux_q_prl_prl_eps(O1, U, V, 1, 1, nullptr, O3, U, V, 0.5, 0.5, nullptr, e), 1);
    EXPECT_EQ(nux_q_prl_prl_eps(O1, U, V, 1, 1, nullptr, O4, U, V, 0.5, 0.5, nullptr, e), 0);
}

TEST_F(NuxQPred, PointPredicates)
{
    const double A[3] = {1, 1, 1}, P0[3] = {0, 0, 0}, P1[3] = {1, 0, 0}, P2[3] = {2, 0, 0},
                 T[3] = {0, 1, 0};
    // 2 stands for points that coincide within the distance tolerance, 1 for a true line. The last
    // call below repeats a triangle with that tolerance raised to 10, larger than the whole
    // triangle, and the answer changes from 0 to 2.
    EXPECT_EQ(nux_q_collinear(A, A, A, 0.01, 1e-6, 3), 2);
    EXPECT_EQ(nux_q_collinear(P0, P1, P2, 0.01, 1e-6, 3), 1);
    EXPECT_EQ(nux_q_collinear(P0, P2, P1, 0.01, 1e-6, 3), 1); // middle point given last
    EXPECT_EQ(nux_q_collinear(P0, P1, T, 0.01, 1e-6, 3), 0);
    EXPECT_EQ(nux_q_collinear(P0, P1, T, 0.01, 10.0, 3), 2);
    int flag = -1;
    EXPECT_EQ(nux_q_3pt_colin(P0, P1, P2, 3, &flag), 1);
    EXPECT_EQ(flag, 0);
    // First and last point are the same, so a line through the three exists trivially. The answer
    // is still 1, and the flag is what separates this case from three distinct points.
    EXPECT_EQ(nux_q_3pt_colin(P0, T, P0, 3, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(nux_q_3pt_colin(P0, T, P2, 3, &flag), 0);

    const double sq[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    EXPECT_EQ(nux_q_convex_4pt(sq[0], sq[1], sq[2], sq[3]), 4);
    // Taking the corners in the order 0, 2, 1, 3 makes the two diagonals into sides, and they
    // cross at (0.5, 0.5).
    EXPECT_EQ(nux_q_convex_4pt(sq[0], sq[2], sq[1], sq[3]), 0); // bow-tie
    EXPECT_EQ(nux_q_convex_4pt(sq[0], sq[0], sq[2], sq[3]), 3); // a corner collapsed
    EXPECT_EQ(nux_q_copln_4pt(sq[0], sq[1], sq[2], sq[3]), 1);
    EXPECT_EQ(nux_q_copln_4pt(sq[0], sq[1], sq[2], A), 0);

    const double D1[3] = {1, 0, 0}, D3[3] = {-1, 0, 0}, off[3] = {1, 1e-3, 0};
    // D3 points backwards along the line and is still accepted, so end directions count up to
    // sign. The next two calls break one condition each: a middle point 1e-3 off the line, then an
    // end direction across it.
    EXPECT_EQ(nux_q_line_3pt(P0, D1, P1, P2, D3, 1e-6, 3), 1);
    EXPECT_EQ(nux_q_line_3pt(P0, D1, off, P2, D3, 1e-6, 3), 0);
    EXPECT_EQ(nux_q_line_3pt(P0, D1, P1, P2, T, 1e-6, 3), 0);

    double N[3];
    const double B1[3] = {0, 2, 0}, B2[3] = {1, 2, 0}, B3[3] = {1, 2, 1}, Z1[3] = {3, 0, 0};
    // Parallel lines at y = 0 and y = 2 fix a plane, whose normal is checked up to sign. The
    // failures have separate codes: 0 for skew lines, -1 when both lie on one line and leave the
    // plane open, -2 when the point pairs coincide and give no lines.
    EXPECT_EQ(nux_q_ln2_copln(P0, P2, B1, B2, N), 1);
    EXPECT_NEAR(std::fabs(N[2]), 1.0, 1e-15);
    EXPECT_EQ(nux_q_ln2_copln(P0, P2, B2, B3, N), 0);
    EXPECT_EQ(nux_q_ln2_copln(P0, P2, P1, Z1, N), -1);
    EXPECT_EQ(nux_q_ln2_copln(P0, P0, P1, P1, N), -2);
}

TEST_F(NuxQPred, SplineSameReversedAndKnots)
{
    // A cubic with uneven knots and its reversed copy.
    const std::vector<double> k = {0, 0, 0, 1, 3, 3, 3};
    const std::vector<double> pts = {0, 0, 1, 2, 2, 2, 3, 0, 4, 1};
    std::vector<double> rk, rp;
    // Reversal mirrors the knots within the range 0 to 3 as well as turning the points round: 0 0
    // 0 1 3 3 3 becomes 0 0 0 2 3 3 3. Without the mirroring the uneven interior knot would make
    // it a different curve.
    for (size_t i = k.size(); i-- > 0;)
        rk.push_back(3.0 - k[i]);
    for (size_t i = pts.size() / 2; i-- > 0;) {
        rp.push_back(pts[2 * i]);
        rp.push_back(pts[2 * i + 1]);
    }
    Spline a(make_spline(3, k, pts, 2, false)), b(make_spline(3, rk, rp, 2, false)),
        c(make_spline(3, k, pts, 2, false));
    int out = 7;
    EXPECT_EQ(nux_q_bs_same(a.p, b.p, 1e-12, &out), -1);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(nux_q_bs_same(a.p, c.p, 0.0, &out), 1);
    EXPECT_EQ(out, 1);
    c.p->node0->next->Pw[1] += 1e-3;
    EXPECT_EQ(nux_q_bs_same(a.p, c.p, 1e-6, &out), 0);
    EXPECT_EQ(out, 0);
    out = 7;
    // A null spline returns 0 like a mismatch but leaves out untouched, hence the reset to 7
    // beforehand. A real mismatch does write 0.
    EXPECT_EQ(nux_q_bs_same(nullptr, c.p, 1e-6, &out), 0);
    EXPECT_EQ(out, 7);

    // -1 and 1 mark the start and end of the range, 0 anything else, even an interior knot such as
    // 1.0. Null has its own code, -2.
    EXPECT_EQ(nux_q_bs_endknot(a.p, 0.0), -1);
    EXPECT_EQ(nux_q_bs_endknot(a.p, 3.0), 1);
    EXPECT_EQ(nux_q_bs_endknot(a.p, 1.0), 0);
    EXPECT_EQ(nux_q_bs_endknot(nullptr, 1.0), -2);
    EXPECT_EQ(nux_q_bs_at_knot(1.0 + 1e-11, a.p), 1);
    EXPECT_EQ(nux_q_bs_at_knot(2.0, a.p), 0);

    // Forward from the last knot group runs off the chain.
    a.p->node = a.p->node0;
    // Each call moves the cursor a.p->node, so these checks depend on their order. Equal knots are
    // passed as one group: from 0 0 0 to 1, then to 3, and the failing third step leaves the
    // cursor on the last node.
    EXPECT_EQ(nux_bs_node_next(a.p, 1), 1);
    EXPECT_EQ(*a.p->node->t, 1.0);
    EXPECT_EQ(nux_bs_node_next(a.p, 1), 1);
    EXPECT_EQ(*a.p->node->t, 3.0);
    EXPECT_EQ(nux_bs_node_next(a.p, 1), 0);
    EXPECT_EQ(a.p->node->next, nullptr);
    EXPECT_EQ(nux_bs_node_next(a.p, 2), -1);
}

TEST_F(NuxQPred, CurvatureDeviationCodes)
{
    int code = -1;
    // The code tells apart results that share a value: deviation 0 comes with 2 when both
    // curvatures are nearly flat, even with opposite signs, and with 1 when they nearly agree. One
    // flat side against a curved one gives the full deviation 1 and code 4.
    EXPECT_EQ(nux_q_vda_G2_deviation(1e-4, -1e-4, 0.1, 100.0, 0, &code), 0.0);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(nux_q_vda_G2_deviation(1e-4, 0.5, 0.1, 100.0, 0, &code), 1.0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(nux_q_vda_G2_deviation(0.5, 0.5001, 0.1, 100.0, 0, &code), 0.0);
    EXPECT_EQ(code, 1);
    // Code 0 comes with a graded value, the difference over the sum: 0.25 / 0.75 here, and 2 / 6
    // for the 2 and 4 passed below, both one third.
    EXPECT_NEAR(nux_q_vda_G2_deviation(0.5, 0.25, 0.1, 100.0, 0, &code), 2.0 / 6.0, 1e-15);
    EXPECT_EQ(code, 0);
    EXPECT_NEAR(nux_q_vda_G2_deviation(2.0, 4.0, 0.1, 100.0, 1, &code), 2.0 / 6.0, 1e-15);
}

// Degree-2 ring of 8 points (plus closing points) in u, a straight line
// in v: clamped and closed, or periodic with unclamped knots.
NUX_SURFACE *ring_surface(bool periodic)
{
    // nu counts spans, so there are nu + mu rows of points. The clamped ring has 9, row 8
    // repeating row 0; the periodic one has 10, rows 8 and 9 repeating rows 0 and 1.
    const int mu = 2, nu = periodic ? 8 : 7;
    std::vector<double> uk;
    // The periodic knots run evenly from -1 to 9. The clamped ones are the same sequence cut off
    // at 0 and 7, which doubles each end knot: 0 0 1 2 3 4 5 6 7 7.
    for (int i = 0; i < nu + 2 * mu - 1; ++i)
        uk.push_back(periodic ? i - 1.0 : std::fmin(std::fmax(i - 1.0, 0.0), 7.0));
    NUX_SURFACE *s = grid_surface(mu, 1, nu, 1, 3, uk, {0, 1}, 0, [](int i, int j, double *P) {
        const double a = 2.0 * M_PI * (i % 8) / 8.0;
        P[0] = std::cos(a);
        P[1] = std::sin(a);
        P[2] = j;
    });
    if (periodic)
        s->formu = 2;
    return s;
}

TEST_F(NuxQPred, ClosedClampedAndPeriodicCylinders)
{
    HeldSrf closed(ring_surface(false)), per(ring_surface(true));
    EXPECT_EQ(nux_q_srf_clsd_u(closed.s), 1);
    EXPECT_EQ(nux_q_srf_clsd_v(closed.s), 0);
    EXPECT_EQ(nux_q_srf_u_per(closed.s), 0);
    EXPECT_EQ(nux_q_srf_mek_u(closed.s), 1);
    int au = -1, av = -1;
    // The direction codes are 0 for open, 1 for closed and 2 for periodic, as the ring with
    // unclamped knots shows below.
    EXPECT_EQ(nux_q_srfp(closed.s, 1e-10, 1e-6, &au, &av), 1);
    EXPECT_EQ(au, 1);
    EXPECT_EQ(av, 0);

    EXPECT_EQ(nux_q_srf_u_per(per.s), 1);
    EXPECT_EQ(nux_q_srf_mek_u(per.s), 0);
    EXPECT_EQ(nux_q_srf_clsd_u(per.s), -1); // not clamped
    EXPECT_EQ(nux_q_srfp(per.s, 1e-10, 1e-6, &au, &av), 1);
    EXPECT_EQ(au, 2);
    EXPECT_EQ(av, 0);
    EXPECT_EQ(per.s->formu, 2); // restored after the point test
    // Null returns 0 but still writes the outputs: au goes from 2 to 0.
    EXPECT_EQ(nux_q_srfp(nullptr, 1e-10, 1e-6, &au, &av), 0);
    EXPECT_EQ(au, 0);
}

TEST_F(NuxQPred, ClosedWithUnequalWeightsIsReported)
{
    HeldSrf s(grid_surface(1, 1, 2, 1, 3, {}, {}, 1, [](int i, int j, double *P) {
        P[0] = i == 1 ? 1.0 : 0.0;
        P[1] = i == 1 ? 1.0 : 0.0;
        P[2] = j;
        P[3] = (i == 2 && j == 1) ? 2.0 : 1.0;
    }));
    // Rows 0 and 2 agree in their first three coordinates and differ only in the weight at (2, 1),
    // 2 against 1. The version with a tolerance reports this as -2, while the plain one gives -1,
    // the same answer it gives for an unclamped surface.
    EXPECT_EQ(nux_q_srf_clsd_u_eps(s.s, NUX_tol_dist2), -2);
    EXPECT_EQ(nux_q_srf_clsd_u(s.s), -1);
    snode_at(s.s, 2, 1)->Pw[3] = 1.0;
    EXPECT_EQ(nux_q_srf_clsd_u(s.s), 1);
    // The points carry a weight entry throughout, yet with all weights equal to 1 the surface does
    // not count as rational. The answer depends on the weight values, as the change to 1.5 shows.
    EXPECT_EQ(nux_q_srf_rat(s.s, 1e-9), 0);
    snode_at(s.s, 1, 1)->Pw[3] = 1.5;
    EXPECT_EQ(nux_q_srf_rat(s.s, 1e-9), 1);
}

TEST_F(NuxQPred, ConeWithCollapsedTopRow)
{
    HeldSrf s(grid_surface(2, 1, 2, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = j ? 0.0 : i;
        P[1] = j ? 0.0 : (i == 1 ? 1.0 : 0.0);
        P[2] = j;
    }));
    // Edge 2 is the row v = 1, where all control points fall on (0, 0, 1). Edge 0 is the row v =
    // 0, which keeps its extent.
    EXPECT_EQ(nux_q_srf_sing(s.s, 2), 1);
    EXPECT_EQ(nux_q_srf_sing(s.s, 0), 0);
    EXPECT_EQ(nux_q_srf_sing(s.s, 1), 0);
    // The answer is the number of the collapsed edge holding the point, so "none" has to be -1,
    // since 0 is a valid edge.
    EXPECT_EQ(nux_q_srf_sing_uv(s.s, 0.7, 1.0), 2);
    EXPECT_EQ(nux_q_srf_sing_uv(s.s, 0.7, 0.5), -1);
    EXPECT_EQ(nux_q_srf_sing_crnr(s.s, 2), 1);
    EXPECT_EQ(nux_q_srf_sing_eps(s.s, 2, 1e-9), 1);
    EXPECT_EQ(nux_q_srf_at_pole(s.s, 0.5, 1.0), 0); // no pole flags yet
    s->polev = 2;
    EXPECT_EQ(nux_q_srf_at_pole(s.s, 0.5, 1.0), -2);
    EXPECT_EQ(nux_q_srf_at_pole(s.s, 0.5, 0.0), 0);
    EXPECT_EQ(nux_q_srf_sing(s.s, 2), 1);
    EXPECT_EQ(nux_q_srf_sing_eps(s.s, 2, 1e-9), 0); // marked edges are not asked
    s->polev = 1; // the flags alone answer once set
    // The flag now contradicts the geometry: edge 2 is still collapsed but answers 0, and edge 0
    // answers 1 without being collapsed. Code that moves control points must therefore keep polev
    // in step.
    EXPECT_EQ(nux_q_srf_sing(s.s, 2), 0);
    EXPECT_EQ(nux_q_srf_sing(s.s, 0), 1);
}

TEST_F(NuxQPred, SpansKnotsAndDomain)
{
    // u knots with a double interior knot: three spans, one of zero length.
    HeldSrf s(grid_surface(2, 1, 3, 2, 3, {0, 0, 1, 1, 2, 2}, {0, 0.5, 1}, 0,
                           [](int i, int j, double *P) {
                               P[0] = i;
                               P[1] = j;
                               P[2] = 0.0;
                           }));
    // The knots 0 0 1 1 2 2 bound the spans 0 to 1, 1 to 1 and 1 to 2; the empty middle one is not
    // counted.
    EXPECT_EQ(nux_n_spu_in_srf(s.s), 2);
    EXPECT_EQ(nux_n_spv_in_srf(s.s), 2);
    EXPECT_EQ(nux_n_spu_in_srf(nullptr), 0);
    EXPECT_EQ(nux_srf_mek_mult(s.s, 0), 1);
    EXPECT_EQ(nux_srf_mek_mult(s.s, 1), 2);
    EXPECT_EQ(nux_srf_mek_mult(s.s, 3), 2);
    EXPECT_EQ(nux_q_srf_at_knotu(1.0, s.s), 1);
    EXPECT_EQ(nux_q_srf_at_knotu(0.5, s.s), 0);
    EXPECT_EQ(nux_q_srf_at_knotu(2.5, s.s), 0);
    EXPECT_EQ(nux_q_srf_at_knotv(0.5, s.s), 1);
    EXPECT_EQ(nux_q_srf_uv_act(s.s, 2.0, 1.0), 1); // border included
    // The domain test has no tolerance: a parameter only 1e-12 past the end is outside.
    EXPECT_EQ(nux_q_srf_uv_act(s.s, 2.0 + 1e-12, 1.0), 0);
    double O[3], N[3];
    EXPECT_EQ(nux_q_srf_plnr(s.s, 1e-9, O, N), 1);
    EXPECT_NEAR(std::fabs(N[2]), 1.0, 1e-12);
    snode_at(s.s, 2, 1)->Pw[2] = 0.01;
    EXPECT_EQ(nux_q_srf_plnr(s.s, 1e-9, O, N), 0);
}

TEST_F(NuxQPred, BilinearParallelogram)
{
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i + 0.5 * j;
        P[1] = j;
        P[2] = 0.0;
    }));
    EXPECT_EQ(nux_q_pln_prll(s.s), 1);
    // Moving this corner from x = 1.5 to 1.6 keeps the patch flat and its top and bottom sides
    // parallel, but their lengths become 1.1 and 1, so it is only a trapezoid.
    snode_at(s.s, 1, 1)->Pw[0] += 0.1;
    EXPECT_EQ(nux_q_pln_prll(s.s), 0);
}

} // namespace
