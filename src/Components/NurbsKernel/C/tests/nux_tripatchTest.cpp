// Triangular Bezier patches: the class, tensor-product conversion,
// evaluation, iso-curves, G0 and G1 patches, and the rational derivative
// conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tripatch/nux_tri.h"
#include "nux_srfTestUtil.h"
#include "nux_storedTestUtil.h"

using namespace nuxtest;

namespace {

// A degree-2 patch in 3D with a curved net.
NUX_TRIBEZIER *tripatch_quadratic()
{
    // Degree 2 in 3D, not rational: six control points of three doubles each, with no weight
    // column. The caller owns the patch and deletes it.
    NUX_TRIBEZIER *t = nux_bld_tri(2, 3, 0);
    for (int R = 0; R <= 2; ++R)
        for (int C = 0; C <= R; ++C) {
            // Rows of the net are packed one after another, row R holding R + 1 points, so it
            // starts at point R(R + 1)/2. For R = 2, C = 1 that is point 4, or double 12.
            double *p = t->P + (R * (R + 1) / 2 + C) * 3;
            p[0] = R - C;
            p[1] = C;
            // x and y are linear over the net, which gives x = 2u and y = 2v on the patch; only z
            // bends. At R = 2, C = 1 it is 1.2 - 0.2 + 0.2 = 1.2.
            p[2] = 0.3 * R * R - 0.2 * C + 0.1 * R * C;
        }
    return t;
}

} // namespace

class NuxTriPatch : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
};

TEST_F(NuxTriPatch, BuildRefusesFieldsThatDoNotFit)
{
    // The pairs are degree and dimension, each one step outside its range: degree runs from 1 to
    // 255 and dimension from 1 to 15.
    for (auto dd : {std::pair<int, int>{0, 3}, {256, 3}, {2, 0}, {2, 16}})
        EXPECT_EQ(nux_bld_tri(dd.first, dd.second, 0), nullptr) << dd.first << " " << dd.second;
    // Both upper limits at once must still build. The rational flag is passed as 7 and has to read
    // back as 1, so a nonzero flag is reduced to one before it is kept.
    NUX_TRIBEZIER *t = nux_bld_tri(255, 15, 7);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(nux_tri_degree(t), 255);
    EXPECT_EQ(nux_tri_dim(t), 15);
    EXPECT_EQ(nux_tri_rat(t), 1);
    nux_delete(&t);
}

TEST_F(NuxTriPatch, ActiveTestInsideOnEdgeJustOutsideAndOutside)
{
    // The net is left unset because the expected codes follow from (u, v) alone.
    NUX_TRIBEZIER *t = nux_bld_tri(1, 2, 0);
    const double tol = NUX_tol_knot;
    struct Case {
        // The third coordinate is 1 - u - v, and it counts as much as u and v. (0.5, 0.5) leaves 0
        // and so is on an edge (2), while (1, 1) leaves -1 and is outside (0). A corner such as
        // (0, 0) also reports 2, and a point half a tolerance beyond an edge reports 3 instead of
        // 0.
        double u, v;
        int want;
    } cases[] = {{1.0 / 3, 1.0 / 3, 1}, {0.5, 0.5, 2}, {-tol / 2, 0.5, 3}, {1, 1, 0}, {0, 0, 2}, {-1, 0.5, 0}};
    // The test goes through the class record, so it also covers the registration of the slot under
    // this id.
    NUX_CLASS_RECORD *rec = nux_get_class_record(NUX_TRIBEZIER_ID);
    for (const Case &c : cases)
        EXPECT_EQ(rec->active2(t, c.u, c.v), c.want) << c.u << " " << c.v;
    nux_delete(&t);
}

