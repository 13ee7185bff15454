// Trimming edits of one face: loops from curve pairs, outer and inner
// loops put in and taken out, faces from parameter-space curves, surfaces
// cut to the trimmed region, faces re-parameterised, and trimming edges
// divided alone or with their twins, the trimming-edge parameter rule kept
// throughout.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topomap/nux_chdsrf.h"
#include "NurbsKernel/C/topomap/nux_tedit.h"
#include "NurbsKernel/C/topomap/nux_uvxyz.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "nux_faceTestUtil.h"
#include "nux_rmaTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct NuxTedit : ::testing::Test {
    void SetUp() override { nux_init(); }
};

using nuxfacetest::HeldFace;

// Wavy bicubic over [0, 3]^2 with knots at 0, 1, 2, 3.
NUX_SURFACE *tedit_test_bicubic()
{
    return nuxtest::grid_surface(3, 3, 3, 3, 3, {0, 0, 0, 1, 2, 3, 3, 3}, {0, 0, 0, 1, 2, 3, 3, 3}, 0,
                                 [](int i, int j, double *P) {
                                     P[0] = i;
                                     P[1] = j;
                                     P[2] = 0.4 * std::sin(1.3 * i + 0.7 * j);
                                 });
}

// The plane z = 0 with (u, v) = (x, y) over the box.
NUX_SURFACE *tedit_test_plane(double u0, double v0, double u1, double v1)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, box[4] = {u0, v0, u1, v1};
    return nux_pln_from_axes_and_box(O, U, V, box);
}

// A closed polyline curve through the points (dim coordinates each), one
// degree-1 spline per side over [i, i + 1].
NUX_CURVE *tedit_test_poly(const std::vector<double> &p, int dim)
{
    const size_t n = p.size() / static_cast<size_t>(dim);
    NUX_CURVE *c = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        std::vector<double> pts(p.begin() + static_cast<long>(i * dim), p.begin() + static_cast<long>((i + 1) * dim));
        pts.insert(pts.end(), p.begin() + static_cast<long>(j * dim), p.begin() + static_cast<long>((j + 1) * dim));
        NUX_SPLINE *s = nuxtest::make_spline(1, {double(i), double(i + 1)}, pts, dim, false);
        if (!c)
            c = nux_crv_bs(s);
        else
            nux_crv_app_bs(c, s);
    }
    return c;
}

int tedit_test_count(NUX_BOUNDARY *b)
{
    int n = 0;
    for (NUX_TEDGE *te = b->te0; te;) {
        ++n;
        EXPECT_EQ(te->next->prev, te);
        EXPECT_EQ(te->owner, b);
        te = te->next;
        if (te == b->te0)
            break;
    }
    return n;
}

std::vector<NUX_BOUNDARY *> tedit_test_loops(NUX_FACE *f)
{
    std::vector<NUX_BOUNDARY *> v;
    for (NUX_BOUNDARY *b = f->ob; b;) {
        v.push_back(b);
        b = b->next;
        if (b == f->ob)
            break;
    }
    return v;
}

NUX_TEDGE *tedit_test_te(NUX_BOUNDARY *b, int i)
{
    NUX_TEDGE *te = b->te0;
    while (i-- > 0)
        te = te->next;
    return te;
}

void tedit_test_domain(void *obj, double *d)
{
    ASSERT_EQ(nux_domain(obj, d), 0);
}

// A face trimmed by the loop (and holes) through the face builder, on its
// own surface copy.
NUX_FACE *tedit_test_face(NUX_SURFACE *srf, std::vector<NUX_CURVE *> loops, double tol = 1e-5, int subtrim = 0,
                          int *err_out = nullptr)
{
    std::vector<void *> c(loops.begin(), loops.end());
    int err = -1;
    NUX_FACE *f = nux_face_crv_uv_arr_t(srf, static_cast<int>(c.size()), c.data(), tol, 1e-4, subtrim, &err);
    for (NUX_CURVE *l : loops)
        nux_delete(&l);
    if (err_out)
        *err_out = err;
    else
        EXPECT_EQ(err, 0);
    return f;
}

// Turns te around so that its pedge runs against its own 3D curve
// (revedge 1): the 3D curve reversed onto the negated range.
void tedit_test_flip(NUX_TEDGE *te)
{
    double d[2];
    nux_domain(te->edge, d);
    NUX_CURVE *E = static_cast<NUX_CURVE *>(te->edge);
    nux_crv_rev_dir(E);
    nux_crv_chv_ln(E, -d[1], -d[0]);
    te->revedge = 1;
}

// Faces a over [0, 1]^2 and b over [1, 2] x [0, 1] of the plane z = 0
// sharing x = 1: b's left edge becomes the twin of a's right edge, without
// a 3D curve of its own and running against a's. The shared 3D curve (and
// a's pedge) first re-parameterised onto [0, scale].
void tedit_test_twin(NUX_FACE *a, NUX_FACE *b, double scale)
{
    NUX_TEDGE *ra = tedit_test_te(a->ob, 1), *lb = tedit_test_te(b->ob, 3);
    ASSERT_EQ(nux_id_object(ra->edge), NUX_CURVE_ID);
    ASSERT_EQ(nux_id_object(ra->pedge), NUX_CURVE_ID);
    nux_crv_chv_ln(static_cast<NUX_CURVE *>(ra->edge), 0.0, scale);
    nux_crv_chv_ln(static_cast<NUX_CURVE *>(ra->pedge), 0.0, scale);
    void *own = lb->edge;
    nux_delete(&own);
    lb->edge = nullptr;
    nux_delete(&lb->pedge);
    const double p0[2] = {1, 1}, p1[2] = {1, 0};
    lb->pedge = nux_crv_bs(nuxfacetest::segment(p0, p1, -scale, 0.0));
    lb->revedge = 1;
    ra->twin = lb;
    lb->twin = ra;
    ASSERT_LT(nuxfacetest::te_rule_gap(ra), 1e-12);
    ASSERT_LT(nuxfacetest::te_rule_gap(lb), 1e-12);
}

