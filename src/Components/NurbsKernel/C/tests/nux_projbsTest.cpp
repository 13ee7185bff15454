// Curves projected onto faces along the normal or a direction: stretches
// split at holes and jumps, short images as points, the three fit modes,
// the span budget, and the refinement that must end on a pole.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topomap/nux_projbs.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

using nuxtest::make_spline;

// Runs nux_init before each test, so every surface, face and spline below is made after it.
struct NuxProjBs : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Owns the list a projection writes into l and frees it at scope end, so an ASSERT that returns
// early still releases it. An l left null is fine: deleting an empty list is accepted.
struct PjtSegs {
    NUX_PROJ_SEG* l = nullptr;
    ~PjtSegs() { nux_delete_proj_seg_list(&l); }
    // Pointers in list order, which the tests read as order along the curve. They still belong to
    // l and must not outlive this struct.
    std::vector<NUX_PROJ_SEG*> all() const
    {
        std::vector<NUX_PROJ_SEG*> v;
        for (NUX_PROJ_SEG* g = l; g; g = g->next)
            v.push_back(g);
        return v;
    }
};

// Frees the surface at scope end, early ASSERT returns included, so a surface held here must not
// be handed to another owner.
struct PjtHeldSrf {
    NUX_SURFACE* s;
    ~PjtHeldSrf() { nux_delete(&s); }
};

// Compares the first three coordinates only, so callers can pass their four-element evaluation
// buffers.
double pjt_d3(const double* a, const double* b)
{
    return nuxtest::dist(a, b, 3);
}

// The points come back through P0 and P1 because ASSERT_EQ needs a function returning void.
void pjt_end_points(NUX_SPLINE* bs, double* P0, double* P1)
{
    double dom[2];
    ASSERT_EQ(nux_domain(bs, dom), 0);
    nux_eval1_0(dom[0], bs, P0);
    nux_eval1_0(dom[1], bs, P1);
}

// The largest distance of the fit's samples from the curve moved by dz.
double pjt_gap_to_shifted(NUX_SPLINE* fit, NUX_SPLINE* crv, double dz)
{
    double dom[2], worst = 0.0;
    nux_domain(fit, dom);
    // 41 equal steps in the fit's own parameter, both ends included.
    for (int i = 0; i <= 40; ++i) {
        double P[4], t = 0.0, Q[4];
        nux_eval1_0(dom[0] + (dom[1] - dom[0]) * i / 40.0, fit, P);
        // The image lies at z = 0 and the curve at z = 1, so dz = 1 lifts each sample back onto
        // the curve.
        P[2] += dz;
        int err = 0;
        // Measures to the closest point, not the point at the same parameter, so the fit may be
        // parametrised differently from the curve.
        nux_cls_pt_bs(crv, P, &t, &err);
        nux_eval1_0(t, crv, Q);
        worst = std::max(worst, pjt_d3(P, Q));
    }
    return worst;
}

// A cubic at z = 1 over the plane face [0, 4]^2 with the hole
// [1.5, 2.5]^2 in its way.
NUX_SPLINE* pjt_wave_over_hole()
{
    // The poles are evenly spaced in x, so x = 0.5 + 3t: the curve enters the hole at t = 1/3 (y
    // about 2.04) and leaves it at t = 2/3 (y about 1.96), crossing the edges x = 1.5 and x = 2.5.
    return make_spline(3, {0, 0, 0, 1, 1, 1}, {0.5, 1.8, 1, 1.5, 2.4, 1, 2.5, 1.6, 1, 3.5, 2.2, 1}, 3, false);
}

NUX_FACE* pjt_face_with_hole()
{
    using namespace nuxfacetest;
    // The outer loop runs counterclockwise and the hole clockwise.
    return face(plane(0, 4, 0, 4), polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                {polygon({1.5, 1.5, 1.5, 2.5, 2.5, 2.5, 2.5, 1.5}, 1)});
}

