// Face and shell operations: continuity across edges, normal flips,
// mirrored and transposed parameter directions, boundary reversal, loops
// as curves, copies and normalised trimming parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "nux_faceTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

struct NuxFaceSh : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A face on srf whose only loop is one edge with the given pedge.
NUX_FACE *facesh_one_edge(NUX_SURFACE *srf, const double *a, const double *b, void *edge)
{
    NUX_BOUNDARY *l = nuxfacetest::loop({nuxfacetest::segment(a, b)}, 0);
    l->te0->edge = edge;
    return nux_bld_face(nullptr, nullptr, nullptr, srf, 0, 0, l);
}

TEST_F(NuxFaceSh, ContinuityAcrossTwinEdges)
{
    // The shared 3D edge runs along y from the origin.
    const double o[2] = {0, 0}, y1[2] = {0, 1}, x1[2] = {1, 0};
    struct Case {
        const char *what;
        std::function<void(int, int, double *)> b_fill;
        int want;
    } cases[] = {
        // x = 0 plane, (u, v) = (y, z): a right angle.
        {"crease", [](int i, int j, double *P) { P[0] = 0, P[1] = i, P[2] = j; }, 0},
        // z = 0 for x < 0, (u, v) = (y, -x): one plane.
        {"smooth", [](int i, int j, double *P) { P[0] = -j, P[1] = i, P[2] = 0; }, 1},
    };
    for (const Case &c : cases) {
        HeldFace A(facesh_one_edge(nuxfacetest::plane(0, 1, 0, 1), o, y1,
                                   nuxtest::make_spline(1, {0, 1}, {0, 0, 0, 0, 1, 0}, 3, false)));
        // In A (x, y) = (u, v): the edge is u = 0 running with v.
        A->ob->te0->pedge = (nux_delete(&A->ob->te0->pedge), nuxfacetest::segment(o, y1));
        HeldFace B(facesh_one_edge(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, c.b_fill), o, x1, nullptr));
        NUX_TEDGE *ta = A->ob->te0, *tb = B->ob->te0;
        ta->twin = tb;
        tb->twin = ta;
        int st = 0;
        EXPECT_EQ(nux_gcon_of_te(ta, &st), c.want) << c.what;
        EXPECT_EQ(tb->gcon, c.want) << c.what;
        // Cached: no evaluation once known.
        ta->gcon = 1;
        EXPECT_EQ(nux_gcon_of_te(ta, &st), 1);
        nux_reset_face_gcon(A.f, 0);
        EXPECT_EQ(tb->gcon, -1);
        ta->twin = tb->twin = nullptr;
        EXPECT_EQ(nux_gcon_of_te(ta, &st), -1);
    }
}

TEST_F(NuxFaceSh, FlipsAndFaceRings)
{
    NUX_FACE *ring = nullptr;
    NUX_FACE *f1 = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {});
    EXPECT_EQ(nux_f_add_to_loop(f1, &ring), f1);
    EXPECT_EQ(ring, f1);
    EXPECT_EQ(f1->next, f1);
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 1, ring);
    NUX_FACE *f2 = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {});
    f2->flipnorm = 1;
    nux_f_add_to_loop(f2, &sh->face0);
    EXPECT_EQ(f1->prev, f2);
    EXPECT_EQ(f2->next, f1);
    EXPECT_EQ(f2->owner, sh);
    EXPECT_EQ(nux_sh_flipnrm(sh), -1);
    EXPECT_EQ(f1->flipnorm, 1);
    EXPECT_EQ(f2->flipnorm, 0);
    EXPECT_EQ(nux_sh_flipnrm(nullptr), 0);
    // No flipped normals afterwards: f1 is transposed, its effective
    // normal (the surface normal, reversed when flipped) kept.
    double N0[3], N1[3];
    ASSERT_GE(nux_eval2_normal(0.6, 0.3, f1->srf, 1, N0), 0);
    nux_sh_no_flipnrm(sh);
    EXPECT_EQ(f1->flipnorm, 0);
    EXPECT_EQ(f2->flipnorm, 0);
    ASSERT_GE(nux_eval2_normal(0.3, 0.6, f1->srf, 1, N1), 0);
    EXPECT_NEAR(N1[2], -N0[2], 1e-12);
    int doubt = 0;
    EXPECT_EQ(nux_q_f_uv_act(f1, 0.3, 0.6, &doubt), 1); // was (0.6, 0.3)
    EXPECT_EQ(nux_q_f_uv_act(f1, 0.6, 0.3, &doubt), 0);
    void *p = sh;
    nux_delete(&p);
}

