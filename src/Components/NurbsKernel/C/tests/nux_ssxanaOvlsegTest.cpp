// Overlap segments of a segment header: boundary pieces lying on the other
// surface as two-point segments with curves on both surfaces, shared ends
// sharing one V_id, the boundary case of two patches, and the offset/offset
// segments of a fillet.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_ssxTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct SsxOvlSeg : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SURFACE *ovlsegt_pln(const double *P0, const double *P1, const double *P2) { return nux_srf_pln(P0, P1, P2); }

NUX_SURFACE *ovlsegt_rect(double x0, double y0, double x1, double y1)
{
    const double P0[3] = {x0, y0, 0}, P1[3] = {x1, y0, 0}, P2[3] = {x0, y1, 0};
    return nux_srf_pln(P0, P1, P2);
}

std::vector<NUX_CSEG *> ovlsegt_csegs(NUX_XSS_HEADER *H) { return nuxtest::ring_vec(H->cseg0); }

// Every curve segment's 3D curve and both parameter curves describe one
// curve: the surfaces at the parameter curves' points meet the 3D point.
void ovlsegt_check_curves(NUX_XSS_HEADER *H)
{
    for (NUX_CSEG *c : ovlsegt_csegs(H)) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        auto *pa = static_cast<NUX_CURVE *>(c->pcrvA), *pb = static_cast<NUX_CURVE *>(c->pcrvB);
        ASSERT_TRUE(crv && pa && pb);
        double d[2];
        ASSERT_EQ(nux_dom_def_crv(crv, d), 0);
        for (int i = 0; i <= 8; ++i) {
            const double t = d[0] + (d[1] - d[0]) * i / 8.0;
            double P[4], uvA[4], uvB[4], SA[3], SB[3];
            nux_eval_crv_0(t, crv, P);
            nux_eval_crv_0(t, pa, uvA);
            nux_eval_crv_0(t, pb, uvB);
            nux_eval2_0(uvA[0], uvA[1], H->srfA, SA);
            nux_eval2_0(uvB[0], uvB[1], H->srfB, SB);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(SA[k], P[k], 1e-5);
                EXPECT_NEAR(SB[k], P[k], 1e-5);
            }
        }
    }
}

NUX_XSS_HEADER ovlsegt_header(NUX_SURFACE *A, NUX_SURFACE *B)
{
    NUX_XSS_HEADER H{};
    H.srfA = A;
    H.srfB = B;
    H.eps = NUX_tol_dist;
    H.ftol = 1e-5;
    return H;
}

