// Conversion of meeting points into face-face data: ends of curves and
// trimming edges, the transversal direction of two faces, directions in a
// surface's parameters, and the points of one vertex id made to coincide.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"

namespace {

struct NuxFfxTef2ffTest : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SPLINE *tef2fftest_line(double t0, double t1, int dim)
{
    std::vector<double> pts(2 * dim, 0.0);
    pts[dim] = 1.0;
    return nuxtest::make_spline(1, {t0, t1}, pts, dim, false);
}

TEST_F(NuxFfxTef2ffTest, AtVEdgeTellsEndsWithinKnotTolerance)
{
    NUX_SPLINE *c = tef2fftest_line(2.0, 5.0, 3);
    const double k = NUX_tol_knot;
    const struct {
        double t;
        int want;
    } cases[] = {{2.0 + 0.5 * k, -1}, {1.0, -1}, {2.0 + 1e-6, 0}, {3.5, 0},
                 {5.0 - 1e-6, 0},     {5.0 - 0.5 * k, 1}, {6.0, 1}};
    for (const auto &c0 : cases)
        EXPECT_EQ(nux_at_V_edge(c0.t, c), c0.want) << c0.t;
    EXPECT_EQ(nux_at_V_edge(3.0, nullptr), 2);
    void *o = c;
    nux_delete(&o);
}

TEST_F(NuxFfxTef2ffTest, AtVTedgePrefersTheThreeDCurveOwnOrTwins)
{
    // pedge over [0, 1], 3D edge over [0, 4]: the 3D parameter decides.
    NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, tef2fftest_line(0.0, 4.0, 3), 0.0, 0, -1, 1,
                               tef2fftest_line(0.0, 1.0, 2), 0.0, nullptr);
    NUX_TEDGE *tw = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 1, -1, 1, tef2fftest_line(-4.0, 0.0, 2),
                               0.0, te);
    te->twin = tw;
    NUX_TEDGE *bare = nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 0, -1, 1, tef2fftest_line(0.0, 1.0, 2),
                                 0.0, nullptr);
    EXPECT_EQ(nux_at_V_tedge(1.0, te), 0);
    EXPECT_EQ(nux_at_V_tedge(4.0, te), 1);
    EXPECT_EQ(nux_at_V_tedge(0.0, te), -1);
    // The twin has no 3D edge of its own and reads te's.
    EXPECT_EQ(nux_at_V_tedge(1.0, tw), 0);
    EXPECT_EQ(nux_at_V_tedge(4.0, tw), 1);
    // Without any 3D edge the pedge decides.
    EXPECT_EQ(nux_at_V_tedge(1.0, bare), 1);
    EXPECT_EQ(nux_at_V_tedge(0.5, bare), 0);
    EXPECT_EQ(nux_at_V_tedge(0.5, nullptr), 2);
    te->twin = nullptr;
    tw->twin = nullptr;
    for (NUX_TEDGE *e : {te, tw, bare}) {
        void *o = e;
        nux_delete(&o);
    }
}

TEST_F(NuxFfxTef2ffTest, SetDirFfxCrossDirectionOrParallelSign)
{
    const struct {
        double N1[3], N2[3];
        int want;
        double D[3];
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, 0, {0, 1, 0}},
        {{0, 0, 3}, {2, 0, 0}, 0, {0, 1, 0}},  // lengths do not matter
        {{1, 0, 0}, {0, 0, 1}, 0, {0, -1, 0}}, // order does
        {{0, 0, 1}, {0, 0, 1}, 1, {0, 0, 0}},
        {{0, 0, 1}, {1e-10, 0, 1}, 1, {0, 0, 0}}, // within the parallel tolerance
        {{0, 0, 1}, {0, 0, -2}, -1, {0, 0, 0}},
        {{0, 0, 1}, {1e-20, 0, 0}, 2, {0, 0, 0}}, // negligible normal
        {{0, 0, 0}, {0, 0, 0}, 2, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        double D[3] = {7, 7, 7};
        EXPECT_EQ(nux_set_dir_ffx(c.N1, c.N2, D), c.want) << c.N2[0] << " " << c.N2[2];
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(D[k], c.D[k], 1e-14);
    }
    // Slightly off parallel beyond the tolerance still gives a unit direction.
    const double N1[3] = {0, 0, 1}, N2[3] = {1e-6, 0, 1};
    double D[3];
    EXPECT_EQ(nux_set_dir_ffx(N1, N2, D), 0);
    EXPECT_NEAR(D[1], 1.0, 1e-12);
}

