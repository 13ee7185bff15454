// Joining faces along overlapping free edges: twins with one 3D curve, an
// edge cut to match a shorter one, the test-only count, and the vertex
// true-up with its tolerances and its limit of edges at a vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fjoin.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_tss_shTestUtil.h"

namespace {

using nuxfacetest::HeldFace;

// Plane face over [x0, x1] x [y0, y1] at height z; natural boundary
// bottom, right, top, left from te0.
NUX_FACE *join_square(double x0, double x1, double y0, double y1, double z = 0.0)
{
    return nux_face_srf(nuxtest::grid_surface(1, 1, 1, 1, 3, {x0, x1}, {y0, y1}, 0, [&](int i, int j, double *P) {
        P[0] = i ? x1 : x0;
        P[1] = j ? y1 : y0;
        P[2] = z;
    }));
}

std::vector<NUX_TEDGE *> join_edges(NUX_FACE *f)
{
    return nuxtssshtest::edges_of(f);
}

TEST(JoinFaces, SharedSideBecomesOneTwinPair)
{
    HeldFace a(join_square(0, 1, 0, 1)), b(join_square(1, 2, 0, 1));
    NUX_TEDGE *ra = a.f->ob->te0->next, *lb = b.f->ob->te0->prev;
    double dev = 0.0;
    // The test-only count changes nothing.
    EXPECT_EQ(rma_join_face_face(a.f, b.f, 1e-6, 1e-6, 0, 3, 1, &dev, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ra->twin, nullptr);
    EXPECT_NE(lb->edge, nullptr);
    EXPECT_EQ(join_edges(a.f).size(), 4u);

    EXPECT_EQ(rma_join_face_face(a.f, b.f, 1e-6, 1e-6, 0, 3, 0, &dev, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ra->twin, lb);
    EXPECT_EQ(lb->twin, ra);
    // Equal tolerances: the first face keeps the 3D curve.
    EXPECT_NE(ra->edge, nullptr);
    EXPECT_EQ(lb->edge, nullptr);
    EXPECT_EQ(lb->revedge, 1); // same orientation: they run against each other
    EXPECT_LT(nuxfacetest::te_rule_gap(lb), 1e-12);
    EXPECT_LT(nuxfacetest::te_rule_gap(ra), 1e-12);
    EXPECT_LT(dev, 1e-9);
    // Joined edges are no longer free.
    EXPECT_EQ(rma_join_face_face(a.f, b.f, 1e-6, 1e-6, 0, 3, 0, &dev, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(JoinFaces, SmallerToleranceKeepsTheCurve)
{
    HeldFace a(join_square(0, 1, 0, 1)), b(join_square(1, 2, 0, 1));
    NUX_TEDGE *ra = a.f->ob->te0->next, *lb = b.f->ob->te0->prev;
    ra->e_tol = 1e-7;
    EXPECT_EQ(rma_join_face_face(a.f, b.f, 1e-6, 1e-6, 1, 3, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ra->edge, nullptr);
    EXPECT_NE(lb->edge, nullptr);
    EXPECT_EQ(ra->revedge, 1);
    EXPECT_LT(nuxfacetest::te_rule_gap(ra), 1e-12);
}

int join_splits = 0;
void join_split_hook(void *, NUX_TEDGE *) { ++join_splits; }

TEST(JoinFaces, LongerEdgeIsCutInThree)
{
    HeldFace a(join_square(0, 1, 0, 1)), b(join_square(1, 2, 0.25, 0.75));
    NUX_TEDGE *lb = b.f->ob->te0->prev;
    join_splits = 0;
    EXPECT_EQ(rma_join_face_face(a.f, b.f, 1e-6, 1e-6, 0, 3, 0, nullptr, nullptr, nullptr, join_split_hook, nullptr),
              1);
    EXPECT_EQ(join_splits, 1);
    const auto ea = join_edges(a.f);
    ASSERT_EQ(ea.size(), 6u); // the right side in three pieces
    int twinned = 0;
    for (NUX_TEDGE *te : ea) {
        EXPECT_LT(nuxfacetest::te_rule_gap(te), 1e-9);
        if (te->twin) {
            ++twinned;
            EXPECT_EQ(te->twin, lb);
        }
    }
    EXPECT_EQ(twinned, 1);
    EXPECT_LT(nuxfacetest::te_rule_gap(lb), 1e-9);
    // The loop still closes: each piece starts where the one before ends.
    for (size_t k = 0; k < ea.size(); ++k) {
        double d0[2], d1[2], P[2], Q[2];
        nux_domain(ea[k]->pedge, d0);
        nux_domain(ea[(k + 1) % ea.size()]->pedge, d1);
        nux_eval1_0(d0[1], ea[k]->pedge, P);
        nux_eval1_0(d1[0], ea[(k + 1) % ea.size()]->pedge, Q);
        EXPECT_LT(std::hypot(P[0] - Q[0], P[1] - Q[1]), 1e-12) << k;
    }
}

// A vertex whose only exact edge sets its place: the other face's pedge,
// 1e-4 away on its surface, gets tolerances summing to 1.05e-4.
TEST(JoinFaces, VertexGapWidensTolerances)
{
    HeldFace a(join_square(0, 1, 0, 1)), b(join_square(1, 2, 0, 1));
    ASSERT_EQ(rma_join_face_face(a.f, b.f, 1e-6, 1e-6, 0, 3, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    NUX_TEDGE *ra = a.f->ob->te0->next, *lb = b.f->ob->te0->prev;
    // b's surface lifted by 1e-4; the bottoms are inexact.
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(b.f->srf);
    NUX_SNODE *row = s->node0;
    for (int j = 0; j < s->nv + s->mv; ++j, row = row->vnext) {
        NUX_SNODE *n = row;
        for (int i = 0; i < s->nu + s->mu; ++i, n = n->unext)
            n->Pw[2] += 1e-4;
    }
    a.f->ob->te0->e_tol = 1e-3;
    b.f->ob->te0->e_tol = 1e-3;
    EXPECT_EQ(rma_true_up_vertex(ra, -1), 4);
    EXPECT_EQ(ra->e_tol, 0.0);
    EXPECT_EQ(ra->pe_tol, 0.0);
    EXPECT_GE(lb->e_tol + lb->pe_tol, 1.05e-4 * (1 - 1e-9));
    EXPECT_LE(lb->e_tol + lb->pe_tol, 1.1e-4);
    // b's bottom edge now starts at the vertex itself.
    double d[2], P[3];
    nux_domain(b.f->ob->te0->edge, d);
    nux_eval1_0(d[0], b.f->ob->te0->edge, P);
    EXPECT_NEAR(P[2], 0.0, 1e-15);
}

// A closed fan of n parallelograms round the origin, each joined to the
// next: 2 n trimming edges meet there.
TEST(JoinFaces, AtMostSixtyFourEdgesAtAVertex)
{
    for (int n : {32, 33}) {
        SCOPED_TRACE(n);
        std::vector<HeldFace *> fan;
        for (int k = 0; k < n; ++k) {
            const double a0 = 2 * M_PI * k / n, a1 = 2 * M_PI * (k + 1) / n;
            const double A[2] = {std::cos(a0), std::sin(a0)}, B[2] = {std::cos(a1), std::sin(a1)};
            fan.push_back(new HeldFace(nux_face_srf(
                nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double *P) {
                    P[0] = i * A[0] + j * B[0];
                    P[1] = i * A[1] + j * B[1];
                    P[2] = 0.0;
                }))));
        }
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(rma_join_face_face(fan[k]->f, fan[(k + 1) % n]->f, 1e-6, 1e-6, 0, 3, 0, nullptr, nullptr,
                                         nullptr, nullptr, nullptr),
                      1)
                << k;
        EXPECT_EQ(rma_true_up_vertex(fan[0]->f->ob->te0, -1), n == 32 ? 64 : -1);
        for (HeldFace *f : fan)
            delete f;
    }
}

} // namespace
