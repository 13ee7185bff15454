// True-up of variable fillets ending on a common face.
#include <gtest/gtest.h>

#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "as_vfiTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Makes fillets, rails and floor curves that almost meet on a plane, trues them up at given
// parameters and measures the result. The call edits its inputs in place, so tests sample or copy
// them beforehand. On success the fillet's degree across rises from 2 to 3 and the rails pass
// through a common point; on failure the inputs must be left as they were.
struct VfiTrue : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A fillet standing on the floor along y = y0, of degree 2 across.
NUX_SURFACE *vfitrue_test_fillet(double y0)
{
    // Row j = 0 lies on the floor at (i, y0, 0), so the fillet's edge v = 0 runs along the rail
    // with u equal to x.
    return nuxtest::grid_surface(1, 2, 1, 1, 3, {}, {}, 0, [y0](int i, int j, double *P) {
        P[0] = i, P[1] = y0 + 0.1 * j * j, P[2] = 0.2 * j;
    });
}

// A rail and its floor curve along y = y0 over [0, 1].
struct VfiTrueRail {
    // Both curves use x as their parameter, so one t names the same point on each. They are freed
    // here after true-up has edited them.
    NUX_CURVE *rail, *pcrv;
    explicit VfiTrueRail(double y0)
    {
        const double A[3] = {0, y0, 0}, B[3] = {1, y0, 0}, a[2] = {0, y0}, b[2] = {1, y0};
        rail = vfitest::line3(0, 1, A, B);
        pcrv = nux_crv_line_t2pt(0, 1, a, b, 2);
    }
    ~VfiTrueRail()
    {
        nux_delete(&rail);
        nux_delete(&pcrv);
    }
};

struct VfiTrueFloor {
    NUX_SURFACE *s;
    VfiTrueFloor()
    {
        const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
        // The corners span a unit square, so the floor's (u, v) equals (x, y).
        s = nux_srf_pln(O, X, Y);
    }
    ~VfiTrueFloor() { nux_delete(&s); }
};

// For k = 1 this is y on a rail and v on a floor curve.
double vfitrue_test_at(void *c, double t, int k)
{
    double P[4];
    nux_eval1_0(t, c, P);
    return P[k];
}

TEST_F(VfiTrue, OneSidedRaisesTheFilletAndKeepsItsShape)
{
    VfiTrueFloor base;
    VfiTrueRail r(0.5);
    nuxtest::HeldSrf A(vfitrue_test_fillet(0.5));
    // Sampled before the call, as true-up changes A itself.
    double before[5][5][4];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            nux_eval2_0(i / 4.0, j / 4.0, A.s, before[i][j]);
    double uv[2], X[3];
    ASSERT_EQ(as_vfi_true_up(A.s, nullptr, base.s, r.pcrv, nullptr, r.rail, nullptr, 0.5, 0.0, uv, X), 0);
    EXPECT_EQ(A->mv, 3);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            double P[4];
            nux_eval2_0(i / 4.0, j / 4.0, A.s, P);
            EXPECT_LT(vfitest::dist(P, before[i][j]), 1e-12) << i << " " << j;
        }
    EXPECT_NEAR(uv[0], 0.5, 1e-9);
    EXPECT_NEAR(uv[1], 0.5, 1e-9);
    EXPECT_NEAR(X[1], 0.5, 1e-9);
}

