// Bernstein algebra of the zero-contour functions, checked pointwise
// against evaluations of the patches they come from.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssxana/nux_zcalg.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "nux_srfTestUtil.h"

namespace {

using nuxtest::HeldSrf;

struct ZcontAlg : ::testing::Test {
    void SetUp() override { nux_init(); }
};

std::vector<double> zcalgt_bez_knots(int m)
{
    // The grid takes n + 2m - 1 knots per direction.
    std::vector<double> k(static_cast<size_t>(2 * m), 0.0);
    // With one span the count is 1 + 2m - 1 = 2m: m zeros, then m ones. For m = 3 that is 0 0 0 1
    // 1 1, so the patch is a single Bezier piece on [0, 1].
    for (int i = m; i < 2 * m; ++i)
        k[static_cast<size_t>(i)] = 1.0;
    return k;
}

// A warped polynomial patch of degrees (mu, mv).
NUX_SURFACE *zcalgt_poly(int mu, int mv)
{
    return nuxtest::grid_surface(mu, mv, 1, 1, 3, zcalgt_bez_knots(mu), zcalgt_bez_knots(mv), 0,
                                 [mu, mv](int i, int j, double *P) {
                                     P[0] = i + 0.2 * j * j;
                                     P[1] = j - 0.3 * i;
                                     P[2] = 0.5 * std::sin(1.3 * i + 0.7 * j) + 0.1 * i * j;
                                     (void)mu;
                                     (void)mv;
                                 });
}

// A rational biquadratic patch stored homogeneously, weights not constant.
NUX_SURFACE *zcalgt_rat()
{
    return nuxtest::grid_surface(2, 2, 1, 1, 3, zcalgt_bez_knots(2), zcalgt_bez_knots(2), -1,
                                 [](int i, int j, double *P) {
                                     // The weights are 1.0, 1.3 or 1.6, for example 1.6 at i = 0,
                                     // j = 1. The coordinates below are multiplied by w because
                                     // the patch is stored homogeneously.
                                     const double w = 1.0 + 0.3 * ((i + 2 * j) % 3);
                                     P[0] = w * (i + 0.1 * j);
                                     P[1] = w * (j + 0.2 * i * i);
                                     P[2] = w * (0.4 * i * j - 0.2 * j);
                                     P[3] = w;
                                 });
}

// A scalar patch from a table of values (i along u).
NUX_SURFACE *zcalgt_scalar(int mu, int mv, const std::vector<double> &v)
{
    // The table holds (mu + 1)(mv + 1) values with j running fastest, so degrees (2, 1) need six
    // values and the entry for i = 1, j = 0 is v[2].
    return nuxtest::grid_surface(mu, mv, 1, 1, 1, zcalgt_bez_knots(mu), zcalgt_bez_knots(mv), 0,
                                 [&v, mv](int i, int j, double *P) { P[0] = v[static_cast<size_t>(i * (mv + 1) + j)]; });
}

double zcalgt_val(NUX_SURFACE *s, double u, double v, int k = 0)
{
    // The evaluator returns Euclidean coordinates, already divided by the weight for a rational
    // patch. The index k must lie below the patch's dim to pick a real coordinate.
    double S[4] = {0, 0, 0, 0};
    nux_eval_srf_0(u, v, s, S);
    return S[k];
}

// Two opposite corners, where a Bezier patch equals its corner control point, and three interior
// points where all the basis functions contribute.
const double zcalgt_uv[][2] = {{0, 0}, {1, 1}, {0.3, 0.7}, {0.8, 0.15}, {0.5, 0.5}};

TEST_F(ZcontAlg, ProductMatchesPointwiseProduct)
{
    HeldSrf A(zcalgt_scalar(2, 1, {1, -2, 0.5, 3, -1, 2}));
    HeldSrf B(zcalgt_scalar(1, 3, {2, 0, -1, 4, 1, 1, 0.5, -3}));
    HeldSrf P(zcalgt_poly(2, 1));
    struct Case {
        NUX_SURFACE *a;
        int ia;
        NUX_SURFACE *b;
        int ib;
        double x;
    } cases[] = {
        {A.s, 0, B.s, 0, 1.0},
        {A.s, 0, B.s, 0, -2.5},
        // An index beyond the count is the constant 1: B's degrees only
        // raise A's.
        {A.s, 0, B.s, 1, 1.0},
        {P.s, 2, B.s, 0, 1.0},
    };
    for (const Case &c : cases) {
        // Degrees add under multiplication: A of (2, 1) times B of (1, 3) needs a target of (3,
        // 4).
        HeldSrf C(nux_bld_srf_Bez(1, NUX_BEZIER, c.a->mu + c.b->mu, c.a->mv + c.b->mv, 0, 0, 0, 0));
        const double zero[1] = {0};
        // Zeroing the target first lets the comparison below hold whether the product overwrites
        // the coefficients or adds to them.
        nux_srf_const(C.s, zero);
        ASSERT_EQ(nux_bez_product(c.a, c.ia, c.b, c.ib, c.x, C.s, 0), 0);
        for (const auto &uv : zcalgt_uv) {
            const double fa = zcalgt_val(c.a, uv[0], uv[1], c.ia);
            // B has the single coordinate 0, so index 1 stands for the constant 1 and the expected
            // value is x times A alone.
            const double fb = c.ib >= 1 ? 1.0 : zcalgt_val(c.b, uv[0], uv[1], c.ib);
            EXPECT_NEAR(zcalgt_val(C.s, uv[0], uv[1]), c.x * fa * fb, 1e-12);
        }
    }
    // The product's degrees must be the sums.
    HeldSrf bad(nux_bld_srf_Bez(1, NUX_BEZIER, 2, 2, 0, 0, 0, 0));
    // A and B need degrees (3, 4), so this (2, 2) target is refused with -1.
    EXPECT_EQ(nux_bez_product(A.s, 0, B.s, 0, 1.0, bad.s, 0), -1);
    EXPECT_EQ(nux_bez_product(A.s, 0, nullptr, 0, 1.0, bad.s, 0), -1);
}

TEST_F(ZcontAlg, DifferencePatchesAreScaledPartials)
{
    for (int m : {1, 2, 3}) {
        HeldSrf P(zcalgt_poly(m, 2));
        HeldSrf Du(nux_bez_u_der(P.s)), Dv(nux_bez_v_der(P.s));
        ASSERT_TRUE(Du.s && Dv.s);
        // A linear direction keeps degree 1.
        EXPECT_EQ(Du->mu, m == 1 ? 1 : m - 1);
        EXPECT_EQ(Du->mv, 2);
        EXPECT_EQ(Dv->mu, m);
        EXPECT_EQ(Dv->mv, 1);
        for (const auto &uv : zcalgt_uv) {
            double S[3], Su[3], Sv[3];
            nux_eval_srf_1(uv[0], uv[1], P.s, S, Su, Sv);
            for (int k = 0; k < 3; ++k) {
                // The patches hold plain differences of neighbouring control points without the
                // degree factor of a Bezier derivative. That factor is m in u and 2 in v, so it is
                // multiplied back here.
                EXPECT_NEAR(zcalgt_val(Du.s, uv[0], uv[1], k) * m, Su[k], 1e-12) << m;
                EXPECT_NEAR(zcalgt_val(Dv.s, uv[0], uv[1], k) * 2, Sv[k], 1e-12) << m;
            }
        }
    }
}

TEST_F(ZcontAlg, DotWithPlaneIsWeightedSignedDistance)
{
    HeldSrf R(zcalgt_rat());
    const double plane[4] = {0.2, -1.0, 0.5, 0.3};
    // A plane with a zero normal and offset 1 picks out the fourth homogeneous coordinate, so its
    // dot patch is the weight function itself.
    const double wv[4] = {0, 0, 0, 1};
    HeldSrf f(nux_bez_dot(R.s, plane)), w(nux_bez_dot(R.s, wv));
    // The fast variant only builds a patch when the plane may meet the surface. Here the
    // coefficients have both signs, 0.3 at i = j = 0 and about -2.42 at i = 0, j = 2, so it must
    // agree with f.
    HeldSrf g(nux_bez_dot_fast(R.s, plane));
    ASSERT_TRUE(f.s && w.s && g.s);
    EXPECT_EQ(f->dim, 1);
    for (const auto &uv : zcalgt_uv) {
        double S[3];
        nux_eval_srf_0(uv[0], uv[1], R.s, S);
        const double d = plane[0] * S[0] + plane[1] * S[1] + plane[2] * S[2] + plane[3];
        EXPECT_NEAR(zcalgt_val(f.s, uv[0], uv[1]), zcalgt_val(w.s, uv[0], uv[1]) * d, 1e-12);
        EXPECT_NEAR(zcalgt_val(g.s, uv[0], uv[1]), zcalgt_val(f.s, uv[0], uv[1]), 1e-12);
    }
    // Planes that miss the patch on either side build nothing.
    for (double off : {100.0, -100.0}) {
        // The control points' z lies between -0.4 and 1.2, so z + 100 is positive and z - 100
        // negative at each of them. With positive weights the function then has no zero on the
        // patch.
        const double miss[4] = {0, 0, 1, off};
        EXPECT_EQ(nux_bez_dot_fast(R.s, miss), nullptr) << off;
    }
    HeldSrf C(nux_bld_srf_Bez(3, NUX_BEZIER, 2, 1, 0, 0, 0, 0));
    const double v[3] = {1, 2, 3};
    nux_srf_const(C.s, v);
    EXPECT_NEAR(zcalgt_val(C.s, 0.4, 0.6, 1), 2.0, 1e-15);
}

// |a x b| relative to |a||b|, and the sign of a . b.
void zcalgt_expect_parallel(const double *a, const double *b)
{
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    // The bound scales with both lengths, so the vectors may differ in size but not in direction.
    // Both must be non-zero: a zero vector fails this strict comparison and the sign test below.
    EXPECT_LT(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), 1e-10 * la * lb);
    EXPECT_GT(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], 0.0);
}

