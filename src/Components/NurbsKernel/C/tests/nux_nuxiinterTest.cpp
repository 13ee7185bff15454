// Procedural interface: curve/surface and surface/surface intersections in
// plain form, faces taken out of shells, trimming edges swept over faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxiinter.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_topoShellTestUtil.h"

namespace {

class NuxiInter : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Straight 3D spline from a to b over [0, 1].
NUX_SPLINE *nuxiinterT_line(const double *a, const double *b)
{
    return nuxtest::make_spline(1, {0.0, 1.0}, {a[0], a[1], a[2], b[0], b[1], b[2]}, 3, false);
}

// Runs fn on every trimming edge of the face.
template <typename F> void nuxiinterT_each_te(NUX_FACE *f, F fn)
{
    NUX_BOUNDARY *b = f->ob;
    do {
        NUX_TEDGE *t = b->te0;
        do {
            fn(t);
            t = t->next;
        } while (t && t != b->te0);
        b = b->next;
    } while (b && b != f->ob);
}

// Three unit squares meeting at the origin (the planes x, y, z = 0), with
// their common edges twinned.
std::vector<NUX_FACE *> nuxiinterT_corner()
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    std::vector<NUX_FACE *> f = {nuxshelltest::quad_face(O, Y, X), nuxshelltest::quad_face(O, X, Z),
                                 nuxshelltest::quad_face(O, Z, Y)};
    nuxshelltest::link_twins(f);
    return f;
}

TEST_F(NuxiInter, LineCrossingAPlaneGivesOneRecordAndCleanupEmptiesIt)
{
    nuxtest::HeldSrf plane(nuxfacetest::plane(0, 1, 0, 1));
    const double a[3] = {0.25, 0.5, -1.0}, b[3] = {0.25, 0.5, 3.0};
    nuxtest::Spline line(nuxiinterT_line(a, b));
    NUXI_CSX_RESULT r;
    ASSERT_EQ(NUXI_intersectCurveSurface(line.p, plane.s, 1e-6, &r), 0);
    ASSERT_EQ(r.count, 1);
    EXPECT_NEAR(r.params[0], 0.25, 1e-9);
    EXPECT_NEAR(r.points[0], 0.25, 1e-9);
    EXPECT_NEAR(r.points[1], 0.5, 1e-9);
    EXPECT_NEAR(r.points[2], 0.0, 1e-9);
    EXPECT_EQ(r.pieces, nullptr);
    EXPECT_EQ(NUXI_intersectCurveSurfaceCleanup(&r), 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.params, nullptr);
    EXPECT_EQ(r.points, nullptr);
}

TEST_F(NuxiInter, LineAlongThePlaneGivesThePieceOnIt)
{
    nuxtest::HeldSrf plane(nuxfacetest::plane(0, 1, 0, 1));
    const double a[3] = {-1.0, 0.5, 0.0}, b[3] = {2.0, 0.5, 0.0};
    nuxtest::Spline line(nuxiinterT_line(a, b));
    NUXI_CSX_RESULT r;
    ASSERT_EQ(NUXI_intersectCurveSurface(line.p, plane.s, 1e-6, &r), 0);
    ASSERT_GE(r.count, 2);
    ASSERT_NE(r.pieces, nullptr);
    ASSERT_EQ(r.pieces->length, 1);
    NUX_SPLINE *piece = static_cast<NUX_SPLINE *>(r.pieces->link0->ob);
    double d[2], s[3], e[3];
    nux_domain(piece, d);
    nux_eval1_0(d[0], piece, s);
    nux_eval1_0(d[1], piece, e);
    EXPECT_NEAR(std::fmin(s[0], e[0]), 0.0, 1e-6);
    EXPECT_NEAR(std::fmax(s[0], e[0]), 1.0, 1e-6);
    NUXI_intersectCurveSurfaceCleanup(&r);
    EXPECT_EQ(r.pieces, nullptr);
}

