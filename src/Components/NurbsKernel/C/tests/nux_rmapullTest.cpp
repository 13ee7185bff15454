// Curve pullback: seam sides on spheres and cylinders, the free coordinate
// at a pole, curves along a seam, straight results, and random curves that
// pull back onto the curves they came from.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/nearest/nux_rmapole.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_rmaTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

struct NuxRmapull : ::testing::Test {
    void SetUp() override { nux_init(); }
};

// The 3D image of the parameter line a -> b, fitted within 1e-7.
NUX_SPLINE *rmapull_test_image(NUX_SURFACE *s, const double *a, const double *b)
{
    nuxtest::Spline line(nuxfacetest::segment(a, b));
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(rma_pushforward(line.p, s, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 1e-7, 12, &out), 0);
    return out;
}

// Largest distance of S(pc(t)) from the 3D curve over dense samples and
// at the ends.
double rmapull_test_gap(NUX_SURFACE *s, NUX_SPLINE *pc, NUX_SPLINE *crv)
{
    double pd[2], cd[2], worst = 0.0;
    nux_domain(pc, pd);
    nux_domain(crv, cd);
    for (int i = 0; i <= 200; ++i) {
        double uv[2], S[3], t = 0.0, Q[3];
        nux_eval1_0(pd[0] + (pd[1] - pd[0]) * i / 200.0, pc, uv);
        nux_eval2_0(uv[0], uv[1], s, S);
        rma_clspt_crv(crv, S, 0, &t);
        nux_eval1_0(t, crv, Q);
        worst = std::fmax(worst, nuxtest::dist(S, Q, 3));
    }
    // Both ends meet the curve's ends.
    double uv[2], S[3], C[3];
    nux_eval1_0(pd[0], pc, uv);
    nux_eval2_0(uv[0], uv[1], s, S);
    nux_eval1_0(cd[0], crv, C);
    worst = std::fmax(worst, nuxtest::dist(S, C, 3));
    nux_eval1_0(pd[1], pc, uv);
    nux_eval2_0(uv[0], uv[1], s, S);
    nux_eval1_0(cd[1], crv, C);
    worst = std::fmax(worst, nuxtest::dist(S, C, 3));
    return worst;
}

TEST_F(NuxRmapull, SphereParallelFromTheSeamStartsOnTheSideItRunsInto)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    ASSERT_NE(sph.s, nullptr);
    ASSERT_NE(sph->formu, 0);
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    const double v0 = d[1] + 0.35 * (d[3] - d[1]);
    for (int dir : {1, -1}) {
        const double a[2] = {dir > 0 ? d[0] : d[2], v0}, b[2] = {dir > 0 ? d[2] : d[0], v0};
        nuxtest::Spline crv(rmapull_test_image(sph.s, a, b));
        ASSERT_TRUE(crv);
        double cd[2];
        nux_domain(crv.p, cd);
        NUX_SPLINE *pc = nullptr;
        const int r = rma_pullback(sph.s, crv.p, cd[0], nullptr, nullptr, cd[1], nullptr, nullptr, 1e-5, 10, &pc);
        nuxtest::Spline held(pc);
        ASSERT_GE(r, 0) << dir;
        ASSERT_NE(pc, nullptr);
        double pd[2], s0[2], s1[2], sm[2];
        nux_domain(pc, pd);
        nux_eval1_0(pd[0], pc, s0);
        nux_eval1_0(pd[1], pc, s1);
        nux_eval1_0(0.5 * (pd[0] + pd[1]), pc, sm);
        EXPECT_NEAR(s0[0], a[0], 1e-6) << dir;
        EXPECT_NEAR(s1[0], b[0], 1e-6) << dir;
        EXPECT_NEAR(sm[0], 0.5 * (d[0] + d[2]), 0.05 * (d[2] - d[0])) << dir;
        EXPECT_NEAR(s0[1], v0, 1e-6);
        EXPECT_LT(rmapull_test_gap(sph.s, pc, crv.p), 2e-5) << dir;
    }
}

