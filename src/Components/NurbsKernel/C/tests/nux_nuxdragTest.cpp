// Drag surfaces: where a profile crosses its rail, single pieces swept
// along open and closed rails, several profiles merged, and the failure
// codes of the whole drag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxdrag.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

struct NuxDragTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

void *nuxdragtest_line(double x0, double y0, double z0, double x1, double y1, double z1, bool spline)
{
    const double P[3] = {x0, y0, z0}, Q[3] = {x1, y1, z1};
    if (spline)
        return nux_bs_line_2pt(P, Q, 3);
    return nux_crv_line_2pt(P, Q, 3);
}

// Circular arc through three points.
void *nuxdragtest_arc(const double *P0, const double *P1, const double *P2)
{
    int err = 0;
    return nux_bs_carc_3pt(P0, P1, P2, 3, &err);
}

void nuxdragtest_free(void *obj)
{
    if (obj)
        nux_delete(&obj);
}

void nuxdragtest_at(void *obj, double u, double v, double *P)
{
    ASSERT_GE(nux_eval2_0(u, v, obj, P), 0);
}

// The surface of a result, or those of its shell's faces.
std::vector<void *> nuxdragtest_surfaces(void *obj)
{
    std::vector<void *> out;
    if (obj && nux_id_object(obj) == NUX_SURFACE_ID)
        out.push_back(obj);
    if (obj && nux_id_object(obj) == NUX_SHELL_ID) {
        NUX_FACE *f0 = static_cast<NUX_SHELL *>(obj)->face0, *f = f0;
        do {
            out.push_back(f->srf);
            f = f->next;
        } while (f && f != f0);
    }
    return out;
}

// Point at fraction f of a curve's domain.
void nuxdragtest_frac(void *obj, double f, double *P)
{
    double dom[2];
    ASSERT_EQ(nux_domain(obj, dom), 0);
    ASSERT_GE(nux_eval1_0(dom[0] + f * (dom[1] - dom[0]), obj, P), 0);
}

TEST_F(NuxDragTest, ProfileParameterOnTheRail)
{
    void *rail = nuxdragtest_line(0, 0, 0, 10, 0, 0, false);
    void *rail_bs = nuxdragtest_line(0, 0, 0, 10, 0, 0, true);
    void *cross = nuxdragtest_line(4, -1, 0, 4, 1, 0, false);
    void *cross_bs = nuxdragtest_line(4, -1, 0, 4, 1, 0, true);
    void *away = nuxdragtest_line(4, 1, 0, 4, 2, 0, false);
    void *along = nuxdragtest_line(2, 0, 0, 5, 0, 0, false);
    // Trimming edges over copies of the rail, one reversed.
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, nux_crv_copy(static_cast<NUX_CURVE *>(rail), nullptr), 0.0,
                               0, -1, 0, nullptr, 0.0, nullptr);
    NUX_TEDGE *te_rev = nux_bld_te(nullptr, nullptr, nullptr,
                                   nux_crv_copy(static_cast<NUX_CURVE *>(rail), nullptr), 0.0, 1, -1, 0, nullptr, 0.0,
                                   nullptr);
    ASSERT_NE(te, nullptr);
    ASSERT_NE(te_rev, nullptr);
    struct Case {
        const char *what;
        void *rail, *profile;
        int code;
        double t;
    } cases[] = {
        {"curves", rail, cross, 0, 4.0},
        {"spline profile", rail, cross_bs, 0, 4.0},
        {"spline rail", rail_bs, cross, 0, 4.0},
        {"edge rail", te, cross, 0, 4.0},
        {"reversed edge rail", te_rev, cross, 0, -6.0}, // the reversed copy runs over [-10, 0]
        {"no meeting", rail, away, -1, 0.0},
        {"along the rail", rail, along, -2, 0.0},
        {"null rail", nullptr, cross, -1, 0.0},
        {"null profile", rail, nullptr, -1, 0.0},
    };
    for (const Case &c : cases) {
        double t = -99.0;
        EXPECT_EQ(nux_drag_profile_param(c.rail, c.profile, &t), c.code) << c.what;
        if (c.code == 0) {
            EXPECT_NEAR(t, c.t, 1e-6) << c.what;
        }
    }
    EXPECT_EQ(nux_drag_profile_param(rail, cross, nullptr), -1);
    for (void *o : {rail, rail_bs, cross, cross_bs, away, along, static_cast<void *>(te), static_cast<void *>(te_rev)})
        nuxdragtest_free(o);
}