TEST_F(NuxFaceSh, MirroredAndTransposedFacesKeepTheirInside)
{
    // A quadrilateral over [0, 2] x [0, 1] with a vertex at u = 0.5.
    auto make = [] {
        return nuxfacetest::face(nuxfacetest::plane(0, 2, 0, 1), nuxfacetest::polygon({0.5, 0.1, 1.9, 0.2, 1.5, 0.9, 0.2, 0.8}, 0), {});
    };
    HeldFace f(make());
    int doubt = 0;
    ASSERT_EQ(nux_q_f_uv_act(f.f, 1.8, 0.25, &doubt), 1);
    ASSERT_EQ(nux_face_dir_rev_u_or_v(f.f, 0, 1), 0);
    EXPECT_EQ(f->flipnorm, 1);
    EXPECT_EQ(nux_q_bnd_type(f->ob), 0); // still counter-clockwise
    EXPECT_EQ(nux_q_f_uv_act(f.f, 2.0 - 1.8, 0.25, &doubt), 1);
    EXPECT_EQ(nux_q_f_uv_act(f.f, 1.8, 0.25, &doubt), 0);
    bool found = false;
    for (NUX_TEDGE *te = f->ob->te0;;) {
        double P[2];
        nux_eval1_0(0.0, te->pedge, P);
        double Q[2];
        nux_eval1_0(1.0, te->pedge, Q);
        found = found || std::fabs(P[0] - 1.5) < 1e-14 || std::fabs(Q[0] - 1.5) < 1e-14;
        te = te->next;
        if (te == f->ob->te0)
            break;
    }
    EXPECT_TRUE(found);
    // The surface was mirrored with it: same 3D point at the mirrored u.
    HeldFace g(make());
    double S0[3], S1[3];
    nux_eval2_0(0.6, 0.4, g->srf, S0);
    nux_eval2_0(1.4, 0.4, f->srf, S1);
    EXPECT_NEAR(nux_v_dist(S0, S1, 3), 0.0, 1e-14);

    // Transposed twice: as before; once: (u, v) becomes (v, u).
    HeldFace t(make());
    ASSERT_EQ(nux_face_transpose_u_and_v(t.f, 1), 0);
    EXPECT_EQ(nux_q_bnd_type(t->ob), 0);
    EXPECT_EQ(nux_q_f_uv_act(t.f, 0.4, 0.6, &doubt), 1);
    nux_eval2_0(0.4, 0.6, t->srf, S1);
    EXPECT_NEAR(nux_v_dist(S0, S1, 3), 0.0, 1e-14);
    ASSERT_EQ(nux_face_transpose_u_and_v(t.f, 1), 0);
    EXPECT_EQ(t->flipnorm, 0);
    EXPECT_EQ(nux_q_f_uv_act(t.f, 0.6, 0.4, &doubt), 1);
    EXPECT_EQ(nux_face_transpose_u_and_v(nullptr, 1), 1);
    // nux_face_trns keeps flipnorm and resets continuity.
    HeldFace r(make());
    r->ob->te0->gcon = 1;
    ASSERT_EQ(nux_face_trns(r.f), 0);
    EXPECT_EQ(r->flipnorm, 0);
    EXPECT_EQ(r->ob->te0->gcon, -1);
    EXPECT_EQ(nux_q_f_uv_act(r.f, 0.4, 0.6, &doubt), 1);
}

TEST_F(NuxFaceSh, BoundaryReversal)
{
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), {}));
    NUX_TEDGE *old0 = f->ob->te0, *old_last = old0->prev;
    ASSERT_EQ(nux_bnd_dir_rev(f->ob), 0);
    EXPECT_EQ(f->ob->te0, old_last);
    EXPECT_EQ(f->ob->btype, 1);
    EXPECT_EQ(nux_q_bnd_type(f->ob), 1);
    EXPECT_EQ(old0->next, old_last);
    nux_bnd_dir_rev(f->ob);
    EXPECT_EQ(f->ob->btype, 0);
    EXPECT_EQ(nux_q_bnd_type(f->ob), 0);
    f->ob->btype = 7;
    nux_bnd_dir_rev(f->ob);
    EXPECT_EQ(f->ob->btype, 7);
    EXPECT_EQ(nux_bnd_dir_rev(nullptr), 1);
}

