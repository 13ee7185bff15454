// Surface shape flags: poles, closed forms and plane types from the control
// net, and the welding and pole repairs of boundary points.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

NUX_SURFACE *bilinear(const double (&c)[4][3])
{
    // corners in the order (umin, vmin), (umax, vmin), (umax, vmax), (umin, vmax)
    return grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [&c](int i, int j, double *P) {
        const int k = j == 0 ? (i == 0 ? 0 : 1) : (i == 0 ? 3 : 2);
        for (int d = 0; d < 3; ++d)
            P[d] = c[k][d];
    });
}

// A closed ring in u (first and last columns equal) stacked in v, with
// collapsed bottom and top rows when poles is set.
NUX_SURFACE *ring(bool poles)
{
    return grid_surface(2, 2, 4, 2, 3, {}, {}, 0, [poles](int i, int j, double *P) {
        const double a = 2.0 * M_PI * (i % 5) / 5.0;
        const double r = poles && (j == 0 || j == 3) ? 0.0 : 1.0;
        P[0] = r * std::cos(a);
        P[1] = r * std::sin(a);
        P[2] = j;
    });
}

} // namespace

class NuxSrfFlag : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfFlag, PolesAndForms)
{
    HeldSrf sphere(ring(true));
    EXPECT_EQ(nux_set_poleuv(sphere.s), 0);
    EXPECT_EQ(sphere->polev, 3);
    EXPECT_EQ(sphere->poleu, 0);
    nux_set_formuv(sphere.s);
    EXPECT_EQ(sphere->formu, 1);
    EXPECT_EQ(sphere->formv, 0);
    EXPECT_EQ(nux_set_poleuv(nullptr), -1);

    HeldSrf tube(ring(false));
    tube->formu = 2;
    nux_set_poleuv(tube.s);
    EXPECT_EQ(tube->polev, 0);
    nux_set_formuv(tube.s);
    EXPECT_EQ(tube->formu, 2); // a periodic flag stays

    // Bottom and top rows meet at the corners but not in the middle.
    HeldSrf lens(grid_surface(2, 2, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j == 1 ? 1.0 : 0.0;
        P[2] = i == 1 ? (j == 0 ? 1.0 : (j == 2 ? -1.0 : 0.0)) : 0.0;
    }));
    nux_set_formuv(lens.s);
    EXPECT_EQ(lens->formv, 0);
    EXPECT_EQ(lens->formu, 0);
}

TEST_F(NuxSrfFlag, FormsFromTheCornersThatMeet)
{
    // Biquadratic nets given per control point: which corners meet decides
    // which ends are compared, and only whole equal ends close a direction.
    struct Case {
        const char *name;
        void (*net)(int i, int j, double *P);
        int formu, formv;
    } cases[] = {
        {"rows v0 and v1 equal",
         [](int i, int j, double *P) {
             P[0] = i;
             P[1] = j == 1 ? 1.0 : 0.0;
             P[2] = j == 1 ? 0.5 : 0.0;
         },
         0, 1},
        {"only the top corners meet in u",
         [](int i, int j, double *P) {
             P[0] = j == 2 ? (i == 1 ? 1.0 : 0.0) : i;
             P[1] = 0.5 * j;
             P[2] = j == 2 && i == 1 ? 1.0 : 0.0;
         },
         0, 0},
        {"u ends meet at the corners only",
         [](int i, int j, double *P) {
             P[0] = i == 1 ? 1.0 : 0.0;
             P[1] = j;
             P[2] = i == 2 && j == 1 ? 1.0 : (i == 1 ? -1.0 : 0.0);
         },
         0, 0},
        {"columns u0 and u1 equal",
         [](int i, int j, double *P) {
             P[0] = i == 1 ? 1.0 : 0.0;
             P[1] = j;
             P[2] = i == 1 ? 1.0 : 0.0;
         },
         1, 0},
    };
    for (const Case &c : cases) {
        HeldSrf s(grid_surface(2, 2, 1, 1, 3, {}, {}, 0, [&c](int i, int j, double *P) { c.net(i, j, P); }));
        s->formu = s->formv = 0;
        nux_set_formuv(s.s);
        EXPECT_EQ(s->formu, c.formu) << c.name;
        EXPECT_EQ(s->formv, c.formv) << c.name;
    }
}

