// Surface frames, point and tangent pullback, straightness and the
// pushforward of parameter-space curves onto planes, spheres, cylinders,
// tori and a wavy bicubic.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_rmaTestUtil.h"
#include "nux_srfTestUtil.h"

namespace {

// Checks the surface mapping routines against answers obtained another way, either closed-form
// geometry or direct evaluation of the surface and curve. Positions and partials come from
// rmamap_test_d2 and feed the normal, decomposition and tangent tests, while the pushforward tests
// compare a fitted 3D spline with the surface evaluated along the parameter curve. A return of -1
// means there is no result; positive codes mean something different for each routine, so the tests
// check the exact code where it matters. The tests share no data: nux_init runs before each one,
// and each builds its own surfaces and curves.
struct NuxRmamap : ::testing::Test {
    void SetUp() override { nux_init(); }
};

double rmamap_test_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Writes c while still reading a and b, so c must not be the same array as either input. Swapping
// a and b flips the sign, which matters where the result is compared with a surface normal taken
// as Su x Sv.
void rmamap_test_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Normalises in place, so the caller loses the original length. The vector must be non-zero, since
// there is no guard on the division.
void rmamap_test_unit(double *a)
{
    const double l = std::sqrt(rmamap_test_dot(a, a));
    for (int i = 0; i < 3; ++i)
        a[i] /= l;
}

// S and its partials to order 2 at (u, v) from quadrant q.
struct RmamapD2 {
    // Six consecutive xyz triples in the order S, Su, Sv, Suu, Suv, Svv. The accessors return
    // pointers into this array, so they are valid only while the struct lives.
    double d[18];
    const double *S() const { return d; }
    const double *Su() const { return d + 3; }
    const double *Sv() const { return d + 6; }
    const double *Suu() const { return d + 9; }
    const double *Suv() const { return d + 12; }
    const double *Svv() const { return d + 15; }
};

// The quadrant q selects the side from which the partials are taken, which matters at knots and
// domain edges. A failed evaluation is recorded by EXPECT and does not stop the calling test.
RmamapD2 rmamap_test_d2(NUX_SURFACE *s, double u, double v, int q = 1)
{
    RmamapD2 r;
    // The order of these pointers must match the offsets in the accessors of RmamapD2; exchanging
    // two of them would silently swap partials in every test that uses this helper.
    double *out[6] = {r.d, r.d + 3, r.d + 6, r.d + 9, r.d + 12, r.d + 15};
    EXPECT_GE(nux_eval2_n(u, v, s, q, 2, out), 0);
    return r;
}

// The last control point (noden carries the end knot; m - 1 follow it).
const double *rmamap_test_last(const NUX_SPLINE *bs)
{
    const NUX_CNODE *nd = bs->noden;
    // For degree 1 the loop does not run and noden itself holds the last point; for a cubic it
    // steps twice. The pointer returned belongs to the spline, so the spline must outlive it.
    for (int i = 1; i < bs->m; ++i)
        nd = nd->next;
    return nd->Pw;
}

// ---- Frames and normals ----

TEST_F(NuxRmamap, JacobianFlagsDegenerateFrames)
{
    struct Case {
        double E, F, G;
        int want;
    };
    // E, F and G are Su.Su, Su.Sv and Sv.Sv, and det is E*G - F*F. The skew case gives 4*1 - 1 = 3
    // and passes. In the last case F*F underflows to zero and det is 1e-20: positive, and the
    // partials are all but orthogonal, yet the frame must still be flagged because Sv is tiny
    // beside Su.
    const Case cases[] = {
        {1.0, 0.0, 1.0, 0},   // orthonormal
        {4.0, 1.0, 1.0, 0},   // skew but regular
        {1.0, 0.0, 0.0, 1},   // Sv vanishes
        {0.0, 0.0, 1.0, 1},   // Su vanishes
        {1.0, 1.0, 1.0, 1},   // parallel partials
        {1.0, 1e-300, 1e-20, 1},
    };
    for (const Case &c : cases) {
        // Starts at a value that none of the cases yields, so a determinant left unwritten is
        // noticed even when the expected one is zero.
        double det = -1.0;
        EXPECT_EQ(rma_eval_Jacobian(c.E, c.F, c.G, &det), c.want) << c.E << " " << c.F << " " << c.G;
        EXPECT_DOUBLE_EQ(det, c.E * c.G - c.F * c.F);
    }
    // The determinant output is optional; the flag alone can be asked for.
    EXPECT_EQ(rma_eval_Jacobian(1.0, 0.0, 1.0, nullptr), 0);
}

TEST_F(NuxRmamap, NormalAtASpherePoleIsTheQuadrantLimit)
{
    const double C[3] = {0.5, -0.25, 1.0};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 2.0, &st));
    ASSERT_NE(sph.s, nullptr);
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    const double u = d[0] + 0.3 * (d[2] - d[0]);
    // Both quadrants look into the surface from vmin, but from opposite sides in u. Su vanishes at
    // the pole, so Su x Sv is zero and the normal has to come from the second partials, which the
    // return code 1 reports.
    for (int q : {1, 2}) {
        RmamapD2 p = rmamap_test_d2(sph.s, u, d[1], q);
        double N[3];
        ASSERT_EQ(rma_eval_normal(q, p.Su(), p.Sv(), p.Suu(), p.Suv(), p.Svv(), N), 1) << q;
        // The pole lies on the x axis through C: the normal is along it.
        EXPECT_NEAR(std::fabs(N[0]), 1.0, 1e-9);
        // ... and on the side of the normals next to it in that quadrant.
        const double du = (q == 1 ? 1e-4 : -1e-4) * (d[2] - d[0]);
        RmamapD2 n = rmamap_test_d2(sph.s, u + du, d[1] + 1e-4 * (d[3] - d[1]), q);
        double M[3];
        rmamap_test_cross(n.Su(), n.Sv(), M);
        rmamap_test_unit(M);
        EXPECT_GT(rmamap_test_dot(N, M), 0.999) << q;
    }
    // A regular point: the plain unit Su x Sv.
    RmamapD2 p = rmamap_test_d2(sph.s, u, 0.5 * (d[1] + d[3]));
    double N[3], M[3];
    ASSERT_EQ(rma_eval_normal(1, p.Su(), p.Sv(), p.Suu(), p.Suv(), p.Svv(), N), 0);
    rmamap_test_cross(p.Su(), p.Sv(), M);
    rmamap_test_unit(M);
    EXPECT_LT(nuxtest::dist(N, M, 3), 1e-12);
    // No partials at all: no normal.
    const double z[3] = {0, 0, 0};
    EXPECT_EQ(rma_eval_normal(1, z, z, z, z, z, N), -1);
}

