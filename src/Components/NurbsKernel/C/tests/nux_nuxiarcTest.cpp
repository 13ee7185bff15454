// Procedural interface: circular arcs as splines, their span counts and
// the planar and spatial builders.
#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxiarc.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "nux_splineTestUtil.h"

using namespace nuxtest;

namespace {

const double nuxiarcT_pi = 3.14159265358979323846;

// No test here calls a tolerance setter of the process, only those of a precision record, so there
// is nothing to restore afterwards.
class NuxiArc : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

// Largest deviation of |P - C| from r over samples of the spline's domain.
double nuxiarcT_radius_error(NUX_SPLINE *bs, const double *C, double r, int dim)
{
    // nux_domain fills two values for a curve and four for a surface; only the first two are used
    // here.
    double d[4] = {0, 0, 0, 0};
    nux_domain(bs, d);
    double worst = 0.0;
    for (int i = 0; i <= 200; ++i) {
        double P[3] = {0, 0, 0};
        nux_eval1_0(d[0] + (d[1] - d[0]) * i / 200.0, bs, P);
        double s = 0.0;
        // Only dim coordinates are compared, so C may have just two entries for a planar arc.
        for (int k = 0; k < dim; ++k)
            s += (P[k] - C[k]) * (P[k] - C[k]);
        worst = std::fmax(worst, std::fabs(std::sqrt(s) - r));
    }
    return worst;
}

TEST_F(NuxiArc, SpanCountsFollowTheTypesLargestAngle)
{
    // The angle per span is 2 acos(1 - tol / r), limited by the cap of the type, and the sweep is
    // divided by it and rounded up. In the first case pi / 0.08945 = 35.1 gives 36. A sweep that
    // is an exact multiple of the cap gets no extra span: pi over pi/4 is 4, not 5.
    struct {
        double tol;
        int type;
        double r, sweep;
        int spans;
    } cases[] = {
        {0.001, 1, 1.0, nuxiarcT_pi, 36},   // 2 acos(0.999), a little under 0.09
        {1.0, 2, 1.0, nuxiarcT_pi, 4},      // capped at pi/4
        {5.0, 1, 1.0, nuxiarcT_pi, 2},      // tol/r clamped to 1, capped at pi/2
        {1.0, 3, 1.0, nuxiarcT_pi / 2, 2},  // capped at pi/4
        {0.0, 1, 1.0, nuxiarcT_pi, -1},     // no angle: refused, not a division by zero
        {-0.1, 3, 1.0, nuxiarcT_pi, -1},
        {0.001, 2, 0.0, nuxiarcT_pi, 4},    // tol / 0 is infinite: the cap holds
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.spans, NUXI_numSpansNeededForArc(c.tol, c.type, c.r, c.sweep))
            << c.tol << " " << c.type << " " << c.r;
}

TEST_F(NuxiArc, RecordsAreFilledAndReturned)
{
    double C[3] = {1, 2, 3}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUXI_arcPlacement pl;
    EXPECT_EQ(&pl, NUXI_setArcPlacement(&pl, C, X, Y, 3));
    // The record keeps the caller's pointer, not a copy, so the arrays must live as long as the
    // placement is in use.
    EXPECT_EQ(C, pl.centre);
    EXPECT_EQ(3, pl.dimension);
    NUXI_arcPrecision pr;
    EXPECT_EQ(&pr, NUXI_setArcPrecisionByNumSpans(&pr, 7));
    // mode says which member of value is meant: 0 the span count, 1 the tolerance. Read the other
    // one only after its own setter has run.
    EXPECT_EQ(0, pr.mode);
    EXPECT_EQ(7, pr.value.spans);
    NUXI_setArcPrecisionByTolerance(&pr, 0.25);
    EXPECT_EQ(1, pr.mode);
    EXPECT_EQ(0.25, pr.value.tolerance);
}

TEST_F(NuxiArc, PlanarArcStartsOnPositiveY)
{
    NUX_SPLINE *out = nullptr;
    ASSERT_EQ(0, NUXI_createArc2d(0.0, nuxiarcT_pi / 2, 1, 4, 0.0, &out));
    Spline s(out);
    EXPECT_EQ(1, s->m);
    EXPECT_EQ(4, s->n);
    EXPECT_EQ(2, s->dim);
    // A point at angle a is (-sin a, cos a), so the arc runs counter-clockwise from (0, 1). Four
    // spans over a quarter turn put the vertices pi/8 apart, the last at (-1, 0).
    const double expect[5][2] = {{0, 1},
                                 {-std::sin(nuxiarcT_pi / 8), std::cos(nuxiarcT_pi / 8)},
                                 {-std::sqrt(0.5), std::sqrt(0.5)},
                                 {-std::sin(3 * nuxiarcT_pi / 8), std::cos(3 * nuxiarcT_pi / 8)},
                                 {-1, 0}};
    int i = 0;
    // The bound on i protects the table of five; the check after the loop then catches a chain
    // that ends too early.
    for (NUX_CNODE *n = s->node0; n && n->Pw && i < 5; n = n->next, ++i) {
        EXPECT_NEAR(expect[i][0], n->Pw[0], 1e-12) << i;
        EXPECT_NEAR(expect[i][1], n->Pw[1], 1e-12) << i;
    }
    EXPECT_EQ(5, i);
}

TEST_F(NuxiArc, PlanarArcRefusals)
{
    // With 0 spans the tolerance decides and is refused at 1.5, at 0 and below. A negative span
    // count fails although its tolerance 0.1 is usable. Types 2 and 4 give -2 here, while
    // NUXI_createArc does build them.
    struct {
        int type, spans;
        double tol;
        int result;
    } cases[] = {
        {1, 0, 1.5, -1}, {1, 0, 0.0, -1}, {1, 0, -0.5, -1}, {1, -3, 0.1, -1}, {2, 4, 0.0, -2},
        {4, 4, 0.0, -2},
    };
    for (const auto &c : cases) {
        // The output starts as a non-null pointer, never dereferenced, so the check proves that a
        // refusal writes null itself.
        NUX_SPLINE *out = reinterpret_cast<NUX_SPLINE *>(&cases);
        EXPECT_EQ(c.result, NUXI_createArc2d(0.0, 1.0, c.type, c.spans, c.tol, &out)) << c.type;
        EXPECT_EQ(nullptr, out);
    }
}

TEST_F(NuxiArc, PlanarCubicIsPeriodicForAWholeTurn)
{
    NUX_SPLINE *out = nullptr;
    ASSERT_EQ(0, NUXI_createArc2d(0.0, 2 * nuxiarcT_pi, 3, 8, 0.0, &out));
    Spline full(out);
    // A full turn gives form 2; a sweep of 6.0 stays short of 2 pi = 6.283 and gives the open form
    // 0.
    EXPECT_EQ(2, full->form);
    const double O[2] = {0, 0};
    EXPECT_LT(nuxiarcT_radius_error(full.get(), O, 1.0, 2), 2e-3);
    ASSERT_EQ(0, NUXI_createArc2d(0.0, 6.0, 3, 8, 0.0, &out));
    Spline open(out);
    EXPECT_EQ(0, open->form);
    EXPECT_EQ(3, open->m);
    // Spans from a tolerance: |sweep| / acos(1 - tol) + 1.
    ASSERT_EQ(0, NUXI_createArc2d(0.0, nuxiarcT_pi, 1, 0, 0.001, &out));
    Spline tol(out);
    // This rule has no factor 2 and no cap in it: pi / acos(0.999) = 70.2 gives 71 spans, where
    // NUXI_numSpansNeededForArc answers 36 for the same tolerance.
    EXPECT_EQ(static_cast<int>(nuxiarcT_pi / std::acos(0.999)) + 1, tol->n);
}

TEST_F(NuxiArc, SpatialArcRunsFromTheStartAboutTheNormal)
{
    double C[3] = {1, 1, 1}, N[3] = {0, 0, 1}, S[3] = {3, 1, 1};
    NUX_SPLINE *out = nullptr;
    // The start point has to lie at the given radius from the centre: S is 2 away from C. The arc
    // then turns about N from there, (3, 1, 1) to (1, 3, 1).
    ASSERT_EQ(0, NUXI_createArc3d(C, 2.0, N, S, nuxiarcT_pi / 2, 3, 6, 0.0, &out));
    Spline s(out);
    double d[4];
    nux_domain(s.get(), d);
    double P[3];
    nux_eval1_0(d[0], s.get(), P);
    EXPECT_NEAR(3.0, P[0], 1e-12);
    nux_eval1_0(d[1], s.get(), P);
    EXPECT_NEAR(1.0, P[0], 1e-9); // a quarter turn counter-clockwise about +z
    EXPECT_NEAR(3.0, P[1], 1e-9);
    EXPECT_LT(nuxiarcT_radius_error(s.get(), C, 2.0, 3), 1e-2); // free ends

    // This start is 2.00001 from the centre; an error of 1e-5 is already too much and gives -3.
    double far[3] = {3.00001, 1, 1};
    out = reinterpret_cast<NUX_SPLINE *>(C);
    EXPECT_EQ(-3, NUXI_createArc3d(C, 2.0, N, far, 1.0, 1, 4, 0.0, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(-1, NUXI_createArc3d(C, 2.0, N, S, 1.0, 1, 0, 2.0, &out));
    EXPECT_EQ(-2, NUXI_createArc3d(C, 2.0, N, S, 1.0, 2, 4, 0.0, &out));
}

TEST_F(NuxiArc, GeneralArcByTypeAndClosure)
{
    double C[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    NUXI_arcPlacement pl;
    NUXI_setArcPlacement(&pl, C, X, Y, 3);
    NUXI_arcPrecision pr;
    NUXI_setArcPrecisionByNumSpans(&pr, 8);
    double whole[2] = {0.0, 2 * nuxiarcT_pi};
    // The last argument asks for a closed result. The polygon then reports form 1, unlike the
    // periodic cubic of the planar builder with form 2.
    Spline poly(NUXI_createArc(&pl, &pr, 1.0, whole, 1, 1));
    ASSERT_TRUE(poly);
    EXPECT_EQ(1, poly->m);
    EXPECT_EQ(1, poly->form);

    double half[2] = {0.0, nuxiarcT_pi};
    Spline quart(NUXI_createArc(&pl, &pr, 2.0, half, 4, 0));
    ASSERT_TRUE(quart);
    EXPECT_EQ(4, quart->m);
    EXPECT_TRUE(nux_q_bs_msek(quart.get(), 0));
    EXPECT_TRUE(nux_q_bs_msek(quart.get(), 1));
    // Eight spans on a half circle: degree 4 is held to 1e-3 at radius 2, the quadratic below only
    // to 1e-2 at radius 1.
    EXPECT_LT(nuxiarcT_radius_error(quart.get(), C, 2.0, 3), 1e-3);

    Spline quad(NUXI_createArc(&pl, &pr, 1.0, half, 2, 0));
    ASSERT_TRUE(quad);
    EXPECT_EQ(2, quad->m);
    EXPECT_LT(nuxiarcT_radius_error(quad.get(), C, 1.0, 3), 1e-2);
    // Ends at the sampled end points.
    double P[3], d[4];
    nux_domain(quad.get(), d);
    nux_eval1_0(d[1], quad.get(), P);
    EXPECT_NEAR(-1.0, P[0], 1e-9);

    // By tolerance; a tolerance leaving no span angle builds nothing.
    NUXI_setArcPrecisionByTolerance(&pr, 0.01);
    Spline bytol(NUXI_createArc(&pl, &pr, 1.0, half, 3, 0));
    ASSERT_TRUE(bytol);
    // The deviation is measured against the very tolerance that chose the span count.
    EXPECT_LT(nuxiarcT_radius_error(bytol.get(), C, 1.0, 3), 0.01);
    NUXI_setArcPrecisionByTolerance(&pr, 0.0);
    EXPECT_EQ(nullptr, NUXI_createArc(&pl, &pr, 1.0, half, 1, 0));
    NUXI_setArcPrecisionByNumSpans(&pr, 0);
    EXPECT_EQ(nullptr, NUXI_createArc(&pl, &pr, 1.0, half, 1, 0));
    // Types below 1 take the cubic strategy, which builds nothing for them.
    NUXI_setArcPrecisionByNumSpans(&pr, 4);
    // Four spans are a valid precision, so the null result comes from the type alone.
    EXPECT_EQ(nullptr, NUXI_createArc(&pl, &pr, 1.0, half, 0, 0));
}

} // namespace
