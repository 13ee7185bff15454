// Shading zones: the set-up's height index, cutting plane and edge repairs,
// the candidate faces for a height, the chaining of section pieces, and the
// zones of sections of boxes, steps, troughs and round walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/rounds/nux_rndshz.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "nux_faceTestUtil.h"
#include "nux_rndshzTestUtil.h"

namespace {

using nuxshelltest::HeldShells;
using nuxshztest::ShzResult;
using nuxshztest::ShzZones;

class RndShz : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Two boxes one above the other in one shell: the index orders the faces
// by their lowest and highest z; the plane moves to a height and covers
// the shell in x and y with (u, v) = (x, y).
TEST_F(RndShz, SetUpIndexesFacesByHeight)
{
    const double a0[3] = {0, 0, 0}, a1[3] = {1, 1, 1}, b0[3] = {0, 0, 2}, b1[3] = {1, 1, 4};
    HeldShells sh(nuxshztest::shell({nuxshelltest::box_faces(a0, a1), nuxshelltest::box_faces(b0, b1)}));
    ShzZones z;
    ASSERT_EQ(al_shz_init(sh.s, 1e-3, &z.h), 0);
    ASSERT_EQ(z.h->n_face, 12);
    for (int i = 0; i + 1 < 12; ++i) {
        EXPECT_LE(z.h->zmin[z.h->by_zmin[i]], z.h->zmin[z.h->by_zmin[i + 1]]);
        EXPECT_GE(z.h->zmax[z.h->by_zmax[i]], z.h->zmax[z.h->by_zmax[i + 1]]);
    }
    EXPECT_EQ(z.h->zmax[z.h->by_zmax[0]], 4.0);
    EXPECT_EQ(z.h->face[0], sh.s->face0);
    al_shz_plane_at(z.h, 2.5);
    double lo[3], hi[3];
    ASSERT_EQ(nux_box_get(z.h->plane, lo, hi), 0);
    EXPECT_DOUBLE_EQ(lo[2], 2.5);
    EXPECT_DOUBLE_EQ(hi[2], 2.5);
    EXPECT_LT(lo[0], 0.0);
    EXPECT_GT(hi[1], 1.0);
    double P[3];
    ASSERT_GE(nux_eval2_0(0.3, 0.7, z.h->plane->srf, P), 0);
    EXPECT_NEAR(P[0], 0.3, 1e-12);
    EXPECT_NEAR(P[1], 0.7, 1e-12);
    EXPECT_NEAR(P[2], 2.5, 1e-12);
    // Edges follow their pedges after the set-up; single-edge loops would
    // be closed, these four-edge loops are open.
    NUX_TEDGE *te = sh.s->face0->ob->te0;
    EXPECT_EQ(al_shz_te_consistent(te, 1e-6), 1);
    ASSERT_EQ(nux_id_object(te->pedge), NUX_CURVE_ID);
    EXPECT_EQ(static_cast<NUX_CURVE *>(te->pedge)->form, 0);
}

TEST_F(RndShz, SetUpRefusals)
{
    ShzZones z;
    z.h = reinterpret_cast<AL_SHZ_H *>(&z);
    EXPECT_EQ(al_shz_init(nullptr, 1e-3, &z.h), -1);
    EXPECT_EQ(z.h, nullptr);
    HeldShells empty(nux_bld_sh(nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(al_shz_init(empty.s, 1e-3, &z.h), -1);
    al_shz_cleanup(nullptr);
}

// A 3D edge moved off its pedge is found inconsistent; the set-up puts a
// new 3D curve on it that follows the pedge.
TEST_F(RndShz, SetUpRepairsEdges)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    HeldShells sh(nuxshztest::shell({nuxshelltest::box_faces(lo, hi)}));
    NUX_TEDGE *te = sh.s->face0->ob->te0;
    if (!te->edge)
        te = te->twin;
    const double off[3] = {0, 0, 0.01};
    nux_translate(te->edge, off);
    EXPECT_EQ(al_shz_te_consistent(te, 1e-3), 0);
    ShzZones z;
    ASSERT_EQ(al_shz_init(sh.s, 1e-3, &z.h), 0);
    EXPECT_EQ(al_shz_te_consistent(te, 1e-3), 1);
}

// Candidates: heights below the shell find none; low heights take the
// faces by rising zmin, high ones by falling zmax.
TEST_F(RndShz, CandidateFaces)
{
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, up0[3] = {0, 0, 5}, up1[3] = {1, 1, 6};
    HeldShells sh(nuxshelltest::shell_of({nuxshelltest::box_faces(lo, hi), nuxshelltest::box_faces(up0, up1)}));
    ShzZones z;
    ASSERT_EQ(al_shz_init(sh.s, 1e-3, &z.h), 0);
    int last = -1;
    EXPECT_EQ(al_shz_candidates(z.h, sh.s, -0.5, &last), nullptr);
    EXPECT_EQ(al_shz_candidates(z.h, sh.s, 6.5, &last), nullptr);
    const int *o = al_shz_candidates(z.h, sh.s, 0.5, &last);
    ASSERT_EQ(o, z.h->by_zmin);
    EXPECT_EQ(last, 4); // the lower box's faces but its top start below 0.5
    o = al_shz_candidates(z.h, sh.s, 5.5, &last);
    ASSERT_EQ(o, z.h->by_zmax);
    EXPECT_EQ(last, 4);
    for (int i = 0; i <= last; ++i)
        EXPECT_GE(z.h->zmax[o[i]], 5.5);
}

// A box, a frame round a through hole, two boxes side by side, and an
// island inside the frame's hole: the zones and their loops, the loops'
// total length as the walls' perimeters at the height.
TEST_F(RndShz, ZonesOfBoxSections)
{
    const double b0[3] = {0, 0, 0}, b1[3] = {3, 3, 1};
    const double h0[3] = {1, 1, 0}, h1[3] = {2, 2, 1};
    const double c0[3] = {5, 0, 0}, c1[3] = {6, 1, 1};
    const double i0[3] = {1.25, 1.25, 0}, i1[3] = {1.75, 1.75, 1};
    struct Case {
        const char *name;
        std::vector<std::vector<NUX_FACE *>> parts;
        std::vector<int> loops;
        double length;
    };
    std::vector<Case> cases;
    cases.push_back({"box", {nuxshelltest::box_faces(b0, b1)}, {1}, 12.0});
    cases.push_back({"hole", {nuxshztest::walls(b0, b1), nuxshztest::walls(h0, h1, true)}, {2}, 16.0});
    cases.push_back({"two boxes", {nuxshelltest::box_faces(b0, b1), nuxshelltest::box_faces(c0, c1)}, {1, 1}, 16.0});
    cases.push_back(
        {"island", {nuxshztest::walls(b0, b1), nuxshztest::walls(h0, h1, true), nuxshztest::walls(i0, i1)}, {1, 2}, 18.0});
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShzResult res;
        nuxshztest::run(c.parts, 0.5, res);
        EXPECT_EQ(res.r, 0);
        EXPECT_EQ(res.loops(), c.loops);
        EXPECT_EQ(res.n_regions, static_cast<int>(c.loops.size()));
        EXPECT_EQ(res.n_left, 0);
        EXPECT_NEAR(res.length(), c.length, 1e-6);
    }
}

// A frame round 101 through holes: once the frame's section is peeled, all
// 101 holes lie on the outside together and stay holes, one level down.
TEST_F(RndShz, ManyHolesArePeeledInOneLayer)
{
    const int rows = 11, cols = 10, holes = 101;
    const double b0[3] = {0, 0, 0}, b1[3] = {2.0 * cols + 1, 2.0 * rows + 1, 1};
    std::vector<std::vector<NUX_FACE *>> parts{nuxshztest::walls(b0, b1)};
    for (int k = 0; k < holes; ++k) {
        const double x = 1.0 + 2.0 * (k % cols), y = 1.0 + 2.0 * (k / cols);
        const double h0[3] = {x, y, 0}, h1[3] = {x + 1, y + 1, 1};
        parts.push_back(nuxshztest::walls(h0, h1, true));
    }
    ShzResult res;
    nuxshztest::run(parts, 0.5, res);
    EXPECT_EQ(res.r, 0);
    EXPECT_EQ(res.n_regions, 1);
    EXPECT_EQ(res.loops(), std::vector<int>{holes + 1});
    EXPECT_NEAR(res.length(), 2.0 * (b1[0] + b1[1]) + 4.0 * holes, 1e-6);
}

// A face lying in the plane gives its own edges as the section: the box
// cut at its top height is one zone bounded by the top's four edges.
TEST_F(RndShz, FaceInThePlaneGivesItsEdges)
{
    const double b0[3] = {0, 0, 0}, b1[3] = {2, 1, 1};
    ShzResult res;
    nuxshztest::run({nuxshelltest::box_faces(b0, b1)}, 1.0, res);
    EXPECT_EQ(res.r, 0);
    EXPECT_EQ(res.loops(), std::vector<int>{1});
    EXPECT_NEAR(res.length(), 6.0, 1e-6);
}

TEST_F(RndShz, HeightOutsideTheShellFails)
{
    const double b0[3] = {0, 0, 0}, b1[3] = {1, 1, 1};
    ShzResult res;
    nuxshztest::run({nuxshelltest::box_faces(b0, b1)}, 3.0, res);
    EXPECT_EQ(res.r, -1);
    EXPECT_EQ(res.n_regions, 0);
    EXPECT_EQ(res.regions, nullptr);
}

// A box and a loose fin beside it: the fin's piece stays open. Plain mode
// reports it; mode 1 drops it, since it cuts none of the zones' faces. Walls
// of a box with one side missing leave an open chain in every retry: -1.
TEST_F(RndShz, LeftoversAndRetries)
{
    const double b0[3] = {0, 0, 0}, b1[3] = {1, 1, 1};
    const double f0[3] = {2, 0, 0}, X[3] = {1, 0, 0}, Z[3] = {0, 0, 1};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        HeldShells sh(nuxshztest::shell({nuxshelltest::box_faces(b0, b1), {nuxshelltest::quad_face(f0, X, Z)}}));
        ShzZones zones;
        ASSERT_EQ(al_shz_init(sh.s, 1e-3, &zones.h), 0);
        ShzResult res;
        res.r = al_shz(0.5, sh.s, zones.h, mode, 0, 0.1, 1e-4, 1e-3, mode ? 0.1 : 0.0, &res.n_curves, &res.n_regions,
                       &res.regions, &res.n_left, &res.left);
        EXPECT_EQ(res.r, 0);
        EXPECT_EQ(res.n_regions, 1);
        EXPECT_EQ(res.n_left, mode ? 0 : 1);
    }
    std::vector<NUX_FACE *> w = nuxshztest::walls(b0, b1);
    nux_delete(&w.back());
    w.pop_back();
    HeldShells sh(nuxshztest::shell({w}));
    ShzZones zones;
    ASSERT_EQ(al_shz_init(sh.s, 1e-3, &zones.h), 0);
    ShzResult res;
    res.r = al_shz(0.5, sh.s, zones.h, 1, 0, 0.1, 1e-4, 1e-3, 0.1, &res.n_curves, &res.n_regions, &res.regions,
                   &res.n_left, &res.left);
    EXPECT_EQ(res.r, -1);
    EXPECT_EQ(res.n_regions, 0);
    EXPECT_EQ(res.n_left, 1);
}

