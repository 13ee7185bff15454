// Point-set neighbourhoods, the principal-axes base plane, ray hits on
// surfaces, the local queries' refusals, curves fitted on a cloud, regions
// and the points of a region on a surface, and surfaces fitted to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/fitting/nux_pset.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/fitting/nux_sample.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Runs nux_init before each test and has no matching TearDown, so each test releases what it
// builds, through PsetCloud, through HeldSrf or with nux_delete. The tests share one reading of
// results: the pset_near_ calls answer a count of neighbours, while the fitting and point queries
// answer 0 for success and 1 or 2 for a refusal.
class NuxPset : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// A point list owning its points.
struct PsetCloud {
    // Owned by this object and released in the destructor, so a PsetCloud is to be passed by
    // reference or through l: a copy would hold the same list and delete it a second time.
    NUX_CP_LIST *l = nullptr;
    explicit PsetCloud(const std::vector<std::array<double, 3>> &pts)
    {
        l = nux_bld_cpl(nullptr, nullptr, 0, 3);
        for (const auto &p : pts)
            nux_cpl_app_pt(l, p.data(), 3);
    }
    ~PsetCloud()
    {
        if (l)
            nux_delete(&l);
    }
};

// Lays out n * n points at z = 0 with y varying fastest, so the set order is column by column in
// x. The start values are the lower corner, not the centre: pset_grid(5, 0.1, 2.8, -0.2) covers x
// from 2.8 to 3.2 and y from -0.2 to 0.2.
std::vector<std::array<double, 3>> pset_grid(int n, double step, double x0, double y0)
{
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            p.push_back({x0 + i * step, y0 + j * step, 0.0});
    return p;
}

TEST_F(NuxPset, NeighbourhoodKeepsTheNearestHundredInOrder)
{
    // 400 points within a radius of 1 of the origin
    PsetCloud c(pset_grid(20, 0.05, -0.475, -0.475));
    // The neighbours come back as pointers to coordinate rows, so the array needs
    // NUX_PSET_NEAR_MAX entries whatever the radius. The farthest grid corner is hypot(0.475,
    // 0.475) = 0.67 from Q, so all 400 points qualify and the cap alone decides the count.
    double *nb[NUX_PSET_NEAR_MAX];
    const double Q[3] = {0, 0, 0};
    ASSERT_EQ(pset_near_pt(c.l, Q, 1.0, nb), 100);
    double last = 0.0;
    for (int i = 0; i < 100; ++i) {
        const double d = std::hypot(nb[i][0], nb[i][1], nb[i][2]);
        // The order is nearest first. The slack of 1e-15 allows for rounding between this hypot
        // and the distance by which the neighbours were sorted.
        EXPECT_GE(d, last - 1e-15);
        last = d;
    }
    // the hundredth is no farther than any point left out
    int nearer = 0;
    // The grid is symmetric about the origin, so many points share one distance. The slack of
    // 1e-12 keeps points tied with the hundredth from being counted as nearer when only rounding
    // separates them.
    for (NUX_CPOINT *p = c.l->cp1; p; p = p->next)
        if (std::hypot(p->P[0], p->P[1]) < last - 1e-12)
            ++nearer;
    EXPECT_LE(nearer, 100);
}

TEST_F(NuxPset, EqualDistancesKeepSetOrder)
{
    // The nearest point stands last in the set and the other three are all at distance 1. The
    // result must therefore move the last point to the front and leave the ties in the order given
    // here, which an unstable sort would not ensure.
    PsetCloud c({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0.5, 0}});
    double *nb[NUX_PSET_NEAR_MAX];
    // With radius 3 the re-centring limit is 0.2 * 3 = 0.6, and the nearest point at 0.5 is within
    // it. A radius of 2 would put the limit at 0.4 and change the centre the distances are
    // measured from.
    const double Q[3] = {0, 0, 0};
    // radius 3: the nearest point lies within 0.2 of it, no re-centring
    ASSERT_EQ(pset_near_pt(c.l, Q, 3.0, nb), 4);
    EXPECT_EQ(nb[0][1], 0.5);
    EXPECT_EQ(nb[1][0], 1.0);
    EXPECT_EQ(nb[2][1], 1.0);
    EXPECT_EQ(nb[3][0], -1.0);
}

TEST_F(NuxPset, SmallNeighbourhoodRecentresOnceOnAFarNearestPoint)
{
    // a 5 x 5 cluster (25 points) around (3, 0) and a lone point at (0.8, 0)
    auto pts = pset_grid(5, 0.1, 2.8, -0.2);
    pts.push_back({0.8, 0, 0});
    PsetCloud c(pts);
    double *nb[NUX_PSET_NEAR_MAX];
    // the first case re-centres on (0.8, 0) whose ball holds only itself
    const double Q0[3] = {0.0, 0, 0};
    // From the origin only (0.8, 0) is within 1, and 0.8 is more than 0.2 of the radius, so the
    // ball moves there. It then reaches x = 1.8, still short of the cluster that starts at 2.8.
    EXPECT_EQ(pset_near_pt(c.l, Q0, 1.0, nb), 1);
    EXPECT_EQ(nb[0][0], 0.8);
    // The lone point is now 0.1 away, within 0.2 of the radius, so the ball stays centred on Q1.
    // The count is 1 on this path as well.
    const double Q1[3] = {0.7, 0, 0};
    EXPECT_EQ(pset_near_pt(c.l, Q1, 1.0, nb), 1);
    // The nearest point is (2.8, 0), 0.8 away, so the ball is moved onto it. Around Q2 the ball
    // stops at about x = 3 and would miss the far columns; around (2.8, 0) the farthest cluster
    // point is hypot(0.4, 0.2) = 0.45 away, so all 25 are in, and the lone point at distance 2 is
    // out.
    const double Q2[3] = {2.0, 0, 0};
    EXPECT_EQ(pset_near_pt(c.l, Q2, 1.0, nb), 25);
    // far from everything: re-centred onto the nearest cluster point
    const double Q3[3] = {2.0, 1.2, 0};
    // The nearest point is (2.8, 0.2), about 1.28 away, so nothing lies within 0.5 of Q3 at first.
    // An empty ball is re-centred too, instead of being reported as no neighbours.
    const int n3 = pset_near_pt(c.l, Q3, 0.5, nb);
    EXPECT_GT(n3, 1);
}

