// The intersection pieces of one face pair as the shell booleans take
// them from their own face-face data: a pair written the other way round,
// the crossing direction every piece runs along, and a free-form pair
// without data.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/ffx/nux_xffdrv.h"
#include "NurbsKernel/C/shells/nux_tesegs.h"
#include "NurbsKernel/C/faceops/nux_tefxd.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_errTestUtil.h"
#include "nux_ffxTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

using namespace nux_ffxtestutil;

struct NuxShpair : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// The piece's 3D tangent in the middle against nB x nA there.
double shpair_along(NUX_TEDL* a, NUX_TEDL* b, NUX_FACE* fA, NUX_FACE* fB)
{
    void* E = a->te->edge ? a->te->edge : b->te->edge;
    double d[2], P[4], T[4], uA[4], uB[4], nA[3], nB[3], D[3];
    EXPECT_EQ(nux_domain(E, d), 0);
    const double t = 0.5 * (d[0] + d[1]);
    nux_eval1_1(t, E, P, T);
    nux_eval1_0(a->te->revedge ? -t : t, a->te->pedge, uA);
    nux_eval1_0(b->te->revedge ? -t : t, b->te->pedge, uB);
    nux_eval_srf_flipn(uA[0], uA[1], ffxtu_srf(fA), fA->flipnorm, nA);
    nux_eval_srf_flipn(uB[0], uB[1], ffxtu_srf(fB), fB->flipnorm, nB);
    nux_V_AxB(nB, nA, D);
    return nux_v_dot(D, T, 3) / (std::sqrt(nux_v_dot(T, T, 3)) * std::sqrt(nux_v_dot(D, D, 3)));
}

