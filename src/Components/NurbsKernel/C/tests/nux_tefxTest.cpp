// Trimming edges against faces: crossings with their side codes, edges
// lying in the face's surface, trimmed regions and the boundary road.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tefx.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "nux_faceTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

struct NuxTefx : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A loose trimming edge over a 3D curve (owned by the edge).
struct TefxLooseEdge {
    NUX_TEDGE *te;
    explicit TefxLooseEdge(void *crv)
        : te(nux_bld_te(nullptr, nullptr, nullptr, crv, 0.0, 0, -1, 1, nullptr, 0.0, nullptr))
    {
    }
    ~TefxLooseEdge()
    {
        void *p = te;
        nux_delete(&p);
    }
};

// The plane z = 0 over [0, 4] x [0, 4] as a whole face with 3D edges.
NUX_FACE *tefx_plane_face(int flip = 0)
{
    NUX_SURFACE *s = nuxfacetest::plane(0, 4, 0, 4);
    s->stype = 1;
    NUX_FACE *f = nux_face_srf(s);
    if (f)
        f->flipnorm = flip;
    return f;
}

NUX_SPLINE *tefx_line(const double *a, const double *b)
{
    return nuxtest::make_spline(1, {0, 1}, {a[0], a[1], a[2], b[0], b[1], b[2]}, 3, false);
}

struct TefxCodes {
    double t;
    double P[3];
    int from, to;
    bool bte;
};

std::vector<TefxCodes> tefx_collect(NUX_TEFXDP *ring)
{
    std::vector<TefxCodes> out;
    for (NUX_TEFXDP *p = ring; p;) {
        EXPECT_EQ(p->i0, 0);
        NUX_TEFXD *f = p->tefxd0;
        EXPECT_NE(f, nullptr);
        if (!f)
            break;
        out.push_back({p->a, {p->P[0], p->P[1], p->P[2]}, f->ip1[0], f->ip1[1], f->te != nullptr});
        p = p->next;
        if (p == ring)
            break;
    }
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_LE(out[i - 1].t, out[i].t);
    return out;
}

// Runs the intersection, expects no failure and frees the ring at the end
// of the scope.
struct TefxRun {
    NUX_TEFXDP *ring = nullptr;
    int flag = -1, st = -1;
    std::vector<TefxCodes> pts;
    TefxRun(NUX_TEDGE *te, NUX_FACE *F, double tol)
    {
        nux_x_te_face_eps(te, F, tol, &ring, &flag, &st);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(st, 0);
        pts = tefx_collect(ring);
    }
    ~TefxRun() { nux_db_tefxdpl(&ring); }
    TefxRun(const TefxRun &) = delete;
    TefxRun &operator=(const TefxRun &) = delete;
};

TEST_F(NuxTefx, NullInputsRaiseTheFlag)
{
    HeldFace F(tefx_plane_face());
    const double a[3] = {1, 1, 1}, b[3] = {1, 1, -1};
    TefxLooseEdge e(tefx_line(a, b));
    NUX_TEFXDP *ring = reinterpret_cast<NUX_TEFXDP *>(&e);
    int flag = -7, st = -7;
    nux_x_te_face_eps(nullptr, F.f, 0.0, &ring, &flag, &st);
    EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(st, 0);
    nux_x_te_face_eps(e.te, nullptr, 0.0, &ring, &flag, &st);
    EXPECT_EQ(flag, 1);
}

