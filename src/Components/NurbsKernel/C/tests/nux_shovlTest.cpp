// Overlap of free trimming edges of separately built faces: end-to-end
// touches, an edge inside a longer one, orientation of the pairing,
// degenerate edges and the caching hooks.
#include <gtest/gtest.h>

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_teovl.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

// A plane face x = u, y = v, z = 0 over [x0, x1] x [y0, y1], its natural
// boundary bottom, right, top, left from te0.
NUX_FACE *shovl_face(double x0, double x1, double y0, double y1)
{
    return nux_face_srf(nuxtest::grid_surface(1, 1, 1, 1, 3, {x0, x1}, {y0, y1}, 0, [&](int i, int j, double *P) {
        P[0] = i ? x1 : x0;
        P[1] = j ? y1 : y0;
        P[2] = 0.0;
    }));
}

NUX_TEDGE *shovl_right(NUX_FACE *f) { return f->ob->te0->next; }
NUX_TEDGE *shovl_left(NUX_FACE *f) { return f->ob->te0->prev; }

struct ShovlResult {
    int n = -1;
    int counts[2];
    int pairs[2][3];
    double t[2][4], tp[2][4];
    double dev = 0.0;
};

ShovlResult shovl_run(NUX_FACE *a, NUX_TEDGE *ta, NUX_FACE *b, NUX_TEDGE *tb, int mode)
{
    ShovlResult r;
    r.n = rma_get_te_overlap(ta, tb, r.counts, r.pairs, r.t, r.tp, 1e-6, 1e-6, mode, 3,
                             static_cast<NUX_SURFACE *>(a->srf), static_cast<NUX_SURFACE *>(b->srf), &r.dev, nullptr,
                             nullptr, nullptr);
    return r;
}

TEST(ShOverlap, EdgesAlongEachOther)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        HeldFace a(shovl_face(0, 1, 0, 1));
        {
            // The whole right side of a against the whole left side of b.
            HeldFace b(shovl_face(1, 2, 0, 1));
            const ShovlResult r = shovl_run(a.f, shovl_right(a.f), b.f, shovl_left(b.f), mode);
            EXPECT_EQ(r.n, 1);
            EXPECT_EQ(r.counts[0], 1);
            EXPECT_EQ(r.counts[1], 1);
            EXPECT_EQ(r.pairs[0][0], 1);
            EXPECT_EQ(r.pairs[1][0], 1);
            EXPECT_LT(r.dev, 1e-9);
        }
        {
            // b's left side lies inside a's right side: a is cut in three
            // at y = 0.25 and 0.75 and only its middle piece pairs.
            HeldFace b(shovl_face(1, 2, 0.25, 0.75));
            const ShovlResult r = shovl_run(a.f, shovl_right(a.f), b.f, shovl_left(b.f), mode);
            EXPECT_EQ(r.n, 1);
            ASSERT_EQ(r.counts[0], 3);
            EXPECT_EQ(r.counts[1], 1);
            EXPECT_EQ(r.pairs[0][0], 0);
            EXPECT_EQ(r.pairs[0][1], 1);
            EXPECT_EQ(r.pairs[0][2], 0);
            EXPECT_EQ(r.pairs[1][0], 2);
            // The cuts in a's parameter (y along the right side) and on its pedge.
            EXPECT_NEAR(r.t[0][1], 0.25, 1e-9);
            EXPECT_NEAR(r.t[0][2], 0.75, 1e-9);
            double uv[2];
            nux_eval1_0(r.tp[0][1], shovl_right(a.f)->pedge, uv);
            EXPECT_NEAR(uv[0], 1.0, 1e-12);
            EXPECT_NEAR(uv[1], 0.25, 1e-9);
        }
    }
}

