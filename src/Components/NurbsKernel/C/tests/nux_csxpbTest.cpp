// Curve/surface intersection on free-form surfaces: the point-on-patch
// test (and the surface class's point-on slot that uses it), the records of
// one piece against one patch (snapping, merging, side marks), the
// capsule/slab classes of the interior search, its deepest level and abort
// poll, and the whole road through the driver on bicubic surfaces,
// including a seeded property check against dense sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_csxpb.h"
#include "NurbsKernel/C/intersect/nux_ply.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/patches/nux_biply.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_ptsply.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct CsxPb : ::testing::Test {
    void SetUp() override { nux_init(); }
};

using nuxtest::Curve;
using nuxtest::HeldSrf;

// Clamped uniform knots of degree 3 and n spans over [0, n] as the
// builders take them, and the Greville abscissa of control point i.
std::vector<double> csxpb_knots(int n)
{
    std::vector<double> k = {0, 0};
    for (int i = 0; i <= n; ++i)
        k.push_back(i);
    k.push_back(n);
    k.push_back(n);
    return k;
}

double csxpb_greville(int n, int i)
{
    std::vector<double> k = {0, 0, 0, 0};
    for (int j = 1; j < n; ++j)
        k.push_back(j);
    for (int j = 0; j < 4; ++j)
        k.push_back(n);
    return (k[i + 1] + k[i + 2] + k[i + 3]) / 3.0;
}

// Bicubic over [0, nu] x [0, nv] with x = u, y = v (scaled by s) and
// heights z(i, j) at the control points.
NUX_SURFACE *csxpb_bicubic(int nu, int nv, const std::function<double(int, int)> &z, double s = 1.0)
{
    return nuxtest::grid_surface(3, 3, nu, nv, 3, csxpb_knots(nu), csxpb_knots(nv), 0,
                                 [&](int i, int j, double *P) {
                                     P[0] = s * csxpb_greville(nu, i);
                                     P[1] = s * csxpb_greville(nv, j);
                                     P[2] = s * z(i, j);
                                 });
}

// A dome over [0, 3]^2: heights of 1 - ((x - 1.5)^2 + (y - 1.5)^2) / 3
// at the control points.
NUX_SURFACE *csxpb_dome()
{
    return csxpb_bicubic(3, 3, [](int i, int j) {
        const double x = csxpb_greville(3, i) - 1.5, y = csxpb_greville(3, j) - 1.5;
        return 1.0 - (x * x + y * y) / 3.0;
    });
}

NUX_SPLINE *csxpb_line(const double *A, const double *B)
{
    return nuxtest::make_spline(1, {0, 1}, {A[0], A[1], A[2], B[0], B[1], B[2]}, 3, false);
}

double csxpb_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// One span of a spline and one bispan of a surface held as piece and
// patch, with their work record.
struct CsxPbPair {
    HeldSrf srf;
    NUX_SPLINE *bs = nullptr;
    NUX_PLY *piece = nullptr;
    NUX_BIPLY *patch = nullptr;
    NUX_PLY_BIPLY w{};
    CsxPbPair(NUX_SPLINE *b, NUX_SURFACE *s, double eps) : srf(s), bs(b)
    {
        int err = 0;
        srf.s->node = srf.s->node0;
        nux_pdat_srf(srf.s, &patch, &err);
        NUX_PLY_SPAN sp = {bs, bs->node0, 0};
        NUX_PLY_SPAN_REF ref = {&sp, nullptr};
        nux_pdat_c_init(&ref, &piece, &err);
        w = NUX_PLY_BIPLY{eps, piece, patch, nullptr};
    }
    ~CsxPbPair()
    {
        nux_db_csxdl_eps(&w.head);
        nux_db_ply(&piece);
        nux_db_biply(&patch);
        nux_delete(&bs);
    }
    CsxPbPair(const CsxPbPair &) = delete;
    CsxPbPair &operator=(const CsxPbPair &) = delete;
    std::vector<NUX_CSXD_EPS *> recs() const { return nuxtest::ring_vec(w.head); }
};

