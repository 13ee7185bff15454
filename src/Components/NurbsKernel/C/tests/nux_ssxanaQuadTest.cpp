// Cone and cylinder against planes swept by angle about the axis, and the
// dispatcher of analytic pairs: curves lie on both surfaces, straight
// pieces through an apex or along an axis parallel to the plane, and any
// number of knot crossings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssxana/nux_ssxquad.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;
constexpr double ssxquadt_pi = 3.14159265358979323846;

// GoogleTest runs SetUp ahead of each test body, so nux_init has been called before a test builds
// its first surface.
struct SsxAnaQuad : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// Owns the result header of one surface pair for the length of a block. It is declared after the
// surfaces it refers to, so it is destroyed first and the header goes while both surfaces still
// exist. Copying is deleted because two copies would each release the same h.
struct SsxQuadRun {
    NUX_XSS_3D_HEADER *h;
    SsxQuadRun(NUX_SURFACE *A, NUX_SURFACE *B) : h(nux_bld_ssxh(A, B, nullptr, nullptr, nullptr, 1e-4)) {}
    ~SsxQuadRun() { nux_db_ssxh(&h); }
    SsxQuadRun(const SsxQuadRun &) = delete;
    SsxQuadRun &operator=(const SsxQuadRun &) = delete;
    // Counts curves, not splines: two separate straight lines held as two splines of one curve
    // count as 1.
    int ncrv() const { return static_cast<NUX_CRVS_LIST *>(h->x_crvs)->n; }
    int npts() const { return static_cast<NUX_CP_LIST *>(h->x_pts)->n; }
};

NUX_SURFACE *ssxquadt_plane(const double *P0, const double *P1, const double *P2) { return nux_srf_pln(P0, P1, P2); }

// The absolute value makes the callers' "less than tol" a two-sided bound; a negative distance,
// however large, would otherwise pass.
double ssxquadt_d(NUX_SURFACE *s, const double *P)
{
    int st = 0;
    return std::fabs(nux_d_pt_srf_spec(P, s, &st));
}

// Sampled length of all result curves, each sample checked on both surfaces;
// *gap the largest distance between consecutive splines' ends in a curve.
double ssxquadt_len(NUX_XSS_3D_HEADER *h, double tol, double *gap = nullptr)
{
    auto *l = static_cast<NUX_CRVS_LIST *>(h->x_crvs);
    auto *A = static_cast<NUX_SURFACE *>(h->srfA), *B = static_cast<NUX_SURFACE *>(h->srfB);
    double total = 0.0, worst = 0.0;
    // The curves form a ring, so the walk stops on coming back to crvs0. An empty list skips the
    // loop and gives length 0.
    for (NUX_CRVS *c = l->crvs0; c; c = c->next == l->crvs0 ? nullptr : c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        NUX_SPLINE *bs = crv->bs0;
        // Reset for each curve, so the distance between two different curves never enters *gap.
        // The join from a curve's last spline back to its first is not measured either.
        double last[4];
        bool have = false;
        do {
            const double t0 = *bs->node0->t, t1 = *bs->noden->t;
            double prev[4];
            // The sum of chords falls slightly short of a curved length. A unit circle in a single
            // spline, sampled at even angles, gives 96 sin(pi/48) = 6.2787 against 6.2832, which
            // is why tests on curved results allow about 5e-3 while those on straight lines can
            // ask for 1e-6.
            for (int i = 0; i <= 48; ++i) {
                double P[4];
                nux_eval_bs_0(t0 + (t1 - t0) * i / 48.0, bs, P);
                EXPECT_LT(ssxquadt_d(A, P), tol);
                EXPECT_LT(ssxquadt_d(B, P), tol);
                if (i)
                    total += std::sqrt((P[0] - prev[0]) * (P[0] - prev[0]) + (P[1] - prev[1]) * (P[1] - prev[1]) +
                                       (P[2] - prev[2]) * (P[2] - prev[2]));
                else if (have)
                    worst = std::max(worst, std::hypot(std::hypot(P[0] - last[0], P[1] - last[1]), P[2] - last[2]));
                std::copy(P, P + 3, prev);
            }
            std::copy(prev, prev + 3, last);
            have = true;
            // Ends on a closed ring as well as on a null-terminated chain.
            bs = bs->next;
        } while (bs && bs != crv->bs0);
    }
    if (gap)
        *gap = worst;
    return total;
}

