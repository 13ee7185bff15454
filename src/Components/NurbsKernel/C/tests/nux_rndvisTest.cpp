// Visible edges of a round: edge kinds on boxes, tangent runs joined into
// one arc-length chain (reversed where they ran the other way), junctions
// with several partners left alone, and the vise faces of each side.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/rounds/nux_rndvis.h"
#include "nux_topoShellTestUtil.h"

namespace {

using nuxshelltest::HeldShells;

class RndVis : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

struct RndvisRound {
    AL_RND_H *h;
    explicit RndvisRound(NUX_SHELL *s) : h(al_rnd_bld_rnd_h(s, 0.01, 0.99)) {}
    ~RndvisRound() { al_rnd_dbl_rnd_h(&h); }
    std::vector<AL_RND_VIS_ED *> edges() const
    {
        std::vector<AL_RND_VIS_ED *> v;
        AL_RND_VIS_ED *e = h->vis_ed;
        for (int i = 0; e && i < h->n_vis_ed; ++i, e = e->next)
            v.push_back(e);
        return v;
    }
};

// The visible edge whose spline passes within 1e-9 of P, or null.
AL_RND_VIS_ED *rndvisT_through(const RndvisRound &r, const double *P)
{
    for (AL_RND_VIS_ED *v : r.edges()) {
        double t = 0.0, Q[3];
        if (nux_close_point(v->spline, P, &t) >= 0 && nux_eval1_0(t, v->spline, Q) >= 0 &&
            nux_v_dist(P, Q, 3) < 1e-9)
            return v;
    }
    return nullptr;
}

// Box faces outward give convex edges, flipped ones concave; twelve
// visible edges, none joined at the corners, each with one vise face a side.
TEST_F(RndVis, BoxEdgesByOrientation)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    for (int flip : {0, 1}) {
        HeldShells sh(nuxshelltest::box_shell(lo, hi, flip));
        RndvisRound r(sh.s);
        ASSERT_EQ(al_rnd_vis_ed_init(r.h), 0);
        ASSERT_EQ(r.h->n_vis_ed, 12);
        for (AL_RND_VIS_ED *v : r.edges()) {
            EXPECT_EQ(v->kind, flip ? 1 : 2);
            EXPECT_EQ(v->n_ori_te, 1);
            EXPECT_EQ(v->n_vise_f0, 1);
            EXPECT_EQ(v->n_vise_f1, 1);
            EXPECT_NE(v->vise_f0->face, v->vise_f1->face);
            EXPECT_DOUBLE_EQ(v->t_start, 0.0);
        }
    }
}

// A box 2 long with every face along x cut in two at x = 1: the cuts are
// smooth (no visible edge), and each long edge's two halves become one
// visible edge over [0, 2] whose spline runs from x = 0 to x = 2 or back.
TEST_F(RndVis, TangentHalvesJoinIntoOneChain)
{
    auto q = nuxshelltest::quad_face;
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    std::vector<NUX_FACE *> f;
    for (double x0 : {0.0, 1.0}) {
        const double c0[3] = {x0, 0, 0}, cy[3] = {x0, 1, 0}, cz[3] = {x0, 0, 1};
        f.push_back(q(c0, Y, X)); // bottom
        f.push_back(q(cz, X, Y)); // top
        f.push_back(q(c0, X, Z)); // front
        f.push_back(q(cy, Z, X)); // back
    }
    const double o[3] = {0, 0, 0}, e[3] = {2, 0, 0};
    f.push_back(q(o, Z, Y)); // x = 0
    f.push_back(q(e, Y, Z)); // x = 2
    nuxshelltest::link_twins(f);
    HeldShells sh(nuxshelltest::shell_of({f}));
    RndvisRound r(sh.s);
    ASSERT_EQ(al_rnd_vis_ed_init(r.h), 0);
    EXPECT_EQ(r.h->n_vis_ed, 12);
    const double mids[4][3] = {{1.5, 0, 0}, {1.5, 1, 0}, {1.5, 0, 1}, {1.5, 1, 1}};
    for (const auto &M : mids) {
        AL_RND_VIS_ED *v = rndvisT_through(r, M);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->n_ori_te, 2);
        EXPECT_DOUBLE_EQ(v->t_start, 0.0);
        EXPECT_NEAR(v->t_end, 2.0, 1e-9);
        double A[3], B[3], dom[2];
        ASSERT_EQ(nux_domain(v->spline, dom), 0);
        EXPECT_NEAR(dom[1], 2.0, 1e-9);
        ASSERT_GE(nux_eval1_0(0.0, v->spline, A), 0);
        ASSERT_GE(nux_eval1_0(2.0, v->spline, B), 0);
        EXPECT_NEAR(std::fabs(B[0] - A[0]), 2.0, 1e-9);
        // Both original edges continue each other over [0, 1], [1, 2].
        AL_RND_ORI_TE *a = v->ori_te, *b = a->next;
        EXPECT_NEAR(a->t_end, 1.0, 1e-9);
        EXPECT_NEAR(b->t_start, 1.0, 1e-9);
        EXPECT_NEAR(b->t_end, 2.0, 1e-9);
        double P[3];
        ASSERT_GE(nux_eval1_0(b->t_start, b->edge_crv, P), 0);
        EXPECT_NEAR(P[0], 1.0, 1e-9);
        // The vise faces: the two halves of each side.
        EXPECT_EQ(v->n_vise_f0, 2);
        EXPECT_EQ(v->n_vise_f1, 2);
    }
}

