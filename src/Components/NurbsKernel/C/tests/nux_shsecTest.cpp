// Intersection curves of two shells without changing them, and plane
// sections of shells and objects.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/shells/nux_shsec.h"
#include "nux_shboolTestUtil.h"

namespace {

using namespace nuxshbooltest;

// SetUp runs before each test, so nux_init is called several times in one process and has to bear
// being repeated.
struct NuxShsec : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Edges are counted face by face, so an edge shared by two faces counts twice: a whole box gives 6
// faces * 4 edges = 24. Splitting an old edge would raise the count.
int edge_count(NUX_SHELL* sh)
{
    int n = 0;
    for (NUX_FACE* f : faces_of(sh))
        n += static_cast<int>(edges_of(f).size());
    return n;
}

TEST_F(NuxShsec, IntersectionCurvesLeaveTheShellsAlone)
{
    const double l0[3] = {0, 0, 0}, h0[3] = {1, 1, 1}, l1[3] = {0.5, 0.5, 0.5}, h1[3] = {1.5, 1.5, 1.5};
    // The boxes overlap in the cube from 0.5 to 1 on each axis, so the faces x, y, z = 1 of a
    // cross the faces x, y, z = 0.5 of b.
    NUX_SHELL *a = box(l0, h0), *b = box(l1, h1);
    NUX_FTES *ra = nullptr, *rb = nullptr;
    int err = 0;
    nux_x_shsh(a, b, 1e-6, &ra, &rb, &err);
    EXPECT_EQ(err, 0);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    // three faces of each box are cut
    int na = 0;
    // The entries form a ring, so the walk stops on coming back to ra; a null next would end it
    // too.
    for (NUX_FTES* f = ra; f;) {
        ++na;
        f = f->next == ra ? nullptr : f->next;
    }
    EXPECT_EQ(na, 3);
    EXPECT_EQ(edge_count(a), 24) << "no old edge was split";
    EXPECT_EQ(edge_count(b), 24);
    // a ring that is already there: nothing done
    NUX_FTES* keep = ra;
    // ra and rb still hold the first call's rings. Comparing the pointer with keep shows that the
    // ring was not replaced by an equal one.
    nux_x_shsh(a, b, 1e-6, &ra, &rb, &err);
    EXPECT_EQ(ra, keep);
    EXPECT_EQ(err, 0);
    nux_db_ftes(&ra, 1);
    nux_db_ftes(&rb, 1);
    nux_delete(&a);
    nux_delete(&b);
}

// The ends of a closed curve coincide; its length.
double closed_length(NUX_CURVE* c, bool* closed)
{
    double d[2], A[4], B[4], len = 0.0, prev[4];
    nux_domain(c, d);
    nux_eval1_0(d[0], c, A);
    nux_eval1_0(d[1], c, B);
    *closed = nuxshelltest::same_point(A, B);
    // The length is the sum of 400 chords. On straight sides it is exact only if a sample falls on
    // each corner; a corner between two samples is cut off and the sum comes out short. At i = 0
    // there is no previous point, so that pass only fills prev.
    for (int i = 0; i <= 400; ++i) {
        double P[4];
        nux_eval1_0(d[0] + (d[1] - d[0]) * i / 400.0, c, P);
        if (i)
            len += std::sqrt((P[0] - prev[0]) * (P[0] - prev[0]) + (P[1] - prev[1]) * (P[1] - prev[1]) +
                             (P[2] - prev[2]) * (P[2] - prev[2]));
        for (int k = 0; k < 3; ++k)
            prev[k] = P[k];
    }
    return len;
}

TEST_F(NuxShsec, UnitCubeCutHalfWayUpGivesOneSquare)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    NUX_SHELL* cube = box(lo, hi);
    // N has length 2 on purpose: the call scales the caller's array to unit length, so it can't be
    // const.
    double P[3] = {0.3, 0.4, 0.5}, N[3] = {0, 0, 2};
    NUX_LIST* list = nullptr;
    int err = 0;
    EXPECT_EQ(nux_crvs_csec_sh(cube, P, N, 1e-6, &list, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_DOUBLE_EQ(N[2], 1.0) << "normalised in place";
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->length, 1);
    // nux_ob_list is given only the list, so the current link is set to the first one before
    // reading.
    list->link = list->link0;
    NUX_CURVE* c = static_cast<NUX_CURVE*>(nux_ob_list(list));
    bool closed = false;
    EXPECT_NEAR(closed_length(c, &closed), 4.0, 1e-6);
    EXPECT_TRUE(closed);
    nux_mmbox* bx = nux_box(c);
    // Equal lowest and highest z show that the whole curve lies in the cutting plane, which the
    // length alone would not.
    EXPECT_NEAR(bx->min[2], 0.5, 1e-9);
    EXPECT_NEAR(bx->max[2], 0.5, 1e-9);
    EXPECT_EQ(edge_count(cube), 24) << "the cube is unchanged";
    EXPECT_EQ(open_edges(cube), 0);
    nux_delete(&list);
    // a plane that misses the box
    double Q[3] = {0, 0, 3}, M[3] = {0, 0, 1};
    // A miss returns 0 with err 1, and the list pointer must be null afterwards.
    EXPECT_EQ(nux_crvs_csec_sh(cube, Q, M, 1e-6, &list, &err), 0);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(list, nullptr);
    nux_delete(&cube);
}

TEST_F(NuxShsec, ListsOfShellsAreSectionedIntoOneList)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, lo2[3] = {2, 0, 0}, hi2[3] = {3, 1, 1};
    NUX_SHELL *a = box(lo, hi), *b = box(lo2, hi2);
    NUX_LIST* objs = static_cast<NUX_LIST*>(nux_create(NUX_LIST_ID));
    nux_add_link(objs, a, 1);
    nux_add_link(objs, b, 1);
    double P[3] = {0, 0, 0.5}, N[3] = {0, 0, 1};
    NUX_LIST* list = nullptr;
    int err = 0;
    // The return value is a success flag, not a count: it is 1 although two curves are found, one
    // for each box.
    EXPECT_EQ(nux_crvs_csec_obj(objs, P, N, 1e-6, &list, &err), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->length, 2);
    nux_delete(&list);
    // Null input also returns 0, as a miss does; only err, here -1, tells the two apart.
    EXPECT_EQ(nux_crvs_csec_obj(nullptr, P, N, 1e-6, &list, &err), 0);
    EXPECT_EQ(err, -1);
    nux_delete(&objs);
}