// ---- Faces from parameter-space curves ----

TEST_F(NuxTedit, FaceFromCurvesReversesLoopsThatRunTheWrongWay)
{
    const std::vector<double> ccw = {0.3, 0.3, 2.7, 0.3, 2.7, 2.7, 0.3, 2.7};
    const std::vector<double> cw = {0.3, 0.3, 0.3, 2.7, 2.7, 2.7, 2.7, 0.3};
    // A diamond hole: its sides are no iso lines, so their 3D images are fitted.
    const std::vector<double> hole_cw = {1.5, 1.0, 1.0, 1.5, 1.5, 2.0, 2.0, 1.5};
    const std::vector<double> hole_ccw = {1.5, 1.0, 2.0, 1.5, 1.5, 2.0, 1.0, 1.5};
    struct Case {
        const char *what;
        std::vector<double> outer, hole;
    } cases[] = {
        {"both as they should run", ccw, hole_cw},
        {"outer clockwise", cw, hole_cw},
        {"hole counter-clockwise", ccw, hole_ccw},
        {"both the wrong way", cw, hole_ccw},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeldFace f(tedit_test_face(tedit_test_bicubic(), {tedit_test_poly(c.outer, 2), tedit_test_poly(c.hole, 2)}));
        ASSERT_TRUE(f.f);
        const auto loops = tedit_test_loops(f.f);
        ASSERT_EQ(loops.size(), 2u);
        EXPECT_EQ(loops[0]->btype, 0);
        EXPECT_EQ(loops[1]->btype, 1);
        EXPECT_EQ(nux_get_bnd_dir(loops[0]), 1);
        EXPECT_EQ(nux_get_bnd_dir(loops[1]), -1);
        EXPECT_EQ(tedit_test_count(loops[0]), 4); // iso lines, copied whole
        EXPECT_GE(tedit_test_count(loops[1]), 4);
        for (NUX_BOUNDARY *b : loops)
            EXPECT_EQ(b->owner, f.f);
        const double gap = nuxfacetest::face_rule_gap(f.f);
        EXPECT_GE(gap, 0.0);
        EXPECT_LT(gap, 1e-4);
    }
}

TEST_F(NuxTedit, FaceFromCurvesEdgeCases)
{
    int err = -1;
    EXPECT_EQ(nux_face_crv_uv_arr_t(nullptr, 0, nullptr, 1e-5, 1e-4, 0, &err), nullptr);
    NUX_SURFACE *s = tedit_test_bicubic();
    EXPECT_EQ(nux_face_crv_uv_arr_t(s, 1, nullptr, 1e-5, 1e-4, 0, &err), nullptr);
    nux_delete(&s);
    {
        // No curves: the whole surface.
        void *none[1] = {nullptr};
        HeldFace f(nux_face_crv_uv_arr_t(tedit_test_bicubic(), 0, none, 1e-5, 1e-4, 0, &err));
        ASSERT_TRUE(f.f);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(nux_q_bnd_nat(f->ob), 1);
    }
    {
        // A third coordinate of the curves is dropped.
        HeldFace f(tedit_test_face(tedit_test_bicubic(), {tedit_test_poly({1, 1, 7, 2, 1, 7, 2, 2, 7, 1, 2, 7}, 3)}));
        ASSERT_TRUE(f.f);
        EXPECT_EQ(f->ob->btype, 0);
        EXPECT_EQ(nux_get_bnd_dir(f->ob), 1);
        EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-6);
    }
    {
        // An outer curve with gaps cannot make a loop: err 2, the face stays whole.
        NUX_CURVE *bad = tedit_test_poly({1, 1, 2, 1, 2, 2, 1, 2}, 2);
        bad->form = -1;
        HeldFace f(tedit_test_face(tedit_test_bicubic(), {bad}, 1e-5, 0, &err));
        ASSERT_TRUE(f.f);
        EXPECT_EQ(err, 2);
        EXPECT_EQ(nux_q_bnd_nat(f->ob), 1);
    }
}

// ---- Loops from curve pairs ----

