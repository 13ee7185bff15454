// Procedural surfaces: evaluation through the record, copies sharing the
// data block (which outlives whichever record goes first and is released
// once), and iso-curves through exact surface points.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"
#include "nux_srfTestUtil.h"

using nuxtest::grid_surface;
using nuxtest::HeldSrf;

namespace {

struct SrfprcWave {
    double amp;
};
int srfprc_freed = 0;

// (u, v, a sin u cos v) with its partials, in the kernel's derivative order.
int srfprc_eval(double u, double v, int Ku, int Kv, NUX_SURFACE *srf, double **out)
{
    const auto *w = static_cast<const SrfprcWave *>(nux_srf_get_prc(srf)->data);
    const int J = Ku > Kv ? Ku : Kv;
    int o = 0;
    for (int j = 0; j <= Kv; ++j)
        for (int i = 0; i <= (Ku < J - j ? Ku : J - j); ++i, ++o) {
            if (!out[o])
                continue;
            // d^i/du^i sin u = sin(u + i pi/2), likewise for cos.
            out[o][0] = i == 0 && j == 0 ? u : (i == 1 && j == 0 ? 1.0 : 0.0);
            out[o][1] = i == 0 && j == 0 ? v : (i == 0 && j == 1 ? 1.0 : 0.0);
            out[o][2] = w->amp * std::sin(u + i * M_PI / 2) * std::cos(v + j * M_PI / 2);
        }
    return 0;
}

int srfprc_free(NUX_PRC_SRF **rec)
{
    ++srfprc_freed;
    nux_dal_mem(&(*rec)->data, static_cast<int>(sizeof(SrfprcWave)));
    return 0;
}

// A skeleton over [0, 2] x [0, 1] carrying the wave.
NUX_SURFACE *srfprc_wave(double amp)
{
    NUX_SURFACE *s = grid_surface(2, 2, 2, 1, 3, {0, 0, 1, 2, 2}, {0, 0, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i * 2.0 / 3.0;
        P[1] = j * 0.5;
        P[2] = 0.0;
    });
    auto *w = static_cast<SrfprcWave *>(nux_al_mem(static_cast<int>(sizeof(SrfprcWave))));
    w->amp = amp;
    NUX_PRC_SRF *r = nux_prc_srf_bld(s, 0.0, 1, nullptr, w, srfprc_eval, nullptr, srfprc_free);
    nux_sub_str_add(&s->sub_str, r, NUX_SUB_STR_PRC_SRF, static_cast<int>(sizeof(NUX_PRC_SRF)), 1);
    return s;
}

} // namespace

class NuxSrfPrc : public ::testing::Test {
protected:
    void SetUp() override
    {
        nux_init();
        srfprc_freed = 0;
    }
};

TEST_F(NuxSrfPrc, EvaluationGoesThroughTheRecord)
{
    HeldSrf s(srfprc_wave(2.0));
    EXPECT_EQ(nux_q_srf_prc(s.s), 1);
    double S[3], Su[3], Sv[3];
    nux_eval_srf_1(0.7, 0.4, s.s, S, Su, Sv);
    EXPECT_NEAR(S[2], 2.0 * std::sin(0.7) * std::cos(0.4), 1e-15);
    EXPECT_NEAR(Sv[2], -2.0 * std::sin(0.7) * std::sin(0.4), 1e-15);

    // Without a record: 0 and nothing written.
    HeldSrf plain(grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    }));
    EXPECT_EQ(nux_q_srf_prc(plain.s), 0);
    double X[3] = {7, 7, 7};
    double *out[1] = {X};
    EXPECT_EQ(nux_eval_srf_prc(0.5, 0.5, 0, 0, plain.s, out), 0);
    EXPECT_EQ(X[0], 7.0);
    EXPECT_EQ(nux_srf_copy_prc(plain.s, s.s, 0), 1);
    EXPECT_EQ(nux_q_srf_prc(s.s), 1);
}

