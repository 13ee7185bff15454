// Procedural interface: surfaces of revolution and spherical triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxirev.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Sweeps a straight profile about the z axis and cuts triangles out of a unit sphere, then
// compares sampled points with the exact shapes. In a swept surface u runs along the profile and v
// along the turn, and a small helper evaluates it at fractions of its domain. The sphere tests get
// a face instead and walk its boundary loops edge by edge. Refused input is told apart by negative
// codes.
class NuxiRev : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

const double nuxirevT_pi = 3.14159265358979323846;

// Profile x = 1, y = 0, z from 0 to 1.
NUX_SPLINE *nuxirevT_profile() { return nuxtest::make_spline(1, {0.0, 1.0}, {1, 0, 0, 1, 0, 1}, 3, false); }

// a and b are fractions from 0 to 1, a along the profile and b along the sweep. This keeps the
// tests independent of the parameter range, which the fit flag can affect.
void nuxirevT_at(NUX_SURFACE *s, double a, double b, double *P)
{
    double d[4] = {0, 0, 0, 0};
    nux_domain(s, d);
    nux_eval2_0(d[0] + a * (d[2] - d[0]), d[1] + b * (d[3] - d[1]), s, P);
}

TEST_F(NuxiRev, SweptLineAboutTheAxisIsACylinder)
{
    nuxtest::Spline prof(nuxirevT_profile());
    double O[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    // A full turn and a quarter turn without the fit flag, and a quarter turn with it.
    struct {
        int fit;
        double end;
    } cases[] = {{0, 2 * nuxirevT_pi}, {1, 0.5 * nuxirevT_pi}, {0, 0.5 * nuxirevT_pi}};
    for (const auto &c : cases) {
        NUX_SURFACE *s = nullptr;
        ASSERT_EQ(NUXI_createSurfaceRevolution(prof.p, O, D, 0.0, c.end, 1e-4, 3, 8, c.fit, &s), 0) << c.fit;
        nuxtest::HeldSrf held(s);
        EXPECT_EQ(s->mv, 3);
        for (double a : {0.0, 0.5, 1.0})
            for (double b : {0.0, 0.1, 0.37, 0.8, 1.0}) {
                double P[3];
                nuxirevT_at(s, a, b, P);
                EXPECT_NEAR(std::hypot(P[0], P[1]), 1.0, 2e-3); // eight cubic spans
                // The profile climbs linearly from z = 0 to 1, so the height equals the fraction
                // a, and the sweep must not disturb it.
                EXPECT_NEAR(P[2], a, 1e-9);
            }
        // With the fit flag the v domain is the swept angle itself, here 0 to pi/2.
        if (c.fit) {
            double d[4];
            nux_domain(s, d);
            EXPECT_NEAR(d[1], 0.0, 1e-12);
            EXPECT_NEAR(d[3], 0.5 * nuxirevT_pi, 1e-12);
        }
    }
}

TEST_F(NuxiRev, SweepTurnsTheProfileByTheArcPoints)
{
    // Arc points (-sin t, cos t): a quarter turn about +z takes (1, 0, 0)
    // to (0, -1, 0).
    nuxtest::Spline prof(nuxirevT_profile());
    double O[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    NUX_SURFACE *s = nullptr;
    ASSERT_EQ(NUXI_createSurfaceRevolution(prof.p, O, D, 0.0, 0.5 * nuxirevT_pi, 1e-4, 3, 2, 0, &s), 0);
    nuxtest::HeldSrf held(s);
    double P[3];
    // a = 0 is the profile's start (1, 0, 0) and b = 1 the end of the sweep. The end is held to
    // 1e-9, much closer than the points along the sweep in the cylinder test.
    nuxirevT_at(s, 0.0, 1.0, P);
    EXPECT_NEAR(P[0], 0.0, 1e-9);
    EXPECT_NEAR(P[1], -1.0, 1e-9);
}

TEST_F(NuxiRev, MoreThanOneTurnSweepsOneTurn)
{
    nuxtest::Spline prof(nuxirevT_profile());
    double O[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    NUX_SURFACE *s = nullptr;
    // The range of 3 pi is cut to one turn of 2 pi, so the start and end meet and the middle lies
    // at pi, where x = -1. A sweep of the whole range would end at x = -1 and have its middle at
    // 1.5 pi, where x = 0.
    ASSERT_EQ(NUXI_createSurfaceRevolution(prof.p, O, D, 0.0, 3 * nuxirevT_pi, 1e-4, 3, 8, 0, &s), 0);
    nuxtest::HeldSrf held(s);
    double a[3], b[3], m[3];
    nuxirevT_at(s, 0.5, 0.0, a);
    nuxirevT_at(s, 0.5, 1.0, b);
    nuxirevT_at(s, 0.5, 0.5, m); // half a turn
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], 1e-9);
    EXPECT_NEAR(m[0], -1.0, 1e-3);
}

TEST_F(NuxiRev, RevolutionRejectsBadInput)
{
    nuxtest::Spline prof(nuxirevT_profile());
    double O[3] = {0, 0, 0}, D[3] = {0, 0, 1}, tiny[3] = {0, 0, 1e-4};
    // A non-null marker that is never dereferenced; it shows that a refused call resets the out
    // pointer.
    NUX_SURFACE *s = reinterpret_cast<NUX_SURFACE *>(1);
    EXPECT_EQ(NUXI_createSurfaceRevolution(prof.p, O, D, 0, 1, 1e-4, 3, 8, 0, nullptr), -1);
    EXPECT_EQ(NUXI_createSurfaceRevolution(nullptr, O, D, 0, 1, 1e-4, 3, 8, 0, &s), -2);
    EXPECT_EQ(s, nullptr);
    // The axis direction is only 1e-4 long, too short to define an axis.
    EXPECT_EQ(NUXI_createSurfaceRevolution(prof.p, O, tiny, 0, 1, 1e-4, 3, 8, 0, &s), -3);
}

TEST_F(NuxiRev, SphericalTriangleCodes)
{
    const double h = 0.5 * std::sqrt(3.0);
    // x, q and r lie at 0, 120 and 240 degrees on the unit circle. Their sum is zero: 1 - 0.5 -
    // 0.5 in x and h - h in y.
    double C[3] = {0, 0, 0}, x[3] = {1, 0, 0}, q[3] = {-0.5, h, 0}, r[3] = {-0.5, -h, 0};
    NUX_FACE *f = reinterpret_cast<NUX_FACE *>(1);
    // Three equal points span no triangle and give -1, a different code from the centroid case.
    EXPECT_EQ(NUXI_triangleSphere(C, 1.0, x, x, x, 0, 1e-3, &f), -1);
    EXPECT_EQ(f, nullptr);
    // Three points a third of a turn apart on a great circle: their
    // centroid is the centre.
    EXPECT_EQ(NUXI_triangleSphere(C, 1.0, x, q, r, 0, 1e-3, &f), -3);
    EXPECT_EQ(f, nullptr);
}

// The octant triangle: the sphere face cut by the three quarter circles.
// Its edges stay on the sphere (true circles need the middle weight
// cos(pi/4)), run through the three points, and the face kept is the one
// over the octant; orient flips the normal.
TEST_F(NuxiRev, OctantTriangleIsCutByTheThreeArcs)
{
    double C[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    // Indexed by orient, so the two results can be compared after the loop.
    int flips[2] = {0, 0};
    for (int orient : {0, 1}) {
        SCOPED_TRACE(orient);
        NUX_FACE *f = nullptr;
        ASSERT_EQ(NUXI_triangleSphere(C, 1.0, x, y, z, orient, 1e-3, &f), 0);
        ASSERT_NE(f, nullptr);
        // The face comes back as a ring of one without an owner, so the test has to delete it.
        EXPECT_EQ(f->next, f);
        EXPECT_EQ(f->owner, nullptr);
        flips[orient] = f->flipnorm;
        int edges = 0, corners = 0;
        double worst = 0.0;
        // Loops and edges are circular lists. The step turns into null when next is the head
        // again, which ends each walk after one round.
        for (NUX_BOUNDARY *b = f->ob; b; b = b->next == f->ob ? nullptr : b->next)
            for (NUX_TEDGE *te = b->te0; te; te = te->next == b->te0 ? nullptr : te->next) {
                void *e = nux_edge_of_te(te);
                ASSERT_NE(e, nullptr);
                ++edges;
                double d[2];
                ASSERT_EQ(nux_domain(e, d), 0);
                // Seventeen samples per edge, both ends included.
                for (int i = 0; i <= 16; ++i) {
                    double P[4];
                    nux_eval1_0(d[0] + (d[1] - d[0]) * i / 16.0, e, P);
                    // Tracks the largest deviation of the distance from the origin from the radius
                    // 1.
                    worst = std::max(worst, std::fabs(std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]) - 1.0));
                    // Each edge stays in the closed octant.
                    EXPECT_GT(std::min({P[0], P[1], P[2]}), -1e-6);
                    // Only the start of an edge is compared with the three points, so a corner
                    // where one edge ends and the next begins is counted once.
                    if (i == 0)
                        for (const double *Q : {x, y, z})
                            if (std::fabs(P[0] - Q[0]) + std::fabs(P[1] - Q[1]) + std::fabs(P[2] - Q[2]) < 1e-6)
                                ++corners;
                }
            }
        // An arc may consist of several edges, so more than three are allowed, but exactly three
        // edge starts may match the given points.
        EXPECT_GE(edges, 3);
        EXPECT_EQ(corners, 3);
        EXPECT_LT(worst, 1e-9);
        nux_delete(&f);
    }
    EXPECT_NE(flips[0], flips[1]);
}

} // namespace
