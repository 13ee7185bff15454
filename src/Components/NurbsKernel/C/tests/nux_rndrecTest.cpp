// Round records: vise faces held once per side, profiles sorted by the
// caller's insertion place, ring extraction, original edges oriented by
// their face, and frees of whole trees.
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/rounds/nux_rndrec.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_topoShellTestUtil.h"

namespace {

class RndRec : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

std::vector<double> rndrecT_ts(const AL_RND_BL_DEF *d)
{
    std::vector<double> t;
    AL_RND_PROFIL *p = d->profil;
    for (int i = 0; p && i < d->n_profil; ++i, p = p->next)
        t.push_back(p->t);
    return t;
}

TEST_F(RndRec, ViseFaceIsHeldOncePerSide)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    nuxshelltest::HeldShells sh(nuxshelltest::box_shell(lo, hi));
    NUX_FACE *a = sh.s->face0, *b = a->next;
    AL_RND_VIS_ED *v = al_rnd_bld_vis_ed(nullptr, 2, nullptr);
    AL_RND_VISE_F *fa = al_rnd_bld_vise_f(v, a, 0);
    EXPECT_EQ(al_rnd_bld_vise_f(v, b, 0)->face, b);
    EXPECT_EQ(al_rnd_bld_vise_f(v, a, 0), fa);
    EXPECT_EQ(v->n_vise_f0, 2);
    EXPECT_EQ(v->vise_f0, fa);
    EXPECT_EQ(v->vise_f0->prev->face, b);
    // The other side is a ring of its own; any non-zero side means side 1.
    EXPECT_NE(al_rnd_bld_vise_f(v, a, 7), fa);
    EXPECT_EQ(v->n_vise_f1, 1);
    al_rnd_dbl_vis_ed(&v);
    EXPECT_EQ(v, nullptr);
}

// The caller passes the first profile above t (or the head): a smaller t
// becomes the head, a larger one goes to the end.
TEST_F(RndRec, ProfilesKeepAscendingOrder)
{
    AL_RND_BL_DEF *d = al_rnd_bld_bl_def(nullptr, 1, 0, 0);
    auto add = [&](double t) {
        AL_RND_PROFIL *place = nullptr;
        if (d->profil) {
            place = d->profil;
            for (int i = 0; i < d->n_profil; ++i, place = place->next)
                if (place->t > t)
                    break;
        }
        return al_rnd_bld_profil(place, d, t, nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    };
    AL_RND_PROFIL *first = add(0.5);
    EXPECT_EQ(d->profil, first);
    EXPECT_EQ(d->n_profil, 1);
    add(0.9);
    EXPECT_EQ(d->profil, first);
    AL_RND_PROFIL *low = add(0.1);
    EXPECT_EQ(d->profil, low);
    add(0.7);
    EXPECT_EQ(rndrecT_ts(d), (std::vector<double>{0.1, 0.5, 0.7, 0.9}));
    EXPECT_EQ(d->n_profil, 4);
    al_rnd_dbl_bl_def(&d);
}

TEST_F(RndRec, ExtractMovesTheHeadAndEmptiesTheRing)
{
    AL_RND_CORNER *ring = al_rnd_bld_corner(nullptr);
    AL_RND_CORNER *second = al_rnd_bld_corner(ring);
    AL_RND_CORNER *third = al_rnd_bld_corner(ring);
    EXPECT_EQ(ring->next, second);
    EXPECT_EQ(ring->prev, third);
    AL_RND_CORNER *head = ring;
    al_rnd_corner_extract_from_loop(head, &head);
    EXPECT_EQ(head, second);
    EXPECT_EQ(ring->next, ring);
    EXPECT_EQ(second->next, third);
    EXPECT_EQ(third->next, second);
    al_rnd_dbl_corner(&ring);
    // Taking out a record that is not the head keeps the head.
    al_rnd_corner_extract_from_loop(third, &head);
    EXPECT_EQ(head, second);
    EXPECT_EQ(second->next, second);
    al_rnd_dbl_corner(&third);
    al_rnd_corner_extract_from_loop(second, &head);
    EXPECT_EQ(head, nullptr);
    al_rnd_dbl_corner(&second);
    al_rnd_dbl_corner_loop(&head);
}

// A face flipped against its edge's reversal flag gives sense -1: the
// curve copies run the other way and still start at 0 with the length.
TEST_F(RndRec, OriginalEdgeFollowsItsFaceOrientation)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {2, 1, 1};
    for (int flip : {0, 1}) {
        nuxshelltest::HeldShells sh(nuxshelltest::box_shell(lo, hi));
        NUX_FACE *f = sh.s->face0;
        f->flipnorm = flip;
        NUX_TEDGE *te = f->ob->te0;
        double a[3], b[3];
        ASSERT_TRUE(nuxshelltest::edge_ends(te, a, b));
        const double len = nux_v_dist(a, b, 3);
        AL_RND_ORI_TE *o = al_rnd_bld_ori_te(nullptr, te);
        EXPECT_EQ(o->sense, flip ? -1 : 1);
        EXPECT_DOUBLE_EQ(o->t_start, 0.0);
        EXPECT_NEAR(o->t_end, len, 1e-9);
        double d[2], P[3], uv[3], uvEnd[3], pd[2];
        ASSERT_EQ(nux_domain(o->edge_crv, d), 0);
        EXPECT_NEAR(d[0], 0.0, 1e-12);
        EXPECT_NEAR(d[1], len, 1e-9);
        ASSERT_GE(nux_eval1_0(0.0, o->edge_crv, P), 0);
        EXPECT_LT(nux_v_dist(P, flip ? b : a, 3), 1e-9);
        // The pcurve copy follows: its start is the pedge's end when reversed.
        ASSERT_EQ(nux_domain(te->pedge, pd), 0);
        ASSERT_GE(nux_eval1_0(flip ? pd[1] : pd[0], te->pedge, uvEnd), 0);
        ASSERT_GE(nux_eval1_0(0.0, o->pcrv, uv), 0);
        EXPECT_LT(nux_v_dist(uv, uvEnd, 2), 1e-9);
        ASSERT_NE(o->twin_pcrv, nullptr);
        ASSERT_EQ(nux_domain(o->twin_pcrv, d), 0);
        EXPECT_NEAR(d[1], len, 1e-9);
        al_rnd_dbl_ori_te_loop(&o);
        EXPECT_EQ(o, nullptr);
    }
}