TEST_F(NuxTedit, LoopFromCurvePairCutsAtTheSplineEnds)
{
    HeldFace f(nux_face_srf(tedit_test_plane(0, 0, 4, 4)));
    const std::vector<double> uv = {1, 1, 3, 1, 2, 3};
    nuxtest::Curve c3(tedit_test_poly({1, 1, 0, 3, 1, 0, 2, 3, 0}, 3));
    nuxtest::Curve c2(tedit_test_poly(uv, 2));
    int fail = 0;
    NUX_BOUNDARY *b = nux_bnd_crv_pcrv(f.f, c3.get(), c2.get(), 1e-6, 1e-5, &fail);
    ASSERT_TRUE(b);
    EXPECT_EQ(fail, 0);
    EXPECT_EQ(b->btype, 0);
    EXPECT_EQ(b->owner, f.f);
    ASSERT_EQ(tedit_test_count(b), 3);
    for (int i = 0; i < 3; ++i) {
        NUX_TEDGE *te = tedit_test_te(b, i);
        double d[2];
        tedit_test_domain(te->edge, d);
        EXPECT_NEAR(d[0], i, 1e-12);
        EXPECT_NEAR(d[1], i + 1, 1e-12);
        EXPECT_EQ(te->e_tol, 1e-6);
        EXPECT_EQ(te->pe_tol, 1e-5);
        EXPECT_EQ(te->revedge, 0);
        EXPECT_LT(nuxfacetest::te_rule_gap(te), 1e-12);
    }
    // The caller's curves stay as they were.
    EXPECT_EQ(c3->nbs, 3);
    EXPECT_EQ(c2->nbs, 3);
    nux_db_bnd(&b);

    struct Bad {
        const char *what;
        NUX_FACE *face;
        NUX_CURVE *pcrv;
        int form3;
    };
    nuxtest::Curve shorter(tedit_test_poly({1, 1, 3, 1}, 2)); // one side only
    nux_set_form_crv_value(shorter.get(), 0);
    const Bad bad[] = {
        {"null face", nullptr, c2.get(), 1},
        {"null pcurve", f.f, nullptr, 1},
        {"parameter curve shorter", f.f, shorter.get(), 1},
        {"3D curve with gaps", f.f, c2.get(), -1},
    };
    for (const Bad &x : bad) {
        SCOPED_TRACE(x.what);
        const int keep = c3->form;
        c3->form = x.form3;
        fail = 0;
        EXPECT_EQ(nux_bnd_crv_pcrv(x.face, c3.get(), x.pcrv, 1e-6, 1e-5, &fail), nullptr);
        EXPECT_EQ(fail, 1);
        c3->form = keep;
    }
}

// ---- Outer and inner loops ----

TEST_F(NuxTedit, OuterLoopIsReplacedOrRefusedWithTheFaceUnchanged)
{
    HeldFace f(nux_face_srf(tedit_test_bicubic()));
    NUX_BOUNDARY *old = f->ob;
    NUX_BOUNDARY *cw = nuxfacetest::polygon({1, 1, 1, 2, 2, 2, 2, 1}, -1);
    NUX_BOUNDARY *ccw = nuxfacetest::polygon({1, 1, 2, 1, 2, 2, 1, 2}, -1);
    EXPECT_EQ(nux_face_ob_bseg(nullptr, ccw), 3);
    EXPECT_EQ(nux_face_ob_bseg(f.f, nullptr), 3);
    EXPECT_EQ(nux_face_ob_bseg(f.f, cw), 2);
    EXPECT_EQ(f->ob, old);
    EXPECT_EQ(cw->owner, nullptr);
    nux_db_bnd(&cw);
    ASSERT_EQ(nux_face_ob_bseg(f.f, ccw), 0);
    EXPECT_EQ(f->ob, ccw);
    EXPECT_EQ(ccw->owner, f.f);
    EXPECT_EQ(ccw->btype, 0);
    EXPECT_EQ(ccw->next, ccw);
    // An outer loop shared with a neighbour is not given up.
    HeldFace a(nux_face_srf(tedit_test_plane(0, 0, 1, 1)));
    HeldFace b(nux_face_srf(tedit_test_plane(1, 0, 2, 1)));
    tedit_test_twin(a.f, b.f, 1.0);
    NUX_BOUNDARY *inner = nuxfacetest::polygon({0.2, 0.2, 0.6, 0.2, 0.6, 0.6, 0.2, 0.6}, -1);
    NUX_BOUNDARY *aob = a->ob;
    EXPECT_EQ(nux_face_ob_bseg(a.f, inner), 1);
    EXPECT_EQ(a->ob, aob);
    nux_db_bnd(&inner);
}

TEST_F(NuxTedit, OuterLoopOnAPlaneGrowsThePlaneToCoverIt)
{
    HeldFace f(nux_face_srf(tedit_test_plane(0, 0, 4, 4)));
    ASSERT_EQ(nux_get_srf_type(static_cast<NUX_SURFACE *>(f->srf)), 1);
    NUX_BOUNDARY *b = nuxfacetest::polygon({-1, 1, 5, 1, 5, 2, -1, 2}, -1);
    ASSERT_EQ(nux_face_ob_bseg(f.f, b), 0);
    double d[4];
    tedit_test_domain(f->srf, d);
    EXPECT_LE(d[0], -1.0 + 1e-9);
    EXPECT_GE(d[2], 5.0 - 1e-9);
    // Still the same plane: (u, v) = (x, y).
    double P[3];
    nux_eval2_0(-1.0, 1.5, f->srf, P);
    EXPECT_NEAR(P[0], -1.0, 1e-9);
    EXPECT_NEAR(P[1], 1.5, 1e-9);
    EXPECT_NEAR(P[2], 0.0, 1e-9);
}

TEST_F(NuxTedit, HolesAreLinkedBeforeTheOuterLoop)
{
    HeldFace f(nux_face_srf(tedit_test_bicubic()));
    NUX_BOUNDARY *ccw = nuxfacetest::polygon({1, 1, 2, 1, 2, 2, 1, 2}, -1);
    NUX_BOUNDARY *cw = nuxfacetest::polygon({1, 1, 1, 2, 2, 2, 2, 1}, -1);
    NUX_BOUNDARY *cw2 = nuxfacetest::polygon({0.2, 0.2, 0.2, 0.5, 0.5, 0.5, 0.5, 0.2}, -1);
    EXPECT_EQ(nux_face_ib_bseg(nullptr, cw), 3);
    EXPECT_EQ(nux_face_ib_bseg(f.f, nullptr), 3);
    EXPECT_EQ(nux_face_ib_bseg(f.f, ccw), 2);
    EXPECT_EQ(f->ob->next, f->ob);
    nux_db_bnd(&ccw);
    ASSERT_EQ(nux_face_ib_bseg(f.f, cw), 0);
    ASSERT_EQ(nux_face_ib_bseg(f.f, cw2), 0);
    const auto loops = tedit_test_loops(f.f);
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_EQ(loops[1], cw);
    EXPECT_EQ(loops[2], cw2);
    EXPECT_EQ(f->ob->prev, cw2);
    EXPECT_EQ(cw->btype, 1);
    EXPECT_EQ(cw2->owner, f.f);
    // A face without an outer loop takes no hole.
    NUX_FACE *bare = nux_bld_face(nullptr, nullptr, nullptr, tedit_test_bicubic(), 0, 0, nullptr);
    NUX_BOUNDARY *h = nuxfacetest::polygon({1, 1, 1, 2, 2, 2, 2, 1}, -1);
    EXPECT_EQ(nux_face_ib_bseg(bare, h), 3);
    nux_db_bnd(&h);
    nux_db_face(&bare);
}

