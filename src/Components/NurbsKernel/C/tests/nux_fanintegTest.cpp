// Fan integrands: the area and moments of a disc through the box
// integrator, the Jacobian's zero at the centre and its sign.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/integrals/nux_integ.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_faninteg.h"

namespace {

double faninteg_one(const double *, int) { return 1.0; }
void faninteg_moments(const double *X, int user, double *out)
{
    out[0] = 1.0;
    out[1] = X[0];
    out[2] = user * X[0] * X[0];
}

} // namespace

class NuxFanInteg : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxFanInteg, DiscAreaAndMoments)
{
    // The unit circle about (0.5, 0), counter-clockwise from its right end.
    const double P0[2] = {1.5, 0.0}, P1[2] = {0.5, 1.0}, P2[2] = {-0.5, 0.0};
    int err = 0;
    NUX_SPLINE *circle = nux_bs_cir_3pt(P0, P1, P2, 2, &err);
    ASSERT_NE(circle, nullptr);
    NUX_FAN_CTX ctx{};
    ctx.C[0] = 0.6; // any centre the disc is star-shaped about
    ctx.C[1] = 0.1;
    ctx.f = faninteg_one;
    ctx.F = faninteg_moments;
    ctx.user = 1;
    ctx.boundary = circle;
    ctx.dim = 3;
    const double lo[2] = {*circle->node0->t, 0.0}, hi[2] = {*circle->noden->t, 1.0};
    double area = 0, e = 0;
    EXPECT_EQ(nux_integ_fn3(nux_integ_fan_val, &ctx, lo, hi, 2, 1e-10, 1e-10, 10, &area, &e), 0);
    EXPECT_NEAR(area, M_PI, 1e-8);
    double m[3], me[3];
    const double at[3] = {1e-10, 1e-10, 1e-10}, rt[3] = {1e-10, 1e-10, 1e-10};
    EXPECT_EQ(nux_vsum_Romberg3(nux_integ_fan_vec, &ctx, lo, hi, 2, 3, at, rt, 10, m, me), 0);
    EXPECT_NEAR(m[0], M_PI, 1e-8);
    EXPECT_NEAR(m[1], 0.5 * M_PI, 1e-8);            // centroid x 0.5
    EXPECT_NEAR(m[2], M_PI / 4 + 0.25 * M_PI, 1e-8); // x^2 about the origin

    // At the centre the fan has no area, whatever t.
    for (double t : {lo[0], 0.5 * (lo[0] + hi[0])}) {
        const double ts[2] = {t, 0.0};
        EXPECT_EQ(nux_integ_fan_val(ts, &ctx), 0.0);
    }
    // Clockwise: the negative area.
    nux_bs_rev_dir(circle);
    const double lo2[2] = {*circle->node0->t, 0.0}, hi2[2] = {*circle->noden->t, 1.0};
    nux_integ_fn3(nux_integ_fan_val, &ctx, lo2, hi2, 2, 1e-10, 1e-10, 10, &area, &e);
    EXPECT_NEAR(area, -M_PI, 1e-8);
    nux_delete(&circle);
    EXPECT_EQ(nux_integ_not_converged(10, 1e-3, 1e-6, 1e-4), 0);
    EXPECT_EQ(nux_integ_not_converged(1, 1e-3, 1e-6, 1e-4), 1);
}
