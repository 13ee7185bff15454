// Procedural interface: patches bounded by three or four splines, and
// four splines oriented into a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxibnds.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

class NuxiBnds : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

NUX_SPLINE *nuxibndsT_line(double ax, double ay, double bx, double by, double z = 0.0)
{
    return nuxtest::make_spline(1, {0.0, 1.0}, {ax, ay, z, bx, by, z}, 3, false);
}

// Point of s at the fractions (a, b) of its domain.
void nuxibndsT_at(NUX_SURFACE *s, double a, double b, double *P)
{
    double d[4] = {0, 0, 0, 0};
    nux_domain(s, d);
    nux_eval2_0(d[0] + a * (d[2] - d[0]), d[1] + b * (d[3] - d[1]), s, P);
}

void nuxibndsT_ends(NUX_SPLINE *bs, double *s, double *e)
{
    double d[2] = {0, 0};
    nux_domain(bs, d);
    nux_eval1_0(d[0], bs, s);
    nux_eval1_0(d[1], bs, e);
}

// The four sides of the unit square, bottom first, the others in any
// order and direction: the patch is the bilinear square over them.
TEST_F(NuxiBnds, SquareSidesInAnyOrderGiveTheUnitSquare)
{
    struct Side {
        double ax, ay, bx, by;
    };
    const Side bottom = {0, 0, 1, 0};
    const Side cases[][3] = {
        {{1, 0, 1, 1}, {0, 1, 1, 1}, {0, 0, 0, 1}}, // already in place
        {{0, 1, 0, 0}, {1, 1, 1, 0}, {0, 1, 1, 1}}, // shuffled and reversed
        {{1, 1, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 0}},
    };
    for (const auto &c : cases) {
        nuxtest::Spline s1(nuxibndsT_line(bottom.ax, bottom.ay, bottom.bx, bottom.by));
        nuxtest::Spline s2(nuxibndsT_line(c[0].ax, c[0].ay, c[0].bx, c[0].by));
        nuxtest::Spline s3(nuxibndsT_line(c[1].ax, c[1].ay, c[1].bx, c[1].by));
        nuxtest::Spline s4(nuxibndsT_line(c[2].ax, c[2].ay, c[2].bx, c[2].by));
        NUX_SURFACE *out = nullptr;
        ASSERT_EQ(NUXI_createBoundarySurface(s1.p, s2.p, s3.p, s4.p, 1, 1, &out), 0);
        nuxtest::HeldSrf held(out);
        for (double a : {0.0, 0.3, 1.0})
            for (double b : {0.0, 0.6, 1.0}) {
                double P[3];
                nuxibndsT_at(out, a, b, P);
                EXPECT_NEAR(P[0], a, 1e-9);
                EXPECT_NEAR(P[1], b, 1e-9);
                EXPECT_NEAR(P[2], 0.0, 1e-9);
            }
        // The caller's splines are not reversed.
        double st[3], en[3];
        nuxibndsT_ends(s2.p, st, en);
        EXPECT_NEAR(st[0], c[0].ax, 1e-12);
        EXPECT_NEAR(st[1], c[0].ay, 1e-12);
    }
}

TEST_F(NuxiBnds, ThreeSidesCollapseTheSideAtUmax)
{
    // Bottom (0,0)-(1,0), then the two other sides of a triangle reversed.
    nuxtest::Spline a(nuxibndsT_line(0, 0, 1, 0));
    nuxtest::Spline b(nuxibndsT_line(0, 1, 1, 0));
    nuxtest::Spline c(nuxibndsT_line(0, 1, 0, 0));
    NUX_SURFACE *out = nullptr;
    ASSERT_EQ(NUXI_createBoundarySurface(a.p, b.p, c.p, nullptr, 1, 1, &out), 0);
    nuxtest::HeldSrf held(out);
    for (double v : {0.0, 0.4, 1.0}) {
        double P[3];
        nuxibndsT_at(out, 1.0, v, P);
        EXPECT_NEAR(P[0], 1.0, 1e-9);
        EXPECT_NEAR(P[1], 0.0, 1e-9);
    }
    double P[3];
    nuxibndsT_at(out, 0.0, 1.0, P); // side4 ends at the apex
    EXPECT_NEAR(P[0], 0.0, 1e-9);
    EXPECT_NEAR(P[1], 1.0, 1e-9);
    nuxibndsT_at(out, 0.5, 0.0, P); // bottom
    EXPECT_NEAR(P[0], 0.5, 1e-9);
    EXPECT_NEAR(P[1], 0.0, 1e-9);
}

