// Surface refinement by deviation: degrees raised to given values, point
// deviations at their parameters and after foot steps, deviations between
// surfaces, and knots placed where weighted deviations concentrate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfdev.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

class NuxSrfDev : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

void srfdev_wavy(int i, int j, double *P)
{
    P[0] = i;
    P[1] = j;
    P[2] = 0.3 * std::sin(0.7 * i + 0.3 * j);
}

void srfdev_flat(int i, int j, double *P)
{
    P[0] = i;
    P[1] = j;
    P[2] = 0.0;
}

std::vector<double> srfdev_uknots(NUX_SURFACE *s, int dir)
{
    std::vector<double> k;
    for (NUX_SNODE *n = s->node0; n; n = dir == 0 ? n->unext : n->vnext)
        k.push_back(dir == 0 ? *n->u : *n->v);
    return k;
}

TEST_F(NuxSrfDev, DegreesRaisedToAtLeastTheTargets)
{
    HeldSrf s(grid_surface(3, 3, 1, 1, 3, {}, {}, 0, srfdev_wavy));
    double before[3], after[3];
    nux_eval2_0(0.3, 0.7, s.s, before);
    EXPECT_EQ(nux_srf_up_mu_mv(s.s, 2, 5), 1);
    EXPECT_EQ(s.s->mu, 3);
    EXPECT_EQ(s.s->mv, 5);
    nux_eval2_0(0.3, 0.7, s.s, after);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(after[c], before[c], 1e-12);
    EXPECT_EQ(nux_srf_up_mu_mv(s.s, 3, 5), 0); // nothing needed
    // a degree the kernel refuses ends the raising instead of looping
    EXPECT_EQ(nux_srf_up_mu_mv(s.s, 3, 40), 0);
    EXPECT_LT(s.s->mv, 40);
    nux_eval2_0(0.3, 0.7, s.s, after);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(after[c], before[c], 1e-9);
}

// k = 0 gives the plain distances at the given parameters; foot steps never
// give more, and reach the true distance for points off a flat patch.
TEST_F(NuxSrfDev, PointDeviations)
{
    HeldSrf s(grid_surface(3, 3, 1, 1, 3, {}, {}, 0, srfdev_wavy));
    HeldSrf f(grid_surface(2, 2, 1, 1, 3, {}, {}, 0, srfdev_flat));
    // points 0.25 above the flat patch at (x, y), given parameters off by 0.1
    const double pts[3][3] = {{0.5, 0.5, 0.25}, {1.2, 0.4, 0.25}, {1.9, 1.9, 0.25}};
    double guess[3][2], *uv[3];
    for (int i = 0; i < 3; ++i) {
        guess[i][0] = pts[i][0] / 2.0 + 0.05;
        guess[i][1] = pts[i][1] / 2.0 - 0.05;
        uv[i] = guess[i];
    }
    double d0[3], dk[3];
    int st = -1;
    nux_dev_srf_pts(f.s, &pts[0][0], uv, 3, 0, d0, &st);
    EXPECT_EQ(st, 0);
    nux_dev_srf_pts(f.s, &pts[0][0], uv, 3, 5, dk, &st);
    EXPECT_EQ(st, 0);
    for (int i = 0; i < 3; ++i) {
        double S[3];
        nux_eval2_0(uv[i][0], uv[i][1], f.s, S);
        const double plain = std::sqrt((S[0] - pts[i][0]) * (S[0] - pts[i][0]) +
                                       (S[1] - pts[i][1]) * (S[1] - pts[i][1]) + 0.0625);
        EXPECT_NEAR(d0[i], plain, 1e-12);
        EXPECT_NEAR(dk[i], 0.25, 1e-9);
        EXPECT_EQ(uv[i], guess[i]); // the caller's parameters stay
    }
    // on a curved patch: never above the k = 0 value
    double w0[3], wk[3];
    nux_dev_srf_pts(s.s, &pts[0][0], uv, 3, 0, w0, &st);
    nux_dev_srf_pts(s.s, &pts[0][0], uv, 3, 3, wk, &st);
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(wk[i], w0[i]);
}

