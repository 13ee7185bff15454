// Dense matrices, homogeneous transforms and object transforms.
#include "NurbsKernel/C/objects/nux_mat.h"

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Rounded to a double, so sines and cosines of its fractions miss 0 by about 1e-16; checks on
// coordinates turned through it use a 1e-15 tolerance instead of exact equality.
constexpr double kPi = 3.141592653589793;

// m x n matrix with its own storage and row references.
struct Mat {
    int m, n;
    std::vector<double> block;
    // Each entry points into block, so block must keep its size for the life of the object, and a
    // copied Mat would hold rows that refer to the source's storage.
    std::vector<double *> rows;
    // Entries are given row by row and written after the row table is set up. A list shorter than
    // m * n leaves the rest at zero; a longer one would run past block.
    Mat(int m_, int n_, std::initializer_list<double> v = {})
        : m(m_), n(n_), block(static_cast<size_t>(m_ * n_)), rows(static_cast<size_t>(m_)) {
        EXPECT_EQ(nux_M_init(rows.data(), block.data(), m, n), m);
        size_t i = 0;
        for (double x : v) block[i++] = x;
    }
    double **r() { return rows.data(); }
    // Indexes the storage row-major instead of going through rows. The two agree as long as the
    // row pointers stay in their initial order.
    double at(int i, int j) const { return block[static_cast<size_t>(i * n + j)]; }
};

// ---------------------------------------------------------------------------
// Dense matrices

TEST(NuxMatDense, IdentityCopyEqualAndProducts) {
    Mat I(3, 3), A(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10}), B(3, 3), C(3, 3);
    EXPECT_EQ(nux_M_ident(I.r(), 3), 0);
    nux_M_mult(A.r(), I.r(), C.r(), 3, 3, 3);
    EXPECT_EQ(nux_q_M_equal(A.r(), C.r(), 3, 3), 1);
    nux_M_copy(A.r(), B.r(), 3, 3);
    EXPECT_EQ(nux_q_M_equal(A.r(), B.r(), 3, 3), 1);
    // Written through the row table, so it changes the same storage that block owns.
    B.rows[2][2] = 10.5;
    EXPECT_EQ(nux_q_M_equal(A.r(), B.r(), 3, 3), 0);

    EXPECT_EQ(nux_M_ident(nullptr, 3), -1);
    EXPECT_EQ(nux_M_ident(I.r(), 0), -1);
    // Only the middle row is null, so the -1 expected below needs a check of the individual row
    // pointers, not just of the table or its first entry.
    double *missing[3] = {I.rows[0], nullptr, I.rows[2]};
    EXPECT_EQ(nux_M_ident(missing, 3), -1);

    // (2 x 3)(3 x 2)
    Mat P(2, 3, {1, 0, 2, -1, 3, 1}), Q(3, 2, {3, 1, 2, 1, 1, 0}), R(2, 2);
    // The sizes are rows of P, shared dimension, columns of Q. Entry (0,0) is 1*3 + 0*2 + 2*1 = 5
    // and entry (1,0) is -1*3 + 3*2 + 1*1 = 4.
    nux_M_mult(P.r(), Q.r(), R.r(), 2, 3, 2);
    EXPECT_EQ(R.at(0, 0), 5.0);
    EXPECT_EQ(R.at(0, 1), 1.0);
    EXPECT_EQ(R.at(1, 0), 4.0);
    EXPECT_EQ(R.at(1, 1), 2.0);

    double X[3] = {1, -1, 2}, Y[2], Z[2];
    // Sizes are passed as rows, then columns. The first component is 1*1 + 0*(-1) + 2*2 = 5.
    nux_M_MV(P.r(), X, Y, 2, 3);
    EXPECT_EQ(Y[0], 5.0);
    EXPECT_EQ(Y[1], -2.0);
    // The same product, but this function takes the column count before the row count; swapping
    // them would misread the 2 x 3 matrix.
    nux_M_apply(P.r(), X, Z, 3, 2);
    EXPECT_EQ(Z[0], Y[0]);
    EXPECT_EQ(Z[1], Y[1]);
}