TEST_F(NuxPset, RayNeighbourhoodMeasuresFromTheLine)
{
    // The distances from the z axis are 0.1, 0.3 and 0.05. The first point is accepted although it
    // is 5 away from Q, because only the distance across the ray counts, and the results are
    // ordered by that distance. The second point drops out as 0.3 exceeds the radius of 0.2.
    PsetCloud c({{0, 0.1, 5}, {0, 0.3, -2}, {0, 0.05, 1}});
    double *nb[NUX_PSET_NEAR_MAX];
    const double Q[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    ASSERT_EQ(pset_near_ray(c.l, Q, D, 0.2, nb), 2);
    EXPECT_EQ(nb[0][1], 0.05);
    EXPECT_EQ(nb[1][1], 0.1);
}

TEST_F(NuxPset, BasePlaneFollowsThePrincipalAxes)
{
    // spread 4 along x, 1 along y, none along z
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 2; ++j)
            p.push_back({-2.0 + 0.5 * i, -0.5 + 0.5 * j, 0.0});
    // The rows point into p, so p must not grow or go away while they are in use. The plane
    // builder takes a number of point sets, with a length and a row array for each; here it is one
    // set of 27 points.
    std::vector<double *> rows;
    for (auto &q : p)
        rows.push_back(q.data());
    const int len = (int)rows.size();
    double **arr = rows.data();
    for (double hz : {1.0, -1.0}) {
        const double hint[3] = {0, 0, hz};
        NUX_SURFACE *s = nullptr;
        ASSERT_EQ(plane_from_points(1, &len, &arr, nullptr, hint, 0.0, &s), 0);
        HeldSrf h(s);
        double P[3], Pu[3], Pv[3], N[3];
        // Evaluated at the start corner of the domain, which is enough because the normal and the
        // directions of a plane are the same everywhere.
        nux_eval2_1normal(*s->node0->u, *s->node0->v, s, 1, P, Pu, Pv, N);
        EXPECT_NEAR(std::fabs(N[2]), 1.0, 1e-12);
        // A hint of the opposite sign must reverse the normal. Exchanging u and v does that, since
        // it reverses the cross product of Pu and Pv, and this is why the long axis is looked for
        // in v when hz is negative.
        EXPECT_GT(N[2] * hz, 0.0); // the hint decides the side
        // the longer direction is u without a flip, v with it
        const double along = hz > 0 ? std::fabs(Pu[0]) : std::fabs(Pv[0]);
        // Compares the x part of the chosen derivative with its length in the plane. A ratio above
        // 0.99 means the direction is within about 8 degrees of the x axis; the sign is left open
        // by the fabs.
        EXPECT_GT(along, 0.99 * std::hypot(hz > 0 ? Pu[0] : Pv[0], hz > 0 ? Pu[1] : Pv[1]));
        EXPECT_EQ(s->stype, 1);
        // domain [0, width] over the cloud's extent
        const double w = *s->noden->u - *s->node0->u, hgt = *s->noden->v - *s->node0->v;
        EXPECT_NEAR(std::max(w, hgt), 4.0, 1e-9);
        EXPECT_NEAR(std::min(w, hgt), 1.0, 1e-9);
    }
    // a reference point at the cloud's end is kept 0.3 of the width inside
    const double R[3] = {2.0, 0.0, 0.0};
    NUX_SURFACE *s = nullptr;
    ASSERT_EQ(plane_from_points(1, &len, &arr, R, nullptr, 0.0, &s), 0);
    HeldSrf h(s);
    const double w = std::max(*s->noden->u - *s->node0->u, *s->noden->v - *s->node0->v);
    EXPECT_NEAR(w, 4.0 + 0.3 * 4.0, 1e-9);
    // a margin grows both ends
    ASSERT_EQ(plane_from_points(1, &len, &arr, nullptr, nullptr, -1.0, &s), 0);
    HeldSrf h2(s);
    EXPECT_NEAR(std::max(*s->noden->u - *s->node0->u, *s->noden->v - *s->node0->v), 4.4, 1e-9);
}

TEST_F(NuxPset, RayHitsAPlaneAndMissesWhenParallel)
{
    // A bilinear plane at z = 1 whose parameters equal x and y. Its own normal, Pu x Pv, points to
    // +z, so the normal of -1 expected below shows that the ray's direction, not the surface's,
    // decides the sign.
    HeldSrf plane(grid_surface(1, 1, 1, 1, 3, {0, 2}, {0, 2}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = 1.0;
    }));
    const double Q[3] = {0.5, 1.5, 5.0}, D[3] = {0, 0, -1};
    double P[3], N[3];
    ASSERT_EQ(ray_srf_pt_normal(Q, D, plane.s, 1e-6, P, N), 0);
    EXPECT_NEAR(P[0], 0.5, 1e-9);
    EXPECT_NEAR(P[1], 1.5, 1e-9);
    EXPECT_NEAR(P[2], 1.0, 1e-9);
    EXPECT_NEAR(N[2], -1.0, 1e-12); // turned along the ray
    // This ray runs level at z = 5 and so never meets the plane at z = 1. A miss is reported as 1
    // rather than as some nearest point.
    const double Dp[3] = {1, 0, 0};
    EXPECT_EQ(ray_srf_pt_normal(Q, Dp, plane.s, 1e-6, P, N), 1);
}

TEST_F(NuxPset, LocalQueriesRefuseThinData)
{
    PsetCloud two({{0, 0, 0}, {1, 0, 0}});
    PsetCloud many(pset_grid(6, 0.1, 0, 0));
    // The vertical line through far is x = y = 50, while the grid ends at 0.5, so a radius of 0.1
    // around that ray gathers no points.
    const double Q[3] = {0.25, 0.25, 0.1}, D[3] = {0, 0, -1}, far[3] = {50, 50, 50};
    double P[3], N[3];
    // The single-set queries answer 1 both for too few points and for no set at all, so a caller
    // cannot tell the two apart by the code. The paired and in-plane queries further down do
    // separate them: 1 for an absent set, 2 for a set too thin to fit.
    EXPECT_EQ(pset_pt_normal_at_pt(two.l, Q, nullptr, 1.0, 1e-3, 1.0, P, N), 1);
    EXPECT_EQ(pset_pt_normal_at_pt(nullptr, Q, nullptr, 1.0, 1e-3, 1.0, P, N), 1);
    EXPECT_EQ(pset_pt_normal_at_ray(two.l, Q, D, 1.0, 1e-3, 1.0, P, N), 1);
    // a ray away from the points gathers none
    EXPECT_EQ(pset_pt_normal_at_ray(many.l, far, D, 0.1, 1e-3, 1.0, P, N), 1);
    NUX_PSET_PAIR pair = {many.l, nullptr};
    EXPECT_EQ(pset_pt_dir_at_pt_dir(&pair, Q, D, nullptr, nullptr, nullptr, P, N), 1);
    pair.second = two.l;
    EXPECT_EQ(pset_pt_dir_at_pt_dir(&pair, Q, D, nullptr, nullptr, nullptr, P, N), 2);
    EXPECT_EQ(pset_pt_dir_in_plane_at_pt_dir(nullptr, Q, D, Q, nullptr, 0, 0, 0, P, N), 1);
    EXPECT_EQ(pset_pt_dir_in_plane_at_pt_dir(two.l, Q, D, Q, nullptr, 0, 0, 0, P, N), 2);
}

