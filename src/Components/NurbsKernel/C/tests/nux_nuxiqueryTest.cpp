// Procedural interface: evaluation and shape queries on splines and
// surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiquery.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Checks the query calls on splines and surfaces simple enough for their answers to be known
// beforehand: planarity, derivatives, display lines, points, normals, area, closest points and
// edges, and model curves made from parameter-space curves. Most expected values come from a flat
// unit square whose parameters equal x and y, and a curved bump serves where flatness would hide
// an error. Wrong classes and null arguments are passed as well, since callers tell failures apart
// by the negative codes. Outputs are often preset to impossible values, so that a call which
// writes nothing is noticed. The fixture runs nux_init before each test.
class NuxiQuery : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

NUX_SURFACE *nuxiqueryT_square()
{
    return grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [](int i, int j, double *P) {
        P[0] = i;
        P[1] = j;
        P[2] = 0;
    });
}

// The result sorts the control polygon: -2 when all points coincide, -1 when they lie on a line, 1
// when they are planar within the tolerance, and 0 when they are not or the spline is null.
TEST_F(NuxiQuery, PlanarityOfControlPolygons)
{
    double N[3] = {9, 9, 9};
    // The distance tolerance is a global that other kernel calls read, so it must have its old
    // value after a planar and a non-planar answer alike.
    const double saved = NUX_tol_dist;
    Spline same(make_spline(2, {0, 0, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, false));
    EXPECT_EQ(-2, NUXI_isCurvePlanar(same.get(), 0.01, N));
    Spline straight(make_spline(2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 1, 2, 2, 2}, 3, false));
    EXPECT_EQ(-1, NUXI_isCurvePlanar(straight.get(), 0.01, N));
    const double C[3] = {0, 0, 0};
    double Z[3] = {0, 0, 1};
    int err = 0;
    Spline circle(nux_bs_cir_CrN(C, 1.0, Z, 3, &err));
    ASSERT_EQ(1, NUXI_isCurvePlanar(circle.get(), 0.01, N));
    // Either sense of the normal is right for a plane, so only its size along z is checked.
    EXPECT_NEAR(1.0, std::fabs(N[2]), 1e-12);
    // One control point 0.1 off the plane, tolerance 0.01.
    Spline off(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.1}, 3, false));
    EXPECT_EQ(0, NUXI_isCurvePlanar(off.get(), 0.01, N));
    EXPECT_EQ(saved, NUX_tol_dist);
    // The same spline passes once the tolerance, 0.5, exceeds the 0.1 offset.
    EXPECT_EQ(1, NUXI_isCurvePlanar(off.get(), 0.5, N));
    EXPECT_EQ(saved, NUX_tol_dist);
    EXPECT_EQ(0, NUXI_isCurvePlanar(nullptr, 0.01, N));
    Spline two(make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false));
    // Two control points can only span a line, so no plane is defined.
    EXPECT_EQ(-1, NUXI_isCurvePlanar(two.get(), 0.01, N));
}

TEST_F(NuxiQuery, NthDerivative)
{
    Spline c(make_spline(3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 2, 0, 3, 0, 0}, 3, false));
    double D[3] = {9, 9, 9};
    // Order 4 exceeds degree 3, so the derivative is zero. The preset nines show that the zeros
    // are really written.
    ASSERT_EQ(0, NUXI_getNthDerivative(c.get(), 0.5, 4, D));
    EXPECT_EQ(0.0, D[0]);
    EXPECT_EQ(0.0, D[1]);
    EXPECT_EQ(0.0, D[2]);
    double P[3], D1[3];
    nux_eval1_1(0.5, c.get(), P, D1);
    NUXI_getNthDerivative(c.get(), 0.5, 1, D);
    EXPECT_NEAR(D1[0], D[0], 1e-12);
    EXPECT_NEAR(D1[1], D[1], 1e-12);
    double D3[3];
    NUXI_getNthDerivative(c.get(), 0.5, 3, D3);
    // Third derivative of the Bezier: 6 (P3 - 3 P2 + 3 P1 - P0).
    EXPECT_NEAR(6.0 * (3 - 6 + 3 - 0), D3[0], 1e-9);
    EXPECT_NEAR(6.0 * (0 - 6 + 6 - 0), D3[1], 1e-9);
}

