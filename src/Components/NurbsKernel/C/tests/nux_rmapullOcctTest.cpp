// The curve pullback against OpenCASCADE's projection of 3D curves into a
// surface's parameter plane: random curves over the sphere, cylinder,
// torus and bicubic of the mapping tests (64-bit builds only).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "nux_cvTestUtil.h"
#include "nux_rmaTestUtil.h"
#include "nux_srfTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include "nux_srfOcctUtil.h"
#include <Geom2d_Curve.hxx>
#include <GeomProjLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

namespace {

struct NuxRmapullOcct : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// A non-rational 3D kernel spline as an OpenCASCADE B-spline curve (the
// kernel keeps one end knot fewer at each end).
Handle(Geom_BSplineCurve) rmapullocct_curve(NUX_SPLINE *bs)
{
    std::vector<double> flat = nuxcvtest::knots(bs);
    flat.insert(flat.begin(), flat.front());
    flat.push_back(flat.back());
    std::vector<double> val;
    std::vector<int> mult;
    for (double x : flat) {
        if (!val.empty() && val.back() == x) {
            ++mult.back();
        } else {
            val.push_back(x);
            mult.push_back(1);
        }
    }
    TColStd_Array1OfReal k(1, static_cast<int>(val.size()));
    TColStd_Array1OfInteger m(1, static_cast<int>(val.size()));
    for (size_t i = 0; i < val.size(); ++i) {
        k.SetValue(static_cast<int>(i) + 1, val[i]);
        m.SetValue(static_cast<int>(i) + 1, mult[i]);
    }
    const int n = nuxcvtest::ncp(bs);
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; ++i) {
        const std::vector<double> p = nuxcvtest::cpoint(bs, i);
        poles.SetValue(i + 1, gp_Pnt(p[0], p[1], p[2]));
    }
    return new Geom_BSplineCurve(poles, k, m, bs->m);
}

TEST_F(NuxRmapullOcct, ParameterCurvesAgreeWithOpenCascadeProjection)
{
    nuxrmatest::FourSurfaces four;
    nuxtest::Rng rng(1602);
    const double tol = 1e-6;
    for (const auto &s : four.all) {
        ASSERT_NE(s.s, nullptr) << s.name;
        Handle(Geom_BSplineSurface) occ_srf = nuxtest::occt_bspline_surface(s.s);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(k));
            // A 3D curve on the surface: the image of a random (u, v) cubic.
            nuxtest::Spline src(nuxrmatest::random_uv_cubic(s.s, rng));
            NUX_SPLINE *c3 = nullptr;
            ASSERT_EQ(rma_pushforward(src.p, s.s, 0.0, nullptr, nullptr, 3.0, nullptr, nullptr, 1e-7, 12, &c3), 0);
            nuxtest::Spline crv(c3);
            NUX_SPLINE *pc = nullptr;
            ASSERT_EQ(rma_pullback(s.s, crv.p, 0.0, nullptr, nullptr, 3.0, nullptr, nullptr, tol, 10, &pc), 0);
            nuxtest::Spline held(pc);

            double occ_tol = tol;
            Handle(Geom2d_Curve) occ_pc =
                GeomProjLib::Curve2d(rmapullocct_curve(crv.p), 0.0, 3.0, occ_srf, occ_tol);
            ASSERT_FALSE(occ_pc.IsNull());
            // Every point of the oracle's curve lies on ours: mapped onto the
            // surface, within both tolerances of our curve's image.
            double worst = 0.0;
            for (int i = 0; i <= 60; ++i) {
                const double t = occ_pc->FirstParameter() + (occ_pc->LastParameter() - occ_pc->FirstParameter()) * i / 60.0;
                const gp_Pnt2d q = occ_pc->Value(t);
                const double uv_occ[2] = {q.X(), q.Y()};
                double tp = 0.0, uv[2], A[3], B[3];
                ASSERT_EQ(rma_clspt_crv(pc, uv_occ, 0, &tp), 0);
                nux_eval1_0(tp, pc, uv);
                nux_eval2_0(uv_occ[0], uv_occ[1], s.s, A);
                nux_eval2_0(uv[0], uv[1], s.s, B);
                worst = std::fmax(worst, nuxtest::dist(A, B, 3));
            }
            EXPECT_LT(worst, 2.0 * (tol + occ_tol) + 1e-7);
            // Both start where the 3D curve starts.
            double a[2], pd[2];
            nux_domain(pc, pd);
            nux_eval1_0(pd[0], pc, a);
            const gp_Pnt2d q0 = occ_pc->Value(occ_pc->FirstParameter());
            EXPECT_LT(std::hypot(a[0] - q0.X(), a[1] - q0.Y()), 1e-4);
        }
    }
}

} // namespace

#endif // KR_HAVE_OCCT_ALGO