TEST_F(NuxProjBs, LeavingTheFaceAndComingBackGivesTwoCurvesEndingAtTheHole)
{
    nuxfacetest::HeldFace f(pjt_face_with_hole());
    nuxtest::Spline c(pjt_wave_over_hole());
    // Parallel to the plane's normal but of length 2: both passes must meet the same expectations,
    // so the direction need not be a unit vector.
    const double down[3] = {0, 0, -2};
    for (const double* D : {(const double*)nullptr, down}) {
        SCOPED_TRACE(D ? "along a direction" : "along the normal");
        PjtSegs s;
        double dev = -1.0;
        const int r = nux_proj_bs_face(f.f, c.p, D, 3, 0, 1e-5, 50, &s.l, &dev);
        ASSERT_EQ(r, 0);
        const auto g = s.all();
        ASSERT_EQ(g.size(), 2u);
        double A0[4], A1[4], B0[4], B1[4];
        ASSERT_TRUE(g[0]->crv && g[1]->crv);
        pjt_end_points(g[0]->crv, A0, A1);
        pjt_end_points(g[1]->crv, B0, B1);
        // The outer ends are images of the curve's own ends and are held to 1e-9; the two at the
        // hole's edges get the looser 1e-6.
        EXPECT_NEAR(A0[0], 0.5, 1e-9);
        EXPECT_NEAR(A1[0], 1.5, 1e-6);
        EXPECT_NEAR(B0[0], 2.5, 1e-6);
        EXPECT_NEAR(B1[0], 3.5, 1e-9);
        for (NUX_PROJ_SEG* x : g) {
            EXPECT_LE(x->dev, 1e-5);
            EXPECT_LE(pjt_gap_to_shifted(x->crv, c.p, 1.0), 2e-5);
        }
        EXPECT_LE(dev, 1e-5);
    }
}

TEST_F(NuxProjBs, AFoldAlongTheNormalGivesAPointAtTheJumpAndSkipsWhatFollows)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 1};
    int st = 0;
    PjtHeldSrf cyl{nux_srf_cyl(P0, P1, 1.0, &st)};
    ASSERT_TRUE(cyl.s);
    // Through the axis: the foot flips to the far side there.
    nuxtest::Spline c(make_spline(1, {0, 1}, {-0.4, -0.24, 0.2, 0.6, 0.36, 0.8}, 3, false));
    PjtSegs s;
    double dev = 0.0;
    const int r = nux_proj_bs_face(cyl.s, c.p, nullptr, 3, 0, 1e-5, 50, &s.l, &dev);
    // Two bits together: 4 is also what an image that is only a point returns by itself, and 1 is
    // added here, where the foot jumps.
    ASSERT_EQ(r, 1 | 4);
    const auto g = s.all();
    ASSERT_EQ(g.size(), 2u);
    ASSERT_TRUE(g[0]->crv);
    // A point entry has no curve; its place is in P and its deviation is 0.
    EXPECT_FALSE(g[1]->crv);
    EXPECT_EQ(g[1]->dev, 0.0);
    double A0[4], A1[4];
    pjt_end_points(g[0]->crv, A0, A1);
    // The fitted stretch runs on the near side up to the axis.
    const double n = std::hypot(0.5, 0.3);
    // The line meets the axis at t = 0.4, where z = 0.2 + 0.4 * 0.6 = 0.44. Until then its foot
    // keeps the direction (-0.5, -0.3) / n, so the image is a vertical line and both ends share
    // one x.
    EXPECT_NEAR(A0[0], -0.5 / n, 1e-6);
    EXPECT_NEAR(A1[0], -0.5 / n, 1e-3);
    EXPECT_NEAR(A1[2], 0.44, 1e-3);
    EXPECT_NEAR(g[1]->P[0], -0.5 / n, 1e-3);
    EXPECT_NEAR(std::hypot(g[1]->P[0], g[1]->P[1]), 1.0, 1e-6);
}

