// Face tessellation: bare patches on the default grid, closed surfaces,
// trimmed faces with holes, the convenience entry points, refusals, and
// the chord tolerance as a property of the finished triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shsph.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_tssTestUtil.h"

using namespace nuxtest;

namespace {

// Bicubic patch over [0, 1]^2 with a gentle wave, or flat.
NUX_SURFACE *tssface_patch(double wave)
{
    return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0, [wave](int i, int j, double *P) {
        P[0] = i / 3.0;
        P[1] = j / 3.0;
        P[2] = wave * std::sin(1.3 * i + 0.7 * j);
    });
}

// x = u, y = v over [0, 4]^2, biquadratic.
NUX_SURFACE *tssface_square()
{
    return grid_surface(2, 2, 1, 1, 3, {0, 0, 4, 4}, {0, 0, 4, 4}, 0, [](int i, int j, double *P) {
        P[0] = 2.0 * i;
        P[1] = 2.0 * j;
        P[2] = 0;
    });
}

using TssFaceMesh = nuxtsstest::HeldMesh;

struct TssFaceSetup {
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    ~TssFaceSetup() { nux_tss_return_setup(&s); }
};

int tssface_triangles(const NUX_TSS_MESH *m)
{
    int n = 0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next)
        n += p->num_edge == 3;
    return n;
}

double tssface_uv_area(const NUX_TSS_MESH *m)
{
    double a = 0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge; ++k, e = e->pnext)
            a += 0.5 * (e->end[0].uv[0] * e->end[1].uv[1] - e->end[1].uv[0] * e->end[0].uv[1]);
    }
    return a;
}

int tssface_no_point(void *, double, double, double *) { return -1; }

int tssface_point(void *data, double u, double v, double *P)
{
    ++*static_cast<int *>(data);
    P[0] = u;
    P[1] = v;
    P[2] = 0;
    return 0;
}

} // namespace

class NuxTssFace : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTssFace, BarePatchOnTheDefaultGridSharesItsGridVertices)
{
    HeldSrf s(tssface_patch(0.2));
    TssFaceSetup setup;
    TssFaceMesh out;
    ASSERT_EQ(nux_tss_face(s.s, setup.s, &out.m), 0);
    EXPECT_EQ(out.m->num_vert, 25);
    EXPECT_EQ(out.m->num_poly, 32);
    EXPECT_EQ(tssface_triangles(out.m), 32);
    EXPECT_NEAR(tssface_uv_area(out.m), 1.0, 1e-12);
    EXPECT_EQ(nux_check(out.m), 0);
    // The caller's setup keeps the level limit the tessellator set.
    EXPECT_EQ(setup.s->use_max_subd_level, 1);
    EXPECT_EQ(setup.s->max_subd_level, 20);

    // Polygons asked for: the 4 x 4 cells themselves.
    TssFaceSetup quads;
    nux_tss_setup_output_type(quads.s, 1);
    TssFaceMesh q;
    ASSERT_EQ(nux_tss_face(s.s, quads.s, &q.m), 0);
    EXPECT_EQ(q.m->num_poly, 16);
    EXPECT_EQ(nux_check(q.m), 0);
}

TEST_F(NuxTssFace, CountOfTrianglesSizesTheGrid)
{
    HeldSrf s(tssface_square());
    TssFaceMesh out;
    ASSERT_EQ(nux_tss_num_tri(s.s, 100, 0, &out.m), 0);
    EXPECT_EQ(out.m->num_vert, 64); // 8 x 8 isolines
    EXPECT_EQ(tssface_triangles(out.m), 98);
    EXPECT_EQ(nux_check(out.m), 0);
    TssFaceMesh none;
    EXPECT_EQ(nux_tss_num_tri(s.s, 0, 0, &none.m), 1);
    EXPECT_EQ(none.m, nullptr);
    EXPECT_EQ(nux_tss_num_tri(s.s, -5, 0, &none.m), 1);
}

