// Analytic surface pairs: the typing codes of quadric pairs, the coincidence
// tests, the angle root finder, knot-line crossings, and the circle, line
// and quad builders checked against the surfaces they came from.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/ssx/nux_ssxdrv.h"
#include "NurbsKernel/C/ssxana/nux_ssxcirc.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;
constexpr double ssxana_pi = 3.14159265358979323846;

struct SsxAna : ::testing::Test {
    void SetUp() override { nux_init(); }
};

NUX_SURFACE *ssxana_plane(double z, double half = 5.0)
{
    const double P0[3] = {-half, -half, z}, P1[3] = {half, -half, z}, P2[3] = {-half, half, z};
    return nux_srf_pln(P0, P1, P2);
}
NUX_SURFACE *ssxana_cyl(const double *a, const double *b, double r)
{
    int st = 0;
    return nux_srf_cyl(a, b, r, &st);
}
NUX_SURFACE *ssxana_sph(const double *c, double r)
{
    int st = 0;
    return nux_srf_sph(c, r, &st);
}
NUX_SURFACE *ssxana_cne(const double *a, const double *b, double r0, double r1)
{
    int st = 0;
    return nux_srf_cne(a, b, r0, r1, &st);
}

double ssxana_dist(NUX_SURFACE *s, const double *P)
{
    int st = 0;
    return std::fabs(nux_d_pt_srf_spec(P, s, &st));
}

// Every curve of the list sampled: points within tol of both surfaces;
// the polyline length is returned.
double ssxana_check_curves(void *list, NUX_SURFACE *A, NUX_SURFACE *B, double tol)
{
    auto *l = static_cast<NUX_CRVS_LIST *>(list);
    double total = 0.0;
    for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next) {
        auto *crv = static_cast<NUX_CURVE *>(c->crv);
        NUX_SPLINE *bs = crv->bs0;
        do {
            const double t0 = *bs->node0->t, t1 = *bs->noden->t;
            double prev[4] = {0, 0, 0, 0};
            for (int i = 0; i <= 64; ++i) {
                double P[4];
                nux_eval_bs_0(t0 + (t1 - t0) * i / 64.0, bs, P);
                EXPECT_LT(ssxana_dist(A, P), tol);
                EXPECT_LT(ssxana_dist(B, P), tol);
                if (i)
                    total += std::sqrt((P[0] - prev[0]) * (P[0] - prev[0]) + (P[1] - prev[1]) * (P[1] - prev[1]) +
                                       (P[2] - prev[2]) * (P[2] - prev[2]));
                std::copy(P, P + 3, prev);
            }
            bs = bs->next;
        } while (bs && bs != crv->bs0);
        if (c->next == l->crvs0)
            break;
    }
    return total;
}

int ssxana_ncrv(void *list) { return static_cast<NUX_CRVS_LIST *>(list)->n; }
int ssxana_npts(void *list) { return static_cast<NUX_CP_LIST *>(list)->n; }

struct SsxAnaHeader {
    NUX_XSS_3D_HEADER *h;
    SsxAnaHeader(NUX_SURFACE *A, NUX_SURFACE *B) : h(nux_bld_ssxh(A, B, nullptr, nullptr, nullptr, 1e-4)) {}
    ~SsxAnaHeader() { nux_db_ssxh(&h); }
    SsxAnaHeader(const SsxAnaHeader &) = delete;
    SsxAnaHeader &operator=(const SsxAnaHeader &) = delete;
};

// ---- Typing codes ----

TEST_F(SsxAna, PlaneCylinderCodes)
{
    HeldSrf pln(ssxana_plane(0.0));
    double p1[3], p2[3], d1[3], p3[3], p4[3], d2[3], c[3];
    {
        // Axis parallel to the plane at distance r: one tangent line on it.
        const double a[3] = {-2, 0, 1}, b[3] = {2, 0, 1};
        HeldSrf cyl(ssxana_cyl(a, b, 1.0));
        const int t = nux_xss_plcy_typ(pln.s, cyl.s, NUX_tol_dist, p1, p2, d1, p3, p4, d2, c);
        EXPECT_TRUE(t == 3 || t == 4) << t;
        EXPECT_NEAR(p1[2], 0.0, 1e-9);
        EXPECT_NEAR(p2[2], 0.0, 1e-9);
        EXPECT_NEAR(std::fabs(p2[0] - p1[0]), 4.0, 1e-9);
    }
    {
        // Axis parallel at half the radius: two lines at y = +-sqrt(3)/2.
        const double a[3] = {-2, 0, 0.5}, b[3] = {2, 0, 0.5};
        HeldSrf cyl(ssxana_cyl(a, b, 1.0));
        ASSERT_EQ(nux_xss_plcy_typ(pln.s, cyl.s, NUX_tol_dist, p1, p2, d1, p3, p4, d2, c), 5);
        EXPECT_NEAR(std::fabs(p1[1]), std::sqrt(0.75), 1e-9);
        EXPECT_NEAR(p1[1], -p3[1], 1e-9);
        EXPECT_NEAR(d1[0], -d2[0], 1e-12);
    }
    {
        // Axis across the plane: a circle about the crossing, an ellipse when tilted.
        const double a[3] = {0.5, 0.25, -1}, b[3] = {0.5, 0.25, 2};
        HeldSrf cyl(ssxana_cyl(a, b, 1.0));
        ASSERT_EQ(nux_xss_plcy_typ(pln.s, cyl.s, NUX_tol_dist, p1, p2, d1, p3, p4, d2, c), 2);
        EXPECT_NEAR(c[0], 0.5, 1e-9);
        EXPECT_NEAR(c[2], 0.0, 1e-9);
        const double e[3] = {1.5, 0.25, 2};
        HeldSrf tilted(ssxana_cyl(a, e, 1.0));
        EXPECT_EQ(nux_xss_plcy_typ(pln.s, tilted.s, NUX_tol_dist, p1, p2, d1, p3, p4, d2, c), 1);
    }
    {
        const double a[3] = {0, 0, 3}, b[3] = {0, 0, 5};
        HeldSrf cyl(ssxana_cyl(a, b, 1.0));
        EXPECT_EQ(nux_xss_plcy_typ(pln.s, cyl.s, NUX_tol_dist, p1, p2, d1, p3, p4, d2, c), 0);
    }
}

