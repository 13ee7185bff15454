// Zero contours with parameter-space curves: each curve segment's 3D curve
// and (u, v) curve describe the same zero curve, straight zero lines in
// parameter space stay straight, and the header is handed back as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_contour.h"
#include "NurbsKernel/C/ssxana/nux_zcfit2.h"
#include "nux_ccxTestUtil.h"
#include "nux_zcontTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct ZcontFit2 : ::testing::Test {
    void SetUp() override { nux_init(); }
};

struct HeldHsegs {
    NUX_XSS_HEADER *h;
    explicit HeldHsegs(NUX_XSS_HEADER *p) : h(p) {}
    ~HeldHsegs() { nux_db_Hsegs(&h); }
    HeldHsegs(const HeldHsegs &) = delete;
    HeldHsegs &operator=(const HeldHsegs &) = delete;
};

// Largest value of off over samples of a curve.
template <class F> double zc2_worst(NUX_CURVE *c, F off)
{
    double d[2], worst = 0.0;
    nux_dom_def_crv(c, d);
    for (int i = 0; i <= 200; ++i) {
        double P[4];
        nux_eval_crv_0(d[0] + (d[1] - d[0]) * i / 200.0, c, P);
        worst = std::fmax(worst, off(P));
    }
    return worst;
}

TEST_F(ZcontFit2, BowlSectionInSpaceAndInParameters)
{
    HeldSrf S(nuxtest::zcont_bowl());
    const double P0[3] = {0, 0, 0.1}, up[3] = {0, 0, 1}, r = std::sqrt(0.1);
    int st = 7;
    HeldHsegs H(nux_srf_contour_2crv(S.s, P0, up, 1e-5, &st));
    ASSERT_NE(H.h, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(H.h->srfA, nullptr);
    EXPECT_EQ(H.h->srfB, S.s);
    auto cs = nuxtest::ring_vec(H.h->cseg0);
    ASSERT_EQ(cs.size(), 1u);
    auto *c3 = static_cast<NUX_CURVE *>(cs[0]->crv), *cp = static_cast<NUX_CURVE *>(cs[0]->pcrvA);
    ASSERT_TRUE(c3 && cp);
    EXPECT_EQ(cs[0]->pcrvB, nullptr);
    EXPECT_EQ(cp->dim, 2);
    // The bowl is (u, v, (u - 1/2)^2 + (v - 1/2)^2): its section at 0.1 is
    // the circle of radius sqrt(0.1) in both spaces.
    EXPECT_LT(zc2_worst(c3, [r](const double *P) {
                  return std::fmax(std::fabs(std::hypot(P[0] - 0.5, P[1] - 0.5) - r), std::fabs(P[2] - 0.1));
              }),
              1e-4);
    EXPECT_LT(zc2_worst(cp, [&S](const double *uv) {
                  double P[3];
                  nux_eval2_0(uv[0], uv[1], S.s, P);
                  return std::fabs(P[2] - 0.1);
              }),
              1e-4);
    // Both curves run over one parameter range, point for point.
    double d3[2], dp[2];
    nux_dom_def_crv(c3, d3);
    nux_dom_def_crv(cp, dp);
    EXPECT_NEAR(d3[0], dp[0], 1e-9);
    EXPECT_NEAR(d3[1], dp[1], 1e-9);
    for (int i = 0; i <= 20; ++i) {
        const double t = d3[0] + (d3[1] - d3[0]) * i / 20.0;
        double P[4], uv[4], Q[3];
        nux_eval_crv_0(t, c3, P);
        nux_eval_crv_0(t, cp, uv);
        nux_eval2_0(uv[0], uv[1], S.s, Q);
        EXPECT_LT(std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) + (P[2] - Q[2]) * (P[2] - Q[2])),
                  1e-2);
    }
}

TEST_F(ZcontFit2, StraightZeroLinesStayStraightInParameters)
{
    // On the flat identity surface the section x = 0.7 is the line u = 0.7
    // across both spans of v.
    HeldSrf S(nuxtest::zcont_flat());
    NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(nullptr, S.s, 1e-5, 1e-5, nullptr, nullptr, nullptr);
    HeldHsegs H(h);
    double plane[4] = {1, 0, 0, -0.7};
    int st = 7;
    nux_contour_2crv(plane, h, 1, &st);
    EXPECT_EQ(st, 0);
    auto cs = nuxtest::ring_vec(h->cseg0);
    ASSERT_EQ(cs.size(), 1u);
    auto *cp = static_cast<NUX_CURVE *>(cs[0]->pcrvA);
    ASSERT_NE(cp, nullptr);
    NUX_SPLINE *b = cp->bs0;
    do {
        EXPECT_EQ(b->m, 1);
        b = b->next;
    } while (b && b != cp->bs0);
    EXPECT_LT(zc2_worst(cp, [](const double *uv) { return std::fabs(uv[0] - 0.7); }), 1e-9);
}

TEST_F(ZcontFit2, MissAndRefusals)
{
    HeldSrf S(nuxtest::zcont_bowl());
    const double P0[3] = {0, 0, 5}, up[3] = {0, 0, 1};
    int st = 7;
    HeldHsegs H(nux_srf_contour_2crv(S.s, P0, up, 1e-5, &st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(H.h->cseg0, nullptr);
    EXPECT_EQ(nux_srf_contour_2crv(nullptr, P0, up, 1e-5, &st), nullptr);
    EXPECT_EQ(st, 1);
    nux_derived_srf_zero2(H.h, nullptr, nullptr, 1, &st);
    EXPECT_EQ(st, 1);
    // A silhouette of the bowl seen along x: the line u = 1/2.
    double eye[4] = {1, 0, 0, 0};
    nux_horizon_2crv(eye, H.h, 1, &st);
    EXPECT_EQ(st, 0);
    auto cs = nuxtest::ring_vec(H.h->cseg0);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_LT(zc2_worst(static_cast<NUX_CURVE *>(cs[0]->pcrvA), [](const double *uv) { return std::fabs(uv[0] - 0.5); }),
              1e-5);
}

} // namespace