// A whole tree (edges with original edges, vise faces, profiles with
// curves, trimming data, corners) is freed with its header; the sanitizer
// run sees any leak.
TEST_F(RndRec, HeaderFreesTheWholeTree)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    nuxshelltest::HeldShells sh(nuxshelltest::box_shell(lo, hi));
    AL_RND_H *h = al_rnd_bld_rnd_h(sh.s, 0.01, 0.99);
    EXPECT_EQ(h->n_vis_ed, 0);
    EXPECT_EQ(h->vis_ed, nullptr);
    EXPECT_EQ(h->corner, nullptr);
    NUX_TEDGE *te = sh.s->face0->ob->te0;
    for (int i = 0; i < 2; ++i, te = te->next) {
        AL_RND_VIS_ED *v = al_rnd_bld_vis_ed(h->vis_ed, 2, al_rnd_bld_ori_te(nullptr, te));
        if (!h->vis_ed)
            h->vis_ed = v;
        ++h->n_vis_ed;
        EXPECT_NE(v->spline, nullptr);
        EXPECT_DOUBLE_EQ(v->t_end, v->ori_te->t_end);
        al_rnd_bld_vise_f(v, sh.s->face0, 0);
        v->bl_def = al_rnd_bld_bl_def(v, 1, 0, 0);
        EXPECT_DOUBLE_EQ(v->bl_def->t_end, v->t_end);
        const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0};
        al_rnd_bld_profil(nullptr, v->bl_def, 0.5, A, B, 1, 1, nux_bs_line_2pt(A, B, 3), nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr);
        v->bl_ftd = al_rnd_bld_bl_ftd();
        v->bl_ftd->ob = nux_bs_line_2pt(A, B, 3);
    }
    EXPECT_EQ(h->vis_ed->next->prev, h->vis_ed);
    h->corner = al_rnd_bld_corner(nullptr);
    h->corner->bl_ftd = al_rnd_bld_bl_ftd();
    h->n_corner = 1;
    al_rnd_dbl_rnd_h(&h);
    EXPECT_EQ(h, nullptr);
    al_rnd_dbl_rnd_h(&h);
}

} // namespace
