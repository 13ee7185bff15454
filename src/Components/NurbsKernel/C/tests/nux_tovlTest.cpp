// Twin overlap of trimming edges: overlapping stretches of two faces'
// edges cut out and made twins sharing one 3D curve, the division data of
// a point on an edge, and the cut of an edge at a point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topomap/nux_tovl.h"
#include "nux_faceTestUtil.h"

namespace {

// Each test starts from an initialised kernel and builds its own faces, so the tests share no
// state and may run in any order.
struct NuxTovl : ::testing::Test {
    void SetUp() override { nux_init(); }
};

using nuxfacetest::HeldFace;

// A face on the plane O + u U + v V over the box, bounded naturally.
NUX_FACE *tovl_test_face(const double *O, const double *U, const double *V, double u0, double v0, double u1,
                         double v1)
{
    // The box holds the low corner and then the high corner, (u0, v0, u1, v1), and not the u range
    // followed by the v range.
    const double box[4] = {u0, v0, u1, v1};
    return nux_face_srf(nux_pln_from_axes_and_box(O, U, V, box));
}

// The face on z = 0 with (u, v) = (x, y) over the box.
NUX_FACE *tovl_test_xy(double u0, double v0, double u1, double v1)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    return tovl_test_face(O, U, V, u0, v0, u1, v1);
}

// Index 0 is te0. On the faces built here edge 0 is the bottom running along +u, edge 1 the right
// side running up and edge 3 the left side running down. The loop is a ring, so an index of 4 on
// four edges comes back to te0.
NUX_TEDGE *tovl_test_te(NUX_FACE *f, int i)
{
    NUX_TEDGE *te = f->ob->te0;
    while (i-- > 0)
        te = te->next;
    return te;
}

// Walks the ring until te0 comes round again. Each step also checks that next->prev leads back, so
// a piece spliced in with only its forward link set fails here even when the count is right. A
// null te0 counts as 0.
int tovl_test_count(NUX_FACE *f)
{
    int n = 0;
    for (NUX_TEDGE *te = f->ob->te0; te;) {
        ++n;
        EXPECT_EQ(te->next->prev, te);
        te = te->next;
        if (te == f->ob->te0)
            break;
    }
    return n;
}

// The 3D points of an edge's pedge ends (through its face's surface).
void tovl_test_ends(NUX_TEDGE *te, double *P, double *Q)
{
    double d[2], a[2], b[2];
    // A failed ASSERT returns from this helper only; the calling test goes on with P and Q
    // unwritten.
    ASSERT_EQ(nux_domain(te->pedge, d), 0);
    NUX_FACE *f = nux_face_of_te(te);
    // The ends come from the parameter curve and the surface, not from te->edge, because after a
    // twinning one edge of the pair has no 3D curve. P is the start in the direction the edge
    // runs.
    nux_eval1_0(d[0], te->pedge, a);
    nux_eval1_0(d[1], te->pedge, b);
    nux_eval2_0(a[0], a[1], f->srf, P);
    nux_eval2_0(b[0], b[1], f->srf, Q);
}

// The bound is a thousandth of the 1e-6 given to nux_te_twin_overlap, so a cut end that is merely
// within the joining tolerance fails.
void tovl_test_expect_at(const double *P, double x, double y, double z)
{
    EXPECT_NEAR(P[0], x, 1e-9);
    EXPECT_NEAR(P[1], y, 1e-9);
    EXPECT_NEAR(P[2], z, 1e-9);
}

// ---- Overlaps ----

