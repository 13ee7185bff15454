// Point-direction modification, inflection knots and the maps between
// parameters and arc lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "nux_cvTestUtil.h"

using namespace nuxcvtest;

namespace {

// Evaluates position and first derivative together and hands back only the derivative. At a knot
// where the curve has a corner the two sides differ: side -1 takes the derivative arriving from
// the left, 1 the one leaving to the right.
std::vector<double> derk(NUX_SPLINE *bs, double t, int side)
{
    std::vector<double> P((size_t)bs->dim), D((size_t)bs->dim);
    double *out[2] = {P.data(), D.data()};
    nux_eval1_n(t, bs, side, 1, out);
    return D;
}

// Zero when a and b are parallel. With b a unit vector, dividing by the length of a leaves the
// sine of the angle between them, so one tolerance serves fast and slow parametrizations alike.
double cross2(const std::vector<double> &a, const double *b)
{
    return a[0] * b[1] - a[1] * b[0];
}

// Companion of cross2, which cannot tell a direction from its reverse: a positive dot product
// rules out the reversed tangent.
double dot2(const std::vector<double> &a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1];
}

// Cubic on [0, 4] with simple knots at 1, 2 and 3. End knots are repeated only as often as the
// degree, so 7 control points go with 7 + 3 - 1 = 9 knots.
NUX_SPLINE *wave()
{
    return make_spline(3, {0, 0, 0, 1, 2, 3, 4, 4, 4},
                       {0, 0, 1, 1, 2, -1, 3, 1, 4, -1, 5, 1, 6, 0}, 2, false);
}

NUX_SPLINE *quarter()
{
    // The middle weight sqrt(0.5) is the cosine of half the 90 degree sweep, which makes the conic
    // an exact arc of the unit circle about the origin.
    const double P0[2] = {1, 0}, P1[2] = {1, 1}, P2[2] = {0, 1};
    NUX_SPLINE *s = nux_bs_conic_w1(P0, P1, P2, std::sqrt(0.5), nullptr, nullptr, 2, 3);
    return s;
}

} // namespace

TEST(PointDirection, InteriorPointWithTangents)
{
    for (int deg : {2, 3}) {
        Spline bs(deg == 3 ? wave()
                           : make_spline(2, {0, 0, 1, 2, 3, 4, 4}, {0, 0, 1, 1, 2, -1, 3, 1, 4, -1, 5, 0},
                                         2, false));
        const double P[2] = {2.2, 0.9};
        const double Din[2] = {std::cos(0.3), std::sin(0.3)}, Dout[2] = {std::cos(-0.2), std::sin(-0.2)};
        // 1.7 lies inside a span, far from any knot, so t must come back unchanged and the corner
        // has to be made where the spline was smooth.
        double t = 1.7;
        EXPECT_EQ(nux_bs_mod_ptdir(bs.get(), 5, &t, P, Din, Dout), 0);
        EXPECT_EQ(bs->form, -2);
        EXPECT_EQ(t, 1.7);
        EXPECT_LT(dist(at(bs.get(), t, 2), {P[0], P[1]}), 1e-12) << deg;
        // The wanted directions differ (0.3 and -0.2 radians), so the curve needs a real corner at
        // t: one tangent shared by both sides would fail one of the checks.
        auto dl = derk(bs.get(), t, -1), dr = derk(bs.get(), t, 1);
        EXPECT_NEAR(cross2(dl, Din) / norm(dl), 0.0, 1e-12) << deg;
        EXPECT_GT(dot2(dl, Din), 0.0);
        EXPECT_NEAR(cross2(dr, Dout) / norm(dr), 0.0, 1e-12) << deg;
        EXPECT_GT(dot2(dr, Dout), 0.0);
    }
}