TEST_F(NuxTedit, OuterLoopGivenBackToTheNaturalBoundary)
{
    HeldFace f(tedit_test_face(tedit_test_bicubic(), {tedit_test_poly({1, 1, 2, 1, 2, 2, 1, 2}, 2)}));
    int err = -1;
    nux_face_ob_del(f.f, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(nux_q_bnd_nat(f->ob), 1);
    EXPECT_EQ(f->ob->owner, f.f);
    EXPECT_EQ(f->ob->btype, 0);
    EXPECT_EQ(tedit_test_count(f->ob), 4);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-9);

    nux_face_ob_del(nullptr, &err);
    EXPECT_EQ(err, 1);
    // A loop that belongs to another face.
    HeldFace other(nux_face_srf(tedit_test_bicubic()));
    NUX_BOUNDARY *stray = nuxfacetest::polygon({1, 1, 2, 1, 2, 2, 1, 2}, 0);
    NUX_BOUNDARY *keep = other->ob;
    stray->owner = nullptr;
    other->ob = stray;
    nux_face_ob_del(other.f, &err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(other->ob, stray);
    other->ob = keep;
    nux_db_bnd(&stray);
}

TEST_F(NuxTedit, SharedOuterLoopIsNotDeleted)
{
    HeldFace a(nux_face_srf(tedit_test_plane(0, 0, 1, 1)));
    HeldFace b(nux_face_srf(tedit_test_plane(1, 0, 2, 1)));
    tedit_test_twin(a.f, b.f, 1.0);
    NUX_BOUNDARY *ob = a->ob;
    NUX_TEDGE *te0 = ob->te0;
    int err = -1;
    nux_face_ob_del(a.f, &err);
    EXPECT_EQ(err, 2);
    EXPECT_EQ(a->ob, ob);
    EXPECT_EQ(ob->te0, te0);
    EXPECT_EQ(tedit_test_count(ob), 4);
    EXPECT_EQ(tedit_test_te(ob, 1)->twin, tedit_test_te(b->ob, 3));
    // The seam twins of a closed surface are the face's own: its loop goes.
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2};
    int st = 0;
    HeldFace g(nux_face_srf(nux_srf_cyl(P0, P1, 1.0, &st)));
    ASSERT_TRUE(g.f);
    nux_face_ob_del(g.f, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(tedit_test_count(g->ob), 4);
    EXPECT_LT(nuxfacetest::face_rule_gap(g.f), 1e-9);
}

// ---- Cutting the surface to the trimmed region ----

TEST_F(NuxTedit, SubTrimCutsAndReparameterisesOnlySmallRegions)
{
    {
        HeldFace f(tedit_test_face(tedit_test_bicubic(), {tedit_test_poly({0.2, 0.3, 2.8, 0.3, 2.8, 2.9, 0.2, 2.9}, 2)}));
        EXPECT_EQ(nux_face_sub_trim(f.f), 0);
        double d[4];
        tedit_test_domain(f->srf, d);
        EXPECT_NEAR(d[0], 0.2, 1e-9);
        EXPECT_NEAR(d[1], 0.3, 1e-9);
        EXPECT_NEAR(d[2], 2.8, 1e-9);
        EXPECT_NEAR(d[3], 2.9, 1e-9);
        EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-6);
    }
    {
        // A diamond inside one bispan, well below half of the surface.
        HeldFace f(tedit_test_face(tedit_test_bicubic(), {tedit_test_poly({1.3, 1.1, 1.7, 1.5, 1.3, 1.9, 1.1, 1.5}, 2)}));
        const double before = nuxfacetest::face_rule_gap(f.f);
        ASSERT_GE(before, 0.0);
        EXPECT_EQ(nux_face_sub_trim(f.f), 1);
        double d[4];
        tedit_test_domain(f->srf, d);
        NUX_SURFACE *s = static_cast<NUX_SURFACE *>(f->srf);
        EXPECT_NEAR(d[0], 0.0, 1e-12);
        EXPECT_NEAR(d[1], 0.0, 1e-12);
        EXPECT_NEAR(d[2], nux_d_chd_srf(s, 0, 4), 1e-9);
        EXPECT_NEAR(d[3], nux_d_chd_srf(s, 1, 4), 1e-9);
        // The loop still lies where it did in 3D.
        EXPECT_LT(nuxfacetest::face_rule_gap(f.f), before + 1e-9);
        EXPECT_EQ(nux_get_bnd_dir(f->ob), 1);
    }
    EXPECT_EQ(nux_face_sub_trim(nullptr), 0);
}

