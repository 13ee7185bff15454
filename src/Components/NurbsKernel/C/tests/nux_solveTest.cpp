// Linear systems, quadratic and polynomial roots, tangent-plane step.
#include "NurbsKernel/C/objects/nux_solve.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "nux_errTestUtil.h"

using nuxtest::ErrorCapture;

namespace {

// Counts what goes through the memory hooks.
struct MemCount {
    // Static because the hooks are plain function pointers with no object argument, so all
    // MemCount objects share these counts and two that overlap would mix theirs.
    static inline int allocs = 0;
    static inline int frees = 0;
    // The count goes up before malloc runs, so a request that malloc refuses is counted as well.
    static void *al(int bytes) {
        ++allocs;
        return std::malloc(static_cast<size_t>(bytes));
    }
    // Takes the address of the caller's pointer so it can be nulled after the free. A pointer that
    // is already null is not counted, which keeps frees comparable with the number of blocks
    // handed out.
    static void dal(void **p, int) {
        if (*p) {
            ++frees;
            std::free(*p);
            *p = nullptr;
        }
    }
    MemCount() {
        allocs = frees = 0;
        nux_mem_init_func(al, dal);
    }
    // Runs at the end of the scope, also when a failed ASSERT leaves the test early, so later
    // tests do not go on counting here.
    ~MemCount() { nux_mem_init_func(nullptr, nullptr); }
};

// Chain of n control points of dimension dim.
struct Chain {
    // The links point into pts and each P points into coords, so neither vector may be resized
    // after construction. A copied Chain would still point into the original's vectors.
    std::vector<NUX_CPOINT> pts;
    std::vector<double> coords;
    int dim;
    Chain(int n, int d) : pts(static_cast<size_t>(n)), coords(static_cast<size_t>(n * d)), dim(d) {
        for (int i = 0; i < n; ++i) {
            pts[i].next = i + 1 < n ? &pts[i + 1] : nullptr;
            pts[i].prev = i > 0 ? &pts[i - 1] : nullptr;
            pts[i].P = &coords[static_cast<size_t>(i * d)];
        }
    }
    // Points lie one after another: with dim 3, at(2, 1) is coords[7]. The indices are not
    // checked.
    double &at(int i, int k) { return coords[static_cast<size_t>(i * dim + k)]; }
};

// ---------------------------------------------------------------------------
// Dense systems

TEST(NuxSolveDense, TwoByTwo) {
    double X[2] = {9, 9};
    // The arguments run row by row with the right side last: x + y = 2 and x - y = 0, hence (1,
    // 1).
    EXPECT_EQ(nux_slv_2x2(X, 1, 1, 2, 1, -1, 0), 1);
    EXPECT_EQ(X[0], 1.0);
    EXPECT_EQ(X[1], 1.0);
    // x + y = 1 and 2x + 2y = 2 describe the same line, so the determinant 1*2 - 1*2 is 0.
    // Although solutions exist, the result is 0 and X is expected to be cleared.
    EXPECT_EQ(nux_slv_2x2(X, 1, 1, 1, 2, 2, 2), 0);
    EXPECT_EQ(X[0], 0.0);
    EXPECT_EQ(X[1], 0.0);
}

TEST(NuxSolveDense, ThreeByThreeByColumns) {
    double R0[3] = {1, 0, 0}, R1[3] = {0, 1, 0}, R2[3] = {0, 0, 1}, B[3] = {1, 2, 3}, X[3], det;
    // Success is 0 here and a singular system gives 1, the reverse of nux_slv_2x2 and nux_slv_nxn.
    // The identity reads the same by rows and by columns, so it cannot show which of the two the
    // solver expects; the next system can.
    EXPECT_EQ(nux_slv_eqn3(R0, R1, R2, B, X, &det), 0);
    EXPECT_EQ(det, 1.0);
    EXPECT_EQ(X[0], 1.0);
    EXPECT_EQ(X[1], 2.0);
    EXPECT_EQ(X[2], 3.0);

    double C0[3] = {2, 1, 0}, C1[3] = {-1, 3, 1}, C2[3] = {0, 1, 4}, want[3] = {0.5, -2, 1.25};
    double rhs[3];
    // Builds the right side as a combination of the columns, giving (3, -4.25, 3). A solver that
    // took C0, C1 and C2 as rows would not return want.
    for (int i = 0; i < 3; ++i) rhs[i] = want[0] * C0[i] + want[1] * C1[i] + want[2] * C2[i];
    EXPECT_EQ(nux_slv_eqn3(C0, C1, C2, rhs, X, &det), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(X[i], want[i], 1e-14);

    double Z[3] = {2, 2, 0};
    // A repeated column makes the determinant exactly 0. X still holds the previous solution, with
    // X[1] near -2, so the zero expected below shows that the failing call cleared it.
    EXPECT_EQ(nux_slv_eqn3(C0, C0, Z, rhs, X, &det), 1);
    EXPECT_EQ(det, 0.0);
    EXPECT_EQ(X[1], 0.0);
}

TEST(NuxSolveDense, GaussianElimination) {
    const int n = 5;
    // The largest entry of the first column, 4, is in the second row, so a solver that picks the
    // largest pivot has to exchange rows at the first step.
    const double a[n][n] = {{2, -1, 0, 3, 1},
                            {4, 1, -2, 0, 0.5},
                            {-1, 3, 5, 2, 0},
                            {0, 0.5, 1, -3, 2},
                            {1, 1, 1, 1, 7}};
    const double want[n] = {1, -2, 0.5, 3, -1};
    double block[n][n], B[n], X[n];
    // The solver takes an array of row pointers, not a contiguous block. It works on the copy in
    // block, and a stays as the source of the right side.
    double *rows[n];
    for (int i = 0; i < n; ++i) {
        rows[i] = block[i];
        B[i] = 0;
        for (int j = 0; j < n; ++j) {
            block[i][j] = a[i][j];
            // Multiplying by the known solution gives the right side, for example B[0] = 2 + 2 + 0
            // + 9 - 1 = 12.
            B[i] += a[i][j] * want[j];
        }
    }
    ASSERT_EQ(nux_slv_nxn(rows, B, X, n), 1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(X[i], want[i], 1e-13);
}

TEST(NuxSolveDense, SingularOrNegligibleRows) {
    double r0[2] = {0, 0}, r1[2] = {1, 2};
    double *rows[2] = {r0, r1};
    double B[2] = {1, 1}, X[2];
    EXPECT_EQ(nux_slv_nxn(rows, B, X, 2), 0);
    EXPECT_EQ(B[0], 1.0); // refused at the first row, before any change
    double s0[2] = {1, 2}, s1[2] = {2, 4};
    double *srows[2] = {s0, s1};
    double C[2] = {1, 2};
    // The second row is twice the first, so elimination leaves a zero pivot. The right side (1, 2)
    // fits the dependency, yet the system is still refused.
    EXPECT_EQ(nux_slv_nxn(srows, C, X, 2), 0);
}

// ---------------------------------------------------------------------------
// Tridiagonal and band systems on control points

TEST(NuxSolveTridiagonal, SolvesEveryCoordinate) {
    const int n = 6, dim = 2;
    double a[n], b[n], c[n], bcopy[n];
    for (int i = 0; i < n; ++i) {
        // a[0] and c[n-1] would lie outside the matrix and are set to 0. In each row b exceeds the
        // sum of the two neighbours, for example 6 against 1.2 + 0.3 in row 2, so no pivot
        // vanishes without row exchanges.
        a[i] = i == 0 ? 0 : 1.0 + 0.1 * i;
        b[i] = bcopy[i] = 4.0 + i;
        c[i] = i == n - 1 ? 0 : 0.5 - 0.1 * i;
    }
    double want[n][dim];
    for (int i = 0; i < n; ++i) {
        want[i][0] = i - 2.5;
        want[i][1] = 0.25 * i * i;
    }
    Chain P(n, dim);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < dim; ++k) {
            double r = bcopy[i] * want[i][k];
            if (i > 0) r += a[i] * want[i - 1][k];
            if (i < n - 1) r += c[i] * want[i + 1][k];
            // The points carry the right side into the solver and the solution out of it, so the
            // comparison below reads the same P.
            P.at(i, k) = r;
        }
    int err = 0;
    ErrorCapture cap;
    nux_slv_tri_diag_cp(n, a, b, c, &P.pts[0], dim, &err);
    EXPECT_EQ(ErrorCapture::calls, 0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < dim; ++k) EXPECT_NEAR(P.at(i, k), want[i][k], 1e-14);
}

TEST(NuxSolveTridiagonal, ZeroPivotIsReported) {
    // The matrix has determinant -2 and could be solved after a row exchange. The expected report
    // shows that the solver takes the diagonal entries as pivots in their given order.
    double a[3] = {0, 1, 1}, b[3] = {0, 2, 2}, c[3] = {1, 1, 0};
    Chain P(3, 1);
    int err = 0;
    ErrorCapture cap;
    nux_slv_tri_diag_cp(3, a, b, c, &P.pts[0], 1, &err);
    // An ASSERT, because the captured arguments checked below mean nothing unless a report was
    // made.
    ASSERT_EQ(ErrorCapture::calls, 1);
    EXPECT_EQ(ErrorCapture::args[0], 9075);
    EXPECT_EQ(ErrorCapture::args[1], 1);
    EXPECT_EQ(ErrorCapture::args[2], 904);
    EXPECT_EQ(ErrorCapture::args[3], 2);
    EXPECT_EQ(ErrorCapture::status, &err);

    // Nothing at all for an empty system.
    nux_slv_tri_diag_cp(0, a, b, c, &P.pts[0], 1, &err);
    EXPECT_EQ(ErrorCapture::calls, 1);
}

TEST(NuxSolveTridiagonal, CyclicSystem) {
    // Three is the smallest size the solver handles. There the two neighbours of a row already
    // fill the whole row, and the corner entries lie next to the ordinary ones.
    for (int n : {3, 4, 7}) {
        const int dim = 3;
        std::vector<double> a(n), b(n), c(n);
        std::vector<std::vector<double>> M(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; ++i) {
            a[i] = 1.0 + 0.2 * i;        // (i, i-1); a[0] is (0, n-1)
            b[i] = 5.0 + 0.5 * i;
            c[i] = -0.75 + 0.1 * i;      // (i, i+1); c[n-1] is (n-1, 0)
            // Adding n before the remainder keeps the index from going negative: for i = 0 and n =
            // 4 the column is 3, the upper right corner.
            M[i][(i + n - 1) % n] += a[i];
            M[i][i] += b[i];
            M[i][(i + 1) % n] += c[i];
        }
        Chain P(n, dim);
        std::vector<double> want(static_cast<size_t>(n * dim));
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < dim; ++k) want[static_cast<size_t>(i * dim + k)] = std::sin(1.0 + i + 2.0 * k);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < dim; ++k) {
                double r = 0;
                for (int j = 0; j < n; ++j) r += M[i][j] * want[static_cast<size_t>(j * dim + k)];
                P.at(i, k) = r;
            }
        int err = 0;
        ErrorCapture cap;
        nux_slv_ctri_diag_cp(n, a.data(), b.data(), c.data(), &P.pts[0], dim, &err);
        EXPECT_EQ(ErrorCapture::calls, 0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < dim; ++k)
                EXPECT_NEAR(P.at(i, k), want[static_cast<size_t>(i * dim + k)], 1e-13) << n;
    }
}