TEST(ShOverlap, NoOverlap)
{
    HeldFace a(shovl_face(0, 1, 0, 1));
    {
        // Touching end to end at (1, 1) only.
        HeldFace b(shovl_face(1, 2, 1, 2));
        EXPECT_EQ(shovl_run(a.f, shovl_right(a.f), b.f, shovl_left(b.f), 0).n, 0);
        EXPECT_EQ(shovl_run(a.f, a.f->ob->te0->next->next, b.f, b.f->ob->te0, 0).n, 0);
    }
    {
        // Faces of opposite orientation expect their edges to run the same
        // way: these run against each other.
        HeldFace b(shovl_face(1, 2, 0, 1));
        b.f->flipnorm = 1;
        const ShovlResult r = shovl_run(a.f, shovl_right(a.f), b.f, shovl_left(b.f), 0);
        EXPECT_EQ(r.n, 0);
        EXPECT_EQ(r.counts[0], 1);
    }
    {
        // Parallel but 0.01 apart.
        HeldFace b(shovl_face(1.01, 2, 0, 1));
        EXPECT_EQ(shovl_run(a.f, shovl_right(a.f), b.f, shovl_left(b.f), 0).n, 0);
    }
    {
        // Both edges shorter than 1e-5.
        HeldFace s(shovl_face(0, 4e-6, 0, 4e-6));
        HeldFace t(shovl_face(4e-6, 8e-6, 0, 4e-6));
        EXPECT_EQ(shovl_run(s.f, shovl_right(s.f), t.f, shovl_left(t.f), 0).n, 0);
    }
    {
        // A twinned edge is not free.
        HeldFace b(shovl_face(1, 2, 0, 1));
        NUX_TEDGE *l = shovl_left(b.f);
        l->twin = shovl_right(a.f);
        EXPECT_EQ(shovl_run(a.f, shovl_right(a.f), b.f, l, 0).n, 0);
        l->twin = nullptr;
    }
}

int shovl_pre_calls = 0, shovl_post_calls = 0, shovl_post_pairs = -1;

int shovl_pre(void *data, NUX_TEDGE *, NUX_TEDGE *, int, int, int, int *counts, int (*)[3], double (*)[4],
              double (*)[4], double *, int *np)
{
    ++shovl_pre_calls;
    if (data) {
        counts[0] = counts[1] = 1;
        *np = 7;
        return 1;
    }
    return 0;
}

void shovl_post(void *, NUX_TEDGE *, NUX_TEDGE *, int, int, int, int *, int (*)[3], double (*)[4], double (*)[4],
                double, int np)
{
    ++shovl_post_calls;
    shovl_post_pairs = np;
}

TEST(ShOverlap, HooksSupplyAndSeeResults)
{
    HeldFace a(shovl_face(0, 1, 0, 1));
    HeldFace b(shovl_face(1, 2, 0, 1));
    ShovlResult r;
    auto *sa = static_cast<NUX_SURFACE *>(a.f->srf), *sb = static_cast<NUX_SURFACE *>(b.f->srf);
    int cache = 1;
    EXPECT_EQ(rma_get_te_overlap(shovl_right(a.f), shovl_left(b.f), r.counts, r.pairs, r.t, r.tp, 1e-6, 1e-6, 0, 3, sa,
                                 sb, &r.dev, shovl_pre, shovl_post, &cache),
              7);
    EXPECT_EQ(shovl_pre_calls, 1);
    EXPECT_EQ(shovl_post_calls, 0);
    EXPECT_EQ(rma_get_te_overlap(shovl_right(a.f), shovl_left(b.f), r.counts, r.pairs, r.t, r.tp, 1e-6, 1e-6, 0, 3, sa,
                                 sb, &r.dev, shovl_pre, shovl_post, nullptr),
              1);
    EXPECT_EQ(shovl_post_calls, 1);
    EXPECT_EQ(shovl_post_pairs, 1);
    // Touching end to end: the post-check hears of it with no pairs.
    HeldFace c(shovl_face(1, 2, 1, 2));
    EXPECT_EQ(rma_get_te_overlap(shovl_right(a.f), shovl_left(c.f), r.counts, r.pairs, r.t, r.tp, 1e-6, 1e-6, 0, 3, sa,
                                 static_cast<NUX_SURFACE *>(c.f->srf), &r.dev, shovl_pre, shovl_post, nullptr),
              0);
    EXPECT_EQ(shovl_post_calls, 2);
    EXPECT_EQ(shovl_post_pairs, 0);
}

} // namespace