// A straight edge through the plane: one point with its sides by the
// direction of travel and the face's normal, on both roads (one segment
// against a plane takes the fast road; a two-span polyline the general).
TEST_F(NuxTefx, StraightEdgeCrossingAPlanarFace)
{
    struct Case {
        bool down;     // travel against the normal
        int flip;      // the face's flipnorm
        bool polyline; // two spans
        int from, to;
    } cases[] = {
        {true, 0, false, 1, -1}, {false, 0, false, -1, 1}, {true, 1, false, -1, 1},
        {true, 0, true, 1, -1},  {false, 0, true, -1, 1},  {true, 1, true, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "down " << c.down << " flip " << c.flip << " polyline " << c.polyline);
        HeldFace F(tefx_plane_face(c.flip));
        const double zs = c.down ? 1.0 : -1.0;
        // The polyline bends at z = 0.5 so its crossing sits off the knot.
        NUX_SPLINE *crv =
            c.polyline
                ? nuxtest::make_spline(1, {0, 0.5, 1}, {1, 2, zs, 1.5, 2, 0.5 * zs, 3, 2, -zs}, 3, false)
                : tefx_line(std::vector<double>{1, 2, zs}.data(), std::vector<double>{3, 2, -zs}.data());
        TefxLooseEdge e(crv);
        TefxRun run(e.te, F.f, 1e-6);
        auto &pts = run.pts;
        NUX_TEFXDP *ring = run.ring;
        ASSERT_EQ(pts.size(), 1u);
        EXPECT_EQ(pts[0].from, c.from);
        EXPECT_EQ(pts[0].to, c.to);
        EXPECT_NEAR(pts[0].P[2], 0.0, 1e-9);
        const double want_x = c.polyline ? 1.5 + (3 - 1.5) * (0.5 / 1.5) : 2.0;
        EXPECT_NEAR(pts[0].P[0], want_x, 1e-7);
        EXPECT_NEAR(ring->tefxd0->uv[0], want_x, 1e-7);
        EXPECT_NEAR(ring->tefxd0->uv[1], 2.0, 1e-7);
    }
}

// The general road on a curved analytic face: a line leaving a quarter
// cylinder's axis crosses it from behind (inside) to the front.
TEST_F(NuxTefx, LineThroughACylinderFace)
{
    for (int flip : {0, 1}) {
        const double w = std::sqrt(0.5);
        NUX_SURFACE *s =
            nuxtest::grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 2}, 1, [w](int i, int j, double *P) {
                const double xy[3][2] = {{1, 0}, {1, 1}, {0, 1}};
                P[0] = xy[i][0];
                P[1] = xy[i][1];
                P[2] = 2.0 * j;
                P[3] = i == 1 ? w : 1.0;
            });
        ASSERT_TRUE(s);
        s->stype = 2;
        HeldFace F(nux_face_srf(s));
        ASSERT_TRUE(F.f);
        F.f->flipnorm = flip;
        const double a[3] = {0, 0, 1}, b[3] = {2, 2, 1};
        TefxLooseEdge e(tefx_line(a, b));
        TefxRun run(e.te, F.f, 1e-6);
        auto &pts = run.pts;
        ASSERT_EQ(pts.size(), 1u) << flip;
        EXPECT_NEAR(pts[0].P[0], w, 1e-7);
        EXPECT_NEAR(pts[0].P[1], w, 1e-7);
        EXPECT_NEAR(pts[0].P[2], 1.0, 1e-7);
        EXPECT_NEAR(pts[0].t, 0.5 * w, 1e-7);
        EXPECT_EQ(pts[0].from, flip ? 1 : -1);
        EXPECT_EQ(pts[0].to, flip ? -1 : 1);
        EXPECT_FALSE(pts[0].bte);
    }
}

// A free-form face: a bicubic bump crossed by vertical lines, down and up,
// inside the face and outside its trimmed region.
TEST_F(NuxTefx, LinesThroughAFreeFormFace)
{
    NUX_SURFACE *s = nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 4, 4, 4}, {0, 0, 0, 4, 4, 4}, 0,
                                           [](int i, int j, double *P) {
                                               P[0] = 4.0 * i / 3.0;
                                               P[1] = 4.0 * j / 3.0;
                                               P[2] = 0.3 * std::sin(1.0 + i + 2.0 * j);
                                           });
    ASSERT_TRUE(s);
    HeldFace F(nuxfacetest::face(s, nuxfacetest::polygon({0.5, 0.5, 3.5, 0.5, 3.5, 3.5, 0.5, 3.5}, 0), {}));
    struct Case {
        double x, y;
        bool down;
        bool found;
    } cases[] = {
        {1.7, 2.3, true, true}, {1.7, 2.3, false, true}, {3.1, 0.9, true, true}, {0.2, 2.0, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " down " << c.down);
        const double a[3] = {c.x, c.y, c.down ? 2.0 : -2.0}, b[3] = {c.x, c.y, c.down ? -2.0 : 2.0};
        TefxLooseEdge e(tefx_line(a, b));
        TefxRun run(e.te, F.f, 1e-6);
        auto &pts = run.pts;
        NUX_TEFXDP *ring = run.ring;
        ASSERT_EQ(pts.size(), c.found ? 1u : 0u);
        if (c.found) {
            double S[4];
            ASSERT_GE(nux_eval2_0(ring->tefxd0->uv[0], ring->tefxd0->uv[1], s, S), 0);
            EXPECT_NEAR(S[0], c.x, 1e-6);
            EXPECT_NEAR(S[1], c.y, 1e-6);
            EXPECT_NEAR(pts[0].P[2], S[2], 1e-6);
            EXPECT_EQ(pts[0].from, c.down ? 1 : -1);
            EXPECT_EQ(pts[0].to, c.down ? -1 : 1);
        }
    }
}

