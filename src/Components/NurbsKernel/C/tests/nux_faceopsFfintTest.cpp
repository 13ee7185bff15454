// Two trimmed faces intersected into trimming-edge data on each face:
// crossing planes, faces apart, contacts found only along boundaries, the
// tolerance floor and the null and failure answers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_ffint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "nux_faceTestUtil.h"
#include "nux_ffxTestUtil.h"

namespace {

using nuxfacetest::HeldFace;
using nux_ffxtestutil::ffxtu_plane;

struct NuxFfint : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<NUX_TEDL *> ffit_recs(NUX_TEDL *ring)
{
    std::vector<NUX_TEDL *> v;
    for (NUX_TEDL *r = ring; r; r = r->next == ring ? nullptr : r->next)
        v.push_back(r);
    return v;
}

// Both ends of a record's 3D edge.
void ffit_ends(NUX_TEDL *r, double *P0, double *P1)
{
    ASSERT_TRUE(r->te && r->te->edge);
    double d[2] = {0, 0};
    ASSERT_EQ(nux_domain(r->te->edge, d), 0);
    nux_eval1_0(d[0], r->te->edge, P0);
    nux_eval1_0(d[1], r->te->edge, P1);
}

// The record's edge runs along the segment from a to b (either way).
void ffit_expect_segment(NUX_TEDL *r, const double *a, const double *b, double tol)
{
    double P0[4], P1[4];
    ffit_ends(r, P0, P1);
    auto dist = [](const double *p, const double *q) {
        return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                         (p[2] - q[2]) * (p[2] - q[2]));
    };
    const double fwd = std::max(dist(P0, a), dist(P1, b)), bwd = std::max(dist(P0, b), dist(P1, a));
    EXPECT_LT(std::min(fwd, bwd), tol);
}

struct Rings {
    NUX_TEDL *a = nullptr, *b = nullptr;
    ~Rings()
    {
        nux_db_tedl(&a);
        nux_db_tedl(&b);
    }
};

// The unit square of z = 0 against the square x = 0.5, y in [y0, y0 + 1],
// z in [-0.5, 0.5]: they cross along x = 0.5, z = 0 where both reach, the
// whole of A's width, or up to B's end at y = 0.5 when B is moved down.
TEST_F(NuxFfint, CrossingPlanesGiveOneEdgeOnEachFace)
{
    const double O1[3] = {0, 0, 0}, U1[3] = {1, 0, 0}, V1[3] = {0, 1, 0};
    const double U2[3] = {0, 1, 0}, V2[3] = {0, 0, 1};
    struct Case {
        double y0, yend;
    };
    for (Case c : {Case{0.0, 1.0}, Case{-0.5, 0.5}})
        for (int type : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "y0 " << c.y0 << " type " << type);
            const double O2[3] = {0.5, c.y0, -0.5};
            HeldFace A(ffxtu_plane(O1, U1, V1)), B(ffxtu_plane(O2, U2, V2));
            Rings r;
            EXPECT_EQ(nux_ff_intersect(A.f, B.f, 1e-6, type, &r.a, &r.b), 0);
            const std::vector<NUX_TEDL *> ea = ffit_recs(r.a), eb = ffit_recs(r.b);
            ASSERT_EQ(ea.size(), 1u);
            ASSERT_EQ(eb.size(), 1u);
            const double p[3] = {0.5, 0, 0}, q[3] = {0.5, c.yend, 0};
            ffit_expect_segment(ea[0], p, q, 1e-5);
            ffit_expect_segment(eb[0], p, q, 1e-5);
            // Each edge's pedge maps onto its 3D edge through its face.
            EXPECT_LT(nuxfacetest::te_rule_gap(ea[0]->te), 1e-5);
            EXPECT_TRUE(ea[0]->te->pedge && eb[0]->te->pedge);
        }
}