// Arcs along a parallel shorter than twice the tolerance, one end on the
// seam and the other near it: the near end was taken for a seam point and
// moved onto the seam, 0.0117 off at 0.01, so the pcurve ran back on itself.
TEST_F(NuxRmapull, ShortArcBesideTheSeamKeepsItsEnds)
{
    const double C[3] = {0, 0, 0}, tol = 0.01;
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 2.3, &st));
    ASSERT_NE(sph.s, nullptr);
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    const double v0 = 0.5 * (d[1] + d[3]), du = 0.0008 * (d[2] - d[0]);
    // from, to along u
    const double cases[][2] = {{d[2] - du, d[2]}, {d[2], d[2] - du}, {d[0], d[0] + du}, {d[0] + du, d[0]}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " -> " << c[1]);
        const double a[2] = {c[0], v0}, b[2] = {c[1], v0};
        nuxtest::Spline crv(rmapull_test_image(sph.s, a, b));
        ASSERT_TRUE(crv);
        double cd[2], P0[3], P1[3];
        nux_domain(crv.p, cd);
        nux_eval1_0(cd[0], crv.p, P0);
        nux_eval1_0(cd[1], crv.p, P1);
        const double len = nuxtest::dist(P0, P1, 3);
        ASSERT_GT(len, tol);
        ASSERT_LT(len, 2.0 * tol);
        NUX_SPLINE *pc = nullptr;
        ASSERT_GE(rma_pullback(sph.s, crv.p, cd[0], nullptr, nullptr, cd[1], nullptr, nullptr, tol, 12, &pc), 0);
        nuxtest::Spline held(pc);
        ASSERT_NE(pc, nullptr);
        EXPECT_LT(rmapull_test_gap(sph.s, pc, crv.p), tol);
        // u runs one way from end to end
        double pd[2], q0[2], q1[2];
        nux_domain(pc, pd);
        nux_eval1_0(pd[0], pc, q0);
        for (int i = 1; i <= 16; ++i) {
            nux_eval1_0(pd[0] + (pd[1] - pd[0]) * i / 16.0, pc, q1);
            EXPECT_GT((q1[0] - q0[0]) * (c[1] - c[0]), 0.0) << i;
            q0[0] = q1[0];
        }
    }
}

// Circles running by a sphere's pole, past it and ending next to it, at
// the halvings the fitter's callers allow and with the start given as a
// chained loop gives it: the fitter's pcurve left the domain or strayed
// from the circle (by 33 tolerances at five halvings); the pullback past
// the pole, or a deeper fit farther from it, keeps to the circle.
TEST_F(NuxRmapull, PullbackByAPoleKeepsToTheCircle)
{
    const struct {
        double delta, tol;
    } rows[] = {{1e-4, 0.01}, {0.004, 0.01}, {1e-6, 1e-4}, {1e-4, 1e-4}, {0.02, 1e-4}};
    for (const auto &row : rows)
        for (int ending = 0; ending < 2; ++ending) {
            nuxrmatest::PoleCircle c(row.delta);
            nuxtest::Spline arc(c.arc(ending != 0));
            ASSERT_TRUE(arc);
            double cd[2], P0[3], uv0[2];
            nux_domain(arc.p, cd);
            nux_eval1_0(cd[0], arc.p, P0);
            ASSERT_GE(rma_clspt_srf(c.sph.s, P0, 0, uv0), 0);
            for (int depth : {5, 8, 20})
                for (bool given : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "delta " << row.delta << " tol " << row.tol << " ending "
                                                    << ending << " depth " << depth << " given " << given);
                    NUX_SPLINE *pc = nullptr;
                    const int r = rma_pullback_poles(c.sph.s, arc.p, cd[0], given ? uv0 : nullptr, nullptr, cd[1],
                                                     nullptr, nullptr, row.tol, depth, &pc);
                    nuxtest::Spline held(pc);
                    EXPECT_EQ(r, 0);
                    ASSERT_NE(pc, nullptr);
                    const double g = c.gap(pc);
                    EXPECT_GE(g, 0.0) << "left the domain";
                    EXPECT_LE(g, row.tol);
                    if (given) {
                        double q[2];
                        nux_eval1_0(cd[0], pc, q);
                        EXPECT_EQ(q[0], uv0[0]);
                        EXPECT_EQ(q[1], uv0[1]);
                    }
                }
        }
}

