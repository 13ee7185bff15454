// Curve/surface intersection within a tolerance: the driver's box rules,
// the analytic road (planes, cylinders, cones, spheres, tori), side marks,
// end marks on open and closed curves, overlaps and the hull test of
// straight pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_csxpb.h"
#include "NurbsKernel/C/intersect/nux_csxana.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/patches/nux_spatr.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct CsxDrv : ::testing::Test {
    void SetUp() override { nux_init(); }
};

using nuxtest::Curve;
using nuxtest::HeldSrf;

NUX_SPLINE *csxdrv_line(const double *A, const double *B)
{
    return nuxtest::make_spline(1, {0, 1}, {A[0], A[1], A[2], B[0], B[1], B[2]}, 3, false);
}

// A header over a curve and a surface; the ring is read after run().
struct CsxDrvRun {
    Curve c;
    HeldSrf s;
    NUX_XCS_HEADER *h = nullptr;
    int status = -1;
    CsxDrvRun(NUX_SPLINE *bs, NUX_SURFACE *srf, double eps) : c(nux_crv_bs(bs)), s(srf)
    {
        h = nux_bld_csxh_eps(c.get(), s.s, eps, nullptr);
    }
    ~CsxDrvRun() { nux_db_csxh_eps(&h); }
    CsxDrvRun(const CsxDrvRun &) = delete;
    CsxDrvRun &operator=(const CsxDrvRun &) = delete;
    std::vector<NUX_CSXD_EPS *> run()
    {
        nux_x_crv_srf_eps(h, &status);
        return nuxtest::ring_vec(h->csxd0);
    }
};

double csxdrv_sd(NUX_SURFACE *s, const double *P)
{
    int st = 0;
    return nux_d_pt_srf_spec(P, s, &st);
}

