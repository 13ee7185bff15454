// Small linear systems, quadratic and polynomial roots, tangent-plane step.
#include "NurbsKernel/C/objects/nux_solve.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"

#include <cmath>

namespace {

// Work array of doubles: fixed storage up to N, beyond from the memory hooks.
// ok() is false when the allocation hook handed back nothing.
template <int N> class Work {
public:
    // The heap is used only when n exceeds N. The size is kept because the release hook wants it
    // back, and copying is ruled out so that one object alone releases the array.
    explicit Work(int n) : n_(n) {
        if (n > N) heap_ = nux_al_dbl(n);
    }
    ~Work() {
        if (heap_) nux_dal_dbl(&heap_, n_);
    }
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
    bool ok() const { return n_ <= N || heap_ != nullptr; }
    double *data() { return heap_ ? heap_ : local_; }

private:
    int n_;
    double local_[N > 0 ? N : 1];
    double *heap_ = nullptr;
};

// Coefficients in the power basis, lowest degree first, so C[d] belongs to the highest power.
struct Poly {
    const double *C;
    int d;
};

// nux_horner1, inline for the root searches' many end values.
inline double poly_at(double x, const Poly *p) {
    double r = p->C[p->d];
    for (int i = p->d - 1; i >= 0; --i) r = r * x + p->C[i];
    return r;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Linear systems

int nux_slv_2x2(double *X, double a, double b, double c, double d, double e, double f) {
    // Cramer's rule for a x + b y = c and d x + e y = f. The values 2, 1, 5 and 1, 3, 10 give h =
    // 5, gx = 5 and gy = 15, so x = 1 and y = 3.
    double h = a * e - b * d;
    double gx = c * e - b * f;
    double gy = a * f - c * d;
    double lim = 1e10 * std::fabs(h);
    // The test bounds the solution instead of the determinant: both unknowns must stay below 1e10
    // in size. With h = 0 the limit is 0 and the strict comparison fails, so no division by zero
    // happens.
    if (std::fabs(gx) < lim && std::fabs(gy) < lim) {
        X[0] = gx / h;
        X[1] = gy / h;
        return 1;
    }
    X[0] = X[1] = 0.0;
    return 0;
}

// Finds x, y and z with x R0 + y R1 + z R2 = B by Cramer's rule. It returns 0 on success and 1 for
// a zero determinant, the reverse of nux_slv_2x2, and sets det in both cases.
int nux_slv_eqn3(const double *R0, const double *R1, const double *R2, const double *B,
                 double *X, double *det) {
    double d = nux_v_trip(R0, R1, R2);
    *det = d;
    if (d == 0.0) {
        nux_V_zero(X, 3);
        return 1;
    }
    double x = nux_v_trip(B, R1, R2) / d;
    double y = nux_v_trip(R0, B, R2) / d;
    double z = nux_v_trip(R0, R1, B) / d;
    nux_V_set3(X, x, y, z);
    return 0;
}

// Elimination with row pivoting that overwrites A and B and may leave the row pointers in A in
// another order. Returns 1 when solved and 0 when a row or a pivot is too small.
int nux_slv_nxn(double **A, double *B, double *X, int n) {
    for (int j = 0; j < n; ++j) {
        double s = nux_v_len1(A[j], n);
        if (s < NUX_tol_mach * std::fabs(B[j]) || s < NUX_tol_mach) return 0;
        // Scaling a row and its right-hand side alike leaves the solution unchanged and makes the
        // pivots of different rows comparable, both with each other and with the fixed tolerance.
        double f = n / s;
        nux_V_aA(f, A[j], A[j], n);
        B[j] *= f;
    }
    for (int j = 0; j < n; ++j) {
        int p = j;
        for (int i = j + 1; i < n; ++i)
            if (std::fabs(A[i][j]) > std::fabs(A[p][j])) p = i;
        if (p != j) {
            double *r = A[p];
            A[p] = A[j];
            A[j] = r;
            double x = B[p];
            B[p] = B[j];
            B[j] = x;
        }
        double piv = A[j][j];
        if (std::fabs(piv) < NUX_tol_mach) return 0;
        // From here on the diagonal counts as 1, which is why the back substitution below does not
        // divide.
        A[j][j] = 1.0;
        for (int k = j + 1; k < n; ++k) A[j][k] /= piv;
        B[j] /= piv;
        for (int i = j + 1; i < n; ++i) {
            double m = A[i][j];
            if (m == 0.0) continue;
            for (int k = j + 1; k < n; ++k) A[i][k] -= m * A[j][k];
            B[i] -= m * B[j];
            A[i][j] = 0.0;
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        double x = B[i];
        for (int k = i + 1; k < n; ++k) x -= A[i][k] * X[k];
        X[i] = x;
    }
    return 1;
}

// Here a is the lower, b the main and c the upper diagonal, all indexed by row, so a[0] and c[n -
// 1] are not read. The points are the right-hand sides and become the solution; b is overwritten.
// The list must hold n points linked both ways.
void nux_slv_tri_diag_cp(int n, const double *a, double *b, const double *c, NUX_CPOINT *P,
                         int dim, int *err) {
    if (n < 1 || P == nullptr) return;
    NUX_CPOINT *cur = P;
    for (int i = 0; i + 1 < n; ++i, cur = cur->next) {
        if (std::fabs(b[i]) < NUX_tol_mach) {
            nux_error(9075, 1, NUX_ERR_DEGENERATE, 2, err);
            return;
        }
        // Adding m times row i to row i + 1 cancels a[i + 1]; only the next diagonal value and the
        // next point change.
        double m = -a[i + 1] / b[i];
        b[i + 1] += m * c[i];
        nux_V_peq(m, cur->P, cur->next->P, dim);
    }
    // cur is the last point now.
    if (std::fabs(b[n - 1]) < NUX_tol_mach) {
        nux_error(9075, 1, NUX_ERR_DEGENERATE, 2, err);
        return;
    }
    nux_V_aA(1.0 / b[n - 1], cur->P, cur->P, dim);
    // The walk goes back through prev, taking the solved next point out of each row before
    // dividing by its diagonal.
    for (int i = n - 2; i >= 0; --i) {
        NUX_CPOINT *pi = cur->prev;
        nux_V_meq(c[i], cur->P, pi->P, dim);
        nux_V_aA(1.0 / b[i], pi->P, pi->P, dim);
        cur = pi;
    }
}

// Cyclic variant: a[0] ties the first row to the last unknown and c[n - 1] ties the last row to
// the first unknown. All three diagonals serve as work space. Fewer than 3 rows are left
// untouched.
void nux_slv_ctri_diag_cp(int n, double *a, double *b, double *c, NUX_CPOINT *P, int dim,
                          int *err) {
    if (n < 3 || P == nullptr) return;
    NUX_CPOINT *last = P;
    for (int i = 0; i + 1 < n; ++i) last = last->next;
    auto fail = [&] { nux_error(9095, 1, NUX_ERR_DEGENERATE, 2, err); };

    // beta is the last row's value in the column being eliminated. Clearing it at column i creates
    // a new one at column i + 1.
    double beta = c[n - 1];
    NUX_CPOINT *cur = P;
    for (int i = 0; i + 2 < n; ++i, cur = cur->next) {
        if (std::fabs(b[i]) < NUX_tol_mach) {
            fail();
            return;
        }
        double q = -1.0 / b[i];
        b[n - 1] += beta * q * a[i];
        nux_V_peq(beta * q, cur->P, last->P, dim);
        double m = a[i + 1] * q;
        b[i + 1] += m * c[i];
        // The slot of the cancelled lower value is reused for the fill-in that row i + 1 gets in
        // the last column.
        a[i + 1] = m * a[i];
        nux_V_peq(m, cur->P, cur->next->P, dim);
        beta = beta * q * c[i];
    }
    // cur is point n - 2: close with the 2 x 2 block of the last two rows.
    c[n - 2] += a[n - 2];
    // By now the fill-in of row n - 2 has been added to its upper value, since both stand in the
    // last column.
    if (std::fabs(b[n - 2]) < NUX_tol_mach) {
        fail();
        return;
    }
    // In the last row, column n - 2 holds the carried beta as well as the row's own lower value,
    // so both are cancelled together.
    double g = -(beta + a[n - 1]) / b[n - 2];
    b[n - 1] += g * c[n - 2];
    nux_V_peq(g, cur->P, last->P, dim);
    if (std::fabs(b[n - 1]) < NUX_tol_mach) {
        fail();
        return;
    }
    nux_V_aA(1.0 / b[n - 1], last->P, last->P, dim);
    nux_V_meq(c[n - 2], last->P, cur->P, dim);
    nux_V_aA(1.0 / b[n - 2], cur->P, cur->P, dim);
    for (int i = n - 3; i >= 0; --i) {
        NUX_CPOINT *pi = cur->prev;
        nux_V_meq(c[i], cur->P, pi->P, dim);
        // Rows above the closing block depend on the next point and, through the fill-in kept in
        // a, on the last one.
        nux_V_meq(a[i], last->P, pi->P, dim);
        nux_V_aA(1.0 / b[i], pi->P, pi->P, dim);
        cur = pi;
    }
}

void nux_slv_diag(int n, double **M, int ml, int mu, double **P, int dim, int *flag) {
    *flag = 0;
    // The band is stored by diagonals and indexed by row: M[ml] is the main diagonal, and with ml
    // = 1 element (2, 1) is M[0][2].
    auto E = [&](int i, int j) -> double & { return M[ml + j - i][i]; };
    for (int r = 0; r < n; ++r) {
        double d = E(r, r);
        if (std::fabs(d) < NUX_tol_mach) {
            *flag = 1;
            return;
        }
        for (int k = 1; k <= mu && r + k < n; ++k) E(r, r + k) /= d;
        nux_V_aA(1.0 / d, P[r], P[r], dim);
        // No rows are swapped, so the updates stay within the ml lower and mu upper diagonals and
        // need no further storage. The price is that a tiny diagonal value ends the solve with the
        // flag set.
        for (int l = 1; l <= ml && r + l < n; ++l) {
            double f = E(r + l, r);
            for (int k = 1; k <= mu && r + k < n; ++k) E(r + l, r + k) -= f * E(r, r + k);
            nux_V_meq(f, P[r], P[r + l], dim);
        }
    }
    // Works by columns: once P[i] is final it is subtracted from the up to mu rows above that use
    // it.
    for (int i = n - 1; i >= 1; --i)
        for (int k = 1; k <= mu && i - k >= 0; ++k) nux_V_meq(E(i - k, i), P[i], P[i - k], dim);
}

// ---------------------------------------------------------------------------
// Quadratics

int nux_quad_zero(double a, double b, double c, double *X) {
    const double eps = NUX_tol_mach;
    // The leading coefficient is judged against the other two, so a scaled equation is treated
    // much the same way; when it is negligible the equation is solved as a linear one.
    if (std::fabs(a) < eps * (std::fabs(b) + std::fabs(c) + eps)) {
        if (std::fabs(b) >= eps * (std::fabs(c) + eps)) {
            X[0] = -c / b;
            return 1;
        }
        return std::fabs(c) < eps ? -1 : 0;
    }
    double disc = b * b - 4.0 * a * c;
    if (disc <= 0.0) {
        if (std::sqrt(std::fabs(disc)) <= NUX_tol_mach10 * std::fabs(a)) {
            X[0] = -b / (2.0 * a);
            return 1;
        }
        return 0;
    }
    // The sign is chosen so that b and the square root add up rather than cancel, and the other
    // root follows from the product c / a. For 1, -3, 2 the root is 1, r1 = 4 / 2 = 2 and r2 = 2 /
    // 2 = 1.
    double sgn = b <= 0.0 ? -1.0 : 1.0;
    double r1 = -(b + sgn * std::sqrt(disc)) / (2.0 * a);
    double r2 = c / (a * r1);
    X[0] = r1 < r2 ? r1 : r2;
    X[1] = r1 < r2 ? r2 : r1;
    return 2;
}

} // extern "C"

namespace {

// (x, y) turned so that x is not negative, then normalised.
void unit_right(double x, double y, double *U) {
    // Opposite vectors stand for the same direction, so one of them is picked. With x = 0 the sign
    // of y is kept.
    if (x < 0.0) {
        x = -x;
        y = -y;
    }
    nux_V_set2(U, x, y);
    nux_V_norm(U, 2);
}

} // namespace

extern "C" {

// Solves a x x + b x y + c y y = 0 for unit directions (x, y), which needs no division by a
// coefficient that may vanish. Returns -1 when all are negligible, 0 for no real direction, 1 for
// a double one with U equal to V, and 2 for two ordered by their second component.
int nux_slv_quad_hom_tol(double a, double b, double c, double tol, double *U, double *V) {
    double eps = tol > NUX_tol_mach ? tol : NUX_tol_mach;
    double fa = std::fabs(a), fb = std::fabs(b), fc = std::fabs(c);
    double s = fa + fb + fc;
    if (s < NUX_tol_mach2) {
        nux_V_set2(U, 0.0, 0.0);
        nux_V_set2(V, 0.0, 0.0);
        return -1;
    }
    // Only the mixed term counts, so the two axes are the solutions.
    if (fa + fc < eps * fb) {
        nux_V_set2(U, 1.0, 0.0);
        nux_V_set2(V, 0.0, 1.0);
        return 2;
    }
    if (fb + fc < eps * fa) {
        nux_V_set2(U, 0.0, 1.0);
        nux_V_set2(V, 0.0, 1.0);
        return 1;
    }
    if (fa + fb < eps * fc) {
        nux_V_set2(U, 1.0, 0.0);
        nux_V_set2(V, 1.0, 0.0);
        return 1;
    }
    double as = a / s, bs = b / s, cs = c / s;
    double disc = bs * bs - 4.0 * as * cs;
    // Near zero the difference of squares loses digits, so it is computed again as a product.
    if (-eps <= disc && disc <= eps) {
        double r = std::sqrt(std::fabs(4.0 * as * cs));
        disc = (bs - r) * (bs + r);
    }
    if (disc < -eps) {
        nux_V_set2(U, 0.0, 0.0);
        nux_V_set2(V, 0.0, 0.0);
        return 0;
    }
    double delta = disc > 0.0 ? std::sqrt(disc) : 0.0;
    // The sign avoids cancellation again, and D then serves both roots: (D, 2a) for one and (2c,
    // D) for the other. For 1, -3, 2 these point along (2, 1) and (1, 1).
    double D = bs > 0.0 ? -(bs + delta) : delta - bs;
    unit_right(D, 2.0 * as, U);
    if (std::fabs(delta) < std::fabs(bs) * eps) {
        nux_V_copy(U, V, 2);
        return 1;
    }
    unit_right(2.0 * cs, D, V);
    if (V[1] < U[1]) nux_V_swap(U, V, 2);
    return 2;
}

int nux_slv_quad_hom(double a, double b, double c, double *U, double *V) {
    return nux_slv_quad_hom_tol(a, b, c, 5.0 * NUX_tol_mach, U, V);
}

// With coefficients 1, 2, 3 and x = 2 the running value is 3, then 8, then 17.
double nux_horner1(const double *C, int d, double x) {
    double r = C[d];
    for (int i = d - 1; i >= 0; --i) r = r * x + C[i];
    return r;
}

int nux_sign_tol(double x, double tol) {
    if (x > tol) return 1;
    if (x < -tol) return -1;
    return 0;
}

} // extern "C"

// ---------------------------------------------------------------------------
// Interval roots of power-basis polynomials

namespace {

// Appends roots while there is room: a polynomial of degree d has at most d
// roots, and near-roots found twice must not run past the caller's array.
struct RootList {
    double *r;
    int cap;
    int n = 0;
    void add(double x) {
        if (n < cap) r[n++] = x;
    }
};

// What a call learned beyond its roots, for a caller that reuses them as the
// critical points of the polynomial's antiderivative: the degree left after
// trimming, and whether an end tolerance decided anything (then the roots
// are not those the recursion would find with both ends excluded).
struct ZeroInfo {
    // The start value is no valid degree, so a search that gives up early reports nothing usable.
    int deg = -1;
    bool ends = false;
};

// Roots of the derivative handed in instead of found: valid for a
// derivative of degree deg.
struct GivenCrit {
    const double *x = nullptr;
    // The default degree cannot match any derivative, so an unset record leads to an ordinary
    // search.
    int n = 0, deg = -2;
};

// The root of the quadratic C that lies in [lo, hi] (either order), by the
// formula that keeps both roots accurate; false unless exactly one does.
bool quad_root_in(const double *C, double lo, double hi, double *x) {
    // For x x - 3x + 2 on [0, 1.5], q is 2 and the candidates are 2 and 1, of which only 1 lies
    // inside. With both or neither inside, the caller falls back on the bracketing search.
    const double disc = C[1] * C[1] - 4.0 * C[2] * C[0];
    if (!(disc > 0.0) || C[2] == 0.0) return false;
    const double q = -0.5 * (C[1] + (C[1] < 0.0 ? -1.0 : 1.0) * std::sqrt(disc));
    if (q == 0.0) return false;
    const double r[2] = {q / C[2], C[0] / q};
    const double u = lo < hi ? lo : hi, v = lo < hi ? hi : lo;
    int n = 0;
    for (double y : r)
        if (y >= u && y <= v) {
            *x = y;
            ++n;
        }
    return n == 1;
}

// The roots of the derivative, found by the same method one degree lower, cut the interval into
// monotone pieces with at most one root each. Returns the number of roots, or -1 for a polynomial
// that is zero within tolerance or when no work space is to be had.
int ply_zero_rec(const double *C0, int d0, double a, bool inclA, double b, bool inclB,
                 double *roots, int cap, ZeroInfo *info = nullptr,
                 const GivenCrit *given = nullptr) {
    double s = nux_v_len1(C0, d0 + 1);
    double tau = (std::fabs(a) + std::fabs(b)) * (d0 + 1) * NUX_tol_mach;
    if (s <= tau) return -1;

    // Coefficients, derivative and critical points.
    Work<3 * 22> work(3 * (d0 + 2));
    if (!work.ok()) return -1;
    double *C = work.data();
    double *dC = C + (d0 + 2);
    double *crit = dC + (d0 + 2);

    // After this scaling tau can be compared directly with coefficients and with polynomial
    // values.
    nux_V_aA(1.0 / s, C0, C, d0 + 1);
    int d = d0;
    while (d > 0 && std::fabs(C[d]) < tau) --d;
    if (info) info->deg = d;
    if (d == 0 || cap < 1) return 0;
    Poly poly{C, d};

    if (d == 1) {
        double w = -C[0] / C[1];
        roots[0] = w;
        if (info && (std::fabs(w - a) <= tau || std::fabs(w - b) <= tau)) info->ends = true;
        // An included end widens the interval by tau and the root is then pulled back onto the
        // end; an excluded end shrinks it by tau. A root tau / 2 above b thus becomes b, or is
        // dropped.
        bool aboveA = inclA ? w > a - tau : w > a + tau;
        bool belowB = inclB ? w < b + tau : w < b - tau;
        if (!(aboveA && belowB)) return 0;
        if (inclA && w < a) w = a;
        if (inclB && w > b) w = b;
        roots[0] = w;
        return 1;
    }

    for (int i = 1; i <= d; ++i) dC[i - 1] = i * C[i];
    int K;
    // Handed-in roots are used only if their degree fits the trimmed polynomial and the derivative
    // would pass the zero test of its own search, so the result matches what the recursion would
    // find.
    if (given && given->deg == d - 1 && given->n <= d - 1 &&
        nux_v_len1(dC, d) > (std::fabs(a) + std::fabs(b)) * d * NUX_tol_mach) {
        K = given->n;
        for (int i = 0; i < K; ++i) crit[i] = given->x[i];
    } else {
        K = ply_zero_rec(dC, d - 1, a, false, b, false, crit, d - 1);
    }
    // Without usable critical points the whole interval is treated as one piece.
    if (K < 0) K = 0;

    RootList out{roots, cap};
    double lo = a, plo = poly_at(a, &poly);
    bool skip = false;
    if (info && (std::fabs(plo) <= tau || std::fabs(poly_at(b, &poly)) < tau)) info->ends = true;
    if (std::fabs(plo) <= tau && inclA) {
        // a is the root of the monotone piece it starts, just as a root at
        // an interval's upper end is the root of the piece that follows.
        out.add(a);
        skip = true;
    }
    for (int i = 0; i <= K; ++i) {
        bool last = i == K;
        double hi = last ? b : crit[i];
        double phi = poly_at(hi, &poly);
        // The root of this piece was already recorded at its lower end. For (x - 1) squared on [0,
        // 3] the value at the critical point 1 is zero, so 1 is added once and the piece from 1 to
        // 3 is passed over.
        if (skip) {
            skip = false;
        } else if (std::fabs(phi) < tau) {
            // The root of this monotone piece sits at its upper end.
            if (!last || inclB) {
                out.add(hi);
                skip = true;
            }
        } else if ((plo > 0.0 && phi < 0.0) || (plo < 0.0 && phi > 0.0)) {
            // A monotone piece of a quadratic holds one of its two roots.
            double x = 0.0;
            if (!(d == 2 && quad_root_in(poly.C, lo, hi, &x)))
                x = nux_zeroin_ply2(poly.C, poly.d, lo, hi, plo, phi, 0.0, (i > 0 ? 1 : 0) | (last ? 0 : 2));
            // Two roots within tau of each other count as one, placed halfway between them.
            if (out.n > 0 && x >= out.r[out.n - 1] && x - out.r[out.n - 1] <= tau)
                out.r[out.n - 1] = (out.r[out.n - 1] + x) * 0.5;
            else
                out.add(x);
        }
        lo = hi;
        plo = phi;
    }
    return out.n;
}

// Does the same job without recursion: it starts at the derivative of degree 1 and works down to
// the polynomial, using the roots of one row as the dividing points for the next.
int ply_zero_x_impl(const double *C0, int d0, double a, bool inclA, double b, bool inclB,
                    double *roots) {
    const double tau = NUX_tol_mach, tau10 = NUX_tol_mach10;
    const double eta = tau10 * (std::fabs(a) + std::fabs(b));
    if (d0 < 0) return -1;

    // Triangular table (row k holds the k-th derivative) and two root lists.
    const int tsize = (d0 + 2) * (d0 + 3) / 2;
    // Degree 32 fits without allocation.
    Work<(32 + 2) * (32 + 3) / 2 + 2 * (32 + 2)> work(tsize + 2 * (d0 + 2));
    if (!work.ok()) return -1;
    double *T = work.data();
    double *above = T + tsize;
    double *here = above + (d0 + 2);

    double s = nux_v_len1(C0, d0 + 1);
    if (s < 1e-20) return -1;
    nux_V_aA(1.0 / s, C0, T, d0 + 1);
    int d = d0;
    while (d > 0 && std::fabs(T[d]) <= tau) --d;
    if (d == 0) return 0;

    // Row k starts at offset(k) and holds d - k + 1 coefficients.
    auto offset = [&](int k) { return k * (d + 1) - k * (k - 1) / 2; };
    for (int k = 0; k < d; ++k) {
        const double *src = T + offset(k);
        double *dst = T + offset(k + 1);
        for (int i = 1; i <= d - k; ++i) dst[i - 1] = i * src[i];
    }

    int nAbove = 0;
    for (int k = d - 1; k >= 0; --k) {
        Poly p{T + offset(k), d - k};
        int nHere = 0;
        int cap = d - k;
        double lo = a;
        double pv = poly_at(a, &p);
        int prev = pv > 0.0 ? 1 : (pv < 0.0 ? -1 : 0);
        for (int j = 0; j <= nAbove; ++j) {
            bool atB = j == nAbove;
            double e = atB ? b : above[j];
            // Inner points count as zero within a tolerance, the end b only when exactly zero.
            int sg = nux_sign_tol(poly_at(e, &p), atB ? 0.0 : tau10);
            // The interval starts at a zero, so there is no sign to compare. An inner zero was
            // recorded when it closed the interval before.
            if (prev == 0) {
                // skipped
            } else if (sg == 0) {
                if (nHere < cap) here[nHere++] = e;
            } else if (sg != prev) {
                double x = nux_zeroin_ply(p.C, p.d, lo, e, 0.0);
                if (!(j == 0 && x - a < eta) && nHere < cap) here[nHere++] = x;
            }
            prev = sg;
            lo = e;
        }
        // Roots too close to either end are left out at this stage, because the ends are decided
        // separately after the loop.
        if (nHere > 0 && b - here[nHere - 1] < eta) --nHere;
        for (int j = 0; j < nHere; ++j) above[j] = here[j];
        nAbove = nHere;
    }

    Poly p{T, d};
    int n = 0;
    // An included end counts as a root if the value there is tiny and also smaller than halfway to
    // the nearest inner root, so a polynomial that is merely flat near the end does not gain one.
    double pa = std::fabs(poly_at(a, &p));
    bool addA = inclA && pa <= tau10 &&
                (nAbove == 0 || pa < std::fabs(poly_at((a + above[0]) * 0.5, &p)));
    double pb = std::fabs(poly_at(b, &p));
    bool addB = inclB && pb <= tau10 &&
                (nAbove == 0 || pb < std::fabs(poly_at((b + above[nAbove - 1]) * 0.5, &p)));
    if (addA && n < d0) roots[n++] = a;
    for (int j = 0; j < nAbove && n < d0; ++j) roots[n++] = above[j];
    if (addB && n < d0) roots[n++] = b;
    return n;
}

} // namespace

extern "C" {

int nux_ply_zero(const double *C, int d, double a, int inclA, double b, int inclB,
                 double *roots) {
    if (d < 0) return -1;
    return ply_zero_rec(C, d, a, inclA != 0, b, inclB != 0, roots, d);
}

// Also returns the roots of the derivative, for which droots needs room for d - 1 values. The
// count nd stays -1 when they could not be found or d is 0.
int nux_ply_zero_dd(const double *C, int d, double a, int inclA, double b, int inclB,
                    double *roots, double *droots, int *nd) {
    *nd = -1;
    if (d < 0) return -1;
    if (d == 0) return ply_zero_rec(C, d, a, inclA != 0, b, inclB != 0, roots, d);
    Work<22> dC(d);
    if (!dC.ok()) return -1;
    for (int i = 1; i <= d; ++i) dC.data()[i - 1] = i * C[i];
    ZeroInfo info;
    *nd = ply_zero_rec(dC.data(), d - 1, a, inclA != 0, b, inclB != 0, droots, d - 1, &info);
    // The derivative's roots are the critical points of the polynomial's
    // search unless an end tolerance chose among them.
    GivenCrit given;
    if (*nd >= 0 && !info.ends) {
        given.x = droots;
        given.n = *nd;
        given.deg = info.deg;
    }
    return ply_zero_rec(C, d, a, inclA != 0, b, inclB != 0, roots, d, nullptr, &given);
}

int nux_ply_zero_x(const double *C, int d, double a, int inclA, double b, int inclB,
                   double *roots) {
    return ply_zero_x_impl(C, d, a, inclA != 0, b, inclB != 0, roots);
}

// Tells whether the polynomial has a root within the knot tolerance of x. The search window is
// twice as wide, which keeps roots at the edge of the accepted range away from the window's ends.
int nux_q_ply_zero(const double *C, int d, double x) {
    if (d < 0) return 0;
    Work<34> roots(d + 1);
    if (!roots.ok()) return 0;
    double tk = NUX_tol_knot;
    int n = nux_ply_zero_x(C, d, x - 2.0 * tk, 1, x + 2.0 * tk, 1, roots.data());
    // A polynomial that vanishes everywhere vanishes at x too.
    if (n < 0) return 1;
    for (int i = 0; i < n; ++i)
        if (std::fabs(roots.data()[i] - x) <= tk) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Tangent-plane step

int nux_tanpl_duv(const double *P, const double *Q, const double *Su, const double *Sv,
                  double *duv) {
    // Finds the step du, dv for which du Su + dv Sv comes closest to P - Q, from the 2 x 2 normal
    // equations of that least-squares problem.
    double w[3];
    nux_V_AmB(P, Q, w, 3);
    double uu = nux_v_dot(Su, Su, 3), uv = nux_v_dot(Su, Sv, 3), vv = nux_v_dot(Sv, Sv, 3);
    double wu = nux_v_dot(w, Su, 3), wv = nux_v_dot(w, Sv, 3);
    if (nux_slv_2x2(duv, uu, uv, wu, uv, vv, wv)) return 1;
    // Both tangent vectors are practically zero, so no step can be given; the failed solve has
    // already set duv to zero.
    if (uu <= NUX_tol_mach10 && vv <= NUX_tol_mach10) return 0;
    // The vectors are nearly parallel or one vanishes, so the step uses the longer one alone. With
    // Su = (2, 0, 0), Sv = (1, 0, 0) and a difference of (4, 0, 0), du = 8 / 4 = 2 and dv = 0.
    if (uu > vv) {
        duv[0] = wu / uu;
        duv[1] = 0.0;
    } else {
        duv[0] = 0.0;
        duv[1] = wv / vv;
    }
    return 1;
}

} // extern "C"
