// Planar polygons: derived fields, flattening, point classification and the
// vector, disk and segment tests.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_aapgn.h"

namespace {

// Runs planar polygons from their derived fields up to intersections of whole polygons, mostly on
// squares whose answers can be worked out by hand. Vertices are filled in first and the centroid,
// normal, radius and thickness are derived from them, because the later queries read those fields.
// Edge i runs from vertex i to the next, and a hit is given as an edge index with a parameter from
// 0 to 1 along it; index -1 means no edge. Return codes tell inside, boundary, near miss and bad
// input apart, so the tables pin the code as well as the position.
struct AaPgn : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Owns a polygon built over its own copy of the vertices.
struct HeldPgn {
    aa_pgn *p = nullptr;
    HeldPgn(const std::vector<std::vector<double>> &v, int dim)
    {
        // The last argument 1 asks for vertex storage too, which is why verts can be written
        // straight away.
        p = aa_pgn_bld(static_cast<int>(v.size()), dim, 1);
        for (size_t i = 0; i < v.size(); ++i)
            for (int c = 0; c < dim; ++c)
                p->verts[i][c] = v[i][static_cast<size_t>(c)];
        // Kept instead of asserted, since a degenerate polygon is expected to fail here.
        status = aa_pgn_set_fields(p);
    }
    ~HeldPgn() { aa_db_pgon(&p, 1); }
    int status = 0;
};

TEST_F(AaPgn, UnitSquareFields)
{
    HeldPgn sq({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 3);
    EXPECT_EQ(sq.status, 0);
    EXPECT_DOUBLE_EQ(sq.p->centroid[0], 0.5);
    EXPECT_DOUBLE_EQ(sq.p->centroid[1], 0.5);
    EXPECT_EQ(sq.p->centroid[2], 0.0);
    EXPECT_EQ(sq.p->normal[2], 1.0);
    // The radius reaches from the centroid to the farthest vertex: sqrt(0.25 + 0.25).
    EXPECT_DOUBLE_EQ(sq.p->radius, std::sqrt(0.5));
    EXPECT_EQ(sq.p->thickness, 0.0);
    // A copy owns its vertices.
    aa_pgn *c = aa_pgn_copy(sq.p);
    EXPECT_NE(c->verts[0], sq.p->verts[0]);
    EXPECT_EQ(c->verts[2][1], 1.0);
    EXPECT_EQ(c->radius, sq.p->radius);
    aa_db_pgon(&c, 1);
    EXPECT_EQ(c, nullptr);
    // Borrowed vertices.
    double v0[3] = {0, 0, 0}, v1[3] = {2, 0, 0}, v2[3] = {0, 2, 0};
    double *vs[3] = {v0, v1, v2};
    int st = -7;
    aa_pgn *tri = aa_pgn_from_varray(vs, 3, 3, &st);
    EXPECT_EQ(st, 0);
    // The polygon uses the caller's own array, so it is freed with flag 0; flag 1 would try to
    // free the stack arrays.
    EXPECT_EQ(tri->verts, vs);
    EXPECT_DOUBLE_EQ(tri->centroid[0], 2.0 / 3.0);
    EXPECT_EQ(tri->normal[2], 1.0);
    aa_db_pgon(&tri, 0);
}

TEST_F(AaPgn, DegenerateFlatAndTwoDimensional)
{
    HeldPgn same({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 3);
    // The centroid is still set when all vertices coincide, with 1 as the warning. The full set of
    // fields fails, as there is no normal.
    EXPECT_EQ(aa_pgn_set_centroid(same.p), 1);
    EXPECT_EQ(same.p->centroid[0], 1.0);
    EXPECT_EQ(same.status, -1);

    HeldPgn lifted({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}}, 3);
    EXPECT_GT(lifted.p->thickness, 0.0);
    const double r0 = lifted.p->radius;
    EXPECT_EQ(aa_pgn_make_planar(lifted.p), 0);
    EXPECT_EQ(lifted.p->thickness, 0.0);
    for (int i = 0; i < 4; ++i) {
        const double *v = lifted.p->verts[i];
        // Signed height of the vertex over the plane through the centroid. Flattening must bring
        // it to zero for each vertex and then refresh the radius.
        const double h = (v[0] - lifted.p->centroid[0]) * lifted.p->normal[0] +
                         (v[1] - lifted.p->centroid[1]) * lifted.p->normal[1] +
                         (v[2] - lifted.p->centroid[2]) * lifted.p->normal[2];
        EXPECT_NEAR(h, 0.0, 1e-15);
    }
    EXPECT_NE(lifted.p->radius, r0);

    HeldPgn flat({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 2);
    EXPECT_EQ(flat.status, 0);
    // In 2D no normal is stored and the thickness is zero, so flattening succeeds without moving a
    // vertex.
    EXPECT_EQ(flat.p->normal[0], 0.0);
    EXPECT_EQ(flat.p->normal[2], 0.0);
    EXPECT_EQ(flat.p->thickness, 0.0);
    const double x = flat.p->verts[2][0];
    EXPECT_EQ(aa_pgn_make_planar(flat.p), 0);
    EXPECT_EQ(flat.p->verts[2][0], x);
    // Two vertices span no plane, so flattening is refused.
    HeldPgn two({{0, 0}, {1, 0}}, 2);
    EXPECT_EQ(aa_pgn_make_planar(two.p), -1);
}

TEST_F(AaPgn, PointClassification)
{
    HeldPgn sq({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 3);
    const double x = 1e-3;
    // Codes run from 2, well inside, through 1, inside but within x of an edge, and 0, on the
    // boundary, to -1, outside within x, and -2, farther out or off the plane. Near a corner the
    // distance to the vertex counts: (1.0003, -0.0003) is about 0.0004 away and passes with x =
    // 0.001, while (1.003, -0.003) is about 0.004 away and does not.
    struct Case {
        double P[3];
        int code, index;
        double param;
    } cases[] = {
        {{0.5, 0.5, 0}, 2, -1, 0.0},
        {{0.25, 0.0, 0}, 0, 0, 0.25},     // on edge 0
        {{0.5, 0.0004, 0}, 1, 0, 0.5},    // just inside edge 0
        {{0.0, 0.0, 0}, 0, 0, 0.0},       // first vertex
        {{1.0, 1.0, 0}, 0, 1, 1.0},       // vertex ending edge 1
        {{0.5, -0.0004, 0}, -1, 0, 0.5},  // just outside edge 0
        {{0.5, -0.01, 0}, -2, -1, 0.0},   // outside by more than x
        {{0.5, 0.5, 0.01}, -2, -1, 0.0},  // above the plane
        {{1.0003, -0.0003, 0}, -1, 1, 0.0}, // outside a corner, nearest its vertex
        {{1.003, -0.003, 0}, -2, -1, 0.0},  // outside a corner, farther than x
    };
    for (const Case &c : cases) {
        int idx = -9;
        double par = -9;
        EXPECT_EQ(aa_pgn_planar_classify_pt(sq.p, c.P, &idx, &par, x), c.code) << c.P[0] << " " << c.P[1];
        // Rows with index -1 have no edge to report, so their index and parameter are left
        // unchecked.
        if (c.index >= 0) {
            EXPECT_EQ(idx, c.index) << c.P[0] << " " << c.P[1];
            EXPECT_NEAR(par, c.param, 1e-12) << c.P[0] << " " << c.P[1];
        }
        // Being on the polygon includes the near misses, code -1, but not -2.
        EXPECT_EQ(aa_pgn_q_pt_on(sq.p, c.P, x), c.code >= -1 ? 1 : 0);
    }
    int e;
    double par;
    // The point floats 0.0005 above the plane, less than x, so it still counts as on edge 1, at
    // 0.3 of the way from (1,0) to (1,1).
    const double onb[3] = {1.0, 0.3, 0.0005};
    EXPECT_EQ(aa_pgn_q_pt_on_bnd(sq.p, onb, &e, &par, x), 1);
    EXPECT_EQ(e, 1);
    EXPECT_NEAR(par, 0.3, 1e-12);

    // A bent quadrilateral is fanned into triangles about its centroid.
    HeldPgn bent({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.3}, {0, 1, 0}}, 3);
    const double on[3] = {0.6, 0.2, 0.06 * 0.5}, off[3] = {0.5, 0.5, 0.5};
    // The centroid is the common corner of the fan's triangles, so it lies on the polygon although
    // the four vertices are not coplanar.
    EXPECT_EQ(aa_pgn_q_pt_on(bent.p, bent.p->centroid, x), 1);
    EXPECT_EQ(aa_pgn_q_pt_on(bent.p, off, x), 0);
    (void)on;
}

TEST_F(AaPgn, VectorTests)
{
    const double A[3] = {1, 0, 0}, B[3] = {0, 1, 0};
    // The triangle is the origin, A and B. Side 0 runs from the origin to A, side 1 from A to B
    // and side 2 from B back, so (0, 0.25) on side 2 has parameter 1 - 0.25 = 0.75. A point inside
    // gives code -1.
    struct Case {
        double P[3];
        int result, code;
        double param;
    } cases[] = {
        {{0.25, 0.25, 0}, 1, -1, 0.0},
        {{0.25, 0.0, 0}, 1, 0, 0.25},
        {{0.0, 0.25, 0}, 1, 2, 0.75},
        {{0.5, 0.5, 0}, 1, 1, 0.5},
        {{0.75, 0.5, 0}, 0, -1, 0.0},
        {{0.25, 0.25, 0.1}, 0, -1, 0.0},
    };
    for (const Case &c : cases) {
        int code = -9;
        double par = -9;
        EXPECT_EQ(aa_q_V_in_tri(A, B, c.P, &code, &par, 3), c.result) << c.P[0] << " " << c.P[1];
        if (c.result == 1) {
            EXPECT_EQ(code, c.code);
            EXPECT_NEAR(par, c.param, 1e-12);
        }
    }
    // A flat triangle: the point on its longer side.
    const double A2[3] = {2, 0, 0}, B2[3] = {1, 0, 0}, P2[3] = {1.5, 0, 0};
    int code;
    double par;
    // A2 and B2 are parallel, so there is no area to be inside of; the result -1 with code 3
    // reports a point on the collapsed triangle.
    EXPECT_EQ(aa_q_V_in_tri(A2, B2, P2, &code, &par, 3), -1);
    EXPECT_EQ(code, 3);
    double s, t;
    // The failures are told apart: -3 for parallel vectors, -1 for a zero first vector and -2 for
    // a zero second one.
    EXPECT_EQ(aa_pln_basis_rep(P2, A2, B2, &s, &t, 3), -3);
    const double Z[3] = {0, 0, 0};
    EXPECT_EQ(aa_pln_basis_rep(P2, Z, B2, &s, &t, 3), -1);
    EXPECT_EQ(aa_pln_basis_rep(P2, A2, Z, &s, &t, 3), -2);
    // Signed distance: positive on the left in 2D.
    int flag;
    const double a[2] = {0, 0}, b[2] = {2, 0}, l[2] = {1, 0.5}, beyond[2] = {3, -1};
    EXPECT_DOUBLE_EQ(aa_sd_pt_ln_in_pln(l, nullptr, a, b, &flag, &par, 2), 0.5);
    EXPECT_EQ(flag, 0);
    EXPECT_DOUBLE_EQ(par, 0.5);
    // The foot of (3, -1) lies at 3 / 2 = 1.5, past the segment's end, which sets the flag. The
    // distance is still taken to the whole line, so it is -1 and not the longer way to the end
    // point.
    EXPECT_DOUBLE_EQ(aa_sd_pt_ln_in_pln(beyond, nullptr, a, b, &flag, &par, 2), -1.0);
    EXPECT_EQ(flag, 1);
    // Disks: apart, overlapping, and tilted planes apart along a normal.
    const double c0[3] = {0, 0, 0}, c1[3] = {3, 0, 0}, c2[3] = {0, 0, 0.5}, nz[3] = {0, 0, 1};
    // The centres are 3 apart: radii 1 + 1 plus the tolerance 0.1 fall short, while 1 + 2.5 reach.
    EXPECT_EQ(aa_q_disk_over(c0, nz, 1.0, c1, nz, 1.0, 0.1, 3), 0);
    EXPECT_EQ(aa_q_disk_over(c0, nz, 1.0, c1, nz, 2.5, 0.1, 3), 1);
    // The parallel planes are 0.5 apart, more than the tolerance. With dimension 2 the height is
    // ignored and the centres coincide.
    EXPECT_EQ(aa_q_disk_over(c0, nz, 1.0, c2, nz, 1.0, 0.1, 3), 0);
    EXPECT_EQ(aa_q_disk_over(c0, nz, 1.0, c2, nz, 1.0, 0.1, 2), 1);
}

TEST_F(AaPgn, SegmentCodes)
{
    const double tol = 1e-6;
    // Code 1 is a true meeting point, 2 to 4 are near misses closed by the tolerance, 0 is no
    // contact and negative codes are zero-length input. In the row where A starts on B, B passes x
    // = 1 - 1e-7 at y = 0, just before A begins, so an exact crossing would miss it. Collinear
    // segments sharing one end point count as a meeting, not as an overlap.
    struct Case {
        const char *what;
        double A0[2], A1[2], B0[2], B1[2];
        int code;
        double s1, t1;
    } cases[] = {
        {"crossing", {0, 0}, {2, 0}, {1, -1}, {1, 1}, 1, 0.5, 0.5},
        {"meeting at ends", {0, 0}, {1, 0}, {1, 0}, {1, 1}, 1, 1.0, 0.0},
        {"A's start on B", {1, 0}, {3, 0}, {1, -1}, {1 - 2e-7, 1}, 3, 0.0, 0.5},
        {"A's end on B", {-2, 0}, {0, 0}, {1e-7, -1}, {0, 1}, 2, 1.0, 0.5},
        {"B's end on A", {0, 0}, {2, 0}, {1, 1}, {1, 1e-7}, 3, 0.5, 1.0},
        {"B's start on A's end", {0, 0}, {1, 0}, {1 + 1e-7, 1e-7}, {2, 1}, 3, 1.0, 0.0},
        {"ends meet", {0, 0}, {1, 0}, {1 + 2e-7, 1e-7}, {2 + 2e-7, 1 + 1e-7}, 4, 1.0, 0.0},
        {"apart", {0, 0}, {1, 0}, {2, -1}, {2, 1}, 0, 0.0, 0.0},
        {"collinear end to end", {0, 0}, {1, 0}, {1, 0}, {2, 0}, 1, 1.0, 0.0},
        {"parallel apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, 0, 0.0, 0.0},
        {"A degenerate on B", {0.5, 0}, {0.5, 0}, {0, 0}, {1, 0}, -1, 0.0, 0.5},
        {"both degenerate", {0.5, 0}, {0.5, 0}, {0.5, 0}, {0.5, 0}, -3, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        // Left unset on purpose of the check: rows without contact expect s1 and t1 to be zero, so
        // the function has to write them in that case too.
        double s1, s2, t1, t2, d1, d2;
        EXPECT_EQ(aa_x_seg_seg(c.A0, c.A1, c.B0, c.B1, &s1, &s2, &t1, &t2, &d1, &d2, tol, 2), c.code)
            << c.what;
        EXPECT_NEAR(s1, c.s1, 1e-6) << c.what;
        EXPECT_NEAR(t1, c.t1, 1e-6) << c.what;
    }
    // Overlap: the shared stretch on both.
    const double A0[2] = {0, 0}, A1[2] = {2, 0}, B0[2] = {3, 0}, B1[2] = {1, 0};
    double s1, s2, t1, t2, d1, d2;
    // The shared stretch is x from 1 to 2. The results follow A's direction, and B runs the other
    // way, so t falls from 1 to 0.5 while s rises from 0.5 to 1.
    EXPECT_EQ(aa_x_seg_seg(A0, A1, B0, B1, &s1, &s2, &t1, &t2, &d1, &d2, tol, 2), 5);
    EXPECT_DOUBLE_EQ(s1, 0.5);
    EXPECT_DOUBLE_EQ(t1, 1.0);
    EXPECT_DOUBLE_EQ(s2, 1.0);
    EXPECT_DOUBLE_EQ(t2, 0.5);
    // The crossing form does not handle overlaps and answers -4.
    EXPECT_EQ(aa_x_seg_seg_cross(A0, A1, B0, B1, &s1, &s2, &t1, &t2, &d1, &d2, tol, 2), -4);
    // Point against segment.
    double t, d;
    const double p1[2] = {1, 1e-7}, p2[2] = {-1e-7, 0}, p3[2] = {1, 1};
    // A point beside the segment gives 1. One just beyond an end, within the tolerance, gives 2
    // with t held at that end.
    EXPECT_EQ(aa_pt_on_seg(p1, A0, A1, &t, &d, tol, 2), 1);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_EQ(aa_pt_on_seg(p2, A0, A1, &t, &d, tol, 2), 2);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(aa_pt_on_seg(p3, A0, A1, &t, &d, tol, 2), 0);
    // For a segment of zero length, a point away from it gives 0 and a point on it gives -1.
    EXPECT_EQ(aa_pt_on_seg(p1, A0, A0, &t, &d, tol, 2), 0);
    EXPECT_EQ(aa_pt_on_seg(A0, A0, A0, &t, &d, tol, 2), -1);
}

} // namespace

namespace {

// Frees the head's successor until the head is alone, then the head. The loop relies on each freed
// record being unlinked from the ring, so that next comes round to the head.
void free_ring(aa_sAxpB **ring)
{
    while (*ring && (*ring)->next != *ring) {
        aa_sAxpB *r = (*ring)->next;
        aa_db_sAxpB(&r);
    }
    aa_db_sAxpB(ring);
}

TEST_F(AaPgn, SegmentThroughFace)
{
    HeldPgn sq({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 3);
    double s, t;
    int e;
    const double A[3] = {1, 1, -1}, B[3] = {1, 1, 3};
    EXPECT_EQ(aa_pgn_x_seg_thru(sq.p, A, B, &s, &e, &t), 1);
    // The segment rises from z = -1 to 3 and meets z = 0 after 1 of 4 units.
    EXPECT_DOUBLE_EQ(s, 0.25);
    EXPECT_EQ(e, -1);
    const double C[3] = {2, 0.5, -1}, D[3] = {2, 0.5, 1};
    EXPECT_EQ(aa_pgn_x_seg_thru(sq.p, C, D, &s, &e, &t), 1);
    EXPECT_EQ(e, 1);
    // Edge 1 runs from (2,0) to (2,2), so y = 0.5 is a quarter of the way.
    EXPECT_NEAR(t, 0.25, 1e-12);
    const double E[3] = {-1, 1, 0}, F[3] = {3, 1, 0};
    // A segment lying in the polygon's plane has no single crossing point and gives -1.
    EXPECT_EQ(aa_pgn_x_seg_thru(sq.p, E, F, &s, &e, &t), -1);
    const double G[3] = {5, 5, -1}, H[3] = {5, 5, 1};
    EXPECT_EQ(aa_pgn_x_seg_thru(sq.p, G, H, &s, &e, &t), 0);
    EXPECT_EQ(aa_pgn_q_seg_x_disk(sq.p, G, H, 1e-6), 0);
    EXPECT_EQ(aa_pgn_q_seg_x_disk(sq.p, A, B, 1e-6), 1);
    // The triangle form refuses a polygon of four vertices with -2.
    EXPECT_EQ(aa_pgn_tri_x_seg_thru(sq.p, A, B, &s, &e, &t), -2);
    // The projected form wants the ends on both sides.
    EXPECT_EQ(aa_pgn_x_seg_thru_prj(sq.p, A, B, &s, &e, &t), 1);
    EXPECT_EQ(aa_pgn_x_seg_thru_prj(sq.p, E, F, &s, &e, &t), -1);
    // A bent quadrilateral is crossed once through its fan.
    HeldPgn bent({{0, 0, 0}, {2, 0, 0}, {2, 2, 0.4}, {0, 2, 0}}, 3);
    EXPECT_EQ(aa_pgn_x_seg_thru(bent.p, A, B, &s, &e, &t), 1);
    // Boundary crossings of a segment across the square.
    double t1, s1, t2, s2;
    int e1, e2;
    const double P0[3] = {-1, 1, 0}, P1[3] = {3, 1, 0};
    EXPECT_EQ(aa_pgn_bnd_x_seg(sq.p, P0, P1, &t1, &e1, &s1, &t2, &e2, &s2, 1e-9), 2);
    EXPECT_EQ(e1, 1);
    // Crossings come in edge order, not along the segment: edge 1 at x = 2 is (2 + 1) / 4 = 0.75,
    // ahead of edge 3 at x = 0, which is 0.25.
    EXPECT_DOUBLE_EQ(s1, 0.75);
    EXPECT_EQ(e2, 3);
    EXPECT_DOUBLE_EQ(s2, 0.25);
}

TEST_F(AaPgn, PolygonAgainstPolygon)
{
    HeldPgn sq({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 3);
    // A narrower upright square whose two side edges pierce the first.
    HeldPgn up({{0.5, 1, -1}, {1.5, 1, -1}, {1.5, 1, 1}, {0.5, 1, 1}}, 3);
    double X1[3], X2[3];
    int p1, q1, p2, q2;
    aa_sAxpB *rp = nullptr, *rq = nullptr;
    EXPECT_EQ(aa_pgn_x_pgn(sq.p, up.p, X1, &p1, &q1, X2, &p2, &q2, &rp, &rq, 1e-9), 2);
    // The order of the two points is left open, so they are sorted by x before comparing.
    const double lo = std::fmin(X1[0], X2[0]), hi = std::fmax(X1[0], X2[0]);
    EXPECT_NEAR(lo, 0.5, 1e-12);
    EXPECT_NEAR(hi, 1.5, 1e-12);
    EXPECT_NEAR(X1[1], 1.0, 1e-12);
    EXPECT_NEAR(X1[2], 0.0, 1e-12);
    EXPECT_EQ(rp, nullptr);

    // Coplanar squares overlapping at a corner: boundary records both ways.
    HeldPgn other({{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}}, 3);
    // Result 3 means the answer is in the two boundary rings, which the caller then has to free.
    EXPECT_EQ(aa_pgn_x_pgn(sq.p, other.p, X1, &p1, &q1, X2, &p2, &q2, &rp, &rq, 1e-9), 3);
    ASSERT_NE(rp, nullptr);
    ASSERT_NE(rq, nullptr);
    int n = 0;
    bool inside = false;
    aa_sAxpB *r = rp;
    do {
        ++n;
        // A vertex inside the other polygon touches none of its edges, hence qedge is -1.
        inside = inside || (r->qedge == -1 && r->point[0] == 2.0 && r->point[1] == 2.0);
        r = r->next;
    } while (r != rp);
    EXPECT_EQ(n, 3); // the vertex (2, 2) inside and two boundary crossings
    EXPECT_TRUE(inside);
    free_ring(&rp);
    free_ring(&rq);

    // 2D squares sharing a vertex: the shared point is recorded once.
    HeldPgn a({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2);
    HeldPgn b({{1, 1}, {2, 1}, {2, 2}, {1, 2}}, 2);
    EXPECT_EQ(aa_pgn_x_pgn(a.p, b.p, X1, &p1, &q1, X2, &p2, &q2, &rp, &rq, 1e-9), 3);
    n = 0;
    r = rp;
    do {
        ++n;
        EXPECT_EQ(r->point[0], 1.0);
        EXPECT_EQ(r->point[1], 1.0);
        r = r->next;
    } while (r != rp);
    EXPECT_EQ(n, 1);
    // The corner (1, 1) ends edge 1 and starts edge 2; keeping just the start avoids a duplicate
    // record.
    EXPECT_EQ(rp->edge, 2); // at the start of the later edge
    EXPECT_EQ(rp->s, 0.0);
    free_ring(&rp);
    free_ring(&rq);
    // Apart, and bad input.
    HeldPgn far({{5, 5}, {6, 5}, {6, 6}}, 2);
    EXPECT_EQ(aa_pgn_x_pgn(a.p, far.p, X1, &p1, &q1, X2, &p2, &q2, &rp, &rq, 1e-9), 0);
    // A 2D polygon against a 3D one is bad input, not a miss, so it gives -1 instead of 0.
    EXPECT_EQ(aa_pgn_x_pgn(a.p, sq.p, X1, &p1, &q1, X2, &p2, &q2, &rp, &rq, 1e-9), -1);
}

} // namespace
