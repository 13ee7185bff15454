// Piecewise-planar evaluation of a tessellation mesh: the cell grid, the
// planar maps of polygons, the three lookup modes and overflow lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tssmeval.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "nux_faceTestUtil.h"
#include "nux_tssTestUtil.h"

namespace {

using nuxtsstest::HeldMesh;

struct TssMevalHeld {
    NUX_TSS_MESH_EVAL *e = nullptr;
    ~TssMevalHeld() { nux_tss_dealloc_mesh_eval(&e); }
};

// A saddle z = (u - 1)(v - 1), x = u, y = v over [0, 2]^2 (bilinear, so its isolines
// are straight).
NUX_SURFACE *tssmeval_test_saddle()
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 2}, {0, 2}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = (2.0 * i - 1) * (2.0 * j - 1);
    });
}

// A polygon of the given (u, v) corners on srf, vertices at the surface.
NUX_TSS_POLY *tssmeval_test_poly(NUX_TSS_MESH *m, NUX_SURFACE *srf, const std::vector<double> &uv)
{
    NUX_TSS_POLY *p = nux_tss_fetch_poly(m);
    nux_tss_mesh_add_poly(m, p);
    const int n = static_cast<int>(uv.size() / 2);
    std::vector<NUX_TSS_VERT *> v;
    for (int i = 0; i < n; ++i) {
        NUX_TSS_VERT *x = nux_tss_fetch_vert(m);
        nux_tss_mesh_add_vert(m, x);
        double P[3];
        nux_eval2_0(uv[2 * i], uv[2 * i + 1], srf, P);
        nux_tss_vert_set_xyz(x, P);
        v.push_back(x);
    }
    for (int i = 0; i < n; ++i) {
        NUX_TSS_EDGE *e = nux_tss_fetch_edge(m);
        nux_tss_mesh_add_edge(m, e);
        nux_tss_poly_add_edge(p, e, nullptr);
        for (int k = 0; k < 2; ++k) {
            const int c = (i + k) % n;
            nux_tss_edge_set_vert(e, k, v[c]);
            e->end[k].uv[0] = uv[2 * c];
            e->end[k].uv[1] = uv[2 * c + 1];
        }
    }
    return p;
}

double tssmeval_test_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(TssMeshEval, OnePolygonThroughAOneByOneGrid)
{
    nuxtest::HeldSrf s(tssmeval_test_saddle());
    HeldMesh m;
    m.m = nux_tss_fetch_mesh(4, 8, 8);
    tssmeval_test_poly(m.m, s.s, {0, 0, 2, 0, 2, 2, 0, 2});
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        TssMevalHeld ev;
        ev.e = nux_tss_init_mesh_eval(m.m, s.s, mode);
        ASSERT_NE(ev.e, nullptr);
        EXPECT_EQ(ev.e->nu, 1);
        EXPECT_EQ(ev.e->nv, 1);
        EXPECT_EQ(ev.e->npoly, 1);
        // The plane through the first three corners: (0,0,1), (2,0,-1),
        // (2,2,1); z = 1 - u + v there.
        for (double u : {0.0, 0.5, 1.9})
            for (double v : {0.0, 1.0, 2.0}) {
                const double uv[2] = {u, v};
                double P[3];
                ASSERT_EQ(nux_tss_poly_uv_eval(ev.e, uv, P), 0);
                EXPECT_NEAR(P[0], u, 1e-12);
                EXPECT_NEAR(P[1], v, 1e-12);
                EXPECT_NEAR(P[2], 1 - u + v, 1e-12);
            }
    }
}