TEST_F(SsxAna, SphereCodes)
{
    const double o[3] = {0, 0, 0}, far[3] = {1.5, 0, 0};
    HeldSrf s1(ssxana_sph(o, 1.0)), s1b(ssxana_sph(o, 1.0)), s2(ssxana_sph(o, 2.0)), s3(ssxana_sph(far, 1.0));
    double m, pt[3], D[3], r = 0.0;
    int ta = 0, tb = 0;
    EXPECT_EQ(nux_xss_spsp_typ(s1.s, s1b.s, NUX_tol_dist, &m, pt, D, &r, &ta, &tb), 4);
    EXPECT_EQ(nux_xss_spsp_typ(s1.s, s2.s, NUX_tol_dist, &m, pt, D, &r, &ta, &tb), 0);
    ASSERT_EQ(nux_xss_spsp_typ(s1.s, s3.s, NUX_tol_dist, &m, pt, D, &r, &ta, &tb), 5);
    EXPECT_NEAR(pt[0], 0.75, 1e-12);
    EXPECT_NEAR(r, std::sqrt(1.0 - 0.5625), 1e-12);
    // The poles lie on the x axis: a circle normal to it is a latitude.
    EXPECT_EQ(ta, 2);
    EXPECT_EQ(tb, 2);
    // Centres apart at an angle to the poles' axis: a latitude only while
    // the tilt keeps the circle (radius 0.66) within x of one; at 0.29
    // degrees it lies 0.0033 off, inside the angle tolerance.
    const struct {
        double angle;
        int type;
    } tilts[] = {{1e-8, 2}, {0.005, 1}, {0.05, 1}};
    for (const auto &k : tilts) {
        const double at[3] = {1.5 * std::cos(k.angle), 1.5 * std::sin(k.angle), 0};
        HeldSrf tilted(ssxana_sph(at, 1.0));
        ASSERT_EQ(nux_xss_spsp_typ(s1.s, tilted.s, NUX_tol_dist, &m, pt, D, &r, &ta, &tb), 5) << k.angle;
        EXPECT_EQ(ta, k.type) << k.angle;
        EXPECT_EQ(tb, k.type) << k.angle;
    }
    const double touch[3] = {2.0, 0, 0};
    HeldSrf s4(ssxana_sph(touch, 1.0));
    EXPECT_EQ(nux_xss_spsp_typ(s1.s, s4.s, NUX_tol_dist, &m, pt, D, &r, &ta, &tb), 3);
    EXPECT_NEAR(pt[0], 1.0, 1e-12);

    // Plane and sphere: through the centre a meridian circle, tangent a point.
    const double P0[3] = {-3, 0, -3}, P1[3] = {3, 0, -3}, P2[3] = {-3, 0, 3};
    HeldSrf meridian(nux_srf_pln(P0, P1, P2));
    double c[3], rad = 0.0;
    EXPECT_EQ(nux_xss_plsp_typ(meridian.s, s1.s, NUX_tol_dist, c, &rad), 3);
    EXPECT_NEAR(rad, 1.0, 1e-12);
    HeldSrf tangent(ssxana_plane(1.0));
    EXPECT_EQ(nux_xss_plsp_typ(tangent.s, s1.s, NUX_tol_dist, c, &rad), 4);
    EXPECT_NEAR(c[2], 1.0, 1e-12);
    HeldSrf apart(ssxana_plane(1.5));
    EXPECT_EQ(nux_xss_plsp_typ(apart.s, s1.s, NUX_tol_dist, c, &rad), 0);
}

TEST_F(SsxAna, CylinderSphereCodes)
{
    const double a[3] = {0, 0, -3}, b[3] = {0, 0, 3}, o[3] = {0, 0, 0}, side[3] = {2, 0, 0};
    HeldSrf cyl(ssxana_cyl(a, b, 1.0)), same(ssxana_sph(o, 1.0)), big(ssxana_sph(o, 2.0)), out(ssxana_sph(side, 1.0));
    double c1[3], c2[3], pt[3];
    int st = 0;
    auto *pc = static_cast<NUX_PRO_CYL *>(nux_get_srf_pro(cyl.s, &st));
    auto *ps = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(same.s, &st));
    ASSERT_TRUE(pc && ps);
    const int t = nux_xss_cysp_typ(cyl.s, same.s, NUX_tol_dist, c1, c2, pt);
    EXPECT_EQ(t, pc->orient == ps->orient ? 3 : 4);
    EXPECT_NEAR(c1[2], 0.0, 1e-12);
    ASSERT_EQ(nux_xss_cysp_typ(cyl.s, big.s, NUX_tol_dist, c1, c2, pt), 7);
    EXPECT_NEAR(std::fabs(c1[2]), std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(c1[2], -c2[2], 1e-12);
    ASSERT_EQ(nux_xss_cysp_typ(cyl.s, out.s, NUX_tol_dist, c1, c2, pt), 2);
    EXPECT_NEAR(pt[0], 1.0, 1e-12);
}

