// Faces cut by curves: corners of a curve become vertices, curves across
// a face or ending inside it, pieces of a curve whose splines do not
// join, the ring kept around a face cut by a list, the seam test and the
// face whose outer loop matches a curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/faceops/nux_fsplitc.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_fsplitTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_topoShellTestUtil.h"

namespace {

using nuxtest::make_spline;

struct NuxFsplitc : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_FACE* fspc_square()
{
    using namespace nuxfacetest;
    return face(plane(0, 4, 0, 4), polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0), {});
}

// The square [x0, x0 + w] x [y0, y0 + w] at z = 0 over a whole plane whose
// edges have 3D curves; (u, v) = ((x - x0) / w, (y - y0) / w).
NUX_FACE* fspc_quad(double x0, double y0, double w)
{
    const double C[3] = {x0, y0, 0}, U[3] = {w, 0, 0}, V[3] = {0, w, 0};
    return nuxshelltest::quad_face(C, U, V);
}

// Degree-1 curve through the points (dim 2 or 3), knots 0, 1, 2, ...
NUX_CURVE* fspc_polyline(const std::vector<double>& pts, int dim)
{
    const int n = (int)pts.size() / dim - 1;
    std::vector<double> kv;
    for (int i = 0; i <= n; ++i)
        kv.push_back(i);
    return nux_crv_bs(make_spline(1, kv, pts, dim, false));
}

int fspc_edges(NUX_FACE* f)
{
    int n = 0;
    for (NUX_BOUNDARY* b = f->ob; b;) {
        for (NUX_TEDGE* te = b->te0; te;) {
            ++n;
            te = te->next == b->te0 ? nullptr : te->next;
        }
        b = b->next == f->ob ? nullptr : b->next;
    }
    return n;
}

