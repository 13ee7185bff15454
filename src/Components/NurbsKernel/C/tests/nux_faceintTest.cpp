// Integrals over trimmed faces of surfaces of many spans, covered by the
// polygons of a coarse tessellation: closed forms on planes and a sphere,
// holes, agreement with the whole-rectangle integrals, flips and aborts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/integrals/nux_integ.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_srfTestUtil.h"
#include "nux_tssTestUtil.h"

using namespace nuxtest;

namespace {

// The box (u0, v0, u1, v1) as a loop of five straight sides, the bottom
// one split at its middle: no rectangle to the region integrals.
NUX_BOUNDARY *faceint_split_box(const double *d)
{
    const double um = 0.5 * (d[0] + d[2]);
    return nuxfacetest::polygon({d[0], d[1], um, d[1], d[2], d[1], d[2], d[3], d[0], d[3]}, 0);
}

double faceint_one(const double *, void *)
{
    return 1.0;
}

// 1, x, y, x y: area, first moments and a product moment of a plane.
int faceint_moments(const double *uv, void *, double *out)
{
    out[0] = 1.0;
    out[1] = uv[0];
    out[2] = uv[1];
    out[3] = uv[0] * uv[1];
    return 0;
}

int faceint_abort_now()
{
    return 1;
}

// |u - 1|: not smooth along the knot line u = 1 of a 3 x 3 span plane.
double faceint_kink(const double *uv, void *)
{
    return std::fabs(uv[0] - 1.0);
}

// The volume the shell's faces enclose, and the sum of the estimates.
double faceint_shell_volume(NUX_SHELL *sh, double tol, double *est)
{
    double total = 0.0;
    *est = 0.0;
    for (NUX_FACE *f = sh->face0; f;) {
        NUX_VOL_SRF_DATA d{};
        double v = 0.0, e = 0.0;
        EXPECT_EQ(nux_integ_face(f, nux_vol_srf_fn, &d, &d.srf, tol, tol, 1, &v, &e), 0);
        total += v;
        *est += e;
        f = f->next == sh->face0 ? nullptr : f->next;
    }
    *est /= 3.0;
    return total / 3.0;
}

} // namespace

class NuxFaceInt : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxFaceInt, TrimmedPlanarFacesOfManySpansGiveTheirClosedForms)
{
    struct Case {
        const char *name;
        std::vector<double> xy; // counter-clockwise
    };
    // Regions crossing the knot lines u, v = 1, 2 of a 3 x 3 span plane.
    const std::vector<Case> cases = {
        {"triangle", {0.5, 0.5, 2.5, 0.5, 0.5, 2.5}},
        {"L-shape", {0, 0, 3, 0, 3, 1, 1, 1, 1, 3, 0, 3}},
        {"skew quad", {0.2, 0.3, 2.9, 0.1, 2.6, 2.8, 0.4, 2.2}},
    };
    for (const Case &c : cases) {
        // Area and first moments from the corners.
        double a = 0, mx = 0, my = 0;
        const size_t n = c.xy.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const double x0 = c.xy[2 * i], y0 = c.xy[2 * i + 1], x1 = c.xy[2 * j], y1 = c.xy[2 * j + 1];
            const double w = x0 * y1 - x1 * y0;
            a += 0.5 * w;
            mx += (x0 + x1) * w / 6.0;
            my += (y0 + y1) * w / 6.0;
        }
        nuxfacetest::HeldFace f(nuxfacetest::face(nuxtsstest::wavy_bicubic(3, 0.0), nuxfacetest::polygon(c.xy, 0), {}));
        double v = 0, e = 0;
        EXPECT_EQ(nux_mp_area_fac(f.f, 1e-9, 1e-9, &v, &e), 0) << c.name;
        EXPECT_NEAR(v, a, 1e-8) << c.name;
        double m[4], me[4];
        const double at[4] = {1e-9, 1e-9, 1e-9, 1e-9}, rt[4] = {1e-10, 1e-10, 1e-10, 1e-10};
        NUX_SURFACE *srf = nullptr;
        EXPECT_EQ(nux_vintgr_face(f.f, faceint_moments, nullptr, &srf, at, rt, 0, m, me, 4), 0) << c.name;
        EXPECT_EQ(srf, f->srf);
        EXPECT_NEAR(m[0], a, 1e-8) << c.name;
        EXPECT_NEAR(m[1], mx, 1e-8) << c.name;
        EXPECT_NEAR(m[2], my, 1e-8) << c.name;
    }
}