int csxdrv_sign(double x)
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// Every record's points agree with its parameters and lie within eps.
void csxdrv_check_recs(const std::vector<NUX_CSXD_EPS *> &recs, NUX_CURVE *c, NUX_SURFACE *s, double eps)
{
    double prev = -HUGE_VAL;
    for (NUX_CSXD_EPS *r : recs) {
        double C[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
        ASSERT_GE(nux_eval_crv_0(r->t, c, C), 0);
        ASSERT_GE(nux_eval_srf_0(r->uv[0], r->uv[1], s, S), 0);
        const double dCS = std::sqrt((C[0] - S[0]) * (C[0] - S[0]) + (C[1] - S[1]) * (C[1] - S[1]) +
                                     (C[2] - S[2]) * (C[2] - S[2]));
        EXPECT_LE(dCS, eps + 1e-6) << "t " << r->t;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(r->C[k], C[k], 1e-12) << "the record's curve point is the curve's at t " << r->t;
        EXPECT_NEAR(r->dist, dCS, 1e-6);
        EXPECT_GE(r->t, prev - NUX_tol_knot);
        prev = r->t;
        for (int m : {r->from, r->to})
            EXPECT_TRUE(m == -2 || m == -1 || m == 0 || m == 1 || m == 2) << "mark " << m;
    }
}

TEST_F(CsxDrv, LinePiercesDesignBlockPlaneOnce)
{
    // The curve model's pierce point: a square plane around the curve's box.
    const double A[3] = {1, 2, -3}, B[3] = {4, 6, 5};
    NUX_SPLINE *bs = csxdrv_line(A, B);
    const double O[3] = {0, 0, 1}, N[3] = {0, 0, 1};
    nux_mmbox *box = nux_box(bs);
    CsxDrvRun R(bs, nux_srf_ipl(O, N, box), 0.001);
    auto recs = R.run();
    EXPECT_EQ(R.status, 0);
    ASSERT_EQ(recs.size(), 1u);
    const double t = 4.0 / 8.0;
    EXPECT_NEAR(recs[0]->t, t, 1e-9);
    EXPECT_NEAR(recs[0]->C[2], 1.0, 1e-9);
    EXPECT_EQ(recs[0]->parallel, 0);
    const int below = csxdrv_sign(csxdrv_sd(R.s.s, A));
    EXPECT_EQ(recs[0]->from, below);
    EXPECT_EQ(recs[0]->to, -below);
    csxdrv_check_recs(recs, R.c.get(), R.s.s, 0.001);
}

TEST_F(CsxDrv, SpanJustOutsideThePlanesBoxStillPierces)
{
    // A polyline whose spans mostly stay far from the plane's box; one runs
    // down just past the box's edge, within eps of the bounded plane.
    const double O[3] = {0, 0, 0.3}, N[3] = {0, 0, 1};
    double lo[3] = {-3, -3, -3}, hi[3] = {3, 3, 3};
    nux_mmbox b{lo, hi};
    NUX_SURFACE *pln = nux_srf_ipl(O, N, &b);
    const nux_mmbox *pb = nux_box(pln);
    ASSERT_TRUE(pb);
    const double x = pb->max[0] + 0.0008;
    NUX_SPLINE *bs = nuxtest::make_spline(1, {0, 1, 2, 3, 4},
                                          {10, 0, 5, 10, 0, 1, x, 0, 1, x, 0, -1, 10, 0, -1}, 3, false);
    CsxDrvRun R(bs, pln, 0.001);
    auto recs = R.run();
    EXPECT_EQ(R.status, 0);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_NEAR(recs[0]->t, 2.0 + 0.7 / 2.0, 1e-9);
    EXPECT_NEAR(recs[0]->C[0], x, 1e-12);
    EXPECT_NEAR(recs[0]->C[2], 0.3, 1e-9);
    csxdrv_check_recs(recs, R.c.get(), R.s.s, 0.001);
}

TEST_F(CsxDrv, StraightSpanThroughSphereGivesEntryAndExit)
{
    int st = 0;
    const double C[3] = {0, 0, 0};
    const double A[3] = {-3, 0.5, 0.2}, B[3] = {3, 0.5, 0.2};
    CsxDrvRun R(csxdrv_line(A, B), nux_srf_sph(C, 2.0, &st), 1e-3);
    ASSERT_EQ(st, 0);
    auto recs = R.run();
    EXPECT_EQ(R.status, 0);
    ASSERT_EQ(recs.size(), 2u);
    const double x = std::sqrt(4.0 - 0.25 - 0.04);
    EXPECT_NEAR(recs[0]->C[0], -x, 1e-7);
    EXPECT_NEAR(recs[1]->C[0], x, 1e-7);
    const int out = csxdrv_sign(csxdrv_sd(R.s.s, A));
    ASSERT_NE(out, 0);
    EXPECT_EQ(recs[0]->from, out);
    EXPECT_EQ(recs[0]->to, -out);
    EXPECT_EQ(recs[1]->from, -out);
    EXPECT_EQ(recs[1]->to, out);
    csxdrv_check_recs(recs, R.c.get(), R.s.s, 1e-3);
}

TEST_F(CsxDrv, SegmentTangentToCylinderIsOneParallelTouch)
{
    int st = 0;
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 10};
    // Tangent to the radius-2 cylinder at (2, 0, 5), running along y.
    const double A[3] = {2, -3, 5}, B[3] = {2, 4, 5};
    CsxDrvRun R(csxdrv_line(A, B), nux_srf_cyl(P0, P1, 2.0, &st), 1e-4);
    ASSERT_EQ(st, 0);
    auto recs = R.run();
    EXPECT_EQ(R.status, 0);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]->parallel, 1);
    EXPECT_NEAR(recs[0]->C[1], 0.0, 1e-7);
    EXPECT_EQ(recs[0]->from, recs[0]->to);
    EXPECT_EQ(recs[0]->from, csxdrv_sign(csxdrv_sd(R.s.s, A)));
    csxdrv_check_recs(recs, R.c.get(), R.s.s, 1e-4);
}