TEST(NuxMatDense, Transpose) {
    Mat A(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), B(3, 3);
    nux_M_trp(A.r(), 3, 3, B.r());
    EXPECT_EQ(B.at(0, 2), 7.0);
    EXPECT_EQ(B.at(2, 0), 3.0);
    // Source and target are the same matrix. Each off-diagonal pair has to be exchanged, since
    // overwriting one entry first would lose its partner; B holds the expected result.
    nux_M_trp(A.r(), 3, 3, A.r());
    EXPECT_EQ(nux_q_M_equal(A.r(), B.r(), 3, 3), 1);
}

TEST(NuxMatInverse, WorkedValues) {
    Mat A(2, 2, {2, 0, 0, 4}), B(2, 2);
    double det = 0;
    EXPECT_EQ(nux_M_inv(A.r(), 2, B.r(), &det), 0);
    EXPECT_EQ(det, 8.0);
    EXPECT_EQ(B.at(0, 0), 0.5);
    EXPECT_EQ(B.at(0, 1), 0.0);
    EXPECT_EQ(B.at(1, 0), 0.0);
    EXPECT_EQ(B.at(1, 1), 0.25);

    // The zero in the first pivot position makes a row exchange necessary. That one exchange also
    // flips the sign of the determinant, giving -1.
    Mat S(2, 2, {0, 1, 1, 0});
    EXPECT_EQ(nux_M_inv(S.r(), 2, B.r(), &det), 0);
    EXPECT_EQ(det, -1.0);
    EXPECT_EQ(B.at(0, 1), 1.0);
    EXPECT_EQ(B.at(1, 0), 1.0);
    EXPECT_EQ(B.at(0, 0), 0.0);

    // The second row is twice the first, so elimination leaves 4 - 2*2 = 0 exactly. A singular
    // matrix is reported as 1 with a zero determinant, distinct from the -1 that other routines
    // here return for bad arguments.
    Mat Sing(2, 2, {1, 2, 2, 4});
    EXPECT_EQ(nux_M_inv(Sing.r(), 2, B.r(), &det), 1);
    EXPECT_EQ(det, 0.0);
}

