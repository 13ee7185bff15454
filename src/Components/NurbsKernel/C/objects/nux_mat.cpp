// Dense matrix helpers, homogeneous transforms and object transforms.
#include "NurbsKernel/C/objects/nux_mat.h"

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <cmath>

namespace {

// Work array of n doubles: on the stack when small, else from the memory hooks.
class Scratch {
public:
    // Up to 16 entries fit in local_, so n = 16 takes no block and n = 17 does. The entries start
    // uninitialised either way, so a user must write them before reading.
    explicit Scratch(int n) : n_(n) {
        if (n > kLocal) heap_ = nux_al_dbl(n);
    }
    // The block goes back with the count it was taken with, which is why n_ is kept.
    ~Scratch() {
        if (heap_) nux_dal_dbl(&heap_, n_);
    }
    // A copy would hold the same heap_ pointer and the block would be given back twice.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    double *data() { return heap_ ? heap_ : local_; }

private:
    static constexpr int kLocal = 16;
    int n_;
    double local_[kLocal];
    double *heap_ = nullptr;
};

// 1 when H supplies the rows 0..n, none of them null.
bool has_rows(double **H, int n) {
    if (H == nullptr) return false;
    // The bound is inclusive because a transform of dimension n has n + 1 rows: n = 3 tests four
    // pointers.
    for (int i = 0; i <= n; ++i)
        if (H[i] == nullptr) return false;
    return true;
}

// Here n is the full row count, so the homogeneous builders pass their dimension plus one. Nothing
// is tested; callers check the rows first where that matters.
void set_ident(double **H, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) H[i][j] = i == j ? 1.0 : 0.0;
}

// Sum of products in index order, as the exported dot product forms it.
inline double row_dot(const double *a, const double *b, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

void swap_d(double &a, double &b) {
    double x = a;
    a = b;
    b = x;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Dense matrices

void nux_M_copy(double **A, double **B, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) B[i][j] = A[i][j];
}

// Rows are tested as they are reached, so on -1 the rows before the null one have already been
// overwritten.
int nux_M_ident(double **M, int n) {
    if (M == nullptr || n <= 0) return -1;
    for (int i = 0; i < n; ++i) {
        if (M[i] == nullptr) return -1;
        for (int j = 0; j < n; ++j) M[i][j] = i == j ? 1.0 : 0.0;
    }
    return 0;
}

// Exact comparison without a tolerance: entries that differ by one rounding step count as
// different, and a NaN makes a matrix unequal even to itself. With no entries the answer is 1.
int nux_q_M_equal(double **A, double **B, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            if (A[i][j] != B[i][j]) return 0;
    return 1;
}

// Lays row pointers over one contiguous block without copying: with n = 3, rows[1] is block + 3.
// The block stays the caller's and must outlive the rows.
int nux_M_init(double **rows, double *block, int m, int n) {
    for (int i = 0; i < m; ++i) rows[i] = block + i * n;
    return m;
}

// C = A B with A of m by k and B of k by n. C must not share storage with A or B, since each row
// of C is cleared before the factors are read. With k = 0 the result is zero.
void nux_M_mult(double **A, double **B, double **C, int m, int k, int n) {
    // Row by row; each entry still sums its products in the order of l.
    for (int i = 0; i < m; ++i) {
        double *c = C[i];
        for (int j = 0; j < n; ++j) c[j] = 0.0;
        for (int l = 0; l < k; ++l) {
            double a = A[i][l];
            const double *b = B[l];
            for (int j = 0; j < n; ++j) c[j] += a * b[j];
        }
    }
}

// Y must not overlap X: Y[i] is stored while later rows still need the whole of X.
void nux_M_MV(double **M, const double *X, double *Y, int m, int n) {
    for (int i = 0; i < m; ++i) Y[i] = row_dot(M[i], X, n);
}

// Same product as nux_M_MV, but the counts come in the other order: entries of X first, then
// entries of Y.
void nux_M_apply(double **M, const double *X, double *Y, int n, int m) {
    nux_M_MV(M, X, Y, m, n);
}

void nux_M_trp(double **A, int m, int n, double **B) {
    if (A != B) {
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) B[j][i] = A[i][j];
        return;
    }
    // In place, entry pairs below and above the diagonal are exchanged once each. Just the leading
    // square of size min(m, n) is transposed, so a 2 by 3 matrix keeps its third column as it was.
    int k = m < n ? m : n;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < i; ++j) swap_d(A[i][j], A[j][i]);
}