TEST_F(NuxRmapull, MeridianEndingAtThePoleKeepsItsU)
{
    const double C[3] = {1, 2, 3};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 2.0, &st));
    ASSERT_NE(sph.s, nullptr);
    ASSERT_NE(sph->polev, 0);
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    for (double fu : {0.2, 0.55, 0.9}) {
        const double u0 = d[0] + fu * (d[2] - d[0]);
        const double a[2] = {u0, d[1] + 0.5 * (d[3] - d[1])}, b[2] = {u0, d[3]};
        nuxtest::Spline crv(rmapull_test_image(sph.s, a, b));
        ASSERT_TRUE(crv);
        double cd[2];
        nux_domain(crv.p, cd);
        NUX_SPLINE *pc = nullptr;
        ASSERT_GE(rma_pullback(sph.s, crv.p, cd[0], nullptr, nullptr, cd[1], nullptr, nullptr, 1e-5, 10, &pc), 0);
        nuxtest::Spline held(pc);
        ASSERT_NE(pc, nullptr);
        double pd[2], e[2];
        nux_domain(pc, pd);
        nux_eval1_0(pd[1], pc, e);
        EXPECT_NEAR(e[0], u0, 1e-5) << fu;
        EXPECT_NEAR(e[1], d[3], 1e-9) << fu;
        // The whole pcurve keeps that u.
        for (int i = 0; i <= 10; ++i) {
            double q[2];
            nux_eval1_0(pd[0] + (pd[1] - pd[0]) * i / 10.0, pc, q);
            EXPECT_NEAR(q[0], u0, 1e-4) << fu << " " << i;
        }
    }
}

TEST_F(NuxRmapull, CurveAlongACylinderSeam)
{
    const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 3};
    int st = 0;
    nuxtest::HeldSrf cyl(nux_srf_cyl(A0, A1, 1.0, &st));
    ASSERT_NE(cyl.s, nullptr);
    ASSERT_NE(cyl->formu, 0);
    double d[4];
    nuxtest::srf_domain(cyl.s, d);
    for (int down : {1, 0}) {
        double P0[3], P1[3];
        const double va = d[1] + (down ? 0.8 : 0.2) * (d[3] - d[1]), vb = d[1] + (down ? 0.2 : 0.8) * (d[3] - d[1]);
        nux_eval2_0(d[0], va, cyl.s, P0);
        nux_eval2_0(d[0], vb, cyl.s, P1);
        nuxtest::Spline crv(nuxtest::make_spline(1, {0, 1}, {P0[0], P0[1], P0[2], P1[0], P1[1], P1[2]}, 3, false));
        rma_pullback_rec rec;
        ASSERT_EQ(rma_pullback_record_init(&rec, cyl.s), 0);
        rec.crv = crv.p;
        NUX_SPLINE *pc = nullptr;
        int outcome = -1;
        const int r = rma_pullback_guts(&rec, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 8, &pc, 0, &outcome);
        nuxtest::Spline held(pc);
        ASSERT_GE(r, 0);
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(outcome, 2);
        // Running toward smaller v it lies at umin, else at umax.
        const double want = down ? d[0] : d[2];
        for (int i = 0; i <= 8; ++i) {
            double q[2];
            nux_eval1_0(i / 8.0, pc, q);
            EXPECT_NEAR(q[0], want, 1e-9) << down << " " << i;
        }
        // Straight in (u, v): a degree-1 line.
        EXPECT_EQ(pc->m, 1);
        // Refused when a seam run is not wanted.
        NUX_SPLINE *none = reinterpret_cast<NUX_SPLINE *>(&st);
        EXPECT_EQ(rma_pullback_guts(&rec, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 8, &none, 1, nullptr), -1);
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(NuxRmapull, SeamFlagsAndSideCodes)
{
    const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 3};
    int st = 0;
    nuxtest::HeldSrf cyl(nux_srf_cyl(A0, A1, 1.0, &st));
    rma_pullback_rec rec;
    ASSERT_EQ(rma_pullback_record_init(&rec, cyl.s), 0);
    const double *d = rec.dom;
    const double vm = 0.5 * (d[1] + d[3]);
    struct Case {
        double u;
        double du;
        int flag, code;
    };
    const Case cases[] = {
        {d[0], 1.0, 1, 1},      // at umin running in
        {d[0], -1.0, 1, 2},     // at umin running out
        {d[2], 1.0, 2, 2},      // at umax running out
        {d[0], 0.001, 1, 3},    // along the seam
        {d[0] + 1e-7 * (d[2] - d[0]), 1.0, 1, 1}, // beyond the knot tolerance but close in space
        {d[0] + 1e-4 * (d[2] - d[0]), 1.0, 0, 0}, // within 0.001 of the range but apart in space
        {0.5 * (d[0] + d[2]), 1.0, 0, 0},
    };
    for (const Case &c : cases) {
        const double uv[2] = {c.u, vm};
        const double duv[2] = {c.du, std::sqrt(std::fmax(0.0, 1.0 - c.du * c.du))};
        double tw[2];
        int fu = -1, fv = -1, cu = -1, cv = -1;
        EXPECT_EQ(nux_q_seam_P(&rec, uv, tw, &fu, &fv), c.flag ? 1 : 0) << c.u;
        EXPECT_EQ(fu, c.flag) << c.u;
        EXPECT_EQ(fv, 0);
        if (c.flag) {
            EXPECT_EQ(tw[0], c.flag == 1 ? d[2] : d[0]);
        }
        nux_q_seam_P_and_T(&rec, uv, duv, &cu, &cv);
        EXPECT_EQ(cu, c.code) << c.u << " " << c.du;
        EXPECT_EQ(cv, 0);
    }
}

