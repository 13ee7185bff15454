// Vector, scalar and planar helpers: the kernel's lowest layer of arithmetic.
// Nothing here allocates; the binomial cache is the only state.
#include "NurbsKernel/C/objects/nux_vec.h"

#include "NurbsKernel/C/objects/nux_env.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr double kPi = 3.141592653589793;

// Per-index loop unrolled four at a time. Each output component depends only on
// inputs of the same index, so outputs may alias inputs.
template <class F> inline void each(int n, F f) {
    // A count of zero or less runs neither loop, so callers need no guard for empty input. With n
    // = 7 the unrolled loop handles indices 0 to 3 and the tail loop handles 4 to 6.
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        f(i);
        f(i + 1);
        f(i + 2);
        f(i + 3);
    }
    for (; i < n; ++i) f(i);
}

// Sequential sum of term(i): straight-line for 2, 3 and 4, a loop otherwise.
// The order of additions is the same either way, so results do not depend on
// the path taken.
template <class F> inline double vec_sum(int n, F term) {
    switch (n) {
    case 2:
        return term(0) + term(1);
    case 3:
        return term(0) + term(1) + term(2);
    case 4:
        return term(0) + term(1) + term(2) + term(3);
    // One term, or none, also lands here: n = 1 is picked up by the tail loop and n <= 0 returns
    // 0.0.
    default:
        break;
    }
    double s = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        s += term(i);
        s += term(i + 1);
        s += term(i + 2);
        s += term(i + 3);
    }
    for (; i < n; ++i) s += term(i);
    return s;
}

inline double vec_sq(double x) { return x * x; }

// Bodies shared by several exported routines, kept here so that calls inside
// the library do not go through the exported entry points.
inline double len2_of(const double *A, int n) {
    return n <= 0 ? 0.0 : vec_sum(n, [&](int i) { return vec_sq(A[i]); });
}

inline double dot_of(const double *A, const double *B, int n) {
    return n <= 0 ? 0.0 : vec_sum(n, [&](int i) { return A[i] * B[i]; });
}

// Shared by nux_V_norm, nux_V_unit and nux_V_basis_3d. The squared length is tested before the
// root is taken, so the division below never sees a length under the tolerance. Returns 1 when A
// was scaled to unit length, 0 when it was too short and has been zeroed.
inline int norm_in_place(double *A, int n) {
    double l2 = len2_of(A, n);
    if (l2 < NUX_tol_mach2) {
        // Multiplying by 0.0 keeps the sign bit, so a tiny negative component becomes -0.0 rather
        // than 0.0.
        each(n, [&](int i) { A[i] *= 0.0; });
        return 0;
    }
    double l = std::sqrt(l2);
    each(n, [&](int i) { A[i] /= l; });
    return 1;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Measures and basic combinations

double nux_v_dist(const double *A, const double *B, int n) {
    if (n <= 0) return 0.0;
    return std::sqrt(vec_sum(n, [&](int i) { return vec_sq(B[i] - A[i]); }));
}

double nux_v_dot(const double *A, const double *B, int n) { return dot_of(A, B, n); }

// Angle between A and B in radians, from 0 to pi. If either vector is too short to have a
// direction the result is 0.0, the same value that parallel vectors give.
double nux_v_ang2(const double *A, const double *B, int n) {
    double la = std::sqrt(len2_of(A, n));
    double lb = std::sqrt(len2_of(B, n));
    if (la < NUX_tol_mach10 || lb < NUX_tol_mach10) return 0.0;
    double c = dot_of(A, B, n) / (la * lb);
    // Rounding can push the cosine of nearly parallel vectors just past 1 or -1, where acos
    // returns NaN, so both ends are answered directly.
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return kPi;
    return std::acos(c);
}

void nux_V_AmB(const double *A, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = A[i] - B[i]; });
}

// All six inputs are read into locals before the first write, so C may be the same array as A or
// B.
double *nux_V_AxB(const double *A, const double *B, double *C) {
    double ax = A[0], ay = A[1], az = A[2];
    double bx = B[0], by = B[1], bz = B[2];
    C[0] = ay * bz - az * by;
    C[1] = az * bx - ax * bz;
    C[2] = ax * by - ay * bx;
    return C;
}

void nux_V_aA(double a, const double *A, double *B, int n) {
    each(n, [&](int i) { B[i] = a * A[i]; });
}

void nux_V_aApbB(double a, const double *A, double b, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = a * A[i] + b * B[i]; });
}

void nux_V_aApB(double a, const double *A, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = a * A[i] + B[i]; });
}

// The equality test only saves work when a caller passes one array as both source and target;
// callers such as nux_V_unit_eps do this when normalising in place.
void nux_V_copy(const double *A, double *B, int n) {
    if (A == B) return;
    each(n, [&](int i) { B[i] = A[i]; });
}

void nux_V_mid(const double *A, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = (A[i] + B[i]) * 0.5; });
}

int nux_V_norm(double *A, int n) { return norm_in_place(A, n); }

// ---------------------------------------------------------------------------
// Element-wise family

void nux_V_ApB(const double *A, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = A[i] + B[i]; });
}

void nux_V_AmbB(const double *A, double b, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = A[i] - b * B[i]; });
}

void nux_V_ApbB(const double *A, double b, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = A[i] + b * B[i]; });
}

void nux_V_aAmbB(double a, const double *A, double b, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = a * A[i] - b * B[i]; });
}

void nux_V_aAmB(double a, const double *A, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = a * A[i] - B[i]; });
}

// Linear interpolation from A towards B. For finite input a = 0 reproduces A exactly, while a = 1
// may differ from B by rounding because B is rebuilt from the difference.
void nux_V_ApaBmA(const double *A, double a, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = A[i] + a * (B[i] - A[i]); });
}

void nux_V_ApbBpcC(const double *A, double b, const double *B, double c, const double *C,
                   double *D, int n) {
    each(n, [&](int i) { D[i] = A[i] + b * B[i] + c * C[i]; });
}

void nux_V_aApbBpcC(double a, const double *A, double b, const double *B, double c,
                    const double *C, double *D, int n) {
    each(n, [&](int i) { D[i] = a * A[i] + b * B[i] + c * C[i]; });
}

void nux_V_aApbBpC(double a, const double *A, double b, const double *B, const double *C,
                   double *D, int n) {
    each(n, [&](int i) { D[i] = a * A[i] + b * B[i] + C[i]; });
}

void nux_V_aApbBmC(double a, const double *A, double b, const double *B, const double *C,
                   double *D, int n) {
    each(n, [&](int i) { D[i] = a * A[i] + b * B[i] - C[i]; });
}