// Gauss-Jordan elimination with row pivoting: the steps that turn A into the identity are applied
// to B, which starts as the identity and ends as the inverse. A is destroyed, so B needs storage
// of its own. On result 1 the determinant is set to 0 and both matrices are left partly reduced.
int nux_M_inv(double **A, int n, double **B, double *det) {
    const double g = 100.0 * NUX_tol_mach;
    set_ident(B, n);
    *det = 1.0;
    for (int j = 0; j < n; ++j) {
        // r is the number of rows still to be reduced, sigma the sum of absolute values in column
        // j over those rows, and e the row of the largest one, which becomes the pivot row.
        int r = n - j;
        int e = j;
        double sigma = 0.0;
        for (int k = j; k < n; ++k) {
            double a = std::fabs(A[k][j]);
            sigma += a;
            if (a > std::fabs(A[e][j])) e = k;
        }
        // The first column is still in the caller's units and is tested against g squared; later
        // columns have been through the row scaling below and are tested against g itself.
        if ((j == 0 && sigma < r * g * g) || (j >= 1 && sigma < r * g)) {
            *det = 0.0;
            return 1;
        }
        if (e != j) {
            // Columns left of j are already zero in both rows, so A is exchanged from column j on.
            // B has no such pattern and needs its full rows. Each exchange flips the sign of the
            // determinant.
            for (int k = j; k < n; ++k) swap_d(A[j][k], A[e][k]);
            for (int k = 0; k < n; ++k) swap_d(B[j][k], B[e][k]);
            *det = -*det;
        }
        // Rows below the pivot are multiplied by h, the reciprocal of the mean absolute entry, and
        // the determinant is divided by h for each to make up for it. For diag(4, 3): h = 2 / 4 =
        // 0.5, the second row becomes (0, 1.5) and det 2; the pivots 4 and 1.5 then bring det to
        // 12.
        double h = r / sigma;
        for (int l = j + 1; l < n; ++l) {
            for (int k = j; k < n; ++k) A[l][k] *= h;
            for (int k = 0; k < n; ++k) B[l][k] *= h;
            *det /= h;
        }
        // The pivot is saved first because its place is set to 1 before the rest of the row is
        // divided by it.
        double v = A[j][j];
        A[j][j] = 1.0;
        for (int k = j + 1; k < n; ++k) A[j][k] /= v;
        for (int k = 0; k < n; ++k) B[j][k] /= v;
        *det *= v;
        // Rows above the pivot are cleared as well as those below, so no back substitution
        // follows. Results smaller than g are taken as cancellation residue and set to exactly
        // zero.
        for (int l = 0; l < n; ++l) {
            if (l == j) continue;
            double c = A[l][j];
            A[l][j] = 0.0;
            if (c == 0.0) continue; // nothing is updated
            for (int k = j + 1; k < n; ++k) {
                A[l][k] -= c * A[j][k];
                if (std::fabs(A[l][k]) < g) A[l][k] = 0.0;
            }
            for (int k = 0; k < n; ++k) {
                B[l][k] -= c * B[j][k];
                if (std::fabs(B[l][k]) < g) B[l][k] = 0.0;
            }
        }
    }
    return 0;
}

// One Jacobi rotation in the plane (p, q) for a symmetric A, chosen so that A[p][q] becomes zero.
// V collects the rotations in its columns. For A = ((2, 1), (1, 2)) with p = 0 and q = 1: alpha =
// 0, beta = -1, s = -0.707, c = 0.707, and the diagonal becomes 3 and 1.
void nux_M_jacobi_rot(double **V, double **A, int p, int q, int n) {
    double alpha = (A[p][p] - A[q][q]) / 2.0;
    double beta = -A[p][q];
    double rho = std::sqrt(alpha * alpha + beta * beta);
    if (rho == 0.0) return; // already diagonal in this plane
    // This form takes the smaller of the possible angles: s * s is at most 1/2, so the square root
    // for c below has a positive argument.
    double s = (beta / rho) / std::sqrt(2.0 * (1.0 + std::fabs(alpha) / rho));
    if (alpha < 0.0) s = -s;
    double c = std::sqrt(1.0 - s * s);
    for (int k = 0; k < n; ++k) {
        double vp = V[k][p], vq = V[k][q];
        V[k][p] = c * vp - s * vq;
        V[k][q] = s * vp + c * vq;
    }
    for (int k = 0; k < n; ++k) {
        // The 2 by 2 block at p and q is skipped here and computed afterwards from its old
        // entries; updating it in the loop would spoil P, Q and A[p][q].
        if (k == p || k == q) continue;
        double ap = A[p][k], aq = A[q][k];
        A[p][k] = c * ap - s * aq;
        A[q][k] = s * ap + c * aq;
        ap = A[k][p];
        aq = A[k][q];
        A[k][p] = c * ap - s * aq;
        A[k][q] = s * ap + c * aq;
    }
    double P = A[p][p], Q = A[q][q];
    double tau = 2.0 * s * c * A[p][q];
    A[p][p] = c * c * P - tau + s * s * Q;
    A[q][q] = tau + s * s * P + c * c * Q;
    // Written as exact zeros instead of the rounded result, so the pair cannot be picked again
    // because of rounding alone.
    A[p][q] = A[q][p] = 0.0;
}