TEST_F(NuxiInter, LineMissingTheSurfaceLeavesAZeroedRecord)
{
    nuxtest::HeldSrf plane(nuxfacetest::plane(0, 1, 0, 1));
    const double a[3] = {3.0, 3.0, -1.0}, b[3] = {3.0, 3.0, 1.0};
    nuxtest::Spline line(nuxiinterT_line(a, b));
    NUXI_CSX_RESULT r;
    r.count = 7;
    EXPECT_EQ(NUXI_intersectCurveSurface(line.p, plane.s, 1e-6, &r), -1);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.params, nullptr);
    EXPECT_EQ(r.points, nullptr);
    EXPECT_EQ(r.pieces, nullptr);
    EXPECT_EQ(NUXI_intersectCurveSurface(nullptr, plane.s, 1e-6, &r), -1);
}

TEST_F(NuxiInter, DispatchRejectsOtherClassesWithItsOwnCodes)
{
    nuxtest::HeldSrf plane(nuxfacetest::plane(0, 1, 0, 1));
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    nuxtest::Spline line(nuxiinterT_line(a, b));
    NUX_FACE *face = nux_face_srf(nuxfacetest::plane(0, 1, 0, 1));
    struct {
        void *a, *b;
        int rc;
    } cases[] = {
        {line.p, plane.s, -1}, {nullptr, plane.s, -1}, {plane.s, line.p, -4}, {face, line.p, -2}, {face, nullptr, -2},
    };
    for (const auto &c : cases) {
        NUX_LIST *uvA = reinterpret_cast<NUX_LIST *>(1), *uvB = uvA, *xyz = uvA;
        EXPECT_EQ(NUXI_intersectSurfaceWithSurface(c.a, c.b, &uvA, &uvB, &xyz), c.rc);
        EXPECT_EQ(uvA, nullptr);
        EXPECT_EQ(uvB, nullptr);
        EXPECT_EQ(xyz, nullptr);
    }
    nux_delete(&face);
}

// Owned splines of a handed-out list freed with it.
void nuxiinterT_free_lists(std::initializer_list<NUX_LIST **> ls)
{
    for (NUX_LIST **l : ls) {
        if (!*l)
            continue;
        NUX_LINK *k = (*l)->link0;
        for (int i = 0; i < (*l)->length; ++i, k = k->next)
            k->owned = 1;
        nux_delete(l);
    }
}

