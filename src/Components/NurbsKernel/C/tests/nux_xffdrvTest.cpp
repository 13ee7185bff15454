// Face-face intersection into twin trimming edges: boxes apart, crossing
// planes with their end data, a plane against a cylinder as the cylinder
// pair exchanged, coplanar faces giving only edge pieces, free-form faces
// on the general road (crossing and a closed loop inside both), and the
// direction of pieces for faces of opposite flips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/ffx/nux_tef2ff.h"
#include "NurbsKernel/C/ffx/nux_xffdrv.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/ffx/nux_xffpc.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_ccxTestUtil.h"
#include "nux_ffxTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

using namespace nux_ffxtestutil;

struct XffDrv : ::testing::Test {
    std::vector<NUX_FACE *> faces;
    void SetUp() override { nux_init(); }
    void TearDown() override
    {
        for (NUX_FACE *&f : faces)
            nux_delete(&f);
    }
    NUX_FACE *keep(NUX_FACE *f)
    {
        faces.push_back(f);
        return f;
    }
    NUX_FACE *plane(std::initializer_list<double> o, std::initializer_list<double> u, std::initializer_list<double> v)
    {
        std::vector<double> O(o), U(u), V(v);
        return keep(ffxtu_plane(O.data(), U.data(), V.data()));
    }
    NUX_FACE *grid(const nuxtest::SrfFill &fill)
    {
        return keep(nux_face_srf(nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, fill)));
    }
};

// The lists of one run, freed with the fixture's run.
struct XffRun {
    NUX_XFF_HEADER h{};
    int status = -1, made = -1;
    XffRun(NUX_FACE *a, NUX_FACE *b, double ftol = 1e-5)
    {
        h.fA = a, h.fB = b, h.ftol = ftol;
        made = nux_x_fac_fac_eps(&h, &status);
    }
    ~XffRun()
    {
        nux_db_tedl(&h.nteAdp);
        nux_db_tedl(&h.nteBdp);
    }
    std::vector<NUX_TEDL *> A() const { return nuxtest::ring_vec(h.nteAdp); }
    std::vector<NUX_TEDL *> B() const { return nuxtest::ring_vec(h.nteBdp); }
};

double xffdrv_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Ends of a record's piece on its own 3D curve or its twin's.
void xffdrv_ends(NUX_TEDL *r, double *S, double *E)
{
    void *c = r->te->edge ? r->te->edge : r->te->twin->edge;
    double dom[2];
    ASSERT_EQ(nux_domain(c, dom), 0);
    ASSERT_GE(nux_eval1_0(dom[0], c, S), 0);
    ASSERT_GE(nux_evalb1_0(dom[1], c, E), 0);
}

// Largest distance of the record's 3D curve from surface s over samples.
double xffdrv_off(NUX_TEDL *r, NUX_SURFACE *s)
{
    void *e = r->te->edge ? r->te->edge : r->te->twin->edge;
    double d[2], worst = 0.0;
    EXPECT_EQ(nux_domain(e, d), 0);
    for (int k = 0; k <= 40; ++k) {
        double P[4], uv[2] = {0.5, 0.5}, Q[3];
        int err = 0;
        nux_eval1_0(d[0] + (d[1] - d[0]) * k / 40.0, e, P);
        nux_cls_pt_srf(s, P, uv, &err);
        nux_eval2_0(uv[0], uv[1], s, Q);
        worst = std::fmax(worst, xffdrv_dist(P, Q));
    }
    return worst;
}

TEST_F(XffDrv, FacesApartOrTheSameGiveNothing)
{
    NUX_FACE *a = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    NUX_FACE *b = plane({0, 0, 5}, {1, 0, 0}, {0, 1, 0});
    {
        XffRun r(a, b);
        EXPECT_EQ(r.made, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.h.nteAdp, nullptr);
        EXPECT_EQ(r.h.nteBdp, nullptr);
    }
    XffRun same(a, a);
    EXPECT_EQ(same.made, 0);
    EXPECT_EQ(same.h.nteAdp, nullptr);
    int st = -1;
    EXPECT_EQ(nux_x_fac_fac_eps(nullptr, &st), 0);
    EXPECT_EQ(st, 0);
}