// An edge ending on the face has nothing beyond its end.
TEST_F(NuxTefx, EdgeEndingOnTheFace)
{
    HeldFace F(tefx_plane_face());
    const double a[3] = {2, 2, 1}, b[3] = {2, 2, 0};
    TefxLooseEdge e(tefx_line(a, b));
    TefxRun run(e.te, F.f, 1e-6);
    auto &pts = run.pts;
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].t, 1.0, 1e-12);
    EXPECT_EQ(pts[0].from, 1);
    EXPECT_EQ(pts[0].to, 0);
}

// A crossing outside the face's trimmed region is not reported.
TEST_F(NuxTefx, CrossingOutsideTheTrimmedRegion)
{
    NUX_SURFACE *s = nuxfacetest::plane(0, 4, 0, 4);
    s->stype = 1;
    HeldFace F(nuxfacetest::face(s, nuxfacetest::polygon({1, 1, 3, 1, 3, 3, 1, 3}, 0), {}));
    for (double x : {0.5, 2.0}) {
        const double a[3] = {x, 2, 1}, b[3] = {x, 2, -1};
        TefxLooseEdge e(tefx_line(a, b));
        NUX_TEFXDP *ring = nullptr;
        int flag = 0, st = 0;
        nux_x_te_face_eps(e.te, F.f, 1e-6, &ring, &flag, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(ring != nullptr, x == 2.0) << x;
        nux_db_tefxdpl(&ring);
    }
}

// Lying in the face's surface: the edge enters and leaves the face on its
// boundary, inside between; along a boundary edge the sides are 4.
TEST_F(NuxTefx, EdgeLyingInTheSurface)
{
    HeldFace F(tefx_plane_face());
    {
        const double a[3] = {-1, 2, 0}, b[3] = {5, 2, 0};
        TefxLooseEdge e(tefx_line(a, b));
        TefxRun run(e.te, F.f, 1e-6);
        auto &pts = run.pts;
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_NEAR(pts[0].P[0], 0.0, 1e-9);
        EXPECT_NEAR(pts[1].P[0], 4.0, 1e-9);
        EXPECT_EQ(pts[0].from, 0);
        EXPECT_EQ(pts[0].to, 3);
        EXPECT_EQ(pts[1].from, 3);
        EXPECT_EQ(pts[1].to, 0);
        EXPECT_TRUE(pts[0].bte && pts[1].bte);
    }
    {
        // Along the side v = 0 from x = 1 to x = 3.
        const double a[3] = {1, 0, 0}, b[3] = {3, 0, 0};
        TefxLooseEdge e(tefx_line(a, b));
        TefxRun run(e.te, F.f, 1e-6);
        auto &pts = run.pts;
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_NEAR(pts[0].t, 0.0, 1e-12);
        EXPECT_NEAR(pts[1].t, 1.0, 1e-12);
        EXPECT_EQ(pts[0].from, 0);
        EXPECT_EQ(pts[0].to, 4);
        EXPECT_EQ(pts[1].from, 4);
        EXPECT_EQ(pts[1].to, 0);
    }
}

// A curved edge lying in the plane takes the general road: the overlap
// sends it through the boundary road, entering and leaving on the sides.
TEST_F(NuxTefx, CurvedEdgeInTheSurfaceUsesTheBoundaryRoad)
{
    HeldFace F(tefx_plane_face());
    // A parabola in z = 0 from (-1, 1) over (2, 9) to (5, 1): it leaves
    // through v = 4 and comes back in, crossing u = 0 and u = 4 too.
    TefxLooseEdge e(nuxtest::make_spline(2, {0, 0, 1, 1}, {-1, 1, 0, 2, 9, 0, 5, 1, 0}, 3, false));
    TefxRun run(e.te, F.f, 1e-6);
    auto &pts = run.pts;
    ASSERT_EQ(pts.size(), 4u);
    const int want[4][2] = {{0, 3}, {3, 0}, {0, 3}, {3, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pts[i].from, want[i][0]) << i;
        EXPECT_EQ(pts[i].to, want[i][1]) << i;
        EXPECT_NEAR(pts[i].P[2], 0.0, 1e-9);
        EXPECT_TRUE(pts[i].bte) << i;
    }
    EXPECT_NEAR(pts[0].P[0], 0.0, 1e-7);
    EXPECT_NEAR(pts[1].P[1], 4.0, 1e-7);
    EXPECT_NEAR(pts[2].P[1], 4.0, 1e-7);
    EXPECT_NEAR(pts[3].P[0], 4.0, 1e-7);
}

// Coming within the tolerance from one side: a curve running beside the
// plane is no meeting at all, one that dips to it and back is a touch
// with the same side before and after.
TEST_F(NuxTefx, NearMissFromOneSide)
{
    HeldFace F(tefx_plane_face());
    {
        // A straight run 5e-5 above the plane as a quadratic (general road).
        const double h = 5e-5;
        TefxLooseEdge e(nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 2, h, 2, 2, h, 3, 2, h}, 3, false));
        TefxRun run(e.te, F.f, 1e-4);
        EXPECT_EQ(run.ring, nullptr);
    }
    {
        // Dipping to z = 4e-7 at its middle.
        const double h = 4e-7;
        TefxLooseEdge e(nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 2, 1, 2, 2, 2 * h - 1, 3, 2, 1}, 3, false));
        TefxRun run(e.te, F.f, 1e-6);
        auto &pts = run.pts;
        ASSERT_EQ(pts.size(), 1u);
        EXPECT_NEAR(pts[0].t, 0.5, 1e-6);
        EXPECT_EQ(pts[0].from, 2);
        EXPECT_EQ(pts[0].to, 2);
    }
}