TEST_F(NuxTssFace, RefusalsHandBackNoMesh)
{
    HeldSrf s(tssface_patch(0));
    TssFaceSetup eq;
    nux_tss_setup_ini_mesh_equil(eq.s, 10, 0.1);
    TssFaceMesh a;
    EXPECT_EQ(nux_tss_face(s.s, eq.s, &a.m), 1);
    EXPECT_EQ(a.m, nullptr);
    TssFaceSetup bad;
    bad.s->utype = 9;
    EXPECT_EQ(nux_tss_face(s.s, bad.s, &a.m), 1);
    EXPECT_EQ(a.m, nullptr);
    // Every control point in one place: a point.
    HeldSrf dot(grid_surface(2, 2, 1, 1, 3, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, [](int, int, double *P) {
        P[0] = P[1] = P[2] = 1.5;
    }));
    TssFaceSetup plain;
    EXPECT_EQ(nux_tss_face(dot.s, plain.s, &a.m), 5);
    EXPECT_EQ(a.m, nullptr);
    EXPECT_EQ(nux_tss_num_tri(dot.s, 10, 0, &a.m), 5);
}

TEST_F(NuxTssFace, SurfaceClosedInUSharesItsSeamVerticesAndTwinsItsSides)
{
    HeldSrf s(tssface_square());
    s.s->formu = 1;
    TssFaceSetup setup;
    TssFaceMesh out;
    ASSERT_EQ(nux_tss_face(s.s, setup.s, &out.m), 0);
    EXPECT_EQ(out.m->num_vert, 20); // the columns u = 0 and u = 4 are one
    EXPECT_EQ(tssface_triangles(out.m), 32);
    int seam_pairs = 0;
    NUX_TSS_EDGE *e = out.m->edge0;
    for (int i = 0; i < out.m->num_edge; ++i, e = e->next)
        if (e->twin && e->end[0].uv[0] == 4.0 && e->end[1].uv[0] == 4.0) {
            ++seam_pairs;
            EXPECT_EQ(e->twin->end[0].uv[0], 0.0);
        }
    EXPECT_EQ(seam_pairs, 4);
    EXPECT_EQ(nux_check(out.m), 0);
}

TEST_F(NuxTssFace, TrimmedFaceWithHolesCoversItsActiveRegion)
{
    for (int holes : {1, 4}) {
        NUX_SURFACE *srf = tssface_square();
        std::vector<NUX_BOUNDARY *> hs;
        double hole_area = 0;
        for (int h = 0; h < holes; ++h) {
            const double x = 0.7 + 1.4 * (h % 2), y = 0.7 + 1.4 * (h / 2);
            // Clockwise squares of side 0.6.
            hs.push_back(nuxfacetest::polygon({x, y, x, y + 0.6, x + 0.6, y + 0.6, x + 0.6, y}, 1));
            hole_area += 0.36;
        }
        nuxfacetest::HeldFace f(nuxfacetest::face(srf, nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 0), hs));
        TssFaceSetup setup;
        TssFaceMesh out;
        ASSERT_EQ(nux_tss_face(f.f, setup.s, &out.m), 0) << holes;
        EXPECT_EQ(tssface_triangles(out.m), out.m->num_poly) << holes;
        EXPECT_NEAR(tssface_uv_area(out.m), 16.0 - hole_area, 1e-9) << holes;
        EXPECT_EQ(nux_check(out.m), 0) << holes;
        // Every corner lies in the face (on its boundary or inside), every
        // triangle's centroid strictly inside.
        const NUX_TSS_POLY *p = out.m->poly0;
        for (int i = 0; i < out.m->num_poly; ++i, p = p->next) {
            double cu = 0, cv = 0;
            const NUX_TSS_EDGE *e = p->edge0;
            for (int k = 0; k < p->num_edge; ++k, e = e->pnext) {
                int doubt = 0;
                EXPECT_NE(nux_q_f_uv_act(f.f, e->end[0].uv[0], e->end[0].uv[1], &doubt), 0);
                cu += e->end[0].uv[0] / p->num_edge;
                cv += e->end[0].uv[1] / p->num_edge;
            }
            int doubt = 0;
            EXPECT_EQ(nux_q_f_uv_act(f.f, cu, cv, &doubt), 1) << cu << ", " << cv;
        }
    }
}