TEST_F(NuxFaceInt, DiscCutFromABicubicPlane)
{
    // The circle crosses the knot lines of the 3 x 3 spans: its pieces are
    // cut at the curve's own knots and at the polygons' corners.
    const double r = 0.9;
    nuxfacetest::HeldFace f(
        nuxfacetest::face(nuxtsstest::wavy_bicubic(3, 0.0), nuxfacetest::loop({nuxtsstest::uv_circle_pedge(1.4, 1.6, r, true)}, 0), {}));
    double a = 0, e = 0;
    EXPECT_EQ(nux_mp_area_fac(f.f, 1e-9, 1e-9, &a, &e), 0);
    EXPECT_NEAR(a, M_PI * r * r, 1e-8);
    EXPECT_LE(e, 1e-8);
    double m[4], me[4];
    const double at[4] = {1e-9, 1e-9, 1e-9, 1e-9}, rt[4] = {1e-11, 1e-11, 1e-11, 1e-11};
    EXPECT_EQ(nux_vintgr_face(f.f, faceint_moments, nullptr, nullptr, at, rt, 0, m, me, 4), 0);
    EXPECT_NEAR(m[1] / m[0], 1.4, 1e-8);
    EXPECT_NEAR(m[2] / m[0], 1.6, 1e-8);
    EXPECT_NEAR(m[3], M_PI * r * r * 1.4 * 1.6, 1e-7); // no product of inertia about the centre

    // Flipped: negated only when asked.
    f->flipnorm = 1;
    double neg = 0;
    EXPECT_EQ(nux_integ_face(f.f, faceint_one, nullptr, nullptr, 1e-9, 1e-9, 1, &neg, &e), 0);
    EXPECT_NEAR(neg, -M_PI * r * r, 1e-8);
    EXPECT_EQ(nux_vintgr_face(f.f, faceint_moments, nullptr, nullptr, at, rt, 1, m, me, 4), 0);
    EXPECT_NEAR(m[0], -M_PI * r * r, 1e-8);
}

// Where the integrand is called on a disc's face: its (u, v) box and the
// surface handed back before the first call.
struct FaceintSeen {
    NUX_SURFACE *srf = nullptr;
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
};

double faceint_seen_one(const double *uv, void *data)
{
    FaceintSeen *s = static_cast<FaceintSeen *>(data);
    for (int k = 0; k < 2; ++k) {
        s->lo[k] = std::fmin(s->lo[k], uv[k]);
        s->hi[k] = std::fmax(s->hi[k], uv[k]);
    }
    return 1.0;
}