TEST(NuxMatInverse, GeneralMatrixAndDeterminant) {
    const double a[16] = {4, -2, 1, 3, 3, 6, -4, 2, 2, 1, 8, -5, -1, 2, 3, 7};
    // keep holds a second copy of the input, so the product check does not depend on the inversion
    // leaving A intact.
    Mat A(4, 4), keep(4, 4), B(4, 4), P(4, 4);
    for (int i = 0; i < 16; ++i) A.block[i] = keep.block[i] = a[i];
    double det = 0;
    ASSERT_EQ(nux_M_inv(A.r(), 4, B.r(), &det), 0);
    nux_M_mult(keep.r(), B.r(), P.r(), 4, 4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(P.at(i, j), i == j ? 1.0 : 0.0, 1e-13);
    // Determinant by cofactor expansion, for comparison.
    auto det3 = [&](int skipRow, int skipCol) {
        // Collects the nine entries outside the skipped row and column in row-major order, which
        // is the layout the 3 x 3 formula below expects.
        double m[9];
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (i != skipRow && j != skipCol) m[k++] = a[i * 4 + j];
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
    };
    double ref = 0;
    // Expansion along row 0 with alternating signs: 4*468 + 2*277 + 1*7 + 3*143 = 2862.
    for (int j = 0; j < 4; ++j) ref += ((j % 2) ? -1 : 1) * a[j] * det3(0, j);
    // Dividing by the reference makes the tolerance relative; an absolute 1e-13 would be too tight
    // for a value near 2862.
    EXPECT_NEAR(det / ref, 1.0, 1e-13);
}

TEST(NuxMatInverse, TinyUpdatedEntriesSnapToZero) {
    // The exact inverse of {1, 0; e, 1} is {1, 0; -e, 1}, so only entry (1,0) is tiny. It is
    // compared exactly because a tolerance would pass with or without the snap.
    Mat A(2, 2, {1, 0, 1e-15, 1}), B(2, 2);
    double det = 0;
    ASSERT_EQ(nux_M_inv(A.r(), 2, B.r(), &det), 0);
    EXPECT_EQ(B.at(1, 0), 0.0); // -1e-15 exactly, without the snap
    EXPECT_EQ(B.at(0, 0), 1.0);
    EXPECT_EQ(B.at(1, 1), 1.0);
}

TEST(NuxMatEigen, JacobiOnTwoByTwo) {
    // A 2 x 2 matrix has a single off-diagonal pair, so one rotation diagonalises it. A limit of 0
    // must still succeed, which means that the first rotation is done regardless of the limit.
    for (int maxit : {0, 10}) {
        Mat A(2, 2, {2, 1, 1, 2}), V(2, 2);
        // Starts at a value that is neither outcome, so reading 0 afterwards shows that the
        // routine set it.
        int flag = -1;
        // A is overwritten: its diagonal ends up holding the eigenvalues, here 1 and 3.
        nux_M_eigen_jacobi(A.r(), V.r(), 2, maxit, 1e-12, &flag);
        EXPECT_EQ(flag, 0);
        EXPECT_NEAR(A.at(0, 0), 1.0, 1e-15);
        EXPECT_NEAR(A.at(1, 1), 3.0, 1e-15);
        EXPECT_EQ(A.at(0, 1), 0.0);
        // Columns of V are the eigenvectors.
        EXPECT_NEAR(std::fabs(V.at(0, 0)), std::sqrt(0.5), 1e-15);
        // An eigenvector's sign is arbitrary, so the checks use relations: for eigenvalue 1 the
        // components are opposite, and for 3 they are equal.
        EXPECT_NEAR(V.at(0, 0) + V.at(1, 0), 0.0, 1e-15);
        EXPECT_NEAR(V.at(0, 1) - V.at(1, 1), 0.0, 1e-15);
    }
}

TEST(NuxMatEigen, ThreeByThreeAndIterationLimit) {
    const double a[9] = {4, 1, 2, 1, 3, 0.5, 2, 0.5, 5};
    Mat A(3, 3), V(3, 3);
    // The solver works in place, so the original values stay in a for the A v = lambda v check.
    for (int i = 0; i < 9; ++i) A.block[i] = a[i];
    int flag = -1;
    nux_M_eigen_jacobi(A.r(), V.r(), 3, 100, 1e-13, &flag);
    EXPECT_EQ(flag, 0);
    // A v = lambda v for every column.
    for (int k = 0; k < 3; ++k) {
        double lambda = A.at(k, k);
        for (int i = 0; i < 3; ++i) {
            double av = 0;
            for (int j = 0; j < 3; ++j) av += a[i * 3 + j] * V.at(j, k);
            EXPECT_NEAR(av, lambda * V.at(i, k), 1e-12);
        }
    }
    // Rotations preserve the trace, so the eigenvalues must still add up to 4 + 3 + 5 = 12.
    EXPECT_NEAR(A.at(0, 0) + A.at(1, 1) + A.at(2, 2), 12.0, 1e-12);

    Mat A2(3, 3), V2(3, 3);
    for (int i = 0; i < 9; ++i) A2.block[i] = a[i];
    nux_M_eigen_jacobi(A2.r(), V2.r(), 3, 0, 1e-13, &flag);
    EXPECT_EQ(flag, 1); // one rotation is not enough here
}

TEST(NuxMatFrames, ClosestSignedPermutation) {
    Mat F(3, 3, {0, 1, 0, -1, 0, 0, 0, 0, 1});
    int perm[3], signs[3];
    // The results are read by column. Column 0 of F is (0, -1, 0): its entry sits in row 1 and is
    // negative, hence perm[0] = 1 and signs[0] = -1.
    nux_M_axis_rot_min(F.r(), perm, signs);
    EXPECT_EQ(perm[0], 1);
    EXPECT_EQ(perm[1], 0);
    EXPECT_EQ(perm[2], 2);
    EXPECT_EQ(signs[0], -1);
    EXPECT_EQ(signs[1], 1);
    EXPECT_EQ(signs[2], 1);

    Mat I(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    nux_M_axis_rot_min(I.r(), perm, signs);
    EXPECT_EQ(perm[0], 0);
    EXPECT_EQ(perm[2], 2);
    // The identity permutation is even, so a right-handed frame needs a sign product of +1.
    EXPECT_EQ(signs[0] * signs[1] * signs[2], 1);

    // A left-handed frame keeps its handedness: product of signs times parity -1.
    Mat L(3, 3, {0, 0, 1, 0, 1, 0, 1, 0, 0});
    nux_M_axis_rot_min(L.r(), perm, signs);
    EXPECT_EQ(perm[0], 2);
    EXPECT_EQ(perm[1], 1);
    EXPECT_EQ(perm[2], 0);
    EXPECT_EQ(signs[0], 1);
    EXPECT_EQ(signs[1], 1);
    EXPECT_EQ(signs[2], 1);
}

TEST(NuxMatFrames, AxisAndAngle) {
    Mat I(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    double axis[3], s, c;
    // With no rotation any axis would fit; the x axis is the expected fallback.
    nux_M_axis_ang_rot(I.r(), axis, &s, &c);
    EXPECT_EQ(axis[0], 1.0);
    EXPECT_EQ(axis[1], 0.0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1.0);

    Mat Rz(3, 3, {0, -1, 0, 1, 0, 0, 0, 0, 1});
    nux_M_axis_ang_rot(Rz.r(), axis, &s, &c);
    EXPECT_EQ(axis[2], 1.0);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(c, 0.0);

    // A rotation by 2 about a skew axis, built with the rotation builder.
    Mat H(4, 4);
    // Length 3, so normalising gives (1/3, 2/3, 2/3). The extracted axis is compared with this
    // array, which therefore has to be a unit vector.
    double ax[3] = {1, 2, 2};
    nux_V_norm(ax, 3);
    ASSERT_EQ(nux_H_rot(ax, 2.0, H.r()), 0);
    Mat R(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R.rows[i][j] = H.at(i, j);
    nux_M_axis_ang_rot(R.r(), axis, &s, &c);
    // The angle 2 lies below pi, so atan2 returns it without wrapping.
    EXPECT_NEAR(std::atan2(s, c), 2.0, 1e-14);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(axis[i], ax[i], 1e-14);
}

TEST(NuxMatFrames, HalfTurnsGiveTheirAxis) {
    struct Case {
        // Axes must have unit length, both for the matrix formula and for the dot product check.
        // The cases include zero and negative components, so the largest component changes place.
        double axis[3];
    } cases[] = {{{0, 0, 1}}, {{0, 1, 0}}, {{1, 0, 0}}, {{0.6, -0.8, 0}}, {{2.0 / 3, 1.0 / 3, -2.0 / 3}}};
    for (const Case &k : cases) {
        Mat R(3, 3);
        // R = 2 a a^T - I, exactly symmetric as a half turn is.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                R.rows[i][j] = i == j ? 2 * k.axis[i] * k.axis[i] - 1 : 2 * k.axis[i] * k.axis[j];
        double axis[3], s, c;
        // The sine is zero at a half turn, so the antisymmetric part of R vanishes and cannot
        // supply the axis; it has to come from the symmetric part.
        nux_M_axis_ang_rot(R.r(), axis, &s, &c);
        EXPECT_NEAR(c, -1.0, 1e-15);
        double dot = nux_v_dot(axis, k.axis, 3);
        // An axis and its opposite describe the same half turn, so only the magnitude of the dot
        // product is fixed.
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12) << k.axis[0] << " " << k.axis[1] << " " << k.axis[2];
    }
}

// ---------------------------------------------------------------------------
// Homogeneous transforms

TEST(NuxMatHomogeneous, BuildersMapPoints) {
    // The 3D builders below share this matrix, so each must overwrite whatever the previous one
    // left.
    Mat H(4, 4);
    double z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3];
    ASSERT_EQ(nux_H_rot(z, kPi / 2, H.r()), 0);
    EXPECT_EQ(nux_H_apply(H.r(), x, y, 3, 3), 0);
    EXPECT_NEAR(y[0], 0.0, 1e-15);
    EXPECT_NEAR(y[1], 1.0, 1e-15);
    EXPECT_NEAR(y[2], 0.0, 1e-15);

    double P[3] = {0, 0, 1}, N[3] = {0, 0, 1}, X[3] = {1, 2, 3};
    // The mirror plane is z = 1, so z = 3 goes to 2*1 - 3 = -1 while x and y stay.
    ASSERT_EQ(nux_H_mir(P, N, H.r(), 3), 0);
    nux_H_apply1(H.r(), X, y, 3, 3);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 2.0);
    EXPECT_EQ(y[2], -1.0);

    double C[3] = {1, 1, 1}, Q[3] = {2, 2, 2};
    // Scaling is about C, not the origin: 2 goes to 1 + 2*(2 - 1) = 3, where scaling about the
    // origin would give 4.
    ASSERT_EQ(nux_H_scl(C, 2, H.r(), 3), 0);
    nux_H_apply1(H.r(), Q, Q, 3, 3); // in place
    EXPECT_EQ(Q[0], 3.0);
    EXPECT_EQ(Q[2], 3.0);
    ASSERT_EQ(nux_H_scl_pt(C, 0.5, H.r()), 0);
    // The translation column holds (1 - 0.5) * 1 = 0.5, which keeps C fixed.
    EXPECT_EQ(H.at(0, 3), 0.5);

    double V[2] = {1, -2}, p2[2] = {3, 3};
    // A transform in d dimensions takes a (d + 1) x (d + 1) matrix, so 3 x 3 for the plane.
    Mat H2(3, 3);
    ASSERT_EQ(nux_H_trn(V, H2.r(), 2), 0);
    EXPECT_EQ(nux_H_apply(H2.r(), p2, p2, 2, 2), 0);
    EXPECT_EQ(p2[0], 4.0);
    EXPECT_EQ(p2[1], 1.0);
}

TEST(NuxMatHomogeneous, RotationAboutAPoint) {
    Mat H(4, 4);
    double P[3] = {1, 1, 0}, z[3] = {0, 0, 1}, X[3] = {2, 1, 5}, Y[3];
    // A half turn about the vertical line through P sends (x, y) to (2 - x, 2 - y) and keeps z, so
    // (2, 1, 5) becomes (0, 1, 5).
    ASSERT_EQ(nux_H_rot_pt(P, z, kPi, H.r()), 0);
    nux_H_apply1(H.r(), X, Y, 3, 3);
    EXPECT_NEAR(Y[0], 0.0, 1e-15);
    EXPECT_NEAR(Y[1], 1.0, 1e-15);
    EXPECT_NEAR(Y[2], 5.0, 1e-15);
}

TEST(NuxMatHomogeneous, MissingArgumentsAndZeroWeight) {
    Mat H(4, 4);
    double v[3] = {1, 2, 3};
    double *short_rows[4] = {H.rows[0], H.rows[1], nullptr, H.rows[3]};
    EXPECT_EQ(nux_H_trn(nullptr, H.r(), 3), -1);
    EXPECT_EQ(nux_H_trn(v, H.r(), 0), -1);
    EXPECT_EQ(nux_H_trn(v, short_rows, 3), -1);
    EXPECT_EQ(nux_H_scl(nullptr, 2, H.r(), 3), -1);
    EXPECT_EQ(nux_H_scl(v, 2, short_rows, 3), -1);
    EXPECT_EQ(nux_H_mir(v, nullptr, H.r(), 3), -1);
    EXPECT_EQ(nux_H_mir(v, v, short_rows, 3), -1);
    EXPECT_EQ(nux_H_mir(v, v, H.r(), 0), -1);
    EXPECT_EQ(nux_H_rot(nullptr, 1, H.r()), -1);
    EXPECT_EQ(nux_H_rot(v, 1, short_rows), -1);

    ASSERT_EQ(nux_M_ident(H.r(), 4), 0);
    // The weight of every point becomes zero, so no division is possible. The call reports -1, yet
    // Y already holds the products.
    H.rows[3][3] = 0.0; // last row (0, 0, 0, 0)
    double X[3] = {1, 2, 3}, Y[3];
    EXPECT_EQ(nux_H_apply(H.r(), X, Y, 3, 3), -1);
    EXPECT_EQ(Y[0], 1.0); // left undivided
}

// ---------------------------------------------------------------------------
// Object transforms

// A 2D cubic B-spline with a single span: two knot-only nodes left of node0.
struct Spline2d {
    NUX_SPLINE bs{};
    // Six nodes carry four control points: nodes 0 and 1 serve only as knots and keep a null Pw.
    // The links and pointers refer to this object's own members, so a Spline2d must not be copied.
    NUX_CNODE nodes[6]{};
    double knots[2] = {0, 1};
    double pts[4][3];
    // dim is only recorded, while pts always has three slots per point. Passing 4 builds a spline
    // that is suitable only for the refusal tests.
    Spline2d(int dim = 2, int rat = 0) {
        bs.id = NUX_SPLINE_ID;
        // The members of a curve form a ring; a lone spline links to itself.
        bs.next = bs.prev = &bs;
        bs.dim = dim;
        bs.m = 3;
        bs.n = 1;
        bs.rat = rat;
        for (int i = 0; i < 6; ++i) {
            nodes[i].next = i < 5 ? &nodes[i + 1] : nullptr;
            nodes[i].prev = i > 0 ? &nodes[i - 1] : nullptr;
            // Nodes share knot storage: the first three point at 0 and the last three at 1, giving
            // the clamped knots 0, 0, 0, 1, 1, 1.
            nodes[i].t = i < 3 ? &knots[0] : &knots[1];
        }
        for (int i = 0; i < 4; ++i) {
            pts[i][0] = i;
            pts[i][1] = i * i;
            pts[i][2] = 0.5 * (i + 1); // a weight when rational
            nodes[i + 2].Pw = pts[i];
        }
        // The only non-empty span runs from the last node at 0 to the first node at 1.
        bs.node0 = &nodes[2];
        bs.noden = &nodes[3];
        bs.node = bs.node0;
        bs.box = nux_bld_mmbox(dim);
        bs.box->min[0] = 0;
        bs.box->min[1] = 0;
        bs.box->max[0] = 3;
        bs.box->max[1] = 9;
    }
    // The box has to be released with the same dimension it was built with.
    ~Spline2d() { nux_db_mmbox(&bs.box, bs.dim); }
};

TEST(NuxMatTransform, TranslatingA2dSplineMovesPointsAndBox) {
    Spline2d s;
    double V[2] = {1, -2};
    EXPECT_EQ(nux_tr_bs_trn(&s.bs, V), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.pts[i][0], i + 1.0);
        EXPECT_EQ(s.pts[i][1], i * i - 2.0);
        EXPECT_EQ(s.pts[i][2], 0.5 * (i + 1)); // beyond dim: untouched
    }
    // The box moves with the points: its lower x goes from 0 to 1 and its upper y from 9 to 9 - 2
    // = 7.
    EXPECT_EQ(s.bs.box->min[0], 1.0);
    EXPECT_EQ(s.bs.box->max[1], 7.0);
}