// Each pass rotates away the largest entry below the diagonal until it is no larger than tol. On
// return the diagonal of A holds the eigenvalues, and column j of V the eigenvector for A[j][j],
// in no particular order. A must be symmetric, since just the lower half is searched.
void nux_M_eigen_jacobi(double **A, double **V, int n, int maxit, double tol, int *flag) {
    *flag = 0;
    set_ident(V, n);
    if (n < 2) return;
    for (int it = 0;; ++it) {
        int p = 1, q = 0;
        double big = std::fabs(A[1][0]);
        for (int j = 1; j < n; ++j)
            for (int k = 0; k < j; ++k)
                if (std::fabs(A[j][k]) > big) {
                    big = std::fabs(A[j][k]);
                    p = j;
                    q = k;
                }
        if (big <= tol) return;
        // The test comes after the convergence test and before the rotation, so maxit = 0 still
        // allows one rotation, and flag 1 means that the remaining entries are above tol after
        // maxit + 1 rotations.
        if (it > maxit) {
            *flag = 1;
            return;
        }
        nux_M_jacobi_rot(V, A, p, q, n);
    }
}

// Searches the signed axis permutations for the one closest to the frame F, scoring each by the
// sum of signs[i] * F[perm[i]][i]. For rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) the start scores 1,
// while perm (1, 0, 2) with signs (-1, 1, 1) scores 3 and is returned.
void nux_M_axis_rot_min(double **F, int *perm, int *signs) {
    double tau = nux_v_trip(F[0], F[1], F[2]);
    int bp[3] = {0, 1, 2}, bs[3] = {1, 1, 1};
    double best = F[0][0] + F[1][1] + F[2][2];
    static const int triples[8][3] = {{1, 1, 1},  {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1},
                                      {-1, -1, -1}, {-1, 1, 1}, {1, -1, 1},  {1, 1, -1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == j) continue;
            // The three indices add up to 3, so the remaining one follows from the other two.
            int k = 3 - i - j;
            // Even permutations are the cyclic shifts of (0, 1, 2).
            int parity = (j == (i + 1) % 3) ? 1 : -1;
            // Permutation parity times the product of the signs must match the sign of tau, which
            // keeps candidates to the handedness of F. Four of the eight sign triples pass for
            // each permutation.
            int want = tau >= 0.0 ? parity : -parity;
            for (const auto &t : triples) {
                if (t[0] * t[1] * t[2] != want) continue;
                double score = t[0] * F[i][0] + t[1] * F[j][1] + t[2] * F[k][2];
                // A strict comparison: on a tie the earlier candidate stays, and the unpermuted
                // start wins over any equal one.
                if (score > best) {
                    best = score;
                    bp[0] = i;
                    bp[1] = j;
                    bp[2] = k;
                    bs[0] = t[0];
                    bs[1] = t[1];
                    bs[2] = t[2];
                }
            }
        }
    for (int i = 0; i < 3; ++i) {
        perm[i] = bp[i];
        signs[i] = bs[i];
    }
}