// Every trimming edge of the shell's faces.
std::vector<NUX_TEDGE *> shzT_edges(NUX_SHELL *s)
{
    std::vector<NUX_TEDGE *> v;
    for (NUX_FACE *f = s->face0; f; f = f->next == s->face0 ? nullptr : f->next) {
        NUX_TEDGE *te = f->ob->te0;
        do {
            v.push_back(te);
            te = te->next;
        } while (te != f->ob->te0);
    }
    return v;
}

// Boxes whose twin edges each hold a 3D curve of their own, running along
// their own faces: the set-up leaves the twins one curve each way round,
// so a face lying at the height gives its loop once; boxes touching at a
// wall keep a loop each. Where the curve of the edge met first lies off its
// pedge, that edge takes its twin's.
TEST_F(RndShz, TwinsHoldingTheirOwnCurvesGiveOneSection)
{
    const double a0[3] = {0, 0, 0}, a1[3] = {1, 1, 1}, b0[3] = {1, 0, 0}, b1[3] = {2, 1, 1};
    struct Case {
        const char *name;
        bool touching, moved;
        double z;
        std::vector<double> lengths;
    };
    const std::vector<Case> cases = {
        {"box at its top", false, false, 1.0, {4}},
        {"box at its bottom", false, false, 0.0, {4}},
        {"touching boxes at their top", true, false, 1.0, {4, 4}},
        {"top edge off its pedge", false, true, 1.0, {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<NUX_FACE *>> parts = {nuxshelltest::box_faces(a0, a1)};
        if (c.touching)
            parts.push_back(nuxshelltest::box_faces(b0, b1));
        if (c.moved) {
            // the top face comes before the walls in the ring
            const double off[3] = {0, 0, 0.01};
            nux_translate(parts[0][1]->ob->te0->edge, off);
        }
        HeldShells sh(nuxshelltest::shell_of(parts));
        ShzZones zones;
        ASSERT_EQ(al_shz_init(sh.s, 1e-3, &zones.h), 0);
        // Coinciding edges now hold curves that start at the same point, and
        // every edge passes the kernel's check.
        const std::vector<NUX_TEDGE *> all = shzT_edges(sh.s);
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(nux_check(all[i]), 0) << i;
            for (size_t j = i + 1; j < all.size(); ++j) {
                if (nux_face_of_te(all[i]) == nux_face_of_te(all[j]))
                    continue;
                double p0[3], p1[3], q0[3], q1[3];
                ASSERT_TRUE(nuxshelltest::edge_ends(all[i], p0, p1));
                ASSERT_TRUE(nuxshelltest::edge_ends(all[j], q0, q1));
                if (nuxshelltest::same_point(p0, q1) && nuxshelltest::same_point(p1, q0) &&
                    (!c.touching || p0[0] != 1.0 || p1[0] != 1.0))
                    ADD_FAILURE() << "edges " << i << " and " << j << " run against each other";
            }
        }
        ShzResult res;
        res.r = al_shz(c.z, sh.s, zones.h, 0, 0, 0.1, 1e-4, 1e-3, 0.0, &res.n_curves, &res.n_regions, &res.regions,
                       &res.n_left, &res.left);
        EXPECT_EQ(res.r, 0);
        EXPECT_EQ(res.n_regions, static_cast<int>(c.lengths.size()));
        EXPECT_EQ(res.n_left, 0);
        const std::vector<double> got = res.lengths();
        ASSERT_EQ(got.size(), c.lengths.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.lengths[i], 1e-6) << i;
    }
}

// With simplification every loop is a polyline of degree 1.
TEST_F(RndShz, SimplifiedLoopsArePolylines)
{
    const double b0[3] = {0, 0, 0}, b1[3] = {2, 1, 1};
    HeldShells sh(nuxshztest::shell({nuxshelltest::box_faces(b0, b1)}));
    ShzZones zones;
    ASSERT_EQ(al_shz_init(sh.s, 1e-3, &zones.h), 0);
    ShzResult res;
    res.r = al_shz(0.5, sh.s, zones.h, 0, 1, 0.1, 1e-4, 1e-3, 0.0, &res.n_curves, &res.n_regions, &res.regions,
                   &res.n_left, &res.left);
    ASSERT_EQ(res.r, 0);
    ASSERT_EQ(res.n_regions, 1);
    NUX_CRVS_LIST *zone = static_cast<NUX_CRVS_LIST *>(res.regions->link0->ob);
    NUX_CURVE *c = static_cast<NUX_CURVE *>(zone->crvs0->crv);
    NUX_SPLINE *b = c->bs0;
    do {
        EXPECT_EQ(b->m, 1);
        b = b->next;
    } while (b && b != c->bs0);
    EXPECT_NEAR(res.length(), 6.0, 1e-6);
}

// An L-shaped face on the wall y = y0 (x, z = u, v), its edges' 3D curves
// pushed forward from their pcurves.
NUX_FACE *shzT_l_wall(double y0)
{
    NUX_SURFACE *srf = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {0, 2}, 0, [&](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = y0;
        P[2] = 2.0 * j;
    });
    NUX_FACE *f = nuxfacetest::face(srf, nuxfacetest::polygon({0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2}, 0), {});
    NUX_TEDGE *te = f->ob->te0;
    do {
        double d[2];
        nux_domain(te->pedge, d);
        NUX_SPLINE *bs = nullptr;
        rma_pushforward(te->pedge, srf, d[0], nullptr, nullptr, d[1], nullptr, nullptr, 1e-9, 10, &bs);
        te->edge = bs;
        te = te->next;
    } while (te != f->ob->te0);
    return f;
}