TEST_F(NuxDragTest, BadArgumentsOfTheWholeDrag)
{
    void *rail = nuxdragtest_line(0, 0, 0, 10, 0, 0, false);
    void *prof = nuxdragtest_line(0, 0, 0, 0, 1, 0, false);
    void *away = nuxdragtest_line(5, 1, 0, 5, 2, 0, false);
    void *along = nuxdragtest_line(2, 0, 0, 5, 0, 0, false);
    std::vector<void *> many(101, prof);
    void *two_away[2] = {prof, away};
    void *two_along[2] = {prof, along};
    void *one_null[2] = {prof, nullptr};
    struct Case {
        const char *what;
        void *r1, *r2;
        int count;
        void **profiles;
        int code;
    } cases[] = {
        {"no profile array", rail, nullptr, 1, nullptr, -2},
        {"count 0", rail, nullptr, 0, many.data(), -2},
        {"101 profiles", rail, nullptr, 101, many.data(), -2},
        {"a null profile", rail, nullptr, 2, one_null, -2},
        {"no rail", nullptr, nullptr, 1, many.data(), -3},
        {"a profile missing the rail", rail, nullptr, 2, two_away, -1},
        {"a profile along the rail", rail, nullptr, 2, two_along, -2},
    };
    for (const Case &c : cases) {
        void *res = reinterpret_cast<void *>(&rail); // must be cleared
        EXPECT_EQ(Nux_constr_srf_drag(c.r1, c.r2, c.count, c.profiles, &res), c.code) << c.what;
        EXPECT_EQ(res, nullptr) << c.what;
    }
    EXPECT_EQ(Nux_constr_srf_drag(rail, nullptr, 1, many.data(), nullptr), -1);
    // The rails ranges may be absent, profiles and rails may not.
    void *piece = nullptr;
    EXPECT_EQ(nux_drag_piece(nullptr, nullptr, nullptr, nullptr, prof, nullptr, &piece), -1);
    EXPECT_EQ(nux_drag_piece(rail, nullptr, nullptr, nullptr, nullptr, nullptr, &piece), -1);
    EXPECT_EQ(piece, nullptr);
    // A profile crossing the rail in its middle meets no rail end.
    void *mid = nuxdragtest_line(5, -1, 0, 5, 1, 0, false);
    EXPECT_EQ(nux_drag_piece(rail, nullptr, nullptr, nullptr, mid, nullptr, &piece), -4);
    for (void *o : {rail, prof, away, along, mid})
        nuxdragtest_free(o);
}

// One profile along a straight rail: the profile is translated, the
// surface is the extrusion.
TEST_F(NuxDragTest, OneProfileAlongAStraightRailExtrudes)
{
    void *rail = nuxdragtest_line(0, 0, 0, 10, 0, 0, false);
    const double A[3] = {0, 0, 0}, B[3] = {0, 1, 1}, C[3] = {0, 2, 0};
    void *prof = nuxdragtest_arc(A, B, C);
    ASSERT_NE(prof, nullptr);
    void *res = nullptr;
    ASSERT_EQ(Nux_constr_srf_drag(rail, nullptr, 1, &prof, &res), 0);
    ASSERT_NE(res, nullptr);
    ASSERT_EQ(nux_id_object(res), NUX_SURFACE_ID);
    double dom[4];
    ASSERT_EQ(nux_domain(res, dom), 0);
    for (double u : {0.0, 0.3, 0.7, 1.0})
        for (double v : {0.0, 0.25, 0.5, 1.0}) {
            double S[3], P[3];
            nuxdragtest_at(res, dom[0] + u * (dom[2] - dom[0]), dom[1] + v * (dom[3] - dom[1]), S);
            nuxdragtest_frac(prof, v, P);
            EXPECT_NEAR(S[0], 10.0 * u, 1e-6) << u << " " << v;
            EXPECT_NEAR(S[1], P[1], 1e-6) << u << " " << v;
            EXPECT_NEAR(S[2], P[2], 1e-6) << u << " " << v;
        }
    nuxdragtest_free(res);
    nuxdragtest_free(rail);
    nuxdragtest_free(prof);
}