TEST_F(XffDrv, CrossingPlaneFacesGiveOnePieceWithEndData)
{
    // Floor z = 0 over the unit square, wall x = 0.5 across it: the piece
    // runs from y = 0 to 1 along x = 0.5, both ends on the floor's edges.
    NUX_FACE *floor = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    NUX_FACE *wall = plane({0.5, -1, -1}, {0, 3, 0}, {0, 0, 2});
    XffRun r(floor, wall);
    EXPECT_EQ(r.status, 0);
    const auto A = r.A(), B = r.B();
    ASSERT_EQ(A.size(), 1u);
    ASSERT_EQ(B.size(), 1u);
    EXPECT_EQ(B[0]->te->twin, A[0]->te);
    double S[3], E[3];
    xffdrv_ends(A[0], S, E);
    EXPECT_NEAR(S[0], 0.5, 1e-9);
    EXPECT_NEAR(E[0], 0.5, 1e-9);
    EXPECT_NEAR(std::fabs(E[1] - S[1]), 1.0, 1e-9);
    EXPECT_NEAR(S[2], 0.0, 1e-9);
    EXPECT_NE(A[0]->V_id0, 0);
    EXPECT_NE(A[0]->V_id1, 0);
    EXPECT_NE(A[0]->V_id0, A[0]->V_id1);
    // Both ends lie on the floor's edges, none on the wall's.
    EXPECT_NE(A[0]->ote0, nullptr);
    EXPECT_NE(A[0]->ote1, nullptr);
    EXPECT_EQ(B[0]->ote0, nullptr);
    EXPECT_EQ(B[0]->ote1, nullptr);
    ffxtu_pcurve_on(A[0], ffxtu_srf(floor), 1e-7);
    ffxtu_pcurve_on(B[0], ffxtu_srf(wall), 1e-7);
}

TEST_F(XffDrv, PlaneAgainstCylinderIsTheCylinderPairExchanged)
{
    const double A0[3] = {0, 0, -1}, A1[3] = {0, 0, 1};
    int st = 0;
    NUX_FACE *cyl = keep(nux_face_srf(nux_srf_cyl(A0, A1, 1.0, &st)));
    NUX_FACE *cut = plane({-2, 0.5, -1}, {4, 0, 0}, {0, 0, 2});
    XffRun pc(cut, cyl), cp(cyl, cut);
    EXPECT_EQ(pc.status, 0);
    EXPECT_EQ(cp.status, 0);
    const auto a = pc.A(), b = cp.A();
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    // The plane's lists hold the cylinder run's pieces reversed.
    for (NUX_TEDL *x : a) {
        double S[3], E[3];
        xffdrv_ends(x, S, E);
        EXPECT_NEAR(std::fabs(S[0]), std::sqrt(0.75), 1e-9);
        bool matched = false;
        for (NUX_TEDL *y : b) {
            double S2[3], E2[3];
            xffdrv_ends(y, S2, E2);
            matched = matched || (xffdrv_dist(S, E2) < 1e-9 && xffdrv_dist(E, S2) < 1e-9);
        }
        EXPECT_TRUE(matched);
        ffxtu_pcurve_on(x, ffxtu_srf(cut), 1e-7);
    }
    for (NUX_TEDL *x : pc.B())
        ffxtu_pcurve_on(x, ffxtu_srf(cyl), 1e-7);
}

// Every 3D edge of the face turned round (t becoming -t) with revedge
// set: the same loops, the pedges now running against their edges.
void xffdrv_reverse_edges(NUX_FACE *f)
{
    NUX_TEDGE *te = f->ob->te0;
    do {
        if (nux_id_object(te->edge) == NUX_CURVE_ID)
            nux_crv_rev_dir(static_cast<NUX_CURVE *>(te->edge));
        else
            nux_bs_rev_dir(static_cast<NUX_SPLINE *>(te->edge));
        te->revedge = 1;
        te = te->next;
    } while (te != f->ob->te0);
}