TEST_F(NuxRmamap, NormalPartialsOfASphereAreItsPartialsOverTheRadius)
{
    const double C[3] = {0, 0, 0};
    const double R = 3.0;
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, R, &st));
    ASSERT_NE(sph.s, nullptr);
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    for (double fu : {0.1, 0.45, 0.8})
        for (double fv : {0.2, 0.5, 0.7}) {
            RmamapD2 p = rmamap_test_d2(sph.s, d[0] + fu * (d[2] - d[0]), d[1] + fv * (d[3] - d[1]));
            double Nu[3], Nv[3], N[3];
            ASSERT_EQ(rma_eval_normal_partials(p.Su(), p.Sv(), p.Suu(), p.Suv(), p.Svv(), Nu, Nv), 0);
            rma_eval_normal(1, p.Su(), p.Sv(), p.Suu(), p.Suv(), p.Svv(), N);
            // On a sphere about the origin the unit normal is S/R or -S/R, depending on the
            // direction of Su x Sv. Differentiating gives Nu = Su/R and Nv = Sv/R with that same
            // sign, so the sign is measured here rather than assumed.
            const double sense = rmamap_test_dot(N, p.S()) > 0.0 ? 1.0 : -1.0;
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(Nu[i], sense * p.Su()[i] / R, 1e-7);
                EXPECT_NEAR(Nv[i], sense * p.Sv()[i] / R, 1e-7);
            }
        }
    // At the pole the frame is degenerate: zeroed, -1.
    RmamapD2 p = rmamap_test_d2(sph.s, d[0] + 0.3 * (d[2] - d[0]), d[1]);
    // Filled with 9 so that the zeros checked below can only have been written by the failing
    // call.
    double Nu[3] = {9, 9, 9}, Nv[3] = {9, 9, 9};
    EXPECT_EQ(rma_eval_normal_partials(p.Su(), p.Sv(), p.Suu(), p.Suv(), p.Svv(), Nu, Nv), -1);
    EXPECT_EQ(Nu[0], 0.0);
    EXPECT_EQ(Nv[2], 0.0);
}