TEST_F(NuxiBnds, GapsAndMissingCurves)
{
    nuxtest::Spline s1(nuxibndsT_line(0, 0, 1, 0));
    nuxtest::Spline s2(nuxibndsT_line(1, 0.01, 1, 1)); // starts 0.01 off
    nuxtest::Spline s3(nuxibndsT_line(0, 1, 1, 1));
    nuxtest::Spline s4(nuxibndsT_line(0, 0, 0, 1));
    NUX_SURFACE *out = reinterpret_cast<NUX_SURFACE *>(1);
    EXPECT_EQ(NUXI_createBoundarySurface(s1.p, s2.p, s3.p, s4.p, 1, 1, &out), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(NUXI_createBoundarySurface(s1.p, s2.p, s3.p, nullptr, 0, 1, &out), -2);
    EXPECT_EQ(NUXI_createBoundarySurface(s1.p, s2.p, nullptr, s4.p, 1, 1, &out), -1);
    EXPECT_EQ(NUXI_createBoundarySurface(nullptr, s2.p, s3.p, s4.p, 1, 1, &out), -1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(NuxiBnds, ReversingFourSplinesClosesTheLoop)
{
    // c2 null: c3 turns to end at c1's end, c4 to start at c1's start.
    {
        nuxtest::Spline c1(nuxibndsT_line(0, 0, 1, 0));
        nuxtest::Spline c3(nuxibndsT_line(1, 0, 0, 1));
        nuxtest::Spline c4(nuxibndsT_line(0, 1, 0, 0));
        NUX_SPLINE *p1 = c1.p, *p3 = c3.p, *p4 = c4.p;
        NUXI_reverse4Splines(&p1, nullptr, &p3, &p4);
        double s[3], e[3];
        nuxibndsT_ends(p3, s, e);
        EXPECT_NEAR(e[0], 1.0, 1e-12);
        EXPECT_NEAR(e[1], 0.0, 1e-12);
        nuxibndsT_ends(p4, s, e);
        EXPECT_NEAR(s[0], 0.0, 1e-12);
        EXPECT_NEAR(s[1], 0.0, 1e-12);
    }
    // c1 and c2 both backwards: c1 ends where c2 starts afterwards.
    {
        nuxtest::Spline c1(nuxibndsT_line(1, 0, 0, 0));
        nuxtest::Spline c2(nuxibndsT_line(1, 1, 1, 0));
        nuxtest::Spline c3(nuxibndsT_line(0, 1, 1, 1));
        nuxtest::Spline c4(nuxibndsT_line(0, 1, 0, 0));
        NUX_SPLINE *p1 = c1.p, *p2 = c2.p, *p3 = c3.p, *p4 = c4.p;
        NUXI_reverse4Splines(&p1, &p2, &p3, &p4);
        double s1[3], e1[3], s2[3], e2[3], s3[3], e3[3], s4[3], e4[3];
        nuxibndsT_ends(p1, s1, e1);
        nuxibndsT_ends(p2, s2, e2);
        nuxibndsT_ends(p3, s3, e3);
        nuxibndsT_ends(p4, s4, e4);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(e1[k], s2[k], 1e-12);
            EXPECT_NEAR(e3[k], e2[k], 1e-12);
            EXPECT_NEAR(s4[k], s1[k], 1e-12);
        }
        EXPECT_NEAR(s1[0], 0.0, 1e-12);
    }
}

// A closed square outline of four lines at height z, its corner (0, 1)
// lifted by lift.
NUX_CURVE *nuxibndsT_square(double z, double lift = 0.0)
{
    NUX_CURVE *c = nux_crv_bs(nuxibndsT_line(0, 0, 1, 0, z));
    nux_crv_app_bs(c, nuxibndsT_line(1, 0, 1, 1, z));
    nux_crv_app_bs(c, nuxtest::make_spline(1, {0.0, 1.0}, {1, 1, z, 0, 1, z + lift}, 3, false));
    NUX_SPLINE *last = nuxtest::make_spline(1, {0.0, 1.0}, {0, 1, z + lift, 0, 0, z}, 3, false);
    nux_crv_app_bs(c, last);
    c->form = 1;
    return c;
}

TEST_F(NuxiBnds, PlanarTrimSurfaceRefusals)
{
    NUX_CURVE *bent = nuxibndsT_square(0.0, 0.2);
    NUX_FACE *out = reinterpret_cast<NUX_FACE *>(&bent);
    EXPECT_EQ(-3, NUXI_createPlanarTrimSurface(&bent, &out, 0));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(4, bent->nbs);
    EXPECT_EQ(-1, NUXI_createPlanarTrimSurface(nullptr, &out, 0));
    EXPECT_EQ(-1, NUXI_createPlanarTrimSurface(&bent, nullptr, 0));
    nux_delete(&bent);
}

// A side given twice (once reversed) is dropped from the outline before
// anything else looks at it.
TEST_F(NuxiBnds, PlanarTrimSurfaceDropsRepeatedSplines)
{
    NUX_CURVE *c = nuxibndsT_square(2.0);
    nux_crv_app_bs(c, nuxibndsT_line(1, 1, 1, 0, 2.0));
    ASSERT_EQ(5, c->nbs);
    NUX_FACE *out = nullptr;
    const int r = NUXI_createPlanarTrimSurface(&c, &out, 0);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(4, c->nbs);
    int n = 0;
    NUX_SPLINE *s = c->bs0;
    do {
        ++n;
        s = s->next;
    } while (s && s != c->bs0);
    EXPECT_EQ(4, n);
    EXPECT_NE(-3, r);
    EXPECT_NE(-4, r);
    if (r == 0) {
        ASSERT_NE(nullptr, out);
        nux_db_face_l(&out);
    } else {
        EXPECT_LT(r, 0);
        EXPECT_EQ(nullptr, out);
    }
    nux_delete(&c);
}

// Faces of a ring, each once.
std::vector<NUX_FACE *> nuxibndsT_faces(NUX_FACE *ring)
{
    std::vector<NUX_FACE *> v;
    for (NUX_FACE *f = ring; f; f = f->next == ring ? nullptr : f->next)
        v.push_back(f);
    return v;
}

// Loops of a face.
int nuxibndsT_loops(NUX_FACE *f)
{
    int n = 0;
    for (NUX_BOUNDARY *b = f->ob; b; b = b->next == f->ob ? nullptr : b->next)
        ++n;
    return n;
}

// The largest distance of a boundary sample from the nearest outline of
// the squares [lo, hi]^2 at height z.
double nuxibndsT_off_squares(NUX_FACE *f, const std::vector<std::pair<double, double>> &squares, double z)
{
    double worst = 0.0;
    for (NUX_BOUNDARY *b = f->ob; b; b = b->next == f->ob ? nullptr : b->next)
        for (NUX_TEDGE *te = b->te0; te; te = te->next == b->te0 ? nullptr : te->next) {
            // The pedge through the surface: planar faces may carry no
            // 3D edges.
            void *pe = nux_pedge_of_te(te);
            if (!pe)
                return 1e9;
            double d[2];
            nux_domain(pe, d);
            for (int i = 0; i <= 8; ++i) {
                double uv[3], P[4];
                nux_eval1_0(d[0] + (d[1] - d[0]) * i / 8.0, pe, uv);
                nux_eval2_0(uv[0], uv[1], f->srf, P);
                double best = 1e9;
                for (auto [lo, hi] : squares) {
                    const double dx = std::min(std::fabs(P[0] - lo), std::fabs(P[0] - hi));
                    const double dy = std::min(std::fabs(P[1] - lo), std::fabs(P[1] - hi));
                    const bool inx = P[0] > lo - 1e-9 && P[0] < hi + 1e-9, iny = P[1] > lo - 1e-9 && P[1] < hi + 1e-9;
                    if (inx && iny)
                        best = std::min(best, std::min(dx, dy));
                }
                worst = std::max({worst, best, std::fabs(P[2] - z)});
            }
        }
    return worst;
}

// The plane is cut by the outline itself: the face's edges run along the
// square, and a hole in it stays a second loop of the same face unless
// the removed regions are kept.
TEST_F(NuxiBnds, PlanarTrimSurfaceIsBoundedByTheOutline)
{
    NUX_CURVE *c = nuxibndsT_square(2.0);
    NUX_FACE *out = nullptr;
    ASSERT_EQ(0, NUXI_createPlanarTrimSurface(&c, &out, 0));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1u, nuxibndsT_faces(out).size());
    EXPECT_EQ(1, nuxibndsT_loops(out));
    EXPECT_LT(nuxibndsT_off_squares(out, {{0.0, 1.0}}, 2.0), 1e-6);
    nux_db_face_l(&out);
    nux_delete(&c);

    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        NUX_CURVE *h = nux_crv_bs(nuxibndsT_line(0, 0, 1, 0));
        nux_crv_app_bs(h, nuxibndsT_line(1, 0, 1, 1));
        nux_crv_app_bs(h, nuxibndsT_line(1, 1, 0, 1));
        nux_crv_app_bs(h, nuxibndsT_line(0, 1, 0, 0));
        nux_crv_app_bs(h, nuxibndsT_line(0.25, 0.25, 0.25, 0.75));
        nux_crv_app_bs(h, nuxibndsT_line(0.25, 0.75, 0.75, 0.75));
        nux_crv_app_bs(h, nuxibndsT_line(0.75, 0.75, 0.75, 0.25));
        nux_crv_app_bs(h, nuxibndsT_line(0.75, 0.25, 0.25, 0.25));
        ASSERT_EQ(0, NUXI_createPlanarTrimSurface(&h, &out, keep));
        ASSERT_NE(nullptr, out);
        const std::vector<NUX_FACE *> faces = nuxibndsT_faces(out);
        if (keep == 0) {
            ASSERT_EQ(1u, faces.size());
            EXPECT_EQ(2, nuxibndsT_loops(out));
            EXPECT_LT(nuxibndsT_off_squares(out, {{0.0, 1.0}, {0.25, 0.75}}, 0.0), 1e-6);
        } else {
            // What was cut away: the plane outside the outline (holed by
            // it), then the hole alone.
            ASSERT_EQ(2u, faces.size());
            EXPECT_EQ(2, nuxibndsT_loops(faces[0]));
            EXPECT_EQ(1, nuxibndsT_loops(faces[1]));
            EXPECT_LT(nuxibndsT_off_squares(faces[1], {{0.25, 0.75}}, 0.0), 1e-6);
        }
        nux_db_face_l(&out);
        nux_delete(&h);
    }
}