// The antisymmetric part of a rotation is 2 sin times the unit axis, and its trace is 1 + 2 cos.
// The sine is half a length and so never negative: the angle lies between 0 and a half turn, and
// the axis carries the direction. A quarter turn about z gives a = (0, 0, 2), sine 1, cosine 0.
void nux_M_axis_ang_rot(double **R, double *axis, double *sin_a, double *cos_a) {
    double a[3] = {R[2][1] - R[1][2], R[0][2] - R[2][0], R[1][0] - R[0][1]};
    double L = nux_v_len(a, 3);
    double c = (R[0][0] + R[1][1] + R[2][2] - 1.0) / 2.0;
    *sin_a = L / 2.0;
    *cos_a = c;
    if (L < 0.001 && c < 0.0) {
        // Near a half turn the antisymmetric part carries no length; the axis
        // comes from the diagonal, signed by what the antisymmetric part shows.
        double u[3];
        int big = 0;
        for (int i = 0; i < 3; ++i) {
            // A diagonal entry of a rotation is c + (1 - c) u_i * u_i, solved here for the size of
            // u_i. The absolute value guards against a slightly negative difference from rounding;
            // 1 - c exceeds 1 because c is negative.
            u[i] = std::sqrt(std::fabs(R[i][i] - c) / (1.0 - c));
            if (u[i] > u[big]) big = i;
        }
        if (L == 0.0) {
            // An exact half turn: signs relative to the largest component come
            // from the symmetric part, R[i][k] + R[k][i] = 2 (1 - c) u_i u_k.
            for (int i = 0; i < 3; ++i)
                if (i != big && R[i][big] + R[big][i] < 0.0) u[i] = -u[i];
        } else {
            // The sine is positive here, so each a[i] has the sign of its axis component.
            for (int i = 0; i < 3; ++i)
                if (a[i] < 0.0) u[i] = -u[i];
        }
        nux_V_copy(u, axis, 3);
        return;
    }
    // No rotation at all: every axis would do, so x is returned and the division by L is avoided.
    if (L == 0.0) {
        nux_V_set3(axis, 1.0, 0.0, 0.0);
        return;
    }
    nux_V_aA(1.0 / L, a, axis, 3);
}

// ---------------------------------------------------------------------------
// Homogeneous transforms

int nux_H_trn(const double *V, double **H, int n) {
    if (V == nullptr || n < 1 || !has_rows(H, n)) return -1;
    set_ident(H, n + 1);
    for (int i = 0; i < n; ++i) H[i][n] = V[i];
    return 0;
}

int nux_H_scl(const double *C, double s, double **H, int n) {
    if (C == nullptr || n <= 0 || !has_rows(H, n)) return -1;
    set_ident(H, n + 1);
    // Maps X to s X + (1 - s) C, which leaves C fixed. With C = 1 and s = 3, X = 2 goes to 6 - 2 =
    // 4, three times as far from C.
    for (int i = 0; i < n; ++i) {
        H[i][i] = s;
        H[i][n] = (1.0 - s) * C[i];
    }
    return 0;
}

int nux_H_scl_pt(const double *C, double s, double **H) { return nux_H_scl(C, s, H, 3); }

// Reflection X - 2 ((X - P) . N) N in the plane through P. N must have unit length and is not
// normalised here. For P = (0, 0, 2) and N = (0, 0, 1), z becomes 4 - z, so 5 goes to -1.
int nux_H_mir(const double *P, const double *N, double **H, int n) {
    if (n <= 0 || P == nullptr || N == nullptr || !has_rows(H, n)) return -1;
    double d = nux_v_dot(P, N, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) H[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * N[i] * N[j];
        H[i][n] = 2.0 * d * N[i];
    }
    for (int j = 0; j < n; ++j) H[n][j] = 0.0;
    H[n][n] = 1.0;
    return 0;
}

