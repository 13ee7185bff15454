// Procedural interface: the iso-line surface modifier, its row layout,
// updates through edited lines and its argument checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxiiso.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/surfaces/nux_lssens.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "nux_srfTestUtil.h"

namespace {

class NuxiIso : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Bicubic surface over [0, 4] x [0, vmax] with the given v knots, a gentle
// bump in z.
NUX_SURFACE *nuxiisoT_surface(const std::vector<double> &vk)
{
    const int nv = (int)vk.size() - 5;
    return nuxtest::grid_surface(3, 3, 4, nv, 3, {}, vk, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0.1 * std::sin(0.7 * i + 0.3 * j);
    });
}

// Owns a list of splines (the list owns its members).
struct NuxiIsoList {
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    ~NuxiIsoList() { nux_delete(&l); }
    void add(void *ob) { nux_add_link(l, ob, 1); }
    NUX_SPLINE *at(int i)
    {
        NUX_LINK *k = l->link0;
        for (; i > 0; --i)
            k = k->next;
        return static_cast<NUX_SPLINE *>(k->ob);
    }
};

struct NuxiIsoMod {
    NUX_MVLS_MOD *m = nullptr;
    ~NuxiIsoMod() { EXPECT_EQ(NUXI_DeleteModifier(m), 0); }
};

std::vector<double> nuxiisoT_cps(const NUX_SURFACE *s)
{
    std::vector<double> v;
    for (int j = 0; j < s->nv + s->mv; ++j)
        for (int i = 0; i < s->nu + s->mu; ++i) {
            const NUX_SNODE *n = nuxtest::snode_at(s, i, j);
            v.insert(v.end(), n->Pw, n->Pw + 3);
        }
    return v;
}

void nuxiisoT_lift(NUX_SPLINE *bs, double dz)
{
    for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next)
        n->Pw[2] += dz * (1.0 + 0.2 * n->Pw[1]);
    nux_boxdel(bs);
}

// The surface at (u, t) against the line at t.
double nuxiisoT_gap(NUX_SURFACE *s, NUX_SPLINE *line, double u, double t)
{
    double S[3], C[3];
    EXPECT_GE(nux_eval2_0(u, t, s, S), 0);
    EXPECT_GE(nux_eval1_0(t, line, C), 0);
    return std::sqrt((S[0] - C[0]) * (S[0] - C[0]) + (S[1] - C[1]) * (S[1] - C[1]) + (S[2] - C[2]) * (S[2] - C[2]));
}

// Rows per open line: start, end and each distinct interior knot as
// positions; tangents at both ends, once more at a double knot and from
// both sides at a triple one.
TEST_F(NuxiIso, RowsFollowTheLineKnots)
{
    struct Case {
        const char *what;
        std::vector<double> vk;
        int rows;
    };
    const Case cases[] = {
        {"three simple knots", {0, 0, 0, 1, 2, 3, 4, 4, 4}, 5 + 2},
        {"a double knot", {0, 0, 0, 1, 2, 2, 3, 4, 4, 4}, 5 + 3},
        {"a triple knot", {0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4}, 5 + 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nuxtest::HeldSrf s(nuxiisoT_surface(c.vk));
        const std::vector<double> before = nuxiisoT_cps(s.s);
        NuxiIsoList lines;
        lines.add(nux_bs_srf_u(2.0, s.s, nullptr));
        double at = 2.0;
        NuxiIsoMod mod;
        ASSERT_EQ(NUXI_InitSurfaceToInterpolateIsoLines(s.s, lines.l, &at, 1, 0, &mod.m), 0);
        ASSERT_NE(mod.m, nullptr);
        EXPECT_EQ(mod.m->npar, c.rows);
        // The unchanged line gives the surface back; a moved one is met.
        ASSERT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, lines.l), 0);
        const std::vector<double> same = nuxiisoT_cps(s.s);
        for (size_t i = 0; i < same.size(); ++i)
            ASSERT_NEAR(same[i], before[i], 1e-8) << i;
        nuxiisoT_lift(lines.at(0), 0.2);
        ASSERT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, lines.l), 0);
        for (double t : {0.0, 0.5, 1.0, 1.7, 2.0, 2.9, 4.0})
            EXPECT_LT(nuxiisoT_gap(s.s, lines.at(0), 2.0, t), 1e-7) << t;
        // The boundary columns across the lines stay where they were.
        const std::vector<double> after = nuxiisoT_cps(s.s);
        for (size_t i = 0; i < after.size(); i += 3 * 7)
            EXPECT_DOUBLE_EQ(after[i + 2], before[i + 2]);
        // The same lines again change nothing.
        ASSERT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, lines.l), 0);
        EXPECT_EQ(nuxiisoT_cps(s.s), after);
    }
}