TEST_F(NuxSrfFlag, PlaneTypesOfBilinearPatches)
{
    struct Case {
        double c[4][3];
        int preset, want;
    } cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0, 1},
        {{{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0, 21},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, 0, 0},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 5, 5},
    };
    for (const Case &c : cases) {
        HeldSrf s(bilinear(c.c));
        s->stype = c.preset;
        nux_set_formuv(s.s); // runs the type test
        EXPECT_EQ(s->stype, c.want) << c.c[1][0] << " " << c.c[2][2];
    }
}

TEST_F(NuxSrfFlag, WeldingCollapsesRunsOntoTheirFirstPoint)
{
    HeldSrf s(grid_surface(3, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
        const double x[4] = {0, 0.0005, 0.001, 1};
        P[0] = x[i];
        P[1] = j;
        P[2] = 0;
    }));
    nux_weld_srf_pts(s.s, 0.001);
    const NUX_SNODE *n = s->node0;
    EXPECT_EQ(n->unext->Pw[0], 0.0);
    EXPECT_EQ(n->unext->unext->Pw[0], 0.0);
    EXPECT_EQ(n->unext->unext->unext->Pw[0], 1.0);
    // The top row is walked from its far end: its run collapses onto 0.001.
    EXPECT_EQ(n->vnext->unext->unext->Pw[0], 0.001);
    EXPECT_EQ(n->vnext->unext->Pw[0], 0.001);
    EXPECT_EQ(n->vnext->Pw[0], 0.001);
    EXPECT_EQ(n->vnext->Pw[1], 1.0);
    nux_weld_srf_pts(nullptr, 1.0);
}

TEST_F(NuxSrfFlag, FitPoleCollapsesOnlyTightEdges)
{
    const double tol = 1e-3;
    auto net = [tol](double spread, int far_i) {
        // 4 x 4 net on [0,3]^2; every boundary point of the v-min row moved
        // onto x = 0 within `spread` steps of tol.
        return grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [=](int i, int j, double *P) {
            P[0] = j == 0 ? spread * tol * i + (i == far_i ? 2 * tol : 0.0) : i;
            P[1] = j == 0 ? 0.0 : j;
            P[2] = 0;
        });
    };
    HeldSrf one_far(net(0.0, 2));
    EXPECT_EQ(nux_srf_fit_pole(one_far.s, tol), 0);
    EXPECT_EQ(one_far->node0->unext->unext->Pw[0], 2 * tol);

    HeldSrf tight(net(0.5, -1));
    EXPECT_EQ(nux_srf_fit_pole(tight.s, tol), 1);
    EXPECT_NEAR(tight->node0->Pw[0], 0.75 * tol, 1e-15);
    EXPECT_EQ(tight->node0->unext->unext->unext->Pw[0], tight->node0->Pw[0]);
    EXPECT_EQ(tight->polev, 1);

    // Neighbours each within tol, but the ends 2.7 tol apart: no pole.
    HeldSrf drift(net(0.9, -1));
    EXPECT_EQ(nux_srf_fit_pole(drift.s, tol), 0);
    EXPECT_NEAR(drift->node0->unext->unext->unext->Pw[0], 2.7 * tol, 1e-15);

    // Every edge collapsing: the last examined (v-max) answers 3.
    HeldSrf dot(grid_surface(2, 2, 1, 1, 3, {}, {}, 0, [tol](int i, int j, double *P) {
        P[0] = 0.1 * tol * i;
        P[1] = 0.1 * tol * j;
        P[2] = 0;
    }));
    EXPECT_EQ(nux_srf_fit_pole(dot.s, tol), 3);
    EXPECT_EQ(nux_srf_fit_pole(nullptr, tol), 0);
}