// Along a quarter circle the profile turns with the rail's tangent: it
// starts pointing out along x and ends pointing out along y.
TEST_F(NuxDragTest, OneProfileTurnsWithTheRail)
{
    const double R0[3] = {5, 0, 0}, Rm[3] = {5 / std::sqrt(2.0), 5 / std::sqrt(2.0), 0}, R1[3] = {0, 5, 0};
    void *rail = nuxdragtest_arc(R0, Rm, R1);
    const double P0[3] = {5, 0, 0}, Pm[3] = {5.5, 0, 0.5}, P1[3] = {6, 0, 0};
    void *prof = nuxdragtest_arc(P0, Pm, P1);
    ASSERT_NE(rail, nullptr);
    ASSERT_NE(prof, nullptr);
    void *res = nullptr;
    ASSERT_EQ(nux_drag_piece(rail, nullptr, nullptr, nullptr, prof, nullptr, &res), 0);
    ASSERT_NE(res, nullptr);
    double dom[4];
    ASSERT_EQ(nux_domain(res, dom), 0);
    for (double v : {0.0, 0.5, 1.0}) {
        double S0[3], S1[3], P[3];
        const double vv = dom[1] + v * (dom[3] - dom[1]);
        nuxdragtest_at(res, dom[0], vv, S0);
        nuxdragtest_at(res, dom[2], vv, S1);
        nuxdragtest_frac(prof, v, P);
        // The start is the profile, the end the profile turned a quarter
        // about z and moved to (0, 5, 0).
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(S0[k], P[k], 1e-6) << v;
        EXPECT_NEAR(S1[0], -P[1], 1e-6) << v;
        EXPECT_NEAR(S1[1], P[0], 1e-6) << v;
        EXPECT_NEAR(S1[2], P[2], 1e-6) << v;
    }
    // The rail side stays on the rail.
    for (double u : {0.25, 0.5, 0.75}) {
        double S[3];
        nuxdragtest_at(res, dom[0] + u * (dom[2] - dom[0]), dom[1], S);
        EXPECT_NEAR(std::hypot(S[0], S[1]), 5.0, 1e-6) << u;
        EXPECT_NEAR(S[2], 0.0, 1e-6) << u;
    }
    // Halfway the profile is carried half a turn: its top lies above the
    // point halfway out along the bisector.
    double S[3];
    nuxdragtest_at(res, dom[0] + 0.5 * (dom[2] - dom[0]), dom[1] + 0.5 * (dom[3] - dom[1]), S);
    EXPECT_NEAR(std::hypot(S[0], S[1]), 5.5, 0.02);
    EXPECT_NEAR(S[0], S[1], 0.02);
    EXPECT_NEAR(S[2], 0.5, 0.02);
    nuxdragtest_free(res);
    nuxdragtest_free(rail);
    nuxdragtest_free(prof);
}

// Between diverging rails the carried profile widens with them: the middle
// section is the profile scaled by the frame width, 1.5 times as high.
TEST_F(NuxDragTest, TwoRailsScaleTheProfile)
{
    void *r1 = nuxdragtest_line(0, 0, 0, 10, 0, 0, true);
    void *r2 = nuxdragtest_line(0, 2, 0, 10, 4, 0, true);
    const double A[3] = {0, 0, 0}, B[3] = {0, 1, 1}, C[3] = {0, 2, 0};
    void *prof = nuxdragtest_arc(A, B, C);
    void *res = nullptr;
    ASSERT_EQ(nux_drag_piece(r1, nullptr, r2, nullptr, prof, nullptr, &res), 0);
    double dom[4];
    ASSERT_EQ(nux_domain(res, dom), 0);
    double S[3], E[3];
    nuxdragtest_at(res, dom[2], dom[1] + 0.5 * (dom[3] - dom[1]), E);
    EXPECT_NEAR(E[2], 2.0, 1e-6); // the end profile, twice as wide and high
    nuxdragtest_at(res, dom[0] + 0.5 * (dom[2] - dom[0]), dom[1] + 0.5 * (dom[3] - dom[1]), S);
    EXPECT_NEAR(S[2], 1.5, 0.01);
    EXPECT_NEAR(S[0], 5.0, 0.05);
    EXPECT_NEAR(S[1], 1.5, 0.05);
    // The far side runs on rail 2.
    nuxdragtest_at(res, dom[0] + 0.5 * (dom[2] - dom[0]), dom[3], S);
    EXPECT_NEAR(S[0], 5.0, 1e-6);
    EXPECT_NEAR(S[1], 3.0, 1e-6);
    // Rail 2 alone (rail 1 missing) gives the same sheet reversed in v.
    void *rev = nullptr;
    void *prof_on_r2 = nuxdragtest_arc(C, B, A);
    ASSERT_EQ(nux_drag_piece(nullptr, nullptr, r2, nullptr, prof_on_r2, nullptr, &rev), 0);
    ASSERT_NE(rev, nullptr);
    double rdom[4];
    ASSERT_EQ(nux_domain(rev, rdom), 0);
    EXPECT_NEAR(rdom[3] - rdom[1], 1.0, 1e-12);
    EXPECT_LE(rdom[3], 1e-12);
    nuxdragtest_free(rev);
    nuxdragtest_free(prof_on_r2);
    nuxdragtest_free(res);
    nuxdragtest_free(r1);
    nuxdragtest_free(r2);
    nuxdragtest_free(prof);
}

