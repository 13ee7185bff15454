// Sampled boxes: the fixed sample pattern, its refinement and margin, the
// checked limits, the bispan walk of a surface, and the cake of a
// procedural patch.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfbox.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

namespace {

int srfbox_calls = 0;

int srfbox_const(NUX_SURFACE *, double, double, void *, double *out)
{
    ++srfbox_calls;
    out[0] = 1.0;
    out[1] = -2.0;
    return 1;
}

int srfbox_linear(NUX_SURFACE *, double u, double v, void *, double *out)
{
    ++srfbox_calls;
    out[0] = 2.0 * u - v;
    return 1;
}

int srfbox_wave(NUX_SURFACE *, double u, double, void *, double *out)
{
    ++srfbox_calls;
    out[0] = std::sin(40.0 * u);
    return 1;
}

// Procedural shapes over their skeleton's (u, v): z = shape(u, v).
int srfbox_shape = 0;
double srfbox_a = 0.1;

int srfbox_prc_eval(double u, double v, int Ku, int Kv, NUX_SURFACE *, double **out)
{
    ++srfbox_calls;
    double S[3], Su[3] = {1, 0, 0}, Sv[3] = {0, 1, 0};
    if (srfbox_shape == 0) { // the plane z = 0
        S[0] = u, S[1] = v, S[2] = 0.0;
    } else if (srfbox_shape == 1) { // a paraboloid
        S[0] = u, S[1] = v, S[2] = srfbox_a * (u * u + v * v);
        Su[2] = 2.0 * srfbox_a * u;
        Sv[2] = 2.0 * srfbox_a * v;
    } else { // u cubed: no u partial at u = 0
        S[0] = u * u * u, S[1] = v, S[2] = 0.0;
        Su[0] = 3.0 * u * u;
    }
    const int J = Ku > Kv ? Ku : Kv;
    int o = 0;
    for (int j = 0; j <= Kv; ++j)
        for (int i = 0; i <= (Ku < J - j ? Ku : J - j); ++i, ++o) {
            if (!out[o])
                continue;
            const double *src = i == 0 && j == 0 ? S : (i == 1 && j == 0 ? Su : (i == 0 && j == 1 ? Sv : nullptr));
            for (int k = 0; k < 3; ++k)
                out[o][k] = src ? src[k] : 0.0;
        }
    return 0;
}

int srfbox_prc_free(NUX_PRC_SRF **)
{
    return 0;
}

// A bilinear skeleton over the given knots carrying the procedural shape.
NUX_SURFACE *srfbox_prc_surface(const std::vector<double> &uk, const std::vector<double> &vk)
{
    const int nu = static_cast<int>(uk.size()) - 1, nv = static_cast<int>(vk.size()) - 1;
    NUX_SURFACE *s = grid_surface(1, 1, nu, nv, 3, uk, vk, 0, [&](int i, int j, double *P) {
        P[0] = uk[i];
        P[1] = vk[j];
        P[2] = 0.0;
    });
    NUX_PRC_SRF *r = nux_prc_srf_bld(s, 0.0, 1, nullptr, nullptr, srfbox_prc_eval, nullptr, srfbox_prc_free);
    nux_sub_str_add(&s->sub_str, r, NUX_SUB_STR_PRC_SRF, static_cast<int>(sizeof(NUX_PRC_SRF)), 1);
    return s;
}

} // namespace

class NuxSrfBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        nux_init();
        srfbox_calls = 0;
    }
};

TEST_F(NuxSrfBox, SamplePatternAndMargin)
{
    nux_mmbox *box = nux_bld_mmbox(2);
    // Constant: zero extent widened by e/10, after the 4 x 4 pass.
    EXPECT_EQ(nux_srf_sub_boxf(nullptr, 0, 0, 1, 1, 2, srfbox_const, nullptr, 0.01, box, nullptr), 0);
    EXPECT_DOUBLE_EQ(box->min[0], 1.0 - 0.001);
    EXPECT_DOUBLE_EQ(box->max[0], 1.0 + 0.001);
    EXPECT_DOUBLE_EQ(box->min[1], -2.0 - 0.001);
    EXPECT_EQ(srfbox_calls, 41);

    // Linear: the corners decide, so the 4 x 4 pass changes nothing either.
    srfbox_calls = 0;
    nux_srf_sub_boxf(nullptr, 0, 0, 1, 1, 1, srfbox_linear, nullptr, 0.01, box, nullptr);
    EXPECT_EQ(srfbox_calls, 41);
    EXPECT_DOUBLE_EQ(box->min[0], -1.0 - 0.001);
    EXPECT_DOUBLE_EQ(box->max[0], 2.0 + 0.001);

    // A wave that keeps growing: all 97 samples and twice the last growth.
    srfbox_calls = 0;
    nux_srf_sub_boxf(nullptr, 0, 0, 1, 1, 1, srfbox_wave, nullptr, 1e-6, box, nullptr);
    EXPECT_EQ(srfbox_calls, 97);
    // The wave depends on u only: up to the 4 x 4 pass the samples lie at
    // u = 1/2, i/6 and i/4, the 8 x 8 pass adds i/8; its growth c sets the
    // margin (e/10 at least when c is within e/2, else 2 c).
    auto w = [](double u) { return std::sin(40.0 * u); };
    double lo = w(0.5), hi = lo;
    for (int i = 0; i <= 12; ++i) {
        const double u = i <= 6 ? i / 6.0 : (i - 7) / 4.0;
        lo = std::fmin(lo, w(u));
        hi = std::fmax(hi, w(u));
    }
    double lo8 = lo, hi8 = hi;
    for (int i = 0; i <= 8; ++i) {
        lo8 = std::fmin(lo8, w(i / 8.0));
        hi8 = std::fmax(hi8, w(i / 8.0));
    }
    const double c = std::fmax(lo - lo8, hi8 - hi), m = c <= 0.5e-6 ? std::fmax(c, 1e-7) : 2.0 * c;
    EXPECT_NEAR(box->min[0], lo8 - m, 1e-14);
    EXPECT_NEAR(box->max[0], hi8 + m, 1e-14);
    nux_db_mmbox(&box, 2);
}