TEST_F(CsxDrv, CubicSpansTangentOrCrossingAtAKnotKeepOneRecord)
{
    // Cubic spans give implicit equations of degree 6 whose stationary
    // points bracket the crossings: a tangent straight cubic (a double root
    // at a stationary point) and a crossing on the knot between two spans
    // (a root at both spans' ends) each give one record.
    int st = 0;
    const double P0[3] = {0, 0, -3}, P1[3] = {0, 0, 3}, O[3] = {0, 0, 0}, O2[3] = {2, 0, 0};
    const double Q0[3] = {2, 0, -3}, Q1[3] = {2, 0, 3};
    // A straight cubic from A to B with uneven speed.
    auto straight = [](const double *A, const double *B) {
        std::vector<double> p;
        for (double f : {0.0, 0.1, 0.7, 1.0})
            for (int k = 0; k < 3; ++k)
                p.push_back(A[k] + f * (B[k] - A[k]));
        return nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, p, 3, false);
    };
    // x = -3 + 3t on [0, 2], the knot at x = 0.
    auto two_spans = [](double y) {
        std::vector<double> p;
        for (double g : {0.0, 1.0 / 3.0, 1.0, 5.0 / 3.0, 2.0})
            for (double c : {-3.0 + 3.0 * g, y, 0.0})
                p.push_back(c);
        return nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2}, p, 3, false);
    };
    const double A1[3] = {1.5, -3, 0.4}, B1[3] = {1.5, 2, 0.4};  // touches the cylinder at y = 0
    const double A2[3] = {-3, 0.0, 2}, B2[3] = {2.5, 0.0, 2};     // touches the sphere's pole
    struct Case {
        const char *what;
        NUX_SPLINE *bs;
        NUX_SURFACE *srf;
        int parallel;
        double t, x, y;
    } cases[] = {
        {"tangent to a cylinder", straight(A1, B1), nux_srf_cyl(P0, P1, 1.5, &st), 1, -1, 1.5, 0.0},
        {"tangent to a sphere", straight(A2, B2), nux_srf_sph(O, 2.0, &st), 1, -1, 0.0, 0.0},
        {"crossing a sphere at a knot", two_spans(0.0), nux_srf_sph(O2, 2.0, &st), 0, 1.0, 0.0, 0.0},
        {"crossing a cylinder at a knot", two_spans(0.0),
         nux_srf_cyl(Q0, Q1, 2.0, &st), 0, 1.0, 0.0, 0.0},
    };
    for (const Case &k : cases) {
        CsxDrvRun R(k.bs, k.srf, 1e-6);
        auto recs = R.run();
        EXPECT_EQ(R.status, 0) << k.what;
        ASSERT_EQ(recs.size(), 1u) << k.what;
        EXPECT_EQ(recs[0]->parallel, k.parallel) << k.what;
        if (k.t >= 0) {
            EXPECT_NEAR(recs[0]->t, k.t, 1e-12) << k.what;
        }
        EXPECT_NEAR(recs[0]->C[0], k.x, 1e-7) << k.what;
        EXPECT_NEAR(recs[0]->C[1], k.y, 1e-7) << k.what;
        if (k.parallel) {
            EXPECT_EQ(recs[0]->from, recs[0]->to) << k.what;
        } else {
            EXPECT_EQ(recs[0]->from, 1) << k.what << ": from outside";
            EXPECT_EQ(recs[0]->to, -1) << k.what << ": into the solid";
        }
        csxdrv_check_recs(recs, R.c.get(), R.s.s, 1e-6);
    }
}

TEST_F(CsxDrv, CurveMissingSurfaceBoxGivesEmptyRingAndStatus0)
{
    int st = 0;
    const double C[3] = {0, 0, 0};
    const double A[3] = {5, 5, 5}, B[3] = {6, 7, 8};
    CsxDrvRun R(csxdrv_line(A, B), nux_srf_sph(C, 1.0, &st), 1e-3);
    auto recs = R.run();
    EXPECT_EQ(R.status, 0);
    EXPECT_TRUE(recs.empty());
    // A segment whose box meets the surface's box while the segment itself
    // passes beside it is dropped by the straight-segment test.
    const double D[3] = {-1.5, 3, 0}, E[3] = {3, -1.5, 0};
    CsxDrvRun R2(csxdrv_line(D, E), nux_srf_sph(C, 1.0, &st), 1e-3);
    EXPECT_TRUE(R2.run().empty());
    EXPECT_EQ(R2.status, 0);
}