// Rotation by theta radians about the axis A through the origin, counterclockwise when A points at
// the viewer. A must have unit length. With A along z and a quarter turn, the x axis goes to the y
// axis.
int nux_H_rot(const double *A, double theta, double **H) {
    if (A == nullptr || !has_rows(H, 3)) return -1;
    double ax = A[0], ay = A[1], az = A[2];
    double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
    double rows[4][4] = {{c + t * ax * ax, t * ax * ay - az * s, t * ax * az + ay * s, 0.0},
                         {t * ax * ay + az * s, c + t * ay * ay, t * ay * az - ax * s, 0.0},
                         {t * ax * az - ay * s, t * ay * az + ax * s, c + t * az * az, 0.0},
                         {0.0, 0.0, 0.0, 1.0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) H[i][j] = rows[i][j];
    return 0;
}

int nux_H_rot_pt(const double *P, const double *A, double theta, double **H) {
    // The rotation fills the whole of H, and the translation column is then overwritten. For a
    // quarter turn about z through P = (1, 0, 0), R P is (0, 1, 0) and the translation (1, -1, 0),
    // so P stays in place.
    if (P == nullptr || nux_H_rot(A, theta, H) != 0) return -1;
    // T(P) R T(-P): the rotation part stays, the translation is P - R P.
    for (int i = 0; i < 3; ++i) H[i][3] = P[i] - nux_v_dot(H[i], P, 3);
    return 0;
}

// Affine application: the first m rows are used with n coordinates of X and the translation column
// n; the last row is not looked at and nothing is divided.
void nux_H_apply1(double **H, const double *X, double *Y, int n, int m) {
    // Y may be X: the products go to a work array first.
    Scratch tmp(m);
    double *y = tmp.data();
    for (int i = 0; i < m; ++i) y[i] = row_dot(H[i], X, n) + H[i][n];
    for (int i = 0; i < m; ++i) Y[i] = y[i];
}

int nux_H_apply(double **H, const double *X, double *Y, int n, int m) {
    // The weight has to be taken before the call below, which may overwrite X when Y is the same
    // array.
    double w = row_dot(H[m], X, n) + H[m][n];
    nux_H_apply1(H, X, Y, n, m);
    // A zero weight means a point at infinity: Y then holds the undivided coordinates and the
    // result is -1.
    if (w == 0.0) return -1;
    double r = 1.0 / w;
    for (int i = 0; i < m; ++i) Y[i] *= r;
    return 0;
}

// ---------------------------------------------------------------------------
// Point transformations

int nux_tr_pt_trn(void *X, const void *data) {
    const nux_tr_vec_data *d = static_cast<const nux_tr_vec_data *>(data);
    nux_V_ApB(static_cast<double *>(X), d->V, static_cast<double *>(X), d->n);
    return 0;
}

int nux_tr_pt_scl(void *X, const void *data) {
    const nux_tr_vec_data *d = static_cast<const nux_tr_vec_data *>(data);
    nux_V_AB(static_cast<double *>(X), d->V, static_cast<double *>(X), d->n);
    return 0;
}

int nux_tr_pt_rot(void *X, const void *data) {
    const nux_tr_mat_data *d = static_cast<const nux_tr_mat_data *>(data);
    double *x = static_cast<double *>(X);
    nux_H_apply(d->H, x, x, d->n, d->n);
    return 0;
}

int nux_tr_pt_pln(void *X, const void *data) {
    const nux_tr_pln_data *d = static_cast<const nux_tr_pln_data *>(data);
    double *x = static_cast<double *>(X);
    // h is the signed distance from x to the plane along N, so adding h N lands on it. For the
    // plane z = 2 and a point at z = 5, h is -3.
    double h = nux_v_difdot(d->P, x, d->N, 3);
    nux_V_ApbB(x, h, d->N, x, 3);
    return 0;
}

void nux_tr_mmbox(nux_mmbox *box, nux_tr_fn op, const void *data) {
    if (box == nullptr) return;
    op(box->max, data);
    op(box->min, data);
}

} // extern "C"

// ---------------------------------------------------------------------------
// Object transforms

namespace {

// The limit comes from the three-double buffer in tr_point.
bool fits(int dim) { return dim >= 1 && dim <= 3; }

// The function pointers themselves select the action, so the same operation has to be passed in
// both places for the box to be moved by its corners.
void box_action(nux_mmbox *box, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    if (box == nullptr) return;
    if (boxop == nullptr) {
        // Dropped: marked invalid, rebuilt by whoever asks for it next.
        if (box->min) box->min[0] = 1.0;
        if (box->max) box->max[0] = -1.0;
    } else if (boxop == op) {
        nux_tr_mmbox(box, op, data);
    } else {
        boxop(box, data);
    }
}

void tr_point(double *Pw, int dim, nux_tr_fn op, const void *data) {
    // Unused coordinates are zero, so a 3D operation such as the plane projection can run on a 1D
    // or 2D point. What it puts in the extra coordinates is dropped when dim values are copied
    // back.
    double buf[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < dim; ++i) buf[i] = Pw[i];
    op(buf, data);
    for (int i = 0; i < dim; ++i) Pw[i] = buf[i];
}

void tr_bs(NUX_SPLINE *bs, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    nux_sub_str_clr(&bs->sub_str);
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        if (nd->Pw) tr_point(nd->Pw, bs->dim, op, data);
        // Ends a closed ring before its first node would be moved a second time; an open list ends
        // at the null link.
        if (nd->next == bs->node0) break;
    }
    box_action(bs->box, op, data, boxop);
}