TEST_F(NuxTssFace, TrianglesStayWithinTheFaceTolerance)
{
    HeldSrf s(tssface_patch(0.3));
    for (double ftol : {1e-2, 1e-3}) {
        TssFaceSetup setup;
        nux_tss_setup_subd_crit_ftol(setup.s, ftol);
        TssFaceMesh out;
        ASSERT_EQ(nux_tss_face(s.s, setup.s, &out.m), 0);
        EXPECT_EQ(nux_check(out.m), 0);
        double worst = 0;
        const NUX_TSS_POLY *p = out.m->poly0;
        for (int i = 0; i < out.m->num_poly; ++i, p = p->next) {
            // The surface point over the parameter centroid bounds the
            // distance of the triangle's centroid from the surface.
            double C[3] = {0, 0, 0}, uv[2] = {0, 0};
            const NUX_TSS_EDGE *e = p->edge0;
            for (int k = 0; k < p->num_edge; ++k, e = e->pnext)
                for (int c = 0; c < 3; ++c) {
                    C[c] += e->vert[0]->xyz[c] / p->num_edge;
                    if (c < 2)
                        uv[c] += e->end[0].uv[c] / p->num_edge;
                }
            double S[3];
            ASSERT_GE(nux_eval2_0(uv[0], uv[1], s.s, S), 0);
            worst = std::fmax(worst, std::sqrt((S[0] - C[0]) * (S[0] - C[0]) + (S[1] - C[1]) * (S[1] - C[1]) +
                                               (S[2] - C[2]) * (S[2] - C[2])));
        }
        EXPECT_LE(worst, ftol) << ftol;
        EXPECT_GT(out.m->num_poly, 32);
    }
}

TEST_F(NuxTssFace, CallersPointCallbackPlacesVerticesAndItsFailureFailsTheCall)
{
    HeldSrf s(tssface_patch(0.5));
    TssFaceSetup setup;
    TssFaceMesh out;
    int calls = 0;
    ASSERT_EQ(nux_tss_face_srf_cb(s.s, setup.s, &out.m, tssface_point, nullptr, &calls), 0);
    EXPECT_GT(calls, 0);
    const NUX_TSS_VERT *v = out.m->vert0;
    for (int i = 0; i < out.m->num_vert; ++i, v = v->next)
        EXPECT_EQ(v->xyz[2], 0.0); // the callback's flat points, not the patch
    TssFaceMesh bad;
    EXPECT_EQ(nux_tss_face_srf_cb(s.s, setup.s, &bad.m, tssface_no_point, nullptr, nullptr), 8);
    EXPECT_EQ(bad.m, nullptr);
}

TEST_F(NuxTssFace, SphereTrianglesStayWithinTheFaceTolerance)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    HeldSrf s(nux_srf_sph(C, 2.0, &st));
    ASSERT_NE(s.s, nullptr);
    for (double ftol : {1e-2, 1e-3}) {
        TssFaceSetup setup;
        nux_tss_setup_subd_crit_ftol(setup.s, ftol);
        TssFaceMesh out;
        ASSERT_EQ(nux_tss_face(s.s, setup.s, &out.m), 0);
        double worst = 0;
        const NUX_TSS_POLY *p = out.m->poly0;
        for (int i = 0; i < out.m->num_poly; ++i, p = p->next) {
            double c[3] = {0, 0, 0};
            const NUX_TSS_EDGE *e = p->edge0;
            for (int k = 0; k < p->num_edge; ++k, e = e->pnext)
                for (int q = 0; q < 3; ++q)
                    c[q] += e->vert[0]->xyz[q] / p->num_edge;
            // Distance from the sphere itself.
            worst = std::fmax(worst, std::fabs(2.0 - std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2])));
        }
        EXPECT_LE(worst, ftol) << ftol;
        EXPECT_EQ(nux_check(out.m), 0) << ftol;
        EXPECT_GT(out.m->num_poly, 32);
    }
}

// Distance of a model point from the surface, searched from a guess.
double tssface_off(NUX_SURFACE *s, const double *X, double u, double v)
{
    double uv[2] = {u, v}, S[3];
    if (rma_clspt_srf(s, X, 1, uv) < 0 || nux_eval2_0(uv[0], uv[1], s, S) < 0)
        return 1e300;
    return std::sqrt((S[0] - X[0]) * (S[0] - X[0]) + (S[1] - X[1]) * (S[1] - X[1]) + (S[2] - X[2]) * (S[2] - X[2]));
}