// The driver on a curve and a surface.
struct CsxPbRun {
    Curve c;
    HeldSrf s;
    NUX_XCS_HEADER *h = nullptr;
    int status = -1;
    CsxPbRun(NUX_SPLINE *bs, NUX_SURFACE *srf, double eps) : c(nux_crv_bs(bs)), s(srf)
    {
        h = nux_bld_csxh_eps(c.get(), s.s, eps, nullptr);
    }
    ~CsxPbRun() { nux_db_csxh_eps(&h); }
    CsxPbRun(const CsxPbRun &) = delete;
    CsxPbRun &operator=(const CsxPbRun &) = delete;
    std::vector<NUX_CSXD_EPS *> run()
    {
        nux_x_crv_srf_eps(h, &status);
        return nuxtest::ring_vec(h->csxd0);
    }
};

// Records lie within eps, their points match their parameters, they run
// in t and carry only final marks.
void csxpb_check_recs(const std::vector<NUX_CSXD_EPS *> &recs, NUX_CURVE *c, NUX_SURFACE *s, double eps)
{
    double prev = -HUGE_VAL;
    for (NUX_CSXD_EPS *r : recs) {
        double C[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
        ASSERT_GE(nux_eval_crv_0(r->t, c, C), 0);
        ASSERT_GE(nux_eval_srf_0(r->uv[0], r->uv[1], s, S), 0);
        EXPECT_LE(csxpb_dist(C, S), eps + 1e-9) << "t " << r->t;
        EXPECT_LE(csxpb_dist(C, r->C), 1e-9);
        EXPECT_GE(r->t, prev - NUX_tol_knot);
        prev = r->t;
        for (int m : {r->from, r->to})
            EXPECT_TRUE(m == -2 || m == -1 || m == 0 || m == 1 || m == 2) << "mark " << m;
    }
}

// ---- Point on a patch ----

// One curved bicubic patch over [0, 1]^2.
NUX_SURFACE *csxpb_patch()
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i / 3.0;
        P[1] = j / 3.0;
        P[2] = 0.3 * (i == 1 || i == 2 ? 1 : 0) - 0.2 * (j == 1 ? 1 : 0) + 0.05 * i * j;
    });
}

struct CsxPbPatch {
    HeldSrf srf{csxpb_patch()};
    NUX_BIPLY *patch = nullptr;
    CsxPbPatch()
    {
        int err = 0;
        srf.s->node = srf.s->node0;
        nux_pdat_srf(srf.s, &patch, &err);
    }
    ~CsxPbPatch() { nux_db_biply(&patch); }
    CsxPbPatch(const CsxPbPatch &) = delete;
    CsxPbPatch &operator=(const CsxPbPatch &) = delete;
    // S(u, v) + a N + b Su / |Su|.
    void point(double u, double v, double a, double b, double *P) const
    {
        double S[4], Su[4], Sv[4], N[3];
        nux_eval_srf_1_n(u, v, srf.s, S, Su, Sv, N);
        const double lu = std::sqrt(Su[0] * Su[0] + Su[1] * Su[1] + Su[2] * Su[2]);
        for (int k = 0; k < 3; ++k)
            P[k] = S[k] + a * N[k] + b * Su[k] / lu;
    }
};

