// Conversion of meeting points into face-face data: ends of curves and
// trimming edges, the transversal direction of two faces, directions in a
// surface's parameters, and the points of one vertex id made to coincide.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"
#include "nux_topoShellTestUtil.h"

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

// Face A on z = 0 ((u, v) = (x, y)) whose edge along y = 0 lies on face B
// (the plane y = 0, (u, v) = (x, z)); A's collection holds two points of
// that edge, at x = 0.25 and 0.75, whose data on B say the edge runs on B
// between them (run code r).
struct Tef2ffEofFixture {
    NUX_FACE *A, *B;
    NUX_TEDGE *te = nullptr;
    NUX_TEFXDH *hA = nullptr, *hB = nullptr;
    NUX_TEFXDP *p = nullptr, *q = nullptr;
    explicit Tef2ffEofFixture(int r, int c0 = 0)
    {
        const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
        A = nuxshelltest::quad_face(O, X, Y);
        B = nuxshelltest::quad_face(O, X, Z);
        NUX_TEDGE *e = A->ob->te0;
        do {
            double P0[3], P1[3], d[2];
            void *E = nux_edge_of_te(e);
            nux_domain(E, d);
            nux_eval1_0(d[0], E, P0);
            nux_eval1_0(d[1], E, P1);
            if (std::fabs(P0[1]) < 1e-12 && std::fabs(P1[1]) < 1e-12)
                te = e;
            e = e->next;
        } while (e != A->ob->te0);
        NUX_TEFXDP *pts[2];
        const double xs[2] = {0.75, 0.25};
        for (int i = 0; i < 2; ++i) {
            // 3D and pedge parameters of the point by position along the
            // straight edge and pedge.
            const double x = xs[i];
            const double P[3] = {x, 0, 0}, R[4] = {x, 0, 0, 0};
            const double a = tef2fftest_param(nux_edge_of_te(te), x, 3);
            const double b = tef2fftest_param(te->pedge, x, 2);
            const double uv[2] = {x, 0};
            const int ip0[2] = {c0, c0};
            const int ip1[2] = {i == 1 ? 0 : r, i == 1 ? r : 0};
            NUX_TEFXD *dat = nux_bld_tefxd(nullptr, B, uv, ip0, ip1, nullptr, 0.0);
            pts[i] = nux_bld_tefxdp(i == 0 ? nullptr : pts[0], 0, P, R, a, b, 0.0, 0, dat);
        }
        // Ascending along the edge's 3D parameter.
        const bool fwd = pts[1]->a < pts[0]->a;
        p = fwd ? pts[1] : pts[0];
        q = fwd ? pts[0] : pts[1];
        if (!fwd)
            std::swap(p->tefxd0->ip1[0], q->tefxd0->ip1[0]), std::swap(p->tefxd0->ip1[1], q->tefxd0->ip1[1]);
        hA = nux_bld_tefxdh(nux_bld_tefxde(nullptr, te, p));
        hB = nux_bld_tefxdh(nullptr);
    }
    // Parameter where a straight curve of dimension dim has first coordinate x.
    static double tef2fftest_param(void *crv, double x, int dim)
    {
        double d[2], P0[3], P1[3];
        nux_domain(crv, d);
        nux_eval1_0(d[0], crv, P0);
        nux_eval1_0(d[1], crv, P1);
        (void)dim;
        return d[0] + (d[1] - d[0]) * (x - P0[0]) / (P1[0] - P0[0]);
    }
    ~Tef2ffEofFixture()
    {
        nux_db_tefxdh(&hA);
        nux_db_tefxdh(&hB);
        for (NUX_FACE *f : {A, B}) {
            void *o = f;
            nux_delete(&o);
        }
    }
};

TEST_F(NuxFfxTef2ffTest, EdgeOnFaceGivesDataAtBothEndsOfThePiece)
{
    Tef2ffEofFixture F(3);
    ASSERT_NE(F.te, nullptr);
    ASSERT_EQ(F.p->next, F.q);
    NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
    int counter = 4, err = 7;
    NUX_FAFBXD *pair = nux_tef_to_ff_eof(F.hA, F.hB, &counter, h, 0, &err);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(pair->fA, F.A);
    EXPECT_EQ(pair->fB, F.B);
    // New ids continue the counter and go to the points.
    EXPECT_EQ(counter, 6);
    EXPECT_EQ(F.p->i0, 5);
    EXPECT_EQ(F.q->i0, 6);
    NUX_FFXD *d0 = pair->ffxd0, *d1 = d0->next;
    ASSERT_NE(d0, d1);
    ASSERT_EQ(d1->next, d0);
    EXPECT_EQ(nux_ffxd_vid(d0, 0), 5);
    EXPECT_EQ(nux_ffxd_vid(d1, 1), 6);
    // Opposite senses at the two ends, both naming the edge with onA 1.
    EXPECT_EQ(d0->i0, -d1->i0);
    EXPECT_EQ(std::abs(d0->i0), 2);
    for (NUX_FFXD *d : {d0, d1}) {
        EXPECT_EQ(d->te1, F.te);
        EXPECT_EQ(d->i4, 1);
        EXPECT_EQ(d->i5, 0);
        EXPECT_EQ(d->i1, 0);
        // D along the edge (the x axis); its image on B along B's u.
        EXPECT_NEAR(std::fabs(d->P2[0]), 1.0, 1e-12);
        EXPECT_NEAR(std::fabs(d->uv[3][0]), 1.0, 1e-12);
        EXPECT_NEAR(d->uv[3][1], 0.0, 1e-12);
        EXPECT_NEAR(std::fabs(d->uv[2][0]), 1.0, 1e-12);
    }
    EXPECT_NEAR(d0->P1[0], F.p->P[0], 1e-15);
    EXPECT_NEAR(d1->P1[0], F.q->P[0], 1e-15);
    nux_db_ffxdh(&h);
}

TEST_F(NuxFfxTef2ffTest, EdgeOnFaceTurnedOverForTheOtherFace)
{
    Tef2ffEofFixture F(3);
    NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
    int counter = 0, err = 0;
    NUX_FAFBXD *pair = nux_tef_to_ff_eof(F.hA, F.hB, &counter, h, 1, &err);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->fA, F.B);
    EXPECT_EQ(pair->fB, F.A);
    // A's edge is now teB of B's view.
    EXPECT_EQ(pair->ffxd0->te2, F.te);
    nux_db_ffxdh(&h);
}

TEST_F(NuxFfxTef2ffTest, EdgeOnFaceNeedsMatchingRunCodes)
{
    // Run code 4 along an edge of B counts only when that edge has its own
    // 3D curve; here it names none, and code 1 is a crossing, not a run.
    for (int r : {4, 1}) {
        Tef2ffEofFixture F(r);
        NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
        int counter = 0, err = 0;
        EXPECT_EQ(nux_tef_to_ff_eof(F.hA, F.hB, &counter, h, 0, &err), nullptr) << r;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(counter, 0);
        nux_db_ffxdh(&h);
    }
    // The point after the piece must say the run arrives there.
    Tef2ffEofFixture F(3);
    F.q->tefxd0->ip1[0] = 0;
    NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
    int counter = 0, err = 0;
    EXPECT_EQ(nux_tef_to_ff_eof(F.hA, F.hB, &counter, h, 0, &err), nullptr);
    nux_db_ffxdh(&h);
}

} // namespace
