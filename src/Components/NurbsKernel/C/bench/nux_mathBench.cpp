// Vector, matrix and root-finding helpers side by side with Eigen (or a plain
// loop) on the same inputs. The Eigen side is used as its users would at
// their best with sizes known only at run time, as the kernel's are:
// decompositions and solvers are made once and recomputed in place, so no
// peer pays for an allocation the kernel does not make.
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <unsupported/Eigen/Polynomials>

#include <cmath>
#include <vector>

namespace {

// Entry i is sin(seed + 0.37 * i), so the values are the same in every run and stay within [-1,
// 1]. For example, data(3, 1) gives about 0.841, 0.980 and 0.986. Both sides of a pair must pass
// the same seeds, or they would no longer work on the same numbers.
std::vector<double> data(int n, double seed) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = std::sin(seed + 0.37 * i);
    return v;
}

// ---- vectors ---------------------------------------------------------------

void BM_nux_dot(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    auto a = data(n, 1), b = data(n, 2);
    for (auto _ : st) {
        // Handing the pointer over makes the compiler assume that the buffer may have changed.
        // Without it, the dot product could be computed once and moved out of the loop.
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(nux_v_dot(a.data(), b.data(), n));
    }
}
void BM_eigen_dot(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    auto a = data(n, 1), b = data(n, 2);
    // The maps view the vectors' storage without copying it, so a and b must outlive them and must
    // not be resized.
    Eigen::Map<Eigen::VectorXd> A(a.data(), n), B(b.data(), n);
    for (auto _ : st) {
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(A.dot(B));
    }
}
BENCHMARK(BM_nux_dot)->Arg(3)->Arg(64);
BENCHMARK(BM_eigen_dot)->Arg(3)->Arg(64);

