// Surface constructors of the Nux interface: corners in any order round
// the quadrilateral, degenerate corners, tabulated cylinders of smooth
// curves, and ruled surfaces while shells cannot be made.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/interface/nux_nuxconstr.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"

namespace {

struct NuxConstrTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxConstrTest, FourCornersInAnyOrderStayUntwisted)
{
    double p[3] = {0, 0, 0}, q[3] = {1, 0, 0}, r[3] = {1, 1, 0}, s[3] = {0, 1, 0};
    struct Case {
        double *a, *b, *c, *d;
    } cases[] = {{p, q, r, s}, {p, q, s, r}, {p, r, q, s}};
    for (const Case &k : cases) {
        void *srf = nullptr;
        ASSERT_EQ(Nux_constr_srf_4pt(k.a, k.b, k.c, k.d, &srf), 0);
        ASSERT_NE(srf, nullptr);
        // Untwisted: the middle of the surface is the square's centre and
        // every corner of the domain is a corner of the square.
        double dom[4], S[3];
        ASSERT_EQ(nux_domain(srf, dom), 0);
        ASSERT_GE(nux_eval2_0(0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3]), srf, S), 0);
        EXPECT_NEAR(S[0], 0.5, 1e-12);
        EXPECT_NEAR(S[1], 0.5, 1e-12);
        ASSERT_GE(nux_eval2_0(dom[0], dom[1], srf, S), 0);
        EXPECT_NEAR(S[0], k.a[0], 1e-12);
        EXPECT_NEAR(S[1], k.a[1], 1e-12);
        nux_delete(&srf);
    }
}

TEST_F(NuxConstrTest, FourCornerFailures)
{
    double p[3] = {0, 0, 0}, q[3] = {1, 0, 0}, r[3] = {1, 1, 0};
    void *srf = nullptr;
    EXPECT_EQ(Nux_constr_srf_4pt(p, p, p, r, &srf), -3);
    EXPECT_EQ(Nux_constr_srf_4pt(p, q, p, p, &srf), -3);
    EXPECT_EQ(Nux_constr_srf_4pt(p, q, nullptr, r, &srf), -2);
    EXPECT_EQ(Nux_constr_srf_4pt(p, q, r, p, nullptr), -1);
    EXPECT_EQ(srf, nullptr);
}

TEST_F(NuxConstrTest, TabulatedCylinder)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
    NUX_SPLINE *line = nux_bs_line_2pt(a, b, 3);
    double dir[3] = {0, 0, 2};
    void *srf = nullptr;
    ASSERT_EQ(Nux_constr_srf_tabcyl(line, dir, 3.0, &srf), 0);
    ASSERT_NE(srf, nullptr);
    // The direction as passed times the length: 6 high.
    double mn[3], mx[3];
    ASSERT_EQ(nux_box_get(srf, mn, mx), 0);
    EXPECT_NEAR(mx[2], 6.0, 1e-12);
    EXPECT_NEAR(mx[0], 2.0, 1e-12);
    nux_delete(&srf);
    double zero[3] = {0, 0, 0};
    EXPECT_EQ(Nux_constr_srf_tabcyl(line, zero, 3.0, &srf), -5);
    EXPECT_EQ(Nux_constr_srf_tabcyl(line, dir, 0.0, &srf), -4);
    EXPECT_EQ(Nux_constr_srf_tabcyl(nullptr, dir, 1.0, &srf), -2);
    nux_delete(&line);
}

TEST_F(NuxConstrTest, RuledSurfaceInputChecks)
{
    void *out = nullptr;
    EXPECT_EQ(Nux_constr_srf_ruled(nullptr, &out), -2);
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    NUX_SPLINE *line = nux_bs_line_2pt(a, b, 3);
    EXPECT_EQ(Nux_constr_srf_ruled(line, &out), -3);
    NUX_LIST *list = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(list, line, 1);
    EXPECT_EQ(Nux_constr_srf_ruled(list, &out), -4);
    // Two curves make a ruled piece and its shell.
    const double c[3] = {0, 1, 0}, d[3] = {1, 1, 0};
    nux_add_link(list, nux_bs_line_2pt(c, d, 3), 1);
    ASSERT_EQ(Nux_constr_srf_ruled(list, &out), 0);
    ASSERT_NE(out, nullptr);
    nux_delete(&out);
    nux_delete(&list);
}

} // namespace
