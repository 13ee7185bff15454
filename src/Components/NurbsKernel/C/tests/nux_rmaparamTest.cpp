// Parameter correspondence of trimming edges, polygon lengths, spline
// improvement and the shrinking of surface domains to trimming boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "nux_faceTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

struct NuxRmaParam : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxRmaParam, PedgeParameterOfA3DParameter)
{
    // Bottom pedge over [0, 1] from (0, 0) to (2, 0); its 3D edge runs the
    // same way over [0, 4].
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 2, 0, 2), nuxfacetest::polygon({0, 0, 2, 0, 2, 2, 0, 2}, 0), {}));
    NUX_TEDGE *te = f->ob->te0;
    te->edge = nuxtest::make_spline(1, {0, 4}, {0, 0, 0, 2, 0, 0}, 3, false);
    double s = -1;
    ASSERT_EQ(rma_pedge_t_at_edge_t(te, 1.0, &s), 0);
    EXPECT_NEAR(s, 0.25, 1e-9);
    double t = -1, own = -1, twin = -7;
    const double P[3] = {1.5, 0.3, 0.2};
    ASSERT_EQ(rma_tedge_t_at_P3D(te, P, &t, &own, &twin), 0);
    EXPECT_NEAR(t, 3.0, 1e-9);
    EXPECT_NEAR(own, 0.75, 1e-9);
    EXPECT_EQ(twin, -7); // no twin: unwritten
    // Reversed: the 3D edge runs from (2, 0, 0) at -1 to the origin at 0.
    void *old = te->edge;
    nux_delete(&old);
    te->edge = nuxtest::make_spline(1, {-1, 0}, {2, 0, 0, 0, 0, 0}, 3, false);
    te->revedge = 1;
    ASSERT_EQ(rma_pedge_t_at_edge_t(te, -0.25, &s), 0);
    EXPECT_NEAR(s, 0.25, 1e-9);
    // A singular edge keeps t; a point cannot be placed on it.
    NUX_TEDGE *sing = te->next;
    ASSERT_EQ(rma_pedge_t_at_edge_t(sing, 0.4, &s), 0);
    EXPECT_EQ(s, 0.4);
    EXPECT_EQ(rma_tedge_t_at_P3D(sing, P, &t, &own, nullptr), -1);
    EXPECT_EQ(rma_pedge_t_at_edge_t(nullptr, 0.4, &s), -1);
}

TEST_F(NuxRmaParam, ShrinkToKnotLines)
{
    nuxtest::HeldSrf srf(nuxtest::grid_surface(1, 1, 3, 2, 3, {0, 1, 2, 3}, {0, 2, 4}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0;
    }));
    struct Case {
        double lo, hi;  // u bounds in
        double wlo, whi; // out
    } cases[] = {
        {1.1, 1.9, 1.0, 2.0},      // first quarter down, last quarter up
        {1.5, 2.5, 1.375, 2.625},  // middle: an eighth of the span
        {1.9, 2.1, 1.75, 2.25},    // last eighth / first eighth
        {1.0, 3.0, 1.0, 3.0},      // on knots
        {-5.0, 9.0, 0.0, 3.0},     // clamped into the domain
    };
    for (const Case &c : cases) {
        double ulo = c.lo, uhi = c.hi, vlo = 0.5, vhi = 3.9;
        ASSERT_EQ(rma_shrink_srf_domain(srf.s, &ulo, &uhi, &vlo, &vhi), 0) << c.lo;
        EXPECT_DOUBLE_EQ(ulo, c.wlo) << c.lo;
        EXPECT_DOUBLE_EQ(uhi, c.whi) << c.hi;
        EXPECT_DOUBLE_EQ(vlo, 0.0);
        EXPECT_DOUBLE_EQ(vhi, 4.0);
    }
    // Thinner than the knot tolerance: -1, with the bounds clamped so far.
    double ulo = -1, uhi = -0.5, vlo = -3, vhi = 9;
    EXPECT_EQ(rma_shrink_srf_domain(srf.s, &ulo, &uhi, &vlo, &vhi), -1);
    EXPECT_EQ(ulo, 0.0);
    EXPECT_EQ(uhi, 0.0);
    EXPECT_EQ(vlo, -3.0);
    ulo = 0.5, uhi = 1.5, vlo = 5, vhi = 6;
    EXPECT_EQ(rma_shrink_srf_domain(srf.s, &ulo, &uhi, &vlo, &vhi), -1);
    EXPECT_EQ(vlo, 4.0);
    EXPECT_EQ(ulo, 0.5);
}

TEST_F(NuxRmaParam, PolygonLengthAndSplineImprovement)
{
    nuxtest::Spline bs(nuxtest::make_spline(1, {0, 1, 3}, {0, 0, 3, 4, 3, 0}, 2, false));
    EXPECT_DOUBLE_EQ(rma_length_polygon(bs.get()), 9.0);
    EXPECT_EQ(rma_length_polygon(nullptr), 0.0);
    // No flags: only the form is forgotten.
    nux_set_form_bs_value(bs.get(), 0);
    rma_improve_bs(bs.get(), 0, 0, 0, 0.0);
    EXPECT_EQ(bs->form, -2);
    EXPECT_EQ(*bs->noden->t, 3.0);
    // Reparameterised by the polygon's length.
    rma_improve_bs(bs.get(), 1, 0, 0, 0.0);
    EXPECT_DOUBLE_EQ(*bs->node0->t, 0.0);
    EXPECT_DOUBLE_EQ(*bs->noden->t, 9.0);
    // Speeds 1 and 1/2 at the C0 joint of a polyline: equal afterwards,
    // over the same domain.
    nuxtest::Spline pl(nuxtest::make_spline(1, {0, 1, 3}, {0, 0, 1, 0, 2, 0}, 2, false));
    rma_improve_bs(pl.get(), 0, 1, 0, 0.0);
    double P[2], Dm[2], Dp[2];
    double tk = *pl->node0->next->t;
    ASSERT_GE(nux_evalb1_1(tk, pl.get(), P, Dm), 0);
    ASSERT_GE(nux_eval1_1(tk, pl.get(), P, Dp), 0);
    EXPECT_NEAR(nux_v_len(Dm, 2), nux_v_len(Dp, 2), 1e-12);
    EXPECT_DOUBLE_EQ(*pl->node0->t, 0.0);
    EXPECT_DOUBLE_EQ(*pl->noden->t, 3.0);
    EXPECT_DOUBLE_EQ(tk, 1.5);
    // Knot removal: x = t with points at the Greville abscissae is one
    // cubic, so its interior knot goes.
    nuxtest::Spline st(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1.0 / 3, 0, 1, 0, 5.0 / 3, 0, 2, 0}, 2, false));
    const int n0 = st->n;
    rma_improve_bs(st.get(), 0, 0, 1, 1e-9);
    EXPECT_LT(st->n, n0);
    nux_eval1_0(1.3, st.get(), P);
    EXPECT_NEAR(P[1], 0.0, 1e-12);
}

} // namespace
