// Trimming edges of planes, cylinders and cones in closed form: straight
// pieces of crossing planes, lines and tangent rulings of a plane along a
// cylinder, crossing cylinders left to the general road, the rulings of a
// plane through a cone's apex, and a whole circle closing on its vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/ffx/nux_ffxte.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_ptonana.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_ffxTestUtil.h"

namespace {

using namespace nux_ffxtestutil;

struct NuxFfxteTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

TEST_F(NuxFfxteTest, CrossingPlanesGiveExactStraightPieces)
{
    const double O1[3] = {-2, -2, 0}, X4[3] = {4, 0, 0}, Y4[3] = {0, 4, 0};
    const double O2[3] = {0, -2, -2}, Z4[3] = {0, 0, 4};
    NUX_FACE *floor = ffxtu_plane(O1, X4, Y4); // normal +z
    NUX_FACE *wall = ffxtu_plane(O2, Y4, Z4);  // normal +x
    FfxtuPair p(floor, wall);
    // nB x nA = x cross z = -y: the line runs from y = 1 to y = -1.
    const double A[3] = {0, 1, 0}, B[3] = {0, -1, 0};
    p.add(A, -2, 1);
    p.add(B, 2, 2);
    NUX_TEDL *la = nullptr, *lb = nullptr;
    nux_te_pln_pln(p.pair(), 1e-6, &la, &lb);
    ASSERT_EQ(ffxtu_len(la), 1);
    ASSERT_EQ(ffxtu_len(lb), 1);
    EXPECT_EQ(la->V_id0, 1);
    EXPECT_EQ(la->V_id1, 2);
    EXPECT_EQ(la->lhs, 1);
    EXPECT_EQ(lb->lhs, -1);
    EXPECT_EQ(la->te->e_tol, 0.0);
    EXPECT_EQ(la->te->pe_tol, 0.0);
    EXPECT_EQ(lb->te->e_tol, 0.0);
    EXPECT_EQ(la->te->twin, lb->te);
    double S[3], E[3];
    ffxtu_ends(la, S, E);
    EXPECT_NEAR(S[1], 1.0, 1e-12);
    EXPECT_NEAR(E[1], -1.0, 1e-12);
    NUX_CURVE *pa = static_cast<NUX_CURVE *>(la->te->pedge);
    EXPECT_EQ(pa->bs0->m, 1);
    ffxtu_pcurve_on(la, ffxtu_srf(floor), 1e-12);
    ffxtu_pcurve_on(lb, ffxtu_srf(wall), 1e-12);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    // Data running against the line give nothing.
    FfxtuPair q(floor, wall);
    q.add(B, -2, 1, -1);
    q.add(A, 2, 2, -1);
    la = lb = nullptr;
    nux_te_pln_pln(q.pair(), 1e-6, &la, &lb);
    EXPECT_EQ(la, nullptr);
    nux_delete(&floor);
    nux_delete(&wall);
}

NUX_FACE *ffxtetest_cylinder(double r)
{
    const double A0[3] = {0, 0, -1}, A1[3] = {0, 0, 1};
    int st = 0;
    return nux_face_srf(nux_srf_cyl(A0, A1, r, &st));
}

TEST_F(NuxFfxteTest, PlaneAlongACylinder)
{
    NUX_FACE *cyl = ffxtetest_cylinder(1.0);
    ASSERT_NE(cyl, nullptr);
    // y = 0.5: two lines at x = +-sqrt(0.75).
    const double O[3] = {-2, 0.5, -1}, X[3] = {4, 0, 0}, Z[3] = {0, 0, 2};
    NUX_FACE *cut = ffxtu_plane(O, X, Z);
    FfxtuPair p(cyl, cut);
    const double x = std::sqrt(0.75);
    int vid = 0;
    for (double sx : {x, -x}) {
        const double lo[3] = {sx, 0.5, -1}, hi[3] = {sx, 0.5, 1};
        p.add_seg(lo, hi, &vid);
    }
    NUX_TEDL *la = nullptr, *lb = nullptr;
    int st = 0;
    nux_te_cyl_pln(p.pair(), 1e-6, &la, &lb, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(ffxtu_len(la), 2);
    ASSERT_EQ(ffxtu_len(lb), 2);
    for (NUX_TEDL *r : {la, la->next}) {
        EXPECT_EQ(r->te->gcon, 0);
        double S[3], E[3];
        ffxtu_ends(r, S, E);
        EXPECT_NEAR(std::fabs(S[0]), x, 1e-9);
        EXPECT_NEAR(std::fabs(E[2] - S[2]), 2.0, 1e-9);
    }
    ffxtu_pcurve_on(la, ffxtu_srf(cyl), 1e-9);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);

    // y = 1 touches along x = 0: one tangent piece, gcon 1, sides +-2.
    const double Ot[3] = {-2, 1, -1};
    NUX_FACE *touch = ffxtu_plane(Ot, X, Z);
    FfxtuPair t(cyl, touch);
    const double lo[3] = {0, 1, -1}, hi[3] = {0, 1, 1};
    // Tangent faces have no crossing direction: the datum runs along +z.
    for (int i = 0; i < 2; ++i) {
        NUX_SURFACE *sa = ffxtu_srf(cyl), *sb = ffxtu_srf(touch);
        const double *P = i ? hi : lo;
        double uv[2][2] = {{0, 0}, {0, 0}};
        int err = 0;
        ASSERT_TRUE(nux_pt_on_srf(sa, P, &uv[0][0], &uv[0][1], 1e-7, &err));
        ASSERT_TRUE(nux_pt_on_srf(sb, P, &uv[1][0], &uv[1][1], 1e-7, &err));
        const double D[3] = {0, 0, 1}, zero[2] = {0, 0};
        NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D, i ? 2 : -2, 1, uv[0], uv[1], zero, zero, 0, 0,
                                   nullptr, nullptr, 0, 0, 0, 0);
        nux_ffxd_set_vid(d, 0, 10 + i);
        nux_ffxd_add(cyl, touch, d, t.h);
    }
    nux_te_cyl_pln(t.pair(), 1e-6, &la, &lb, &st);
    ASSERT_EQ(ffxtu_len(la), 1);
    EXPECT_EQ(la->te->gcon, 1);
    EXPECT_EQ(std::abs(la->lhs), 2);
    EXPECT_EQ(la->lhs, la->rhs);
    EXPECT_EQ(std::abs(lb->lhs), 2);
    EXPECT_EQ(la->ff_tan0, 1);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    for (NUX_FACE *f : {cyl, cut, touch})
        nux_delete(&f);
}