TEST_F(NuxRmamap, DecompositionSolvesOrFallsBackToTheLargerProjection)
{
    const double A[3] = {1.0, 0.2, 0.0}, B[3] = {0.3, 1.0, 0.5};
    double AB[3], V[3], a = 0, b = 0;
    rmamap_test_cross(A, B, AB);
    // The 0.5 * AB part is normal to both A and B. The decomposition must ignore it and return
    // only the in-plane coefficients 2 and -3, although A and B are not orthogonal.
    for (int i = 0; i < 3; ++i)
        V[i] = 2.0 * A[i] - 3.0 * B[i] + 0.5 * AB[i];
    EXPECT_EQ(nux_vector_decompose3(A, B, V, &a, &b), 0);
    EXPECT_NEAR(a, 2.0, 1e-12);
    EXPECT_NEAR(b, -3.0, 1e-12);
    // Parallel partials: the projection onto the one that sees V more.
    const double P[3] = {1, 0, 0}, Q[3] = {2, 0, 0}, W[3] = {0.5, 1, 0};
    // W has dot product 0.5 with P and 1.0 with Q, so Q is chosen and the coefficient of P is
    // zero. Both vectors point the same way, so it is the unnormalised dot product that decides.
    // The swapped call below shows that the choice does not depend on argument order.
    EXPECT_EQ(nux_vector_decompose3(P, Q, W, &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, 0.0);
    EXPECT_DOUBLE_EQ(b, 1.0);
    EXPECT_EQ(nux_vector_decompose3(Q, P, W, &a, &b), 1);
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 0.0);
}

// ---- Tangents on offset surfaces ----