TEST_F(NuxShpair, APlaneAgainstACylinderIsTheCylinderCaseTheOtherWayRound)
{
    const double A0[3] = {0, 0, -1}, A1[3] = {0, 0, 1};
    int st = 0;
    NUX_FACE* cyl = nux_face_srf(nux_srf_cyl(A0, A1, 1.0, &st));
    const double O[3] = {-2, 0.5, -1}, X[3] = {4, 0, 0}, Z[3] = {0, 0, 2};
    NUX_FACE* cut = ffxtu_plane(O, X, Z);
    FfxtuPair p(cut, cyl); // the plane is face A
    const double x = std::sqrt(0.75);
    int vid = 0;
    for (double sx : {x, -x}) {
        const double lo[3] = {sx, 0.5, -1}, hi[3] = {sx, 0.5, 1};
        p.add_seg(lo, hi, &vid);
    }
    NUX_TEDL *la = nullptr, *lb = nullptr;
    nux_xff_tedls(&vid, p.pair(), 1e-6, &la, &lb, &st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(ffxtu_len(la), 2);
    ASSERT_EQ(ffxtu_len(lb), 2);
    EXPECT_EQ(p.pair()->fA, cut) << "the pair is put back";
    for (NUX_TEDL *a = la, *b = lb; a; a = a->next == la ? nullptr : a->next, b = b->next) {
        EXPECT_EQ(a->te->twin, b->te);
        EXPECT_GT(shpair_along(a, b, cut, cyl), 0.999) << "runs along nB x nA of this pair";
    }
    ffxtu_pcurve_on(la, ffxtu_srf(cut), 1e-9);
    ffxtu_pcurve_on(lb, ffxtu_srf(cyl), 1e-9);
    nux_db_tedl(&la);
    nux_db_tedl(&lb);
    for (NUX_FACE* f : {cyl, cut})
        nux_delete(&f);
}

TEST_F(NuxShpair, ConePiecesRunAlongTheCrossingDirection)
{
    int st = 0;
    const double A0[3] = {0, 0, 1}, A1[3] = {0, 0, 2}, B0[3] = {0, 0, 2.5}, B1[3] = {0, 0, 1};
    NUX_FACE* up = nux_face_srf(nux_srf_cne(A0, A1, 1.0, 2.0, &st));   // r = z
    NUX_FACE* down = nux_face_srf(nux_srf_cne(B0, B1, 0.5, 2.0, &st)); // r = 3 - z
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    // with the second cone's normals flipped the builder runs the circle
    // the wrong way round, whichever way the data run; the piece is turned
    for (int flip : {0, 1})
        for (int dir : {1, -1}) {
            SCOPED_TRACE(testing::Message() << flip << " " << dir);
            down->flipnorm = flip;
            // the circle z = 1.5, r = 1.5 starts and ends where it meets the
            // first cone's seam
            NUX_SURFACE* s = ffxtu_srf(up);
            double P[3];
            ASSERT_TRUE(ffxtu_seam_at_height(s, 1.5, P));
            FfxtuPair p(up, down);
            p.add(P, -2, 9, dir);
            p.add(P, 2, 9, dir);
            NUX_TEDL *la = nullptr, *lb = nullptr;
            int counter = 9;
            nux_xff_tedls(&counter, p.pair(), 1e-6, &la, &lb, &st);
            EXPECT_EQ(st, 0);
            ASSERT_EQ(ffxtu_len(la), 1);
            // the sense only: these pcurves follow the circle in shape, not
            // parameter for parameter
            for (NUX_TEDL *a = la, *b = lb; a; a = a->next == la ? nullptr : a->next, b = b->next)
                EXPECT_GT(shpair_along(a, b, up, down), 0.5);
            nux_db_tedl(&la);
            nux_db_tedl(&lb);
        }
    for (NUX_FACE* x : {up, down})
        nux_delete(&x);
}

TEST_F(NuxShpair, AFreeFormPairWithoutDataThatDoesNotMeetGivesNothing)
{
    // a wavy bicubic above a plane it never reaches
    NUX_SURFACE* w = nuxtest::grid_surface(
        3, 3, 3, 3, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, 0, [](int i, int j, double* P) {
            P[0] = i / 3.0, P[1] = j / 3.0, P[2] = (i == 1 || j == 2) ? 0.4 : 0.0;
        });
    NUX_FACE* wavy = nux_face_srf(w);
    const double O[3] = {-1, -1, -0.1}, X[3] = {3, 0, 0}, Y[3] = {0, 3, 0};
    NUX_FACE* flat = ffxtu_plane(O, X, Y);
    NUX_FAFBXD* bare = nux_bld_fAfBxd(nullptr, wavy, flat, nullptr);
    NUX_TEDL *la = nullptr, *lb = nullptr;
    int st = 0, counter = 0;
    EXPECT_EQ(nux_xff_tedls(&counter, bare, 1e-6, &la, &lb, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(la, nullptr);
    EXPECT_EQ(lb, nullptr);
    nux_db_fAfBxd(&bare);
    for (NUX_FACE* f : {wavy, flat})
        nux_delete(&f);
}

// The segment rings of two one-face shells from the pair's data: a
// crossing gives each face one chain; a datum that no piece ends at (here
// coplanar faces, which give pieces only along edges between two data)
// fails with 6099, location 1, instead of leaving the faces uncut.
TEST_F(NuxShpair, SegmentRingsAccountForEveryDatumOfAPair)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    const double W[3] = {0.5, 0, -0.5}, C[3] = {0.5, 0.25, 0};
    struct Case {
        const char* name;
        bool coplanar;
        int err, loc;
    } cases[] = {{"crossing", false, 0, 0}, {"coplanar", true, 6099, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NUX_FACE* floor = ffxtu_plane(O, X, Y);
        NUX_FACE* other = c.coplanar ? ffxtu_plane(C, X, Y) : ffxtu_plane(W, Y, Z);
        NUX_SHELL* sa = nux_bld_sh(nullptr, nullptr, nullptr, 0, floor);
        NUX_SHELL* sb = nux_bld_sh(nullptr, nullptr, nullptr, 0, other);
        FfxtuPair p(floor, other);
        int counter = 0;
        if (c.coplanar) {
            const double P[3] = {0.5, 0.25, 0}, D[3] = {1, 0, 0}, uvA[2] = {0.5, 0.25}, uvB[2] = {0, 0},
                         zero[2] = {0, 0};
            NUX_FFXD* d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D, -2, 2, uvA, uvB, zero, zero, 0, 0, nullptr,
                                       nullptr, 0, 0, 0, 0);
            nux_ffxd_set_vid(d, 0, ++counter);
            nux_ffxd_set_vid(d, 1, counter);
            nux_ffxd_add(floor, other, d, p.h);
        } else {
            // along nB x nA = -y
            const double S[3] = {0.5, 1, 0}, E[3] = {0.5, 0, 0};
            p.add(S, -2, ++counter);
            p.add(E, 2, ++counter);
        }
        nuxtest::ErrorCapture cap;
        NUX_FTES *ra = nullptr, *rb = nullptr;
        int err = 0;
        nux_b_new_te_segs(sa, sb, p.h, &counter, 1e-6, &ra, &rb, &err);
        EXPECT_EQ(err, c.err);
        if (c.err) {
            EXPECT_EQ(cap.args[0], 6099);
            EXPECT_EQ(cap.args[1], c.loc);
            EXPECT_EQ(ra, nullptr);
        } else {
            ASSERT_NE(ra, nullptr);
            ASSERT_NE(rb, nullptr);
            EXPECT_EQ(ra->face, floor);
            EXPECT_EQ(rb->face, other);
            ASSERT_NE(ra->segl, nullptr);
            EXPECT_EQ(ra->segl->first, ra->segl->last) << "one piece";
            EXPECT_EQ(ra->segl->first->V_id0, 1);
            EXPECT_EQ(ra->segl->first->V_id1, 2);
        }
        nux_db_ftes(&ra, 1);
        nux_db_ftes(&rb, 1);
        for (NUX_SHELL* sh : {sa, sb}) {
            void* q = sh;
            nux_delete(&q);
        }
    }
}

} // namespace
