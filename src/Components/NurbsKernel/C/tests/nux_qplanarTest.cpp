// Planarity of curves from the control points of all their splines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qplanar.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "nux_splineTestUtil.h"

namespace {

struct NuxQPlanar : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A curve of degree-1 splines, one per run of points (each run starts
// where the last ended), in the given dimension.
NUX_CURVE *qplanarT_curve(const std::vector<std::vector<double>> &runs, int dim, int form)
{
    NUX_CURVE *c = nullptr;
    for (const auto &r : runs) {
        std::vector<double> k;
        for (size_t i = 0; i < r.size() / dim; ++i)
            k.push_back(double(i));
        NUX_SPLINE *s = nuxtest::make_spline(1, k, r, dim, false);
        if (!c)
            c = nux_crv_bs(s);
        else
            nux_crv_app_bs(c, s);
    }
    c->form = form;
    return c;
}

struct QPlanarCurve {
    NUX_CURVE *c;
    ~QPlanarCurve() { nux_delete(&c); }
};

TEST_F(NuxQPlanar, AnswersByShape)
{
    const double r = std::sqrt(0.5);
    struct Case {
        const char *name;
        std::vector<std::vector<double>> runs;
        int dim;
        int answer;
        double N[3]; // up to sign; unchecked when the answer is not 1
    } cases[] = {
        {"tilted open polyline", {{0, 0, 0, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 2, 0}}, 3, 1, {-r, 0, r}},
        {"repeated start points", {{2, 2, 0, 2, 2, 0, 3, 2, 0, 3, 3, 0}}, 3, 1, {0, 0, 1}},
        {"out and back before turning", {{0, 0, 5, 1, 0, 5, 0, 0, 5, 0, 1, 5}}, 3, 1, {0, 0, 1}},
        {"lifted corner", {{0, 0, 0, 1, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 0.01}}, 3, 0, {}},
        {"collinear", {{0, 0, 0, 1, 1, 1}, {1, 1, 1, 3, 3, 3}}, 3, -1, {}},
        {"one point", {{1, 1, 1, 1, 1, 1}}, 3, -1, {}},
        {"2D", {{0, 0, 1, 0, 1, 1}}, 2, 1, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPlanarCurve q{qplanarT_curve(c.runs, c.dim, 0)};
        double N[3] = {9, 9, 9};
        ASSERT_EQ(c.answer, nux_q_crv_planar(q.c, N));
        if (c.answer == 1) {
            EXPECT_NEAR(1.0, std::fabs(N[0] * c.N[0] + N[1] * c.N[1] + N[2] * c.N[2]), 1e-12);
        }
    }
    double N[3];
    EXPECT_EQ(0, nux_q_crv_planar(nullptr, N));
}

// A closed curve's normal is the one it turns clockwise about, whichever
// way it runs; the tolerance is the kernel's distance tolerance.
TEST_F(NuxQPlanar, ClosedCurvesTurnClockwiseAboutTheNormal)
{
    const std::vector<double> ccw = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1};
    std::vector<double> cw;
    for (size_t i = ccw.size(); i >= 3; i -= 3)
        cw.insert(cw.end(), ccw.begin() + (i - 3), ccw.begin() + i);
    for (const auto &pts : {ccw, cw}) {
        QPlanarCurve q{qplanarT_curve({pts}, 3, 1)};
        double N[3];
        ASSERT_EQ(1, nux_q_crv_planar(q.c, N));
        EXPECT_NEAR(1.0, std::fabs(N[2]), 1e-12);
        EXPECT_EQ(-1, nux_get_3D_planar_crv_dir(q.c, N));
    }
    QPlanarCurve off{qplanarT_curve({{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 5e-7, 0, 0, 0}}, 3, 1)};
    double N[3];
    EXPECT_EQ(1, nux_q_crv_planar(off.c, N));
    off.c->bs0->node0->next->next->next->Pw[2] = 2e-6;
    EXPECT_EQ(0, nux_q_crv_planar(off.c, N));
}

} // namespace
