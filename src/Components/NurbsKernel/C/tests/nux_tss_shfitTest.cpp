// Shell tessellations by polygon count and by tolerances: face meshes made
// conforming along shared trimming edges (vertices moved or edges split)
// and joined; refusals of empty shells and failing faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shsph.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tssshfit.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "nux_tssTestUtil.h"
#include "nux_tss_shTestUtil.h"

namespace {

using nuxtssshtest::HeldShell;
using nuxtsstest::HeldMesh;

struct TssShFitSetup {
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    ~TssShFitSetup() { nux_tss_return_setup(&s); }
};

double tssshfit_test_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Edges without a twin that runs back between the same two points: the
// faces keep their own vertices, so the test is by position (vertices
// closer than the distance tolerance already meet).
int tssshfit_open_edges(const NUX_TSS_MESH *m)
{
    int open = 0;
    const NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->num_edge; ++i, e = e->next) {
        const NUX_TSS_EDGE *t = e->twin;
        if (!t || t->twin != e || tssshfit_test_dist(t->vert[0]->xyz, e->vert[1]->xyz) > 1e-6 ||
            tssshfit_test_dist(t->vert[1]->xyz, e->vert[0]->xyz) > 1e-6)
            ++open;
    }
    return open;
}

TEST(TssShFit, ByCountAndByFitTheShellsCloseUp)
{
    struct Case {
        const char *name;
        bool sphere;
        int by_count;
    };
    for (const Case &c : {Case{"box count", false, 1}, Case{"box fit", false, 0}, Case{"sphere count", true, 1},
                          Case{"sphere fit", true, 0}}) {
        SCOPED_TRACE(c.name);
        int status = 0;
        HeldShell sh(c.sphere ? nux_sh_sph_wop(nullptr, 1.0, 1e-5, &status) : nuxtssshtest::box(2.0));
        ASSERT_EQ(status, 0);
        TssShFitSetup setup;
        HeldMesh m;
        const int r = c.by_count ? nux_tss_sh_num_ply(sh.s, setup.s, 400, 0, &m.m)
                                 : nux_tss_sh_std_fit(sh.s, setup.s, 0.2, 2e-3, 0.1, 0, &m.m);
        ASSERT_EQ(r, 0);
        ASSERT_NE(m.m, nullptr);
        EXPECT_EQ(tssshfit_open_edges(m.m), 0);
        const double vol = nuxtssshtest::volume(m.m);
        const double ball = 4.0 / 3.0 * M_PI;
        if (c.sphere && c.by_count) {
            EXPECT_LT(vol, ball);
            EXPECT_GT(vol, 0.9 * ball); // 50 polygons a face
        } else if (c.sphere) {
            const double ftol = 2e-3 * 2.0 * std::sqrt(3.0);
            EXPECT_LT(vol, ball);
            EXPECT_GT(vol, ball - 2.0 * 4.0 * M_PI * ftol);
        } else
            EXPECT_NEAR(vol, 8.0, 1e-9);
    }
}

TEST(TssShFit, RefusesEmptyShellsAndFailingFaces)
{
    TssShFitSetup setup;
    NUX_SHELL *empty = nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr);
    HeldShell e(empty);
    HeldMesh m;
    EXPECT_EQ(nux_tss_sh_num_ply(e.s, setup.s, 100, 0, &m.m), -1);
    EXPECT_EQ(nux_tss_sh_std_fit(e.s, setup.s, 0.2, 1e-3, 0.1, 0, &m.m), -1);
    EXPECT_EQ(m.m, nullptr);

    HeldShell box(nuxtssshtest::box());
    EXPECT_EQ(nux_tss_sh_num_ply(box.s, setup.s, 0, 0, &m.m), -1);
    // A budget below the face count still gives every face a polygon.
    ASSERT_EQ(nux_tss_sh_num_ply(box.s, setup.s, 3, 0, &m.m), 0);
    EXPECT_GE(m.m->num_poly, 6);
    EXPECT_EQ(tssshfit_open_edges(m.m), 0);
    nux_tss_return_mesh(&m.m);

    // A face of no extent: its status, nothing kept.
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(box.s->face0->next->srf);
    NUX_SNODE *row = s->node0;
    for (int j = 0; j < s->nv + s->mv; ++j, row = row->vnext) {
        NUX_SNODE *n = row;
        for (int i = 0; i < s->nu + s->mu; ++i, n = n->unext)
            n->Pw[0] = n->Pw[1] = n->Pw[2] = 0.25;
    }
    const int r = nux_tss_sh_num_ply(box.s, setup.s, 60, 0, &m.m);
    EXPECT_NE(r, 0);
    EXPECT_EQ(m.m, nullptr);
}