TEST_F(NuxTovl, IdenticalEdgesBecomeOnePairAndTheExactOneKeepsTheCurve)
{
    struct Case {
        const char *what;
        double tol_a, tol_b;
        bool a_keeps;
    } cases[] = {
        {"both exact: A's piece keeps", 0.0, 0.0, true},
        {"only B exact", 1e-4, 0.0, false},
        {"only A exact", 0.0, 1e-4, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The unit squares lie side by side and share x = 1 for y from 0 to 1. A's right edge runs
        // up it and B's left edge runs down it, so the overlap is complete but opposite in
        // direction.
        HeldFace a(tovl_test_xy(0, 0, 1, 1)), b(tovl_test_xy(1, 0, 2, 1));
        NUX_TEDGE *A = tovl_test_te(a.f, 1), *B = tovl_test_te(b.f, 3);
        A->e_tol = c.tol_a;
        B->e_tol = c.tol_b;
        // Starting from -1 makes the later check for 0 prove that the call wrote err.
        int err = -1;
        ASSERT_EQ(nux_te_twin_overlap(A, B, 1e-6, &err), 1);
        EXPECT_EQ(err, 0);
        // A complete overlap needs no cut: both loops keep four edges and the twins are A and B
        // themselves.
        EXPECT_EQ(tovl_test_count(a.f), 4);
        EXPECT_EQ(tovl_test_count(b.f), 4);
        EXPECT_EQ(A->twin, B);
        EXPECT_EQ(B->twin, A);
        // Exactly one of the pair holds the 3D curve afterwards. At least one tolerance is zero in
        // each row, so the sum below equals the larger one: in the second row B keeps the curve
        // and A ends with 1e-4 + 0.
        NUX_TEDGE *keeper = c.a_keeps ? A : B, *giver = c.a_keeps ? B : A;
        EXPECT_TRUE(keeper->edge);
        EXPECT_FALSE(giver->edge);
        // The giver absorbed the keeper's tolerance.
        EXPECT_NEAR(giver->e_tol, std::fmax(c.tol_a + c.tol_b, 0.0), 1e-12);
        EXPECT_LT(nuxfacetest::te_rule_gap(A), 1e-9);
        EXPECT_LT(nuxfacetest::te_rule_gap(B), 1e-9);
    }
}

TEST_F(NuxTovl, EdgeInsideAnotherCutsItInThree)
{
    // B's left edge covers y from 0.25 to 0.75 of A's 0 to 1. A is cut at both values, which takes
    // its loop from 4 to 6 edges, while B lies wholly inside the overlap and stays in one piece.
    HeldFace a(tovl_test_xy(0, 0, 1, 1)), b(tovl_test_xy(1, 0.25, 2, 0.75));
    NUX_TEDGE *A = tovl_test_te(a.f, 1), *B = tovl_test_te(b.f, 3);
    int err = -1;
    ASSERT_EQ(nux_te_twin_overlap(A, B, 1e-6, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(tovl_test_count(a.f), 6);
    EXPECT_EQ(tovl_test_count(b.f), 4);
    // A remains the first piece in its running direction and the new pieces follow it in the ring,
    // so the twinned middle is A->next.
    NUX_TEDGE *mid = A->next;
    EXPECT_EQ(mid->twin, B);
    EXPECT_EQ(B->twin, mid);
    EXPECT_EQ(A->twin, nullptr);
    EXPECT_EQ(mid->next->twin, nullptr);
    double P[3], Q[3];
    tovl_test_ends(A, P, Q);
    tovl_test_expect_at(P, 1, 0, 0);
    tovl_test_expect_at(Q, 1, 0.25, 0);
    tovl_test_ends(mid, P, Q);
    tovl_test_expect_at(P, 1, 0.25, 0);
    tovl_test_expect_at(Q, 1, 0.75, 0);
    tovl_test_ends(mid->next, P, Q);
    tovl_test_expect_at(P, 1, 0.75, 0);
    tovl_test_expect_at(Q, 1, 1, 0);
    for (NUX_TEDGE *x : {A, mid, mid->next, B})
        EXPECT_LT(nuxfacetest::te_rule_gap(x), 1e-9);
    // One of the twins must hold the shared curve and not both; which one is left open here.
    EXPECT_TRUE((mid->edge != nullptr) != (B->edge != nullptr));
}

TEST_F(NuxTovl, PartialOverlapCutsBothEdges)
{
    // A covers y from 0 to 1 and B from 0.5 to 1.5, so they share 0.5 to 1. Each edge is cut once
    // and each loop grows from 4 to 5.
    HeldFace a(tovl_test_xy(0, 0, 1, 1)), b(tovl_test_xy(1, 0.5, 2, 1.5));
    NUX_TEDGE *A = tovl_test_te(a.f, 1), *B = tovl_test_te(b.f, 3);
    int err = -1;
    ASSERT_EQ(nux_te_twin_overlap(A, B, 1e-6, &err), 1);
    EXPECT_EQ(tovl_test_count(a.f), 5);
    EXPECT_EQ(tovl_test_count(b.f), 5);
    // A runs up and keeps [0, 0.5]; B runs down and keeps [1.5, 1].
    EXPECT_EQ(A->next->twin, B->next);
    // The original pointers keep the leading pieces, which lie outside the overlap in both running
    // directions, so they stay without a twin.
    EXPECT_EQ(A->twin, nullptr);
    EXPECT_EQ(B->twin, nullptr);
    double P[3], Q[3];
    tovl_test_ends(A->next, P, Q);
    tovl_test_expect_at(P, 1, 0.5, 0);
    tovl_test_expect_at(Q, 1, 1, 0);
    for (NUX_TEDGE *x : {A, A->next, B, B->next})
        EXPECT_LT(nuxfacetest::te_rule_gap(x), 1e-9);
}

TEST_F(NuxTovl, EdgesThatOnlyTouchAreLeftAlone)
{
    struct Case {
        const char *what;
        double O[3], U[3], V[3];
        double box[4];
        int te;
    } cases[] = {
        // B's left edge leaves A's right edge's start at 45 degrees.
        {"shared start, then apart", {0, 0, 0}, {1, 0, 0}, {0.7071067811865476, 0.7071067811865476, 0}, {1, 0, 2, 1}, 3},
        // B's bottom edge starts in the middle of A's right edge at a right angle.
        {"right angle", {1, 0.5, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1, 1}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeldFace a(tovl_test_xy(0, 0, 1, 1));
        // In the first row B's edge joins (1, 0, 0) and about (1.707, 0.707, 0), touching A only
        // at its start. In the second it runs from (1, 0.5, 0) to (2, 0.5, 0), touching A only at
        // its middle.
        HeldFace b(tovl_test_face(c.O, c.U, c.V, c.box[0], c.box[1], c.box[2], c.box[3]));
        ASSERT_TRUE(b.f);
        NUX_TEDGE *A = tovl_test_te(a.f, 1), *B = tovl_test_te(b.f, c.te);
        void *ea = A->edge, *eb = B->edge;
        int err = -1;
        // Finding no overlap is a normal result: the return is 0 and err is 0 too.
        EXPECT_EQ(nux_te_twin_overlap(A, B, 1e-6, &err), 0);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(tovl_test_count(a.f), 4);
        EXPECT_EQ(tovl_test_count(b.f), 4);
        EXPECT_EQ(A->edge, ea);
        EXPECT_EQ(B->edge, eb);
        EXPECT_EQ(A->twin, nullptr);
    }
}

// ---- Division data and cuts ----

TEST_F(NuxTovl, DivisionDataOfAPointOnTheEdge)
{
    HeldFace a(tovl_test_xy(0, 0, 1, 1));
    NUX_TEDGE *A = tovl_test_te(a.f, 1); // x = 1, running up
    double e[2];
    ASSERT_EQ(nux_domain(A->edge, e), 0);
    // The point is taken at 30 percent of whatever domain the edge has, so the test doesn't assume
    // that it is [0, 1].
    const double t = e[0] + 0.3 * (e[1] - e[0]);
    double X[3];
    nux_eval1_0(t, A->edge, X);
    const double T[3] = {0, 1, 0};
    double tp = 0, Po[3], To[3], uv[2], duv[2];
    int err = -1;
    ASSERT_EQ(nux_te_set_div_data(A, t, -1, 1e-6, X, T, &tp, Po, To, uv, duv, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(uv[0], 1.0, 1e-9);
    EXPECT_NEAR(uv[1], X[1], 1e-9);
    EXPECT_NEAR(To[1], -1.0, 1e-12); // sign -1 turns the tangent
    EXPECT_NEAR(duv[1], -1.0, 1e-9);
    // tp is a parameter of the pedge and need not equal t, so it is checked by evaluating the
    // pedge there and comparing the height.
    double w[2];
    nux_eval1_0(tp, A->pedge, w);
    EXPECT_NEAR(w[1], X[1], 1e-9);
    // A point off the edge has no data.
    const double off[3] = {1.1, X[1], 0};
    // This point is 0.1 away from the edge against a tolerance of 1e-6.
    EXPECT_EQ(nux_te_set_div_data(A, t, 1, 1e-6, off, T, &tp, Po, To, uv, duv, &err), 0);
    EXPECT_EQ(nux_te_set_div_data(nullptr, t, 1, 1e-6, X, T, &tp, Po, To, uv, duv, &err), 0);
}

TEST_F(NuxTovl, CutAtAPointSplitsTheEdgeInTwo)
{
    HeldFace a(tovl_test_xy(0, 0, 1, 1));
    NUX_TEDGE *A = tovl_test_te(a.f, 0); // y = 0, running along +x
    double e[2], pd[2];
    ASSERT_EQ(nux_domain(A->edge, e), 0);
    ASSERT_EQ(nux_domain(A->pedge, pd), 0);
    // The braces zero the record, which leaves the components not set below, such as the y and z
    // of the tangents, at 0.
    NUX_TE_SPLIT_REC r{};
    r.te = A;
    // Both parameters are taken at 40 percent of their own domains so that the 3D cut and the
    // parameter cut meet at (0.4, 0, 0).
    r.te_t = e[0] + 0.4 * (e[1] - e[0]);
    r.tp = pd[0] + 0.4 * (pd[1] - pd[0]);
    nux_eval1_0(r.te_t, A->edge, r.P);
    // On this face u = x and v = y, so the 3D point supplies the parameters directly.
    r.uv[0] = r.P[0];
    r.uv[1] = r.P[1];
    r.duv_in[0] = r.duv_out[0] = 1.0;
    r.T_in[0] = r.T_out[0] = 1.0;
    // Here 0 means success and 1 failure, unlike nux_te_twin_overlap, where 1 means that a pair
    // was made.
    EXPECT_EQ(nux_te_split_lr(&r), 0);
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(tovl_test_count(a.f), 5);
    double P[3], Q[3];
    tovl_test_ends(A, P, Q);
    tovl_test_expect_at(P, 0, 0, 0);
    tovl_test_expect_at(Q, 0.4, 0, 0);
    tovl_test_ends(A->next, P, Q);
    tovl_test_expect_at(P, 0.4, 0, 0);
    tovl_test_expect_at(Q, 1, 0, 0);
    EXPECT_LT(nuxfacetest::te_rule_gap(A), 1e-9);
    EXPECT_LT(nuxfacetest::te_rule_gap(A->next), 1e-9);
    EXPECT_EQ(nux_te_split_lr(nullptr), 1);
}

TEST_F(NuxTovl, FailedCutLeavesTheEdgeAsItWas)
{
    HeldFace a(tovl_test_xy(0, 0, 1, 1));
    NUX_TEDGE *A = tovl_test_te(a.f, 0);
    double e[2], pd[2];
    ASSERT_EQ(nux_domain(A->edge, e), 0);
    ASSERT_EQ(nux_domain(A->pedge, pd), 0);
    // Equal pointers alone would not show a curve that was bent in place, so nine samples of each
    // curve are kept as well, five numbers per sample: u, v, x, y, z.
    void *E = A->edge, *Pe = A->pedge;
    std::vector<double> before;
    for (int k = 0; k <= 8; ++k) {
        double w[3], X[3];
        nux_eval1_0(pd[0] + (pd[1] - pd[0]) * k / 8, A->pedge, w);
        nux_eval1_0(e[0] + (e[1] - e[0]) * k / 8, A->edge, X);
        before.insert(before.end(), {w[0], w[1], X[0], X[1], X[2]});
    }
    // The point lies off both curves and the 3D cut falls on the curve's
    // end: the curves would have to bend to the point before the cut fails.
    NUX_TE_SPLIT_REC r{};
    r.te = A;
    r.te_t = e[1];
    r.tp = pd[0] + 0.5 * (pd[1] - pd[0]);
    r.P[0] = 0.5;
    r.P[1] = 0.05;
    r.uv[0] = 0.5;
    r.uv[1] = 0.05;
    r.duv_in[0] = r.duv_out[0] = 1.0;
    r.T_in[0] = r.T_out[0] = 1.0;
    EXPECT_EQ(nux_te_split_lr(&r), 1);
    EXPECT_EQ(r.err, 1);
    EXPECT_EQ(A->edge, E);
    EXPECT_EQ(A->pedge, Pe);
    EXPECT_EQ(tovl_test_count(a.f), 4);
    for (int k = 0; k <= 8; ++k) {
        double w[3], X[3];
        nux_eval1_0(pd[0] + (pd[1] - pd[0]) * k / 8, A->pedge, w);
        nux_eval1_0(e[0] + (e[1] - e[0]) * k / 8, A->edge, X);
        const double got[5] = {w[0], w[1], X[0], X[1], X[2]};
        // The comparison is exact, so a curve that was bent and then bent back with rounding would
        // fail. Sample k starts at index 5 * k.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[i], before[static_cast<size_t>(5 * k + i)]) << k << " " << i;
    }
}

} // namespace
