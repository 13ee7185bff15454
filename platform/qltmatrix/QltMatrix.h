// Dense and banded matrices of doubles with linear solves, products and
// minimum-norm least squares: the matrix library the stroke and curve
// fitters solve their systems with.
//
// Elements are indexed (row, column) from 0. A dense matrix keeps every
// element (column by column); a banded matrix keeps only the diagonals from
// `lower` below to `upper` above the main one, and touching an element
// outside that band is a caller's fault (asserted).
//
// No operation throws: solves answer false when the system cannot be
// solved (a zero pivot, a non-finite result, shapes that do not fit).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qltmatrix_export.h"

// Attribute bits of a matrix.
enum : uint32_t {
    // The caller promises a symmetric matrix; a dense solve then tries a
    // Cholesky factorisation first and falls back to LU when it fails.
    kQltSymmetric = 1u
};

class QLTMATRIX_API QltGenericMatrix {
public:
    virtual ~QltGenericMatrix();

    virtual double& operator()(int row, int col) = 0;
    virtual double operator()(int row, int col) const = 0;
    // Resizes; the content afterwards is unspecified.
    virtual void Dimension(int rows, int cols, int lower, int upper) = 0;
    virtual void DimensionSquare(int n, int lower, int upper) = 0;
    virtual void SetIdentity() = 0;
    // Every stored element 0.
    void SetZero();

    // Read directly by callers.
    int m_rows = 0;
    int m_cols = 0;
    int m_lower = 0;
    int m_upper = 0;
    uint32_t m_attributes = 0;

protected:
    QltGenericMatrix() = default;
    QltGenericMatrix(const QltGenericMatrix&) = default;
    QltGenericMatrix& operator=(const QltGenericMatrix&) = default;

    std::vector<double> m_data;
};

// Dense matrix, stored column by column. Bandwidths are ignored: a dense
// matrix records -1 for both.
// Element access is inline (the classes are final, so calls through them
// need no dispatch): the fitters fill their systems element by element.
class QLTMATRIX_API QltMatrix final : public QltGenericMatrix {
public:
    QltMatrix() = default;
    QltMatrix(const QltMatrix&) = default;
    QltMatrix& operator=(const QltMatrix&) = default;
    ~QltMatrix() override;

    double& operator()(int row, int col) override
    {
        assert(row >= 0 && row < m_rows && col >= 0 && col < m_cols);
        return m_data[static_cast<size_t>(col) * static_cast<size_t>(m_rows) + static_cast<size_t>(row)];
    }
    double operator()(int row, int col) const override
    {
        assert(row >= 0 && row < m_rows && col >= 0 && col < m_cols);
        return m_data[static_cast<size_t>(col) * static_cast<size_t>(m_rows) + static_cast<size_t>(row)];
    }
    void Dimension(int rows, int cols, int lower = -1, int upper = -1) override;
    void DimensionSquare(int n, int lower = -1, int upper = -1) override;
    void SetIdentity() override;

    // Column-major element storage (rows × cols), for solvers that take it whole.
    double* data() { return m_data.data(); }
    const double* data() const { return m_data.data(); }
};

// Square banded matrix. Row i keeps the columns i-lower … i+upper.
// DimensionSquare(n, -1, -1) makes the band cover the whole matrix.
class QLTMATRIX_API QltMatrixBanded final : public QltGenericMatrix {
public:
    QltMatrixBanded() = default;
    QltMatrixBanded(const QltMatrixBanded&) = default;
    QltMatrixBanded& operator=(const QltMatrixBanded&) = default;
    ~QltMatrixBanded() override;

    double& operator()(int row, int col) override
    {
        if (!inBand(row, col))
            return outOfBand(row, col);
        return m_data[index(row, col)];
    }
    double operator()(int row, int col) const override
    {
        if (!inBand(row, col))
            return outOfBandValue(row, col);
        return m_data[index(row, col)];
    }
    // A banded matrix is square: rows and cols must agree.
    void Dimension(int rows, int cols, int lower, int upper) override;
    void DimensionSquare(int n, int lower, int upper) override;
    void SetIdentity() override;

    // Row-major band storage: row i keeps columns i-lower … i+upper.
    const double* data() const { return m_data.data(); }
    double* data() { return m_data.data(); }

    bool inBand(int row, int col) const
    {
        return row >= 0 && row < m_rows && col >= 0 && col < m_cols && col - row <= m_upper &&
               row - col <= m_lower;
    }

private:
    size_t index(int row, int col) const
    {
        return static_cast<size_t>(row) * static_cast<size_t>(m_lower + m_upper + 1) +
               static_cast<size_t>(col - row + m_lower);
    }
    // Assert; without assertions a write lands in a scratch element and a
    // read gives 0.
    double& outOfBand(int row, int col);
    double outOfBandValue(int row, int col) const;

    double m_scratch = 0.0;
};

// X solves A·X = B for every column of B (A of order n, B n×m); X is sized
// n×m. False when A is singular (a zero pivot), the result is not finite or
// the shapes do not fit. A 0×0 system is solved: X becomes 0×m.
QLTMATRIX_API bool Solve(const QltMatrixBanded& A, const QltMatrix& B, QltMatrix& X);
QLTMATRIX_API bool Solve(const QltMatrix& A, const QltMatrix& B, QltMatrix& X);

// R = op(P)·op(Q), op the transpose where the flag is set; R is sized by the
// call and may be P or Q. False when the inner dimensions differ.
QLTMATRIX_API bool Product(const QltMatrix& P, const QltMatrix& Q, bool transposeP, bool transposeQ,
                           QltMatrix& R);
// R = alpha·op(P)·op(Q) + beta·R. With beta = 0 R is sized by the call;
// otherwise it must already have the shape of the product.
QLTMATRIX_API bool ProductEx(double alpha, const QltMatrix& P, const QltMatrix& Q, bool transposeP,
                             bool transposeQ, double beta, QltMatrix& R);

// Minimum-norm least-squares solution X (cols(A)×cols(B)) of A·X ≈ B by a
// complete orthogonal decomposition. The rank counts the pivots above
// tolerance × the largest one. `pivots` (one entry per column of A, may be
// null) receives the column order of the decomposition. On failure (shapes,
// non-finite input or result) A(0, 0) becomes NaN and the answer is false.
QLTMATRIX_API bool MinNormLeastSquares(QltMatrix& A, QltMatrix& B, int* pivots, double tolerance, int& rank,
                                       QltMatrix& X);