TEST(PointDirection, SnappingAndEnds)
{
    Spline bs(wave());
    // Taken before the edit. The checks below count the control points again, because the
    // modification may add some and move the last index.
    const int last = ncp(bs.get()) - 1;
    auto tail = cpoint(bs.get(), last), tail1 = cpoint(bs.get(), last - 1);
    const double P[2] = {-0.5, 0.2}, D[2] = {1, 0};
    double t = 0.0;
    nux_bs_mod_ptdir(bs.get(), 1, &t, P, D, D);
    EXPECT_LT(dist(cpoint(bs.get(), 0), {-0.5, 0.2}), 1e-15);
    // With the direction along x, the second control point must lie level with the new end point,
    // at y = 0.2.
    EXPECT_NEAR(cpoint(bs.get(), 1)[1], 0.2, 1e-14);
    // Compared with exactly zero: an edit at the start must leave the far end untouched, not
    // merely close.
    EXPECT_EQ(dist(cpoint(bs.get(), ncp(bs.get()) - 1), tail), 0.0);
    EXPECT_EQ(dist(cpoint(bs.get(), ncp(bs.get()) - 2), tail1), 0.0);
    // Within the knot tolerance of a knot: snapped onto it.
    Spline s2(wave());
    t = 2.0 + 0.5 * NUX_tol_knot;
    nux_bs_mod_ptdir(s2.get(), 0, &t, P, D, D);
    EXPECT_EQ(t, 2.0);
    EXPECT_LT(dist(at(s2.get(), 2.0, 2), {P[0], P[1]}), 1e-12);
    // Snapped to the domain end: only the incoming side.
    Spline s3(wave());
    auto head = cpoint(s3.get(), 0);
    t = 4.0 - 0.5 * NUX_tol_knot;
    nux_bs_mod_ptdir(s3.get(), 0, &t, P, D, D);
    EXPECT_EQ(t, 4.0);
    EXPECT_LT(dist(cpoint(s3.get(), ncp(s3.get()) - 1), {P[0], P[1]}), 1e-15);
    EXPECT_EQ(dist(cpoint(s3.get(), 0), head), 0.0);
}

TEST(PointDirection, CurvesJointsAndRefusals)
{
    const double A[2] = {0, 0}, B[2] = {2, 0}, C[2] = {4, 1};
    Curve crv(nux_crv_line_2pt(A, B, 2));
    nux_crv_app_bs(crv.get(), nux_bs_line_2pt(B, C, 2));
    // Degree-1 splines: the joint point moves in both.
    double t = 2.0 + 0.3 * NUX_tol_knot;
    const double P[2] = {2, 1}, D[2] = {1, 0};
    // The joint is at t = 2, the length of the first line. Both splines keep their own copy of the
    // joint point, so moving just one would tear the curve apart.
    EXPECT_EQ(nux_crv_mod_ptdir(crv.get(), &t, P, D, D), 0);
    EXPECT_EQ(t, 2.0);
    EXPECT_LT(dist(cpoint(crv->bs0, 1), {2, 1}), 1e-15);
    EXPECT_LT(dist(cpoint(crv->bs0->next, 0), {2, 1}), 1e-15);
    // Cubic pieces: incoming direction on the first, outgoing on the second.
    Curve cc(nux_crv_bs(wave()));
    Spline w2(wave());
    // The wave ends at (6, 0), so the shifted copy starts where the first one stops.
    const double shift[2] = {6, 0};
    nux_translate(w2.get(), shift);
    // release() gives the spline to the curve; keeping it in w2 as well would free it twice.
    nux_crv_app_bs(cc.get(), w2.release());
    const double Din[2] = {0, 1}, Dout[2] = {1, -1};
    const double J = 4.0;
    t = J - 0.4 * NUX_tol_knot;
    const double Q[2] = {6, 0.5};
    EXPECT_EQ(nux_crv_mod_ptdir(cc.get(), &t, Q, Din, Dout), 0);
    EXPECT_EQ(t, J);
    // Each piece holds only its own side of the joint, so the left derivative is read from the
    // first spline and the right one from the second.
    auto d1 = derk(cc->bs0, J, -1);
    auto d2 = derk(cc->bs0->next, J, 1);
    EXPECT_NEAR(d1[0] / norm(d1), 0.0, 1e-12);
    EXPECT_GT(d1[1], 0.0);
    EXPECT_NEAR(d2[0] + d2[1], 0.0, 1e-12);
    // Off the curve, zero directions, periodic curves.
    t = 99.0;
    EXPECT_EQ(nux_crv_mod_ptdir(cc.get(), &t, Q, Din, Dout), 1);
    const double Z[2] = {0, 0};
    t = 1.0;
    auto before = cpoint(cc->bs0, 1);
    // A result of 0 does not prove an edit, since a null curve gives it too. The unmoved control
    // point shows that a zero incoming direction leaves that side alone.
    EXPECT_EQ(nux_crv_mod_ptdir(cc.get(), &t, Q, Z, Dout), 0);
    EXPECT_EQ(dist(cpoint(cc->bs0, 1), before), 0.0);
    EXPECT_EQ(nux_crv_mod_ptdir(nullptr, &t, Q, Din, Dout), 0);
    const double O[3] = {0, 0, 0};
    double N[3] = {0, 0, 1};
    int err = 0;
    Curve cir(nux_crv_bs(nux_bs_cir_CrN(O, 1.0, N, 3, &err)));
    cir->bs0->form = 2;
    cir->form = 2;
    const double R[3] = {1, 0, 0}, T[3] = {0, 1, 0};
    t = 1.0;
    EXPECT_EQ(nux_crv_mod_ptdir(cir.get(), &t, R, T, T), 2);
}