// Two open faces side by side in z = 0, the second facing down so that its
// edge along y = 0 runs back towards the first: joined, the second
// reversed (sense -1), the chain over [0, 2]. Open edges are kind 0 and
// get no vise faces.
TEST_F(RndVis, OpenEdgesJoinWithReversal)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const double a0[3] = {0, 0, 0}, b0[3] = {1, 0, 0};
    std::vector<NUX_FACE *> f = {nuxshelltest::quad_face(a0, X, Y), nuxshelltest::quad_face(b0, Y, X)};
    HeldShells sh(nuxshelltest::shell_of({f}));
    RndvisRound r(sh.s);
    ASSERT_EQ(al_rnd_vis_ed_init(r.h), 0);
    const double M[3] = {0.5, 0, 0};
    AL_RND_VIS_ED *v = rndvisT_through(r, M);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, 0);
    EXPECT_EQ(v->n_vise_f0 + v->n_vise_f1, 0);
    ASSERT_EQ(v->n_ori_te, 2);
    EXPECT_NEAR(v->t_end - v->t_start, 2.0, 1e-9);
    const double N[3] = {1.5, 0, 0};
    EXPECT_EQ(rndvisT_through(r, N), v);
    EXPECT_NE(v->ori_te->sense, v->ori_te->next->sense);
    for (AL_RND_VIS_ED *e : r.edges())
        EXPECT_EQ(e->kind, 0);
}

// Three edges of one kind meet at (1, 0, 0) along the x axis (one ending,
// two starting there, the last 2 long): each finds two partners there and
// none is joined.
TEST_F(RndVis, JunctionOfThreeIsNotJoined)
{
    const double X[3] = {1, 0, 0}, X2[3] = {2, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, mY[3] = {0, -1, 0};
    const double a0[3] = {0, 0, 0}, b0[3] = {1, 0, 0};
    std::vector<NUX_FACE *> f = {nuxshelltest::quad_face(a0, X, Y), nuxshelltest::quad_face(b0, X, Z),
                                 nuxshelltest::quad_face(b0, mY, X2)};
    HeldShells sh(nuxshelltest::shell_of({f}));
    RndvisRound r(sh.s);
    ASSERT_EQ(al_rnd_vis_ed_init(r.h), 0);
    const double M[3] = {0.5, 0, 0};
    AL_RND_VIS_ED *v = rndvisT_through(r, M);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->n_ori_te, 1);
    EXPECT_NEAR(v->t_end - v->t_start, 1.0, 1e-9);
    for (double x : {1.5, 2.5}) {
        const double P[3] = {x, 0, 0};
        AL_RND_VIS_ED *w = rndvisT_through(r, P);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->n_ori_te, 1);
    }
}

TEST_F(RndVis, ShellWithoutFacesHasNoVisibleEdges)
{
    HeldShells sh(nux_bld_sh(nullptr, nullptr, nullptr, 1, nullptr));
    RndvisRound r(sh.s);
    EXPECT_EQ(al_rnd_vis_ed_init(r.h), 0);
    EXPECT_EQ(r.h->n_vis_ed, 0);
    EXPECT_EQ(al_rnd_vis_ed_init(nullptr), 0);
}

} // namespace