TEST_F(CsxPb, PointOnPatchWithinToleranceWithSignedDistance)
{
    CsxPbPatch pp;
    ASSERT_NE(pp.patch, nullptr);
    const double x = 1e-3;
    struct Case {
        const char *name;
        double u, v, above, beside;
        int found;
    };
    const Case cases[] = {
        {"half the tolerance above", 0.3, 0.6, 0.5 * x, 0, 1},
        {"half the tolerance below", 0.7, 0.2, -0.5 * x, 0, 1},
        {"on the patch", 0.5, 0.5, 0, 0, 1},
        {"twice the tolerance above", 0.3, 0.6, 2 * x, 0, 0},
        // The foot would lie beyond u = 0: the iteration ends clamped.
        {"beside the border within x", 0.0, 0.5, 0, -0.5 * x, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double P[3];
        pp.point(c.u, c.v, c.above, c.beside, P);
        NUX_PT_ON_SRF_DATA rec;
        int err = -1;
        EXPECT_EQ(nux_pt_on_sply(P, pp.patch, x, &rec, &err), c.found);
        EXPECT_EQ(err, 0);
        if (c.found) {
            EXPECT_EQ(rec.srf_flag, 1);
            EXPECT_NEAR(rec.uv[0], c.u, 1e-7);
            EXPECT_NEAR(rec.uv[1], c.v, 1e-7);
            EXPECT_NEAR(rec.dist, c.above, 1e-9);
        }
    }
}

TEST_F(CsxPb, PointOnPatchStartsFromGivenEdges)
{
    CsxPbPatch pp;
    const double x = 1e-3;
    // A corner handed in as lying on edges 0 (v = 0) and 3 (u = 0).
    double P[3];
    pp.point(0.0, 0.0, 0, 0, P);
    NUX_PT_ON_BS_DATA e{};
    e.end_hit = 1;
    e.end_t = 0.0;
    NUX_PT_ON_SRF_DATA rec;
    int err = 0;
    EXPECT_EQ(nux_pt_on_sply_ge(P, pp.patch, x, &e, nullptr, nullptr, &e, &rec, &err), 1);
    EXPECT_EQ(rec.u_edge, 1);
    EXPECT_EQ(rec.v_edge, 1);
    EXPECT_EQ(rec.u_val, 0.0);
    EXPECT_EQ(rec.v_val, 0.0);
    EXPECT_EQ(rec.srf_flag, 1);
    EXPECT_NEAR(rec.uv[0], 0.0, 1e-12);
    EXPECT_NEAR(rec.uv[1], 0.0, 1e-12);
    // An interior point of edge 1 (u = 1) at v = 0.4, slightly above.
    pp.point(1.0, 0.4, 0.2 * x, 0, P);
    NUX_PT_ON_BS_DATA e1{};
    e1.in_flag = 1;
    e1.in_t = 0.4;
    EXPECT_EQ(nux_pt_on_sply_ge(P, pp.patch, x, nullptr, &e1, nullptr, nullptr, &rec, &err), 1);
    EXPECT_EQ(rec.srf_flag, 1);
    EXPECT_NEAR(rec.uv[0], 1.0, 1e-12);
    EXPECT_NEAR(rec.uv[1], 0.4, 1e-7);
    EXPECT_NEAR(rec.dist, 0.2 * x, 1e-9);
}

TEST_F(CsxPb, SurfaceClassPointOnFindsPatchPoints)
{
    // The class slot goes through the patch test for one patch and for a
    // surface of several bispans alike.
    HeldSrf one(csxpb_patch()), dome(csxpb_dome());
    struct Case {
        NUX_SURFACE *s;
        double u, v, above;
        int found;
    };
    const Case cases[] = {{one.s, 0.4, 0.7, 2e-4, 1}, {dome.s, 2.3, 0.6, -3e-4, 1}, {dome.s, 1.2, 1.9, 5e-3, 0}};
    for (const Case &c : cases) {
        double S[4], Su[4], Sv[4], N[3], P[3];
        nux_eval_srf_1_n(c.u, c.v, c.s, S, Su, Sv, N);
        for (int k = 0; k < 3; ++k)
            P[k] = S[k] + c.above * N[k];
        double uv[2] = {-1, -1};
        EXPECT_EQ(nux_point_on(c.s, P, 1e-3, uv), c.found) << c.u << " " << c.v;
        if (c.found) {
            EXPECT_NEAR(uv[0], c.u, 1e-7);
            EXPECT_NEAR(uv[1], c.v, 1e-7);
        }
    }
}

// ---- Records of one piece and one patch ----

TEST_F(CsxPb, RecordsSnapToEndsAndMergeAtOnePlace)
{
    const double A[3] = {0.5, 0.5, -1}, B[3] = {0.5, 0.5, 1};
    CsxPbPair pr(csxpb_line(A, B), csxpb_patch(), 1e-6);
    const double k = NUX_tol_knot;
    NUX_CSXD_EPS *r = nux_bld_csxd_pb(&pr.w, 0.3 * k, 1.0 - 0.5 * k, 0.5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->t, 0.0);
    EXPECT_EQ(r->at_t_knot, 1);
    EXPECT_EQ(r->uv[0], 1.0);
    EXPECT_EQ(r->at_u_knot, 1);
    EXPECT_EQ(r->at_v_knot, 0);
    EXPECT_EQ(r->from, NUX_CSX_UNSET);
    EXPECT_EQ(r->to, NUX_CSX_UNSET);
    EXPECT_EQ(nux_csxd_ins_pb(r, &pr.w), 1);
    // Later t goes behind, earlier t becomes the head.
    NUX_CSXD_EPS *b = nux_bld_csxd_pb(&pr.w, 0.6, 0.5, 0.5);
    NUX_CSXD_EPS *a = nux_bld_csxd_pb(&pr.w, -0.0, 0.2, 0.2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(nux_csxd_ins_pb(b, &pr.w), 1);
    EXPECT_EQ(nux_csxd_ins_pb(a, &pr.w), 1);
    auto v = pr.recs();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], a); // goes before the first record of its t or later
    EXPECT_EQ(v[1], r);
    EXPECT_EQ(v[2], b);
    // A record within the knot tolerance merges: its flags add, its marks
    // win unless unset.
    NUX_CSXD_EPS *m = nux_bld_csxd_pb(&pr.w, 0.6 + 0.5 * k, 0.5, 0.5 + 0.5 * k);
    ASSERT_NE(m, nullptr);
    m->parallel = 1;
    m->from = -1;
    m->to = NUX_CSX_UNSET;
    b->to = 1;
    EXPECT_EQ(nux_csxd_ins_pb(m, &pr.w), 0);
    nux_db_csxd_eps(&m);
    EXPECT_EQ(pr.recs().size(), 3u);
    EXPECT_EQ(b->parallel, 1);
    EXPECT_EQ(b->from, -1);
    EXPECT_EQ(b->to, 1);
}

