// Sparse symmetric matrices: storage forms, conversions, row operations and
// the eliminations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_smat.h"
#include "nux_splineTestUtil.h"

namespace {

// The tests fill small matrices entry by entry, run a conversion, row operation or elimination,
// and compare the result with hand-worked numbers or a dense reference. Mat owns one matrix for
// the length of a scope and releases it in its destructor. Writes go through nux_smat_dp, which
// creates a missing entry at zero, while at() goes through nux_smat_q_dp, so reading an absent
// entry gives 0.0 and adds nothing. The solve tests also set size themselves, since a new matrix
// starts with size 0, and hand over right sides that the solver overwrites with the solution.
struct Mat {
    NUX_SMAT *m;
    Mat(int dim, int form) : m(nux_smat_bld(dim, form)) {}
    ~Mat() { nux_smat_db(&m); }
    double at(int i, int j)
    {
        double *p = nux_smat_q_dp(m, i, j);
        return p ? *p : 0.0;
    }
};

// Lists a row as (column, value) pairs in the order of its right links, so comparing the result
// checks the ordering as well as the values. It reads rows[i].e directly, so the tests use it on
// matrices in form 1.
std::vector<std::pair<int, double>> row(NUX_SMAT *m, int i)
{
    std::vector<std::pair<int, double>> r;
    for (NUX_SMAT_ENT *e = m->rows[i].e; e; e = e->right)
        r.push_back({e->col, e->value});
    return r;
}

// Counts the pool's blocks. Entry 0 of a block serves as the link, its left pointer leading to the
// next block.
int blocks(NUX_SMAT *m)
{
    int n = 0;
    for (NUX_SMAT_ENT *b = m->pool; b; b = b[0].left)
        ++n;
    return n;
}

TEST(NuxSmatForms, BuildRejectsBadFormsAndAnswersEntriesPerForm)
{
    EXPECT_EQ(nux_smat_bld(3, 0), nullptr);
    EXPECT_EQ(nux_smat_bld(3, 8), nullptr);
    for (int form = 1; form <= 7; ++form) {
        Mat M(4, form);
        ASSERT_NE(M.m, nullptr);
        EXPECT_EQ(M.m->size, 0);
        // Valid rows of a matrix of dimension 4 are 0 to 3, so row 4 has no entry in whichever
        // form.
        EXPECT_EQ(nux_smat_dp(M.m, 4, 0), nullptr) << form;
        double *p = nux_smat_dp(M.m, 3, 1);
        ASSERT_NE(p, nullptr) << form;
        EXPECT_EQ(*p, 0.0);
        *p = 5.0;
        EXPECT_EQ(M.at(3, 1), 5.0) << form;
        EXPECT_EQ(nux_smat_dp(M.m, 3, 1), p) << "same entry again, form " << form;
    }
    Mat T(3, 4);
    EXPECT_EQ(nux_smat_dp(T.m, 0, 2), nullptr) << "upper triangle of a packed form";
}

TEST(NuxSmatForms, OnDemandRowAllocatedAtFirstUse)
{
    // In this form the query finds nothing until a write access to the row. Asking for (2, 3) then
    // brings in the whole row, which is why (2, 0) answers too although it was never asked for.
    Mat M(5, 5);
    EXPECT_EQ(nux_smat_q_dp(M.m, 2, 3), nullptr);
    double *p = nux_smat_dp(M.m, 2, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 0.0);
    EXPECT_NE(nux_smat_q_dp(M.m, 2, 0), nullptr);
}

TEST(NuxSmatForms, PackedToSparseKeepsLowerTriangle)
{
    Mat M(3, 4);
    // The lower triangle is numbered row by row: 1, then 2 3, then 4 5 6. The check below restarts
    // v and counts through the same order.
    double v = 1.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            *nux_smat_dp(M.m, i, j) = v++;
    M.m->size = 3;
    nux_smat_form(M.m, 1);
    EXPECT_EQ(M.m->form, 1);
    v = 1.0;
    for (int i = 0; i < 3; ++i) {
        auto r = row(M.m, i);
        ASSERT_EQ((int)r.size(), i + 1);
        for (int j = 0; j <= i; ++j) {
            EXPECT_EQ(r[(size_t)j].first, j);
            EXPECT_EQ(r[(size_t)j].second, v++);
        }
    }
}

TEST(NuxSmatForms, BorderedFormDropsNegligiblePackedEntries)
{
    Mat M(6, 7);
    *nux_smat_dp(M.m, 0, 0) = 2.0;
    *nux_smat_dp(M.m, 2, 1) = 1e-40; // below NUX_tol_mach2
    *nux_smat_dp(M.m, 4, 1) = 7.0;   // sparse border row
    nux_smat_form(M.m, 1);
    EXPECT_EQ(M.at(0, 0), 2.0);
    // The null pointer matters here: at() would give 0.0 for a stored zero as well, and the entry
    // has to be gone.
    EXPECT_EQ(nux_smat_q_dp(M.m, 2, 1), nullptr);
    EXPECT_EQ(M.at(4, 1), 7.0);
}

TEST(NuxSmatForms, TreeRowsFlattenSortedWhateverTheInsertionOrder)
{
    nuxtest::Rng r(11);
    Mat M(200, 2);
    std::vector<double> ref(200, 0.0);
    // 600 draws over 200 columns hit many columns more than once. The += relies on a new entry
    // starting at zero and on a repeated column finding its existing entry.
    for (int k = 0; k < 600; ++k) {
        const int j = r.below(200);
        const double v = r.uniform(-1, 1);
        *nux_smat_dp(M.m, 7, j) += v;
        ref[(size_t)j] += v;
    }
    nux_smat_form(M.m, 1);
    // Starting at -1 lets column 0 pass, and the strict comparison also rules out a column listed
    // twice.
    int last = -1;
    for (auto [c, v] : row(M.m, 7)) {
        EXPECT_GT(c, last);
        EXPECT_DOUBLE_EQ(v, ref[(size_t)c]);
        last = c;
    }
    // Back in form 2 all the columns are looked up, including those never drawn, which read 0.0 on
    // both sides.
    nux_smat_form(M.m, 2);
    for (int j = 0; j < 200; ++j)
        EXPECT_DOUBLE_EQ(M.at(7, j), ref[(size_t)j]);
}

TEST(NuxSmatForms, CopyBetweenFullAndSparse)
{
    Mat A(3, 3), B(3, 1);
    A.m->size = 3;
    *nux_smat_dp(A.m, 0, 2) = 4.0;
    *nux_smat_dp(A.m, 2, 0) = -1.0;
    nux_smat_copy(A.m, B.m);
    EXPECT_EQ(B.m->size, 3);
    EXPECT_EQ(B.at(0, 2), 4.0);
    EXPECT_EQ(B.at(2, 0), -1.0);
    EXPECT_EQ(nux_smat_q_dp(B.m, 1, 1), nullptr) << "zeros are not copied";
    // The source has size 3 and the target only dimension 2, so the copy is refused and the
    // target's size stays 0.
    Mat C(2, 1);
    nux_smat_copy(A.m, C.m);
    EXPECT_EQ(C.m->size, 0) << "too small a target";
}

TEST(NuxSmatRows, SymmetriseFromLowerTriangle)
{
    Mat M(2, 1);
    *nux_smat_dp(M.m, 0, 0) = 1.0;
    *nux_smat_dp(M.m, 1, 0) = 2.0;
    *nux_smat_dp(M.m, 1, 1) = 3.0;
    *nux_smat_dp(M.m, 0, 1) = 99.0; // above the diagonal: discarded
    nux_smat_tri_sym1(M.m);
    // The 2 at (1, 0) is mirrored to (0, 1), where it takes the place of the 99.
    EXPECT_EQ(row(M.m, 0), (std::vector<std::pair<int, double>>{{0, 1.0}, {1, 2.0}}));
    EXPECT_EQ(row(M.m, 1), (std::vector<std::pair<int, double>>{{0, 2.0}, {1, 3.0}}));
}

TEST(NuxSmatRows, MergeCopyAndZeroRows)
{
    Mat M(3, 1), N(3, 1);
    *nux_smat_dp(M.m, 0, 0) = 1.0;
    *nux_smat_dp(M.m, 0, 2) = 2.0;
    *nux_smat_dp(M.m, 1, 1) = 5.0;
    *nux_smat_dp(M.m, 1, 2) = 1.0;
    // Adds twice row 0 to row 1: column 0 is new with 2 * 1 = 2, column 1 keeps its 5, and column
    // 2 becomes 1 + 2 * 2 = 5.
    nux_smat_peq_ij(M.m, 2.0, 0, 1);
    EXPECT_EQ(row(M.m, 1), (std::vector<std::pair<int, double>>{{0, 2.0}, {1, 5.0}, {2, 5.0}}));
    nux_smat_peq_ij(M.m, 1e-20, 0, 1); // below NUX_tol_mach: nothing
    EXPECT_EQ(M.at(1, 0), 2.0);
    nux_smat_peq2_ij(-1.0, M.m, 0, N.m, 2);
    EXPECT_EQ(row(N.m, 2), (std::vector<std::pair<int, double>>{{0, -1.0}, {2, -2.0}}));
    // Row 2 of N still holds -1 and -2 from the merge; the copy replaces them instead of adding to
    // them.
    nux_smat_copy_row(M.m, 1, N.m, 2);
    EXPECT_EQ(row(N.m, 2), row(M.m, 1));
    nux_smat_zero_row(N.m, 2);
    EXPECT_TRUE(row(N.m, 2).empty());
}

TEST(NuxSmatRows, ZeroingReusesThePool)
{
    Mat M(10, 1);
    // Small blocks make the pool grow during the test: ten entries at no more than four to a block
    // need at least three blocks. This has to be set before the first entry is made.
    M.m->grow = 4;
    for (int i = 0; i < 10; ++i)
        *nux_smat_dp(M.m, i, i) = 1.0;
    const int b = blocks(M.m);
    EXPECT_GE(b, 3);
    nux_smat_zero(M.m);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(row(M.m, i).empty());
    // The second fill runs along the other diagonal, so each row gets its entry in a different
    // column than before.
    for (int i = 0; i < 10; ++i)
        *nux_smat_dp(M.m, i, 9 - i) = 2.0;
    EXPECT_EQ(blocks(M.m), b) << "entries came from the free chain";
}

// Right sides for the solver: block holds n rows of dim values one after the other, and rows
// points at the start of each. The pointers refer into block, so it must not be resized
// afterwards. The tests read the solution from block, in the order of the unknowns.
struct Rhs {
    std::vector<double> block;
    std::vector<double *> rows;
    Rhs(int n, int dim, std::vector<double> v) : block(std::move(v)), rows((size_t)n)
    {
        for (int i = 0; i < n; ++i)
            rows[(size_t)i] = block.data() + (size_t)i * dim;
    }
};

TEST(NuxSmatSolve, IdentityReturnsTheRightSides)
{
    Mat M(2, 1);
    M.m->size = 2;
    *nux_smat_dp(M.m, 0, 0) = 1.0;
    *nux_smat_dp(M.m, 1, 1) = 1.0;
    Rhs X(2, 2, {1, 2, 3, 4});
    int flag = -1;
    nux_smat_slv(M.m, X.rows.data(), 2, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(X.block, (std::vector<double>{1, 2, 3, 4}));
}

TEST(NuxSmatSolve, ExchangesRowsAndRefusesEmptyRows)
{
    Mat M(2, 1);
    M.m->size = 2;
    *nux_smat_dp(M.m, 0, 1) = 1.0;
    *nux_smat_dp(M.m, 1, 0) = 1.0;
    // The equations read x1 = 5 and x0 = 7. The zero diagonal forces a row exchange, yet the
    // solution must come back in the order of the unknowns, 7 then 5.
    Rhs X(2, 1, {5, 7});
    int flag = -1;
    nux_smat_slv(M.m, X.rows.data(), 1, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(X.block, (std::vector<double>{7, 5}));

    Mat E(2, 1);
    E.m->size = 2;
    *nux_smat_dp(E.m, 0, 0) = 1.0;
    // Row 1 of E has no entries, so no pivot exists for it. The flag is still 0 from the solve
    // above, so the 1 comes from this call.
    Rhs Y(2, 1, {1, 1});
    nux_smat_slv(E.m, Y.rows.data(), 1, &flag);
    EXPECT_EQ(flag, 1);
}

TEST(NuxSmatSolve, NoPivotSkipsNegligibleEliminations)
{
    Mat M(2, 1);
    M.m->size = 2;
    *nux_smat_dp(M.m, 0, 0) = 2.0;
    *nux_smat_dp(M.m, 1, 0) = 1e-17;
    *nux_smat_dp(M.m, 1, 1) = 4.0;
    Rhs X(2, 1, {2, 8});
    int flag = -1;
    nux_smat_slv_nopivot(M.m, X.rows.data(), 1, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(X.block[0], 1.0);
    EXPECT_EQ(X.block[1], 2.0) << "the tiny entry did not touch row 1";
}

// Random sparse symmetric systems against a plain dense elimination.
TEST(NuxSmatSolve, RandomBandedSystemsMatchDenseElimination)
{
    nuxtest::Rng r(5);
    for (int trial = 0; trial < 4; ++trial) {
        const int n = 30 + 40 * trial, dim = 2;
        std::vector<double> A((size_t)n * n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = std::max(0, i - 3); j <= i; ++j) {
                // Diagonal entries are at least 7 in size, while a row has at most six others,
                // each no larger than 1. The diagonal therefore dominates and the system is never
                // singular.
                double v = r.uniform(-1, 1) + (i == j ? 8.0 : 0.0);
                A[(size_t)i * n + j] = A[(size_t)j * n + i] = v;
            }
        std::vector<double> b((size_t)n * dim);
        for (double &v : b)
            v = r.uniform(-3, 3);
        // Odd trials start from form 2 and even ones from form 1, so the solver is given both.
        Mat M(n, trial % 2 ? 2 : 1);
        M.m->size = n;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (A[(size_t)i * n + j] != 0.0)
                    *nux_smat_dp(M.m, i, j) = A[(size_t)i * n + j];
        Rhs X(n, dim, b);
        int flag = -1;
        nux_smat_slv(M.m, X.rows.data(), dim, &flag);
        ASSERT_EQ(flag, 0);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < dim; ++c) {
                // Multiplies the solution by the dense copy A and compares with b, so the check
                // needs no second solver.
                double s = 0.0;
                for (int j = 0; j < n; ++j)
                    s += A[(size_t)i * n + j] * X.block[(size_t)j * dim + c];
                EXPECT_NEAR(s, b[(size_t)i * dim + c], 1e-11);
            }
    }
}

// The pivot of each column is the candidate row whose entry is largest
// against the row's largest entry, the first such row on ties; rows keep
// that largest entry from the row operation that changed them. A dense
// elimination by that rule, on bordered systems whose zero block needs
// the row exchanges, must give the very same solution.
TEST(NuxSmatSolve, PivotingBorderedSystemsMatchTheDenseRule)
{
    nuxtest::Rng r(11);
    for (int trial = 0; trial < 3; ++trial) {
        const int nf = 30 + 15 * trial, nh = 6, n = nf + nh, dim = 2;
        std::vector<double> A((size_t)n * n, 0.0);
        auto at = [&](int i, int j) -> double & { return A[(size_t)i * n + j]; };
        for (int i = 0; i < nf; ++i)
            for (int j = std::max(0, i - 4); j <= i; ++j) {
                // The factor 1 to 5 gives rows different scales, and the diagonal gains only 0.5,
                // so the largest entry of a column is often not the best pivot against its own
                // row.
                const double v = r.uniform(-1, 1) * (1 + (i % 5)) + (i == j ? 0.5 : 0.0);
                at(i, j) = at(j, i) = v;
            }
        for (int h = 0; h < nh; ++h)
            for (int k = 0; k < 3; ++k) {
                const int j = r.below(nf);
                // A column drawn twice for the same h just overwrites its value, so a border row
                // has one to three entries.
                at(nf + h, j) = at(j, nf + h) = r.uniform(0.5, 2.0);
            }
        std::vector<double> b((size_t)n * dim);
        for (double &v : b)
            v = r.uniform(-3, 3);
        Mat M(n, 1);
        M.m->size = n;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (at(i, j) != 0.0)
                    *nux_smat_dp(M.m, i, j) = at(i, j);
        Rhs X(n, dim, b);
        int flag = -1;
        nux_smat_slv(M.m, X.rows.data(), dim, &flag);
        ASSERT_EQ(flag, 0);

        std::vector<double> Y = b;
        auto y = [&](int i, int c) -> double & { return Y[(size_t)i * dim + c]; };
        int exchanges = 0;
        for (int j = 0; j < n; ++j) {
            int piv = -1;
            double best = 0.0;
            for (int k = j; k < n; ++k) {
                if (at(k, j) == 0.0)
                    continue;
                double mx = 0.0;
                for (int c = j; c < n; ++c)
                    mx = std::max(mx, std::fabs(at(k, c)));
                // Entry 1 in a row whose largest is 4 scores 0.25, while 0.5 in a row whose
                // largest is 0.5 scores 1 and wins. The strict comparison below keeps the first
                // row on ties.
                const double q = std::fabs(at(k, j)) / mx;
                if (q > best) {
                    best = q;
                    piv = k;
                }
            }
            ASSERT_GE(piv, 0);
            if (piv != j) {
                ++exchanges;
                for (int c = 0; c < n; ++c)
                    std::swap(at(piv, c), at(j, c));
                for (int c = 0; c < dim; ++c)
                    std::swap(y(piv, c), y(j, c));
            }
            // The pivot is saved before its place is cleared. Once the row is divided by it the
            // diagonal counts as 1, so the back substitution needs no division.
            const double pv = at(j, j);
            at(j, j) = 0.0;
            for (int c = j + 1; c < n; ++c)
                at(j, c) /= pv;
            for (int c = 0; c < dim; ++c)
                y(j, c) /= pv;
            for (int l = j + 1; l < n; ++l) {
                const double v = at(l, j);
                if (v == 0.0)
                    continue;
                at(l, j) = 0.0;
                for (int c = 0; c < dim; ++c)
                    y(l, c) -= v * y(j, c);
                // A negligible multiplier still changes the right side above but leaves the matrix
                // row alone. The order of these two steps affects the exact result.
                if (std::fabs(v) < NUX_tol_mach)
                    continue;
                for (int c = j + 1; c < n; ++c)
                    if (at(j, c) != 0.0)
                        at(l, c) += -v * at(j, c);
            }
        }
        // Rows run from the last upwards, so each y(c, k) used here is already final.
        for (int i = n - 1; i >= 0; --i)
            for (int c = i + 1; c < n; ++c)
                if (at(i, c) != 0.0)
                    for (int k = 0; k < dim; ++k)
                        y(i, k) -= at(i, c) * y(c, k);
        EXPECT_GT(exchanges, nh);
        // Compared without tolerance: a different pivot or a different order of rounding would
        // show up here.
        for (size_t i = 0; i < Y.size(); ++i)
            ASSERT_EQ(X.block[i], Y[i]) << i;
    }
}

TEST(NuxSmatSolve, AuxiliaryMatrixBecomesTheInverseTimesIt)
{
    Mat M(2, 1), A(2, 1);
    M.m->size = A.m->size = 2;
    *nux_smat_dp(M.m, 0, 0) = 2.0;
    *nux_smat_dp(M.m, 0, 1) = 1.0;
    *nux_smat_dp(M.m, 1, 0) = 1.0;
    *nux_smat_dp(M.m, 1, 1) = 3.0;
    *nux_smat_dp(A.m, 0, 0) = 1.0;
    *nux_smat_dp(A.m, 1, 1) = 1.0;
    Rhs X(2, 1, {3, 4});
    int flag = -1;
    // A starts as the identity, so it ends as the inverse itself. The right side (3, 4) gives x =
    // (1, 1), as 2 + 1 = 3 and 1 + 3 = 4.
    nux_smat_slv_aux(M.m, X.rows.data(), 1, A.m, &flag);
    ASSERT_EQ(flag, 0);
    EXPECT_NEAR(X.block[0], 1.0, 1e-15);
    EXPECT_NEAR(X.block[1], 1.0, 1e-15);
    // inverse of (2 1; 1 3) is (3 -1; -1 2) / 5
    EXPECT_NEAR(A.at(0, 0), 0.6, 1e-15);
    EXPECT_NEAR(A.at(0, 1), -0.2, 1e-15);
    EXPECT_NEAR(A.at(1, 0), -0.2, 1e-15);
    EXPECT_NEAR(A.at(1, 1), 0.4, 1e-15);
}

int g_abort_calls = 0;
// Asks for a stop at every call and counts the calls, so a count of 1 shows that the solver gave
// up at the first request.
int abort_now()
{
    ++g_abort_calls;
    return 1;
}

TEST(NuxSmatSolve, AbortStopsEveryHundredthColumn)
{
    Mat M(150, 1);
    M.m->size = 150;
    for (int i = 0; i < 150; ++i)
        *nux_smat_dp(M.m, i, i) = 1.0;
    std::vector<double> b(150, 1.0);
    Rhs X(150, 1, b);
    g_abort_calls = 0;
    // The hook is global, so the previous one is kept and put back right after the solve;
    // otherwise later solves in this process would be stopped too.
    nux_check_abort_fn old = nux_check_abort_func;
    nux_check_abort_func = abort_now;
    int flag = 0;
    nux_smat_slv(M.m, X.rows.data(), 1, &flag);
    nux_check_abort_func = old;
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(g_abort_calls, 1);
}

} // namespace
