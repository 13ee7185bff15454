// Bilinear and Coons patches of four boundary curves, with and without
// cross-boundary derivatives, and the bicubic through points with normals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfcoons.h"
#include "nux_srfTestUtil.h"

using nuxtest::HeldSrf;
using nuxtest::Spline;

namespace {

// Straight spline over the parameter range 0 to 1, with the first point at 0 and the second at 1.
// The caller owns the result; the tests hand it straight to a Spline.
NUX_SPLINE *srfcoons_line(double x0, double y0, double z0, double x1, double y1, double z1)
{
    const double A[3] = {x0, y0, z0}, B[3] = {x1, y1, z1};
    return nux_bs_line_t2pt(0.0, 1.0, A, B, 3);
}

// The vector is returned by value, so .data() on the result stays valid to the end of the full
// expression, long enough for one nux_v_dist check. EXPECT is used because ASSERT macros need a
// void function.
std::vector<double> srfcoons_at(NUX_SURFACE *s, double u, double v)
{
    std::vector<double> P(3);
    EXPECT_GE(nux_eval2_0(u, v, s, P.data()), 0);
    return P;
}

// Control point (i, j) of a bicubic Bezier test patch.
void srfcoons_patch_pt(int i, int j, double *P)
{
    // The indices are not interchangeable, so a mix-up of u and v shows: (2, 1) has x = 2.15 and y
    // = 0.6, while (1, 2) has x = 1.3 and y = 1.9.
    P[0] = i + 0.15 * j;
    P[1] = j - 0.1 * i * i;
    P[2] = 0.3 * std::sin(1.0 + i * j) + 0.1 * i;
}

} // namespace