TEST_F(NuxFfxteTest, CrossingCylindersAreLeftToTheGeneralRoad)
{
    NUX_FACE *a = ffxtetest_cylinder(1.0);
    const double B0[3] = {-1, 0, 0}, B1[3] = {1, 0, 0};
    int st = 0;
    NUX_FACE *b = nux_face_srf(nux_srf_cyl(B0, B1, 0.8, &st));
    FfxtuPair p(a, b);
    NUX_TEDL *la = reinterpret_cast<NUX_TEDL *>(&st), *lb = nullptr; // cleared by the call
    EXPECT_EQ(nux_te_cyl_cyl(p.pair(), &la, &lb, &st), 0);
    EXPECT_EQ(la, nullptr);
    // A cylinder and a plane are no cylinder pair.
    const double O[3] = {-2, -2, 0}, X[3] = {4, 0, 0}, Y[3] = {0, 4, 0};
    NUX_FACE *pl = ffxtu_plane(O, X, Y);
    FfxtuPair q(a, pl);
    EXPECT_EQ(nux_te_cyl_cyl(q.pair(), &la, &lb, &st), 0);
    for (NUX_FACE *f : {a, b, pl})
        nux_delete(&f);
}

TEST_F(NuxFfxteTest, PlaneThroughAConesApexGivesTwoRulings)
{
    // Apex at the origin, axis z, half-angle atan(1/2), z in [1, 2].
    const double C0[3] = {0, 0, 1}, C1[3] = {0, 0, 2};
    int st = 0;
    NUX_FACE *cone = nux_face_srf(nux_srf_cne(C0, C1, 0.5, 1.0, &st));
    ASSERT_NE(cone, nullptr);
    const double O[3] = {-2, 0, 0}, X[3] = {4, 0, 0}, Z[3] = {0, 0, 3};
    NUX_FACE *cut = ffxtu_plane(O, X, Z); // y = 0
    FfxtuPair p(cone, cut);
    int vid = 0;
    for (double sx : {1.0, -1.0}) {
        const double lo[3] = {0.5 * sx, 0, 1}, hi[3] = {sx, 0, 2};
        p.add_seg(lo, hi, &vid);
    }
    NUX_TEDL *la = nullptr, *lb = nullptr;
    nux_te_cne_pln(p.pair(), 1e-6, &la, &lb, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(ffxtu_len(la), 2);
    for (NUX_TEDL *r : {la, la->next}) {
        double S[3], E[3];
        ffxtu_ends(r, S, E);
        // Both ends on the ruling x = z / 2 (or its mirror) in y = 0.
        EXPECT_NEAR(std::fabs(S[0]) * 2.0, S[2], 1e-9);
        EXPECT_NEAR(std::fabs(E[0]) * 2.0, E[2], 1e-9);
        EXPECT_NEAR(S[1], 0.0, 1e-12);
    }
    ffxtu_pcurve_on(la, ffxtu_srf(cone), 1e-7);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    nux_delete(&cone);
    nux_delete(&cut);
}

TEST_F(NuxFfxteTest, WholeCircleClosesOnItsVertex)
{
    NUX_FACE *cyl = ffxtetest_cylinder(1.0);
    const double O[3] = {-2, -2, 0}, X[3] = {4, 0, 0}, Y[3] = {0, 4, 0};
    NUX_FACE *cut = ffxtu_plane(O, X, Y); // z = 0
    NUX_SURFACE *s = ffxtu_srf(cyl);
    double dom[4];
    ASSERT_EQ(nux_domain(s, dom), 0);
    // The seam point at z = 0: the face's boundary crosses the circle there.
    const int run = s->mu == 2 ? 0 : 1;
    double uv[2] = {0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3])};
    uv[run] = dom[run];
    double P[3];
    ASSERT_GE(nux_eval2_0(uv[0], uv[1], s, P), 0);
    ASSERT_NEAR(P[2], 0.0, 1e-12);
    FfxtuPair p(cyl, cut);
    p.add(P, -2, 7);
    p.add(P, 2, 7);
    // The datum's uv on the seam: one start, one end; their tangents put
    // the end on the far side of the seam.
    NUX_TEDL *la = nullptr, *lb = nullptr;
    int st = 0;
    nux_te_cyl_pln(p.pair(), 1e-6, &la, &lb, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(ffxtu_len(la), 1);
    EXPECT_EQ(la->V_id0, 7);
    EXPECT_EQ(la->V_id1, 7);
    double S[3], E[3];
    ffxtu_ends(la, S, E);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(S[k], P[k], 1e-9);
        EXPECT_NEAR(E[k], P[k], 1e-9);
    }
    // A quarter along, the edge is on the unit circle in z = 0.
    NUX_CURVE *c = static_cast<NUX_CURVE *>(la->te->edge);
    double cd[2], Q[3];
    ASSERT_EQ(nux_domain(c, cd), 0);
    for (int i = 1; i < 8; ++i) {
        ASSERT_GE(nux_eval1_0(cd[0] + i * (cd[1] - cd[0]) / 8, c, Q), 0);
        EXPECT_NEAR(std::hypot(Q[0], Q[1]), 1.0, 1e-12);
        EXPECT_NEAR(Q[2], 0.0, 1e-12);
    }
    // The cylinder's pcurve is straight, the plane's exact.
    EXPECT_EQ(static_cast<NUX_CURVE *>(la->te->pedge)->bs0->m, 1);
    EXPECT_EQ(lb->te->pe_tol, 0.0);
    ffxtu_pcurve_on(lb, ffxtu_srf(cut), 1e-12);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    nux_delete(&cyl);
    nux_delete(&cut);
}