TEST_F(NuxSrfBox, CheckedLimitsStopAtTheFirstViolation)
{
    nux_mmbox *box = nux_bld_mmbox(2);
    const int cmin[2] = {0, 1}, cmax[2] = {0, 0};
    const double lmin[2] = {0, -1.0}, lmax[2] = {0, 0};
    NUX_SRF_BOX_LIM lim{cmin, cmax, lmin, lmax};
    // Already the centre sample (-2) lies below the minimum -1.
    EXPECT_EQ(nux_srf_sub_boxf(nullptr, 0, 0, 1, 1, 2, srfbox_const, nullptr, 0.01, box, &lim), 1);
    EXPECT_EQ(srfbox_calls, 1);
    // A limit that holds: the full pattern.
    srfbox_calls = 0;
    const double lmin2[2] = {0, -3.0};
    NUX_SRF_BOX_LIM ok{cmin, cmax, lmin2, lmax};
    EXPECT_EQ(nux_srf_sub_boxf(nullptr, 0, 0, 1, 1, 2, srfbox_const, nullptr, 0.01, box, &ok), 0);
    EXPECT_EQ(srfbox_calls, 41);
    nux_db_mmbox(&box, 2);
}

TEST_F(NuxSrfBox, ProceduralSurfaceBoxVisitsEachBispanOnce)
{
    // A double knot at u = 1: two distinct bispans in u, one in v.
    srfbox_shape = 0;
    HeldSrf s(srfbox_prc_surface({0, 1, 1, 2}, {0, 3}));
    srfbox_calls = 0;
    nux_mmbox *box = nux_bld_mmbox(3);
    EXPECT_EQ(nux_srf_box_gen(s.s, 0, box), 0);
    EXPECT_EQ(srfbox_calls, 2 * 41);
    EXPECT_NEAR(box->min[0], 0.0 - 0.1 * NUX_tol_dist, 1e-15);
    EXPECT_NEAR(box->max[0], 2.0 + 0.1 * NUX_tol_dist, 1e-15);
    EXPECT_NEAR(box->max[1], 3.0 + 0.1 * NUX_tol_dist, 1e-15);
    // The surface's own box comes from the samples too.
    srfbox_calls = 0;
    nux_set_box_srf(s.s);
    EXPECT_GT(srfbox_calls, 0);
    EXPECT_NEAR(s->box->max[0], 2.0 + 0.1 * NUX_tol_dist, 1e-15);
    nux_db_mmbox(&box, 3);
}

TEST_F(NuxSrfBox, CakeOfAProceduralPatch)
{
    srfbox_shape = 1;
    srfbox_a = 0.1;
    HeldSrf s(srfbox_prc_surface({-1, 1}, {-1, 1}));
    NUX_CAKE cake;
    ASSERT_EQ(nux_cake_prc_Bez(s.s, &cake), 0);
    EXPECT_NEAR(cake.p[2], 1.0, 1e-15);
    EXPECT_GE(cake.ext_t, 2.0);
    EXPECT_GE(cake.ext_u, 2.0);
    EXPECT_GE(2.0 * cake.half_thick, 0.2); // z from 0 to 0.2
    // Steepest at the corners: tan = 2 a sqrt 2.
    const double t = 2.0 * 0.1 * std::sqrt(2.0), sin2 = t * t / (1.0 + t * t);
    EXPECT_NEAR(cake.nbound, sin2, 2e-3);
    EXPECT_GE(cake.nbound, sin2);

    // Steeper than 30 degrees: the spread is unknown.
    srfbox_a = 0.3;
    ASSERT_EQ(nux_cake_prc_Bez(s.s, &cake), 0);
    EXPECT_EQ(cake.nbound, 1.0);

    // No u partial at the centre: no cake.
    srfbox_shape = 2;
    EXPECT_EQ(nux_cake_prc_Bez(s.s, &cake), 2);
}

TEST_F(NuxSrfBox, BispanBoxOfControlPoints)
{
    HeldSrf s(grid_surface(2, 1, 2, 1, 3, {0, 0, 1, 2, 2}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i == 3 ? 5.0 : 0.0;
    }));
    s->node = s->node0;
    nux_mmbox *b = nux_box_spsp(s.s, nullptr);
    // The first bispan's three columns leave out the raised last one.
    EXPECT_EQ(b->max[0], 2.0);
    EXPECT_EQ(b->max[2], 0.0);
    nux_db_mmbox(&b, 3);
}
