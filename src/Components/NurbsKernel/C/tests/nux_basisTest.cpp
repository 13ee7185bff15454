// Basis functions of one span: values, derivatives, rational form and the
// tensor-product basis of a surface span.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_basis.h"
#include "NurbsKernel/C/objects/nux_env.h"

namespace {

// Knot i has the value i, so kUniform + i is the window of the span [i, i + 1] with knots
// available on both sides of it.
const double kUniform[] = {0, 1, 2, 3, 4, 5, 6, 7};

// Builds the row pointers that the basis functions write through. They point into the caller's
// block, which must outlive them, must not be resized and needs at least rows * cols elements.
std::vector<double *> rows_of(std::vector<double> &block, int rows, int cols)
{
    std::vector<double *> r(rows);
    for (int i = 0; i < rows; ++i)
        r[i] = block.data() + i * cols;
    return r;
}

} // namespace

TEST(BasisFunctions, UniformCubicWorkedValues)
{
    double out[4];
    // The knot pointer addresses the left end of the span, here [3, 4]. At its middle, u = 0.5,
    // the first function is (1 - u)^3 / 6 = 1/48 and the second (3u^3 - 6u^2 + 4) / 6 = 23/48;
    // symmetry gives the other two.
    nux_basis_eval_nth(kUniform + 3, 3, 3.5, out, 0);
    EXPECT_NEAR(out[0], 1.0 / 48, 1e-15);
    EXPECT_NEAR(out[1], 23.0 / 48, 1e-15);
    EXPECT_NEAR(out[2], 23.0 / 48, 1e-15);
    EXPECT_NEAR(out[3], 1.0 / 48, 1e-15);
    for (double t : {3.0, 3.2, 3.77, 3.999}) {
        nux_basis_eval_nth(kUniform + 3, 3, t, out, 0);
        EXPECT_NEAR(out[0] + out[1] + out[2] + out[3], 1.0, 1e-14) << t;
    }
    // The fourth derivative of a cubic vanishes, and the output has to be filled with zeros,
    // overwriting the values left by the loop above.
    nux_basis_eval_nth(kUniform + 3, 3, 3.5, out, 4);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
}

TEST(BasisFunctions, DerivativeRowsMatchDifferences)
{
    // A non-uniform window: derivatives against central differences.
    const double kw[] = {0.0, 0.3, 1.1, 1.5, 2.6, 3.0, 4.2};
    const double *w = kw + 2; // span [1.1, 1.5], degree 3 reads -2 .. 3
    std::vector<double> block(6 * 4);
    auto rows = rows_of(block, 6, 4);
    // Both t - h and t + h stay inside [1.1, 1.5], so the differences do not cross into another
    // polynomial piece.
    const double t = 1.27, h = 1e-5;
    nux_basis_eval_1(w, 3, t, rows.data(), 5);
    double lo[4], hi[4];
    // Row k + 1 is compared with the difference of order k, so k stops at 2: row 3 is the last one
    // that is not zero for a cubic.
    for (int k = 0; k <= 2; ++k) {
        nux_basis_eval_nth(w, 3, t - h, lo, k);
        nux_basis_eval_nth(w, 3, t + h, hi, k);
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(rows[k + 1][j], (hi[j] - lo[j]) / (2 * h), 1e-6) << k << " " << j;
            double nth[4];
            nux_basis_eval_nth(w, 3, t, nth, k);
            EXPECT_NEAR(rows[k][j], nth[j], 1e-13);
            sum += rows[k + 1][j];
        }
        // The functions sum to the constant 1, so each row of derivatives sums to 0.
        EXPECT_NEAR(sum, 0.0, 1e-12);
    }
    for (int k = 4; k <= 5; ++k)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(rows[k][j], 0.0);
}

TEST(BasisFunctions, QuadraticRowsAboveDegreeAreZero)
{
    std::vector<double> block(6 * 3);
    auto rows = rows_of(block, 6, 3);
    // Orders up to 5 are requested for degree 2, so six rows are needed although rows 3 to 5 only
    // receive zeros.
    nux_basis_eval_1(kUniform + 2, 2, 2.4, rows.data(), 5);
    EXPECT_NEAR(rows[1][0] + rows[1][1] + rows[1][2], 0.0, 1e-14);
    for (int k = 3; k <= 5; ++k)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(rows[k][j], 0.0);
}

