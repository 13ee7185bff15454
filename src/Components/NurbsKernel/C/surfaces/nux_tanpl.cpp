// Intersection and parameter directions, asymptotic and principal
// directions, and the tangent-plane analysis at a surface point.
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

namespace {

// The analysis runs per point in curvature loops; its small steps are
// inlined so that the square roots and divisions of the two directions
// overlap instead of waiting on calls through memory.
#if defined(__GNUC__)
#define TANPL_INLINE inline __attribute__((always_inline))
#else
#define TANPL_INLINE inline
#endif

// The square root of the instruction set where there is one: with the
// inlined steps the compiler called the library's (which keeps errno) on
// the hot path. Both round correctly, so the bits are the same.
TANPL_INLINE double tanpl_sqrt(double x)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
#else
    return std::sqrt(x);
#endif
}

TANPL_INLINE double tanpl_dot(const double *A, const double *B) { return A[0] * B[0] + A[1] * B[1] + A[2] * B[2]; }

TANPL_INLINE void tanpl_set(double *d, double a, double b)
{
    d[0] = a;
    d[1] = b;
}

// nux_V_unit of a 2-vector in place, the same operations in the same
// order (so the same bits), without the call and the general-length loop:
// curvature runs it on every point. A vanishing vector becomes (0, 1).
// Without Unit only the test: the vector stays as it is.
template <bool Unit = true> TANPL_INLINE int tanpl_unit_in_place(double *d)
{
    const double l2 = d[0] * d[0] + d[1] * d[1];
    if (l2 < NUX_tol_mach2) {
        d[0] = 0.0;
        d[1] = 1.0;
        return 0;
    }
    if (!Unit)
        return 1;
    const double l = tanpl_sqrt(l2);
    d[0] /= l;
    d[1] /= l;
    return 1;
}

// nux_V_unit_eps of an N-vector, likewise inline; with U null only the
// answer (no divisions for a direction nobody asked for).
template <int N> TANPL_INLINE int tanpl_unit_eps(const double *A, double *U, double eps)
{
    double l2 = A[0] * A[0];
    for (int i = 1; i < N; ++i)
        l2 = l2 + A[i] * A[i];
    const double len = tanpl_sqrt(l2);
    if (len < eps || len < NUX_tol_mach) {
        if (U)
            for (int i = 0; i < N; ++i)
                U[i] = A[i];
        return 0;
    }
    if (U)
        for (int i = 0; i < N; ++i)
            U[i] = A[i] / len;
    return 1;
}

// std::fmax(lo, x) for a number lo, without the library call that
// curvature made on every point: lo when x is not a number.
TANPL_INLINE double tanpl_max(double lo, double x) { return x > lo ? x : lo; }

// Makes both directions unit; the failing one's code, 0 when both held.
template <bool Unit = true> TANPL_INLINE int tanpl_unit2(double *d1, int c1, double *d2, int c2)
{
    if (d1 && !tanpl_unit_in_place<Unit>(d1))
        return c1;
    if (d2 && !tanpl_unit_in_place<Unit>(d2))
        return c2;
    return 0;
}

// The two distinct roots p -+ s of a direction equation whose leading
// coefficient is k, chosen so that neither direction cancels.
TANPL_INLINE void tanpl_roots(double p, double s, double k, double *d1, double *d2)
{
    if (k > 0) {
        if (p > s) {
            tanpl_set(d1, p - s, -k);
            tanpl_set(d2, p + s, -k);
        } else if (s < -p) {
            tanpl_set(d1, s - p, k);
            tanpl_set(d2, -p - s, k);
        } else {
            tanpl_set(d1, p + s, -k);
            tanpl_set(d2, s - p, k);
        }
    } else if (s < -p) {
        tanpl_set(d1, -p - s, k);
        tanpl_set(d2, s - p, k);
    } else if (p > s) {
        tanpl_set(d1, p + s, -k);
        tanpl_set(d2, p - s, -k);
    } else {
        tanpl_set(d1, s - p, k);
        tanpl_set(d2, p + s, -k);
    }
}

// Finishes a solver: 0 directions when a normalisation failed.
TANPL_INLINE int tanpl_done(int result, int failed, int *code)
{
    if (code)
        *code = failed;
    return failed ? 0 : result;
}