// Net number `index` of a seeded sequence of random bi-quadratic and
// bi-cubic nets of 1 to 3 spans over the unit square, with its face
// tolerance: 1e-2 to 1e-4 of its box diagonal.
NUX_SURFACE *tssface_random_net(unsigned seed, int index, double *ftol)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    NUX_SURFACE *s = nullptr;
    for (int k = 0; k <= index; ++k) {
        if (s)
            nux_delete(&s);
        const int mu = 2 + static_cast<int>(U(g) * 2), mv = 2 + static_cast<int>(U(g) * 2);
        const int nu = 1 + static_cast<int>(U(g) * 3), nv = 1 + static_cast<int>(U(g) * 3);
        auto knots = [](int m, int n) {
            std::vector<double> k(static_cast<size_t>(m - 1), 0.0);
            for (int i = 0; i <= n; ++i)
                k.push_back(static_cast<double>(i) / n);
            k.insert(k.end(), static_cast<size_t>(m - 1), 1.0);
            return k;
        };
        std::vector<double> pts(static_cast<size_t>(3 * (nu + mu) * (nv + mv)));
        for (size_t i = 0; i < pts.size(); ++i)
            pts[i] = U(g);
        const double amp = 0.2 + U(g);
        const int cols = nu + mu, rows = nv + mv;
        s = grid_surface(mu, mv, nu, nv, 3, knots(mu, nu), knots(mv, nv), 0, [&](int i, int j, double *P) {
            const double *r = &pts[static_cast<size_t>(3 * (j * cols + i))];
            P[0] = (i + 0.6 * (r[0] - 0.5)) / (cols - 1);
            P[1] = (j + 0.6 * (r[1] - 0.5)) / (rows - 1);
            P[2] = amp * (r[2] - 0.5);
        });
        *ftol = std::pow(10.0, -2.0 - 2.0 * U(g));
    }
    nux_mmbox *box = nux_box(s);
    double d2 = 0;
    for (int c = 0; c < 3; ++c)
        d2 += (box->max[c] - box->min[c]) * (box->max[c] - box->min[c]);
    *ftol *= std::sqrt(d2);
    return s;
}

// Worst distance from the surface, as a multiple of ftol, of the mesh's
// triangle centres and edge midpoints (closest points from the parameters).
double tssface_worst_ratio(NUX_SURFACE *s, const NUX_TSS_MESH *m, double ftol)
{
    double worst = 0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        double C[3] = {0, 0, 0}, uv[2] = {0, 0};
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge; ++k, e = e->pnext) {
            double M[3];
            for (int c = 0; c < 3; ++c) {
                C[c] += e->vert[0]->xyz[c] / p->num_edge;
                M[c] = 0.5 * (e->vert[0]->xyz[c] + e->vert[1]->xyz[c]);
            }
            for (int c = 0; c < 2; ++c)
                uv[c] += e->end[0].uv[c] / p->num_edge;
            worst = std::fmax(worst, tssface_off(s, M, 0.5 * (e->end[0].uv[0] + e->end[1].uv[0]),
                                                 0.5 * (e->end[0].uv[1] + e->end[1].uv[1])));
        }
        worst = std::fmax(worst, tssface_off(s, C, uv[0], uv[1]));
    }
    return worst / ftol;
}

TEST_F(NuxTssFace, RandomNetsKeepEdgeMidpointsAndCentresWithinTheTolerance)
{
    // Nets whose triangulation put a diagonal's midpoint up to 6 % past the
    // tolerance while every cell met it.
    const struct {
        unsigned seed;
        int index;
    } cases[] = {{31337, 67}, {31337, 25}, {9182, 62}, {9182, 74}, {9182, 12}};
    for (const auto &c : cases) {
        double ftol = 0;
        HeldSrf s(tssface_random_net(c.seed, c.index, &ftol));
        TssFaceSetup setup;
        nux_tss_setup_subd_crit_ftol(setup.s, ftol);
        TssFaceMesh out;
        ASSERT_EQ(nux_tss_face(s.s, setup.s, &out.m), 0) << c.seed << " #" << c.index;
        EXPECT_EQ(nux_check(out.m), 0) << c.seed << " #" << c.index;
        EXPECT_EQ(tssface_triangles(out.m), out.m->num_poly) << c.seed << " #" << c.index;
        EXPECT_LE(tssface_worst_ratio(s.s, out.m, ftol), 1.0) << c.seed << " #" << c.index;
        EXPECT_NEAR(tssface_uv_area(out.m), 1.0, 1e-9) << c.seed << " #" << c.index;
    }
}

