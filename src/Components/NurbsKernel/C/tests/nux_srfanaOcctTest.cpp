// The analytic builders against OpenCASCADE's analytic surfaces of the
// same shapes, and principal curvatures against its local properties
// (64-bit tests only: OpenCASCADE is the oracle here, never linked into the
// kernel).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "nux_srfTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include "nux_srfOcctUtil.h"
#include <ElSLib.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax3.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>

using nuxtest::HeldSrf;

namespace {

// Distance of a point from an analytic OpenCASCADE shape: its own
// parameters of the point and the point there.
template <class Shape> double srfocc_dist(const Shape &shape, const double *P)
{
    const gp_Pnt p(P[0], P[1], P[2]);
    double u = 0, v = 0;
    ElSLib::Parameters(shape, p, u, v);
    return ElSLib::Value(u, v, shape).Distance(p);
}

// Largest distance over a grid of the surface's domain.
template <class Shape> double srfocc_max_dist(NUX_SURFACE *s, const Shape &shape)
{
    // srf_domain fills d as u start, v start, u end, v end. The 13 by 13 grid includes the
    // borders, so poles and closing seams are sampled as well.
    double d[4], worst = 0.0;
    nuxtest::srf_domain(s, d);
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) {
            double P[3];
            nux_eval_srf_0(d[0] + (d[2] - d[0]) * i / 12.0, d[1] + (d[3] - d[1]) * j / 12.0, s, P);
            worst = std::fmax(worst, srfocc_dist(shape, P));
        }
    return worst;
}

} // namespace

class NuxSrfAnaOcct : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfAnaOcct, BuildersLieOnTheAnalyticShapes)
{
    int st = 0;
    const double C[3] = {0.5, -1.0, 2.0};
    HeldSrf sph(nux_srf_sph(C, 1.5, &st));
    ASSERT_NE(sph.s, nullptr);
    // Only the main axis is given and OpenCASCADE picks the X direction. A rotation about the axis
    // does not change the distance, so the builder's own starting angle need not match.
    EXPECT_LT(srfocc_max_dist(sph.s, gp_Sphere(gp_Ax3(gp_Pnt(0.5, -1.0, 2.0), gp::DZ()), 1.5)), 1e-12);

    const double P0[3] = {0.5, 0, 0}, P1[3] = {-0.5, 0, 0};
    HeldSrf cyl(nux_srf_cyl(P0, P1, 0.025, &st));
    ASSERT_NE(cyl.s, nullptr);
    // The axis runs from P0 towards P1, which is -x. The reference cylinder has no ends, so radius
    // and axis are checked here and the length is not.
    EXPECT_LT(srfocc_max_dist(cyl.s, gp_Cylinder(gp_Ax3(gp_Pnt(0.5, 0, 0), -gp::DX()), 0.025)), 1e-12);

    // A cone from radius 2 at the origin to 1 at z = 3: half-angle atan(1/3).
    const double A[3] = {0, 0, 0}, B[3] = {0, 0, 3};
    HeldSrf cne(nux_srf_cne(A, B, 2.0, 1.0, &st));
    ASSERT_NE(cne.s, nullptr);
    // The angle is negative because the radius shrinks along +z: at z = 3 it is 2 - 3 * (1/3) = 1.
    EXPECT_LT(srfocc_max_dist(cne.s, gp_Cone(gp_Ax3(gp::Origin(), gp::DZ()), -std::atan(1.0 / 3.0), 2.0)), 1e-12);