TEST_F(CsxPb, PieceStartingOnPatchGetsEndKnotMark)
{
    // The piece starts on the patch at (0.5, 0.5) and leaves upwards.
    CsxPbPatch pp;
    double S[3];
    pp.point(0.5, 0.5, 0, 0, S);
    const double B[3] = {S[0] + 0.2, S[1], S[2] + 1.0};
    CsxPbPair pr(csxpb_line(S, B), csxpb_patch(), 1e-6);
    int st = -1;
    nux_x_ply_biply_eps(&pr.w, &st);
    EXPECT_EQ(st, 0);
    auto v = pr.recs();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->t, 0.0);
    EXPECT_EQ(v[0]->from, NUX_CSX_ON_END_KNOT);
    EXPECT_EQ(v[0]->to, NUX_CSX_ABOVE_ONE); // judged from one sample towards the end
    EXPECT_NEAR(v[0]->uv[0], 0.5, 1e-7);
    EXPECT_NEAR(v[0]->uv[1], 0.5, 1e-7);
    // Through the driver the end knot becomes the curve's end.
    CsxPbRun run(csxpb_line(S, B), csxpb_patch(), 1e-6);
    auto d = run.run();
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->from, -2);
    EXPECT_EQ(d[0]->to, 1);
}

TEST_F(CsxPb, PieceLyingOnPatchIsWithinBetweenItsEdgeCrossings)
{
    // A flat bicubic patch z = 0.2 and a line in it from edge 3 to edge 1.
    const double A[3] = {-0.5, 0.3, 0.2}, B[3] = {1.5, 0.7, 0.2};
    CsxPbPair pr(csxpb_line(A, B), csxpb_bicubic(1, 1, [](int, int) { return 0.2; }), 1e-6);
    int st = -1;
    nux_x_ply_biply_eps(&pr.w, &st);
    EXPECT_EQ(st, 0);
    auto v = pr.recs();
    ASSERT_GE(v.size(), 2u);
    EXPECT_NEAR(v.front()->t, 0.25, 1e-9);
    EXPECT_NEAR(v.back()->t, 0.75, 1e-9);
    EXPECT_EQ(v.front()->at_u_knot, 1);
    EXPECT_EQ(v.front()->to, 0);
    EXPECT_EQ(v.back()->from, 0);
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        EXPECT_EQ(v[i]->from, 0);
        EXPECT_EQ(v[i]->to, 0);
    }
    EXPECT_EQ(v.front()->from, 4); // the line beside the patch lies in its plane
}