TEST_F(NuxTssFace, TrimmedWavyPatchWithManyHolesKeepsItsChordsWithinTheTolerance)
{
    const struct {
        int side; // holes per row and column
        double ftol;
    } cases[] = {{1, 1e-2}, {1, 1e-3}, {3, 1e-2}, {3, 1e-3}, {10, 1e-2}};
    for (const auto &c : cases) {
        NUX_SURFACE *srf = tssface_patch(0.3);
        std::vector<NUX_BOUNDARY *> hs;
        const double cell = 1.0 / c.side, w = 0.3 * cell;
        for (int i = 0; i < c.side; ++i)
            for (int j = 0; j < c.side; ++j) {
                const double x = (i + 0.35) * cell, y = (j + 0.35) * cell;
                hs.push_back(nuxfacetest::polygon({x, y, x, y + w, x + w, y + w, x + w, y}, 1));
            }
        nuxfacetest::HeldFace f(nuxfacetest::face(srf, nuxfacetest::polygon({0, 0, 1, 0, 1, 1, 0, 1}, 0), hs));
        TssFaceSetup setup;
        nux_tss_setup_subd_crit_ftol(setup.s, c.ftol);
        TssFaceMesh out;
        ASSERT_EQ(nux_tss_face(f.f, setup.s, &out.m), 0) << c.side;
        EXPECT_NEAR(tssface_uv_area(out.m), 1.0 - c.side * c.side * w * w, 1e-9);
        double worst = 0;
        const NUX_TSS_POLY *p = out.m->poly0;
        for (int i = 0; i < out.m->num_poly; ++i, p = p->next) {
            double C[3] = {0, 0, 0}, cu = 0, cv = 0;
            const NUX_TSS_EDGE *e = p->edge0;
            for (int k = 0; k < p->num_edge; ++k, e = e->pnext) {
                int doubt = 0;
                EXPECT_NE(nux_q_f_uv_act(f.f, e->end[0].uv[0], e->end[0].uv[1], &doubt), 0);
                double M[3];
                for (int q = 0; q < 3; ++q) {
                    C[q] += e->vert[0]->xyz[q] / p->num_edge;
                    M[q] = 0.5 * (e->vert[0]->xyz[q] + e->vert[1]->xyz[q]);
                }
                cu += e->end[0].uv[0] / p->num_edge;
                cv += e->end[0].uv[1] / p->num_edge;
                worst = std::fmax(worst, tssface_off(srf, M, 0.5 * (e->end[0].uv[0] + e->end[1].uv[0]),
                                                     0.5 * (e->end[0].uv[1] + e->end[1].uv[1])));
            }
            worst = std::fmax(worst, tssface_off(srf, C, cu, cv));
        }
        EXPECT_LE(worst, c.ftol) << c.side << " " << c.ftol;
        EXPECT_EQ(nux_check(out.m), 0);
    }
}

namespace {

// Triangles of the square [0.5, 7.5]^2 of a wavy 8 x 8-span bicubic less a
// round hole of radius 2 at (cx, 4.2): every triangle lies in the face and
// together they cover the square less the disc, up to the chords.
void tssface_round_hole_triangles(double cx)
{
    const double r = 2.0, cy = 4.2;
    NUX_BOUNDARY *hole = nuxfacetest::loop({nuxtsstest::uv_circle_pedge(cx, cy, r, false)}, 1);
    nuxfacetest::HeldFace f(nuxfacetest::face(nuxtsstest::wavy_bicubic(8, 0.4),
                                              nuxfacetest::polygon({0.5, 0.5, 7.5, 0.5, 7.5, 7.5, 0.5, 7.5}, 0),
                                              {hole}));
    TssFaceSetup setup;
    nux_tss_setup_subd_crit_ftol(setup.s, 1e-3);
    TssFaceMesh out;
    ASSERT_EQ(nux_tss_face(f.f, setup.s, &out.m), 0);
    EXPECT_EQ(tssface_triangles(out.m), out.m->num_poly);
    EXPECT_EQ(nux_check(out.m), 0);
    EXPECT_NEAR(tssface_uv_area(out.m), 49.0 - std::acos(-1.0) * r * r, 2e-2);
    const NUX_TSS_POLY *p = out.m->poly0;
    for (int i = 0; i < out.m->num_poly; ++i, p = p->next) {
        double cu = 0, cv = 0;
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge; ++k, e = e->pnext) {
            cu += e->end[0].uv[0] / p->num_edge;
            cv += e->end[0].uv[1] / p->num_edge;
        }
        int doubt = 0;
        EXPECT_EQ(nux_q_f_uv_act(f.f, cu, cv, &doubt), 1) << cu << ", " << cv;
    }
}

} // namespace