// The same with edges running against their pedges: the data name edges
// by their 3D parameters, which the partner search and the trimming of
// the edge's curves must read as such.
TEST_F(XffDrv, CoplanarOverlappingFacesGiveOnlyEdgePieces)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "edges against their pedges" : "edges along their pedges");
        NUX_FACE *a = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        NUX_FACE *b = plane({0.5, 0.25, 0}, {1, 0, 0}, {0, 0.5, 0});
        if (reversed) {
            xffdrv_reverse_edges(a);
            xffdrv_reverse_edges(b);
            ASSERT_EQ(nux_check(a), 0);
            ASSERT_EQ(nux_check(b), 0);
        }
        XffRun r(a, b);
        EXPECT_EQ(r.status, 0);
        const auto A = r.A(), B = r.B();
        ASSERT_EQ(A.size(), B.size());
        // The common rectangle [0.5, 1] x [0.25, 0.75]: A's right edge, B's
        // left edge and the middles of B's bottom and top edges.
        ASSERT_EQ(A.size(), 4u);
        double length = 0.0;
        for (size_t k = 0; k < A.size(); ++k) {
            double S[3], E[3];
            xffdrv_ends(A[k], S, E);
            length += xffdrv_dist(S, E);
        }
        EXPECT_NEAR(length, 2.0, 1e-9);
        for (size_t k = 0; k < A.size(); ++k) {
            EXPECT_EQ(A[k]->lhs, 3);
            EXPECT_EQ(A[k]->rhs, 0);
            EXPECT_EQ(B[k]->lhs, 3);
            EXPECT_EQ(A[k]->te->gcon, 2);
            EXPECT_EQ(B[k]->te->gcon, 2);
            // On the boundary of the common area: z = 0, inside both squares.
            double S[3], E[3];
            xffdrv_ends(A[k], S, E);
            for (const double *P : {S, E}) {
                EXPECT_NEAR(P[2], 0.0, 1e-9);
                EXPECT_GE(P[0], 0.5 - 1e-9);
                EXPECT_LE(P[0], 1.0 + 1e-9);
                EXPECT_GE(P[1], 0.25 - 1e-9);
                EXPECT_LE(P[1], 0.75 + 1e-9);
            }
        }
    }
}

// Meeting points of coplanar faces turned into face-face data as the
// driver does it: every datum is an overlap datum on one of A's edges.
TEST_F(XffDrv, OverlapPointsGiveOverlapData)
{
    struct Row {
        const char *name;
        std::vector<double> o, u, v;
        size_t data;
    } rows[] = {
        // A's four corners inside B: a datum for each edge at each corner.
        {"inside", {0.25, 0.25, 0}, {0.5, 0, 0}, {0, 0.5, 0}, 8},
        // A's right edge crosses B's bottom and top edges.
        {"shifted", {-0.5, 0.25, 0}, {1, 0, 0}, {0, 0.5, 0}, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        NUX_FACE *a = plane({r.o[0], r.o[1], r.o[2]}, {r.u[0], r.u[1], r.u[2]}, {r.v[0], r.v[1], r.v[2]});
        NUX_FACE *b = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        NUX_TEFXDH *A = nux_bld_tefxdh(nullptr), *B = nux_bld_tefxdh(nullptr);
        int st = 0;
        nux_x_tes_faces_eps(a, b, 0.0, 1, A, &st);
        nux_x_tes_faces_eps(b, a, 0.0, 1, B, &st);
        ASSERT_EQ(st, 0);
        nux_tefxhs_consistent(A, B);
        NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
        int counter = 0;
        EXPECT_EQ(nux_tef_to_ff(A, B, &counter, h, 0), 0);
        std::vector<NUX_FFXD *> data;
        for (NUX_FAFBXD *p = h->fafbxd0; p; p = p->next == h->fafbxd0 ? nullptr : p->next) {
            EXPECT_EQ(p->fA, a);
            EXPECT_EQ(p->fB, b);
            for (NUX_FFXD *d = p->ffxd0; d; d = d->next == p->ffxd0 ? nullptr : d->next)
                data.push_back(d);
        }
        if (r.data)
            EXPECT_EQ(data.size(), r.data);
        else
            EXPECT_FALSE(data.empty());
        int sum = 0;
        for (NUX_FFXD *d : data) {
            EXPECT_EQ(d->i1, 2);              // ff_tan: overlapping
            EXPECT_TRUE(d->i0 == 2 || d->i0 == -2);
            EXPECT_EQ(d->i4, 1);              // onA
            ASSERT_NE(d->te1, nullptr);
            EXPECT_EQ(nux_face_of_te(d->te1), a);
            EXPECT_NE(nux_ffxd_vid(d, 0), 0);
            EXPECT_NEAR(d->P1[2], 0.0, 1e-9);
            sum += d->i0;
        }
        EXPECT_EQ(sum, 0); // as many curves start as end
        nux_db_ffxdh(&h);
        nux_db_tefxdh(&A);
        nux_db_tefxdh(&B);
    }
}

TEST_F(XffDrv, ACylinderLyingOnAPlaneFaceDividesNothing)
{
    // A cylinder lying on a square whose edges meet the cylinder's end
    // circles at the contact: both stay on one side of each other, so no
    // curve starts or ends there and the run succeeds with no piece, in
    // either order.
    const double A0[3] = {0.5, 0, 1}, A1[3] = {0.5, 1, 1};
    int st = 0;
    NUX_FACE *cyl = keep(nux_face_srf(nux_srf_cyl(A0, A1, 1.0, &st)));
    NUX_FACE *sq = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    for (int k = 0; k < 2; ++k) {
        XffRun r(k ? cyl : sq, k ? sq : cyl);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.made, 0);
        EXPECT_EQ(r.h.nteAdp, nullptr);
        EXPECT_EQ(r.h.nteBdp, nullptr);
    }
}