// A face whose parameters span far less than 1 is integrated as a copy
// scaled by a power of two; the integrand still sees the face's own
// surface and (u, v), and the values come in the face's own units.
TEST_F(NuxFaceInt, TinyFacesIntegrateInTheirOwnParameters)
{
    const double h = 1e-5, r = 0.9 * h;
    // the plane x = u, y = v of 3 x 3 spans h wide (as wavy_bicubic's)
    const std::vector<double> k = {0, 0, 0, h, 2 * h, 3 * h, 3 * h, 3 * h};
    std::vector<double> g;
    for (int i = 0; i < 6; ++i)
        g.push_back((k[i] + k[i + 1] + k[i + 2]) / 3.0);
    NUX_SURFACE *plane = nuxtest::grid_surface(3, 3, 3, 3, 3, k, k, 0, [g](int i, int j, double *P) {
        P[0] = g[i];
        P[1] = g[j];
        P[2] = 0.0;
    });
    nuxfacetest::HeldFace f(
        nuxfacetest::face(plane, nuxfacetest::loop({nuxtsstest::uv_circle_pedge(1.4 * h, 1.6 * h, r, true)}, 0), {}));
    FaceintSeen seen;
    double a = 0, e = 0;
    EXPECT_EQ(nux_integ_face(f.f, faceint_seen_one, &seen, &seen.srf, 1e-9 * h * h, 1e-9, 0, &a, &e), 0);
    EXPECT_NEAR(a, M_PI * r * r, 1e-8 * r * r);
    EXPECT_EQ(seen.srf, f->srf);
    EXPECT_GE(seen.lo[0], 0.5 * h - 1e-9 * h);
    EXPECT_LE(seen.hi[0], 2.3 * h + 1e-9 * h);
    EXPECT_GE(seen.lo[1], 0.7 * h - 1e-9 * h);
    EXPECT_LE(seen.hi[1], 2.5 * h + 1e-9 * h);
    double m[4], me[4];
    const double at[4] = {1e-9 * h * h, 1e-9 * h * h * h, 1e-9 * h * h * h, 1e-9 * h * h * h * h};
    const double rt[4] = {1e-10, 1e-10, 1e-10, 1e-10};
    NUX_SURFACE *srf = nullptr;
    EXPECT_EQ(nux_vintgr_face(f.f, faceint_moments, nullptr, &srf, at, rt, 0, m, me, 4), 0);
    EXPECT_EQ(srf, f->srf);
    EXPECT_NEAR(m[0], M_PI * r * r, 1e-8 * r * r);
    EXPECT_NEAR(m[1] / m[0], 1.4 * h, 1e-8 * h);
    EXPECT_NEAR(m[2] / m[0], 1.6 * h, 1e-8 * h);
    double area = 0;
    EXPECT_EQ(nux_mp_area_fac(f.f, 1e-9 * h * h, 1e-9, &area, &e), 0);
    EXPECT_NEAR(area, M_PI * r * r, 1e-8 * r * r);
    // flipped: negated only when asked
    f->flipnorm = 1;
    double neg = 0;
    EXPECT_EQ(nux_integ_face(f.f, faceint_one, nullptr, nullptr, 1e-9 * h * h, 1e-9, 1, &neg, &e), 0);
    EXPECT_NEAR(neg, -M_PI * r * r, 1e-8 * r * r);
}