TEST_F(NuxPset, PointQueryAnswersOnTheLocalFitOrReportsNoFit)
{
    // a gently curved cloud; the local cubic fit goes through the face driver
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const double x = 0.1 * i, y = 0.1 * j;
            p.push_back({x, y, 0.1 * x * x});
        }
    PsetCloud c(p);
    const double Q[3] = {0.45, 0.45, 0.3}, up[3] = {0, 0, 1};
    double P[3], N[3];
    ASSERT_EQ(pset_pt_normal_at_pt(c.l, Q, up, 0.5, 1e-3, 1.0, P, N), 0);
    // The closest point of z = 0.1 x^2 to Q is near x = 0.476, not 0.45, because the surface
    // slopes by about 0.09 there and Q hangs some 0.28 above it. The wide bound of 0.05 leaves
    // room for that shift.
    EXPECT_NEAR(P[0], 0.45, 0.05);
    // The height is compared at the returned x, so this checks that the answer lies on the cloud's
    // shape wherever the foot landed.
    EXPECT_NEAR(P[2], 0.1 * P[0] * P[0], 2e-3);
}

TEST_F(NuxPset, CurveNeighbourhoodMeasuresToTheCurve)
{
    PsetCloud line({{0, 0, 0}, {2, 0, 0}});
    NUX_CURVE *crv = nux_crv_linear(line.l);
    ASSERT_NE(crv, nullptr);
    // The distances to the segment from x = 0 to x = 2 are 0.3, 0.1, 0.5, 1.0 and 0.25. The point
    // (3, 0, 0) is on the extended line but 1 beyond the end, so it tells a distance to the curve
    // from one to its infinite line. The radius itself is included.
    PsetCloud c({{0.5, 0.3, 0}, {1.0, 0.1, 0}, {1.5, 0, 0.5}, {3.0, 0, 0}, {1.0, 0.0, 0.25}});
    double *nb[NUX_PSET_NEAR_MAX];
    ASSERT_EQ(pset_near_crv(c.l, crv, 0.3, nb), 3);
    EXPECT_EQ(nb[0][1], 0.1);  // 0.1 away
    EXPECT_EQ(nb[1][2], 0.25); // 0.25 away
    EXPECT_EQ(nb[2][1], 0.3);  // 0.3 away, at the radius
    nux_delete(&crv);
}

// A cubic rough curve of one B-spline along x with a bump in z.
NUX_CURVE *pset_rough(int dim = 3)
{
    std::vector<double> P;
    const double ctrl[5][3] = {{0, 0, 0}, {0.5, 0, 0.1}, {1, 0, 0.15}, {1.5, 0, 0.1}, {2, 0, 0}};
    for (const auto &c : ctrl)
        P.insert(P.end(), c, c + dim);
    NUX_SPLINE *bs = make_spline(3, {0, 0, 0, 1, 2, 2, 2}, P, dim, false);
    NUX_CURVE *crv = nux_bld_crv(dim);
    nux_crv_app_bs(crv, bs);
    return crv;
}

TEST_F(NuxPset, CurveFromCurveRefusesBadRoughCurves)
{
    PsetCloud c(pset_grid(6, 0.4, 0, -1));
    NUX_CURVE *out = nullptr;
    NUX_CURVE *flat = pset_rough(2);
    EXPECT_EQ(pset_crv_from_crv(c.l, flat, 0, nullptr, nullptr, nullptr, nullptr, 0.5, 1e-3, 1.0,
                                1.0, &out),
              1);
    nux_delete(&flat);
    NUX_CURVE *two = pset_rough();
    NUX_CURVE *more = pset_rough();
    nux_crv_app_bs(two, more->bs0);
    // The appended spline now belongs to two, so more has to let go of it before being deleted.
    // Otherwise the spline would be released here and again with two.
    more->bs0 = nullptr;
    more->nbs = 0;
    nux_delete(&more);
    EXPECT_EQ(pset_crv_from_crv(c.l, two, 0, nullptr, nullptr, nullptr, nullptr, 0.5, 1e-3, 1.0,
                                1.0, &out),
              1);
    nux_delete(&two);
    NUX_CURVE *one = pset_rough();
    // constraints without their parameters, and a missing constraint point
    double *cp[1] = {nullptr};
    const double par[1] = {1.0};
    // The parameters are checked before the points: cp holds a null entry in this call as well,
    // yet the answer is 1 for the absent parameter array. Once par is given, the same null entry
    // is reached and gives 2.
    EXPECT_EQ(pset_crv_from_crv(c.l, one, 1, cp, nullptr, nullptr, nullptr, 0.5, 1e-3, 1.0, 1.0,
                                &out),
              1);
    EXPECT_EQ(pset_crv_from_crv(c.l, one, 1, cp, nullptr, nullptr, par, 0.5, 1e-3, 1.0, 1.0, &out),
              2);
    EXPECT_EQ(out, nullptr);
    nux_delete(&one);
}

TEST_F(NuxPset, CurveFromCurvePassesThroughItsConstraints)
{
    // a cloud far from the rough curve: every sample keeps its own point
    PsetCloud far(pset_grid(4, 0.1, 50, 50));
    NUX_CURVE *rough = pset_rough();
    // A and E are 0.02 off the rough curve in y, and B is off in both y and z. The curve lies in y
    // = 0, so a fit that followed only the samples could not pass through any of them.
    double A[3] = {0.0, 0.02, 0.0}, B[3] = {1.0, 0.02, 0.2}, E[3] = {1.6, 0.02, 0.1};
    double *cp[3] = {A, B, E};
    const double par[3] = {0.0, 1.0, 1.55}; // at the start, at a knot, between samples
    NUX_CURVE *out = nullptr;
    ASSERT_EQ(pset_crv_from_crv(far.l, rough, 3, cp, nullptr, nullptr, par, 0.2, 1e-3, 1.0, 1.0,
                                &out),
              0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->nbs, 1);
    EXPECT_EQ(out->bs0->m, 3);
    // the constraint at the start replaces the first point
    double S[3];
    // Held to 1e-9, tighter than the 1e-6 below, because the start point can be evaluated
    // directly. The other constraints are first located by a closest-point search, whose own
    // accuracy enters the result.
    nux_eval1_0(*out->bs0->node0->t, out, S);
    EXPECT_NEAR(std::hypot(S[0] - A[0], S[1] - A[1], S[2] - A[2]), 0.0, 1e-9);
    // every constraint lies on the result
    for (double *C : cp) {
        double t = 0.0, P[3];
        int err = 0;
        // This search answers 1 when it has found a point, unlike the pset_ fits, which answer 0
        // for success.
        ASSERT_EQ(nux_cls_pt_crv(out, C, &t, &err), 1);
        nux_eval1_0(t, out, P);
        EXPECT_LT(std::hypot(P[0] - C[0], P[1] - C[1], P[2] - C[2]), 1e-6);
    }
    nux_delete(&out);
    nux_delete(&rough);
}