TEST_F(SsxOvlSeg, SharedFullEdgeGivesOneTwoPointSegment)
{
    HeldSrf A(ovlsegt_rect(0, 0, 1, 1)), B(ovlsegt_rect(1, 0, 2, 1));
    NUX_XSS_HEADER H = ovlsegt_header(A.s, B.s);
    int st = 0;
    nux_xss_ovl_3cvs(&H, 0, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(ovlsegt_csegs(&H).size(), 1u);
    auto psegs = nuxtest::ring_vec(reinterpret_cast<NUX_XSS_PSEG *>(H.pseg0));
    ASSERT_EQ(psegs.size(), 1u);
    NUX_XSSD *s = psegs[0]->ssxd0, *e = psegs[0]->ssxd1;
    ASSERT_TRUE(s && e);
    EXPECT_EQ(s->next, e);
    EXPECT_EQ(e->next, s);
    EXPECT_EQ(s->s_e_i, -2);
    EXPECT_EQ(e->s_e_i, 2);
    EXPECT_NE(s->V_id, e->V_id);
    // On A's edge 1 (u high, runs along v) and B's edge 3.
    EXPECT_EQ(s->A.vdir, 1);
    EXPECT_EQ(s->A.pc_on_s, 1);
    EXPECT_EQ(s->B.pc_on_s, 1);
    EXPECT_NEAR(s->V[0], 1.0, 1e-12);
    EXPECT_NEAR(e->V[0], 1.0, 1e-12);
    // Same normals: +10 on the side of each surface's common area, which
    // lies off the shared edge inside each surface.
    EXPECT_EQ(std::abs(s->A.lhs + s->A.rhs), 10);
    EXPECT_EQ(std::abs(s->B.lhs + s->B.rhs), 10);
    ovlsegt_check_curves(&H);
    EXPECT_EQ(H.refpt0, nullptr);
    nux_db_Hsegs_contents(&H);
}

TEST_F(SsxOvlSeg, HalfShiftedRectanglesGiveTheBoundaryOfTheCommonArea)
{
    nuxtest::ssx_drain_stores();
    nuxtest::MemCount mem;
    {
        HeldSrf A(ovlsegt_rect(0, 0, 2, 1)), B(ovlsegt_rect(1, 0, 3, 1));
        NUX_XSS_HEADER H = ovlsegt_header(A.s, B.s);
        int st = 0;
        nux_xss_ovl_3cvs(&H, 0, &st);
        EXPECT_EQ(st, 0);
        auto cs = ovlsegt_csegs(&H);
        // A's pieces on B's edges 0 and 2, A's edge at x = 2 inside B, B's
        // edge at x = 1 inside A: the square [1, 2] x [0, 1].
        ASSERT_EQ(cs.size(), 4u);
        ovlsegt_check_curves(&H);
        std::set<int> ids;
        double len = 0.0;
        for (NUX_CSEG *c : cs) {
            ids.insert(c->V_id0);
            ids.insert(c->V_id1);
            len += nux_len_crv(static_cast<NUX_CURVE *>(c->crv), 1e-9, nullptr);
        }
        EXPECT_NEAR(len, 4.0, 1e-6);
        // The four corners, each shared by two segments.
        EXPECT_EQ(ids.size(), 4u);
        // The piece of A inside B (not on B's boundary) carries B's labels on
        // both sides.
        int inside = 0;
        for (NUX_XSS_PSEG *p : nuxtest::ring_vec(reinterpret_cast<NUX_XSS_PSEG *>(H.pseg0)))
            if (p->ssxd0->B.pc_on_s == 0) {
                ++inside;
                EXPECT_EQ(p->ssxd0->B.lhs, 10);
                EXPECT_EQ(p->ssxd0->B.rhs, 10);
                EXPECT_NEAR(p->ssxd0->V[0], 2.0, 1e-9);
            }
        EXPECT_EQ(inside, 1);
        // Corners lie at segment ends: no reference point.
        EXPECT_EQ(H.refpt0, nullptr);
        nux_db_Hsegs_contents(&H);
    }
    nuxtest::ssx_drain_stores();
    EXPECT_EQ(mem.blocks(), 0);
}

TEST_F(SsxOvlSeg, SkippingTheMiddleTestKeepsOnlyPiecesOnTheOtherBoundary)
{
    HeldSrf A(ovlsegt_rect(0, 0, 2, 1)), B(ovlsegt_rect(1, 0, 3, 1));
    NUX_XSS_HEADER H = ovlsegt_header(A.s, B.s);
    int st = 0;
    nux_xss_ovl_3cvs(&H, 1, &st);
    // A's edge inside B is left out; B's edge inside A is always tested.
    EXPECT_EQ(ovlsegt_csegs(&H).size(), 3u);
    nux_db_Hsegs_contents(&H);
}

TEST_F(SsxOvlSeg, ProceduralFormCountsTheOverlapCurves)
{
    HeldSrf A(ovlsegt_rect(0, 0, 2, 1)), B(ovlsegt_rect(1, 0, 3, 1)), C(ovlsegt_rect(5, 5, 6, 6));
    NUX_LIST *curves = nullptr;
    int st = 0;
    EXPECT_EQ(nux_xss_ovl_3cvs(A.s, B.s, 1e-4, &curves, &st), 4);
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves->length, 4);
    nux_delete(&curves);
    EXPECT_EQ(nux_xss_ovl_3cvs(A.s, C.s, 1e-4, &curves, &st), 0);
    EXPECT_EQ(curves, nullptr);
}

TEST_F(SsxOvlSeg, SidesFollowTheNormalsAndTheEdge)
{
    HeldSrf A(ovlsegt_rect(0, 0, 1, 1));
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 1, 0}, P2[3] = {1, 0, 0};
    HeldSrf F(ovlsegt_pln(P0, P1, P2)); // the same square, normal down
    const double uv[2] = {0.5, 0.0}, dV[3] = {1, 0, 0};
    int l = 0, r = 0;
    // Edge 0 (v low) run along +x: the square lies to the left.
    nux_xss_ovl_sides(A.s, uv, 0, A.s, uv, dV, &l, &r);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(r, 0);
    const double back[3] = {-1, 0, 0};
    nux_xss_ovl_sides(A.s, uv, 0, A.s, uv, back, &l, &r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 10);
    const double uvF[2] = {0.0, 0.5};
    nux_xss_ovl_sides(A.s, uv, -1, F.s, uvF, dV, &l, &r);
    EXPECT_EQ(l, -10);
    EXPECT_EQ(r, -10);
}