TEST_F(NuxProjBs, AnImageShorterThanTheToleranceIsOnePointAtItsMiddle)
{
    nuxfacetest::HeldFace f(pjt_face_with_hole());
    nuxtest::Spline c(make_spline(1, {0, 1}, {0.5, 0.5, 1, 0.5004, 0.5003, 1}, 3, false));
    PjtSegs s;
    double dev = -1.0;
    // The image is hypot(0.0004, 0.0003) = 0.0005 long, half the tolerance of 1e-3, so it
    // collapses to the middle of the line.
    ASSERT_EQ(nux_proj_bs_face(f.f, c.p, nullptr, 3, 0, 1e-3, 10, &s.l, &dev), 4);
    const auto g = s.all();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_FALSE(g[0]->crv);
    EXPECT_NEAR(g[0]->P[0], 0.5002, 1e-9);
    EXPECT_NEAR(g[0]->P[1], 0.50015, 1e-9);
    EXPECT_NEAR(g[0]->P[2], 0.0, 1e-9);
    EXPECT_EQ(dev, 0.0);
}

// A cubic of four spans in the plane z = 1 over the plane z = 0.
NUX_SPLINE* pjt_four_span_cubic()
{
    return make_spline(3, {0, 0, 0, 1, 2, 3, 4, 4, 4}, {0.2, 0.2, 1,   0.8, 1.5, 1,   1.6, 0.3, 1,   2.4, 2.8,
                                                        1,   3.0, 1.0, 1,   3.8, 3.6, 1,   3.9, 0.4, 1},
                       3, false);
}

TEST_F(NuxProjBs, ModeOneRefinesWithTheInputKnotsFirst)
{
    NUX_SURFACE* plane = nuxfacetest::plane(0, 4, 0, 4);
    PjtHeldSrf hs{plane};
    nuxtest::Spline c(pjt_four_span_cubic());
    PjtSegs s;
    double dev = -1.0;
    ASSERT_EQ(nux_proj_bs_face(plane, c.p, nullptr, 3, 1, 1e-7, 50, &s.l, &dev), 0);
    const auto g = s.all();
    ASSERT_EQ(g.size(), 1u);
    ASSERT_TRUE(g[0]->crv);
    // The image is the curve itself one lower: its knots suffice.
    EXPECT_LE(dev, 1e-7);
    // The input's knots are all whole numbers from 0 to 4, so a fractional value could only be a
    // knot added by refinement. The walk stops before noden.
    for (NUX_CNODE* nd = g[0]->crv->node0; nd != g[0]->crv->noden; nd = nd->next) {
        const double t = *nd->t;
        EXPECT_NEAR(t, std::round(t), 1e-9) << "a knot the input does not have";
    }
    EXPECT_LE(pjt_gap_to_shifted(g[0]->crv, c.p, 1.0), 1e-6);
}

TEST_F(NuxProjBs, ModeTwoFitsOnceOnTheInputKnotsHoweverFarOff)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 1};
    int st = 0;
    PjtHeldSrf cyl{nux_srf_cyl(P0, P1, 1.0, &st)};
    ASSERT_TRUE(cyl.s);
    // The ends' feet lie at angles of plus and minus atan(1/2), about 26.6 degrees, so the middle
    // of their chord is 1 - cos(26.6) = 0.106 inside the cylinder, just over the 0.1 asked for
    // below.
    nuxtest::Spline c(make_spline(1, {0, 1}, {2, -1, 0.2, 2, 1, 0.8}, 3, false));
    PjtSegs s;
    double dev = -1.0;
    // Returns 0 despite a span budget of 0 and a missed tolerance: mode 2 reports the miss through
    // dev alone.
    ASSERT_EQ(nux_proj_bs_face(cyl.s, c.p, nullptr, 0, 2, 1e-9, 0, &s.l, &dev), 0);
    const auto g = s.all();
    ASSERT_EQ(g.size(), 1u);
    ASSERT_TRUE(g[0]->crv);
    EXPECT_EQ(g[0]->crv->m, 1);
    EXPECT_EQ(nux_n_sp_in_bs(g[0]->crv), 1);
    // A chord of an arc of about 90 degrees: far above the tolerance.
    EXPECT_GT(dev, 0.1);
    EXPECT_EQ(dev, g[0]->dev);
}