TEST_F(CsxPb, TransversalPairIsOneIterationWithoutSplit)
{
    const double A[3] = {0.4, 0.45, -1}, B[3] = {0.5, 0.55, 1};
    CsxPbPair pr(csxpb_line(A, B), csxpb_patch(), 1e-6);
    int e = 0;
    NUX_SS_TR *pt = nux_tree_ply(pr.piece, &e); // kept by the piece
    ASSERT_NE(pt, nullptr);
    nux_x_ply_biply_gen(&pr.w, &e);
    EXPECT_EQ(e, 0);
    auto v = pr.recs();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(pt->child[0], nullptr);
    EXPECT_LE(v[0]->dist, 1e-6);
}

// ---- Capsule/slab classes, the deepest level and the abort poll ----

TEST_F(CsxPb, CapsuleSlabClasses)
{
    NUX_CAKE ck{};
    ck.t[0] = 1;
    ck.u[1] = 1;
    ck.p[2] = 1;
    ck.ext_t = ck.ext_u = 1;
    struct Case {
        const char *name;
        double O[3], D[3], len, spread, nbound;
        int cls;
    };
    const double s = 1.0 / std::sqrt(2.0);
    const Case cases[] = {
        {"apart", {0.5, 0.5, 1}, {1, 0, 0}, 0.3, 0, 0, 0},
        {"collapsed capsule", {0.5, 0.5, 0}, {1, 0, 0}, 1e-8, 0, 0, 0},
        {"bent piece", {0.2, 0.5, -0.5}, {0, 0, 1}, 1, 0.5, 0, 1},
        {"curved patch", {0.2, 0.5, -0.5}, {0, 0, 1}, 1, 0, 0.3, 1},
        {"transversal", {0.2, 0.5, -0.5}, {0, 0, 1}, 1, 0.05, 0.05, 2},
        {"flat and parallel", {0.2, 0.5, 0.05}, {1, 0, 0}, 0.5, 0.001, 0.001, 3},
        {"oblique, neither", {0.2, 0.5, -0.1}, {s, 0, s}, 0.3, 0.15, 0.15, 1},
    };
    for (const Case &c : cases) {
        NUX_CAP cap{};
        std::memcpy(cap.origin, c.O, sizeof c.O);
        std::memcpy(cap.axis, c.D, sizeof c.D);
        cap.length = c.len;
        cap.spread = c.spread;
        ck.nbound = c.nbound;
        EXPECT_EQ(nux_ply_biply_cake_test(&ck, &cap, 0.1), c.cls) << c.name;
    }
}

