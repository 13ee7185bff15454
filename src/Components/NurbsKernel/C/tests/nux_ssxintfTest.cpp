// Interference test of two surfaces: the quick answer, the full form's
// representative pair, and the stage that settles each kind of pair.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxintf.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxIntf : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SURFACE *intf_plane(const double *P0, const double *P1, const double *P2) { return nux_srf_pln(P0, P1, P2); }

double intf_gap(NUX_SURFACE *a, const double *uvA, NUX_SURFACE *b, const double *uvB)
{
    double P[3], Q[3];
    nux_eval2_0(uvA[0], uvA[1], a, P);
    nux_eval2_0(uvB[0], uvB[1], b, Q);
    return std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2]));
}

// A bicubic bump over [0,1]^2 rising to height h in its middle.
NUX_SURFACE *intf_bump(double h)
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [h](int i, int j, double *P) {
        P[0] = i / 3.0, P[1] = j / 3.0, P[2] = ((i == 1 || i == 2) && (j == 1 || j == 2)) ? h : 0.0;
    });
}

TEST_F(SsxIntf, DisjointBoxesAnswerZeroAndTheFullFormGivesTheNearestPair)
{
    const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0};
    const double b0[3] = {0.2, 0.3, 2}, b1[3] = {0.8, 0.3, 2}, b2[3] = {0.2, 0.9, 2};
    HeldSrf A(intf_plane(a0, a1, a2)), B(intf_plane(b0, b1, b2));
    int found = 7, st = 0;
    double uvA[2], uvB[2], tA[2] = {-1, -1}, tB[2] = {-1, -1};
    EXPECT_EQ(nux_xss_intf_chk(A.s, B.s, 1e-3, 0, &found, uvA, uvB, tA, tB, &st), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nux_xss_intf_chk(A.s, B.s, 1e-3, 1, &found, uvA, uvB, tA, tB, &st), 0);
    EXPECT_EQ(found, 1);
    // The nearest pair of two parallel planes lies straight across: 2 apart.
    EXPECT_NEAR(intf_gap(A.s, tA, B.s, tB), 2.0, 1e-9);
}

TEST_F(SsxIntf, NearestPairStopsWithinFiveProjections)
{
    // A tilted plane above a flat one: each projection gets closer, but
    // five steps are all it takes.
    const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0};
    const double b0[3] = {0, 0, 1}, b1[3] = {1, 0, 1.5}, b2[3] = {0, 1, 1};
    HeldSrf A(intf_plane(a0, a1, a2)), B(intf_plane(b0, b1, b2));
    double uvA[2], uvB[2];
    const double d5 = nux_xss_intf_near_pt(A.s, B.s, NUX_tol_dist, 5, uvA, uvB);
    const double d1 = nux_xss_intf_near_pt(A.s, B.s, NUX_tol_dist, 1, uvA, uvB);
    EXPECT_GT(d1, 0.0);
    EXPECT_LE(d5, d1);
    EXPECT_GT(d5, 0.99);
}

TEST_F(SsxIntf, PlanesCrossingThroughTheMidpointsAnswerAtOnce)
{
    const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0};
    const double b0[3] = {0, 0.5, -0.5}, b1[3] = {1, 0.5, -0.5}, b2[3] = {0, 0.5, 0.5};
    HeldSrf A(intf_plane(a0, a1, a2)), B(intf_plane(b0, b1, b2));
    int found = 0, st = 0;
    double uvA[2] = {0, 0}, uvB[2] = {0, 0}, tA[2], tB[2];
    EXPECT_EQ(nux_xss_intf_chk(A.s, B.s, 1e-3, 0, &found, uvA, uvB, tA, tB, &st), 1);
    EXPECT_EQ(st, 0);
    EXPECT_LT(intf_gap(A.s, uvA, B.s, uvB), 1e-5);
    double uv[2] = {0.5, 0.5}, uvb[2] = {0.5, 0.5};
    EXPECT_EQ(nux_xss_intf_mid_pt(A.s, B.s, NUX_tol_dist, uv, uvb), 1);
    // Parallel normals give no plane to step in.
    const double c0[3] = {0, 0, 0.5}, c1[3] = {1, 0, 0.5}, c2[3] = {0, 1, 0.5};
    HeldSrf C(intf_plane(c0, c1, c2));
    double u1[2] = {0.5, 0.5}, u2[2] = {0.5, 0.5};
    EXPECT_EQ(nux_xss_intf_mid_pt(A.s, C.s, NUX_tol_dist, u1, u2), 0);
}

