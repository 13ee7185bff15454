// Procedural interface: circular fillets between surfaces (argument checks
// and the transposition of negative radii around the engines) and the side
// on which each surface finds the other.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/fillets/nux_rbf.h"
#include "NurbsKernel/C/interface/nux_nuxisfil.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "nux_faceTestUtil.h"
#include "nux_filTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

class NuxiSrfFillet : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Plane z = h over [0, 1]^2, normal +z.
NUX_SURFACE *nuxisfilT_plane(double h)
{
    NUX_SURFACE *s = nuxfacetest::plane(0, 1, 0, 1);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            nuxtest::snode_at(s, i, j)->Pw[2] = h;
    nux_boxdel(s);
    return s;
}

struct NuxiSFilShape {
    int mu, mv, nu, nv;
    std::vector<double> cps;
};

NuxiSFilShape nuxisfilT_shape(const NUX_SURFACE *s)
{
    NuxiSFilShape sh{s->mu, s->mv, s->nu, s->nv, {}};
    for (int j = 0; j < s->nv + s->mv; ++j)
        for (int i = 0; i < s->nu + s->mu; ++i) {
            const NUX_SNODE *n = nuxtest::snode_at(s, i, j);
            sh.cps.insert(sh.cps.end(), n->Pw, n->Pw + 3);
        }
    return sh;
}

// A surface with different degrees and spans in u and v, so that a left
// transposition shows.
NUX_SURFACE *nuxisfilT_uneven()
{
    return nuxtest::grid_surface(2, 3, 2, 3, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = 0.5 * i;
        P[1] = 0.4 * j;
        P[2] = 0.05 * i * j;
    });
}

// Whatever the engine answers, a negative radius never leaves its surface
// transposed, and a failure hands nothing out.
TEST_F(NuxiSrfFillet, NegativeRadiusLeavesTheSurfaceAsItWas)
{
    nuxtest::HeldSrf a(nuxisfilT_uneven());
    nuxtest::HeldSrf b(nuxisfilT_plane(1.0));
    const NuxiSFilShape before = nuxisfilT_shape(a.s), beforeB = nuxisfilT_shape(b.s);
    struct Case {
        const char *what;
        double ra, rb;
        bool railsOnly;
    };
    const Case cases[] = {
        {"rolling ball", -0.3, -0.3, false},
        {"offsets", -0.3, 0.5, false},
        {"rails by rolling ball", -0.3, -0.3, true},
        {"rails by offsets", 0.2, -0.5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NUX_SRFS_LIST *srfs = reinterpret_cast<NUX_SRFS_LIST *>(&srfs);
        NUX_CURVE *ra = reinterpret_cast<NUX_CURVE *>(&ra), *rb = reinterpret_cast<NUX_CURVE *>(&rb);
        const int rc = c.railsOnly ? NUXI_computeTrimCurves(a.s, b.s, c.ra, c.rb, 0.01, 0.0, 0, &ra, &rb)
                                   : NUXI_createCircularSurfaceFillet(a.s, b.s, c.ra, c.rb, 0, 0.01, 0.0, 0, &srfs,
                                                                      &ra, &rb);
        if (rc != 0) {
            EXPECT_EQ(ra, nullptr);
            EXPECT_EQ(rb, nullptr);
            if (!c.railsOnly) {
                EXPECT_EQ(srfs, nullptr);
            }
        } else {
            nux_delete(&ra);
            nux_delete(&rb);
            if (!c.railsOnly)
                nux_db_srfl(&srfs);
        }
        const NuxiSFilShape after = nuxisfilT_shape(a.s);
        EXPECT_EQ(after.mu, before.mu);
        EXPECT_EQ(after.nu, before.nu);
        EXPECT_EQ(after.mv, before.mv);
        EXPECT_EQ(after.nv, before.nv);
        EXPECT_EQ(after.cps, before.cps);
        EXPECT_EQ(nuxisfilT_shape(b.s).cps, beforeB.cps);
    }
}

TEST_F(NuxiSrfFillet, MissingSurfacesAnswerOne)
{
    nuxtest::HeldSrf a(nuxisfilT_plane(0.0));
    NUX_SRFS_LIST *srfs = nullptr;
    NUX_CURVE *ra = nullptr, *rb = nullptr;
    EXPECT_EQ(NUXI_createCircularSurfaceFillet(a.s, nullptr, 1, 1, 0, 0.01, 0, 0, &srfs, &ra, &rb), 1);
    EXPECT_EQ(NUXI_createCircularSurfaceFillet(nullptr, a.s, 1, 1, 0, 0.01, 0, 0, &srfs, &ra, &rb), 1);
    EXPECT_EQ(NUXI_computeTrimCurves(nullptr, a.s, 1, 1, 0.01, 0, 0, &ra, &rb), 1);
    EXPECT_EQ(srfs, nullptr);
    EXPECT_EQ(ra, nullptr);
}

// Both methods build a fillet between a floor and a wall at a right
// angle: fillet surfaces whose edges lie on the planes and one rail curve
// per surface in its own (u, v).
TEST_F(NuxiSrfFillet, FilletBetweenPerpendicularPlanes)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3));
    struct Case {
        const char *what;
        double ra, rb;
    };
    for (const Case c : {Case{"rolling ball", 1.0, 1.0}, Case{"offsets", 1.0, 0.5}}) {
        SCOPED_TRACE(c.what);
        NUX_SRFS_LIST *srfs = nullptr;
        NUX_CURVE *ra = nullptr, *rb = nullptr;
        ASSERT_EQ(NUXI_createCircularSurfaceFillet(f.s, w.s, c.ra, c.rb, 0, 0.001, 0.01, 0, &srfs, &ra, &rb), 0);
        ASSERT_NE(srfs, nullptr);
        ASSERT_GE(nux_count(srfs), 1);
        auto *s = static_cast<NUX_SURFACE *>(nux_index(srfs, 0));
        double d[4], P[3], Q[3];
        nux_domain(s, d);
        nux_eval2_0(0.5 * (d[0] + d[2]), d[1], s, P);
        nux_eval2_0(0.5 * (d[0] + d[2]), d[3], s, Q);
        EXPECT_NEAR(P[2], 0.0, 1e-6);
        EXPECT_NEAR(Q[0], 1.0, 1e-6);
        EXPECT_NEAR(P[0], 1.0 - c.rb, 1e-4);
        ASSERT_NE(ra, nullptr);
        ASSERT_NE(rb, nullptr);
        double t[2], uv[2], R[3];
        nux_domain(ra, t);
        nux_eval1_0(0.5 * (t[0] + t[1]), ra, uv);
        nux_eval2_0(uv[0], uv[1], f.s, R);
        EXPECT_NEAR(R[0], 1.0 - c.rb, 1e-4);
        nux_domain(rb, t);
        nux_eval1_0(0.5 * (t[0] + t[1]), rb, uv);
        nux_eval2_0(uv[0], uv[1], w.s, R);
        EXPECT_NEAR(R[2], c.ra, 1e-4);
        nux_db_srfl(&srfs);
        nux_delete(&ra);
        nux_delete(&rb);
    }
}