TEST_F(NuxTedit, NaturalSubTrimEndsOnKnotsOrWidensByTwoPercent)
{
    struct Case {
        const char *what;
        int wu, wv;
        double want[4];
    } cases[] = {
        {"out to the knots", 0, 0, {0.0, 1.0, 2.0, 2.0}},
        {"u widened", 1, 0, {0.48, 1.0, 1.52, 2.0}},
        {"both widened", 1, 1, {0.48, 1.188, 1.52, 1.812}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeldFace f(tedit_test_face(tedit_test_bicubic(), {tedit_test_poly({0.5, 1.2, 1.5, 1.2, 1.5, 1.8, 0.5, 1.8}, 2)}));
        nux_face_sub_trim_natural(f.f, c.wu, c.wv);
        double d[4];
        tedit_test_domain(f->srf, d);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(d[i], c.want[i], 1e-9) << i;
        EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-5);
    }
}

// ---- Re-parameterising a face ----

TEST_F(NuxTedit, ReparameterisedFaceKeepsItsEdgesOnTheSurface)
{
    HeldFace f(tedit_test_face(tedit_test_bicubic(), {tedit_test_poly({1.5, 0.5, 2.5, 1.5, 1.5, 2.5, 0.5, 1.5}, 2)}));
    const double before = nuxfacetest::face_rule_gap(f.f);
    ASSERT_GE(before, 0.0);
    ASSERT_EQ(nux_face_chv_ln(f.f, 10.0, 13.5, 0), 1);
    ASSERT_EQ(nux_face_chv_ln(f.f, -2.0, -1.0, 1), 1);
    double d[4];
    tedit_test_domain(f->srf, d);
    EXPECT_DOUBLE_EQ(d[0], 10.0);
    EXPECT_DOUBLE_EQ(d[2], 13.5);
    EXPECT_DOUBLE_EQ(d[1], -2.0);
    EXPECT_DOUBLE_EQ(d[3], -1.0);
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), before + 1e-9);
    // The 3D edges run by chord length: a straight-ish side's parameter
    // length is close to its length.
    NUX_TEDGE *te = f->ob->te0;
    double e[2], P[3], Q[3];
    tedit_test_domain(te->edge, e);
    nux_eval1_0(e[0], te->edge, P);
    nux_eval1_0(e[1], te->edge, Q);
    const double chord = std::sqrt((P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) +
                                   (P[2] - Q[2]) * (P[2] - Q[2]));
    EXPECT_GE(e[1] - e[0], chord - 1e-9);
    EXPECT_LT(e[1] - e[0], 1.3 * chord);
}

TEST_F(NuxTedit, ReparameterisingCarriesTwinsAlong)
{
    // A cylinder face: the seam edges are twins within the face.
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2};
    int st = 0;
    HeldFace g(nux_face_srf(nux_srf_cyl(P0, P1, 1.0, &st)));
    ASSERT_TRUE(g.f);
    ASSERT_EQ(nux_face_chv_ln(g.f, 0.0, 7.0, 0), 1);
    ASSERT_EQ(nux_face_chv_ln(g.f, 1.0, 3.0, 1), 1);
    EXPECT_LT(nuxfacetest::face_rule_gap(g.f), 1e-9);

    // Two planes sharing x = 1: B's left edge is the twin of A's right edge
    // and runs against its 3D curve.
    // The shared 3D curve runs over [0, 0.5] first and over its length 1
    // afterwards: the twin's pedge follows.
    HeldFace a(nux_face_srf(tedit_test_plane(0, 0, 1, 1)));
    HeldFace b(nux_face_srf(tedit_test_plane(1, 0, 2, 1)));
    tedit_test_twin(a.f, b.f, 0.5);
    NUX_TEDGE *ra = tedit_test_te(a->ob, 1), *lb = tedit_test_te(b->ob, 3);
    ASSERT_EQ(nux_face_chv_ln(a.f, 0.0, 5.0, 1), 1);
    double d[2];
    tedit_test_domain(ra->edge, d);
    EXPECT_NEAR(d[1] - d[0], 1.0, 1e-12);
    EXPECT_LT(nuxfacetest::te_rule_gap(ra), 1e-12);
    EXPECT_LT(nuxfacetest::te_rule_gap(lb), 1e-12);
}

TEST_F(NuxTedit, ReparameterisingLinesWithoutEdgesTakesTheNewRange)
{
    HeldFace f(nuxfacetest::face(tedit_test_plane(0, 0, 4, 4), nuxfacetest::polygon({1, 1, 3, 1, 3, 3, 1, 3}, 0), {}));
    ASSERT_EQ(nux_face_chv_ln(f.f, 0.0, 8.0, 1), 1);
    // Sides at constant v keep their range; sides at constant u take [0, 8].
    const double want[4][2] = {{0, 1}, {0, 8}, {0, 1}, {0, 8}};
    for (int i = 0; i < 4; ++i) {
        NUX_TEDGE *te = tedit_test_te(f->ob, i);
        double d[2], P[2], Q[2];
        tedit_test_domain(te->pedge, d);
        EXPECT_NEAR(d[0], want[i][0], 1e-12) << i;
        EXPECT_NEAR(d[1], want[i][1], 1e-12) << i;
        nux_eval1_0(d[0], te->pedge, P);
        nux_eval1_0(d[1], te->pedge, Q);
        // v doubled with the surface's v.
        const double xy[4][4] = {{1, 2, 3, 2}, {3, 2, 3, 6}, {3, 6, 1, 6}, {1, 6, 1, 2}};
        EXPECT_NEAR(P[0], xy[i][0], 1e-12) << i;
        EXPECT_NEAR(P[1], xy[i][1], 1e-12) << i;
        EXPECT_NEAR(Q[0], xy[i][2], 1e-12) << i;
        EXPECT_NEAR(Q[1], xy[i][3], 1e-12) << i;
    }
}