void nux_V_aA_4sum(double a, const double *A, double b, const double *B, double c,
                   const double *C, double d, const double *D, double *E, int n) {
    each(n, [&](int i) { E[i] = a * A[i] + b * B[i] + c * C[i] + d * D[i]; });
}

void nux_V_apA(double a, const double *A, double *B, int n) {
    each(n, [&](int i) { B[i] = a + A[i]; });
}

void nux_V_AB(const double *A, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = A[i] * B[i]; });
}

void nux_V_aAB(double a, const double *A, const double *B, double *C, int n) {
    each(n, [&](int i) { C[i] = a * A[i] * B[i]; });
}

void nux_V_neg(const double *A, double *B, int n) {
    each(n, [&](int i) { B[i] = -A[i]; });
}

// Accumulates into B, so B must hold valid values on entry, unlike the routines that only write
// their output.
void nux_V_peq(double a, const double *A, double *B, int n) {
    each(n, [&](int i) { B[i] += a * A[i]; });
}

void nux_V_meq(double a, const double *A, double *B, int n) {
    each(n, [&](int i) { B[i] -= a * A[i]; });
}

void nux_V_swap(double *A, double *B, int n) {
    if (A == B) return;
    each(n, [&](int i) {
        double x = A[i];
        A[i] = B[i];
        B[i] = x;
    });
}

int nux_V_con(double *A, double value, int n) {
    each(n, [&](int i) { A[i] = value; });
    return n;
}

void nux_V_zero(double *A, int n) {
    each(n, [&](int i) { A[i] = 0.0; });
}

double *nux_V_set2(double *A, double x, double y) {
    A[0] = x;
    A[1] = y;
    return A;
}

double *nux_V_set3(double *A, double x, double y, double z) {
    A[0] = x;
    A[1] = y;
    A[2] = z;
    return A;
}

double *nux_V_set4(double *A, double x, double y, double z, double w) {
    A[0] = x;
    A[1] = y;
    A[2] = z;
    A[3] = w;
    return A;
}

// Replaces components whose magnitude is below NUX_tol_mach by an exact zero and passes the others
// through unchanged. The threshold is absolute, not relative to the size of the vector.
void nux_V_true_up(const double *A, double *B, int n) {
    each(n, [&](int i) { B[i] = std::fabs(A[i]) < NUX_tol_mach ? 0.0 : A[i]; });
}

// ---------------------------------------------------------------------------
// Scalar measures

double nux_v_dist1(const double *A, const double *B, int n) {
    if (n <= 0) return 0.0;
    return vec_sum(n, [&](int i) { return std::fabs(B[i] - A[i]); });
}

double nux_v_dist2(const double *A, const double *B, int n) {
    if (n <= 0) return 0.0;
    return vec_sum(n, [&](int i) { return vec_sq(B[i] - A[i]); });
}

// Computes (A - B) . C without a temporary vector. The plane routines below use it with a normal
// as C to get the signed height of A over a plane through B.
double nux_v_difdot(const double *A, const double *B, const double *C, int n) {
    if (n <= 0) return 0.0;
    return vec_sum(n, [&](int i) { return (A[i] - B[i]) * C[i]; });
}

double nux_v_len(const double *A, int n) { return std::sqrt(len2_of(A, n)); }

double nux_v_len1(const double *A, int n) {
    if (n <= 0) return 0.0;
    return vec_sum(n, [&](int i) { return std::fabs(A[i]); });
}

double nux_v_len2(const double *A, int n) { return len2_of(A, n); }

double nux_v_sum(const double *A, int n) {
    if (n <= 0) return 0.0;
    return vec_sum(n, [&](int i) { return A[i]; });
}

// Scalar triple product A . (B x C), expanded so that no intermediate vector is stored. It reads
// three components of each argument.
double nux_v_trip(const double *A, const double *B, const double *C) {
    return A[0] * (B[1] * C[2] - B[2] * C[1]) + A[1] * (B[2] * C[0] - B[0] * C[2]) +
           A[2] * (B[0] * C[1] - B[1] * C[0]);
}

// Planar cross product, positive when B lies counterclockwise of A: A = (1, 0) and B = (0, 1) give
// 1.
double nux_v_wedge(const double *A, const double *B) { return A[0] * B[1] - A[1] * B[0]; }

// For n = 2 the normal N is not read; any other n takes the three-component path, where N fixes
// which turning sense counts as positive.
double nux_v_gwedge(const double *N, const double *A, const double *B, int n) {
    return n == 2 ? nux_v_wedge(A, B) : nux_v_trip(N, A, B);
}

double nux_v_xnorm2(const double *A, const double *B) {
    double C[3];
    nux_V_AxB(A, B, C);
    return C[0] * C[0] + C[1] * C[1] + C[2] * C[2];
}

double nux_v_xnorm(const double *A, const double *B) { return std::sqrt(nux_v_xnorm2(A, B)); }

// Returns an index, not a value, and -1 for an empty array. The strict comparison keeps the first
// of several equal maxima: {2, 5, 5} gives 1.
int nux_v_max(const double *A, int n) {
    if (n <= 0) return -1;
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (A[i] > A[k]) k = i;
    return k;
}

int nux_v_min(const double *A, int n) {
    if (n <= 0) return -1;
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (A[i] < A[k]) k = i;
    return k;
}

// ---------------------------------------------------------------------------
// Unit vectors and frames

int nux_V_unit(const double *A, double *U, int n, int *flag) {
    // The flag is optional and is cleared first. It tells the two zero returns apart: 0 for n < 1,
    // where U is not touched, and -1 when the fallback axis was stored.
    if (flag) *flag = 0;
    if (n < 1) return 0;
    // Copying before normalising leaves A intact unless the caller passes the same array for both.
    if (U != A) each(n, [&](int i) { U[i] = A[i]; });
    if (norm_in_place(U, n)) return 1;
    // A vanishing vector still yields a usable direction: the last axis.
    each(n - 1, [&](int i) { U[i] = 0.0; });
    // For n = 3 a vanishing input therefore yields (0, 0, 1), although the return value is still
    // 0.
    U[n - 1] = 1.0;
    if (flag) *flag = -1;
    return 0;
}

// Unlike nux_V_unit, a vector that is too short is copied to U unnormalised, so the caller has to
// check the return value before relying on unit length.
int nux_V_unit_eps(const double *A, double *U, int n, double eps) {
    double len = nux_v_len(A, n);
    // The second test keeps the division valid even when the caller passes an eps of zero or less.
    if (len < eps || len < NUX_tol_mach) {
        nux_V_copy(A, U, n);
        return 0;
    }
    each(n, [&](int i) { U[i] = A[i] / len; });
    return 1;
}

