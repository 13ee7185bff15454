// Plane contours, silhouettes and draft curves of a surface: known circles
// of a sphere and a bowl, the draft at 90 degrees against the silhouette,
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssxana/nux_contour.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_srfTestUtil.h"
#include "nux_zcontTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct Contour : ::testing::Test {
    void SetUp() override { nux_init(); }
};

struct HeldHeader {
    NUX_XSS_3D_HEADER *h;
    explicit HeldHeader(NUX_XSS_3D_HEADER *p) : h(p) {}
    ~HeldHeader() { nux_db_ssxh(&h); }
    HeldHeader(const HeldHeader &) = delete;
    HeldHeader &operator=(const HeldHeader &) = delete;
    std::vector<NUX_CURVE *> curves() const
    {
        std::vector<NUX_CURVE *> out;
        auto *l = h ? static_cast<NUX_CRVS_LIST *>(h->x_crvs) : nullptr;
        for (NUX_CRVS *c = l ? l->crvs0 : nullptr; c; c = c->next == l->crvs0 ? nullptr : c->next)
            out.push_back(static_cast<NUX_CURVE *>(c->crv));
        return out;
    }
};

// Largest value of off over samples of the curves.
template <class F> double contour_worst(const std::vector<NUX_CURVE *> &cs, F off)
{
    double worst = 0.0;
    for (NUX_CURVE *c : cs) {
        double d[2];
        nux_dom_def_crv(c, d);
        for (int i = 0; i <= 100; ++i) {
            double P[4];
            nux_eval_crv_0(d[0] + (d[1] - d[0]) * i / 100.0, c, P);
            worst = std::fmax(worst, off(P));
        }
    }
    return worst;
}

// Largest deviation of the curves from the circle z = h, radius r about
// the vertical line through (cx, cy).
double contour_off(const std::vector<NUX_CURVE *> &cs, double h, double r, double cx = 0.0, double cy = 0.0)
{
    return contour_worst(cs, [=](const double *P) {
        return std::fmax(std::fabs(P[2] - h), std::fabs(std::hypot(P[0] - cx, P[1] - cy) - r));
    });
}

double contour_len(const std::vector<NUX_CURVE *> &cs)
{
    double L = 0.0;
    for (NUX_CURVE *c : cs) {
        double d[2], prev[4];
        nux_dom_def_crv(c, d);
        for (int i = 0; i <= 400; ++i) {
            double P[4];
            nux_eval_crv_0(d[0] + (d[1] - d[0]) * i / 400.0, c, P);
            if (i)
                L += std::sqrt((P[0] - prev[0]) * (P[0] - prev[0]) + (P[1] - prev[1]) * (P[1] - prev[1]) +
                               (P[2] - prev[2]) * (P[2] - prev[2]));
            std::copy(P, P + 3, prev);
        }
    }
    return L;
}

NUX_SURFACE *contour_sphere(double r)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    return nux_srf_sph(C, r, &st);
}

constexpr double contour_pi = 3.14159265358979323846;

// Largest deviation from the circle where the unit sphere meets the plane
// through the origin with unit normal D.
double contour_off_great(const std::vector<NUX_CURVE *> &cs, const double *D)
{
    return contour_worst(cs, [D](const double *P) {
        const double off = std::fabs(P[0] * D[0] + P[1] * D[1] + P[2] * D[2]);
        return std::fmax(off, std::fabs(std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]) - 1));
    });
}