// An edge of a face crossing another face: its own face's (u, v) and pedge
// parameter come with the point, and a perpendicular face is no tangency.
TEST_F(NuxTefx, EdgeOfAFaceCarriesItsFaceParameters)
{
    HeldFace F(tefx_plane_face());
    // Face A: the plane x = 2 over y in [0, 4], z in [-1, 1], (u, v) = (y, z).
    NUX_SURFACE *sa = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 4}, {-1, 1}, 0, [](int i, int j, double *P) {
        P[0] = 2.0;
        P[1] = i ? 4.0 : 0.0;
        P[2] = j ? 1.0 : -1.0;
    });
    sa->stype = 1;
    HeldFace A(nux_face_srf(sa));
    ASSERT_TRUE(A.f && A.f->ob && A.f->ob->te0);
    // The side u = 4 of A runs in z from -1 to 1 at y = 4: find it.
    NUX_TEDGE *te = A.f->ob->te0;
    bool found = false;
    for (int k = 0; k < 4; ++k, te = te->next) {
        double S[4], E[4], d[2];
        void *crv = nux_edge_of_te(te);
        ASSERT_EQ(nux_domain(crv, d), 0);
        nux_eval1_0(d[0], crv, S);
        nux_eval1_0(d[1], crv, E);
        if (std::fabs(S[1] - 4.0) < 1e-12 && std::fabs(E[1] - 4.0) < 1e-12) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    // Exact 3D curve, then a loose one that the pedge defines (refined).
    for (double e_tol : {0.0, 1e-3}) {
        SCOPED_TRACE(e_tol);
        te->e_tol = e_tol;
        TefxRun run(te, F.f, 1e-6);
        auto &pts = run.pts;
        NUX_TEFXDP *ring = run.ring;
        ASSERT_EQ(pts.size(), 1u);
        EXPECT_NEAR(pts[0].P[0], 2.0, 1e-9);
        EXPECT_NEAR(pts[0].P[1], 4.0, 1e-9);
        EXPECT_NEAR(pts[0].P[2], 0.0, 1e-9);
        EXPECT_NEAR(ring->R[0], 4.0, 1e-7); // (u, v) on A
        EXPECT_NEAR(ring->R[1], 0.0, 1e-7);
        EXPECT_EQ(ring->tefxd0->ip0[0], 0); // perpendicular faces
        EXPECT_EQ(ring->tefxd0->ip0[1], NUX_TEFX_UNSET_I);
        double pe[3];
        ASSERT_GE(nux_eval1_0(ring->b, te->pedge, pe), 0);
        EXPECT_NEAR(pe[0], 4.0, 1e-7);
        EXPECT_NEAR(pe[1], 0.0, 1e-7);
        // The edge runs along F's boundary side x in [0, 4] at y = 4 only at
        // its crossing, so the point lies on F's boundary.
        EXPECT_TRUE(pts[0].bte);
    }
}

