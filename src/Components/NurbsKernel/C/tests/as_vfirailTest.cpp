// Rails of the variable fillet and its trimmed face.
#include <gtest/gtest.h>

#include "NurbsKernel/C/varfillets/as_vfi.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "as_vfiTestUtil.h"

namespace {

struct VfiRail : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// The sections are freed once the fit is done, and the caller owns the returned surface. A failed
// fit comes back as null.
NUX_SURFACE *vfirail_test_fillet(vfitest::RightAngle &g)
{
    as_vfi_xse *head = vfitest::sections(g.ring, g.lw, {0.0, 0.5, 1.0});
    int st = 0;
    NUX_SURFACE *s = as_vfi_fit_srf(g.ring, g.lw, 3, 1, head, head, head->prev, 1e-6, 1e-4, 0.0, &st);
    as_vfi_db_xse_loop(&head);
    return s;
}

TEST_F(VfiRail, WholePlanesGetOneRailEachOverTheFilletsRange)
{
    // The planes run from x = -1 to 2 while the sections cover only 0 to 1, so a rail that
    // followed the whole plane would fail the range checks below.
    vfitest::RightAngle g(0.3, 0.3, 1.0, -1.0, 2.0, 2.0);
    NUX_SURFACE *s = vfirail_test_fillet(g);
    ASSERT_NE(s, nullptr);
    for (int side = 0; side < 2; ++side) {
        int st = 9;
        as_vfi_rail_rec *r = as_vfi_rail(side, s, g.ring, 1e-6, &st);
        EXPECT_EQ(st, 0);
        ASSERT_NE(r, nullptr) << side;
        // A record that is its own successor is a ring of one, so the rail was not split.
        EXPECT_EQ(r->next, r);
        EXPECT_EQ(r->obj, side == 0 ? (void *)g.floor : (void *)g.wall);
        double d[2], pd[2];
        ASSERT_EQ(nux_domain(r->crv, d), 0);
        ASSERT_EQ(nux_domain(r->pcrv, pd), 0);
        EXPECT_NEAR(d[0], 0.0, 1e-9);
        EXPECT_NEAR(d[1], 1.0, 1e-9);
        // The parameter curve must share the rail's range closely, since the loop below evaluates
        // both at the same t.
        EXPECT_NEAR(pd[0], d[0], 1e-12);
        EXPECT_NEAR(pd[1], d[1], 1e-12);
        // The rail and its parameter curve meet at equal parameters.
        NUX_SURFACE *P = side == 0 ? g.floor : g.wall;
        for (double t : {0.1, 0.5, 0.9}) {
            double X[4], uv[2], Y[4];
            nux_eval1_0(t, r->crv, X);
            nux_eval1_0(t, r->pcrv, uv);
            nux_eval2_0(uv[0], uv[1], P, Y);
            EXPECT_LT(vfitest::dist(X, Y), 1e-6) << side << " " << t;
        }
        // The fillet lies between the rails and the planes' common edge, on
        // the right of both parameter curves.
        EXPECT_EQ(r->orient, 1);
        as_vfi_db_rail_loop(&r);
    }
    nux_delete(&s);
}

TEST_F(VfiRail, TrimmedFaceRunsBetweenTheRailRanges)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUX_SURFACE *F = nux_srf_pln(O, X, Y);
    const double a0[3] = {0.2, 0, 0}, a1[3] = {0.9, 0, 0}, b0[3] = {0.1, 1, 0}, b1[3] = {0.8, 1, 0};
    // These rails carry only a 3D curve, with no object and no parameter curve. Their parameter
    // equals x, so their ranges give the u values of the corners.
    as_vfi_rail_rec *r1 = as_vfi_rail_bld(nullptr, nullptr, vfitest::line3(0.2, 0.9, a0, a1), nullptr, 0);
    as_vfi_rail_rec *r2 = as_vfi_rail_bld(nullptr, nullptr, vfitest::line3(0.1, 0.8, b0, b1), nullptr, 0);
    int st = 9;
    NUX_FACE *f = as_vfi_trim(F, r1, r2, 1e-6, &st);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f->srf, F);
    // The plane maps (u, v) to (u, v, 0). The loop follows the first rail from 0.2 to 0.9 at v =
    // 0, crosses to v = 1, returns along the second from 0.8 to 0.1 and closes; the fifth entry
    // repeats the first for the last edge's end.
    const double corners[5][2] = {{0.2, 0}, {0.9, 0}, {0.8, 1}, {0.1, 1}, {0.2, 0}};
    NUX_TEDGE *te = f->ob->te0;
    for (int k = 0; k < 4; ++k, te = te->next) {
        double d[2], S[2], E[2], P[4], Q[4];
        ASSERT_EQ(nux_domain(te->pedge, d), 0);
        nux_eval1_0(d[0], te->pedge, S);
        nux_evalb1_0(d[1], te->pedge, E);
        EXPECT_NEAR(S[0], corners[k][0], 1e-12) << k;
        EXPECT_NEAR(S[1], corners[k][1], 1e-12) << k;
        EXPECT_NEAR(E[0], corners[k + 1][0], 1e-12) << k;
        EXPECT_NEAR(E[1], corners[k + 1][1], 1e-12) << k;
        // Its 3D curve is the image of the parameter curve.
        nux_eval2_0(S[0], S[1], F, P);
        double ed[2];
        ASSERT_EQ(nux_domain(te->edge, ed), 0);
        nux_eval1_0(ed[0], te->edge, Q);
        EXPECT_LT(vfitest::dist(P, Q), 1e-6) << k;
    }
    // After four steps the walk is back at the start, so the loop has exactly four edges.
    EXPECT_EQ(te, f->ob->te0);
    as_vfi_rail_rec *none = nullptr;
    // A missing rail gives no face and status -1. This call must come before the delete below,
    // because F goes away with f.
    EXPECT_EQ(as_vfi_trim(F, r1, none, 1e-6, &st), nullptr);
    EXPECT_EQ(st, -1);
    nux_delete(&f); // takes the surface with it
    as_vfi_db_rail_loop(&r1);
    as_vfi_db_rail_loop(&r2);
}

} // namespace