// The asymptotic directions; without Unit they keep their lengths (only
// the failures of their normalisations are found), for callers that
// test them and need no direction.
template <bool Unit> TANPL_INLINE int tanpl_asym(double L, double M, double N, double *d1, double *d2, int *code)
{
    const double tol = NUX_tol_mach10;
    if (code)
        *code = 0;
    if (std::fabs(L) < tol) {
        if (std::fabs(N) < tol) {
            if (M == 0.0)
                return 0;
            tanpl_set(d1, 1.0, 0.0);
            tanpl_set(d2, 0.0, 1.0);
            return 2;
        }
        if (std::fabs(M) < tol) {
            tanpl_set(d1, 1.0, 0.0);
            tanpl_set(d2, 1.0, 0.0);
            return 1;
        }
        if (N <= 0 && M <= 0) {
            tanpl_set(d1, -N, 2 * M);
            tanpl_set(d2, 1.0, 0.0);
            return tanpl_done(2, tanpl_unit2<Unit>(d1, 4, nullptr, 0), code);
        }
        if (N <= 0) {
            tanpl_set(d1, 1.0, 0.0);
            tanpl_set(d2, -N, 2 * M);
            return tanpl_done(2, tanpl_unit2<Unit>(nullptr, 0, d2, 3), code);
        }
        if (M > 0) {
            tanpl_set(d1, N, -2 * M);
            tanpl_set(d2, 1.0, 0.0);
            return tanpl_done(2, tanpl_unit2<Unit>(d1, 1, nullptr, 0), code);
        }
        tanpl_set(d1, 1.0, 0.0);
        tanpl_set(d2, N, -2 * M);
        return tanpl_done(2, tanpl_unit2<Unit>(nullptr, 0, d2, 2), code);
    }
    if (std::fabs(N) < tol) {
        if (std::fabs(M) < tol) {
            tanpl_set(d1, 0.0, 1.0);
            tanpl_set(d2, 0.0, 1.0);
            return 1;
        }
        tanpl_set(d2, 0.0, 1.0);
        if (M <= 0)
            tanpl_set(d1, -2 * M, L);
        else
            tanpl_set(d1, 2 * M, -L);
        return tanpl_done(2, tanpl_unit2<Unit>(d1, 5, nullptr, 0), code);
    }
    const double D = M * M - L * N;
    if (D < -tol * tol)
        return 0;
    if (std::fabs(L) < std::fabs(N)) {
        const double an = std::fabs(N);
        if (D < tol * tol) {
            tanpl_set(d1, an, N <= 0 ? M : -M);
            tanpl_set(d2, an, N <= 0 ? M : -M);
            return tanpl_done(1, tanpl_unit2<Unit>(d1, 6, d2, 7), code);
        }
        const double s = tanpl_sqrt(D);
        if (N <= 0) {
            tanpl_set(d1, an, M - s);
            tanpl_set(d2, an, M + s);
        } else {
            tanpl_set(d1, an, -M - s);
            tanpl_set(d2, an, s - M);
        }
        return tanpl_done(2, tanpl_unit2<Unit>(d1, 1, d2, 8), code);
    }
    if (D < tol * tol) {
        if (M <= 0) {
            tanpl_set(d1, -M, L);
            tanpl_set(d2, -M, L);
        } else {
            tanpl_set(d1, M, -L);
            tanpl_set(d2, M, -L);
        }
        return tanpl_done(1, tanpl_unit2<Unit>(d1, 9, d2, 10), code);
    }
    tanpl_roots(M, tanpl_sqrt(D), L, d1, d2);
    return tanpl_done(2, tanpl_unit2<Unit>(d1, 11, d2, 12), code);
}