TEST_F(CsxDrv, AnalyticSurfacesCrossingPoints)
{
    // Lines along x through each surface; expected crossing x values.
    struct Case {
        const char *name;
        NUX_SURFACE *(*make)();
        double y, z;
        std::vector<double> xs;
    };
    const std::vector<Case> cases = {
        {"plane x=1", [] {
             const double O[3] = {1, 0, 0}, N[3] = {1, 0, 0};
             double lo[3] = {-5, -5, -5}, hi[3] = {5, 5, 5};
             nux_mmbox b{lo, hi};
             return nux_srf_ipl(O, N, &b);
         }, 0.3, 0.1, {1.0}},
        {"cylinder r=2 about z", [] {
             int st = 0;
             const double P0[3] = {0, 0, -5}, P1[3] = {0, 0, 5};
             return nux_srf_cyl(P0, P1, 2.0, &st);
         }, 1.0, 0.5, {-std::sqrt(3.0), std::sqrt(3.0)}},
        {"cone r 3 -> 1 over z 0..4", [] {
             int st = 0;
             const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 4};
             return nux_srf_cne(P0, P1, 3.0, 1.0, &st);
         }, 0.0, 2.0, {-2.0, 2.0}},
        {"torus R=3 r=1 about z", [] {
             int st = 0;
             const double C[3] = {0, 0, 0};
             double D[3] = {0, 0, 1};
             return nux_srf_tor(C, D, 3.0, 1.0, &st);
         }, 0.0, 0.0, {-4.0, -2.0, 2.0, 4.0}},
        {"sphere r=2", [] {
             int st = 0;
             const double C[3] = {0, 0, 0};
             return nux_srf_sph(C, 2.0, &st);
         }, 0.0, 1.2, {-1.6, 1.6}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        NUX_SURFACE *s = k.make();
        ASSERT_NE(s, nullptr);
        const double A[3] = {-6, k.y, k.z}, B[3] = {6, k.y, k.z};
        CsxDrvRun R(csxdrv_line(A, B), s, 1e-4);
        auto recs = R.run();
        EXPECT_EQ(R.status, 0);
        ASSERT_EQ(recs.size(), k.xs.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_NEAR(recs[i]->C[0], k.xs[i], 1e-6);
            EXPECT_EQ(recs[i]->parallel, 0);
            // Crossings alternate sides: what lies after one lies before
            // the next.
            EXPECT_EQ(recs[i]->to, -recs[i]->from);
            EXPECT_NE(recs[i]->from, 0);
            if (i > 0) {
                EXPECT_EQ(recs[i]->from, recs[i - 1]->to);
            }
        }
        csxdrv_check_recs(recs, R.c.get(), R.s.s, 1e-4);
    }
}

TEST_F(CsxDrv, ClosedCurveCrossingAtItsStartKeepsBothEnds)
{
    // A closed triangle starting on the plane z = 0: records at the start,
    // the crossing on its second side and the end.
    NUX_SPLINE *bs = nuxtest::make_spline(1, {0, 1, 2, 3}, {0, 0, 0, 1, 0, 1, 2, 0, -1, 0, 0, 0}, 3, false);
    const double O[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    double lo[3] = {-1, -1, -1}, hi[3] = {3, 1, 1};
    nux_mmbox b{lo, hi};
    CsxDrvRun R(bs, nux_srf_ipl(O, N, &b), 1e-3);
    auto recs = R.run();
    EXPECT_EQ(R.status, 0);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_NEAR(recs[0]->t, 0.0, 1e-12);
    EXPECT_NEAR(recs[1]->t, 1.5, 1e-9);
    EXPECT_NEAR(recs[2]->t, 3.0, 1e-12);
    EXPECT_EQ(recs[0]->from, -2);
    EXPECT_EQ(recs[2]->to, -2);
    EXPECT_EQ(recs[0]->to, 1);
    EXPECT_EQ(recs[1]->from, 1);
    EXPECT_EQ(recs[1]->to, -1);
    EXPECT_EQ(recs[2]->from, -1);
}

TEST_F(CsxDrv, CurveLyingInPlaneIsOneOverlap)
{
    // A polyline in z = 0 across the plane patch: records at its ends and
    // its knot; the marks between them are 0 and thinning keeps the ends.
    NUX_SPLINE *bs = nuxtest::make_spline(1, {0, 1, 2}, {-1, 0, 0, 0, 1, 0, 1, 0.5, 0}, 3, false);
    const double O[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    double lo[3] = {-2, -2, -1}, hi[3] = {2, 2, 1};
    nux_mmbox b{lo, hi};
    CsxDrvRun R(bs, nux_srf_ipl(O, N, &b), 1e-3);
    auto recs = R.run();
    EXPECT_EQ(R.status, 0);
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs.front()->from, -2);
    EXPECT_EQ(recs.back()->to, -2);
    for (size_t i = 0; i + 1 < recs.size(); ++i) {
        EXPECT_EQ(recs[i]->to, 0);
        EXPECT_EQ(recs[i + 1]->from, 0);
    }
    nux_thin_Hcs(R.h);
    auto thin = nuxtest::ring_vec(R.h->csxd0);
    ASSERT_EQ(thin.size(), 2u);
    EXPECT_NEAR(thin[0]->t, 0.0, 1e-12);
    EXPECT_NEAR(thin[1]->t, 2.0, 1e-12);
    EXPECT_EQ(thin[0]->to, 0);
    EXPECT_EQ(thin[1]->from, 0);
}

TEST_F(CsxDrv, SpanListsOfLineInPlaneAndNearCylindricalCone)
{
    // A span in the plane has no isolated roots: its implicit polynomial
    // vanishes.
    NUX_SPLINE *bs = nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 1, 0}, 3, false);
    nuxtest::Spline keep(bs);
    const double O[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    NuxXbezRoots l1(1), l2(1);
    int n1 = 0, n2 = 0;
    nux_x_Bez_ipln_eps(bs, O, N, l1.v, &n1, l2.v, &n2);
    EXPECT_EQ(n1, -1);
    EXPECT_EQ(n2, -1);
    // A cone whose radii differ by less than eps cuts like a cylinder of
    // its base radius.
    int st = 0;
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 4};
    const double A[3] = {-5, 0, 2}, B[3] = {5, 0, 2};
    CsxDrvRun R(csxdrv_line(A, B), nux_srf_cne(P0, P1, 2.0, 2.0 + 1e-5, &st), 1e-3);
    ASSERT_NE(R.s.s, nullptr);
    auto recs = R.run();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_NEAR(recs[0]->C[0], -2.0, 1e-4);
    EXPECT_NEAR(recs[1]->C[0], 2.0, 1e-4);
}

