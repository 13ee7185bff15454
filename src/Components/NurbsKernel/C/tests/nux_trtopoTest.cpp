// Moving topology: a shell's faces, their surfaces, the 3D curves of their
// trimming edges and the boxes on the way; and the box of an assembly.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Uses the same interval on all three axes. The tests hang the box on a face or shell and do not
// free it themselves.
nux_mmbox *box3(double lo, double hi)
{
    nux_mmbox *b = nux_bld_mmbox(3);
    for (int i = 0; i < 3; ++i) {
        b->min[i] = lo;
        b->max[i] = hi;
    }
    return b;
}

// One face on a bilinear patch with one trimming edge (a 3D line of the
// given dimension), in a shell.
struct OneFaceShell {
    NUX_SHELL *sh = nullptr;
    NUX_FACE *face = nullptr;
    NUX_TEDGE *te = nullptr;
    // Dimension 3 gives an edge that can be moved; 4 builds the same topology around an edge that
    // the move must refuse.
    explicit OneFaceShell(int edge_dim = 3)
    {
        NUX_SURFACE *srf = grid_surface(1, 1, 1, 1, 3, {}, {}, 0, [](int i, int j, double *P) {
            P[0] = i;
            P[1] = j;
            P[2] = 0.5 * i * j;
        });
        std::vector<double> pts((size_t)(2 * edge_dim), 0.0);
        // The points lie end to end, so index edge_dim is the first coordinate of the second
        // point.
        pts[(size_t)edge_dim] = 1.0; // (0 ...) to (1, 0 ...)
        NUX_SPLINE *edge = make_spline(1, {0, 1}, pts, edge_dim, false);
        te = nux_bld_te(nullptr, nullptr, nullptr, edge, 0.0, 0, -1, 1, nullptr, 0.0, nullptr);
        face = nux_bld_face(nullptr, nullptr, nullptr, srf, 0, 0,
                            nux_bld_bnd(nullptr, nullptr, nullptr, 0, te));
        // The boxes are set by hand, differ from each other and do not fit the geometry tightly. A
        // test can therefore tell a shifted box from a recomputed one, and the face's box from the
        // shell's.
        face->box = box3(0.0, 1.0);
        sh = nux_bld_sh(nullptr, nullptr, nullptr, 1, face);
        sh->box = box3(-1.0, 2.0);
    }
    // The shell is the one thing deleted; face and te only point into it and are not valid after
    // it.
    ~OneFaceShell() { nux_delete(&sh); }
    NUX_SURFACE *srf() const { return static_cast<NUX_SURFACE *>(face->srf); }
    NUX_SPLINE *edge() const { return static_cast<NUX_SPLINE *>(te->edge); }
};

TEST(NuxTrTopology, ShellTranslationMovesEverythingBelowIt)
{
    OneFaceShell s;
    const double V[3] = {1.0, -2.0, 0.5};
    ASSERT_EQ(nux_tr_sh_trn(s.sh, V), 0);
    // The corner (1, 1, 0.5) plus V is (2, -1, 1).
    const double *P11 = snode_at(s.srf(), 1, 1)->Pw;
    EXPECT_DOUBLE_EQ(P11[0], 2.0);
    EXPECT_DOUBLE_EQ(P11[1], -1.0);
    EXPECT_DOUBLE_EQ(P11[2], 1.0);
    // The edge's end (1, 0, 0) moves by the same V. It is a curve apart from the surface, so a
    // move that missed it would leave the face and its trimming out of step.
    const double *E1 = s.edge()->node0->next->Pw;
    EXPECT_DOUBLE_EQ(E1[0], 2.0);
    EXPECT_DOUBLE_EQ(E1[1], -2.0);
    EXPECT_DOUBLE_EQ(s.face->box->min[1], -2.0);
    EXPECT_DOUBLE_EQ(s.face->box->max[0], 2.0);
    // The shell's box held [-1, 2] on each axis, so z becomes [-0.5, 2.5].
    EXPECT_DOUBLE_EQ(s.sh->box->min[2], -0.5);
    EXPECT_DOUBLE_EQ(s.sh->box->max[2], 2.5);
}