TEST(NuxSolveTridiagonal, CyclicZeroPivotIsReported) {
    double a[4] = {1, 1, 1, 1}, b[4] = {0, 2, 2, 2}, c[4] = {1, 1, 1, 1};
    Chain P(4, 1);
    int err = 0;
    ErrorCapture cap;
    nux_slv_ctri_diag_cp(4, a, b, c, &P.pts[0], 1, &err);
    ASSERT_EQ(ErrorCapture::calls, 1);
    EXPECT_EQ(ErrorCapture::args[0], 9095);
    // The same value as in the zero pivot report of the open solver; args[0] is what tells the two
    // solvers apart.
    EXPECT_EQ(ErrorCapture::args[2], 904);
    // Fewer than three rows: nothing.
    nux_slv_ctri_diag_cp(2, a, b, c, &P.pts[0], 1, &err);
    // The count stays at 1 although b[0] is still 0, so the call with two rows returned before
    // looking at a pivot.
    EXPECT_EQ(ErrorCapture::calls, 1);
}

TEST(NuxSolveBand, AgreesWithTheDenseMatrix) {
    const int n = 7, ml = 2, mu = 1, dim = 2;
    double full[n][n] = {};
    // Band storage: diag[ml + off] holds the diagonal j - i = off and is indexed by the matrix row
    // i. Slots that fall outside the matrix, such as diag[0][0], keep their 0.
    std::vector<std::vector<double>> diag(ml + mu + 1, std::vector<double>(n, 0.0));
    double *M[ml + mu + 1];
    for (int k = 0; k <= ml + mu; ++k) M[k] = diag[k].data();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int off = j - i;
            if (off < -ml || off > mu) continue;
            double v = i == j ? 6.0 + i : 1.0 / (1 + i + 2 * j);
            full[i][j] = v;
            // Entry (3, 1) has off = -2 and so goes to M[0][3] with the value 1/6.
            M[ml + off][i] = v;
        }
    double want[n][dim], rhs[n][dim];
    double *P[n];
    for (int i = 0; i < n; ++i) {
        want[i][0] = i * 0.5 - 1;
        want[i][1] = std::cos(i);
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < dim; ++k) {
            rhs[i][k] = 0;
            for (int j = 0; j < n; ++j) rhs[i][k] += full[i][j] * want[j][k];
        }
        // P points at the rows of rhs, so the solver's result appears in rhs itself.
        P[i] = rhs[i];
    }
    // Starts at a value that is neither outcome, so a 0 afterwards proves that the solver wrote
    // it. Here 0 means solved and 1 means failed.
    int flag = -1;
    nux_slv_diag(n, M, ml, mu, P, dim, &flag);
    EXPECT_EQ(flag, 0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < dim; ++k) EXPECT_NEAR(rhs[i][k], want[i][k], 1e-14);

    for (int k = 0; k <= ml + mu; ++k) std::fill(diag[k].begin(), diag[k].end(), 0.0);
    nux_slv_diag(n, M, ml, mu, P, dim, &flag);
    EXPECT_EQ(flag, 1);
}