TEST_F(SsxAna, CylinderCylinderCodes)
{
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 4};
    HeldSrf A(ssxana_cyl(a, b, 1.0)), A2(ssxana_cyl(a, b, 1.0));
    double l1s[3], l1e[3], l1d[3], l2s[3], l2e[3], l2d[3], pt[3], m = 0.0;
    auto typ = [&](NUX_SURFACE *B) {
        return nux_xss_cycy_typ(A.s, B, NUX_tol_dist, l1s, l1e, l1d, l2s, l2e, l2d, pt, &m);
    };
    EXPECT_EQ(typ(A2.s), 6);
    {
        const double c[3] = {1, 0, 1}, d[3] = {1, 0, 6};
        HeldSrf B(ssxana_cyl(c, d, 1.0));
        ASSERT_EQ(typ(B.s), 5);
        // Both lines at x = 0.5, over the common height [1, 4].
        EXPECT_NEAR(l1s[0], 0.5, 1e-9);
        EXPECT_NEAR(l2s[0], 0.5, 1e-9);
        EXPECT_NEAR(std::fabs(l1s[1]), std::sqrt(0.75), 1e-9);
        EXPECT_NEAR(std::fabs(l1e[2] - l1s[2]), 3.0, 1e-9);
        EXPECT_NEAR(l1d[2], -l2d[2], 1e-12);
    }
    {
        // Side by side: one tangent line at x = 1.
        const double c[3] = {2, 0, 0}, d[3] = {2, 0, 4};
        HeldSrf B(ssxana_cyl(c, d, 1.0));
        const int t = typ(B.s);
        EXPECT_TRUE(t == 3 || t == 4) << t;
        EXPECT_NEAR(l1s[0], 1.0, 1e-9);
    }
    {
        // Inside, touching along a line at x = -1.
        const double c[3] = {-0.5, 0, 0}, d[3] = {-0.5, 0, 4};
        HeldSrf B(ssxana_cyl(c, d, 0.5));
        const int t = typ(B.s);
        EXPECT_TRUE(t == 3 || t == 4) << t;
        EXPECT_NEAR(l1s[0], -1.0, 1e-9);
    }
    {
        // One common axis, radii apart by less than the touching band but
        // more than a tight tolerance: no direction to put a line in, left
        // to the general road.
        const double c[3] = {0, 0, 0}, d[3] = {0, 0, 4};
        HeldSrf B(ssxana_cyl(c, d, 1.0 + 5e-7));
        EXPECT_EQ(nux_xss_cycy_typ(A.s, B.s, 1e-9, l1s, l1e, l1d, l2s, l2e, l2d, pt, &m), -1);
        EXPECT_EQ(typ(B.s), 6);
    }
    {
        const double c[3] = {-3, 0, 2}, d[3] = {3, 0, 2};
        HeldSrf cross(ssxana_cyl(c, d, 0.5));
        EXPECT_EQ(typ(cross.s), 1);
        const double e[3] = {-3, 1.5, 2}, f[3] = {3, 1.5, 2};
        HeldSrf touch(ssxana_cyl(e, f, 0.5));
        ASSERT_EQ(typ(touch.s), 2);
        EXPECT_NEAR(pt[1], 1.0, 1e-9);
        const double g[3] = {-3, 2.5, 2}, k[3] = {3, 2.5, 2};
        HeldSrf apart(ssxana_cyl(g, k, 0.5));
        EXPECT_EQ(typ(apart.s), 0);
    }
}

TEST_F(SsxAna, PlaneConeCodes)
{
    // A cone with its apex at the origin opening along +z.
    const double apex[3] = {0, 0, 0}, top[3] = {0, 0, 2};
    HeldSrf cne(ssxana_cne(apex, top, 0.0, 1.0));
    ASSERT_TRUE(cne.s);
    ASSERT_EQ(nux_get_srf_type(cne.s), 3);
    double p1[3], p2[3], d1[3], p3[3], p4[3], d2[3], pt[3];
    auto typ = [&](NUX_SURFACE *pl) { return nux_xss_plcn_typ(pl, cne.s, NUX_tol_dist, p1, p2, d1, p3, p4, d2, pt); };
    HeldSrf through_apex(ssxana_plane(0.0));
    EXPECT_EQ(typ(through_apex.s), 8);
    HeldSrf mid(ssxana_plane(1.0));
    EXPECT_EQ(typ(mid.s), 2);
    EXPECT_NEAR(pt[2], 1.0, 1e-12);
    {
        // The plane y = 0 holds the axis: two generators through the apex.
        const double P0[3] = {-3, 0, -1}, P1[3] = {3, 0, -1}, P2[3] = {-3, 0, 3};
        HeldSrf axial(nux_srf_pln(P0, P1, P2));
        ASSERT_EQ(typ(axial.s), 7);
        for (const double *P : {p1, p2, p3, p4})
            EXPECT_LT(ssxana_dist(cne.s, P), 1e-9);
        EXPECT_NEAR(std::fabs(d1[0]), 1.0 / std::sqrt(5.0), 1e-9);
    }
    {
        // Tilted less than the half-angle: an ellipse; parallel to a generator: a parabola.
        const double P0[3] = {-3, -3, 1}, P1[3] = {3, -3, 1.3}, P2[3] = {-3, 3, 1};
        HeldSrf tilt(nux_srf_pln(P0, P1, P2));
        EXPECT_EQ(typ(tilt.s), 1);
        const double Q0[3] = {-3, -3, -5}, Q1[3] = {3, -3, 7}, Q2[3] = {-3, 3, -5};
        HeldSrf para(nux_srf_pln(Q0, Q1, Q2));
        EXPECT_EQ(typ(para.s), 3);
    }
    HeldSrf above(ssxana_plane(3.0));
    EXPECT_EQ(typ(above.s), 0);
}

// ---- Coincidence ----

