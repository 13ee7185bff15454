// Round profiles on box edges: contacts of radius and distance profiles,
// the cross-section shapes, sorted insertion, refusals and the varying
// flag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/rounds/nux_rndprof.h"
#include "NurbsKernel/C/rounds/nux_rndvis.h"
#include "nux_topoShellTestUtil.h"

namespace {

using nuxshelltest::HeldShells;

class RndProf : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

struct RndprofBox {
    HeldShells sh;
    AL_RND_H *h = nullptr;
    explicit RndprofBox(int flip)
        : sh(nuxshelltest::box_shell(std::vector<double>{0, 0, 0}.data(), std::vector<double>{1, 1, 1}.data(),
                                     flip))
    {
        h = al_rnd_bld_rnd_h(sh.s, 0.01, 0.99);
        al_rnd_vis_ed_init(h);
    }
    ~RndprofBox() { al_rnd_dbl_rnd_h(&h); }
};

// Distance of P from the line through A along the unit vector T.
double rndprofT_line_dist(const double *P, const double *A, const double *T)
{
    double D[3];
    nux_V_AmB(P, A, D, 3);
    const double c = nux_v_dot(D, T, 3);
    for (int i = 0; i < 3; ++i)
        D[i] -= c * T[i];
    return nux_v_len(D, 3);
}

// Unit normal of a face's surface at uv.
void rndprofT_normal(NUX_FACE *f, const double *uv, double *N)
{
    double P[3], Su[3], Sv[3];
    ASSERT_GE(nux_eval2_1(uv[0], uv[1], f->srf, P, Su, Sv), 0);
    nux_V_AxB(Su, Sv, N);
    nux_V_norm(N, 3);
}

// Radius profiles on the concave edges of a box seen from inside, distance
// profiles on its convex edges: both contacts lie r from the edge on their
// faces; shape 0 is a straight section, 1 leaves each face tangentially, 2
// stores the profile without a curve.
TEST_F(RndProf, ContactsLieAtTheGivenDistance)
{
    struct Case {
        int flip, type, shape;
    } cases[] = {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {0, 0, 0}, {0, 0, 1}, {0, 2, 0}};
    const double r = 0.2;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "flip " << c.flip << " type " << c.type << " shape " << c.shape);
        RndprofBox box(c.flip);
        AL_RND_VIS_ED *v = box.h->vis_ed;
        ASSERT_NE(v, nullptr);
        if (c.type == 2) {
            // A radius type on convex edges: the ball sits outside.
            al_rnd_vis_ed_set_profile_types(v, 1, c.shape);
        } else
            al_rnd_vis_ed_set_profile_types(v, c.type, c.shape);
        const double t = 0.5 * (v->t_start + v->t_end);
        ASSERT_EQ(al_rnd_add_profile(v, t, r, r), 0);
        const AL_RND_PROFIL *p = v->bl_def->profil;
        EXPECT_EQ(v->bl_def->varying, 0);
        EXPECT_EQ(p->face0, v->vise_f0->face);
        EXPECT_EQ(p->face1, v->vise_f1->face);
        EXPECT_NEAR(nux_v_len(p->tangent, 3), 1.0, 1e-12);
        EXPECT_EQ(nux_v_dist(p->axis, p->tangent, 3), 0.0);
        double C0[3], C1[3];
        ASSERT_GE(nux_eval2_0(p->uv0[0], p->uv0[1], p->face0->srf, C0), 0);
        ASSERT_GE(nux_eval2_0(p->uv1[0], p->uv1[1], p->face1->srf, C1), 0);
        EXPECT_NEAR(rndprofT_line_dist(C0, p->point, p->tangent), r, 1e-6);
        EXPECT_NEAR(rndprofT_line_dist(C1, p->point, p->tangent), r, 1e-6);
        EXPECT_NEAR(nux_v_dist(C0, p->point, 3), r, 1e-6);
        if (c.shape == 2) {
            EXPECT_EQ(p->crv, nullptr);
            continue;
        }
        ASSERT_NE(p->crv, nullptr);
        double d[2], A[3], B[3], DA[3], DB[3];
        ASSERT_EQ(nux_domain(p->crv, d), 0);
        ASSERT_GE(nux_eval1_1(d[0], p->crv, A, DA), 0);
        ASSERT_GE(nux_eval1_1(d[1], p->crv, B, DB), 0);
        EXPECT_LT(nux_v_dist(A, C0, 3), 1e-9);
        EXPECT_LT(nux_v_dist(B, C1, 3), 1e-9);
        if (c.shape == 1) {
            double N0[3], N1[3];
            rndprofT_normal(p->face0, p->uv0, N0);
            rndprofT_normal(p->face1, p->uv1, N1);
            nux_V_norm(DA, 3);
            nux_V_norm(DB, 3);
            EXPECT_NEAR(nux_v_dot(DA, N0, 3), 0.0, 1e-9);
            EXPECT_NEAR(nux_v_dot(DB, N1, 3), 0.0, 1e-9);
        }
    }
}