// A surface against a face ring runs the face/face intersection over a
// temporary face on a copy: the caller's surface is left as it was.
TEST_F(NuxiInter, SurfaceAgainstFacesCutsAlongTheFaceAndKeepsTheSurface)
{
    nuxtest::HeldSrf plane(nuxfacetest::plane(0, 1, 0, 1));
    NUX_FACE *face = nuxshelltest::quad_face(std::vector<double>{0.5, -1, -1}.data(),
                                             std::vector<double>{0, 3, 0}.data(), std::vector<double>{0, 0, 2}.data());
    NUX_FACE *away = nuxshelltest::quad_face(std::vector<double>{3, -1, -1}.data(),
                                             std::vector<double>{0, 3, 0}.data(), std::vector<double>{0, 0, 2}.data());
    double before[3], after[3];
    nux_eval2_0(0.3, 0.7, plane.s, before);
    NUX_LIST *uvA = nullptr, *uvB = nullptr, *xyz = nullptr;
    // Either order: the piece x = 0.5, y in [0, 1] on the plane's square.
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        EXPECT_EQ(order ? NUXI_intersectSurfaceWithSurface(face, plane.s, &uvA, &uvB, &xyz)
                        : NUXI_intersectSurfaceWithSurface(plane.s, face, &uvA, &uvB, &xyz),
                  0);
        for (NUX_LIST *l : {uvA, uvB, xyz}) {
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->length, 1);
        }
        void *c = xyz->link0->ob;
        double d[2] = {0, 0}, P0[4], P1[4];
        ASSERT_EQ(nux_domain(c, d), 0);
        nux_eval1_0(d[0], c, P0);
        nux_eval1_0(d[1], c, P1);
        EXPECT_NEAR(P0[0], 0.5, 1e-5);
        EXPECT_NEAR(P1[0], 0.5, 1e-5);
        EXPECT_NEAR(std::fabs(P1[1] - P0[1]), 1.0, 1e-5);
        EXPECT_NEAR(std::min(P0[1], P1[1]), 0.0, 1e-5);
        nuxiinterT_free_lists({&uvA, &uvB, &xyz});
    }
    // Faces that miss: no lists, -1 for a surface first, -2 for a face.
    EXPECT_EQ(NUXI_intersectSurfaceWithSurface(plane.s, away, &uvA, &uvB, &xyz), -1);
    EXPECT_EQ(xyz, nullptr);
    EXPECT_EQ(NUXI_intersectTrimmedSurfaces(face, away, &uvA, &uvB, &xyz), -1);
    EXPECT_EQ(xyz, nullptr);
    nux_eval2_0(0.3, 0.7, plane.s, after);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(before[k], after[k]);
    // The interference check: the plane misses the far face's surface.
    EXPECT_EQ(NUXI_doSurfacesIntersect(plane.s, static_cast<NUX_SURFACE *>(away->srf)), 0);
    nux_delete(&away);
    // The surfaces themselves cross at x = 0.5: one curve in each list.
    EXPECT_EQ(NUXI_intersectSurfaces(plane.s, static_cast<NUX_SURFACE *>(face->srf), &uvA, &uvB, &xyz), 0);
    for (NUX_LIST *l : {uvA, uvB, xyz}) {
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->length, 1);
        // The splines are handed out without ownership: the caller frees.
        NUX_LINK *k = l->link0;
        for (int i = 0; i < l->length; ++i, k = k->next)
            k->owned = 1;
    }
    nux_delete(&uvA);
    nux_delete(&uvB);
    nux_delete(&xyz);
    EXPECT_EQ(NUXI_doSurfacesIntersect(nullptr, plane.s), -1);
    // The face's surface crosses the plane at x = 0.5.
    EXPECT_EQ(NUXI_doSurfacesIntersect(plane.s, static_cast<NUX_SURFACE *>(face->srf)), 1);
    nux_delete(&face);
}

TEST_F(NuxiInter, ExtractingAThreeFaceShellAppendsEveryFace)
{
    std::vector<NUX_FACE *> faces = nuxiinterT_corner();
    nuxiinterT_each_te(faces[2], [](NUX_TEDGE *t) { t->gcon = -2; });
    NUX_SHELL *shell = nuxshelltest::shell_of({faces});
    NUX_LIST *list = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    nux_add_link(list, faces[0]->srf, 0); // a member already there stays first
    ASSERT_EQ(NUXI_extractFacesFromShell(shell, &list), 0);
    ASSERT_EQ(list->length, 4);
    std::vector<NUX_FACE *> got;
    NUX_LINK *k = list->link0->next;
    for (int i = 0; i < 3; ++i, k = k->next)
        got.push_back(static_cast<NUX_FACE *>(k->ob));
    EXPECT_EQ(got, faces);
    for (NUX_FACE *f : got) {
        EXPECT_EQ(f->owner, nullptr);
        EXPECT_EQ(f->next, f);
        nuxiinterT_each_te(f, [](NUX_TEDGE *t) { EXPECT_EQ(t->twin, nullptr); });
    }
    // The last face keeps a mark of -2 (the reset spares it).
    nuxiinterT_each_te(faces[2], [](NUX_TEDGE *t) { EXPECT_EQ(t->gcon, -2); });
    for (NUX_FACE *f : got)
        nux_delete(&f);
    nux_delete(&list);
}