void BM_nux_aApbB(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    auto a = data(n, 1), b = data(n, 2), c = data(n, 3);
    for (auto _ : st) {
        // The minus sign of the peer's 0.5 * A - 1.5 * B is carried by the second factor here;
        // change the factors on both sides together.
        nux_V_aApbB(0.5, a.data(), -1.5, b.data(), c.data(), n);
        benchmark::DoNotOptimize(c.data());
        // Forces the stores into c to count as observed, so the compiler cannot drop writes that
        // the next pass overwrites.
        benchmark::ClobberMemory();
    }
}
void BM_eigen_aApbB(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    auto a = data(n, 1), b = data(n, 2), c = data(n, 3);
    Eigen::Map<Eigen::VectorXd> A(a.data(), n), B(b.data(), n), C(c.data(), n);
    for (auto _ : st) {
        // Eigen evaluates the whole expression in one pass straight into c, with no temporary
        // vector.
        C = 0.5 * A - 1.5 * B;
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_nux_aApbB)->Arg(3)->Arg(64);
BENCHMARK(BM_eigen_aApbB)->Arg(3)->Arg(64);

void BM_nux_norm3(benchmark::State &st) {
    double v[3] = {0.3, -1.2, 2.5};
    for (auto _ : st) {
        benchmark::DoNotOptimize(v);
        // Each pass needs a new copy because the vector is normalised in place. Reusing u would
        // time a vector already of unit length after the first pass, instead of one of length
        // about 2.79. The peer pays for the same copy.
        double u[3] = {v[0], v[1], v[2]};
        benchmark::DoNotOptimize(nux_V_norm(u, 3));
        benchmark::DoNotOptimize(u);
    }
}
void BM_eigen_norm3(benchmark::State &st) {
    Eigen::Vector3d v(0.3, -1.2, 2.5);
    for (auto _ : st) {
        benchmark::DoNotOptimize(v);
        Eigen::Vector3d u = v;
        u.normalize();
        benchmark::DoNotOptimize(u);
    }
}
BENCHMARK(BM_nux_norm3);
BENCHMARK(BM_eigen_norm3);

void BM_nux_cross(benchmark::State &st) {
    double a[3] = {0.3, -1.2, 2.5}, b[3] = {1.1, 0.4, -0.7}, c[3];
    for (auto _ : st) {
        benchmark::DoNotOptimize(a);
        nux_V_AxB(a, b, c);
        benchmark::DoNotOptimize(c);
    }
}
void BM_eigen_cross(benchmark::State &st) {
    Eigen::Vector3d a(0.3, -1.2, 2.5), b(1.1, 0.4, -0.7);
    for (auto _ : st) {
        benchmark::DoNotOptimize(a);
        // The fixed-size cross product is inlined, so with both operands known it could be folded
        // to the constant (-0.16, 2.96, 1.44).
        benchmark::DoNotOptimize(b);
        Eigen::Vector3d c = a.cross(b);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_nux_cross);
BENCHMARK(BM_eigen_cross);

// ---- matrices --------------------------------------------------------------

struct Dense {
    int n;
    // The n * n entries stored row by row: entry (i, j) is at i * n + j.
    std::vector<double> block;
    // Row pointers into block, the form in which the kernel's routines take a matrix. A copied
    // Dense would still point into the original's block, so construct each one where it is used.
    std::vector<double *> rows;
    // The untouched values that fill() copies back; nothing writes here after the constructor.
    std::vector<double> source;
    explicit Dense(int n_)
        : n(n_), block(static_cast<size_t>(n_ * n_)), rows(static_cast<size_t>(n_)),
          source(static_cast<size_t>(n_ * n_)) {
        nux_M_init(rows.data(), block.data(), n, n);
        // The sines lie in [-1, 1], so each diagonal entry is at least n while the others in its
        // row add up to at most n - 1 in size. The matrix is therefore strictly diagonally
        // dominant and invertible for any n from 1 up. With n = 4, entry (0, 0) is 5 + sin(1),
        // about 5.84.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                source[static_cast<size_t>(i * n + j)] = (i == j ? n + 1.0 : 0.0) + std::sin(1.0 + i * n + j);
        fill();
    }
    // Restores the matrix (and the row order) that a solve overwrote.
    void fill() {
        // Both vectors have the same size, so this copies into the existing storage and allocates
        // nothing inside the timed loops.
        block = source;
        // Pivoting can leave the pointers swapped; without this step the restored values would be
        // read as a matrix with permuted rows.
        nux_M_init(rows.data(), block.data(), n, n);
    }
};

// Has to use the same formula as the Dense constructor, or the two sides would solve different
// problems. Eigen stores by columns, but filling through M(i, j) gives the same matrix regardless
// of layout.
Eigen::MatrixXd eigen_fill(int n) {
    Eigen::MatrixXd M(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) M(i, j) = (i == j ? n + 1.0 : 0.0) + std::sin(1.0 + i * n + j);
    return M;
}

void BM_nux_M_inv(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    Dense A(n), B(n);
    double det;
    for (auto _ : st) {
        A.fill(); // inversion destroys its input
        benchmark::DoNotOptimize(nux_M_inv(A.rows.data(), n, B.rows.data(), &det));
        benchmark::DoNotOptimize(B.block.data());
    }
}
// Peer: Eigen's LU with partial pivoting (the decomposition its inverse()
// uses for dynamic sizes), reused; compute() copies M as the kernel's
// refill does.
void BM_eigen_inverse(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    Eigen::MatrixXd M = eigen_fill(n), R(n, n);
    // Giving the size here reserves the storage up front, so compute() in the loop has nothing to
    // allocate.
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(n);
    for (auto _ : st) {
        lu.compute(M);
        R = lu.inverse();
        benchmark::DoNotOptimize(R.data());
    }
}
BENCHMARK(BM_nux_M_inv)->Arg(4)->Arg(8);
BENCHMARK(BM_eigen_inverse)->Arg(4)->Arg(8);

void BM_nux_M_mult(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    Dense A(n), B(n), C(n);
    A.fill();
    B.fill();
    for (auto _ : st) {
        nux_M_mult(A.rows.data(), B.rows.data(), C.rows.data(), n, n, n);
        benchmark::DoNotOptimize(C.block.data());
        benchmark::ClobberMemory();
    }
}
void BM_eigen_mult(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    Eigen::MatrixXd A = eigen_fill(n), B = eigen_fill(n), C(n, n);
    for (auto _ : st) {
        // noalias() lets the product be written directly into C. Without it Eigen would first
        // build a temporary, in case C shared storage with an operand, which it does not here.
        C.noalias() = A * B;
        benchmark::DoNotOptimize(C.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_nux_M_mult)->Arg(4)->Arg(16);
BENCHMARK(BM_eigen_mult)->Arg(4)->Arg(16);

void BM_nux_slv_nxn(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    Dense A(n);
    std::vector<double> B(static_cast<size_t>(n)), X(static_cast<size_t>(n));
    for (auto _ : st) {
        A.fill();
        // The right-hand side 1, 2, ..., n is written again on each pass, so a solver that works
        // in place cannot affect the next one. The peer builds the same vector once, since solve()
        // leaves b alone.
        for (int i = 0; i < n; ++i) B[i] = i + 1.0;
        benchmark::DoNotOptimize(nux_slv_nxn(A.rows.data(), B.data(), X.data(), n));
        benchmark::DoNotOptimize(X.data());
    }
}
void BM_eigen_partialPivLu(benchmark::State &st) {
    int n = static_cast<int>(st.range(0));
    Eigen::MatrixXd M = eigen_fill(n);
    Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(n, 1.0, n), x(n);
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(n); // reused; compute() copies M
    for (auto _ : st) {
        lu.compute(M);
        x = lu.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_nux_slv_nxn)->Arg(4)->Arg(16);
BENCHMARK(BM_eigen_partialPivLu)->Arg(4)->Arg(16);

void BM_nux_eigen_jacobi3(benchmark::State &st) {
    Dense A(3), V(3);
    // Symmetric, as a Jacobi eigenvalue method requires; the peer's matrix lists the same nine
    // values.
    const double s[9] = {4, 1, 2, 1, 3, 0.5, 2, 0.5, 5};
    int flag;
    for (auto _ : st) {
        // Loads the block directly because fill() would bring back the constructor's sine matrix
        // instead of s.
        for (int i = 0; i < 9; ++i) A.block[i] = s[i];
        nux_M_eigen_jacobi(A.rows.data(), V.rows.data(), 3, 50, 1e-14, &flag);
        benchmark::DoNotOptimize(V.block.data());
    }
}
void BM_eigen_selfadjoint3(benchmark::State &st) {
    Eigen::Matrix3d A;
    A << 4, 1, 2, 1, 3, 0.5, 2, 0.5, 5;
    // Peer: Eigen's iterative symmetric solver (vectors to full precision,
    // as the kernel's Jacobi sweeps give), one solver object reused.
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es;
    for (auto _ : st) {
        benchmark::DoNotOptimize(A.data());
        es.compute(A);
        benchmark::DoNotOptimize(es.eigenvectors().data());
    }
}
BENCHMARK(BM_nux_eigen_jacobi3);
BENCHMARK(BM_eigen_selfadjoint3);

void BM_nux_H_apply(benchmark::State &st) {
    Dense H(4);
    // The axis has unit length (0.36 + 0.64 = 1), which Eigen's AngleAxis in the peer requires.
    double ax[3] = {0, 0.6, 0.8};
    nux_H_rot(ax, 0.7, H.rows.data());
    double X[3] = {1, 2, 3}, Y[3];
    for (auto _ : st) {
        benchmark::DoNotOptimize(X);
        nux_H_apply(H.rows.data(), X, Y, 3, 3);
        benchmark::DoNotOptimize(Y);
    }
}
void BM_eigen_projective(benchmark::State &st) {
    Eigen::Affine3d T(Eigen::AngleAxisd(0.7, Eigen::Vector3d(0, 0.6, 0.8)));
    // Turning the affine transform into a projective one stops Eigen from assuming a last row of 0
    // 0 0 1, so the peer performs the full 4 x 4 product and the division.
    Eigen::Projective3d P(T);
    Eigen::Vector3d X(1, 2, 3);
    for (auto _ : st) {
        benchmark::DoNotOptimize(X);
        benchmark::DoNotOptimize(P);
        Eigen::Vector4d h = P.matrix() * X.homogeneous();
        // Divides by the fourth coordinate. It is 1 for this pure rotation, and Y comes out at
        // about (0.894, 2.553, 2.585).
        Eigen::Vector3d Y = h.hnormalized();
        benchmark::DoNotOptimize(Y);
    }
}
BENCHMARK(BM_nux_H_apply);
BENCHMARK(BM_eigen_projective);

// ---- roots -----------------------------------------------------------------

void BM_nux_quad_zero(benchmark::State &st) {
    double X[2];
    // With a = 1 and c = 2 this is x^2 - 3x + 2, whose roots are 1 and 2.
    double b = -3.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(nux_quad_zero(1.0, b, 2.0, X));
        benchmark::DoNotOptimize(X);
    }
}
void BM_plain_quadratic(benchmark::State &st) {
    double X[2];
    double b = -3.0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(b);
        // Textbook form without cancellation: q = -(b + sign(b) sqrt(D)) / 2.
        double d = std::sqrt(b * b - 8.0);
        // The root is added with the sign of b, so the two terms never cancel. For b = -3, d is 1
        // and q = -0.5 * (-3 - 1) = 2.
        double q = -0.5 * (b + (b < 0 ? -d : d));
        X[0] = q;
        // The roots multiply to c / a = 2, so the second follows by division: 2 / 2 = 1.
        X[1] = 2.0 / q;
        benchmark::DoNotOptimize(X);
    }
}
BENCHMARK(BM_nux_quad_zero);
BENCHMARK(BM_plain_quadratic);

// Power-basis coefficients of the product of (x - (k + 0.5) / d), k < d: d
// simple roots spread over [0, 1].
std::vector<double> poly_with_roots(int d) {
    std::vector<double> p{1.0};
    for (int k = 0; k < d; ++k) {
        // The roots sit at the middle of d equal cells, 1 / d apart and never on an end of [0, 1].
        // For d = 3 they are 1/6, 1/2 and 5/6.
        double r = (k + 0.5) / d;
        std::vector<double> q(p.size() + 1, 0.0);
        // Multiplies p by (x - r), with p[i] the coefficient of x^i: the x term shifts each
        // coefficient up one place and the -r term stays in place. For d = 2, {1} becomes {-0.25,
        // 1} and then {0.1875, -1, 1}.
        for (size_t i = 0; i < p.size(); ++i) {
            q[i + 1] += p[i];
            q[i] -= r * p[i];
        }
        p = q;
    }
    return p;
}

void BM_nux_ply_zero(benchmark::State &st) {
    int d = static_cast<int>(st.range(0));
    auto C = poly_with_roots(d);
    // A polynomial of degree d has at most d real roots, so this has room for all of them.
    std::vector<double> roots(static_cast<size_t>(d));
    for (auto _ : st) {
        benchmark::DoNotOptimize(nux_ply_zero(C.data(), d, 0, 1, 1, 1, roots.data()));
        benchmark::DoNotOptimize(roots.data());
    }
}
void BM_nux_ply_zero_x(benchmark::State &st) {
    int d = static_cast<int>(st.range(0));
    auto C = poly_with_roots(d);
    std::vector<double> roots(static_cast<size_t>(d));
    for (auto _ : st) {
        // Takes the same polynomial and arguments as the nux_ply_zero run, so the two timings
        // compare directly.
        benchmark::DoNotOptimize(nux_ply_zero_x(C.data(), d, 0, 1, 1, 1, roots.data()));
        benchmark::DoNotOptimize(roots.data());
    }
}
void BM_eigen_PolynomialSolver(benchmark::State &st) {
    int d = static_cast<int>(st.range(0));
    auto C = poly_with_roots(d);
    // The solver expects coefficients from the constant term upwards, the order poly_with_roots
    // returns, and a nonzero leading one, which is 1 here.
    Eigen::VectorXd coeffs = Eigen::Map<Eigen::VectorXd>(C.data(), d + 1);
    // Peer: Eigen's companion-matrix solver (all complex roots, the real ones
    // picked out), one solver and one result vector reused. It does more
    // than the kernel's search in [0, 1]: read the ratio as indicative.
    std::vector<double> real;
    real.reserve(static_cast<size_t>(d));
    Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
    for (auto _ : st) {
        solver.compute(coeffs);
        // clear() keeps the reserved capacity, so collecting up to d roots does not allocate.
        real.clear();
        solver.realRoots(real);
        benchmark::DoNotOptimize(real.data());
    }
}
BENCHMARK(BM_nux_ply_zero)->Arg(3)->Arg(5)->Arg(8);
BENCHMARK(BM_nux_ply_zero_x)->Arg(3)->Arg(5)->Arg(8);
BENCHMARK(BM_eigen_PolynomialSolver)->Arg(3)->Arg(5)->Arg(8);

} // namespace