TEST_F(CsxPb, DeepestUndecidedPairIsFinishedAndSearchGoesOn)
{
    // A sharply bent piece through the patch: its root pair stays
    // undecided. At the deepest level it gets its iterations, and the
    // answer lets the caller go on with the remaining pairs.
    NUX_SPLINE *bs = nuxtest::make_spline(2, {0, 0, 1, 1}, {0.3, 0.5, -1, 0.6, 0.5, 3, 0.9, 0.5, -1}, 3, false);
    CsxPbPair pr(bs, csxpb_patch(), 1e-6);
    int e = 0;
    NUX_SS_TR *pt = nux_tree_ply(pr.piece, &e);
    NUX_SUB_PAT *sp = nux_tree_biply(pr.patch, &e);
    ASSERT_TRUE(pt && sp);
    EXPECT_EQ(nux_ply_biply_cake_test(sp->cake, pt->cap, 1e-6), 1);
    int st = 0;
    EXPECT_EQ(nux_x_ply_biply_tree(&pr.w, pt, sp, 16, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_GE(pr.recs().size(), 1u);
    EXPECT_EQ(nux_x_ply_biply_tree(&pr.w, pt, sp, 17, &st), 1);
    nux_db_sp2_tr(&sp);
    // The whole search finds both crossings.
    nux_db_csxdl_eps(&pr.w.head);
    nux_x_ply_biply_gen(&pr.w, &st);
    EXPECT_EQ(st, 0);
    auto v = pr.recs();
    ASSERT_EQ(v.size(), 2u);
    for (NUX_CSXD_EPS *r : v)
        EXPECT_LE(r->dist, 1e-6);
}

int csxpb_abort_yes()
{
    return 1;
}

TEST_F(CsxPb, AbortIsPolledEveryFiveHundredCalls)
{
    const double A[3] = {0.4, 0.45, -1}, B[3] = {0.5, 0.55, 1};
    CsxPbPair pr(csxpb_line(A, B), csxpb_patch(), 1e-6);
    int e = 0;
    NUX_SS_TR *pt = nux_tree_ply(pr.piece, &e);
    NUX_SUB_PAT *sp = nux_tree_biply(pr.patch, &e);
    nux_check_abort_fn keep = nux_check_abort_func;
    nux_check_abort_func = csxpb_abort_yes;
    int aborted = 0, first = -1;
    for (int i = 0; i < 1000; ++i) {
        int st = 0;
        nux_x_ply_biply_tree(&pr.w, pt, sp, 17, &st);
        if (st == 5836) {
            ++aborted;
            if (first < 0)
                first = i;
        }
    }
    nux_check_abort_func = keep;
    nux_db_sp2_tr(&sp);
    EXPECT_EQ(aborted, 2);
    EXPECT_LT(first, 500);
}

// ---- The free-form road through the driver ----

TEST_F(CsxPb, DriverOnBicubicSurfaces)
{
    const double eps = 1e-6;
    // The dome's top lies over the middle of its domain (it is symmetric).
    double top[4];
    {
        HeldSrf d(csxpb_dome());
        nux_eval_srf_0(1.5, 1.5, d.s, top);
    }
    const double zt = top[2];
    struct Case {
        const char *name;
        std::vector<double> pts; // control points of a degree-1 or cubic single span
        int n;                   // expected records
        bool touch;              // expect a parallel record
    };
    const Case cases[] = {
        {"line piercing the dome", {0.7, 1.2, -1, 1.9, 1.4, 2}, 1, false},
        {"line piercing at a knot line", {1.0, 2.0, -1, 1.0, 2.0, 2}, 1, false},
        {"line tangent to the dome's top", {0.5, 1.5, zt, 2.5, 1.5, zt}, 1, true},
        {"line above the dome", {0.5, 1.5, zt + 0.1, 2.5, 1.5, zt + 0.1}, 0, false},
        {"cubic crossing three times", {0.2, 1.5, -0.5, 1.0, 1.5, 3.0, 2.0, 1.5, -2.0, 2.8, 1.5, 2.0}, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int m = (int)c.pts.size() / 3 - 1;
        NUX_SPLINE *bs = m == 1 ? nuxtest::make_spline(1, {0, 1}, c.pts, 3, false)
                                : nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, c.pts, 3, false);
        CsxPbRun run(bs, csxpb_dome(), eps);
        auto v = run.run();
        EXPECT_EQ(run.status, 0);
        csxpb_check_recs(v, run.c.get(), run.s.s, eps);
        ASSERT_EQ((int)v.size(), c.n);
        for (NUX_CSXD_EPS *r : v) {
            if (c.touch) {
                EXPECT_EQ(r->parallel, 1);
                EXPECT_EQ(r->from, r->to);
            } else {
                EXPECT_EQ(r->from, -r->to);
                EXPECT_NE(r->from, 0);
            }
        }
        if (!c.touch) {
            for (size_t i = 1; i < v.size(); ++i)
                EXPECT_EQ(v[i - 1]->to, v[i]->from);
        }
    }
}

TEST_F(CsxPb, EdgesAreSkippedOnlyWhenDegenerateAgainstTheirPatch)
{
    // A strip 0.5 long and 0.8e-3 wide: its short edges (boxes below 1e-3
    // across, but not small against the strip) are still intersected.
    const double A[3] = {-0.1, 0.4e-3, -0.1}, B[3] = {0.1, 0.4e-3, 0.1};
    NUX_SURFACE *strip = nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                                               [](int i, int j, double *P) {
                                                   P[0] = 0.5 * i / 3.0;
                                                   P[1] = 0.8e-3 * j / 3.0;
                                                   P[2] = 0.0;
                                               });
    CsxPbPair small(csxpb_line(A, B), strip, 1e-7);
    int st = -1;
    NUX_CCXD_EPS *e3 = nux_x_ply_biply_edge(&small.w, 3, &st);
    EXPECT_EQ(st, 0);
    auto l3 = nuxtest::ring_vec(e3);
    ASSERT_EQ(l3.size(), 1u);
    EXPECT_NEAR(l3[0]->s, 0.5, 1e-9);
    EXPECT_NEAR(l3[0]->t, 0.5, 1e-6);
    nux_db_ccxdl_eps(&e3);
    nux_x_ply_biply_eps(&small.w, &st);
    EXPECT_EQ(st, 0);
    auto v = small.recs();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->uv[0], 0.0);
    EXPECT_EQ(v[0]->at_u_knot, 1);

    // An edge collapsed to a point is left to the interior search.
    NUX_SURFACE *fan = nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                                             [](int i, int j, double *P) {
                                                 P[0] = i / 3.0 * j / 3.0;
                                                 P[1] = j / 3.0;
                                                 P[2] = 0.0;
                                             });
    const double C[3] = {-0.1, -0.1, -0.1}, D[3] = {0.1, 0.1, 0.1};
    CsxPbPair pole(csxpb_line(C, D), fan, 1e-7);
    NUX_CCXD_EPS *e0 = nux_x_ply_biply_edge(&pole.w, 0, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(e0, nullptr);
    nux_db_ccxdl_eps(&e0);
    NUX_CCXD_EPS *e3p = nux_x_ply_biply_edge(&pole.w, 3, &st);
    EXPECT_EQ(nuxtest::ring_vec(e3p).size(), 1u);
    nux_db_ccxdl_eps(&e3p);
}