TEST_F(SsxAna, CoincidenceByType)
{
    const double o[3] = {0, 0, 0}, a[3] = {0, 0, 4}, a2[3] = {0, 0, 8};
    HeldSrf p1(ssxana_plane(0.0)), p2(ssxana_plane(0.0, 2.0)), p3(ssxana_plane(1.0));
    HeldSrf s1(ssxana_sph(o, 1.0)), s2(ssxana_sph(o, 1.0));
    HeldSrf k1(ssxana_cne(o, a, 1.0, 2.0)), k2(ssxana_cne(o, a, 1.0, 2.0)), k3(ssxana_cne(o, a2, 1.0, 3.0)),
        k4(ssxana_cne(o, a, 1.0, 2.5));
    double m = 0.0;
    int st = 0;
    struct Case {
        NUX_SURFACE *A, *B;
        int want;
    } cases[] = {
        {p1.s, p2.s, 1}, {p1.s, p3.s, 0}, {p1.s, s1.s, 0}, {s1.s, s2.s, 1},
        // The same cone, the same cone extended along its axis, another slope.
        {k1.s, k2.s, 1}, {k1.s, k3.s, 1}, {k1.s, k4.s, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nux_xss_q_spec_ov(c.A, c.B, NUX_tol_dist, &m, &st), c.want);
    // A free-form surface is not an analytic pair.
    NUX_SURFACE *ff = nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, 0,
                                            [](int i, int j, double *P) {
                                                P[0] = i;
                                                P[1] = j;
                                                P[2] = (i * j) % 2;
                                            });
    HeldSrf free_form(ff);
    EXPECT_EQ(nux_xss_q_spec_ov(free_form.s, p1.s, NUX_tol_dist, &m, &st), -1);
    const double uv[2] = {0.5, 0.5};
    EXPECT_EQ(nux_xss_q_ov_pt(uv, p1.s, uv, p2.s, NUX_tol_dist, &st), 1);
    EXPECT_EQ(nux_xss_q_ov_pt(uv, p1.s, uv, p3.s, NUX_tol_dist, &st), 0);
}

// Free-form cubic over [-1, 1]^2 with z = f(x) + g(y); f and g given by
// their cubic Bernstein coefficients (0: zero, 1: x^2, 2: -x^2, 3: x^3).
NUX_SURFACE *ssxana_bump(int fx, int gy)
{
    static const double ssxana_bern[4][4] = {
        {0, 0, 0, 0}, {1, -1.0 / 3, -1.0 / 3, 1}, {-1, 1.0 / 3, 1.0 / 3, -1}, {-1, 1, -1, 1}};
    const std::vector<double> k = {0, 0, 0, 1, 1, 1};
    return nuxtest::grid_surface(3, 3, 1, 1, 3, k, k, 0, [fx, gy](int i, int j, double *P) {
        P[0] = -1.0 + 2.0 * i / 3.0;
        P[1] = -1.0 + 2.0 * j / 3.0;
        P[2] = ssxana_bern[fx][i] + ssxana_bern[gy][j];
    });
}

TEST_F(SsxAna, TangentDirectionsAtTouchingPoint)
{
    // Each surface touches the flat one at its centre; the difference of
    // the curvature forms decides how many branches leave the point.
    HeldSrf flat(ssxana_bump(0, 0));
    struct Case {
        int fx, gy, want;
    } cases[] = {
        {1, 1, 0},  // bowl: isolated touching point
        {1, 0, 1},  // trough: one line of contact
        {1, 2, 2},  // saddle: two crossing branches
        {3, 0, -1}, // inflection: both forms vanish
        {0, 0, -1}, // the flat surface against itself
    };
    const double uv[2] = {0.5, 0.5};
    for (const Case &c : cases) {
        HeldSrf s(ssxana_bump(c.fx, c.gy));
        int st = 7;
        EXPECT_EQ(nux_xss_n_ov_pt(uv, s.s, uv, flat.s, &st), c.want) << c.fx << c.gy;
        EXPECT_EQ(st, 0);
        // Only second-order agreement shows as a negative overlap answer.
        const int ov = c.fx == 0 ? 1 : (c.want < 0 ? -1 : 0);
        EXPECT_EQ(nux_xss_q_ov_pt(uv, s.s, uv, flat.s, NUX_tol_dist, &st), ov) << c.fx << c.gy;
    }
    // A pair that does not touch is no second-order contact, however flat.
    HeldSrf lifted(nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                                         [](int i, int j, double *P) {
                                             P[0] = -1.0 + 2.0 * i / 3.0;
                                             P[1] = -1.0 + 2.0 * j / 3.0;
                                             P[2] = 0.5;
                                         }));
    HeldSrf cubic(ssxana_bump(3, 0));
    int st = 0;
    EXPECT_EQ(nux_xss_n_ov_pt(uv, cubic.s, uv, lifted.s, &st), -1);
    EXPECT_EQ(nux_xss_q_ov_pt(uv, cubic.s, uv, lifted.s, NUX_tol_dist, &st), 0);
    EXPECT_EQ(nux_xss_n_ov_pt(uv, nullptr, uv, flat.s, &st), -1);
    EXPECT_NE(st, 0);
}

// ---- Root finder ----

