// Trimming-edge data lists (building, freeing, reversing) and face data
// lists (removal and deletion through twin edges).
#include <gtest/gtest.h>

#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_faceTestUtil.h"

namespace {

struct NuxTedl : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_TEDGE *tedl_test_edge(double x0, double x1, bool with3d)
{
    const double a[2] = {x0, 0}, b[2] = {x1, 1};
    NUX_CURVE *pe = nux_crv_bs(nuxfacetest::segment(a, b));
    NUX_CURVE *e = with3d ? nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {x0, 0, 5, x1, 1, 5}, 3, false)) : nullptr;
    return nux_bld_te(nullptr, nullptr, nullptr, e, 0.0, 0, -1, 1, pe, 0.0, nullptr);
}

TEST_F(NuxTedl, BuildingRings)
{
    NUX_TEDL *a = nux_bld_tedl_data(nullptr, nullptr, 1, 2, tedl_test_edge(0, 1, true), 0, 0, 1, -1);
    EXPECT_EQ(a->next, a);
    EXPECT_EQ(a->prev, a);
    EXPECT_EQ(a->ote0, nullptr);
    EXPECT_EQ(a->eonf1, 0);
    NUX_TEDL *b = nux_bld_tedl_data(a, nullptr, 2, 3, tedl_test_edge(1, 2, true), 0, 1, 1, -1);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, a);
    // Appending with the first and last records: the new one is last.
    NUX_TEDL *c = nux_bld_tedl_data(a, a->prev, 3, 4, tedl_test_edge(2, 3, true), 0, 0, 0, 0);
    EXPECT_EQ(a->prev, c);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(c->V_id0, 3);
    nux_db_tedl(&a); // three records and their edges (leaks would fail)
    NUX_TEDL *none = nullptr;
    nux_db_tedl(&none);
    nux_db_tedl(nullptr);
}

TEST_F(NuxTedl, ReversalsUndoThemselves)
{
    NUX_TEDL *r = nux_bld_tedl_data(nullptr, nullptr, 5, 6, tedl_test_edge(0, 2, true), 1, 0, 1, -1);
    r->eonf0 = 1;
    r->t0 = 0.25;
    double P0[2], Q[2];
    nux_eval1_0(0.3, r->te->pedge, P0);
    nux_tedl_rev_pe(r);
    EXPECT_EQ(r->te->revedge, 1);
    EXPECT_EQ(r->V_id0, 6);
    EXPECT_EQ(r->eonf1, 1);
    EXPECT_EQ(r->ff_tan1, 1);
    EXPECT_EQ(r->t1, 0.25);
    EXPECT_EQ(r->lhs, 1);
    // The pedge at -t is where it was at t: the rule with the 3D edge holds.
    nux_eval1_0(-0.3, r->te->pedge, Q);
    EXPECT_NEAR(Q[0], P0[0], 1e-14);
    EXPECT_NEAR(Q[1], P0[1], 1e-14);
    nux_tedl_rev_pe(r);
    EXPECT_EQ(r->te->revedge, 0);
    EXPECT_EQ(r->V_id0, 5);
    nux_eval1_0(0.3, r->te->pedge, Q);
    EXPECT_NEAR(Q[0], P0[0], 1e-14);
    nux_db_tedl(&r);

    // A face pair's lists: the 3D edge on A, twins on B.
    NUX_TEDGE *ta = tedl_test_edge(0, 2, true), *tb = tedl_test_edge(0, 2, false);
    ta->twin = tb;
    tb->twin = ta;
    NUX_TEDL *A = nux_bld_tedl_data(nullptr, nullptr, 7, 8, ta, 0, 1, 1, -1);
    NUX_TEDL *B = nux_bld_tedl_data(nullptr, nullptr, 7, 8, tb, 0, 1, -1, 1);
    double E0[3], E1[3];
    nux_eval1_0(0.0, ta->edge, E0);
    nux_xff_tedl_rev(A, B);
    nux_eval1_0(1.0, ta->edge, E1);
    EXPECT_NEAR(E1[0], E0[0], 1e-14);
    double dom[2];
    ASSERT_EQ(nux_domain(ta->edge, dom), 0);
    EXPECT_EQ(dom[0], 0.0);
    EXPECT_EQ(dom[1], 1.0);
    EXPECT_EQ(A->V_id0, 8);
    EXPECT_EQ(B->V_id0, 8);
    EXPECT_EQ(B->ff_tan0, 1);
    EXPECT_EQ(B->lhs, -1);
    nux_xff_tedl_rev(A, B);
    nux_eval1_0(0.0, ta->edge, E1);
    EXPECT_NEAR(E1[0], E0[0], 1e-14);
    EXPECT_EQ(B->V_id0, 7);
    nux_db_tedl(&A);
    nux_db_tedl(&B);
}

NUX_FACE *tedl_square(double x)
{
    return nuxfacetest::face(nuxfacetest::plane(x, x + 1, 0, 1), nuxfacetest::polygon({x, 0, x + 1, 0, x + 1, 1, x, 1}, 0), {});
}