// ---------------------------------------------------------------------------
// Quadratics

TEST(NuxSolveQuadratic, RealRoots) {
    struct Case {
        double a, b, c;
        // The number of distinct real roots, or -1 when all three coefficients are 0 and every x
        // is a root. A nonzero constant gives 0.
        int result;
        double x0, x1;
    } cases[] = {
        {1, -3, 2, 2, 1, 2}, {1, 2, 1, 1, -1, 0},   {0, 0, 0, -1, 0, 0}, {0, 0, 1, 0, 0, 0},
        {0, 2, -4, 1, 2, 0}, {1, 0, 1, 0, 0, 0},    {2, 0, -8, 2, -2, 2}, {1, 1e8, 1, 2, -1e8, -1e-8},
        {1, -5, 0, 2, 0, 5},
    };
    for (const Case &k : cases) {
        double X[2] = {99, 99};
        int r = nux_quad_zero(k.a, k.b, k.c, X);
        EXPECT_EQ(r, k.result) << k.a << " " << k.b << " " << k.c;
        if (r >= 1) {
            // The tolerance is relative, so a root of 0, as in x^2 - 5x, has to come out exactly.
            EXPECT_NEAR(X[0], k.x0, 1e-14 * std::fabs(k.x0)) << k.a << " " << k.b;
        }
        if (r == 2) {
            // For x^2 + 1e8 x + 1 the small root must be right to about 1e-22. Computing it as (-b
            // + sqrt(b^2 - 4ac)) / 2 subtracts two nearly equal numbers and loses almost all
            // digits; the product of the roots, c / a, does not.
            EXPECT_NEAR(X[1], k.x1, 1e-14 * std::fabs(k.x1)) << k.a << " " << k.b;
        }
    }
}