TEST(NuxMatTransform, WeightsStayAsStored) {
    Spline2d s(2, 1);
    double S[2] = {2, 3};
    EXPECT_EQ(nux_tr_bs_scl(&s.bs, S), 0);
    EXPECT_EQ(s.pts[3][0], 6.0);
    EXPECT_EQ(s.pts[3][1], 27.0);
    EXPECT_EQ(s.pts[3][2], 2.0);
    EXPECT_EQ(s.bs.box->max[1], 27.0);
}

TEST(NuxMatTransform, RotationDropsTheBoxAndPlaneProjection) {
    Spline2d s;
    Mat H(3, 3);
    // 2D quarter turn as a 3 x 3 homogeneous matrix.
    H.rows[0][0] = 0, H.rows[0][1] = -1, H.rows[0][2] = 0;
    H.rows[1][0] = 1, H.rows[1][1] = 0, H.rows[1][2] = 0;
    H.rows[2][0] = 0, H.rows[2][1] = 0, H.rows[2][2] = 1;
    nux_tr_mat_data d{2, H.r()};
    // Without a box action the box is marked invalid, since a turned box need not bound the turned
    // points. The points map as (x, y) to (-y, x), so (2, 4) becomes (-4, 2).
    EXPECT_EQ(nux_tr_bs(&s.bs, nux_tr_pt_rot, &d, nullptr), 0);
    EXPECT_EQ(s.pts[2][0], -4.0);
    EXPECT_EQ(s.pts[2][1], 2.0);
    EXPECT_EQ(nux_q_box_valid(s.bs.box), 0);

    Spline2d p(3);
    // The constructor put weight values in the third slot; here it is a coordinate, given distinct
    // heights that the projection must flatten to 0.5.
    for (int i = 0; i < 4; ++i) p.pts[i][2] = i;
    double P[3] = {0, 0, 0.5}, N[3] = {0, 0, 1};
    EXPECT_EQ(nux_tr_bs_pln(&p.bs, P, N), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.pts[i][2], 0.5);
}