TEST_F(SsxAna, RooterAngles)
{
    double ang[16];
    {
        // cos t - 1 = 0: a double root at c = 1 gives the one angle 0.
        const double P[2] = {-1, 1}, Q[1] = {0};
        ASSERT_EQ(nux_ssx_rooter(P, 1, Q, 0, ang), 1);
        EXPECT_NEAR(ang[0], 0.0, 1e-7);
    }
    {
        const double P[2] = {0, 1}, Q[1] = {0};
        ASSERT_EQ(nux_ssx_rooter(P, 1, Q, 0, ang), 2);
        EXPECT_NEAR(ang[0], ssxana_pi / 2, 1e-9);
        EXPECT_NEAR(ang[1], 3 * ssxana_pi / 2, 1e-9);
    }
    {
        // 0.5 + sin t = 0 squared keeps both signs of sin: four angles, two
        // of which solve the unsquared equation.
        const double P[1] = {0.5}, Q[1] = {1};
        const int n = nux_ssx_rooter(P, 0, Q, 0, ang);
        ASSERT_EQ(n, 4);
        int solving = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_LE(ang[i], 2 * ssxana_pi);
            if (i) {
                EXPECT_LE(ang[i - 1], ang[i]);
            }
            solving += std::fabs(0.5 + std::sin(ang[i])) < 1e-9;
        }
        EXPECT_EQ(solving, 2);
    }
    const double Z[1] = {0};
    EXPECT_EQ(nux_ssx_rooter(Z, 0, Z, 0, ang), -1);
}

TEST_F(SsxAna, NewPointInArray)
{
    const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 0, 5e-7};
    EXPECT_EQ(nux_q_new_pt_in_array(pts, 1), 1);
    EXPECT_EQ(nux_q_new_pt_in_array(pts, 2), 0);
}

// ---- Knot-line crossings and the result header ----

TEST_F(SsxAna, KnotCrossingsRespectCapacity)
{
    // A plane cutting a cylinder across its axis meets every u knot line of
    // the cylinder once; the plane's own boundary lines miss the cylinder.
    const double a[3] = {0, 0, -1}, b[3] = {0, 0, 1};
    HeldSrf cyl(ssxana_cyl(a, b, 1.0)), pln(ssxana_plane(0.25));
    int st = 0;
    const int n = nux_srf_srf_knt_crvs(pln.s, cyl.s, nullptr, 0, &st);
    ASSERT_EQ(st, 0);
    ASSERT_GE(n, 4);
    std::vector<double> all(3 * static_cast<size_t>(n) + 3, 99.0);
    EXPECT_EQ(nux_srf_srf_knt_crvs(pln.s, cyl.s, all.data(), n, &st), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(all[3 * static_cast<size_t>(i) + 2], 0.25, 1e-6);
        EXPECT_NEAR(std::hypot(all[3 * static_cast<size_t>(i)], all[3 * static_cast<size_t>(i) + 1]), 1.0, 1e-6);
    }
    // A short array receives only what fits; the count still tells all.
    std::vector<double> few(7, 99.0);
    EXPECT_EQ(nux_srf_srf_knt_crvs(pln.s, cyl.s, few.data(), 2, &st), n);
    EXPECT_EQ(few[6], 99.0);
}

TEST_F(SsxAna, ResultHeaderOwnsItsLists)
{
    HeldSrf pln(ssxana_plane(0.0));
    NUX_XSS_3D_HEADER *h = nux_bld_ssxh(pln.s, nullptr, nullptr, nullptr, nullptr, 0.01);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->id, NUX_XSS_3D_HEADER_ID);
    ASSERT_TRUE(h->x_crvs && h->x_pts && h->x_crvs_ov);
    EXPECT_EQ(static_cast<NUX_CP_LIST *>(h->x_pts)->dim, 3);
    EXPECT_EQ(h->ftol, 0.01);
    EXPECT_EQ(nux_db_ssxh(&h), 0);
    EXPECT_EQ(h, nullptr);
}

// ---- Circles ----

TEST_F(SsxAna, CircleAndPlane)
{
    const double C[3] = {0, 0, 0}, n[3] = {0, 0, 1}, Np[3] = {1, 0, 0};
    double pts[6];
    struct Case {
        double x;
        int count;
    } cases[] = {{0.5, 2}, {1.0, 1}, {1.0 + 5e-7, 1}, {1.5, 0}, {-0.5, 2}};
    for (const Case &c : cases) {
        const double Pp[3] = {c.x, 7, 3};
        const int k = nux_x_circ_ipl(C, n, 1.0, Pp, Np, NUX_tol_machsqrt, NUX_tol_dist, pts);
        ASSERT_EQ(k, c.count) << c.x;
        for (int i = 0; i < k; ++i) {
            EXPECT_NEAR(pts[3 * i], c.x, 1e-6);
            EXPECT_NEAR(std::hypot(pts[3 * i], pts[3 * i + 1]), 1.0, 1e-6);
        }
    }
    const double Pp[3] = {0, 0, 0.5};
    EXPECT_EQ(nux_x_circ_ipl(C, n, 1.0, Pp, n, NUX_tol_machsqrt, NUX_tol_dist, pts), 0);
}

TEST_F(SsxAna, CircleKnotsAtPoints)
{
    const double C[3] = {0, 0, 0}, n[3] = {0, 0, 1}, S[3] = {1, 0, 0};
    NUX_CP_LIST *l = nux_bld_cpl(nullptr, nullptr, 0, 4);
    const double q1[4] = {0, 1, 0, 0}, q2[4] = {-1, 0, 0, 0}, at_start[4] = {1, 3e-7, 0, 0};
    // Given out of order; the crossing at the start adds no knot.
    nux_cpl_app_pt(l, q2, 4);
    nux_cpl_app_pt(l, at_start, 4);
    nux_cpl_app_pt(l, q1, 4);
    NUX_CURVE *c = nux_cir_kn_at_pts(C, n, 1.0, S, 2 * ssxana_pi, l);
    ASSERT_TRUE(c);
    EXPECT_NEAR(l->cp1->P[3], 0.0, 1e-6);
    EXPECT_NEAR(l->cp1->next->P[3], ssxana_pi / 2, 1e-12);
    EXPECT_NEAR(l->cpn->P[3], ssxana_pi, 1e-12);
    // The spline passes through both crossings at span joints.
    NUX_SPLINE *bs = c->bs0;
    EXPECT_EQ(bs->ctype, 3);
    int hits = 0;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd == bs->noden ? nullptr : nd->next) {
        double P[4];
        nux_eval_bs_0(*nd->t, bs, P);
        hits += (std::hypot(P[0] - q1[0], P[1] - q1[1]) < 1e-9) || (std::hypot(P[0] - q2[0], P[1] - q2[1]) < 1e-9);
    }
    EXPECT_GE(hits, 2);
    nux_db_crv(&c);
    nux_db_cpl(&l);
}