TEST(NuxSolveQuadratic, HomogeneousDirections) {
    double U[2], V[2];
    // The form is a x^2 + b x y + c y^2, and a solution is a direction, not a number. Here x y = 0
    // holds on both axes.
    EXPECT_EQ(nux_slv_quad_hom(0, 1, 0, U, V), 2);
    EXPECT_EQ(U[0], 1.0);
    EXPECT_EQ(U[1], 0.0);
    EXPECT_EQ(V[0], 0.0);
    EXPECT_EQ(V[1], 1.0);

    EXPECT_EQ(nux_slv_quad_hom(1, 0, -1, U, V), 2);
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(U[0], h, 1e-15);
    EXPECT_NEAR(U[1], -h, 1e-15);
    EXPECT_NEAR(V[0], h, 1e-15);
    EXPECT_NEAR(V[1], h, 1e-15);
    EXPECT_LE(U[1], V[1]);

    // The zero form is satisfied by every direction, which is kept apart from the result 0 for a
    // form with none.
    EXPECT_EQ(nux_slv_quad_hom(0, 0, 0, U, V), -1);
    EXPECT_EQ(nux_slv_quad_hom(1, 0, 1, U, V), 0); // x^2 + y^2 has no real direction
    EXPECT_EQ(U[0], 0.0);
    EXPECT_EQ(nux_slv_quad_hom(1, 0, 0, U, V), 1); // x^2: the y axis, twice
    EXPECT_EQ(U[1], 1.0);
    EXPECT_EQ(V[1], 1.0);
    EXPECT_EQ(nux_slv_quad_hom(0, 0, 3, U, V), 1); // y^2: the x axis
    EXPECT_EQ(U[0], 1.0);
    EXPECT_EQ(nux_slv_quad_hom(1, -2, 1, U, V), 1); // (x - y)^2
    EXPECT_NEAR(U[0], h, 1e-15);
    EXPECT_NEAR(U[1], h, 1e-15);

    // Both directions satisfy the form.
    EXPECT_EQ(nux_slv_quad_hom(2, -3, -5, U, V), 2);
    // 2x^2 - 3xy - 5y^2 = (2x - 5y)(x + y), so the directions are (1, -1) and (5, 2), scaled to
    // length 1.
    for (const double *W : {U, V}) {
        EXPECT_NEAR(2 * W[0] * W[0] - 3 * W[0] * W[1] - 5 * W[1] * W[1], 0.0, 1e-14);
        EXPECT_NEAR(nux_v_len(W, 2), 1.0, 1e-15);
        // A direction and its opposite solve the form alike; x >= 0 picks one of them, and the
        // order by y then fixes which is U.
        EXPECT_GE(W[0], 0.0);
    }
    EXPECT_LE(U[1], V[1]);
}