TEST_F(VfiTrue, TwoRailsMeetAtTheirMidpointOnTheBase)
{
    VfiTrueFloor base;
    VfiTrueRail r1(0.5), r2(0.502);
    nuxtest::HeldSrf A1(vfitrue_test_fillet(0.5)), A2(vfitrue_test_fillet(0.502));
    double uv[2], X[3];
    ASSERT_EQ(as_vfi_true_up(A1.s, A2.s, base.s, r1.pcrv, r2.pcrv, r1.rail, r2.rail, 0.5, 0.5, uv, X), 0);
    // The rails stand at y = 0.5 and 0.502, so each gives way by 0.001 to meet at 0.501.
    const double M[3] = {0.5, 0.501, 0.0};
    EXPECT_LT(vfitest::dist(X, M), 1e-9);
    EXPECT_NEAR(uv[1], 0.501, 1e-9);
    for (void *rail : {(void *)r1.rail, (void *)r2.rail}) {
        double P[4];
        nux_eval1_0(0.5, rail, P);
        EXPECT_LT(vfitest::dist(P, M), 1e-9);
    }
    for (void *p : {(void *)r1.pcrv, (void *)r2.pcrv}) {
        EXPECT_NEAR(vfitrue_test_at(p, 0.5, 1), 0.501, 1e-9);
    }
    for (NUX_SURFACE *A : {A1.s, A2.s}) {
        double P[4];
        nux_eval2_0(0.5, 0.0, A, P);
        EXPECT_LT(vfitest::dist(P, M), 1e-9);
        EXPECT_EQ(A->mv, 3);
    }
    // Away from the meeting point the rails hardly move.
    EXPECT_NEAR(vfitrue_test_at(r1.rail, 0.0, 1), 0.5, 1e-12);
}

TEST_F(VfiTrue, AFailureOnTheSecondSideChangesNothing)
{
    // The second side's parameter curve is no curve at all: that side fails
    // after the first one has been worked out.
    VfiTrueFloor base;
    VfiTrueRail r1(0.5), r2(0.502);
    nuxtest::HeldSrf A1(vfitrue_test_fillet(0.5)), A2(vfitrue_test_fillet(0.502));
    NUX_CURVE *rail0 = static_cast<NUX_CURVE *>(nux_copy(r1.rail));
    NUX_CURVE *pcrv0 = static_cast<NUX_CURVE *>(nux_copy(r1.pcrv));
    NUX_SURFACE *A0 = static_cast<NUX_SURFACE *>(nux_copy(A1.s));
    // Filled with 7 to show that a failed call does not write its results.
    double uv[2] = {7, 7}, X[3] = {7, 7, 7};
    EXPECT_EQ(as_vfi_true_up(A1.s, A2.s, base.s, r1.pcrv, base.s, r1.rail, r2.rail, 0.5, 0.5, uv, X), -1);
    EXPECT_EQ(nux_compare(rail0, r1.rail), 0);
    EXPECT_EQ(nux_compare(pcrv0, r1.pcrv), 0);
    EXPECT_EQ(nux_compare(A0, A1.s), 0);
    // Still degree 2: even the raise of the first fillet must wait until both sides have
    // succeeded.
    EXPECT_EQ(A1->mv, 2);
    EXPECT_EQ(uv[0], 7.0);
    nux_delete(&rail0);
    nux_delete(&pcrv0);
    nux_delete(&A0);
}

TEST_F(VfiTrue, RailAlongTheBaseNormalIsRefused)
{
    VfiTrueFloor base;
    VfiTrueRail r2(0.502);
    // The rail rises straight up from the floor, so its tangent has no part within the floor along
    // which it could be corrected.
    const double A[3] = {0.5, 0.5, 0}, B[3] = {0.5, 0.5, 1}, a[2] = {0, 0.5}, b[2] = {1, 0.5};
    NUX_CURVE *up = vfitest::line3(0, 1, A, B), *pc = nux_crv_line_t2pt(0, 1, a, b, 2);
    nuxtest::HeldSrf A1(vfitrue_test_fillet(0.5)), A2(vfitrue_test_fillet(0.502));
    double uv[2], X[3];
    EXPECT_EQ(as_vfi_true_up(A1.s, A2.s, base.s, pc, r2.pcrv, up, r2.rail, 0.0, 0.5, uv, X), -1);
    EXPECT_EQ(A1->mv, 2);
    nux_delete(&up);
    nux_delete(&pc);
}

} // namespace
