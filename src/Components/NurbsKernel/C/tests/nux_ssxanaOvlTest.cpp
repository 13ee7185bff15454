// Overlap boundaries of coincident surfaces: the boundary pieces of each
// surface lying on the other, shared pieces once, and no meeting point
// that is already a piece's end.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssxana/nux_ssxovl.h"
#include "NurbsKernel/C/ssxana/nux_ssxquad.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxAnaOvl : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SURFACE *ssxovlt_rect(double x0, double y0, double x1, double y1, bool flip = false)
{
    const double P0[3] = {x0, y0, 0}, P1[3] = {x1, y0, 0}, P2[3] = {x0, y1, 0};
    return flip ? nux_srf_pln(P0, P2, P1) : nux_srf_pln(P0, P1, P2);
}

// Total length of the overlap curves, each sampled point on both surfaces.
double ssxovlt_len(NUX_XSS_3D_HEADER *h, int *count)
{
    auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs_ov);
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    double total = 0.0;
    *count = l->n;
    for (NUX_CRVS *c = l->crvs0; c; c = c->next == l->crvs0 ? nullptr : c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        double dom[2];
        nux_dom_def_crv(crv, dom);
        double prev[4];
        for (int i = 0; i <= 32; ++i) {
            double P[4];
            nux_eval_crv_0(dom[0] + (dom[1] - dom[0]) * i / 32.0, crv, P);
            int st = 0;
            EXPECT_LT(std::fabs(nux_d_pt_srf_spec(P, A, &st)), 1e-6);
            EXPECT_LT(std::fabs(nux_d_pt_srf_spec(P, B, &st)), 1e-6);
            if (i)
                total += std::sqrt((P[0] - prev[0]) * (P[0] - prev[0]) + (P[1] - prev[1]) * (P[1] - prev[1]) +
                                   (P[2] - prev[2]) * (P[2] - prev[2]));
            std::copy(P, P + 3, prev);
        }
    }
    return total;
}

TEST_F(SsxAnaOvl, RectanglesShiftedByHalfTheirWidth)
{
    // Either orientation of the second rectangle: the overlap square's
    // four sides, the shared ones once, no extra point.
    for (bool flip : {false, true}) {
        HeldSrf A(ssxovlt_rect(0, 0, 2, 1)), B(ssxovlt_rect(1, 0, 3, 1, flip));
        NUX_XSS_3D_HEADER *h = nux_bld_ssxh(A.s, B.s, nullptr, nullptr, nullptr, 1e-4);
        int st = 0, n = 0;
        ASSERT_EQ(nux_xss_ovl_cvs(h, NUX_tol_dist, &st), 1);
        EXPECT_EQ(st, 0);
        EXPECT_NEAR(ssxovlt_len(h, &n), 4.0, 1e-9) << flip;
        EXPECT_EQ(n, 4);
        EXPECT_EQ(static_cast<NUX_CP_LIST *>(h->x_pts)->n, 0);
        EXPECT_EQ(static_cast<NUX_CRVS_LIST *>(h->x_crvs)->n, 0);
        nux_db_ssxh(&h);
    }
}

TEST_F(SsxAnaOvl, SharedEdgeOnly)
{
    HeldSrf A(ssxovlt_rect(0, 0, 1, 1)), B(ssxovlt_rect(1, 0, 2, 1));
    NUX_OVL_LOOP LA, LB;
    int orient = -5, st = 0;
    NUX_SRF_EXE *ring = nux_xss_ovl_exe(A.s, B.s, &LA, &LB, NUX_tol_dist, &orient, &st);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->next, ring);
    // Side by side, the common edge runs opposite ways round the two loops.
    EXPECT_EQ(ring->dir, -1);
    EXPECT_EQ(ring->edgeA, 1);
    EXPECT_EQ(ring->edgeB, 3);
    EXPECT_EQ(orient, 0);
    EXPECT_EQ(nux_exe_f_bs(ring, ring->spanA, 0, -1), ring);
    EXPECT_EQ(nux_exe_f_bs(ring, ring->spanA, 0, 1), nullptr);
    nux_db_srf_exel(&ring);
    EXPECT_EQ(ring, nullptr);
    nux_db_ovl_loop(&LA);
    nux_db_ovl_loop(&LB);

    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(A.s, B.s, nullptr, nullptr, nullptr, 1e-4);
    int n = 0;
    ASSERT_EQ(nux_xss_ovl_cvs(h, NUX_tol_dist, &st), 1);
    EXPECT_NEAR(ssxovlt_len(h, &n), 1.0, 1e-9);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(static_cast<NUX_CP_LIST *>(h->x_pts)->n, 0);
    nux_db_ssxh(&h);
}

TEST_F(SsxAnaOvl, CoincidentCylindersThroughTheDispatcher)
{
    // The shorter cylinder lies on the longer one: its own two end
    // circles bound the common area.
    int st = 0;
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 4}, c[3] = {0, 0, 1}, d[3] = {0, 0, 2};
    HeldSrf A(nux_srf_cyl(a, b, 1.0, &st)), B(nux_srf_cyl(c, d, 1.0, &st));
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(A.s, B.s, nullptr, nullptr, nullptr, 1e-4);
    ASSERT_NE(nux_xss_spec(h, NUX_tol_dist, &st), 0);
    int n = 0;
    const double len = ssxovlt_len(h, &n);
    // Both circles, plus B's seam line where it lies on A.
    EXPECT_GT(len, 4 * 3.14159 - 1e-2);
    EXPECT_EQ(static_cast<NUX_CRVS_LIST *>(h->x_crvs)->n, 0);
    nux_db_ssxh(&h);
}

} // namespace
