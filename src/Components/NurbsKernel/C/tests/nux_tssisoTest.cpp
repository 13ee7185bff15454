// Isoparameter selection: the four types, forced isolines at creases and
// speed jumps (kept in the caller's setup), their merge, and equal arc
// length.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/tessellation/nux_tssiso.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

struct TssIsoRun {
    std::vector<double> values;
    int result = -1;
};

TssIsoRun tssiso_run(NUX_SURFACE *s, NUX_TSS_SETUP *setup, int d)
{
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s, &obp);
    double *v = nullptr;
    int n = 0, cap = 0;
    TssIsoRun r;
    r.result = nux_tss_iso_params(&obp, setup, d, &v, &n, &cap);
    if (v) {
        r.values.assign(v, v + n);
        nux_dal_dbl(&v, cap);
    }
    return r;
}

// A plane z = 0 over x = u, y = v in the given degrees and reduced knots.
NUX_SURFACE *tssiso_plane(int mu, int mv, int nu, int nv, const std::vector<double> &uk,
                          const std::vector<double> &vk, const SrfFill &fill = nullptr)
{
    return grid_surface(mu, mv, nu, nv, 3, uk, vk, 0, fill ? fill : [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    });
}

struct TssIsoSetup {
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    ~TssIsoSetup() { nux_tss_return_setup(&s); }
};

std::vector<double> tssiso_forced(const NUX_TSS_SETUP *s, int d)
{
    const double *f = d == 0 ? s->u_isos : s->v_isos;
    const int n = d == 0 ? s->num_forced_u_isos : s->num_forced_v_isos;
    return f ? std::vector<double>(f, f + n) : std::vector<double>();
}

// Cubic in u with a knot of multiplicity mult at 1 and a kink in the net
// there (z bends up after the middle control point).
NUX_SURFACE *tssiso_kinked(int mult)
{
    std::vector<double> uk = {0, 0, 0};
    for (int i = 0; i < mult; ++i)
        uk.push_back(1);
    for (int i = 0; i < 3; ++i)
        uk.push_back(2);
    const int nu = static_cast<int>(uk.size()) - 5;
    const int mid = (nu + 3) / 2;
    return grid_surface(3, 2, nu, 1, 3, uk, {0, 0, 1, 1}, 0, [mid](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = i > mid ? (i - mid) : 0.0;
    });
}

} // namespace

class NuxTssIso : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTssIso, TypesGiveTheirIsoparameters)
{
    HeldSrf bez(tssiso_plane(3, 3, 1, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}));
    TssIsoSetup a;
    const TssIsoRun r = tssiso_run(bez.s, a.s, 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.values, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(a.s->num_forced_u_isos, 0);

    // Per knot span: spans [0, 1] and [1, 3].
    HeldSrf two(tssiso_plane(2, 2, 2, 1, {0, 0, 1, 3, 3}, {0, 0, 1, 1}));
    TssIsoSetup b;
    nux_tss_setup_ini_mesh_isoparam(b.s, 3, 2, 0, 2, 2, 0);
    EXPECT_EQ(tssiso_run(two.s, b.s, 0).values, (std::vector<double>{0, 0.5, 1, 2, 3}));

    // Spacing longer than the isocurves, and no spacing at all: three.
    TssIsoSetup c;
    nux_tss_setup_ini_mesh_isoparam(c.s, 0, 0, 50.0, 0, 0, 0.0);
    for (int d = 0; d < 2; ++d) {
        const TssIsoRun t = tssiso_run(bez.s, c.s, d);
        ASSERT_EQ(t.values.size(), 3u) << d;
        EXPECT_EQ(t.values.front(), 0.0);
        EXPECT_EQ(t.values.back(), 1.0);
        EXPECT_NEAR(t.values[1], 0.5, 1e-12); // the plane's arc length is linear
    }
    // Spacing 0.1 along a side of length 3: thirty.
    TssIsoSetup c2;
    nux_tss_setup_ini_mesh_isoparam(c2.s, 0, 0, 0.1, 2, 2, 0);
    EXPECT_EQ(tssiso_run(bez.s, c2.s, 0).values.size(), 30u);

    // Two isolines between two poles become three; an unknown type none.
    HeldSrf poles(tssiso_plane(3, 3, 1, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}));
    poles.s->poleu = 3;
    TssIsoSetup e;
    nux_tss_setup_ini_mesh_isoparam(e.s, 2, 2, 0, 2, 2, 0);
    EXPECT_EQ(tssiso_run(poles.s, e.s, 0).values, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(tssiso_run(poles.s, e.s, 1).values, (std::vector<double>{0, 1}));
    e.s->utype = 7;
    const TssIsoRun none = tssiso_run(poles.s, e.s, 0);
    EXPECT_EQ(none.result, 0);
    EXPECT_TRUE(none.values.empty());
}

