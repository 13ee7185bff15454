// Procedural interface: round headers with their visual edges, profiles
// and fillet surfaces; listing, finding, editing and freeing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxiround.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/rounds/nux_rndrec.h"
#include "nux_faceTestUtil.h"
#include "nux_topoShellTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

class NuxiRound : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

NUX_SPLINE *nuxiroundT_line(double x0, double y0, double x1, double y1)
{
    const double a[3] = {x0, y0, 0.0}, b[3] = {x1, y1, 0.0};
    return nux_bs_line_2pt(a, b, 3);
}

AL_RND_VIS_ED *nuxiroundT_ve(AL_RND_H *h, int kind, NUX_SPLINE *crv)
{
    AL_RND_VIS_ED *ve = al_rnd_bld_vis_ed(h->vis_ed, kind, nullptr);
    if (!h->vis_ed)
        h->vis_ed = ve;
    ve->spline = crv;
    ++h->n_vis_ed;
    return ve;
}

// Appends a profile at the end of the edge's ring (callers go in t order).
void nuxiroundT_profile(AL_RND_VIS_ED *ve, double t, double r, NUX_SPLINE *crv)
{
    if (!ve->bl_def)
        ve->bl_def = al_rnd_bld_bl_def(ve, 1, 0, 0);
    al_rnd_bld_profil(ve->bl_def->profil, ve->bl_def, t, nullptr, nullptr, r, r, crv, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr);
}

std::vector<void *> nuxiroundT_members(NUX_LIST *l)
{
    std::vector<void *> out;
    NUX_LINK *k = l->link0;
    for (int i = 0; k && i < l->length; ++i, k = k->next)
        out.push_back(k->ob);
    return out;
}