TEST_F(Contour, PlaneSectionsOfASphereAndABowl)
{
    HeldSrf S(contour_sphere(1.0)), B(nuxtest::zcont_bowl());
    const double up[3] = {0, 0, 1};
    const struct {
        const char *name;
        NUX_SURFACE *srf;
        double z, r;
    } cases[] = {
        {"sphere (rational, fast test)", S.s, 0.5, std::sqrt(0.75)},
        {"bowl (polynomial)", B.s, 0.1, std::sqrt(0.1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const double P0[3] = {0, 0, c.z};
        int st = 7;
        HeldHeader H(nux_srf_contour(c.srf, P0, up, 1e-5, &st));
        ASSERT_NE(H.h, nullptr);
        EXPECT_EQ(st, 0);
        auto cs = H.curves();
        ASSERT_FALSE(cs.empty());
        // The bowl's circle is centred at (0.5, 0.5).
        const double cxy = c.srf == B.s ? 0.5 : 0.0;
        EXPECT_LT(contour_off(cs, c.z, c.r, cxy, cxy), 1e-4);
        EXPECT_NEAR(contour_len(cs), 2 * contour_pi * c.r, 1e-3);
    }
}

TEST_F(Contour, PlaneMissingTheSurfaceGivesNoCurve)
{
    HeldSrf S(contour_sphere(1.0));
    const double P0[3] = {0, 0, 3}, up[3] = {0, 0, 1};
    int st = 7;
    HeldHeader H(nux_srf_contour(S.s, P0, up, 1e-5, &st));
    ASSERT_NE(H.h, nullptr);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(H.curves().empty());
}

TEST_F(Contour, SilhouettesForADirectionAndAnEyePoint)
{
    HeldSrf S(contour_sphere(1.0));
    // A slanted view: the horizon is the great circle normal to it, across
    // the spans.
    const double D[3] = {0.36, 0.48, 0.8}, E[3] = {0, 0, 3};
    int st = 7;
    {
        HeldHeader H(nux_srf_horizon(S.s, D, 0, 1e-5, &st));
        EXPECT_EQ(st, 0);
        EXPECT_LT(contour_off_great(H.curves(), D), 1e-4);
        EXPECT_NEAR(contour_len(H.curves()), 2 * contour_pi, 1e-3);
    }
    {
        // Seen from (0, 0, 3) the horizon is the circle z = 1/3.
        HeldHeader H(nux_srf_horizon(S.s, E, 1, 1e-5, &st));
        EXPECT_EQ(st, 0);
        const double r = std::sqrt(1.0 - 1.0 / 9.0);
        EXPECT_LT(contour_off(H.curves(), 1.0 / 3.0, r), 1e-4);
        EXPECT_NEAR(contour_len(H.curves()), 2 * contour_pi * r, 1e-3);
    }
}

// Seen along the x axis a sphere's horizon is the meridian pair through
// both poles, on knot lines; the normal-based functions also vanish along
// the collapsed pole edges of every span, which hid the meridians.
TEST_F(Contour, SilhouettesThroughTheSpheresPoles)
{
    HeldSrf S(contour_sphere(1.0));
    const double X[3] = {1, 0, 0};
    int st = 7;
    {
        HeldHeader H(nux_srf_horizon(S.s, X, 0, 1e-5, &st));
        EXPECT_EQ(st, 0);
        EXPECT_LT(contour_off_great(H.curves(), X), 1e-4);
        EXPECT_NEAR(contour_len(H.curves()), 2 * contour_pi, 1e-3);
    }
    HeldHeader H(nux_bld_ssxh(nullptr, S.s, nullptr, nullptr, nullptr, 1e-5));
    EXPECT_EQ(nux_draft(X, contour_pi / 2, H.h, 1, &st), S.s);
    EXPECT_EQ(st, 0);
    EXPECT_LT(contour_off_great(H.curves(), X), 1e-4);
    EXPECT_NEAR(contour_len(H.curves()), 2 * contour_pi, 1e-3);
}

TEST_F(Contour, DraftAtNinetyDegreesIsTheSilhouette)
{
    HeldSrf S(contour_sphere(1.0));
    // At 90 degrees the draft function is a square, (N.D)^2, whose zero
    // set has no sign change; the draft is traced as N.D, the silhouette.
    const double D[3] = {0.72, 0.96, 1.6}; // any length
    const double U[3] = {0.36, 0.48, 0.8};
    HeldHeader H(nux_bld_ssxh(nullptr, S.s, nullptr, nullptr, nullptr, 1e-5));
    int st = 7;
    EXPECT_EQ(nux_draft(D, contour_pi / 2, H.h, 1, &st), S.s);
    EXPECT_EQ(st, 0);
    EXPECT_LT(contour_off_great(H.curves(), U), 1e-4);
    EXPECT_NEAR(contour_len(H.curves()), 2 * contour_pi, 1e-3);
    HeldHeader V(nux_srf_horizon(S.s, U, 0, 1e-5, &st));
    EXPECT_EQ(H.curves().size(), V.curves().size());
}

TEST_F(Contour, DraftCurvesAtAnAngle)
{
    // The normal of the unit sphere makes 60 degrees with +z at z = 1/2 and
    // 120 degrees at z = -1/2: two circles of radius sin 60.
    HeldSrf S(contour_sphere(1.0));
    const double D[3] = {0, 0, 2};
    HeldHeader H(nux_bld_ssxh(nullptr, S.s, nullptr, nullptr, nullptr, 1e-5));
    int st = 7;
    nux_draft(D, contour_pi / 3, H.h, 1, &st);
    EXPECT_EQ(st, 0);
    auto cs = H.curves();
    ASSERT_FALSE(cs.empty());
    const double r = std::sin(contour_pi / 3);
    double worst = 0.0;
    for (NUX_CURVE *crv : cs) {
        double d[2], P[4];
        nux_dom_def_crv(crv, d);
        nux_eval_crv_0(0.5 * (d[0] + d[1]), crv, P);
        worst = std::fmax(worst, contour_off({crv}, P[2] < 0 ? -0.5 : 0.5, r));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_NEAR(contour_len(cs), 2 * 2 * contour_pi * r, 2e-3);
}

TEST_F(Contour, RefusesMissingSurfaceAndZeroDraftDirection)
{
    const double P0[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    int st = 0;
    EXPECT_EQ(nux_srf_contour(nullptr, P0, up, 1e-5, &st), nullptr);
    EXPECT_EQ(st, 1);
    st = 0;
    EXPECT_EQ(nux_srf_horizon(nullptr, up, 0, 1e-5, &st), nullptr);
    EXPECT_EQ(st, 1);
    HeldSrf S(contour_sphere(1.0));
    HeldHeader H(nux_bld_ssxh(nullptr, S.s, nullptr, nullptr, nullptr, 1e-5));
    const double zero[3] = {0, 0, 0};
    nux_error_fn prev = nux_error;
    static int reported = 0;
    reported = 0;
    nux_error = [](int, int, int code, int, int *) { reported = code; };
    EXPECT_EQ(nux_draft(zero, 0.5, H.h, 1, &st), S.s);
    nux_error = prev;
    EXPECT_EQ(st, NUX_ERR_DEGENERATE);
    EXPECT_EQ(reported, NUX_ERR_DEGENERATE);
    EXPECT_TRUE(H.curves().empty());
    // The caller's plane and eye data on its own header.
    double plane[4] = {0, 0, 1, -0.5};
    EXPECT_EQ(nux_contour(plane, H.h, 1, &st), S.s);
    EXPECT_EQ(st, 0);
    EXPECT_LT(contour_off(H.curves(), 0.5, std::sqrt(0.75)), 1e-4);
}

} // namespace

namespace {

// Sections of spheres built three ways (poles on the x axis, the same
// rational sphere about z, a fitted polynomial one), by planes through the
// poles along meridian knot lines, through the equator and off the knot
// lines: each is the whole circle. On a collapsed pole edge the section
// function vanishes along the edge too, which cut the meridians short.
struct SphereForms {
    HeldSrf X, P, Z, W;
    struct Form {
        const char *name;
        NUX_SURFACE *srf;
        double C[3], r;
    };
    static constexpr double wc[3] = {1, -1, 0.5}, wr = 2.0;
    SphereForms()
    {
        const double C[3] = {0, 0, 0}, Zd[3] = {0, 0, 1}, R[3] = {1, 0, 0};
        int st = 0;
        X.s = nux_srf_sph(C, 1.0, &st);
        P.s = nux_srf_sph_fit(C, 1.0, 1e-6, &st);
        Z.s = nux_srf_sph_seg(C, 1.0, Zd, R, 0.0, contour_pi, 0.0, 2 * contour_pi, &st);
        W.s = nux_srf_sph(wc, wr, &st);
    }
    std::vector<Form> all() const
    {
        return {{"rational, poles on x", X.s, {0, 0, 0}, 1.0},
                {"polynomial fit", P.s, {0, 0, 0}, 1.0},
                {"rational, poles on z", Z.s, {0, 0, 0}, 1.0},
                {"rational, radius 2 off the origin", W.s, {wc[0], wc[1], wc[2]}, wr}};
    }
    // Largest distance of the curves from the circle where the form's
    // sphere meets the plane through C + c r N, N a unit normal.
    static double off(const std::vector<NUX_CURVE *> &cs, const Form &f, const double *N, double c)
    {
        return contour_worst(cs, [&](const double *Q) {
            const double d[3] = {Q[0] - f.C[0], Q[1] - f.C[1], Q[2] - f.C[2]};
            return std::fmax(std::fabs(d[0] * N[0] + d[1] * N[1] + d[2] * N[2] - c * f.r),
                             std::fabs(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - f.r));
        });
    }
};

TEST_F(Contour, SphereSectionsOnAndOffKnotLinesAreWholeCircles)
{
    SphereForms forms;
    for (const auto &sp : forms.all()) {
        ASSERT_NE(sp.srf, nullptr) << sp.name;
        for (int axis = 0; axis < 3; ++axis)
            for (double c : {0.0, 0.3, std::sqrt(0.5)}) {
                SCOPED_TRACE(::testing::Message() << sp.name << ", axis " << axis << " at " << c);
                double P0[3] = {sp.C[0], sp.C[1], sp.C[2]}, N[3] = {0, 0, 0};
                P0[axis] += c * sp.r;
                N[axis] = 1;
                int st2 = 7;
                HeldHeader H(nux_srf_contour(sp.srf, P0, N, 1e-5, &st2));
                ASSERT_NE(H.h, nullptr);
                EXPECT_EQ(st2, 0);
                EXPECT_NEAR(contour_len(H.curves()), 2 * contour_pi * sp.r * std::sqrt(1 - c * c), 1e-3);
                EXPECT_LT(SphereForms::off(H.curves(), sp, N, c), 1e-4);
            }
    }
}

} // namespace

namespace {

// Silhouettes of the same spheres for views across the spans, through the
// poles and along the axes: each the whole great circle normal to the view.
// Where a view runs through a pole the function vanishes along the
// collapsed edge, whose corner records once made pieces of no length; on
// the fitted sphere's small pole spans the function once lay within the
// engine's absolute thresholds.
TEST_F(Contour, SphereSilhouettesForSlantedAndAxisViewsAreWholeCircles)
{
    SphereForms forms;
    const double views[][3] = {{0, 0.6, 0.8}, {0.36, 0.48, 0.8}, {0.6, 0, 0.8}, {0, 0, 1}, {1, 0, 0}};
    for (const auto &sp : forms.all()) {
        ASSERT_NE(sp.srf, nullptr) << sp.name;
        for (const auto &D : views) {
            SCOPED_TRACE(::testing::Message() << sp.name << ", view " << D[0] << " " << D[1] << " " << D[2]);
            int st = 7;
            HeldHeader H(nux_srf_horizon(sp.srf, D, 0, 1e-5, &st));
            ASSERT_NE(H.h, nullptr);
            EXPECT_EQ(st, 0);
            EXPECT_LT(SphereForms::off(H.curves(), sp, D, 0.0), 1e-4);
            EXPECT_NEAR(contour_len(H.curves()), 2 * contour_pi * sp.r, 1e-3);
        }
    }
}

} // namespace