TEST_F(SsxOvlSeg, PatchesMeetingTransversallyGiveOneBoundarySegment)
{
    // A flat square and a wall standing on its edge x = 1.
    HeldSrf A(ovlsegt_rect(0, 0, 1, 1));
    const double W0[3] = {1, 0, 0}, W1[3] = {1, 1, 0}, W2[3] = {1, 0, 1};
    HeldSrf B(ovlsegt_pln(W0, W1, W2));
    NUX_XSS_HEADER H = ovlsegt_header(A.s, B.s);
    EXPECT_EQ(nux_xss_3cvs_bibez_e(&H), 1);
    auto cs = ovlsegt_csegs(&H);
    ASSERT_EQ(cs.size(), 1u);
    ovlsegt_check_curves(&H);
    // Oriented along NB x NA.
    double NA[3], NB[3], P[3];
    nux_eval2_0normal(0.5, 0.5, A.s, 1, P, NA);
    nux_eval2_0normal(0.5, 0.5, B.s, 1, P, NB);
    const double W[3] = {NB[1] * NA[2] - NB[2] * NA[1], NB[2] * NA[0] - NB[0] * NA[2], NB[0] * NA[1] - NB[1] * NA[0]};
    auto *crv = static_cast<NUX_CURVE *>(cs[0]->crv);
    double d[2], Q[4], T[4];
    nux_dom_def_crv(crv, d);
    nux_eval_crv_1(0.5 * (d[0] + d[1]), crv, Q, T);
    EXPECT_GT(T[0] * W[0] + T[1] * W[1] + T[2] * W[2], 0.0);
    EXPECT_EQ(cs[0]->tan0, 0);
    EXPECT_EQ(cs[0]->lhsA, 0);
    nux_db_Hsegs_contents(&H);
    // Coincident patches count as an overlap: 2, the header emptied.
    HeldSrf C(ovlsegt_rect(0.5, 0, 1.5, 1));
    NUX_XSS_HEADER H2 = ovlsegt_header(A.s, C.s);
    EXPECT_EQ(nux_xss_3cvs_bibez_e(&H2), 2);
    EXPECT_EQ(H2.cseg0, nullptr);
    // Boxes apart: 0.
    HeldSrf D(ovlsegt_rect(5, 5, 6, 6));
    NUX_XSS_HEADER H3 = ovlsegt_header(A.s, D.s);
    EXPECT_EQ(nux_xss_3cvs_bibez_e(&H3), 0);
}

TEST_F(SsxOvlSeg, OffsetSegmentsLandOnTheBaseSurfaces)
{
    // A floor and a wall; their offsets by 0.25 meet in the spine line
    // x = 0.75, z = 0.25.
    const double F0[3] = {0, 0, 0}, F1[3] = {1, 0, 0}, F2[3] = {0, 1, 0};
    const double W0[3] = {1, 0, 0}, W1[3] = {1, 0, 1}, W2[3] = {1, 1, 0};
    const double O0[3] = {0, 0, 0.25}, O1[3] = {1, 0, 0.25}, O2[3] = {0, 1, 0.25};
    const double Q0[3] = {0.75, 0, 0}, Q1[3] = {0.75, 0, 1}, Q2[3] = {0.75, 1, 0};
    HeldSrf s1(ovlsegt_pln(F0, F1, F2)), s2(ovlsegt_pln(W0, W1, W2)), o1(ovlsegt_pln(O0, O1, O2)),
        o2(ovlsegt_pln(Q0, Q1, Q2));
    nux_fil_h fil{};
    fil.srf1 = s1.s;
    fil.srf2 = s2.s;
    fil.off1 = o1.s;
    fil.off2 = o2.s;
    fil.xtol = 0.0;
    fil.fit_tol = 1e-4;
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg{};
    int counter = 1, st = 0;
    nux_xoo_segs(&fil, &counter, &hs, &hseg, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(hseg.eps, NUX_tol_dist);
    auto segs = nuxtest::ring_vec(fil.segs);
    ASSERT_EQ(segs.size(), 1u);
    int n = 0;
    for (NUX_XOOD *p = segs[0]->first;; p = p->next) {
        ++n;
        EXPECT_NEAR(p->V[0], 0.75, 1e-6);
        EXPECT_NEAR(p->V[2], 0.25, 1e-6);
        EXPECT_NEAR(p->A.P[2], 0.0, 1e-9); // contact on the floor
        EXPECT_NEAR(p->B.P[0], 1.0, 1e-9); // and on the wall
        if (p == segs[0]->last)
            break;
    }
    EXPECT_GE(n, 2);
    nux_db_xoo_segl(&fil.segs);
    nux_db_Hsegs_contents(&hseg);
    nux_db_Hspsp_contents(&hs);
}

} // namespace