// Closed sections of a cylinder and a cone, each meeting the face's seam
// in its single vertex: circles and ellipses, exact on both surfaces.
TEST_F(NuxFfxteTest, ClosedSectionsOfCylindersAndCones)
{
    struct Case {
        const char *what;
        bool cone;
        double slope; // the plane z = z0 + slope x
        double z0;
    } cases[] = {
        {"cylinder circle", false, 0.0, 0.0},
        {"cylinder ellipse", false, 0.5, 0.0},
        {"cone circle", true, 0.0, 1.5},
        {"cone ellipse", true, 0.2, 1.5},
    };
    for (const Case &c : cases) {
        int st = 0;
        const double C0[3] = {0, 0, 1}, C1[3] = {0, 0, 2};
        NUX_FACE *ruled = c.cone ? nux_face_srf(nux_srf_cne(C0, C1, 0.5, 1.0, &st)) : ffxtetest_cylinder(1.0);
        ASSERT_NE(ruled, nullptr) << c.what;
        const double O[3] = {-3, -3, c.z0 - 3 * c.slope}, X[3] = {6, 0, 6 * c.slope}, Y[3] = {0, 6, 0};
        NUX_FACE *cut = ffxtu_plane(O, X, Y);
        NUX_SURFACE *s = ffxtu_srf(ruled);
        double dom[4];
        ASSERT_EQ(nux_domain(s, dom), 0);
        // The seam point of the section: on the seam line, in the plane.
        const int run = s->mu == 2 ? 0 : 1;
        double a[3], b[3], uv[2] = {dom[0], dom[1]};
        uv[run] = dom[run];
        ASSERT_GE(nux_eval2_0(uv[0], uv[1], s, a), 0);
        uv[1 - run] = dom[3 - run];
        ASSERT_GE(nux_eval2_0(uv[0], uv[1], s, b), 0);
        auto above = [&](const double *Q) { return Q[2] - c.z0 - c.slope * Q[0]; };
        const double f = above(a) / (above(a) - above(b));
        const double P[3] = {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
        FfxtuPair p(ruled, cut);
        p.add(P, -2, 3);
        p.add(P, 2, 3);
        NUX_TEDL *la = nullptr, *lb = nullptr;
        if (c.cone)
            nux_te_cne_pln(p.pair(), 1e-6, &la, &lb, &st);
        else
            nux_te_cyl_pln(p.pair(), 1e-6, &la, &lb, &st);
        EXPECT_EQ(st, 0) << c.what;
        ASSERT_EQ(ffxtu_len(la), 1) << c.what;
        EXPECT_EQ(la->V_id0, 3);
        EXPECT_EQ(la->V_id1, 3);
        NUX_CURVE *e = static_cast<NUX_CURVE *>(la->te->edge);
        double cd[2], Q[3];
        ASSERT_EQ(nux_domain(e, cd), 0);
        for (int i = 0; i <= 16; ++i) {
            ASSERT_GE(nux_eval1_0(cd[0] + i * (cd[1] - cd[0]) / 16, e, Q), 0);
            const double radius = c.cone ? 0.5 * Q[2] : 1.0;
            EXPECT_NEAR(std::hypot(Q[0], Q[1]), radius, 1e-9) << c.what << " " << i;
            EXPECT_NEAR(above(Q), 0.0, 1e-9) << c.what << " " << i;
        }
        ffxtu_pcurve_on(la, s, 1e-5);
        ffxtu_pcurve_on(lb, ffxtu_srf(cut), 1e-9);
        nux_db_tedl(&la);
        nux_db_tedl(&lb);
        nux_delete(&ruled);
        nux_delete(&cut);
    }
}

TEST_F(NuxFfxteTest, CylinderAlongAConesRuling)
{
    // Cone about z with its apex at the origin, half-angle 45 degrees.
    const double C0[3] = {0, 0, 1}, C1[3] = {0, 0, 2};
    int st = 0;
    NUX_FACE *cone = nux_face_srf(nux_srf_cne(C0, C1, 1.0, 2.0, &st));
    // A cylinder of radius 0.5 along the ruling through (1, 0, 1), its axis
    // shifted by 0.5 in y.
    const double s2 = std::sqrt(0.5), A0[3] = {-3 * s2, 0.5, -3 * s2}, A1[3] = {3 * s2, 0.5, 3 * s2};
    NUX_FACE *cyl = nux_face_srf(nux_srf_cyl(A0, A1, 0.5, &st));
    ASSERT_NE(cone, nullptr);
    ASSERT_NE(cyl, nullptr);
    FfxtuPair p(cyl, cone);
    const double lo[3] = {1, 0, 1}, hi[3] = {2, 0, 2};
    int vid = 0;
    p.add_seg(lo, hi, &vid);
    NUX_TEDL *la = nullptr, *lb = nullptr;
    EXPECT_EQ(nux_te_cyl_cne(p.pair(), &la, &lb, &st), 1);
    ASSERT_EQ(ffxtu_len(la), 1);
    double S[3], E[3];
    ffxtu_ends(la, S, E);
    EXPECT_NEAR(std::fabs(E[2] - S[2]), 1.0, 1e-12);
    EXPECT_NEAR(S[0], S[2], 1e-12);
    EXPECT_EQ(la->V_id0 + la->V_id1, 3);
    ffxtu_pcurve_on(la, ffxtu_srf(cyl), 1e-7);
    ffxtu_pcurve_on(lb, ffxtu_srf(cone), 1e-7);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    // A cylinder about the cone's axis meets it in a circle: not this case.
    const double Z0[3] = {0, 0, 0}, Z1[3] = {0, 0, 3};
    NUX_FACE *round = nux_face_srf(nux_srf_cyl(Z0, Z1, 1.5, &st));
    NUX_FAFBXD *pair = nux_bld_fAfBxd(nullptr, round, cone, nullptr);
    la = lb = nullptr;
    EXPECT_EQ(nux_te_cyl_cne(pair, &la, &lb, &st), 0);
    EXPECT_EQ(la, nullptr);
    nux_db_fAfBxd(&pair);
    for (NUX_FACE *f : {cone, cyl, round})
        nux_delete(&f);
}

TEST_F(NuxFfxteTest, CoaxialConesMeetInACircle)
{
    int st = 0;
    const double A0[3] = {0, 0, 1}, A1[3] = {0, 0, 2}, B0[3] = {0, 0, 2.5}, B1[3] = {0, 0, 1};
    NUX_FACE *up = nux_face_srf(nux_srf_cne(A0, A1, 1.0, 2.0, &st));   // r = z
    NUX_FACE *down = nux_face_srf(nux_srf_cne(B0, B1, 0.5, 2.0, &st)); // r = 3 - z
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    // The circle z = 1.5, r = 1.5 meets the first cone's seam in one point.
    NUX_SURFACE *s = ffxtu_srf(up);
    double P[3];
    ASSERT_TRUE(ffxtu_seam_at_height(s, 1.5, P));
    FfxtuPair p(up, down);
    p.add(P, -2, 9);
    p.add(P, 2, 9);
    NUX_TEDL *la = nullptr, *lb = nullptr;
    EXPECT_EQ(nux_te_cne_cne(p.pair(), &la, &lb, &st), 1);
    ASSERT_EQ(ffxtu_len(la), 1);
    EXPECT_EQ(la->V_id0, 9);
    EXPECT_EQ(la->V_id1, 9);
    NUX_CURVE *e = static_cast<NUX_CURVE *>(la->te->edge);
    double cd[2], Q[3];
    ASSERT_EQ(nux_domain(e, cd), 0);
    for (int i = 0; i <= 8; ++i) {
        ASSERT_GE(nux_eval1_0(cd[0] + i * (cd[1] - cd[0]) / 8, e, Q), 0);
        EXPECT_NEAR(std::hypot(Q[0], Q[1]), 1.5, 1e-9);
        EXPECT_NEAR(Q[2], 1.5, 1e-9);
    }
    ffxtu_pcurve_on(la, s, 1e-7);
    ffxtu_pcurve_on(lb, ffxtu_srf(down), 1e-7);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    // Cones side by side: left to the general road.
    const double D0[3] = {3, 0, 1}, D1[3] = {3, 0, 2};
    NUX_FACE *aside = nux_face_srf(nux_srf_cne(D0, D1, 1.0, 2.0, &st));
    NUX_FAFBXD *pair = nux_bld_fAfBxd(nullptr, up, aside, nullptr);
    la = lb = nullptr;
    EXPECT_EQ(nux_te_cne_cne(pair, &la, &lb, &st), 0);
    nux_db_fAfBxd(&pair);
    for (NUX_FACE *x : {up, down, aside})
        nux_delete(&x);
}

TEST_F(NuxFfxteTest, StraightSegmentOnAPlanarQuadIsAnExactConic)
{
    // A trapezoid in z = 0: planar, but its parameters are not affine.
    const double A[3] = {0, 0, 0}, B[3] = {4, 0, 0}, C[3] = {3, 2, 0}, D[3] = {1, 2, 0};
    NUX_SURFACE *q = nux_srf_4pt(A, B, C, D);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(nux_get_srf_type(q), 21);
    struct Case {
        double S[3], E[3];
    } cases[] = {
        {{0.5, 0.5, 0}, {3.0, 1.5, 0}}, {{2.0, 0.2, 0}, {2.0, 1.8, 0}}, {{1.2, 1.9, 0}, {3.5, 0.1, 0}},
        {{0.3, 0.2, 0}, {3.6, 0.4, 0}},
    };
    for (int k = 0; k < 8; ++k) {
        // Each segment both ways round.
        const Case &c = cases[k / 2];
        const double *S0 = k % 2 ? c.E : c.S, *E0 = k % 2 ? c.S : c.E;
        double uvS[2], uvE[2], S[3] = {S0[0], S0[1], S0[2]}, E[3] = {E0[0], E0[1], E0[2]};
        ASSERT_TRUE(nux_pnt_on_plq(q, S, &uvS[0], &uvS[1], 1e-9));
        ASSERT_TRUE(nux_pnt_on_plq(q, E, &uvE[0], &uvE[1], 1e-9));
        const double len = std::hypot(E[0] - S[0], E[1] - S[1]);
        NUX_SPLINE *pc = nux_pcrv_lin_plnq(q, S, E, 0.0, len, uvS, uvE);
        ASSERT_NE(pc, nullptr);
        for (int i = 0; i <= 10; ++i) {
            const double t = len * i / 10;
            double uv[2], P[3];
            ASSERT_GE(nux_eval1_0(t, pc, uv), 0);
            ASSERT_GE(nux_eval2_0(uv[0], uv[1], q, P), 0);
            // On the segment's line, and at the line's own parameter in the
            // middle and at the ends.
            const double d[2] = {(E[0] - S[0]) / len, (E[1] - S[1]) / len};
            EXPECT_NEAR((P[0] - S[0]) * d[1] - (P[1] - S[1]) * d[0], 0.0, 1e-9) << k << " " << i;
            if (i == 0 || i == 5 || i == 10) {
                EXPECT_NEAR((P[0] - S[0]) * d[0] + (P[1] - S[1]) * d[1], t, 1e-9) << k << " " << i;
            }
        }
        nux_delete(&pc);
    }
    nux_delete(&q);
}

TEST_F(NuxFfxteTest, ParallelCylinders)
{
    int st = 0;
    auto cylinder = [&](double cx, double r) {
        const double A0[3] = {cx, 0, -1}, A1[3] = {cx, 0, 1};
        return nux_face_srf(nux_srf_cyl(A0, A1, r, &st));
    };
    // Crossing side by side: two lines at x = 0.5, y = +-sqrt(0.75).
    NUX_FACE *a = cylinder(0.0, 1.0), *b = cylinder(1.0, 1.0);
    FfxtuPair p(a, b);
    const double y = std::sqrt(0.75);
    int vid = 0;
    for (double sy : {y, -y}) {
        const double lo[3] = {0.5, sy, -1}, hi[3] = {0.5, sy, 1};
        p.add_seg(lo, hi, &vid);
    }
    NUX_TEDL *la = nullptr, *lb = nullptr;
    EXPECT_EQ(nux_te_cyl_cyl(p.pair(), &la, &lb, &st), 1);
    ASSERT_EQ(ffxtu_len(la), 2);
    for (NUX_TEDL *r : {la, la->next}) {
        double S[3], E[3];
        ffxtu_ends(r, S, E);
        EXPECT_NEAR(S[0], 0.5, 1e-9);
        EXPECT_NEAR(std::fabs(S[1]), y, 1e-9);
        EXPECT_NEAR(std::fabs(E[2] - S[2]), 2.0, 1e-9);
        EXPECT_EQ(r->te->gcon, 0);
    }
    ffxtu_pcurve_on(lb, ffxtu_srf(b), 1e-9);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);

    // Inside and touching along x = 1: one tangent piece, gcon 1, sides 2.
    NUX_FACE *inner = cylinder(0.5, 0.5);
    FfxtuPair t(a, inner);
    const double lo[3] = {1, 0, -1}, hi[3] = {1, 0, 1};
    for (int i = 0; i < 2; ++i) {
        const double *P = i ? hi : lo;
        double uv[2][2] = {{0, 0}, {0, 0}};
        int err = 0;
        ASSERT_TRUE(nux_pt_on_srf(ffxtu_srf(a), P, &uv[0][0], &uv[0][1], 1e-7, &err));
        ASSERT_TRUE(nux_pt_on_srf(ffxtu_srf(inner), P, &uv[1][0], &uv[1][1], 1e-7, &err));
        const double D[3] = {0, 0, 1}, zero[2] = {0, 0};
        NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D, i ? 2 : -2, 1, uv[0], uv[1], zero, zero, 0, 0,
                                   nullptr, nullptr, 0, 0, 0, 0);
        nux_ffxd_set_vid(d, 0, 30 + i);
        nux_ffxd_add(a, inner, d, t.h);
    }
    la = lb = nullptr;
    EXPECT_EQ(nux_te_cyl_cyl(t.pair(), &la, &lb, &st), 1);
    ASSERT_EQ(ffxtu_len(la), 1);
    EXPECT_EQ(la->te->gcon, 1);
    EXPECT_EQ(std::abs(la->lhs), 2);
    EXPECT_EQ(la->lhs, la->rhs);
    EXPECT_EQ(std::abs(lb->lhs), 2);
    EXPECT_EQ(lb->lhs, lb->rhs);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    for (NUX_FACE *f : {a, b, inner})
        nux_delete(&f);
}