// Four corners of a rectangle joined by a curved side are no rectangle:
// the curve bulges out of or into the corners' box (a sphere's face cut
// by a circle ending on two parameter lines at the same v lost its bulges
// and a third of a cap's area). A parabolic side over a base b with
// middle control point at height 2h adds or takes 2/3 b h.
TEST_F(NuxFaceInt, CurvedSidesBetweenRectangleCornersAreFollowed)
{
    const struct {
        double lo, hi; // the corners' box, inside the span [0, 1]^2
        int side;      // 0 bottom, 1 right, 2 top, 3 left
        double h;      // outwards, negative inwards
    } cases[] = {{0.2, 0.8, 2, 0.1}, {0.2, 0.8, 2, -0.1}, {0.1, 0.7, 1, 0.1}, {0.3, 0.9, 0, 0.05}, {0.2, 0.8, 3, -0.15}};
    for (const auto &c : cases) {
        const double lo = c.lo, hi = c.hi, m = 0.5 * (lo + hi);
        const double corner[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
        // the outward direction of each side
        const double out[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        std::vector<void *> pe;
        for (int k = 0; k < 4; ++k) {
            const double *a = corner[k], *b = corner[(k + 1) % 4];
            if (k != c.side) {
                pe.push_back(nuxfacetest::segment(a, b));
                continue;
            }
            const double mid[2] = {k % 2 ? a[0] + 2 * c.h * out[k][0] : m, k % 2 ? m : a[1] + 2 * c.h * out[k][1]};
            pe.push_back(nuxtest::make_spline(2, {0, 0, 1, 1}, {a[0], a[1], mid[0], mid[1], b[0], b[1]}, 2, false));
        }
        nuxfacetest::HeldFace f(nuxfacetest::face(nuxtsstest::wavy_bicubic(3, 0.0), nuxfacetest::loop(pe, 0), {}));
        const double want = (hi - lo) * (hi - lo) + 2.0 / 3.0 * (hi - lo) * c.h;
        SCOPED_TRACE(testing::Message() << "side " << c.side << " h " << c.h);
        double a = 0, e = 0;
        EXPECT_EQ(nux_mp_area_fac(f.f, 1e-10, 1e-10, &a, &e), 0);
        EXPECT_NEAR(a, want, 1e-8);
        double mo[4], me[4];
        const double at[4] = {1e-10, 1e-10, 1e-10, 1e-10}, rt[4] = {1e-10, 1e-10, 1e-10, 1e-10};
        EXPECT_EQ(nux_vintgr_face(f.f, faceint_moments, nullptr, nullptr, at, rt, 0, mo, me, 4), 0);
        EXPECT_NEAR(mo[0], want, 1e-8);
    }
}

TEST_F(NuxFaceInt, HolesAreLeftOut)
{
    // A rectangle outer loop with polygonal holes, one across the knot lines
    // u = 1 and v = 1: not every boundary is a rectangle, so the polygons
    // carry it.
    const std::vector<double> tri = {2.0, 1.8, 1.6, 2.7, 2.6, 2.6};             // clockwise
    const std::vector<double> quad = {0.6, 0.5, 0.7, 1.4, 1.3, 1.5, 1.2, 0.6}; // clockwise
    auto shoelace = [](const std::vector<double> &xy) {
        double a = 0;
        const size_t n = xy.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            a += 0.5 * (xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1]);
        }
        return a;
    };
    NUX_BOUNDARY *outer = nuxfacetest::polygon({0, 0, 3, 0, 3, 3, 0, 3}, 0);
    nuxfacetest::HeldFace f(nuxfacetest::face(nuxtsstest::wavy_bicubic(3, 0.0), outer,
                                              {nuxfacetest::polygon(tri, 1), nuxfacetest::polygon(quad, 1)}));
    double a = 0, e = 0;
    EXPECT_EQ(nux_mp_area_fac(f.f, 1e-9, 1e-9, &a, &e), 0);
    EXPECT_NEAR(a, 9.0 + shoelace(tri) + shoelace(quad), 1e-8);
}

TEST_F(NuxFaceInt, UntrimmedFacesAgreeWithTheWholeRectangle)
{
    // A wavy bicubic surface, its domain given as a five-sided loop so that
    // the polygons are used, against the rectangle integrators.
    for (int spans : {2, 3}) {
        NUX_SURFACE *s = nuxtsstest::wavy_bicubic(spans, 0.3);
        double d[4];
        ASSERT_EQ(nux_domain(s, d), 0);
        nuxfacetest::HeldFace f(nuxfacetest::face(s, faceint_split_box(d), {}));
        ASSERT_EQ(nux_q_bnd_rect(f->ob, nullptr), 0);
        double whole = 0, we = 0, a = 0, e = 0;
        NUX_SURFACE *ref = s;
        ASSERT_EQ(nux_intgr_srf_rect(s, d, nux_area_srf_fn, &ref, 1e-10, 1e-10, &whole, &we), 0);
        NUX_SURFACE *fs = nullptr;
        EXPECT_EQ(nux_integ_face(f.f, nux_area_srf_fn, &fs, &fs, 1e-9, 1e-10, 0, &a, &e), 0) << spans;
        EXPECT_NEAR(a, whole, 1e-8) << spans;
        EXPECT_GT(a, spans * spans + 0.1) << spans; // really curved

        // Volume and moments about a point off the surface.
        NUX_VOL_SRF_DATA vd{s, {0.3, -0.2, -1.0}};
        double at[10], rt[10], mw[10], mwe[10], mf[10], mfe[10];
        for (int k = 0; k < 10; ++k) {
            at[k] = 1e-8;
            rt[k] = 1e-10;
        }
        ASSERT_EQ(nux_vintgr_srf(s, nux_mp_stdmmt_vol_fn, &vd, at, rt, mw, mwe, 10), 0);
        EXPECT_EQ(nux_vintgr_face(f.f, nux_mp_stdmmt_vol_fn, &vd, nullptr, at, rt, 0, mf, mfe, 10), 0) << spans;
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR(mf[k], mw[k], 1e-6 * (1 + std::fabs(mw[k]))) << spans << " " << k;
    }
}