// Any insertion order ends sorted; a parameter within NUX_tol_dist of an
// existing one is refused with 2 and changes nothing; differing radii make
// the definition varying.
TEST_F(RndProf, InsertionOrderAndRefusals)
{
    RndprofBox box(1);
    AL_RND_VIS_ED *v = box.h->vis_ed;
    EXPECT_EQ(al_rnd_add_profile(v, 0.5, 0.1, 0.1), 1); // no definition yet
    AL_RND_BL_DEF *d = al_rnd_vis_ed_set_profile_types(v, 1, 0);
    EXPECT_EQ(al_rnd_vis_ed_set_profile_types(v, 1, 1), d);
    EXPECT_EQ(d->shape, 1);
    for (double t : {0.7, 0.2, 0.5, 0.9, 0.1})
        ASSERT_EQ(al_rnd_add_profile(v, t, 0.1, 0.1), 0) << t;
    EXPECT_EQ(d->varying, 0);
    EXPECT_EQ(al_rnd_add_profile(v, 0.5 + 0.5 * NUX_tol_dist, 0.3, 0.3), 2);
    std::vector<double> ts;
    AL_RND_PROFIL *p = d->profil;
    for (int i = 0; i < d->n_profil; ++i, p = p->next)
        ts.push_back(p->t);
    EXPECT_EQ(ts, (std::vector<double>{0.1, 0.2, 0.5, 0.7, 0.9}));
    EXPECT_EQ(d->varying, 0);
    // Beyond every original edge's range: not computable.
    EXPECT_EQ(al_rnd_add_profile(v, v->t_end + 0.5, 0.1, 0.1), 3);
    EXPECT_EQ(al_rnd_add_profile(v, 0.3, 0.15, 0.1), 0);
    EXPECT_EQ(d->varying, 1);
    EXPECT_EQ(d->n_profil, 6);
}

// An open edge has no twin to make a frame with: 3.
TEST_F(RndProf, OpenEdgeTakesNoProfile)
{
    const double C[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    HeldShells sh(nuxshelltest::shell_of({{nuxshelltest::quad_face(C, X, Y)}}));
    AL_RND_H *h = al_rnd_bld_rnd_h(sh.s, 0.01, 0.99);
    ASSERT_EQ(al_rnd_vis_ed_init(h), 0);
    ASSERT_GT(h->n_vis_ed, 0);
    AL_RND_VIS_ED *v = h->vis_ed;
    EXPECT_EQ(v->kind, 0);
    al_rnd_vis_ed_set_profile_types(v, 1, 0);
    EXPECT_EQ(al_rnd_add_profile(v, 0.5, 0.1, 0.1), 3);
    al_rnd_vis_ed_set_profile_types(v, 0, 0);
    EXPECT_EQ(al_rnd_add_profile(v, 0.5, 0.1, 0.1), 3);
    EXPECT_EQ(v->bl_def->n_profil, 0);
    al_rnd_dbl_rnd_h(&h);
}

// A radius profile across the seam of two coplanar faces has parallel side
// directions and so no start for its contact search: it fails (3) instead
// of running on unset points.
TEST_F(RndProf, ParallelSidesFail)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, a0[3] = {0, 0, 0}, b0[3] = {1, 0, 0};
    std::vector<NUX_FACE *> f = {nuxshelltest::quad_face(a0, X, Y), nuxshelltest::quad_face(b0, X, Y)};
    nuxshelltest::link_twins(f);
    HeldShells sh(nuxshelltest::shell_of({f}));
    NUX_TEDGE *seam = nullptr;
    for (NUX_TEDGE *te = f[0]->ob->te0; !seam; te = te->next)
        if (te->twin)
            seam = te;
    AL_RND_H *h = al_rnd_bld_rnd_h(sh.s, 0.01, 0.99);
    EXPECT_EQ(al_rnd_te_kind(seam), -1);
    AL_RND_VIS_ED *v = al_rnd_bld_vis_ed(nullptr, 1, al_rnd_bld_ori_te(nullptr, seam));
    h->vis_ed = v;
    h->n_vis_ed = 1;
    al_rnd_bld_vise_f(v, f[0], 0);
    al_rnd_bld_vise_f(v, f[1], 1);
    al_rnd_vis_ed_set_profile_types(v, 1, 0);
    EXPECT_EQ(al_rnd_add_profile(v, 0.5, 0.1, 0.1), 3);
    EXPECT_EQ(v->bl_def->n_profil, 0);
    al_rnd_dbl_rnd_h(&h);
}

TEST_F(RndProf, VaryingFlagFollowsTheProfiles)
{
    AL_RND_VIS_ED *v = al_rnd_bld_vis_ed(nullptr, 1, nullptr);
    AL_RND_BL_DEF *d = al_rnd_vis_ed_set_profile_types(v, 1, 0);
    d->varying = 1;
    al_rnd_vis_ed_set_varyingProfile(v); // no profile: left as it was
    EXPECT_EQ(d->varying, 1);
    auto add = [&](double t, double a, double b) {
        al_rnd_bld_profil(d->profil, d, t, nullptr, nullptr, a, b, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
        al_rnd_vis_ed_set_varyingProfile(v);
    };
    add(0.1, 1, 2);
    EXPECT_EQ(d->varying, 0);
    add(0.2, 1, 2 + 0.5 * NUX_tol_dist);
    EXPECT_EQ(d->varying, 0);
    add(0.3, 1, 3);
    EXPECT_EQ(d->varying, 1);
    al_rnd_dbl_vis_ed(&v);
}

} // namespace