// A step: an L extruded along y, its walls L-shaped trimmed faces, the
// tread at z = 1 and the top at z = 2.
std::vector<NUX_FACE *> shzT_step()
{
    const double o[3] = {0, 0, 0}, X1[3] = {1, 0, 0}, X2[3] = {2, 0, 0}, Y[3] = {0, 1, 0}, Z1[3] = {0, 0, 1},
                 Z2[3] = {0, 0, 2}, t[3] = {1, 0, 1}, r[3] = {2, 0, 0}, top[3] = {0, 0, 2};
    std::vector<NUX_FACE *> faces = {
        nuxshelltest::quad_face(o, Y, X2),   // bottom
        nuxshelltest::quad_face(o, Z2, Y),   // left, x = 0
        nuxshelltest::quad_face(r, Y, Z1),   // right, x = 2
        nuxshelltest::quad_face(t, X1, Y),   // tread, z = 1
        nuxshelltest::quad_face(t, Y, Z1),   // riser, x = 1
        nuxshelltest::quad_face(top, X1, Y), // top, z = 2
        shzT_l_wall(0.0),
        shzT_l_wall(1.0),
    };
    faces.back()->flipnorm = 1; // the back wall faces +y
    nuxshelltest::link_twins(faces);
    return faces;
}

// The step cut through its lower and its upper part: above the tread the
// walls' pieces end on the inner edge of the L, not on a side of their
// surface.
TEST_F(RndShz, StepCutBelowAndAboveItsTread)
{
    for (const auto &[z, length] : {std::pair{0.5, 6.0}, std::pair{1.5, 4.0}}) {
        SCOPED_TRACE(z);
        ShzResult res;
        nuxshztest::run({shzT_step()}, z, res);
        EXPECT_EQ(res.r, 0);
        EXPECT_EQ(res.loops(), std::vector<int>{1});
        EXPECT_NEAR(res.length(), length, 1e-6);
    }
}

