// Faces taken out of shells and shells split into connected components
// ordered by containment.
#include <gtest/gtest.h>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "nux_topoShellTestUtil.h"

namespace {

using nuxshelltest::HeldShells;

// Checks taking a face out of a shell and splitting a shell into connected components, using boxes
// whose face and edge counts are known beforehand. The tests build the faces, let a HeldShells
// hold the shell, run the operation, then follow the circular next links of faces and shells to
// check owner, outer and twin state. A face taken out has no owner, so the test deletes it itself.
struct NuxFaceshConn : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Counts by following next until face0 comes round again; a null face0 gives 0. A face with a
// stale owner or a flipnorm of 2 or more fails on the way, but the count goes on.
int faceshconn_faces(NUX_SHELL *s)
{
    int n = 0;
    for (NUX_FACE *f = s->face0; f;) {
        ++n;
        EXPECT_EQ(f->owner, s);
        EXPECT_LT(f->flipnorm, 2);
        f = f->next;
        if (f == s->face0)
            break;
    }
    return n;
}

TEST_F(NuxFaceshConn, FaceTakenOutOfAShell)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    HeldShells sh(nuxshelltest::box_shell(lo, hi, 0, 1));
    NUX_FACE *f = sh.s->face0->next;
    EXPECT_EQ(nux_face_ext(sh.s, f), 1);
    EXPECT_EQ(f->next, f);
    EXPECT_EQ(f->owner, nullptr);
    EXPECT_EQ(faceshconn_faces(sh.s), 5);
    // The parted edges keep a 3D edge on both sides and have no twin.
    EXPECT_EQ(nux_n_face_null_twin(f, 0), 4);
    // The removed square met four neighbours along one edge each, so four edges are open on either
    // side.
    EXPECT_EQ(nux_n_sh_null_twin(sh.s, 0), 4);
    // The shell is open now.
    EXPECT_EQ(sh.s->outer, 0);
    // Not in the shell any more: nothing changes.
    EXPECT_EQ(nux_face_ext(sh.s, f), 0);
    EXPECT_EQ(faceshconn_faces(sh.s), 5);
    void *p = f;
    nux_delete(&p);
}

TEST_F(NuxFaceshConn, OnlyFaceLeavesAnEmptyShell)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    std::vector<NUX_FACE *> faces = nuxshelltest::box_faces(lo, hi);
    for (size_t i = 1; i < faces.size(); ++i) {
        void *p = faces[i];
        nux_delete(&p);
    }
    NUX_FACE *f = faces[0];
    f->next = f->prev = f;
    // A twin still set here would point into one of the faces deleted above.
    for (NUX_TEDGE *te = f->ob->te0;;) {
        te->twin = nullptr;
        te = te->next;
        if (te == f->ob->te0)
            break;
    }
    HeldShells sh(nux_bld_sh(nullptr, nullptr, nullptr, 0, f));
    // The result is 0 although the face did leave, so the null face0 and owner are what prove the
    // removal.
    EXPECT_EQ(nux_face_ext(sh.s, f), 0);
    EXPECT_EQ(sh.s->face0, nullptr);
    EXPECT_EQ(f->owner, nullptr);
    void *p = f;
    nux_delete(&p);
}

TEST_F(NuxFaceshConn, TwoBoxesAreTwoComponents)
{
    const double lo1[3] = {0, 0, 0}, hi1[3] = {1, 1, 1}, lo2[3] = {3, 0, 0}, hi2[3] = {4, 2, 1};
    HeldShells sh(
        nuxshelltest::shell_of({nuxshelltest::box_faces(lo1, hi1), nuxshelltest::box_faces(lo2, hi2)}));
    EXPECT_EQ(nux_sh_conn_comp(sh.s), 2);
    ASSERT_NE(sh.s->next, sh.s);
    EXPECT_EQ(sh.s->next->next, sh.s);
    EXPECT_EQ(faceshconn_faces(sh.s), 6);
    EXPECT_EQ(faceshconn_faces(sh.s->next), 6);
    EXPECT_EQ(sh.s->outer, 1);
    EXPECT_EQ(sh.s->next->outer, 1);
    EXPECT_EQ(nux_sh_conn_f0(sh.s), 1);
    EXPECT_EQ(nux_sh_conn_comp(nullptr), 0);
}

// A void inside a box, another box apart: the void follows its holder.
TEST_F(NuxFaceshConn, ComponentsOrderedByContainment)
{
    const double lo1[3] = {0, 0, 0}, hi1[3] = {4, 4, 4};
    const double lo2[3] = {1, 1, 1}, hi2[3] = {2, 2, 2};
    const double lo3[3] = {6, 0, 0}, hi3[3] = {7, 1, 1};
    // Order of the faces: the void first, the apart box, the holder last.
    HeldShells sh(
        nuxshelltest::shell_of({nuxshelltest::box_faces(lo2, hi2, 1), nuxshelltest::box_faces(lo3, hi3),
                                nuxshelltest::box_faces(lo1, hi1)}));
    // Taken before the split, which hands the faces to new owners; the last check uses it.
    NUX_FACE *void_face = sh.s->face0;
    EXPECT_EQ(nux_sh_conn_comp(sh.s), 3);
    NUX_SHELL *holder = nullptr, *vd = nullptr, *apart = nullptr;
    NUX_SHELL *s = sh.s;
    int n = 0;
    do {
        ++n;
        double mn[3] = {0, 0, 0};
        nux_mmbox *b = nux_box(s);
        ASSERT_TRUE(b);
        for (int i = 0; i < 3; ++i)
            mn[i] = b->min[i];
        // The least x tells the shells apart: 0 for the holder, 1 for the void, 6 for the separate
        // box.
        if (mn[0] == 0.0)
            holder = s;
        else if (mn[0] == 1.0)
            vd = s;
        else
            apart = s;
        s = s->next;
    } while (s != sh.s);
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(holder && vd && apart);
    EXPECT_EQ(holder->outer, 1);
    EXPECT_EQ(apart->outer, 1);
    EXPECT_EQ(vd->outer, -1);
    // The void's faces came first in the input, yet its shell must directly follow the holder's.
    EXPECT_EQ(holder->next, vd);
    EXPECT_EQ(void_face->owner, vd);
}

} // namespace