TEST_F(NuxTssIso, EqualArcLengthFollowsTheSurfaceNotTheParameter)
{
    // x = u^2 along u: half the length lies at u = sqrt(1/2).
    HeldSrf s(tssiso_plane(2, 2, 1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, [](int i, int j, double *P) {
        P[0] = i == 2 ? 1.0 : 0.0;
        P[1] = 0.5 * j;
        P[2] = 0;
    }));
    TssIsoSetup a;
    nux_tss_setup_ini_mesh_isoparam(a.s, 1, 3, 0, 2, 2, 0);
    const TssIsoRun r = tssiso_run(s.s, a.s, 0);
    ASSERT_EQ(r.values.size(), 3u);
    EXPECT_NEAR(r.values[1], std::sqrt(0.5), 0.02);
    NUX_TSS_OBP obp;
    nux_tss_obp_init(s.s, &obp);
    EXPECT_NEAR(nux_tss_iso_mean_length(&obp, 0), 1.0, 1e-12);
    EXPECT_NEAR(nux_tss_iso_mean_length(&obp, 1), 1.0, 1e-12);
}

TEST_F(NuxTssIso, CreasesBecomeForcedIsoparametersOfTheCallersSetup)
{
    HeldSrf triple(tssiso_kinked(3)), twice(tssiso_kinked(2));
    TssIsoSetup a, b;
    const TssIsoRun r = tssiso_run(triple.s, a.s, 0);
    EXPECT_EQ(tssiso_forced(a.s, 0), (std::vector<double>{1.0}));
    EXPECT_EQ(r.values, (std::vector<double>{0, 0.5, 1, 1.5, 2}));
    EXPECT_EQ(nux_tss_q_iso_movable(0, triple.s, 1.0), 0);
    EXPECT_EQ(nux_tss_q_iso_movable(0, triple.s, 0.7), 1);
    EXPECT_EQ(nux_tss_q_iso_movable(0, triple.s, 2.0), 1);
    tssiso_run(twice.s, b.s, 0);
    EXPECT_TRUE(tssiso_forced(b.s, 0).empty());
    EXPECT_EQ(nux_tss_q_iso_movable(0, twice.s, 1.0), 1);
    // Per-span isolines add no crease isolines.
    TssIsoSetup c;
    nux_tss_setup_ini_mesh_isoparam(c.s, 3, 1, 0, 2, 2, 0);
    tssiso_run(triple.s, c.s, 0);
    EXPECT_TRUE(tssiso_forced(c.s, 0).empty());
}

TEST_F(NuxTssIso, SpeedJumpsAreForcedOnlyUnderATolerance)
{
    // Quadratic in u over knots 0, 1, 1000 through x = 0, 1, 2 at the
    // knots: the speed drops by 999 at u = 1.
    HeldSrf s(tssiso_plane(2, 2, 2, 1, {0, 0, 1, 1000, 1000}, {0, 0, 1, 1}, [](int i, int j, double *P) {
        const double x[] = {0, 1, 1, 2};
        P[0] = x[i];
        P[1] = 0.5 * j;
        P[2] = 0;
    }));
    TssIsoSetup plain, tol;
    tssiso_run(s.s, plain.s, 0);
    EXPECT_TRUE(tssiso_forced(plain.s, 0).empty());
    nux_tss_setup_subd_crit_ftol(tol.s, 0.01);
    const TssIsoRun r = tssiso_run(s.s, tol.s, 0);
    EXPECT_EQ(tssiso_forced(tol.s, 0), (std::vector<double>{1.0}));
    EXPECT_EQ(r.values, (std::vector<double>{0, 1, 250, 500, 750, 1000}));
}

TEST_F(NuxTssIso, ForcedValuesMergeBesideRegularOnesAndReplaceForcedOnes)
{
    HeldSrf bez(tssiso_plane(3, 3, 1, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}));
    TssIsoSetup a;
    const double f[] = {0.26, 0.6, 0.602, 1.0, 0.0};
    nux_tss_setup_forced_u_isos(a.s, 5, f);
    // 0.26 lands beside the regular 0.25; 0.602 replaces the forced 0.6;
    // values on the domain's ends are left out.
    EXPECT_EQ(tssiso_run(bez.s, a.s, 0).values, (std::vector<double>{0, 0.25, 0.26, 0.5, 0.602, 0.75, 1}));
}
