// Curve/surface crossings of random multi-span cubics against planes,
// cylinders, cones, spheres, tori and random bicubic B-spline surfaces
// agree with OpenCASCADE's curve/surface intersector on the same B-spline
// geometry (64-bit tests only:
// OpenCASCADE is the oracle here, never linked into the kernel).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_ccxTestUtil.h"
#include "nux_srfTestUtil.h"

#ifdef KR_HAVE_OCCT_ALGO
#include "nux_srfOcctUtil.h"
#include <GeomAPI_IntCS.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

namespace {

struct CsxOcct : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Clamped uniform cubic of n spans over [0, n] through the given 3D points,
// in the kernel and in OpenCASCADE.
NUX_SPLINE *csxocct_cubic(const std::vector<double> &pts)
{
    const int n = (int)pts.size() / 3 - 3;
    std::vector<double> k = {0, 0};
    for (int i = 0; i <= n; ++i)
        k.push_back(i);
    k.push_back(n);
    k.push_back(n);
    return nuxtest::make_spline(3, k, pts, 3, false);
}

Handle(Geom_BSplineCurve) csxocct_occ(const std::vector<double> &pts)
{
    const int np = (int)pts.size() / 3, n = np - 3;
    TColgp_Array1OfPnt poles(1, np);
    for (int i = 0; i < np; ++i)
        poles.SetValue(i + 1, gp_Pnt(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]));
    TColStd_Array1OfReal k(1, n + 1);
    TColStd_Array1OfInteger mult(1, n + 1);
    for (int i = 0; i <= n; ++i) {
        k.SetValue(i + 1, i);
        mult.SetValue(i + 1, i == 0 || i == n ? 4 : 1);
    }
    return new Geom_BSplineCurve(poles, k, mult, 3);
}

NUX_SURFACE *csxocct_surface(int kind)
{
    int st = 0;
    const double C[3] = {0, 0, 0};
    double D[3] = {0, 0, 1};
    switch (kind) {
    case 0: {
        const double O[3] = {0, 0, 0.3}, N[3] = {0.2, 0.1, 1};
        double lo[3] = {-3, -3, -3}, hi[3] = {3, 3, 3};
        nux_mmbox b{lo, hi};
        return nux_srf_ipl(O, N, &b);
    }
    case 1: {
        const double P0[3] = {0, 0, -3}, P1[3] = {0, 0, 3};
        return nux_srf_cyl(P0, P1, 1.5, &st);
    }
    case 2: {
        const double P0[3] = {0, 0, -3}, P1[3] = {0, 0, 3};
        return nux_srf_cne(P0, P1, 2.5, 0.8, &st);
    }
    case 3:
        return nux_srf_sph(C, 2.0, &st);
    default:
        return nux_srf_tor(C, D, 2.0, 0.8, &st);
    }
}

// Runs the kernel and OpenCASCADE on the cubic through pts and srf: every
// point OpenCASCADE reports is a record, and every transversal crossing
// of ours is one of its points. Returns the number of its points.
int csxocct_compare(const std::vector<double> &pts, NUX_SURFACE *srf, double eps)
{
    nuxtest::Curve crv(nux_crv_bs(csxocct_cubic(pts)));
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(crv.get(), srf, eps, nullptr);
    int st = 0;
    nux_x_crv_srf_eps(h, &st);
    EXPECT_EQ(st, 0);
    const auto recs = nuxtest::ring_vec(h->csxd0);
    GeomAPI_IntCS occ(csxocct_occ(pts), nuxtest::occt_bspline_surface(srf));
    EXPECT_TRUE(occ.IsDone());
    const int n = occ.IsDone() ? occ.NbPoints() : 0;
    for (int i = 1; i <= n; ++i) {
        const gp_Pnt p = occ.Point(i);
        double best = HUGE_VAL;
        for (NUX_CSXD_EPS *r : recs)
            best = std::fmin(best, p.Distance(gp_Pnt(r->C[0], r->C[1], r->C[2])));
        EXPECT_LT(best, 1e-6) << "occt point " << p.X() << " " << p.Y() << " " << p.Z();
    }
    for (NUX_CSXD_EPS *r : recs) {
        if (r->parallel || r->from == r->to || r->from == 0 || r->to == 0)
            continue;
        double best = HUGE_VAL;
        for (int i = 1; i <= n; ++i)
            best = std::fmin(best, occ.Point(i).Distance(gp_Pnt(r->C[0], r->C[1], r->C[2])));
        EXPECT_LT(best, 1e-6) << "record at t " << r->t;
    }
    nux_db_csxh_eps(&h);
    return n;
}

TEST_F(CsxOcct, CrossingsOfRandomCubicsMatchOcct)
{
    nuxtest::Rng rng(4646);
    const double eps = 1e-7;
    int matched = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int kind = trial % 5;
        SCOPED_TRACE(trial);
        std::vector<double> pts;
        const int np = 4 + rng.below(7);
        for (int i = 0; i < 3 * np; ++i)
            pts.push_back(rng.uniform(-3.0, 3.0));
        nuxtest::HeldSrf srf(csxocct_surface(kind));
        ASSERT_NE(srf.s, nullptr);
        matched += csxocct_compare(pts, srf.s, eps);
    }
    EXPECT_GT(matched, 20);
}

// Bicubic of 3 x 3 spans over [0, 3]^2 with x = u, y = v and random heights.
NUX_SURFACE *csxocct_bicubic(nuxtest::Rng &rng)
{
    const std::vector<double> k = {0, 0, 0, 1, 2, 3, 3, 3};
    const double g[6] = {0, 1.0 / 3, 1, 2, 8.0 / 3, 3}; // Greville abscissae
    std::vector<double> z;
    for (int i = 0; i < 36; ++i)
        z.push_back(rng.uniform(-0.7, 0.7));
    return nuxtest::grid_surface(3, 3, 3, 3, 3, k, k, 0, [&](int i, int j, double *P) {
        P[0] = g[i];
        P[1] = g[j];
        P[2] = z[6 * j + i];
    });
}

TEST_F(CsxOcct, CrossingsWithRandomBicubicsMatchOcct)
{
    nuxtest::Rng rng(4647);
    const double eps = 1e-7;
    int matched = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<double> pts;
        const int np = 4 + rng.below(4);
        for (int i = 0; i < np; ++i) {
            pts.push_back(rng.uniform(0.1, 2.9));
            pts.push_back(rng.uniform(0.1, 2.9));
            pts.push_back(rng.uniform(-1.5, 1.5));
        }
        nuxtest::HeldSrf srf(csxocct_bicubic(rng));
        matched += csxocct_compare(pts, srf.s, eps);
    }
    EXPECT_GT(matched, 15);
}

} // namespace
#endif