TEST_F(NuxRmapull, GivenEndsAreKeptAndBadInputRefused)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 4, 0, 4));
    nuxtest::Spline crv(nuxtest::make_spline(2, {0, 0, 2, 2}, {0.5, 0.5, 0, 2, 3, 0, 3.5, 0.5, 0}, 3, false));
    // The curve's own start direction, (1.5, 2.5) normalised.
    const double uv0[2] = {0.5, 0.5}, duv0[2] = {1.5 / std::sqrt(8.5), 2.5 / std::sqrt(8.5)};
    NUX_SPLINE *pc = nullptr;
    ASSERT_EQ(rma_pullback(pl.s, crv.p, 0.0, uv0, duv0, 2.0, nullptr, nullptr, 1e-6, 8, &pc), 0);
    nuxtest::Spline held(pc);
    ASSERT_NE(pc, nullptr);
    double q[2];
    nux_eval1_0(0.0, pc, q);
    EXPECT_NEAR(q[0], 0.5, 1e-12);
    EXPECT_NEAR(q[1], 0.5, 1e-12);
    EXPECT_LT(rmapull_test_gap(pl.s, pc, crv.p), 2e-6);
    // A face's surface serves as well; a 2D curve or another object not.
    nuxfacetest::HeldFace f(nuxfacetest::face(nuxfacetest::plane(0, 4, 0, 4),
                                              nuxfacetest::polygon({0, 0, 4, 0, 4, 4, 0, 4}, 1), {}));
    NUX_SPLINE *pf = nullptr;
    EXPECT_GE(rma_pullback(f.f, crv.p, 0.0, nullptr, nullptr, 2.0, nullptr, nullptr, 1e-6, 8, &pf), 0);
    nuxtest::Spline heldf(pf);
    EXPECT_NE(pf, nullptr);
    nuxtest::Spline flat(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    NUX_SPLINE *bad = nullptr;
    EXPECT_EQ(rma_pullback(pl.s, flat.p, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 1e-6, 8, &bad), -1);
    EXPECT_EQ(rma_pullback(crv.p, crv.p, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 1e-6, 8, &bad), -1);
    EXPECT_EQ(rma_pullback(pl.s, nullptr, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 1e-6, 8, &bad), -1);
    EXPECT_EQ(bad, nullptr);
}

TEST_F(NuxRmapull, RandomCurvesPullBackOntoThemselves)
{
    nuxrmatest::FourSurfaces four;
    nuxtest::Rng rng(114);
    for (const auto &n : four.all) {
        ASSERT_NE(n.s, nullptr) << n.name;
        for (int k = 0; k < 3; ++k) {
            nuxtest::Spline src(nuxrmatest::random_uv_cubic(n.s, rng));
            NUX_SPLINE *c3 = nullptr;
            ASSERT_EQ(rma_pushforward(src.p, n.s, 0.0, nullptr, nullptr, 3.0, nullptr, nullptr, 1e-7, 12, &c3), 0);
            nuxtest::Spline crv(c3);
            for (double tol : {1e-4, 1e-6}) {
                NUX_SPLINE *pc = nullptr;
                const int r = rma_pullback(n.s, crv.p, 0.0, nullptr, nullptr, 3.0, nullptr, nullptr, tol, 10, &pc);
                nuxtest::Spline held(pc);
                ASSERT_EQ(r, 0) << n.name << " " << k << " " << tol;
                ASSERT_NE(pc, nullptr);
                EXPECT_LT(rmapull_test_gap(n.s, pc, crv.p), 1.5 * tol + 1e-7) << n.name << " " << k << " " << tol;
                // The pcurve follows the source curve in the parameter plane.
                double a[2], b[2], pd[2];
                nux_domain(pc, pd);
                nux_eval1_0(pd[0], pc, a);
                nux_eval1_0(0.0, src.p, b);
                EXPECT_LT(nuxtest::dist(a, b, 2), 1e-5) << n.name;
            }
        }
    }
}

} // namespace