TEST(TssMeshEval, TriangleMapsAndTheDegenerateFallback)
{
    nuxtest::HeldSrf s(tssmeval_test_saddle());
    HeldMesh m;
    m.m = nux_tss_fetch_mesh(4, 8, 8);
    const std::vector<double> tri = {0.2, 0.1, 1.7, 0.4, 0.9, 1.8};
    NUX_TSS_POLY *t = tssmeval_test_poly(m.m, s.s, tri);
    // Collinear in (u, v): the tangent plane at the centre of its extent.
    tssmeval_test_poly(m.m, s.s, {1.0, 1.0, 1.5, 1.5, 2.0, 2.0});
    TssMevalHeld ev;
    ev.e = nux_tss_init_mesh_eval(m.m, s.s, 1);
    ASSERT_NE(ev.e, nullptr);
    const double *map = ev.e->maps[0];
    for (int k = 0; k < 3; ++k) {
        const NUX_TSS_EDGE *e = t->edge0;
        for (int i = 0; i < k; ++i)
            e = e->pnext;
        double P[3];
        for (int d = 0; d < 3; ++d)
            P[d] = map[d] + tri[2 * k] * map[3 + d] + tri[2 * k + 1] * map[6 + d];
        EXPECT_LT(tssmeval_test_dist(P, e->vert[0]->xyz), 1e-14) << k;
    }
    const double *fb = ev.e->maps[1];
    const double c[2] = {1.5, 1.5};
    double S[3], Su[3], Sv[3], P[3];
    nux_eval2_1(c[0], c[1], s.s, S, Su, Sv);
    for (int d = 0; d < 3; ++d) {
        P[d] = fb[d] + c[0] * fb[3 + d] + c[1] * fb[6 + d];
        EXPECT_NEAR(fb[3 + d], Su[d], 1e-14);
        EXPECT_NEAR(fb[6 + d], Sv[d], 1e-14);
    }
    EXPECT_LT(tssmeval_test_dist(P, S), 1e-14);
}

// A trimmed face's triangles: by extent and containment every (u, v) of
// the face evaluates close to the surface; by the first polygon of the
// cell a point may be answered from a polygon that does not hold it.
TEST(TssMeshEval, LookupModesOnAFaceMesh)
{
    NUX_SURFACE *srf = nuxtsstest::wavy_bicubic(4, 0.4);
    nuxfacetest::HeldFace f(nuxfacetest::face(srf, nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0),
                                              {nuxfacetest::loop({nuxtsstest::uv_circle_pedge(2, 2, 0.7, false)}, 1)}));
    NUX_TSS_SETUP *setup = nux_tss_fetch_setup();
    const double ftol = 2e-3;
    nux_tss_setup_subd_crit_ftol(setup, ftol);
    HeldMesh m;
    ASSERT_EQ(nux_tss_face(f.f, setup, &m.m), 0);
    nux_tss_return_setup(&setup);
    TssMevalHeld exact, first;
    exact.e = nux_tss_init_mesh_eval(m.m, f.f, 2);
    first.e = nux_tss_init_mesh_eval(m.m, f.f, 0);
    ASSERT_NE(exact.e, nullptr);
    ASSERT_NE(first.e, nullptr);
    EXPECT_EQ(exact.e->face, f.f);
    EXPECT_GT(exact.e->nu * exact.e->nv, 1);
    int far_first = 0, n = 0;
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 40; ++j) {
            const double uv[2] = {0.1 * i, 0.1 * j};
            // Clear of the hole, whose chords the polygons follow.
            if (std::hypot(uv[0] - 2.0, uv[1] - 2.0) < 0.75)
                continue;
            ++n;
            double S[3], P[3], Q[3];
            nux_eval2_0(uv[0], uv[1], srf, S);
            ASSERT_EQ(nux_tss_poly_uv_eval(exact.e, uv, P), 0) << uv[0] << " " << uv[1];
            EXPECT_LT(tssmeval_test_dist(P, S), 4 * ftol);
            ASSERT_EQ(nux_tss_poly_uv_eval(first.e, uv, Q), 0);
            far_first += tssmeval_test_dist(Q, S) > 4 * ftol;
        }
    EXPECT_GT(n, 1000);
    EXPECT_GT(far_first, 0);
    // Inside the hole no polygon holds the point.
    const double hole[2] = {2.0, 2.0};
    double P[3];
    EXPECT_EQ(nux_tss_poly_uv_eval(exact.e, hole, P), -1);
}