// Scales by the sum of magnitudes, not the Euclidean length, and keeps the signs: (3, -1) becomes
// (0.75, -0.25). A sum of exactly zero, which includes n <= 0, reports an error and leaves U
// unwritten.
int nux_V_unit1(const double *A, double *U, int n, int *err) {
    double s = nux_v_len1(A, n);
    if (s == 0.0) {
        nux_error(7122, 1, NUX_ERR_ZERO_SUM, 2, err);
        return 0;
    }
    nux_V_aA(1.0 / s, A, U, n);
    return 1;
}

// Returns 0 when the product gives a usable direction. Otherwise bit 1 means A is negligible next
// to B, bit 2 means B is negligible next to A, and 4 means the two are nearly parallel. Two zero
// vectors give 3. C is written in every case.
int nux_V_AxB_ok(const double *A, const double *B, double *C) {
    double la = nux_v_len(A, 3);
    double lb = nux_v_len(B, 3);
    // Both lengths are taken before this write, so C may share storage with A or B.
    nux_V_AxB(A, B, C);
    int r = 0;
    if (la <= NUX_tol_mach10 * lb) r |= 1;
    if (lb <= NUX_tol_mach10 * la) r |= 2;
    // The length of C is la * lb times the sine of the angle, so this compares the sine with
    // NUX_tol_machsqrt whatever the scale of the inputs.
    if (r == 0 && nux_v_len(C, 3) <= la * lb * NUX_tol_machsqrt) r = 4;
    return r;
}

// In space the result is A x B, negated when flag is set. For any other n, A is not read and B is
// turned a quarter turn in the plane: counterclockwise for flag 0, so (1, 0) becomes (0, 1), and
// clockwise otherwise.
void nux_V_prp(const double *A, int flag, const double *B, double *C, int n) {
    if (n == 3) {
        nux_V_AxB(A, B, C);
        if (flag) nux_V_neg(C, C, 3);
        return;
    }
    double bx = B[0], by = B[1];
    if (flag == 0) {
        C[0] = -by;
        C[1] = bx;
    } else {
        C[0] = by;
        C[1] = -bx;
    }
}

// Builds a right-handed orthonormal frame with U along D. A null return means D was too short; U
// has then been zeroed and V and W are not written. D = (0, 0, 2) gives U = (0, 0, 1), V = (1, 0,
// 0) and W = (0, 1, 0).
double *nux_V_basis_3d(const double *D, double *U, double *V, double *W) {
    if (U != D) nux_V_set3(U, D[0], D[1], D[2]);
    if (!norm_in_place(U, 3)) return nullptr;
    // k becomes the index of the component of largest magnitude. In a unit vector that is at least
    // 1/sqrt(3), so the divisor d below cannot come near zero.
    int k = 0;
    if (std::fabs(U[1]) > std::fabs(U[0])) k = 1;
    if (std::fabs(U[2]) > std::fabs(U[k])) k = 2;
    int l = (k + 1) % 3;
    int m = (k + 2) % 3;
    double d = std::sqrt(U[k] * U[k] + U[l] * U[l]);
    // Swapping two components and negating one makes the dot product with U cancel, and dividing
    // by d gives V unit length.
    V[k] = -U[l] / d;
    V[l] = U[k] / d;
    V[m] = 0.0;
    return nux_V_AxB(U, V, W);
}

// Rotates X about an axis through the origin. The axis must have unit length, since it serves
// directly as the third frame vector. Y is written only after the projections are taken, so it may
// be the same array as X.
void nux_V_rotate_3d(const double *X, double angle, const double *axis, double *Y) {
    // Picks a coordinate direction well away from the axis, because the cross product of nearly
    // parallel vectors would lose its direction.
    double e[3] = {1.0, 0.0, 0.0};
    if (std::fabs(axis[0]) > 0.5)
        nux_V_set3(e, 0.0, 1.0, 0.0);
    else if (std::fabs(axis[1]) > 0.5)
        nux_V_set3(e, 0.0, 0.0, 1.0);
    double e2[3], e1[3];
    nux_V_AxB(axis, e, e2);
    nux_V_unit_eps(e2, e2, 3, NUX_tol_mach10);
    // With e1 = e2 x axis the triple e1, e2, axis is right-handed, so a positive angle turns
    // counterclockwise seen from the tip of the axis. For axis (0, 0, 1), turning (1, 0, 0) by a
    // quarter turn gives (0, 1, 0) up to rounding.
    nux_V_AxB(e2, axis, e1);
    double p1 = nux_v_dot(X, e1, 3);
    double p2 = nux_v_dot(X, e2, 3);
    double p3 = nux_v_dot(X, axis, 3);
    double c = std::cos(angle), s = std::sin(angle);
    nux_V_aApbBpcC(p1 * c - p2 * s, e1, p1 * s + p2 * c, e2, p3, axis, Y, 3);
}

// Drops X onto the plane through P with unit normal N and returns how far the foot lies from P. An
// offset X - P of (3, 4, 12) with N = (0, 0, 1) leaves (3, 4, 0), so the result is 5.
double nux_V_proj_clspt_srf(const double *X, const double *P, const double *N) {
    double h = nux_v_difdot(X, P, N, 3);
    double F[3];
    nux_V_AmbB(X, h, N, F, 3);
    return nux_v_dist(P, F, 3);
}

// ---------------------------------------------------------------------------
// Homogeneous control points

void nux_V_Pw_to_real(const double *Pw, double *P, int n) {
    // The arrays hold n coordinates followed by a weight in slot n, which must be nonzero here.
    // Reading the weight first lets the conversion run in place, and nux_V_Pw_to_hom reverses it
    // up to rounding.
    double w = Pw[n];
    each(n, [&](int i) { P[i] = Pw[i] / w; });
    P[n] = w;
}

void nux_V_Pw_to_hom(const double *P, double *Pw, int n) {
    double w = P[n];
    each(n, [&](int i) { Pw[i] = w * P[i]; });
    Pw[n] = w;
}

void nux_V_Pw_copy(const double *src, int srcRat, double *dst, int dstRat, int n) {
    // For both flags 0 means no weight is stored. A source flag of 1 means plain coordinates plus
    // weight, and another nonzero value means coordinates already multiplied by the weight. A
    // negative target flag asks for multiplied coordinates; zero or positive asks for plain ones.
    if (srcRat == 0) {
        nux_V_copy(src, dst, n);
        if (dstRat != 0) dst[n] = 1.0;
        return;
    }
    double w = src[n];
    // With n = 2, the source {2, 4, 2} under flag 1 becomes {4, 8, 2} for a negative target flag.
    // Going from {4, 8, 2} under flag -1 to target flag 0 gives {2, 4} and drops the weight.
    if (srcRat == 1) {
        if (dstRat < 0)
            nux_V_aA(w, src, dst, n);
        else
            nux_V_copy(src, dst, n);
    } else {
        if (dstRat < 0)
            nux_V_copy(src, dst, n);
        else
            each(n, [&](int i) { dst[i] = src[i] / w; });
    }
    if (dstRat != 0) dst[n] = w;
}