// A closed rail: an open profile sweeps a band (the second rail is fitted
// to the profile's end carried round), a closed profile a torus.
TEST_F(NuxDragTest, ClosedRailSweeps)
{
    double C[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    const double X[3] = {1, 0, 0};
    void *rail = nux_bs_carc_ang(C, N, 5.0, X, 0.0, 6.283185307179586, 3);
    ASSERT_NE(rail, nullptr);
    double R0[3];
    double rdom[2];
    ASSERT_EQ(nux_domain(rail, rdom), 0);
    ASSERT_GE(nux_eval1_0(rdom[0], rail, R0), 0);
    ASSERT_NEAR(R0[0], 5.0, 1e-9);
    ASSERT_NEAR(R0[1], 0.0, 1e-9);

    void *up = nuxdragtest_line(5, 0, 0, 5, 0, 1, true);
    void *band = nullptr;
    ASSERT_EQ(Nux_constr_srf_drag(rail, nullptr, 1, &up, &band), 0);
    const std::vector<void *> bands = nuxdragtest_surfaces(band);
    ASSERT_FALSE(bands.empty());
    double dom[4];
    for (void *srf : bands) {
        ASSERT_EQ(nux_domain(srf, dom), 0);
        for (int i = 0; i <= 8; ++i)
            for (double v : {0.0, 0.5, 1.0}) {
                double S[3];
                nuxdragtest_at(srf, dom[0] + i * (dom[2] - dom[0]) / 8, dom[1] + v * (dom[3] - dom[1]), S);
                EXPECT_NEAR(std::hypot(S[0], S[1]), 5.0, 1e-6) << i << " " << v;
                EXPECT_NEAR(S[2], v, 1e-6) << i << " " << v;
            }
    }

    // Profile: the circle of radius 1 about (6, 0, 0) in the xz plane,
    // starting on the rail.
    double Cp[3] = {6, 0, 0}, Np[3] = {0, 1, 0};
    const double Xp[3] = {5, 0, 0};
    void *ring = nux_bs_carc_ang(Cp, Np, 1.0, Xp, 0.0, 6.283185307179586, 3);
    ASSERT_NE(ring, nullptr);
    void *torus = nullptr;
    ASSERT_GE(Nux_constr_srf_drag(rail, nullptr, 1, &ring, &torus), 0);
    ASSERT_NE(torus, nullptr);
    const std::vector<void *> tori = nuxdragtest_surfaces(torus);
    ASSERT_FALSE(tori.empty());
    for (void *srf : tori) {
        ASSERT_EQ(nux_domain(srf, dom), 0);
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                double S[3];
                nuxdragtest_at(srf, dom[0] + i * (dom[2] - dom[0]) / 8, dom[1] + j * (dom[3] - dom[1]) / 8, S);
                EXPECT_NEAR(std::hypot(std::hypot(S[0], S[1]) - 6.0, S[2]), 1.0, 0.05) << i << " " << j;
            }
    }
    // Two profiles on a closed rail make no piece.
    void *piece = nullptr;
    EXPECT_EQ(nux_drag_piece(rail, nullptr, nullptr, nullptr, up, up, &piece), -2);
    for (void *o : {rail, up, band, ring, torus})
        nuxdragtest_free(o);
}