TEST_F(ZcontAlg, NormalPatchFollowsTheSurfaceNormal)
{
    HeldSrf P(zcalgt_poly(3, 2)), R(zcalgt_rat());
    for (NUX_SURFACE *s : {P.s, R.s}) {
        HeldSrf N(nux_normal_surface(s));
        ASSERT_TRUE(N.s);
        EXPECT_EQ(N->dim, 3);
        // Sums of the factors' degrees.
        if (s == P.s) {
            // The u difference has degrees (2, 2) and the v difference (3, 1), so their cross
            // product has (5, 3).
            EXPECT_EQ(N->mu, 2 + 3);
            EXPECT_EQ(N->mv, 2 + 1);
        } else {
            // For a rational patch the numerator of Su, w Xu - wu X, has degrees (2mu - 1, 2mv)
            // and that of Sv (2mu, 2mv - 1). Their cross product has (4mu - 1, 4mv - 1), here (7,
            // 7).
            EXPECT_EQ(N->mu, 4 * 2 - 1);
            EXPECT_EQ(N->mv, 4 * 2 - 1);
        }
        for (const auto &uv : zcalgt_uv) {
            double S[3], Su[3], Sv[3], n[3];
            nux_eval_srf_1(uv[0], uv[1], s, S, Su, Sv);
            const double want[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2],
                                    Su[0] * Sv[1] - Su[1] * Sv[0]};
            for (int k = 0; k < 3; ++k)
                n[k] = zcalgt_val(N.s, uv[0], uv[1], k);
            zcalgt_expect_parallel(n, want);
        }
    }
}

