// Second procedural interface: projection onto a plane, trims at points
// and parameters, end points and arc lengths along curves.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

// Each test builds a small curve, calls one or more interface functions through untyped object
// pointers, and compares both the integer status and the returned geometry. Zero means success and
// each kind of bad input has its own negative code, so the exact numbers are part of what is
// tested. Results come back through a void pointer that the test must delete or hand to a guard,
// and nux_init runs before every test.
class NuxTrim : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// The line runs along the x axis and, as the tests below rely on, its parameter equals x. A
// parameter, a coordinate and an arc length can therefore be compared directly. The caller owns
// the result.
NUX_SPLINE *nuxtrimT_line(double x0, double x1)
{
    const double P[3] = {x0, 0, 0}, Q[3] = {x1, 0, 0};
    return nux_bs_line_2pt(P, Q, 3);
}

// Reads the x coordinate of one end: which = 0 is the start, 1 the end.
double nuxtrimT_x(void *c, int which)
{
    double P[3];
    nux_q_crv_soe(static_cast<NUX_CURVE *>(c), which, P);
    return P[0];
}

TEST_F(NuxTrim, SplitAtAParameterClampsOnlyWithinTheKnotTolerance)
{
    Spline s(nuxtrimT_line(0, 4));
    struct {
        double t;
        // The two overshoots bracket the tolerance: 1e-11 beyond the end is pulled back to 4.0 and
        // reported as -8, while 1e-9 beyond is refused with -6.
        int result;
    } cases[] = {{4.0 + 1e-11, -8}, {4.0 + 1e-9, -6}, {-1e-9, -6}, {1.0, 0}}; // domain [0, 4]
    for (const auto &c : cases) {
        double t = c.t;
        // Starts as a non-null pointer, so the null check below proves that the call itself
        // cleared the result.
        void *r = &r;
        EXPECT_EQ(c.result, Nux_trim_crv_pt(s.get(), nullptr, &t, &r)) << c.t;
        // Even a clamped parameter yields no pieces, because a cut at the end would leave nothing
        // on one side.
        if (c.result == -8) {
            EXPECT_EQ(4.0, t); // clamped onto the end and written back
        }
        if (c.result != 0) {
            EXPECT_EQ(nullptr, r);
            continue;
        }
        // The list holds the pieces in curve order: for t = 1 the first ends at x = 1 and the
        // second runs from 1 to 4.
        NUX_LIST *l = static_cast<NUX_LIST *>(r);
        Owned<NUX_LIST> held(l);
        ASSERT_EQ(2, l->length);
        EXPECT_NEAR(1.0, nuxtrimT_x(l->link0->ob, 1), 1e-12);
        EXPECT_NEAR(1.0, nuxtrimT_x(l->link0->next->ob, 0), 1e-12);
        EXPECT_NEAR(4.0, nuxtrimT_x(l->link0->next->ob, 1), 1e-12);
    }
    // At the closest point of a point.
    const double P[3] = {3.0, 1.0, 0};
    void *r = nullptr;
    // With no parameter given the cut is at the foot of the perpendicular: (3, 1, 0) lies off the
    // line and lands on x = 3.
    ASSERT_EQ(0, Nux_trim_crv_pt(s.get(), const_cast<double *>(P), nullptr, &r));
    EXPECT_NEAR(3.0, nuxtrimT_x(static_cast<NUX_LIST *>(r)->link0->ob, 1), 1e-9);
    nux_delete(&r);
    const double Q[3] = {0, 0, 0};
    Owned<NUX_POINT> pt(nux_bld_pt(3, Q));
    // None of these three calls gives a point or a parameter, yet the codes name the wrong class,
    // the missing curve and the missing result pointer.
    EXPECT_EQ(-3, Nux_trim_crv_pt(pt.get(), nullptr, nullptr, &r));
    EXPECT_EQ(-2, Nux_trim_crv_pt(nullptr, nullptr, nullptr, &r));
    EXPECT_EQ(-1, Nux_trim_crv_pt(s.get(), nullptr, nullptr, nullptr));
}

