// Vector, scalar and planar helpers.
#include "NurbsKernel/C/objects/nux_vec.h"

#include "NurbsKernel/C/objects/nux_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nux_errTestUtil.h"

using nuxtest::ErrorCapture;

namespace {

// Checks the small numeric helpers of the kernel against values worked out by hand or by plain
// loops. Many tests run a local table of cases through one routine, and the element-wise routines
// share a single table of calls paired with expected formulas. Results are compared exactly where
// the arithmetic allows it and with a small tolerance where rounding enters. Beyond the return
// value, the tests pin down what happens to the output on failure, whether it is left alone,
// zeroed or given a default, and whether it may share memory with an input.
constexpr double kPi = 3.141592653589793;

// ---------------------------------------------------------------------------
// Measures

TEST(NuxVecMeasures, EmptyAndOneDimensional) {
    double a[1] = {3.0}, b[1] = {-1.0};
    // With a count of 0 the sums are empty and come out as 0 whatever the arrays hold.
    EXPECT_EQ(nux_v_dist(a, b, 0), 0.0);
    EXPECT_EQ(nux_v_dot(a, b, 0), 0.0);
    EXPECT_EQ(nux_v_len(a, 0), 0.0);
    EXPECT_EQ(nux_v_dist(a, b, 1), 4.0);
    EXPECT_EQ(nux_v_dot(a, b, 1), -3.0);
    EXPECT_EQ(nux_v_len(b, 1), 1.0);
    // An empty vector has no index to return, so the answer is -1, and callers have to test for it
    // before indexing.
    EXPECT_EQ(nux_v_max(a, 0), -1);
    EXPECT_EQ(nux_v_min(a, 1), 0);
}

TEST(NuxVecMeasures, AgreeWithPlainLoopsInEveryDimension) {
    for (int n = 1; n <= 9; ++n) {
        // These entries are multiples of 0.25 or 0.5, so their products and sums are exact in
        // double. The order in which a routine adds its terms then cannot change the result, and
        // exact comparison is fair even to an unrolled loop.
        std::vector<double> A(n), B(n), C(n);
        for (int i = 0; i < n; ++i) {
            A[i] = 0.5 * i - 1.25;
            B[i] = 2.0 - 0.75 * i * i;
            C[i] = (i % 2) ? 1.5 : -0.5;
        }
        double dot = 0, d2 = 0, d1 = 0, l1 = 0, l2 = 0, sum = 0, dd = 0;
        for (int i = 0; i < n; ++i) {
            dot += A[i] * B[i];
            d2 += (B[i] - A[i]) * (B[i] - A[i]);
            d1 += std::fabs(B[i] - A[i]);
            l1 += std::fabs(A[i]);
            l2 += A[i] * A[i];
            sum += A[i];
            dd += (A[i] - B[i]) * C[i];
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(nux_v_dot(A.data(), B.data(), n), dot);
        EXPECT_EQ(nux_v_dist2(A.data(), B.data(), n), d2);
        // A square root is correctly rounded under IEEE arithmetic, so equal squared sums give
        // equal lengths to the last bit.
        EXPECT_EQ(nux_v_dist(A.data(), B.data(), n), std::sqrt(d2));
        EXPECT_EQ(nux_v_dist1(A.data(), B.data(), n), d1);
        EXPECT_EQ(nux_v_len1(A.data(), n), l1);
        EXPECT_EQ(nux_v_len2(A.data(), n), l2);
        EXPECT_EQ(nux_v_len(A.data(), n), std::sqrt(l2));
        EXPECT_EQ(nux_v_sum(A.data(), n), sum);
        EXPECT_EQ(nux_v_difdot(A.data(), B.data(), C.data(), n), dd);
    }
}

TEST(NuxVecMeasures, CrossProductsAndWedges) {
    double A[3] = {1, 2, 3}, B[3] = {-2, 0.5, 4}, C[3] = {0, 1, -1};
    double X[3];
    // The product is (6.5, -10, 4.5).
    nux_V_AxB(A, B, X);
    EXPECT_EQ(X[0], 2 * 4 - 3 * 0.5);
    EXPECT_EQ(X[1], 3 * -2 - 1 * 4);
    EXPECT_EQ(X[2], 1 * 0.5 - 2 * -2);
    // The output may be either input.
    double A2[3] = {1, 2, 3};
    // Writing over an input works only if the components still needed are read before the first
    // one is stored. The return value is the output pointer.
    EXPECT_EQ(nux_V_AxB(A2, B, A2), A2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(A2[i], X[i]);
    // The triple product takes its first argument against the cross product of the other two: 0 *
    // 6.5 + 1 * -10 - 1 * 4.5 = -14.5.
    EXPECT_DOUBLE_EQ(nux_v_trip(C, A, B), nux_v_dot(C, X, 3));
    EXPECT_DOUBLE_EQ(nux_v_xnorm2(A, B), nux_v_len2(X, 3));
    // The wedge uses just the first two components and equals the third component of the cross
    // product, here 4.5.
    EXPECT_EQ(nux_v_wedge(A, B), 1 * 0.5 - 2 * -2);
    // In two dimensions the first vector plays no part and the result is the wedge; in three it is
    // the triple product.
    EXPECT_EQ(nux_v_gwedge(C, A, B, 2), nux_v_wedge(A, B));
    EXPECT_EQ(nux_v_gwedge(C, A, B, 3), nux_v_trip(C, A, B));
}

TEST(NuxVecMeasures, ExtremumIndexFirstWinsTies) {
    // The value 5 stands at indices 1 and 3, and -2 at 2 and 4. The lower index must be returned,
    // so a later equal value may not replace the one found.
    double A[5] = {1, 5, -2, 5, -2};
    EXPECT_EQ(nux_v_max(A, 5), 1);
    EXPECT_EQ(nux_v_min(A, 5), 2);
}

TEST(NuxVecMeasures, AngleIsClampedAndZeroForTinyVectors) {
    // For parallel or opposite vectors rounding can push the cosine just outside [-1, 1], where
    // acos gives NaN, hence the clamp. The vector of length 1e-16 has no usable direction and
    // yields angle 0. y has length 2, so the inputs need not be unit vectors.
    double x[2] = {1, 0}, mx[2] = {-1, 0}, tiny[2] = {1e-16, 0}, y[2] = {0, 2};
    EXPECT_EQ(nux_v_ang2(x, mx, 2), kPi);
    EXPECT_EQ(nux_v_ang2(x, tiny, 2), 0.0);
    EXPECT_EQ(nux_v_ang2(x, x, 2), 0.0);
    EXPECT_DOUBLE_EQ(nux_v_ang2(x, y, 2), kPi / 2);
}

// ---------------------------------------------------------------------------
// Element-wise family: every output may be any of its inputs.

struct ElementOp {
    const char *name;
    int inputs; // vector inputs, passed as A, B, C, D in that order
    // Runs the routine on whole arrays. The output pointer may equal one of the input pointers.
    std::function<void(double *const *in, double *out, int n)> run;
    // Gives the expected value at one index from input values saved before the call, so it stays
    // right when the call overwrites an input.
    std::function<double(const double *x)> expect; // x[k] = input k at one index
};

// These stand at namespace scope so that the capture-free lambdas for the call and for the
// expected value use the same scalars. With b negative and nonzero, adding and subtracting b times
// a vector give clearly different results.
const double a = 1.5, b = -0.25, c = 3.0, d = 0.5;

// The results are compared with exact equality on inputs that are mostly not exact in binary. A
// formula in this table must therefore group its operations so that it rounds as the routine does;
// a mathematically equal rearrangement can differ in the last bit. A new entry must set its input
// count to the number of pointers its call reads.
std::vector<ElementOp> element_ops() {
    return {
        {"AmB", 2, [](double *const *v, double *o, int n) { nux_V_AmB(v[0], v[1], o, n); },
         [](const double *x) { return x[0] - x[1]; }},
        {"ApB", 2, [](double *const *v, double *o, int n) { nux_V_ApB(v[0], v[1], o, n); },
         [](const double *x) { return x[0] + x[1]; }},
        {"aA", 1, [](double *const *v, double *o, int n) { nux_V_aA(a, v[0], o, n); },
         [](const double *x) { return a * x[0]; }},
        {"aApbB", 2,
         [](double *const *v, double *o, int n) { nux_V_aApbB(a, v[0], b, v[1], o, n); },
         [](const double *x) { return a * x[0] + b * x[1]; }},
        {"aApB", 2, [](double *const *v, double *o, int n) { nux_V_aApB(a, v[0], v[1], o, n); },
         [](const double *x) { return a * x[0] + x[1]; }},
        {"mid", 2, [](double *const *v, double *o, int n) { nux_V_mid(v[0], v[1], o, n); },
         [](const double *x) { return (x[0] + x[1]) * 0.5; }},
        {"AmbB", 2, [](double *const *v, double *o, int n) { nux_V_AmbB(v[0], b, v[1], o, n); },
         [](const double *x) { return x[0] - b * x[1]; }},
        {"ApbB", 2, [](double *const *v, double *o, int n) { nux_V_ApbB(v[0], b, v[1], o, n); },
         [](const double *x) { return x[0] + b * x[1]; }},
        {"aAmbB", 2,
         [](double *const *v, double *o, int n) { nux_V_aAmbB(a, v[0], b, v[1], o, n); },
         [](const double *x) { return a * x[0] - b * x[1]; }},
        {"aAmB", 2, [](double *const *v, double *o, int n) { nux_V_aAmB(a, v[0], v[1], o, n); },
         [](const double *x) { return a * x[0] - x[1]; }},
        {"ApaBmA", 2,
         [](double *const *v, double *o, int n) { nux_V_ApaBmA(v[0], a, v[1], o, n); },
         [](const double *x) { return x[0] + a * (x[1] - x[0]); }},
        {"ApbBpcC", 3,
         [](double *const *v, double *o, int n) { nux_V_ApbBpcC(v[0], b, v[1], c, v[2], o, n); },
         [](const double *x) { return x[0] + b * x[1] + c * x[2]; }},
        {"aApbBpcC", 3,
         [](double *const *v, double *o, int n) {
             nux_V_aApbBpcC(a, v[0], b, v[1], c, v[2], o, n);
         },
         [](const double *x) { return a * x[0] + b * x[1] + c * x[2]; }},
        {"aApbBpC", 3,
         [](double *const *v, double *o, int n) { nux_V_aApbBpC(a, v[0], b, v[1], v[2], o, n); },
         [](const double *x) { return a * x[0] + b * x[1] + x[2]; }},
        {"aApbBmC", 3,
         [](double *const *v, double *o, int n) { nux_V_aApbBmC(a, v[0], b, v[1], v[2], o, n); },
         [](const double *x) { return a * x[0] + b * x[1] - x[2]; }},
        {"aA_4sum", 4,
         [](double *const *v, double *o, int n) {
             // Four is the largest input count in the table and matches the size of the pointer
             // and value arrays in the test below. An entry with more inputs would need both
             // enlarged.
             nux_V_aA_4sum(a, v[0], b, v[1], c, v[2], d, v[3], o, n);
         },
         [](const double *x) { return a * x[0] + b * x[1] + c * x[2] + d * x[3]; }},
        {"apA", 1, [](double *const *v, double *o, int n) { nux_V_apA(a, v[0], o, n); },
         [](const double *x) { return a + x[0]; }},
        {"AB", 2, [](double *const *v, double *o, int n) { nux_V_AB(v[0], v[1], o, n); },
         [](const double *x) { return x[0] * x[1]; }},
        {"aAB", 2, [](double *const *v, double *o, int n) { nux_V_aAB(a, v[0], v[1], o, n); },
         [](const double *x) { return a * x[0] * x[1]; }},
        {"neg", 1, [](double *const *v, double *o, int n) { nux_V_neg(v[0], o, n); },
         [](const double *x) { return -x[0]; }},
        {"copy", 1, [](double *const *v, double *o, int n) { nux_V_copy(v[0], o, n); },
         [](const double *x) { return x[0]; }},
        {"true_up", 1, [](double *const *v, double *o, int n) { nux_V_true_up(v[0], o, n); },
         [](const double *x) { return std::fabs(x[0]) < NUX_tol_mach ? 0.0 : x[0]; }},
    };
}

TEST(NuxVecElementwise, EveryOutputMayBeAnyInput) {
    const int n = 7; // unrolled part and remainder
    for (const ElementOp &op : element_ops()) {
        // target -1: a separate output array; k: the output is input k.
        for (int target = -1; target < op.inputs; ++target) {
            std::vector<std::vector<double>> in(op.inputs, std::vector<double>(n));
            for (int k = 0; k < op.inputs; ++k)
                for (int i = 0; i < n; ++i) in[k][i] = (i + 1) * (k + 1) * 0.3 - k + (i == 3 ? 1e-17 : 0);
            // The copy is taken before the call, because with a target of 0 or more the call
            // overwrites one of the inputs.
            auto orig = in;
            std::vector<double> sep(n, -99.0);
            double *ptrs[4];
            for (int k = 0; k < op.inputs; ++k) ptrs[k] = in[k].data();
            // For aApbB with target 1 the output is B itself, so a routine that stored an element
            // before reading both inputs at that index would give a wrong sum there.
            double *out = target < 0 ? sep.data() : in[target].data();
            op.run(ptrs, out, n);
            for (int i = 0; i < n; ++i) {
                double x[4];
                for (int k = 0; k < op.inputs; ++k) x[k] = orig[k][i];
                EXPECT_EQ(out[i], op.expect(x)) << op.name << " target " << target << " i " << i;
            }
        }
    }
}

TEST(NuxVecElementwise, AccumulateSwapFillAndSet) {
    double A[5] = {1, 2, 3, 4, 5}, B[5] = {5, 4, 3, 2, 1};
    // Adds 2 A to B: 5 + 2 * 1 = 7 at the front and 1 + 2 * 5 = 11 at the back. The subtraction
    // that follows takes B back to its first values.
    nux_V_peq(2.0, A, B, 5);
    EXPECT_EQ(B[0], 7.0);
    EXPECT_EQ(B[4], 11.0);
    nux_V_meq(2.0, A, B, 5);
    EXPECT_EQ(B[0], 5.0);
    nux_V_swap(A, B, 5);
    EXPECT_EQ(A[0], 5.0);
    EXPECT_EQ(B[0], 1.0);
    // The fill returns the count it was given, even when that is 0 or negative. In those two cases
    // it writes nothing, so A[0] keeps its 7.5.
    EXPECT_EQ(nux_V_con(A, 7.5, 5), 5);
    EXPECT_EQ(A[4], 7.5);
    EXPECT_EQ(nux_V_con(A, 1.0, 0), 0);
    EXPECT_EQ(nux_V_con(A, 1.0, -2), -2);
    EXPECT_EQ(A[0], 7.5);
    // Only the first three entries are cleared; the fourth shows that the count is respected.
    nux_V_zero(A, 3);
    EXPECT_EQ(A[2], 0.0);
    EXPECT_EQ(A[3], 7.5);
    double V[4];
    // The setters return the output pointer, which lets a call stand as an argument of another.
    EXPECT_EQ(nux_V_set4(V, 1, 2, 3, 4), V);
    EXPECT_EQ(V[3], 4.0);
    EXPECT_EQ(nux_V_set3(V, 5, 6, 7), V);
    EXPECT_EQ(V[2], 7.0);
    EXPECT_EQ(nux_V_set2(V, 8, 9), V);
    EXPECT_EQ(V[1], 9.0);
}

// ---------------------------------------------------------------------------
// Unit vectors and frames

TEST(NuxVecUnit, NormFailsBelowMachineSquare) {
    // The zero vector and one of length 1e-17 both fail with 0, and the short one is set to zero
    // instead of being left as it was. (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    double z[3] = {0, 0, 0}, t[3] = {1e-17, 0, 0}, v[3] = {3, 0, 4};
    EXPECT_EQ(nux_V_norm(z, 3), 0);
    EXPECT_EQ(z[0], 0.0);
    EXPECT_EQ(nux_V_norm(t, 3), 0);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(nux_V_norm(v, 3), 1);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[2], 0.8);
}

TEST(NuxVecUnit, UnitOfZeroIsLastAxisWithFlag) {
    double z[3] = {0, 0, 0}, U[3] = {9, 9, 9};
    int flag = 5;
    // On failure the output is still a unit vector, the last axis, so a caller that goes on has a
    // usable direction. The return value 0 and the flag -1 are what tell it from a real result.
    EXPECT_EQ(nux_V_unit(z, U, 3, &flag), 0);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(U[0], 0.0);
    EXPECT_EQ(U[1], 0.0);
    EXPECT_EQ(U[2], 1.0);
    double A[2] = {0, -2};
    // The output may be the input, and a success sets the flag back to 0. With a count of 0 the
    // routine returns 0.
    EXPECT_EQ(nux_V_unit(A, A, 2, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(A[1], -1.0);
    EXPECT_EQ(nux_V_unit(A, U, 0, &flag), 0);
}

TEST(NuxVecUnit, UnitEpsKeepsShortVectors) {
    // The length is 5e-3. With a limit of 1e-2 the vector counts as short and is copied unscaled
    // with result 0; with 1e-3 it is scaled to (0.6, 0.8).
    double A[2] = {3e-3, 4e-3}, U[2];
    EXPECT_EQ(nux_V_unit_eps(A, U, 2, 1e-2), 0);
    EXPECT_EQ(U[0], 3e-3);
    EXPECT_EQ(nux_V_unit_eps(A, U, 2, 1e-3), 1);
    EXPECT_DOUBLE_EQ(U[0], 0.6);
}

TEST(NuxVecUnit, UnitOneNormAndItsErrorReport) {
    double A[2] = {3, -1}, U[2] = {7, 7};
    int err = 0;
    ErrorCapture cap;
    // The one-norm is |3| + |-1| = 4, which gives 0.75 and -0.25. A success must report no error
    // at all.
    EXPECT_EQ(nux_V_unit1(A, U, 2, &err), 1);
    EXPECT_EQ(U[0], 0.75);
    EXPECT_EQ(U[1], -0.25);
    EXPECT_EQ(ErrorCapture::calls, 0);
    double Z[2] = {0, 0};
    U[0] = U[1] = 7;
    // The zero vector raises exactly one report, which carries the caller's own status pointer.
    // Unlike nux_V_unit, this routine leaves the output as it was.
    EXPECT_EQ(nux_V_unit1(Z, U, 2, &err), 0);
    EXPECT_EQ(ErrorCapture::calls, 1);
    EXPECT_EQ(ErrorCapture::args[0], 7122);
    EXPECT_EQ(ErrorCapture::args[1], 1);
    EXPECT_EQ(ErrorCapture::args[2], 902);
    EXPECT_EQ(ErrorCapture::args[3], 2);
    EXPECT_EQ(ErrorCapture::status, &err);
    EXPECT_EQ(U[0], 7.0); // untouched
}

TEST(NuxVecUnit, CrossProductSoundnessBits) {
    // The result is a set of bits: 1 for a first vector of no length, 2 for a second one, 4 for
    // vectors that are almost parallel, here with a sine of about 1e-9. Two zero vectors give 1 +
    // 2 = 3 without the parallel bit, and 0 means the product can be used.
    struct Case {
        double A[3], B[3];
        int bits;
    } cases[] = {
        {{1, 0, 0}, {1, 1e-9, 0}, 4},
        {{0, 0, 0}, {1, 0, 0}, 1},
        {{1, 0, 0}, {0, 0, 0}, 2},
        {{0, 0, 0}, {0, 0, 0}, 3},
        {{1, 0, 0}, {0, 1, 0}, 0},
    };
    for (const Case &k : cases) {
        double C[3];
        EXPECT_EQ(nux_V_AxB_ok(k.A, k.B, C), k.bits);
    }
}

TEST(NuxVecUnit, PerpendicularTurnsAndCrosses) {
    double A[3] = {0, 0, 1}, B[3] = {1, 0, 0}, C[3];
    // In three dimensions the selector 0 gives A x B, here z x x = y, and 1 gives the opposite
    // vector.
    nux_V_prp(A, 0, B, C, 3);
    EXPECT_EQ(C[1], 1.0);
    nux_V_prp(A, 1, B, C, 3);
    EXPECT_EQ(C[1], -1.0);
    double B2[2] = {2, 1};
    // In two dimensions A is not needed and may be null. Selector 0 turns (2, 1) by +90 degrees to
    // (-1, 2), and 1 turns it by -90 degrees to (1, -2). The last call works in place, so the
    // routine has to keep a component before overwriting it.
    nux_V_prp(nullptr, 0, B2, C, 2);
    EXPECT_EQ(C[0], -1.0);
    EXPECT_EQ(C[1], 2.0);
    nux_V_prp(nullptr, 1, B2, B2, 2);
    EXPECT_EQ(B2[0], 1.0);
    EXPECT_EQ(B2[1], -2.0);
}

TEST(NuxVecUnit, Basis3dIsRightHandedAndFollowsTheLargestComponent) {
    double D[3] = {0, 0, 5}, U[3], V[3], W[3];
    // U is D scaled to unit length, V and W complete the frame, and W is also the return value.
    // For D along z the frame is z, x, y.
    EXPECT_EQ(nux_V_basis_3d(D, U, V, W), W);
    EXPECT_EQ(U[2], 1.0);
    EXPECT_EQ(V[0], 1.0);
    EXPECT_EQ(V[1], 0.0);
    EXPECT_EQ(V[2], 0.0);
    EXPECT_EQ(W[0], 0.0);
    EXPECT_EQ(W[1], 1.0);
    EXPECT_EQ(W[2], 0.0);

    // Here the largest component is the second and it is negative, so another choice of axis is
    // tried. A triple product of +1 means a right-handed frame; a left-handed one would give -1.
    double D2[3] = {1, -2, 0.5};
    ASSERT_NE(nux_V_basis_3d(D2, U, V, W), nullptr);
    EXPECT_NEAR(nux_v_dot(U, V, 3), 0.0, 1e-15);
    EXPECT_NEAR(nux_v_dot(U, W, 3), 0.0, 1e-15);
    EXPECT_NEAR(nux_v_len(V, 3), 1.0, 1e-15);
    EXPECT_NEAR(nux_v_trip(U, V, W), 1.0, 1e-15);

    // A zero direction has no frame: the result is null, and the marker 42 shows that V was not
    // written.
    double Z[3] = {0, 0, 0};
    V[0] = 42;
    EXPECT_EQ(nux_V_basis_3d(Z, U, V, W), nullptr);
    EXPECT_EQ(V[0], 42.0);
}

TEST(NuxVecUnit, RotationAboutAnAxis) {
    double X[3] = {1, 0, 0}, z[3] = {0, 0, 1}, Y[3];
    // The turn follows the right-hand rule, so a quarter turn about z takes x to y. The cosine of
    // the rounded angle is not exactly 0, hence the tolerance.
    nux_V_rotate_3d(X, kPi / 2, z, Y);
    EXPECT_NEAR(Y[0], 0.0, 1e-15);
    EXPECT_NEAR(Y[1], 1.0, 1e-15);
    EXPECT_NEAR(Y[2], 0.0, 1e-15);
    // In place, about a skew axis: length and axial part are kept.
    double ax[3] = {1, 1, 1};
    // The skew axis is scaled to unit length before it is used for the turn and for the axial
    // part.
    nux_V_norm(ax, 3);
    double P[3] = {0.3, -2, 1.5};
    double along = nux_v_dot(P, ax, 3), len = nux_v_len(P, 3);
    nux_V_rotate_3d(P, 1.1, ax, P);
    EXPECT_NEAR(nux_v_dot(P, ax, 3), along, 1e-14);
    EXPECT_NEAR(nux_v_len(P, 3), len, 1e-14);
    // A full turn brings the point back.
    double Q[3] = {0.3, -2, 1.5};
    nux_V_rotate_3d(Q, 2 * kPi, ax, Y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Y[i], Q[i], 1e-14);
}

TEST(NuxVecUnit, ProjectedDistanceFromPlanePoint) {
    double X[3] = {3, 4, 7}, P[3] = {0, 0, 1}, N[3] = {0, 0, 1};
    // X - P is (3, 4, 6). Removing its part along N leaves (3, 4, 0), of length 5. X itself must
    // stay unchanged.
    EXPECT_DOUBLE_EQ(nux_V_proj_clspt_srf(X, P, N), 5.0);
    EXPECT_EQ(X[2], 7.0);
}

// ---------------------------------------------------------------------------
// Homogeneous control points

TEST(NuxVecHomogeneous, ConversionsBetweenWeightForms) {
    double real[3] = {1, 2, 4}; // (x, y, w)
    double hom[3];
    // The homogeneous form holds the coordinates multiplied by the weight, with the weight itself
    // unchanged: (1, 2) with weight 4 becomes (4, 8, 4). The count 2 does not include the weight,
    // so the arrays need one more entry.
    nux_V_Pw_to_hom(real, hom, 2);
    EXPECT_EQ(hom[0], 4.0);
    EXPECT_EQ(hom[1], 8.0);
    EXPECT_EQ(hom[2], 4.0);
    double back[3];
    nux_V_Pw_to_real(hom, back, 2);
    EXPECT_EQ(back[0], 1.0);
    EXPECT_EQ(back[2], 4.0);

    // The codes are 0 for no weight, 1 for plain coordinates with a weight and -1 for coordinates
    // multiplied by it. A source of kind 0 must not have its third entry read, so the 99 never
    // appears and a weight of 1 is written instead. A target of kind 0 keeps its -7, since no
    // weight is stored there.
    struct Case {
        int srcRat, dstRat;
        double src[3];
        double dst[3];
    } cases[] = {
        {0, 0, {1, 2, 99}, {1, 2, -7}},
        {0, 1, {1, 2, 99}, {1, 2, 1}},
        {0, -1, {1, 2, 99}, {1, 2, 1}},
        {1, 0, {1, 2, 4}, {1, 2, -7}},
        {1, 1, {1, 2, 4}, {1, 2, 4}},
        {1, -1, {1, 2, 4}, {4, 8, 4}},
        {-1, 0, {4, 8, 4}, {1, 2, -7}},
        {-1, 1, {4, 8, 4}, {1, 2, 4}},
        {-1, -1, {4, 8, 4}, {4, 8, 4}},
    };
    for (const Case &k : cases) {
        double out[3] = {-7, -7, -7};
        nux_V_Pw_copy(k.src, k.srcRat, out, k.dstRat, 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], k.dst[i]) << k.srcRat << "->" << k.dstRat << " at " << i;
    }
}

// ---------------------------------------------------------------------------
// Scalar helpers

TEST(NuxVecScalar, ClampTrimAndWrap) {
    EXPECT_EQ(nux_fn_rlimit(-1, 0, 1), 0.0);
    EXPECT_EQ(nux_fn_rlimit(2, 0, 1), 1.0);
    EXPECT_EQ(nux_fn_rlimit(0.5, 0, 1), 0.5);
    double x = 0.0;
    // A value exactly on an end already counts as trimmed: 0 gives -1 and 1 gives +1. Only a value
    // strictly inside gives 0.
    EXPECT_EQ(nux_fn_rtrim(&x, 0, 1), -1);
    x = 1.0;
    EXPECT_EQ(nux_fn_rtrim(&x, 0, 1), 1);
    x = 1.5;
    EXPECT_EQ(nux_fn_rtrim(&x, 0, 1), 1);
    EXPECT_EQ(x, 1.0);
    x = 0.5;
    EXPECT_EQ(nux_fn_rtrim(&x, 0, 1), 0);

    // The range is half open, so the upper end wraps to the lower. For [2, 4) the value 7.5 loses
    // two periods and becomes 3.5.
    EXPECT_EQ(nux_fn_rmod(-0.5, 0, 1), 0.5);
    EXPECT_EQ(nux_fn_rmod(1, 0, 1), 0.0);
    EXPECT_EQ(nux_fn_rmod(0.25, 0, 1), 0.25);
    EXPECT_EQ(nux_fn_rmod(7.5, 2, 4), 3.5);

    // This is not the usual remainder: 4 by 2 gives 2, the modulus itself, while 2 by 2 gives 0.
    // Replacing it with fmod would change such results.
    EXPECT_EQ(nux_v_mod(4, 2), 2.0);
    EXPECT_EQ(nux_v_mod(2, 2), 0.0);
    EXPECT_EQ(nux_v_mod(-4, -2), -2.0);
    EXPECT_EQ(nux_v_mod(5, 2), 1.0);
}

TEST(NuxVecScalar, PeriodShift) {
    // Both ends of [0, 1] stay where they are, unlike in nux_fn_rmod, which sends 1 to 0. A value
    // outside is moved by whole periods until it is in range, so 2 stops at 1 and -0.75 becomes
    // 0.25.
    struct Case {
        double t, want;
    } cases[] = {{2.0, 1.0}, {1.25, 0.25}, {-0.75, 0.25}, {0.5, 0.5}, {1.0, 1.0}, {0.0, 0.0}};
    for (const Case &k : cases) {
        double t = k.t;
        nux_period_shift(0, 1, &t);
        EXPECT_EQ(t, k.want) << k.t;
    }
}

TEST(NuxVecScalar, UnitIntervalMap) {
    double t = 0.25;
    // 0.25 maps to 2 + 0.25 * (6 - 2) = 3. The huge value and the null pointer both give 1, and
    // the huge value is not altered.
    EXPECT_EQ(nux_01_to_ab(2, 6, &t), 0);
    EXPECT_EQ(t, 3.0);
    t = 1.0e15;
    EXPECT_EQ(nux_01_to_ab(2, 6, &t), 1);
    EXPECT_EQ(t, 1.0e15);
    EXPECT_EQ(nux_01_to_ab(2, 6, nullptr), 1);
}

TEST(NuxVecScalar, IntegerPowers) {
    EXPECT_EQ(nux_pow(2, -3), 0.125);
    // Zero to the power zero is taken as 1, like any other base with exponent 0.
    EXPECT_EQ(nux_pow(0, 0), 1.0);
    EXPECT_EQ(nux_pow(-3, 0), 1.0);
    for (int k = 1; k <= 40; ++k) {
        SCOPED_TRACE(k);
        // Powers of two are exact in double, so they are compared exactly. Powers of 1.5 pick up
        // rounding as the exponent grows, so their ratio to std::pow is compared with 1 instead.
        EXPECT_EQ(nux_pow(2.0, k), std::ldexp(1.0, k));
        EXPECT_EQ(nux_pow(-1.0, k), (k % 2) ? -1.0 : 1.0);
        EXPECT_NEAR(nux_pow(1.5, k) / std::pow(1.5, k), 1.0, 1e-14);
        EXPECT_NEAR(nux_pow(1.5, -k) * std::pow(1.5, k), 1.0, 1e-14);
    }
    // The smallest int is written as a difference because its positive counterpart does not fit an
    // int. For the same reason a routine cannot simply negate this exponent.
    EXPECT_EQ(nux_pow(1.0, -2147483647 - 1), 1.0);
}

TEST(NuxVecScalar, BinomialCoefficients) {
    // A lower index above n or below 0 gives 0 and is not an error.
    EXPECT_EQ(nux_binom(5, 7), 0.0);
    EXPECT_EQ(nux_binom(5, -1), 0.0);
    EXPECT_EQ(nux_binom(7, 4), 35.0);
    EXPECT_EQ(nux_binom(7, 3), 35.0);
    // Exact integers up to n = 52.
    for (int n = 0; n <= 52; ++n) {
        // Each step takes C(n, k) to C(n, k + 1) by multiplying first and dividing afterwards,
        // which leaves no remainder. For n = 7 the values run 1, 7, 21, 35. At n = 52 the products
        // still fit 64 bits and the coefficients stay below 2^53, so the conversion to double is
        // exact.
        std::uint64_t c = 1;
        for (int k = 0; k <= n; ++k) {
            ASSERT_EQ(nux_binom(n, k), static_cast<double>(c)) << n << " " << k;
            c = c * static_cast<std::uint64_t>(n - k) / static_cast<std::uint64_t>(k + 1);
        }
    }
    // The middle value of row 52 is twice the value from row 51 checked next, as C(52, 26) = C(51,
    // 25) + C(51, 26) and the last two are equal.
    EXPECT_EQ(nux_binom(52, 26), 495918532948104.0);
    EXPECT_EQ(nux_binom(51, 25), 247959266474052.0);
    // Beyond the cache the coefficients are Pascal's sums, as in the exported table.
    for (int n = 53; n < NUX_BINOM_ROWS; ++n)
        for (int k = 0; k <= n; ++k) ASSERT_EQ(nux_binom(n, k), NUX_binom[n][k]) << n << " " << k;
}

TEST(NuxVecScalar, LargeBinomialsFinish) {
    // A two-way recursion would need about 2^48 calls here.
    EXPECT_NEAR(nux_binom(100, 50) / 1.008913445455642e29, 1.0, 1e-14);
    // A coefficient of this size has far more digits than a double holds, so the test bounds the
    // relative error.
    EXPECT_NEAR(nux_binom(300, 150) / 9.375970277282745e88, 1.0, 1e-12);
    EXPECT_EQ(nux_binom(1000, 1), 1000.0);
}

TEST(NuxVecScalar, SpanSearch) {
    const double brk[4] = {0, 1, 2, 3};
    // The result is -1 below the range, 1 above it and 0 inside, and the span is always a valid
    // index: outside values get the first or last span. An inner breakpoint belongs to the span
    // that starts there, so 1 gives span 1. The upper end 3 has no span starting at it and falls
    // in the last one, with result 0.
    struct Case {
        double x;
        int span, result;
    } cases[] = {{3, 2, 0},    {3.5, 2, 1}, {-1, 0, -1}, {1, 1, 0}, {0, 0, 0},
                 {0.5, 0, 0},  {1.5, 1, 0}, {2, 2, 0},   {2.99, 2, 0}};
    for (const Case &k : cases) {
        int span = -9;
        EXPECT_EQ(nux_V_find_span(&span, k.x, brk, 3), k.result) << k.x;
        EXPECT_EQ(span, k.span) << k.x;
    }
    // Many spans: the largest index with brk[span] <= x.
    std::vector<double> many(101);
    // Steps of 0.5 are exact in binary, so the lookups at i * 0.5 hit the breakpoints exactly and
    // not just beside them.
    for (int i = 0; i <= 100; ++i) many[i] = i * 0.5;
    for (int i = 0; i < 100; ++i) {
        int span = -1;
        EXPECT_EQ(nux_V_find_span(&span, i * 0.5 + 0.25, many.data(), 100), 0);
        EXPECT_EQ(span, i);
        EXPECT_EQ(nux_V_find_span(&span, i * 0.5, many.data(), 100), 0);
        EXPECT_EQ(span, i);
    }
}

TEST(NuxVecScalar, MergeSortedArrays) {
    const double A[3] = {0, 1, 2}, B[2] = {0.005, 1.5};
    double out[8];
    // 0 and 0.005 lie within 0.01 of each other and merge into their mean, 0.0025. The other three
    // values are kept, which makes four.
    ASSERT_EQ(nux_merge_sorted_arrays(0.01, A, 3, B, 2, out), 4);
    EXPECT_EQ(out[0], 0.0025);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 1.5);
    EXPECT_EQ(out[3], 2.0);

    // Advancing drops values within tol of the new current one; the tail of
    // the array left over is copied as it is.
    const double C[4] = {0, 1, 1.005, 1.008}, D[1] = {0.5};
    // Moving from 0 on to 1 in C drops 1.005 and 1.008, since both lie within 0.01 of 1. The
    // output is 0, 0.5, 1.
    ASSERT_EQ(nux_merge_sorted_arrays(0.01, C, 4, D, 1, out), 3);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.5);
    EXPECT_EQ(out[2], 1.0);
    const double E[4] = {5, 5.001, 5.002, 6};
    // D runs out after 0.5, so E is the tail and is copied whole. Its three close values stay
    // apart and the count is 1 + 4 = 5.
    ASSERT_EQ(nux_merge_sorted_arrays(0.01, D, 1, E, 4, out), 5);
    EXPECT_EQ(out[1], 5.0);
    EXPECT_EQ(out[2], 5.001);

    // With one array empty the other is returned unchanged in number and value.
    EXPECT_EQ(nux_merge_sorted_arrays(0.01, A, 0, B, 2, out), 2);
    EXPECT_EQ(out[1], 1.5);
    EXPECT_EQ(nux_merge_sorted_arrays(0.01, A, 3, B, 0, out), 3);
    EXPECT_EQ(out[2], 2.0);
}

// ---------------------------------------------------------------------------
// Planar routines

TEST(NuxVecPlanar, ArcCentreToMidpoint) {
    double A[2] = {1, 0}, B[2] = {0, 1}, C[2] = {0, 0};
    // C goes in as the centre and comes out as the arc's midpoint, here the unit circle's point at
    // 45 degrees.
    EXPECT_EQ(nux_2d_arc_center_to_midpoint(A, B, C), 0);
    EXPECT_DOUBLE_EQ(C[0], std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(C[1], std::sqrt(0.5));
    double A2[2] = {1, 0}, B2[2] = {-1, 0}, C2[2] = {0, 0};
    // For a half circle the chord's midpoint is the centre itself and points to neither side, so
    // the call fails with -1 and leaves C alone.
    EXPECT_EQ(nux_2d_arc_center_to_midpoint(A2, B2, C2), -1);
    EXPECT_EQ(C2[0], 0.0);
}

TEST(NuxVecPlanar, FootOnLine) {
    double P0[2] = {0, 0}, P1[2] = {2, 0}, Q[2] = {3, 5}, t = 42;
    // The parameter is not limited to the segment: the foot at x = 3 on a line from 0 to 2 has t =
    // 1.5. Two equal points define no line, so the call returns -1 and t keeps its value.
    EXPECT_EQ(nux_2dx_cls_pt_line(P0, P1, Q, &t), 0);
    EXPECT_EQ(t, 1.5);
    t = 42;
    EXPECT_EQ(nux_2dx_cls_pt_line(P0, P0, Q, &t), -1);
    EXPECT_EQ(t, 42.0);
}

TEST(NuxVecPlanar, SegmentIntersection) {
    // The result counts the points reported: 0 for none, 1 for a single hit, 2 for the two ends of
    // a shared stretch. s runs along P and t along Q, both from 0 to 1, and -1 marks entries that
    // are not compared. In "reversed inside" the shared stretch is x = 1 to 3, so s rises from
    // 0.25 to 0.75 while t falls from 1 to 0.
    struct Case {
        const char *what;
        double P0[2], P1[2], Q0[2], Q1[2], tol;
        int result;
        double s1, t1, s2, t2;
    } cases[] = {
        {"overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 1e-6, 2, 0.5, 0, 1, 0.5},
        {"touching ends", {0, 0}, {1, 0}, {1, 0}, {2, 0}, 1e-6, 1, 1, 0, -1, -1},
        {"crossing", {0, 0}, {1, 1}, {0, 1}, {1, 0}, 1e-6, 1, 0.5, 0.5, -1, -1},
        {"apart", {0, 0}, {1, 0}, {0, 1}, {1, 2}, 1e-6, 0, -1, -1, -1, -1},
        {"parallel apart", {0, 0}, {1, 0}, {0, 0.1}, {1, 0.1}, 1e-3, 0, -1, -1, -1, -1},
        {"collinear disjoint", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 1e-6, 0, -1, -1, -1, -1},
        {"same segment", {0, 0}, {1, 0}, {0, 0}, {1, 0}, 1e-6, 2, 0, 0, 1, 1},
        {"reversed copy", {0, 0}, {1, 0}, {1, 0}, {0, 0}, 1e-6, 2, 0, 1, 1, 0},
        {"reversed inside", {0, 0}, {4, 0}, {3, 0}, {1, 0}, 1e-6, 2, 0.25, 1, 0.75, 0},
        {"reversed touching", {0, 0}, {1, 0}, {2, 0}, {1, 0}, 1e-6, 1, 1, 1, -1, -1},
        {"end within tol", {0, 0}, {1, 0}, {1.0000001, -1}, {1.0000001, 1}, 1e-6, 1, 1, 0.5, -1, -1},
        {"T beyond tol", {0, 0}, {1, 0}, {1.1, -1}, {1.1, 1}, 1e-6, 0, -1, -1, -1, -1},
    };
    for (const Case &k : cases) {
        double s1 = -1, t1 = -1, s2 = -1, t2 = -1;
        int r = nux_2dx_segment_segment(k.P0, k.P1, k.Q0, k.Q1, k.tol, &s1, &t1, &s2, &t2);
        EXPECT_EQ(r, k.result) << k.what;
        if (r >= 1) {
            // The fine bound matters for "end within tol": the lines meet 1e-7 past the end of P,
            // and s must come back as 1, not as 1.0000001.
            EXPECT_NEAR(s1, k.s1, 1e-12) << k.what;
            EXPECT_NEAR(t1, k.t1, 1e-12) << k.what;
        }
        if (r == 2) {
            EXPECT_NEAR(s2, k.s2, 1e-12) << k.what;
            EXPECT_NEAR(t2, k.t2, 1e-12) << k.what;
        }
    }
}

TEST(NuxVecPlanar, DegenerateSegmentsDoNotProduceNan) {
    double P[2] = {1, 1}, Q[2] = {1, 1};
    double s1 = -1, t1 = -1, s2 = -1, t2 = -1;
    // Both segments shrink to the same point and the tolerance is 0. Dividing by their zero length
    // would give NaN, yet the common point still has to be found.
    int r = nux_2dx_segment_segment(P, P, Q, Q, 0.0, &s1, &t1, &s2, &t2);
    EXPECT_GE(r, 1);
    EXPECT_FALSE(std::isnan(s1));
    EXPECT_FALSE(std::isnan(t1));
}

// ---------------------------------------------------------------------------
// Distances

TEST(NuxVecDistance, PointToPlane) {
    double X[3] = {1, 2, 5}, P[3] = {0, 0, 2}, N[3] = {0, 0, 1}, F[3];
    EXPECT_EQ(nux_d_pt_to_pln(X, P, N, 3), 3.0);
    // This distance carries a sign: positive on the side the normal points to, and -3 for Y, three
    // units below the plane. F receives the foot on the plane.
    EXPECT_EQ(nux_d_pt_to_ipl(X, P, N, F), 3.0);
    EXPECT_EQ(F[2], 2.0);
    double Y[3] = {0, 0, -1};
    EXPECT_EQ(nux_d_pt_to_ipl(Y, P, N, F), -3.0);
}

TEST(NuxVecDistance, PointToLineAndSegment) {
    double P0[3] = {0, 0, 0}, P1[3] = {2, 0, 0}, F[3], t;
    int flag;
    // The infinite line leaves t free, while the segment limits it to [0, 1] and sets the flag to
    // 2 when it does. For (3, 0, 1) the line gives t = 1.5 and distance 1; the segment stops at
    // (2, 0, 0), at distance sqrt(2).
    struct Case {
        double X[3];
        double dist_line, t_line, dist_seg, t_seg;
        int flag_seg;
    } cases[] = {
        {{1, 1, 0}, 1.0, 0.5, 1.0, 0.5, 0},
        {{3, 0, 1}, 1.0, 1.5, std::sqrt(2.0), 1.0, 2},
        {{-1, 0, 0}, 0.0, -0.5, 1.0, 0.0, 2},
    };
    for (const Case &k : cases) {
        EXPECT_DOUBLE_EQ(nux_d_pt_to_iln(P0, P1, k.X, F, &t, 3, &flag), k.dist_line);
        EXPECT_DOUBLE_EQ(t, k.t_line);
        EXPECT_EQ(flag, 0);
        EXPECT_DOUBLE_EQ(nux_d_pt_to_ln(P0, P1, k.X, F, &t, 3, &flag), k.dist_seg);
        EXPECT_DOUBLE_EQ(t, k.t_seg);
        EXPECT_EQ(flag, k.flag_seg);
    }
    double X[3] = {0, 3, 4};
    // A segment of no length is measured as a point, with t = 0 and flag 1. The distance from (0,
    // 3, 4) to the origin is 5.
    EXPECT_DOUBLE_EQ(nux_d_pt_to_ln(P0, P0, X, F, &t, 3, &flag), 5.0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(F[1], 0.0);
}

TEST(NuxVecDistance, SegmentToSegment) {
    double P[3] = {0, 0, 0}, U[3] = {1, 0, 0}, Q[3] = {0, 1, 0}, s1, t1, s2, t2;
    int par, single;
    // Each segment is given by a start, a unit direction and a length, and the result is the
    // squared distance. These two run side by side over their full length, so there is no single
    // closest pair and s1 to s2 spans the shared range from 0 to 1.
    EXPECT_DOUBLE_EQ(nux_d2_linlin(P, U, 1, Q, U, 1, &s1, &t1, &s2, &t2, &par, &single, 3), 1.0);
    EXPECT_EQ(par, 1);
    EXPECT_EQ(single, 0);
    EXPECT_EQ(s1, 0.0);
    EXPECT_EQ(s2, 1.0);

    double A[3] = {-1, 0, 0}, B[3] = {0, -1, 0}, V[3] = {0, 1, 0};
    // The segments cross at the origin, one unit from either start. The parameters are lengths
    // along the segments, so both are 1 and not 0.5.
    EXPECT_EQ(nux_d2_linlin(A, U, 2, B, V, 2, &s1, &t1, &s2, &t2, &par, &single, 3), 0.0);
    EXPECT_EQ(par, 0);
    EXPECT_EQ(single, 1);
    EXPECT_EQ(s1, 1.0);
    EXPECT_EQ(t1, 1.0);

    // Skew segments whose closest pair lies beyond both ends.
    double C[3] = {2, 1, 1}, W[3] = {0, 1, 0};
    // The closest points are (1, 0, 0) and (2, 1, 1), an end of one and the start of the other.
    EXPECT_DOUBLE_EQ(nux_d2_linlin(P, U, 1, C, W, 1, &s1, &t1, &s2, &t2, &par, &single, 3),
                     1.0 + 1.0 + 1.0);
    EXPECT_EQ(s1, 1.0);
    EXPECT_EQ(t1, 0.0);

    // Parallel, the second wholly beyond the end of the first.
    double D[3] = {3, 0, 0}, mU[3] = {-1, 0, 0};
    // D runs back from x = 3 to 2 and P ends at x = 1. The segments share no range, so although
    // they are parallel there is one closest pair, at the far end of each.
    EXPECT_DOUBLE_EQ(nux_d2_linlin(P, U, 1, D, mU, 1, &s1, &t1, &s2, &t2, &par, &single, 3), 1.0);
    EXPECT_EQ(single, 1);
    EXPECT_EQ(s1, 1.0);
    EXPECT_EQ(t1, 1.0);
}

TEST(NuxVecDistance, ParallelogramToSegment) {
    double P[3] = {0, 0, 0}, N[3] = {0, 0, 1}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    double down[3] = {0, 0, -1}, side[3] = {1, 0, 0};
    // Piercing the square.
    double Q[3] = {0.5, 0.5, 1};
    // The segment starts one unit above the square and runs two units down, so it passes through
    // and the distance is 0. With a length of 0.5 it would end half a unit above, and that
    // distance is returned unsquared.
    EXPECT_EQ(nux_d_prl_ln(P, N, U, V, 1, 1, Q, down, 2), 0.0);
    // Above the square, not reaching it.
    EXPECT_DOUBLE_EQ(nux_d_prl_ln(P, N, U, V, 1, 1, Q, down, 0.5), 0.5);
    // Beside the square: measured to its edge.
    double R[3] = {2, 0.5, 0};
    // The segment starts at x = 2 and leads away from the square, so its start is closest to the
    // edge at x = 1.
    EXPECT_DOUBLE_EQ(nux_d_prl_ln(P, N, U, V, 1, 1, R, side, 1), 1.0);
}

TEST(NuxVecDistance, PointToParallelogram) {
    double P[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0}, N[3] = {0, 0, 1}, st[2];
    double X[3] = {3, 1, 0};
    // The result is squared, and st receives the closest point's position along U and V, limited
    // to the side lengths. X lies one unit past the side at 2, so st is (2, 1) and the result 1.
    EXPECT_EQ(nux_d2_prl_pt(P, U, V, N, 2, 2, X, st), 1.0);
    EXPECT_EQ(st[0], 2.0);
    EXPECT_EQ(st[1], 1.0);
    double Y[3] = {0.5, 1.5, 2};
    // The point lies above the inside of the square, so nothing is limited and just the height
    // counts: 2 squared is 4.
    EXPECT_EQ(nux_d2_prl_pt(P, U, V, N, 2, 2, Y, st), 4.0);
    EXPECT_EQ(st[0], 0.5);
    EXPECT_EQ(st[1], 1.5);
    double Z[3] = {-1, -1, 0};
    // Both positions are limited here, which makes the corner the closest point, at 1 + 1 = 2.
    EXPECT_EQ(nux_d2_prl_pt(P, U, V, N, 2, 2, Z, st), 2.0);
    EXPECT_EQ(st[0], 0.0);
    EXPECT_EQ(st[1], 0.0);
}

} // namespace