TEST(NuxSolveQuadratic, HornerAndSign) {
    const double C[4] = {1, -2, 0, 3};
    // Coefficients start at the constant term, unlike the arguments of nux_quad_zero: 1 - 2*2 +
    // 0*4 + 3*8 = 21.
    EXPECT_EQ(nux_horner1(C, 3, 2.0), 1 - 4 + 0 + 24.0);
    EXPECT_EQ(nux_horner1(C, 0, 5.0), 1.0);
    EXPECT_EQ(nux_sign_tol(0.5, 0.1), 1);
    EXPECT_EQ(nux_sign_tol(-0.5, 0.1), -1);
    EXPECT_EQ(nux_sign_tol(0.05, 0.1), 0);
}

// ---------------------------------------------------------------------------
// Interval roots

using RootFinder = int (*)(const double *, int, double, int, double, int, double *);

struct RootCase {
    const char *what;
    // Lowest power first, so the degree is C.size() - 1.
    std::vector<double> C;
    double a;
    int inclA;
    double b;
    int inclB;
    std::vector<double> roots; // empty with result -1 in `vanish`
    bool vanish;
};

// Roots are listed in ascending order because check_roots compares them by index. The inclusion
// flags decide about roots at the ends: x^2 - 1 on [-1, 1] has two with both ends included and
// none with both excluded.
std::vector<RootCase> root_cases() {
    return {
        {"x^2 - 1 closed", {-1, 0, 1}, -1, 1, 1, 1, {-1, 1}, false},
        {"x^2 - 1 open", {-1, 0, 1}, -1, 0, 1, 0, {}, false},
        {"x^2 - 1 wide", {-1, 0, 1}, -2, 0, 2, 0, {-1, 1}, false},
        {"x^3 - x", {0, -1, 0, 1}, -2, 1, 2, 1, {-1, 0, 1}, false},
        {"linear", {-0.3, 1}, 0, 1, 1, 1, {0.3}, false},
        {"linear outside", {-1.3, 1}, 0, 1, 1, 1, {}, false},
        {"no real root", {1, 0, 1}, -5, 1, 5, 1, {}, false},
        {"constant", {2}, 0, 1, 1, 1, {}, false},
        {"zero", {0, 0, 0}, 0, 1, 1, 1, {}, true},
        {"(x-.2)(x-.5)(x-.9)", {-0.09, 0.73, -1.6, 1}, 0, 1, 1, 1, {0.2, 0.5, 0.9}, false},
        {"quartic", {0.126, -1.05, 2.534, -2.31, 0.7}, -1, 1, 3, 1, {0.2, 0.6, 1, 1.5}, false},
        {"quadratic", {0.14, -0.9, 1}, 0, 1, 1, 1, {0.2, 0.7}, false},
        {"quadratic, falling", {-0.14, 0.9, -1}, 0, 1, 1, 1, {0.2, 0.7}, false},
        {"quadratic, close pair", {0.249999, -1, 1}, 0, 1, 1, 1, {0.499, 0.501}, false},
        {"quadratic, other root outside", {-0.3, -0.7, 1}, 0, 1, 1, 1, {1}, false},
        {"quadratic, root near the end", {-0.999999, 0, 1}, 0, 1, 1, 1, {0.999999499999875}, false},
    };
}