TEST_F(NuxTrim, PieceBetweenTwoParametersOrPoints)
{
    Spline s(nuxtrimT_line(0, 4));
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(0, Nux_trim_crv_2pt(s.get(), nullptr, nullptr, 1.0, 3.0, &a));
    // The same piece asked for backwards. The start must still be x = 1, so the parameters are
    // sorted and the piece is not reversed.
    ASSERT_EQ(0, Nux_trim_crv_2pt(s.get(), nullptr, nullptr, 3.0, 1.0, &b));
    EXPECT_NEAR(1.0, nuxtrimT_x(a, 0), 1e-12);
    EXPECT_NEAR(3.0, nuxtrimT_x(a, 1), 1e-12);
    EXPECT_NEAR(1.0, nuxtrimT_x(b, 0), 1e-12); // an open curve orders them
    EXPECT_NEAR(3.0, nuxtrimT_x(b, 1), 1e-12);
    nux_delete(&a);
    nux_delete(&b);
    double P1[3] = {0.5, 1, 0}, P2[3] = {2.5, -1, 0};
    // Both points lie one unit off the line on opposite sides and project to x = 0.5 and 2.5. The
    // zero parameters beside them have no effect; taken literally they would describe an empty
    // piece.
    ASSERT_EQ(0, Nux_trim_crv_2pt(s.get(), P1, P2, 0.0, 0.0, &a));
    EXPECT_NEAR(0.5, nuxtrimT_x(a, 0), 1e-9);
    EXPECT_NEAR(2.5, nuxtrimT_x(a, 1), 1e-9);
    nux_delete(&a);
    // Points count only as a pair: one alone gives -4, two equal ones leave a piece of no length
    // and give -5, and a parameter of 5 outside [0, 4] gives -6.
    EXPECT_EQ(-4, Nux_trim_crv_2pt(s.get(), nullptr, P2, 0.0, 0.0, &a));
    EXPECT_EQ(-5, Nux_trim_crv_2pt(s.get(), P1, P1, 0.0, 0.0, &a));
    EXPECT_EQ(-6, Nux_trim_crv_2pt(s.get(), nullptr, nullptr, 2.0, 5.0, &a));
    // The pointer was cleared by the delete above and none of the refused calls put anything in
    // it.
    EXPECT_EQ(nullptr, a);
}

TEST_F(NuxTrim, ClosedCurvePieceRunsAcrossTheSeam)
{
    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    Spline circle(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    ASSERT_TRUE(circle);
    double d[2];
    nux_domain(circle.get(), d);
    // The first parameter is deliberately the larger one. On a closed curve the order gives the
    // direction of travel: from three quarters of the domain over the seam to one quarter.
    const double t1 = d[0] + 0.75 * (d[1] - d[0]), t2 = d[0] + 0.25 * (d[1] - d[0]);
    double A[3], B[3];
    nux_eval1_0(t1, circle.get(), A);
    nux_eval1_0(t2, circle.get(), B);
    void *r = nullptr;
    ASSERT_EQ(0, Nux_trim_crv_2pt(circle.get(), nullptr, nullptr, t1, t2, &r));
    NUX_CURVE *c = static_cast<NUX_CURVE *>(r);
    double S[3], E[3];
    nux_q_crv_soe(c, 0, S);
    nux_q_crv_soe(c, 1, E);
    // Matching ends do not settle which half was returned, since the other half of the circle
    // joins the same two points.
    EXPECT_NEAR(0.0, dist(S, A, 3), 1e-9);
    EXPECT_NEAR(0.0, dist(E, B, 3), 1e-9);
    // Half the circle, through the seam point.
    double cd[2];
    nux_domain(c, cd);
    double M[3];
    nux_eval1_0(0.5 * (cd[0] + cd[1]), c, M);
    nux_eval1_0(d[0], circle.get(), A);
    // The middle of the piece tells the halves apart: it must be near the seam point, while the
    // opposite point of this unit circle is 2 away. The wide bound of 0.5 asks only for the right
    // side.
    EXPECT_LT(dist(M, A, 3), 0.5);
    nux_delete(&r);
}

TEST_F(NuxTrim, EndPointsOfSplinesCurvesAndEdges)
{
    Spline s(nuxtrimT_line(1, 5));
    double P[3];
    ASSERT_EQ(0, Nux_get_start_pt(s.get(), P));
    EXPECT_EQ(1.0, P[0]);
    ASSERT_EQ(0, Nux_get_end_pt(s.get(), P));
    EXPECT_EQ(5.0, P[0]);
    // The two functions number their failures differently: a missing curve is -2 for the start
    // point but -1 for the end point, where -2 means an object of the wrong class.
    EXPECT_EQ(-1, Nux_get_start_pt(s.get(), nullptr));
    EXPECT_EQ(-2, Nux_get_start_pt(nullptr, P));
    EXPECT_EQ(-1, Nux_get_end_pt(nullptr, P));
    // A missing point is a failure, not a success.
    EXPECT_EQ(-1, Nux_get_end_pt(s.get(), nullptr));
    const double Q[3] = {0, 0, 0};
    Owned<NUX_POINT> pt(nux_bld_pt(3, Q));
    EXPECT_EQ(-2, Nux_get_end_pt(pt.get(), P));

    // A reversed trimming edge starts at the end of its 3D curve.
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, nuxtrimT_line(1, 5), 1e-6, 1, -1, 0,
                               nullptr, 1e-6, nullptr);
    Owned<NUX_TEDGE> edge(te);
    ASSERT_EQ(0, Nux_get_start_pt(te, P));
    EXPECT_EQ(5.0, P[0]);
    ASSERT_EQ(0, Nux_get_end_pt(te, P));
    EXPECT_EQ(1.0, P[0]);
}