TEST_F(ZcontAlg, SilhouetteFunctionIsEyeAgainstTangentPlane)
{
    // f m n / w^3 = (Su x Sv) . (E - e3 S) exactly, for eye points and
    // view directions, polynomial and rational patches.
    HeldSrf P(zcalgt_poly(3, 2)), R(zcalgt_rat());
    const double wv[4] = {0, 0, 0, 1};
    struct Case {
        NUX_SURFACE *s;
        // The fourth entry selects the kind of eye: 0 makes the first three a view direction, 1
        // makes them a point.
        double eye[4];
    } cases[] = {
        {P.s, {0.3, -0.5, 1.0, 0.0}}, {P.s, {2.0, 1.0, 5.0, 1.0}},
        {R.s, {0.3, -0.5, 1.0, 0.0}}, {R.s, {2.0, 1.0, 5.0, 1.0}},
    };
    for (Case &c : cases) {
        HeldSrf f(nux_bez_normal(c.s, c.eye));
        ASSERT_TRUE(f.s);
        HeldSrf w(nux_bez_dot(c.s, wv));
        const bool rat = c.s == R.s;
        // This restores the degree factors that difference patches leave out: 6 for the (3, 2)
        // patch and 4 for the biquadratic one.
        const double mn = c.s->mu * c.s->mv;
        for (const auto &uv : zcalgt_uv) {
            double S[3], Su[3], Sv[3];
            nux_eval_srf_1(uv[0], uv[1], c.s, S, Su, Sv);
            const double N[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2],
                                 Su[0] * Sv[1] - Su[1] * Sv[0]};
            double g = 0.0;
            // For an eye point this is the vector from the surface point to the eye, and for a
            // direction it is the direction itself. The sum is zero where that vector lies in the
            // tangent plane.
            for (int k = 0; k < 3; ++k)
                g += N[k] * (c.eye[k] - c.eye[3] * S[k]);
            const double wt = rat ? zcalgt_val(w.s, uv[0], uv[1]) : 1.0;
            EXPECT_NEAR(zcalgt_val(f.s, uv[0], uv[1]) * mn / (wt * wt * wt), g, 1e-9 * (1.0 + std::fabs(g)))
                << uv[0] << " " << uv[1] << " e3 " << c.eye[3] << " rat " << rat;
        }
    }
}