TEST_F(SsxAnaQuad, CylinderAcrossPlane)
{
    int st = 0;
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 4};
    HeldSrf cyl(nux_srf_cyl(a, b, 1.0, &st));
    {
        const double P0[3] = {-3, -3, 2}, P1[3] = {3, -3, 2}, P2[3] = {-3, 3, 2};
        HeldSrf pln(ssxquadt_plane(P0, P1, P2));
        SsxQuadRun r(pln.s, cyl.s);
        int err = 0;
        // The second argument follows the order of the pair: 1 when the plane was given first, 0
        // when the cylinder was. nux_x_cne_pln is called by the same rule.
        ASSERT_EQ(nux_x_cyl_pln(r.h, 1, &err), 1);
        EXPECT_EQ(err, 0);
        ASSERT_EQ(r.ncrv(), 1);
        double gap = 0.0;
        EXPECT_NEAR(ssxquadt_len(r.h, 1e-6, &gap), 2 * ssxquadt_pi, 5e-3);
        EXPECT_LT(gap, 1e-6);
        EXPECT_EQ(r.npts(), 0);
    }
    {
        // Tilted by 45 degrees: an ellipse of half axes sqrt(2) and 1.
        const double P0[3] = {-3, -3, -1}, P1[3] = {3, -3, 5}, P2[3] = {-3, 3, -1};
        // The plane is z = x + 2, so over the unit cylinder z runs from 1 to 3, inside the height
        // 0 to 4, and the ellipse is not cut by an end.
        HeldSrf pln(ssxquadt_plane(P0, P1, P2));
        SsxQuadRun r(cyl.s, pln.s);
        int err = 0;
        ASSERT_EQ(nux_x_cyl_pln(r.h, 0, &err), 1);
        ASSERT_EQ(r.ncrv(), 1);
        EXPECT_NEAR(ssxquadt_len(r.h, 1e-6), 7.6403955, 5e-3);
    }
}

TEST_F(SsxAnaQuad, CylinderAlongPlaneGivesLines)
{
    int st = 0;
    const double a[3] = {-2, 0, 0.5}, b[3] = {2, 0, 0.5};
    HeldSrf cyl(nux_srf_cyl(a, b, 1.0, &st));
    const double P0[3] = {-5, -5, 0}, P1[3] = {5, -5, 0}, P2[3] = {-5, 5, 0};
    HeldSrf pln(ssxquadt_plane(P0, P1, P2));
    SsxQuadRun r(cyl.s, pln.s);
    int err = 0;
    ASSERT_EQ(nux_x_cyl_pln(r.h, 0, &err), 1);
    ASSERT_EQ(r.ncrv(), 1);
    auto *crv = static_cast<NUX_CURVE *>(static_cast<NUX_CRVS_LIST *>(r.h->x_crvs)->crvs0->crv);
    // The axis lies 0.5 above the plane, so the lines are at y = +-sqrt(1 - 0.25) = +-0.866, each
    // 4 long. Both sit in one curve as two unconnected splines, so no gap is asked for here.
    EXPECT_EQ(crv->nbs, 2);
    EXPECT_NEAR(ssxquadt_len(r.h, 1e-6), 8.0, 1e-6);
}

TEST_F(SsxAnaQuad, KnotCrossingsHaveNoFixedBound)
{
    // A cylinder net refined by sixty knots each way crosses a plane at
    // more knot lines than a fixed store of fifty would take; every
    // crossing comes back, distinct and on both.
    int st = 0;
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 4};
    HeldSrf cyl(nux_srf_cyl(a, b, 1.0, &st));
    double du[2], dv[2];
    nux_dom_def_srf(cyl.s, du, dv);
    // The fractions (i - 0.37) / 61 run from about 0.010 to 0.978, strictly inside the domain, and
    // none of them equals a quarter, a half or three quarters of it.
    for (int i = 1; i <= 60; ++i) {
        nux_srf_add_uknot(du[0] + (du[1] - du[0]) * (i - 0.37) / 61.0, 1, cyl.s, NUX_tol_knot);
        nux_srf_add_vknot(dv[0] + (dv[1] - dv[0]) * (i - 0.37) / 61.0, 1, cyl.s, NUX_tol_knot);
    }
    const double P0[3] = {-3, -3, 2.01}, P1[3] = {3, -3, 2.01}, P2[3] = {-3, 3, 2.01};
    HeldSrf pln(ssxquadt_plane(P0, P1, P2));
    // With a null array and capacity 0 the call only reports the count. The second call gets room
    // for exactly n points, three doubles each, and must return the same n.
    const int n = nux_srf_srf_knt_crvs(pln.s, cyl.s, nullptr, 0, &st);
    ASSERT_EQ(st, 0);
    ASSERT_GT(n, 50);
    std::vector<double> pts(3 * static_cast<size_t>(n));
    ASSERT_EQ(nux_srf_srf_knt_crvs(pln.s, cyl.s, pts.data(), n, &st), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(pts[3 * static_cast<size_t>(i) + 2], 2.01, 1e-6);
        EXPECT_EQ(nux_q_new_pt_in_array(pts.data(), i), 1);
    }
}