// ---------------------------------------------------------------------------
// Scalar helpers

double nux_fn_rlimit(double x, double lo, double hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

// Clamps in place and reports the side. A value exactly on a bound counts as clamped, so 0 means
// strictly inside, and when lo equals hi that value returns -1.
int nux_fn_rtrim(double *x, double lo, double hi) {
    if (*x <= lo) {
        *x = lo;
        return -1;
    }
    if (*x >= hi) {
        *x = hi;
        return 1;
    }
    return 0;
}

// Wraps x into the half-open period [a, b). Values already inside return untouched, free of
// rounding.
double nux_fn_rmod(double x, double a, double b) {
    if (a <= x && x < b) return x;
    double f = std::fmod(x - a, b - a);
    // fmod takes the sign of its first argument, so values below a leave a negative remainder that
    // is counted back from b. For the period 2 to 5, x = 1 gives remainder -1 and result 4, while
    // x = 5 gives 2.
    return f < 0.0 ? b + f : a + f;
}

// Keeps the sign of a, as fmod does, except that a whole multiple beyond b returns b instead of
// zero: a = 6, b = 3 gives 3, while a = 3, b = 3 gives 0.
double nux_v_mod(double a, double b) {
    double r = std::fmod(a, b);
    if (r == 0.0 && ((a > b && b > 0.0) || (a < b && b < 0.0))) return b;
    return r;
}

void nux_period_shift(double a, double b, double *t) {
    // The closed interval is left alone, so a parameter sitting exactly on b is not wrapped to a
    // as nux_fn_rmod would do. On the period 0 to 1, 2.25 becomes 0.25, 2 becomes 1 and -1 becomes
    // 0.
    if (a <= *t && *t <= b) return;
    double r = nux_fn_rmod(*t, a, b);
    // A value beyond the end that wraps onto the start stays at the end.
    if (*t >= b && r - a <= (b - a) * NUX_tol_mach)
        *t = b;
    else
        *t = r;
}

int nux_01_to_ab(double a, double b, double *t) {
    // A null pointer or the exact value 1.0e15 returns 1 with nothing changed, so callers can tell
    // that no mapping took place.
    if (t == nullptr || *t == 1.0e15) return 1;
    *t = (1.0 - *t) * a + *t * b;
    return 0;
}

double nux_pow(double x, int k) {
    // Negating in unsigned arithmetic stays defined for the most negative int, whose magnitude
    // does not fit in an int.
    unsigned m = k < 0 ? 0u - static_cast<unsigned>(k) : static_cast<unsigned>(k);
    double r;
    switch (m) {
    case 0:
        // Any base to the power zero is 1, including zero itself.
        return 1.0;
    case 1:
        r = x;
        break;
    case 2:
        r = x * x;
        break;
    case 3:
        r = x * (x * x);
        break;
    case 4: {
        double x2 = x * x;
        r = x2 * x2;
        break;
    }
    case 5: {
        double x2 = x * x;
        r = x * (x2 * x2);
        break;
    }
    case 6: {
        double x3 = x * (x * x);
        r = x3 * x3;
        break;
    }
    case 7: {
        double x3 = x * (x * x);
        r = x * (x3 * x3);
        break;
    }
    default: {
        // p[j] = x^(2^j) by repeated squaring up to the highest bit of m, then
        // the remaining binary digits from the highest down.
        double p[32];
        int j = 0;
        p[0] = x;
        // Stopping at j = 31 keeps the shift count below the width of a 32-bit unsigned and the
        // index inside p. For m = 13, binary 1101, the loop ends at j = 3 and the result is x^8 *
        // x^4 * x.
        while (j < 31 && (m >> (j + 1)) != 0u) {
            p[j + 1] = p[j] * p[j];
            ++j;
        }
        r = p[j];
        for (int i = j - 1; i >= 0; --i)
            if (m & (1u << i)) r *= p[i];
        break;
    }
    }
    // Negative powers take one reciprocal at the end, so the squaring steps always work on x
    // itself.
    return k < 0 ? 1.0 / r : r;
}

} // extern "C"

namespace {

// Odd rows n = 7, 9, ..., 51; columns k = 3 .. 25; 0 means not yet computed.
double binom_cache[23][23];

// Declared ahead because binom_rec and binom_large call each other.
double binom_rec(int n, int k);

// C(n, k) for n > 52 by Pascal's rule row by row from row 52: the same sums the
// two-way recursion would form, without its exponential number of calls.
double binom_large(int n, int k) {
    constexpr int kMaxCols = 64;
    if (k > kMaxCols) {
        // Far beyond any degree the kernel builds; the product form keeps such a
        // request finite in time.
        double r = 1.0;
        // After step i the running value is C(n - k + i, i), which is why the multiplication comes
        // before the division: the exact quotient is a whole number at each step.
        for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
        return r;
    }
    double row[kMaxCols + 1];
    // Columns beyond 52 start at zero, as binom_rec returns 0 for k > n; they fill in as the rows
    // grow.
    for (int j = 0; j <= k; ++j) row[j] = binom_rec(52, j);
    for (int r = 53; r <= n; ++r) {
        int top = k < r ? k : r;
        // Columns are updated from the highest down so that row[j - 1] still holds the previous
        // row when it is added. For C(53, 3) this adds C(52, 2) = 1326 to C(52, 3) = 22100 and
        // gives 23426.
        for (int j = top; j >= 1; --j) {
            if (j == r)
                row[j] = 1.0;
            else if (j == 1)
                row[j] = r;
            else if (j == 2 || j == r - 2)
                row[j] = r * (r - 1.0) * 0.5;
            else
                row[j] = row[j - 1] + row[j];
        }
    }
    return row[k];
}

double binom_rec(int n, int k) {
    if (k < 0 || k > n) return 0.0;
    // Symmetry folds k into the lower half. Together with the closed forms for k up to 2, this
    // keeps each cache column between 3 and 25 and means the smallest row left is n = 6.
    if (k > n / 2) k = n - k;
    if (k == 0) return 1.0;
    if (k == 1) return n;
    if (k == 2) return n * (n - 1.0) * 0.5;
    if (n > 52) return binom_large(n, k);
    // Even rows are not stored; each entry is the sum of two entries from the odd row before it,
    // which are cached or closed forms.
    if (n % 2 == 0) return binom_rec(n - 1, k - 1) + binom_rec(n - 1, k);
    double &e = binom_cache[(n - 7) / 2][k - 3];
    // Zero can mark an empty slot because no coefficient that reaches this point is zero.
    if (e == 0.0) e = binom_rec(n - 1, k - 1) + binom_rec(n - 1, k);
    return e;
}

} // namespace