TEST(NuxMatTransform, OtherBoxActionGetsTheWholeBox) {
    Spline2d s;
    // Static, so the lambda can reach it without a capture and still convert to a plain function
    // pointer. It is reset separately because static initialisation happens only once.
    static nux_mmbox *seen;
    seen = nullptr;
    auto boxop = [](void *box, const void *) {
        seen = static_cast<nux_mmbox *>(box);
        return 0;
    };
    double V[2] = {1, 1};
    nux_tr_vec_data d{2, V};
    EXPECT_EQ(nux_tr_bs(&s.bs, nux_tr_pt_trn, &d, boxop), 0);
    EXPECT_EQ(seen, s.bs.box);
    EXPECT_EQ(s.bs.box->min[0], 0.0); // the action did not move it
}

TEST(NuxMatTransform, DimensionsBeyondTheBufferAreRefused) {
    Spline2d s(4);
    double keep = s.pts[1][0];
    double V[4] = {1, 1, 1, 1};
    EXPECT_EQ(nux_tr_bs_trn(&s.bs, V), -1);
    EXPECT_EQ(s.pts[1][0], keep);
    // A null spline counts as nothing to transform, not as an error.
    EXPECT_EQ(nux_tr_bs_trn(nullptr, V), 0);

    // A curve with one unfit member is left whole.
    Spline2d a(2), b(4);
    // The valid member comes first in the ring. For it to stay at 3 rather than become 6, all
    // members must be checked before the first one is changed.
    a.bs.next = a.bs.prev = &b.bs;
    b.bs.next = b.bs.prev = &a.bs;
    NUX_CURVE crv{};
    crv.id = NUX_CURVE_ID;
    crv.dim = 2;
    crv.nbs = 2;
    crv.bs0 = crv.bs = &a.bs;
    double S[4] = {2, 2, 2, 2};
    EXPECT_EQ(nux_tr_crv_scl(&crv, S), -1);
    EXPECT_EQ(a.pts[3][0], 3.0);
}