TEST(BasisFunctions, RationalBasis)
{
    std::vector<double> nb(4 * 4), rb(4 * 4);
    auto N = rows_of(nb, 4, 4), R = rows_of(rb, 4, 4);
    nux_basis_eval_1(kUniform + 3, 3, 3.3, N.data(), 3);
    // Equal weights give the polynomial basis back.
    const double same[] = {2.5, 2.5, 2.5, 2.5};
    nux_basis_to_rat_1(3, N.data(), 3, same, R.data());
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(R[k][j], N[k][j], 1e-13);
    // Unequal weights: values sum to 1, derivatives match differences.
    const double w[] = {1.0, 0.5, 2.0, 1.5};
    nux_basis_to_rat_1(3, N.data(), 3, w, R.data());
    EXPECT_NEAR(R[0][0] + R[0][1] + R[0][2] + R[0][3], 1.0, 1e-14);
    // An independent reference for the rational values: w[j] * N[j] / W, where W is the weighted
    // sum of all four functions. Differencing it includes the derivative of W, which the quotient
    // rule has to account for.
    auto rat_at = [&](double t, double *out) {
        double v[4];
        nux_basis_eval_nth(kUniform + 3, 3, t, v, 0);
        double W = 0.0;
        for (int j = 0; j < 4; ++j)
            W += w[j] * v[j];
        for (int j = 0; j < 4; ++j)
            out[j] = w[j] * v[j] / W;
    };
    double a[4], b[4];
    const double h = 1e-6;
    rat_at(3.3 - h, a);
    rat_at(3.3 + h, b);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(R[1][j], (b[j] - a[j]) / (2 * h), 1e-6);
}

TEST(BasisFunctions, TensorProductTable)
{
    // Degrees 2 x 1; orders up to (1, 1); block (0, 1) not wanted.
    std::vector<double> store(4 * 3 * 2, -7.0);
    double *rowsv[4][3];
    double **blocks[2][2];
    for (int b = 0; b < 4; ++b)
        for (int j = 0; j < 3; ++j)
            rowsv[b][j] = store.data() + b * 6 + j * 2;
    blocks[0][0] = rowsv[0];
    // A null entry in the table means that this pair of orders is skipped.
    blocks[0][1] = nullptr;
    blocks[1][0] = rowsv[2];
    blocks[1][1] = rowsv[3];
    double **r0[2] = {blocks[0][0], blocks[0][1]};
    double **r1[2] = {blocks[1][0], blocks[1][1]};
    double ***table[2] = {r0, r1};
    // The table is indexed by u order, v order, u function and v function. For example, entry
    // [0][0][0][0] is 0.28125 * 0.5 = 0.140625 at u = 2.25, v = 1.5.
    ASSERT_EQ(nux_basis_eval2(kUniform + 2, kUniform + 1, 2, 1, 2.25, 1.5, table, 1, 1), 0);
    double Nu[3], Nv[2], dNu[3], dNv[2];
    nux_basis_eval_nth(kUniform + 2, 2, 2.25, Nu, 0);
    nux_basis_eval_nth(kUniform + 1, 1, 1.5, Nv, 0);
    nux_basis_eval_nth(kUniform + 2, 2, 2.25, dNu, 1);
    nux_basis_eval_nth(kUniform + 1, 1, 1.5, dNv, 1);
    for (int j = 0; j < 3; ++j)
        for (int l = 0; l < 2; ++l) {
            EXPECT_NEAR(table[0][0][j][l], Nu[j] * Nv[l], 1e-15);
            EXPECT_NEAR(table[1][0][j][l], dNu[j] * Nv[l], 1e-14);
            EXPECT_NEAR(table[1][1][j][l], dNu[j] * dNv[l], 1e-14);
            // The row pointers still reach the block that was left out of the table.
            EXPECT_EQ(rowsv[1][j][l], -7.0); // the unwanted block is untouched
        }
    // Rational derivative (1, 0) with unit weights is the polynomial one.
    double wv[3][2] = {{1, 1}, {1, 1}, {1, 1}};
    double *w[3] = {wv[0], wv[1], wv[2]};
    double ov[3][2];
    double *o[3] = {ov[0], ov[1], ov[2]};
    ASSERT_EQ(nux_rbasis_eval2_mnth(kUniform + 2, kUniform + 1, w, 2, 1, 2.25, 1.5, o, 1, 0), 0);
    for (int j = 0; j < 3; ++j)
        for (int l = 0; l < 2; ++l)
            EXPECT_NEAR(o[j][l], dNu[j] * Nv[l], 1e-14);
    // Releasing: -2 both times, nothing freed twice.
    EXPECT_EQ(nux_basis_eval2(nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), -2);
    EXPECT_EQ(nux_basis_eval2(nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), -2);
    // The rational variant reports its call with null arguments by a different code, 1.
    EXPECT_EQ(nux_rbasis_eval2_mnth(nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0), 1);
}
