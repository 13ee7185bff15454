// Areas of planar curves, surface area, volume and moment integrands, and
// integrals over trimmed faces, against closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Closed polyline through the corners as one degree-1 spline.
NUX_SPLINE *region_polyline(const std::vector<double> &xy)
{
    const int n = static_cast<int>(xy.size() / 2);
    std::vector<double> pts(xy), knots;
    pts.push_back(xy[0]);
    pts.push_back(xy[1]);
    for (int i = 0; i <= n; ++i)
        knots.push_back(i);
    int err = 0;
    return nux_bs_array(1, n, knots.data(), 2, pts.data(), 2, 0, &err);
}

NUX_SPLINE *region_circle(double cx, double cy, double r)
{
    const double P0[2] = {cx + r, cy}, P1[2] = {cx, cy + r}, P2[2] = {cx - r, cy};
    int err = 0;
    return nux_bs_cir_3pt(P0, P1, P2, 2, &err);
}

void *region_line(double x0, double y0, double x1, double y1)
{
    const double P0[2] = {x0, y0}, P1[2] = {x1, y1};
    return nux_crv_line_t2pt(0.0, 1.0, P0, P1, 2);
}

// A loop of one trimming edge per pedge, in order.
NUX_BOUNDARY *region_loop(const std::vector<void *> &pedges, int btype)
{
    NUX_TEDGE *first = nullptr;
    for (void *p : pedges) {
        NUX_TEDGE *te = nux_bld_te(first, nullptr, nullptr, nullptr, 0.0, 0, -1, 1, p, 0.0, nullptr);
        if (!first)
            first = te;
    }
    return nux_bld_bnd(nullptr, nullptr, nullptr, btype, first);
}

NUX_BOUNDARY *region_square(double x0, double y0, double x1, double y1, bool ccw)
{
    if (ccw)
        return region_loop({region_line(x0, y0, x1, y0), region_line(x1, y0, x1, y1), region_line(x1, y1, x0, y1),
                            region_line(x0, y1, x0, y0)},
                           0);
    return region_loop({region_line(x0, y0, x0, y1), region_line(x0, y1, x1, y1), region_line(x1, y1, x1, y0),
                        region_line(x1, y0, x0, y0)},
                       1);
}

// The unit square patch of the plane z = 0, u along x and v along y.
NUX_SURFACE *region_unit_patch(double side = 1.0)
{
    const double O[3] = {0, 0, 0}, X[3] = {side, 0, 0}, Y[3] = {0, side, 0};
    return nux_srf_pln(O, X, Y);
}

double region_one(const double *, void *)
{
    return 1.0;
}
int region_xy(const double *X, void *, double *out)
{
    out[0] = 1.0;
    out[1] = X[0];
    out[2] = X[1];
    return 0;
}

int region_abort_now()
{
    return 1;
}

} // namespace

class NuxRegion : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxRegion, SignedAreasOfPlanarCurves)
{
    NUX_SPLINE *sq = region_polyline({0, 0, 1, 0, 1, 1, 0, 1});
    ASSERT_NE(sq, nullptr);
    double a = 0;
    int count = -1;
    EXPECT_EQ(nux_signed_area_crv(sq, nullptr, 1e-10, &a, &count), 0);
    EXPECT_NEAR(a, 1.0, 1e-15);
    EXPECT_EQ(count, 0);
    nux_bs_rev_dir(sq);
    nux_signed_area_crv(sq, nullptr, 1e-10, &a, &count);
    EXPECT_NEAR(a, -1.0, 1e-15);
    nux_area_crv(sq, nullptr, 1e-10, &a, &count);
    EXPECT_NEAR(a, 1.0, 1e-15);
    nux_delete(&sq);

    // Curved spans are integrated, far from the origin too.
    NUX_SPLINE *c = region_circle(100.0, -50.0, 2.0);
    EXPECT_EQ(nux_area_bs(c, nullptr, 1e-10, &a, &count), 0);
    EXPECT_NEAR(a, 4.0 * M_PI, 1e-8);
    EXPECT_EQ(count, 0);
    nux_delete(&c);

    // In 3D the plane's normal says which way round is positive.
    const double C[3] = {1, 2, 5};
    double N[3] = {0, 0, 1};
    int err = 0;
    NUX_SPLINE *c3 = nux_bs_cir_CrN(C, 0.5, N, 3, &err);
    ASSERT_NE(c3, nullptr);
    nux_signed_area_crv(c3, N, 1e-10, &a, &count);
    const double Nneg[3] = {0, 0, -1};
    double b = 0;
    nux_signed_area_crv(c3, Nneg, 1e-10, &b, &count);
    EXPECT_NEAR(std::fabs(a), 0.25 * M_PI, 1e-8);
    EXPECT_NEAR(a, -b, 1e-12);
    // Without a normal a 3D curve has no area.
    EXPECT_EQ(nux_signed_area_crv(c3, nullptr, 1e-10, &a, &count), -1);
    EXPECT_EQ(a, 0.0);
    nux_delete(&c3);
}

