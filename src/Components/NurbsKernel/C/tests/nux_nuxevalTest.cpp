// Second procedural interface: evaluation entries and the cubic extension
// of a curve's end.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Closed-form shapes (a parabola, a flat patch, a line, a circle) check two things: evaluation at
// a parameter, and construction of a separate piece that carries a spline on past one end. Each
// test builds its input, calls an entry that writes through output pointers, and compares the
// results or the negative return code. A produced piece arrives as an untyped pointer and goes
// straight into a holder, so the same variable can take the next result. Nothing is shared between
// tests except the kernel set up by nux_init, which runs before each.
class NuxEval : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxEval, CurveEntriesAndTheirChecks)
{
    // Parabola y = x^2 on [0, 1].
    Spline s(make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 0.5, 0, 0, 1, 1, 0}, 3, false));
    double P[3], D[3], K[3];
    // With control points (0,0), (0.5,0), (1,1), the derivative at 0.5 is 2 * (0.5 * (0.5,0) + 0.5
    // * (0.5,1)) = (1,1). K is a vector, so its length is what gets compared with the scalar
    // curvature.
    ASSERT_EQ(0, Nux_evaluate_crv(s.get(), 0.5, P, D, K));
    EXPECT_NEAR(0.25, P[1], 1e-12);
    EXPECT_NEAR(1.0, D[0], 1e-12); // the derivative itself, not a unit tangent
    EXPECT_NEAR(1.0, D[1], 1e-12);
    // Curvature of y = x^2 at x = 0.5: 2 / (1 + 1)^1.5.
    EXPECT_NEAR(2.0 / std::pow(2.0, 1.5), std::sqrt(K[0] * K[0] + K[1] * K[1]), 1e-9);
    double T[3];
    ASSERT_EQ(0, Nux_evaluate_crv_tangent(s.get(), 0.0, T));
    EXPECT_NEAR(1.0, T[0], 1e-12);
    EXPECT_NEAR(0.0, T[1], 1e-12);
    // A null output yields -1 and a null curve yields -2, so a caller can tell the two mistakes
    // apart.
    EXPECT_EQ(-1, Nux_evaluate_crv(s.get(), 0.5, P, D, nullptr));
    EXPECT_EQ(-2, Nux_evaluate_crv(nullptr, 0.5, P, D, K));
    EXPECT_EQ(-1, Nux_evaluate_crv_pt(s.get(), 0.5, nullptr));
    EXPECT_EQ(-2, Nux_evaluate_crv_curvature(nullptr, 0.5, K));
}

TEST_F(NuxEval, SurfaceEntries)
{
    // A bilinear patch with corners (0,0), (2,0), (0,3) and (2,3). The partials are (2,0,0) and
    // (0,3,0), whose cross product (0,0,6) must come back normalised as N.
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 3.0 * j;
        P[2] = 0;
    }));
    double S[3], Su[3], Sv[3], N[3];
    ASSERT_EQ(0, Nux_evaluate_srf(s.s, 0.5, 0.5, S, Su, Sv, N));
    EXPECT_NEAR(1.0, S[0], 1e-12);
    EXPECT_NEAR(1.5, S[1], 1e-12);
    EXPECT_NEAR(2.0, Su[0], 1e-12);
    EXPECT_NEAR(3.0, Sv[1], 1e-12);
    EXPECT_NEAR(1.0, N[2], 1e-12);
    EXPECT_EQ(-1, Nux_evaluate_srf(s.s, 0.5, 0.5, S, Su, nullptr, N));
    EXPECT_EQ(-2, Nux_evaluate_srf_normal(nullptr, 0.5, 0.5, N));
    EXPECT_EQ(-1, Nux_evaluate_srf_tangent(s.s, 0.5, 0.5, Su, nullptr));
}

