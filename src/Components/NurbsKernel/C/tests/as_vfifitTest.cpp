// Fitting the variable fillet's surface: Hermite patches and skins.
#include <gtest/gtest.h>

#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "as_vfiTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct VfiFit : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Largest distance of fillet points across v from the circle about (u, r, r).
double vfifit_test_circle_dev(NUX_SURFACE *s, double r)
{
    double d[4], worst = 0.0;
    nux_domain(s, d);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double u = d[0] + (d[2] - d[0]) * i / 8, v = d[1] + (d[3] - d[1]) * j / 8;
            double P[4];
            nux_eval2_0(u, v, s, P);
            const double C[3] = {P[0], r, r};
            worst = std::fmax(worst, std::fabs(vfitest::dist(P, C) - r));
        }
    return worst;
}

TEST_F(VfiFit, ConstantRadiusGivesOneCircularPatchPerPair)
{
    vfitest::RightAngle g(0.3, 0.3);
    as_vfi_xse *head = vfitest::sections(g.ring, g.lw, {0.0, 0.5, 1.0});
    int st = 9;
    NUX_SURFACE *s = as_vfi_fit_srf(g.ring, g.lw, 3, 1, head, head, head->prev, 1e-6, 1e-4, 0.0, &st);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(vfitest::ring_size(head), 3); // no pair needed splitting
    EXPECT_EQ(s->mu, 3);
    EXPECT_EQ(s->mv, 2);
    // Middle column weights: the cosine of half the quarter arc.
    for (NUX_SNODE *col = s->node0; col && col->Pw; col = col->unext)
        EXPECT_NEAR(col->vnext->Pw[3], std::cos(M_PI / 4), 1e-12);
    EXPECT_LT(vfifit_test_circle_dev(s, 0.3), 1e-9);
    double d[4];
    nux_domain(s, d);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[2], 1.0);
    nux_delete(&s);
    as_vfi_db_xse_loop(&head);
}

TEST_F(VfiFit, HermitePatchesFollowARisingRadius)
{
    vfitest::RightAngle g(0.1, 0.6);
    as_vfi_xse *head = vfitest::sections(g.ring, g.lw, {0.0, 1.0});
    int st = 9;
    NUX_SURFACE *s = as_vfi_fit_srf(g.ring, g.lw, 2, 1, head, head, head->prev, 1e-5, 1e-4, 0.0, &st);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(st, 0);
    // The boundaries lie on the planes.
    double d[4];
    nux_domain(s, d);
    for (int i = 0; i <= 10; ++i) {
        double P[4], Q[4];
        nux_eval2_0(d[0] + (d[2] - d[0]) * i / 10, d[1], s, P);
        nux_eval2_0(d[0] + (d[2] - d[0]) * i / 10, d[3], s, Q);
        EXPECT_NEAR(P[2], 0.0, 1e-5);
        EXPECT_NEAR(Q[1], 0.0, 1e-5);
    }
    nux_delete(&s);
    as_vfi_db_xse_loop(&head);
}

TEST_F(VfiFit, DegenerateArcFailsTheHermiteFit)
{
    vfitest::RightAngle g(0.0, 0.0);
    as_vfi_xse *head = vfitest::sections(g.ring, g.lw, {0.0, 1.0});
    ASSERT_EQ(vfitest::ring_size(head), 2);
    int st = 0;
    EXPECT_EQ(as_vfi_fit_srf(g.ring, g.lw, 2, 1, head, head, head->prev, 1e-6, 1e-4, 0.0, &st), nullptr);
    EXPECT_EQ(st, -1);
    as_vfi_db_xse_loop(&head);
}

TEST_F(VfiFit, SkinsThatMissTheTolerancesAreHalvedDownToShortRuns)
{
    // The cubic arcs miss the circles by about 1e-4 r, far above 1e-9: four
    // sections keep their one skin, six are split into runs of 3 and 4 that
    // share the third section.
    struct Case {
        std::vector<double> us;
        bool junction;
    } cases[] = {{{0.0, 0.3, 0.6, 1.0}, false}, {{0.0, 0.2, 0.4, 0.6, 0.8, 1.0}, true}};
    for (const Case &c : cases) {
        vfitest::RightAngle g(0.5, 0.5);
        as_vfi_xse *head = vfitest::sections(g.ring, g.lw, c.us);
        const int n = (int)c.us.size();
        int st = 9;
        NUX_SURFACE *s = as_vfi_fit_srf(g.ring, g.lw, n, 2, head, head, head->prev, 1e-9, 1e-9, 0.0, &st);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(st, 0);
        EXPECT_EQ(s->mv, 3);
        bool has = false;
        for (NUX_SNODE *col = s->node0; col; col = col->unext) {
            if (std::fabs(*col->u - 0.4) < 1e-12)
                has = true;
            if (!col->Pw)
                break;
        }
        EXPECT_EQ(has, c.junction) << n;
        EXPECT_LT(vfifit_test_circle_dev(s, 0.5), 1e-3);
        nux_delete(&s);
        as_vfi_db_xse_loop(&head);
    }
}

} // namespace
