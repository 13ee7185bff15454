// Space curves of parameter-space curves on surfaces, conic refits of
// splines, and edges on planes mapped into the plane's parameters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_uvcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "nux_errTestUtil.h"
#include "nux_polylineTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct UvCrv : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SURFACE *uv_plane(double size)
{
    NUX_SURFACE *s = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, size}, {0, size}, 0,
                                           [size](int i, int j, double *P) {
                                               P[0] = i * size;
                                               P[1] = j * size;
                                               P[2] = 0.0;
                                           });
    s->stype = 1;
    return s;
}

// A quarter of a cylinder of radius 2 about the y axis: u around, v along.
NUX_SURFACE *uv_cylinder()
{
    const double h = std::sqrt(0.5);
    return nuxtest::grid_surface(2, 1, 1, 1, 3, {0, 0, 1, 1}, {0, 1}, 1, [h](int i, int j, double *P) {
        const double x[3] = {2, 2, 0}, z[3] = {0, 2, 2};
        P[0] = x[i];
        P[1] = j;
        P[2] = z[i];
        P[3] = i == 1 ? h : 1.0;
    });
}

// Full circle of radius r about c in the (u, v) plane: three rational
// quadratic arcs of 120 degrees starting at angle 0.
NUX_SPLINE *uv_circle(double cu, double cv, double r)
{
    std::vector<double> pts;
    for (int k = 0; k <= 6; ++k) {
        const double a = k * M_PI / 3.0;
        const double rr = (k % 2) ? r / std::cos(M_PI / 3.0) : r;
        pts.push_back(cu + rr * std::cos(a));
        pts.push_back(cv + rr * std::sin(a));
        pts.push_back((k % 2) ? std::cos(M_PI / 3.0) : 1.0);
    }
    return nuxtest::make_spline(2, {0, 0, 1, 1, 2, 2, 3, 3}, pts, 2, true);
}

double uv_t0(NUX_SPLINE *bs)
{
    return *bs->node0->t;
}
double uv_t1(NUX_SPLINE *bs)
{
    return *bs->noden->t;
}

// Largest distance of the curve's points from the image of the (u, v)
// curve, offset by d along the normal (the image densely sampled).
double uv_deviation(NUX_CURVE *crv, NUX_SPLINE *uv, NUX_SURFACE *srf, double d)
{
    std::vector<std::array<double, 3>> img(3001);
    for (size_t i = 0; i < img.size(); ++i) {
        double p[2], N[3];
        nux_eval_bs_0(uv_t0(uv) + (uv_t1(uv) - uv_t0(uv)) * (double)i / (double)(img.size() - 1), uv, p);
        nux_eval_srf_0_n(p[0], p[1], srf, img[i].data(), N);
        for (int k = 0; k < 3; ++k)
            img[i][k] += d * N[k];
    }
    const nuxtest::PolylineNearest nearest(img, 3);
    double worst = 0.0;
    for (NUX_SPLINE *bs = crv->bs0; bs;) {
        for (int k = 0; k <= 200; ++k) {
            double P[3];
            nux_eval_bs_0(uv_t0(bs) + (uv_t1(bs) - uv_t0(bs)) * k / 200.0, bs, P);
            worst = std::fmax(worst, nearest(P));
        }
        bs = bs->next;
        if (bs == crv->bs0)
            break;
    }
    return worst;
}

TEST_F(UvCrv, LinesOnAPlaneAreExactAndOffset)
{
    nuxtest::HeldSrf plane(uv_plane(10.0));
    for (double d : {0.0, 0.5}) {
        nuxtest::Spline uv(nuxtest::make_spline(1, {0, 1, 3}, {1, 1, 4, 2, 6, 7}, 2, false));
        int st = -1;
        nuxtest::Curve crv(nux_crv_fit_bs_uv(uv.get(), plane.s, 1e-4, d, &st));
        ASSERT_TRUE(crv) << d;
        EXPECT_EQ(st, 0);
        EXPECT_EQ(crv->dim, 3);
        for (NUX_SPLINE *bs = crv->bs0;;) {
            EXPECT_EQ(bs->m, 1);
            for (NUX_CNODE *n = bs->node0; n; n = n->next) {
                if (n->Pw) {
                    EXPECT_EQ(n->Pw[2], d);
                }
            }
            bs = bs->next;
            if (bs == crv->bs0)
                break;
        }
        EXPECT_LT(uv_deviation(crv.get(), uv.get(), plane.s, d), 1e-9);
    }
}