// At the tread's own height the tread's edges, the walls' pieces and the
// riser's foot meet in T-junctions: the whole width is one zone, and the
// riser's foot, which bounds nothing, is left over. It cuts that zone, so
// with retries the height moves above the tread.
TEST_F(RndShz, StepCutAtItsTreadHeight)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        HeldShells sh(nuxshztest::shell({shzT_step()}));
        ShzZones zones;
        ASSERT_EQ(al_shz_init(sh.s, 1e-3, &zones.h), 0);
        ShzResult res;
        res.r = al_shz(1.0, sh.s, zones.h, mode, 0, 0.1, 1e-4, 1e-3, mode ? 0.2 : 0.0, &res.n_curves, &res.n_regions,
                       &res.regions, &res.n_left, &res.left);
        EXPECT_EQ(res.r, mode);
        EXPECT_EQ(res.loops(), std::vector<int>{1});
        EXPECT_NEAR(res.length(), mode ? 4.0 : 6.0, 1e-6);
        ASSERT_EQ(res.n_left, mode ? 0 : 1);
        if (mode)
            continue;
        NUX_CURVE *foot = static_cast<NUX_CURVE *>(res.left->crvs0->crv);
        EXPECT_NEAR(nux_len_crv(foot, 1e-9, nullptr), 1.0, 1e-6);
        double A[3], B[3];
        ASSERT_TRUE(nuxshztest::ends(foot, A, B));
        EXPECT_NEAR(A[0], 1.0, 1e-9);
        EXPECT_NEAR(B[0], 1.0, 1e-9);
    }
}