TEST_F(NuxRmamap, OffsetTangentUsesTheOffsetSurfacesPartials)
{
    const double A0[3] = {0, 0, 0}, A1[3] = {0, 0, 4};
    int st = 0;
    nuxtest::HeldSrf c1(nux_srf_cyl(A0, A1, 1.0, &st));
    nuxtest::HeldSrf c2(nux_srf_cyl(A0, A1, 2.0, &st));
    ASSERT_NE(c1.s, nullptr);
    ASSERT_NE(c2.s, nullptr);
    double d[4], e[4];
    nuxtest::srf_domain(c1.s, d);
    nuxtest::srf_domain(c2.s, e);
    // The same fractions of both domains: the same angle and height.
    const double fu = 0.37, fv = 0.6;
    RmamapD2 p1 = rmamap_test_d2(c1.s, d[0] + fu * (d[2] - d[0]), d[1] + fv * (d[3] - d[1]));
    RmamapD2 p2 = rmamap_test_d2(c2.s, e[0] + fu * (e[2] - e[0]), e[1] + fv * (e[3] - e[1]));
    double N[3];
    ASSERT_EQ(rma_eval_normal(1, p1.Su(), p1.Sv(), p1.Suu(), p1.Suv(), p1.Svv(), N), 0);
    // The normal may point inwards or outwards, so the offset distance takes the sign that moves
    // away from the axis. The point at radius 1 then lands on the cylinder of radius 2, which the
    // distance check confirms before tangents are compared.
    const double x = (p1.S()[0] * N[0] + p1.S()[1] * N[1]) > 0 ? 1.0 : -1.0;
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = p1.S()[i] + x * N[i];
    ASSERT_LT(nuxtest::dist(out, p2.S(), 3), 1e-6);
    // The radius-2 cylinder's partials by the radius-1 parameters.
    const double k = (d[2] - d[0]) > 0 ? (e[2] - e[0]) / (d[2] - d[0]) : 1.0;
    double Su2[3], T[3];
    for (int i = 0; i < 3; ++i) {
        Su2[i] = k * p2.Su()[i];
        T[i] = Su2[i] + 0.7 * p2.Sv()[i];
    }
    double duv[2], want[2];
    EXPECT_EQ(rma_pullback_offset_T(T, x, p1.Su(), p1.Sv(), p1.Suu(), p1.Suv(), p1.Svv(), duv), 0);
    // With a zero offset the second partials are not needed and may be null. This gives the
    // reference answer directly from the larger cylinder's own partials.
    EXPECT_EQ(rma_pullback_offset_T(T, 0.0, Su2, p2.Sv(), nullptr, nullptr, nullptr, want), 0);
    EXPECT_NEAR(duv[0], want[0], 1e-6);
    EXPECT_NEAR(duv[1], want[1], 1e-6);
    // Against the radius-1 partials the direction would differ.
    double plain[2];
    // Su at radius 1 is half as long as at radius 2, so T reads as about (2, 0.7) instead of (1,
    // 0.7). Normalised, the u parts are roughly 0.94 and 0.82, well over the 1e-2 margin.
    rma_pullback_offset_T(T, 0.0, p1.Su(), p1.Sv(), p1.Suu(), p1.Suv(), p1.Svv(), plain);
    EXPECT_GT(std::fabs(plain[0] - want[0]), 1e-2);
    // A tangent along the normal has no parameter direction.
    EXPECT_EQ(rma_pullback_offset_T(N, 0.0, p1.Su(), p1.Sv(), p1.Suu(), p1.Suv(), p1.Svv(), duv), -1);
    EXPECT_EQ(rma_pullback_offset_T(N, x, p1.Su(), p1.Sv(), p1.Suu(), p1.Suv(), p1.Svv(), duv), -1);
}

TEST_F(NuxRmamap, OffsetTangentFallsBackWhereTheNormalHasNoPartials)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    RmamapD2 p = rmamap_test_d2(sph.s, d[0] + 0.2 * (d[2] - d[0]), d[1] + 1e-3 * (d[3] - d[1]));
    double T[3], duv[2];
    for (int i = 0; i < 3; ++i)
        T[i] = p.Su()[i] + p.Sv()[i];
    // Regular: x = 0 gives 0; the partials exist near the pole too.
    EXPECT_EQ(rma_pullback_offset_T(T, 0.0, p.Su(), p.Sv(), p.Suu(), p.Suv(), p.Svv(), duv), 0);
    // Missing second partials: the offset uses Su, Sv and says so.
    EXPECT_EQ(rma_pullback_offset_T(T, 0.5, p.Su(), p.Sv(), nullptr, nullptr, nullptr, duv), 1);
    // Even the fallback result, returned with code 1, is a unit direction in the parameter plane.
    EXPECT_NEAR(std::hypot(duv[0], duv[1]), 1.0, 1e-12);
}

// ---- Point pullback ----

