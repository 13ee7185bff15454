// Procedural interface: circular fillets between surfaces (argument checks
// and the transposition of negative radii around the engines) and the side
// on which each surface finds the other.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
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

} // namespace