// The circle of a sphere and a plane cut at both surfaces' knot lines,
// split into its Bezier pieces, the pieces chained and merged: what the
// driver hands back for a circle lying inside both surfaces.
NUX_CURVE *ssxana_circle_by_pieces(NUX_SURFACE *sph, NUX_SURFACE *pln)
{
    double C[3], R = 0.0;
    if (nux_xss_plsp_typ(pln, sph, NUX_tol_dist, C, &R) < 1)
        return nullptr;
    int st = 0;
    auto *pp = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(pln, &st));
    auto *ps = static_cast<NUX_PRO_SPH *>(nux_get_srf_pro(sph, &st));
    double n[3];
    for (int k = 0; k < 3; ++k)
        n[k] = ps->orient == 1 ? pp->normal[k] : -pp->normal[k];
    NUX_CP_LIST *list = nux_bld_cpl(nullptr, nullptr, 0, 4);
    int e = 0;
    nux_x_cirsrf_knpl(sph, C, n, R, NUX_tol_machsqrt, list, &e);
    nux_x_cirsrf_knpl(pln, C, n, R, NUX_tol_machsqrt, list, &e);
    NUX_CURVE *circle = list->cp1 ? nux_cir_kn_at_pts(C, n, R, list->cp1->P, 2 * ssxana_pi, list) : nullptr;
    nux_db_cpl(&list);
    if (!circle)
        return nullptr;
    NUX_SPLINE *bs = circle->bs0;
    NUX_CURVE *pieces = nullptr;
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden; nd = nd->next) {
        if (!nd->next || !(*nd->next->t > *nd->t))
            continue;
        bs->node = nd;
        NUX_SPLINE *b = nux_bs_sp_to_Bez(bs, nullptr);
        NUX_SPLINE *own = nux_bs_copy(b, nullptr, nullptr);
        nux_Bez_ret(&b);
        if (!pieces)
            pieces = nux_crv_bs(own);
        else
            nux_crv_app_bs(pieces, own);
    }
    nux_db_crv(&circle);
    pieces->form = -1;
    NUX_CRVS_LIST *chained = nullptr;
    nux_crvl_crv(*pieces->bs0->node0->t, pieces, 0, &chained);
    nux_db_crv(&pieces);
    NUX_CURVE *all = nux_crv_crvl(chained);
    nux_crvl_crv(0.0, all, 1, &chained);
    nux_delete(&all);
    NUX_CURVE *out = static_cast<NUX_CURVE *>(chained->crvs0->crv);
    chained->crvs0->crv = nullptr;
    nux_db_crvl(&chained);
    return out;
}

// Same splines, bit for bit: knots, control points, degree, form.
void ssxana_expect_same_curve(NUX_CURVE *a, NUX_CURVE *b)
{
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->nbs, b->nbs);
    EXPECT_EQ(a->form, b->form);
    NUX_SPLINE *x = a->bs0, *y = b->bs0;
    do {
        ASSERT_EQ(x->m, y->m);
        ASSERT_EQ(x->n, y->n);
        ASSERT_EQ(x->rat, y->rat);
        EXPECT_EQ(x->ctype, y->ctype);
        EXPECT_EQ(nux_get_form_bs(x), nux_get_form_bs(y));
        const int pd = x->dim + (x->rat ? 1 : 0);
        NUX_CNODE *p = x->node0, *q = y->node0;
        for (; p && q; p = p->next, q = q->next) {
            EXPECT_EQ(*p->t, *q->t);
            ASSERT_EQ(!p->Pw, !q->Pw);
            for (int k = 0; p->Pw && k < pd; ++k)
                EXPECT_EQ(p->Pw[k], q->Pw[k]) << k;
        }
        EXPECT_EQ(!p, !q);
        x = x->next;
        y = y->next;
    } while (x != a->bs0);
}

TEST_F(SsxAna, CircleInsideBothSurfacesIsItsBezierPiecesMerged)
{
    const double o[3] = {0, 0, 0};
    HeldSrf sph(ssxana_sph(o, 2.0));
    // Level, tilted (the circle crosses meridians and the equator, some
    // cuts a half circle apart) and through the centre.
    const double planes[][3][3] = {{{-3, -3, 0.5}, {3, -3, 0.5}, {-3, 3, 0.5}},
                                   {{-4, -4, -1.0}, {4, -4, 0.6}, {-4, 4, -0.2}},
                                   {{-5, 0.3, -5}, {5, 0.3, -5}, {-5, 0.3, 5}}};
    for (const auto &P : planes) {
        HeldSrf pln(nux_srf_pln(P[0], P[1], P[2]));
        NUX_CURVE *ref = ssxana_circle_by_pieces(sph.s, pln.s);
        SsxAnaHeader h(sph.s, pln.s);
        int st = 0;
        nux_x_srf_srf_eps(h.h, 1e-6, 0, 1, &st);
        EXPECT_EQ(st, 0);
        ASSERT_EQ(ssxana_ncrv(h.h->x_crvs), 1);
        auto *got = static_cast<NUX_CURVE *>(static_cast<NUX_CRVS_LIST *>(h.h->x_crvs)->crvs0->crv);
        EXPECT_EQ(got->nbs, 1);
        ssxana_expect_same_curve(got, ref);
        nux_db_crv(&ref);
    }
}

