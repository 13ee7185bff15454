// Faces on one surface merged across their shared edges: side by side,
// a ring of two halves, creases and seams kept, shared surfaces and the
// shell's first face.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "nux_faceTestUtil.h"

namespace {

struct NuxFmerge : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A face over the polygon on its own copy of the plane [0, 4]^2 (or on
// the given surface).
NUX_FACE *fmerge_face(const std::vector<double> &xy, NUX_SURFACE *srf = nullptr)
{
    // Without a given surface, every call builds a new plane, so two faces normally hold equal but
    // distinct surfaces. Passing srf is how a test makes two faces share one.
    NUX_FACE *f = nuxfacetest::face(srf ? srf : nuxfacetest::plane(0, 4, 0, 4), nuxfacetest::polygon(xy, 0), {});
    f->ob->owner = f;
    return f;
}

// Looks for an edge by its exact end points, in its own direction: an edge stored as (1, 1) -> (1,
// 0) is not found as (1, 0) -> (1, 1). The == works because the tests use small whole coordinates.
// A full lap without a match gives null.
NUX_TEDGE *fmerge_edge(NUX_FACE *f, double x0, double y0, double x1, double y1)
{
    for (NUX_TEDGE *e = f->ob->te0;;) {
        double d[2], P[3], Q[3];
        nux_domain(e->pedge, d);
        nux_eval1_0(d[0], e->pedge, P);
        nux_eval1_0(d[1], e->pedge, Q);
        if (P[0] == x0 && P[1] == y0 && Q[0] == x1 && Q[1] == y1)
            return e;
        e = e->next;
        if (e == f->ob->te0)
            return nullptr;
    }
}

void fmerge_twin(NUX_TEDGE *a, NUX_TEDGE *b, int gcon)
{
    // A failed ASSERT in a helper leaves only the helper. The calling test goes on with the edges
    // unpaired.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->twin = b, b->twin = a;
    a->gcon = b->gcon = gcon;
}

// Edge counts per loop in ring order from f->ob, so the outer loop comes first. The back links are
// checked with EXPECT, which lets the count finish after a mismatch.
std::vector<int> fmerge_loop_sizes(NUX_FACE *f)
{
    std::vector<int> v;
    for (NUX_BOUNDARY *b = f->ob;;) {
        int n = 0;
        for (NUX_TEDGE *e = b->te0;;) {
            ++n;
            EXPECT_EQ(e->owner, b);
            e = e->next;
            if (e == b->te0)
                break;
        }
        v.push_back(n);
        EXPECT_EQ(b->owner, f);
        b = b->next;
        if (b == f->ob)
            break;
    }
    return v;
}

// Two faces in one shell, A first.
struct FmergeShell {
    NUX_SHELL *sh;
    NUX_FACE *A, *B;
    FmergeShell(NUX_FACE *a, NUX_FACE *b) : A(a), B(b)
    {
        // With two faces in the ring, the next and the previous face are the same one.
        a->next = a->prev = b;
        b->next = b->prev = a;
        sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, a);
    }
    ~FmergeShell()
    {
        void *p = sh;
        nux_delete(&p);
    }
};

TEST_F(NuxFmerge, RectanglesSideBySide)
{
    // Both nonzero values of gcon let the faces merge; the crease test below uses 0 and expects no
    // merge.
    for (int gcon : {1, 2}) {
        NUX_FACE *a = fmerge_face({0, 0, 1, 0, 1, 1, 0, 1});
        NUX_FACE *b = fmerge_face({1, 0, 2, 0, 2, 1, 1, 1});
        // Twins run opposite ways: a has the shared side going up, b has it going down.
        fmerge_twin(fmerge_edge(a, 1, 0, 1, 1), fmerge_edge(b, 1, 1, 1, 0), gcon);
        FmergeShell S(b, a); // the face merged away is the shell's first
        NUX_FACE *g = b;
        EXPECT_EQ(nux_f_merge_f_srf(a, &g), 1);
        EXPECT_EQ(g, nullptr);
        EXPECT_EQ(S.sh->face0, a) << "the first face moves to the survivor";
        EXPECT_EQ(a->next, a);
        // 4 + 4 edges less the two sides of the shared one leave 6. The vertices (1, 0) and (1, 1)
        // stay, although the edges meeting there are now collinear.
        EXPECT_EQ(fmerge_loop_sizes(a), std::vector<int>{6});
        EXPECT_EQ(a->ob->btype, 0);
        EXPECT_EQ(nux_get_bnd_dir(a->ob), 1);
    }
}

TEST_F(NuxFmerge, CreaseStaysAndNothingMerges)
{
    NUX_FACE *a = fmerge_face({0, 0, 1, 0, 1, 1, 0, 1});
    NUX_FACE *b = fmerge_face({1, 0, 2, 0, 2, 1, 1, 1});
    fmerge_twin(fmerge_edge(a, 1, 0, 1, 1), fmerge_edge(b, 1, 1, 1, 0), 0);
    FmergeShell S(a, b);
    NUX_FACE *g = b;
    EXPECT_EQ(nux_f_merge_f_srf(a, &g), 0);
    EXPECT_EQ(g, b);
    EXPECT_EQ(fmerge_loop_sizes(a), std::vector<int>{4});
    EXPECT_EQ(a->next, b);
}

TEST_F(NuxFmerge, EdgeOnTheDomainSideStays)
{
    // both share the line x = 0, the left side of their surfaces' domain
    NUX_FACE *a = fmerge_face({0, 0, 1, 0, 1, 1, 0, 1});
    NUX_FACE *b = fmerge_face({0, 1, 1, 1, 1, 2, 0, 2});
    // The left side of a, running down from (0, 1) to (0, 0), lies on the lower u limit of the
    // plane [0, 4]^2.
    NUX_TEDGE *side = fmerge_edge(a, 0, 1, 0, 0);
    ASSERT_EQ(nux_te_on_srf_e(side), 3);
    fmerge_twin(side, fmerge_edge(b, 0, 2, 0, 1), 1); // a made-up pairing along the side
    FmergeShell S(a, b);
    NUX_FACE *g = b;
    EXPECT_EQ(nux_f_merge_f_srf(a, &g), 0);
    // The made-up pairing is undone before S goes out of scope, so the shell is deleted without
    // it.
    side->twin->twin = nullptr;
    side->twin = nullptr;
}

TEST_F(NuxFmerge, TwoHalfRingsMakeAnAnnulus)
{
    NUX_FACE *a = fmerge_face({0, 0, 2, 0, 2, 1, 1, 1, 1, 3, 2, 3, 2, 4, 0, 4});
    NUX_FACE *b = fmerge_face({2, 0, 4, 0, 4, 4, 2, 4, 2, 3, 3, 3, 3, 1, 2, 1});
    fmerge_twin(fmerge_edge(a, 2, 0, 2, 1), fmerge_edge(b, 2, 1, 2, 0), 1);
    fmerge_twin(fmerge_edge(a, 2, 3, 2, 4), fmerge_edge(b, 2, 4, 2, 3), 1);
    FmergeShell S(a, b);
    NUX_FACE *g = b;
    EXPECT_EQ(nux_f_merge_f_srf(a, &g), 1);
    // Each half has 8 edges and loses 2, which leaves 12. Three from each half form the outer
    // square, and three from each form the square hole from (1, 1) to (3, 3).
    EXPECT_EQ(fmerge_loop_sizes(a), (std::vector<int>{6, 6}));
    EXPECT_EQ(a->ob->btype, 0);
    EXPECT_EQ(a->ob->next->btype, 1);
    EXPECT_EQ(nux_get_bnd_dir(a->ob), 1);
    EXPECT_EQ(nux_get_bnd_dir(a->ob->next), -1);
    int doubt = 0;
    // (2, 0.5) lay on the border of both halves and must now count as inside. (2, 2) was outside
    // both and must stay so.
    EXPECT_EQ(nux_q_f_uv_act(a, 2, 0.5, &doubt), 1) << "where the shared edge was";
    EXPECT_EQ(nux_q_f_uv_act(a, 2, 2, &doubt), 0) << "the hole";
}

TEST_F(NuxFmerge, SharedSurfaceStaysWithTheSurvivor)
{
    NUX_SURFACE *S = nuxfacetest::plane(0, 4, 0, 4);
    NUX_FACE *a = fmerge_face({0, 0, 1, 0, 1, 1, 0, 1}, S);
    NUX_FACE *b = fmerge_face({1, 0, 2, 0, 2, 1, 1, 1}, S);
    fmerge_twin(fmerge_edge(a, 1, 0, 1, 1), fmerge_edge(b, 1, 1, 1, 0), 1);
    FmergeShell Sh(a, b);
    NUX_FACE *g = b;
    EXPECT_EQ(nux_f_merge_f_srf(a, &g), 1);
    // b held the same pointer, so removing b must not take the surface with it.
    EXPECT_EQ(a->srf, S);
    // the survivor's surface must still be whole (the sanitizer sees a
    // use after free otherwise)
    double d[4];
    EXPECT_EQ(nux_domain(a->srf, d), 0);
    EXPECT_EQ(d[2], 4.0);
}

} // namespace