TEST_F(ZcontAlg, DraftFunction)
{
    HeldSrf P(zcalgt_poly(2, 2));
    HeldSrf N(nux_normal_surface(P.s));
    const double a = 0.6;
    // The fourth entry is the cosine of the angle between normal and direction, not the angle. The
    // direction has length 2 on purpose, to show the normalisation.
    double draft[4] = {0, 0, 2.0, std::cos(a)};
    HeldSrf f(nux_bez_draft(P.s, draft));
    ASSERT_TRUE(f.s);
    // The direction is normalised in place.
    EXPECT_DOUBLE_EQ(draft[2], 1.0);
    // The function is quadratic in the normal patch, so its degrees double.
    EXPECT_EQ(f->mu, 2 * N->mu);
    for (const auto &uv : zcalgt_uv) {
        double n[3];
        for (int k = 0; k < 3; ++k)
            n[k] = zcalgt_val(N.s, uv[0], uv[1], k);
        const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // It is zero where the normal makes the angle a or pi - a with the direction, as squaring
        // drops the sign. Scaling the bound by nn keeps it relative to the normal's length.
        EXPECT_NEAR(zcalgt_val(f.s, uv[0], uv[1]), n[2] * n[2] - std::cos(a) * std::cos(a) * nn, 1e-9 * nn);
    }
    // At 90 degrees the draft function is the squared silhouette function
    // of the view direction: the same zero set.
    double d90[4] = {0.3, -0.4, 1.0, 0.0}, eye[4] = {0.3, -0.4, 1.0, 0.0};
    HeldSrf f90(nux_bez_draft(P.s, d90));
    // The draft call normalises its direction but the silhouette function scales with the eye's
    // length, so eye is divided by its length, sqrt(1.25), before the values are compared.
    const double l = std::sqrt(0.09 + 0.16 + 1.0);
    for (int k = 0; k < 3; ++k)
        eye[k] /= l;
    HeldSrf sil(nux_bez_normal(P.s, eye));
    ASSERT_TRUE(f90.s && sil.s);
    for (const auto &uv : zcalgt_uv) {
        const double s = zcalgt_val(sil.s, uv[0], uv[1]);
        EXPECT_NEAR(zcalgt_val(f90.s, uv[0], uv[1]), s * s, 1e-9 * (1.0 + s * s));
    }
    // A zero direction cannot be normalised, so no patch is built.
    double zero[4] = {0, 0, 0, 0.5};
    EXPECT_EQ(nux_bez_draft(P.s, zero), nullptr);
}

} // namespace
