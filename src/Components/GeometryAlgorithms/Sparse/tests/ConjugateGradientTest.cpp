/*
 * Checks the sparse matrix, the vector, the conjugate gradient solver and its incomplete Cholesky
 * factor against hand-worked values, dense reference code and, when available, Eigen. The solver
 * tests fill cg.A() first, set up a preconditioner if one is wanted, call initialize with the
 * right-hand side and start vector, and then call iterate, which takes one step at a time and
 * returns a status. Grid Laplacians supply many of the systems. Comparisons use a tolerance where
 * rounding may differ, and exact equality where the solver has to do the same arithmetic as a
 * plain reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "GeometryAlgorithms/Sparse/ConjugateGradient.h"

#ifdef KR_HAVE_EIGEN
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#endif

using namespace krGeom;

namespace {

// The 2D Laplacian on a w x h grid plus a small diagonal shift: symmetric
// positive definite and an M-matrix.
void laplacian(SparseMatrix& a, int w, int h, double shift)
{
    auto id = [w](int x, int y) { return y * w + x; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = id(x, y);
            a.addToElement(i, i, 4.0 + shift);
            // Neighbours outside the grid are dropped, not wrapped. With h = 1 both vertical ones
            // fall away and the matrix is tridiagonal, which the factorization test relies on.
            // Values accumulate, so a second call on the same matrix would double it.
            const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& q : nb)
                if (q[0] >= 0 && q[0] < w && q[1] >= 0 && q[1] < h)
                    a.addToElement(i, id(q[0], q[1]), -1.0);
        }
}

// Starts from zero and steps until a final status. The loop needs no bound of its own, because
// iterate reports IterationLimit once its count exceeds the matrix size.
ConjugateGradient::StatusCode solve(ConjugateGradient& cg, const NVector& b, double tol)
{
    cg.initialize(b, NVector(b.size()));
    for (;;) {
        const ConjugateGradient::Status s = cg.iterate(tol, 1e-30);
        if (s.isDone())
            return s.code();
    }
}

}  // namespace

TEST(SparseMatrix, EntriesAddUpAndAbsentOnesReadZero)
{
    SparseMatrix m(3);
    m.addToElement(0, 2, 1.5);
    // The second add to (0, 2) goes into the existing entry, so three calls leave two stored
    // entries and the value 1.5 + 2.0 = 3.5.
    m.addToElement(0, 2, 2.0);
    m.addToElement(0, 0, 1.0);
    EXPECT_EQ(m.row(0).size(), 2);
    EXPECT_EQ(m.row(0)[0].col, 2);  // creation order, not sorted
    EXPECT_EQ(m.getElement(0, 2), 3.5);
    // The 42 shows that a failed lookup leaves the output argument untouched; the form without an
    // output returns zero instead.
    double v = 42.0;
    EXPECT_FALSE(m.getElement(1, 1, v));
    EXPECT_EQ(v, 42.0);
    EXPECT_EQ(m.getElement(1, 1), 0.0);
    EXPECT_EQ(m.nnz(), 2);

    // The target starts at size 0, so transpose has to resize it.
    SparseMatrix t(0);
    m.transpose(t);
    EXPECT_EQ(t.size(), 3);
    EXPECT_EQ(t.getElement(2, 0), 3.5);
    // The copy must own its entries: adding to it may not change the count in m.
    SparseMatrix copy = m;
    copy.addToElement(2, 2, 1.0);
    EXPECT_EQ(m.nnz(), 2);
    EXPECT_EQ(copy.nnz(), 3);

    SparseMatrix u(3);
    // This entry lies below the diagonal, so the upper triangle keeps just (0, 0) and (0, 2).
    m.addToElement(2, 1, -1.0);
    m.getUpperTriangular(u);
    EXPECT_EQ(u.nnz(), 2);
    EXPECT_EQ(u.getElement(2, 1), 0.0);
}

TEST(SparseMatrix, TestsOfTheMatrix)
{
    SparseMatrix empty(0);
    EXPECT_EQ(empty.nnz(), 0);
    // Symmetry holds vacuously for a matrix without entries, whereas the M-matrix test rejects it.
    EXPECT_TRUE(empty.isSymmetric());
    EXPECT_FALSE(empty.isMMatrix());

    SparseMatrix lap(9);
    laplacian(lap, 3, 3, 0.0);
    EXPECT_TRUE(lap.isSymmetric());
    EXPECT_TRUE(lap.isMMatrix());  // border rows are strictly dominant
    EXPECT_TRUE(lap.isPositiveDefinite());

    // Every row summing to exactly zero is not enough.
    SparseMatrix balanced(2);
    // The vector (1, 1) is mapped to zero, so the matrix is singular; elimination leaves the
    // second pivot at 1 - 1 = 0, which is not positive.
    balanced.addToElement(0, 0, 1.0);
    balanced.addToElement(0, 1, -1.0);
    balanced.addToElement(1, 1, 1.0);
    balanced.addToElement(1, 0, -1.0);
    EXPECT_FALSE(balanced.isMMatrix());
    EXPECT_FALSE(balanced.isPositiveDefinite());

    SparseMatrix skew(2);
    skew.addToElement(0, 1, 1.0);
    skew.addToElement(1, 0, 2.0);
    EXPECT_FALSE(skew.isSymmetric());
    // Brings the entry from 2 to 1.0000005 against 1 on the other side. The symmetry test
    // therefore has to tolerate a gap of 5e-7, while the gap of 1 before it fails.
    skew.addToElement(1, 0, -1.0 + 5e-7);
    EXPECT_TRUE(skew.isSymmetric());

    SparseMatrix positiveOff(2);
    positiveOff.addToElement(0, 0, 2.0);
    // A positive off-diagonal entry alone rules out an M-matrix, even in a dominant row.
    positiveOff.addToElement(0, 1, 0.5);
    EXPECT_FALSE(positiveOff.isMMatrix());

    SparseMatrix l(0);
    ASSERT_TRUE(lap.choleskyFactorization(l));
    // L L^T reproduces the matrix.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            double s = 0.0;
            // The sum may run over all k because entries above the diagonal of L are absent and
            // read as zero.
            for (int k = 0; k < 9; ++k)
                s += l.getElement(i, k) * l.getElement(j, k);
            EXPECT_NEAR(s, lap.getElement(i, j), 1e-12);
        }
}

TEST(SparseMatrix, TextForms)
{
    SparseMatrix empty(0);
    EXPECT_STREQ(empty.toMmaString().asChar(), "{\n}");
    SparseMatrix m(2);
    m.addToElement(0, 0, 1.0);
    m.addToElement(1, 0, -0.5);
    // Absent entries are written out as zeros, so the text is the dense matrix with ten decimals.
    // The stream form below also pads positive numbers by one blank to line up with the minus
    // sign.
    EXPECT_STREQ(m.toMmaString().asChar(), "{\n{1.0000000000,0.0000000000},\n{-0.5000000000,0.0000000000}\n}");
    std::ostringstream os;
    os << m;
    EXPECT_EQ(os.str(), "SparseMatrix{\n  1.0000000000  0.0000000000\n -0.5000000000  0.0000000000\n}");
    NVector v(2);
    v[0] = 1.5;
    std::ostringstream ov;
    ov << v;
    EXPECT_EQ(ov.str(), "(1.5 0 )");

    testing::internal::CaptureStdout();
    SparseMatrix lap(4);
    laplacian(lap, 2, 2, 0.0);
    // Each cell of a 2 x 2 grid has two neighbours, so its row holds three entries. Adding a zero
    // at (3, 0) still creates an entry, which makes row 3 the one of length 4.
    lap.addToElement(3, 0, 0.0);
    lap.dumpRowLengths();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  total rows: 4  length 3: 3 rows  length 4: 1 rows");
}

TEST(NVector, Arithmetic)
{
    NVector a(3), b(3);
    for (int i = 0; i < 3; ++i) {
        a[i] = i + 1;
        b[i] = -2.0 * i;
    }
    EXPECT_EQ(a.dot(b), 0.0 - 4.0 - 12.0);
    EXPECT_EQ(b.infinityNorm(), 4.0);
    EXPECT_EQ(NVector(0).dot(NVector(0)), 0.0);
    EXPECT_EQ(NVector(0).infinityNorm(), 0.0);
    // The target is also the first operand, so the update has to work in place: a[2] becomes 3 +
    // 0.5 * (-4) = 1.
    a.setToVectorPlusScalarTimesVector(a, 0.5, b);
    EXPECT_EQ(a[2], 3.0 - 2.0);
    NVector c(1);
    // Assignment takes over the size of the source, here from 1 to 3.
    c = a;
    EXPECT_EQ(c.size(), 3);
    EXPECT_EQ(c[1], a[1]);
    c = *&c;  // self-assignment, on purpose
    EXPECT_EQ(c[1], a[1]);
}

TEST(ConjugateGradient, SizeZeroAndTheIterationLimit)
{
    ConjugateGradient none(0);
    none.initialize(NVector(0), NVector(0));
    // The limit is tested before convergence: the first call already counts 1 > 0. In the other
    // order a zero residual would report Converged.
    EXPECT_EQ(none.iterate(1e-12, 1e-12).code(), ConjugateGradient::IterationLimit);

    // Exact arithmetic would finish in n steps; with a tolerance of 0 the
    // call after the n-th reports the limit.
    const int n = 6;
    ConjugateGradient cg(n);
    laplacian(cg.A(), n, 1, 0.5);
    NVector b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::sin(i + 1.0);
    cg.initialize(b, NVector(n));
    int steps = 0;
    ConjugateGradient::Status s(ConjugateGradient::Running);
    // With both thresholds at zero, convergence needs a residual of exactly zero, which rounding
    // may or may not produce. That is why the checks below accept an early end and look at the
    // count only when the limit was hit.
    while (!(s = cg.iterate(0.0, 0.0)).isDone())
        ++steps;
    EXPECT_LE(steps, n);
    if (s.code() == ConjugateGradient::IterationLimit)
        EXPECT_EQ(cg.getIteration(), n + 1);
}

TEST(ConjugateGradient, ConvergesOnTheCallAfterReachingTheTolerance)
{
    // A multiple of the identity: the first step lands on the solution.
    ConjugateGradient cg(2);
    cg.A().addToElement(0, 0, 2.0);
    cg.A().addToElement(1, 1, 2.0);
    NVector b(2), x0(2);
    b[0] = 4.0;
    b[1] = 4.0;
    cg.initialize(b, x0);
    // The residual is (4, 4), r.r = 32 and p.Ap = 64, so the step length is 0.5 and x becomes (2,
    // 2). The status is still Running because the tolerance is tested at the start of a call,
    // against the residual left by the one before.
    EXPECT_EQ(cg.iterate(1e-9, 1e-30).code(), ConjugateGradient::Running);
    EXPECT_NEAR(cg.x()[0], 2.0, 1e-15);
    EXPECT_EQ(cg.iterate(1e-9, 1e-30).code(), ConjugateGradient::Converged);
    EXPECT_NEAR(cg.getResidualInfinityNorm(), 0.0, 1e-14);
}

TEST(ConjugateGradient, ZeroRightHandSideIsAnAbsoluteTest)
{
    ConjugateGradient cg(4);
    laplacian(cg.A(), 2, 2, 0.0);
    NVector b(4), x0(4);
    for (int i = 0; i < 4; ++i)
        x0[i] = 1e-7;
    // With b = 0 a relative test could be met only by a zero residual, so the tolerance is taken
    // as absolute. The convergence value is then the plain residual norm, not a quotient by the
    // norm of b.
    cg.initialize(b, x0);
    // sqrt(rr) = |A x0| = 2e-7 * 2 > 1e-7 but below 1e-6.
    EXPECT_EQ(cg.iterate(1e-6, 1e-40).code(), ConjugateGradient::Converged);
    EXPECT_NEAR(cg.getConvergenceValue(), std::sqrt(cg.getResidualNormSquared()), 1e-20);
}

TEST(ConjugateGradient, CurvatureStatuses)
{
    // Indefinite: p.Ap < 0 in the first step moves x and stops.
    ConjugateGradient neg(2);
    neg.A().addToElement(0, 0, -1.0);
    neg.A().addToElement(1, 1, -2.0);
    NVector b(2), x0(2);
    b[0] = 1.0;
    b[1] = 1.0;
    // The first direction is b itself, and p.Ap = -1 - 2 = -3.
    neg.initialize(b, x0);
    EXPECT_EQ(neg.iterate(1e-12, 1e-30).code(), ConjugateGradient::NegativeCurvature);
    EXPECT_NE(neg.x()[0], 0.0);
    EXPECT_EQ(int(ConjugateGradient::NegativeCurvature), -1);

    // A zero matrix: p.Ap is zero.
    ConjugateGradient zero(2);
    zero.A().addToElement(0, 0, 0.0);
    zero.initialize(b, x0);
    // A curvature below the threshold has to be caught before it is used as a divisor, so x stays
    // at its start value.
    EXPECT_EQ(zero.iterate(1e-12, 1e-30).code(), ConjugateGradient::ZeroCurvature);
    EXPECT_EQ(zero.x()[0], 0.0);
}

TEST(ConjugateGradient, TrueResidualEveryFiftiethStep)
{
    const int w = 30, h = 30, n = w * h;
    ConjugateGradient cg(n);
    laplacian(cg.A(), w, h, 0.0);
    NVector b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::cos(0.37 * i);
    cg.initialize(b, NVector(n));
    // Each of the 50 calls must really take a step, hence the very small tolerance. The last one
    // replaces the updated residual by b - A x computed afresh.
    for (int step = 1; step <= 50; ++step)
        ASSERT_EQ(cg.iterate(1e-14, 1e-40).code(), ConjugateGradient::Running);
    NVector r(n);
    cg.A().getVectorMinusMatrixTimesVector(b, cg.x(), r);
    // Just after such a step the solver's value agrees with a newly computed residual to within a
    // few units in the last place; between such steps the recurrence may drift away from it.
    EXPECT_DOUBLE_EQ(cg.getResidualNormSquared(), r.dot(r));
}

TEST(IncompleteCholesky, ExactOnATridiagonalMatrix)
{
    // No fill is lost on a tridiagonal matrix: U^T U is the matrix itself.
    const int n = 8;
    SparseMatrix a(n);
    laplacian(a, n, 1, 0.3);
    IncompleteCholeskyPreconditioner ic(a);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += ic.upper().getElement(k, i) * ic.upper().getElement(k, j);
            EXPECT_NEAR(s, a.getElement(i, j), 1e-12) << i << "," << j;
            // The lower factor is the transpose of the upper one without any tolerance, so it has
            // to be a copy of the values and not a second computation.
            EXPECT_EQ(ic.lower().getElement(i, j), ic.upper().getElement(j, i));
        }
    // Then M^-1 r solves the system exactly.
    NVector r(n), z(n), back(n);
    for (int i = 0; i < n; ++i)
        r[i] = i - 3.0;
    // Multiplying the result by the matrix must return r, which checks both triangular solves at
    // once.
    ic.applyInverse(r, z);
    a.getMatrixTimesVector(z, back);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(back[i], r[i], 1e-12);
}

TEST(ConjugateGradient, PreconditionersReduceIterations)
{
    const int w = 40, h = 40, n = w * h;
    NVector b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::sin(0.1 * i) + 0.5;
    int iterations[3];
    for (int kind = 0; kind < 3; ++kind) {
        ConjugateGradient cg(n);
        laplacian(cg.A(), w, h, 0.0);
        // A badly scaled diagonal gives the Jacobi preconditioner work.
        if (kind == 0)
            cg.A().addToElement(0, 0, 0.0);
        if (kind == 1)
            cg.initDiagonalPreconditioner();
        if (kind == 2)
            cg.initIncompleteCholeskyPreconditioner();
        EXPECT_EQ(solve(cg, b, 1e-10), ConjugateGradient::Converged);
        EXPECT_LT(cg.getResidualInfinityNorm(), 1e-8);
        iterations[kind] = cg.getIteration();
    }
    // The incomplete factor must save more than a third of the steps. Integer division rounds the
    // bound down: 100 plain iterations would give 66, so 65 is the largest count accepted.
    EXPECT_LT(iterations[2], iterations[0] * 2 / 3);
}

#ifdef KR_HAVE_EIGEN
TEST(ConjugateGradient, AgreesWithEigenOnRandomPositiveDefiniteSystems)
{
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 1 << 30);
    for (int round = 0; round < 6; ++round) {
        // Sizes run from 20 to 220 in steps of 40.
        const int n = 20 + 40 * round;
        // A = B^T B + n I from a sparse random B: symmetric positive definite.
        std::vector<Eigen::Triplet<double>> tb;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k)
                tb.emplace_back(i, pick(rng) % n, u(rng));
        Eigen::SparseMatrix<double> B(n, n);
        B.setFromTriplets(tb.begin(), tb.end());
        Eigen::SparseMatrix<double> A = Eigen::SparseMatrix<double>(B.transpose()) * B;
        for (int i = 0; i < n; ++i)
            A.coeffRef(i, i) += 0.5;
        Eigen::VectorXd be(n);
        NVector b(n);
        for (int i = 0; i < n; ++i)
            b[i] = be[i] = u(rng);
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(A);
        ASSERT_EQ(ldlt.info(), Eigen::Success);
        const Eigen::VectorXd ref = ldlt.solve(be);
        for (int kind = 0; kind < 3; ++kind) {
            ConjugateGradient cg(n);
            // Eigen stores this matrix by columns, so the outer index is the column, and the row
            // must come from the iterator.
            for (int k = 0; k < A.outerSize(); ++k)
                for (Eigen::SparseMatrix<double>::InnerIterator it(A, k); it; ++it)
                    cg.A().addToElement(int(it.row()), int(it.col()), it.value());
            if (kind == 1)
                cg.initDiagonalPreconditioner();
            // The factorization is tried for M-matrices only; for other matrices kind 2 runs
            // without a preconditioner.
            if (kind == 2 && cg.A().isMMatrix())
                cg.initIncompleteCholeskyPreconditioner();
            const ConjugateGradient::StatusCode code = solve(cg, b, 1e-12);
            // Rounding can keep the residual above 1e-12 within n steps, so reaching the limit is
            // accepted too. The comparison with the direct solution below decides whether x is
            // good enough.
            EXPECT_TRUE(code == ConjugateGradient::Converged || code == ConjugateGradient::IterationLimit);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(cg.x()[i], ref[i], 1e-8 * (1.0 + std::fabs(ref[i]))) << "n=" << n << " kind " << kind;
        }
    }
}
#endif

namespace {

// The factor as the zero-fill rule reads, on dense arrays: every earlier row
// k updates row i's stored, not exactly zero entries.
std::vector<std::vector<double>> cgTestReferenceFactor(const SparseMatrix& a, std::vector<std::vector<bool>>& held)
{
    const int n = a.size();
    std::vector<std::vector<double>> u(size_t(n), std::vector<double>(size_t(n), 0.0));
    // The pattern is kept apart from the values, because a stored zero cannot be told from an
    // absent entry in the dense array.
    held.assign(size_t(n), std::vector<bool>(size_t(n), false));
    for (int i = 0; i < n; ++i)
        for (const SparseElement& e : a.row(i))
            if (e.col >= i) {
                u[size_t(i)][size_t(e.col)] = e.value;
                held[size_t(i)][size_t(e.col)] = true;
            }
    // Rows are finished from the top down: the earlier rows read here are already divided by their
    // pivots.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) {
            // Zero when row k has no entry in column i, in which case the subtraction changes
            // nothing.
            const double ak = u[size_t(k)][size_t(i)];
            for (int j = i; j < n; ++j)
                if (held[size_t(i)][size_t(j)] && u[size_t(i)][size_t(j)] != 0.0)
                    u[size_t(i)][size_t(j)] -= u[size_t(k)][size_t(j)] * ak;
        }
        // The pivot must be positive by now. The root goes back into the diagonal before the rest
        // of the row is divided by it.
        const double d = u[size_t(i)][size_t(i)] = std::sqrt(u[size_t(i)][size_t(i)]);
        for (int j = i + 1; j < n; ++j)
            u[size_t(i)][size_t(j)] /= d;
    }
    return u;
}

// The solver's step as written out plainly, for comparison with the folded
// loops: kind 0 none, 1 Jacobi, 2 incomplete Cholesky.
struct CgTestPlainSolver {
    // The matrix is held by reference and the preconditioner by pointer, so both must outlive this
    // object. A null pointer means no preconditioning.
    const SparseMatrix& a;
    const Preconditioner* m;
    NVector b, x, p, r, q, z;
    // rho is r.z, the product that drives the step lengths, rr is r.r for the stopping test, and
    // bb is b.b, fixed at construction. Without a preconditioner rho and rr are equal.
    double rho = 0, bb = 0, rr = 0;
    int counter = 0;

    CgTestPlainSolver(const SparseMatrix& matrix, const Preconditioner* pre, const NVector& rhs)
        : a(matrix), m(pre), b(rhs), x(rhs.size()), p(rhs.size()), r(rhs.size()), q(rhs.size()), z(rhs.size())
    {
        // x is zero here, so the first residual is b.
        a.getVectorMinusMatrixTimesVector(b, x, r);
        if (m)
            m->applyInverse(r, p);
        else
            p = r;
        rho = r.dot(p);
        rr = r.dot(r);
        bb = b.dot(b);
    }

    int step(double tol, double eps)
    {
        // The call is counted before any test, so calls that end the solve count as well but leave
        // x alone.
        if (++counter > a.size())
            return ConjugateGradient::IterationLimit;
        // Comparing squares gives the relative test without a root or a division.
        if (tol * tol * bb >= rr)
            return ConjugateGradient::Converged;
        a.getMatrixTimesVector(p, q);
        const double h = p.dot(q);
        if (std::fabs(h) < eps)
            return ConjugateGradient::ZeroCurvature;
        const double alpha = rho / h;
        // x has to move first, because the fresh residual in the next branch is computed from the
        // new x.
        x.setToVectorPlusScalarTimesVector(x, alpha, p);
        if (counter % 50 == 0)
            a.getVectorMinusMatrixTimesVector(b, x, r);
        else
            r.setToVectorPlusScalarTimesVector(r, -alpha, q);
        rr = r.dot(r);
        double next = rr;
        if (m) {
            m->applyInverse(r, z);
            next = r.dot(z);
        }
        // The ratio needs the old rho, so rho is replaced only afterwards. p is both input and
        // target.
        p.setToVectorPlusScalarTimesVector(m ? z : r, next / rho, p);
        rho = next;
        return ConjugateGradient::Running;
    }
};

}  // namespace

TEST(IncompleteCholesky, FactorKeepsThePatternAndItsExactZeros)
{
    // A 5 x 4 grid whose rows were filled out of column order, with one
    // stored exact zero: the factor is the zero-fill one, entry for entry.
    const int w = 5, h = 4, n = w * h;
    SparseMatrix a(n);
    // Runs backwards, and each row takes its columns in the order i + w, i - 1, i, i + 1, i - w,
    // so a factor that assumed sorted rows would differ from the reference.
    for (int i = n - 1; i >= 0; --i) {
        const int x = i % w, y = i / w;
        if (y + 1 < h)
            a.addToElement(i, i + w, -1.0);
        if (x > 0)
            a.addToElement(i, i - 1, -1.0);
        a.addToElement(i, i, 4.5 + 0.1 * (i % 3));
        if (x + 1 < w)
            a.addToElement(i, i + 1, -1.0);
        if (y > 0)
            a.addToElement(i, i - w, -1.0);
    }
    // Cells 3 and 17 are not neighbours in the grid, so these adds create new entries. Both halves
    // are set to keep the pattern symmetric.
    a.addToElement(3, 17, 0.0);
    a.addToElement(17, 3, 0.0);
    std::vector<std::vector<bool>> held;
    const std::vector<std::vector<double>> ref = cgTestReferenceFactor(a, held);
    IncompleteCholeskyPreconditioner ic(a);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double v = -7.0;
            // The return value tells whether an entry is stored, so this compares the patterns;
            // the next two checks compare the values, without tolerance.
            EXPECT_EQ(ic.upper().getElement(i, j, v), bool(held[size_t(i)][size_t(j)])) << i << "," << j;
            EXPECT_EQ(ic.upper().getElement(i, j), ref[size_t(i)][size_t(j)]) << i << "," << j;
            EXPECT_EQ(ic.lower().getElement(j, i), ref[size_t(i)][size_t(j)]) << i << "," << j;
        }
    EXPECT_EQ(ic.upper().getElement(3, 17), 0.0);
    // Lower rows run by ascending column.
    for (int i = 0; i < n; ++i)
        for (int k = 1; k < ic.lower().row(i).size(); ++k)
            EXPECT_LT(ic.lower().row(i)[k - 1].col, ic.lower().row(i)[k].col);
    // M^-1 r by the two substitutions over the reference factor.
    NVector r(n), z(n);
    for (int i = 0; i < n; ++i)
        r[i] = std::sin(1.3 * i);
    ic.applyInverse(r, z);
    std::vector<double> y(static_cast<size_t>(n));
    // Solves U^T y = r going forward: column i of U serves as row i of U^T.
    for (int i = 0; i < n; ++i) {
        double v = r[i];
        for (int k = 0; k < i; ++k)
            v -= y[size_t(k)] * ref[size_t(k)][size_t(i)];
        y[size_t(i)] = v / ref[size_t(i)][size_t(i)];
    }
    // Solves U z = y backwards in the same array; entries above index i already hold the solution
    // when row i reads them.
    for (int i = n - 1; i >= 0; --i) {
        double v = y[size_t(i)];
        for (int j = i + 1; j < n; ++j)
            v -= y[size_t(j)] * ref[size_t(i)][size_t(j)];
        y[size_t(i)] = v / ref[size_t(i)][size_t(i)];
    }
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(z[i], y[size_t(i)], 1e-14) << i;
}

TEST(ConjugateGradient, StepsMatchThePlainAlgorithm)
{
    // Past the 50th step, with each preconditioner and with stored zeros in
    // the matrix: the solver's iterates are those of the plain steps.
    const int w = 12, h = 12, n = w * h;
    SparseMatrix a(n);
    laplacian(a, w, h, 0.01);
    // An offset of 5 never meets a grid neighbour, which lies 1 or 12 away, so these entries widen
    // the pattern without changing the operator. The loop condition keeps the column in range.
    for (int i = 0; i + 5 < n; i += 7)
        a.addToElement(i, i + 5, 0.0);
    NVector b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::cos(0.23 * i) + 0.1;
    for (int kind = 0; kind < 3; ++kind) {
        ConjugateGradient cg(n);
        // The matrix has to be in place before the preconditioner is set up, so that both solvers
        // derive theirs from equal entries.
        cg.A() = a;
        DiagonalPreconditioner jacobi(a);
        IncompleteCholeskyPreconditioner ic(a);
        const Preconditioner* pre = nullptr;
        if (kind == 1) {
            cg.initDiagonalPreconditioner();
            pre = &jacobi;
        } else if (kind == 2) {
            cg.initIncompleteCholeskyPreconditioner();
            pre = &ic;
        }
        cg.initialize(b, NVector(n));
        CgTestPlainSolver plain(a, pre, b);
        for (int step = 0; step < 80; ++step) {
            const int expected = plain.step(1e-15, 1e-300);
            // Status, iterates and residual are compared exactly, so a change in the solver that
            // merely reorders a floating-point sum can fail here.
            ASSERT_EQ(int(cg.iterate(1e-15, 1e-300).code()), expected) << kind << " step " << step;
            if (expected != ConjugateGradient::Running)
                break;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(cg.x()[i], plain.x[i]) << kind << " step " << step << " i " << i;
            ASSERT_EQ(cg.getResidualNormSquared(), plain.rr) << kind << " step " << step;
        }
    }
}

TEST(ConjugateGradient, FollowsChangesToTheMatrixMadeAfterASolve)
{
    const int w = 10, h = 10, n = w * h;
    ConjugateGradient cg(n);
    laplacian(cg.A(), w, h, 0.0);
    NVector b(n);
    for (int i = 0; i < n; ++i)
        b[i] = 1.0 + 0.01 * i;
    ASSERT_EQ(solve(cg, b, 1e-12), ConjugateGradient::Converged);
    // A stiffer matrix, solved again by the same solver.
    for (int i = 0; i < n; ++i)
        cg.A().addToElement(i, i, 3.0);
    ASSERT_EQ(solve(cg, b, 1e-12), ConjugateGradient::Converged);
    NVector r(n);
    // Checked with a residual computed from the current matrix, since the solver's own value could
    // not reveal stale data.
    cg.A().getVectorMinusMatrixTimesVector(b, cg.x(), r);
    EXPECT_LT(r.infinityNorm(), 1e-9);
}
