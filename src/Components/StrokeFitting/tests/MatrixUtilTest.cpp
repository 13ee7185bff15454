/*
 * Checks linear solves for strokes in which some points are held at known positions. A helper
 * builds a banded matrix and right-hand side, which the tests reduce to the free points, solve,
 * and compare with a dense solve, a plain solve or the equations themselves. Other tests cover the
 * wrapper that lets 2D and 3D point vectors pass through one interface, and the copying between
 * matrices and points. Comparisons are exact where values must be copied or computed in the same
 * way, and have a tolerance where two solution paths may round differently.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "StrokeFitting/MatrixUtil.h"
#include "StrokeFitting/PolylineWrapper.h"
#include "StrokeTestUtil.h"
#include "qltmatrix/QltMatrix.h"

using namespace TolvaneCM;
using krLinear::Point;
using krLinear::Point2;

namespace {

// A symmetric positive definite banded matrix of order n (a smoothing-like
// system) and a right-hand side of d columns.
void system(int n, int lower, int upper, int d, QltMatrixBanded& A, QltMatrix& B)
{
    A.DimensionSquare(n, lower, upper);
    A.SetZero();
    // The diagonal of at least 6 outweighs the rest of its row, which for bands of 3 sums to less
    // than 2.4, so the systems built here can be solved. The term 0.01 * (i - j) makes mirrored
    // entries differ, A(0, 1) = -0.51 and A(1, 0) = -0.49, so a mix-up of row and column shows.
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - lower); j <= std::min(n - 1, i + upper); ++j)
            A(i, j) = i == j ? 6.0 + 0.1 * i : -1.0 / (1 + std::abs(i - j)) + 0.01 * (i - j);
    B.Dimension(n, d, -1, -1);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d; ++c)
            B(i, c) = std::sin(0.3 * i + c);
}

TEST(PolylineWrapper, ReadsAndWritesEitherKind)
{
    kr::vector<Point2> p2 = stroketest::pts2({{1, 2}, {3, 4}});
    kr::vector<Point> p3;
    p3.append(Point(1, 2, 3));
    PolylineWrapper w2(&p2), w3(&p3);
    // The cast to a const pointer selects the constructor that makes the wrapper read-only,
    // although p2 itself is not const.
    const PolylineWrapper c2(static_cast<const kr::vector<Point2>*>(&p2));
    EXPECT_EQ(w2.dimension(), 2);
    EXPECT_EQ(w3.dimension(), 3);
    EXPECT_TRUE(c2.isReadOnly());
    EXPECT_FALSE(w2.isReadOnly());
    EXPECT_EQ(w2.size(), 2);
    EXPECT_EQ(w2.getCurve(), nullptr);
    EXPECT_EQ(w3.getCurve2D(), nullptr);
    EXPECT_EQ(w2.get(1), Point(3, 4, 0)); // z = 0 from a 2D sequence
    EXPECT_EQ(w3(0, 2), 3.0);
    Point2 q;
    w3.get(0, q);
    EXPECT_EQ(q, Point2(1, 2));

    w2.set(0, Point(7, 8, 9)); // z dropped
    EXPECT_EQ(p2[0], Point2(7, 8));
    w3.set(0, Point2(5, 6)); // z = 0
    EXPECT_EQ(p3[0], Point(5, 6, 0));
    w3.resize(3);
    EXPECT_EQ(p3.size(), 3);
}

TEST(PointsFromMatrix, ColumnCountDecidesTheForm)
{
    QltMatrix x3, x2;
    x3.Dimension(2, 3, -1, -1);
    x2.Dimension(2, 2, -1, -1);
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c) {
            // Values name their cell: row 1 is 11, 12, 13, and x2 holds the same without the third
            // column.
            x3(i, c) = 10 * i + c + 1;
            if (c < 2)
                x2(i, c) = 10 * i + c + 1;
        }
    kr::vector<Point2> out2;
    PolylineWrapper w2(&out2);
    MatrixUtil::pointsFromMatrix(x3, w2);
    ASSERT_EQ(out2.size(), 2);
    EXPECT_EQ(out2[1], Point2(11, 12)); // z column dropped

    kr::vector<Point> out3;
    PolylineWrapper w3(&out3);
    MatrixUtil::pointsFromMatrix(x2, w3);
    ASSERT_EQ(out3.size(), 2);
    EXPECT_EQ(out3[1], Point(11, 12, 0)); // z = 0
}

TEST(BandedCopies, KeepUnequalBandwidths)
{
    QltMatrixBanded A, copy, reduced;
    QltMatrix B;
    system(12, 2, 3, 2, A, B);
    MatrixUtil::copyBandedMatrix(A, copy);
    EXPECT_EQ(copy.m_lower, 2);
    EXPECT_EQ(copy.m_upper, 3);
    for (int i = 0; i < 12; ++i)
        for (int j = std::max(0, i - 2); j <= std::min(11, i + 3); ++j)
            EXPECT_EQ(copy(i, j), A(i, j));

    // Three of twelve points are known, so nine rows stay; the free points 1 to 4 become rows 0 to
    // 3, and 6 to 10 become 4 to 8.
    kr::map<int, Point2> known{{0, Point2(0, 0)}, {5, Point2(1, 1)}, {11, Point2(2, 2)}};
    MatrixUtil::getReducedMatrixA(A, &known, reduced);
    EXPECT_EQ(reduced.m_rows, 9);
    EXPECT_EQ(reduced.m_lower, 2);
    EXPECT_EQ(reduced.m_upper, 3);
    // Row of point 6 (reduced row 4) next to the removed point 5: its
    // neighbours 4 and 7 are now reduced columns 3 and 5.
    EXPECT_EQ(reduced(4, 3), A(6, 4));
    EXPECT_EQ(reduced(4, 5), A(6, 7));

    QltMatrix dense;
    MatrixUtil::matrixByBand(A, dense);
    EXPECT_EQ(dense(3, 6), A(3, 6));
    // Column 7 is four right of the diagonal, past the upper bandwidth 3; below, column 2 is three
    // left of it, past the lower bandwidth 2.
    EXPECT_EQ(dense(3, 7), 0.0);
    EXPECT_EQ(dense(5, 3), A(5, 3));
    EXPECT_EQ(dense(5, 2), 0.0);
}

// The reduced system is the free rows and columns of A (zero where A has
// no entry, also where removed points bring two columns into the band) and
// B less the known points' columns, for interior and end points and for a
// reduced order smaller than the band.
TEST(ReducedSystems, AreTheFreePartOfTheWholeSystem)
{
    struct Case {
        int n, lower, upper;
        std::vector<int> known;
    };
    for (const Case& c : {Case{12, 2, 3, {0, 5, 11}}, Case{20, 2, 2, {0, 19}}, Case{9, 3, 3, {3, 4}},
                          Case{6, 3, 3, {1, 2, 3}}, Case{5, 2, 2, {0, 1, 2, 4}}}) {
        QltMatrixBanded A, RA;
        QltMatrix B, RB;
        system(c.n, c.lower, c.upper, 3, A, B);
        kr::map<int, Point> known;
        for (int k : c.known)
            known.insert(k, Point(1.0 + k, -0.5 * k, 0.25 * k * k));
        MatrixUtil::getReducedMatrixA(A, &known, RA);
        MatrixUtil::getReducedMatrixB(A, B, &known, RB);
        std::vector<int> free;
        for (int i = 0; i < c.n; ++i)
            if (!known.contains(i))
                free.push_back(i);
        const int m = static_cast<int>(free.size());
        ASSERT_EQ(RA.m_rows, m);
        ASSERT_EQ(RB.m_rows, m);
        ASSERT_EQ(RB.m_cols, 3);
        for (int r = 0; r < m; ++r) {
            const int i = free[static_cast<size_t>(r)];
            for (int q = 0; q < m; ++q)
                if (RA.inBand(r, q)) {
                    const int j = free[static_cast<size_t>(q)];
                    // With points 3 and 4 of nine removed, free points 1 and 5 are reduced columns
                    // 1 and 3. They are two apart there but four apart in A, whose band is 3, so
                    // the entry must be 0.
                    EXPECT_EQ(RA(r, q), A.inBand(i, j) ? A(i, j) : 0.0) << c.n << ": " << r << "," << q;
                }
            for (int col = 0; col < 3; ++col) {
                double v = B(i, col);
                // The known points move to the right-hand side in ascending order. The comparison
                // is exact, so getReducedMatrixB must subtract in the same order, or rounding
                // could make it fail.
                for (int g = 0; g < c.n; ++g)
                    if (known.contains(g) && A.inBand(i, g))
                        v -= A(i, g) * known[g][col];
                EXPECT_EQ(RB(r, col), v) << c.n << ": " << r << "," << col;
            }
        }
    }
}

TEST(ReducedRightHandSide, NullMapKeepsB)
{
    QltMatrixBanded A;
    QltMatrix B, R;
    system(7, 2, 2, 3, A, B);
    // The cast gives the null pointer a point type, which a bare nullptr does not carry.
    MatrixUtil::getReducedMatrixB(A, B, static_cast<const kr::map<int, Point>*>(nullptr), R);
    ASSERT_EQ(R.m_rows, 7);
    ASSERT_EQ(R.m_cols, 3);
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(R(i, c), B(i, c));
}

TEST(BandedSolveWithKnownPoints, EveryIndexKnownNeedsNoSolve)
{
    // A zero matrix cannot be solved: the answer must come from the map.
    QltMatrixBanded A;
    A.DimensionSquare(4, 2, 2);
    A.SetZero();
    QltMatrix B;
    B.Dimension(4, 2, -1, -1);
    B.SetZero();
    kr::map<int, Point2> known{{0, Point2(0, 1)}, {1, Point2(1, 1)}, {2, Point2(2, 3)}, {3, Point2(3, 5)}};
    kr::vector<Point2> out;
    ASSERT_TRUE(MatrixUtil::solve(A, B, out, &known));
    ASSERT_EQ(out.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], known[i]);
    // The same matrix with one point free is refused.
    known.erase(2);
    // out still holds the four points of the call before, so size 0 shows that a failed solve
    // empties it.
    EXPECT_FALSE(MatrixUtil::solve(A, B, out, &known));
    EXPECT_EQ(out.size(), 0);
}

TEST(BandedSolveWithKnownPoints, EndsHeldExactlyAndAgreesWithDense)
{
    QltMatrixBanded A;
    QltMatrix B;
    system(20, 3, 3, 3, A, B);
    kr::map<int, Point> known{{0, Point(0.25, -1, 3)}, {19, Point(4, 2.5, -0.125)}};
    QltMatrixBanded RA;
    MatrixUtil::getReducedMatrixA(A, &known, RA);
    EXPECT_EQ(RA.m_rows, 18);

    kr::vector<Point> out;
    ASSERT_TRUE(MatrixUtil::solve(A, B, out, &known));
    ASSERT_EQ(out.size(), 20);
    // Held points are compared exactly: they must be taken from the map, not solved for.
    EXPECT_EQ(out[0], known[0]);
    EXPECT_EQ(out[19], known[19]);

    QltMatrix dense, X;
    MatrixUtil::matrixByBand(A, dense);
    ASSERT_TRUE(MatrixUtil::solve(dense, B, X, &known));
    ASSERT_EQ(X.m_rows, 20);
    ASSERT_EQ(X.m_cols, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(X(0, c), known[0][c]);
        EXPECT_EQ(X(19, c), known[19][c]);
    }
    for (int i = 0; i < 20; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[i][c], X(i, c), 1e-13);

    // The free rows satisfy their equations with the held values in place.
    for (int i = 1; i < 19; ++i)
        for (int c = 0; c < 3; ++c) {
            // Residual of row i: the sum of A(i, j) times the solved point j, less B. Rows 0 and
            // 19 are left out, because their points are given and their equations need not hold.
            double r = -B(i, c);
            for (int j = std::max(0, i - 3); j <= std::min(19, i + 3); ++j)
                r += A(i, j) * out[j][c];
            EXPECT_NEAR(r, 0.0, 1e-13);
        }
}

TEST(BandedSolveWithKnownPoints, NullMapSolvesTheWholeSystem)
{
    QltMatrixBanded A;
    QltMatrix B, X;
    system(9, 2, 2, 2, A, B);
    kr::vector<Point2> out;
    ASSERT_TRUE(MatrixUtil::solve(A, B, out, static_cast<const kr::map<int, Point2>*>(nullptr)));
    // This direct solve reuses A and B, so the call before must have left both unchanged;
    // otherwise the exact comparison below would fail.
    ASSERT_TRUE(Solve(A, B, X));
    ASSERT_EQ(out.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i][0], X(i, 0));
        EXPECT_EQ(out[i][1], X(i, 1));
    }
}

// Banded solves keep their reduced system between calls: systems of other
// orders and bands, with and without held points, solved alternately must
// each give what a thread that never solved before gives, bit for bit.
TEST(BandedSolveWithKnownPoints, KeptStorageCarriesNothingBetweenSolves)
{
    struct Case {
        int n, lower, upper;
        bool held;
    };
    // Orders go down, up and down again and the bands differ, so a solve that follows a larger one
    // would show leftovers from it.
    const Case cases[] = {{40, 3, 3, true}, {7, 2, 2, false}, {25, 2, 1, true}, {12, 1, 3, false}};
    auto solveCase = [](const Case& c) {
        QltMatrixBanded A;
        QltMatrix B;
        system(c.n, c.lower, c.upper, 3, A, B);
        const kr::map<int, Point> known{{0, Point(0.5, -1, 2)}, {c.n - 1, Point(3, 1.5, -0.25)}};
        kr::vector<Point> out;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a lambda that returns the points.
        EXPECT_TRUE(MatrixUtil::solve(A, B, out, c.held ? &known : nullptr));
        return out;
    };
    std::vector<kr::vector<Point>> fresh;
    for (const Case& c : cases) {
        kr::vector<Point> r;
        // A new thread starts with fresh thread-local storage. r is written through the reference
        // capture, so join must come before it is read.
        std::thread t([&] { r = solveCase(c); });
        t.join();
        ASSERT_EQ(r.size(), c.n);
        fresh.push_back(r);
    }
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < std::size(cases); ++i) {
            const kr::vector<Point> r = solveCase(cases[i]);
            ASSERT_EQ(r.size(), fresh[i].size()) << i;
            for (int j = 0; j < r.size(); ++j)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(r[j][c], fresh[i][j][c]) << "case " << i << " round " << round << " point " << j;
        }
}

TEST(DenseSolveWithKnownPoints, AllKnownAndSymmetricBit)
{
    QltMatrix A, B, X;
    A.Dimension(3, 3, -1, -1);
    A.SetZero(); // unsolvable if it were solved
    B.Dimension(3, 2, -1, -1);
    B.SetZero();
    kr::map<int, Point2> known{{0, Point2(1, 2)}, {1, Point2(3, 4)}, {2, Point2(5, 6)}};
    ASSERT_TRUE(MatrixUtil::solve(A, B, X, &known));
    EXPECT_EQ(X(2, 1), 6.0);

    // Reduced systems of a symmetric matrix are solved the same way.
    QltMatrixBanded Ab;
    QltMatrix Bb, dense, X1, X2;
    system(10, 2, 2, 2, Ab, Bb);
    MatrixUtil::matrixByBand(Ab, dense);
    // The upper half is copied over the lower, since the helper's matrix is not symmetric; the
    // flag set below must be true of the numbers.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < i; ++j)
            dense(i, j) = dense(j, i);
    kr::map<int, Point2> k2{{3, Point2(1, 1)}, {7, Point2(-1, 2)}};
    ASSERT_TRUE(MatrixUtil::solve(dense, Bb, X1, &k2));
    dense.m_attributes = kQltSymmetric;
    ASSERT_TRUE(MatrixUtil::solve(dense, Bb, X2, &k2));
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(X1(i, c), X2(i, c), 1e-13);
}

TEST(KnownPoints, IndicesOutsideTheSystemAreDroppedWithADiagnostic)
{
    QltMatrixBanded A;
    QltMatrix B;
    system(6, 1, 1, 2, A, B);
    // Valid indices are 0 to 5, so 6 is just past the end and -1 just before the start.
    kr::map<int, Point2> withBad{{0, Point2(0, 0)}, {6, Point2(9, 9)}, {-1, Point2(9, 9)}};
    kr::map<int, Point2> good{{0, Point2(0, 0)}};
    kr::vector<Point2> a, b;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(MatrixUtil::solve(A, B, a, &withBad));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("6 outside"), std::string::npos) << said;
    EXPECT_NE(said.find("-1 outside"), std::string::npos) << said;
    ASSERT_TRUE(MatrixUtil::solve(A, B, b, &good));
    ASSERT_EQ(a.size(), 6);
    // A distance of exactly 0 shows that the dropped points had no influence on the solve.
    EXPECT_EQ(stroketest::maxDist(a, b), 0.0);
}

} // namespace