TEST(NuxMatTransform, CurveTransformsEveryMemberAndItsBox) {
    Spline2d a, b;
    a.bs.next = a.bs.prev = &b.bs;
    b.bs.next = b.bs.prev = &a.bs;
    NUX_CURVE crv{};
    crv.id = NUX_CURVE_ID;
    crv.dim = 2;
    crv.nbs = 2;
    crv.bs0 = crv.bs = &a.bs;
    crv.box = nux_bld_mmbox(2);
    crv.box->min[0] = crv.box->min[1] = 0;
    crv.box->max[0] = 3;
    crv.box->max[1] = 9;
    double S[2] = {2, -1};
    EXPECT_EQ(nux_tr_crv_scl(&crv, S), 0);
    EXPECT_EQ(a.pts[3][0], 6.0);
    EXPECT_EQ(b.pts[3][1], -9.0);
    EXPECT_EQ(crv.box->max[0], 6.0);
    // With a negative factor the stored maximum in y drops below the minimum, so code that reads
    // this box cannot rely on min <= max.
    EXPECT_EQ(crv.box->max[1], -9.0); // scaled corner by corner, not reordered
    double P[3] = {0, 0, 0}, N[3] = {0, 0, 1};
    EXPECT_EQ(nux_tr_crv_pln(&crv, P, N), 0);
    EXPECT_EQ(nux_q_box_valid(crv.box), 0);
    // The curve's own box belongs to the test and is released here; the Spline2d destructors free
    // only their members' boxes.
    nux_db_mmbox(&crv.box, 2);
    NUX_CURVE empty{};
    EXPECT_EQ(nux_tr_crv_scl(&empty, S), 0);
}