// The principal directions, inlined into the tangent plane.
TANPL_INLINE int tanpl_princ(double E, double F, double G, double L, double M, double N, double *d1, double *d2,
                             int *code)
{
    const double a = E * M - F * L, b = E * N - G * L, c = F * N - G * M;
    if (code)
        *code = 0;
    // The zero tests read a, b and c in units of curvature over arc length
    // (du = x / sqrt(E), dv = y / sqrt(G)), relative to the size of the
    // normal curvatures: the rounding of M grows with |Suv|, and absolute
    // tests miss a sphere's umbilics wherever that rounding exceeds 1e-15.
    const double sEG = tanpl_sqrt(std::fabs(E * G));
    const double K = sEG > 0.0 ? std::fabs(L) / std::fabs(E) + std::fabs(N) / std::fabs(G) + 2.0 * std::fabs(M) / sEG : 0.0;
    const double rel = 1e-12 * K;
    const double tol_a = tanpl_max(NUX_tol_mach10, rel * std::fabs(E) * sEG);
    const double tol_b = tanpl_max(NUX_tol_mach10, rel * sEG * sEG);
    const double tol_c = tanpl_max(NUX_tol_mach10, rel * std::fabs(G) * sEG);
    if (std::fabs(c) < tol_c) {
        if (std::fabs(a) < tol_a) {
            tanpl_set(d1, 1.0, 0.0);
            tanpl_set(d2, 0.0, 1.0);
            return 2;
        }
        if (std::fabs(b) < tol_b) {
            tanpl_set(d1, 0.0, 1.0);
            tanpl_set(d2, 0.0, 1.0);
            return 1;
        }
        tanpl_set(d2, 0.0, 1.0);
        if (b <= 0)
            tanpl_set(d1, -b, a);
        else
            tanpl_set(d1, b, -a);
        return tanpl_done(2, tanpl_unit2(d1, 1, nullptr, 0), code);
    }
    if (std::fabs(a) < tol_a) {
        if (std::fabs(b) < tol_b) {
            tanpl_set(d1, 1.0, 0.0);
            tanpl_set(d2, 1.0, 0.0);
            return 1;
        }
        if (c > 0 && b <= 0) {
            tanpl_set(d1, 1.0, 0.0);
            tanpl_set(d2, c, -b);
            return tanpl_done(2, tanpl_unit2(nullptr, 0, d2, 3), code);
        }
        if (c > 0) {
            tanpl_set(d1, c, -b);
            tanpl_set(d2, 1.0, 0.0);
            return tanpl_done(2, tanpl_unit2(d1, 2, nullptr, 0), code);
        }
        if (b <= 0) {
            tanpl_set(d1, -c, b);
            tanpl_set(d2, 1.0, 0.0);
            return tanpl_done(2, tanpl_unit2(d1, 5, nullptr, 0), code);
        }
        tanpl_set(d1, 1.0, 0.0);
        tanpl_set(d2, -c, b);
        return tanpl_done(2, tanpl_unit2(nullptr, 0, d2, 4), code);
    }
    const double D = b * b - 4 * a * c;
    if (D < -tol_b * tol_b)
        return 0;
    if (std::fabs(c) >= std::fabs(a)) {
        if (D < tol_b * tol_b) {
            if (c > 0)
                tanpl_set(d1, 2 * c, -b);
            else
                tanpl_set(d1, -2 * c, b);
            tanpl_set(d2, d1[0], d1[1]);
            return tanpl_done(1, tanpl_unit2(d1, 9, d2, 9), code);
        }
        const double s = tanpl_sqrt(D), ac = 2 * std::fabs(c);
        if (c > 0) {
            tanpl_set(d1, ac, -b - s);
            tanpl_set(d2, ac, s - b);
        } else {
            tanpl_set(d1, ac, b - s);
            tanpl_set(d2, ac, b + s);
        }
        return tanpl_done(2, tanpl_unit2(d1, 10, d2, 11), code);
    }
    if (D < tol_b * tol_b) {
        if (b <= 0)
            tanpl_set(d1, -b, 2 * a);
        else
            tanpl_set(d1, b, -2 * a);
        tanpl_set(d2, d1[0], d1[1]);
        return tanpl_done(1, tanpl_unit2(d1, 6, d2, 6), code);
    }
    tanpl_roots(b, tanpl_sqrt(D), 2 * a, d1, d2);
    return tanpl_done(2, tanpl_unit2(d1, 7, d2, 8), code);
}

} // namespace