// Signed distance of P from the surface by the closest point; false when
// the foot lies on the domain's border (the sign says nothing there).
bool csxpb_signed(NUX_SURFACE *s, const double *P, double *d)
{
    double uv[2] = {0, 0};
    int err = 0;
    if (!nux_cls_pt_srf(s, P, uv, &err) || err)
        return false;
    const double lo = 1e-6;
    if (uv[0] < *s->node0->u + lo || uv[0] > *s->noden->u - lo || uv[1] < *s->node0->v + lo ||
        uv[1] > *s->noden->v - lo)
        return false;
    double S[3], N[3];
    if (nux_eval_srf_0_n(uv[0], uv[1], s, S, N) < 0)
        return false;
    *d = (P[0] - S[0]) * N[0] + (P[1] - S[1]) * N[1] + (P[2] - S[2]) * N[2];
    return true;
}

TEST_F(CsxPb, RandomCubicsAgainstRandomBicubicsFindEverySignChange)
{
    nuxtest::Rng rng(4646);
    const double eps = 1e-6;
    int changes = 0;
    for (int trial = 0; trial < 16; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<double> hz;
        for (int i = 0; i < 36; ++i)
            hz.push_back(rng.uniform(-0.6, 0.6));
        NUX_SURFACE *srf = csxpb_bicubic(3, 3, [&](int i, int j) { return hz[6 * j + i]; });
        const int n = 2 + rng.below(3);
        std::vector<double> pts;
        for (int i = 0; i < n + 3; ++i) {
            pts.push_back(rng.uniform(0.2, 2.8));
            pts.push_back(rng.uniform(0.2, 2.8));
            // Heights alternating about the surface make the curve cross it
            // several times.
            pts.push_back((i % 2 ? 1.0 : -1.0) * rng.uniform(0.3, 2.0));
        }
        CsxPbRun run(nuxtest::make_spline(3, csxpb_knots(n), pts, 3, false), srf, eps);
        auto v = run.run();
        EXPECT_EQ(run.status, 0);
        csxpb_check_recs(v, run.c.get(), run.s.s, eps);
        const int N = 400;
        double prev_d = 0, prev_t = 0;
        bool prev_ok = false;
        for (int i = 0; i <= N; ++i) {
            const double t = n * (double)i / N;
            double C[4] = {0, 0, 0, 0}, d = 0;
            ASSERT_GE(nux_eval_crv_0(t, run.c.get(), C), 0);
            const bool ok = csxpb_signed(run.s.s, C, &d);
            if (ok && prev_ok && (d > 0) != (prev_d > 0) && std::fabs(d - prev_d) < 0.5) {
                ++changes;
                bool hit = false;
                for (NUX_CSXD_EPS *r : v)
                    hit = hit || (r->t >= prev_t - 1e-6 && r->t <= t + 1e-6);
                EXPECT_TRUE(hit) << "sign change in [" << prev_t << ", " << t << "]";
            }
            prev_ok = ok;
            prev_d = d;
            prev_t = t;
        }
    }
    EXPECT_GT(changes, 20);
}

} // namespace