// A bilinear 3D patch: 2 x 2 control points, with knot-free grid links.
struct Patch {
    NUX_SURFACE srf{};
    // The first index runs along v and the second along u, so nd[j][i] pairs with the point (i, j,
    // i + j).
    NUX_SNODE nd[2][2]{};
    double pts[2][2][3];
    Patch() {
        srf.id = NUX_SURFACE_ID;
        srf.dim = 3;
        srf.mu = srf.mv = 1;
        srf.nu = srf.nv = 1;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                nd[j][i].unext = i < 1 ? &nd[j][i + 1] : nullptr;
                nd[j][i].uprev = i > 0 ? &nd[j][i - 1] : nullptr;
                nd[j][i].vnext = j < 1 ? &nd[j + 1][i] : nullptr;
                nd[j][i].vprev = j > 0 ? &nd[j - 1][i] : nullptr;
                pts[j][i][0] = i;
                pts[j][i][1] = j;
                pts[j][i][2] = i + j;
                nd[j][i].Pw = pts[j][i];
            }
        srf.node0 = srf.node = &nd[0][0];
        srf.noden = &nd[1][1];
        srf.box = nux_bld_mmbox(3);
        for (int k = 0; k < 3; ++k) {
            srf.box->min[k] = 0;
            // The third coordinate is i + j, which peaks at 1 + 1 = 2; the other two reach 1.
            srf.box->max[k] = k == 2 ? 2 : 1;
        }
    }
    ~Patch() { nux_db_mmbox(&srf.box, 3); }
};