TEST_F(NuxFaceInt, SpherePatchOfManySpans)
{
    // A patch from the pole to 60 degrees, turning through 270 degrees:
    // area r^2 (b1 - b0) (cos a0 - cos a1).
    const double C[3] = {1, 2, 3}, D[3] = {0, 0, 1}, R[3] = {3, 2, 3};
    const double r = 2.0, a0 = 0.0, a1 = M_PI / 3.0, b0 = 0.0, b1 = 1.5 * M_PI;
    int st = 0;
    NUX_SURFACE *s = nux_srf_sph_seg(C, r, D, R, a0, a1, b0, b1, &st);
    ASSERT_NE(s, nullptr) << st;
    ASSERT_TRUE(s->nu > 1 || s->nv > 1);
    double d[4];
    ASSERT_EQ(nux_domain(s, d), 0);
    nuxfacetest::HeldFace f(nuxfacetest::face(s, faceint_split_box(d), {}));
    double a = 0, e = 0;
    EXPECT_EQ(nux_mp_area_fac(f.f, 1e-9, 1e-10, &a, &e), 0);
    EXPECT_NEAR(a, r * r * (b1 - b0) * (std::cos(a0) - std::cos(a1)), 1e-7);
}

TEST_F(NuxFaceInt, AbortAndUntessellableFaces)
{
    nuxfacetest::HeldFace f(
        nuxfacetest::face(nuxtsstest::wavy_bicubic(3, 0.2), nuxfacetest::polygon({0.5, 0.5, 2.5, 0.5, 0.5, 2.5}, 0), {}));
    nux_check_abort_fn saved = nux_check_abort_func;
    nux_check_abort_func = faceint_abort_now;
    double a = 0, e = 0;
    const int scalar = nux_mp_area_fac(f.f, 1e-9, 1e-9, &a, &e);
    double m[4], me[4];
    const double at[4] = {1e-9, 1e-9, 1e-9, 1e-9}, rt[4] = {1e-9, 1e-9, 1e-9, 1e-9};
    const int vec = nux_vintgr_face(f.f, faceint_moments, nullptr, nullptr, at, rt, 0, m, me, 4);
    nux_check_abort_func = saved;
    EXPECT_EQ(scalar, 2);
    EXPECT_EQ(vec, 2);

    // Every control point in one place: no tessellation, nothing integrated,
    // and the result says so (the vector form too).
    NUX_SURFACE *dot = grid_surface(2, 2, 2, 2, 3, {0, 0, 1, 2, 2}, {0, 0, 1, 2, 2}, 0, [](int, int, double *P) {
        P[0] = P[1] = P[2] = 1.5;
    });
    nuxfacetest::HeldFace g(nuxfacetest::face(dot, nuxfacetest::polygon({0.2, 0.2, 1.8, 0.2, 0.2, 1.8}, 0), {}));
    a = e = -1;
    EXPECT_EQ(nux_integ_face(g.f, faceint_one, nullptr, nullptr, 1e-9, 1e-9, 0, &a, &e), 1);
    EXPECT_EQ(a, 0.0);
    for (double &x : m)
        x = -1;
    EXPECT_EQ(nux_vintgr_face(g.f, faceint_moments, nullptr, nullptr, at, rt, 0, m, me, 4), 1);
    EXPECT_EQ(m[0], 0.0);
}