TEST_F(NuxiInter, ExtractingIntoARingClearsTheMarksOfLoneEdges)
{
    std::vector<NUX_FACE *> faces = nuxiinterT_corner();
    nuxiinterT_each_te(faces[2], [](NUX_TEDGE *t) { t->gcon = -2; });
    NUX_SHELL *shell = nuxshelltest::shell_of({faces});
    NUX_FACE *ring = nullptr;
    ASSERT_EQ(NUXI_extractFacesFromShell2(shell, &ring), 0);
    ASSERT_EQ(ring, faces[0]);
    EXPECT_EQ(ring->next, faces[1]);
    EXPECT_EQ(ring->next->next, faces[2]);
    EXPECT_EQ(ring->prev, faces[2]);
    for (NUX_FACE *f : faces)
        nuxiinterT_each_te(f, [](NUX_TEDGE *t) { EXPECT_EQ(t->gcon, -1); });
    for (NUX_FACE *f : faces) {
        f->next = f->prev = f;
        nux_delete(&f);
    }
}

TEST_F(NuxiInter, ExtractingFromAnEmptyShellFails)
{
    NUX_SHELL *shell = nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr);
    NUX_LIST *list = nullptr;
    NUX_FACE *ring = nullptr;
    EXPECT_EQ(NUXI_extractFacesFromShell(shell, &list), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(NUXI_extractFacesFromShell2(shell, &ring), -1);
    EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(NUXI_extractFacesFromShell(nullptr, &list), -1);
    nux_delete(&shell);
}

// Two shapes and no second rail: the faces of a one-rail sweep come back
// in a new list; the caller's splines stay as they were.
TEST_F(NuxiInter, SweepingShapesAlongOneRailListsTheFaces)
{
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 5}, c[3] = {1, 0, 0}, e[3] = {1, 0, 5};
    nuxtest::Spline rail(nuxiinterT_line(a, b));
    nuxtest::Spline s1(nuxiinterT_line(a, c));
    nuxtest::Spline s2(nuxiinterT_line(b, e));
    NUX_SPLINE *shapes[2] = {s1.p, s2.p};
    NUX_LIST *list = nullptr;
    ASSERT_EQ(NUXI_sweepShapesAlongRails(rail.p, nullptr, 2, shapes, &list), 0);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->length, 1);
    NUX_LINK *k = list->link0;
    for (int i = 0; i < list->length; ++i, k = k->next) {
        EXPECT_EQ(nux_id_object(k->ob), NUX_FACE_ID);
        EXPECT_EQ(static_cast<NUX_FACE *>(k->ob)->owner, nullptr);
    }
    while (list->length > 0) {
        list->link = list->link0;
        NUX_FACE *f = static_cast<NUX_FACE *>(list->link->ob);
        nux_del_link(list);
        nux_delete(&f);
    }
    nux_delete(&list);
    double P[3];
    nux_eval1_0(1.0, s2.p, P);
    EXPECT_DOUBLE_EQ(P[0], 1.0);
    EXPECT_DOUBLE_EQ(P[2], 5.0);
    // Without a shape there is nothing to sweep.
    EXPECT_EQ(NUXI_sweepShapesAlongRails(rail.p, nullptr, 0, shapes, &list), -5);
    EXPECT_EQ(list, nullptr);
}