// Calls f on every spline of the curve's ring; false when f refuses one.
template <class F> bool each_bs(NUX_CURVE *crv, F f) {
    // The body runs before the test, so the curve must have a first spline; nux_tr_crv makes sure
    // of that.
    NUX_SPLINE *bs = crv->bs0;
    do {
        if (!f(bs)) return false;
        bs = bs->next;
    } while (bs && bs != crv->bs0);
    return true;
}

// Walks the rings of a topology object: f(obj) on every edge curve and
// surface below it, in order; false as soon as f refuses one.
template <class F> bool each_bnd_curve(NUX_BOUNDARY *bnd, F f) {
    NUX_TEDGE *te = bnd->te0;
    if (te == nullptr) return true;
    do {
        if (te->edge && !f(te->edge)) return false;
        te = te->next;
    } while (te && te != bnd->te0);
    return true;
}

template <class F> bool each_face_geometry(NUX_FACE *face, F f) {
    NUX_BOUNDARY *b = face->ob;
    if (b) {
        do {
            if (!each_bnd_curve(b, f)) return false;
            b = b->next;
        } while (b && b != face->ob);
    }
    // The surface comes last, after the curves of every boundary, and a face without one counts as
    // accepted.
    return face->srf == nullptr || f(face->srf);
}

template <class F> bool each_face(NUX_SHELL *sh, F f) {
    NUX_FACE *face = sh->face0;
    if (face == nullptr) return true;
    do {
        if (!f(face)) return false;
        face = face->next;
    } while (face && face != sh->face0);
    return true;
}

// Only splines, curves and surfaces of dimension 1 to 3 can be moved.
bool movable(void *obj) {
    switch (nux_id_object(obj)) {
    case NUX_SPLINE_ID: return fits(static_cast<NUX_SPLINE *>(obj)->dim);
    case NUX_CURVE_ID: return fits(static_cast<NUX_CURVE *>(obj)->dim);
    case NUX_SURFACE_ID: return fits(static_cast<NUX_SURFACE *>(obj)->dim);
    default: return false;
    }
}

// Hands the object to the transform for its kind, with the kind read from the object because the
// walkers pass plain pointers.
bool move(void *obj, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    switch (nux_id_object(obj)) {
    case NUX_SPLINE_ID: return nux_tr_bs(static_cast<NUX_SPLINE *>(obj), op, data, boxop) == 0;
    case NUX_CURVE_ID: return nux_tr_crv(static_cast<NUX_CURVE *>(obj), op, data, boxop) == 0;
    case NUX_SURFACE_ID:
        return nux_tr_srf(static_cast<NUX_SURFACE *>(obj), op, data, boxop) == 0;
    default: return false;
    }
}

} // namespace