TEST_F(NuxRegion, AreaOfACurveChainWithAReversedMember)
{
    void *sides[4] = {region_line(0, 0, 1, 0), region_line(1, 0, 1, 1), region_line(0, 1, 1, 1), // reversed
                      region_line(0, 1, 0, 0)};
    NUX_CRVS_LIST *l = nux_bld_crvl(sides[0]);
    NUX_CRVS *last = l->crvs0;
    for (int i = 1; i < 4; ++i)
        last = nux_bld_crvs(nullptr, last, sides[i]);
    l->n = 4;
    double a = 0;
    int count = -1;
    EXPECT_EQ(nux_area_crvl(l, nullptr, 1e-10, &a, &count), 0);
    EXPECT_NEAR(a, 1.0, 1e-14);
    nux_db_crvl(&l);
}

TEST_F(NuxRegion, SurfaceAreaVolumeAndMoments)
{
    NUX_SURFACE *p = region_unit_patch();
    double a = 0;
    EXPECT_EQ(nux_area_srf(p, 1e-10, &a), 0);
    EXPECT_NEAR(a, 1.0, 1e-12);
    nux_delete(&p);
    EXPECT_EQ(nux_area_srf(nullptr, 1e-10, &a), 1);

    const double C[3] = {1, 2, 3};
    int st = 0;
    NUX_SURFACE *s = nux_srf_sph(C, 2.0, &st);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(nux_area_srf(s, 1e-8, &a), 0);
    EXPECT_NEAR(a, 16.0 * M_PI, 1e-6);
    double v = 0;
    EXPECT_EQ(nux_vol_srfs(s, C, 1e-8, &v), 0);
    EXPECT_NEAR(v, 3.0 * 32.0 * M_PI / 3.0, 1e-6); // three times the volume

    // Moments about the centre: q.n = r, so w qx^2 integrates to r * r^2 *
    // (area / 3) = 128 pi / 3, and the mixed and odd ones vanish.
    NUX_VOL_SRF_DATA d{s, {C[0], C[1], C[2]}};
    double m[10], e[10], at[10], rt[10];
    for (int k = 0; k < 10; ++k) {
        at[k] = 1e-7;
        rt[k] = 1e-9;
    }
    EXPECT_EQ(nux_vintgr_srf(s, nux_mp_stdmmt_vol_fn, &d, at, rt, m, e, 10), 0);
    EXPECT_NEAR(m[0], 32.0 * M_PI, 1e-5);
    for (int k : {1, 2, 3, 7, 8, 9})
        EXPECT_NEAR(m[k], 0.0, 1e-5) << k;
    for (int k : {4, 5, 6})
        EXPECT_NEAR(m[k], 128.0 * M_PI / 3.0, 1e-5) << k;
    nux_delete(&s);
}

TEST_F(NuxRegion, FaceTrimmedToADisc)
{
    NUX_FACE *face = nux_bld_face(nullptr, nullptr, nullptr, region_unit_patch(), 0, 0,
                                  region_loop({region_circle(0.5, 0.5, 0.25)}, 0));
    double a = 0, e = 0;
    EXPECT_EQ(nux_mp_area_fac(face, 1e-9, 1e-9, &a, &e), 0);
    EXPECT_NEAR(a, M_PI / 16.0, 1e-8);

    // Centroid through the vector form: x and y moments over the area.
    double m[3], me[3];
    const double at[3] = {1e-10, 1e-10, 1e-10}, rt[3] = {1e-10, 1e-10, 1e-10};
    NUX_SURFACE *srf = nullptr;
    EXPECT_EQ(nux_vintgr_face(face, region_xy, nullptr, &srf, at, rt, 0, m, me, 3), 0);
    EXPECT_EQ(srf, face->srf);
    EXPECT_NEAR(m[1] / m[0], 0.5, 1e-9);
    EXPECT_NEAR(m[2] / m[0], 0.5, 1e-9);

    // A flipped face is negated only when asked.
    face->flipnorm = 1;
    nux_integ_face(face, region_one, nullptr, nullptr, 1e-9, 1e-9, 1, &a, &e);
    EXPECT_NEAR(a, -M_PI / 16.0, 1e-8);
    nux_db_face(&face);
}