// A bilinear face through four corners (normal along (P10 - P00) x
// (P01 - P00)).
NUX_FACE *shzT_quad(const double *P00, const double *P10, const double *P01, const double *P11)
{
    const double *c[2][2] = {{P00, P01}, {P10, P11}};
    NUX_SURFACE *s = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double *P) {
        for (int k = 0; k < 3; ++k)
            P[k] = c[i][j][k];
    });
    return nux_face_srf(s);
}

// A frustum with slanted walls whose slanted edges' 3D curves sit a hair
// (well inside the tolerances) beside their pcurves' images: every loop
// corner is snapped onto the 3D edge's crossing with the height.
TEST_F(RndShz, FrustumCornersAreSnappedOntoTheSlantedEdges)
{
    const double b[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const double t[4][3] = {{0.5, 0.5, 1}, {1.5, 0.5, 1}, {1.5, 1.5, 1}, {0.5, 1.5, 1}};
    std::vector<NUX_FACE *> faces = {shzT_quad(b[0], b[3], b[1], b[2]), shzT_quad(t[0], t[1], t[3], t[2])};
    for (int i = 0; i < 4; ++i)
        faces.push_back(shzT_quad(b[i], b[(i + 1) % 4], t[i], t[(i + 1) % 4]));
    nuxshelltest::link_twins(faces);
    HeldShells sh(nuxshztest::shell({faces}));
    const double shift = 4e-8, off[3] = {shift, 0, 0};
    for (NUX_FACE *f : faces) {
        NUX_TEDGE *te = f->ob->te0;
        do {
            double A[3], B[3];
            if (te->edge && nuxshelltest::edge_ends(te, A, B) && A[2] != B[2])
                nux_translate(te->edge, off);
            te = te->next;
        } while (te != f->ob->te0);
    }
    ShzZones zones;
    ASSERT_EQ(al_shz_init(sh.s, 1e-3, &zones.h), 0);
    const double z = 0.37, lo = 0.5 * z, hi = 2.0 - 0.5 * z;
    ShzResult res;
    res.r = al_shz(z, sh.s, zones.h, 0, 0, 0.1, 1e-4, 1e-3, 0.0, &res.n_curves, &res.n_regions, &res.regions,
                   &res.n_left, &res.left);
    ASSERT_EQ(res.r, 0);
    ASSERT_EQ(res.loops(), std::vector<int>{1});
    EXPECT_NEAR(res.length(), 4.0 * (hi - lo), 1e-6);
    NUX_CURVE *l = res.curves()[0];
    NUX_SPLINE *bs = l->bs0;
    int corners = 0;
    do {
        double d[2], P[3];
        ASSERT_EQ(nux_domain(bs, d), 0);
        for (double u : {d[0], d[1]}) {
            ASSERT_GE(nux_eval1_0(u, bs, P), 0);
            const double dx = std::min(std::fabs(P[0] - lo - shift), std::fabs(P[0] - hi - shift));
            const double dy = std::min(std::fabs(P[1] - lo), std::fabs(P[1] - hi));
            if (dx < 1e-3 && dy < 1e-3) {
                ++corners;
                EXPECT_LT(dx, 1e-12);
                EXPECT_LT(dy, 1e-12);
            }
        }
        bs = bs->next;
    } while (bs && bs != l->bs0);
    EXPECT_GE(corners, 4);
}

// A cone's wall cut at a height: the section's circle starts and ends on
// the seam, at the seam's crossing with the height.
TEST_F(RndShz, ConeSectionEndsOnTheSeamCrossing)
{
    int st = 0;
    const double P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2};
    NUX_SURFACE *s = nux_srf_cne(P0, P1, 2.0, 1.0, &st);
    ASSERT_NE(s, nullptr);
    const double z = 0.7, r = 2.0 - 0.5 * z;
    ShzResult res;
    nuxshztest::run({{nux_face_srf(s)}}, z, res);
    ASSERT_EQ(res.r, 0);
    ASSERT_EQ(res.loops(), std::vector<int>{1});
    EXPECT_NEAR(res.length(), 2.0 * M_PI * r, 1e-4);
    double A[3], B[3];
    ASSERT_TRUE(nuxshztest::ends(res.curves()[0], A, B));
    EXPECT_NEAR(std::hypot(A[0], A[1]), r, 1e-12);
    EXPECT_NEAR(std::hypot(B[0], B[1]), r, 1e-12);
}