// A surface closed along the lines lays out one position row per line;
// the update replays that layout even for lines whose own form is open.
TEST_F(NuxiIso, ClosedSurfaceLayoutIsReplayedForOpenLines)
{
    nuxtest::HeldSrf s(nuxtest::grid_surface(3, 3, 4, 4, 3, {}, {}, 0, [](int i, int j, double *P) {
        const double a = 2.0 * M_PI * (j % 6) / 6.0;
        P[0] = i;
        P[1] = std::cos(a) * (1.0 + 0.1 * i);
        P[2] = std::sin(a) * (1.0 + 0.1 * i);
    }));
    s->formv = 1;
    NuxiIsoList lines;
    lines.add(nux_bs_srf_u(2.0, s.s, nullptr));
    double at = 2.0;
    NuxiIsoMod mod;
    ASSERT_EQ(NUXI_InitSurfaceToInterpolateIsoLines(s.s, lines.l, &at, 1, 0, &mod.m), 0);
    EXPECT_EQ(mod.m->npar, 1 + 3 + 2);
    NUX_SPLINE *line = lines.at(0);
    line->form = 0;
    for (NUX_CNODE *n = line->node0; n && n->Pw; n = n->next)
        n->Pw[0] += 0.1;
    nux_boxdel(line);
    ASSERT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, lines.l), 0);
    for (double t : {0.0, 1.0, 2.0, 2.5, 3.0, 4.0})
        EXPECT_LT(nuxiisoT_gap(s.s, line, 2.0, t), 1e-7) << t;
    // The seam stays closed.
    double A[3], B[3];
    nux_eval2_0(2.0, 0.0, s.s, A);
    nux_eval2_0(2.0, 4.0, s.s, B);
    EXPECT_NEAR(A[0], B[0], 1e-9);
    EXPECT_NEAR(A[2], B[2], 1e-9);
}

// More lines than interior columns: soft rows, the build still succeeds
// and unchanged lines leave the surface nearly as it was.
TEST_F(NuxiIso, ManyLinesGiveSoftRows)
{
    nuxtest::HeldSrf s(nuxiisoT_surface({0, 0, 0, 1, 2, 3, 4, 4, 4}));
    const std::vector<double> before = nuxiisoT_cps(s.s);
    NuxiIsoList lines;
    std::vector<double> at = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
    for (double u : at)
        lines.add(nux_bs_srf_u(u, s.s, nullptr));
    NuxiIsoMod mod;
    ASSERT_EQ(NUXI_InitSurfaceToInterpolateIsoLines(s.s, lines.l, at.data(), 6, 0, &mod.m), 0);
    ASSERT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, lines.l), 0);
    const std::vector<double> after = nuxiisoT_cps(s.s);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-8) << i;
}