extern "C" {

int nux_tr_bs(NUX_SPLINE *bs, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    if (bs == nullptr) return 0;
    if (!fits(bs->dim)) return -1;
    tr_bs(bs, op, data, boxop);
    return 0;
}

int nux_tr_crv(NUX_CURVE *crv, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    if (crv == nullptr || crv->bs0 == nullptr) return 0;
    // Check every member first so that a refused curve is left whole.
    if (!each_bs(crv, [](NUX_SPLINE *bs) { return fits(bs->dim); })) return -1;
    each_bs(crv, [&](NUX_SPLINE *bs) {
        tr_bs(bs, op, data, boxop);
        return true;
    });
    box_action(crv->box, op, data, boxop);
    return 0;
}

int nux_tr_srf(NUX_SURFACE *srf, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    if (srf == nullptr) return 0;
    if (!fits(srf->dim)) return -1;
    nux_sub_str_clr(&srf->sub_str);
    NUX_SNODE *row = srf->node0;
    // Counts bound both loops, so a grid whose links close into rings is still visited once per
    // node: 3 rows of 4 give 12 points. The null tests end a shorter chain early.
    for (int j = 0; j < srf->nv + srf->mv && row; ++j, row = row->vnext) {
        NUX_SNODE *nd = row;
        for (int i = 0; i < srf->nu + srf->mu && nd; ++i, nd = nd->unext)
            if (nd->Pw) tr_point(nd->Pw, srf->dim, op, data);
    }
    box_action(srf->box, op, data, boxop);
    return 0;
}

int nux_tr_bs_trn(NUX_SPLINE *bs, const double *V) {
    if (bs == nullptr) return 0;
    nux_tr_vec_data d{bs->dim, V};
    return nux_tr_bs(bs, nux_tr_pt_trn, &d, nux_tr_pt_trn);
}

int nux_tr_bs_scl(NUX_SPLINE *bs, const double *S) {
    if (bs == nullptr) return 0;
    nux_tr_vec_data d{bs->dim, S};
    return nux_tr_bs(bs, nux_tr_pt_scl, &d, nux_tr_pt_scl);
}

int nux_tr_crv_scl(NUX_CURVE *crv, const double *S) {
    if (crv == nullptr) return 0;
    nux_tr_vec_data d{crv->dim, S};
    return nux_tr_crv(crv, nux_tr_pt_scl, &d, nux_tr_pt_scl);
}

int nux_tr_srf_scl(NUX_SURFACE *srf, const double *S) {
    if (srf == nullptr) return 0;
    nux_tr_vec_data d{srf->dim, S};
    return nux_tr_srf(srf, nux_tr_pt_scl, &d, nux_tr_pt_scl);
}

// The box is dropped because turned corners no longer bound anything: a quarter turn takes (0, 0)
// and (2, 1) to (0, 0) and (-1, 2), where the maximum lies left of the minimum.
int nux_tr_srf_rot(NUX_SURFACE *srf, double **H) {
    if (srf == nullptr) return 0;
    nux_tr_mat_data d{srf->dim, H};
    return nux_tr_srf(srf, nux_tr_pt_rot, &d, nullptr);
}

int nux_tr_bnd(NUX_BOUNDARY *bnd, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    if (bnd == nullptr) return 0;
    // The first walk just asks whether each curve can be moved; the second does the moving.
    if (!each_bnd_curve(bnd, movable)) return -1;
    each_bnd_curve(bnd, [&](void *obj) { return move(obj, op, data, boxop); });
    return 0;
}

int nux_tr_face(NUX_FACE *face, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    if (face == nullptr) return 0;
    if (!each_face_geometry(face, movable)) return -1;
    each_face_geometry(face, [&](void *obj) { return move(obj, op, data, boxop); });
    box_action(face->box, op, data, boxop);
    return 0;
}

int nux_tr_sh(NUX_SHELL *sh, nux_tr_fn op, const void *data, nux_tr_fn boxop) {
    if (sh == nullptr) return 0;
    // Check the whole shell first so that a refused shell is left whole.
    if (!each_face(sh, [](NUX_FACE *f) { return each_face_geometry(f, movable); })) return -1;
    each_face(sh, [&](NUX_FACE *f) { return nux_tr_face(f, op, data, boxop) == 0; });
    box_action(sh->box, op, data, boxop);
    return 0;
}

int nux_tr_sh_trn(NUX_SHELL *sh, const double *V) {
    // No null test is needed before the record is built, since its dimension is fixed at 3 and
    // nothing is read from the shell.
    nux_tr_vec_data d{3, V};
    return nux_tr_sh(sh, nux_tr_pt_trn, &d, nux_tr_pt_trn);
}

// P and N are copied into the record before the spline is tested, so both must supply three values
// even for a null spline. The box is dropped, as projected corners need not enclose the projected
// curve: on the plane x + y = 1, (0, 0, 0) and (1, 1, 0) both land on (0.5, 0.5, 0), while (1, 0,
// 0) stays.
int nux_tr_bs_pln(NUX_SPLINE *bs, const double *P, const double *N) {
    nux_tr_pln_data d{{P[0], P[1], P[2]}, {N[0], N[1], N[2]}};
    return nux_tr_bs(bs, nux_tr_pt_pln, &d, nullptr);
}

int nux_tr_crv_pln(NUX_CURVE *crv, const double *P, const double *N) {
    nux_tr_pln_data d{{P[0], P[1], P[2]}, {N[0], N[1], N[2]}};
    return nux_tr_crv(crv, nux_tr_pt_pln, &d, nullptr);
}

} // extern "C"