TEST_F(NuxTedit, ReparameterisingADegenerateRangeChangesNothing)
{
    // A surface whose u range is below the knot tolerance.
    HeldFace f(nux_bld_face(nullptr, nullptr, nullptr,
                            nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 5e-11}, {0, 1}, 0,
                                                  [](int i, int j, double *P) {
                                                      P[0] = i;
                                                      P[1] = j;
                                                      P[2] = 0;
                                                  }),
                            0, 0, nullptr));
    ASSERT_TRUE(f.f);
    EXPECT_EQ(nux_face_chv_ln(f.f, 2.0, 3.0, 0), 0);
    double d[4];
    tedit_test_domain(f->srf, d);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[2], 5e-11);
    // A reversed target range: nothing changes either.
    HeldFace g(nux_face_srf(tedit_test_bicubic()));
    EXPECT_EQ(nux_face_chv_ln(g.f, 3.0, 2.0, 1), 0);
    tedit_test_domain(g->srf, d);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[3], 3.0);
    EXPECT_EQ(nux_face_chv_ln(nullptr, 0.0, 1.0, 0), 0);
}

// ---- Dividing trimming edges ----

TEST_F(NuxTedit, CurveOnFaceEdgeDividesInPlaceBothWays)
{
    for (int rev = 0; rev < 2; ++rev) {
        SCOPED_TRACE(rev ? "revedge 1" : "revedge 0");
        HeldFace f(tedit_test_face(tedit_test_bicubic(), {tedit_test_poly({1.5, 0.5, 2.5, 1.5, 1.5, 2.5, 0.5, 1.5}, 2)}));
        NUX_TEDGE *te = f->ob->te0->next;
        if (rev)
            tedit_test_flip(te);
        ASSERT_LT(nuxfacetest::te_rule_gap(te), 1e-4);
        ASSERT_GT(te->pe_tol, 0.0);
        const int count = tedit_test_count(f->ob);
        double e[2];
        tedit_test_domain(te->edge, e);
        const double t = e[0] + 0.3 * (e[1] - e[0]);
        double X[3];
        nux_eval1_0(t, te->edge, X);
        int err = -1;
        nux_te_div_cof(t, te, &err);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(tedit_test_count(f->ob), count + 1);
        NUX_TEDGE *nw = rev ? te->next : te->prev;
        double a[2], b[2];
        tedit_test_domain(nw->edge, a);
        tedit_test_domain(te->edge, b);
        EXPECT_NEAR(a[0], e[0], 1e-12);
        EXPECT_NEAR(a[1], t, 1e-12);
        EXPECT_NEAR(b[0], t, 1e-12);
        EXPECT_NEAR(b[1], e[1], 1e-12);
        EXPECT_EQ(nw->revedge, rev);
        EXPECT_EQ(nw->pe_tol, te->pe_tol);
        EXPECT_EQ(nw->twin, nullptr);
        EXPECT_LT(nuxfacetest::te_rule_gap(nw), 1e-4);
        EXPECT_LT(nuxfacetest::te_rule_gap(te), 1e-4);
        // The pedges meet exactly at the foot of the split point (the 3D
        // curve lies within the fit tolerance of the surface).
        NUX_TEDGE *first = rev ? te : nw, *second = rev ? nw : te;
        double p[2], q[2], dp[2], dq[2], S[3];
        tedit_test_domain(first->pedge, dp);
        tedit_test_domain(second->pedge, dq);
        nux_eval1_0(dp[1], first->pedge, p);
        nux_eval1_0(dq[0], second->pedge, q);
        EXPECT_EQ(p[0], q[0]);
        EXPECT_EQ(p[1], q[1]);
        nux_eval2_0(p[0], p[1], f->srf, S);
        EXPECT_LT(std::sqrt((S[0] - X[0]) * (S[0] - X[0]) + (S[1] - X[1]) * (S[1] - X[1]) + (S[2] - X[2]) * (S[2] - X[2])),
                  1e-5);
    }
}

TEST_F(NuxTedit, CurveOnFaceDivisionThatCannotBeDoneKeepsTheEdgeWhole)
{
    int err = 0;
    nux_te_div_cof(0.5, nullptr, &err);
    EXPECT_NE(err, 0);
    HeldFace f(tedit_test_face(tedit_test_plane(0, 0, 4, 4), {tedit_test_poly({1, 1, 3, 1, 3, 3, 1, 3}, 2)}));
    NUX_TEDGE *te = f->ob->te0;
    void *E = te->edge, *P = te->pedge;
    double e[2];
    tedit_test_domain(E, e);
    for (double t : {e[0], e[1], e[1] + 1.0}) {
        err = 0;
        nux_te_div_cof(t, te, &err);
        EXPECT_NE(err, 0);
        EXPECT_EQ(te->edge, E);
        EXPECT_EQ(tedit_test_count(f->ob), 4);
    }
    // A plane whose frame has collapsed: the split point cannot be placed,
    // and the edge keeps both its parts.
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(f->srf);
    ASSERT_EQ(nux_get_srf_type(s), 1);
    for (int j = 0; j < s->nv + s->mv; ++j)
        for (int i = 0; i < s->nu + s->mu; ++i)
            nuxtest::snode_at(s, i, j)->Pw[1] = 0.0;
    ASSERT_EQ(nux_get_srf_type(s), 1);
    err = 0;
    nux_te_div_cof(0.5 * (e[0] + e[1]), te, &err);
    EXPECT_NE(err, 0);
    EXPECT_EQ(te->edge, E);
    EXPECT_EQ(te->pedge, P);
    double d[2];
    tedit_test_domain(te->edge, d);
    EXPECT_EQ(d[0], e[0]);
    EXPECT_EQ(d[1], e[1]);
    EXPECT_EQ(tedit_test_count(f->ob), 4);
}

