// Procedural interface: circular and free-form fillets between splines,
// trims back to a fillet and the fillet plane.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxifillet.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

// Checks fillets between two curves, the trimming of those curves back to a fillet, and the search
// for the plane both lie in. The inputs are mostly straight lines at right angles, so touching
// points, centre and radius are known beforehand. The circular call reads parameters and radii
// through pointers as starting values and writes its results back there. The trim test passes
// those found parameters on, so it has to build the fillet first. Each curve handed out goes into
// a Spline holder before the output pointer is used again.
class NuxiFillet : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Lines lie in z = 0, which is why the circular fillets are given the normal (0, 0, 1).
NUX_SPLINE *nuxifilletT_line(double x0, double y0, double x1, double y1)
{
    const double P[3] = {x0, y0, 0}, Q[3] = {x1, y1, 0};
    return nux_bs_line_2pt(P, Q, 3);
}

TEST_F(NuxiFillet, PerpendicularLinesGetAQuarterCircle)
{
    // Along x into the origin, then up along y.
    Spline a(nuxifilletT_line(-3, 0, 0, 0)), b(nuxifilletT_line(0, 0, 0, 3));
    double t1 = 2.0, t2 = 1.0, r1 = 1.0, r2 = 1.0, N[3] = {0, 0, 1};
    NUX_SPLINE *f = nullptr;
    ASSERT_EQ(0, NUXI_createCircularCurveFillet(a.get(), b.get(), &t1, &t2, &r1, &r2, N, 1, &f));
    Spline fillet(f);
    EXPECT_EQ(3, fillet->m);
    double d[2];
    nux_domain(fillet.get(), d);
    EXPECT_NEAR(0.0, d[0], 1e-12);
    // At radius 1 a quarter circle has both angle and length pi/2, so this check does not tell
    // which of them the parameter follows.
    EXPECT_NEAR(M_PI / 2, d[1], 1e-9);
    EXPECT_NEAR(2.0, t1, 1e-6); // (-1, 0) on a
    EXPECT_NEAR(1.0, t2, 1e-6); // (0, 1) on b
    for (int i = 0; i <= 8; ++i) {
        double P[3];
        nux_eval1_0(d[0] + (d[1] - d[0]) * i / 8.0, fillet.get(), P);
        // The centre (-1, 1) is one unit from both lines; nine samples must keep that distance.
        EXPECT_NEAR(1.0, std::hypot(P[0] + 1.0, P[1] - 1.0), 1e-6) << i;
    }
}

TEST_F(NuxiFillet, RadiiThatCannotFitAreEstimated)
{
    Spline a(nuxifilletT_line(-1, 0, 0, 0)), b(nuxifilletT_line(0, 0, 0, 1));
    // At a right-angled corner a circle of radius 50 touches 50 units from the corner, but the
    // lines are 1 long. The call then returns 1 and lowers both radii in place to one common
    // value.
    double t1 = 0.5, t2 = 0.5, r1 = 50.0, r2 = 50.0, N[3] = {0, 0, 1};
    NUX_SPLINE *f = nullptr;
    const int r = NUXI_createCircularCurveFillet(a.get(), b.get(), &t1, &t2, &r1, &r2, N, 1, &f);
    Spline fillet(f);
    EXPECT_EQ(1, r);
    EXPECT_LT(r1, 50.0);
    EXPECT_EQ(r1, r2);
}

TEST_F(NuxiFillet, BulgeMapAndFreeformTypes)
{
    Spline a(nuxifilletT_line(-3, 0, 0, 0)), b(nuxifilletT_line(0, 1, 0, 4));
    NUX_SPLINE *f = nullptr;
    // Types run from 0 to 5, so 6 is the first one refused.
    EXPECT_EQ(-3, NUXI_createFreeformCurveFillet(a.get(), b.get(), 3.0, 0.0, 0.5, 0.0, 6, &f));
    EXPECT_EQ(-2, NUXI_createFreeformCurveFillet(nullptr, b.get(), 3.0, 0.0, 0.5, 0.0, 0, &f));
    EXPECT_EQ(-1, NUXI_createFreeformCurveFillet(a.get(), b.get(), 3.0, 0.0, 0.5, 0.0, 0, nullptr));
    for (unsigned type = 0; type <= 5; ++type) {
        ASSERT_EQ(0, NUXI_createFreeformCurveFillet(a.get(), b.get(), 3.0, 0.0, 0.5, 0.2, type, &f)) << type;
        // Takes over the curve within the pass, because the next call overwrites f.
        Spline fl(f);
        double d[2], S[3], E[3];
        nux_domain(fl.get(), d);
        nux_eval1_0(d[0], fl.get(), S);
        nux_eval1_0(d[1], fl.get(), E);
        // From the end of a to the start of b.
        EXPECT_NEAR(0.0, S[0], 1e-9) << type;
        EXPECT_NEAR(0.0, S[1], 1e-9) << type;
        EXPECT_NEAR(1.0, E[1], 1e-9) << type;
    }
    // Points closer than the object tolerance.
    Spline c(nuxifilletT_line(0.0001, 0, 1, 1));
    // The curves to join end at (0, 0) and start at (0.0001, 0), a gap of just 1e-4.
    EXPECT_EQ(-3, NUXI_createNuxFreeformCurveFillet(a.get(), c.get(), 3.0, 0.0, 0.5, 2, &f));
}