TEST_F(NuxTriPatch, DegreeOnePatchBecomesTheBilinearSurface)
{
    NUX_TRIBEZIER *t = nux_bld_tri(1, 3, 0);
    const double A[3] = {1, 2, 3}, B[3] = {4, 0, 1}, C[3] = {0, 5, -2};
    // The order of the points fixes the parameters: A is at (0, 0), B at u = 1 and C at v = 1.
    std::memcpy(t->P, A, sizeof A);
    std::memcpy(t->P + 3, B, sizeof B);
    std::memcpy(t->P + 6, C, sizeof C);
    NUX_SURFACE *s = nux_srf_of_tri(t);
    ASSERT_NE(s, nullptr);
    const double *want[4] = {A, B, C, nullptr};
    double D[3];
    // A flat patch is A + u(B - A) + v(C - A), so the corner at (1, 1), outside the triangle, is B
    // + C - A. Here that is (3, 3, -4).
    for (int i = 0; i < 3; ++i)
        D[i] = B[i] + C[i] - A[i];
    want[3] = D;
    // Node indices in the same order as want: first the u index, then the v index.
    const int ij[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        const double *P = snode_at(s, ij[k][0], ij[k][1])->Pw;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(P[i], want[k][i], 1e-14) << k << " " << i;
    }
    nux_delete(&s);
    nux_delete(&t);
}