    // The axis direction has length sqrt(2). gp_Dir normalises its copy, so the two tori agree
    // only if the builder does not let that length affect the shape.
    double D[3] = {1, 1, 0};
    const double T[3] = {1, 2, 3};
    HeldSrf tor(nux_srf_tor(T, D, 3.0, 0.75, &st));
    ASSERT_NE(tor.s, nullptr);
    const gp_Ax3 tax(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 0));
    EXPECT_LT(srfocc_max_dist(tor.s, gp_Torus(tax, 3.0, 0.75)), 1e-12);

    const double Z[3] = {0, 0, 1}, R[3] = {2, 1, 0};
    // Both segments are compared with the complete sphere and torus, so the limits passed here are
    // exercised but not verified. R is not of unit length either.
    HeldSrf seg(nux_srf_sph_seg(A, 2.0, Z, R, 0.3, 2.0, -1.0, 2.5, &st));
    ASSERT_NE(seg.s, nullptr);
    EXPECT_LT(srfocc_max_dist(seg.s, gp_Sphere(gp_Ax3(gp::Origin(), gp::DZ()), 2.0)), 1e-12);
    HeldSrf tseg(nux_srf_tor_seg(A, Z, 4.0, 1.0, R, 0.2, 4.0, -2.0, 1.0, &st));
    ASSERT_NE(tseg.s, nullptr);
    EXPECT_LT(srfocc_max_dist(tseg.s, gp_Torus(gp_Ax3(gp::Origin(), gp::DZ()), 4.0, 1.0)), 1e-12);
}

TEST_F(NuxSrfAnaOcct, PrincipalCurvaturesAgree)
{
    // A wavy bicubic of 4 x 3 spans and the rational sphere.
    HeldSrf wavy(nuxtest::grid_surface(3, 3, 4, 3, 3, {0, 0, 0, 1, 2, 3, 4, 4, 4}, {0, 0, 0, 1, 2, 3, 3, 3}, 0,
                                       [](int i, int j, double *P) {
                                           P[0] = i;
                                           P[1] = j + 0.2 * std::sin(1.3 * i);
                                           P[2] = 0.4 * std::sin(i + 2.0 * j) + 0.1 * i * j;
                                       }));
    const double C[3] = {0, 0, 0};
    int st = 0;
    HeldSrf sph(nux_srf_sph(C, 2.0, &st));
    for (NUX_SURFACE *s : {wavy.s, sph.s}) {
        // The converted surface has to keep the parameterisation, because both sides are evaluated
        // at the same (u, v). The point comparison in the loop confirms this before curvatures are
        // compared.
        Handle(Geom_BSplineSurface) occ = nuxtest::occt_bspline_surface(s);
        double d[4];
        nuxtest::srf_domain(s, d);
        // The fixed seed is set again for each surface, so every run and both surfaces use the
        // same 40 fractions. Unsigned overflow wraps by definition, which the generator depends
        // on.
        unsigned seed = 7;
        for (int n = 0; n < 40; ++n) {
            seed = seed * 1103515245u + 12345u;
            // The low 8 bits are dropped because they repeat quickly in a generator taken modulo a
            // power of two. The result lies in [0, 1) in steps of 0.0001.
            const double a = ((seed >> 8) % 10000) / 10000.0;
            seed = seed * 1103515245u + 12345u;
            const double b = 0.05 + 0.9 * ((seed >> 8) % 10000) / 10000.0; // away from the poles
            const double u = d[0] + (d[2] - d[0]) * a, v = d[1] + (d[3] - d[1]) * b;
            double P[3];
            nux_eval_srf_0(u, v, s, P);
            // Order 2 is requested because curvature needs second derivatives.
            GeomLProp_SLProps props(occ, u, v, 2, 1e-12);
            ASSERT_TRUE(props.IsCurvatureDefined());
            EXPECT_LT(props.Value().Distance(gp_Pnt(P[0], P[1], P[2])), 1e-12);
            double k[2];
            int err = 0;
            nux_curva_srf(s, u, v, k, nullptr, nullptr, nullptr, nullptr, &err);
            ASSERT_EQ(err, 0);
            // The two curvatures are sorted first, so the test does not depend on the order in
            // which nux_curva_srf stores them. Signs are kept, so both sides must also agree on
            // the direction of the normal.
            const double lo = std::fmin(k[0], k[1]), hi = std::fmax(k[0], k[1]);
            EXPECT_NEAR(lo, props.MinCurvature(), 1e-9) << u << " " << v;
            EXPECT_NEAR(hi, props.MaxCurvature(), 1e-9) << u << " " << v;
        }
    }
}

#endif