TEST(NuxTrTopology, DroppedBoxesAndRefusedMembers)
{
    {
        // a rotation drops the boxes: marked invalid for the next reader
        OneFaceShell s;
        // The rows of a quarter turn about z: x' = -y, y' = x.
        double r0[4] = {0, -1, 0, 0}, r1[4] = {1, 0, 0, 0}, r2[4] = {0, 0, 1, 0},
               r3[4] = {0, 0, 0, 1};
        double *H[4] = {r0, r1, r2, r3};
        nux_tr_mat_data d{3, H};
        // The last argument moves the boxes, and null means none can. An axis-aligned box does not
        // in general stay one under rotation, so it is marked by max < min instead of being
        // carried along.
        ASSERT_EQ(nux_tr_sh(s.sh, nux_tr_pt_rot, &d, nullptr), 0);
        EXPECT_LT(s.face->box->max[0], s.face->box->min[0]);
        EXPECT_LT(s.sh->box->max[0], s.sh->box->min[0]);
        EXPECT_DOUBLE_EQ(snode_at(s.srf(), 1, 0)->Pw[1], 1.0); // (1, 0) -> (0, 1)
    }
    {
        // an edge curve of dimension 4 cannot be moved: nothing is
        OneFaceShell s(4);
        const double V[3] = {5.0, 5.0, 5.0};
        EXPECT_EQ(nux_tr_sh_trn(s.sh, V), -1);
        // The surface and the shell's box keep their old values, so the edge was checked before
        // anything was moved. Moving first would leave a shell half translated.
        EXPECT_DOUBLE_EQ(snode_at(s.srf(), 1, 1)->Pw[0], 1.0);
        EXPECT_DOUBLE_EQ(s.sh->box->min[0], -1.0);
        nux_tr_vec_data d{3, V};
        // The face and the boundary refuse the same way when called directly, not just through the
        // shell.
        EXPECT_EQ(nux_tr_face(s.face, nux_tr_pt_trn, &d, nux_tr_pt_trn), -1);
        EXPECT_EQ(nux_tr_bnd(s.face->ob, nux_tr_pt_trn, &d, nux_tr_pt_trn), -1);
        EXPECT_DOUBLE_EQ(s.face->box->min[0], 0.0);
    }
    // A null shell counts as nothing to do, not as a failure, and the vector is then not needed.
    EXPECT_EQ(nux_tr_sh_trn(nullptr, nullptr), 0);
}

TEST(NuxTrTopology, AssemblyBoxJoinsThePartShells)
{
    NUX_ASSEMBLY *a = static_cast<NUX_ASSEMBLY *>(nux_create(NUX_ASSEMBLY_ID));
    ASSERT_NE(a, nullptr);
    nux_set_box_assy(a); // no parts: nothing
    EXPECT_EQ(a->box, nullptr);
    // The shells have no faces, so the result can come only from the boxes set on them.
    NUX_SHELL *s1 = nux_bld_sh(nullptr, nullptr, nullptr, 1, nullptr);
    NUX_SHELL *s2 = nux_bld_sh(nullptr, nullptr, nullptr, 1, nullptr);
    NUX_SHELL *s3 = nux_bld_sh(nullptr, nullptr, nullptr, 1, nullptr);
    s1->box = box3(0.0, 1.0);
    s2->box = box3(-3.0, 0.5);
    s2->box->max[2] = 7.0;
    NUX_PART *p1 = nux_bld_part(nullptr, nullptr, a, s1);
    nux_bld_part(nullptr, p1, a, s2);
    nux_bld_part(nullptr, p1, a, s3); // a shell without a box is left out
    a->part0 = p1;
    nux_set_box_assy(a);
    ASSERT_NE(a->box, nullptr);
    // Each bound is joined on its own: -3 comes from the second shell, the x maximum 1 from the
    // first (1 against 0.5), and the z maximum 7 from the second.
    EXPECT_DOUBLE_EQ(a->box->min[0], -3.0);
    EXPECT_DOUBLE_EQ(a->box->max[0], 1.0);
    EXPECT_DOUBLE_EQ(a->box->max[2], 7.0);
    nux_delete(&a);
}

} // namespace
