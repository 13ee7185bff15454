// Point on a conic span by the conic's implicit equation: arcs, parabolas,
// points off the arc or off its plane, nearly straight spans and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "nux_splineTestUtil.h"

namespace {

struct PtConic : ::testing::Test {
    void SetUp() override { nux_init(); }
};

const double ptconic_h = std::sqrt(0.5);

TEST_F(PtConic, QuarterCircleArc)
{
    // Unit quarter circle from (1, 0) to (0, 1) over [2, 4].
    nuxtest::Spline arc(nuxtest::make_spline(2, {2, 2, 4, 4}, {1, 0, 1, 1, 1, ptconic_h, 0, 1, 1}, 2, true));
    arc->node = arc->node0;
    struct Case {
        double angle;
        int hit;
    } cases[] = {{0.0, 1}, {M_PI / 4, 1}, {M_PI / 2, 1}, {0.3, 1}, {3 * M_PI / 4, 0}, {-0.2, 0}};
    for (const Case &c : cases) {
        const double P[3] = {std::cos(c.angle), std::sin(c.angle), 0};
        double t = -1.0;
        int refused = -1;
        EXPECT_EQ(nux_pt_on_conic(arc.get(), nullptr, P, &t, 1e-7, &refused), c.hit) << c.angle;
        EXPECT_EQ(refused, 0);
        if (c.hit) {
            double Q[3] = {0, 0, 0};
            nux_eval_bs_0(t, arc.get(), Q);
            EXPECT_LT(nuxtest::dist(P, Q, 2), 1e-9) << c.angle;
        }
    }
    // The middle of the arc sits at the middle of the interval.
    const double M[3] = {ptconic_h, ptconic_h, 0};
    double t = 0.0;
    int refused = 0;
    ASSERT_EQ(nux_pt_on_conic(arc.get(), nullptr, M, &t, 1e-7, &refused), 1);
    EXPECT_NEAR(t, 3.0, 1e-12);
    // Off the circle by 0.01: rejected at 1e-3, accepted at 0.1.
    const double O[3] = {1.01 * ptconic_h, 1.01 * ptconic_h, 0};
    EXPECT_EQ(nux_pt_on_conic(arc.get(), nullptr, O, &t, 1e-3, &refused), 0);
    EXPECT_EQ(nux_pt_on_conic(arc.get(), nullptr, O, &t, 0.1, &refused), 1);
}

TEST_F(PtConic, ArcInSpaceAndReusedRecord)
{
    // The quarter circle in the plane x = z.
    const double a = ptconic_h;
    nuxtest::Spline arc(nuxtest::make_spline(2, {0, 0, 1, 1}, {a, 0, a, 1, a, 1, a, ptconic_h, 0, 1, 0, 1}, 3, true));
    arc->node = arc->node0;
    NUX_SPAN_PRO rec;
    std::memset(&rec, 0, sizeof rec);
    const double on[3] = {a * std::cos(0.4), std::sin(0.4), a * std::cos(0.4)};
    double t = 0.0;
    int refused = 0;
    ASSERT_EQ(nux_pt_on_conic(arc.get(), &rec, on, &t, 1e-7, &refused), 1);
    EXPECT_EQ(rec.bs, arc.get());
    double Q[3];
    nux_eval_bs_0(t, arc.get(), Q);
    EXPECT_LT(nuxtest::dist(on, Q, 3), 1e-9);
    // Lifted off the plane by 1e-3 along its normal.
    const double off[3] = {on[0] + 1e-3 * a, on[1], on[2] - 1e-3 * a};
    EXPECT_EQ(nux_pt_on_conic(arc.get(), &rec, off, &t, 1e-4, &refused), 0);
    EXPECT_EQ(nux_pt_on_conic(arc.get(), &rec, off, &t, 1e-2, &refused), 1);
}

TEST_F(PtConic, ParabolaStraightSpansAndRefusals)
{
    nuxtest::Spline par(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 2, 2, 0}, 2, false));
    par->node = par->node0;
    for (double u : {0.0, 0.3, 0.5, 0.9, 1.0}) {
        double P[3] = {0, 0, 0};
        nux_eval_bs_0(u, par.get(), P);
        double t = -1.0;
        int refused = 0;
        EXPECT_EQ(nux_pt_on_conic(par.get(), nullptr, P, &t, 1e-9, &refused), 1) << u;
        EXPECT_NEAR(t, u, 1e-9);
    }
    // A quadratic with its control points on one line goes to the chord
    // test.
    nuxtest::Spline flat(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 2, 2}, 2, false));
    flat->node = flat->node0;
    const double P[3] = {1.5, 1.5, 0};
    double t = 0.0;
    int refused = 0;
    EXPECT_EQ(nux_pt_on_conic(flat.get(), nullptr, P, &t, 1e-9, &refused), 1);
    EXPECT_NEAR(t, 0.75, 1e-9);
    // Degree 1 and null are refused.
    nuxtest::Spline line(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    EXPECT_EQ(nux_pt_on_conic(line.get(), nullptr, P, &t, 1e-9, &refused), 0);
    EXPECT_EQ(refused, 1);
    refused = 0;
    EXPECT_EQ(nux_pt_on_conic(nullptr, nullptr, P, &t, 1e-9, &refused), 0);
    EXPECT_EQ(refused, 1);
}

} // namespace