TEST_F(NuxRmamap, PullbackFindsTheFootAndTheParameterDirection)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 2.0, &st));
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    const double u0 = d[0] + 0.3 * (d[2] - d[0]), v0 = d[1] + 0.4 * (d[3] - d[1]);
    RmamapD2 p = rmamap_test_d2(sph.s, u0, v0);
    double N[3];
    rma_eval_normal(1, p.Su(), p.Sv(), p.Suu(), p.Suv(), p.Svv(), N);
    double P[3], T[3];
    // P is 0.5 off a sphere of radius 2, so the parallel sphere through it has partials 1.25 or
    // 0.75 times those at the foot, depending on the side N points to. Both partials get the same
    // factor, so the direction of T in (u, v) is unaffected.
    for (int i = 0; i < 3; ++i) {
        P[i] = p.S()[i] + 0.5 * N[i];
        T[i] = 2.0 * p.Su()[i] - p.Sv()[i];
    }
    for (int guess : {0, 40}) {
        // The start is moved by 5% of the domain in both directions, so the routine has to search
        // for the foot instead of returning its input.
        double uv[2] = {u0 + 0.05 * (d[2] - d[0]), v0 - 0.05 * (d[3] - d[1])}, duv[2];
        ASSERT_EQ(rma_pullback_P_and_T(P, T, sph.s, guess, uv, duv), 0) << guess;
        EXPECT_NEAR(uv[0], u0, 1e-7);
        EXPECT_NEAR(uv[1], v0, 1e-7);
        // A sphere's offset partials are scaled alike: (2, -1) normalised.
        EXPECT_NEAR(duv[0], 2.0 / std::sqrt(5.0), 1e-7);
        EXPECT_NEAR(duv[1], -1.0 / std::sqrt(5.0), 1e-7);
    }
    // The surface's closure forms are left as they were.
    EXPECT_NE(sph->formu, 0);
    double uv[2] = {0, 0}, duv[2];
    EXPECT_EQ(rma_pullback_P_and_T(P, T, nullptr, 0, uv, duv), -1);
}

TEST_F(NuxRmamap, GivenPointsAreOnlyClassifiedBySingularEdge)
{
    // A bilinear patch whose umax side collapses to one point.
    nuxtest::HeldSrf s(nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i ? 2.0 : 0.0;
        P[1] = i ? 0.5 : (double)j;
        P[2] = 0.0;
    }));
    ASSERT_NE(s.s, nullptr);
    // The pole flag is set by hand to mark the collapsed umax side; the classification below is
    // checked with this flag in place.
    s->poleu = 2;
    const double P[3] = {2.0, 0.5, 0.0}, T[3] = {-1.0, 0.2, 0.0};
    struct Case {
        double u, v;
        int want;
    };
    // P and T are the same in all four cases, so only the given parameters can change the code. A
    // u that misses the edge by 1e-12 still counts as on it, whereas u = 0 is an ordinary edge and
    // gives no singular code.
    const Case cases[] = {{1.0, 0.3, 3}, {1.0 - 1e-12, 0.7, 3}, {0.5, 0.5, 0}, {0.0, 0.5, 0}};
    for (const Case &c : cases) {
        double uv[2] = {c.u, c.v}, duv[2];
        const int r = rma_pullback_P_and_T(P, T, s.s, -1, uv, duv);
        // Code 5 is accepted as equal to 0 here, because this test is only about telling the
        // singular edge from the rest.
        EXPECT_EQ(r == 5 ? 0 : r, c.want) << c.u << " " << c.v;
        // Compared exactly: with a guess of -1 the parameters are taken as given and must come
        // back unrefined.
        EXPECT_EQ(uv[0], c.u);
        EXPECT_EQ(uv[1], c.v);
    }
}

// ---- Straightness ----