void check_roots(RootFinder f, const char *name) {
    for (const RootCase &k : root_cases()) {
        // Room for two values more than the degree, so a finder that returns too many roots fails
        // the count check below instead of overrunning the vector at once.
        std::vector<double> roots(k.C.size() + 1, -99.0);
        int n = f(k.C.data(), static_cast<int>(k.C.size()) - 1, k.a, k.inclA, k.b, k.inclB,
                  roots.data());
        if (k.vanish) {
            EXPECT_EQ(n, -1) << name << ": " << k.what;
            continue;
        }
        // The loop below indexes k.roots by n, so the counts must agree first. A failure leaves
        // check_roots and skips the remaining cases for this finder.
        ASSERT_EQ(n, static_cast<int>(k.roots.size())) << name << ": " << k.what;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(roots[i], k.roots[i], 1e-12) << name << ": " << k.what;
    }
}

TEST(NuxSolveRoots, RecursiveFinder) { check_roots(nux_ply_zero, "ply_zero"); }

TEST(NuxSolveRoots, DerivativeTableFinder) { check_roots(nux_ply_zero_x, "ply_zero_x"); }

TEST(NuxSolveRoots, DoubleRootAtACriticalPoint) {
    const double C[3] = {0.25, -1, 1}; // (x - 0.5)^2
    double roots[2] = {-9, -9};
    // The polynomial touches zero at 0.5 without changing sign, so a search for sign changes alone
    // would miss it. It is zero at the critical point, where the derivative -1 + 2x vanishes, and
    // is reported once despite being double.
    ASSERT_EQ(nux_ply_zero(C, 2, 0, 1, 1, 1, roots), 1);
    EXPECT_NEAR(roots[0], 0.5, 1e-15);
}

TEST(NuxSolveRoots, HighDegreesUseTheMemoryHooksAndGiveItBack) {
    // x^d - 0.5^d: one root in [0, 1].
    for (int d : {5, 20, 25, 32, 40}) {
        std::vector<double> C(static_cast<size_t>(d + 1), 0.0);
        C[0] = -std::pow(0.5, d);
        C[d] = 1.0;
        std::vector<double> roots(static_cast<size_t>(d), -1.0);
        // Made anew for each degree, which resets the counts, so the checks below concern this
        // degree alone.
        MemCount mem;
        int n = nux_ply_zero(C.data(), d, 0, 1, 1, 1, roots.data());
        ASSERT_EQ(n, 1) << d;
        EXPECT_NEAR(roots[0], 0.5, 1e-12) << d;
        // Separates the two searches: what is counted beyond this value belongs to nux_ply_zero_x.
        int afterRec = MemCount::allocs;
        n = nux_ply_zero_x(C.data(), d, 0, 1, 1, 1, roots.data());
        ASSERT_EQ(n, 1) << d;
        EXPECT_NEAR(roots[0], 0.5, 1e-12) << d;
        EXPECT_EQ(MemCount::allocs, MemCount::frees) << d;
        // The recursive finder is expected to do without the hooks up to degree 20, the table
        // finder up to 32. At degree 25 the first therefore allocates and the second does not.
        EXPECT_EQ(afterRec > 0, d > 20) << d;
        EXPECT_EQ(MemCount::allocs - afterRec > 0, d > 32) << d;
    }
}