// Pairs the edges of two loops one to one as partners.
void nuxibndsT_partners(NUX_BOUNDARY *a, NUX_BOUNDARY *b)
{
    NUX_TEDGE *x = a->te0, *y = b->te0;
    do {
        x->twin = y;
        y->twin = x;
        x = x->next;
        y = y->next;
    } while (x != a->te0 && y != b->te0);
}

double nuxibndsT_outer_umin(NUX_FACE *f)
{
    double d[2], P[2];
    NUX_SPLINE *pe = static_cast<NUX_SPLINE *>(f->ob->te0->pedge);
    nux_domain(pe, d);
    nux_eval1_0(d[0], pe, P);
    return P[0];
}

// The plane cut by a square outline [0, 4]^2 with a square hole [1, 3]^2:
// the region between the plane's box and the outline, the ring, and the
// hole's region. The ring is kept; the outer region and the hole are the
// removed ones, the outer region first.
TEST_F(NuxiBnds, PlanarRegionsByNestingDepth)
{
    for (int keepRemoved : {0, 1}) {
        SCOPED_TRACE(keepRemoved);
        NUX_BOUNDARY *outline = nuxfacetest::polygon({0, 0, 0, 4, 4, 4, 4, 0}, 1);
        NUX_BOUNDARY *inner = nuxfacetest::polygon({1, 1, 1, 3, 3, 3, 3, 1}, 1);
        NUX_FACE *outer = nuxfacetest::face(nuxfacetest::plane(-1, 5, -1, 5),
                                            nuxfacetest::polygon({-1, -1, 5, -1, 5, 5, -1, 5}, 0), {outline});
        NUX_BOUNDARY *ringOuter = nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0);
        NUX_FACE *ring = nuxfacetest::face(nuxfacetest::plane(-1, 5, -1, 5), ringOuter, {inner});
        NUX_BOUNDARY *holeOuter = nuxfacetest::polygon({1, 1, 3, 1, 3, 3, 1, 3}, 0);
        NUX_FACE *hole = nuxfacetest::face(nuxfacetest::plane(-1, 5, -1, 5), holeOuter, {});
        nuxibndsT_partners(outline, ringOuter);
        nuxibndsT_partners(inner, holeOuter);
        NUX_FACE *all = nullptr;
        for (NUX_FACE *f : {ring, outer, hole})
            nux_f_add_to_loop(f, &all);
        NUX_FACE *out = nux_f_sort_planar_regions(all, keepRemoved);
        ASSERT_NE(nullptr, out);
        std::vector<double> umin;
        for (NUX_FACE *f = out;;) {
            umin.push_back(nuxibndsT_outer_umin(f));
            f = f->next;
            if (f == out)
                break;
        }
        if (keepRemoved) {
            EXPECT_EQ((std::vector<double>{-1, 1}), umin);
        } else {
            EXPECT_EQ((std::vector<double>{0}), umin);
            // The freed regions left no partner behind.
            EXPECT_EQ(nullptr, out->ob->te0->twin);
            EXPECT_EQ(nullptr, out->ob->next->te0->twin);
        }
        nux_db_face_l(&out);
    }
}

} // namespace
