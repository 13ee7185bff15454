// Sphere against cone: both branches of the generator/sphere equation,
// pieces on both surfaces, branch points, and a sphere through the apex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssxana/nux_ssxqq.h"
#include "NurbsKernel/C/ssxana/nux_ssxquad.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;
constexpr double ssxqqt_pi = 3.14159265358979323846;

struct SsxAnaQq : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Length of the result curves, every sample within tol of both surfaces.
double ssxqqt_len(NUX_XSS_3D_HEADER *h, double tol)
{
    auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs);
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    double total = 0.0;
    for (NUX_CRVS *c = l->crvs0; c; c = c->next == l->crvs0 ? nullptr : c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        NUX_SPLINE *bs = crv->bs0;
        do {
            const double t0 = *bs->node0->t, t1 = *bs->noden->t;
            double prev[4];
            for (int i = 0; i <= 32; ++i) {
                double P[4];
                nux_eval_bs_0(t0 + (t1 - t0) * i / 32.0, bs, P);
                int st = 0;
                EXPECT_LT(std::fabs(nux_d_pt_srf_spec(P, A, &st)), tol);
                EXPECT_LT(std::fabs(nux_d_pt_srf_spec(P, B, &st)), tol);
                if (i)
                    total += std::sqrt((P[0] - prev[0]) * (P[0] - prev[0]) + (P[1] - prev[1]) * (P[1] - prev[1]) +
                                       (P[2] - prev[2]) * (P[2] - prev[2]));
                std::copy(P, P + 3, prev);
            }
            bs = bs->next;
        } while (bs && bs != crv->bs0);
    }
    return total;
}

TEST_F(SsxAnaQq, SphereOnTheConeAxisGivesCircles)
{
    // Cone r = z from its apex at the origin up to z = 3. A sphere about
    // (0, 0, 2) of radius 1.5 meets it where 2 z^2 - 4 z + 1.75 = 0: two
    // circles of radius z; one of radius 1 misses it.
    int st = 0;
    const double apex[3] = {0, 0, 0}, top[3] = {0, 0, 3}, C[3] = {0, 0, 2};
    HeldSrf cne(nux_srf_cne(apex, top, 0.0, 3.0, &st)), sph(nux_srf_sph(C, 1.0, &st));
    ASSERT_EQ(nux_get_srf_type(cne.s), 3);
    HeldSrf big(nux_srf_sph(C, 1.5, &st));
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(cne.s, big.s, nullptr, nullptr, nullptr, 1e-6);
    int err = 0;
    ASSERT_EQ(nux_x_sph_cne(h, 1, &err), 1);
    EXPECT_EQ(err, 0);
    const double z1 = 1.0 - std::sqrt(1.0 - 0.875), z2 = 1.0 + std::sqrt(1.0 - 0.875);
    EXPECT_NEAR(ssxqqt_len(h, 1e-5), 2 * ssxqqt_pi * (z1 + z2), 1e-2);
    nux_db_ssxh(&h);
    // The small sphere misses the cone: handled with no result.
    h = nux_bld_ssxh(sph.s, cne.s, nullptr, nullptr, nullptr, 1e-6);
    ASSERT_EQ(nux_x_sph_cne(h, 0, &err), 1);
    EXPECT_EQ(static_cast<NUX_CRVS_LIST *>(h->x_crvs)->n, 0);
    nux_db_ssxh(&h);
}

TEST_F(SsxAnaQq, OffAxisSphereThroughTheDispatcher)
{
    int st = 0;
    const double a[3] = {0, 0, 0.5}, b[3] = {0, 0, 3}, C[3] = {1.2, 0.3, 1.6};
    HeldSrf cne(nux_srf_cne(a, b, 0.3, 1.5, &st)), sph(nux_srf_sph(C, 0.6, &st));
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(sph.s, cne.s, nullptr, nullptr, nullptr, 1e-6);
    EXPECT_NE(nux_xss_spec(h, NUX_tol_dist, &st), 0);
    EXPECT_GT(ssxqqt_len(h, 1e-5), 0.5);
    nux_db_ssxh(&h);
}