extern "C" {

double nux_binom(int n, int k) { return binom_rec(n, k); }

// brk holds n + 1 nondecreasing values bounding n spans. The return value is -1 below the range, 1
// above it and 0 inside; outside values still receive the first or last span.
int nux_V_find_span(int *span, double x, const double *brk, int n) {
    if (n < 1) {
        *span = 0;
        return x < brk[0] ? -1 : (x > brk[0] ? 1 : 0);
    }
    if (x < brk[1]) {
        *span = 0;
        return x < brk[0] ? -1 : 0;
    }
    // The last span is closed at its upper end, so x equal to brk[n] belongs to span n - 1 and
    // returns 0.
    if (x >= brk[n - 1]) {
        *span = n - 1;
        return x > brk[n] ? 1 : 0;
    }
    // Finds the last index whose break is not above x, so among repeated breaks the final one wins
    // and the span returned has positive length. For breaks 0, 1, 2, 4 and x = 1.5, mid goes 1, 2,
    // 1 and the span is 1.
    int lo = 0, hi = n - 1, mid = n / 2;
    while (lo < hi) {
        if (x < brk[mid])
            hi = mid - 1;
        else
            lo = mid;
        // Rounding up matters: with hi = lo + 1, rounding down would pick lo again and the loop
        // would not end.
        mid = (lo + hi + 1) / 2;
    }
    *span = mid;
    return 0;
}

} // extern "C"

namespace {

// Cursor over one increasing array for the merge: `cur` is the current value,
// `nxt` the index of the next one after values within tol were dropped.
struct MergeCursor {
    const double *a;
    int n;
    int cur;
    int nxt;
    bool valid() const { return cur < n; }
    // Later values are compared with the new current value, not with their own neighbour, so a
    // chain of close values cannot be swallowed whole. With tol 0.1, moving onto 1.0 in {1.0,
    // 1.05, 1.12} drops 1.05 but keeps 1.12.
    void advance(double tol) {
        cur = nxt;
        if (cur >= n) return;
        nxt = cur + 1;
        while (nxt < n && a[nxt] - a[cur] <= tol) ++nxt;
    }
};

} // namespace

extern "C" {

int nux_merge_sorted_arrays(double tol, const double *A, int nA, const double *B, int nB,
                            double *out) {
    // When one input is empty the other is copied as it stands, with no tolerance applied. In
    // general out needs room for up to nA + nB values.
    if (nA < 1) {
        for (int i = 0; i < nB; ++i) out[i] = B[i];
        return nB;
    }
    if (nB < 1) {
        for (int i = 0; i < nA; ++i) out[i] = A[i];
        return nA;
    }
    MergeCursor ca{A, nA, 0, 1};
    MergeCursor cb{B, nB, 0, 1};
    int k = 0;
    while (ca.valid() && cb.valid()) {
        double a = A[ca.cur], b = B[cb.cur];
        if (a < b - tol) {
            out[k++] = a;
            ca.advance(tol);
        } else if (b < a - tol) {
            out[k++] = b;
            cb.advance(tol);
        } else {
            // Values from the two arrays that agree within tol become one entry at their midpoint,
            // and both cursors move on.
            out[k++] = (a + b) * 0.5;
            ca.advance(tol);
            cb.advance(tol);
        }
    }
    // At most one cursor is still valid here. Its current value goes out first, then everything
    // from nxt on, so values already dropped stay out and the rest are copied without further
    // comparison.
    for (MergeCursor *c : {&ca, &cb}) {
        if (!c->valid()) continue;
        out[k++] = c->a[c->cur];
        for (int i = c->nxt; i < c->n; ++i) out[k++] = c->a[i];
    }
    return k;
}

// ---------------------------------------------------------------------------
// Planar routines

int nux_2d_arc_center_to_midpoint(const double *A, const double *B, double *C) {
    // C holds the centre on entry and the arc midpoint on return. M is (A - C) + (B - C), which
    // points from the centre towards the middle of the shorter arc.
    double M[2] = {A[0] + B[0] - 2.0 * C[0], A[1] + B[1] - 2.0 * C[1]};
    double m2 = M[0] * M[0] + M[1] * M[1];
    // M vanishes when A and B lie opposite each other, since neither half circle is preferred; C
    // is then left unchanged.
    if (m2 == 0.0) return -1;
    double r2 = nux_v_dist2(A, C, 2);
    // Scales M to the radius. For A = (1, 0), B = (0, 1) and the centre at the origin, M = (1, 1),
    // f is about 0.707 and the midpoint is about (0.707, 0.707).
    double f = std::sqrt(r2 / m2);
    C[0] += f * M[0];
    C[1] += f * M[1];
    return 0;
}

int nux_2dx_cls_pt_line(const double *P0, const double *P1, const double *Q, double *t) {
    double D[2] = {P1[0] - P0[0], P1[1] - P0[1]};
    double l2 = D[0] * D[0] + D[1] * D[1];
    // Leaves t unwritten for a line of no length; foot2 relies on this to return its initial 0.
    if (l2 == 0.0) return -1;
    *t = (D[0] * (Q[0] - P0[0]) + D[1] * (Q[1] - P0[1])) / l2;
    return 0;
}

} // extern "C"

namespace {

// Foot parameter of X on the line through L0 and L1, unclamped; 0 for a line
// of no length.
double foot2(const double *L0, const double *L1, const double *X) {
    double t = 0.0;
    nux_2dx_cls_pt_line(L0, L1, X, &t);
    return t;
}

} // namespace