// Four lines each way start at 0 and step by 1/4, so they stop at 0.75 and the edges at 1 are left
// out.
TEST_F(NuxiQuery, DisplayLinesLeaveOutTheFarEdges)
{
    HeldSrf s(nuxiqueryT_square());
    NUX_LIST *l = nullptr;
    ASSERT_EQ(0, NUXI_getDisplayLines(s.s, 4, &l));
    ASSERT_EQ(8, l->length);
    NUX_LINK *k = l->link0;
    std::vector<double> us, vs;
    for (int i = 0; i < 8; ++i, k = k->next) {
        NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(k->ob);
        EXPECT_EQ(0, k->owned);
        double d[2], A[3], B[3];
        nux_domain(bs, d);
        nux_eval1_0(d[0], bs, A);
        nux_eval1_0(d[1], bs, B);
        // The first four lines keep u fixed, read from the start's x; the other four keep v fixed,
        // read from its y.
        if (i < 4)
            us.push_back(A[0]);
        else
            vs.push_back(A[1]);
        // The links do not own the splines, so deleting the list would leave them behind; each is
        // deleted while walking.
        nux_delete(&bs);
    }
    // Exact comparison works because quarters have exact binary values.
    EXPECT_EQ((std::vector<double>{0, 0.25, 0.5, 0.75}), us);
    EXPECT_EQ((std::vector<double>{0, 0.25, 0.5, 0.75}), vs);
    nux_delete(&l);
    EXPECT_EQ(-1, NUXI_getDisplayLines(s.s, 4, nullptr));
    EXPECT_EQ(-2, NUXI_getDisplayLines(nullptr, 4, &l));
    Spline line(make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false));
    EXPECT_EQ(-3, NUXI_getDisplayLines(line.get(), 4, &l));
    ASSERT_NE(nullptr, l); // an empty list is left
    EXPECT_EQ(0, l->length);
    nux_delete(&l);
}

TEST_F(NuxiQuery, PointsNormalsAndTangentsOfSurfaces)
{
    HeldSrf s(nuxiqueryT_square());
    double P[3], N[3], Du[3], Dv[3];
    ASSERT_EQ(0, NUXI_getPointAtParameterValue(s.s, 0.25, 0.5, P));
    EXPECT_NEAR(0.25, P[0], 1e-12);
    ASSERT_EQ(0, NUXI_getNormalAtPoint(s.s, 0.5, 0.5, P, N));
    EXPECT_NEAR(1.0, N[2], 1e-12);
    // The point output may be null when only the tangents are wanted.
    ASSERT_EQ(0, NUXI_getTangentAtPoint(s.s, 0.5, 0.5, nullptr, Du, Dv));
    EXPECT_NEAR(1.0, Du[0], 1e-12);
    EXPECT_NEAR(1.0, Dv[1], 1e-12);
    EXPECT_EQ(1, NUXI_isParameterValueActive(s.s, 0.5, 0.5, nullptr));
    // u = 1.5 lies outside the square's domain [0, 1], so the value is not active.
    EXPECT_EQ(0, NUXI_isParameterValueActive(s.s, 1.5, 0.5, nullptr));
    // Other classes are failures, never successes.
    const double Q[3] = {0, 0, 0};
    Owned<NUX_POINT> pt(nux_bld_pt(3, Q));
    EXPECT_EQ(-7, NUXI_getNormalAtPoint(pt.get(), 0.5, 0.5, nullptr, N));
    EXPECT_EQ(-5, NUXI_getPointAtParameterValue(pt.get(), 0.5, 0.5, P));
    // The preset -1 shows that a failing call still sets the area to 0.
    double area = -1;
    EXPECT_EQ(-3, NUXI_getSurfaceArea(pt.get(), 1e-6, &area));
    EXPECT_EQ(0.0, area);
    EXPECT_EQ(-1, NUXI_getSurfaceArea(nullptr, 1e-6, &area));
    ASSERT_EQ(0, NUXI_getSurfaceArea(s.s, 1e-8, &area));
    EXPECT_NEAR(1.0, area, 1e-6);
    // A spline evaluates at u.
    Spline line(make_spline(1, {0, 2}, {0, 0, 0, 2, 0, 0}, 3, false));
    ASSERT_EQ(0, NUXI_getPointAtParameterValue(line.get(), 0.5, 0.0, P));
    EXPECT_NEAR(0.5, P[0], 1e-12);
}

