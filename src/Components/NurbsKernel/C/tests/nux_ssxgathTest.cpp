// Edge/patch gathering helpers: when the analytic method serves an edge
// against a patch, and the curve type an edge takes.
#include <gtest/gtest.h>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxGath : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(SsxGath, AnalyticMethodByPatchTypeAndEdgeDegree)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, box[4] = {0, 0, 1, 1};
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 1};
    int st = 0;
    HeldSrf pln(nux_pln_from_axes_and_box(O, U, V, box)), cyl(nux_srf_cyl(P0, P1, 1, &st));
    HeldSrf free_(nuxtest::grid_surface(2, 2, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i, P[1] = j, P[2] = 0.1 * i * j;
    }));
    struct Case {
        NUX_SURFACE *patch;
        int degree, want;
    };
    const Case cases[] = {{pln.s, 5, 1}, {cyl.s, 2, 1}, {cyl.s, 3, 0}, {free_.s, 1, 0}};
    for (const Case &k : cases) {
        NUX_SPLINE *e = nux_Bez_get(k.degree, 0, 0, 3);
        EXPECT_EQ(nux_q_Bez_biBez_spec(e, k.patch), k.want) << k.degree;
        nux_Bez_ret(&e);
    }
    EXPECT_EQ(nux_q_Bez_biBez_spec(nullptr, pln.s), 0);
}

TEST_F(SsxGath, EdgeCurveTypes)
{
    struct Case {
        int degree, rat, along_u, stype, want;
    };
    const Case cases[] = {
        {1, 0, 1, 0, 1},  // a straight edge stays a line
        {1, 1, 1, 2, 3},  // rational of degree 1 on a cylinder: its type
        {2, 1, 0, 4, 3},  // sphere
        {2, 1, 0, 6, 3},  // revolution, quadratic across u
        {2, 1, 1, 6, 0},  // revolution, along u
        {3, 0, 0, 6, 0},  // revolution, not a conic
        {2, 0, 1, 1, 0},  // plane
    };
    for (const Case &k : cases) {
        NUX_SPLINE *e = nux_Bez_get(k.degree, k.rat, 7, 3);
        nux_Bez_from_biBez_set_type(e, k.along_u, k.stype);
        EXPECT_EQ(e->ctype, k.want) << k.degree << k.rat << k.along_u << k.stype;
        nux_Bez_ret(&e);
    }
}

} // namespace