extern "C" {

int nux_2dx_segment_segment(const double *P0, const double *P1, const double *Q0,
                            const double *Q1, double tol, double *s1, double *t1, double *s2,
                            double *t2) {
    // Returns 0 for no contact, 1 for a single point in s1, t1 and 2 for an overlap running from
    // s1, t1 to s2, t2. The s values belong to the P segment and the t values to Q; parameters not
    // covered by the return value are not set.
    if (tol < 0.0) tol = 0.0;
    double D1[2] = {P1[0] - P0[0], P1[1] - P0[1]};
    double D2[2] = {Q1[0] - Q0[0], Q1[1] - Q0[1]};
    double L1s = D1[0] * D1[0] + D1[1] * D1[1];
    double L2s = D2[0] * D2[0] + D2[1] * D2[1];

    // Quick rejection: if both ends of Q lie beyond the same side of P's bounding box by more than
    // tol, the segments cannot meet.
    for (int c = 0; c < 2; ++c) {
        double lo = P0[c] < P1[c] ? P0[c] : P1[c];
        double hi = P0[c] < P1[c] ? P1[c] : P0[c];
        if (Q0[c] < lo - tol && Q1[c] < lo - tol) return 0;
        if (Q0[c] > hi + tol && Q1[c] > hi + tol) return 0;
    }

    // cross squared equals L1s * L2s times the squared sine of the angle, so the test below
    // compares that sine with tol over the combined length. One segment of no length gives 0 <= 0
    // and also counts as parallel.
    double cross = D2[0] * D1[1] - D2[1] * D1[0];
    // Two segments of no length at all count as parallel (the bound is 0/0).
    bool parallel = L1s + L2s == 0.0 || cross * cross <= tol * tol * L1s * L2s / (L1s + L2s);

    if (!parallel) {
        double w[2] = {Q0[0] - P0[0], Q0[1] - P0[1]};
        // Solves P0 + s D1 = Q0 + t D2. For P from (0, 0) to (2, 0) and Q from (1, -1) to (1, 3),
        // cross is -8, w is (1, -1), and the result is s = 0.5, t = 0.25.
        double s = (w[1] * D2[0] - w[0] * D2[1]) / cross;
        double t = (w[1] * D1[0] - w[0] * D1[1]) / cross;
        double L1 = std::sqrt(L1s), L2 = std::sqrt(L2s);
        if (s < 0.0 || s > 1.0) {
            // tol is a distance, so it is divided by the segment length to bound the parameter. A
            // small overshoot snaps to the end itself. Neither length can be zero here, as that
            // case went to the parallel branch.
            if (s < -tol / L1 || s > 1.0 + tol / L1) return 0;
            s = s <= 0.0 ? 0.0 : 1.0;
        }
        if (t < 0.0 || t > 1.0) {
            if (t < -tol / L2 || t > 1.0 + tol / L2) return 0;
            t = t <= 0.0 ? 0.0 : 1.0;
        }
        *s1 = s;
        *t1 = t;
        return 1;
    }

    // Parallel: how far apart are the two lines? Measured from the start of the
    // shorter segment to the line of the longer one.
    {
        // The longer segment gives the better defined line direction. If both have no length, the
        // plain distance between the points is used instead.
        const double *X = L1s < L2s ? P0 : Q0;
        const double *L0 = L1s < L2s ? Q0 : P0;
        const double *D = L1s < L2s ? D2 : D1;
        double Ls = L1s < L2s ? L2s : L1s;
        double w[2] = {X[0] - L0[0], X[1] - L0[1]};
        double d2;
        if (Ls == 0.0) {
            d2 = w[0] * w[0] + w[1] * w[1];
        } else {
            double c = w[0] * D[1] - w[1] * D[0];
            d2 = c * c / Ls;
        }
        if (d2 > tol * tol) return 0;
    }

    // Collinear: compare the four ends along a common axis.
    bool same = D1[0] * D2[0] + D1[1] * D2[1] >= 0.0;
    // Adding or subtracting by relative direction keeps the two vectors from cancelling, and the
    // axis runs the way P does. So a0 <= a1 in both cases, while Q's projections rise if same is
    // true and fall otherwise.
    double ax[2];
    if (same)
        nux_V_ApB(D1, D2, ax, 2);
    else
        nux_V_AmB(D1, D2, ax, 2);
    nux_V_norm(ax, 2);
    // Measuring from the mean of the four ends keeps the projections small, so fewer digits are
    // lost far from the origin.
    double mean[2] = {(P0[0] + P1[0] + Q0[0] + Q1[0]) * 0.25, (P0[1] + P1[1] + Q0[1] + Q1[1]) * 0.25};
    auto proj = [&](const double *X) { return (X[0] - mean[0]) * ax[0] + (X[1] - mean[1]) * ax[1]; };
    double a0 = proj(P0), a1 = proj(P1), b0 = proj(Q0), b1 = proj(Q1);
    auto near = [&](double x, double y) { return std::fabs(x - y) <= tol; };

    // Overlap ends: "at P0/P1" gives P the exact parameter, Q its foot; "at
    // Q0/Q1" the other way round.
    auto startAtP0 = [&] { *s1 = 0.0; *t1 = foot2(Q0, Q1, P0); };
    auto startAtQ0 = [&] { *t1 = 0.0; *s1 = foot2(P0, P1, Q0); };
    auto startAtQ1 = [&] { *t1 = 1.0; *s1 = foot2(P0, P1, Q1); };
    auto endAtP1 = [&] { *s2 = 1.0; *t2 = foot2(Q0, Q1, P1); };
    auto endAtQ1 = [&] { *t2 = 1.0; *s2 = foot2(P0, P1, Q1); };
    auto endAtQ0 = [&] { *t2 = 0.0; *s2 = foot2(P0, P1, Q0); };

    // Ends that coincide within tol are handled before the ordering tests so that they receive
    // exact parameters 0 or 1. Otherwise the overlap runs from the later start to the earlier end.
    // P covering 0 to 4 and Q covering 1 to 6 give s from 0.25 to 1 and t from 0 to 0.6.
    if (same) {
        if (near(a0, b0)) {
            *s1 = 0.0;
            *t1 = 0.0;
            if (near(a1, b1)) {
                *s2 = 1.0;
                *t2 = 1.0;
            } else if (a1 < b1) {
                endAtP1();
            } else {
                endAtQ1();
            }
            return 2;
        }
        if (near(a1, b1)) {
            *s2 = 1.0;
            *t2 = 1.0;
            if (a0 < b0)
                startAtQ0();
            else
                startAtP0();
            return 2;
        }
        // Touching end to end is one contact point, not an overlap.
        if (near(a1, b0)) {
            *s1 = 1.0;
            *t1 = 0.0;
            return 1;
        }
        if (near(a0, b1)) {
            *s1 = 0.0;
            *t1 = 1.0;
            return 1;
        }
        if (a1 < b0 || b1 < a0) return 0;
        if (b0 <= a0)
            startAtP0();
        else
            startAtQ0();
        if (b1 < a1)
            endAtQ1();
        else
            endAtP1();
        return 2;
    }

    // Q now runs against the axis, so Q1 is its low end and Q0 its high end, and t falls as s
    // rises. P from 0 to 4 and Q from 6 to 1 give s from 0.25 to 1 and t from 1 to 0.4.
    if (near(a0, b1)) {
        *s1 = 0.0;
        *t1 = 1.0;
        if (near(a1, b0)) {
            *s2 = 1.0;
            *t2 = 0.0;
        } else if (a1 < b0) {
            endAtP1();
        } else {
            endAtQ0();
        }
        return 2;
    }
    if (near(a1, b0)) {
        *s2 = 1.0;
        *t2 = 0.0;
        if (a0 < b1)
            startAtQ1();
        else
            startAtP0();
        return 2;
    }
    if (near(a1, b1)) {
        *s1 = 1.0;
        *t1 = 1.0;
        return 1;
    }
    if (near(a0, b0)) {
        *s1 = 0.0;
        *t1 = 0.0;
        return 1;
    }
    if (a1 < b1 || b0 < a0) return 0;
    if (b1 <= a0)
        startAtP0();
    else
        startAtQ1();
    if (b0 < a1)
        endAtQ0();
    else
        endAtP1();
    return 2;
}

// ---------------------------------------------------------------------------
// Distances in space

double nux_d_pt_to_pln(const double *X, const double *P, const double *N, int n) {
    // N must have unit length for the result to be a distance. The sign is dropped here, while
    // nux_d_pt_to_ipl keeps it and also returns the foot point.
    return std::fabs(nux_v_difdot(X, P, N, n));
}

double nux_d_pt_to_ipl(const double *X, const double *P, const double *N, double *F) {
    double d = nux_v_difdot(X, P, N, 3);
    nux_V_AmbB(X, d, N, F, 3);
    return d;
}

double nux_d_pt_to_iln(const double *P0, const double *P1, const double *X, double *F, double *t,
                       int n, int *flag) {
    *flag = 0;
    double L2 = nux_v_dist2(P0, P1, n);
    double L = std::sqrt(L2);
    double dist2 = 0.0;
    // The ends are too close to define a direction, so P0 stands in for the line: flag 1, t = 0
    // and the distance to P0.
    if (L2 < NUX_tol_mach2 || L < NUX_tol_mach10) {
        *t = 0.0;
        *flag = 1;
        for (int i = 0; i < n; ++i) {
            double x = X[i], f = P0[i];
            F[i] = f;
            dist2 += vec_sq(f - x);
        }
        return std::sqrt(dist2);
    }
    // h = (X - P0) . unit direction, with the unit direction formed as the
    // normalisation would form it.
    double h = vec_sum(n, [&](int i) { return (X[i] - P0[i]) * ((P1[i] - P0[i]) / L); });
    *t = h / L;
    for (int i = 0; i < n; ++i) {
        // X[i] is read before F[i] is written, so F may share storage with X here. In
        // nux_d_pt_to_ln they must be separate, because clamping measures X against F after F has
        // been overwritten.
        double x = X[i];
        double f = P0[i] + h * ((P1[i] - P0[i]) / L);
        F[i] = f;
        dist2 += vec_sq(f - x);
    }
    return std::sqrt(dist2);
}

double nux_d_pt_to_ln(const double *P0, const double *P1, const double *X, double *F, double *t,
                      int n, int *flag) {
    double d = nux_d_pt_to_iln(P0, P1, X, F, t, n, flag);
    if (*t < 0.0 || *t > 1.0) {
        // The end point is chosen from the unclamped t, so this must come before t is changed. The
        // degenerate case arrives with t = 0 and therefore keeps its flag of 1.
        const double *E = *t < 0.0 ? P0 : P1;
        *t = *t < 0.0 ? 0.0 : 1.0;
        *flag = 2;
        nux_V_copy(E, F, n);
        d = nux_v_dist(X, F, n);
    }
    return d;
}

} // extern "C"