TEST_F(NuxShsec, APartWithTwoShellsIsSectionedThroughACopy)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, lo2[3] = {2, 0, 0}, hi2[3] = {3, 1, 1};
    NUX_SHELL *a = box(lo, hi), *b = box(lo2, hi2);
    // In a ring of two, each shell is both next and prev of the other. The links must be set
    // before nux_part_sh, which is given only a.
    a->next = a->prev = b;
    b->next = b->prev = a;
    NUX_PART* part = nux_part_sh(a);
    ASSERT_NE(part, nullptr);
    double P[3] = {0, 0, 0.25}, N[3] = {0, 0, 1};
    NUX_LIST* list = nullptr;
    int err = 0;
    EXPECT_EQ(nux_crvs_csec_obj(part, P, N, 1e-6, &list, &err), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->length, 2);
    // The part must keep its own shells, uncut: the same first shell and 24 edges in each.
    EXPECT_EQ(part->oshell, a);
    EXPECT_EQ(edge_count(a), 24);
    EXPECT_EQ(edge_count(b), 24);
    nux_delete(&list);
    nux_delete(&part);
}

TEST_F(NuxShsec, MeetingPointsWithoutFaceFaceDataAreReported)
{
    // boxes touching at one corner: the edges meet the other box's faces
    // there, but no curve starts or ends
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, lo2[3] = {1, 1, 1}, hi2[3] = {2, 2, 2};
    NUX_SHELL *a = box(lo, hi), *b = box(lo2, hi2);
    NUX_FTES *ra = nullptr, *rb = nullptr;
    int err = 0;
    // The only common point is (1, 1, 1). Here err is 1 with null rings, whereas shells that don't
    // touch give null rings with err 0.
    nux_x_shsh(a, b, 1e-6, &ra, &rb, &err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(ra, nullptr);
    EXPECT_EQ(rb, nullptr);
    nux_delete(&a);
    nux_delete(&b);
}

TEST_F(NuxShsec, ShellsApartGiveEmptyRings)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, lo2[3] = {3, 0, 0}, hi2[3] = {4, 1, 1};
    NUX_SHELL *a = box(lo, hi), *b = box(lo2, hi2);
    NUX_FTES *ra = nullptr, *rb = nullptr;
    // Starting err at 5 proves that the call writes the 0 itself.
    int err = 5;
    nux_x_shsh(a, b, 1e-6, &ra, &rb, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ra, nullptr);
    EXPECT_EQ(rb, nullptr);
    nux_delete(&a);
    nux_delete(&b);
}

} // namespace