// Largest distance of pc's surface points from the 3D curve (closest
// points, 200 samples); -1 when pc leaves the surface's domain.
double pole_fit_gap(NUX_SURFACE *srf, NUX_SPLINE *arc, NUX_SPLINE *pc)
{
    double sd[4], d[2];
    if (nux_domain(srf, sd) != 0 || nux_domain(pc, d) != 0)
        return -1.0;
    double worst = 0.0;
    for (int i = 0; i <= 200; ++i) {
        double uv[4], S[4], C[4], t = 0.0;
        if (nux_eval1_0(d[0] + (d[1] - d[0]) * i / 200.0, pc, uv) < 0 || nux_eval2_0(uv[0], uv[1], srf, S) < 0)
            return -1.0;
        if (uv[0] < sd[0] - 1e-9 || uv[0] > sd[2] + 1e-9 || uv[1] < sd[1] - 1e-9 || uv[1] > sd[3] + 1e-9)
            return -1.0;
        if (rma_clspt_crv(arc, S, 0, &t) < 0 || nux_eval1_0(t, arc, C) < 0)
            return -1.0;
        worst = std::fmax(worst, std::hypot(S[0] - C[0], S[1] - C[1], S[2] - C[2]));
    }
    return worst;
}

// A circle on a sphere passing its pole at delta turns through half a
// period in the free parameter over a few delta: at 0.01 the fitted
// parameter curve strayed from it or out of the domain, and booleans whose
// curves ran so near a pole failed. Arcs past the pole and arcs ending next
// to it (as at a seam crossing there), at 1e-4 and 0.004 from the pole.
TEST_F(NuxFfxteTest, ParameterCurvesPastASpheresPoleKeepToTheirArcs)
{
    const double O[3] = {0, 0, 0}, tol = 0.01;
    int st = 0;
    NUX_SURFACE *sph = nux_srf_sph(O, 1.0, &st);
    ASSERT_NE(sph, nullptr);
    double sd[4], S0[4];
    ASSERT_EQ(nux_domain(sph, sd), 0);
    // the seam's side of the pole axis (x); the arcs keep to the other
    ASSERT_GE(nux_eval2_0(sd[0], 0.5 * (sd[1] + sd[3]), sph, S0), 0);
    const double phi = std::atan2(S0[2], S0[1]) + M_PI, beta = 0.6;
    auto at = [&](double polar, double azimuth, double *P) {
        P[0] = std::cos(polar);
        P[1] = std::sin(polar) * std::cos(azimuth);
        P[2] = std::sin(polar) * std::sin(azimuth);
    };
    for (double delta : {1e-4, 0.004})
        for (int ending = 0; ending < 2; ++ending) {
            SCOPED_TRACE(testing::Message() << "delta " << delta << " ending " << ending);
            // the circle of angular radius beta about Q, beta + delta from
            // the pole: its nearest point to the pole, and the points a
            // quarter round either side
            double Q[3], P0[3], P1[3], P2[3], Z[3] = {0, -std::sin(phi), std::cos(phi)};
            at(beta + delta, phi, Q);
            at(delta, phi, P1);
            for (int k = 0; k < 3; ++k) {
                P0[k] = Q[k] * std::cos(beta) - Z[k] * std::sin(beta);
                P2[k] = Q[k] * std::cos(beta) + Z[k] * std::sin(beta);
            }
            int err = 0;
            NUX_SPLINE *arc = nullptr;
            if (ending) {
                // from the quarter point to the point next to the pole
                double M[3], c = std::cos(beta);
                for (int k = 0; k < 3; ++k)
                    M[k] = Q[k] * c + (P0[k] + P1[k] - 2 * Q[k] * c) * 0.5;
                const double n = std::sqrt((M[0] - Q[0] * c) * (M[0] - Q[0] * c) + (M[1] - Q[1] * c) * (M[1] - Q[1] * c) +
                                           (M[2] - Q[2] * c) * (M[2] - Q[2] * c));
                for (int k = 0; k < 3; ++k)
                    M[k] = Q[k] * c + (M[k] - Q[k] * c) * std::sin(beta) / n;
                arc = nux_bs_carc_3pt(P0, M, P1, 3, &err);
            } else {
                arc = nux_bs_carc_3pt(P0, P1, P2, 3, &err);
            }
            ASSERT_NE(arc, nullptr);
            int status = 0;
            NUX_SPLINE *pc = nux_xff_ez_pe_fit(tol, sph, arc, &status);
            ASSERT_NE(pc, nullptr);
            const double gap = pole_fit_gap(sph, arc, pc);
            EXPECT_GE(gap, 0.0) << "left the domain";
            EXPECT_LE(gap, tol);
            nux_delete(&pc);
            nux_delete(&arc);
        }
    nux_delete(&sph);
}

} // namespace