TEST_F(NuxRegion, DiscFannedFromItsExactCentre)
{
    // Every quarter arc looks the same from the centre: a fan over the
    // whole circle at once samples equal values on its first levels and
    // settles on the inscribed square. Span by span it is the disc.
    NUX_SPLINE *c = region_circle(0.5, 0.0, 1.0);
    const double O[2] = {0.5, 0.0};
    double v = 0, e = 0;
    EXPECT_EQ(nux_integ_fan_bs(c, O, region_one, nullptr, 1e-11, 1e-11, &v, &e), 0);
    EXPECT_NEAR(v, M_PI, 1e-9);
    double m[3], me[3];
    const double at[3] = {1e-11, 1e-11, 1e-11}, rt[3] = {1e-11, 1e-11, 1e-11};
    EXPECT_EQ(nux_vinteg_fan_bs(c, O, region_xy, nullptr, at, rt, m, me, 3), 0);
    EXPECT_NEAR(m[0], M_PI, 1e-9);
    EXPECT_NEAR(m[1], 0.5 * M_PI, 1e-9);
    EXPECT_NEAR(m[2], 0.0, 1e-9);
    nux_delete(&c);
}

// A circle of four quarter arcs joined by double knots, over spans of
// unequal length: at each join the curve is only continuous in its
// parameter, and a fan cell must take its end's derivative from its own
// span, else the fan strays by about 1e-5.
TEST_F(NuxRegion, FanOverJoinsOfUnequalSpeed)
{
    const double h = std::sqrt(0.5);
    const double pw[27] = {1, 0, 1, 1, 1, h, 0, 1, 1, -1, 1, h, -1, 0, 1, -1, -1, h, 0, -1, 1, 1, -1, h, 1, 0, 1};
    const double knots[10] = {0, 0, 1, 1, 3, 3, 3.25, 3.25, 6, 6};
    int err = 0;
    NUX_SPLINE *c = nux_bs_array(2, 7, knots, 0, pw, 2, 1, &err);
    ASSERT_NE(c, nullptr) << err;
    const double apex[2][2] = {{0.0, 0.0}, {0.3, -0.2}};
    for (const auto &O : apex) {
        double v = 0, e = 0;
        EXPECT_EQ(nux_integ_fan_bs(c, O, region_one, nullptr, 1e-12, 1e-12, &v, &e), 0);
        EXPECT_NEAR(v, M_PI, 1e-10);
        double m[3], me[3];
        const double at[3] = {1e-12, 1e-12, 1e-12}, rt[3] = {1e-12, 1e-12, 1e-12};
        EXPECT_EQ(nux_vinteg_fan_bs(c, O, region_xy, nullptr, at, rt, m, me, 3), 0);
        EXPECT_NEAR(m[0], M_PI, 1e-10);
        EXPECT_NEAR(m[1], 0.0, 1e-10);
        EXPECT_NEAR(m[2], 0.0, 1e-10);
    }
    nux_delete(&c);
}

TEST_F(NuxRegion, RectangleBoundariesAndHoles)
{
    // An outer rectangle and a clockwise hole: rectangle by rectangle.
    NUX_SURFACE *plane = region_unit_patch(4.0);
    ASSERT_NE(plane, nullptr);
    double box[4];
    NUX_BOUNDARY *outer = region_square(0.5, 0.5, 3.5, 3.0, true);
    NUX_BOUNDARY *hole = region_square(1.0, 1.0, 2.0, 1.5, false);
    EXPECT_EQ(nux_q_bnd_rect(outer, box), 1);
    EXPECT_DOUBLE_EQ(box[0], 0.5);
    EXPECT_DOUBLE_EQ(box[3], 3.0);
    EXPECT_EQ(nux_q_bnd_rect(hole, box), -1);
    outer->next = outer->prev = hole;
    hole->next = hole->prev = outer;
    NUX_FACE *face = nux_bld_face(nullptr, nullptr, nullptr, plane, 0, 0, outer);
    double a = 0, e = 0;
    EXPECT_EQ(nux_mp_area_fac(face, 1e-9, 1e-9, &a, &e), 0);
    EXPECT_NEAR(a, 3.0 * 2.5 - 0.5, 1e-12);

    // A triangle is no rectangle; on a one-patch surface it is a fan.
    NUX_BOUNDARY *tri = region_loop({region_line(0, 0, 1, 0), region_line(1, 0, 0, 1), region_line(0, 1, 0, 0)}, 0);
    EXPECT_EQ(nux_q_bnd_rect(tri, box), 0);
    NUX_FACE *tf = nux_bld_face(nullptr, nullptr, nullptr, region_unit_patch(), 0, 0, tri);
    EXPECT_EQ(nux_mp_area_fac(tf, 1e-9, 1e-9, &a, &e), 0);
    EXPECT_NEAR(a, 0.5, 1e-12);

    // The abort hook ends the fan at once.
    nux_check_abort_fn saved = nux_check_abort_func;
    nux_check_abort_func = region_abort_now;
    EXPECT_EQ(nux_mp_area_fac(tf, 1e-9, 1e-9, &a, &e), 2);
    nux_check_abort_func = saved;
    nux_db_face(&tf);
    nux_db_face(&face);
}
