/*
 * Checks the dense and banded matrix types together with Solve, Product, ProductEx and
 * MinNormLeastSquares. Seeded generators build the inputs, and a result is then compared with one
 * reached by another route: a dense solve for a banded one, a wider band for a narrow one, a plain
 * triple loop for products, or NumPy run in a separate process. Other tests use small systems with
 * answers worked by hand, or inputs that must be refused. Tests share no state, so they can run in
 * any order; the NumPy comparison is skipped where Python or NumPy is missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "QltOracle.h"
#include "qltmatrix/QltMatrix.h"

namespace {

// A banded matrix of order n with random entries in the band; `dominant`
// adds to the diagonal, 0 leaves systems that need row interchanges.
QltMatrixBanded randomBanded(int n, int lower, int upper, double dominant, unsigned seed)
{
    // Equal arguments give equal matrices. The singular and non-finite tests rely on this when
    // they build the same matrix several times and spoil one part of it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    QltMatrixBanded a;
    a.DimensionSquare(n, lower, upper);
    a.SetZero();
    // The band limits are read back from the matrix because DimensionSquare turns -1 into n - 1.
    // Clipping to the matrix edge shortens the end rows: with n 5 and bands 1, 1, row 0 gets
    // columns 0 to 1 and row 2 gets columns 1 to 3.
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - a.m_lower); j <= std::min(n - 1, i + a.m_upper); ++j)
            a(i, j) = u(rng) + (i == j ? dominant : 0.0);
    return a;
}

// Draws entries from [-1, 1) column by column, so the values depend on the shape as well as on the
// seed.
QltMatrix randomDense(int rows, int cols, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    QltMatrix m;
    m.Dimension(rows, cols, -1, -1);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            m(i, j) = u(rng);
    return m;
}

// Entries outside the band are never read, since that access asserts in debug builds; they stay at
// the zero set beforehand.
QltMatrix dense(const QltMatrixBanded& a)
{
    QltMatrix d;
    d.Dimension(a.m_rows, a.m_cols, -1, -1);
    d.SetZero();
    for (int i = 0; i < a.m_rows; ++i)
        for (int j = 0; j < a.m_cols; ++j)
            if (a.inBand(i, j))
                d(i, j) = a(i, j);
    return d;
}

// Starts from 0, so an empty matrix gives 0. The tests use the result to turn absolute tolerances
// into relative ones.
double maxAbs(const QltMatrix& m)
{
    double r = 0;
    for (int i = 0; i < m.m_rows; ++i)
        for (int j = 0; j < m.m_cols; ++j)
            r = std::max(r, std::fabs(m(i, j)));
    return r;
}

// max |A·X − B|
double residual(const QltMatrix& a, const QltMatrix& x, const QltMatrix& b)
{
    QltMatrix ax;
    // EXPECT rather than ASSERT: gtest's fatal assertions return without a value and so do not
    // compile in a function returning double.
    EXPECT_TRUE(Product(a, x, false, false, ax));
    double r = 0;
    for (int i = 0; i < b.m_rows; ++i)
        for (int j = 0; j < b.m_cols; ++j)
            r = std::max(r, std::fabs(ax(i, j) - b(i, j)));
    return r;
}

// Order, number of sub- and super-diagonals (-1 for the whole matrix) and the amount added to the
// diagonal.
struct BandCase {
    int n, lower, upper;
    double dominant;
};

class BandedSolve : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandedSolve, AgreesWithDenseSolve)
{
    const BandCase c = GetParam();
    // The seed moves with the order, so shapes of different order draw different numbers: n 65
    // uses seed 72.
    QltMatrixBanded a = randomBanded(c.n, c.lower, c.upper, c.dominant, 7u + c.n);
    QltMatrix b = randomDense(c.n, 3, 11u);
    QltMatrix xb, xd;
    xb.Dimension(2, 5, -1, -1); // arrives sized otherwise
    // Solve has to reshape xb from 2×5 to n×3; the two size assertions below guard the element
    // loops against a stale shape.
    ASSERT_TRUE(Solve(a, b, xb));
    ASSERT_TRUE(Solve(dense(a), b, xd));
    ASSERT_EQ(xb.m_rows, c.n);
    ASSERT_EQ(xb.m_cols, 3);
    // The allowed difference grows with the largest entry of the dense solution, because systems
    // without a dominant diagonal can have large solutions and matching rounding errors.
    const double scale = maxAbs(xd);
    for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(xb(i, j), xd(i, j), 1e-12 * scale) << i << "," << j;
    // An independent check, since both solvers could err alike. The floor of 1 keeps a small
    // solution from tightening the bound below 1e-10.
    EXPECT_LT(residual(dense(a), xb, b), 1e-10 * std::max(1.0, scale));
}

// Order 1 with bands of 3 has a band wider than the matrix. With 8 added and three neighbours a
// side, the diagonal is at least 7 against an off-diagonal sum of at most 6, so no interchange is
// needed; the cases adding 0 have no such guarantee. The upper triangular case has a diagonal of
// at least 0.5, so no pivot vanishes.
INSTANTIATE_TEST_SUITE_P(Shapes, BandedSolve,
                         ::testing::Values(BandCase{1, 3, 3, 2.0}, BandCase{5, 1, 1, 4.0},
                                           BandCase{65, 3, 3, 8.0},  // diagonally dominant
                                           BandCase{40, 2, 3, 0.0},  // unequal bands, pivoting
                                           BandCase{60, 3, 3, 0.0},  // pivoting
                                           BandCase{30, 0, 2, 1.5},  // upper triangular band
                                           BandCase{12, -1, -1, 0.0} // band covers the matrix
                                           ));

// The narrow bands the fitters use take unrolled loops; a wider band with
// an extra zero super-diagonal takes the general ones. Adding exact zeros
// changes no rounding, so both must agree bit for bit, row interchanges
// and short end columns included.
TEST(BandedSolve, NarrowBandsMatchTheGeneralLoopsExactly)
{
    // Interchanges can fill the upper factor out to lower + upper super-diagonals, 6 for bands 3,
    // 3. With order 5 the matrix edge therefore cuts that range short everywhere, which exercises
    // the end columns.
    for (const BandCase c : {BandCase{50, 2, 2, 0.0}, BandCase{50, 2, 2, 5.0}, BandCase{7, 2, 2, 0.0},
                             BandCase{60, 3, 3, 0.0}, BandCase{60, 3, 3, 8.0}, BandCase{5, 3, 3, 0.0}}) {
        const QltMatrixBanded a = randomBanded(c.n, c.lower, c.upper, c.dominant, 3u + c.n);
        QltMatrixBanded wide;
        // Only the upper band grows. With the same lower band the pivot search sees the same rows,
        // so both solves can pick the same interchanges.
        wide.DimensionSquare(c.n, c.lower, c.upper + 1);
        wide.SetZero();
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                if (a.inBand(i, j))
                    wide(i, j) = a(i, j);
        const QltMatrix b = randomDense(c.n, 4, 13u);
        QltMatrix xa, xw;
        ASSERT_TRUE(Solve(a, b, xa)) << c.n << " " << c.lower;
        ASSERT_TRUE(Solve(wide, b, xw));
        // No tolerance on purpose: a change in the order of operations in either set of loops
        // shows up here as a last-bit difference.
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(xa(i, j), xw(i, j)) << c.n << " " << c.lower << " " << i << "," << j;
    }
}

TEST(BandedSolve, RowInterchangeAtTheFirstPivot)
{
    // The leading element is 0: only a row interchange solves it.
    QltMatrixBanded a;
    // Swapping rows 0 and 1 brings a(1, 2) into the first row, two places right of the diagonal
    // and one beyond the upper band. The solver needs room for that fill-in.
    a.DimensionSquare(3, 1, 1);
    a.SetZero();
    a(0, 0) = 0;
    a(0, 1) = 1;
    a(1, 0) = 2;
    a(1, 1) = 1;
    a(1, 2) = 1;
    a(2, 1) = 1;
    a(2, 2) = 3;
    QltMatrix b;
    b.Dimension(3, 1, -1, -1);
    b(0, 0) = 1;
    b(1, 0) = 5;
    b(2, 0) = 7;
    QltMatrix x;
    // By hand: row 0 gives x1 = 1, row 2 gives 1 + 3·2 = 7, and row 1 gives 2·1 + 1 + 2 = 5.
    ASSERT_TRUE(Solve(a, b, x));
    // x = (1, 1, 2)
    EXPECT_NEAR(x(0, 0), 1.0, 1e-15);
    EXPECT_NEAR(x(1, 0), 1.0, 1e-15);
    EXPECT_NEAR(x(2, 0), 2.0, 1e-15);
}

TEST(Solve, EmptySystemIsSolved)
{
    QltMatrixBanded a;
    // Order 0 with nonzero bandwidths: no unknowns, but still two right-hand columns, so the
    // answer is a 0×2 matrix and success rather than failure.
    a.DimensionSquare(0, 3, 3);
    QltMatrix b;
    b.Dimension(0, 2, -1, -1);
    QltMatrix x;
    x.Dimension(4, 4, -1, -1);
    EXPECT_TRUE(Solve(a, b, x));
    EXPECT_EQ(x.m_rows, 0);
    EXPECT_EQ(x.m_cols, 2);

    QltMatrix ad;
    ad.Dimension(0, 0, -1, -1);
    // Sized wrongly again; otherwise the 0×2 shape left by the banded solve would satisfy the
    // checks on the dense one.
    x.Dimension(4, 4, -1, -1);
    EXPECT_TRUE(Solve(ad, b, x));
    EXPECT_EQ(x.m_rows, 0);
    EXPECT_EQ(x.m_cols, 2);
}

TEST(Solve, SingularAndBadSystemsAnswerFalse)
{
    QltMatrix b = randomDense(4, 2, 3u);
    QltMatrix x;

    QltMatrixBanded zeroRow = randomBanded(4, 1, 1, 3.0, 5u);
    // With bands 1, 1, row 2 spans columns 1 to 3, so these three zeros empty the whole row and
    // make the matrix singular.
    zeroRow(2, 1) = zeroRow(2, 2) = zeroRow(2, 3) = 0.0;
    EXPECT_FALSE(Solve(zeroRow, b, x));
    EXPECT_FALSE(Solve(dense(zeroRow), b, x));

    // Two equal rows.
    QltMatrix twin = randomDense(4, 4, 9u);
    // Copying row 1 over row 3 limits the rank to 3 without leaving a zero row, so the singularity
    // has to be found during elimination.
    for (int j = 0; j < 4; ++j)
        twin(3, j) = twin(1, j);
    EXPECT_FALSE(Solve(twin, b, x));

    QltMatrixBanded zero;
    zero.DimensionSquare(4, 2, 2);
    zero.SetZero();
    EXPECT_FALSE(Solve(zero, b, x));

    // Without the NaN this matrix is solvable: its diagonal is at least 2 and the end rows have a
    // single neighbour of magnitude at most 1. The refusal thus comes from the NaN alone.
    QltMatrixBanded nan = randomBanded(4, 1, 1, 3.0, 5u);
    nan(0, 0) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(Solve(nan, b, x));

    QltMatrix bnan = b;
    bnan(1, 1) = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(Solve(randomBanded(4, 1, 1, 3.0, 5u), bnan, x));

    // Shapes that do not fit.
    EXPECT_FALSE(Solve(randomBanded(5, 1, 1, 3.0, 5u), b, x));
    // The row counts agree here, so what must be refused is the 4×3 matrix not being square.
    EXPECT_FALSE(Solve(randomDense(4, 3, 1u), randomDense(4, 1, 2u), x));
}

TEST(Solve, SymmetricAttributeTakesCholeskyAndFallsBack)
{
    // SPD: the Cholesky path agrees with LU.
    QltMatrix m = randomDense(20, 20, 4u);
    QltMatrix spd;
    // MᵀM has no negative eigenvalue; adding 1 to the diagonal below lifts them to at least 1,
    // which makes the matrix positive definite and well away from singular.
    ASSERT_TRUE(Product(m, m, true, false, spd));
    for (int i = 0; i < 20; ++i)
        spd(i, i) += 1.0;
    QltMatrix b = randomDense(20, 2, 8u);
    QltMatrix xl, xc;
    // Solved before the symmetric bit is set, so that the two calls differ in nothing but the
    // attribute.
    ASSERT_TRUE(Solve(spd, b, xl));
    spd.m_attributes |= kQltSymmetric;
    ASSERT_TRUE(Solve(spd, b, xc));
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(xc(i, j), xl(i, j), 1e-12 * maxAbs(xl));

    // Symmetric but indefinite: Cholesky fails, LU still solves it.
    QltMatrix ind;
    ind.Dimension(2, 2, -1, -1);
    ind(0, 0) = 1;
    ind(0, 1) = 2;
    ind(1, 0) = 2;
    ind(1, 1) = 1;
    // Cholesky meets the second pivot 1 - 2·2 = -3, which has no real root. LU must then start
    // from the original entries; x = (1, 1) gives 1 + 2 = 3 in both rows.
    ind.m_attributes = kQltSymmetric;
    QltMatrix rhs;
    rhs.Dimension(2, 1, -1, -1);
    rhs(0, 0) = 3;
    rhs(1, 0) = 3;
    QltMatrix x;
    ASSERT_TRUE(Solve(ind, rhs, x));
    EXPECT_NEAR(x(0, 0), 1.0, 1e-14);
    EXPECT_NEAR(x(1, 0), 1.0, 1e-14);
}

TEST(BandedMatrix, SizingKeepsBandwidthsAndCoversWholeWithMinusOne)
{
    QltMatrixBanded a;
    a.DimensionSquare(10, 2, 3);
    EXPECT_EQ(a.m_rows, 10);
    EXPECT_EQ(a.m_cols, 10);
    EXPECT_EQ(a.m_lower, 2);
    EXPECT_EQ(a.m_upper, 3);
    // Row 4 with bands 2, 3 covers columns 2 to 7. The checks touch both band edges and the first
    // column beyond each, 1 and 8.
    a.SetIdentity();
    EXPECT_EQ(a(4, 4), 1.0);
    EXPECT_EQ(a(4, 7), 0.0);
    EXPECT_EQ(a(4, 2), 0.0);
    EXPECT_TRUE(a.inBand(4, 7));
    EXPECT_FALSE(a.inBand(4, 8));
    EXPECT_FALSE(a.inBand(4, 1));

    a.DimensionSquare(6, -1, -1);
    EXPECT_EQ(a.m_lower, 5);
    EXPECT_EQ(a.m_upper, 5);
    a.SetZero();
    // The two corners lie farthest from the diagonal; different values show that they do not share
    // a storage slot.
    a(5, 0) = 2.0;
    a(0, 5) = 3.0;
    EXPECT_EQ(a(5, 0), 2.0);
    EXPECT_EQ(a(0, 5), 3.0);
}

// The DeathTest suffix makes gtest run this suite ahead of the ordinary ones. EXPECT_DEBUG_DEATH
// expects the abort in debug builds and merely executes the statement when NDEBUG is defined.
TEST(BandedMatrixDeathTest, AccessOutsideTheBandAsserts)
{
    QltMatrixBanded a;
    a.DimensionSquare(8, 1, 1);
    a.SetZero();
    EXPECT_DEBUG_DEATH(a(0, 3) = 1.0, "outside the band");
    // The const reference selects the const access operator, so reading is checked as well as
    // writing.
    const QltMatrixBanded& c = a;
    EXPECT_DEBUG_DEATH((void)c(5, 2), "outside the band");
}

TEST(DenseMatrix, CopySizeIdentityAndZero)
{
    QltMatrix a;
    a.Dimension(2, 3, -1, -1);
    // On a matrix that is not square, identity means ones where row equals column and zeros
    // elsewhere, including the extra column.
    a.SetIdentity();
    EXPECT_EQ(a(0, 0), 1.0);
    EXPECT_EQ(a(1, 1), 1.0);
    EXPECT_EQ(a(1, 2), 0.0);
    a(1, 2) = 4.5;
    a.m_attributes = 1;
    QltMatrix b;
    b = a;
    EXPECT_EQ(b.m_rows, 2);
    EXPECT_EQ(b.m_cols, 3);
    EXPECT_EQ(b(1, 2), 4.5);
    EXPECT_EQ(b.m_attributes, 1u);
    b.SetZero();
    EXPECT_EQ(b(0, 0), 0.0);
    EXPECT_EQ(a(0, 0), 1.0); // a copy, not shared storage
}

// Whether P and Q are to be transposed before multiplying.
struct ProductCase {
    bool tP, tQ;
};

class Products : public ::testing::TestWithParam<ProductCase> {};

TEST_P(Products, MatchTheDefinition)
{
    const bool tP = GetParam().tP, tQ = GetParam().tQ;
    // op(P) is 4×3, op(Q) is 3×5.
    QltMatrix p = tP ? randomDense(3, 4, 1u) : randomDense(4, 3, 1u);
    QltMatrix q = tQ ? randomDense(5, 3, 2u) : randomDense(3, 5, 2u);
    // These index the transposed view by swapping subscripts, so the reference sum below is the
    // same for the four cases.
    auto opP = [&](int i, int k) { return tP ? p(k, i) : p(i, k); };
    auto opQ = [&](int k, int j) { return tQ ? q(j, k) : q(k, j); };
    QltMatrix r;
    ASSERT_TRUE(Product(p, q, tP, tQ, r));
    ASSERT_EQ(r.m_rows, 4);
    ASSERT_EQ(r.m_cols, 5);
    QltMatrix acc = randomDense(4, 5, 3u);
    // ProductEx overwrites acc, so the old values are kept for the expected result. With s = 0.3
    // and an old entry of 0.4 it is 0.6 - 0.2 = 0.4.
    const QltMatrix before = acc;
    ASSERT_TRUE(ProductEx(2.0, p, q, tP, tQ, -0.5, acc));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += opP(i, k) * opQ(k, j);
            EXPECT_NEAR(r(i, j), s, 1e-14);
            EXPECT_NEAR(acc(i, j), 2.0 * s - 0.5 * before(i, j), 1e-14);
        }
}

INSTANTIATE_TEST_SUITE_P(Transposes, Products,
                         ::testing::Values(ProductCase{false, false}, ProductCase{true, false},
                                           ProductCase{false, true}, ProductCase{true, true}));

TEST(Products, AliasedResultAndMismatchedShapes)
{
    QltMatrix p = randomDense(3, 3, 5u);
    const QltMatrix orig = p;
    // The result is also both operands. Writing entries straight into it would spoil factors still
    // to be read, so the sums below use the copy taken before.
    ASSERT_TRUE(Product(p, p, true, false, p)); // R is P
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += orig(k, i) * orig(k, j);
            EXPECT_NEAR(p(i, j), s, 1e-14);
        }
    QltMatrix r;
    EXPECT_FALSE(Product(randomDense(2, 3, 1u), randomDense(2, 3, 1u), false, false, r));
    QltMatrix wrong = randomDense(1, 1, 1u);
    // A nonzero beta adds to the present contents, so a 1×1 matrix cannot receive a 2×2 product
    // and the call must refuse.
    EXPECT_FALSE(ProductEx(1.0, randomDense(2, 3, 1u), randomDense(3, 2, 1u), false, false, 1.0, wrong));
    // beta 0 sizes the result.
    EXPECT_TRUE(ProductEx(1.0, randomDense(2, 3, 1u), randomDense(3, 2, 1u), false, false, 0.0, wrong));
    EXPECT_EQ(wrong.m_rows, 2);
    EXPECT_EQ(wrong.m_cols, 2);
}

// ---------------------------------------------------------------------------

// A rows×cols matrix of rank r: the product of random rows×r and r×cols.
QltMatrix rankDeficient(int rows, int cols, int r, unsigned seed)
{
    // The second factor takes the next seed so that the two differ. r must not exceed rows or
    // cols; rounding leaves the remaining singular values far below the 1e-7 cutoff used in the
    // tests.
    QltMatrix u = randomDense(rows, r, seed), v = randomDense(r, cols, seed + 1);
    QltMatrix a;
    Product(u, v, false, false, a);
    return a;
}

std::vector<double> columnMajor(const QltMatrix& m)
{
    std::vector<double> v;
    for (int j = 0; j < m.m_cols; ++j)
        for (int i = 0; i < m.m_rows; ++i)
            v.push_back(m(i, j));
    return v;
}

TEST(MinNormLeastSquares, RankAndMinimumNormSolutionMatchNumpy)
{
    // Has to stand in the test body itself, because GTEST_SKIP leaves the function it is written
    // in.
    QLT_REQUIRE_NUMPY();
    struct Case {
        int rows, cols, rank, rhs;
    };
    for (const Case c : {Case{12, 6, 4, 2}, Case{30, 10, 10, 1}, Case{5, 8, 3, 2}, Case{20, 7, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " rank " << c.rank);
        QltMatrix a = rankDeficient(c.rows, c.cols, c.rank, 17u + c.cols);
        QltMatrix b = randomDense(c.rows, c.rhs, 23u);
        // The lists are column by column while NumPy's reshape fills row by row, so a 12×6 matrix
        // is shaped as (6, 12) and then transposed. X is transposed before flattening for the same
        // reason, so its numbers come back in columnMajor order after the rank.
        const std::string script = "import numpy as np\n"
                                   "A = np.array(" +
                                   qlttest::list(columnMajor(a)) + ").reshape((" + std::to_string(c.cols) +
                                   "," + std::to_string(c.rows) +
                                   ")).T\n"
                                   "B = np.array(" +
                                   qlttest::list(columnMajor(b)) + ").reshape((" + std::to_string(c.rhs) +
                                   "," + std::to_string(c.rows) +
                                   ")).T\n"
                                   "X, res, rank, sv = np.linalg.lstsq(A, B, rcond=1e-7)\n"
                                   "print(rank)\n"
                                   "for v in X.T.flatten(): print(repr(float(v)))\n";
        const std::vector<double> ref = qlttest::run_python(script);
        // One rank plus the solution entries, 1 + 6·2 = 13 for the first case. A script that
        // failed prints too few numbers and stops here, before ref is indexed.
        ASSERT_EQ(ref.size(), static_cast<size_t>(1 + c.cols * c.rhs));

        // Copies go in because the call may write to its matrix argument, as the failure test
        // shows.
        QltMatrix a2 = a, b2 = b, x;
        std::vector<int> work(static_cast<size_t>(c.cols), 0);
        int rank = -1;
        ASSERT_TRUE(MinNormLeastSquares(a2, b2, work.data(), 1e-7, rank, x));
        EXPECT_EQ(rank, c.rank);
        EXPECT_EQ(rank, static_cast<int>(ref[0]));
        ASSERT_EQ(x.m_rows, c.cols);
        ASSERT_EQ(x.m_cols, c.rhs);
        const std::vector<double> got = columnMajor(x);
        double scale = 0;
        for (size_t i = 1; i < ref.size(); ++i)
            scale = std::max(scale, std::fabs(ref[i]));
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], ref[i + 1], 1e-9 * scale) << i;
        // The column order is a permutation.
        std::vector<int> seen(static_cast<size_t>(c.cols), 0);
        // The bounds are asserted before p is used as an index; each column must then be counted
        // exactly once.
        for (int p : work) {
            ASSERT_GE(p, 0);
            ASSERT_LT(p, c.cols);
            ++seen[static_cast<size_t>(p)];
        }
        for (int s : seen)
            EXPECT_EQ(s, 1);
    }
}

TEST(MinNormLeastSquares, FailureMarksTheMatrix)
{
    QltMatrix a = randomDense(4, 3, 1u), b = randomDense(4, 1, 2u), x;
    // The NaN is put away from (0, 0), so finding one there afterwards shows that the call marked
    // the matrix. rank starts at 5 to show that failure resets it.
    a(2, 1) = std::numeric_limits<double>::quiet_NaN();
    int rank = 5;
    EXPECT_FALSE(MinNormLeastSquares(a, b, nullptr, 1e-7, rank, x));
    EXPECT_TRUE(std::isnan(a(0, 0)));
    EXPECT_EQ(rank, 0);

    // Four rows against five. The entries are finite, so a NaN at (0, 0) can come only from the
    // call.
    QltMatrix a3 = randomDense(4, 3, 1u), b3 = randomDense(5, 1, 2u);
    EXPECT_FALSE(MinNormLeastSquares(a3, b3, nullptr, 1e-7, rank, x));
    EXPECT_TRUE(std::isnan(a3(0, 0)));
}

TEST(MinNormLeastSquares, ZeroMatrixHasRankZeroAndZeroSolution)
{
    QltMatrix a;
    a.Dimension(4, 3, -1, -1);
    a.SetZero();
    QltMatrix b = randomDense(4, 2, 2u), x;
    int rank = -1;
    // Rank 0 is a success. Every x fits a zero matrix equally well, so the one of least norm is
    // zero although b is not.
    ASSERT_TRUE(MinNormLeastSquares(a, b, nullptr, 1e-7, rank, x));
    EXPECT_EQ(rank, 0);
    ASSERT_EQ(x.m_rows, 3);
    EXPECT_EQ(maxAbs(x), 0.0);
}

} // namespace