TEST_F(NuxTedit, DividingATwinnedEdgeGivesTwoTwinPairs)
{
    HeldFace a(nux_face_srf(tedit_test_plane(0, 0, 1, 1)));
    HeldFace b(nux_face_srf(tedit_test_plane(1, 0, 2, 1)));
    tedit_test_twin(a.f, b.f, 1.0);
    NUX_TEDGE *ra = tedit_test_te(a->ob, 1), *lb = tedit_test_te(b->ob, 3);
    double e[2];
    tedit_test_domain(ra->edge, e);
    int err = -1;
    // At an end nothing is divided and nothing is wrong.
    for (double t : {e[0], e[1]}) {
        EXPECT_EQ(nux_te_divide(ra, t, &err), 0);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(tedit_test_count(a->ob), 4);
    }
    const double t = e[0] + 0.25 * (e[1] - e[0]);
    // Divided from the side without the 3D curve.
    ASSERT_EQ(nux_te_divide(lb, t, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(tedit_test_count(a->ob), 5);
    EXPECT_EQ(tedit_test_count(b->ob), 5);
    NUX_TEDGE *na = ra->prev, *nb = lb->next;
    EXPECT_EQ(ra->twin, lb);
    EXPECT_EQ(na->twin, nb);
    EXPECT_EQ(nb->twin, na);
    EXPECT_TRUE(ra->edge && na->edge);
    EXPECT_FALSE(lb->edge || nb->edge);
    EXPECT_EQ(nb->revedge, 1);
    for (NUX_TEDGE *x : {ra, na, lb, nb}) {
        EXPECT_EQ(x->gcon, -1);
        EXPECT_LT(nuxfacetest::te_rule_gap(x), 1e-12);
    }
    double d[2];
    tedit_test_domain(na->edge, d);
    EXPECT_NEAR(d[1], t, 1e-12);
    tedit_test_domain(nb->pedge, d);
    EXPECT_NEAR(d[0], -t, 1e-12);
    EXPECT_NEAR(d[1], -e[0], 1e-12);
    // The 3D pieces join where the edge was divided.
    double P[3], Q[3];
    nux_eval1_0(t, na->edge, P);
    nux_eval1_0(t, ra->edge, Q);
    EXPECT_NEAR(P[1], 0.25, 1e-12);
    EXPECT_NEAR(Q[1], 0.25, 1e-12);
}

} // namespace

namespace {

// ---- Properties over four surfaces ----

TEST_F(NuxTedit, EdgesMadeHereKeepTheParameterRuleOnFourSurfaces)
{
    nuxrmatest::FourSurfaces fs;
    nuxtest::Rng rng(104);
    for (const auto &named : fs.all) {
        for (int rep = 0; rep < 2; ++rep) {
            SCOPED_TRACE(named.name);
            double d[4];
            ASSERT_EQ(nux_domain(named.s, d), 0);
            // A convex quadrilateral round the middle of the domain, clear of
            // seams and poles; its sides are no iso lines.
            std::vector<double> q;
            const double cu = 0.5 * (d[0] + d[2]), cv = 0.5 * (d[1] + d[3]);
            const double wu = d[2] - d[0], wv = d[3] - d[1];
            const double sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                q.push_back(cu + sx[k] * wu * rng.uniform(0.1, 0.3) + wu * rng.uniform(-0.03, 0.03));
                q.push_back(cv + sy[k] * wv * rng.uniform(0.1, 0.3) + wv * rng.uniform(-0.03, 0.03));
            }
            HeldFace f(tedit_test_face(static_cast<NUX_SURFACE *>(nux_copy(named.s)), {tedit_test_poly(q, 2)}, 1e-5));
            ASSERT_TRUE(f.f);
            EXPECT_EQ(nux_get_bnd_dir(f->ob), 1);
            EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 2e-5);
            // Divide a few edges at random inner parameters.
            for (int k = 0; k < 3; ++k) {
                NUX_TEDGE *te = tedit_test_te(f->ob, rng.below(tedit_test_count(f->ob)));
                double e[2];
                ASSERT_EQ(nux_domain(nux_edge_of_te(te), e), 0);
                int err = -1;
                EXPECT_EQ(nux_te_divide(te, e[0] + rng.uniform(0.2, 0.8) * (e[1] - e[0]), &err), 1);
                EXPECT_EQ(err, 0);
            }
            EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 2e-5);
            // Re-parameterise the face both ways.
            ASSERT_EQ(nux_face_chv_ln(f.f, 1.0, 2.5, 0), 1);
            ASSERT_EQ(nux_face_chv_ln(f.f, -3.0, 4.0, 1), 1);
            EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 2e-5);
            EXPECT_EQ(nux_get_bnd_dir(f->ob), 1);
        }
    }
}

// The 3D image on srf of a closed (u, v) polygon, one spline per side.
NUX_CURVE *tedit_test_loop3d(NUX_SURFACE *srf, const std::vector<double> &uv)
{
    nuxtest::Curve pc(tedit_test_poly(uv, 2));
    int flag = -1;
    return nux_crv_srf_xyz_uv(srf, pc.get(), 1e-9, &flag);
}