// Two tessellations of the box's faces with the same density meet vertex
// for vertex; one run vertex shifted along the shared edge is moved back
// onto the other side's vertex when close, and splits the other side's
// edge when far.
TEST(TssShFit, CloseVerticesMoveFarVerticesSplit)
{
    struct Case {
        double shift; // fraction of the run edge length
        bool split;
    };
    for (const Case &c : {Case{0.0, false}, Case{0.05, false}, Case{0.4, true}}) {
        SCOPED_TRACE(c.shift);
        HeldShell box(nuxtssshtest::box());
        const auto faces = nuxtssshtest::faces_of(box.s);
        TssShFitSetup setup;
        nux_tss_setup_subd_crit_max_edge_length(setup.s, 0.26);
        std::vector<NUX_TSS_MESH *> ms(6, nullptr);
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(nux_tss_face(faces[k], setup.s, &ms[k]), 0);
        // The first shared edge held by face 0 and its twin's face.
        NUX_TEDGE *te = nullptr;
        for (NUX_TEDGE *x : nuxtssshtest::edges_of(faces[0]))
            if (x->edge && x->twin) {
                te = x;
                break;
            }
        ASSERT_NE(te, nullptr);
        const int fb = int(std::find(faces.begin(), faces.end(), nux_face_of_te(te->twin)) - faces.begin());
        NUX_TSS_MESH *B = ms[fb];
        // An interior vertex of B's run: moved along the edge, its records
        // kept (the stitch reads the positions and the parameters).
        std::vector<NUX_TSS_EDGE *> run;
        NUX_TSS_EDGE *e = B->edge0;
        for (int i = 0; i < B->num_edge; ++i, e = e->next)
            if (e->end[0].obj == te->twin && e->end[1].obj == te->twin)
                run.push_back(e);
        ASSERT_GE(run.size(), 3u);
        NUX_TSS_VERT *V = nullptr;
        NUX_TSS_EDGE *into = nullptr;
        double dir[3] = {0, 0, 0}, len = 0;
        for (NUX_TSS_EDGE *r : run) {
            int uses = 0;
            for (NUX_TSS_EDGE *q : run)
                uses += q->vert[0] == r->vert[1] || q->vert[1] == r->vert[1];
            if (uses == 2) {
                V = r->vert[1];
                into = r;
                len = tssshfit_test_dist(r->vert[0]->xyz, V->xyz);
                for (int k = 0; k < 3; ++k)
                    dir[k] = (V->xyz[k] - r->vert[0]->xyz[k]) / len;
                break;
            }
        }
        ASSERT_NE(V, nullptr);
        const double before[3] = {V->xyz[0], V->xyz[1], V->xyz[2]};
        for (int k = 0; k < 3; ++k)
            V->xyz[k] -= c.shift * len * dir[k];
        // The plane and its straight edges are linear in their parameters.
        const NUX_TSS_END e0 = into->end[0], e1 = into->end[1];
        e = B->edge0;
        for (int i = 0; i < B->num_edge; ++i, e = e->next)
            for (int k = 0; k < 2; ++k)
                if (e->vert[k] == V) {
                    e->end[k].uv[0] -= c.shift * (e1.uv[0] - e0.uv[0]);
                    e->end[k].uv[1] -= c.shift * (e1.uv[1] - e0.uv[1]);
                    if (e->end[k].obj == te->twin) {
                        e->end[k].t -= c.shift * (e1.t - e0.t);
                        e->end[k].s -= c.shift * (e1.s - e0.s);
                    }
                }
        const int nB = B->num_vert;
        const int nA = ms[0]->num_vert;
        int counter = -1;
        EXPECT_EQ(nux_tss_stitch_sh_meshes(box.s, setup.s, ms.data(), &counter), 0);
        EXPECT_GT(counter, 0);
        if (!c.split) {
            EXPECT_EQ(B->num_vert, nB);
            EXPECT_EQ(ms[0]->num_vert, nA);
            EXPECT_LT(tssshfit_test_dist(V->xyz, before), 1e-12); // back on the other side's vertex
        } else {
            EXPECT_GT(B->num_vert + ms[0]->num_vert, nB + nA);
        }
        HeldMesh u;
        u.m = nux_tss_mesh_union(6, ms.data());
        ASSERT_NE(u.m, nullptr);
        EXPECT_EQ(tssshfit_open_edges(u.m), 0);
        EXPECT_NEAR(nuxtssshtest::volume(u.m), 1.0, 1e-9);
        const NUX_TSS_POLY *p = u.m->poly0;
        for (int i = 0; i < u.m->num_poly; ++i, p = p->next)
            EXPECT_EQ(p->num_edge, 3);
    }
}

} // namespace
