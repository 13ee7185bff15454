// Grids of surfaces made compatible: degrees, domains and knots agree
// where the grid needs them to, shared edges coincide and derivative
// lengths match across joins.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfgrid.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

namespace {

std::vector<double> srfgrid_knots(int m, double a, double b)
{
    std::vector<double> k(m, a);
    k.insert(k.end(), m, b);
    return k;
}

// One-span patch of degrees (mu, mv) over [u0, u1] x [0, 1] on a bumpy
// height field, x running from x0 to x1.
NUX_SURFACE *srfgrid_patch(int mu, int mv, double u0, double u1, double x0, double x1, double y0 = 0.0,
                           double bump = 0.1)
{
    return grid_surface(mu, mv, 1, 1, 3, srfgrid_knots(mu, u0, u1), srfgrid_knots(mv, 0, 1), 0,
                        [=](int i, int j, double *P) {
                            P[0] = x0 + (x1 - x0) * i / mu;
                            P[1] = y0 + static_cast<double>(j) / mv;
                            P[2] = bump * ((i + 2 * j) % 3);
                        });
}

} // namespace

class NuxSrfGrid : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfGrid, QuadraticAndCubicInOneColumn)
{
    HeldSrf a(srfgrid_patch(2, 2, 0.0, 1.0, 0, 1)), b(srfgrid_patch(3, 3, 0.0, 2.0, 0, 1, 1.0));
    double before[3], after[3];
    nux_eval_srf_0(1.0, 0.5, b.s, before);
    NUX_SURFACE *row0[1] = {a.s}, *row1[1] = {b.s};
    NUX_SURFACE **S[2] = {row0, row1};
    int st = -1;
    nux_srf_ary_compat(S, 1, 2, -7, &st);
    EXPECT_EQ(st, 0);
    for (NUX_SURFACE *s : {a.s, b.s}) {
        EXPECT_EQ(s->mu, 3);
        EXPECT_EQ(s->mv, 3);
    }
    double ua[2], va[2], ub[2], vb[2];
    nux_dom_def_srf(a.s, ua, va);
    nux_dom_def_srf(b.s, ub, vb);
    EXPECT_DOUBLE_EQ(ua[0], 0.0);
    EXPECT_DOUBLE_EQ(ua[1], 1.5); // the mean length
    EXPECT_DOUBLE_EQ(ub[1], 1.5);
    EXPECT_DOUBLE_EQ(vb[0], va[1]); // row 1 follows row 0 in v
    // Same u knots, one by one.
    NUX_SNODE *na = a->node0, *nb = b->node0;
    for (; na && nb; na = na->unext, nb = nb->unext)
        EXPECT_DOUBLE_EQ(*na->u, *nb->u);
    EXPECT_EQ(na, nb);
    // The shape stays: b's old middle is at its new middle.
    nux_eval_srf_0(0.75, 0.5 * (vb[0] + vb[1]), b.s, after);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-13);
}

TEST_F(NuxSrfGrid, SharedEdgesAveragedAlongARow)
{
    // Three columns whose neighbouring edges are apart in z.
    HeldSrf s0(srfgrid_patch(1, 1, 0, 1, 0, 1)), s1(srfgrid_patch(1, 1, 0, 1, 1, 2)),
        s2(srfgrid_patch(1, 1, 0, 1, 2, 3));
    s1->node0->Pw[2] += 0.2;
    NUX_SURFACE *row[3] = {s0.s, s1.s, s2.s};
    NUX_SURFACE **S[1] = {row};
    int st = -1;
    nux_srf_ary_compat(S, 3, 1, 9, &st);
    EXPECT_EQ(st, 0);
    for (int j = 0; j < 2; ++j)
        for (double v : {0.0, 0.5, 1.0}) {
            double A[3], B[3];
            nux_eval_srf_0(1.0, v, row[j], A);
            nux_eval_srf_0(0.0, v, row[j + 1], B);
            for (int k = 0; k < 3; ++k)
                EXPECT_DOUBLE_EQ(A[k], B[k]) << j << " " << v;
        }
}

TEST_F(NuxSrfGrid, DerivativeLengthsAtAColumnJoin)
{
    // x runs twice as fast in the second (flat) surface.
    HeldSrf a(srfgrid_patch(1, 1, 0, 1, 0, 1, 0, 0)), b(srfgrid_patch(1, 1, 1, 2, 1, 3, 0, 0));
    NUX_SURFACE *row[2] = {a.s, b.s};
    NUX_SURFACE **S[1] = {row};
    int st = -1;
    nux_srf_ary_compat(S, 2, 1, 10, &st);
    EXPECT_EQ(st, 0);
    double u[2], v[2];
    nux_dom_def_srf(b.s, u, v);
    EXPECT_DOUBLE_EQ(u[0], 1.0);
    EXPECT_DOUBLE_EQ(u[1], 3.0);
    double P[3], Su[3], Sv[3];
    nux_eval_srf_1(1.0, 0.5, b.s, P, Su, Sv);
    EXPECT_NEAR(Su[0], 1.0, 1e-14);

    // A collapsed end column has no derivative to match.
    HeldSrf c(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int, int j, double *P) {
        P[0] = 0.0;
        P[1] = j;
        P[2] = 0.0;
    }));
    row[0] = c.s;
    nux_srf_ary_compat(S, 2, 1, 10, &st);
    EXPECT_EQ(st, 1001);
}

TEST_F(NuxSrfGrid, StepCodesOutsideTheRangeDoNothing)
{
    HeldSrf a(srfgrid_patch(2, 2, 0, 1, 0, 1)), b(srfgrid_patch(3, 3, 0, 1, 1, 2));
    NUX_SURFACE *row[2] = {a.s, b.s};
    NUX_SURFACE **S[1] = {row};
    for (int code : {0, 12}) {
        int st = -1;
        nux_srf_ary_compat(S, 2, 1, code, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(a->mu, 2);
    }
    // Step 2 alone raises the degrees only.
    int st = -1;
    nux_srf_ary_compat(S, 2, 1, 2, &st);
    EXPECT_EQ(a->mu, 3);
    double ua[2], va[2];
    nux_dom_def_srf(b.s, ua, va);
    EXPECT_DOUBLE_EQ(ua[0], 0.0);
}