// The flags tell whether each surface's normal points away from the other.
TEST_F(NuxiSrfFillet, OrientationFollowsTheNormals)
{
    nuxtest::HeldSrf a(nuxisfilT_plane(0.0));
    nuxtest::HeldSrf above(nuxisfilT_plane(1.0)), below(nuxisfilT_plane(-1.0));
    const double uv[2] = {0.5, 0.5};
    struct Case {
        const char *what;
        NUX_SURFACE *b;
        int flagA, flagB;
    };
    const Case cases[] = {
        {"B above A", above.s, 0, 1},
        {"B below A", below.s, 1, 0},
    };
    for (const Case &c : cases) {
        int fa = -1, fb = -1;
        NUXI_determineSurfaceOrientation(a.s, c.b, uv, uv, 0.05, &fa, &fb);
        EXPECT_EQ(fa, c.flagA) << c.what;
        EXPECT_EQ(fb, c.flagB) << c.what;
    }
    // A face of B trimmed away under A's point: the first test point finds
    // no active point on B, so A counts as pointing away.
    NUX_SURFACE *bs = nuxisfilT_plane(1.0);
    nuxfacetest::HeldFace face(
        nuxfacetest::face(bs, nuxfacetest::polygon({0, 0, 0.3, 0, 0.3, 0.3, 0, 0.3}, 0), {}));
    int fa = -1, fb = -1;
    NUXI_determineSurfaceOrientation(a.s, face.f, uv, uv, 0.05, &fa, &fb);
    EXPECT_EQ(fa, 1);
}

// The splines of a rail curve.
std::vector<NUX_SPLINE *> nuxisfilT_splines(NUX_CURVE *c)
{
    std::vector<NUX_SPLINE *> out;
    NUX_SPLINE *bs = c ? c->bs0 : nullptr;
    if (bs)
        do {
            out.push_back(bs);
            bs = bs->next;
        } while (bs && bs != c->bs0);
    return out;
}

