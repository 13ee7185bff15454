// Eigenvalues of a small dense real matrix, and for each a unit vector found
// by iteration on the matrix: the ellipse fitter's 3 x 3 solve.
#pragma once

#include "Base/Utility/Pair.h"
#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

// Vector of the eigen solver, indexed from its base (1).
class TOLVANECM_API EigenSolverVec {
public:
    EigenSolverVec() = default;
    explicit EigenSolverVec(int n, const double* src = nullptr);
    double& operator[](int i) { return m_v[i - m_base]; }
    double operator[](int i) const { return m_v[i - m_base]; }
    int size() const { return m_v.size(); }
    int base() const { return m_base; }
    double dot(const EigenSolverVec& o) const;
    EigenSolverVec operator*(double s) const;
    // Divides by the norm when above 1e-10; answers the norm (0 when left).
    double normalize();

private:
    kr::vector<double> m_v;
    int m_base = 1;
};

} // namespace TolvaneCM

KR_DECLARE_RELOCATABLE(TolvaneCM::EigenSolverVec);

namespace TolvaneCM {

class TOLVANECM_API EigenSolver {
public:
    // Row-major dense matrix; element (i, j) at (i - base) * cols + (j - base).
    class TOLVANECM_API Matx {
    public:
        Matx() = default;
        Matx(int rows, int cols, const double* src = nullptr, int base = 1);
        Matx(const Matx& o);
        Matx& operator=(const Matx& o);
        ~Matx();

        double& operator()(int i, int j) { return m_data[(i - m_base) * m_cols + (j - m_base)]; }
        double operator()(int i, int j) const { return m_data[(i - m_base) * m_cols + (j - m_base)]; }
        int rows() const { return m_rows; }
        int cols() const { return m_cols; }
        int base() const { return m_base; }
        Matx operator-(const Matx& o) const;
        Matx operator*(double s) const;

    private:
        double* m_data = nullptr;
        int m_rows = 0;
        int m_cols = 0;
        int m_base = 1;
    };

    using Vec = EigenSolverVec;

    using Result = kr::vector<kr::pair<double, Vec>>;

    explicit EigenSolver(const Matx& a);
    EigenSolver(const EigenSolver&) = default;
    EigenSolver& operator=(const EigenSolver&) = default;
    virtual ~EigenSolver();

    // False when the eigenvalues cannot be found; the result then stays empty.
    bool solve();
    // Descending eigenvalue order.
    const Result& getResult() const { return m_result; }

    static Vec multiply(const Matx& m, const Vec& v);

private:
    Matx m_a;
    Result m_result;
};

} // namespace TolvaneCM