// The curve fit on a cloud gathers the neighbourhood of every sample from
// cubes of the radius: it must come out as when every sample's point query
// scans the set. The cloud is a grid whose x are multiples of r / 4 (points
// on cube faces), some points twice (equal distances), a patch dense enough
// for more than 100 points within the radius, and nothing past x = 1.7,
// where the samples re-centre.
TEST_F(NuxPset, CurveFromCurveMatchesTheSampleByScanFit)
{
    // r / 4 = 0.03125 is exact in binary, so the grid's x values fall exactly on the cube faces
    // and test which cube such a point is put in. A radius like 0.1 would blur this by rounding.
    const double r = 0.125, tol = 0.01, smooth = 1.0, shapew = 1.0;
    NUX_CURVE *rough = pset_rough();
    NUX_SPLINE *R = rough->bs0;
    auto z = [](double x, double y) { return 0.15 * std::sin(1.5 * x) + 0.1 * y * y; };
    std::vector<std::array<double, 3>> pts;
    for (int i = 0; i * r / 4 <= 1.7; ++i)
        for (int j = -5; j <= 5; ++j) {
            const double x = i * r / 4, y = j * 0.03;
            pts.push_back({x, y, z(x, y)});
            if (i % 7 == 0 && j == 0)
                pts.push_back({x, y, z(x, y)});
        }
    // The patch is 0.099 wide with 100 points, so a sample near its middle has the whole patch and
    // some grid points within 0.125. That exceeds the cap of 100 and tests which points are kept.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const double x = 0.3 + 0.011 * i, y = -0.05 + 0.011 * j;
            pts.push_back({x, y, z(x, y)});
        }
    PsetCloud c(pts);

    NUX_CURVE *out = nullptr;
    ASSERT_EQ(pset_crv_from_crv(c.l, rough, 0, nullptr, nullptr, nullptr, nullptr, r, tol, smooth,
                                shapew, &out),
              0);

    // the same samples moved by the scanning point query, then the same fit
    const double density = 0.5 / std::sqrt(tol);
    std::vector<double> xyz, par;
    int moved = 0;
    // Takes the curve point at t, replaces it by the cloud's answer when the query succeeds and
    // keeps it when it fails. The parameter is the running chord length between the points after
    // they were moved, so the calls have to come in curve order. An ASSERT in here leaves only the
    // lambda, not the test.
    auto add = [&](double t) {
        double P[3], D[3], F[3], N[3];
        ASSERT_GE(nux_eval1_1(t, R, P, D), 0);
        if (pset_pt_normal_at_pt(c.l, P, nullptr, r, tol, smooth, F, N) == 0) {
            std::copy(F, F + 3, P);
            ++moved;
        }
        double s = 0.0;
        if (!par.empty())
            s = par.back() + std::hypot(P[0] - xyz[xyz.size() - 3], P[1] - xyz[xyz.size() - 2],
                                        P[2] - xyz[xyz.size() - 1]);
        xyz.insert(xyz.end(), P, P + 3);
        par.push_back(s);
    };
    // Built with the rough spline's size but without usable knots; the loop below writes them as
    // the sample parameters become known.
    NUX_SPLINE *bs = nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, R->n, 0, 0, 1);
    ASSERT_NE(bs, nullptr);
    add(*R->node0->t);
    NUX_CNODE *kn = bs->node0;
    *kn->t = 0.0;
    for (NUX_CNODE *nd = R->node0; nd != R->noden; nd = nd->next) {
        const double a = *nd->t, b = *nd->next->t;
        // Selects the span that the next call measures. Without it the length would belong to
        // whatever span was current before.
        R->node = nd;
        int flag = 0;
        const double L = nux_len_sp(R, 0.1, &flag);
        ASSERT_EQ(flag, 0);
        const int N = std::max(6, (int)std::floor(L * density));
        // The last sample of a span uses b itself, because a + N * (b - a) / N may differ from the
        // knot by rounding and the comparison at the end is exact.
        for (int k = 1; k <= N; ++k)
            add(k == N ? b : a + k * (b - a) / N);
        // Each span's end knot gets the chord length reached at its last sample, so the new knots
        // divide the samples just as the rough curve's knots did.
        kn = kn->next;
        *kn->t = par.back();
    }
    EXPECT_GT(moved, 10);
    // the last sample's neighbourhood is re-centred: none of it within r
    double E[3], *nb[NUX_PSET_NEAR_MAX];
    nux_eval1_0(*R->noden->t, rough, E);
    const int ne = pset_near_pt(c.l, E, r, nb);
    EXPECT_GT(ne, 2);
    for (int i = 0; i < ne; ++i)
        EXPECT_GT(std::hypot(nb[i][0] - E[0], nb[i][1] - E[1], nb[i][2] - E[2]), r);
    // The knots were written straight into the nodes, so the spline has to be told before the fit
    // uses them.
    nux_bs_changed(bs, NUX_CHG_NODES);
    // The row pointers are taken only after the last sample was added, since each insert into xyz
    // may move its storage.
    std::vector<const double *> rows;
    for (size_t i = 0; i < par.size(); ++i)
        rows.push_back(&xyz[i * 3]);
    ASSERT_EQ(nux_bs_fit_lsq_pts_dirs_nmls(bs, (int)par.size(), rows.data(), nullptr, nullptr,
                                           par.data(), 0, nullptr, nullptr, nullptr, nullptr, tol,
                                           0.1, 0.1, shapew),
              0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->bs0->n, bs->n);
    NUX_CNODE *a = out->bs0->node0, *b = bs->node0;
    // Knots and control points are compared for exact equality. Both fits should see the same
    // neighbours in the same order; even a changed order could alter the rounding of a sum and
    // show up here.
    for (int i = 0; i < bs->n + bs->m; ++i, a = a->next, b = b->next) {
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a->t, *b->t);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(a->Pw[k], b->Pw[k]) << "control point " << i;
    }
    nux_delete(&bs);
    nux_delete(&out);
    nux_delete(&rough);
}