// Curved walls cut at heights: a cylinder, a tube (the inner wall facing
// in), two cylinders apart and a sphere above and below its middle. Each
// circle of the section is one loop lying on the plane and on the shell,
// its length the circle's.
TEST_F(RndShz, ZonesOfCurvedSections)
{
    struct Wall {
        double x, y, r; // axis through (x, y), radius r; r < 0 faces in
        bool sphere;
    };
    struct Case {
        const char *name;
        std::vector<Wall> walls;
        double z;
        std::vector<int> loops;
    };
    const std::vector<Case> cases = {
        {"cylinder", {{0, 0, 1.5, false}}, 1.0, {1}},
        {"tube", {{0, 0, 2.0, false}, {0, 0, -1.0, false}}, 0.7, {2}},
        {"two cylinders", {{0, 0, 1.0, false}, {4, 1, 0.5, false}}, 1.3, {1, 1}},
        {"cylinder at its rim", {{0, 0, 1.5, false}}, 2.0, {1}},
        {"sphere above", {{0, 0, 2.0, true}}, 1.0, {1}},
        {"sphere below", {{0, 0, 2.0, true}}, -1.5, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<NUX_FACE *>> parts;
        double want = 0.0;
        for (const Wall &w : c.walls)
            parts.push_back({nuxshztest::round_wall(w.x, w.y, w.r, w.sphere)});
        ShzResult res;
        nuxshztest::run(parts, c.z, res);
        EXPECT_EQ(res.r, 0);
        EXPECT_EQ(res.loops(), c.loops);
        EXPECT_EQ(res.n_left, 0);
        for (const Wall &w : c.walls) {
            const double r = std::fabs(w.r);
            want += 2.0 * M_PI * (w.sphere ? std::sqrt(r * r - c.z * c.z) : r);
        }
        EXPECT_NEAR(res.length(), want, 1e-3);
        // Every loop point at its circle's radius from some wall's axis.
        for (NUX_CURVE *l : res.curves()) {
            double d[2];
            ASSERT_EQ(nux_domain(l, d), 0);
            for (int i = 0; i <= 20; ++i) {
                double P[3];
                ASSERT_GE(nux_eval1_0(d[0] + (d[1] - d[0]) * i / 20.0, l, P), 0);
                double best = 1e9;
                for (const Wall &w : c.walls) {
                    const double r = std::fabs(w.r), rr = w.sphere ? std::sqrt(r * r - c.z * c.z) : r;
                    best = std::min(best, std::fabs(std::hypot(P[0] - w.x, P[1] - w.y) - rr));
                }
                EXPECT_LT(best, 1e-3) << i;
            }
        }
    }
}

// A trough: a box [0, 3] x [0, 1] whose top is a ruled surface
// z = p(x) + y over the quadratic profile p, which falls from 2 at both
// ends to a flat stretch at z = 1 of length 2h about x = 1.5. The front wall
// (y = 0) is a trimmed plane face whose top runs along p in two monotone
// edges: one falls and runs on along the flat stretch (not at z = 1 as a
// whole), the other rises. Cut at z = 1, the front wall's line and the top
// face both run along that first edge over the flat stretch.
std::vector<double> shzT_profile_x(double h) { return {0, 1.5 - 2 * h, 1.5, 1.5 + 2 * h, 3}; }
const double shzT_profile_z[5] = {2, 1, 1, 1, 2};

NUX_SPLINE *shzT_line(int dim, double x0, double y, double z0, double x1, double z1)
{
    if (dim == 2)
        return nuxtest::make_spline(1, {0, 1}, {x0, z0, x1, z1}, 2, false);
    return nuxtest::make_spline(1, {0, 1}, {x0, y, z0, x1, y, z1}, 3, false);
}

// The wall y = y0 under the profile raised by lift, (u, v) = (x, z).
NUX_FACE *shzT_trough_wall(double y0, double lift, double h)
{
    NUX_SURFACE *srf = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 3}, {0, 4}, 0, [&](int i, int j, double *P) {
        P[0] = 3.0 * i;
        P[1] = y0;
        P[2] = 4.0 * j;
    });
    // The profile backwards (the loop runs round the wall), cut at its last
    // knot: control points 4 to 1 and the flat span's end, then the span
    // rising from there.
    const std::vector<double> x = shzT_profile_x(h);
    const double xm = 1.5 - h, zl = 1 + lift, e = 2 + lift;
    auto piece = [&](int dim, const std::vector<std::pair<double, double>> &xz) {
        std::vector<double> P;
        for (const auto &[px, pz] : xz) {
            P.push_back(px);
            if (dim == 3)
                P.push_back(y0);
            P.push_back(pz);
        }
        return nuxtest::make_spline(2, xz.size() == 4 ? std::vector<double>{0, 0, 1, 2, 2} : std::vector<double>{0, 0, 1, 1},
                                    P, dim, false);
    };
    const std::vector<std::pair<double, double>> falls = {{x[4], e}, {x[3], zl}, {x[2], zl}, {xm, zl}},
                                                  rises = {{xm, zl}, {x[1], zl}, {x[0], e}};
    NUX_FACE *f = nuxfacetest::face(srf,
                                    nuxfacetest::loop({shzT_line(2, 0, y0, 0, 3, 0), shzT_line(2, 3, y0, 0, 3, e),
                                                       piece(2, falls), piece(2, rises), shzT_line(2, 0, y0, e, 0, 0)},
                                                      0),
                                    {});
    const std::vector<NUX_SPLINE *> e3 = {shzT_line(3, 0, y0, 0, 3, 0), shzT_line(3, 3, y0, 0, 3, e), piece(3, falls),
                                          piece(3, rises), shzT_line(3, 0, y0, e, 0, 0)};
    NUX_TEDGE *te = f->ob->te0;
    for (NUX_SPLINE *c : e3) {
        te->edge = c;
        te = te->next;
    }
    return f;
}