TEST_F(NuxTrim, ArcLengthToAPointOrParameter)
{
    Spline s(nuxtrimT_line(0, 4));
    double L = -1;
    double end[3] = {4, 0, 0}, start[3] = {0, 0, 0}, mid[3] = {1, 2, 0};
    // The length is measured from the start of the curve to the closest point on it. For mid = (1,
    // 2, 0) that is x = 1, so L is 1 and the distance of 2 to the curve does not count.
    ASSERT_EQ(0, Nux_get_crv_length_to_pt(s.get(), end, nullptr, &L));
    EXPECT_NEAR(4.0, L, 1e-9);
    ASSERT_EQ(0, Nux_get_crv_length_to_pt(s.get(), start, nullptr, &L));
    // Exact zero is expected at the start, not merely a small number.
    EXPECT_EQ(0.0, L);
    ASSERT_EQ(0, Nux_get_crv_length_to_pt(s.get(), mid, nullptr, &L));
    EXPECT_NEAR(1.0, L, 1e-9);
    double t = 2.0;
    ASSERT_EQ(0, Nux_get_crv_length_to_pt(s.get(), nullptr, &t, &L));
    EXPECT_NEAR(2.0, L, 1e-9);
    EXPECT_EQ(-1, Nux_get_crv_length_to_pt(s.get(), end, nullptr, nullptr));
    EXPECT_EQ(-2, Nux_get_crv_length_to_pt(nullptr, end, nullptr, &L));
}

TEST_F(NuxTrim, ProjectionOntoAPlaneCopiesUnlessAskedInPlace)
{
    const double A[3] = {0, 0, 1}, B[3] = {1, 1, 3};
    Spline s(nux_bs_line_2pt(A, B, 3));
    double O[3] = {0, 0, 0}, N[3] = {0, 0, 2};
    void *r = nullptr;
    // A null result pointer asks for a copy. The line ends at z = 1 and z = 3, so afterwards the
    // copy's last node is at z = 0 while the source still has 3.
    ASSERT_EQ(0, Nux_project_obj_onto_plane(s.get(), O, N, &r));
    EXPECT_DOUBLE_EQ(1.0, N[2]); // normalised in place
    Spline p(static_cast<NUX_SPLINE *>(r));
    EXPECT_NE(s.get(), p.get());
    EXPECT_NEAR(0.0, p->noden->Pw[2], 1e-12);
    EXPECT_EQ(3.0, s->noden->Pw[2]);
    // Passing the source itself as the result selects the in-place form: the same pointer comes
    // back and the source's own nodes have moved.
    void *same = s.get();
    ASSERT_EQ(0, Nux_project_obj_onto_plane(s.get(), O, N, &same));
    EXPECT_EQ(s.get(), same);
    EXPECT_NEAR(0.0, s->noden->Pw[2], 1e-12);
    EXPECT_EQ(-2, Nux_project_obj_onto_plane(s.get(), nullptr, N, &r));
    EXPECT_EQ(-1, Nux_project_obj_onto_plane(s.get(), O, N, nullptr));
}

TEST_F(NuxTrim, FacePiecesRefuseMissingInput)
{
    Spline s(nuxtrimT_line(0, 4));
    void *r = &r;
    EXPECT_EQ(-1, Nux_trim_crv_face_bnd(s.get(), s.get(), nullptr));
    // The result is cleared even when the face is missing, so a caller is not left with the stale
    // pointer set above.
    EXPECT_EQ(-2, Nux_trim_crv_face_bnd(s.get(), nullptr, &r));
    EXPECT_EQ(nullptr, r);
}

} // namespace
