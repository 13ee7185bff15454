// Procedural interface: splines projected onto surfaces along a direction
// or the normals, pieces on the surface kept and pieces along the
// direction dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiproj.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "nux_faceTestUtil.h"
#include "nux_rmaTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

class NuxiProj : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

NUX_SPLINE *nuxiprojT_line(double x0, double y0, double z0, double x1, double y1, double z1)
{
    const double a[3] = {x0, y0, z0}, b[3] = {x1, y1, z1};
    return nux_bs_line_2pt(a, b, 3);
}

void nuxiprojT_ends(void *c, double *A, double *B)
{
    double d[2];
    nux_domain(c, d);
    nux_eval1_0(d[0], c, A);
    nux_eval1_0(d[1], c, B);
}

// A spline lying on the plane comes back as itself and as its p-curve;
// the direction is normalised in place.
TEST_F(NuxiProj, SplineOnTheSurfaceProjectsToItself)
{
    nuxtest::HeldSrf plane(nuxfacetest::plane(0, 1, 0, 1));
    nuxtest::Spline s(nuxiprojT_line(0.2, 0.2, 0, 0.8, 0.6, 0));
    double dir[3] = {0, 0, -2};
    NUX_LIST *pc = nullptr, *c3 = nullptr;
    ASSERT_EQ(NUXI_projectCurveVector(plane.s, s.get(), 0.0, dir, 0, &pc, &c3), 0);
    EXPECT_DOUBLE_EQ(dir[2], -1.0);
    ASSERT_NE(pc, nullptr);
    ASSERT_NE(c3, nullptr);
    ASSERT_EQ(c3->length, 1);
    ASSERT_EQ(pc->length, 1);
    double A[3], B[3], uvA[3], uvB[3];
    nuxiprojT_ends(c3->link0->ob, A, B);
    EXPECT_NEAR(A[0], 0.2, 1e-9);
    EXPECT_NEAR(B[0], 0.8, 1e-9);
    EXPECT_NEAR(B[1], 0.6, 1e-9);
    nuxiprojT_ends(pc->link0->ob, uvA, uvB);
    EXPECT_NEAR(uvA[0], 0.2, 1e-3);
    EXPECT_NEAR(uvA[1], 0.2, 1e-3);
    EXPECT_NEAR(uvB[0], 0.8, 1e-3);
    EXPECT_NEAR(uvB[1], 0.6, 1e-3);
    nux_delete(&pc);
    nux_delete(&c3);
    // Only 3D curves asked for: no p-curve list is made.
    double down[3] = {0, 0, -1};
    ASSERT_EQ(NUXI_projectCurveVector(plane.s, s.get(), 0.0, down, 0, nullptr, &c3), 0);
    EXPECT_EQ(c3->length, 1);
    nux_delete(&c3);
    // The input is untouched.
    nuxiprojT_ends(s.get(), A, B);
    EXPECT_DOUBLE_EQ(B[1], 0.6);
}

// A straight piece along the direction has nothing to project: the
// requested lists are never made.
TEST_F(NuxiProj, PiecesAlongTheDirectionAreDropped)
{
    nuxtest::HeldSrf plane(nuxfacetest::plane(0, 1, 0, 1));
    nuxtest::Spline up(nuxiprojT_line(0.5, 0.5, 1, 0.5, 0.5, 2));
    double dir[3] = {0, 0, 1};
    NUX_LIST *pc = reinterpret_cast<NUX_LIST *>(&dir), *c3 = reinterpret_cast<NUX_LIST *>(&dir);
    EXPECT_EQ(NUXI_projectCurveVector(plane.s, up.get(), 0.0, dir, 1, &pc, &c3), -2);
    EXPECT_EQ(pc, nullptr);
    EXPECT_EQ(c3, nullptr);
}