TEST_F(NuxTssFace, RoundHoleAcrossManyCellsIsLeftOutOfTheTriangles)
{
    // The circle crosses several isolines twice each; at 4.0 its leftmost
    // point touches the knot line u = 2, which must not pinch a polygon.
    for (double cx : {4.1, 4.0}) {
        SCOPED_TRACE(cx);
        tssface_round_hole_triangles(cx);
    }
}

namespace {

double tssface_xyz_area(const NUX_TSS_MESH *m)
{
    double a = 0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        const double *O = p->edge0->vert[0]->xyz;
        const NUX_TSS_EDGE *e = p->edge0->pnext;
        for (int k = 1; k + 1 < p->num_edge; ++k, e = e->pnext) {
            const double *A = e->vert[0]->xyz, *B = e->vert[1]->xyz;
            const double x[3] = {A[0] - O[0], A[1] - O[1], A[2] - O[2]}, y[3] = {B[0] - O[0], B[1] - O[1], B[2] - O[2]};
            a += 0.5 * std::sqrt(std::pow(x[1] * y[2] - x[2] * y[1], 2) + std::pow(x[2] * y[0] - x[0] * y[2], 2) +
                                 std::pow(x[0] * y[1] - x[1] * y[0], 2));
        }
    }
    return a;
}

} // namespace

// Each half of the two-face sphere has one trimming loop running along the
// sides of its domain and touching v = 0.5 and v = 3.5 at single points;
// the cells along those sides must still close, and both halves together
// cover the sphere.
TEST_F(NuxTssFace, TwoFaceSphereHalvesTessellateAndCoverTheSphere)
{
    const double C[3] = {1.0, -2.0, 0.5};
    for (int centred = 0; centred < 2; ++centred) {
        SCOPED_TRACE(centred);
        const double r = 1.5;
        NUX_SHELL *sh = nux_sh_sph(centred ? C : nullptr, r);
        ASSERT_NE(sh, nullptr);
        const double *c = centred ? C : nullptr;
        double total = 0;
        NUX_FACE *f = sh->face0;
        for (int k = 0; k < 2; ++k, f = f->next) {
            TssFaceSetup setup;
            nux_tss_setup_subd_crit_ftol(setup.s, 1e-3);
            TssFaceMesh out;
            ASSERT_EQ(nux_tss_face(f, setup.s, &out.m), 0) << k;
            EXPECT_EQ(nux_check(out.m), 0);
            EXPECT_EQ(tssface_triangles(out.m), out.m->num_poly);
            const NUX_TSS_VERT *v = out.m->vert0;
            double worst = 0;
            for (int i = 0; i < out.m->num_vert && v; ++i, v = v->next) {
                double d2 = 0;
                for (int q = 0; q < 3; ++q)
                    d2 += std::pow(v->xyz[q] - (c ? c[q] : 0.0), 2);
                worst = std::fmax(worst, std::fabs(std::sqrt(d2) - r));
            }
            EXPECT_LT(worst, 1e-9);
            total += tssface_xyz_area(out.m);
        }
        EXPECT_NEAR(total, 4.0 * std::acos(-1.0) * r * r, 2e-2 * r * r);
        void *p = sh;
        nux_delete(&p);
    }
}

namespace {

// The surface's own points through the callback: the tessellator then
// evaluates every point it needs, where without a callback it reuses the
// points of a polygon's vertices while checking its edges.
int tssface_own_point(void *data, double u, double v, double *P) { return nux_eval2_0(u, v, data, P); }

// Same counts and the same vertices in the same order, to the bit.
void tssface_expect_same_mesh(const NUX_TSS_MESH *a, const NUX_TSS_MESH *b)
{
    ASSERT_EQ(a->num_poly, b->num_poly);
    ASSERT_EQ(a->num_edge, b->num_edge);
    ASSERT_EQ(a->num_vert, b->num_vert);
    const NUX_TSS_VERT *x = a->vert0, *y = b->vert0;
    int differ = 0;
    for (int i = 0; i < a->num_vert && x && y; ++i, x = x->next, y = y->next)
        differ += std::memcmp(x->xyz, y->xyz, sizeof x->xyz) != 0;
    EXPECT_EQ(differ, 0);
}

} // namespace