TEST_F(SsxAna, CircleOverManyKnotLinesIsCutAtEveryCrossing)
{
    // A flat bilinear sheet at z = 0.5 of 40 spans across x: the circle
    // crosses far more knot lines than a short list holds.
    const int nu = 40;
    std::vector<double> ku, kv = {0.0, 1.0}, pts;
    for (int i = 0; i <= nu; ++i)
        ku.push_back(i);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i <= nu; ++i)
            pts.insert(pts.end(), {-3.0 + 6.0 * i / nu, j ? 3.0 : -3.0, 0.5});
    int st = 0;
    HeldSrf flat(nux_srf_array(1, nu, ku.data(), 1, 1, kv.data(), 0, 0, pts.data(), 3, 0, &st));
    ASSERT_TRUE(flat.s) << st;
    const double o[3] = {0, 0, 0};
    HeldSrf sph(ssxana_sph(o, 2.0));
    const double C[3] = {0, 0, 0.5}, n[3] = {0, 0, 1}, R = std::sqrt(4.0 - 0.25);
    int lines = 0;
    for (int i = 0; i <= nu; ++i)
        lines += std::fabs(-3.0 + 6.0 * i / nu) < R ? 1 : 0;
    NUX_CP_LIST *list = nux_bld_cpl(nullptr, nullptr, 0, 4);
    int err = 0;
    nux_x_cirsrf_knpl(flat.s, C, n, R, NUX_tol_machsqrt, list, &err);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(list->n, 2 * lines);
    ASSERT_GT(list->n, 32);
    NUX_CURVE *circle = nux_cir_kn_at_pts(C, n, R, list->cp1->P, 2 * ssxana_pi, list);
    nux_db_cpl(&list);
    ASSERT_TRUE(circle);
    int spans = 0;
    for (NUX_CNODE *nd = circle->bs0->node0; nd && nd != circle->bs0->noden; nd = nd->next)
        spans += *nd->next->t > *nd->t ? 1 : 0;
    EXPECT_GE(spans, 2 * lines);
    SsxAnaHeader h(sph.s, flat.s);
    nux_xss_bs_trim(h.h, circle->bs0, &err);
    nux_db_crv(&circle);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(ssxana_ncrv(h.h->x_crvs), 1);
    EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, sph.s, flat.s, 1e-6), 2 * ssxana_pi * R, 1e-2);
}

TEST_F(SsxAna, SphereBuildersGiveCirclesOnBoth)
{
    const double o[3] = {0, 0, 0};
    HeldSrf sph(ssxana_sph(o, 1.0));
    {
        // A plane through the centre: the full great circle, once.
        HeldSrf pln(ssxana_plane(0.0));
        SsxAnaHeader h(sph.s, pln.s);
        int err = 0;
        ASSERT_EQ(nux_x_sph_pln(h.h, 0, &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_GE(ssxana_ncrv(h.h->x_crvs), 1);
        EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, sph.s, pln.s, 1e-6), 2 * ssxana_pi, 1e-2);
    }
    {
        // A small plane patch keeps only the arcs over it.
        const double P0[3] = {0, 0, 0.5}, P1[3] = {2, 0, 0.5}, P2[3] = {0, 2, 0.5};
        HeldSrf quarter(nux_srf_pln(P0, P1, P2));
        SsxAnaHeader h(quarter.s, sph.s);
        int err = 0;
        ASSERT_EQ(nux_x_sph_pln(h.h, 1, &err), 1);
        EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, sph.s, quarter.s, 1e-6), ssxana_pi / 2 * std::sqrt(0.75), 1e-2);
    }
    {
        HeldSrf tangent(ssxana_plane(1.0));
        SsxAnaHeader h(sph.s, tangent.s);
        int err = 0;
        ASSERT_EQ(nux_x_sph_pln(h.h, 0, &err), 1);
        EXPECT_EQ(ssxana_ncrv(h.h->x_crvs), 0);
        ASSERT_EQ(ssxana_npts(h.h->x_pts), 1);
        EXPECT_NEAR(static_cast<NUX_CP_LIST *>(h.h->x_pts)->cp1->P[2], 1.0, 1e-9);
    }
    {
        const double c2[3] = {0, 0, 1.2};
        HeldSrf other(ssxana_sph(c2, 1.0));
        SsxAnaHeader h(sph.s, other.s);
        int err = 0;
        ASSERT_EQ(nux_x_sph_sph(h.h, &err), 1);
        EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, sph.s, other.s, 1e-6), 2 * ssxana_pi * 0.8, 1e-2);
    }
    {
        // A sphere of radius 2 on a cylinder's axis: two circles of radius 1.
        const double a[3] = {0, 0, -3}, b[3] = {0, 0, 3};
        HeldSrf cyl(ssxana_cyl(a, b, 1.0)), big(ssxana_sph(o, 2.0));
        SsxAnaHeader h(cyl.s, big.s);
        int err = 0;
        ASSERT_EQ(nux_x_sph_cyl(h.h, 1, &err), 1);
        EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, cyl.s, big.s, 1e-6), 4 * ssxana_pi, 2e-2);
    }
}