TEST(NuxSolveRoots, NeverMoreRootsThanTheDegree) {
    // x^2 - x/2 + 5e-16 on [0, 1]: "zero" at a within tolerance, and its small
    // root lies more than the tolerance beyond a. That is one root, not two:
    // the other root, 0.5, must still fit into the caller's d values.
    const double C[3] = {5e-16, -0.5, 1.0};
    // The degree is 2, so the finders may write two values; the 42 in the third slot reveals a
    // write past them.
    double roots[3] = {-9, -9, 42};
    ASSERT_EQ(nux_ply_zero(C, 2, 0, 1, 1, 1, roots), 2);
    // The value 5e-16 at the start counts as zero, so the end itself is reported and not the
    // nearby true root at about 1e-15.
    EXPECT_EQ(roots[0], 0.0);
    EXPECT_NEAR(roots[1], 0.5, 1e-15);
    EXPECT_EQ(roots[2], 42.0);
    ASSERT_EQ(nux_ply_zero_x(C, 2, 0, 1, 1, 1, roots), 2);
    EXPECT_EQ(roots[0], 0.0);
    EXPECT_NEAR(roots[1], 0.5, 1e-15);
    EXPECT_EQ(roots[2], 42.0);
}

TEST(NuxSolveRoots, RootsWithTheDerivativesAgreeWithTwoSearches) {
    // nux_ply_zero_dd hands the derivative's roots to the polynomial's
    // search; both lists must stay those of two separate calls, also where
    // an end tolerance picks a derivative root (then it searches afresh).
    const struct {
        // The first letter also matters: a name starting with 'f' gets the loose tolerance at the
        // end of the loop, so a new case should start with another letter unless it needs that.
        const char *what;
        std::vector<double> C;
        // Both ends come before both flags here, whereas RootCase and the finders take each end
        // followed by its flag.
        double a, b;
        int inclA, inclB;
    } cases[] = {
        {"three simple roots", {-0.09, 0.73, -1.6, 1}, 0, 1, 1, 1},
        {"double root at a critical point", {-0.05, 0.45, -1.2, 1}, 0, 1, 1, 1}, // (x-.5)^2 (x-.2)
        {"root at the start", {0, 0.54, -1.5, 1}, 0, 1, 1, 1},                  // x (x-.6)(x-.9)
        {"root at the start, excluded", {0, 0.54, -1.5, 1}, 0, 1, 0, 0},
        {"derivative root at the end", {-0.3, 1.6, -2.3, 1}, 0, 1, 1, 1},        // (x-1)^2 (x-.3)
        {"linear derivative on an end", {-0.01, -2e-17, 1}, 1e-17, 1, 1, 1},     // (x-1e-17)^2 - .01
        {"near-double root at the start", {-4e-16, 0, 1}, 0, 1, 1, 1},
        {"near-double root at the start, cubic", {-5e-16, 0, 1, 0.1}, 0, 1, 1, 1},
        {"linear", {-0.3, 1}, 0, 1, 1, 1},
        {"quartic, wide", {0.126, -1.05, 2.534, -2.31, 0.7}, -1, 3, 1, 1},
        {"fivefold root", {-0.03125, 0.3125, -1.25, 2.5, -2.5, 1}, 0, 1, 1, 1},
        {"negligible top coefficient", {-0.09, 0.73, -1.6, 1, 1e-17}, 0, 1, 1, 1},
        {"span-like sextic", {0.91, -4.2, 7.5, -3.1, -2.2, 1.9, -0.4}, 0, 1, 1, 1},
    };
    for (const auto &k : cases) {
        const int d = static_cast<int>(k.C.size()) - 1;
        std::vector<double> dC;
        // The derivative, lowest power first: {-0.09, 0.73, -1.6, 1} becomes {0.73, -3.2, 3}.
        for (int i = 1; i <= d; ++i) dC.push_back(i * k.C[i]);
        std::vector<double> r1(d + 1, -9), r2(d + 1, -9), d1(d + 1, -9), d2(d + 1, -9);
        int nd = -7;
        const int n = nux_ply_zero_dd(k.C.data(), d, k.a, k.inclA, k.b, k.inclB, r1.data(), d1.data(), &nd);
        ASSERT_EQ(n, nux_ply_zero(k.C.data(), d, k.a, k.inclA, k.b, k.inclB, r2.data())) << k.what;
        ASSERT_EQ(nd, nux_ply_zero(dC.data(), d - 1, k.a, k.inclA, k.b, k.inclB, d2.data())) << k.what;
        // Compared for exact equality, since the derivative's roots must be the very ones a
        // separate search returns; the polynomial's roots below are allowed to differ by
        // roundings.
        for (int i = 0; i < nd; ++i) EXPECT_EQ(d1[i], d2[i]) << k.what;
        // The critical points come from another scaling of the derivative:
        // the same roots but for roundings, which a multiple root magnifies.
        const double tol = k.what[0] == 'f' ? 1e-2 : 1e-13;
        // Near a fivefold root the value grows with the fifth power of the distance, so a rounding
        // of 1e-16 can move the root by about 6e-4. That is why 1e-13 cannot hold there.
        for (int i = 0; i < n; ++i) EXPECT_NEAR(r1[i], r2[i], tol) << k.what << " root " << i;
    }
}