TEST_F(NuxProjBs, ASpentBudgetKeepsTheFirstFitAndReportsTheRunsLeft)
{
    nuxfacetest::HeldFace f(pjt_face_with_hole());
    nuxtest::Spline c(pjt_wave_over_hole());
    PjtSegs s;
    double dev = -1.0;
    // The same curve gives two stretches with a budget of 50. One span is used up by the stretch
    // before the hole, so the one after it gets no entry and the result is 2.
    ASSERT_EQ(nux_proj_bs_face(f.f, c.p, nullptr, 3, 0, 1e-12, 1, &s.l, &dev), 2);
    const auto g = s.all();
    ASSERT_EQ(g.size(), 1u);
    ASSERT_TRUE(g[0]->crv);
    EXPECT_EQ(nux_n_sp_in_bs(g[0]->crv), 1);
    EXPECT_GT(dev, 1e-12);
}

TEST_F(NuxProjBs, BadModeOrObjectIsRefusedBeforeAnythingIsMade)
{
    nuxtest::Spline c(pjt_wave_over_hole());
    NUX_SURFACE* plane = nuxfacetest::plane(0, 4, 0, 4);
    PjtHeldSrf hs{plane};
    struct Case {
        void* obj;
        NUX_SPLINE* crv;
        // Modes just outside 0 to 2 on either side, a spline passed as the object, then a null
        // object and a null curve.
        int mode;
    } cases[] = {{plane, c.p, 3}, {plane, c.p, -1}, {c.p, c.p, 0}, {nullptr, c.p, 0}, {plane, nullptr, 0}};
    for (const Case& k : cases) {
        // Starts non-null so that the null check below proves the call cleared it. It is a bare
        // pointer, not a PjtSegs, because this value must never reach the list's delete.
        NUX_PROJ_SEG* l = reinterpret_cast<NUX_PROJ_SEG*>(&hs);
        double dev = 5.0;
        EXPECT_EQ(nux_proj_bs_face(k.obj, k.crv, nullptr, 3, k.mode, 1e-5, 10, &l, &dev), -1);
        EXPECT_EQ(l, nullptr);
    }
    NUX_PROJ_SEG* none = nullptr;
    EXPECT_EQ(nux_delete_proj_seg_list(&none), 0);
}

TEST_F(NuxProjBs, AGapThatNeverClosesFailsInsteadOfLooping)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    PjtHeldSrf sph{nux_srf_sph(C, 1.0, &st)};
    ASSERT_TRUE(sph.s);
    // The second half clears these flags, which tests something only if at least one was set.
    ASSERT_NE(sph.s->poleu | sph.s->polev, 0);
    // Over the pole at (1, 0, 0), between samples: the image runs through it.
    nuxtest::Spline c(make_spline(1, {0, 1}, {1.5, -0.48, -0.24, 1.5, 0.72, 0.36}, 3, false));
    {
        PjtSegs s;
        double dev = -1.0;
        // The line crosses y = z = 0 at t = 0.4, at (1.5, 0, 0), whose foot is (1, 0, 0); with the
        // flags set the image stays one curve across it.
        const int r = nux_proj_bs_face(sph.s, c.p, nullptr, 3, 0, 1e-4, 50, &s.l, &dev);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(s.all().size(), 1u);
        EXPECT_LE(dev, 1e-4);
    }
    // Without its pole flags the (u, v) gap at the pole never closes.
    PjtHeldSrf bare{static_cast<NUX_SURFACE*>(nux_copy(sph.s))};
    bare.s->poleu = bare.s->polev = 0;
    PjtSegs s;
    double dev = -1.0;
    // The failure must also leave the list null, with no partial stretch handed back.
    EXPECT_EQ(nux_proj_bs_face(bare.s, c.p, nullptr, 3, 0, 1e-4, 50, &s.l, &dev), -2);
    EXPECT_EQ(s.l, nullptr);
}

} // namespace