TEST_F(NuxPset, CurveFromPointsInterpolatesAndMatchesConstraints)
{
    PsetCloud far(pset_grid(4, 0.1, 50, 50));
    PsetCloud list({{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0.2}, {3, 0.4, 0}});
    double End[3] = {3, 0.4, 0};
    double *cp[1] = {End};
    NUX_CURVE *out = nullptr;
    // closed flag with distinct ends: an open interpolant
    ASSERT_EQ(pset_crv_from_pts(far.l, list.l, 1, 1, cp, nullptr, nullptr, 0.2, 1e-3, 1.0, 1.0,
                                &out),
              0);
    ASSERT_NE(out, nullptr);
    // The list starts at (0, 0, 0) and ends at (3, 0.4, 0), so the closed flag passed above cannot
    // be honoured, and the result is marked open instead of the call being refused.
    EXPECT_EQ(out->form, 0);
    // the constraint at the last point gets the end knot: the curve ends there
    double P[3];
    nux_eval1_0(*out->bs0->noden->t, out, P);
    EXPECT_LT(std::hypot(P[0] - 3, P[1] - 0.4, P[2]), 1e-9);
    nux_delete(&out);
    // a constraint that is none of the list's points
    double Off[3] = {1, 1, 1};
    double *bad[1] = {Off};
    EXPECT_EQ(pset_crv_from_pts(far.l, list.l, 0, 1, bad, nullptr, nullptr, 0.2, 1e-3, 1.0, 1.0,
                                &out),
              1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(NuxPset, SectionCurveFailsWhenNoSampleReachesTheCloud)
{
    // a flat cloud at z = 0 and a section plane parallel to it
    PsetCloud flat(pset_grid(8, 0.3, 0, -1));
    NUX_CURVE *rough = pset_rough();
    // The plane z = 1 is 1 away from the flat cloud, twice the radius of 0.5, so no sample can
    // gather points. That is a failed fit and answers 2, while the absent rough curve below is bad
    // input and answers 1.
    const double Q[3] = {0, 0, 1}, N[3] = {0, 0, 1};
    NUX_CURVE *out = nullptr;
    EXPECT_EQ(pset_crv_in_plane_from_crv(flat.l, Q, N, rough, 0.5, 1e-3, 1.0, 1.0, &out), 2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(pset_crv_in_plane_from_crv(flat.l, Q, N, nullptr, 0.5, 1e-3, 1.0, 1.0, &out), 1);
    nux_delete(&rough);
}

TEST_F(NuxPset, EdgeFromCurveNeedsBothSets)
{
    PsetCloud a(pset_grid(4, 0.1, 50, 50));
    NUX_CURVE *rough = pset_rough();
    NUX_PSET_PAIR half = {a.l, nullptr};
    NUX_CURVE *out = nullptr;
    EXPECT_EQ(pset_edge_from_crv(&half, rough, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 1.0, &out),
              1);
    // far clouds: the edge falls back to the rough curve's span ends
    NUX_PSET_PAIR both = {a.l, a.l};
    ASSERT_EQ(pset_edge_from_crv(&both, rough, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 1.0, &out),
              0);
    double P[3];
    nux_eval1_0(*out->bs0->noden->t, out, P);
    EXPECT_LT(std::hypot(P[0] - 2.0, P[1], P[2]), 1e-3);
    nux_delete(&out);
    nux_delete(&rough);
}

class NuxPsetReg : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Hands back a bare list that the caller must nux_delete. This suits lists that are dropped early,
// such as the two-point segments used to make lines.
NUX_CP_LIST *psetreg_cloud(const std::vector<std::array<double, 3>> &pts)
{
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, 3);
    for (const auto &p : pts)
        nux_cpl_app_pt(l, p.data(), 3);
    return l;
}

// Takes the size in bytes, which must be that of the allocation: capacity times element size, not
// the number of points in use. The pointer arrives by value, so the caller's variable keeps its
// old address and must not be read before it is set again.
void psetreg_release(void *p, int bytes)
{
    if (p)
        nux_dal_mem(&p, bytes);
}

TEST_F(NuxPsetReg, RegionKinds)
{
    // A negative kind mostly selects the other side of the same region, with exceptions fixed by
    // the rows: a point on the plane belongs to both 1 and -1, and -3 wants the point outside the
    // box in every coordinate, so (2, 0.5, 0.5) is refused. For kind 5 the point at z = 40 is
    // inside, as only its distance from the axis, 0.71, counts.
    struct {
        int kind;
        NUX_PSET_REGION reg;
        std::array<double, 3> P;
        // Expected return code and expected inside flag. The two are independent: the last two
        // rows fail with status 1 and still set the flag to 1.
        int status, inside;
    } const cases[] = {
        {1, {{0, 0, 0}, {0, 0, 1}, 0}, {5, 5, 0}, 0, 1},     // on the plane
        {-1, {{0, 0, 0}, {0, 0, 1}, 0}, {5, 5, 0}, 0, 1},    // on the plane, both sides
        {1, {{0, 0, 0}, {0, 0, 1}, 0}, {0, 0, 0.5}, 0, 0},
        {2, {{0, 0, 0}, {0, 0, 1}, 0.5}, {9, 9, -0.4}, 0, 1},
        {-2, {{0, 0, 0}, {0, 0, 1}, 0.5}, {9, 9, -0.4}, 0, 0},
        {3, {{0, 0, 0}, {1, 1, 1}, 0}, {0.5, 0.5, 0.5}, 0, 1},
        {-3, {{0, 0, 0}, {1, 1, 1}, 0}, {2, 0.5, 0.5}, 0, 0},  // outside in x only
        {-3, {{0, 0, 0}, {1, 1, 1}, 0}, {2, 2, -1}, 0, 1},     // outside in every coordinate
        {4, {{0, 0, 0}, {2, 0, 0}, 0.1}, {1.5, 0, 0}, 0, 1},   // radius from V.x, not r
        {-4, {{0, 0, 0}, {2, 0, 0}, 0.1}, {1.5, 0, 0}, 0, 0},
        {5, {{0, 0, 0}, {0, 0, 1}, 1}, {0.5, 0.5, 40}, 0, 1},
        {6, {{0, 0, 0}, {0, 0, 2}, 1}, {0.5, 0, 3}, 0, 0},     // beyond the segment
        {6, {{0, 0, 0}, {0, 0, 2}, 1}, {0.5, 0, 1}, 0, 1},
        {6, {{1, 1, 1}, {1, 1, 1}, 1}, {1, 1, 1}, 1, 1},       // no axis
        {7, {{0, 0, 0}, {0, 0, 1}, 1}, {0, 0, 0}, 1, 1},
    };
    for (const auto &c : cases) {
        // Starts from a value that is neither 0 nor 1, so a call that left the flag unwritten
        // would be noticed, also in the rows that return an error.
        int in = -5;
        EXPECT_EQ(pset_region_test(&c.reg, c.P.data(), c.kind, &in), c.status) << c.kind;
        EXPECT_EQ(in, c.inside) << c.kind << " " << c.P[0];
    }
    int in = 0;
    // Kind 0 means no restriction, so it works without a region and takes every point. Any other
    // kind reads the region, which is why kind 2 with a null region is an error.
    EXPECT_EQ(pset_region_test(nullptr, cases[0].P.data(), 0, &in), 0);
    EXPECT_EQ(in, 1);
    EXPECT_EQ(pset_region_test(nullptr, cases[0].P.data(), 2, &in), 1);
}

TEST_F(NuxPsetReg, SelectionGrowsByHundreds)
{
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i < 300; ++i)
        p.push_back({(double)i, 0, i < 250 ? -1.0 : 1.0});
    NUX_CP_LIST *l = psetreg_cloud(p);
    NUX_PSET_REGION below = {{0, 0, 0}, {0, 0, 1}, 0};
    int n = 0, cap = 0;
    double **sel = nullptr;
    ASSERT_EQ(pset_select(l, 1, &below, &n, &cap, &sel), 0);
    EXPECT_EQ(n, 250);
    // 250 selected points need three blocks of 100, so the capacity is 300. Count and capacity are
    // separate outputs because the release below needs the latter.
    EXPECT_EQ(cap, 300);
    // Each x equals the point's index in the list, so this shows that the selection keeps the set
    // order.
    EXPECT_EQ(sel[249][0], 249.0);
    psetreg_release(sel, cap * (int)sizeof(double *));
    ASSERT_EQ(pset_select(l, 0, nullptr, &n, &cap, &sel), 0);
    EXPECT_EQ(n, 300);
    psetreg_release(sel, cap * (int)sizeof(double *));
    NUX_PSET_REGION none = {{1, 1, 1}, {1, 1, 1}, 1};
    EXPECT_EQ(pset_select(l, 6, &none, &n, &cap, &sel), 1);
    // sel still held the address released above, so finding null here shows that a failing call
    // clears its output by itself.
    EXPECT_EQ(sel, nullptr);
    nux_delete(&l);
}

TEST_F(NuxPsetReg, UpperOfTwoStackedPointsIsShadowed)
{
    double F[3] = {0, 0, 0}, A[3] = {0, 0, 1}, B[3] = {0, 0, 2};
    double *pts[2] = {A, B};
    // F is the foot on the surface and the fourth argument picks the point being judged. B is
    // hidden because A stands between it and F on the same line; A has nothing below it and stays
    // visible.
    EXPECT_EQ(pset_shadowed(F, pts, 2, 1, 0.96), 1);
    EXPECT_EQ(pset_shadowed(F, pts, 2, 0, 0.96), 0);
    // beside the line of sight it no longer hides the upper one
    double C[3] = {0.9, 0, 1};
    double *side[2] = {C, B};
    EXPECT_EQ(pset_shadowed(F, side, 2, 1, 0.96), 0);
}

TEST_F(NuxPsetReg, PointsOnASurfaceDropShadowedOnes)
{
    HeldSrf plane(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    }));
    NUX_CP_LIST *l = psetreg_cloud({{0.5, 0.5, 1}, {0.5, 0.5, 2}, {0.2, 0.3, 0.1}, {5, 5, 0.1}});
    int n = 0, cap = 0;
    double **pts = nullptr;
    double *uv = nullptr;
    ASSERT_EQ(pset_select_on_srf(l, 0, nullptr, plane.s, 0.96, &n, &cap, &pts, &uv), 0);
    ASSERT_EQ(n, 2); // the upper stacked point is dropped, the far one has no foot
    EXPECT_EQ(pts[0][2], 1.0);
    // The parameters are stored in pairs in step with pts, so uv[2] and uv[3] belong to the second
    // kept point. The plane's parameters equal x and y, hence 0.2 and 0.3.
    EXPECT_NEAR(uv[2], 0.2, 1e-9);
    EXPECT_NEAR(uv[3], 0.3, 1e-9);
    psetreg_release(pts, cap * (int)sizeof(double *));
    // Two parameters are held for each slot of pts, so this array has twice the capacity in
    // doubles.
    psetreg_release(uv, 2 * cap * (int)sizeof(double));
    EXPECT_EQ(pset_select_on_srf(l, 0, nullptr, nullptr, 0.96, &n, &cap, &pts, &uv), 1);
    nux_delete(&l);
}