TEST_F(NuxFfint, FacesApartGiveNothing)
{
    const double O1[3] = {0, 0, 0}, O2[3] = {0, 0, 1}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    // Crossing surfaces whose faces do not reach the line: x = 3.
    const double O3[3] = {3, 0, -1}, U3[3] = {0, 1, 0}, V3[3] = {0, 0, 2};
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        HeldFace A(ffxtu_plane(O1, U, V)), B(ffxtu_plane(O2, U, V)), C(ffxtu_plane(O3, U3, V3));
        Rings r;
        EXPECT_EQ(nux_ff_intersect(A.f, B.f, 1e-6, type, &r.a, &r.b), 0);
        EXPECT_EQ(r.a, nullptr);
        EXPECT_EQ(r.b, nullptr);
        EXPECT_EQ(nux_ff_intersect(A.f, C.f, 1e-6, type, &r.a, &r.b), 0);
        EXPECT_EQ(r.a, nullptr);
        EXPECT_EQ(r.b, nullptr);
    }
}

// Two overlapping squares of one plane: the surfaces' overlap is not a
// curve, so the contacts come from the boundary edges lying on the other
// face, except with type 2.
TEST_F(NuxFfint, ContactsAlongBoundariesComeFromTheEdgePass)
{
    const double O1[3] = {0, 0, 0}, O2[3] = {0.5, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        HeldFace A(ffxtu_plane(O1, U, V)), B(ffxtu_plane(O2, U, V));
        Rings r;
        nux_ff_intersect(A.f, B.f, 1e-6, type, &r.a, &r.b);
        if (type == 2) {
            EXPECT_EQ(r.a, nullptr);
            EXPECT_EQ(r.b, nullptr);
            continue;
        }
        EXPECT_FALSE(ffit_recs(r.a).empty());
        EXPECT_FALSE(ffit_recs(r.b).empty());
        for (NUX_TEDL *e : ffit_recs(r.a)) {
            double P0[4], P1[4];
            ffit_ends(e, P0, P1);
            // Every piece lies in the overlap x in [0.5, 1].
            for (const double *P : {P0, P1}) {
                EXPECT_NEAR(P[2], 0.0, 1e-6);
                EXPECT_GE(P[0], 0.5 - 1e-5);
                EXPECT_LE(P[0], 1.0 + 1e-5);
            }
        }
    }
}

// A tolerance under the distance tolerance is raised to it: a negative
// one still gives the crossing.
TEST_F(NuxFfint, ATinyOrNegativeToleranceWorksAtTheDistanceTolerance)
{
    const double O1[3] = {0, 0, 0}, U1[3] = {1, 0, 0}, V1[3] = {0, 1, 0};
    const double O2[3] = {0.5, 0, -0.5}, U2[3] = {0, 1, 0}, V2[3] = {0, 0, 1};
    for (double tol : {0.0, -1.0}) {
        SCOPED_TRACE(tol);
        HeldFace A(ffxtu_plane(O1, U1, V1)), B(ffxtu_plane(O2, U2, V2));
        Rings r;
        EXPECT_EQ(nux_ff_intersect(A.f, B.f, tol, 0, &r.a, &r.b), 0);
        EXPECT_EQ(ffit_recs(r.a).size(), 1u);
        EXPECT_EQ(ffit_recs(r.b).size(), 1u);
    }
}

TEST_F(NuxFfint, ANullFaceGivesZeroAndEmptyRings)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    HeldFace A(ffxtu_plane(O, U, V));
    NUX_TEDL dummy{};
    for (int which = 0; which < 3; ++which) {
        NUX_TEDL *ra = &dummy, *rb = &dummy;
        EXPECT_EQ(nux_ff_intersect(which & 1 ? A.f : nullptr, which & 2 ? A.f : nullptr, 1e-6, 0, &ra, &rb), 0);
        EXPECT_EQ(ra, nullptr);
        EXPECT_EQ(rb, nullptr);
    }
}

} // namespace