// The engine is told apart by what it builds: the rolling ball gives
// non-rational cubic cross sections (the very surface the ball engine
// makes) with non-rational rails; the offset road with rational sections
// asked for gives rational quadratic sections and rational rails, and with
// flag 1 non-rational cubic ones.
TEST_F(NuxiSrfFillet, RadiiDifferenceChoosesTheEngine)
{
    nuxtest::HeldSrf f(nuxtest::fil_floor(-1, 2, 3)), w(nuxtest::fil_wall(1, -1, 2, 3));
    int err = 99;
    as_fillets_list *ball = as_rbf_srf_srf(f.s, w.s, 1.0, 0.001, 0.01, 0.001, &err);
    ASSERT_NE(ball, nullptr);
    const NuxiSFilShape ballShape = nuxisfilT_shape(ball->first->fil->srf);
    as_db_fillets_list(&ball, 0);
    struct Case {
        const char *what;
        double rb;
        int flag;
        bool rollingBall;
        int ratu, mv;
    };
    const Case cases[] = {
        {"equal radii", 1.0, 0, true, 0, 3},
        {"5e-5 apart", 1.00005, 0, true, 0, 3},
        {"5e-5 apart, flag ignored by the ball", 1.00005, 1, true, 0, 3},
        {"1e-3 apart", 1.001, 0, false, 1, 2},
        {"1e-3 apart, non-rational sections", 1.001, 1, false, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NUX_SRFS_LIST *srfs = nullptr;
        NUX_CURVE *ra = nullptr, *rb = nullptr;
        ASSERT_EQ(NUXI_createCircularSurfaceFillet(f.s, w.s, 1.0, c.rb, 0, 0.001, 0.01, c.flag, &srfs, &ra, &rb), 0);
        ASSERT_EQ(nux_count(srfs), 1);
        auto *s = static_cast<NUX_SURFACE *>(nux_index(srfs, 0));
        EXPECT_EQ(s->ratu, c.ratu);
        EXPECT_EQ(s->mv, c.mv);
        if (c.rollingBall) {
            const NuxiSFilShape sh = nuxisfilT_shape(s);
            EXPECT_EQ(sh.nu, ballShape.nu);
            ASSERT_EQ(sh.cps.size(), ballShape.cps.size());
            for (size_t i = 0; i < sh.cps.size(); ++i)
                EXPECT_NEAR(sh.cps[i], ballShape.cps[i], 1e-9) << i;
        }
        for (NUX_CURVE *rails : {ra, rb})
            for (NUX_SPLINE *bs : nuxisfilT_splines(rails))
                EXPECT_EQ(bs->rat != 0, !c.rollingBall);
        nux_db_srfl(&srfs);
        nux_delete(&ra);
        nux_delete(&rb);
    }
}

// A floor waving once along y beside the wall x = 1: the wall's rail
// p-curve needs more spans at a pullback tolerance of 0.2 than at 0.5.
NUX_SURFACE *nuxisfilT_wavy_floor()
{
    return nuxtest::grid_surface(1, 3, 1, 5, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i == 0 ? -3.0 : 2.0;
        P[1] = 8.0 * j / 7.0;
        P[2] = 0.4 * std::sin(2.0 * M_PI * j / 7.0);
    });
}