std::vector<NUX_FACE *> shzT_trough(double h)
{
    const double o[3] = {0, 0, 0}, X3[3] = {3, 0, 0}, Y[3] = {0, 1, 0};
    const double l0[3] = {0, 0, 0}, l1[3] = {0, 0, 2}, l2[3] = {0, 1, 0}, l3[3] = {0, 1, 3};
    const double r0[3] = {3, 0, 0}, r1[3] = {3, 1, 0}, r2[3] = {3, 0, 2}, r3[3] = {3, 1, 3};
    const std::vector<double> x = shzT_profile_x(h);
    NUX_SURFACE *top = nuxtest::grid_surface(2, 1, 3, 1, 3, {0, 0, 1, 2, 3, 3}, {0, 1}, 0, [&](int i, int j, double *P) {
        P[0] = x[i];
        P[1] = j;
        P[2] = shzT_profile_z[i] + j;
    });
    std::vector<NUX_FACE *> faces = {nuxshelltest::quad_face(o, Y, X3), shzT_quad(l0, l1, l2, l3),
                                     shzT_quad(r0, r1, r2, r3),         nux_face_srf(top),
                                     shzT_trough_wall(0.0, 0.0, h),     shzT_trough_wall(1.0, 1.0, h)};
    faces.back()->flipnorm = 1; // the back wall faces +y
    nuxshelltest::link_twins(faces);
    return faces;
}

// The trough cut at the flat stretch's height: the stretch along the front
// wall's edge is a piece when longer than tol2 (the section is the whole
// rectangle), and the top face's copy of it, running the same way, is a
// duplicate (two would leave no zone). A stretch no longer than tol2 is
// dropped and the section stays open. Cut above the stretch, the front
// wall's line ends on both slopes and the top face's curve joins them.
TEST_F(RndShz, StretchesAlongTheBoundary)
{
    // Above the stretch (h = 0.5) the slopes are z = 1 + s^2, s the distance
    // from the stretch: the top face's curve is y = z - 1 - s^2 for s up to
    // r, and y = z - 1 over the stretch.
    const double z2 = 1.5, r = std::sqrt(z2 - 1.0);
    const double slope = 0.5 * r * std::sqrt(1.0 + 4.0 * r * r) + 0.25 * std::asinh(2.0 * r);
    struct Case {
        const char *name;
        double h, z, tol2;
        int zones;
        double length, left;
    };
    const std::vector<Case> cases = {
        {"long stretch", 0.5, 1.0, 1e-3, 1, 8.0, 0.0},
        {"short stretch", 0.05, 1.0, 1e-3, 1, 8.0, 0.0},
        {"stretch within tol2", 0.05, 1.0, 0.2, 0, 0.0, 7.9},
        {"above the stretch", 0.5, z2, 1e-3, 1, 2.0 * (1.0 - r) + 2.0 * slope + 1.0 + 5.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldShells sh(nuxshztest::shell({shzT_trough(c.h)}));
        ShzZones zones;
        ASSERT_EQ(al_shz_init(sh.s, 1e-3, &zones.h), 0);
        for (NUX_TEDGE *te : shzT_edges(sh.s))
            EXPECT_EQ(nux_check(te), 0);
        ShzResult res;
        res.r = al_shz(c.z, sh.s, zones.h, 0, 0, 0.1, 1e-4, c.tol2, 0.0, &res.n_curves, &res.n_regions, &res.regions,
                       &res.n_left, &res.left);
        EXPECT_EQ(res.r, 0);
        EXPECT_EQ(res.n_regions, c.zones);
        EXPECT_NEAR(res.length(), c.length, 1e-6);
        ASSERT_EQ(res.n_left, c.left > 0.0 ? 1 : 0);
        if (res.n_left) {
            EXPECT_NEAR(nux_len_crv(static_cast<NUX_CURVE *>(res.left->crvs0->crv), 1e-9, nullptr), c.left, 1e-6);
        }
        // At the stretch's height the loop's front runs along y = 0 over it.
        for (NUX_CURVE *l : c.z == 1.0 ? res.curves() : std::vector<NUX_CURVE *>{}) {
            double d[2];
            ASSERT_EQ(nux_domain(l, d), 0);
            int on = 0;
            for (int i = 0; i < 400; ++i) {
                double P[3];
                ASSERT_GE(nux_eval1_0(d[0] + (d[1] - d[0]) * i / 400.0, l, P), 0);
                if (std::fabs(P[0] - 1.5) < c.h && P[1] < 0.5) {
                    EXPECT_NEAR(P[1], 0.0, 1e-9) << P[0];
                    ++on;
                }
            }
            EXPECT_GT(on, 0);
        }
    }
}


// A 2D curve of straight B-splines, each from (x0, y0) to (x1, y1), in the
// order given (their parameters follow on, their ends need not meet).
NUX_CURVE *shzT_segments(const std::vector<std::vector<double>> &segs)
{
    NUX_CURVE *c = nux_bld_crv(2);
    for (const std::vector<double> &s : segs)
        nux_crv_app_bs(c, nuxtest::make_spline(1, {0, 1}, s, 2, false));
    return c;
}

struct ShzLoops {
    NUX_CRVS_LIST *l = nullptr;
    ~ShzLoops() { nux_db_crvl(&l); }
    std::vector<NUX_CURVE *> all() const
    {
        std::vector<NUX_CURVE *> v;
        for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next)
            v.push_back(static_cast<NUX_CURVE *>(c->crv));
        return v;
    }
};