TEST_F(NuxPsetReg, SurfaceFromFourCurvesFollowsTheCloud)
{
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double x = i / 20.0, y = j / 20.0;
            p.push_back({x, y, 0.1 * x * y});
        }
    NUX_CP_LIST *cloud = psetreg_cloud(p);
    // the boundary in loop order: bottom, right, top (backwards), left (backwards)
    const std::array<std::array<double, 3>, 5> ring = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}, {0, 1, 0}, {0, 0, 0}}};
    NUX_PSET_4CRVS four;
    for (int k = 0; k < 4; ++k) {
        NUX_CP_LIST *seg = psetreg_cloud({ring[(size_t)k], ring[(size_t)k + 1]});
        four.c[k] = nux_crv_linear(seg);
        // The point list can go as soon as the line is built, while the curve is still needed for
        // the fit.
        nux_delete(&seg);
    }
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(pset_srf_from_4crvs(cloud, 0, nullptr, &four, 1e-3, 1.0, 1.0, &out), 0);
    HeldSrf res(out);
    double worst = 0.0;
    for (const auto &q : p) {
        // The middle of the domain is the starting guess for the closest-point search. It is set
        // anew for each point, so one result does not influence the next.
        double uv[2] = {0.5 * (*out->node0->u + *out->noden->u), 0.5 * (*out->node0->v + *out->noden->v)}, S[3];
        int err = 0;
        ASSERT_EQ(nux_cls_pt_srf(out, q.data(), uv, &err), 1);
        nux_eval2_0(uv[0], uv[1], out, S);
        worst = std::max(worst, std::hypot(S[0] - q[0], S[1] - q[1], S[2] - q[2]));
    }
    EXPECT_LT(worst, 2e-3);
    for (NUX_CURVE *&c : four.c)
        nux_delete(&c);
    nux_delete(&cloud);
}

TEST_F(NuxPsetReg, BoundaryPointsNeedIncreasingCorners)
{
    NUX_CP_LIST *cloud = psetreg_cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    std::vector<std::array<double, 3>> b(8, {0, 0, 0});
    std::vector<double *> bp;
    for (auto &q : b)
        bp.push_back(q.data());
    NUX_SURFACE *out = nullptr;
    // Corner indices must rise strictly and stay below the number of points. The first set repeats
    // 5; the second ends at 8 where the last valid index is 7.
    const int equal[4] = {0, 3, 5, 5}, beyond[4] = {0, 2, 4, 8};
    EXPECT_EQ(pset_srf_from_bpts(cloud, 0, nullptr, 8, bp.data(), equal, 0.5, 1e-3, 1.0, 1.0, &out), 1);
    EXPECT_EQ(pset_srf_from_bpts(cloud, 0, nullptr, 8, bp.data(), beyond, 0.5, 1e-3, 1.0, 1.0, &out), 1);
    EXPECT_EQ(pset_srf_from_bpts(cloud, 0, nullptr, 3, bp.data(), equal, 0.5, 1e-3, 1.0, 1.0, &out), 1);
    EXPECT_EQ(out, nullptr);
    nux_delete(&cloud);
}