TEST_F(NuxiQuery, AverageNormalOfAPlanarCurve)
{
    const double C[3] = {0, 0, 0};
    double Z[3] = {0, 0, 1};
    int err = 0;
    Spline circle(nux_bs_cir_CrN(C, 1.0, Z, 3, &err));
    double N[3];
    ASSERT_EQ(0, NUXI_getAverageNormal(circle.get(), N));
    EXPECT_NEAR(1.0, std::fabs(N[2]), 1e-9);
    EXPECT_EQ(-1, NUXI_getAverageNormal(nullptr, N));
}

TEST_F(NuxiQuery, ClosestPointsOnSplinesAndSurfaces)
{
    Spline line(make_spline(1, {0, 2}, {0, 0, 0, 2, 0, 0}, 3, false));
    double P[3] = {0.7, 1.0, 0.0}, t = 0.0;
    ASSERT_EQ(0, NUXI_getClosestPoint(line.get(), P, 0, &t));
    // The line's domain [0, 2] equals its length, so the parameter is the x of the foot point,
    // whatever the height of P.
    EXPECT_NEAR(0.7, t, 1e-9);
    HeldSrf s(nuxiqueryT_square());
    // uv is input as well as output: with the flag set it carries a start value, here (5, 5), far
    // outside the domain.
    double Q[3] = {0.3, 0.6, 2.0}, uv[2] = {5.0, 5.0};
    // An inactive start is dropped.
    ASSERT_EQ(0, NUXI_getClosestPoint(s.s, Q, 1, uv));
    EXPECT_NEAR(0.3, uv[0], 1e-9);
    EXPECT_NEAR(0.6, uv[1], 1e-9);
    const double O[3] = {0, 0, 0};
    Owned<NUX_POINT> pt(nux_bld_pt(3, O));
    EXPECT_EQ(-1, NUXI_getClosestPoint(pt.get(), Q, 0, uv));
    EXPECT_EQ(-1, NUXI_isPointOnSurface(nullptr, Q, 0.01));
}

TEST_F(NuxiQuery, ClosestDomainEdgeAndBoundaries)
{
    HeldSrf s(nuxiqueryT_square());
    // The distances to the sides are 0.1 to u = 1, 0.3 to v = 0, 0.7 to v = 1 and 0.9 to u = 0, so
    // the side u = 1 is nearest.
    double uv[2] = {0.9, 0.3}, param = -1;
    int face = -1, bnd = -1, edge = -1;
    ASSERT_EQ(0, NUXI_getClosestEdge(s.s, uv, &face, &bnd, &edge, &param));
    EXPECT_EQ(0, face);
    EXPECT_EQ(0, bnd);
    EXPECT_EQ(1, edge); // u = umax
    // Farther than 1000 from every edge: all outputs stay 0.
    double far[2] = {5000.0, 5000.0};
    ASSERT_EQ(0, NUXI_getClosestEdge(s.s, far, &face, &bnd, &edge, &param));
    // edge still held 1 from the call before, so 0 shows that the outputs are reset on each call.
    EXPECT_EQ(0, edge);
    EXPECT_EQ(0.0, param);
    Spline line(make_spline(1, {0, 1}, {0, 0, 0, 1, 0, 0}, 3, false));
    EXPECT_EQ(-1, NUXI_getClosestEdge(line.get(), uv, &face, &bnd, &edge, &param));
    Owned<NUX_LIST> l(static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)));
    EXPECT_EQ(-1, NUXI_getBoundaries(s.s, nullptr));
    EXPECT_EQ(-2, NUXI_getBoundaries(nullptr, l.get()));
    EXPECT_EQ(-3, NUXI_getBoundaries(line.get(), l.get()));
}

} // namespace