TEST_F(SsxAnaQq, RootsOfTheSpecialAngleEquation)
{
    // -(d.V) + k (Ec.V) cos t + k (Es.V) sin t = 0 with d.V = 0: cos t = 0
    // when Es.V = 0.
    const double V[3] = {0, 1, 0}, Es[3] = {1, 0, 0}, Ec[3] = {0, 1, 0}, d[3] = {0, 0, 1};
    double ang[8], f = -1, s = -1;
    int cnt = 0;
    const int n = nux_cne_theta_spec(V, -0.5, Es, Ec, d, ang, &cnt, &f, &s);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(cnt, 2);
    EXPECT_NEAR(f, ssxqqt_pi / 2, 1e-9);
    EXPECT_NEAR(s, 3 * ssxqqt_pi / 2, 1e-9);
}

TEST_F(SsxAnaQq, CylinderAndCone)
{
    int st = 0;
    const double apex[3] = {0, 0, 0}, top[3] = {0, 0, 3}, c0[3] = {0, 0, -1}, c1[3] = {0, 0, 4};
    HeldSrf cne(nux_srf_cne(apex, top, 0.0, 3.0, &st)), cyl(nux_srf_cyl(c0, c1, 1.0, &st));
    {
        // On one axis: the circle at z = 1.
        NUX_XSS_3D_HEADER *h = nux_bld_ssxh(cyl.s, cne.s, nullptr, nullptr, nullptr, 1e-6);
        int err = 0;
        ASSERT_EQ(nux_x_cyl_cne(h, 0, &err), 1);
        EXPECT_NEAR(ssxqqt_len(h, 1e-5), 2 * ssxqqt_pi, 1e-2);
        nux_db_ssxh(&h);
    }
    {
        // A thin cylinder beside the axis, through the dispatcher.
        const double d0[3] = {1.2, 0.2, -1}, d1[3] = {1.2, 0.2, 4};
        HeldSrf thin(nux_srf_cyl(d0, d1, 0.4, &st));
        NUX_XSS_3D_HEADER *h = nux_bld_ssxh(cne.s, thin.s, nullptr, nullptr, nullptr, 1e-6);
        EXPECT_NE(nux_xss_spec(h, NUX_tol_dist, &st), 0);
        EXPECT_GT(ssxqqt_len(h, 1e-5), 1.0);
        nux_db_ssxh(&h);
    }
}

TEST_F(SsxAnaQq, GeneratorOnTheCylinder)
{
    // A 45-degree cone whose axis leans by its half-angle from a cylinder's
    // axis, apex on the cylinder: one generator lies on it.
    const double apex[3] = {1, 0, 0}, D[3] = {0, 0, 1}, P[3] = {0, 0, 0};
    const double s = std::sqrt(0.5);
    const double leaning[3] = {-s, 0, s}, upright[3] = {0, 0, 1};
    EXPECT_EQ(nux_cyl_cne_case(apex, leaning, P, D, 1.0, s), 1);
    EXPECT_EQ(nux_cyl_cne_case(apex, upright, P, D, 1.0, s), 0);
    const double inside[3] = {0.5, 0, 0};
    EXPECT_EQ(nux_cyl_cne_case(inside, leaning, P, D, 1.0, s), 0);
    // Axes skew: the cone leans sideways, its generator x = 1, y = 0 still
    // lies on the cylinder.
    const double sideways[3] = {0, -s, s}, tilted[3] = {0, -0.6, 0.8};
    EXPECT_EQ(nux_cyl_cne_case(apex, sideways, P, D, 1.0, s), 1);
    EXPECT_EQ(nux_cyl_cne_case(apex, tilted, P, D, 1.0, s), 0);
    const double outside[3] = {1.2, 0.3, 5};
    EXPECT_EQ(nux_cyl_cne_case(outside, sideways, P, D, 1.0, s), 0);
}

