// Where a drag profile crosses its rail: curves, splines and trimming
// edges (reversed ones count backwards), misses and profiles lying along
// the rail.
#include <gtest/gtest.h>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxdrag.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

struct NuxDragTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

void *nuxdragtest_line(double x0, double y0, double z0, double x1, double y1, double z1, bool spline)
{
    const double P[3] = {x0, y0, z0}, Q[3] = {x1, y1, z1};
    if (spline)
        return nux_bs_line_2pt(P, Q, 3);
    return nux_crv_line_2pt(P, Q, 3);
}

void nuxdragtest_free(void *obj)
{
    if (obj)
        nux_delete(&obj);
}

TEST_F(NuxDragTest, ProfileParameterOnTheRail)
{
    void *rail = nuxdragtest_line(0, 0, 0, 10, 0, 0, false);
    void *rail_bs = nuxdragtest_line(0, 0, 0, 10, 0, 0, true);
    void *cross = nuxdragtest_line(4, -1, 0, 4, 1, 0, false);
    void *cross_bs = nuxdragtest_line(4, -1, 0, 4, 1, 0, true);
    void *away = nuxdragtest_line(4, 1, 0, 4, 2, 0, false);
    void *along = nuxdragtest_line(2, 0, 0, 5, 0, 0, false);
    // Trimming edges over copies of the rail, one reversed.
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, nux_crv_copy(static_cast<NUX_CURVE *>(rail), nullptr), 0.0,
                               0, -1, 0, nullptr, 0.0, nullptr);
    NUX_TEDGE *te_rev = nux_bld_te(nullptr, nullptr, nullptr,
                                   nux_crv_copy(static_cast<NUX_CURVE *>(rail), nullptr), 0.0, 1, -1, 0, nullptr, 0.0,
                                   nullptr);
    ASSERT_NE(te, nullptr);
    ASSERT_NE(te_rev, nullptr);
    struct Case {
        const char *what;
        void *rail, *profile;
        int code;
        double t;
    } cases[] = {
        {"curves", rail, cross, 0, 4.0},
        {"spline profile", rail, cross_bs, 0, 4.0},
        {"spline rail", rail_bs, cross, 0, 4.0},
        {"edge rail", te, cross, 0, 4.0},
        {"reversed edge rail", te_rev, cross, 0, -6.0}, // the reversed copy runs over [-10, 0]
        {"no meeting", rail, away, -1, 0.0},
        {"along the rail", rail, along, -2, 0.0},
        {"null rail", nullptr, cross, -1, 0.0},
        {"null profile", rail, nullptr, -1, 0.0},
    };
    for (const Case &c : cases) {
        double t = -99.0;
        EXPECT_EQ(nux_drag_profile_param(c.rail, c.profile, &t), c.code) << c.what;
        if (c.code == 0) {
            EXPECT_NEAR(t, c.t, 1e-6) << c.what;
        }
    }
    EXPECT_EQ(nux_drag_profile_param(rail, cross, nullptr), -1);
    for (void *o : {rail, rail_bs, cross, cross_bs, away, along, static_cast<void *>(te), static_cast<void *>(te_rev)})
        nuxdragtest_free(o);
}

} // namespace