// A square face of the plane z = 0 over [x0, x0 + 1] x [y0, y0 + 1] with
// straight trimming edges that carry their 3D lines; continuity gcon.
NUX_FACE *psetbl_square(double x0, double y0, int gcon)
{
    NUX_SURFACE *s = grid_surface(1, 1, 1, 1, 3, {x0, x0 + 1}, {y0, y0 + 1}, 0,
                                  [&](int i, int j, double *P) {
                                      P[0] = x0 + i;
                                      P[1] = y0 + j;
                                      P[2] = 0.0;
                                  });
    const double c[5][2] = {{x0, y0}, {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}, {x0, y0}};
    NUX_TEDGE *first = nullptr, *prev = nullptr;
    for (int k = 0; k < 4; ++k) {
        NUX_SPLINE *pe = make_spline(1, {0, 1}, {c[k][0], c[k][1], c[k + 1][0], c[k + 1][1]}, 2, false);
        NUX_SPLINE *ed = make_spline(1, {0, 1}, {c[k][0], c[k][1], 0, c[k + 1][0], c[k + 1][1], 0}, 3, false);
        NUX_TEDGE *te = nux_bld_te(nullptr, prev, nullptr, ed, 0.0, 0, gcon, 1, pe, 0.0, nullptr);
        if (!first)
            first = te;
        prev = te;
    }
    NUX_BOUNDARY *b = nux_bld_bnd(nullptr, nullptr, nullptr, 0, first);
    return nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, b);
}

void psetbl_free(NUX_FACE *f)
{
    void *p = f;
    nux_delete(&p);
}

// Counts from the first edge of the outer loop: 0 is bottom, 1 right, 2 top, 3 left, and k must
// stay in that range.
NUX_TEDGE *psetbl_edge(NUX_FACE *f, int k)
{
    NUX_TEDGE *te = f->ob->te0;
    for (int i = 0; i < k; ++i)
        te = te->next;
    return te;
}

TEST_F(NuxPsetReg, BlendEndFrameLeavesTheEdgeAtItsAngle)
{
    NUX_FACE *f = psetbl_square(0, 0, 1);
    NUX_TEDGE *top = psetbl_edge(f, 2); // from (1, 1) to (0, 1)
    NUX_SPLINE *e = static_cast<NUX_SPLINE *>(top->edge);
    double P[3], D[3], N[3];
    ASSERT_EQ(pset_blend_end_frame(0, top, e, 1, 0.0, P, D, N), 0);
    EXPECT_NEAR(P[0], 1.0, 1e-12);
    EXPECT_NEAR(N[2], 1.0, 1e-12);
    // N x T with T = (-1, 0, 0): perpendicular to the edge in the face's plane
    EXPECT_NEAR(D[0], 0.0, 1e-12);
    EXPECT_NEAR(D[1], -1.0, 1e-12);
    EXPECT_NEAR(D[2], 0.0, 1e-12);
    // The first argument picks the end of the edge, so P moves to (0, 1). The angle turns D within
    // the face's plane from N x T towards T, and at a right angle D equals T.
    ASSERT_EQ(pset_blend_end_frame(1, top, e, 1, 0.5 * 3.14159265358979323846, P, D, N), 0);
    EXPECT_NEAR(P[0], 0.0, 1e-12);
    EXPECT_NEAR(D[0], -1.0, 1e-12); // a right angle turns it along the edge
    // Flipping the face reverses N and, through N x T, also D, so the direction now points away
    // from the square.
    f->flipnorm = 1;
    ASSERT_EQ(pset_blend_end_frame(0, top, e, 1, 0.0, P, D, N), 0);
    EXPECT_NEAR(N[2], -1.0, 1e-12);
    EXPECT_NEAR(D[1], 1.0, 1e-12);
    psetbl_free(f);
}

TEST_F(NuxPsetReg, BlendEdgeSamplesBandRowsFollowTheSampleCount)
{
    NUX_FACE *f = psetbl_square(0, 0, 2);
    NUX_TEDGE *bottom = psetbl_edge(f, 0); // from (0, 0) to (1, 0), face above it
    struct {
        double density, offset;
        // Here rows is the number of band points for each edge sample. More samples mean fewer
        // rows, 4 at 300 samples and 2 at 1200, and a zero offset gives no band.
        int samples, rows;
    } const cases[] = {{301.0, 0.1, 300, 4}, {1201.0, 0.1, 1200, 2}, {301.0, 0.0, 300, 0}};
    for (const auto &c : cases) {
        const double off[2] = {c.offset, c.offset};
        int n = 0, nb = 0;
        double **P = nullptr, **N = nullptr, **B = nullptr;
        ASSERT_EQ(pset_blend_edge_samples(nullptr, bottom, c.density, off, &n, &P, &N, &nb, &B), 0);
        EXPECT_EQ(n, c.samples);
        EXPECT_EQ(nb, c.samples * c.rows);
        // samples on the edge with the face's normal; the last end point left out
        EXPECT_NEAR(P[n - 1][0], 1.0 - 1.0 / (c.samples + 1), 1e-9);
        EXPECT_NEAR(P[0][1], 0.0, 1e-12);
        EXPECT_NEAR(N[0][2], 1.0, 1e-12);
        if (nb > 0) {
            // the band marches into the face, rows alternating by sample
            const int w = c.rows;
            // With 4 rows the first sample's points climb from y = 0.025 to 0.1, and the second
            // sample's points begin at 0.1 again. The band therefore runs up one sample and down
            // the next.
            EXPECT_NEAR(B[w - 1][1], 0.1, 1e-9);
            EXPECT_NEAR(B[w][1], 0.1, 1e-9);
            EXPECT_NEAR(B[0][1], 0.1 / w, 1e-9);
        }
        nux_dal_pdps(&P, n, 3);
        nux_dal_pdps(&N, n, 3);
        nux_dal_pdps(&B, nb, 3);
    }
    psetbl_free(f);
}

TEST_F(NuxPsetReg, BlendBetweenTwoEdgesSpansTheGap)
{
    NUX_FACE *a = psetbl_square(0, 0, 1), *b = psetbl_square(0, 2, 1);
    // The top edge of a runs towards -x and the bottom edge of b towards +x, so the blend has to
    // cope with edges of opposite direction. The cloud below fills only the gap, from y = 1.1 to
    // 1.9, and leaves the two edges themselves to the faces.
    NUX_TEDGE *pair[2] = {psetbl_edge(a, 2), psetbl_edge(b, 0)};
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i <= 10; ++i)
        for (int j = 1; j < 10; ++j)
            p.push_back({0.1 * i, 1.0 + 0.1 * j, 0.0});
    NUX_CP_LIST *cloud = psetreg_cloud(p);
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(pset_srf_blend_betw_te_pair(cloud, 0, nullptr, pair, nullptr, 1e-3, 1.5, 1.0, &out), 0);
    ASSERT_NE(out, nullptr);
    const double mid[3] = {0.5, 1.5, 0.0};
    double uv[2] = {0.5 * (*out->node0->u + *out->noden->u), 0.5 * (*out->node0->v + *out->noden->v)}, S[3];
    int err = 0;
    ASSERT_EQ(nux_cls_pt_srf(out, mid, uv, &err), 1);
    nux_eval2_0(uv[0], uv[1], out, S);
    EXPECT_LT(std::hypot(S[0] - 0.5, S[1] - 1.5, S[2]), 2e-3);
    nux_delete(&out);
    NUX_TEDGE *half[2] = {pair[0], nullptr};
    EXPECT_EQ(pset_srf_blend_betw_te_pair(cloud, 0, nullptr, half, nullptr, 1e-3, 1.0, 1.0, &out), 1);
    nux_delete(&cloud);
    psetbl_free(a);
    psetbl_free(b);
}