// A patch 0.5 above a flat reference: point deviation 0.5, normals equal;
// a tilted one has the normal deviation of its tilt; a patch beyond the
// reference has no foot inside it.
TEST_F(NuxSrfDev, DeviationBetweenSurfaces)
{
    HeldSrf ref(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 4.0 * i;
        P[1] = 4.0 * j;
        P[2] = 0.0;
    }));
    HeldSrf up(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 1.0 + i;
        P[1] = 1.0 + j;
        P[2] = 0.5 + 0.5 * i;
    }));
    HeldSrf far(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 10.0 + i;
        P[1] = 10.0 + j;
        P[2] = 1.0;
    }));
    double dp = -1, dn = -1;
    int st = -1;
    nux_dev_match_srf(up.s, 0.0, 0.5, ref.s, &dp, &dn, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(dp, 0.5, 1e-9);
    // normal of the tilted patch: (-0.5, 0, 1) / |.|, against (0, 0, 1)
    const double l = std::sqrt(1.25);
    EXPECT_NEAR(dn, std::sqrt(0.25 / 1.25 + (1.0 - 1.0 / l) * (1.0 - 1.0 / l)), 1e-9);
    nux_dev_match_srf(up.s, 1.0, 0.5, ref.s, &dp, nullptr, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(dp, 1.0, 1e-9);
    dp = -7;
    nux_dev_match_srf(far.s, 0.5, 0.5, ref.s, &dp, nullptr, &st);
    EXPECT_EQ(st, 1); // nearest is the corner: no perpendicular foot
    EXPECT_GT(dp, 0.0);
}

// Knots go where deviations concentrate: one large deviation mid-span gives
// one knot at its parameter; zero deviations give none; a sample on a
// breakpoint counts nothing; percentage limits; the last v span holds its end.
TEST_F(NuxSrfDev, RefinementPlacesKnots)
{
    struct {
        const char *name;
        double u, v, dev;
        int a, b;
        int expect;
        double knot; // expected new u knot, or -1
    } const cases[] = {
        {"mid-span u", 0.45, 0.5, 1.0, 1, 0, 1, 0.45},
        {"zero deviation", 0.45, 0.5, 0.0, 1, 1, 0, -1},
        {"on a breakpoint", 1.0, 1.0, 1.0, 1, 1, 0, -1},
        {"near the span end moves in", 0.95, 0.5, 1.0, 1, 0, 1, 0.8},
        {"v end", 0.5, 2.0, 1.0, 0, 1, 0, -1},
    };
    for (const auto &c : cases) {
        HeldSrf s(grid_surface(2, 2, 2, 2, 3, {}, {}, 0, srfdev_wavy));
        const std::vector<double> ku = srfdev_uknots(s.s, 0);
        double p[2] = {c.u, c.v}, *uv[1] = {p};
        int cnt = -1;
        EXPECT_EQ(nux_refine_srf_dev(s.s, &c.dev, uv, 1, c.a, c.b, &cnt), c.expect) << c.name;
        EXPECT_EQ(cnt, c.expect) << c.name;
        if (c.knot >= 0) {
            std::vector<double> now = srfdev_uknots(s.s, 0);
            ASSERT_EQ(now.size(), ku.size() + 1) << c.name;
            bool found = false;
            for (double x : now)
                found = found || std::fabs(x - c.knot) < 1e-12;
            EXPECT_TRUE(found) << c.name;
        }
    }
    // the v end: a sample at v = 2 lies in the last v span, weight 0 there
    // (a breakpoint), so a second sample mid-span decides
    {
        HeldSrf s(grid_surface(2, 2, 2, 2, 3, {}, {}, 0, srfdev_wavy));
        double p0[2] = {0.5, 2.0}, p1[2] = {0.5, 1.5}, *uv[2] = {p0, p1};
        const double dev[2] = {5.0, 1.0};
        EXPECT_EQ(nux_refine_srf_dev(s.s, dev, uv, 2, 0, 1, nullptr), 1);
    }
    // a = -50 with 3 breakpoints allows one knot, a = -10 too; 2 allows two
    struct {
        int a;
        int expect;
    } const limits[] = {{-50, 1}, {-10, 1}, {2, 2}, {1, 1}};
    for (const auto &l : limits) {
        HeldSrf s(grid_surface(2, 2, 2, 2, 3, {}, {}, 0, srfdev_wavy));
        double p0[2] = {0.5, 0.5}, p1[2] = {1.5, 0.5}, *uv[2] = {p0, p1};
        const double dev[2] = {1.0, 1.0};
        EXPECT_EQ(nux_refine_srf_dev(s.s, dev, uv, 2, l.a, 0, nullptr), l.expect) << l.a;
    }
}

} // namespace