TEST_F(NuxTssFace, ReusedVertexPointsGiveTheMeshOfFreshEvaluations)
{
    NUX_SHELL *sh = nux_sh_sph(nullptr, 2.0);
    ASSERT_NE(sh, nullptr);
    HeldSrf wavy(tssface_patch(0.5));
    std::vector<void *> objs = {sh->face0, sh->face0->next, wavy.s};
    for (double ftol : {1e-2, 1e-3}) {
        for (size_t k = 0; k < objs.size(); ++k) {
            SCOPED_TRACE(testing::Message() << ftol << " " << k);
            TssFaceSetup s1, s2;
            nux_tss_setup_subd_crit_ftol(s1.s, ftol);
            nux_tss_setup_subd_crit_ftol(s2.s, ftol);
            TssFaceMesh reused, fresh;
            ASSERT_EQ(nux_tss_face(objs[k], s1.s, &reused.m), 0);
            ASSERT_EQ(nux_tss_face_srf_cb(objs[k], s2.s, &fresh.m, tssface_own_point, nullptr, objs[k]), 0);
            EXPECT_GT(reused.m->num_poly, 8);
            tssface_expect_same_mesh(reused.m, fresh.m);
        }
    }
    void *p = sh;
    nux_delete(&p);
}

namespace {

// The uv area of the polygons with each gap between edges closed by a
// straight line (contraction drops the edges along a pole).
double tssface_closed_uv_area(const NUX_TSS_MESH *m)
{
    double a = 0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        std::vector<const double *> pts;
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge; ++k, e = e->pnext) {
            pts.push_back(e->end[0].uv);
            pts.push_back(e->end[1].uv);
        }
        for (size_t k = 0; k < pts.size(); ++k) {
            const double *x = pts[k], *y = pts[(k + 1) % pts.size()];
            a += 0.5 * (x[0] * y[1] - y[0] * x[1]);
        }
    }
    return a;
}

} // namespace

// A face over a whole closed surface has its seam twice in its own loop
// (twins carrying grid bookkeeping, not curve parameters): the cuts along
// isolines must split both seam edges, or cells stay open and the face's
// region integrals, which walk these cells, come out wrong.
TEST_F(NuxTssFace, FacesOverWholeClosedSurfacesCloseEveryCell)
{
    const double C[3] = {0.5, -1.0, 0.25}, P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2};
    int st = 0;
    struct Case {
        const char *name;
        NUX_SURFACE *s;
        double area;
    } cases[] = {
        {"sphere", nux_srf_sph(C, 1.5, &st), 4.0 * M_PI * 1.5 * 1.5},
        {"cylinder", nux_srf_cyl(P0, P1, 0.75, &st), 2.0 * M_PI * 0.75 * 2.0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.s, nullptr);
        double d[4];
        ASSERT_EQ(nux_domain(c.s, d), 0);
        void *srf = c.s;
        NUX_SHELL *sh = nux_shell_srf(&srf);
        ASSERT_NE(sh, nullptr);
        ASSERT_EQ(sh->face0->next, sh->face0) << "one face over the whole surface";
        // the integrals' coarse cells, and a fine triangle mesh
        for (int fine = 0; fine < 2; ++fine) {
            SCOPED_TRACE(fine);
            TssFaceSetup setup;
            if (fine) {
                nux_tss_setup_subd_crit_ftol(setup.s, 1e-3);
            } else {
                nux_tss_setup_output_type(setup.s, 1);
                nux_tss_setup_ini_mesh_isoparam(setup.s, 3, 1, 0.0, 3, 1, 0.0);
            }
            TssFaceMesh out;
            ASSERT_EQ(nux_tss_face(sh->face0, setup.s, &out.m), 0);
            EXPECT_EQ(nux_check(out.m), 0);
            EXPECT_NEAR(tssface_closed_uv_area(out.m), (d[2] - d[0]) * (d[3] - d[1]), 1e-9);
            if (fine) {
                EXPECT_NEAR(tssface_xyz_area(out.m), c.area, 1e-2 * c.area);
            }
        }
        void *p = sh;
        nux_delete(&p);
    }
}