TEST_F(NuxEval, ALineExtendsByAStraightPieceOfTheAskedLength)
{
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0};
    Spline s(nux_bs_line_2pt(A, B, 3));
    void *out = nullptr;
    // The third argument picks the end: 1 extends past the last parameter, 0 before the first. The
    // result holds only the added part, here x from 1 to 3.
    ASSERT_EQ(0, Nux_extend_crv_cubic(s.get(), 2.0, 1, &out));
    Spline piece(static_cast<NUX_SPLINE *>(out));
    EXPECT_EQ(1, piece->m);
    EXPECT_NEAR(2.0, nux_len_bs(piece.get(), 1e-9, nullptr), 1e-6);
    double d[2], P[3], Q[3];
    nux_domain(piece.get(), d);
    nux_eval1_0(d[0], piece.get(), P);
    nux_eval1_0(d[1], piece.get(), Q);
    EXPECT_NEAR(1.0, P[0], 1e-9);
    EXPECT_NEAR(3.0, Q[0], 1e-6);
    EXPECT_NEAR(0.0, Q[1], 1e-12);
    EXPECT_EQ(piece.get(), piece->next); // a ring of one
    // The input is unchanged.
    EXPECT_DOUBLE_EQ(1.0, s->noden->Pw[0]);

    // At the start, backwards along the line.
    ASSERT_EQ(0, Nux_extend_crv_cubic(s.get(), 0.5, 0, &out));
    // The piece keeps the direction of the line, so its free end at x = -0.5 is at the start of
    // its domain, not at the end.
    Spline back(static_cast<NUX_SPLINE *>(out));
    nux_domain(back.get(), d);
    nux_eval1_0(d[0], back.get(), P);
    EXPECT_NEAR(-0.5, P[0], 1e-6);
}

TEST_F(NuxEval, AQuarterCircleContinuesOnItsCircle)
{
    const double C[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    Spline circle(nux_bs_cir_CrN(C, 1.0, N, 3, &err));
    ASSERT_TRUE(circle);
    // The first quarter as a spline of its own.
    double d[2];
    nux_domain(circle.get(), d);
    // The curve wraps a copy, so the circle and the curve never hold the same spline.
    NUX_CURVE *c = nux_crv_bs(nux_bs_copy(circle.get(), nullptr, nullptr));
    Curve whole(c);
    NUX_CURVE *q = nux_crv_trim(c, d[0], d[0] + 0.25 * (d[1] - d[0]));
    ASSERT_NE(nullptr, q);
    // Trimming may hand back the curve it was given. In that case a copy is taken, since otherwise
    // two holders would own one object.
    Curve quarter(q == c ? nux_crv_copy(c, nullptr) : q);
    void *out = nullptr;
    // On the unit circle a length of pi/4 is an eighth of a turn.
    ASSERT_EQ(0, Nux_extend_crv_cubic(quarter.get(), M_PI / 4, 1, &out));
    Spline piece(static_cast<NUX_SPLINE *>(out));
    EXPECT_NEAR(M_PI / 4, nux_len_bs(piece.get(), 1e-9, nullptr), 1e-5);
    double pd[2];
    nux_domain(piece.get(), pd);
    for (int i = 0; i <= 8; ++i) {
        double P[3];
        nux_eval1_0(pd[0] + (pd[1] - pd[0]) * i / 8.0, piece.get(), P);
        // A single polynomial cubic over 45 degrees misses the circle by a few millionths, so this
        // bound asks for a true arc.
        EXPECT_NEAR(1.0, std::hypot(P[0], P[1]), 1e-9) << i;
    }
}

TEST_F(NuxEval, ExtensionRefusals)
{
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0};
    Spline s(nux_bs_line_2pt(A, B, 3));
    // A cubic whose end derivative vanishes (end control points doubled).
    Spline stop(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 0, 0, 2, 0, 0}, 3, false));
    // Starts non-null, so the null check after the refused call shows that the call cleared it.
    void *out = &out;
    EXPECT_EQ(-1, Nux_extend_crv_cubic(s.get(), 1.0, 1, nullptr));
    EXPECT_EQ(-2, Nux_extend_crv_cubic(nullptr, 1.0, 1, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(-3, Nux_extend_crv_cubic(s.get(), 0.0, 1, &out));
    // A tiny positive length is refused with the same code as zero.
    EXPECT_EQ(-3, Nux_extend_crv_cubic(s.get(), 1e-11, 1, &out));
    EXPECT_EQ(-6, Nux_extend_crv_cubic(stop.get(), 1.0, 1, &out));
    EXPECT_EQ(nullptr, out);
}

} // namespace
