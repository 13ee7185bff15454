// Shells assembled from loose surfaces and faces: a box of six planes into
// one closed shell (and its tessellation), groups into slots, faces with
// open edges to the front, and connected sets with the fold check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shtopo.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_srfTestUtil.h"
#include "nux_tssTestUtil.h"
#include "nux_tss_shTestUtil.h"

namespace {

using nuxtssshtest::HeldShell;

// Planar parallelogram O + u U + v V, u, v in [0, 1].
NUX_SURFACE *shtopo_plane(const double *O, const double *U, const double *V)
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double *P) {
        for (int c = 0; c < 3; ++c)
            P[c] = O[c] + i * U[c] + j * V[c];
    });
}

// The six sides of the box [0, s]^3 shifted by x0, every other one with
// its normal inwards (u and v exchanged).
std::vector<void *> shtopo_box(double s, double x0 = 0.0)
{
    const double O[6][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    const double U[6][3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    const double V[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<void *> out;
    for (int k = 0; k < 6; ++k) {
        double o[3], u[3], v[3];
        for (int c = 0; c < 3; ++c) {
            o[c] = s * O[k][c] + (c == 0 ? x0 : 0.0);
            u[c] = s * (k % 2 ? V[k][c] : U[k][c]);
            v[c] = s * (k % 2 ? U[k][c] : V[k][c]);
        }
        out.push_back(shtopo_plane(o, u, v));
    }
    return out;
}

int shtopo_untwinned(NUX_SHELL *sh)
{
    int n = 0;
    for (NUX_FACE *f : nuxtssshtest::faces_of(sh))
        for (NUX_TEDGE *te : nuxtssshtest::edges_of(f))
            n += te->twin == nullptr;
    return n;
}

TEST(ShTopology, BoxOfSixSurfacesBecomesOneClosedShell)
{
    for (int bestfit : {0, 1}) {
        SCOPED_TRACE(bestfit);
        std::vector<void *> objs = shtopo_box(1.0);
        NUX_SHELL *slots[6] = {};
        int created[6] = {-1, -1, -1, -1, -1, -1}, index[6], flip[6], aborted = -1;
        ASSERT_EQ(nux_sh_topology_create(6, objs.data(), bestfit, 1e-6, 1e-6, 0, 3, 0, slots, created, index, flip,
                                         &aborted, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  1);
        HeldShell sh(slots[0]);
        EXPECT_EQ(slots[1], nullptr);
        EXPECT_EQ(created[0], 2);
        EXPECT_EQ(aborted, 0);
        EXPECT_EQ(nuxtssshtest::faces_of(sh.s).size(), 6u);
        EXPECT_EQ(shtopo_untwinned(sh.s), 0);
        // Closed: classified as bounding a solid or a void.
        EXPECT_TRUE(sh.s->outer == 1 || sh.s->outer == -1) << sh.s->outer;
        int flipped = 0;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(index[i], 0);
            flipped += flip[i];
        }
        // The inward sides or the outward ones were turned to agree.
        EXPECT_EQ(flipped == 3 || flipped == 0 || flipped == 6, true) << flipped;
        // Its tessellation is one closed mesh with the eight corners.
        nux_sh_no_flipnrm(sh.s);
        NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
        nuxtsstest::HeldMesh m;
        EXPECT_EQ(nux_tss_shell(sh.s, setup, &m.m), 0);
        nux_tss_return_setup(&setup);
        ASSERT_NE(m.m, nullptr);
        EXPECT_EQ(nuxtssshtest::untwinned(m.m), 0);
        EXPECT_EQ(nuxtssshtest::euler(m.m), 2);
        EXPECT_NEAR(std::fabs(nuxtssshtest::volume(m.m)), 1.0, 1e-12);
        int corners = 0;
        const NUX_TSS_VERT *v = m.m->vert0;
        for (int i = 0; i < m.m->num_vert; ++i, v = v->next) {
            bool corner = true;
            for (int c = 0; c < 3; ++c)
                corner = corner && (std::fabs(v->xyz[c]) < 1e-12 || std::fabs(v->xyz[c] - 1.0) < 1e-12);
            corners += corner;
        }
        EXPECT_EQ(corners, 8);
    }
}

// Two boxes apart: two slots, or only the first with one set; the faces
// made for the second box are freed then and its surfaces stay ours.
TEST(ShTopology, DisjointGroupsFillSlots)
{
    for (int one : {0, 1}) {
        SCOPED_TRACE(one);
        std::vector<void *> objs = shtopo_box(1.0);
        std::vector<void *> far = shtopo_box(1.0, 5.0);
        objs.insert(objs.end(), far.begin(), far.end());
        objs.push_back(nullptr);
        const int n = static_cast<int>(objs.size());
        std::vector<NUX_SHELL *> slots(static_cast<size_t>(n), nullptr);
        std::vector<int> created(static_cast<size_t>(n), -1), index(static_cast<size_t>(n)), flip(static_cast<size_t>(n));
        int aborted = 0;
        ASSERT_EQ(nux_sh_topology_create(n, objs.data(), 0, 1e-6, 1e-6, 0, 3, one, slots.data(), created.data(),
                                         index.data(), flip.data(), &aborted, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr),
                  1);
        HeldShell a(slots[0]), b(slots[1]);
        EXPECT_EQ(created[0], 2);
        EXPECT_EQ(index[12], -1);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(index[i], 0);
        if (one) {
            EXPECT_EQ(slots[1], nullptr);
            for (int i = 6; i < 12; ++i) {
                EXPECT_EQ(index[i], -1);
                nux_delete(&objs[static_cast<size_t>(i)]); // still the caller's
            }
        } else {
            ASSERT_NE(slots[1], nullptr);
            EXPECT_EQ(created[1], 2);
            for (int i = 6; i < 12; ++i)
                EXPECT_EQ(index[i], 1);
            EXPECT_EQ(shtopo_untwinned(slots[1]), 0);
        }
    }
}

int shtopo_abort_after = 0;
int shtopo_abort(void *) { return --shtopo_abort_after < 0; }

TEST(ShTopology, AbortKeepsWhatWasPlaced)
{
    std::vector<void *> objs = shtopo_box(1.0);
    NUX_SHELL *slots[6] = {};
    int created[6], index[6], flip[6], aborted = 0;
    shtopo_abort_after = 2;
    ASSERT_EQ(nux_sh_topology_create(6, objs.data(), 0, 1e-6, 1e-6, 0, 3, 0, slots, created, index, flip, &aborted,
                                     shtopo_abort, nullptr, nullptr, nullptr, nullptr, nullptr),
              1);
    HeldShell sh(slots[0]);
    EXPECT_EQ(aborted, 1);
    const size_t kept = nuxtssshtest::faces_of(sh.s).size();
    EXPECT_GE(kept, 1u);
    EXPECT_LT(kept, 6u);
    int placed = 0;
    for (int i = 0; i < 6; ++i) {
        placed += index[i] == 0;
        if (index[i] != 0)
            nux_delete(&objs[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(static_cast<size_t>(placed), kept);
}

TEST(ShTopology, OpenFacesToTheFront)
{
    HeldShell box(nuxtssshtest::box());
    const auto faces = nuxtssshtest::faces_of(box.s);
    NUX_FACE *first = nullptr, *last = nullptr;
    EXPECT_EQ(nux_sh_edge_notwin(box.s, &first, &last), 0);
    // Untwin one shared edge: its two faces become open.
    NUX_TEDGE *te = faces[2]->ob->te0;
    NUX_TEDGE *tw = te->twin;
    te->twin = tw->twin = nullptr;
    NUX_TEDGE *bare = te->edge ? tw : te;
    bare->edge = nux_copy(te->edge ? te->edge : tw->edge);
    NUX_FACE *fa = faces[2], *fb = nux_face_of_te(tw);
    ASSERT_EQ(nux_sh_edge_notwin(box.s, &first, &last), 2);
    const NUX_FACE *found_first = std::min(fa, fb, [&](NUX_FACE *x, NUX_FACE *y) {
        return std::find(faces.begin(), faces.end(), x) < std::find(faces.begin(), faces.end(), y);
    });
    EXPECT_EQ(last, found_first);
    EXPECT_EQ(box.s->face0, first);
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(nuxtssshtest::faces_of(box.s).size(), 6u);
}

TEST(ShTopology, ConnectedSets)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const double O2[3] = {1, 0, 0}, O9[3] = {9, 9, 9};
    nuxtest::HeldSrf a(shtopo_plane(O, X, Y)), b(shtopo_plane(O2, X, Y)), far(shtopo_plane(O9, X, Y));
    // Folded back over a along its side x = 1 (a small angle above it).
    const double e = 0.05;
    const double Uf[3] = {-std::cos(e), 0, std::sin(e)};
    nuxtest::HeldSrf fold(shtopo_plane(O2, Y, Uf));
    {
        void *objs[4] = {a.s, far.s, b.s, a.s};
        int flip[4], set[4];
        EXPECT_EQ(nux_srfobjs_to_connected_sets(4, objs, 1e-6, 0, 0.5, flip, set), 2);
        EXPECT_EQ(set[0], 1);
        EXPECT_EQ(set[2], 1); // shares an edge
        EXPECT_EQ(set[3], 1); // the same surface again
        EXPECT_EQ(set[1], 2);
    }
    for (int check : {0, 1}) {
        SCOPED_TRACE(check);
        void *objs[2] = {a.s, fold.s};
        int flip[2], set[2];
        EXPECT_EQ(nux_srfobjs_to_connected_sets(2, objs, 1e-6, check, 0.5, flip, set), check ? 2 : 1);
        EXPECT_EQ(set[1], check ? 2 : 1);
    }
}

// The box's sides as loose faces, every other one facing inwards.
std::vector<NUX_FACE *> shtopo_box_faces(double x0 = 0.0)
{
    std::vector<NUX_FACE *> out;
    for (void *s : shtopo_box(1.0, x0))
        out.push_back(nux_face_srf(s));
    return out;
}

void shtopo_free_face(NUX_FACE *f)
{
    void *p = f;
    nux_delete(&p);
}

// One shell of the given sides, joined one after the other.
NUX_SHELL *shtopo_joined(const std::vector<NUX_FACE *> &faces)
{
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr);
    for (NUX_FACE *f : faces)
        EXPECT_NE(nux_sh_join_face_e(sh, f, 1e-6, 1e-6, 0, 3, nullptr), 0);
    return sh;
}

TEST(ShJoinFace, EmptyShellThenEachSideInTheOrientationThatJoins)
{
    std::vector<NUX_FACE *> fs = shtopo_box_faces();
    HeldShell sh(nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr));
    NUX_FACE *last = fs[5];
    EXPECT_EQ(nux_sh_join_face_e(sh.s, fs[0], 1e-6, 1e-6, 0, 3, &last), -1);
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(sh.s->face0, fs[0]);
    EXPECT_EQ(fs[0]->owner, sh.s);
    // Each side joins along the edges it shares with the sides in place;
    // the odd ones face inwards and fit only flipped.
    const struct {
        int side, pairs, flipnorm;
    } steps[] = {{2, 1, 0}, {4, 2, 0}, {1, 2, 1}, {3, 3, 1}, {5, 4, 1}};
    for (const auto &st : steps) {
        SCOPED_TRACE(st.side);
        NUX_FACE *f = fs[static_cast<size_t>(st.side)];
        EXPECT_EQ(nux_sh_join_face_e(sh.s, f, 1e-6, 1e-6, 0, 3, nullptr), st.pairs);
        EXPECT_EQ(f->flipnorm, st.flipnorm);
        EXPECT_EQ(f->owner, sh.s);
        EXPECT_EQ(sh.s->face0->prev, f); // linked at the end
    }
    EXPECT_EQ(shtopo_untwinned(sh.s), 0);
    EXPECT_EQ(sh.s->outer, 1);
}

TEST(ShJoinFace, FaceThatMeetsNothingStaysOutside)
{
    std::vector<NUX_FACE *> fs = shtopo_box_faces();
    std::vector<NUX_FACE *> far = shtopo_box_faces(5.0);
    HeldShell sh(shtopo_joined({fs[0], fs[2]}));
    EXPECT_EQ(nux_sh_join_face_e(sh.s, far[4], 1e-6, 1e-6, 0, 3, nullptr), 0);
    EXPECT_EQ(far[4]->owner, nullptr);
    EXPECT_EQ(far[4]->flipnorm, 0);
    EXPECT_EQ(nuxtssshtest::faces_of(sh.s).size(), 2u);
    for (NUX_TEDGE *te : nuxtssshtest::edges_of(far[4]))
        EXPECT_EQ(te->twin, nullptr);
    EXPECT_EQ(nux_sh_join_face_e(nullptr, far[4], 1e-6, 1e-6, 0, 3, nullptr), 0);
    EXPECT_EQ(nux_sh_join_face_e(sh.s, nullptr, 1e-6, 1e-6, 0, 3, nullptr), 0);
    for (NUX_FACE *f : far)
        shtopo_free_face(f);
    for (size_t k : {1u, 3u, 4u, 5u})
        shtopo_free_face(fs[k]);
}

// The box's two halves (the three sides at the origin, the three opposite)
// close along six edges.
TEST(ShJoinShells, HalvesCloseTheBox)
{
    std::vector<NUX_FACE *> fs = shtopo_box_faces();
    HeldShell a(shtopo_joined({fs[0], fs[2], fs[4]}));
    fs[1]->flipnorm = fs[3]->flipnorm = 1; // all outward, as a's sides
    HeldShell b(shtopo_joined({fs[1], fs[3], fs[5]}));
    nux_mmbox *ba = nux_box(a.s), *bb = nux_box(b.s);
    ASSERT_TRUE(ba && bb);
    NUX_FACE *last = fs[0];
    EXPECT_EQ(nux_sh_join_sh(a.s, b.s, 1e-6, &last), 6);
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(b.s->face0, nullptr);
    const auto faces = nuxtssshtest::faces_of(a.s);
    ASSERT_EQ(faces.size(), 6u);
    for (NUX_FACE *f : faces)
        EXPECT_EQ(f->owner, a.s);
    EXPECT_EQ(shtopo_untwinned(a.s), 0);
    EXPECT_EQ(a.s->outer, 1);
    ASSERT_NE(a.s->box, nullptr);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(a.s->box->min[c], 0.0, 1e-9);
        EXPECT_NEAR(a.s->box->max[c], 1.0, 1e-9);
    }
}

TEST(ShJoinShells, NothingJoinedLeavesBothShells)
{
    std::vector<NUX_FACE *> fs = shtopo_box_faces();
    std::vector<NUX_FACE *> far = shtopo_box_faces(5.0);
    HeldShell a(shtopo_joined({fs[0], fs[2], fs[4]}));
    HeldShell apart(shtopo_joined({far[1], far[3], far[5]}));
    EXPECT_EQ(nux_sh_join_sh(a.s, apart.s, 1e-6, nullptr), 0);
    EXPECT_EQ(nuxtssshtest::faces_of(a.s).size(), 3u);
    EXPECT_EQ(nuxtssshtest::faces_of(apart.s).size(), 3u);
    EXPECT_EQ(far[1]->owner, apart.s);
    // A closed shell has no open face to join.
    HeldShell box(nuxtssshtest::box());
    EXPECT_EQ(nux_sh_join_sh(a.s, box.s, 1e-6, nullptr), 0);
    EXPECT_EQ(nuxtssshtest::faces_of(box.s).size(), 6u);
    EXPECT_EQ(nux_sh_join_sh(a.s, nullptr, 1e-6, nullptr), 0);
    EXPECT_EQ(nux_sh_join_sh(a.s, a.s, 1e-6, nullptr), 0);
    for (size_t k : {1u, 3u, 5u})
        shtopo_free_face(fs[k]);
    for (size_t k : {0u, 2u, 4u})
        shtopo_free_face(far[k]);
}

TEST(ShAddFace, NewShellJoinLooseAndFlippedFaces)
{
    std::vector<NUX_FACE *> fs = shtopo_box_faces();
    NUX_SHELL *sh = nullptr;
    int status = -1;
    EXPECT_EQ(nux_f_add_to_sh(fs[0], &sh, 1, &status), 0);
    HeldShell held(sh);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sh->face0, fs[0]);
    EXPECT_EQ(fs[0]->owner, sh);
    // Joined in its own orientation.
    EXPECT_EQ(nux_f_add_to_sh(fs[2], &sh, 1, &status), 1);
    EXPECT_EQ(shtopo_untwinned(sh), 8 - 2);
    // Without the join it goes in loose.
    EXPECT_EQ(nux_f_add_to_sh(fs[4], &sh, 0, &status), 0);
    EXPECT_EQ(fs[4]->owner, sh);
    EXPECT_EQ(shtopo_untwinned(sh), 12 - 2);
    // Side 3 faces inwards: the join would flip it, so it is taken out again
    // and added loose, leaving the others' edges open.
    EXPECT_EQ(nux_f_add_to_sh(fs[3], &sh, 1, &status), 0);
    EXPECT_EQ(fs[3]->owner, sh);
    EXPECT_EQ(nuxtssshtest::faces_of(sh).size(), 4u);
    EXPECT_EQ(shtopo_untwinned(sh), 16 - 2);
    EXPECT_EQ(sh->box, nullptr);
    EXPECT_EQ(nux_f_add_to_sh(nullptr, &sh, 1, &status), -1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(nux_f_add_to_sh(fs[1], nullptr, 1, &status), -1);
    shtopo_free_face(fs[1]);
    shtopo_free_face(fs[5]);
}

TEST(ShAddFace, EmptyShellTakesTheFace)
{
    std::vector<NUX_FACE *> fs = shtopo_box_faces();
    HeldShell sh(nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr));
    NUX_SHELL *p = sh.s;
    EXPECT_EQ(nux_f_add_to_sh(fs[0], &p, 1, nullptr), 0);
    EXPECT_EQ(p, sh.s);
    EXPECT_EQ(sh.s->face0, fs[0]);
    EXPECT_EQ(fs[0]->owner, sh.s);
    for (size_t k = 1; k < fs.size(); ++k)
        shtopo_free_face(fs[k]);
}

} // namespace
