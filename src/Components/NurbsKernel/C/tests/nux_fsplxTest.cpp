// A face split by a space curve: crossings with the trimming edges in
// space and the classes of the stretches between them, a chord splitting
// the face in two, an open curve leaving a slit, a stretch along the
// boundary making no segment, and a crossing at a vertex kept once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/faceops/nux_fsplx.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "nux_ffxTestUtil.h"
#include "nux_fsplitTestUtil.h"
#include "nux_splineTestUtil.h"

namespace {

struct NuxFsplx : ::testing::Test {
    NUX_FACE *F = nullptr;
    void SetUp() override
    {
        nux_init();
        // The rectangle [0, 2] x [0, 1] on z = 0.
        const double O[3] = {0, 0, 0}, U[3] = {2, 0, 0}, V[3] = {0, 1, 0};
        F = nux_ffxtestutil::ffxtu_plane(O, U, V);
    }
    void TearDown() override { nuxfsplittest::delete_faces(F); }
};

// A straight 3D curve through the points (x, y) on z = 0.
NUX_CURVE *fsplx_poly(const std::vector<double> &xy)
{
    std::vector<double> knots, pts;
    double t = 0.0;
    for (size_t i = 0; i < xy.size() / 2; ++i) {
        if (i)
            t += std::hypot(xy[2 * i] - xy[2 * i - 2], xy[2 * i + 1] - xy[2 * i - 1]);
        knots.push_back(t);
        pts.insert(pts.end(), {xy[2 * i], xy[2 * i + 1], 0.0});
    }
    return nux_crv_bs(nuxtest::make_spline(1, knots, pts, 3, false));
}

std::vector<NUX_CVXBND *> fsplx_recs(NUX_CVXBND *ring)
{
    std::vector<NUX_CVXBND *> out;
    for (NUX_CVXBND *r = ring; r; r = r->next == ring ? nullptr : r->next)
        out.push_back(r);
    return out;
}

// Whether the face holds the parameter point (u, v) of its plane.
bool fsplx_holds(NUX_FACE *f, double x, double y)
{
    double uv[2] = {0.5, 0.5};
    const double P[3] = {x, y, 0};
    int err = 0;
    nux_cls_pt_srf(static_cast<NUX_SURFACE *>(f->srf), P, uv, &err);
    int doubt = 0;
    return nux_bnd_active(uv[0], uv[1], f->ob, &doubt) == 1;
}

TEST_F(NuxFsplx, CrossingsAndTheClassesOfTheStretches)
{
    struct Row {
        const char *name;
        std::vector<double> xy;
        std::vector<int> segs; // class of each stretch in order
    } rows[] = {
        {"across", {-0.5, 0.5, 2.5, 0.5}, {2, 0, 2}},
        {"ends inside", {-0.5, 0.5, 1.0, 0.5}, {2, 0}},
        {"along the bottom", {-0.5, 0.0, 1.0, 0.0}, {2, 1}},
        {"through a corner", {-0.5, -0.5, 1.5, 1.5}, {2, 0, 2}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        NUX_CURVE *C = fsplx_poly(r.xy);
        int st = -1;
        NUX_CVXBND *ring = nux_crv_x_bnds(F, C, 1e-6, &st);
        EXPECT_EQ(st, 0);
        ASSERT_NE(ring, nullptr);
        const auto recs = fsplx_recs(ring);
        ASSERT_EQ(recs.size(), r.segs.size() + 1);
        for (size_t k = 0; k < r.segs.size(); ++k) {
            EXPECT_EQ(recs[k]->seg, r.segs[k]) << k;
            EXPECT_LT(recs[k]->t, recs[k + 1]->t);
        }
        // Interior records lie on trimming edges; the curve's ends only
        // when they fall on one.
        for (size_t k = 1; k + 1 < recs.size(); ++k)
            EXPECT_NE(recs[k]->te, nullptr);
        nux_dbl_cvxbnd(&ring);
        nux_delete(&C);
    }
    int st = 0;
    EXPECT_EQ(nux_crv_x_bnds(nullptr, nullptr, 1e-6, &st), nullptr);
    EXPECT_NE(st, 0);
}

TEST_F(NuxFsplx, ACurveAcrossSplitsTheFaceInTwo)
{
    NUX_CURVE *C = fsplx_poly({-0.5, 0.4, 2.5, 0.6});
    int st = -1;
    EXPECT_EQ(nux_f_spl_jn_bnds(F, C, 1e-6, 1e-6, &st), 1);
    EXPECT_EQ(st, 0);
    ASSERT_NE(F->next, F);
    NUX_FACE *G = F->next;
    // One piece below the cut, the other above it.
    EXPECT_NE(fsplx_holds(F, 1.0, 0.2), fsplx_holds(G, 1.0, 0.2));
    EXPECT_NE(fsplx_holds(F, 1.0, 0.8), fsplx_holds(G, 1.0, 0.8));
    EXPECT_NE(fsplx_holds(F, 1.0, 0.2), fsplx_holds(F, 1.0, 0.8));
    nux_delete(&C);
}

TEST_F(NuxFsplx, AnOpenCurveEndingInsideLeavesASlit)
{
    NUX_CURVE *C = fsplx_poly({-0.5, 0.5, 1.0, 0.5});
    int st = -1;
    NUX_CVXBND *ring = nux_crv_on_face(F, C, 1e-6, 1e-6, 1, &st);
    ASSERT_NE(ring, nullptr);
    int segs = 0;
    for (NUX_CVXBND *r : fsplx_recs(ring))
        segs += r->bnd != nullptr;
    EXPECT_EQ(segs, 1);
    int nnew = -1, njoin = -1, nslit = -1;
    EXPECT_EQ(nux_f_spl_bsegs(F, ring, &nnew, &njoin, &nslit, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nnew, 0);
    EXPECT_EQ(njoin, 0);
    EXPECT_EQ(nslit, 1);
    EXPECT_EQ(F->next, F);
    nux_dbl_cvxbnd(&ring);
    nux_delete(&C);
}

TEST_F(NuxFsplx, AStretchAlongTheBoundaryMakesNoSegment)
{
    NUX_CURVE *C = fsplx_poly({-0.5, 0.0, 1.0, 0.0});
    int st = -1;
    NUX_CVXBND *ring = nux_crv_on_face(F, C, 1e-6, 1e-6, 1, &st);
    ASSERT_NE(ring, nullptr);
    for (NUX_CVXBND *r : fsplx_recs(ring))
        EXPECT_EQ(r->bnd, nullptr);
    EXPECT_EQ(nux_f_spl_bsegs(F, ring, nullptr, nullptr, nullptr, &st), -1);
    nux_dbl_cvxbnd(&ring);
    nux_delete(&C);
}

TEST_F(NuxFsplx, TheInterfaceTrimKeepsThePiecesOnTheFace)
{
    // Across the rectangle and out again: the piece over [0, 2] stays.
    NUX_CURVE *C = fsplx_poly({-1.0, 0.5, 3.0, 0.5});
    void *r = nullptr;
    ASSERT_EQ(Nux_trim_crv_face_bnd(C, F, &r), 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(nux_id_object(r), NUX_CURVE_ID);
    double d[2], S[4], E[4];
    ASSERT_EQ(nux_domain(r, d), 0);
    nux_eval1_0(d[0], r, S);
    nux_evalb1_0(d[1], r, E);
    EXPECT_NEAR(std::fmin(S[0], E[0]), 0.0, 1e-9);
    EXPECT_NEAR(std::fmax(S[0], E[0]), 2.0, 1e-9);
    nux_delete(&r);
    nux_delete(&C);
}

} // namespace