// Pairs that the midpoint attempt cannot settle: the answer comes from
// the road's later stages.
TEST_F(SsxIntf, LaterStagesSettleWhatTheMidpointsCannot)
{
    const struct {
        const char *name;
        double bump, planeZ;
        int expect;
    } cases[] = {
        {"loop inside the bump", 0.6, 0.2, 1},
        {"plane above the bump", 0.6, 0.6, 0},
        {"plane through the rim", 0.6, 0.0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        nuxtest::ssx_drain_stores();
        nuxtest::MemCount mem;
        {
            HeldSrf A(intf_bump(c.bump));
            const double p0[3] = {-0.5, -0.5, c.planeZ}, p1[3] = {1.5, -0.5, c.planeZ},
                         p2[3] = {-0.5, 1.5, c.planeZ};
            HeldSrf B(intf_plane(p0, p1, p2));
            for (int full = 0; full < 2; ++full) {
                int found = 0, st = 0;
                double uvA[2] = {0, 0}, uvB[2] = {0, 0}, tA[2] = {0, 0}, tB[2] = {0, 0};
                EXPECT_EQ(nux_xss_intf_chk(A.s, B.s, 1e-3, full, &found, uvA, uvB, tA, tB, &st), c.expect);
                EXPECT_EQ(st, 0);
                if (c.expect == 1 && !(full && found)) {
                    EXPECT_LT(intf_gap(A.s, uvA, B.s, uvB), 1e-4);
                }
                if (full && c.expect == 0) {
                    EXPECT_EQ(found, 1);
                }
            }
        }
        nuxtest::ssx_drain_stores();
        EXPECT_EQ(mem.blocks(), 0);
    }
}

TEST_F(SsxIntf, MissingSurfaceIsAFailure)
{
    const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0};
    HeldSrf A(intf_plane(a0, a1, a2));
    int found = 1, st = 0;
    double uv[2], t[2];
    EXPECT_EQ(nux_xss_intf_chk(A.s, nullptr, 1e-3, 1, &found, uv, uv, t, t, &st), -1);
    EXPECT_EQ(found, 0);
    EXPECT_NE(st, 0);
}

} // namespace
namespace {

// Unit spheres touching the one about the origin (poles on the x axis) on
// its seam and knot lines, at both poles and off them: the contact is one
// touching point for the interference test and for the segment entry. At
// a pole the partials give no normal, which once failed the common-normal
// distribution with status 1.
TEST_F(SsxIntf, TangentSpheresTouchOnSeamsAndPoles)
{
    const double c1[3] = {0, 0, 0};
    const double centres[][3] = {{0, 2, 0},  {0, 0, 2},  {0, -2, 0},       {0, 0, -2},
                                 {2, 0, 0},  {-2, 0, 0}, {1.2, 0.96, 1.28}, {0, 1.2, 1.6}};
    for (const auto &c2 : centres) {
        SCOPED_TRACE(::testing::Message() << "centre " << c2[0] << " " << c2[1] << " " << c2[2]);
        int st = 0;
        HeldSrf A(nux_srf_sph(c1, 1.0, &st)), B(nux_srf_sph(c2, 1.0, &st));
        ASSERT_TRUE(A.s && B.s);
        const double touch[3] = {0.5 * c2[0], 0.5 * c2[1], 0.5 * c2[2]};
        int found = 0;
        double uvA[2], uvB[2], tA[2], tB[2];
        EXPECT_EQ(nux_xss_intf_chk(A.s, B.s, 1e-3, 1, &found, uvA, uvB, tA, tB, &st), 1);
        EXPECT_EQ(st, 0);
        // No transversal point and no edge crossing: the contact's
        // reference point gives the pair.
        EXPECT_EQ(found, 1);
        EXPECT_LT(intf_gap(A.s, tA, B.s, tB), 1e-4);
        NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(A.s, B.s, NUX_tol_dist, 1e-4, nullptr, nullptr, nullptr);
        nux_xss_3cvs(h, 0, &st);
        EXPECT_EQ(st, 0);
        EXPECT_TRUE(nuxtest::ring_vec(h->cseg0).empty());
        const auto refs = nuxtest::ring_vec(h->refpt0);
        ASSERT_EQ(refs.size(), 1u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(refs[0]->Va[k], touch[k], 1e-4);
        nux_db_Hsegs(&h);
    }
}

} // namespace