class NuxSrfCoons : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxSrfCoons, BilinearPatchOfTheUnitSquare)
{
    // In the names the first digit is the end in u and the second the end in v, and the call takes
    // them with v changing fastest. Hence (u, v) = (0, 1) must give P01 and (1, 0) must give P10.
    const double P00[3] = {0, 0, 0}, P01[3] = {0, 1, 0}, P10[3] = {1, 0, 0}, P11[3] = {1, 1, 0};
    HeldSrf s(nux_srf_bilin(P00, P01, P10, P11));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(s->mu, 1);
    EXPECT_EQ(s->mv, 1);
    EXPECT_EQ(srfcoons_at(s.s, 0.5, 0.5), (std::vector<double>{0.5, 0.5, 0}));
    EXPECT_EQ(srfcoons_at(s.s, 0, 1), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(srfcoons_at(s.s, 1, 0), (std::vector<double>{1, 0, 0}));
}

TEST_F(NuxSrfCoons, ScrambledSidesOfASquareGiveTheSquareAlongTheFirstCurve)
{
    // bottom as given, then top reversed, left, right reversed
    Spline b(srfcoons_line(0, 0, 0, 2, 0, 0)), t(srfcoons_line(2, 1, 0, 0, 1, 0));
    Spline l(srfcoons_line(0, 0, 0, 0, 1, 0)), r(srfcoons_line(2, 1, 0, 2, 0, 0));
    HeldSrf s(nux_srf_4bs(b.get(), t.get(), l.get(), r.get()));
    ASSERT_NE(s.s, nullptr);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    for (double fu : {0.0, 0.3, 1.0})
        for (double fv : {0.0, 0.6, 1.0}) {
            // The patch's own domain is read back and sampled by fractions, so the test does not
            // depend on its parameter range. x = 2 * fu ties u to the first curve in its given
            // direction: fu = 0.3 gives x = 0.6.
            const auto P = srfcoons_at(s.s, d[0] + fu * (d[2] - d[0]), d[1] + fv * (d[3] - d[1]));
            EXPECT_NEAR(P[0], 2 * fu, 1e-12);
            EXPECT_NEAR(P[1], fv, 1e-12);
            EXPECT_NEAR(P[2], 0, 1e-12);
        }
    // the inputs are not touched
    double P[3];
    // t was passed running from x = 2 to x = 0, against the first curve. Had the call reversed it
    // in place, the value at 0 would now be x = 0.
    nux_eval1_0(0.0, t.get(), P);
    EXPECT_EQ(P[0], 2.0);
}

TEST_F(NuxSrfCoons, ATriangleCollapsesItsFourthSide)
{
    Spline a(srfcoons_line(0, 0, 0, 1, 0, 0)), b(srfcoons_line(1, 0, 0, 0, 1, 0));
    Spline c(srfcoons_line(0, 1, 0, 0, 0, 0));
    for (int missing = 0; missing < 4; ++missing) {
        NUX_SPLINE *in[4] = {a.get(), b.get(), c.get(), nullptr};
        if (missing < 3) {
            // The null moves through all four slots and the displaced curve goes last. For missing
            // = 0 the call gets null, b, c, a; for missing = 3 nothing moves.
            in[3] = in[missing];
            in[missing] = nullptr;
        }
        HeldSrf s(nux_srf_4bs(in[0], in[1], in[2], in[3]));
        ASSERT_NE(s.s, nullptr) << missing;
        // Which edge collapses depends on the slot left empty, so only the presence of some pole
        // flag is checked.
        EXPECT_NE(s->poleu + s->polev, 0) << missing;
        // the patch stays in the triangle's plane and spans it
        double d[4];
        nuxtest::srf_domain(s.s, d);
        const auto M = srfcoons_at(s.s, 0.5 * (d[0] + d[2]), 0.5 * (d[1] + d[3]));
        EXPECT_NEAR(M[2], 0, 1e-12);
        EXPECT_GT(M[0], 0);
        EXPECT_GT(M[1], 0);
        EXPECT_LT(M[0] + M[1], 1);
    }
    // One null side is accepted, two are not.
    EXPECT_EQ(nux_srf_4bs(a.get(), nullptr, nullptr, c.get()), nullptr);
}

TEST_F(NuxSrfCoons, StrictVariantNeedsMeetingCorners)
{
    // a saddle's boundary: curved sides in z
    auto curve = [](double x0, double y0, double x1, double y1, double bulge) {
        return nuxtest::clamped(2, 1, 3, 0.0, 1.0, [=](int k, int c) {
            // Three control points at f = 0, 0.5 and 1, with only the middle one lifted. A bulge
            // of 0.5 therefore peaks at z = 0.25 for t = 0.5, and the ends stay at z = 0 so that
            // neighbouring curves meet.
            const double f = 0.5 * k;
            const double P[3] = {x0 + f * (x1 - x0), y0 + f * (y1 - y0), k == 1 ? bulge : 0.0};
            return P[c];
        });
    };
    // B0 and B2 run along u at v = 0 and v = 1, B3 and B1 along v at u = 0 and u = 1. The call
    // takes the u pair first, then the v pair.
    Spline B0(curve(0, 0, 1, 0, 0.5)), B2(curve(0, 1, 1, 1, 0.5));
    Spline B3(curve(0, 0, 0, 1, -0.5)), B1(curve(1, 0, 1, 1, -0.5));
    HeldSrf s(nux_srf_2bsu_2bsv(B0.get(), B2.get(), B3.get(), B1.get()));
    ASSERT_NE(s.s, nullptr);
    // the boundaries are the curves
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        double P[3];
        nux_eval1_0(t, B0.get(), P);
        EXPECT_LT(nux_v_dist(srfcoons_at(s.s, t, 0).data(), P, 3), 1e-12);
        nux_eval1_0(t, B2.get(), P);
        EXPECT_LT(nux_v_dist(srfcoons_at(s.s, t, 1).data(), P, 3), 1e-12);
        nux_eval1_0(t, B3.get(), P);
        EXPECT_LT(nux_v_dist(srfcoons_at(s.s, 0, t).data(), P, 3), 1e-12);
        nux_eval1_0(t, B1.get(), P);
        EXPECT_LT(nux_v_dist(srfcoons_at(s.s, 1, t).data(), P, 3), 1e-12);
    }
    // corners 2 tol apart in the 1-norm: refused
    Spline off(curve(1, 0, 1 + 2 * NUX_tol_dist, 1, -0.5));
    EXPECT_EQ(nux_srf_2bsu_2bsv(B0.get(), B2.get(), B3.get(), off.get()), nullptr);
    // Unlike nux_srf_4bs, this variant does not turn a missing side into a collapsed one.
    EXPECT_EQ(nux_srf_2bsu_2bsv(B0.get(), nullptr, B3.get(), B1.get()), nullptr);
}