TEST_F(NuxFaceInt, AValueReportedAccurateIsAccurate)
{
    // A large round hole across many spans of a wavy surface: the square's
    // area less the disc's (each integrated on its own) is the truth, and
    // the polygons round the hole close, so it is reached.
    const double r = 2.0, cx = 4.0, cy = 4.2;
    NUX_BOUNDARY *outer = nuxfacetest::polygon({0.5, 0.5, 7.5, 0.5, 7.5, 7.5, 0.5, 7.5}, 0);
    NUX_BOUNDARY *hole = nuxfacetest::loop({nuxtsstest::uv_circle_pedge(cx, cy, r, false)}, 1);
    nuxfacetest::HeldFace holed(nuxfacetest::face(nuxtsstest::wavy_bicubic(8, 0.4), outer, {hole}));
    nuxfacetest::HeldFace sq(
        nuxfacetest::face(nuxtsstest::wavy_bicubic(8, 0.4), nuxfacetest::polygon({0.5, 0.5, 7.5, 0.5, 7.5, 7.5, 0.5, 7.5}, 0), {}));
    nuxfacetest::HeldFace disc(
        nuxfacetest::face(nuxtsstest::wavy_bicubic(8, 0.4), nuxfacetest::loop({nuxtsstest::uv_circle_pedge(cx, cy, r, true)}, 0), {}));
    double a = 0, b = 0, c = 0, e = 0;
    ASSERT_EQ(nux_mp_area_fac(sq.f, 1e-9, 1e-10, &a, &e), 0);
    ASSERT_EQ(nux_mp_area_fac(disc.f, 1e-9, 1e-10, &b, &e), 0);
    EXPECT_GT(b, M_PI * r * r + 0.1); // curved under the disc
    ASSERT_EQ(nux_mp_area_fac(holed.f, 1e-9, 1e-10, &c, &e), 0);
    EXPECT_NEAR(c, a - b, 1e-7);
}

TEST_F(NuxFaceInt, EstimatesBoundTheErrorOfRegionsAcrossKnotLines)
{
    // Quarter-turn bands sheared across the knot lines of surfaces of
    // revolution: every quarter turn of the angle parameter is congruent,
    // so a band one quarter wide covers a quarter of its zone, (pi/2) r h
    // (Archimedes), whatever the shear; the volume integrand about the
    // centre of a sphere is r times the area's. And a kink along a knot
    // line of a plane: |u - 1| over the triangle u, v >= 0.5, u + v <= 3.
    struct Case {
        const char *name;
        NUX_SURFACE *srf;
        std::vector<double> uv;
        nux_integ_fn_t f;
        double exact;
        double O[3];
    };
    std::vector<Case> cases;
    const double C[3] = {1, 2, 3}, r = 2.0, P0[3] = {0, 0, 0}, P1[3] = {0, 0, 2}, rc = 1.5;
    int st = 0;
    for (int vol = 0; vol < 2; ++vol) {
        NUX_SURFACE *s = nux_srf_sph(C, r, &st);
        ASSERT_NE(s, nullptr);
        double d[4], A[4], B[4];
        ASSERT_EQ(nux_domain(s, d), 0);
        const double q = 0.25 * (d[2] - d[0]), v0 = d[1] + 0.2 * (d[3] - d[1]), v1 = d[1] + 0.8 * (d[3] - d[1]);
        // The angle runs round the x axis.
        ASSERT_GE(nux_eval_srf_0(d[0], v0, s, A), 0);
        ASSERT_GE(nux_eval_srf_0(d[0], v1, s, B), 0);
        const double area = 0.5 * M_PI * r * std::fabs(B[0] - A[0]);
        const double u0 = d[0] + 0.3 * q, c = 1.9 * q;
        cases.push_back({vol ? "sphere band volume" : "sphere band area", s,
                         {u0, v0, u0 + q, v0, u0 + q + c, v1, u0 + c, v1},
                         vol ? nux_vol_srf_fn : nux_area_srf_fn,
                         vol ? r * area : area,
                         {C[0], C[1], C[2]}});
    }
    {
        NUX_SURFACE *s = nux_srf_cyl(P0, P1, rc, &st);
        ASSERT_NE(s, nullptr);
        double d[4];
        ASSERT_EQ(nux_domain(s, d), 0);
        const double q = 0.25 * (d[2] - d[0]), u0 = d[0] + 0.6 * q;
        cases.push_back({"cylinder band", s, {u0, 0.3, u0 + q, 0.3, u0 + 2.1 * q, 1.7, u0 + 1.1 * q, 1.7},
                         nux_area_srf_fn, 0.5 * M_PI * rc * 1.4, {0, 0, 0}});
    }
    cases.push_back(
        {"kinked plane", nuxtsstest::wavy_bicubic(3, 0.0), {0.5, 0.5, 2.5, 0.5, 0.5, 2.5}, faceint_kink, 19.0 / 24.0, {0, 0, 0}});
    for (const Case &k : cases) {
        nuxfacetest::HeldFace face(nuxfacetest::face(k.srf, nuxfacetest::polygon(k.uv, 0), {}));
        double prev = 0.0, prev_err = 0.0;
        for (double tol : {1e-6, 1e-8, 1e-10}) {
            SCOPED_TRACE(testing::Message() << k.name << " tol " << tol);
            NUX_VOL_SRF_DATA vd{nullptr, {k.O[0], k.O[1], k.O[2]}};
            NUX_SURFACE *srf = nullptr;
            void *data = k.f == nux_vol_srf_fn ? static_cast<void *>(&vd) : static_cast<void *>(&srf);
            NUX_SURFACE **out = k.f == nux_vol_srf_fn ? &vd.srf : &srf;
            double v = 0, e = 0;
            ASSERT_EQ(nux_integ_face(face.f, k.f, data, out, tol, tol, 0, &v, &e), 0);
            const double got = std::fabs(v), wrong = std::fabs(got - k.exact);
            EXPECT_LE(wrong, e + 1e-14 * k.exact) << "value " << got << " estimate " << e;
            EXPECT_LE(wrong, tol * std::fmax(1.0, k.exact));
            if (tol < 1e-6) {
                EXPECT_LE(std::fabs(got - prev), e + prev_err + 1e-14 * k.exact);
            }
            prev = got;
            prev_err = e;
        }
    }
}