const nuxtest::SrfFill xffdrv_wave = [](int i, int j, double *P) {
    P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.08 * ((i == 1 || i == 2) ? 1 : 0) * (j == 1 ? 1 : -1);
};
const nuxtest::SrfFill xffdrv_tilt = [](int i, int j, double *P) {
    P[0] = i / 3.0, P[1] = j / 3.0, P[2] = 0.6 * (i / 3.0 - 0.5) + 0.05 * (j == 2);
};

TEST_F(XffDrv, CrossingFreeFormFacesTakeTheGeneralRoad)
{
    NUX_FACE *a = grid(xffdrv_wave), *b = grid(xffdrv_tilt);
    const double ftol = 1e-4;
    XffRun r(a, b, ftol);
    EXPECT_EQ(r.status, 0);
    const auto A = r.A(), B = r.B();
    ASSERT_GE(A.size(), 1u);
    ASSERT_EQ(A.size(), B.size());
    for (size_t k = 0; k < A.size(); ++k) {
        EXPECT_LT(xffdrv_off(A[k], ffxtu_srf(a)), ftol);
        EXPECT_LT(xffdrv_off(A[k], ffxtu_srf(b)), ftol);
        EXPECT_EQ(A[k]->lhs, 1);
        EXPECT_EQ(A[k]->rhs, -1);
        EXPECT_EQ(B[k]->lhs, -1);
        EXPECT_EQ(B[k]->te->twin, A[k]->te);
        EXPECT_LE(A[k]->te->e_tol, ftol);
        ffxtu_pcurve_on(A[k], ffxtu_srf(a), ftol);
        ffxtu_pcurve_on(B[k], ffxtu_srf(b), ftol);
    }
}

