// Hermite bicubic surfaces on a parameter grid and the Hermite
// re-representation of a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfhrm.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;

namespace {

// Knots are the integers 0 to nu, the end values repeated three times (the degree) and the inner
// ones single: nu = 3 gives 0, 0, 0, 1, 2, 3, 3, 3 and six control columns. Single inner knots
// keep the second u derivative continuous.
NUX_SURFACE *srfhrm_bicubic(int nu)
{
    std::vector<double> uk;
    for (int i = 0; i < 3; ++i)
        uk.push_back(0);
    for (int i = 1; i < nu; ++i)
        uk.push_back(i);
    for (int i = 0; i < 3; ++i)
        uk.push_back(nu);
    return nuxtest::grid_surface(3, 3, nu, 1, 3, uk, {0, 0, 0, 1, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i + 0.1 * j * j;
        P[1] = j + 0.2 * std::sin(i + 1.0);
        P[2] = std::cos(0.7 * i * j) + 0.3 * i;
    });
}

// Walks the first row and keeps a knot only when it exceeds the last one kept, so it relies on
// ascending order and drops repeats by exact comparison, without a tolerance.
std::vector<double> srfhrm_distinct_u(const NUX_SURFACE *s)
{
    std::vector<double> k;
    for (const NUX_SNODE *n = s->node0; n; n = n->unext)
        if (k.empty() || *n->u > k.back())
            k.push_back(*n->u);
    return k;
}

// Largest difference in a single coordinate, not a distance, over 9 x 9 samples of a's domain,
// ends included. Both surfaces are evaluated at the same (u, v), so an equal shape with another
// parametrisation would count as a gap.
double srfhrm_gap(NUX_SURFACE *a, NUX_SURFACE *b)
{
    double worst = 0;
    double d[4];
    nuxtest::srf_domain(a, d);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double u = d[0] + (d[2] - d[0]) * i / 8, v = d[1] + (d[3] - d[1]) * j / 8;
            double P[3], Q[3];
            EXPECT_GE(nux_eval2_0(u, v, a, P), 0);
            EXPECT_GE(nux_eval2_0(u, v, b, Q), 0);
            for (int c = 0; c < 3; ++c)
                worst = std::fmax(worst, std::fabs(P[c] - Q[c]));
        }
    return worst;
}

} // namespace

class NuxSrfHrm : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfHrm, ABicubicIsItsOwnHermiteInterpolant)
{
    // A bicubic patch has 16 coefficients per coordinate, and position, two first derivatives and
    // twist at four corners give 16 conditions, so with one span only rounding can differ.
    HeldSrf s(srfhrm_bicubic(1));
    HeldSrf h(nux_srf_hrm_knot(s.s, 0, 0));
    ASSERT_NE(h.s, nullptr);
    EXPECT_EQ(h->mu, 3);
    EXPECT_EQ(h->mv, 3);
    EXPECT_EQ(srfhrm_distinct_u(h.s), (std::vector<double>{0, 1}));
    EXPECT_LT(srfhrm_gap(s.s, h.s), 1e-12);
}

TEST_F(NuxSrfHrm, SubdivisionsCutEverySpan)
{
    HeldSrf s(srfhrm_bicubic(3));
    // One cut in u halves each of the three spans. The two cuts in v are tested through the shape
    // alone. Halves are exact in binary, so the knots can be compared for equality.
    HeldSrf h(nux_srf_hrm_knot(s.s, 1, 2));
    ASSERT_NE(h.s, nullptr);
    EXPECT_EQ(srfhrm_distinct_u(h.s), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3}));
    // a piecewise bicubic sampled at (a refinement of) its knots is
    // reproduced as well
    EXPECT_LT(srfhrm_gap(s.s, h.s), 1e-12);
}

TEST_F(NuxSrfHrm, InterpolatesPointsDerivativesAndTwists)
{
    // f(u, v) = (u, v, sin u cos v) on a 3 x 2 grid.
    const double uv[3] = {0, 0.4, 1.1}, vv[2] = {-0.5, 0.5};
    NUX_SP_ARRAY *g[4];
    for (auto &a : g)
        a = nux_bld_sp_ary(3, 2, 3);
    // The four grids are filled in step: row holds the start of the current v row in each, p runs
    // along u from there.
    NUX_SRFPT *row[4] = {g[0]->sp1, g[1]->sp1, g[2]->sp1, g[3]->sp1};
    for (int j = 0; j < 2; ++j) {
        NUX_SRFPT *p[4] = {row[0], row[1], row[2], row[3]};
        for (int i = 0; i < 3; ++i) {
            const double u = uv[i], v = vv[j];
            const double vals[4][3] = {{u, v, std::sin(u) * std::cos(v)},
                                       {1, 0, std::cos(u) * std::cos(v)},
                                       {0, 1, -std::sin(u) * std::sin(v)},
                                       {0, 0, -std::cos(u) * std::sin(v)}};
            for (int q = 0; q < 4; ++q) {
                for (int c = 0; c < 3; ++c)
                    p[q]->P[c] = vals[q][c];
                p[q] = p[q]->unext;
            }
        }
        for (auto &r : row)
            r = r->vnext;
    }
    int st = -1;
    // The u spans are 0.4 and 0.7 long, so each derivative must be scaled by its own span;
    // assuming equal spans would fail here.
    HeldSrf h(nux_srf_hrm_cub(g[0], g[1], g[2], g[3], uv, vv, 3, 2, 3, &st));
    ASSERT_NE(h.s, nullptr);
    EXPECT_EQ(st, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            const double u = uv[i], v = vv[j];
            double P[3], Pu[3], Pv[3], Puu[3], Puv[3], Pvv[3];
            // Puu and Pvv come with the call but are not compared, as the Hermite data do not
            // prescribe them.
            ASSERT_GE(nux_eval2_2(u, v, h.s, P, Pu, Pv, Puu, Puv, Pvv), 0);
            EXPECT_NEAR(P[2], std::sin(u) * std::cos(v), 1e-12);
            EXPECT_NEAR(Pu[2], std::cos(u) * std::cos(v), 1e-12);
            EXPECT_NEAR(Pv[2], -std::sin(u) * std::sin(v), 1e-12);
            EXPECT_NEAR(Puv[2], -std::cos(u) * std::sin(v), 1e-12);
            EXPECT_NEAR(P[0], u, 1e-12);
            EXPECT_NEAR(P[1], v, 1e-12);
        }
    // A missing twist grid is refused.
    st = -1;
    EXPECT_EQ(nux_srf_hrm_cub(g[0], g[1], g[2], nullptr, uv, vv, 3, 2, 3, &st), nullptr);
    EXPECT_EQ(st, 1);
    for (auto &a : g)
        nux_db_sp_ary(&a);
}

TEST_F(NuxSrfHrm, RefusesMissingOrNon3DSurfaces)
{
    EXPECT_EQ(nux_srf_hrm_knot(nullptr, 0, 0), nullptr);
    // A well formed bilinear patch, so its dimension of 2 is what gets it refused.
    HeldSrf flat(nuxtest::grid_surface(1, 1, 1, 1, 2, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
    }));
    EXPECT_EQ(nux_srf_hrm_knot(flat.s, 0, 0), nullptr);
}