TEST(NuxSolveRoots, RootNearAParameter) {
    const double C[2] = {-0.3, 1};
    // The slope is 1, so the value of the polynomial equals the distance from the root 0.3. Half a
    // knot tolerance away counts as a root, one and a half does not.
    EXPECT_EQ(nux_q_ply_zero(C, 1, 0.3 + 0.5 * NUX_tol_knot), 1);
    EXPECT_EQ(nux_q_ply_zero(C, 1, 0.3 + 1.5 * NUX_tol_knot), 0);
    EXPECT_EQ(nux_q_ply_zero(C, 1, 0.31), 0);
    const double Z[2] = {0, 0};
    // The zero polynomial has a root at any parameter, so the answer is 1, not the -1 that the
    // interval finders give.
    EXPECT_EQ(nux_q_ply_zero(Z, 1, 0.5), 1);
}

// ---------------------------------------------------------------------------
// Tangent-plane step

TEST(NuxSolveTangentPlane, StepAlongTheTangents) {
    // P lies 7 above the plane z = 0 spanned by Su and Sv. That height is normal to the plane and
    // does not enter the step, which comes out as (-0.5, 3).
    double P[3] = {2, 3, 7}, Q[3] = {0, 0, 0}, Su[3] = {2, 0, 0}, Sv[3] = {1, 1, 0}, duv[2];
    EXPECT_EQ(nux_tanpl_duv(P, Q, Su, Sv, duv), 1);
    // Q + du Su + dv Sv = (2, 3, 0)
    EXPECT_NEAR(duv[0] * 2 + duv[1], 2.0, 1e-15);
    EXPECT_NEAR(duv[1], 3.0, 1e-15);

    // Parallel tangents: along the longer one only.
    double Sp[3] = {4, 0, 0};
    // Sp is the longer tangent, so du stays 0 and dv is the projection (P - Q) . Sp / |Sp|^2 = 8 /
    // 16.
    EXPECT_EQ(nux_tanpl_duv(P, Q, Su, Sp, duv), 1);
    EXPECT_EQ(duv[0], 0.0);
    EXPECT_EQ(duv[1], 0.5);
    double Z[3] = {0, 0, 0};
    // With Sv zero the step runs along Su alone: 4 / 4 = 1. It still counts as a success; the
    // result is 0 when both tangents vanish.
    EXPECT_EQ(nux_tanpl_duv(P, Q, Su, Z, duv), 1);
    EXPECT_EQ(duv[0], 1.0);
    EXPECT_EQ(duv[1], 0.0);
    EXPECT_EQ(nux_tanpl_duv(P, Q, Z, Z, duv), 0);
}

} // namespace