TEST_F(NuxTriPatch, EvaluationMatchesTheTensorProductForm)
{
    NUX_TRIBEZIER *t = tripatch_quadratic();
    NUX_SURFACE *s = nux_srf_of_tri(t);
    ASSERT_NE(s, nullptr);
    // An interior point, the corner at the origin, a point on the edge u + v = 1 and one near the
    // edge u = 0. All lie in the triangle, where the patch evaluator returns 0.
    for (auto uv : {std::pair<double, double>{0.2, 0.3}, {0.0, 0.0}, {0.5, 0.5}, {0.1, 0.7}}) {
        double P[3], Q[3];
        ASSERT_EQ(nux_eval2_0(uv.first, uv.second, t, P), 0);
        // The surface evaluator may return a positive code as well as 0, so only a negative one
        // counts as failure.
        ASSERT_GE(nux_eval2_0(uv.first, uv.second, s, Q), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(P[i], Q[i], 1e-13) << uv.first << " " << uv.second;
    }
    // First differences of a degree-1 reduction: half the derivative.
    double P[3], Pu[3], Pv[3], Qu[3], Qv[3], Q[3];
    ASSERT_EQ(nux_eval2_1(0.2, 0.3, t, P, Pu, Pv), 0);
    ASSERT_GE(nux_eval2_1(0.2, 0.3, s, Q, Qu, Qv), 0);
    for (int i = 0; i < 3; ++i) {
        // The factor is the degree of the patch, so a fixture of another degree needs another
        // factor. In x, where the patch is 2u, Pu is 1 and Qu is 2.
        EXPECT_NEAR(2.0 * Pu[i], Qu[i], 1e-12);
        EXPECT_NEAR(2.0 * Pv[i], Qv[i], 1e-12);
    }
    nux_delete(&s);
    nux_delete(&t);
}

TEST_F(NuxTriPatch, IsoCurvesFollowThePatch)
{
    NUX_TRIBEZIER *t = tripatch_quadratic();
    // Edge V0V1 is column 0.
    NUX_SPLINE *e = nux_bs_tri(t, 0.0, 2, nullptr);
    ASSERT_NE(e, nullptr);
    // A boundary curve is the case x = 0, whose domain is the full [0, 1]. Its first control point
    // is compared exactly, since it should be copied from the net and not computed.
    EXPECT_EQ(*e->node0->t, 0.0);
    EXPECT_EQ(*e->noden->t, 1.0);
    EXPECT_EQ(e->node0->Pw[0], t->P[0]);
    nux_delete(&e);
    // Interior iso-curves lie on the patch: lambda_n = x.
    for (int n : {0, 1, 2}) {
        const double x = 0.25;
        NUX_SPLINE *c = nux_bs_tri(t, x, n, nullptr);
        ASSERT_NE(c, nullptr) << n;
        // With one coordinate held at x, the other two share 1 - x, so the domain ends at 0.75 and
        // not at 1.
        EXPECT_DOUBLE_EQ(*c->noden->t, 0.75);
        for (double s : {0.0, 0.3, 0.75}) {
            double uv[2];
            // The curve parameter is lambda_2 for n 0 and 1, lambda_1 for n 2.
            if (n == 0) {
                // Here 1 - u - v is held at 0.25 and s runs along v. For s = 0.3 the point is u =
                // 0.45, v = 0.3.
                uv[1] = s;
                uv[0] = 1.0 - x - s;
            } else if (n == 1) {
                uv[0] = x;
                uv[1] = s;
            } else {
                uv[1] = x;
                uv[0] = s;
            }
            double P[3], Q[3];
            ASSERT_GE(nux_eval1_0(s, c, P), 0);
            ASSERT_EQ(nux_eval2_0(uv[0], uv[1], t, Q), 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(P[i], Q[i], 1e-12) << n << " " << s;
        }
        nux_delete(&c);
    }
    // The coordinate index stops at 2. At x = 1 the iso-curve shrinks to a vertex and its domain
    // to zero length, so no spline can be built.
    EXPECT_EQ(nux_bs_tri(t, 0.0, 3, nullptr), nullptr);
    EXPECT_EQ(nux_bs_tri(t, 1.0, 0, nullptr), nullptr);
    nux_delete(&t);
}

TEST_F(NuxTriPatch, G1BoundaryEqualsG0Boundary)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {1, 0, 0.2}, P2[3] = {0, 1, 0.1};
    const double T01[3] = {1, 0, 0.5}, T02[3] = {0, 1, 0.3}, T10[3] = {-1, 0, 0.1};
    // Each corner is a point followed by its two tangents. Null tangents are accepted: the second
    // corner gives one and the third gives none.
    NUX_TRIBEZIER *g0 = nux_G0_tri(P0, T01, T02, P1, nullptr, T10, P2, nullptr, nullptr);
    NUX_TRIBEZIER *g1 = nux_G1_tri(P0, T01, T02, P1, nullptr, T10, P2, nullptr, nullptr);
    ASSERT_NE(g0, nullptr);
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(nux_tri_degree(g1), 6);
    for (int n : {0, 1, 2}) {
        // The curves are compared by evaluating them, not by their control points, so the test
        // does not depend on both patches having the same degree.
        NUX_SPLINE *a = nux_bs_tri(g0, 0.0, n, nullptr), *b = nux_bs_tri(g1, 0.0, n, nullptr);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (double s : {0.2, 0.5, 0.8}) {
            double P[3], Q[3];
            ASSERT_GE(nux_eval1_0(s, a, P), 0);
            ASSERT_GE(nux_eval1_0(s, b, Q), 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(P[i], Q[i], 1e-12) << n << " " << s << " " << i;
        }
        nux_delete(&a);
        nux_delete(&b);
    }
    // A corner point, unlike a tangent, may not be null.
    EXPECT_EQ(nux_G1_tri(nullptr, T01, T02, P1, nullptr, T10, P2, nullptr, nullptr), nullptr);
    nux_delete(&g0);
    nux_delete(&g1);
}

TEST_F(NuxTriPatch, RationalDerivativeConversion)
{
    // P = 0 with weight 0, P' = (2, 4, 0) with weight 2.
    const double P[4] = {0, 0, 0, 0}, P1[4] = {2, 4, 0, 2}, P2[4] = {1, 1, 1, 0};
    double C[3], C1[3];
    // Where point and weight both vanish, the point is the limit P'/w' = (2/2, 4/2, 0/2) = (1, 2,
    // 0). That uses up one order of derivative, so the result is 1 even though P2 was given.
    EXPECT_EQ(nux_conv_1par_rat_der(3, P, P1, P2, C, C1, nullptr), 1);
    EXPECT_EQ(C[0], 1.0);
    EXPECT_EQ(C[1], 2.0);
    EXPECT_EQ(C[2], 0.0);
    // Without P2 nothing remains for a first derivative, and the count drops to 0: the point
    // alone.
    EXPECT_EQ(nux_conv_1par_rat_der(3, P, P1, nullptr, C, C1, nullptr), 0);
    const double inf[4] = {1, 0, 0, 0};
    // Weight 0 with a nonzero coordinate is a point at infinity, which has no finite value even if
    // its derivatives are known.
    EXPECT_EQ(nux_conv_1par_rat_der(3, inf, P1, P2, C, nullptr, nullptr), -2);
    EXPECT_EQ(nux_conv_2par_rat_der(3, inf, P1, P1, nullptr, nullptr, nullptr, C, nullptr, nullptr, nullptr, nullptr,
                                    nullptr),
              -2);
    // Weight 1 with derivative weights 0: the values pass unchanged.
    const double Q[4] = {1, 2, 3, 1}, Qu[4] = {4, 5, 6, 0}, Qv[4] = {7, 8, 9, 0}, Z[4] = {0.5, 0, 0, 0};
    double S[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
    // The result is the highest order of derivative converted, here 2.
    EXPECT_EQ(nux_conv_2par_rat_der(3, Q, Qu, Qv, Z, Z, Z, S, Su, Sv, Suu, Suv, Svv), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(S[i], Q[i]);
        EXPECT_EQ(Su[i], Qu[i]);
        EXPECT_EQ(Sv[i], Qv[i]);
        EXPECT_EQ(Suu[i], Z[i]);
    }
    EXPECT_EQ(nux_conv_1par_rat_der(3, Q, Qu, Z, S, Su, Suu), 2);
    EXPECT_EQ(Su[1], 5.0);
    // A quarter circle x = (1 - t^2)/(1 + t^2), y = 2t/(1 + t^2) at t = 0.5:
    // homogeneous (1 - t^2, 2t, 1 + t^2) with derivatives (-2t, 2, 2t).
    const double t = 0.5, H[3] = {1 - t * t, 2 * t, 1 + t * t}, H1[3] = {-2 * t, 2, 2 * t}, H2[3] = {-2, 0, 2};
    double X[2], X1[2], X2[2];
    EXPECT_EQ(nux_conv_1par_rat_der(2, H, H1, H2, X, X1, X2), 2);
    const double w = 1 + t * t;
    // By the quotient rule x' = (-1 - 0.6 * 1) / 1.25 = -1.28, which equals -2 / 1.5625. Likewise
    // y' = (2 - 0.8 * 1) / 1.25 = 0.96.
    EXPECT_NEAR(X1[0], -4 * t / (w * w), 1e-15);
    EXPECT_NEAR(X1[1], 2 * (1 - t * t) / (w * w), 1e-15);
}

TEST_F(NuxTriPatch, ClassSlotsAndStoredForm)
{
    NUX_TRIBEZIER *t = nux_bld_tri(2, 3, 1);
    // Six points of four doubles make 24. Each fourth value is a weight, from 1.3 up to 3.3, so
    // none is zero.
    for (int i = 0; i < 24; ++i)
        t->P[i] = (i % 4 == 3) ? 1.0 + 0.1 * i : 0.5 * i;
    EXPECT_EQ(nux_check(t), 0);
    EXPECT_EQ(nux_size(t), static_cast<int>(sizeof(NUX_TRIBEZIER) + 24 * sizeof(double)));
    NUX_TRIBEZIER *c = static_cast<NUX_TRIBEZIER *>(nux_copy(t));
    EXPECT_EQ(nux_compare(t, c), 0);
    c->P[5] += 1.0;
    EXPECT_EQ(nux_compare(t, c), 505);
    c->type = 4;
    // The net still differs from the step before, so 504 also shows that the type is compared
    // ahead of the control points.
    EXPECT_EQ(nux_compare(t, c), 504);
    nux_delete(&c);
    double mn[3], mx[3];
    ASSERT_EQ(nux_box_get(t, mn, mx), 0);
    // The first point has x = 0 and the others have positive x and weights, so the minimum is 0.
    EXPECT_DOUBLE_EQ(mn[0], 0.0);
    const std::vector<uint8_t> bytes = stored(t);
    void *back = from_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nux_compare(t, back), 0);
    nux_delete(&back);
    // Each shortened prefix must be refused whole. A step of 9 shifts the cut by one byte against
    // 4- and 8-byte values, so cuts fall inside values as well as between them.
    for (size_t cut = 0; cut < bytes.size(); cut += 9)
        EXPECT_EQ(from_bytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))), nullptr);
    // dim, degree and rat must fit their packed fields.
    const size_t head = sizeof("NUX_TRIBEZIER");
    // Offsets 3, 7 and 11 are the low bytes of three big-endian 4-byte integers. The values are
    // just out of range: dim 16, degree 0, rat 2.
    for (auto field : {std::pair<size_t, uint8_t>{head + 3, 16}, {head + 7, 0}, {head + 11, 2}}) {
        // A fresh copy each time keeps a single field wrong, so a refusal can be tied to that
        // field.
        std::vector<uint8_t> bad = bytes;
        bad[field.first] = field.second;
        EXPECT_EQ(from_bytes(bad), nullptr) << field.first;
    }
    nux_delete(&t);
}