// An edge without a 3D curve along a collapsed side meets faces through
// the branches at the pole; a face without a surface and a pedge that is
// not parametrised along the side are refused.
TEST_F(NuxTefx, EdgeAlongACollapsedSide)
{
    // A triangle-like patch whose side v = 0 collapses to the origin.
    auto pole_face = [](double t1) {
        NUX_SURFACE *s = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
            P[0] = j ? (i ? 1.0 : -1.0) : 0.0;
            P[1] = j ? 1.0 : 0.0;
            P[2] = 0.0;
        });
        const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {1, 1}, d[2] = {0, 1};
        return nuxfacetest::face(
            s,
            nuxfacetest::loop({nuxfacetest::segment(a, b, 0.0, t1), nuxfacetest::segment(b, c),
                               nuxfacetest::segment(c, d), nuxfacetest::segment(d, a)},
                              0),
            {});
    };
    HeldFace A(pole_face(1.0));
    NUX_TEDGE *te = A.f->ob->te0;
    ASSERT_EQ(nux_q_te_sing(te, 1, nullptr), 1);
    NUX_SURFACE *fs = nuxfacetest::plane(-2, 2, -2, 2);
    fs->stype = 1;
    HeldFace F(nux_face_srf(fs));
    {
        // The pole lies on F: the crossings come from the branches through
        // it, and every one sits at the pole.
        TefxRun run(te, F.f, 1e-6);
        for (NUX_TEFXDP *p = run.ring; p; p = p->next == run.ring ? nullptr : p->next)
            EXPECT_LT(std::sqrt(p->P[0] * p->P[0] + p->P[1] * p->P[1] + p->P[2] * p->P[2]), 1e-9);
    }
    HeldFace bare(nux_bld_face(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr));
    NUX_TEFXDP *ring = nullptr;
    int flag = 0, st = 0;
    nux_x_te_face_eps(te, bare.f, 1e-6, &ring, &flag, &st);
    EXPECT_EQ(flag, 91);
    EXPECT_EQ(ring, nullptr);
    // Parameter 0 to 2 along a side that runs from 0 to 1.
    HeldFace A2(pole_face(2.0));
    nux_x_te_face_eps(A2.f->ob->te0, F.f, 1e-6, &ring, &flag, &st);
    EXPECT_NE(st, 0);
    EXPECT_EQ(ring, nullptr);
}

// The boundary road on its own: a segment crossing two boundary edges at
// a corner of the face gives one point there.
TEST_F(NuxTefx, BoundaryPointsMergeAtAVertex)
{
    HeldFace F(tefx_plane_face());
    const double a[3] = {-1, -1, 0}, b[3] = {2, 2, 0};
    TefxLooseEdge e(tefx_line(a, b));
    NUX_TEFXDP *ring = nullptr;
    int flag = 0, st = 0;
    nux_x_te_bnd_eps(e.te, F.f, 1e-6, &ring, &flag, &st);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(st, 0);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->next, ring);
    EXPECT_NEAR(ring->P[0], 0.0, 1e-9);
    EXPECT_NEAR(ring->P[1], 0.0, 1e-9);
    EXPECT_EQ(ring->i0, 1);
    EXPECT_EQ(ring->tefxd0->ip1[0], 100);
    EXPECT_EQ(ring->tefxd0->ip1[1], 100);
    // A loose edge: no own-face tangency, the twin side zero.
    EXPECT_EQ(ring->tefxd0->ip0[0], NUX_TEFX_UNSET_I);
    EXPECT_EQ(ring->tefxd0->ip0[1], 0);
    nux_db_tefxdpl(&ring);
}

} // namespace