TEST(Inflections, KnotsWhereTheSecondDerivativeVanishes)
{
    // (t, t^3) on [-1, 1] as a cubic Bezier.
    Spline c(make_spline(3, {-1, -1, -1, 1, 1, 1}, {-1, -1, -1.0 / 3, 1, 1.0 / 3, -1, 1, 1}, 2, false));
    const double V[2] = {0, 1};
    // The second derivative is (0, 6t), whose component along V changes sign once, at t = 0. After
    // the three end knots at -1, the new knot is kn[3].
    EXPECT_EQ(nux_bs_dV_inflec(c.get(), V), 1);
    EXPECT_EQ(c->n, 2);
    auto kn = knots(c.get());
    EXPECT_NEAR(kn[3], 0.0, 1e-14);
    // Along x there is nothing to split.
    const double X[2] = {1, 0};
    // The x component of the second derivative is zero everywhere, so it has no isolated zero to
    // split at.
    EXPECT_EQ(nux_bs_dV_inflec(c.get(), X), 0);
    // A straight cubic gains no knots.
    Spline s(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 2, 2, 4, 3, 6}, 2, false));
    EXPECT_EQ(nux_bs_dV_inflec(s.get(), V), 0);
    // A rational span: the numerator of the second derivative of x / w
    // vanishes at every knot added.
    Spline q(quarter());
    const double Y[2] = {0.3, 1};
    const int added = nux_bs_dV_inflec(q.get(), Y);
    EXPECT_GE(added, 1);
    auto kq = knots(q.get());
    // The end knots are double for degree 2, so starting at 2 and stopping two short visits just
    // the added knots.
    for (size_t i = 2; i + 2 < kq.size(); ++i) {
        std::vector<double> P(2), D1(2), D2(2);
        double *out[3] = {P.data(), D1.data(), D2.data()};
        nux_eval1_n(kq[i], q.get(), 1, 2, out);
        EXPECT_NEAR(D2[0] * Y[0] + D2[1] * Y[1], 0.0, 1e-12) << kq[i];
    }
}

TEST(ArcLengthMaps, FractionsOfACircularArc)
{
    Spline q(quarter());
    Curve crv(nux_crv_bs(quarter()));
    double P[2], t;
    int err = -1;
    nux_crvp_fract_crv(crv.get(), 0.5, 1e-9, P, &t, &err);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(P[0], std::sqrt(0.5), 1e-13);
    EXPECT_NEAR(P[1], std::sqrt(0.5), 1e-13);
    nux_crvp_fract_crv(crv.get(), 0.0, 1e-9, P, &t, &err);
    EXPECT_NEAR(P[0], 1.0, 1e-15);
    EXPECT_EQ(t, t0(q.get()));
    nux_crvp_fract_crv(crv.get(), 1.0, 1e-9, P, &t, &err);
    EXPECT_NEAR(P[1], 1.0, 1e-15);
    // The closed form on both sides of its switch point agrees with the
    // angle, and the parameter is continuous there.
    double tl = 0, tr = 0;
    for (double f : {0.1, 0.3, 0.506570, 0.506572, 0.7, 0.95}) {
        nux_crvp_fract_bs(q.get(), f, 1e-9, P, &t, &err);
        EXPECT_EQ(err, 0);
        // On the unit circle the angle grows evenly with arc length, so fraction f of the quarter
        // lies at f * pi / 2, for example 0.3 at 27 degrees.
        EXPECT_NEAR(std::atan2(P[1], P[0]), f * kPi / 2, 1e-12) << f;
        if (f == 0.506570)
            tl = t;
        if (f == 0.506572)
            tr = t;
    }
    EXPECT_GT(tr, tl);
    // The two fractions are only 2e-6 apart, so a mismatch between the branches would show as a
    // larger or backward step in t.
    EXPECT_LT(tr - tl, 1e-5 * t1(q.get()));
}