TEST_F(SsxAnaQq, CylinderAlongAConesRulingGivesTheRuling)
{
    // Cone r = z about z; a cylinder of radius 0.5 along its ruling through
    // (1, 0, 1), the axis shifted by 0.5 in y, so the two axes are skew.
    int st = 0;
    const double C0[3] = {0, 0, 1}, C1[3] = {0, 0, 2};
    const double s2 = std::sqrt(0.5), A0[3] = {-3 * s2, 0.5, -3 * s2}, A1[3] = {3 * s2, 0.5, 3 * s2};
    HeldSrf cne(nux_srf_cne(C0, C1, 1.0, 2.0, &st)), cyl(nux_srf_cyl(A0, A1, 0.5, &st));
    ASSERT_NE(cne.s, nullptr);
    ASSERT_NE(cyl.s, nullptr);
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(cyl.s, cne.s, nullptr, nullptr, nullptr, 1e-6);
    int err = 0;
    EXPECT_EQ(nux_x_cyl_cne(h, 0, &err), 1);
    EXPECT_EQ(err, 0);
    // One straight piece on the ruling x = z, y = 0 across the cone's
    // height.
    auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs);
    NUX_CRVS *c0 = l->crvs0;
    EXPECT_NE(c0, nullptr);
    EXPECT_TRUE(c0 == nullptr || c0->next == c0 || c0->next == nullptr);
    double zlo = 1e9, zhi = -1e9;
    auto *crv = c0 ? static_cast<NUX_CURVE *>(c0->crv) : nullptr;
    for (NUX_SPLINE *bs = crv ? crv->bs0 : nullptr; bs; bs = bs->next == crv->bs0 ? nullptr : bs->next)
        for (int i = 0; i <= 8; ++i) {
            double Q[4];
            nux_eval_bs_0(*bs->node0->t + (*bs->noden->t - *bs->node0->t) * i / 8.0, bs, Q);
            EXPECT_NEAR(Q[1], 0.0, 1e-9);
            EXPECT_NEAR(Q[0], Q[2], 1e-9);
            zlo = std::min(zlo, Q[2]);
            zhi = std::max(zhi, Q[2]);
        }
    nux_db_ssxh(&h);
    EXPECT_NEAR(zlo, 1.0, 1e-9);
    EXPECT_NEAR(zhi, 2.0, 1e-9);
}

} // namespace

namespace {

TEST_F(SsxAnaQq, TwoCones)
{
    int st = 0;
    // r = z up to z = 3, and r = 4 - z from its apex at z = 4 down to z = 0:
    // one circle of radius 2 at z = 2.
    const double o[3] = {0, 0, 0}, top[3] = {0, 0, 3}, apexB[3] = {0, 0, 4};
    HeldSrf up(nux_srf_cne(o, top, 0.0, 3.0, &st)), down(nux_srf_cne(apexB, o, 0.0, 4.0, &st));
    ASSERT_EQ(nux_get_srf_type(down.s), 3);
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(up.s, down.s, nullptr, nullptr, nullptr, 1e-6);
    int err = 0;
    ASSERT_EQ(nux_x_cne_cne(h, &err), 1);
    EXPECT_NEAR(ssxqqt_len(h, 1e-5), 4 * ssxqqt_pi, 2e-2);
    nux_db_ssxh(&h);
    // A steeper downward cone r = (4 - z) / 2: the circle z = r = 4 / 3.
    HeldSrf steep(nux_srf_cne(apexB, o, 0.0, 2.0, &st));
    h = nux_bld_ssxh(up.s, steep.s, nullptr, nullptr, nullptr, 1e-6);
    ASSERT_EQ(nux_x_cne_cne(h, &err), 1);
    EXPECT_NEAR(ssxqqt_len(h, 1e-5), 2 * ssxqqt_pi * 4.0 / 3.0, 2e-2);
    nux_db_ssxh(&h);
    // Through the dispatcher, an off-axis pair: every point on both.
    const double a[3] = {0.4, 0.1, -0.5}, b[3] = {0.4, 0.1, 3.5};
    HeldSrf side(nux_srf_cne(a, b, 0.5, 1.5, &st));
    h = nux_bld_ssxh(side.s, up.s, nullptr, nullptr, nullptr, 1e-6);
    EXPECT_NE(nux_xss_spec(h, NUX_tol_dist, &st), 0);
    EXPECT_GT(ssxqqt_len(h, 1e-5), 1.0);
    nux_db_ssxh(&h);
}

TEST_F(SsxAnaQq, ConeApexOnTheOtherConeIsDeclined)
{
    // A's apex (1, 0, 1) is a point of A and lies on r = z.
    int st = 0;
    const double o[3] = {0, 0, 0}, top[3] = {0, 0, 3}, apex[3] = {1, 0, 1}, end[3] = {3, 0, 1};
    HeldSrf B(nux_srf_cne(o, top, 0.0, 3.0, &st)), A(nux_srf_cne(apex, end, 0.0, 0.5, &st));
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(A.s, B.s, nullptr, nullptr, nullptr, 1e-6);
    int err = 0;
    EXPECT_EQ(nux_x_cne_cne(h, &err), 0);
    EXPECT_EQ(static_cast<NUX_CRVS_LIST *>(h->x_crvs)->n, 0);
    EXPECT_EQ(static_cast<NUX_CP_LIST *>(h->x_pts)->n, 0);
    nux_db_ssxh(&h);
}

} // namespace