TEST_F(SsxAna, CylinderPairGivesLinesOnBoth)
{
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 4}, c[3] = {1, 0, 1}, d[3] = {1, 0, 6};
    HeldSrf A(ssxana_cyl(a, b, 1.0)), B(ssxana_cyl(c, d, 1.0));
    SsxAnaHeader h(A.s, B.s);
    int err = 0;
    ASSERT_EQ(nux_x_cyl_cyl(h.h, &err), 1);
    EXPECT_EQ(ssxana_ncrv(h.h->x_crvs), 2);
    EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, A.s, B.s, 1e-6), 6.0, 1e-6);
    // Crossing axes are left to the general road.
    const double e[3] = {-3, 0, 2}, f[3] = {3, 0, 2};
    HeldSrf X(ssxana_cyl(e, f, 0.5));
    SsxAnaHeader hx(A.s, X.s);
    EXPECT_EQ(nux_x_cyl_cyl(hx.h, &err), 0);
}

TEST_F(SsxAna, PlaneQuads)
{
    auto quad = [](double x0, double y0, double x1, double y1, double z) {
        const double P0[3] = {x0, y0, z}, P1[3] = {x1, y0, z}, P2[3] = {x0, y1, z};
        return nux_srf_pln(P0, P1, P2);
    };
    HeldSrf A(quad(0, 0, 2, 2, 0));
    {
        // Overlapping in the square [1, 2] x [1, 2]: its chained edges.
        HeldSrf B(quad(1, 1, 3, 3, 0));
        SsxAnaHeader h(A.s, B.s);
        ASSERT_EQ(nux_x_pl_pl(h.h), 1);
        EXPECT_EQ(ssxana_ncrv(h.h->x_crvs), 0);
        ASSERT_EQ(ssxana_ncrv(h.h->x_crvs_ov), 1);
        auto *crv = static_cast<NUX_CURVE *>(static_cast<NUX_CRVS_LIST *>(h.h->x_crvs_ov)->crvs0->crv);
        EXPECT_EQ(crv->nbs, 4);
        NUX_SPLINE *bs = crv->bs0;
        for (int i = 0; i < crv->nbs; ++i, bs = bs->next) {
            double E[4], S[4];
            nux_eval_bs_0(*bs->noden->t, bs, E);
            nux_eval_bs_0(*bs->next->node0->t, bs->next, S);
            EXPECT_NEAR(std::hypot(E[0] - S[0], E[1] - S[1]), 0.0, 1e-9);
        }
        EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs_ov, A.s, B.s, 1e-9), 4.0, 1e-9);
    }
    {
        // Sharing half an edge: one line.
        HeldSrf B(quad(1, 2, 3, 4, 0));
        SsxAnaHeader h(A.s, B.s);
        ASSERT_EQ(nux_x_pl_pl(h.h), 1);
        ASSERT_EQ(ssxana_ncrv(h.h->x_crvs), 1);
        EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, A.s, B.s, 1e-9), 1.0, 1e-9);
    }
    {
        HeldSrf B(quad(2, 2, 3, 3, 0));
        SsxAnaHeader h(A.s, B.s);
        ASSERT_EQ(nux_x_pl_pl(h.h), 1);
        EXPECT_EQ(ssxana_ncrv(h.h->x_crvs), 0);
        ASSERT_EQ(ssxana_npts(h.h->x_pts), 1);
        EXPECT_NEAR(static_cast<NUX_CP_LIST *>(h.h->x_pts)->cp1->P[0], 2.0, 1e-9);
    }
    {
        HeldSrf B(quad(0, 0, 2, 2, 1));
        SsxAnaHeader h(A.s, B.s);
        ASSERT_EQ(nux_x_pl_pl(h.h), 1);
        EXPECT_EQ(ssxana_ncrv(h.h->x_crvs) + ssxana_ncrv(h.h->x_crvs_ov) + ssxana_npts(h.h->x_pts), 0);
    }
    {
        // Crossing planes: one clipped segment of their common line.
        const double P0[3] = {1, -1, -1}, P1[3] = {1, 3, -1}, P2[3] = {1, -1, 1};
        HeldSrf B(nux_srf_pln(P0, P1, P2));
        SsxAnaHeader h(A.s, B.s);
        ASSERT_EQ(nux_x_pl_pl(h.h), 1);
        ASSERT_EQ(ssxana_ncrv(h.h->x_crvs), 1);
        EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, A.s, B.s, 1e-9), 2.0, 1e-9);
    }
}

TEST_F(SsxAna, SpherePoles)
{
    // The poles lie on the x axis. A plane through both gives the whole
    // meridian circle; one touching at a pole gives that point once.
    const double o[3] = {0, 0, 0};
    HeldSrf sph(ssxana_sph(o, 1.0));
    {
        const double P0[3] = {-3, 0, -3}, P1[3] = {3, 0, -3}, P2[3] = {-3, 0, 3};
        HeldSrf pln(nux_srf_pln(P0, P1, P2));
        SsxAnaHeader h(sph.s, pln.s);
        int err = 0;
        ASSERT_EQ(nux_x_sph_pln(h.h, 0, &err), 1);
        EXPECT_NEAR(ssxana_check_curves(h.h->x_crvs, sph.s, pln.s, 1e-6), 2 * ssxana_pi, 1e-2);
        EXPECT_EQ(ssxana_npts(h.h->x_pts), 0);
    }
    {
        const double P0[3] = {1, -2, -2}, P1[3] = {1, 2, -2}, P2[3] = {1, -2, 2};
        HeldSrf pln(nux_srf_pln(P0, P1, P2));
        SsxAnaHeader h(pln.s, sph.s);
        int err = 0;
        ASSERT_EQ(nux_x_sph_pln(h.h, 1, &err), 1);
        EXPECT_EQ(ssxana_ncrv(h.h->x_crvs), 0);
        ASSERT_EQ(ssxana_npts(h.h->x_pts), 1);
        EXPECT_NEAR(static_cast<NUX_CP_LIST *>(h.h->x_pts)->cp1->P[0], 1.0, 1e-9);
    }
}

} // namespace