TEST_F(NuxSrfPrc, CopiesShareTheDataBlockUntilTheLastGoes)
{
    NUX_SURFACE *master = srfprc_wave(1.0);
    NUX_SURFACE *copy = nux_srf_copy(master, nullptr);
    ASSERT_NE(copy, nullptr);
    NUX_PRC_SRF *r = nux_srf_get_prc(copy);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, copy);
    EXPECT_EQ(r->master, nux_srf_get_prc(master));
    EXPECT_NE(r->ops, nux_srf_get_prc(master)->ops);
    nux_delete(&master); // the master first: the copy keeps the data
    EXPECT_EQ(srfprc_freed, 0);
    double S[3];
    nux_eval_srf_0(1.5, 0.25, copy, S);
    EXPECT_NEAR(S[2], std::sin(1.5) * std::cos(0.25), 1e-15);
    nux_delete(&copy);
    EXPECT_EQ(srfprc_freed, 1);

    // The other order releases once as well.
    NUX_SURFACE *m2 = srfprc_wave(1.0);
    NUX_SURFACE *c2 = nux_srf_copy(m2, nullptr);
    nux_delete(&c2);
    EXPECT_EQ(srfprc_freed, 1);
    nux_delete(&m2);
    EXPECT_EQ(srfprc_freed, 2);
}

TEST_F(NuxSrfPrc, IsoCurvesPassThroughExactPoints)
{
    HeldSrf s(srfprc_wave(1.5));
    for (int dir : {0, 1}) {
        const double x = dir ? 0.3 : 1.2;
        NUX_SPLINE *c = nux_srf_prc_bs(s.s, nullptr, dir, x);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->box, nullptr);
        for (NUX_CNODE *n = c->node0; n && n->Pw; n = n->next) {
            const double t = *n->t, u = dir ? t : x, v = dir ? x : t;
            EXPECT_NEAR(n->Pw[2], 1.5 * std::sin(u) * std::cos(v), 1e-14) << dir << " " << t;
        }
        double P[3];
        nux_eval1_0(0.55, c, P);
        const double u = dir ? 0.55 : x, v = dir ? x : 0.55;
        EXPECT_NEAR(P[2], 1.5 * std::sin(u) * std::cos(v), 1e-14);
        nux_delete(&c);
    }
    double P[3];
    double *out[1] = {P};
    EXPECT_EQ(nux_srf_prc_bs_ev(0.5, 0, nullptr, out), 2);
}

// A procedural piece changed to power form and back is still the piece:
// both forms evaluate the definition, not the skeleton's points (the
// skeleton of an iso-curve is its chord polygon).
TEST_F(NuxSrfPrc, FormChangesKeepTheDefinition)
{
    HeldSrf s(srfprc_wave(1.5));
    NUX_SPLINE *iso = nux_srf_prc_bs(s.s, nullptr, 0, 1.2); // one span along v
    ASSERT_NE(iso, nullptr);
    NUX_SPLINE *piece = nux_Bez_copy(iso, nullptr);
    ASSERT_NE(piece, nullptr);
    nux_bs_Bez_to_pow(piece);
    EXPECT_EQ(nux_q_bs_prc(piece), 1);
    for (double v : {0.0, 0.35, 0.8}) {
        SCOPED_TRACE(v);
        double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
        NUX_CPOINT c1 = {nullptr, nullptr, D};
        NUX_CPOINT c0 = {&c1, nullptr, P};
        c1.prev = &c0;
        ASSERT_GE(nux_eval_pow(v, 1, piece, &c0), 0);
        EXPECT_NEAR(P[2], 1.5 * std::sin(1.2) * std::cos(v), 1e-14);
        EXPECT_NEAR(D[2], -1.5 * std::sin(1.2) * std::sin(v), 1e-12);
    }
    nux_bs_pow_to_Bez(piece);
    EXPECT_EQ(nux_q_bs_prc(piece), 1);
    double P[4] = {0, 0, 0, 0};
    nux_eval1_0(0.35, piece, P);
    EXPECT_NEAR(P[2], 1.5 * std::sin(1.2) * std::cos(0.35), 1e-14);
    nux_Bez_ret(&piece);
    nux_delete(&iso);
}