TEST_F(UvCrv, CircleOnACylinderIsCutAtItsExtremes)
{
    nuxtest::HeldSrf cyl(uv_cylinder());
    nuxtest::Spline uv(uv_circle(0.5, 0.5, 0.3));
    int st = -1;
    nuxtest::Curve crv(nux_crv_fit_bs_uv(uv.get(), cyl.s, 1e-5, 0.0, &st));
    ASSERT_TRUE(crv);
    EXPECT_EQ(st, 0);
    // Knots now sit where the circle is extreme in u (angles 0, 180) and in
    // v (90, 270): the last two were not knots before.
    int found = 0;
    for (double a : {0.5 * M_PI, 1.5 * M_PI}) {
        for (NUX_CNODE *n = uv->node0; n; n = n->next) {
            double p[2];
            nux_eval_bs_0(*n->t, uv.get(), p);
            if (std::fabs(p[0] - (0.5 + 0.3 * std::cos(a))) < 1e-9 &&
                std::fabs(p[1] - (0.5 + 0.3 * std::sin(a))) < 1e-9) {
                ++found;
                break;
            }
        }
    }
    EXPECT_EQ(found, 2);
    EXPECT_LT(uv_deviation(crv.get(), uv.get(), cyl.s, 0.0), 1e-5);
    // Offset outwards by 0.5: the curve lies on the cylinder of radius 2.5.
    nuxtest::Curve off(nux_crv_fit_bs_uv(uv.get(), cyl.s, 1e-5, 0.5, &st));
    ASSERT_TRUE(off);
    EXPECT_EQ(st, 0);
    EXPECT_LT(uv_deviation(off.get(), uv.get(), cyl.s, 0.5), 1e-5);
}

TEST_F(UvCrv, SplinesWithoutSurfaceAreRefitByConics)
{
    // A planar cubic in 2D and the same one in 3D (z = 0).
    nuxtest::Spline c2(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 3, -1, 4, 1, 5, 0}, 2, false));
    nuxtest::Spline ref(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 3, -1, 4, 1, 5, 0}, 2, false));
    int st = -1;
    nuxtest::Curve crv(nux_crv_fit_bs_uv(c2.get(), nullptr, 1e-5, 0.0, &st));
    ASSERT_TRUE(crv);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(crv->dim, 2);
    std::vector<std::array<double, 3>> src(6001);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i][2] = 0.0;
        nux_eval_bs_0(2.0 * (double)i / (double)(src.size() - 1), ref.get(), src[i].data());
    }
    const nuxtest::PolylineNearest nearest(src, 2);
    NUX_SPLINE *b = crv->bs0;
    do {
        for (int j = 0; j <= 200; ++j) {
            double Q[2];
            nux_eval_bs_0(uv_t0(b) + (uv_t1(b) - uv_t0(b)) * j / 200.0, b, Q);
            EXPECT_LT(nearest(Q), 1e-5);
        }
        b = b->next;
    } while (b != crv->bs0);
    nuxtest::Spline c3(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 3, 1, 0, 4, 0, 0}, 3, false));
    nuxtest::Curve crv3(nux_crv_fit_bs_uv(c3.get(), nullptr, 1e-5, 0.0, &st));
    ASSERT_TRUE(crv3);
    EXPECT_EQ(crv3->dim, 3);
    EXPECT_EQ(nux_crv_fit_bs_uv(nullptr, nullptr, 1e-5, 0.0, &st), nullptr);
}

TEST_F(UvCrv, EdgesOnPlanesMapExactly)
{
    nuxtest::HeldSrf plane(uv_plane(1.0));
    double uvout[2];
    NUX_PL_REC rec{plane.s, uvout, nullptr, {1, 0, 0}, {0, 1, 0}};
    // A cubic in z = 0 and a rational conic: the 2D control points are the
    // 3D ones without z, weights kept.
    nuxtest::Spline cub(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 2, 0, 3, -1, 0, 4, 1, 0, 5, 0, 0}, 3, false));
    nuxtest::Spline conic(nuxtest::make_spline(2, {0, 0, 1, 1}, {1, 0, 0, 1, 1, 1, 0, 0.5, 0, 1, 0, 1}, 3, true));
    for (NUX_SPLINE *s : {cub.get(), conic.get()}) {
        int st = 0;
        nuxtest::Spline p(nux_pebs_ebs_pl(s, &rec, &st));
        ASSERT_TRUE(p);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(p->dim, 2);
        EXPECT_EQ(p->n, s->n);
        EXPECT_EQ(p->rat, s->rat);
        for (NUX_CNODE *a = s->node0, *b = p->node0; a && b; a = a->next, b = b->next) {
            EXPECT_EQ(*a->t, *b->t);
            if (!a->Pw)
                continue;
            EXPECT_EQ(b->Pw[0], a->Pw[0]);
            EXPECT_EQ(b->Pw[1], a->Pw[1]);
            if (s->rat) {
                EXPECT_EQ(b->Pw[2], a->Pw[3]);
            }
        }
    }
    EXPECT_EQ(rec.uv, uvout);
    // A plane frame with X parallel to Y.
    NUX_PL_REC bad{plane.s, uvout, nullptr, {1, 0, 0}, {2, 0, 0}};
    nuxtest::ErrorCapture cap;
    int st = 0;
    EXPECT_EQ(nux_pebs_ebs_pl(cub.get(), &bad, &st), nullptr);
    EXPECT_EQ(cap.args[0], 6095);
    EXPECT_EQ(cap.args[2], 904);
    // The fitted pull-back: a 2D curve whose image follows the cubic.
    void *holder[1] = {plane.s};
    st = 0;
    nuxtest::Spline fit(nux_pebs_ebs_fit(cub.get(), holder, 1e-3, &st));
    ASSERT_TRUE(fit);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(fit->dim, 2);
}

} // namespace