TEST_F(XffDrv, APieceEndsWhereTheCurveLeavesTheSmallerFace)
{
    // A tilted plane strip y in [0.2, 0.8] across the wave: the curve runs
    // over the whole wave, the piece only over the strip.
    NUX_FACE *a = grid(xffdrv_wave);
    NUX_FACE *b = plane({0.2, 0.2, -0.18}, {0.6, 0, 0.36}, {0, 0.6, 0});
    const double ftol = 1e-4;
    XffRun r(a, b, ftol);
    EXPECT_EQ(r.status, 0);
    const auto A = r.A(), B = r.B();
    ASSERT_EQ(A.size(), 1u);
    double S[3], E[3];
    xffdrv_ends(A[0], S, E);
    EXPECT_NEAR(std::fmin(S[1], E[1]), 0.2, 1e-6);
    EXPECT_NEAR(std::fmax(S[1], E[1]), 0.8, 1e-6);
    EXPECT_LT(xffdrv_off(A[0], ffxtu_srf(a)), ftol);
    EXPECT_LT(xffdrv_off(A[0], ffxtu_srf(b)), ftol);
    // The ends lie on the strip's edges, inside the wave.
    EXPECT_NE(B[0]->ote0, nullptr);
    EXPECT_NE(B[0]->ote1, nullptr);
    EXPECT_EQ(A[0]->ote0, nullptr);
    EXPECT_EQ(A[0]->ote1, nullptr);
}

TEST_F(XffDrv, PiecesThatCannotBeFittedAreReported)
{
    // A piece whose points belong to no span pair cannot be fitted: it is
    // left out and the status says so.
    NUX_FACE *a = grid(xffdrv_wave), *b = grid(xffdrv_tilt);
    NUX_XSS_HSPSP hs{};
    hs.srfA = ffxtu_srf(a);
    hs.srfB = ffxtu_srf(b);
    NUX_XSSD *ring = nux_bld_xssd(nullptr);
    nux_bld_xssd(ring)->s_e_i = 3;
    ring->s_e_i = -3;
    NUX_XSS_HEADER H{};
    H.ftol = 1e-4;
    H.pseg0 = reinterpret_cast<NUX_PSEG *>(nux_bld_xss_ptseg(nullptr, ring, ring->prev, 0, 0, 0, 0));
    NUX_TEDL *la = nullptr, *lb = nullptr;
    int st = 0;
    EXPECT_EQ(nux_xff_te_psegs(a, b, &hs, &H, &la, &lb, &st), 0);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(la, nullptr);
    EXPECT_EQ(lb, nullptr);
    nux_db_Hsegs_contents(&H);
}

TEST_F(XffDrv, SpanTreesThatCannotBeMadeAreReported)
{
    // A surface whose last span node is its first has no spans for a tree.
    NUX_FACE *a = grid(xffdrv_wave), *b = grid(xffdrv_tilt);
    NUX_SURFACE *s = ffxtu_srf(b);
    NUX_SNODE *last = s->noden;
    s->noden = s->node0;
    int made = -1, status = -1;
    {
        XffRun r(a, b, 1e-4);
        made = r.made;
        status = r.status;
        EXPECT_EQ(r.h.nteAdp, nullptr);
    }
    s->noden = last;
    EXPECT_EQ(made, 0);
    EXPECT_EQ(status, NUX_XFF_ST_TREE);
}

TEST_F(XffDrv, OppositeFlipsRunThePiecesTheOtherWay)
{
    for (bool freeform : {false, true}) {
        SCOPED_TRACE(freeform);
        NUX_FACE *a = freeform ? grid(xffdrv_wave) : plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        NUX_FACE *b = freeform ? grid(xffdrv_tilt) : plane({0.5, -1, -1}, {0, 3, 0}, {0, 0, 2});
        double S0[3], E0[3], S1[3], E1[3];
        {
            XffRun r(a, b, 1e-4);
            ASSERT_EQ(r.A().size(), 1u);
            xffdrv_ends(r.A()[0], S0, E0);
        }
        b->flipnorm = 1;
        {
            XffRun r(a, b, 1e-4);
            ASSERT_EQ(r.A().size(), 1u);
            xffdrv_ends(r.A()[0], S1, E1);
        }
        b->flipnorm = 0;
        EXPECT_LT(xffdrv_dist(S0, E1), 1e-6);
        EXPECT_LT(xffdrv_dist(E0, S1), 1e-6);
    }
}

