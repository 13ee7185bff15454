/*
 * Finds the eigenvalues of a small square matrix with Eigen and then builds one vector per
 * eigenvalue with its own repeated multiplication. Matx owns a flat heap array and copies it
 * deeply, while the vector class leaves storage to kr::vector. Both are indexed from a base, so
 * loops that mix them with zero-based arrays have to convert. The results of solve stay in the
 * object until the next call, which clears them first.
 */
#include "StrokeFitting/EigenSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Dense>

namespace TolvaneCM {

EigenSolver::Matx::Matx(int rows, int cols, const double* src, int base)
    : m_data(new double[static_cast<size_t>(rows) * static_cast<size_t>(cols)]), m_rows(rows), m_cols(cols),
      m_base(base)
{
    const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    // A source must hold rows * cols values in row order; without one the matrix starts as zeros.
    if (src)
        std::memcpy(m_data, src, n * sizeof(double));
    else
        std::fill(m_data, m_data + n, 0.0);
}

EigenSolver::Matx::Matx(const Matx& o) : Matx(o.m_rows, o.m_cols, o.m_data, o.m_base) {}

EigenSolver::Matx& EigenSolver::Matx::operator=(const Matx& o)
{
    if (this == &o)
        return *this;
    const size_t n = static_cast<size_t>(o.m_rows) * static_cast<size_t>(o.m_cols);
    // The buffer is kept when the element count matches, even if the shape differs, as between 2 x
    // 3 and 3 x 2.
    if (static_cast<size_t>(m_rows) * static_cast<size_t>(m_cols) != n) {
        delete[] m_data;
        m_data = new double[n];
    }
    if (n)
        std::memcpy(m_data, o.m_data, n * sizeof(double));
    m_rows = o.m_rows;
    m_cols = o.m_cols;
    m_base = o.m_base;
    return *this;
}

EigenSolver::Matx::~Matx() { delete[] m_data; }

EigenSolver::Matx EigenSolver::Matx::operator-(const Matx& o) const
{
    Matx r(*this);
    // Works on the flat arrays, so the other matrix must have the same shape; the result keeps the
    // base of the left operand.
    for (int i = 0; i < m_rows * m_cols; ++i)
        r.m_data[i] -= o.m_data[i];
    return r;
}

EigenSolver::Matx EigenSolver::Matx::operator*(double s) const
{
    Matx r(*this);
    for (int i = 0; i < m_rows * m_cols; ++i)
        r.m_data[i] *= s;
    return r;
}

EigenSolverVec::EigenSolverVec(int n, const double* src)
{
    m_v.resize(n);
    for (int i = 0; i < n; ++i)
        m_v[i] = src ? src[i] : 0.0;
}

double EigenSolverVec::dot(const EigenSolverVec& o) const
{
    double s = 0.0;
    // Stops at the shorter vector, so components without a partner add nothing.
    for (int i = 0; i < m_v.size() && i < o.m_v.size(); ++i)
        s += m_v[i] * o.m_v[i];
    return s;
}

EigenSolverVec EigenSolverVec::operator*(double s) const
{
    EigenSolverVec r(*this);
    for (double& x : r.m_v)
        x *= s;
    return r;
}

double EigenSolverVec::normalize()
{
    const double n = std::sqrt(dot(*this));
    // Written as a negation so that a NaN norm is also turned away and the components stay as they
    // are.
    if (!(n > 1e-10))
        return 0.0;
    for (double& x : m_v)
        x /= n;
    return n;
}

EigenSolver::Vec EigenSolver::multiply(const Matx& m, const Vec& v)
{
    Vec r(m.rows());
    for (int i = 0; i < m.rows(); ++i) {
        double s = 0.0;
        for (int j = 0; j < m.cols(); ++j)
            s += m(i + m.base(), j + m.base()) * v[j + v.base()];
        r[i + r.base()] = s;
    }
    return r;
}

EigenSolver::EigenSolver(const Matx& a) : m_a(a) {}
EigenSolver::~EigenSolver() = default;

bool EigenSolver::solve()
{
    m_result.clear();
    const int n = m_a.rows();
    if (n < 1 || m_a.cols() != n)
        return false;
    Eigen::MatrixXd A(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            A(i, j) = m_a(i + m_a.base(), j + m_a.base());
    if (!A.allFinite())
        return false;
    // Eigenvalues by balancing, Hessenberg reduction and shifted QR.
    Eigen::EigenSolver<Eigen::MatrixXd> es(A, false);
    if (es.info() != Eigen::Success)
        return false;
    kr::vector<double> values;
    // Only the real part is kept, so a complex conjugate pair shows up as the same value twice.
    for (int i = 0; i < n; ++i)
        values.append(es.eigenvalues()[i].real());
    std::sort(values.begin(), values.end(), [](double a, double b) { return a > b; });

    Matx identity(n, n);
    for (int i = 1; i <= n; ++i)
        identity(i, i) = 1.0;
    Vec b(n);
    b[1] = 1.0;
    kr::vector<double> scaled(n, 0.0);
    for (int k = 0; k < values.size(); ++k) {
        const double lambda = values[k];
        // Just the first component is reset; the others carry over from the vector of the previous
        // eigenvalue.
        if (k > 0)
            b[1] = 1.0;
        const Matx M = m_a - identity * lambda;
        // The factor only scales (and for a negative value flips) the vector;
        // a zero eigenvalue would wipe it out, so it counts as 1 there.
        const double factor = lambda != 0.0 ? lambda : 1.0;
        // A start vector in the null space of M iterates to zero, which is no
        // direction at all: start again from one with every component set.
        for (int attempt = 0; attempt < 2; ++attempt) {
            double prevNorm = 0.0;
            for (int pass = 0; pass < 1000; ++pass) {
                // b = M (factor b), in place: the same products as multiply()
                // without two vectors made per pass.
                for (int i = 1; i <= n; ++i)
                    scaled[i - 1] = b[i] * factor;
                for (int i = 1; i <= n; ++i) {
                    double s = 0.0;
                    for (int j = 1; j <= n; ++j)
                        s += M(i - 1 + M.base(), j - 1 + M.base()) * scaled[j - 1];
                    b[i] = s;
                }
                const double norm = b.normalize();
                // Compares norms rather than vectors, because b may flip its sign from pass to
                // pass while its direction has settled. Without convergence the state after 1000
                // passes is used.
                if (pass > 0 && std::fabs(norm - prevNorm) <= 1e-6)
                    break;
                prevNorm = norm;
            }
            if (b.dot(b) > 0.0)
                break;
            // For diag(3, 1) and lambda 3, M is diag(0, -2): the start (1, 0) becomes zero, while
            // the refilled (0.707, 0.707) leads to (0, -1). If the second attempt also ends at
            // zero, as when M is all zeros, this refill is what gets stored.
            for (int i = 1; i <= n; ++i)
                b[i] = 1.0 / std::sqrt(static_cast<double>(n));
        }
        m_result.append(kr::pair<double, Vec>(lambda, b));
    }
    return true;
}

} // namespace TolvaneCM