TEST_F(NuxRmamap, LineSegmentTest)
{
    // End knots are repeated as often as the degree, not once more: seven knots serve five control
    // points here. The points are unevenly spaced along the diagonal, so only their position
    // counts, not their spacing.
    nuxtest::Spline straight(nuxtest::make_spline(3, {0, 0, 0, 1, 2, 2, 2},
                                                  {0, 0, 0, 1, 1, 1, 1.5, 1.5, 1.5, 2.5, 2.5, 2.5, 3, 3, 3}, 3,
                                                  false));
    // The inner points lie 0.01 off the chord, between the two tolerances tried below, so the same
    // spline gives both answers.
    nuxtest::Spline bent(nuxtest::make_spline(3, {0, 0, 0, 1, 1, 1},
                                              {0, 0, 0, 1, 0.01, 0, 2, 0.01, 0, 3, 0, 0}, 3, false));
    // Collinear, but the middle point at x = 4 lies past the end at x = 1, so the control polygon
    // doubles back.
    nuxtest::Spline beyond(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 4, 0, 1, 0}, 2, false));
    nuxtest::Spline two(nuxtest::make_spline(1, {0, 1}, {0, 0, 3, 4}, 2, false));
    nuxtest::Spline closed(nuxtest::make_spline(2, {0, 0, 1, 1}, {0, 0, 1, 1, 0, 0}, 2, false));
    EXPECT_EQ(rma_is_line_segment(straight.p, 1e-9), 1);
    EXPECT_EQ(rma_is_line_segment(bent.p, 1e-3), 0);
    EXPECT_EQ(rma_is_line_segment(bent.p, 0.02), 1);
    // A control point beyond an end is not on the segment.
    EXPECT_EQ(rma_is_line_segment(beyond.p, 1e-6), 0);
    EXPECT_EQ(rma_is_line_segment(two.p, 0.0), 1);
    // The ends coincide and leave no chord to measure from, so the answer is no even with a
    // generous tolerance.
    EXPECT_EQ(rma_is_line_segment(closed.p, 1.0), 0);
    EXPECT_EQ(rma_is_line_segment(nullptr, 1.0), -1);
    std::vector<double> wide(17 * 2, 0.0);
    // Sets the first coordinate of the second point, so the ends differ and the refusal comes from
    // dimension 17 rather than from a segment of zero length.
    wide[17] = 1.0;
    nuxtest::Spline d17(nuxtest::make_spline(1, {0, 1}, wide, 17, false));
    EXPECT_EQ(rma_is_line_segment(d17.p, 1.0), -1);
}

// ---- Pushforward ----

TEST_F(NuxRmamap, ParameterLineOnAPlanePushesForwardToALine)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(-2, 3, -1, 4));
    const double a[2] = {-1.0, 0.5}, b[2] = {2.0, 3.0};
    nuxtest::Spline line(nuxfacetest::segment(a, b, 0.25, 1.75));
    NUX_SPLINE *out = nullptr;
    ASSERT_EQ(rma_pushforward(line.p, pl.s, 0.25, nullptr, nullptr, 1.75, nullptr, nullptr, 1e-6, 10, &out), 0);
    nuxtest::Spline held(out);
    ASSERT_NE(out, nullptr);
    // Degree 1 with a single span: the image of a line on a plane must come out as an exact line,
    // not as a cubic that happens to be straight. The domain must stay 0.25 to 1.75 as well,
    // without being rescaled to start at zero.
    EXPECT_EQ(out->m, 1);
    EXPECT_EQ(out->n, 1);
    double d[2];
    ASSERT_EQ(nux_domain(out, d), 0);
    EXPECT_DOUBLE_EQ(d[0], 0.25);
    EXPECT_DOUBLE_EQ(d[1], 1.75);
    const double A3[3] = {-1.0, 0.5, 0.0}, B3[3] = {2.0, 3.0, 0.0};
    EXPECT_LT(nuxtest::dist(out->node0->Pw, A3, 3), 1e-12);
    EXPECT_LT(nuxtest::dist(rmamap_test_last(out), B3, 3), 1e-12);
}