TEST_F(NuxiFillet, BulgeIsMappedPiecewise)
{
    // The five-point middle points move with the mapped bulge: 0.25 maps to
    // 0.2, 0.75 to 0.7; below 0 and above 1 clamp.
    Spline a(nuxifilletT_line(-3, 0, 0, 0)), b(nuxifilletT_line(1, 1, 1, 4));
    struct {
        double bulge, mapped;
    } cases[] = {{0.25, 0.2}, {0.75, 0.7}, {-1.0, 0.0}, {2.0, 1.0}};
    for (const auto &k : cases) {
        NUX_SPLINE *f = nullptr;
        ASSERT_EQ(0, NUXI_createFreeformCurveFillet(a.get(), b.get(), 3.0, 0.0, k.bulge, 0.0, 0, &f));
        Spline fl(f);
        // Q1 = Pa + c'(Ra - Pa) with Pa = (0, 0) and Ra = (1, 0) here.
        EXPECT_NEAR(k.mapped, fl->node0->next->Pw[0], 1e-12) << k.bulge;
    }
}

TEST_F(NuxiFillet, TrimBackToTheFillet)
{
    Spline a(nuxifilletT_line(-3, 0, 0, 0)), b(nuxifilletT_line(0, 0, 0, 3));
    double t1 = 2.0, t2 = 1.0, r1 = 1.0, r2 = 1.0, N[3] = {0, 0, 1};
    NUX_SPLINE *f = nullptr;
    ASSERT_EQ(0, NUXI_createCircularCurveFillet(a.get(), b.get(), &t1, &t2, &r1, &r2, N, 1, &f));
    Spline fillet(f);
    NUX_SPLINE *out = nullptr;
    // No argument names the side to keep. The same call must keep [0, 2] of a, which runs into the
    // fillet, and [1, 3] of b, which leaves it.
    ASSERT_EQ(0, NUXI_trimCurveToFillet(a.get(), fillet.get(), t1, &out));
    Spline ta(out);
    double d[2];
    nux_domain(ta.get(), d);
    EXPECT_NEAR(0.0, d[0], 1e-12);
    EXPECT_NEAR(2.0, d[1], 1e-6); // a keeps its part before the fillet
    ASSERT_EQ(0, NUXI_trimCurveToFillet(b.get(), fillet.get(), t2, &out));
    Spline tb(out);
    nux_domain(tb.get(), d);
    EXPECT_NEAR(1.0, d[0], 1e-6); // b keeps its part after it
    // The parameter has to hit an end of the fillet: 1.99 is 0.01 off the touching point at 2 and
    // is refused.
    EXPECT_EQ(-3, NUXI_trimCurveToFillet(a.get(), fillet.get(), 1.99, &out));
    EXPECT_EQ(-2, NUXI_trimCurveToFillet(a.get(), nullptr, 1.0, &out));
    EXPECT_EQ(-1, NUXI_trimCurveToFillet(a.get(), fillet.get(), 1.0, nullptr));
}

TEST_F(NuxiFillet, PlaneOfTwoPlanarCurves)
{
    // Points (0, 0), (1, 1) and (2, 0) are not in line and so fix the plane z = 0; the straight b
    // could not do so alone.
    Spline a(make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 0, 0}, 3, false));
    Spline b(nuxifilletT_line(3, 0, 4, 1));
    double N[3];
    ASSERT_EQ(0, NUXI_findFilletPlane(a.get(), b.get(), N));
    // The normal may point either way, so its sign is left out.
    EXPECT_NEAR(1.0, std::fabs(N[2]), 1e-12);
    EXPECT_EQ(1, NUXI_findFilletPlane(a.get(), nullptr, N));
}

} // namespace