TEST_F(NuxPsetReg, FacePointsHonourEdgeMargins)
{
    // the square face over [0, 1]^2 on the plane z = 0 of [-2, 3]^2
    NUX_SURFACE *big = grid_surface(1, 1, 1, 1, 3, {-2, 3}, {-2, 3}, 0, [](int i, int j, double *P) {
        P[0] = i ? 3.0 : -2.0;
        P[1] = j ? 3.0 : -2.0;
        P[2] = 0.0;
    });
    NUX_FACE *f = psetbl_square(0, 0, 1);
    NUX_CP_LIST *cloud = psetreg_cloud({{0.5, 0.5, 0.2}, {1.5, 0.5, 0.1}, {0.5, 0.1, 0.0}});
    const int map[1] = {1};
    struct {
        double margin; // on every edge of the loop
        int count;
    } const cases[] = {{0.0, 1 + 1}, {1.0, 3}, {0.2, 2}, {-0.2, 1}};
    for (const auto &c : cases) {
        const double m[4] = {c.margin, c.margin, c.margin, c.margin};
        const double *margins[1] = {m};
        int n = 0, cap = 0;
        double **pts = nullptr;
        ASSERT_EQ(pset_face_points(cloud, 0, nullptr, big, f, margins, map, 1, &n, &cap, &pts), 0);
        // the foot of (1.5, 0.5) lies 0.5 outside the edge x = 1; the foot of
        // (0.5, 0.1) lies 0.1 inside the edge y = 0
        EXPECT_EQ(n, c.count) << c.margin;
        psetreg_release(pts, cap * (int)sizeof(double *));
    }
    nux_delete(&cloud);
    psetbl_free(f);
    nux_delete(&big);
}

TEST_F(NuxPsetReg, LoopEdgeIsTheNearestParameterCurve)
{
    NUX_FACE *f = psetbl_square(0, 0, 1);
    // The segment lies on the edge x = 1 without reaching its corners, so a match has to rest on
    // distance and not on equal end points.
    NUX_CP_LIST *seg = psetreg_cloud({{1, 0.2, 0}, {1, 0.8, 0}});
    NUX_CURVE *c = nux_crv_linear(seg);
    NUX_TEDGE *te = nullptr;
    ASSERT_EQ(pset_loop_te(c, f, &te), 0);
    EXPECT_EQ(te, psetbl_edge(f, 1)); // the edge x = 1
    nux_delete(&c);
    nux_delete(&seg);
    psetbl_free(f);
}

TEST_F(NuxPsetReg, PickFaceKeepsTheFaceMatchingTheLoops)
{
    NUX_FACE *a = psetbl_square(5, 5, 1), *b = psetbl_square(0, 0, 1);
    // a ring of two faces: only b has its corner (0, 0)... on its boundary,
    // a does not contain (0, 0) at all
    a->next = a->prev = b;
    b->next = b->prev = a;
    NUX_FACE *ring = a;
    ASSERT_EQ(pset_pick_face(1, 0.0, 0.0, &ring), 0);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->next, ring);
    psetbl_free(ring);
    NUX_FACE *c = psetbl_square(0, 0, 1);
    NUX_FACE *one = c;
    EXPECT_EQ(pset_pick_face(2, 9.0, 9.0, &one), 2); // no face has two boundaries
}

TEST_F(NuxPsetReg, FaceFromBoundaryAndSurfaceOverCurvesRefuseBadInput)
{
    NUX_CP_LIST *cloud = psetreg_cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    NUX_FACE *out = nullptr;
    EXPECT_EQ(pset_face_from_bndry(nullptr, 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0.01, 0, nullptr, nullptr, 1.0, 1.0, nullptr, nullptr,
                                   nullptr, &out),
              1);
    EXPECT_EQ(pset_face_from_bndry(cloud, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0.01, 0, nullptr, nullptr, 1.0, 1.0, nullptr, nullptr,
                                   nullptr, &out),
              1);
    HeldSrf s(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    }));
    // The members are passed as void pointers, so the call has to find out for itself what each
    // object is. A surface among them gives 2, a negative count gives 1.
    void *members[1] = {s.s};
    NUX_SURFACE *srf = nullptr;
    const double pt[3] = {0.5, 0.5, 0.1};
    EXPECT_EQ(pset_psrf_from_crvs_pt(1, members, pt, nullptr, 1e-3, 1.0, &srf), 2);
    EXPECT_EQ(pset_psrf_from_crvs_pt(-1, members, pt, nullptr, 1e-3, 1.0, &srf), 1);
    EXPECT_EQ(srf, nullptr);
    nux_delete(&cloud);
}

TEST_F(NuxPsetReg, SurfaceOverCurvesPassesThroughItsShapePoint)
{
    NUX_CP_LIST *a = psetreg_cloud({{0, 0, 0}, {1, 0, 0}}), *b = psetreg_cloud({{0, 1, 0}, {1, 1, 0}});
    NUX_CURVE *ca = nux_crv_linear(a), *cb = nux_crv_linear(b);
    void *members[2] = {ca, cb};
    // The two lines lie at z = 0, so the flat surface between them would miss this point by 0.05.
    // Meeting it within 1e-6 shows that the point shapes the surface as a constraint and is not
    // just averaged in.
    const double pt[3] = {0.5, 0.5, 0.05}, up[3] = {0, 0, 1};
    NUX_SURFACE *srf = nullptr;
    ASSERT_EQ(pset_psrf_from_crvs_pt(2, members, pt, up, 1e-3, 1.0, &srf), 0);
    double uv[2] = {0.5 * (*srf->node0->u + *srf->noden->u), 0.5 * (*srf->node0->v + *srf->noden->v)};
    double S[3];
    int err = 0;
    ASSERT_EQ(nux_cls_pt_srf(srf, pt, uv, &err), 1);
    nux_eval2_0(uv[0], uv[1], srf, S);
    EXPECT_LT(std::hypot(S[0] - pt[0], S[1] - pt[1], S[2] - pt[2]), 1e-6);
    nux_delete(&srf);
    nux_delete(&ca);
    nux_delete(&cb);
    nux_delete(&a);
    nux_delete(&b);
}

} // namespace