TEST_F(NuxTedl, FaceListRemoval)
{
    NUX_FDL *l = nullptr;
    nux_fdl_rem(nullptr, &l);
    EXPECT_EQ(l, nullptr);
    NUX_FACE *f[3] = {tedl_square(0), tedl_square(1), tedl_square(2)};
    for (NUX_FACE *x : f) {
        NUX_FDL *n = static_cast<NUX_FDL *>(nux_al_mem(static_cast<int>(sizeof(NUX_FDL))));
        n->face = x;
        if (!l) {
            n->next = n->prev = n;
            l = n;
        } else {
            n->next = l;
            n->prev = l->prev;
            l->prev->next = n;
            l->prev = n;
        }
    }
    NUX_FACE other{};
    nux_fdl_rem(&other, &l);
    EXPECT_EQ(l->face, f[0]);
    nux_fdl_rem(f[1], &l);
    EXPECT_EQ(l->face, f[0]); // the removed node's predecessor
    EXPECT_EQ(l->next->face, f[2]);
    nux_fdl_rem(f[0], &l);
    EXPECT_EQ(l->face, f[2]);
    nux_fdl_rem(f[2], &l);
    EXPECT_EQ(l, nullptr);
    for (NUX_FACE *x : f) {
        void *p = x;
        nux_delete(&p);
    }
}

TEST_F(NuxTedl, DeletingFacesFloodsThroughTwins)
{
    // Shell ring k, a, b, c: a's first edge is twin to b's, its third to c's.
    NUX_FACE *k = tedl_square(0), *a = tedl_square(1), *b = tedl_square(2), *c = tedl_square(3);
    a->next = b, b->next = c, c->next = k, k->next = a;
    a->prev = k, b->prev = a, c->prev = b, k->prev = c;
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 0, a);
    ASSERT_EQ(k->owner, sh);
    NUX_TEDGE *ea = a->ob->te0, *eb = b->ob->te0, *ec = c->ob->te0->next->next;
    ea->twin = eb, eb->twin = ea;
    ea->next->next->twin = ec, ec->twin = ea->next->next;
    NUX_FDL *l = nullptr;
    NUX_TEL tel{nullptr, nullptr, a->ob->te0};
    tel.next = tel.prev = &tel;
    // The cut along a's loop: b and c are listed, their links back cleared.
    nux_fdl_add_tdl(&tel, &l);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->face, b);
    EXPECT_EQ(l->next->face, c);
    EXPECT_EQ(eb->twin, nullptr);
    nux_db_fdl(&l);
    eb->twin = ea;
    ec->twin = ea->next->next;
    l = nullptr;
    NUX_FDL *n = static_cast<NUX_FDL *>(nux_al_mem(static_cast<int>(sizeof(NUX_FDL))));
    n->face = a;
    n->next = n->prev = n;
    l = n;
    nux_fdl_del(&l);
    EXPECT_EQ(sh->face0, k);
    EXPECT_EQ(k->next, k);
    EXPECT_EQ(k->prev, k);
    nux_db_fdl(&l);
    // Deleting the last face leaves the shell without a first face.
    n = static_cast<NUX_FDL *>(nux_al_mem(static_cast<int>(sizeof(NUX_FDL))));
    n->face = k;
    n->next = n->prev = n;
    l = n;
    nux_fdl_del(&l);
    EXPECT_EQ(sh->face0, nullptr);
    nux_db_fdl(&l);
    void *p = sh;
    nux_delete(&p);
}

// A face reached through a twin may lie in another shell: that shell's
// first face moves off it, not the first listed face's shell.
TEST_F(NuxTedl, DeletingFacesAcrossShellsKeepsEachShellsFirstFace)
{
    NUX_FACE *a = tedl_square(0), *k = tedl_square(1), *b = tedl_square(2), *m = tedl_square(3);
    a->next = a->prev = k, k->next = k->prev = a;
    b->next = b->prev = m, m->next = m->prev = b;
    NUX_SHELL *sa = nux_bld_sh(nullptr, nullptr, nullptr, 0, a);
    NUX_SHELL *sb = nux_bld_sh(nullptr, nullptr, nullptr, 0, b);
    NUX_TEDGE *ea = a->ob->te0, *eb = b->ob->te0;
    ea->twin = eb, eb->twin = ea;
    NUX_FDL *n = static_cast<NUX_FDL *>(nux_al_mem(static_cast<int>(sizeof(NUX_FDL))));
    n->face = a;
    n->next = n->prev = n;
    NUX_FDL *l = n;
    nux_fdl_del(&l);
    EXPECT_EQ(sa->face0, k);
    EXPECT_EQ(sb->face0, m) << "b went with a";
    EXPECT_EQ(m->next, m);
    nux_db_fdl(&l);
    for (NUX_SHELL *sh : {sa, sb}) {
        void *p = sh;
        nux_delete(&p);
    }
}

} // namespace