TEST_F(CsxDrv, RationalSpanAgainstTorusFindsEveryCrossing)
{
    // A quarter circle of radius 3 in the torus's mid plane runs inside
    // the tube: it touches nothing; raised by 0.9 it stays inside too; a
    // circle of radius 3.9 runs 0.1 inside the outer wall. The exact
    // circle of radius 4 lies on the torus: an overlap.
    int st = 0;
    const double C[3] = {0, 0, 0};
    double D[3] = {0, 0, 1};
    const double w = std::sqrt(0.5);
    auto arc = [&](double r, double z) {
        return nuxtest::make_spline(2, {0, 0, 1, 1}, {r, 0, z, 1, r, r, z, w, 0, r, z, 1}, 3, true);
    };
    {
        CsxDrvRun R(arc(3.9, 0.0), nux_srf_tor(C, D, 3.0, 1.0, &st), 1e-3);
        EXPECT_TRUE(R.run().empty());
        EXPECT_EQ(R.status, 0);
    }
    {
        CsxDrvRun R(arc(4.0, 0.0), nux_srf_tor(C, D, 3.0, 1.0, &st), 1e-3);
        auto recs = R.run();
        EXPECT_EQ(R.status, 0);
        ASSERT_GE(recs.size(), 2u);
        EXPECT_EQ(recs.front()->from, -2);
        EXPECT_EQ(recs.back()->to, -2);
        for (size_t i = 0; i + 1 < recs.size(); ++i)
            if (recs[i]->t < 1.0 - NUX_tol_knot) {
                EXPECT_EQ(recs[i]->to, 0);
            }
        csxdrv_check_recs(recs, R.c.get(), R.s.s, 1e-3);
    }
}

TEST_F(CsxDrv, TangentOnCylinderDomainEdgeLeavingGetsBoundaryMark)
{
    // A line along the cylinder's generator through its bottom rim runs
    // off the domain there: the rim record's side towards the outside is 2.
    int st = 0;
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 4};
    NUX_SURFACE *cyl = nux_srf_cyl(P0, P1, 1.0, &st);
    ASSERT_NE(cyl, nullptr);
    const double A[3] = {0, 1, 2}, B[3] = {0, 1, -2};
    CsxDrvRun R(csxdrv_line(A, B), cyl, 1e-4);
    auto recs = R.run();
    EXPECT_EQ(R.status, 0);
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs.front()->from, -2);
    bool found = false;
    for (NUX_CSXD_EPS *r : recs)
        if (std::fabs(r->C[2]) < 1e-9) {
            found = true;
            EXPECT_EQ(r->to, 2);
            EXPECT_EQ(r->from, 0);
        }
    EXPECT_TRUE(found);
}