// A tolerance of 0.5 with radii 2 is capped at a tenth of the radius for
// the engine: the rails and the surface are those of the ball engine run
// at 0.2, not at 0.5.
TEST_F(NuxiSrfFillet, CoarseToleranceIsCappedByTheRadius)
{
    nuxtest::HeldSrf f(nuxisfilT_wavy_floor()), w(nuxtest::fil_wall(1, -1, 4, 8));
    auto engine = [&](double t, std::vector<int> &railSpans, NuxiSFilShape &shape) {
        int err = 99;
        as_fillets_list *l = as_rbf_srf_srf(f.s, w.s, 2.0, t, 1.0, t, &err);
        ASSERT_EQ(err, 0);
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->n, 1);
        railSpans = {l->first->fil->pcrv1->n, l->first->fil->pcrv2->n};
        shape = nuxisfilT_shape(l->first->fil->srf);
        as_db_fillets_list(&l, 0);
    };
    std::vector<int> at02, at05;
    NuxiSFilShape s02, s05;
    engine(0.2, at02, s02);
    engine(0.5, at05, s05);
    ASSERT_NE(at02, at05);

    NUX_SRFS_LIST *srfs = nullptr;
    NUX_CURVE *ra = nullptr, *rb = nullptr;
    ASSERT_EQ(NUXI_createCircularSurfaceFillet(f.s, w.s, 2.0, 2.0, 0, 0.5, 1.0, 0, &srfs, &ra, &rb), 0);
    const std::vector<NUX_SPLINE *> a = nuxisfilT_splines(ra), b = nuxisfilT_splines(rb);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ((std::vector<int>{a[0]->n, b[0]->n}), at02);
    ASSERT_EQ(nux_count(srfs), 1);
    EXPECT_EQ(nuxisfilT_shape(static_cast<NUX_SURFACE *>(nux_index(srfs, 0))).cps, s02.cps);
    nux_db_srfl(&srfs);
    nux_delete(&ra);
    nux_delete(&rb);

    // The rails alone go through the same cap.
    ASSERT_EQ(NUXI_computeTrimCurves(f.s, w.s, 2.0, 2.0, 0.5, 1.0, 0, &ra, &rb), 0);
    ASSERT_EQ(nuxisfilT_splines(rb).size(), 1u);
    EXPECT_EQ(nuxisfilT_splines(rb)[0]->n, at02[1]);
    nux_delete(&ra);
    nux_delete(&rb);
}

// Two coplanar planes that overlap answer 1 and build nothing, whatever
// the radii.
TEST_F(NuxiSrfFillet, OverlappingCoplanarPlanesAnswerOne)
{
    nuxtest::HeldSrf a(nuxisfilT_plane(0.0));
    nuxtest::HeldSrf b(nuxfacetest::plane(0.5, 1.5, 0.25, 0.75));
    for (double rb : {0.2, 0.3}) {
        NUX_SRFS_LIST *srfs = reinterpret_cast<NUX_SRFS_LIST *>(&srfs);
        NUX_CURVE *ra = reinterpret_cast<NUX_CURVE *>(&ra), *rr = reinterpret_cast<NUX_CURVE *>(&rr);
        EXPECT_EQ(NUXI_createCircularSurfaceFillet(a.s, b.s, 0.2, rb, 0, 0.001, 0.01, 0, &srfs, &ra, &rr), 1) << rb;
        EXPECT_EQ(srfs, nullptr);
        EXPECT_EQ(ra, nullptr);
        EXPECT_EQ(rr, nullptr);
    }
}

// A floor facing away from the wall takes a negative radius: the fillet
// lies above it all the same, and its rails come back in the floor's own
// (u, v), so the floor evaluated there gives the contact line x = 1 - rb.
TEST_F(NuxiSrfFillet, NegativeRadiusRailsInTheSurfacesOwnParameters)
{
    nuxtest::HeldSrf f(nuxtest::fil_ceiling(-1, 2, 3, 0.0)), w(nuxtest::fil_wall(1, -1, 2, 3));
    struct Case {
        const char *what;
        double rb;
        bool railsOnly;
    };
    const Case cases[] = {
        {"rolling ball", 1.0, false},
        {"offsets", 0.5, false},
        {"rails by rolling ball", 1.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NUX_SRFS_LIST *srfs = nullptr;
        NUX_CURVE *ra = nullptr, *rb = nullptr;
        const int rc = c.railsOnly ? NUXI_computeTrimCurves(f.s, w.s, -1.0, c.rb, 0.001, 0.01, 0, &ra, &rb)
                                   : NUXI_createCircularSurfaceFillet(f.s, w.s, -1.0, c.rb, 0, 0.001, 0.01, 0, &srfs,
                                                                      &ra, &rb);
        ASSERT_EQ(rc, 0);
        const std::vector<NUX_SPLINE *> rails = nuxisfilT_splines(ra);
        ASSERT_FALSE(rails.empty());
        for (NUX_SPLINE *bs : rails) {
            double t[2];
            nux_domain(bs, t);
            for (int k = 0; k <= 4; ++k) {
                double uv[2], P[3];
                nux_eval1_0(t[0] + 0.25 * k * (t[1] - t[0]), bs, uv);
                nux_eval2_0(uv[0], uv[1], f.s, P);
                EXPECT_NEAR(P[0], 1.0 - c.rb, 1e-4) << k;
                EXPECT_NEAR(P[2], 0.0, 1e-9) << k;
            }
        }
        EXPECT_EQ(nuxisfilT_shape(f.s).mu, 1);
        if (srfs)
            nux_db_srfl(&srfs);
        nux_delete(&ra);
        nux_delete(&rb);
    }
}

} // namespace