// Lines in v at fixed v values (direction 1) work the same way.
TEST_F(NuxiIso, LinesAtFixedVMoveTheSurface)
{
    nuxtest::HeldSrf s(nuxiisoT_surface({0, 0, 0, 1, 2, 3, 4, 4, 4}));
    NuxiIsoList lines;
    lines.add(nux_bs_srf_v(1.5, s.s, nullptr));
    double at = 1.5;
    NuxiIsoMod mod;
    ASSERT_EQ(NUXI_InitSurfaceToInterpolateIsoLines(s.s, lines.l, &at, 1, 1, &mod.m), 0);
    nuxiisoT_lift(lines.at(0), -0.3);
    ASSERT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, lines.l), 0);
    for (double t : {0.0, 1.0, 2.5, 4.0}) {
        double S[3], C[3];
        nux_eval2_0(t, 1.5, s.s, S);
        nux_eval1_0(t, lines.at(0), C);
        EXPECT_NEAR(S[2], C[2], 1e-7) << t;
    }
}

TEST_F(NuxiIso, BuildRefusesBadArguments)
{
    nuxtest::HeldSrf s(nuxiisoT_surface({0, 0, 0, 1, 2, 3, 4, 4, 4}));
    NuxiIsoList lines, empty, mixed;
    lines.add(nux_bs_srf_u(2.0, s.s, nullptr));
    mixed.add(nux_copy(s.s));
    double at[2] = {2.0, 2.0};
    NUX_SPLINE *line = lines.at(0);
    struct Case {
        const char *what;
        NUX_SURFACE *srf;
        void *list;
        double *values;
        int count, direction, code;
    };
    const Case cases[] = {
        {"no surface", nullptr, lines.l, at, 1, 0, -1},
        {"no values", s.s, lines.l, nullptr, 1, 0, -1},
        {"direction 2", s.s, lines.l, at, 1, 2, -4},
        {"a spline as surface", reinterpret_cast<NUX_SURFACE *>(line), lines.l, at, 1, 0, -2},
        {"a spline as list", s.s, line, at, 1, 0, -3},
        {"an empty list", s.s, empty.l, at, 0, 0, -5},
        {"a wrong count", s.s, lines.l, at, 2, 0, -6},
        {"a surface in the list", s.s, mixed.l, at, 1, 0, -7},
    };
    const std::vector<double> before = nuxiisoT_cps(s.s);
    for (const Case &c : cases) {
        NUX_MVLS_MOD *mod = reinterpret_cast<NUX_MVLS_MOD *>(&at);
        EXPECT_EQ(NUXI_InitSurfaceToInterpolateIsoLines(c.srf, c.list, c.values, c.count, c.direction, &mod), c.code)
            << c.what;
        EXPECT_EQ(mod, nullptr) << c.what;
    }
    EXPECT_EQ(nuxiisoT_cps(s.s), before);
    EXPECT_EQ(NUXI_DeleteModifier(nullptr), 0);
}

// Updates check their lines against the build before moving anything.
TEST_F(NuxiIso, UpdateRefusesLinesThatDoNotMatch)
{
    nuxtest::HeldSrf s(nuxiisoT_surface({0, 0, 0, 1, 2, 3, 4, 4, 4}));
    NuxiIsoList lines, other, two;
    lines.add(nux_bs_srf_u(2.0, s.s, nullptr));
    double at = 2.0;
    NuxiIsoMod mod;
    ASSERT_EQ(NUXI_InitSurfaceToInterpolateIsoLines(s.s, lines.l, &at, 1, 0, &mod.m), 0);
    nuxtest::HeldSrf finer(nuxiisoT_surface({0, 0, 0, 1, 2, 2.5, 3, 4, 4, 4}));
    other.add(nux_bs_srf_u(2.0, finer.s, nullptr));
    two.add(nux_bs_srf_u(2.0, s.s, nullptr));
    two.add(nux_bs_srf_u(1.0, s.s, nullptr));
    const std::vector<double> before = nuxiisoT_cps(s.s);
    EXPECT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(nullptr, lines.l), -1);
    EXPECT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, nullptr), -1);
    EXPECT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, lines.at(0)), -2);
    EXPECT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, other.l), -5);
    EXPECT_EQ(NUXI_UpdateSurfaceToInterpolateIsoLines(mod.m, two.l), -5);
    EXPECT_EQ(nuxiisoT_cps(s.s), before);
}

} // namespace