TEST_F(NuxTedit, CurveOnFaceLoopsAreFittedAndPutInOrRefused)
{
    HeldFace f(nux_face_srf(tedit_test_bicubic()));
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(f->srf);
    nuxtest::Curve ccw(tedit_test_loop3d(srf, {0.5, 0.5, 2.5, 0.5, 2.5, 2.5, 0.5, 2.5}));
    nuxtest::Curve cw(tedit_test_loop3d(srf, {1.2, 1.2, 1.2, 1.8, 1.8, 1.8, 1.8, 1.2}));
    ASSERT_TRUE(ccw && cw);
    // The builder alone: one edge per spline, closed in (u, v).
    int err = -1;
    NUX_BOUNDARY *b = nux_bnd_bseg_cof(ccw.get(), f.f, 1e-6, 1e-6, &err);
    ASSERT_TRUE(b);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b->btype, -2);
    EXPECT_EQ(b->owner, f.f);
    EXPECT_EQ(tedit_test_count(b), 4);
    nux_db_bnd(&b);
    // Refusals leave the face as it was.
    NUX_BOUNDARY *natural = f->ob;
    EXPECT_EQ(nux_face_ob_new_cof(cw.get(), f.f, 1e-6, 1e-6, &err), 2);
    EXPECT_EQ(f->ob, natural);
    EXPECT_EQ(nux_face_ib_new_cof(ccw.get(), f.f, 1e-6, 1e-6, &err), 2);
    EXPECT_EQ(f->ob->next, f->ob);
    // Put in: the outer loop, then the hole.
    ASSERT_EQ(nux_face_ob_new_cof(ccw.get(), f.f, 1e-6, 1e-6, &err), 0);
    EXPECT_NE(f->ob, natural);
    EXPECT_EQ(f->ob->btype, 0);
    ASSERT_EQ(nux_face_ib_new_cof(cw.get(), f.f, 1e-6, 1e-6, &err), 0);
    const auto loops = tedit_test_loops(f.f);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[1]->btype, 1);
    // Each edge's pedge follows its 3D spline at equal parameters.
    EXPECT_LT(nuxfacetest::face_rule_gap(f.f), 1e-5);
}

TEST_F(NuxTedit, CurveOnFaceFailuresAndMissingArguments)
{
    HeldFace f(nux_face_srf(tedit_test_bicubic()));
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(f->srf);
    nuxtest::Curve loop(tedit_test_loop3d(srf, {0.5, 0.5, 2.5, 0.5, 2.5, 2.5, 0.5, 2.5}));
    // The same loop lifted off the surface cannot be fitted.
    nuxtest::Curve off(tedit_test_poly({0.5, 0.5, 3.0, 2.5, 0.5, 3.0, 2.5, 2.5, 3.0, 0.5, 2.5, 3.0}, 3));
    int err = -1;
    // Null face or curve is a failure of its own, never "added".
    EXPECT_EQ(nux_face_ob_new_cof(nullptr, f.f, 1e-6, 1e-6, &err), 3);
    EXPECT_EQ(nux_face_ob_new_cof(loop.get(), nullptr, 1e-6, 1e-6, &err), 3);
    EXPECT_EQ(nux_face_ib_new_cof(nullptr, f.f, 1e-6, 1e-6, &err), 3);
    EXPECT_EQ(nux_face_ib_new_cof(loop.get(), nullptr, 1e-6, 1e-6, &err), 3);
    err = 0;
    EXPECT_FALSE(nux_bnd_bseg_cof(off.get(), f.f, 1e-6, 1e-6, &err));
    EXPECT_EQ(err, 1);
    NUX_BOUNDARY *natural = f->ob;
    EXPECT_EQ(nux_face_ob_new_cof(off.get(), f.f, 1e-6, 1e-6, &err), 1);
    EXPECT_EQ(nux_face_ib_new_cof(off.get(), f.f, 1e-6, 1e-6, &err), 1);
    EXPECT_EQ(f->ob, natural);
    EXPECT_EQ(f->ob->next, f->ob);
    // No outer loop: no hole.
    NUX_FACE *bare = nux_bld_face(nullptr, nullptr, nullptr, tedit_test_bicubic(), 0, 0, nullptr);
    EXPECT_EQ(nux_face_ib_new_cof(loop.get(), bare, 1e-6, 1e-6, &err), 3);
    nux_db_face(&bare);
}

TEST_F(NuxTedit, CurveOnFaceOpenAndBrokenCurves)
{
    HeldFace f(nux_face_srf(tedit_test_bicubic()));
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(f->srf);
    // An open curve: one loop, btype -1.
    nuxtest::Curve uv(nux_crv_bs(nuxtest::make_spline(1, {0, 1}, {0.4, 0.4, 2.6, 1.7}, 2, false)));
    int flag = -1;
    nuxtest::Curve open(nux_crv_srf_xyz_uv(srf, uv.get(), 1e-9, &flag));
    int err = -1;
    NUX_BOUNDARY *b = nux_bnd_bseg_cof(open.get(), f.f, 1e-6, 1e-6, &err);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->btype, -1);
    EXPECT_EQ(b->next, b);
    nux_db_bnd(&b);
    // Two splines that do not meet: each its own open loop, in a ring.
    NUX_SPLINE *s0 = nux_bs_srf_v(0.5, srf, nullptr), *s1 = nux_bs_srf_v(2.0, srf, nullptr);
    nuxtest::Curve broken(nux_crv_bs(s0));
    nux_crv_app_bs(broken.get(), s1);
    ASSERT_LT(nux_get_form_crv(broken.get()), 0);
    b = nux_bnd_bseg_cof(broken.get(), f.f, 1e-6, 1e-6, &err);
    ASSERT_TRUE(b);
    ASSERT_NE(b->next, b);
    EXPECT_EQ(b->next->next, b);
    EXPECT_EQ(b->btype, -1);
    EXPECT_EQ(b->next->btype, -1);
    EXPECT_EQ(tedit_test_count(b), 1);
    EXPECT_EQ(tedit_test_count(b->next), 1);
    NUX_BOUNDARY *b1 = b->next;
    b->next = b->prev = b1->next = b1->prev = nullptr;
    nux_db_bnd(&b);
    nux_db_bnd(&b1);
}

} // namespace