TEST_F(NuxFfxTef2ffTest, SetPdirFfxMatchesTheDirectionInParameters)
{
    const struct {
        int rev;
        double V[3], Su[3], Sv[3];
        int want;
        double out[2];
    } cases[] = {
        {0, {0, 1, 0}, {1, 0, 0}, {0, 2, 0}, 0, {0, 1}},
        {1, {0, 1, 0}, {1, 0, 0}, {0, 2, 0}, 0, {0, -1}},
        // Image (du, 2 dv) along (1, 1): (du, dv) along (2, 1).
        {0, {1, 1, 0}, {1, 0, 0}, {0, 2, 0}, 0, {2 / std::sqrt(5.0), 1 / std::sqrt(5.0)}},
        // Skew partials: the image still runs along V.
        {0, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, 0, {-1 / std::sqrt(2.0), 1 / std::sqrt(2.0)}},
        // Su vanishes: along Sv by the sign of V . Sv.
        {0, {0, -3, 0}, {0, 0, 0}, {0, 1, 0}, 0, {0, -1}},
        // Parallel partials: along Su by the sign of V . Su.
        {0, {-1, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0, {-1, 0}},
        {1, {-1, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0, {1, 0}},
    };
    for (const auto &c : cases) {
        double out[2] = {9, 9};
        int err = 5;
        EXPECT_EQ(nux_set_pdir_ffx(c.rev, c.V, c.Su, c.Sv, out, &err), c.want);
        EXPECT_EQ(err, 0);
        EXPECT_NEAR(out[0], c.out[0], 1e-14);
        EXPECT_NEAR(out[1], c.out[1], 1e-14);
    }
    // No direction to form: V normal to the surface, or no partials at all.
    const double Z[3] = {0, 0, 1}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, O[3] = {0, 0, 0};
    double out[2];
    int err = 5;
    EXPECT_EQ(nux_set_pdir_ffx(0, Z, X, Y, out, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(nux_set_pdir_ffx(0, X, O, O, out, &err), 2);
}

NUX_FFXD *tef2fftest_datum(int vid, double x, double y)
{
    const double P[3] = {x, y, 0.0}, D[3] = {1.0, 0.0, 0.0};
    NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D, -2, 0, nullptr, nullptr, nullptr, nullptr, 0, 0,
                               nullptr, nullptr, 0.0, 0.0, 0, 0);
    nux_ffxd_set_vid(d, 0, vid);
    nux_ffxd_set_vid(d, 1, vid);
    return d;
}

TEST_F(NuxFfxTef2ffTest, VertexIdPointsCoincideAcrossPairsAndIdGaps)
{
    int fA = 0, fB = 0, fC = 0;
    NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
    // Id 1 in two pairs, id 3 with no id 2 before it, and a datum without id.
    NUX_FFXD *a1 = tef2fftest_datum(1, 0.0, 0.0), *b1 = tef2fftest_datum(1, 2.0, 0.0),
             *c1 = tef2fftest_datum(1, 1.0, 3.0);
    NUX_FFXD *a3 = tef2fftest_datum(3, 5.0, 5.0), *b3 = tef2fftest_datum(3, 5.0, 7.0);
    NUX_FFXD *z = tef2fftest_datum(0, 9.0, 9.0);
    ASSERT_EQ(nux_ffxd_add(&fA, &fB, a1, h), 0);
    ASSERT_EQ(nux_ffxd_add(&fA, &fB, a3, h), 0);
    ASSERT_EQ(nux_ffxd_add(&fA, &fC, b1, h), 0);
    ASSERT_EQ(nux_ffxd_add(&fA, &fC, z, h), 0);
    ASSERT_EQ(nux_ffxd_add(&fA, &fC, c1, h), 0);
    ASSERT_EQ(nux_ffxd_add(&fA, &fC, b3, h), 0);
    EXPECT_EQ(nux_ffxh_vid_coincide(h), 2);
    for (NUX_FFXD *d : {a1, b1, c1}) {
        EXPECT_DOUBLE_EQ(d->P1[0], 1.0);
        EXPECT_DOUBLE_EQ(d->P1[1], 1.0);
    }
    for (NUX_FFXD *d : {a3, b3}) {
        EXPECT_DOUBLE_EQ(d->P1[0], 5.0);
        EXPECT_DOUBLE_EQ(d->P1[1], 6.0);
    }
    EXPECT_EQ(z->P1[0], 9.0);
    EXPECT_EQ(nux_ffxh_vid_coincide(nullptr), 0);
    nux_db_ffxdh(&h);
}

} // namespace