namespace {

// Face number `index` of a seeded sequence: a 2 x 2-span bicubic net over
// the unit square trimmed by a polygon round an ellipse, a quadrilateral,
// or four cubic arcs round a wobbly ellipse (a loop of curved pedges).
NUX_FACE *tssface_trimmed_bicubic(unsigned seed, int index)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    NUX_FACE *out = nullptr;
    for (int k = 0; k <= index; ++k) {
        if (out)
            nux_delete(&out);
        const std::vector<double> kn = {0, 0, 0, 0.5, 1, 1, 1};
        std::vector<double> pts(3 * 25);
        for (double &p : pts)
            p = U(g);
        const double amp = 0.2 + U(g);
        NUX_SURFACE *srf = grid_surface(3, 3, 2, 2, 3, kn, kn, 0, [&](int i, int j, double *P) {
            const double *r = &pts[static_cast<size_t>(3 * (j * 5 + i))];
            P[0] = (i + 0.6 * (r[0] - 0.5)) / 4;
            P[1] = (j + 0.6 * (r[1] - 0.5)) / 4;
            P[2] = amp * (r[2] - 0.5);
        });
        NUX_BOUNDARY *outer = nullptr;
        if (k % 3 == 0) {
            std::vector<double> xy;
            const double ra = 0.3 + 0.15 * U(g), rb = 0.3 + 0.15 * U(g), ph = U(g);
            const int n = 6 + static_cast<int>(U(g) * 20);
            for (int i = 0; i < n; ++i) {
                const double a = 2 * M_PI * (i + ph) / n;
                xy.push_back(0.5 + ra * std::cos(a));
                xy.push_back(0.5 + rb * std::sin(a));
            }
            outer = nuxfacetest::polygon(xy, 0);
        } else if (k % 3 == 1) {
            const double lo = 0.05, w = 0.2;
            outer = nuxfacetest::polygon({lo + w * U(g), lo + w * U(g), 1 - lo - w * U(g), lo + w * U(g),
                                          1 - lo - w * U(g), 1 - lo - w * U(g), lo + w * U(g), 1 - lo - w * U(g)},
                                         0);
        } else {
            const double ra = 0.3 + 0.15 * U(g), rb = 0.3 + 0.15 * U(g), h = 0.55 * (1 + 0.6 * (U(g) - 0.5));
            const double cx[4] = {ra, 0, -ra, 0}, cy[4] = {0, rb, 0, -rb};
            // unit tangents along the ellipse at its four vertices
            const double tx[4] = {0, -1, 0, 1}, ty[4] = {1, 0, -1, 0};
            std::vector<void *> pe;
            for (int q = 0; q < 4; ++q) {
                const int r = (q + 1) % 4;
                const double hq = h * (q % 2 ? ra : rb), hr = h * (r % 2 ? ra : rb);
                const double x0 = 0.5 + cx[q], y0 = 0.5 + cy[q], x3 = 0.5 + cx[r], y3 = 0.5 + cy[r];
                pe.push_back(nuxtest::make_spline(
                    3, {0, 0, 0, 1, 1, 1},
                    {x0, y0, x0 + hq * tx[q], y0 + hq * ty[q], x3 - hr * tx[r], y3 - hr * ty[r], x3, y3}, 2, false));
            }
            outer = nuxfacetest::loop(pe, 0);
        }
        out = nuxfacetest::face(srf, outer, {});
    }
    return out;
}

// Trimmed 2-span bicubic faces at a chordal deviation of 0.01: triangle
// centres and edge midpoints, those of trimming-edge chords included,
// stay within it (the last pass leaves trimming chords alone, so these
// must come within it from the loop's own sampling).
TEST_F(NuxTssFace, TrimmedBicubicFacesKeepChordsAndCentresWithinTheTolerance)
{
    const double ftol = 0.01;
    for (unsigned seed : {1u, 2u})
        for (int index = 0; index < 6; ++index) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " #" << index);
            nuxfacetest::HeldFace f(tssface_trimmed_bicubic(seed, index));
            TssFaceSetup setup;
            nux_tss_setup_subd_crit_ftol(setup.s, ftol);
            TssFaceMesh out;
            ASSERT_EQ(nux_tss_face(f.f, setup.s, &out.m), 0);
            EXPECT_EQ(nux_check(out.m), 0);
            EXPECT_EQ(tssface_triangles(out.m), out.m->num_poly);
            EXPECT_LE(tssface_worst_ratio(static_cast<NUX_SURFACE *>(f.f->srf), out.m, ftol), 1.0);
        }
}

} // namespace
