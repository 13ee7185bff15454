/*
 * Solves sparse linear systems by preconditioned conjugate gradients and supplies the matrix,
 * vectors and preconditioners for it. A caller fills the matrix through A(), may then make a
 * preconditioner from those values, calls initialize, and calls iterate until its status is done.
 * SparseMatrix finds entries by searching rows, which suits filling; the solver's products run
 * over a packed copy that is remade when marked stale. The residual, the direction and their
 * scalar products stay in the solver between calls, so each iterate continues from the state the
 * last one left.
 */
#include "GeometryAlgorithms/Sparse/ConjugateGradient.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Base/Linear/Tolerance.h"

namespace krGeom {

// ---------------------------------------------------------------------------
// SparseMatrix

SparseMatrix::SparseMatrix(int32_t n) : m_n(n), m_rows(n > 0 ? new kr::vector<SparseElement>[size_t(n)] : nullptr) {}

// The null row pointer matters: the assignment releases the old rows first, and delete[] on null
// does nothing.
SparseMatrix::SparseMatrix(const SparseMatrix& other) : m_n(0), m_rows(nullptr) { *this = other; }

SparseMatrix& SparseMatrix::operator=(const SparseMatrix& other)
{
    // Without this test setToZero would free the rows about to be copied.
    if (this == &other)
        return *this;
    setToZero(other.m_n);
    for (int32_t i = 0; i < m_n; ++i)
        m_rows[i] = other.m_rows[i];
    return *this;
}

SparseMatrix::~SparseMatrix() { delete[] m_rows; }

// Counts stored entries, including those whose value has become 0.0.
int32_t SparseMatrix::nnz() const
{
    int32_t total = 0;
    for (int32_t i = 0; i < m_n; ++i)
        total += m_rows[i].size();
    return total;
}

// Searches linearly from the newest entry back. row indexes m_rows unchecked and must lie in
// 0..n-1.
bool SparseMatrix::getElement(int32_t row, int32_t col, double& value) const
{
    const kr::vector<SparseElement>& r = m_rows[row];
    for (int k = r.size() - 1; k >= 0; --k) {
        if (r[k].col == col) {
            value = r[k].value;
            return true;
        }
    }
    return false;
}

// A missing entry leaves v as it was, so it reads as 0.0.
double SparseMatrix::getElement(int32_t row, int32_t col) const
{
    double v = 0.0;
    getElement(row, col, v);
    return v;
}

// Merging into an existing entry keeps a column at most once per row. Adding 2 and then -2 leaves
// an entry holding 0.0, which nnz still counts and packing leaves out.
void SparseMatrix::addToElement(int32_t row, int32_t col, double v)
{
    kr::vector<SparseElement>& r = m_rows[row];
    for (int k = r.size() - 1; k >= 0; --k) {
        if (r[k].col == col) {
            r[k].value += v;
            return;
        }
    }
    SparseElement e;
    e.col = col;
    e.value = v;
    r.push_back(e);
}

// Ends the life of the old rows, so references obtained from row() are invalid afterwards. For n
// <= 0 there are no rows and the loops over m_n do nothing.
void SparseMatrix::setToZero(int32_t n)
{
    delete[] m_rows;
    m_n = n;
    m_rows = n > 0 ? new kr::vector<SparseElement>[size_t(n)] : nullptr;
}

// t must be another matrix, because it is emptied before this one is read. Visiting the rows in
// ascending order leaves the entries of t's rows sorted by column.
void SparseMatrix::transpose(SparseMatrix& t) const
{
    t.setToZero(m_n);
    for (int32_t i = 0; i < m_n; ++i)
        for (const SparseElement& e : m_rows[i])
            t.addToElement(e.col, i, e.value);
}

// Entries are appended without a search, so a u that already holds some of these columns ends up
// with them twice.
void SparseMatrix::getUpperTriangular(SparseMatrix& u) const
{
    for (int32_t i = 0; i < m_n; ++i)
        for (const SparseElement& e : m_rows[i])
            if (e.col >= i)
                u.m_rows[i].push_back(e);
}

// Builds l column by column, reading only the entries of this matrix on and above the diagonal.
// For rows (4, 2) and (2, 3) it gets l00 = 2, l10 = 2 / 2 = 1 and l11 = sqrt(3 - 1). A pivot that
// is not above zero ends the work with l partly filled. l must not be this matrix, as it is
// cleared first.
bool SparseMatrix::choleskyFactorization(SparseMatrix& l) const
{
    l.setToZero(m_n);
    for (int32_t i = 0; i < m_n; ++i) {
        for (int32_t j = i; j < m_n; ++j) {
            double s = getElement(i, j);
            for (int32_t k = i - 1; k >= 0; --k)
                s -= l.getElement(i, k) * l.getElement(j, k);
            if (j == i) {
                if (s <= 0.0)
                    return false;
                l.addToElement(i, i, std::sqrt(s));
            } else {
                l.addToElement(j, i, s / l.getElement(i, i));
            }
        }
    }
    return true;
}

// Inherits the factorization's view of the upper triangle alone; whether the lower one mirrors it
// is for isSymmetric to tell.
bool SparseMatrix::isPositiveDefinite() const
{
    SparseMatrix l(0);
    return choleskyFactorization(l);
}

bool SparseMatrix::isSymmetric() const
{
    for (int32_t i = 0; i < m_n; ++i) {
        const kr::vector<SparseElement>& r = m_rows[i];
        // Each stored entry is compared with its mirror, a missing one reading as 0. The tolerance
        // is absolute, so a lone entry of 1e-7 passes; the negated comparison makes a NaN fail.
        for (int k = r.size() - 1; k >= 0; --k)
            if (r[k].col != i && !(std::fabs(r[k].value - getElement(r[k].col, i)) < 1e-6))
                return false;
    }
    return true;
}

bool SparseMatrix::isMMatrix() const
{
    if (m_n < 1)
        return false;
    bool strict = false;
    for (int32_t i = 0; i < m_n; ++i) {
        const kr::vector<SparseElement>& r = m_rows[i];
        // A row without entries neither fails the test nor counts as strict.
        if (r.empty())
            continue;
        double sum = 0.0;
        for (const SparseElement& e : r) {
            // Both comparisons are negated so that a NaN is rejected.
            if (e.col == i ? !(e.value > 0.0) : !(e.value <= 0.0))
                return false;
            sum += e.value;
        }
        if (sum < 0.0)
            return false;
        // A row 2, -1, -1 sums to 0 and is allowed, but at least one row such as 2, -1 with a
        // positive sum is needed for the result to be true.
        if (sum > 0.0)
            strict = true;
    }
    return strict;
}

// out must already have n elements and must not be v, since later rows still read v after out[i]
// is written.
void SparseMatrix::getMatrixTimesVector(const NVector& v, NVector& out) const
{
    for (int32_t i = 0; i < m_n; ++i) {
        double s = 0.0;
        for (const SparseElement& e : m_rows[i])
            s += e.value * v[e.col];
        out[i] = s;
    }
}

// out may be b, whose element i is read just before out[i] is written, but not x.
void SparseMatrix::getVectorMinusMatrixTimesVector(const NVector& b, const NVector& x, NVector& out) const
{
    for (int32_t i = 0; i < m_n; ++i) {
        double s = 0.0;
        for (const SparseElement& e : m_rows[i])
            s += e.value * x[e.col];
        out[i] = b[i] - s;
    }
}

// Forms each element of A v as it is needed, so no temporary vector is made.
double SparseMatrix::vectorDotMatrixTimesVector(const NVector& u, const NVector& v) const
{
    double total = 0.0;
    for (int32_t i = 0; i < m_n; ++i) {
        double s = 0.0;
        for (const SparseElement& e : m_rows[i])
            s += e.value * v[e.col];
        total += u[i] * s;
    }
    return total;
}

// Writes the dense matrix as nested brace lists, n * n numbers, with absent entries as zeros.
krString::CString SparseMatrix::toMmaString() const
{
    std::string s = "{\n";
    char buf[64];
    for (int32_t i = 0; i < m_n; ++i) {
        s += "{";
        for (int32_t j = 0; j < m_n; ++j) {
            std::snprintf(buf, sizeof buf, "%.10f", getElement(i, j));
            s += buf;
            if (j + 1 < m_n)
                s += ",";
        }
        s += i + 1 < m_n ? "},\n" : "}\n";
    }
    s += "}";
    return krString::CString(s.c_str());
}

void SparseMatrix::dumpRowLengths() const
{
    std::map<int, int> counts;
    for (int32_t i = 0; i < m_n; ++i)
        ++counts[m_rows[i].size()];
    std::printf("  total rows: %d", int(m_n));
    // The map hands out the lengths in ascending order. No newline is printed, hence the explicit
    // flush afterwards.
    for (const auto& c : counts)
        std::printf("  length %d: %d rows", c.first, c.second);
    std::fflush(stdout);
}

std::ostream& operator<<(std::ostream& os, const SparseMatrix& m)
{
    os << "SparseMatrix{";
    char buf[64];
    for (int32_t i = 0; i < m.size(); ++i) {
        os << "\n";
        for (int32_t j = 0; j < m.size(); ++j) {
            const double v = m.getElement(i, j);
            std::snprintf(buf, sizeof buf, "%.10f", v);
            // The extra space before a non-negative number stands in for the minus sign, so the
            // columns line up.
            os << (v < 0.0 ? " " : "  ") << buf;
        }
    }
    os << "\n}";
    return os;
}

// ---------------------------------------------------------------------------
// NVector

NVector::NVector(int32_t n) : m_n(n > 0 ? n : 0), m_data(m_n > 0 ? new double[size_t(m_n)]() : nullptr) {}

NVector::NVector(const NVector& other) : m_n(0), m_data(nullptr) { *this = other; }

NVector& NVector::operator=(const NVector& other)
{
    if (this == &other)
        return *this;
    // Storage is replaced only when the lengths differ, so between equal vectors a pointer from
    // data() stays valid.
    if (m_n != other.m_n) {
        delete[] m_data;
        m_n = other.m_n;
        m_data = m_n > 0 ? new double[size_t(m_n)] : nullptr;
    }
    for (int32_t i = 0; i < m_n; ++i)
        m_data[i] = other.m_data[i];
    return *this;
}

NVector::~NVector() { delete[] m_data; }

// v needs at least as many elements as this vector. The direction of the sum is part of the
// result, since rounding depends on the order.
double NVector::dot(const NVector& v) const
{
    double s = 0.0;
    for (int32_t i = m_n - 1; i >= 0; --i)
        s += m_data[i] * v.m_data[i];
    return s;
}

// std::fmax returns the other operand when one is NaN, so NaN elements do not show in the result.
// An empty vector gives 0.
double NVector::infinityNorm() const
{
    double m = 0.0;
    for (int32_t i = 0; i < m_n; ++i)
        m = std::fmax(m, std::fabs(m_data[i]));
    return m;
}

void NVector::setToVectorPlusScalarTimesVector(const NVector& a, double s, const NVector& b)
{
    // Element i is read and written in the same step and no other is touched, which is what lets
    // this vector be a or b.
    for (int32_t i = m_n - 1; i >= 0; --i)
        m_data[i] = a.m_data[i] + s * b.m_data[i];
}

std::ostream& operator<<(std::ostream& os, const NVector& v)
{
    os << "(";
    for (int32_t i = 0; i < v.size(); ++i)
        os << v[i] << " ";
    os << ")";
    return os;
}

// ---------------------------------------------------------------------------
// Preconditioners

Preconditioner::~Preconditioner() = default;

// Takes a snapshot of the diagonal, so later changes to the matrix are not seen. Each diagonal
// entry must be present and non-zero, as a missing one reads as 0.0 and is divided by.
DiagonalPreconditioner::DiagonalPreconditioner(const SparseMatrix& a) : m_inverseDiagonal(a.size())
{
    for (int32_t i = 0; i < a.size(); ++i)
        m_inverseDiagonal[i] = 1.0 / a.getElement(i, i);
}

DiagonalPreconditioner::~DiagonalPreconditioner() = default;

void DiagonalPreconditioner::applyInverse(const NVector& r, NVector& z) const
{
    for (int32_t i = 0; i < r.size(); ++i)
        z[i] = m_inverseDiagonal[i] * r[i];
}

// Copies the upper triangle, indexes it by column, eliminates row by row in place, collects L as
// the transpose of U, and packs both. For rows (4, 2) and (2, 5), row 0 becomes 2, 1; row 1
// becomes 5 - 1 * 1 = 4, whose root 2 is its pivot.
IncompleteCholeskyPreconditioner::IncompleteCholeskyPreconditioner(const SparseMatrix& a)
    : m_lower(a.size()), m_upper(a.size())
{
    const int32_t n = a.size();
    a.getUpperTriangular(m_upper);
    // For every column i the rows k < i holding an entry there, ascending,
    // with the entry's place in row k: the update of row i visits only the
    // k whose U(k, i) is not zero (the others subtract nothing).
    const size_t count = size_t(n > 0 ? n : 0);
    // Counts are stored one place up so that the running sum turns them into offsets: 0, 1 and 2
    // entries in columns 0 to 2 give 0, 0, 1, 3, and column i occupies colStart[i] up to
    // colStart[i + 1].
    std::vector<int32_t> colStart(count + 1, 0);
    for (int32_t k = 0; k < n; ++k)
        for (const SparseElement& e : m_upper.m_rows[k])
            if (e.col > k)
                ++colStart[size_t(e.col) + 1];
    for (size_t i = 0; i < count; ++i)
        colStart[i + 1] += colStart[i];
    const size_t entries = static_cast<size_t>(colStart[count]);
    std::vector<int32_t> colRow(entries), colPlace(entries);
    // A moving write position per column; colStart itself must survive for the elimination below.
    std::vector<int32_t> fill(colStart.begin(), colStart.end() - 1);
    for (int32_t k = 0; k < n; ++k) {
        const kr::vector<SparseElement>& r = m_upper.m_rows[k];
        for (int32_t p = 0; p < r.size(); ++p)
            if (r[p].col > k) {
                const int32_t at = fill[size_t(r[p].col)]++;
                colRow[size_t(at)] = k;
                colPlace[size_t(at)] = p;
            }
    }
    // Place of each column in the row being factored, -1 elsewhere.
    std::vector<int32_t> where(count, -1);
    m_pivot.setSize(n > 0 ? n : 0);
    for (int32_t i = 0; i < n; ++i) {
        kr::vector<SparseElement>& row = m_upper.m_rows[i];
        for (int32_t p = 0; p < row.size(); ++p)
            where[size_t(row[p].col)] = p;
        // Rows k < i are already finished, so rk holds final values of U. Each entry j of row i
        // loses U(k, j) * U(k, i); for j = i that is the square taken off the pivot.
        for (int32_t c = colStart[size_t(i)]; c < colStart[size_t(i) + 1]; ++c) {
            const kr::vector<SparseElement>& rk = m_upper.m_rows[colRow[size_t(c)]];
            const double ak = rk[colPlace[size_t(c)]].value;
            for (const SparseElement& u : rk) {
                const int32_t w = where[size_t(u.col)];
                // No fill: only entries row i holds, and never exact zeros.
                if (w >= 0 && row[w].value != 0.0)
                    row[w].value -= u.value * ak;
            }
        }
        // Clearing only the places this row set costs the row's length instead of n.
        for (const SparseElement& e : row)
            where[size_t(e.col)] = -1;
        double d = 0.0;
        // The row must hold its diagonal entry, still positive after the updates, because the rest
        // of the row is divided by its root.
        for (SparseElement& e : row) {
            if (e.col == i) {
                e.value = std::sqrt(e.value);
                d = e.value;
                break;
            }
        }
        // A separate pass, since the diagonal entry may stand anywhere in the row and its root has
        // to be known first.
        for (SparseElement& e : row)
            if (e.col != i)
                e.value /= d;
        // Row i of U is column i of L; rows of L grow by ascending column.
        for (const SparseElement& e : row) {
            SparseElement l;
            l.col = i;
            l.value = e.value;
            m_lower.m_rows[e.col].push_back(l);
        }
        m_pivot[i] = d;
    }
    // The substitutions divide by the pivot and subtract the rest.
    auto packOffDiagonal = [n](const SparseMatrix& m, SparsePackedRows& out) {
        out.start.clear();
        out.col.clear();
        out.value.clear();
        out.start.push_back(0);
        for (int32_t i = 0; i < n; ++i) {
            for (const SparseElement& e : m.row(i))
                if (e.col != i && e.value != 0.0) {
                    out.col.push_back(e.col);
                    out.value.push_back(e.value);
                }
            // One offset closes each row, n + 1 in all; a row without off-diagonal entries repeats
            // the previous offset.
            out.start.push_back(out.col.size());
        }
    };
    packOffDiagonal(m_lower, m_lowerPacked);
    packOffDiagonal(m_upper, m_upperPacked);
}

IncompleteCholeskyPreconditioner::~IncompleteCholeskyPreconditioner() = default;

// Solves L y = r and then U z = y, with y kept in z. With the factor 2, 1 / 2 of the matrix (4,
// 2), (2, 5) and r = (4, 6), y = (2, 2) and z = (0.5, 1), and the matrix times z gives r again.
void IncompleteCholeskyPreconditioner::applyInverse(const NVector& r, NVector& z) const
{
    const int32_t n = r.size();
    const int32_t* start = m_lowerPacked.start.data();
    const int32_t* col = m_lowerPacked.col.data();
    const double* value = m_lowerPacked.value.data();
    const double* pivot = m_pivot.data();
    double* out = z.data();
    // Ascending order is required: row i of L refers only to columns below i, whose results are
    // already in out.
    for (int32_t i = 0; i < n; ++i) {
        double v = r[i];
        for (int32_t e = start[i]; e < start[i + 1]; ++e)
            v -= out[col[e]] * value[e];
        out[i] = v / pivot[i];
    }
    start = m_upperPacked.start.data();
    col = m_upperPacked.col.data();
    value = m_upperPacked.value.data();
    // Descending for the same reason, as row i of U refers only to columns above i.
    for (int32_t i = n - 1; i >= 0; --i) {
        double v = out[i];
        for (int32_t e = start[i]; e < start[i + 1]; ++e)
            v -= out[col[e]] * value[e];
        out[i] = v / pivot[i];
    }
}

// ---------------------------------------------------------------------------
// SparsePackedRows

void SparsePackedRows::pack(const SparseMatrix& m)
{
    // Clearing first lets the same object be packed again after the matrix has changed.
    start.clear();
    col.clear();
    value.clear();
    start.reserve(m.size() + 1);
    start.push_back(0);
    for (int32_t i = 0; i < m.size(); ++i) {
        for (const SparseElement& e : m.row(i))
            if (e.value != 0.0) {
                col.push_back(e.col);
                value.push_back(e.value);
            }
        start.push_back(col.size());
    }
}

void SparsePackedRows::times(const double* v, double* out) const
{
    // Before any pack, start is empty and n is -1, so the loop does not run.
    const int32_t n = start.size() - 1;
    for (int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (int32_t e = start[i]; e < start[i + 1]; ++e)
            s += value[e] * v[col[e]];
        out[i] = s;
    }
}

void SparsePackedRows::minusTimes(const double* b, const double* x, double* out) const
{
    const int32_t n = start.size() - 1;
    for (int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (int32_t e = start[i]; e < start[i + 1]; ++e)
            s += value[e] * x[col[e]];
        out[i] = b[i] - s;
    }
}

// ---------------------------------------------------------------------------
// ConjugateGradient

ConjugateGradient::ConjugateGradient(int32_t n)
    : m_iteration(0),
      m_a(n),
      m_b(n),
      m_x(n),
      m_p(n),
      m_r(n),
      m_q(n),
      m_z(n),
      m_rho(0.0),
      m_bb(0.0),
      m_rr(0.0),
      m_preconditioner(nullptr),
      m_packedStale(true),
      m_inverseDiagonal(nullptr)
{
}

// The solver owns the preconditioner that its init methods allocate.
ConjugateGradient::~ConjugateGradient() { delete m_preconditioner; }

// Only a call of A() sets the flag. A reference kept from an earlier call and written to after
// packing goes unnoticed, so changes need a fresh A().
void ConjugateGradient::packIfStale()
{
    if (!m_packedStale)
        return;
    m_packed.pack(m_a);
    m_packedStale = false;
}

void ConjugateGradient::initDiagonalPreconditioner()
{
    delete m_preconditioner;
    DiagonalPreconditioner* d = new DiagonalPreconditioner(m_a);
    m_preconditioner = d;
    // Points into the vector owned by the new preconditioner and is valid only as long as that
    // object lives.
    m_inverseDiagonal = d->m_inverseDiagonal.data();
}

void ConjugateGradient::initIncompleteCholeskyPreconditioner()
{
    delete m_preconditioner;
    m_preconditioner = new IncompleteCholeskyPreconditioner(m_a);
    // The old pointer led into the deleted object, and iterate tests it before m_preconditioner,
    // so it has to be reset here.
    m_inverseDiagonal = nullptr;
}

// Sets r = b - A x0, takes the preconditioned residual as first direction p, and rho = r.p. b and
// x0 need the matrix's size, because the assignments adopt the length of their source. A
// preconditioner has to be made before this call to shape the first direction.
void ConjugateGradient::initialize(const NVector& b, const NVector& x0)
{
    packIfStale();
    m_b = b;
    m_x = x0;
    if (m_a.size() > 0)
        m_packed.minusTimes(m_b.data(), m_x.data(), m_r.data());
    if (m_preconditioner)
        m_preconditioner->applyInverse(m_r, m_p);
    else
        m_p = m_r;
    m_rho = m_r.dot(m_p);
    m_rr = m_r.dot(m_r);
    m_bb = m_b.dot(m_b);
    m_iteration = 0;
    // A (nearly) zero right-hand side makes the convergence test absolute.
    if (m_bb < krLinear::epsilonTol)
        m_bb = 1.0;
}

// The vector steps are folded into few passes; every sum still runs from
// the last index down, as NVector::dot does, so results match step by step.
ConjugateGradient::Status ConjugateGradient::iterate(double tol, double eps)
{
    const int32_t n = m_a.size();
    // At most n calls take a step. With n = 3 the fourth returns IterationLimit, ahead of the
    // convergence test, and getIteration then gives 4.
    if (++m_iteration > n)
        return Status(IterationLimit);
    // Compares squares, which saves the roots: with tol = 1e-3 and m_bb = 4 it stops at m_rr <=
    // 4e-6. The residual tested is the one left by the previous step, so convergence is reported
    // by the call after it.
    if (tol * tol * m_bb >= m_rr)
        return Status(Converged);
    // Has to come before the pointers are taken, since packing may move the arrays.
    packIfStale();
    double* x = m_x.data();
    double* p = m_p.data();
    double* r = m_r.data();
    double* q = m_q.data();
    double* z = m_z.data();
    const int32_t* start = m_packed.start.data();
    const int32_t* col = m_packed.col.data();
    const double* value = m_packed.value.data();
    // q = A p, h = p.q
    double h = 0.0;
    for (int32_t i = n - 1; i >= 0; --i) {
        double s = 0.0;
        for (int32_t e = start[i]; e < start[i + 1]; ++e)
            s += value[e] * p[col[e]];
        q[i] = s;
        h += p[i] * s;
    }
    // From the second iteration on x stays as it was. On the first, the step along p is still
    // taken below before the same status is returned.
    if (h < 0.0 && m_iteration > 1)
        return Status(NegativeCurvature);
    // Guards the division by h that follows.
    if (std::fabs(h) < eps)
        return Status(ZeroCurvature);
    // The step length that minimizes along p. For the 1 by 1 system 4 x = 8 from x = 0 without a
    // preconditioner, r = p = 8, rho = 64 and h = 8 * 32 = 256, so alpha = 0.25 and x = 2 is
    // exact.
    const double alpha = m_rho / h;
    double rr = 0.0;
    if (h < 0.0 || m_iteration % 50 == 0) {
        // x is completed in a pass of its own, because the true residual needs all of its
        // elements.
        for (int32_t i = n - 1; i >= 0; --i)
            x[i] = x[i] + alpha * p[i];
        if (h < 0.0)
            return Status(NegativeCurvature);
        // Every 50th step the true residual replaces the updated one, against drift.
        m_packed.minusTimes(m_b.data(), x, r);
        for (int32_t i = n - 1; i >= 0; --i)
            rr += r[i] * r[i];
    } else {
        const double minusAlpha = -alpha;
        for (int32_t i = n - 1; i >= 0; --i) {
            x[i] = x[i] + alpha * p[i];
            r[i] = r[i] + minusAlpha * q[i];
            rr += r[i] * r[i];
        }
    }
    m_rr = rr;
    // Guards the division by m_rho below. x and m_rr already contain this step.
    if (std::fabs(m_rho) < eps)
        return Status(ZeroRho);
    double rho;
    // The three branches differ only in how z and rho = r.z are obtained. m_rho still holds the
    // previous value here, so rho / m_rho is the weight of the old direction in the new p.
    if (m_inverseDiagonal) {
        rho = 0.0;
        for (int32_t i = n - 1; i >= 0; --i) {
            z[i] = m_inverseDiagonal[i] * r[i];
            rho += r[i] * z[i];
        }
        m_p.setToVectorPlusScalarTimesVector(m_z, rho / m_rho, m_p);
    } else if (m_preconditioner) {
        m_preconditioner->applyInverse(m_r, m_z);
        rho = m_r.dot(m_z);
        m_p.setToVectorPlusScalarTimesVector(m_z, rho / m_rho, m_p);
    } else {
        rho = m_rr;
        m_p.setToVectorPlusScalarTimesVector(m_r, rho / m_rho, m_p);
    }
    // Replaced only after p is updated, as the ratio needs both values.
    m_rho = rho;
    return Status(Running);
}

// The relative residual norm that iterate holds against tol, without the squares. When initialize
// has set m_bb to 1 it is the plain norm.
double ConjugateGradient::getConvergenceValue() const { return std::sqrt(m_rr) / std::sqrt(m_bb); }

// Computes b - A x afresh from the matrix rows instead of using m_r, so drift in the updated
// residual does not enter. Each call allocates a vector and costs a full product.
double ConjugateGradient::getResidualInfinityNorm() const
{
    NVector r(m_a.size());
    m_a.getVectorMinusMatrixTimesVector(m_b, m_x, r);
    return r.infinityNorm();
}

}  // namespace krGeom