TEST(ArcLengthMaps, StraightAndRationalLines)
{
    // Degree 1 rational with weights 1 and 3: half the length at u = 1/4.
    Spline r(make_spline(1, {0, 1}, {0, 0, 1, 4, 0, 3}, 2, true));
    double P[2], t;
    int err = -1;
    // At u = 1/4, x = 4 * 3u / ((1 - u) + 3u) = 3 / 1.5 = 2, half of the length 4.
    nux_crvp_fract_bs(r.get(), 0.5, 1e-9, P, &t, &err);
    EXPECT_NEAR(t, 0.25, 1e-15);
    EXPECT_NEAR(P[0], 2.0, 1e-14);
    // Distances along a polyline curve, across joints.
    const double A[2] = {0, 0}, B[2] = {3, 4}, C[2] = {3, 10};
    Curve crv(nux_crv_line_2pt(A, B, 2));
    nux_crv_app_bs(crv.get(), nux_bs_line_2pt(B, C, 2));
    // The pieces are 5 and 6 long and the parameter equals the distance, so the joint is at 5 and
    // the end at 11. Parameters outside are clamped to 0 and 11.
    EXPECT_NEAR(nux_crvd_fs_crv(crv.get(), 5.0, 1e-9, &err), 5.0, 1e-14);
    EXPECT_NEAR(nux_crvd_fs_crv(crv.get(), 8.0, 1e-9, &err), 8.0, 1e-14);
    EXPECT_EQ(nux_crvd_fs_crv(crv.get(), -1.0, 1e-9, &err), 0.0);
    EXPECT_NEAR(nux_crvd_fs_crv(crv.get(), 30.0, 1e-9, &err), 11.0, 1e-14);
    // Distance 7 is 2 past the joint, up the vertical piece from (3, 4) to (3, 6). The call also
    // leaves crv->bs on the spline holding the point. Code 2 means clamped to the start, 3 to the
    // end.
    EXPECT_EQ(nux_crvp_fs_crv(crv.get(), 7.0, 1e-9, P, &t, &err), 1);
    EXPECT_NEAR(t, 7.0, 1e-14);
    EXPECT_NEAR(P[1], 6.0, 1e-14);
    EXPECT_EQ(crv->bs, crv->bs0->next);
    EXPECT_EQ(nux_crvp_fs_crv(crv.get(), -2.0, 1e-9, P, &t, &err), 2);
    EXPECT_EQ(nux_crvp_fs_crv(crv.get(), 20.0, 1e-9, P, &t, &err), 3);
    EXPECT_EQ(t, 11.0);
    // From a parameter, forwards and backwards.
    EXPECT_EQ(nux_crvp_ad_crv(crv.get(), 8.0, -4.0, 1e-9, P, &t, &err), 1);
    EXPECT_NEAR(t, 4.0, 1e-14);
    EXPECT_EQ(nux_crvp_ad_crv(crv.get(), 8.0, -9.0, 1e-9, P, &t, &err), 2);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(nux_crvp_fs_bs(nullptr, 1.0, 1e-9, P, &t, &err), 0);
}

TEST(ArcLengthMaps, IntegratedSplinesInvertTheirLengths)
{
    Spline bs(wave());
    int cnt = 0;
    const double L = nux_len_bs(bs.get(), 1e-10, &cnt);
    double P[2], t;
    int err = -1;
    for (double s : {0.3, 1.7, 0.5 * L, L - 0.4}) {
        EXPECT_EQ(nux_crvp_fs_bs(bs.get(), s, 1e-9, P, &t, &err), 1);
        EXPECT_EQ(err, 0);
        // The distance tolerance bounds the search.
        EXPECT_NEAR(nux_crvd_fs_bs(bs.get(), t, 1e-10, &err), s, NUX_tol_dist) << s;
        EXPECT_LT(dist(at(bs.get(), t, 2), {P[0], P[1]}), 1e-14);
    }
    // A distance below the tolerance counts as the start: code 2 and t exactly 0.
    EXPECT_EQ(nux_crvp_fs_bs(bs.get(), 0.5e-9, 1e-9, P, &t, &err), 2);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(nux_crvp_fs_bs(bs.get(), L + 1, 1e-9, P, &t, &err), 3);
    EXPECT_EQ(t, 4.0);
    // Lengths up to knots are the cached span sums.
    EXPECT_NEAR(nux_crvd_fs_bs(bs.get(), 4.0, 1e-10, &err), L, 1e-12);
    // Outside the domain the spline version gives 0, while the curve version above clamps to the
    // full length.
    EXPECT_EQ(nux_crvd_fs_bs(bs.get(), 5.0, 1e-10, &err), 0.0);
    // A modification drops the cache: the length changes.
    double tm = 2.0;
    const double Q[2] = {3, 5}, D[2] = {1, 0};
    // Pulling the point at t = 2 up to y = 5 must lengthen the curve, so a stale cached length
    // would fail the check below.
    nux_bs_mod_ptdir(bs.get(), 0, &tm, Q, D, D);
    EXPECT_GT(nux_len_bs(bs.get(), 1e-10, &cnt), L + 1.0);
}