TEST_F(NuxFaceSh, LoopsAsCurvesAndCopies)
{
    NUX_SURFACE *s = nuxfacetest::plane(0, 2, 0, 3);
    HeldFace f(nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, nux_bld_srf_bnd(s, 1)));
    nuxtest::Curve c(nux_crv_bnd(f->ob));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->nbs, 4);
    EXPECT_EQ(c->dim, 3);
    nuxtest::Curve uv(nux_crv_bnd_uv(f->ob));
    ASSERT_TRUE(uv);
    EXPECT_EQ(uv->dim, 2);
    HeldFace bare(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    EXPECT_EQ(nux_crv_bnd(bare->ob), nullptr);

    // A face with a hole and a twin pair inside it.
    HeldFace h(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4), nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                                 {nuxfacetest::polygon({1, 1, 1, 3, 3, 3, 3, 1}, 1)}));
    NUX_TEDGE *a = h->ob->te0, *b = h->ob->next->te0;
    a->twin = b, b->twin = a;
    HeldFace cp(nux_face_copy(h.f, 1));
    ASSERT_NE(cp.f, nullptr);
    EXPECT_NE(cp->srf, h->srf);
    EXPECT_EQ(cp->ob->te0->twin, cp->ob->next->te0);
    EXPECT_EQ(cp->ob->next->te0->twin, cp->ob->te0);
    EXPECT_EQ(cp->ob->next->btype, 1);
    nuxtest::Rng r(3);
    for (int k = 0; k < 100; ++k) {
        const double u = r.uniform(0.05, 3.95), v = r.uniform(0.05, 3.95);
        int d1 = 0, d2 = 0;
        EXPECT_EQ(nux_q_f_uv_act(cp.f, u, v, &d1), nux_q_f_uv_act(h.f, u, v, &d2));
    }
    a->twin = b->twin = nullptr;
}

TEST_F(NuxFaceSh, ShellCopiesRelinkTwinsAcrossFaces)
{
    NUX_FACE *f1 = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {});
    NUX_FACE *f2 = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {});
    NUX_FACE *ring = nullptr;
    nux_f_add_to_loop(f1, &ring);
    nux_f_add_to_loop(f2, &ring);
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, -1, ring);
    f1->ob->te0->next->twin = f2->ob->te0;
    f2->ob->te0->twin = f1->ob->te0->next;
    NUX_SHELL *cp = nux_sh_copy(sh);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->outer, -1);
    NUX_FACE *c1 = cp->face0, *c2 = c1->next;
    ASSERT_NE(c2, c1);
    EXPECT_EQ(c1->owner, cp);
    EXPECT_EQ(c1->ob->te0->next->twin, c2->ob->te0);
    EXPECT_EQ(c2->ob->te0->twin, c1->ob->te0->next);
    void *p = cp;
    nux_delete(&p);
    p = sh;
    nux_delete(&p);
}

TEST_F(NuxFaceSh, TrimmingParametersNormalised)
{
    HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1), nuxfacetest::polygon({0, 0, 1, 0, 1, 1}, 0), {}));
    NUX_TEDGE *te = f->ob->te0;
    // 3D edge over [2, 3]; the pedge over [2, 3] too.
    te->edge = nuxtest::make_spline(1, {2, 3}, {0, 0, 0, 1, 0, 0}, 3, false);
    void *old = te->pedge;
    nux_delete(&old);
    const double a[2] = {0, 0}, b[2] = {1, 0};
    te->pedge = nuxfacetest::segment(a, b, 2, 3);
    // A reversed edge without twin: its 3D curve is turned instead.
    NUX_TEDGE *r = te->next;
    r->edge = nuxtest::make_spline(1, {-1, 0}, {1, 1, 0, 1, 0, 0}, 3, false);
    r->revedge = 1;
    int st = -1;
    nux_face_re_par(f.f, &st);
    EXPECT_EQ(st, 0);
    double d[2];
    ASSERT_EQ(nux_domain(te->edge, d), 0);
    EXPECT_EQ(d[0], 0.0);
    ASSERT_EQ(nux_domain(te->pedge, d), 0);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(r->revedge, 0);
    ASSERT_EQ(nux_domain(r->edge, d), 0);
    EXPECT_EQ(d[0], 0.0);
    // The rule holds: the pedge point at t lies on the 3D edge at t.
    double P[2], E[3];
    nux_eval1_0(0.3, r->pedge, P);
    nux_eval1_0(0.3, r->edge, E);
    EXPECT_NEAR(P[0], E[0], 1e-14);
    EXPECT_NEAR(P[1], E[1], 1e-14);
}