std::vector<int> fspc_ring_edges(NUX_FACE* F)
{
    std::vector<int> v;
    for (NUX_FACE* f = F; f;) {
        v.push_back(fspc_edges(f));
        f = f->next == F ? nullptr : f->next;
    }
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(NuxFsplitc, ACornerOfTheCurveBecomesAVertexAndASmoothKnotDoesNot)
{
    struct Case {
        const char* what;
        std::vector<double> pts;
        std::vector<int> edges;
    } cases[] = {
        // Up from the bottom and right out of the face: the corner piece
        // has the two legs as edges of their own.
        {"L", {2, -1, 2, 2, 5, 2}, {4, 6}},
        // Straight across with a knot in the middle: one edge.
        {"straight", {2, -1, 2, 2, 2, 5}, {4, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NUX_FACE* F = fspc_square();
        NUX_CURVE* P = fspc_polyline(k.pts, 2);
        int nnew = -1, nslit = -1, st = -1;
        EXPECT_EQ(nux_f_split_t(F, nullptr, P, 0, 1e-6, 1, &nnew, &nslit, &st), 1);
        EXPECT_EQ(nnew, 1);
        EXPECT_EQ(nslit, 0);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(fspc_ring_edges(F), k.edges);
        nux_delete(&P);
        nuxfsplittest::delete_faces(F);
    }
}

TEST_F(NuxFsplitc, ACurveEndingInsideLeavesASlitAndBadInputChangesNothing)
{
    NUX_FACE* F = fspc_quad(0, 0, 4);
    NUX_CURVE* C = fspc_polyline({2, -1, 0, 2, 2, 0}, 3);
    int nnew = -1, nslit = -1, st = -1;
    nux_f_split_t(F, C, nullptr, 0, 1e-6, 1, &nnew, &nslit, &st);
    EXPECT_EQ(nnew, 0);
    EXPECT_EQ(nslit, 1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nux_f_split_t(F, nullptr, nullptr, 0, 1e-6, 1, &nnew, &nslit, &st), -1);
    // Two splines that do not meet, against a one-spline parameter curve.
    NUX_CURVE* gap = fspc_polyline({1, -1, 0, 1, 5, 0}, 3);
    NUX_CURVE* second = fspc_polyline({3, -1, 0, 3, 5, 0}, 3);
    NUX_CURVE* two = nux_crv_combine(gap, second);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->nbs, 2);
    NUX_CURVE* P = fspc_polyline({0.25, -0.25, 0.25, 1.25}, 2);
    const int before = fspc_edges(F);
    EXPECT_EQ(nux_f_split_t(F, two, P, 0, 1e-6, 1, &nnew, &nslit, &st), -1);
    EXPECT_EQ(nnew, 0);
    EXPECT_EQ(fspc_edges(F), before);
    // Spline by spline without the parameter curve: two cuts, three faces.
    EXPECT_EQ(nux_f_split_t(F, two, nullptr, 0, 1e-6, 1, &nnew, &nslit, &st), 2);
    EXPECT_EQ(nnew, 2);
    for (NUX_CURVE* x : {C, two, second, P})
        nux_delete(&x);
    nuxfsplittest::delete_faces(F);
}

// The plain split trims: each piece's surface shrinks to its outer loop,
// where the untrimmed form leaves the pieces the whole plane; the slit
// count comes back as an int.
TEST_F(NuxFsplitc, ThePlainSplitShrinksEachPieceToItsLoop)
{
    for (int plain = 0; plain < 2; ++plain) {
        SCOPED_TRACE(plain);
        NUX_FACE* F = fspc_quad(0, 0, 4);
        NUX_CURVE* P = fspc_polyline({0.375, -0.25, 0.375, 0.5, 0.375, 1.25}, 2);
        int nnew = -1, nslit = -1, st = -1;
        const int r = plain ? nux_f_split(F, nullptr, P, 1e-6, 1, &nnew, &nslit, &st)
                            : nux_f_split_t(F, nullptr, P, 0, 1e-6, 1, &nnew, &nslit, &st);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(nnew, 1);
        EXPECT_EQ(nslit, 0);
        EXPECT_EQ(st, 0);
        std::vector<double> widths;
        for (NUX_FACE* f = F; f;) {
            double d[4];
            EXPECT_EQ(nux_domain(f->srf, d), 0);
            widths.push_back(d[2] - d[0]);
            f = f->next == F ? nullptr : f->next;
        }
        ASSERT_EQ(widths.size(), 2u);
        for (double w : widths) {
            if (plain) {
                // the pieces are 3/8 and 5/8 of the side wide; each surface
                // covers its piece and little more
                EXPECT_GE(w, 0.375 - 1e-9);
                EXPECT_LT(w, 0.8);
            } else {
                EXPECT_NEAR(w, 1.0, 1e-9);
            }
        }
        nux_delete(&P);
        nuxfsplittest::delete_faces(F);
    }
    NUX_FACE* F = fspc_quad(0, 0, 4);
    NUX_CURVE* C = fspc_polyline({2, -1, 0, 2, 2, 0}, 3);
    int nnew = -1, nslit = -1, st = -1;
    nux_f_split(F, C, nullptr, 1e-6, 1, &nnew, &nslit, &st);
    EXPECT_EQ(nnew, 0);
    EXPECT_EQ(nslit, 1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nux_f_split(F, nullptr, nullptr, 1e-6, 1, &nnew, &nslit, &st), -1);
    nux_delete(&C);
    nuxfsplittest::delete_faces(F);
}

TEST_F(NuxFsplitc, APairListCutsOnlyTheFaceAndPutsItsPiecesBackInTheRing)
{
    NUX_FACE* F = fspc_quad(0, 0, 4);
    NUX_FACE* G = fspc_quad(10, 0, 4);
    F->next = F->prev = G;
    G->next = G->prev = F;
    NUX_2CRVL* pairs = nullptr;
    // Two cuts across F; the second line would cross G too if G were
    // visited.
    nux_append_crvs_2crvl(&pairs, fspc_polyline({0.25, -0.25, 0.25, 1.25}, 2),
                          fspc_polyline({1, -1, 0, 1, 5, 0}, 3));
    nux_append_crvs_2crvl(&pairs, fspc_polyline({-0.25, 0.5, 3.75, 0.5}, 2),
                          fspc_polyline({-1, 2, 0, 15, 2, 0}, 3));
    int nnew = -1, st = -1;
    EXPECT_EQ(nux_f_split_2crvl(F, pairs, 1e-6, &nnew, &st), 3);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(fspc_edges(G), 4);
    int n = 0;
    bool after_G = false;
    for (NUX_FACE* f = F; f;) {
        ++n;
        EXPECT_EQ(f->next->prev, f);
        f = f->next == F ? nullptr : f->next;
    }
    after_G = G->next == F;
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(after_G);
    nux_db_2crvl(&pairs, 1);
    nuxfsplittest::delete_faces(F);
}

TEST_F(NuxFsplitc, TheSeamTestSeesACurveOnTheSeamSideAndTheSeamMovesAwayFromIt)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2};
    int st = 0;
    NUX_SURFACE* cyl = nux_srf_cyl(P0, P1, 1.0, &st);
    ASSERT_TRUE(cyl);
    // The seam's line u = umin and a curve crossing it, and one away from it.
    NUX_CURVE* seam = nux_crv_srf_e(cyl, 3);
    ASSERT_TRUE(seam);
    double d[2], S[4];
    nux_domain(seam, d);
    nux_eval1_0(0.5 * (d[0] + d[1]), seam, S);
    NUX_CURVE* across = fspc_polyline({S[0] - 0.3, S[1] - 0.3, S[2], S[0] + 0.3, S[1] + 0.3, S[2]}, 3);
    NUX_CURVE* away = fspc_polyline({-S[0], -S[1], 0.2, -S[0], -S[1], 1.8}, 3);
    EXPECT_EQ(nux_srf_check_seam(cyl, 0, across, 1e-6), 1);
    EXPECT_EQ(nux_srf_check_seam(cyl, 0, away, 1e-6), 0);
    EXPECT_EQ(nux_srf_shift_seam(cyl, away, 1e-6), 0);
    // A diameter has its mean on the axis: nowhere to put the seam.
    NUX_CURVE* diam = fspc_polyline({S[0], S[1], 1.0, -S[0], -S[1], 1.0}, 3);
    EXPECT_EQ(nux_srf_shift_seam(cyl, diam, 1e-6), -1);
    EXPECT_EQ(nux_srf_shift_seam(cyl, across, 1e-6), 1);
    EXPECT_EQ(nux_srf_check_seam(cyl, 0, across, 1e-6), 0);
    nux_delete(&diam);
    for (NUX_CURVE* x : {seam, across, away})
        nux_delete(&x);
    nux_delete(&cyl);
}