namespace {

// Clamps x to [0, hi] and returns how far it lay outside.
double clamp_excess(double &x, double hi) {
    if (x < 0.0) {
        double e = -x;
        x = 0.0;
        return e;
    }
    if (x > hi) {
        double e = x - hi;
        x = hi;
        return e;
    }
    return 0.0;
}

// |Q + t V - P - s U|^2
double seg_d2(const double *P, const double *U, double s, const double *Q, const double *V,
              double t, int n) {
    return vec_sum(n, [&](int i) { return vec_sq(Q[i] - P[i] + t * V[i] - s * U[i]); });
}

} // namespace

extern "C" {

double nux_d2_linlin(const double *P, const double *U, double a, const double *Q, const double *V,
                     double b, double *s1, double *t1, double *s2, double *t2, int *parallel,
                     int *single, int n) {
    // Squared distance between P + s U with s in [0, a] and Q + t V with t in [0, b]. U and V must
    // be unit vectors, so g is the cosine of the angle between them and s and t are lengths.
    double g = nux_v_dot(U, V, n);
    double f = vec_sum(n, [&](int i) { return (Q[i] - P[i]) * U[i]; });
    double e = vec_sum(n, [&](int i) { return (Q[i] - P[i]) * V[i]; });
    // The squared sine, written as a product because 1 - g * g loses digits when g is close to 1.
    double h = (1.0 - g) * (1.0 + g);

    if (h > NUX_tol_mach10) {
        *parallel = 0;
        *single = 1;
        // At the minimum s = f + g t and t = g s - e; eliminating t gives this quotient.
        double s = (f - g * e) / h;
        double t = g * s - e;
        double ds = clamp_excess(s, a);
        double dt = clamp_excess(t, b);
        // The parameter that overshot further stays at its bound and the other is solved again for
        // it, then clamped. With g = 0, f = 5, e = 1, a = 2 and b = 3, s = 5 and t = -1 become s =
        // 2 and t = 0. s2 and t2 are not set on this path.
        if (ds > dt) {
            t = g * s - e;
            clamp_excess(t, b);
        } else if (dt > ds) {
            s = f + g * t;
            clamp_excess(s, a);
        }
        *s1 = s;
        *t1 = t;
        return seg_d2(P, U, s, Q, V, t, n);
    }

    *parallel = 1;
    // Projects both ends of the second segment onto the first line, giving the range it covers
    // there; the swap allows for opposite directions.
    double lo = f, hi = f + g * b;
    if (hi < lo) {
        double x = lo;
        lo = hi;
        hi = x;
    }
    // The ranges do not overlap, so the closest points are the facing ends. The sign of g tells
    // which end of the second segment faces the first.
    if (lo > a || hi < 0.0) {
        *single = 1;
        if (lo > a) {
            *s1 = a;
            *t1 = g > 0.0 ? 0.0 : b;
        } else {
            *s1 = 0.0;
            *t1 = g > 0.0 ? b : 0.0;
        }
        return seg_d2(P, U, *s1, Q, V, *t1, n);
    }
    // The shared range runs from sa to sb. With a = 4, b = 5, g = 1 and f = e = 1 it covers s from
    // 1 to 4 and t from 0 to 3.
    double sa = lo > 0.0 ? lo : 0.0;
    double ta = g * sa - e;
    double d1 = seg_d2(P, U, sa, Q, V, ta, n);
    double sb = hi < a ? hi : a;
    double tb = g * sb - e;
    double d2 = seg_d2(P, U, sb, Q, V, tb, n);
    *s2 = sb;
    *t2 = tb;
    // Nearly parallel segments can touch at one end of the shared range only. That end is then
    // reported alone in s1, t1; otherwise both ends are returned with the mean of their squared
    // distances.
    if (d1 > NUX_tol_dist2 && NUX_tol_dist2 >= d2) {
        *s1 = sb;
        *t1 = tb;
        *single = 1;
        return d2;
    }
    *s1 = sa;
    *t1 = ta;
    if (d1 <= NUX_tol_dist2 && NUX_tol_dist2 < d2) {
        *single = 1;
        return d1;
    }
    *single = 0;
    return (d1 + d2) / 2.0;
}

double nux_d_prl_ln(const double *P, const double *N, const double *U, const double *V, double a,
                    double b, const double *Q, const double *W, double c) {
    double QP[3], EP[3];
    nux_V_AmB(Q, P, QP, 3);
    nux_V_ApbB(QP, c, W, EP, 3); // Q + c W - P
    // g and k are the signed heights of the segment's two ends over the plane of the
    // parallelogram, for unit N.
    double g = nux_v_dot(N, QP, 3);
    double k = nux_v_dot(N, EP, 3);
    double w[3];
    double height;
    if ((g > 0.0 && k < 0.0) || (g < 0.0 && k > 0.0)) {
        // The height changes linearly from g to k over length c, so it reaches zero at c * g / (g
        // - k). With g = 3, k = -1 and c = 8 that is 6.
        nux_V_ApbB(QP, c * g / (g - k), W, w, 3);
        height = 0.0;
    } else {
        double ag = std::fabs(g), ak = std::fabs(k);
        nux_V_copy(ak <= ag ? EP : QP, w, 3);
        height = ag < ak ? ag : ak;
    }
    double p = nux_v_dot(w, U, 3);
    double q = nux_v_dot(w, V, 3);
    double cs = nux_v_dot(U, V, 3);
    // U and V need not be perpendicular. Removing the overlap cs leaves each oblique coordinate
    // multiplied by m, so the bounds are scaled by m too and no division is needed.
    double m = (1.0 - cs) * (1.0 + cs);
    double ps = p - cs * q, qs = q - cs * p;
    if (ps >= 0.0 && ps <= a * m && qs >= 0.0 && qs <= b * m) return height;

    double P1[3], P2[3], P3[3], mU[3], mV[3];
    nux_V_ApbB(P, a, U, P1, 3);
    nux_V_ApbB(P1, b, V, P2, 3);
    nux_V_ApbB(P, b, V, P3, 3);
    nux_V_neg(U, mU, 3);
    nux_V_neg(V, mV, 3);
    // The candidate point falls outside the parallelogram, so the distance is taken to its
    // boundary, walked as a closed loop from P through P1, P2 and P3 back to P.
    const double *starts[4] = {P, P1, P2, P3};
    const double *dirs[4] = {U, V, mU, mV};
    const double lens[4] = {a, b, a, b};
    double best = 0.0;
    for (int i = 0; i < 4; ++i) {
        double s1, t1, s2, t2;
        int par, single;
        double d = nux_d2_linlin(starts[i], dirs[i], lens[i], Q, W, c, &s1, &t1, &s2, &t2, &par,
                                 &single, 3);
        if (i == 0 || d < best) best = d;
        // Contact within tolerance ends the search. The values compared are squared distances, so
        // the root is taken once at the end.
        if (best < NUX_tol_dist2) break;
    }
    return std::sqrt(best);
}

double nux_d2_prl_pt(const double *P, const double *U, const double *V, const double *N, double a,
                     double b, const double *X, double *st) {
    double w[3], VxN[3], UxN[3];
    // Expresses X - P as s U + t V plus a part along N. Crossing V with N gives an in-plane vector
    // perpendicular to V, which isolates s; U x N isolates t in the same way. The result is a
    // squared distance and st receives the closest parameters.
    nux_V_AmB(X, P, w, 3);
    double cs = nux_v_dot(U, V, 3);
    nux_V_AxB(V, N, VxN);
    nux_V_AxB(U, N, UxN);
    double den = nux_v_dot(V, UxN, 3);
    double s = nux_v_dot(w, VxN, 3) / -den;
    double t = nux_v_dot(w, UxN, 3) / den;
    int cls_s = s < 0.0 ? -1 : (s > a ? 1 : 0);
    int cls_t = t < 0.0 ? -1 : (t > b ? 1 : 0);
    double h = nux_v_dot(w, N, 3);
    double inplane = 0.0;
    if (cls_s == 0 && cls_t == 0) {
        st[0] = s;
        st[1] = t;
        return h * h;
    }
    // Squared length of ds U + dt V for unit U and V; the cs term accounts for sides that are not
    // perpendicular.
    auto measure = [&](double ds, double dt) { return ds * ds + dt * dt + 2.0 * ds * dt * cs; };

    double sA = cls_s < 0 ? 0.0 : (cls_s > 0 ? a : s);
    // With s fixed at its bound, the nearest point on that side's line is not at the old t but
    // shifted by (s - sA) * cs. For perpendicular sides cs is 0 and t stays put.
    double tA = t + (s - sA) * cs;
    bool clampedA = clamp_excess(tA, b) > 0.0;
    double dA = measure(s - sA, t - tA);
    double ss = sA, tt = tA;
    inplane = dA;
    // If t needed no clamping, the first candidate stands. Otherwise the closest point may lie on
    // the other pair of sides, so the same step is repeated with the roles exchanged and the
    // smaller distance wins.
    if (clampedA) {
        double tB = cls_t < 0 ? 0.0 : (cls_t > 0 ? b : t);
        double sB = s + (t - tB) * cs;
        clamp_excess(sB, a);
        double dB = measure(s - sB, t - tB);
        if (dB < dA) {
            ss = sB;
            tt = tB;
            inplane = dB;
        }
    }
    st[0] = ss;
    st[1] = tt;
    // The height is perpendicular to the plane, so its square simply adds to the in-plane part.
    return h * h + inplane;
}

} // extern "C"