TEST_F(NuxFaceSh, EditsKeepTheTrimmingEdgeParameterRule)
{
    auto make = [] {
        NUX_SURFACE *s = nuxfacetest::plane(0, 2, 0, 3);
        return nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, nux_bld_srf_bnd(s, 1));
    };
    HeldFace f(make());
    ASSERT_GE(nuxfacetest::face_rule_gap(f.f), 0.0);
    ASSERT_LT(nuxfacetest::face_rule_gap(f.f), 1e-12);
    // The helper sees a broken edge.
    f->ob->te0->revedge = 1;
    EXPECT_GT(nuxfacetest::te_rule_gap(f->ob->te0), 0.1);
    f->ob->te0->revedge = 0;
    ASSERT_EQ(nux_face_dir_rev_u_or_v(f.f, 0, 1), 0);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-12) << "mirrored in u";
    ASSERT_EQ(nux_face_dir_rev_u_or_v(f.f, 1, 1), 0);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-12) << "mirrored in v";
    ASSERT_EQ(nux_face_transpose_u_and_v(f.f, 1), 0);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-12) << "transposed";
    ASSERT_EQ(nux_face_trns(f.f), 0);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-12) << "transposed and normalised";
    ASSERT_EQ(nux_bnd_dir_rev(f->ob), 0);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-12) << "loop reversed";
    HeldFace c(nux_face_copy(f.f, 1));
    EXPECT_LT(nuxfacetest::face_rule_gap(c.f), 1e-12) << "copied";
}

TEST_F(NuxFaceSh, FaceOfAWholeSurfaceClampsItsEnds)
{
    // Cubic in u over unclamped knots, clamped in v.
    auto fill = [](int i, int j, double *P) {
        P[0] = i + 0.3 * j;
        P[1] = j;
        P[2] = 0.2 * i * j;
    };
    NUX_SURFACE *s = nuxtest::grid_surface(3, 3, 1, 1, 3, {-2, -1, 0, 1, 2, 3}, {0, 0, 0, 1, 1, 1}, 0, fill);
    ASSERT_NE(s, nullptr);
    double before[3][3];
    const double at[3][2] = {{0.0, 0.0}, {0.3, 0.6}, {1.0, 1.0}};
    for (int k = 0; k < 3; ++k)
        nux_eval2_0(at[k][0], at[k][1], s, before[k]);
    HeldFace f(nux_face_srf(s));
    ASSERT_NE(f.f, nullptr);
    EXPECT_EQ(f->srf, s);
    EXPECT_EQ(f->flipnorm, 0);
    // Same domain and shape, with end knots of full multiplicity.
    double d[4];
    ASSERT_EQ(nux_domain(s, d), 0);
    EXPECT_DOUBLE_EQ(d[0], 0.0);
    EXPECT_DOUBLE_EQ(d[2], 1.0);
    for (int k = 0; k < 3; ++k) {
        double P[3];
        nux_eval2_0(at[k][0], at[k][1], s, P);
        EXPECT_LT(nuxtest::dist(P, before[k], 3), 1e-12) << k;
    }
    int mult = 0;
    for (const NUX_SNODE *n = s->node0; n && n->u == s->node0->u; n = n->uprev)
        ++mult;
    EXPECT_EQ(mult, 3);
    // The natural loop: four edges with 3D curves that obey the rule, and
    // the whole domain active.
    int edges = 0;
    for (NUX_TEDGE *te = f->ob->te0; te;) {
        ++edges;
        te = te->next;
        if (te == f->ob->te0)
            break;
    }
    EXPECT_EQ(edges, 4);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-9);
    int doubt = 0;
    EXPECT_EQ(nux_q_f_uv_act(f.f, 0.5, 0.5, &doubt), 1);
    // A periodic direction that gets clamped is closed afterwards.
    NUX_SURFACE *p = nuxtest::grid_surface(3, 3, 1, 1, 3, {-2, -1, 0, 1, 2, 3}, {0, 0, 0, 1, 1, 1}, 0, fill);
    p->formu = 2;
    HeldFace g(nux_face_srf(p));
    ASSERT_NE(g.f, nullptr);
    EXPECT_EQ(p->formu, 1);
    // Anything but a surface gives no face.
    EXPECT_EQ(nux_face_srf(nullptr), nullptr);
    nuxtest::Spline line(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    EXPECT_EQ(nux_face_srf(line.p), nullptr);
}

} // namespace