// A line half a unit above the plane is extruded down and cut with the
// target: its shadow comes back, with length 0 reaching across the
// target's box, and for a face target the same through the face/face cut.
// A piece beside the face's square (but over the surface) is cut off.
TEST_F(NuxiProj, PiecesOffTheTargetProjectThroughTheirExtrusion)
{
    for (bool face : {false, true}) {
        for (double length : {0.0, 2.0}) {
            SCOPED_TRACE(std::string(face ? "face " : "surface ") + std::to_string(length));
            NUX_SURFACE *pl = nuxfacetest::plane(0, 1, 0, 1);
            nuxfacetest::HeldFace F(face ? nux_face_srf(pl) : nullptr);
            nuxtest::HeldSrf own(face ? nullptr : pl);
            void *target = face ? static_cast<void *>(F.f) : pl;
            nuxtest::Spline s(nuxiprojT_line(0.2, 0.2, 0.5, 0.8, 0.6, 0.5));
            double dir[3] = {0, 0, -1};
            NUX_LIST *pc = nullptr, *c3 = nullptr;
            ASSERT_EQ(NUXI_projectCurveVector(target, s.get(), length, dir, 0, &pc, &c3), 0);
            ASSERT_NE(pc, nullptr);
            ASSERT_NE(c3, nullptr);
            ASSERT_EQ(c3->length, 1);
            ASSERT_EQ(pc->length, 1);
            double S[3], E[3];
            nuxiprojT_ends(c3->link0->ob, S, E);
            const double a[3] = {0.2, 0.2, 0.0}, b[3] = {0.8, 0.6, 0.0};
            EXPECT_LT(std::min(std::max(nuxtest::dist(S, a, 3), nuxtest::dist(E, b, 3)),
                               std::max(nuxtest::dist(S, b, 3), nuxtest::dist(E, a, 3))),
                      1e-4);
            nuxiprojT_ends(pc->link0->ob, S, E);
            EXPECT_LT(std::min(std::max(nuxtest::dist(S, a, 2), nuxtest::dist(E, b, 2)),
                               std::max(nuxtest::dist(S, b, 2), nuxtest::dist(E, a, 2))),
                      1e-4);
            nux_delete(&pc);
            nux_delete(&c3);
            // Upwards (only one way) the line misses: no list is made.
            double up[3] = {0, 0, 1};
            EXPECT_EQ(NUXI_projectCurveVector(target, s.get(), length, up, 0, nullptr, &c3), -2);
            EXPECT_EQ(c3, nullptr);
            // Both ways it finds the plane again.
            ASSERT_EQ(NUXI_projectCurveVector(target, s.get(), length, up, 1, nullptr, &c3), 0);
            EXPECT_EQ(c3->length, 1);
            nux_delete(&c3);
        }
    }
}

TEST_F(NuxiProj, TargetsMustBeSurfacesOrFaces)
{
    nuxtest::HeldSrf plane(nuxfacetest::plane(0, 1, 0, 1));
    nuxtest::Spline s(nuxiprojT_line(0.2, 0.2, 0.5, 0.8, 0.6, 0.5));
    double dir[3] = {0, 0, -1}, zero[3] = {0, 0, 0};
    NUX_LIST *pc = nullptr, *c3 = nullptr;
    EXPECT_EQ(NUXI_projectCurveVector(s.get(), s.get(), 0.0, dir, 0, &pc, &c3), -1);
    EXPECT_EQ(NUXI_projectCurveVector(plane.s, s.get(), 0.0, zero, 0, &pc, &c3), -1);
    EXPECT_EQ(NUXI_projectCurveNormal(s.get(), s.get(), &pc, &c3), -2);
    EXPECT_EQ(NUXI_projectCurveNormal(nullptr, s.get(), &pc, &c3), -1);
    EXPECT_EQ(pc, nullptr);
    EXPECT_EQ(c3, nullptr);
}