TEST_F(NuxiInter, EdgeSweepStatusAndClasses)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUX_FACE *a = nuxshelltest::quad_face(O, X, Y);
    // Upright square across a at x = 0.5, and the same far away.
    const double C[3] = {0.5, -1, -1}, V[3] = {0, 3, 0}, W[3] = {0, 0, 2}, Cfar[3] = {5.5, -1, -1};
    NUX_FACE *across = nuxshelltest::quad_face(C, V, W);
    NUX_FACE *far = nuxshelltest::quad_face(Cfar, V, W);
    NUX_TEFXDH record{};
    nuxtest::Spline line(nuxiinterT_line(O, X));

    int status = 5;
    nux_x_tes_faces_eps(a, across, 1e-6, 0, &record, &status);
    EXPECT_EQ(status, 5);

    status = 0;
    nux_x_tes_faces_eps(line.p, across, 1e-6, 0, &record, &status);
    EXPECT_EQ(status, -1);
    status = 0;
    nux_x_tes_faces_eps(a, line.p, 1e-6, 0, &record, &status);
    EXPECT_EQ(status, -1);

    status = 0;
    nux_x_tes_faces_eps(a, far, 1e-6, 1, &record, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(record.tefxde0, nullptr);

    // Edges of a cross the upright face: the two sides of a that reach
    // x = 0.5 are recorded, one crossing each.
    status = 0;
    nux_x_tes_faces_eps(a, across, 1e-6, 1, &record, &status);
    EXPECT_EQ(status, 0);
    int entries = 0;
    for (NUX_TEFXDE *e = record.tefxde0; e;) {
        ++entries;
        ASSERT_NE(e->tefxdp0, nullptr);
        EXPECT_EQ(e->tefxdp0->next, e->tefxdp0);
        EXPECT_NEAR(e->tefxdp0->P[0], 0.5, 1e-9);
        e = e->next;
        if (e == record.tefxde0)
            break;
    }
    EXPECT_EQ(entries, 2);
    while (record.tefxde0) {
        NUX_TEFXDE *e = record.tefxde0;
        record.tefxde0 = e->next != e ? e->next : nullptr;
        nux_db_tefxde(&e);
    }

    nux_delete(&a);
    nux_delete(&across);
    nux_delete(&far);
}

// A dome (x = 4i/3, y = 4j/3, the inner control points at 1, the rest at
// -0.5) raised by lift, over the plane z = 0 on [0, 4]^2.
NUX_SURFACE *nuxiinterT_dome(double lift)
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 4, 4, 4}, {0, 0, 0, 4, 4, 4}, 0,
                                 [lift](int i, int j, double *P) {
                                     P[0] = 4.0 * i / 3.0;
                                     P[1] = 4.0 * j / 3.0;
                                     P[2] = lift + ((i == 1 || i == 2) && (j == 1 || j == 2) ? 1.0 : -0.5);
                                 });
}

// The dome meets the plane in a closed curve; the point found is where
// that curve (in the plane's parameters) turns in u at its largest v, and
// its (u, v) is on the dome.
TEST_F(NuxiInter, EdgeOfSurfaceAtTheTopTurnOfTheCurve)
{
    nuxtest::Owned<NUX_SURFACE> dome(nuxiinterT_dome(0.0)), plane(nuxfacetest::plane(0, 4, 0, 4));
    // The curve's top by sampling: the largest y with z = 0 on x = 2.
    double top = 0.0;
    for (int k = 0; k <= 4000; ++k) {
        const double v = 2.0 + 2.0 * k / 4000.0;
        double S[4];
        nux_eval2_0(2.0, v, dome.get(), S);
        if (S[2] >= 0.0)
            top = v;
    }
    ASSERT_GT(top, 2.5);
    double uv[2] = {-1, -1};
    ASSERT_EQ(0, NUXI_findEdgeOfSurface(dome.get(), plane.get(), 1e-6, 1e-4, uv));
    double P[4];
    ASSERT_GE(nux_eval2_0(uv[0], uv[1], dome.get(), P), 0);
    EXPECT_NEAR(0.0, P[2], 1e-3);
    EXPECT_NEAR(2.0, P[0], 1e-2);
    EXPECT_NEAR(top, P[1], 1e-2);
}

TEST_F(NuxiInter, EdgeOfSurfaceRefusals)
{
    nuxtest::Owned<NUX_SURFACE> high(nuxiinterT_dome(10.0)), plane(nuxfacetest::plane(0, 4, 0, 4));
    double uv[2] = {7, 7};
    EXPECT_EQ(-1, NUXI_findEdgeOfSurface(high.get(), plane.get(), 1e-6, 1e-4, uv));
    EXPECT_EQ(7.0, uv[0]);
    EXPECT_EQ(-1, NUXI_findEdgeOfSurface(nullptr, plane.get(), 1e-6, 1e-4, uv));
    EXPECT_EQ(-1, NUXI_findEdgeOfSurface(high.get(), plane.get(), 1e-6, 1e-4, nullptr));
}

} // namespace