namespace {

// A bicubic bump over [0, 1]^2: curved in both directions, so a push-forward
// that only joined end points would leave the surface.
NUX_SURFACE *nuxiqueryT_bump()
{
    return grid_surface(3, 3, 1, 1, 3, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 0, [](int i, int j, double *P) {
        P[0] = i / 3.0;
        P[1] = j / 3.0;
        // Only the four inner control points are raised. At the centre they carry 3/4 of the
        // weight each way, which gives a height of 0.6 * 9 / 16 = 0.3375.
        P[2] = (i == 1 || i == 2) && (j == 1 || j == 2) ? 0.6 : 0.0;
    });
}

// Largest distance from samples of the model spline to the surface.
double nuxiqueryT_off_surface(NUX_SPLINE *bs, NUX_SURFACE *srf)
{
    double d[2];
    // Failures return a huge distance, so a caller that checks only an upper bound still fails.
    if (nux_domain(bs, d) != 0)
        return 1e9;
    double worst = 0.0;
    for (int k = 0; k <= 20; ++k) {
        double P[3], uv[2], S[3];
        nux_eval1_0(d[0] + (d[1] - d[0]) * k / 20.0, bs, P);
        // Only negative results count as failure here; other nonzero codes still deliver a point.
        if (rma_clspt_srf(srf, P, 0, uv) < 0)
            return 1e9;
        nux_eval2_0(uv[0], uv[1], srf, S);
        worst = std::fmax(worst, nuxtest::dist(P, S, 3));
    }
    return worst;
}

TEST_F(NuxiQuery, CurveFromAParameterSpaceCurveFollowsTheSurfaceThroughItsCorners)
{
    HeldSrf bump(nuxiqueryT_bump());
    // A uv polyline with a corner at (0.5, 0.6): pushed forward in two
    // pieces and merged into one spline through the corner's image.
    Spline uv(make_spline(1, {0, 1, 2}, {0.1, 0.2, 0.5, 0.6, 0.9, 0.1}, 2, false));
    NUX_SPLINE *raw = nullptr;
    ASSERT_GE(NUXI_getCurveFromPCurve(bump.s, uv.get(), &raw), 0);
    // The holder takes the raw spline at once, so it is released even if a later assertion leaves
    // the test.
    Spline model(raw);
    ASSERT_TRUE(model);
    EXPECT_EQ(3, model->dim);
    double fit = 0.0;
    NUXI_getFittingTolerance(&fit);
    EXPECT_LT(nuxiqueryT_off_surface(model.get(), bump.s), fit);
    double S0[3], S1[3], C[3], d[2];
    nux_eval2_0(0.1, 0.2, bump.s, S0);
    nux_eval2_0(0.9, 0.1, bump.s, S1);
    nux_eval2_0(0.5, 0.6, bump.s, C);
    ASSERT_EQ(0, nux_domain(model.get(), d));
    double A[3], B[3];
    nux_eval1_0(d[0], model.get(), A);
    nux_eval1_0(d[1], model.get(), B);
    EXPECT_LT(nuxtest::dist(A, S0, 3), fit);
    EXPECT_LT(nuxtest::dist(B, S1, 3), fit);
    double t = 0.0;
    // The merged spline's parameter at the corner is not known, so the corner's image is looked up
    // as a closest point.
    ASSERT_EQ(0, rma_clspt_crv(model.get(), C, 0, &t));
    double Q[3];
    nux_eval1_0(t, model.get(), Q);
    EXPECT_LT(nuxtest::dist(Q, C, 3), fit);
    // The caller's uv spline is untouched.
    EXPECT_EQ(2, uv->dim);
    EXPECT_EQ(1, uv->m);
}

TEST_F(NuxiQuery, CurveFromAParameterSpaceCurveRefusesWhatIsNoSurface)
{
    HeldSrf sq(nuxiqueryT_square());
    Spline uv(make_spline(1, {0, 1}, {0.2, 0.2, 0.8, 0.7}, 2, false));
    // The output starts as a non-null pointer that is never followed, so finding null afterwards
    // proves that the refusing call cleared it.
    NUX_SPLINE *out = reinterpret_cast<NUX_SPLINE *>(&sq);
    EXPECT_EQ(-1, NUXI_getCurveFromPCurve(nullptr, uv.get(), &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(-1, NUXI_getCurveFromPCurve(sq.s, nullptr, &out));
    EXPECT_EQ(-1, NUXI_getCurveFromPCurve(sq.s, uv.get(), nullptr));
    EXPECT_EQ(-1, NUXI_getCurveFromPCurve(uv.get(), uv.get(), &out));
    EXPECT_EQ(nullptr, out);
    // On the unit square the image is the uv segment itself, at z = 0.
    ASSERT_EQ(0, NUXI_getCurveFromPCurve(sq.s, uv.get(), &out));
    Spline model(out);
    double P[3], d[2];
    ASSERT_EQ(0, nux_domain(model.get(), d));
    // The far end of the domain must map to the segment's end, (0.8, 0.7).
    nux_eval1_0(d[1], model.get(), P);
    EXPECT_NEAR(0.8, P[0], 1e-9);
    EXPECT_NEAR(0.7, P[1], 1e-9);
    EXPECT_NEAR(0.0, P[2], 1e-12);
}

} // namespace