// Ten vertical strips give a 10 x 1 grid; a fan of 24 triangles round the
// centre reaches every cell of its 2 x 2 grid, past the eight indices a
// cell holds itself; a point off the domain is answered from the border
// cell, or -1.
TEST(TssMeshEval, OverflowBlocksAndPointsOffTheDomain)
{
    nuxtest::HeldSrf s(tssmeval_test_saddle());
    HeldMesh m;
    m.m = nux_tss_fetch_mesh(16, 64, 64);
    for (int k = 0; k < 10; ++k) {
        const double u0 = 0.2 * k, u1 = u0 + 0.2;
        tssmeval_test_poly(m.m, s.s, {u0, 0, u1, 0, u1, 2, u0, 2});
    }
    TssMevalHeld ev;
    ev.e = nux_tss_init_mesh_eval(m.m, s.s, 1);
    ASSERT_NE(ev.e, nullptr);
    EXPECT_EQ(ev.e->nu, 10);
    EXPECT_EQ(ev.e->nv, 1);
    EXPECT_LE(ev.e->cells[5].count, 3); // its own strip and the two beside it

    // Fan corners along the square's border, counter-clockwise.
    std::vector<double> ring;
    for (int k = 0; k < 24; ++k) {
        const double t = k / 3.0; // perimeter position, side length 2
        const int side = static_cast<int>(t / 2.0);
        const double f = t - 2.0 * side;
        const double xy[4][2] = {{f, 0}, {2, f}, {2 - f, 2}, {0, 2 - f}};
        ring.push_back(xy[side][0]);
        ring.push_back(xy[side][1]);
    }
    HeldMesh fan;
    fan.m = nux_tss_fetch_mesh(32, 128, 128);
    for (int k = 0; k < 24; ++k) {
        const int n = (k + 1) % 24;
        tssmeval_test_poly(fan.m, s.s, {1, 1, ring[2 * k], ring[2 * k + 1], ring[2 * n], ring[2 * n + 1]});
    }
    TssMevalHeld one;
    one.e = nux_tss_init_mesh_eval(fan.m, s.s, 2);
    ASSERT_NE(one.e, nullptr);
    ASSERT_EQ(one.e->nu * one.e->nv, 4);
    for (int k = 0; k < 4; ++k) {
        const NUX_TSS_CELL &x = one.e->cells[k];
        EXPECT_EQ(x.count, 24);
        ASSERT_NE(x.more, nullptr);
        EXPECT_EQ(x.more->nblocks, 2);
        EXPECT_NE(x.more->first->idx[0], -1);
        EXPECT_NE(x.more->last->idx[7], -1);
    }
    // Every triangle answers inside itself, the later ones from the
    // overflow blocks.
    for (int k = 0; k < 24; ++k) {
        const int n = (k + 1) % 24;
        const double uv[2] = {(1 + ring[2 * k] + ring[2 * n]) / 3, (1 + ring[2 * k + 1] + ring[2 * n + 1]) / 3};
        double P[3], S[3];
        ASSERT_EQ(nux_tss_poly_uv_eval(one.e, uv, P), 0) << k;
        nux_eval2_0(uv[0], uv[1], s.s, S);
        EXPECT_NEAR(P[0], S[0], 1e-12);
        EXPECT_NEAR(P[1], S[1], 1e-12);
    }
    // Off the domain: the border cell's polygons by extent (mode 1) hold
    // no such point; the first polygon of the cell (mode 0) answers.
    const double off[2] = {2.5, 1.0};
    double P[3];
    EXPECT_EQ(nux_tss_poly_uv_eval(ev.e, off, P), -1);
    TssMevalHeld any;
    any.e = nux_tss_init_mesh_eval(m.m, s.s, 0);
    EXPECT_EQ(nux_tss_poly_uv_eval(any.e, off, P), 0);
    EXPECT_EQ(nux_tss_init_mesh_eval(m.m, s.s, 3), nullptr);
    EXPECT_EQ(nux_tss_init_mesh_eval(nullptr, s.s, 1), nullptr);
}

} // namespace