TEST_F(NuxSrfCoons, TipCurvesOfABicubicReproduceIt)
{
    HeldSrf K(nuxtest::grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0,
                                    srfcoons_patch_pt));
    auto pt = [](int i, int j, int c) {
        double P[3];
        srfcoons_patch_pt(i, j, P);
        return P[c];
    };
    auto mk = [&](const std::function<double(int, int)> &f) {
        return nuxtest::clamped(3, 1, 3, 0.0, 1.0, f);
    };
    // B0 row 0, B2 row 3, B3 column 0, B1 column 3; tips add the derivative
    // across (3 times the difference of the first two rows or columns).
    Spline B0(mk([&](int k, int c) { return pt(k, 0, c); }));
    Spline B2(mk([&](int k, int c) { return pt(k, 3, c); }));
    Spline B3(mk([&](int k, int c) { return pt(0, k, c); }));
    Spline B1(mk([&](int k, int c) { return pt(3, k, c); }));
    // The inner control points enter only through these tips. At k = 0 the first two rows have y =
    // 0 and y = 1, so the tip has y = 0 + 3 * 1 = 3.
    Spline D0(mk([&](int k, int c) { return pt(k, 0, c) + 3 * (pt(k, 1, c) - pt(k, 0, c)); }));
    // At the far edges the difference still points towards growing v or u, so the tip lies outside
    // the patch: at k = 0, y = 3 + 3 * (3 - 2) = 6.
    Spline D2(mk([&](int k, int c) { return pt(k, 3, c) + 3 * (pt(k, 3, c) - pt(k, 2, c)); }));
    Spline D3(mk([&](int k, int c) { return pt(0, k, c) + 3 * (pt(1, k, c) - pt(0, k, c)); }));
    Spline D1(mk([&](int k, int c) { return pt(3, k, c) + 3 * (pt(3, k, c) - pt(2, k, c)); }));
    NUX_SPLINE *B[4] = {B0.get(), B1.get(), B2.get(), B3.get()};
    NUX_SPLINE *D[4] = {D0.get(), D1.get(), D2.get(), D3.get()};
    // Starts at -1 so that the zero below must have been written by the call. All eight curves
    // come from one control net, so they agree at the corners.
    double mismatch = -1;
    HeldSrf s(nux_srf_4bs_4dbs(B, D, &mismatch));
    ASSERT_NE(s.s, nullptr);
    EXPECT_NEAR(mismatch, 0.0, 1e-12);
    for (double u : {0.0, 0.3, 0.8, 1.0})
        for (double v : {0.0, 0.45, 1.0})
            EXPECT_LT(nux_v_dist(srfcoons_at(s.s, u, v).data(), srfcoons_at(K.s, u, v).data(), 3),
                      1e-12);
    // a quadratic edge is refused
    Spline q(nuxtest::clamped(2, 1, 3, 0.0, 1.0, [&](int k, int c) { return pt(k, 0, c); }));
    B[0] = q.get();
    EXPECT_EQ(nux_srf_4bs_4dbs(B, D, &mismatch), nullptr);
}

TEST_F(NuxSrfCoons, FourCoplanarPointsWithThePlaneNormalGiveAPlanarPatch)
{
    // Corners go round the patch: q1 ends the first u side, q2 lies opposite q0, q3 ends the first
    // v side. q2 has y = 1.5, so the outline is no parallelogram.
    const double q0[3] = {0, 0, 1}, q1[3] = {2, 0, 1}, q2[3] = {2, 1.5, 1}, q3[3] = {0, 1, 1};
    const double n[3] = {0, 0, 1};
    const double *Q[4] = {q0, q1, q2, q3}, *N[4] = {n, n, n, n};
    int st = -1;
    HeldSrf s(nux_srf_cub_4p4n(Q, N, &st));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(st, 0);
    double d[4];
    nuxtest::srf_domain(s.s, d);
    EXPECT_LT(nux_v_dist(srfcoons_at(s.s, d[0], d[1]).data(), q0, 3), 1e-12);
    EXPECT_LT(nux_v_dist(srfcoons_at(s.s, d[2], d[1]).data(), q1, 3), 1e-12);
    EXPECT_LT(nux_v_dist(srfcoons_at(s.s, d[2], d[3]).data(), q2, 3), 1e-12);
    EXPECT_LT(nux_v_dist(srfcoons_at(s.s, d[0], d[3]).data(), q3, 3), 1e-12);
    for (double fu : {0.2, 0.5})
        for (double fv : {0.3, 0.7})
            EXPECT_NEAR(srfcoons_at(s.s, d[0] + fu * (d[2] - d[0]), d[1] + fv * (d[3] - d[1]))[2], 1.0,
                        1e-12);
    // coincident corners: no edge
    const double *Qbad[4] = {q0, q0, q2, q3};
    // Reset so that the 1 below comes from this call. The normals are still valid; only the edge
    // from q0 to q0 has no length.
    st = -1;
    EXPECT_EQ(nux_srf_cub_4p4n(Qbad, N, &st), nullptr);
    EXPECT_EQ(st, 1);
}