extern "C" {

int nux_set_ssx_dir(const double *N1, const double *N2, double *T)
{
    double C[3];
    nux_V_AxB(N1, N2, C);
    const double len = tanpl_sqrt(tanpl_dot(C, C));
    if (len > NUX_tol_machsqrt) {
        for (int i = 0; i < 3; ++i)
            T[i] = C[i] / len;
        return 0;
    }
    T[0] = T[1] = T[2] = 0.0;
    return tanpl_dot(N1, N2) > 0 ? 1 : -1;
}

void nux_set_ssx_pdir(const double *T, const double *Su, const double *Sv, double *duv, int *err)
{
    const double tol = NUX_tol_mach10;
    const double E = tanpl_dot(Su, Su), F = tanpl_dot(Su, Sv), G = tanpl_dot(Sv, Sv);
    const double tu = tanpl_dot(T, Su), tv = tanpl_dot(T, Sv);
    const double det = E * G - F * F;
    int e = 0;
    auto report = [&](int location, int code) {
        int st = 0;
        nux_error(5241, location, NUX_ERR_DEGENERATE, 2, &st);
        e = code;
    };
    if (std::fabs(det) <= tol) {
        if (E < tol && G < tol)
            report(2, 2);
        else if (E < tol)
            tanpl_set(duv, 0.0, tv > 0 && G > 0 ? 1.0 : -1.0);
        else if (G < tol)
            tanpl_set(duv, tu > 0 && E > 0 ? 1.0 : -1.0, 0.0);
        else
            report(3, 3);
        if (err)
            *err = e;
        return;
    }
    double X[2];
    if (!nux_slv_2x2(X, E, F, tu, F, G, tv)) {
        const double h = tv * E - F * tu, k = G * tu - tv * F;
        const double n2 = h * h + k * k;
        if (n2 < tol) {
            report(1, 1);
        } else {
            const double n = tanpl_sqrt(n2) * (det < 0 ? -1.0 : 1.0);
            tanpl_set(duv, k / n, h / n);
        }
    } else if (!tanpl_unit_eps<2>(X, duv, tol)) {
        report(4, 1);
    }
    if (!e) {
        if (std::fabs(std::fabs(duv[1]) - 1.0) <= tol)
            tanpl_set(duv, 0.0, duv[1] > 0 ? 1.0 : -1.0);
        else if (std::fabs(std::fabs(duv[0]) - 1.0) <= tol)
            tanpl_set(duv, duv[0] > 0 ? 1.0 : -1.0, 0.0);
    }
    if (err)
        *err = e;
}

int nux_set_asym_pdir(double L, double M, double N, double *d1, double *d2, int *code)
{
    return tanpl_asym<true>(L, M, N, d1, d2, code);
}

int nux_set_princ_pdir(double E, double F, double G, double L, double M, double N, double *d1, double *d2,
                       int *code)
{
    return tanpl_princ(E, F, G, L, M, N, d1, d2, code);
}

int nux_set_tan_pl(NUX_SRFDAT *sd, NUX_SURFACE *patch, double *k, double *pd, double *pduv, double *ad,
                   double *aduv, int *status)
{
    int st = 0;
    auto finish = [&](int result) {
        if (status)
            *status = st;
        return result;
    };
    NUX_SURFACE *srf = patch ? patch : (sd ? sd->srf : nullptr);
    if (!sd || !srf || srf->dim != 3 || !sd->uv || !sd->P || !sd->Su || !sd->Sv)
        return finish(0);
    // The second partials are local; the record keeps point and first ones.
    double Suu[3], Suv[3], Svv[3];
    if (patch) {
        NUX_SNODE g[6];
        NUX_SNODE *grid =
            nux_set_sp2(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5], sd->P, sd->Su, sd->Sv, Suu, Suv, Svv);
        nux_eval_bipow(sd->uv[0], sd->uv[1], 2, 2, patch, grid);
    } else {
        // The bispan engine straight into the partials (its order: rising u
        // within rising v), without a node triangle to walk.
        double *out[6] = {sd->P, sd->Su, Suu, sd->Sv, Suv, Svv};
        nux_eval_bisp(sd->uv[0], sd->uv[1], 2, 2, srf, out);
    }
    const double *Su = sd->Su, *Sv = sd->Sv;
    const double E = tanpl_dot(Su, Su);
    double F = tanpl_dot(Su, Sv);
    const double G = tanpl_dot(Sv, Sv);
    const double len = tanpl_sqrt(tanpl_max(0.0, E * G - F * F));
    if (len < NUX_tol_mach)
        return finish(0);
    double n[3];
    nux_V_AxB(Su, Sv, n);
    for (double &x : n)
        x /= len;
    if (sd->N)
        for (int i = 0; i < 3; ++i)
            sd->N[i] = n[i];
    const double L = tanpl_dot(n, Suu);
    double M = tanpl_dot(n, Suv);
    const double N = tanpl_dot(n, Svv);
    const int type = nux_get_srf_type(sd->srf ? sd->srf : srf);
    if (type >= 2 && type <= 6) {
        F = 0.0;
        M = 0.0;
    } else {
        if (std::fabs(F) < NUX_tol_mach)
            F = 0.0;
        if (std::fabs(M) < NUX_tol_mach)
            M = 0.0;
    }
    double p1[2] = {0, 0}, p2[2] = {0, 0}, a1[2] = {0, 0}, a2[2] = {0, 0};
    int code = 0;
    const int np = tanpl_princ(E, F, G, L, M, N, p1, p2, &code);
    if (code) {
        st = 1;
        return finish(0);
    }
    // Asymptotic directions nobody asked for are only tested: their
    // normalisations and lengths in space can fail all the same. Every
    // direction they normalise has a component of at least NUX_tol_mach10,
    // so the normalisations cannot fail while its square is above their
    // floor; and when the smallest stretch of Su, Sv (at least
    // |Su x Sv| / sqrt(E + G)) clears the length floor with room for the
    // rounding, no unit direction's image can fail either: then they are
    // not made at all.
    const bool want_a = ad || aduv;
    bool test_a = want_a;
    if (!want_a) {
        const double eps = std::numeric_limits<double>::epsilon();
        const double sg = E + G, fl = NUX_tol_mach > eps ? NUX_tol_mach : eps;
        test_a = !(NUX_tol_mach10 * NUX_tol_mach10 >= NUX_tol_mach2 &&
                   len * len > 4.0 * eps * sg * sg + 100.0 * fl * fl * sg * (sg > 1.0 ? sg : 1.0));
    }
    int na = 0;
    if (test_a) {
        na = want_a ? tanpl_asym<true>(L, M, N, a1, a2, &code) : tanpl_asym<false>(L, M, N, a1, a2, &code);
        if (code) {
            st = 2;
            return finish(0);
        }
    }
    if (want_a && np == 2 && na == 2 && p2[0] * a2[1] - p2[1] * a2[0] > 0) {
        const double t0 = a1[0], t1 = a1[1];
        a1[0] = -a2[0];
        a1[1] = -a2[1];
        a2[0] = t0;
        a2[1] = t1;
    }
    double kk[2] = {0.0, 0.0};
    const double *pdirs[2] = {p1, p2}, *adirs[2] = {a1, a2};
    for (int i = 0; i < np && i < 2; ++i) {
        const double du = pdirs[i][0], dv = pdirs[i][1];
        double S[3], U[3];
        for (int c = 0; c < 3; ++c)
            S[c] = du * Su[c] + dv * Sv[c];
        if (!tanpl_unit_eps<3>(S, U, NUX_tol_mach)) {
            st = 3;
            return finish(0);
        }
        if (pd)
            for (int c = 0; c < 3; ++c)
                pd[3 * i + c] = U[c];
        if (pduv)
            tanpl_set(pduv + 2 * i, du, dv);
        const double I = E * du * du + 2 * F * du * dv + G * dv * dv;
        const double II = L * du * du + 2 * M * du * dv + N * dv * dv;
        kk[i] = I != 0.0 ? II / I : 0.0;
        if (std::fabs(kk[i]) < NUX_tol_machsqrt)
            kk[i] = 0.0;
    }
    for (int i = 0; i < na && i < 2; ++i) {
        double S[3], U[3];
        if (!want_a) {
            // The image of the direction kept at its length l: far above
            // l times the floor it passes the test of its unit image; near
            // the floor the unit direction decides as before.
            const double *d = adirs[i];
            const double l2 = d[0] * d[0] + d[1] * d[1];
            for (int c = 0; c < 3; ++c)
                S[c] = d[0] * Su[c] + d[1] * Sv[c];
            if (tanpl_dot(S, S) > 4.0 * NUX_tol_mach2 * l2)
                continue;
            tanpl_unit_in_place(adirs[i] == a1 ? a1 : a2);
        }
        for (int c = 0; c < 3; ++c)
            S[c] = adirs[i][0] * Su[c] + adirs[i][1] * Sv[c];
        if (!tanpl_unit_eps<3>(S, ad ? U : nullptr, NUX_tol_mach)) {
            st = 4;
            return finish(0);
        }
        if (ad)
            for (int c = 0; c < 3; ++c)
                ad[3 * i + c] = U[c];
        if (aduv)
            tanpl_set(aduv + 2 * i, adirs[i][0], adirs[i][1]);
    }
    if (k) {
        k[0] = kk[0];
        k[1] = kk[1];
    }
    if (np < 2)
        return finish(0);
    if ((kk[0] > 0 && kk[1] > 0) || (kk[0] < 0 && kk[1] < 0))
        return finish(1);
    if ((kk[0] > 0 && kk[1] < 0) || (kk[0] < 0 && kk[1] > 0))
        return finish(-1);
    return finish(0);
}

} // extern "C"