// A header with three visual edges (the second an open one, listed
// without a curve) and three
// profiles on the first; everything is listed, found, edited and finally
// freed with the header.
TEST_F(NuxiRound, HeadersListFindEditAndFree)
{
    AL_RND_H *h = nullptr;
    ASSERT_EQ(NUXI_buildRound(&h), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->shell, nullptr);
    EXPECT_EQ(h->n_vis_ed, 0);
    EXPECT_DOUBLE_EQ(h->ratio, 0.99);
    AL_RND_VIS_ED *v0 = nuxiroundT_ve(h, 1, nuxiroundT_line(0, 0, 4, 0));
    AL_RND_VIS_ED *v1 = nuxiroundT_ve(h, 0, nuxiroundT_line(0, 1, 4, 1));
    AL_RND_VIS_ED *v2 = nuxiroundT_ve(h, 2, nuxiroundT_line(0, 2, 4, 2));
    nuxiroundT_profile(v0, 0.25, 0.5, nuxiroundT_line(1, -1, 1, 1));
    nuxiroundT_profile(v0, 0.75, 0.5, nuxiroundT_line(3, -1, 3, 1));
    nuxiroundT_profile(v0, 1.25, 0.8, nullptr);
    v0->bl_def->varying = 1;

    NUX_LIST *l = nullptr;
    ASSERT_EQ(NUXI_getVisualSplines(h, &l), 0);
    EXPECT_EQ(nuxiroundT_members(l), (std::vector<void *>{v0->spline, nullptr, v2->spline}));
    nux_delete(&l);

    AL_RND_VIS_ED *ve = nullptr;
    EXPECT_EQ(NUXI_findVisualEdge(h, 2, &ve), 0);
    EXPECT_EQ(ve, v2);
    for (int bad : {3, -1}) {
        EXPECT_EQ(NUXI_findVisualEdge(h, bad, &ve), -1) << bad;
        EXPECT_EQ(ve, nullptr);
    }

    // Profiles: the curve, then lines from its ends to the edge's point.
    ASSERT_EQ(NUXI_getProfiles(v0, &l), 0);
    std::vector<void *> m = nuxiroundT_members(l);
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0], v0->bl_def->profil->crv);
    EXPECT_EQ(m[6], nullptr);
    double P[3];
    NUX_SPLINE *fromStart = static_cast<NUX_SPLINE *>(m[1]), *fromEnd = static_cast<NUX_SPLINE *>(m[2]);
    nux_eval1_0(*fromStart->node0->t, fromStart, P);
    EXPECT_NEAR(P[1], -1.0, 1e-12);
    double Q[3];
    nux_eval1_0(0.25, v0->spline, Q);
    nux_eval1_0(*fromStart->noden->t, fromStart, P);
    EXPECT_NEAR(P[0], Q[0], 1e-12);
    EXPECT_NEAR(P[1], 0.0, 1e-12);
    nux_eval1_0(*fromEnd->noden->t, fromEnd, P);
    EXPECT_NEAR(P[0], Q[0], 1e-12);
    nux_eval1_0(*fromEnd->node0->t, fromEnd, P);
    EXPECT_NEAR(P[1], 1.0, 1e-12);
    for (size_t i : {1u, 2u, 4u, 5u})
        nux_delete(&m[i]);
    nux_delete(&l);
    EXPECT_EQ(NUXI_getProfiles(v1, &l), -1);
    EXPECT_EQ(l, nullptr);

    AL_RND_PROFIL *p = nullptr;
    EXPECT_EQ(NUXI_findProfile(v0, 0.75, &p), 0);
    EXPECT_DOUBLE_EQ(p->t, 0.75);
    EXPECT_EQ(NUXI_findProfile(v0, 0.5, &p), -2);
    EXPECT_EQ(NUXI_findProfile(v1, 0.5, &p), -1);
    // Removing the odd radius leaves equal profiles: no longer varying.
    // Removing the first moves the ring on; removing the last empties it.
    ASSERT_EQ(NUXI_removeProfile(v0, v0->bl_def->profil->prev), 0);
    EXPECT_EQ(v0->bl_def->n_profil, 2);
    EXPECT_EQ(v0->bl_def->varying, 0);
    ASSERT_EQ(NUXI_removeProfile(v0, v0->bl_def->profil), 0);
    EXPECT_EQ(v0->bl_def->n_profil, 1);
    EXPECT_DOUBLE_EQ(v0->bl_def->profil->t, 0.75);
    ASSERT_EQ(NUXI_removeProfile(v0, v0->bl_def->profil), 0);
    EXPECT_EQ(v0->bl_def->n_profil, 0);
    EXPECT_EQ(v0->bl_def->profil, nullptr);
    EXPECT_EQ(NUXI_getProfiles(v0, &l), -1);

    // No visual edge holds a fillet surface yet.
    ASSERT_EQ(NUXI_getSurfaces(h, &l), 0);
    EXPECT_TRUE(nuxiroundT_members(l).empty());
    nux_delete(&l);

    EXPECT_EQ(NUXI_debuildRound(&h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(NUXI_debuildRound(&h), 0);
}

// Rounding itself reports a failure instead of success; the visible edges
// of the round's new empty shell are none.
TEST_F(NuxiRound, EngineWorkIsNotClaimed)
{
    EXPECT_LT(NUXI_roundShell(), 0);
    AL_RND_H *h = nullptr;
    ASSERT_EQ(NUXI_buildRound(&h), 0);
    EXPECT_EQ(NUXI_buildVisualEdges(h), 0);
    EXPECT_EQ(h->n_vis_ed, 0);
    EXPECT_EQ(h->vis_ed, nullptr);
    EXPECT_EQ(NUXI_buildVisualEdges(nullptr), -1);
    NUXI_debuildRound(&h);
}

// Two faces meeting along x = 1 with twin trimming edges; a visual edge
// running along the second face's edge is found from a spline along it.
TEST_F(NuxiRound, SplinesMapOntoTheirVisualEdge)
{
    NUX_FACE *f1 = nuxfacetest::face(nuxfacetest::plane(0, 1, 0, 1),
                                     nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), {});
    NUX_FACE *f2 = nuxfacetest::face(nuxfacetest::plane(1, 2, 0, 1),
                                     nuxfacetest::polygon({1, 0, 2, 0, 2, 1, 1, 1}, 0), {});
    f1->next = f1->prev = f2;
    f2->next = f2->prev = f1;
    NUX_SHELL *shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, f1);
    NUX_TEDGE *a = f1->ob->te0->next, *b = f2->ob->te0->prev;
    a->edge = nux_crv_bs(nuxiroundT_line(1, 0, 1, 1));
    a->twin = b;
    b->twin = a;

    AL_RND_H *h = nullptr;
    ASSERT_EQ(NUXI_buildRound(&h), 0);
    AL_RND_VIS_ED *other = nuxiroundT_ve(h, 1, nuxiroundT_line(0, 0, 1, 0));
    AL_RND_VIS_ED *along = nuxiroundT_ve(h, 1, nuxiroundT_line(1, 0, 1, 1));
    along->ori_te = al_rnd_bld_ori_te(nullptr, b);
    along->n_ori_te = 1;

    nuxtest::Spline probe(nuxiroundT_line(1, 0, 1, 1));
    int index = -1;
    double t = -1.0;
    ASSERT_EQ(NUXI_mapToVisualEdge(shell, h->vis_ed, probe.get(), 0.25, &index, &t), 0);
    EXPECT_EQ(index, 1);
    EXPECT_NEAR(t, 0.25, 1e-9);
    // A spline along no shared edge, or a visual-edge ring without the edge.
    nuxtest::Spline off(nuxiroundT_line(0.5, 0, 0.5, 1));
    EXPECT_EQ(NUXI_mapToVisualEdge(shell, h->vis_ed, off.get(), 0.25, &index, &t), -1);
    other->next = other->prev = other;
    EXPECT_EQ(NUXI_mapToVisualEdge(shell, other, probe.get(), 0.25, &index, &t), -2);
    other->next = other->prev = along;
    EXPECT_EQ(NUXI_mapToVisualEdge(nullptr, h->vis_ed, probe.get(), 0.25, &index, &t), -3);

    // Mapping and listing leave no files behind in the working folder.
    namespace fs = std::filesystem;
    const fs::path here = fs::current_path();
    const fs::path scratch = fs::temp_directory_path() / ("nuxiround_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    fs::current_path(scratch);
    NUX_LIST *l = nullptr;
    EXPECT_EQ(NUXI_mapToVisualEdge(shell, h->vis_ed, probe.get(), 0.25, &index, &t), 0);
    EXPECT_EQ(NUXI_getSurfaces(h, &l), 0);
    nux_delete(&l);
    fs::current_path(here);
    EXPECT_TRUE(fs::is_empty(scratch));
    fs::remove_all(scratch);

    NUXI_debuildRound(&h);
    nux_delete(&shell);
}