TEST_F(CsxDrv, RandomCubicsAgainstClosedSurfacesFindEveryCrossing)
{
    // Dense sampling of the signed distance along seeded random cubics:
    // every sign change and every near touch below eps/2 has a record
    // nearby, and every record lies within eps.
    nuxtest::Rng rng(46);
    const double eps = 1e-3;
    int checked = 0;
    for (int trial = 0; trial < 24; ++trial) {
        int st = 0;
        const double C[3] = {0, 0, 0};
        double D[3] = {0, 0, 1};
        NUX_SURFACE *s = trial % 2 ? nux_srf_tor(C, D, 2.0, 0.7, &st) : nux_srf_sph(C, 2.0, &st);
        ASSERT_NE(s, nullptr);
        std::vector<double> pts;
        for (int i = 0; i < 4 * 3; ++i)
            pts.push_back(rng.uniform(-3.5, 3.5));
        NUX_SPLINE *bs = nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, pts, 3, false);
        CsxDrvRun R(bs, s, eps);
        auto recs = R.run();
        EXPECT_EQ(R.status, 0);
        csxdrv_check_recs(recs, R.c.get(), R.s.s, eps);
        const int n = 4000;
        double prev = 0.0;
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / n;
            double P[4] = {0, 0, 0, 0};
            nux_eval_crv_0(t, R.c.get(), P);
            const double d = csxdrv_sd(s, P);
            const bool change = i > 0 && csxdrv_sign(d) != csxdrv_sign(prev) && d != 0.0;
            if (change || std::fabs(d) < 0.5 * eps) {
                ++checked;
                bool near = false;
                for (NUX_CSXD_EPS *r : recs) {
                    const double dx = r->C[0] - P[0], dy = r->C[1] - P[1], dz = r->C[2] - P[2];
                    near |= std::fabs(r->t - t) < 2.0 / n || dx * dx + dy * dy + dz * dz < 4 * eps * eps;
                }
                // An overlap stretch holds records at its ends only.
                for (size_t k = 0; k + 1 < recs.size() && !near; ++k)
                    near = recs[k]->to == 0 && recs[k]->t <= t && t <= recs[k + 1]->t;
                EXPECT_TRUE(near) << "trial " << trial << " t " << t << " d " << d;
            }
            prev = d;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(CsxDrv, LineHullRejectsNetBesideTheLine)
{
    // Bilinear patch in z = 0 over [0, 1]^2 against segments.
    NUX_SURFACE *srf = nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.0;
    });
    HeldSrf held(srf);
    NUX_BIPLY *patch = nullptr;
    int err = 0;
    srf->node = srf->node0;
    nux_pdat_srf(srf, &patch, &err);
    ASSERT_EQ(err, 0);
    struct Case {
        double A[3], B[3];
        int pass;
    };
    const Case cases[] = {
        {{0.5, 0.5, -1}, {0.5, 0.5, 1}, 1},   // through the patch
        {{3, 3, -1}, {3, 3, 1}, 0},           // beside it
        {{-1, 0.5, 0.1}, {2, 0.5, 0.1}, 1},   // above, within the slab of d
        {{-1, 0.5, 0.5}, {2, 0.5, 0.5}, 0},   // above, farther than d
        {{0.2, 0.2, 0.0}, {0.2, 0.2, 0.0}, 1} // degenerate: always passes
    };
    for (const Case &k : cases) {
        NUX_SPLINE *bs = csxdrv_line(k.A, k.B);
        NUX_PLY_SPAN sp = {bs, bs->node0, 0};
        NUX_PLY_SPAN_REF ref = {&sp, nullptr};
        NUX_PLY *piece = nullptr;
        int e2 = 0;
        nux_pdat_c_init(&ref, &piece, &e2);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(nux_q_line_biply_hull(piece, patch, 0.2), k.pass) << k.A[0] << " " << k.A[2];
        nux_db_ply(&piece);
        nux_delete(&bs);
    }
    nux_db_biply(&patch);
}