TEST_F(SsxAnaQuad, ConeAgainstPlanes)
{
    int st = 0;
    const double apex[3] = {0, 0, 0}, top[3] = {0, 0, 2};
    // The radius grows as r = z / 2, so the plane z = 1 cuts a circle of radius 0.5 and length pi.
    HeldSrf cne(nux_srf_cne(apex, top, 0.0, 1.0, &st));
    ASSERT_EQ(nux_get_srf_type(cne.s), 3);
    {
        const double P0[3] = {-3, -3, 1}, P1[3] = {3, -3, 1}, P2[3] = {-3, 3, 1};
        HeldSrf pln(ssxquadt_plane(P0, P1, P2));
        SsxQuadRun r(cne.s, pln.s);
        int err = 0;
        ASSERT_EQ(nux_x_cne_pln(r.h, 0, &err), 1);
        ASSERT_EQ(r.ncrv(), 1);
        EXPECT_NEAR(ssxquadt_len(r.h, 1e-6), ssxquadt_pi, 5e-3);
    }
    {
        // A slight tilt: an ellipse, closed and on both.
        const double P0[3] = {-3, -3, 1}, P1[3] = {3, -3, 1.6}, P2[3] = {-3, 3, 1};
        // The plane is z = 1.3 + 0.1 x. It meets the cone between x = -0.619 and x = 0.684, at
        // heights of about 1.24 to 1.37, so the ellipse is whole. It stays more than 0.5 from the
        // axis, hence longer than the pi of the level cut.
        HeldSrf pln(ssxquadt_plane(P0, P1, P2));
        SsxQuadRun r(pln.s, cne.s);
        int err = 0;
        ASSERT_EQ(nux_x_cne_pln(r.h, 1, &err), 1);
        ASSERT_EQ(r.ncrv(), 1);
        double gap = 0.0;
        EXPECT_GT(ssxquadt_len(r.h, 1e-6, &gap), ssxquadt_pi);
        EXPECT_LT(gap, 1e-6);
    }
    {
        // The plane y = 0 holds the apex: two generators meeting there.
        const double P0[3] = {-3, 0, -1}, P1[3] = {3, 0, -1}, P2[3] = {-3, 0, 3};
        HeldSrf pln(ssxquadt_plane(P0, P1, P2));
        SsxQuadRun r(cne.s, pln.s);
        int err = 0;
        ASSERT_EQ(nux_x_cne_pln(r.h, 0, &err), 1);
        ASSERT_EQ(r.ncrv(), 1);
        // Each generator runs from the apex to (+-1, 0, 2), a length of sqrt(1 + 4), and the two
        // share one curve.
        EXPECT_NEAR(ssxquadt_len(r.h, 1e-6), 2 * std::sqrt(5.0), 1e-6);
    }
}

TEST_F(SsxAnaQuad, DispatcherRoutesAnalyticPairs)
{
    int st = 0;
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 4}, o[3] = {0, 0, 2};
    HeldSrf cyl(nux_srf_cyl(a, b, 1.0, &st)), sph(nux_srf_sph(o, 1.0, &st)), sph2(nux_srf_sph(o, 1.0, &st));
    const double P0[3] = {-3, -3, 2}, P1[3] = {3, -3, 2}, P2[3] = {-3, 3, 2};
    HeldSrf pln(ssxquadt_plane(P0, P1, P2));
    {
        SsxQuadRun r(pln.s, cyl.s);
        // The dispatcher takes no order flag: the plane comes first here and second in the sphere
        // case below.
        EXPECT_NE(nux_xss_spec(r.h, NUX_tol_dist, &st), 0);
        EXPECT_EQ(r.ncrv(), 1);
    }
    {
        SsxQuadRun r(sph.s, pln.s);
        EXPECT_NE(nux_xss_spec(r.h, NUX_tol_dist, &st), 0);
        EXPECT_NEAR(ssxquadt_len(r.h, 1e-6), 2 * ssxquadt_pi, 1e-2);
    }
    {
        // Coincident spheres: the overlap road, no intersection curve.
        SsxQuadRun r(sph.s, sph2.s);
        // The spheres are separate objects with equal geometry, and their result arrives in
        // x_crvs_ov instead of x_crvs.
        EXPECT_NE(nux_xss_spec(r.h, NUX_tol_dist, &st), 0);
        EXPECT_EQ(r.ncrv(), 0);
        EXPECT_GT(static_cast<NUX_CRVS_LIST *>(r.h->x_crvs_ov)->n, 0);
    }
    {
        // Boxes apart: nothing handled.
        const double Q0[3] = {-3, -3, 9}, Q1[3] = {3, -3, 9}, Q2[3] = {-3, 3, 9};
        HeldSrf high(ssxquadt_plane(Q0, Q1, Q2));
        SsxQuadRun r(high.s, cyl.s);
        EXPECT_EQ(nux_xss_spec(r.h, NUX_tol_dist, &st), 0);
    }
    // A null header is accepted and gives the same 0 as a pair that was not handled.
    EXPECT_EQ(nux_xss_spec(nullptr, NUX_tol_dist, &st), 0);
}

} // namespace