// Counts the blocks that go through the memory hooks and are still live.
struct NuxiRoundMem {
    static inline long live = 0;
    static void *al(int bytes)
    {
        ++live;
        return std::malloc(static_cast<size_t>(bytes));
    }
    static void dal(void **p, int)
    {
        if (*p) {
            --live;
            std::free(*p);
            *p = nullptr;
        }
    }
    NuxiRoundMem()
    {
        live = 0;
        nux_mem_init_func(al, dal);
    }
    ~NuxiRoundMem() { nux_mem_init_func(nullptr, nullptr); }
};

// A round over a box: twelve convex visual edges with their curves, the
// fillet surfaces held by two of them listed in ring order (a face's
// surface for a trimmed one), and everything made on the way freed with
// the header: no block stays live.
TEST_F(NuxiRound, BoxRoundListsAndFreesEverything)
{
    NuxiRoundMem mem;
    {
        AL_RND_H *h = nullptr;
        ASSERT_EQ(NUXI_buildRound(&h), 0);
        NUX_SHELL *empty = h->shell;
        nux_delete(&empty);
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
        h->shell = nuxshelltest::box_shell(lo, hi);
        ASSERT_EQ(NUXI_buildVisualEdges(h), 0);
        ASSERT_EQ(h->n_vis_ed, 12);

        NUX_LIST *l = nullptr;
        ASSERT_EQ(NUXI_getVisualSplines(h, &l), 0);
        const std::vector<void *> splines = nuxiroundT_members(l);
        ASSERT_EQ(splines.size(), 12u);
        AL_RND_VIS_ED *ve = h->vis_ed;
        for (void *sp : splines) {
            EXPECT_EQ(sp, ve->spline);
            EXPECT_NE(sp, nullptr);
            ve = ve->next;
        }
        nux_delete(&l);

        AL_RND_VIS_ED *third = nullptr, *eighth = nullptr;
        ASSERT_EQ(NUXI_findVisualEdge(h, 2, &third), 0);
        ASSERT_EQ(NUXI_findVisualEdge(h, 7, &eighth), 0);
        NUX_SURFACE *plain = nuxfacetest::plane(0, 1, 0, 1);
        NUX_FACE *trimmed = nuxfacetest::face(nuxfacetest::plane(0, 2, 0, 1),
                                              nuxfacetest::polygon({0, 0, 2, 0, 2, 1, 0, 1}, 0), {});
        eighth->bl_ftd = al_rnd_bld_bl_ftd();
        eighth->bl_ftd->ob = plain;
        third->bl_ftd = al_rnd_bld_bl_ftd();
        third->bl_ftd->ob = trimmed;
        ASSERT_EQ(NUXI_getSurfaces(h, &l), 0);
        EXPECT_EQ(nuxiroundT_members(l), (std::vector<void *>{trimmed->srf, plain}));
        nux_delete(&l);

        // A spline along one box edge maps onto the visual edge holding it.
        const double a[3] = {1, 2, 0}, b[3] = {1, 2, 3};
        nuxtest::Spline probe(nux_bs_line_2pt(a, b, 3));
        int index = -1;
        double t = -1.0;
        ASSERT_EQ(NUXI_mapToVisualEdge(h->shell, h->vis_ed, probe.get(), 0.5, &index, &t), 0);
        AL_RND_VIS_ED *hit = nullptr;
        ASSERT_EQ(NUXI_findVisualEdge(h, index, &hit), 0);
        double P[3], Q[3];
        ASSERT_GE(nux_eval1_0(t, hit->spline, P), 0);
        ASSERT_GE(nux_eval1_0(0.5, probe.get(), Q), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(P[k], Q[k], 1e-6) << k;

        EXPECT_EQ(NUXI_debuildRound(&h), 0);
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(NuxiRoundMem::live, 0);
}

} // namespace