// A curve in (u, v) and the surface it lies on; every pushforward stays
// within tol of S(c(t)) both ways.
void rmamap_test_check_push(NUX_SURFACE *s, NUX_SPLINE *pc, double tol, const char *what)
{
    double pd[2];
    ASSERT_EQ(nux_domain(pc, pd), 0);
    NUX_SPLINE *out = nullptr;
    const int r = rma_pushforward(pc, s, pd[0], nullptr, nullptr, pd[1], nullptr, nullptr, tol, 10, &out);
    // Handed to the holder before any assertion, because an ASSERT returns from this function at
    // once and the fitter can hand back a spline along with a non-zero code.
    nuxtest::Spline held(out);
    ASSERT_EQ(r, 0) << what;
    ASSERT_NE(out, nullptr) << what;
    double od[2];
    ASSERT_EQ(nux_domain(out, od), 0);
    EXPECT_DOUBLE_EQ(od[0], pd[0]) << what;
    EXPECT_DOUBLE_EQ(od[1], pd[1]) << what;
    double worst = 0.0;
    // Takes 301 samples of the exact surface curve and measures each to its closest point on the
    // fitted spline. Comparing closest points rather than equal parameters means a difference in
    // speed along the curve does not count as error.
    for (int i = 0; i <= 300; ++i) {
        double uv[2], S[3], t = 0.0, Q[3];
        nux_eval1_0(pd[0] + (pd[1] - pd[0]) * i / 300.0, pc, uv);
        nux_eval2_0(uv[0], uv[1], s, S);
        ASSERT_EQ(rma_clspt_crv(out, S, 0, &t), 0);
        nux_eval1_0(t, out, Q);
        worst = std::fmax(worst, nuxtest::dist(S, Q, 3));
    }
    // The margin of one half allows for samples that fall between the places where the fit was
    // checked.
    EXPECT_LT(worst, 1.5 * tol) << what;
    // Both ends sit on the surface curve's ends.
    double uv[2], S[3];
    nux_eval1_0(pd[0], pc, uv);
    nux_eval2_0(uv[0], uv[1], s, S);
    EXPECT_LT(nuxtest::dist(S, out->node0->Pw, 3), 1e-9) << what;
    nux_eval1_0(pd[1], pc, uv);
    nux_eval2_0(uv[0], uv[1], s, S);
    EXPECT_LT(nuxtest::dist(S, rmamap_test_last(out), 3), 1e-9) << what;
}

// A random cubic in the inner part of the domain d.
NUX_SPLINE *rmamap_test_pcurve(nuxtest::Rng &r, const double *d)
{
    std::vector<double> p;
    // The u fractions advance by 0.16 while the jitter is at most 0.05 either way, so they keep
    // rising: the first lies in 0.05 to 0.15, the second in 0.21 to 0.31. The curve therefore
    // cannot fold back in u, and as it stays in the hull of its control points it never reaches
    // the domain edges or poles.
    for (int i = 0; i < 6; ++i) {
        p.push_back(d[0] + (d[2] - d[0]) * (0.1 + 0.8 * i / 5.0 + r.uniform(-0.05, 0.05)));
        p.push_back(d[1] + (d[3] - d[1]) * r.uniform(0.15, 0.85));
    }
    return nuxtest::make_spline(3, {0, 0, 0, 1, 2, 3, 3, 3}, p, 2, false);
}

TEST_F(NuxRmamap, PushforwardOfRandomCurvesStaysWithinTolerance)
{
    nuxrmatest::FourSurfaces four;
    // One generator serves all surfaces, so adding a surface or changing the number of curves
    // alters the curves that follow.
    nuxtest::Rng rng(51);
    for (const auto &n : four.all) {
        ASSERT_NE(n.s, nullptr) << n.name;
        double d[4];
        nuxtest::srf_domain(n.s, d);
        for (int k = 0; k < 4; ++k) {
            nuxtest::Spline pc(rmamap_test_pcurve(rng, d));
            // Both tolerances use the same curve, so a failure at the tighter one alone points to
            // refinement rather than to the shape.
            for (double tol : {1e-3, 1e-5})
                rmamap_test_check_push(n.s, pc.p, tol, n.name);
        }
    }
}

