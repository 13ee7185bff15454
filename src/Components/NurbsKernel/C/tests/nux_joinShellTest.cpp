// A face against a shell: the orientation that joins (by count, ties by
// the smaller gap) without touching the face's own flag, and adding it.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shjoin.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_srfTestUtil.h"

namespace {

// Plane face over [x0, x1] x [0, 1] at height z; with down the surface's
// u and v are exchanged, so its normal points down and its loop runs the
// other way round.
NUX_FACE *joinsh_face(double x0, double x1, double z = 0.0, bool down = false)
{
    return nux_face_srf(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double *P) {
        const int a = down ? j : i, b = down ? i : j;
        P[0] = a ? x1 : x0;
        P[1] = b;
        P[2] = z;
    }));
}

struct JoinShHeld {
    NUX_SHELL *s;
    explicit JoinShHeld(NUX_SHELL *p) : s(p) {}
    ~JoinShHeld()
    {
        void *p = s;
        nux_delete(&p);
    }
};

NUX_SHELL *joinsh_shell(std::vector<NUX_FACE *> faces)
{
    for (size_t k = 0; k < faces.size(); ++k) {
        faces[k]->next = faces[(k + 1) % faces.size()];
        faces[k]->prev = faces[(k + faces.size() - 1) % faces.size()];
    }
    return nux_bld_sh(nullptr, nullptr, nullptr, 0, faces.empty() ? nullptr : faces[0]);
}

TEST(JoinShell, FaceThatFitsOnlyFlipped)
{
    JoinShHeld sh(joinsh_shell({joinsh_face(0, 1)}));
    NUX_FACE *f = joinsh_face(1, 2, 0.0, true);
    double gap = 0.0;
    int flip = -1;
    EXPECT_EQ(nux_f_join_sh_try(f, sh.s, 1e-6, 1e-6, 0, 3, &gap, &flip, nullptr, nullptr, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(flip, 1);
    EXPECT_EQ(f->flipnorm, 0); // the trial leaves it
    EXPECT_EQ(f->ob->te0->twin, nullptr);
    // Joined in that orientation it becomes the shell's second face.
    f->flipnorm = flip;
    NUX_FACE *joined = f;
    EXPECT_EQ(nux_sh_add_f_join(&joined, f, sh.s, 1e-6, 1e-6, 0, 3, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(joined, nullptr);
    EXPECT_EQ(f->owner, sh.s);
    EXPECT_EQ(sh.s->face0->prev, f);
    EXPECT_NE(f->ob->te0->twin, nullptr);
    EXPECT_EQ(sh.s->outer, 0); // two faces: still open
}

// Both orientations join one pair (one neighbour each way); the one whose
// neighbour lies 1e-5 off loses.
TEST(JoinShell, EqualCountsGoToTheSmallerGap)
{
    for (int lifted : {0, 1}) {
        SCOPED_TRACE(lifted);
        JoinShHeld sh(joinsh_shell({joinsh_face(0, 1, lifted == 0 ? 1e-5 : 0.0),
                                    joinsh_face(2, 3, lifted == 1 ? 1e-5 : 0.0, true)}));
        NUX_FACE *f = joinsh_face(1, 2);
        double gap = 0.0;
        int flip = -1;
        EXPECT_EQ(nux_f_join_sh_try(f, sh.s, 1e-4, 1e-4, 0, 3, &gap, &flip, nullptr, nullptr, nullptr, nullptr,
                                    nullptr),
                  1);
        // Lifting the first neighbour favours the flipped orientation.
        EXPECT_EQ(flip, lifted == 0 ? 1 : 0);
        EXPECT_LT(gap, 1e-9);
        EXPECT_EQ(f->flipnorm, 0);
        void *p = f;
        nux_delete(&p);
    }
}

TEST(JoinShell, EmptyShellAndFacesThatJoinNothing)
{
    JoinShHeld sh(joinsh_shell({}));
    NUX_FACE *f = joinsh_face(0, 1);
    double gap = 0.0;
    int flip = -1;
    EXPECT_EQ(nux_f_join_sh_try(f, sh.s, 1e-6, 1e-6, 0, 3, &gap, &flip, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(nux_sh_add_f_join(nullptr, f, sh.s, 1e-6, 1e-6, 0, 3, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(sh.s->face0, f);
    EXPECT_EQ(f->owner, sh.s);
    EXPECT_EQ(f->next, f);
    NUX_FACE *far = joinsh_face(5, 6);
    EXPECT_EQ(nux_sh_add_f_join(nullptr, far, sh.s, 1e-6, 1e-6, 0, 3, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(far->owner, nullptr);
    EXPECT_EQ(sh.s->face0->next, f);
    EXPECT_EQ(nux_sh_add_f_join(nullptr, nullptr, sh.s, 1e-6, 1e-6, 0, 3, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    void *p = far;
    nux_delete(&p);
}

} // namespace