TEST_F(XffDrv, ClosedLoopInsideBothFacesIsOnePiece)
{
    // A bump whose top crosses z = 0.1 in a loop inside the square.
    NUX_FACE *bump = grid([](int i, int j, double *P) {
        P[0] = i / 3.0, P[1] = j / 3.0, P[2] = (i == 1 || i == 2) && (j == 1 || j == 2) ? 0.4 : 0.0;
    });
    NUX_FACE *flat = plane({-1, -1, 0.1}, {3, 0, 0}, {0, 3, 0});
    const double ftol = 1e-4;
    XffRun r(bump, flat, ftol);
    EXPECT_EQ(r.status, 0);
    const auto A = r.A();
    ASSERT_EQ(A.size(), 1u);
    double S[3], E[3];
    xffdrv_ends(A[0], S, E);
    EXPECT_LT(xffdrv_dist(S, E), 1e-6);
    EXPECT_GT(A[0]->V_id0, 0) << "a vertex id of its own";
    EXPECT_EQ(A[0]->V_id0, A[0]->V_id1);
    ASSERT_EQ(r.B().size(), 1u);
    EXPECT_EQ(r.B()[0]->V_id0, A[0]->V_id0);
    EXPECT_EQ(r.B()[0]->V_id1, A[0]->V_id0);
    EXPECT_LT(xffdrv_off(A[0], ffxtu_srf(bump)), ftol);
    EXPECT_LT(xffdrv_off(A[0], ffxtu_srf(flat)), ftol);
}

TEST_F(XffDrv, PlanesThroughAPoleOrAnApexMeetTheCollapsedEdges)
{
    // A sphere cut by a plane through both poles: two half circles from
    // pole to pole; a cone cut through its axis: two rulings from the apex
    // to the rim. Tilted, or through the seam (one piece then runs along
    // it). In either order, on both surfaces.
    const double a = 0.5, C[3] = {0, 0, 0}, Z1[3] = {0, 0, 1};
    int st = 0;
    NUX_FACE *sph = keep(nux_face_srf(nux_srf_sph(C, 1.0, &st)));
    NUX_FACE *cone = keep(nux_face_srf(nux_srf_cne(C, Z1, 0.0, 1.0, &st)));
    NUX_FACE *poles = plane({-2, 2 * std::sin(a), -2 * std::cos(a)}, {4, 0, 0}, {0, -4 * std::sin(a), 4 * std::cos(a)});
    NUX_FACE *axis = plane({-2 * std::cos(a), -2 * std::sin(a), -0.5}, {4 * std::cos(a), 4 * std::sin(a), 0}, {0, 0, 2});
    struct Row {
        const char *name;
        NUX_FACE *curved, *flat;
        bool sphere;
    } rows[] = {{"sphere", sph, poles, true},
                {"cone", cone, axis, false},
                {"sphere, the plane through its seam", sph, plane({-2, 0, -2}, {4, 0, 0}, {0, 0, 4}), true},
                {"cone, the plane through its seam", cone, plane({-2, 0, -0.5}, {4, 0, 0}, {0, 0, 2}), false}};
    for (const Row &row : rows)
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::string(row.name) + (k ? ", plane first" : ", plane second"));
            XffRun r(k ? row.flat : row.curved, k ? row.curved : row.flat);
            EXPECT_EQ(r.status, 0);
            const auto A = r.A(), B = r.B();
            ASSERT_EQ(A.size(), 2u);
            ASSERT_EQ(B.size(), 2u);
            for (NUX_TEDL *x : A) {
                double S[3], E[3];
                xffdrv_ends(x, S, E);
                EXPECT_LT(xffdrv_off(x, ffxtu_srf(row.curved)), 1e-5);
                EXPECT_LT(xffdrv_off(x, ffxtu_srf(row.flat)), 1e-5);
                if (row.sphere) {
                    EXPECT_NEAR(std::fabs(S[0]), 1.0, 1e-9) << "from a pole";
                    EXPECT_NEAR(S[0] + E[0], 0.0, 1e-9) << "to the other";
                } else {
                    const double *apex = std::fabs(S[2]) < 0.5 ? S : E, *rim = apex == S ? E : S;
                    EXPECT_LT(xffdrv_dist(apex, C), 1e-9);
                    EXPECT_NEAR(rim[2], 1.0, 1e-9);
                }
            }
        }
}

} // namespace