TEST_F(NuxFaceInt, VolumesOfSphereLensesSettleAsTheToleranceTightens)
{
    // The unit ball and a ball of radius 0.8 at (0, y, 0), intersected: the
    // faces' trimming curves are fitted to 1e-6, so the lens formula holds
    // to about that; the integrals of the same faces at two tolerances
    // agree within their estimates.
    for (double y : {1.19, 0.5}) {
        SCOPED_TRACE(testing::Message() << "y " << y);
        const double O[3] = {0, 0, 0}, c[3] = {0, y, 0}, r0 = 1.0, r1 = 0.8;
        int st = 0;
        void *sa = nux_srf_sph(O, r0, &st), *sb = nux_srf_sph(c, r1, &st);
        NUX_SHELL *a = nux_shell_srf(&sa), *b = nux_shell_srf(&sb);
        int err = 0;
        NUX_SHELL *lens = nux_sh_intsect(a, b, 1e-6, &err);
        ASSERT_NE(lens, nullptr) << err;
        const double want = M_PI * (r0 + r1 - y) * (r0 + r1 - y) *
                            (y * y + 2 * y * r1 - 3 * r1 * r1 + 2 * y * r0 + 6 * r0 * r1 - 3 * r0 * r0) / (12 * y);
        double e8 = 0, e11 = 0;
        const double v8 = faceint_shell_volume(lens, 1e-8, &e8), v11 = faceint_shell_volume(lens, 1e-11, &e11);
        EXPECT_LE(std::fabs(v8 - v11), e8 + e11);
        EXPECT_LE(e8, 1e-8 * want);
        EXPECT_NEAR(v11, want, 1e-6 * want);
        // The moment integrands' volume component goes the same way.
        double vv = 0.0, ve = 0.0;
        for (NUX_FACE *f = lens->face0; f;) {
            NUX_VOL_SRF_DATA d{};
            double m[10], me[10], at[10], rt[10];
            for (int k = 0; k < 10; ++k)
                at[k] = rt[k] = 1e-8;
            EXPECT_EQ(nux_vintgr_face(f, nux_mp_stdmmt_vol_fn, &d, &d.srf, at, rt, 1, m, me, 10), 0);
            vv += m[0] / 3.0;
            ve += me[0] / 3.0;
            f = f->next == lens->face0 ? nullptr : f->next;
        }
        EXPECT_LE(std::fabs(vv - v11), ve + e11);
        nux_delete(&lens);
        nux_delete(&a);
        nux_delete(&b);
    }
}