TEST_F(NuxRmamap, PushforwardPinsGivenEndsAndTangents)
{
    const double C[3] = {0, 0, 0};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    // From the vmin pole up a meridian: the frame at the start is
    // degenerate, the given tangent still decides the start direction.
    const double a[2] = {d[0] + 0.3 * (d[2] - d[0]), d[1]}, b[2] = {d[0] + 0.3 * (d[2] - d[0]), 0.5 * (d[1] + d[3])};
    nuxtest::Spline pc(nuxfacetest::segment(a, b));
    double S0[3];
    nux_eval2_0(a[0], a[1], sph.s, S0);
    // A unit vector with no x component, hence tangent to the sphere at its pole on the x axis. It
    // need not follow the meridian, so a positive code is accepted below.
    double T0[3] = {0.0, 0.6, 0.8};
    NUX_SPLINE *out = nullptr;
    const int r = rma_pushforward(pc.p, sph.s, 0.0, S0, T0, 1.0, nullptr, nullptr, 1e-4, 6, &out);
    nuxtest::Spline held(out);
    ASSERT_GE(r, 0);
    ASSERT_NE(out, nullptr);
    double P[3], D1[3];
    double *o[2] = {P, D1};
    ASSERT_GE(nux_eval1_n(0.0, out, 1, 1, o), 0);
    EXPECT_LT(nuxtest::dist(P, S0, 3), 1e-12);
    // Only the direction is prescribed; the speed at the start is left to the fitter, so the
    // derivative is normalised before the comparison.
    rmamap_test_unit(D1);
    EXPECT_GT(rmamap_test_dot(D1, T0), 1.0 - 1e-9);
    // A given end point is where the spline ends.
    const double E[3] = {0.1, 0.2, 0.3};
    NUX_SPLINE *out2 = nullptr;
    ASSERT_GE(rma_pushforward(pc.p, sph.s, 0.0, nullptr, nullptr, 1.0, E, nullptr, 10.0, 0, &out2), 0);
    nuxtest::Spline held2(out2);
    ASSERT_NE(out2, nullptr);
    EXPECT_LT(nuxtest::dist(rmamap_test_last(out2), E, 3), 1e-12);
}

TEST_F(NuxRmamap, PushforwardRefusesBadIntervalsAndReportsFitterCodes)
{
    nuxtest::HeldSrf pl(nuxfacetest::plane(0, 1, 0, 1));
    const double C[3] = {0, 0, 0};
    int st = 0;
    nuxtest::HeldSrf sph(nux_srf_sph(C, 1.0, &st));
    double d[4];
    nuxtest::srf_domain(sph.s, d);
    const double a[2] = {0.2, 0.2}, b[2] = {0.8, 0.6};
    nuxtest::Spline seg(nuxfacetest::segment(a, b));
    struct Case {
        double t0, t1;
    };
    // In order: an empty interval, a reversed one, one starting before the segment's domain of 0
    // to 1, and one ending after it.
    for (const Case &c : {Case{0.5, 0.5}, Case{0.7, 0.2}, Case{-0.5, 0.5}, Case{0.2, 1.5}}) {
        // A non-null marker that is never dereferenced; it shows that a refused call resets the
        // output pointer to null.
        NUX_SPLINE *out = reinterpret_cast<NUX_SPLINE *>(&st);
        EXPECT_EQ(rma_pushforward(seg.p, pl.s, c.t0, nullptr, nullptr, c.t1, nullptr, nullptr, 1e-6, 5, &out), -1);
        EXPECT_EQ(out, nullptr);
    }
    NUX_SPLINE *out = nullptr;
    EXPECT_EQ(rma_pushforward(nullptr, pl.s, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 1e-6, 5, &out), -1);
    EXPECT_EQ(rma_pushforward(seg.p, nullptr, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 1e-6, 5, &out), -1);
    // Half a turn around the sphere at depth 0 cannot meet 1e-9: a positive
    // code with the spline kept.
    const double e[2] = {d[0] + 0.05 * (d[2] - d[0]), 0.5 * (d[1] + d[3])},
                 f[2] = {d[0] + 0.55 * (d[2] - d[0]), 0.5 * (d[1] + d[3])};
    nuxtest::Spline arc(nuxfacetest::segment(e, f));
    const int r = rma_pushforward(arc.p, sph.s, 0.0, nullptr, nullptr, 1.0, nullptr, nullptr, 1e-9, 0, &out);
    nuxtest::Spline held(out);
    // A positive code is not a refusal: the best spline found is still handed over, and the caller
    // has to take charge of it.
    EXPECT_GT(r, 0);
    EXPECT_NE(out, nullptr);
}

} // namespace