// Along the normals onto the plane z = 0 over [0, 4]^2, a line at height 1
// running past the plane's side at u = 4: the p-curve is its image up to
// the side. A surface's 3D curves are pushed forward from the p-curves (on
// the plane); a face keeps the given pieces of the spline (at height 1).
TEST_F(NuxiProj, NormalProjectionOntoASurfaceAndOntoAFace)
{
    const double A[2] = {0.5, 1.0}, B[2] = {4.0, 2.0};
    for (bool face : {false, true}) {
        SCOPED_TRACE(face ? "face" : "surface");
        NUX_SURFACE *pl = nuxfacetest::plane(0, 4, 0, 4);
        nuxfacetest::HeldFace F(face ? nux_face_srf(pl) : nullptr);
        nuxtest::HeldSrf own(face ? nullptr : pl);
        nuxtest::Spline s(nuxiprojT_line(0.5, 1.0, 1.0, 6.0, 1.0 + 5.5 / 3.5, 1.0));
        NUX_LIST *pc = nullptr, *c3 = nullptr;
        ASSERT_EQ(0, NUXI_projectCurveNormal(face ? static_cast<void *>(F.f) : pl, s.get(), &pc, &c3));
        ASSERT_NE(nullptr, pc);
        ASSERT_NE(nullptr, c3);
        ASSERT_EQ(1, pc->length);
        ASSERT_EQ(1, c3->length);
        double P[3], Q[3], S[3], E[3];
        nuxiprojT_ends(pc->link0->ob, P, Q);
        EXPECT_NEAR(0.0, nuxtest::dist(P, A, 2), 1e-3);
        EXPECT_NEAR(0.0, nuxtest::dist(Q, B, 2), 1e-3);
        nuxiprojT_ends(c3->link0->ob, S, E);
        const double z = face ? 1.0 : 0.0;
        EXPECT_NEAR(z, S[2], 1e-3);
        EXPECT_NEAR(z, E[2], 1e-3);
        EXPECT_NEAR(0.0, nuxtest::dist(S, A, 2), 1e-3);
        EXPECT_NEAR(0.0, nuxtest::dist(E, B, 2), 1e-3);
        for (NUX_LIST *l : {pc, c3})
            nux_delete(&l); // with their members
    }
}

// Arcs of circles on a sphere running by its pole, past it and ending next
// to it, projected onto the sphere along its normals and along a direction:
// the pcurves of the pieces on the sphere left its domain (three of the four
// arcs along a direction). Each keeps within the fitting tolerance of the
// circle (closed form) inside the domain.
TEST_F(NuxiProj, CurvesByASpheresPoleKeepTheirPCurves)
{
    double tol = 0.0;
    NUXI_getFittingTolerance(&tol);
    for (double delta : {1e-4, 0.004})
        for (int ending = 0; ending < 2; ++ending)
            for (int along = 0; along < 2; ++along) {
                SCOPED_TRACE(testing::Message() << "delta " << delta << " ending " << ending << " along " << along);
                nuxrmatest::PoleCircle c(delta);
                nuxtest::Spline arc(c.arc(ending != 0));
                ASSERT_TRUE(arc);
                NUX_LIST *pc = nullptr;
                double dir[3] = {c.Q[0], c.Q[1], c.Q[2]};
                ASSERT_EQ(along ? NUXI_projectCurveVector(c.sph.s, arc.get(), 0.0, dir, 0, &pc, nullptr)
                                : NUXI_projectCurveNormal(c.sph.s, arc.get(), &pc, nullptr),
                          0);
                ASSERT_NE(pc, nullptr);
                EXPECT_GE(pc->length, 1);
                int n = 0;
                for (NUX_LINK *l = pc->link0; l && n < pc->length; l = l->next, ++n) {
                    const double g = c.gap(static_cast<NUX_SPLINE *>(l->ob));
                    EXPECT_GE(g, 0.0) << "left the domain";
                    EXPECT_LE(g, tol);
                }
                nux_delete(&pc);
            }
}

} // namespace