// The chain grows a loop forwards and backwards from its first B-spline,
// never reverses one, and snaps each joint exactly: shuffled squares close,
// a B-spline running against its neighbour stays a loop of its own, a gap
// within the tolerance is closed and one beyond it is not.
TEST_F(RndShz, ChainKeepsDirectionAndClosesJoints)
{
    const double g = 4e-4; // a gap within the tolerance below
    struct Case {
        const char *name;
        std::vector<std::vector<double>> segs;
        std::vector<double> lengths; // of the loops, in order
        std::vector<bool> closed;
        std::vector<double> start; // of the first loop
    };
    const std::vector<Case> cases = {
        {"square shuffled", {{1, 1, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}}, {4}, {true}, {1, 0}},
        {"prepended", {{1, 0, 2, 0}, {0, 0, 1, 0}}, {2}, {false}, {0, 0}},
        {"against", {{0, 0, 1, 0}, {2, 0, 1, 0}}, {1, 1}, {false, false}, {0, 0}},
        {"gap within", {{0, 0, 1, 0}, {1 + g, 0, 2, 0}}, {2}, {false}, {0, 0}},
        {"gap beyond", {{0, 0, 1, 0}, {1.01, 0, 2, 0}}, {1, 0.99}, {false, false}, {0, 0}},
        {"two squares",
         {{0, 0, 1, 0}, {5, 0, 6, 0}, {1, 0, 1, 1}, {6, 0, 6, 1}, {1, 1, 0, 1}, {6, 1, 5, 1}, {0, 1, 0, 0}, {5, 1, 5, 0}},
         {4, 4},
         {true, true},
         {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NUX_CURVE *crv = shzT_segments(c.segs);
        ShzLoops loops;
        ASSERT_EQ(al_shz_chain(crv, 1e-3, &loops.l), static_cast<int>(c.lengths.size()));
        EXPECT_EQ(crv->bs0, nullptr);
        nux_delete(&crv);
        const std::vector<NUX_CURVE *> v = loops.all();
        ASSERT_EQ(v.size(), c.lengths.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_NEAR(nux_len_crv(v[i], 1e-9, nullptr), c.lengths[i], 1e-3) << i;
            double A[3], B[3];
            ASSERT_TRUE(nuxshztest::ends(v[i], A, B));
            // A closed loop ends exactly where it starts; joints that met are
            // merged, so a loop of segments that met is one B-spline.
            EXPECT_EQ(A[0] == B[0] && A[1] == B[1], c.closed[i]) << i;
            if (c.lengths[i] > 1.5) {
                EXPECT_EQ(v[i]->nbs, 1) << i;
            }
            if (i == 0) {
                EXPECT_EQ(A[0], c.start[0]);
                EXPECT_EQ(A[1], c.start[1]);
            }
        }
    }
}

// A snapped end moves only the last tenth of its span: the B-spline after a
// gap across its direction keeps its line beyond that.
TEST_F(RndShz, ChainSnapMovesOnlyTheEndOfTheSpan)
{
    const double g = 4e-4;
    NUX_CURVE *crv = shzT_segments({{0, 0, 1, 0}, {1, g, 2, g}});
    ShzLoops loops;
    ASSERT_EQ(al_shz_chain(crv, 1e-3, &loops.l), 1);
    nux_delete(&crv);
    NUX_CURVE *l = loops.all()[0];
    double d[2];
    ASSERT_EQ(nux_domain(l, d), 0);
    for (int i = 0; i <= 40; ++i) {
        double P[3];
        ASSERT_GE(nux_eval1_0(d[0] + (d[1] - d[0]) * i / 40.0, l, P), 0);
        if (P[0] <= 1.0)
            EXPECT_NEAR(P[1], 0.0, 1e-15) << P[0];
        else if (P[0] >= 1.1 + 1e-9)
            EXPECT_NEAR(P[1], g, 1e-15) << P[0];
        else
            EXPECT_LE(P[1], g * (P[0] - 1.0) / 0.1 + 1e-15) << P[0];
    }
}

TEST_F(RndShz, ChainRefusalsAndEmptyCurves)
{
    ShzLoops loops;
    loops.l = nullptr;
    EXPECT_EQ(al_shz_chain(nullptr, 1e-3, &loops.l), -1);
    NUX_CURVE *c = nux_bld_crv(2);
    EXPECT_EQ(al_shz_chain(c, 1e-3, nullptr), -1);
    EXPECT_EQ(al_shz_chain(c, 1e-3, &loops.l), 0);
    EXPECT_EQ(loops.l, nullptr);
    nux_delete(&c);
}

} // namespace