TEST_F(CsxDrv, CleanDropsMiddleOfMonotoneOverlapRun)
{
    EXPECT_EQ(nux_q_monotone3(0.1, 0.2, 0.3), 1);
    EXPECT_EQ(nux_q_monotone3(-0.3, -0.2, -0.1), 1);
    EXPECT_EQ(nux_q_monotone3(-0.1, 0.0, 0.1), 0);
    EXPECT_EQ(nux_q_monotone3(0.1, 0.3, 0.2), 0);
    // Three records along an overlap on the plane z = 0, distances rising;
    // the middle one carries no flag its neighbours lack.
    NUX_SPLINE *bs = nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false);
    nuxtest::Spline keep(bs);
    NUX_SURFACE *srf = nuxtest::grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i - 0.5;
        P[1] = 2.0 * j - 1.0;
        P[2] = 0.0;
    });
    HeldSrf held(srf);
    NUX_CSXD_EPS *ring = nullptr;
    auto add = [&](double t, double d, int at_knot) {
        auto *r = static_cast<NUX_CSXD_EPS *>(nux_al_mem(sizeof(NUX_CSXD_EPS)));
        std::memset(r, 0, sizeof *r);
        r->t = t;
        r->uv[0] = (t + 0.5) / 2.0;
        r->uv[1] = 0.5;
        r->C[0] = t;
        r->dist = d;
        r->at_t_knot = at_knot;
        r->from = r->to = 0;
        if (!ring) {
            ring = r->next = r->prev = r;
        } else {
            r->next = ring;
            r->prev = ring->prev;
            ring->prev->next = r;
            ring->prev = r;
        }
    };
    add(0.1, 1e-5, 1);
    add(0.4, 2e-5, 0);
    add(0.7, 3e-5, 1);
    nux_ply_biply_clean(bs, srf, &ring, 1e-3);
    auto recs = nuxtest::ring_vec(ring);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0]->t, 0.1);
    EXPECT_EQ(recs[1]->t, 0.7);
    // A record carrying a flag its neighbours lack stays.
    add(0.8, 4e-5, 0);
    add(0.9, 5e-5, 0);
    ring->prev->prev->parallel = 1;
    nux_ply_biply_clean(bs, srf, &ring, 1e-3);
    EXPECT_EQ(nuxtest::ring_vec(ring).size(), 4u);
    nux_db_csxdl_eps(&ring);
}

TEST_F(CsxDrv, RaysReuseLineAndFindSphereHits)
{
    int st = 0;
    const double C[3] = {0, 0, 0};
    HeldSrf sph(nux_srf_sph(C, 2.0, &st));
    ASSERT_NE(sph.s, nullptr);
    NUX_CURVE *line = nullptr;
    NUX_SPA_TR *tree = nullptr;
    struct Case {
        double P[3], D[3];
        int line;
        std::vector<double> ts;
    };
    const Case cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, 0, {3.0, 7.0}},      // from outside through the centre
        {{0, 0, 0}, {0, 1, 0}, 0, {2.0}},            // a ray from inside: only forwards
        {{0, 0, 0}, {0, 1, 0}, 1, {-2.0, 2.0}},      // a line: both ways
        {{0, 5, 3}, {1, 0, 0}, 0, {}},               // parallel to a box face, outside it
        {{0, 0, -5}, {0, 0, -1}, 0, {}},             // pointing away
    };
    for (const Case &k : cases) {
        NUX_CSXD_EPS *ring = nullptr;
        const int r = nux_x_ray_srf_eps(k.P, k.D, sph.s, k.line, 1e-4, &tree, &line, &ring);
        EXPECT_EQ(r, 0);
        auto recs = nuxtest::ring_vec(ring);
        ASSERT_EQ(recs.size(), k.ts.size()) << k.P[0] << " " << k.P[1] << " " << k.P[2];
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_NEAR(recs[i]->t, k.ts[i], 1e-7);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(recs[i]->C[j], k.P[j] + k.ts[i] * k.D[j], 1e-7);
        }
        if (!k.ts.empty() && !k.line && k.P[0] == 0 && k.P[1] == 0 && k.P[2] == 0) {
            // A ray starting inside the box: its line curve starts at 0.
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(*line->bs0->node0->t, 0.0);
        }
        nux_db_csxdl_eps(&ring);
    }
    // A ray grazing the grown box's corner: the clipped piece is shorter
    // than eps and is lengthened to eps.
    const double eps = 1e-4, Bg = 2.0 + eps + NUX_tol_dist, q = std::sqrt(0.5);
    const double Pc[3] = {Bg - 1e-5 - 1.0, 0, -Bg - 1.0}, Dc[3] = {q, 0, q};
    NUX_CSXD_EPS *ring = nullptr;
    EXPECT_EQ(nux_x_ray_srf_eps(Pc, Dc, sph.s, 0, eps, &tree, &line, &ring), 0);
    EXPECT_EQ(ring, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_GE(*line->bs0->noden->t - *line->bs0->node0->t, eps * (1 - 1e-12));
    if (tree)
        nux_spa_tr_del(&tree);
    nux_delete(&line);
}

} // namespace