// Several profiles: pieces between neighbours merged along the rails; a
// kink between pieces gives a shell; a failing later piece leaves the
// pieces before it with code 1.
TEST_F(NuxDragTest, SeveralProfilesMerge)
{
    void *r1 = nuxdragtest_line(0, 0, 0, 10, 0, 0, false);
    void *r2 = nuxdragtest_line(0, 2, 0, 10, 2, 0, false);
    auto arc_at = [](double x, double h) {
        const double A[3] = {x, 0, 0}, B[3] = {x, 1, h}, C[3] = {x, 2, 0};
        return nuxdragtest_arc(A, B, C);
    };
    void *same[3] = {arc_at(0, 1), arc_at(5, 1), arc_at(10, 1)};
    void *res = nullptr;
    ASSERT_EQ(Nux_constr_srf_drag(r1, r2, 3, same, &res), 0);
    ASSERT_NE(res, nullptr);
    ASSERT_EQ(nux_id_object(res), NUX_SURFACE_ID);
    int nu = 0, nv = 0;
    ASSERT_GE(nux_span2_count(res, &nu, &nv), 0);
    EXPECT_GE(nu, 2);
    double dom[4];
    ASSERT_EQ(nux_domain(res, dom), 0);
    for (double u : {0.1, 0.5, 0.9})
        for (double v : {0.2, 0.5}) {
            double S[3], P[3];
            nuxdragtest_at(res, dom[0] + u * (dom[2] - dom[0]), dom[1] + v * (dom[3] - dom[1]), S);
            nuxdragtest_frac(same[0], v, P);
            EXPECT_NEAR(S[0], 10.0 * u, 1e-6);
            EXPECT_NEAR(S[1], P[1], 1e-6);
            EXPECT_NEAR(S[2], P[2], 1e-6);
        }
    nuxdragtest_free(res);

    // Heights 1, 2, 1: the middle section passes through the taller
    // profile, and the ridge there is a kink.
    void *varied[3] = {arc_at(0, 1), arc_at(5, 2), arc_at(10, 1)};
    ASSERT_EQ(Nux_constr_srf_drag(r1, r2, 3, varied, &res), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(nux_id_object(res), NUX_SHELL_ID);
    nuxdragtest_free(res);

    // The third profile crosses both rails away from its ends: its piece
    // does not close up, the first piece comes back alone.
    void *bad[3] = {arc_at(0, 1), arc_at(5, 1), nuxdragtest_line(10, -1, 0, 10, 3, 0, true)};
    ASSERT_EQ(Nux_constr_srf_drag(r1, r2, 3, bad, &res), 1);
    ASSERT_NE(res, nullptr);
    ASSERT_EQ(nux_id_object(res), NUX_SURFACE_ID);
    ASSERT_EQ(nux_domain(res, dom), 0);
    double S[3];
    nuxdragtest_at(res, dom[2], dom[1], S);
    EXPECT_NEAR(S[0], 5.0, 1e-6);
    nuxdragtest_free(res);

    for (void *o : {r1, r2})
        nuxdragtest_free(o);
    for (void **set : {same, varied, bad})
        for (int i = 0; i < 3; ++i)
            nuxdragtest_free(set[i]);
}

// Two different profiles between two curved rails: the piece runs from the
// first profile to the second, its sections blending the two carried along
// the rails.
TEST_F(NuxDragTest, TwoProfilesBlendAlongCurvedRails)
{
    const double s2 = std::sqrt(0.5);
    const double A0[3] = {5, 0, 0}, Am[3] = {5 * s2, 5 * s2, 0}, A1[3] = {0, 5, 0};
    const double B0[3] = {7, 0, 0}, Bm[3] = {7 * s2, 7 * s2, 0}, B1[3] = {0, 7, 0};
    void *r1 = nuxdragtest_arc(A0, Am, A1), *r2 = nuxdragtest_arc(B0, Bm, B1);
    const double P0[3] = {5, 0, 0}, Pm[3] = {6, 0, 1}, P1[3] = {7, 0, 0};
    const double Q0[3] = {0, 5, 0}, Qm[3] = {0, 6, 2}, Q1[3] = {0, 7, 0};
    void *low = nuxdragtest_arc(P0, Pm, P1), *high = nuxdragtest_arc(Q0, Qm, Q1);
    void *res = nullptr;
    ASSERT_EQ(nux_drag_piece(r1, nullptr, r2, nullptr, low, high, &res), 0);
    double dom[4];
    ASSERT_EQ(nux_domain(res, dom), 0);
    auto at = [&](double u, double v, double *S) {
        nuxdragtest_at(res, dom[0] + u * (dom[2] - dom[0]), dom[1] + v * (dom[3] - dom[1]), S);
    };
    double S[3];
    at(0.0, 0.5, S);
    EXPECT_NEAR(S[2], 1.0, 1e-6); // the first profile's top
    at(1.0, 0.5, S);
    EXPECT_NEAR(S[2], 2.0, 1e-6); // the second profile's top
    // The sides stay on the rails.
    for (double u : {0.25, 0.5, 0.75}) {
        at(u, 0.0, S);
        EXPECT_NEAR(std::hypot(S[0], S[1]), 5.0, 1e-6);
        at(u, 1.0, S);
        EXPECT_NEAR(std::hypot(S[0], S[1]), 7.0, 1e-6);
    }
    // Halfway the section is half one profile, half the other, over the
    // bisector between the rails.
    at(0.5, 0.5, S);
    EXPECT_NEAR(S[0], S[1], 0.02);
    EXPECT_NEAR(std::hypot(S[0], S[1]), 6.0, 0.05);
    EXPECT_NEAR(S[2], 1.5, 0.05);
    for (void *o : {res, r1, r2, low, high})
        nuxdragtest_free(o);
}

} // namespace