TEST_F(NuxFaceInt, ShellsCutThroughAPoleGiveTheClosedForms)
{
    // Sphere booleans whose intersection circle runs through a pole of a
    // sphere's surface, or within the fit of one (0.008 from the poles of
    // the sphere of radius 0.6, taken first): the pole's side is cut, and
    // a piece of the face between the circle, an isoline and the pole is
    // closed by the pole's side alone. The fitted circle strays at most fit
    // from the true one, so the area moves by about fit times its length,
    // the volume (cones from the centre) by a third of that.
    const struct {
        double c[3], r;
        bool b_first;
    } cases[] = {{{-0.2592, 0.3456, 0.576}, 1.0, false},
                 {{-0.616, 0.48, 0.512}, 0.8, false},
                 {{0, 0, 0.7920000000000001}, 0.6, true}};
    NUX_SHELL *(*ops[3])(NUX_SHELL *, NUX_SHELL *, double, int *) = {nux_sh_union, nux_sh_intsect, nux_sh_diff};
    for (const auto &k : cases) {
        const double r0 = 1.0, r1 = k.r, d = std::hypot(k.c[0], k.c[1], k.c[2]);
        const double lens = M_PI * (r0 + r1 - d) * (r0 + r1 - d) *
                            (d * d + 2 * d * r1 - 3 * r1 * r1 + 2 * d * r0 + 6 * r0 * r1 - 3 * r0 * r0) / (12 * d);
        const double vA = 4.0 / 3.0 * M_PI, vB = 4.0 / 3.0 * M_PI * r1 * r1 * r1;
        // the caps of each sphere inside the other, and the circle's length
        const double x = (d * d + r0 * r0 - r1 * r1) / (2 * d);
        const double cA = 2 * M_PI * r0 * (r0 - x), cB = 2 * M_PI * r1 * (r1 - (d - x));
        const double sA = 4 * M_PI * r0 * r0, sB = 4 * M_PI * r1 * r1;
        const double length = 2 * M_PI * std::sqrt(r0 * r0 - x * x);
        const double volume[3] = {vA + vB - lens, lens, k.b_first ? vB - lens : vA - lens};
        const double area[3] = {sA - cA + sB - cB, cA + cB, k.b_first ? sB - cB + cA : sA - cA + cB};
        for (double fit : {1e-2, 1e-3})
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << "B at " << k.c[0] << " " << k.c[1] << " " << k.c[2] << " r "
                                                << r1 << " op " << op << " fit " << fit);
                const double O[3] = {0, 0, 0};
                int st = 0;
                void *sa = nux_srf_sph(O, r0, &st), *sb = nux_srf_sph(k.c, r1, &st);
                NUX_SHELL *a = nux_shell_srf(&sa), *b = nux_shell_srf(&sb);
                int err = 0;
                NUX_SHELL *r = k.b_first ? ops[op](b, a, fit, &err) : ops[op](a, b, fit, &err);
                ASSERT_NE(r, nullptr) << err;
                double est = 0.0, got_area = 0.0;
                const double got_volume = faceint_shell_volume(r, 1e-9, &est);
                for (NUX_FACE *f = r->face0; f;) {
                    double s = 0.0, e = 0.0;
                    nux_mp_area_fac(f, 1e-9, 1e-9, &s, &e);
                    got_area += s;
                    f = f->next == r->face0 ? nullptr : f->next;
                }
                EXPECT_NEAR(got_area, area[op], fit * length);
                EXPECT_NEAR(got_volume, volume[op], fit * length / 3.0);
                nux_delete(&r);
                nux_delete(&a);
                nux_delete(&b);
            }
    }
}
