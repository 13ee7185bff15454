// A small sparse kit: a square matrix of doubles filled by adding to
// elements, dense vectors, Jacobi and incomplete-Cholesky preconditioners and
// a preconditioned conjugate-gradient solver stepped one iteration at a time.
//
// Rows keep their entries in the order they were first made and are
// searched linearly, which suits the few entries per row of mesh systems.
// The solver and the incomplete-Cholesky factor work on packed copies of
// the rows, so their products run over contiguous arrays.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "meshsmith_export.h"

namespace krGeom {

struct SparseElement {
    int32_t col = -1;
    double value = 0.0;
};

class NVector;
class SparseMatrix;

// Rows laid one after another with their exactly zero entries left out
// (they add nothing to a product); row order is kept, so sums come out as
// over the rows themselves.
struct SparsePackedRows {
    kr::vector<int32_t> start;  // n + 1 offsets
    kr::vector<int32_t> col;
    kr::vector<double> value;

    void pack(const SparseMatrix& m);
    // out[i] = (A v)[i]
    void times(const double* v, double* out) const;
    // out[i] = b[i] - (A x)[i]
    void minusTimes(const double* b, const double* x, double* out) const;
};

class MESHSMITH_API SparseMatrix {
public:
    explicit SparseMatrix(int32_t n);
    SparseMatrix(const SparseMatrix& other);
    SparseMatrix& operator=(const SparseMatrix& other);
    ~SparseMatrix();

    int32_t size() const { return m_n; }
    const kr::vector<SparseElement>& row(int32_t i) const { return m_rows[i]; }
    int32_t nnz() const;

    // The value, or false with value untouched when there is no entry.
    bool getElement(int32_t row, int32_t col, double& value) const;
    double getElement(int32_t row, int32_t col) const;
    void addToElement(int32_t row, int32_t col, double v);
    // n empty rows.
    void setToZero(int32_t n);

    void transpose(SparseMatrix& t) const;
    // Appends the entries on and above the diagonal to u's rows (u keeps
    // what it holds and has at least n rows).
    void getUpperTriangular(SparseMatrix& u) const;
    // Full Cholesky factor by row search: cubic, for tests of definiteness.
    bool choleskyFactorization(SparseMatrix& l) const;
    bool isPositiveDefinite() const;
    bool isSymmetric() const;
    // Positive diagonal, non-positive off-diagonal, every row sum >= 0 and
    // one > 0.
    bool isMMatrix() const;

    void getMatrixTimesVector(const NVector& v, NVector& out) const;
    void getVectorMinusMatrixTimesVector(const NVector& b, const NVector& x, NVector& out) const;
    double vectorDotMatrixTimesVector(const NVector& u, const NVector& v) const;

    krString::CString toMmaString() const;
    void dumpRowLengths() const;

private:
    friend class IncompleteCholeskyPreconditioner;

    int32_t m_n;
    kr::vector<SparseElement>* m_rows;
};

MESHSMITH_API std::ostream& operator<<(std::ostream& os, const SparseMatrix& m);

class MESHSMITH_API NVector {
public:
    explicit NVector(int32_t n);
    NVector(const NVector& other);
    NVector& operator=(const NVector& other);
    ~NVector();

    int32_t size() const { return m_n; }
    double operator[](int32_t i) const { return m_data[i]; }
    double& operator[](int32_t i) { return m_data[i]; }

    double dot(const NVector& v) const;
    double infinityNorm() const;
    const double* data() const { return m_data; }
    double* data() { return m_data; }
    // this = a + s b, element by element; this may be a or b.
    void setToVectorPlusScalarTimesVector(const NVector& a, double s, const NVector& b);

private:
    int32_t m_n;
    double* m_data;
};

MESHSMITH_API std::ostream& operator<<(std::ostream& os, const NVector& v);

class MESHSMITH_API Preconditioner {
public:
    virtual ~Preconditioner();
    // z = M^-1 r
    virtual void applyInverse(const NVector& r, NVector& z) const = 0;
};

class MESHSMITH_API DiagonalPreconditioner : public Preconditioner {
public:
    explicit DiagonalPreconditioner(const SparseMatrix& a);
    ~DiagonalPreconditioner() override;
    void applyInverse(const NVector& r, NVector& z) const override;

private:
    friend class ConjugateGradient;

    NVector m_inverseDiagonal;
};

// Zero fill on the pattern of the upper triangle: A ~ U^T U.
class MESHSMITH_API IncompleteCholeskyPreconditioner : public Preconditioner {
public:
    explicit IncompleteCholeskyPreconditioner(const SparseMatrix& a);
    ~IncompleteCholeskyPreconditioner() override;
    void applyInverse(const NVector& r, NVector& z) const override;

    const SparseMatrix& lower() const { return m_lower; }
    const SparseMatrix& upper() const { return m_upper; }

private:
    SparseMatrix m_lower;
    SparseMatrix m_upper;
    // The factors packed without their diagonals, which are kept apart.
    SparsePackedRows m_lowerPacked, m_upperPacked;
    kr::vector<double> m_pivot;
};

class MESHSMITH_API ConjugateGradient {
public:
    enum StatusCode : int32_t {
        NegativeCurvature = -1,  // p.Ap < 0: not positive definite
        Running = 0,
        Converged = 1,
        IterationLimit = 2,
        ZeroCurvature = 3,
        ZeroRho = 4,
    };

    class Status {
    public:
        explicit Status(StatusCode code) : m_code(code) {}
        StatusCode code() const { return m_code; }
        bool isDone() const { return m_code != Running; }

    private:
        StatusCode m_code;
    };

    explicit ConjugateGradient(int32_t n);
    ~ConjugateGradient();
    ConjugateGradient(const ConjugateGradient&) = delete;
    ConjugateGradient& operator=(const ConjugateGradient&) = delete;

    // Filled by the caller before a preconditioner is made.
    SparseMatrix& A()
    {
        m_packedStale = true;
        return m_a;
    }
    void initDiagonalPreconditioner();
    void initIncompleteCholeskyPreconditioner();

    void initialize(const NVector& b, const NVector& x0);
    Status iterate(double tol, double eps);

    const NVector& x() const { return m_x; }
    int getIteration() const { return m_iteration; }
    double getResidualNormSquared() const { return m_rr; }
    double getConvergenceValue() const;
    double getResidualInfinityNorm() const;

private:
    int m_iteration;
    SparseMatrix m_a;
    NVector m_b, m_x, m_p, m_r, m_q, m_z;
    double m_rho;
    double m_bb;
    double m_rr;
    Preconditioner* m_preconditioner;
    // A packed for the products, remade after A was handed out for change.
    SparsePackedRows m_packed;
    bool m_packedStale;
    // Set when the preconditioner is the diagonal one: its product is then
    // folded into the step's own loops.
    const double* m_inverseDiagonal;

    void packIfStale();
};

}  // namespace krGeom