TEST_F(NuxFsplitc, TheFaceWhoseOuterLoopHugsTheCurveIsChosen)
{
    NUX_FACE* F = fspc_quad(0, 0, 4);
    NUX_FACE* G = fspc_quad(0, 0, 2);
    F->next = F->prev = G;
    G->next = G->prev = F;
    NUX_CURVE* around = fspc_polyline({0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 0}, 3);
    EXPECT_EQ(nux_f_match_ob_to_crv(F, around), G);
    NUX_CURVE* big = fspc_polyline({0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 0, 0, 0}, 3);
    EXPECT_EQ(nux_f_match_ob_to_crv(F, big), F);
    EXPECT_EQ(nux_f_match_ob_to_crv(F, nullptr), nullptr);
    nux_delete(&around);
    nux_delete(&big);
    nuxfsplittest::delete_faces(F);
}

// The list entries project their curves first; the parameter-plane split
// takes the pieces as their own edges at z = 0.
TEST_F(NuxFsplitc, CurveListsAndParameterPlaneCurvesCutAcross)
{
    {
        NUX_FACE* F = fspc_quad(0, 0, 4);
        NUX_CRVS_LIST* l = nux_bld_crvl(fspc_polyline({2, -1, 0, 2, 5, 0}, 3));
        int nnew = -1, st = -1;
        EXPECT_EQ(nux_f_split_3dcrvl(F, l, 1e-6, 1, &nnew, &st), 1);
        EXPECT_EQ(st, 0);
        nux_db_crvl(&l);
        nuxfsplittest::delete_faces(F);
    }
    {
        NUX_FACE* F = fspc_quad(0, 0, 4);
        NUX_CRVS_LIST* l = nux_bld_crvl(fspc_polyline({0.5, -0.25, 0.5, 1.25}, 2));
        int nnew = -1, st = -1;
        EXPECT_EQ(nux_f_split_2dcrvl(F, l, 1e-6, &nnew, &st), 1);
        EXPECT_EQ(st, 0);
        nux_db_crvl(&l);
        nuxfsplittest::delete_faces(F);
    }
    {
        NUX_FACE* F = fspc_quad(0, 0, 1);
        NUX_CURVE* P = fspc_polyline({0.5, -0.25, 0.5, 1.25}, 2);
        int nnew = -1, nslit = -1, st = -1;
        EXPECT_EQ(nux_f_2Dsplit(F, P, 0, 1e-6, &nnew, &nslit, &st), 1);
        EXPECT_EQ(nnew, 1);
        EXPECT_EQ(nux_f_2Dsplit(F, nullptr, 0, 1e-6, &nnew, &nslit, &st), -1);
        nux_delete(&P);
        nuxfsplittest::delete_faces(F);
    }
}

TEST_F(NuxFsplitc, AClosedCurveTellsItsSenseAndAPointOnItsLeft)
{
    struct Case {
        std::vector<double> pts;
        int ori;
    } cases[] = {{{1, 1, 3, 1, 3, 3, 1, 3, 1, 1}, 1}, {{1, 1, 1, 3, 3, 3, 3, 1, 1, 1}, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ori);
        NUX_CURVE* c = fspc_polyline(k.pts, 2);
        double pt[2] = {-9, -9};
        EXPECT_EQ(nux_crv_pt_and_ori(c, pt), k.ori);
        const bool inside = pt[0] > 1 && pt[0] < 3 && pt[1] > 1 && pt[1] < 3;
        EXPECT_EQ(inside, k.ori == 1) << pt[0] << " " << pt[1];
        // Within the frame around the curve either way.
        EXPECT_GT(pt[0], 0.0);
        EXPECT_LT(pt[0], 4.0);
        nux_delete(&c);
    }
    double pt[2];
    EXPECT_EQ(nux_crv_pt_and_ori(nullptr, pt), 2);
}

} // namespace