TEST(NuxMatTransform, SurfaceRotationDropsItsBox) {
    Patch p;
    Mat H(4, 4);
    double z[3] = {0, 0, 1};
    ASSERT_EQ(nux_H_rot(z, kPi / 2, H.r()), 0);
    EXPECT_EQ(nux_tr_srf_rot(&p.srf, H.r()), 0);
    // Point (1, 0, 1) turns to (0, 1, 1), and the far corner (1, 1, 2) turns to (-1, 1, 2) with
    // its height unchanged.
    EXPECT_NEAR(p.pts[0][1][0], 0.0, 1e-15);
    EXPECT_NEAR(p.pts[0][1][1], 1.0, 1e-15);
    EXPECT_NEAR(p.pts[1][1][0], -1.0, 1e-15);
    EXPECT_EQ(p.pts[1][1][2], 2.0);
    EXPECT_EQ(nux_q_box_valid(p.srf.box), 0);

    Patch q;
    double S[3] = {2, 3, 4};
    // Scaling by axis keeps the box usable: corner (1, 1, 2) becomes (2, 3, 8), and the box
    // maximum in z follows to 8.
    EXPECT_EQ(nux_tr_srf_scl(&q.srf, S), 0);
    EXPECT_EQ(q.pts[1][1][1], 3.0);
    EXPECT_EQ(q.pts[1][1][2], 8.0);
    EXPECT_EQ(q.srf.box->max[2], 8.0);
    EXPECT_EQ(nux_tr_srf_rot(nullptr, H.r()), 0);
}

} // namespace
